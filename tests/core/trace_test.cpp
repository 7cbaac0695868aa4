// The print and trace routine: console gate and level test, routing to
// standard output, standard error and the capture buffer, decoration, the
// trace file and its rotation.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "core/config_file.h"
#include "core/trace.h"
#include "os/os_test_hooks.h"
#include "support/run_process.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// One run's console text, kept apart by stream, so a test can tell a line sent to standard error
// from the same line sent to standard output.
struct Output {
    std::string out;
    std::string err;
};

// Starts both gtest captures, runs fn and takes both texts back, so what fn prints is sorted by
// stream. gtest allows one capture per stream at a time, so fn must not call consoleOf itself.
// Checks made inside fn still count for the running test.
template <typename Fn>
Output consoleOf(Fn fn) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    fn();
    Output result;
    result.err = ::testing::internal::GetCapturedStderr();
    result.out = ::testing::internal::GetCapturedStdout();
    return result;
}

class TraceTest : public ::testing::Test {
protected:
    // The order matters: hooks are reset first, then the record gets its defaults, then the trace
    // state starts afresh. Tests change the record through record_ afterwards, so a call to
    // cfg_set_defaults in a test body undoes their settings.
    void SetUp() override {
        oss_test::resetAll();
        cfg_set_defaults();
        appTraceInit();
        record_ = cfg_get_record();
    }
    // The trace file is closed here, while the test folder still exists: dir_ is a member and is
    // destroyed only after TearDown. Defaults and hooks are put back so that the next test does
    // not inherit this one's switches.
    void TearDown() override {
        appTraceCloseFile();
        appTraceInit();
        cfg_set_defaults();
        oss_test::resetAll();
    }

    // Switches the trace file on under name (in the test folder), without
    // time stamps so that its content can be compared.
    fs::path useTraceFile(const std::string &name, int32_t maxSize = 0,
                          const char *extension = "archive") {
        fs::path path = dir_.path() / name;
        // The name goes into the record as well as into the open call, because fileText reopens
        // the file by the record's name. A path longer than CFG_TEXT_SIZE - 1 characters would be
        // cut here without notice.
        std::snprintf(record_->traceFileName.text, CFG_TEXT_SIZE, "%s", path.c_str());
        std::snprintf(record_->traceArchiveExtension.text, CFG_TEXT_SIZE, "%s", extension);
        record_->traceFile.value = 1;
        record_->fileDateTimePrefix.value = 0;
        // The field is unsigned, so a negative limit arrives as a large number: -1 is stored as
        // 4294967295.
        record_->traceFileMaxSize.value = static_cast<uint32_t>(maxSize);
        EXPECT_EQ(appTraceOpenFile(path.c_str()), 0);
        return path;
    }

    // File content as written so far.
    std::string fileText(const fs::path &path) {
        // Closing first brings text still held in the stream to the disk before it is read. The
        // file is then opened again so that the test can go on tracing, and that open must keep
        // the old content: FileLinesCarryTheFileWord reads its first line again after a second one
        // was added.
        appTraceCloseFile();
        std::string text = readFile(path);
        EXPECT_EQ(appTraceOpenFile(record_->traceFileName.text), 0);
        return text;
    }

    // Points at the configuration module's own record and is not owned here. Writing through it
    // changes what the trace routine sees at its next call.
    appConfig_t *record_ = nullptr;
    TempDir dir_;
};

// ---- level words, gate, level test -----------------------------------------------

TEST_F(TraceTest, LevelWords) {
    // Words belong to exact levels, not to ranges: 150 and 800 lie between known levels and still
    // give "Unknown:". Level 0 is the one row where console and file differ, since plain results
    // carry no word on the console but "Info:" in the file.
    struct {
        uint32_t level;
        const char *console, *file;
    } cases[] = {
        {0, "", "Info:"},          {50, "Error:", "Error:"},     {100, "Warning:", "Warning:"},
        {200, "Debug:", "Debug:"}, {400, "Debug:", "Debug:"},    {700, "Debug:", "Debug:"},
        {900, "Debug:", "Debug:"}, {1000, "Debug:", "Debug:"},   {1001, "Debug+:", "Debug+:"},
        {800, "Unknown:", "Unknown:"}, {150, "Unknown:", "Unknown:"},
    };
    for (const auto &c : cases) {
        // The second argument picks the column: 0 asks for the console word, 1 for the file word.
        EXPECT_STREQ(appTraceLevelPrefix(c.level, 0), c.console) << c.level;
        EXPECT_STREQ(appTraceLevelPrefix(c.level, 1), c.file) << c.level;
    }
}

