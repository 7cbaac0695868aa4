// Flashing an image onto a port's physical adapter, and the texts of the
// flash-update result codes.
//
// This module owns the one routine that hands an image file to the
// management library (XRUpdateiSCSIFWv2) with the progress printer of the
// predicates, its retry loop (waits through the OS layer's sleeper, which
// tests record instead of sleeping), and the translation of the library's
// answer into a catalog status with the words the user sees. It neither
// resets nor re-reads the adapter: the front ends above decide that
// (settings/flash_front_ends.h, the boot-code image of settings/boot_settings.h),
// because the decision asks the user or the command line.
#ifndef NARL_HBA_FIRMWARE_UPDATE_H
#define NARL_HBA_FIRMWARE_UPDATE_H

#include <cstdint>

// Attempts of a flash with retry, and the wait between two of them.
inline constexpr int HBA_FLASH_ATTEMPTS = 5;
inline constexpr uint32_t HBA_FLASH_RETRY_WAIT_MS = 500;

// The user's text of a flash-update result code ("Unknown Error" for a code
// the table does not name); traces the code's name at level 400.
const char *hba_GetiSCSIFlashUpdateStatusDescription(uint32_t code);

// Flashes imageFile onto the adapter of port slot inst with the library's
// region options (XRM_FLASH_OPTION_*). label names the region in the texts
// (NULL or empty for none); retry non-zero makes up to HBA_FLASH_ATTEMPTS
// attempts HBA_FLASH_RETRY_WAIT_MS apart. Statuses (include/narl/narl.h):
// 0; 103 (CORE_ERR_NO_HBA) empty slot; 110 (CORE_ERR_INVFILE) no file name,
// nothing asked of the library; 109 (CORE_ERR_FWUPD) the image was refused
// or the update failed; 150 (CORE_ERR_BOOTCODE_CHECKSUM_FAILURE) a boot-code
// image whose checksum failed; 167 (CORE_ERR_WRONG_FW_IMAGE) the library
// refused the options. A refused image changes nothing on the adapter.
uint32_t HBA_FirmwareUpd(uint32_t inst, const char *imageFile, uint16_t options, const char *label,
                         int retry);

#endif  // NARL_HBA_FIRMWARE_UPDATE_H
