// The software adapter's iSCSI initiator: sessions to real targets over
// libiscsi, SCSI commands on them, and SendTargets discovery.
//
// This piece knows nothing of the XR calls or the device records: the
// session engine above it turns records into requests and results into
// record states and traces. Every operation is bounded by a time-out and
// runs libiscsi non-blocking in a poll() loop, so a target that never
// answers or goes away mid-session gives a failure result, never a hang.
// Results are plain values: nothing is thrown across this face and nothing
// is printed. Error texts come from libiscsi with every secret of the
// request scrubbed out.
//
// Each Session owns its own libiscsi context (no global state); a Session
// is used from one thread at a time.
#ifndef XRM_ISCSI_CLIENT_H
#define XRM_ISCSI_CLIENT_H

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct iscsi_context;

namespace xrm::iscsi {

// A TCP portal: an IPv4 or IPv6 address text (no brackets) and a port.
struct Portal {
    std::string address;
    std::uint16_t port = 3260;
    bool operator==(const Portal &) const = default;
};

struct Chap {
    std::string user;
    std::string secret;
};

struct LoginRequest {
    Portal portal;
    std::string targetName;
    std::string initiatorName;
    std::string initiatorAlias;            // empty: none sent
    std::array<std::uint8_t, 6> isid{};    // used exactly as given
    std::optional<Chap> chap;              // the initiator authenticates
    std::optional<Chap> mutualChap;        // the target must answer with these
    bool headerDigest = false;             // CRC32C wished (None also accepted)
    bool dataDigest = false;               // libiscsi negotiates no data digest
    std::chrono::milliseconds loginTimeout{10000};    // connect + login
    std::chrono::milliseconds commandTimeout{10000};  // each SCSI command, logout
};

enum class LoginOutcome {
    LoggedIn,
    ConnectionRefused,     // nothing listens on the portal
    Unreachable,           // no route, bad address, other connect errors
    TimedOut,              // connect or login not done within the bound
    AuthenticationFailed,  // CHAP refused (either side)
    LoginRefused,          // any other refusal by the target
    InvalidRequest,        // the request cannot be expressed to libiscsi
};

struct LoginResult {
    LoginOutcome outcome = LoginOutcome::InvalidRequest;
    std::string error;                 // libiscsi's text, secrets scrubbed; empty on success
    std::optional<std::uint16_t> tsih;  // libiscsi does not expose the TSIH: empty unless known
    Portal connected;                  // the portal logged in to (the redirect target if redirected)
};

// How a SCSI command ended.
enum class CommandOutcome {
    Done,         // the target answered: see status (and sense on CHECK CONDITION)
    TimedOut,     // no answer within the bound: the session is dropped
    Failed,       // transport failure or session gone
    BadRequest,   // the request cannot be sent (CDB length, both directions)
};

// Fixed-format sense essentials.
struct Sense {
    std::uint8_t key = 0;
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
};

struct CommandResult {
    CommandOutcome outcome = CommandOutcome::Failed;
    std::uint8_t status = 0;             // SCSI status when Done (0 GOOD, 2 CHECK CONDITION, ...)
    std::optional<Sense> sense;          // on CHECK CONDITION
    std::vector<std::uint8_t> data;      // data in, as received (at most the length asked for)
    std::string error;                   // libiscsi's text when not Done

    bool good() const { return outcome == CommandOutcome::Done && status == 0; }
};

struct ReportLunsResult {
    CommandResult command;
    bool truncated = false;  // the list length exceeds what fitted in the allocation
};

struct CapacityResult {
    CommandResult command;
    std::uint64_t lastLba = 0;
    std::uint32_t blockLength = 0;
};

class Session {
public:
    struct Opened;

    // Connects and logs in; a session only when the outcome is LoggedIn.
    static Opened login(const LoginRequest &request);

    Session(Session &&other) noexcept;
    Session &operator=(Session &&other) noexcept;
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    ~Session();  // logs out (bounded) and frees the context

    bool loggedIn() const;

    // REPORT LUNS with an allocation of allocationLength bytes (at least 16).
    ReportLunsResult reportLuns(std::uint32_t allocationLength);
    // Standard INQUIRY (page empty) or a VPD page; raw data.
    CommandResult inquiry(std::optional<std::uint8_t> vpdPage, std::uint16_t allocationLength,
                          std::uint16_t lun);
    // READ CAPACITY(16), falling back to READ CAPACITY(10) when refused.
    CapacityResult readCapacity(std::uint16_t lun);
    // Any CDB, with data out (dataOut non-empty) or data in (dataInLength > 0) or neither.
    CommandResult passThrough(std::uint16_t lun, std::span<const std::uint8_t> cdb,
                              std::span<const std::uint8_t> dataOut, std::size_t dataInLength);

    // A clean logout within the command bound; true when the target confirmed it.
    bool logout();

private:
    Session(iscsi_context *context, std::chrono::milliseconds commandTimeout);
    CommandResult run(std::uint16_t lun, std::span<const std::uint8_t> cdb,
                      std::span<const std::uint8_t> dataOut, std::size_t dataInLength);
    CommandResult runOnce(std::uint16_t lun, std::span<const std::uint8_t> cdb,
                          std::span<const std::uint8_t> dataOut, std::size_t dataInLength);
    void release() noexcept;

    iscsi_context *context_ = nullptr;
    std::chrono::milliseconds commandTimeout_{10000};
};

struct Session::Opened {
    LoginResult result;
    std::optional<Session> session;
};

// One entry of a SendTargets answer.
struct DiscoveredTarget {
    std::string name;
    std::string address;  // IPv4 or IPv6 text, no brackets
    std::uint16_t port = 0;
    std::uint16_t portalGroupTag = 0;
    bool operator==(const DiscoveredTarget &) const = default;
};

struct RefusedEntry {
    std::string name;     // as received (cut to 255 bytes)
    std::string address;  // as received (cut to 255 bytes)
    std::string reason;
};

// What libiscsi hands over: each target name with its TargetAddress texts
// ("addr:port,tpgt", IPv6 in brackets).
struct RawDiscoveredTarget {
    std::string name;
    std::vector<std::string> addresses;
};

struct SendTargetsResult {
    LoginOutcome login = LoginOutcome::InvalidRequest;  // of the discovery session
    std::string error;                                  // secrets scrubbed
    std::vector<DiscoveredTarget> targets;              // one per (name, address) pair
    std::vector<RefusedEntry> refused;
    bool truncated = false;                             // more than kMaxDiscoveredTargets
    bool answered = false;                              // the SendTargets answer arrived whole
};

constexpr std::size_t kMaxDiscoveredTargets = 512;
constexpr std::size_t kMaxIscsiNameLength = 223;

// Turns libiscsi's discovery answer into entries, refusing malformed ones
// one by one with a reason. Fills targets, refused and truncated.
void parseSendTargets(const std::vector<RawDiscoveredTarget> &answer, SendTargetsResult &result);

SendTargetsResult sendTargets(const Portal &portal, const std::string &initiatorName,
                              const std::optional<Chap> &chap, const std::optional<Chap> &mutualChap,
                              std::chrono::milliseconds timeout);

}  // namespace xrm::iscsi

#endif  // XRM_ISCSI_CLIENT_H
