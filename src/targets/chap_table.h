// A port's copy of the adapter's CHAP table: its load, its listings, the
// selection of entries by the numbers users type, the boot-use warning, the
// change test and the save.
//
// The table lives in the port entry (HBACHAPTBL ChapTbl of hba/port_table.h)
// from discovery until the next refresh; edits stay there until a save.
// Slots 0 to 4 are reserved (the default BIDI entry and the boot code's
// entries); user entries start at slot 5. The slot number is the value a
// target's device-database entry stores in CHAPTableIndex.
//
// Secrets: no listing, prompt or trace line of this module carries a secret
// byte. Listings show a fixed mask whatever the secret's length; trace lines
// carry names, slots, lengths and flags only.
//
// Save: the adapter's table is either left as it was or fully written,
// never half. Before the first write the save reads the adapter's entries
// back; when a write fails, every slot written so far (and the failed one)
// is put back from that copy, the records keep their marks and the save
// reports CHAP_SAVE_FAIL, so that a later save tries the whole change again.
//
// The conversion of a table in the old layout and the operations that change
// entries are other modules' work (the record primitives they share are in
// chap_records.h): the conversion is reached through a hook
// (hbaChap_setConverter) that is installed at start-up.
#ifndef NARL_TARGETS_CHAP_TABLE_H
#define NARL_TARGETS_CHAP_TABLE_H

#include <cstddef>
#include <cstdint>

#include "targets/chap_records.h"
#include "xrm/xrm.h"

struct hbaEntry_t;
struct HBACHAPENTRY;
struct HBACHAPTBL;

// The mask printed in place of any secret.
inline constexpr const char HBACHAP_SECRET_MASK[] = "********";

// The conversion of a table in the old layout (hbaChapConv_convert(hba, 0));
// a status. Until one is installed, an accepted conversion converts nothing.
using HBACHAP_Converter = uint32_t (*)(hbaEntry_t *hba, int flag);
void hbaChap_setConverter(HBACHAP_Converter converter);
// The conversion question that every interactive operation asks first when
// the table is in the old layout ("The CHAP is in an old format ..."): an
// empty line or yes runs the conversion. True when the operation goes on:
// the user accepted and the conversion succeeded; false for any other
// answer, the end of input or a failed conversion (the caller pauses or
// returns as its own rule says).
bool hbaChap_offerConversion(hbaEntry_t *hba);

// Reads the "CHAP Entry Number" option (-CE) by its prompt into number; with
// offerNone the prompt reads "<its text> (0 for no CHAP)" for that one read.
// The read's status. The option table lives above this layer and installs
// its reader here; until it does, the selection prompts answer 100.
using HBACHAP_EntryNumberReader = uint32_t (*)(int offerNone, uint32_t *number);
void hbaChap_setEntryNumberReader(HBACHAP_EntryNumberReader reader);

// ---- Loading and state ----------------------------------------------------------------------

// (Re)loads port slot inst's table: 100 for an unknown port, else as
// hbaChap_GetTbl.
uint32_t hbaChap_LoadTbl(uint32_t inst);
// Loads the adapter's table into hba's holder: 0, or XRMGT_CHAP_NOT_UPDATED
// with need_conv set (the old layout; the entries are held all the same);
// 101 without memory, 161 when send targets are suppressed, else the
// library's code with nothing held.
uint32_t hbaChap_GetTbl(XRMGT_HANDLE handle, hbaEntry_t *hba, uint32_t inst);
// The same load without the suppression check, the placeholder and
// need_conv; XRMGT_CHAP_NOT_UPDATED passes back as the result.
uint32_t hbaChap_LoadTbl_NoMod(uint32_t inst);
uint32_t hbaChap_GetTbl_NoMod(XRMGT_HANDLE handle, hbaEntry_t *hba, uint32_t inst);
// Releases every record; slots NULL, modified, entries and need_conv 0.
void hbaChap_clearTbl(HBACHAPTBL *table);
// 1 when the port's table has changes pending, else 0.
int hbaChap_checkChanges(uint32_t inst);
// Writes the pending entries (all or none, see the head of this file): 0
// when nothing was pending or everything was written; 103 for an unknown
// port; 121 when the entries could not be written or the adapter's table
// could not be read back first; 101 without memory. The CHAP save of a
// port, which writes its targets after its entries, is
// hbaChap_saveToFlashByInst (target_save.h).
uint32_t hbaChap_saveEntriesByInst(uint32_t inst);
// The held entries (deleted ones included) flagged BIDI; -1 when the table
// needs conversion; 0 for an unknown port.
int hbaChap_countBIDIChaps(uint32_t inst);

