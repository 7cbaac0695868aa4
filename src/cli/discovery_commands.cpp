/*
 * Runs the target commands in two stages. A params function counts the words, stores them as
 * option values and target rows and checks them; the matching exec function later reads them back
 * through givenPort, givenEntry and givenNumber. Where a call into the targets layer takes no
 * port, the exec function first makes the port current. Lists are changed first and saved
 * afterwards: adding, rediscovering and duplicating stop before the save on failure, while the
 * login commands save regardless.
 */
#include "cli/discovery_commands.h"

#include <initializer_list>
#include <string>

#include "cli/arg_requirements.h"
#include "cli/option_table.h"
#include "core/trace.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "narl/narl.h"
#include "targets/chap_table.h"
#include "targets/discovered_targets.h"
#include "targets/host_target_files.h"
#include "targets/host_target_lists.h"
#include "targets/send_target_push.h"
#include "targets/send_targets.h"
#include "targets/target_params.h"
#include "targets/target_save.h"

namespace {

// The value is in the row before check() judges it, so a refused word stays there until a
// TargetRowsScope releases it.
uint32_t storeRow(uint32_t row, const char *word) {
    const uint32_t status = TGTParam[row].set(word);
    if (status != NARL_STATUS_SUCCESS) return status;
    return TGTParam[row].check();
}

// The result of optionNumber is not used: inst starts as HBA_NO_INSTANCE, and that value tells the
// callers that -I was not given.
uint32_t givenPort() {
    uint32_t inst = HBA_NO_INSTANCE;
    optionNumber(PT_I, &inst);
    return inst;
}

// Null when the slot holds no port, so a caller that reads a field of the entry tests it first.
hbaEntry_t *givenEntry() { return HBA_getHBAByInst(givenPort()); }

// A missing -TGT gives HBATGT_NO_NUMBER instead of 0, so it is not mistaken for a target numbered
// 0.
int32_t givenNumber() {
    uint32_t number = 0;
    return optionNumber(PT_TGT, &number) ? static_cast<int32_t>(number) : HBATGT_NO_NUMBER;
}

// The first failure of a sequence of steps.
uint32_t firstFailure(std::initializer_list<uint32_t> statuses) {
    // The caller computed the statuses beforehand, so every step has already run; the order of the
    // list only decides which failure is reported. With 0, 100 and 129 the answer is 100.
    for (const uint32_t status : statuses)
        if (status != NARL_STATUS_SUCCESS) return status;
    return NARL_STATUS_SUCCESS;
}

// The gates of the driver layer: true (the note printed, the reason traced)
// when the driver lacks the feature, and the command then answers 0.
bool suppressed(uint32_t gate, const char *reason) {
    // One status alone means suppressed. Any other answer of the gate, another error included,
    // lets the command go on.
    if (gate != NARL_STATUS_DRIVER_FEATURE_NOT_SUPPORTED) return false;
    APP_TRACE(TRACE_RESULT, "Feature not supported for this operating system version.\n");
    APP_TRACE(TRACE_ENTRY, "%s", reason);
    return true;
}

constexpr char kGetTargetSuppressed[] =
    "VNXAPI RELATED: Get Target Details feature suppressed at VNXAPI level.\n";
constexpr char kSetTargetSuppressed[] =
    "VNXAPI RELATED: Set Target Details feature suppressed at VNXAPI level.\n";

// The target rows -stadd stores stay for its exec only when the request was
// accepted; the exec's add releases them, and so does every other way out.
class TargetRowsScope {
public:
    // A params function passes true to drop rows left by an earlier request. The exec function
    // passes false, because it still needs the rows just stored.
    explicit TargetRowsScope(bool fresh) {
        if (fresh) TGT_releaseParamValues();
    }
    // keep_ starts false, so a return that bypasses result() releases the rows.
    ~TargetRowsScope() {
        if (!keep_) TGT_releaseParamValues();
    }
    TargetRowsScope(const TargetRowsScope &) = delete;
    TargetRowsScope &operator=(const TargetRowsScope &) = delete;
    // Used inside the return statement: keep_ is set before the destructor runs, and the status
    // passes through unchanged. A failing status releases the rows even when keepOnSuccess is
    // true.
    uint32_t result(uint32_t status, bool keepOnSuccess) {
        keep_ = keepOnSuccess && status == NARL_STATUS_SUCCESS;
        return status;
    }

private:
    bool keep_ = false;
};

// The user's CHAP entry number in -CE (when given) becomes the slot of the
// port's CHAP table that the send target refers to. 0 (no CHAP) stays 0; a
// number that matches no entry is refused with 129 rather than adding the
// send target without the authentication the user asked for.
uint32_t translateChapEntry(const hbaEntry_t *entry) {
    uint32_t number = 0;
    if (!optionNumber(PT_CE, &number) || number == 0) return NARL_STATUS_SUCCESS;
    uint32_t idx = 0;
    // The answer mixes two kinds of value: 0 is no match, 1 and 2 mean that idx can be used, and
    // anything else is a status to pass up.
    const uint32_t chosen = hbaChap_TranslateEntryToIdx(entry, number, &idx);
    if (chosen == 0) return NARL_STATUS_CORE_ERR_INV_CHAP;
    if (chosen != 1 && chosen != 2) return chosen;
    // Overwrites the user's number in -CE: if entry 5 sits in slot 2, -CE goes from 5 to 2. A
    // second translation would read 2 as an entry number, so this runs once per request.
    return setCHAPEntryParam(std::to_string(idx).c_str());
}

}  // namespace

