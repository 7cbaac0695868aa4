// The command table: one row per command-line switch, and the list of the
// nine command and menu item arrays in which the argument parser looks a
// switch up.
//
// Each row names a params function, which takes the positional words and
// stores them as option values (cli/option_table.h), and an exec function,
// which does the work. Rows that have no params function take no words;
// any words given are ignored.
#ifndef NARL_CLI_COMMAND_TABLE_H
#define NARL_CLI_COMMAND_TABLE_H

#include <cstdint>

#include "framework/arg_parser.h"

// Platform masks of the rows. The parser accepts every row whatever its
// mask; only the menu engine reads bit 0x01 (this build).
constexpr uint64_t CMD_ALL_BUILDS = 0x3f;
constexpr uint64_t CMD_WIN_ONLY = 0x01;
constexpr uint64_t CMD_NO_SUN = 0x3b;

// The command-line switches, ended by the end row.
extern cmdEntry_t cmdTable[];

// The menu item arrays searched after cmdTable, in search order, each
// owned by its menu's module:
//   mainMenuItems          main menu (cli/main_menu.h)
//   portSettingsMenuItems  "Edit Configured Port Settings Menu" (settings/port_settings_menus.h)
//   portNetworkMenuItems   "Port Network Settings Menu" (settings/network_menus.h)
//   hbaOptionsMenuItems    "HBA Options Menu" (settings/network_menus.h)
//   hostLevelMenuItems     "Host Level Info & Operations Menu" (cli/hba_port_menus.h)
//   hbaLevelMenuItems      "HBA Level Info & Operations Menu" (cli/hba_port_menus.h)
//   portLevelMenuItems     "PORT Level Info & Operations Menu" (cli/hba_port_menus.h)
//   beaconingMenuItems     "iSCSI Beaconing" (below: only its end row for now)
// Menu keys that are no dash words never match a command-line word; the
// one that does is "-g" of the host-level menu.
extern cmdEntry_t beaconingMenuItems[];

// Registers the nine arrays, in the order above, as the parser's list.
void initAllCmdTbl();
// Traces its entry. The list and the arrays stay for the life of the
// process, so commands keep working after a clean-up.
void freeAllCmdTbl();

#endif  // NARL_CLI_COMMAND_TABLE_H
