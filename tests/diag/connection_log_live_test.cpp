// A port's connection error log from real events against a tgtd of the
// test's own: a login with a wrong CHAP secret and a connection to a
// loopback address nobody serves each add an entry, and the log shows them
// on the console (block and field forms, with the target filter) and writes
// them to a file, replacing or appending, never through a symbolic link.
// An empty log, a port that is not there and a log that cannot be read are
// checked against a discovered port without a target server.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/session_modes.h"
#include "core/status_codes.h"
#include "diag/connection_log.h"
#include "os/os_test_hooks.h"
#include "session_engine.h"
#include "support/field_output.h"
#include "support/loopback_slot.h"
#include "support/trace_capture.h"
#include "targets/live_targets_fixture.h"
#include "targets/targets_test_support.h"

namespace {

const char *const kTarget = "iqn.2026-12.test.diag:connlog-disk";
// Positions in the port's target table. They come back as "Target ID" 3 and 4 in the expected
// blocks, which are written as plain text, so a change here needs one there too.
constexpr uint32_t kChapIndex = 3;
constexpr uint32_t kClosedIndex = 4;
// A position in the port's CHAP table, which is numbered separately from the targets.
constexpr uint32_t kChapSlot = 5;

// Builds the date as the log prints it, in the process's local time zone, so the expected text
// holds on any machine. In UTC, 1704164645 gives "Tue Jan 02, 2024 03:04:05 AM".
std::string dateOf(uint64_t seconds) {
    const auto when = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&when, &local);
    char text[64];
    std::strftime(text, sizeof text, "%a %b %d, %Y %I:%M:%S %p", &local);
    return text;
}

// Reads the whole file as it is, line feeds included. A file that cannot be opened gives an empty
// string as well.
std::string readFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

using testsupport::FieldOutput;

// Brings two failures into the port's log before each test: first the refused login of entry 3,
// then the connection of entry 4. Times differ from run to run, so the raw entries are kept and
// the expected text is worked out from them.
class LiveConnectionLog : public targetstest::LiveTargetsTest {
protected:
    void SetUp() override {
        LiveTargetsTest::SetUp();
        // The base may have skipped the test, and a skip in SetUp does not leave the derived
        // function by itself. Without this return the lines below would go on without the server
        // they need.
        if (IsSkipped()) return;
        tid_ = server_->addTarget(kTarget, {{.lun = 1, .sizeBytes = 4 * kMiB}});
        closed_.emplace(testsupport::LoopbackSlot::acquire([](int) { return true; }));

        // The target knows another secret than the port's CHAP entry.
        server_->addIncomingAccount(tid_, "loguser", "Right-Secret-0123");
        // Starts zeroed, so the name stays terminated after strncpy, which copies at most one byte
        // less than the field. The secret is copied without a terminator; its length field marks
        // the end.
        CHAPENTRY chap{};
        chap.Flags = XRM_CHAP_FLAG_LOCAL;
        // Has the same 17 characters in length as the secret given to the target, so the login is
        // refused for its content and not for its size.
        const std::string secret = "Wrong-Secret-9876";
        chap.ChapSecretLength = static_cast<uint8_t>(secret.size());
        std::memcpy(chap.ChapSecret, secret.data(), secret.size());
        std::strncpy(chap.ChapName, "loguser", sizeof chap.ChapName - 1);
        ASSERT_EQ(XRSetCHAPTableEntry(writer(), &chap, kChapSlot), XRMGT_NONE);
        DEVICEENTRYISCSI refused = served(kTarget);
        // The option asks for CHAP and the index names the slot written just above. Both are
        // needed for the login to use this account.
        refused.DeviceInfo.iSCSIOptions = XRM_ISCSI_OPT_CHAP;
        refused.CHAPTableIndex = kChapSlot;
        writeEntry(kChapIndex, refused);
        // Nothing listens on the slot's address.
        writeEntry(kClosedIndex, entryFor(kTarget, closed_->address().c_str(), 3260, false));

        // Entries and account are in place before discovery, and the log is read only after it,
        // when both connection attempts have left their entries.
        ASSERT_NE(discover(), nullptr);
        // The count works both ways: it goes in as the room in the array and comes back as the
        // number of entries. The vector is then cut to that number, so back() is the last real
        // entry.
        uint32_t count = XRM_CONNERR_LOG_ENTRIES;
        raw_.resize(XRM_CONNERR_LOG_ENTRIES);
        ASSERT_EQ(XRGetLogs(writer(), XRM_LOG_CONNECTION_ERRORS, &count, raw_.data()), XRMGT_NONE);
        raw_.resize(count);
        ASSERT_EQ(raw_.size(), 2u) << "one entry for each failure";
        ASSERT_EQ(XRGetFWBootTime(writer(), &boot_), XRMGT_NONE);
        // The closing lines count from a fixed now: 1 day 1 hour 1 minute
        // 1 second after the last entry.
        now_ = lastWall() + 90061;
        oss_test::setFixedTime(static_cast<std::time_t>(now_));
    }
    // The clock goes back to normal and the address is given up before the base fixture ends the
    // server side.
    void TearDown() override {
        oss_test::clearFixedTime();
        closed_.reset();
        LiveTargetsTest::TearDown();
    }

