// The main menu (see the header).
#include "cli/main_menu.h"

#include "cli/command_table.h"
#include "cli/hba_port_menus.h"
#include "cli/main_menu_screens.h"
#include "cli/port_selection.h"
#include "cli/usage_help.h"
#include "core/trace.h"
#include "framework/menu_engine.h"
#include "hba/discovery.h"
#include "hba/info_screens.h"
#include "hba/port_table.h"
#include "hba/save_reset.h"
#include "narl/narl.h"

// Every row of this menu belongs to every build.
#define MAIN_MENU_ROW(key, keyword, label, handler) \
    MENU_ITEM_PROMPTING(key, keyword, label, CMD_INDEX_END, handler, CMD_ALL_BUILDS)

// The order here is the order of the numbers a user types, so moving a row changes them. The end
// row must stay last, as it is what closes the table.
cmdEntry_t mainMenuItems[] = {
    MAIN_MENU_ROW("notUsed", "DPV", "Display Program Version Information",
                  MAIN_DisplayProgramVersion),
    MAIN_MENU_ROW("NOTused", "NOTused", "Host Level Info & Operations",
                  HBA_HOSTLevelInfoAndOperationsMenu),
    MAIN_MENU_ROW("NOTused", "NOTused", "HBA Level Info & Operations",
                  HBA_HBALevelInfoAndOperationsMenu),
    MAIN_MENU_ROW("NOTused", "NOTused", "Port Level Info & Operations",
                  HBA_PORTLevelInfoAndOperationsMenu),
    MAIN_MENU_ROW("notUsed", "LAH", "List All Omvent iSCSI HBA Ports detected",
                  HBA_listHBAInstances),
    MAIN_MENU_ROW("NOTused", "Help", "Help", printHelpInteractive),
    MAIN_MENU_ROW("NOTused", "SWA", "Select HBA Port", HBA_selectHBAInstance),
    MAIN_MENU_ROW("R", "refresh", "Refresh", HBA_Refresh),
    MAIN_MENU_ROW("E", "quit", "Exit", MAIN_ExitMenu),
    CMD_END_ROW,
};

#undef MAIN_MENU_ROW

namespace {

// Not const, because the exit handler clears its running field. Being private to this file, it can
// be ended from outside only through that handler.
menuRecord_t mainMenu = {
    "tavex Main Menu", "main Interactive Menu", "enter selection", 0, 0,
    MAIN_DisplayMenuHeader, mainMenuItems, nullptr, "End Of Table",
};

}  // namespace

uint32_t MAIN_RunMainMenu() {
    APP_TRACE_ENTERING();
    return menuRun(&mainMenu);
}

uint32_t MAIN_ExitMenu() {
    APP_TRACE_ENTERING();
    for (uint32_t inst = 0; inst < HBA_MAX_INSTANCES; ++inst) {
        // Unchanged slots raise no question: with changes in slots 1 and 3 the user is asked
        // twice.
        if (HBA_checkForChanges(inst) == 0) continue;
        // The outcome is not looked at, so a declined or failed save does not keep the menu open.
        HBA_askToSaveChanges(inst);
        // No answer came: the remaining ports are not asked.
        if (menuInputEnded()) break;
    }
    // Also reached after the break above. The handler only clears the field; the loop inside
    // menuRun ends once control returns there.
    mainMenu.running = 0;
    return NARL_STATUS_SUCCESS;
}
