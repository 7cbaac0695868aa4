// The "HBA Target Menu": the console menu of a port's target operations,
// built on the menu engine (framework/menu_engine.h).
//
// This module owns the menu record and its items. The items whose work
// lives above this layer or in later modules (the port header, the port
// choice, the target authentication menu and the target discovery menu)
// call through hooks that those modules install at start-up; an item
// without its hook says that the feature is not supported and returns 0.
#ifndef NARL_TARGETS_TARGET_MENU_H
#define NARL_TARGETS_TARGET_MENU_H

#include <cstdint>

// What the menu calls through; a NULL member leaves that item without it.
struct HBATGT_MenuHooks {
    void (*header)();              // the adapter and port header above the items
    uint32_t (*selectPort)();      // "Select HBA Port": asks the port index (-I)
    uint32_t (*chapLinkMenu)();    // "Configure Target Authentication Menu"
    uint32_t (*discoveryMenu)();   // "Target Discovery Menu"
};
// Replaces the hooks (all NULL to remove them).
void HBATGT_setMenuHooks(const HBATGT_MenuHooks &hooks);

// Runs the menu on the current port: 103 with "No HBAs Detected in
// system\n\n" and a pause without one; else the engine's result.
uint32_t HBATGT_Menu();
// The exit item: asks whether to save when target or CHAP changes are
// pending, then ends the menu. 0.
uint32_t HBATGT_ExitMenu();

#endif  // NARL_TARGETS_TARGET_MENU_H
