// Command rows and the argument-vector parser. One command runs per argument
// vector: option words store their values in the option table, the one
// command word is looked up in the registered command tables, every other
// word is positional and goes to the command's params function.
//
// The same row type describes a command-line command and a menu item, which
// is why the command lookup also searches the menu item arrays.
#ifndef NARL_FRAMEWORK_ARG_PARSER_H
#define NARL_FRAMEWORK_ARG_PARSER_H

#include <cstddef>
#include <cstdint>

#include "framework/param_table.h"
#include "narl/narl.h"

// id of the row that ends every command table and menu item array.
constexpr uint32_t CMD_END_ID = 0xFFFFFFFFu;
// Ends a parameter-index list.
constexpr uint32_t CMD_INDEX_END = 0xFFFFFFFFu;
constexpr size_t CMD_INDEX_COUNT = 8;

// Most positional words one vector may carry.
constexpr uint32_t ARGS_MAX_POSITIONAL = 64;

using cmdExecFn = uint32_t (*)();
using cmdParamsFn = uint32_t (*)(uint32_t count, char **words);

struct cmdEntry_t {
    uint32_t id;           // command number; a menu item's number once numbered
    const char *option;    // command switch ("-b") or menu key ("R"); "NOTused"
    const char *keyword;
    const char *label;     // shown in help and menus
    uint32_t paramIndices[CMD_INDEX_COUNT];  // option rows to prompt for, CMD_INDEX_END
    uint32_t moreIndices[CMD_INDEX_COUNT];   // second list of the same form, unused
    cmdExecFn exec;        // the work, or a menu item's handler
    cmdParamsFn params;    // takes the positional words; NULL in menu rows
    uint64_t flags;        // platform mask; bit 0x01 is this build
};

// The end row of every array: {CMD_END_ID, "NULL CMD", "end of",
// "end of table"}, empty lists, no functions, mask 0.
#define CMD_END_ROW                                                                       \
    {                                                                                     \
        CMD_END_ID, "NULL CMD", "end of", "end of table",                                 \
            {CMD_INDEX_END, 0, 0, 0, 0, 0, 0, 0}, {CMD_INDEX_END, 0, 0, 0, 0, 0, 0, 0},   \
            nullptr, nullptr, 0                                                           \
    }

// The list of command tables the parser searches: the command-line command
// table, then the item arrays of the main menu and of seven further menus.
// NULL-terminated; NULL until the tables are registered, and then every
// command word is unknown.
constexpr size_t CMD_TABLE_LIST_COUNT = 9;
extern cmdEntry_t **allCmdTbl;

// Stores the given arrays, in search order, as allCmdTbl (replacing an
// earlier list): 0, or 100 (NARL_STATUS_CORE_ERR_INV) for more than
// CMD_TABLE_LIST_COUNT arrays or a NULL array (the list is left as it was).
uint32_t cmdTableListRegister(cmdEntry_t *const *arrays, size_t count);
// Forgets the list; allCmdTbl becomes NULL.
void cmdTableListClear();

// Walks the vector (argv[0], the program name, is skipped) and runs the one
// command it names: its params function with the positional words, then,
// when that returned 0, its exec function; their result is returned. A bad
// vector gives 100 (NARL_STATUS_CORE_ERR_INV); a vector that names no command
// prints "Error on cmdline" and returns 0.
uint32_t parseArgs(int32_t argc, char *argv[], paramEntry_t *table);
// true when the last parseArgs ran a command (its params function and, when
// that accepted the words, its exec function), whatever the command's
// status; false when that vector named no command or was refused before one
// ran. The 0 of a vector without a command is kept for the callers that rely
// on it; a caller that must tell "nothing ran" from success asks here.
bool parseArgsRanCommand();
// parseArgsOption's answer for a word that names no row of the option table:
// no status, the word is then looked up as a command.
enum : uint32_t {
    ARGS_NOT_AN_OPTION = 1,
};
// Handles word when it names a row of the option table: a switch row is set
// with "on"; any other row takes the next word (the index advances) through
// its set and check functions. 0 (NARL_STATUS_SUCCESS) when the row took its
// value; 100 (NARL_STATUS_CORE_ERR_INV) when the set or the check failed, the
// value word is missing or the row has no set function.
uint32_t parseArgsOption(paramEntry_t *table, const char *word, int32_t argc, char *argv[],
                         int32_t *index);
// Looks word up as a command: 100 (NARL_STATUS_CORE_ERR_INV) when *found
// already holds a command or no row's option equals word; else 0 with the
// row in *found.
uint32_t parseArgsFindCmd(const char *word, cmdEntry_t **found);

#endif  // NARL_FRAMEWORK_ARG_PARSER_H
