/*
 * Drives the menu engine with typed input and compares the captured console text and a log of
 * handler calls. A run shows the screen, reads a selection, asks for the option rows the chosen
 * item lists, calls its handler and starts again, until a handler clears the menu's running field
 * or the input ends. Handlers take no arguments, so the option table, the log and the pointer to
 * the current menu are globals that the fixture sets up for each test. The typed text must also
 * hold a line for each pause after an error, or the next answer is swallowed.
 */
#include "framework/menu_engine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "core/config_file.h"
#include "narl/narl.h"
#include "support/console_input.h"

namespace {

using framework_test::ConsoleTest;

// ---- option table: -I (kept port instance), -TGT (number), -FWFILE (text) ----

enum Row : uint32_t { ROW_I, ROW_TGT, ROW_FWFILE };

paramEntry_t options[4];

uint32_t readI() { return paramReadValue(options, ROW_I); }
// Accepts 0 to 31, so the answer 40 is read as a number and then refused here. A value must have
// been stored first, as the pointer is not tested.
uint32_t checkI() {
    uint32_t value = 0;
    std::memcpy(&value, options[ROW_I].value, sizeof value);
    return value < 32 ? 0 : 100;
}
uint32_t readTGT() { return paramReadValue(options, ROW_TGT); }
uint32_t readFWFILE() { return paramReadValue(options, ROW_FWFILE); }

paramEntry_t optionRow(uint32_t id, const char *name, const char *description, uint32_t type,
                       paramReadFn read, paramCheckFn check) {
    return {id, name, nullptr, description, nullptr, type, 0, read, nullptr, check, nullptr,
            nullptr, nullptr, PARAM_FLAGS_NOT_SETTABLE, 0, 0};
}

// ---- menu items --------------------------------------------------------------------

std::vector<std::string> calls;
// The menu that exitMenu stops. It has to follow the menu that is running, so a handler that opens
// another menu must switch it.
menuRecord_t *current = nullptr;

std::string valueText(Row row) {
    if (options[row].value == nullptr) return "-";
    if (paramKind(options[row].type) == PARAM_KIND_TEXT)
        return static_cast<const char *>(options[row].value);
    uint32_t n = 0;
    std::memcpy(&n, options[row].value, sizeof n);
    return std::to_string(n);
}

// Each N makes its own function, because a handler gets no argument that could tell the items
// apart. The option values are logged during the call, since the engine frees those that are not
// kept once the item is done.
template <int N>
uint32_t item() {
    calls.push_back("item " + std::to_string(N) + " I=" + valueText(ROW_I) +
                    " TGT=" + valueText(ROW_TGT) + " FW=" + valueText(ROW_FWFILE));
    return 100;  // handlers' results are not looked at
}
uint32_t refresh() {
    calls.push_back("refresh");
    return 0;
}
uint32_t exitMenu() {
    calls.push_back("exit");
    current->running = 0;
    return 0;
}
// Traced as a result, so it disappears with result output off while the title and items stay.
void header() { APP_TRACE(TRACE_RESULT, "HEADER\n"); }

// The id starts at 0, meaning not yet numbered. The end mark is added after the given indices, so
// at most CMD_INDEX_COUNT - 1 of them leave room for it.
cmdEntry_t menuItem(const char *key, const char *label, cmdExecFn exec,
                    std::vector<uint32_t> indices = {}, uint64_t flags = 0x3f) {
    cmdEntry_t row{0, key, "KEY", label, {}, {CMD_INDEX_END}, exec, nullptr, flags};
    indices.push_back(CMD_INDEX_END);
    for (size_t i = 0; i < indices.size() && i < CMD_INDEX_COUNT; ++i)
        row.paramIndices[i] = indices[i];
    return row;
}

class MenuEngineTest : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        // Must follow the base SetUp, which resets the configuration to its defaults.
        cfg_get_record()->clearScreen.value = 0;
        options[ROW_I] = optionRow(ROW_I, "-I", "Select an HBA Port Index ", PARAM_KIND_INSTANCE,
                                   readI, checkI);
        options[ROW_TGT] = optionRow(ROW_TGT, "-TGT", "Target ID to operate on",
                                     PARAM_KIND_NUMBER, readTGT, nullptr);
        options[ROW_FWFILE] = optionRow(ROW_FWFILE, "-FWFILE", "Firmware File Name",
                                        PARAM_KIND_TEXT, readFWFILE, nullptr);
        options[3] = optionRow(PARAM_END_ID, "-y", nullptr, 0, nullptr, nullptr);
        menuSetParamTable(options);

