// Send targets of a port: the discovery portals at which the adapter asks a
// target portal for its targets. A persistent send target is a nameless
// device-database entry in the port's target table (the adapter discovers
// and logs in through it by itself, once the target save wrote it); a host
// send target is a record of the port's send-target list
// (host_target_lists.h), kept in sendTargets.cfg and pushed to the adapter
// by the target save (send_target_push.h).
//
// This module owns adding both kinds, the firmware probe behind host send
// targets (the port entry's sendTargetSupport word), listing them, marking
// host records for rediscovery, and removing them: host records from the
// list, persistent ones by unbinding their slot. An unbound persistent
// send target keeps its slot with the removal marks until the target save,
// which deletes the entry from the adapter and only then empties the slot.
//
// The values the command line gives an operation ("-IP", "-CE", "-TGT") are
// read through the option source that the command line installs at start-up
// (hbaTgtDisco_setOptionSource); the targets layer does not see its option
// table. The CHAP entry chosen in an interactive add is held by this module
// for that add only.
//
// Headings are printed with the menu print, which reaches the console and
// the capture buffer whatever the trace level; record lines and messages
// through the print routine.
#ifndef NARL_TARGETS_SEND_TARGETS_H
#define NARL_TARGETS_SEND_TARGETS_H

#include <cstdint>

#include "framework/param_table.h"
#include "xrm/xrm.h"

struct hbaEntry_t;
struct sendTarget_t;

// The command line's option values an operation reads when it runs
// non-interactively. Each reader gives true with the value when the option
// holds one; a missing reader counts as an option without a value.
struct HBATGTDISCO_OptionSource {
    bool (*chapEntry)(uint32_t *value);     // "-CE": the CHAP entry of a new send target
    bool (*targetNumber)(uint32_t *value);  // "-TGT": the numbered send target
    const char *(*ipText)();                // "-IP": the address of a new send target, or NULL
};
void hbaTgtDisco_setOptionSource(const HBATGTDISCO_OptionSource &source);

// Records one SendTargets answer may hold before the buffer must grow.
constexpr uint32_t HBATGTDISCO_PUSH_RECORDS = 300;

// Adds a send target to the current port. Interactively the user chooses
// persistent or host, the family, the address and the CHAP entry; otherwise
// (the command line) the address row was set, "-IP" decides the family and
// a host send target is added. 0; 103 without a current port; 161 while
// configuration switch 14 suppresses send targets; 109 when the firmware
// does not offer send-target discovery, 102 when asking it failed; 100 for a
// missing or refused address or choice; 117 for a duplicate portal; 111 no
// free slot; 99 (text kept) when the default entry cannot be read; 101 no
// memory.
uint32_t hbaTgtDisco_AddSendTgt_impl(int interactive);
// Menu item "Add a Send Target": the interactive add.
uint32_t hbaTgtDisco_AddSendTgt();

// Learns once whether the port's firmware offers send-target discovery and
// keeps the answer in entry->sendTargetSupport: 0 (the word is 1 or 2), or
// 102 after "Firmware Check for Send Targets Discovery Failed" (the word
// stays 0 and the next add asks again).
uint32_t hbaTgtDisco_probeFirmware(hbaEntry_t *entry, int interactive);

// Appends record (not linked anywhere) to entry's send-target list and fills
// it from the table: the 16 address bytes of each address row that holds an
// accepted value, the CHAP index ("-CE", or the entry chosen in this add)
// and the BIDI flag from the TGTBCA row when it holds a value. Nothing
// without entry or record.
void ParamsToSendTarget(paramEntry_t *table, hbaEntry_t *entry, sendTarget_t *record);

// 0 when no send target of the port (persistent slot or host record) has
// the 20-byte address record; 117 with the duplicate message when one has;
// 100 without an entry; the table load's status when it leaves no table.
uint32_t checkDupSendTgt(hbaEntry_t *entry, const XRMGT_IP_ADDR *address);

// Menu item "Display Send Targets": the current port's persistent and host
// send targets, numbered from 1 across both. 0; 112 interactively when
// there is none; 103 without a current port; 100 without a target table.
uint32_t hbaTgtDisco_displaySendTbl();
// One line "%d. hba_no: %d   IP: %s \n" of a host record or a persistent
// send target's entry; 0.
uint32_t HBATGT_dispSendTgt(uint32_t inst, uint32_t number, const sendTarget_t *record);
uint32_t HBATGT_dispPersistSendTgt(uint32_t inst, uint32_t number, const DEVICEENTRYISCSI *ddb);

// Marks one host record (or, interactively, "ALL": 1024) for the next push.
// 0; 100 for an invalid number or choice; 112 interactively without records;
// 103 without an entry.
uint32_t hbaTgtDisco_DoSendTgtDiscoByHba(hbaEntry_t *entry);
uint32_t hbaTgtDisco_DoSendTgtDisco();

// Removes one host record (or, interactively, "ALL": 1024) and rewrites the
// host files; a port without host records gets the clean of its persistent
// send targets instead. 0; 100 for an invalid number or choice; 103 without
// an entry or current port.
uint32_t hbaTgtDisco_RemSendTgtByHBA(hbaEntry_t *entry);
uint32_t hbaTgtDisco_RemSendTgt();
// Empties the current port's host list (the files are not rewritten): 0, or
// 103 without a current port.
uint32_t hbaTgtDisco_RemAllSendTgts();

// Removes one (or "ALL") of the port's persistent send targets: the slot is
// unbound, and the next target save deletes the entry from the adapter.
// 112 while the port has host records or when it has no persistent send
// target; 100 non-interactively and for an invalid choice; else the last
// removal's code. 103 without an entry or current port.
uint32_t hbaTgtDisco_CleanSendTgtByHBA(hbaEntry_t *entry);
uint32_t hbaTgtDisco_CleanSendTgt();

// Unbinds persistent send target slot of entry (a named target is left
// alone: 0). 100 without entry, for a slot above 511, an empty slot or a
// protected boot target ("Could not Unbind target %d").
uint32_t HBATGT_RemoveATgt(hbaEntry_t *entry, uint32_t slot);

#endif  // NARL_TARGETS_SEND_TARGETS_H
