/*
 * Carries out the target commands in two steps: a params function checks the words and stores them
 * as option values, and the exec function reads them back, so the two share the option table
 * instead of passing arguments. Displays use the given port or, without one, walk the port table
 * over its filled slots. Adding, binding and unbinding change the port's targets first and then
 * write them with saveTargets; an unbind also writes the boot-code block after that save. Commands
 * that depend on a driver feature end with 0 when it is missing, before they display or change a
 * target.
 */
#include "cli/target_commands.h"

#include <cstdio>
#include <cstdlib>

#include "cli/arg_requirements.h"
#include "cli/option_table.h"
#include "core/session_modes.h"
#include "core/trace.h"
#include "hba/boot_code.h"
#include "hba/info_screens.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "narl/narl.h"
#include "targets/lun_listing.h"
#include "targets/target_displays.h"
#include "targets/target_ids.h"
#include "targets/target_operations.h"
#include "targets/target_params.h"
#include "targets/target_save.h"

namespace {

constexpr char kNoHbas[] = "No HBAs Detected in system\n\n";
// The level of the per-target lines of the LUN listing.
constexpr uint32_t kTraceDebug = 900;

bool givenPort(uint32_t *inst) { return optionNumber(PT_I, inst); }
bool givenTarget(uint32_t *target) { return optionNumber(PT_TGT, target); }

// The port table has gaps, so loops over slots test each one with this and skip the empty ones
// instead of stopping there.
bool filled(uint32_t inst) { return HBA_getHBAByInst(inst) != nullptr; }

// A feature the driver layer lacks: the user's line, the trace line named
// for the command, and the command ends with 0.
bool featureMissing(uint32_t gate, const char *traceLine) {
    // Only this one status means that the feature is missing. Any other answer of the gate,
    // another error included, lets the command go on.
    if (gate != NARL_STATUS_DRIVER_FEATURE_NOT_SUPPORTED) return false;
    APP_TRACE(TRACE_RESULT, "Feature not supported for this operating system version.\n");
    APP_TRACE(TRACE_ENTRY, "%s", traceLine);
    return true;
}

constexpr char kGetTargetSuppressed[] =
    "VNXAPI RELATED: Get Target Details feature suppressed at VNXAPI level.\n";

// The -t family: heading, then one target's or every target's rows of the
// given copy; without a port every filled slot while the displays answer 0.
using Heading = void (*)(uint32_t inst);

// With a port, the target option picks between one target and the whole list, and the display's
// status is returned. Without a port the target option is not read: allTargetsOfEveryPort decides
// whether each filled slot shows its whole list or target 0 alone.
uint32_t targetProperties(Heading heading, char mode, bool allTargetsOfEveryPort) {
    uint32_t inst = 0;
    uint32_t target = 0;
    uint32_t status = NARL_STATUS_SUCCESS;
    if (givenPort(&inst)) {
        heading(inst);
        status = givenTarget(&target) ? HBATGT_DispTgtParams(inst, target, mode)
                                      : HBATGT_DispAllTgtParams(inst, mode);
    } else {
        // The status is part of the loop condition, so the first failing display ends the walk.
        // With slots 0, 2 and 3 filled and a failure on slot 2, slot 3 gets no heading and the
        // status of slot 2 is returned, after the pause.
        for (uint32_t slot = 0; slot < HBA_MAX_INSTANCES && status == NARL_STATUS_SUCCESS; ++slot) {
            if (!filled(slot)) continue;
            heading(slot);
            status = allTargetsOfEveryPort ? HBATGT_DispAllTgtParams(slot, mode)
                                           : HBATGT_DispTgtParams(slot, 0, mode);
        }
    }
    hbascreens::stepPause();
    return status;
}

// The -tf / -tr family: one port's or every port's view of the adapter's
// device database, read from the copy the mode names.
uint32_t targetsFromSource(char mode) {
    const auto heading = [](uint32_t slot) {
        APP_TRACE(TRACE_RESULT, "\ninst %d *** Target(s) from Flash ***\n", static_cast<int>(slot));
    };
    uint32_t inst = 0;
    if (givenPort(&inst)) {
        heading(inst);
        if (HBATGT_display_target_invo_v2(inst, mode) != NARL_STATUS_SUCCESS)
            APP_TRACE(TRACE_RESULT, "%s", kNoHbas);
        return NARL_STATUS_SUCCESS;
    }
    // Tells a system without ports from one whose displays failed: the statuses of the displays
    // are not looked at in this loop, and 172 is returned only when no slot was filled.
    bool any = false;
    for (uint32_t slot = 0; slot < HBA_MAX_INSTANCES; ++slot) {
        if (!filled(slot)) continue;
        any = true;
        heading(slot);
        HBATGT_display_target_invo_v2(slot, mode);
    }
    if (any) return NARL_STATUS_SUCCESS;
    APP_TRACE(TRACE_RESULT, "%s", kNoHbas);
    return NARL_STATUS_CORE_ERR_NO_HBAS;
}

// A target of -1 stands for no single target, so the port's whole bootable list is asked for. That
// is why the parameter is signed while the option value is not.
uint32_t displayAllBootable(uint32_t inst, int32_t target) {
    return HBATGT_genDispPersistBootableTgts(inst, HBATGT_FORMAT_PRINT, 0, target);
}

// The -tb family: the port (with its one target when given) or every port.
uint32_t bootableTargets() {
    const auto heading = [](uint32_t slot) {
        APP_TRACE(TRACE_RESULT, "\ninst %d *** Bootable Target(s) ***\n", static_cast<int>(slot));
    };
    uint32_t inst = 0;
    uint32_t target = 0;
    uint32_t status = NARL_STATUS_SUCCESS;
    if (givenPort(&inst)) {
        heading(inst);
        status = displayAllBootable(inst, givenTarget(&target) ? static_cast<int32_t>(target) : -1);
    } else {
        for (uint32_t slot = 0; slot < HBA_MAX_INSTANCES; ++slot) {
            if (!filled(slot)) continue;
            heading(slot);
            displayAllBootable(slot, -1);
        }
    }
    hbascreens::stepPause();
    return status;
}

// The LUN table of a slot, loaded for one display and released after it.
class LunTableForDisplay {
public:
    // Loads nothing itself. It notes which table to release, so it has to be constructed before
    // the load; then a load that fails halfway is cleaned up as well.
    LunTableForDisplay(uint32_t inst, uint32_t target) : inst_(inst), target_(target) {}
    // Looks the entry up again instead of keeping a pointer from construction. The range test
    // comes before the indexing because the target number is the user's and may lie outside the
    // table. Pointer and count are cleared together, so that no later reader finds a count without
    // a table or frees the table twice.
    ~LunTableForDisplay() {
        hbaEntry_t *entry = HBA_getHBAByInst(inst_);
        if (entry == nullptr || entry->TgtTbl == nullptr || target_ >= HBA_MAX_TARGETS) return;
        HBATgtEntry &slot = entry->TgtTbl[target_];
        std::free(slot.LunTbl);
        slot.LunTbl = nullptr;
        slot.NumberOfLuns = 0;
    }
    LunTableForDisplay(const LunTableForDisplay &) = delete;
    LunTableForDisplay &operator=(const LunTableForDisplay &) = delete;

private:
    uint32_t inst_;
    uint32_t target_;
};

}  // namespace

