// Send targets against a real tgtd of the test's own with three targets:
// XRSetSendTarget returns one record per target portal and leaves the
// adapter as it was, refuses what it cannot do with its own status, and
// authenticates the discovery with the port's CHAP table; a persistent
// send target (a nameless entry) shows "Discovering" while its discovery
// runs and takes the targets it found along when it is removed. Each test
// that needs tgtd skips with the target server's reason where it cannot run.
#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device_database.h"
#include "iscsi_session_engine.h"
#include "library.h"
#include "session_engine.h"
#include "support/bounded_poll.h"
#include "live_entries.h"
#include "live_target_test.h"
#include "support/target_server.h"
#include "xrm/xrm_control.h"
#include "xrm/xrm_test_support.h"

namespace {

using testsupport::TargetServer;
using xrmtest::v;

constexpr std::uint64_t kMiB = 1024 * 1024;
// Upper limit for waiting until tgtd's session list shows the number of sessions a test expects.
constexpr auto kListingBound = std::chrono::milliseconds(5000);
// Lies below 64, in the persistent range, whereas the entries a discovery creates are expected
// from 64 upwards.
constexpr uint32_t kSendTargetIndex = 7;
const std::vector<std::string> kTargets{"iqn.2026-12.test.xrm:st-one", "iqn.2026-12.test.xrm:st-two",
                                        "iqn.2026-12.test.xrm:st-three"};

// Every device-database entry of a port in flash and in the running table.
struct DdbSnapshot {
    std::vector<DEVICEENTRYISCSI> flash;
    std::vector<DEVICEENTRYISCSI> running;
    uint32_t count = 0;
};

// Reads both tables through the public calls. A failed read is reported with its index but does
// not stop the loop, so one bad entry does not hide others.
DdbSnapshot snapshot(XRMGT_HANDLE handle) {
    DdbSnapshot s;
    s.flash.resize(XRM_DDB_ENTRIES);
    s.running.resize(XRM_DDB_ENTRIES);
    for (uint32_t i = 0; i < XRM_DDB_ENTRIES; ++i) {
        EXPECT_EQ(XRGetInitialDDBEntry(handle, &s.flash[i], i, 0), XRMGT_NONE) << "flash " << i;
        EXPECT_EQ(XRGetDDBEntry(handle, &s.running[i], i), XRMGT_NONE) << "running " << i;
    }
    EXPECT_EQ(XRGetDDBEntryNum(handle, &s.count), XRMGT_NONE);
    return s;
}

// The first index whose entries differ, or -1.
int firstDifference(const std::vector<DEVICEENTRYISCSI> &a, const std::vector<DEVICEENTRYISCSI> &b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // Compares raw bytes, so reserved fields and the recorded device state count as
        // differences too.
        if (std::memcmp(&a[i], &b[i], sizeof a[i]) != 0) return static_cast<int>(i);
    }
    // When the common part is equal, the first index that only one list has is the difference:
    // sizes 3 and 5 give 3.
    return a.size() == b.size() ? -1 : static_cast<int>(std::min(a.size(), b.size()));
}

// Takes a second snapshot now and compares it with the earlier one, so the earlier one must be
// taken after the test's own setup writes.
void expectUnchanged(const DdbSnapshot &before, XRMGT_HANDLE handle) {
    const DdbSnapshot after = snapshot(handle);
    EXPECT_EQ(firstDifference(before.flash, after.flash), -1) << "a flash entry changed";
    EXPECT_EQ(firstDifference(before.running, after.running), -1) << "a running entry changed";
    EXPECT_EQ(after.count, before.count);
}

// True for a size of 0, which lets callers check the rest of a field even when a name fills it
// completely.
bool allBytesAre(const void *data, size_t size, uint8_t value) {
    const auto *bytes = static_cast<const uint8_t *>(data);
    return std::all_of(bytes, bytes + size, [&](uint8_t b) { return b == value; });
}

