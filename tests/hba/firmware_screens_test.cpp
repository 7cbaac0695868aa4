// Firmware parameters by group, the whole-port display and the firmware
// properties screen, on ports discovered from the built-in host and from
// the all-families fixture host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hba/hba_param_table.h"
#include "hba/info_screens.h"
#include "hba/version_checks.h"
#include "narl/narl.h"
#include "screens_test_support.h"

namespace {

using namespace screentest;

// Exercises the firmware settings, whole-port and firmware properties displays by comparing their
// text and status codes. A test discovers a host, calls a display function and compares what
// take() returns, which is the output since the previous take(), so one screen must be taken
// before the next is caused. Which rows appear depends on the shared table HBAParam, whose flags
// follow the chip and firmware of the port being shown, and on settings such as text switch 27 and
// field output. The two static helpers reduce a display to its headings or to the presence of one
// row.
class FirmwareScreenTest : public ScreenTest {
protected:
    // The group banners of a display, without their "inst=" part.
    static std::vector<std::string> banners(const std::string &shown) {
        std::vector<std::string> found;
        for (std::string line : linesStarting(shown, "*** Displaying ")) {
            // Drops the 15 characters of the prefix, and the next line cuts at " inst=": "***
            // Displaying Basic Settings inst=0 ***" becomes "Basic Settings". The results keep the
            // order in which the headings were printed.
            line = line.substr(std::string("*** Displaying ").size());
            found.push_back(line.substr(0, line.find(" inst=")));
        }
        return found;
    }
    // The added space makes the match a whole name, because a row pads its name with blanks up to
    // the colon. Without it, a short name would also be found in a longer one that begins with it.
    static bool showsRow(const std::string &shown, const std::string &name) {
        return !linesStarting(shown, name + " ").empty();
    }
};

using Banners = std::vector<std::string>;

// Text switch 27 chooses how the groups are arranged: "0" gives the five old groups, "1" the three
// new ones with IPv4 Settings. Each port is shown both ways, and the expected headings are built
// up from its family.
TEST_F(FirmwareScreenTest, GroupsByFamilyInBothArrangements) {
    discoverFile("all-families.json");
    const Banners old5 = {"ISCSI Settings", "Firmware Settings", "Device Settings",
                          "Basic Settings", "Advanced Settings"};
    Banners oldIPv6 = old5;
    // In the old arrangement a port with IPv6 gains two headings; in the new one it gains a single
    // heading, so the two lists are extended separately.
    oldIPv6.insert(oldIPv6.end(), {"IPv6 Settings", "IPv6 TCP Settings"});
    const Banners new3 = {"ISCSI Settings", "Firmware Settings", "IPv4 Settings"};
    Banners newIPv6 = new3;
    newIPv6.push_back("IPv6 Settings");
    const struct {
        uint32_t slot;
        bool ipv6;
    } cases[] = {
        {kSlot7300, false},   {kSlot7320, false},   {kSlot7330, true},       {kSlotK7Q, true},
        {kSlotZelvra, false}, {kSlotDranik, false}, {kSlotNeskTembro, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.slot);
        const bool is7300 = c.slot == kSlot7300;
        const std::string remaining = "Remaining parameters";

        // Has to be set again in every pass, since the second half of the previous pass left the
        // switch at "1".
        hbatest::setTextSwitch(27, "0", false);
        EXPECT_EQ(HBA_DisplayFWSettings(c.slot), 0u);
        std::string shown = take();
        Banners expected = c.ipv6 ? oldIPv6 : old5;
        // This heading comes after the IPv6 ones. A K7Q port in the old arrangement is thus
        // expected to show eight: five basic groups, two for IPv6 and this one.
        if (!is7300) expected.push_back(remaining);
        EXPECT_EQ(banners(shown), expected);
        // The second advanced group has no banner and is left out on the 7300.
        EXPECT_EQ(linesStarting(shown, "Large_Frames ").size(), is7300 ? 1u : 2u);
        EXPECT_EQ(showsRow(shown, "ACB_Supported"), !is7300);
        // The closing note is 37 characters long with its newline, so this compares exactly the
        // end of the display and fails if anything is printed after the note.
        EXPECT_EQ(shown.substr(shown.size() - 37), "Values noted with (*) are read only.\n");

        hbatest::setTextSwitch(27, "1");
        EXPECT_EQ(HBA_DisplayFWSettings(c.slot), 0u);
        shown = take();
        expected = c.ipv6 ? newIPv6 : new3;
        if (!is7300) expected.push_back(remaining);
        EXPECT_EQ(banners(shown), expected);
    }
}

// Where the test above looks at headings, this one looks at single rows inside the groups, each
// expected to be present or absent by chip family.
TEST_F(FirmwareScreenTest, RowsThatExistOnlyOnSomeChips) {
    discoverFile("all-families.json");
    const struct {
        uint32_t slot;
        bool zio;        // ZIO rows: not on the K7Q family, hidden by firmware gates elsewhere
        bool ipv4Row;    // ENABLE_IPV4: every chip but the 7320
        bool k7qWindow;  // K7Q_TCP_Max_Window_Size: the K7Q family only
    } cases[] = {
        {kSlot7300, false, true, false},   {kSlot7320, true, false, false},
        {kSlot7330, true, true, false},    {kSlotK7Q, false, true, true},
        {kSlotZelvra, false, true, false}, {kSlotNeskTembro, false, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(HBA_DisplayFWSettings(c.slot), 0u);
        const std::string shown = take();
        EXPECT_EQ(showsRow(shown, "ZIO"), c.zio);
        EXPECT_EQ(showsRow(shown, "FW_ZIO_Enable_Mode"), c.zio);
        EXPECT_EQ(showsRow(shown, "ENABLE_IPV4"), c.ipv4Row);
        // The 7320 has its own IPv4 row in place of the common one, so exactly one of the two
        // names is expected on each port.
        EXPECT_EQ(showsRow(shown, "ENABLE_7320IPV4"), !c.ipv4Row);
        EXPECT_EQ(showsRow(shown, "K7Q_TCP_Max_Window_Size"), c.k7qWindow);
        if (c.k7qWindow) {
            EXPECT_EQ(linesStarting(shown, "K7Q_TCP_Max_Window_Size ")[0],
                      "K7Q_TCP_Max_Window_Size             :  65535");
        }
    }
}

// HBAParam is one table for all ports, so showing a port other than the current one changes its
// flags for a while. The display has to set them back for the current port afterwards, or later
// users of the table would see the wrong rows. Both directions are tried: a row hidden for the
// port shown, and a row hidden for the current port.
TEST_F(FirmwareScreenTest, TableIsAdjustedForThePortShownAndThenForTheCurrentOne) {
    discoverFile("all-families.json");
    HBA_setCurrentInstance(kSlot7330);
    // Brings the table into the state that belongs to the current port before another port is
    // shown, so that the flag checked afterwards has a known starting point.
    hbaVersionCheck_SetHBAParams(&port(kSlot7330));
    EXPECT_EQ(HBA_DisplayFWSettings(kSlot7300), 0u);
    EXPECT_FALSE(showsRow(take(), "VLAN_Enable"));
    EXPECT_NE(HBAParam[PAR_VLAN_Enable].flags, HBA_GRP_HIDDEN);  // back for the 7330

    HBA_setCurrentInstance(kSlot7300);
    hbaVersionCheck_SetHBAParams(&port(kSlot7300));
    EXPECT_EQ(HBA_DisplayFWSettings(kSlot7330), 0u);
    const std::string shown = take();
    EXPECT_TRUE(showsRow(shown, "VLAN_Enable"));
    EXPECT_TRUE(showsRow(shown, "IPv6_Nagle"));
    EXPECT_EQ(HBAParam[PAR_VLAN_Enable].flags, HBA_GRP_HIDDEN);  // back for the 7300
}

// The end of the settings display of port 0 on the built-in host. It is shared by the settings
// test and the whole-port test, because both displays finish with the same groups and the same
// closing note.
constexpr const char kIPv6TcpTail[] =
    "*** Displaying IPv6 TCP Settings inst=0 ***\n"
    "IPv6_Nagle                          :  on\n"
    "IPV6_TCP_Timer_Scale                :  0(*)\n"
    "IPv6_TCP_Time_Stamp                 :  off\n"
    "*** Displaying Remaining parameters inst=0 ***\n"
    "ACB_Supported                       :  on(*)\n"
    "Values noted with (*) are read only.\n";

TEST_F(FirmwareScreenTest, RowLinesAndFieldOutput) {
    discoverBuiltIn();
    EXPECT_EQ(HBA_DisplayFWSettings(0), 0u);
    std::string shown = take();
    const std::string tail = kIPv6TcpTail;
    // Stops the test when the output is too short; the subtraction below would otherwise wrap
    // round and substr would throw.
    ASSERT_GE(shown.size(), tail.size());
    EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail);
    // rfind with start position 0 can only match at the very beginning, so a result of 0 means
    // that the display starts with these lines.
    EXPECT_EQ(shown.rfind("*** Displaying ISCSI Settings inst=0 ***\n"
                          "Force_Negotiate_Main_iSCSI_Keys     :  off\n"
                          "iSCSI_Send_Markers                  :  off(*)\n",
                          0),
              0u);

    // With field output on, a group prints bare values, each followed by a bar, without names or
    // the (*) mark: the row "IPV6_TCP_Timer_Scale : 0(*)" becomes "0|".
    fieldOutput(true);
    // Called directly, the group prints no heading; the heading in the full display below comes
    // from HBA_DisplayFWSettings.
    EXPECT_EQ(HBA_displayParamGroup(HBAParam, &port(0), HBA_GRP_IPV6_TCP), 0u);
    EXPECT_EQ(take(), "on|0|off|");
    EXPECT_EQ(HBA_DisplayFWSettings(0), 0u);
    shown = take();
    // Field output does not reach everything: headings stay, the remaining parameters keep their
    // row form with (*), and a blank line takes the place of the closing note.
    const std::string fieldTail =
        "*** Displaying IPv6 TCP Settings inst=0 ***\n"
        "on|0|off|"
        "*** Displaying Remaining parameters inst=0 ***\n"
        "ACB_Supported                       :  on(*)\n"
        "\n";
    EXPECT_EQ(shown.substr(shown.size() - fieldTail.size()), fieldTail);
    EXPECT_FALSE(contains(shown, "Values noted"));
}

TEST_F(FirmwareScreenTest, EmptySlotsAndMissingArguments) {
    // Has to run before discovery, while there are no ports at all. This case prints a message,
    // whereas the refusals below return a status and print nothing.
    EXPECT_EQ(HBA_DisplayAllFWSet(), 172u);
    EXPECT_EQ(take(), "No HBAs Detected in system\n\n");
    discoverBuiltIn();
    EXPECT_EQ(HBA_DisplayFWSettings(4), 103u);
    EXPECT_EQ(HBA_DisplayInstFWSet(4), 103u);
    EXPECT_EQ(HBA_displayParamGroup(nullptr, &port(0), HBA_GRP_BASIC), 100u);
    EXPECT_EQ(HBA_displayParamGroup(HBAParam, nullptr, HBA_GRP_BASIC), 100u);
    EXPECT_EQ(take(), "");
}

// Fixes the order of the whole-port display: port banner, adapter level values, general summary,
// network addresses, then the settings groups. Only the start and the end are compared, the end
// being the one the settings display has.
TEST_F(FirmwareScreenTest, WholePortDisplay) {
    discoverBuiltIn();
    EXPECT_EQ(HBA_DisplayInstFWSet(0), 0u);
    const std::string shown = take();
    const std::string head =
        "\n"
        "*******************************\n"
        "*** Displaying Port inst=0 ***\n"
        "*******************************\n"
        "*** Displaying HBA (Adapter) Level Information inst=0 ***\n"
        "HBA_Alias                           :  \n"
        "HBA_Default_Fragment_Reass_Timeout  :  120\n"
        "HBA_Reserved_TCP_Config             :  0x00000000\n"
        "HBA_Delayed_ACK                     :  off\n"
        "HBA_TCP_Max_Window_Size             :  32768\n"
        "*** Displaying Port General Summary Information inst=0 ***\n"
        " 0. HBA: 0 Port: 0 HBA Port Instance: 0 HBA Model: DAR7330\n"
        "    HBA Serial Number: (DA75001001) FW Version: 3.00.01 Type: Copper\n"
        "    IP Address: 192.0.2.10\n"
        "    Alias: \n"
        "    iSCSI Name: iqn.2000-04.com.omvent:7330.da75001001.0  \n"
        "User Defined IP Address.\n"
        "IPv4 Address             : 192.0.2.10\n"
        "Gateway                  : 192.0.2.1\n"
        "Subnet Mask              : 255.255.255.0\n"
        "\n"
        "IPv6 Protocol is currently disabled.\n"
        "iSNS                     : Disabled.\n"
        "*** Displaying ISCSI Settings inst=0 ***\n";
    EXPECT_EQ(shown.substr(0, head.size()), head);
    const std::string tail = kIPv6TcpTail;
    EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail);
}

