// The "HBA Target Discovery Menu" (see the header).
#include "targets/target_discovery_menu.h"

#include "core/status_codes.h"
#include "core/trace.h"
#include "framework/arg_parser.h"
#include "framework/menu_engine.h"
#include "framework/menu_pause.h"
#include "hba/discovery.h"
#include "hba/info_screens.h"
#include "hba/port_table.h"
#include "narl/narl.h"
#include "targets/discovered_targets.h"
#include "targets/send_targets.h"
#include "targets/target_save.h"

namespace {

// Value-initialised, so every hook is null until HBATgtDisco_setMenuHooks copies a set in. The
// item wrappers read it when an item is chosen, so the item table can be built before the hooks
// are installed.
HBATgtDisco_MenuHooks menuHooks{};

uint32_t notSupported(const char *feature) {
    APP_TRACE(TRACE_RESULT, "%s feature not supported for this release.\n", feature);
    return NARL_STATUS_SUCCESS;
}

// A missing hook gives the success code too, so only the printed line tells the user that nothing
// was done.
uint32_t through(uint32_t (*hook)(), const char *feature) {
    return hook != nullptr ? hook() : notSupported(feature);
}

uint32_t configureIsnsItem() { return through(menuHooks.configureIsns, "Configure iSNS"); }
uint32_t saveAndResetItem() {
    return through(menuHooks.saveAndReset, "Save changes and reset HBA (if necessary)");
}
uint32_t selectPortItem() { return through(menuHooks.selectPort, "Select HBA Port"); }
void headerItem() {
    if (menuHooks.header != nullptr) menuHooks.header();
}

// Items are plain functions without arguments, which is why the hooked ones need the small
// wrappers above. New rows belong before CMD_END_ROW, which ends the table.
cmdEntry_t discoveryMenuItems[] = {
    MENU_ITEM("NOTused", "NULL", "Display Send Targets", hbaTgtDisco_displaySendTbl),
    MENU_ITEM("NOTused", "NULL", "Display Discovered Targets", hbaTgtDisco_displayDiscoTblAll),
    MENU_ITEM("NOTused", "NULL", "Add a Send Target", hbaTgtDisco_AddSendTgt),
    MENU_ITEM("NOTused", "NULL", "Mark Send Target for re-discovery", hbaTgtDisco_DoSendTgtDisco),
    MENU_ITEM("NOTused", "NULL", "Remove a Send Target", hbaTgtDisco_RemSendTgt),
    MENU_ITEM("NOTused", "NULL", "Login and persist a discovered target", hbaTgtDisco_LoginTgt),
    MENU_ITEM("NOTused", "NULL", "Duplicate a Persistent Target", hbaTgtDisco_DupTgt),
    MENU_ITEM("NOTused", "NULL", "Duplicate a Discovered Target", hbaTgtDisco_DupDiscoTgt),
    MENU_ITEM("NOTused", "NULL", "Remove Discovered Target", hbaTgtDisco_RemDiscoTgt),
    MENU_ITEM("NOTused", "NULL", "Display iSNS Settings", HBA_DisplayiSNSSettings),
    MENU_ITEM("NOTused", "NULL", "Configure iSNS", configureIsnsItem),
    MENU_ITEM("S", "NULL", "Save changes and reset HBA (if necessary)", saveAndResetItem),
    MENU_ITEM("NOTused", "NULL", "Select HBA Port", selectPortItem),
    MENU_ITEM("R", "NULL", "Refresh", HBA_Refresh),
    MENU_ITEM("E", "NULL", "Exit", HBATgtDisco_ExitMenu),
    CMD_END_ROW,
};

// Not const, because the exit item writes the running field of this one shared record.
menuRecord_t discoveryMenu = {
    "tavex HBA Target Discovery", "HBA Target Discovery Menu", "enter selection", 0, 0, headerItem,
    discoveryMenuItems,           nullptr,                     "End Of Table",
};

}  // namespace

void HBATgtDisco_setMenuHooks(const HBATgtDisco_MenuHooks &hooks) { menuHooks = hooks; }

uint32_t HBATgtDisco_Menu() {
    // Both tests must pass before the menu starts: an instance may be chosen and still have no
    // port entry.
    if (HBA_getCurrentInstance() == HBA_NO_INSTANCE || HBA_getCurrentHBA() == nullptr) {
        APP_TRACE(TRACE_RESULT, "No HBAs Detected in system\n\n");
        menuPause(nullptr);
        return NARL_STATUS_CORE_ERR_NO_HBA;
    }
    return menuRun(&discoveryMenu);
}

uint32_t HBATgtDisco_ExitMenu() {
    hbaEntry_t *entry = HBA_getCurrentHBA();
    // The question is asked only when the port's table has pending changes. The answer's result is
    // not looked at, so the menu ends whatever the user chooses.
    if (entry != nullptr && hbaTgt_checkChanges(static_cast<uint32_t>(entry->tableInst)) != 0)
        hbaTgt_askToSaveChanges(entry);
    // Clearing this field is what ends the menu; the success code below is the same one an
    // ordinary item returns.
    discoveryMenu.running = 0;
    return NARL_STATUS_SUCCESS;
}
