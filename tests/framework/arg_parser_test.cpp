/*
 * Checks how parseArgs walks a command line: which words become option values, which one names the
 * command, which are handed on as positional words, and what comes back. The option and command
 * tables hold fake accessors and handlers that append to one shared log, so a test can compare the
 * exact order of calls. The fixture registers the two command arrays before each test and frees
 * the option values after it, since the tables outlive a single test. Values set by one parse stay
 * in the rows for the next parse of the same test.
 */
#include "framework/arg_parser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console_fixture.h"

namespace {

using framework_test::ConsoleTest;

// ---- a small option table ------------------------------------------------------

enum Row : uint32_t { ROW_I, ROW_IP, ROW_CNT, ROW_PA, ROW_U, ROW_FAIL, ROW_END };

uint32_t setI(const char *t);
uint32_t checkI();
uint32_t setIP(const char *t);
uint32_t checkIP();
uint32_t setCNT(const char *t);
uint32_t checkCNT();
uint32_t setPA(const char *t);
uint32_t checkPA();
uint32_t setFAIL(const char *t);
uint32_t checkFAIL();

paramEntry_t optionRow(uint32_t id, const char *name, uint32_t type, paramSetFn set,
                       paramCheckFn check) {
    return {id, name, nullptr, name, nullptr, type, 0, nullptr, set, check, nullptr, nullptr,
            nullptr, PARAM_FLAGS_NOT_SETTABLE, 0, 0};
}

// Rows stand in the order of the Row enum, because setRow and checkRow index the table by it; a
// row put in the middle needs its enumerator in the same place.
paramEntry_t options[] = {
    optionRow(ROW_I, "-I", PARAM_KIND_INSTANCE, setI, checkI),
    optionRow(ROW_IP, "-IP", PARAM_KIND_TEXT, setIP, checkIP),
    optionRow(ROW_CNT, "-CNT", PARAM_KIND_NUMBER, setCNT, checkCNT),
    optionRow(ROW_PA, "-PA", PARAM_KIND_SWITCH_KEPT, setPA, checkPA),
    optionRow(ROW_U, "-U", PARAM_KIND_OWNED, nullptr, nullptr),  // no set: not for the command line
    optionRow(ROW_FAIL, "-FAIL", PARAM_KIND_NUMBER, setFAIL, checkFAIL),
    optionRow(PARAM_END_ID, "-y", 0, nullptr, nullptr),
};

// Calls seen by the accessors, in order: "set -CNT 5", "check -CNT".
std::vector<std::string> calls;

// The call is logged before the value is converted, so a refused word still leaves its set line.
// The status of paramSetValue goes back to the parser unchanged.
uint32_t setRow(Row row, const char *text) {
    calls.push_back(std::string("set ") + options[row].name + " " + (text ? text : "(null)"));
    return paramSetValue(text, options[row].type, &options[row].value);
}
// Succeeds once the row holds a value. The parser calls it after a set for -CNT and -IP but not
// for the switch -PA, as the expected logs show.
uint32_t checkRow(Row row) {
    calls.push_back(std::string("check ") + options[row].name);
    return options[row].value != nullptr ? 0 : 100;
}
uint32_t setI(const char *t) { return setRow(ROW_I, t); }
uint32_t checkI() { return checkRow(ROW_I); }
uint32_t setIP(const char *t) { return setRow(ROW_IP, t); }
uint32_t checkIP() { return checkRow(ROW_IP); }
uint32_t setCNT(const char *t) { return setRow(ROW_CNT, t); }
uint32_t checkCNT() { return checkRow(ROW_CNT); }
uint32_t setPA(const char *t) { return setRow(ROW_PA, t); }
uint32_t checkPA() { return checkRow(ROW_PA); }
uint32_t setFAIL(const char *t) { return setRow(ROW_FAIL, t); }
uint32_t checkFAIL() {
    checkRow(ROW_FAIL);
    return 100;  // refuses every value
}

// ---- command rows ------------------------------------------------------------------

std::vector<std::string> paramsWords;
uint32_t paramsResult = 0;

uint32_t recordParams(const char *name, uint32_t count, char **words) {
    std::string seen = std::string("params ") + name;
    for (uint32_t i = 0; i < count; ++i) seen += std::string(" ") + words[i];
    calls.push_back(seen);
    paramsWords.assign(words, words + count);
    return paramsResult;
}
uint32_t pinfoParams(uint32_t count, char **words) { return recordParams("-pinfo", count, words); }
// 7 differs from the success value 0 and the parser's error 100, so a parse that returns 7 has
// passed on the handler's own result.
uint32_t pinfoExec() {
    calls.push_back("exec -pinfo");
    return 7;
}
uint32_t verExec() {
    calls.push_back("exec -ver");
    return 0;
}
uint32_t generalExec() {
    calls.push_back("exec -g");
    return 0;
}

cmdEntry_t commandRow(uint32_t id, const char *option, cmdExecFn exec, cmdParamsFn params,
                      uint64_t flags) {
    return {id, option, "KEY", "label", {CMD_INDEX_END}, {CMD_INDEX_END}, exec, params, flags};
}

cmdEntry_t commands[] = {
    commandRow(28, "-pinfo", pinfoExec, pinfoParams, 0x3f),
    commandRow(18, "-ver", verExec, nullptr, 0x3f),
    commandRow(99, "-mac", verExec, nullptr, 0x04),  // mask of another build: still accepted
    CMD_END_ROW,
};
// R and E have no leading dash: on a command line they count as positional words and do not select
// these rows.
cmdEntry_t hostMenuItems[] = {
    commandRow(0, "-g", generalExec, nullptr, 0x3f),
    commandRow(0, "R", verExec, nullptr, 0x3f),
    commandRow(0, "E", verExec, nullptr, 0x3f),
    CMD_END_ROW,
};

class ArgParserTest : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        cmdEntry_t *arrays[] = {commands, hostMenuItems};
        ASSERT_EQ(cmdTableListRegister(arrays, 2), 0u);
        calls.clear();
        paramsWords.clear();
        paramsResult = 0;
    }
    // The option table is global, so values are freed and nulled here; a stale pointer would make
    // checkRow succeed without a set in the next test. The -U row has no set function and holds
    // nothing to free.
    void TearDown() override {
        for (paramEntry_t &row : options)
            if (row.id != PARAM_END_ID && row.type != PARAM_KIND_OWNED) {
                std::free(row.value);
                row.value = nullptr;
            }
        cmdTableListClear();
        ConsoleTest::TearDown();
    }
    // Puts the program name in front, then points argv into storage_. The strings are all in place
    // before the first pointer is taken, since later growth of the vector could leave the pointers
    // dangling.
    uint32_t parse(std::vector<std::string> words) {
        words.insert(words.begin(), "tavex");
        storage_ = words;
        std::vector<char *> argv;
        for (std::string &w : storage_) argv.push_back(w.data());
        return parseArgs(static_cast<int32_t>(argv.size()), argv.data(), options);
    }
    static uint32_t number(Row row) {
        uint32_t n = 0;
        std::memcpy(&n, options[row].value, sizeof n);
        return n;
    }
    std::vector<std::string> storage_;
};