TEST_F(FirmwareScreenTest, AllPortsEachMadeCurrentInTurn) {
    discoverFile("all-families.json");
    EXPECT_EQ(HBA_DisplayAllFWSet(), 0u);
    // The loop makes every slot current, empty ones included, and does not go back to the port
    // that was current before, so the last slot number remains.
    EXPECT_EQ(HBA_getCurrentInstance(), HBA_MAX_INSTANCES - 1);
    const std::string shown = take();
    EXPECT_EQ(linesStarting(shown, "*** Displaying Port inst=").size(), 13u);
    // Each port's rows follow its own chip and firmware.
    const std::string of7300 = shown.substr(0, shown.find("*** Displaying Port inst=1 "));
    // The output is cut into single ports, because a row of any other port would satisfy or spoil
    // the check. The blank after the number matters: with 13 ports, "inst=1" alone would also
    // match "inst=10".
    const std::string of7330 = shown.substr(shown.find("*** Displaying Port inst=3 "));
    EXPECT_FALSE(showsRow(of7300, "VLAN_Enable"));
    EXPECT_TRUE(
        showsRow(of7330.substr(0, of7330.find("*** Displaying Port inst=4 ")), "VLAN_Enable"));
}

TEST_F(FirmwareScreenTest, AllPortsStopAtTheFirstFailureAndReportIt) {
    discoverBuiltIn();
    // Takes away the firmware settings kept for port 1, so that its display has to read them from
    // the adapter and runs into the fault below. The pointer is cleared because the freed block
    // must not be used or freed again.
    std::free(port(1).IFW);
    port(1).IFW = nullptr;
    xrm::control::injectFault("XRGetInitFW", 1, XRMGT_DEVICE_BUSY);
    EXPECT_EQ(HBA_DisplayAllFWSet(), NARL_STATUS_CORE_ERR_XRMFAIL);
    const std::string shown = take();
    // The banner of port 1 is printed before its settings are read, so it appears although that
    // port fails; port 2 is never started.
    EXPECT_TRUE(contains(shown, "*** Displaying Port inst=1 ***"));
    EXPECT_FALSE(contains(shown, "*** Displaying Port inst=2 ***"));
}

