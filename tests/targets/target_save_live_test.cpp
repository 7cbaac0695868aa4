// The target save against a real tgtd of the test's own: a changed target
// logs in anew and its old session ends, a removed target's session and
// index go, a moved target ends up at its new index, a flash-only slot
// keeps its running session, a persistent send target is reserved before it
// is written; saves that fail part-way report the first failure and keep
// what was not written; the adapter-wide logout before an address change
// and the port save that logs the targets in again. Each test skips with
// the target server's reason where tgtd cannot run.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/bounded_poll.h"
#include "support/case_names.h"
#include "support/target_server.h"
#include "target_save_fixture.h"
#include "xrm_live/live_entries.h"

namespace {

using testsupport::TargetServer;
using testsupport::TargetSession;
using tgtsave::v;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr auto kListingBound = std::chrono::milliseconds(5000);
const char *const kTargetA = "iqn.2026-12.test.save:disk-a";
const char *const kTargetB = "iqn.2026-12.test.save:disk-b";
constexpr std::array<uint8_t, 6> kIsid{0x00, 0x0E, 0x1E, 0xA0, 0x00, 0x01};
constexpr uint32_t kInst = 0;

class LiveTargetSaveTest : public tgtsave::TargetSaveTest {
protected:
    void SetUp() override {
        if (const auto why = TargetServer::whyUnavailable()) GTEST_SKIP() << *why;
        TargetSaveTest::SetUp();
        server_.emplace();
        tidA_ = server_->addTarget(kTargetA, {{.lun = 1, .sizeBytes = 4 * kMiB}});
        tidB_ = server_->addTarget(kTargetB, {{.lun = 1, .sizeBytes = 4 * kMiB}});
    }
    void TearDown() override {
        if (!server_) return;
        TargetSaveTest::TearDown();  // ends the sessions while tgtd serves them
        server_.reset();
    }

