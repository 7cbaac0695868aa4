// The host, HBA, HBA-parameters, port and port-link menus against the
// software adapter's built-in host: each menu's screen under the menu
// banner, the menus that need a port, the link menu's refusal on the K7Q
// family, the save question of the exits, a row that opens another menu and
// the end of input in every menu.
#include "cli/hba_port_menus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/main_menu_screens.h"
#include "hba/port_table.h"
#include "hba/save_reset.h"
#include "hba/save_reset_fixture.h"

namespace {

using savetest::kNewAddress;

// The built-in host: slots 0 and 1 are a 7330 adapter, 2 and 3 a K7Q adapter.
constexpr uint32_t kPort = 0;
constexpr uint32_t kK7QPort = 2;
constexpr char kSaveQuestion[] = "Would you like to save, not save, or refresh (YES, NO, R) [YES]:";

struct MenuCase {
    const char *name;
    uint32_t (*open)();
    const char *title;
    const char *items;
};

const MenuCase kMenus[] = {
    {"host", HBA_HOSTLevelInfoAndOperationsMenu, "Host Level Info & Operations Menu",
     " 1. Display General System Information\n"
     " 2. Import HBA Menu, Multiple adapters\n"
     " 3. Update Firmware, Multiple Adapters\n"
     " 4. Install HBA driver, All adapters\n"
     " 5. Select HBA Port\n"
     " 6. Refresh\n"
     " 7. Exit\n"},
    {"hba", HBA_HBALevelInfoAndOperationsMenu, "HBA Level Info & Operations Menu",
     " 1. HBA Information\n"
     " 2. HBA Options Menu\n"
     " 3. HBA Reset\n"
     " 4. HBA Diagnostic Menu\n"
     " 5. HBA Level Parameters Menu\n"
     " 6. Display VPD Information\n"
     " 7. Select HBA Port\n"
     " 8. Refresh\n"
     " 9. Exit\n"},
    {"parameters", HBA_HbaLevelParametersMenu, "HBA Level Parameters Menu",
     " 1. Display HBA Level Parameters\n"
     " 2. Configure HBA Level Parameters\n"
     " 3. Select HBA Port\n"
     " 4. Save changes and reset HB, if needed\n"
     " 5. Refresh\n"
     " 6. Exit\n"},
    {"port", HBA_PORTLevelInfoAndOperationsMenu, "PORT Level Info & Operations Menu",
     " 1. Port Link Settings Menu\n"
     " 2. Port Network Settings Menu\n"
     " 3. Edit Configured Port Settings Menu\n"
     " 4. Port Restore Factory Defaults\n"
     " 5. Port Diagnostic Menu\n"
     " 6. BIOS/UEFI Settings Menu\n"
     " 7. ---> Target Level Info & Operations\n"
     " 8. Select HBA Port\n"
     " 9. Refresh\n"
     "10. Exit\n"},
    {"link", HBA_PORTLevelLinkMenu, "Port Link Configuration Menu",
     " 1. Display Active Link Configuration\n"
     " 2. Display Configured Link Configuration\n"
     " 3. Configure Link Configuration\n"
     " 4. Save changes and reset HBA (if necessary)\n"
     " 5. Select HBA Port\n"
     " 6. Refresh\n"
     " 7. Exit\n"},
};

size_t occurrences(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class HbaPortMenusTest : public savetest::SaveResetTest {
protected:
    void SetUp() override {
        SaveResetTest::SetUp();
        discover();
        HBA_setCurrentInstance(kPort);
    }

    // The banner the menus show for the current port, as it prints alone.
    std::string banner() {
        capture_.clear();
        MAIN_DisplayMenuHeader();
        std::string text = capture_.text();
        capture_.clear();
        return text;
    }
};

TEST_F(HbaPortMenusTest, EveryMenuShowsItsTitleTheBannerAndItsRowsAndLeavesByItsExitKey) {
    for (const MenuCase &menu : kMenus) {
        SCOPED_TRACE(menu.name);
        const std::string shownBanner = banner();
        ASSERT_NE(shownBanner.find("192.0.2.10"), std::string::npos) << shownBanner;
        const std::string expected = std::string(menu.title) + "\n\n" + shownBanner + "\n" +
                                     menu.items + "enter selection: ";
        input("E\n");
        EXPECT_EQ(menu.open(), 0u) << capture_.text();
        EXPECT_EQ(capture_.text(), expected);
        // The exit key is the upper-cased key: the lower-case letter works too.
        capture_.clear();
        input("e\n");
        EXPECT_EQ(menu.open(), 0u) << capture_.text();
        EXPECT_EQ(capture_.text(), expected);
    }
}

TEST_F(HbaPortMenusTest, EndOfInputLeavesEveryMenu) {
    for (const MenuCase &menu : kMenus) {
        SCOPED_TRACE(menu.name);
        input("");
        EXPECT_EQ(menu.open(), 100u) << capture_.text();
    }
    // Also after an item has run: the host screen's pause, then the end.
    input("1\n\n");
    EXPECT_EQ(HBA_HOSTLevelInfoAndOperationsMenu(), 100u) << capture_.text();
}

TEST_F(HbaPortMenusTest, TheMenusOfAPortRefuseToOpenWithoutOne) {
    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    for (uint32_t (*open)() : {HBA_HBALevelInfoAndOperationsMenu,
                               HBA_PORTLevelInfoAndOperationsMenu, HBA_PORTLevelLinkMenu}) {
        capture_.clear();
        // The pause takes the one line: the menu is never shown to read "E".
        input("\nE\n");
        EXPECT_EQ(open(), 103u);
        EXPECT_EQ(capture_.text().rfind("No HBAs Detected in system\n\n", 0), 0u)
            << capture_.text();
        EXPECT_FALSE(printed("Menu\n")) << capture_.text();
        EXPECT_FALSE(printed("enter selection")) << capture_.text();
    }
    // The host and parameters menus open at once.
    input("E\n");
    EXPECT_EQ(HBA_HOSTLevelInfoAndOperationsMenu(), 0u);
    input("E\n");
    EXPECT_EQ(HBA_HbaLevelParametersMenu(), 0u);
}

TEST_F(HbaPortMenusTest, TheLinkMenuIsRefusedOnTheK7QFamily) {
    HBA_setCurrentInstance(kK7QPort);
    char note[96];
    std::snprintf(note, sizeof note,
                  "Port Link Settings Menu is not available for this adapter (%x)\n",
                  port(kK7QPort).hbaModel);
    // The pause takes the line; the menu is not shown.
    input("\nE\n");
    EXPECT_EQ(HBA_PORTLevelLinkMenu(), 0u);
    EXPECT_EQ(capture_.text().rfind(note, 0), 0u) << capture_.text();
    EXPECT_FALSE(printed("Port Link Configuration Menu")) << capture_.text();

    // Through the port menu: the note, the pause, and the port menu again.
    capture_.clear();
    input("1\n\nE\n");
    EXPECT_EQ(HBA_PORTLevelInfoAndOperationsMenu(), 0u) << capture_.text();
    EXPECT_EQ(occurrences(capture_.text(), note), 1u) << capture_.text();
    EXPECT_EQ(occurrences(capture_.text(), "PORT Level Info & Operations Menu\n"), 2u);
    EXPECT_FALSE(printed("Port Link Configuration Menu")) << capture_.text();
}

TEST_F(HbaPortMenusTest, LeavingThePortMenuAsksAboutPendingChangesOnlyWhenThereAreSome) {
    // No changes: no question.
    input("E\n");
    EXPECT_EQ(HBA_PORTLevelInfoAndOperationsMenu(), 0u);
    EXPECT_FALSE(printed(kSaveQuestion)) << capture_.text();

    // A changed image: the question once; "no" keeps the change pending.
    savetest::change(kPort, "IP_Address", kNewAddress);
    capture_.clear();
    input("E\nno\n");
    EXPECT_EQ(HBA_PORTLevelInfoAndOperationsMenu(), 0u) << capture_.text();
    EXPECT_EQ(occurrences(capture_.text(), kSaveQuestion), 1u) << capture_.text();
    EXPECT_EQ(HBA_checkForChanges(kPort), 1);
    EXPECT_EQ(savetest::ipv4(savetest::readAdapter(kPort).flash.IPAddr), "192.0.2.10");
}

TEST_F(HbaPortMenusTest, EveryExitAsksAboutPendingChanges) {
    savetest::change(kPort, "IP_Address", kNewAddress);
    for (const MenuCase &menu : kMenus) {
        SCOPED_TRACE(menu.name);
        capture_.clear();
        input("E\nno\n");
        EXPECT_EQ(menu.open(), 0u) << capture_.text();
        EXPECT_EQ(occurrences(capture_.text(), kSaveQuestion), 1u) << capture_.text();
        EXPECT_EQ(HBA_checkForChanges(kPort), 1);
    }
}

TEST_F(HbaPortMenusTest, RowsOpenTheMenusBelowAndReturnToTheirOwn) {
    struct Case {
        const char *name;
        uint32_t (*open)();
        const char *row;
        const char *opened;
        const char *own;
    };
    const Case cases[] = {
        {"parameters", HBA_HBALevelInfoAndOperationsMenu, "5", "HBA Level Parameters Menu\n",
         "HBA Level Info & Operations Menu\n"},
        {"options", HBA_HBALevelInfoAndOperationsMenu, "2", "HBA Options Menu\n",
         "HBA Level Info & Operations Menu\n"},
        {"link", HBA_PORTLevelInfoAndOperationsMenu, "1", "Port Link Configuration Menu\n",
         "PORT Level Info & Operations Menu\n"},
        {"network", HBA_PORTLevelInfoAndOperationsMenu, "2", "Port Network Settings Menu\n",
         "PORT Level Info & Operations Menu\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        capture_.clear();
        // The row, the lower menu's exit, the own menu's exit.
        input(std::string(c.row) + "\nE\nE\n");
        EXPECT_EQ(c.open(), 0u) << capture_.text();
        const std::string text = capture_.text();
        const size_t opened = text.find(c.opened);
        ASSERT_NE(opened, std::string::npos) << text;
        EXPECT_NE(text.find(c.own, opened), std::string::npos) << text;
    }
}

}  // namespace
