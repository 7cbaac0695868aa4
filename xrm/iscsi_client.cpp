// The software adapter's iSCSI initiator over libiscsi (iscsi_client.h).
//
// Every exchange goes the same way: queue it with libiscsi's asynchronous
// call, then turn poll() on the context's socket until its callback has
// run or the deadline has passed. A context whose command timed out is
// dropped at once, since libiscsi may still hold the command.
#include "iscsi_client.h"
#include "iscsi_library.h"

#include <arpa/inet.h>
#include <iscsi/iscsi.h>
#include <iscsi/scsi-lowlevel.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <thread>
#include <utility>

namespace xrm::iscsi {
namespace {

// libiscsi's functions; only called once library() has loaded them (every
// context is made after that check).
const Library &api() { return *loadedLibrary(); }

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kStatusCheckCondition = 0x02;
constexpr std::uint8_t kSenseUnitAttention = 0x06;
// Longest command block accepted. run() enforces it, and the fixed buffer in runOnce() relies on
// that check.
constexpr std::size_t kMaxCdbLength = 16;
// Limits how much of a name or address from outside is repeated in an error or a refused entry.
constexpr std::size_t kEchoedTextLength = 255;

// What a callback reports back to the loop that waits for it.
struct Completion {
    // Set by the callback and polled by serviceUntil(). Both happen on the calling thread, because
    // libiscsi runs callbacks from within its own calls, so no lock is needed.
    bool done = false;
    // Starts as an error, so a completion whose callback has not run cannot pass for a success.
    int status = SCSI_STATUS_ERROR;
    std::vector<RawDiscoveredTarget> discovered;
};

// The callback for connect, login, logout and SCSI commands. privateData must point to a
// Completion that is still alive, even when the callback is run by the destruction of the context.
void recordCompletion(iscsi_context *, int status, void *, void *privateData) {
    auto *completion = static_cast<Completion *>(privateData);
    completion->status = status;
    completion->done = true;
}

void recordDiscovery(iscsi_context *, int status, void *commandData, void *privateData) {
    auto *completion = static_cast<Completion *>(privateData);
    completion->status = status;
    completion->done = true;
    // A failed discovery is still done: the waiting loop ends, and the caller learns of the
    // failure from status.
    if (status != SCSI_STATUS_GOOD || commandData == nullptr) return;
    // The list is libiscsi's and only valid during the callback: copy it.
    for (const auto *a = static_cast<const iscsi_discovery_address *>(commandData); a != nullptr; a = a->next) {
        // A missing name becomes an empty one, which parseSendTargets() later lists as refused
        // instead of dropping it unseen.
        RawDiscoveredTarget target{a->target_name != nullptr ? a->target_name : "", {}};
        for (const iscsi_target_portal *p = a->portals; p != nullptr; p = p->next) {
            if (p->portal != nullptr) target.addresses.emplace_back(p->portal);
        }
        completion->discovered.push_back(std::move(target));
    }
}

// Done says that the callback has run, not that the exchange succeeded; callers must also look at
// the completion's status. Failed means the socket or libiscsi gave up before the callback ran.
enum class Wait { Done, TimedOut, Failed };

// Services the context until the completion is done or the deadline passes.
// While a connect is pending (connectError given), an error on the socket
// ends the wait with the socket's own errno: libiscsi's text for a failed
// connect does not tell a refusal from other failures.
Wait serviceUntil(iscsi_context *context, const Completion &completion, Clock::time_point deadline,
                  int *connectError = nullptr) {
    // Completion is tested before the clock, so an answer that arrived in the last round counts
    // even if the deadline has passed meanwhile.
    while (!completion.done) {
        const auto now = Clock::now();
        if (now >= deadline) return Wait::TimedOut;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // Waits in slices of 1 to 100 ms. With 2500 ms left the slice is 100, so libiscsi
        // regularly gets to run its timers; with under 1 ms left it is 1, which avoids a busy loop
        // of zero waits.
        const int slice = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 1, 100));
        const int fd = api().iscsi_get_fd(context);
        const int events = api().iscsi_which_events(context);
        if (fd < 0) return completion.done ? Wait::Done : Wait::Failed;
        // With no event to wait for, poll() would have nothing to report, so the slice is slept
        // through and libiscsi is called to move its own state on.
        if (events == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(slice));
            // The service call may run the callback and still report a failure; an exchange that
            // completed counts as done.
            if (api().iscsi_service(context, 0) < 0) return completion.done ? Wait::Done : Wait::Failed;
            continue;
        }
        pollfd descriptor{fd, static_cast<short>(events), 0};
        const int ready = ::poll(&descriptor, 1, slice);
        if (ready < 0) {
            // A signal only interrupted the wait. The next round works out the remaining time
            // again.
            if (errno == EINTR) continue;
            return Wait::Failed;
        }
        if (connectError != nullptr && ready > 0 && (descriptor.revents & (POLLERR | POLLHUP)) != 0) {
            int error = 0;
            socklen_t length = sizeof error;
            // Reading SO_ERROR also clears it, so libiscsi could no longer find the cause; the
            // wait ends here with the error kept for the caller. When no error is pending, the
            // event goes on to libiscsi as usual.
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0) {
                *connectError = error;
                return Wait::Failed;
            }
        }
        // A zero revents lets libiscsi run its own time-outs.
        if (api().iscsi_service(context, ready > 0 ? descriptor.revents : 0) < 0) {
            return completion.done ? Wait::Done : Wait::Failed;
        }
    }
    return Wait::Done;
}

