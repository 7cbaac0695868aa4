// The SCSI calls over a scripted session engine: the commands they build,
// how they turn the engine's answers into statuses and buffers (within the
// caller's sizes only), the login they make where this process has no
// session, the state they record when a session fails, injected faults, and
// bad input that writes nothing.
#include <array>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "session_engine.h"
#include "xrm/xrm_test_support.h"

namespace {

using xrmtest::v;

// Output buffers are filled with this byte before a call, so a byte that still reads 0xCD
// afterwards counts as not written.
constexpr uint8_t kCanary = 0xCD;

// Answers logins with a scripted state and commands with scripted results
// (good and empty when none is left); a result may take the session away.
class ScriptedEngine : public xrm::SessionEngine {
public:
    // One scripted outcome for one command. With the flag set, the session is gone by the time the
    // caller gets the result, as when a connection breaks during a command.
    struct Answer {
        xrm::ScsiResult result;
        bool dropsSession = false;
    };

    // The index is logged before the outcome is decided, so failed attempts show up in logins too.
    // Only the active state adds a session; with any other state the index stays absent and
    // currentPortal goes on returning nothing.
    xrm::LoginResult login(const xrm::LoginRequest &request) override {
        logins.push_back(request.session.index);
        xrm::LoginResult result;
        result.state = loginState;
        result.tsih = 0x4242;
        if (loginState == XRM_DDB_STATE_SESSION_ACTIVE) sessions.insert(request.session.index);
        return result;
    }
    void logout(const xrm::SessionId &session) override { sessions.erase(session.index); }
    // Presence in the set is all that counts as a session here. The portal returned is a default
    // one, so no test can rely on its address.
    std::optional<xrm::Portal> currentPortal(const xrm::SessionId &session) override {
        if (sessions.count(session.index) == 0) return std::nullopt;
        return xrm::Portal{};
    }
    // The command is logged before the session check, so an empty commands list proves that the
    // caller sent nothing, not merely that nothing was answered.
    xrm::ScsiResult runScsi(const xrm::SessionId &session, const xrm::ScsiCommand &command) override {
        commands.push_back(command);
        // This returns before the queue is touched, so a scripted answer stays in place for the
        // next command that does find a session.
        if (sessions.count(session.index) == 0) return {};
        if (answers.empty()) return {XRMGT_NONE, {}, {}};
        // Copied, not referenced: pop_front destroys the element that front() refers to.
        Answer answer = answers.front();
        answers.pop_front();
        if (answer.dropsSession) sessions.erase(session.index);
        return answer.result;
    }
    // Fails without touching the list, so an entry that starts a discovery finds no targets in
    // these tests.
    XRMGT_STATUS discover(const xrm::DiscoveryRequest &, std::vector<xrm::DiscoveredTarget> &) override {
        return XRMGT_FAILED;
    }

