// The adapter's iSNS client (see isns_client.h).
#include "isns_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "file_descriptor.h"

namespace xrm::isns {

namespace {

using Clock = std::chrono::steady_clock;

// Protocol constants: the header, the device-attribute query and the
// attribute tags the query asks for.
constexpr size_t kHeaderBytes = 12;
constexpr uint16_t kVersion = 1;
constexpr uint16_t kDevAttrQuery = 0x0002;
constexpr uint16_t kDevGetNext = 0x0003;
constexpr uint16_t kAnswerBit = 0x8000;
// The statuses the walk of the targets reads: the server could not build
// an answer (isnsd refuses one larger than its message size so), and the
// end of the list.
constexpr uint32_t kStatusInternalError = 11;
constexpr uint32_t kStatusNoSuchEntry = 9;
// The most target nodes a walk visits: a bound on a server that never ends
// its list.
constexpr size_t kMaxWalkedTargets = 4096;
// The longest iSCSI name: a longer one from the server is not asked back.
constexpr size_t kMaxNameBytes = 223;
constexpr uint16_t kFlagFromClient = 0x8000;
constexpr uint16_t kFlagLastPdu = 0x0800;
constexpr uint16_t kFlagFirstPdu = 0x0400;

constexpr uint32_t kTagDelimiter = 0;
constexpr uint32_t kTagPortalAddress = 16;
constexpr uint32_t kTagPortalPort = 17;
constexpr uint32_t kTagIscsiName = 32;
constexpr uint32_t kTagNodeType = 33;
constexpr uint32_t kTagAlias = 34;
constexpr uint32_t kTagGroupName = 48;
constexpr uint32_t kTagGroupAddress = 49;
constexpr uint32_t kTagGroupPort = 50;
constexpr uint32_t kTagGroupTag = 51;

constexpr uint32_t kNodeTypeTarget = 0x1;
constexpr uint32_t kPortMask = 0xFFFF;  // the high bits say UDP

void putU16(std::vector<uint8_t> &out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void putU32(std::vector<uint8_t> &out, uint32_t value) {
    putU16(out, static_cast<uint16_t>(value >> 16));
    putU16(out, static_cast<uint16_t>(value));
}

uint16_t getU16(const uint8_t *at) {
    return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

uint32_t getU32(const uint8_t *at) {
    return static_cast<uint32_t>(getU16(at)) << 16 | getU16(at + 2);
}

// A text attribute: NUL-terminated and padded to a multiple of 4.
void putText(std::vector<uint8_t> &out, uint32_t tag, const std::string &text) {
    const size_t length = (text.size() + 1 + 3) & ~size_t{3};
    putU32(out, tag);
    putU32(out, static_cast<uint32_t>(length));
    out.insert(out.end(), text.begin(), text.end());
    out.resize(out.size() + (length - text.size()), 0);
}

// A text value up to its first NUL (the server pads with NULs).
std::string textOf(const uint8_t *value, size_t length) {
    const void *end = std::memchr(value, 0, length);
    return std::string(reinterpret_cast<const char *>(value),
                       end ? static_cast<const uint8_t *>(end) - value : length);
}

struct Node {
    std::string name;
    std::string alias;
    bool target = true;                                   // until a node type says otherwise
    std::vector<std::pair<Address16, uint16_t>> portals;  // those listed after it
};

struct Group {
    std::string name;
    Address16 address{};
    uint16_t port = 0;
    std::optional<uint16_t> tag;
};

std::string errnoText(const char *what) {
    return std::string(what) + ": " + std::strerror(errno);
}

int millisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for the events on the socket until the deadline; false on time-out.
bool waitFor(int fd, short events, Clock::time_point deadline, std::string &why) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, millisecondsLeft(deadline));
        if (ready > 0) return true;
        if (ready == 0) {
            why = std::string("no answer within ") + std::to_string(kQueryTimeout.count()) + " ms";
            return false;
        }
        if (errno != EINTR) {
            why = errnoText("poll");
            return false;
        }
    }
}

bool sendAll(int fd, const std::vector<uint8_t> &bytes, Clock::time_point deadline,
             std::string &why) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        if (!waitFor(fd, POLLOUT, deadline, why)) return false;
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n < 0) {
            why = errnoText("send");
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool receiveExactly(int fd, uint8_t *into, size_t count, Clock::time_point deadline,
                    std::string &why) {
    size_t got = 0;
    while (got < count) {
        if (!waitFor(fd, POLLIN, deadline, why)) return false;
        const ssize_t n = ::recv(fd, into + got, count - got, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n < 0) {
            why = errnoText("recv");
            return false;
        }
        if (n == 0) {
            why = "the server closed the connection";
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

// A non-blocking TCP connection to the server, or -1 with why.
int connectTo(const Server &server, Clock::time_point deadline, std::string &why) {
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_port = htons(server.port);
    std::memcpy(&to.sin6_addr, server.address.data(), server.address.size());
    sockaddr_in to4{};
    const bool ipv4 = IN6_IS_ADDR_V4MAPPED(&to.sin6_addr);
    if (ipv4) {
        to4.sin_family = AF_INET;
        to4.sin_port = to.sin6_port;
        std::memcpy(&to4.sin_addr, server.address.data() + 12, 4);
    }
    FileDescriptor socket(
        ::socket(ipv4 ? AF_INET : AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.fd < 0) {
        why = errnoText("socket");
        return -1;
    }
    const sockaddr *address =
        ipv4 ? reinterpret_cast<const sockaddr *>(&to4) : reinterpret_cast<const sockaddr *>(&to);
    const socklen_t length = ipv4 ? sizeof to4 : sizeof to;
    if (::connect(socket.fd, address, length) != 0) {
        if (errno != EINPROGRESS) {
            why = errnoText("connect");
            return -1;
        }
        if (!waitFor(socket.fd, POLLOUT, deadline, why)) return -1;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            errno = error;
            why = errnoText("connect");
            return -1;
        }
    }
    const int fd = socket.fd;
    socket.fd = -1;
    return fd;
}

// The payloads of the answer's PDUs, joined, until the last one.
bool receiveAnswer(int fd, uint16_t function, uint16_t transactionId, Clock::time_point deadline,
                   std::vector<uint8_t> &payload, std::string &why) {
    for (;;) {
        uint8_t header[kHeaderBytes];
        if (!receiveExactly(fd, header, sizeof header, deadline, why)) return false;
        const uint16_t answered = getU16(header + 2);
        const uint16_t length = getU16(header + 4);
        const uint16_t flags = getU16(header + 6);
        if (getU16(header) != kVersion || answered != (function | kAnswerBit)) {
            why = std::string("the server answered with function ") + std::to_string(answered) +
                  " of version " + std::to_string(getU16(header));
            return false;
        }
        if (payload.size() + length > kMaxAnswerBytes) {
            why = std::string("the answer is larger than ") + std::to_string(kMaxAnswerBytes) +
                  " bytes";
            return false;
        }
        const size_t start = payload.size();
        payload.resize(start + length);
        if (!receiveExactly(fd, payload.data() + start, length, deadline, why)) return false;
        // A PDU of another transaction is not this answer's.
        if (getU16(header + 8) != transactionId) {
            payload.resize(start);
            continue;
        }
        if (flags & kFlagLastPdu) return true;
    }
}

// One PDU: the header, then the payload.
std::vector<uint8_t> encodePdu(uint16_t function, uint16_t transactionId,
                               const std::vector<uint8_t> &payload) {
    std::vector<uint8_t> pdu;
    putU16(pdu, kVersion);
    putU16(pdu, function);
    putU16(pdu, static_cast<uint16_t>(payload.size()));
    putU16(pdu, kFlagFromClient | kFlagFirstPdu | kFlagLastPdu);
    putU16(pdu, transactionId);
    putU16(pdu, 0);  // sequence
    pdu.insert(pdu.end(), payload.begin(), payload.end());
    return pdu;
}

// A device-attribute query of the nodes the key attributes select, asking
// for the nodes, their portals and portal groups.
std::vector<uint8_t> encodeQuery(const std::string &sourceName, const std::vector<uint8_t> &key,
                                 uint16_t transactionId) {
    std::vector<uint8_t> payload;
    putText(payload, kTagIscsiName, sourceName);  // the source
    payload.insert(payload.end(), key.begin(), key.end());
    putU32(payload, kTagDelimiter);
    putU32(payload, 0);
    for (uint32_t tag : {kTagIscsiName, kTagNodeType, kTagAlias, kTagPortalAddress, kTagPortalPort,
                         kTagGroupName, kTagGroupAddress, kTagGroupPort, kTagGroupTag}) {
        putU32(payload, tag);  // asked for: empty values
        putU32(payload, 0);
    }
    return encodePdu(kDevAttrQuery, transactionId, payload);
}

// The query of one node by its name.
std::vector<uint8_t> encodeNodeQuery(const std::string &sourceName, const std::string &name,
                                     uint16_t transactionId) {
    std::vector<uint8_t> key;
    putText(key, kTagIscsiName, name);
    return encodeQuery(sourceName, key, transactionId);
}

// The step of the walk after the target named previous (empty: the first).
std::vector<uint8_t> encodeNextTarget(const std::string &sourceName, const std::string &previous,
                                      uint16_t transactionId) {
    std::vector<uint8_t> payload;
    putText(payload, kTagIscsiName, sourceName);
    if (previous.empty()) {
        putU32(payload, kTagIscsiName);
        putU32(payload, 0);
    } else {
        putText(payload, kTagIscsiName, previous);
    }
    putU32(payload, kTagDelimiter);
    putU32(payload, 0);
    putU32(payload, kTagNodeType);  // only target nodes
    putU32(payload, 4);
    putU32(payload, kNodeTypeTarget);
    return encodePdu(kDevGetNext, transactionId, payload);
}

// The name the walk's answer gives (the first name in it), or none.
std::optional<std::string> nextNameOf(const std::vector<uint8_t> &payload) {
    for (size_t at = 4; payload.size() - at >= 8 && at < payload.size();) {
        const uint32_t tag = getU32(payload.data() + at);
        const uint32_t length = getU32(payload.data() + at + 4);
        at += 8;
        if (length > payload.size() - at) return std::nullopt;
        if (tag == kTagIscsiName && length > 0) return textOf(payload.data() + at, length);
        at += length;
    }
    return std::nullopt;
}

// One request and its answer on the open connection.
class Connection {
public:
    Connection(int fd, Clock::time_point deadline) : socket_(fd), deadline_(deadline) {}
    bool ask(const std::vector<uint8_t> &pdu, uint16_t function, uint16_t transactionId,
             std::vector<uint8_t> &answer, std::string &why) {
        answer.clear();
        return sendAll(socket_.fd, pdu, deadline_, why) &&
               receiveAnswer(socket_.fd, function, transactionId, deadline_, answer, why);
    }
    uint16_t nextTransaction() { return ++transaction_; }

private:
    FileDescriptor socket_;
    Clock::time_point deadline_;
    uint16_t transaction_ = 0;
};

// The targets one node at a time: the walk gives each target's name, and a
// query of that name its portals; for servers that cannot answer for all
// targets at once. The answers stay within kMaxAnswerBytes together.
QueryResult walkTargets(Connection &connection, const std::string &sourceName) {
    QueryResult result;
    std::vector<uint8_t> answer;
    std::string previous;
    size_t answerBytes = 0;
    for (size_t walked = 0;; ++walked) {
        if (walked == kMaxWalkedTargets) {
            result.why = std::string("the server lists more than ") +
                         std::to_string(kMaxWalkedTargets) + " targets";
            return result;
        }
        uint16_t id = connection.nextTransaction();
        if (!connection.ask(encodeNextTarget(sourceName, previous, id), kDevGetNext, id, answer,
                            result.why)) {
            return result;
        }
        if (answer.size() < 4) {
            result.why = "the answer has no status";
            return result;
        }
        const uint32_t status = getU32(answer.data());
        if (status == kStatusNoSuchEntry) break;
        const std::optional<std::string> name = status == 0 ? nextNameOf(answer) : std::nullopt;
        if (!name || *name == previous) {
            result.why = std::string("the server's list of targets stops with status ") +
                         std::to_string(status);
            return result;
        }
        if (name->size() > kMaxNameBytes) {
            result.why = std::string("the server lists a target name longer than ") +
                         std::to_string(kMaxNameBytes) + " bytes";
            return result;
        }
        previous = *name;
        id = connection.nextTransaction();
        if (!connection.ask(encodeNodeQuery(sourceName, *name, id), kDevAttrQuery, id, answer,
                            result.why)) {
            return result;
        }
        answerBytes += answer.size();
        if (answerBytes > kMaxAnswerBytes) {
            result.why = std::string("the answers are larger than ") +
                         std::to_string(kMaxAnswerBytes) + " bytes";
            return result;
        }
        QueryResult node = parseTargetAnswer(answer);
        if (!node.answered) return node;
        for (TargetPortal &portal : node.targets) {
            if (portal.name == *name) result.targets.push_back(std::move(portal));
        }
    }
    result.answered = true;
    return result;
}

std::string describeFailure(const std::string &where, const std::string &why) {
    std::string text = "iSNS server ";
    text += where;
    text += ": ";
    text += why;
    return text;
}

}  // namespace

std::optional<Server> serverNamedBy(const XRM_ISNS_CONFIG &settings) {
    if (settings.performiSNSDiscovery != 1) return std::nullopt;
    const XRMGT_IP_ADDR &address = settings.ipAddr;
    const size_t width = address.Type == XRMGT_IPV6_TYPE ? 16 : 4;
    bool named = false;
    for (size_t i = 0; i < width; ++i) named = named || address.IPAddress[i] != 0;
    if (!named) return std::nullopt;
    Server server;
    if (address.Type == XRMGT_IPV6_TYPE) {
        std::memcpy(server.address.data(), address.IPAddress, 16);
    } else {
        server.address[10] = 0xFF;
        server.address[11] = 0xFF;
        std::memcpy(server.address.data() + 12, address.IPAddress, 4);
    }
    server.port = settings.PortNumber != 0 ? settings.PortNumber : kDefaultServerPort;
    return server;
}

std::string addressText(const Address16 &address) {
    char text[INET6_ADDRSTRLEN] = {};
    in6_addr bytes{};
    std::memcpy(&bytes, address.data(), address.size());
    if (IN6_IS_ADDR_V4MAPPED(&bytes)) {
        inet_ntop(AF_INET, address.data() + 12, text, sizeof text);
    } else {
        inet_ntop(AF_INET6, address.data(), text, sizeof text);
    }
    return text;
}

XRMGT_IP_ADDR canonicalAddress(const Address16 &address) {
    XRMGT_IP_ADDR record{};
    in6_addr bytes{};
    std::memcpy(&bytes, address.data(), address.size());
    // Servers hand IPv4 mapped; some give a registered group address in the
    // old IPv4-compatible form (::a.b.c.d), which is IPv4 all the same.
    if (IN6_IS_ADDR_V4MAPPED(&bytes) || IN6_IS_ADDR_V4COMPAT(&bytes)) {
        std::memcpy(record.IPAddress, address.data() + 12, 4);
        record.Type = XRMGT_IPV4_TYPE;
    } else {
        std::memcpy(record.IPAddress, address.data(), 16);
        record.Type = XRMGT_IPV6_TYPE;
    }
    return record;
}

std::vector<uint8_t> encodeTargetQuery(const std::string &sourceName, uint16_t transactionId) {
    std::vector<uint8_t> key;
    putU32(key, kTagNodeType);  // every target node
    putU32(key, 4);
    putU32(key, kNodeTypeTarget);
    return encodeQuery(sourceName, key, transactionId);
}

QueryResult parseTargetAnswer(const std::vector<uint8_t> &payload) {
    QueryResult result;
    if (payload.size() < 4) {
        result.why = "the answer has no status";
        return result;
    }
    const uint32_t status = getU32(payload.data());
    if (status != 0) {
        result.why =
            std::string("the server refused the query with status ") + std::to_string(status);
        return result;
    }
    // The attributes come as a flat list: a node's name opens the node (its
    // type and alias follow), portals follow the node they belong to, and a
    // portal group names its node and portal itself.
    std::vector<Node> nodes;
    std::vector<Group> groups;
    std::optional<std::pair<Address16, uint16_t>> portal;  // address seen, port pending
    for (size_t at = 4; at < payload.size();) {
        if (payload.size() - at < 8) {
            result.why = "the answer ends inside an attribute header";
            return result;
        }
        const uint32_t tag = getU32(payload.data() + at);
        const uint32_t length = getU32(payload.data() + at + 4);
        at += 8;
        if (length > payload.size() - at) {
            result.why = std::string("attribute ") + std::to_string(tag) + " runs past the answer";
            return result;
        }
        const uint8_t *value = payload.data() + at;
        at += length;
        const bool word = length == 4;
        switch (tag) {
            case kTagIscsiName:
                nodes.push_back({textOf(value, length), {}, true, {}});
                break;
            case kTagNodeType:
                if (!nodes.empty() && word)
                    nodes.back().target = (getU32(value) & kNodeTypeTarget) != 0;
                break;
            case kTagAlias:
                if (!nodes.empty()) nodes.back().alias = textOf(value, length);
                break;
            case kTagPortalAddress:
                if (length == 16) {
                    portal.emplace();
                    std::memcpy(portal->first.data(), value, 16);
                    portal->second = 0;
                }
                break;
            case kTagPortalPort:
                if (portal && word) {
                    portal->second = static_cast<uint16_t>(getU32(value) & kPortMask);
                    if (!nodes.empty()) nodes.back().portals.push_back(*portal);
                    portal.reset();
                }
                break;
            case kTagGroupName:
                groups.push_back({textOf(value, length), {}, 0, std::nullopt});
                break;
            case kTagGroupAddress:
                if (!groups.empty() && length == 16)
                    std::memcpy(groups.back().address.data(), value, 16);
                break;
            case kTagGroupPort:
                if (!groups.empty() && word)
                    groups.back().port = static_cast<uint16_t>(getU32(value) & kPortMask);
                break;
            case kTagGroupTag:
                // An empty tag: the portal does not reach the node.
                if (!groups.empty() && word)
                    groups.back().tag = static_cast<uint16_t>(getU32(value) & 0xFFFF);
                break;
            default:
                break;  // the key echoed, the delimiter, what was not asked for
        }
    }
    std::map<std::string, const Node *> byName;
    for (const Node &node : nodes) {
        if (node.target && !node.name.empty()) byName.emplace(node.name, &node);
    }
    // Each portal group that joins a target to a portal is one target portal;
    // a target without any group gets the portals listed after it.
    std::map<std::string, bool> grouped;
    for (const Group &group : groups) {
        const auto node = byName.find(group.name);
        if (node == byName.end()) continue;
        grouped[group.name] = true;
        if (!group.tag) continue;
        result.targets.push_back(
            {group.name, node->second->alias, group.address, group.port, group.tag});
    }
    for (const Node &node : nodes) {
        if (!node.target || node.name.empty() || grouped.count(node.name)) continue;
        for (const auto &[address, port] : node.portals) {
            result.targets.push_back({node.name, node.alias, address, port, std::nullopt});
        }
    }
    result.answered = true;
    return result;
}

QueryResult queryTargets(const Server &server, const std::string &sourceName) {
    QueryResult result;
    const Clock::time_point deadline = Clock::now() + kQueryTimeout;
    const std::string where = addressText(server.address) + ":" + std::to_string(server.port);
    const int fd = connectTo(server, deadline, result.why);
    if (fd < 0) {
        result.why = describeFailure(where, result.why);
        return result;
    }
    Connection connection(fd, deadline);
    std::vector<uint8_t> answer;
    const uint16_t id = connection.nextTransaction();
    if (!connection.ask(encodeTargetQuery(sourceName, id), kDevAttrQuery, id, answer, result.why)) {
        result.why = describeFailure(where, result.why);
        return result;
    }
    // All targets at once where the server can; else one by one.
    if (answer.size() >= 4 && getU32(answer.data()) == kStatusInternalError) {
        result = walkTargets(connection, sourceName);
    } else {
        result = parseTargetAnswer(answer);
    }
    if (!result.answered) result.why = describeFailure(where, result.why);
    return result;
}

}  // namespace xrm::isns