// What one XRSetSendTarget call left behind, kept whole so that a test can look at records beyond
// the count as well.
struct Push {
    XRMGT_STATUS status = XRMGT_NONE;
    // Goes in as the room in records and holds whatever the call left there afterwards.
    uint32_t count = 0;
    std::vector<DISCTARGETENTRY> records;  // the whole buffer, filled with 0xEE before the call
};

class SendTargetLiveTest : public xrmlive::LiveTargetTest {
protected:
    void SetUp() override {
        LiveTargetTest::SetUp();
        // A skip in the base class only returns from its own SetUp, so without this check the code
        // below would run with no target server.
        if (IsSkipped()) return;
        for (const std::string &name : kTargets) {
            // The ids are kept in the order of kTargets; tgtd's sessions are later looked up by
            // them.
            tids_.push_back(server_->addTarget(name, {{.lun = 1, .sizeBytes = 4 * kMiB}}));
        }
        handle_ = open(0);
        // Writes only the four bytes of an IPv4 address; the others stay zero from the member's
        // initialisation.
        ASSERT_EQ(inet_pton(AF_INET, server_->address().c_str(), address_.IPAddress), 1);
        address_.Type = XRMGT_IPV4_TYPE;
    }

    // Makes one call with a prepared buffer and returns everything it may have changed. Without an
    // address argument it asks the test's own target server.
    Push push(uint32_t capacity, uint16_t chapIndex = 0, uint32_t bidi = 0,
              std::optional<XRMGT_IP_ADDR> address = std::nullopt) {
        Push p;
        // At least one record is allotted, so a capacity of 0 still comes with a real buffer and
        // the count alone says there is no room.
        p.records.resize(std::max<uint32_t>(capacity, 1));
        // The filler differs from the zeros expected in unused record fields, so a field that was
        // cleared can be told from one that was never written.
        std::memset(p.records.data(), 0xEE, p.records.size() * sizeof(DISCTARGETENTRY));
        p.count = capacity;
        const XRMGT_IP_ADDR asked = address.value_or(address_);
        p.status = XRSetSendTarget(handle_, &asked, chapIndex, bidi, p.records.data(), &p.count);
        return p;
    }
    void setChap(uint32_t slot, uint8_t flags, const std::string &name, const std::string &secret) {
        xrmlive::setChapEntry(handle_, slot, flags, name, secret);
    }
    // tgtd asks a discovery session for CHAP once an account is bound to
    // no target (outgoing: the one it answers mutual CHAP with).
    void requireDiscoveryChap(const std::string &user, const std::string &secret, bool outgoing) {
        // The account must exist before it can be bound, hence two commands. The bind names no
        // target, and that is what makes it apply to discovery.
        server_->tgtadm({"--lld", "iscsi", "--op", "new", "--mode", "account", "--user", user,
                         "--password", secret});
        std::vector<std::string> bind{"--lld", "iscsi", "--op", "bind", "--mode", "account",
                                      "--user", user};
        if (outgoing) bind.push_back("--outgoing");
        server_->tgtadm(bind);
    }
    // The empty name is what makes this entry a send target and not a single target to log in to.
    DEVICEENTRYISCSI sendTargetEntry() const {
        return xrmlive::targetEntry(*server_, "", {0x00, 0x0E, 0x1E, 0x00, 0x00, 0x01});
    }
    // The running entries linked to the send target, by index.
    std::vector<std::pair<uint32_t, DEVICEENTRYISCSI>> discoveredEntries() {
        std::vector<std::pair<uint32_t, DEVICEENTRYISCSI>> found;
        for (uint32_t i = 0; i < XRM_DDB_ENTRIES; ++i) {
            DEVICEENTRYISCSI e{};
            EXPECT_EQ(XRGetDDBEntry(handle_, &e, i), XRMGT_NONE);
            // An entry counts only if it is in use, has a name and links to the send target. The
            // send target itself is nameless and so never appears in the result.
            if (e.DeviceState != XRM_DDB_STATE_UNASSIGNED && e.EntryInfo.iSCSIName[0] != '\0' &&
                e.DDBLink == kSendTargetIndex) {
                found.emplace_back(i, e);
            }
        }
        return found;
    }
    // Asks tgtd, not the library, so it confirms from the other side that logins and logouts
    // really took place.
    size_t sessionCount() {
        size_t count = 0;
        for (int tid : tids_) count += server_->sessions(tid).size();
        return count;
    }
    // Polls because the server's list may lag behind the call that opened or closed a session.
    bool sessionCountIs(size_t count) {
        return testsupport::pollUntil([&] { return sessionCount() == count; }, kListingBound);
    }
    std::string startTrace() {
        const std::string trace = (dir_ / "xrm.trace").string();
        EXPECT_EQ(XREnableDebugTraceiSCSI(trace.c_str(), (trace + ".arc").c_str(), 0, 0x1000),
                  XRMGT_NONE);
        return trace;
    }
    std::string stopTrace(const std::string &trace) {
        // Tracing is switched off before the file is read, so the text searched is that of the
        // finished trace.
        XREnableDebugTraceiSCSI(nullptr, nullptr, 0, XRM_TRACE_FILE_OFF);
        return xrmtest::readAll(trace);
    }