        // Masks 0x3f and 0x01 belong to this build and 0x02 does not, so index 6 gets no number.
        // Indexes 0 to 5 become 1 to 6, and from index 7 on, number and index are equal. The items
        // are rebuilt for each test because a run writes the numbers into them.
        items_ = {
            menuItem("NOTused", "First", item<1>),
            menuItem("NOTused", "Pick a port", item<2>, {ROW_I}),
            menuItem("notUsed", "Third", item<3>),
            menuItem("NOTused", "Target and port", item<4>, {ROW_TGT, ROW_I}),
            menuItem("NOTused", "Firmware", item<5>, {ROW_FWFILE}),
            menuItem("NOTused", "Install driver", item<6>, {}, 0x01),
            menuItem("NOTused", "Other build only", item<99>, {}, 0x02),
            menuItem("NOTused", "Seventh", item<7>),
            menuItem("NOTused", "Eighth", item<8>),
            menuItem("R", "Refresh", refresh),
            menuItem("E", "Exit", exitMenu),
            CMD_END_ROW,
        };
        menu_ = {"tavex Test Menu", "Test Menu", "enter selection", 0, 0, header,
                 items_.data(), nullptr, "End Of Table"};
        current = &menu_;
        calls.clear();
    }
    // paramFreeValues leaves kept kinds alone, and the next SetUp overwrites the row, so without
    // the changed type the instance value would leak.
    void TearDown() override {
        options[ROW_I].type = PARAM_KIND_NUMBER;  // let the kept instance go too
        paramFreeValues(options);
        menuSetParamTable(nullptr);
        ConsoleTest::TearDown();
    }
    size_t count(const std::string &text) const {
        std::string out = output();
        size_t n = 0;
        for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
        return n;
    }

    std::vector<cmdEntry_t> items_;
    menuRecord_t menu_{};
};

const char *const kScreen =
    "Test Menu\n"
    "\n"
    "HEADER\n"
    "\n"
    " 1. First\n"
    " 2. Pick a port\n"
    " 3. Third\n"
    " 4. Target and port\n"
    " 5. Firmware\n"
    " 6. Install driver\n"
    " 7. Seventh\n"
    " 8. Eighth\n"
    " 9. Refresh\n"
    "10. Exit\n"
    "enter selection: ";

TEST_F(MenuEngineTest, NumbersTheItemsOfThisBuildAndShowsThem) {
    input("E\n");
    EXPECT_EQ(menuRun(&menu_), 0u);
    EXPECT_EQ(output(), kScreen);
    EXPECT_EQ(items_[6].id, 0u);  // not of this build: never numbered nor shown
    EXPECT_EQ(menu_.numbered, 1u);

    // A later run keeps the numbers, even after an item changed its mask.
    items_[6].flags = 0x3f;
    // The mask matters only while the items are being numbered: numbered is 1 by now, so the item
    // keeps id 0 and stays hidden.
    clearOutput();
    input("10\n");
    EXPECT_EQ(menuRun(&menu_), 0u);
    EXPECT_EQ(output(), kScreen);
    EXPECT_EQ(calls, (std::vector<std::string>{"exit", "exit"}));
}

// 0 must not find the item left with id 0, and 4294967297, which is 2^32 + 1, must not wrap to
// item 1. NOTused is a placeholder key shared by several items, so typing it selects none of them.
// Keys match in either case, and the carriage return after r is stripped before the comparison.
TEST_F(MenuEngineTest, SelectionByNumberOrKey) {
    input("E\n");
    ASSERT_EQ(menuRun(&menu_), 0u);  // numbers the items
    struct Case {
        const char *line;
        int item;  // index into items_, -1 for no match
    } const cases[] = {
        {"10", 10},         {"e", 10},       {"E", 10},          {"07", 7},
        {"7", 7},           {"r\r", 9},      {"6", 5},           {"0", -1},
        {"11", -1},         {"4294967295", -1}, {"4294967297", -1}, {"99999999999999999999", -1},
        {"null cmd", -1},   {"NULL CMD", -1}, {"notused", -1},   {"NOTused", -1},
        {"", -1},           {" 1", -1},      {"1x", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("line '") + c.line + "'");
        input(std::string(c.line) + "\n");
        // A non-null start value shows that a failed selection sets the pointer to null itself.
        cmdEntry_t *chosen = reinterpret_cast<cmdEntry_t *>(1);
        uint32_t result = menuGetSelection(&menu_, &chosen);
        if (c.item < 0) {
            EXPECT_EQ(result, MENU_NO_MATCH);
            EXPECT_EQ(chosen, nullptr);
        } else {
            EXPECT_EQ(result, NARL_STATUS_SUCCESS);
            EXPECT_EQ(chosen, &items_[static_cast<size_t>(c.item)]);
        }
    }
    input("");
    cmdEntry_t *chosen = nullptr;
    EXPECT_EQ(menuGetSelection(&menu_, &chosen), NARL_STATUS_CORE_ERR_INV);
}

