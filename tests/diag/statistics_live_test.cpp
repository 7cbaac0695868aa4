// The statistics of a 7330 port whose sessions reach a tgtd of the test's
// own: LUN listings grow the PDU and byte counters; after a reset a
// relative display shows only the growth since; each user and each level
// keeps its own baseline; an adapter reset, which zeroes the counters,
// makes the next relative display drop the baseline and show the raw
// counters. Skips with the target server's reason where tgtd cannot run.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "diag/statistics.h"
#include "diag/stats_baseline.h"
#include "narl/narl.h"
#include "stats_test_support.h"
#include "support/trace_capture.h"
#include "targets/live_targets_fixture.h"
#include "targets/lun_listing.h"

namespace {

constexpr uint32_t kSlot = 3;
const char *const kName = "iqn.2026-12.test.stats:disk";
const char *const kPortCounters[] = {"iSCSITxPDUCount", "iSCSITxBytesCount", "iSCSIRxPDUCount",
                                     "iSCSIRxBytesCount", "iSCSICompleteIOsCount"};

class StatsLiveTest : public targetstest::LiveTargetsTest {
protected:
    void SetUp() override {
        LiveTargetsTest::SetUp();
        if (!server_) return;
        oss_test::setUserName("operator");
        server_->addTarget(kName, {{.lun = 1, .sizeBytes = 4 * kMiB}});
        writeEntry(kSlot, served(kName));
        closeWriter();
        port_ = discover();
        ASSERT_NE(port_, nullptr);
        HBA_setCurrentInstance(0);
        ASSERT_NE(port_->TgtTbl[kSlot].dev, nullptr);
        ASSERT_EQ(static_cast<uint32_t>(port_->TgtTbl[kSlot].dev->DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
    }
    void TearDown() override {
        oss_test::resetUserName();
        LiveTargetsTest::TearDown();
    }

    std::map<std::string, uint64_t> shown(int relative, int portFlag) {
        testsupport::TraceCapture capture;
        EXPECT_EQ(stats_displayStatsByInst(0, relative, portFlag), NARL_STATUS_SUCCESS);
        return statstest::shownValues(capture.text());
    }
    void listLuns() {
        testsupport::TraceCapture capture;
        ASSERT_EQ(HBATGT_DisplayLUN(port_, kSlot), 0u);
    }
    std::string baseline(int portFlag, const std::string &user = "operator") const {
        return dir_ + (portFlag != 0 ? "/dvrtavex-port-stats.0." : "/dvrtavex-hba-stats.0.") + user + ".bin";
    }

    hbaEntry_t *port_ = nullptr;
};

TEST_F(StatsLiveTest, AResetBaselineShowsOnlyTheGrowthUntilTheAdapterResetsItsCounters) {
    const auto loggedIn = shown(0, 1);
    ASSERT_EQ(loggedIn.size(), 50u);
    EXPECT_GT(loggedIn.at("iSCSITxPDUCount"), 0u) << "the login";
    listLuns();
    const auto listed = shown(0, 1);
    EXPECT_GT(listed.at("iSCSITxPDUCount"), loggedIn.at("iSCSITxPDUCount"));
    EXPECT_GT(listed.at("iSCSIRxBytesCount"), loggedIn.at("iSCSIRxBytesCount"));
    EXPECT_GT(listed.at("iSCSICompleteIOsCount"), loggedIn.at("iSCSICompleteIOsCount"));
    EXPECT_EQ(shown(1, 1), listed) << "no baseline yet: relative is raw";

    ASSERT_EQ(stats_resetStatsByInst(0, 1), NARL_STATUS_SUCCESS);
    for (const auto &[label, value] : shown(1, 1)) EXPECT_EQ(value, 0u) << label << " straight after the reset";

    listLuns();
    const auto raw = shown(0, 1);
    const auto growth = shown(1, 1);
    for (const char *label : kPortCounters) {
        EXPECT_GT(growth.at(label), 0u) << label;
        EXPECT_EQ(growth.at(label), raw.at(label) - listed.at(label)) << label;
    }
    EXPECT_EQ(growth.at("iSCSICompleteIOsCount"),
              listed.at("iSCSICompleteIOsCount") - loggedIn.at("iSCSICompleteIOsCount"))
        << "each listing sends the same commands";
    EXPECT_EQ(shown(1, 0), shown(0, 0)) << "the adapter level has no baseline of its own";

    // Another user sees no baseline; the first user's stays.
    oss_test::setUserName("second");
    EXPECT_EQ(shown(1, 1), raw);
    ASSERT_EQ(stats_resetStatsByInst(0, 1), NARL_STATUS_SUCCESS);
    EXPECT_TRUE(std::filesystem::exists(baseline(1, "second")));
    oss_test::setUserName("operator");
    EXPECT_EQ(shown(1, 1).at("iSCSITxPDUCount"), growth.at("iSCSITxPDUCount"));

    // The adapter restarts its counters: below the baseline, which goes.
    XRMGT_RESET_OPTIONS options{XRMGT_DEF_PORT_FUNCTION_RESET};
    ASSERT_EQ(XRResetHBA(writer(), &options), XRMGT_NONE);
    closeWriter();
    const auto afterReset = shown(1, 1);
    EXPECT_LT(afterReset.at("iSCSITxPDUCount"), raw.at("iSCSITxPDUCount"));
    EXPECT_FALSE(std::filesystem::exists(baseline(1)));
    EXPECT_EQ(shown(1, 1), shown(0, 1)) << "raw until the next reset";
    EXPECT_TRUE(std::filesystem::exists(baseline(1, "second"))) << "another user's file is read only by that user";
}

}  // namespace