TEST_F(TraceTest, ConsoleGate) {
    // The rows agree with one rule: the gate is open if menu and override are both on, or if
    // result is on and either trace is on or the level is 0. For example, result 1, menu 1, trace
    // 0, override 0 is open at level 0 and closed at level 100.
    struct {
        uint32_t result, menu, trace, override_, level;
        int open;
    } cases[] = {
        {0, 0, 1, 1, 0, 0},    // result and menu off: closed, even for prompts
        {1, 1, 1, 0, 100, 1},  // defaults
        {0, 1, 1, 1, 100, 1},  // a prompt with menus on
        {0, 1, 1, 0, 0, 0},    // menus on, results off, no prompt
        {1, 0, 1, 1, 100, 1},  // trace on follows the result switch
        {1, 1, 0, 0, 0, 1},    // trace off: results only
        {1, 1, 0, 0, 100, 0},
        {0, 1, 0, 0, 0, 0},
        {1, 1, 0, 1, 100, 1},  // a prompt passes with trace off
        {1, 0, 0, 1, 100, 0},  // ... but not with menus off
    };
    // The four switches live in the one shared record, so each row sets them all and nothing
    // carries over from the row before.
    for (const auto &c : cases) {
        record_->resultConsole.value = c.result;
        record_->menuConsole.value = c.menu;
        record_->traceConsole.value = c.trace;
        record_->menuOverride = c.override_;
        EXPECT_EQ(appTraceConsoleGate(record_, c.level), c.open)
            << "R" << c.result << " M" << c.menu << " T" << c.trace << " O" << c.override_
            << " level " << c.level;
    }
    // Without a record there are no switches to ask, and the gate stays open even for a debug
    // level.
    EXPECT_EQ(appTraceConsoleGate(nullptr, 400), 1);
}

TEST_F(TraceTest, DefaultsRouteByLevel) {
    // With the defaults, level 100 still prints and 400 does not, so the default trace level lies
    // between them. Only the error level goes to standard error; the warning stays on standard
    // output with the results.
    struct {
        uint32_t level;
        const char *out, *err;
    } cases[] = {
        {0, "text\n", ""},
        {50, "", "Error: text\n"},
        {100, "Warning: text\n", ""},
        {400, "", ""},
        {800, "", ""},
    };
    for (const auto &c : cases) {
        // A message that is dropped for its level also returns 0, so the return value does not
        // tell whether anything was printed.
        Output o = consoleOf([&] { EXPECT_EQ(appTrace(1, "f.cpp", c.level, "text\n"), 0); });
        EXPECT_EQ(o.out, c.out) << c.level;
        EXPECT_EQ(o.err, c.err) << c.level;
    }
}

TEST_F(TraceTest, BufferedKeepsErrorsOnStandardOutput) {
    // With this switch on, errors share standard output with the rest, which keeps the order of
    // lines in a single stream. The level word is still added.
    record_->traceBuffered.value = 1;
    Output o = consoleOf([] {
        appTrace(1, "f.cpp", TRACE_ERROR, "bad\n");
        // Pushes text still held in stdio's buffer into the captured stream before consoleOf reads
        // it back.
        std::fflush(stdout);
    });
    EXPECT_EQ(o.out, "Error: bad\n");
    EXPECT_EQ(o.err, "");
}

TEST_F(TraceTest, TraceConsoleOffLeavesOnlyResults) {
    // With the console trace off, only level 0 passes the gate. Even an error is dropped, although
    // its level is well within the trace level.
    record_->traceConsole.value = 0;
    Output o = consoleOf([] {
        appTrace(1, "f.cpp", TRACE_RESULT, "result\n");
        appTrace(1, "f.cpp", TRACE_ERROR, "error\n");
        appTrace(1, "f.cpp", TRACE_WARNING, "warning\n");
    });
    EXPECT_EQ(o.out, "result\n");
    EXPECT_EQ(o.err, "");
}

