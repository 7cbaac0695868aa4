// The process-wide modes of a session, read by every layer that prints,
// prompts or pauses:
//  - library mode: set once the library has been initialised by a caller;
//  - the pause flag: whether the framework's pause waits for a key;
//  - the three command-line switches -U (interactive), -PA (pause after each
//    step) and -FLD (field output).
//
// The switches' values live in the option table's rows -U, -PA and -FLD,
// where the parser sets them and the per-request clean-up clears them. Core
// cannot reach the option table, so the table binds its rows' value slots
// here at start-up (sessionModesBindSwitches); until then cells of this file
// serve, which keeps core usable without the option table.
#ifndef NARL_CORE_SESSION_MODES_H
#define NARL_CORE_SESSION_MODES_H

#include <cstdint>

// ---- Library mode and the pause flag ----------------------------------------

// Library mode is set by narl_Initialize and never cleared.
void set_library_mode();
uint32_t is_library_mode();

// The pause flag starts set.
void set_pause_flag();
void clear_pause_flag();
uint32_t get_pause_flag();

// ---- The command-line switches ------------------------------------------------

// -U: "on" or nullptr. The text is not copied: pass a static text.
void paramSetInteractiveValue(const char *value);
const char *paramGetInteractiveValue();
// 1 while -U holds a value, else 0.
int paramIsInteractiveMode();

// 0 (NARL_STATUS_SUCCESS) when -PA is set, else 100 (NARL_STATUS_CORE_ERR_INV).
// Displays that pause after each step pause only when this returns 0.
uint32_t checkPause();
// 0 when -FLD is set, else 100; displays then write their values as fields
// separated by "|".
uint32_t checkFieldOutput();

// Where the switches keep their values: each member is the value slot of a
// row (a row holds a value while its slot is not nullptr).
struct SessionSwitchSlots {
    void **interactive;     // -U
    void **pauseAfterStep;  // -PA
    void **fieldOutput;     // -FLD
};

// Makes the switches read and write the given slots; a nullptr member
// returns that switch to this file's own cell. Returns the slots used
// before, so that a caller can put them back.
SessionSwitchSlots sessionModesBindSwitches(const SessionSwitchSlots &slots);

#endif  // NARL_CORE_SESSION_MODES_H
