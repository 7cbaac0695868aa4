// A port's boot settings as the administrator sees them: the boot mode, the
// primary and secondary boot target with its LUN, the DHCP vendor and
// alternate client IDs, their display, the "PORT BIOS/UEFI Settings Menu"
// and the restore of the boot settings to their factory state.
//
// This module owns the editors and the display; they change the port
// entry's BootcodeInfo in memory and mark it modified, and the port save
// (or the target save) writes it through the port model's boot-code write
// (hba/boot_code.h). Only the factory restore writes at once. Targets and
// their LUNs come from the targets layer. The boot-code image is flashed
// here too ("Update BIOS/UEFI Code Image"), through the port model's flash
// routine (hba/firmware_update.h).
//
// Boot modes are the numbers the user chooses and the display shows:
// 1 Disabled, 2 Manual, 3 DHCP-Root Path, 4 DHCP-Vendor ID, 5 DHCP-Auto,
// 6 Auto and 7 System Mode (6 and 7 on the OEM card only).
#ifndef NARL_SETTINGS_BOOT_SETTINGS_H
#define NARL_SETTINGS_BOOT_SETTINGS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "xrm/xrm.h"

struct hbaEntry_t;

// Longest DHCP IDs stored.
inline constexpr size_t HBABOOT_VENDOR_ID_MAX = 8;
inline constexpr size_t HBABOOT_ALT_CLIENT_ID_MAX = 7;

// ---- Modes --------------------------------------------------------------------------------

// 0 when mode may be chosen: with the port's DHCP on, modes 1 to 5 (1 to 7
// on the OEM card); with it off, 1 and 2 (on the OEM card 1, 2, 3, 6 and 7).
// 100 otherwise.
uint32_t validateBotcodeUserInput(int dhcpOn, int oemCard, int mode);
// Setting a mode's bits (setBootcodeFlags) is the port model's:
// hba/boot_code.h, since the port save's reset question disables boot too.
// "Set BIOS/UEFI Mode" for the current port: lists the modes the port
// offers and applies the one typed. 0, 100 for a refused answer or end of
// input, 103 without a port, 131 for a boot code not supported.
uint32_t hbaBootcode_setBootcodeMode();

// ---- Boot targets -------------------------------------------------------------------------

// Chooses a bootable target of hba and its LUN at the console and stores
// them in targetByte (slot | 0x80) and lunField (8 bytes, little-endian).
// 0 (also when the user declined a LUN the target does not list: nothing
// changes then), 103 without a port, 131 for a boot code not supported, the
// target choice's failure, 100 or 101 when the LUN list cannot be built.
uint32_t hbaBootcode_SetXXTgtLun(hbaEntry_t *hba, uint8_t *targetByte, uint8_t *lunField);
// The LUN choice when the target's LUNs are not known: asks whether to go
// on, then reads a LUN ("ALL" or nothing is 0). 0 (declined: nothing
// changes) or 100 for an answer that is not a number.
uint32_t hbaBootcode_setBootTargetNoLun(hbaEntry_t *hba, uint32_t slot, uint8_t *targetByte,
                                        uint8_t *lunField);
// hbaBootcode_SetXXTgtLun on the current port's primary (primary 1) or
// secondary fields; a failure is explained at level 0 and paused.
uint32_t hbaBootcode_SetXXTgtLun_int(int primary);
uint32_t hbaBootcode_SetPri();
uint32_t hbaBootcode_SetSec();
// The command-line form: stores target (slot | 0x80) and lun and sets
// *modified. The target table and the target's LUN table are loaded when
// absent; a LUN the target does not list is stored after a note. 0; 103
// without a port; 131 for a boot code not supported; 117 for a slot that is
// empty, cannot be loaded, or cannot be named by the boot target byte
// (above 127); nothing changes then.
uint32_t hbaBootcode_SetXXTgtLun_cl(hbaEntry_t *hba, uint32_t target, uint32_t lun,
                                    int32_t *modified, uint8_t *targetByte, uint8_t *lunField);

// Clearing a boot target of the current port: 0, 113 without a port, 131
// for a boot code not supported. The success line goes to the trace only
// while a boot factory restore runs.
uint32_t hbaBootcode_UnSetPri();
uint32_t hbaBootcode_UnSetSec();
// The command-line forms for port slot inst: 0, 103, or 131.
uint32_t hbaBootcode_UnSetPri_cl(uint32_t inst);
uint32_t hbaBootcode_UnSetSec_cl(uint32_t inst);

// ---- DHCP IDs ----------------------------------------------------------------------------

// Reads the vendor ID (alternate client ID) of the current port; a longer
// answer is cut to 8 (7) characters after a note. 0 (also where the boot
// code has no DHCP settings, after a note), 103 without a port, 131 for a
// boot code not supported.
uint32_t hbaBootcode_SetVendorID();
uint32_t hbaBootcode_SetAltClientID();
// The command-line forms (the command checks the length first; a longer
// text is cut): 0, 103 or 131.
uint32_t hbaBootcode_SetVendorID_cl(hbaEntry_t *hba, const char *text);
uint32_t hbaBootcode_SetAltClientID_cl(hbaEntry_t *hba, const char *text);

// ---- Display -----------------------------------------------------------------------------

// "UEFI", "BIOS" or "FCode" and a blank before line: every line of the boot
// display starts so.
std::string bootcodeKindPrefix(const BOOTCODEDATA &bootcode, const std::string &line);
// Shows the boot settings of port slot inst: 0, or 103 for an unknown port.
uint32_t hbaBootcode_DisplayBootcodeByInstance(uint32_t inst);
// The same for the current port, then a pause.
uint32_t hbaBootcode_DisplayBootcodeInfo();

// ---- Menu --------------------------------------------------------------------------------

// What the menu takes from the command line's screens above this layer,
// installed at start-up. Without saveChanges the save row saves the port
// with HBA_SaveHBASettings.
struct HBABOOTCODE_MenuHooks {
    void (*header)();           // the adapter and port header above the items
    uint32_t (*selectPort)();   // "Select HBA Port": asks the port index (-I)
    uint32_t (*saveChanges)();  // "Save changes": the port settings' save and reset
};
void HBABOOTCODE_setMenuHooks(const HBABOOTCODE_MenuHooks &hooks);

// Runs "tavex PORT BIOS/UEFI Settings Menu" on the current port: 103 with
// "No HBAs Detected in system\n\n" and a pause without one; else the
// engine's result.
uint32_t HBABOOTCODE_Menu();
// The exit row: asks whether to save pending changes of the current port,
// then ends the menu. 0.
uint32_t HBABOOTCODE_ExitMenu();

// ---- Boot-code image ---------------------------------------------------------------------


// "Update BIOS/UEFI Code Image": flashes the -BFILE boot-code image onto the
// current port's adapter and re-reads the port. An image whose checksum
// fails is followed by an erase of the boot code, so the adapter never
// starts a damaged one. Pauses at the end. 0, 103 without a port, the
// flash's status (150 for the failed checksum, also when erased) or the
// re-read's.
uint32_t hbaBootcode_WriteBootcodeCode();

// ---- Factory restore ---------------------------------------------------------------------

// Restores the boot settings of port slot inst (K7Q family only; other ports
// and a boot code not supported: 0, nothing done): mode Disabled, no boot
// targets, no DHCP IDs, written at once. A port that cannot be reset now is
// marked so that its next reset prints the reboot-required text instead.
// 0; 100 when a step failed; 103 for an unknown port.
uint32_t bootcode_restore_factory_defaults(uint32_t inst);

#endif  // NARL_SETTINGS_BOOT_SETTINGS_H