    std::vector<int> tids_;
    XRMGT_HANDLE handle_ = 0;
    XRMGT_IP_ADDR address_{};
};

TEST_F(SendTargetLiveTest, APushReturnsOneCanonicalRecordPerTargetPortalAndKeepsNothing) {
    // Something in both tables for the comparison: a logged-in target.
    DEVICEENTRYISCSI target = sendTargetEntry();
    // Putting a name into the send target entry turns it into an ordinary target, which logs in
    // when it is written.
    std::strncpy(target.EntryInfo.iSCSIName, kTargets[0].c_str(), sizeof target.EntryInfo.iSCSIName - 1);
    ASSERT_EQ(XRSetDDBEntry(handle_, &target, 2), XRMGT_NONE);
    ASSERT_TRUE(sessionCountIs(1));
    // Taken only once the session is listed, so the comparison covers an active entry and would
    // notice if a push disturbed it.
    const DdbSnapshot before = snapshot(handle_);

    XRMGT_IP_ADDR untidy = address_;  // bytes past an IPv4 address are not the caller's to set
    std::memset(untidy.IPAddress + 4, 0x5A, 12);
    untidy.Reserved = 0x1234;
    for (const XRMGT_IP_ADDR &asked : {address_, untidy}) {
        // Room for five where three are expected leaves two records to prove that nothing is
        // written past the count.
        const Push p = push(5, 0, 0, asked);
        ASSERT_EQ(p.status, XRMGT_NONE);
        ASSERT_EQ(p.count, 3u);
        std::vector<std::string> names;
        for (uint32_t i = 0; i < p.count; ++i) {
            const DISCTARGETENTRY &r = p.records[i];
            SCOPED_TRACE(r.iSCSIName);
            // Bounded by the field size, so a name without a terminator cannot lead the read out
            // of the record.
            names.emplace_back(r.iSCSIName, strnlen(r.iSCSIName, sizeof r.iSCSIName));
            // The rest of the name field has to be zero, not just the terminator; leftover filler
            // would fail here.
            EXPECT_TRUE(allBytesAre(r.iSCSIName + names.back().size(),
                                    sizeof r.iSCSIName - names.back().size(), 0));
            EXPECT_EQ(std::memcmp(r.IPAddr.IPAddress, address_.IPAddress, 4), 0);
            // Also holds for the untidy address: the record must not repeat the 0x5A bytes that
            // the caller passed in.
            EXPECT_TRUE(allBytesAre(r.IPAddr.IPAddress + 4, 12, 0));
            EXPECT_EQ(v(r.IPAddr.Type), XRMGT_IPV4_TYPE);
            EXPECT_EQ(v(r.IPAddr.Reserved), 0u);
            EXPECT_EQ(v(r.TargetPortalGroupID), 1u);
            EXPECT_EQ(v(r.PortNumber), 3260u);
            EXPECT_EQ(v(r.CHAPTableIndex), 0u);
            EXPECT_EQ(v(r.BidiChap), 0u);
            EXPECT_TRUE(allBytesAre(r.ISID, sizeof r.ISID, 0));
            EXPECT_EQ(v(r.Flags), 0u);
            EXPECT_TRUE(allBytesAre(r.Reserved, sizeof r.Reserved, 0));
        }
        // Both lists are sorted because the order in which the portal reports its targets is not
        // part of what is checked.
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = kTargets;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
        EXPECT_TRUE(allBytesAre(&p.records[3], 2 * sizeof(DISCTARGETENTRY), 0xEE))
            << "records past the count are not written";
        expectUnchanged(before, handle_);
    }
    EXPECT_TRUE(sessionCountIs(1)) << "the discovery session ends, the target's stays";
}

