// The "Select HBA Port" item of the menus: the command line's own way of
// choosing the current port, through its port-index option (-I). It lists
// the ports with the port model's adapter list, prompts for the option and
// makes the chosen port current in the port table.
#ifndef NARL_CLI_PORT_SELECTION_H
#define NARL_CLI_PORT_SELECTION_H

#include <cstdint>

// Lists the ports, asks for a port counted from 1 and makes it current
// through HBA_setCurrentInstance (so that nothing entered for the old port
// is applied to the new one); the -I option then holds its slot number and
// the port parameter table is adapted to the port. Returns 0
// (NARL_STATUS_SUCCESS); 103 (NARL_STATUS_CORE_ERR_NO_HBA) without a current
// port or without a value; 100 (NARL_STATUS_CORE_ERR_INV) when standard input
// ends; the list's status when it fails. A refused answer is not kept and the
// question is asked again.
uint32_t HBA_selectHBAInstance();

#endif  // NARL_CLI_PORT_SELECTION_H
