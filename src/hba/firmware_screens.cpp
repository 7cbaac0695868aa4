// Firmware parameters by group, the whole-port display and the firmware
// properties screen.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/core_utils.h"
#include "core/fixed_field.h"
#include "core/error_catalog.h"
#include "core/session_modes.h"
#include "core/status_codes.h"
#include "core/trace.h"
#include "hba/adapter_wide_params.h"
#include "hba/discovery.h"
#include "hba/hba_param_table.h"
#include "hba/info_screens.h"
#include "hba/param_prompts.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "hba/version_checks.h"
#include "narl/narl.h"
#include "xrm/xrm_families.h"

namespace {

using core::fixedFieldText;

constexpr const char kStars[] = "*******************************\n";

// Rows may carry a null name; such a row matches nothing, as strcmp must not be given a null
// pointer. The match is exact and case-sensitive.
bool nameIs(const paramEntry_t &row, const char *name) {
    return row.name != nullptr && std::strcmp(row.name, name) == 0;
}

// While an object lives, the port parameter table is adjusted (rows hidden
// or shown by chip, firmware and IPv6 support) for the port being shown;
// afterwards it is adjusted for the current port again.
class TableAdjustedFor {
public:
    // The adjustment is written into the one table that all ports share, so only one port's view
    // can hold at a time.
    explicit TableAdjustedFor(const hbaEntry_t *entry) : shown_(entry) {
        hbaVersionCheck_SetHBAParams(entry);
    }
    // Looks up the current port now rather than at construction, so a change of port in between is
    // honoured. With no current port, or when it is the port shown, the table is left as it is.
    ~TableAdjustedFor() {
        const hbaEntry_t *current = HBA_getCurrentHBA();
        if (current != nullptr && current != shown_) hbaVersionCheck_SetHBAParams(current);
    }
    // A copy would run the destructor a second time and could readjust the table while the first
    // object still needs it.
    TableAdjustedFor(const TableAdjustedFor &) = delete;
    TableAdjustedFor &operator=(const TableAdjustedFor &) = delete;

private:
    // Not owned; after construction it serves only for the address comparison in the destructor.
    const hbaEntry_t *shown_;
};

// One block of the display: the rows whose flags hold every bit of mask.
struct Group {
    const char *banner;  // "*** Displaying <banner> Settings ..."; nullptr: none
    uint32_t mask;
};

}  // namespace

// Walks the table up to its PARAM_END_ID row, the only thing that ends the loop, so a table must
// have one. Values come from the firmware image, or from the port entry itself while no firmware
// settings are loaded. Rows that do not apply or cannot be read are skipped without affecting the
// status; only a null table or entry fails.
uint32_t HBA_displayParamGroup(paramEntry_t *table, hbaEntry_t *entry, uint32_t mask) {
    if (table == nullptr || entry == nullptr) return NARL_STATUS_CORE_ERR_INV;
    void *ctx = entry->IFW != nullptr ? static_cast<void *>(&entry->IFW->IFW_image)
                                      : static_cast<void *>(entry);
    // Field output writes bare values, each followed by "|", with no names and no line end; the
    // caller has to finish the line.
    const bool fields = checkFieldOutput() == NARL_STATUS_SUCCESS;
    const bool k7q = mevo_CoreIsK7QDeviceId(entry->hbaModel) != 0;
    // The rows' checks (ZIO support, chip tests) refer to the port shown.
    const uint32_t slot = static_cast<uint32_t>(entry->tableInst);
    // The row checks take no argument, so the port reaches them through this scope, which must
    // stay alive for the whole loop. The slot is used only if it really holds this entry;
    // otherwise the checks would answer for a different port.
    hbaparam::ApplyScope scope(HBA_getHBAByInst(slot) == entry ? slot : HBA_NO_INSTANCE);
    for (uint32_t i = 0; table[i].id != PARAM_END_ID; ++i) {
        paramEntry_t &row = table[i];
        char value[HBA_VALUE_TEXT_SIZE] = {};
        // Read before the filters below, hence also for rows that end up not shown; the status is
        // looked at last.
        const uint32_t shown = HBA_getCharVal(&row, ctx, value);
        // All bits of mask are required, not just one: with mask 6, a row with flags 2 is skipped
        // and one with flags 7 is shown.
        if (row.flags == HBA_GRP_HIDDEN || (row.flags & mask) != mask) continue;
        if ((nameIs(row, "ZIO") || nameIs(row, "FW_ZIO_Enable_Mode")) &&
            checkIfZIOSupported() != NARL_STATUS_SUCCESS)
            continue;
        // Only the answer HBA_ROW_NOT_APPLICABLE drops the row; a row without a check, or with
        // another answer, stays.
        if (nameIs(row, "ENABLE_7320IPV4") && row.check != nullptr &&
            row.check() == HBA_ROW_NOT_APPLICABLE)
            continue;
        // The window size of the K7Q family exists on no other chip (its get
        // answers a status there, not a size).
        if (nameIs(row, "K7Q_TCP_Max_Window_Size") && !k7q) continue;
        // A row whose value cannot be read for this port (it does not apply).
        if (shown != NARL_STATUS_SUCCESS) continue;
        if (fields)
            APP_TRACE_RAW(TRACE_RESULT, "%s|", value);
        else
            APP_TRACE(TRACE_RESULT, "%-35s :  %s%s\n", row.name, value,
                      (row.type & PARAM_TYPE_READ_ONLY) != 0 ? "(*)" : "");
    }
    return NARL_STATUS_SUCCESS;
}

