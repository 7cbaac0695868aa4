// End-to-end: the target and LUN commands of the built tavex against a
// tgtd of the test's own, one command per run with a private state folder
// and host. Each change (add, bind, unbind, disable, enable, a parameter set
// by name) must be what a new tavex process sees, and what tgtd sees of the
// adapter's sessions.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/bounded_poll.h"
#include "support/held_tavex_run.h"
#include "support/run_process.h"
#include "support/target_server.h"
#include "support/tavex_install.h"
#include "xrm/xrm.h"
#include "xrm/xrm_control.h"

namespace fs = std::filesystem;
using testsupport::HeldTavexRun;
using testsupport::pollUntil;
using testsupport::ProcessResult;
using testsupport::TargetServer;

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
// How long a tavex run may take to reach a state: generous, since a
// sanitizer build under a full parallel test run starts, discovers and logs
// in slowly (a poll returns as soon as the state is reached).
constexpr auto kBound = std::chrono::milliseconds(60000);
const std::string kTarget = "iqn.2026-12.test.tgtcmds:disk";
const std::string kOther = "iqn.2026-12.test.tgtcmds:spare";

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

class TavexTargetCommands : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = TargetServer::whyUnavailable()) GTEST_SKIP() << *why;
        server_.emplace();
        tid_ = server_->addTarget(kTarget, {{.lun = 1, .sizeBytes = 4 * kMiB},
                                            {.lun = 2, .sizeBytes = 12 * kMiB}});
        otherTid_ = server_->addTarget(kOther, {{.lun = 1, .sizeBytes = 8 * kMiB}});
        hostFile_ = tavex_.root() / "host.json";
        std::ofstream(hostFile_) << R"({"adapters": [{"family": "7330", "serial": "DA75001101",
            "ports": [{"ipv4": "192.0.2.90"}]}]})";
        xrm::control::useStateDir(tavex_.stateDir().string());
        xrm::control::useHostFile(hostFile_.string());
    }
    void TearDown() override {
        if (!server_) return;
        server_.reset();
        xrm::control::useBuiltInHost();
    }

    std::map<std::string, std::string> environment() const {
        return {{"XRM_HOST_FILE", hostFile_.string()}};
    }
    ProcessResult run(std::vector<std::string> words) {
        ProcessResult r = tavex_.run(std::move(words), environment());
        r.out = testsupport::withoutDiscoveryLines(r.out);
        return r;
    }

    testsupport::TavexInstallation tavex_;
    std::optional<TargetServer> server_;
    int tid_ = 0;
    int otherTid_ = 0;
    fs::path hostFile_;
};

// The target lines of the -ts listing: "<id> <name> <state>" per target.
std::vector<std::string> listed(const std::string &out) {
    static const std::regex line(
        R"(Target ID: (\d+) +hba_no: \d+ +IP: \S+ +Port: \d+ TGT Instance #: \d+\n)"
        R"( +ISCSI Name: ([^\n]*)\n +Alias: [^\n]*\n +State: ([^\n]*)\n)");
    std::vector<std::string> targets;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
         ++it)
        targets.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str());
    return targets;
}