// ---- Params functions ------------------------------------------------------

uint32_t cl_BindTgt_params(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    if (count != 2) return NARL_STATUS_CORE_ERR_INV;
    // The port is stored first, and its failure ends the function, so a target is not stored for a
    // refused port.
    const uint32_t status = cl_storePort(words[0]);
    if (status != NARL_STATUS_SUCCESS) return status;
    return cl_storeTarget(words[1]);
}

uint32_t cl_AddTarget_params(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    if (count != 2) return NARL_STATUS_CORE_ERR_INV;
    const uint32_t status = cl_ReqHba(count, words);
    if (status != NARL_STATUS_SUCCESS) return status;
    return setIPADDR(words[1]);
}

namespace {
// "port target" of -pdt and -pet; the level of the missing-target line is
// the command's own.
uint32_t portAndTarget(uint32_t count, char **words, uint32_t missingTargetLevel) {
    // Each wrong word count has its own message: no word gives 103, one word or more than two give
    // 100. The words are read only after these tests, so words[0] and words[1] both exist when
    // they are stored.
    if (count == 0) {
        APP_TRACE(TRACE_ERROR, "No HBA was specified.\n");
        return NARL_STATUS_CORE_ERR_NO_HBA;
    }
    if (count == 1) {
        APP_TRACE(missingTargetLevel, "No TargetID was specified.\n");
        return NARL_STATUS_CORE_ERR_INV;
    }
    if (count > 2) {
        APP_TRACE(TRACE_ERROR, "Number of parameters (%d) out of range.\n", static_cast<int>(count));
        return NARL_STATUS_CORE_ERR_INV;
    }
    const uint32_t status = cl_storePort(words[0]);
    if (status != NARL_STATUS_SUCCESS) return status;
    return cl_storeTarget(words[1]);
}
}  // namespace

