// The LUN listing against a tgtd of the test's own: the identification,
// the sizes of the backing files and the world-wide LUN name of every LUN,
// the LUN prompt, a list that did not fit, and a target that went away
// before its LUNs were asked for. Skips with the target server's reason
// where tgtd cannot run.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "core/error_catalog.h"
#include "core/session_modes.h"
#include "iscsi_session_engine.h"
#include "live_targets_fixture.h"
#include "support/console_input.h"
#include "support/trace_capture.h"
#include "targets/lun_listing.h"
#include "targets_test_support.h"

namespace {

using testsupport::LunSetup;

constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;
constexpr uint32_t kSlot = 3;
const char *const kName = "iqn.2026-12.test.luns:three";

const std::vector<LunSetup> kLuns = {
    {.lun = 1, .sizeBytes = 1 * kGiB,
     .identity = {.vendor = "NARLVEN1", .product = "LUN-ONE", .revision = "0.1", .serial = "", .scsiId = "id-one"}},
    {.lun = 2, .sizeBytes = 10 * kGiB,
     .identity = {.vendor = "NARLVEN2", .product = "LUN-TEN", .revision = "1.0", .serial = "", .scsiId = "id-ten"}},
    {.lun = 3, .sizeBytes = 100 * kGiB,
     .identity = {.vendor = "NARLVEN3", .product = "LUN-HUNDRED", .revision = "2.5", .serial = "",
                  .scsiId = "id-hundred"}},
};

// The name text the listing shows for a scsi id: its first 32 bytes,
// zero-padded, in hex (each LUN its own).
std::string wwulnText(const std::string &scsiId) {
    std::string text;
    char piece[4];
    for (size_t i = 0; i < 32; ++i) {
        const unsigned byte = i < scsiId.size() ? static_cast<unsigned char>(scsiId[i]) : 0u;
        std::snprintf(piece, sizeof piece, i == 0 ? "%.2X" : "-%.2X", byte);
        text += piece;
    }
    return text;
}

// INQUIRY's fields are blank-padded to their width, and shown so.
std::string padded(std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
}

std::string lunBlock(const LunSetup &lun, const char *size) {
    return "HBA/Target/Lun Number = 0/3/" + std::to_string(lun.lun) + "\n" +
           "   Vend   = " + padded(lun.identity.vendor, 8) + "\n" +
           "   ProdID = " + padded(lun.identity.product, 16) + "\n" +
           "   ProdRv = " + padded(lun.identity.revision, 4) + "\n" +
           "   LunSize = " + size + " GB\n" +
           "   WWULN   = " + wwulnText(lun.identity.scsiId) + "\n";
}

// The real engine, except that a REPORT LUNS answer claims kListed LUNs,
// the target's own repeated: a list longer than any buffer the system
// offers, whose entries all name real LUNs.
class LongListEngine final : public xrm::SessionEngine {
public:
    static constexpr uint32_t kListed = 2100;