TEST_F(SendTargetLiveTest, ABufferTooSmallGetsTheCountNeededAndStaysUntouched) {
    const DdbSnapshot before = snapshot(handle_);
    // Room for two where three are needed: nothing is copied, not even the two that would fit, and
    // the count says 3.
    const Push small = push(2);
    EXPECT_EQ(small.status, XRMGT_BUFFER_TOO_SMALL);
    // Pins the numeric value as well, so that a changed constant does not go unnoticed.
    EXPECT_EQ(small.status, 0x20000072u);
    EXPECT_EQ(small.count, 3u);
    EXPECT_TRUE(allBytesAre(small.records.data(), 2 * sizeof(DISCTARGETENTRY), 0xEE));

    // Four would be enough for three records, so it is the null buffer alone that makes the call
    // report too little room.
    uint32_t count = 4;  // room claimed, but no buffer to put it in
    EXPECT_EQ(XRSetSendTarget(handle_, &address_, 0, 0, nullptr, &count), XRMGT_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 3u);

    const Push retried = push(small.count);  // what a caller does next
    EXPECT_EQ(retried.status, XRMGT_NONE);
    EXPECT_EQ(retried.count, 3u);
    expectUnchanged(before, handle_);
}

TEST_F(SendTargetLiveTest, DiscoveryChapComesFromThePortsTableAndNoSecretIsTraced) {
    const std::string secret = "Disco-Secret-0123";
    const std::string wrong = "Wrong-Secret-9876";
    const std::string targetSecret = "Disco-Answer-4567";
    requireDiscoveryChap("discouser", secret, false);
    // Slot 0 holds the target's side for mutual CHAP. Slots 3 and 4 hold the same user with the
    // right and the wrong secret, so only the secret differs between those cases.
    setChap(0, XRM_CHAP_FLAG_BIDI, "discotarget", targetSecret);
    setChap(3, XRM_CHAP_FLAG_LOCAL, "discouser", secret);
    setChap(4, XRM_CHAP_FLAG_LOCAL, "discouser", wrong);
    // Taken after the CHAP slots are written; it covers the device database, not the CHAP table.
    const DdbSnapshot before = snapshot(handle_);
    const std::string trace = startTrace();
    struct Case {
        const char *what;
        uint16_t chapIndex;
        uint32_t bidi;
        bool targetAnswers;  // the target has the outgoing account bound
        XRMGT_STATUS status;
    };
    const Case cases[] = {
        {"no CHAP where the portal needs it", 0, 0, false, XRMGT_DEVICE_NOT_READY},
        {"a wrong secret", 4, 0, false, XRMGT_DEVICE_NOT_READY},
        {"the right secret", 3, 0, false, XRMGT_NONE},
        {"mutual CHAP without the target's answer", 3, 1, false, XRMGT_DEVICE_NOT_READY},
        {"mutual CHAP", 3, 1, true, XRMGT_NONE},
        {"mutual CHAP, a wrong local secret", 4, 1, true, XRMGT_DEVICE_NOT_READY},
    };
    // Once bound, the outgoing account stays bound. The cases that need it absent therefore have
    // to come before the first that needs it, and reordering the table would break them.
    bool answering = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.targetAnswers && !answering) {
            requireDiscoveryChap("discotarget", targetSecret, true);
            answering = true;
        }
        const Push p = push(8, c.chapIndex, c.bidi);
        EXPECT_EQ(p.status, c.status);
        if (c.status != XRMGT_NONE) {
            // A failed discovery keeps the 8 passed in, unlike a buffer that is too small, where
            // the count is replaced by the number needed.
            EXPECT_EQ(p.count, 8u) << "the count stays as it was";
            EXPECT_TRUE(allBytesAre(p.records.data(), 8 * sizeof(DISCTARGETENTRY), 0xEE));
            continue;
        }
        ASSERT_EQ(p.count, 3u);
        for (uint32_t i = 0; i < p.count; ++i) {
            EXPECT_EQ(v(p.records[i].CHAPTableIndex), c.chapIndex) << "copied from the call";
            EXPECT_EQ(v(p.records[i].BidiChap), c.bidi);
        }
    }
    const std::string traced = stopTrace(trace);
    // This also shows that the trace did capture the discoveries; without it, the search for
    // secrets below would pass on an empty file.
    EXPECT_NE(traced.find("discovery inst 0 at " + server_->portal() + ": authentication failed"),
              std::string::npos) << traced;
    // Covers the wrong secret too, since a rejected one must not be written out with the failure
    // either.
    for (const std::string &hidden : {secret, wrong, targetSecret}) {
        EXPECT_EQ(traced.find(hidden), std::string::npos) << hidden;
    }
    expectUnchanged(before, handle_);
}

