// The adapter list, adapter screen, link screens and link editor, network
// and iSNS screens, run on ports discovered from the built-in host and from
// fixture hosts of every family.
#include "hba/info_screens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "cli/option_table.h"
#include "core/error_catalog.h"
#include "core/session_modes.h"
#include "hba/hba_param_table.h"
#include "hba/initfw_image.h"
#include "narl/narl.h"
#include "screens_test_support.h"
#include "xrm/xrm_families.h"

namespace {

using screentest::contains;
using screentest::linesStarting;
using screentest::ScreenTest;
using namespace screentest;

// ---- Address prints and bounded fields -----------------------------------------------------

class AddressPrintTest : public ScreenTest {};

// The second argument decides on the line feed. Each value is printed without and then with it, so
// both prints run together on one line of the expected text. The IPv4 print reads just the first 4
// bytes of the 16-byte field.
TEST_F(AddressPrintTest, PrintsEachFormWithAndWithoutLineFeed) {
    const uint8_t v4[16] = {192, 0, 2, 200};
    const uint8_t v6[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x42};
    displayIPadd(v4, 0);
    displayIPadd(v4, 1);
    displayIPv6add(v6, 0);
    displayIPv6add(v6, 1);
    displayXR_UINT16(65535, 0);
    displayXR_UINT16(3260, 1);
    EXPECT_EQ(take(), "192.0.2.200192.0.2.200\n2001:db8::422001:db8::42\n655353260\n");

    INITFW image{};
    // A link-local address is the prefix fe80:: followed by these 8 bytes taken in pairs: 00 1f,
    // 0d ff, fe 00 and 00 10 become 1f:dff:fe00:10 once leading zeros are dropped.
    const uint8_t id[8] = {0x00, 0x1f, 0x0d, 0xff, 0xfe, 0x00, 0x00, 0x10};
    std::memcpy(image.IPv6InterfaceID, id, sizeof id);
    displayLLAddress(&image);
    EXPECT_EQ(take(), "fe80::1f:dff:fe00:10\n");
}

// ---- Chip revision, port type and firmware version ------------------------------------------

TEST(ChipRevision, NamesTheK7QRevisionsAndShowsOthersInHex) {
    // The entries live on the stack and the table holds plain pointers to them. Its destructor
    // zeroes the slots without freeing anything, so no later test finds a pointer into this one.
    hbatest::HandFilledTable table;
    hbatest::TestPort k7q;
    hbatest::TestPort other;
    k7q.entry.hbaModel = XRM_K7Q_CHIP_ID_1;
    other.entry.hbaModel = XRM_MODEL_7330;
    table.put(0, k7q.entry);
    table.put(1, other.entry);
    // Two numbers can name one revision: 1 and 80 are both A0, 2 and 84 are both B0. A number
    // without a name falls back to hex, and a port of another family gets hex for every row, so 80
    // reads "0x50" there.
    const struct {
        uint16_t version;
        const char *k7qText;
        const char *otherText;
    } cases[] = {
        {1, "A0", "0x1"},   {80, "A0", "0x50"}, {2, "B0", "0x2"},
        {84, "B0", "0x54"}, {85, "B1", "0x55"}, {88, "C0", "0x58"},
        {92, "D0", "0x5c"}, {3, "0x3", "0x3"},  {0xFFFF, "0xffff", "0xffff"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        // Both ports get the same number, so a difference between the two texts can come from the
        // model alone.
        k7q.entry.ChipInfo.ChipVersion = c.version;
        other.entry.ChipInfo.ChipVersion = c.version;
        EXPECT_STREQ(HBA_getChipRevisionString(0), c.k7qText);
        EXPECT_STREQ(HBA_getChipRevisionString(1), c.otherText);
    }
    // Slot 2 was never filled. An empty slot and the no-instance value both give "NA" and are not
    // dereferenced.
    EXPECT_STREQ(HBA_getChipRevisionString(2), "NA");
    EXPECT_STREQ(HBA_getChipRevisionString(HBA_NO_INSTANCE), "NA");
}

class PortTypeTest : public ScreenTest {};

// The two ports differ in family and medium, so the version format and the type are checked on
// both kinds. Later steps overwrite the portal type of each port, and the order of the steps
// matters because those changes stay.
TEST_F(PortTypeTest, MediaTypeAndTrimmedFirmwareVersion) {
    discoverText(R"({"adapters": [
        {"family": "7330", "firmwareVersion": "3.0.1.40", "ports": [{}]},
        {"family": "K7Q", "media": "fiber", "ports": [{}]}]})");
    EXPECT_EQ(HBA_dispPortTypeFWVersion(&port(0), " ", 0), 0u);
    EXPECT_EQ(HBA_dispPortTypeFWVersion(&port(1), nullptr, 1), 0u);
    EXPECT_EQ(HBA_dispPortTypeFWVersion(&port(1), "", 1), 0u);
    EXPECT_EQ(take(),
              " FW Version: 3.00.01 Type: Copper"
              "FW Version: 4.01.12 Type: Fiber\n"
              "FW Version: 4.01.12 Type: Fiber\n");

    // Neither copper nor fiber in the portal record, and no copper board.
    port(1).PortalInfo.Type = 0;
    char type[HBA_MEDIA_TYPE_SIZE];
    char firmware[64];
    EXPECT_EQ(HBA_getPortTypeAndFWVersion(&port(1), type, sizeof type, firmware, sizeof firmware),
              0u);
    EXPECT_STREQ(type, "Unknown");
    EXPECT_STREQ(firmware, "4.01.12");
    // A copper board makes the port copper whatever the portal record says.
    port(0).PortalInfo.Type = 2;
    // Sizes 4 and 5 include the terminator, so "Copper" is cut to "Cop" and "3.00.01" to "3.00".
    // Cutting is not an error: the status stays 0.
    EXPECT_EQ(HBA_getPortTypeAndFWVersion(&port(0), type, 4, firmware, 5), 0u);
    EXPECT_STREQ(type, "Cop");
    EXPECT_STREQ(firmware, "3.00");

    // A missing port or a missing output buffer is refused with 100 before anything is read from
    // it.
    EXPECT_EQ(HBA_dispPortTypeFWVersion(nullptr, " ", 0), 100u);
    EXPECT_EQ(HBA_getPortTypeAndFWVersion(nullptr, type, sizeof type, firmware, sizeof firmware),
              100u);
    EXPECT_EQ(HBA_getPortTypeAndFWVersion(&port(0), nullptr, 4, firmware, 5), 100u);

