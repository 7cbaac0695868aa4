// The "HBA Target Menu" (see the header).
#include "targets/target_menu.h"

#include "core/status_codes.h"
#include "core/trace.h"
#include "framework/arg_parser.h"
#include "framework/menu_engine.h"
#include "framework/menu_pause.h"
#include "hba/discovery.h"
#include "hba/port_table.h"
#include "narl/narl.h"
#include "targets/lun_listing.h"
#include "targets/target_displays.h"
#include "targets/target_operations.h"
#include "targets/target_prompts.h"
#include "targets/target_save.h"

namespace {

// Runs the console menu for the targets of the current port and maps its entries to operations
// implemented elsewhere. Entries that depend on other modules go through small wrappers that look
// up this shared hook set at the moment of the call, so hooks may be installed or replaced after
// the static item table is built. HBATGT_Menu starts the loop on the menu record, and
// HBATGT_ExitMenu, itself an item of that menu, ends it by clearing the record's running flag.
HBATGT_MenuHooks menuHooks{};

// Success is returned so that choosing an item without a hook counts as handled and not as a
// failed operation.
uint32_t notSupported(const char *feature) {
    APP_TRACE(TRACE_RESULT, "%s feature not supported for this release.\n", feature);
    return NARL_STATUS_SUCCESS;
}

uint32_t selectPortItem() {
    return menuHooks.selectPort != nullptr ? menuHooks.selectPort() : notSupported("Select HBA Port");
}
uint32_t chapLinkMenuItem() {
    return menuHooks.chapLinkMenu != nullptr ? menuHooks.chapLinkMenu()
                                             : notSupported("Target Authentication Menu");
}
uint32_t discoveryMenuItem() {
    return menuHooks.discoveryMenu != nullptr ? menuHooks.discoveryMenu()
                                              : notSupported("Target Discovery Menu");
}
void headerItem() {
    if (menuHooks.header != nullptr) menuHooks.header();
}

// CMD_END_ROW closes the table and has to stay last; new items go above it.
cmdEntry_t targetMenuItems[] = {
    MENU_ITEM("NOTused", "NULL", "List Targets", HBATGT_ListTgts),
    MENU_ITEM("NOTused", "NULL", "Display Target Information", HBATGT_displayTgtProp),
    MENU_ITEM("NOTused", "NULL", "Bind Target", HBATGT_TgtPersist),
    MENU_ITEM("NOTused", "NULL", "Delete Target", HBATGT_TgtDelete),
    MENU_ITEM("NOTused", "NULL", "Configure Target Parameters", HBATGT_ParamConfig),
    MENU_ITEM("NOTused", "NULL", "Add A Target", HBATGT_addTgt),
    MENU_ITEM("NOTused", "NULL", "Disable a Target", HBATGT_logoutTgt),
    MENU_ITEM("NOTused", "NULL", "Enable a Target", HBATGT_enableTgt),
    MENU_ITEM("NOTused", "NULL", "Configure Target Authentication Menu", chapLinkMenuItem),
    MENU_ITEM("NOTused", "NULL", "Target Discovery Menu", discoveryMenuItem),
    MENU_ITEM("NOTused", "NULL", "List LUN information", HBATGT_ListLun),
    MENU_ITEM("S", "NULL", "Save Target/CHAP changes", hbaTgt_saveToFlash),
    MENU_ITEM("NOTused", "NULL", "Select HBA Port", selectPortItem),
    MENU_ITEM("R", "NULL", "Refresh", HBA_Refresh),
    MENU_ITEM("E", "NULL", "Exit", HBATGT_ExitMenu),
    CMD_END_ROW,
};

// The members are filled by position, so their order must follow menuRecord_t. The record cannot
// be const, as HBATGT_ExitMenu writes to it.
menuRecord_t targetMenu = {
    "tavex HBA Target Menu", "HBA Target Menu", "enter selection", 0, 0, headerItem,
    targetMenuItems,         nullptr,           "End Of Table",
};

}  // namespace

void HBATGT_setMenuHooks(const HBATGT_MenuHooks &hooks) { menuHooks = hooks; }

uint32_t HBATGT_Menu() {
    if (HBA_getCurrentInstance() == HBA_NO_INSTANCE || HBA_getCurrentHBA() == nullptr) {
        APP_TRACE(TRACE_RESULT, "No HBAs Detected in system\n\n");
        menuPause(nullptr);
        return NARL_STATUS_CORE_ERR_NO_HBA;
    }
    return menuRun(&targetMenu);
}

uint32_t HBATGT_ExitMenu() {
    // Without a current port there is nothing to save, so the question is skipped, but the menu
    // still ends below.
    hbaEntry_t *entry = HBA_getCurrentHBA();
    if (entry != nullptr && hbaTgt_checkChanges(static_cast<uint32_t>(entry->tableInst)) != 0)
        hbaTgt_askToSaveChanges(entry);
    targetMenu.running = 0;
    return NARL_STATUS_SUCCESS;
}
