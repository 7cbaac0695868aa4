// The target table of a port: load, iSNS merge, slots and state texts (see
// the header).
#include "targets/target_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/core_utils.h"
#include "core/trace.h"
#include "hba/discovery.h"
#include "hba/initfw_image.h"
#include "hba/iutils.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "hba/structure_dumps.h"
#include "narl/narl.h"
#include "xrm/xrm.h"
#include "xrm/xrm_families.h"

namespace {

// The level of the text that refuses a ninth portal of one target name.
constexpr uint32_t kPortalsExhaustedLevel = 1;

// One row of the lookup below. The texts are string literals, so the pointers that
// HBATGT_deviceStateText hands out stay valid for the whole run and must not be freed.
struct DeviceStateText {
    uint32_t state;
    const char *text;
};

// The text of each device state; state 3 of an unsaved iSNS-discovered
// entry reads "Not Saved" instead (HBATGT_deviceStateText).
constexpr DeviceStateText kDeviceStateTexts[] = {
    {XRM_DDB_STATE_UNASSIGNED, "Unassigned"},
    {XRM_DDB_STATE_NO_CONNECTION, "No Connection"},
    {XRM_DDB_STATE_DISCOVERING, "Discovering"},
    {XRM_DDB_STATE_NO_SESSION, "No Session"},
    {XRM_DDB_STATE_SESSION_ACTIVE, "Session Active"},
    {XRM_DDB_STATE_LOGGED_OUT, "Logged out"},
    {XRM_DDB_STATE_SESSION_FAILED, "Session Failed"},
};
constexpr const char kNotSavedText[] = "Not Saved";
constexpr const char kUnknownStateText[] = "Unknown.";

bool isK7QPort(const hbaEntry_t &entry) { return mevo_CoreIsK7QDeviceId(entry.hbaModel) != 0; }

// Lets unique_ptr release malloc-style blocks with free(), matching how the slots' pointers are
// released once they have been handed over.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using HeapBlock = std::unique_ptr<T, FreeDeleter>;

// Allocates count zero-filled elements owned by the returned block. The block is empty when
// zeroAlloc returns null, so callers test it before use.
template <typename T>
HeapBlock<T> zeroBlock(size_t count = 1) {
    return HeapBlock<T>(static_cast<T *>(hba::zeroAlloc(count * sizeof(T))));
}

void traceNoMemory(size_t size) {
    APP_TRACE(TRACE_ERROR, "\nUnable to allocate memory for size ret=0x%x\n",
              static_cast<unsigned>(size));
}

// Reads entry index of the port by the load's mode into buffer.
XRMGT_STATUS readEntry(XRMGT_HANDLE device, char mode, uint32_t index, DEVICEENTRYISCSI &buffer) {
    // Only 'r' selects the running entries. Every other letter falls through to the initial ones,
    // so an unexpected mode is not rejected here.
    return mode == 'r' ? XRGetDDBEntry(device, &buffer, index)
                       : XRGetInitialDDBEntry(device, &buffer, index, 0);
}

// Copies a read entry into its slot with a current-IP record, filled where
// the port has the ACB. 101 when memory runs out (the slot stays empty),
// else the current-IP query's code (no current address counts as success).
uint32_t storeEntry(hbaEntry_t &entry, uint32_t inst, uint32_t index,
                    const DEVICEENTRYISCSI &read) {
    // Both blocks are allocated before the slot is touched. If the second allocation fails, the
    // holder frees the first on return, and the slot never ends up with a dev but no current-IP
    // record.
    HeapBlock<DEVICEENTRYISCSI> dev = zeroBlock<DEVICEENTRYISCSI>();
    if (!dev) {
        traceNoMemory(sizeof(DEVICEENTRYISCSI));
        return NARL_STATUS_CORE_ERR_MEMFAIL;
    }
    HeapBlock<CURRENTIPINFO> current = zeroBlock<CURRENTIPINFO>();
    if (!current) {
        traceNoMemory(sizeof(CURRENTIPINFO));
        return NARL_STATUS_CORE_ERR_MEMFAIL;
    }
    *dev = read;
    XRMGT_STATUS rc = XRMGT_NONE;
    // Without firmware data or ACB support the query is skipped. The record then stays
    // zero-filled, but it is still stored, so a loaded slot has both pointers set.
    if (entry.IFW != nullptr && entry.IFW->acbSupported != 0) {
        rc = XRQueryDeviceCurrentIP(entry.device, index, current.get());
        if (rc == XRMGT_UNSUPPORTED_SUBCODE) {
            rc = XRMGT_NONE;  // the target has no current address
        } else if (rc != XRMGT_NONE) {
            APP_TRACE(TRACE_ENTRY, "inst %u XRQueryDeviceCurrentIP(%u) return code = 0x%x\n", inst,
                      index, rc);
        }
    }
    HBATgtEntry &slot = entry.TgtTbl[index];
    // Ownership passes to the slot here, even when the current-IP query failed: the entry itself
    // was read correctly, and only the returned code tells of the failure. The slot must be empty
    // beforehand, because its old pointers are overwritten without being freed.
    slot.dev = dev.release();
    slot.CurrentIPInfo = current.release();
    return rc;
}

// true when an iSNS record of this address family may join the port's table:
// IPv4 always, IPv6 only on IPv6-generation models with IPv6 enabled.
bool familyAccepted(const hbaEntry_t &entry, const ISNSTARGETENTRY &record) {
    // A type other than IPv4 is handled as IPv6 from here on. Such a record is refused when the
    // port has no firmware data, since the IPv6 option bit cannot then be read.
    if (record.IPAddr.Type == XRMGT_IPV4_TYPE) return true;
    if (!xrm::families::isIPv6GenerationModel(entry.hbaModel) || entry.IFW == nullptr) return false;
    return (entry.IFW->IFW_image.DeviceInfo.IPv6Options & hbafw::IPV6O_ENABLE_IPV6) != 0;
}

}  // namespace

