// A boot target of a port against a tgtd of the test's own: a target with
// two LUNs chosen as primary boot target (on the command line and at the
// console) and saved is there for a fresh read of the adapter; while boot is
// enabled the target cannot be deleted, and once the mode is Disabled it can,
// which also clears the boot target. Skips with the target server's reason
// where tgtd cannot run.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/session_modes.h"
#include "hba/boot_code.h"
#include "hba/boot_state.h"
#include "live_targets_fixture.h"
#include "settings/boot_settings.h"
#include "support/console_input.h"
#include "support/trace_capture.h"
#include "targets/target_operations.h"
#include "targets/target_save.h"
#include "targets_test_support.h"

namespace {

using testsupport::ConsoleInput;
using testsupport::TraceCapture;

constexpr const char *kTarget = "iqn.2026-12.test.boot:two-luns";
constexpr uint32_t kSlot = 3;

BOOTCODEDATA storedBoot() {
    BOOTCODEDATA boot{};
    XRMGT_HANDLE h = 0;
    EXPECT_EQ(XROpenDeviceiSCSI(0, &h), XRMGT_NONE);
    EXPECT_EQ(XRGetBootcodeInfo(h, &boot), XRMGT_NONE);
    XRCloseDeviceiSCSI(h);
    return boot;
}

class LiveBootTargetTest : public targetstest::LiveTargetsTest {
protected:
    void SetUp() override {
        LiveTargetsTest::SetUp();
        if (!server_) return;
        // The fixture's 7330 adapter, with a boot code that has DHCP settings.
        xrm::control::useHostText(R"({"adapters": [{"family": "7330",
            "bootCode": {"kind": "bios", "version": "2.10", "versionText": "2.10.0007"}}]})");
        server_->addTarget(kTarget, {{.lun = 1, .sizeBytes = 4 * kMiB}, {.lun = 2, .sizeBytes = 4 * kMiB}});
        writeEntry(kSlot, served(kTarget));
        closeWriter();
        port_ = discover();
        ASSERT_NE(port_, nullptr);
        HBA_setCurrentInstance(0);
        paramSetInteractiveValue("on");
        ASSERT_NE(port_->TgtTbl, nullptr);
        ASSERT_NE(port_->TgtTbl[kSlot].dev, nullptr);
    }
    void TearDown() override {
        paramSetInteractiveValue(nullptr);
        hbaBootcode_clearResetBlocked();
        LiveTargetsTest::TearDown();
    }
    BOOTCODEDATA &boot() { return port_->BootcodeInfo.BootcodeData; }

    hbaEntry_t *port_ = nullptr;
};

