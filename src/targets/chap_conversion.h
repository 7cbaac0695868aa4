// The conversion of a port's CHAP table from the adapter's old layout (no
// reserved slots) to the current one: slot 0 the default BIDI entry, slots 1
// and 2 the copies the primary and secondary boot targets use, slots 3 and
// 4 BIDI entries for the boot code, user entries from slot 5.
//
// The conversion owns the rearrangement of the in-memory table
// (HBACHAPTBL of hba/port_table.h) and the re-pointing of the targets'
// CHAPTableIndex that follows it; it writes nothing itself but ends with
// the port save (HBA_SaveHBASettings). It is installed into the CHAP table
// (hbaChap_setConverter) at start-up and run by the conversion question
// that every interactive CHAP operation asks first.
//
// A conversion that cannot be completed leaves nothing half done: when the
// rearrangement or the save fails, the table is read again from the
// adapter (still marked for conversion), the targets' CHAP references it
// changed are put back, and a failure is returned, so that the operation
// that asked does not go on with a half-rearranged table.
//
// Secrets: the conversion prints and traces names and slots only.
#ifndef NARL_TARGETS_CHAP_CONVERSION_H
#define NARL_TARGETS_CHAP_CONVERSION_H

#include <cstdint>

struct hbaEntry_t;
struct HBACHAPTBL;

// convertCHAP's result when an entry could not be moved for want of a free
// user slot (only reported in text; the conversion returns
// NARL_STATUS_CORE_ERR_CHAP_TBL_FULL for it).
constexpr uint32_t HBACHAPCONV_NO_FREE_SLOT = 60;

// Converts the table of port entry hba and saves the port. Only clean 0 is
// supported (the interactive clean pass before the conversion is offered by
// no command); any other value is treated as 0.
// 0 when the table needed no conversion or was converted and saved; 103
// without a port; 142 when the firmware is too old to report the boot
// settings; 143 when boot from the port is enabled (both refuse before
// anything changes); NARL_STATUS_CORE_ERR_CHAP_TBL_FULL when an entry could
// not be moved, 101 without memory, or the save's status (the table then
// read again from the adapter, see the head of this file).
uint32_t hbaChapConv_convert(hbaEntry_t *hba, int clean);

// The rearrangement, its report and the port save: 0, convertCHAP's
// failure (nothing saved) or the save's status.
uint32_t do_convert_save(hbaEntry_t *hba);

// Rearranges the in-memory table into the current layout and re-points the
// targets: 0, 101 without memory, HBACHAPCONV_NO_FREE_SLOT when an entry
// could not be moved.
uint32_t convertCHAP(hbaEntry_t *hba);

// Moves the record of slot src to slot *dest or, with *dest
// HBACHAP_ANY_SLOT, to the free user slot; the old slot is left an emptied
// record marked deleted, so the save writes an empty entry there. 0 with
// *dest the new slot, 1 when there is no free user slot, 101 without memory.
uint32_t moveCHAP_only(uint32_t src, HBACHAPTBL *ct, uint32_t *dest, hbaEntry_t *hba);

// Every target whose CHAPTableIndex is oldIdx gets newIdx and is marked
// modified; the _nonBoot form leaves the primary and secondary boot targets.
void ddbAdjust(hbaEntry_t *hba, uint32_t oldIdx, uint32_t newIdx);
void ddbAdjust_nonBoot(hbaEntry_t *hba, uint32_t oldIdx, uint32_t newIdx);

// Empties every later live user entry equal (compareChap) to an earlier one
// and re-points its targets to the earlier one. Nothing for a table of
// fewer than 6 slots.
void clean_NRA_dups(hbaEntry_t *hba);

#endif  // NARL_TARGETS_CHAP_CONVERSION_H
