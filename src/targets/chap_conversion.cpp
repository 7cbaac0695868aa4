// The conversion of a port's CHAP table to the current layout (see the
// header).
#include "targets/chap_conversion.h"

#include <cstdlib>
#include <vector>

#include "core/status_codes.h"
#include "core/trace.h"
#include "hba/boot_state.h"
#include "hba/port_table.h"
#include "hba/save_reset.h"
#include "narl/narl.h"
#include "targets/chap_records.h"
#include "targets/chap_table.h"
#include "xrm/xrm.h"

namespace {

// The reserved slots the conversion fills.
constexpr uint32_t kPrimaryBootSlot = 1;
constexpr uint32_t kSecondaryBootSlot = 2;
// The slots for bidirectional entries, filled in this order. Slots 1 and 2 hold the copies for the
// primary and secondary boot targets.
constexpr uint32_t kBootBidiSlots[] = {3, 4};
constexpr uint32_t kBootCopySlots[] = {kPrimaryBootSlot, kSecondaryBootSlot};

// A boot-target byte: bit 0x80 set, the low seven bits the target slot.
constexpr uint8_t kBootTargetSet = 0x80;
// For example, 0x85 names target slot 5, while 0x05 names none because the top bit is clear.
constexpr uint8_t kBootTargetSlotMask = 0x7F;

constexpr const char kFwTooOld[] = "HBA instance %d has a FW version too\n";
constexpr const char kFwTooOldTail[] = "old to perform this operation.\n";
constexpr const char kBootEnabled[] = "HBA instance %d BIOS/UEFI is enabled.\n";
constexpr const char *kBootEnabledTail[] = {" Cannot modify the necessary CHAP entries.\n",
                                            "Please disable the BIOS/UEFI before running.\n"};
constexpr const char kConvertFailed[] = "Failed to convert CHAP Table for HBA instance %d\n";
// Each line printed whole, so that the level's prefix starts it only.
constexpr const char *kConvertFailedTail[] = {
    "If there is no space in this CHAP Table try running this program with the\n",
    "\"-clean <hba instance>\" option.\n",
    "and you will be given the opportunity to remove CHAP entries to make space.\n"};
constexpr const char kCompleted[] = "Completed conversion of Chap Table for HBA instance %d\n";
constexpr const char kSaving[] = "Saving HBA settings for HBA %d\n";
constexpr const char kSaveFailed[] = "Save failed for HBA %d, RC = %d\n";
constexpr const char kTableFull[] = "Chap Table is Full.\n";
constexpr const char kPrimaryNotMoved[] = "Could not relocate a CHAP.  CHAP table may be full.\n";
constexpr const char kSecondaryNotMoved[] =
    " Could not relocate a CHAP.  CHAP table may be full.\n";
constexpr const char kSlotNotMoved[] = " Could not relocate a CHAP(%d).  CHAP table may be full.\n";
constexpr const char kBidiNotMoved[] = " Could not relocate BIDI CHAP(%d to %d).\n";
constexpr const char *kNotReplicated[] = {"Warning: Could not replicate A boot CHAP.\n",
                                          "This is not a critical issue.  If the boot\n",
                                          "CHAP is removed, other targets that use it\n",
                                          "will lose reference to it.\n"};

int instanceOf(const hbaEntry_t &hba) { return static_cast<int>(hba.tableInst); }

// The reported size is capped at HBA_MAX_CHAP_SLOTS, since the result bounds the loops and index
// checks on table.ct in this module.
uint32_t tableSizeOf(const hbaEntry_t *hba) {
    const uint32_t size = hbaChap_tableSize(hba);
    return size > HBA_MAX_CHAP_SLOTS ? HBA_MAX_CHAP_SLOTS : size;
}

// The target slot a boot-target byte names, or false when it is not set.
bool bootTargetSlot(uint8_t bootByte, uint32_t &slot) {
    // The output slot is left untouched on false, so callers must test the result before reading
    // it.
    if ((bootByte & kBootTargetSet) == 0) return false;
    slot = bootByte & kBootTargetSlotMask;
    return true;
}

// The seven-bit slot number comes from boot data, so it is bounds-checked here before it indexes
// the target table. A null result covers a missing table, a slot out of range and a slot with no
// target.
DEVICEENTRYISCSI *targetEntry(hbaEntry_t &hba, uint32_t slot) {
    if (hba.TgtTbl == nullptr || slot >= HBA_MAX_TARGETS) return nullptr;
    return hba.TgtTbl[slot].dev;
}

bool usesChap(const DEVICEENTRYISCSI &dev) {
    return (dev.DeviceInfo.iSCSIOptions & XRM_ISCSI_OPT_CHAP) != 0;
}

// A slot counts as a boot target if either the primary or the secondary byte names it; a byte
// without its set bit matches nothing, not even slot 0.
bool isBootTargetSlot(const hbaEntry_t &hba, uint32_t slot) {
    const BOOTCODEDATA &boot = hba.BootcodeInfo.BootcodeData;
    uint32_t bootSlot = 0;
    if (bootTargetSlot(boot.PriID, bootSlot) && bootSlot == slot) return true;
    return bootTargetSlot(boot.SecID, bootSlot) && bootSlot == slot;
}

// Walks the whole target table, since several targets can share one CHAP slot, and marks each
// changed target as modified. Equal indexes return at once, so no target is marked without a real
// change.
void repoint(hbaEntry_t *hba, uint32_t oldIdx, uint32_t newIdx, bool skipBootTargets) {
    if (hba == nullptr || hba->TgtTbl == nullptr || oldIdx == newIdx) return;
    for (uint32_t slot = 0; slot < HBA_MAX_TARGETS; ++slot) {
        DEVICEENTRYISCSI *dev = hba->TgtTbl[slot].dev;
        if (dev == nullptr || dev->CHAPTableIndex != oldIdx) continue;
        if (skipBootTargets && isBootTargetSlot(*hba, slot)) continue;
        dev->CHAPTableIndex = static_cast<uint16_t>(newIdx);
        hba->TgtTbl[slot].modified = 1;
        APP_TRACE(TRACE_DETAIL, "target %u now refers to CHAP slot %u (was %u)\n", slot, newIdx,
                  oldIdx);
    }
}

// A status of moveCHAP_only or goCopyChap as convertCHAP reports it.
uint32_t rearrangementFailure(uint32_t status) {
    // Only a memory failure keeps its identity. Any other failure, including an invalid argument
    // from moveRecord, is reported as having no free slot.
    return status == NARL_STATUS_CORE_ERR_MEMFAIL ? NARL_STATUS_CORE_ERR_MEMFAIL
                                                  : HBACHAPCONV_NO_FREE_SLOT;
}

// Moves a record by exchanging pointers, so the credentials themselves are not copied. dest is
// both input and output: HBACHAP_ANY_SLOT asks for a free slot, and the slot used is handed back.
// Targets are not touched, so a caller that wants them to follow must re-point them with the
// returned slot.
uint32_t moveRecord(uint32_t src, HBACHAPTBL &table, uint32_t &dest, uint32_t size) {
    if (src >= size) return NARL_STATUS_CORE_ERR_INV;
    if (dest == HBACHAP_ANY_SLOT && FindAvailableChap(&table, size, &dest) != 0) {
        APP_TRACE(TRACE_RESULT, "%s", kTableFull);
        return 1;
    }
    // A move onto itself is refused because the code below would then empty the very record it is
    // moving.
    if (dest >= size || dest == src || table.ct[src] == nullptr) return NARL_STATUS_CORE_ERR_INV;
    HBACHAPENTRY *moved = table.ct[src];
    if (table.ct[dest] != nullptr) {
        // The empty or deleted record at the destination takes the old slot.
        table.ct[src] = table.ct[dest];
        // Both slots already held a record, so the exchange leaves table.entries as it was.
        table.ct[dest] = moved;
        hbaChap_emptyRecord(table, *table.ct[src]);
    } else {
        // The replacement is allocated before either slot changes, so running out of memory leaves
        // both records where they were. The source slot gets a deleted, modified record rather
        // than a null pointer, so the save still has an empty entry to write there.
        HBACHAPENTRY *emptied = hbaChap_newRecord(nullptr);
        if (emptied == nullptr) return NARL_STATUS_CORE_ERR_MEMFAIL;
        emptied->deleted = 1;
        emptied->modified = 1;
        table.ct[src] = emptied;
        table.ct[dest] = moved;
        // One record more is now held. Moving slot 2 to a null slot 40 leaves records at both,
        // where there was one before.
        ++table.entries;
    }
    moved->modified = 1;
    table.modified = 1;
    APP_TRACE(TRACE_DETAIL, "CHAP slot %u (%.*s) moved to slot %u\n", src,
              static_cast<int>(sizeof moved->ce.ChapName), moved->ce.ChapName, dest);
    return NARL_STATUS_SUCCESS;
}

// Step 1: an empty entry written at the last slot (or the free user slot),
// for the adapter to keep free.
uint32_t placePlaceholder(HBACHAPTBL &table, uint32_t size) {
    // The last slot is preferred. If it already holds a record, a free user slot is used instead,
    // and a table with none simply goes without the placeholder. The subtraction relies on
    // convertCHAP having refused small tables.
    uint32_t slot = size - 1;
    if (table.ct[slot] != nullptr && FindAvailableChap(&table, size, &slot) != 0) {
        return NARL_STATUS_SUCCESS;
    }
    HBACHAPENTRY *placeholder = hbaChap_newRecord(nullptr);
    if (placeholder == nullptr) return NARL_STATUS_CORE_ERR_MEMFAIL;
    placeholder->deleted = 1;
    placeholder->modified = 1;
    // Replacing a held record keeps the entry count, while filling a null slot raises it by one.
    if (table.ct[slot] != nullptr) {
        std::free(table.ct[slot]);
    } else {
        ++table.entries;
    }
    table.ct[slot] = placeholder;
    table.modified = 1;
    APP_TRACE(TRACE_DETAIL, "CHAP slot %u kept empty\n", slot);
    return NARL_STATUS_SUCCESS;
}

// Steps 3 and 4: the boot target's entry copied into its reserved slot,
// whatever live entry held that slot moved to the free user slot first.
uint32_t claimBootSlot(hbaEntry_t &hba, uint8_t bootByte, uint32_t bootSlot, uint32_t size,
                       const char *notMoved) {
    uint32_t targetSlot = 0;
    if (!bootTargetSlot(bootByte, targetSlot)) return NARL_STATUS_SUCCESS;
    DEVICEENTRYISCSI *dev = targetEntry(hba, targetSlot);
    // Nothing needs claiming when the target is absent, does not use CHAP or already refers to its
    // reserved slot. The last test also guarantees that the source below differs from bootSlot, so
    // moving the occupant away cannot displace the entry to be copied.
    if (dev == nullptr || !usesChap(*dev) || dev->CHAPTableIndex == bootSlot) {
        return NARL_STATUS_SUCCESS;
    }
    HBACHAPTBL &table = hba.ChapTbl;
    uint32_t source = dev->CHAPTableIndex;
    // A boot target naming an empty slot has nothing to copy: left as it is.
    if (source >= size || !hbaChap_isLive(table.ct[source])) return NARL_STATUS_SUCCESS;

    // Suppose the primary byte is 0x85, target 5 uses CHAP slot 40 and slot 1 is live. The
    // occupant of slot 1 moves to a free slot, say 50, and non-boot targets on 1 follow it to 50.
    // Slot 40 is then copied into slot 1, and target 5 changes from 40 to 1.
    if (hbaChap_isLive(table.ct[bootSlot])) {
        uint32_t dest = HBACHAP_ANY_SLOT;
        const uint32_t moved = moveRecord(bootSlot, table, dest, size);
        if (moved != NARL_STATUS_SUCCESS) {
            APP_TRACE(TRACE_ERROR, "%s", notMoved);
            return rearrangementFailure(moved);
        }
        ddbAdjust_nonBoot(&hba, bootSlot, dest);
    }
    const uint32_t copied = goCopyChap(&hba, &source, bootSlot);
    if (copied != NARL_STATUS_SUCCESS) return rearrangementFailure(copied);
    // The target is switched only after the copy succeeded, so a failed copy does not leave it
    // naming a slot without its credentials.
    dev->CHAPTableIndex = static_cast<uint16_t>(bootSlot);
    hba.TgtTbl[targetSlot].modified = 1;
    return NARL_STATUS_SUCCESS;
}

// Steps 5 and 6: what does not belong in a reserved slot goes to the free
// user slot (with its targets when re-point is set).
uint32_t evict(hbaEntry_t &hba, uint32_t slot, uint32_t size, bool repointTargets) {
    // Starting from HBACHAP_ANY_SLOT lets moveRecord choose the destination and report it back,
    // which the re-pointing below needs.
    uint32_t dest = HBACHAP_ANY_SLOT;
    const uint32_t moved = moveRecord(slot, hba.ChapTbl, dest, size);
    if (moved != NARL_STATUS_SUCCESS) {
        APP_TRACE(TRACE_ERROR, kSlotNotMoved, static_cast<int>(slot));
        return rearrangementFailure(moved);
    }
    if (repointTargets) ddbAdjust(&hba, slot, dest);
    return NARL_STATUS_SUCCESS;
}

// The search starts at the first user slot, so the reserved boot copy being compared cannot match
// itself.
bool equalUserEntryExists(const HBACHAPTBL &table, const CHAPENTRY &ce, uint32_t size) {
    for (uint32_t slot = HBACHAP_FIRST_USER_SLOT; slot < size; ++slot) {
        if (hbaChap_isLive(table.ct[slot]) && compareChap(table.ct[slot]->ce, ce) == 0) return true;
    }
    return false;
}

// Step 8: the other targets that used a boot copy use a user entry of the
// same credentials, so that the boot slot stays the boot target's alone.
uint32_t replicateBootCopy(hbaEntry_t &hba, uint32_t bootSlot, uint32_t size) {
    const HBACHAPTBL &table = hba.ChapTbl;
    if (!hbaChap_isLive(table.ct[bootSlot])) return NARL_STATUS_SUCCESS;
    if (equalUserEntryExists(table, table.ct[bootSlot]->ce, size)) return NARL_STATUS_SUCCESS;
    // The variable goes in as the source slot and is then used as the new index for the targets.
    uint32_t copy = bootSlot;
    const uint32_t copied = goCopyChap(&hba, &copy, HBACHAP_ANY_SLOT);
    if (copied == NARL_STATUS_CORE_ERR_MEMFAIL) return copied;
    // A failed copy is only a warning, because the conversion can go on without the replica. If
    // copy still equals bootSlot afterwards, the re-pointing below does nothing.
    if (copied != NARL_STATUS_SUCCESS) {
        for (const char *line : kNotReplicated) APP_TRACE(TRACE_WARNING, "%s", line);
    }
    ddbAdjust_nonBoot(&hba, bootSlot, copy);
    return NARL_STATUS_SUCCESS;
}

uint32_t lowestLiveBidiUserSlot(const HBACHAPTBL &table, uint32_t size) {
    for (uint32_t slot = HBACHAP_FIRST_USER_SLOT; slot < size; ++slot) {
        if (hbaChap_isLive(table.ct[slot]) && hbaChap_isBidi(table.ct[slot]->ce)) return slot;
    }
    // HBACHAP_ANY_SLOT doubles as the "none found" answer, so callers must compare against it
    // before using the result as an index.
    return HBACHAP_ANY_SLOT;
}

// What the conversion may change of a target slot, so that a conversion
// that fails can put the targets back.
struct TargetReference {
    bool present = false;
    uint16_t chapIndex = 0;
    uint32_t modified = 0;

