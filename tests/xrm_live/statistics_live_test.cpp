// The adapter's traffic counters and connection error log against a real
// tgtd of the test's own: LUN listings grow the PDU and byte counters, a
// second handle and a later process see them, a reset zeroes them; a login
// with a wrong CHAP secret and a connection to a portal nobody serves each
// add one log entry with the codes of their cause. Each test skips with the
// target server's reason where tgtd cannot run.
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "live_entries.h"
#include "live_target_test.h"
#include "session_engine.h"
#include "support/target_server.h"
#include "xrm/xrm_test_support.h"

namespace {

using testsupport::TargetServer;
using xrmtest::v;

constexpr std::uint64_t kMiB = 1024 * 1024;
const char *const kTarget = "iqn.2026-12.test.xrm:stats-disk";
constexpr uint32_t kIndex = 3;

// Puts eight bytes together with the most significant first, whatever the host's byte order: bytes
// ending in 01 02 give 258. The caller must keep offset + 8 within the record.
uint64_t bigEndianAt(const STATISTICSISCSI7330 &record, size_t offset) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(&record) + offset;
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i) value = value << 8 | bytes[i];
    return value;
}

// counters() fills these by position, so their order must follow the order of the offsets there.
struct Counters {
    uint64_t txPdus, txBytes, rxPdus, rxBytes, completed;
};

class LiveStatisticsTest : public xrmlive::LiveTargetTest {
protected:
    void SetUp() override {
        LiveTargetTest::SetUp();
        if (IsSkipped()) return;
        tid_ = server_->addTarget(kTarget, {{.lun = 1, .sizeBytes = 4 * kMiB}});
        handle_ = open(0);
    }
    DEVICEENTRYISCSI entry() const {
        return xrmlive::targetEntry(*server_, kTarget, {0x00, 0x0E, 0x1E, 0xA0, 0x00, 0x02});
    }
    // Takes the SCSI address from the index's discovery node and sends REPORT LUNS to it. A failed
    // assertion ends only this helper, and the calling test goes on.
    void listLuns(XRMGT_HANDLE h) {
        DISCNODEISCSI node{};
        ASSERT_EQ(XRGetDiscNodePropertyiSCSI(h, 0, kIndex, 0, &node), XRMGT_NONE);
        TGTSCSIADDR address{};
        // Copies as many bytes as a TGTSCSIADDR has, starting at Bus, so the node's fields from
        // there on must have the same layout.
        std::memcpy(&address, &node.Bus, sizeof address);
        // The list is asked of LUN 0, although the disk was added as LUN 1.
        address.Lun = 0;
        // Room for the 8-byte header and 2049 LUNs of 8 bytes each.
        std::vector<uint8_t> buffer(16400);
        ASSERT_EQ(XRSendScsiReportLunsCmdiSCSI(h, &address, buffer.data(), 16400, nullptr, 0),
                  XRMGT_NONE);
    }
    Counters counters(XRMGT_HANDLE h) {
        STATISTICSISCSI7330 s{};
        EXPECT_EQ(XRGetStatisticsiSCSI7330(h, &s), XRMGT_NONE);
        // Five adjacent 64-bit counters, hence the steps of 8.
        return {bigEndianAt(s, 576), bigEndianAt(s, 584), bigEndianAt(s, 592), bigEndianAt(s, 600),
                bigEndianAt(s, 608)};
    }
    std::vector<CONNERRLOGENTRY> log() {
        // XRGetLogs is given no buffer size, so the vector must have room for a full log before
        // the call; it is cut to the reported count afterwards.
        std::vector<CONNERRLOGENTRY> entries(XRM_CONNERR_LOG_ENTRIES);
        uint32_t count = 0;
        EXPECT_EQ(XRGetLogs(handle_, XRM_LOG_CONNECTION_ERRORS, &count, entries.data()), XRMGT_NONE);
        entries.resize(count);
        return entries;
    }

    int tid_ = 0;
    XRMGT_HANDLE handle_ = 0;
};

