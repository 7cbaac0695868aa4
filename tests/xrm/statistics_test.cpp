// The adapter's own traffic counters and connection error log over a
// scripted session engine: counters grow with logins, commands, logouts and
// discoveries, are seen by every handle and every later process, and are
// zeroed by an adapter reset; each generation's call answers only its own
// chip generation with the counters in their byte orders; the log takes the
// events of failed logins and lost sessions with codes that decode to their
// texts, keeps the newest 100 and never writes past the caller's room. A
// command's counts reach the state file at the latest with the 64th
// pending command, when a handle of the port closes, and when the library
// stops or the process ends.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "port_traffic.h"
#include "session_engine.h"
#include "xrm/xrm_test_support.h"

namespace {

using xrmtest::v;

// Logins end as told; commands answer good with the given data; a command
// may take the session away.
class CountedEngine : public xrm::SessionEngine {
public:
    // A login answers with the preset state and failure, whatever the request holds apart from its
    // session index. A session is registered just for the active state, so after a preset failure
    // the other methods still see none for that index.
    xrm::LoginResult login(const xrm::LoginRequest &request) override {
        xrm::LoginResult result;
        result.state = loginState;
        result.failure = failure;
        if (loginState == XRM_DDB_STATE_SESSION_ACTIVE) sessions.insert(request.session.index);
        return result;
    }
    void logout(const xrm::SessionId &session) override { sessions.erase(session.index); }
    // An empty answer means the session is gone, and a default Portal is enough to say it is
    // alive. Both this and runScsi read the same set, so the two cannot disagree about a session.
    std::optional<xrm::Portal> currentPortal(const xrm::SessionId &session) override {
        if (sessions.count(session.index) == 0) return std::nullopt;
        return xrm::Portal{};
    }
    // Without a session the command gets a default ScsiResult, the same answer as for a session
    // lost on the way.
    xrm::ScsiResult runScsi(const xrm::SessionId &session, const xrm::ScsiCommand &command) override {
        if (sessions.count(session.index) == 0) return {};
        // The drop works once: the flag is cleared before the return, and the index leaves the set
        // so that currentPortal reports the loss as well. A later login can bring the session
        // back.
        if (dropNext) {
            dropNext = false;
            sessions.erase(session.index);
            return {};
        }
        // The data is zero bytes, cut to the smaller of what the command has room for and dataIn.
        // An INQUIRY with room for 96 gets 36, the number the byte counters are checked against.
        return {XRMGT_NONE, std::vector<uint8_t>(std::min(command.dataInLength, dataIn)), {}};
    }
    XRMGT_STATUS discover(const xrm::DiscoveryRequest &, std::vector<xrm::DiscoveredTarget> &) override {
        return XRMGT_NONE;
    }

