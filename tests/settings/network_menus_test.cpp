// The network and option menus and the alias entry against the software
// adapter: the network menu's screen and display (also where network reads
// are suppressed), an IP change saved through the menu and read back by a
// fresh open, the alias entry (empty and new aliases, and no stale value of
// an earlier request applied with it), the options menu without a port,
// the exit's save question and the end of input at every prompt.
#include "settings/network_menus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/session_modes.h"
#include "hba/hba_param_table.h"
#include "hba/initfw_image.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "hba/save_reset.h"
#include "hba/save_reset_fixture.h"
#include "settings/port_settings_menus.h"
#include "xrm/xrm.h"

namespace {

using savetest::ipv4;
using savetest::joined;
using savetest::kNewAddress;
using savetest::readAdapter;

// The built-in host: slots 0 and 1 are a 7330 adapter (192.0.2.10, .11).
constexpr uint32_t kPort = 0;
constexpr char kOldAddress[] = "192.0.2.10";

class NetworkMenusTest : public savetest::SaveResetTest {
protected:
    void SetUp() override {
        SaveResetTest::SetUp();
        HBAFW_setMenuHooks({});
        discover();
        HBA_setCurrentInstance(kPort);
    }
    void TearDown() override {
        HBA_setVNXAPIFeatures(nullptr);
        HBAFW_setMenuHooks({});
        SaveResetTest::TearDown();
    }