// Replaces each listed secret in a text meant for an error message. With the secret "abc",
// "pw=abc" becomes "pw=***". The search resumes after the three asterisks, so a secret that itself
// consists of asterisks cannot match its own replacement for ever.
std::string scrubbed(std::string text, const std::vector<std::string> &secrets) {
    for (const std::string &secret : secrets) {
        // An empty string is found at every position, so the loop would keep inserting asterisks
        // without end.
        if (secret.empty()) continue;
        for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
            text.replace(at, secret.size(), "***");
        }
    }
    return text;
}

// Copies libiscsi's last error text. The text belongs to the context, so this has to be called
// before the context is destroyed.
std::string contextError(iscsi_context *context, const std::vector<std::string> &secrets) {
    const char *text = api().iscsi_get_error(context);
    return scrubbed(text != nullptr ? text : "", secrets);
}

bool contains(const std::string &text, const char *word) { return text.find(word) != std::string::npos; }

// Accepts plain digits up to limit and leaves value alone on failure. Five characters are enough
// for 65535, so longer texts are refused even if they are just padded with zeros. "65536" passes
// the length test but fails the limit; a sign, a blank or trailing text fails the test that
// everything was consumed.
template <typename Number>
bool parseDecimal(std::string_view text, Number limit, Number &value) {
    if (text.empty() || text.size() > 5) return false;
    unsigned long parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || parsed > limit) return false;
    value = static_cast<Number>(parsed);
    return true;
}

// "addr:port,tpgt" (IPv6 in brackets) -> the parts, or the reason it is refused.
std::optional<std::string> parseTargetAddress(std::string_view text, DiscoveredTarget &entry) {
    // The text is taken apart from the right: "host:3260,2" first gives tag 2 and leaves
    // "host:3260", which then gives the port and the host.
    const std::size_t comma = text.rfind(',');
    if (comma == std::string_view::npos) return "no portal group tag";
    std::uint16_t tag = 0;
    if (!parseDecimal<std::uint16_t>(text.substr(comma + 1), 65535, tag)) return "bad portal group tag";
    const std::string_view hostAndPort = text.substr(0, comma);
    std::string_view host;
    std::string_view port;
    bool ipv6 = false;
    // Brackets mark where an IPv6 address ends, so its own colons are not taken for the one before
    // the port.
    if (hostAndPort.starts_with('[')) {
        const std::size_t close = hostAndPort.find(']');
        if (close == std::string_view::npos) return "unclosed IPv6 bracket";
        host = hostAndPort.substr(1, close - 1);
        const std::string_view rest = hostAndPort.substr(close + 1);
        if (!rest.starts_with(':')) return "no port";
        port = rest.substr(1);
        ipv6 = true;
    } else {
        const std::size_t colon = hostAndPort.rfind(':');
        if (colon == std::string_view::npos) return "no port";
        host = hostAndPort.substr(0, colon);
        // The last colon was taken as the port separator. One more in front of it means an IPv6
        // address without brackets, where address and port cannot be told apart.
        if (host.find(':') != std::string_view::npos) return "IPv6 address without brackets";
        port = hostAndPort.substr(colon + 1);
    }
    std::uint16_t portNumber = 0;
    // Port 0 is refused because nothing can be connected to it, while portal group tag 0 is a
    // valid value.
    if (!parseDecimal<std::uint16_t>(port, 65535, portNumber) || portNumber == 0) return "bad port";
    // inet_pton() needs a terminated string, which a view into a longer text is not.
    const std::string hostText(host);
    unsigned char scratch[16];
    // Only checks the form; the binary address is thrown away. Host names are refused, so no name
    // lookup takes place.
    if (inet_pton(ipv6 ? AF_INET6 : AF_INET, hostText.c_str(), scratch) != 1) {
        return ipv6 ? "not a numeric IPv6 address" : "not a numeric IPv4 address";
    }
    // Filled in once every check has passed, so a refused text leaves entry as it was.
    entry.address = hostText;
    entry.port = portNumber;
    entry.portalGroupTag = tag;
    return std::nullopt;
}

