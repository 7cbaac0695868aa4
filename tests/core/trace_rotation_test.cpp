// The moment the trace file is moved to its archive: after the line that
// makes the file reach the maximum size. The reference is a plain stream fed
// the same lines, whose file size is read after each one: the trace must
// rotate exactly where that file first reaches the maximum, for several
// maximum sizes, decorations, flushed or buffered lines and files that
// already hold bytes when they are opened.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/config_file.h"
#include "core/trace.h"
#include "os/os_test_hooks.h"
#include "support/run_process.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

enum class Decoration { Plain, Stamp, Source, StampAndSource, Raw };

constexpr uint32_t kSourceLine = 7;
const char kSourceFile[] = "dir/f.cpp";
const char kStamp[] = "01/02/2024-03:04:05> ";  // the fixed time below, in UTC

// Message i of a run: lengths that do not divide the maximum sizes evenly.
std::string messageOf(int i) {
    static const size_t kWidths[] = {10, 57, 93, 200, 1};
    return std::string(kWidths[i % 5], static_cast<char>('a' + i % 26)) + "\n";
}

// What one level-0 line of message puts into the trace file.
std::string fileLineOf(Decoration decoration, const std::string &message) {
    const std::string body = message.substr(0, message.size() - 1);
    switch (decoration) {
    case Decoration::Plain: return "Info: " + message;
    case Decoration::Stamp: return kStamp + std::string("Info: ") + message;
    case Decoration::Source: return "Info: " + body + " (7 f.cpp)\n";
    case Decoration::StampAndSource: return kStamp + std::string("Info: ") + body + " (7 f.cpp)\n";
    case Decoration::Raw: return message;
    }
    return "";
}

void traceMessage(Decoration decoration, const std::string &message) {
    if (decoration == Decoration::Raw)
        appTraceRaw(kSourceLine, kSourceFile, TRACE_RESULT, "%s", message.c_str());
    else
        appTrace(kSourceLine, kSourceFile, TRACE_RESULT, "%s", message.c_str());
}

ino_t inodeOf(const fs::path &path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return 0;
    return info.st_ino;
}

// The reference: a plain stream in append mode, flushed after every line or
// not, and the size of its file after each line. When that reaches the
// maximum the file is closed and started over, as a rotation does.
class PlainStream {
public:
    PlainStream(fs::path path, const std::string &initial, bool buffered)
        : path_(std::move(path)), buffered_(buffered) {
        writeFile(path_, initial);
        file_ = std::fopen(path_.c_str(), "a");
    }
    ~PlainStream() {
        if (file_ != nullptr) std::fclose(file_);
    }
    PlainStream(const PlainStream &) = delete;
    PlainStream &operator=(const PlainStream &) = delete;

    // Writes text; true when the file has then reached maxSize.
    bool reachesAfter(const std::string &text, int64_t maxSize) {
        std::fputs(text.c_str(), file_);
        if (!buffered_) std::fflush(file_);
        struct stat info {};
        EXPECT_EQ(fstat(fileno(file_), &info), 0);
        if (info.st_size < maxSize) return false;
        std::fclose(file_);
        fs::remove(path_);
        file_ = std::fopen(path_.c_str(), "a");
        return true;
    }

private:
    fs::path path_;
    bool buffered_;
    std::FILE *file_ = nullptr;
};

// Forbids new file descriptors for the life of the object: every open fails
// (descriptors already open keep working).
class NoNewDescriptors {
public:
    NoNewDescriptors() {
        EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &saved_), 0);
        rlimit none = saved_;
        none.rlim_cur = 0;
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    }
    ~NoNewDescriptors() { setrlimit(RLIMIT_NOFILE, &saved_); }
    NoNewDescriptors(const NoNewDescriptors &) = delete;
    NoNewDescriptors &operator=(const NoNewDescriptors &) = delete;

private:
    rlimit saved_{};
};

