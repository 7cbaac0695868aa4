// The command-line exports: building an argument vector, running one
// command from it, and the usage text.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "cli/option_table.h"
#include "cli/usage_help.h"
#include "core/session_modes.h"
#include "core/trace.h"
#include "framework/arg_parser.h"
#include "hba/hba_param_table.h"
#include "narl/narl.h"

static_assert(sizeof(narlArgList_t) == 16);
static_assert(offsetof(narlArgList_t, argv) == 0);
static_assert(offsetof(narlArgList_t, count) == 8);
static_assert(offsetof(narlArgList_t, capacity) == 12);

namespace {

// Room of the collected vector; one pointer stays unused, so at most
// kArgListRoom - 1 words are collected.
constexpr int32_t kArgListRoom = 100;

narlArgList_t argList = {nullptr, 0, 0};

// Whether the last narl_GetNonInteractiveArgsOutput ran a command.
bool commandRan = false;

void freeArgList() {
    for (int32_t i = 0; i < argList.count; ++i) std::free(argList.argv[i]);
    std::free(argList.argv);
    argList = {nullptr, 0, 0};
}

void setStatus(uint32_t *status, uint32_t value) {
    if (status != nullptr) *status = value;
}

// The output types the command-line exports accept: the console only. A
// capture buffer is refused as not implemented, any other type as invalid.
uint32_t consoleOnly(const NARL_OUTPUT_CTX *context) {
    if (context->outputType == NARL_OUTPUT_BUFFER) return NARL_STATUS_FEATURE_NOT_IMPLEMENTED;
    if (context->outputType != NARL_OUTPUT_CONSOLE) return NARL_STATUS_INVALID_CALL_PARAMETER;
    return NARL_STATUS_SUCCESS;
}

}  // namespace

extern "C" NARL_API const narlArgList_t *narl_GetBuiltArgsList(const char *word,
                                                               uint32_t *status) {
    setStatus(status, NARL_STATUS_SUCCESS);
    if (word == nullptr) {
        freeArgList();
        return &argList;
    }
    if (argList.argv == nullptr) {
        argList.argv = static_cast<char **>(std::calloc(kArgListRoom, sizeof(char *)));
        if (argList.argv == nullptr) {
            setStatus(status, NARL_STATUS_UNABLE_TO_ALLOCATE_MEMORY);
            return nullptr;
        }
        argList.count = 0;
        argList.capacity = kArgListRoom;
    }
    if (argList.count + 1 >= kArgListRoom) {
        setStatus(status, NARL_STATUS_UNABLE_TO_ALLOCATE_MEMORY);
        return nullptr;
    }
    const size_t length = std::strlen(word);
    char *copy = static_cast<char *>(std::malloc(length + 1));
    if (copy == nullptr) {
        setStatus(status, NARL_STATUS_UNABLE_TO_ALLOCATE_MEMORY);
        return nullptr;
    }
    std::memcpy(copy, word, length + 1);
    argList.argv[argList.count++] = copy;
    return &argList;
}

extern "C" NARL_API uint32_t narl_GetNonInteractiveArgsOutput(uint32_t argc, char *argv[],
                                                              NARL_OUTPUT_CTX *context) {
    APP_TRACE_ENTERING();
    commandRan = false;
    if (argv == nullptr || context == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    const uint32_t routing = consoleOnly(context);
    if (routing != NARL_STATUS_SUCCESS) return routing;
    if (paramIsInteractiveMode()) return NARL_STATUS_INVALID_CALL_PARAMETER;

    // Each request starts from empty option values: a port index, a file
    // name or a count given to an earlier request must not steer this one
    // (onto another port, into another file). Only the process-wide
    // switches survive: -U (interactive use), -PA (pause, set by the
    // output context) and -FLD (field output).
    paramTableFreeRequestValues();
    HBA_releasePortParamValues();
    // The output goes wherever the routing of earlier calls sends it.
    const uint32_t status = parseArgs(static_cast<int32_t>(argc), argv, paramTable);
    commandRan = parseArgsRanCommand();
    return status;
}

extern "C" NARL_API uint32_t narl_GetCommandRan(uint8_t *ran) {
    if (ran == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    *ran = commandRan ? 1 : 0;
    return NARL_STATUS_SUCCESS;
}

extern "C" NARL_API uint32_t narl_GetHelp(NARL_OUTPUT_CTX *context) {
    APP_TRACE_ENTERING();
    if (context == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    const uint32_t routing = consoleOnly(context);
    if (routing != NARL_STATUS_SUCCESS) return routing;
    if (!paramIsInteractiveMode()) return printHelp();

    if (context->pause == 1) setPause("on");
    const uint32_t status = printHelpInteractive();
    setPause("off");
    return status;
}
