// The library's life cycle exports: initialise, version, clean up, stubs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/session_modes.h"
#include "core/trace.h"
#include "narl/library_state.h"
#include "narl/narl.h"
#include "os/os_test_hooks.h"
#include "support/case_names.h"
#include "support/run_process.h"

namespace fs = std::filesystem;

namespace {

// Fixture that resets the OS hooks, library state and trace around each test and leaves the call
// to narl_Initialize to the test. The parameter block starts zeroed, which means interactive, not
// silent and without an argument vector. withArgv() and writeConfig() must run before
// narl_Initialize, because that call is what reads the block and the configuration.
class LifeCycle : public ::testing::Test {
protected:
    void SetUp() override {
        oss_test::resetAll();
        narl_ResetLibState();
        appTraceInit();
        // Point the program folder at a private folder that may hold tavex.cfg.
        program_ = (dir_.path() / "tavex").string();
        oss_test::setExecutablePath(program_);
        std::memset(&params_, 0, sizeof params_);
        // argv_ points into program_'s own characters, so program_ must not be changed after this.
        argv_[0] = program_.data();
        argv_[1] = nullptr;
    }
    void TearDown() override {
        // Closes a trace file the test's configuration may have opened before dir_ is destroyed,
        // then puts the trace settings back so they don't carry over into the next test.
        appTraceCloseFile();
        appTraceInit();
        oss_test::resetAll();
    }

    // Without the argument vector a tavex.cfg beside the program is not picked up, so tests that
    // want it applied call this as well as writeConfig().
    void withArgv() {
        params_.argv = argv_;
        params_.argc = 1;
    }
    void writeConfig(const std::string &text) {
        testsupport::writeFile(dir_.path() / "tavex.cfg", text);
    }

    testsupport::TempDir dir_;
    std::string program_;
    char *argv_[2] = {};
    NARL_INIT_PARAMS params_;
};

TEST_F(LifeCycle, NullBlockIsRefusedAndLeavesTheLibraryUninitialised) {
    EXPECT_EQ(narl_Initialize(nullptr), NARL_STATUS_INVALID_CALL_PARAMETER);
    NARL_VERSION_INFO info;
    // The version query doubles as the probe for whether initialisation took effect.
    EXPECT_EQ(narl_GetVersion(&info), NARL_STATUS_LIB_NOT_INITIALIZED);
    EXPECT_EQ(is_library_mode(), 1u);  // set before anything else, and kept
}

TEST_F(LifeCycle, NullArgumentVectorUsesTheDefaults) {
    writeConfig("iscsi.cli.trace.level = 1000\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(narl_Initialize(&params_), NARL_STATUS_SUCCESS);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Using config file"), std::string::npos);
    EXPECT_EQ(out.find("Debug:"), std::string::npos);  // level 400 stays below the default 100
}

// One input, nonInteractive, and the two values expected from it: the interactive switch and the
// pause flag.
struct ModeCase {
    const char *name;
    uint8_t nonInteractive;
    int interactive;
    uint32_t pause;
};

// Supplies the readable case name that NameFromPrintTo turns into the test's name.
void PrintTo(const ModeCase &c, std::ostream *out) { *out << c.name; }

class InitModes : public LifeCycle, public ::testing::WithParamInterface<ModeCase> {};

// Only the value 1 selects non-interactive mode. A flag of 2 gives interactive 1 and pause 1, the
// same as a flag of 0.
TEST_P(InitModes, InteractiveSwitchAndPauseFollowTheBlock) {
    params_.nonInteractive = GetParam().nonInteractive;
    ASSERT_EQ(narl_Initialize(&params_), NARL_STATUS_SUCCESS);
    EXPECT_EQ(paramIsInteractiveMode(), GetParam().interactive);
    EXPECT_EQ(get_pause_flag(), GetParam().pause);
}

INSTANTIATE_TEST_SUITE_P(Blocks, InitModes,
                         ::testing::Values(ModeCase{"NonInteractiveCaller", 1, 0, 0},
                                           ModeCase{"InteractiveCaller", 0, 1, 1},
                                           ModeCase{"OtherFlagValueMeansInteractive", 2, 1, 1}),
                         testsupport::NameFromPrintTo());

