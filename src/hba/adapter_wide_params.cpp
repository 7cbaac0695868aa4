// The adapter-wide parameter table and its displays and editors.
#include "hba/adapter_wide_params.h"

#include <cstdio>
#include <cstring>

#include "core/core_utils.h"
#include "core/fixed_field.h"
#include "core/session_modes.h"
#include "core/startup_state.h"
#include "core/trace.h"
#include "framework/menu_pause.h"
#include "hba/hba_param_table.h"
#include "hba/param_prompts.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "narl/narl.h"
#include "xrm/xrm_families.h"

namespace {

// Delayed ACK has no field of its own: it is this one bit of ReservedTCPConfig, so two rows of the
// table edit the same word.
constexpr uint32_t kDelayedAckBit = 0x00010000u;
// The alias field keeps its terminator.
constexpr size_t kAliasMax = sizeof(HBALEVELPARAMS::Alias) - 1;

// The mode checks answer with a status, where success means that the mode is on.
bool fieldOutputOn() { return checkFieldOutput() == NARL_STATUS_SUCCESS; }
bool pauseOn() { return checkPause() == NARL_STATUS_SUCCESS; }

// Unchecked access: index must be one of the SHBA_HBA_ row numbers.
paramEntry_t &row(uint32_t index) { return SHBAParam[index]; }
bool holds(uint32_t index) { return row(index).value != nullptr; }
// An unset row reads as 0, the same as a stored zero, so callers that must tell them apart ask
// holds() first. memcpy copies the number out of the untyped value without relying on its
// alignment.
uint32_t numberOf(uint32_t index) {
    uint32_t number = 0;
    if (holds(index)) std::memcpy(&number, row(index).value, sizeof number);
    return number;
}
// Null for an unset row. It may only be used on rows of the text kind, as the others hold a binary
// number.
const char *textOf(uint32_t index) { return static_cast<const char *>(row(index).value); }

// The row's type decides how the text is converted. The value pointer is passed by address so that
// the call can set it; the value stays with the row until paramFreeValue or paramFreeValues
// releases it.
uint32_t store(uint32_t index, const char *text) {
    return paramSetValue(text, row(index).type, &row(index).value);
}

// Asks about the entry's own slot, through tableInst, and not about the current port. A null entry
// answers false.
bool isK7Q(const hbaEntry_t *entry) {
    return entry != nullptr && hba_isK7Q(static_cast<uint32_t>(entry->tableInst)) != 0;
}

// The rows of group 0x80000 exist on the 7330 chip and the K7Q family.
bool hasTcpExtras(const hbaEntry_t *entry) {
    return entry != nullptr && xrm::families::isIPv6GenerationModel(entry->hbaModel);
}

// The port entry of a get or toHba slot with its adapter-wide record.
HBA_PARAMS *paramsOf(void *entry) {
    // Null stands for a missing port as well as for a port without a record, and the slots answer
    // 103 to both.
    auto *port = static_cast<hbaEntry_t *>(entry);
    return port != nullptr ? port->hbaParms : nullptr;
}

// The record must exist: the pointer is used unchecked, so a toHba slot calls this only after its
// own test of paramsOf.
uint32_t markModified(void *entry) {
    paramsOf(entry)->modified = 1;
    return NARL_STATUS_SUCCESS;
}

// Accepts a null text as not parsable, so the value of an unset row can be passed in directly.
bool parsesAsHexWord(const char *text, uint32_t *word) {
    return text != nullptr && mevo_CoreRestrictedHexToUint32(text, word) == NARL_STATUS_SUCCESS;
}

uint32_t showGroup(hbaEntry_t *entry, uint32_t mask) {
    for (uint32_t i = 0; SHBAParam[i].id != PARAM_END_ID; ++i) {
        paramEntry_t &r = SHBAParam[i];
        // All bits of mask must be set in the row's flags. With 0x80000 the loop passes over the
        // alias and window size rows and shows rows 2, 3 and 4.
        if (r.flags == PARAM_FLAGS_NOT_SETTABLE || (r.flags & mask) != mask) continue;
        char text[HBA_VALUE_TEXT_SIZE] = {};
        // HBA_getCharVal turns the row's get slot into text for both kinds of row. The first
        // failure ends the group, with the rows before it already printed.
        const uint32_t status = HBA_getCharVal(&r, entry, text);
        if (status != NARL_STATUS_SUCCESS) return status;
        // Field output is meant to be split by a program: values only, each closed by a bar,
        // without names or the read-only mark.
        if (fieldOutputOn()) {
            APP_TRACE_RAW(TRACE_RESULT, "%s|", text);
        } else {
            APP_TRACE(TRACE_RESULT, "%-35s :  %s%s\n", r.name, text,
                      (r.type & PARAM_TYPE_READ_ONLY) != 0 ? "(*)" : "");
        }
    }
    return NARL_STATUS_SUCCESS;
}

// Walks the whole table, not one group, so what is written depends on which rows hold a value at
// that moment. There is no rollback: when a row fails, the rows written before it stay in the
// record.
uint32_t applyTable(paramEntry_t *table, uint32_t inst, bool skipHidden, const char *failureTrace) {
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr || table == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    // The check slots take no port argument. The scope makes inst the port in use for them, so it
    // has to be in place before the loop and last until its end.
    hbaparam::ApplyScope scope(inst);
    for (uint32_t i = 0; table[i].id != PARAM_END_ID; ++i) {
        paramEntry_t &r = table[i];
        if (skipHidden && r.flags == PARAM_FLAGS_NOT_SETTABLE) continue;
        // A row whose check fails is passed over and is not an error. That is how unset rows are
        // left alone, and a window size of 4095 is skipped in the same way.
        if (r.check == nullptr || r.toIFW == nullptr || r.check() != NARL_STATUS_SUCCESS) continue;
        const uint32_t status = r.toIFW(entry, nullptr);
        if (status != NARL_STATUS_SUCCESS) {
            APP_TRACE(900, "%s", failureTrace);
            return status;
        }
        // The toHba slots in SHBAParam set this mark themselves; setting it here covers other
        // tables passed in as well.
        if (entry->hbaParms != nullptr) entry->hbaParms->modified = 1;
    }
    return NARL_STATUS_SUCCESS;
}

// Fills the read slot of the table rows, which have nothing to fetch there, and reports success.
uint32_t noRead() { return NARL_STATUS_SUCCESS; }

}  // namespace