uint32_t cl_logout_target_params(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    return portAndTarget(count, words, TRACE_RESULT);
}

uint32_t cl_enable_target_params(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    return portAndTarget(count, words, TRACE_ERROR);
}

uint32_t cl_allluns_display_params(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    if (count > 1) return NARL_STATUS_CORE_ERR_INV;
    return cl_OptHba(count, words);
}

namespace {
uint32_t portFromOneWord(uint32_t count, char **words) {
    // No word is valid and stores nothing. The exec function then finds no port and goes through
    // every filled slot.
    if (count == 0) return NARL_STATUS_SUCCESS;
    if (count > 1) return NARL_STATUS_CORE_ERR_INV;
    return cl_storePort(words[0]);
}
}  // namespace

uint32_t cl_displayTF_params(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    return portFromOneWord(count, words);
}

uint32_t cl_displayTR_params(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    return portFromOneWord(count, words);
}

// ---- Displays ----------------------------------------------------------------

uint32_t cl_DispTgtProp() {
    APP_TRACE_ENTERING();
    if (featureMissing(hba_isGetTargetFeatureSupportedAtVNXAPILevel(), kGetTargetSuppressed))
        return NARL_STATUS_SUCCESS;
    // The lambda must stay without captures, because Heading is a plain function pointer. The
    // final false means that without a port only target 0 of each filled slot is shown.
    return targetProperties(
        [](uint32_t inst) {
            APP_TRACE(TRACE_RESULT, "\ninst %d *** Target Properties ***\n", static_cast<int>(inst));
        },
        'r', false);
}

uint32_t cl_DispTgtPropFromFlash() {
    APP_TRACE_ENTERING();
    // Unlike cl_DispTgtProp, this has no feature gate, and without a port it lists the whole set
    // of targets of each filled slot.
    return targetProperties(
        [](uint32_t inst) {
            APP_TRACE(TRACE_RESULT, "\ninst %d *** Target(s) from FLASH ***\n", static_cast<int>(inst));
        },
        'f', true);
}

uint32_t cl_DispBindTgt() {
    APP_TRACE_ENTERING();
    uint32_t status = NARL_STATUS_SUCCESS;
    uint32_t inst = 0;
    uint32_t target = 0;
    // A port that is missing or fails its check is no error here: the persistent targets of every
    // port are listed instead and the result is 0.
    if (checkInstParam() != NARL_STATUS_SUCCESS || !givenPort(&inst)) {
        HBATGT_dispAllInstPersistTgts();
    } else if (givenTarget(&target)) {
        const auto id = static_cast<int32_t>(target);
        // A single target is shown only if its ID passes the check for persistent targets;
        // otherwise nothing is printed for it and the invalid-target status is returned after the
        // pause.
        status = HBATGT_checkTGTID(inst, id, HBATGT_MODE_PERSISTENT) != NARL_STATUS_SUCCESS
                     ? NARL_STATUS_CORE_ERR_TGT_INV
                     : HBATGT_dispTgt(inst, target, HBATGT_FORMAT_PRINT);
    } else {
        status = HBATGT_genDispPersistTgts(inst, HBATGT_FORMAT_PRINT, 0);
    }
    hbascreens::stepPause();
    return status;
}

uint32_t cl_DispAllTgts(uint32_t inst) {
    APP_TRACE_ENTERING();
    uint32_t shown = 0;
    for (uint32_t id = 0; id < HBA_MAX_TARGETS; ++id) {
        // Counts each answer except 100 as a displayed target, so a display that fails with
        // another status still prevents the "No targets" line. cl_DispAllTgtsWithLUNs is stricter
        // and counts only status 0.
        if (HBATGT_dispTgt(inst, id, HBATGT_FORMAT_PRINT) != NARL_STATUS_CORE_ERR_INV) ++shown;
    }
    uint32_t status = NARL_STATUS_SUCCESS;
    if (shown == 0) {
        APP_TRACE(TRACE_RESULT, "inst %d No targets to display\n", static_cast<int>(inst));
        status = NARL_STATUS_CORE_ERR_NOCOUNT;
    }
    hbascreens::stepPause();
    return status;
}

