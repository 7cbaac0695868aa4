// The target operations against a tgtd of the test's own: an added target
// logs in at the save and a second one of the same name is refused without
// leaving anything behind; a target found by a persistent send target is
// bound into the persistent range; delete one and all; disable and enable.
// Skips with the target server's reason where tgtd cannot run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/session_modes.h"
#include "hba/initfw_image.h"
#include "live_targets_fixture.h"
#include "support/bounded_poll.h"
#include "support/console_input.h"
#include "support/trace_capture.h"
#include "targets/target_operations.h"
#include "targets/target_params.h"
#include "targets/target_save.h"
#include "targets_test_support.h"

namespace {

using testsupport::ConsoleInput;
using testsupport::TraceCapture;

// Drives the bind, add, delete, disable and enable operations of one discovered port against a
// real target server and reads the outcome in three places: the port's table, the adapter's
// running entry and the server's session list. A test first writes the entries it needs, then
// calls start(), which closes the writer and discovers the port. Add, bind and delete change
// nothing but the table until save() carries the change to the adapter; disable and enable act at
// once. Sessions come and go with a delay, so their counts are polled, while table and running
// entries are read directly.
constexpr auto kBound = std::chrono::milliseconds(5000);
const char *const kTargetA = "iqn.2026-12.test.ops:disk-a";
const char *const kTargetB = "iqn.2026-12.test.ops:disk-b";

class LiveTargetOperationsTest : public targetstest::LiveTargetsTest {
protected:
    // A skip in the base SetUp ends that function alone, so control comes back here with no
    // server. The null check keeps the two addTarget calls from running then.
    void SetUp() override {
        LiveTargetsTest::SetUp();
        if (!server_) return;
        tidA_ = server_->addTarget(kTargetA, {{.lun = 1, .sizeBytes = 4 * kMiB}});
        tidB_ = server_->addTarget(kTargetB, {{.lun = 1, .sizeBytes = 4 * kMiB}});
    }
    // Clears the interactive value before the base takes the port down, so that a mode set during
    // an operation does not reach the next test.
    void TearDown() override {
        paramSetInteractiveValue(nullptr);
        LiveTargetsTest::TearDown();
    }
    // Call this after the last writeEntry, because it closes the writer before it discovers the
    // port. The null check is an EXPECT since the ASSERT macros need a function returning void.
    // Instance 0 is made current, as the operations here are called for it or prompt for the
    // current port.
    hbaEntry_t &start() {
        closeWriter();
        hbaEntry_t *port = discover();
        EXPECT_NE(port, nullptr);
        HBA_setCurrentInstance(0);
        return *port;
    }
    // Writes the table's modified slots to the adapter; logins and logouts asked for by an add, a
    // bind or a delete start here.
    uint32_t save(hbaEntry_t &port) { return hbaTgt_saveTgtsByHBA(&port, port.device, 0); }
    // Polls for an exact count for up to five seconds. A count of 0 therefore waits for a logout
    // to finish, where a single look could still see the old session.
    bool sessionsAre(int tid, size_t count) {
        return testsupport::pollUntil([&] { return server_->sessions(tid).size() == count; },
                                      kBound);
    }
    // Reads the entry from the adapter, not from TgtTbl, so it shows what a save really wrote. If
    // the read fails, the failure is recorded and a zeroed entry comes back.
    DEVICEENTRYISCSI runningEntry(hbaEntry_t &port, uint32_t index) {
        DEVICEENTRYISCSI e{};
        EXPECT_EQ(XRGetDDBEntry(port.device, &e, index), XRMGT_NONE);
        return e;
    }
    // The command line's add: the name row, then the add with the address.
    uint32_t addNamed(const char *name) {
        // The name is parked in the global parameter table and the add picks it up from there, so
        // this has to come before HBATGT_addTarget.
        EXPECT_EQ(cl_setTgtParam("TGTINAME", name), 0u);
        return HBATGT_addTarget(0, server_->address().c_str());
    }