// Loads the port's firmware settings if it has none, fits the shared table to the port, then
// prints the groups of one of two arrangements through HBA_displayParamGroup.
uint32_t HBA_DisplayFWSettings(uint32_t inst) {
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (entry->IFW == nullptr) {
        // The load status matters only if there are still no settings afterwards; once IFW is set,
        // the display goes ahead.
        const uint32_t loaded = HBA_getHbaIFW(inst);
        if (entry->IFW == nullptr) return loaded;  // nothing to show
    }
    // Built after the early returns, so they leave the table untouched, and kept until the
    // function ends, so each group below sees the adjusted rows.
    TableAdjustedFor adjusted(entry);

    const bool is7300 = entry->hbaModel == XRM_MODEL_7300;
    const bool ipv6 = entry->IPv6Supported != 0;
    const Group newArrangement[] = {
        {"ISCSI", HBA_GRP_NEW_ISCSI},
        {"Firmware", HBA_GRP_NEW_FIRMWARE},
        {"IPv4", HBA_GRP_NEW_IPV4},
        {"IPv6", HBA_GRP_NEW_IPV6},
    };
    // The entry without a banner prints its rows straight on under the Advanced heading.
    const Group oldArrangement[] = {
        {"ISCSI", HBA_GRP_ISCSI}, {"Firmware", HBA_GRP_FIRMWARE}, {"Device", HBA_GRP_DEVICE},
        {"Basic", HBA_GRP_BASIC}, {"Advanced", HBA_GRP_ADVANCED}, {nullptr, HBA_GRP_ADVANCED_2},
        {"IPv6", HBA_GRP_IPV6},   {"IPv6 TCP", HBA_GRP_IPV6_TCP},
    };
    const bool useNew = hba_use_new_FW_arrangement() != 0;
    const Group *groups = useNew ? newArrangement : oldArrangement;
    // The sizes are taken from the arrays themselves, since the groups pointer no longer knows its
    // length.
    const size_t count = useNew ? std::size(newArrangement) : std::size(oldArrangement);

    uint32_t result = NARL_STATUS_SUCCESS;
    for (size_t g = 0; g < count; ++g) {
        const Group &group = groups[g];
        const bool ipv6Group = group.mask == HBA_GRP_NEW_IPV6 || group.mask == HBA_GRP_IPV6 ||
                               group.mask == HBA_GRP_IPV6_TCP;
        // Skipped before the banner, so no empty heading appears. A port without IPv6 that is not
        // a 7300 shows six of the eight old groups, or three of the four new ones.
        if (ipv6Group && !ipv6) continue;
        if (group.mask == HBA_GRP_ADVANCED_2 && is7300) continue;
        if (group.banner != nullptr)
            APP_TRACE(TRACE_RESULT, "*** Displaying %s Settings inst=%d ***\n", group.banner,
                      static_cast<int>(inst));
        result |= HBA_displayParamGroup(HBAParam, entry, group.mask);
    }
    if (!is7300) {
        APP_TRACE(TRACE_RESULT, "*** Displaying Remaining parameters inst=%d ***\n",
                  static_cast<int>(inst));
        // Taken directly from IFW, which the check at the top has ensured is not null.
        APP_TRACE(TRACE_RESULT, "%-35s :  %s%s\n", "ACB_Supported",
                  entry->IFW->acbSupported != 0 ? "on" : "off", "(*)");
    }
    // Ends the single line of "|" separated values that the groups left open.
    if (checkFieldOutput() == NARL_STATUS_SUCCESS)
        APP_TRACE_RAW(TRACE_RESULT, "\n");
    else
        APP_TRACE(TRACE_RESULT, "Values noted with (*) are read only.\n");
    return result;
}

