// The command-line exports: the built argument vector, one command per
// call, and the help text.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_table.h"
#include "cli/option_table.h"
#include "core/session_modes.h"
#include "narl/narl.h"
#include "support/console_input.h"
#include "support/trace_capture.h"

namespace {

// Feeds argument vectors to the command-line exports, either through run() or through the
// library's own built list, and judges each request by its status, its captured text,
// narl_GetCommandRan and the option table. The built list, option values, interactive mode and
// pause settings outlive a call, so the fixture empties the list and the request values on both
// sides of each test. Tests that check printed text open a TraceCapture before making the call.
class CommandLineExports : public ::testing::Test {
protected:
    void SetUp() override {
        initAllCmdTbl();
        paramSetInteractiveValue(nullptr);
        paramTableFreeRequestValues();
        // A null word empties the one shared list, so the counts in a test start from zero
        // whatever ran before.
        narl_GetBuiltArgsList(nullptr, nullptr);
        std::memset(&console_, 0, sizeof console_);
        console_.outputType = NARL_OUTPUT_CONSOLE;
        consoleInput_.emplace();
    }
    void TearDown() override {
        narl_GetBuiltArgsList(nullptr, nullptr);
        paramSetInteractiveValue(nullptr);
        setPause("off");
        // PT_FLD keeps its value from one request to the next, so it is released by hand. Clearing
        // the pointer keeps the table from holding freed memory.
        std::free(paramTable[PT_FLD].value);
        paramTable[PT_FLD].value = nullptr;
        paramTableFreeRequestValues();
        clear_pause_flag();
    }

    // Puts the program name in front, so an empty word list still gives argc 1. The argv pointers
    // refer to the strings of this call's own copy and are good only until it returns. Without a
    // context the request uses console_.
    uint32_t run(std::vector<std::string> words, NARL_OUTPUT_CTX *context = nullptr) {
        // Must come before the pointers are taken, since inserting at the front moves the strings.
        words.insert(words.begin(), "tavex");
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(w.data());
        return narl_GetNonInteractiveArgsOutput(static_cast<uint32_t>(argv.size()), argv.data(),
                                                context != nullptr ? context : &console_);
    }

