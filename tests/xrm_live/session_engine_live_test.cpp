// The device-database calls with the library's own iSCSI engine against a
// real tgtd of the test's own: a written entry logs in and tgtd lists the
// session with the port's name, CHAP is honoured both ways, a logout ends
// the session, entries differing only in their ISID make sessions of their
// own, and a portal nobody serves gives no connection. Each test skips with
// the target server's reason where tgtd cannot run.
#include <arpa/inet.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "iscsi_session_engine.h"
#include "session_engine.h"
#include "support/bounded_poll.h"
#include "live_entries.h"
#include "live_target_test.h"
#include "support/target_server.h"
#include "xrm/xrm_test_support.h"

namespace {

using testsupport::TargetServer;
using testsupport::TargetSession;
using xrmtest::v;

constexpr std::uint64_t kMiB = 1024 * 1024;
// Longest time sessionCountIs waits for tgtd's list to reach an expected count, as the list can
// lag behind the calls that open or close a session.
constexpr auto kListingBound = std::chrono::milliseconds(5000);
const char *const kTarget = "iqn.2026-12.test.xrm:live-disk";
// TEST UNIT READY: a six-byte CDB of zeros that moves no data. The tests send it only to an index
// without a session, where the engine must refuse it, so its LUN 0 is never reached.
const xrm::ScsiCommand kTestUnitReady{{0, 0, 0, 0, 0, 0}, {}, 0, 0};

// Gives each test a fresh tgtd target with one 4 MiB disk at LUN 1, an open handle on port 0 and
// that port's iSCSI name, which the tests compare with the name tgtd lists.
class LiveSessionEngineTest : public xrmlive::LiveTargetTest {
protected:
    void SetUp() override {
        LiveTargetTest::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the code
        // below would use a server that never started.
        if (IsSkipped()) return;
        tid_ = server_->addTarget(kTarget, {{.lun = 1, .sizeBytes = 4 * kMiB}});
        handle_ = open(0);
        initiator_ = initFW(handle_).iSCSIName;
        ASSERT_FALSE(initiator_.empty()) << "port 0 has an iSCSI name";
    }

    // The qualifier is the fourth byte of the six-byte ISID: the default gives 00 0E 1E A0 00 01.
    // Target, address and port stay the same whatever the qualifier, so two entries can be made to
    // differ in nothing else.
    DEVICEENTRYISCSI entryFor(uint8_t isidQualifier = 0xA0) const {
        return xrmlive::targetEntry(*server_, kTarget, {0x00, 0x0E, 0x1E, isidQualifier, 0x00, 0x01});
    }
    DEVICEENTRYISCSI running(uint32_t index) const { return xrmlive::runningEntry(handle_, index); }
    void setChap(uint32_t slot, uint8_t flags, const std::string &name, const std::string &secret) {
        xrmlive::setChapEntry(handle_, slot, flags, name, secret);
    }
    std::vector<TargetSession> sessions() { return server_->sessions(tid_); }
    // Returns true at the first listing with exactly this count and false when the bound passes
    // without one. A session too many fails just as one too few does.
    bool sessionCountIs(size_t count) {
        return testsupport::pollUntil([&] { return sessions().size() == count; }, kListingBound);
    }