// Returns the reason a name is refused, or nothing when it is acceptable. Bytes from 0x80 upward
// pass, so names in UTF-8 are allowed.
std::optional<std::string> nameProblem(const std::string &name) {
    if (name.empty()) return "empty target name";
    if (name.size() > kMaxIscsiNameLength) return "target name longer than 223 bytes";
    const bool control = std::any_of(name.begin(), name.end(), [](char c) {
        // char may be signed; without the cast, bytes from 0x80 upward would be negative and be
        // taken for control characters.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
    if (control) return "target name holds a control character";
    return std::nullopt;
}

std::string echoed(const std::string &text) { return text.substr(0, kEchoedTextLength); }

// libiscsi's portal text for a portal, or nothing when the address is not
// a numeric IPv4 or IPv6 text.
std::optional<std::string> portalText(const Portal &portal) {
    unsigned char scratch[16];
    if (inet_pton(AF_INET, portal.address.c_str(), scratch) == 1) {
        return portal.address + ":" + std::to_string(portal.port);
    }
    // The brackets separate the colons of the address from the one before the port.
    if (inet_pton(AF_INET6, portal.address.c_str(), scratch) == 1) {
        return "[" + portal.address + "]:" + std::to_string(portal.port);
    }
    return std::nullopt;
}

// libiscsi's own PDU time-out, in whole seconds: a backstop one second
// behind the caller's bound, which the poll loop keeps.
int backstopSeconds(std::chrono::milliseconds bound) {
    // Rounds up to whole seconds and adds one: 1500 ms becomes 2, then 3 seconds. Without the
    // extra second libiscsi could give up before the poll loop does, and the caller would see its
    // failure instead of a time-out.
    const auto seconds = (bound.count() + 999) / 1000 + 1;
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(seconds, 1, 3600));
}

// Owns a context until it is handed to a Session.
struct ContextOwner {
    iscsi_context *context = nullptr;
    // Covers the early returns of login() and sendTargets(). Destruction runs the callbacks of
    // exchanges still queued, so their completions must be declared before this owner.
    ~ContextOwner() {
        if (context != nullptr) api().iscsi_destroy_context(context);
    }
    iscsi_context *release() { return std::exchange(context, nullptr); }
};

// Has to run before the login is queued. The first pair is what the initiator proves itself with,
// the second what the target must prove; without a pair nothing is set.
void applyChap(iscsi_context *context, const std::optional<Chap> &chap, const std::optional<Chap> &mutualChap) {
    if (chap) api().iscsi_set_initiator_username_pwd(context, chap->user.c_str(), chap->secret.c_str());
    if (mutualChap) api().iscsi_set_target_username_pwd(context, mutualChap->user.c_str(), mutualChap->secret.c_str());
}

// Gathers what scrubbed() must take out of error texts. User names are not in the list and may
// appear there.
std::vector<std::string> secretsOf(const std::optional<Chap> &chap, const std::optional<Chap> &mutualChap) {
    std::vector<std::string> secrets;
    if (chap) secrets.push_back(chap->secret);
    if (mutualChap) secrets.push_back(mutualChap->secret);
    return secrets;
}

// Connects and logs the prepared context in, within the deadline.
// The completions belong to the caller and must outlive the context: a
// context destroyed with an exchange still queued calls its callback.
LoginResult connectAndLogin(iscsi_context *context, const Portal &portal, Clock::time_point deadline,
                            const std::vector<std::string> &secrets, Completion &connected,
                            Completion &loggedIn) {
    LoginResult result;
    result.connected = portal;
    const std::optional<std::string> text = portalText(portal);
    if (!text) {
        // Nothing has been sent at this point, and outcome keeps the value LoginResult starts
        // with.
        result.error = "not a numeric IPv4 or IPv6 address: " + echoed(portal.address);
        return result;
    }
    if (api().iscsi_connect_async(context, text->c_str(), recordCompletion, &connected) != 0) {
        result.outcome = LoginOutcome::Unreachable;
        result.error = contextError(context, secrets);
        return result;
    }
    // Stays 0 unless the socket itself reported an error. Such an errno is preferred below, since
    // it tells a refusal from a time-out or an unreachable host reliably.
    int connectError = 0;
    const Wait connectWait = serviceUntil(context, connected, deadline, &connectError);
    if (connectWait != Wait::Done || connected.status != SCSI_STATUS_GOOD) {
        result.error = contextError(context, secrets);
        if (connectError != 0) {
            result.outcome = connectError == ECONNREFUSED ? LoginOutcome::ConnectionRefused
                             : connectError == ETIMEDOUT  ? LoginOutcome::TimedOut
                                                          : LoginOutcome::Unreachable;
            result.error = "connect to " + *text + ": " + std::strerror(connectError);
        } else if (connectWait == Wait::TimedOut) {
            result.outcome = LoginOutcome::TimedOut;
            if (result.error.empty()) result.error = "connect timed out";
        } else {
            // Without an errno, the wording of libiscsi's message is all that is left to recognise
            // a refusal by.
            result.outcome = contains(result.error, "refused") ? LoginOutcome::ConnectionRefused
                                                               : LoginOutcome::Unreachable;
        }
        return result;
    }
    if (api().iscsi_login_async(context, recordCompletion, &loggedIn) != 0) {
        result.outcome = LoginOutcome::LoginRefused;
        result.error = contextError(context, secrets);
        return result;
    }
    // Uses the same deadline as the connect, so a slow connect leaves less time for the login.
    const Wait loginWait = serviceUntil(context, loggedIn, deadline);
    if (loginWait == Wait::Done && loggedIn.status == SCSI_STATUS_GOOD && api().iscsi_is_logged_in(context)) {
        result.outcome = LoginOutcome::LoggedIn;
        // A target may redirect the login to another portal. The caller is told the address
        // libiscsi ended up with; if that is missing or cannot be parsed, the requested portal
        // stays in the result.
        if (const char *moved = api().iscsi_get_target_address(context); moved != nullptr && *moved != '\0') {
            DiscoveredTarget parts;
            // The parser insists on a portal group tag, so one is added where it is missing:
            // "host:3260" becomes "host:3260,1". The tag is not used afterwards.
            const std::string address = std::string(moved) + (std::strchr(moved, ',') ? "" : ",1");
            if (!parseTargetAddress(address, parts)) result.connected = {parts.address, parts.port};
        }
        return result;
    }
    result.error = contextError(context, secrets);
    // Besides the loop's deadline, libiscsi's own time-out can end the login; that one shows only
    // in its text.
    if (loginWait == Wait::TimedOut || contains(result.error, "timed out")) {
        result.outcome = LoginOutcome::TimedOut;
        if (result.error.empty()) result.error = "login timed out";
    } else if (contains(result.error, "uthentication") || contains(result.error, "CHAP")) {
        result.outcome = LoginOutcome::AuthenticationFailed;
    } else {
        result.outcome = LoginOutcome::LoginRefused;
        if (result.error.empty()) result.error = "login failed";
    }
    return result;
}

// Sets the ISID exactly as given, through the libiscsi form that can carry it.
bool applyIsid(iscsi_context *context, const std::array<std::uint8_t, 6> &isid) {
    // Joins count bytes into one number, first byte highest: 00 02 3D becomes 0x00023D.
    const auto bytes = [&](int from, int count) {
        std::uint32_t value = 0;
        for (int i = from; i < from + count; ++i) value = (value << 8) | isid[static_cast<std::size_t>(i)];
        return value;
    };
    // The top two bits of the first byte name the ISID format: 0x00 selects case 0, 0x40 case 1
    // and 0x80 case 2.
    switch (isid[0] >> 6) {
    case 0:  // OUI format: 22 bits of OUI after the type, 24-bit qualifier
        return api().iscsi_set_isid_oui(context, bytes(0, 3), bytes(3, 3)) == 0;
    case 1:  // enterprise number: 24 bits in bytes 1-3, 16-bit qualifier
        // The setter takes no value for the low six bits of the first byte. An ISID with any of
        // them set is refused, because it would otherwise be sent altered.
        return (isid[0] & 0x3f) == 0 && api().iscsi_set_isid_en(context, bytes(1, 3), bytes(4, 2)) == 0;
    case 2:  // random: 24 bits in bytes 1-3, 16-bit qualifier
        return (isid[0] & 0x3f) == 0 && api().iscsi_set_isid_random(context, bytes(1, 3), bytes(4, 2)) == 0;
    default:
        return false;
    }
}

// Reports a command that was rejected before anything went to the target.
CommandResult badRequest(const char *why) {
    CommandResult result;
    result.outcome = CommandOutcome::BadRequest;
    result.error = why;
    return result;
}

// Reads count bytes as one big-endian number: 00 00 00 18 gives 24. There is no bounds check, so
// callers first make sure that data is long enough; count may be at most 8.
std::uint64_t bigEndian(const std::vector<std::uint8_t> &data, std::size_t from, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = from; i < from + count; ++i) value = (value << 8) | data[i];
    return value;
}

}  // namespace

