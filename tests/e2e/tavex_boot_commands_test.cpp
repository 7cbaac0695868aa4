// End-to-end: the boot-setting commands of the built tavex against a tgtd
// of the test's own, one command per run with a private state folder and
// host. A boot target chosen on the command line is what a new process
// shows; while boot is enabled the target cannot be removed; once the mode
// is Disabled it can, and the boot code forgets it; an erased boot-code
// image is reported as not loaded by the next process.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/target_server.h"
#include "support/tavex_install.h"

namespace fs = std::filesystem;
using testsupport::ProcessResult;
using testsupport::TargetServer;

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
const std::string kTarget = "iqn.2026-12.test.bootcmds:disk";

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

class TavexBootCommands : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = TargetServer::whyUnavailable()) GTEST_SKIP() << *why;
        server_.emplace();
        server_->addTarget(kTarget, {{.lun = 1, .sizeBytes = 4 * kMiB},
                                     {.lun = 2, .sizeBytes = 8 * kMiB}});
        hostFile_ = tavex_.root() / "host.json";
        std::ofstream(hostFile_) << R"({"adapters": [{"family": "7330", "serial": "DA75001201",
            "bootCode": {"kind": "bios", "version": "2.10", "versionText": "2.10.0007"},
            "ports": [{"ipv4": "192.0.2.91"}]}]})";
    }
    void TearDown() override { server_.reset(); }

    ProcessResult run(std::vector<std::string> words) {
        ProcessResult r = tavex_.run(std::move(words), {{"XRM_HOST_FILE", hostFile_.string()}});
        r.out = testsupport::withoutDiscoveryLines(r.out);
        return r;
    }

    // The ID -ts gives the target of that name.
    std::string targetId(const std::string &name) {
        const ProcessResult shown = run({"-ts", "0"});
        EXPECT_EQ(shown.exitStatus, 0) << shown.err;
        const std::regex line(R"(Target ID: (\d+) +hba_no: \d+[^\n]*\n +ISCSI Name: )" + name);
        std::smatch found;
        if (!std::regex_search(shown.out, found, line)) return {};
        return found[1].str();
    }

    testsupport::TavexInstallation tavex_;
    std::optional<TargetServer> server_;
    fs::path hostFile_;
};

TEST_F(TavexBootCommands, ABootTargetIsShownProtectedWhileEnabledAndForgottenWhenRemoved) {
    const ProcessResult added = run({"-pa", "0", server_->address(), "-INAME", kTarget});
    ASSERT_EQ(added.exitStatus, 0) << added.out << added.err;
    const std::string tgt = targetId(kTarget);
    ASSERT_FALSE(tgt.empty());

    ProcessResult r = run({"-bootcodemode", "0", "2"});
    ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
    r = run({"-pbootcode", "0", tgt, "1"});
    ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;

    ProcessResult shown = run({"-binfo", "0"});
    ASSERT_EQ(shown.exitStatus, 0) << shown.err;
    // The display's "Primary Target ID:   %-3d   LUN: %-3d" with the slot and LUN 1.
    char line[64];
    std::snprintf(line, sizeof line, "Primary Target ID:   %-3d   LUN: %-3d\n", std::stoi(tgt), 1);
    const std::string primaryLine = line;
    EXPECT_TRUE(has(shown.out, primaryLine)) << shown.out;
    EXPECT_TRUE(has(shown.out, "Mode: Manual")) << shown.out;

    // Boot is enabled: the boot target stays.
    r = run({"-pu", "0", tgt});
    EXPECT_EQ(r.exitStatus, 100) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "Bootcode BOOT is Enabled and the selected target is either\n"
                           "the Primary or Secondary BOOT target.\n"
                           "Removing it is not permitted.\n"))
        << r.out;
    EXPECT_EQ(targetId(kTarget), tgt);
    EXPECT_TRUE(has(run({"-binfo", "0"}).out, primaryLine));

    // Disabled: the removal goes, and the boot code no longer names it.
    r = run({"-bootcodemode", "0", "1"});
    ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
    r = run({"-pu", "0", tgt});
    EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
    EXPECT_EQ(targetId(kTarget), "");
    shown = run({"-binfo", "0"});
    EXPECT_EQ(shown.exitStatus, 0) << shown.err;
    EXPECT_TRUE(has(shown.out, "Mode: Disabled")) << shown.out;
    EXPECT_TRUE(has(shown.out, "Primary Target ID:   NA   \n")) << shown.out;

    // The image erased: the next process finds none.
    r = run({"-rmbootcode", "0"});
    EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
    shown = run({"-binfo", "0"});
    EXPECT_EQ(shown.exitStatus, 0) << shown.err;
    EXPECT_TRUE(has(shown.out, "BIOS/UEFI is not loaded on this Port.\n")) << shown.out;
}

}  // namespace
