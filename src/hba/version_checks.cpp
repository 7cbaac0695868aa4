// Version checks and the per-port adjustment of the port parameter table.
#include "hba/version_checks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core_utils.h"
#include "core/trace.h"
#include "hba/hba_param_table.h"
#include "hba/port_table.h"
#include "narl/narl.h"
#include "os/version_text.h"
#include "xrm/xrm_families.h"

namespace {

// The table whose rows are adjusted in place. It and savedTable form a pair: the copy belongs to
// this table and is matched to it by row index, so hbaVersionCheck_setParamTable replaces one and
// drops the other together.
paramEntry_t *paramTable = HBAParam;
// Heap copy of the registered table (every row up to and including the end
// row), taken at the first adjustment; the source of restored group flags.
paramEntry_t *savedTable = nullptr;
// Rows in savedTable with the end row counted, 0 without a copy. Loops and checks use row + 1 <
// savedRows so that the end row is never changed.
uint32_t savedRows = 0;

constexpr const char kVlanZioFirmware[] = "2.0.0.6";
constexpr const char kDhcpBootcode[] = "1.04";

constexpr uint32_t kVlanZioRows[] = {
    HBA_ROW_VLAN_ENABLE, HBA_ROW_VLAN_USER_PRIORITY, HBA_ROW_VLAN_ID, HBA_ROW_ZIO,
    HBA_ROW_FW_ZIO_ENABLE_MODE,
};

// The table must contain a PARAM_END_ID row, as nothing else stops the count. An end row at index
// 3 gives 4.
uint32_t tableRows(const paramEntry_t *table) {
    uint32_t rows = 0;
    while (table[rows].id != PARAM_END_ID) ++rows;
    return rows + 1;  // the end row too
}

// Takes the saved copy when there is none: true when one is there.
bool ensureSavedTable() {
    // An existing copy must not be taken again: rows hidden since then would be saved as hidden
    // and their groups could not come back.
    if (savedTable != nullptr) return true;
    if (paramTable == nullptr) return false;
    const uint32_t rows = tableRows(paramTable);
    const size_t size = static_cast<size_t>(rows) * sizeof(paramEntry_t);
    auto *copy = static_cast<paramEntry_t *>(std::malloc(size));
    if (copy == nullptr) {
        APP_TRACE(TRACE_ERROR, " Unable to allocate memory of size %u (0x%x)\n",
                  static_cast<unsigned>(size), static_cast<unsigned>(size));
        return false;
    }
    std::memcpy(copy, paramTable, size);
    savedTable = copy;
    savedRows = rows;
    return true;
}

void forgetSavedTable() {
    std::free(savedTable);
    savedTable = nullptr;
    savedRows = 0;
}

// The row exists in both the table and its saved copy (the end row aside).
bool rowKnown(uint32_t row) { return paramTable != nullptr && savedTable != nullptr && row + 1 < savedRows; }

// Only the flags come back. The type word stays as it is, so a read-only mark set by
// hbaVersionCheck_markRowReadOnly survives hiding and restoring.
void restoreRow(uint32_t row) {
    if (rowKnown(row)) paramTable[row].flags = savedTable[row].flags;
}

// The whole flags word is replaced, group bits included, so afterwards only the saved copy knows
// the row's groups.
void hideRow(uint32_t row) {
    if (rowKnown(row)) paramTable[row].flags = HBA_ROW_HIDDEN;
}

struct FourNumbers {
    int n[4] = {0, 0, 0, 0};
};

// The fields of a dotted version text, each cut to int as "%d" stores it.
FourNumbers readVersion(const char *text) {
    FourNumbers v;
    const OSSVersionFields_t fields = OSSReadVersionText(text);
    for (int i = 0; i < OSS_VERSION_FIELD_COUNT; ++i) v.n[i] = static_cast<int>(fields.field[i]);
    return v;
}

}  // namespace

void hbaVersionCheck_setParamTable(paramEntry_t *table) {
    if (table == nullptr) table = HBAParam;
    // Setting the same table again keeps the copy, which is still needed to bring back rows hidden
    // in it.
    if (table != paramTable) forgetSavedTable();
    paramTable = table;
}

paramEntry_t *hbaVersionCheck_getParamTable() { return paramTable; }

namespace narl::test {
void hbaVersionCheckForgetSavedTable() { forgetSavedTable(); }
}  // namespace narl::test

int hbaVersionCheck_FWSupports(const char *firmwareText, const char *requiredText) {
    if (firmwareText == nullptr) return 1;
    const FourNumbers firmware = readVersion(firmwareText);
    const FourNumbers required = readVersion(requiredText);
    for (int i = 0; i < 4; ++i) {
        if (firmware.n[i] != required.n[i]) return firmware.n[i] < required.n[i] ? 1 : 0;
    }
    return 0;
}