using Calls = std::vector<std::string>;

// Options are applied during the walk and the command runs after it: in the last case -CNT is set
// to 2 before params sees 5, although -pinfo came first. Positional words may stand on either side
// of the command.
TEST_F(ArgParserTest, RunsParamsThenExecWithPositionalWordsInOrder) {
    struct Case {
        std::vector<std::string> words;
        Calls calls;
    } const cases[] = {
        {{"-pinfo", "0"}, {"params -pinfo 0", "exec -pinfo"}},
        {{"0", "-pinfo"}, {"params -pinfo 0", "exec -pinfo"}},
        {{"1", "-pinfo", "tgt", "x"}, {"params -pinfo 1 tgt x", "exec -pinfo"}},
        {{"-PA", "3", "-pinfo"}, {"set -PA on", "params -pinfo 3", "exec -pinfo"}},
        {{"-pinfo", "-CNT", "2", "5"}, {"set -CNT 2", "check -CNT", "params -pinfo 5", "exec -pinfo"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words.front() + " ...");
        calls.clear();
        EXPECT_EQ(parse(c.words), 7u);
        EXPECT_EQ(calls, c.calls);
    }
}

// -PA takes no word from the line: the text "on" is supplied for it and stored as 1. The second
// -CNT replaces 5 with 0007, which reads back as 7.
TEST_F(ArgParserTest, OptionValueReplacedAndSwitchConsumesNoWord) {
    EXPECT_EQ(parse({"-CNT", "5", "-PA", "-CNT", "0007", "-ver", "-PA"}), 0u);
    EXPECT_EQ(calls, (Calls{"set -CNT 5", "check -CNT", "set -PA on", "set -CNT 0007",
                            "check -CNT", "set -PA on", "exec -ver"}));
    EXPECT_EQ(number(ROW_CNT), 7u);
    EXPECT_EQ(number(ROW_PA), 1u);
}

TEST_F(ArgParserTest, DashWordAfterAnOptionIsItsValue) {
    // -pinfo is the text value of -IP, so the vector names no command.
    EXPECT_EQ(parse({"-IP", "-pinfo"}), 0u);
    EXPECT_STREQ(static_cast<char *>(options[ROW_IP].value), "-pinfo");
    EXPECT_EQ(calls, (Calls{"set -IP -pinfo", "check -IP"}));
    EXPECT_NE(output().find("Error on cmdline\n"), std::string::npos);
}

// A set or check may have run before the error was met, so only params and exec lines are ruled
// out. 4294967297 is 2^32 + 1 and would pass as instance 1 if cut to 32 bits. -ver fails after
// -pinfo because one command has been found already.
TEST_F(ArgParserTest, BadVectorsFailWith100AndRunNothing) {
    struct Case {
        std::vector<std::string> words;
        const char *message;
    } const cases[] = {
        {{"-pinfo", "-ver"}, "error searching for cmd -ver\n"},
        {{"-pinfo", "0", "-pinfo"}, "error searching for cmd -pinfo\n"},
        {{"-zz", "-pinfo"}, "error searching for cmd -zz\n"},
        {{"-G"}, "error searching for cmd -G\n"},
        {{"-pinfo", "-CNT"}, "error searching for param\n"},   // no value left
        {{"-I", "-pinfo"}, "error searching for param\n"},     // not an instance
        {{"-CNT", "-5", "-pinfo"}, "error searching for param\n"},
        {{"-I", "4294967297", "-pinfo"}, "error searching for param\n"},
        {{"-FAIL", "1", "-pinfo"}, "error searching for param\n"},
        {{"-U", "x", "-pinfo"}, "error searching for param\n"},  // row has no set function
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words.front() + " " + c.message);
        calls.clear();
        clearOutput();
        EXPECT_EQ(parse(c.words), 100u);
        for (const std::string &call : calls) EXPECT_EQ(call.rfind("params", 0), std::string::npos);
        for (const std::string &call : calls) EXPECT_EQ(call.rfind("exec", 0), std::string::npos);
        std::string out = output();
        size_t message = out.find(c.message);
        EXPECT_NE(message, std::string::npos) << out;
        EXPECT_NE(out.find("Error on cmdline\n", message), std::string::npos) << out;
    }
    EXPECT_EQ(options[ROW_U].value, nullptr);
}