    // All three fields take part in the comparison, so a target whose modified flag alone changed
    // also counts as changed.
    bool operator==(const TargetReference &) const = default;
};
using TargetReferences = std::vector<TargetReference>;

TargetReferences targetReferences(const hbaEntry_t &hba) {
    // The result has HBA_MAX_TARGETS elements even without a target table, so snapshots can be
    // compared slot by slot. Slots without a target keep present as false.
    TargetReferences refs(HBA_MAX_TARGETS);
    if (hba.TgtTbl == nullptr) return refs;
    for (uint32_t slot = 0; slot < HBA_MAX_TARGETS; ++slot) {
        const HBATgtEntry &target = hba.TgtTbl[slot];
        if (target.dev == nullptr) continue;
        refs[slot] = {true, target.dev->CHAPTableIndex, target.modified};
    }
    return refs;
}

// Puts back the target slots that the conversion changed and that nothing
// changed since (a save's re-read of the port leaves what it read alone).
void restoreTargetReferences(hbaEntry_t &hba, const TargetReferences &before,
                             const TargetReferences &converted) {
    if (hba.TgtTbl == nullptr || converted.size() != HBA_MAX_TARGETS) return;
    const TargetReferences now = targetReferences(hba);
    for (uint32_t slot = 0; slot < HBA_MAX_TARGETS; ++slot) {
        // With index 40 before, 1 after the conversion and 1 now, the target goes back to 40. If
        // it now reads 7, something later set it, and the newer value stays.
        if (before[slot] == converted[slot] || now[slot] != converted[slot]) continue;
        if (!before[slot].present) continue;
        hba.TgtTbl[slot].dev->CHAPTableIndex = before[slot].chapIndex;
        // The earlier flag is restored rather than cleared, so an edit that was pending before the
        // conversion remains pending.
        hba.TgtTbl[slot].modified = before[slot].modified;
    }
}

// The rearrangement, its report and the save; converted receives the
// targets' references as the rearrangement left them.
uint32_t convertAndSave(hbaEntry_t &hba, TargetReferences &converted) {
    const int inst = instanceOf(hba);
    const uint32_t rearranged = convertCHAP(&hba);
    // Taken before the save, which can re-read the port, and also when the rearrangement failed,
    // since it may have re-pointed some targets before stopping.
    converted = targetReferences(hba);
    if (rearranged != NARL_STATUS_SUCCESS) {
        APP_TRACE(TRACE_ERROR, kConvertFailed, inst);
        for (const char *line : kConvertFailedTail) APP_TRACE(TRACE_ERROR, "%s", line);
        // Callers see just two kinds of rearrangement failure: out of memory, or a full table. The
        // finer status from convertCHAP ends here.
        return rearranged == NARL_STATUS_CORE_ERR_MEMFAIL ? NARL_STATUS_CORE_ERR_MEMFAIL
                                                          : NARL_STATUS_CORE_ERR_CHAP_TBL_FULL;
    }
    APP_TRACE(TRACE_RESULT, kCompleted, inst);
    APP_TRACE(TRACE_RESULT, kSaving, inst);
    // The rearrangement has so far changed only memory; this call is what writes it. Its status is
    // returned unchanged, so a caller can tell a failed save from a failed rearrangement.
    const uint32_t saved = HBA_SaveHBASettings(static_cast<uint32_t>(inst));
    if (saved != NARL_STATUS_SUCCESS) {
        APP_TRACE(TRACE_ERROR, kSaveFailed, inst, static_cast<int>(saved));
    }
    return saved;
}

}  // namespace

