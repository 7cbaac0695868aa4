// The network and option menus: "Port Network Settings Menu" (the current
// port's network settings, the IP and iSNS dialogues, the save) and "HBA
// Options Menu" (the boot-code, firmware and ROM image updates), with the
// value prompt and the alias entry the port settings menu calls through its
// alias hook.
//
// This module owns the two menu records and their rows. The header and the
// port choice are the port settings menus' hooks (HBAFW_showMenuHeader,
// HBAFW_selectPortByHook): one installation serves every menu of this layer.
//
// The options menu's three image rows prompt their file option and run the
// flash routines of this layer (settings/boot_settings.h,
// settings/flash_front_ends.h).
//
// The alias entry prompts only the alias row of HBAParam and applies the
// table to the current port's pending image; the table's values are
// released before the prompt and after the apply, so that no value an
// earlier request left is applied with the alias. The save writes it.
//
// Statuses (include/narl/narl.h names): 0; 100 (CORE_ERR_INV) when standard
// input ended; 103 (CORE_ERR_NO_HBA) a menu without a port; the display's
// and the dialogues' own statuses.
#ifndef NARL_SETTINGS_NETWORK_MENUS_H
#define NARL_SETTINGS_NETWORK_MENUS_H

#include <cstdint>

#include "framework/arg_parser.h"
#include "framework/param_table.h"

// The rows of "Port Network Settings Menu" and of "HBA Options Menu",
// each ended by the end row. The argument parser searches them too
// (cli/command_table.h).
extern cmdEntry_t portNetworkMenuItems[];
extern cmdEntry_t hbaOptionsMenuItems[];

// Runs "tavex Port Network Settings Menu" on the current port: 103 with
// "No HBAs Detected in system\n\n" and a pause without one; else the
// engine's result (100 when standard input ended).
uint32_t HBA_NetMenu();
// The current port's network settings, then a pause. Where network reads
// are suppressed below the adapter library, the not-supported note and 0;
// else the display's status.
uint32_t HBA_NetDisplaySet();
// Asks whether to save when the current port has pending changes, then ends
// the network menu. 0.
uint32_t HBA_NetExitMenu();

// Runs "tavex HBA Options Menu" as HBA_NetMenu does.
uint32_t HBA_OptionMenu();
// Ends the options menu (it makes no pending changes). 0.
uint32_t HBA_OptionExitMenu();

// Prompts "Enter the value for <name> : " and stores the line as the row's
// value by the row's type (an empty line as an empty value). A line the
// type refuses: "Error getting user input" and the parser's status; end of
// input: 100 with the value left unset.
uint32_t HBA_OptionReadParam(paramEntry_t *table, uint32_t row);
// "Change Port iSCSI Alias Name": prompts the alias and applies it to the
// current port's pending image. 0.
uint32_t HBA_OptionChangeAlias();

#endif  // NARL_SETTINGS_NETWORK_MENUS_H