// Prepares a context, connects and logs in, and hands the context to a Session only on success. On
// every other path ContextOwner destroys it and opened.session stays empty, with the reason in
// opened.result.
Session::Opened Session::login(const LoginRequest &request) {
    Opened opened;
    opened.result.connected = request.portal;
    // The time starts here and covers loading the library, connecting and logging in together.
    const auto deadline = Clock::now() + request.loginTimeout;
    const std::vector<std::string> secrets = secretsOf(request.chap, request.mutualChap);
    // Declared before owner, so they are destroyed after it: the context may still call back into
    // them while it is being destroyed.
    Completion connected;
    Completion loggedIn;
    std::string unavailable;
    // Must come before the first use of api(), which dereferences the loaded library without a
    // check.
    if (library(unavailable) == nullptr) {
        opened.result.error = unavailable;
        return opened;
    }
    ContextOwner owner{api().iscsi_create_context(request.initiatorName.c_str())};
    if (owner.context == nullptr) {
        opened.result.error = "the iSCSI context could not be made";
        return opened;
    }
    iscsi_context *context = owner.context;
    // A lost connection is to show up as a failed command. With automatic reconnects libiscsi
    // would set up a new session behind the caller's back.
    api().iscsi_set_noautoreconnect(context, 1);
    api().iscsi_set_timeout(context, backstopSeconds(request.loginTimeout));
    api().iscsi_set_session_type(context, ISCSI_SESSION_NORMAL);
    if (api().iscsi_set_targetname(context, request.targetName.c_str()) != 0 ||
        (!request.initiatorAlias.empty() && api().iscsi_set_alias(context, request.initiatorAlias.c_str()) != 0)) {
        opened.result.error = contextError(context, secrets);
        return opened;
    }
    // The ISID is part of the login request, so it has to be set before connectAndLogin().
    if (!applyIsid(context, request.isid)) {
        opened.result.error = "the ISID has a form libiscsi cannot send";
        return opened;
    }
    // When digests are wanted, CRC32C is offered first and "none" second, so a target without
    // digests can still accept the login.
    api().iscsi_set_header_digest(context, request.headerDigest ? ISCSI_HEADER_DIGEST_CRC32C_NONE
                                                          : ISCSI_HEADER_DIGEST_NONE);
    applyChap(context, request.chap, request.mutualChap);
    opened.result = connectAndLogin(context, request.portal, deadline, secrets, connected, loggedIn);
    if (opened.result.outcome == LoginOutcome::LoggedIn) {
        // From here on the backstop follows the time allowed for a command instead of that for the
        // login.
        api().iscsi_set_timeout(context, backstopSeconds(request.commandTimeout));
        // release() empties the owner, which leaves the Session as the one that destroys the
        // context.
        opened.session.emplace(Session(owner.release(), request.commandTimeout));
    }
    return opened;
}

