// The SCSI calls and the device database against a real tgtd of the
// test's own, with the library's own iSCSI engine: a target of several LUNs
// on sparse files of chosen sizes and identities answers REPORT LUNS,
// INQUIRY, capacity and pass-through as tgtd has it; a fresh engine, a new
// process and a reset log the entries in again; a target that goes away
// mid-session gives a failure, and the next call after its return works.
// Each test skips with the target server's reason where tgtd cannot run.
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "iscsi_session_engine.h"
#include "session_engine.h"
#include "support/bounded_poll.h"
#include "support/run_process.h"
#include "live_entries.h"
#include "support/target_server.h"
#include "xrm/xrm_test_support.h"

namespace {

using testsupport::LunSetup;
using testsupport::TargetServer;
using xrmtest::v;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr auto kListingBound = std::chrono::milliseconds(5000);
constexpr uint8_t kCanary = 0xCD;
constexpr uint32_t kIndex = 2;
const char *const kTarget = "iqn.2026-12.test.xrm:scsi-disks";
const char *const kHost = R"({"adapters": [{"family": "7330"}]})";
// Set in the environment of a child run of this program (see ChildView).
const char *const kChildVariable = "NARL_XRM_LIVE_CHILD_INDICES";

// The LUNs: numbers with a gap, sizes that are not powers of two, one
// beyond 4 GiB, and identities of their own (one left at tgtd's defaults).
const std::vector<LunSetup> kLuns = {
    {.lun = 1, .sizeBytes = 6 * kMiB,
     .identity = {.vendor = "NARLTEST", .product = "SPARSE-ONE", .revision = "R1.2",
                  .serial = "SN-ONE-0001", .scsiId = "scsi-id-one"}},
    {.lun = 2, .sizeBytes = 40 * kMiB + 512, .identity = {}},
    {.lun = 5, .sizeBytes = 5 * 1024 * kMiB,
     .identity = {.vendor = "ACMEDISK", .product = "FIVE-GIGS", .revision = "0005",
                  .serial = "SN-FIVE", .scsiId = "scsi-id-five"}},
};

std::string field(const uint8_t *bytes, size_t length) {
    return std::string(reinterpret_cast<const char *>(bytes), length);
}

// A text padded with blanks to the INQUIRY field's width.
std::string padded(const std::string &text, size_t width) {
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

std::string hex(const uint8_t *bytes, size_t length) {
    std::ostringstream out;
    for (size_t i = 0; i < length; ++i) {
        char two[4];
        std::snprintf(two, sizeof two, "%02X ", bytes[i]);
        out << two;
    }
    return out.str();
}

class LiveScsiCallsTest : public xrmtest::XrmTest {
protected:
    void SetUp() override {
        if (const auto why = TargetServer::whyUnavailable()) GTEST_SKIP() << *why;
        XrmTest::SetUp();
        xrm::setSessionEngine(nullptr);  // the library puts its own engine in place
        hostFile_ = dir_ / "host.json";
        testsupport::writeFile(hostFile_, kHost);
        xrm::control::useHostFile(hostFile_.string());
        server_.emplace();
        tid_ = server_->addTarget(kTarget, kLuns);
        handle_ = open(0);
        entry_ = entryFor();
        ASSERT_EQ(XRSetDDBEntry(handle_, &entry_, kIndex), XRMGT_NONE);
        ASSERT_EQ(v(running(kIndex).DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
    }
    void TearDown() override {
        // Dropping the engine ends its sessions while tgtd still serves them.
        xrm::setSessionEngine(nullptr);
        server_.reset();
        if (!dir_.empty()) XrmTest::TearDown();
    }

    DEVICEENTRYISCSI entryFor() const {
        return xrmlive::targetEntry(*server_, kTarget, {0x00, 0x0E, 0x1E, 0x20, 0x00, 0x07});
    }
    DEVICEENTRYISCSI running(uint32_t index) const { return xrmlive::runningEntry(handle_, index); }
    // The address as the callers take it: the node's words at 326.
    TGTSCSIADDR addressOf(uint32_t index, uint16_t lun) const {
        DISCNODEISCSI node{};
        EXPECT_EQ(XRGetDiscNodePropertyiSCSI(handle_, 0, index, 0, &node), XRMGT_NONE);
        TGTSCSIADDR address{};
        std::memcpy(&address, &node.Bus, sizeof address);
        address.Lun = lun;
        return address;
    }
    std::vector<uint16_t> reportedLuns(const TGTSCSIADDR &address) {
        std::vector<uint8_t> buffer(16400);
        std::vector<uint8_t> sense(1280);
        EXPECT_EQ(XRSendScsiReportLunsCmdiSCSI(handle_, &address, buffer.data(), 16400, sense.data(),
                                               1280),
                  XRMGT_NONE);
        const uint32_t length = static_cast<uint32_t>(buffer[0]) << 24 | buffer[1] << 16 |
                                buffer[2] << 8 | buffer[3];
        std::vector<uint16_t> luns;
        for (uint32_t at = 8; at < 8 + length && at + 8 <= buffer.size(); at += 8) {
            luns.push_back(static_cast<uint16_t>(buffer[at] * 256 + buffer[at + 1]));
        }
        return luns;
    }
    XRMGT_STATUS inquiry(const TGTSCSIADDR &address, std::vector<uint8_t> &data) {
        data.assign(1280, 0);
        std::vector<uint8_t> sense(1280);
        return XRSendScsiInquiryCmdiSCSI(handle_, &address, data.data(), 1280, sense.data(), 1280);
    }
    size_t sessionCount() { return server_->sessions(tid_).size(); }
    bool sessionCountIs(size_t count) {
        return testsupport::pollUntil([&] { return sessionCount() == count; }, kListingBound);
    }

    std::filesystem::path hostFile_;
    std::optional<TargetServer> server_;
    int tid_ = 0;
    XRMGT_HANDLE handle_ = 0;
    DEVICEENTRYISCSI entry_ = DEVICEENTRYISCSI{};
};

TEST_F(LiveScsiCallsTest, ReportLunsListsExactlyTheLunsTgtdHas) {
    const std::vector<int> listed = server_->listing().at(tid_).luns;
    ASSERT_EQ(listed.size(), kLuns.size() + 1) << "tgtd's controller and the disks";
    const std::vector<uint16_t> reported = reportedLuns(addressOf(kIndex, 0));
    EXPECT_EQ(std::set<int>(reported.begin(), reported.end()), std::set<int>(listed.begin(), listed.end()));
    EXPECT_EQ(reported.size(), listed.size()) << "each once";
}

TEST_F(LiveScsiCallsTest, EachLunAnswersWithItsIdentityAndTheSizeOfItsFile) {
    for (const LunSetup &lun : kLuns) {
        SCOPED_TRACE("LUN " + std::to_string(lun.lun));
        const TGTSCSIADDR address = addressOf(kIndex, static_cast<uint16_t>(lun.lun));
        std::vector<uint8_t> data;
        ASSERT_EQ(inquiry(address, data), XRMGT_NONE);
        const bool defaults = lun.identity.vendor.empty();
        EXPECT_EQ(field(&data[8], 8), padded(defaults ? "IET" : lun.identity.vendor, 8));
        EXPECT_EQ(field(&data[16], 16), padded(defaults ? "VIRTUAL-DISK" : lun.identity.product, 16));
        EXPECT_EQ(field(&data[32], 4), defaults ? "0001" : lun.identity.revision);

        CAPACITYDATA capacity{};
        ASSERT_EQ(XRSendReadMBCapacity(handle_, &address, &capacity), XRMGT_NONE);
        EXPECT_EQ(v(capacity.blockLen), 512u);
        EXPECT_EQ(v(capacity.lba), lun.sizeBytes / 512 - 1);
        EXPECT_EQ(v(capacity.mbytes), lun.sizeBytes / kMiB);
    }
}

TEST_F(LiveScsiCallsTest, TheDeviceIdentificationPageCarriesTheIdentifierTgtdWasGiven) {
    // As the LUN listing asks for it: INQUIRY page 0x83, 64 bytes.
    for (const LunSetup &lun : {kLuns[0], kLuns[2]}) {
        SCOPED_TRACE("LUN " + std::to_string(lun.lun));
        const TGTSCSIADDR address = addressOf(kIndex, static_cast<uint16_t>(lun.lun));
        const uint8_t cdb[] = {0x12, 0x01, 0x83, 0x00, 0x40, 0x00};
        std::vector<uint8_t> data(80, kCanary);
        std::vector<uint8_t> sense(320, kCanary);
        ASSERT_EQ(XRSendScsiPassThruiSCSI(handle_, &address, cdb, 6, nullptr, 0, data.data(), 64,
                                          sense.data(), 320),
                  XRMGT_NONE);
        EXPECT_EQ(v(data[1]), 0x83u);
        // The first designator: ASCII, vendor-specific identifier, 36 bytes
        // of tgtd's scsi_id zero-padded.
        EXPECT_EQ(v(data[4]), 0x02u) << hex(data.data(), 64);
        EXPECT_EQ(v(data[5]), 0x01u);
        const size_t length = data[7];
        ASSERT_EQ(length, 36u);
        std::string expected = lun.identity.scsiId;
        expected.resize(length, '\0');
        EXPECT_EQ(field(&data[8], length), expected);
        for (size_t i = 64; i < data.size(); ++i) ASSERT_EQ(v(data[i]), kCanary) << i;
        for (uint8_t b : sense) ASSERT_EQ(v(b), kCanary);
    }
}

TEST_F(LiveScsiCallsTest, AShortBufferGetsThePartOfTheListThatFit) {
    const TGTSCSIADDR address = addressOf(kIndex, 0);
    std::vector<uint8_t> whole(16400);
    ASSERT_EQ(XRSendScsiReportLunsCmdiSCSI(handle_, &address, whole.data(), 16400, nullptr, 0),
              XRMGT_NONE);
    const uint32_t fullSize = 8 + 8 * static_cast<uint32_t>(kLuns.size() + 1);
    for (const uint32_t size : {fullSize - 1, 16u, 8u}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> part(fullSize + 16, kCanary);
        EXPECT_EQ(XRSendScsiReportLunsCmdiSCSI(handle_, &address, part.data(), size, nullptr, 0),
                  XRMGT_API_BUILT_DATA);
        EXPECT_TRUE(std::equal(part.begin(), part.begin() + size, whole.begin()));
        for (size_t i = size; i < part.size(); ++i) ASSERT_EQ(v(part[i]), kCanary) << i;
    }
    std::vector<uint8_t> exact(fullSize);
    EXPECT_EQ(XRSendScsiReportLunsCmdiSCSI(handle_, &address, exact.data(), fullSize, nullptr, 0),
              XRMGT_NONE) << "a list that just fits";
}

TEST_F(LiveScsiCallsTest, ARefusedCommandGivesCheckConditionWithTheSenseInPlace) {
    const TGTSCSIADDR address = addressOf(kIndex, 1);
    // A VPD page tgtd does not have: ILLEGAL REQUEST, invalid field in CDB.
    const uint8_t cdb[] = {0x12, 0x01, 0xC7, 0x00, 0x40, 0x00};
    for (const uint32_t senseLength : {320u, 18u, 14u, 13u, 3u}) {
        SCOPED_TRACE(senseLength);
        std::vector<uint8_t> data(64, kCanary);
        std::vector<uint8_t> sense(330, kCanary);
        ASSERT_EQ(XRSendScsiPassThruiSCSI(handle_, &address, cdb, 6, nullptr, 0, data.data(), 64,
                                          sense.data(), senseLength),
                  XRMGT_SCSISTAT_CHECK_CONDITION);
        const std::map<size_t, uint8_t> expected = {{0, 0x70}, {2, 0x05}, {12, 0x24}, {13, 0x00}};
        for (const auto &[at, value] : expected) {
            if (at < senseLength) {
                EXPECT_EQ(v(sense[at]), value) << "sense byte " << at;
            }
        }
        for (size_t i = std::min<size_t>(senseLength, 18); i < sense.size(); ++i) {
            ASSERT_EQ(v(sense[i]), kCanary) << "sense byte " << i << " beyond what was asked";
        }
        for (uint8_t b : data) ASSERT_EQ(v(b), kCanary);
    }
    EXPECT_EQ(v(running(kIndex).DeviceState), XRM_DDB_STATE_SESSION_ACTIVE) << "the session goes on";
}

TEST_F(LiveScsiCallsTest, TheBufferTestsCommandsAreRefusedByTgtdAsNotSupported) {
    // WRITE BUFFER and READ BUFFER in data mode as the read/write buffer
    // test sends them: tgtd has neither, so ILLEGAL REQUEST (sense byte 2
    // exactly 5), invalid operation code, and the test reports the target
    // does not support it.
    const TGTSCSIADDR address = addressOf(kIndex, 1);
    const std::vector<uint8_t> pattern(16, 0xAA);
    const uint8_t write[10] = {0x3B, 0x02, 0, 0, 0, 0, 0, 0, 16, 0};
    const uint8_t read[10] = {0x3C, 0x02, 0, 0, 0, 0, 0, 0, 16, 0};
    std::vector<uint8_t> sense(80, 0);
    EXPECT_EQ(XRSendScsiPassThruiSCSI(handle_, &address, write, 10, pattern.data(), 16, nullptr, 0,
                                      sense.data(), 80),
              XRMGT_SCSISTAT_CHECK_CONDITION);
    EXPECT_EQ(v(sense[2]), 0x05u);
    EXPECT_EQ(v(sense[12]), 0x20u);
    std::vector<uint8_t> received(16, kCanary);
    std::fill(sense.begin(), sense.end(), 0);
    EXPECT_EQ(XRSendScsiPassThruiSCSI(handle_, &address, read, 10, nullptr, 0, received.data(), 16,
                                      sense.data(), 80),
              XRMGT_SCSISTAT_CHECK_CONDITION);
    EXPECT_EQ(v(sense[2]), 0x05u);
    EXPECT_EQ(v(sense[12]), 0x20u);
    for (uint8_t b : received) ASSERT_EQ(v(b), kCanary);
}

TEST_F(LiveScsiCallsTest, AFreshEngineLogsTheEntryInAgainOnTheFirstScsiCall) {
    ASSERT_TRUE(sessionCountIs(1));
    // A new engine stands for a new process: the old one's sessions end.
    xrm::setSessionEngine(std::make_shared<xrm::IscsiSessionEngine>());
    ASSERT_TRUE(sessionCountIs(0));
    EXPECT_EQ(v(running(kIndex).DeviceState), XRM_DDB_STATE_SESSION_ACTIVE) << "as last recorded";

    std::vector<uint8_t> data;
    ASSERT_EQ(inquiry(addressOf(kIndex, 1), data), XRMGT_NONE);
    EXPECT_EQ(field(&data[8], 8), "NARLTEST");
    EXPECT_TRUE(sessionCountIs(1)) << "logged in again";
    EXPECT_EQ(v(running(kIndex).DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
}

TEST_F(LiveScsiCallsTest, ATargetGoneMidSessionFailsWithinTheBoundAndTheNextCallAfterItsReturnWorks) {
    const TGTSCSIADDR address = addressOf(kIndex, 1);
    server_->stop();
    std::vector<uint8_t> data(64, kCanary);
    std::vector<uint8_t> sense(64, kCanary);
    const auto started = std::chrono::steady_clock::now();
    const XRMGT_STATUS status =
        XRSendScsiInquiryCmdiSCSI(handle_, &address, data.data(), 64, sense.data(), 64);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(status, XRMGT_FAILED);
    // No hang: the command's own bound, and a login's, with room to spare.
    EXPECT_LT(took, 2 * (xrm::kSessionCommandTimeout + xrm::kSessionLoginTimeout));
    for (uint8_t b : data) ASSERT_EQ(v(b), kCanary);
    for (uint8_t b : sense) ASSERT_EQ(v(b), kCanary);
    EXPECT_EQ(v(running(kIndex).DeviceState), XRM_DDB_STATE_NO_CONNECTION) << "the session is gone";
    DISCNODEISCSI node{};
    EXPECT_EQ(XRGetDiscNodePropertyiSCSI(handle_, 0, kIndex, 0, &node), XRMGT_DEV_NOT_FOUND);
    EXPECT_EQ(XRSendScsiInquiryCmdiSCSI(handle_, &address, data.data(), 64, sense.data(), 64),
              XRMGT_DEVICE_NOT_READY) << "nobody to log in to";
    EXPECT_EQ(v(running(kIndex).DeviceState), XRM_DDB_STATE_NO_CONNECTION);

    server_->restart();
    ASSERT_EQ(inquiry(address, data), XRMGT_NONE);
    EXPECT_EQ(field(&data[8], 8), "NARLTEST");
    EXPECT_EQ(v(running(kIndex).DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
    EXPECT_TRUE(sessionCountIs(1));
}

TEST_F(LiveScsiCallsTest, AResetRebuildsTheRunningEntriesFromFlashAndLogsThemInAgain) {
    ASSERT_TRUE(sessionCountIs(1));
    const uint64_t before = server_->sessions(tid_).at(0).nexus;
    // A second entry written to flash only waits for the reset.
    DEVICEENTRYISCSI second = entryFor();
    second.InitiatorSessID[3] = 0x40;
    ASSERT_EQ(XRSetDDBEntryFlashOnly(handle_, &second, kIndex + 1), XRMGT_NONE);
    EXPECT_TRUE(sessionCountIs(1));

    reset(handle_);
    ASSERT_TRUE(sessionCountIs(2)) << sessionCount() << " sessions listed";
    std::set<uint64_t> nexuses;
    for (const testsupport::TargetSession &s : server_->sessions(tid_)) nexuses.insert(s.nexus);
    EXPECT_EQ(nexuses.count(before), 0u) << "the session before the reset ended";
    EXPECT_EQ(v(running(kIndex).DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
    EXPECT_EQ(v(running(kIndex + 1).DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
    std::vector<uint8_t> data;
    EXPECT_EQ(inquiry(addressOf(kIndex + 1, 5), data), XRMGT_NONE);
    EXPECT_EQ(field(&data[8], 8), "ACMEDISK");
}

// What a new process of this program reports of the entries named in the
// child variable, one line per entry: the index, the recorded state, the
// flash entry's name, the node property's status and target word, an
// INQUIRY's status, and the state after it.
class ChildView : public ::testing::Environment {
public:
    void SetUp() override {
        const char *indices = std::getenv(kChildVariable);
        if (indices == nullptr) return;
        XRMGT_HANDLE h = 0;
        if (XROpenDeviceiSCSI(0, &h) != XRMGT_NONE) std::exit(3);
        std::istringstream words(indices);
        for (uint32_t index = 0; words >> index;) {
            DEVICEENTRYISCSI runningEntry{};
            DEVICEENTRYISCSI flashEntry{};
            DISCNODEISCSI node{};
            XRGetDDBEntry(h, &runningEntry, index);
            XRGetInitialDDBEntry(h, &flashEntry, index, 0);
            const XRMGT_STATUS nodeStatus = XRGetDiscNodePropertyiSCSI(h, 0, index, 0, &node);
            const TGTSCSIADDR address{0, static_cast<uint16_t>(index), 1};
            std::vector<uint8_t> data(36);
            const XRMGT_STATUS inquiryStatus =
                XRSendScsiInquiryCmdiSCSI(h, &address, data.data(), 36, nullptr, 0);
            DEVICEENTRYISCSI after{};
            XRGetDDBEntry(h, &after, index);
            std::printf("entry %u %u %s %08X %u %08X %u\n", index, runningEntry.DeviceState,
                        flashEntry.EntryInfo.iSCSIName, nodeStatus, node.Target, inquiryStatus,
                        after.DeviceState);
        }
        XRCloseDeviceiSCSI(h);
        std::fflush(stdout);
        std::exit(0);
    }
};

const auto *const kChildView = ::testing::AddGlobalTestEnvironment(new ChildView);

TEST_F(LiveScsiCallsTest, ANewProcessSeesTheSavedEntriesAndTheirLastState) {
    // Index 3: an entry whose session was logged out (state 1).
    DEVICEENTRYISCSI second = entryFor();
    second.InitiatorSessID[3] = 0x60;
    ASSERT_EQ(XRSetDDBEntry(handle_, &second, 3), XRMGT_NONE);
    const TGTLOGOUTREQ logout{3, 0, 0, 0xFFFF};
    ASSERT_EQ(XRSendiSCSILogout(handle_, &logout), XRMGT_NONE);
    // This process ends its sessions (its library stops) before the other
    // one starts, as a process that ended would.
    xrm::setSessionEngine(nullptr);
    xrm::control::restart();
    ASSERT_TRUE(sessionCountIs(0));

    // The child runs this program with this test selected (gtest sets up
    // its environments only when a test is to run); ChildView reports and
    // ends it before the test would start.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const testsupport::ProcessResult child = testsupport::runProcess(
        {self, filter}, dir_,
        {{kChildVariable, "2 3 9"}, {"XRM_STATE_DIR", dir_.string()}, {"XRM_HOST_FILE", hostFile_.string()}});
    ASSERT_EQ(child.exitStatus, 0) << child.out << child.err;
    std::vector<std::string> reported;
    std::istringstream lines(child.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("entry ", 0) == 0) reported.push_back(line.substr(6));
    }
    const std::vector<std::string> expected = {
        std::string("2 4 ") + kTarget + " 00000000 2 00000000 4",  // as recorded; logged in again
        std::string("3 1 ") + kTarget + " 2000006D 0 00000000 4",  // no session recorded; logged in
        "9 0  2000006D 0 2000006D 0",                               // no entry
    };
    EXPECT_EQ(reported, expected) << child.out << child.err;
    EXPECT_TRUE(sessionCountIs(0)) << "the child's sessions ended with it";
}

}  // namespace
