// The adapter's iSNS client: one bounded device-attribute query of an iSNS
// server for the iSCSI targets it knows, their portals, portal group tags
// and aliases.
//
// It speaks the protocol itself over one TCP connection driven by poll, so
// that every step (connect, send, each answer) ends within kQueryTimeout
// from the start of the query, and it writes nothing anywhere: what went
// wrong comes back as text for the caller's trace. (libisns is not used:
// its client call waits without end for a server that takes the
// connection and never answers, and it reports on standard error.)
//
// The targets are asked for all at once; a server that cannot build so
// large an answer (it says "internal error") is walked target by target
// over the same connection, each target's portals asked by its name. The query names the
// port's initiator as its source; a server that runs without security
// answers such a query without a registration, so the client registers
// nothing and leaves no object behind on the server.
//
// It knows nothing of the XR records beyond the address record, whose
// canonical form (canonicalAddress) every caller needs.
#ifndef XRM_ISNS_CLIENT_H
#define XRM_ISNS_CLIENT_H

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "xrm/xrm.h"

namespace xrm::isns {

// The most one query waits for, connection and every part of the answer
// together.
constexpr std::chrono::milliseconds kQueryTimeout{3000};
// The iSNS server's well-known TCP port, used when the settings name none.
constexpr uint16_t kDefaultServerPort = 3205;
// The most answer bytes one query accepts: far above what 512 target
// portals take, and a bound on what a server can make the client hold.
constexpr size_t kMaxAnswerBytes = 1u << 20;

// An address as the protocol carries it: 16 bytes, IPv4 as ::ffff:a.b.c.d.
using Address16 = std::array<uint8_t, 16>;

struct Server {
    Address16 address{};
    uint16_t port = kDefaultServerPort;

    bool operator==(const Server &) const = default;
};

// One portal through which a target is reached.
struct TargetPortal {
    std::string name;   // the target's iSCSI name
    std::string alias;  // empty when it has none
    Address16 address{};
    uint16_t port = 0;
    std::optional<uint16_t> portalGroupTag;  // none: the server gave no group
};

struct QueryResult {
    bool answered = false;  // false: no connection, no answer in time, or a refusal
    std::string why;        // what went wrong, when !answered
    std::vector<TargetPortal> targets;
};

// The server a port's iSNS settings name, or none: discovery must be on
// and the address (IPv4 bytes 0-3 with Type 0, IPv6 with Type 1) not all
// zero; PortNumber 0 means the well-known port.
std::optional<Server> serverNamedBy(const XRM_ISNS_CONFIG &settings);

// A text of a protocol address for traces ("127.0.0.5", "::1").
std::string addressText(const Address16 &address);

// The canonical address record of a protocol address: an IPv4-mapped (or
// IPv4-compatible) one as IPv4 in bytes 0-3, bytes 4-15 zero, Type 0; any
// other as IPv6, Type 1; Reserved 0.
XRMGT_IP_ADDR canonicalAddress(const Address16 &address);

// Asks the server for every iSCSI target node it makes visible to the
// source, with each target's portals. Returns within kQueryTimeout.
QueryResult queryTargets(const Server &server, const std::string &sourceName);

// The parts of the query, exposed for tests: the request PDU for a source
// name and transaction ID, and the target portals of an answer's payload
// (status word first). A payload that does not parse, or that carries a
// failure status, gives !answered.
std::vector<uint8_t> encodeTargetQuery(const std::string &sourceName, uint16_t transactionId);
QueryResult parseTargetAnswer(const std::vector<uint8_t> &payload);

}  // namespace xrm::isns

#endif  // XRM_ISNS_CLIENT_H
