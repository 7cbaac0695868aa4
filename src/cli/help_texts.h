// The command line's own documentation: static texts printed line by line,
// and the listings built from them.
#ifndef NARL_CLI_HELP_TEXTS_H
#define NARL_CLI_HELP_TEXTS_H

#include <cstddef>

// The error-information text (-ei): one string per line, no line feeds,
// ended by a null entry. Its last section, from the line "Return" on, is the
// return-code catalogue.
extern const char *const errorInfo[];

// Prints the return-code catalogue at level 0. In interactive use it waits
// for Enter after every 20th line. Returns 0.
int printExitCodes();

namespace narl::help {

// Finds the line that is exactly "Return" in a null-ended text: true and its
// index, or false when there is none (index untouched).
bool findReturnCodeStart(const char *const *text, size_t *index);

// Lines between pauses of printExitCodes.
constexpr size_t kExitCodeLinesPerPage = 20;

}  // namespace narl::help

#endif  // NARL_CLI_HELP_TEXTS_H