// Checks the slot before printing, so an empty one yields no headings. Later parts still run when
// an earlier one fails; the statuses are merged bitwise, so the result is zero only if each merged
// part returned zero.
uint32_t HBA_DisplayInstFWSet(uint32_t inst) {
    if (HBA_getHBAByInst(inst) == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    const int shown = static_cast<int>(inst);
    APP_TRACE(TRACE_RESULT, "\n");
    APP_TRACE(TRACE_RESULT, "%s", kStars);
    APP_TRACE(TRACE_RESULT, "*** Displaying Port inst=%d ***\n", shown);
    APP_TRACE(TRACE_RESULT, "%s", kStars);
    APP_TRACE(TRACE_RESULT, "*** Displaying HBA (Adapter) Level Information inst=%d ***\n", shown);
    // This part has no influence on the returned status.
    SHBA_Display_hbaparms_hbaparams(inst);
    APP_TRACE(TRACE_RESULT, "*** Displaying Port General Summary Information inst=%d ***\n", shown);
    uint32_t result = HBA_displayHBAByInst(inst, 1);
    result |= HBA_DisplayHBANetSet(inst, 0);
    result |= HBA_DisplayFWSettings(inst);
    return result;
}

uint32_t HBA_DisplayAllFWSet() {
    uint32_t failure = NARL_STATUS_SUCCESS;
    uint32_t shown = 0;
    // Each slot is made the current instance before its port is displayed. After the first failure
    // no further port is displayed, but the walk over the slots still runs to the end.
    for (uint32_t inst = 0; inst < HBA_MAX_INSTANCES; ++inst) {
        HBA_setCurrentInstance(inst);
        if (HBA_getHBAByInst(inst) == nullptr || failure != NARL_STATUS_SUCCESS) continue;
        ++shown;
        failure = HBA_DisplayInstFWSet(inst);
    }
    // A port counts as shown even if its display failed, so zero means that no slot was filled.
    if (shown == 0) {
        APP_TRACE(TRACE_RESULT, "No HBAs Detected in system\n\n");
        return NARL_STATUS_CORE_ERR_NO_HBAS;
    }
    return failure;
}

// The port summary comes first and stays on screen even if the firmware read then fails.
uint32_t HBA_DisplayFirmwareProperties(uint32_t inst) {
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    HBA_displayHBAByInst(inst, 0);
    APP_TRACE(TRACE_RESULT, "FW Information for Instance: %d\n", static_cast<int>(inst));
    XRMGT_FW_PROPERTY firmware{};
    const XRMGT_STATUS status = XRGetHbaDeviceFirmwarePropertyiSCSI(entry->device, &firmware);
    if (status != XRMGT_NONE) {
        APP_TRACE(TRACE_ERROR, "inst %d XRGetHbaDeviceFirmwarePropertyiSCSI return code = 0x%x\n",
                  static_cast<int>(inst), status);
        // The text has to be stored before returning, because the status below stands for "a
        // library call failed and its text was stored".
        mevo_CoreSetErrorText(XRGetErrorStringiSCSI(status));
        return NARL_STATUS_INTERNAL_XRM_TEXT;
    }
    // Widened to unsigned long to match the %lx conversions below.
    const unsigned long attr = firmware.Attr;
    const unsigned long attr2 = firmware.Attr2;
    APP_TRACE(TRACE_RESULT, "FW Version: %s\n", fixedFieldText(firmware.Version).text);
    APP_TRACE(TRACE_RESULT, "FW Attr: %lx\n", attr);
    APP_TRACE(TRACE_RESULT, "FW Version2: %s\n", fixedFieldText(firmware.Version2).text);
    APP_TRACE(TRACE_RESULT, "FW Attr2: %lx\n", attr2);
    APP_TRACE(TRACE_RESULT, "\n");
    return NARL_STATUS_SUCCESS;
}

// Unlike HBA_DisplayAllFWSet, goes on displaying after a failure and returns the status of the
// last port that failed; with no ports at all it returns success.
uint32_t HBA_DispAllFirmwareProperties() {
    uint32_t last = NARL_STATUS_SUCCESS;
    for (uint32_t inst = 0; inst < HBA_MAX_INSTANCES; ++inst) {
        if (HBA_getHBAByInst(inst) == nullptr) continue;
        const uint32_t status = HBA_DisplayFirmwareProperties(inst);
        if (status != NARL_STATUS_SUCCESS) last = status;
    }
    return last;
}
