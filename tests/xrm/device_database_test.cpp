// The device database through the C interface: flash and running entries,
// their sessions through a test engine, resets, restarts, bounds, stale
// writes, a damaged store and injected faults.
#include <sqlite3.h>

#include <map>
#include <memory>
#include <optional>

#include "session_engine.h"
#include "xrm_test_support.h"

namespace {

using xrmtest::v;
using xrmtest::XrmTest;

// An engine that records what the calls ask of it and answers as told.
class RecordingEngine : public xrm::SessionEngine {
public:
    // The request is recorded before the answer is looked at, so a refused login counts in logins
    // too. Only an answer with the state XRM_DDB_STATE_SESSION_ACTIVE opens a session, and the
    // portal kept for it is the answer's connected one, not the one requested.
    xrm::LoginResult login(const xrm::LoginRequest &request) override {
        logins.push_back(request);
        if (answer.state == XRM_DDB_STATE_SESSION_ACTIVE) {
            sessions[key(request.session)] = answer.connected;
        }
        return answer;
    }
    // Keeps the index alone, without the port, so tests can compare with a plain list of numbers.
    // Erasing a key that is not there does nothing, so a logout without a session is still
    // recorded.
    void logout(const xrm::SessionId &session) override {
        logouts.push_back(session.index);
        sessions.erase(key(session));
    }
    // Finds a portal only between an accepted login and its logout, or until a test clears the map
    // itself to play a lost session.
    std::optional<xrm::Portal> currentPortal(const xrm::SessionId &session) override {
        const auto found = sessions.find(key(session));
        if (found == sessions.end()) return std::nullopt;
        return found->second;
    }
    // Ignores both arguments and records nothing; a test that has to check SCSI commands needs
    // more than this.
    xrm::ScsiResult runScsi(const xrm::SessionId &, const xrm::ScsiCommand &) override {
        return {};
    }
    // Succeeds whatever is asked. The assignment replaces what the caller had in targets, so an
    // empty discovered list means a successful discovery that found nothing.
    XRMGT_STATUS discover(const xrm::DiscoveryRequest &request,
                          std::vector<xrm::DiscoveredTarget> &targets) override {
        discoveries.push_back(request);
        targets = discovered;
        return XRMGT_NONE;
    }

    // Port and index in one number, so equal indices on two ports stay apart: instance 1 with
    // index 10 gives 0x10000000A. The instance is widened to 64 bits before the shift, which would
    // otherwise push it out of a 32-bit value.
    static uint64_t key(const xrm::SessionId &s) { return uint64_t{s.instance} << 32 | s.index; }

    // Given to each login as it stands at that moment, so a test sets it before the write or reset
    // that is to log in.
    xrm::LoginResult answer;
    std::vector<xrm::DiscoveredTarget> discovered;
    std::vector<xrm::LoginRequest> logins;
    std::vector<uint32_t> logouts;
    std::vector<xrm::DiscoveryRequest> discoveries;
    std::map<uint64_t, xrm::Portal> sessions;
};

// Gives each test an empty RecordingEngine and helpers to build entries and read them back from
// either table. The helpers that call the library check the status themselves, so a test body can
// use the returned value directly.
class DeviceDatabaseTest : public XrmTest {
protected:
    void SetUp() override {
        XrmTest::SetUp();
        engine_ = std::make_shared<RecordingEngine>();
        xrm::setSessionEngine(engine_);
    }
    // The reverse of SetUp: the engine is detached first, so the base class tears down without
    // calls reaching the recorder.
    void TearDown() override {
        xrm::setSessionEngine(nullptr);
        XrmTest::TearDown();
    }

