/*
 * Checks the printed catalogue of exit codes and the help text array it comes from. The fixture
 * points the trace output at a zeroed buffer, printExitCodes() writes into it, and the tests split
 * the result into lines to compare layout, wording and pauses. One test parses the lines back into
 * rows and holds them against the library's status table, so a status added or reworded in one
 * place shows up here. The interactive setting and the output buffer are shared by the whole
 * process, so the fixture resets both after each test.
 */
#include "cli/help_texts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/config_file.h"
#include "core/session_modes.h"
#include "core/trace.h"
#include "narl/narl.h"
#include "support/console_input.h"

namespace {

std::vector<std::string> splitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Shortens each run of blanks to one and keeps a single leading or trailing blank, so "a   b "
// becomes "a b ". Table messages are passed through it because the catalogue rejoins wrapped
// descriptions with one blank.
std::string collapseBlanks(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    return out;
}

class ExitCodesTest : public ::testing::Test {
protected:
    void SetUp() override {
        cfg_set_defaults();
        appTraceInit();
        paramSetInteractiveValue(nullptr);
        // The buffer starts as all zeros, so printedLines() can read it as a C string that ends
        // where the printing stopped.
        buffer_.assign(32768, '\0');
        appTraceSetOutputBuffer(buffer_.data(), buffer_.size());
    }
    void TearDown() override {
        // Output must be detached before the fixture object goes away, or later trace output would
        // be written into a destroyed buffer_.
        appTraceSetOutputBuffer(nullptr, 0);
        paramSetInteractiveValue(nullptr);
    }
    std::vector<std::string> printedLines() const { return splitLines(buffer_.c_str()); }

    std::string buffer_;
};

const char kPausePrompt[] = "Press the Enter key to continue.";

TEST_F(ExitCodesTest, PrintsTheCatalogueWithoutStopping) {
    EXPECT_EQ(printExitCodes(), 0);
    std::vector<std::string> lines = printedLines();
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines[0], "Return");
    EXPECT_EQ(lines[1], "Code    Name                    Description");
    EXPECT_EQ(lines[2].find_first_not_of('-'), std::string::npos);
    EXPECT_EQ(lines[3], "    0   CORE_STATUS_GOOD        Success ");
    EXPECT_EQ(lines[99], "  191   CORE_ERR_RESERVED_BY_OKT_191_0xBF_DO_NOT_USE Reserved - Not used.");
    for (const auto &line : lines) EXPECT_NE(line, kPausePrompt);
}

// Every catalogue row names a status of the status table, without the
// NARL_STATUS_ prefix, and describes it with the table's message.
TEST_F(ExitCodesTest, CatalogueFollowsTheStatusTable) {
    printExitCodes();
    std::vector<std::string> lines = printedLines();
    struct Row {
        std::string name, text;
    };
    // Rows are keyed by code, and last remembers the code whose description a continuation line
    // extends. Columns 0 to 4 hold the code, 5 to 7 are blank, the name starts at 8 and the text
    // normally at 32.
    std::map<uint32_t, Row> rows;
    uint32_t last = 0;
    for (size_t i = 3; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        ASSERT_GE(line.size(), 9u) << line;
        if (line.compare(0, 8, "        ") == 0) {
            // Continuation of the previous description, indented to its column.
            ASSERT_EQ(line.find_first_not_of(' '), 32u) << line;
            // This append overload takes a string and a start position, so it adds the line from
            // column 32 to its end.
            rows[last].text.append(" ").append(line, 32);
            continue;
        }
        last = static_cast<uint32_t>(std::stoul(line.substr(0, 5)));
        ASSERT_EQ(line.substr(5, 3), "   ") << line;
        size_t nameEnd = line.find(' ', 8);
        ASSERT_NE(nameEnd, std::string::npos) << line;
        std::string name = line.substr(8, nameEnd - 8);
        // A name that reaches column 32 pushes its text to the right with one blank between. The
        // 44-character name of code 191 ends at column 52, so its text starts at 53.
        size_t textStart = nameEnd < 32 ? 32 : nameEnd + 1;
        ASSERT_EQ(line.find_first_not_of(' ', nameEnd), textStart) << line;
        rows[last] = {name, line.substr(textStart)};
    }
    // Of the 100 lines, 3 are heading; with 82 different codes and none repeated, the other 15
    // continue a description.
    ASSERT_EQ(rows.size(), 82u);
    EXPECT_EQ(rows[0].name, "CORE_STATUS_GOOD");
    EXPECT_EQ(rows[0].text, "Success ");
    EXPECT_EQ(rows[191].text, "Reserved - Not used.");
    EXPECT_EQ(rows[171].text, "Reserved - Not used.");

    uint32_t count = 0;
    const NARL_STATUS_ENTRY *table = narl_GetStatusTable(&count);
    // The first and the last table entry are left out. The loop also ends at the first code above
    // 191, so it compares everything up to there only while the table is in ascending order.
    for (uint32_t i = 1; i + 1 < count; ++i) {
        uint32_t code = table[i].code;
        if (code > 191) break;
        ASSERT_TRUE(rows.count(code)) << code;
        EXPECT_EQ("NARL_STATUS_" + rows[code].name, table[i].name) << code;
        // The text of code 191 is pinned literally above instead of being taken from the table;
        // its name is still compared.
        if (code != 191) {
            EXPECT_EQ(rows[code].text, collapseBlanks(table[i].message)) << code;
        }
    }
}