namespace {
// A port without targets is no failure of the listing.
uint32_t allTargetsOf(uint32_t inst) {
    const uint32_t status = cl_DispAllTgts(inst);
    // cl_DispAllTgts ends in 0 or in the no-count status, and the latter is turned into 0 here so
    // that one port without targets does not decide the result of a listing over several ports.
    return status == NARL_STATUS_CORE_ERR_NOCOUNT ? NARL_STATUS_SUCCESS : status;
}
}  // namespace

uint32_t cl_DispAllTgt() {
    APP_TRACE_ENTERING();
    uint32_t inst = 0;
    uint32_t target = 0;
    if (checkInstParam() != NARL_STATUS_SUCCESS || !givenPort(&inst)) {
        uint32_t status = NARL_STATUS_SUCCESS;
        for (uint32_t slot = 0; slot < HBA_MAX_INSTANCES; ++slot) {
            if (!filled(slot)) continue;
            const uint32_t shown = allTargetsOf(slot);
            // Keeps the first non-zero status while the loop goes on, so a failing port would not
            // hide the ports after it.
            if (status == NARL_STATUS_SUCCESS) status = shown;
        }
        return status;
    }
    if (!filled(inst)) {
        APP_TRACE(TRACE_WARNING, "No hba for specified hba instance\n");
        return NARL_STATUS_CORE_ERR_INV;
    }
    if (!givenTarget(&target)) return allTargetsOf(inst);
    // The target number comes straight from the option, so its range is tested before the display
    // gets it. An ID equal to HBA_MAX_TARGETS is already outside, since IDs count from 0.
    if (target >= HBA_MAX_TARGETS) return NARL_STATUS_CORE_ERR_TGT_INV;
    const uint32_t status = HBATGT_dispTgt(inst, target, HBATGT_FORMAT_PRINT);
    hbascreens::stepPause();
    return status;
}

uint32_t cl_DispAllTgtsWithLUNs(uint32_t inst) {
    APP_TRACE_ENTERING();
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    // In interactive mode the port number goes to the trace line only and the user sees a plain
    // heading; on the command line the heading names the instance.
    if (paramIsInteractiveMode()) {
        APP_TRACE(TRACE_ENTRY, "inst %d Targets:\n", static_cast<int>(inst));
        APP_TRACE(TRACE_RESULT, "Targets:\n");
    } else {
        APP_TRACE(TRACE_RESULT, "inst %d Targets:\n", static_cast<int>(inst));
    }
    int shown = 0;
    for (uint32_t id = 0; id < HBA_MAX_TARGETS; ++id) {
        const uint32_t rc = HBATGT_dispTgt(inst, id, HBATGT_FORMAT_PRINT);
        // A non-zero answer is traced at debug level and the ID is skipped, so its LUNs are not
        // asked for. If only IDs 0, 1 and 4 answer 0, the closing line reports 3 displayed
        // targets.
        if (rc != NARL_STATUS_SUCCESS) {
            APP_TRACE(kTraceDebug, "HBATGT_dispTgt rc=0x%x (%d)\n", rc, static_cast<int>(id));
            continue;
        }
        const uint32_t luns = HBATGT_DisplayLUN(entry, id);
        // A failed LUN listing is only traced. The target itself has been printed by then, so it
        // still counts as shown.
        if (luns != NARL_STATUS_SUCCESS) APP_TRACE(kTraceDebug, "HBATGT_DisplayLUN rc=0x%x\n", luns);
        ++shown;
    }
    uint32_t status = NARL_STATUS_SUCCESS;
    if (shown == 0) {
        APP_TRACE(TRACE_RESULT, "inst %d No targets to display\n", static_cast<int>(inst));
        status = NARL_STATUS_CORE_ERR_NOCOUNT;
    } else {
        APP_TRACE(TRACE_RESULT, "inst %d Number of displayed targets: %d\n", static_cast<int>(inst),
                  shown);
    }
    hbascreens::stepPause();
    return status;
}

