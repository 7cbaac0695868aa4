// One command end to end: "tavex -i" on a host of 32 ports, run as a whole
// process, against a process that only starts and exits (/bin/true), in the
// same run (counter ratio_vs_start). Wall-clock time, since the work is done
// by the child processes.
//
// Where the time goes, each measured in the same run as whole processes:
// - start:     a process that starts and exits (/bin/true);
// - tavex:     tavex with no words: loading both libraries, start-up and the
//              version screen, no discovery;
// - tavex -ic: start-up, the discovery of the 32 ports that precedes every
//              command, and a command that prints seven lines;
// - tavex -i:  the same with the adapter list of the 32 ports.
// So discovery in a new process is "tavex -ic" minus "tavex", and the list
// with its console output is "tavex -i" minus "tavex -ic". For comparison,
// the same discovery is timed in this process, where the management
// library is already started and the code is warm, and the list is printed
// into a buffer here.
//
// The tavex program is the one built beside this benchmark.
//
//   build/<dir>/bin/tavex_command_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/config_file.h"
#include "core/trace.h"
#include "hba/discovery.h"
#include "hba/info_screens.h"
#include "hba/port_table.h"
#include "xrm/xrm_control.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

constexpr int kPorts = 32;

fs::path benchDir() {
    static fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "narl-tavex-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

fs::path tavexPath() { return fs::read_symlink("/proc/self/exe").parent_path() / "tavex"; }

// 16 two-port 7330 adapters, written once as the host file of every run.
const fs::path &hostFile() {
    static const fs::path file = [] {
        std::string json = R"({"comment": "32 ports for the command benchmark", "adapters": [)";
        for (int a = 0; a < kPorts / 2; ++a) {
            char item[160];
            std::snprintf(item, sizeof item,
                          R"(%s{"family": "7330", "serial": "CMDB%04d", "ports": [{}, {}]})",
                          a == 0 ? "" : ",", a);
            json += item;
        }
        json += "]}";
        const fs::path path = benchDir() / "host-32.json";
        std::ofstream(path) << json;
        return path;
    }();
    return file;
}

fs::path stateDir() { return benchDir() / "state"; }

// Runs argv with the host and state of the benchmark; standard output goes
// to out (or /dev/null). Returns the exit status, -1 when it did not exit.
int runProcess(const std::vector<std::string> &argv, const char *out = "/dev/null") {
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string item = *e;
        if (item.rfind("XRM_HOST_FILE=", 0) == 0 || item.rfind("XRM_STATE_DIR=", 0) == 0) continue;
        env.push_back(item);
    }
    env.push_back("XRM_HOST_FILE=" + hostFile().string());
    env.push_back("XRM_STATE_DIR=" + stateDir().string());
    std::vector<char *> envp;
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char *> argp;
    for (std::string &a : args) argp.push_back(a.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Seconds per iteration of each measure, by name.
std::map<std::string, double> seconds;

template <typename Body>
void measure(benchmark::State &state, const char *name, Body body) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) body();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                     static_cast<double>(state.iterations());
    seconds[name] = s;
    if (seconds.count("start") != 0) state.counters["ratio_vs_start"] = s / seconds["start"];
}

void BM_ProcessStartOnly(benchmark::State &state) {
    if (runProcess({"/bin/true"}) != 0) {
        state.SkipWithError("/bin/true did not run");
        return;
    }
    measure(state, "start", [] { runProcess({"/bin/true"}); });
}

void BM_TavexNoWords(benchmark::State &state) {
    if (!fs::exists(tavexPath())) {
        state.SkipWithError("no tavex beside the benchmark");
        return;
    }
    const std::string tavex = tavexPath().string();
    measure(state, "tavex", [&] { runProcess({tavex}); });
}

void BM_TavexBuildCodes(benchmark::State &state) {
    const std::string tavex = tavexPath().string();
    if (runProcess({tavex, "-ic"}) != 0) {
        state.SkipWithError("tavex -ic failed");
        return;
    }
    measure(state, "tavex -ic", [&] { runProcess({tavex, "-ic"}); });
}