    // Applies to each later login until a test changes it; it is not used up the way answers are.
    uint32_t loginState = XRM_DDB_STATE_SESSION_ACTIVE;
    // Kept in call order with repeats, so comparing it with a one-element list checks both which
    // entry logged in and that it did so once.
    std::vector<uint32_t> logins;
    // Keyed by database index. Clearing it imitates a process that holds no session while the
    // stored entry still says there is one.
    std::set<uint32_t> sessions;
    std::vector<xrm::ScsiCommand> commands;
    // First in, first out. Answers a test leaves unused are served to its later commands, so queue
    // as many as the calls will take or clear the rest.
    std::deque<Answer> answers;
};

xrm::ScsiResult good(std::vector<uint8_t> data) { return {XRMGT_NONE, std::move(data), {}}; }

// CHECK CONDITION with fixed-format sense: key, ASC, ASCQ.
xrm::ScsiResult checkCondition(uint8_t key, uint8_t asc, uint8_t ascq) {
    // Eight header bytes plus the ten additional bytes announced in byte 7 make the 18 bytes of
    // this sense block.
    std::vector<uint8_t> sense(18, 0);
    sense[0] = 0x70;
    // The key shares its byte with flag bits in the upper half, so only values up to 0x0F belong
    // here.
    sense[2] = key;
    sense[7] = 10;
    sense[12] = asc;
    sense[13] = ascq;
    return {XRMGT_SCSISTAT_CHECK_CONDITION, {}, sense};
}

// Fills from the end, so the lowest byte lands last: 24 in 4 bytes gives 00 00 00 18. The length
// must not exceed 8, or the shift would reach the width of the 64-bit value.
std::vector<uint8_t> bigEndianBytes(uint64_t value, size_t length) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[length - 1 - i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

class ScsiCallsTest : public xrmtest::XrmTest {
protected:
    // The engine has to be installed before the entry is written, because writing a target entry
    // already logs in through it. The assertions at the end confirm that session, which the tests
    // then take for granted.
    void SetUp() override {
        XrmTest::SetUp();
        engine_ = std::make_shared<ScriptedEngine>();
        xrm::setSessionEngine(engine_);
        handle_ = open(0);
        DEVICEENTRYISCSI e{};
        e.Options = XRM_DDB_OPT_TARGET;
        xrmtest::setIp(e.EntryInfo.IPAddr, 192, 0, 2, 40);
        e.DeviceInfo.portNumber = 3260;
        // The structure starts zeroed and one byte less than the field is copied, so the name
        // stays terminated.
        std::strncpy(e.EntryInfo.iSCSIName, "iqn.example:scsi", sizeof e.EntryInfo.iSCSIName - 1);
        e.DDBLink = XRM_DDB_LINK_NONE;
        e.DeviceState = XRM_DDB_STATE_NO_SESSION;
        // Kept from before the write, so tests can derive variants from what a caller would hand
        // in and not from what the port recorded.
        entry_ = e;
        ASSERT_EQ(XRSetDDBEntry(handle_, &e, kIndex), XRMGT_NONE);
        ASSERT_EQ(engine_->sessions.count(kIndex), 1u);
        // Drops the login made by the write above, so each test counts only the logins its own
        // calls cause.
        engine_->logins.clear();
    }
    // Takes the scripted engine out before the base class tears down, the reverse of the order in
    // SetUp.
    void TearDown() override {
        xrm::setSessionEngine(nullptr);
        XrmTest::TearDown();
    }
    // Reads the state recorded in the running entry. This can differ from engine_->sessions, and
    // several tests depend on that difference.
    uint32_t state(uint32_t index) {
        DEVICEENTRYISCSI e{};
        EXPECT_EQ(XRGetDDBEntry(handle_, &e, index), XRMGT_NONE);
        return e.DeviceState;
    }
    // Queues the result for the next command that finds a session. A call that sends two commands,
    // such as the capacity call with its fallback, needs two of these.
    void answer(xrm::ScsiResult result, bool dropsSession = false) {
        engine_->answers.push_back({std::move(result), dropsSession});
    }

    // Serves as the database index, as the session index and as the target word of the address.
    static constexpr uint32_t kIndex = 4;
    std::shared_ptr<ScriptedEngine> engine_;
    XRMGT_HANDLE handle_ = 0;
    DEVICEENTRYISCSI entry_{};
    const TGTSCSIADDR address_{7, kIndex, 3};  // the bus word is not interpreted
};

// No answers are queued, so each command gets a good, empty result. What is under test is the
// command bytes, the lengths and the LUN.
TEST_F(ScsiCallsTest, EachCallSendsItsCommandToTheAddressedUnit) {
    std::array<uint8_t, 96> buffer{};
    std::array<uint8_t, 32> sense{};
    CAPACITYDATA capacity{};
    ASSERT_EQ(XRSendScsiInquiryCmdiSCSI(handle_, &address_, buffer.data(), 96, sense.data(), 32),
              XRMGT_NONE);
    // The buffer of 8 bytes is smaller than the 16 the command must ask for, so the allocation
    // length cannot simply be the caller's size.
    ASSERT_EQ(XRSendScsiReportLunsCmdiSCSI(handle_, &address_, buffer.data(), 8, sense.data(), 32),
              XRMGT_NONE);
    // An empty good answer ends the call. The total of five commands below shows that it does not
    // try the older capacity command in this case; only a refusal leads there.
    ASSERT_EQ(XRSendReadMBCapacity(handle_, &address_, &capacity), XRMGT_FAILED)
        << "a good answer without capacity data";
    // READ BUFFER in data mode; byte 8 is the low byte of the allocation length and matches the 16
    // bytes of room passed with it.
    const uint8_t cdb[] = {0x3C, 0x02, 0, 0, 0, 0, 0, 0, 16, 0};
    ASSERT_EQ(XRSendScsiPassThruiSCSI(handle_, &address_, cdb, sizeof cdb, nullptr, 0,
                                      buffer.data(), 16, sense.data(), 32),
              XRMGT_NONE);
    const uint8_t out[8] = {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
    // WRITE BUFFER with a parameter list length of 8, matching the bytes in out.
    const uint8_t write[] = {0x3B, 0x02, 0, 0, 0, 0, 0, 0, 8, 0};
    ASSERT_EQ(XRSendScsiPassThruiSCSI(handle_, &address_, write, sizeof write, out, 8, nullptr, 0,
                                      sense.data(), 32),
              XRMGT_NONE);

    const std::vector<xrm::ScsiCommand> &sent = engine_->commands;
    // Has to stop the test on a mismatch, since the checks below index the list up to 4.
    ASSERT_EQ(sent.size(), 5u);
    for (const xrm::ScsiCommand &c : sent) EXPECT_EQ(c.lun, 3u);
    EXPECT_EQ(sent[0].cdb, (std::vector<uint8_t>{0x12, 0, 0, 0, 96, 0})) << "standard INQUIRY";
    EXPECT_EQ(sent[0].dataInLength, 96u);
    EXPECT_EQ(sent[1].cdb, (std::vector<uint8_t>{0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0}))
        << "REPORT LUNS allocates at least 16 bytes";
    EXPECT_EQ(sent[2].cdb.size(), 16u);
    EXPECT_EQ(v(sent[2].cdb[0]), 0x9Eu) << "READ CAPACITY(16) first";
    // Opcode 0x9E is shared by several commands; the service action 0x10 in byte 1 selects READ
    // CAPACITY(16).
    EXPECT_EQ(v(sent[2].cdb[1]), 0x10u);
    EXPECT_EQ(sent[3].cdb, std::vector<uint8_t>(cdb, cdb + sizeof cdb));
    EXPECT_TRUE(sent[3].dataOut.empty());
    EXPECT_EQ(sent[3].dataInLength, 16u);
    EXPECT_EQ(sent[4].dataOut, std::vector<uint8_t>(out, out + 8));
    EXPECT_EQ(sent[4].dataInLength, 0u);
    EXPECT_TRUE(engine_->logins.empty()) << "the session was there";
}

TEST_F(ScsiCallsTest, ReportLunsCopiesWithinTheBufferAndSaysWhenTheListDidNotFit) {
    // Three LUNs: list length 24.
    std::vector<uint8_t> list = bigEndianBytes(24, 4);
    // The list length counts only the bytes after the 8-byte header: three LUNs of 8 bytes are 24,
    // and the whole answer is 32. Entries start at 8, 16 and 24, each with its LUN number in its
    // second byte.
    list.resize(8 + 24, 0);
    list[9] = 1;
    list[17] = 2;
    list[25] = 5;
    struct Case {
        uint32_t size;
        XRMGT_STATUS status;
    };
    // 32 is the exact fit and 31 the first size that falls short. 24 loses the last LUN, and 4
    // cuts into the header itself, yet the part that fits is still copied.
    for (const Case c : {Case{32, XRMGT_NONE}, Case{400, XRMGT_NONE}, Case{31, XRMGT_API_BUILT_DATA}, Case{24, XRMGT_API_BUILT_DATA},
                         Case{16, XRMGT_API_BUILT_DATA},
                         Case{4, XRMGT_API_BUILT_DATA}}) {
        SCOPED_TRACE(c.size);
        answer(good(list));
        // Larger than the biggest size claimed, so a write past the claimed size hits filler bytes
        // that are checked, not foreign memory.
        std::vector<uint8_t> buffer(512, kCanary);
        ASSERT_EQ(XRSendScsiReportLunsCmdiSCSI(handle_, &address_, buffer.data(), c.size, nullptr, 0),
                  c.status);
        // With 400 bytes claimed, 32 are copied and the other 368 must keep the filler; with 24
        // claimed, 24 are copied.
        const size_t copied = std::min<size_t>(c.size, list.size());
        EXPECT_TRUE(std::equal(list.begin(), list.begin() + static_cast<long>(copied), buffer.begin()));
        for (size_t i = copied; i < buffer.size(); ++i) ASSERT_EQ(v(buffer[i]), kCanary) << i;
    }
}

TEST_F(ScsiCallsTest, CheckConditionCopiesTheSenseWithinItsLengthAndLeavesTheDataAlone) {
    // The lengths cover more room than the sense needs, an exact fit, a cut just after the ASCQ in
    // byte 13, a cut just after the key in byte 2, and no buffer.
    for (const uint32_t senseLength : {80u, 18u, 14u, 3u, 0u}) {
        SCOPED_TRACE(senseLength);
        answer(checkCondition(0x05, 0x24, 0x00));
        std::vector<uint8_t> sense(96, kCanary);
        std::vector<uint8_t> data(64, kCanary);
        const uint8_t cdb[] = {0x12, 0x01, 0x83, 0x00, 0x40, 0x00};
        ASSERT_EQ(XRSendScsiPassThruiSCSI(handle_, &address_, cdb, 6, nullptr, 0, data.data(), 64,
                                          senseLength == 0 ? nullptr : sense.data(), senseLength),
                  XRMGT_SCSISTAT_CHECK_CONDITION);
        const std::vector<uint8_t> expected = checkCondition(0x05, 0x24, 0x00).sense;
        for (size_t i = 0; i < sense.size(); ++i) {
            // With 80 bytes of room only 18 are written; the rest is neither zeroed nor padded.
            // The comparison also keeps expected[i] from being read past its 18 bytes.
            ASSERT_EQ(v(sense[i]), i < std::min<size_t>(senseLength, 18) ? expected[i] : kCanary) << i;
        }
        for (uint8_t b : data) ASSERT_EQ(v(b), kCanary);
    }
    // The same for INQUIRY and REPORT LUNS.
    answer(checkCondition(0x05, 0x25, 0x00));
    // Both answers are queued up front: the INQUIRY takes the first and REPORT LUNS the second.
    answer(checkCondition(0x06, 0x29, 0x01));
    std::vector<uint8_t> sense(20, kCanary);
    std::vector<uint8_t> data(64, kCanary);
    EXPECT_EQ(XRSendScsiInquiryCmdiSCSI(handle_, &address_, data.data(), 64, sense.data(), 14),
              XRMGT_SCSISTAT_CHECK_CONDITION);
    EXPECT_EQ(v(sense[12]), 0x25u);
    // The sense length was 14, so byte 14 is the first one the call may not touch although the
    // buffer goes on.
    EXPECT_EQ(v(sense[14]), kCanary);
    EXPECT_EQ(XRSendScsiReportLunsCmdiSCSI(handle_, &address_, data.data(), 64, sense.data(), 14),
              XRMGT_SCSISTAT_CHECK_CONDITION);
    // Key 6 and ASCQ 1 occur only in the second answer, so these two checks show that the second
    // call overwrote the sense left by the first.
    EXPECT_EQ(v(sense[2]), 0x06u);
    EXPECT_EQ(v(sense[13]), 0x01u);
    for (uint8_t b : data) ASSERT_EQ(v(b), kCanary);
}

TEST_F(ScsiCallsTest, OtherScsiStatusesPassThroughAndWriteNothing) {
    for (const XRMGT_STATUS status : {XRMGT_SCSISTAT_BUSY, XRMGT_SCSISTAT_RESERVATION_CONFLICT,
                                      XRMGT_SCSISTAT_QUEUE_FULL}) {
        // The answer carries three data bytes on purpose: data that comes with a status other than
        // good must not reach the caller.
        answer({status, {1, 2, 3}, {}});
        std::vector<uint8_t> sense(20, kCanary);
        std::vector<uint8_t> data(8, kCanary);
        EXPECT_EQ(XRSendScsiInquiryCmdiSCSI(handle_, &address_, data.data(), 8, sense.data(), 20), status);
        for (uint8_t b : data) ASSERT_EQ(v(b), kCanary);
        for (uint8_t b : sense) ASSERT_EQ(v(b), kCanary);
    }
    EXPECT_EQ(v(state(kIndex)), XRM_DDB_STATE_SESSION_ACTIVE) << "the session goes on";
}

TEST_F(ScsiCallsTest, CapacityFallsBackToTheOlderCommandAndSaturatesTheMegabytes) {
    struct Case {
        const char *what;
        std::vector<xrm::ScsiResult> answers;
        uint64_t lba;
        uint64_t blockLen;
        uint32_t mbytes;
    };
    // Builds the 32-byte READ CAPACITY(16) answer: the last block address in 8 bytes, the block
    // length in 4, then zeros.
    auto capacity16 = [](uint64_t lba, uint32_t blockLen) {
        std::vector<uint8_t> data = bigEndianBytes(lba, 8);
        const std::vector<uint8_t> length = bigEndianBytes(blockLen, 4);
        data.insert(data.end(), length.begin(), length.end());
        data.resize(32, 0);
        return good(data);
    };
    // The older answer is 8 bytes long, with both values in 4 bytes each, so its address cannot
    // exceed 32 bits.
    auto capacity10 = [](uint32_t lba, uint32_t blockLen) {
        std::vector<uint8_t> data = bigEndianBytes(lba, 4);
        const std::vector<uint8_t> length = bigEndianBytes(blockLen, 4);
        data.insert(data.end(), length.begin(), length.end());
        return good(data);
    };
    // The device reports its last block, so the count is one more: (16383 + 1) * 512 is 8388608
    // bytes, or 8 MiB. For 2049, 2050 * 512 is 1049600 bytes, 1024 over one MiB, which gives 1. In
    // the last row a plain 64-bit product would wrap.
    const Case cases[] = {
        {"16 bytes: 8 MiB of 512-byte blocks", {capacity16(16383, 512)}, 16383, 512, 8},
        {"a part of a megabyte is cut off", {capacity16(2048 + 1, 512)}, 2049, 512, 1},
        {"16 refused, 10 answers", {checkCondition(5, 0x20, 0), capacity10(8191, 4096)}, 8191, 4096, 32},
        {"beyond 4 PiB saturates", {capacity16(0xFFFFFFFFFFFFull, 4096)}, 0xFFFFFFFFFFFFull, 4096,
         0xFFFFFFFFu},
        {"the largest address and block", {capacity16(UINT64_MAX - 1, 0xFFFFFFFFu)}, UINT64_MAX - 1,
         0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const xrm::ScsiResult &r : c.answers) answer(r);
        CAPACITYDATA capacity;
        // Filled before each case, so a field the call failed to set would show the filler and not
        // a value left from the case before.
        std::memset(&capacity, kCanary, sizeof capacity);
        ASSERT_EQ(XRSendReadMBCapacity(handle_, &address_, &capacity), XRMGT_NONE);
        EXPECT_EQ(v(capacity.lba), c.lba);
        EXPECT_EQ(v(capacity.blockLen), c.blockLen);
        EXPECT_EQ(v(capacity.mbytes), c.mbytes);
    }
    // Both refused: the refusal, and the record untouched.
    answer(checkCondition(5, 0x20, 0));
    // Two refusals, since the call answers the first by sending the older command.
    answer(checkCondition(5, 0x20, 0));
    CAPACITYDATA capacity;
    std::memset(&capacity, kCanary, sizeof capacity);
    EXPECT_EQ(XRSendReadMBCapacity(handle_, &address_, &capacity), XRMGT_SCSISTAT_CHECK_CONDITION);
    const auto *bytes = reinterpret_cast<const uint8_t *>(&capacity);
    for (size_t i = 0; i < sizeof capacity; ++i) ASSERT_EQ(v(bytes[i]), kCanary) << i;
    // The list has grown over all the cases above, so the command of interest is found from the
    // end: 0x25 is READ CAPACITY(10).
    const size_t sent = engine_->commands.size();
    ASSERT_GE(sent, 2u);
    EXPECT_EQ(v(engine_->commands[sent - 1].cdb[0]), 0x25u);
}

TEST_F(ScsiCallsTest, AnEntryWithoutASessionIsLoggedInFirstAndAFailedLoginIsNotReady) {
    engine_->sessions.clear();  // as in a new process: the recorded state still says 4
    ASSERT_EQ(v(state(kIndex)), XRM_DDB_STATE_SESSION_ACTIVE);
    std::array<uint8_t, 36> data{};
    // Logs in and sends the command within one call; the caller sees plain success and never
    // learns that the session was missing.
    EXPECT_EQ(XRSendScsiInquiryCmdiSCSI(handle_, &address_, data.data(), 36, nullptr, 0), XRMGT_NONE);
    EXPECT_EQ(engine_->logins, std::vector<uint32_t>{kIndex});
    EXPECT_EQ(v(state(kIndex)), XRM_DDB_STATE_SESSION_ACTIVE);

    for (const uint32_t loginState : {XRM_DDB_STATE_NO_CONNECTION, XRM_DDB_STATE_SESSION_FAILED}) {
        SCOPED_TRACE(loginState);
        // Needed in each pass: the successful call above left a session behind, and with one
        // present no login would take place.
        engine_->sessions.clear();
        engine_->commands.clear();
        engine_->loginState = loginState;
        std::vector<uint8_t> sense(20, kCanary);
        data.fill(kCanary);
        EXPECT_EQ(XRSendScsiInquiryCmdiSCSI(handle_, &address_, data.data(), 36, sense.data(), 20),
                  XRMGT_DEVICE_NOT_READY);
        EXPECT_TRUE(engine_->commands.empty()) << "no command without a session";
        // The state is stored exactly as the engine gave it, so the two kinds of failure stay
        // distinguishable.
        EXPECT_EQ(v(state(kIndex)), loginState) << "the login's outcome is recorded";
        for (uint8_t b : data) ASSERT_EQ(v(b), kCanary);
        for (uint8_t b : sense) ASSERT_EQ(v(b), kCanary);
    }
}

TEST_F(ScsiCallsTest, ASessionLostDuringACommandIsRecordedAndTheNextCallLogsInAgain) {
    // A failed result together with the loss of the session. A failure alone would not show that
    // the call looks again at the session after the command.
    answer({XRMGT_FAILED, {}, {}}, true);
    std::array<uint8_t, 36> data{};
    EXPECT_EQ(XRSendScsiInquiryCmdiSCSI(handle_, &address_, data.data(), 36, nullptr, 0), XRMGT_FAILED);
    EXPECT_EQ(v(state(kIndex)), XRM_DDB_STATE_NO_CONNECTION);
    DISCNODEISCSI node{};
    EXPECT_EQ(XRGetDiscNodePropertyiSCSI(handle_, 0, kIndex, 0, &node), XRMGT_DEV_NOT_FOUND)
        << "no session recorded";

    // The queue is empty by now, so after the new login this command gets the default good answer.
    EXPECT_EQ(XRSendScsiInquiryCmdiSCSI(handle_, &address_, data.data(), 36, nullptr, 0), XRMGT_NONE);
    // One login for the whole test: the first call found a session and made none, the second made
    // this one.
    EXPECT_EQ(engine_->logins, std::vector<uint32_t>{kIndex});
    EXPECT_EQ(v(state(kIndex)), XRM_DDB_STATE_SESSION_ACTIVE);
    EXPECT_EQ(XRGetDiscNodePropertyiSCSI(handle_, 0, kIndex, 0, &node), XRMGT_NONE);
}

TEST_F(ScsiCallsTest, EntriesThatCannotHaveASessionAreRefusedWithoutALogin) {
    // Index 6 gets a disabled entry and index 7 one without a name, while index 5 is never
    // written.
    DEVICEENTRYISCSI disabled = entry_;
    disabled.Options |= XRM_DDB_OPT_DISABLED;
    ASSERT_EQ(XRSetDDBEntry(handle_, &disabled, 6), XRMGT_NONE);
    DEVICEENTRYISCSI nameless = entry_;
    std::memset(nameless.EntryInfo.iSCSIName, 0, sizeof nameless.EntryInfo.iSCSIName);
    ASSERT_EQ(XRSetDDBEntry(handle_, &nameless, 7), XRMGT_NONE);
    // Whatever logins the two writes may have caused are dropped, so the check at the end covers
    // the calls in the loop alone.
    engine_->logins.clear();
    for (const uint16_t index : {uint16_t{5}, uint16_t{6}, uint16_t{7}}) {
        SCOPED_TRACE(index);
        const TGTSCSIADDR address{0, index, 0};
        std::vector<uint8_t> data(36, kCanary);
        EXPECT_EQ(XRSendScsiInquiryCmdiSCSI(handle_, &address, data.data(), 36, nullptr, 0),
                  XRMGT_DEV_NOT_FOUND);
        for (uint8_t b : data) ASSERT_EQ(v(b), kCanary);
        DISCNODEISCSI node;
        std::memset(&node, kCanary, sizeof node);
        EXPECT_EQ(XRGetDiscNodePropertyiSCSI(handle_, 0, index, 0, &node), XRMGT_DEV_NOT_FOUND);
        // Two filler bytes side by side read as 0xCDCD in this 16-bit field.
        EXPECT_EQ(v(node.Target), 0xCDCDu) << "nothing written";
    }
    EXPECT_TRUE(engine_->logins.empty());
    EXPECT_TRUE(engine_->commands.empty());
}

TEST_F(ScsiCallsTest, BadInputGivesAStatusAndWritesNothing) {
    std::vector<uint8_t> data(64, kCanary);
    std::vector<uint8_t> sense(32, kCanary);
    CAPACITYDATA capacity;
    std::memset(&capacity, kCanary, sizeof capacity);
    // XRM_DDB_ENTRIES is the first index past the table, as valid ones run from 0 to one less.
    const TGTSCSIADDR outOfRange{0, XRM_DDB_ENTRIES, 0};
    // Really 17 bytes long, so the case with an overlong command passes a length the memory can
    // back.
    const uint8_t cdb[17] = {0x12, 0, 0, 0, 36, 0};
    uint8_t *in = data.data();
    uint8_t *sn = sense.data();
    // The calls run while this table is being initialised. They share the same buffers, so the
    // filler checks after the loop cover all of them at once.
    const struct {
        const char *what;
        XRMGT_STATUS status;
    } cases[] = {
        {"report: no address", XRSendScsiReportLunsCmdiSCSI(handle_, nullptr, in, 64, sn, 32)},
        {"report: no buffer", XRSendScsiReportLunsCmdiSCSI(handle_, &address_, nullptr, 64, sn, 32)},
        {"report: empty buffer", XRSendScsiReportLunsCmdiSCSI(handle_, &address_, in, 0, sn, 32)},
        {"report: no sense for its length",
         XRSendScsiReportLunsCmdiSCSI(handle_, &address_, in, 64, nullptr, 32)},
        {"report: index out of range", XRSendScsiReportLunsCmdiSCSI(handle_, &outOfRange, in, 64, sn, 32)},
        {"inquiry: no address", XRSendScsiInquiryCmdiSCSI(handle_, nullptr, in, 64, sn, 32)},
        {"inquiry: no buffer", XRSendScsiInquiryCmdiSCSI(handle_, &address_, nullptr, 64, sn, 32)},
        {"inquiry: no sense for its length",
         XRSendScsiInquiryCmdiSCSI(handle_, &address_, in, 64, nullptr, 1)},
        {"inquiry: index out of range", XRSendScsiInquiryCmdiSCSI(handle_, &outOfRange, in, 64, sn, 32)},
        {"capacity: no address", XRSendReadMBCapacity(handle_, nullptr, &capacity)},
        {"capacity: no record", XRSendReadMBCapacity(handle_, &address_, nullptr)},
        {"capacity: index out of range", XRSendReadMBCapacity(handle_, &outOfRange, &capacity)},
        {"pass-through: no address",
         XRSendScsiPassThruiSCSI(handle_, nullptr, cdb, 6, nullptr, 0, in, 36, sn, 32)},
        {"pass-through: no command",
         XRSendScsiPassThruiSCSI(handle_, &address_, nullptr, 6, nullptr, 0, in, 36, sn, 32)},
        {"pass-through: a command of 0 bytes",
         XRSendScsiPassThruiSCSI(handle_, &address_, cdb, 0, nullptr, 0, in, 36, sn, 32)},
        {"pass-through: a command of 5 bytes",
         XRSendScsiPassThruiSCSI(handle_, &address_, cdb, 5, nullptr, 0, in, 36, sn, 32)},
        {"pass-through: a command of 17 bytes",
         XRSendScsiPassThruiSCSI(handle_, &address_, cdb, 17, nullptr, 0, in, 36, sn, 32)},
        {"pass-through: data both ways",
         XRSendScsiPassThruiSCSI(handle_, &address_, cdb, 6, in, 8, in, 36, sn, 32)},
        {"pass-through: no data-out buffer",
         XRSendScsiPassThruiSCSI(handle_, &address_, cdb, 6, nullptr, 8, nullptr, 0, sn, 32)},
        {"pass-through: no data-in buffer",
         XRSendScsiPassThruiSCSI(handle_, &address_, cdb, 6, nullptr, 0, nullptr, 36, sn, 32)},
        {"pass-through: no sense for its length",
         XRSendScsiPassThruiSCSI(handle_, &address_, cdb, 6, nullptr, 0, in, 36, nullptr, 32)},
        {"pass-through: index out of range",
         XRSendScsiPassThruiSCSI(handle_, &outOfRange, cdb, 6, nullptr, 0, in, 36, sn, 32)},
    };
    for (const auto &c : cases) EXPECT_EQ(c.status, XRMGT_INVALID_PARAMETER) << c.what;
    for (uint8_t b : data) ASSERT_EQ(v(b), kCanary);
    for (uint8_t b : sense) ASSERT_EQ(v(b), kCanary);
    const auto *bytes = reinterpret_cast<const uint8_t *>(&capacity);
    for (size_t i = 0; i < sizeof capacity; ++i) ASSERT_EQ(v(bytes[i]), kCanary) << i;
    EXPECT_TRUE(engine_->commands.empty());
    EXPECT_TRUE(engine_->logins.empty());

    // The bounds themselves are accepted.
    EXPECT_EQ(XRSendScsiPassThruiSCSI(handle_, &address_, cdb, 6, nullptr, 0, in, 36, sn, 32), XRMGT_NONE);
    // 16 bytes is the longest command accepted. Leaving out data and sense altogether is valid as
    // long as their lengths are 0.
    EXPECT_EQ(XRSendScsiPassThruiSCSI(handle_, &address_, cdb, 16, nullptr, 0, nullptr, 0, nullptr, 0),
              XRMGT_NONE);
}

TEST_F(ScsiCallsTest, OnlyTheSixBytesOfTheAddressAreRead) {
    // A caller hands the address inside a larger record, as the node's
    // words at 326 are: the call reads 6 bytes of an allocation that has no
    // more (a sanitizer build catches a wider read).
    auto exact = std::make_unique<uint8_t[]>(sizeof(TGTSCSIADDR));
    // LUN 9 differs from the LUN of address_, so the check at the end shows the value came from
    // this copy.
    const TGTSCSIADDR address{0xFFFF, kIndex, 9};
    std::memcpy(exact.get(), &address, sizeof address);
    std::array<uint8_t, 36> data{};
    EXPECT_EQ(XRSendScsiInquiryCmdiSCSI(handle_, reinterpret_cast<const TGTSCSIADDR *>(exact.get()),
                                        data.data(), 36, nullptr, 0),
              XRMGT_NONE);
    ASSERT_EQ(engine_->commands.size(), 1u);
    EXPECT_EQ(engine_->commands[0].lun, 9u);
}

TEST_F(ScsiCallsTest, EveryCallObeysAnInjectedFault) {
    std::array<uint8_t, 64> data{};
    std::array<uint8_t, 32> sense{};
    CAPACITYDATA capacity{};
    const uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
    const struct {
        // Stored as a callable because each call has to be made twice, once with the fault and
        // once after it.
        const char *name;
        std::function<XRMGT_STATUS()> call;
    } calls[] = {
        {"XRSendScsiReportLunsCmdiSCSI",
         [&] { return XRSendScsiReportLunsCmdiSCSI(handle_, &address_, data.data(), 64, sense.data(), 32); }},
        {"XRSendScsiInquiryCmdiSCSI",
         [&] { return XRSendScsiInquiryCmdiSCSI(handle_, &address_, data.data(), 64, sense.data(), 32); }},
        {"XRSendReadMBCapacity", [&] { return XRSendReadMBCapacity(handle_, &address_, &capacity); }},
        {"XRSendScsiPassThruiSCSI",
         [&] {
             return XRSendScsiPassThruiSCSI(handle_, &address_, cdb, 6, nullptr, 0, data.data(), 36,
                                            sense.data(), 32);
         }},
    };
    for (const auto &c : calls) {
        SCOPED_TRACE(c.name);
        xrm::control::injectFault(c.name, 0, XRMGT_DEVICE_BUSY);
        EXPECT_EQ(c.call(), XRMGT_DEVICE_BUSY);
        EXPECT_TRUE(engine_->commands.empty()) << "the fault comes before the command";
        // Two refusals are enough for any of the calls: the capacity call takes both, the others
        // one. Each then ends with a status that cannot be mistaken for the injected one.
        answer(checkCondition(5, 0x20, 0));
        answer(checkCondition(5, 0x20, 0));
        EXPECT_NE(c.call(), XRMGT_DEVICE_BUSY) << "one call only";
        // Both lists are emptied so that the next pass can again demand that no command was sent
        // and does not meet a leftover refusal.
        engine_->commands.clear();
        engine_->answers.clear();
    }
}

}  // namespace
