// The trace lines written from what the OS layer reports: the host
// description at level 900, system error texts at level 50, and the end of
// start-up when the process-wide lock cannot be made.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/config_file.h"
#include "core/os_report_trace.h"
#include "core/trace.h"
#include "os/host_facts.h"
#include "os/os_test_hooks.h"
#include "support/host_facts_fixture.h"
#include "support/trace_capture.h"

namespace fs = std::filesystem;

namespace {

// Checks the exact text the host description, system errors and start-up send to the trace.
// Descriptions are either filled by hand, so that the whole text is known in advance, or made by
// the OS layer from facts set through the test hooks. A TraceCapture collects text at a chosen
// level, and where the text is needed later it is copied out before the capture's scope ends. The
// lock failure runs in a child process, because that path ends the process.
class OsReportTraceTest : public testsupport::HostFactsFixture {};

// A description with every fact chosen by the test.
OSSHostDescription_t knownDescription(int is64Bit, int unknownArchitecture, const char *name) {
    // Starts from all zeros, so a field not set below reads as zero.
    OSSHostDescription_t description{};
    description.systemRead = 1;
    description.system.oemId = 0;
    description.system.processorCount = 4;
    description.system.processorType = 0;
    // 0xFFFF shows up twice in the expected text: as 65535 in the architecture line and as 0xffff
    // in the unknown processor line.
    description.system.architecture = unknownArchitecture ? 0xFFFF : 9;
    description.system.pageSize = 4096;
    description.system.minimumApplicationAddress = 0x1000;
    description.system.maximumApplicationAddress = 0x7fffffffefffUL;
    description.system.activeProcessorMask = 15;
    description.is64Bit = is64Bit;
    description.unknownArchitecture = unknownArchitecture;
    std::snprintf(description.displayName, sizeof description.displayName, "%s", name);
    return description;
}

// The values must match those in knownDescription; only the architecture varies. Addresses appear
// in hex without a prefix (0x1000 as 1000), but the mask 15 is decimal. "Debug: " also stands
// before each line end, so every line carries the prefix twice.
std::string systemDump(const char *architecture) {
    return std::string("Debug: OEM ID: 0Debug: \n"
                       "Debug: Number of processors: 4Debug: \n"
                       "Debug: Processor type: 0Debug: \n"
                       "Debug: Processor Architecture: ") +
           architecture +
           "Debug: \n"
           "Debug: Page size: 4096Debug: \n"
           "Debug: Minimum application address: 1000Debug: \n"
           "Debug: Maximum application address: 7fffffffefffDebug: \n"
           "Debug: Active processor mask: 15Debug: \n";
}

TEST_F(OsReportTraceTest, HostDescriptionLinesInOrder) {
    // systemRead stays 0, and the expected text then has neither the system lines nor the bit
    // width, only the failed call and the name.
    OSSHostDescription_t unreadable{};
    std::snprintf(unreadable.displayName, sizeof unreadable.displayName, "Unknown OS");
    struct Case {
        const char *label;
        OSSHostDescription_t description;
        std::string expected;
    };
    // The lines after the system dump have no line feed, so their expected texts run straight into
    // each other.
    const Case cases[] = {
        {"64-bit", knownDescription(1, 0, "Test OS  x64"),
         systemDump("9") + "Debug: Running on a 64bit OS."
                           "Debug: The Host System Type:\"Test OS  x64\""},
        {"64-bit, unknown architecture", knownDescription(1, 1, "Test OS x64"),
         systemDump("65535") + "Debug: Running on a 64bit OS."
                               "Debug: Unknown Processor Type (0xffff)..."
                               "Debug: The Host System Type:\"Test OS x64\""},
        {"32-bit", knownDescription(0, 0, "Test OS x86"),
         systemDump("9") + "Debug: Running on a 32bit OS."
                           "Debug: The Host System Type:\"Test OS x86\""},
        {"uname failed", unreadable,
         "Debug: OSSInitialize: The uname call failed."
         "Debug: The Host System Type:\"Unknown OS\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        {
            // The inner scope ends this capture before the next one starts at another level.
            testsupport::TraceCapture capture(900);
            traceHostDescription(c.description);
            EXPECT_EQ(capture.text(), c.expected);
        }
        {
            testsupport::TraceCapture capture(899);  // every line is at level 900
            traceHostDescription(c.description);
            EXPECT_EQ(capture.text(), "");
        }
    }
}

TEST_F(OsReportTraceTest, DescriptionTraces) {
    // The facts and the release file must be in place before OSSInitialize, which builds the
    // description from them.
    oss_test::setHostFacts(testHost());
    oss_test::setOsReleasePaths(writeFile("os-release", "PRETTY_NAME=\"Test OS\"\n").string(), "");
    std::string text;
    {
        testsupport::TraceCapture capture(1001);
        OSSHostDescription_t description{};
        OSSInitialize(&description);
        traceHostDescription(description);
        text = capture.text();
    }
    EXPECT_NE(text.find("Debug: Running on a 64bit OS."), std::string::npos) << text;
    EXPECT_NE(text.find("Debug: Processor Architecture: 9"), std::string::npos) << text;
    // Only the label is checked, not the count, unlike the architecture, which must be 9.
    EXPECT_NE(text.find("Debug: Number of processors: "), std::string::npos) << text;
    EXPECT_NE(text.find("Debug: The Host System Type:\"Test OS  x64\""), std::string::npos) << text;
}

TEST_F(OsReportTraceTest, TracedHostInfoTracesTheDescriptionItRebuilt) {
    oss_test::setHostFacts(testHost());
    oss_test::setOsReleasePaths(writeFile("os-release", "PRETTY_NAME=\"Test OS\"\n").string(), "");
    OSSStartup(0, nullptr);

    OSSHostInfo_t expected{};
    OSSHostDescription_t description{};
    // This description, traced separately below, supplies the text that getTracedHostInfo must
    // write by itself.
    ASSERT_EQ(OSSGetHostInfo(&expected, &description), 0);
    std::string described;
    {
        testsupport::TraceCapture capture(1001);
        traceHostDescription(description);
        described = capture.text();
    }

    testsupport::TraceCapture capture(1001);
    OSSHostInfo_t info{};
    ASSERT_EQ(getTracedHostInfo(&info), 0);
    EXPECT_EQ(capture.text(), described);
    EXPECT_EQ(std::memcmp(&info, &expected, sizeof info), 0);

    // This capture lives to the end of the test, so the first call's text must be dropped before
    // checking that a failed call traces nothing.
    capture.clear();
    EXPECT_NE(getTracedHostInfo(nullptr), 0);
    EXPECT_EQ(capture.text(), "");
}

TEST_F(OsReportTraceTest, PrintLastErrorTracesTheSystemText) {
    std::string text;
    {
        testsupport::TraceCapture capture(1001);
        // The first call passes no code and takes its text from errno, so errno is set right
        // before it. The second names EACCES itself, and its text must follow that argument, not
        // the ENOENT still set here.
        errno = ENOENT;
        OSSPrintLastError("Open failed (%s)\n");
        OSSPrintLastError("Lock failed (%s)\n", EACCES);
        text = capture.text();
    }
    EXPECT_EQ(text,
              "Error: Open failed (No such file or directory)\n"
              "Error: Lock failed (Permission denied)\n");
}

TEST_F(OsReportTraceTest, StartupWithALockReturnsZero) {
    EXPECT_EQ(startOSServices(0, nullptr), 0);
}

TEST_F(OsReportTraceTest, LockFailureTracesAndEndsStartup) {
    oss_test::failLockCreation(true);
    cfg_set_defaults();
    appTraceInit();
    // The threadsafe style starts the test program afresh and runs this test again up to the exit
    // check, so the hook and trace set-up above also take effect in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The error line (level 50 goes to standard error) comes first, then the
    // end-of-start-up message.
    EXPECT_EXIT(startOSServices(0, nullptr), testing::ExitedWithCode(1),
                "Error: OSSInitCriticalSection: Failed with \\(Resource temporarily unavailable\\)"
                "\\*\\*\\* UNABLE TO INITIALIZE\\.\\.\\.TERMINATING\\.\\.\\.");
}

}  // namespace