// ---- HBA_Alias -----------------------------------------------------------------------------

uint32_t SHBA_getHbaAlias(void *entry, char *out) {
    if (out == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // Emptied before the port is looked up, so a caller that ignores the status still finds a
    // terminated string.
    out[0] = '\0';
    const HBA_PARAMS *params = paramsOf(entry);
    if (params == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    // out must have room for the full alias field, since kAliasMax + 1 is given as its size.
    core::fixedFieldToText(out, kAliasMax + 1, params->hbaParms.Alias, kAliasMax);
    return NARL_STATUS_SUCCESS;
}

uint32_t SHBA_setHbaAlias(const char *text) {
    // An alias longer than the adapter's field is refused, never cut.
    if (paramCheckText(row(SHBA_HBA_Alias).name, text, kAliasMax) != NARL_STATUS_SUCCESS) {
        // Releasing the row also drops an alias stored earlier, so after a refusal the check fails
        // and no older text is applied by mistake.
        paramFreeValue(SHBAParam, SHBA_HBA_Alias);
        return NARL_STATUS_CORE_ERR_INV;
    }
    const uint32_t status = store(SHBA_HBA_Alias, text);
    // The mark is set when the alias is stored, before anything reaches the port. An abandoned
    // dialogue therefore has to put it back, which AdapterWideEdit does.
    if (status == NARL_STATUS_SUCCESS) setHbaAliasChanged(1);
    return status;
}

uint32_t SHBA_checkHbaAlias() {
    return holds(SHBA_HBA_Alias) ? NARL_STATUS_SUCCESS : NARL_STATUS_CORE_ERR_INV;
}

uint32_t SHBA_HbaAliasToHba(void *entry, void * /*unused*/) {
    HBA_PARAMS *params = paramsOf(entry);
    if (params == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (!holds(SHBA_HBA_Alias)) return NARL_STATUS_CORE_ERR_INV;
    core::textToFixedField(params->hbaParms.Alias, sizeof params->hbaParms.Alias,
                           textOf(SHBA_HBA_Alias), kAliasMax);
    return markModified(entry);
}

// ---- HBA_TCP_Max_Window_Size -----------------------------------------------------------------

uint32_t SHBA_getTCPMaxWindowSize(void *entry, char * /*out*/) {
    const HBA_PARAMS *params = paramsOf(entry);
    if (params == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    // Number rows answer with the number itself and leave out unused, whereas text rows fill out
    // and return a status.
    return params->hbaParms.TCPMaxWindowSize;
}

// Storing does not test the range; SHBA_checkTCPMaxWindowSize does that when the table is applied.
uint32_t SHBA_setTCPMaxWindowSize(const char *text) {
    return store(SHBA_HBA_TCP_Max_Window_Size, text);
}

uint32_t SHBA_checkTCPMaxWindowSize() {
    if (!holds(SHBA_HBA_TCP_Max_Window_Size)) return NARL_STATUS_CORE_ERR_INV;
    const uint32_t size = numberOf(SHBA_HBA_TCP_Max_Window_Size);
    // Both ends belong to the range: 4096 and 65535 pass, 4095 and 65536 do not.
    return (size >= 4096 && size <= 65535) ? NARL_STATUS_SUCCESS : NARL_STATUS_CORE_ERR_INV;
}

uint32_t SHBA_MaxWinSizeToHba(void *entry, void * /*unused*/) {
    HBA_PARAMS *params = paramsOf(entry);
    if (params == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (!holds(SHBA_HBA_TCP_Max_Window_Size)) return NARL_STATUS_CORE_ERR_INV;
    const uint32_t size = numberOf(SHBA_HBA_TCP_Max_Window_Size);
    // The range is left to the check slot; this guards only the 16-bit field, where 65536 would
    // otherwise turn into 0.
    if (size > 0xFFFF) return NARL_STATUS_CORE_ERR_INV;  // never cut to the field
    params->hbaParms.TCPMaxWindowSize = static_cast<uint16_t>(size);
    return markModified(entry);
}

// ---- HBA_Default_Fragment_Reass_Timeout
// ----------------------------------------------------------

uint32_t SHBA_getFragReassTimeout(void *entry, char * /*out*/) {
    const HBA_PARAMS *params = paramsOf(entry);
    if (params == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (!hasTcpExtras(static_cast<hbaEntry_t *>(entry))) return NARL_STATUS_CORE_ERR_INV;
    return params->hbaParms.FragReassTimeout;
}

uint32_t SHBA_setFragReassTimeout(const char *text) {
    return store(SHBA_HBA_Default_Fragment_Reass_Timeout, text);
}

uint32_t SHBA_checkFragReassTimeout() {
    // The chip decides whether the row exists, and with no port argument the port in use is the
    // one to ask.
    const hbaEntry_t *port = hbaparam::portInUse();
    if (port == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (!hasTcpExtras(port)) return NARL_STATUS_CORE_ERR_INV;
    if (!holds(SHBA_HBA_Default_Fragment_Reass_Timeout)) return NARL_STATUS_CORE_ERR_INV;
    const uint32_t timeout = numberOf(SHBA_HBA_Default_Fragment_Reass_Timeout);
    // Inclusive at both ends: 40 and 600 pass, 39 and 601 do not.
    return (timeout >= 40 && timeout <= 600) ? NARL_STATUS_SUCCESS : NARL_STATUS_CORE_ERR_INV;
}

uint32_t SHBA_FragReassTimeoutToHba(void *entry, void * /*unused*/) {
    HBA_PARAMS *params = paramsOf(entry);
    if (params == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    // Here the chip test uses the entry being written, not the port in use. paramsOf has already
    // ruled out a null entry.
    if (!hasTcpExtras(static_cast<hbaEntry_t *>(entry)))
        return NARL_STATUS_CORE_ERR_NOT_SUPPORTED_FOR_HBA;
    if (!holds(SHBA_HBA_Default_Fragment_Reass_Timeout)) return NARL_STATUS_CORE_ERR_INV;
    const uint32_t timeout = numberOf(SHBA_HBA_Default_Fragment_Reass_Timeout);
    // The same guard as for the window size: 65537 would be stored as 1.
    if (timeout > 0xFFFF) return NARL_STATUS_CORE_ERR_INV;
    params->hbaParms.FragReassTimeout = static_cast<uint16_t>(timeout);
    return markModified(entry);
}

// ---- HBA_Reserved_TCP_Config -------------------------------------------------------------------

uint32_t SHBA_getReservedTCPConfig(void *entry, char *out) {
    if (out == nullptr) return NARL_STATUS_CORE_ERR_INV;
    out[0] = '\0';
    const HBA_PARAMS *params = paramsOf(entry);
    if (params == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (!hasTcpExtras(static_cast<hbaEntry_t *>(entry)))
        return NARL_STATUS_CORE_ERR_NOT_SUPPORTED_FOR_HBA;
    // Zero-padded to eight digits, so 0x10000 reads 0x00010000. out must have room for
    // PARAM_TEXT_SIZE characters.
    std::snprintf(out, PARAM_TEXT_SIZE, "0x%08x", params->hbaParms.ReservedTCPConfig);
    return NARL_STATUS_SUCCESS;
}

uint32_t SHBA_setReservedTCPConfig(const char *text) {
    const uint32_t index = SHBA_HBA_Reserved_TCP_Config;
    const hbaEntry_t *port = hbaparam::portInUse();
    uint32_t status = NARL_STATUS_SUCCESS;
    // word only receives the result of the trial parse. The row keeps the text itself, which the
    // check and toHba slots parse again.
    uint32_t word = 0;
    // The first failing test decides the status, so a missing port is reported before a bad text,
    // and an empty text before a chip without the row.
    if (port == nullptr)
        status = NARL_STATUS_CORE_ERR_NO_HBA;
    else if (text == nullptr || text[0] == '\0')
        status = NARL_STATUS_CORE_ERR_INV;
    else if (!hasTcpExtras(port))
        status = NARL_STATUS_CORE_ERR_NOT_SUPPORTED_FOR_HBA;
    else if (!parsesAsHexWord(text, &word))
        status = NARL_STATUS_CORE_ERR_INV;
    if (status != NARL_STATUS_SUCCESS) {
        paramFreeValue(SHBAParam, index);  // a refused text leaves no value behind
        return status;
    }
    return store(index, text);
}

uint32_t SHBA_checkReservedTCPConfig() {
    const hbaEntry_t *port = hbaparam::portInUse();
    if (port == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (!hasTcpExtras(port)) return NARL_STATUS_CORE_ERR_NOT_SUPPORTED_FOR_HBA;
    uint32_t word = 0;
    // An unset row gives a null text, which does not parse, so no separate holds() test is needed.
    return parsesAsHexWord(textOf(SHBA_HBA_Reserved_TCP_Config), &word) ? NARL_STATUS_SUCCESS
                                                                        : NARL_STATUS_CORE_ERR_INV;
}

uint32_t SHBA_ReservedTCPConfigToHba(void *entry, void * /*unused*/) {
    HBA_PARAMS *params = paramsOf(entry);
    if (params == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (!hasTcpExtras(static_cast<hbaEntry_t *>(entry)))
        return NARL_STATUS_CORE_ERR_NOT_SUPPORTED_FOR_HBA;
    uint32_t word = 0;
    if (!parsesAsHexWord(textOf(SHBA_HBA_Reserved_TCP_Config), &word))
        return NARL_STATUS_CORE_ERR_INV;
    // Replaces the whole word, the delayed ACK bit included. Row 3 is applied before row 4, so
    // when both hold a value the delayed ACK choice is laid over the new word: 0x00000005 with
    // delayed ACK on ends as 0x00010005.
    params->hbaParms.ReservedTCPConfig = word;
    return markModified(entry);
}

// ---- HBA_Delayed_ACK --------------------------------------------------------------------------

uint32_t SHBA_getHBA_Delayed_ACK(void *entry, char * /*out*/) {
    const HBA_PARAMS *params = paramsOf(entry);
    if (params == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (!hasTcpExtras(static_cast<hbaEntry_t *>(entry)))
        return NARL_STATUS_CORE_ERR_NOT_SUPPORTED_FOR_HBA;
    // The bit is reduced to 0 or 1, since the masked word itself would be 0x00010000.
    return (params->hbaParms.ReservedTCPConfig & kDelayedAckBit) != 0 ? 1 : 0;
}

uint32_t SHBA_setHBA_Delayed_ACK(const char *text) { return store(SHBA_HBA_Delayed_ACK, text); }

// Only the value is tested here. Whether the chip has the row is tested in the toHba slot, whose
// 168 then ends the apply.
uint32_t SHBA_checkHBA_Delayed_ACK() {
    const uint32_t value = numberOf(SHBA_HBA_Delayed_ACK);
    return (value == PARAM_VALUE_ON || value == PARAM_VALUE_OFF) ? NARL_STATUS_SUCCESS
                                                                 : NARL_STATUS_CORE_ERR_INV;
}

uint32_t SHBA_HBA_Delayed_ACKToHba(void *entry, void * /*unused*/) {
    HBA_PARAMS *params = paramsOf(entry);
    if (params == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (!hasTcpExtras(static_cast<hbaEntry_t *>(entry)))
        return NARL_STATUS_CORE_ERR_NOT_SUPPORTED_FOR_HBA;
    const uint32_t value = numberOf(SHBA_HBA_Delayed_ACK);
    // The current word is the starting point so that its other bits survive: switching off turns
    // 0x00010005 into 0x00000005.
    const uint32_t word = params->hbaParms.ReservedTCPConfig;
    if (value == PARAM_VALUE_ON)
        params->hbaParms.ReservedTCPConfig = word | kDelayedAckBit;
    else if (value == PARAM_VALUE_OFF)
        params->hbaParms.ReservedTCPConfig = word & ~kDelayedAckBit;
    else
        return NARL_STATUS_CORE_ERR_INV;
    return markModified(entry);
}

// ---- The table ---------------------------------------------------------------------------------

paramEntry_t SHBAParam[SHBA_PARAM_ROWS + 1] = {
    {0, "HBA_Alias", "HBAALIAS", "HBA Alias (HBA Level Parm)", nullptr, PARAM_KIND_TEXT, 0, &noRead,
     &SHBA_setHbaAlias, &SHBA_checkHbaAlias, &SHBA_HbaAliasToHba, &SHBA_getHbaAlias, nullptr,
     SHBA_GRP_ALIAS, 0, 0},
    {1, "HBA_TCP_Max_Window_Size", "HBATCPMWS", "TCPMaxWindowSize (HBA Level Parm)", nullptr,
     PARAM_KIND_NUMBER, 0, &noRead, &SHBA_setTCPMaxWindowSize, &SHBA_checkTCPMaxWindowSize,
     &SHBA_MaxWinSizeToHba, &SHBA_getTCPMaxWindowSize, nullptr, SHBA_GRP_WINDOW_SIZE, 0, 0},
    {2, "HBA_Default_Fragment_Reass_Timeout", "HBADFRT",
     "Fragmentation Reassembly Timeout (HBA Level Parm)", nullptr, PARAM_KIND_NUMBER, 0, &noRead,
     &SHBA_setFragReassTimeout, &SHBA_checkFragReassTimeout, &SHBA_FragReassTimeoutToHba,
     &SHBA_getFragReassTimeout, nullptr, SHBA_GRP_7330, 0, 0},
    {3, "HBA_Reserved_TCP_Config", "HBARTCPC", "Reserved TCP Config (HBA Level Parm)", nullptr,
     PARAM_KIND_TEXT, 0, &noRead, &SHBA_setReservedTCPConfig, &SHBA_checkReservedTCPConfig,
     &SHBA_ReservedTCPConfigToHba, &SHBA_getReservedTCPConfig, nullptr, SHBA_GRP_7330, 0, 0},
    {4, "HBA_Delayed_ACK", "HBADELACK", "Delayed ACK (HBA Level Parm)", nullptr, PARAM_KIND_ON_OFF,
     0, &noRead, &SHBA_setHBA_Delayed_ACK, &SHBA_checkHBA_Delayed_ACK, &SHBA_HBA_Delayed_ACKToHba,
     &SHBA_getHBA_Delayed_ACK, nullptr, SHBA_GRP_7330, 0, 0},
    {PARAM_END_ID, "-y", nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, PARAM_FLAGS_NOT_SETTABLE, 0, 0},
};

// ---- Applying ----------------------------------------------------------------------------------

uint32_t SHBAParamsToHbaParams(paramEntry_t *table, uint32_t inst) {
    // Hidden rows are skipped on this path. The trace text is the other difference from
    // ParamsToHbaParms.
    return applyTable(table, inst, true, "DBG:error putting value hba Params\n");
}

uint32_t ParamsToHbaParms(paramEntry_t *table, uint32_t inst) {
    return applyTable(table, inst, false, "DBG:error putting value in Params\n");
}

// ---- Displays ----------------------------------------------------------------------------------

uint32_t SHBA_display_hbaparams(uint32_t inst) {
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    uint32_t status = showGroup(entry, SHBA_GRP_ALIAS);
    if (status != NARL_STATUS_SUCCESS) return status;
    // Narrower than hasTcpExtras: a K7Q port passes that test but is left out here, so its display
    // consists of the alias alone.
    if (entry->hbaModel == XRM_MODEL_7330 && !isK7Q(entry)) {
        status = showGroup(entry, SHBA_GRP_7330);
        if (status != NARL_STATUS_SUCCESS) return status;
    }
    // When this group is skipped, status still holds the success of the groups before it.
    if (!isK7Q(entry)) status = showGroup(entry, SHBA_GRP_WINDOW_SIZE);
    return status;
}

uint32_t SHBA_Display_hbaparms_hbaparams(uint32_t inst) {
    if (HBA_getHBAByInst(inst) == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    // The status of the display is dropped on purpose of the return value: a filled slot answers 0
    // even if a row could not be shown.
    SHBA_display_hbaparams(inst);
    if (pauseOn()) menuPause(nullptr);
    return NARL_STATUS_SUCCESS;
}

uint32_t SHBA_DisplayInstHBASet(uint32_t inst) {
    // An empty slot is not an error here, unlike in SHBA_display_hbaparams, and prints no heading.
    if (HBA_getHBAByInst(inst) == nullptr) return NARL_STATUS_SUCCESS;
    APP_TRACE(TRACE_RESULT, "*** hba instance: %u\n", inst);
    return SHBA_display_hbaparams(inst);
}

uint32_t SHBA_DisplayAllHBASet() {
    uint32_t status = NARL_STATUS_SUCCESS;
    uint32_t shown = 0;
    for (uint32_t inst = 0; inst < HBA_MAX_INSTANCES; ++inst) {
        // Each slot number is passed on before the slot is tested, and the earlier current
        // instance is not put back after the loop. A caller that still needs it has to save it
        // first.
        HBA_setCurrentInstance(inst);
        if (HBA_getHBAByInst(inst) == nullptr) continue;
        // Each slot overwrites the status, so the result is that of the last filled slot; a
        // failure on an earlier one does not stop the loop.
        status = SHBA_DisplayInstHBASet(inst);
        ++shown;
    }
    if (shown == 0) {
        APP_TRACE(TRACE_RESULT, "No HBAs Detected in system\n\n");
        return NARL_STATUS_CORE_ERR_NO_HBAS;
    }
    return status;
}

uint32_t SHBA_DisplayParams() {
    if (HBA_getCurrentHBA() == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    return SHBA_display_hbaparams(HBA_getCurrentInstance());
}

// ---- Editors -----------------------------------------------------------------------------------

namespace {

// What the adapter-wide editors change on a port: its adapter-wide record
// and the save's alias mark (set when an alias is typed). Taken when a
// dialogue starts and put back when input ends in it, so that an abandoned
// dialogue leaves the port as it found it, also when earlier groups of it
// were applied already.
class AdapterWideEdit {
public:
    // Must be constructed before the first prompt, because typing an alias already changes the
    // mark. The entry is held by reference and has to outlive this object.
    explicit AdapterWideEdit(hbaEntry_t &entry)
        : entry_(entry), aliasChanged_(getHbaAliasChanged()) {
        // A copy of the whole record, so undo() also takes back its modified mark. Without a
        // record params_ stays zeroed and undo() leaves the port's pointer alone.
        if (entry.hbaParms != nullptr) params_ = *entry.hbaParms;
    }
    // Restores everything saved, whichever groups were applied in between. It does not run by
    // itself: leaving the scope without calling it keeps the changes.
    void undo() const {
        if (entry_.hbaParms != nullptr) *entry_.hbaParms = params_;
        setHbaAliasChanged(aliasChanged_);
    }

private:
    hbaEntry_t &entry_;
    HBA_PARAMS params_{};
    uint32_t aliasChanged_;
};

// One group of a dialogue: prompts its rows, applies the table when every
// row was answered, releases the values. The apply status, or 100 with
// inputEnded set when standard input ended (nothing applied).
uint32_t editGroup(hbaEntry_t &entry, uint32_t groupMask, bool &inputEnded) {
    // Any status other than success from the prompts is treated as the end of input.
    const uint32_t read = HBA_readGrp(groupMask, SHBAParam, &entry);
    uint32_t status = read;
    // The apply goes by the current instance and not by entry, so entry must be the current port,
    // as it is for both callers.
    if (read == NARL_STATUS_SUCCESS)
        status = SHBAParamsToHbaParams(SHBAParam, HBA_getCurrentInstance());
    else
        inputEnded = true;
    // Runs on each path. The apply looks at the whole table, so values left from this group would
    // be written again with the next one.
    paramFreeValues(SHBAParam);
    return status;
}

}  // namespace

uint32_t HBALevelParam_readGrp(uint32_t groupMask) {
    hbaEntry_t *entry = HBA_getCurrentHBA();
    if (entry == nullptr) return NARL_STATUS_SUCCESS;
    const AdapterWideEdit edit(*entry);
    bool inputEnded = false;
    const uint32_t status = editGroup(*entry, groupMask, inputEnded);
    // Only the end of input is undone. When the apply itself fails, the rows written before the
    // failing one remain and the status tells the caller.
    if (inputEnded) edit.undo();
    return status;
}

// The groups are applied one at a time, yet a single snapshot covers them all. If the alias is
// answered and input ends at the window size, the alias is already in the record and undo() takes
// it out again.
uint32_t SHBA_ConfigureParams() {
    hbaEntry_t *entry = HBA_getCurrentHBA();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    const AdapterWideEdit edit(*entry);
    bool inputEnded = false;
    uint32_t status = editGroup(*entry, SHBA_GRP_ALIAS, inputEnded);
    // A failed or abandoned group makes status non-zero, which also skips the groups after it. The
    // chip conditions are those of the display, so a K7Q port is asked for the alias only.
    if (status == NARL_STATUS_SUCCESS && entry->hbaModel == XRM_MODEL_7330 && !isK7Q(entry))
        status = editGroup(*entry, SHBA_GRP_7330, inputEnded);
    if (status == NARL_STATUS_SUCCESS && !isK7Q(entry))
        status = editGroup(*entry, SHBA_GRP_WINDOW_SIZE, inputEnded);
    if (inputEnded) edit.undo();
    return status;
}
