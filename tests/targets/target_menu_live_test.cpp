// The target menu driven from typed input against a tgtd of the test's own:
// a target added at the menu logs in after the exit's save question is
// answered yes, and is gone again when the question is answered no; the
// items whose menus are not installed say so; without a port the menu
// refuses. Skips with the target server's reason where tgtd cannot run.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/session_modes.h"
#include "live_targets_fixture.h"
#include "support/bounded_poll.h"
#include "support/console_input.h"
#include "support/trace_capture.h"
#include "targets/target_menu.h"
#include "targets/target_params.h"
#include "targets_test_support.h"

namespace {

using testsupport::ConsoleInput;
using testsupport::TraceCapture;

constexpr auto kBound = std::chrono::milliseconds(5000);
const char *const kTarget = "iqn.2026-12.test.menu:disk";

class LiveTargetMenuTest : public targetstest::LiveTargetsTest {
protected:
    void SetUp() override {
        LiveTargetsTest::SetUp();
        if (!server_) return;
        tid_ = server_->addTarget(kTarget, {{.lun = 1, .sizeBytes = 4 * kMiB}});
        closeWriter();
        port_ = discover();
        ASSERT_NE(port_, nullptr);
        HBA_setCurrentInstance(0);
        paramSetInteractiveValue("on");
    }
    void TearDown() override {
        paramSetInteractiveValue(nullptr);
        HBATGT_setMenuHooks({});
        LiveTargetsTest::TearDown();
    }
    // Item 6 with the IPv6 question answered no, then the name, the port
    // kept and the address.
    std::string addTyped() const {
        return "6\n\n" + std::string(kTarget) + "\n\n" + server_->address() + "\n";
    }
    bool sessionsAre(size_t count) {
        return testsupport::pollUntil([&] { return server_->sessions(tid_).size() == count; },
                                      kBound);
    }

    hbaEntry_t *port_ = nullptr;
    int tid_ = 0;
};

TEST_F(LiveTargetMenuTest, ATargetAddedAtTheMenuIsSavedWhenTheExitQuestionIsAnsweredYes) {
    ConsoleInput input(addTyped() + "E\nYES\n\n");
    TraceCapture capture;
    EXPECT_EQ(HBATGT_Menu(), 0u);
    const std::string text = capture.text();
    EXPECT_NE(text.find("HBA Target Menu"), std::string::npos) << text;
    EXPECT_NE(text.find("Add A Target"), std::string::npos);
    EXPECT_NE(text.find("IPv6 Target? [off]: "), std::string::npos) << text;
    EXPECT_NE(text.find("Would you like to save the target changes"), std::string::npos) << text;
    EXPECT_TRUE(sessionsAre(1)) << text;
    DEVICEENTRYISCSI running{};
    ASSERT_EQ(XRGetDDBEntry(port_->device, &running, 2), XRMGT_NONE);
    EXPECT_STREQ(running.EntryInfo.iSCSIName, kTarget);
    EXPECT_EQ(TGTParam[TGT_ROW_ISCSI_NAME].value, nullptr);
}

TEST_F(LiveTargetMenuTest, AnsweringNoLeavesTheAdapterAsItWas) {
    ConsoleInput input(addTyped() + "E\nNO\n");
    TraceCapture capture;
    EXPECT_EQ(HBATGT_Menu(), 0u);
    EXPECT_NE(capture.text().find("Would you like to save"), std::string::npos) << capture.text();
    DEVICEENTRYISCSI running{};
    ASSERT_EQ(XRGetDDBEntry(port_->device, &running, 2), XRMGT_NONE);
    EXPECT_EQ(static_cast<uint32_t>(running.DeviceState), XRM_DDB_STATE_UNASSIGNED);
    EXPECT_TRUE(server_->sessions(tid_).empty());
}

TEST_F(LiveTargetMenuTest, ItemsWithoutTheirMenuSaySoAndAnInstalledOneRuns) {
    {
        ConsoleInput input("9\n10\nE\n");
        TraceCapture capture;
        EXPECT_EQ(HBATGT_Menu(), 0u);
        EXPECT_NE(capture.text().find("Target Authentication Menu feature not supported for this "
                                      "release.\n"),
                  std::string::npos)
            << capture.text();
        EXPECT_NE(capture.text().find("Target Discovery Menu feature not supported for this "
                                      "release.\n"),
                  std::string::npos);
        EXPECT_EQ(capture.text().find("Would you like to save"), std::string::npos)
            << "nothing pending, no question";
    }
    static int discoveryRuns = 0;
    HBATGT_MenuHooks hooks{};
    hooks.discoveryMenu = [] {
        ++discoveryRuns;
        return 0u;
    };
    HBATGT_setMenuHooks(hooks);
    ConsoleInput input("10\nE\n");
    EXPECT_EQ(HBATGT_Menu(), 0u);
    EXPECT_EQ(discoveryRuns, 1);
}

TEST_F(LiveTargetMenuTest, WithoutAPortTheMenuRefuses) {
    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    ConsoleInput input("\n");
    TraceCapture capture;
    EXPECT_EQ(HBATGT_Menu(), NARL_STATUS_CORE_ERR_NO_HBA);
    EXPECT_NE(capture.text().find("No HBAs Detected in system\n\n"), std::string::npos);
}

}  // namespace
