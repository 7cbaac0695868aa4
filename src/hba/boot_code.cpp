// Writing a port's boot-code block and the module state of the boot
// settings (see the header).
#include "hba/boot_code.h"

#include <array>

#include "core/trace.h"
#include "hba/initfw_image.h"
#include "hba/iutils.h"
#include "hba/port_table.h"
#include "hba/version_checks.h"
#include "narl/narl.h"

namespace {

constexpr size_t kResetBlockedSlots = 32;
// Indexed by port slot. The functions below turn away a slot of 32 or more before it can index
// past the end, and a stored value is handed back exactly as it was given.
std::array<uint32_t, kResetBlockedSlots> resetBlocked{};
uint32_t facRestoreActive = 0;

// All bits of the mask must be present, not just one: the word 0x0040 tested against 0x00C0 gives
// false.
bool bothBitsSet(uint16_t word, uint16_t bits) { return (word & bits) == bits; }

// The boot modes a user chooses by number: the mode byte of Flags and the
// DHCP option word each sets.
struct BootModeBits {
    int number;
    uint16_t modeBits;
    uint16_t option;
};

// The boot code's DHCP option word while the port's DHCP is on.
constexpr uint16_t kBootDhcpOptionWord = 0x700;

// Modes 3, 4 and 5 share the mode bits 0x0200 and differ only in the option word: 0x00C0, 0x0600
// and the two joined, 0x06C0. The mode bits alone therefore don't tell which of them was chosen,
// and both values must be set together.
constexpr BootModeBits kModes[] = {
    {1, 0x0000, 0},  // Disabled
    {2, 0x0100, 0},  // Manual
    {3, HBABOOT_MODE_DHCP, HBABOOT_OPTION_ROOT_PATH},
    {4, HBABOOT_MODE_DHCP, HBABOOT_OPTION_VENDOR_ID},
    {5, HBABOOT_MODE_DHCP, HBABOOT_OPTION_ROOT_PATH | HBABOOT_OPTION_VENDOR_ID},
    {6, HBABOOT_MODE_AUTO, HBABOOT_OPTION_ROOT_PATH | HBABOOT_OPTION_VENDOR_ID},
    {7, 0x0300, 0},  // System Mode
};

}  // namespace

