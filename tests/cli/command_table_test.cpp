// The command table and the commands built on existing services: the
// return-code listing, the build codes, the placeholders and the display
// test, run through the argument parser as the command line runs them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/command_table.h"
#include "cli/hba_port_menus.h"
#include "cli/main_menu.h"
#include "cli/option_table.h"
#include "cli/usage_help.h"
#include "cli/xrm_return_codes.h"
#include "framework/arg_parser.h"
#include "os/os_test_hooks.h"
#include "settings/network_menus.h"
#include "settings/port_settings_menus.h"
#include "support/trace_capture.h"
#include "xrm/xrm.h"

namespace {

// Runs commands through the real argument parser and checks their status and captured output;
// other tests here read the command, return-code and usage tables directly. The command list is
// built and the option values are freed before each test, because both are process-wide. Within a
// test nothing is reset between runs, so a test that looks at one request's output clears capture_
// first.
class CommandTable : public ::testing::Test {
protected:
    void SetUp() override {
        initAllCmdTbl();
        paramTableFreeRequestValues();
    }
    void TearDown() override { paramTableFreeRequestValues(); }

    // Runs one vector through the parser with the option table.
    uint32_t run(std::vector<std::string> words) {
        // The program name goes in before any pointer is taken, because inserting moves the
        // strings and would leave earlier pointers dangling. The vector is a copy, so the parser
        // gets writable words that live until it returns.
        words.insert(words.begin(), "tavex");
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(w.data());
        return parseArgs(static_cast<int32_t>(argv.size()), argv.data(), paramTable);
    }

