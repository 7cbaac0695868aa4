// The port's traffic counters and connection error log (port_traffic.h).
#include "port_traffic.h"

#include <endian.h>
#include <sys/time.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>

#include "call_guard.h"
#include "flash_store.h"
#include "library.h"
#include "port_runtime.h"
#include "record_kinds.h"

namespace xrm {
namespace {

// Which record field shows which counter: the one table of it. The
// reordered iSCSI counters of every generation, in record order
// (iSCSITxPDUCount, iSCSITxBytesCount, iSCSIRxPDUCount, iSCSIRxBytesCount,
// iSCSICompleteIOsCount); the plain 64-bit fields (the 7300 has one, at
// 104); the plain 32-bit fields after the counters (7320, 7330, K7Q),
// saturating at their width. XRGetStatisticsGen: PortErrors the connection
// errors, IOCount the commands, IOMegabytes the data in MiB.
constexpr std::array<uint64_t PortTraffic::*, 5> kReorderedIscsi = {
    &PortTraffic::txPdus, &PortTraffic::txBytes, &PortTraffic::rxPdus, &PortTraffic::rxBytes,
    &PortTraffic::completedCommands};
// The position here is the index into Plain64, so logins go to the first element and login
// failures to the second. The STATISTICSISCSI overload also takes its single plain field from
// element 0, so reordering this table changes that record too.
constexpr std::array<uint64_t PortTraffic::*, 2> kPlain64 = {&PortTraffic::logins,
                                                             &PortTraffic::loginFailures};
// The position is the index into Plain32. A new counter belongs at the end, since moving an entry
// would silently give existing fields another meaning.
constexpr std::array<uint64_t PortTraffic::*, 4> kPlain32 = {
    &PortTraffic::logouts, &PortTraffic::scsiCommands, &PortTraffic::connectionErrors,
    &PortTraffic::discoveries};

// Connection states and codes of the log.
constexpr uint16_t kStateTransportWait = 0x22;
constexpr uint16_t kStateLoggingIn = 0x24;
constexpr uint16_t kStateLoggedIn = 0x25;
constexpr uint8_t kCloseCause = 1;
constexpr uint8_t kUnableToConnect = 0x04;
constexpr uint16_t kNoTcpConnection = 0x06;
constexpr uint8_t kLoginStatusRefused = 0x08;
constexpr uint16_t kAuthenticationFailure = 0x0201;
constexpr uint16_t kInitiatorError = 0x0200;
constexpr uint8_t kLostInFullFeature = 0x0F;

uint64_t bigEndian(uint64_t value) { return htobe64(value); }
uint64_t littleEndian(uint64_t value) { return htole64(value); }
// The value is limited before the cast, because the cast alone would wrap. A count of 4294967301
// is shown as 4294967295 and not as 5.
uint32_t littleEndian32(uint64_t value) {
    return htole32(static_cast<uint32_t>(std::min<uint64_t>(value, std::numeric_limits<uint32_t>::max())));
}

// Pairs the record's fields with kReorderedIscsi by position, so both lists must keep the same
// order and length. The values are stored high byte first, unlike the plain fields. Nothing else
// in the record is touched, so callers clear it beforehand.
template <class Record>
void fillIscsi(const PortTraffic &traffic, Record &out) {
    uint64_t *fields[] = {&out.iSCSITxPDUCount, &out.iSCSITxBytesCount, &out.iSCSIRxPDUCount,
                          &out.iSCSIRxBytesCount, &out.iSCSICompleteIOsCount};
    for (size_t i = 0; i < kReorderedIscsi.size(); ++i) {
        *fields[i] = bigEndian(traffic.*kReorderedIscsi[i]);
    }
}

// The 7320, 7330 and K7Q records: their plain fields have the same names.
template <class Record>
void fillExtended(const PortTraffic &traffic, Record &out) {
    // Clearing comes first because fillIscsi and the two loops set only the fields that have a
    // counter. The rest then reads as zero instead of whatever the caller's buffer held.
    std::memset(&out, 0, sizeof out);
    fillIscsi(traffic, out);
    for (size_t i = 0; i < kPlain64.size(); ++i) out.Plain64[i] = littleEndian(traffic.*kPlain64[i]);
    for (size_t i = 0; i < kPlain32.size(); ++i) out.Plain32[i] = littleEndian32(traffic.*kPlain32[i]);
}

// Wall-clock time in milliseconds since 1970, the same base as the boot time in PortRuntime.
// Microseconds are cut, not rounded: 5 s and 250999 us give 5250. This clock can be set back,
// which the subtraction in recordConnectionEvent allows for.
uint64_t nowMillis() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_usec / 1000);
}

