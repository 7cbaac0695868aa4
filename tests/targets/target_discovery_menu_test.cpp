// The target discovery menu driven from typed input on a hand-built port:
// its title and all fifteen items, the discovered-target display run from
// it and the send targets' display, the items whose hooks are not
// installed saying so, the installed hooks called, and the exit; without a
// port the menu refuses.
#include <gtest/gtest.h>

#include <string>

#include "core/session_modes.h"
#include "narl/narl.h"
#include "hand_built_port.h"
#include "support/console_input.h"
#include "support/trace_capture.h"
#include "targets/target_discovery_menu.h"

namespace {

using testsupport::ConsoleInput;
using testsupport::TraceCapture;

// Feeds the menu a script of typed choices and then searches the captured text. Each choice ends
// with a newline, an empty line answers the pause after a display, and E ends the menu. The
// fixture turns interactive mode on and afterwards takes out the hooks a test installed;
// selectCalls counts how often the one hook installed here was called.
int selectCalls = 0;
uint32_t countingSelect() {
    ++selectCalls;
    return 0;
}

class DiscoveryMenuTest : public ::testing::Test {
protected:
    void SetUp() override { paramSetInteractiveValue("on"); }
    void TearDown() override {
        paramSetInteractiveValue(nullptr);
        HBATgtDisco_setMenuHooks({});
    }
};

TEST_F(DiscoveryMenuTest, ShowsItsItemsRunsTheDisplayAndExits) {
    targetstest::HandBuiltPort port;
    // 2 picks the discovered-target display, which has nothing to show on this port, the empty
    // line gets past its pause, and E leaves.
    ConsoleInput input("2\n\nE\n");
    TraceCapture capture;
    EXPECT_EQ(HBATgtDisco_Menu(), 0u);
    const std::string text = capture.text();
    const char *const labels[] = {
        "HBA Target Discovery Menu",
        "Display Send Targets",
        "Display Discovered Targets",
        "Add a Send Target",
        "Mark Send Target for re-discovery",
        "Remove a Send Target",
        "Login and persist a discovered target",
        "Duplicate a Persistent Target",
        "Duplicate a Discovered Target",
        "Remove Discovered Target",
        "Display iSNS Settings",
        "Configure iSNS",
        "Save changes and reset HBA (if necessary)",
        "Select HBA Port",
        "Refresh",
        "Exit",
    };
    // Each label is looked for from the position of the one before, so the loop proves their order
    // and not just their presence.
    size_t at = 0;
    for (const char *label : labels) {
        const size_t found = text.find(label, at);
        ASSERT_NE(found, std::string::npos) << label << "\nin\n" << text;
        at = found;
    }
    EXPECT_NE(text.find("No targets to display.\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Would you like to save"), std::string::npos) << text;
}

TEST_F(DiscoveryMenuTest, ItemsWithoutTheirHookSayNotSupportedAndInstalledOnesAreCalled) {
    targetstest::HandBuiltPort port;
    HBATgtDisco_MenuHooks hooks{};
    hooks.selectPort = countingSelect;
    HBATgtDisco_setMenuHooks(hooks);
    // The counter is a plain global and keeps its value between tests.
    selectCalls = 0;
    // Counting the items in the order of the first test, 1 is the send targets' display, 11 is
    // Configure iSNS and 13 is Select HBA Port; S picks the save item. Of 11, S and 13 just the
    // last has a hook, so the other two print the not-supported text.
    ConsoleInput input("1\n\n11\nS\n13\nE\n");
    TraceCapture capture;
    EXPECT_EQ(HBATgtDisco_Menu(), 0u);
    const std::string text = capture.text();
    for (const char *feature : {"Configure iSNS", "Save changes and reset HBA (if necessary)"})
        EXPECT_NE(text.find(std::string(feature) + " feature not supported for this release.\n"),
                  std::string::npos)
            << feature << "\n" << text;
    EXPECT_EQ(text.find("Display Send Targets feature not supported"), std::string::npos)
        << "the send-target items are the menu's own";
    EXPECT_NE(text.find("No targets to display.\n"), std::string::npos) << text;
    EXPECT_EQ(selectCalls, 1);
}

TEST_F(DiscoveryMenuTest, WithoutAPortTheMenuRefuses) {
    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    ConsoleInput input("\n");
    TraceCapture capture;
    EXPECT_EQ(HBATgtDisco_Menu(), NARL_STATUS_CORE_ERR_NO_HBA);
    EXPECT_NE(capture.text().find("No HBAs Detected in system\n\n"), std::string::npos);
}

}  // namespace
