// Target IDs of a port and the protection of its boot targets.
//
// A target ID is the slot number of the port's target table (hba/port_table.h)
// and the device-database index on the adapter. On the K7Q family all 512 IDs
// are alike; on other adapters 0..63 are persistent targets and 64..511 the
// targets the firmware discovered. Slots 0 and 1 are never handed out for a
// new entry.
//
// The port's boot-code block names a primary and a secondary boot target in
// one byte each: bit 7 says the target is configured, the low 7 bits are its
// ID. A byte cannot name an ID above 127, so such an ID is never a boot
// target here: it is neither protected, nor cleared when removed, nor
// offered as bootable (a boot target byte would name another slot).
#ifndef NARL_TARGETS_TARGET_IDS_H
#define NARL_TARGETS_TARGET_IDS_H

#include <cstdint>

#include "hba/port_table.h"

struct hbaEntry_t;

// ---- Target-ID ranges --------------------------------------------------------

// Every ID below this is a slot of the table.
constexpr uint32_t HBATGT_ID_COUNT = HBA_MAX_TARGETS;
// IDs below this are persistent targets (non-K7Q adapters).
constexpr uint32_t HBATGT_PERSISTENT_COUNT = 64;
// The first slot that a new entry may take.
constexpr uint32_t HBATGT_FIRST_FREE_SLOT = 2;
// The highest ID that a boot target byte can name.
constexpr uint32_t HBATGT_BOOT_ID_MAX = 0x7F;
// Bits of a boot target byte.
constexpr uint8_t HBATGT_BOOT_CONFIGURED = 0x80;
constexpr uint8_t HBATGT_BOOT_ID_MASK = 0x7F;
// DDBLink values a boot target may carry (besides XRM_DDB_LINK_NONE).
constexpr uint16_t HBATGT_DDB_LINK_BOOT = 0xFFEE;

// Modes of the free-slot search and of the ID check.
enum : uint32_t {
    HBATGT_MODE_PERSISTENT = 1,  // 0..63 (non-K7Q)
    HBATGT_MODE_DYNAMIC = 2,     // 64..511 (non-K7Q)
};

// ---- ID checks ----------------------------------------------------------------

// 0 (NARL_STATUS_SUCCESS) when the ID is valid for port slot inst in the
// mode, else 100 (NARL_STATUS_CORE_ERR_INV). An ID outside 0..511 is never
// valid; on the K7Q family every other ID is. Otherwise mode 1 accepts 0..63,
// mode 2 64..511 and also a lower ID whose slot holds an unsaved
// iSNS-discovered entry (state 3, DDBLink HBA_DDB_LINK_DISCOVERED), any other
// mode 0..511.
uint32_t HBATGT_checkTGTID(uint32_t inst, int32_t targetId, uint32_t mode);
// 0 for an ID in 0..511, else 100 (traced "Invalid tgtId %d\n").
uint32_t HBATGT_checkTgtIdRange(int32_t targetId);

// ---- Boot targets -------------------------------------------------------------

// 1 when the target may be edited or removed; for a boot target ID of the
// port (the low 7 bits of either byte, configured or not) 151
// (NARL_STATUS_CORE_ERR_BOOT_TARGET) while boot from the port is enabled,
// else 0 when the port's firmware is too old to edit boot targets, else 1.
// 1 without an entry.
uint32_t hbaTgt_TgtEditable(uint32_t targetId, const hbaEntry_t *entry);
// Prints, at level 0, why a boot target is refused.
void hbaTgt_PrintDDBNotEditable();
// After target targetId was removed: a configured boot target byte naming it
// becomes 0 and the boot-code block is marked modified. 0.
uint32_t hbaTgt_FixBootcodeInfoIfBootTgt(uint32_t targetId, hbaEntry_t *entry);
// 1 when target targetId of port slot inst can be a boot target: an ID that
// is persistent (every ID on the K7Q family) and that a boot target byte can
// name, a slot holding a named entry whose DDBLink is HBATGT_DDB_LINK_BOOT or
// XRM_DDB_LINK_NONE, and, when lunsRequired, at least one LUN listed. Else 0.
int HBATGT_IsTargetBootable(uint32_t inst, uint32_t targetId, int lunsRequired);

#endif  // NARL_TARGETS_TARGET_IDS_H