// Builds the part of a log entry that describes the cause. The time and the repeat count are left
// to recordConnectionEvent, which knows the boot time and the preceding entry.
ConnectionEvent closeCause(uint16_t targetId, uint16_t state, uint8_t error, uint16_t detail) {
    ConnectionEvent event;
    event.targetId = targetId;
    event.state = state;
    event.entryType = kCloseCause;
    event.errorType = error;
    event.detail = detail;
    return event;
}

// Compares the target and the cause but not the time or the repeat count, since those differ
// between two occurrences of the same error.
bool sameEvent(const CONNERRLOGENTRY &entry, const ConnectionEvent &event) {
    return entry.TargetID == event.targetId && entry.OriginalState == event.state &&
           entry.EntryType == event.entryType && entry.ErrorType == event.errorType &&
           entry.DetailCode == event.detail;
}

}  // namespace

namespace connection_events {
ConnectionEvent connectFailed(uint16_t targetId) {
    return closeCause(targetId, kStateTransportWait, kUnableToConnect, kNoTcpConnection);
}
ConnectionEvent authenticationRefused(uint16_t targetId) {
    return closeCause(targetId, kStateLoggingIn, kLoginStatusRefused, kAuthenticationFailure);
}
// Differs from authenticationRefused only in the detail code, which is enough for sameEvent to
// treat the two as different errors and restart the repeat count.
ConnectionEvent loginRefused(uint16_t targetId) {
    return closeCause(targetId, kStateLoggingIn, kLoginStatusRefused, kInitiatorError);
}
ConnectionEvent sessionLost(uint16_t targetId) {
    return closeCause(targetId, kStateLoggedIn, kLostInFullFeature, 0);
}
}  // namespace connection_events

namespace {

// Must list the same fields as TrafficDelta::operator+=. A counter added there but not here would
// be pending and then vanish when written. PortTraffic::connectionErrors has no counterpart in a
// delta and is raised only by recordConnectionEvent.
void addTo(PortTraffic &traffic, const TrafficDelta &delta) {
    traffic.txPdus += delta.txPdus;
    traffic.txBytes += delta.txBytes;
    traffic.rxPdus += delta.rxPdus;
    traffic.rxBytes += delta.rxBytes;
    traffic.completedCommands += delta.completedCommands;
    traffic.scsiCommands += delta.scsiCommands;
    traffic.dataBytes += delta.dataBytes;
    traffic.logins += delta.logins;
    traffic.loginFailures += delta.loginFailures;
    traffic.logouts += delta.logouts;
    traffic.discoveries += delta.discoveries;
}

// Runs write(extra) in one write transaction of the store, extra being the
// port's pending counts, which are forgotten once it committed. Inside
// another transaction (which may still roll back) they stay pending and
// extra is zero.
template <class Write>
XRMGT_STATUS withPendingTraffic(FlashStore &store, PendingTraffic &pending, uint32_t instance,
                                Write &&write) {
    const bool fold = !store.inTransaction();
    // A copy is taken and the table is left untouched while the transaction runs. If it fails, the
    // counts are still pending and the next write tries them again.
    const TrafficDelta extra = fold ? pending.of(instance) : TrafficDelta{};
    const XRMGT_STATUS status =
        store.transaction(true, [&]() -> XRMGT_STATUS { return write(extra); });
    // Dropping only after success keeps a count from being lost, and dropping only when folded
    // keeps one that was never written. Leaving the counts in place after a successful fold would
    // add them twice.
    if (status == XRMGT_NONE && fold) pending.drop(instance);
    return status;
}

// Reads the record, adds and writes it back inside one write transaction, so that no other
// writer's counts fall between the read and the write. With 100 commands stored, 63 pending and a
// delta of 1, the record ends at 164.
XRMGT_STATUS addTraffic(FlashStore &store, PendingTraffic &pending, uint32_t instance,
                        const TrafficDelta &delta) {
    return withPendingTraffic(store, pending, instance, [&](const TrafficDelta &extra) {
        PortTraffic traffic{};
        const RecordKey key = runningKey(kinds::PortTraffic, instance);
        const XRMGT_STATUS status = store.get(key, traffic);
        if (status != XRMGT_NONE) return status;
        addTo(traffic, delta);
        addTo(traffic, extra);
        return store.put(key, traffic);
    });
}

}  // namespace

