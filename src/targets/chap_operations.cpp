// The operations that change a port's CHAP table (see the header).
#include "targets/chap_operations.h"

#include <cstdlib>
#include <cstring>

#include "core/core_utils.h"
#include "core/session_modes.h"
#include "core/status_codes.h"
#include "core/trace.h"
#include "framework/menu_pause.h"
#include "hba/param_prompts.h"
#include "hba/port_table.h"
#include "hba/save_questions.h"
#include "hba/save_reset.h"
#include "narl/narl.h"
#include "targets/chap_params.h"
#include "targets/chap_records.h"
#include "targets/chap_table.h"
#include "targets/target_ids.h"
#include "targets/target_prompts.h"
#include "targets/target_save.h"
#include "xrm/xrm.h"

namespace {

// Adds, edits, deletes and links the entries of a port's in-memory CHAP table, as console
// dialogues and as command-line forms. A dialogue gets its port from dialoguePort, which also
// settles the conversion question, fills the shared CHAPParam rows from prompts and makes no port
// save itself. A _CL form works on values already given, refuses a table that still needs
// conversion and can end with HBA_SaveHBASettings. Both store values through ParamsToCHAP, delete
// through hbaChap_DeleteByInst and link through linkTarget, which first lets bootTgtMirrorChap
// pick the slot the target has to refer to.
constexpr uint32_t kShortSecret = 12;
constexpr uint32_t kPrimaryBootSlot = 1;
constexpr uint32_t kSecondaryBootSlot = 2;
// The top bit says that a boot byte is set and the low seven bits hold the target id: 0x85 names
// target 5, while 0x05 names none.
constexpr uint8_t kBootByteSet = 0x80;
constexpr uint8_t kBootByteSlotMask = 0x7F;
// The selection prompts' answers (chap_table.h).
constexpr uint32_t kSelected = 1;
// Edit, delete and the command-line forms treat this like kSelected; the link dialogue accepts
// kSelected alone.
constexpr uint32_t kSelectedAfterWarning = 2;
constexpr uint32_t kSelectNothing = 3;
constexpr uint32_t kSelectNoChap = 4;

constexpr const char kInvalidInput[] = "Invalid input.\n";
constexpr const char kInvalidHba[] = "The HBA specified is invalid.\n\n";
constexpr const char kNoInstance[] = "No HBA Instance specified.\n\n";
constexpr const char kRemovingDefaultBidi[] =
    "CHAP Secret entered is NULL, removing default BIDI entry.\n";

void pauseWhenAsked() {
    if (checkPause() == NARL_STATUS_SUCCESS) menuPause(nullptr);
}

// The option bit decides, not CHAPTableIndex: unlinking clears the bit but leaves the old index in
// place, so the index alone may point at an entry the target no longer uses.
bool usesChap(const DEVICEENTRYISCSI *dev) {
    return dev != nullptr && (dev->DeviceInfo.iSCSIOptions & XRM_ISCSI_OPT_CHAP) != 0;
}

DEVICEENTRYISCSI *targetDev(hbaEntry_t *hba, uint32_t targetId) {
    // The range test comes before the table is indexed. It also catches a negative id cast to
    // unsigned, as -1 becomes 4294967295.
    if (hba == nullptr || hba->TgtTbl == nullptr || targetId >= HBA_MAX_TARGETS) return nullptr;
    return hba->TgtTbl[targetId].dev;
}

// Whether a boot-target byte names targetId.
bool bootByteNames(uint8_t bootByte, uint32_t targetId) {
    return (bootByte & kBootByteSet) != 0 && (bootByte & kBootByteSlotMask) == targetId;
}

bool slotDiffers(const HBACHAPTBL &table, uint32_t slot, uint32_t c) {
    const HBACHAPENTRY *copy = table.ct[slot];
    const HBACHAPENTRY *chosen = table.ct[c];
    // When there is nothing valid to compare, the slots count as different, so the caller goes on
    // to make a copy instead of relying on a deleted or empty one.
    if (!hbaChap_isLive(copy) || chosen == nullptr) return true;
    return compareCHAP(copy->ce, chosen->ce) != 0;
}

// The boot copy in slot dest made from slot *c, unless it is that entry
// already; *c becomes dest.
uint32_t copyUnlessEqual(hbaEntry_t *hba, uint32_t *c, uint32_t dest) {
    // If the target already refers to its boot copy there is nothing to do. Otherwise, with *c 7
    // and dest 1, an equal live entry in slot 1 only changes *c to 1, and a different one is
    // replaced through goCopyChap.
    if (*c == dest) return NARL_STATUS_SUCCESS;
    if (slotDiffers(hba->ChapTbl, dest, *c)) return goCopyChap(hba, c, dest);
    *c = dest;
    return NARL_STATUS_SUCCESS;
}

void setValue(uint32_t row, const char *text) {
    if (CHAPParam[row].set != nullptr) CHAPParam[row].set(text);
}

// The slot of an entry an operation fills, as it was before: an abandoned
// or refused add puts it back, so nothing of it is left in the table.
class SlotUndo {
public:
    // Has to be constructed before recordAt fills the slot; otherwise a new record would be taken
    // for one that was there before, and restore would not remove it.
    SlotUndo(HBACHAPTBL &table, uint32_t slot) : table_(table), slot_(slot) {
        wasEmpty_ = table.ct[slot] == nullptr;
        if (!wasEmpty_) before_ = *table.ct[slot];
        tableModified_ = table.modified;
    }
    // The saved copy can hold a CHAP secret, so it is wiped when the operation ends, whether or
    // not it was restored.
    ~SlotUndo() { std::memset(&before_, 0, sizeof before_); }
    SlotUndo(const SlotUndo &) = delete;
    SlotUndo &operator=(const SlotUndo &) = delete;
    void restore() {
        if (wasEmpty_) {
            if (table_.ct[slot_] != nullptr) {
                // The record may already hold a typed secret, so its memory is cleared before it
                // is freed.
                std::memset(table_.ct[slot_], 0, sizeof(HBACHAPENTRY));
                std::free(table_.ct[slot_]);
                table_.ct[slot_] = nullptr;
                // Balances the increment recordAt made when it created the record.
                --table_.entries;
            }
        } else if (table_.ct[slot_] != nullptr) {
            *table_.ct[slot_] = before_;
        }
        // Puts back the table's earlier mark, so changes pending from before the operation stay
        // pending and the abandoned one adds none.
        table_.modified = tableModified_;
    }

private:
    // Held by reference, so the table has to outlive this object.
    HBACHAPTBL &table_;
    uint32_t slot_;
    bool wasEmpty_ = true;
    HBACHAPENTRY before_{};
    int32_t tableModified_ = 0;
};

// The record of slot, made when the slot is empty: NULL without memory.
HBACHAPENTRY *recordAt(HBACHAPTBL &table, uint32_t slot) {
    // A reference to the table's own pointer: the assignment below puts the new record straight
    // into the slot, and the table owns it from then on.
    HBACHAPENTRY *&record = table.ct[slot];
    if (record == nullptr) {
        record = hbaChap_newRecord(nullptr);
        if (record == nullptr) return nullptr;
        ++table.entries;
    }
    return record;
}

void makeLocal(CHAPENTRY &ce) {
    // The remainder by 64 keeps the low six bits, as the mask in makeBidi does: 0xC5 becomes 0x05
    // before the local flag is set. Clearing the top two bits first removes an earlier type from a
    // reused record.
    ce.Flags = static_cast<uint8_t>((ce.Flags % 64u) | XRM_CHAP_FLAG_LOCAL);
}
void makeBidi(CHAPENTRY &ce) {
    ce.Flags = static_cast<uint8_t>((ce.Flags & 0x3Fu) | XRM_CHAP_FLAG_BIDI);
}

// The re-enter question of the short-secret rule: true for yes; false for
// no, an empty line or the end of input (the secret is accepted as is).
bool askReenterSecret() {
    // Text that is neither yes, no nor empty asks again. The end of input has to leave the loop,
    // since no later read could answer the question.
    for (;;) {
        APP_TRACE(TRACE_RESULT, "Do you wish to re-enter the CHAP secret? (no will accept as is): ");
        char answer[HBA_ANSWER_SIZE] = {};
        if (!HBA_readAnswer(answer, sizeof answer)) return false;
        if (mevo_CoreIsEmpty(answer) != 0 || mevo_CoreIsNo(answer) != 0) return false;
        if (mevo_CoreIsYes(answer) != 0) return true;
    }
}

// The short-secret rule of the dialogues: while the secret is short and the
// user wants to, the secret alone is asked again. 0, or 100 when input ended
// at the secret's prompt.
uint32_t shortSecretDialogue(CHAPENTRY &ce) {
    // The order matters: the question is asked only after the warning was printed. Each new secret
    // is tested again, so the loop ends with a secret of 12 or more characters, a missing one, or
    // a user who keeps the short one.
    while (hbaChap_warnShortSecret() && askReenterSecret()) {
        const uint32_t read = HBA_readGrp(CHAP_GRP_SECRET_AGAIN, CHAPParam, &ce);
        if (read != NARL_STATUS_SUCCESS) return read;
    }
    return NARL_STATUS_SUCCESS;
}

void traceHeldSlots(const HBACHAPTBL &table) {
    for (uint32_t slot = 0; slot < HBA_MAX_CHAP_SLOTS; ++slot) {
        // Deleted records still occupy their slot and are listed as well; only slots without a
        // record are passed over.
        if (table.ct[slot] == nullptr) continue;
        // The precision limits the output to the name field less one byte, so a name without a
        // terminator cannot make the trace read past it.
        APP_TRACE(TRACE_ENTRY, "chapIndex=%d ChapName=\"%.*s\"\n", static_cast<int>(slot),
                  static_cast<int>(sizeof table.ct[slot]->ce.ChapName - 1),
                  table.ct[slot]->ce.ChapName);
    }
}

// The conversion question of a dialogue: true when the dialogue goes on.
bool conversionAllows(hbaEntry_t *hba) {
    if (hba->ChapTbl.need_conv != 1) return true;
    if (hbaChap_offerConversion(hba)) return true;
    // The pause is done here, so the dialogues can return at once when they get no port.
    menuPause(nullptr);
    return false;
}

// The port a dialogue works on, or none when the dialogue ends at once with
// result: an unknown port prints the dialogue's text (the default BIDI
// dialogue says "No HBA Instance specified.", the others that the HBA is
// invalid), pauses and gives unknownPort; a refused or failed conversion
// gives 0.
hbaEntry_t *dialoguePort(uint32_t inst, uint32_t unknownPort, uint32_t &result,
                         bool noInstanceText = false) {
    hbaEntry_t *hba = HBA_getHBAByInst(inst);
    if (hba == nullptr) {
        if (noInstanceText) {
            APP_TRACE(TRACE_RESULT, "%s", kNoInstance);
        } else {
            APP_TRACE(TRACE_ERROR, "%s", kInvalidHba);
        }
        menuPause(nullptr);
        result = unknownPort;
        return nullptr;
    }
    if (!conversionAllows(hba)) {
        result = NARL_STATUS_SUCCESS;
        return nullptr;
    }
    // result is written only on the paths that return no port; here the caller's initial value
    // stands.
    return hba;
}

bool hasName(const HBACHAPENTRY *record) {
    return record != nullptr && record->ce.ChapName[0] != '\0';
}

// Links target targetId to CHAP slot c (mirrored for boot targets).
uint32_t linkTarget(hbaEntry_t *hba, uint32_t targetId, uint32_t c) {
    DEVICEENTRYISCSI *dev = targetDev(hba, targetId);
    if (dev == nullptr) return NARL_STATUS_CORE_ERR_TGT_INV;
    // Comes before any change to the target because it can fail and can replace c. Linking the
    // primary boot target to slot 7, for example, stores index 1 below, the slot of its own copy.
    const uint32_t mirrored = bootTgtMirrorChap(hba, targetId, &c);
    if (mirrored != NARL_STATUS_SUCCESS) return mirrored;
    dev->CHAPTableIndex = static_cast<uint16_t>(c);
    dev->DeviceInfo.iSCSIOptions =
        static_cast<uint16_t>(dev->DeviceInfo.iSCSIOptions | XRM_ISCSI_OPT_CHAP);
    hba->TgtTbl[targetId].modified = 1;
    // The table is marked along with the target even if no CHAP record changed.
    hba->ChapTbl.modified = 1;
    return NARL_STATUS_SUCCESS;
}

void unlinkTarget(hbaEntry_t *hba, uint32_t targetId) {
    DEVICEENTRYISCSI *dev = targetDev(hba, targetId);
    if (dev == nullptr) return;
    // Only the CHAP bit goes; CHAPTableIndex keeps its old value, which is why usesChap looks at
    // the bit.
    dev->DeviceInfo.iSCSIOptions =
        static_cast<uint16_t>(dev->DeviceInfo.iSCSIOptions & ~XRM_ISCSI_OPT_CHAP);
    hba->TgtTbl[targetId].modified = 1;
    hba->ChapTbl.modified = 1;
}

}  // namespace

