/*
 * Carries CHAP requests from the command line to the operations that act on a port's CHAP table. A
 * params function checks the words and stores them in the option table and the CHAP and target
 * rows; the matching exec then reads them back and calls one operation. The rows are shared state
 * that outlives a single call, so guard objects release them: in a params function when the
 * request is refused, in an exec that changes the table when it ends. The two displays use no rows
 * and need no guard; they run over one port or all of them.
 */
#include "cli/chap_commands.h"

#include <cstring>

#include <strings.h>

#include "cli/arg_requirements.h"
#include "cli/option_table.h"
#include "cli/request_values.h"
#include "core/error_catalog.h"
#include "core/trace.h"
#include "framework/param_table.h"
#include "hba/port_table.h"
#include "narl/narl.h"
#include "targets/chap_operations.h"
#include "targets/chap_params.h"
#include "targets/chap_table.h"
#include "targets/target_params.h"

namespace {

// Serves the commands that act on exactly one port. The displays ask the option table themselves,
// because to them a missing port means all ports and not HBA_NO_INSTANCE.
uint32_t givenPort() {
    uint32_t inst = HBA_NO_INSTANCE;
    optionNumber(PT_I, &inst);
    return inst;
}

// Falls back to entry 0 when no number is stored, which looks the same as a request for entry 0.
// The link, edit and delete params functions store a number before their execs call this.
uint32_t givenChapEntry() {
    uint32_t entry = 0;
    optionNumber(PT_CE, &entry);
    return entry;
}

// Both tables a CHAP command's words go into.
void releaseRowValues() {
    hbaChap_releaseParamValues();
    TGT_releaseParamValues();
}
using RowValuesOnRefusal = RequestValuesOnRefusal<releaseRowValues>;
using RowValuesReleased = RequestValuesReleased<releaseRowValues>;

// The heading above one port's listing.
enum class Heading { ChapTable, ChapMap };

// The instance is cast to int because the format prints it with %d.
void printHeading(Heading heading, uint32_t inst) {
    if (heading == Heading::ChapTable)
        APP_TRACE(TRACE_RESULT, "\ninst %d *** CHAP Table Entries ***\n", static_cast<int>(inst));
    else
        APP_TRACE(TRACE_RESULT, "\ninst %d *** CHAP MAP(s) ***\n", static_cast<int>(inst));
}

// The given port under its heading, or every filled slot in order (each made
// current); 172 when there is none. The first non-zero status is the result;
// the other ports are still shown.
uint32_t showPortOrAll(Heading heading, uint32_t (*show)(uint32_t inst)) {
    uint32_t inst = 0;
    // With a port given, its status is returned directly, and the current instance is not changed
    // as it is in the loop below.
    if (optionNumber(PT_I, &inst)) {
        printHeading(heading, inst);
        return show(inst);
    }
    bool any = false;
    uint32_t result = NARL_STATUS_SUCCESS;
    for (uint32_t slot = 0; slot < HBA_MAX_INSTANCES; ++slot) {
        if (HBA_getHBAByInst(slot) == nullptr) continue;
        any = true;
        printHeading(heading, slot);
        // Has to come before show, so that the port being listed is already the current one while
        // its display runs.
        HBA_setCurrentInstance(slot);
        const uint32_t status = show(slot);
        // Keeps the first failure and lets the loop go on. If three ports answer 0, 113 and 100,
        // all three are shown and the result is 113.
        if (result == NARL_STATUS_SUCCESS) result = status;
    }
    // The flag is needed because result is also 0 when no slot was filled; without it, an empty
    // system would look like a successful listing.
    return any ? result : cl_reportNoHbas();
}

// The TGTBCA row as the link operation takes it: on sets the target's BIDI
// bit, off clears it, no value (0) leaves it.
uint32_t bidiChoice() {
    const paramEntry_t &row = TGTParam[TGT_ROW_BIDI_CHAP_AUTH];
    // A row without a value means the user said nothing about BIDI, which must stay distinct from
    // off: 0 leaves the target's bit as it is, while off clears it.
    if (row.value == nullptr) return 0;
    uint32_t value = 0;
    // Copies the bytes instead of reading through a cast pointer, so the row's storage need not be
    // aligned or typed as a uint32_t.
    std::memcpy(&value, row.value, sizeof value);
    return value == PARAM_VALUE_ON ? HBACHAP_LINK_BIDI_ON : HBACHAP_LINK_BIDI_OFF;
}

}  // namespace

