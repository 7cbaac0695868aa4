// The LUN listing of a whole portal on the host side against the initiator
// library's own listing program, on the same target server: a tgtd of the
// benchmark's own (tests/support/target_server.h, on a loopback address of
// its own) with 16 targets of 4 LUNs each. Two pairs, each in interleaved
// rounds of its own; each ratio is the system's time over iscsi-ls's.
//
// The baseline of both: "iscsi-ls -s iscsi://<portal>" as a process
// (discovery, then per target a login, REPORT LUNS, INQUIRY and READ
// CAPACITY per LUN).
//
// The software adapter's own walk: adapter_lun_walk as a process (a
// SendTargets discovery through XRSetSendTarget, every target logged in
// through a device-database entry of its own, then each target's REPORT
// LUNS and, per LUN, INQUIRY and the capacity).
//
// tavex's listing: "tavex -la 0" as a process, every target of port 0 with
// its LUNs, on a port whose device database already holds the 16 targets as
// persistent targets (made once, untimed, by "tavex -pa 0 <address> -INAME
// <name>" per target), so that a run pays for what a user's listing pays
// for: the start-up with its port discovery, then per target its display,
// its login and its LUN table (REPORT LUNS and, per LUN, INQUIRY, the
// capacity and the device-identification page).
//
// Every system run works on a state folder copied afresh from its template
// before it (untimed), so that every run finds the same state: both write
// it (the walk its device-database entries, tavex's logins the running copy
// of each target's entry). Before the rounds, untimed: each system lists
// the same number of LUNs as iscsi-ls (each target's controller at LUN 0
// among them), and tavex all 16 x 4 disks.
//
//   build/<dir>/bin/iscsi_listing_bench [--rounds=N]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/bench_hosts.h"
#include "support/bench_process.h"
#include "support/paired_rounds.h"
#include "support/target_server.h"

namespace fs = std::filesystem;
using benchsupport::Command;
using benchsupport::Contender;

namespace {

constexpr int kTargets = 16;
constexpr int kLunsPerTarget = 4;
constexpr const char *kListingProgram = "iscsi-ls";

// The program's path from the folders of PATH; the name itself when none
// has it (the run then fails and says so).
std::string onPath(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const fs::path candidate = fs::path(folders.substr(start, end - start)) / name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return name;
}

fs::path benchDir() {
    static const fs::path dir = [] {
        char pattern[] = "/tmp/narl-listing-bench-XXXXXX";
        const char *made = mkdtemp(pattern);
        if (made == nullptr) {
            std::perror("iscsi_listing_bench: mkdtemp");
            std::exit(1);
        }
        return fs::path(made);
    }();
    return dir;
}

std::map<std::string, std::string> hostWithState(const fs::path &host, const fs::path &state) {
    return {{"XRM_HOST_FILE", host.string()}, {"XRM_STATE_DIR", state.string()}};
}

// Lines of a file that hold the text.
int linesWith(const fs::path &file, const std::string &text) {
    std::ifstream in(file);
    int count = 0;
    for (std::string line; std::getline(in, line);) count += line.find(text) != std::string::npos;
    return count;
}

int lineCount(const fs::path &file) { return linesWith(file, ""); }

Contender runsOf(const Command &command) {
    Contender c;
    c.run = benchsupport::eachRun([&command] { command.run(); });
    return c;
}

// The name of benchmark target t on the target server.
std::string targetName(int t) {
    char name[96];
    std::snprintf(name, sizeof name, "iqn.2026-12.bench.listing:target%02d", t);
    return name;
}

// The state folder of a run: the template's files copied in afresh.
void freshState(const fs::path &templateState, const fs::path &state) {
    fs::remove_all(state);
    fs::copy(templateState, state, fs::copy_options::recursive);
}

}  // namespace