XRMGT_STATUS countTraffic(Device &device, uint32_t instance, const TrafficDelta &delta) {
    return addTraffic(device.store, device.library.pendingTraffic(), instance, delta);
}

XRMGT_STATUS writePendingTraffic(FlashStore &store, PendingTraffic &pending, uint32_t instance) {
    // Inside an outer transaction the pending counts would not be folded in, so a write here would
    // add only zeros. They wait for a later call.
    if (store.inTransaction()) return XRMGT_NONE;
    // Counts that are all zero need no transaction. The drop removes an entry that exists but
    // holds nothing, so that instances() stops listing the port.
    if (pending.of(instance) == TrafficDelta{}) {
        pending.drop(instance);
        return XRMGT_NONE;
    }
    // The delta is zero because the pending counts are added by withPendingTraffic's extra.
    return addTraffic(store, pending, instance, TrafficDelta{});
}

// Goes on after a failure, so that one port's bad record does not keep the other ports' counts
// from being written, and returns the first error met. The loop runs over a copy of the port list,
// which allows entries to be dropped meanwhile.
XRMGT_STATUS writeAllPendingTraffic(FlashStore &store, PendingTraffic &pending) {
    XRMGT_STATUS first = XRMGT_NONE;
    for (uint32_t instance : pending.instances()) {
        const XRMGT_STATUS status = writePendingTraffic(store, pending, instance);
        if (first == XRMGT_NONE) first = status;
    }
    return first;
}

// Adds the pending counts to the stored ones in the result only, without writing or dropping them.
// The caller thus sees this process's latest commands even before they reach the store.
XRMGT_STATUS readTraffic(Device &device, PortTraffic &out) {
    const XRMGT_STATUS status = device.store.get(runningKey(kinds::PortTraffic, device.instance), out);
    if (status == XRMGT_NONE) addTo(out, device.library.pendingTraffic().of(device.instance));
    return status;
}

