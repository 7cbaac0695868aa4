// The host-level, HBA-level, HBA-level-parameters, port-level and
// port-link menus of the interactive mode: "Host Level Info & Operations
// Menu", "HBA Level Info & Operations Menu", "HBA Level Parameters Menu",
// "PORT Level Info & Operations Menu" and "Port Link Configuration Menu".
//
// This module owns the five menu records, their rows and their open and exit
// handlers. The rows open screens of several layers below (the settings
// menus, the target menu, the adapter's information and parameter screens,
// the host screen and the port choice of this layer), so the menus live in
// the command-line layer, above all of them. Every menu shows the main-menu
// banner (MAIN_DisplayMenuHeader) and prompts "enter selection".
//
// Every exit offers to save the pending changes of the current port
// (HBA_askToSaveChanges) when there are any, then ends its menu.
//
// Statuses (include/narl/narl.h names): the engine's result, 0
// (NARL_STATUS_SUCCESS) or 100 (NARL_STATUS_CORE_ERR_INV) when standard input
// ended; 103 (NARL_STATUS_CORE_ERR_NO_HBA) for a menu that needs a port when
// there is none.
#ifndef NARL_CLI_HBA_PORT_MENUS_H
#define NARL_CLI_HBA_PORT_MENUS_H

#include <cstdint>

#include "framework/arg_parser.h"

// The rows of the host-level, HBA-level and port-level menus, each ended by
// the end row. The argument parser searches them too (cli/command_table.h):
// the host menu's first key, "-g", is also a command-line switch.
extern cmdEntry_t hostLevelMenuItems[];
extern cmdEntry_t hbaLevelMenuItems[];
extern cmdEntry_t portLevelMenuItems[];

// The host menu and the HBA-level parameters menu run at once.
uint32_t HBA_HOSTLevelInfoAndOperationsMenu();
uint32_t HBA_HbaLevelParametersMenu();
// The HBA and port menus need a current port: without one they print
// "No HBAs Detected in system", pause and return 103.
uint32_t HBA_HBALevelInfoAndOperationsMenu();
uint32_t HBA_PORTLevelInfoAndOperationsMenu();
// The link menu is refused on an adapter of the K7Q family (a note with the
// model, the pause, 0); without a current port it acts as the two above.
uint32_t HBA_PORTLevelLinkMenu();

// The exit rows: the save question when the current port has pending
// changes, then the menu ends. 0.
uint32_t HBA_HOSTLevelInfoAndOperationsExitMenu();
uint32_t HBA_HBALevelInfoAndOperationsExitMenu();
uint32_t HBA_HbaLevelParamsExitMenu();
uint32_t HBA_PORTLevelInfoAndOperationsExitMenu();
uint32_t HBA_linkConfigExitMenu();

#endif  // NARL_CLI_HBA_PORT_MENUS_H