    // A target entry as the system writes it, with adapter-owned fields the
    // adapter must not take over.
    static DEVICEENTRYISCSI target(const char *name, uint8_t last, bool ipv6 = false) {
        // Starts from all zeros, which the later strncpy calls rely on for their terminators.
        DEVICEENTRYISCSI e{};
        // The | works in int, hence the cast back to the field's 16 bits.
        e.Options = static_cast<uint16_t>(XRM_DDB_OPT_TARGET | (ipv6 ? XRM_DDB_OPT_IPV6 : 0));
        const uint8_t isid[6] = {0x00, 0x0E, 0x1E, 0xA0, 0x00, 0x01};
        std::memcpy(e.InitiatorSessID, isid, sizeof isid);
        // With last = 40 this is 2001::28; the other branch gives 192.0.2.40.
        if (ipv6) {
            e.EntryInfo.IPAddr.IPAddress[0] = 0x20;
            e.EntryInfo.IPAddr.IPAddress[1] = 0x01;
            e.EntryInfo.IPAddr.IPAddress[15] = last;
            e.EntryInfo.IPAddr.Type = XRMGT_IPV6_TYPE;
        } else {
            xrmtest::setIp(e.EntryInfo.IPAddr, 192, 0, 2, last);
        }
        // Two different ports, so a login request shows which field it was built from: 3261 for an
        // IPv4 entry, 3262 for an IPv6 one.
        e.DeviceInfo.portNumber = 3261;
        e.DeviceInfo.IPv6PortNumber = 3262;
        // Copies at most one byte less than the field holds, so the last zero survives a long
        // name. An empty name is allowed and makes the entry a send target in the discovery test.
        std::strncpy(e.EntryInfo.iSCSIName, name, sizeof e.EntryInfo.iSCSIName - 1);
        std::strncpy(e.EntryInfo.Alias, "disk", sizeof e.EntryInfo.Alias - 1);
        e.DDBLink = XRM_DDB_LINK_NONE;
        e.DeviceState = XRM_DDB_STATE_SESSION_ACTIVE;  // a bound copy's stale state
        // These values are nonzero on purpose: if a write took them over, they would show when the
        // entry is read back. TargetID 99, for example, has to come back as the index written to.
        e.TargetSessID = 0x7777;
        e.exeCount = 9;
        e.NextValid = 5;
        e.LocalTCPPort = 4000;
        e.TargetID = 99;
        return e;
    }
    // Writing an entry of all zeros is how an index is emptied again.
    static DEVICEENTRYISCSI removal() { return DEVICEENTRYISCSI{}; }

    // Reads the running table. The read also counts as this handle's latest view of the entry,
    // which decides whether its next write is stale, so an added call can change what a
    // stale-write test proves.
    static DEVICEENTRYISCSI running(XRMGT_HANDLE h, uint32_t index) {
        DEVICEENTRYISCSI e{};
        EXPECT_EQ(XRGetDDBEntry(h, &e, index), XRMGT_NONE) << "index " << index;
        return e;
    }
    // Reads the flash table, which can differ from the running one after a flash-only write until
    // the next reset.
    static DEVICEENTRYISCSI flash(XRMGT_HANDLE h, uint32_t index) {
        DEVICEENTRYISCSI e{};
        EXPECT_EQ(XRGetInitialDDBEntry(h, &e, index, 0), XRMGT_NONE) << "index " << index;
        return e;
    }
    // Starts from 0xFFFF so that a call which succeeds without storing a count is not mistaken for
    // an empty table.
    static uint32_t count(XRMGT_HANDLE h) {
        uint32_t n = 0xFFFF;
        EXPECT_EQ(XRGetDDBEntryNum(h, &n), XRMGT_NONE);
        return n;
    }
    // The secret is copied by its length and may contain zero bytes; it must fit into ChapSecret.
    // The name is copied as a string and ends at its first zero.
    static void setChap(XRMGT_HANDLE h, uint32_t slot, uint8_t flags, const char *name,
                        const std::string &secret) {
        CHAPENTRY e{};
        e.Flags = flags;
        e.ChapSecretLength = static_cast<uint8_t>(secret.size());
        std::memcpy(e.ChapSecret, secret.data(), secret.size());
        std::strncpy(e.ChapName, name, sizeof e.ChapName - 1);
        ASSERT_EQ(XRSetCHAPTableEntry(h, &e, slot), XRMGT_NONE);
    }
    void activeSessions() {
        engine_->answer.state = XRM_DDB_STATE_SESSION_ACTIVE;
        engine_->answer.tsih = 0x1234;
        xrmtest::setIp(engine_->answer.connected.address, 198, 51, 100, 7);
        engine_->answer.connected.port = 3260;
    }

