#include "framework/menu_pause.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/config_file.h"
#include "core/session_modes.h"
#include "core/trace.h"
#include "narl/narl.h"
#include "support/console_input.h"

namespace {

class MenuPauseTest : public ::testing::Test {
protected:
    void SetUp() override {
        cfg_set_defaults();
        appTraceInit();
        std::memset(buffer_, 0, sizeof(buffer_));
        appTraceSetOutputBuffer(buffer_, sizeof(buffer_));
        set_pause_flag();
    }
    void TearDown() override {
        appTraceSetOutputBuffer(nullptr, 0);
        set_pause_flag();
    }
    std::string captured() const { return buffer_; }

    char buffer_[1024];
};

TEST_F(MenuPauseTest, WaitsForOneWholeLine) {
    // A long answer and a CRLF line: each pause takes its whole line, so the
    // next prompt does not see the rest of it.
    testsupport::ConsoleInput console(std::string(100, 'k') + "\nsecond\r\nthird\n");
    EXPECT_EQ(menuPause(nullptr), NARL_STATUS_SUCCESS);
    EXPECT_EQ(mevo_CorePause("Check the cable."), NARL_STATUS_SUCCESS);
    EXPECT_EQ(captured(), "Press the Enter key to continue.\nCheck the cable.\n");
    EXPECT_EQ(console.rest(), "third\n");
}

TEST_F(MenuPauseTest, EndOfInputReturnsAtOnce) {
    testsupport::ConsoleInput console("no line feed");
    EXPECT_EQ(mevo_CorePause(nullptr), NARL_STATUS_SUCCESS);  // the last, unended line
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mevo_CorePause(nullptr), NARL_STATUS_CORE_ERR_INV);
        EXPECT_EQ(menuPause(nullptr), NARL_STATUS_CORE_ERR_INV);
    }
}

TEST_F(MenuPauseTest, PauseFlagAloneDoesNotSkipOutsideLibraryMode) {
    ASSERT_EQ(is_library_mode(), 0u);
    clear_pause_flag();
    testsupport::ConsoleInput console("\nnext\n");
    EXPECT_EQ(menuPause(nullptr), NARL_STATUS_SUCCESS);
    EXPECT_EQ(captured(), "Press the Enter key to continue.\n");
    EXPECT_EQ(console.rest(), "next\n");
}

// Library mode cannot be switched off again, so these run in a child.
TEST_F(MenuPauseTest, LibraryModeFollowsThePauseFlag) {
    EXPECT_EXIT(
        {
            set_library_mode();
            clear_pause_flag();
            testsupport::ConsoleInput console("one\ntwo\nthree\n");
            // Skipped: nothing printed, nothing read.
            bool ok = menuPause("skipped") == NARL_STATUS_SUCCESS && captured().empty();
            // The framework pause of the engine waits whatever the flags say.
            ok = ok && mevo_CorePause(nullptr) == NARL_STATUS_SUCCESS;
            set_pause_flag();
            ok = ok && menuPause("now") == NARL_STATUS_SUCCESS;
            ok = ok && captured() == "Press the Enter key to continue.\nnow\n";
            ok = ok && console.rest() == "three\n";
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