TEST_F(LifeCycle, SilentPrintsNothingNotEvenTheConfigLine) {
    // With silent off this file would be announced on standard output, so the empty capture below
    // shows that silence is in force before the configuration is looked up.
    writeConfig("iscsi.cli.trace.level = 1000\n");
    withArgv();
    params_.silent = 1;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(narl_Initialize(&params_), NARL_STATUS_SUCCESS);
    // Result lines are the command's real output, and silence holds back even those.
    APP_TRACE(TRACE_RESULT, "result line\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(appTraceGetSilent(), 1u);
}

TEST_F(LifeCycle, ConfigBesideTheProgramIsReportedAndApplied) {
    writeConfig("iscsi.cli.trace.level = 400\n");
    withArgv();
    testing::internal::CaptureStdout();
    ASSERT_EQ(narl_Initialize(&params_), NARL_STATUS_SUCCESS);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Using config file: " + (dir_.path() / "tavex.cfg").string() + "\n"),
              std::string::npos)
        << out;
    // Debug lines show up because the file raises the level to 400; at the default of 100 they
    // stay hidden.
    EXPECT_NE(out.find("Debug: *** NARL RUN START 1 ***\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Debug: narl DLL Version : 00.00.04\n"), std::string::npos) << out;
}

TEST_F(LifeCycle, UnopenableTraceFileFailsWith516AndKeepsTheModes) {
    // The folder in this path is never created, so opening the trace file has to fail.
    writeConfig("iscsi.cli.trace.output.file = 1\n"
                "iscsi.cli.trace.output.file.filename = " +
                (dir_.path() / "no-such-folder" / "t.trace").string() + "\n");
    withArgv();
    params_.nonInteractive = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(narl_Initialize(&params_), NARL_STATUS_UNABLE_INIT_DLL_LIB);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error: Unable to open file: "),
              std::string::npos);
    NARL_VERSION_INFO info;
    EXPECT_EQ(narl_GetVersion(&info), NARL_STATUS_LIB_NOT_INITIALIZED);
    // The failed call has still taken the modes from the block: nonInteractive 1 leaves the
    // interactive switch and the pause flag at 0.
    EXPECT_EQ(paramIsInteractiveMode(), 0);
    EXPECT_EQ(get_pause_flag(), 0u);
}

TEST_F(LifeCycle, VersionRecordIsFilledAndSurvivesCleanup) {
    ASSERT_EQ(narl_Initialize(&params_), NARL_STATUS_SUCCESS);
    NARL_VERSION_INFO info;
    // Filling with a non-zero byte first means the zeros found in reserved were written by the
    // call and weren't there by chance.
    std::memset(&info, 0x5a, sizeof info);
    ASSERT_EQ(narl_GetVersion(&info), NARL_STATUS_SUCCESS);
    EXPECT_STREQ(info.productName, "Lumacrest iSCSI HBA CLI");
    EXPECT_STREQ(info.libraryVersion, "00.00.04");
    EXPECT_STREQ(info.programVersion, "2.5.00.10");
    EXPECT_GT(std::strlen(info.managementLibraryVersion), 0u);
    EXPECT_GT(std::strlen(info.legalNotice), 0u);
    for (uint8_t b : info.reserved) ASSERT_EQ(b, 0);

    EXPECT_EQ(narl_GetVersion(nullptr), NARL_STATUS_INVALID_CALL_PARAMETER);
    EXPECT_EQ(narl_Cleanup(), NARL_STATUS_SUCCESS);
    // Cleanup does not return the library to the uninitialised state, so the version can still be
    // asked for.
    EXPECT_EQ(narl_GetVersion(&info), NARL_STATUS_SUCCESS);
}

// None of these calls needs narl_Initialize. The stubs give the same answer whichever argument is
// null, so they don't validate their arguments first.
TEST_F(LifeCycle, StubsAndSaveLevel) {
    int dummy = 0;
    EXPECT_EQ(narl_GetXMLOutput(nullptr, &dummy), NARL_STATUS_FN_NOT_IMPLEMENTED);
    EXPECT_EQ(narl_GetNonInteractiveCommandOutput(&dummy, nullptr), NARL_STATUS_FN_NOT_IMPLEMENTED);
    EXPECT_EQ(narl_ReloadConfigFile(nullptr, nullptr), NARL_STATUS_FN_NOT_IMPLEMENTED);
    EXPECT_EQ(narl_SetDisplayLevel(&dummy, &dummy), NARL_STATUS_FN_NOT_IMPLEMENTED);

    // Starts at 77 so that the 0 below must have been stored by the call.
    uint32_t level = 77;
    EXPECT_EQ(narl_GetSaveLevelRequired(3, &level), NARL_STATUS_SUCCESS);
    EXPECT_EQ(level, 0u);
    EXPECT_EQ(narl_GetSaveLevelRequired(0, nullptr), NARL_STATUS_INVALID_CALL_PARAMETER);
    EXPECT_EQ(narl_KillSemaphore(), 0u);
}

TEST(ProgramVersion, IsRewrittenOnEveryCall) {
    const char *first = get_program_version();
    EXPECT_STREQ(first, "2.5.00.10");
    // Writes into the buffer the function handed out. The text is right again on the next call
    // because the function fills the buffer each time, so a caller's damage doesn't last.
    const_cast<char *>(first)[0] = 'X';
    EXPECT_STREQ(get_program_version(), "2.5.00.10");
}

}  // namespace