int main(int argc, char **argv) {
    const benchsupport::RoundPlan plan = benchsupport::roundPlanFromCommandLine(argc, argv);
    if (const auto why = testsupport::TargetServer::whyUnavailable()) {
        std::fprintf(stderr, "iscsi_listing_bench: no target server: %s\n", why->c_str());
        return 1;
    }
    const std::string walker = (fs::path(benchsupport::programFolder()) / "adapter_lun_walk").string();
    const std::string tavex = (fs::path(benchsupport::programFolder()) / "tavex").string();
    const std::string lister = onPath(kListingProgram);
    int status = 0;
    {
        testsupport::TargetServer server;
        for (int t = 0; t < kTargets; ++t) {
            std::vector<testsupport::LunSetup> luns;
            for (int l = 1; l <= kLunsPerTarget; ++l) {
                luns.push_back({l, (std::uint64_t{64} << 20) * static_cast<std::uint64_t>(l), {}});
            }
            server.addTarget(targetName(t), luns);
        }

        const fs::path host = benchDir() / "host.json";
        std::ofstream(host) << benchsupport::twoPortAdapterHost(2, "LUNW");
        const fs::path templateState = benchDir() / "template-state";
        const fs::path state = benchDir() / "state";
        fs::create_directory(templateState);
        if (Command({tavex, "-i"}, hostWithState(host, templateState)).run() != 0) {
            std::fprintf(stderr, "iscsi_listing_bench: the template state could not be made\n");
            return 1;
        }
        // tavex's template: port 0 with every target as a persistent target.
        const fs::path tavexTemplateState = benchDir() / "tavex-template-state";
        const fs::path tavexState = benchDir() / "tavex-state";
        fs::create_directory(tavexTemplateState);
        for (int t = 0; t < kTargets; ++t) {
            const Command add({tavex, "-pa", "0", server.address(), "-INAME", targetName(t)},
                              hostWithState(host, tavexTemplateState));
            if (add.run() != 0) {
                std::fprintf(stderr, "iscsi_listing_bench: tavex -pa of %s failed\n",
                             targetName(t).c_str());
                return 1;
            }
        }

        // Untimed: both list every LUN.
        const fs::path walkListing = benchDir() / "walk.txt";
        const fs::path lsListing = benchDir() / "iscsi-ls.txt";
        freshState(templateState, state);
        const int walked =
            Command({walker, server.address()}, hostWithState(host, state), walkListing.string())
                        .run() == 0
                ? lineCount(walkListing)
                : -1;
        const std::string url = "iscsi://" + server.portal();
        const int listed = Command({lister, "-s", url}, {}, lsListing.string()).run() == 0
                               ? linesWith(lsListing, "Lun:")
                               : -1;
        if (walked < kTargets * kLunsPerTarget || walked != listed) {
            std::fprintf(stderr,
                         "iscsi_listing_bench: the walk listed %d LUNs and %s -s %d (see %s and "
                         "%s)\n",
                         walked, kListingProgram, listed, walkListing.c_str(), lsListing.c_str());
            return 1;
        }
        const fs::path tavexListing = benchDir() / "tavex-la.txt";
        freshState(tavexTemplateState, tavexState);
        const std::vector<std::string> listAll = {tavex, "-la", "0"};
        // Each target shows its controller (LUN 0) beside its disks, as
        // iscsi-ls does: every line counts, and the disks must be all 64.
        const bool tavexListed =
            Command(listAll, hostWithState(host, tavexState), tavexListing.string()).run() == 0;
        const int shown = tavexListed ? linesWith(tavexListing, "HBA/Target/Lun Number = ") : -1;
        const int disks = tavexListed ? linesWith(tavexListing, "ProdID = VIRTUAL-DISK") : -1;
        if (disks != kTargets * kLunsPerTarget || shown != listed) {
            std::fprintf(stderr,
                         "iscsi_listing_bench: tavex -la 0 listed %d LUNs (%d disks) and %s -s "
                         "%d (see %s and %s)\n",
                         shown, disks, kListingProgram, listed, tavexListing.c_str(),
                         lsListing.c_str());
            return 1;
        }

        const Command walk({walker, server.address()}, hostWithState(host, state));
        const Command list({lister, "-s", url});
        Contender system = runsOf(walk);
        system.prepare = [&](int) { freshState(templateState, state); };
        benchsupport::RatioTable table(
            "LUN listing of a portal with " + std::to_string(kTargets) + " targets of " +
                std::to_string(kLunsPerTarget) + " LUNs (" + std::to_string(walked) +
                " LUNs with the controllers), whole processes (wall-clock time)",
            "adapter walk time / iscsi-ls time", plan);
        table.row("SendTargets + LUN listing / iscsi-ls -s",
                  benchsupport::runPair(runsOf(list), system, plan));

        const Command tavexListAll(listAll, hostWithState(host, tavexState));
        Contender tavexSide = runsOf(tavexListAll);
        tavexSide.prepare = [&](int) { freshState(tavexTemplateState, tavexState); };
        benchsupport::RatioTable tavexTable(
            "Targets and LUNs of a port holding the " + std::to_string(kTargets) +
                " targets as persistent targets (" + std::to_string(shown) +
                " LUNs with the controllers), whole processes (wall-clock time)",
            "tavex -la time / iscsi-ls time", plan);
        tavexTable.row("tavex -la 0 / iscsi-ls -s",
                       benchsupport::runPair(runsOf(list), tavexSide, plan));
        for (const Command *command : {&walk, &list, &tavexListAll}) {
            if (command->failures() == 0) continue;
            std::printf("  (%d runs of %s did not exit with status 0)\n", command->failures(),
                        command->argv()[0].c_str());
            status = 1;
        }
    }
    std::error_code ec;
    fs::remove_all(benchDir(), ec);
    return status;
}