const char *HBATGT_deviceStateText(uint32_t deviceState, uint16_t ddbLink) {
    // This test has to come before the table walk, which would answer "No Session" for the same
    // state whatever the link value is.
    if (deviceState == XRM_DDB_STATE_NO_SESSION && ddbLink == HBA_DDB_LINK_DISCOVERED)
        return kNotSavedText;
    for (const DeviceStateText &row : kDeviceStateTexts) {
        if (row.state == deviceState) return row.text;
    }
    return kUnknownStateText;
}

uint32_t HBA_clearTgtTbl_Target(HBATgtEntry *table, uint32_t index) {
    if (table == nullptr || index >= HBATGT_ID_COUNT) return NARL_STATUS_CORE_ERR_INV;
    HBATgtEntry &slot = table[index];
    // free() accepts null, so a slot that is empty or only partly filled can be cleared as well.
    std::free(slot.dev);
    std::free(slot.CurrentIPInfo);
    std::free(slot.LunTbl);
    // Zeroing drops the freed pointers, so clearing the same slot twice does no harm. It also
    // wipes the slot's modified and logout marks, unlike HBATGT_placeEntry.
    std::memset(&slot, 0, sizeof slot);
    return NARL_STATUS_SUCCESS;
}

int32_t HBATGT_findIdx(HBATgtEntry *table, uint32_t mode, hbaEntry_t *entry) {
    if (table == nullptr || entry == nullptr) return -1;
    // The adapter family decides both which modes are accepted and how far the search goes, so it
    // is worked out once, after the null checks that make reading the entry possible.
    const bool k7q = isK7QPort(*entry);
    if (!k7q && mode != HBATGT_MODE_PERSISTENT) return -1;
    const uint32_t end = k7q ? HBATGT_ID_COUNT : HBATGT_PERSISTENT_COUNT;
    for (uint32_t i = HBATGT_FIRST_FREE_SLOT; i < end; ++i) {
        const DEVICEENTRYISCSI *dev = table[i].dev;
        // An occupied slot is passed over. A null dev counts as free, and the null test must stand
        // first because the state is read through that pointer.
        if (dev != nullptr && dev->DeviceState != XRM_DDB_STATE_UNASSIGNED) continue;
        if (hbaTgt_TgtEditable(i, entry) != 1) continue;
        return static_cast<int32_t>(i);
    }
    return -1;
}

