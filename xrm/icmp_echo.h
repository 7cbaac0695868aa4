// One ICMP echo from the host (XRDiagPing): the adapter's diagnostic ping
// is the host's own reachability test of the address.
//
// An unprivileged ICMP datagram socket is used where the system allows it
// (net.ipv4.ping_group_range), a raw socket otherwise (CAP_NET_RAW). One
// request is sent per call, and the reply waited for until a deadline; the
// caller repeats calls as it likes. Addresses that reach no single host
// (unspecified, broadcast, multicast) are refused before anything is sent.
#ifndef XRM_ICMP_ECHO_H
#define XRM_ICMP_ECHO_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "xrm/xrm.h"

namespace xrm {

enum class EchoResult { Replied, NoReply, Refused, NoSocket };

// Sends one echo request carrying dataSize bytes to address (Type 0 IPv4,
// 1 IPv6) and waits at most timeoutMs for its reply. why says what went
// wrong when the result is not Replied.
EchoResult icmpEcho(const XRMGT_IP_ADDR &address, size_t dataSize, int timeoutMs,
                    std::string &why);

}  // namespace xrm

#endif  // XRM_ICMP_ECHO_H