    // The chip read fails: the portal record alone decides, and its status is returned.
    xrm::control::injectFault("XRGetHbaDeviceChipPropertyiSCSI", 0, XRMGT_DEVICE_BUSY);
    // Port 0 still carries portal type 2 from the step above. While the chip can be read, the
    // copper board overrides it; with the read failing, the same port turns from Copper to Fiber.
    // The type is filled in although the call reports a failure.
    EXPECT_EQ(HBA_getPortTypeAndFWVersion(&port(0), type, sizeof type, firmware, sizeof firmware),
              XRMGT_DEVICE_BUSY);
    EXPECT_STREQ(type, "Fiber");
}

// ---- Adapter list -------------------------------------------------------------------------------

class AdapterListTest : public ScreenTest {};

TEST_F(AdapterListTest, ListsEveryPortOfTheBuiltInHost) {
    discoverBuiltIn();
    EXPECT_EQ(listHBAs(), 0u);
    EXPECT_EQ(take(), kBuiltInList);
}

// In interactive use a numbered list counts from one, so slot 3 appears as 4 both in front of the
// line and as the port index. A caller that turns a typed number into a slot has to subtract one.
TEST_F(AdapterListTest, InteractiveUseNumbersFromOneAndSaysIndex) {
    discoverBuiltIn();
    paramSetInteractiveValue("on");
    EXPECT_EQ(HBA_displayHBAByInst(3, 1), 0u);
    // The detail lines under the heading start with blanks too, so the filter keeps them as well
    // and element 0 picks the heading.
    EXPECT_EQ(linesStarting(take(), " ")[0],
              " 4. HBA: 1 Port: 1 HBA Port Index: 4 HBA Model: K7Q-8242 Dual Port 10GbE iSCSI");
    // Unnumbered, the slot itself is shown.
    EXPECT_EQ(HBA_displayHBAByInst(3, 0), 0u);
    EXPECT_EQ(linesStarting(take(), " ")[0],
              " 3. HBA: 1 Port: 1 HBA Port Index: 3 HBA Model: K7Q-8242 Dual Port 10GbE iSCSI");
}

