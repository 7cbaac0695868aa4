// The exports that show the menu banner, the host screen and the program
// version screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "export_test_fixture.h"
#include "cli/main_menu_screens.h"
#include "cli/option_table.h"
#include "core/session_modes.h"
#include "hba/discovery.h"
#include "hba/info_screens.h"
#include "hba/port_table.h"
#include "narl/narl.h"
#include "os/os_test_hooks.h"
#include "support/console_input.h"
#include "support/library_init.h"
#include "support/library_environment.h"
#include "support/private_state_folder.h"
#include "support/trace_capture.h"
#include "xrm/xrm_control.h"

namespace {

// Checks the host and version exports against the internal screen functions: a test captures what
// the screen function prints, then expects the export to print the same text. Both go through one
// capture, which take() reads and empties, so each comparison sees only the output since the last
// take. The host described here has two adapters, which gives the tests instances 0 and 1 to
// switch between.
constexpr const char kHost[] = R"({"adapters": [{"family": "7320"}, {"family": "7330"}]})";

using exporttest::contains;

// Zeroing leaves the buffer null, the size 0 and the pause off. Only contains is brought in from
// exporttest, so calls in this file reach this function and not the fixture header's contextOf.
NARL_OUTPUT_CTX contextOf(uint32_t type) {
    NARL_OUTPUT_CTX c;
    std::memset(&c, 0, sizeof c);
    c.outputType = type;
    return c;
}

class HostInfoExports : public ::testing::Test {
protected:
    void SetUp() override {
        oss_test::resetAll();
        // Fixes the user as non-privileged whatever account runs the tests; the "User Type" line
        // checked below depends on it.
        oss_test::forceAdmin(0);
        ASSERT_EQ(testsupport::initialiseNonInteractive(), NARL_STATUS_SUCCESS);
        capture_ = std::make_unique<testsupport::TraceCapture>(100, 1 << 20);
        consoleInput_.emplace();
        // Has to be in place before narl_ReLoadAdapters, which discovers the adapters of the host
        // in force at that moment.
        state_.emplace("host-exports", kHost);
        int any = 1;
        ASSERT_EQ(narl_ReLoadAdapters(&any), NARL_STATUS_SUCCESS);
        // Drops what initialisation and discovery printed, so a test starts with an empty capture.
        take();
    }
    void TearDown() override {
        state_.reset();
        paramSetInteractiveValue(nullptr);
        setPause("off");
        consoleInput_.reset();
        capture_.reset();
        oss_test::resetAll();
    }

