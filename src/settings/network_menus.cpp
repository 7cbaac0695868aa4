// The network and option menus and the alias entry (see the header).
#include "settings/network_menus.h"

#include "core/trace.h"
#include "framework/arg_parser.h"
#include "framework/menu_engine.h"
#include "framework/menu_pause.h"
#include "framework/option_rows.h"
#include "hba/discovery.h"
#include "hba/hba_param_table.h"
#include "hba/info_screens.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "hba/save_reset.h"
#include "narl/narl.h"
#include "settings/boot_settings.h"
#include "settings/flash_front_ends.h"
#include "settings/ip_dialogues.h"
#include "settings/isns_settings.h"
#include "settings/port_settings_menus.h"

namespace {

// A prompt shows at most this many characters of a row's name.
constexpr int kShownNameLength = 127;

}  // namespace

// ---- The menus ---------------------------------------------------------------------------
// Both item arrays are also searched by the argument parser (cli/command_table.h).

cmdEntry_t portNetworkMenuItems[] = {
    MENU_ITEM("NOTused", "none", "Display Network Settings", HBA_NetDisplaySet),
    MENU_ITEM("NOTused", "none", "Configure IP Settings", HBAFW_IPSet),
    MENU_ITEM("NOTused", "none", "iSNS Settings", HBAFW_iSNSSet),
    MENU_ITEM("NOTused", "SWA", "Select HBA Port", HBAFW_selectPortByHook),
    MENU_ITEM("S", "NULL", "Save changes and reset HBA (if necessary)", HBAFW_SaveResetHBA),
    MENU_ITEM("R", "NULL", "Refresh", HBA_Refresh),
    MENU_ITEM("E", "NULL", "Exit", HBA_NetExitMenu),
    CMD_END_ROW,
};

// The three image rows name the option (PT_BFILE, PT_FWFILE, PT_ROMFILE) whose value is asked for
// before their routine runs; the other rows run at once. CMD_END_ROW must stay last, since the
// table carries no count.
cmdEntry_t hbaOptionsMenuItems[] = {
    MENU_ITEM_PROMPTING("NOTused", "none", "Update BIOS/UEFI Code Image", PT_BFILE,
                        hbaBootcode_WriteBootcodeCode, MENU_ITEM_THIS_BUILD),
    MENU_ITEM_PROMPTING("NOTused", "none", "Update Firmware Image", PT_FWFILE,
                        HBAFW_FWUpd, MENU_ITEM_THIS_BUILD),
    MENU_ITEM_PROMPTING("NOTused", "none", "Update ROM Image", PT_ROMFILE, HBAFW_ROMUpd,
                        MENU_ITEM_THIS_BUILD),
    MENU_ITEM("NOTused", "SWA", "Select HBA Port", HBAFW_selectPortByHook),
    MENU_ITEM("R", "NULL", "Refresh", HBA_Refresh),
    MENU_ITEM("E", "NULL", "Exit", HBA_OptionExitMenu),
    CMD_END_ROW,
};

namespace {

// The record is not const because its running member changes: HBA_NetExitMenu clears it to end the
// menu. Header and items are shared in kind with the options menu, but each menu has its own
// record, so ending one leaves the other running.
menuRecord_t networkMenu = {
    "tavex Port Network Settings Menu",
    "Port Network Settings Menu",
    "enter selection",
    0,
    0,
    HBAFW_showMenuHeader,
    portNetworkMenuItems,
    nullptr,
    "End Of Table",
};

menuRecord_t optionMenu = {
    "tavex HBA Options Menu",
    "HBA Options Menu",
    "enter selection",
    0,
    0,
    HBAFW_showMenuHeader,
    hbaOptionsMenuItems,
    nullptr,
    "End Of Table",
};

// Both menus start here and differ only in their record and in the trace level of the text shown
// without a port. The slot number and the entry are both tested, so the engine is not entered when
// either is missing.
uint32_t runOnCurrentPort(menuRecord_t &menu, uint32_t noPortLevel) {
    if (HBA_getCurrentInstance() == HBA_NO_INSTANCE || HBA_getCurrentHBA() == nullptr) {
        APP_TRACE(noPortLevel, "No HBAs Detected in system\n\n");
        menuPause(nullptr);
        return NARL_STATUS_CORE_ERR_NO_HBA;
    }
    return menuRun(&menu);
}

}  // namespace


