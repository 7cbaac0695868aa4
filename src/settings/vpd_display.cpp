/*
 * Fetches the vital product data of one adapter slot and prints it as label and value lines at the
 * result trace level. HBAFW_ShowVPDByInst checks the slot, picks the record layout by port family,
 * reads into a zeroed local record and hands it to the matching printer. Both printers pass each
 * field through core::fixedFieldText before treating it as a C string, because a field may fill
 * its width with no terminator. Once the slot check has passed, success and read failure alike end
 * in the step pause. Nothing is kept between calls.
 */
#include "settings/vpd_display.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/fixed_field.h"
#include "core/trace.h"
#include "hba/info_screens.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "narl/narl.h"

namespace {

// A first-layout field prints as a text of at most its width, "NA" when
// empty.
template <size_t N>
void printField(const char *label, const char (&field)[N]) {
    const auto text = core::fixedFieldText(field);
    APP_TRACE(TRACE_RESULT, "%s: %s\n", label, text.text[0] != '\0' ? text.text : "NA");
}

// The whole keyword must match, so a longer one that merely starts with "RV" is still printed.
bool reservedKeyword(const char *keyword) {
    return std::strcmp(keyword, "RV") == 0 || std::strcmp(keyword, "RVV") == 0;
}

// An entry whose description says it has none.
bool unknownDescription(const char *description) {
    // Upper-case "UNKNOWN" counts anywhere in the text, but the lower-case word only when it is
    // the entire description. "Unknown" in mixed case therefore passes as a real description.
    return std::strstr(description, "UNKNOWN") != nullptr ||
           std::strcmp(description, "unknown") == 0;
}

}  // namespace

void printVPD(const XRMGT_VPD_INFO *record) {
    if (record == nullptr) return;
    printField("Product Description ", record->ProductDescription);
    printField("Part Number         ", record->PartNumber);
    printField("EC Level            ", record->ECLevel);
    printField("Manufacture ID      ", record->ManufactureID);
    printField("FRU Number          ", record->FRUNumber);
    printField("KXPN                ", record->KXPN);
    printField("Brand Field         ", record->BrandField);
}

void printVPD2(const XRMGT_VPD_INFO_V2 *record) {
    if (record == nullptr) return;
    if (record->NumEntries > 0)
        APP_TRACE(TRACE_RESULT, "VPD\n");
    else
        APP_TRACE(TRACE_RESULT, "NO VPD info to display.\n");
    // The count comes from the adapter: never read past the record.
    uint32_t count = record->NumEntries;
    if (count > XRM_VPD_MAX_ENTRIES) {
        APP_TRACE(TRACE_DETAIL, "VPD entry count %u exceeds %u; extra entries ignored\n", count,
                  XRM_VPD_MAX_ENTRIES);
        count = XRM_VPD_MAX_ENTRIES;
    }
    // Two passes over the same entries put the described ones first without sorting, and each
    // group keeps the adapter's order.
    for (int pass = 0; pass < 2; ++pass) {
        const bool wantUnknown = pass == 1;
        for (uint32_t i = 0; i < count; ++i) {
            const XRMGT_VPD_ENTRY &entry = record->Entries[i];
            const auto keyword = core::fixedFieldText(entry.Keyword);
            if (reservedKeyword(keyword.text)) continue;
            const auto description = core::fixedFieldText(entry.Description);
            if (unknownDescription(description.text) != wantUnknown) continue;
            const auto value = core::fixedFieldText(entry.Value);
            if (!wantUnknown) {
                APP_TRACE(TRACE_RESULT, "%-30s : %s\n", description.text, value.text);
            } else {
                // Both sizeof terms count a terminating NUL, so the prefix and the longest keyword
                // fit with one byte to spare.
                char label[sizeof "VPD Tag=" + sizeof keyword.text];
                std::snprintf(label, sizeof label, "%s=%s", "VPD Tag", keyword.text);
                APP_TRACE(TRACE_RESULT, "%-30s : %s\n", label, value.text);
            }
        }
    }
}

uint32_t HBAFW_ShowVPDByInst(uint32_t inst) {
    APP_TRACE_ENTERING();
    // An empty slot is turned away before its device handle is requested, and without a pause.
    if (HBA_getHBAByInst(inst) == nullptr) {
        APP_TRACE(TRACE_DETAIL, "No port in slot %u\n", inst);
        return NARL_STATUS_CORE_ERR_NO_HBA;
    }
    const XRMGT_HANDLE device = HBA_GetDevice(inst);
    if (hba_isK7Q(inst) != 0) {
        XRMGT_VPD_INFO_V2 record;
        std::memset(&record, 0, sizeof record);
        const XRMGT_STATUS rc = XRGetVPDInfoV2(device, &record);
        if (rc != XRMGT_NONE) {
            APP_TRACE(TRACE_ERROR, "XRGetVPDInfoV2 return code = 0x%x\n", rc);
            hbascreens::stepPause();
            return NARL_STATUS_CORE_ERR_READ_VPD;
        }
        printVPD2(&record);
        hbascreens::stepPause();
        return NARL_STATUS_SUCCESS;
    }
    XRMGT_VPD_INFO record;
    std::memset(&record, 0, sizeof record);
    // The header is filled in after the memset, which would otherwise wipe it before the library
    // sees it.
    record.Header = XRM_VPD_HEADER;
    const XRMGT_STATUS rc = XRGetVPDInfo(device, &record);
    uint32_t result = NARL_STATUS_SUCCESS;
    if (rc != XRMGT_NONE) {
        APP_TRACE(TRACE_ERROR, "XRGetVPDInfo return code = 0x%x\n", rc);
        result = NARL_STATUS_CORE_ERR_READ_VPD;
    } else {
        printVPD(&record);
    }
    // The pause follows the error line as well as the fields, so either stays on screen before
    // control returns.
    hbascreens::stepPause();
    return result;
}
