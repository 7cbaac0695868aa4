// Choosing a target of a port at the console (see the header).
#include "targets/target_prompts.h"

#include <cstdint>
#include <cstring>

#include "core/status_codes.h"
#include "core/trace.h"
#include "framework/menu_engine.h"
#include "framework/menu_pause.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "narl/narl.h"
#include "targets/target_displays.h"
#include "targets/target_table.h"
#include "xrm/xrm.h"

namespace {

// An answer line: 127 characters at most.
constexpr size_t kAnswerSize = 128;

// An empty answer is refused here because parseTargetId would read it as ID 0. Signs and blanks
// fail too, so "-1" or "5 " never reaches the parser.
bool isAllDigits(const char *text) {
    if (*text == '\0') return false;
    for (const char *p = text; *p != '\0'; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// The ID that decimal digits name, when it is below 512.
bool parseTargetId(const char *digits, int32_t *targetId) {
    uint32_t value = 0;
    for (const char *p = digits; *p != '\0'; ++p) {
        value = value * 10 + static_cast<uint32_t>(*p - '0');
        // Testing after each digit keeps value at 511 or less before the next multiplication, so a
        // long answer cannot overflow. "512" goes 5, 51, 512 and fails at the last digit, while
        // "0007" gives 7.
        if (value >= HBATGT_ID_COUNT) return false;
    }
    *targetId = static_cast<int32_t>(value);
    return true;
}

uint32_t listCandidates(uint32_t inst, uint32_t mode, int activeOnly) {
    switch (mode) {
    case HBATGT_LIST_PERSISTENT:
        return HBATGT_genDispPersistTgts(inst, HBATGT_FORMAT_PRINT, activeOnly);
    case HBATGT_LIST_DYNAMIC:
        return HBATGT_displayDynamicTgts(inst, activeOnly);
    case HBATGT_LIST_BOOTABLE:
        return HBATGT_genDispPersistBootableTgts(inst, HBATGT_FORMAT_PRINT, activeOnly, -1);
    default: {
        // Both lists run before either result is tested, so an empty persistent list does not hide
        // the dynamic one. If one part gives 112 and the other 0, the result is 0 and the prompt
        // follows.
        const uint32_t persistent = HBATGT_genDispPersistTgts(inst, HBATGT_FORMAT_PRINT, activeOnly);
        const uint32_t dynamic = HBATGT_displayDynamicTgts(inst, activeOnly);
        const bool noneAtAll = persistent == NARL_STATUS_CORE_ERR_NOCOUNT &&
                               dynamic == NARL_STATUS_CORE_ERR_NOCOUNT;
        return noneAtAll ? NARL_STATUS_CORE_ERR_NOCOUNT : NARL_STATUS_SUCCESS;
    }
    }
}

}  // namespace

uint32_t HBATGT_verifyTgt(int32_t targetId, uint32_t mode, hbaEntry_t *entry, int editable,
                          int message, int activeOnly) {
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    const auto inst = static_cast<uint32_t>(entry->tableInst);
    // The ID is checked for the mode before it is used as an index into TgtTbl below.
    if (HBATGT_checkTGTID(inst, targetId, mode) != NARL_STATUS_SUCCESS)
        return NARL_STATUS_CORE_ERR_INV;
    if (entry->TgtTbl == nullptr) HBA_LoadDDBs(inst, 'r');
    // The table pointer, not the load's return value, decides whether there is anything to look
    // up.
    if (entry->TgtTbl == nullptr) return NARL_STATUS_CORE_ERR_INV;
    const DEVICEENTRYISCSI *dev = entry->TgtTbl[targetId].dev;
    // A slot can hold an entry whose state is unassigned; that counts as unoccupied, like a slot
    // without an entry.
    if (dev == nullptr || dev->DeviceState == XRM_DDB_STATE_UNASSIGNED)
        return NARL_STATUS_CORE_ERR_INV;
    if (activeOnly != 0 && dev->DeviceState != XRM_DDB_STATE_SESSION_ACTIVE)
        return NARL_STATUS_CORE_ERR_INV;
    if (editable == 0) return NARL_STATUS_SUCCESS;
    const uint32_t verdict = hbaTgt_TgtEditable(static_cast<uint32_t>(targetId), entry);
    // A verdict of 1 means editable. Any other verdict prints the reason when message is set, but
    // only the boot-target verdict changes the return value.
    if (verdict != 1 && message != 0) hbaTgt_PrintDDBNotEditable();
    return verdict == NARL_STATUS_CORE_ERR_BOOT_TARGET ? NARL_STATUS_CORE_ERR_BOOT_TARGET
                                                       : NARL_STATUS_SUCCESS;
}

uint32_t HBATGT_readUserTGT(int32_t *targetId, uint32_t mode, hbaEntry_t *entry, int editable,
                            int activeOnly) {
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    const auto inst = static_cast<uint32_t>(entry->tableInst);
    const uint32_t listed = listCandidates(inst, mode, activeOnly);
    if (listed != NARL_STATUS_SUCCESS) return listed;
    menuPrint("Enter a Target ID:");
    char answer[kAnswerSize];
    if (menuReadLine(answer, sizeof answer) != NARL_STATUS_SUCCESS) return NARL_STATUS_CORE_ERR_INV;
    int32_t id = -1;
    // The digit test must come first, since parseTargetId subtracts '0' from each character
    // without checking it.
    if (!isAllDigits(answer) || !parseTargetId(answer, &id)) return NARL_STATUS_CORE_ERR_INV;
    // No message is asked for here: the boot-target verdict is passed up with the ID, and the
    // caller decides how to warn.
    const uint32_t verdict = HBATGT_verifyTgt(id, mode, entry, editable, 0, activeOnly);
    if (verdict != NARL_STATUS_SUCCESS && verdict != NARL_STATUS_CORE_ERR_BOOT_TARGET)
        return verdict;
    if (mode == HBATGT_LIST_BOOTABLE && HBATGT_IsTargetBootable(inst, static_cast<uint32_t>(id), 0) != 1)
        return NARL_STATUS_CORE_ERR_INV;
    // Stored only after every check has passed, so on a failure the caller's variable keeps its
    // old value.
    if (targetId != nullptr) *targetId = id;
    return verdict;
}

uint32_t HBATGT_readUnBindTgt(int32_t *targetId, hbaEntry_t *entry, const char *prompt) {
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    const auto inst = static_cast<uint32_t>(entry->tableInst);
    // Loaded once for the whole list (a code reported for one entry does not
    // hide the others).
    if (entry->TgtTbl == nullptr) HBA_LoadDDBs(inst, 'r');
    uint32_t count = 0;
    // The call prints the target and also tells whether the slot counts: any code but 100 does.
    // Without a table the loop does not run and the count stays 0.
    for (uint32_t slot = 0; entry->TgtTbl != nullptr && slot < HBATGT_ID_COUNT; ++slot)
        if (HBATGT_dispTgt(inst, slot, HBATGT_FORMAT_PRINT) != NARL_STATUS_CORE_ERR_INV) ++count;
    if (count == 0) {
        APP_TRACE(TRACE_RESULT, "No targets are available for assignment.\n");
        return NARL_STATUS_CORE_ERR_NOCOUNT;
    }
    // The prompt is passed as an argument, not as the format, so a percent sign in it prints as it
    // is.
    menuPrint("%s", prompt != nullptr ? prompt : "");
    char answer[kAnswerSize];
    if (menuReadLine(answer, sizeof answer) != NARL_STATUS_SUCCESS) return NARL_STATUS_CORE_ERR_INV;
    if (!isAllDigits(answer)) {
        menuToUpper(answer);
        // For "ALL" the caller's targetId is left untouched; the return value alone carries the
        // choice.
        return std::strcmp(answer, "ALL") == 0 ? HBATGT_SELECTED_ALL : NARL_STATUS_CORE_ERR_INV;
    }
    int32_t id = -1;
    if (!parseTargetId(answer, &id)) return NARL_STATUS_CORE_ERR_INV;
    const uint32_t verdict = HBATGT_verifyTgt(id, HBATGT_LIST_ALL, entry, 1, 1, 0);
    // Unlike in HBATGT_readUserTGT, a protected boot target (151) ends the call here and no ID is
    // stored.
    if (verdict != NARL_STATUS_SUCCESS) return verdict;
    if (targetId != nullptr) *targetId = id;
    return NARL_STATUS_SUCCESS;
}

uint32_t HBATGT_displayTgtProp() {
    if (hba_isGetTargetFeatureSupportedAtVNXAPILevel() == NARL_STATUS_DRIVER_FEATURE_NOT_SUPPORTED) {
        APP_TRACE(TRACE_RESULT, "Get Target Details feature not supported for this release.\n");
        APP_TRACE(TRACE_ENTRY,
                  "VNXAPI RELATED: Get Target Details feature suppressed at VNXAPI level.\n");
        return NARL_STATUS_SUCCESS;
    }
    hbaEntry_t *entry = HBA_getCurrentHBA();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    int32_t targetId = -1;
    // With editable 0 the boot-target test is skipped, so a protected boot target can be displayed
    // like any other.
    uint32_t status = HBATGT_readUserTGT(&targetId, HBATGT_LIST_ALL, entry, 0, 0);
    if (status == NARL_STATUS_SUCCESS)
        status = HBATGT_DispOneTgtParams(static_cast<uint32_t>(entry->tableInst), targetId);
    // Reached after a failed read or display as well; only the two early returns above skip the
    // pause.
    menuPause(nullptr);
    return status;
}
