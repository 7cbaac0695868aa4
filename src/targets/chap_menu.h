// The "HBA CHAP Menu": the console menu of a port's CHAP table, reached from
// the target menu's "Configure Target Authentication Menu" item and built on
// the menu engine (framework/menu_engine.h).
//
// This module owns the menu record and its items; the work of each item is
// the CHAP table's (chap_table.h) or the entry operations' (chap_operations.h).
// The port header and the port choice are the command line's screens, which
// live above this layer: they are installed at start-up with
// HBACHAP_setMenuHooks (the same hooks as the target menu's).
#ifndef NARL_TARGETS_CHAP_MENU_H
#define NARL_TARGETS_CHAP_MENU_H

#include <cstdint>

struct HBACHAP_MenuHooks {
    void (*header)();          // the adapter and port header above the items
    uint32_t (*selectPort)();  // "Select HBA Port": asks the port index (-I)
};
void HBACHAP_setMenuHooks(const HBACHAP_MenuHooks &hooks);

// Runs the menu on the current port: 103 with "No HBAs Detected in
// system\n\n" and a pause without one; else the engine's result.
uint32_t HBACHAP_Menu();
// The exit item: asks whether to save when target or CHAP changes of the
// current port are pending, then ends the menu. 0.
uint32_t HBACHAP_ExitMenu();

#endif  // NARL_TARGETS_CHAP_MENU_H