TEST_F(LiveStatisticsTest, LunListingsGrowTheCountersForEveryHandleAndProcessUntilAReset) {
    const DEVICEENTRYISCSI e = entry();
    ASSERT_EQ(XRSetDDBEntry(handle_, &e, kIndex), XRMGT_NONE);
    // The baseline is taken after the login, so that the login's own PDUs do not pass for growth
    // caused by the listing.
    const Counters loggedIn = counters(handle_);
    EXPECT_GT(loggedIn.txPdus, 0u) << "the login";

    listLuns(handle_);
    const Counters once = counters(handle_);
    EXPECT_GT(once.txPdus, loggedIn.txPdus);
    EXPECT_GT(once.rxPdus, loggedIn.rxPdus);
    // A REPORT LUNS reply with a single LUN is already 16 bytes: 8 of header and 8 for the LUN.
    EXPECT_GT(once.rxBytes, loggedIn.rxBytes + 16) << "the list itself came in";
    // One listing completes exactly one SCSI command.
    EXPECT_EQ(once.completed, loggedIn.completed + 1);

    listLuns(handle_);
    const Counters twice = counters(open(0));
    EXPECT_GT(twice.txPdus, once.txPdus) << "a second handle sees the growth";
    EXPECT_GT(twice.rxBytes, once.rxBytes);

    restartProcess();
    // Reading the counters comes before any other traffic, so the exact match below also shows
    // that opening a handle adds no received bytes.
    handle_ = open(0);
    EXPECT_EQ(counters(handle_).rxBytes, twice.rxBytes) << "the next process reads the same";
    listLuns(handle_);  // logs in again first
    const Counters later = counters(handle_);
    EXPECT_GT(later.rxBytes, twice.rxBytes);
    EXPECT_EQ(later.completed, twice.completed + 1);

    reset(handle_);
    const Counters afterReset = counters(handle_);
    // Less, not zero, because the reset is followed by a new login that sends PDUs of its own. The
    // completed count can be zero, as a login is not a SCSI command.
    EXPECT_LT(afterReset.txPdus, later.txPdus);
    EXPECT_EQ(afterReset.completed, 0u) << "only the new login counted";
    EXPECT_TRUE(log().empty());
}

TEST_F(LiveStatisticsTest, AWrongChapSecretAndAClosedPortalEachAddOneLogEntry) {
    server_->addIncomingAccount(tid_, "statsuser", "Stats-Secret-0123");
    // The name is the one the target knows and only the secret differs, so the login gets as far
    // as authentication.
    xrmlive::setChapEntry(handle_, 5, XRM_CHAP_FLAG_LOCAL, "statsuser", "Wrong-Secret-9876");
    DEVICEENTRYISCSI e = entry();
    e.DeviceInfo.iSCSIOptions = XRM_ISCSI_OPT_CHAP;
    e.CHAPTableIndex = 5;
    ASSERT_EQ(XRSetDDBEntry(handle_, &e, kIndex), XRMGT_NONE);
    ASSERT_EQ(v(xrmlive::runningEntry(handle_, kIndex).DeviceState), XRM_DDB_STATE_SESSION_FAILED);
    std::vector<CONNERRLOGENTRY> entries = log();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(v(entries[0].TargetID), kIndex);
    EXPECT_EQ(v(entries[0].OriginalState), 0x24u) << "Logging in";
    EXPECT_EQ(v(entries[0].EntryType), 1u);
    EXPECT_EQ(v(entries[0].ErrorType), 0x08u) << "Target returned Login Resp with unsuccessful status.";
    // The high byte is the login response's status class, 2 for an initiator error, and the low
    // byte its detail, 1 for failed authentication.
    EXPECT_EQ(v(entries[0].DetailCode), 0x0201u) << "Authentication failure.";

    server_->stop();
    // Goes to the next index without CHAP options: the connection fails before any login starts,
    // so they would not matter.
    const DEVICEENTRYISCSI plain = entry();
    ASSERT_EQ(XRSetDDBEntry(handle_, &plain, kIndex + 1), XRMGT_NONE);
    ASSERT_EQ(v(xrmlive::runningEntry(handle_, kIndex + 1).DeviceState), XRM_DDB_STATE_NO_CONNECTION);
    entries = log();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(v(entries[1].TargetID), kIndex + 1);
    EXPECT_EQ(v(entries[1].OriginalState), 0x22u) << "XPT wait";
    EXPECT_EQ(v(entries[1].ErrorType), 0x04u) << "Unable to connect to target.";
    // Only the low byte is compared; the rest of the code is left open.
    EXPECT_EQ(v(entries[1].DetailCode & 0xFF), 0x06u) << "Unable to establish TCP connection.";
    // Both parts are joined into milliseconds, so 5 s and 250 ms count as 5250. Equal times are
    // allowed, as both errors may fall into the same millisecond.
    EXPECT_LE(v(entries[0].Seconds) * 1000 + v(entries[0].Milliseconds),
              v(entries[1].Seconds) * 1000 + v(entries[1].Milliseconds));
    XRM_STATISTICS_GEN general{};
    ASSERT_EQ(XRGetStatisticsGen(handle_, &general), XRMGT_NONE);
    // The port's error count covers both causes, the refused login and the failed connection.
    EXPECT_EQ(general.PortErrors, 2u);
}

}  // namespace
