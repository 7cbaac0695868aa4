// Commands end to end: tavex run as a whole process on a host of 32 ports
// (16 two-port adapters of the 7330 family), each against a baseline
// process in the same interleaved rounds; wall-clock time, since the work
// is done by the child processes. The pairs, with the project's goals:
// - "tavex -i" with an existing state, against /bin/true (a bare process
//   start and exit): within 6x;
// - "tavex -i" with a new, empty state folder each run (made fresh before
//   the run, untimed), against /bin/true: within 10x;
// - "tavex -i" on a host of 32 ports of the K7Q family, first with empty
//   device databases and CHAP tables, then with every port's tables full
//   (512 device-database entries in flash and in the running state, 512
//   CHAP entries; the state prepared once through the C interface,
//   untimed), each against /bin/true: the full tables within 1.2x of the
//   empty ones (the start check does not read the table-like records);
// - 20 "tavex -i" at once (all started, then all waited for), against 20
//   /bin/true at once: within 2x;
// - the setting change "tavex -n 0 KeepAliveTO 30" (30 and 31 in turn, so
//   every run writes), against setting_write_baseline: a process that
//   writes the same rows of the state file with SQLite in one transaction
//   (setting_write_baseline.cpp says which), so that both sides pay a
//   process start: within 2x.
//
// Then where the time of "tavex -i" goes: /bin/true, tavex with no words
// (loading both libraries, start-up and the version screen), "tavex -ic"
// (start-up, the discovery of the 32 ports that precedes every command, and
// a command that prints seven lines) and "tavex -i" run in the same rounds;
// each part is the difference of two of them within a round, and the
// figure is the median of those differences.
//
// tavex and setting_write_baseline are the ones built beside this
// benchmark.
//
//   build/<dir>/bin/tavex_command_bench [--rounds=N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/bench_hosts.h"
#include "xrm/xrm.h"
#include "xrm/xrm_control.h"
#include "support/bench_process.h"
#include "support/paired_rounds.h"

namespace fs = std::filesystem;
using benchsupport::Command;
using benchsupport::Contender;

