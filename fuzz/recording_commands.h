// What the fuzz targets of the argument parser share: the recording command
// handlers, the copies of the registered command arrays that carry them in
// place of the real ones, the one-time set-up of the parser's surroundings
// and the argument vector made from an input. Each target decides per row
// which params function its copy gets; the exec functions only record, so
// no command reaches an adapter. One copy keeps what "a command ran" means
// the same for every target that reads it.
//
// Included by the *_fuzz.cpp targets only; this file is no target itself.
#ifndef NARL_FUZZ_RECORDING_COMMANDS_H
#define NARL_FUZZ_RECORDING_COMMANDS_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command_table.h"
#include "cli/option_table.h"
#include "core/config_file.h"
#include "core/trace.h"
#include "framework/arg_parser.h"
#include "framework/param_table.h"
#include "narl/narl.h"

namespace fuzzcommands {

inline void require(bool condition) {
    if (!condition) std::abort();
}

// More words than any command takes, so that the parser's own limit on
// positional words is reached too.
constexpr size_t kMaxWords = 200;
// What a recording exec answers: no real command answers it.
constexpr uint32_t kExecRan = 7777;

// What the recording handlers saw during one parse.
struct Recorded {
    int paramsCalls = 0;
    int execCalls = 0;
    uint32_t count = 0;
    std::vector<std::string> words;
};
inline Recorded recorded;

// A params function that takes any words the parser hands it, in order.
inline uint32_t recordParams(uint32_t count, char **words) {
    ++recorded.paramsCalls;
    recorded.count = count;
    require(count <= ARGS_MAX_POSITIONAL);
    for (uint32_t i = 0; i < count; ++i) {
        require(words[i] != nullptr);
        recorded.words.emplace_back(words[i]);
    }
    return NARL_STATUS_SUCCESS;
}

inline uint32_t recordExec() {
    ++recorded.execCalls;
    return kExecRan;
}

// Copies of the registered arrays, in the same order with every row's
// switch text, and the list of them the parser searches.
struct CommandCopies {
    std::vector<std::vector<cmdEntry_t>> arrays;
    std::vector<cmdEntry_t *> list;
};

// Registers copies of the registered arrays whose exec functions record
// only; paramsOf(row) gives each copied row's params function, for every
// row in order (a row without one takes no words). Runs once; the copies
// live as long as the process.
template <class ParamsOf>
void registerRecordingCopies(ParamsOf paramsOf) {
    static CommandCopies copies;
    require(copies.arrays.empty());
    initAllCmdTbl();
    require(allCmdTbl != nullptr);
    for (cmdEntry_t **array = allCmdTbl; *array != nullptr; ++array) {
        std::vector<cmdEntry_t> rows;
        const cmdEntry_t *row = *array;
        for (; row->id != CMD_END_ID; ++row) {
            cmdEntry_t copy = *row;
            copy.exec = recordExec;
            copy.params = paramsOf(*row);
            rows.push_back(copy);
        }
        rows.push_back(*row);  // the end row
        copies.arrays.push_back(std::move(rows));
    }
    for (auto &rows : copies.arrays) copies.list.push_back(rows.data());
    require(cmdTableListRegister(copies.list.data(), copies.list.size()) == NARL_STATUS_SUCCESS);
}

// The defaults, a silent trace (the refusals' texts are not the point), no
// interactive answers, and the command copies registerCopies puts in place;
// once per process.
template <class RegisterCopies>
void setUpOnce(RegisterCopies registerCopies) {
    static const bool done = [&] {
        cfg_set_defaults();
        appTraceInit();
        appTraceSetSilent(1);
        paramSetInteractiveValue(nullptr);
        registerCopies();
        return true;
    }();
    (void)done;
}

// The words of one input, separated by line feeds (any other byte may be
// part of a word), with "tavex" in front as the program name; each word in
// an exactly sized heap buffer of its own, freed with the vector.
class WordVector {
public:
    WordVector(const uint8_t *data, size_t size) {
        std::vector<std::string> texts = {"tavex"};
        size_t start = 0;
        for (size_t i = 0; i <= size && texts.size() <= kMaxWords; ++i) {
            if (i == size || data[i] == '\n') {
                texts.emplace_back(reinterpret_cast<const char *>(data) + start, i - start);
                start = i + 1;
            }
        }
        for (const std::string &text : texts) {
            char *copy = static_cast<char *>(std::malloc(text.size() + 1));
            std::memcpy(copy, text.data(), text.size());
            copy[text.size()] = '\0';
            argv.push_back(copy);
        }
    }
    ~WordVector() {
        for (char *word : argv) std::free(word);
    }
    WordVector(const WordVector &) = delete;
    WordVector &operator=(const WordVector &) = delete;

    std::vector<char *> argv;
};

}  // namespace fuzzcommands

#endif  // NARL_FUZZ_RECORDING_COMMANDS_H