    // An entry counts from the firmware's start, so the boot time is added. The milliseconds are
    // summed before dividing so that a full second carries over: 700 + 600 gives 1300 and thus one
    // more second.
    uint64_t wallSeconds(const CONNERRLOGENTRY &e) const {
        return boot_.Seconds + e.Seconds + (boot_.Milliseconds + e.Milliseconds) / 1000;
    }
    uint64_t lastWall() const { return wallSeconds(raw_.back()); }
    std::string delta() const {
        // Entries at 10.900 and 12.100 give 2 * 1000 - 900 + 100 = 1200, printed as "1.200". If
        // both lie in one second the subtraction may pass below zero, but unsigned arithmetic
        // wraps and the last addition brings it back.
        const uint32_t ms = (raw_[1].Seconds - raw_[0].Seconds) * 1000 - raw_[0].Milliseconds +
                            raw_[1].Milliseconds;
        char text[32];
        std::snprintf(text, sizeof text, "%u.%03u", ms / 1000, ms % 1000);
        return text;
    }

    // The first entry has none before it, so its delta is 0.000. The date comes from the raw
    // entry, while the names and codes are fixed because the cause is the same in each run.
    std::string chapBlock() const {
        return "=======================\n"
               "inst 0 Entry Index: 0\n"
               "=======================\n"
               "Delta Time (in seconds)  : 0.000\n"
               "Timestamp (or seconds)   : " + dateOf(wallSeconds(raw_[0])) + "\n" +
               "Target ID                : 3\n"
               "Original State           : Logging in (0x24)\n"
               "Entry Type               : Close cause (0x1)\n"
               "Error Type               : Target returned Login Resp with unsuccessful status. (0x8)\n"
               "Detail Code              : Authentication failure. The initiator could not be "
               "successfully authenticated or target authentication is not supported. (0x201)\n"
               "Number Consecutive Errors: 1\n";
    }
    // The delta counts from the entry before it in the log, not from the one shown before it, so
    // this block is the same whether or not a filter hides entry 0.
    std::string closedBlock() const {
        return "=======================\n"
               "inst 0 Entry Index: 1\n"
               "=======================\n"
               "Delta Time (in seconds)  : " + delta() + "\n" +
               "Timestamp (or seconds)   : " + dateOf(wallSeconds(raw_[1])) + "\n" +
               "Target ID                : 4\n"
               "Original State           : XPT wait (0x22)\n"
               "Entry Type               : Close cause (0x1)\n"
               "Error Type               : Unable to connect to target. (0x4)\n"
               "Detail Code              : Unable to establish TCP connection. (0x6)\n"
               "Number Consecutive Errors: 1\n";
    }
    // The number and its breakdown are fixed text that fits only the now set in SetUp. A test that
    // moves the clock has to write its own line.
    std::string elapsedLine() const {
        return "inst 0 Elapsed 90061 second(s) since last entry (1 day 1 hour 1 minute 1 second) "
               "as of " + dateOf(now_) + "\n";
    }

