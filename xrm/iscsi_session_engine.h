// The session engine of the software adapter: real iSCSI sessions over the
// libiscsi initiator (iscsi_client.h), one per device-database entry.
//
// The engine owns every live session in a map keyed by SessionId (port
// instance, device-database index); ending the engine ends them all. It
// turns the device database's records into the initiator's requests and
// the initiator's outcomes into entry states, and traces one line per login
// result, and one per failed or partly refused discovery, through the
// library trace, never a secret. Creating the engine
// costs nothing: a libiscsi context exists only while a login or a session
// needs it.
#ifndef XRM_ISCSI_SESSION_ENGINE_H
#define XRM_ISCSI_SESSION_ENGINE_H

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "iscsi_client.h"
#include "session_engine.h"

namespace xrm {

// The bound of one connect + login, and of each SCSI command and logout.
constexpr std::chrono::milliseconds kSessionLoginTimeout{5000};
constexpr std::chrono::milliseconds kSessionCommandTimeout{5000};
// The bound of a whole SendTargets discovery.
constexpr std::chrono::milliseconds kDiscoveryTimeout{5000};

// A portal record as the initiator's address text and port.
iscsi::Portal initiatorPortal(const Portal &portal);
// An address text (IPv4 or IPv6, no brackets) as a portal record; none when
// it is neither.
std::optional<Portal> recordPortal(const std::string &address, uint16_t port);
// A SCSI status byte as the XRMGT_ status of a pass-through.
XRMGT_STATUS scsiStatusOf(uint8_t status);
// What a SendTargets answer gives the adapter: XRMGT_NONE and its target
// portals (entries refused by the parser left out), XRMGT_DEVICE_NOT_READY
// when the discovery login failed, XRMGT_FAILED when the answer broke off,
// XRMGT_DATA_OVERRUN when it listed more than iscsi::kMaxDiscoveredTargets
// (no target then). note says what went wrong, for the trace (refused
// entries too); empty when nothing did. Names and addresses from the
// answer appear in it only cut short and with control characters replaced.
XRMGT_STATUS discoveryOutcome(const iscsi::SendTargetsResult &answer,
                              std::vector<DiscoveredTarget> &targets, std::string &note);

class IscsiSessionEngine final : public SessionEngine {
public:
    IscsiSessionEngine() = default;
    ~IscsiSessionEngine() override;
    IscsiSessionEngine(const IscsiSessionEngine &) = delete;
    IscsiSessionEngine &operator=(const IscsiSessionEngine &) = delete;

    // A re-login of an index ends its old session first, always: the new
    // entry may name another target, portal, ISID or credentials, and the
    // target must see the session made with what was written last.
    LoginResult login(const LoginRequest &request) override;
    void logout(const SessionId &session) override;
    std::optional<Portal> currentPortal(const SessionId &session) override;
    // No session at the index: XRMGT_FAILED.
    ScsiResult runScsi(const SessionId &session, const ScsiCommand &command) override;
    XRMGT_STATUS discover(const DiscoveryRequest &request,
                          std::vector<DiscoveredTarget> &targets) override;

private:
    struct Live {
        iscsi::Session session;
        Portal connected;
    };
    static uint64_t keyOf(const SessionId &session) {
        return uint64_t{session.instance} << 32 | session.index;
    }

    std::mutex mutex_;
    std::map<uint64_t, Live> sessions_;
};

}  // namespace xrm

#endif  // XRM_ISCSI_SESSION_ENGINE_H
