// The host-, HBA-, HBA-parameters-, port- and port-link menus (see the header).
#include "cli/hba_port_menus.h"

#include "cli/main_menu_screens.h"
#include "cli/option_table.h"
#include "cli/port_selection.h"
#include "core/core_utils.h"
#include "core/trace.h"
#include "framework/menu_engine.h"
#include "framework/menu_pause.h"
#include "hba/adapter_wide_params.h"
#include "hba/discovery.h"
#include "hba/info_screens.h"
#include "hba/port_table.h"
#include "hba/save_reset.h"
#include "narl/narl.h"
#include "settings/boot_settings.h"
#include "settings/factory_defaults.h"
#include "settings/flash_front_ends.h"
#include "settings/network_menus.h"
#include "settings/port_settings_menus.h"
#include "targets/target_menu.h"

namespace {

// ---- Rows whose screens are not part of this program yet ------------------------------------
// Each says nothing and answers 0; the module that brings the screen replaces
// its row's handler, and the row stays so that every menu shows its full list.

// "Import HBA Menu, Multiple adapters": replaced by the adapter import module.
uint32_t hbaImport_Menu() { return NARL_STATUS_SUCCESS; }
// "Install HBA driver, All adapters": replaced by the driver installation module.
uint32_t HBA_driver_install_interactive() { return NARL_STATUS_SUCCESS; }
// "HBA Diagnostic Menu" and "Port Diagnostic Menu": replaced by the diagnostics menus.
uint32_t HBADIAG_Menu() { return NARL_STATUS_SUCCESS; }
uint32_t PORTDIAG_Menu() { return NARL_STATUS_SUCCESS; }
// "Display VPD Information": replaced by the current port's VPD screen.
uint32_t HBAFW_ShowVPD() { return NARL_STATUS_SUCCESS; }

}  // namespace

// ---- The menus ------------------------------------------------------------------------------

// The host, HBA and port rows are also searched by the argument parser
// (cli/command_table.h).

cmdEntry_t hostLevelMenuItems[] = {
    MENU_ITEM("-g", "DSI", "Display General System Information", MAIN_DisplayGeneralSystemInfo),
    MENU_ITEM("NOTused", "NOTused", "Import HBA Menu, Multiple adapters", hbaImport_Menu),
    MENU_ITEM_PROMPTING("NOTused", "UFA", "Update Firmware, Multiple Adapters", PT_FWFILE,
                        HBA_update_all_fw, MENU_ITEM_THIS_BUILD),
    // The one row of this build's platform only.
    MENU_ITEM_PROMPTING("NOTused", "Install HBA Driver", "Install HBA driver, All adapters",
                        CMD_INDEX_END, HBA_driver_install_interactive, MENU_ITEM_THIS_BUILD),
    MENU_ITEM("NOTused", "SWA", "Select HBA Port", HBA_selectHBAInstance),
    MENU_ITEM("R", "refresh", "Refresh", HBA_Refresh),
    MENU_ITEM("E", "quit", "Exit", HBA_HOSTLevelInfoAndOperationsExitMenu),
    CMD_END_ROW,
};

// Needs external linkage because the parser's list points at it, unlike the two tables in the
// unnamed namespace below, which only a menu uses. The menu record holds no row count, so
// CMD_END_ROW has to stay last.
cmdEntry_t hbaLevelMenuItems[] = {
    MENU_ITEM("NOTused", "", "HBA Information", HBA_dispHBAInfo),
    MENU_ITEM("NOTused", "", "HBA Options Menu", HBA_OptionMenu),
    MENU_ITEM("NOTused", "NULL", "HBA Reset", HBA_bootHBA),
    MENU_ITEM("NOTused", "NOTused", "HBA Diagnostic Menu", HBADIAG_Menu),
    MENU_ITEM("NOTused", "NOTused", "HBA Level Parameters Menu", HBA_HbaLevelParametersMenu),
    MENU_ITEM("notUsed", "VPD", "Display VPD Information", HBAFW_ShowVPD),
    MENU_ITEM("NOTused", "SWA", "Select HBA Port", HBA_selectHBAInstance),
    MENU_ITEM("R", "refresh", "Refresh", HBA_Refresh),
    MENU_ITEM("E", "quit", "Exit", HBA_HBALevelInfoAndOperationsExitMenu),
    CMD_END_ROW,
};

