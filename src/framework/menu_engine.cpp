/*
 * Runs console menus over an array of item rows: menuRun numbers the rows once, then menuLoop
 * shows the menu, reads a choice, prompts for the option values that item lists, calls its handler
 * and frees the values again. The option table is one pointer shared by the whole engine, so
 * menuSetParamTable has to be called before an item that lists parameters can run. Status 100 from
 * the selection or from a pause means that input has ended and stops the loop; a handler stops it
 * by clearing the running flag.
 */
#include "framework/menu_engine.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/config_file.h"
#include "core/error_catalog.h"
#include "framework/menu_pause.h"
#include "narl/narl.h"
#include "os/console_screen.h"

namespace {

paramEntry_t *menuParamTable = nullptr;

bool isEndItem(const cmdEntry_t &item) { return item.id == CMD_END_ID; }

// Decimal digits whose value fits in 32 bits.
bool parseChoiceNumber(const char *text, uint32_t *out) {
    // The 64-bit sum is checked after each digit, so it cannot wrap: it is at most 4294967295
    // before a step and about ten times that after it. "4294967295" passes and "4294967296" is
    // refused. Characters are not checked here; the caller has to run isAllDigits first.
    uint64_t number = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        number = number * 10 + static_cast<uint64_t>(*p - '0');
        if (number > 0xFFFFFFFFu) return false;
    }
    *out = static_cast<uint32_t>(number);
    return true;
}

// An empty text is not a number, so a bare Enter at the selection prompt goes on to the key
// search.
bool isAllDigits(const char *text) {
    if (text[0] == '\0') return false;
    for (const char *p = text; *p != '\0'; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

uint32_t tableRowCount(const paramEntry_t *table) {
    uint32_t count = 0;
    while (table[count].id != PARAM_END_ID) ++count;
    return count;
}

}  // namespace

void menuSetParamTable(paramEntry_t *table) { menuParamTable = table; }

paramEntry_t *menuGetParamTable() { return menuParamTable; }

paramEntry_t *menuGetOptionRow(uint32_t row) {
    if (menuParamTable == nullptr) return nullptr;
    // The table has no stored length, so each row up to the wanted one is tested for the end mark.
    // With two rows and an end row, row 1 is returned and row 2 gives NULL.
    for (uint32_t i = 0; i <= row; ++i) {
        if (menuParamTable[i].id == PARAM_END_ID) return nullptr;
    }
    return &menuParamTable[row];
}

const char *menuGetOptionText(uint32_t row) {
    const paramEntry_t *entry = menuGetOptionRow(row);
    return entry != nullptr ? static_cast<const char *>(entry->value) : nullptr;
}

void menuPrint(const char *format, ...) {
    char message[2048];
    va_list args;
    va_start(args, format);
    // A text longer than 2047 characters is cut to fit.
    if (std::vsnprintf(message, sizeof message, format, args) < 0) message[0] = '\0';
    va_end(args);

    appConfig_t *config = cfg_get_record();
    // The record is shared with all other output, so both fields are put back after the print;
    // otherwise later traces would run with the forced settings.
    uint32_t savedLevel = config->traceLevel.value;
    uint32_t savedOverride = config->menuOverride;
    config->traceLevel.value = 0;
    config->menuOverride = 1;
    // The finished text goes through "%s" so that a percent sign inside it is not read as a format
    // again.
    APP_TRACE(TRACE_RESULT, "%s", message);
    config->traceLevel.value = savedLevel;
    config->menuOverride = savedOverride;
}

uint32_t menuReadLine(char *buffer, size_t size) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    // Whatever was printed as the question must be visible before waiting.
    std::fflush(stdout);
    // The first character is read outside the loop to tell end of input from an empty line: EOF
    // here gives 100, while a lone line feed gives 0 with an empty buffer.
    int c = std::getchar();
    if (c == EOF) return NARL_STATUS_CORE_ERR_INV;
    size_t length = 0;
    // Reading goes on to the line end even when the buffer is full or NULL, so the surplus cannot
    // answer the next prompt. A size of 128 keeps 127 characters.
    for (; c != EOF && c != '\n'; c = std::getchar()) {
        if (buffer != nullptr && length + 1 < size) buffer[length++] = static_cast<char>(c);
    }
    if (buffer != nullptr && size > 0) {
        while (length > 0 && buffer[length - 1] == '\r') --length;
        buffer[length] = '\0';
    }
    return NARL_STATUS_SUCCESS;
}

bool menuInputEnded() { return std::feof(stdin) != 0; }

void menuToUpper(char *text) {
    if (text == nullptr) return;
    for (char *p = text; *p != '\0'; ++p)
        *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
}

uint32_t menuRun(menuRecord_t *menu) {
    if (menu == nullptr || menu->items == nullptr) return NARL_STATUS_CORE_ERR_INV;
    menu->running = 1;
    // Only rows of this build take a number, so three rows with flags 1, 0, 1 become 1, unchanged,
    // 2. The mark in the record keeps the numbers stable when the menu is opened again.
    if (menu->numbered == 0) {
        uint32_t number = 0;
        for (cmdEntry_t *item = menu->items; !isEndItem(*item); ++item)
            if ((item->flags & MENU_ITEM_THIS_BUILD) != 0) item->id = ++number;
        menu->numbered = 1;
    }
    return menuLoop(menu);
}

