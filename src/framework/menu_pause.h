// Console pauses: print a line and wait for the user to press Enter.
#ifndef NARL_FRAMEWORK_MENU_PAUSE_H
#define NARL_FRAMEWORK_MENU_PAUSE_H

// Result of a pause: the user answered (or no wait was needed), or standard
// input has ended. Callers that loop on pauses must stop at end of input.
enum : int {
    PAUSE_DONE = 0,
    PAUSE_END_OF_INPUT = 100,
};

// The framework pause. In library mode with the pause flag clear it returns
// at once; otherwise it prints the text (or "Press the Enter key to
// continue." for NULL) at level 0 and waits for one line of input.
int menuPause(const char *text);

// The same print and wait, whatever the library mode and the pause flag say.
// Used after an invalid menu choice and a failed prompt.
int mevo_CorePause(const char *text);

#endif  // NARL_FRAMEWORK_MENU_PAUSE_H