TEST_F(TraceTest, SetLevelOnlyPassesLevelZeroAndTheLevel) {
    // This switch turns the level test from "up to the trace level" into "equal to it". With 400
    // set, 50 and 100 are dropped although they are lower, 700 is dropped as before, and level 0
    // still passes.
    record_->traceSetLevelOnly.value = 1;
    record_->traceLevel.value = 400;
    Output o = consoleOf([] {
        for (uint32_t level : {0u, 50u, 100u, 400u, 700u})
            appTrace(1, "f.cpp", level, "%u\n", static_cast<unsigned>(level));
    });
    EXPECT_EQ(o.out, "0\nDebug: 400\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(appTraceIsLevelOn(400), 1);
    EXPECT_EQ(appTraceIsLevelOn(100), 0);
}

TEST_F(TraceTest, IsLevelOn) {
    EXPECT_EQ(appTraceIsLevelOn(100), 1);
    EXPECT_EQ(appTraceIsLevelOn(400), 0);
    // The cast stores 4294967295. Read as signed it is -1, so 0 <= -1 fails and even results are
    // off; an unsigned comparison would switch every level on instead.
    record_->traceLevel.value = static_cast<uint32_t>(-1);  // signed: below every level
    EXPECT_EQ(appTraceIsLevelOn(0), 0);
    // From here on the level test passes, as 0 and 700 are both below 1000. The answers therefore
    // depend only on whether a destination is switched on.
    record_->traceLevel.value = 1000;
    record_->resultConsole.value = 0;
    record_->menuConsole.value = 0;
    EXPECT_EQ(appTraceIsLevelOn(0), 0);  // nowhere to go
    // Only the switch is set and no file is opened, so the answer comes from the record and not
    // from an open stream.
    record_->traceFile.value = 1;
    EXPECT_EQ(appTraceIsLevelOn(700), 1);  // the trace file takes it
    appTraceSetSilent(1);
    EXPECT_EQ(appTraceIsLevelOn(700), 1);  // silent is not looked at
}

// ---- silent, capture, raw ---------------------------------------------------------

TEST_F(TraceTest, SilentPrintsNothingAnywhere) {
    // The file is opened before silence begins, and the capture buffer is set after it. Each of
    // the three destinations is thus ready to take text, and silence alone keeps them empty.
    fs::path file = useTraceFile("t.trace");
    char buffer[64] = "";
    appTraceSetSilent(1);
    Output o = consoleOf([] {
        appTrace(1, "f.cpp", TRACE_RESULT, "r\n");
        appTrace(1, "f.cpp", TRACE_ERROR, "e\n");
    });
    appTraceSetOutputBuffer(buffer, sizeof buffer);
    appTrace(1, "f.cpp", TRACE_RESULT, "r\n");
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(fileText(file), "");
    // Verbose and silent are two views of one state: silent 1 reads as verbose 0, and setting
    // verbose to 1 reads back as silent 0.
    EXPECT_EQ(appTraceGetVerbose(), 0u);
    appTraceSetVerbose(1);
    EXPECT_EQ(appTraceGetSilent(), 0u);
}

TEST_F(TraceTest, CaptureKeepsAtMostSizeMinusOne) {
    // The array has ten bytes but only eight are handed over. The last two keep their 'Z' and show
    // any write past the given size.
    char buffer[10];
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(appTraceSetOutputBuffer(buffer, 8), 0);
    EXPECT_EQ(appTraceGetCapture(), 1u);
    appTraceCaptureAppend("abcdef");
    EXPECT_STREQ(buffer, "abcdef");
    // Eight bytes hold seven characters and the terminator. Six are taken, so of "ghij" only 'g'
    // fits, and the later "k" finds no room at all.
    appTraceCaptureAppend("ghij");
    EXPECT_STREQ(buffer, "abcdefg");
    appTraceCaptureAppend("k");
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(buffer[8], 'Z');  // nothing written past the given size
    EXPECT_EQ(buffer[9], 'Z');

    // A null buffer switches capture off whatever size comes with it. The old buffer keeps its
    // text but is no longer written, as the last check of this test shows.
    appTraceSetOutputBuffer(nullptr, 8);
    EXPECT_EQ(appTraceGetCapture(), 0u);
    appTraceSetCapture(1);  // flag alone, no buffer: nothing is stored
    appTraceCaptureAppend("x");
    EXPECT_STREQ(buffer, "abcdefg");
}

TEST_F(TraceTest, CaptureTakesConsoleTextOnly) {
    fs::path file = useTraceFile("t.trace");
    char buffer[256] = "";
    // While a buffer is set it takes the place of both console streams, so the result and the
    // error end up in it in the order they were traced. The trace file is fed separately and keeps
    // its own level words.
    appTraceSetOutputBuffer(buffer, sizeof buffer);
    Output o = consoleOf([] {
        appTrace(1, "f.cpp", TRACE_RESULT, "result %d\n", 1);
        appTrace(1, "f.cpp", TRACE_ERROR, "error\n");
    });
    EXPECT_STREQ(buffer, "result 1\nError: error\n");
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(fileText(file), "Info: result 1\nError: error\n");
}

TEST_F(TraceTest, SourceSuffix) {
    record_->traceSrcLineAndFile.value = 1;
    // The message's last line feed is held back, the suffix is added and the line feed follows it:
    // "abc\n" becomes "abc (12 y)\n". The folder part of the source path is dropped at the last
    // separator.
    Output o = consoleOf([] { appTrace(12, "x\\y", TRACE_WARNING, "abc\n"); });
    EXPECT_EQ(o.out, "Warning: abc (12 y)\n");

    // Only one line feed moves behind the suffix; a path with '/' works alike.
    o = consoleOf([] { appTrace(7, "src/core/z.cpp", TRACE_RESULT, "two\n\n"); });
    EXPECT_EQ(o.out, "two\n (7 z.cpp)\n");

    char buffer[128] = "";
    // In the capture buffer the suffix follows the text directly, without the blank that the
    // console and the file have.
    appTraceSetOutputBuffer(buffer, sizeof buffer);
    appTrace(12, "x\\y", TRACE_WARNING, "abc\n");
    EXPECT_STREQ(buffer, "Warning: abc(12 y)\n");

    // Capture has to be off again before the file form is checked. With the console switches off
    // as well, the line goes to the file alone, and no consoleOf is needed.
    appTraceSetOutputBuffer(nullptr, 0);
    fs::path file = useTraceFile("t.trace");
    record_->resultConsole.value = 0;
    record_->menuConsole.value = 0;
    appTrace(12, "x\\y", TRACE_WARNING, "abc\n");
    EXPECT_EQ(fileText(file), "Warning: abc (12 y)\n");
}

TEST_F(TraceTest, RawPrintsMessageAlone) {
    record_->traceSrcLineAndFile.value = 1;
    record_->consoleDateTimePrefix.value = 1;
    fs::path file = useTraceFile("t.trace");
    // This must come after useTraceFile, which switches the file's time stamp off. Now suffix,
    // level word and both stamps would apply to a normal trace, so their absence below is due to
    // raw mode.
    record_->fileDateTimePrefix.value = 1;
    Output o = consoleOf([] {
        // The argument itself contains "%d". If the finished text were used as a format a second
        // time, that "%d" would be read as a conversion with no value behind it.
        appTraceRaw(3, "f.cpp", TRACE_WARNING, "%s|%d\n", "100%d", 5);
    });
    EXPECT_EQ(o.out, "100%d|5\n");  // formatted once, no decoration
    EXPECT_EQ(fileText(file), "100%d|5\n");
    EXPECT_EQ(appTraceGetRawMode(), 0u);  // restored

    // appTraceRaw puts back the mode it found, not simply 0: with raw mode already on, it is still
    // on after the call.
    appTraceSetRawMode(1);
    consoleOf([] { appTraceRaw(3, "f.cpp", TRACE_WARNING, "x"); });
    EXPECT_EQ(appTraceGetRawMode(), 1u);
}

TEST_F(TraceTest, LongMessageIsCut) {
    // A message is formatted into at most 10240 bytes, terminator included, so 10239 of the 20000
    // characters remain. The capture buffer has 32768 bytes, so the cut cannot come from there.
    std::string big(20000, 'm');
    static char buffer[32 * 1024];
    appTraceSetOutputBuffer(buffer, sizeof buffer);
    appTrace(1, "f.cpp", TRACE_RESULT, "%s", big.c_str());
    EXPECT_EQ(std::strlen(buffer), 10239u);
    // Setting the buffer again starts the capture from the beginning. Otherwise the second text
    // would follow the first and the length would be 20478.
    appTraceSetOutputBuffer(buffer, sizeof buffer);
    appTraceRaw(1, "f.cpp", TRACE_RESULT, "%s", big.c_str());
    EXPECT_EQ(std::strlen(buffer), 10239u);
}

TEST_F(TraceTest, EnteringNamesTheFunction) {
    record_->traceLevel.value = 400;
    // The function name is used as given unless it is the literal text "__FUNCTION__"; then the
    // typed name stands in for it. The extra text appears in parentheses, and a null one leaves
    // the parentheses out too.
    struct {
        const char *typed, *function, *extra, *expected;
    } cases[] = {
        {"typed", "func", nullptr, "Debug: Entering: func\n"},
        {"typed", "__FUNCTION__", nullptr, "Debug: Entering: typed\n"},
        {"typed", "func", "port 1", "Debug: Entering: func (port 1)\n"},
    };
    for (const auto &c : cases) {
        Output o = consoleOf([&] { appTraceEntering(1, "f.cpp", c.typed, c.function, c.extra); });
        EXPECT_EQ(o.out, c.expected);
    }
    // Entering lines are debug lines, so at level 100 the macro prints nothing.
    record_->traceLevel.value = 100;
    Output o = consoleOf([] { APP_TRACE_ENTERING(); });
    EXPECT_EQ(o.out, "");
}

// ---- time stamps ------------------------------------------------------------------

class TraceTimeTest : public TraceTest {
protected:
    // The base fixture goes first because it resets the hooks; the fixed time is set after that.
    // The stamps are local time, so the zone is fixed to UTC to give the same text on any machine.
    void SetUp() override {
        TraceTest::SetUp();
        const char *tz = std::getenv("TZ");
        // Copied into a string before setenv runs, because the pointer from getenv may no longer
        // hold the old value once the variable changes.
        savedTz_ = tz ? tz : "";
        hadTz_ = tz != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
        oss_test::setFixedTime(1704164645);  // 2024-01-02 03:04:05 UTC
    }
    void TearDown() override {
        // An unset TZ and an empty one mean different things to the C library, so hadTz_ decides
        // between restoring the value and removing the variable. tzset then makes the change take
        // effect.
        if (hadTz_)
            setenv("TZ", savedTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        TraceTest::TearDown();
    }
    std::string savedTz_;
    bool hadTz_ = false;
};

TEST_F(TraceTimeTest, EachStampUnderItsOwnSwitch) {
    struct {
        uint32_t consoleStamp, fileStamp;
        const char *console, *file;
    } cases[] = {
        {1, 0, "01/02/2024-03:04:05> Warning: w\n", "Warning: w\n"},
        {0, 1, "Warning: w\n", "01/02/2024-03:04:05> Warning: w\n"},
    };
    for (const auto &c : cases) {
        // Each row writes to a file of its own, so the second does not find the first one's line.
        // The stamp switches are set after useTraceFile, which would clear the one for the file.
        fs::path file = useTraceFile(c.fileStamp ? "stamp.trace" : "plain.trace");
        record_->consoleDateTimePrefix.value = c.consoleStamp;
        record_->fileDateTimePrefix.value = c.fileStamp;
        Output o = consoleOf([] { appTrace(1, "f.cpp", TRACE_WARNING, "w\n"); });
        EXPECT_EQ(o.out, c.console);
        EXPECT_EQ(fileText(file), c.file);
    }
}

// ---- trace file and rotation ----------------------------------------------------------

TEST_F(TraceTest, FileLinesCarryTheFileWord) {
    fs::path file = useTraceFile("t.trace");
    Output o = consoleOf([] {
        appTrace(1, "f.cpp", TRACE_RESULT, "hello\n");
        appTrace(1, "f.cpp", 800, "odd\n");
    });
    EXPECT_EQ(o.out, "hello\n");
    EXPECT_EQ(fileText(file), "Info: hello\n");  // 800 is above the level
    // Raising the level to 1000 lets 800 through. It has no word of its own, so console and file
    // both show "Unknown:".
    record_->traceLevel.value = 1000;
    o = consoleOf([] { appTrace(1, "f.cpp", 800, "odd\n"); });
    EXPECT_EQ(o.out, "Unknown: odd\n");
    EXPECT_EQ(fileText(file), "Info: hello\nUnknown: odd\n");
}

TEST_F(TraceTest, OpenAndSizeErrors) {
    // The return values differ by cause: 100 for a null name, 1 for a file that cannot be opened.
    // Only the second prints a report here that names the path.
    EXPECT_EQ(appTraceOpenFile(nullptr), 100);
    const fs::path bad = dir_.path() / "missing" / "t.trace";
    Output o = consoleOf([&] { EXPECT_EQ(appTraceOpenFile(bad.c_str()), 1); });
    EXPECT_EQ(o.err, "Error: Unable to open file: " + bad.string() + "\n");
    // After the failed open there is no stream to close, and closing still returns 0. Callers such
    // as TearDown may therefore close without asking first.
    EXPECT_EQ(appTraceCloseFile(), 0);

    // Negative results tell the failures apart: -1 for a file that is not there, -3 for a name of
    // 261 characters. Zero and above are real sizes.
    EXPECT_EQ(appTraceGetFileSize(bad.c_str()), -1);
    EXPECT_EQ(appTraceGetFileSize(std::string(261, 'n').c_str()), -3);
    writeFile(dir_.path() / "five", "12345");
    EXPECT_EQ(appTraceGetFileSize((dir_.path() / "five").c_str()), 5);
}

// 100 bytes per line in the file: "Info: " and 94 characters with the line feed.
void traceHundredBytes(int count) {
    // The padding to 93 digits keeps the length the same for each i, so tests can reckon file
    // sizes from the count alone. It relies on useTraceFile having switched the time stamp off.
    for (int i = 0; i < count; ++i)
        appTrace(1, "f.cpp", TRACE_RESULT, "%093d\n", i);
}

TEST_F(TraceTest, RotatesAtMaximumSize) {
    record_->resultConsole.value = 0;  // keep the console quiet
    record_->menuConsole.value = 0;
    fs::path file = useTraceFile("t.trace", 1000, "old");
    fs::path archive = dir_.path() / "t.trace.old";
    // An archive from an earlier run is already there. It must survive until the first rotation
    // and then be replaced, not added to.
    writeFile(archive, "older archive\n");

    traceHundredBytes(9);
    // The size is read while the trace stream is still open, so lines have to reach the disk as
    // they are written and not only on closing.
    EXPECT_EQ(fs::file_size(file), 900u);
    EXPECT_EQ(readFile(archive), "older archive\n");

    // The tenth line brings the size to exactly the limit, 900 + 100 = 1000, and that is enough to
    // rotate. The line that reaches the limit goes into the archive, and the new file starts
    // empty.
    traceHundredBytes(1);  // reaches 1000 bytes
    EXPECT_EQ(fs::file_size(archive), 1000u);
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_EQ(readFile(archive).substr(0, 6), "Info: ");

    appTrace(1, "f.cpp", TRACE_RESULT, "next\n");
    EXPECT_EQ(fileText(file), "Info: next\n");
}

TEST_F(TraceTest, NoRotationForUnlimitedSizes) {
    record_->resultConsole.value = 0;
    record_->menuConsole.value = 0;
    // None of these values leads to a rotation: 300 bytes stay in place under each. Every round
    // opens its file while the one before is still open, so opening must also move the trace to
    // the new file.
    for (int32_t maxSize : {0, -1, 2147000000}) {
        fs::path file = useTraceFile("t" + std::to_string(maxSize) + ".trace", maxSize);
        traceHundredBytes(3);
        EXPECT_EQ(fs::file_size(file), 300u) << maxSize;
        EXPECT_FALSE(fs::exists(file.string() + ".archive")) << maxSize;
    }
}

TEST_F(TraceTest, SecondInitialisationRotatesUnderNewName) {
    record_->resultConsole.value = 0;
    record_->menuConsole.value = 0;
    useTraceFile("a.trace", 100, "old");
    // One line of 100 bytes meets the limit of 100, so a single call is enough to rotate.
    traceHundredBytes(1);
    EXPECT_TRUE(fs::exists(dir_.path() / "a.trace.old"));

    appTraceCloseFile();
    appTraceInit();
    // Restoring the defaults also switches the console back on, so both switches have to be turned
    // off again. The second round uses another file name and another extension to show that
    // neither is kept from the first.
    cfg_set_defaults();
    record_->resultConsole.value = 0;
    record_->menuConsole.value = 0;
    useTraceFile("b.trace", 100, "bak");
    traceHundredBytes(1);
    EXPECT_EQ(fs::file_size(dir_.path() / "b.trace.bak"), 100u);
    EXPECT_EQ(fs::file_size(dir_.path() / "b.trace"), 0u);
}

TEST_F(TraceTest, UnlinkFailureKeepsTracing) {
    fs::path file = useTraceFile("t.trace", 100, "old");
    fs::path archive = dir_.path() / "t.trace.old";
    fs::create_directories(archive / "busy");  // a folder cannot be unlinked
    // The one line reaches the limit, and rotation first tries to remove the old archive, which
    // fails. The full file then stays under its name and is opened again, so the next line lands
    // behind the first.
    Output o = consoleOf([] { appTrace(1, "f.cpp", TRACE_RESULT, "%093d\n", 1); });
    EXPECT_EQ(o.err, "Error: Unable to unlink file " + archive.string() + "\n\n");
    consoleOf([] { appTrace(1, "f.cpp", TRACE_RESULT, "more\n"); });
    // The report did not reach the closed file; tracing goes on in it.
    EXPECT_EQ(fileText(file), "Info: " + std::string(92, '0') + "1\nInfo: more\n");
}

TEST_F(TraceTest, ArchiveNameTooLongIsReportedOnce) {
    // The longest name the record holds; its archive name cannot fit.
    std::string name(CFG_TEXT_SIZE - 1 - dir_.path().string().size() - 1, 'n');
    fs::path file = useTraceFile(name, 100, "archive");
    // Proves that the path went into the record uncut; a shortened one would make the rest of the
    // test check another name.
    ASSERT_EQ(file.string(), std::string(record_->traceFileName.text));
    // The file is at its limit after the first line and over it after the second, so both lines
    // call for a rotation. Only the first attempt may report.
    Output o = consoleOf([] { traceHundredBytes(2); });
    const std::string report = "Error: Suspected file name: " + file.string() + ".archive\n";
    EXPECT_EQ(o.err, report);
    // Nothing rotated: both lines and the one report stay in the file.
    EXPECT_EQ(fs::file_size(file), 200u + report.size());
}

TEST_F(TraceTest, SizeFailureIsReported) {
    fs::path file = useTraceFile("t.trace", 100);
    fs::remove(file);  // the open stream stays, the name is gone
    const std::string report = "Error: Unable to get file size for file: " + file.string() + "\n";
    // The size is looked up by name, not through the open stream, so removing the name makes the
    // lookup fail. The message itself has already been printed by then and is not lost.
    Output o = consoleOf([] { appTrace(1, "f.cpp", TRACE_WARNING, "w\n"); });
    EXPECT_EQ(o.out, "Warning: w\n");
    EXPECT_EQ(o.err, report);
    // A direct call returns 1 and reports the same failure again; unlike the name that is too
    // long, this one is not limited to a single report.
    o = consoleOf([] { EXPECT_EQ(appTraceRotateFile(), 1); });
    EXPECT_EQ(o.err, report);
}

}  // namespace

// ---- files from outside: links, FIFOs, folders, file modes ----------------------

namespace {

// Sets the process's file-creation mask for the life of the object.
class Umask {
public:
    // umask returns the mask it replaces, and that value is kept for the destructor. The mask
    // belongs to the whole process, so files made by other code meanwhile are affected too.
    explicit Umask(mode_t mask) : saved_(umask(mask)) {}
    ~Umask() { umask(saved_); }
    // A copy would restore the mask a second time, possibly after someone else has changed it.
    Umask(const Umask &) = delete;
    Umask &operator=(const Umask &) = delete;

private:
    mode_t saved_;
};

mode_t permissionsOf(const fs::path &path) {
    // lstat looks at the name itself, so a link would show its own mode and not its target's. The
    // mask 07777 drops the file type and keeps the permission bits with setuid, setgid and sticky.
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

}  // namespace

TEST_F(TraceTest, PlantedLinkIsNeverFollowed) {
    const fs::path target = dir_.path() / "victim";
    writeFile(target, "precious\n");
    const fs::path dangling = dir_.path() / "not-yet";
    struct Case {
        const char *link;
        fs::path pointsAt;
    } cases[] = {{"t.trace", target}, {"d.trace", dangling}};
    for (const Case &c : cases) {
        const fs::path link = dir_.path() / c.link;
        fs::create_symlink(c.pointsAt, link);
        // The name is set by hand because useTraceFile expects the open to succeed, while here it
        // has to fail.
        std::snprintf(record_->traceFileName.text, CFG_TEXT_SIZE, "%s", link.c_str());
        record_->traceFile.value = 1;
        Output o = consoleOf([&] { EXPECT_EQ(appTraceOpenFile(link.c_str()), 1); });
        EXPECT_EQ(o.err,
                  "Error: Unable to open file: " + link.string() + ": it is a symbolic link\n");
        // The file switch is on and the record names the link, so this line would get through if
        // tracing opened the file again by itself. The checks after the loop show that neither
        // target was touched.
        consoleOf([] { appTrace(1, "f.cpp", TRACE_RESULT, "written?\n"); });
    }
    EXPECT_EQ(readFile(target), "precious\n");
    EXPECT_FALSE(fs::exists(dangling)) << "a dangling link creates no file";
}

TEST_F(TraceTest, FifoOrFolderAtTheTraceNameIsRefused) {
    const fs::path fifo = dir_.path() / "fifo.trace";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path folder = dir_.path() / "folder.trace";
    fs::create_directory(folder);
    for (const fs::path &name : {fifo, folder}) {
        // Returns at once: a FIFO without a reader does not block the open.
        Output o = consoleOf([&] { EXPECT_EQ(appTraceOpenFile(name.c_str()), 1); });
        EXPECT_EQ(o.err, "Error: Unable to open file: " + name.string() +
                             ": it is not a regular file\n");
        EXPECT_EQ(appTraceGetFileSize(name.c_str()), -1);
    }
    // Nor does a FIFO with a reader take the trace.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    consoleOf([&] { EXPECT_EQ(appTraceOpenFile(fifo.c_str()), 1); });
    char byte = 0;
    // read gives 0 when there is no writer and -1 when there is one but no data. Either way no
    // byte has arrived.
    EXPECT_LE(read(reader, &byte, 1), 0);
    close(reader);
}

TEST_F(TraceTest, NewTraceFilesArePrivateWhateverTheUmask) {
    // With a mask of 0 nothing is taken off the mode asked for at creation, so 0600 must come from
    // the trace code itself. A usual mask such as 022 would hide part of a wider mode.
    const Umask anyMode(0);
    record_->resultConsole.value = 0;
    record_->menuConsole.value = 0;
    const fs::path file = useTraceFile("t.trace", 100, "old");
    EXPECT_EQ(permissionsOf(file), 0600u);
    traceHundredBytes(1);  // rotates: the archive is the old file, a new one starts
    ASSERT_TRUE(fs::exists(dir_.path() / "t.trace.old"));
    EXPECT_EQ(permissionsOf(dir_.path() / "t.trace.old"), 0600u);
    EXPECT_EQ(permissionsOf(file), 0600u);
}

TEST_F(TraceTest, RotationWritesThroughNoLink) {
    record_->resultConsole.value = 0;
    record_->menuConsole.value = 0;
    const fs::path target = dir_.path() / "victim";
    writeFile(target, "precious\n");

    // A link at the archive name is replaced, its target untouched.
    const fs::path file = useTraceFile("t.trace", 100, "old");
    const fs::path archive = dir_.path() / "t.trace.old";
    // The link is made after the trace file is open, so it stands at the archive name when the one
    // line of 100 bytes sets off the rotation.
    fs::create_symlink(target, archive);
    traceHundredBytes(1);
    EXPECT_FALSE(fs::is_symlink(archive));
    EXPECT_EQ(fs::file_size(archive), 100u);
    EXPECT_EQ(readFile(target), "precious\n");
    appTraceCloseFile();

    // The trace name swapped for a link while it is written: nothing is
    // moved, the report comes once, and the link's target stays as it was.
    record_->resultConsole.value = 1;  // the report must reach the console
    const fs::path other = useTraceFile("u.trace", 200, "old");
    fs::remove(other);
    fs::create_symlink(target, other);
    // Three lines make 300 bytes against a limit of 200, so the limit is met more than once, yet a
    // single report is expected. The stream opened before the swap still belongs to the removed
    // file, so the lines do not reach the link's target.
    Output o = consoleOf([] { traceHundredBytes(3); });
    EXPECT_EQ(o.err, "Error: Trace file " + other.string() +
                         " was replaced: it is no longer rotated\n");
    EXPECT_FALSE(fs::exists(dir_.path() / "u.trace.old"));
    EXPECT_TRUE(fs::is_symlink(other));
    EXPECT_EQ(readFile(target), "precious\n");
}