TEST_F(LiveBootTargetTest, APrimaryBootTargetIsSavedAndProtectedWhileBootIsEnabled) {
    TraceCapture capture;
    EXPECT_EQ(hbaBootcode_SetXXTgtLun_cl(port_, kSlot, 1, &port_->BootcodeInfo.modified,
                                         &boot().PriID, boot().PriLUN),
              0u);
    EXPECT_EQ(capture.text().find("Lun information is not available"), std::string::npos)
        << "LUN 1 is one of the target's";
    ASSERT_EQ(setBootcodeFlags(port_, 2), 0u);  // Manual: boot enabled
    ASSERT_EQ(hbaBootcode_IsEnabled(port_), 1);
    EXPECT_NE(hbaTgt_checkChanges(0) + hbaBootcode_checkChanges(0), 0);
    EXPECT_EQ(hbaTgt_saveToFlashByInst(0), 0u);
    EXPECT_EQ(port_->BootcodeInfo.modified, 0);

    const BOOTCODEDATA stored = storedBoot();
    EXPECT_EQ(+stored.PriID, 0x80 | static_cast<int>(kSlot));
    EXPECT_EQ(+stored.PriLUN[0], 1);
    EXPECT_EQ(stored.Flags >> 8, 1) << "mode Manual";
    ASSERT_EQ(HBA_RefreshByInst(0), 0u);
    port_ = HBA_getHBAByInst(0);
    ASSERT_NE(port_, nullptr);
    EXPECT_EQ(+boot().PriID, 0x80 | static_cast<int>(kSlot));
    if (port_->TgtTbl == nullptr) HBA_LoadDDBs(0, 'r');
    ASSERT_NE(port_->TgtTbl, nullptr);

    // Boot is enabled: the boot target stays.
    {
        ConsoleInput input(std::to_string(kSlot) + "\n\n\n");
        capture.clear();
        EXPECT_NE(HBATGT_TgtDelete(), 0u);
        EXPECT_NE(capture.text().find("Removing it is not permitted.\n"), std::string::npos)
            << capture.text();
    }
    ASSERT_NE(port_->TgtTbl[kSlot].dev, nullptr);
    EXPECT_EQ(port_->TgtTbl[kSlot].modified, 0u);
    EXPECT_EQ(+boot().PriID, 0x80 | static_cast<int>(kSlot));

    // Mode Disabled: the delete goes ahead and takes the boot target with it.
    ASSERT_EQ(setBootcodeFlags(port_, 1), 0u);
    ASSERT_EQ(hbaBootcode_IsEnabled(port_), 0);
    {
        ConsoleInput input(std::to_string(kSlot) + "\n\n\n");
        EXPECT_EQ(HBATGT_TgtDelete(), 0u);
    }
    EXPECT_TRUE(port_->TgtTbl[kSlot].dev == nullptr || port_->TgtTbl[kSlot].modified == 1);
    EXPECT_EQ(+boot().PriID, 0);
    EXPECT_EQ(port_->BootcodeInfo.modified, 1);
}

TEST_F(LiveBootTargetTest, TheConsoleChoiceListsTheLunsAndTakesAllAsLunZero) {
    TraceCapture capture;
    ConsoleInput input(std::to_string(kSlot) + "\nALL\n\n");
    EXPECT_EQ(hbaBootcode_SetPri(), 0u) << capture.text();
    EXPECT_NE(capture.text().find("Enter a LUN Number[0,1,2,(default 0)]:"), std::string::npos)
        << capture.text();
    EXPECT_EQ(+boot().PriID, 0x80 | static_cast<int>(kSlot));
    for (uint8_t byte : boot().PriLUN) EXPECT_EQ(+byte, 0);
    EXPECT_EQ(port_->BootcodeInfo.modified, 1);

    // A LUN the target does not have is stored only when the user insists.
    input.feed(std::to_string(kSlot) + "\n7\nno\n");
    EXPECT_EQ(hbaBootcode_SetSec(), 0u);
    EXPECT_EQ(+boot().SecID, 0);
    input.feed(std::to_string(kSlot) + "\n7\nyes\n");
    EXPECT_EQ(hbaBootcode_SetSec(), 0u);
    EXPECT_EQ(+boot().SecID, 0x80 | static_cast<int>(kSlot));
    EXPECT_EQ(+boot().SecLUN[0], 7);
}

TEST_F(LiveBootTargetTest, TheCommandLineRefusesSlotsItCannotStore) {
    for (uint32_t slot : {4u, 200u}) {  // empty; beyond the boot byte's seven bits
        SCOPED_TRACE(slot);
        port_->BootcodeInfo.modified = 0;
        EXPECT_EQ(hbaBootcode_SetXXTgtLun_cl(port_, slot, 0, &port_->BootcodeInfo.modified,
                                             &boot().PriID, boot().PriLUN),
                  NARL_STATUS_CORE_ERR_TGT_INV);
        EXPECT_EQ(+boot().PriID, 0);
        EXPECT_EQ(port_->BootcodeInfo.modified, 0);
    }
    TraceCapture capture;
    EXPECT_EQ(hbaBootcode_SetXXTgtLun_cl(port_, kSlot, 9, &port_->BootcodeInfo.modified,
                                         &boot().SecID, boot().SecLUN),
              0u);
    EXPECT_NE(capture.text().find("Lun information is not available for selection, proceeding anyway.\n"),
              std::string::npos);
    EXPECT_EQ(+boot().SecLUN[0], 9);
}

}  // namespace
