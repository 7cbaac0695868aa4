// Firmware and boot-code version checks, and the per-port adjustment of the
// port parameter table: rows that a port's chip or firmware lacks are hidden
// (flags 0x80000000) and come back, with their saved groups, when a port
// that has them is selected.
#ifndef NARL_HBA_VERSION_CHECKS_H
#define NARL_HBA_VERSION_CHECKS_H

#include <cstdint>

#include "framework/param_table.h"

struct hbaEntry_t;

// Row flags of a hidden row.
constexpr uint32_t HBA_ROW_HIDDEN = PARAM_FLAGS_NOT_SETTABLE;
// Group bits that mark a row as an IPv6 row.
constexpr uint32_t HBA_ROW_IPV6_GROUPS = 0x8000u | 0x10000u | 0x20000u;
// Rows of the port parameter table that exist only on 7320 firmware
// 2.0.0.6 and newer, on the 7330 chip and on the K7Q family.
constexpr uint32_t HBA_ROW_VLAN_ENABLE = 20;
constexpr uint32_t HBA_ROW_VLAN_USER_PRIORITY = 21;
constexpr uint32_t HBA_ROW_VLAN_ID = 23;
constexpr uint32_t HBA_ROW_ZIO = 69;
constexpr uint32_t HBA_ROW_FW_ZIO_ENABLE_MODE = 9;

// The port parameter table that the adjustment works on: HBAParam unless
// another table is set (nullptr sets HBAParam again).
void hbaVersionCheck_setParamTable(paramEntry_t *table);
paramEntry_t *hbaVersionCheck_getParamTable();

// 1 when firmwareText ("%d.%d.%d.%d") is older than requiredText or NULL;
// 0 when equal or newer. Missing numbers count as 0.
int hbaVersionCheck_FWSupports(const char *firmwareText, const char *requiredText);
// 1 when major.minor is older than requiredText ("%d.%d"), else 0.
int hbaVersionCheck_BootcodeSupports(int major, int minor, const char *requiredText);
// When model equals requiredModel and the firmware is not older: restores
// the row's saved group flags and returns 0; else hides the row and returns 1.
int hbaVersionCheck_FWSupportsSetGroup(const char *firmwareText, const char *requiredText,
                                       uint32_t model, uint32_t requiredModel,
                                       uint32_t rowIndex);
// Shows the IPv6 rows (saved groups back) on a port with IPv6 support,
// hides them on any other. Returns 0.
int IPv6_FWSupportsSetNOGroup(paramEntry_t *table, const hbaEntry_t *entry);
// The per-port adjustment of the port parameter table.
void hbaVersionCheck_SetHBAParams(const hbaEntry_t *entry);
// For a model without DHCP boot settings (neither 7320, 7330 nor K7Q
// family): the first-generation model number. Otherwise the boot-code
// check of the entry's boot-code version against "1.04" (103 for no entry).
uint32_t hbaVersionCheck_BootcodeDhcpWithModel(uint32_t model, const hbaEntry_t *entry);
// The check above with the entry's own model; 103 for no entry.
uint32_t hbaVersionCheck_BootcodeDhcp(const hbaEntry_t *entry);

// Marks the row named name read-only (type bit 0x10) in the registered
// table; the mark stays for the life of the process. 0, or 100 when there
// is no such row.
uint32_t hbaVersionCheck_markRowReadOnly(const char *name);

namespace narl::test {
// Forgets the saved copy of the table (the next adjustment takes a new one).
void hbaVersionCheckForgetSavedTable();
}  // namespace narl::test

#endif  // NARL_HBA_VERSION_CHECKS_H
