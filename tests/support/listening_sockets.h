// Test support: who listens on a loopback TCP address.
//
// A server started for a test is only ready when its own process holds the
// listening socket of its address: a server that failed to bind (tgtd keeps
// running when its portal is taken) or a stranger on the same address must
// not pass for it. Read from /proc/net/tcp and /proc/<pid>/fd.
#ifndef NARL_TESTS_SUPPORT_LISTENING_SOCKETS_H
#define NARL_TESTS_SUPPORT_LISTENING_SOCKETS_H

#include <sys/types.h>

#include <optional>
#include <string>

namespace testsupport {

// The inode of the TCP socket listening on address:port (IPv4 dotted
// text), or nothing when no socket listens there.
std::optional<unsigned long> listeningSocketInode(const std::string &address, int port);

// Whether process pid has the socket with that inode open.
bool processHoldsSocket(pid_t pid, unsigned long inode);

// Whether pid holds the socket listening on address:port.
bool processListensOn(pid_t pid, const std::string &address, int port);

// Whether a server could bind address:port now (with SO_REUSEADDR, as the
// servers do, so that connections still closing do not count).
bool portIsFree(const std::string &address, int port);

}  // namespace testsupport

#endif  // NARL_TESTS_SUPPORT_LISTENING_SOCKETS_H
