// Fuzz target for the argument-vector parser over the real option table and
// the real command tables: option words and their values, switch rows, the
// command lookup in the nine registered arrays, and the positional words.
//
// The command handlers are kept out: the parser searches copies of the
// registered arrays that keep every row's switch text, in the same order,
// but whose params and exec functions only record what the parser handed
// them. Every option accessor runs for real (with no port discovered).
//
// Input: the words of one vector, separated by line feeds (any other byte
// may be part of a word); "tavex" is put in front as the program name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command_table.h"
#include "cli/option_table.h"
#include "core/config_file.h"
#include "core/session_modes.h"
#include "core/trace.h"
#include "framework/arg_parser.h"
#include "framework/param_table.h"
#include "hba/port_table.h"
#include "narl/narl.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// More words than any command takes, so that the parser's own limit on
// positional words is reached too.
constexpr size_t kMaxWords = 200;
constexpr uint32_t kExecRan = 7777;

// What the recording handlers saw during one parse.
struct Seen {
    int paramsCalls = 0;
    int execCalls = 0;
    uint32_t count = 0;
    std::vector<std::string> words;
};
Seen seen;

uint32_t recordParams(uint32_t count, char **words) {
    ++seen.paramsCalls;
    seen.count = count;
    require(count <= ARGS_MAX_POSITIONAL);
    for (uint32_t i = 0; i < count; ++i) {
        require(words[i] != nullptr);
        seen.words.emplace_back(words[i]);
    }
    return NARL_STATUS_SUCCESS;
}

uint32_t recordExec() {
    ++seen.execCalls;
    return kExecRan;
}

// Copies of the registered arrays with recording handlers, and the row
// each copy came from.
struct Shadow {
    std::vector<std::vector<cmdEntry_t>> arrays;
    std::vector<cmdEntry_t *> list;
};

Shadow &shadow() {
    static Shadow s = [] {
        Shadow made;
        initAllCmdTbl();
        require(allCmdTbl != nullptr);
        for (cmdEntry_t **array = allCmdTbl; *array != nullptr; ++array) {
            std::vector<cmdEntry_t> rows;
            const cmdEntry_t *row = *array;
            for (; row->id != CMD_END_ID; ++row) {
                cmdEntry_t copy = *row;
                copy.exec = recordExec;
                // A row without params function takes no words.
                copy.params = row->params != nullptr ? recordParams : nullptr;
                rows.push_back(copy);
            }
            rows.push_back(*row);  // the end row
            made.arrays.push_back(std::move(rows));
        }
        for (auto &rows : made.arrays) made.list.push_back(rows.data());
        require(cmdTableListRegister(made.list.data(), made.list.size()) == NARL_STATUS_SUCCESS);
        return made;
    }();
    return s;
}

void setUpOnce() {
    static const bool done = [] {
        cfg_set_defaults();
        appTraceInit();
        appTraceSetSilent(1);  // the parser's error lines are not the point
        paramSetInteractiveValue(nullptr);
        shadow();
        return true;
    }();
    (void)done;
}

// Every value the parse left in the option table has the shape of its row.
void requireSaneOptionValues() {
    for (uint32_t index = 0; index < PT_ROW_COUNT; ++index) {
        const paramEntry_t &row = paramTable[index];
        if (row.value == nullptr) continue;
        const uint32_t kind = paramKind(row.type);
        if (kind == PARAM_KIND_TEXT)
            require(std::memchr(row.value, '\0', PARAM_TEXT_SIZE) != nullptr);
        if (kind == PARAM_KIND_SWITCH || kind == PARAM_KIND_SWITCH_KEPT) {
            uint32_t value = 0;
            require(optionNumber(index, &value) && value == 1);
        }
        if (kind == PARAM_KIND_ON_OFF) {
            uint32_t value = 0;
            require(optionNumber(index, &value) &&
                    (value == PARAM_VALUE_ON || value == PARAM_VALUE_OFF));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    setUpOnce();

    // The words, each in an exactly sized heap buffer of its own.
    std::vector<std::string> texts = {"tavex"};
    size_t start = 0;
    for (size_t i = 0; i <= size && texts.size() <= kMaxWords; ++i) {
        if (i == size || data[i] == '\n') {
            texts.emplace_back(reinterpret_cast<const char *>(data) + start, i - start);
            start = i + 1;
        }
    }
    std::vector<char *> argv;
    for (const std::string &text : texts) {
        char *copy = static_cast<char *>(std::malloc(text.size() + 1));
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
        argv.push_back(copy);
    }
    std::vector<char *> given = argv;  // the parser may not replace words

    paramTableFreeRequestValues();
    setPause("off");
    std::free(paramTable[PT_FLD].value);
    paramTable[PT_FLD].value = nullptr;
    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    seen = Seen{};

    const uint32_t result = parseArgs(static_cast<int32_t>(argv.size()), argv.data(), paramTable);

    require(result == NARL_STATUS_SUCCESS || result == NARL_STATUS_CORE_ERR_INV ||
            result == kExecRan);
    require(argv == given);
    require(seen.execCalls <= 1 && seen.paramsCalls <= 1);
    if (result == kExecRan) {
        // One command ran, after its params function (if any), with positional words
        // taken from the vector in order; none of them is a dash word.
        require(seen.execCalls == 1);
        size_t from = 1;
        for (const std::string &word : seen.words) {
            require(word.empty() || word[0] != '-');
            while (from < argv.size() && word != argv[from]) ++from;
            require(from < argv.size());
            ++from;
        }
    } else {
        require(seen.execCalls == 0 && seen.paramsCalls == 0);
    }
    requireSaneOptionValues();

    paramTableFreeRequestValues();
    for (char *word : argv) std::free(word);
    return 0;
}