TEST_F(ArgParserTest, WalkGoesOnAfterAnErrorAndKeepsEarlierValues) {
    EXPECT_EQ(parse({"-CNT", "4", "-zz", "-IP", "host"}), 100u);
    EXPECT_EQ(number(ROW_CNT), 4u);
    EXPECT_STREQ(static_cast<char *>(options[ROW_IP].value), "host");
}

// Having no command is reported but is not a failure: the result is 0, also for a count of 0 with
// a null argument array.
TEST_F(ArgParserTest, NoCommandPrintsErrorOnCmdlineAndReturns0) {
    for (const std::vector<std::string> &words :
         {std::vector<std::string>{}, {"E"}, {"0", "R"}, {"-CNT", "3"}}) {
        clearOutput();
        EXPECT_EQ(parse(words), 0u);
        EXPECT_NE(output().find("Error on cmdline\n"), std::string::npos);
    }
    EXPECT_TRUE(paramsWords.empty());
    EXPECT_EQ(parseArgs(0, nullptr, options), 0u);
}

// 113 comes back as it is and without the command line message, since the words themselves were
// parsed without error.
TEST_F(ArgParserTest, ParamsFailureIsReturnedAndExecSkipped) {
    paramsResult = 113;
    EXPECT_EQ(parse({"-pinfo", "9"}), 113u);
    EXPECT_EQ(calls, (Calls{"params -pinfo 9"}));
    EXPECT_EQ(output().find("Error on cmdline"), std::string::npos);
}