// The second line is used up by the pause after the invalid x, so it is not taken as a selection.
// The three screens are the first one, the one after the pause and the one after item 3.
TEST_F(MenuEngineTest, InvalidChoicePrintsAndPausesThenAsksAgain) {
    input("x\nanything\n3\nE\n");
    EXPECT_EQ(menuRun(&menu_), 0u);
    EXPECT_EQ(calls, (std::vector<std::string>{"item 3 I=- TGT=- FW=-", "exit"}));
    EXPECT_NE(output().find("enter selection: Error: Invalid input.\n"
                            "Press the Enter key to continue.\nTest Menu\n"),
              std::string::npos)
        << output();
    EXPECT_EQ(count("Test Menu\n"), 3u);  // with clear screen off, one screen below the other
}

TEST_F(MenuEngineTest, PromptsForTheItemsRowsBeforeTheHandler) {
    input("2\n5\n5\nfw.bin\n1\nE\n");
    EXPECT_EQ(menuRun(&menu_), 0u);
    // -I is a kept kind and stays for the next item; the file name is freed.
    EXPECT_EQ(calls, (std::vector<std::string>{"item 2 I=5 TGT=- FW=-",
                                               "item 5 I=5 TGT=- FW=fw.bin",
                                               "item 1 I=5 TGT=- FW=-", "exit"}));
    std::string out = output();
    EXPECT_NE(out.find("enter selection: Select an HBA Port Index  : Test Menu"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("enter selection: Firmware File Name : Test Menu"), std::string::npos);
}

// In each case the line after the refused answer ends the pause and E leaves the menu, so the
// input must be used up exactly.
TEST_F(MenuEngineTest, RefusedAnswerPrintsTheErrorAndSkipsTheHandler) {
    struct Case {
        const char *input;
        const char *notPrompted;  // a later row that must not be asked
    } const cases[] = {
        {"2\n\n\nE\n", nullptr},                     // empty answer: no digits
        {"2\n40\n\nE\n", nullptr},                   // refused by the row's check
        {"4\nabc\n\nE\n", "Select an HBA Port Index"},  // first of two rows refused
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        calls.clear();
        clearOutput();
        input(c.input);
        EXPECT_EQ(menuRun(&menu_), 0u);
        EXPECT_EQ(calls, (std::vector<std::string>{"exit"}));
        std::string out = output();
        EXPECT_NE(out.find("rc=100 (0x64)\nPress the Enter key to continue.\n"),
                  std::string::npos)
            << out;
        if (c.notPrompted != nullptr) {
            EXPECT_EQ(out.find(c.notPrompted), std::string::npos);
        }
        EXPECT_EQ(restOfInput(), "");
    }
}

// Item 4 lists the target row before the port row, so 12 goes to -TGT and 3 to -I.
TEST_F(MenuEngineTest, SecondRowIsAskedAfterAnAcceptedFirst) {
    input("4\n12\n3\nE\n");
    EXPECT_EQ(menuRun(&menu_), 0u);
    EXPECT_EQ(calls, (std::vector<std::string>{"item 4 I=3 TGT=12 FW=-", "exit"}));
    EXPECT_EQ(options[ROW_TGT].value, nullptr);  // freed after the item
}

// Wherever the input ends, the run returns the error status and clears running. The item 3 line
// can come only from the second input; the others reach no handler.
TEST_F(MenuEngineTest, EndOfInputLeavesTheMenu) {
    const char *const inputs[] = {
        "",        // at the selection
        "3\n",     // after an item
        "2\n",     // at an item's prompt: the handler never runs
        "4\n1\n",  // between two prompts of one item
        "x\n",     // at the pause after an invalid choice
        "2\nq\n",  // at the pause after a refused answer
    };
    for (const char *text : inputs) {
        SCOPED_TRACE(text);
        calls.clear();
        input(text);
        EXPECT_EQ(menuRun(&menu_), NARL_STATUS_CORE_ERR_INV);
        EXPECT_EQ(menu_.running, 0u);
        for (const std::string &call : calls) EXPECT_EQ(call, "item 3 I=- TGT=- FW=-");
    }
}

// A submenu run from a handler: its exit returns to the outer menu, and end
// of input inside it ends both.
cmdEntry_t subItems[] = {
    menuItem("E", "Exit", [] {
        calls.push_back("sub exit");
        current->running = 0;
        return 0u;
    }),
    CMD_END_ROW,
};
menuRecord_t subMenu = {"tavex Sub Menu", "Sub Menu", "enter selection", 0, 0, nullptr,
                        subItems, nullptr, "End Of Table"};
menuRecord_t *outerMenu = nullptr;

// Switches current for the length of the inner run, so that Exit stops the right menu on each
// level. The inner result is dropped: at end of input the outer menu meets the same end at its own
// next read.
uint32_t runSubMenu() {
    current = &subMenu;
    menuRun(&subMenu);
    current = outerMenu;
    return 0;
}

TEST_F(MenuEngineTest, SubmenusNest) {
    items_[0].exec = runSubMenu;
    outerMenu = &menu_;
    input("1\n1\n3\nE\n");
    EXPECT_EQ(menuRun(&menu_), 0u);
    EXPECT_EQ(calls, (std::vector<std::string>{"sub exit", "item 3 I=- TGT=- FW=-", "exit"}));
    EXPECT_NE(output().find("Sub Menu\n\n 1. Exit\nenter selection: "), std::string::npos);

    calls.clear();
    input("1\n");
    EXPECT_EQ(menuRun(&menu_), NARL_STATUS_CORE_ERR_INV);
    EXPECT_TRUE(calls.empty());
}

// The run may lift the output switches only for its own text: afterwards the trace level is still
// 50 and the override 0. The 8 characters cut from the expected screen are HEADER and two line
// ends.
TEST_F(MenuEngineTest, MenusReachTheConsoleWithResultOutputOff) {
    appConfig_t *config = cfg_get_record();
    config->resultConsole.value = 0;
    config->traceLevel.value = 50;
    input("E\n");
    APP_TRACE(TRACE_RESULT, "result line\n");
    EXPECT_EQ(menuRun(&menu_), 0u);
    // Title, items and prompt pass; the header and results follow the switches.
    std::string expected = kScreen;
    expected.erase(expected.find("HEADER\n\n"), 8);
    EXPECT_EQ(output(), expected);
    EXPECT_EQ(config->traceLevel.value, 50u);
    EXPECT_EQ(config->menuOverride, 0u);
}

// Five bytes hold four characters and the terminator, so abcdefgh is cut to abcd. The rest of that
// line has to be thrown away, or the next read would return efgh instead of the empty line.
// Reading past the end repeats the error and leaves an empty string.
TEST(MenuReadLine, StripsLineEndsAndDiscardsTheRestOfLongLines) {
    testsupport::ConsoleInput console("abcdefgh\r\n\nlast");
    char buffer[5];
    EXPECT_EQ(menuReadLine(buffer, sizeof buffer), NARL_STATUS_SUCCESS);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(menuReadLine(buffer, sizeof buffer), NARL_STATUS_SUCCESS);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(menuReadLine(buffer, sizeof buffer), NARL_STATUS_SUCCESS);  // unended last line
    EXPECT_STREQ(buffer, "last");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(menuReadLine(buffer, sizeof buffer), NARL_STATUS_CORE_ERR_INV);
        EXPECT_STREQ(buffer, "");
    }
}

