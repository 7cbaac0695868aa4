// The port model's side of a port's boot-code settings: writing the
// boot-code block to the adapter, the change test, the support and DHCP
// option tests, the table of ports whose reset a boot factory restore has
// blocked, and the switch that says such a restore is running.
//
// It lives in the port model because both the port save (hba/save_reset.h)
// and the target save of the targets layer write the block, and the reset
// of the port model consults the reset-blocked table; the editors and the
// display of the settings are the settings layer's (settings/boot_settings.h).
#ifndef NARL_HBA_BOOT_CODE_H
#define NARL_HBA_BOOT_CODE_H

#include <cstdint>

#include "xrm/xrm.h"

struct hbaEntry_t;
struct HBABOOTCODE;

// Bits of BOOTCODEDATA.Flags and of the DHCP option word
// (BOOTCODEDHCPDATA.UseRequireRootPath).
inline constexpr uint16_t HBABOOT_FLAG_DISABLED = 0x0002;   // first-generation chip
inline constexpr uint16_t HBABOOT_FLAG_ENABLED = 0x0008;    // first-generation chip
inline constexpr uint16_t HBABOOT_FLAG_DHCP = 0x0010;
inline constexpr uint16_t HBABOOT_FLAG_LOW_BYTE = 0x00FF;   // the low byte; the mode byte above it
inline constexpr uint16_t HBABOOT_OPTION_ROOT_PATH = 0x00C0;
inline constexpr uint16_t HBABOOT_OPTION_VENDOR_ID = 0x0600;
// The DHCP boot modes and Auto, whose option word the mode itself sets.
inline constexpr uint16_t HBABOOT_MODE_DHCP = 0x0200;
inline constexpr uint16_t HBABOOT_MODE_AUTO = 0x0400;

// Clears the mode byte of Flags (the low byte stays) and the DHCP option
// word, then sets the bits and word of boot mode 1 Disabled, 2 Manual,
// 3 DHCP-Root Path, 4 DHCP-Vendor ID, 5 DHCP-Auto, 6 Auto or 7 System Mode;
// marks the block modified. 0; 100 for a mode outside 1 to 7 (the byte and
// word stay cleared); 103 for NULL.
uint32_t setBootcodeFlags(hbaEntry_t *hba, int mode);

// Makes the boot code follow the port's DHCP setting (bit 0x200 of the
// image's TCPOptions): flags bit 0x10, and the DHCP option word 0x700 or 0
// unless the boot mode is a DHCP mode or Auto, whose word is the mode's.
// Marks the block modified when anything changed. Nothing for NULL or a
// port without its image.
void HBA_SyncBootcodeDHCP(hbaEntry_t *entry);

// The first-generation boot code knows two modes only, set through its two
// flag bits: 1 Disabled (0x02 set, 0x08 clear) and 2 Manual (the reverse).
// Marks the block modified. 0; 100 for another mode; 103 for NULL.
uint32_t hbaBootcode_setFirstGenerationMode(hbaEntry_t *hba, int mode);

// Writes bootcodeInfo's BootcodeData to port slot inst with
// XRSetBootcodeInfo (a failure traced at level 50) and, when withDhcp is
// non-zero and that succeeded, its BootcodeDhcpData with XRSetBootcodeDhcp,
// printing whether that DHCP write succeeded (with the library's text when
// not). Clears modified. 0; 139 (NARL_STATUS_CORE_ERR_SETBOOTCODE) when a
// write failed; 103 for an empty slot or no record. Callers pass withDhcp 1
// when the boot code has DHCP settings (hbaVersionCheck_BootcodeDhcp 0).
uint32_t hbaBootcode_SetBootcode(uint32_t inst, HBABOOTCODE *bootcodeInfo, int withDhcp);

// The last step of a port save and of a target save: when the port's
// boot-code block is marked modified, its DHCP bits follow the port's DHCP
// (HBA_SyncBootcodeDHCP), it is written (with its DHCP part where the boot
// code has one) and the mark is cleared. 0 when nothing was marked, else the
// write's result.
uint32_t hbaBootcode_saveIfModified(uint32_t inst);

// 1 when port slot inst has its target table loaded and its boot-code block
// is marked modified, else 0.
int hbaBootcode_checkChanges(uint32_t inst);

// 131 (NARL_STATUS_CORE_ERR_NOT_SUPPORTED) when discovery marked the boot
// code as not supported (BootcodeValid 13, 14 or 15), else 0; 0 for NULL.
uint32_t checkBootcodeSupport(const BOOTCODEDATA *bootcodeData);

// 1 when both root-path bits (0x00C0) of the port's DHCP option word are
// set; vendorOn likewise for the vendor-ID bits (0x0600). 0 for NULL.
int rootPathOn(const hbaEntry_t *hba);
int vendorOn(const hbaEntry_t *hba);

// The reset-blocked table: one mark per port slot below 32. A marked port
// is not reset by HBA_Reset_impl, which prints its reboot-required text
// instead; the marks last until the process ends. set ignores slots above
// 31 and returns 1 for them (else 0); is returns 0 for them.
void hbaBootcode_clearResetBlocked();
uint32_t hbaBootcode_setResetBlocked(uint32_t inst, uint32_t value);
uint32_t hbaBootcode_isResetBlocked(uint32_t inst);

// The restore-running switch: 1 while a boot factory restore runs; the
// clear operations then print their success text to the trace only.
void hbaBootcode_setFacRestoreActive(uint32_t active);
uint32_t hbaBootcode_getFacRestoreActive();

#endif  // NARL_HBA_BOOT_CODE_H