uint32_t cl_allluns_display() {
    APP_TRACE_ENTERING();
    uint32_t inst = 0;
    if (givenPort(&inst)) {
        if (!filled(inst)) return NARL_STATUS_CORE_ERR_HBAINV;
        // The listing's status is dropped on purpose of the result: a port without targets has
        // already printed its own line, and the command still ends with 0. Only an empty slot,
        // tested above, is an error.
        cl_DispAllTgtsWithLUNs(inst);
        return NARL_STATUS_SUCCESS;
    }
    bool any = false;
    for (uint32_t slot = 0; slot < HBA_MAX_INSTANCES; ++slot) {
        if (!filled(slot)) continue;
        any = true;
        cl_DispAllTgtsWithLUNs(slot);
    }
    if (any) return NARL_STATUS_SUCCESS;
    APP_TRACE(TRACE_RESULT, "%s", kNoHbas);
    return NARL_STATUS_CORE_ERR_NO_HBAS;
}

uint32_t cl_lunDisp() {
    APP_TRACE_ENTERING();
    uint32_t inst = 0;
    uint32_t target = 0;
    if (checkInstParam() != NARL_STATUS_SUCCESS || !givenPort(&inst))
        return NARL_STATUS_CORE_ERR_NO_HBA;
    if (checkTGT() != NARL_STATUS_SUCCESS || !givenTarget(&target))
        return NARL_STATUS_CORE_ERR_NO_TGT;
    // Preset to the value for all LUNs. The result of the option lookup is not tested, so this
    // preset is what the display gets when no LUN was given.
    uint32_t lun = HBATGT_ALL_LUNS;
    optionNumber(PT_LUN, &lun);
    uint32_t status = NARL_STATUS_SUCCESS;
    {
        // The inner block ends the guard's life before the step pause, so the LUN table is not
        // held while the user is being waited for. The guard precedes the load to cover its
        // failure too.
        LunTableForDisplay table(inst, target);
        status = HBATGT_LoadTgtLunInfo(inst, target, 0);
        // Runs even after a failed load, and its own result is not used: the command returns the
        // status of the load.
        HBATGT_DispTgtLunInfo(inst, target, lun);
    }
    hbascreens::stepPause();
    return status;
}

uint32_t cl_displayTF() {
    APP_TRACE_ENTERING();
    return targetsFromSource('f');
}

uint32_t cl_displayTR() {
    APP_TRACE_ENTERING();
    return targetsFromSource('r');
}

uint32_t cl_displayTB() {
    APP_TRACE_ENTERING();
    return bootableTargets();
}

uint32_t cl_testDS1() {
    // Shares its whole body with cl_displayTB, so a change to bootableTargets changes both
    // commands.
    APP_TRACE_ENTERING();
    return bootableTargets();
}

uint32_t cl_list_targets() {
    APP_TRACE_ENTERING();
    uint32_t inst = 0;
    // HBATGT_ListTgts takes no port, so a given port is selected by making it current. This
    // happens before the feature gate, so the current port changes even when the listing is then
    // left out.
    if (givenPort(&inst)) HBA_setCurrentInstance(inst);
    if (featureMissing(hba_isGetTargetFeatureSupportedAtVNXAPILevel(),
                       "VNXAPI RELATED:Get Target Details feature suppressed at VNXAPI level.\n"))
        return NARL_STATUS_SUCCESS;
    HBATGT_ListTgts();
    return NARL_STATUS_SUCCESS;
}

// ---- Changes -------------------------------------------------------------------

