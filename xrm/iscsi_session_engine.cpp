// The iSCSI session engine: records in, initiator requests out.
#include "iscsi_session_engine.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstring>

#include "library.h"

namespace xrm {
namespace {

// Sessions are kept in one map keyed from the session id, each entry pairing the live initiator
// session with the portal it is connected to. A login turns the record-side request into an
// initiator request, runs it and maps the outcome to a record state and a failure kind; SCSI
// commands, logout and the portal query then look the entry up. These calls hold the engine's
// mutex from start to end, so a slow target makes the others wait. Discovery touches no map entry
// and takes no lock; its answer is judged as a whole first, then entry by entry.
std::optional<iscsi::Chap> chapOf(const std::optional<ChapCredentials> &credentials) {
    if (!credentials) return std::nullopt;
    // Built from an iterator pair, the string keeps the secret's full length, zero bytes included.
    return iscsi::Chap{credentials->name,
                       std::string(credentials->secret.begin(), credentials->secret.end())};
}

// Outcomes where no login answer came back map to "no connection"; refusals and requests that
// could not be expressed map to "failed". An outcome added to the enum without a case here also
// ends as failed.
uint32_t stateOf(iscsi::LoginOutcome outcome) {
    switch (outcome) {
    case iscsi::LoginOutcome::LoggedIn: return XRM_DDB_STATE_SESSION_ACTIVE;
    case iscsi::LoginOutcome::ConnectionRefused:
    case iscsi::LoginOutcome::Unreachable:
    case iscsi::LoginOutcome::TimedOut: return XRM_DDB_STATE_NO_CONNECTION;
    case iscsi::LoginOutcome::AuthenticationFailed:
    case iscsi::LoginOutcome::LoginRefused:
    case iscsi::LoginOutcome::InvalidRequest: break;
    }
    return XRM_DDB_STATE_SESSION_FAILED;
}

// None does not mean success: InvalidRequest gives it as well, while stateOf() reports that
// outcome as failed. Callers have to look at the state first.
LoginFailure failureOf(iscsi::LoginOutcome outcome) {
    switch (outcome) {
    case iscsi::LoginOutcome::LoggedIn:
    case iscsi::LoginOutcome::InvalidRequest: return LoginFailure::None;
    case iscsi::LoginOutcome::ConnectionRefused:
    case iscsi::LoginOutcome::Unreachable:
    case iscsi::LoginOutcome::TimedOut: return LoginFailure::Connect;
    case iscsi::LoginOutcome::AuthenticationFailed: return LoginFailure::Authentication;
    case iscsi::LoginOutcome::LoginRefused: return LoginFailure::Refused;
    }
    return LoginFailure::None;
}

const char *outcomeText(iscsi::LoginOutcome outcome) {
    switch (outcome) {
    case iscsi::LoginOutcome::LoggedIn: return "logged in";
    case iscsi::LoginOutcome::ConnectionRefused: return "connection refused";
    case iscsi::LoginOutcome::Unreachable: return "unreachable";
    case iscsi::LoginOutcome::TimedOut: return "timed out";
    case iscsi::LoginOutcome::AuthenticationFailed: return "authentication failed";
    case iscsi::LoginOutcome::LoginRefused: return "login refused";
    case iscsi::LoginOutcome::InvalidRequest: return "invalid request";
    }
    return "unknown";
}

// A text from outside, fit for one trace line: at most 96 bytes, control
// characters as '?'.
std::string printable(const std::string &text) {
    constexpr size_t kLimit = 96;
    std::string out = text.substr(0, kLimit);
    for (char &c : out) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
        // taken for control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) c = '?';
    }
    if (text.size() > kLimit) out += "...";
    return out;
}

// libiscsi does not hand out the TSIH the target assigned, so each session
// made by this process gets a handle of its own: non-zero, and distinct
// from the previous 65534 sessions.
uint16_t nextSessionHandle() {
    static std::atomic<uint32_t> counter{0};
    // The remainder is 0 to 65534, so adding 1 gives 1 to 65535: counter 0 gives 1, 65534 gives
    // 65535, and 65535 starts again at 1.
    return static_cast<uint16_t>(counter.fetch_add(1) % 0xFFFFu + 1u);
}

std::string describe(const SessionId &session, const iscsi::LoginRequest &request) {
    // Only an IPv6 text holds a colon; the brackets keep its last group apart from the port, as in
    // [fe80::1]:3260.
    const bool ipv6 = request.portal.address.find(':') != std::string::npos;
    return "session inst " + std::to_string(session.instance) + " index " +
           std::to_string(session.index) + " " + request.targetName + " at " +
           (ipv6 ? "[" + request.portal.address + "]" : request.portal.address) + ":" +
           std::to_string(request.portal.port);
}

// One trace line per login result: what was asked and how it ended, with
// libiscsi's text (already scrubbed of the request's secrets).
void traceLogin(const SessionId &session, const iscsi::LoginRequest &request,
                const iscsi::LoginResult &result) {
    std::string text = describe(session, request) + ": " + outcomeText(result.outcome);
    if (!result.error.empty()) text += " (" + result.error + ")";
    Library::get().trace().event(text, result.outcome != iscsi::LoginOutcome::LoggedIn);
}

}  // namespace