void BM_TavexInfo(benchmark::State &state) {
    const std::string tavex = tavexPath().string();
    // Untimed: creates the state and checks that every port is listed.
    const fs::path listing = benchDir() / "listing.txt";
    if (runProcess({tavex, "-i"}, listing.c_str()) != 0) {
        state.SkipWithError("tavex -i failed");
        return;
    }
    std::ifstream in(listing);
    int listed = 0;
    for (std::string line; std::getline(in, line);)
        listed += line.find(" HBA Port Instance: ") != std::string::npos ? 1 : 0;
    if (listed != kPorts) {
        state.SkipWithError(("tavex -i listed " + std::to_string(listed) + " ports").c_str());
        return;
    }
    measure(state, "tavex -i", [&] { runProcess({tavex, "-i"}); });
}

void quiet() {
    cfg_set_defaults();
    appTraceInit();
    appTraceSetSilent(1);
}

int portsFound() {
    int found = 0;
    for (const hbaEntry_t *entry : HBA_hbaTable) found += entry != nullptr ? 1 : 0;
    return found;
}

// This process uses the host and state of the tavex runs.
void useBenchHost() {
    xrm::control::useStateDir(stateDir().string());
    xrm::control::useHostFile(hostFile().string());
}

void BM_DiscoveryInProcess(benchmark::State &state) {
    useBenchHost();
    quiet();
    measure(state, "discovery", [] {
        HBA_cleanHBATable();
        HBA_initHBATable();
    });
    if (portsFound() != kPorts) state.SkipWithError("discovery did not find every port");
}

// The adapter list as -i prints it, into a buffer.
void BM_ListInProcess(benchmark::State &state) {
    useBenchHost();
    quiet();
    HBA_initHBATable();
    cfg_set_defaults();
    appTraceInit();
    appTraceSetSilent(0);
    std::string buffer(1 << 20, '\0');
    measure(state, "list", [&] {
        appTraceSetOutputBuffer(buffer.data(), buffer.size());
        benchmark::DoNotOptimize(listHBAs());
    });
    const size_t printed = std::strlen(buffer.c_str());
    appTraceSetOutputBuffer(nullptr, 0);
    HBA_cleanHBATable();
    if (printed == 0) state.SkipWithError("the list printed nothing");
    state.counters["bytes"] = static_cast<double>(printed);
}

// Registered in the order they must run: the baseline first, the
// in-process parts after the whole command.
BENCHMARK(BM_ProcessStartOnly)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TavexNoWords)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TavexBuildCodes)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TavexInfo)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiscoveryInProcess)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListInProcess)->UseRealTime()->Unit(benchmark::kMicrosecond);

double ms(const char *name) { return seconds.count(name) != 0 ? seconds[name] * 1e3 : 0.0; }

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (seconds.count("start") != 0 && seconds.count("tavex -i") != 0) {
        const double whole = ms("tavex -i");
        std::printf("\ntavex -i on %d ports, whole process: %.2f ms, %.1f x a process that only "
                    "starts and exits (%.2f ms)\n",
                    kPorts, whole, whole / ms("start"), ms("start"));
        const double startUp = ms("tavex") - ms("start");
        const double discovery = ms("tavex -ic") - ms("tavex");
        const double list = whole - ms("tavex -ic");
        const auto row = [whole](const char *what, double value) {
            std::printf("  %-50s %8.2f ms  %5.1f %%\n", what, value, 100.0 * value / whole);
        };
        row("process start and exit", ms("start"));
        row("libraries, start-up, version (tavex alone)", startUp);
        row("discovery of the ports in a new process", discovery);
        std::printf("  %-50s %8.2f ms\n", "  (the same, warm, in this process)", ms("discovery"));
        row("adapter list and its console output", list);
        std::printf("  %-50s %8.2f ms\n", "  (the list into a buffer, in this process)", ms("list"));
    }
    xrm::control::useEnvironment();
    std::error_code ec;
    fs::remove_all(benchDir(), ec);
    return 0;
}
