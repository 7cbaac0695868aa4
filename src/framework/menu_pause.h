// Console pauses: print a line and wait for the user to press Enter.
#ifndef NARL_FRAMEWORK_MENU_PAUSE_H
#define NARL_FRAMEWORK_MENU_PAUSE_H

#include <cstdint>

#include "narl/narl.h"

// The framework pause. In library mode with the pause flag clear it returns
// at once; otherwise it prints the text (or "Press the Enter key to
// continue." for NULL) at level 0 and waits for one line of input.
// 0 (NARL_STATUS_SUCCESS) when the user answered or no wait was needed, 100
// (NARL_STATUS_CORE_ERR_INV) when standard input has ended: callers that
// loop on pauses must stop then.
uint32_t menuPause(const char *text);

// The same print and wait, whatever the library mode and the pause flag say.
// Used after an invalid menu choice and a failed prompt.
uint32_t mevo_CorePause(const char *text);

#endif  // NARL_FRAMEWORK_MENU_PAUSE_H