TEST_F(ArgParserTest, MenuArraysAndEveryPlatformMaskAreSearched) {
    EXPECT_EQ(parse({"-g", "ignored"}), 0u);
    EXPECT_EQ(parse({"-mac"}), 0u);
    EXPECT_EQ(calls, (Calls{"exec -g", "exec -ver"}));
}

// The limit counts words on both sides of the command: 64 before -pinfo pass, and one more after
// it makes 65, which fails before params is called.
TEST_F(ArgParserTest, PositionalWordsAreLimitedTo64) {
    std::vector<std::string> words(64, "w");
    words.push_back("-pinfo");
    EXPECT_EQ(parse(words), 7u);
    EXPECT_EQ(paramsWords.size(), 64u);

    words.push_back("extra");
    calls.clear();
    EXPECT_EQ(parse(words), 100u);
    EXPECT_TRUE(calls.empty());
}

TEST_F(ArgParserTest, WithoutTheCommandListEverySwitchIsUnknown) {
    cmdTableListClear();
    EXPECT_EQ(allCmdTbl, nullptr);
    EXPECT_EQ(parse({"-ver"}), 100u);
    EXPECT_TRUE(calls.empty());
}

// Both arrays hold -x and the row of the first one wins. The out pointer is also an input: it must
// be null on entry, or the search is refused.
TEST_F(ArgParserTest, FindCmdSearchesTheListInOrderBeforeTheEndRow) {
    cmdEntry_t first[] = {commandRow(1, "-x", verExec, nullptr, 0x3f), CMD_END_ROW};
    cmdEntry_t second[] = {commandRow(2, "-x", generalExec, nullptr, 0x3f), CMD_END_ROW};
    cmdEntry_t *arrays[] = {first, second};
    ASSERT_EQ(cmdTableListRegister(arrays, 2), 0u);
    cmdEntry_t *found = nullptr;
    EXPECT_EQ(parseArgsFindCmd("-x", &found), 0u);
    EXPECT_EQ(found, &first[0]);
    EXPECT_EQ(parseArgsFindCmd("-x", &found), 100u);  // a command was found before
    found = nullptr;
    EXPECT_EQ(parseArgsFindCmd("NULL CMD", &found), 100u);
    EXPECT_EQ(found, nullptr);

    // One array more than the list takes is refused; the full count is accepted and leaves a null
    // entry behind the last array as the end mark.
    cmdEntry_t *tooMany[CMD_TABLE_LIST_COUNT + 1];
    for (cmdEntry_t *&array : tooMany) array = first;
    EXPECT_EQ(cmdTableListRegister(tooMany, CMD_TABLE_LIST_COUNT + 1), 100u);
    EXPECT_EQ(cmdTableListRegister(tooMany, CMD_TABLE_LIST_COUNT), 0u);
    EXPECT_EQ(allCmdTbl[CMD_TABLE_LIST_COUNT], nullptr);
}

}  // namespace
