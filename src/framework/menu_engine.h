// The menu engine: console menus built from a static record and an array of
// item rows. The engine numbers the items, shows them, reads the user's
// choice by number or by key letter, prompts for the option values the item
// lists, calls the item's handler and repeats until a handler clears the
// menu's running flag or standard input ends.
#ifndef NARL_FRAMEWORK_MENU_ENGINE_H
#define NARL_FRAMEWORK_MENU_ENGINE_H

#include <cstddef>
#include <cstdint>

#include "core/trace.h"
#include "framework/arg_parser.h"
#include "framework/param_table.h"
#include "narl/narl.h"

struct menuRecord_t {
    const char *name;     // internal name, traced at level 900
    const char *title;    // heading shown to the user
    const char *prompt;   // selection prompt ("enter selection")
    uint32_t running;     // the loop repeats while this is 1
    uint32_t numbered;    // 1 once the items have been numbered
    void (*header)();     // prints the adapter and port header, or NULL
    cmdEntry_t *items;    // ended by the end row
    void *reserved;       // NULL
    const char *endMark;  // "End Of Table"
};

// The engine's results are statuses: 0 (NARL_STATUS_SUCCESS), and 100
// (NARL_STATUS_CORE_ERR_INV) when standard input has ended; menuGetSelection
// has one more answer, which is no status.
enum : uint32_t {
    MENU_NO_MATCH = 1,  // menuGetSelection: no item of that number or key
};

// Bit of an item's platform mask that makes the engine number and show it.
constexpr uint64_t MENU_ITEM_THIS_BUILD = 0x01u;

// One menu item as a row of its menu's table: the key ("S", "R", "E", or
// "NOTused" for an item chosen by number), the keyword, the label and the
// handler. MENU_ITEM_PROMPTING names one option row the engine prompts for
// before the handler runs (CMD_INDEX_END for none) and the item's flags
// (MENU_ITEM_THIS_BUILD to show it, 0 to keep it in the table unoffered).
#define MENU_ITEM_PROMPTING(key, keyword, label, option, handler, flags)                    \
    {                                                                                       \
        0, key, keyword, label, {option, CMD_INDEX_END, 0, 0, 0, 0, 0, 0},                  \
            {CMD_INDEX_END, 0, 0, 0, 0, 0, 0, 0}, handler, nullptr, flags                   \
    }
#define MENU_ITEM(key, keyword, label, handler) \
    MENU_ITEM_PROMPTING(key, keyword, label, CMD_INDEX_END, handler, MENU_ITEM_THIS_BUILD)

// Selection and prompt lines hold at most this many characters.
constexpr size_t MENU_LINE_SIZE = 128;

// The option table whose rows the items' parameter lists name, and whose
// values are freed after every item. The option table registers itself.
void menuSetParamTable(paramEntry_t *table);
paramEntry_t *menuGetParamTable();
// Row row of that table (framework/option_rows.h), or NULL when no table is
// registered or it ends before that row.
paramEntry_t *menuGetOptionRow(uint32_t row);
// The value of that row as a text, or NULL while it holds none.
const char *menuGetOptionText(uint32_t row);

// Numbers the items on the first run (items whose mask has bit 0x01, from 1)
// and runs the loop. 0 when a handler ended the menu, 100 when standard
// input ended (running is then 0 as well).
uint32_t menuRun(menuRecord_t *menu);
uint32_t menuLoop(menuRecord_t *menu);
// Clears the screen when the configuration asks for it, then shows the
// title, the header and the numbered items.
void menuDisplay(menuRecord_t *menu);
// Prompts, reads a line and finds the item: by number when the line is
// decimal digits, else by its upper-cased key. 0 with the item, 1 for no
// match, 100 at end of input. The end row is never chosen.
uint32_t menuGetSelection(menuRecord_t *menu, cmdEntry_t **item);
// Calls the read function of every option row the item lists. 0, or the
// first failure (the rows after it are not prompted).
uint32_t menuReadItemParams(const cmdEntry_t *item);

// Reads one line from standard input into buffer: at most size - 1
// characters are kept, the line end ("\n", "\r\n") is removed and the rest
// of an over-long line is discarded. 0, or 100 at end of input (buffer
// empty). A last line without a line end is still returned.
uint32_t menuReadLine(char *buffer, size_t size);
// True once a read of standard input has met its end: a dialogue is then
// abandoned instead of asking again for ever.
bool menuInputEnded();
// Upper-cases text in place; NULL is ignored.
void menuToUpper(char *text);

// Prints at level 0 with the trace level forced to 0 and the configuration's
// menuOverride set for the print, so that prompts and menus reach the
// console whatever the output switches say.
void menuPrint(const char *format, ...) NARL_PRINTF(1, 2);

#endif  // NARL_FRAMEWORK_MENU_ENGINE_H
