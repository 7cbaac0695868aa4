// The connection error log's decoding without an adapter: each entry's codes
// through the tables (known and unknown codes, every rule of the detail
// code), the block and field layouts of entries given as raw 20-byte
// records, and the bounds on what a buffer and a reported count hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "diag/connection_log.h"
#include "diag/connection_log_text.h"

namespace {

// One row holds the three codes handed to the decoder and the two complete strings expected back.
// The detail number means nothing alone: the entry type and error type choose the table it is read
// from.
struct CodeCase {
    const char *name;
    uint8_t entryType;
    uint8_t errorType;
    uint16_t detail;
    const char *errorText;
    const char *detailText;
};

// Error type 0x08 stands here under entry types 1 and 4 with two different texts, so the entry
// type has to take part in the choice of table. Every text ends with its code in lower-case hex,
// and an unknown code leaves just that suffix after a blank. In the opcode row, 0x0109 splits into
// opcode 0x01 and reason 0x09. The DDB row shows its number twice because the text already carries
// it before the suffix is added.
const CodeCase kCodeCases[] = {
    {"login status", 1, 0x08, 0x0201,
     "Target returned Login Resp with unsuccessful status. (0x8)",
     "Authentication failure. The initiator could not be successfully authenticated or target "
     "authentication is not supported. (0x201)"},
    {"sense key and ASC/ASCQ", 4, 0x02, 0x0400, "Logical unit addressed cannot be accessed (0x2)",
     "logical unit not ready, cause not reportable (0x400)"},
    {"sense data keeps to its own tables", 4, 0x08, 0x2900,
     "Blank medium or end-of-data indication while reading or a write-once device non-blank while "
     "writing (0x8)",
     "power on, reset, or bus device reset occurred (0x2900)"},
    {"unknown sense key and ASC/ASCQ", 4, 0x0C, 0x9999, " (0xc)", " (0x9999)"},
    {"login key", 1, 0x07, 0x1C, "Login negotiation error, Detail=KeyID (0x7)", "CHAP_A (0x1c)"},
    {"opcode and reject reason", 1, 0x14, 0x0109, "Reject PDU received, detail=Opcode+reason. (0x14)",
     "SCSI Command PDU - Invalid PDU field. (0x109)"},
    {"connection state description", 1, 0x0E, 0x25, "Connection aborted. (0xe)",
     "\"Logged In\" state. Connection in full feature phase. (0x25)"},
    {"mailbox command", 2, 0x16, 0x74,
     "Connection closed due to task management cmd timeout (0x16)",
     "Connection Open/Session Login (0x74)"},
    {"asynchronous event", 1, 0x18, 0x01,
     "Connection closed or logout due to async msg from target. (0x18)",
     "Target requests logout. (0x1)"},
    {"SCSI opcode", 1, 0x1B, 0x2A, "Logout due to SCSI command timeout. (0x1b)",
     "SCSI write(10) (0x2a)"},
    {"internal event", 3, 0x27, 0x05,
     "Firmware received an unexpected event with termination status (0x27)",
     "internal FW event  (0x5)"},
    {"task management", 3, 0x29, 0x05,
     "Informational... initiator sent task management cmd. (0x29)", "Logical Unit Reset. (0x5)"},
    {"DDB index", 3, 0x30, 0x07, "Informational... received Relogin from an initiator. (0x30)",
     "DDB Index = 7 (0x7) (0x7)"},
    {"half CmdSN", 1, 0x32, 0x00,
     "Non-sequential CmdSN rcvd, 1 conn/session, ErrorRecoveryLevel=0. (0x32)", "HalfCmdSN (0x0)"},
    {"firmware detail by the low byte", 1, 0x04, 0x0306, "Unable to connect to target. (0x4)",
     "Unable to establish TCP connection. (0x306)"},
    {"firmware detail where the rule's table has none", 1, 0x0D, 0x0300,
     "Received PDU with unexpected TaskTag. (0xd)", "Unexpected task tag. (0x300)"},
    {"CHAP detail", 1, 0x2F, 0x1D, "CHAP authentication error. (0x2f)", "CHAP Name not found. (0x1d)"},
    {"last error type", 1, 0x47, 0x01, "ICMPv6 error message recieved. (0x47)",
     "Destination unreachable. (0x1)"},
    {"unknown error type", 1, 0x3E, 0x00, " (0x3e)", " (0x0)"},
    {"unknown login key", 1, 0x09, 0x80, "Key rejected during login negotiations. Detail=KeyID: (0x9)",
     " (0x80)"},
};

TEST(ConnectionLogCodes, EachEntrysCodesDecodeThroughTheirTables) {
    for (const CodeCase &c : kCodeCases) {
        // Names the row in a failure message, since all rows share the two checks below.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hbaConnLog_errorTypeText(c.entryType, c.errorType), c.errorText);
        EXPECT_EQ(hbaConnLog_detailText(c.entryType, c.errorType, c.detail), c.detailText);
    }
}

TEST(ConnectionLogCodes, TheLookupTakesTheFirstRowAndGivesNothingForAnUnknownCode) {
    // Code 7 is listed twice so that the order of the search shows. The end row has a text of its
    // own, so a lookup that ran into it and returned it would be noticed.
    const codeText_t table[] = {{7, 7, "first"}, {7, 7, "second"}, {9, 9, "nine"},
                                {HBACONNLOG_TABLE_END, HBACONNLOG_TABLE_END, "end"}};
    EXPECT_STREQ(hbaConnLog_lookup(table, 7), "first");
    EXPECT_STREQ(hbaConnLog_lookup(table, 9), "nine");
    // An unknown code gives an empty string, not a null pointer; EXPECT_STREQ tells the two apart,
    // so callers can append the result without a check.
    EXPECT_STREQ(hbaConnLog_lookup(table, 8), "");
    // The end marker is not a code: asking for it must stop the search without returning the end
    // row's text.
    EXPECT_STREQ(hbaConnLog_lookup(table, HBACONNLOG_TABLE_END), "");
    EXPECT_STREQ(hbaConnLog_lookup(connlog_tables::connectionStates, 0x29), "In cleanup");
    EXPECT_STREQ(hbaConnLog_lookup(connlog_tables::entryTypes, 0x04), "Sense data");
    EXPECT_STREQ(hbaConnLog_lookup(connlog_tables::ascAscq, 0x7306), "RMA/PMA is almost full");
    EXPECT_STREQ(hbaConnLog_lookup(connlog_tables::scsiOpcodes, 0xBF), "SCSI volume set (out)");
    // These details are found under their full 16-bit code, unlike 0x0306 in the case table, which
    // takes the text of its low byte 0x06. Cutting a code to its low byte before this lookup would
    // lose them.
    EXPECT_STREQ(hbaConnLog_lookup(connlog_tables::firmwareDetails, 0x0200),
                 "Duplicate device detected during autoconnect.");
    EXPECT_STREQ(hbaConnLog_lookup(connlog_tables::firmwareDetails, 0x2F01),
                 "Peer attempted to bypass authentication, but authentication required.");
}

TEST(ConnectionLogCodes, TheFormatterZeroFillsAndAlwaysTerminates) {
    char buffer[8];
    // Filled with a visible character so that a missing terminator or an unfilled tail cannot pass
    // by luck.
    std::memset(buffer, 'x', sizeof buffer);
    // As with the C function, the result is the length the full text would need: 10 here, though
    // the 8-byte buffer keeps 7 characters and the terminator.
    EXPECT_EQ(hbaConnLog_snprintf(buffer, sizeof buffer, "%s", "abcdefghij"), 10);
    EXPECT_STREQ(buffer, "abcdefg");
    // The buffer still holds "abcdefg" from the call before. A plain snprintf would write "5" and
    // one terminator and leave "cdefg" behind it; here bytes 1 to 7 must all be zero.
    hbaConnLog_snprintf(buffer, sizeof buffer, "%d", 5);
    for (size_t i = 1; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '\0') << i;
}

// One raw 20-byte record, little-endian as the adapter writes it.
std::vector<uint8_t> rawEntry(uint32_t seconds, uint32_t millis, uint16_t target, uint16_t state,
                              uint8_t entryType, uint8_t errorType, uint16_t detail,
                              uint8_t consecutive) {
    std::vector<uint8_t> bytes(20, 0xEE);  // the unused tail is ignored
    // Writes the lowest byte first whatever the host's byte order, so detail 0x0201 at offset 14
    // becomes the bytes 01 02.
    auto put = [&bytes](size_t at, uint64_t value, size_t width) {
        for (size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    put(0, seconds, 4);
    put(4, millis, 4);
    put(8, target, 2);
    put(10, state, 2);
    put(12, entryType, 1);
    put(13, errorType, 1);
    put(14, detail, 2);
    // The count is a single byte, and bytes 17 to 19 keep 0xEE. A decoder that read four bytes
    // here would show a huge number instead of 1.
    put(16, consecutive, 1);
    return bytes;
}

// Puts the records back to back with no header or gap, which is the layout hbaConnLog_entries
// steps through in 20-byte strides.
std::vector<uint8_t> joined(const std::vector<std::vector<uint8_t>> &entries) {
    std::vector<uint8_t> all;
    for (const auto &e : entries) all.insert(all.end(), e.begin(), e.end());
    return all;
}

// Adds no separator, because each line brings its own newline; a missing or doubled one therefore
// shows up in the comparison.
std::string text(const std::vector<std::string> &lines) {
    std::string all;
    for (const std::string &line : lines) all += line;
    return all;
}

// With a zeroed boot time the timestamp stays in seconds and milliseconds as logged, which keeps
// the expected texts independent of the time zone.
const XRMGT_BOOT_TIME kNoBootTime{};

TEST(ConnectionLogEntry, ABlockShowsEveryFieldAndTheDeltaFromTheEntryBefore) {
    // The milliseconds fall from 900 to 100, so the delta has to borrow a second: 12.100 - 10.900
    // = 1.200. The second record's state, entry type, error type and detail are all unknown and
    // must still print their hex codes.
    const auto bytes = joined({rawEntry(10, 900, 3, 0x24, 1, 0x08, 0x0201, 1),
                               rawEntry(12, 100, 17, 0x99, 0x07, 0x3E, 0x1234, 4)});
    const auto log = hbaConnLog_entries(bytes.data(), bytes.size(), 2);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(text(hbaConnLog_entryLines(log, 0, kNoBootTime, 2, false)),
              "=======================\n"
              "inst 2 Entry Index: 0\n"
              "=======================\n"
              "Delta Time (in seconds)  : 0.000\n"
              "Timestamp (or seconds)   : 10.900\n"
              "Target ID                : 3\n"
              "Original State           : Logging in (0x24)\n"
              "Entry Type               : Close cause (0x1)\n"
              "Error Type               : Target returned Login Resp with unsuccessful status. (0x8)\n"
              "Detail Code              : Authentication failure. The initiator could not be "
              "successfully authenticated or target authentication is not supported. (0x201)\n"
              "Number Consecutive Errors: 1\n");
    EXPECT_EQ(text(hbaConnLog_entryLines(log, 1, kNoBootTime, 2, false)),
              "=======================\n"
              "inst 2 Entry Index: 1\n"
              "=======================\n"
              "Delta Time (in seconds)  : 1.200\n"
              "Timestamp (or seconds)   : 12.100\n"
              "Target ID                : 17\n"
              "Original State           :  (0x99)\n"
              "Entry Type               :  (0x7)\n"
              "Error Type               :  (0x3e)\n"
              "Detail Code              :  (0x1234)\n"
              "Number Consecutive Errors: 4\n");
    // Index 2 equals the size of the log, the first index out of range, and gives no lines instead
    // of reading past the end.
    EXPECT_TRUE(hbaConnLog_entryLines(log, 2, kNoBootTime, 2, false).empty()) << "past the log";
}

TEST(ConnectionLogEntry, TheFieldFormIsOneLineOfNineTerminatedFields) {
    // The 5 milliseconds of the second record must print as three digits, 70.005 and not 70.5, and
    // the same goes for its delta of 65.005. The delta is padded to 12 columns and the target to
    // 2, and a bar follows the last field too.
    const auto bytes = joined({rawEntry(5, 0, 1, 0x22, 1, 0x04, 0x06, 2),
                               rawEntry(70, 5, 4, 0x25, 3, 0x0F, 0x00, 1)});
    const auto log = hbaConnLog_entries(bytes.data(), bytes.size(), 2);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(text(hbaConnLog_entryLines(log, 0, kNoBootTime, 0, true)),
              "       0.000|5.000| 1|XPT wait (0x22)|Close cause (0x1)|Unable to connect to target. "
              "(0x4)|Unable to establish TCP connection. (0x6)|2|\n");
    EXPECT_EQ(text(hbaConnLog_entryLines(log, 1, kNoBootTime, 0, true)),
              "      65.005|70.005| 4|Logged in (0x25)|Info only (0x3)|Connection lost during full "
              "feature mode. (0xf)|Connection lost during full feature phase. (0x0)|1|\n");
}

TEST(ConnectionLogEntry, ABootTimeShowsTheEntryAsLocalWallClockTime) {
    const auto bytes = rawEntry(3661, 700, 0, 0x21, 2, 0x00, 0x00, 1);
    const auto log = hbaConnLog_entries(bytes.data(), bytes.size(), 1);
    // 700 + 400 = 1100 ms, so one whole second is carried into the sum and the remaining 100 ms
    // are not shown.
    const XRMGT_BOOT_TIME boot{1700000000, 400};  // the 700 ms carry one second
    const std::time_t when = 1700000000 + 3661 + 1;
    std::tm local{};
    // The expected text is worked out in the time zone of the machine running the test, since a
    // fixed string would hold in one zone only.
    ASSERT_NE(localtime_r(&when, &local), nullptr);
    char expected[64];
    std::strftime(expected, sizeof expected, "%a %b %d, %Y %I:%M:%S %p", &local);
    const auto lines = hbaConnLog_entryLines(log, 0, boot, 0, false);
    // Guards the fixed indexes below: three heading lines come first, then the delta at 3, the
    // timestamp at 4 and the detail at 9.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[4], std::string("Timestamp (or seconds)   : ") + expected + "\n");
    EXPECT_EQ(lines[9], "Detail Code              : No Error. (0x0)\n");
}

TEST(ConnectionLogBuffer, TheCountIsBoundByTheLogsRoomAndTheBuffersWholeEntries) {
    struct Case {
        size_t size;
        uint32_t reported;
        uint32_t entries;
    };
    // The result is the smallest of the reported count, 100 and size / 20 rounded down. So 4000
    // bytes have room for 200 entries but give 100, 39 bytes give one, and 19 bytes give none. The
    // count 0xFFFFFFFF must not overflow on the way.
    const Case cases[] = {
        {HBACONNLOG_BUFFER_SIZE, 3, 3},   {HBACONNLOG_BUFFER_SIZE, 100, 100},
        {HBACONNLOG_BUFFER_SIZE, 101, 100}, {HBACONNLOG_BUFFER_SIZE, 0xFFFFFFFFu, 100},
        {4000, 150, 100},                 {39, 5, 1},
        {19, 5, 0},                       {0, 5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, " << c.reported << " reported");
        EXPECT_EQ(hbaConnLog_entriesIn(c.size, c.reported), c.entries);
        const std::vector<uint8_t> buffer(c.size, 0);
        // The decoder has to agree with the bound computed above, so neither can change its limit
        // alone.
        EXPECT_EQ(hbaConnLog_entries(buffer.data(), buffer.size(), c.reported).size(), c.entries);
    }
    // A null buffer gives an empty log even when the size and count claim entries.
    EXPECT_TRUE(hbaConnLog_entries(nullptr, 2000, 5).empty());
}

TEST(ConnectionLogBuffer, AShortBufferGivesOnlyItsWholeEntries) {
    auto bytes = joined({rawEntry(1, 1, 8, 0x23, 1, 0x05, 0x01, 1), rawEntry(2, 2, 9, 0x23, 1, 0x05, 0x02, 1)});
    // Of 30 bytes the first 20 make one entry; the other 10 must not be decoded, although two
    // entries are reported.
    bytes.resize(30);  // the second entry cut short
    const auto log = hbaConnLog_entries(bytes.data(), bytes.size(), 2);
    ASSERT_EQ(log.size(), 1u);
    // Targets 8 and 9 differ so that this tells which of the two records was kept.
    EXPECT_EQ(log[0].TargetID, 8u);
    EXPECT_EQ(text(hbaConnLog_entryLines(log, 0, kNoBootTime, 0, true)),
              "       0.000|1.001| 8|XPT up (0x23)|Close cause (0x1)|Connection lost before login... "
              "closed by target? (0x5)|Connection reset by the target before login. (0x1)|1|\n");
}

}  // namespace
