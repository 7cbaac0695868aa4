// One ICMP echo request and its reply, over IPv4 or IPv6.
#include "icmp_echo.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "file_descriptor.h"

namespace xrm {
namespace {

// The type numbers differ by IP version: an echo is 8 and its answer 0 in ICMPv4, but 128 and 129
// in ICMPv6, so every comparison has to pick by address family.
constexpr uint8_t kEchoRequestV4 = 8;
constexpr uint8_t kEchoReplyV4 = 0;
constexpr uint8_t kEchoRequestV6 = 128;
constexpr uint8_t kEchoReplyV6 = 129;
constexpr size_t kIcmpHeader = 8;

// Shared by all calls in the process, so that two pings running at once carry different sequence
// numbers and neither takes the other's reply. It wraps from 65535 to 0.
std::atomic<uint16_t> nextSequence{1};

// Adds the data as big-endian 16-bit words, folds the carries back into the low 16 bits and
// returns the complement. The checksum field itself must still be zero. Example: 08 00 00 00 12 34
// 00 01 sums to 0x1A35, giving 0xE5CA.
uint16_t internetChecksum(const uint8_t *data, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    // An odd last byte counts as the high half of a word whose low half is zero.
    if (size % 2 != 0) sum += static_cast<uint32_t>(data[size - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFFu) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// A socket for echoes of one family: the unprivileged datagram kind first,
// the raw kind when that is not allowed. raw tells which one it is.
int echoSocket(int family, bool &raw) {
    const int protocol = family == AF_INET ? static_cast<int>(IPPROTO_ICMP) : static_cast<int>(IPPROTO_ICMPV6);
    int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, protocol);
    raw = false;
    if (fd < 0) {
        // If this fails as well, errno describes the raw attempt, and that is the reason icmpEcho
        // reports.
        fd = ::socket(family, SOCK_RAW | SOCK_CLOEXEC, protocol);
        raw = true;
    }
    return fd;
}

// Judges by the first byte in network order. The verdict is read back from why, so why must come
// in empty.
bool refusedIPv4(const uint8_t *a, std::string &why) {
    const uint8_t first = a[0];
    if (first == 0) why = "an unspecified address (0.x.x.x) reaches no host";
    else if (first >= 224 && first <= 239) why = "a multicast address is not pinged";
    else if (first >= 240) why = "a broadcast or reserved address is not pinged";
    return !why.empty();
}

bool refusedIPv6(const uint8_t *a, std::string &why) {
    static const uint8_t unspecified[16] = {};
    if (std::memcmp(a, unspecified, 16) == 0) why = "the unspecified address (::) reaches no host";
    else if (a[0] == 0xFF) why = "a multicast address is not pinged";
    return !why.empty();
}

}  // namespace

// Checks the address, opens a socket, sends one request and then reads packets until one matches
// the target, the sequence number and, on a raw socket, the identifier. Any Type other than IPv6
// is handled as IPv4. A failed send counts as NoReply, not NoSocket.
EchoResult icmpEcho(const XRMGT_IP_ADDR &address, size_t dataSize, int timeoutMs,
                    std::string &why) {
    const bool v6 = address.Type == XRMGT_IPV6_TYPE;
    if (v6 ? refusedIPv6(address.IPAddress, why) : refusedIPv4(address.IPAddress, why)) {
        return EchoResult::Refused;
    }
    sockaddr_storage target{};
    socklen_t targetSize = 0;
    if (v6) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&target);
        in6->sin6_family = AF_INET6;
        std::memcpy(&in6->sin6_addr, address.IPAddress, 16);
        targetSize = sizeof *in6;
    } else {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&target);
        in4->sin_family = AF_INET;
        std::memcpy(&in4->sin_addr, address.IPAddress, 4);
        targetSize = sizeof *in4;
    }
    bool raw = false;
    const FileDescriptor socket{echoSocket(v6 ? AF_INET6 : AF_INET, raw)};
    if (socket.fd < 0) {
        why = std::string("no ICMP socket may be opened here: ") + std::strerror(errno);
        return EchoResult::NoSocket;
    }

    // The low 16 bits of the process id: 70000 becomes 4464.
    const uint16_t id = static_cast<uint16_t>(::getpid());
    const uint16_t sequence = nextSequence.fetch_add(1);
    std::vector<uint8_t> packet(kIcmpHeader + dataSize);
    packet[0] = v6 ? kEchoRequestV6 : kEchoRequestV4;
    packet[4] = static_cast<uint8_t>(id >> 8);
    packet[5] = static_cast<uint8_t>(id);
    packet[6] = static_cast<uint8_t>(sequence >> 8);
    packet[7] = static_cast<uint8_t>(sequence);
    // The payload counts 0 to 255 and starts over.
    for (size_t i = 0; i < dataSize; ++i) packet[kIcmpHeader + i] = static_cast<uint8_t>(i);
    if (!v6) {
        // The kernel computes the ICMPv6 checksum itself (it covers the
        // addresses); the IPv4 one is the sender's.
        const uint16_t sum = internetChecksum(packet.data(), packet.size());
        packet[2] = static_cast<uint8_t>(sum >> 8);
        packet[3] = static_cast<uint8_t>(sum);
    }
    if (::sendto(socket.fd, packet.data(), packet.size(), 0,
                 reinterpret_cast<const sockaddr *>(&target), targetSize) < 0) {
        why = std::string("the echo request could not be sent: ") + std::strerror(errno);
        return EchoResult::NoReply;
    }

    // One deadline spans all rounds of the loop, so unrelated packets cannot extend the wait. The
    // steady clock keeps changes of the system time out of it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The spare 128 bytes leave room for the IPv4 header a raw socket delivers, at most 60 bytes.
    std::vector<uint8_t> reply(kIcmpHeader + dataSize + 128);
    for (;;) {
        // The cast rounds down, so less than a full millisecond left ends the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) break;
        pollfd waiting{socket.fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        sockaddr_storage from{};
        socklen_t fromSize = sizeof from;
        const ssize_t n = ::recvfrom(socket.fd, reply.data(), reply.size(), 0,
                                     reinterpret_cast<sockaddr *>(&from), &fromSize);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            break;  // an error queued for the request (unreachable): no reply
        }
        // A raw IPv4 socket hands over the IP header too.
        size_t at = 0;
        if (raw && !v6) {
            if (n < 1) continue;
            // The low four bits of the first byte give the header length in 32-bit words: 0x45
            // means 5 words, so the ICMP part starts at byte 20.
            at = static_cast<size_t>(reply[0] & 0x0F) * 4;
        }
        // Too short to hold the fields read below; another packet may still be the reply.
        if (static_cast<size_t>(n) < at + kIcmpHeader) continue;
        const uint8_t *icmp = reply.data() + at;
        const bool fromTarget =
            v6 ? std::memcmp(&reinterpret_cast<sockaddr_in6 *>(&from)->sin6_addr, address.IPAddress, 16) == 0
               : std::memcmp(&reinterpret_cast<sockaddr_in *>(&from)->sin_addr, address.IPAddress, 4) == 0;
        const uint16_t gotId = static_cast<uint16_t>(icmp[4] << 8 | icmp[5]);
        const uint16_t gotSequence = static_cast<uint16_t>(icmp[6] << 8 | icmp[7]);
        // A datagram socket's identifier is the kernel's, which also sorts
        // the replies to it; a raw socket sees every echo of the host.
        if (icmp[0] == (v6 ? kEchoReplyV6 : kEchoReplyV4) && fromTarget &&
            gotSequence == sequence && (!raw || gotId == id)) {
            return EchoResult::Replied;
        }
    }
    why = "no echo reply within " + std::to_string(timeoutMs) + " ms";
    return EchoResult::NoReply;
}

}  // namespace xrm