    // Tests change these fields between calls. The library holds the same object through a shared
    // pointer, so a change takes effect with the next login or command.
    uint32_t loginState = XRM_DDB_STATE_SESSION_ACTIVE;
    xrm::LoginFailure failure = xrm::LoginFailure::None;
    size_t dataIn = 36;
    bool dropNext = false;
    // Keyed by the session index alone: the same index on two adapters is one session here.
    // Clearing the set stands for a process that starts without sessions.
    std::set<uint32_t> sessions;
};

// Builds the value from single bytes, so the result depends neither on the host's byte order nor
// on alignment. Seven zero bytes and a 2 give 2. The caller must leave 8 readable bytes from the
// offset.
uint64_t bigEndianAt(const void *record, size_t offset) {
    const auto *bytes = static_cast<const uint8_t *>(record) + offset;
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i) value = value << 8 | bytes[i];
    return value;
}
// Walks from the highest byte down, so the byte at the offset ends up lowest: 1 followed by seven
// zeros gives 1. The width is 4 for the 32-bit fields, whose neighbours would otherwise be read
// into the value.
uint64_t littleEndianAt(const void *record, size_t offset, size_t width = 8) {
    const auto *bytes = static_cast<const uint8_t *>(record) + offset;
    uint64_t value = 0;
    // The test comes before the decrement, so the body runs for width - 1 down to 0 and the
    // unsigned index ends the loop without being used after it wraps.
    for (size_t i = width; i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

// The 7330 record's iSCSI counters and plain fields by their bytes.
struct Seen {
    // The order matters: seen() fills this struct by position, and all members have one type, so a
    // swap would compile and mix up the counters unnoticed.
    uint64_t txPdus, txBytes, rxPdus, rxBytes, completed, logins, loginFailures;
    uint64_t logouts, commands, connectionErrors, discoveries;
};

// Fixture with one 7330 adapter on the scripted engine. The helpers take a handle where a test
// needs to look through a second handle or through one of a later process.
class StatisticsTest : public xrmtest::XrmTest {
protected:
    void SetUp() override {
        XrmTest::SetUp();
        engine_ = std::make_shared<CountedEngine>();
        // The engine and the host description are in place before the handle is opened, so the
        // open finds the 7330 and later logins reach the scripted engine.
        xrm::setSessionEngine(engine_);
        xrm::control::useHostText(R"({"adapters": [{"family": "7330"}]})");
        handle_ = open(0);
    }
    void TearDown() override {
        // Takes the engine out of the library before the base class cleans up. The fixture's own
        // pointer keeps the object alive until the test object goes.
        xrm::setSessionEngine(nullptr);
        XrmTest::TearDown();
    }
    DEVICEENTRYISCSI entry() const {
        DEVICEENTRYISCSI e{};
        e.Options = XRM_DDB_OPT_TARGET;
        xrmtest::setIp(e.EntryInfo.IPAddr, 192, 0, 2, 40);
        e.DeviceInfo.portNumber = 3260;
        // The entry starts zeroed and the copy stops one byte short of the field, so the name
        // stays terminated whatever its length.
        std::strncpy(e.EntryInfo.iSCSIName, "iqn.example:stats", sizeof e.EntryInfo.iSCSIName - 1);
        e.DDBLink = XRM_DDB_LINK_NONE;
        e.DeviceState = XRM_DDB_STATE_NO_SESSION;
        return e;
    }
    // Saving the entry also makes the library log in, with the outcome set in the engine. The save
    // is expected to succeed even when that login fails; the failure shows in the counters and the
    // log. A failed ASSERT leaves just this helper, and the test goes on.
    void addTarget(uint32_t index) {
        const DEVICEENTRYISCSI e = entry();
        ASSERT_EQ(XRSetDDBEntry(handle_, &e, index), XRMGT_NONE);
    }
    // Returns the status instead of checking it, because one test expects the command to fail. The
    // index is narrowed to 16 bits for the target field of the address.
    XRMGT_STATUS inquiry(XRMGT_HANDLE h, uint32_t index) {
        const TGTSCSIADDR address{0, static_cast<uint16_t>(index), 0};
        std::array<uint8_t, 96> buffer{};
        std::array<uint8_t, 32> sense{};
        return XRSendScsiInquiryCmdiSCSI(h, &address, buffer.data(), 96, sense.data(), 32);
    }
    // Reads the record by offsets rather than by members, so a shifted field or a wrong byte order
    // shows up. It fits a 7330 handle; other generations refuse this call. The five PDU, byte and
    // completion counters are big-endian, the rest little-endian, four of them 4 bytes wide.
    Seen seen(XRMGT_HANDLE h) {
        STATISTICSISCSI7330 s{};
        EXPECT_EQ(XRGetStatisticsiSCSI7330(h, &s), XRMGT_NONE);
        return {bigEndianAt(&s, 576), bigEndianAt(&s, 584), bigEndianAt(&s, 592),
                bigEndianAt(&s, 600), bigEndianAt(&s, 608), littleEndianAt(&s, 672),
                littleEndianAt(&s, 680), littleEndianAt(&s, 656, 4), littleEndianAt(&s, 660, 4),
                littleEndianAt(&s, 664, 4), littleEndianAt(&s, 668, 4)};
    }
    std::vector<CONNERRLOGENTRY> log(XRMGT_HANDLE h) {
        std::vector<CONNERRLOGENTRY> entries(XRM_CONNERR_LOG_ENTRIES);
        // Zero on entry sets no bound of the caller's own, so the buffer has to hold a full log.
        // On return it is the number of entries written, and the vector is cut to that.
        uint32_t count = 0;
        EXPECT_EQ(XRGetLogs(h, XRM_LOG_CONNECTION_ERRORS, &count, entries.data()), XRMGT_NONE);
        entries.resize(count);
        return entries;
    }

    // The commands port 0's counters hold in the state file, read as
    // another process reads them (a connection of its own).
    uint64_t commandsInStateFile() {
        sqlite3 *db = nullptr;
        // Stays at the maximum when the row is absent or has another size, so a missing record
        // cannot pass for a count of zero.
        uint64_t commands = UINT64_MAX;
        EXPECT_EQ(v(sqlite3_open(stateFile().c_str(), &db)), SQLITE_OK);
        sqlite3_stmt *stmt = nullptr;
        const char *select = "SELECT data FROM record WHERE kind='port_traffic' AND owner=0 AND area=1";
        EXPECT_EQ(v(sqlite3_prepare_v2(db, select, -1, &stmt, nullptr)), SQLITE_OK);
        xrm::PortTraffic traffic{};
        // The size is compared before the copy, so a blob of another layout is neither read past
        // its end nor taken for counters.
        if (sqlite3_step(stmt) == SQLITE_ROW &&
            static_cast<size_t>(sqlite3_column_bytes(stmt, 0)) == sizeof traffic) {
            // The blob belongs to SQLite and is valid only until the statement is stepped, reset
            // or finalized, so it is copied out first.
            std::memcpy(&traffic, sqlite3_column_blob(stmt, 0), sizeof traffic);
            commands = traffic.scsiCommands;
        }
        // The statement goes before the connection: sqlite3_close refuses with SQLITE_BUSY while
        // one is still open, and the connection would leak.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return commands;
    }
    void inquiries(XRMGT_HANDLE h, uint32_t index, int count) {
        for (int i = 0; i < count; ++i) ASSERT_EQ(inquiry(h, index), XRMGT_NONE) << "command " << i;
    }

    std::shared_ptr<CountedEngine> engine_;
    XRMGT_HANDLE handle_ = 0;
};

TEST_F(StatisticsTest, CountersGrowWithTheSessionsAndEveryHandleAndProcessSeesThem) {
    const Seen fresh = seen(handle_);
    EXPECT_EQ(fresh.txPdus, 0u);
    EXPECT_EQ(fresh.logins, 0u);
    addTarget(3);
    const Seen loggedIn = seen(handle_);
    EXPECT_EQ(loggedIn.logins, 1u);
    EXPECT_EQ(loggedIn.txPdus, 1u) << "the login request";
    EXPECT_EQ(loggedIn.rxPdus, 1u) << "the login response";
    // 48 bytes is the basic header of one iSCSI PDU; the login is counted as a bare header.
    EXPECT_EQ(loggedIn.txBytes, 48u);

    ASSERT_EQ(inquiry(handle_, 3), XRMGT_NONE);
    const Seen once = seen(handle_);
    EXPECT_EQ(once.txPdus, 2u);
    EXPECT_EQ(once.rxPdus, 3u) << "a response and a Data-In PDU";
    // The sum is 48 for the login response, 96 for the headers of the SCSI response and the
    // Data-In PDU, and 36 of data: 180 bytes.
    EXPECT_EQ(once.rxBytes, 48u + 2 * 48u + 36u) << "headers and the 36 bytes of INQUIRY data";
    EXPECT_EQ(once.completed, 1u);
    EXPECT_EQ(once.commands, 1u);

    ASSERT_EQ(inquiry(handle_, 3), XRMGT_NONE);
    const Seen twice = seen(open(0));
    EXPECT_EQ(twice.txPdus, 3u) << "a second handle sees the same counters";
    EXPECT_EQ(twice.commands, 2u);

    restartProcess();
    engine_->sessions.clear();  // a new process has no session
    const XRMGT_HANDLE later = open(0);
    EXPECT_EQ(seen(later).commands, 2u) << "kept for the next process";
    // The engine has no session after the clear, so this one command causes a login too. That is
    // why logins go to 2 while commands go from 2 to 3.
    ASSERT_EQ(inquiry(later, 3), XRMGT_NONE) << "logs in again first";
    const Seen next = seen(later);
    EXPECT_EQ(next.logins, 2u);
    EXPECT_EQ(next.commands, 3u);

    TGTLOGOUTREQ logout{};
    logout.TargetID = 3;
    logout.NewIndex = 0xFFFF;
    ASSERT_EQ(XRSendiSCSILogout(later, &logout), XRMGT_NONE);
    EXPECT_EQ(seen(later).logouts, 1u);

    XRM_STATISTICS_GEN general{};
    ASSERT_EQ(XRGetStatisticsGen(later, &general), XRMGT_NONE);
    EXPECT_EQ(general.IOCount, 3u) << "native order";
    EXPECT_EQ(general.PortErrors, 0u);
}

TEST_F(StatisticsTest, AnAdapterResetZeroesTheCountersAndTheLog) {
    engine_->loginState = XRM_DDB_STATE_NO_CONNECTION;
    engine_->failure = xrm::LoginFailure::Connect;
    addTarget(3);
    // Counters and log are shown to be filled before the reset; otherwise the zeros afterwards
    // would prove nothing.
    ASSERT_EQ(log(handle_).size(), 1u);
    ASSERT_EQ(seen(handle_).loginFailures, 1u);
    engine_->loginState = XRM_DDB_STATE_SESSION_ACTIVE;
    engine_->failure = xrm::LoginFailure::None;
    addTarget(4);
    ASSERT_EQ(inquiry(handle_, 4), XRMGT_NONE);
    ASSERT_EQ(seen(handle_).txPdus, 2u) << "a login and a command; the refused connection sent nothing";
    // The reset logs the entries in again: here without reaching anything,
    // so what the restarted firmware counts stays zero.
    engine_->loginState = XRM_DDB_STATE_NO_CONNECTION;
    reset(handle_);
    // The failure is still None at this point, so the logins after the reset end without a session
    // and without a cause, and the test expects neither a login failure nor a log entry from them.
    const Seen after = seen(handle_);
    EXPECT_EQ(after.txPdus, 0u);
    EXPECT_EQ(after.rxBytes, 0u);
    EXPECT_EQ(after.commands, 0u);
    EXPECT_EQ(after.loginFailures, 0u);
    EXPECT_EQ(after.logouts, 0u) << "the logouts of the reset belong to the old firmware";
    EXPECT_TRUE(log(handle_).empty());
}

TEST_F(StatisticsTest, EachGenerationsCallAnswersOnlyItsOwnChipsInTheirByteOrders) {
    // Another host: a state of its own.
    restartProcess();
    // A directory of its own keeps the entries and counters of the fixture's 7330 away from the
    // adapters described next, which start again at instance 0.
    xrm::control::useStateDir((dir_ / "generations").string());
    xrm::control::useHostText(R"({"adapters": [{"family": "7300"}, {"family": "7320"},
        {"family": "7330"}, {"family": "K7Q"}, {"family": "NeskTembro"}, {"family": "Zelvra"},
        {"family": "Dranik"}]})");
    // The values index the statuses array below, so the order must match the order of the calls
    // there. None comes after Later and equals no call, so for such an adapter all four are
    // expected to refuse.
    enum Call { First, Extended, Third, Later, None };
    struct Case {
        uint32_t instance;
        Call answers;
        size_t txPdus;   // offset of iSCSITxPDUCount
        size_t logins;   // offset of the plain logins field
    };
    // Instances go up in twos, one case for each of the seven adapters above in the same order.
    // The offsets of the last two are unused, since the loop goes on before reading them.
    const Case cases[] = {{0, First, 200, 104}, {2, Extended, 464, 560}, {4, Third, 576, 672},
                          {6, Later, 576, 672}, {8, Later, 576, 672},   {10, None, 0, 0},
                          {12, None, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.instance);
        handle_ = open(c.instance);
        addTarget(2);
        ASSERT_EQ(inquiry(handle_, 2), XRMGT_NONE);
        // As large as the biggest of the four records, so each call can be given the same buffer.
        // The fill value shows later which bytes were left alone.
        std::vector<uint8_t> record(1048, 0xEE);
        const XRMGT_STATUS statuses[] = {
            XRGetStatisticsiSCSI(handle_, reinterpret_cast<STATISTICSISCSI *>(record.data())),
            XRGetStatisticsiSCSIExtend(handle_, reinterpret_cast<STATISTICSISCSIEXT *>(record.data())),
            XRGetStatisticsiSCSI7330(handle_, reinterpret_cast<STATISTICSISCSI7330 *>(record.data())),
            XRGetStatisticsiSCSI9620(handle_, reinterpret_cast<STATISTICSISCSI9620 *>(record.data()))};
        for (int call = First; call <= Later; ++call) {
            EXPECT_EQ(statuses[call], call == static_cast<int>(c.answers) ? XRMGT_STATUS{XRMGT_NONE}
                                                          : XRMGT_STATUS{XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL})
                << "call " << call;
        }
        XRM_STATISTICS_GEN general{};
        EXPECT_EQ(XRGetStatisticsGen(handle_, &general), XRMGT_NONE) << "every model";
        if (c.answers == None) continue;
        // Read again into a fresh buffer of the generation.
        std::fill(record.begin(), record.end(), 0xEE);
        // All four calls shared the buffer, so the refill and a single call make sure that the
        // bytes checked come from the right generation's call.
        if (c.answers == First) XRGetStatisticsiSCSI(handle_, reinterpret_cast<STATISTICSISCSI *>(record.data()));
        if (c.answers == Extended) XRGetStatisticsiSCSIExtend(handle_, reinterpret_cast<STATISTICSISCSIEXT *>(record.data()));
        if (c.answers == Third) XRGetStatisticsiSCSI7330(handle_, reinterpret_cast<STATISTICSISCSI7330 *>(record.data()));
        if (c.answers == Later) XRGetStatisticsiSCSI9620(handle_, reinterpret_cast<STATISTICSISCSI9620 *>(record.data()));
        // Two PDUs sent (the login and the command): big-endian 2, plain
        // logins little-endian 1, by their bytes.
        const std::vector<uint8_t> two = {0, 0, 0, 0, 0, 0, 0, 2};
        const std::vector<uint8_t> one = {1, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(std::vector<uint8_t>(record.begin() + long(c.txPdus), record.begin() + long(c.txPdus) + 8), two);
        EXPECT_EQ(std::vector<uint8_t>(record.begin() + long(c.logins), record.begin() + long(c.logins) + 8), one);
        EXPECT_EQ(bigEndianAt(record.data(), 0), 0u) << "a MAC counter the adapter cannot see";
        const size_t size = c.answers == First ? 360 : c.answers == Extended ? 936
                            : c.answers == Third ? 1048 : 1040;
        // Everything behind the generation's record must still hold the fill. For First that is
        // bytes 360 to 1047.
        for (size_t i = size; i < record.size(); ++i) ASSERT_EQ(v(record[i]), 0xEEu) << "written past " << i;
    }
}

TEST_F(StatisticsTest, FailedLoginsAndALostSessionAreLoggedWithCodesThatDecode) {
    struct Case {
        const char *what;
        uint32_t state;
        xrm::LoginFailure failure;
        uint16_t originalState;
        uint8_t errorType;
        uint16_t detail;
    };
    // 0x04/0x0406 "Unable to establish TCP connection.", 0x08 with the
    // login status 0x0201 "Authentication failure...", 0x0200
    // "Miscellaneous iSCSI initiator error.".
    const Case cases[] = {
        {"refused connection", XRM_DDB_STATE_NO_CONNECTION, xrm::LoginFailure::Connect, 0x22, 0x04, 0x06},
        {"CHAP refused", XRM_DDB_STATE_SESSION_FAILED, xrm::LoginFailure::Authentication, 0x24, 0x08, 0x0201},
        {"other refusal", XRM_DDB_STATE_SESSION_FAILED, xrm::LoginFailure::Refused, 0x24, 0x08, 0x0200},
    };
    // Each case adds one entry and moves on one index, so the log must hold index - 9 entries: 1
    // for index 10, 2 for 11, 3 for 12.
    uint32_t index = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        engine_->loginState = c.state;
        engine_->failure = c.failure;
        addTarget(index);
        // The log is read in ascending order, so the event just caused is the last entry.
        const std::vector<CONNERRLOGENTRY> entries = log(handle_);
        ASSERT_EQ(entries.size(), index - 9);
        const CONNERRLOGENTRY &e = entries.back();
        EXPECT_EQ(v(e.TargetID), index);
        EXPECT_EQ(v(e.OriginalState), c.originalState);
        EXPECT_EQ(v(e.EntryType), 1u) << "close cause";
        EXPECT_EQ(v(e.ErrorType), c.errorType);
        EXPECT_EQ(v(e.DetailCode), c.detail);
        EXPECT_EQ(v(e.ConsecutiveErrors), 1u);
        EXPECT_LT(v(e.Seconds), 600u) << "since the firmware started";
        EXPECT_LT(v(e.Milliseconds), 1000u);
        ++index;
    }
    // A repeat of the same failure counts as consecutive.
    addTarget(index - 1);
    EXPECT_EQ(v(log(handle_).back().ConsecutiveErrors), 2u);

    engine_->loginState = XRM_DDB_STATE_SESSION_ACTIVE;
    engine_->failure = xrm::LoginFailure::None;
    addTarget(20);
    // The login has succeeded and the next command loses the session, so the event is a lost
    // connection and not a failed login.
    engine_->dropNext = true;
    EXPECT_EQ(inquiry(handle_, 20), XRMGT_FAILED);
    const CONNERRLOGENTRY lost = log(handle_).back();
    EXPECT_EQ(v(lost.TargetID), 20u);
    EXPECT_EQ(v(lost.OriginalState), 0x25u) << "logged in";
    EXPECT_EQ(v(lost.ErrorType), 0x0Fu) << "Connection lost during full feature mode.";
    EXPECT_EQ(v(lost.DetailCode), 0u);
    // Three cases, the repeat and the lost session make five, the same number the log must show
    // after the restart.
    EXPECT_EQ(seen(handle_).connectionErrors, 5u);

    restartProcess();
    EXPECT_EQ(log(open(0)).size(), 5u) << "kept for the next process";
    uint32_t count = 0;
    std::array<uint8_t, 2000> arp{};
    // The ARP table is a known log kind that is not supported, while 3 is no kind at all; the two
    // must be told apart by their status.
    EXPECT_EQ(XRGetLogs(open(0), XRM_LOG_ARP_TABLE, &count, arp.data()), XRMGT_COMMAND_NOT_SUPPORTED);
    EXPECT_EQ(XRGetLogs(open(0), 3, &count, arp.data()), XRMGT_INVALID_PARAMETER);
}

