// The software adapter's iSCSI initiator (xrm/iscsi_client.h) against a
// real tgtd of the test's own: logins with and without CHAP, SCSI commands
// matched against the LUNs' backing files and identities, bounded failures
// for portals that refuse or never answer and for a server taken away, and
// SendTargets; the SendTargets parser on its own, without a network.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "iscsi_client.h"
#include "iscsi_library.h"
#include "support/bounded_poll.h"
#include "support/case_names.h"
#include "support/listening_sockets.h"
#include "support/target_server.h"

namespace {

namespace client = xrm::iscsi;
using testsupport::LunIdentity;
using testsupport::LunSetup;
using testsupport::TargetServer;
using testsupport::TargetSession;
using Clock = std::chrono::steady_clock;

// Exercises the initiator at two levels. The live tests start a TargetServer, define targets and
// LUNs on it, log in through client::Session and compare what the client reports with what the
// server lists or was configured with; they are skipped where no server can run. Each builds its
// request with requestFor and changes only the fields it is about. The parser tests feed raw
// answers to parseSendTargets and need no server. Calls that are expected to fail on the network
// are timed against kBound plus kSlack, so a hang shows up as a failure.
constexpr std::uint64_t kMiB = 1024 * 1024;
// Serves as the login and command timeout of each request, as the discovery limit and as the limit
// for polling the server's session list.
constexpr auto kBound = std::chrono::milliseconds(3000);
// What a bounded call may take beyond its bound (scheduling, teardown).
constexpr auto kSlack = std::chrono::milliseconds(2000);
const std::string kInitiator = "iqn.2026-12.test.xrm:initiator";
const std::string kTarget = "iqn.2026-12.test.xrm:disk";

// Skipping in SetUp keeps the test body from running, so the bodies can construct a TargetServer
// without checking first. ChapTest inherits the same check.
class LiveClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = TargetServer::whyUnavailable()) GTEST_SKIP() << *why;
    }
};

// Builds a request that succeeds against a target without accounts: both CHAP fields stay unset.
// Tests that need credentials, another port or another ISID alter the returned copy.
client::LoginRequest requestFor(const TargetServer &server, const std::string &target) {
    client::LoginRequest request;
    request.portal = {server.address(), static_cast<std::uint16_t>(server.port())};
    request.targetName = target;
    request.initiatorName = kInitiator;
    request.initiatorAlias = "xrm-port-0";
    // The six-byte ISID identifies the session together with the initiator name. Two requests made
    // here carry the same one, so a test that wants two sessions at once has to change it.
    request.isid = {0x00, 0x0e, 0x1e, 0x00, 0x00, 0x01};
    request.loginTimeout = kBound;
    request.commandTimeout = kBound;
    return request;
}

// Keeps the server's order and any duplicates, so comparing the result also checks the number of
// sessions.
std::vector<std::string> initiatorNames(const std::vector<TargetSession> &sessions) {
    std::vector<std::string> names;
    for (const TargetSession &session : sessions) names.push_back(session.initiatorName);
    return names;
}

// Cuts a fixed-width field out of INQUIRY data and drops the blanks that pad it: "XRMTEST" fills 7
// of 8 bytes and comes back without the last one. The range must lie within data, so callers
// assert the size first.
std::string text(const std::vector<std::uint8_t> &data, std::size_t from, std::size_t count) {
    std::string value(data.begin() + static_cast<long>(from), data.begin() + static_cast<long>(from + count));
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
}

// The initiator finds every libiscsi function it calls in the installed
// library (it loads it at run time, so a missing one shows only here).
TEST(IscsiLibraryTest, EveryFunctionTheInitiatorCallsIsFound) {
    std::string why;
    const xrm::iscsi::Library *library = xrm::iscsi::library(why);
    // Fatal, because the pointer is dereferenced below; the text in why then names the reason.
    ASSERT_NE(library, nullptr) << why;
    EXPECT_TRUE(why.empty()) << why;
    EXPECT_NE(library->iscsi_create_context, nullptr);
    EXPECT_NE(library->scsi_free_scsi_task, nullptr);
}

