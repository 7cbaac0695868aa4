// Test support for the send targets: the command line's option values as a
// test sets them (installed as the send targets' option source), the
// command line's add of a host send target, and the adapter's calls of one
// name counted in the management library's call trace.
#ifndef NARL_TESTS_TARGETS_SEND_TARGETS_SUPPORT_H
#define NARL_TESTS_TARGETS_SEND_TARGETS_SUPPORT_H

#include <cstdint>
#include <optional>
#include <string>

#include "support/xrm_call_log.h"
#include "targets/send_targets.h"
#include "targets/target_params.h"

namespace sendtgttest {

// The values the command line would hold: "-IP", "-CE", "-TGT".
struct CommandLine {
    std::string ip;
    std::optional<uint32_t> chapEntry;
    std::optional<uint32_t> targetNumber;
};

inline CommandLine &commandLine() {
    static CommandLine values;
    return values;
}

// Installs the option source reading commandLine(), emptied first.
inline void installCommandLine() {
    commandLine() = {};
    HBATGTDISCO_OptionSource source{};
    source.chapEntry = [](uint32_t *value) {
        if (!commandLine().chapEntry) return false;
        *value = *commandLine().chapEntry;
        return true;
    };
    source.targetNumber = [](uint32_t *value) {
        if (!commandLine().targetNumber) return false;
        *value = *commandLine().targetNumber;
        return true;
    };
    source.ipText = []() -> const char * {
        return commandLine().ip.empty() ? nullptr : commandLine().ip.c_str();
    };
    hbaTgtDisco_setOptionSource(source);
}
inline void removeCommandLine() { hbaTgtDisco_setOptionSource({}); }

// The command line's add of a host send target at ipv4: the address row
// and "-IP" set, then the non-interactive add.
inline uint32_t addHostSendTarget(const std::string &ipv4) {
    commandLine().ip = ipv4;
    if (cl_setTgtParam("TGTIPADD", ipv4.c_str()) != 0) return 0xFFFFFFFFu;
    return hbaTgtDisco_AddSendTgt_impl(0);
}

inline size_t callsOf(const testsupport::XrmCallLog &log, const std::string &name) {
    size_t n = 0;
    for (const std::string &call : log.calls()) n += call.rfind(name + " ", 0) == 0 ? 1 : 0;
    return n;
}

}  // namespace sendtgttest

#endif  // NARL_TESTS_TARGETS_SEND_TARGETS_SUPPORT_H