iscsi::Portal initiatorPortal(const Portal &portal) {
    char text[INET6_ADDRSTRLEN] = {};
    const int family = portal.ipv6() ? AF_INET6 : AF_INET;
    // An address that cannot be turned into text becomes an empty one, so the caller gets no error
    // here.
    if (inet_ntop(family, portal.address.IPAddress, text, sizeof text) == nullptr) text[0] = '\0';
    return iscsi::Portal{text, portal.port};
}

// The reverse of initiatorPortal(). inet_pton takes numeric addresses only, so a host name gives
// nullopt, and the family that parses sets the address type.
std::optional<Portal> recordPortal(const std::string &address, uint16_t port) {
    Portal portal;
    portal.port = port;
    if (inet_pton(AF_INET, address.c_str(), portal.address.IPAddress) == 1) {
        portal.address.Type = XRMGT_IPV4_TYPE;
        return portal;
    }
    if (inet_pton(AF_INET6, address.c_str(), portal.address.IPAddress) == 1) {
        portal.address.Type = XRMGT_IPV6_TYPE;
        return portal;
    }
    return std::nullopt;
}

XRMGT_STATUS scsiStatusOf(uint8_t status) {
    switch (status) {
    case 0x00: return XRMGT_NONE;
    case 0x02: return XRMGT_SCSISTAT_CHECK_CONDITION;
    case 0x04: return XRMGT_SCSISTAT_CONDITION_MET;
    case 0x08: return XRMGT_SCSISTAT_BUSY;
    case 0x10: return XRMGT_SCSISTAT_INTERMEDIATE;
    case 0x14: return XRMGT_SCSISTAT_INTERMEDIATE_COND_MET;
    case 0x18: return XRMGT_SCSISTAT_RESERVATION_CONFLICT;
    case 0x22: return XRMGT_SCSISTAT_COMMAND_TERMINATED;
    case 0x28: return XRMGT_SCSISTAT_QUEUE_FULL;
    // Status codes without a case above, such as 0x40 (TASK ABORTED), are reported as a plain
    // failure.
    default: return XRMGT_FAILED;
    }
}

IscsiSessionEngine::~IscsiSessionEngine() = default;

LoginResult IscsiSessionEngine::login(const LoginRequest &request) {
    std::lock_guard lock(mutex_);
    // This happens before the new login is tried, so a failed login leaves no session under this
    // id. It also frees the key for the emplace below, which would not replace an existing entry.
    sessions_.erase(keyOf(request.session));  // the old session logs out here

    iscsi::LoginRequest asked;
    asked.portal = initiatorPortal(request.portal);
    asked.targetName = request.targetName;
    asked.initiatorName = request.initiatorName;
    asked.initiatorAlias = request.initiatorAlias;
    asked.isid = request.isid;
    asked.chap = chapOf(request.chap);
    asked.mutualChap = chapOf(request.mutualChap);
    // The entries carry no header-digest choice the library defines: the
    // initiator offers none.
    asked.headerDigest = false;
    asked.loginTimeout = kSessionLoginTimeout;
    asked.commandTimeout = kSessionCommandTimeout;

    iscsi::Session::Opened opened = iscsi::Session::login(asked);
    traceLogin(request.session, asked, opened.result);
    LoginResult result;
    result.state = stateOf(opened.result.outcome);
    result.failure = failureOf(opened.result.outcome);
    // A session is stored only when the outcome and the session object agree; a logged-in outcome
    // without a session is turned into a failed state.
    if (result.state != XRM_DDB_STATE_SESSION_ACTIVE || !opened.session) {
        if (result.state == XRM_DDB_STATE_SESSION_ACTIVE) result.state = XRM_DDB_STATE_SESSION_FAILED;
        return result;
    }
    // After a redirect this is the portal the target sent us to; the requested one stands in when
    // the address text does not parse.
    result.connected = recordPortal(opened.result.connected.address, opened.result.connected.port)
                           .value_or(request.portal);
    result.tsih = opened.result.tsih.value_or(0);
    // A zero counts as "not known", so a successful login always hands back a non-zero handle.
    if (result.tsih == 0) result.tsih = nextSessionHandle();
    sessions_.emplace(keyOf(request.session), Live{std::move(*opened.session), result.connected});
    return result;
}

