// The live iSCSI target server of the test harness (tests/support/
// target_server.h), checked with libiscsi as the initiator: sessions are
// listed with the initiator's name and go away on logout or when closed,
// CHAP and mutual CHAP accept and refuse as tgtd does, LUNs have the sizes
// and identities asked for, SendTargets sees what was added and removed,
// and a server taken away mid-test comes back with its targets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <latch>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/bounded_poll.h"
#include "support/case_names.h"
#include "support/listening_sockets.h"
#include "support/target_server.h"
#include "target_servers/iscsi_client.h"

namespace {

using testsupport::LunIdentity;
using testsupport::LunSetup;
using testsupport::TargetServer;
using testsupport::TargetSession;
using targettests::Chap;
using targettests::IscsiClient;

// Sets the administration side of a running server against what an initiator experiences: one side
// is read from the server's listings, the other from login results, error texts and SCSI answers.
// Login and TEST UNIT READY report failure as text, so an empty string means success in these
// tests, while the other client queries throw. Each test creates its server before its clients, so
// at the end of scope the clients log out while the server object still exists. Targets are
// addressed by the tid that addTarget returned.
constexpr std::uint64_t kMiB = 1024 * 1024;
// The longest a logout may take to show in the server's listing.
constexpr auto kListingBound = std::chrono::milliseconds(5000);

// The first name sorts before the second, so expected lists naming both are written in this order
// to match initiatorNames.
const std::string kInitiatorA = "iqn.2026-12.test.harness:initiator-a";
const std::string kInitiatorB = "iqn.2026-12.test.harness:initiator-b";

class LiveTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = TargetServer::whyUnavailable()) GTEST_SKIP() << *why;
    }
};