// Takes over the context, which login() has already logged in.
Session::Session(iscsi_context *context, std::chrono::milliseconds commandTimeout)
    : context_(context), commandTimeout_(commandTimeout) {}

// The source is left without a context, so its destructor does nothing and the session is not
// logged out twice.
Session::Session(Session &&other) noexcept
    : context_(std::exchange(other.context_, nullptr)), commandTimeout_(other.commandTimeout_) {}

// Ends the session held so far before taking the other one. That includes a logout, so an
// assignment can block for up to the command time-out. Assigning to itself must be skipped, or the
// session would be closed.
Session &Session::operator=(Session &&other) noexcept {
    if (this != &other) {
        release();
        context_ = std::exchange(other.context_, nullptr);
        commandTimeout_ = other.commandTimeout_;
    }
    return *this;
}

Session::~Session() { release(); }

// Logs out if still logged in, then destroys the context. logout() destroys it as well and clears
// context_, hence the second test. Calling this again has no effect.
void Session::release() noexcept {
    if (context_ == nullptr) return;
    if (api().iscsi_is_logged_in(context_)) logout();
    if (context_ != nullptr) api().iscsi_destroy_context(context_);
    context_ = nullptr;
}

bool Session::loggedIn() const { return context_ != nullptr && api().iscsi_is_logged_in(context_); }

// Waits for the target's answer for at most the command time-out. Whatever happens, the context is
// gone afterwards. True means that the target confirmed the logout; a session already closed gives
// false.
bool Session::logout() {
    if (context_ == nullptr) return false;
    bool clean = false;
    if (api().iscsi_is_logged_in(context_)) {
        Completion completion;
        if (api().iscsi_logout_async(context_, recordCompletion, &completion) == 0) {
            clean = serviceUntil(context_, completion, Clock::now() + commandTimeout_) == Wait::Done &&
                    completion.status == SCSI_STATUS_GOOD;
        }
    }
    // Destroying the context also cancels a logout still in flight, while
    // its completion is alive.
    api().iscsi_destroy_context(context_);
    context_ = nullptr;
    return clean;
}