// ---- Listings -------------------------------------------------------------------------------

// One entry: counter + 1 as its number, the slot's label (slots 0-4), name,
// masked secret and the BIDI line.
void hbaChap_printChap(uint32_t idx, const HBACHAPENTRY *ct, int *counter);
// The live entries in slot order; their number. All ones when the table
// needs conversion (the conversion question is asked instead); 0 for an
// unknown port. The flag has no effect.
uint32_t hbaChap_displayTblByInst(uint32_t inst, int flag);
// The menu item for the current port; 0.
uint32_t hbaChap_displayTbl();
// The command line's listing: 0, 134 when the table needs conversion, 113
// for an unknown port.
uint32_t hbaChap_displayTbl_CL(uint32_t inst);
// Every held entry, each preceded by "Active entry:" or "Deleted entry:";
// their number. The flag has no effect.
uint32_t hbaChap_displayTblByInst_including_deleted(uint32_t inst, int flag);
uint32_t hbaChap_displayTbl_including_deleted();
// The live local entries, numbered among themselves; their number. Pauses
// only when pause is non-zero.
uint32_t hbaChap_displayLocalChapsByInst(uint32_t inst, int pause);
// The targets that use CHAP with the entry each names: 0, or 103 for an
// unknown port.
uint32_t hbaChap_displayTgtToChapByInst(uint32_t inst);
uint32_t hbaChap_displayTgtToChap();
// One target's lines / the lines of the entry it names (100 when the entry
// is not held or lies outside the table).
void hbaChap_dispTgtForChap(const DEVICEENTRYISCSI *dev, uint32_t targetId);
uint32_t hbaChap_dispChapForTgt(const hbaEntry_t *hba, const DEVICEENTRYISCSI *dev);

// ---- Selection and the boot-use warning -----------------------------------------------------

// The slot of the n-th live entry (n from 1): 1 with the slot stored; 2 with
// the slot stored after the boot-use warning (the warning is advisory); 0
// when there is no n-th entry; 103 without a port.
uint32_t hbaChap_TranslateEntryToIdx(const hbaEntry_t *hba, uint32_t n, uint32_t *idx);
// Lists the table and asks for an entry number: 1 with the slot stored, 2
// with the slot stored after the boot-use warning, 0 when no entry has that
// number, 3 when there is nothing to choose from, or the read's status.
uint32_t hbaChap_promptUserForChap(uint32_t inst, uint32_t *idx);
// The same among the live local entries, 0 meaning no CHAP: 1 with the
// slot, 4 for 0, 0 when no local entry has that number, 3 when there is
// none, or the read's status.
uint32_t hbaChap_promptUserForLocalChap(uint32_t inst, uint32_t *idx);
// Asks whether the target should authenticate back and writes "on" (an
// answer starting with y or Y) or "off" into value; 0.
uint32_t promptUserFor_BIDI(char *value, size_t size);
// 1 when the boot byte does not name a target using entry idx, else 0.
int TgtChapIndexEditable(uint8_t bootByte, const hbaEntry_t *hba, uint32_t idx);
// 1 when editing entry idx of the current port cannot hit a boot target's
// credentials, else 0.
int hbaChap_ChapWarning(uint32_t idx);
void PrintCHAPWarning();

#endif  // NARL_TARGETS_CHAP_TABLE_H