// Looks the row up by name in CHAPParam and sets it from the text. The edit command calls this
// once for each name and value pair.
uint32_t cl_setCHAPParam(const char *name, const char *value) {
    return paramSetByName(CHAPParam, name, value);
}

// ---- Displays ---------------------------------------------------------------

uint32_t cl_displayCHAP_params(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    // No words is a valid request: nothing is stored here, and the exec, finding no port, lists
    // every filled slot.
    if (count == 0) return NARL_STATUS_SUCCESS;
    return cl_ReqHba(count, words);
}

uint32_t cl_displayCHAP() {
    APP_TRACE_ENTERING();
    return showPortOrAll(Heading::ChapTable, hbaChap_displayTbl_CL);
}

uint32_t cl_displayCHAPmap_params(uint32_t count, char **words) {
    return cl_displayCHAP_params(count, words);
}

uint32_t cl_displayCHAPmap() {
    APP_TRACE_ENTERING();
    const uint32_t status =
        showPortOrAll(Heading::ChapMap, hbaChap_displayTgtToChapByInst);
    // Only the "no ports" status gets through. A port whose map display fails does not make the
    // command fail, unlike in cl_displayCHAP, which returns the first failure.
    return status == NARL_STATUS_CORE_ERR_NO_HBAS ? status : NARL_STATUS_SUCCESS;
}

// ---- Assigning an entry to a target -----------------------------------------

uint32_t cl_linkCHAP_params(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    // Every way out, success included, goes through values.result, which gives the guard the
    // status it needs to tell a refused request from an accepted one. A new early return has to do
    // the same, or row values could be kept or dropped wrongly.
    RowValuesOnRefusal values;
    // Four words would be a parameter name without its value, so that count is refused along with
    // the rest.
    if (count != 3 && count != 5) return values.result(NARL_STATUS_CORE_ERR_INV);
    if (const uint32_t rc = cl_storePort(words[0]); rc != NARL_STATUS_SUCCESS)
        return values.result(rc);
    if (const uint32_t rc = cl_storeChapEntry(words[1]); rc != NARL_STATUS_SUCCESS)
        return values.result(rc);
    if (const uint32_t rc = cl_storeTarget(words[2]); rc != NARL_STATUS_SUCCESS)
        return values.result(rc);
    if (count == 5) {
        const char *name = words[3];
        // The length test refuses a bare "TGT", which names no parameter. "tgtbca" passes because
        // the prefix is compared without regard to case; "BCA" fails on length already.
        if (std::strlen(name) < 4 || strncasecmp(name, "TGT", 3) != 0) {
            APP_TRACE(TRACE_WARNING, "Suspected parameter name (no TGT prefix): %s\n", name);
            return values.result(NARL_STATUS_CORE_ERR_INV);
        }
        return values.result(cl_setTgtParam(name, words[4]));
    }
    return values.result(NARL_STATUS_SUCCESS);
}

uint32_t cl_linkCHAP() {
    APP_TRACE_ENTERING();
    // Lives until the function returns. The call in the return statement, bidiChoice included, is
    // evaluated before this object is destroyed, so the TGTBCA row can still be read there.
    RowValuesReleased released;
    // A missing target is passed on as -1, so it cannot be mistaken for target 0. The number is
    // read into an unsigned variable first, as optionNumber requires.
    int32_t target = -1;
    uint32_t number = 0;
    if (optionNumber(PT_TGT, &number)) target = static_cast<int32_t>(number);
    return hbaChap_LinkToDDB_CL(givenPort(), givenChapEntry(), target, bidiChoice());
}

// ---- Adding, editing, deleting ----------------------------------------------

