// The discovered targets of a port: the records its host send targets'
// pushes returned (the discovered-target list of host_target_lists.h) and
// the iSNS-discovered entries of its target table (unsaved, DDBLink
// TGT_DDB_LINK_ISNS_UNSAVED), shown, logged in, duplicated and removed.
//
// This module owns what the user does with those records. Logging a record
// in only places a modified device-database entry in a free slot of the
// target table; the session opens when the save writes it
// (targets/target_save.h). A duplicate is a new node of one record with an
// ISID qualifier of its own, so that a second session to the same target
// can be opened; it is logged in later like any discovered record. Every
// change of the list is written to the host file through host_target_files.h.
//
// A record is visible while it is neither logged in nor removed and, when it
// is an IPv6 record, while the port supports IPv6 and has it enabled. Every
// list, count and number below counts visible records only, in list order
// and record order; the numbers the user types start at 1.
//
// The command-line forms take the number of the record or target that the
// user chose ("-TGT") as the parameter `number`; it is read only when the
// program is not interactive (the interactive forms ask at the console).
// HBATGT_NO_NUMBER stands for an option that was not given.
#ifndef NARL_TARGETS_DISCOVERED_TARGETS_H
#define NARL_TARGETS_DISCOVERED_TARGETS_H

#include <cstdint>

#include "xrm/xrm.h"

struct hbaEntry_t;

// The "-TGT" value when the option was not given.
constexpr int32_t HBATGT_NO_NUMBER = -1;

// ---- Displays ---------------------------------------------------------------------

// Menu item "Display Discovered Targets": the persistent targets, the
// iSNS-discovered entries and the visible records under one numbering.
// 0; 100 without a current port or target table; 112 when nothing is shown.
uint32_t hbaTgtDisco_displayDiscoTblAll();
// The command-line display of the visible records: 0; 103 without a current
// port; 112 when none is shown in interactive mode.
uint32_t hbaTgtDisco_displayDiscoTbl();
// One target slot as a discovered-target line numbered number: 0, or 100
// for an unknown port, a missing table, an empty slot or state 0.
uint32_t HBATGT_dispPersistDiscoTgt(uint32_t inst, uint32_t slot, int number);
// One record as a discovered-target line numbered number. 0.
uint32_t HBATGT_dispDiscoTgt(uint32_t inst, const DISCTARGETENTRY *record, int number);

// ---- Visible records ---------------------------------------------------------------

// 1 when record counts in entry's lists (see the header), else 0.
int hbaTgtDisco_isVisible(const hbaEntry_t *entry, const DISCTARGETENTRY *record);
// The visible records of entry's list.
uint32_t hbaTgtDisco_countVisible(const hbaEntry_t *entry);

// ---- Logging in --------------------------------------------------------------------

// Menu item "Login and persist a discovered target" on the current port.
uint32_t hbaTgtDisco_LoginTgt();
// The same with the command line's number: an iSNS entry (numbered first)
// is bound in its slot, a record logged in; "ALL" interactively binds every
// iSNS entry and logs in every record. 0; 100 without a port or table, or
// for an invalid choice; 112 with nothing to choose; the bind's or login's
// failure.
uint32_t hbaTgtDisco_LoginTgtByNumber(int32_t number);
// Places a modified device-database entry for record in a free slot of
// entry's table; the record's ISID gets a qualifier of its own when a target
// of the port already has its name and ISID. 0; 99 (text kept) for an IPv6
// record on a board without IPv6 targets or a failed default entry; 101 no
// memory; 111 no free slot or ISID qualifier (nothing placed).
uint32_t hbaTgtDisco_loginPersist(hbaEntry_t *entry, DISCTARGETENTRY *record);
// Logs in every visible record in turn, each success marked logged in; the
// first failure ends the walk and is returned. 0 otherwise.
uint32_t hbaTgtDisco_loginAllTgts(hbaEntry_t *entry);

// ---- ISIDs -------------------------------------------------------------------------

// Gives record's ISID the first qualifier (top three bits of byte 3) that
// checkExistingISIDs accepts: 0, or 111 when all eight are taken (the ISID
// is then as it was). inDiscoList: also compare with the list's records.
uint32_t getNewISID(const hbaEntry_t *entry, DISCTARGETENTRY *record, int inDiscoList);
// 1 when no target slot (and, with inDiscoList, no other record that is not
// removed) has record's name and ISID; 0 when one has.
int checkExistingISIDs(const hbaEntry_t *entry, const DISCTARGETENTRY *record, int inDiscoList);
// 1 when any byte of record's ISID is not 0.
int existingISID(const DISCTARGETENTRY *record);

// ---- Duplicates --------------------------------------------------------------------

// "Duplicate a Persistent Target": target ID number (non-interactive) of
// entry becomes a new record with a fresh ISID qualifier. 0; 103 without an
// entry; 100 without a table or for an invalid ID; 112 with nothing to
// choose; 111 when no qualifier is left; the host file's status.
uint32_t hbaTgtDisco_DupTgtByHBA(hbaEntry_t *entry, int32_t number);
uint32_t hbaTgtDisco_DupTgt();
// "Duplicate a Discovered Target": visible record number (non-interactive)
// is copied into a new node with a fresh ISID. 0; 100 without an entry or
// for an invalid choice; 99 (text kept) for a failed default entry; 101 no
// memory; 111 when no qualifier is left; the host file's status.
uint32_t hbaTgtDisco_DupDiscoTgtByHBA(hbaEntry_t *entry, int32_t number);
uint32_t hbaTgtDisco_DupDiscoTgt();

// ---- Removing ----------------------------------------------------------------------

// "Remove Discovered Target": visible record number (non-interactive) is
// hidden, or its node dropped when it was the node's last pending record;
// interactively "ALL" empties the list (HBATGT_SELECTED_ALL). The host file
// is rewritten and read back after every choice. 0; 103 without an entry or
// current port; 100 for an invalid choice; 112 with nothing to choose; the
// host file's status.
uint32_t hbaTgtDisco_RemDiscoTgtByHBA(hbaEntry_t *entry, int32_t number);
uint32_t hbaTgtDisco_RemDiscoTgt();

#endif  // NARL_TARGETS_DISCOVERED_TARGETS_H