// Several rows open a further menu from inside this one, so menuRun calls nest. Each menu has its
// own record, and leaving the inner menu clears only that record's running flag, which brings the
// user back here.
cmdEntry_t portLevelMenuItems[] = {
    MENU_ITEM("NOTused", "", "Port Link Settings Menu", HBA_PORTLevelLinkMenu),
    MENU_ITEM("NOTused", "NOTused", "Port Network Settings Menu", HBA_NetMenu),
    MENU_ITEM("NOTused", "NOTused", "Edit Configured Port Settings Menu", HBAFW_Menu),
    MENU_ITEM("NOTused", "", "Port Restore Factory Defaults", HBA_RestoreDefaults),
    MENU_ITEM("NOTused", "NOTused", "Port Diagnostic Menu", PORTDIAG_Menu),
    MENU_ITEM("NOTused", "NOTused", "BIOS/UEFI Settings Menu", HBABOOTCODE_Menu),
    MENU_ITEM("NOTused", "NOTused", "---> Target Level Info & Operations", HBATGT_Menu),
    MENU_ITEM("NOTused", "SWA", "Select HBA Port", HBA_selectHBAInstance),
    MENU_ITEM("R", "refresh", "Refresh", HBA_Refresh),
    MENU_ITEM("E", "quit", "Exit", HBA_PORTLevelInfoAndOperationsExitMenu),
    CMD_END_ROW,
};

namespace {

// The Select row is the prompting kind tied to PT_I, unlike the plain Select rows of the other
// tables here. The S row saves on request, while E offers to save pending changes and then ends
// the menu.
cmdEntry_t hbaParameterItems[] = {
    MENU_ITEM("NOTused", "NOTused", "Display HBA Level Parameters", SHBA_DisplayParams),
    MENU_ITEM("NOTused", "NOTused", "Configure HBA Level Parameters", SHBA_ConfigureParams),
    MENU_ITEM_PROMPTING("NOTused", "SWA", "Select HBA Port", PT_I, HBA_selectHBAInstance,
                        MENU_ITEM_THIS_BUILD),
    MENU_ITEM("S", "NOTused", "Save changes and reset HB, if needed", HBAFW_SaveHBA_Only),
    MENU_ITEM("R", "refresh", "Refresh", HBA_Refresh),
    MENU_ITEM("E", "quit", "Exit", HBA_HbaLevelParamsExitMenu),
    CMD_END_ROW,
};

// The S row goes to a save handler for link settings, not to the one the HBA parameter table uses.
cmdEntry_t linkItems[] = {
    MENU_ITEM("NOTused", "", "Display Active Link Configuration", HBA_dispPortInfo),
    MENU_ITEM("NOTused", "", "Display Configured Link Configuration", HBA_dispConfigPortInfo),
    MENU_ITEM("NOTused", "", "Configure Link Configuration", HBA_configPortInfo),
    MENU_ITEM("S", "NOTused", "Save changes and reset HBA (if necessary)",
              HBAFW_SaveResetHBA_Link),
    MENU_ITEM("NOTused", "SWA", "Select HBA Port", HBA_selectHBAInstance),
    MENU_ITEM("R", "refresh", "Refresh", HBA_Refresh),
    MENU_ITEM("E", "quit", "Exit", HBA_linkConfigExitMenu),
    CMD_END_ROW,
};

constexpr char kPrompt[] = "enter selection";
constexpr char kEndMark[] = "End Of Table";

// The records are not const because the exit handlers clear their running flag. One record per
// menu serves the whole process, so that flag is shared by everything that opens or leaves the
// menu.
menuRecord_t hostMenu = {
    "tavex HOST Level", "Host Level Info & Operations Menu", kPrompt, 0, 0,
    MAIN_DisplayMenuHeader, hostLevelMenuItems, nullptr, kEndMark,
};
menuRecord_t hbaMenu = {
    "tavex HBA Level", "HBA Level Info & Operations Menu", kPrompt, 0, 0,
    MAIN_DisplayMenuHeader, hbaLevelMenuItems, nullptr, kEndMark,
};
menuRecord_t hbaParameterMenu = {
    "tavex HBA Level Parameters Menu", "HBA Level Parameters Menu", kPrompt, 0, 0,
    MAIN_DisplayMenuHeader, hbaParameterItems, nullptr, kEndMark,
};
menuRecord_t portMenu = {
    "tavex HBA PORT Level", "PORT Level Info & Operations Menu", kPrompt, 0, 0,
    MAIN_DisplayMenuHeader, portLevelMenuItems, nullptr, kEndMark,
};
menuRecord_t linkMenu = {
    "tavex Port Link Config", "Port Link Configuration Menu", kPrompt, 0, 0,
    MAIN_DisplayMenuHeader, linkItems, nullptr, kEndMark,
};

// Both tests are needed: an instance number can be set while its slot in the port table is empty.
// The number is tested first, so without one no lookup is made.
bool haveCurrentPort() {
    return HBA_getCurrentInstance() != HBA_NO_INSTANCE && HBA_getCurrentHBA() != nullptr;
}

// The pause keeps the message on screen before the calling menu draws itself again. The status
// tells the caller that no menu was run.
uint32_t refuseWithoutPort() {
    APP_TRACE(TRACE_RESULT, "No HBAs Detected in system\n\n");
    menuPause(nullptr);
    return NARL_STATUS_CORE_ERR_NO_HBA;
}

// The port is checked at opening only, not before each row is run.
uint32_t runOnCurrentPort(menuRecord_t &menu) {
    return haveCurrentPort() ? menuRun(&menu) : refuseWithoutPort();
}

// The exits' common part: the save question for pending changes of the
// current port, then the menu ends.
uint32_t leaveOfferingToSave(menuRecord_t &menu) {
    // The host and HBA parameter menus can be open without a port, so a null entry is normal here
    // and just skips the question; the menu must still end.
    if (const hbaEntry_t *entry = HBA_getCurrentHBA(); entry != nullptr) {
        const auto inst = static_cast<uint32_t>(entry->tableInst);
        // Only the answer 1 leads to the question; other answers skip it. The result of the
        // question is not used, so the menu ends whatever the user chose.
        if (HBA_checkForChanges(inst) == 1) HBA_askToSaveChanges(inst);
    }
    // This handler runs inside menuRun's loop, so clearing the flag ends the menu once the handler
    // returns; without it the exit row would only ask its question.
    menu.running = 0;
    return NARL_STATUS_SUCCESS;
}

}  // namespace

