#include "core/startup_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "os/os_test_hooks.h"

namespace {

class StartupStateTest : public ::testing::Test {
protected:
    void SetUp() override { oss_test::resetAll(); }
    void TearDown() override {
        oss_test::resetAll();
        clear_tavex_path();
    }
};

TEST_F(StartupStateTest, ProgramFolderComesFromTheExecutable) {
    clear_tavex_path();
    EXPECT_STREQ(get_tavex_path(), ".");

    oss_test::setExecutablePath("/opt/lumacrest/bin/tavex");
    EXPECT_EQ(set_tavex_path(), 0);
    EXPECT_STREQ(get_tavex_path(), "/opt/lumacrest/bin");

    // Clearing forgets it again.
    clear_tavex_path();
    EXPECT_STREQ(get_tavex_path(), ".");
}

TEST_F(StartupStateTest, UnusableProgramFolderFallsBackToDot) {
    // A program in "/" has an empty folder.
    oss_test::setExecutablePath("/tavex");
    set_tavex_path();
    EXPECT_STREQ(get_tavex_path(), ".");

    // A folder longer than the buffer is never cut short.
    oss_test::setExecutablePath("/" + std::string(300, 'd') + "/tavex");
    set_tavex_path();
    EXPECT_STREQ(get_tavex_path(), ".");

    // Nor is an earlier folder kept after a failure.
    oss_test::setExecutablePath("/opt/bin/tavex");
    set_tavex_path();
    oss_test::setExecutablePath("/" + std::string(300, 'd') + "/tavex");
    set_tavex_path();
    EXPECT_STREQ(get_tavex_path(), ".");
}

// Only a folder too long to keep is marked: the files beside the program
// then count as missing.
TEST_F(StartupStateTest, TooLongProgramFolderIsMarked) {
    const struct {
        std::string executable;
        int tooLong;
    } cases[] = {
        {"/" + std::string(300, 'd') + "/tavex", 1},
        {"/opt/bin/tavex", 0},
        {"/tavex", 0},
        {"tavex", 0},  // not a full path: unknown, not too long
    };
    for (const auto &c : cases) {
        oss_test::setExecutablePath(c.executable);
        set_tavex_path();
        EXPECT_EQ(tavex_path_too_long(), c.tooLong) << c.executable.substr(0, 40);
    }
    oss_test::setExecutablePath("/" + std::string(300, 'd') + "/tavex");
    set_tavex_path();
    clear_tavex_path();
    EXPECT_EQ(tavex_path_too_long(), 0);
}

TEST_F(StartupStateTest, AliasMark) {
    EXPECT_EQ(getHbaAliasChanged(), 0u);
    setHbaAliasChanged(1);
    EXPECT_EQ(getHbaAliasChanged(), 1u);
    setHbaAliasChanged(0);
    EXPECT_EQ(getHbaAliasChanged(), 0u);
}

TEST(StartupState, Ipv6StateTexts) {
    struct Case {
        uint32_t state;
        int suppressed;
        int rc;
        const char *text;
    };
    const Case cases[] = {
        {5, 1, 0, " (Valid, 0x5)"},     // Valid shows even when suppressed
        {3, 0, 0, " (Tentative, 0x3)"},
        {3, 1, 1, ""},
        {0, 0, 0, " (Unconfigured, 0x0)"},
        {6, 0, 0, " (Disabling, 0x6)"},
        {7, 0, 0, " (Unknown, 0x7)"},   // no name beyond 6, never an index past the table
        {0xFF, 1, 1, ""},
    };
    for (const auto &c : cases) {
        char out[64];
        std::strcpy(out, "junk");
        EXPECT_EQ(format_ipv6_state_text(c.state, c.suppressed, out, sizeof(out)), c.rc)
            << c.state;
        EXPECT_STREQ(out, c.text) << c.state;
    }
    EXPECT_EQ(format_ipv6_state_text(5, 0, nullptr, 0), 1);

    char small[6];
    EXPECT_EQ(format_ipv6_state_text(5, 0, small, sizeof(small)), 0);
    EXPECT_STREQ(small, " (Val");
}

}  // namespace
