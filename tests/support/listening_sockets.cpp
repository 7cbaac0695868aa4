/*
 * Finds out who listens on an IPv4 TCP address by joining two views of /proc: the socket table
 * gives the listener's inode, and the links in a process's fd folder show whether it holds that
 * inode. portIsFree() reads no table and asks the kernel by binding a short-lived socket.
 */
#include "support/listening_sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace testsupport {

namespace {

constexpr int kTcpListen = 0x0A;  // the "st" column of /proc/net/tcp

}  // namespace

std::optional<unsigned long> listeningSocketInode(const std::string &address, int port) {
    in_addr wanted{};
    if (inet_pton(AF_INET, address.c_str(), &wanted) != 1) return std::nullopt;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the column titles
    while (std::getline(table, line)) {
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
              timeout >> inode)) {
            continue;
        }
        const std::size_t colon = local.find(':');
        if (colon == std::string::npos) continue;
        // The address is the in_addr's 32 bits printed as a host number.
        const auto localAddress = static_cast<uint32_t>(std::stoul(local.substr(0, colon), nullptr, 16));
        const int localPort = static_cast<int>(std::stoul(local.substr(colon + 1), nullptr, 16));
        if (std::stoi(state, nullptr, 16) == kTcpListen && localAddress == wanted.s_addr &&
            localPort == port) {
            return inode;
        }
    }
    return std::nullopt;
}

bool processHoldsSocket(pid_t pid, unsigned long inode) {
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    std::error_code ec;
    const std::filesystem::path folder = "/proc/" + std::to_string(pid) + "/fd";
    // The error_code forms keep a process that has ended, or whose folder may not be read, from
    // throwing; the answer is then false.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(it->path(), linkError).string() == wanted) return true;
    }
    return false;
}

bool processListensOn(pid_t pid, const std::string &address, int port) {
    const std::optional<unsigned long> inode = listeningSocketInode(address, port);
    return inode && processHoldsSocket(pid, *inode);
}

bool portIsFree(const std::string &address, int port) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1) return false;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr *>(&where), sizeof where) == 0;
    // Closing gives the port up again, so the answer describes this moment only and reserves
    // nothing.
    close(fd);
    return bound;
}

}  // namespace testsupport
