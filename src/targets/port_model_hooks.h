// Installs the targets layer's work at the port model's places
// (hba/port_content_hooks.h, and the free-slot search of hba/discovery.h):
// the table load, the change test, the logout and the save. Called by
// narl_Initialize before any discovery, and by tests that run the port
// model with targets; calling it again changes nothing.
#ifndef NARL_TARGETS_PORT_MODEL_HOOKS_H
#define NARL_TARGETS_PORT_MODEL_HOOKS_H

void TGT_installPortModelHooks();

#endif  // NARL_TARGETS_PORT_MODEL_HOOKS_H