TEST_F(LiveClientTest, LoginIsListedWithOurNamesUntilLogout) {
    TargetServer server;
    const int tid = server.addTarget(kTarget, {{.lun = 1, .sizeBytes = 4 * kMiB}});
    client::Session::Opened opened = client::Session::login(requestFor(server, kTarget));
    ASSERT_EQ(opened.result.outcome, client::LoginOutcome::LoggedIn) << opened.result.error;
    // The session is present only after a successful login, so it is checked before the first
    // dereference.
    ASSERT_TRUE(opened.session.has_value());
    EXPECT_EQ(opened.result.error, "");
    EXPECT_EQ(opened.result.connected, (client::Portal{server.address(), 3260}));
    EXPECT_TRUE(opened.session->loggedIn());

    // Asks the server as well, so the login is confirmed by the other end and not just by the
    // client's own state.
    const std::vector<TargetSession> sessions = server.sessions(tid);
    ASSERT_EQ(initiatorNames(sessions), std::vector<std::string>{kInitiator});
    EXPECT_EQ(sessions[0].initiatorAlias, "xrm-port-0");

    EXPECT_TRUE(opened.session->logout());
    EXPECT_FALSE(opened.session->loggedIn());
    // The server may drop the session slightly after logout returns, so its list is polled instead
    // of read once.
    EXPECT_TRUE(testsupport::pollUntil([&] { return server.sessions(tid).empty(); }, kBound));
    // A command after logout fails at once instead of reaching anything.
    EXPECT_EQ(opened.session->inquiry(std::nullopt, 96, 1).outcome, client::CommandOutcome::Failed);
}

TEST_F(LiveClientTest, DestroyedSessionLogsOut) {
    TargetServer server;
    const int tid = server.addTarget(kTarget, {{.lun = 1, .sizeBytes = 4 * kMiB}});
    {
        client::Session::Opened opened = client::Session::login(requestFor(server, kTarget));
        ASSERT_EQ(opened.result.outcome, client::LoginOutcome::LoggedIn) << opened.result.error;
        // Moving hands the connection over: the source reports that it is logged out, and the
        // server still lists exactly one session, so the move neither closed it nor opened
        // another. At the end of the block only the moved-to object has a session to log out.
        client::Session moved = std::move(*opened.session);
        EXPECT_FALSE(opened.session->loggedIn());
        EXPECT_TRUE(moved.loggedIn());
        EXPECT_EQ(server.sessions(tid).size(), 1U);
    }
    EXPECT_TRUE(testsupport::pollUntil([&] { return server.sessions(tid).empty(); }, kBound));
}

// One login attempt: chap holds what the initiator proves to the target, mutualChap what the
// target must prove in return. An empty option leaves that direction out.
struct ChapCase {
    const char *name;
    std::optional<client::Chap> chap;
    std::optional<client::Chap> mutualChap;
    client::LoginOutcome outcome;
};

// Gives GoogleTest a readable label instead of a byte dump; NameFromPrintTo builds the test names
// on it.
void PrintTo(const ChapCase &c, std::ostream *out) { *out << c.name; }

constexpr const char *kUser = "xrm-in";
constexpr const char *kSecret = "in-secret-0123";
constexpr const char *kTargetUser = "xrm-out";
constexpr const char *kTargetSecret = "out-secret-4567";
// Differs from both configured secrets, so it can stand in for either direction.
constexpr const char *kWrongSecret = "wrong-secret-89";

class ChapTest : public LiveClientTest, public ::testing::WithParamInterface<ChapCase> {};

TEST_P(ChapTest, LoginOutcomeAndSessionAndNoSecretInTheError) {
    const ChapCase &c = GetParam();
    TargetServer server;
    const int tid = server.addTarget(kTarget, {{.lun = 1, .sizeBytes = 4 * kMiB}});
    // This account is what makes the target demand CHAP, and so why the case without credentials
    // must fail.
    server.addIncomingAccount(tid, kUser, kSecret);
    // The outgoing account is what the target uses to prove itself; it matters only when the
    // request sets mutualChap.
    server.addOutgoingAccount(tid, kTargetUser, kTargetSecret);
    client::LoginRequest request = requestFor(server, kTarget);
    request.chap = c.chap;
    request.mutualChap = c.mutualChap;

    client::Session::Opened opened = client::Session::login(request);
    EXPECT_EQ(opened.result.outcome, c.outcome) << opened.result.error;
    EXPECT_EQ(opened.session.has_value(), c.outcome == client::LoginOutcome::LoggedIn);
    // A failed login must leave nothing behind on the server. That includes the mutual case with
    // the wrong target secret, where the initiator's own credentials are right and only the
    // target's proof does not match.
    EXPECT_EQ(server.sessions(tid).size(), c.outcome == client::LoginOutcome::LoggedIn ? 1U : 0U);
    if (c.outcome != client::LoginOutcome::LoggedIn) {
        EXPECT_NE(opened.result.error, "");
    }
    // Error texts may end up in logs, so all three secrets are searched for in each case,
    // whichever of them the request used.
    for (const char *secret : {kSecret, kTargetSecret, kWrongSecret}) {
        EXPECT_EQ(opened.result.error.find(secret), std::string::npos) << opened.result.error;
    }
}