// ---- Firmware properties
// ---------------------------------------------------------------------------

TEST_F(FirmwareScreenTest, FirmwareProperties) {
    discoverBuiltIn();
    EXPECT_EQ(HBA_DisplayFirmwareProperties(0), 0u);
    EXPECT_EQ(take(),
              " 0. HBA: 0 Port: 0 HBA Port Instance: 0 HBA Model: DAR7330\n"
              "    HBA Serial Number: (DA75001001) FW Version: 3.00.01 Type: Copper\n"
              "    IP Address: 192.0.2.10\n"
              "    Alias: \n"
              "    iSCSI Name: iqn.2000-04.com.omvent:7330.da75001001.0  \n"
              "FW Information for Instance: 0\n"
              "FW Version: 3.0.1.40\n"
              "FW Attr: 1\n"
              "FW Version2: 3.0.1.40\n"
              "FW Attr2: 1\n"
              "\n");
    // An empty slot gives 113 here, not the 103 of the settings displays.
    EXPECT_EQ(HBA_DisplayFirmwareProperties(4), 113u);
    EXPECT_EQ(take(), "");
}

TEST_F(FirmwareScreenTest, FirmwarePropertiesFailures) {
    discoverBuiltIn();
    xrm::control::injectFault("XRGetHbaDeviceFirmwarePropertyiSCSI", 1, XRMGT_DEVICE_BUSY);
    // Unlike the settings of all ports, this display goes on after a failure: the other three
    // ports are still shown, and the error is kept for the return value.
    EXPECT_EQ(HBA_DispAllFirmwareProperties(), 99u);
    const std::string shown = take();
    EXPECT_EQ(count(shown, "FW Information for Instance: "), 4u);
    // The leading newline leaves out the "FW Version:" in the middle of each port's summary line,
    // and the colon leaves out "FW Version2:". What remains is one line for each port that could
    // be read, three of the four.
    EXPECT_EQ(count(shown, "\nFW Version: "), 3u);
    EXPECT_TRUE(contains(
        shown, "Error: inst 1 XRGetHbaDeviceFirmwarePropertyiSCSI return code = 0x20000067\n"));
    EXPECT_EQ(HBA_DispAllFirmwareProperties(), 0u);  // the fault was for one call
}

}  // namespace