namespace {

constexpr char kSetTargetSuppressed[] =
    "VNXAPI RELATED: Set Target Details feature suppressed at VNXAPI level.\n";

// The ID check's mode that accepts every target ID of the table.
constexpr uint32_t kAnyTargetId = 3;

bool setTargetMissing() {
    return featureMissing(hba_isSetTargetFeatureSupportedAtVNXAPILevel(), kSetTargetSuppressed);
}

// Writes the port's changed targets to the adapter.
uint32_t saveTargets(uint32_t inst) {
    // The entry is looked up at the time of the save, and an empty slot gives 103 before its
    // device handle is read.
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    return hbaTgt_saveTgtsByHBA(entry, entry->device, inst);
}

// After an unbind: a removed boot target is no boot target any more, so the
// boot-code block is written with it cleared once the targets are saved.
uint32_t forgetBootTargetAndSave(uint32_t inst, uint32_t target) {
    // The order matters: the boot information is corrected first, then the targets are written,
    // and the boot-code block follows only if that write succeeded. A failed target save therefore
    // leaves the adapter's boot-code block as it was.
    hbaTgt_FixBootcodeInfoIfBootTgt(target, HBA_getHBAByInst(inst));
    const uint32_t status = saveTargets(inst);
    if (status != NARL_STATUS_SUCCESS) return status;
    return hbaBootcode_saveIfModified(inst);
}

// A target row set from a text and checked: the first failure.
uint32_t setTargetRow(uint32_t row, const char *text) {
    paramEntry_t &entry = TGTParam[row];
    // A row without a setter cannot take a value and is refused with 100, while a row without a
    // check accepts what its setter took. The check runs after the value is stored, so a refused
    // value may still be in the row; the caller has to see to its release.
    if (entry.set == nullptr) return NARL_STATUS_CORE_ERR_INV;
    const uint32_t status = entry.set(text);
    if (status != NARL_STATUS_SUCCESS) return status;
    return entry.check != nullptr ? entry.check() : NARL_STATUS_SUCCESS;
}

// The port and target the params function stored, both checked.
bool portAndTargetGiven(uint32_t *inst, uint32_t *target) {
    // The tests run from left to right and stop at the first failure, so the target is not checked
    // without a valid port. The two outputs may be used only when the result is true.
    return checkInstParam() == NARL_STATUS_SUCCESS && givenPort(inst) &&
           checkTGT() == NARL_STATUS_SUCCESS && givenTarget(target);
}

}  // namespace

uint32_t cl_AddTarget() {
    APP_TRACE_ENTERING();
    // The rows set here are this add's only, whatever path leaves it.
    TgtParamOperation operation;
    uint32_t inst = 0;
    if (!givenPort(&inst) || !filled(inst)) return NARL_STATUS_CORE_ERR_INV;
    const char *address = optionText(PT_IP);
    // A missing address becomes an empty text, so that the address test and the row setter below
    // get a string and not a null pointer.
    if (address == nullptr) address = "";
    // An IPv6 address goes to the IPv6 rows, which the add reads for an
    // IPv6 target; an IPv4 address to the target's address row.
    const bool ipv6 = isIPv6Address(address) != 0;
    uint32_t status =
        setTargetRow(ipv6 ? TGT_ROW_IPV6_ADDRESS : TGT_ROW_TARGET_IP_ADDRESS, address);
    if (status == NARL_STATUS_SUCCESS) {
        uint32_t port = 0;
        if (optionNumber(PT_PORT, &port)) {
            // The rows are set from text, so the number is turned back into digits: 3260 becomes
            // "3260". The longest int, -2147483648, needs 11 characters and the terminator, which
            // fits into 15.
            char text[15];
            std::snprintf(text, sizeof text, "%d", static_cast<int>(port));
            status = setTargetRow(ipv6 ? TGT_ROW_IPV6_PORT : TGT_ROW_PORT, text);
        }
        const char *name = optionText(PT_INAME);
        // The name is set only while the earlier rows succeeded, so the status returned is that of
        // the first row that failed.
        if (status == NARL_STATUS_SUCCESS && name != nullptr)
            status = setTargetRow(ipv6 ? TGT_ROW_IPV6_ISCSI_NAME : TGT_ROW_ISCSI_NAME, name);
    }
    // HBATGT_addTarget is given no port, so the port has to be current before that call. The
    // switch is made before the status test and therefore also happens when a row was refused.
    HBA_setCurrentInstance(inst);
    if (status != NARL_STATUS_SUCCESS) return status;
    status = HBATGT_addTarget(0, address);
    if (status != NARL_STATUS_SUCCESS) return status;
    return saveTargets(inst);
}

uint32_t cl_BindTgt() {
    APP_TRACE_ENTERING();
    if (setTargetMissing()) return NARL_STATUS_SUCCESS;
    uint32_t inst = 0;
    uint32_t target = 0;
    // Without a checked port and target the command ends with 0 and changes nothing.
    if (!portAndTargetGiven(&inst, &target)) return NARL_STATUS_SUCCESS;
    const auto id = static_cast<int32_t>(target);
    // Only an ID that passes the check for dynamic targets can be bound; another one is refused
    // with 100 before anything is moved.
    if (HBATGT_checkTGTID(inst, id, HBATGT_MODE_DYNAMIC) != NARL_STATUS_SUCCESS)
        return NARL_STATUS_CORE_ERR_INV;
    // A bind that could not move the target changes nothing: nothing to save.
    const uint32_t status = HBATGT_ReIndexTgt(inst, target, HBATGT_FIRST_FREE, HBATGT_REINDEX_BIND);
    if (status != NARL_STATUS_SUCCESS) return status;
    return saveTargets(inst);
}