// Five combinations, two of which log in. The two wrong-secret cases differ in which direction
// fails, yet both must give AuthenticationFailed.
INSTANTIATE_TEST_SUITE_P(
    LiveTargets, ChapTest,
    ::testing::Values(
        ChapCase{"right secret", client::Chap{kUser, kSecret}, std::nullopt, client::LoginOutcome::LoggedIn},
        ChapCase{"no CHAP", std::nullopt, std::nullopt, client::LoginOutcome::AuthenticationFailed},
        ChapCase{"wrong secret", client::Chap{kUser, kWrongSecret}, std::nullopt,
                 client::LoginOutcome::AuthenticationFailed},
        ChapCase{"mutual", client::Chap{kUser, kSecret}, client::Chap{kTargetUser, kTargetSecret},
                 client::LoginOutcome::LoggedIn},
        ChapCase{"mutual wrong target secret", client::Chap{kUser, kSecret}, client::Chap{kTargetUser, kWrongSecret},
                 client::LoginOutcome::AuthenticationFailed}),
    testsupport::NameFromPrintTo());

TEST_F(LiveClientTest, CommandsMatchTheLunsFilesAndIdentities) {
    TargetServer server;
    const LunIdentity identity{.vendor = "XRMTEST", .product = "SOFT-LUN", .revision = "0007",
                               .serial = "SN-XRM-1", .scsiId = "xrm-lun-id-3"};
    // LUN 2 is left out on purpose of the numbering check, and LUN 3 gets no identity. Its size, 1
    // GiB plus 5 blocks, is not a round number, so a rounded capacity would be noticed.
    server.addTarget(kTarget, {{.lun = 1, .sizeBytes = 8 * kMiB, .identity = identity},
                               {.lun = 3, .sizeBytes = 1024 * kMiB + 5 * 512}});
    client::Session::Opened opened = client::Session::login(requestFor(server, kTarget));
    ASSERT_EQ(opened.result.outcome, client::LoginOutcome::LoggedIn) << opened.result.error;
    client::Session &session = *opened.session;

    // The first command meets the unit attention of the new session; the
    // caller sees the real answer.
    const client::ReportLunsResult luns = session.reportLuns(16400);
    ASSERT_TRUE(luns.command.good()) << luns.command.error;
    EXPECT_FALSE(luns.truncated);
    const std::vector<std::uint8_t> &list = luns.command.data;
    ASSERT_GE(list.size(), 8U);
    // REPORT LUNS data starts with a big-endian byte count of the list, then four reserved bytes,
    // then 8 bytes for each LUN. The count excludes the 8-byte header, hence 24 here and 32 bytes
    // in total.
    const std::size_t length = (std::size_t{list[0]} << 24) | (list[1] << 16) | (list[2] << 8) | list[3];
    ASSERT_EQ(length, 3U * 8);
    ASSERT_EQ(list.size(), 8 + length);
    std::set<int> numbers;
    // The LUN number sits in the first two bytes of an entry: 0 and 3 give 0 * 256 + 3 = 3.
    for (std::size_t at = 8; at < list.size(); at += 8) numbers.insert(list[at] * 256 + list[at + 1]);
    // LUN 0 was not added by the test; tgtd creates it itself as the target's controller.
    EXPECT_EQ(numbers, (std::set<int>{0, 1, 3}));
    // An allocation that holds one entry: the data that fitted, flagged.
    const client::ReportLunsResult cut = session.reportLuns(16);
    ASSERT_TRUE(cut.command.good()) << cut.command.error;
    EXPECT_TRUE(cut.truncated);
    // 8 bytes of header plus one 8-byte entry.
    EXPECT_EQ(cut.command.data.size(), 16U);

    // Without a page number this is the standard INQUIRY; the other arguments are the allocation
    // length, 96, and the LUN.
    const client::CommandResult standard = session.inquiry(std::nullopt, 96, 1);
    ASSERT_TRUE(standard.good()) << standard.error;
    // Vendor, product and revision occupy bytes 8 to 35, so 36 bytes must be there before the
    // fields are cut out.
    ASSERT_GE(standard.data.size(), 36U);
    EXPECT_EQ(text(standard.data, 8, 8), identity.vendor);
    EXPECT_EQ(text(standard.data, 16, 16), identity.product);
    EXPECT_EQ(text(standard.data, 32, 4), identity.revision);
    // LUN 3 answers with tgtd's default vendor, which shows that the identity above was applied to
    // LUN 1 alone.
    const client::CommandResult plain = session.inquiry(std::nullopt, 96, 3);
    ASSERT_TRUE(plain.good()) << plain.error;
    EXPECT_EQ(text(plain.data, 8, 8), "IET");

    const client::CommandResult page83 = session.inquiry(0x83, 255, 1);
    ASSERT_TRUE(page83.good()) << page83.error;
    ASSERT_GE(page83.data.size(), 4U);
    // A vital product data page repeats its page code in byte 1, so this rules out a standard
    // answer returned by mistake.
    EXPECT_EQ(page83.data[1], 0x83);
    // The configured id is looked up in the raw bytes, so the test does not depend on the order or
    // number of designators.
    const std::string designators(page83.data.begin(), page83.data.end());
    EXPECT_NE(designators.find(identity.scsiId), std::string::npos);

    for (const auto &[lun, bytes] : {std::pair{1, 8 * kMiB}, std::pair{3, 1024 * kMiB + 5 * 512}}) {
        const client::CapacityResult capacity = session.readCapacity(static_cast<std::uint16_t>(lun));
        ASSERT_TRUE(capacity.command.good()) << capacity.command.error;
        EXPECT_EQ(capacity.blockLength, 512U) << "LUN " << lun;
        // READ CAPACITY reports the last block address, one less than the count. LUN 1 has 8 MiB /
        // 512 = 16384 blocks and ends at 16383; LUN 3 has 2097152 + 5 = 2097157 and ends at
        // 2097156.
        EXPECT_EQ(capacity.lastLba + 1, bytes / 512) << "LUN " << lun;
    }

    // A page the target does not have: CHECK CONDITION, ILLEGAL REQUEST,
    // INVALID FIELD IN CDB, through the pass-through.
    const std::vector<std::uint8_t> badPage{0x12, 0x01, 0xEE, 0x00, 0x40, 0x00};
    // The last argument matches the allocation length in the CDB, 0x0040 = 64.
    const client::CommandResult refused = session.passThrough(1, badPage, {}, 64);
    // Done says only that the target answered. Its refusal is in the status and sense data, so
    // callers have to look beyond the outcome, for instance with good().
    EXPECT_EQ(refused.outcome, client::CommandOutcome::Done);
    EXPECT_EQ(refused.status, 0x02);
    ASSERT_TRUE(refused.sense.has_value());
    EXPECT_EQ(refused.sense->key, 0x05);
    EXPECT_EQ(refused.sense->asc, 0x24);
    EXPECT_EQ(refused.sense->ascq, 0x00);
    // Data out: TEST UNIT READY carries none, a bad CDB is refused unsent.
    EXPECT_TRUE(session.passThrough(1, std::vector<std::uint8_t>(6, 0), {}, 0).good());
    // An empty CDB is turned down by the client itself and gives BadRequest, not Failed.
    EXPECT_EQ(session.passThrough(1, {}, {}, 0).outcome, client::CommandOutcome::BadRequest);
}

