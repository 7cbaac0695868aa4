// The "HBA Target Discovery Menu": the console menu of a port's send
// targets, discovered targets and iSNS settings, built on the menu engine
// (framework/menu_engine.h) and reached from the target menu's "Target
// Discovery Menu" item.
//
// This module owns the menu record and its items. The items whose work
// lives above this layer (the port header and choice, the iSNS
// configuration and the port save with its reset, which belong to the
// settings and command-line layers) call through hooks installed at
// start-up (narl/life_cycle.cpp); an item without its hook says that the
// feature is not supported and returns 0.
#ifndef NARL_TARGETS_TARGET_DISCOVERY_MENU_H
#define NARL_TARGETS_TARGET_DISCOVERY_MENU_H

#include <cstdint>

// What the menu calls through; a NULL member leaves that item without it.
struct HBATgtDisco_MenuHooks {
    void (*header)();                   // the adapter and port header above the items
    uint32_t (*configureIsns)();        // "Configure iSNS"
    uint32_t (*saveAndReset)();         // "Save changes and reset HBA (if necessary)"
    uint32_t (*selectPort)();           // "Select HBA Port": asks the port index (-I)
};
// Replaces the hooks (all NULL to remove them).
void HBATgtDisco_setMenuHooks(const HBATgtDisco_MenuHooks &hooks);

// Runs the menu on the current port: 103 with "No HBAs Detected in
// system\n\n" and a pause without one; else the engine's result.
uint32_t HBATgtDisco_Menu();
// The exit item: asks whether to save when target or CHAP changes are
// pending, then ends the menu. 0.
uint32_t HBATgtDisco_ExitMenu();

#endif  // NARL_TARGETS_TARGET_DISCOVERY_MENU_H