uint32_t menuLoop(menuRecord_t *menu) {
    if (menu == nullptr || menu->items == nullptr) return NARL_STATUS_CORE_ERR_INV;
    menu->running = 1;
    while (menu->running == 1) {
        menuDisplay(menu);
        cmdEntry_t *item = nullptr;
        // There are three answers: 100 leaves the loop, 1 reports the bad choice and shows the
        // menu again, and 0 guarantees that item is set.
        uint32_t found = menuGetSelection(menu, &item);
        if (found == NARL_STATUS_CORE_ERR_INV) break;
        if (found != NARL_STATUS_SUCCESS) {
            APP_TRACE(TRACE_ERROR, "Invalid input.\n");
            if (mevo_CorePause(nullptr) == NARL_STATUS_CORE_ERR_INV) break;
            continue;
        }
        uint32_t status = menuReadItemParams(item);
        bool inputEnded = false;
        if (status == NARL_STATUS_SUCCESS) {
            // The handler's result is dropped. It ends this menu by clearing menu->running, which
            // the loop condition tests after the values are freed.
            if (item->exec != nullptr) item->exec();  // handlers print their own errors
        } else {
            mevo_CorePrintError(static_cast<int32_t>(status));
            inputEnded = mevo_CorePause(nullptr) == NARL_STATUS_CORE_ERR_INV;
        }
        // This runs after failed prompts too, so that a value answered for one item is not still
        // there for the next.
        paramFreeValues(menuParamTable);
        if (inputEnded) break;
    }
    // Both breaks leave running at 1, whereas a handler that ends the menu has changed it, so the
    // flag tells the two exits apart.
    if (menu->running == 1) {
        // Standard input ended: leave this menu, and every menu around it
        // ends at its next read.
        menu->running = 0;
        return NARL_STATUS_CORE_ERR_INV;
    }
    return NARL_STATUS_SUCCESS;
}

void menuDisplay(menuRecord_t *menu) {
    if (menu == nullptr) return;
    if (cfg_get_record()->clearScreen.value != 0) OSSClearScreen();
    APP_TRACE(900, "%s\n", menu->name != nullptr ? menu->name : "");
    menuPrint("%s\n", menu->title != nullptr ? menu->title : "");
    menuPrint("\n");
    if (menu->header != nullptr) {
        // The header prints through the ordinary output switches, and so
        // does the line that ends it.
        menu->header();
        APP_TRACE(TRACE_RESULT, "\n");
    }
    if (menu->items == nullptr) return;
    for (const cmdEntry_t *item = menu->items; !isEndItem(*item); ++item) {
        if (item->id != 0)
            menuPrint("%2d. %s\n", static_cast<int>(item->id),
                      item->label != nullptr ? item->label : "");
    }
}

uint32_t menuGetSelection(menuRecord_t *menu, cmdEntry_t **item) {
    if (item != nullptr) *item = nullptr;
    if (menu == nullptr || menu->items == nullptr || item == nullptr) return MENU_NO_MATCH;
    menuPrint("%s: ", menu->prompt != nullptr ? menu->prompt : "");
    char line[MENU_LINE_SIZE];
    if (menuReadLine(line, sizeof line) != NARL_STATUS_SUCCESS) return NARL_STATUS_CORE_ERR_INV;

    if (isAllDigits(line)) {
        uint32_t number = 0;
        // Items are numbered from 1; 0 is the mark of an unnumbered item.
        if (!parseChoiceNumber(line, &number) || number == 0) return MENU_NO_MATCH;
        for (cmdEntry_t *row = menu->items; !isEndItem(*row); ++row) {
            if (row->id == number) {
                *item = row;
                return NARL_STATUS_SUCCESS;
            }
        }
        return MENU_NO_MATCH;
    }
    // Keys are compared in upper case, so "r" finds "R". A row marked "NOTused" contains small
    // letters and therefore cannot be matched by typing that word.
    menuToUpper(line);
    for (cmdEntry_t *row = menu->items; !isEndItem(*row); ++row) {
        if (row->option != nullptr && std::strcmp(row->option, line) == 0) {
            *item = row;
            return NARL_STATUS_SUCCESS;
        }
    }
    return MENU_NO_MATCH;
}

uint32_t menuReadItemParams(const cmdEntry_t *item) {
    if (item == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // A list may fill all eight places without an end mark, so the count is tested before the
    // entry is read.
    for (size_t i = 0; i < CMD_INDEX_COUNT && item->paramIndices[i] != CMD_INDEX_END; ++i) {
        uint32_t index = item->paramIndices[i];
        // A list that names no row of the option table cannot be answered.
        if (menuParamTable == nullptr || index >= tableRowCount(menuParamTable) ||
            menuParamTable[index].read == nullptr)
            return NARL_STATUS_CORE_ERR_INV;
        uint32_t status = menuParamTable[index].read();
        // A later answer must not run the handler on a refused earlier one.
        if (status != NARL_STATUS_SUCCESS) return status;
    }
    return NARL_STATUS_SUCCESS;
}
