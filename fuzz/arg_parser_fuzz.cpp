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
#include "recording_commands.h"

namespace {

using namespace fuzzcommands;

// Every row keeps its switch text; a row with a params function takes its
// words through the recording one.
void registerCopies() {
    registerRecordingCopies([](const cmdEntry_t &row) -> cmdParamsFn {
        return row.params != nullptr ? recordParams : nullptr;
    });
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
    setUpOnce(registerCopies);

    WordVector words(data, size);
    std::vector<char *> &argv = words.argv;
    std::vector<char *> given = argv;  // the parser may not replace words

    paramTableFreeRequestValues();
    setPause("off");
    std::free(paramTable[PT_FLD].value);
    paramTable[PT_FLD].value = nullptr;
    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    recorded = Recorded{};

    const uint32_t result = parseArgs(static_cast<int32_t>(argv.size()), argv.data(), paramTable);

    require(result == NARL_STATUS_SUCCESS || result == NARL_STATUS_CORE_ERR_INV ||
            result == kExecRan);
    require(argv == given);
    require(recorded.execCalls <= 1 && recorded.paramsCalls <= 1);
    if (result == kExecRan) {
        // One command ran, after its params function (if any), with positional words
        // taken from the vector in order; none of them is a dash word.
        require(recorded.execCalls == 1);
        size_t from = 1;
        for (const std::string &word : recorded.words) {
            require(word.empty() || word[0] != '-');
            while (from < argv.size() && word != argv[from]) ++from;
            require(from < argv.size());
            ++from;
        }
    } else {
        require(recorded.execCalls == 0 && recorded.paramsCalls == 0);
    }
    requireSaneOptionValues();

    paramTableFreeRequestValues();
    return 0;
}
