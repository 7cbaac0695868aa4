// Writing a port's target table back to the adapter, and the questions and
// tests around it.
//
// Target edits live only in the port's 512 target slots (HBATgtEntry of
// hba/port_table.h) until they are saved. This module owns the save of those
// slots: the logouts of the sessions of moved, removed or changed targets,
// the writes of every modified device-database entry with the wait until
// the adapter acted on it, and the reserved persistent send-target entries.
// It also holds the adapter-wide logout that the port save runs before the
// address block is rewritten, the change test and the save question of the
// target menus, and the save of everything of a port (targets first; the
// CHAP table, the boot code and the host send targets join it with their
// own modules).
//
// A save goes on with the next slot when one fails, and reports the first
// failure: the slots that were not written keep their marks, so that the
// next save tries them again. A removal the adapter took empties its slot.
// The waits poll the adapter through the system's sleeper (os/sleep_clock.h).
#ifndef NARL_TARGETS_TARGET_SAVE_H
#define NARL_TARGETS_TARGET_SAVE_H

#include <cstdint>

#include "xrm/xrm.h"

struct hbaEntry_t;
struct HBATgtEntry;

// HBATgtEntry.ActionFlags bits.
constexpr uint32_t TGT_ACTION_FLASH_ONLY = 0x100;  // write to flash only (a boot target)
constexpr uint32_t TGT_ACTION_MOVED_AWAY = 0x200;  // moved to the slot's newIndex
// DDBLink of an iSNS-discovered entry that was never saved.
constexpr uint16_t TGT_DDB_LINK_ISNS_UNSAVED = 0xFFFD;
// The logout option of a save.
constexpr uint16_t TGT_LOGOUT_OPT_SAVE = 0;

// Writes one entry at targetId (to flash only when flashOnly is non-zero)
// and, unless it is a removal (state 0), waits until the adapter logged it
// in or gave up. 0, or 99 with the library's text stored; the wait never
// changes the result.
uint32_t HBATGT_SetDDB(XRMGT_HANDLE device, DEVICEENTRYISCSI *ddb, uint32_t targetId,
                       int flashOnly, uint32_t inst);
// Clears the entry's local IPv6 address, so that the adapter chooses it
// itself (the 7330 model and the K7Q family only). 0, or 103 when the model
// does not apply or the port has no firmware record.
uint32_t HBATGT_clear_IPv6Address(DEVICEENTRYISCSI *ddb, uint32_t inst);
// Traces an IPv6 address as text at the entry level, with a line feed when
// lineEnd is non-zero.
void displayIPv6add_v2(const uint8_t *address, int lineEnd);
// Logs out the session of targetId (a slot moved away names its new index)
// and waits for the adapter. 0, or 99 with the library's text stored.
uint32_t HBATGT_logout(const HBATgtEntry *slot, XRMGT_HANDLE device, uint32_t targetId,
                       uint16_t reserved, uint16_t options);

// Saves the port's target table in three phases (logouts, named entries,
// persistent send targets). 0 when everything went well or nothing was
// pending, else the first failure's status.
uint32_t hbaTgt_saveTgtsByHBA(hbaEntry_t *entry, XRMGT_HANDLE device, uint32_t inst);
// Logs out every target of the port before its address block is rewritten,
// marking each modified so that the next save writes it again. Unsaved
// iSNS-discovered entries are skipped. 143 (nothing further done) at the
// first flash-only slot; else the first failed logout's status, or 0.
uint32_t hbaTgt_logoutTgtsByHBA(hbaEntry_t *entry, XRMGT_HANDLE device);
// Saves everything of port slot inst that this module owns or leads: 103
// for an unknown port, else the first failure, or 0.
uint32_t hbaTgt_saveToFlashByInst(uint32_t inst);
// The CHAP save of port slot inst: its pending entries (all or none,
// hbaChap_saveEntriesByInst), then its targets, which may name them. 0 when
// nothing was pending or everything was written; 103 for an unknown port;
// 121 when the entries could not be written (the targets are not written
// then); 122 when the target save failed; 101 without memory.
uint32_t hbaChap_saveToFlashByInst(uint32_t inst);
// The "Save Target/CHAP changes" menu item for the current port.
uint32_t hbaTgt_saveToFlash();
// 1 when target (or CHAP) changes of the port are pending, else 0.
int hbaTgt_checkChanges(uint32_t inst);
// The save question of the target menus' exit items. 0, the save's or
// refresh's status, or 100 at end of input (nothing saved).
uint32_t hbaTgt_askToSaveChanges(hbaEntry_t *entry);
// Marks every occupied slot that uses CHAP entry chapIndex modified: 1 when
// any was marked, else 0.
int hbaTgt_ChapModified(hbaEntry_t *entry, uint32_t chapIndex);
// The occupied modified slots / the occupied slots marked for logout that
// are not flash-only. 0, or 100 for a missing argument.
uint32_t hbaTgt_countModifiedTgts(const hbaEntry_t *entry, uint32_t *count);
uint32_t hbaTgt_countLogoutTgts(const hbaEntry_t *entry, uint32_t *count);
// Prints the notice that the current port's adapter may not be reset and
// pauses: 1 when shown, 0 when the adapter may be reset.
int displayBIOSUEFIProtectionMessage();

#endif  // NARL_TARGETS_TARGET_SAVE_H
