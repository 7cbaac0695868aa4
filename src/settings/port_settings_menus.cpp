// The port settings menus, their editors and the save entries (see the header).
#include "settings/port_settings_menus.h"

#include <cstring>

#include "core/error_catalog.h"
#include "core/session_modes.h"
#include "core/trace.h"
#include "framework/arg_parser.h"
#include "framework/menu_engine.h"
#include "framework/menu_pause.h"
#include "framework/option_rows.h"
#include "framework/param_table.h"
#include "hba/discovery.h"
#include "hba/hba_param_table.h"
#include "hba/info_screens.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "hba/save_reset.h"
#include "narl/narl.h"
#include "settings/legacy_defaults_and_crash_record.h"

namespace {

// The hooks start out null, and each row that calls one tests it first, so the menus also run
// before HBAFW_setMenuHooks was called. The network and options menus reach the same object
// through HBAFW_showMenuHeader and HBAFW_selectPortByHook.
HBAFW_MenuHooks menuHooks{};

constexpr char kZioRefusal[] =
    "If ZIO mode is enabled, the ZIO count must be valid (2 - 16).\n"
    "You must either disable ZIO mode or enter a valid ZIO count before proceeding.\n";

constexpr char kBootProtectionWarning[] =
    "Disabling BIOS/UEFI/BCODE Boot will remove protection against\n"
    "HBA resets and logging out of targets from which this system has booted.\n"
    "If this system used iSCSI BIOS/UEFI/BCODE Boot then recommend\n"
    "rebooting system to non-iSCSI boot now or to take special care to not reset HBA\n"
    "with any operations that will lead to an HBA reset and also to not log out the\n"
    "boot device\n"
    "Resetting HBA or logging out of boot target may result in operating system failure\n\n";


// The setting is asked for at each call and not cached, so an editor picks its parameter group by
// the arrangement in force at that moment.
bool newArrangement() { return hba_use_new_FW_arrangement() != 0; }

// The ZIO refusal of the save, exit and selection rows: true (after the
// explanation and a pause) when the current port may not be saved or left.
bool refusedForZio() {
    // Only the result 1 refuses; any other result lets the caller go on.
    if (HBAFW_CheckZIO() != 1) return false;
    APP_TRACE(TRACE_RESULT, "%s", kZioRefusal);
    menuPause(nullptr);
    return true;
}

// The save's status, explained and paused when it failed.
uint32_t reportedSave(uint32_t status) {
    // The status passes through unchanged, so a caller can return this call directly. Success is
    // silent and does not pause.
    if (status != NARL_STATUS_SUCCESS) {
        mevo_CorePrintError(static_cast<int32_t>(status));
        menuPause(nullptr);
    }
    return status;
}

uint32_t saveCurrentPort() { return reportedSave(HBA_SaveHBASettings(HBA_getCurrentInstance())); }

bool currentPortIsK7Q() {
    // The slot is looked up first, so hba_isK7Q is asked only about a slot that holds a port; an
    // empty slot counts as not K7Q.
    const uint32_t inst = HBA_getCurrentInstance();
    return HBA_getHBAByInst(inst) != nullptr && hba_isK7Q(inst) != 0;
}

// Asks whether to save when the current port has pending changes.
void askToSavePending() {
    // The slot number is taken from the entry, so the test for changes and the question both
    // concern the port that was just found. The user's answer is not passed back, and the callers
    // go on in any case.
    const hbaEntry_t *entry = HBA_getCurrentHBA();
    if (entry == nullptr) return;
    const auto inst = static_cast<uint32_t>(entry->tableInst);
    if (HBA_checkForChanges(inst) != 0) HBA_askToSaveChanges(inst);
}

// The IPv6 editors' refusals: 113 without a port, 161 on a port without IPv6.
uint32_t ipv6Refusal() {
    // The missing port is tested first and returned without a text or a pause, while a port
    // without IPv6 gets both. A caller goes on to its parameter group only on success.
    if (HBA_getCurrentHBA() == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    if (HBA_isIPv6Supported(HBA_NO_INSTANCE) == 0) {
        APP_TRACE(TRACE_RESULT, "IPv6 not supported.\n");
        menuPause(nullptr);
        return NARL_STATUS_CORE_ERR_OPERATION_NOT_SUPPORTED;
    }
    return NARL_STATUS_SUCCESS;
}

// ---- Rows that call through the hooks ----------------------------------------------------

void headerRow() {
    // Without a header hook the menu is drawn with no header, which is not treated as an error.
    if (menuHooks.header != nullptr) menuHooks.header();
}

// A missing hook prints a note and still returns success, so choosing the row does not count as a
// failure. HBA_FWselectHBAInstance ends here as well, after its ZIO test.
uint32_t selectPortRow() {
    if (menuHooks.selectPort != nullptr) return menuHooks.selectPort();
    APP_TRACE(TRACE_RESULT, "%s feature not supported for this release.\n", "Select HBA Port");
    return NARL_STATUS_SUCCESS;
}

uint32_t changeAliasRow() {
    // Unlike the port selection, a missing alias hook prints nothing; the row simply succeeds.
    return menuHooks.changeAlias != nullptr ? menuHooks.changeAlias() : NARL_STATUS_SUCCESS;
}


// ---- The menus ---------------------------------------------------------------------------

constexpr uint64_t kNeverShown = 0;

}  // namespace

// Also searched by the argument parser (cli/command_table.h).
cmdEntry_t portSettingsMenuItems[] = {
    MENU_ITEM("NOTused", "none", "Display Configured Port Settings", HBAFW_DisplayFWSet),
    MENU_ITEM("NOTused", "none", "Change Port iSCSI Alias Name", changeAliasRow),
    MENU_ITEM("NOTused", "none", "Port Firmware Settings Menu", HBAFW_ConfigMenu),
    MENU_ITEM("NOTused", "none", "Legacy 7300 Restore Default Port Settings",
                  HBAFW_SetDefIFW),
    MENU_ITEM("NOTused", "SWA", "Select HBA Port", selectPortRow),
    MENU_ITEM("S", "NULL", "Save changes and reset HBA (if necessary)", HBAFW_SaveResetHBA),
    MENU_ITEM("R", "NULL", "Refresh", HBA_Refresh),
    MENU_ITEM("E", "NULL", "Exit", HBAFW_ExitMenu),
    CMD_END_ROW,
};

namespace {

// Editing a single setting is the one offered row that prompts first, for option PT_P. Leaving and
// changing the port go through HBAFW_ExitConfigMenu and HBA_FWselectHBAInstance, so that both can
// be refused while the ZIO count is invalid; the table of the outer menu uses rows without that
// test.
cmdEntry_t firmwareSettingsItems[] = {
    MENU_ITEM("NOTused", "none", "Display Configured Port Settings", HBAFW_DisplayFWSet),
    MENU_ITEM_PROMPTING("NOTused", "none", "Edit A Specific Port Setting", PT_P,
                        HBAFW_ConfigFW, MENU_ITEM_THIS_BUILD),
    MENU_ITEM("NOTused", "none", "Configure ISCSI Settings", HBAFW_ISCSISet),
    MENU_ITEM("NOTused", "none", "Configure Firmware Settings", HBAFW_FWSet),
    MENU_ITEM("NOTused", "none", "Configure Device Settings (Old)", HBAFW_DevSet),
    MENU_ITEM("NOTused", "none", "Configure Basic Settings (Old)", HBAFW_BasicSet),
    MENU_ITEM("NOTused", "none", "Configure Advanced Settings (Old)", HBAFW_AdvSet),
    MENU_ITEM("NOTused", "none", "Configure IPv4 Settings (New)", HBAFW_IPv4SetNewByGroup),
    MENU_ITEM("NOTused", "none", "Configure IPv6 Settings", HBAFW_IPv6Set),
    MENU_ITEM("NOTused", "none", "Configure IPv6 TCP Settings (Old)", HBAFW_IPv6TCPSet),
    // Kept in the table but never offered.
    MENU_ITEM_PROMPTING("NOTused", "none", "Legacy 7300 Restore Default HBA Settings",
                        CMD_INDEX_END, HBAFW_SetDefIFW, kNeverShown),
    MENU_ITEM("S", "NULL", "Save changes and reset HBA (if necessary)", HBAFW_SaveResetHBA),
    MENU_ITEM("NOTused", "SWA", "Select HBA Port", HBA_FWselectHBAInstance),
    MENU_ITEM("R", "NULL", "Refresh", HBA_Refresh),
    MENU_ITEM("E", "NULL", "Exit", HBAFW_ExitConfigMenu),
    CMD_END_ROW,
};

// This record and the one below are separate because each exit row clears the running member of
// its own menu. Leaving the firmware settings menu therefore returns to this one, which is still
// running.
menuRecord_t portSettingsMenu = {
    "tavex Edit Configured Port Settings Menu",
    "Edit Configured Port Settings Menu",
    "enter selection",
    0,
    0,
    headerRow,
    portSettingsMenuItems,
    nullptr,
    "End Of Table",
};

menuRecord_t firmwareSettingsMenu = {
    "tavex Port Firmware Settings Menu",
    "Port Firmware Settings Menu",
    "enter selection",
    0,
    0,
    headerRow,
    firmwareSettingsItems,
    nullptr,
    "End Of Table",
};

uint32_t runOnCurrentPort(menuRecord_t &menu) {
    // The test is made once, on entry. The rows can still meet a missing port later, for instance
    // after a refresh, which is why the editors and save entries test for themselves.
    if (HBA_getCurrentInstance() == HBA_NO_INSTANCE || HBA_getCurrentHBA() == nullptr) {
        APP_TRACE(TRACE_RESULT, "No HBAs Detected in system\n\n");
        menuPause(nullptr);
        return NARL_STATUS_CORE_ERR_NO_HBA;
    }
    return menuRun(&menu);
}

}  // namespace

// The whole set is replaced: a hook left null in the new set becomes unset, even if an earlier
// call had installed it.
void HBAFW_setMenuHooks(const HBAFW_MenuHooks &hooks) { menuHooks = hooks; }

void HBAFW_showMenuHeader() { headerRow(); }

uint32_t HBAFW_selectPortByHook() { return selectPortRow(); }

// ---- Menus -------------------------------------------------------------------------------

uint32_t HBAFW_Menu() { return runOnCurrentPort(portSettingsMenu); }

uint32_t HBAFW_ConfigMenu() { return runOnCurrentPort(firmwareSettingsMenu); }

// No ZIO test is made on this way out; the question about saving is asked and the menu ends
// whatever the answer.
uint32_t HBAFW_ExitMenu() {
    askToSavePending();
    portSettingsMenu.running = 0;
    return NARL_STATUS_SUCCESS;
}

uint32_t HBAFW_ExitConfigMenu() {
    // The refusal comes before the question, so the user is not offered to save an invalid ZIO
    // count. The running member stays set, and the success status means the menu simply shows
    // again until ZIO is disabled or the count is valid.
    if (refusedForZio()) return NARL_STATUS_SUCCESS;
    askToSavePending();
    firmwareSettingsMenu.running = 0;
    return NARL_STATUS_SUCCESS;
}

uint32_t HBA_FWselectHBAInstance() {
    // Changing the port would leave the invalid count pending on a port that is no longer current,
    // so the choice is not opened. The refusal has already been explained, and success is
    // returned.
    if (refusedForZio()) return NARL_STATUS_SUCCESS;
    return selectPortRow();
}

// ---- Display and single settings ---------------------------------------------------------

uint32_t HBAFW_DisplayFWSet() {
    const uint32_t status = HBA_DisplayFWSettings(HBA_getCurrentInstance());
    menuPause(nullptr);
    return status;
}

uint32_t HBAFW_ConfigFW() {
    APP_TRACE_ENTERING();
    // Every value held in HBAParam is applied, not just one row. That is why the table is released
    // straight afterwards, on failure too: a value kept here would reach the next port that is
    // edited.
    const uint32_t status = ParamsToIFW(HBAParam, HBA_getCurrentInstance());
    paramFreeValues(HBAParam);
    if (status != NARL_STATUS_SUCCESS)
        APP_TRACE(TRACE_RESULT, "Error posting to the ifw structure\n");
    return status;
}

// ---- Group editors -----------------------------------------------------------------------

uint32_t HBAFW_ISCSISet() {
    return HBAParam_readGrp(newArrangement() ? HBA_GRP_NEW_ISCSI : HBA_GRP_ISCSI);
}

uint32_t HBAFW_FWSet() {
    return HBAParam_readGrp(newArrangement() ? HBA_GRP_NEW_FIRMWARE : HBA_GRP_FIRMWARE);
}

uint32_t HBAFW_DevSet() { return HBAParam_readGrp(HBA_GRP_DEVICE); }

uint32_t HBAFW_BasicSet() { return HBAParam_readGrp(HBA_GRP_BASIC); }

uint32_t HBAFW_AdvSet() {
    const uint32_t status = HBAParam_readGrp(HBA_GRP_ADVANCED);
    // The second group is read only if the first one succeeded and the port is not a 7300. A
    // failure in the first is returned as it stands; on a 7300 the first group's success is the
    // result.
    if (status != NARL_STATUS_SUCCESS || is7300Model(HBA_getCurrentInstance()) != 0) return status;
    return HBAParam_readGrp(HBA_GRP_ADVANCED_2);
}

uint32_t HBAFW_IPv4SetNewByGroup() {
    // A missing port gives 113 silently, before the arrangement is looked at. With a port but the
    // old arrangement, the user gets the text and 100, as this group has no older counterpart
    // here.
    if (HBA_getCurrentHBA() == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    if (!newArrangement()) {
        APP_TRACE(TRACE_RESULT, "Feature not supported for this configuration (tavex.cfg).\n");
        return NARL_STATUS_CORE_ERR_INV;
    }
    return HBAParam_readGrp(HBA_GRP_NEW_IPV4);
}

uint32_t HBAFW_IPv6Set() {
    if (const uint32_t refused = ipv6Refusal(); refused != NARL_STATUS_SUCCESS) return refused;
    return HBAParam_readGrp(newArrangement() ? HBA_GRP_NEW_IPV6 : HBA_GRP_IPV6);
}

uint32_t HBAFW_IPv6TCPSet() {
    // The same refusals apply as for the IPv6 settings, but the group is fixed: the arrangement
    // plays no part here.
    if (const uint32_t refused = ipv6Refusal(); refused != NARL_STATUS_SUCCESS) return refused;
    return HBAParam_readGrp(HBA_GRP_IPV6_TCP);
}

// ---- Save entries ------------------------------------------------------------------------

uint32_t HBAFW_SaveResetHBA() {
    APP_TRACE_ENTERING();
    // The ZIO test comes before the save, so an invalid count is not written. Unlike the menu rows
    // for leaving or selecting, a refusal here returns 100, so a caller can tell that nothing was
    // saved.
    if (refusedForZio()) return NARL_STATUS_CORE_ERR_INV;
    return saveCurrentPort();
}

uint32_t HBAFW_SaveResetHBA_nq() {
    APP_TRACE_ENTERING();
    if (refusedForZio()) return NARL_STATUS_CORE_ERR_INV;
    // Both switches are shared with other saves, so their values are kept here and put back after
    // this one. Both are read before either is changed.
    const uint32_t savedWithoutAsking = HBA_SaveWithoutAsking();
    const uint32_t suppressedReset = HBAFW_getSuppressReset();
    // Only a command-line run turns the question off. In interactive mode the switch keeps its
    // value, so the user is still asked unless it was already set; the reset is suppressed in both
    // modes.
    if (paramIsInteractiveMode() == 0) HBA_SetSaveWithoutAsking(1);
    HBAFW_setSuppressReset(1);
    const uint32_t status = HBA_SaveHBASettings(HBA_getCurrentInstance());
    // The switches are restored before the status is reported, and there is no return between
    // setting and restoring them. A failed save thus leaves them as they were, too.
    HBA_SetSaveWithoutAsking(savedWithoutAsking);
    HBAFW_setSuppressReset(suppressedReset);
    return reportedSave(status);
}

uint32_t HBAFW_SaveResetHBA_from_BIOS_manu() {
    APP_TRACE_ENTERING();
    if (refusedForZio()) return NARL_STATUS_CORE_ERR_INV;
    // The test looks at the pending state, so it must come before the save. A removed protection
    // ends the entry with the warning and a success status although nothing was written; the
    // changes stay pending.
    if (HBA_isBootResetProtectionRemoved(HBA_getCurrentHBA()) != 0) {
        // Saving would let the adapter be reset under a system that may
        // have booted from it: the user must decide outside this menu.
        APP_TRACE(TRACE_RESULT, "%s", kBootProtectionWarning);
        menuPause(nullptr);
        return NARL_STATUS_SUCCESS;
    }
    return saveCurrentPort();
}

uint32_t HBAFW_SaveHBA_Only() {
    APP_TRACE_ENTERING();
    // The port is tested first, because currentPortIsK7Q answers false for a missing one and the
    // call would otherwise go on to the full save. Each of the two ways makes its own ZIO test, so
    // none is needed here.
    if (HBA_getCurrentHBA() == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // The save's own status is returned, so that a caller sees a failed save.
    return currentPortIsK7Q() ? HBAFW_SaveHBA_Alias_Only() : HBAFW_SaveResetHBA();
}

uint32_t HBAFW_SaveHBA_Alias_Only() {
    APP_TRACE_ENTERING();
    if (HBA_getCurrentHBA() == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // The ZIO test applies here as well, although only the alias is written: an invalid count
    // blocks this save with 100, just as it blocks the full one.
    if (refusedForZio()) return NARL_STATUS_CORE_ERR_INV;
    return reportedSave(HBA_saveHBAAlias(HBA_getCurrentInstance()));
}

uint32_t HBAFW_SaveResetHBA_Link() {
    APP_TRACE_ENTERING();
    const hbaEntry_t *entry = HBA_getCurrentHBA();
    // Without a port this block is skipped and HBAFW_SaveResetHBA decides the result. A K7Q port
    // is turned away with a success status and nothing saved.
    if (entry != nullptr && currentPortIsK7Q()) {
        // The length is bounded by the size of the field, so a name that fills it without a
        // terminator is not read past its end. It is converted to int because the "%.*s" precision
        // must be one.
        const int model = static_cast<int>(strnlen(entry->modelName, sizeof entry->modelName));
        APP_TRACE(TRACE_RESULT, "This operation is not available for this adapter: %.*s (%x).\n",
                  model, entry->modelName, static_cast<unsigned>(entry->ChipInfo.DeviceID));
        APP_TRACE(TRACE_RESULT, "This operation is not available for this adapter: %.*s.\n",
                  model, entry->modelName);
        menuPause(nullptr);
        return NARL_STATUS_SUCCESS;
    }
    return HBAFW_SaveResetHBA();
}
