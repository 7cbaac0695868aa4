// End-to-end: the target and LUN commands of the built tavex against a
// tgtd of the test's own, one command per run with a private state folder
// and host. Each change (add, bind, unbind, disable, enable, a parameter set
// by name) must be what a new tavex process sees, and what tgtd sees of the
// adapter's sessions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/bounded_poll.h"
#include "support/run_process.h"
#include "support/target_server.h"
#include "support/tavex_install.h"

namespace fs = std::filesystem;
using testsupport::ChildProcess;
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

// tavex run with its standard input on a pipe the test holds, so that the
// run waits at its step pause (-PA) until release().
class PausedRun {
public:
    PausedRun(const testsupport::TavexInstallation &tavex, std::vector<std::string> words,
              const std::map<std::string, std::string> &extra)
        : fifo_(tavex.root() / ("pause-" + std::to_string(++runs_))) {
        if (mkfifo(fifo_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        std::map<std::string, std::string> env = {{"XRM_STATE_DIR", tavex.stateDir().string()},
                                                  {"HOME", tavex.root().string()}};
        env.insert(extra.begin(), extra.end());
        std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" < \"" + fifo_.string() + "\"",
                                         (tavex.bin() / "tavex").string()};
        argv.insert(argv.end(), words.begin(), words.end());
        child_ = std::make_unique<ChildProcess>(argv, tavex.work(), env);
        // Opening for reading and writing never blocks, whenever the shell
        // opens its end.
        fd_ = open(fifo_.c_str(), O_RDWR);
    }
    ~PausedRun() {
        if (fd_ >= 0) close(fd_);
        std::error_code ignored;
        fs::remove(fifo_, ignored);
    }
    PausedRun(const PausedRun &) = delete;
    PausedRun &operator=(const PausedRun &) = delete;

    // Answers the pauses and waits for the end of the run.
    ProcessResult release() {
        const std::string answers(8, '\n');
        if (fd_ >= 0 && write(fd_, answers.data(), answers.size()) < 0) {
            close(fd_);
            fd_ = -1;
        }
        ProcessResult r = child_->wait();
        r.out = testsupport::withoutDiscoveryLines(r.out);
        return r;
    }

private:
    static inline int runs_ = 0;
    fs::path fifo_;
    std::unique_ptr<ChildProcess> child_;
    int fd_ = -1;
};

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
    }
    void TearDown() override { server_.reset(); }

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

    // The LUNs with the sizes of tgtd's backing files, the run held at its
    // step pause until released.
    {
        PausedRun lunRun(tavex_, {"-l", "0", "2", "-PA"}, environment());
        const ProcessResult luns = lunRun.release();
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
    EXPECT_TRUE(server_->sessions(tid_).empty());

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