// Appends one entry to the port's log, raises its error counter and takes the pending counts
// along, in a single transaction. The three records are read before anything is changed, so an
// unreadable one leaves both log and counters as they were.
XRMGT_STATUS recordConnectionEvent(Device &device, uint32_t instance, const ConnectionEvent &event) {
    FlashStore &store = device.store;
    PendingTraffic &pending = device.library.pendingTraffic();
    return withPendingTraffic(store, pending, instance, [&](const TrafficDelta &extra) -> XRMGT_STATUS {
        PortRuntime runtime{};
        PortTraffic traffic{};
        auto log = std::make_unique<ConnectionLog>();
        const RecordKey logKey = runningKey(kinds::ConnectionLog, instance);
        const RecordKey trafficKey = runningKey(kinds::PortTraffic, instance);
        XRMGT_STATUS status = store.get(runningKey(kinds::PortState, instance), runtime);
        if (status == XRMGT_NONE) status = store.get(logKey, *log);
        if (status == XRMGT_NONE) status = store.get(trafficKey, traffic);
        if (status != XRMGT_NONE) return status;
        // A count from a damaged or foreign record never reaches past the ring.
        uint32_t count = std::min<uint32_t>(log->count, XRM_CONNERR_LOG_ENTRIES);
        uint8_t consecutive = 1;
        // Only the newest entry is compared, so a different event in between restarts the count at
        // 1. Three equal events in a row produce three entries with 1, 2 and 3. The count stops at
        // 255, the limit of its byte.
        if (count != 0 && sameEvent(log->entries[count - 1], event)) {
            consecutive = static_cast<uint8_t>(
                std::min<unsigned>(log->entries[count - 1].ConsecutiveErrors + 1u, 255u));
        }
        // A full log loses its oldest entry: the others move down by one and the new entry takes
        // the last slot. The ranges overlap, which memmove allows and memcpy does not.
        if (count == XRM_CONNERR_LOG_ENTRIES) {
            std::memmove(&log->entries[0], &log->entries[1],
                         sizeof(CONNERRLOGENTRY) * (XRM_CONNERR_LOG_ENTRIES - 1));
            --count;
        }
        const uint64_t boot = runtime.bootSeconds * 1000u + runtime.bootMillis;
        const uint64_t now = nowMillis();
        // Entries carry the time since the firmware started. With boot at 1000250 ms and now at
        // 1003500 ms the difference is 3250, stored as 3 s and 250 ms. If the clock was set back
        // before the boot time, the result is 0 instead of a huge unsigned number.
        const uint64_t since = now > boot ? now - boot : 0;
        CONNERRLOGENTRY &entry = log->entries[count];
        // After a shift this slot still holds the former newest entry, so it is cleared before the
        // fields are set.
        std::memset(&entry, 0, sizeof entry);
        entry.Seconds = static_cast<uint32_t>(std::min<uint64_t>(since / 1000u, UINT32_MAX));
        entry.Milliseconds = static_cast<uint32_t>(since % 1000u);
        entry.TargetID = event.targetId;
        entry.OriginalState = event.state;
        entry.EntryType = event.entryType;
        entry.ErrorType = event.errorType;
        entry.DetailCode = event.detail;
        entry.ConsecutiveErrors = consecutive;
        log->count = count + 1;
        ++traffic.connectionErrors;
        addTo(traffic, extra);
        status = store.put(logKey, *log);
        if (status == XRMGT_NONE) status = store.put(trafficKey, traffic);
        return status;
    });
}

// Turns a login result into counters and, for a failure, a log entry. A success counts one
// exchange and one login and logs nothing.
XRMGT_STATUS countLogin(Device &device, uint32_t instance, uint32_t index, const LoginResult &result) {
    const auto target = static_cast<uint16_t>(index);
    if (result.state == XRM_DDB_STATE_SESSION_ACTIVE) {
        TrafficDelta delta = exchangeTraffic(1);
        delta.logins = 1;
        return countTraffic(device, instance, delta);
    }
    if (result.failure == LoginFailure::None) return XRMGT_NONE;  // nothing was tried
    // A refused login exchanged its request and the refusal; a connection
    // that never came up exchanged nothing.
    TrafficDelta delta = result.failure == LoginFailure::Connect ? TrafficDelta{} : exchangeTraffic(1);
    delta.loginFailures = 1;
    XRMGT_STATUS status = countTraffic(device, instance, delta);
    // The failure is counted in its own write before the event is recorded in a second one. If the
    // first fails, no log entry is made and its status is returned.
    if (status != XRMGT_NONE) return status;
    switch (result.failure) {
    case LoginFailure::Connect: return recordConnectionEvent(device, instance, connection_events::connectFailed(target));
    case LoginFailure::Authentication:
        return recordConnectionEvent(device, instance, connection_events::authenticationRefused(target));
    case LoginFailure::Refused: return recordConnectionEvent(device, instance, connection_events::loginRefused(target));
    case LoginFailure::None: break;
    }
    return XRMGT_NONE;
}

XRMGT_STATUS countDiscovery(Device &device, uint32_t instance, XRMGT_STATUS outcome) {
    // A failed discovery is not counted, and its status is not passed on: the return value tells
    // only whether the counting worked.
    if (outcome != XRMGT_NONE) return XRMGT_NONE;
    TrafficDelta delta = exchangeTraffic(3);  // login, SendTargets text, logout
    delta.discoveries = 1;
    return countTraffic(device, instance, delta);
}

