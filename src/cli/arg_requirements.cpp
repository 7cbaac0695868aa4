/*
 * Turns the positional words of a command into stored options, and carries named parameter values
 * into a port's, an adapter's or a target's settings. A command runs in two phases: a params
 * function checks the words and stores them, then a function without arguments, such as cl_SETCFG
 * or cl_SETTGT, reads them back and applies them. The option table and the parameter tables are
 * the only link between the phases, so the params function has to succeed first. The key-value
 * commands clear their parameter table before storing, after a refusal and once the values have
 * been applied, because values left there would reach the next request.
 */
#include "cli/arg_requirements.h"

#include <cstring>

#include <strings.h>

#include "cli/option_table.h"
#include "core/session_modes.h"
#include "core/trace.h"
#include "framework/param_table.h"
#include "hba/adapter_wide_params.h"
#include "hba/discovery.h"
#include "hba/hba_param_table.h"
#include "hba/ip_address_text.h"
#include "hba/port_table.h"
#include "hba/save_reset.h"
#include "narl/narl.h"
#include "targets/target_displays.h"
#include "targets/target_ids.h"
#include "targets/target_params.h"
#include "targets/target_save.h"
#include "targets/target_table.h"

namespace {


// The check takes no argument and looks at what the set stored, so the set has to come first. The
// first failure is returned unchanged.
uint32_t storeLun(const char *word) {
    const uint32_t status = setLun(word);
    if (status != NARL_STATUS_SUCCESS) return status;
    return checkLun();
}

// Reads back the port index that cl_storePort put in the option table. HBA_NO_INSTANCE is the
// answer when optionNumber stores nothing, so callers get a defined value even without a port.
uint32_t currentPortIndex() {
    uint32_t inst = HBA_NO_INSTANCE;
    optionNumber(PT_I, &inst);
    return inst;
}

// Compares only as many characters as the prefix has, ignoring case: "hbaXyz" matches "HBA", while
// a text shorter than the prefix does not match.
bool startsWithNoCase(const char *text, const char *prefix) {
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// Requirement shared by the boot-code ID commands: exactly "port id", the
// port as 113 when refused, then the ID's set and check, refused as
// tooLong.
uint32_t portAndId(uint32_t count, char **words, uint32_t (*setId)(const char *),
                   uint32_t (*checkId)(), uint32_t tooLong) {
    // No words at all is reported as a missing port, while one word or more than two is a wrong
    // count. Both are decided before anything is stored.
    if (count == 0) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (count != 2) return NARL_STATUS_CORE_ERR_INV;
    if (cl_storePort(words[0]) != NARL_STATUS_SUCCESS) return NARL_STATUS_CORE_ERR_HBAINV;
    // The short-circuit keeps checkId from running on an ID that setId refused. Either failure
    // gives the caller's code, so the ID function's own status is lost.
    if (setId(words[1]) != NARL_STATUS_SUCCESS || checkId() != NARL_STATUS_SUCCESS)
        return tooLong;
    return NARL_STATUS_SUCCESS;
}

}  // namespace

// Returns the status of the set or the check as it is. Callers that owe their command a particular
// code, such as cl_ReqHbaTgtLun, translate it themselves.
uint32_t cl_storePort(const char *word) {
    const uint32_t status = setInstParam(word);
    if (status != NARL_STATUS_SUCCESS) return status;
    return checkInstParam();
}

// Stores no port of its own. The callers here store the port word first, so the target is set and
// checked with the port already in the option table.
uint32_t cl_storeTarget(const char *word) {
    const uint32_t status = setTGT(word);
    if (status != NARL_STATUS_SUCCESS) return status;
    return checkTGT();
}

// Follows the same set-then-check order as the port and target words, stopping at the first
// failure.
uint32_t cl_storeChapEntry(const char *word) {
    const uint32_t status = setCHAPEntryParam(word);
    if (status != NARL_STATUS_SUCCESS) return status;
    return checkCHAPEntryParam();
}

// ---- Requirement functions ------------------------------------------------

uint32_t cl_ReqHba(uint32_t count, char **words) {
    // Only the first word is read, and a larger count is not refused.
    APP_TRACE_ENTERING();
    if (count == 0) return NARL_STATUS_CORE_ERR_NO_HBA;
    return cl_storePort(words[0]);
}

// Scans every slot and widens the range with the tableInst of the entries found. Ports 0, 2 and 3
// give 0 and 3, so the range does not show that 1 is missing. Either output pointer may be null.
void cl_getPortIndexRange(int32_t *lowest, int32_t *highest) {
    int32_t low = -1;
    int32_t high = -1;
    for (uint32_t slot = 0; slot < HBA_MAX_INSTANCES; ++slot) {
        const hbaEntry_t *entry = HBA_getHBAByInst(slot);
        if (entry == nullptr) continue;
        // A negative low means no port has been seen yet, so the first entry sets both bounds
        // whatever its index is.
        if (low < 0 || entry->tableInst < low) low = entry->tableInst;
        if (high < 0 || entry->tableInst > high) high = entry->tableInst;
    }
    if (lowest != nullptr) *lowest = low;
    if (highest != nullptr) *highest = high;
}

// With no words nothing is stored and the answer is success. A bad port word returns the status of
// cl_storePort; the range is looked up only to word the message.
uint32_t cl_OptHba(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    if (count == 0) return NARL_STATUS_SUCCESS;
    const uint32_t status = cl_storePort(words[0]);
    if (status == NARL_STATUS_SUCCESS) return NARL_STATUS_SUCCESS;
    int32_t lowest = -1;
    int32_t highest = -1;
    cl_getPortIndexRange(&lowest, &highest);
    // Separate wordings avoid a range such as "2..2": ports 0 to 3 print "0..3", a single port 2
    // prints "2", and with no discovered port no expected value is given.
    if (lowest >= 0 && highest >= 0 && lowest != highest) {
        APP_TRACE(TRACE_RESULT,
                  "Specified Port index: \"%s\" is invalid. Expected values: %d..%d (Use -i to "
                  "view more details).\n",
                  words[0], lowest, highest);
    } else if (lowest >= 0 && highest >= 0) {
        APP_TRACE(TRACE_RESULT,
                  "Specified Port index: \"%s\" is invalid. Expected value: %d (Use -i to view "
                  "more details).\n",
                  words[0], lowest);
    } else {
        APP_TRACE(TRACE_RESULT, "Specified Port index: \"%s\" is invalid.\n", words[0]);
    }
    return status;
}

// Accepts zero, one or two words and refuses a third before storing anything. With one word the
// port's status is the result; the target is stored only after the port was accepted.
uint32_t cl_OptHbaAndTgt(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    if (count == 0) return NARL_STATUS_SUCCESS;
    if (count > 2) return NARL_STATUS_CORE_ERR_INV;
    const uint32_t status = cl_storePort(words[0]);
    if (status != NARL_STATUS_SUCCESS || count < 2) return status;
    return cl_storeTarget(words[1]);
}

// Unlike cl_OptHbaAndTgt, an empty word list is refused here, and with the word-count code rather
// than the missing-port one.
uint32_t cl_ReqHbaOptTgt(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    if (count < 1 || count > 2) return NARL_STATUS_CORE_ERR_INV;
    const uint32_t status = cl_storePort(words[0]);
    if (status != NARL_STATUS_SUCCESS || count < 2) return status;
    return cl_storeTarget(words[1]);
}

// Despite its name, this accepts an empty word list as success, which is what separates it from
// cl_ReqHbaOptTgt.
uint32_t cl_ReqHbaOptTgt_v2(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    if (count == 0) return NARL_STATUS_SUCCESS;
    if (count > 2) return NARL_STATUS_CORE_ERR_INV;
    const uint32_t status = cl_storePort(words[0]);
    if (status != NARL_STATUS_SUCCESS || count < 2) return status;
    return cl_storeTarget(words[1]);
}

uint32_t cl_ReqHbaTgtOptLun(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    if (count == 0) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (count > 3) return NARL_STATUS_CORE_ERR_INV;
    // A refused port and a missing second word give the same status here, so a caller cannot tell
    // them apart by the code.
    if (cl_storePort(words[0]) != NARL_STATUS_SUCCESS || count < 2)
        return NARL_STATUS_CORE_ERR_NO_TGT;
    const uint32_t status = cl_storeTarget(words[1]);
    if (status != NARL_STATUS_SUCCESS || count < 3) return status;
    return storeLun(words[2]);
}

// Stores port, target and LUN in that order and stops at the first refusal, giving each word its
// own error code in place of the status of the set or check. Words accepted before the refusal
// stay in the option table.
uint32_t cl_ReqHbaTgtLun(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    if (count == 0) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (count != 3) return NARL_STATUS_CORE_ERR_INV;
    if (cl_storePort(words[0]) != NARL_STATUS_SUCCESS) return NARL_STATUS_CORE_ERR_HBAINV;
    if (cl_storeTarget(words[1]) != NARL_STATUS_SUCCESS) return NARL_STATUS_CORE_ERR_TGT_INV;
    if (storeLun(words[2]) != NARL_STATUS_SUCCESS) return NARL_STATUS_CORE_ERR_INV_LUN;
    return NARL_STATUS_SUCCESS;
}

uint32_t cl_ReqBootcodeMode(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    if (count == 0) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (count != 2) return NARL_STATUS_CORE_ERR_INV;
    // The set and the check are called separately instead of through cl_storePort because their
    // failures differ: the set's status is passed on, the check's becomes HBAINV.
    uint32_t status = setInstParam(words[0]);
    if (status != NARL_STATUS_SUCCESS) return status;
    if (checkInstParam() != NARL_STATUS_SUCCESS) return NARL_STATUS_CORE_ERR_HBAINV;
    // The mode word is handled only after the port has been stored and accepted. As with the port,
    // a set failure keeps its own status and a check failure gets a fixed code.
    status = app_setBootcodeMode(words[1]);
    if (status != NARL_STATUS_SUCCESS) {
        APP_TRACE(TRACE_WARNING, "Suspected __BOOTCODE__ mode parameter.\n");
        return status;
    }
    if (app_checkBootcodeMode() != NARL_STATUS_SUCCESS)
        return NARL_STATUS_CORE_ERR_BOOTCODE_MODE_INVALID;
    return NARL_STATUS_SUCCESS;
}

// Supplies the vendor ID's set and check to portAndId, together with the code that either failure
// returns.
uint32_t cl_ReqVendorID(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    return portAndId(count, words, app_setVendorID, app_checkVendorID,
                     NARL_STATUS_CORE_ERR_BOOTCODE_INVALID_VENDORID);
}

// Same path as cl_ReqVendorID, with the client ID's functions and its own refusal code.
uint32_t cl_ReqAltClientID(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    return portAndId(count, words, app_setAltClientID, app_checkAltClientID,
                     NARL_STATUS_CORE_ERR_CLIENTID_INV);
}

// ---- Thin params functions ------------------------------------------------

#define FORWARD_PARAMS(fn, requirement) \
    uint32_t fn(uint32_t count, char **words) { return requirement(count, words); }

// Each line defines one params function declared in the header, with no logic of its own. The
// second argument alone decides which words that command accepts, so changing a requirement
// function changes every command listed with it.
FORWARD_PARAMS(cl_HBACFG_params, cl_OptHba)
FORWARD_PARAMS(cl_HBAINFO_params, cl_OptHba)
FORWARD_PARAMS(cl_stat_params, cl_OptHba)
FORWARD_PARAMS(cl_GETHBACFG_params, cl_OptHba)
FORWARD_PARAMS(cl_modelip_params, cl_OptHba)
FORWARD_PARAMS(cl_zdisplay_params, cl_OptHba)
FORWARD_PARAMS(cl_discplay_boottime_params, cl_OptHba)
FORWARD_PARAMS(cl_is_port_ready_params, cl_OptHba)
FORWARD_PARAMS(cl_mytest_params, cl_OptHba)
FORWARD_PARAMS(cl_isnstable_params, cl_OptHba)
FORWARD_PARAMS(cl_reset_statistics_params, cl_OptHba)
FORWARD_PARAMS(cl_resethba_statistics_params, cl_OptHba)
FORWARD_PARAMS(cl_UNreset_statistics_params, cl_OptHba)
FORWARD_PARAMS(cl_UNresethba_statistics_params, cl_OptHba)
FORWARD_PARAMS(cl_display_statistics_params, cl_OptHba)
FORWARD_PARAMS(cl_dispdcbx_params, cl_OptHba)
FORWARD_PARAMS(cl_setdcbx_params, cl_OptHba)
FORWARD_PARAMS(cl_tlvdetails_params, cl_OptHba)
FORWARD_PARAMS(cl_tlvraw_params, cl_OptHba)
FORWARD_PARAMS(cl_setdcbx_params_ieee, cl_OptHba)
FORWARD_PARAMS(cl_dispdcbx_params_ieee, cl_OptHba)
FORWARD_PARAMS(cl_BOOTHBA_params, cl_ReqHba)
FORWARD_PARAMS(cl_UnBindAllTgts_params, cl_ReqHba)
FORWARD_PARAMS(cl_displayNeigborCache_params, cl_ReqHba)
FORWARD_PARAMS(cl_displayDestinationCache_params, cl_ReqHba)
FORWARD_PARAMS(cl_displayDefaultRouterList_params, cl_ReqHba)
FORWARD_PARAMS(cl_displayLocalPrefixList_params, cl_ReqHba)
FORWARD_PARAMS(cl_displayArpTable_params, cl_ReqHba)
FORWARD_PARAMS(cl_DispFWProp_params, cl_ReqHbaOptTgt)
FORWARD_PARAMS(cl_DispTgtProp_params, cl_ReqHbaOptTgt_v2)
FORWARD_PARAMS(cl_DispTgtPropFromFlash_params, cl_ReqHbaOptTgt_v2)
FORWARD_PARAMS(cl_displayTB_params, cl_ReqHbaOptTgt_v2)
FORWARD_PARAMS(cl_testDS1_params, cl_ReqHbaOptTgt_v2)
FORWARD_PARAMS(cl_DispBindTgt_params, cl_OptHbaAndTgt)
FORWARD_PARAMS(cl_DispAllTgt_params, cl_OptHbaAndTgt)

#undef FORWARD_PARAMS

// ---- Forwarders -----------------------------------------------------------

uint32_t cl_setParam(const char *name, const char *value) {
    // Searches the port table only. The value stays there until ParamsToIFW applies it in
    // cl_SETCFG or the table is released.
    return paramSetByName(HBAParam, name, value);
}

uint32_t cl_setHbaParam(const char *name, const char *value) {
    return paramSetByName(paramTable, name, value);
}

uint32_t cl_setSHbaParam(const char *name, const char *value) {
    // Values stored here are applied by cl_SETHBACFG through ParamsToHbaParms, not by cl_SETCFG.
    return paramSetByName(SHBAParam, name, value);
}

// ---- -n -------------------------------------------------------------------

namespace {

// The pairs of -n on the port already stored in -I.
uint32_t setPortPairs(uint32_t count, char **words) {
    // Reads the model of the port in the option table, so cl_storePort must have succeeded before
    // this function is called.
    const bool firstGeneration = is7300Model(currentPortIndex()) != 0;
    // Word 0 is the port, so the pairs start at 1. With a count of 5 the loop takes words 1 and 2,
    // then 3 and 4, and ends at 5.
    for (uint32_t i = 1; i + 1 < count; i += 2) {
        const char *name = words[i];
        const char *value = words[i + 1];
        // The prefix tests catch names meant for -tc or -nh. They need at least four characters,
        // so a bare "TGT" or "HBA" goes on to the table lookup instead.
        if (std::strlen(name) >= 4 && startsWithNoCase(name, "TGT")) {
            APP_TRACE(TRACE_ERROR, "Suspected parameter name (unexpected TGT prefix): %s\n", name);
            return NARL_STATUS_CORE_ERR_INV;
        }
        if (std::strlen(name) >= 4 && startsWithNoCase(name, "HBA")) {
            APP_TRACE(TRACE_ERROR, "Suspected parameter name (unexpected HBA prefix): %s\n", name);
            return NARL_STATUS_CORE_ERR_INV;
        }
        // Unlike -nh and -tc, the first refused pair ends the request.
        if (cl_setParam(name, value) != NARL_STATUS_SUCCESS) return NARL_STATUS_CORE_ERR_INV;
        // This test comes after the value has been stored, so the refused value is already in the
        // table. cl_SETCFG_params removes it by releasing the table on failure. The comparison is
        // case-sensitive.
        if (firstGeneration &&
            (std::strcmp(name, "Large_Frames") == 0 || std::strcmp(name, "LRGFRM") == 0)) {
            APP_TRACE(TRACE_ERROR, "Unable to set %s for 7300 HBAs\n", name);
            return NARL_STATUS_CORE_ERR_INV;
        }
    }
    return NARL_STATUS_SUCCESS;
}

// Releases the port tables' values when the object ends, so that nothing
// stored for this request (or refused by it) is applied by a later one or
// to another port.
class PortValuesRelease {
public:
    PortValuesRelease() = default;
    ~PortValuesRelease() { HBA_releasePortParamValues(); }
    // Copying is ruled out so that one guard stands for one release.
    PortValuesRelease(const PortValuesRelease &) = delete;
    PortValuesRelease &operator=(const PortValuesRelease &) = delete;
};

}  // namespace

uint32_t cl_SETCFG_params(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    // Only the values of this request may reach the port.
    HBA_releasePortParamValues();
    // A port plus whole pairs is always an odd count, and the smallest is 3: port, name, value.
    // Four words would leave a name without a value.
    if (count < 3 || count % 2 == 0) return NARL_STATUS_CORE_ERR_NO_PAIR;
    uint32_t status = cl_storePort(words[0]);
    if (status == NARL_STATUS_SUCCESS) status = setPortPairs(count, words);
    // Pairs accepted before the refused one are dropped too, so a request is kept whole or not at
    // all.
    if (status != NARL_STATUS_SUCCESS) HBA_releasePortParamValues();
    return status;
}

namespace {

// The exec part of -n and -nh: apply the table's values to the port and save.
template <typename Apply>
uint32_t applyAndSave(Apply apply) {
    // Declared first so that every return below releases the values. The return expression is
    // evaluated before the destructor runs, so the apply and the save still find the values in
    // place.
    const PortValuesRelease release;
    // The port is checked again because this phase gets no words and relies on what the option
    // table holds now.
    if (checkInstParam() != NARL_STATUS_SUCCESS) return NARL_STATUS_CORE_ERR_HBAINV;
    const uint32_t inst = currentPortIndex();
    dump_HBAParam();
    // The save runs only after a successful apply. The apply's own status is replaced by
    // POSTTOIFW, while the save's status is returned unchanged.
    if (apply(inst) != NARL_STATUS_SUCCESS) return NARL_STATUS_CORE_ERR_POSTTOIFW;
    return HBA_SaveHBASettings(inst);
}

}  // namespace

uint32_t cl_SETCFG() {
    APP_TRACE_ENTERING();
    // The lambda fixes the table and the apply function; checking, tracing, saving and releasing
    // are shared with -nh.
    return applyAndSave([](uint32_t inst) { return ParamsToIFW(HBAParam, inst); });
}

// ---- -nh ------------------------------------------------------------------

uint32_t cl_SETHBACFG_params(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    HBA_releasePortParamValues();
    if (count < 3 || count % 2 == 0) return NARL_STATUS_CORE_ERR_NO_PAIR;
    uint32_t status = cl_storePort(words[0]);
    // An adapter without adapter-level parameters would store none of them,
    // yet be reset for them: the request is refused before anything is kept.
    const hbaEntry_t *port = HBA_getHBAByInst(currentPortIndex());
    // This test applies only to an accepted port that has an entry, because the message needs the
    // entry's model name.
    if (status == NARL_STATUS_SUCCESS && port != nullptr &&
        HBA_hasAdapterLevelParams(currentPortIndex()) == 0) {
        APP_TRACE(TRACE_ERROR,
                  "Unable to set HBA level parameters for %s HBAs (the adapter has none)\n",
                  port->modelName);
        // Returning directly leaves no values behind: the table was released on entry and no pair
        // has been read yet.
        return NARL_STATUS_CORE_ERR_NOT_SUPPORTED_FOR_HBA;
    }
    // A badly formed name leaves a failure in status and ends the loop here, whereas a refused
    // value is cleared below so that the loop goes on.
    for (uint32_t i = 1; status == NARL_STATUS_SUCCESS && i + 1 < count; i += 2) {
        const char *name = words[i];
        const char *value = words[i + 1];
        if (std::strlen(name) < 4) {
            APP_TRACE(TRACE_ERROR, "Suspected parameter name (too short): %s\n", name);
            status = NARL_STATUS_CORE_ERR_INV;
        } else if (startsWithNoCase(name, "TGT")) {
            APP_TRACE(TRACE_ERROR, "Suspected parameter name (unexpected TGT prefix): %s\n", name);
            status = NARL_STATUS_CORE_ERR_INV;
        } else if (!startsWithNoCase(name, "HBA")) {
            APP_TRACE(TRACE_ERROR, "Suspected parameter name (expecting HBA prefix): %s\n", name);
            status = NARL_STATUS_CORE_ERR_INV;
        } else {
            // A refused pair does not stop the others: the request's status
            // is that of its last pair.
            status = cl_setSHbaParam(name, value);
            if (status != NARL_STATUS_SUCCESS) {
                APP_TRACE(is_library_mode() != 0 ? TRACE_RESULT : TRACE_WARNING,
                          "Parameter %s is invalid.\n", name);
                // Clears the failure only while another pair follows. With a count of 5, a refusal
                // at i = 1 is cleared since 3 < 5, but one at i = 3 stays and becomes the result.
                // A request whose last pair is accepted therefore succeeds with the earlier
                // refused pair only reported.
                if (i + 2 < count) status = NARL_STATUS_SUCCESS;
            }
        }
    }
    if (status != NARL_STATUS_SUCCESS) HBA_releasePortParamValues();
    return status;
}

uint32_t cl_SETHBACFG() {
    APP_TRACE_ENTERING();
    // Takes the same route as cl_SETCFG but applies the adapter-wide table. The port index still
    // selects where the values go.
    return applyAndSave([](uint32_t inst) { return ParamsToHbaParms(SHBAParam, inst); });
}

// ---- -tc ------------------------------------------------------------------

namespace {

// The words of -tc up to the pairs: the port, which must be discovered, and
// the target, which must be one of the port's persistent targets (its
// summary is shown as the check).
uint32_t storePortAndPersistentTarget(char **words) {
    const char *portWord = words[0];
    // Comes before the store, so a word with a sign, a space or trailing letters is refused
    // without touching the option table.
    if (cl_checkAllDigits(portWord) != NARL_STATUS_SUCCESS) {
        APP_TRACE(TRACE_WARNING, "Suspected hba instance: %s\n", portWord);
        return NARL_STATUS_CORE_ERR_INV;
    }
    if (cl_storePort(portWord) != NARL_STATUS_SUCCESS) {
        APP_TRACE(TRACE_WARNING, "Suspected hba instance: %s\n", portWord);
        return NARL_STATUS_CORE_ERR_NO_HBA;
    }
    const uint32_t inst = currentPortIndex();
    // A port index that passed its check must also have an entry, since the target lookup below
    // works on that port.
    if (HBA_getHBAByInst(inst) == nullptr) return NARL_STATUS_CORE_ERR_INV;
    const char *targetWord = words[1];
    if (setTGTINSTANCE(targetWord) != NARL_STATUS_SUCCESS ||
        cl_checkAllDigits(targetWord) != NARL_STATUS_SUCCESS) {
        APP_TRACE(TRACE_WARNING, "Suspected target instance: %s\n", targetWord);
        return NARL_STATUS_CORE_ERR_INV;
    }
    uint32_t target = 0;
    optionNumber(PT_STINST, &target);
    // The option holds an unsigned number but the target functions take a signed one. The range
    // check therefore sees the converted value, for example -1 for 4294967295.
    const auto targetId = static_cast<int32_t>(target);
    if (HBATGT_checkTgtIdRange(targetId) != NARL_STATUS_SUCCESS) return NARL_STATUS_CORE_ERR_INV;
    // Prints the target's summary before any pair has been looked at, so the summary appears even
    // when a pair is refused afterwards.
    if (HBATGT_genDispOnePersistTgt(inst, HBATGT_FORMAT_PRINT, targetId) != NARL_STATUS_SUCCESS)
        return NARL_STATUS_CORE_ERR_INV;
    return NARL_STATUS_SUCCESS;
}

// The pairs of -tc: a name without the TGT prefix ends the request; a
// refused value does not stop the others, and the request's status is that
// of its last pair.
uint32_t setTargetPairs(uint32_t count, char **words) {
    uint32_t status = NARL_STATUS_SUCCESS;
    // Words 0 and 1 are the port and the target, so the pairs start at 2. A count of 6 gives pairs
    // at 2 and 4.
    for (uint32_t i = 2; i + 1 < count; i += 2) {
        const char *name = words[i];
        if (std::strlen(name) < 4 || !startsWithNoCase(name, "TGT")) {
            APP_TRACE(TRACE_WARNING, "Suspected parameter name (no TGT prefix): %s\n", name);
            return NARL_STATUS_CORE_ERR_INV;
        }
        // Each pair overwrites the status of the one before. If the first of two values is refused
        // and the second accepted, the request succeeds and the second is applied.
        status = cl_setTgtParam(name, words[i + 1]);
    }
    return status;
}

// Releases the target table's values when the object ends: what -tc stored
// is applied once, to its own target, and never by a later request.
class TargetValuesRelease {
public:
    TargetValuesRelease() = default;
    ~TargetValuesRelease() { TGT_releaseParamValues(); }
    TargetValuesRelease(const TargetValuesRelease &) = delete;
    TargetValuesRelease &operator=(const TargetValuesRelease &) = delete;
};

// The slot's device-database copy as it was before an apply, put back when
// the apply fails part way, so that a refused change leaves the target as it
// was and no later save writes half of it.
class TargetSlotSnapshot {
public:
    // Copies the entry itself, not the pointer, so later writes through slot->dev do not reach the
    // copy. With a null slot or no entry, held_ stays false and restore does nothing.
    explicit TargetSlotSnapshot(HBATgtEntry *slot) : slot_(slot) {
        if (slot_ != nullptr && slot_->dev != nullptr) {
            dev_ = *slot_->dev;
            modified_ = slot_->modified;
            held_ = true;
        }
    }
    void restore() const {
        // The held_ test comes first because slot_ may be null when nothing was copied. The entry
        // pointer is tested again before it is written through.
        if (!held_ || slot_->dev == nullptr) return;
        *slot_->dev = dev_;
        // The modified mark goes back together with the data, so the slot does not stay marked for
        // a change that was undone.
        slot_->modified = modified_;
    }

private:
    HBATgtEntry *slot_;
    DEVICEENTRYISCSI dev_{};
    uint32_t modified_ = 0;
    bool held_ = false;
};

}  // namespace

uint32_t cl_SETTGT_params(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    // Only the values of this request may reach the target.
    TGT_releaseParamValues();
    // Port and target plus whole pairs make an even count of at least 4. A count of 5 would leave
    // a name without a value.
    if (count < 4 || count % 2 != 0) return NARL_STATUS_CORE_ERR_NO_PAIR;
    uint32_t status = storePortAndPersistentTarget(words);
    if (status == NARL_STATUS_SUCCESS) status = setTargetPairs(count, words);
    // Also drops the pairs that were accepted before the refusal.
    if (status != NARL_STATUS_SUCCESS) TGT_releaseParamValues();
    return status;
}

uint32_t cl_SETTGT() {
    APP_TRACE_ENTERING();
    const TargetValuesRelease release;
    if (checkInstParam() != NARL_STATUS_SUCCESS) return NARL_STATUS_CORE_ERR_HBAINV;
    uint32_t status = checkTGTINSTANCE();
    if (status != NARL_STATUS_SUCCESS) return status;
    const uint32_t inst = currentPortIndex();
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    // The display and the save at the end take no port argument, so the port is made current
    // before they are called.
    HBA_setCurrentInstance(inst);
    uint32_t target = 0;
    optionNumber(PT_STINST, &target);
    // The target table may not be loaded yet. It is tested again after the load, because the slot
    // address taken below needs a table even when the load reports success.
    if (entry->TgtTbl == nullptr) {
        status = HBA_LoadDDBs(inst, 'r');
        if (status != NARL_STATUS_SUCCESS) return status;
        if (entry->TgtTbl == nullptr) return NARL_STATUS_CORE_ERR_INV;
    }
    // Has to be taken after the table is loaded and before ParamsToDDB writes to the entry. An
    // index outside the table gives a null slot, so no address past its end is formed and there is
    // nothing to restore.
    const TargetSlotSnapshot before(target < HBA_MAX_TARGETS ? &entry->TgtTbl[target] : nullptr);
    status = ParamsToDDB(TGTParam, entry, target);
    // Clears the values before the display and the save. The guard releases again on return, so
    // the release has to tolerate a second call.
    TGT_releaseParamValues();
    if (status != NARL_STATUS_SUCCESS) {
        // Puts back whatever ParamsToDDB changed before it failed. Neither the display nor the
        // save is reached on this path.
        before.restore();
        return status;
    }
    HBATGT_displayTgtPropForTgtID(static_cast<int32_t>(target));
    return hbaTgt_saveToFlash();
}

// ---- Utilities ------------------------------------------------------------

uint32_t cl_checkAllDigits(const char *text) {
    // The empty text needs its own test because the loop below would run zero times and accept it.
    if (text == nullptr || text[0] == '\0') return NARL_STATUS_CORE_ERR_INV;
    for (const char *p = text; *p != '\0'; ++p)
        if (*p < '0' || *p > '9') return NARL_STATUS_CORE_ERR_INV;
    return NARL_STATUS_SUCCESS;
}

char *cl_StrToStaticBuf(const char *text) {
    static char buffer[128];
    std::memset(buffer, 0, sizeof buffer);
    // strncpy adds no terminator when the text fills the limit. Stopping at 127 characters leaves
    // the last byte at the zero that memset wrote, so a 200-character text comes back cut but
    // terminated.
    if (text != nullptr) std::strncpy(buffer, text, sizeof buffer - 1);
    return buffer;
}

void dump_HBAParam() {
    // The table carries no length; the row with PARAM_END_ID ends the walk, so that row has to
    // stay last.
    for (uint32_t i = 0; HBAParam[i].id != PARAM_END_ID; ++i) {
        const paramEntry_t &row = HBAParam[i];
        if (row.value == nullptr) continue;
        switch (paramKind(row.type)) {
        case PARAM_KIND_NUMBER: {
            int32_t number = 0;
            // The value is copied out with memcpy because the row gives only an untyped pointer,
            // and a copy makes no assumption about its alignment.
            std::memcpy(&number, row.value, sizeof number);
            APP_TRACE(900, "DBG:%d\n", number);
            break;
        }
        case PARAM_KIND_UNSIGNED: {
            uint32_t number = 0;
            std::memcpy(&number, row.value, sizeof number);
            APP_TRACE(900, "DBG:%u\n", number);
            break;
        }
        case PARAM_KIND_TEXT:
        case PARAM_KIND_TEXT_KEPT:
            APP_TRACE(900, "DBG:%s\n", static_cast<const char *>(row.value));
            break;
        case PARAM_KIND_ON_OFF:
        case PARAM_KIND_ON_OFF_KEPT: {
            uint32_t value = 0;
            std::memcpy(&value, row.value, sizeof value);
            // A stored value that is neither of the two constants is shown as "inv" rather than
            // being taken for off.
            APP_TRACE(900, "DBG:%s\n",
                      value == PARAM_VALUE_ON ? "on" : value == PARAM_VALUE_OFF ? "off" : "inv");
            break;
        }
        case PARAM_KIND_IP_ADDRESS:
        case PARAM_KIND_IPV6_ADDRESS: {
            // 48 bytes hold the 39 characters of a fully written IPv6 address and its terminator.
            // The last argument of IPaddToStr is 6 for the IPv6 kind and 0 for the other.
            char text[48] = {};
            IPaddToStr(static_cast<const uint8_t *>(row.value), text,
                       paramKind(row.type) == PARAM_KIND_IPV6_ADDRESS ? 6 : 0);
            APP_TRACE(900, "DBG:%s\n", text);
            break;
        }
        // Rows of other kinds are passed over without a trace line.
        default:
            break;
        }
    }
}
