// The main menu of the interactive mode, "main Interactive Menu": the
// program version, the host-, HBA- and port-level menus, the port list, the
// help, the port choice, the refresh and the exit.
//
// This module owns the menu record, its nine rows and its exit handler. The
// rows open the menus of cli/hba_port_menus.h and the screens of
// cli/main_menu_screens.h and the layers below; the menu shows the banner
// of MAIN_DisplayMenuHeader. Every row belongs to every build, so the engine
// numbers all nine; Refresh and Exit also answer to "R" and "E".
//
// Leaving the menu asks, port by port in slot order, whether to save the
// pending changes of each port that has any (HBA_askToSaveChanges); nothing
// is saved that the user did not agree to. When standard input ends during
// those questions, the ports not asked yet keep their changes in memory.
#ifndef NARL_CLI_MAIN_MENU_H
#define NARL_CLI_MAIN_MENU_H

#include <cstdint>

#include "framework/arg_parser.h"

// The nine rows, ended by the end row. The argument parser searches them
// too (cli/command_table.h).
extern cmdEntry_t mainMenuItems[];

// Runs the main menu until its Exit row ends it or standard input ends:
// 0 (NARL_STATUS_SUCCESS) after Exit, 100 (NARL_STATUS_CORE_ERR_INV) when
// input ended first.
uint32_t MAIN_RunMainMenu();

// The Exit row: the save questions of the changed ports, then the menu
// ends. 0.
uint32_t MAIN_ExitMenu();

#endif  // NARL_CLI_MAIN_MENU_H
