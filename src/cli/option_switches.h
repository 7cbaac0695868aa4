// The process-wide switches that the option table keeps and every subsystem
// reads: -U (interactive use), -PA (pause after each step) and -FLD (field
// output). Each holds the static text "on" or nothing.
#ifndef NARL_CLI_OPTION_SWITCHES_H
#define NARL_CLI_OPTION_SWITCHES_H

// -U: "on" or nullptr.
void paramSetInteractiveValue(const char *value);
const char *paramGetInteractiveValue();
// 1 while the -U row holds a value.
int paramIsInteractiveMode();

#endif  // NARL_CLI_OPTION_SWITCHES_H