    int tid_ = 0;
    // Optional because the address is acquired only after the skip check. It is held until
    // TearDown, so it stays reserved while the test runs.
    std::optional<testsupport::LoopbackSlot> closed_;
    std::vector<CONNERRLOGENTRY> raw_;
    XRMGT_BOOT_TIME boot_{};
    uint64_t now_ = 0;
};

TEST_F(LiveConnectionLog, TheConsoleShowsEachFailureAsABlockThenTheTimeSinceTheLast) {
    testsupport::TraceCapture capture;
    // The null path selects the console. The first argument is the port, and the last matters for
    // files only: there 1 replaces and 0 appends.
    EXPECT_EQ(hbaConnLog_getConnectionErrors(0, HBACONNLOG_ALL_TARGETS, nullptr, 1),
              NARL_STATUS_SUCCESS);
    EXPECT_EQ(capture.text(),
              "inst 0 Number of entries = 0x2 (2)\n" + chapBlock() + closedBlock() +
                  "inst 0 Number of displayed entries (for all target IDs) = 0x2 (2)\n" +
                  elapsedLine());
}

TEST_F(LiveConnectionLog, TheTargetFilterShowsOneTargetsEntriesWithTheirDeltaFromTheOneBefore) {
    testsupport::TraceCapture capture;
    // The filter takes the index in the target table. The first line still counts the whole log,
    // and the shown block keeps its entry index 1; only the second count follows the filter.
    EXPECT_EQ(hbaConnLog_getConnectionErrors(0, kClosedIndex, nullptr, 1), NARL_STATUS_SUCCESS);
    EXPECT_EQ(capture.text(),
              "inst 0 Number of entries = 0x2 (2)\n" + closedBlock() +
                  "inst 0 Number of displayed entries (for Iarget ID: 4) = 0x1 (1)\n" +
                  elapsedLine());
    // The capture goes on collecting from call to call, so it is emptied before the next text is
    // compared.
    capture.clear();
    EXPECT_EQ(hbaConnLog_getConnectionErrors(0, 9, nullptr, 1), NARL_STATUS_SUCCESS);
    EXPECT_EQ(capture.text(), "inst 0 Number of entries = 0x2 (2)\n" + elapsedLine())
        << "no entry of target 9: no count of shown entries";
}

TEST_F(LiveConnectionLog, TheFieldFormShowsOneLinePerEntry) {
    testsupport::TraceCapture capture;
    // Has to exist before the call: it is what makes the same request print one line per entry
    // instead of blocks. The lines before and after the entries stay as they are.
    FieldOutput fields;
    EXPECT_EQ(hbaConnLog_getConnectionErrors(0, HBACONNLOG_ALL_TARGETS, nullptr, 1),
              NARL_STATUS_SUCCESS);
    char deltaField[32];
    const uint32_t ms = (raw_[1].Seconds - raw_[0].Seconds) * 1000 - raw_[0].Milliseconds +
                        raw_[1].Milliseconds;
    // Here the seconds are padded to eight places, unlike in the block form. A delta of 1200 ms
    // becomes seven blanks and "1.200|", in line with the 0.000 of the first entry.
    std::snprintf(deltaField, sizeof deltaField, "%8u.%03u|", ms / 1000, ms % 1000);
    EXPECT_EQ(capture.text(),
              "inst 0 Number of entries = 0x2 (2)\n"
              "       0.000|" + dateOf(wallSeconds(raw_[0])) +
                  "| 3|Logging in (0x24)|Close cause (0x1)|Target returned Login Resp with "
                  "unsuccessful status. (0x8)|Authentication failure. The initiator could not be "
                  "successfully authenticated or target authentication is not supported. "
                  "(0x201)|1|\n" +
                  deltaField + dateOf(wallSeconds(raw_[1])) +
                  "| 4|XPT wait (0x22)|Close cause (0x1)|Unable to connect to target. "
                  "(0x4)|Unable to establish TCP connection. (0x6)|1|\n"
                  "inst 0 Number of displayed entries (for all target IDs) = 0x2 (2)\n" +
                  elapsedLine());
}

