// The main menu against the software adapter's built-in host: its screen
// under the banner, the rows that open the menus and screens below it, the
// port menus refused without a port, and the exit's save questions, port by
// port, with the end of input at every step.
#include "cli/main_menu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "cli/main_menu_screens.h"
#include "cli/option_table.h"
#include "cli/usage_help.h"
#include "core/session_modes.h"
#include "core/fixed_field.h"
#include "hba/port_table.h"
#include "hba/save_reset.h"
#include "hba/save_reset_fixture.h"

namespace {

using savetest::kNewAddress;

constexpr char kRows[] =
    " 1. Display Program Version Information\n"
    " 2. Host Level Info & Operations\n"
    " 3. HBA Level Info & Operations\n"
    " 4. Port Level Info & Operations\n"
    " 5. List All Omvent iSCSI HBA Ports detected\n"
    " 6. Help\n"
    " 7. Select HBA Port\n"
    " 8. Refresh\n"
    " 9. Exit\n";
constexpr char kSaveQuestion[] = "Would you like to save, not save, or refresh (YES, NO, R) [YES]:";
// Slot 2: the first port of the built-in host's second adapter.
constexpr uint32_t kOtherAdapter = 2;
constexpr char kOtherAddress[] = "198.51.100.77";
constexpr char kNoPorts[] = R"({"adapters": []})";

size_t occurrences(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Enter for each page pause of the help.
std::string helpPauses() {
    size_t lines = 0;
    while (usageText[lines] != nullptr) ++lines;
    return std::string(lines / USAGE_LINES_PER_PAGE, '\n');
}

// Interactive mode, and the screens pause after each step, as when tavex
// runs the menu.
class MainMenuTest : public savetest::SaveResetTest {
protected:
    void SetUp() override {
        SaveResetTest::SetUp();
        paramSetInteractiveValue("on");
        setPause("on");
        discover();
        HBA_setCurrentInstance(0);
    }
    void TearDown() override {
        setPause("off");
        paramSetInteractiveValue(nullptr);
        SaveResetTest::TearDown();
    }

    std::string banner() {
        capture_.clear();
        MAIN_DisplayMenuHeader();
        std::string text = capture_.text();
        capture_.clear();
        return text;
    }

    std::string iscsiName(uint32_t inst) {
        return core::fixedFieldText(port(inst).IFW->IFW_image.iSCSIName).text;
    }
};

TEST_F(MainMenuTest, ShowsItsTitleTheBannerAndNineRowsAndLeavesByNumberOrKey) {
    const std::string expected =
        std::string("main Interactive Menu\n\n") + banner() + "\n" + kRows + "enter selection: ";
    for (const char *exit : {"9\n", "E\n", "e\n"}) {
        SCOPED_TRACE(exit);
        capture_.clear();
        input(exit);
        EXPECT_EQ(MAIN_RunMainMenu(), 0u) << capture_.text();
        EXPECT_EQ(capture_.text(), expected);
    }
}

TEST_F(MainMenuTest, RowsOpenTheScreensAndMenusBelowAndComeBack) {
    const struct {
        const char *name;
        std::string answers;  // the row, then what the opened screen or menu reads
        const char *shown;
    } cases[] = {
        {"program version", "1\n\n", "Lumacrest iSCSI HBA CLI\nProgram Version : "},
        {"host menu", "2\nE\n", "Host Level Info & Operations Menu\n"},
        {"HBA menu", "3\nE\n", "HBA Level Info & Operations Menu\n"},
        {"port menu", "4\nE\n", "PORT Level Info & Operations Menu\n"},
        {"port list", "5\n\n", "DAR7330"},
        {"help", "6\n" + helpPauses(), "Non-interactive iSCSI mode syntax:"},
        // The list counts from 1; the banner after the choice shows the port.
        {"port choice", "7\n2\n", "HBA: 0 Port: 1 HBA Port Index: 2 "},
        {"refresh", "R\n\n", "Loading iSCSI Instance: 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        capture_.clear();
        input(c.answers + "E\n");
        EXPECT_EQ(MAIN_RunMainMenu(), 0u) << capture_.text();
        const std::string text = capture_.text();
        const size_t shown = text.find(c.shown, text.find("enter selection: "));
        ASSERT_NE(shown, std::string::npos) << text;
        // The main menu again after the row.
        EXPECT_NE(text.find("main Interactive Menu\n", shown), std::string::npos) << text;
        HBA_setCurrentInstance(0);
    }
}

class MainMenuWithoutPortsTest : public savetest::SaveResetTest {
protected:
    void SetUp() override {
        SaveResetTest::SetUp();
        discover(kNoPorts);
    }
};

TEST_F(MainMenuWithoutPortsTest, TheBannerSaysSoAndThePortMenusRefuse) {
    input("3\n\n4\n\nE\n");
    EXPECT_EQ(MAIN_RunMainMenu(), 0u) << capture_.text();
    EXPECT_TRUE(printed("HBA/Port Information: Not Available\n")) << capture_.text();
    EXPECT_EQ(occurrences(capture_.text(), "No HBAs Detected in system\n"), 2u) << capture_.text();
    EXPECT_FALSE(printed("PORT Level Info & Operations Menu")) << capture_.text();
    EXPECT_FALSE(printed(kSaveQuestion));
}

TEST_F(MainMenuTest, ExitAsksPortByPortInSlotOrderAndSavesOnlyWhatWasAgreed) {
    // Ports of two adapters: a save of one port re-reads its adapter's other
    // port, dropping what was pending there (the save says so when it asks).
    savetest::change(0, "IP_Address", kNewAddress);
    savetest::change(kOtherAdapter, "IP_Address", kOtherAddress);
    const std::string first = iscsiName(0);
    const std::string second = iscsiName(kOtherAdapter);
    // Yes for the first port, no for the second.
    input("E\nyes\nno\n");
    EXPECT_EQ(MAIN_RunMainMenu(), 0u) << capture_.text();
    const std::string text = capture_.text();
    EXPECT_EQ(occurrences(text, kSaveQuestion), 2u) << text;
    const size_t firstAsked = text.find("iSCSI Name: " + first + "\n");
    const size_t secondAsked = text.find("iSCSI Name: " + second + "\n");
    ASSERT_NE(firstAsked, std::string::npos) << text;
    ASSERT_NE(secondAsked, std::string::npos) << text;
    EXPECT_LT(firstAsked, secondAsked);

    EXPECT_EQ(savetest::ipv4(savetest::readAdapter(0).flash.IPAddr), kNewAddress);
    EXPECT_EQ(savetest::ipv4(savetest::readAdapter(kOtherAdapter).flash.IPAddr), "198.51.100.10");
    EXPECT_EQ(HBA_checkForChanges(kOtherAdapter), 1) << "kept in memory";
}

TEST_F(MainMenuTest, EndOfInputLeavesTheMenuAndSavesNothing) {
    // At the selection.
    input("");
    EXPECT_EQ(MAIN_RunMainMenu(), 100u);

    // At the first of two save questions: the second port is not asked.
    savetest::change(0, "IP_Address", kNewAddress);
    savetest::change(kOtherAdapter, "IP_Address", kOtherAddress);
    capture_.clear();
    input("E\n");
    EXPECT_EQ(MAIN_RunMainMenu(), 0u) << capture_.text();
    EXPECT_EQ(occurrences(capture_.text(), kSaveQuestion), 1u) << capture_.text();
    for (uint32_t inst : {0u, kOtherAdapter}) {
        SCOPED_TRACE(inst);
        EXPECT_EQ(HBA_checkForChanges(inst), 1);
    }
    EXPECT_EQ(savetest::ipv4(savetest::readAdapter(0).flash.IPAddr), "192.0.2.10");
    EXPECT_EQ(savetest::ipv4(savetest::readAdapter(kOtherAdapter).flash.IPAddr), "198.51.100.10");

    // Inside a menu below: every menu is left.
    capture_.clear();
    input("4\n2\n");
    EXPECT_EQ(MAIN_RunMainMenu(), 100u) << capture_.text();
    EXPECT_EQ(savetest::ipv4(savetest::readAdapter(0).flash.IPAddr), "192.0.2.10");
}

}  // namespace