TEST_F(SendTargetLiveTest, APortalNobodyServesIsNotReadyWithinTheBound) {
    // The address stays the same, but nobody listens there any more, so the discovery has to fail
    // by itself.
    server_->stop();
    const std::string trace = startTrace();
    // A steady clock, so that a change of the system time cannot distort the measured duration.
    const auto start = std::chrono::steady_clock::now();
    const Push p = push(8);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(p.status, XRMGT_DEVICE_NOT_READY);
    EXPECT_EQ(p.status, 0x20000079u);
    EXPECT_EQ(p.count, 8u);
    // The discovery's own timeout, plus two seconds for the rest of the call.
    EXPECT_LT(took, xrm::kDiscoveryTimeout + std::chrono::seconds(2));
    const std::string traced = stopTrace(trace);
    // Only the start of the message is checked, because the reason after the portal depends on how
    // the connection fails.
    EXPECT_NE(traced.find("discovery inst 0 at " + server_->portal() + ": "), std::string::npos)
        << traced;
}

TEST_F(SendTargetLiveTest, RefusedCallsChangeNothing) {
    const DdbSnapshot before = snapshot(handle_);
    XRMGT_IP_ADDR noType = address_;
    noType.Type = 2;
    struct Case {
        const char *what;
        std::optional<XRMGT_IP_ADDR> address;  // none: a null pointer
        uint16_t chapIndex;
        // False hands over a null pointer for the count.
        bool count;
        XRMGT_STATUS status;
    };
    const Case cases[] = {
        {"CHAP index past the table", address_, 128, true, XRMGT_INVALID_PARAMETER},
        {"CHAP index far past the table", address_, 0xFFFF, true, XRMGT_INVALID_PARAMETER},
        {"an address of no type", noType, 0, true, XRMGT_INVALID_PARAMETER},
        {"no address", std::nullopt, 0, true, XRMGT_INVALID_PARAMETER},
        {"no count", address_, 0, false, XRMGT_INVALID_PARAMETER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DISCTARGETENTRY records[4];
        std::memset(records, 0xEE, sizeof records);
        uint32_t count = 4;
        // Points into the case itself, which outlives the call; an empty optional becomes a null
        // pointer.
        const XRMGT_IP_ADDR *address = c.address ? &*c.address : nullptr;
        EXPECT_EQ(XRSetSendTarget(handle_, address, c.chapIndex, 0, records, c.count ? &count : nullptr),
                  c.status);
        // Where the call got no pointer to it, this holds trivially; in the other cases it shows
        // that a refusal leaves the count alone.
        EXPECT_EQ(count, 4u);
        EXPECT_TRUE(allBytesAre(records, sizeof records, 0xEE));
    }
    // The last CHAP slot is in the table: free, it means no CHAP.
    EXPECT_EQ(push(4, 127).status, XRMGT_NONE);

    // An injected fault fails the call before it does anything.
    xrm::control::injectFault("XRSetSendTarget", 0, XRMGT_HBA_NOT_READY, 1);
    // Room for four would be enough for the three targets, so without the fault this call would
    // succeed.
    const Push faulted = push(4);
    EXPECT_EQ(faulted.status, XRMGT_HBA_NOT_READY);
    EXPECT_EQ(faulted.count, 4u);
    EXPECT_TRUE(allBytesAre(faulted.records.data(), 4 * sizeof(DISCTARGETENTRY), 0xEE));
    EXPECT_EQ(push(4).status, XRMGT_NONE) << "the fault was for one call";
    expectUnchanged(before, handle_);
}

TEST_F(SendTargetLiveTest, AnAdapterWithoutTheFeatureRefusesAPush) {
    xrm::control::useHostText(R"({"adapters": [{"family": "7330", "sendTargets": false}]})");
    // The handle is opened again after the new description is in place, so that it belongs to the
    // adapter without the feature.
    handle_ = open(0);
    const Push p = push(4);
    EXPECT_EQ(p.status, XRMGT_COMMAND_NOT_SUPPORTED);
    EXPECT_EQ(p.status, 0x20000066u);
    EXPECT_EQ(p.count, 4u);
    EXPECT_TRUE(allBytesAre(p.records.data(), 4 * sizeof(DISCTARGETENTRY), 0xEE));
}

// The send target's running entry as the store holds it between two
// transactions, which is what another process reads.
class DiscoveryWatcher final : public xrm::SessionEngine {
public:
    // Forwards to the real engine, like the other methods here, so that the logins following a
    // discovery reach tgtd; only discover adds something of its own.
    xrm::LoginResult login(const xrm::LoginRequest &r) override { return real_.login(r); }
    void logout(const xrm::SessionId &s) override { real_.logout(s); }
    std::optional<xrm::Portal> currentPortal(const xrm::SessionId &s) override {
        return real_.currentPortal(s);
    }
    xrm::ScsiResult runScsi(const xrm::SessionId &s, const xrm::ScsiCommand &c) override {
        return real_.runScsi(s, c);
    }
    // Reads the stored entry first and only then starts the real discovery, so the value noted is
    // the one others could see as the discovery began.
    XRMGT_STATUS discover(const xrm::DiscoveryRequest &request,
                          std::vector<xrm::DiscoveredTarget> &targets) override {
        DEVICEENTRYISCSI entry{};
        xrm::FlashStore &store = xrm::Library::get().store();
        const XRMGT_STATUS read = store.transaction(false, [&] {
            return xrm::readDdbEntry(store, request.instance, kSendTargetIndex, xrm::Area::Running,
                                     entry);
        });
        // A failed read is noted as 0xFFFFFFFF, so it makes the comparison in the test fail and
        // does not vanish.
        statesSeen.push_back(read == XRMGT_NONE ? entry.DeviceState : 0xFFFFFFFFu);
        return real_.discover(request, targets);
    }

    // Gets one value per discovery, so its length also tells how many discoveries ran.
    std::vector<uint32_t> statesSeen;

private:
    xrm::IscsiSessionEngine real_;
};

TEST_F(SendTargetLiveTest, APersistentSendTargetIsDiscoveringWhileItsDiscoveryRuns) {
    auto watcher = std::make_shared<DiscoveryWatcher>();
    // Has to be in place before the entry is written, because the write itself runs the discovery.
    xrm::setSessionEngine(watcher);
    const DEVICEENTRYISCSI entry = sendTargetEntry();
    ASSERT_EQ(XRSetDDBEntry(handle_, &entry, kSendTargetIndex), XRMGT_NONE);
    // The single element checks two things: the state during the discovery, and that one write led
    // to one discovery.
    EXPECT_EQ(watcher->statesSeen, std::vector<uint32_t>{XRM_DDB_STATE_DISCOVERING});
    DEVICEENTRYISCSI after{};
    ASSERT_EQ(XRGetDDBEntry(handle_, &after, kSendTargetIndex), XRMGT_NONE);
    // The send target gets no session of its own, so it does not end up active even though its
    // discovery succeeded.
    EXPECT_EQ(v(after.DeviceState), XRM_DDB_STATE_NO_CONNECTION);
    EXPECT_EQ(discoveredEntries().size(), 3u);
}

TEST_F(SendTargetLiveTest, DiscoveredEntriesLiveAndGoWithTheirSendTarget) {
    const DEVICEENTRYISCSI entry = sendTargetEntry();
    ASSERT_EQ(XRSetDDBEntry(handle_, &entry, kSendTargetIndex), XRMGT_NONE);
    auto found = discoveredEntries();
    ASSERT_EQ(found.size(), 3u);
    std::vector<uint32_t> indices;
    for (const auto &[index, e] : found) {
        EXPECT_GE(index, 64u) << "outside the persistent range";
        EXPECT_EQ(v(e.DeviceState), XRM_DDB_STATE_SESSION_ACTIVE) << e.EntryInfo.iSCSIName;
        // Remembered for two later checks: that a second write reuses the same slots, and that
        // removal empties them.
        indices.push_back(index);
    }
    ASSERT_TRUE(sessionCountIs(3));

    // Written again unchanged: the same entries, no second set.
    ASSERT_EQ(XRSetDDBEntry(handle_, &entry, kSendTargetIndex), XRMGT_NONE);
    found = discoveredEntries();
    ASSERT_EQ(found.size(), 3u);
    // Equal indices in the same order show that the entries were matched with those already
    // present, not removed and placed elsewhere.
    for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i].first, indices[i]);
    EXPECT_TRUE(sessionCountIs(3));

    // A reset rebuilds them from the send target in flash.
    reset(handle_);
    // Only number and state are compared here; where the entries land after a reset is left open.
    found = discoveredEntries();
    ASSERT_EQ(found.size(), 3u) << "rediscovered after the reset";
    for (const auto &[index, e] : found) {
        EXPECT_EQ(v(e.DeviceState), XRM_DDB_STATE_SESSION_ACTIVE) << e.EntryInfo.iSCSIName;
    }
    EXPECT_TRUE(sessionCountIs(3));

    // An entry of all zeros written over the slot is how a send target is removed.
    DEVICEENTRYISCSI removal{};
    ASSERT_EQ(XRSetDDBEntry(handle_, &removal, kSendTargetIndex), XRMGT_NONE);
    EXPECT_TRUE(discoveredEntries().empty());
    // An empty list above could also mean that the entries merely lost their link, so each old
    // slot is checked to be unassigned.
    for (uint32_t index : indices) {
        DEVICEENTRYISCSI e{};
        ASSERT_EQ(XRGetDDBEntry(handle_, &e, index), XRMGT_NONE);
        EXPECT_EQ(v(e.DeviceState), XRM_DDB_STATE_UNASSIGNED) << "index " << index;
    }
    // Starts at a value that is not expected, so a call that failed to write the count could not
    // pass for zero entries.
    uint32_t count = 99;
    ASSERT_EQ(XRGetDDBEntryNum(handle_, &count), XRMGT_NONE);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(sessionCountIs(0)) << sessionCount() << " sessions still listed";
}

