// The "HBA CHAP Menu" (see the header).
#include "targets/chap_menu.h"

#include "core/status_codes.h"
#include "core/trace.h"
#include "framework/arg_parser.h"
#include "framework/menu_engine.h"
#include "framework/menu_pause.h"
#include "hba/discovery.h"
#include "hba/port_table.h"
#include "narl/narl.h"
#include "targets/chap_operations.h"
#include "targets/chap_table.h"
#include "targets/target_save.h"

namespace {

// Runs the console menu of the current port's CHAP table and hands each choice to the CHAP table,
// entry operation or target save code. The header and port-choice items go through hooks looked up
// at each use, so the menu also works before they are installed. HBACHAP_Menu gives the static
// menu record to the menu engine, and the exit item, called from that run, clears the record's
// running field to end it.
HBACHAP_MenuHooks menuHooks{};

uint32_t selectPortItem() {
    if (menuHooks.selectPort != nullptr) return menuHooks.selectPort();
    APP_TRACE(TRACE_RESULT, "%s feature not supported for this release.\n", "Select HBA Port");
    return NARL_STATUS_SUCCESS;
}
void headerItem() {
    if (menuHooks.header != nullptr) menuHooks.header();
}

// Handlers such as hbaChap_Add take no port and look up the current one themselves. CMD_END_ROW
// has to stay the last row.
cmdEntry_t chapMenuItems[] = {
    MENU_ITEM("NOTused", "none", "Display CHAP Table", hbaChap_displayTbl),
    MENU_ITEM("NOTused", "none", "Display CHAP Table Included Deleted",
                   hbaChap_displayTbl_including_deleted),
    MENU_ITEM("NOTused", "none", "Display Targets Using CHAP Entries",
                   hbaChap_displayTgtToChap),
    MENU_ITEM("NOTused", "none", "Assign a CHAP Entry to a Target", hbaChap_LinkToDDB),
    MENU_ITEM("NOTused", "none", "Add a CHAP entry", hbaChap_Add),
    MENU_ITEM("NOTused", "none", "Add a Default BIDI CHAP", hbaChap_AddDefBidi),
    MENU_ITEM("NOTused", "none", "Edit a CHAP entry", hbaChap_EditChap),
    MENU_ITEM("NOTused", "none", "Delete a CHAP entry", hbaChap_Delete),
    MENU_ITEM("NOTused", "SWA", "Select HBA Port", selectPortItem),
    MENU_ITEM("S", "NULL", "Save Target/CHAP changes", hbaTgt_saveToFlash),
    MENU_ITEM("R", "NULL", "Refresh", HBA_Refresh),
    MENU_ITEM("E", "NULL", "Exit", HBACHAP_ExitMenu),
    CMD_END_ROW,
};

menuRecord_t chapMenu = {
    "tavex HBA CHAP Menu", "HBA CHAP Menu", "enter selection", 0, 0, headerItem,
    chapMenuItems,         nullptr,         "End Of Table",
};

}  // namespace

void HBACHAP_setMenuHooks(const HBACHAP_MenuHooks &hooks) { menuHooks = hooks; }

uint32_t HBACHAP_Menu() {
    if (HBA_getCurrentInstance() == HBA_NO_INSTANCE || HBA_getCurrentHBA() == nullptr) {
        APP_TRACE(TRACE_RESULT, "No HBAs Detected in system\n\n");
        menuPause(nullptr);
        return NARL_STATUS_CORE_ERR_NO_HBA;
    }
    return menuRun(&chapMenu);
}

uint32_t HBACHAP_ExitMenu() {
    hbaEntry_t *entry = HBA_getCurrentHBA();
    // The 0 stands in when there is no port and is not used then, because the test below checks
    // entry first.
    const auto inst = entry != nullptr ? static_cast<uint32_t>(entry->tableInst) : 0u;
    // CHAP changes count even on a port whose target table is not loaded.
    if (entry != nullptr && (hbaTgt_checkChanges(inst) != 0 || hbaChap_checkChanges(inst) != 0))
        hbaTgt_askToSaveChanges(entry);
    // Cleared whatever the user answered, since the outcome of the save question is not looked at.
    chapMenu.running = 0;
    return NARL_STATUS_SUCCESS;
}