// Sorted, so listing order does not matter. Duplicates are kept: a second session of the same
// initiator makes a comparison with a single name fail.
std::vector<std::string> initiatorNames(const std::vector<TargetSession> &sessions) {
    std::vector<std::string> names;
    for (const TargetSession &session : sessions) names.push_back(session.initiatorName);
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(LiveTargetTest, SessionsAreListedWithTheInitiatorNameUntilLogoutOrClose) {
    TargetServer server;
    const int tid = server.addTarget("iqn.2026-12.test.harness:sessions", {{.lun = 1, .sizeBytes = 8 * kMiB}});
    EXPECT_TRUE(server.sessions(tid).empty());

    IscsiClient a(kInitiatorA);
    IscsiClient b(kInitiatorB);
    ASSERT_EQ(a.login(server.portal(), "iqn.2026-12.test.harness:sessions"), "");
    ASSERT_EQ(b.login(server.portal(), "iqn.2026-12.test.harness:sessions"), "");

    const std::vector<TargetSession> both = server.sessions(tid);
    // An ASSERT, because both elements are indexed right after it.
    ASSERT_EQ(initiatorNames(both), (std::vector<std::string>{kInitiatorA, kInitiatorB}));
    // The nexus is what closeSession uses to pick a session, so two sessions of one target must
    // not share it.
    EXPECT_NE(both[0].nexus, both[1].nexus);
    for (const TargetSession &session : both) {
        ASSERT_EQ(session.connections.size(), 1U) << session.initiatorName;
        EXPECT_EQ(session.connections[0].cid, 0);
        // Only the loopback prefix is checked, since the client does not choose its own source
        // address.
        EXPECT_TRUE(session.connections[0].initiatorAddress.starts_with("127."))
            << session.connections[0].initiatorAddress;
    }

    a.logout();
    // Polled, because the client's logout can return before the server's listing shows it.
    EXPECT_TRUE(testsupport::pollUntil(
        [&] { return initiatorNames(server.sessions(tid)) == std::vector<std::string>{kInitiatorB}; },
        kListingBound));

    // Closed by the target: gone from the listing, and the initiator's next
    // command fails.
    ASSERT_EQ(b.testUnitReady(1), "");
    // After the first client's logout the only session left is b's; at() throws if the listing is
    // unexpectedly empty.
    server.closeSession(tid, server.sessions(tid).at(0).nexus);
    EXPECT_TRUE(server.sessions(tid).empty());
    // The client does not reconnect by itself, so no new session can answer this command in place
    // of the closed one.
    EXPECT_NE(b.testUnitReady(1), "");
}

// One login against a target with an incoming account (the initiator
// authenticates) and an outgoing one (the target answers mutual CHAP).
struct ChapCase {
    const char *name;
    // An empty user makes the client leave that side's credentials unset: {} here means no CHAP at
    // all, and {} for target means the initiator alone authenticates.
    Chap initiator;
    Chap target;
    const char *refusal;  // nullptr when the login succeeds; else text in libiscsi's error
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChapCase.
void PrintTo(const ChapCase &c, std::ostream *out) { *out << c.name; }

constexpr const char *kUser = "harness-in";
constexpr const char *kSecret = "in-secret-0123";
constexpr const char *kTargetUser = "harness-out";
constexpr const char *kTargetSecret = "out-secret-4567";

// Adds the parameter through WithParamInterface, because TestWithParam would bring in a second
// ::testing::Test base beside the one from LiveTargetTest.
class ChapLoginTest : public LiveTargetTest, public ::testing::WithParamInterface<ChapCase> {};

TEST_P(ChapLoginTest, IsAcceptedOrRefusedAndListedOnlyWhenAccepted) {
    const ChapCase &c = GetParam();
    TargetServer server;
    const int tid = server.addTarget("iqn.2026-12.test.harness:chap", {{.lun = 1, .sizeBytes = 4 * kMiB}});
    server.addIncomingAccount(tid, kUser, kSecret);
    // Set in every case, so "right secret" also shows that an outgoing account does not force the
    // initiator to ask for mutual CHAP.
    server.addOutgoingAccount(tid, kTargetUser, kTargetSecret);

    IscsiClient client(kInitiatorA);
    const std::string error = client.login(server.portal(), "iqn.2026-12.test.harness:chap", c.initiator, c.target);
    if (c.refusal == nullptr) {
        EXPECT_EQ(error, "");
        EXPECT_EQ(initiatorNames(server.sessions(tid)), std::vector<std::string>{kInitiatorA});
        EXPECT_EQ(client.testUnitReady(1), "");
    } else {
        // The expected text is only a part of the message, since login returns all of libiscsi's
        // error.
        EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        // Holds for the mutual cases too, where the client turns the target down after presenting
        // a correct secret itself.
        EXPECT_TRUE(server.sessions(tid).empty());
    }
}

// The first three cases fail at the target, which checks the initiator's user and secret. The last
// two present those correctly and fail at the client, which expects another secret or user from
// the target than the one set by addOutgoingAccount.
INSTANTIATE_TEST_SUITE_P(
    LiveTargets, ChapLoginTest,
    ::testing::Values(
        ChapCase{"no CHAP", {}, {}, "Authentication failure"},
        ChapCase{"wrong secret", {kUser, "not-the-secret"}, {}, "Authentication failure"},
        ChapCase{"unknown user", {"someone-else", kSecret}, {}, "Authentication failure"},
        ChapCase{"right secret", {kUser, kSecret}, {}, nullptr},
        ChapCase{"mutual right secrets", {kUser, kSecret}, {kTargetUser, kTargetSecret}, nullptr},
        ChapCase{"mutual wrong target secret", {kUser, kSecret}, {kTargetUser, "not-the-secret"},
                 "Invalid CHAP_R"},
        ChapCase{"mutual wrong target user", {kUser, kSecret}, {"someone-else", kTargetSecret},
                 "Wrong CHAP targetname"}),
    testsupport::NameFromPrintTo());

TEST_F(LiveTargetTest, LunsHaveTheSizesAskedForInSparseFiles) {
    TargetServer server;
    // The second size is three blocks over 1 GiB, 2097155 blocks in all, so rounding to whole MiB
    // would show. The gap between LUN 2 and LUN 5 shows that numbers are kept as asked for.
    const std::vector<LunSetup> luns{{.lun = 1, .sizeBytes = 8 * kMiB},
                                    {.lun = 2, .sizeBytes = 1024 * kMiB + 3 * 512},
                                    {.lun = 5, .sizeBytes = 512 * 1024}};
    const int tid = server.addTarget("iqn.2026-12.test.harness:sizes", luns);

    IscsiClient client(kInitiatorA);
    ASSERT_EQ(client.login(server.portal(), "iqn.2026-12.test.harness:sizes"), "");
    // LUN 0 is the controller tgtd adds by itself.
    std::vector<int> reported = client.reportLuns();
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, (std::vector<int>{0, 1, 2, 5}));
    for (const LunSetup &wanted : luns) {
        const targettests::Capacity capacity = client.readCapacity(wanted.lun);
        EXPECT_EQ(capacity.blockSize, 512U) << "LUN " << wanted.lun;
        // readCapacity already adds one to the last block address, so counts compare directly: 8
        // MiB gives 16384 blocks.
        EXPECT_EQ(capacity.blocks, wanted.sizeBytes / 512) << "LUN " << wanted.lun;
    }

    // The backing files take (almost) no room.
    std::uintmax_t allocated = 0;
    for (const auto &entry : std::filesystem::directory_iterator(server.folder())) {
        struct stat info {};
        if (entry.path().extension() == ".img" && stat(entry.path().c_str(), &info) == 0) {
            // st_blocks counts units of 512 bytes on Linux, whatever the file system's own block
            // size.
            allocated += static_cast<std::uintmax_t>(info.st_blocks) * 512;
        }
    }
    // The three files are over 1 GiB in nominal size, so this limit can only be met when their
    // blocks are not allocated.
    EXPECT_LT(allocated, 1 * kMiB);
    EXPECT_EQ(server.listing().at(tid).luns, (std::vector<int>{0, 1, 2, 5}));
}

TEST_F(LiveTargetTest, LunIdentityReachesInquiryAndTheVpdPages) {
    TargetServer server;
    // Vendor, product and revision must fit the fixed INQUIRY fields of 8, 16 and 4 characters;
    // the client strips the padding, so they compare equal to the texts given here.
    const LunIdentity chosen{.vendor = "NARLTEST",
                             .product = "SOFT-DISK-01",
                             .revision = "0042",
                             .serial = "SN-4711-A",
                             .scsiId = "narl-lun-id-7"};
    server.addTarget("iqn.2026-12.test.harness:identity",
                     {{.lun = 1, .sizeBytes = 4 * kMiB, .identity = chosen}, {.lun = 2, .sizeBytes = 4 * kMiB}});

    IscsiClient client(kInitiatorA);
    ASSERT_EQ(client.login(server.portal(), "iqn.2026-12.test.harness:identity"), "");
    const targettests::StandardInquiry one = client.inquiry(1);
    EXPECT_EQ(one.vendor, chosen.vendor);
    EXPECT_EQ(one.product, chosen.product);
    EXPECT_EQ(one.revision, chosen.revision);
    EXPECT_EQ(client.unitSerialNumber(1), chosen.serial);
    const std::vector<std::string> ids = client.deviceIdentifiers(1);
    // The page can hold several designators, and the chosen id may be embedded in a longer one, so
    // a substring match in one of them is enough.
    EXPECT_TRUE(std::any_of(ids.begin(), ids.end(),
                            [&](const std::string &id) { return id.find(chosen.scsiId) != std::string::npos; }))
        << ::testing::PrintToString(ids);

    // The LUN given no identity keeps tgtd's own.
    const targettests::StandardInquiry two = client.inquiry(2);
    EXPECT_EQ(two.vendor, "IET");
    EXPECT_EQ(two.product, "VIRTUAL-DISK");
    EXPECT_NE(client.unitSerialNumber(2), chosen.serial);
}

TEST_F(LiveTargetTest, SendTargetsListsTheTargetsOnThePortalUntilRemoved) {
    TargetServer server;
    const int first = server.addTarget("iqn.2026-12.test.harness:first", {{.lun = 1, .sizeBytes = 4 * kMiB}});
    server.addTarget("iqn.2026-12.test.harness:second", {{.lun = 1, .sizeBytes = 4 * kMiB}});

    // Uses a fresh client for each call, because sendTargets needs a discovery session and
    // disconnects when done. The set makes the order of the answer irrelevant.
    auto discovered = [&] {
        std::set<std::string> found;
        IscsiClient client(kInitiatorA);
        for (const targettests::DiscoveredTarget &target : client.sendTargets(server.portal())) {
            // SendTargets appends the portal group tag after a comma. An EXPECT, since ASSERT
            // returns without a value and cannot be used in a lambda that returns a set.
            EXPECT_EQ(target.portals, std::vector<std::string>{server.portal() + ",1"}) << target.name;
            found.insert(target.name);
        }
        return found;
    };
    EXPECT_EQ(discovered(),
              (std::set<std::string>{"iqn.2026-12.test.harness:first", "iqn.2026-12.test.harness:second"}));

    // Holds a session open on the target about to be removed, to show that removal succeeds
    // despite it and cuts it off.
    IscsiClient loggedIn(kInitiatorB);
    ASSERT_EQ(loggedIn.login(server.portal(), "iqn.2026-12.test.harness:first"), "");
    server.removeTarget(first);
    EXPECT_EQ(discovered(), std::set<std::string>{"iqn.2026-12.test.harness:second"});
    EXPECT_NE(loggedIn.testUnitReady(1), "");
    IscsiClient again(kInitiatorA);
    EXPECT_NE(again.login(server.portal(), "iqn.2026-12.test.harness:first"), "");
    EXPECT_EQ(server.listing().count(first), 0U);
}

TEST_F(LiveTargetTest, TargetOpenToNamedInitiatorsRefusesOthers) {
    TargetServer server;
    const int tid = server.addTarget("iqn.2026-12.test.harness:named", {{.lun = 1, .sizeBytes = 4 * kMiB}},
                                     {kInitiatorA});
    EXPECT_EQ(server.listing().at(tid).acl, std::vector<std::string>{kInitiatorA});
    // The refused initiator comes first, while no other session exists, so an empty listing proves
    // that it left none.
    IscsiClient other(kInitiatorB);
    EXPECT_NE(other.login(server.portal(), "iqn.2026-12.test.harness:named"), "");
    EXPECT_TRUE(server.sessions(tid).empty());
    IscsiClient allowed(kInitiatorA);
    EXPECT_EQ(allowed.login(server.portal(), "iqn.2026-12.test.harness:named"), "");
    EXPECT_EQ(initiatorNames(server.sessions(tid)), std::vector<std::string>{kInitiatorA});
}

TEST_F(LiveTargetTest, StoppedServerDropsItsSessionsAndRestartsWithItsTargets) {
    TargetServer server;
    const int tid = server.addTarget("iqn.2026-12.test.harness:restart", {{.lun = 1, .sizeBytes = 6 * kMiB}});
    server.addIncomingAccount(tid, kUser, kSecret);
    const Chap chap{kUser, kSecret};

    IscsiClient client(kInitiatorA);
    ASSERT_EQ(client.login(server.portal(), "iqn.2026-12.test.harness:restart", chap), "");
    const pid_t first = server.pid();
    server.stop();
    EXPECT_FALSE(server.running());
    EXPECT_FALSE(testsupport::listeningSocketInode(server.address(), server.port()).has_value());
    EXPECT_NE(client.testUnitReady(1), "");
    // A new client, because the old one's failure only shows that its connection is lost; this one
    // shows that no new login is possible either.
    IscsiClient whileDown(kInitiatorA);
    EXPECT_NE(whileDown.login(server.portal(), "iqn.2026-12.test.harness:restart", chap), "");
    // A stopped server raises an error instead of giving an empty list, so it cannot be mistaken
    // for one without sessions.
    EXPECT_THROW(server.sessions(tid), std::runtime_error);

    server.restart();
    EXPECT_NE(server.pid(), first);
    IscsiClient afterwards(kInitiatorA);
    IscsiClient withoutChap(kInitiatorB);
    // Shows that the account came back with the target: had it been lost in the restart, this
    // login without CHAP would be accepted.
    EXPECT_NE(withoutChap.login(server.portal(), "iqn.2026-12.test.harness:restart"), "");
    ASSERT_EQ(afterwards.login(server.portal(), "iqn.2026-12.test.harness:restart", chap), "");
    EXPECT_EQ(afterwards.readCapacity(1).blocks, 6 * kMiB / 512);
    // The tid from before the restart still names the target, and the refused client has left no
    // session.
    EXPECT_EQ(initiatorNames(server.sessions(tid)), std::vector<std::string>{kInitiatorA});
}

// Servers started from threads of their own at the same moment. Each
// starting thread waits until its server is gone (a server dies with the
// thread that started it).
class ServersStartedAtOnce {
public:
    // The vectors get their full size before a thread starts, so each thread writes only its own
    // element and nothing is reallocated under another.
    explicit ServersStartedAtOnce(std::size_t count) : servers_(count), errors_(count), started_(count) {
        for (std::size_t i = 0; i < count; ++i) {
            starters_.emplace_back([this, i] {
                // An exception leaving the thread would end the whole program, and one that
                // skipped count_down would leave the constructor waiting forever.
                try {
                    servers_[i] = std::make_unique<TargetServer>();
                } catch (const std::exception &e) {
                    errors_[i] = e.what();
                }
                started_.count_down();
                finished_.wait();
            });
        }
        // From here on the starters no longer write to servers_ or errors_, so the test thread can
        // read them without a lock.
        started_.wait();
    }
    ~ServersStartedAtOnce() {
        // The servers go before the threads are released; the other way round, a thread's exit
        // would kill its server before the object could shut it down.
        for (auto &server : servers_) server.reset();
        finished_.count_down();
    }
    ServersStartedAtOnce(const ServersStartedAtOnce &) = delete;
    ServersStartedAtOnce &operator=(const ServersStartedAtOnce &) = delete;

    // Passes a start failure on to the test's own thread, with the text its starter caught.
    TargetServer &operator[](std::size_t i) {
        if (!servers_[i]) throw std::runtime_error(errors_[i]);
        return *servers_[i];
    }

private:
    std::vector<std::unique_ptr<TargetServer>> servers_;
    std::vector<std::string> errors_;
    std::latch started_;
    // A single count, so one count_down releases all the starters together.
    std::latch finished_{1};
    std::vector<std::jthread> starters_;  // last: joined first
};

TEST_F(LiveTargetTest, TwoServersStartedAtOnceGetTheirOwnAddresses) {
    ServersStartedAtOnce servers(2);
    TargetServer &first = servers[0];
    TargetServer &second = servers[1];
    EXPECT_NE(first.address(), second.address());
    // Different control ports keep each server's administration commands from reaching the other.
    EXPECT_NE(first.controlPort(), second.controlPort());
    for (const TargetServer *server : {&first, &second}) {
        EXPECT_TRUE(server->address().starts_with("127.0.0.")) << server->address();
        EXPECT_NE(server->address(), "127.0.0.1");
    }

    // The same target name on both, so that a login reaching the wrong
    // server would show.
    const std::string name = "iqn.2026-12.test.harness:twice";
    // The sizes differ, 4096 blocks here and 6144 on the second server, so the capacity read back
    // tells which server answered.
    const int firstTid = first.addTarget(name, {{.lun = 1, .sizeBytes = 2 * kMiB}});
    const int secondTid = second.addTarget(name, {{.lun = 1, .sizeBytes = 3 * kMiB}});
    IscsiClient a(kInitiatorA);
    IscsiClient b(kInitiatorB);
    ASSERT_EQ(a.login(first.portal(), name), "");
    ASSERT_EQ(b.login(second.portal(), name), "");
    EXPECT_EQ(a.readCapacity(1).blocks, 2 * kMiB / 512);
    EXPECT_EQ(b.readCapacity(1).blocks, 3 * kMiB / 512);
    EXPECT_EQ(initiatorNames(first.sessions(firstTid)), std::vector<std::string>{kInitiatorA});
    EXPECT_EQ(initiatorNames(second.sessions(secondTid)), std::vector<std::string>{kInitiatorB});
}

}  // namespace