XRMGT_STATUS logoutCounted(Device &device, const SessionId &session) {
    // Must be asked before the logout, after which the session has no portal to report. Logging
    // out a session that was not there is harmless to the counters: nothing is added.
    const bool had = sessionEngine().currentPortal(session).has_value();
    sessionEngine().logout(session);
    if (!had) return XRMGT_NONE;
    TrafficDelta delta = exchangeTraffic(1);
    delta.logouts = 1;
    return countTraffic(device, session.instance, delta);
}

XRMGT_STATUS countCommand(Device &device, uint32_t instance, uint32_t index,
                          const ScsiCommand &command, const ScsiResult &result, bool lost) {
    // The engine answers XRMGT_FAILED when the target gave no answer.
    const bool answered = result.status != XRMGT_FAILED || !result.dataIn.empty();
    PendingTraffic &pending = device.library.pendingTraffic();
    // The command is added before the lost session is handled, so that the event's transaction
    // finds it among the pending counts and writes it too.
    const bool full = pending.add(
        instance,
        commandTraffic(command.dataOut.size(), answered, result.dataIn.size(), result.sense.size()));
    // The log entry of a lost session takes the pending counts with it.
    if (lost) {
        return recordConnectionEvent(device, instance,
                                     connection_events::sessionLost(static_cast<uint16_t>(index)));
    }
    // The 64th pending command triggers the write. If that write fails, the counts stay pending
    // and the next command reaches the bound again, which repeats the attempt.
    return full ? writePendingTraffic(device.store, pending, instance) : XRMGT_NONE;
}

// Counts one request PDU carrying the outgoing data and, if answered, one response PDU plus one
// more when data came in. An answered read of 4096 bytes without sense data gives one PDU sent,
// two received, 4096 data bytes and received bytes of two headers plus 4096. Sense data counts as
// received bytes but not as data. An unanswered command is counted as issued, not as completed.
TrafficDelta commandTraffic(size_t dataOut, bool answered, size_t dataIn, size_t sense) {
    TrafficDelta delta;
    delta.scsiCommands = 1;
    delta.txPdus = 1;
    delta.txBytes = kPduHeaderBytes + dataOut;
    delta.dataBytes = dataOut;
    if (answered) {
        delta.completedCommands = 1;
        delta.rxPdus = dataIn != 0 ? 2 : 1;
        delta.rxBytes = kPduHeaderBytes * delta.rxPdus + dataIn + sense;
        delta.dataBytes += dataIn;
    }
    return delta;
}

// Treats an exchange as one PDU in each direction and counts headers only, so any text the PDUs
// carry is not included in the bytes.
TrafficDelta exchangeTraffic(uint64_t exchanges) {
    TrafficDelta delta;
    delta.txPdus = exchanges;
    delta.rxPdus = exchanges;
    delta.txBytes = exchanges * kPduHeaderBytes;
    delta.rxBytes = exchanges * kPduHeaderBytes;
    return delta;
}

void fillStatistics(const PortTraffic &traffic, STATISTICSISCSI &out) {
    std::memset(&out, 0, sizeof out);
    fillIscsi(traffic, out);
    out.Plain104 = littleEndian(traffic.*kPlain64[0]);
}
void fillStatistics(const PortTraffic &traffic, STATISTICSISCSIEXT &out) { fillExtended(traffic, out); }
void fillStatistics(const PortTraffic &traffic, STATISTICSISCSI7330 &out) { fillExtended(traffic, out); }
void fillStatistics(const PortTraffic &traffic, STATISTICSISCSI9620 &out) { fillExtended(traffic, out); }

void fillStatistics(const PortTraffic &traffic, XRM_STATISTICS_GEN &out) {
    std::memset(&out, 0, sizeof out);
    out.PortErrors = traffic.connectionErrors;
    out.IOCount = traffic.scsiCommands;
    // Shifting by 20 divides by 1048576 and rounds down, so 1048575 bytes are shown as 0 and
    // 3145728 as 3. Unlike the other overloads, this one stores its values in the host's byte
    // order.
    out.IOMegabytes = traffic.dataBytes >> 20;
}

}  // namespace xrm