TEST_F(LiveClientTest, TwoIsidsGiveTwoSessionsAtOnce) {
    TargetServer server;
    const int tid = server.addTarget(kTarget, {{.lun = 1, .sizeBytes = 4 * kMiB}});
    client::LoginRequest first = requestFor(server, kTarget);
    // Only the ISID is changed. With the same initiator name and the same ISID, iSCSI treats the
    // second login as a replacement for the first session.
    client::LoginRequest second = first;
    second.isid[3] = 0x20;  // the next qualifier
    client::Session::Opened a = client::Session::login(first);
    client::Session::Opened b = client::Session::login(second);
    ASSERT_EQ(a.result.outcome, client::LoginOutcome::LoggedIn) << a.result.error;
    ASSERT_EQ(b.result.outcome, client::LoginOutcome::LoggedIn) << b.result.error;
    // Both sessions carry the same initiator name, so the list must hold it twice.
    EXPECT_EQ(initiatorNames(server.sessions(tid)), (std::vector<std::string>{kInitiator, kInitiator}));
    // A command on each session shows that the second login did not break the first.
    EXPECT_TRUE(a.session->passThrough(1, std::vector<std::uint8_t>(6, 0), {}, 0).good());
    EXPECT_TRUE(b.session->passThrough(1, std::vector<std::uint8_t>(6, 0), {}, 0).good());
}