uint32_t setBootcodeFlags(hbaEntry_t *hba, int mode) {
    if (hba == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    BOOTCODEDATA &boot = hba->BootcodeInfo.BootcodeData;
    BOOTCODEDHCPDATA &dhcp = hba->BootcodeInfo.BootcodeDhcpData;
    // Both parts are cleared before the search because the chosen bits are OR-ed in. Flags 0x0418
    // with mode 3 becomes 0x0018, then 0x0218, with option word 0x00C0; without the clear, the old
    // 0x0400 would stay and give 0x0618.
    boot.Flags = static_cast<uint16_t>(boot.Flags & HBABOOT_FLAG_LOW_BYTE);
    dhcp.UseRequireRootPath = 0;
    for (const BootModeBits &chosen : kModes) {
        if (chosen.number != mode) continue;
        boot.Flags = static_cast<uint16_t>(boot.Flags | chosen.modeBits);
        dhcp.UseRequireRootPath = chosen.option;
        hba->BootcodeInfo.modified = 1;
        return NARL_STATUS_SUCCESS;
    }
    return NARL_STATUS_CORE_ERR_INV;
}

void HBA_SyncBootcodeDHCP(hbaEntry_t *entry) {
    if (entry == nullptr || entry->IFW == nullptr) return;
    BOOTCODEDATA &boot = entry->BootcodeInfo.BootcodeData;
    BOOTCODEDHCPDATA &dhcp = entry->BootcodeInfo.BootcodeDhcpData;
    const bool on = (entry->IFW->IFW_image.DeviceInfo.TCPOptions & hbafw::TCPO_DHCP) != 0;
    // Only bit 0x10 changes here, so the mode byte and the other low bits keep what the user
    // chose.
    const uint16_t flags = on ? static_cast<uint16_t>(boot.Flags | HBABOOT_FLAG_DHCP)
                              : static_cast<uint16_t>(boot.Flags & ~HBABOOT_FLAG_DHCP);
    // The DHCP and Auto boot modes set the option word themselves (root
    // path, vendor ID or both); the word follows the port's DHCP only while
    // the boot mode is not one of them, so a saved DHCP-Auto stays DHCP-Auto.
    const uint16_t mode = static_cast<uint16_t>(boot.Flags & ~HBABOOT_FLAG_LOW_BYTE);
    const bool modeOwnsOption = mode == HBABOOT_MODE_DHCP || mode == HBABOOT_MODE_AUTO;
    // With Flags 0x0100 (Manual) and DHCP on, the results are Flags 0x0110 and word 0x700; with
    // DHCP off again they are 0x0100 and 0. With Flags 0x0200 the word stays as it was in both
    // cases.
    const uint16_t option = modeOwnsOption ? dhcp.UseRequireRootPath
                            : on           ? kBootDhcpOptionWord
                                           : 0;
    // A block that already agrees with the port's DHCP is left without a new mark.
    if (flags == boot.Flags && option == dhcp.UseRequireRootPath) return;
    boot.Flags = flags;
    dhcp.UseRequireRootPath = option;
    entry->BootcodeInfo.modified = 1;
}

uint32_t hbaBootcode_setFirstGenerationMode(hbaEntry_t *hba, int mode) {
    if (hba == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    uint16_t &flags = hba->BootcodeInfo.BootcodeData.Flags;
    if (mode == 1) {
        // One bit is set and the other cleared in the same step, because the enabled test looks at
        // both: 0x0008 becomes 0x0002 here, and mode 2 turns it back.
        flags = static_cast<uint16_t>((flags | HBABOOT_FLAG_DISABLED) & ~HBABOOT_FLAG_ENABLED);
    } else if (mode == 2) {
        flags = static_cast<uint16_t>((flags & ~HBABOOT_FLAG_DISABLED) | HBABOOT_FLAG_ENABLED);
    } else {
        return NARL_STATUS_CORE_ERR_INV;
    }
    hba->BootcodeInfo.modified = 1;
    return NARL_STATUS_SUCCESS;
}

uint32_t hbaBootcode_SetBootcode(uint32_t inst, HBABOOTCODE *bootcodeInfo, int withDhcp) {
    APP_TRACE_ENTERING();
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr || bootcodeInfo == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    uint32_t status = NARL_STATUS_SUCCESS;
    const XRMGT_STATUS rc = XRSetBootcodeInfo(entry->device, &bootcodeInfo->BootcodeData);
    // The result is traced before it is tested, so successful calls appear in the trace as well.
    iutils_trace_call(inst, "XRSetBootcodeInfo", rc);
    if (rc != XRMGT_NONE) {
        APP_TRACE(TRACE_ERROR, "XRSetBootcodeInfo return code = 0x%x\n", rc);
        status = NARL_STATUS_CORE_ERR_SETBOOTCODE;
    } else if (withDhcp != 0) {
        // The DHCP part only follows a block the adapter took, so that a
        // failed save leaves both as they were.
        const XRMGT_STATUS dhcp = XRSetBootcodeDhcp(entry->device, &bootcodeInfo->BootcodeDhcpData);
        iutils_trace_call(inst, "XRSetBootcodeDhcp", dhcp);
        if (dhcp == XRMGT_NONE) {
            APP_TRACE(TRACE_RESULT, "Successfully Saved DHCP Bootcode settings.\n");
        } else {
            APP_TRACE(TRACE_RESULT, "Failed to Save DHCP Bootcode settings. (%s)\n",
                      XRGetErrorStringiSCSI(dhcp));
            status = NARL_STATUS_CORE_ERR_SETBOOTCODE;
        }
    }
    bootcodeInfo->modified = 0;
    return status;
}

uint32_t hbaBootcode_saveIfModified(uint32_t inst) {
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (entry->BootcodeInfo.modified != 1) return NARL_STATUS_SUCCESS;
    // The sync must come before the write, since the write sends the block as it stands in memory.
    // It runs even when the edit was not about DHCP.
    HBA_SyncBootcodeDHCP(entry);
    // The version check answers 0 when the boot code has DHCP settings, so its result is turned
    // round to give the flag.
    const int withDhcp = hbaVersionCheck_BootcodeDhcp(entry) == 0 ? 1 : 0;
    const uint32_t status = hbaBootcode_SetBootcode(inst, &entry->BootcodeInfo, withDhcp);
    entry->BootcodeInfo.modified = 0;
    return status;
}

int hbaBootcode_checkChanges(uint32_t inst) {
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr || entry->TgtTbl == nullptr) return 0;
    return entry->BootcodeInfo.modified != 0 ? 1 : 0;
}

uint32_t checkBootcodeSupport(const BOOTCODEDATA *bootcodeData) {
    if (bootcodeData == nullptr) return NARL_STATUS_SUCCESS;
    // BootcodeValid holds either the value read from the adapter or one of the marks that
    // discovery puts in its place. A value outside the three marks, 0 included, passes as
    // supported.
    switch (bootcodeData->BootcodeValid) {
    case HBA_BOOTCODE_NOT_ON_PLATFORM:
    case HBA_BOOTCODE_FW_TOO_OLD:
    case HBA_BOOTCODE_VERSION_TOO_OLD: return NARL_STATUS_CORE_ERR_NOT_SUPPORTED;
    default: return NARL_STATUS_SUCCESS;
    }
}

int rootPathOn(const hbaEntry_t *hba) {
    if (hba == nullptr) return 0;
    return bothBitsSet(hba->BootcodeInfo.BootcodeDhcpData.UseRequireRootPath,
                       HBABOOT_OPTION_ROOT_PATH)
               ? 1
               : 0;
}

int vendorOn(const hbaEntry_t *hba) {
    if (hba == nullptr) return 0;
    return bothBitsSet(hba->BootcodeInfo.BootcodeDhcpData.UseRequireRootPath,
                       HBABOOT_OPTION_VENDOR_ID)
               ? 1
               : 0;
}

void hbaBootcode_clearResetBlocked() { resetBlocked.fill(0); }

uint32_t hbaBootcode_setResetBlocked(uint32_t inst, uint32_t value) {
    if (inst >= kResetBlockedSlots) return 1;
    resetBlocked[inst] = value;
    return 0;
}

uint32_t hbaBootcode_isResetBlocked(uint32_t inst) {
    // A slot outside the table counts as not blocked, so a caller needs no range test of its own.
    return inst < kResetBlockedSlots ? resetBlocked[inst] : 0;
}

void hbaBootcode_setFacRestoreActive(uint32_t active) { facRestoreActive = active; }

uint32_t hbaBootcode_getFacRestoreActive() { return facRestoreActive; }