uint32_t cl_UnBindTgt() {
    APP_TRACE_ENTERING();
    if (setTargetMissing()) return NARL_STATUS_SUCCESS;
    uint32_t inst = 0;
    uint32_t target = 0;
    if (!portAndTargetGiven(&inst, &target)) return NARL_STATUS_SUCCESS;
    const auto id = static_cast<int32_t>(target);
    // The ID is checked before the editable test, which takes it as a target number of this port.
    if (HBATGT_checkTGTID(inst, id, kAnyTargetId) != NARL_STATUS_SUCCESS) return NARL_STATUS_CORE_ERR_TGT_INV;
    // Only an answer of exactly 1 allows the unbind; any other value prints the not-editable
    // message and ends with 100, with the target unchanged.
    if (hbaTgt_TgtEditable(target, HBA_getHBAByInst(inst)) != 1) {
        hbaTgt_PrintDDBNotEditable();
        return NARL_STATUS_CORE_ERR_INV;
    }
    const uint32_t status =
        HBATGT_ReIndexTgt(inst, target, HBATGT_FIRST_FREE, HBATGT_REINDEX_UNBIND);
    if (status != NARL_STATUS_SUCCESS) return status;
    // Passes the ID the target had before it was moved, since that is the one the boot information
    // is compared with.
    return forgetBootTargetAndSave(inst, target);
}

uint32_t cl_UnBindAllTgts() {
    APP_TRACE_ENTERING();
    uint32_t inst = 0;
    if (checkInstParam() != NARL_STATUS_SUCCESS || !givenPort(&inst)) return NARL_STATUS_SUCCESS;
    for (uint32_t id = 0; id < HBA_MAX_TARGETS; ++id) {
        // Looked up on each pass, because the calls of the pass before may have worked on the port
        // table; an entry that is gone ends the loop with 103.
        hbaEntry_t *entry = HBA_getHBAByInst(inst);
        if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
        // A target that cannot be edited is reported and passed over, so it does not keep the
        // later IDs from being unbound and does not change the result.
        if (hbaTgt_TgtEditable(id, entry) != 1) {
            APP_TRACE(TRACE_ERROR, "Could not Unbind target %d\n", static_cast<int>(id));
            hbaTgt_PrintDDBNotEditable();
            continue;
        }
        uint32_t status = HBATGT_ReIndexTgt(inst, id, HBATGT_FIRST_FREE, HBATGT_REINDEX_UNBIND);
        if (status == NARL_STATUS_SUCCESS) status = forgetBootTargetAndSave(inst, id);
        // Status 100 for one ID is tolerated and the loop goes on; other failures end it. Targets
        // are saved one by one, so if ID 0 succeeds, ID 1 gives 100 and ID 2 gives 103, the
        // command returns 103 and ID 0 stays unbound on the adapter.
        if (status != NARL_STATUS_SUCCESS && status != NARL_STATUS_CORE_ERR_INV) return status;
    }
    return NARL_STATUS_SUCCESS;
}

uint32_t cl_logout_target() {
    APP_TRACE_ENTERING();
    if (setTargetMissing()) return NARL_STATUS_SUCCESS;
    // Starts as the value for no instance, because the lookups below are not tested: without a
    // port, hbaTgt_logoutTgtByInstance receives this value and not slot 0, which would be a real
    // port.
    uint32_t inst = HBA_NO_INSTANCE;
    uint32_t target = 0;
    givenPort(&inst);
    givenTarget(&target);
    return hbaTgt_logoutTgtByInstance(inst, static_cast<int32_t>(target));
}

uint32_t cl_enable_target() {
    APP_TRACE_ENTERING();
    if (setTargetMissing()) return NARL_STATUS_SUCCESS;
    uint32_t inst = 0;
    uint32_t target = 0;
    // Both values are required here, in contrast to the logout, which passes its presets on. Their
    // ranges are not tested at this point.
    if (!givenPort(&inst) || !givenTarget(&target)) return NARL_STATUS_CORE_ERR_INV;
    return hbaTgt_enableTgtByInstance(inst, static_cast<int32_t>(target));
}