uint32_t cl_addCHAP_params(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    RowValuesOnRefusal values;
    // Cleared before anything else, so that a HEX word from an earlier request cannot change how
    // this secret is read.
    setCHAPEntryParam_INHEX("0");
    // The lambda lets each check return at its first failure while the steps after it, setting the
    // BIDI row and reporting to the guard, still run.
    const uint32_t status = [&]() -> uint32_t {
        if (count != 3 && count != 4) return NARL_STATUS_CORE_ERR_INV;
        // Must come before the secret is set and checked, since it decides whether the secret is
        // hex digits. Only the word HEX, in any case, turns it on.
        if (count == 4 && strcasecmp(words[3], "HEX") == 0) setCHAPEntryParam_INHEX("1");
        if (const uint32_t rc = cl_storePort(words[0]); rc != NARL_STATUS_SUCCESS) return rc;
        if (const uint32_t rc = hbaChap_setName(words[1]); rc != NARL_STATUS_SUCCESS) return rc;
        if (const uint32_t rc = hbaChap_checkName(); rc != NARL_STATUS_SUCCESS) return rc;
        if (const uint32_t rc = hbaChap_setSecret(words[2]); rc != NARL_STATUS_SUCCESS) return rc;
        return hbaChap_checkSecret();
    }();
    // The BIDI row is set whatever the words were.
    hbaChap_setBidi(optionIsSet(PT_BIDI) != 0 ? "on" : "off");
    // Reported last, after the BIDI row is set, so that on a refusal that row is released with the
    // others. The result comes from the checks alone, not from setting BIDI.
    return values.result(status);
}

uint32_t cl_addCHAP() {
    APP_TRACE_ENTERING();
    RowValuesReleased released;
    return hbaChap_AddByInst_CL(givenPort());
}

uint32_t cl_defBIDI_params(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    RowValuesOnRefusal values;
    // There is no entry number or name to give: the default BIDI entry is described by its port
    // and secret, and the name row is filled in at the end.
    if (count != 2) return values.result(NARL_STATUS_CORE_ERR_INV);
    if (const uint32_t rc = cl_storePort(words[0]); rc != NARL_STATUS_SUCCESS)
        return values.result(rc);
    if (const uint32_t rc = hbaChap_setSecret(words[1]); rc != NARL_STATUS_SUCCESS)
        return values.result(rc);
    if (const uint32_t rc = hbaChap_checkSecret(); rc != NARL_STATUS_SUCCESS)
        return values.result(rc);
    return values.result(hbaChap_setName(""));
}

uint32_t cl_defBIDI() {
    APP_TRACE_ENTERING();
    RowValuesReleased released;
    return hbaChap_AddDefBidi_CL(givenPort());
}

uint32_t cl_edCHAP_params(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    RowValuesOnRefusal values;
    // After the port and entry, words have to come in pairs, so the total is even. Five words
    // would be port, entry, one pair and a name without a value, and are refused before anything
    // is stored.
    if (count < 2 || count % 2 != 0) return values.result(NARL_STATUS_CORE_ERR_NO_PAIR);
    if (const uint32_t rc = cl_storePort(words[0]); rc != NARL_STATUS_SUCCESS)
        return values.result(rc);
    if (const uint32_t rc = cl_storeChapEntry(words[1]); rc != NARL_STATUS_SUCCESS)
        return values.result(rc);
    // Pairs start at index 2, after the port and entry. With exactly two words the loop does not
    // run and the request is accepted without any row set.
    for (uint32_t i = 2; i + 1 < count; i += 2) {
        const uint32_t rc = cl_setCHAPParam(words[i], words[i + 1]);
        if (rc != NARL_STATUS_SUCCESS) {
            // The precise reason is printed here because the caller gets only the general status.
            // Rows set by earlier pairs go too, since the refusal passes through the guard.
            mevo_CorePrintError(static_cast<int32_t>(rc));
            return values.result(NARL_STATUS_CORE_ERR_INV);
        }
    }
    return values.result(NARL_STATUS_SUCCESS);
}

uint32_t cl_edCHAP() {
    APP_TRACE_ENTERING();
    RowValuesReleased released;
    return hbaChap_EditChap_CL(givenPort(), givenChapEntry());
}

uint32_t cl_delCHAP_params(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    RowValuesOnRefusal values;
    if (count == 0) return values.result(NARL_STATUS_CORE_ERR_NO_HBA);
    // The port is judged before the word count, so a bad port with a missing entry number gives
    // the port's error; a good port on its own gives NARL_STATUS_CORE_ERR_INV.
    if (const uint32_t rc = cl_storePort(words[0]); rc != NARL_STATUS_SUCCESS)
        return values.result(rc);
    if (count != 2) return values.result(NARL_STATUS_CORE_ERR_INV);
    return values.result(cl_storeChapEntry(words[1]));
}

uint32_t cl_delCHAP() {
    APP_TRACE_ENTERING();
    RowValuesReleased released;
    return hbaChap_Delete_CL(givenPort(), givenChapEntry());
}