TEST_F(LiveConnectionLog, AnExportReplacesOrAppendsToTheFileAndNeverFollowsALink) {
    const std::string path = dir_ + "/connection-errors.txt";
    // In the file each block is followed by two more line feeds, and the count of entries in the
    // log is left out. The closing lines go to the file as well as to the console.
    const std::string once = chapBlock() + "\n\n" + closedBlock() + "\n\n" +
                             "inst 0 Number of displayed entries (for all target IDs) = 0x2 (2)\n" +
                             elapsedLine();
    {
        // Longer-lived content has to be there for the replacing to show. The inner block ends the
        // stream's life, so the text is on disk before the export starts.
        std::ofstream old(path);
        old << "older text that the export replaces\n";
    }
    testsupport::TraceCapture capture;
    EXPECT_EQ(hbaConnLog_getConnectionErrors(0, HBACONNLOG_ALL_TARGETS, path.c_str(), 1),
              NARL_STATUS_SUCCESS);
    EXPECT_EQ(readFile(path), once);
    EXPECT_EQ(capture.text(), "inst 0 Number of entries = 0x2 (2)\n"
                              "inst 0 Number of displayed entries (for all target IDs) = 0x2 (2)\n" +
                                  elapsedLine())
        << "the entries go to the file only";

    // With 0 as the last argument the export goes behind the existing text, giving the same
    // content twice. The next call, with 1, brings it back to a single copy.
    EXPECT_EQ(hbaConnLog_getConnectionErrors(0, HBACONNLOG_ALL_TARGETS, path.c_str(), 0),
              NARL_STATUS_SUCCESS);
    EXPECT_EQ(readFile(path), once + once);
    EXPECT_EQ(hbaConnLog_getConnectionErrors(0, HBACONNLOG_ALL_TARGETS, path.c_str(), 1),
              NARL_STATUS_SUCCESS);
    EXPECT_EQ(readFile(path), once);

    const std::string link = dir_ + "/linked-errors.txt";
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    // Replacing and appending are both tried, since each has to refuse the link. The refusal is
    // reported and no entry counts as displayed, yet the call still returns success and prints the
    // closing line.
    for (const int overwrite : {1, 0}) {
        capture.clear();
        EXPECT_EQ(hbaConnLog_getConnectionErrors(0, HBACONNLOG_ALL_TARGETS, link.c_str(), overwrite),
                  NARL_STATUS_SUCCESS);
        // Error lines carry the trace's level prefix.
        EXPECT_EQ(capture.text(),
                  "inst 0 Number of entries = 0x2 (2)\n"
                  "Error: \nCould not open export file \"" + link +
                      "\" for writing.\nConnection Errors were not saved!!\n\n"
                      "inst 0 Number of displayed entries (for all target IDs) = 0x0 (0)\n" +
                      elapsedLine());
        EXPECT_EQ(readFile(path), once) << "the file behind the link is untouched";
    }
}

TEST_F(LiveConnectionLog, ALastEntryAfterNowIsReportedAndCountsAsNoTimeElapsed) {
    // The clock is put 30 seconds before the last entry, so the difference is -30. It is reported
    // as it is and then counted as 0, and a zero time has no breakdown in parentheses.
    const uint64_t before = lastWall() - 30;
    oss_test::setFixedTime(static_cast<std::time_t>(before));
    testsupport::TraceCapture capture;
    // The filter shows only the first entry, but the elapsed time is still taken from the last one
    // in the log, the entry of the other target. Hence -30 exactly, whatever time lies between the
    // two.
    EXPECT_EQ(hbaConnLog_getConnectionErrors(0, kChapIndex, nullptr, 1), NARL_STATUS_SUCCESS);
    EXPECT_EQ(capture.text(),
              "inst 0 Number of entries = 0x2 (2)\n" + chapBlock() +
                  "inst 0 Number of displayed entries (for Iarget ID: 3) = 0x1 (1)\n"
                  "Warning: inst 0 Suspected elapsed time: -30\n"
                  "inst 0 Elapsed 0 second(s) since last entry as of " + dateOf(before) + "\n");
}