    // The default context; tests that need another type or pause byte change a copy, so this one
    // stays a console context.
    NARL_OUTPUT_CTX console_;
    std::optional<testsupport::ConsoleInput> consoleInput_;
};

TEST_F(CommandLineExports, BuiltListHoldsAtMost99Words) {
    // 7 is a value the calls here do not return, so reading 0 later proves that the status was
    // written.
    uint32_t status = 7;
    const narlArgList_t *list = nullptr;
    for (int i = 0; i < 99; ++i) {
        const std::string word = std::string("w").append(std::to_string(i));
        list = narl_GetBuiltArgsList(word.c_str(), &status);
        ASSERT_NE(list, nullptr) << i;
        EXPECT_EQ(status, 0u);
    }
    EXPECT_EQ(list->count, 99);
    EXPECT_EQ(list->capacity, 100);
    // A refused word gives a null result but leaves the list as it was, so the pointer from the
    // last accepted call can still be read below.
    EXPECT_EQ(narl_GetBuiltArgsList("one too many", &status), nullptr);
    EXPECT_EQ(status, NARL_STATUS_UNABLE_TO_ALLOCATE_MEMORY);
    EXPECT_EQ(narl_GetBuiltArgsList("again", nullptr), nullptr) << "no status pointer needed";
    EXPECT_EQ(list->count, 99);
    EXPECT_STREQ(list->argv[0], "w0");
    EXPECT_STREQ(list->argv[98], "w98");
}

TEST_F(CommandLineExports, BuiltListKeepsCopiesAndEmptiesOnNull) {
    char word[] = "-xrmrc";
    uint32_t status = 7;
    const narlArgList_t *list = narl_GetBuiltArgsList(word, &status);
    ASSERT_NE(list, nullptr);
    // The caller's word becomes "-Xrmrc", while the list must go on showing "-xrmrc".
    word[1] = 'X';
    EXPECT_STREQ(list->argv[0], "-xrmrc");
    EXPECT_NE(list->argv[0], word);

    status = 7;
    // Emptying returns the same list object, so list and empty point to one struct and the entry
    // read above is gone.
    const narlArgList_t *empty = narl_GetBuiltArgsList(nullptr, &status);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(empty, list) << "always the one list";
    EXPECT_EQ(empty->argv, nullptr);
    EXPECT_EQ(empty->count, 0);
    EXPECT_EQ(empty->capacity, 0);
    EXPECT_EQ(narl_GetBuiltArgsList(nullptr, &status), empty) << "emptying an empty list";
    EXPECT_EQ(empty->count, 0);
}

TEST_F(CommandLineExports, BuiltListRunsACommand) {
    // "prog" fills argv[0], the place of the program name, so the command starts at index 1 as it
    // does in run().
    for (const char *word : {"prog", "-xrmrc", "busy"})
        ASSERT_NE(narl_GetBuiltArgsList(word, nullptr), nullptr);
    const narlArgList_t *list = narl_GetBuiltArgsList("-FLD", nullptr);
    testsupport::TraceCapture capture;
    EXPECT_EQ(narl_GetNonInteractiveArgsOutput(static_cast<uint32_t>(list->count), list->argv,
                                               &console_),
              0u);
    EXPECT_NE(capture.text().find("Device busy"), std::string::npos) << capture.text();
}

TEST_F(CommandLineExports, RefusesWhatItCannotServe) {
    char program[] = "tavex";
    char *argv[] = {program, nullptr};
    EXPECT_EQ(narl_GetNonInteractiveArgsOutput(1, nullptr, &console_), 502u);
    EXPECT_EQ(narl_GetNonInteractiveArgsOutput(1, argv, nullptr), 502u);
    // A buffer gets a status of its own, 518, while the other types get 502, including 0, which
    // stands for a type left unset. Help must refuse with the same numbers as a command.
    struct {
        uint32_t type;
        uint32_t status;
    } const types[] = {{NARL_OUTPUT_BUFFER, 518}, {NARL_OUTPUT_NONE, 502},
                       {NARL_OUTPUT_XML, 502},    {0, 502}};
    for (const auto &t : types) {
        NARL_OUTPUT_CTX context = console_;
        context.outputType = t.type;
        EXPECT_EQ(run({"-parity"}, &context), t.status) << t.type;
        EXPECT_EQ(narl_GetHelp(&context), t.status) << t.type;
    }
    EXPECT_EQ(narl_GetHelp(nullptr), 502u);
}

TEST_F(CommandLineExports, InteractiveModeRefusesCommandLineRequests) {
    ASSERT_EQ(narl_SetInteractiveMode(1), 0u);
    EXPECT_EQ(run({"-parity"}), 502u);
    ASSERT_EQ(narl_SetInteractiveMode(0), 0u);
    // The same words succeed once the mode is back to 0, so the refusal above came from the mode
    // and not from the command.
    EXPECT_EQ(run({"-parity"}), 0u);
}

TEST_F(CommandLineExports, ResultsOfTheParser) {
    // Status 0 does not prove that a command ran: a line without a command prints an error and
    // still returns 0, and only ran tells the two apart. An empty printed text matches any output,
    // so that row checks just the status and ran. The last row shows that a word may stand before
    // its command.
    struct {
        std::vector<std::string> words;
        uint32_t status;
        const char *printed;
        uint8_t ran;  // what narl_GetCommandRan tells afterwards
    } const cases[] = {
        {{}, 0, "Error on cmdline\n", 0},
        {{"0", "E"}, 0, "Error on cmdline\n", 0},
        {{"-nosuch"}, 100, "error searching for cmd -nosuch\n", 0},
        {{"-parity", "-ic"}, 100, "error searching for cmd -ic\n", 0},
        {{"-xrmrc", "-TGT", "512"}, 100, "error searching for param\n", 0},
        {{"-xrmrc", "-CNT"}, 100, "error searching for param\n", 0},
        {{"-xrmrc", "a", "b"}, 100, "", 1},  // the command refused its words
        {{"busy", "-xrmrc"}, 0, "Device busy", 1},
    };
    for (const auto &c : cases) {
        // A new capture for each row, so text printed by an earlier row cannot satisfy this one.
        testsupport::TraceCapture capture;
        EXPECT_EQ(run(c.words), c.status) << ::testing::PrintToString(c.words);
        EXPECT_NE(capture.text().find(c.printed), std::string::npos)
            << ::testing::PrintToString(c.words) << "\n"
            << capture.text();
        uint8_t ran = 7;
        EXPECT_EQ(narl_GetCommandRan(&ran), 0u);
        EXPECT_EQ(ran, c.ran) << ::testing::PrintToString(c.words);
    }
}

// A request refused before the parser (here: a capture buffer) ran no
// command either, whatever the request before it ran.
TEST_F(CommandLineExports, CommandRanForgetsTheRequestBefore) {
    ASSERT_EQ(run({"-parity"}), 0u);
    uint8_t ran = 0;
    ASSERT_EQ(narl_GetCommandRan(&ran), 0u);
    // The flag has to be 1 here, or the 0 expected after the refused request would prove nothing.
    ASSERT_EQ(ran, 1);
    NARL_OUTPUT_CTX buffer = console_;
    buffer.outputType = NARL_OUTPUT_BUFFER;
    EXPECT_EQ(run({"-parity"}, &buffer), NARL_STATUS_FEATURE_NOT_IMPLEMENTED);
    EXPECT_EQ(narl_GetCommandRan(&ran), 0u);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(narl_GetCommandRan(nullptr), NARL_STATUS_INVALID_CALL_PARAMETER);
}

TEST_F(CommandLineExports, OptionValuesDoNotCarryIntoTheNextRequest) {
    ASSERT_EQ(run({"-xrmrc", "busy", "-TGT", "5", "-CNT", "3", "-FLD", "-PA", "-EXTLB"}), 0u);
    // Shows that the options really were set, so finding them unset after the next request means
    // they were dropped.
    EXPECT_EQ(optionIsSet(PT_TGT), 1);
    EXPECT_EQ(optionIsSet(PT_EXTLB), 1);
    ASSERT_EQ(run({"-parity"}), 0u);
    EXPECT_EQ(optionIsSet(PT_TGT), 0);
    EXPECT_EQ(optionIsSet(PT_CNT), 0);
    EXPECT_EQ(optionIsSet(PT_EXTLB), 0);
    // The process-wide switches stay.
    EXPECT_EQ(checkFieldOutput(), 0u);
    // 0 means the pause is on; a cleared pause reads as 100, as the interactive help test shows.
    EXPECT_EQ(checkPause(), 0u);
}

TEST_F(CommandLineExports, HelpPrintsTheUsageText) {
    testsupport::TraceCapture capture;
    EXPECT_EQ(narl_GetHelp(&console_), 0u);
    // rfind with position 0 matches only at the very start, so nothing may be printed ahead of the
    // usage text.
    EXPECT_EQ(capture.text().rfind("Usage:\n", 0), 0u) << capture.text();
    EXPECT_EQ(capture.text().find("Press the Enter key"), std::string::npos);
}

TEST_F(CommandLineExports, InteractiveHelpPausesOnlyWithThePauseByte) {
    ASSERT_EQ(narl_SetInteractiveMode(1), 0u);
    set_pause_flag();  // the framework pause waits only with this flag
    // The flag and the mode stay the same in both rounds, so the context's pause byte alone
    // decides whether the prompt appears.
    for (uint8_t pause : {0, 1}) {
        testsupport::TraceCapture capture;
        NARL_OUTPUT_CTX context = console_;
        context.pause = pause;
        EXPECT_EQ(narl_GetHelp(&context), 0u);
        const bool paused = capture.text().find("Press the Enter key") != std::string::npos;
        EXPECT_EQ(paused, pause == 1) << capture.text();
        EXPECT_EQ(capture.text().rfind("Usage:\n", 0), 0u);
        EXPECT_EQ(checkPause(), 100u) << "the pause option is cleared again";
    }
}

}  // namespace