int hbaVersionCheck_BootcodeSupports(int major, int minor, const char *requiredText) {
    const FourNumbers required = readVersion(requiredText);
    const int requiredMajor = required.n[0];
    const int requiredMinor = required.n[1];
    APP_TRACE(900, " BootcodeMajVersion = %d BootcodeMinorVer = %d requiredVersion = %s\n", major,
              minor, requiredText != nullptr ? requiredText : "");
    int rc = 0;
    // Minor versions compare as numbers: with "1.04" required, 1.3 gives 1 and 1.10 gives 0.
    if (major < requiredMajor || (major == requiredMajor && minor < requiredMinor)) rc = 1;
    APP_TRACE(TRACE_ENTRY, "hbaVersionCheck_BootcodeSupports returns rc=0x%x\n",
              static_cast<unsigned>(rc));
    return rc;
}

int hbaVersionCheck_FWSupportsSetGroup(const char *firmwareText, const char *requiredText,
                                       uint32_t model, uint32_t requiredModel,
                                       uint32_t rowIndex) {
    // The result can be ignored: without a copy, restoreRow and hideRow leave the table alone, and
    // the return value depends only on model and firmware.
    ensureSavedTable();
    if (model == requiredModel && hbaVersionCheck_FWSupports(firmwareText, requiredText) == 0) {
        restoreRow(rowIndex);
        return 0;
    }
    hideRow(rowIndex);
    return 1;
}

int IPv6_FWSupportsSetNOGroup(paramEntry_t *table, const hbaEntry_t *entry) {
    // The saved flags fit the registered table only, so another table is left unchanged, also with
    // result 0.
    if (table == nullptr || table != paramTable || !ensureSavedTable()) return 0;
    const bool ipv6 = entry != nullptr && entry->IPv6Supported == 1;
    for (uint32_t row = 0; row + 1 < savedRows; ++row) {
        if (ipv6) {
            // The saved flags are tested here because a hidden row has lost its group bits in the
            // live table.
            if ((savedTable[row].flags & HBA_ROW_IPV6_GROUPS) != 0) table[row].flags = savedTable[row].flags;
        } else if ((table[row].flags & HBA_ROW_IPV6_GROUPS) != 0) {
            table[row].flags = HBA_ROW_HIDDEN;
        }
    }
    return 0;
}

void hbaVersionCheck_SetHBAParams(const hbaEntry_t *entry) {
    if (entry == nullptr) {
        APP_TRACE(TRACE_ERROR, "hba is NULL in hbaVersionCheck_SetHBAParams\n");
        return;
    }
    if (!ensureSavedTable()) return;
    // Outside this generation the model must be 7320 as well as the firmware new enough, so other
    // models lose these rows whatever their firmware. Inside it the rows come back without a
    // firmware check.
    if (!xrm::families::isIPv6GenerationModel(entry->hbaModel)) {
        for (uint32_t row : kVlanZioRows) {
            hbaVersionCheck_FWSupportsSetGroup(entry->PortalInfo.FWVersion, kVlanZioFirmware,
                                               entry->hbaModel, XRM_MODEL_7320, row);
        }
    } else {
        for (uint32_t row : kVlanZioRows) restoreRow(row);
    }
    IPv6_FWSupportsSetNOGroup(paramTable, entry);
}

uint32_t hbaVersionCheck_BootcodeDhcpWithModel(uint32_t model, const hbaEntry_t *entry) {
    // The model is tested before the entry, so an unsupported model gives the 7300 number even
    // with no entry. Only a result of 0 means that the boot code is new enough.
    if (model != XRM_MODEL_7320 && !xrm::families::isIPv6GenerationModel(model)) return XRM_MODEL_7300;
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    const BOOTCODEDATA &boot = entry->BootcodeInfo.BootcodeData;
    return static_cast<uint32_t>(
        hbaVersionCheck_BootcodeSupports(boot.MajorVer, boot.MinorVer, kDhcpBootcode));
}

uint32_t hbaVersionCheck_BootcodeDhcp(const hbaEntry_t *entry) {
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    return hbaVersionCheck_BootcodeDhcpWithModel(entry->hbaModel, entry);
}

uint32_t hbaVersionCheck_markRowReadOnly(const char *name) {
    if (paramTable == nullptr || name == nullptr) return NARL_STATUS_CORE_ERR_INV;
    for (uint32_t row = 0; paramTable[row].id != PARAM_END_ID; ++row) {
        // The match is exact, including case, and ends at the first row with that name. Rows
        // without a name are passed over.
        if (paramTable[row].name != nullptr && std::strcmp(paramTable[row].name, name) == 0) {
            paramTable[row].type |= PARAM_TYPE_READ_ONLY;
            return NARL_STATUS_SUCCESS;
        }
    }
    return NARL_STATUS_CORE_ERR_INV;
}