// ---- Opening the menus ----------------------------------------------------------------------

uint32_t HBA_HOSTLevelInfoAndOperationsMenu() { return menuRun(&hostMenu); }
// Opened without the port check, like the host menu, so it comes up even when no port is current.
uint32_t HBA_HbaLevelParametersMenu() { return menuRun(&hbaParameterMenu); }
uint32_t HBA_HBALevelInfoAndOperationsMenu() { return runOnCurrentPort(hbaMenu); }
uint32_t HBA_PORTLevelInfoAndOperationsMenu() { return runOnCurrentPort(portMenu); }

uint32_t HBA_PORTLevelLinkMenu() {
    // With no current port this branch is skipped and runOnCurrentPort below prints the refusal. A
    // model that the test matches is turned away here, before the menu is drawn.
    if (const hbaEntry_t *entry = HBA_getCurrentHBA();
        entry != nullptr && mevo_CoreIsK7QDeviceId(entry->hbaModel) != 0) {
        APP_TRACE(TRACE_RESULT, "Port Link Settings Menu is not available for this adapter (%x)\n",
                  entry->hbaModel);
        menuPause(nullptr);
        // Answers 0, so an unavailable menu does not count as an error; a missing port, by
        // contrast, gives NARL_STATUS_CORE_ERR_NO_HBA.
        return NARL_STATUS_SUCCESS;
    }
    return runOnCurrentPort(linkMenu);
}

// ---- Leaving them ---------------------------------------------------------------------------

uint32_t HBA_HOSTLevelInfoAndOperationsExitMenu() { return leaveOfferingToSave(hostMenu); }
// Called from the E row of hbaLevelMenuItems, so it has to pass hbaMenu: clearing another record's
// flag would leave the HBA menu running.
uint32_t HBA_HBALevelInfoAndOperationsExitMenu() { return leaveOfferingToSave(hbaMenu); }
uint32_t HBA_HbaLevelParamsExitMenu() { return leaveOfferingToSave(hbaParameterMenu); }
uint32_t HBA_PORTLevelInfoAndOperationsExitMenu() { return leaveOfferingToSave(portMenu); }
// The link menu is opened from the port menu, whose own exit asks again if changes are still
// pending.
uint32_t HBA_linkConfigExitMenu() { return leaveOfferingToSave(linkMenu); }