    DEVICEENTRYISCSI entryFor(const char *target) const {
        return xrmlive::targetEntry(*server_, target, kIsid);
    }
    // An entry on the adapter, logged in, and loaded into its slot.
    void onAdapter(uint32_t index, const char *target) {
        const DEVICEENTRYISCSI e = entryFor(target);
        ASSERT_EQ(XRSetDDBEntry(port(kInst).device, &e, index), XRMGT_NONE);
        ASSERT_EQ(v(running(kInst, index).DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
        loadSlots(kInst, {index});
    }
    uint32_t save() { return hbaTgt_saveTgtsByHBA(&port(kInst), port(kInst).device, kInst); }

    std::vector<TargetSession> sessions(int tid) { return server_->sessions(tid); }
    bool sessionCountIs(int tid, size_t count) {
        return testsupport::pollUntil([&] { return sessions(tid).size() == count; },
                                      kListingBound);
    }
    std::uint64_t onlyNexus(int tid) {
        const std::vector<TargetSession> listed = sessions(tid);
        EXPECT_EQ(listed.size(), 1u);
        return listed.empty() ? 0 : listed[0].nexus;
    }
    size_t sleepsOf(uint64_t milliseconds) const {
        size_t n = 0;
        for (uint64_t request : sleeps_.requests()) n += request == milliseconds ? 1 : 0;
        return n;
    }
    static std::string nameOf(const DEVICEENTRYISCSI &e) { return e.EntryInfo.iSCSIName; }

    std::optional<TargetServer> server_;
    int tidA_ = 0;
    int tidB_ = 0;
};

TEST_F(LiveTargetSaveTest, AChangedTargetLogsInAnewAndItsOldSessionEnds) {
    onAdapter(2, kTargetA);
    ASSERT_TRUE(sessionCountIs(tidA_, 1));
    HBATgtEntry &s = slot(kInst, 2);
    std::memset(s.dev->EntryInfo.iSCSIName, 0, sizeof s.dev->EntryInfo.iSCSIName);
    std::strcpy(s.dev->EntryInfo.iSCSIName, kTargetB);
    s.modified = 1;
    s.logout = 1;

    EXPECT_EQ(save(), 0u);
    EXPECT_TRUE(sessionCountIs(tidA_, 0)) << "tgtd still lists the old session";
    EXPECT_TRUE(sessionCountIs(tidB_, 1)) << "no session with the new parameters";
    EXPECT_EQ(nameOf(running(kInst, 2)), kTargetB);
    EXPECT_EQ(v(running(kInst, 2).DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
    EXPECT_EQ(nameOf(inFlash(kInst, 2)), kTargetB);
    EXPECT_EQ(s.modified, 0u);
    EXPECT_EQ(s.logout, 0u);
    EXPECT_EQ(sleepsOf(50), 0u) << "the login was there at the first look";
    EXPECT_TRUE(printed("About to logout target entries: 1. This may take several minutes. "
                        "Please wait ...\nLogging out target entry: 2 of 512\r"))
        << capture_.text();
    EXPECT_TRUE(printed("Done with logging out target entries.\n"));
    EXPECT_TRUE(printed("About to save modified target entries: 1. This may take several "
                        "minutes. Please wait ...\nSaving target entry: 2 of 512\r"));
    EXPECT_TRUE(printed("                                  \rDone with saving modified target "
                        "entries.\n"));

    // Nothing is pending now: a second save changes nothing.
    const std::uint64_t nexus = onlyNexus(tidB_);
    capture_.clear();
    EXPECT_EQ(save(), 0u);
    EXPECT_EQ(capture_.text(), "");
    EXPECT_EQ(onlyNexus(tidB_), nexus);
}

TEST_F(LiveTargetSaveTest, ARemovedTargetEndsItsSessionAndLeavesItsIndex) {
    onAdapter(2, kTargetA);
    onAdapter(3, kTargetB);
    const std::uint64_t kept = onlyNexus(tidA_);
    HBATgtEntry &s = slot(kInst, 3);
    s.dev->DeviceState = XRM_DDB_STATE_UNASSIGNED;
    s.modified = 1;
    s.logout = 1;

    EXPECT_EQ(save(), 0u);
    EXPECT_TRUE(sessionCountIs(tidB_, 0));
    EXPECT_EQ(v(running(kInst, 3).DeviceState), XRM_DDB_STATE_UNASSIGNED);
    EXPECT_EQ(v(inFlash(kInst, 3).DeviceState), XRM_DDB_STATE_UNASSIGNED);
    EXPECT_EQ(s.dev, nullptr) << "the slot of a removal the adapter took is empty";
    EXPECT_EQ(s.modified, 0u);
    EXPECT_EQ(sleepsOf(50), 0u) << "a removal is not waited for";
    EXPECT_EQ(onlyNexus(tidA_), kept) << "the other target was not touched";
}

TEST_F(LiveTargetSaveTest, AMovedTargetEndsUpAtItsNewIndex) {
    onAdapter(2, kTargetA);
    // The move as the re-index leaves it: a copy at the destination, the
    // source a removal that names the destination.
    DEVICEENTRYISCSI &copy = putInMemory(kInst, 6, *slot(kInst, 2).dev);
    copy.TargetID = 6;
    slot(kInst, 6).modified = 1;
    HBATgtEntry &source = slot(kInst, 2);
    source.dev->DeviceState = XRM_DDB_STATE_UNASSIGNED;
    source.modified = 1;
    source.logout = 1;
    source.ActionFlags = TGT_ACTION_MOVED_AWAY;
    source.newIndex = 6;

    EXPECT_EQ(save(), 0u);
    EXPECT_EQ(v(running(kInst, 2).DeviceState), XRM_DDB_STATE_UNASSIGNED);
    EXPECT_EQ(v(inFlash(kInst, 2).DeviceState), XRM_DDB_STATE_UNASSIGNED);
    EXPECT_EQ(nameOf(running(kInst, 6)), kTargetA);
    EXPECT_EQ(v(running(kInst, 6).DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
    EXPECT_EQ(nameOf(inFlash(kInst, 6)), kTargetA);
    EXPECT_TRUE(sessionCountIs(tidA_, 1));
    EXPECT_EQ(source.dev, nullptr);
    EXPECT_EQ(slot(kInst, 6).modified, 0u);
}

TEST_F(LiveTargetSaveTest, AFlashOnlySlotKeepsItsRunningSessionUntilTheReset) {
    onAdapter(2, kTargetA);
    const std::uint64_t nexus = onlyNexus(tidA_);
    HBATgtEntry &s = slot(kInst, 2);
    std::memset(s.dev->EntryInfo.iSCSIName, 0, sizeof s.dev->EntryInfo.iSCSIName);
    std::strcpy(s.dev->EntryInfo.iSCSIName, kTargetB);
    s.modified = 1;
    s.logout = 1;
    s.ActionFlags = TGT_ACTION_FLASH_ONLY;

    EXPECT_EQ(save(), 0u);
    EXPECT_EQ(nameOf(inFlash(kInst, 2)), kTargetB);
    EXPECT_EQ(nameOf(running(kInst, 2)), kTargetA);
    EXPECT_EQ(onlyNexus(tidA_), nexus) << "the running session was not logged out";
    EXPECT_TRUE(sessions(tidB_).empty());
    EXPECT_EQ(s.modified, 0u);
    EXPECT_FALSE(printed("Logging out target entry"));
}

TEST_F(LiveTargetSaveTest, APersistentSendTargetIsReservedBeforeItIsWritten) {
    DEVICEENTRYISCSI sendTarget = xrmlive::targetEntry(*server_, "", kIsid);
    putInMemory(kInst, 4, sendTarget);
    slot(kInst, 4).modified = 1;
    startCallLog();

    EXPECT_EQ(save(), 0u);
    const long reserved = log_.first("XRSetRsvTIDDDBEntry");
    ASSERT_GE(reserved, 0);
    EXPECT_LT(reserved, log_.first("XRSetDDBEntry"));
    const DEVICEENTRYISCSI stored = inFlash(kInst, 4);
    EXPECT_NE(v(stored.DeviceState), XRM_DDB_STATE_UNASSIGNED);
    EXPECT_EQ(nameOf(stored), "");
    EXPECT_EQ(slot(kInst, 4).modified, 0u);
}

TEST_F(LiveTargetSaveTest, ATargetThatDoesNotLogInIsWaitedForButDoesNotFailTheSave) {
    // A refused login is a failed session: the wait ends at the first read.
    const char *const refusing = "iqn.2026-12.test.save:not-for-us";
    server_->addTarget(refusing, {{.lun = 1, .sizeBytes = 4 * kMiB}},
                       {"iqn.2026-12.test.save:someone-else"});
    putInMemory(kInst, 3, entryFor(refusing));
    slot(kInst, 3).modified = 1;
    EXPECT_EQ(save(), 0u);
    EXPECT_EQ(v(running(kInst, 3).DeviceState), XRM_DDB_STATE_SESSION_FAILED);
    EXPECT_EQ(sleepsOf(50), 0u);
    EXPECT_EQ(slot(kInst, 3).modified, 0u) << "the entry was written";

    // A portal nobody serves gives no connection: a named entry is waited
    // for at most 60 reads, 50 ms apart.
    server_->stop();
    putInMemory(kInst, 2, entryFor(kTargetA));
    slot(kInst, 2).modified = 1;
    sleeps_.clear();
    EXPECT_EQ(save(), 0u);
    EXPECT_EQ(v(running(kInst, 2).DeviceState), XRM_DDB_STATE_NO_CONNECTION);
    EXPECT_EQ(sleepsOf(50), 59u);
    EXPECT_EQ(slot(kInst, 2).modified, 0u);
    EXPECT_EQ(nameOf(inFlash(kInst, 2)), kTargetA);
    server_->restart();
}

// ---- Saves that fail part-way -------------------------------------------------------------------

// Slot 2 a changed target (logged out, written), slot 3 a removal (logged
// out, written), slot 4 a new persistent send target (reserved, written).
struct FailureCase {
    const char *name;
    const char *call;
    int skip;               // calls of that name let through first
    uint32_t unwrittenSlot; // the slot whose write fails, 0 for none
};
void PrintTo(const FailureCase &c, std::ostream *out) { *out << c.name; }

class FailingTargetSaveTest : public LiveTargetSaveTest,
                              public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailingTargetSaveTest, TheFirstFailureIsReportedAndWhatWasNotWrittenStaysPending) {
    const FailureCase &c = GetParam();
    onAdapter(2, kTargetA);
    onAdapter(3, kTargetB);
    slot(kInst, 2).dev->InitiatorSessID[5] = 0x02;  // a changed parameter
    slot(kInst, 2).modified = 1;
    slot(kInst, 2).logout = 1;
    slot(kInst, 3).dev->DeviceState = XRM_DDB_STATE_UNASSIGNED;
    slot(kInst, 3).modified = 1;
    slot(kInst, 3).logout = 1;
    putInMemory(kInst, 4, xrmlive::targetEntry(*server_, "", kIsid));
    slot(kInst, 4).modified = 1;
    // The fault of the case and, unless the case fails it, a later one of
    // another kind at the send target's write (the third write), which
    // must not be the one reported. A rule sees only the calls that the
    // rules before it let through.
    xrm::control::injectFault(c.call, -1, XRMGT_MS_LOGICAL_BUSY, 1, c.skip);
    const bool sameCall = std::strcmp(c.call, "XRSetDDBEntry") == 0;
    if (c.unwrittenSlot != 4) {
        xrm::control::injectFault("XRSetDDBEntry", -1, XRMGT_MS_PROTOCOL_ERROR, 1,
                                  sameCall ? 1 : 2);
    }

    EXPECT_EQ(save(), static_cast<uint32_t>(NARL_STATUS_INTERNAL_XRM_TEXT));
    mevo_CorePrintError(static_cast<int32_t>(NARL_STATUS_INTERNAL_XRM_TEXT));
    EXPECT_TRUE(printed(XRGetErrorStringiSCSI(XRMGT_MS_LOGICAL_BUSY))) << capture_.text();
    EXPECT_FALSE(printed(XRGetErrorStringiSCSI(XRMGT_MS_PROTOCOL_ERROR))) << capture_.text();

    for (uint32_t index : {2u, 3u, 4u}) {
        SCOPED_TRACE("slot " + std::to_string(index));
        const HBATgtEntry &s = slot(kInst, index);
        const bool unwritten = index == c.unwrittenSlot || index == 4;
        if (index == 3 && !unwritten) {
            EXPECT_EQ(s.dev, nullptr) << "the removal was taken";
            continue;
        }
        ASSERT_NE(s.dev, nullptr);
        EXPECT_EQ(s.modified, unwritten ? 1u : 0u);
        // A written entry has its new session, whatever its logout did.
        if (!unwritten) {
            EXPECT_EQ(s.logout, 0u);
        }
    }

    // The next save writes what is left, and then all is as asked.
    xrm::control::clearFaults();
    EXPECT_EQ(save(), 0u);
    uint32_t left = 9;
    EXPECT_EQ(hbaTgt_countModifiedTgts(&port(kInst), &left), 0u);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(slot(kInst, 3).dev, nullptr);
    EXPECT_EQ(running(kInst, 2).InitiatorSessID[5], 0x02);
    EXPECT_EQ(v(running(kInst, 2).DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
    EXPECT_EQ(v(inFlash(kInst, 3).DeviceState), XRM_DDB_STATE_UNASSIGNED);
    EXPECT_NE(v(inFlash(kInst, 4).DeviceState), XRM_DDB_STATE_UNASSIGNED);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailingTargetSaveTest,
    ::testing::Values(FailureCase{"changed target's logout", "XRSendiSCSILogout", 0, 0},
                      FailureCase{"removal's logout", "XRSendiSCSILogout", 1, 0},
                      FailureCase{"changed target's write", "XRSetDDBEntry", 0, 2},
                      FailureCase{"removal's write", "XRSetDDBEntry", 1, 3},
                      FailureCase{"send target's reservation", "XRSetRsvTIDDDBEntry", 0, 0},
                      FailureCase{"send target's write", "XRSetDDBEntry", 2, 4}),
    testsupport::NameFromPrintTo());

// ---- The adapter-wide logout and the port save ---------------------------------------------------

TEST_F(LiveTargetSaveTest, TheAdapterWideLogoutSkipsUnsavedIsnsEntriesAndMarksTheRest) {
    onAdapter(2, kTargetA);
    onAdapter(3, kTargetB);
    DEVICEENTRYISCSI isns = entryFor(kTargetA);
    isns.InitiatorSessID[3] = 0x20;
    isns.DDBLink = TGT_DDB_LINK_ISNS_UNSAVED;
    isns.DeviceState = XRM_DDB_STATE_NO_SESSION;
    putInMemory(kInst, 7, isns);

    EXPECT_EQ(hbaTgt_logoutTgtsByHBA(&port(kInst), port(kInst).device), 0u);
    EXPECT_TRUE(sessionCountIs(tidA_, 0));
    EXPECT_TRUE(sessionCountIs(tidB_, 0));
    EXPECT_EQ(slot(kInst, 2).modified, 1u);
    EXPECT_EQ(slot(kInst, 3).modified, 1u);
    EXPECT_EQ(slot(kInst, 7).modified, 0u);

    // The save that follows logs them in again and leaves the iSNS entry
    // alone.
    EXPECT_EQ(save(), 0u);
    EXPECT_TRUE(sessionCountIs(tidA_, 1));
    EXPECT_TRUE(sessionCountIs(tidB_, 1));
    EXPECT_EQ(v(running(kInst, 7).DeviceState), XRM_DDB_STATE_UNASSIGNED);
    EXPECT_NE(slot(kInst, 7).dev, nullptr);
}

TEST_F(LiveTargetSaveTest, AFlashOnlySlotStopsTheAdapterWideLogout) {
    onAdapter(2, kTargetA);
    onAdapter(5, kTargetB);
    const std::uint64_t kept = onlyNexus(tidB_);
    DEVICEENTRYISCSI boot = entryFor(kTargetA);
    boot.InitiatorSessID[3] = 0x40;
    putInMemory(kInst, 4, boot);
    slot(kInst, 4).ActionFlags = TGT_ACTION_FLASH_ONLY;

    EXPECT_EQ(hbaTgt_logoutTgtsByHBA(&port(kInst), port(kInst).device),
              static_cast<uint32_t>(NARL_STATUS_CORE_ERR_BOOTCODE_ENABLED));
    EXPECT_TRUE(sessionCountIs(tidA_, 0)) << "the slot before it was logged out";
    EXPECT_EQ(slot(kInst, 2).modified, 1u);
    EXPECT_EQ(onlyNexus(tidB_), kept) << "the slot after it was not";
    EXPECT_EQ(slot(kInst, 5).modified, 0u);
    EXPECT_EQ(slot(kInst, 4).modified, 0u);
}

TEST_F(LiveTargetSaveTest, ThePortSaveLogsTheTargetsOutBeforeTheAddressChangeAndInAgainAfter) {
    onAdapter(2, kTargetA);
    const std::uint64_t before = onlyNexus(tidA_);
    port(kInst).IFW->modified = HBAFW_CHANGED;  // rewrite the address block as it is
    startCallLog();

    EXPECT_EQ(HBA_SaveHBASettings(kInst), 0u);
    const long logout = log_.first("XRSendiSCSILogout");
    const long disable = log_.first("XRDisableACB");
    ASSERT_GE(logout, 0);
    ASSERT_GE(disable, 0);
    EXPECT_LT(logout, disable);
    EXPECT_GT(log_.first("XRSetDDBEntry"), log_.last("XRSetACB"));
    EXPECT_TRUE(sessionCountIs(tidA_, 1));
    EXPECT_NE(onlyNexus(tidA_), before) << "the target logged in anew";
    EXPECT_EQ(v(running(kInst, 2).DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
}

TEST_F(LiveTargetSaveTest, APortSaveReportsTheTargetSavesFailure) {
    onAdapter(2, kTargetA);
    slot(kInst, 2).dev->InitiatorSessID[5] = 0x03;
    slot(kInst, 2).modified = 1;
    EXPECT_EQ(HBA_checkForChanges(kInst), 1);
    xrm::control::injectFault("XRSetDDBEntry", -1, XRMGT_MS_LOGICAL_BUSY, -1);

    EXPECT_EQ(HBA_SaveHBASettings(kInst), static_cast<uint32_t>(NARL_STATUS_INTERNAL_XRM_TEXT));
    // The port save ends with a re-read of the port whatever happened: the
    // table is the adapter's again, without the change it could not write.
    ASSERT_NE(slot(kInst, 2).dev, nullptr);
    EXPECT_EQ(slot(kInst, 2).modified, 0u);
    EXPECT_NE(slot(kInst, 2).dev->InitiatorSessID[5], 0x03);

    xrm::control::clearFaults();
    slot(kInst, 2).dev->InitiatorSessID[5] = 0x03;
    slot(kInst, 2).modified = 1;
    EXPECT_EQ(HBA_SaveHBASettings(kInst), 0u);
    EXPECT_EQ(running(kInst, 2).InitiatorSessID[5], 0x03);
    EXPECT_EQ(HBA_checkForChanges(kInst), 0);
}

}  // namespace
