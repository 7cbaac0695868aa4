// The screens around the interactive menus: the banner printed above every
// menu, the host information screen and the program version screen.
//
// Everything is printed at level 0; lines printed raw carry no decoration.
#ifndef NARL_CLI_MAIN_MENU_SCREENS_H
#define NARL_CLI_MAIN_MENU_SCREENS_H

#include <cstdint>

// The menu banner for the current port: program and driver version, the
// port's firmware line, adapter alias, adapter, port and model, the IPv4
// address and link, the IPv6 addresses of the ports that have them, the
// port's iSCSI name and alias, from the port's header record
// (cli/port_header.h). Without a current port it says so.
void MAIN_DisplayMenuHeader();

// The host screen: host name, version and type and whether the user may set
// adapters up, then the step pause. Returns 0.
uint32_t MAIN_DisplayGeneralSystemInfo();

// The program version screen: the program's name and version and the
// management library's version, then the step pause. Returns 0.
uint32_t MAIN_DisplayProgramVersion();

#endif  // NARL_CLI_MAIN_MENU_SCREENS_H
