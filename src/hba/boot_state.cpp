/*
 * Decides from the port entry's boot-code record whether the port boots through it, choosing the
 * iSCSI flag rule by whether the boot code has DHCP settings and accepting the BootEnable field as
 * the other way in.
 */
#include "hba/boot_state.h"

#include <cstdint>

#include "hba/port_table.h"
#include "hba/version_checks.h"

namespace {

constexpr uint16_t kBootFlagDisabled = 0x02;
constexpr uint16_t kBootFlagEnabled = 0x08;

}  // namespace

int hbaBootcode_IsEnabled_iSCSI(const hbaEntry_t *hba) {
    if (hba == nullptr) return 0;
    const BOOTCODEDATA &boot = hba->BootcodeInfo.BootcodeData;
    if (boot.BootcodeValid < 1 || boot.BootcodeValid > 3) return 0;
    const uint16_t flags = boot.Flags;
    if (hbaVersionCheck_BootcodeDhcp(hba) != 0)
        return (flags & kBootFlagDisabled) == 0 && (flags & kBootFlagEnabled) != 0 ? 1 : 0;
    // 0x0100 passes, while 0x0018 has an empty mode byte and fails.
    return flags > 0xFF ? 1 : 0;
}

int hbaBootcode_IsEnabled(const hbaEntry_t *hba) {
    if (hba == nullptr) return 0;
    return (hbaBootcode_IsEnabled_iSCSI(hba) != 0 || hba->BootcodeInfo.BootcodeData.BootEnable != 0)
               ? 1
               : 0;
}