// Sends one command and waits for it. The caller has checked that the CDB fits the fixed buffer
// and that data goes in one direction at most. When the wait or the transport fails, the session
// is closed, and later calls answer "no session".
CommandResult Session::runOnce(std::uint16_t lun, std::span<const std::uint8_t> cdb,
                               std::span<const std::uint8_t> dataOut, std::size_t dataInLength) {
    CommandResult result;
    if (context_ == nullptr || !api().iscsi_is_logged_in(context_)) {
        result.error = "no session";
        return result;
    }
    std::array<unsigned char, kMaxCdbLength> cdbBytes{};
    std::copy(cdb.begin(), cdb.end(), cdbBytes.begin());
    // The direction follows from the arguments: bytes to send make it a write, otherwise a wanted
    // length makes it a read, and with neither there is no data phase.
    const int direction = !dataOut.empty() ? SCSI_XFER_WRITE : dataInLength > 0 ? SCSI_XFER_READ : SCSI_XFER_NONE;
    const std::size_t expected = !dataOut.empty() ? dataOut.size() : dataInLength;
    scsi_task *task = api().scsi_create_task(static_cast<int>(cdb.size()), cdbBytes.data(), direction,
                                       static_cast<int>(expected));
    if (task == nullptr) return badRequest("the command could not be made");
    // libiscsi wants a writable pointer, so the caller's bytes are copied. The copy and out must
    // stay alive until the wait below is over, since libiscsi sends from them.
    std::vector<unsigned char> outBytes(dataOut.begin(), dataOut.end());
    iscsi_data out{outBytes.size(), outBytes.data()};
    Completion completion;
    // A nonzero return means the command was not queued. The task is then still ours to free, and
    // the session stays open.
    if (api().iscsi_scsi_command_async(context_, lun, task, recordCompletion, dataOut.empty() ? nullptr : &out,
                                 &completion) != 0) {
        result.error = contextError(context_, {});
        api().scsi_free_scsi_task(task);
        return result;
    }
    // The deadline is set per command, so time spent on earlier commands does not count.
    const Wait wait = serviceUntil(context_, completion, Clock::now() + commandTimeout_);
    if (wait != Wait::Done) {
        result.outcome = wait == Wait::TimedOut ? CommandOutcome::TimedOut : CommandOutcome::Failed;
        // Read before the context is destroyed, since the text goes with it.
        result.error = contextError(context_, {});
        if (result.error.empty()) result.error = wait == Wait::TimedOut ? "command timed out" : "session failed";
        // libiscsi may still hold the task: the context goes, and the task
        // with it (cancelled), before the task is freed.
        api().iscsi_scsi_cancel_task(context_, task);
        api().iscsi_destroy_context(context_);
        context_ = nullptr;
        api().scsi_free_scsi_task(task);
        return result;
    }
    if (completion.status == SCSI_STATUS_ERROR || completion.status == SCSI_STATUS_CANCELLED) {
        // A transport failure, not a SCSI answer: the session is unusable.
        result.error = contextError(context_, {});
        // A callback can report a failure without any text; callers still get a reason.
        if (result.error.empty()) result.error = "command failed";
        api().scsi_free_scsi_task(task);
        api().iscsi_destroy_context(context_);
        context_ = nullptr;
        return result;
    }
    // Done means that the target answered, not that it agreed. A command it refused ends up here
    // too, with its verdict in status and sense.
    result.outcome = CommandOutcome::Done;
    result.status = static_cast<std::uint8_t>(task->status);
    if (task->status == kStatusCheckCondition) {
        // libiscsi keeps the additional sense code and its qualifier in one number: 0x2900 splits
        // into 0x29 and 0x00.
        result.sense = Sense{static_cast<std::uint8_t>(task->sense.key),
                             static_cast<std::uint8_t>((task->sense.ascq >> 8) & 0xff),
                             static_cast<std::uint8_t>(task->sense.ascq & 0xff)};
    } else if (dataInLength > 0 && task->datain.data != nullptr && task->datain.size > 0) {
        // The target may send less than was asked for, so data can be shorter than dataInLength;
        // it is not filled up. More than was asked for is cut off.
        const std::size_t size = std::min(static_cast<std::size_t>(task->datain.size), dataInLength);
        // Copied because the buffer belongs to the task, which is freed next.
        result.data.assign(task->datain.data, task->datain.data + size);
    }
    api().scsi_free_scsi_task(task);
    return result;
}