TEST_F(StatisticsTest, TheLogKeepsTheNewestHundredAndWritesOnlyWhatTheCallerHasRoomFor) {
    engine_->loginState = XRM_DDB_STATE_NO_CONNECTION;
    engine_->failure = xrm::LoginFailure::Connect;
    // 105 failed logins of one entry: consecutive counts 1..105.
    for (int login = 0; login < 105; ++login) addTarget(6);
    constexpr uint8_t kCanary = 0xCD;
    // The first 2000 bytes are the room for 100 entries. The 64 behind them must keep the canary,
    // although 105 events were logged.
    std::vector<uint8_t> buffer(2000 + 64, kCanary);
    uint32_t count = 0;
    ASSERT_EQ(XRGetLogs(handle_, XRM_LOG_CONNECTION_ERRORS, &count, buffer.data()), XRMGT_NONE);
    ASSERT_EQ(count, 100u) << "at most 100 kept";
    for (size_t i = 2000; i < buffer.size(); ++i) ASSERT_EQ(v(buffer[i]), kCanary) << i;
    CONNERRLOGENTRY first{};
    CONNERRLOGENTRY last{};
    std::memcpy(&first, buffer.data(), sizeof first);
    std::memcpy(&last, buffer.data() + 99 * sizeof last, sizeof last);
    // 105 events less the 100 kept drops counts 1 to 5, so the oldest entry left carries 6 and the
    // newest 105.
    EXPECT_EQ(v(first.ConsecutiveErrors), 6u) << "the oldest five dropped";
    EXPECT_EQ(v(last.ConsecutiveErrors), 105u);
    EXPECT_EQ(v(last.TargetID), 6u);
    // Both parts are joined into milliseconds, since the milliseconds alone start over each
    // second: 1 s 999 ms is 1999 and comes before 2 s 0 ms, 2000. Equal times are allowed because
    // logins here can fall into one millisecond.
    EXPECT_LE(v(first.Seconds) * 1000 + v(first.Milliseconds), v(last.Seconds) * 1000 + v(last.Milliseconds))
        << "ascending";

    // A count given on entry is a bound too: the newest entries, oldest first.
    std::vector<uint8_t> small(3 * sizeof(CONNERRLOGENTRY) + 40, kCanary);
    count = 3;
    ASSERT_EQ(XRGetLogs(handle_, XRM_LOG_CONNECTION_ERRORS, &count, small.data()), XRMGT_NONE);
    EXPECT_EQ(count, 3u);
    std::memcpy(&first, small.data(), sizeof first);
    // The newest three have counts 103, 104 and 105, and the oldest of them comes first.
    EXPECT_EQ(v(first.ConsecutiveErrors), 103u);
    for (size_t i = 3 * sizeof(CONNERRLOGENTRY); i < small.size(); ++i) ASSERT_EQ(v(small[i]), kCanary) << i;
}

