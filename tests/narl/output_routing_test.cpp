// Output routing (narl_SetOutput), the mode exports and the frame of the
// Formatted exports.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cli/option_table.h"
#include "core/config_file.h"
#include "core/session_modes.h"
#include "core/trace.h"
#include "hba/port_table.h"
#include "narl/narl.h"
#include "narl/output_routing.h"

namespace {

// Output routing, pause and the current port are process-wide, so the fixture puts them back both
// before and after a test. Silence is not restored here: a test that leaves it on has to end it
// with narl_SetSilent(0) or another context.
class OutputRouting : public ::testing::Test {
protected:
    void SetUp() override {
        cfg_set_defaults();
        appTraceInit();
        setPause("off");
        // Zeroed buffers read as empty strings, so the string comparisons also work when nothing
        // was captured.
        std::memset(buffer_, 0, sizeof buffer_);
        std::memset(other_, 0, sizeof other_);
    }
    void TearDown() override {
        // A capture may still point into buffer_, which is destroyed with the fixture after this
        // method. Detaching it keeps later trace lines from writing to freed memory.
        appTraceSetOutputBuffer(nullptr, 0);
        appTraceInit();
        setPause("off");
        clear_pause_flag();
        paramSetInteractiveValue(nullptr);
        HBA_setCurrentInstance(HBA_NO_INSTANCE);
    }

    // Zeroing first makes every field that is not passed read as 0. The defaults give a context
    // with no buffer and no pause.
    static NARL_OUTPUT_CTX context(uint32_t type, char *buffer = nullptr, uint64_t size = 0,
                                   uint8_t pause = 0) {
        NARL_OUTPUT_CTX c;
        std::memset(&c, 0, sizeof c);
        c.outputType = type;
        c.buffer = buffer;
        c.size = size;
        c.pause = pause;
        return c;
    }
    // The text goes in as an argument of "%s", so a percent sign in it would be printed as it
    // stands.
    static void say(const char *text) { APP_TRACE(TRACE_RESULT, "%s", text); }
    // Whatever reaches the console while fn runs.
    template <typename Fn>
    static std::string console(Fn fn) {
        // Google Test allows one stdout capture at a time, so fn must not call console itself.
        testing::internal::CaptureStdout();
        fn();
        return testing::internal::GetCapturedStdout();
    }

