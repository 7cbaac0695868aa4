#include "cli/port_selection.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/option_table.h"
#include "core/fixed_field.h"
#include "core/trace.h"
#include "framework/menu_engine.h"
#include "hba/info_screens.h"
#include "hba/port_table.h"
#include "hba/version_checks.h"
#include "narl/narl.h"
#include "os/firmware_gates.h"

namespace {

constexpr const char kNoHbas[] = "No HBAs Detected in system\n\n";
constexpr const char kInvalidInput[] = "Invalid input.\n";
// Parameter row that becomes read-only on first-generation firmware older
// than 1.1.
constexpr const char kDelayedAckRow[] = "AFW_Delayed_Ack";

}  // namespace

uint32_t HBA_selectHBAInstance() {
    if (HBA_getCurrentHBA() == nullptr) {
        APP_TRACE(TRACE_RESULT, "%s", kNoHbas);
        hbascreens::stepPause();
        return NARL_STATUS_CORE_ERR_NO_HBA;
    }
    paramEntry_t &indexRow = paramTable[PT_I];
    for (;;) {
        const uint32_t listed = listHBAs();
        if (listed != NARL_STATUS_SUCCESS) return listed;
        if (readInstParam() != NARL_STATUS_SUCCESS) {
            if (menuInputEnded()) return NARL_STATUS_CORE_ERR_INV;
            if (indexRow.value != nullptr) {
                // A number that names no port: refused, so it is not kept.
                std::free(indexRow.value);
                indexRow.value = nullptr;
                APP_TRACE(TRACE_ERROR, "%s", kInvalidInput);
                continue;
            }
            APP_TRACE(TRACE_ERROR, "%s", kInvalidInput);
            menuPrint("Press a key to continue.\n");
            char answer[MENU_LINE_SIZE];
            if (menuReadLine(answer, sizeof answer) != NARL_STATUS_SUCCESS)
                return NARL_STATUS_CORE_ERR_INV;
            continue;
        }
        uint32_t slot = 0;
        if (!optionNumber(PT_I, &slot)) return NARL_STATUS_CORE_ERR_NO_HBA;
        hbaEntry_t *entry = HBA_getHBAByInst(slot);
        if (entry == nullptr) {
            APP_TRACE(TRACE_ERROR, "%s", kInvalidInput);
            continue;
        }
        // Through the port table, which releases the values entered for the
        // previous port, so that none of them is applied to this one.
        HBA_setCurrentInstance(slot);
        std::memcpy(indexRow.value, &slot, sizeof slot);
        const auto firmware = core::fixedFieldText(entry->PortalInfo.FWVersion);
        if (OSSIsFirstGenFwBelow1_1(firmware.text, entry->hbaModel) != 0)
            hbaVersionCheck_markRowReadOnly(kDelayedAckRow);
        hbaVersionCheck_SetHBAParams(entry);
        return NARL_STATUS_SUCCESS;
    }
}
