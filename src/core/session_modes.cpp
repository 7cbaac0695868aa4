#include "core/session_modes.h"

#include "narl/narl.h"

namespace {

constinit uint32_t libraryMode = 0;
constinit uint32_t pauseFlag = 1;

// The switches' own cells, used until the option table binds its rows. They
// and the slots are constant-initialised, so a binding made by another
// file's static initialiser is never overwritten by this file's.
constinit void *ownInteractive = nullptr;
constinit void *ownPauseAfterStep = nullptr;
constinit void *ownFieldOutput = nullptr;

constinit void **interactiveSlot = &ownInteractive;
constinit void **pauseAfterStepSlot = &ownPauseAfterStep;
constinit void **fieldOutputSlot = &ownFieldOutput;

// A switch that is not set fails its check with the option table's code of
// a failed check.
uint32_t checkSet(void *const *slot) {
    return *slot != nullptr ? NARL_STATUS_SUCCESS : NARL_STATUS_CORE_ERR_INV;
}

}  // namespace

void set_library_mode() { libraryMode = 1; }

uint32_t is_library_mode() { return libraryMode; }

void set_pause_flag() { pauseFlag = 1; }

void clear_pause_flag() { pauseFlag = 0; }

uint32_t get_pause_flag() { return pauseFlag; }

// The slot holds the caller's static text itself, never a heap buffer, which
// is why the -U row is of the kind that nothing frees.
void paramSetInteractiveValue(const char *value) { *interactiveSlot = const_cast<char *>(value); }

const char *paramGetInteractiveValue() { return static_cast<const char *>(*interactiveSlot); }

int paramIsInteractiveMode() { return *interactiveSlot != nullptr ? 1 : 0; }

uint32_t checkPause() { return checkSet(pauseAfterStepSlot); }

uint32_t checkFieldOutput() { return checkSet(fieldOutputSlot); }

SessionSwitchSlots sessionModesBindSwitches(const SessionSwitchSlots &slots) {
    const SessionSwitchSlots previous{interactiveSlot, pauseAfterStepSlot, fieldOutputSlot};
    interactiveSlot = slots.interactive != nullptr ? slots.interactive : &ownInteractive;
    pauseAfterStepSlot =
        slots.pauseAfterStep != nullptr ? slots.pauseAfterStep : &ownPauseAfterStep;
    fieldOutputSlot = slots.fieldOutput != nullptr ? slots.fieldOutput : &ownFieldOutput;
    return previous;
}