// Checks the arguments, then runs the command, with a second try after a unit attention. All the
// command methods of the session go through here.
CommandResult Session::run(std::uint16_t lun, std::span<const std::uint8_t> cdb,
                           std::span<const std::uint8_t> dataOut, std::size_t dataInLength) {
    if (cdb.empty() || cdb.size() > kMaxCdbLength) return badRequest("CDB length out of range");
    // The task is created with a single transfer direction.
    if (!dataOut.empty() && dataInLength > 0) return badRequest("data in both directions");
    CommandResult result = runOnce(lun, cdb, dataOut, dataInLength);
    // A new session's first command on a LUN meets the target's unit
    // attention (power on, reset); the real answer comes the second time.
    if (result.outcome == CommandOutcome::Done && result.sense && result.sense->key == kSenseUnitAttention) {
        // Repeated once and no more: a second unit attention is returned to the caller. Each try
        // has its own time limit, so the call can take up to twice the command time-out.
        result = runOnce(lun, cdb, dataOut, dataInLength);
    }
    return result;
}

// For commands built by the caller. The checks and the retry of run() apply to them as well.
CommandResult Session::passThrough(std::uint16_t lun, std::span<const std::uint8_t> cdb,
                                   std::span<const std::uint8_t> dataOut, std::size_t dataInLength) {
    return run(lun, cdb, dataOut, dataInLength);
}

ReportLunsResult Session::reportLuns(std::uint32_t allocationLength) {
    ReportLunsResult result;
    // The answer has an 8-byte header and 8 bytes per LUN, so 16 is the least that can hold one
    // LUN.
    if (allocationLength < 16) {
        result.command = badRequest("REPORT LUNS needs at least 16 bytes");
        return result;
    }
    // The allocation length goes into bytes 6 to 9, highest first: 4096 is sent as 00 00 10 00.
    const std::array<std::uint8_t, 12> cdb{0xA0, 0, 0, 0, 0, 0,
                                           static_cast<std::uint8_t>(allocationLength >> 24),
                                           static_cast<std::uint8_t>(allocationLength >> 16),
                                           static_cast<std::uint8_t>(allocationLength >> 8),
                                           static_cast<std::uint8_t>(allocationLength), 0, 0};
    // Asked of LUN 0, as the list covers the whole target.
    result.command = run(0, cdb, {}, allocationLength);
    const std::vector<std::uint8_t> &data = result.command.data;
    if (result.command.good() && data.size() >= 4) {
        // The first four bytes give the length of the list without the 8-byte header. Three LUNs
        // make 24, so the full answer has 32 bytes; if only 16 arrived, the list is marked
        // truncated.
        result.truncated = bigEndian(data, 0, 4) + 8 > data.size();
    }
    return result;
}

CommandResult Session::inquiry(std::optional<std::uint8_t> vpdPage, std::uint16_t allocationLength,
                               std::uint16_t lun) {
    // A length of 0 would make runOnce() send the command without a data phase, and nothing could
    // come back.
    if (allocationLength == 0) return badRequest("INQUIRY needs an allocation length");
    // Byte 1 says whether a VPD page is wanted. Page 0 is a real page, so asking for it differs
    // from giving no page, which requests the standard data.
    const std::array<std::uint8_t, 6> cdb{0x12, static_cast<std::uint8_t>(vpdPage ? 1 : 0),
                                          vpdPage.value_or(0), static_cast<std::uint8_t>(allocationLength >> 8),
                                          static_cast<std::uint8_t>(allocationLength), 0};
    return run(lun, cdb, {}, allocationLength);
}

