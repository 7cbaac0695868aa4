#include "cli/option_switches.h"

#include "cli/option_table.h"

// The row's value slot holds the caller's static text itself, never a heap
// buffer, which is why the row is of the kind that nothing frees.
void paramSetInteractiveValue(const char *value) {
    paramTable[PT_U].value = const_cast<char *>(value);
}

const char *paramGetInteractiveValue() { return static_cast<const char *>(paramTable[PT_U].value); }

int paramIsInteractiveMode() { return paramTable[PT_U].value != nullptr ? 1 : 0; }
