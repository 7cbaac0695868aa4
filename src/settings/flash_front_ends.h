// The front ends that flash an image onto adapters and decide whether the
// adapter is reset afterwards: the firmware and option-ROM updates of the
// current port ("HBA Options Menu"), the variant of the separate flashing
// tool, and the update of every adapter an image fits ("Update Firmware,
// Multiple Adapters" of the host menu).
//
// A flash puts the image into the adapter's flash at once; the adapter runs
// it from its next reset. This module owns that decision (the reset
// question, or the command line's -RESNORES option) and the reset and
// re-read that follow; the flash itself is the port model's
// (hba/firmware_update.h). The file names are the values of the option
// table's -FWFILE and -ROMFILE rows, which the menu rows prompt before they
// run (framework/menu_engine.h, menuGetParamTable).
//
// Statuses (include/narl/narl.h names): 0; 103 (CORE_ERR_NO_HBA) without a
// current port; 109 (CORE_ERR_FWUPD) and the other flash statuses of
// HBA_FirmwareUpd; 110 (CORE_ERR_INVFILE) no file named or an image file
// that is missing or no image; 102 (CORE_ERR_XRMFAIL) an image the library
// could not describe; the reset's and the re-read's statuses.
#ifndef NARL_SETTINGS_FLASH_FRONT_ENDS_H
#define NARL_SETTINGS_FLASH_FRONT_ENDS_H

#include <cstdint>

// The answers of the reset decision.
enum : int {
    HBAFW_RESET_NOT_ALLOWED = 0,  // the adapter cannot or may not be reset now
    HBAFW_RESET_AFTER_FLASH = 1,
    HBAFW_RESET_DECLINED = -1,    // asked not to reset (question or -RESNORES)
};

// Whether the adapter of port slot inst is reset after a flash: not when
// boot from it is enabled or the configuration suppresses the reset for its
// family; in interactive mode (-U) the answer to the reset question (empty
// or yes resets; end of input does not); else -RESNORES ("noreset" in any
// case does not reset, anything else or nothing resets).
int HBAFW_get_reset_value(uint32_t inst);

// "Update Firmware Image": flashes the -FWFILE image onto the current port's
// adapter, then resets it and re-reads its ports, or tells that a reset or
// reboot is needed.
uint32_t HBAFW_FWUpd();
// "Update ROM Image": flashes the -ROMFILE image and resets the adapter
// without asking.
uint32_t HBAFW_ROMUpd();
// The flashing tool's variant: flashes imageFile onto the current port's
// adapter; resets it when reset is non-zero, and then re-reads both its
// ports when refresh is non-zero.
uint32_t HBAFW_FWUpd_4zendtool(const char *imageFile, int reset, int refresh);

// "Update Firmware, Multiple Adapters": flashes the -FWFILE firmware image
// onto every adapter it fits (with retry), resetting or re-reading each as
// HBAFW_get_reset_value decides, and prints the statistics. 0, 109 when an
// adapter failed, 110 or 102 when the image could not be read.
uint32_t HBA_update_all_fw();

#endif  // NARL_SETTINGS_FLASH_FRONT_ENDS_H