TEST_F(SendTargetLiveTest, ASendTargetMovedToAnotherPortalDropsWhatTheOldOneGave) {
    DEVICEENTRYISCSI entry = sendTargetEntry();
    ASSERT_EQ(XRSetDDBEntry(handle_, &entry, kSendTargetIndex), XRMGT_NONE);
    ASSERT_EQ(discoveredEntries().size(), 3u);
    ASSERT_TRUE(sessionCountIs(3));
    // The same address, a port nobody serves: nothing to discover there.
    entry.DeviceInfo.portNumber = static_cast<uint16_t>(server_->port() + 1);
    // The write succeeds although nothing can be discovered at the new port; the failed discovery
    // is not the caller's error.
    ASSERT_EQ(XRSetDDBEntry(handle_, &entry, kSendTargetIndex), XRMGT_NONE);
    // The old entries must go even though no new ones replace them, since they came from a portal
    // the send target no longer names.
    EXPECT_TRUE(discoveredEntries().empty());
    EXPECT_TRUE(sessionCountIs(0)) << sessionCount() << " sessions still listed";
    // Back to the portal that serves: found again.
    entry.DeviceInfo.portNumber = static_cast<uint16_t>(server_->port());
    ASSERT_EQ(XRSetDDBEntry(handle_, &entry, kSendTargetIndex), XRMGT_NONE);
    EXPECT_EQ(discoveredEntries().size(), 3u);
}