    std::string take() {
        std::string t = capture_->text();
        capture_->clear();
        return t;
    }
    // Empties the capture first, so the result is the host screen alone even if a caller left text
    // behind.
    std::string hostScreen() {
        take();
        MAIN_DisplayGeneralSystemInfo();
        return take();
    }

private:
    std::unique_ptr<testsupport::TraceCapture> capture_;
    std::optional<testsupport::PrivateStateFolder> state_;
    std::optional<testsupport::ConsoleInput> consoleInput_;
};

TEST_F(HostInfoExports, HostScreenByOutputType) {
    const std::string screen = hostScreen();
    ASSERT_TRUE(contains(screen, "User Type   : Non Privileged; Adapter setup not allowed\n"));

    EXPECT_EQ(narl_GetGeneralSystemInformationFormatted(nullptr),
              NARL_STATUS_INVALID_CALL_PARAMETER);
    // Type NONE succeeds without printing, unlike in the instance header, which refuses it. The
    // bare 3 checks that a number outside the named types is refused as not implemented.
    const struct {
        uint32_t type;
        uint32_t status;
        bool prints;
    } cases[] = {
        {NARL_OUTPUT_CONSOLE, NARL_STATUS_SUCCESS, true},
        {NARL_OUTPUT_NONE, NARL_STATUS_SUCCESS, false},
        {NARL_OUTPUT_BUFFER, NARL_STATUS_FEATURE_NOT_IMPLEMENTED, false},
        {NARL_OUTPUT_XML, NARL_STATUS_FEATURE_NOT_IMPLEMENTED, false},
        {3, NARL_STATUS_FEATURE_NOT_IMPLEMENTED, false},
    };
    for (const auto &c : cases) {
        NARL_OUTPUT_CTX context = contextOf(c.type);
        EXPECT_EQ(narl_GetGeneralSystemInformationFormatted(&context), c.status) << c.type;
        EXPECT_EQ(take(), c.prints ? screen : std::string()) << c.type;
    }
}

// The host screen follows the routing in force: a capture started by an
// earlier call keeps receiving it, and a buffer context of its own is refused
// without writing into that buffer.
TEST_F(HostInfoExports, HostScreenGoesIntoACaptureInForce) {
    // Taken while output still goes to the fixture's capture; after narl_SetOutput the text lands
    // in the buffer instead.
    const std::string screen = hostScreen();
    char buffer[4096];
    // Keeps the buffer a valid empty string, so it can be read even when nothing was written to
    // it.
    std::memset(buffer, 0, sizeof buffer);
    NARL_OUTPUT_CTX capture = contextOf(NARL_OUTPUT_BUFFER);
    capture.buffer = buffer;
    capture.size = sizeof buffer;
    EXPECT_EQ(narl_GetGeneralSystemInformationFormatted(&capture),
              NARL_STATUS_FEATURE_NOT_IMPLEMENTED);
    ASSERT_EQ(narl_SetOutput(&capture), NARL_STATUS_SUCCESS);
    EXPECT_EQ(std::string(buffer), "");

    // A console context does not redirect anything: the text follows the routing already set and
    // ends up in the buffer.
    NARL_OUTPUT_CTX console = contextOf(NARL_OUTPUT_CONSOLE);
    EXPECT_EQ(narl_GetGeneralSystemInformationFormatted(&console), NARL_STATUS_SUCCESS);
    EXPECT_EQ(std::string(buffer), screen);
    // The buffer is local, so the routing must be undone before it goes out of scope.
    narl_SetOutput(nullptr);
}

TEST_F(HostInfoExports, InstanceHeaderByOutputType) {
    EXPECT_EQ(narl_GetInstanceHeaderInfoFormatted(0, nullptr), NARL_STATUS_INVALID_CALL_PARAMETER);
    const struct {
        uint32_t type;
        uint32_t status;
    } refused[] = {
        {NARL_OUTPUT_BUFFER, NARL_STATUS_FEATURE_NOT_IMPLEMENTED},
        {NARL_OUTPUT_NONE, NARL_STATUS_INVALID_CALL_PARAMETER},
        {NARL_OUTPUT_XML, NARL_STATUS_INVALID_CALL_PARAMETER},
    };
    for (const auto &c : refused) {
        NARL_OUTPUT_CTX context = contextOf(c.type);
        EXPECT_EQ(narl_GetInstanceHeaderInfoFormatted(1, &context), c.status) << c.type;
        EXPECT_EQ(take(), "") << c.type;
    }
}

TEST_F(HostInfoExports, InstanceHeaderIsTheListEntryOutsideInteractiveUse) {
    // The fixture leaves the library non-interactive, so the list entry for instance 1 is the
    // expected text.
    HBA_displayHBAByInst(1, 1);
    const std::string entry = take();
    ASSERT_FALSE(entry.empty());
    NARL_OUTPUT_CTX console = contextOf(NARL_OUTPUT_CONSOLE);
    EXPECT_EQ(narl_GetInstanceHeaderInfoFormatted(1, &console), NARL_STATUS_SUCCESS);
    EXPECT_EQ(take(), entry);
    EXPECT_EQ(narl_GetInstanceHeaderInfoFormatted(7, &console), NARL_STATUS_CORE_ERR_HBAINV)
        << "an empty slot is the list entry's own failure";
}

TEST_F(HostInfoExports, InstanceHeaderIsTheBannerInInteractiveUse) {
    ASSERT_EQ(narl_SetInteractiveMode(1), NARL_STATUS_SUCCESS);
    // The banner describes the current instance, so 1 is made current to record the expected text.
    // It shows port index 2 because the index counts from one.
    HBA_setCurrentInstance(1);
    take();
    MAIN_DisplayMenuHeader();
    const std::string banner = take();
    ASSERT_TRUE(contains(banner, "HBA Port Index: 2 ")) << banner;

    // Moves away from instance 1 again, so the export must make it current itself; otherwise the
    // banner would be that of instance 0.
    HBA_setCurrentInstance(0);
    take();
    NARL_OUTPUT_CTX console = contextOf(NARL_OUTPUT_CONSOLE);
    EXPECT_EQ(narl_GetInstanceHeaderInfoFormatted(1, &console), NARL_STATUS_SUCCESS);
    EXPECT_EQ(HBA_getCurrentInstance(), 1u);
    EXPECT_EQ(take(), banner);
}

TEST_F(HostInfoExports, InteractiveScreensMakeTheInstanceCurrent) {
    const std::string host = hostScreen();
    take();
    MAIN_DisplayProgramVersion();
    const std::string version = take();
    ASSERT_TRUE(contains(version, "Lumacrest iSCSI HBA CLI\n"));

    // Instance 1 and then 0 are asked for, so the second call has to change the current instance
    // and cannot pass on what the first one left.
    EXPECT_EQ(narl_DisplayGeneralSystemInformationIntearactive(1), NARL_STATUS_SUCCESS);
    EXPECT_EQ(HBA_getCurrentInstance(), 1u);
    EXPECT_EQ(take(), host);
    EXPECT_EQ(narl_DisplayProgramVersionInformationIntearactive(0), NARL_STATUS_SUCCESS);
    EXPECT_EQ(HBA_getCurrentInstance(), 0u);
    EXPECT_EQ(take(), version);
}

}  // namespace
