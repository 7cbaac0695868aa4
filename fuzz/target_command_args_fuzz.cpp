// Fuzz target for the positional words of the target, LUN, CHAP and
// discovery commands (and -tc): the real argument parser hands the words of
// a vector to the REAL params functions of those rows, which check them and
// store them in the option table and in the target, CHAP and port parameter
// tables. The exec functions only record that they would have run, so
// nothing reaches an adapter.
//
// The port table holds either no port or one hand-built port (slot 0, of a
// model the input picks) with persistent targets in slots 0..3 and a
// dynamic one in slot 70, built in memory without the management library;
// the params functions read it but never call the library.
//
// Invariants, per vector:
// - no crash or undefined behaviour (the sanitizer build), no value leaked
//   across vectors (LeakSanitizer);
// - a params function answers a status of the status list;
// - a refused vector leaves no new value in the parameter tables, so the
//   next request cannot see one (values held before it may be released);
// - an accepted -tc holds in the target table only the rows its own pairs
//   named, whatever an earlier request left there.
//
// Input: byte 0 picks the port (bit 0: a port at all; bits 1-2: its model;
// bit 3: target rows left by "an earlier request" before the parse), the
// rest are the words of one vector separated by line feeds; "tavex" is put
// in front as the program name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../tests/targets/hand_built_port.h"
#include "cli/arg_requirements.h"
#include "cli/chap_commands.h"
#include "cli/command_table.h"
#include "cli/discovery_commands.h"
#include "cli/option_table.h"
#include "cli/target_commands.h"
#include "core/config_file.h"
#include "core/session_modes.h"
#include "core/status_codes.h"
#include "core/trace.h"
#include "framework/arg_parser.h"
#include "framework/param_table.h"
#include "hba/adapter_wide_params.h"
#include "hba/hba_param_table.h"
#include "hba/port_table.h"
#include "narl/narl.h"
#include "recording_commands.h"
#include "targets/chap_params.h"
#include "targets/target_params.h"
#include "xrm/xrm_families.h"