    static INITFW &image(uint32_t inst) { return port(inst).IFW->IFW_image; }
    static std::string alias(const INITFW &fw) {
        char text[64] = {};
        hbafw::aliasText(fw, text, sizeof text);
        return text;
    }
    static void expectNoValuesLeft() {
        for (uint32_t i = 0; i < HBA_PARAM_ROWS; ++i) EXPECT_EQ(HBAParam[i].value, nullptr) << i;
    }
};

// ---- The network menu --------------------------------------------------------------------

TEST_F(NetworkMenusTest, TheNetworkMenuShowsItsRowsAndTheDisplayPauses) {
    // Display, the pause, exit.
    input("1\n\nE\n");
    EXPECT_EQ(HBA_NetMenu(), 0u) << capture_.text();
    const std::string screen =
        "Port Network Settings Menu\n\n\n"
        " 1. Display Network Settings\n"
        " 2. Configure IP Settings\n"
        " 3. iSNS Settings\n"
        " 4. Select HBA Port\n"
        " 5. Save changes and reset HBA (if necessary)\n"
        " 6. Refresh\n"
        " 7. Exit\n"
        "enter selection: ";
    const std::string text = capture_.text();
    const size_t first = text.find(screen);
    ASSERT_NE(first, std::string::npos) << text;
    // The settings are shown after the first screen.
    EXPECT_NE(text.find(kOldAddress, first), std::string::npos) << text;
    EXPECT_FALSE(printed("Feature not supported for this operating system version."));

    // Without the pause the exit would be eaten by it: input ends in the menu.
    input("1\nE\n");
    EXPECT_EQ(HBA_NetMenu(), 100u);
    EXPECT_TRUE(log_.writes().empty()) << joined(log_.writes());
}

TEST_F(NetworkMenusTest, SuppressedNetworkReadsShowTheNoteAndStillPause) {
    XRMGT_DRIVER_API_FEATURES features{};
    features.DriverFeatureMaskActive = 1;
    HBA_setVNXAPIFeatures(&features);
    input("\n");
    EXPECT_EQ(HBA_NetDisplaySet(), 0u);
    EXPECT_TRUE(printed("Feature not supported for this operating system version.\n"))
        << capture_.text();
    EXPECT_FALSE(printed(kOldAddress)) << capture_.text();

    // In the menu the pause takes one line: the exit after it is still read.
    capture_.clear();
    input("1\n\nE\n");
    EXPECT_EQ(HBA_NetMenu(), 0u);
    input("1\nE\n");
    EXPECT_EQ(HBA_NetMenu(), 100u);
}

TEST_F(NetworkMenusTest, AnIPChangeIsSavedThroughTheMenuAndReadBackByAFreshOpen) {
    port(kPort).IPv6Supported = 0;  // the IPv4 dialogue only
    HBA_SetSaveWithoutAsking(1);
    // DHCP off, address, mask, gateway; save; exit.
    input(std::string("2\noff\n") + kNewAddress + "\n255.255.255.0\n192.0.2.1\n5\nE\n");
    EXPECT_EQ(HBA_NetMenu(), 0u) << capture_.text();
    EXPECT_EQ(ipv4(readAdapter(kPort).flash.IPAddr), kNewAddress) << capture_.text();
    EXPECT_EQ(ipv4(readAdapter(kPort + 1).flash.IPAddr), "192.0.2.11");
    EXPECT_EQ(HBA_checkForChanges(kPort), 0);
    expectNoValuesLeft();
}

TEST_F(NetworkMenusTest, TheExitAsksWhetherToSavePendingChanges) {
    paramSetInteractiveValue("on");
    struct Case {
        const char *answers;
        bool saved;
    };
    // No (the change stays pending); yes, then this port only.
    for (const Case &c : {Case{"no\n", false}, Case{"yes\nno\n", true}}) {
        SCOPED_TRACE(c.answers);
        savetest::change(kPort, "IP_Address", kNewAddress);
        HBA_setCurrentInstance(kPort);
        input(std::string("E\n") + c.answers);
        EXPECT_EQ(HBA_NetMenu(), 0u) << capture_.text();
        EXPECT_TRUE(printed("Would you like to save, not save, or refresh (YES, NO, R) [YES]:"));
        EXPECT_EQ(ipv4(readAdapter(kPort).flash.IPAddr), c.saved ? kNewAddress : kOldAddress)
            << capture_.text();
        EXPECT_EQ(HBA_checkForChanges(kPort), c.saved ? 0 : 1);
    }
}

// ---- The alias entry ---------------------------------------------------------------------

TEST_F(NetworkMenusTest, AnEmptyAliasAnswerStoresAnEmptyAlias) {
    savetest::change(kPort, "iSCSI_Alias", "earlier-alias");
    ASSERT_EQ(alias(image(kPort)), "earlier-alias");
    input("\n");
    EXPECT_EQ(HBA_OptionChangeAlias(), 0u);
    EXPECT_TRUE(printed("Enter the value for iSCSI_Alias : ")) << capture_.text();
    EXPECT_EQ(alias(image(kPort)), "");
    expectNoValuesLeft();
}

TEST_F(NetworkMenusTest, ANewAliasFromThePortSettingsMenuIsSavedAndReadBack) {
    HBAFW_MenuHooks hooks{};
    hooks.changeAlias = HBA_OptionChangeAlias;
    HBAFW_setMenuHooks(hooks);
    HBA_SetSaveWithoutAsking(1);
    // Change the alias, save, exit.
    input("2\nlab-host-a1\n6\nE\n");
    EXPECT_EQ(HBAFW_Menu(), 0u) << capture_.text();
    EXPECT_EQ(alias(readAdapter(kPort).flash), "lab-host-a1") << capture_.text();
    EXPECT_EQ(alias(readAdapter(kPort + 1).flash), alias(image(kPort + 1)));
    expectNoValuesLeft();
}

TEST_F(NetworkMenusTest, TheAliasEntryAppliesNoValueAnEarlierRequestLeft) {
    // A value an earlier request stored and never applied.
    ASSERT_EQ(paramSetByName(HBAParam, "IP_Address", "192.0.2.99"), 0u);
    ASSERT_EQ(paramSetByName(HBAParam, "KeepAliveTO", "77"), 0u);
    const uint16_t keepAlive = image(kPort).DeviceInfo.keepAliveTimeout;
    input("new-alias\n");
    EXPECT_EQ(HBA_OptionChangeAlias(), 0u);
    EXPECT_EQ(alias(image(kPort)), "new-alias");
    EXPECT_EQ(ipv4(image(kPort).IPAddr), kOldAddress);
    EXPECT_EQ(image(kPort).DeviceInfo.keepAliveTimeout, keepAlive);
    expectNoValuesLeft();
}

TEST_F(NetworkMenusTest, TheValuePromptRefusesALineItsRowCannotHold) {
    input("12x\n");
    EXPECT_NE(HBA_OptionReadParam(HBAParam, PAR_KeepAliveTO), 0u);
    EXPECT_TRUE(printed("Enter the value for KeepAliveTO : ")) << capture_.text();
    EXPECT_TRUE(printed("Error getting user input\n")) << capture_.text();
    EXPECT_EQ(HBAParam[PAR_KeepAliveTO].value, nullptr);
    input("");
    EXPECT_EQ(HBA_OptionReadParam(HBAParam, PAR_KeepAliveTO), 100u);
    EXPECT_EQ(HBAParam[PAR_KeepAliveTO].value, nullptr);
}

// ---- The options menu --------------------------------------------------------------------

TEST_F(NetworkMenusTest, TheOptionsMenuNeedsAPort) {
    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    input("\n");
    EXPECT_EQ(HBA_OptionMenu(), 103u);
    EXPECT_TRUE(printed("No HBAs Detected in system\n\n")) << capture_.text();
    EXPECT_FALSE(printed("HBA Options Menu")) << capture_.text();

    HBA_setCurrentInstance(kPort);
    capture_.clear();
    input("E\n");
    EXPECT_EQ(HBA_OptionMenu(), 0u);
    EXPECT_TRUE(printed("HBA Options Menu\n\n\n"
                        " 1. Update BIOS/UEFI Code Image\n"
                        " 2. Update Firmware Image\n"
                        " 3. Update ROM Image\n"
                        " 4. Select HBA Port\n"
                        " 5. Refresh\n"
                        " 6. Exit\n"
                        "enter selection: "))
        << capture_.text();
}

// ---- End of input ------------------------------------------------------------------------

TEST_F(NetworkMenusTest, EndOfInputAtEveryPromptLeavesAndChangesNothing) {
    const INITFW before = image(kPort);
    struct Case {
        const char *name;
        uint32_t (*entry)();
        const char *typed;
    };
    const Case cases[] = {
        {"network menu", HBA_NetMenu, ""},
        {"display pause", HBA_NetMenu, "1\n"},
        {"IP dialogue", HBA_NetMenu, "2\n"},
        {"inside the IP dialogue", HBA_NetMenu, "2\n\noff\n192.0.2.77\n"},
        {"iSNS dialogue", HBA_NetMenu, "3\n"},
        {"options menu", HBA_OptionMenu, ""},
        {"alias prompt", HBA_OptionChangeAlias, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        input(c.typed);
        const uint32_t status = c.entry();
        if (c.entry != HBA_OptionChangeAlias) {
            EXPECT_EQ(status, 100u);
        }
        EXPECT_EQ(std::memcmp(&before, &image(kPort), sizeof before), 0);
        EXPECT_EQ(HBA_checkForChanges(kPort), 0);
        EXPECT_TRUE(log_.writes().empty()) << joined(log_.writes());
        expectNoValuesLeft();
    }
}

}  // namespace
