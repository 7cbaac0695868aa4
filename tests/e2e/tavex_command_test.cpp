// End-to-end: one command per run of the built tavex program, installed into
// a private folder with its libraries.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/tavex_install.h"

namespace fs = std::filesystem;
using testsupport::ProcessResult;
using testsupport::runProcess;
using testsupport::TempDir;

namespace {

// Runs the installed tavex program once per command line and judges it from outside, by exit
// status, stdout and stderr. The fixture owns the installation, and since GoogleTest builds a new
// fixture for each test, runs share one only within a test. Lines about discovery are stripped
// from stdout before it is compared as a whole or by its start.
class TavexCommand : public ::testing::Test {
protected:
    // Takes the words by value, so the loops below can pass their const cases and only the copy is
    // moved from.
    ProcessResult run(std::vector<std::string> words) { return tavex_.run(std::move(words)); }

    testsupport::TavexInstallation tavex_;
};


TEST_F(TavexCommand, ListsTheReturnCodesMatchingAPattern) {
    const ProcessResult r = run({"-xrmrc", "busy"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // Compares the whole text, so a further return code that matches "busy", or another order,
    // fails here.
    EXPECT_EQ(testsupport::withoutDiscoveryLines(r.out),
              "0x20000006 -> Management server: logical busy\n"
              "0x20000042 -> SCSI status: busy\n"
              "0x20000067 -> Device busy\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(TavexCommand, RefusedCommandLinesExitWithTheStatus) {
    struct {
        std::vector<std::string> words;
        int exitStatus;
        const char *stderrHas;
    } const cases[] = {
        {{"-nosuch"}, 100, "Error: error searching for cmd -nosuch\n"},
        {{"-xrmrc", "-TGT", "512"}, 100, "Error: error searching for param\n"},
        {{"-xrmrc", "-RWPAT", "x"}, 100, "Error: error searching for param\n"},
        {{"-ic", "-xrmrc"}, 100, "Error: error searching for cmd -xrmrc\n"},
        {{"-xrmrc", "a", "b"}, 100, "tavex: status 100: "},
    };
    // The checks are EXPECTs, so a failing case doesn't stop the later ones; the label tells which
    // words failed.
    for (const auto &c : cases) {
        const ProcessResult r = run(c.words);
        const std::string label = ::testing::PrintToString(c.words);
        EXPECT_EQ(r.exitStatus, c.exitStatus) << label << "\n" << r.err;
        EXPECT_NE(r.err.find(c.stderrHas), std::string::npos) << label << "\n" << r.err;
        // Holds for every row whatever its exitStatus field says, so a row with a status other
        // than 100 would need this check changed too.
        EXPECT_NE(r.err.find("tavex: status 100: "), std::string::npos) << label << "\n" << r.err;
        // The arrow stands in each line of the -xrmrc list and in "IC: 1 -> CORE_WIN", so for "-ic
        // -xrmrc" its absence shows that the valid first command didn't run either.
        EXPECT_EQ(r.out.find(" -> "), std::string::npos) << "nothing ran: " << label;
    }
}

// Words that name no command run nothing, and tavex says so with 100 (the
// library's export still answers 0 for them, as its callers expect).
TEST_F(TavexCommand, WordsWithoutACommandRunNothingAndFail) {
    // A leading dash alone is not enough: "-FLD" has one and must end in the same message as the
    // words without.
    const std::vector<std::string> cases[] = {
        {"0", "E"},
        {"i"},                             // a command word without its dash
        {"n", "0", "KeepAliveTO", "5"},
        {"-FLD"},                          // an option alone
    };
    for (const auto &words : cases) {
        const std::string label = ::testing::PrintToString(words);
        const ProcessResult r = run(words);
        EXPECT_EQ(r.exitStatus, 100) << label << "\n" << r.err;
        EXPECT_NE(r.err.find("Error: Error on cmdline\n"), std::string::npos) << label << r.err;
        EXPECT_NE(r.err.find("tavex: no command ran: a command is a word that begins with \"-\" "
                             "(tavex -h lists them)\n"),
                  std::string::npos)
            << label << "\n" << r.err;
        EXPECT_NE(r.err.find("tavex: status 100: "), std::string::npos) << label << r.err;
        EXPECT_EQ(testsupport::withoutDiscoveryLines(r.out), "") << label << "\nnothing ran";
    }
}

TEST_F(TavexCommand, ShowsTheBuildCodesAndTheUsageText) {
    const ProcessResult ic = run({"-ic"});
    EXPECT_EQ(ic.exitStatus, 0) << ic.err;
    // rfind with position 0 can match only at the start, so this is a prefix test and the rest of
    // the output is left open.
    EXPECT_EQ(testsupport::withoutDiscoveryLines(ic.out).rfind("Current IC: 1\nIC: 1 -> CORE_WIN\n", 0), 0u) << ic.out;
    const ProcessResult help = run({"-h"});
    EXPECT_EQ(help.exitStatus, 0) << help.err;
    EXPECT_EQ(testsupport::withoutDiscoveryLines(help.out).rfind("Usage:\n\n", 0), 0u) << help.out;
}

}  // namespace
