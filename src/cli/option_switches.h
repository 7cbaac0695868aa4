// The interactive switch: the -U row of the option table, read by every
// subsystem that may prompt, pause or show a menu. Its value is the static
// text "on" or nothing; the -PA and -FLD switches are rows of the option
// table as well (cli/option_table.h: checkPause, checkFieldOutput).
#ifndef NARL_CLI_OPTION_SWITCHES_H
#define NARL_CLI_OPTION_SWITCHES_H

// -U: "on" or nullptr. The text is not copied: pass a static text.
void paramSetInteractiveValue(const char *value);
const char *paramGetInteractiveValue();
// 1 while the -U row holds a value.
int paramIsInteractiveMode();

#endif  // NARL_CLI_OPTION_SWITCHES_H