// ---- Send targets -------------------------------------------------------------

uint32_t cl_add_send_target_params(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    // Clears the rows ahead of the word count, so even a request without words leaves nothing from
    // an earlier one.
    TargetRowsScope rows(true);
    if (count == 0) {
        APP_TRACE(TRACE_RESULT, "No HBA was specified.\n");
        return rows.result(NARL_STATUS_CORE_ERR_NO_HBA, false);
    }
    if (count == 1) {
        APP_TRACE(TRACE_RESULT, "No IPAddress was specified.\n");
        return rows.result(NARL_STATUS_CORE_ERR_INV, false);
    }
    if (count > 4) {
        APP_TRACE(TRACE_RESULT, "Number of parameters (%d) out of range.\n",
                  static_cast<int>(count));
        return rows.result(NARL_STATUS_CORE_ERR_INV, false);
    }
    if (const uint32_t rc = cl_storePort(words[0]); rc != NARL_STATUS_SUCCESS)
        return rows.result(rc, false);
    if (const uint32_t rc = setIPADDR(words[1]); rc != NARL_STATUS_SUCCESS)
        return rows.result(rc, false);
    if (const uint32_t rc = storeRow(TGT_ROW_TARGET_IP_ADDRESS, words[1]);
        rc != NARL_STATUS_SUCCESS)
        return rows.result(rc, false);
    // Matching the number to an entry of the port is left to translateChapEntry in the exec
    // function.
    if (count >= 3) {
        uint32_t rc = setCHAPEntryParam(words[2]);
        if (rc == NARL_STATUS_SUCCESS) rc = checkCHAPEntryParam();
        if (rc != NARL_STATUS_SUCCESS) return rows.result(rc, false);
    }
    // With 4 words the BIDI check decides whether the rows stay: a bad word here also drops the
    // address row.
    if (count == 4) return rows.result(storeRow(TGT_ROW_BIDI_CHAP_AUTH, words[3]), true);
    return rows.result(NARL_STATUS_SUCCESS, true);
}

uint32_t cl_add_send_target() {
    APP_TRACE_ENTERING();
    TargetRowsScope rows(false);
    hbaEntry_t *entry = givenEntry();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (suppressed(hba_isSetTargetFeatureSupportedAtVNXAPILevel(), kSetTargetSuppressed))
        return NARL_STATUS_SUCCESS;
    // Must come before the add, which reads -CE and needs a table slot there, not the number the
    // user typed.
    uint32_t status = translateChapEntry(entry);
    if (status == NARL_STATUS_SUCCESS) {
        HBA_setCurrentInstance(givenPort());
        status = hbaTgtDisco_AddSendTgt_impl(0);
        // Saved only after the add worked; a failed save is reported as a failed add.
        if (status == NARL_STATUS_SUCCESS) status = hbaTgtDisco_saveSendTargets(entry);
    }
    if (status == NARL_STATUS_SUCCESS) {
        APP_TRACE(TRACE_RESULT, "Successfully added a send target.\n");
        return status;
    }
    APP_TRACE(TRACE_RESULT, "Failed to add a send target.\n");
    return status;
}

uint32_t cl_display_send_targets() {
    APP_TRACE_ENTERING();
    HBA_setCurrentInstance(givenPort());
    if (suppressed(hba_isGetTargetFeatureSupportedAtVNXAPILevel(), kGetTargetSuppressed))
        return NARL_STATUS_SUCCESS;
    return hbaTgtDisco_displaySendTbl();
}