TEST(MenuToUpper, UpperCasesInPlace) {
    char text[] = "null cmd-e7\xE9";
    menuToUpper(text);
    EXPECT_STREQ(text, "NULL CMD-E7\xE9");
    menuToUpper(nullptr);
}

// Standard output on a terminal: the clear-screen switch decides whether
// each screen starts with the clear sequence.
std::string screenOnTerminal(uint32_t clearScreen, menuRecord_t *menu) {
    // A pseudo-terminal takes the place of standard output. The menu text goes to the capture
    // buffer, so the terminal gets only the clear sequence and the marker. If no terminal can be
    // opened, the returned text fails the caller's comparison.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "no pty";
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) return "no pty";
    // Text still buffered by stdio has to leave before the descriptor is swapped, or it would come
    // out on the terminal. For the same reason the marker is flushed before standard output is put
    // back.
    std::fflush(stdout);
    int savedStdout = dup(STDOUT_FILENO);
    dup2(slave, STDOUT_FILENO);
    cfg_get_record()->clearScreen.value = clearScreen;
    menuDisplay(menu);
    std::printf("#");  // marks the end of what the display wrote
    std::fflush(stdout);
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);
    close(slave);
    std::string seen;
    char chunk[256];
    // One read may return just part of the text, so reading goes on until the marker. The 5 second
    // limit keeps a missing marker from hanging the test; what was seen so far is then returned.
    while (seen.find('#') == std::string::npos) {
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 5000) <= 0) break;
        ssize_t n = read(master, chunk, sizeof chunk);
        if (n <= 0) break;
        seen.append(chunk, static_cast<size_t>(n));
    }
    close(master);
    return seen;
}

TEST_F(MenuEngineTest, ClearsTheScreenOnlyWhenConfigured) {
    EXPECT_EQ(screenOnTerminal(1, &menu_), "\033[H\033[2J#");
    EXPECT_EQ(screenOnTerminal(0, &menu_), "#");
    EXPECT_EQ(count("Test Menu\n"), 2u);  // the menu itself went to the capture
}

}  // namespace