TEST_F(AdapterListTest, AddressLineFollowsTheAddressState) {
    discoverBuiltIn();
    // State 5 alone counts as active; 2 and 0 both add "(Not Active)". The disabled text needs
    // IPv4 off and IPv6 supported together, since a port without IPv6 is shown as if IPv4 were on.
    const struct {
        uint8_t state;
        bool ipv4Enabled;
        int32_t ipv6Supported;
        const char *line;
    } cases[] = {
        {5, true, 1, "    IP Address: 192.0.2.10"},
        {2, true, 1, "    IP Address: 192.0.2.10 (Not Active)"},
        {0, true, 0, "    IP Address: 192.0.2.10 (Not Active)"},
        {5, false, 1, "    IP Address: 0.0.0.0 (IPv4 Disabled)"},
        // Without IPv6 support the disabled protocol is not named.
        {5, false, 0, "    IP Address: 192.0.2.10"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // Each row sets all three inputs on the same port, so no row depends on what the one
        // before it left behind.
        image(0).IPv4AddrState = c.state;
        uint16_t options = image(0).DeviceInfo.IPOptions;
        // Bit 0x8000 of IPOptions is the IPv4 switch. Setting it with OR and clearing it with the
        // mask 0x7FFF leaves the other options of the port as discovered.
        options = c.ipv4Enabled ? (options | 0x8000) : (options & 0x7FFF);
        image(0).DeviceInfo.IPOptions = options;
        port(0).IPv6Supported = c.ipv6Supported;
        EXPECT_EQ(HBA_displayHBAByInst(0, 1), 0u);
        EXPECT_EQ(linesStarting(take(), "    IP Address:"), std::vector<std::string>{c.line});
    }
}

TEST_F(AdapterListTest, AliasOfFullWidthEndsAtItsField) {
    discoverBuiltIn();
    // The print has to be bounded by the size of the field, because a plain string print could run
    // on into whatever follows Alias in the image and lengthen the line.
    std::memset(image(0).Alias, 'A', sizeof image(0).Alias);  // 32 characters, no terminator
    EXPECT_EQ(HBA_displayHBAByInst(0, 1), 0u);
    EXPECT_EQ(linesStarting(take(), "    Alias:"),
              std::vector<std::string>{"    Alias: " + std::string(32, 'A')});
}

// Nothing is discovered here, so the table is empty. The whole list reports 172 and tells the
// user, while a single port that is missing gives 113 and prints nothing, leaving the message to
// the caller.
TEST_F(AdapterListTest, NoPortsAndEmptySlots) {
    EXPECT_EQ(listHBAs(), 172u);
    EXPECT_EQ(take(), "No HBAs Detected in system\n\n");
    EXPECT_EQ(HBA_displayHBAByInst(0, 1), 113u);
    EXPECT_EQ(HBA_displayHBA(nullptr, 1), 113u);
    EXPECT_EQ(take(), "");
}

TEST_F(AdapterListTest, StepPauseWaitsOnlyWhileThePauseOptionIsSet) {
    discoverBuiltIn();
    // One line feed is enough for both calls: the first runs with the pause option unset and does
    // not wait, so the line is still there for the second.
    input("\n");
    EXPECT_EQ(HBA_listHBAInstances(), 0u);
    EXPECT_FALSE(contains(take(), "Press the Enter key"));
    setPause("on");
    EXPECT_EQ(HBA_listHBAInstances(), 0u);
    EXPECT_EQ(take(), std::string(kBuiltInList) + "Press the Enter key to continue.\n");
}

// ---- Adapter screen
// -------------------------------------------------------------------------------

class AdapterScreenTest : public ScreenTest {};

// Slots 0 and 1 are ports of one adapter and share the serial number DA75001001. The adapter view
// of slot 1 therefore shows both MAC addresses, not just the one of the port asked for. This
// family also prints its firmware version with all four numbers.
TEST_F(AdapterScreenTest, AdapterViewOfAnEarlyFamilyPort) {
    discoverBuiltIn();
    EXPECT_EQ(HBA_dispHBAInfoByInst(1), 0u);
    EXPECT_EQ(take(),
              "Board Type               : DAR7330\n"
              "Chip Model               : MXC7330\n"
              "Chip Version             : 3\n"
              "HBA Alias                : Not-Available\n"
              "Serial Number            : DA75001001\n"
              "MAC Address 1            : 02-1F-0D-00-00-10\n"
              "MAC Address 2            : 02-1F-0D-00-01-10\n"
              "Driver Version           : 5.2.1.8\n"
              "Running Firmware Version : 3.0.1.40\n"
              "ROM Version              : 3.04\n"
              "iSCSI Version            : 3720\n"
              "BIOS/UEFI Version        : 3.04\n"
              "BIOS/UEFI Full Version   : 3.04.0021\n"
              "Device ID                : 7330\n"
              "Vendor ID                : 1f0d\n"
              "SubDevice ID             : 0330\n"
              "SubVendor ID             : 1f0d\n");
}

TEST_F(AdapterScreenTest, PortViewOfAK7QPortShowsItsOwnPortOnly) {
    discoverBuiltIn();
    // The adapter screen takes the alias from the parameter record of the port, while the adapter
    // list reads it from the firmware image. Setting only this copy is enough to change the
    // screen.
    std::strcpy(port(3).hbaParms->hbaParms.Alias, "rack-7");
    // The flag asks for the port view and is used up by the next screen: the call below sets it
    // back to 0. It has to be set again before each port view.
    HBA_SetPortInfoDisplay(1);
    EXPECT_EQ(HBA_dispHBAInfoByInst(3), 0u);
    EXPECT_EQ(HBA_GetPortInfoDisplay(), 0u);  // one screen only
    // The port view drops the other port's address and keeps the number of its own, so "MAC
    // Address 2" stands alone. The K7Q layout also differs from the early families: separate BIOS,
    // FCode and EFI rows, and a version shortened to 4.01.12.
    EXPECT_EQ(take(),
              "Adapter Model            : K7Q-8242 Dual Port 10GbE iSCSI\n"
              "Device MXC ID            : MXC8242\n"
              "Chip Revision            : B0\n"
              "Adapter/HBA Alias        : rack-7\n"
              "Serial Number            : KQ82002001\n"
              "MAC Address 2            : 02-1F-0D-01-01-10\n"
              "Driver Version           : 5.2.1.8\n"
              "Running Firmware Version : 4.01.12\n"
              "ROM Version              : 4.12\n"
              "iSCSI Version            : 3720\n"
              "BIOS Version             : \n"
              "FCode Version            : \n"
              "EFI Version              : 4.12\n"
              "Device ID                : 8242\n"
              "Vendor ID                : 1f0d\n"
              "SubDevice ID             : 0400\n"
              "SubVendor ID             : 1f0d\n"
              "Physical Port Number     : 2\n"
              "Physical Port Count      : 2\n"
              "PCI Function Number      : 5\n"
              "Num Iscsi PCI Funcs      : 2\n");
}

// Complete screens are compared above, so each row here lists just the lines that tell its family
// apart. A new family needs a row with its slot and those lines.
TEST_F(AdapterScreenTest, EachFamilyShowsItsOwnIdentity) {
    discoverFile("all-families.json");
    const struct {
        uint32_t slot;
        std::vector<std::string> lines;
    } cases[] = {
        {kSlot7300,
         {"Board Type               : DAR7300", "Chip Model               : MXC7300",
          "Chip Version             : 4", "Running Firmware Version : 1.2.0.14",
          "BIOS/UEFI Version        : 1.09", "BIOS/UEFI Full Version   : 1.09.0012",
          "Device ID                : 7300", "SubDevice ID             : 0300"}},
        {kSlot7320,
         {"Board Type               : DAR7320", "Chip Model               : MXC7320",
          "Chip Version             : 2", "BIOS/UEFI Version        : 2.01",
          "SubDevice ID             : 0320"}},
        {kSlot7330,
         {"Board Type               : DAR7330", "Chip Version             : 3",
          "BIOS/UEFI Full Version   : 3.04.0021"}},
        {kSlotK7Q,
         {"Adapter Model            : K7Q-8242 Dual Port 10GbE iSCSI",
          "Device MXC ID            : MXC8240", "Chip Revision            : B0",
          "Adapter/HBA Alias        : Not-Available", "Running Firmware Version : 4.01.12",
          "EFI Version              : 4.12", "Device ID                : 8240"}},
        {kSlotZelvra,
         {"Board Type               : ZV-8250", "Chip Model               : MXC8252",
          "Chip Version             : 1", "Running Firmware Version : 5.0.3.2",
          "ROM Version              : 5.03", "SubDevice ID             : 0500"}},
        {kSlotDranik,
         {"Board Type               : DK-8260", "Chip Model               : MXC8264",
          "Serial Number            : DK82000601", "Device ID                : 8264"}},
        {kSlotNeskTembro,
         {"Adapter Model            : Nesk Tembro NT-8241 iSCSI",
          "Device MXC ID            : MXC8241", "Chip Revision            : B1",
          "Running Firmware Version : 4.01.10", "EFI Version              : 4.10",
          "SubDevice ID             : 4e56"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(HBA_dispHBAInfoByInst(c.slot), 0u);
        const std::string shown = take();
        // The line feed is part of the text searched for. Without it "Chip Version             :
        // 3" would also be found in a screen that shows "3a".
        for (const std::string &line : c.lines) EXPECT_TRUE(contains(shown, line + "\n")) << line;
        // Nesk Tembro adapters use the K7Q layout, so they count as K7Q here: "Adapter Model"
        // replaces "Board Type", and "EFI Version" replaces "BIOS/UEFI Version".
        const bool k7q = c.slot == kSlotK7Q || c.slot == kSlotNeskTembro;
        EXPECT_EQ(contains(shown, "BIOS/UEFI Version"), !k7q);
        EXPECT_EQ(contains(shown, "Board Type"), !k7q);
        // The one-port 7300 adapter has one MAC address, the others two.
        EXPECT_EQ(linesStarting(shown, "MAC Address ").size(), c.slot == kSlot7300 ? 1u : 2u);
    }
}

// The shown text is not the stored number. Up to 3 they agree, 4 reads "3a", and from there the
// text lags by one: 5 reads "4" and 9 reads "8". 10 lies past the known texts and reads "Not
// Available".
TEST_F(AdapterScreenTest, ChipVersionTextsOfThe7300) {
    const struct {
        int chipVersion;
        const char *text;
    } cases[] = {{0, "0"}, {3, "3"}, {4, "3a"}, {5, "4"}, {9, "8"}, {10, "Not Available"}};
    std::string adapters;
    // The host gets one adapter with a single port for each case, so the slot number equals the
    // index of the case and the second loop can use it for both.
    for (const auto &c : cases) {
        // A comma goes in front of every adapter but the first, as JSON allows none after the
        // last.
        adapters += std::string(adapters.empty() ? "" : ",") +
                    R"({"family": "7300", "chipVersion": )" + std::to_string(c.chipVersion) +
                    R"(, "ports": [{}]})";
    }
    discoverText(R"({"adapters": [)" + adapters + "]}");
    for (uint32_t slot = 0; slot < std::size(cases); ++slot) {
        SCOPED_TRACE(cases[slot].chipVersion);
        EXPECT_EQ(HBA_dispHBAInfoByInst(slot), 0u);
        EXPECT_TRUE(
            contains(take(), std::string("Chip Version             : ") + cases[slot].text + "\n"));
    }
}

// A failed chip read does not empty the screen. Rows that need the chip say "Not Available", rows
// kept in the port entry are printed as usual, and the status tells the caller that something was
// missing.
TEST_F(AdapterScreenTest, UnreadableChipShowsWhatIsKnownAndStoresTheLibraryText) {
    discoverBuiltIn();
    xrm::control::injectFault("XRGetHbaDeviceChipPropertyiSCSI", 0, XRMGT_DEVICE_BUSY);
    EXPECT_EQ(HBA_dispHBAInfoByInst(0), 99u);
    const std::string shown = take();
    EXPECT_TRUE(contains(shown, "Board Type               : Not Available\n"));
    EXPECT_TRUE(contains(shown, "Chip Version             : Not Available\n"));
    // The identity read at discovery is still shown.
    EXPECT_TRUE(contains(shown, "Device ID                : 7330\n"));
    EXPECT_TRUE(contains(shown, "Serial Number            : DA75001001\n"));
    // The status 99 is general, so the text of the library error is stored along with it. Printing
    // error 99 afterwards brings out that text, "Device busy", which names the cause.
    mevo_CorePrintError(99);
    EXPECT_TRUE(contains(take(), "Device busy"));
}

TEST_F(AdapterScreenTest, EmptySlotAndNoCurrentPort) {
    discoverBuiltIn();
    // The built-in host fills slots 0 to 3, so slot 4 is the first empty one. An empty slot gives
    // 113, whereas having no current port gives 103 and a printed warning.
    EXPECT_EQ(HBA_dispHBAInfoByInst(4), 113u);
    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    EXPECT_EQ(HBA_dispHBAInfo(), 103u);
    EXPECT_EQ(take(), "Warning: No HBAs Detected in system\n\n");
    // The screen of the current port is the adapter view, whatever the flag said.
    HBA_setCurrentInstance(0);
    HBA_SetPortInfoDisplay(1);
    EXPECT_EQ(HBA_dispHBAInfo(), 0u);
    // Two address lines are the mark of the adapter view; the port view would print one.
    EXPECT_EQ(linesStarting(take(), "MAC Address").size(), 2u);
}

// ---- Link settings
// ----------------------------------------------------------------------------------

class LinkScreenTest : public ScreenTest {};

// The connection type is shown for each of these families, but duplex, flow control and speed are
// left out for the 7300, Zelvra and Dranik ports. Leaving them out is not a failure, so the status
// is 0 for all.
TEST_F(LinkScreenTest, ActiveLinkDetailsByFamily) {
    discoverFile("all-families.json");
    const struct {
        uint32_t slot;
        bool details;
        const char *speed;
    } cases[] = {
        {kSlot7300, false, nullptr},
        {kSlot7320, true, "Portal Link Speed        : 1000 Mbps\n"},
        {kSlot7330, true, "Portal Link Speed        : 1000 Mbps\n"},
        {kSlotK7Q, true, "Portal Link Speed        : 10 Gbps\n"},
        {kSlotZelvra, false, nullptr},
        {kSlotDranik, false, nullptr},
        {kSlotNeskTembro, true, "Portal Link Speed        : 10 Gbps\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(HBA_dispPortInfoByInst(c.slot), 0u);
        std::string expected = "Connection Type          : Copper\n";
        // speed is null in the rows without details, so it may be added to the string only under
        // this condition.
        if (c.details)
            expected += std::string(
                            "Portal Duplex            : Full Duplex\n"
                            "Portal Flow Control      : on\n") +
                        c.speed;
        EXPECT_EQ(take(), expected);
    }
}

TEST_F(LinkScreenTest, ActiveLinkWordTexts) {
    discoverBuiltIn();
    // The word packs three settings. 0x4000 is flow control; 0x2000 is full duplex and wins over
    // 0x1000, half duplex, when both are set, as in 0x3400; neither reads "Disabled". The next
    // four bits give the speed: 1 is 10 Mbps, 2 is 100, 3 and 4 are 1000, 8 is 10 Gbps, and an
    // unlisted value such as 0x0F00 reads 0 Mbps. So 0x6100 is flow control on, full duplex, 10
    // Mbps.
    const struct {
        uint16_t word;
        const char *text;
    } cases[] = {
        {0x6100,
         "Portal Duplex            : Full Duplex\nPortal Flow Control      : on\n"
         "Portal Link Speed        : 10 Mbps\n"},
        {0x1200,
         "Portal Duplex            : Half Duplex\nPortal Flow Control      : off\n"
         "Portal Link Speed        : 100 Mbps\n"},
        {0x0300,
         "Portal Duplex            : Disabled\nPortal Flow Control      : off\n"
         "Portal Link Speed        : 1000 Mbps\n"},
        {0x3400,
         "Portal Duplex            : Full Duplex\nPortal Flow Control      : off\n"
         "Portal Link Speed        : 1000 Mbps\n"},
        {0x4800,
         "Portal Duplex            : Disabled\nPortal Flow Control      : on\n"
         "Portal Link Speed        : 10 Gbps\n"},
        {0x0F00,
         "Portal Duplex            : Disabled\nPortal Flow Control      : off\n"
         "Portal Link Speed        : 0 Mbps\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        port(0).PortalInfo.flowControlDuplexLinkSpeed = c.word;
        EXPECT_EQ(HBA_dispPortInfoByInst(0), 0u);
        EXPECT_EQ(take(), std::string("Connection Type          : Copper\n") + c.text);
    }
}

TEST_F(LinkScreenTest, ActiveLinkFailuresAndMissingPorts) {
    discoverText(R"({"adapters": [{"family": "7330", "media": "fiber", "ports": [{}]}]})");
    xrm::control::injectFault("XRGetHbaDeviceChipPropertyiSCSI", 0, XRMGT_DEVICE_BUSY);
    // The connection type comes from the portal record when the chip cannot be read, so it is
    // still printed beside the status 99.
    EXPECT_EQ(HBA_dispPortInfoByInst(0), 99u);
    EXPECT_TRUE(contains(take(), "Connection Type          : Fiber\n"));
    EXPECT_EQ(HBA_dispPortInfoByInst(1), 113u);
    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    // The three functions without an argument work on the current port. With none set, each prints
    // the same warning and returns 103.
    EXPECT_EQ(HBA_dispPortInfo(), 103u);
    EXPECT_EQ(HBA_dispConfigPortInfo(), 103u);
    EXPECT_EQ(HBA_configPortInfo(), 103u);
    EXPECT_EQ(take(),
              "Warning: No HBAs Detected in system\n\n"
              "Warning: No HBAs Detected in system\n\n"
              "Warning: No HBAs Detected in system\n\n");
    // The forms that take an entry refuse null with 100, a different status from the 103 of a
    // missing current port.
    EXPECT_EQ(HBA_dispConfigPortInfoForHBA(nullptr), 100u);
    EXPECT_EQ(HBA_configPortInfoForHBA(nullptr), 100u);
}

TEST_F(LinkScreenTest, ConfiguredLinkFromTheLinkWord) {
    discoverFile("all-families.json");
    // An adapter that does not support the operation gets a message and status 0, so a caller
    // cannot detect the refusal from the status.
    EXPECT_EQ(HBA_dispConfigPortInfoForHBA(&port(kSlot7300)), 0u);
    EXPECT_EQ(take(), "Error: This operation is not supported on DAR7300\n");

    // This is the configured word, kept apart from the active one in the portal record. 0x8000 is
    // auto-negotiation, 0x4000 flow control, and the speed bits 1, 2, 4 and 8 stand for 10, 100,
    // 1000 and 10000 Mbs. In 0xEF00 auto-negotiation is on, so no speed row follows; in 0x2000 it
    // is off and no speed bit is set, so the speed reads "unknown".
    const struct {
        uint16_t word;
        const char *text;
    } cases[] = {
        {0xEF00, "Portal Flow Control      : on\nAuto-negotiate link speed: on\n"},
        {0x2200,
         "Portal Flow Control      : off\nAuto-negotiate link speed: off\n"
         "Link Speed               : 100 Mbs\n"},
        {0x6100,
         "Portal Flow Control      : on\nAuto-negotiate link speed: off\n"
         "Link Speed               : 10 Mbs\n"},
        {0x2400,
         "Portal Flow Control      : off\nAuto-negotiate link speed: off\n"
         "Link Speed               : 1000 Mbs\n"},
        {0x2800,
         "Portal Flow Control      : off\nAuto-negotiate link speed: off\n"
         "Link Speed               : 10000 Mbs\n"},
        {0x2000,
         "Portal Flow Control      : off\nAuto-negotiate link speed: off\n"
         "Link Speed               : unknown Mbs\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        port(kSlotK7Q).portConfigParams.autoNegFlowCntlLinkSpd = c.word;
        EXPECT_EQ(HBA_dispConfigPortInfoForHBA(&port(kSlotK7Q)), 0u);
        EXPECT_EQ(take(), c.text);
    }
}

// The tests address ports by slot in the order of this host: 0 is a copper 7330, 1 a fiber 7320, 2
// a 7300 and 3 a K7Q. Adding an adapter anywhere but at the end would shift them.
class LinkEditorTest : public ScreenTest {
protected:
    // The base class has to set up first, since the discovery below runs on the state it prepares.
    void SetUp() override {
        ScreenTest::SetUp();
        discoverText(R"({"adapters": [
            {"family": "7330", "ports": [{}]},
            {"family": "7320", "media": "fiber", "ports": [{}]},
            {"family": "7300", "ports": [{}]},
            {"family": "K7Q", "ports": [{}]}]})");
    }
    // Returns a reference, so a test can preset the configured link word and read the edited value
    // through the same call.
    uint16_t &word(uint32_t slot) { return port(slot).portConfigParams.autoNegFlowCntlLinkSpd; }
    // The dialogue passes its answers through these rows of the shared parameter table. They must
    // be null again however it ends, or an old answer could be taken for a new one.
    void expectLinkRowsEmpty() {
        for (uint32_t row : {PAR_Auto_neg_Link_Speed, PAR_Link_Speed, PAR_Duplex_Full})
            EXPECT_EQ(HBAParam[row].value, nullptr) << row;
    }
};

// Appears whenever the dialogue reaches its end, also when the last question was answered with an
// empty line. Its absence is how the tests recognise an abandoned dialogue.
constexpr const char kRestart[] =
    "Port Configuration parameters require a system restart to take affect.\n";
// The menu numbers do not match the speed bits: answer 1 sets 0x0200 for 100 Mbs and answer 2 sets
// 0x0100 for 10 Mbs.
constexpr const char kSpeedQuestion[] =
    "Which link speed should be set:\n\t1. 100 Mbs\n\t2. 10 Mbs\n";

// With auto-negotiation on there is no speed question, so two answers finish the dialogue. The
// result 0xBF00 is 0x8000 for auto-negotiation, 0x3000 for the duplex bits and 0x0F00 for the
// speeds, with 0x4000 cleared by the second answer.
TEST_F(LinkEditorTest, AutoNegotiationOnSelectsEverySpeed) {
    word(0) = 0x6200;  // fixed 100 Mbs, flow control on
    input("on\noff\n");
    EXPECT_EQ(HBA_configPortInfoForHBA(&port(0)), 0u);
    EXPECT_EQ(word(0), 0xBF00);  // auto, both duplex bits, every speed; flow control off
    EXPECT_EQ(port(0).portConfigParams.linkModified, 1);
    // The brackets show the setting before the edit, read from the link word. The typed answers
    // are not part of the captured output, so both prompts stand on one line.
    EXPECT_EQ(take(),
              std::string("Auto-negotiate link speed [off]: Flow Control [on]: ") + kRestart);
    expectLinkRowsEmpty();
}

TEST_F(LinkEditorTest, FixedSpeedOnACopperPort) {
    // The status follows the last question: an empty answer there gives 44, "on" or "off" gives 0.
    // A status of 44 therefore does not mean that nothing changed. In the first row 0xEF00 loses
    // 0x8000 and has its speed bits replaced by 0x0200, while the empty answer keeps 0x4000, which
    // makes 0x6200.
    const struct {
        const char *answers;
        uint16_t before;
        uint16_t after;
        uint32_t status;
        bool invalidEntry;
    } cases[] = {
        {"off\n1\n\n", 0xEF00, 0x6200, 44, false},  // flow control kept
        {"off\n2\non\n", 0xAF00, 0x6100, 0, false},
        {"\n2\n\n", 0x2200, 0x2100, 44, false},         // auto-negotiation was already off
        {"off\n7\n\n", 0xE400, 0x6400, 44, true},       // speed left as it was
        {"maybe\n1\noff\n", 0xEF00, 0xA200, 0, false},  // refused: asked for a speed anyway
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answers);
        word(0) = c.before;
        input(c.answers);
        EXPECT_EQ(HBA_configPortInfoForHBA(&port(0)), c.status);
        EXPECT_EQ(word(0), c.after);
        const std::string shown = take();
        EXPECT_TRUE(contains(shown, kSpeedQuestion));
        // Only a menu number that is not offered prints this error. It does not end the dialogue:
        // the flow control question still follows and the restart notice is printed.
        EXPECT_EQ(contains(shown, "Error: Invalid entry\n"), c.invalidEntry);
        EXPECT_TRUE(contains(shown, kRestart));
        expectLinkRowsEmpty();
    }
}

// Two input lines suffice, one for auto-negotiation and an empty one for flow control. With
// auto-negotiation off, a fiber port gets 0x0400 without being asked: 0xEF00 keeps 0x4000 and
// 0x2000 and becomes 0x6400. The status 44 comes from the empty last answer.
TEST_F(LinkEditorTest, AFiberPortIsNotAskedForASpeed) {
    word(1) = 0xEF00;
    input("off\n\n");
    EXPECT_EQ(HBA_configPortInfoForHBA(&port(1)), 44u);
    EXPECT_EQ(word(1), 0x6400);  // 1000 Mbs
    EXPECT_FALSE(contains(take(), "Which link speed"));
}

// The refusal comes as a message with status 0, and the answers supplied here are not used. A K7Q
// port can have its configured link shown, but not edited.
TEST_F(LinkEditorTest, NotOfferedOnThe7300AndTheK7QFamily) {
    input("off\n1\noff\n");
    EXPECT_EQ(HBA_configPortInfoForHBA(&port(2)), 0u);
    EXPECT_EQ(HBA_configPortInfoForHBA(&port(3)), 0u);
    EXPECT_EQ(
        take(),
        "Error: This operation is not supported on DAR7300\n"
        "This operation is not available for this adapter: K7Q-8242 Dual Port 10GbE iSCSI.\n");
    // linkModified staying 0 is what tells a refused edit from one that was carried out, since
    // both return 0.
    EXPECT_EQ(port(2).portConfigParams.linkModified, 0);
    EXPECT_EQ(port(3).portConfigParams.linkModified, 0);
}

TEST_F(LinkEditorTest, EndOfInputAbandonsTheDialogue) {
    // Wherever input ends, the answers given before it are taken back too.
    for (const char *answers : {"", "off\n", "off\n1\n", "on\n"}) {
        SCOPED_TRACE(answers);
        word(0) = 0xEF00;
        port(0).portConfigParams.linkModified = 0;
        // The four inputs run out at different questions: the first one, the speed, flow control
        // after a speed, and flow control after "on". An empty line means keep the setting, but
        // the end of the input means stop, so it returns 100 and not 44.
        input(answers);
        EXPECT_EQ(HBA_configPortInfoForHBA(&port(0)), 100u);
        EXPECT_FALSE(contains(take(), kRestart));
        expectLinkRowsEmpty();
        // The word is compared with its starting value because "off" and "1" would already have
        // changed it to 0x6200 if each answer were stored for good at once.
        EXPECT_EQ(word(0), 0xEF00);
        EXPECT_EQ(port(0).portConfigParams.linkModified, 0);
    }
}

// ---- Network settings
// -------------------------------------------------------------------------------

class NetworkScreenTest : public ScreenTest {
protected:
    // Enables IPv6 on the port with addresses in every state the screen tells apart.
    void enableIPv6(uint32_t slot) {
        // im refers to the image of the port itself, so the changes stay for the rest of the test.
        INITFW &im = image(slot);
        // As with IPv4, bit 0x8000 switches the protocol on; OR keeps the other IPv6 options.
        im.DeviceInfo.IPv6Options = static_cast<uint16_t>(im.DeviceInfo.IPv6Options | 0x8000);
        // Only the state is set. The address itself is built by the screen from the interface ID
        // that discovery put into the image.
        im.IPv6LinkLocalAddrState = 5;
        const uint8_t a0[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
        std::memcpy(im.IPv6Address0.IPAddress, a0, 16);
        im.IPv6Address0State = 5;
        im.IPv6Address1State = 3;  // tentative: not valid
        const uint8_t router[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        std::memcpy(im.IPv6DefaultRouterIPAddr.IPAddress, router, 16);
        // Router states are numbered apart from address states: 3 makes a router valid, shown as
        // "Router advertised", but leaves an address not valid.
        im.IPv6DefaultRouterState = 3;
        im.IPv6RouterAdvLinkMTU = 1500;
    }
};

// The block closes with an empty line in either format, so the tests can put it in front of
// whatever the IPv6 and iSNS parts print.
constexpr const char kBuiltInPort0Ipv4[] =
    "User Defined IP Address.\n"
    "IPv4 Address             : 192.0.2.10\n"
    "Gateway                  : 192.0.2.1\n"
    "Subnet Mask              : 255.255.255.0\n"
    "\n";

TEST_F(NetworkScreenTest, IPv4PortOfTheBuiltInHost) {
    discoverBuiltIn();
    EXPECT_EQ(HBA_DisplayHBANetSet(0, 0), 0u);
    EXPECT_EQ(take(), std::string(kBuiltInPort0Ipv4) +
                          "IPv6 Protocol is currently disabled.\n"
                          "iSNS                     : Disabled.\n");
    // Format 1 adds an empty line after each part.
    EXPECT_EQ(HBA_DisplayHBANetSet(0, 1), 0u);
    EXPECT_EQ(take(), std::string(kBuiltInPort0Ipv4) +
                          "IPv6 Protocol is currently disabled.\n\n"
                          "iSNS                     : Disabled.\n\n");
}

TEST_F(NetworkScreenTest, IPv6AddressesByState) {
    discoverBuiltIn();
    enableIPv6(0);
    // Routable addresses are auto-configured (bit 1 of IPv6AddOptions), so
    // only valid ones are shown.
    ASSERT_NE(image(0).IPv6AddOptions & 0x0002, 0);
    // Address 1 is in state 3, so its row says not valid and the row with its state is left out.
    // The link-local address and address 0 are in state 5 and get both rows.
    EXPECT_EQ(HBA_DisplayHBANetSet(0, 0), 0u);
    EXPECT_EQ(take(), std::string(kBuiltInPort0Ipv4) +
                          "Link Local Address       : fe80::1f:dff:fe00:10\n"
                          "IPv6 Local Address State : Valid (0x5)\n"
                          "IPv6 Address 0           : 2001:db8::10\n"
                          "IPv6 Address 0 State     : Valid (0x5)\n"
                          "IPv6 Address 1           : Source Address Not Valid\n"
                          "IPv6 Default Router      : fe80::1\n"
                          "IPv6 Default Router State: Router advertised (0x3)\n"
                          "IPv6 Port Number         : 3260\n"
                          "IPv6 Router Adv Link MTU : 1500 bytes\n"
                          "\n"
                          "iSNS                     : Disabled.\n");

    // Manual routable addresses are shown in any state; states beyond the
    // tables have a text of their own; a router in state 2 is not valid.
    INITFW &im = image(0);
    im.IPv6AddOptions = static_cast<uint16_t>(im.IPv6AddOptions & ~0x0002);
    // No bytes were stored for address 1, so it prints as "::", the short form of an all-zero IPv6
    // address. State 9 has no name and is shown as "Unknown" with its number.
    im.IPv6Address1State = 9;
    im.IPv6DefaultRouterState = 2;
    im.DeviceInfo.IPv6Options = static_cast<uint16_t>(im.DeviceInfo.IPv6Options | 0x0001);
    // The rule for manual addresses covers the routable ones. The link-local address in state 1 is
    // still reported as not valid, and its state row disappears.
    im.IPv6LinkLocalAddrState = 1;
    // Called directly, this prints the IPv6 part alone, so neither the IPv4 block nor the iSNS
    // line is expected.
    displayIFW_IPv6(&im, 0);
    EXPECT_EQ(take(),
              "Link Local Address       : Source Address Not Valid\n"
              "IPv6 Address 0           : 2001:db8::10\n"
              "IPv6 Address 0 State     : Valid (0x5)\n"
              "IPv6 Address 1           : ::\n"
              "IPv6 Address 1 State     : Unknown (0x9)\n"
              "IPv6 Default Router      : Router Address Not Valid\n"
              "IPv6 Port Number         : 3260\n"
              "IPv6 Router Adv Link MTU : 1500 bytes\n"
              "\n");
}

TEST_F(NetworkScreenTest, ProtocolStatesByIPv6Support) {
    discoverFile("all-families.json");
    const uint32_t withIPv6 = kSlot7330;
    const uint32_t withoutIPv6 = kSlot7320;
    // Zero clears the IPv4 switch, bit 0x8000, on both ports, so the two screens below differ only
    // by what the ports support.
    image(withIPv6).DeviceInfo.IPOptions = 0;
    image(withoutIPv6).DeviceInfo.IPOptions = 0;
    EXPECT_EQ(HBA_DisplayHBANetSet(withIPv6, 0), 0u);
    EXPECT_EQ(take(),
              "IPv4 Protocol is currently disabled.\n"
              "IPv6 Protocol is currently disabled.\n"
              "iSNS                     : Disabled.\n");
    // Without IPv6 support the screen does not say that IPv4 is disabled. It prints the IPv4
    // heading, reports the address as not valid, leaves out the IPv6 line and replaces the iSNS
    // line with the driver text.
    EXPECT_EQ(HBA_DisplayHBANetSet(withoutIPv6, 0), 0u);
    EXPECT_EQ(take(),
              "User Defined IP Address.\n"
              "IPv4 Address             : Source Address Not Valid\n"
              "ISNS not supported by driver version 5.2.1.8\n");
    // An image of record version 1 shows its addresses even with IPv4 off.
    image(withoutIPv6).Version = 1;
    // Bit 0x0200 of TCPOptions marks an address obtained by DHCP and selects the other heading;
    // the rows below it are the same for both.
    image(withoutIPv6).DeviceInfo.TCPOptions = 0x0200;
    displayIFW(&image(withoutIPv6), 0);
    EXPECT_EQ(take(),
              "Using DHCP to obtain an IP Addresses.\n"
              "IPv4 Address             : 192.0.2.21\n"
              "Gateway                  : 192.0.2.1\n"
              "Subnet Mask              : 255.255.255.0\n"
              "\n");
}

TEST_F(NetworkScreenTest, ProtocolTestsUseThePortShownNotTheCurrentOne) {
    discoverFile("all-families.json");
    // The current port is chosen to give the wrong answer: if the screen asked it about IPv6, the
    // IPv6 rows of the 7330 port would vanish.
    HBA_setCurrentInstance(kSlot7300);  // no IPv6 support
    enableIPv6(kSlot7330);
    EXPECT_EQ(HBA_DisplayHBANetSet(kSlot7330, 0), 0u);
    EXPECT_TRUE(contains(take(), "IPv6 Local Address State : Valid (0x5)\n"));
    // displayIFW receives an image and no slot, and must still find the IPv6 support of the port
    // that owns it.
    displayIFW(&image(kSlot7330), 0);
    EXPECT_TRUE(contains(take(), "IPv6 Local Address State : Valid (0x5)\n"));
}

TEST_F(NetworkScreenTest, FieldOutput) {
    discoverFile("all-families.json");
    // In this mode values are separated by a bar and mostly lose their labels. "on" or "off" comes
    // first for DHCP, then address, gateway and mask. The iSNS part follows with its own switch
    // and address, but its port number keeps the label and line feed.
    fieldOutput(true);
    EXPECT_EQ(HBA_DisplayHBANetSet(kSlotNeskTembro + 1, 0), 0u);  // the DHCP port
    EXPECT_EQ(take(),
              "on|203.0.113.99|203.0.113.1|255.255.255.0|"
              "off|0.0.0.0iSNS Port Number         : 3205\n|");
    // Format 1 adds a line feed after the bar that closes the IPv4 fields. A port without iSNS
    // support prints the plain sentence even in this mode, so a reader of the fields has to expect
    // it.
    EXPECT_EQ(HBA_DisplayHBANetSet(kSlot7300, 1), 0u);
    EXPECT_EQ(take(),
              "off|192.0.2.20|192.0.2.1|255.255.255.0|\n"
              "ISNS not supported by driver version 5.2.1.8\n");
}

TEST_F(NetworkScreenTest, EmptySlotAndMissingSettings) {
    discoverBuiltIn();
    // Unlike the adapter screen, which returns 113, this screen treats an empty slot as nothing to
    // show and returns 0.
    EXPECT_EQ(HBA_DisplayHBANetSet(7, 0), 0u);
    EXPECT_EQ(take(), "");
    // A port without firmware settings has them loaded first.
    std::free(port(1).IFW);
    port(1).IFW = nullptr;
    EXPECT_EQ(HBA_DisplayHBANetSet(1, 0), 0u);
    // ASSERT ends the test here if nothing was loaded, since the steps below depend on the screen
    // having stored the new settings in the port entry.
    ASSERT_NE(port(1).IFW, nullptr);
    EXPECT_TRUE(contains(take(), "IPv4 Address             : 192.0.2.11\n"));
    // The settings loaded above are dropped again, otherwise the screen would use them and not
    // reach the library call that is made to fail.
    std::free(port(1).IFW);
    port(1).IFW = nullptr;
    xrm::control::injectFault("XRGetInitFW", 1, XRMGT_DEVICE_BUSY);
    EXPECT_EQ(HBA_DisplayHBANetSet(1, 0), NARL_STATUS_CORE_ERR_XRMFAIL);
}

// ---- iSNS settings
// ---------------------------------------------------------------------------------------

class IsnsScreenTest : public ScreenTest {
protected:
    // The record lies inside the firmware settings of the port, so the reference holds only as
    // long as IFW is neither freed nor replaced.
    XRM_ISNS_CONFIG &isns(uint32_t slot) { return port(slot).IFW->iSNSConfig; }
};

TEST_F(IsnsScreenTest, ServerAddressPortAndConnectionState) {
    discoverBuiltIn();
    XRM_ISNS_CONFIG &rec = isns(0);
    // This field selects "Enabled" or "Disabled". The address and port rows follow only when it is
    // set, so it is needed for all cases here.
    rec.performiSNSDiscovery = 1;
    const uint8_t server[16] = {192, 0, 2, 50};
    // All 16 bytes are copied although an IPv4 address uses the first four; the rest of the array
    // is zero and clears the field.
    std::memcpy(rec.ipAddr.IPAddress, server, 16);
    rec.PortNumber = 3205;
    // The connection row depends on XRM_ISNS_STATUS_VALID: the first case has an open connection
    // but no such flag, so no row appears. With the flag set, iSNSConnectionOpen chooses between
    // open and closed, and a further flag beside it does not suppress the row.
    const struct {
        uint8_t flags;
        uint8_t open;
        const char *status;
    } cases[] = {
        {0, 1, ""},
        {XRM_ISNS_STATUS_VALID, 1, "iSNS Server Conn Status  : open\n"},
        {XRM_ISNS_STATUS_VALID | XRM_ISNS_NO_RESET_NEEDED, 0,
         "iSNS Server Conn Status  : closed\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        rec.StatusFlags = c.flags;
        rec.iSNSConnectionOpen = c.open;
        EXPECT_EQ(HBA_DisplayiSNSSettingsByInst(0), 0u);
        EXPECT_EQ(take(), std::string("iSNS                     : Enabled.\n"
                                      "iSNS IP Address          : 192.0.2.50\n"
                                      "iSNS Port Number         : 3205\n") +
                              c.status);
    }
    // An IPv6 server is shown as IPv6 text.
    const uint8_t v6[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x50};
    std::memcpy(rec.ipAddr.IPAddress, v6, 16);
    // Type decides how the bytes are printed. Without it the same 16 bytes would be taken as an
    // IPv4 address made of the first four.
    rec.ipAddr.Type = 1;
    rec.StatusFlags = 0;
    displayiSNS(&rec, 0);
    EXPECT_EQ(take(),
              "iSNS                     : Enabled.\n"
              "iSNS IP Address          : 2001:db8::50\n"
              "iSNS Port Number         : 3205\n");
}

TEST_F(IsnsScreenTest, FieldOutputOfTheRecord) {
    discoverBuiltIn();
    XRM_ISNS_CONFIG &rec = isns(0);
    fieldOutput(true);
    // A disabled record still prints its address and port here, while the labelled screen stops
    // after "Disabled.", so the number of fields does not depend on the switch. Format 0 ends the
    // record with a bar and format 1 with a line feed in its place.
    displayiSNS(&rec, 0);
    displayiSNS(&rec, 1);
    EXPECT_EQ(take(),
              "off|0.0.0.0iSNS Port Number         : 3205\n|"
              "off|0.0.0.0iSNS Port Number         : 3205\n\n");
    // The connection row comes before the closing bar and keeps its label, so a valid status
    // lengthens the record by one line.
    rec.performiSNSDiscovery = 1;
    rec.StatusFlags = XRM_ISNS_STATUS_VALID;
    rec.iSNSConnectionOpen = 1;
    displayiSNS(&rec, 0);
    EXPECT_EQ(take(),
              "on|0.0.0.0iSNS Port Number         : 3205\n"
              "iSNS Server Conn Status  : open\n|");
}

TEST_F(IsnsScreenTest, ScreensOfTheCurrentPortAndOfAPort) {
    discoverFile("all-families.json");
    // The current port is one without iSNS support, so the first two calls show that the
    // no-instance value stands for the current port. The third names a slot and ignores the
    // current one.
    HBA_setCurrentInstance(kSlot7300);
    EXPECT_EQ(HBA_DisplayiSNSSettings(), 0u);
    EXPECT_EQ(HBA_DisplayiSNSSettingsByInst(HBA_NO_INSTANCE), 0u);
    EXPECT_EQ(HBA_DisplayiSNSSettingsByInst(kSlot7330), 0u);
    EXPECT_EQ(take(),
              "ISNS not supported by driver version 5.2.1.8\n"
              "ISNS not supported by driver version 5.2.1.8\n"
              "iSNS                     : Disabled.\n");
    // The slot behind the last port is empty. This screen reports that as 103, the same status as
    // for no current port, where the adapter screen returns 113.
    EXPECT_EQ(HBA_DisplayiSNSSettingsByInst(kAllFamiliesPorts), 103u);
    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    EXPECT_EQ(HBA_DisplayiSNSSettings(), 103u);
    // With no current port the no-instance value has nothing to stand for, so it fails just like
    // the call without an argument.
    EXPECT_EQ(HBA_DisplayiSNSSettingsByInst(HBA_NO_INSTANCE), 103u);
}

}  // namespace
