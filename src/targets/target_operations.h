// The operations that change a port's targets: add a persistent target,
// configure one, bind a dynamic target into the persistent range, delete
// one or all, disable and enable, and the re-index that bind and delete rest
// on.
//
// Add, configure, bind and delete change only the port's target table
// (targets/target_table.h): the slots they touch carry their modified,
// logout and new-index marks until the save (targets/target_save.h) writes
// them or a refresh drops them. Disable and enable write the target's entry
// to the adapter at once and, in interactive mode, re-read the port, which
// drops the port's other pending target changes. Values entered for a
// target are held in the rows of TGTParam (targets/target_params.h) for the
// length of one operation only.
#ifndef NARL_TARGETS_TARGET_OPERATIONS_H
#define NARL_TARGETS_TARGET_OPERATIONS_H

#include <cstdint>

struct hbaEntry_t;

// Modes of HBATGT_ReIndexTgt.
enum : uint32_t {
    HBATGT_REINDEX_BIND = 1,
    HBATGT_REINDEX_UNBIND = 2,
};
// The destination of a bind that takes the first free persistent slot.
constexpr int32_t HBATGT_FIRST_FREE = -1;
// The answer of disable and enable for a target in the wrong state.
constexpr uint32_t HBATGT_WRONG_STATE = 0xFFFFFFFFu;

// Adds a persistent target to the current port. Interactively the address
// family (on ports with IPv6) and the target's rows are asked; otherwise
// the rows were set by the caller and ipText (the "-IP" option's value)
// decides the family. 0 with the new slot marked modified; 103 without a
// current port; 100 for a refused address or family, a port without its
// IPv4 address for an IPv4 target, or a name another target of the port
// has (the new slot is then marked as a removal); 99 (text kept) when the
// library's default entry cannot be read; 101 no memory; 111 no free slot.
uint32_t HBATGT_addTarget(int interactive, const char *ipText);
// Menu item and export "Add A Target": the interactive add.
uint32_t HBATGT_addTgt();

// Menu item "Configure Target Parameters": reads a target and its rows and
// applies them. A boot target while boot is enabled is written to flash
// only, after a notice. 103 without a current port; the selection's or
// prompt's failure.
uint32_t HBATGT_ParamConfig();
// Menu item "Bind Target": a dynamic target moves to the first free
// persistent slot; an unsaved iSNS-discovered entry stays in its slot.
uint32_t HBATGT_TgtPersist();
// Menu item "Delete Target": one target, or "ALL".
uint32_t HBATGT_TgtDelete();
// Unbinds every editable target of port slot inst; boot targets that may not
// be edited are reported and kept. 0, or the first failing re-index code.
uint32_t HBATGT_RemoveAllTgts(uint32_t inst);

// Re-indexes slot from of port slot inst. Bind: the target moves to slot to
// (HBATGT_FIRST_FREE: the first free persistent slot), or stays when to is
// from, and is linked to nothing; when another target among the compared
// slots (64, or all 512 on the K7Q family) has its name and ISID, the copy
// gets an ISID qualifier of its own. When all eight qualifiers are taken
// the level-1 message is printed and nothing changes (111). Any other mode
// unbinds: the slot becomes a removal with its logout mark. 0; 100 for an
// unknown port, a missing table, an empty source or a destination out of
// range or occupied; 101 no memory; 111 no free slot or qualifier.
uint32_t HBATGT_ReIndexTgt(uint32_t inst, uint32_t from, int32_t to, uint32_t mode);

// Disables (logs out and marks disabled) target targetId of port slot inst,
// or the one read at the console for -1. 0; 103 unknown port; 100 for an
// empty slot or a bad ID; 1024 for "ALL"; HBATGT_WRONG_STATE for a target
// not in session; 99 for a failed write or logout.
uint32_t hbaTgt_logoutTgtByInstance(uint32_t inst, int32_t targetId);
// Enables a disabled target (state 1): the entry is written live without
// the disabled bit. Codes as for disabling.
uint32_t hbaTgt_enableTgtByInstance(uint32_t inst, int32_t targetId);
// Menu items "Disable a Target" and "Enable a Target" on the current port.
uint32_t HBATGT_logoutTgt();
uint32_t HBATGT_enableTgt();

// Looks for a target of the current port named name (both trimmed of
// blanks, tabs and line feeds; at most 255 characters; slots in state 0 and
// empty names never match). 0 with *found 1 when one has it; 1 when none
// has it; 0 with *found 0 for a missing argument or port.
uint32_t checkTargetWithSameName(const char *name, int *found);
// 1 when a target of the family may be added: always for IPv6, for IPv4
// only when the port's IPv4 address is set (not 0.0.0.0). Else 0.
int HBA_CanAddTargetOnPort(const hbaEntry_t *entry, int ipv6);
// 1 when text is a valid IPv6 address text, else 0.
int isIPv6Address(const char *text);

#endif  // NARL_TARGETS_TARGET_OPERATIONS_H