TEST_F(ExitCodesTest, InteractiveUsePausesAfterEveryTwentiethLine) {
    paramSetInteractiveValue("on");
    testsupport::ConsoleInput console("\n\n\n\n\nleft over\n");
    printExitCodes();
    std::vector<std::string> lines = printedLines();
    // 100 catalogue lines and 5 prompts. Each prompt shifts what follows by one, so the pauses
    // fall on every 21st printed line: indexes 20, 41, 62, 83 and 104.
    ASSERT_EQ(lines.size(), 105u);
    std::vector<size_t> pauses;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == kPausePrompt) pauses.push_back(i);
    // After catalogue lines 20, 40, 60, 80 and 100.
    EXPECT_EQ(pauses, (std::vector<size_t>{20, 41, 62, 83, 104}));
    // Each pause took exactly one line of input.
    char rest[64] = {};
    // Five empty lines were fed for five pauses, so the sixth must still be waiting in stdin.
    ASSERT_NE(std::fgets(rest, sizeof(rest), stdin), nullptr);
    EXPECT_STREQ(rest, "left over\n");
}

TEST_F(ExitCodesTest, EndOfInputDoesNotStopTheListing) {
    paramSetInteractiveValue("on");
    // With nothing fed, every pause meets the end of input at once; the listing must neither hang
    // nor break off, so all 105 lines appear.
    testsupport::ConsoleInput console;
    printExitCodes();
    EXPECT_EQ(printedLines().size(), 105u);
}

TEST(ErrorInfoText, ReturnLineIsFoundOnlyWhenExact) {
    const char *const text[] = {
        "Return Codes for non-interactive mode commands",
        "",
        "    -h:",
        "       CORE_ERR_INV",
        "Returns",
        "Return",
        "Code    Name                    Description",
        nullptr,
    };
    // Entry 0 merely begins with the word and entry 4 is longer by one letter, so a prefix match
    // would stop too early; the exact match is entry 5.
    size_t index = 99;
    ASSERT_TRUE(narl::help::findReturnCodeStart(text, &index));
    EXPECT_EQ(index, 5u);

    const char *const noCatalogue[] = {"Return Codes for non-interactive mode commands", nullptr};
    index = 99;
    EXPECT_FALSE(narl::help::findReturnCodeStart(noCatalogue, &index));
    // On failure the index keeps the caller's value, which the preset 99 makes visible.
    EXPECT_EQ(index, 99u);

    ASSERT_TRUE(narl::help::findReturnCodeStart(errorInfo, &index));
    EXPECT_STREQ(errorInfo[index], "Return");
}

TEST(ErrorInfoText, LinesHoldNoLineFeeds) {
    for (size_t i = 0; errorInfo[i] != nullptr; ++i) {
        EXPECT_EQ(std::strchr(errorInfo[i], '\n'), nullptr) << i;
    }
}

}  // namespace