// ---- The network menu --------------------------------------------------------------------

uint32_t HBA_NetMenu() { return runOnCurrentPort(networkMenu, TRACE_RESULT); }

uint32_t HBA_NetDisplaySet() {
    uint32_t status = NARL_STATUS_SUCCESS;
    // Only this one status suppresses the display; any other answer goes on to the adapter. In the
    // suppressed case status keeps its initial success, and the pause below is shared by both
    // ways.
    if (hba_isGetNetworkFeatureSupportedAtVNXAPILevel() ==
        NARL_STATUS_DRIVER_FEATURE_NOT_SUPPORTED) {
        APP_TRACE(TRACE_RESULT, "Feature not supported for this operating system version.\n");
        APP_TRACE(TRACE_ENTRY, "VNXAPI RELATED: Get Network feature suppressed at VNXAPI level.\n");
    } else {
        status = HBA_DisplayHBANetSet(HBA_getCurrentInstance(), 0);
    }
    menuPause(nullptr);
    return status;
}

uint32_t HBA_NetExitMenu() {
    // The question comes before the menu is ended, and its result is not used, so the menu closes
    // whatever the user answers. Without a current port there is nothing to ask and the menu just
    // ends.
    if (const hbaEntry_t *entry = HBA_getCurrentHBA(); entry != nullptr) {
        const auto inst = static_cast<uint32_t>(entry->tableInst);
        if (HBA_checkForChanges(inst) != 0) HBA_askToSaveChanges(inst);
    }
    networkMenu.running = 0;
    return NARL_STATUS_SUCCESS;
}

// ---- The options menu --------------------------------------------------------------------

uint32_t HBA_OptionMenu() { return runOnCurrentPort(optionMenu, TRACE_WARNING); }

uint32_t HBA_OptionExitMenu() {
    optionMenu.running = 0;
    return NARL_STATUS_SUCCESS;
}

// ---- The value prompt and the alias ------------------------------------------------------

uint32_t HBA_OptionReadParam(paramEntry_t *table, uint32_t row) {
    paramEntry_t &entry = table[row];
    // The precision limits the printed name to 127 characters; a shorter name is printed whole.
    menuPrint("Enter the value for %.*s : ", kShownNameLength, entry.name);
    char line[MENU_LINE_SIZE] = {};
    // At end of input the function returns before paramSetValue, so the row's value is not
    // touched. HBA_OptionChangeAlias has released the values by then, which leaves the alias
    // unset.
    if (menuReadLine(line, sizeof line) != NARL_STATUS_SUCCESS) return NARL_STATUS_CORE_ERR_INV;
    // The row's type decides how the line is parsed, and the address of the value pointer is
    // passed so that the parser can fill it in.
    const uint32_t status = paramSetValue(line, entry.type, &entry.value);
    if (status != NARL_STATUS_SUCCESS) APP_TRACE(TRACE_ERROR, "Error getting user input\n");
    return status;
}

uint32_t HBA_OptionChangeAlias() {
    APP_TRACE_ENTERING();
    // Only the alias is applied: a value another request left in the table
    // must not reach this port's image with it.
    paramFreeValues(HBAParam);
    // A refused line or end of input skips the apply, and the pending image stays as it was. The
    // menu row still returns success, as HBA_OptionReadParam has already reported a refused line.
    if (HBA_OptionReadParam(HBAParam, PAR_iSCSI_Alias) == NARL_STATUS_SUCCESS)
        ParamsToIFW(HBAParam, HBA_getCurrentInstance());
    // HBAFW_ConfigFW applies the same table, so an alias left in it here could be applied again to
    // whichever port is current then.
    paramFreeValues(HBAParam);
    return NARL_STATUS_SUCCESS;
}