    std::shared_ptr<RecordingEngine> engine_;
};

// Same bytes except the adapter's fields and TargetID.
void expectCallerFields(const DEVICEENTRYISCSI &got, const DEVICEENTRYISCSI &written) {
    EXPECT_EQ(v(got.Options), v(written.Options));
    EXPECT_EQ(std::memcmp(got.InitiatorSessID, written.InitiatorSessID, 6), 0);
    // Compares the whole block, so bytes no test sets by name have to survive the round trip as
    // well.
    EXPECT_EQ(std::memcmp(&got.DeviceInfo, &written.DeviceInfo, sizeof got.DeviceInfo), 0);
    EXPECT_EQ(std::memcmp(&got.EntryInfo, &written.EntryInfo, sizeof got.EntryInfo), 0)
        << "the address record and names come back byte for byte";
    EXPECT_EQ(v(got.DDBLink), v(written.DDBLink));
    EXPECT_EQ(v(got.CHAPTableIndex), v(written.CHAPTableIndex));
}

// One write has to show up in both tables. expectCallerFields covers what the caller owns, and the
// single checks cover the fields where the nonzero values from target() must have been replaced.
TEST_F(DeviceDatabaseTest, AWriteLandsInFlashAndRunningWithTheAdaptersOwnFields) {
    const XRMGT_HANDLE h = open(0);
    EXPECT_EQ(count(h), 0u);
    const DEVICEENTRYISCSI written = target("iqn.2001-05.com.example:one", 20);
    ASSERT_EQ(XRSetDDBEntry(h, &written, 5), XRMGT_NONE);

    const DEVICEENTRYISCSI live = running(h, 5);
    expectCallerFields(live, written);
    EXPECT_EQ(v(live.TargetID), 5u);
    EXPECT_EQ(v(live.DeviceState), XRM_DDB_STATE_NO_CONNECTION) << "the engine made no session";
    EXPECT_EQ(v(live.TargetSessID), 0u);
    EXPECT_EQ(v(live.exeCount), 0u);
    EXPECT_EQ(v(live.NextValid), 0u);
    EXPECT_EQ(v(live.LocalTCPPort), 0u);

    const DEVICEENTRYISCSI kept = flash(h, 5);
    expectCallerFields(kept, written);
    EXPECT_EQ(v(kept.TargetID), 5u);
    EXPECT_EQ(v(kept.DeviceState), XRM_DDB_STATE_NO_CONNECTION);
    EXPECT_EQ(count(h), 1u);

    // The other port's table is its own.
    EXPECT_EQ(count(open(1)), 0u);
    // An index without an entry reads as zeros, so state 0 here means that port 1 has nothing at
    // index 5.
    EXPECT_EQ(v(running(open(1), 5).DeviceState), 0u);
}

TEST_F(DeviceDatabaseTest, EmptyIndicesReadAsZeroedEntriesAndBoundsAreChecked) {
    const XRMGT_HANDLE h = open(0);
    const DEVICEENTRYISCSI zero{};
    // Both sides of the border at 64, where the dynamic indices begin on this adapter, and both
    // ends of the table: 511 is the last index, 512 the first one refused.
    for (uint32_t index : {0u, 63u, 64u, 511u}) {
        DEVICEENTRYISCSI e;
        // Filled with a pattern so that a call which returns success but leaves the buffer alone
        // fails the comparison with zeros.
        std::memset(&e, 0xAB, sizeof e);
        ASSERT_EQ(XRGetDDBEntry(h, &e, index), XRMGT_NONE);
        EXPECT_EQ(std::memcmp(&e, &zero, sizeof e), 0) << "running " << index;
        std::memset(&e, 0xAB, sizeof e);
        ASSERT_EQ(XRGetInitialDDBEntry(h, &e, index, 1), XRMGT_NONE);
        EXPECT_EQ(std::memcmp(&e, &zero, sizeof e), 0) << "flash " << index;
    }
    DEVICEENTRYISCSI e = target("iqn.x", 1);
    CURRENTIPINFO ip{};
    DISCNODEISCSI node{};
    TGTLOGOUTREQ logout{512, 0, 0, 0xFFFF};
    struct Case {
        const char *call;
        XRMGT_STATUS status;
    };
    // The calls run here, in order, while the array is being filled; the loop below only compares
    // the stored statuses. The count after it therefore sees the effect of all the writes in the
    // list.
    const Case cases[] = {
        {"XRGetDDBEntry", XRGetDDBEntry(h, &e, 512)},
        {"XRGetInitialDDBEntry", XRGetInitialDDBEntry(h, &e, 512, 0)},
        {"XRSetDDBEntry", XRSetDDBEntry(h, &e, 512)},
        {"XRSetDDBEntryFlashOnly", XRSetDDBEntryFlashOnly(h, &e, 512)},
        {"XRSetRsvTIDDDBEntry", XRSetRsvTIDDDBEntry(h, &e, 512)},
        {"XRQueryDeviceCurrentIP", XRQueryDeviceCurrentIP(h, 512, &ip)},
        {"XRSendiSCSILogout", XRSendiSCSILogout(h, &logout)},
        {"XRGetDiscNodePropertyiSCSI", XRGetDiscNodePropertyiSCSI(h, 0, 512, 0, &node)},
        {"XRSetDDBEntry, dynamic index outside the K7Q family", XRSetDDBEntry(h, &e, 64)},
        {"XRGetDDBEntry without a buffer", XRGetDDBEntry(h, nullptr, 0)},
        {"XRGetDDBEntryNum without a count", XRGetDDBEntryNum(h, nullptr)},
        {"XRSendiSCSILogout without a request", XRSendiSCSILogout(h, nullptr)},
    };
    for (const Case &c : cases) EXPECT_EQ(c.status, XRMGT_INVALID_PARAMETER) << c.call;
    EXPECT_EQ(count(h), 0u) << "no refused write landed";

    // On the K7Q family every index is persistent.
    const XRMGT_HANDLE k7q = open(3);
    // The same kind of write that was refused at index 64 on the other adapter has to succeed here
    // even at the last index.
    ASSERT_EQ(XRSetDDBEntry(k7q, &e, 511), XRMGT_NONE);
    EXPECT_EQ(v(running(k7q, 511).TargetID), 511u);
}

// Index 2 has both a running and a flash version, index 3 a flash version alone. Before the reset
// only the flash reads may show the new values; after it the running table must match them.
TEST_F(DeviceDatabaseTest, FlashOnlyWritesWaitForTheResetThatRebuildsTheRunningTable) {
    activeSessions();
    const XRMGT_HANDLE h = open(0);
    const DEVICEENTRYISCSI first = target("iqn.example:first", 20);
    ASSERT_EQ(XRSetDDBEntry(h, &first, 2), XRMGT_NONE);
    DEVICEENTRYISCSI changed = first;
    changed.DeviceInfo.portNumber = 3300;
    ASSERT_EQ(XRSetDDBEntryFlashOnly(h, &changed, 2), XRMGT_NONE);
    const DEVICEENTRYISCSI flashOnly = target("iqn.example:flash-only", 21);
    ASSERT_EQ(XRSetDDBEntryFlashOnly(h, &flashOnly, 3), XRMGT_NONE);
    ASSERT_EQ(engine_->logins.size(), 1u) << "a flash-only write logs nothing in";

    EXPECT_EQ(v(running(h, 2).DeviceInfo.portNumber), 3261u) << "the session runs on";
    EXPECT_EQ(v(running(h, 2).DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
    EXPECT_EQ(v(running(h, 3).DeviceState), 0u);
    EXPECT_EQ(v(flash(h, 2).DeviceInfo.portNumber), 3300u);
    // Flash holds indices 2 and 3, the running table only 2, so the counts are 2 and 1 and the
    // larger is reported.
    EXPECT_EQ(count(h), 2u) << "the larger of the two tables' counts";

    reset(h);
    EXPECT_EQ(engine_->logouts, std::vector<uint32_t>{2}) << "the reset ended the old session";
    // One login from the first write plus one for each of the two flash entries. They follow index
    // order, so logins[1] belongs to index 2 and logins[2] to index 3.
    ASSERT_EQ(engine_->logins.size(), 3u);
    EXPECT_EQ(v(engine_->logins[1].portal.port), 3300u) << "logged in with the flash values";
    EXPECT_EQ(engine_->logins[2].targetName, "iqn.example:flash-only");
    EXPECT_EQ(v(running(h, 2).DeviceInfo.portNumber), 3300u);
    EXPECT_EQ(v(running(h, 3).DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
    EXPECT_EQ(v(running(h, 3).TargetSessID), 0x1234u);
}

// Follows one entry through its whole life: logged in, disabled with the session still up, logged
// out, reset, enabled again and removed. The order matters, since each step starts from the state
// the one before it left.
TEST_F(DeviceDatabaseTest, DisablingKeepsTheSessionUntilTheLogoutAndRemovalEndsIt) {
    activeSessions();
    const XRMGT_HANDLE h = open(0);
    DEVICEENTRYISCSI e = target("iqn.example:t", 30);
    ASSERT_EQ(XRSetDDBEntry(h, &e, 4), XRMGT_NONE);
    ASSERT_EQ(v(running(h, 4).DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
    CURRENTIPINFO ip{};
    ASSERT_EQ(XRQueryDeviceCurrentIP(h, 4, &ip), XRMGT_NONE);
    EXPECT_EQ(xrmtest::ipText(ip.Addr), "198.51.100.7") << "the address actually connected";
    EXPECT_EQ(v(ip.DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);

    e.Options |= XRM_DDB_OPT_DISABLED;
    // Only the option bit changes. The write must neither end the running session nor start a
    // second one; the logout request below is what ends it.
    ASSERT_EQ(XRSetDDBEntry(h, &e, 4), XRMGT_NONE);
    EXPECT_EQ(engine_->logins.size(), 1u) << "a disabled entry never logs in";
    EXPECT_EQ(v(running(h, 4).DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
    const TGTLOGOUTREQ logout{4, 0, XRM_LOGOUT_OPT_DISABLE, 0xFFFF};
    ASSERT_EQ(XRSendiSCSILogout(h, &logout), XRMGT_NONE);
    EXPECT_EQ(engine_->logouts, std::vector<uint32_t>{4});
    EXPECT_EQ(v(running(h, 4).DeviceState), XRM_DDB_STATE_NO_CONNECTION);
    EXPECT_EQ(XRQueryDeviceCurrentIP(h, 4, &ip), XRMGT_UNSUPPORTED_SUBCODE);
    EXPECT_NE(v(flash(h, 4).Options) & XRM_DDB_OPT_DISABLED, 0u) << "the bit is kept in flash";
    reset(h);
    EXPECT_EQ(engine_->logins.size(), 1u) << "not even after a reset";

    // ~ gives an int with the high bits set, hence the cast before the 16-bit field is masked.
    e.Options &= static_cast<uint16_t>(~XRM_DDB_OPT_DISABLED);
    ASSERT_EQ(XRSetDDBEntry(h, &e, 4), XRMGT_NONE);
    EXPECT_EQ(v(running(h, 4).DeviceState), XRM_DDB_STATE_SESSION_ACTIVE) << "enabled again";

    // Forgets the earlier logouts, so the next check sees only what the removal causes.
    engine_->logouts.clear();
    const DEVICEENTRYISCSI gone = removal();
    ASSERT_EQ(XRSetDDBEntry(h, &gone, 4), XRMGT_NONE);
    EXPECT_EQ(engine_->logouts, std::vector<uint32_t>{4});
    EXPECT_EQ(v(running(h, 4).DeviceState), 0u);
    EXPECT_EQ(v(flash(h, 4).DeviceState), 0u);
    EXPECT_EQ(count(h), 0u);
    // A logout of an index without entry or session is fine.
    const TGTLOGOUTREQ nobody{9, 0, 0, 0xFFFF};
    EXPECT_EQ(XRSendiSCSILogout(h, &nobody), XRMGT_NONE);
    EXPECT_EQ(v(running(h, 9).DeviceState), 0u);
}

// Writes one entry per case and reads the login request the engine received. All cases must log in
// exactly once; what differs is which secrets, address family and port the request carries.
TEST_F(DeviceDatabaseTest, TheLoginRequestCarriesThePortsNameTheIsidAndTheResolvedChap) {
    const XRMGT_HANDLE h = open(1);
    // Slot 0 is the only BIDI entry and slot 7 the only LOCAL one; slot 9, which a case below
    // names, stays free.
    setChap(h, 0, XRM_CHAP_FLAG_BIDI, "", "bidi-secret-0");
    // The length is given because the secret has a zero as its second byte: built from the bare
    // literal, the string would end after "s".
    setChap(h, 7, XRM_CHAP_FLAG_LOCAL, "user7", std::string("s\0cret7", 7));
    struct Case {
        const char *what;
        uint16_t iscsiOptions;
        uint16_t chapIndex;
        bool ipv6;
        const char *chapName;  // nullptr: no CHAP
        bool mutual;
        uint16_t port;
    };
    // CHAPTableIndex counts only when the CHAP option is set, which is why the first case names
    // slot 7 and still expects none. An index that leads to a BIDI entry or a free slot also gives
    // a request without CHAP, not a failed write.
    const Case cases[] = {
        {"no CHAP", 0, 7, false, nullptr, false, 3261},
        {"CHAP", XRM_ISCSI_OPT_CHAP, 7, false, "user7", false, 3261},
        {"mutual CHAP", XRM_ISCSI_OPT_CHAP | XRM_ISCSI_OPT_BIDI_CHAP, 7, true, "user7", true, 3262},
        {"CHAP naming a BIDI entry", XRM_ISCSI_OPT_CHAP, 0, false, nullptr, false, 3261},
        {"CHAP naming a free slot", XRM_ISCSI_OPT_CHAP, 9, true, nullptr, false, 3262},
    };
    // Runs from 10 to 14, so no case overwrites the entry of another and has to deal with its
    // session.
    uint32_t index = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Leaves logins[0] as the request of this case.
        engine_->logins.clear();
        DEVICEENTRYISCSI e = target("iqn.example:chap", 40, c.ipv6);
        e.DeviceInfo.iSCSIOptions = c.iscsiOptions;
        e.CHAPTableIndex = c.chapIndex;
        ASSERT_EQ(XRSetDDBEntry(h, &e, index), XRMGT_NONE);
        ASSERT_EQ(engine_->logins.size(), 1u);
        const xrm::LoginRequest &r = engine_->logins[0];
        // The inner parentheses keep the macro from splitting the braces at the comma.
        EXPECT_EQ(r.session, (xrm::SessionId{1, index}));
        EXPECT_EQ(r.initiatorName, std::string(initFW(h).iSCSIName));
        EXPECT_EQ(r.targetName, "iqn.example:chap");
        EXPECT_EQ(v(r.isid[3]), 0xA0u) << "the qualifier in byte 9 of the entry";
        EXPECT_EQ(r.portal.ipv6(), c.ipv6);
        EXPECT_EQ(std::memcmp(r.portal.address.IPAddress, e.EntryInfo.IPAddr.IPAddress, 16), 0);
        EXPECT_EQ(v(r.portal.port), c.port);
        ASSERT_EQ(r.chap.has_value(), c.chapName != nullptr);
        if (r.chap) {
            EXPECT_EQ(r.chap->name, c.chapName);
            EXPECT_EQ(r.chap->secret, std::vector<uint8_t>({'s', 0, 'c', 'r', 'e', 't', '7'}));
        }
        ASSERT_EQ(r.mutualChap.has_value(), c.mutual);
        if (r.mutualChap) {
            // The entry names slot 7, yet the mutual secret is the one in slot 0: it comes from
            // the BIDI entry, not from CHAPTableIndex.
            EXPECT_EQ(std::string(r.mutualChap->secret.begin(), r.mutualChap->secret.end()),
                      "bidi-secret-0");
        }
        ++index;
    }
}

TEST_F(DeviceDatabaseTest, ANewProcessSeesTheSavedEntriesAndTheirLastObservedState) {
    activeSessions();
    const DEVICEENTRYISCSI e = target("iqn.example:kept", 50);
    ASSERT_EQ(XRSetDDBEntry(open(0), &e, 7), XRMGT_NONE);
    // The fixture holds the engine across restartProcess, so its sessions have to be dropped by
    // hand. Otherwise the query further down would still find a portal.
    engine_->sessions.clear();  // sessions end with the process
    restartProcess();

    const XRMGT_HANDLE h = open(0);
    EXPECT_EQ(count(h), 1u);
    const DEVICEENTRYISCSI live = running(h, 7);
    expectCallerFields(live, e);
    EXPECT_EQ(v(live.DeviceState), XRM_DDB_STATE_SESSION_ACTIVE) << "as last observed";
    EXPECT_EQ(v(live.TargetSessID), 0x1234u);
    expectCallerFields(flash(h, 7), e);
    CURRENTIPINFO ip{};
    // The saved state and a live session are separate things: the entry still reads as active, but
    // the current address needs a portal from the engine.
    EXPECT_EQ(XRQueryDeviceCurrentIP(h, 7, &ip), XRMGT_UNSUPPORTED_SUBCODE) << "no session now";
    // The recorded state says 4: the node answers (the SCSI calls that
    // follow log the entry in again).
    DISCNODEISCSI node{};
    ASSERT_EQ(XRGetDiscNodePropertyiSCSI(h, 0, 7, 0, &node), XRMGT_NONE);
    EXPECT_EQ(v(node.Target), 7u);
    EXPECT_STREQ(node.iSCSIName, "iqn.example:kept");
}

TEST_F(DeviceDatabaseTest, TheDiscoveredNodeOfASessionGivesTheScsiAddress) {
    activeSessions();
    const XRMGT_HANDLE h = open(0);
    const DEVICEENTRYISCSI e = target("iqn.example:luns", 60);
    ASSERT_EQ(XRSetDDBEntry(h, &e, 12), XRMGT_NONE);
    DISCNODEISCSI node;
    // The pattern makes sure that the zeros expected for bus and LUN were written and not merely
    // left over.
    std::memset(&node, 0xAB, sizeof node);
    ASSERT_EQ(XRGetDiscNodePropertyiSCSI(h, 3, 12, 0, &node), XRMGT_NONE);
    const auto *bytes = reinterpret_cast<const uint8_t *>(&node);
    // Reads the fields at fixed byte offsets, low byte first, so a change of the structure's
    // layout fails here even if its member names still match. Index 12 is stored as 0x0C, 0x00.
    EXPECT_EQ(bytes[326] | bytes[327] << 8, 0) << "bus";
    EXPECT_EQ(bytes[328] | bytes[329] << 8, 12) << "target = the index";
    EXPECT_EQ(bytes[330] | bytes[331] << 8, 0) << "LUN";
    EXPECT_STREQ(node.iSCSIName, "iqn.example:luns");
    EXPECT_EQ(XRGetDiscNodePropertyiSCSI(h, 0, 13, 0, &node), XRMGT_DEV_NOT_FOUND) << "no entry";
}

TEST_F(DeviceDatabaseTest, ASendTargetDiscoversDynamicEntriesThatAResetRebuilds) {
    activeSessions();
    xrm::DiscoveredTarget found;
    found.name = "iqn.example:found";
    xrmtest::setIp(found.portal.address, 192, 0, 2, 90);
    found.portalGroup = 3;
    engine_->discovered = {found};
    const XRMGT_HANDLE h = open(0);
    // The empty name turns the write into a discovery at this portal. The entry itself gets no
    // session, even though the engine would accept a login.
    DEVICEENTRYISCSI portal = target("", 90);
    // The reservation and the write together must cause a single discovery.
    ASSERT_EQ(XRSetRsvTIDDDBEntry(h, &portal, 6), XRMGT_NONE);
    ASSERT_EQ(XRSetDDBEntry(h, &portal, 6), XRMGT_NONE);
    ASSERT_EQ(engine_->discoveries.size(), 1u);
    EXPECT_EQ(v(engine_->discoveries[0].portal.port), 3261u);
    EXPECT_EQ(v(running(h, 6).DeviceState), XRM_DDB_STATE_NO_CONNECTION);
    // 64 is the first index after the persistent ones, and the table is otherwise empty there, so
    // the one target found lands on it.
    const DEVICEENTRYISCSI dynamic = running(h, 64);
    EXPECT_STREQ(dynamic.EntryInfo.iSCSIName, "iqn.example:found");
    EXPECT_EQ(v(dynamic.DDBLink), 6u) << "linked to its send target";
    EXPECT_EQ(v(dynamic.TargetPortalGroupID), 3u);
    EXPECT_EQ(v(dynamic.DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
    EXPECT_EQ(v(flash(h, 64).DeviceState), 0u) << "dynamic entries live in the running table";
    // The running table holds 6 and 64, flash only 6; the larger count is reported.
    EXPECT_EQ(count(h), 2u);

    reset(h);
    EXPECT_EQ(engine_->discoveries.size(), 2u) << "discovered again";
    EXPECT_STREQ(running(h, 64).EntryInfo.iSCSIName, "iqn.example:found");
    // The next discovery still succeeds but finds nothing, so the reset has no target to put back
    // at 64.
    engine_->discovered.clear();
    reset(h);
    EXPECT_EQ(v(running(h, 64).DeviceState), 0u) << "the reset dropped it";
}

// Two handles on one port play two programs. Staleness is kept per handle and per entry: what one
// handle has seen of index 3 says nothing about index 4 or about the other handle.
TEST_F(DeviceDatabaseTest, AWriteBasedOnAStaleReadIsRefused) {
    const XRMGT_HANDLE mine = open(0);
    const XRMGT_HANDLE theirs = open(0);
    DEVICEENTRYISCSI e = target("iqn.example:shared", 70);
    ASSERT_EQ(XRSetDDBEntry(mine, &e, 3), XRMGT_NONE);
    ASSERT_EQ(XRSetDDBEntry(mine, &e, 4), XRMGT_NONE);
    // One entry is read from flash and the other from the running table.
    flash(mine, 3);
    running(mine, 4);
    e.DeviceInfo.portNumber = 4000;
    // This handle has never read index 3, and its write is accepted: only a view that has since
    // gone out of date is refused.
    ASSERT_EQ(XRSetDDBEntry(theirs, &e, 3), XRMGT_NONE);

    e.DeviceInfo.portNumber = 5000;
    EXPECT_EQ(XRSetDDBEntry(mine, &e, 3), XRMGT_DEVICE_BUSY);
    // The first refusal must not have refreshed the handle's view, so the second attempt is
    // refused too.
    EXPECT_EQ(XRSetDDBEntryFlashOnly(mine, &e, 3), XRMGT_DEVICE_BUSY);
    EXPECT_EQ(v(flash(theirs, 3).DeviceInfo.portNumber), 4000u) << "nothing written";
    EXPECT_EQ(XRSetDDBEntry(mine, &e, 4), XRMGT_NONE) << "another entry is not stale";
    EXPECT_EQ(XRSetDDBEntry(mine, &e, 4), XRMGT_NONE) << "its own writes keep it current";
    // A read of the running table is enough to make the handle current for a write that goes to
    // flash as well.
    running(mine, 3);
    EXPECT_EQ(XRSetDDBEntry(mine, &e, 3), XRMGT_NONE) << "read again, written";
    EXPECT_EQ(v(flash(theirs, 3).DeviceInfo.portNumber), 5000u);
}

TEST_F(DeviceDatabaseTest, ADamagedEntryGivesALibraryStatusAndFlashStaysAsItWas) {
    const XRMGT_HANDLE h = open(0);
    const DEVICEENTRYISCSI e = target("iqn.example:damaged", 80);
    ASSERT_EQ(XRSetDDBEntry(h, &e, 5), XRMGT_NONE);
    sqlite3 *db = nullptr;
    ASSERT_EQ(v(sqlite3_open(stateFile().c_str(), &db)), SQLITE_OK);
    // Leaves two bytes where a whole entry belongs. The condition names no table, so the flash
    // copy and the running copy are both damaged.
    ASSERT_EQ(v(sqlite3_exec(db,
                             "UPDATE slotted_record SET data=x'0102' WHERE kind='ddb' AND slot=5",
                             nullptr, nullptr, nullptr)),
              SQLITE_OK);
    sqlite3_close(db);

    DEVICEENTRYISCSI out{};
    EXPECT_EQ(XRGetInitialDDBEntry(h, &out, 5, 0), XRMGT_PERSISTENT_STORAGE_ERROR);
    EXPECT_EQ(XRGetDDBEntry(h, &out, 5), XRMGT_PERSISTENT_STORAGE_ERROR);
    const DEVICEENTRYISCSI other = target("iqn.example:other", 81);
    // Even a complete new entry is refused: a write does not repair a record that cannot be read.
    EXPECT_EQ(XRSetDDBEntry(h, &other, 5), XRMGT_PERSISTENT_STORAGE_ERROR);
    ASSERT_EQ(v(sqlite3_open(stateFile().c_str(), &db)), SQLITE_OK);
    sqlite3_stmt *stmt = nullptr;
    ASSERT_EQ(v(sqlite3_prepare_v2(
                  db, "SELECT hex(data) FROM slotted_record WHERE kind='ddb' AND slot=5", -1,
                  &stmt, nullptr)),
              SQLITE_OK);
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)), "0102");
    }
    // The statement has to go before the connection, because sqlite3_close refuses to close while
    // one is still open.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    EXPECT_EQ(rows, 2) << "both copies left as they were";
}

TEST_F(DeviceDatabaseTest, InjectedFaultsFailEveryNewCallAndWriteNothing) {
    const XRMGT_HANDLE h = open(0);
    DEVICEENTRYISCSI e = target("iqn.example:faults", 85);
    uint32_t n = 0;
    CURRENTIPINFO ip{};
    DISCNODEISCSI node{};
    const TGTLOGOUTREQ logout{1, 0, 0, 0xFFFF};
    CHAPENTRY chap{};
    std::strcpy(chap.ChapName, "user");
    // The lambdas hold the calls back until the loop, so each fault can be set just before its own
    // call. Handle and buffers are captured by reference and must outlive the loop.
    const struct {
        const char *name;
        std::function<XRMGT_STATUS()> call;
    } calls[] = {
        {"XRGetDDBEntryNum", [&] { return XRGetDDBEntryNum(h, &n); }},
        {"XRGetDDBEntry", [&] { return XRGetDDBEntry(h, &e, 1); }},
        {"XRGetInitialDDBEntry", [&] { return XRGetInitialDDBEntry(h, &e, 1, 0); }},
        {"XRQueryDeviceCurrentIP", [&] { return XRQueryDeviceCurrentIP(h, 1, &ip); }},
        {"XRSetDDBEntry", [&] { return XRSetDDBEntry(h, &e, 1); }},
        {"XRSetDDBEntryFlashOnly", [&] { return XRSetDDBEntryFlashOnly(h, &e, 1); }},
        {"XRSetRsvTIDDDBEntry", [&] { return XRSetRsvTIDDDBEntry(h, &e, 1); }},
        {"XRSendiSCSILogout", [&] { return XRSendiSCSILogout(h, &logout); }},
        {"XRGetDiscNodePropertyiSCSI", [&] { return XRGetDiscNodePropertyiSCSI(h, 0, 1, 0, &node); }},
        {"XRSetCHAPTableEntry", [&] { return XRSetCHAPTableEntry(h, &chap, 6); }},
    };
    for (const auto &c : calls) {
        // The same status is injected into reading and writing calls alike and has to come back
        // unchanged.
        xrm::control::injectFault(c.name, 0, XRMGT_SETDDB_FLASH_FAIL);
        EXPECT_EQ(c.call(), XRMGT_SETDDB_FLASH_FAIL) << c.name;
    }
    // Counting uses XRGetDDBEntryNum, which had a fault injected above and must work again here:
    // that fault was used up by its one call.
    EXPECT_EQ(count(h), 0u);
    EXPECT_TRUE(engine_->logins.empty());
    std::vector<CHAPENTRY> table(128);
    // Tells the call how many entries the buffer can take.
    uint32_t size = 128;
    ASSERT_EQ(XRGetCHAPTableMod(h, table.data(), &size), XRMGT_NONE);
    // Slot 6 is the one the faulted CHAP write aimed at; an empty name shows that nothing was
    // stored.
    EXPECT_EQ(table[6].ChapName[0], '\0');
}

}  // namespace