    int tidA_ = 0;
    int tidB_ = 0;
};

TEST_F(LiveTargetOperationsTest, AnAddedTargetLogsInAtTheSaveAndItsNameCannotBeAddedAgain) {
    hbaEntry_t &port = start();
    ASSERT_EQ(addNamed(kTargetA), 0u);
    // With no entries written beforehand, slot 2 is the first one an add hands out. The entry is
    // complete in the table, but modified is still 1 because the adapter has not seen it.
    ASSERT_NE(port.TgtTbl[2].dev, nullptr);
    EXPECT_EQ(port.TgtTbl[2].modified, 1u);
    EXPECT_STREQ(port.TgtTbl[2].dev->EntryInfo.iSCSIName, kTargetA);
    EXPECT_TRUE(server_->sessions(tidA_).empty()) << "nothing is written before the save";
    ASSERT_EQ(save(port), 0u);
    EXPECT_TRUE(sessionsAre(tidA_, 1));
    EXPECT_EQ(static_cast<uint32_t>(runningEntry(port, 2).DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);

    TraceCapture capture;
    // Two blanks before the name and one after: the comparison ignores them, yet the message
    // repeats the text exactly as it was given.
    const std::string padded = std::string("  ") + kTargetA + " ";
    EXPECT_EQ(addNamed(padded.c_str()), NARL_STATUS_CORE_ERR_INV);
    EXPECT_EQ(capture.text(), "Target with iSCSI name: " + padded + " ALREADY exists.\n");
    // The refused add has taken slot 3 and leaves an unassigned entry in it. The next save must
    // handle that entry as a removal, so slot 3 stays unassigned on the adapter too.
    ASSERT_NE(port.TgtTbl[3].dev, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(port.TgtTbl[3].dev->DeviceState), XRM_DDB_STATE_UNASSIGNED) << "a removal, not a target";
    EXPECT_EQ(save(port), 0u);
    EXPECT_EQ(static_cast<uint32_t>(runningEntry(port, 3).DeviceState), XRM_DDB_STATE_UNASSIGNED);
    EXPECT_TRUE(sessionsAre(tidA_, 1)) << "the first target is untouched";
    EXPECT_EQ(TGTParam[TGT_ROW_ISCSI_NAME].value, nullptr) << "no value outlives the add";
}

TEST_F(LiveTargetOperationsTest, AnIpv4TargetNeedsThePortsAddressAnIpv6OneDoesNot) {
    hbaEntry_t &port = start();
    ASSERT_NE(port.IFW, nullptr);
    // Zeroing the four IPv4 bytes makes the port count as not configured. The refusal comes before
    // a slot is taken, which the empty slot list below confirms.
    std::memset(port.IFW->IFW_image.IPAddr.IPAddress, 0, 4);
    TraceCapture capture;
    EXPECT_EQ(addNamed(kTargetA), NARL_STATUS_CORE_ERR_INV);
    EXPECT_EQ(capture.text(), "IP settings must be configured prior to adding a target.\n");
    EXPECT_EQ(filledSlots(port), std::vector<uint32_t>{});
    ASSERT_EQ(HBA_isIPv6Supported(0), 1) << "the 7330 port takes IPv6";
    EXPECT_EQ(cl_setTgtParam("TGTINAME_IPv6", kTargetB), 0u);
    // No save follows in this test, so this address is never contacted; the IPv6 option bit in the
    // new entry is what counts. The port's IPv4 address is still zero here.
    EXPECT_EQ(HBATGT_addTarget(0, "fe80::20e:1eff:fe00:1"), 0u);
    ASSERT_NE(port.TgtTbl[2].dev, nullptr);
    EXPECT_NE(static_cast<uint32_t>(port.TgtTbl[2].dev->Options) & XRM_DDB_OPT_IPV6, 0u);
    EXPECT_EQ(HBATGT_addTarget(0, "not-an-address"), NARL_STATUS_CORE_ERR_INV);
    EXPECT_EQ(HBATGT_addTarget(0, ""), NARL_STATUS_CORE_ERR_INV);
}

TEST_F(LiveTargetOperationsTest, ATargetFoundByASendTargetIsBoundIntoThePersistentRange) {
    // Entry 7 is the send target. What it discovers appears in the dynamic slots from 64 up, not
    // in the persistent range below.
    writeEntry(7, served(""));
    hbaEntry_t &port = start();
    int32_t dynamic = -1;
    // The slot number is searched for rather than assumed. It stays -1 when the name is not found,
    // which the ASSERT_GE turns into a clear failure before the number is typed at the prompt.
    for (uint32_t i = 64; i < HBA_MAX_TARGETS; ++i)
        if (nameIn(port, i) == kTargetA) dynamic = static_cast<int32_t>(i);
    ASSERT_GE(dynamic, 64) << "the send target found the target";
    ASSERT_TRUE(sessionsAre(tidA_, 1));

    ConsoleInput input(std::to_string(dynamic) + "\n");
    TraceCapture capture;
    EXPECT_EQ(HBATGT_TgtPersist(), 0u);
    ASSERT_NE(port.TgtTbl[2].dev, nullptr) << capture.text();
    EXPECT_EQ(nameIn(port, 2), kTargetA);
    // A bound target stands on its own, so its link is cleared, while the dynamic slot records in
    // newIndex that the entry went to slot 2.
    EXPECT_EQ(static_cast<uint32_t>(port.TgtTbl[2].dev->DDBLink), XRM_DDB_LINK_NONE);
    EXPECT_EQ(port.TgtTbl[dynamic].newIndex, 2u);
    ASSERT_EQ(save(port), 0u);
    const DEVICEENTRYISCSI bound = runningEntry(port, 2);
    EXPECT_STREQ(bound.EntryInfo.iSCSIName, kTargetA);
    EXPECT_EQ(static_cast<uint32_t>(bound.DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
    EXPECT_EQ(static_cast<uint32_t>(bound.DDBLink), XRM_DDB_LINK_NONE);
    DEVICEENTRYISCSI flash{};
    // The flash copy is read as well as the running one, since a bind that reached just the
    // running entry would not be persistent.
    ASSERT_EQ(XRGetInitialDDBEntry(port.device, &flash, 2, 0), XRMGT_NONE);
    EXPECT_STREQ(flash.EntryInfo.iSCSIName, kTargetA);
    EXPECT_TRUE(testsupport::pollUntil([&] { return !server_->sessions(tidA_).empty(); }, kBound));
}

TEST_F(LiveTargetOperationsTest, DeleteOneThenAllKeepingTheBootTargetWhileBootIsOn) {
    writeEntry(2, served(kTargetA));
    writeEntry(3, served(kTargetB));
    hbaEntry_t &port = start();
    ASSERT_TRUE(sessionsAre(tidA_, 1));
    ASSERT_TRUE(sessionsAre(tidB_, 1));
    {
        ConsoleInput input("3\n");
        TraceCapture capture;
        EXPECT_EQ(HBATGT_TgtDelete(), 0u);
    }
    // The delete merely marks slot 3 as unassigned in the table. The session to the second target
    // ends with the save that follows.
    EXPECT_EQ(static_cast<uint32_t>(port.TgtTbl[3].dev->DeviceState), XRM_DDB_STATE_UNASSIGNED);
    ASSERT_EQ(save(port), 0u);
    EXPECT_TRUE(sessionsAre(tidB_, 0));
    EXPECT_TRUE(sessionsAre(tidA_, 1));
    // While boot from the port is on, its boot target is reported and kept.
    BOOTCODEDATA &boot = port.BootcodeInfo.BootcodeData;
    // The boot settings are copied first because the last part of the test needs them back to show
    // that slot 2 can be deleted after all.
    const BOOTCODEDATA bootBefore = boot;
    // The value is 0x82: the low bits name slot 2 and bit 0x80 goes with them. Together with
    // BootEnable this makes slot 2 the boot target that delete all has to keep.
    boot.PriID = 0x80 | 2;
    boot.BootEnable = 1;
    {
        ConsoleInput input("all\n\n");
        TraceCapture capture;
        EXPECT_EQ(HBATGT_TgtDelete(), 0u);
        EXPECT_NE(capture.text().find("Could not Unbind target 2\n"), std::string::npos)
            << capture.text();
    }
    EXPECT_EQ(static_cast<uint32_t>(port.TgtTbl[2].dev->DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
    // Saving after the refused unbind shows that slot 2 was not quietly marked for removal: its
    // session is still there.
    ASSERT_EQ(save(port), 0u);
    EXPECT_TRUE(sessionsAre(tidA_, 1));
    boot = bootBefore;
    {
        ConsoleInput input("all\n\n");
        TraceCapture capture;
        EXPECT_EQ(HBATGT_TgtDelete(), 0u);
        EXPECT_EQ(capture.text().find("Could not Unbind"), std::string::npos) << capture.text();
    }
    ASSERT_EQ(save(port), 0u);
    EXPECT_TRUE(sessionsAre(tidA_, 0));
    EXPECT_EQ(static_cast<uint32_t>(runningEntry(port, 2).DeviceState), XRM_DDB_STATE_UNASSIGNED);
}

TEST_F(LiveTargetOperationsTest, DisableEndsTheSessionAndEnableStartsANewOne) {
    writeEntry(2, served(kTargetA));
    hbaEntry_t &port = start();
    ASSERT_TRUE(sessionsAre(tidA_, 1));
    // The nexus number identifies this session. A count of 1 after the enable could also mean that
    // the old session never ended, so the number is compared as well.
    const std::uint64_t before = server_->sessions(tidA_)[0].nexus;
    {
        TraceCapture capture;
        EXPECT_EQ(hbaTgt_logoutTgtByInstance(0, 2), 0u);
        EXPECT_NE(capture.text().find("Target disable complete.\n"), std::string::npos)
            << capture.text();
    }
    EXPECT_TRUE(sessionsAre(tidA_, 0));
    // Reloads the running entries into the table, because the disable and enable checks go by
    // DeviceState. After the logout it reads no connection, which is what makes the second disable
    // a wrong-state refusal.
    EXPECT_EQ(HBA_LoadDDBs(0, 'r'), 0u);
    ASSERT_EQ(static_cast<uint32_t>(port.TgtTbl[2].dev->DeviceState), XRM_DDB_STATE_NO_CONNECTION);
    {
        TraceCapture capture;
        EXPECT_EQ(hbaTgt_logoutTgtByInstance(0, 2), HBATGT_WRONG_STATE);
        EXPECT_EQ(capture.text(), "Target is not in enabled state.\n");
    }
    {
        TraceCapture capture;
        EXPECT_EQ(hbaTgt_enableTgtByInstance(0, 2), 0u);
        EXPECT_NE(capture.text().find("Target enable complete.\n"), std::string::npos)
            << capture.text();
    }
    EXPECT_TRUE(sessionsAre(tidA_, 1));
    EXPECT_NE(server_->sessions(tidA_).at(0).nexus, before) << "a new session";
    EXPECT_EQ(HBA_LoadDDBs(0, 'r'), 0u);
    ASSERT_EQ(static_cast<uint32_t>(port.TgtTbl[2].dev->DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
    {
        TraceCapture capture;
        EXPECT_EQ(hbaTgt_enableTgtByInstance(0, 2), HBATGT_WRONG_STATE);
        EXPECT_EQ(capture.text(), "Target is not in disabled stated.\n");
    }
    TraceCapture capture;
    // Slot 9 was never filled, so the target is invalid; in the next call instance 5 has no port,
    // which gives a different status.
    EXPECT_EQ(hbaTgt_logoutTgtByInstance(0, 9), NARL_STATUS_CORE_ERR_INV);
    EXPECT_EQ(capture.text(), "Invalid Target.\n");
    EXPECT_EQ(hbaTgt_enableTgtByInstance(5, 2), NARL_STATUS_CORE_ERR_NO_HBA);
}

}  // namespace
