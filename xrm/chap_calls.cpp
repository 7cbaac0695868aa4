// The CHAP table and the table sizes of a port.
#include <cstring>

#include "call_guard.h"

using xrm::Device;

namespace {

struct TableSizes {
    uint32_t ddbs;
    uint32_t persistentDdbs;
    uint32_t chapEntries;
    uint32_t reservedChapEntries;
};

// The chips of the K7Q family keep 512 persistent targets and 512 CHAP
// entries; the others keep 64 persistent targets (the rest of the 512 are
// for targets the firmware discovers) and 128 CHAP entries. Five CHAP
// entries are the default BIDI entry and the boot code's.
TableSizes tableSizes(const xrm::AdapterDesc &adapter) {
    const bool k7q = xrm::families::isK7QChip(adapter.model);
    return {512, k7q ? 512u : 64u, k7q ? 512u : 128u, 5};
}

}  // namespace

extern "C" XRMGT_STATUS XRGetMaxDDBsCHAP(XRMGT_HANDLE device, uint32_t *maxDDBs,
                                         uint32_t *maxPersistentDDBs, uint32_t *maxCHAPEntries,
                                         uint32_t *reservedCHAPEntries) {
    return xrm::runDeviceCall("XRGetMaxDDBsCHAP", device, [&](Device &d) -> XRMGT_STATUS {
        if (maxDDBs == nullptr || maxPersistentDDBs == nullptr || maxCHAPEntries == nullptr ||
            reservedCHAPEntries == nullptr) {
            return XRMGT_INVALID_PARAMETER;
        }
        const TableSizes sizes = tableSizes(d.adapter);
        *maxDDBs = sizes.ddbs;
        *maxPersistentDDBs = sizes.persistentDdbs;
        *maxCHAPEntries = sizes.chapEntries;
        *reservedCHAPEntries = sizes.reservedChapEntries;
        return XRMGT_NONE;
    });
}

extern "C" XRMGT_STATUS XRGetCHAPTableMod(XRMGT_HANDLE device, CHAPENTRY *table,
                                          uint32_t *count) {
    return xrm::runDeviceCall("XRGetCHAPTableMod", device, [&](Device &d) -> XRMGT_STATUS {
        if (table == nullptr || count == nullptr || *count == 0) return XRMGT_INVALID_PARAMETER;
        const uint32_t size = tableSizes(d.adapter).chapEntries;
        const uint32_t n = *count < size ? *count : size;
        std::memset(table, 0, n * sizeof(CHAPENTRY));
        const XRMGT_STATUS status = d.store.readSlots(
            xrm::kinds::Chap, d.instance, xrm::Area::Flash,
            [&](uint32_t slot, const uint8_t *data) {
                if (slot < n) std::memcpy(&table[slot], data, sizeof(CHAPENTRY));
            });
        if (status != XRMGT_NONE) {
            std::memset(table, 0, n * sizeof(CHAPENTRY));  // no secret of a partial read stays
            return status;
        }
        *count = n;
        return XRMGT_NONE;
    });
}