class TraceRotationTest : public ::testing::Test {
protected:
    void SetUp() override {
        oss_test::resetAll();
        cfg_set_defaults();
        appTraceInit();
        record_ = cfg_get_record();
        record_->resultConsole.value = 0;  // the file alone
        record_->menuConsole.value = 0;
        const char *tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        savedTz_ = hadTz_ ? tz : "";
        setenv("TZ", "UTC", 1);
        tzset();
        oss_test::setFixedTime(1704164645);  // 2024-01-02 03:04:05 UTC
    }
    void TearDown() override {
        appTraceCloseFile();
        appTraceInit();
        cfg_set_defaults();
        oss_test::resetAll();
        if (hadTz_)
            setenv("TZ", savedTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    // Starts tracing into name (in the test folder), which first receives
    // initial, with rotation at maxSize to "<name>.old".
    fs::path openTrace(const std::string &name, int32_t maxSize,
                       const std::string &initial = "") {
        const fs::path path = dir_.path() / name;
        if (!initial.empty()) writeFile(path, initial);
        std::snprintf(record_->traceFileName.text, CFG_TEXT_SIZE, "%s", path.c_str());
        std::snprintf(record_->traceArchiveExtension.text, CFG_TEXT_SIZE, "%s", "old");
        record_->traceFile.value = 1;
        record_->fileDateTimePrefix.value = 0;
        record_->traceFileMaxSize.value = static_cast<uint32_t>(maxSize);
        EXPECT_EQ(appTraceOpenFile(path.c_str()), 0);
        return path;
    }

    appConfig_t *record_ = nullptr;
    TempDir dir_;
    std::string savedTz_;
    bool hadTz_ = false;
};

// 100 bytes per line in the file: "Info: " and 94 characters with the line feed.
void traceHundredBytes(int count) {
    for (int i = 0; i < count; ++i) appTrace(1, "f.cpp", TRACE_RESULT, "%093d\n", i);
}

TEST_F(TraceRotationTest, RotatesAtTheLineAPlainStreamReachesTheMaximum) {
    constexpr int kLines = 400;  // about 32 KB with the plain decoration
    struct Case {
        const char *name;
        int32_t maxSize;
        bool buffered;
        Decoration decoration;
        size_t initialBytes;
    } cases[] = {
        {"every line", 1, false, Decoration::Plain, 0},
        {"a byte below two lines", 80, false, Decoration::Plain, 0},
        {"two lines", 81, false, Decoration::Plain, 0},
        {"a byte above two lines", 82, false, Decoration::Plain, 0},
        {"thousand", 1000, false, Decoration::Plain, 0},
        {"one block", 4096, false, Decoration::Plain, 0},
        {"above one block", 4097, false, Decoration::Plain, 0},
        {"several blocks", 12345, false, Decoration::Plain, 0},
        {"time stamps count", 1000, false, Decoration::Stamp, 0},
        {"source suffixes count", 1000, false, Decoration::Source, 0},
        {"stamp and source", 777, false, Decoration::StampAndSource, 0},
        {"raw lines", 1000, false, Decoration::Raw, 0},
        {"bytes at open count", 1000, false, Decoration::Plain, 950},
        {"open above the maximum", 1000, false, Decoration::Plain, 5000},
        {"buffered, every line", 1, true, Decoration::Plain, 0},
        {"buffered, thousand", 1000, true, Decoration::Plain, 0},
        {"buffered, one block", 4096, true, Decoration::Plain, 0},
        {"buffered, above one block", 4097, true, Decoration::Plain, 0},
        {"buffered, several blocks", 12345, true, Decoration::StampAndSource, 0},
        {"buffered, bytes at open", 4096, true, Decoration::Plain, 3000},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "t" + std::to_string(index++) + ".trace";
        const std::string initial(c.initialBytes, 'p');
        record_->traceBuffered.value = c.buffered ? 1 : 0;
        record_->traceSrcLineAndFile.value =
            (c.decoration == Decoration::Source || c.decoration == Decoration::StampAndSource);
        PlainStream reference(dir_.path() / (name + ".reference"), initial, c.buffered);
        const fs::path file = openTrace(name, c.maxSize, initial);
        record_->fileDateTimePrefix.value =
            (c.decoration == Decoration::Stamp || c.decoration == Decoration::StampAndSource);

        std::vector<int> expected, rotated;
        for (int i = 0; i < kLines; ++i) {
            const std::string message = messageOf(i);
            if (reference.reachesAfter(fileLineOf(c.decoration, message), c.maxSize))
                expected.push_back(i);
            const ino_t before = inodeOf(file);
            traceMessage(c.decoration, message);
            if (inodeOf(file) != before) rotated.push_back(i);
        }
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(rotated, expected);
        appTraceCloseFile();
    }
}

TEST_F(TraceRotationTest, EveryWayOfWritingALineCountsItWhole) {
    // A cut message leaves no room behind it for a suffix this long.
    const std::string longBase(300, 'n');
    const std::string longSource = "dir/" + longBase;
    const std::string big(20000, 'm');
    const std::string cut(10239, 'm');
    const std::string cutWithLongSuffix = "Info: " + cut + " (7 " + longBase + ")\n";
    struct Step {
        bool buffered;
        const char *sourceFile;
        std::string message;
        std::string inFile;
    };
    struct Case {
        const char *name;
        bool source;
        std::vector<Step> steps;
    } cases[] = {
        {"a cut message and its suffix", true,
         {{false, "f.cpp", big, "Info: " + cut + " (7 f.cpp)\n"},
          {false, longSource.c_str(), big, cutWithLongSuffix},
          {true, longSource.c_str(), big, cutWithLongSuffix},
          {false, "f.cpp", "x\n", "Info: x (7 f.cpp)\n"}}},
        {"a long source name", true,
         {{false, longSource.c_str(), "abc\n", "Info: abc (7 " + longBase + ")\n"},
          {true, longSource.c_str(), "def\n", "Info: def (7 " + longBase + ")\n"},
          {false, "f.cpp", "ghi\n", "Info: ghi (7 f.cpp)\n"}}},
        {"buffered, then flushed", false,
         {{true, "f.cpp", "one\n", "Info: one\n"},
          {true, "f.cpp", "two\n", "Info: two\n"},
          {false, "f.cpp", "three\n", "Info: three\n"},
          {false, "f.cpp", "four\n", "Info: four\n"}}},
        {"flushed, buffered, flushed", false,
         {{false, "f.cpp", "one\n", "Info: one\n"},
          {true, "f.cpp", "two\n", "Info: two\n"},
          {false, "f.cpp", "three\n", "Info: three\n"}}},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected;
        for (const Step &step : c.steps) expected += step.inFile;
        // The maximum is the whole text: the last line, and only it, rotates
        // (each case is flushed at its end, where a buffered line would stay
        // in the stream and not yet count).
        const std::string name = "w" + std::to_string(index++) + ".trace";
        const fs::path file = openTrace(name, static_cast<int32_t>(expected.size()));
        const fs::path archive = dir_.path() / (name + ".old");
        record_->traceSrcLineAndFile.value = c.source ? 1 : 0;
        for (const Step &step : c.steps) {
            EXPECT_FALSE(fs::exists(archive));
            record_->traceBuffered.value = step.buffered ? 1 : 0;
            appTrace(kSourceLine, step.sourceFile, TRACE_RESULT, "%s", step.message.c_str());
        }
        EXPECT_EQ(readFile(archive), expected);
        EXPECT_EQ(fs::file_size(file), 0u);
        appTraceCloseFile();
        appTraceInit();  // the next case's archive name is built anew
    }
}

TEST_F(TraceRotationTest, ArchiveHoldsTheWholeFileAndTheNewOneStartsEmpty) {
    const fs::path file = openTrace("t.trace", 250, "ab\n");
    const fs::path archive = dir_.path() / "t.trace.old";
    traceHundredBytes(3);  // 3 + 300 bytes: rotates after the third line
    EXPECT_EQ(readFile(archive).substr(0, 9), "ab\nInfo: ");
    EXPECT_EQ(fs::file_size(archive), 303u);
    EXPECT_EQ(fs::file_size(file), 0u);
    traceHundredBytes(2);  // the new file counts from nothing
    EXPECT_EQ(fs::file_size(file), 200u);
    traceHundredBytes(1);
    EXPECT_EQ(fs::file_size(archive), 300u);
    EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(TraceRotationTest, AFailedRotationReopensTheFullFile) {
    record_->resultConsole.value = 1;  // the reports reach the console
    const fs::path file = openTrace("t.trace", 100);
    const fs::path archive = dir_.path() / "t.trace.old";
    fs::create_directories(archive / "busy");  // a folder cannot be unlinked
    const std::string report = "Error: Unable to unlink file " + archive.string() + "\n\n";
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    traceHundredBytes(1);
    // The reopened file still holds its line: the next line tries again.
    appTrace(1, "f.cpp", TRACE_RESULT, "more\n");
    fs::remove_all(archive);
    appTrace(1, "f.cpp", TRACE_RESULT, "last\n");
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), report + report);
    EXPECT_EQ(fs::file_size(archive), 100u + 11u + 11u);
    EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(TraceRotationTest, AFailedReopenLeavesTheConsoleTracing) {
    record_->resultConsole.value = 1;
    const fs::path file = openTrace("t.trace", 100);
    const fs::path archive = dir_.path() / "t.trace.old";
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    {
        const NoNewDescriptors noOpen;
        traceHundredBytes(1);  // rotates; the new file cannot be opened
    }
    appTrace(1, "f.cpp", TRACE_RESULT, "console only\n");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error: Unable to open file: " + file.string() + "\n");
    EXPECT_EQ(out, std::string(93, '0') + "\nconsole only\n");
    EXPECT_EQ(fs::file_size(archive), 100u);
    EXPECT_FALSE(fs::exists(file));

    // Opened again, the file is counted from its own size.
    record_->resultConsole.value = 0;
    writeFile(file, std::string(50, 'x'));
    ASSERT_EQ(appTraceOpenFile(file.c_str()), 0);
    appTrace(1, "f.cpp", TRACE_RESULT, "%043d\n", 0);  // 50 bytes: reaches 100
    EXPECT_EQ(fs::file_size(archive), 100u);
    EXPECT_EQ(readFile(archive).substr(0, 50), std::string(50, 'x'));
    EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(TraceRotationTest, AFileEmptiedByOthersIsNotRotatedEarly) {
    const fs::path file = openTrace("t.trace", 1000);
    traceHundredBytes(9);
    fs::resize_file(file, 0);
    traceHundredBytes(9);  // the file holds 900 bytes again
    EXPECT_FALSE(fs::exists(dir_.path() / "t.trace.old"));
    EXPECT_EQ(fs::file_size(file), 900u);
    traceHundredBytes(1);
    EXPECT_EQ(fs::file_size(dir_.path() / "t.trace.old"), 1000u);
}

TEST_F(TraceRotationTest, AnotherWritersBytesBringTheRotationForward) {
    const fs::path file = openTrace("t.trace", 1000);
    const fs::path archive = dir_.path() / "t.trace.old";
    traceHundredBytes(1);
    {
        std::FILE *other = std::fopen(file.c_str(), "a");
        ASSERT_NE(other, nullptr);
        std::fputs(std::string(599, 'o').append("\n").c_str(), other);
        std::fclose(other);
    }
    int lines = 1;
    while (!fs::exists(archive) && lines < 10) {
        traceHundredBytes(1);
        ++lines;
    }
    // Moved before this process's own lines alone reached the maximum, never
    // before the file did, and whole.
    EXPECT_LT(lines, 10);
    EXPECT_GE(fs::file_size(archive), 1000u);
    EXPECT_EQ(fs::file_size(archive), 600u + 100u * static_cast<unsigned>(lines));
    EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(TraceRotationTest, AFileMovedAwayIsNeverRotatedUnderItsNewName) {
    record_->resultConsole.value = 1;  // the report must reach the console
    const fs::path file = openTrace("t.trace", 300);
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    traceHundredBytes(1);
    const fs::path moved = dir_.path() / "moved.trace";
    fs::rename(file, moved);
    writeFile(file, "someone else's\n");
    traceHundredBytes(4);  // reaches the maximum at the third
    ::testing::internal::GetCapturedStdout();
    const std::string report =
        "Trace file " + file.string() + " was replaced: it is no longer rotated\n";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: " + report);
    // Every line, and the report, went on into the open file.
    EXPECT_EQ(fs::file_size(moved), 500u + std::string("Error: ").size() + report.size());
    EXPECT_EQ(readFile(file), "someone else's\n");
    EXPECT_FALSE(fs::exists(dir_.path() / "t.trace.old"));
}

}  // namespace
