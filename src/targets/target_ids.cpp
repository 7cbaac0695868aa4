// Target IDs of a port and the protection of its boot targets (see the header).
#include "targets/target_ids.h"

#include "core/core_utils.h"
#include "core/trace.h"
#include "hba/boot_state.h"
#include "hba/discovery.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "narl/narl.h"
#include "os/firmware_gates.h"
#include "xrm/xrm.h"

namespace {

// Decides which slot numbers of a port's target table are acceptable for an operation and keeps
// the boot target bytes in step with removals. Small helpers turn a boot byte into an ID and
// recognise an unsaved discovered entry; the public checks combine them with the adapter family,
// since K7Q ports do not split the table into persistent and discovered slots. The checks only
// read the port entry, whereas hbaTgt_FixBootcodeInfoIfBootTgt changes it and belongs after a
// removal that succeeded.
bool isK7QPort(const hbaEntry_t &entry) { return mevo_CoreIsK7QDeviceId(entry.hbaModel) != 0; }

// The ID a boot target byte names, configured or not.
uint32_t bootByteId(uint8_t bootByte) { return bootByte & HBATGT_BOOT_ID_MASK; }

// true when targetId is one of the port's two boot target IDs.
bool namesBootTarget(uint32_t targetId, const BOOTCODEDATA &boot) {
    if (targetId > HBATGT_BOOT_ID_MAX) return false;
    // Only the masked low bits are compared, so the bytes 0x85 and 0x05 both name ID 5, whether or
    // not the configured bit is set.
    return bootByteId(boot.PriID) == targetId || bootByteId(boot.SecID) == targetId;
}

// Clears a configured boot target byte that names targetId; true when it did.
bool clearIfNames(uint8_t &bootByte, uint32_t targetId) {
    // Here the configured bit does count: 0x85 is cleared for ID 5, 0x05 is left alone. Without
    // that test a byte that is already 0 would match ID 0 and be reported as a change.
    if ((bootByte & HBATGT_BOOT_CONFIGURED) == 0 || bootByteId(bootByte) != targetId) return false;
    bootByte = 0;
    return true;
}

bool isUnsavedDiscovered(const DEVICEENTRYISCSI &dev) {
    return dev.DeviceState == HBA_DDB_STATE_NOT_SAVED && dev.DDBLink == HBA_DDB_LINK_DISCOVERED;
}

}  // namespace

uint32_t HBATGT_checkTgtIdRange(int32_t targetId) {
    if (targetId >= 0 && static_cast<uint32_t>(targetId) < HBATGT_ID_COUNT)
        return NARL_STATUS_SUCCESS;
    APP_TRACE(TRACE_ENTRY, "Invalid tgtId %d\n", targetId);
    return NARL_STATUS_CORE_ERR_INV;
}

uint32_t HBATGT_checkTGTID(uint32_t inst, int32_t targetId, uint32_t mode) {
    if (targetId < 0 || static_cast<uint32_t>(targetId) >= HBATGT_ID_COUNT)
        return NARL_STATUS_CORE_ERR_INV;
    const auto id = static_cast<uint32_t>(targetId);
    if (hba_isK7Q(inst) != 0) return NARL_STATUS_SUCCESS;
    bool valid = true;
    if (mode == HBATGT_MODE_PERSISTENT) {
        valid = id < HBATGT_PERSISTENT_COUNT;
    } else if (mode == HBATGT_MODE_DYNAMIC) {
        valid = id >= HBATGT_PERSISTENT_COUNT;
        // An ID below 64 needs a look at its slot: ID 10 passes only when slot 10 holds an unsaved
        // discovered entry, and fails when the port, its table or the entry is absent.
        if (!valid) {
            const hbaEntry_t *entry =
                HBA_getHBAByInst(inst == HBA_NO_INSTANCE ? HBA_getCurrentInstance() : inst);
            const DEVICEENTRYISCSI *dev =
                (entry != nullptr && entry->TgtTbl != nullptr) ? entry->TgtTbl[id].dev : nullptr;
            valid = dev != nullptr && isUnsavedDiscovered(*dev);
        }
    }
    return valid ? NARL_STATUS_SUCCESS : NARL_STATUS_CORE_ERR_INV;
}

uint32_t hbaTgt_TgtEditable(uint32_t targetId, const hbaEntry_t *entry) {
    if (entry == nullptr) return 1;
    // Callers must compare the answer with 1, because the boot-enabled refusal is nonzero too.
    if (!namesBootTarget(targetId, entry->BootcodeInfo.BootcodeData)) return 1;
    if (hbaBootcode_IsEnabled(entry) != 0) return NARL_STATUS_CORE_ERR_BOOT_TARGET;
    return OSSFwDeniesBootTgtEdit(entry->PortalInfo.FWVersion, entry->hbaModel) != 0 ? 0 : 1;
}

void hbaTgt_PrintDDBNotEditable() {
    APP_TRACE(TRACE_RESULT, "Bootcode BOOT is Enabled and the selected target is either\n");
    APP_TRACE(TRACE_RESULT, "the Primary or Secondary BOOT target.\n");
    APP_TRACE(TRACE_RESULT, "Removing it is not permitted.\n");
    APP_TRACE(TRACE_RESULT, "This may also occur if the FW version is not up to date.\n");
}

uint32_t hbaTgt_FixBootcodeInfoIfBootTgt(uint32_t targetId, hbaEntry_t *entry) {
    if (entry == nullptr || targetId > HBATGT_BOOT_ID_MAX) return NARL_STATUS_SUCCESS;
    BOOTCODEDATA &boot = entry->BootcodeInfo.BootcodeData;
    // Both calls are made before the results are joined; inside one || expression the second byte
    // would stay set when both name the same target.
    const bool primary = clearIfNames(boot.PriID, targetId);
    const bool secondary = clearIfNames(boot.SecID, targetId);
    if (primary || secondary) entry->BootcodeInfo.modified = 1;
    return NARL_STATUS_SUCCESS;
}

int HBATGT_IsTargetBootable(uint32_t inst, uint32_t targetId, int lunsRequired) {
    const hbaEntry_t *entry =
        HBA_getHBAByInst(inst == HBA_NO_INSTANCE ? HBA_getCurrentInstance() : inst);
    if (entry == nullptr || entry->TgtTbl == nullptr) return 0;
    // Two limits apply: ID 100 can pass on a K7Q port but not on others, and ID 200 fails on both
    // because a boot byte cannot hold it.
    const uint32_t end = isK7QPort(*entry) ? HBATGT_ID_COUNT : HBATGT_PERSISTENT_COUNT;
    if (targetId >= end || targetId > HBATGT_BOOT_ID_MAX) return 0;
    const HBATgtEntry &slot = entry->TgtTbl[targetId];
    if (slot.dev == nullptr) return 0;
    if (slot.dev->DDBLink != HBATGT_DDB_LINK_BOOT && slot.dev->DDBLink != XRM_DDB_LINK_NONE)
        return 0;
    if (slot.dev->EntryInfo.iSCSIName[0] == '\0') return 0;
    if (lunsRequired != 0 && slot.NumberOfLuns == 0) return 0;
    return 1;
}
