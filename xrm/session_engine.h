// The seam between the device database and the network: everything a
// device-database call does that touches a target goes through the
// SessionEngine registered here, so that the store and the calls never
// depend on how sessions are made.
//
// This is where the iSCSI engine plugs in: it implements SessionEngine and
// the library registers it when it starts (library.cpp), unless another
// engine is registered already. Until then the default engine answers every login with "No
// Connection" (state 1) and every SCSI command and discovery with
// XRMGT_FAILED, without touching the network. Tests register an engine of
// their own to see what the calls ask for.
//
// The calls run one at a time (under the library's lock) and outside any
// transaction of the store, so an engine may take its time. Sessions do not
// outlive the process: the store keeps each entry's last observed state,
// and a new process starts with no session at all.
#ifndef XRM_SESSION_ENGINE_H
#define XRM_SESSION_ENGINE_H

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "xrm/xrm.h"

namespace xrm {

// A session is named by its port instance and device-database index.
struct SessionId {
    uint32_t instance = 0;
    uint32_t index = 0;

    bool operator==(const SessionId &) const = default;
};

// CHAP credentials from the port's CHAP table. The secret is the entry's
// bytes (any values, length ChapSecretLength).
struct ChapCredentials {
    std::string name;
    std::vector<uint8_t> secret;
};

// A portal: its address record (Type 0 IPv4 in bytes 0-3, Type 1 IPv6)
// and TCP port.
struct Portal {
    XRMGT_IP_ADDR address{};
    uint16_t port = XRM_ISCSI_DEFAULT_PORT;
    bool ipv6() const { return address.Type == XRMGT_IPV6_TYPE; }
};

struct LoginRequest {
    SessionId session;
    std::string initiatorName;   // the port's iSCSI name (running image)
    std::string initiatorAlias;  // the port's alias (running image)
    std::string targetName;      // EntryInfo.iSCSIName
    Portal portal;               // EntryInfo.IPAddr with portNumber / IPv6PortNumber
    std::array<uint8_t, 6> isid{};  // InitiatorSessID; byte 3's top 3 bits: the qualifier
    // The local CHAP entry at CHAPTableIndex (iSCSIOptions XRM_ISCSI_OPT_CHAP);
    // none when CHAP is off or the entry is empty or a BIDI entry: the
    // target then refuses a login that needs CHAP.
    std::optional<ChapCredentials> chap;
    // The BIDI entry the target must answer with (XRM_ISCSI_OPT_BIDI_CHAP).
    std::optional<ChapCredentials> mutualChap;
    DEVICEENTRYISCSI entry{};    // the whole entry, for the session parameters
};

// Why a login made no session, for the port's connection error log: None
// when no connection was tried (or the login succeeded).
enum class LoginFailure : uint8_t { None, Connect, Authentication, Refused };

struct LoginResult {
    uint32_t state = XRM_DDB_STATE_NO_CONNECTION;  // 4 active, 1 no connection, 6 failed
    uint16_t tsih = 0;                             // the target's session handle when active
    Portal connected;                              // where the session runs (after a redirect)
    LoginFailure failure = LoginFailure::None;
};

struct ScsiCommand {
    std::vector<uint8_t> cdb;
    std::vector<uint8_t> dataOut;  // sent to the target
    size_t dataInLength = 0;       // room for what the target sends
    uint16_t lun = 0;
};

struct ScsiResult {
    XRMGT_STATUS status = XRMGT_FAILED;  // 0, an XRMGT_SCSISTAT_ status, or a failure
    std::vector<uint8_t> dataIn;
    std::vector<uint8_t> sense;    // fixed-format sense data on CHECK CONDITION
};

struct DiscoveryRequest {
    uint32_t instance = 0;
    std::string initiatorName;
    Portal portal;
    std::optional<ChapCredentials> chap;
    std::optional<ChapCredentials> mutualChap;
};

// One target portal of a SendTargets answer.
struct DiscoveredTarget {
    std::string name;
    Portal portal;
    uint16_t portalGroup = 0;
};

class SessionEngine {
public:
    virtual ~SessionEngine() = default;
    // Logs the entry in (ending a session the index still has first).
    virtual LoginResult login(const LoginRequest &request) = 0;
    // Ends the index's session; nothing when it has none.
    virtual void logout(const SessionId &session) = 0;
    // The portal the index's session runs on; none without a session.
    virtual std::optional<Portal> currentPortal(const SessionId &session) = 0;
    // Runs a SCSI command on the index's session.
    virtual ScsiResult runScsi(const SessionId &session, const ScsiCommand &command) = 0;
    // A SendTargets discovery at a portal: XRMGT_NONE and the targets, or
    // a failure status.
    virtual XRMGT_STATUS discover(const DiscoveryRequest &request,
                                  std::vector<DiscoveredTarget> &targets) = 0;
};

// The engine in use: the registered one, else the default engine.
SessionEngine &sessionEngine();
// Registers an engine (nullptr: the default engine again).
void setSessionEngine(std::shared_ptr<SessionEngine> engine);
// The registered engine; nullptr when the default engine serves.
std::shared_ptr<SessionEngine> registeredSessionEngine();

}  // namespace xrm

#endif  // XRM_SESSION_ENGINE_H