// A socket on the slot's address that accepts connections (the kernel
// completes them) and never says anything.
class SilentListener {
public:
    // Connections wait in the listen backlog and are not accepted by the program, so a client can
    // connect but gets no reply to its login.
    SilentListener(const std::string &address, int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, address.c_str(), &where.sin_addr);
        // Lets the port be bound again while connections of an earlier run are still in TIME_WAIT.
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd_, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0 || ::listen(fd_, 8) != 0) {
            ::close(fd_);
            // The socket is closed just before this because the destructor does not run for an
            // object whose constructor throws.
            throw std::runtime_error("cannot listen on " + address);
        }
    }
    ~SilentListener() { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;

private:
    int fd_;
};

TEST_F(LiveClientTest, RefusingAndSilentPortalsFailWithinTheBound) {
    TargetServer server;
    server.addTarget(kTarget, {{.lun = 1, .sizeBytes = 4 * kMiB}});
    constexpr int kRefusingPort = 3262;
    constexpr int kSilentPort = 3263;
    // Something listening here would turn the expected refusal into another outcome, so the test
    // stops early in that case.
    ASSERT_TRUE(testsupport::portIsFree(server.address(), kRefusingPort));
    SilentListener silent(server.address(), kSilentPort);

    // The two portals fail in different ways: nothing listens on the first, so the connection is
    // rejected at once, while the second connects and then uses up the timeout.
    for (const auto &[port, outcome] : {std::pair{kRefusingPort, client::LoginOutcome::ConnectionRefused},
                                        std::pair{kSilentPort, client::LoginOutcome::TimedOut}}) {
        client::LoginRequest request = requestFor(server, kTarget);
        request.portal.port = static_cast<std::uint16_t>(port);
        const auto start = Clock::now();
        const client::Session::Opened opened = client::Session::login(request);
        // The limit is 3000 + 2000 = 5000 ms for one call; login and discovery are timed
        // separately.
        EXPECT_LT(Clock::now() - start, kBound + kSlack) << "port " << port;
        EXPECT_EQ(opened.result.outcome, outcome) << "port " << port << ": " << opened.result.error;
        EXPECT_FALSE(opened.session.has_value());
        EXPECT_NE(opened.result.error, "");

        const auto discoveryStart = Clock::now();
        // Discovery makes a login of its own without a target name, so it must report the same
        // outcome as the normal login to that portal.
        const client::SendTargetsResult found = client::sendTargets(request.portal, kInitiator, std::nullopt,
                                                                     std::nullopt, kBound);
        EXPECT_LT(Clock::now() - discoveryStart, kBound + kSlack) << "port " << port;
        EXPECT_EQ(found.login, outcome) << "port " << port << ": " << found.error;
        EXPECT_TRUE(found.targets.empty());
    }
}

TEST_F(LiveClientTest, ServerStoppedMidSessionFailsTheNextCommandWithinTheBound) {
    TargetServer server;
    server.addTarget(kTarget, {{.lun = 1, .sizeBytes = 4 * kMiB}});
    client::Session::Opened opened = client::Session::login(requestFor(server, kTarget));
    ASSERT_EQ(opened.result.outcome, client::LoginOutcome::LoggedIn) << opened.result.error;
    // Proves that the session works before the server goes away, so the failure below can only
    // come from the stop.
    ASSERT_TRUE(opened.session->readCapacity(1).command.good());

    server.stop();
    const auto start = Clock::now();
    const client::CapacityResult after = opened.session->readCapacity(1);
    EXPECT_LT(Clock::now() - start, kBound + kSlack);
    // Any outcome but Done is accepted, since a vanished server may show as a closed connection or
    // as a timeout.
    EXPECT_NE(after.command.outcome, client::CommandOutcome::Done);
    EXPECT_NE(after.command.error, "");
    // The failed command also ends the session on the client's side, without a call to logout.
    EXPECT_FALSE(opened.session->loggedIn());
    const auto logoutStart = Clock::now();
    // There is no server left to confirm the logout, so it returns false, and it has to do so
    // within the limit too.
    EXPECT_FALSE(opened.session->logout());
    EXPECT_LT(Clock::now() - logoutStart, kBound + kSlack);
}

