#include "cli/option_switches.h"

namespace {
const char *interactiveValue = nullptr;
}  // namespace

void paramSetInteractiveValue(const char *value) { interactiveValue = value; }

const char *paramGetInteractiveValue() { return interactiveValue; }

int paramIsInteractiveMode() { return interactiveValue != nullptr ? 1 : 0; }