namespace {

constexpr int kPorts = 32;
constexpr int kConcurrent = 20;

fs::path benchDir() {
    static fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "narl-tavex-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

fs::path besideMe(const char *program) { return fs::path(benchsupport::programFolder()) / program; }

// 16 two-port 7330 adapters, written once as the host file of every run.
fs::path writeHostFile() {
    const std::string json = benchsupport::twoPortAdapterHost(kPorts, "CMDB");
    const fs::path path = benchDir() / "host-32.json";
    std::ofstream(path) << json;
    return path;
}

// 16 two-port K7Q adapters: the family whose ports keep 512 device-database
// entries and 512 CHAP entries in flash.
fs::path writeK7QHostFile() {
    const std::string json = benchsupport::twoPortAdapterHost(kPorts, "CMDK", "K7Q");
    const fs::path path = benchDir() / "host-32-k7q.json";
    std::ofstream(path) << json;
    return path;
}

// The environment of a run on the bench's host with the given state folder.
std::map<std::string, std::string> hostWithState(const fs::path &state) {
    static const fs::path host = writeHostFile();
    return {{"XRM_HOST_FILE", host.string()}, {"XRM_STATE_DIR", state.string()}};
}

std::map<std::string, std::string> k7qHostWithState(const fs::path &state) {
    static const fs::path host = writeK7QHostFile();
    return {{"XRM_HOST_FILE", host.string()}, {"XRM_STATE_DIR", state.string()}};
}

// Fills every port's device database and CHAP table of the K7Q host's state
// in the folder through the C interface, in this process: 512 disabled
// target entries in flash (no login is tried), copied into the running
// state by a reset of each adapter, and 512 CHAP entries. false when a call
// fails.
bool fillTables(const fs::path &state) {
    xrm::control::useHostFile(k7qHostWithState(state).at("XRM_HOST_FILE"));
    xrm::control::useStateDir(state.string());
    bool filled = true;
    for (uint32_t port = 0; port < kPorts && filled; ++port) {
        XRMGT_HANDLE h = 0;
        filled = XROpenDeviceiSCSI(port, &h) == XRMGT_NONE;
        for (uint32_t index = 0; index < XRM_DDB_ENTRIES && filled; ++index) {
            DEVICEENTRYISCSI entry{};
            entry.Options = XRM_DDB_OPT_TARGET | XRM_DDB_OPT_DISABLED;
            entry.EntryInfo.IPAddr.IPAddress[0] = 192;
            entry.EntryInfo.IPAddr.IPAddress[1] = 0;
            entry.EntryInfo.IPAddr.IPAddress[2] = 2;
            entry.EntryInfo.IPAddr.IPAddress[3] = static_cast<uint8_t>(1 + index % 250);
            entry.DeviceInfo.portNumber = 3260;
            entry.DeviceState = XRM_DDB_STATE_NO_CONNECTION;
            std::snprintf(entry.EntryInfo.iSCSIName, sizeof entry.EntryInfo.iSCSIName,
                          "iqn.2026-01.example.bench:port%u.disk%u", port, index);
            filled = XRSetDDBEntryFlashOnly(h, &entry, index) == XRMGT_NONE;
            CHAPENTRY chap{};
            chap.Flags = XRM_CHAP_FLAG_LOCAL;
            chap.ChapSecretLength = 12;
            std::memcpy(chap.ChapSecret, "bench-secret", 12);
            std::snprintf(chap.ChapName, sizeof chap.ChapName, "bench-user-%u", index);
            if (filled) filled = XRSetCHAPTableEntry(h, &chap, index) == XRMGT_NONE;
        }
        const XRMGT_RESET_OPTIONS reset{XRMGT_DEF_PORT_FUNCTION_RESET};
        if (filled && port % 2 == 1) filled = XRResetHBA(h, &reset) == XRMGT_NONE;
        if (h != 0) XRCloseDeviceiSCSI(h);
    }
    xrm::control::restart();
    xrm::control::useEnvironment();
    return filled;
}

int portsListed(const fs::path &listing) {
    std::ifstream in(listing);
    int listed = 0;
    for (std::string line; std::getline(in, line);)
        listed += line.find(" HBA Port Instance: ") != std::string::npos ? 1 : 0;
    return listed;
}

Contender runsOf(const Command &command) {
    Contender c;
    c.run = benchsupport::eachRun([&command] { command.run(); });
    return c;
}

Contender concurrentRunsOf(const Command &command) {
    Contender c;
    c.run = benchsupport::eachRun([&command] { command.runConcurrently(kConcurrent); });
    return c;
}

// One of two commands in turn, run after run.
Contender alternating(const Command &first, const Command &second) {
    Contender c;
    c.run = benchsupport::eachRun([&first, &second, turn = 0]() mutable {
        (turn++ % 2 == 0 ? first : second).run();
    });
    return c;
}

// A note for each command that failed in the timed runs.
void noteFailures(std::initializer_list<const Command *> commands) {
    for (const Command *command : commands) {
        if (command->failures() == 0) continue;
        std::string line;
        for (const std::string &word : command->argv()) line += (line.empty() ? "" : " ") + word;
        std::printf("  (%d runs of \"%s\" did not exit with status 0)\n", command->failures(),
                    line.c_str());
    }
}

// The parts of tavex -i, each from differences within a round.
void breakdown(const benchsupport::RoundPlan &plan, const Command &start, const Command &alone,
               const Command &buildCodes, const Command &info) {
    const std::vector<std::vector<double>> seconds = benchsupport::runRounds(
        {runsOf(start), runsOf(alone), runsOf(buildCodes), runsOf(info)}, plan);
    const auto difference = [&](size_t minuend, size_t subtrahend) {
        std::vector<double> parts;
        for (size_t round = 0; round < seconds[minuend].size(); ++round)
            parts.push_back(seconds[minuend][round] - seconds[subtrahend][round]);
        return benchsupport::medianOf(parts);
    };
    const double whole = benchsupport::medianOf(seconds[3]);
    std::printf("\nWhere the time of tavex -i on %d ports goes (%s): each part is the difference of "
                "two whole processes\nin the same round, the median over %d interleaved rounds\n",
                kPorts, benchsupport::formatSeconds(whole).c_str(), plan.rounds);
    const auto row = [whole](const char *what, double value) {
        std::printf("  %-60s %11s  %5.1f %%\n", what, benchsupport::formatSeconds(value).c_str(),
                    100.0 * value / whole);
    };
    row("process start and exit (/bin/true)", benchsupport::medianOf(seconds[0]));
    row("libraries, start-up, version (tavex alone - /bin/true)", difference(1, 0));
    row("discovery of the ports in a new process (tavex -ic - tavex)", difference(2, 1));
    row("adapter list and its console output (tavex -i - tavex -ic)", difference(3, 2));
    noteFailures({&start, &alone, &buildCodes, &info});
}

}  // namespace

int main(int argc, char **argv) {
    const benchsupport::RoundPlan plan = benchsupport::roundPlanFromCommandLine(argc, argv);
    const std::string tavex = besideMe("tavex").string();
    const std::string baselineWriter = besideMe("setting_write_baseline").string();
    const fs::path state = benchDir() / "state";
    const fs::path newState = benchDir() / "new-state";
    const fs::path settingState = benchDir() / "setting-state";
    const fs::path baselineState = benchDir() / "baseline-state";
    int status = 0;

    // Untimed: the states are made, and every port must be listed.
    const fs::path listing = benchDir() / "listing.txt";
    if (Command({tavex, "-i"}, hostWithState(state), listing.string()).run() != 0 ||
        portsListed(listing) != kPorts) {
        std::fprintf(stderr, "tavex_command_bench: \"%s -i\" did not list the %d ports\n",
                     tavex.c_str(), kPorts);
        return 1;
    }
    const Command setTo30({tavex, "-n", "0", "KeepAliveTO", "30"}, hostWithState(settingState));
    const Command setTo31({tavex, "-n", "0", "KeepAliveTO", "31"}, hostWithState(settingState));
    const std::string baselineFile = (baselineState / "flash.db").string();
    const Command writeRows30({baselineWriter, baselineFile, "30"});
    const Command writeRows31({baselineWriter, baselineFile, "31"});
    if (Command({tavex, "-i"}, hostWithState(baselineState)).run() != 0 || setTo30.run() != 0 ||
        writeRows30.run() != 0) {
        std::fprintf(stderr, "tavex_command_bench: the setting change or its baseline failed\n");
        return 1;
    }

    // Untimed: the K7Q host's states, one with empty tables and one with
    // every table full.
    const fs::path emptyTables = benchDir() / "k7q-empty-tables";
    const fs::path fullTables = benchDir() / "k7q-full-tables";
    fs::create_directory(emptyTables);
    fs::create_directory(fullTables);
    const Command infoEmptyTables({tavex, "-i"}, k7qHostWithState(emptyTables));
    const Command infoFullTables({tavex, "-i"}, k7qHostWithState(fullTables));
    if (infoEmptyTables.run() != 0 || !fillTables(fullTables) || infoFullTables.run() != 0) {
        std::fprintf(stderr, "tavex_command_bench: the states of the K7Q host could not be made\n");
        return 1;
    }

    const Command start({"/bin/true"}, hostWithState(state));
    const Command info({tavex, "-i"}, hostWithState(state));
    const Command infoNewState({tavex, "-i"}, hostWithState(newState));
    const Command startMany({"/bin/true"}, hostWithState(state));
    const Command infoMany({tavex, "-i"}, hostWithState(state));
    {
        benchsupport::RatioTable table(
            "tavex commands on " + std::to_string(kPorts) +
                " ports as whole processes, each against a baseline process (wall-clock time)",
            "system time / baseline time", plan);

        table.row("tavex -i, existing state / /bin/true",
                  benchsupport::runPair(runsOf(start), runsOf(info), plan), "goal: within 6x");
        noteFailures({&info});

        Contender fresh = runsOf(infoNewState);
        fresh.prepare = [&newState](int) {
            fs::remove_all(newState);
            fs::create_directory(newState);
        };
        table.row("tavex -i, new empty state folder / /bin/true",
                  benchsupport::runPair(runsOf(start), fresh, plan), "goal: within 10x");
        noteFailures({&infoNewState});

        table.row("tavex -i, K7Q, empty tables / /bin/true",
                  benchsupport::runPair(runsOf(start), runsOf(infoEmptyTables), plan));
        table.row("tavex -i, K7Q, full DDB tables / /bin/true",
                  benchsupport::runPair(runsOf(start), runsOf(infoFullTables), plan),
                  "goal: within 1.2x of the row above");
        noteFailures({&infoEmptyTables, &infoFullTables});

        table.row(std::to_string(kConcurrent) + " x tavex -i at once / " +
                      std::to_string(kConcurrent) + " x /bin/true",
                  benchsupport::runPair(concurrentRunsOf(startMany), concurrentRunsOf(infoMany),
                                        plan),
                  "goal: within 2x");
        noteFailures({&startMany, &infoMany});

        table.row("tavex -n 0 KeepAliveTO / bare SQLite write",
                  benchsupport::runPair(alternating(writeRows31, writeRows30),
                                        alternating(setTo31, setTo30), plan),
                  "goal: within 2x");
        noteFailures({&setTo30, &setTo31, &writeRows30, &writeRows31});
        noteFailures({&start});
    }

    const Command startAlone({"/bin/true"}, hostWithState(state));
    const Command alone({tavex}, hostWithState(state));
    const Command buildCodes({tavex, "-ic"}, hostWithState(state));
    const Command infoAlone({tavex, "-i"}, hostWithState(state));
    breakdown(plan, startAlone, alone, buildCodes, infoAlone);

    for (const Command *command : {&start, &info, &infoNewState, &infoEmptyTables,
                                   &infoFullTables, &startMany, &infoMany, &setTo30,
                                   &setTo31, &writeRows30, &writeRows31, &startAlone, &alone,
                                   &buildCodes, &infoAlone}) {
        if (command->failures() != 0) status = 1;
    }
    std::error_code ec;
    fs::remove_all(benchDir(), ec);
    return status;
}