namespace {

using namespace fuzzcommands;

// The exec functions of the rows whose params functions run for real.
using ExecFn = uint32_t (*)();
const ExecFn kFuzzedCommands[] = {
    // targets and LUNs
    cl_DispTgtProp, cl_DispTgtPropFromFlash, cl_DispBindTgt, cl_DispAllTgt, cl_allluns_display,
    cl_lunDisp, cl_displayTF, cl_displayTR, cl_displayTB, cl_testDS1, cl_list_targets,
    cl_AddTarget, cl_BindTgt, cl_UnBindTgt, cl_UnBindAllTgts, cl_logout_target,
    cl_enable_target, cl_SETTGT,
    // CHAP
    cl_displayCHAP, cl_displayCHAPmap, cl_linkCHAP, cl_addCHAP, cl_defBIDI, cl_edCHAP,
    cl_delCHAP,
    // send targets and discovered targets
    cl_add_send_target, cl_display_send_targets, cl_rem_send_target, cl_rem_all_send_targets,
    cl_redisco_target, cl_display_disco_targets, cl_display_all_disco_targets,
    cl_rem_disco_target, cl_rem_all_disco_targets, cl_login_disco_target,
    cl_login_all_disco_targets, cl_dup_persistent_target, cl_dup_disco_target,
};

// The real params function one parse ran, if any, and its answer (the
// calls and the words are in fuzzcommands::recorded).
struct RealRun {
    bool ran = false;
    cmdParamsFn params = nullptr;
    uint32_t status = 0;
};
RealRun realRun;

// The real params function of each fuzzed row, reached through a trampoline
// of its own (a row holds a plain function pointer, no context).
constexpr size_t kMaxRealRows = 96;
cmdParamsFn realParamsOf[kMaxRealRows];

template <size_t N>
uint32_t realParams(uint32_t count, char **words) {
    ++recorded.paramsCalls;
    realRun.ran = true;
    realRun.params = realParamsOf[N];
    for (uint32_t i = 0; i < count; ++i) recorded.words.emplace_back(words[i]);
    realRun.status = realParamsOf[N](count, words);
    return realRun.status;
}

template <size_t... N>
constexpr auto trampolines(std::index_sequence<N...>) {
    return std::array<cmdParamsFn, sizeof...(N)>{&realParams<N>...};
}
constexpr auto kTrampolines = trampolines(std::make_index_sequence<kMaxRealRows>());

bool fuzzed(ExecFn exec) {
    for (ExecFn f : kFuzzedCommands)
        if (f == exec) return true;
    return false;
}

// Copies of the registered arrays: the fuzzed rows with their real params
// functions, every other row recording only; every exec recording.
void registerCopies() {
    size_t real = 0;
    std::set<ExecFn> present;
    registerRecordingCopies([&](const cmdEntry_t &row) -> cmdParamsFn {
        if (fuzzed(row.exec)) present.insert(row.exec);
        if (row.params == nullptr) return nullptr;
        if (!fuzzed(row.exec)) return recordParams;
        require(real < kMaxRealRows);
        realParamsOf[real] = row.params;
        return kTrampolines[real++];
    });
    // Every fuzzed command has its row (a row without params function
    // takes no words and has nothing to fuzz).
    for (ExecFn f : kFuzzedCommands) require(present.count(f) == 1);
}

// A status of the status list: one the status table describes, or one of
// the engine's own codes that reach callers.
bool listedStatus(uint32_t status) {
    if (status == NARL_STATUS_INTERNAL_FAILED || status == NARL_STATUS_INTERNAL_NO_BUFFER)
        return true;
    return std::strcmp(narl_GetStatusDescription(status), "Unknown Error") != 0;
}

// The value buffers the per-request parameter tables hold.
struct Held {
    std::vector<const void *> values;
};
Held held() {
    Held h;
    for (paramEntry_t *table : {TGTParam, CHAPParam, HBAParam, SHBAParam})
        for (uint32_t i = 0; table[i].id != PARAM_END_ID; ++i) h.values.push_back(table[i].value);
    return h;
}

// No row holds a value that it did not hold before.
bool nothingNew(const Held &before, const Held &after) {
    require(before.values.size() == after.values.size());
    for (size_t i = 0; i < after.values.size(); ++i)
        if (after.values[i] != nullptr && after.values[i] != before.values[i]) return false;
    return true;
}

// An accepted -tc: the target rows holding a value are the rows its pairs name.
void requireOnlyNamedTargetRows() {
    std::set<int32_t> named;
    for (size_t i = 2; i + 1 < recorded.words.size(); i += 2) {
        int32_t index = -1;
        if (paramFindSettable(TGTParam, recorded.words[i].c_str(), &index) != NARL_STATUS_SUCCESS)
            continue;
        named.insert(index);
        if (index == static_cast<int32_t>(TGT_ROW_IPV6_ISCSI_NAME))
            named.insert(static_cast<int32_t>(TGT_ROW_ISCSI_NAME));
    }
    for (uint32_t row = 0; row < TGT_PARAM_ROWS; ++row)
        if (TGTParam[row].value != nullptr) require(named.count(static_cast<int32_t>(row)) == 1);
}

const uint32_t kModels[] = {XRM_MODEL_7300, XRM_MODEL_7320, XRM_MODEL_7330, XRM_MODEL_7330};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    setUpOnce(registerCopies);
    if (size == 0) return 0;
    const uint8_t setup = data[0];
    ++data;
    --size;

    std::unique_ptr<targetstest::HandBuiltPort> port;
    if ((setup & 0x1) != 0) {
        port = std::make_unique<targetstest::HandBuiltPort>(kModels[(setup >> 1) & 0x3]);
        for (uint32_t slot = 0; slot < 4; ++slot) port->occupy(slot, XRM_DDB_STATE_NO_SESSION);
        port->occupy(70, XRM_DDB_STATE_NO_SESSION);
    }
    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    // What a failed add or a CHAP link of an earlier request could leave.
    if ((setup & 0x8) != 0) {
        cl_setTgtParam("TGTINAME", "iqn.2026-12.fuzz:stale");
        cl_setTgtParam("TGTPORT", "3999");
    }

    WordVector words(data, size);
    std::vector<char *> &argv = words.argv;

    // One command-line request: the option values of the previous one are gone.
    paramTableFreeRequestValues();
    setPause("off");
    recorded = Recorded{};
    realRun = RealRun{};
    const Held before = held();

    const uint32_t result = parseArgs(static_cast<int32_t>(argv.size()), argv.data(), paramTable);

    require(recorded.execCalls <= 1 && recorded.paramsCalls <= 1);
    if (realRun.ran) {
        require(listedStatus(realRun.status));
        if (realRun.status != NARL_STATUS_SUCCESS) {
            require(result == realRun.status && recorded.execCalls == 0);
            require(nothingNew(before, held()));
        } else {
            require(result == kExecRan && recorded.execCalls == 1);
            if (realRun.params == cl_SETTGT_params) requireOnlyNamedTargetRows();
        }
    }
    require(result == kExecRan || listedStatus(result));

    paramTableFreeRequestValues();
    return 0;
}
