// The command-line usage text and the listings printed for -h and -ic, and
// for the library's help call.
#ifndef NARL_CLI_USAGE_HELP_H
#define NARL_CLI_USAGE_HELP_H

#include <cstddef>
#include <cstdint>

// The usage text: one string per line, no line feeds, an empty string for
// a blank line, ended by a null entry.
extern const char *const usageText[];

// Lines of the usage text printed between two pauses of the interactive
// help.
constexpr size_t USAGE_LINES_PER_PAGE = 15;

// This build's internal code: the platform bit of the command rows.
constexpr uint32_t CORE_WIN = 0x01;
constexpr uint32_t CORE_LINTEL = 0x02;
constexpr uint32_t CORE_SUN = 0x04;
constexpr uint32_t CORE_LIN_2_6 = 0x08;
constexpr uint32_t CORE_SUN_x86 = 0x10;
constexpr uint32_t CORE_LIN_2_6_PPC = 0x20;
constexpr uint32_t CORE_THIS_BUILD = CORE_WIN;

// Prints every line of the usage text at level 0 (-h). Returns 0.
uint32_t printHelp();
// The same lines; after every USAGE_LINES_PER_PAGE lines it waits for Enter
// when the -PA option is set. Returns 0.
uint32_t printHelpInteractive();
// "Current IC: 1" and the six build codes with their names (-ic). Returns 0.
uint32_t printInternalCode();

#endif  // NARL_CLI_USAGE_HELP_H
