// Saving a port's pending changes to its adapter, and resetting the adapter.
//
// Editors change only the in-memory model of a port. This module tells
// whether a port has pending changes, asks whether to save them, writes one
// port or both ports of an adapter through the management library (image or
// ACB, link word, alias, adapter-level parameters, iSNS settings), decides
// whether the adapter must and may be reset, resets it, waits until its
// ports are ready and re-reads them. A write that the adapter refuses
// because another program changed the record since the port read it is
// merged with that change and written again (hba/merging_writes.h), so that
// neither program's change is lost.
//
// Console questions (asked through hba/save_questions.h): end of input
// abandons the question, nothing is written and the pending changes stay in
// memory (status 100).
#ifndef NARL_HBA_SAVE_RESET_H
#define NARL_HBA_SAVE_RESET_H

#include <cstdint>

#include "hba/save_questions.h"
#include "xrm/xrm.h"

struct hbaEntry_t;

// Status codes of the save (include/narl/narl.h names):
// - 100 (NARL_STATUS_CORE_ERR_INV): ZIO refusal, or standard input ended at a question
// - 102 (NARL_STATUS_CORE_ERR_XRMFAIL): a write answered that the library cannot work
//   (its state or host description is unusable, or the state cannot take the write:
//   discovery.h, HBA_isLibraryUnusable); the library's own text was printed as an error
// - 104 (NARL_STATUS_CORE_ERR_HBAOPEN): iSNS not written after an earlier failed write
// - 105 (NARL_STATUS_CORE_ERR_SAVE_INITFW): image or ACB write failed; also: no usable address
// - 106 (NARL_STATUS_CORE_ERR_HBARESET): the settings were written, but a port did not
//   become ready after the ACB or the reset ("Timedout waiting for card to return from reset")
// - 125 (NARL_STATUS_CORE_ERR_WRITE_FAILED): link, alias, adapter-level or iSNS write failed;
//   also: another program changed the same setting at the same time (hba/merging_writes.h),
//   and the save stopped there with a text that names the port
// - 138 (NARL_STATUS_CORE_ERR_INITFW_INVALID): the adapter refused the address, or the port
//   has none
// - 169 (NARL_STATUS_CORE_ERR_USER_NOT_PRIVILEGED_FOR_OPERATION): not run by an administrator
//   (a reset alone needs one too)

// ---- Change detection --------------------------------------------------------------

// 1 when the port's firmware image or iSNS settings are marked changed.
int HBAFW_checkHBAIFWChanges(uint32_t inst);
// 1 when the port's adapter-level parameters are marked changed.
int hbaParams_checkChanges(uint32_t inst);
// Non-zero when anything of the port is pending.
int HBA_checkForChanges(uint32_t inst);

// The pending-changes question of a port ("YES, NO, R"): empty or yes saves
// (a failure is printed), R rediscovers all ports (dropping every pending
// change), anything else keeps the changes. Returns the save's or the
// refresh's status, 0 when the changes were kept, 100 at end of input.
uint32_t HBA_askToSaveChanges(uint32_t inst);

// ---- Saving ----------------------------------------------------------------------------

// The whole commit of slot inst: the Administrators test, the boot-from-SAN
// warning and the reset question, the ZIO check, the save of this port or of
// both ports of its adapter, the reset when one is needed and allowed, and the
// re-read of the saved ports. 0, 100, 103, 138 (no usable address:
// nothing saved and the pending changes are kept), 169, the reset's status
// (106) or the status of the last port save.
uint32_t HBA_SaveHBASettings(uint32_t inst);
// Writes one port; *resetNeeded becomes 1 when a written setting takes effect
// only at the next reset (not for adapter-level parameters of an adapter
// that has none: nothing was stored). 0, 102, 103, 104, 105, 106, 125, 138,
// 169 or the usable-address status.
uint32_t HBA_SavePort(hbaEntry_t *entry, int *resetNeeded);
// 0 when the port has a usable address (IPv4 enabled with DHCP or an
// address; IPv6 enabled with automatic or given addresses), 105 when not,
// 100 for NULL.
uint32_t HBA_checkValidIPAddress(const hbaEntry_t *entry);
// With a non-zero flag prints that a valid address is needed and that the
// save was abandoned. 0.
uint32_t HBA_printInvalidIPMessage(int flag);
// The two questions of the save (empty answer means yes).
int AskSaveBothPorts();
int AskSaveWhenBootEnable();
// While set, the both-ports question is answered yes without asking.
uint32_t HBA_SaveWithoutAsking();
void HBA_SetSaveWithoutAsking(uint32_t value);
// While set, a save does not reset the adapter (the save-without-reset
// entry of the port-settings menu sets it around its save).
uint32_t HBAFW_getSuppressReset();
void HBAFW_setSuppressReset(uint32_t value);
// ZIO check of the current port: 113 without one or when its family has no
// ZIO setting; 1 when ZIO mode is on and the count is outside 2 to 16; else 0.
uint32_t HBAFW_CheckZIO();

// The alias-only save: writes the adapter alias when it was changed and
// copies it into both ports of the adapter. 0, 103, or 125 when the adapter
// refused it (the change mark then stays and nothing is copied).
uint32_t HBA_saveHBAAlias(uint32_t inst);

// ---- Reset and readiness -------------------------------------------------------------

// 1 when the adapter may be reset now: boot from it is enabled on none of
// its ports. 0 for no entry or a port without adapter.
int HBA_canReset(uint32_t inst);
int HBA_canReset_impl(const hbaEntry_t *entry);
// Resets the adapter of slot inst (a chip reset on the K7Q family when
// chipReset is non-zero) and waits for its ports; prints the reboot notice
// instead when the adapter may not be reset. 0; 113 for an empty slot; 169
// (nothing reset, the refusal printed) when not run by an administrator; 106
// when a port did not become ready.
uint32_t HBA_Reset_impl(uint32_t inst, int chipReset);
uint32_t HBA_Reset(uint32_t inst);
// The "HBA Reset" menu item: asks, then resets the current port's adapter.
// 0, 103 without a current port, 100 at end of input, or the reset's status.
uint32_t HBA_bootHBA();
// Wait until the port is ready after an ACB write (70 attempts 1 second
// apart) / after a reset (32 attempts 4 seconds apart). 0; a time-out is
// reported and gives 106 (NARL_STATUS_CORE_ERR_HBARESET); 113 for an empty
// slot.
uint32_t HBA_waitAfterACB(uint32_t inst);
uint32_t HBA_waitAfterReset(uint32_t inst);

// ---- The compare snapshot ------------------------------------------------------------

// Forgets the image kept by the last save (start-up step).
void HBA_clearIFWSnapshot();
// The image the last image save of the configured port wrote
// (iscsi.cli.trace.output.dump.mem.fw.cmp.inst), for the trace compare of
// the next discovery; nullptr when none was kept since the last clear.
const INITFW *HBA_getIFWSnapshot();
// The trace compare of a port's image as just read with the image its last
// save wrote (dump_FW_cmp at level): only for the port the compare key names,
// and only when a save of it kept the image since the last clear; nothing
// otherwise, as there is nothing to compare with.
void HBA_dumpIFWAgainstSnapshot(const hbaEntry_t *entry, uint32_t level);

#endif  // NARL_HBA_SAVE_RESET_H