TEST_F(LiveClientTest, SendTargetsReturnsEveryTargetOfThePortal) {
    TargetServer server;
    const std::vector<std::string> names{"iqn.2026-12.test.xrm:one", "iqn.2026-12.test.xrm:two",
                                         "iqn.2026-12.test.xrm:three"};
    // Each target gets a LUN, but discovery lists targets only, one entry for each name and
    // address.
    for (const std::string &name : names) server.addTarget(name, {{.lun = 1, .sizeBytes = 4 * kMiB}});

    const client::SendTargetsResult found = client::sendTargets(
        {server.address(), static_cast<std::uint16_t>(server.port())}, kInitiator, std::nullopt, std::nullopt, kBound);
    ASSERT_EQ(found.login, client::LoginOutcome::LoggedIn) << found.error;
    EXPECT_TRUE(found.refused.empty());
    EXPECT_FALSE(found.truncated);
    std::vector<client::DiscoveredTarget> expected;
    for (const std::string &name : names) expected.push_back({name, server.address(), 3260, 1});
    std::vector<client::DiscoveredTarget> got = found.targets;
    const auto byName = [](const auto &a, const auto &b) { return a.name < b.name; };
    // Both lists are sorted by name because the order of the server's answer is not part of what
    // is tested.
    std::sort(got.begin(), got.end(), byName);
    std::sort(expected.begin(), expected.end(), byName);
    EXPECT_EQ(got, expected);
}

// The SendTargets answer, entry by entry.
struct AnswerCase {
    const char *name;
    std::string targetName;
    std::string address;
    std::optional<client::DiscoveredTarget> accepted;  // else refused with the reason
    // Compared only for refused entries; accepted cases leave it empty.
    const char *reason;
};

void PrintTo(const AnswerCase &c, std::ostream *out) { *out << c.name; }

// Derives directly from the GoogleTest base and not from LiveClientTest, so these cases run even
// where no target server is available.
class SendTargetsAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

const std::string kName = "iqn.2026-12.test.xrm:t";

TEST_P(SendTargetsAnswerTest, EntryIsAcceptedOrRefusedWithItsReason) {
    const AnswerCase &c = GetParam();
    client::SendTargetsResult result;
    // One target with one address, so each case ends in exactly one accepted or one refused entry.
    client::parseSendTargets({{c.targetName, {c.address}}}, result);
    EXPECT_FALSE(result.truncated);
    if (c.accepted) {
        EXPECT_EQ(result.targets, std::vector<client::DiscoveredTarget>{*c.accepted});
        EXPECT_TRUE(result.refused.empty());
    } else {
        EXPECT_TRUE(result.targets.empty());
        // Fatal, because the first element is read next.
        ASSERT_EQ(result.refused.size(), 1U);
        EXPECT_EQ(result.refused[0].reason, c.reason);
        // Refused text is kept for reporting but cut to at most 255 bytes, so the 70000-byte name
        // and address cases do not carry their full length into the result.
        EXPECT_LE(result.refused[0].name.size(), 255U);
        EXPECT_LE(result.refused[0].address.size(), 255U);
    }
}