// ---- Applying values and deleting -------------------------------------------------------

uint32_t ParamsToCHAP(paramEntry_t *table, uint32_t idx, uint32_t inst) {
    hbaEntry_t *hba = HBA_getHBAByInst(inst);
    if (hba == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (table == nullptr || idx >= HBA_MAX_CHAP_SLOTS) return NARL_STATUS_CORE_ERR_INV;
    HBACHAPTBL &chap = hba->ChapTbl;
    // An empty slot gets a record here even if no row below has a value to store. Callers that may
    // have to give up take a SlotUndo first.
    HBACHAPENTRY *record = recordAt(chap, idx);
    if (record == nullptr) return NARL_STATUS_CORE_ERR_MEMFAIL;
    uint32_t status = NARL_STATUS_SUCCESS;
    for (uint32_t i = 0; table[i].id != PARAM_END_ID; ++i) {
        paramEntry_t &row = table[i];
        // A row without a check or a store function, or whose check does not succeed, is skipped
        // and the record keeps its present value for that field. This is how an edit changes some
        // fields and leaves the others.
        if (row.check == nullptr || row.toIFW == nullptr || row.check() != NARL_STATUS_SUCCESS)
            continue;
        status = row.toIFW(&record->ce, nullptr);
        // Stops at the first value that cannot be stored. Rows already handled stay in the record,
        // so a caller that wants all or nothing has to restore the slot itself.
        if (status != NARL_STATUS_SUCCESS) {
            APP_TRACE(900, "DBG:error putting value in CHAP\n");
            return status;
        }
        // Set for each stored value, not once at the start, so a call that stores nothing leaves
        // the marks alone. Storing a value also brings a deleted record back into use.
        chap.modified = 1;
        record->modified = 1;
        record->deleted = 0;
    }
    return status;
}

uint32_t hbaChap_DeleteChapFromDDB(hbaEntry_t *hba, uint32_t idx) {
    if (hba == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // Without a target table there are no references to clear, so this counts as success.
    if (hba->TgtTbl == nullptr) return NARL_STATUS_SUCCESS;
    for (uint32_t slot = 0; slot < HBA_MAX_TARGETS; ++slot) {
        DEVICEENTRYISCSI *dev = hba->TgtTbl[slot].dev;
        // The CHAP bit is tested as well as the index, so an unlinked target that still carries
        // the old index is neither changed nor marked modified.
        if (!usesChap(dev) || dev->CHAPTableIndex != idx) continue;
        dev->DeviceInfo.iSCSIOptions =
            static_cast<uint16_t>(dev->DeviceInfo.iSCSIOptions & ~XRM_ISCSI_OPT_CHAP);
        hba->TgtTbl[slot].modified = 1;
    }
    return NARL_STATUS_SUCCESS;
}

uint32_t hbaChap_DeleteByInst(uint32_t inst, uint32_t idx) {
    hbaEntry_t *hba = HBA_getHBAByInst(inst);
    if (hba == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    // The range test guards the array access. A slot already deleted is refused like an empty one,
    // so a second delete of the same slot gives NARL_STATUS_CORE_ERR_NO_CHAP.
    if (idx >= HBA_MAX_CHAP_SLOTS || !hbaChap_isLive(hba->ChapTbl.ct[idx]))
        return NARL_STATUS_CORE_ERR_NO_CHAP;
    HBACHAPENTRY &record = *hba->ChapTbl.ct[idx];
    // The record is emptied but stays in its slot, and the table keeps its pointer to it.
    hbaChap_emptyRecord(hba->ChapTbl, record);
    record.ce.Flags = 0;
    // Targets that used the slot lose their CHAP bit too; otherwise they would go on referring to
    // an emptied entry.
    return hbaChap_DeleteChapFromDDB(hba, idx);
}

bool hbaChap_warnShortSecret() {
    // Looks at the secret's parameter value and not at a record, so it has to be called while the
    // operation's values are still held.
    const char *secret = hbaChap_secretValue();
    if (secret == nullptr) {
        APP_TRACE(TRACE_ENTRY, "Unexpected NULL for chap secret\n");
        return false;
    }
    // A secret of 11 characters warns and one of 12 does not. An empty secret has length 0 and
    // warns too.
    if (std::strlen(secret) >= kShortSecret) return false;
    APP_TRACE(TRACE_RESULT,
              "Warning: CHAP secret is less than the 12 characters (bytes)\n"
              "indicated in the iSCSI Specification (RFC 3720). The recommended\n"
              "minimum CHAP secret length is 12 characters.\n");
    return true;
}

// ---- Dialogues --------------------------------------------------------------------------

uint32_t hbaChap_AddByInst(uint32_t inst) {
    APP_TRACE_ENTERING();
    uint32_t result = NARL_STATUS_SUCCESS;
    hbaEntry_t *hba = dialoguePort(inst, NARL_STATUS_CORE_ERR_NO_HBA, result);
    if (hba == nullptr) return result;
    HBACHAPTBL &table = hba->ChapTbl;
    uint32_t slot = 0;
    // A result other than 0 means there is no free slot, and slot is then not used.
    if (FindAvailableChap(&table, hbaChap_tableSize(hba), &slot) != 0) {
        APP_TRACE(TRACE_RESULT, "CHAP Table is full.  Cannot add entry.\n");
        menuPause(nullptr);
        return NARL_STATUS_SUCCESS;
    }
    const ChapParamOperation values(ChapParamOperation::FreshValues);
    // Taken before recordAt, so that an abandoned dialogue can remove a new record or bring back
    // the deleted one that held the slot.
    SlotUndo undo(table, slot);
    HBACHAPENTRY *record = recordAt(table, slot);
    if (record == nullptr) {
        menuPause(nullptr);
        return NARL_STATUS_CORE_ERR_MEMFAIL;
    }
    makeLocal(record->ce);
    // The rows are shared by all CHAP operations, so name, secret and BIDI get their starting
    // values before the prompts run.
    setValue(CHAP_ROW_NAME, "");
    setValue(CHAP_ROW_SECRET, "");
    setValue(CHAP_ROW_BIDI, "off");
    // The short-secret question follows only if the whole group was read; the end of input in
    // either step abandons the entry.
    if (HBA_readGrp(CHAP_GRP_ENTRY, CHAPParam, &record->ce) != NARL_STATUS_SUCCESS ||
        shortSecretDialogue(record->ce) != NARL_STATUS_SUCCESS) {
        // Input ended: nothing of the entry is kept.
        undo.restore();
        menuPause(nullptr);
        return NARL_STATUS_SUCCESS;
    }
    const uint32_t applied = ParamsToCHAP(CHAPParam, slot, inst);
    if (applied == NARL_STATUS_CORE_ERR_NO_HBA) APP_TRACE(TRACE_ERROR, "%s", kInvalidHba);
    // Checked on the stored record after the values were applied. A nameless entry is deleted
    // again, and the dialogue still returns success because the user has seen the warning.
    if (!hasName(table.ct[slot])) {
        APP_TRACE(TRACE_WARNING, "CHAP entry has a NULL name and is invalid.\n");
        if (hbaChap_isLive(table.ct[slot])) hbaChap_DeleteByInst(inst, slot);
    }
    menuPause(nullptr);
    return NARL_STATUS_SUCCESS;
}

uint32_t hbaChap_Add() { return hbaChap_AddByInst(HBA_getCurrentInstance()); }

uint32_t hbaChap_AddDefBidiByInstance(uint32_t inst) {
    APP_TRACE_ENTERING();
    uint32_t result = NARL_STATUS_SUCCESS;
    hbaEntry_t *hba = dialoguePort(inst, NARL_STATUS_CORE_ERR_NO_HBA, result, true);
    if (hba == nullptr) return result;
    HBACHAPTBL &table = hba->ChapTbl;
    const ChapParamOperation values(ChapParamOperation::FreshValues);
    // Slot 0 may already hold a default BIDI entry; if input ends, that entry comes back with its
    // old secret and flags.
    SlotUndo undo(table, HBACHAP_DEFAULT_BIDI_SLOT);
    HBACHAPENTRY *record = recordAt(table, HBACHAP_DEFAULT_BIDI_SLOT);
    if (record == nullptr) {
        menuPause(nullptr);
        return NARL_STATUS_CORE_ERR_MEMFAIL;
    }
    makeBidi(record->ce);
    if (HBA_readGrp(CHAP_GRP_DEFAULT_BIDI, CHAPParam, &record->ce) != NARL_STATUS_SUCCESS) {
        undo.restore();
        menuPause(nullptr);
        return NARL_STATUS_SUCCESS;
    }
    // Set after the prompts and before ParamsToCHAP, so the name is empty and BIDI is on whatever
    // the rows held until then.
    setValue(CHAP_ROW_NAME, "");
    setValue(CHAP_ROW_BIDI, "on");
    const uint32_t applied = ParamsToCHAP(CHAPParam, HBACHAP_DEFAULT_BIDI_SLOT, inst);
    if (applied == NARL_STATUS_CORE_ERR_NO_HBA) APP_TRACE(TRACE_RESULT, "%s", kNoInstance);
    record = table.ct[HBACHAP_DEFAULT_BIDI_SLOT];
    // An empty secret is how the user removes the default BIDI entry: the stored length of 0 leads
    // to the delete below.
    if (record != nullptr && record->ce.ChapSecretLength == 0) {
        APP_TRACE(TRACE_RESULT, "%s", kRemovingDefaultBidi);
        if (hbaChap_isLive(record)) hbaChap_DeleteByInst(inst, HBACHAP_DEFAULT_BIDI_SLOT);
    }
    // Puts the shared BIDI row back to off, since this dialogue alone turned it on.
    setValue(CHAP_ROW_BIDI, "off");
    menuPause(nullptr);
    // Gives the status of storing the values, not that of a removal, which is not looked at.
    return applied;
}

uint32_t hbaChap_AddDefBidi() { return hbaChap_AddDefBidiByInstance(HBA_getCurrentInstance()); }

uint32_t hbaChap_EditChap() {
    APP_TRACE_ENTERING();
    const uint32_t inst = HBA_getCurrentInstance();
    uint32_t result = NARL_STATUS_SUCCESS;
    hbaEntry_t *hba = dialoguePort(inst, NARL_STATUS_SUCCESS, result);
    if (hba == nullptr) return result;
    const ChapParamOperation values(ChapParamOperation::FreshValues);
    uint32_t idx = 0;
    const uint32_t chosen = hbaChap_promptUserForChap(inst, &idx);
    if (chosen != kSelected && chosen != kSelectedAfterWarning) {
        // The boot warning of a choice that warns was printed by the choice.
        if (chosen == 0) APP_TRACE(TRACE_RESULT, "%s", kInvalidInput);
        menuPause(nullptr);
        return NARL_STATUS_SUCCESS;
    }
    HBACHAPENTRY *record = hba->ChapTbl.ct[idx];
    // The tests run left to right, so the record is known to exist before its entry is handed to
    // the prompts.
    if (record == nullptr ||
        HBA_readGrp(CHAP_GRP_ENTRY, CHAPParam, &record->ce) != NARL_STATUS_SUCCESS ||
        shortSecretDialogue(record->ce) != NARL_STATUS_SUCCESS) {
        menuPause(nullptr);
        return NARL_STATUS_SUCCESS;
    }
    ParamsToCHAP(CHAPParam, idx, inst);
    hbaChap_releaseParamValues();
    // Follows the change and passes the slot number, because targets refer to an entry by slot and
    // not by its contents.
    hbaTgt_ChapModified(hba, idx);
    menuPause(nullptr);
    return NARL_STATUS_SUCCESS;
}

uint32_t hbaChap_Delete() {
    APP_TRACE_ENTERING();
    const uint32_t inst = HBA_getCurrentInstance();
    uint32_t result = NARL_STATUS_SUCCESS;
    hbaEntry_t *hba = dialoguePort(inst, NARL_STATUS_SUCCESS, result);
    if (hba == nullptr) return result;
    // The held slots are traced before the choice and again after the delete, so the trace shows
    // both states of the table.
    traceHeldSlots(hba->ChapTbl);
    uint32_t idx = 0;
    const uint32_t chosen = hbaChap_promptUserForChap(inst, &idx);
    // The prompt has already given any boot warning, so a choice made after one is deleted like a
    // plain choice.
    if (chosen == kSelected || chosen == kSelectedAfterWarning) {
        if (hbaChap_DeleteByInst(inst, idx) == NARL_STATUS_CORE_ERR_NO_HBA)
            APP_TRACE(TRACE_ERROR, "%s", kInvalidHba);
    } else if (chosen == 0) {
        APP_TRACE(TRACE_ERROR, "%s", kInvalidInput);
    }
    traceHeldSlots(hba->ChapTbl);
    menuPause(nullptr);
    return NARL_STATUS_SUCCESS;
}

uint32_t promptUserToUpdate_BIDI_forTarget(hbaEntry_t *hba, uint32_t targetId) {
    DEVICEENTRYISCSI *dev = targetDev(hba, targetId);
    APP_TRACE(TRACE_RESULT, "Do you want to have bidi authentication? [y/n]: ");
    char answer[HBA_ANSWER_SIZE] = {};
    // At the end of input the target keeps its present BIDI setting, and that counts as success.
    if (!HBA_readAnswer(answer, sizeof answer)) return NARL_STATUS_SUCCESS;
    if (dev == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // Only the first character counts, so "yes" and "Y" both set the bit. An answer starting with
    // anything but y or n changes nothing and does not mark the target modified.
    if (answer[0] == 'y' || answer[0] == 'Y') {
        dev->DeviceInfo.iSCSIOptions =
            static_cast<uint16_t>(dev->DeviceInfo.iSCSIOptions | XRM_ISCSI_OPT_BIDI_CHAP);
    } else if (answer[0] == 'n' || answer[0] == 'N') {
        dev->DeviceInfo.iSCSIOptions =
            static_cast<uint16_t>(dev->DeviceInfo.iSCSIOptions & ~XRM_ISCSI_OPT_BIDI_CHAP);
    } else {
        return NARL_STATUS_SUCCESS;
    }
    hba->TgtTbl[targetId].modified = 1;
    return NARL_STATUS_SUCCESS;
}

uint32_t hbaChap_LinkToDDBByInst(uint32_t inst) {
    APP_TRACE_ENTERING();
    uint32_t result = NARL_STATUS_SUCCESS;
    hbaEntry_t *hba = dialoguePort(inst, NARL_STATUS_CORE_ERR_NO_HBA, result);
    if (hba == nullptr) return result;
    // Starts at -1 so that a prompt which returns without choosing a target is caught by the test
    // for a negative id below.
    int32_t targetId = -1;
    uint32_t status = HBATGT_readUserTGT(&targetId, HBATGT_LIST_ALL, hba, 1, 0);
    // Has its own message and leaves before an entry is asked for; the status goes back to the
    // caller.
    if (status == NARL_STATUS_CORE_ERR_BOOT_TARGET) {
        hbaTgt_PrintDDBNotEditable();
        menuPause(nullptr);
        return status;
    }
    if (status != NARL_STATUS_SUCCESS || targetId < 0) {
        APP_TRACE(TRACE_ERROR, "%s", kInvalidInput);
        menuPause(nullptr);
        return status;
    }
    const auto target = static_cast<uint32_t>(targetId);
    uint32_t idx = 0;
    const uint32_t chosen = hbaChap_promptUserForLocalChap(inst, &idx);
    if (chosen == kSelected) {
        status = linkTarget(hba, target, idx);
        // The BIDI question is asked only once the link is in place; a failed link skips it and
        // its status is returned.
        if (status == NARL_STATUS_SUCCESS &&
            promptUserToUpdate_BIDI_forTarget(hba, target) != NARL_STATUS_SUCCESS)
            APP_TRACE(TRACE_ERROR, "Unable to set BIDI value for target");
    } else if (chosen == kSelectNoChap) {
        unlinkTarget(hba, target);
    } else if (chosen == kSelectNothing) {
        APP_TRACE(TRACE_RESULT, "A chap entry needs to be added before ");
        APP_TRACE(TRACE_RESULT, "attempting to link to a target.\n");
    } else {
        APP_TRACE(TRACE_ERROR, "%s", kInvalidInput);
    }
    menuPause(nullptr);
    return status;
}

uint32_t hbaChap_LinkToDDB() { return hbaChap_LinkToDDBByInst(HBA_getCurrentInstance()); }

// ---- Boot targets' copies -----------------------------------------------------------------

uint32_t bootTgtMirrorChap(hbaEntry_t *hba, uint32_t targetId, uint32_t *c) {
    // On success *c holds the slot the target has to refer to, which may differ from the one
    // passed in. The range test is needed because *c indexes the table below.
    if (hba == nullptr || c == nullptr || *c >= HBA_MAX_CHAP_SLOTS) return NARL_STATUS_CORE_ERR_INV;
    const HBACHAPTBL &table = hba->ChapTbl;
    const BOOTCODEDATA &boot = hba->BootcodeInfo.BootcodeData;
    const bool primary = bootByteNames(boot.PriID, targetId);
    const bool secondary = bootByteNames(boot.SecID, targetId);
    // A boot target refers to its own copy, made when it differs.
    if (primary) return copyUnlessEqual(hba, c, kPrimaryBootSlot);
    if (secondary)
        return copyUnlessEqual(hba, c, kSecondaryBootSlot);
    if ((boot.SecID & kBootByteSet) != 0) return NARL_STATUS_SUCCESS;
    // Any other target refers to a user slot: the first live one equal to
    // the chosen entry, else a copy of it in a free one.
    const HBACHAPENTRY *chosen = table.ct[*c];
    if (chosen == nullptr) return NARL_STATUS_CORE_ERR_INV;
    const uint32_t size = hbaChap_tableSize(hba);
    // The table size comes from the port, so the search is also bounded by the length of the slot
    // array.
    for (uint32_t slot = HBACHAP_FIRST_USER_SLOT; slot < size && slot < HBA_MAX_CHAP_SLOTS; ++slot) {
        const HBACHAPENTRY *record = table.ct[slot];
        if (!hbaChap_isLive(record)) continue;
        // The lowest matching slot wins: if slots 5 and 9 hold equal entries and *c is 9, *c
        // becomes 5. A choice of boot copy 1 that equals slot 6 likewise becomes 6, which keeps
        // ordinary targets off the boot slots.
        if (slot == *c || compareCHAP(record->ce, chosen->ce) == 0) {
            *c = slot;
            return NARL_STATUS_SUCCESS;
        }
    }
    const uint32_t copied = goCopyChap(hba, c, HBACHAP_ANY_SLOT);
    return copied == 1 ? NARL_STATUS_SUCCESS : copied;
}

// ---- Command-line forms -------------------------------------------------------------------

uint32_t hbaChap_AddByInst_CL(uint32_t inst) {
    APP_TRACE_ENTERING();
    const ChapParamOperation values(ChapParamOperation::GivenValues);
    hbaEntry_t *hba = HBA_getHBAByInst(inst);
    if (hba == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    HBACHAPTBL &table = hba->ChapTbl;
    // The command line cannot ask the conversion question, so the operation is refused before
    // anything changes.
    if (table.need_conv == 1) return NARL_STATUS_CORE_ERR_CHAP_CONV;
    uint32_t slot = 0;
    if (FindAvailableChap(&table, hbaChap_tableSize(hba), &slot) != 0)
        return NARL_STATUS_CORE_ERR_CHAP_TBL_FULL;
    SlotUndo undo(table, slot);
    HBACHAPENTRY *record = recordAt(table, slot);
    if (record == nullptr) return NARL_STATUS_CORE_ERR_MEMFAIL;
    makeLocal(record->ce);
    // Just a warning here: the result is not used, and a short secret is stored as given.
    hbaChap_warnShortSecret();
    uint32_t status = ParamsToCHAP(CHAPParam, slot, inst);
    // Unlike the dialogue, a missing name is an error here, and the undo below takes the entry out
    // instead of deleting it.
    if (status == NARL_STATUS_SUCCESS && !hasName(table.ct[slot])) {
        APP_TRACE(TRACE_WARNING, "CHAP entry has a NULL name and is invalid.\n");
        status = NARL_STATUS_CORE_ERR_INV;
    }
    // Nothing was saved yet, so restoring the slot and the table's mark leaves no trace of the
    // refused add.
    if (status != NARL_STATUS_SUCCESS) {
        undo.restore();
        return status;
    }
    return HBA_SaveHBASettings(inst);
}

uint32_t hbaChap_AddDefBidi_CL(uint32_t inst) {
    APP_TRACE_ENTERING();
    const ChapParamOperation values(ChapParamOperation::GivenValues);
    hbaEntry_t *hba = HBA_getHBAByInst(inst);
    if (hba == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    HBACHAPTBL &table = hba->ChapTbl;
    if (table.need_conv == 1) return NARL_STATUS_CORE_ERR_CHAP_CONV;
    HBACHAPENTRY *record = recordAt(table, HBACHAP_DEFAULT_BIDI_SLOT);
    if (record == nullptr) return NARL_STATUS_CORE_ERR_MEMFAIL;
    makeBidi(record->ce);
    const uint32_t status = ParamsToCHAP(CHAPParam, HBACHAP_DEFAULT_BIDI_SLOT, inst);
    record = table.ct[HBACHAP_DEFAULT_BIDI_SLOT];
    // Goes by the length stored in the record, not by the values given, so an existing secret
    // counts when none was passed.
    if (record != nullptr && record->ce.ChapSecretLength != 0) {
        if (status != NARL_STATUS_SUCCESS) return status;
        return HBA_SaveHBASettings(inst);
    }
    APP_TRACE(TRACE_RESULT, "%s", kRemovingDefaultBidi);
    if (hbaChap_isLive(record)) hbaChap_DeleteByInst(inst, HBACHAP_DEFAULT_BIDI_SLOT);
    return status;
}

uint32_t hbaChap_EditChap_CL(uint32_t inst, uint32_t n) {
    APP_TRACE_ENTERING();
    const ChapParamOperation values(ChapParamOperation::GivenValues);
    hbaEntry_t *hba = HBA_getHBAByInst(inst);
    if (hba == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (hba->ChapTbl.need_conv == 1) return NARL_STATUS_CORE_ERR_CHAP_CONV;
    uint32_t idx = 0;
    // n is the number of an entry as the user gives it, not a slot; the translation puts the slot
    // into idx and answers with the same codes as the selection prompts.
    const uint32_t chosen = hbaChap_TranslateEntryToIdx(hba, n, &idx);
    if (chosen == 0) {
        APP_TRACE(TRACE_RESULT, "%s", kInvalidInput);
        return NARL_STATUS_CORE_ERR_INV;
    }
    // Any other code is passed on as the command's result.
    if (chosen != kSelected && chosen != kSelectedAfterWarning) return chosen;
    hbaChap_warnShortSecret();
    uint32_t status = ParamsToCHAP(CHAPParam, idx, inst);
    if (status == NARL_STATUS_SUCCESS) {
        // Done before the save, so that what it changes for the targets is part of the same save.
        hbaTgt_ChapModified(hba, idx);
        status = HBA_SaveHBASettings(inst);
    }
    pauseWhenAsked();
    return status;
}

uint32_t hbaChap_Delete_CL(uint32_t inst, uint32_t n) {
    APP_TRACE_ENTERING();
    const ChapParamOperation values(ChapParamOperation::GivenValues);
    hbaEntry_t *hba = HBA_getHBAByInst(inst);
    if (hba == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (hba->ChapTbl.need_conv == 1) return NARL_STATUS_CORE_ERR_CHAP_CONV;
    uint32_t idx = 0;
    const uint32_t chosen = hbaChap_TranslateEntryToIdx(hba, n, &idx);
    if (chosen == 0) return NARL_STATUS_CORE_ERR_INV;
    if (chosen != kSelected && chosen != kSelectedAfterWarning) return chosen;
    // Also unlinks the targets that used the entry, so the one save below covers both the table
    // and the targets.
    const uint32_t deleted = hbaChap_DeleteByInst(inst, idx);
    if (deleted != NARL_STATUS_SUCCESS) return deleted;
    return HBA_SaveHBASettings(inst);
}

uint32_t hbaChap_LinkToDDB_CL(uint32_t inst, uint32_t n, int32_t targetId, uint32_t bidi) {
    APP_TRACE_ENTERING();
    const ChapParamOperation values(ChapParamOperation::GivenValues);
    hbaEntry_t *hba = HBA_getHBAByInst(inst);
    if (hba == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    if (hba->ChapTbl.need_conv == 1) return NARL_STATUS_CORE_ERR_CHAP_CONV;
    const uint32_t verdict = HBATGT_verifyTgt(targetId, HBATGT_LIST_ALL, hba, 0, 0, 0);
    // A general invalid result is turned into the target-specific one, so the caller can tell a
    // bad target from a bad CHAP entry.
    if (verdict == NARL_STATUS_CORE_ERR_INV) return NARL_STATUS_CORE_ERR_TGT_INV;
    if (verdict != NARL_STATUS_SUCCESS) return verdict;
    const auto target = static_cast<uint32_t>(targetId);
    // Checked once here, so the target can be used below without another test.
    if (targetDev(hba, target) == nullptr) return NARL_STATUS_CORE_ERR_TGT_INV;
    // 0 is not an entry number but asks to remove the target's CHAP; bidi is not looked at in that
    // case.
    if (n == 0) {
        unlinkTarget(hba, target);
    } else {
        uint32_t idx = 0;
        const uint32_t chosen = hbaChap_TranslateEntryToIdx(hba, n, &idx);
        if (chosen == 0) return NARL_STATUS_CORE_ERR_INV_CHAP;
        if (chosen != kSelected && chosen != kSelectedAfterWarning) return chosen;
        // The number may name a BIDI entry, so the type is checked before the link is made and the
        // target stays as it was on refusal.
        if (!hbaChap_isLocal(hba->ChapTbl.ct[idx]->ce)) {
            APP_TRACE(TRACE_RESULT, "Failed to assign CHAP to target.\n");
            APP_TRACE(TRACE_RESULT, "Note: Only local CHAP can be assigned to target.\n");
            return NARL_STATUS_CORE_ERR_INV_CHAP;
        }
        // A failed link returns before the BIDI bit is touched and before the save.
        const uint32_t linked = linkTarget(hba, target, idx);
        if (linked != NARL_STATUS_SUCCESS) return linked;
        // 1 (on) sets the target's BIDI bit and 2 (off) clears it; 0 (not
        // given) leaves it.
        DEVICEENTRYISCSI *dev = targetDev(hba, target);
        if (bidi == HBACHAP_LINK_BIDI_ON) {
            dev->DeviceInfo.iSCSIOptions =
                static_cast<uint16_t>(dev->DeviceInfo.iSCSIOptions | XRM_ISCSI_OPT_BIDI_CHAP);
        } else if (bidi == HBACHAP_LINK_BIDI_OFF) {
            dev->DeviceInfo.iSCSIOptions =
                static_cast<uint16_t>(dev->DeviceInfo.iSCSIOptions & ~XRM_ISCSI_OPT_BIDI_CHAP);
        }
    }
    // Shared by both branches, so removing a link is saved just like making one.
    const uint32_t saved = HBA_SaveHBASettings(inst);
    if (saved == NARL_STATUS_SUCCESS)
        APP_TRACE(TRACE_RESULT, "Successfully assigned CHAP to target.\n");
    pauseWhenAsked();
    return saved;
}