void IscsiSessionEngine::logout(const SessionId &session) {
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(keyOf(session));
    if (found == sessions_.end()) return;
    found->second.session.logout();
    // The entry goes whether or not the target confirmed the logout.
    sessions_.erase(found);
}

std::optional<Portal> IscsiSessionEngine::currentPortal(const SessionId &session) {
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(keyOf(session));
    // An entry can outlive its connection, so being in the map is not enough to report a portal.
    if (found == sessions_.end() || !found->second.session.loggedIn()) return std::nullopt;
    return found->second.connected;
}

ScsiResult IscsiSessionEngine::runScsi(const SessionId &session, const ScsiCommand &command) {
    std::lock_guard lock(mutex_);
    ScsiResult result;
    const auto found = sessions_.find(keyOf(session));
    if (found == sessions_.end()) return result;
    const iscsi::CommandResult done = found->second.session.passThrough(
        command.lun, command.cdb, command.dataOut, command.dataInLength);
    // An unknown session and a command the target never answered both return the untouched default
    // result; status and data are filled only from a real answer.
    if (done.outcome != iscsi::CommandOutcome::Done) return result;
    result.status = scsiStatusOf(done.status);
    result.dataIn = done.data;
    if (done.sense) {
        // Fixed format: response code 0x70, key, additional length 10, ASC, ASCQ.
        result.sense.assign(18, 0);
        result.sense[0] = 0x70;
        result.sense[2] = static_cast<uint8_t>(done.sense->key & 0x0F);
        result.sense[7] = 10;
        result.sense[12] = done.sense->asc;
        result.sense[13] = done.sense->ascq;
    }
    return result;
}

XRMGT_STATUS discoveryOutcome(const iscsi::SendTargetsResult &answer,
                              std::vector<DiscoveredTarget> &targets, std::string &note) {
    // Cleared up front, so the early returns below leave the list empty.
    targets.clear();
    note.clear();
    if (answer.login != iscsi::LoginOutcome::LoggedIn) {
        note = outcomeText(answer.login);
        if (!answer.error.empty()) note += " (" + answer.error + ")";
        return XRMGT_DEVICE_NOT_READY;
    }
    if (!answer.answered) {
        note = "the SendTargets answer broke off";
        if (!answer.error.empty()) note += " (" + answer.error + ")";
        return XRMGT_FAILED;
    }
    // An answer over the limit is dropped whole, so a caller never takes a partial list for a
    // complete one.
    if (answer.truncated) {
        note = "the answer lists more than " + std::to_string(iscsi::kMaxDiscoveredTargets) +
               " target portals; none taken";
        return XRMGT_DATA_OVERRUN;
    }
    size_t unusable = 0;
    for (const iscsi::DiscoveredTarget &found : answer.targets) {
        // The address has to fit a record; one that parses as neither IPv4 nor IPv6 is counted and
        // skipped without ending the loop.
        const std::optional<Portal> at = recordPortal(found.address, found.port);
        if (!at) {
            ++unusable;
            continue;
        }
        targets.push_back(DiscoveredTarget{found.name, *at, found.portalGroupTag});
    }
    // Two entries refused by the parser and one unusable here read "3 entries of the answer
    // refused". Only the parser's entries carry a reason, so the first of those is quoted, if
    // there is one.
    const size_t refused = answer.refused.size() + unusable;
    if (refused != 0) {
        note = std::to_string(refused) + " entr" + (refused == 1 ? "y" : "ies") +
               " of the answer refused";
        if (!answer.refused.empty()) {
            const iscsi::RefusedEntry &first = answer.refused.front();
            note += ", the first: \"" + printable(first.name) + "\" at \"" +
                    printable(first.address) + "\": " + first.reason;
        }
    }
    // Refused entries do not fail the discovery: the good ones are returned and the note alone
    // tells of the rest.
    return XRMGT_NONE;
}

XRMGT_STATUS IscsiSessionEngine::discover(const DiscoveryRequest &request,
                                          std::vector<DiscoveredTarget> &targets) {
    const iscsi::Portal portal = initiatorPortal(request.portal);
    const iscsi::SendTargetsResult answer =
        iscsi::sendTargets(portal, request.initiatorName, chapOf(request.chap),
                           chapOf(request.mutualChap), kDiscoveryTimeout);
    std::string note;
    const XRMGT_STATUS status = discoveryOutcome(answer, targets, note);
    // A note can come with a successful status too, so refused entries are traced even when
    // targets were found.
    if (!note.empty()) {
        std::string text = "discovery inst " + std::to_string(request.instance) + " at ";
        text += portal.address + ":" + std::to_string(portal.port) + ": " + note;
        Library::get().trace().event(text, true);
    }
    return status;
}

}  // namespace xrm