// Tries the 16-byte command first, because its 64-bit block address also covers large disks, and
// falls back to the 10-byte one. The values are set only from a good answer that is long enough.
CapacityResult Session::readCapacity(std::uint16_t lun) {
    CapacityResult result;
    constexpr std::uint8_t kLength16 = 32;
    // Bytes 10 to 13 hold the allocation length, so 32 in byte 13 asks for 32 bytes.
    const std::array<std::uint8_t, 16> cdb16{0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kLength16, 0, 0};
    result.command = run(lun, cdb16, {}, kLength16);
    if (result.command.good() && result.command.data.size() >= 12) {
        // This is the address of the last block, not the number of blocks: 0x1FFFFF with 512-byte
        // blocks means 2097152 blocks, or 1 GiB.
        result.lastLba = bigEndian(result.command.data, 0, 8);
        result.blockLength = static_cast<std::uint32_t>(bigEndian(result.command.data, 8, 4));
        return result;
    }
    // Only a target that answered (and refused) gets the older command.
    if (result.command.outcome != CommandOutcome::Done) return result;
    // The result of the first command is overwritten, so the caller sees the outcome of this one.
    const std::array<std::uint8_t, 10> cdb10{0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    result.command = run(lun, cdb10, {}, 8);
    if (result.command.good() && result.command.data.size() >= 8) {
        // The short answer holds two 32-bit numbers, the last block address in bytes 0 to 3 and
        // the block length in bytes 4 to 7.
        result.lastLba = bigEndian(result.command.data, 0, 4);
        result.blockLength = static_cast<std::uint32_t>(bigEndian(result.command.data, 4, 4));
    }
    return result;
}

// Sorts a discovery answer into usable and refused entries, one per address: a target with three
// addresses gives three entries. A bad entry does not spoil the others. New entries are added to
// whatever result already holds.
void parseSendTargets(const std::vector<RawDiscoveredTarget> &answer, SendTargetsResult &result) {
    for (const RawDiscoveredTarget &target : answer) {
        const std::optional<std::string> badName = nameProblem(target.name);
        // Without an address the loop below would not run and the target would vanish, so it is
        // listed as refused here. A fault in its name takes precedence as the reason.
        if (target.addresses.empty()) {
            result.refused.push_back({echoed(target.name), "", badName.value_or("no target address")});
            continue;
        }
        for (const std::string &address : target.addresses) {
            DiscoveredTarget entry{target.name, "", 0, 0};
            // A bad name refuses all addresses of the target, and they are not parsed.
            std::optional<std::string> problem = badName;
            if (!problem) problem = parseTargetAddress(address, entry);
            if (problem) {
                result.refused.push_back({echoed(target.name), echoed(address), *problem});
            } else if (result.targets.size() == kMaxDiscoveredTargets) {
                // The entry is dropped, but the loop goes on, so unusable entries further down are
                // still reported.
                result.truncated = true;
            } else {
                result.targets.push_back(std::move(entry));
            }
        }
    }
}

// Opens a discovery session, asks for the targets, sorts the answer and logs out again. The login
// outcome and answered are separate: a login that worked followed by a failed query leaves login
// at LoggedIn and gives the reason in error.
SendTargetsResult sendTargets(const Portal &portal, const std::string &initiatorName,
                              const std::optional<Chap> &chap, const std::optional<Chap> &mutualChap,
                              std::chrono::milliseconds timeout) {
    SendTargetsResult result;
    const auto deadline = Clock::now() + timeout;
    const std::vector<std::string> secrets = secretsOf(chap, mutualChap);
    // All four are declared before owner, so they outlive the context, which may call back into
    // them when it is destroyed.
    Completion connected;
    Completion loggedIn;
    Completion discovery;
    Completion logout;
    std::string unavailable;
    if (library(unavailable) == nullptr) {
        result.error = unavailable;
        return result;
    }
    ContextOwner owner{api().iscsi_create_context(initiatorName.c_str())};
    if (owner.context == nullptr) {
        result.error = "the iSCSI context could not be made";
        return result;
    }
    iscsi_context *context = owner.context;
    api().iscsi_set_noautoreconnect(context, 1);
    api().iscsi_set_timeout(context, backstopSeconds(timeout));
    // A discovery session is not tied to one target, so no target name is set, unlike in
    // Session::login().
    api().iscsi_set_session_type(context, ISCSI_SESSION_DISCOVERY);
    applyChap(context, chap, mutualChap);
    const LoginResult login = connectAndLogin(context, portal, deadline, secrets, connected, loggedIn);
    result.login = login.outcome;
    result.error = login.error;
    if (login.outcome != LoginOutcome::LoggedIn) return result;

    if (api().iscsi_discovery_async(context, recordDiscovery, &discovery) != 0) {
        result.error = contextError(context, secrets);
        return result;
    }
    // Still the deadline from the start of the call: connect, login and query share one time
    // limit.
    const Wait wait = serviceUntil(context, discovery, deadline);
    if (wait != Wait::Done || discovery.status != SCSI_STATUS_GOOD) {
        result.error = contextError(context, secrets);
        if (result.error.empty()) result.error = wait == Wait::TimedOut ? "SendTargets timed out" : "SendTargets failed";
        return result;
    }
    parseSendTargets(discovery.discovered, result);
    // Set even if the list is empty or every entry was refused, so "no targets" can be told from
    // "no answer".
    result.answered = true;
    if (api().iscsi_logout_async(context, recordCompletion, &logout) == 0) {
        // The logout is a courtesy: its result is ignored, since the list is already complete. It
        // gets the rest of the time but at least one second. With 200 ms left it may take 1000 ms,
        // so the call can exceed its time-out by up to about a second.
        serviceUntil(context, logout, std::max(deadline, Clock::now() + std::chrono::milliseconds(1000)));
    }
    return result;
}

}  // namespace xrm::iscsi