    xrm::LoginResult login(const xrm::LoginRequest &request) override {
        return real_.login(request);
    }
    void logout(const xrm::SessionId &session) override { real_.logout(session); }
    std::optional<xrm::Portal> currentPortal(const xrm::SessionId &session) override {
        return real_.currentPortal(session);
    }
    xrm::ScsiResult runScsi(const xrm::SessionId &session,
                            const xrm::ScsiCommand &command) override {
        xrm::ScsiResult result = real_.runScsi(session, command);
        if (command.cdb.empty() || command.cdb[0] != 0xA0 || result.status != XRMGT_NONE ||
            result.dataIn.size() < 16) {
            return result;
        }
        const std::vector<uint8_t> real = result.dataIn;
        const size_t realEntries = (real.size() - 8) / 8;
        std::vector<uint8_t> data(8 + 8 * kListed, 0);
        const uint32_t length = 8 * kListed;
        for (int i = 0; i < 4; ++i) data[i] = static_cast<uint8_t>(length >> (24 - 8 * i));
        for (uint32_t k = 0; k < kListed; ++k) {
            std::copy_n(&real[8 + 8 * (k % realEntries)], 8, &data[8 + 8 * k]);
        }
        data.resize(std::min(data.size(), command.dataInLength));
        result.dataIn = data;
        return result;
    }
    XRMGT_STATUS discover(const xrm::DiscoveryRequest &request,
                          std::vector<xrm::DiscoveredTarget> &targets) override {
        return real_.discover(request, targets);
    }

private:
    xrm::IscsiSessionEngine real_;
};

class LunListingLiveTest : public targetstest::LiveTargetsTest {
protected:
    void SetUp() override {
        LiveTargetsTest::SetUp();
        if (!server_) return;
        server_->addTarget(kName, kLuns);
        writeEntry(kSlot, served(kName));
        closeWriter();
        port_ = discover();
        ASSERT_NE(port_, nullptr);
        HBA_setCurrentInstance(0);
        ASSERT_NE(port_->TgtTbl, nullptr);
        ASSERT_NE(port_->TgtTbl[kSlot].dev, nullptr);
        ASSERT_EQ(static_cast<uint32_t>(port_->TgtTbl[kSlot].dev->DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
    }
    void TearDown() override {
        paramSetInteractiveValue(nullptr);
        LiveTargetsTest::TearDown();
    }

    hbaEntry_t *port_ = nullptr;
};

TEST_F(LunListingLiveTest, EveryLunShowsItsIdentitySizeAndOwnName) {
    testsupport::TraceCapture capture;
    EXPECT_EQ(HBATGT_DisplayLUN(port_, kSlot), 0u);
    const std::string text = capture.text();
    EXPECT_NE(text.find(lunBlock(kLuns[0], "1.000")), std::string::npos) << text;
    EXPECT_NE(text.find(lunBlock(kLuns[1], "10.000")), std::string::npos) << text;
    EXPECT_NE(text.find(lunBlock(kLuns[2], "100.000")), std::string::npos) << text;
    EXPECT_EQ(port_->TgtTbl[kSlot].LunTbl, nullptr) << "the display frees what it loaded";
    EXPECT_EQ(port_->TgtTbl[kSlot].NumberOfLuns, 4u) << "tgtd's controller LUN 0 and three disks";
}

TEST_F(LunListingLiveTest, ThePromptTakesAllOneLunOrRefusesOtherText) {
    paramSetInteractiveValue("on");
    struct Case {
        const char *typed;
        uint32_t status;
        std::vector<size_t> shown;
    };
    const std::vector<Case> cases = {
        {"all\n", 0, {0, 1, 2}}, {"\n", 0, {0, 1, 2}}, {"2\n", 0, {1}}, {"3a\n", 100, {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        testsupport::ConsoleInput input(c.typed);
        testsupport::TraceCapture capture;
        EXPECT_EQ(HBATGT_DisplayLUN(port_, kSlot), c.status);
        const std::string text = capture.text();
        EXPECT_NE(text.find("Enter a LUN Number[0,1,2,3,(ALL)]:"), std::string::npos) << text;
        const char *sizes[] = {"1.000", "10.000", "100.000"};
        for (size_t i = 0; i < kLuns.size(); ++i) {
            const bool wanted = std::find(c.shown.begin(), c.shown.end(), i) != c.shown.end();
            EXPECT_EQ(text.find(lunBlock(kLuns[i], sizes[i])) != std::string::npos, wanted)
                << "LUN " << kLuns[i].lun << "\n" << text;
        }
        EXPECT_EQ(port_->TgtTbl[kSlot].LunTbl, nullptr);
    }
}

// The injected answer stands in for a list longer than the buffer: the
// library returns before anything is received, so the load goes on with
// nothing received (no LUNs, 99) instead of taking the library's failure.
TEST_F(LunListingLiveTest, AListThatDidNotFitGoesOnWithWhatWasReceived) {
    {
        xrm::control::injectFault("XRSendScsiReportLunsCmdiSCSI", -1, XRMGT_API_BUILT_DATA);
        testsupport::TraceCapture capture;
        EXPECT_EQ(HBATGT_LoadTgtLunInfo(0, kSlot, 0), NARL_STATUS_INTERNAL_XRM_TEXT);
        EXPECT_NE(capture.text().find("the list did not fit"), std::string::npos) << capture.text();
        EXPECT_EQ(capture.text().find("XRSendScsiReportLunsCmdiSCSI failed"), std::string::npos);
        EXPECT_EQ(port_->TgtTbl[kSlot].NumberOfLuns, 0u);
        EXPECT_EQ(port_->TgtTbl[kSlot].LunTbl, nullptr);
    }
    {
        xrm::control::injectFault("XRSendScsiReportLunsCmdiSCSI", -1, XRMGT_FAILED);
        testsupport::TraceCapture capture;
        EXPECT_EQ(HBATGT_LoadTgtLunInfo(0, kSlot, 0), NARL_STATUS_INTERNAL_XRM_TEXT);
        EXPECT_NE(capture.text().find("XRSendScsiReportLunsCmdiSCSI failed"), std::string::npos)
            << capture.text();
    }
    // The next load reads the whole list again.
    EXPECT_EQ(HBATGT_LoadTgtLunInfo(0, kSlot, 1), 0u);
    HBATgtEntry &slot = port_->TgtTbl[kSlot];
    ASSERT_NE(slot.LunTbl, nullptr);
    ASSERT_EQ(slot.NumberOfLuns, 4u);
    EXPECT_EQ(slot.LunTbl[3].LunNum, 3u);
    EXPECT_STREQ(slot.LunTbl[3].ProdID, "LUN-HUNDRED     ");
    EXPECT_FLOAT_EQ(slot.LunTbl[3].LunSize, 100.0f);
    EXPECT_EQ(slot.LunTbl[3].wwulnLength, 32u);
}

TEST_F(LunListingLiveTest, ATargetGoneBeforeItsLunsGivesTheLibraryText) {
    server_->stop();
    mevo_CoreSetErrorText("no text stored");
    testsupport::TraceCapture capture;
    EXPECT_EQ(HBATGT_DisplayLUN(port_, kSlot), NARL_STATUS_INTERNAL_XRM_TEXT);
    EXPECT_NE(capture.text().find("Cannot obtain Lun Information for this target.\n"),
              std::string::npos)
        << capture.text();
    EXPECT_EQ(port_->TgtTbl[kSlot].LunTbl, nullptr);
    capture.clear();
    mevo_CorePrintError(static_cast<int32_t>(NARL_STATUS_INTERNAL_XRM_TEXT));
    EXPECT_EQ(capture.text().find("no text stored"), std::string::npos) << capture.text();
    EXPECT_NE(capture.text(), "");
}

// A real list longer than the buffer: the adapter answers 0x20000077 with
// the part that fit, and the table holds what was received, at most 2048.
TEST_F(LunListingLiveTest, AListLongerThanTheBufferKeepsWhatWasReceived) {
    xrm::setSessionEngine(std::make_shared<LongListEngine>());
    EXPECT_EQ(HBATGT_LoadTgtLunInfo(0, kSlot, 1), 0u);
    HBATgtEntry &slot = port_->TgtTbl[kSlot];
    ASSERT_EQ(slot.NumberOfLuns, 2048u);
    ASSERT_NE(slot.LunTbl, nullptr);
    // tgtd lists LUN 0 (its controller) and the three disks; the long list
    // repeats them in that order.
    const uint16_t expected[] = {0, 1, 2, 3};
    for (uint32_t i : {0u, 1u, 2u, 3u, 5u, 2047u}) {
        EXPECT_EQ(slot.LunTbl[i].LunNum, expected[i % 4]) << "entry " << i;
    }
    EXPECT_STREQ(slot.LunTbl[2045].Vendor, "NARLVEN1");
    EXPECT_EQ(std::string(slot.LunTbl[2047].ProdID), padded("LUN-HUNDRED", 16));
}

}  // namespace