    char buffer_[64];
    char other_[64];
};

TEST_F(OutputRouting, BufferCapturesEveryLaterLineUpToItsSize) {
    // With size 8 there is room for 7 characters. "abc" takes 3, so the second line is cut to
    // "defg" and "hij" is dropped; the line is shortened, not refused as a whole.
    NARL_OUTPUT_CTX c = context(NARL_OUTPUT_BUFFER, buffer_, 8);
    ASSERT_EQ(narl_SetOutput(&c), NARL_STATUS_SUCCESS);
    const std::string out = console([] {
        say("abc");
        say("defghij");
    });
    EXPECT_EQ(out, "") << "captured lines do not reach the console";
    EXPECT_STREQ(buffer_, "abcdefg") << "size - 1 characters and the NUL";
}

// A refused context does not leave the previous routing in force: the capture stops and output
// falls back to the console.
TEST_F(OutputRouting, RefusedContextsEndARunningCapture) {
    struct {
        const char *label;
        // Selects a null pointer for the call; the context in that row only fills the field.
        bool nullContext;
        NARL_OUTPUT_CTX context;
        uint32_t status;
    } const cases[] = {
        {"NULL", true, context(NARL_OUTPUT_CONSOLE), NARL_STATUS_INVALID_CALL_PARAMETER},
        {"XML", false, context(NARL_OUTPUT_XML), NARL_STATUS_FEATURE_NOT_IMPLEMENTED},
        {"type 0", false, context(0), NARL_STATUS_INVALID_CALL_PARAMETER},
        {"type 3", false, context(3), NARL_STATUS_INVALID_CALL_PARAMETER},
        {"buffer of size 0", false, context(NARL_OUTPUT_BUFFER, other_, 0),
         NARL_STATUS_INVALID_CALL_PARAMETER},
        {"no buffer", false, context(NARL_OUTPUT_BUFFER, nullptr, 16),
         NARL_STATUS_INVALID_CALL_PARAMETER},
    };
    for (const auto &c : cases) {
        std::memset(buffer_, 0, sizeof buffer_);
        // The refusal in the previous row ended its capture, so each row starts a new one.
        NARL_OUTPUT_CTX capture = context(NARL_OUTPUT_BUFFER, buffer_, sizeof buffer_);
        ASSERT_EQ(narl_SetOutput(&capture), NARL_STATUS_SUCCESS);
        say("before ");
        // The table is const and narl_SetOutput takes a pointer to a modifiable context, hence the
        // copy.
        NARL_OUTPUT_CTX refused = c.context;
        EXPECT_EQ(narl_SetOutput(c.nullContext ? nullptr : &refused), c.status) << c.label;
        const std::string out = console([] { say("after\n"); });
        EXPECT_STREQ(buffer_, "before ") << c.label;
        EXPECT_EQ(out, "after\n") << c.label;
        // The row with size 0 passes other_, so a write despite the refusal would show here.
        EXPECT_EQ(other_[0], '\0') << c.label;
    }
}

TEST_F(OutputRouting, ConsoleAfterBufferLeavesTheOldBufferAlone) {
    NARL_OUTPUT_CTX capture = context(NARL_OUTPUT_BUFFER, buffer_, sizeof buffer_);
    ASSERT_EQ(narl_SetOutput(&capture), NARL_STATUS_SUCCESS);
    say("one\n");
    NARL_OUTPUT_CTX toConsole = context(NARL_OUTPUT_CONSOLE);
    ASSERT_EQ(narl_SetOutput(&toConsole), NARL_STATUS_SUCCESS);
    EXPECT_EQ(console([] { say("two\n"); }), "two\n");
    EXPECT_STREQ(buffer_, "one\n");
}

TEST_F(OutputRouting, NoOutputSilencesUntilAnotherContextOrSilentOff) {
    NARL_OUTPUT_CTX capture = context(NARL_OUTPUT_BUFFER, buffer_, sizeof buffer_);
    ASSERT_EQ(narl_SetOutput(&capture), NARL_STATUS_SUCCESS);
    // The pause byte is 1 on purpose: checkPause must still give 100, the value for no pause,
    // where 0 means pausing.
    NARL_OUTPUT_CTX none = context(NARL_OUTPUT_NONE, nullptr, 0, 1);
    ASSERT_EQ(narl_SetOutput(&none), NARL_STATUS_SUCCESS);
    // 9 is neither 0 nor 1, so a getter that writes nothing fails the comparisons below.
    uint8_t silent = 9, verbose = 9;
    EXPECT_EQ(narl_GetSilent(&silent), 0u);
    EXPECT_EQ(narl_GetVerbose(&verbose), 0u);
    EXPECT_EQ(silent, 1);
    EXPECT_EQ(verbose, 0);
    EXPECT_EQ(checkPause(), 100u) << "no output never pauses";
    EXPECT_EQ(console([] { say("hidden"); }), "");
    EXPECT_STREQ(buffer_, "");

    // Silence lies over the capture without replacing it. Once it is lifted, text goes to the same
    // buffer again with no new narl_SetOutput call.
    ASSERT_EQ(narl_SetSilent(0), 0u);
    say("kept");  // the capture was left on
    EXPECT_STREQ(buffer_, "kept");
    NARL_OUTPUT_CTX toConsole = context(NARL_OUTPUT_CONSOLE);
    // Second way out of silence: a console context ends it with no call to narl_SetSilent, and
    // also takes over from the buffer.
    ASSERT_EQ(narl_SetOutput(&none), NARL_STATUS_SUCCESS);
    ASSERT_EQ(narl_SetOutput(&toConsole), NARL_STATUS_SUCCESS);
    EXPECT_EQ(console([] { say("shown\n"); }), "shown\n");
}

TEST_F(OutputRouting, PauseByteSetsAndClearsThePauseOption) {
    char program[] = "tavex", pa[] = "-PA";
    char *argv[] = {program, pa};
    // Parsing starts at 1, the position of -PA, because argv[0] is the program name.
    int32_t index = 1;
    ASSERT_EQ(parseArgsOption(paramTable, pa, 2, argv, &index), 0u);
    EXPECT_EQ(checkPause(), 0u) << "-PA on the command line";
    NARL_OUTPUT_CTX toConsole = context(NARL_OUTPUT_CONSOLE);
    ASSERT_EQ(narl_SetOutput(&toConsole), NARL_STATUS_SUCCESS);
    EXPECT_EQ(checkPause(), 100u) << "a later context without pause clears it";
    NARL_OUTPUT_CTX pausing = context(NARL_OUTPUT_CONSOLE, nullptr, 0, 1);
    ASSERT_EQ(narl_SetOutput(&pausing), NARL_STATUS_SUCCESS);
    EXPECT_EQ(checkPause(), 0u);
    NARL_OUTPUT_CTX other = context(NARL_OUTPUT_CONSOLE, nullptr, 0, 2);
    ASSERT_EQ(narl_SetOutput(&other), NARL_STATUS_SUCCESS);
    EXPECT_EQ(checkPause(), 100u) << "only the value 1 pauses";
}

// Setters differ in how they take 2: silent counts it as on, while interactive and pause take it
// as off. The row "verbose 0 is silent" pairs the setter of one mode with the getter of the other,
// because both show the same state.
TEST_F(OutputRouting, ModeSettersAndGetters) {
    struct {
        const char *label;
        uint32_t (*set)(uint8_t);
        uint32_t (*get)(uint8_t *);
        uint8_t before;  // set first, so that a change is seen
        uint8_t given;
        uint8_t reported;
    } const cases[] = {
        {"silent 1", narl_SetSilent, narl_GetSilent, 0, 1, 1},
        {"silent 2", narl_SetSilent, narl_GetSilent, 0, 2, 1},
        {"silent 0", narl_SetSilent, narl_GetSilent, 1, 0, 0},
        {"verbose 0 is silent", narl_SetVerbose, narl_GetSilent, 1, 0, 1},
        {"verbose 1", narl_SetVerbose, narl_GetVerbose, 0, 1, 1},
        {"verbose 0", narl_SetVerbose, narl_GetVerbose, 1, 0, 0},
        {"interactive 1", narl_SetInteractiveMode, narl_GetInteractiveMode, 0, 1, 1},
        {"interactive 2 clears", narl_SetInteractiveMode, narl_GetInteractiveMode, 1, 2, 0},
        {"interactive 0", narl_SetInteractiveMode, narl_GetInteractiveMode, 1, 0, 0},
        {"pause 1", narl_SetPause, narl_GetPause, 0, 1, 1},
        {"pause 2 clears", narl_SetPause, narl_GetPause, 1, 2, 0},
    };
    for (const auto &c : cases) {
        // For "interactive 2 clears" the mode is first set to 1 and then given 2. The reported 0
        // can then only come from the second call.
        EXPECT_EQ(c.set(c.before), 0u) << c.label;
        EXPECT_EQ(c.set(c.given), 0u) << c.label;
        uint8_t value = 9;
        EXPECT_EQ(c.get(&value), 0u) << c.label;
        EXPECT_EQ(value, c.reported) << c.label;
        EXPECT_EQ(c.get(nullptr), NARL_STATUS_INVALID_CALL_PARAMETER) << c.label;
    }
    // The "verbose 0" row leaves the process silent, and TearDown does not undo that.
    narl_SetSilent(0);
}

TEST_F(OutputRouting, InteractiveModeIsTheURowAndPauseTheStartUpFlag) {
    ASSERT_EQ(narl_SetInteractiveMode(1), 0u);
    EXPECT_STREQ(paramGetInteractiveValue(), "on");
    ASSERT_EQ(narl_SetPause(1), 0u);
    EXPECT_EQ(get_pause_flag(), 1u);
    EXPECT_EQ(checkPause(), 100u) << "the pause flag is not the -PA option";
}

// Follows the order inside runFormatted: the context is checked for null, the port is made
// current, the output is routed, and only then does the operation run. A context without output
// gives 0 and a refused one gives its own status, both without running it.
TEST_F(OutputRouting, FormattedFrame) {
    int runs = 0;
    auto operation = [&runs] {
        ++runs;
        say("shown\n");
        // An arbitrary non-zero status, so that a result passed through from the operation differs
        // from the frame's own 0 and 518.
        return 113u;
    };
    EXPECT_EQ(narl::runFormatted(nullptr, 3, operation), NARL_STATUS_INVALID_CALL_PARAMETER);
    EXPECT_EQ(HBA_getCurrentInstance(), HBA_NO_INSTANCE) << "nothing happens without a context";

    NARL_OUTPUT_CTX none = context(NARL_OUTPUT_NONE);
    EXPECT_EQ(narl::runFormatted(&none, 3, operation), 0u);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(HBA_getCurrentInstance(), 3u) << "the port is made current first";
    // The context without output left silence on; it is lifted so that the empty console in the
    // XML case is not just its effect.
    narl_SetSilent(0);

    NARL_OUTPUT_CTX xml = context(NARL_OUTPUT_XML);
    EXPECT_EQ(console([&] { EXPECT_EQ(narl::runFormatted(&xml, 4, operation), 518u); }), "");
    EXPECT_EQ(runs, 0);

    NARL_OUTPUT_CTX capture = context(NARL_OUTPUT_BUFFER, buffer_, sizeof buffer_);
    EXPECT_EQ(narl::runFormatted(&capture, 5, operation), 113u);
    EXPECT_EQ(runs, 1);
    EXPECT_STREQ(buffer_, "shown\n");
    EXPECT_EQ(HBA_getCurrentInstance(), 5u);

    NARL_OUTPUT_CTX toConsole = context(NARL_OUTPUT_CONSOLE);
    // The overload without a port. Its console context also ends the capture begun by the previous
    // call.
    EXPECT_EQ(console([&] { EXPECT_EQ(narl::runFormatted(&toConsole, operation), 113u); }),
              "shown\n");
    EXPECT_EQ(HBA_getCurrentInstance(), 5u) << "a host-level operation keeps the current port";
}

}  // namespace