TEST_F(StatisticsTest, CommandCountsReachTheStateFileByTheBoundAtCloseAndAtTheLibrarysEnd) {
    // The login writes the port's record with no commands in it, which is why the state file can
    // be expected to read 0 below and not the maximum for a missing row.
    addTarget(3);
    inquiries(handle_, 3, 3);
    EXPECT_EQ(seen(handle_).commands, 3u) << "this process sees its pending commands";
    EXPECT_EQ(commandsInStateFile(), 0u) << "pending, not yet written";
    // Three commands are already pending, so with a bound of 64 these 61 bring the count exactly
    // to it, and the last one must cause the write.
    inquiries(handle_, 3, int(xrm::PendingTraffic::kCommandBound) - 3);
    EXPECT_EQ(commandsInStateFile(), xrm::PendingTraffic::kCommandBound) << "written at the bound";

    inquiries(handle_, 3, 2);
    const XRMGT_HANDLE other = open(0);
    // The two commands went through handle_, which stays open. Closing another handle of the port
    // must still write them, so pending counts belong to the port and not to a handle.
    ASSERT_EQ(XRCloseDeviceiSCSI(other), XRMGT_NONE);
    EXPECT_EQ(commandsInStateFile(), xrm::PendingTraffic::kCommandBound + 2) << "written at a close of the port";

    // A login folds the pending counts into its own write.
    inquiries(handle_, 3, 1);
    addTarget(4);
    EXPECT_EQ(commandsInStateFile(), xrm::PendingTraffic::kCommandBound + 3) << "written with a login";

    inquiries(handle_, 3, 1);
    restartProcess();
    EXPECT_EQ(commandsInStateFile(), xrm::PendingTraffic::kCommandBound + 4) << "written when the library stops";

    // A process that ends without closing its handles or stopping the
    // library leaves its counts too.
    engine_->sessions.clear();
    // The child gets a copy of the engine with no sessions, opens a handle of its own and logs in
    // before its first command. Its memory is separate, so its counts can reach the parent only
    // through the state file.
    const pid_t child = fork();
    if (child == 0) {
        XRMGT_HANDLE h = 0;
        const bool ran = XROpenDeviceiSCSI(0, &h) == XRMGT_NONE && inquiry(h, 3) == XRMGT_NONE &&
                         inquiry(h, 3) == XRMGT_NONE;
        // std::exit runs the exit handlers and static destructors, which _exit would skip, and the
        // counts are due to be written at that point. The exit code carries the result, as a
        // failed check in the child would not reach the parent's test.
        std::exit(ran ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    // Waiting comes before the state file is read, so the child's last write is finished by then.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The 4 single steps above the bound plus the child's two commands: 64 + 4 + 2 is 70.
    EXPECT_EQ(commandsInStateFile(), xrm::PendingTraffic::kCommandBound + 6) << "written at the process's end";
    EXPECT_EQ(seen(open(0)).commands, xrm::PendingTraffic::kCommandBound + 6);
}

}  // namespace
