// Commands that do no adapter work: -killsem and the console display test
// -rtest.
#ifndef NARL_CLI_CONSOLE_COMMANDS_H
#define NARL_CLI_CONSOLE_COMMANDS_H

#include <cstdint>

// Semaphores are not used on this platform: traces that and returns 0.
uint32_t cl_killsem();

// Rewrites one console line twenty times, half a second apart, to show
// whether the console honours a carriage return. Returns 0.
uint32_t cl_rtest();

#endif  // NARL_CLI_CONSOLE_COMMANDS_H
