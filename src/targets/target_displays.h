// The target displays of a port: the one-target summary, the persistent,
// dynamic and bootable lists, every parameter row of a target, and the
// views of the flash or run-time device database.
//
// This module owns only printing: it reads the port's target table
// (targets/target_table.h), the boot rules (targets/target_ids.h) and the
// parameter rows (targets/target_params.h). Everything is printed at level 0
// through the print routine; a display that takes a port slot answers 100
// (NARL_STATUS_CORE_ERR_INV) for an empty slot, one that works on the
// current port 103 (NARL_STATUS_CORE_ERR_NO_HBA) when there is none, and a
// list that shows nothing 112 (NARL_STATUS_CORE_ERR_NOCOUNT). A port
// without a target table has it loaded ('r') by the first display.
//
// "format" 1 prints the summary; any other value prints only the extended
// address line (below) and serves callers that test whether a slot would
// be shown. The extended display (configuration switch 23) adds the state
// code, DDBLink, ISID, the boot verdict and the LUN count to the state line
// and the current connection address after the summary.
#ifndef NARL_TARGETS_TARGET_DISPLAYS_H
#define NARL_TARGETS_TARGET_DISPLAYS_H

#include <cstdint>

// The format that prints the summary.
constexpr uint32_t HBATGT_FORMAT_PRINT = 1;

// The LUN-table load of the extended display: fills slot's LunTbl and
// NumberOfLuns; quiet 0 reports failures. The LUN module installs it; without
// one the extended display shows the count the slot holds.
using HBATGT_LunTableLoader = uint32_t (*)(uint32_t inst, uint32_t slot, int quiet);
void HBATGT_setLunTableLoader(HBATGT_LunTableLoader loader);

// ---- One target ------------------------------------------------------------------

// Slot slot of port slot inst: 0 when shown; 100 for an unknown port, a slot
// out of range, an empty slot or state 0; a failed table load's code; with
// the extended display, the code of a LUN load made for the line (a table
// loaded for it is released again, its count set to 0).
uint32_t HBATGT_dispTgt(uint32_t inst, uint32_t slot, uint32_t format);

// ---- Lists -------------------------------------------------------------------------

// Every slot of the current port with format 1: "No targets to display.\n"
// and 112 when none is shown; pauses in interactive mode. 103 without a
// current port.
uint32_t HBATGT_ListTgts();
// The persistent targets (slots 0..63, every slot on the K7Q family) that are
// not unsaved iSNS-discovered entries and, when activeOnly, are in session.
uint32_t HBATGT_genDispPersistTgts(uint32_t inst, uint32_t format, int activeOnly);
// The same test for the one slot targetId (nothing for an ID outside 0..511).
uint32_t HBATGT_genDispOnePersistTgt(uint32_t inst, uint32_t format, int32_t targetId);
// targetId -1: the persistent slots that may be boot targets (and, when
// activeOnly, are in session); otherwise that slot when occupied (and in
// session).
uint32_t HBATGT_genDispPersistBootableTgts(uint32_t inst, uint32_t format, int activeOnly,
                                           int32_t targetId);
// The persistent targets of every port slot 0..31 in turn.
void HBATGT_dispAllInstPersistTgts();
// The unsaved iSNS-discovered entries of the persistent range (none when
// activeOnly) and, on non-K7Q adapters, every target of slots 64..511.
uint32_t HBATGT_displayDynamicTgts(uint32_t inst, int activeOnly);

// ---- Parameter rows ---------------------------------------------------------------

// The summary and every row of the parameter table (the table is loaded by
// mode when absent): 0, or 100 for an empty slot.
uint32_t HBATGT_DispTgtParams(uint32_t inst, uint32_t slot, char mode);
// HBATGT_DispTgtParams over all slots; "No targets to display on this
// hba.\n" when none was shown. 0, or 100 for an unknown port.
uint32_t HBATGT_DispAllTgtParams(uint32_t inst, char mode);
// The rows that apply to the target: slot must hold targetId. IPv4 entries
// leave out the IPv6-only rows, the redirect address comes from the slot
// (needed, else 100, on ports with IPv6 support), the delayed-ACK row is
// shown on the 7320 model only. 0 or 100.
uint32_t HBATGT_DispOneTgtParamImp(uint32_t inst, uint32_t slot, int32_t targetId);
// HBATGT_DispOneTgtParamImp over all slots ("No targets to display on this
// hba.\n" when none matched). 0, or 100 for an unknown port.
uint32_t HBATGT_DispOneTgtParams(uint32_t inst, int32_t targetId);
// The above for the current port (103 without one), then the step pause.
uint32_t HBATGT_displayTgtPropForTgtID(int32_t targetId);

// ---- Flash and run-time views -----------------------------------------------------

// One slot's summary and, with rows, its rows as HBATGT_DispTgtParams shows
// them. 0 or 100.
uint32_t HBATGT_DispTgtsFromSrc(uint32_t inst, uint32_t slot, char mode, int rows);
// Makes the port current and shows every target of the device database read
// by mode ('f' the flash entries, 'r' the running ones). The view is read
// into a table of its own: the port's table, with any changes not yet saved,
// is the same afterwards. 0 ("No targets to display on this hba.\n" when
// none is shown or the read fails), 100 for an unknown port.
uint32_t HBATGT_display_target_invo_v2(uint32_t inst, char mode);

#endif  // NARL_TARGETS_TARGET_DISPLAYS_H
