// The target table of a port: the adapter's device database (DDB) held in
// memory as the 512 slots of hbaEntry_t::TgtTbl (hba/port_table.h).
//
// This module owns filling the table: the load from the adapter (running or
// flash entries) with the targets the port's iSNS server reports merged in,
// emptying one slot, the search for a free slot and placing a new entry
// there, and the texts of the device states. The table itself belongs to the
// port entry (allocated at its first load, kept and emptied on reloads,
// freed with the entry). Every function addresses a slot by index 0..511 and
// looks at it only after that bound is checked. Loads, refreshes and saves
// rebuild the table, so nobody keeps a pointer into a slot across them.
//
// The target IDs and the boot-target rules are in targets/target_ids.h,
// included here so that this header declares everything other modules call.
#ifndef NARL_TARGETS_TARGET_TABLE_H
#define NARL_TARGETS_TARGET_TABLE_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "targets/target_ids.h"
#include "xrm/xrm.h"

struct hbaEntry_t;
struct HBATgtEntry;

// Records the iSNS target list is read into.
constexpr uint32_t HBATGT_ISNS_RECORDS = 512;

// (Re)loads the target table of port slot inst: mode 'r' the running
// entries, any other letter ('f') the initial entries held in flash. The
// table is allocated when the port has none, else emptied. Every entry read
// with a state other than 0 is copied into its slot with a current-IP record
// (filled on ports with the ACB). The walk stops after the index at which the
// entries found reach the adapter's count (so a count of 0 reads index 0
// only), or after index 511; the iSNS targets are merged then.
// 103 (NARL_STATUS_CORE_ERR_NO_HBA) for an empty slot; 101 no memory (then
// without the merge); 161 when configuration switch 14 suppresses target
// loading (the table is left empty); else the library code of the last entry
// read (0 normally; a failed current-IP query is that entry's code).
uint32_t HBA_LoadDDBs(uint32_t inst, char mode);

// Merges the targets that the port's iSNS server reports into its table:
// every record that is not already a slot (same name and address) becomes an
// unsaved entry in a free persistent slot; a second portal of a known name
// gets an ISID qualifier of its own, and one for which all eight are taken
// is refused with a level-1 text and its slot emptied again. IPv6 records
// are taken only on IPv6-generation models with IPv6 enabled on the port.
// 0; 0 at once without iSNS; 101 no memory; the library code of a failed
// list read; 99 (its text stored) when a default entry cannot be read, 111
// when no slot is free (both stop the merge) or when the last refused
// portal is not followed by a record placed.
uint32_t HBA_loadisnsTgts(hbaEntry_t *entry, XRMGT_HANDLE device, uint32_t inst);

// Frees slot index's DDB copy, current-IP record and LUN table and zeroes
// the slot: 0, or 100 (NARL_STATUS_CORE_ERR_INV) without a table or for an
// index above 511.
uint32_t HBA_clearTgtTbl_Target(HBATgtEntry *table, uint32_t index);

// The slot for a new entry: the first slot from HBATGT_FIRST_FREE_SLOT that
// is editable (hbaTgt_TgtEditable 1) and either empty or holding an entry in
// state 0 (a removal not yet saved). On non-K7Q adapters only mode 1 is
// accepted and slots 2..63 are searched; on the K7Q family slots 2..511
// whatever the mode. -1 when none. The slot is only picked: a pending
// removal found there stays as it is until HBATGT_placeEntry replaces it, so
// that a caller that fails after the search loses nothing.
int32_t HBATGT_findIdx(HBATgtEntry *table, uint32_t mode, hbaEntry_t *entry);

// Puts dev (heap, released with free()) into slot index of table, which
// takes it over: a pending removal held there is released first (its DDB
// copy, current-IP record and LUN table) and its modified mark cleared; the
// logout mark stays, so the removed target's session still ends at the
// save. 0; 100 without a table or entry, for an index above 511 or a slot
// that holds an entry in a state other than 0 (dev is then not taken).
uint32_t HBATGT_placeEntry(HBATgtEntry *table, uint32_t index, DEVICEENTRYISCSI *dev);

// A heap device-database entry until a slot takes it (release() once
// HBATGT_placeEntry has succeeded).
struct HBATGT_FreeEntry {
    void operator()(DEVICEENTRYISCSI *dev) const { std::free(dev); }
};
using HBATGT_EntryHolder = std::unique_ptr<DEVICEENTRYISCSI, HBATGT_FreeEntry>;
// A zero-filled entry for a new target with both port numbers at the iSCSI
// default; empty, after "Unable to allocate memory for size ret=0x%x" at
// level 50, when memory runs out.
HBATGT_EntryHolder HBATGT_newTargetEntry();

// The text shown for a device state: "Unassigned", "No Connection",
// "Discovering", "Not Saved" (state 3 with DDBLink HBA_DDB_LINK_DISCOVERED)
// or "No Session", "Session Active", "Logged out", "Session Failed",
// "Unknown." for any other value.
const char *HBATGT_deviceStateText(uint32_t deviceState, uint16_t ddbLink);

#endif  // NARL_TARGETS_TARGET_TABLE_H