TEST_F(LiveConnectionLog, AnUnreadableBootTimeShowsNoEntryAndNoClosingLines) {
    testsupport::TraceCapture capture;
    // Injected only now because SetUp itself reads the boot time. The log is read without trouble,
    // but the entries cannot be dated, so the call fails before the first one and even the count
    // of entries is missing.
    xrm::control::injectFault("XRGetFWBootTime", -1, XRMGT_FAILED);
    EXPECT_EQ(hbaConnLog_getConnectionErrors(0, HBACONNLOG_ALL_TARGETS, nullptr, 1),
              NARL_STATUS_CORE_ERR_XRMFAIL);
    char failure[96];
    // The code is formatted from the constant, so the expected line follows it if its value
    // changes.
    std::snprintf(failure, sizeof failure, "Error: inst 0 XRGetFWBootTime return code = 0x%x\n",
                  static_cast<unsigned>(XRMGT_FAILED));
    EXPECT_EQ(capture.text(), std::string(failure) +
                                  "inst 0 Number of displayed entries (for all target IDs) = 0x0 (0)\n");
}

// A discovered port and no target server.
class ConnectionLogPort : public targetstest::PortTargetsTest {
protected:
    // The adapter is described after the base SetUp and before discovery, which is what finds it.
    // No target entries are written, so the log stays empty.
    void SetUp() override {
        PortTargetsTest::SetUp();
        xrm::control::useHostText(R"({"adapters": [{"family": "7330"}]})");
        ASSERT_NE(discover(), nullptr);
    }
};

TEST_F(ConnectionLogPort, AnEmptyLogPrintsItsCountAndNothingElse) {
    testsupport::TraceCapture capture;
    EXPECT_EQ(hbaConnLog_getConnectionErrors(0, HBACONNLOG_ALL_TARGETS, nullptr, 1),
              NARL_STATUS_SUCCESS);
    // With no entries, the count of displayed entries and the elapsed line are both left out, as
    // there is no last entry to count from.
    EXPECT_EQ(capture.text(), "inst 0 Number of entries = 0x0 (0)\n");
    const std::string path = dir_ + "/empty-log.txt";
    EXPECT_EQ(hbaConnLog_getConnectionErrors(0, HBACONNLOG_ALL_TARGETS, path.c_str(), 1),
              NARL_STATUS_SUCCESS);
    EXPECT_EQ(readFile(path), "");
}

TEST_F(ConnectionLogPort, NoPortAndAnUnreadableLogAreReportedWithoutEntries) {
    testsupport::TraceCapture capture;
    // Only one adapter is described, so there is no port 7. The error comes back in the return
    // value alone, and nothing is printed.
    EXPECT_EQ(hbaConnLog_getConnectionErrors(7, HBACONNLOG_ALL_TARGETS, nullptr, 1),
              NARL_STATUS_CORE_ERR_HBAINV);
    EXPECT_EQ(capture.text(), "");
    xrm::control::injectFault("XRGetLogs", -1, XRMGT_FAILED);
    EXPECT_EQ(hbaConnLog_getConnectionErrors(0, HBACONNLOG_ALL_TARGETS, nullptr, 1),
              NARL_STATUS_CORE_ERR_XRMFAIL);
    char expected[96];
    std::snprintf(expected, sizeof expected, "inst 0 XRGetLogs return code = 0x%x\n",
                  static_cast<unsigned>(XRMGT_FAILED));
    // Searched for within the text and not compared as a whole, so a level word in front does not
    // matter. The second search shows that the call stops before it prints a count.
    EXPECT_NE(capture.text().find(expected), std::string::npos) << capture.text();
    EXPECT_EQ(capture.text().find("Number of entries"), std::string::npos) << capture.text();
}

