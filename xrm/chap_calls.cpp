// The CHAP table and the table sizes of a port.
#include <cstring>

#include "call_guard.h"
#include "device_database.h"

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
    return {XRM_DDB_ENTRIES, xrm::persistentDdbEntries(adapter), xrm::chapTableEntries(adapter), 5};
}

// Whether the adapter keeps the port's CHAP table in the old layout.
XRMGT_STATUS chapLayout(Device &d, bool &old) {
    xrm::DdbTableState table{};
    const XRMGT_STATUS status = xrm::readDdbTable(d.store, d.instance, xrm::Area::Flash, table);
    old = status == XRMGT_NONE && table.chapOldLayout != 0;
    return status;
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
        bool old = false;
        const XRMGT_STATUS status = d.store.transaction(false, [&]() -> XRMGT_STATUS {
            xrm::DdbTableState state{};
            XRMGT_STATUS s = xrm::readDdbTable(d.store, d.instance, xrm::Area::Flash, state);
            // A table never written has no entries to read.
            if (s == XRMGT_NONE && state.noChapEntries == 0) {
                s = d.store.readSlots(xrm::kinds::Chap, d.instance, xrm::Area::Flash,
                                      [&](uint32_t slot, const uint8_t *data) {
                                          if (slot < n) {
                                              std::memcpy(&table[slot], data, sizeof(CHAPENTRY));
                                          }
                                      });
            }
            return s != XRMGT_NONE ? s : chapLayout(d, old);
        });
        if (status != XRMGT_NONE) {
            std::memset(table, 0, n * sizeof(CHAPENTRY));  // no secret of a partial read stays
            return status;
        }
        *count = n;
        if (old) return XRMGT_CHAP_NOT_UPDATED;  // the table is filled all the same
        return XRMGT_NONE;
    });
}

extern "C" XRMGT_STATUS XRSetCHAPTableEntry(XRMGT_HANDLE device, const CHAPENTRY *entry,
                                            uint32_t index) {
    return xrm::runDeviceCall("XRSetCHAPTableEntry", device, [&](Device &d) -> XRMGT_STATUS {
        if (entry == nullptr || index >= xrm::chapTableEntries(d.adapter) ||
            entry->ChapSecretLength > XRM_CHAP_SECRET_SIZE ||
            strnlen(entry->ChapName, sizeof entry->ChapName) == sizeof entry->ChapName) {
            return XRMGT_INVALID_PARAMETER;
        }
        const xrm::RecordKey key = xrm::flashKey(xrm::kinds::Chap, d.instance, index);
        return d.store.transaction(true, [&]() -> XRMGT_STATUS {
            CHAPENTRY current{};
            bool present = false;
            XRMGT_STATUS status = d.store.readIfPresent(key, &current, sizeof current, present);
            const uint16_t link = current.Link;
            std::memset(&current, 0, sizeof current);
            if (status != XRMGT_NONE) return status;
            xrm::DdbTableState table{};
            status = xrm::readDdbTable(d.store, d.instance, xrm::Area::Flash, table);
            if (status == XRMGT_NONE && (table.chapOldLayout != 0 || table.noChapEntries != 0)) {
                // The adapter keeps its table in the current layout from
                // the first write on, and the table has entries to read.
                table.chapOldLayout = 0;
                table.noChapEntries = 0;
                status = d.store.put(xrm::flashKey(xrm::kinds::DdbTable, d.instance), table);
            }
            if (status != XRMGT_NONE) return status;
            const bool free = entry->ChapName[0] == '\0' && entry->ChapSecretLength == 0;
            if (free) return present ? d.store.eraseSlot(key) : XRMGT_NONE;
            CHAPENTRY stored{};
            stored.Link = link;
            stored.Flags = entry->Flags;
            stored.ChapSecretLength = entry->ChapSecretLength;
            std::memcpy(stored.ChapSecret, entry->ChapSecret, entry->ChapSecretLength);
            std::memcpy(stored.ChapName, entry->ChapName, sizeof stored.ChapName);
            status = d.store.put(key, stored);
            std::memset(&stored, 0, sizeof stored);  // no copy of the secret stays behind
            return status;
        });
    });
}
