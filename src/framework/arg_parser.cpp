/*
 * Turns a command line into option settings and at most one command run. The command arrays have
 * to be registered first; parseArgs then walks the words, applying each option through its row's
 * set function as it is met, looking up other dashed words as commands and collecting the rest as
 * positional words. The command runs only after the whole line has passed, but options set before
 * an error stay set. The registered list and the last-run flag are shared between calls without
 * locking.
 */
#include "framework/arg_parser.h"

#include <cstring>

#include "core/trace.h"
#include "narl/narl.h"

cmdEntry_t **allCmdTbl = nullptr;

namespace {

// Whether the last parseArgs ran its command (parseArgsRanCommand).
bool lastRanCommand = false;

// Room for the nine arrays and the NULL that ends the list.
cmdEntry_t *cmdTableList[CMD_TABLE_LIST_COUNT + 1] = {};

bool isEndCmd(const cmdEntry_t &row) { return row.id == CMD_END_ID; }

bool isSwitchKind(uint32_t type) {
    uint32_t kind = paramKind(type);
    return kind == PARAM_KIND_SWITCH || kind == PARAM_KIND_SWITCH_KEPT;
}

}  // namespace

// Everything is checked before the first write, so a refused call leaves the previous list in
// place. The arrays are kept by pointer: they must outlive the registration, and each must end
// with a CMD_END_ID row.
uint32_t cmdTableListRegister(cmdEntry_t *const *arrays, size_t count) {
    if (count > CMD_TABLE_LIST_COUNT || (count > 0 && arrays == nullptr))
        return NARL_STATUS_CORE_ERR_INV;
    for (size_t i = 0; i < count; ++i)
        if (arrays[i] == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // Unused slots are cleared as well: after three arrays, slots 3 to CMD_TABLE_LIST_COUNT are
    // null, which ends the search and drops the rest of a longer earlier list.
    for (size_t i = 0; i <= CMD_TABLE_LIST_COUNT; ++i)
        cmdTableList[i] = i < count ? arrays[i] : nullptr;
    allCmdTbl = cmdTableList;
    return NARL_STATUS_SUCCESS;
}

void cmdTableListClear() {
    for (cmdEntry_t *&entry : cmdTableList) entry = nullptr;
    allCmdTbl = nullptr;
}

uint32_t parseArgsOption(paramEntry_t *table, const char *word, int32_t argc, char *argv[],
                         int32_t *index) {
    if (table == nullptr || word == nullptr || index == nullptr) return ARGS_NOT_AN_OPTION;
    paramEntry_t *row = nullptr;
    for (paramEntry_t *candidate = table; candidate->id != PARAM_END_ID; ++candidate) {
        if (candidate->name != nullptr && std::strcmp(candidate->name, word) == 0) {
            row = candidate;
            break;
        }
    }
    if (row == nullptr) return ARGS_NOT_AN_OPTION;
    // A row without a set function cannot be given on the command line.
    if (row->set == nullptr) return NARL_STATUS_CORE_ERR_INV;
    if (isSwitchKind(row->type)) {
        row->set("on");  // a switch takes no word; setting it cannot be refused
        return NARL_STATUS_SUCCESS;
    }
    // This moves the caller's loop index onto the value, so parseArgs does not treat it as a word
    // of its own.
    ++*index;
    if (*index >= argc || argv == nullptr || argv[*index] == nullptr)
        return NARL_STATUS_CORE_ERR_INV;
    uint32_t result = NARL_STATUS_SUCCESS;
    // The next word is the value even when it begins with "-".
    if (row->set(argv[*index]) != NARL_STATUS_SUCCESS) result = NARL_STATUS_CORE_ERR_INV;
    if (row->check != nullptr && row->check() != NARL_STATUS_SUCCESS)
        result = NARL_STATUS_CORE_ERR_INV;
    return result;
}

uint32_t parseArgsFindCmd(const char *word, cmdEntry_t **found) {
    // A non-null *found means a command was already matched, so a second one on the same line is
    // refused.
    if (found == nullptr || *found != nullptr || word == nullptr || allCmdTbl == nullptr)
        return NARL_STATUS_CORE_ERR_INV;
    for (cmdEntry_t **array = allCmdTbl; *array != nullptr; ++array) {
        for (cmdEntry_t *row = *array; !isEndCmd(*row); ++row) {
            if (row->option != nullptr && std::strcmp(row->option, word) == 0) {
                *found = row;
                return NARL_STATUS_SUCCESS;
            }
        }
    }
    return NARL_STATUS_CORE_ERR_INV;
}

bool parseArgsRanCommand() { return lastRanCommand; }

uint32_t parseArgs(int32_t argc, char *argv[], paramEntry_t *table) {
    lastRanCommand = false;
    cmdEntry_t *command = nullptr;
    uint32_t error = NARL_STATUS_SUCCESS;
    // The extra slot keeps the array null-terminated even when it is full.
    char *positional[ARGS_MAX_POSITIONAL + 1] = {};
    uint32_t positionalCount = 0;

    if (argc >= 2 && argv != nullptr) {
        // Every word is looked at, even after an error.
        for (int32_t index = 1; index < argc; ++index) {
            char *word = argv[index];
            if (word == nullptr) {
                error = NARL_STATUS_CORE_ERR_INV;
            } else if (word[0] == '-') {
                uint32_t result = parseArgsOption(table, word, argc, argv, &index);
                if (result == ARGS_NOT_AN_OPTION) {
                    if (parseArgsFindCmd(word, &command) != NARL_STATUS_SUCCESS) {
                        APP_TRACE(TRACE_ERROR, "error searching for cmd %s\n", word);
                        error = NARL_STATUS_CORE_ERR_INV;
                    }
                } else if (result == NARL_STATUS_CORE_ERR_INV) {
                    APP_TRACE(TRACE_ERROR, "error searching for param\n");
                    error = NARL_STATUS_CORE_ERR_INV;
                }
            } else if (positionalCount < ARGS_MAX_POSITIONAL) {
                positional[positionalCount++] = word;
            } else {
                // More words than a command can take: refuse the vector
                // rather than drop a word unseen.
                error = NARL_STATUS_CORE_ERR_INV;
            }
        }
    }

    if (error == NARL_STATUS_SUCCESS && command != nullptr) {
        // Set before the calls, so it stays true when params or exec fails.
        lastRanCommand = true;
        if (command->params != nullptr) {
            uint32_t status = command->params(positionalCount, positional);
            if (status != NARL_STATUS_SUCCESS) return status;
        }
        return command->exec != nullptr ? command->exec() : NARL_STATUS_SUCCESS;
    }
    APP_TRACE(TRACE_ERROR, "Error on cmdline\n");
    // With neither a command nor an error this returns success, for instance when argc is 1 or
    // only options were given; parseArgsRanCommand tells that apart from a command that ran.
    return error;
}