// The accepted cases sit on the limits: a 223-byte name and tag 65535 pass, while 224 bytes, port
// 65536 and tag 70000 do not. The reasons also fix the order of the checks: an empty address is
// reported as lacking its tag, so the tag is looked for before the port and the host. IPv6 needs
// brackets because its own colons would otherwise be confused with the one before the port.
INSTANTIATE_TEST_SUITE_P(
    Parser, SendTargetsAnswerTest,
    ::testing::Values(
        AnswerCase{"ipv4", kName, "10.1.2.3:3260,1", client::DiscoveredTarget{kName, "10.1.2.3", 3260, 1}, ""},
        AnswerCase{"ipv6", kName, "[fd00::17]:3261,65535", client::DiscoveredTarget{kName, "fd00::17", 3261, 65535},
                   ""},
        AnswerCase{"longest name", std::string(223, 'n'), "10.1.2.3:3260,2",
                   client::DiscoveredTarget{std::string(223, 'n'), "10.1.2.3", 3260, 2}, ""},
        AnswerCase{"name too long", std::string(224, 'n'), "10.1.2.3:3260,1", std::nullopt,
                   "target name longer than 223 bytes"},
        AnswerCase{"huge name", std::string(70000, 'n'), "10.1.2.3:3260,1", std::nullopt,
                   "target name longer than 223 bytes"},
        AnswerCase{"empty name", "", "10.1.2.3:3260,1", std::nullopt, "empty target name"},
        AnswerCase{"control character", kName + "\n", "10.1.2.3:3260,1", std::nullopt,
                   "target name holds a control character"},
        AnswerCase{"no port", kName, "10.1.2.3,1", std::nullopt, "no port"},
        AnswerCase{"ipv6 no port", kName, "[fd00::17],1", std::nullopt, "no port"},
        AnswerCase{"empty port", kName, "10.1.2.3:,1", std::nullopt, "bad port"},
        AnswerCase{"port zero", kName, "10.1.2.3:0,1", std::nullopt, "bad port"},
        AnswerCase{"port too big", kName, "10.1.2.3:65536,1", std::nullopt, "bad port"},
        AnswerCase{"signed port", kName, "10.1.2.3:+326,1", std::nullopt, "bad port"},
        AnswerCase{"no tag", kName, "10.1.2.3:3260", std::nullopt, "no portal group tag"},
        AnswerCase{"tag not a number", kName, "10.1.2.3:3260,x1", std::nullopt, "bad portal group tag"},
        AnswerCase{"tag too big", kName, "10.1.2.3:3260,70000", std::nullopt, "bad portal group tag"},
        AnswerCase{"empty tag", kName, "10.1.2.3:3260,", std::nullopt, "bad portal group tag"},
        AnswerCase{"host name", kName, "target.example:3260,1", std::nullopt, "not a numeric IPv4 address"},
        AnswerCase{"bad ipv6", kName, "[fd00::zz]:3260,1", std::nullopt, "not a numeric IPv6 address"},
        AnswerCase{"unbracketed ipv6", kName, "fd00::17:3260,1", std::nullopt, "IPv6 address without brackets"},
        AnswerCase{"unclosed bracket", kName, "[fd00::17:3260,1", std::nullopt, "unclosed IPv6 bracket"},
        AnswerCase{"empty address", kName, "", std::nullopt, "no portal group tag"},
        AnswerCase{"huge address", kName, std::string(70000, '9') + ":3260,1", std::nullopt,
                   "not a numeric IPv4 address"}),
    testsupport::NameFromPrintTo());

TEST(SendTargetsAnswer, TargetsWithoutAddressesAreRefusedAndTheListIsKeptTo512) {
    client::SendTargetsResult result;
    // Starts with a target that has no address; it must be refused without ending the parse or
    // taking one of the 512 places.
    std::vector<client::RawDiscoveredTarget> answer{{kName + "-bare", {}}};
    for (int i = 0; i < 300; ++i) {
        // Two addresses for each of 300 targets make 600 entries, 88 more than are kept.
        answer.push_back({kName + std::to_string(i), {"10.0.0.1:3260,1", "[fd00::1]:3260,2"}});
    }
    client::parseSendTargets(answer, result);
    ASSERT_EQ(result.refused.size(), 1U);
    EXPECT_EQ(result.refused[0].reason, "no target address");
    EXPECT_TRUE(result.truncated);
    // Fatal, so that front and back are not called on an empty list.
    ASSERT_EQ(result.targets.size(), client::kMaxDiscoveredTargets);
    EXPECT_EQ(result.targets.front(), (client::DiscoveredTarget{kName + "0", "10.0.0.1", 3260, 1}));
    // The limit counts addresses, not names: 512 / 2 = 256 targets fit, so the last kept entry is
    // the second address of number 255. Order is preserved and the surplus is dropped from the
    // end.
    EXPECT_EQ(result.targets.back(), (client::DiscoveredTarget{kName + "255", "fd00::1", 3260, 2}));
}

}  // namespace