HBATGT_EntryHolder HBATGT_newTargetEntry() {
    // calloc is used because the holder's deleter, and later the slot's owner, release the entry
    // with free().
    HBATGT_EntryHolder dev(
        static_cast<DEVICEENTRYISCSI *>(std::calloc(1, sizeof(DEVICEENTRYISCSI))));
    if (!dev) {
        APP_TRACE(TRACE_ERROR, "Unable to allocate memory for size ret=0x%x\n",
                  static_cast<unsigned>(sizeof(DEVICEENTRYISCSI)));
        return dev;
    }
    dev->DeviceInfo.portNumber = XRM_ISCSI_DEFAULT_PORT;
    dev->DeviceInfo.IPv6PortNumber = XRM_ISCSI_DEFAULT_PORT;
    return dev;
}

uint32_t HBATGT_placeEntry(HBATgtEntry *table, uint32_t index, DEVICEENTRYISCSI *dev) {
    // Everything is checked before the slot is touched. On a refusal dev is neither stored nor
    // freed, so the caller still owns it.
    if (table == nullptr || dev == nullptr || index >= HBATGT_ID_COUNT)
        return NARL_STATUS_CORE_ERR_INV;
    HBATgtEntry &slot = table[index];
    if (slot.dev != nullptr) {
        if (slot.dev->DeviceState != XRM_DDB_STATE_UNASSIGNED) return NARL_STATUS_CORE_ERR_INV;
        // The fields are reset one by one because zeroing the whole slot, as
        // HBA_clearTgtTbl_Target does, would lose the logout mark that the save still needs.
        std::free(slot.dev);
        std::free(slot.CurrentIPInfo);
        std::free(slot.LunTbl);
        slot.CurrentIPInfo = nullptr;
        slot.LunTbl = nullptr;
        slot.NumberOfLuns = 0;
        slot.modified = 0;
    }
    slot.dev = dev;
    return NARL_STATUS_SUCCESS;
}

uint32_t HBA_LoadDDBs(uint32_t inst, char mode) {
    APP_TRACE_ENTERING();
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (entry->TgtTbl == nullptr) {
        entry->TgtTbl = static_cast<HBATgtEntry *>(
            hba::zeroAlloc(static_cast<size_t>(HBATGT_ID_COUNT) * sizeof(HBATgtEntry)));
        if (entry->TgtTbl == nullptr) {
            traceNoMemory(HBATGT_ID_COUNT * sizeof(HBATgtEntry));
            return NARL_STATUS_CORE_ERR_MEMFAIL;
        }
    } else {
        // The array itself is reused, so entry->TgtTbl keeps its address over a reload while
        // everything its slots pointed to is released.
        HBA_clearTgtTbl(entry->TgtTbl);
    }
    if (hba_suppress_InteractiveSendTargets_For_VNXAPI() != 0) {
        APP_TRACE(TRACE_ENTRY, "Feature not supported for this release.\n");
        return NARL_STATUS_CORE_ERR_OPERATION_NOT_SUPPORTED;
    }

    const XRMGT_HANDLE device = entry->device;
    HBAISCSIPORTAL portal{};
    iutils_trace_call(inst, "XRGetHbaDevicePortalPropertyiSCSI",
                      XRGetHbaDevicePortalPropertyiSCSI(device, 0, &portal));
    uint32_t count = 0;
    const XRMGT_STATUS countRc = XRGetDDBEntryNum(device, &count);
    iutils_trace_call(inst, "XRGetDDBEntryNum", countRc);
    APP_TRACE(TRACE_ENTRY, "inst %u mode '%c' entry count %u\n", inst, mode, count);

    // Holds the code of the latest index only. A failed read at index 4 is forgotten when index 5
    // succeeds, so a 0 from this function doesn't prove that every read worked.
    uint32_t status = NARL_STATUS_SUCCESS;
    uint32_t found = 0;
    for (uint32_t index = 0; index < HBATGT_ID_COUNT; ++index) {
        // A fresh zeroed buffer for each index keeps a failed read from showing, or storing, the
        // data of the entry before it.
        DEVICEENTRYISCSI buffer{};
        const XRMGT_STATUS rc = readEntry(device, mode, index, buffer);
        status = rc;
        if (rc != XRMGT_NONE) {
            APP_TRACE(TRACE_ENTRY, "inst %u %s(%u) return code = 0x%x\n", inst,
                      mode == 'r' ? "XRGetDDBEntry" : "XRGetInitialDDBEntry", index, rc);
        }
        dump_DEVICEENTRYISCSI(inst, TRACE_ENTRY, &buffer, index, nullptr);
        // Only entries that are read and assigned count towards the adapter's number. With a count
        // of 3 and entries at 0, 1 and 5, the walk passes the gaps at 2 to 4 and stops after index
        // 5.
        if (rc == XRMGT_NONE && buffer.DeviceState != XRM_DDB_STATE_UNASSIGNED) {
            ++found;
            status = storeEntry(*entry, inst, index, buffer);
            // Only lack of memory ends the load early. A failed current-IP query leaves its code
            // in status and the walk goes on.
            if (status == NARL_STATUS_CORE_ERR_MEMFAIL) return status;
        }
        if (found >= count) break;
    }

    // The merge runs after the walk because its duplicate check and its choice of slots depend on
    // the adapter's own entries being in the table. Its code is traced but does not change what
    // the load returns.
    const uint32_t merged = HBA_loadisnsTgts(entry, device, inst);
    APP_TRACE(TRACE_ENTRY, "inst %u HBA_loadisnsTgts return code = 0x%x\n", inst, merged);
    return status;
}