// The refusals come first, before the table is read or a target is touched, so a refused port
// keeps its state. After that the order is snapshot, fresh load, conversion with save, and on
// failure the undo.
uint32_t hbaChapConv_convert(hbaEntry_t *hba, int clean) {
    APP_TRACE_ENTERING();
    (void)clean;  // only the conversion without the clean pass is offered
    if (hba == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    // A table not flagged for conversion is a success with nothing done, so callers can invoke
    // this without checking the flag themselves.
    if (hba->ChapTbl.need_conv != 1) return NARL_STATUS_SUCCESS;
    const int inst = instanceOf(*hba);
    if (hba->BootcodeInfo.BootcodeData.BootcodeValid == HBA_BOOTCODE_FW_TOO_OLD) {
        APP_TRACE(TRACE_RESULT, kFwTooOld, inst);
        APP_TRACE(TRACE_RESULT, "%s", kFwTooOldTail);
        return NARL_STATUS_CORE_ERR_NO_FW_SUPPORT;
    }
    if (hbaBootcode_IsEnabled(hba) != 0) {
        APP_TRACE(TRACE_RESULT, kBootEnabled, inst);
        for (const char *line : kBootEnabledTail) APP_TRACE(TRACE_RESULT, "%s", line);
        return NARL_STATUS_CORE_ERR_BOOTCODE_ENABLED;
    }

    // This must precede the conversion, because re-pointing overwrites the old indexes and they
    // could not be recovered from the targets afterwards.
    const TargetReferences before = targetReferences(*hba);
    // The adapter's own table, without the load's placeholder: what is
    // converted and written is exactly what the adapter holds.
    const uint32_t loaded = hbaChap_LoadTbl_NoMod(static_cast<uint32_t>(inst));
    // XRMGT_CHAP_NOT_UPDATED is accepted like success, and the conversion goes ahead on the table
    // in memory.
    if (loaded != NARL_STATUS_SUCCESS && loaded != XRMGT_CHAP_NOT_UPDATED) {
        APP_TRACE(TRACE_ERROR, "inst %d CHAP table could not be read for the conversion: 0x%x\n",
                  inst, loaded);
        hba->ChapTbl.need_conv = 1;
        return loaded;
    }

    TargetReferences converted;
    const uint32_t status = convertAndSave(*hba, converted);
    if (status == NARL_STATUS_SUCCESS) return NARL_STATUS_SUCCESS;

    // Nothing of a failed conversion stays in memory: the operation that
    // asked for it stops, and the table is offered for conversion again.
    restoreTargetReferences(*hba, before, converted);
    // The target indexes are put back first, then the table is read again to replace the
    // rearranged records, so that indexes and slots agree. A failure of this read is only traced;
    // the caller gets the status of the conversion.
    const uint32_t reloaded = hbaChap_LoadTbl_NoMod(static_cast<uint32_t>(inst));
    APP_TRACE(TRACE_ENTRY, "inst %d CHAP table read again after the failed conversion: 0x%x\n",
              inst, reloaded);
    // Set after the reload, so that whatever the load does to the flag, the table stays marked for
    // conversion.
    hba->ChapTbl.need_conv = 1;
    return status;
}

// Goes straight to the rearrangement and save, without the conversion flag, firmware or boot
// checks. The snapshot is dropped, so after a failure the changed targets and table remain in
// memory as they are.
uint32_t do_convert_save(hbaEntry_t *hba) {
    if (hba == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    TargetReferences converted;
    return convertAndSave(*hba, converted);
}

// Rearranges the table and the target indexes in memory only; saving is left to the caller. The
// steps depend on their order: user slots are freed before entries need them, and reserved slots
// are cleared of misplaced entries before bidirectional ones are brought in. A failing step
// returns at once and leaves earlier steps in place, so undoing them is also up to the caller.
uint32_t convertCHAP(hbaEntry_t *hba) {
    APP_TRACE_ENTERING();
    if (hba == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    HBACHAPTBL &table = hba->ChapTbl;
    const uint32_t size = tableSizeOf(hba);
    // A table without user slots has nowhere to move entries to, so it is left alone and reported
    // as success.
    if (size <= HBACHAP_FIRST_USER_SLOT) return NARL_STATUS_SUCCESS;

    uint32_t status = placePlaceholder(table, size);
    if (status != NARL_STATUS_SUCCESS) return status;
    // Merging duplicates first releases user slots that the boot claims and evictions below may
    // need.
    clean_NRA_dups(hba);

    const BOOTCODEDATA &boot = hba->BootcodeInfo.BootcodeData;
    status = claimBootSlot(*hba, boot.PriID, kPrimaryBootSlot, size, kPrimaryNotMoved);
    if (status != NARL_STATUS_SUCCESS) return status;
    status = claimBootSlot(*hba, boot.SecID, kSecondaryBootSlot, size, kSecondaryNotMoved);
    if (status != NARL_STATUS_SUCCESS) return status;

    for (uint32_t slot : kBootBidiSlots) {
        // Empty slots and entries that are already bidirectional stay. Only live one-way entries
        // leave slots 3 and 4, and their targets follow them.
        if (!hbaChap_isLive(table.ct[slot]) || hbaChap_isBidi(table.ct[slot]->ce)) continue;
        status = evict(*hba, slot, size, true);
        if (status != NARL_STATUS_SUCCESS) return status;
    }
    for (uint32_t slot : kBootCopySlots) {
        if (table.ct[slot] == nullptr || !hbaChap_isBidi(table.ct[slot]->ce)) continue;
        status = evict(*hba, slot, size, false);
        if (status != NARL_STATUS_SUCCESS) return status;
    }
    // An entry just moved out of a reserved slot may equal one already in the user area, so
    // duplicates are merged once more before the boot copies look for a matching user entry.
    clean_NRA_dups(hba);

    for (uint32_t slot : kBootCopySlots) {
        status = replicateBootCopy(*hba, slot, size);
        if (status != NARL_STATUS_SUCCESS) return status;
    }
    // With slots 3 and 4 free and live bidirectional entries at user slots 40 and 55, 40 moves to
    // 3 and then 55 moves to 4. A reserved slot that is already live is kept.
    for (uint32_t slot : kBootBidiSlots) {
        if (hbaChap_isLive(table.ct[slot])) continue;
        const uint32_t source = lowestLiveBidiUserSlot(table, size);
        // If no entry is left for slot 3 there is none for slot 4 either, so the loop ends instead
        // of searching again.
        if (source == HBACHAP_ANY_SLOT) break;
        // A fixed destination makes moveRecord skip its search for a free slot. Any record still
        // held there is not live, and it is exchanged into the source slot.
        uint32_t dest = slot;
        const uint32_t moved = moveRecord(source, table, dest, size);
        if (moved != NARL_STATUS_SUCCESS) {
            APP_TRACE(TRACE_ERROR, kBidiNotMoved, static_cast<int>(source),
                      static_cast<int>(slot));
            return rearrangementFailure(moved);
        }
    }
    return NARL_STATUS_SUCCESS;
}

// Adds the null checks that moveRecord, which takes references, cannot make. The table comes from
// ct but its size from hba, so the two must belong to the same port.
uint32_t moveCHAP_only(uint32_t src, HBACHAPTBL *ct, uint32_t *dest, hbaEntry_t *hba) {
    if (ct == nullptr || dest == nullptr) return NARL_STATUS_CORE_ERR_INV;
    return moveRecord(src, *ct, *dest, tableSizeOf(hba));
}

void ddbAdjust(hbaEntry_t *hba, uint32_t oldIdx, uint32_t newIdx) {
    repoint(hba, oldIdx, newIdx, false);
}

// Leaves the primary and secondary boot targets on their current index, where ddbAdjust would move
// them along with the others.
void ddbAdjust_nonBoot(hbaEntry_t *hba, uint32_t oldIdx, uint32_t newIdx) {
    repoint(hba, oldIdx, newIdx, true);
}

void clean_NRA_dups(hbaEntry_t *hba) {
    if (hba == nullptr) return;
    HBACHAPTBL &table = hba->ChapTbl;
    const uint32_t size = tableSizeOf(hba);
    // At least one user slot must exist, since reserved slots are not examined here and may hold
    // the same credentials as a user entry.
    if (size < HBACHAP_FIRST_USER_SLOT + 1) return;
    for (uint32_t i = HBACHAP_FIRST_USER_SLOT; i < size; ++i) {
        if (!hbaChap_isLive(table.ct[i])) continue;
        // Comparing only with later slots makes the lowest one survive. If 40, 45 and 50 are
        // equal, 45 and 50 are emptied and their targets all refer to 40.
        for (uint32_t j = i + 1; j < size; ++j) {
            if (!hbaChap_isLive(table.ct[j]) || compareChap(table.ct[i]->ce, table.ct[j]->ce) != 0)
                continue;
            APP_TRACE(TRACE_DETAIL, "CHAP slot %u (%.*s) is a duplicate of slot %u\n", j,
                      static_cast<int>(sizeof table.ct[j]->ce.ChapName), table.ct[j]->ce.ChapName,
                      i);
            // The record stays held (entries unchanged) until the save
            // writes the empty entry and releases it.
            hbaChap_emptyRecord(table, *table.ct[j]);
            // Boot targets are included here, since the emptied slot no longer holds credentials
            // for any target that named it.
            ddbAdjust(hba, j, i);
        }
    }
}
