// End-to-end: the iSNS commands of the built tavex against an iSNS server
// and a tgtd of the test's own, one command per run with a private state
// folder and host. What -isns saves must be what a new tavex process shows
// (-isnsinfo, -isnstable) and uses: the target registered in the server is
// in the new process's target list, and -isns without an address turns
// iSNS off for the process after it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/isns_server.h"
#include "support/run_process.h"
#include "support/target_server.h"
#include "support/tavex_install.h"

namespace fs = std::filesystem;
using testsupport::IsnsServer;
using testsupport::IsnsTargetRegistration;
using testsupport::ProcessResult;
using testsupport::TargetServer;

namespace {

const std::string kTarget = "iqn.2026-12.test.isnscmds:disk";

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

class TavexIsnsCommands : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = IsnsServer::whyUnavailable()) GTEST_SKIP() << *why;
        if (const auto why = TargetServer::whyUnavailable()) GTEST_SKIP() << *why;
        isns_.emplace();
        targets_.emplace();
        targets_->addTarget(kTarget, {{.lun = 1, .sizeBytes = 4u << 20}});
        isns_->registerTarget("storage",
                              IsnsTargetRegistration{kTarget, "", {targets_->portal()}, std::nullopt});
        // A port without IPv6 support that offers iSNS: the -isns form's.
        hostFile_ = tavex_.root() / "host.json";
        std::ofstream(hostFile_) << R"({"adapters": [{"family": "Zelvra",
            "ports": [{"ipv4": "192.0.2.91"}]}]})";
    }
    void TearDown() override {
        targets_.reset();
        isns_.reset();
    }

    ProcessResult run(std::vector<std::string> words) {
        ProcessResult r = tavex_.run(std::move(words), {{"XRM_HOST_FILE", hostFile_.string()}});
        r.out = testsupport::withoutDiscoveryLines(r.out);
        return r;
    }

    testsupport::TavexInstallation tavex_;
    std::optional<IsnsServer> isns_;
    std::optional<TargetServer> targets_;
    fs::path hostFile_;
};

TEST_F(TavexIsnsCommands, TheSavedServerIsShownAndUsedByTheNextProcessAndCanBeTurnedOff) {
    const std::string port = std::to_string(isns_->port());
    const ProcessResult set = run({"-isns", "0", isns_->address(), "-ISNSPORT", port});
    ASSERT_EQ(set.exitStatus, 0) << set.out << set.err;

    const ProcessResult info = run({"-isnsinfo", "0"});
    ASSERT_EQ(info.exitStatus, 0) << info.err;
    EXPECT_TRUE(has(info.out, "inst 0 *** iSNS Settings ***")) << info.out;
    EXPECT_TRUE(has(info.out, "iSNS                     : Enabled.")) << info.out;
    EXPECT_TRUE(has(info.out, isns_->address())) << info.out;
    EXPECT_TRUE(has(info.out, "iSNS Port Number")) << info.out;
    EXPECT_TRUE(has(info.out, port + "\n")) << info.out;

    const ProcessResult table = run({"-isnstable", "0"});
    ASSERT_EQ(table.exitStatus, 0) << table.err;
    EXPECT_TRUE(has(table.out, "=== inst 0 iSNS Supported\n")) << table.out;
    EXPECT_TRUE(has(table.out, "performiSNSDiscovery    : 0x1\n")) << table.out;
    EXPECT_TRUE(has(table.out, "ipAddr.Type             : 0x0\n")) << table.out;
    EXPECT_TRUE(has(table.out, "ipAddr.IPAddress        : \"" + isns_->address() + "\"\n"))
        << table.out;
    char hexPort[16];
    std::snprintf(hexPort, sizeof hexPort, "0x%x", isns_->port());
    EXPECT_TRUE(has(table.out, std::string("PortNumber              : ") + hexPort + "\n"))
        << table.out;

    // The server's target joins the port's targets in the new process.
    const ProcessResult listedOn = run({"-t", "0"});
    ASSERT_EQ(listedOn.exitStatus, 0) << listedOn.err;
    EXPECT_TRUE(has(listedOn.out, kTarget)) << listedOn.out;

    const ProcessResult off = run({"-isns", "0"});
    ASSERT_EQ(off.exitStatus, 0) << off.out << off.err;
    const ProcessResult infoOff = run({"-isnsinfo", "0"});
    ASSERT_EQ(infoOff.exitStatus, 0) << infoOff.err;
    EXPECT_TRUE(has(infoOff.out, "iSNS                     : Disabled.")) << infoOff.out;
    const ProcessResult tableOff = run({"-isnstable", "0"});
    EXPECT_TRUE(has(tableOff.out, "performiSNSDiscovery    : 0x0\n")) << tableOff.out;
    const ProcessResult listedOff = run({"-t", "0"});
    EXPECT_FALSE(has(listedOff.out, kTarget)) << listedOff.out;
}

}  // namespace