TEST_F(TavexTargetCommands, AddListBindUnbindDisableAndEnableAreSeenByTheNextProcess) {
    // The add by address and name writes the target, which logs in to tgtd.
    const ProcessResult added = run({"-pa", "0", server_->address(), "-INAME", kTarget});
    ASSERT_EQ(added.exitStatus, 0) << added.out << added.err;
    EXPECT_TRUE(has(added.out, "Done with saving modified target entries.")) << added.out;
    ProcessResult shown = run({"-ts", "0"});
    ASSERT_EQ(shown.exitStatus, 0) << shown.err;
    EXPECT_EQ(listed(shown.out), std::vector<std::string>{"2 " + kTarget + " Session Active"})
        << shown.out;

    // The LUNs with the sizes of tgtd's backing files, from a run held after
    // its login (-PA only sets the pause option: a run with command words
    // never pauses). While it is held, tgtd lists its session of the
    // target, the port's; the sessions of the earlier runs ended with them.
    {
        EXPECT_TRUE(pollUntil([&] { return server_->sessions(tid_).empty(); }, kBound))
            << "tgtd still lists the session of an ended run";
        HeldTavexRun lunRun(tavex_, {"-l", "0", "2", "-PA"}, environment());
        EXPECT_TRUE(lunRun.held());
        const std::string login = lunRun.waitForLogin(0, 2, kTarget);
        EXPECT_TRUE(has(login, ": logged in")) << login << "\n" << lunRun.trace();
        // tgtd has made the session before it answers the login; the poll
        // only bounds a slow listing (within the held run's wait).
        pollUntil([&] { return !server_->sessions(tid_).empty(); }, HeldTavexRun::kLoginBound);
        const std::vector<testsupport::TargetSession> sessions = server_->sessions(tid_);
        const ProcessResult luns = lunRun.release();
        ASSERT_EQ(sessions.size(), 1U) << "tgtd lists the session of the held run";
        EXPECT_EQ(sessions[0].initiatorName, testsupport::portIscsiName(0)) << "the session is the port's";
        EXPECT_EQ(luns.exitStatus, 0) << luns.err;
        for (const char *text : {"HBA/Target/Lun Number = 0/2/1\n", "   LunSize = 0.004 GB\n",
                                 "HBA/Target/Lun Number = 0/2/2\n", "   LunSize = 0.012 GB\n",
                                 "   ProdID = VIRTUAL-DISK    \n"})
            EXPECT_TRUE(has(luns.out, text)) << text << luns.out;
    }
    const ProcessResult oneLun = run({"-l", "0", "2", "2"});
    EXPECT_EQ(oneLun.exitStatus, 0) << oneLun.err;
    EXPECT_TRUE(has(oneLun.out, "   LunSize = 0.012 GB\n")) << oneLun.out;
    EXPECT_FALSE(has(oneLun.out, "0/2/1")) << oneLun.out;

    // A nameless add is a send target: tgtd's other target is discovered
    // into the dynamic range, and binding makes it persistent.
    ASSERT_EQ(run({"-pa", "0", server_->address()}).exitStatus, 0);
    shown = run({"-ts", "0"});
    EXPECT_EQ(listed(shown.out), (std::vector<std::string>{"2 " + kTarget + " Session Active",
                                                            "3  No Connection",
                                                            "64 " + kOther + " Session Active"}))
        << shown.out;
    const ProcessResult bound = run({"-pb", "0", "64"});
    ASSERT_EQ(bound.exitStatus, 0) << bound.out << bound.err;
    shown = run({"-ps", "0"});
    EXPECT_TRUE(has(shown.out, kOther)) << "the bound target is persistent\n" << shown.out;
    shown = run({"-ts", "0"});
    const std::vector<std::string> afterBind = listed(shown.out);
    EXPECT_EQ(std::count(afterBind.begin(), afterBind.end(), "4 " + kOther + " Session Active"), 1)
        << shown.out;

    // Unbinding removes the target from the adapter and its session from tgtd.
    const ProcessResult unbound = run({"-pu", "0", "2"});
    ASSERT_EQ(unbound.exitStatus, 0) << unbound.out << unbound.err;
    shown = run({"-ts", "0"});
    for (const std::string &target : listed(shown.out))
        EXPECT_FALSE(has(target, kTarget)) << shown.out;
    EXPECT_TRUE(pollUntil([&] { return server_->sessions(tid_).empty(); }, kBound))
        << "tgtd still lists a session of the unbound target";

    // Disable, then enable, the bound target.
    const ProcessResult disabled = run({"-pdt", "0", "4"});
    ASSERT_EQ(disabled.exitStatus, 0) << disabled.out << disabled.err;
    shown = run({"-ts", "0", "4"});
    EXPECT_EQ(listed(shown.out), std::vector<std::string>{"4 " + kOther + " No Connection"})
        << shown.out;
    const ProcessResult enabled = run({"-pet", "0", "4"});
    ASSERT_EQ(enabled.exitStatus, 0) << enabled.out << enabled.err;
    shown = run({"-ts", "0", "4"});
    EXPECT_EQ(listed(shown.out), std::vector<std::string>{"4 " + kOther + " Session Active"})
        << shown.out;
}

// The keep-alive row of target id as -t shows it.
std::string keepAliveShown(const std::string &out) {
    static const std::regex row(R"(TGT_KeepAliveTimeout[^\n]*?(\d+)\n)");
    std::smatch m;
    return std::regex_search(out, m, row) ? m[1].str() : "";
}

TEST_F(TavexTargetCommands, ATargetParameterSetByNameIsWhatTheNextProcessShows) {
    const ProcessResult added = run({"-pa", "0", server_->address(), "-INAME", kTarget});
    ASSERT_EQ(added.exitStatus, 0) << added.out << added.err;
    ProcessResult shown = run({"-t", "0", "2"});
    ASSERT_EQ(shown.exitStatus, 0) << shown.out << shown.err;
    const std::string before = keepAliveShown(shown.out);
    ASSERT_FALSE(before.empty()) << shown.out;
    ASSERT_NE(before, "37");

    const ProcessResult changed = run({"-tc", "0", "2", "TGTKATO", "37"});
    ASSERT_EQ(changed.exitStatus, 0) << changed.out << changed.err;
    EXPECT_TRUE(has(changed.out, kTarget)) << changed.out;
    shown = run({"-t", "0", "2"});
    ASSERT_EQ(shown.exitStatus, 0) << shown.out << shown.err;
    EXPECT_EQ(keepAliveShown(shown.out), "37") << shown.out;

    // A value the row cannot take changes nothing and fails the run.
    const ProcessResult refused = run({"-tc", "0", "2", "TGTKATO", "3x7"});
    EXPECT_NE(refused.exitStatus, 0) << refused.out << refused.err;
    shown = run({"-t", "0", "2"});
    EXPECT_EQ(keepAliveShown(shown.out), "37") << shown.out;
}

}  // namespace