uint32_t cl_disco_target_params(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    if (count == 0) {
        APP_TRACE(TRACE_ERROR, "No HBA was specified.\n");
        return NARL_STATUS_CORE_ERR_NO_HBA;
    }
    if (count == 1) {
        APP_TRACE(TRACE_ERROR, "No Target was specified.\n");
        return NARL_STATUS_CORE_ERR_INV;
    }
    if (count > 2) {
        APP_TRACE(TRACE_ERROR, "Number of parameters (%d) out of range.\n",
                  static_cast<int>(count));
        return NARL_STATUS_CORE_ERR_INV;
    }
    if (const uint32_t rc = cl_storePort(words[0]); rc != NARL_STATUS_SUCCESS) return rc;
    const uint32_t rc = setTGT(words[1]);
    if (rc != NARL_STATUS_SUCCESS) return rc;
    return checkTGT();
}

uint32_t cl_rem_send_target_params(uint32_t count, char **words) {
    return cl_disco_target_params(count, words);
}

uint32_t cl_redisco_target_params(uint32_t count, char **words) {
    return cl_disco_target_params(count, words);
}

uint32_t cl_rem_send_target() {
    APP_TRACE_ENTERING();
    return hbaTgtDisco_RemSendTgtByHBA(givenEntry());
}

uint32_t cl_rem_all_send_targets() {
    APP_TRACE_ENTERING();
    HBA_setCurrentInstance(givenPort());
    const uint32_t removed = hbaTgtDisco_RemAllSendTgts();
    if (removed != NARL_STATUS_SUCCESS) return removed;
    return saveSendTargetByHBA(givenEntry());
}

uint32_t cl_redisco_target() {
    APP_TRACE_ENTERING();
    hbaEntry_t *entry = givenEntry();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    const uint32_t marked = hbaTgtDisco_DoSendTgtDiscoByHba(entry);
    if (marked != NARL_STATUS_SUCCESS) return marked;
    return hbaTgtDisco_saveSendTargets(entry);
}

// ---- Discovered targets -----------------------------------------------------

uint32_t cl_display_disco_targets() {
    APP_TRACE_ENTERING();
    HBA_setCurrentInstance(givenPort());
    return hbaTgtDisco_displayDiscoTbl();
}

uint32_t cl_display_all_disco_targets() {
    APP_TRACE_ENTERING();
    HBA_setCurrentInstance(givenPort());
    return hbaTgtDisco_displayDiscoTblAll();
}

uint32_t cl_rem_disco_target() {
    APP_TRACE_ENTERING();
    return hbaTgtDisco_RemDiscoTgtByHBA(givenEntry(), givenNumber());
}

uint32_t cl_rem_all_disco_targets() {
    APP_TRACE_ENTERING();
    hbaEntry_t *entry = givenEntry();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    // The list has to be emptied before the save, so that the file is rewritten without the old
    // targets.
    freeDiscoTargetList(entry);
    return saveDiscoTargetByHBA(entry, nullptr);
}

uint32_t cl_login_disco_target() {
    APP_TRACE_ENTERING();
    const uint32_t inst = givenPort();
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    HBA_setCurrentInstance(inst);
    const uint32_t login = hbaTgtDisco_LoginTgtByNumber(givenNumber());
    // The saves run even after a failed login; the login status is still the one returned, since
    // it comes first in the list.
    const uint32_t saved = hbaTgt_saveTgtsByHBA(entry, entry->device, inst);
    const uint32_t written = saveDiscoTargetByHBA(entry, nullptr);
    return firstFailure({login, saved, written});
}

uint32_t cl_login_all_disco_targets() {
    APP_TRACE_ENTERING();
    const uint32_t inst = givenPort();
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_SUCCESS;
    const uint32_t login = hbaTgtDisco_loginAllTgts(entry);
    const uint32_t saved = hbaTgt_saveTgtsByHBA(entry, entry->device, inst);
    const uint32_t written = saveDiscoTargetByHBA(entry, nullptr);
    return firstFailure({login, saved, written});
}

uint32_t cl_dup_persistent_target() {
    APP_TRACE_ENTERING();
    hbaEntry_t *entry = givenEntry();
    // -TGT is a persistent target ID here; the copy lands in the discovered list, so that is the
    // list saved.
    const uint32_t duplicated = hbaTgtDisco_DupTgtByHBA(entry, givenNumber());
    if (duplicated != NARL_STATUS_SUCCESS) return duplicated;
    return saveDiscoTargetByHBA(entry, nullptr);
}

uint32_t cl_dup_disco_target() {
    APP_TRACE_ENTERING();
    hbaEntry_t *entry = givenEntry();
    const uint32_t duplicated = hbaTgtDisco_DupDiscoTgtByHBA(entry, givenNumber());
    if (duplicated != NARL_STATUS_SUCCESS) return duplicated;
    return saveDiscoTargetByHBA(entry, nullptr);
}
