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

HBATGT_MenuHooks menuHooks{};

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

constexpr uint64_t kShown = MENU_ITEM_THIS_BUILD;

#define TARGET_MENU_ITEM(key, label, handler)                                               \
    {                                                                                       \
        0, key, "NULL", label, {CMD_INDEX_END, 0, 0, 0, 0, 0, 0, 0},                        \
            {CMD_INDEX_END, 0, 0, 0, 0, 0, 0, 0}, handler, nullptr, kShown                  \
    }

cmdEntry_t targetMenuItems[] = {
    TARGET_MENU_ITEM("NOTused", "List Targets", HBATGT_ListTgts),
    TARGET_MENU_ITEM("NOTused", "Display Target Information", HBATGT_displayTgtProp),
    TARGET_MENU_ITEM("NOTused", "Bind Target", HBATGT_TgtPersist),
    TARGET_MENU_ITEM("NOTused", "Delete Target", HBATGT_TgtDelete),
    TARGET_MENU_ITEM("NOTused", "Configure Target Parameters", HBATGT_ParamConfig),
    TARGET_MENU_ITEM("NOTused", "Add A Target", HBATGT_addTgt),
    TARGET_MENU_ITEM("NOTused", "Disable a Target", HBATGT_logoutTgt),
    TARGET_MENU_ITEM("NOTused", "Enable a Target", HBATGT_enableTgt),
    TARGET_MENU_ITEM("NOTused", "Configure Target Authentication Menu", chapLinkMenuItem),
    TARGET_MENU_ITEM("NOTused", "Target Discovery Menu", discoveryMenuItem),
    TARGET_MENU_ITEM("NOTused", "List LUN information", HBATGT_ListLun),
    TARGET_MENU_ITEM("S", "Save Target/CHAP changes", hbaTgt_saveToFlash),
    TARGET_MENU_ITEM("NOTused", "Select HBA Port", selectPortItem),
    TARGET_MENU_ITEM("R", "Refresh", HBA_Refresh),
    TARGET_MENU_ITEM("E", "Exit", HBATGT_ExitMenu),
    CMD_END_ROW,
};

#undef TARGET_MENU_ITEM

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
    hbaEntry_t *entry = HBA_getCurrentHBA();
    if (entry != nullptr && hbaTgt_checkChanges(static_cast<uint32_t>(entry->tableInst)) != 0)
        hbaTgt_askToSaveChanges(entry);
    targetMenu.running = 0;
    return NARL_STATUS_SUCCESS;
}