TEST_F(SendTargetLiveTest, ADiscoveredEntryBoundToFlashStaysWhenItsSendTargetGoes) {
    const DEVICEENTRYISCSI entry = sendTargetEntry();
    ASSERT_EQ(XRSetDDBEntry(handle_, &entry, kSendTargetIndex), XRMGT_NONE);
    const auto found = discoveredEntries();
    ASSERT_EQ(found.size(), 3u);
    // The host binds one: a copy in a persistent slot, here even still
    // naming the send target as its link.
    const DEVICEENTRYISCSI bound = found[0].second;
    ASSERT_EQ(XRSetDDBEntry(handle_, &bound, 3), XRMGT_NONE);
    DEVICEENTRYISCSI removal{};
    ASSERT_EQ(XRSetDDBEntry(handle_, &removal, kSendTargetIndex), XRMGT_NONE);
    DEVICEENTRYISCSI kept{};
    ASSERT_EQ(XRGetDDBEntry(handle_, &kept, 3), XRMGT_NONE);
    EXPECT_STREQ(kept.EntryInfo.iSCSIName, bound.EntryInfo.iSCSIName);
    // The kept entry must still have its session, although the discovered entry it was copied from
    // goes away.
    EXPECT_EQ(v(kept.DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
    // Goes through all three discovered slots, including the one that was copied to slot 3.
    for (const auto &[index, e] : found) {
        DEVICEENTRYISCSI gone{};
        ASSERT_EQ(XRGetDDBEntry(handle_, &gone, index), XRMGT_NONE);
        EXPECT_EQ(v(gone.DeviceState), XRM_DDB_STATE_UNASSIGNED) << "index " << index;
    }
}

// No target needed: what a port answers before any discovery.
class SendTargetSupportTest : public xrmtest::XrmTest {};

TEST_F(SendTargetSupportTest, TheProbeAnswersWithoutWritingAndAPortWithoutTheFeatureRefuses) {
    struct Case {
        const char *what;
        const char *host;
        XRMGT_STATUS status;
    };
    const Case cases[] = {
        {"every family offers it by default",
         R"({"adapters": [{"family": "7300"}, {"family": "K7Q"}]})", XRMGT_NONE},
        {"an adapter without it",
         R"({"adapters": [{"family": "7330", "sendTargets": false}]})", XRMGT_COMMAND_NOT_SUPPORTED},
    };
    int caseNumber = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A state belongs to one description: each case has a state of its own.
        xrm::control::useStateDir((dir_ / ("case-" + std::to_string(++caseNumber))).string());
        xrm::control::useHostText(c.host);
        const XRMGT_HANDLE handle = open(0);
        // An address of all zeros makes the call a probe. With it a null count is accepted,
        // whereas the same null count with a real address is an invalid parameter.
        const XRMGT_IP_ADDR zero{};
        // A count of 0 goes with it, so the call may not write a single byte here.
        uint8_t smallBuffer[8] = {};  // what a low-level driver caller hands over
        uint32_t count = 0;
        EXPECT_EQ(XRSetSendTarget(handle, &zero, 0, 0, nullptr, nullptr), c.status);
        EXPECT_EQ(XRSetSendTarget(handle, &zero, 0, 0, reinterpret_cast<DISCTARGETENTRY *>(smallBuffer),
                                  &count),
                  c.status);
        EXPECT_TRUE(allBytesAre(smallBuffer, sizeof smallBuffer, 0));
        EXPECT_EQ(count, 0u);
        // Closed in each pass, so that no handle stays open when the next case switches to its own
        // state and description.
        XRCloseDeviceiSCSI(handle);
    }
}

}  // namespace
