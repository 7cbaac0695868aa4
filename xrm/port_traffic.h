// A port's own traffic counters and its connection error log: what the
// adapter saw its sessions do, kept in the running state of the store so
// that every process adds to the same numbers (a listing in one process,
// the statistics read in the next). A reset of the adapter (the firmware
// restart, resetAdapter) zeroes both: the counters as hardware does, the
// log because its time stamps count from the firmware start.
//
// What counts: the session engine is not asked for wire-level numbers
// (libiscsi keeps none), so each exchange the device layer makes is counted
// as the PDUs it needs at least: a SCSI command one command PDU out and,
// when the target answered, one response PDU in plus one Data-In PDU for
// data in; a login and a logout one request and one response; a SendTargets
// discovery a login, a text and a logout exchange. Each PDU counts its
// 48-byte header and its data. The table in port_traffic.cpp says which
// record field shows which counter; the records' other fields stay 0.
//
// When the counts are written: a login, a logout, a discovery and a log
// entry each write the port's counters in one transaction. A SCSI command
// does not: its counts are kept pending in the library (pending_traffic.h,
// per port, under the library's lock) and written in the transaction of the
// port's next such write, when a handle of the port closes, when the
// library stops, starts on another state or the process ends normally, and
// at the latest when kCommandBound commands are pending, so that a crash
// loses at most that many. A flush never runs inside another transaction of
// the store: there the counts stay pending. This process's statistics calls
// show the store's counters plus its pending counts; another process may
// see them up to kCommandBound commands late. An adapter reset drops the
// pending counts of its ports with the counters it zeroes (a reset made by
// another process meanwhile does not: the pending counts land on the
// restarted firmware's counters).
#ifndef XRM_PORT_TRAFFIC_H
#define XRM_PORT_TRAFFIC_H

#include <cstddef>
#include <cstdint>

#include "pending_traffic.h"
#include "session_engine.h"
#include "xrm/xrm.h"

namespace xrm {

struct Device;
class FlashStore;

#pragma pack(push, 1)
struct PortTraffic {
    uint64_t txPdus;
    uint64_t txBytes;
    uint64_t rxPdus;
    uint64_t rxBytes;
    uint64_t completedCommands;  // commands the target answered
    uint64_t scsiCommands;       // commands sent
    uint64_t dataBytes;          // SCSI data in and out
    uint64_t logins;             // successful session logins
    uint64_t loginFailures;
    uint64_t logouts;
    uint64_t connectionErrors;   // events written to the connection error log
    uint64_t discoveries;        // SendTargets discoveries answered
    uint64_t reserved[4];
};

// The port's connection error log, oldest entry first.
struct ConnectionLog {
    uint32_t count;
    uint32_t reserved;
    CONNERRLOGENTRY entries[XRM_CONNERR_LOG_ENTRIES];
};
#pragma pack(pop)

static_assert(sizeof(PortTraffic) == 128, "PortTraffic size");
static_assert(sizeof(ConnectionLog) == 8 + 20 * XRM_CONNERR_LOG_ENTRIES, "ConnectionLog size");

constexpr uint64_t kPduHeaderBytes = 48;

// A connection event in the log's codes (the firmware's vocabulary:
// connection state, entry type, error type, detail code).
struct ConnectionEvent {
    uint16_t targetId = 0;
    uint16_t state = 0;
    uint8_t entryType = 1;
    uint8_t errorType = 0;
    uint16_t detail = 0;
};

// The events the adapter records.
namespace connection_events {
// TCP connect refused or not reached: "Unable to connect to target." with
// "Unable to establish TCP connection.", in the transport-wait state.
ConnectionEvent connectFailed(uint16_t targetId);
// The target refused the login for its authentication: "Target returned
// Login Resp with unsuccessful status." with "Authentication failure...".
ConnectionEvent authenticationRefused(uint16_t targetId);
// Any other login refusal: the same error type with "Miscellaneous iSCSI
// initiator error.".
ConnectionEvent loginRefused(uint16_t targetId);
// The session of a logged-in connection went away: "Connection lost during
// full feature mode.".
ConnectionEvent sessionLost(uint16_t targetId);
}  // namespace connection_events

// Adds one exchange, and the port's pending counts with it, to the port's
// counters (one write transaction).
XRMGT_STATUS countTraffic(Device &device, uint32_t instance, const TrafficDelta &delta);
// Appends an event to the port's log, time-stamped from the firmware start,
// dropping the oldest beyond XRM_CONNERR_LOG_ENTRIES; counts it as a
// connection error, writing the port's pending counts in the same
// transaction. A repeat of the newest entry's target and codes raises
// its consecutive count into the new entry.
XRMGT_STATUS recordConnectionEvent(Device &device, uint32_t instance, const ConnectionEvent &event);

// The counting points of the device layer. A login's outcome (and, when it
// failed on the network, its log entry; the target ID is the index).
XRMGT_STATUS countLogin(Device &device, uint32_t instance, uint32_t index, const LoginResult &result);
// A SendTargets discovery that the portal answered (status XRMGT_NONE).
XRMGT_STATUS countDiscovery(Device &device, uint32_t instance, XRMGT_STATUS outcome);
// Logs the session out, counting the logout when there was a session.
XRMGT_STATUS logoutCounted(Device &device, const SessionId &session);
// A command on the index's session, added to the port's pending counts
// (written once kCommandBound are pending); lost: the session went away
// with it, which is logged at once.
XRMGT_STATUS countCommand(Device &device, uint32_t instance, uint32_t index,
                          const ScsiCommand &command, const ScsiResult &result, bool lost);

// Writes a port's pending counts in one write transaction (nothing when
// there are none). Inside a transaction of the store it writes nothing and
// the counts stay pending, so that a flush never runs within another
// transaction. On failure the counts stay pending too.
XRMGT_STATUS writePendingTraffic(FlashStore &store, PendingTraffic &pending, uint32_t instance);
// The same for every port with pending counts; the first failure is
// returned, every port is tried.
XRMGT_STATUS writeAllPendingTraffic(FlashStore &store, PendingTraffic &pending);
// The port's counters as this process knows them: the store's and its own
// pending counts (a read, no write).
XRMGT_STATUS readTraffic(Device &device, PortTraffic &out);

// The PDUs and bytes of one SCSI command.
TrafficDelta commandTraffic(size_t dataOut, bool answered, size_t dataIn, size_t sense);
// One request and one response without data.
TrafficDelta exchangeTraffic(uint64_t exchanges);

// The records filled from the counters (reordered counters big-endian,
// plain fields little-endian).
void fillStatistics(const PortTraffic &traffic, STATISTICSISCSI &out);
void fillStatistics(const PortTraffic &traffic, STATISTICSISCSIEXT &out);
void fillStatistics(const PortTraffic &traffic, STATISTICSISCSI7330 &out);
void fillStatistics(const PortTraffic &traffic, STATISTICSISCSI9620 &out);
void fillStatistics(const PortTraffic &traffic, XRM_STATISTICS_GEN &out);

}  // namespace xrm

#endif  // XRM_PORT_TRAFFIC_H