    int tid_ = 0;
    XRMGT_HANDLE handle_ = 0;
    std::string initiator_;
};

TEST_F(LiveSessionEngineTest, AWrittenEntryLogsInWithThePortsNameUntilItsLogout) {
    const DEVICEENTRYISCSI entry = entryFor();
    ASSERT_EQ(XRSetDDBEntry(handle_, &entry, 2), XRMGT_NONE);
    // The state is read once, without polling, so the test relies on XRSetDDBEntry having finished
    // the login before it returns.
    const DEVICEENTRYISCSI active = running(2);
    EXPECT_EQ(v(active.DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
    EXPECT_NE(v(active.TargetSessID), 0u);
    const std::vector<TargetSession> listed = sessions();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].initiatorName, initiator_);

    CURRENTIPINFO current{};
    ASSERT_EQ(XRQueryDeviceCurrentIP(handle_, 2, &current), XRMGT_NONE);
    // inet_pton writes the four address bytes in network order, the order in which the record
    // holds them, so a plain comparison of the first four bytes is enough for IPv4.
    in_addr expected{};
    ASSERT_EQ(inet_pton(AF_INET, server_->address().c_str(), &expected), 1);
    EXPECT_EQ(std::memcmp(current.Addr.IPAddress, &expected, 4), 0);
    EXPECT_EQ(v(current.DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);

    TGTLOGOUTREQ logout{};
    // This is the index the entry was written to, not tgtd's own target number in tid_.
    logout.TargetID = 2;
    logout.NewIndex = 0xFFFF;
    ASSERT_EQ(XRSendiSCSILogout(handle_, &logout), XRMGT_NONE);
    // The target's side of the logout is polled, while the library's own entry must show the new
    // state at once.
    EXPECT_TRUE(sessionCountIs(0)) << "tgtd still lists the session";
    EXPECT_EQ(v(running(2).DeviceState), XRM_DDB_STATE_NO_CONNECTION);
    EXPECT_EQ(XRQueryDeviceCurrentIP(handle_, 2, &current), XRMGT_UNSUPPORTED_SUBCODE);
}

TEST_F(LiveSessionEngineTest, ChapDecidesTheLoginAndNoSecretIsTraced) {
    const std::string secret = "Live-Secret-0123";
    const std::string wrong = "Wrong-Secret-987";
    const std::string targetSecret = "Target-Answer-45";
    // From here on the target demands CHAP from whoever logs in. The outgoing account is what it
    // answers with when the initiator asks for proof in return.
    server_->addIncomingAccount(tid_, "liveuser", secret);
    server_->addOutgoingAccount(tid_, "livetarget", targetSecret);
    const std::string trace = (dir_ / "xrm.trace").string();
    // Tracing starts before the first login so that all five cases leave their lines in the file.
    ASSERT_EQ(XREnableDebugTraceiSCSI(trace.c_str(), (trace + ".arc").c_str(), 0, 0x1000),
              XRMGT_NONE);
    struct Case {
        const char *what;
        // Empty means that the entry is written without any CHAP option.
        std::string localSecret;
        std::optional<std::string> mutualSecret;  // the BIDI entry, with the mutual bit
        uint32_t state;
    };
    // The cases share entry index 3, so their order tests something too: the fourth leaves one
    // session open and the fifth must end with none. Writing the entry therefore has to end the
    // old session even when the new login fails.
    const Case cases[] = {
        {"no CHAP where the target needs it", "", std::nullopt, XRM_DDB_STATE_SESSION_FAILED},
        {"a wrong secret", wrong, std::nullopt, XRM_DDB_STATE_SESSION_FAILED},
        {"the right secret", secret, std::nullopt, XRM_DDB_STATE_SESSION_ACTIVE},
        {"mutual CHAP, the target answering right", secret, targetSecret,
         XRM_DDB_STATE_SESSION_ACTIVE},
        {"mutual CHAP, the target answering wrong", secret, wrong, XRM_DDB_STATE_SESSION_FAILED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so no CHAP option carries over from the case before. The CHAP
        // table slots do keep their contents between cases.
        DEVICEENTRYISCSI e = entryFor();
        if (!c.localSecret.empty()) {
            setChap(5, XRM_CHAP_FLAG_LOCAL, "liveuser", c.localSecret);
            // This assignment replaces the option field, so it must come before the mutual bit is
            // added with an OR below; the other way round would lose that bit.
            e.DeviceInfo.iSCSIOptions = XRM_ISCSI_OPT_CHAP;
            e.CHAPTableIndex = 5;
        }
        if (c.mutualSecret) {
            // The mutual secret goes into slot 0, but the entry gets no index for it:
            // CHAPTableIndex stays at 5 and only the option bit asks for the target's answer.
            setChap(0, XRM_CHAP_FLAG_BIDI, "livetarget", *c.mutualSecret);
            e.DeviceInfo.iSCSIOptions |= XRM_ISCSI_OPT_BIDI_CHAP;
        }
        ASSERT_EQ(XRSetDDBEntry(handle_, &e, 3), XRMGT_NONE);
        EXPECT_EQ(v(running(3).DeviceState), c.state);
        const size_t expected = c.state == XRM_DDB_STATE_SESSION_ACTIVE ? 1 : 0;
        EXPECT_TRUE(sessionCountIs(expected)) << sessions().size() << " sessions listed";
    }
    XREnableDebugTraceiSCSI(nullptr, nullptr, 0, XRM_TRACE_FILE_OFF);
    const std::string traced = xrmtest::readAll(trace);
    // Both outcomes must be found first. In an empty trace the search for secrets below would pass
    // without proving anything.
    EXPECT_NE(traced.find(std::string(kTarget) + " at " + server_->portal() + ": logged in"),
              std::string::npos) << traced;
    EXPECT_NE(traced.find(": authentication failed"), std::string::npos) << traced;
    for (const std::string &hidden : {secret, wrong, targetSecret}) {
        EXPECT_EQ(traced.find(hidden), std::string::npos) << hidden;
    }
}

TEST_F(LiveSessionEngineTest, EntriesDifferingInTheirIsidHaveSessionsOfTheirOwn) {
    // An iSCSI target tells sessions of one initiator apart by their ISID. With equal ISIDs the
    // second login would replace the first session instead of adding one; A0 against C0 in the
    // fourth byte keeps them apart.
    const DEVICEENTRYISCSI first = entryFor(0xA0);
    const DEVICEENTRYISCSI second = entryFor(0xC0);
    ASSERT_EQ(XRSetDDBEntry(handle_, &first, 4), XRMGT_NONE);
    ASSERT_EQ(XRSetDDBEntry(handle_, &second, 5), XRMGT_NONE);
    EXPECT_EQ(v(running(4).DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
    EXPECT_EQ(v(running(5).DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
    EXPECT_NE(v(running(4).TargetSessID), v(running(5).TargetSessID));
    ASSERT_TRUE(sessionCountIs(2)) << sessions().size() << " sessions listed";
    for (const TargetSession &s : sessions()) EXPECT_EQ(s.initiatorName, initiator_);

    // Writing an entry again makes its session anew: still two.
    ASSERT_EQ(XRSetDDBEntry(handle_, &first, 4), XRMGT_NONE);
    EXPECT_EQ(v(running(4).DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
    // Three would mean that the old session of index 4 was left open, one that index 5 lost its
    // own.
    EXPECT_TRUE(sessionCountIs(2)) << sessions().size() << " sessions listed";

    TGTLOGOUTREQ logout{};
    logout.TargetID = 4;
    logout.NewIndex = 0xFFFF;
    ASSERT_EQ(XRSendiSCSILogout(handle_, &logout), XRMGT_NONE);
    EXPECT_TRUE(sessionCountIs(1)) << "the other entry's session stays";
    EXPECT_EQ(v(running(5).DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
}

TEST_F(LiveSessionEngineTest, APortalNobodyServesGivesNoConnection) {
    // The entry is built after the stop but still carries the server's address and port, so the
    // login tries a port where nobody listens any more.
    server_->stop();
    const DEVICEENTRYISCSI entry = entryFor();
    // The write itself succeeds: a failed connection shows in the entry's state, not in the call's
    // status.
    ASSERT_EQ(XRSetDDBEntry(handle_, &entry, 6), XRMGT_NONE);
    EXPECT_EQ(v(running(6).DeviceState), XRM_DDB_STATE_NO_CONNECTION);
    CURRENTIPINFO current{};
    EXPECT_EQ(XRQueryDeviceCurrentIP(handle_, 6, &current), XRMGT_UNSUPPORTED_SUBCODE);
}

}  // namespace

namespace {

TEST_F(LiveSessionEngineTest, ANamelessEntryDiscoversTheTargetAndLogsItIn) {
    DEVICEENTRYISCSI sendTargets = entryFor();
    // Only the name is cleared; address and port stay, which is all a discovery needs to ask the
    // portal for its targets.
    std::memset(sendTargets.EntryInfo.iSCSIName, 0, sizeof sendTargets.EntryInfo.iSCSIName);
    ASSERT_EQ(XRSetDDBEntry(handle_, &sendTargets, 7), XRMGT_NONE);
    std::vector<uint32_t> found;
    // The test does not assume which index the found target gets, so it looks at each one and
    // passes over those that cannot be read. Index 7 itself does not match, as its name is blank.
    for (uint32_t index = 0; index < XRM_DDB_ENTRIES; ++index) {
        DEVICEENTRYISCSI e{};
        if (XRGetDDBEntry(handle_, &e, index) == XRMGT_NONE && std::string(e.EntryInfo.iSCSIName) == kTarget) {
            found.push_back(index);
            EXPECT_EQ(v(e.DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
            EXPECT_EQ(v(e.DeviceInfo.portNumber), server_->port());
            // The new entry points back to the nameless one that found it.
            EXPECT_EQ(v(e.DDBLink), 7u);
        }
    }
    EXPECT_EQ(found.size(), 1u) << "one entry per target portal";
    EXPECT_TRUE(sessionCountIs(1)) << "the discovery session ends, the target's stays";
}

TEST_F(LiveSessionEngineTest, TheEngineRunsScsiCommandsOnAnIndexsSession) {
    // This engine is driven directly, not through the XR calls, so the request is filled by hand
    // with what an entry would supply.
    xrm::IscsiSessionEngine engine;
    xrm::LoginRequest request;
    // The second number is the index. The later calls find the session by this pair, and index 8
    // is left unused for the refusal below.
    request.session = {0, 9};
    request.initiatorName = initiator_;
    request.targetName = kTarget;
    const DEVICEENTRYISCSI entry = entryFor();
    request.portal.address = entry.EntryInfo.IPAddr;
    request.portal.port = static_cast<uint16_t>(server_->port());
    std::memcpy(request.isid.data(), entry.InitiatorSessID, request.isid.size());
    const xrm::LoginResult login = engine.login(request);
    ASSERT_EQ(login.state, XRM_DDB_STATE_SESSION_ACTIVE);
    EXPECT_NE(login.tsih, 0u);
    ASSERT_TRUE(engine.currentPortal(request.session).has_value());
    EXPECT_EQ(std::memcmp(engine.currentPortal(request.session)->address.IPAddress,
                          entry.EntryInfo.IPAddr.IPAddress, 4), 0);

    const xrm::ScsiResult inquiry =
        engine.runScsi(request.session, {.cdb = {0x12, 0, 0, 0, 96, 0}, .dataOut = {}, .dataInLength = 96, .lun = 1});
    ASSERT_EQ(inquiry.status, XRMGT_NONE);
    // Standard INQUIRY data has at least 36 bytes, with the vendor name from byte 8. The size must
    // be asserted before bytes 8 to 10 are read.
    ASSERT_GE(inquiry.dataIn.size(), 36u);
    EXPECT_EQ(std::string(inquiry.dataIn.begin() + 8, inquiry.dataIn.begin() + 11), "IET");
    EXPECT_TRUE(inquiry.sense.empty());

    // READ(10) far past the 4 MiB LUN's end: CHECK CONDITION, ILLEGAL REQUEST.
    const xrm::ScsiResult pastEnd = engine.runScsi(
        request.session, {.cdb = {0x28, 0, 0x7F, 0, 0, 0, 0, 0, 1, 0}, .dataOut = {}, .dataInLength = 512, .lun = 1});
    // The CDB asks for one block at address 0x7F000000, while 4 MiB in 512-byte blocks ends after
    // block 8191.
    EXPECT_EQ(pastEnd.status, XRMGT_SCSISTAT_CHECK_CONDITION);
    ASSERT_EQ(pastEnd.sense.size(), 18u);
    // 0x70 marks a current error in fixed format, in which byte 2 carries the sense key; 5 is
    // ILLEGAL REQUEST.
    EXPECT_EQ(v(pastEnd.sense[0]), 0x70u);
    EXPECT_EQ(v(pastEnd.sense[2]), 0x05u);

    EXPECT_EQ(engine.runScsi({0, 8}, kTestUnitReady).status, XRMGT_FAILED)
        << "an index without a session";
    engine.logout(request.session);
    // After the logout the engine must forget the portal as well as refuse commands for the index.
    EXPECT_FALSE(engine.currentPortal(request.session).has_value());
    EXPECT_EQ(engine.runScsi(request.session, kTestUnitReady).status, XRMGT_FAILED);
    EXPECT_TRUE(sessionCountIs(0));
}

// Uses no fixture, so it runs without tgtd. Only bare numeric addresses are accepted: brackets, a
// port suffix and host names are refused.
TEST(SessionEngineRecords, PortalsConvertBothWaysAndOtherTextsAreRefused) {
    struct Case {
        const char *text;
        std::optional<uint32_t> type;  // none: refused
    };
    const Case cases[] = {
        {"127.0.0.7", XRMGT_IPV4_TYPE}, {"192.0.2.200", XRMGT_IPV4_TYPE},
        {"::1", XRMGT_IPV6_TYPE},       {"2001:db8::10", XRMGT_IPV6_TYPE},
        {"", std::nullopt},             {"[::1]", std::nullopt},
        {"127.0.0.1:3260", std::nullopt}, {"target.example", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Port 3261 differs from the usual iSCSI port 3260, so a conversion that filled in the
        // default would be noticed.
        const std::optional<xrm::Portal> record = xrm::recordPortal(c.text, 3261);
        ASSERT_EQ(record.has_value(), c.type.has_value());
        if (!record) continue;
        EXPECT_EQ(v(record->address.Type), *c.type);
        EXPECT_EQ(v(record->port), 3261u);
        // The way back must give the very same text, so the accepted cases are written in the
        // shortest form of their address.
        EXPECT_EQ(xrm::initiatorPortal(*record), (xrm::iscsi::Portal{c.text, 3261}));
    }
}

TEST(SessionEngineRecords, ScsiStatusBytesMapToTheirStatuses) {
    const std::pair<uint8_t, XRMGT_STATUS> cases[] = {
        {0x00, XRMGT_NONE},
        {0x02, XRMGT_SCSISTAT_CHECK_CONDITION},
        {0x04, XRMGT_SCSISTAT_CONDITION_MET},
        {0x08, XRMGT_SCSISTAT_BUSY},
        {0x10, XRMGT_SCSISTAT_INTERMEDIATE},
        {0x14, XRMGT_SCSISTAT_INTERMEDIATE_COND_MET},
        {0x18, XRMGT_SCSISTAT_RESERVATION_CONFLICT},
        {0x22, XRMGT_SCSISTAT_COMMAND_TERMINATED},
        {0x28, XRMGT_SCSISTAT_QUEUE_FULL},
        {0x40, XRMGT_FAILED},  // TASK ABORTED has no status of its own
    };
    for (const auto &[byte, status] : cases) {
        // The braces turn the byte into an int; a uint8_t would be printed as a character.
        EXPECT_EQ(xrm::scsiStatusOf(byte), status) << "status byte " << int{byte};
    }
}

}  // namespace