uint32_t HBA_loadisnsTgts(hbaEntry_t *entry, XRMGT_HANDLE device, uint32_t inst) {
    if (HBA_isiSNSSupported(entry) == 0 || entry->TgtTbl == nullptr) return NARL_STATUS_SUCCESS;
    constexpr size_t kBufferSize = static_cast<size_t>(HBATGT_ISNS_RECORDS) * sizeof(ISNSTARGETENTRY);
    // The block is released on each return below, including the early ones inside the loop.
    HeapBlock<ISNSTARGETENTRY> records = zeroBlock<ISNSTARGETENTRY>(HBATGT_ISNS_RECORDS);
    if (!records) {
        // The load goes on without the merge: the process is never ended
        // for memory here.
        APP_TRACE(TRACE_ERROR, "Unable to allocate memory for size %u in fn get_tokens_cnt\n",
                  static_cast<unsigned>(kBufferSize));
        return NARL_STATUS_CORE_ERR_MEMFAIL;
    }
    uint32_t count = 0;
    const XRMGT_STATUS rc = XRGetAlliSNSDiscoveredTargets_V2(device, &count, records.get(),
                                                             static_cast<uint32_t>(kBufferSize));
    iutils_trace_call(inst, "XRGetAlliSNSDiscoveredTargets_V2", rc);
    if (rc != XRMGT_NONE) return rc;
    // The library's count is never trusted beyond the records read.
    count = std::min(count, HBATGT_ISNS_RECORDS);

    uint32_t status = NARL_STATUS_SUCCESS;
    for (uint32_t i = 0; i < count; ++i) {
        const ISNSTARGETENTRY &record = records.get()[i];
        if (!familyAccepted(*entry, record)) continue;
        // The record is compared before it is placed. Afterwards the table would hold its name and
        // address, and it would match itself.
        const uint32_t known = HBA_isnsCheckDup(entry, &record);
        if (known == HBA_ISNS_DUPLICATE) continue;
        int32_t slot = -1;
        // slot receives the index that was filled. It starts at -1 and is used as an index only
        // after the call has reported success.
        const uint32_t placed = HBA_isnsTgtToDDBEntry(entry, device, &record, inst, &slot);
        if (placed != NARL_STATUS_SUCCESS) return placed;
        // The ISID is made only for a further portal of a known name, and it needs the entry
        // already in its slot. A name seen for the first time skips the call.
        if (known == HBA_ISNS_OTHER_PORTAL &&
            HBA_makeUniqueISID(entry, entry->TgtTbl[slot].dev) != NARL_STATUS_SUCCESS) {
            APP_TRACE(kPortalsExhaustedLevel,
                      "There are too many iSNS discovered target portals for:\n%s\nNot all "
                      "portals will be shown.\n",
                      entry->TgtTbl[slot].dev->EntryInfo.iSCSIName);
            // The slot is emptied only after the text above has been written, because the name
            // printed there lives in the entry that this call frees.
            HBA_clearTgtTbl_Target(entry->TgtTbl, static_cast<uint32_t>(slot));
            status = NARL_STATUS_CORE_ERR_NOSPACE;
            continue;
        }
        // Reached only by a record that stays in the table. Duplicates and refused address
        // families skip it, so a refusal followed by nothing but those still returns 111.
        status = NARL_STATUS_SUCCESS;
    }
    return status;
}
