// The statistics and log calls: each port's traffic counters in the record
// of its chip generation, and its connection error log (port_traffic.h).
#include <algorithm>
#include <cstring>
#include <memory>

#include "call_guard.h"
#include "port_traffic.h"
#include "record_kinds.h"
#include "xrm/xrm_families.h"

using xrm::Device;

namespace {

// Serves traffic counters and the connection error log. Four calls are tied to one chip generation
// and share readStatistics, which checks the port's model before it reads; XRGetStatisticsGen
// takes the same path without that check. In both cases readTraffic fills a PortTraffic, and the
// fillStatistics overload for the caller's record type converts it. XRGetLogs instead reads the
// stored log from the running table and copies out its newest entries.
enum class Generation { First, Extended, Third, K7Q, None };

Generation generationOf(uint32_t model) {
    if (model == XRM_MODEL_7300) return Generation::First;
    if (model == XRM_MODEL_7320) return Generation::Extended;
    if (model == XRM_MODEL_7330) return Generation::Third;
    if (xrm::families::isK7QChip(model)) return Generation::K7Q;
    // No call asks for None, so a port of another model gets XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL
    // from all four generation calls and can be read only through XRGetStatisticsGen.
    return Generation::None;
}

// Fills the caller's record when the port is of the call's generation.
template <class Record>
XRMGT_STATUS readStatistics(const char *name, XRMGT_HANDLE device, Generation generation,
                            Record *out) {
    return xrm::runDeviceCall(name, device, [&](Device &d) -> XRMGT_STATUS {
        if (out == nullptr) return XRMGT_INVALID_PARAMETER;
        // Checked before the counters are read, so a refused call leaves the record untouched. A
        // 7320 port asked through XRGetStatisticsiSCSI is Extended where First is wanted, and ends
        // here.
        if (generationOf(d.adapter.model) != generation) return XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
        xrm::PortTraffic traffic{};
        const XRMGT_STATUS status = xrm::readTraffic(d, traffic);
        if (status != XRMGT_NONE) return status;
        // Reached only after a successful read: on failure the caller's record keeps its old
        // contents.
        xrm::fillStatistics(traffic, *out);
        return XRMGT_NONE;
    });
}

}  // namespace

extern "C" XRMGT_STATUS XRGetStatisticsiSCSI(XRMGT_HANDLE device, STATISTICSISCSI *stats) {
    return readStatistics("XRGetStatisticsiSCSI", device, Generation::First, stats);
}

extern "C" XRMGT_STATUS XRGetStatisticsiSCSIExtend(XRMGT_HANDLE device, STATISTICSISCSIEXT *stats) {
    return readStatistics("XRGetStatisticsiSCSIExtend", device, Generation::Extended, stats);
}

extern "C" XRMGT_STATUS XRGetStatisticsiSCSI7330(XRMGT_HANDLE device, STATISTICSISCSI7330 *stats) {
    return readStatistics("XRGetStatisticsiSCSI7330", device, Generation::Third, stats);
}

extern "C" XRMGT_STATUS XRGetStatisticsiSCSI9620(XRMGT_HANDLE device, STATISTICSISCSI9620 *stats) {
    return readStatistics("XRGetStatisticsiSCSI9620", device, Generation::K7Q, stats);
}

extern "C" XRMGT_STATUS XRGetStatisticsGen(XRMGT_HANDLE device, XRM_STATISTICS_GEN *stats) {
    return xrm::runDeviceCall("XRGetStatisticsGen", device, [&](Device &d) -> XRMGT_STATUS {
        if (stats == nullptr) return XRMGT_INVALID_PARAMETER;
        xrm::PortTraffic traffic{};
        const XRMGT_STATUS status = xrm::readTraffic(d, traffic);
        if (status != XRMGT_NONE) return status;
        xrm::fillStatistics(traffic, *stats);
        return XRMGT_NONE;
    });
}

extern "C" XRMGT_STATUS XRGetLogs(XRMGT_HANDLE device, uint32_t type, uint32_t *count, void *buffer) {
    return xrm::runDeviceCall("XRGetLogs", device, [&](Device &d) -> XRMGT_STATUS {
        // Answered before the pointers are looked at, so this type gives the same status even with
        // a null count or buffer.
        if (type == XRM_LOG_ARP_TABLE) return XRMGT_COMMAND_NOT_SUPPORTED;
        if (type != XRM_LOG_CONNECTION_ERRORS || count == nullptr || buffer == nullptr) {
            return XRMGT_INVALID_PARAMETER;
        }
        auto log = std::make_unique<xrm::ConnectionLog>();
        const XRMGT_STATUS status =
            d.store.get(xrm::runningKey(xrm::kinds::ConnectionLog, d.instance), *log);
        if (status != XRMGT_NONE) return status;
        // Never more than the caller's 2000-byte buffer holds, nor more than
        // a non-zero count asks for.
        uint32_t room = XRM_CONNERR_LOG_ENTRIES;
        // The count works both ways: on entry a limit, on return the number copied. Zero on entry
        // means no limit of the caller's own, so the buffer must then hold XRM_CONNERR_LOG_ENTRIES
        // records.
        if (*count != 0) room = std::min(room, *count);
        // With less room than entries the newest are given, oldest first.
        const uint32_t kept = std::min(log->count, XRM_CONNERR_LOG_ENTRIES);
        const uint32_t written = std::min(kept, room);
        if (written != 0) {
            // Entries lie oldest first, so the copy starts past the ones that do not fit. With 10
            // kept and a count of 4, written is 4 and entries 6 to 9 are copied. An empty log
            // skips the copy and returns a count of 0 with XRMGT_NONE.
            std::memcpy(buffer, &log->entries[kept - written], written * sizeof(CONNERRLOGENTRY));
        }
        *count = written;
        return XRMGT_NONE;
    });
}
