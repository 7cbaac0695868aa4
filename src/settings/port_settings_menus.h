// The port settings menus: "Edit Configured Port Settings Menu" and the
// "Port Firmware Settings Menu" it leads to, the group editors of the port
// parameter table (HBAParam, hba/hba_param_table.h) and the save entries
// that commit what the editors left pending.
//
// This module owns the two menu records and their rows, the editors that
// prompt one group of HBAParam and apply it to the current port's image,
// the single-setting entry of the -P option, and the save entries used by
// these menus, the boot menu, the target discovery menu and the link menu.
// Edits change only the port model; the save (HBA_SaveHBASettings,
// hba/save_reset.h) writes them. The ZIO check, the change test and the
// suppress-reset switch are the port model's (hba/save_reset.h).
//
// Rows whose work lives above this layer, or in the network menus that
// include this module, call through hooks (HBAFW_setMenuHooks, installed at
// start-up by narl/life_cycle.cpp): the menu header and the port choice of
// the command line's screens and the alias editor of the network menus.
// Until its hook is installed, the alias row answers 0 and does nothing;
// the port choice says that the feature is not supported and answers 0. The
// legacy 7300 restore row runs HBAFW_SetDefIFW
// (settings/legacy_defaults_and_crash_record.h).
//
// Every save entry starts with the ZIO check: on a port outside the K7Q
// family with ZIO mode on and a ZIO count outside 2 to 16 it prints why,
// pauses, saves nothing and returns 100. The exit of the firmware settings
// menu and its port choice refuse the same way (the menu keeps running, the
// port stays selected) and return 0.
//
// Statuses (include/narl/narl.h names): 0; 100 (CORE_ERR_INV) the ZIO
// refusal, no port, or the new arrangement missing; 103 (CORE_ERR_NO_HBA)
// a menu without a port; 113 (CORE_ERR_HBAINV) no port; 161
// (CORE_ERR_OPERATION_NOT_SUPPORTED) a port without IPv6; the parameter
// accessors' and the save's own statuses.
#ifndef NARL_SETTINGS_PORT_SETTINGS_MENUS_H
#define NARL_SETTINGS_PORT_SETTINGS_MENUS_H

#include <cstdint>

#include "framework/arg_parser.h"

// The rows of "Edit Configured Port Settings Menu", ended by the end row.
// The argument parser searches them too (cli/command_table.h).
extern cmdEntry_t portSettingsMenuItems[];

// What the menus call through; a NULL member leaves that row without it.
struct HBAFW_MenuHooks {
    void (*header)();                 // the adapter and port header above the rows
    uint32_t (*selectPort)();         // "Select HBA Port": asks the port index (-I)
    uint32_t (*changeAlias)();        // "Change Port iSCSI Alias Name"
};
// Replaces the hooks (all NULL to remove them).
void HBAFW_setMenuHooks(const HBAFW_MenuHooks &hooks);
// The header and port-choice hooks for the other menus of this layer (the
// network and option menus), so that one installation serves them all:
// the header when installed; the port choice, or without it the
// not-supported note and 0.
void HBAFW_showMenuHeader();
uint32_t HBAFW_selectPortByHook();

// ---- Menus ------------------------------------------------------------------------------

// Run "tavex Edit Configured Port Settings Menu" / "tavex Port Firmware
// Settings Menu" on the current port: 103 with "No HBAs Detected in
// system\n\n" and a pause without one; else the engine's result (100 when
// standard input ended).
uint32_t HBAFW_Menu();
uint32_t HBAFW_ConfigMenu();

// The exit rows: ask whether to save when the current port has pending
// changes, then end their menu. The firmware menu's exit first makes the
// ZIO check (the menu keeps running on a refusal). 0.
uint32_t HBAFW_ExitMenu();
uint32_t HBAFW_ExitConfigMenu();
// The firmware menu's port choice: the ZIO check (the port stays selected
// on a refusal, 0), then the port choice hook.
uint32_t HBA_FWselectHBAInstance();

// ---- Display and single settings -------------------------------------------------------

// The current port's firmware settings, then a pause; the display's status.
uint32_t HBAFW_DisplayFWSet();
// Applies the HBAParam values the -P option stored to the current port's
// image and releases them; "Error posting to the ifw structure" on failure.
// The apply status (103 without a port).
uint32_t HBAFW_ConfigFW();

// ---- Group editors ---------------------------------------------------------------------

// Each prompts one group of HBAParam on the current port (the group of the
// new arrangement when the configuration asks for it) and applies the
// answers; the apply status, 100 when standard input ended.
uint32_t HBAFW_ISCSISet();
uint32_t HBAFW_FWSet();
uint32_t HBAFW_DevSet();
uint32_t HBAFW_BasicSet();
// The advanced group, then, when that succeeded and the port is not a
// first-generation 7300, the second advanced group.
uint32_t HBAFW_AdvSet();
// 113 without a port; 100 with "Feature not supported for this
// configuration (tavex.cfg)." without the new arrangement.
uint32_t HBAFW_IPv4SetNewByGroup();
// 113 without a port; a port without IPv6: "IPv6 not supported.", a
// pause, 161.
uint32_t HBAFW_IPv6Set();
uint32_t HBAFW_IPv6TCPSet();

// ---- Save entries ----------------------------------------------------------------------

// Saves the current port (HBA_SaveHBASettings): 100 on the ZIO refusal,
// else the save's status; a failure is explained and paused.
uint32_t HBAFW_SaveResetHBA();
// The same without resetting the adapter: the suppress-reset switch (and,
// outside interactive use, the save-without-asking switch) is set for the
// save and restored to its earlier value afterwards.
uint32_t HBAFW_SaveResetHBA_nq();
// The boot menu's save: on a port whose boot protection the pending
// settings remove, the warning, a pause and 0 with nothing saved; else as
// HBAFW_SaveResetHBA.
uint32_t HBAFW_SaveResetHBA_from_BIOS_manu();
// 100 without a port; a K7Q-family port saves only the adapter alias
// (HBAFW_SaveHBA_Alias_Only); any other port is saved whole
// (HBAFW_SaveResetHBA). The status of that save.
uint32_t HBAFW_SaveHBA_Only();
// Writes only the adapter alias of the current port (HBA_saveHBAAlias):
// its status; 100 without a port or on the ZIO refusal.
uint32_t HBAFW_SaveHBA_Alias_Only();
// The link menu's save: a K7Q-family port is refused with a note and a
// pause (0); any other port (or none) goes to HBAFW_SaveResetHBA.
uint32_t HBAFW_SaveResetHBA_Link();

#endif  // NARL_SETTINGS_PORT_SETTINGS_MENUS_H