    // A closing newline adds no empty line and an empty text gives no lines, so the size equals
    // the number of printed lines: "a\nb\n" gives 2.
    static std::vector<std::string> lines(const std::string &text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    testsupport::TraceCapture capture_;
};

TEST_F(CommandTable, ListHoldsTheNineArraysInSearchOrder) {
    ASSERT_NE(allCmdTbl, nullptr);
    cmdEntry_t *const expected[] = {cmdTable,           mainMenuItems,      portSettingsMenuItems,
                                    portNetworkMenuItems, hbaOptionsMenuItems, hostLevelMenuItems,
                                    hbaLevelMenuItems,  portLevelMenuItems, beaconingMenuItems};
    // The expected array has to grow with CMD_TABLE_LIST_COUNT, or this loop reads past its end.
    // The entry after the last one is null and ends the list.
    for (size_t i = 0; i < CMD_TABLE_LIST_COUNT; ++i) EXPECT_EQ(allCmdTbl[i], expected[i]) << i;
    EXPECT_EQ(allCmdTbl[CMD_TABLE_LIST_COUNT], nullptr);
    freeAllCmdTbl();
    EXPECT_NE(allCmdTbl, nullptr) << "commands keep working after a clean-up";
}

// Walks the table up to the row with CMD_END_ID. An index list whose first element is
// CMD_INDEX_END is empty, so these commands bring no prompts of their own.
TEST_F(CommandTable, EveryRowHasExecAndNoPromptList) {
    size_t rows = 0;
    for (const cmdEntry_t *row = cmdTable; row->id != CMD_END_ID; ++row, ++rows) {
        EXPECT_NE(row->exec, nullptr) << row->option;
        EXPECT_EQ(row->paramIndices[0], CMD_INDEX_END) << row->option;
        EXPECT_EQ(row->moreIndices[0], CMD_INDEX_END) << row->option;
        EXPECT_EQ(row->option[0], '-') << row->option;
    }
    // Without this check an empty table would pass, as the loop would test nothing.
    EXPECT_GT(rows, 0u);
}

TEST_F(CommandTable, ReturnCodeTableCoversTheLibraryCodesInOrder) {
    EXPECT_STREQ(xrmRcNames[0].name, "XRMGT_MS_INVALID_COMMAND_CODE");
    EXPECT_EQ(xrmRcNames[0].code, 0x20000002u);
    EXPECT_STREQ(xrmRcNames[XRM_RC_NAME_ROWS - 1].name, "XRMGT_AENS_NOT_ENABLED");
    EXPECT_EQ(xrmRcNames[XRM_RC_NAME_ROWS - 1].code, 0x20000104u);
    // The row after the last code ends the table with a null name and XRM_RC_END_CODE; it is not
    // counted in XRM_RC_NAME_ROWS.
    EXPECT_EQ(xrmRcNames[XRM_RC_NAME_ROWS].name, nullptr);
    EXPECT_EQ(xrmRcNames[XRM_RC_NAME_ROWS].code, XRM_RC_END_CODE);
    int failedRows = 0;
    for (size_t i = 0; i < XRM_RC_NAME_ROWS; ++i) {
        if (xrmRcNames[i].code == 0x20000080u) ++failedRows;
        if (i > 0) {
            // Equal neighbours are allowed because two names share 0x20000080; a strict comparison
            // would fail on that pair.
            EXPECT_LE(xrmRcNames[i - 1].code, xrmRcNames[i].code) << xrmRcNames[i].name;
        }
    }
    EXPECT_EQ(failedRows, 2) << "XRMGT_FAILED and XRMGT_SETDDB_LOGO_FLASHFAIL share a code";
}

TEST_F(CommandTable, ReturnCodeListingPrintsEveryCodeOrTheMatchingOnes) {
    EXPECT_EQ(run({"-xrmrc"}), 0u);
    const std::vector<std::string> all = lines(capture_.text());
    // One line is printed per row, so the shared code is listed twice.
    ASSERT_EQ(all.size(), XRM_RC_NAME_ROWS);
    EXPECT_EQ(all[0], std::string("0x20000002 -> ") + XRGetErrorStringiSCSI(0x20000002u));

    capture_.clear();
    EXPECT_EQ(run({"-xrmrc", "busy"}), 0u);
    const std::vector<std::string> busy = lines(capture_.text());
    ASSERT_EQ(busy.size(), 3u) << capture_.text();
    // The filter ignores case, so each line is raised to upper case before the search. The cast to
    // unsigned char matters because toupper is undefined for negative values.
    for (const std::string &line : busy) {
        std::string upper = line;
        for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_NE(upper.find("BUSY"), std::string::npos) << line;
    }

    capture_.clear();
    // The capital X still finds the code printed as 0x20000104, and only that row.
    EXPECT_EQ(run({"-xrmrc", "0X20000104"}), 0u) << "the code takes part in the match";
    EXPECT_EQ(lines(capture_.text()).size(), 1u) << capture_.text();

    capture_.clear();
    EXPECT_EQ(run({"-xrmrc", "busy", "full"}), 100u);
    // A refusal may print an error, so the test looks for the arrow found in listing lines instead
    // of expecting no output.
    EXPECT_EQ(capture_.text().find(" -> "), std::string::npos);
}

TEST_F(CommandTable, InternalCodeListsTheBuildCodes) {
    // The extra word is ignored. Comparing the whole vector fixes the order and the number of
    // lines as well as their text.
    EXPECT_EQ(run({"-ic", "ignored"}), 0u);
    const std::vector<std::string> expected = {
        "Current IC: 1",         "IC: 1 -> CORE_WIN",      "IC: 2 -> CORE_LINTEL",
        "IC: 4 -> CORE_SUN",     "IC: 8 -> CORE_LIN_2_6", "IC: 10 -> CORE_SUN_x86",
        "IC: 20 -> CORE_LIN_2_6_PPC",
    };
    EXPECT_EQ(lines(capture_.text()), expected);
}

TEST_F(CommandTable, PlaceholdersAcceptAnyWords) {
    EXPECT_EQ(run({"-parity", "a", "b", "c"}), 0u);
    EXPECT_EQ(run({"-parityinfo"}), 0u);
    EXPECT_EQ(run({"-killsem", "x"}), 0u);
    // The capture is not cleared between the three runs, so this covers all of them.
    EXPECT_EQ(capture_.text(), "");
}

TEST_F(CommandTable, DisplayTestRewritesOneLineTwentyTimes) {
    // Must be in place before the command runs, as its record of the sleeps is compared at the
    // end.
    oss_test::SleepRecorder sleeps;
    EXPECT_EQ(run({"-rtest", "anything"}), 0u);
    const std::string out = capture_.text();
    // Searching backwards from position 0 can match only at the very start of the output.
    EXPECT_EQ(out.rfind("Starting test ...\n", 0), 0u) << out;
    EXPECT_NE(out.find("Testing display: 0 of 20\r"), std::string::npos);
    // The counter runs from 0 to 19, so twenty steps never show "20 of 20".
    EXPECT_NE(out.find("Testing display: 19 of 20\r"), std::string::npos);
    EXPECT_EQ(out.find("Testing display: 20 of 20"), std::string::npos);
    // Each counter line ends in a carriage return and stays on screen, so 63 blanks wipe it before
    // the closing text; the longest, "Testing display: 19 of 20", has 25 characters.
    EXPECT_NE(out.find(std::string(63, ' ') + "\rEnded test.\n"), std::string::npos);
    // One sleep of 500 per step. The parentheses matter: braces would make a vector of the two
    // numbers 20 and 500.
    EXPECT_EQ(sleeps.requests(), std::vector<uint64_t>(20, 500));
}

TEST_F(CommandTable, HelpPrintsTheUsageText) {
    EXPECT_EQ(run({"-h"}), 0u);
    const std::vector<std::string> out = lines(capture_.text());
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], "Usage:");
    size_t usageLines = 0;
    while (usageText[usageLines] != nullptr) ++usageLines;
    // Holds only while each usage entry is a single line; an entry with a newline inside would
    // print more lines than are counted here.
    EXPECT_EQ(out.size(), usageLines);
}

TEST_F(CommandTable, SwitchesAreMatchedWholeAndCaseSensitive) {
    // Each word is close to a real switch: -H and -IC differ from -h and -ic in case, -xrm is only
    // the beginning of -xrmrc, and -xrmrcx runs past it.
    for (const char *word : {"-H", "-xrm", "-xrmrcx", "-IC"}) {
        capture_.clear();
        EXPECT_EQ(run({word}), 100u) << word;
        EXPECT_NE(capture_.text().find(std::string("error searching for cmd ") + word + "\n"),
                  std::string::npos)
            << capture_.text();
    }
}

}  // namespace