// A first-generation port has no ACB support: its log shows the seconds
// since the firmware started, and no closing lines. A connection to a
// loopback address nobody serves needs no target server.
class FirstGenerationLog : public targetstest::PortTargetsTest {
protected:
    void SetUp() override {
        PortTargetsTest::SetUp();
        xrm::setSessionEngine(nullptr);  // the library puts its own engine in place
        xrm::control::useHostText(R"({"adapters": [{"family": "7300"}]})");
        closed_.emplace(testsupport::LoopbackSlot::acquire([](int) { return true; }));
    }
    // The port table and the writer are released before the session engine is taken out again,
    // then the address is given back, and the base fixture ends last.
    void TearDown() override {
        HBA_cleanHBATable();
        closeWriter();
        xrm::setSessionEngine(nullptr);
        closed_.reset();
        PortTargetsTest::TearDown();
    }
    std::optional<testsupport::LoopbackSlot> closed_;
};

TEST_F(FirstGenerationLog, TimeStampsAreSecondsSinceTheFirmwareStartedAndNoClosingLinesFollow) {
    // Written before discovery, so the failed connection is in the log when the test reads it. The
    // index 2 returns as the target ID in the expected text.
    writeEntry(2, entryFor("iqn.2026-12.test.diag:nobody", closed_->address().c_str(), 3260, false));
    hbaEntry_t *port = discover();
    ASSERT_NE(port, nullptr);
    ASSERT_NE(port->IFW, nullptr);
    // The whole expectation rests on this: without ACB support the stamps are plain seconds.
    // Should the described adapter turn out differently, the test stops here and not in a long
    // text comparison.
    ASSERT_EQ(port->IFW->acbSupported, 0);
    uint32_t count = XRM_CONNERR_LOG_ENTRIES;
    std::vector<CONNERRLOGENTRY> raw(XRM_CONNERR_LOG_ENTRIES);
    ASSERT_EQ(XRGetLogs(writer(), XRM_LOG_CONNECTION_ERRORS, &count, raw.data()), XRMGT_NONE);
    ASSERT_EQ(count, 1u);
    char stamp[64];
    // Milliseconds are filled up to three digits, so 12 seconds and 34 milliseconds read "12.034"
    // and not "12.34".
    std::snprintf(stamp, sizeof stamp, "%u.%03u", static_cast<unsigned>(raw[0].Seconds),
                  static_cast<unsigned>(raw[0].Milliseconds));

    testsupport::TraceCapture capture;
    EXPECT_EQ(hbaConnLog_getConnectionErrors(0, HBACONNLOG_ALL_TARGETS, nullptr, 1),
              NARL_STATUS_SUCCESS);
    // The only entry has a delta of 0.000 although its stamp is the time since the start: the
    // delta counts from an earlier entry, not from the firmware's start. The text ends with the
    // displayed count, with no elapsed line.
    EXPECT_EQ(capture.text(),
              std::string("inst 0 Number of entries = 0x1 (1)\n"
                          "=======================\n"
                          "inst 0 Entry Index: 0\n"
                          "=======================\n"
                          "Delta Time (in seconds)  : 0.000\n"
                          "Timestamp (or seconds)   : ") +
                  stamp +
                  "\n"
                  "Target ID                : 2\n"
                  "Original State           : XPT wait (0x22)\n"
                  "Entry Type               : Close cause (0x1)\n"
                  "Error Type               : Unable to connect to target. (0x4)\n"
                  "Detail Code              : Unable to establish TCP connection. (0x6)\n"
                  "Number Consecutive Errors: 1\n"
                  "inst 0 Number of displayed entries (for all target IDs) = 0x1 (1)\n");
}

}  // namespace
