// The boot settings of a port against the software adapter: which modes may
// be chosen and what they store, the DHCP IDs and their truncation, the
// display, the save that writes the block (and a failed one that leaves the
// adapter as it was), and the boot factory restore that holds the reset of
// a port booting the host.
#include "settings/boot_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/session_modes.h"
#include "hba/boot_code.h"
#include "hba/boot_state.h"
#include "hba/initfw_image.h"
#include "hba/port_table.h"
#include "hba/save_reset.h"
#include "hba/save_reset_fixture.h"
#include "hba/version_checks.h"
#include "settings/factory_defaults.h"
#include "xrm/xrm.h"

namespace {

using savetest::joined;

// Slots 0 and 1: a K7Q adapter with a UEFI boot code; slots 2 and 3: a 7330
// adapter with a BIOS boot code. Both boot codes have DHCP settings.
constexpr char kBootHost[] = R"({"adapters": [
  {"family": "K7Q", "serial": "KQ82007001",
   "bootCode": {"kind": "uefi", "version": "3.04", "versionText": "3.04.0021"}},
  {"family": "7330", "serial": "DA75007001",
   "bootCode": {"kind": "bios", "version": "2.10", "versionText": "2.10.0007"}}]})";
// Instance number of the first port of each adapter. kK7Q + 1 is the second port of the same
// adapter, which the tests use to show that an action stays on one port.
constexpr uint32_t kK7Q = 0;
constexpr uint32_t k7330 = 2;

// Returns its argument by value, so the EXPECT macros, which take their operands by const
// reference, bind to a copy and not to the struct field itself.
template <class T>
T v(T value) {
    return value;
}

// Both blocks start zeroed, so a read that fails leaves zeros to compare and not stack garbage.
struct StoredBoot {
    BOOTCODEDATA info{};
    BOOTCODEDHCPDATA dhcp{};
};

// What the adapter's flash holds, through a handle of the test's own (a
// fresh read, as a new process would do).
StoredBoot readStored(uint32_t instance) {
    StoredBoot stored;
    XRMGT_HANDLE h = 0;
    // EXPECT is used because ASSERT returns without a value and would not compile in a function
    // that returns StoredBoot. A failed call is therefore recorded and the remaining calls still
    // run.
    EXPECT_EQ(XROpenDeviceiSCSI(instance, &h), XRMGT_NONE);
    EXPECT_EQ(XRGetBootcodeInfo(h, &stored.info), XRMGT_NONE);
    EXPECT_EQ(XRGetBootcodeDhcp(h, &stored.dhcp), XRMGT_NONE);
    XRCloseDeviceiSCSI(h);
    return stored;
}

// boot() and dhcp() return references into the port's working copy, so a write through them
// changes memory only; the adapter sees it after a save, and readStored() is the way to check
// that. The reset block and the factory restore flag live outside the ports, so both are cleared
// before and after each test to keep one test from changing the next.
class BootSettingsTest : public savetest::SaveResetTest {
protected:
    void SetUp() override {
        SaveResetTest::SetUp();
        hbaBootcode_clearResetBlocked();
        hbaBootcode_setFacRestoreActive(0);
        discover(kBootHost);
    }
    void TearDown() override {
        hbaBootcode_clearResetBlocked();
        hbaBootcode_setFacRestoreActive(0);
        SaveResetTest::TearDown();
    }
    static BOOTCODEDATA &boot(uint32_t inst) { return port(inst).BootcodeInfo.BootcodeData; }
    static BOOTCODEDHCPDATA &dhcp(uint32_t inst) { return port(inst).BootcodeInfo.BootcodeDhcpData; }
    // Switches the DHCP bit in the port's in-memory firmware image and keeps the other TCP
    // options. The bit operations promote to int, hence the cast back to 16 bits.
    static void setPortDhcp(uint32_t inst, bool on) {
        uint16_t &options = port(inst).IFW->IFW_image.DeviceInfo.TCPOptions;
        options = static_cast<uint16_t>(on ? (options | hbafw::TCPO_DHCP) : (options & ~hbafw::TCPO_DHCP));
    }
    // Bit 0x80 of Flags marks the OEM card. It shares the word with the mode, which sits in the
    // high byte, so anything that assigns Flags as a whole must come before this call.
    static void setOem(uint32_t inst, bool oem) {
        uint16_t &flags = boot(inst).Flags;
        flags = static_cast<uint16_t>(oem ? (flags | 0x80) : (flags & ~0x80));
    }
};

// Checks the ground the other tests stand on: both adapters pass the support and DHCP version
// checks, where 0 means accepted, and no port has boot enabled until a test sets it.
TEST_F(BootSettingsTest, TheDiscoveredPortsHaveBootCodeWithDhcpSettings) {
    for (uint32_t inst : {kK7Q, k7330}) {
        SCOPED_TRACE(inst);
        EXPECT_EQ(checkBootcodeSupport(&boot(inst)), 0u);
        EXPECT_EQ(hbaVersionCheck_BootcodeDhcp(&port(inst)), 0u);
        EXPECT_EQ(hbaBootcode_IsEnabled(&port(inst)), 0);
    }
}

// ---- Modes ---------------------------------------------------------------------------------

TEST(BootModeChoice, DependsOnThePortsDhcpAndTheOemCard) {
    // Allowed modes 1 to 7 for: DHCP on, DHCP on on the OEM card, DHCP off,
    // DHCP off on the OEM card.
    const struct {
        // 0 and 8 lie just outside the range of modes and must be refused in all four situations.
        int mode;
        bool dhcpOn, dhcpOnOem, dhcpOff, dhcpOffOem;
    } cases[] = {
        {0, false, false, false, false}, {1, true, true, true, true},
        {2, true, true, true, true},     {3, true, true, false, true},
        {4, true, true, false, false},   {5, true, true, false, false},
        {6, false, true, false, true},   {7, false, true, false, true},
        {8, false, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        // The arguments are the port's DHCP state, the OEM mark and the mode, and 0 means allowed.
        // Mode 3 shows that both count: with DHCP off it is refused on a plain card and allowed on
        // the OEM card, while mode 4 with DHCP off is refused on both.
        EXPECT_EQ(validateBotcodeUserInput(1, 0, c.mode) == 0, c.dhcpOn);
        EXPECT_EQ(validateBotcodeUserInput(1, 1, c.mode) == 0, c.dhcpOnOem);
        EXPECT_EQ(validateBotcodeUserInput(0, 0, c.mode) == 0, c.dhcpOff);
        EXPECT_EQ(validateBotcodeUserInput(0, 1, c.mode) == 0, c.dhcpOffOem);
    }
}

TEST_F(BootSettingsTest, EachModeSetsItsBitsAndOptionWordAndKeepsTheLowByte) {
    const struct {
        int mode;
        uint16_t modeBits;
        uint16_t option;
    } cases[] = {{1, 0x0000, 0},      {2, 0x0100, 0},      {3, 0x0200, 0x00C0},
                 {4, 0x0200, 0x0600}, {5, 0x0200, 0x06C0}, {6, 0x0400, 0x06C0},
                 {7, 0x0300, 0}};
    // Each round starts from a different mode and from an option word that no row expects, so
    // leftovers would show. For mode 3, 0x0490 keeps its low byte 0x90 and takes 0x0200, giving
    // 0x0290, and the option word becomes 0x00C0. Mode 5 carries the option bits of modes 3 and 4
    // together: 0x00C0 | 0x0600 = 0x06C0.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        boot(kK7Q).Flags = 0x0490;  // OEM and DHCP bits, mode Auto
        dhcp(kK7Q).UseRequireRootPath = 0x0700;
        port(kK7Q).BootcodeInfo.modified = 0;
        EXPECT_EQ(setBootcodeFlags(&port(kK7Q), c.mode), 0u);
        EXPECT_EQ(v(boot(kK7Q).Flags), 0x0090 | c.modeBits);
        EXPECT_EQ(v(dhcp(kK7Q).UseRequireRootPath), c.option);
        EXPECT_EQ(port(kK7Q).BootcodeInfo.modified, 1);
    }
    boot(kK7Q).Flags = 0x0290;
    dhcp(kK7Q).UseRequireRootPath = 0x06C0;
    // An unknown mode is not a no-op: the call returns 100, but the old mode and option word are
    // already gone, 0x0290 becoming 0x0090. A caller that wants to keep the old mode must validate
    // the new one first.
    EXPECT_EQ(setBootcodeFlags(&port(kK7Q), 8), 100u);
    EXPECT_EQ(v(boot(kK7Q).Flags), 0x0090) << "the mode byte stays cleared";
    EXPECT_EQ(v(dhcp(kK7Q).UseRequireRootPath), 0);
    EXPECT_EQ(setBootcodeFlags(nullptr, 1), 103u);
}

TEST_F(BootSettingsTest, TheModeDialogueOffersAndRefusesByDhcpAndOemCard) {
    // The rows cover allowed modes, modes refused for the port's DHCP state or card, and answers
    // that are no number at all. Every refusal gives 100 and leaves the mode byte and the option
    // word at 0.
    const struct {
        bool dhcpOn;
        bool oem;
        const char *answer;
        uint32_t status;
        uint16_t flags;  // afterwards (the low byte starts as 0x80 on the OEM card)
        uint16_t option;
    } cases[] = {
        {false, false, "4", 100, 0x0000, 0},    {false, true, "4", 100, 0x0080, 0},
        {false, true, "3", 0, 0x0280, 0x00C0},  {false, true, "6", 0, 0x0480, 0x06C0},
        {false, true, "7", 0, 0x0380, 0},       {false, false, "2", 0, 0x0100, 0},
        {true, false, "5", 0, 0x0200, 0x06C0},  {true, false, "6", 100, 0x0000, 0},
        {true, true, "7", 0, 0x0380, 0},        {true, false, "x", 100, 0x0000, 0},
        {true, false, "", 100, 0x0000, 0},      {false, false, "3", 100, 0x0000, 0},
    };
    HBA_setCurrentInstance(kK7Q);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "dhcp " << c.dhcpOn << " oem " << c.oem << " answer '"
                                        << c.answer << "'");
        // Flags has to be zeroed before setOem(), which sets its bit in the same word; the other
        // way round the OEM mark would be wiped.
        boot(kK7Q).Flags = 0;
        dhcp(kK7Q).UseRequireRootPath = 0;
        setOem(kK7Q, c.oem);
        setPortDhcp(kK7Q, c.dhcpOn);
        capture_.clear();
        input(std::string(c.answer) + "\n\n");
        EXPECT_EQ(hbaBootcode_setBootcodeMode(), c.status);
        EXPECT_EQ(v(boot(kK7Q).Flags), c.flags);
        EXPECT_EQ(v(dhcp(kK7Q).UseRequireRootPath), c.option);
        // printed() is compared with the condition itself, so the check works both ways: rows 6
        // and 7 must appear on the OEM card and must be absent on any other.
        EXPECT_EQ(printed("6) BIOS/UEFI Boot Auto\n7) BIOS/UEFI Boot System Mode\n"), c.oem);
        // The "(Disabled)" labels follow the port's DHCP state alone; the kind of card plays no
        // part in them.
        EXPECT_EQ(printed("3) BIOS/UEFI Boot DHCP-Root Path (Disabled)\n"
                          "4) BIOS/UEFI Boot DHCP-Vendor (Disabled)\n"
                          "5) BIOS/UEFI Boot DHCP-Auto (Disabled)\n"),
                  !c.dhcpOn);
        EXPECT_EQ(printed("(BIOS/UEFI Boot DHCP Mode is not available unless HBA DHCP is on)\n"),
                  !c.dhcpOn);
        EXPECT_TRUE(printed("Please Enter Selection: "));
        if (c.status != 0) {
            EXPECT_TRUE(printed("A parameter was invalid.")) << capture_.text();
        }
    }
}

TEST_F(BootSettingsTest, UnsupportedBootCodeRefusesTheEditors) {
    HBA_setCurrentInstance(kK7Q);
    for (uint8_t valid : {HBA_BOOTCODE_NOT_ON_PLATFORM, HBA_BOOTCODE_FW_TOO_OLD,
                          HBA_BOOTCODE_VERSION_TOO_OLD}) {
        SCOPED_TRACE(static_cast<int>(valid));
        boot(kK7Q).BootcodeValid = valid;
        // Set to 0 first so that the check at the end of the round proves that none of the five
        // calls marked the block as changed.
        port(kK7Q).BootcodeInfo.modified = 0;
        capture_.clear();
        input("\n\n\n\n");
        EXPECT_EQ(hbaBootcode_setBootcodeMode(), 131u);
        EXPECT_EQ(hbaBootcode_UnSetPri(), 131u);
        EXPECT_EQ(hbaBootcode_SetVendorID(), 131u);
        EXPECT_EQ(hbaBootcode_SetAltClientID_cl(&port(kK7Q), "x"), 131u);
        // The restore treats a port without usable boot code as having nothing to do and returns
        // 0, unlike the four editors above, which report 131.
        EXPECT_EQ(bootcode_restore_factory_defaults(kK7Q), 0u);
        EXPECT_TRUE(printed("This HW platform does not support a BIOS/UEFI.\n"));
        EXPECT_EQ(port(kK7Q).BootcodeInfo.modified, 0);
    }
}

// ---- DHCP IDs ----------------------------------------------------------------------------

TEST_F(BootSettingsTest, DhcpIdsAreStoredUpToTheirLimitAndLongerOnesAreCut) {
    const struct {
        bool vendor;
        const char *typed;
        const char *stored;
        bool truncated;
    } cases[] = {
        {true, "VEND0001", "VEND0001", false},
        {true, "VEND00012", "VEND0001", true},
        {true, "", "", false},
        {false, "client7", "client7", false},
        {false, "client78", "client7", true},
    };
    HBA_setCurrentInstance(k7330);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // The fill leaves no zero byte in the struct, so a terminator or padding found later must
        // have been written by the setter.
        std::memset(&dhcp(k7330), 0x5A, sizeof dhcp(k7330));  // leftovers must go
        capture_.clear();
        input(std::string(c.typed) + "\n\n");
        EXPECT_EQ(c.vendor ? hbaBootcode_SetVendorID() : hbaBootcode_SetAltClientID(), 0u);
        const char *field = c.vendor ? dhcp(k7330).VendorID : dhcp(k7330).AltClientID;
        const uint8_t length = c.vendor ? dhcp(k7330).VendorIDLength : dhcp(k7330).AltClientIDLength;
        // The length is bounded because a field that was not cleared holds no terminator, and an
        // unbounded read would run past it.
        EXPECT_EQ(std::string(field, strnlen(field, 12)), c.stored);
        EXPECT_EQ(length, std::strlen(c.stored));
        // The whole rest of the 12 bytes has to be zero, not just the byte after the text: for
        // "client7" that is indexes 7 to 11. The length field does not count the terminator, so it
        // is 7 there.
        for (size_t i = std::strlen(c.stored); i < 12; ++i) EXPECT_EQ(field[i], '\0') << i;
        EXPECT_TRUE(printed(c.vendor ? "Enter the Vendor ID (8 char max): "
                                     : "Enter the Alt Client ID (7 char max): "));
        const char *cut = c.vendor
                              ? "The Vendor ID entered is more than\n8 chars and has been truncated.\n"
                              : "The Alt Client ID entered is more than\n7 chars and has been truncated.\n";
        EXPECT_EQ(printed(cut), c.truncated);
        EXPECT_EQ(port(k7330).BootcodeInfo.modified, 1);
    }
}

// ---- Display -----------------------------------------------------------------------------

TEST_F(BootSettingsTest, APortWithoutUsableBootCodeShowsOnlyWhy) {
    std::snprintf(port(k7330).PortalInfo.FWVersion, sizeof port(k7330).PortalInfo.FWVersion, "%s",
                  "5.1.2.3");
    boot(k7330).MajorVer = 3;
    boot(k7330).MinorVer = 4;
    const struct {
        uint8_t valid;
        const char *shown;
    } cases[] = {
        {HBA_BOOTCODE_NOT_ON_PLATFORM, "FCode This HW platform does not support a BIOS/UEFI.\n"},
        {HBA_BOOTCODE_FW_TOO_OLD,
         "FCode The FW version loaded (5.01.02) does not permit the BIOS/UEFI to be reported.\n"},
        {HBA_BOOTCODE_VERSION_TOO_OLD,
         "FCode The BIOS/UEFI (3.4) version loaded is not supported by this application.\n"},
        {0, "FCode BIOS/UEFI is not loaded on this Port.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.valid));
        boot(k7330).BootcodeValid = c.valid;
        capture_.clear();
        EXPECT_EQ(hbaBootcode_DisplayBootcodeByInstance(k7330), 0u);
        // The whole output is compared, so a mode, target or ID line after the reason would fail
        // the test.
        EXPECT_EQ(capture_.text(), c.shown);
    }
    // The host has four ports, 0 to 3, so instance 9 does not exist and is refused with 103.
    EXPECT_EQ(hbaBootcode_DisplayBootcodeByInstance(9), 103u);
}

TEST_F(BootSettingsTest, ASetPortShowsItsModeTargetsIdsAndVersions) {
    HBA_setCurrentInstance(kK7Q);
    setPortDhcp(kK7Q, true);
    ASSERT_EQ(setBootcodeFlags(&port(kK7Q), 5), 0u);
    // The top bit of a target ID byte says that the target is set and the bits below hold the ID:
    // 0x83 is shown as target 3. The secondary byte has no top bit here, so it is shown as NA.
    boot(kK7Q).PriID = 0x80 | 3;
    boot(kK7Q).PriLUN[0] = 1;
    ASSERT_EQ(hbaBootcode_SetVendorID_cl(&port(kK7Q), "VEND0001"), 0u);
    capture_.clear();
    EXPECT_EQ(hbaBootcode_DisplayBootcodeByInstance(kK7Q), 0u);
    // An exact comparison, so the column padding and trailing blanks are part of what is checked.
    // Empty IDs and versions still get their line.
    EXPECT_EQ(capture_.text(),
              "UEFI Mode: DHCP-Auto (0x5)\n"
              "UEFI Primary Target ID:   3     LUN: 1  \n"
              "UEFI Secondary Target ID: NA   \n"
              "UEFI Vendor ID = VEND0001\n"
              "UEFI Alt Client ID = \n"
              "UEFI Version: 3.04\n"
              "UEFI BIOS Version = \n"
              "UEFI FCode Version = \n"
              "UEFI EFI Version = 3.04\n");

    // A 7330 port shows its full version text; modes by their bits.
    ASSERT_EQ(setBootcodeFlags(&port(k7330), 2), 0u);
    boot(k7330).SecID = 0x80 | 12;
    // The LUN is stored low byte first: 0x07 and 0x01 make 0x0107, which is shown as 263.
    boot(k7330).SecLUN[0] = 0x07;
    boot(k7330).SecLUN[1] = 0x01;
    capture_.clear();
    EXPECT_EQ(hbaBootcode_DisplayBootcodeByInstance(k7330), 0u);
    EXPECT_EQ(capture_.text(),
              "BIOS Mode: Manual (0x2)\n"
              "BIOS Primary Target ID:   NA   \n"
              "BIOS Secondary Target ID: 12    LUN: 263\n"
              "BIOS Vendor ID = \n"
              "BIOS Alt Client ID = \n"
              "BIOS Version: 2.10\n"
              "BIOS Full Version: 2.10.0007\n");

    // The words are written directly because several of these pairs cannot come from
    // setBootcodeFlags(), such as mode byte 0x02 with option word 0, or mode byte 9. Such pairs
    // are shown with the number 0x0. Auto is recognised only together with the OEM bit: 0x0480
    // gives 0x6, while 0x0400 gives 0x0.
    const struct {
        uint16_t flags;
        uint16_t option;
        const char *line;
    } modes[] = {
        {0x0000, 0, "Mode: Disabled (0x1)"},       {0x0200, 0x0600, "Mode: DHCP-Vendor ID (0x4)"},
        {0x0200, 0x00C0, "Mode: DHCP-Root Path (0x3)"}, {0x0280, 0x00C0, "Mode: DHCP (] (0x0)"},
        {0x0200, 0, "Mode: DHCP (?) (0x0)"},       {0x0300, 0, "Mode: System Mode (0x7)"},
        {0x0480, 0x06C0, "Mode: Auto (0x6)"},      {0x0400, 0x06C0, "Mode: Auto (?) (0x0)"},
        {0x0900, 0, "Mode: Unknown -  9 (0x0)"},
    };
    for (const auto &m : modes) {
        SCOPED_TRACE(m.line);
        boot(k7330).Flags = m.flags;
        dhcp(k7330).UseRequireRootPath = m.option;
        capture_.clear();
        EXPECT_EQ(hbaBootcode_DisplayBootcodeByInstance(k7330), 0u);
        EXPECT_TRUE(printed(std::string("BIOS ") + m.line + "\n")) << capture_.text();
    }
}

// ---- Save --------------------------------------------------------------------------------

TEST_F(BootSettingsTest, ASaveWritesTheBlockAndANewReadHasIt) {
    HBA_setCurrentInstance(kK7Q);
    ASSERT_EQ(setBootcodeFlags(&port(kK7Q), 2), 0u);
    boot(kK7Q).PriID = 0x80 | 5;
    boot(kK7Q).PriLUN[0] = 2;
    ASSERT_EQ(hbaBootcode_SetVendorID_cl(&port(kK7Q), "VEND0001"), 0u);
    ASSERT_EQ(hbaBootcode_SetAltClientID_cl(&port(kK7Q), "client7"), 0u);
    EXPECT_EQ(HBA_SaveHBASettings(kK7Q), 0u);
    EXPECT_TRUE(printed("Successfully Saved DHCP Bootcode settings.\n"));

    // The read goes to the adapter through a separate handle, so the values below prove that the
    // save reached flash and was not just kept in the port's working copy.
    const StoredBoot stored = readStored(kK7Q);
    EXPECT_EQ(v(stored.info.Flags), 0x0100);
    EXPECT_EQ(v(stored.info.PriID), 0x85);
    EXPECT_EQ(v(stored.info.PriLUN[0]), 2);
    EXPECT_STREQ(stored.dhcp.VendorID, "VEND0001");
    EXPECT_EQ(v(stored.dhcp.VendorIDLength), 8);
    EXPECT_STREQ(stored.dhcp.AltClientID, "client7");
    EXPECT_EQ(v(stored.dhcp.AltClientIDLength), 7);
    EXPECT_EQ(v(stored.info.BootcodeValid), 3) << "the image's own fields stay";
    // The port was read again after the save and has what the adapter has.
    EXPECT_EQ(port(kK7Q).BootcodeInfo.modified, 0);
    EXPECT_EQ(v(boot(kK7Q).PriID), 0x85);
    // The same check gave 0 after discovery; a saved mode Manual with a primary target makes the
    // port count as enabled for boot.
    EXPECT_EQ(hbaBootcode_IsEnabled(&port(kK7Q)), 1);
    // The other port of the adapter was not touched.
    EXPECT_EQ(v(readStored(kK7Q + 1).info.PriID), 0);
}

TEST_F(BootSettingsTest, AFailedWriteGives139AndLeavesTheAdapterAsItWas) {
    const struct {
        // The save writes the info block first and the DHCP block second. The first case fails the
        // first write, so the second must not be tried; the other case lets the first through and
        // fails the second.
        const char *call;
        uint32_t inst;
    } cases[] = {{"XRSetBootcodeInfo", kK7Q}, {"XRSetBootcodeDhcp", k7330}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        // The snapshot is read from the adapter before any edit, so it is what a failed save is
        // measured against.
        const StoredBoot before = readStored(c.inst);
        HBA_setCurrentInstance(c.inst);
        ASSERT_EQ(setBootcodeFlags(&port(c.inst), 2), 0u);
        boot(c.inst).PriID = 0x80 | 1;
        ASSERT_EQ(hbaBootcode_SetVendorID_cl(&port(c.inst), "VEND0001"), 0u);
        xrm::control::injectFault(c.call, -1, XRMGT_SETDDB_FLASH_FAIL);
        capture_.clear();
        EXPECT_EQ(HBA_SaveHBASettings(c.inst), NARL_STATUS_CORE_ERR_SETBOOTCODE);
        xrm::control::clearFaults();
        EXPECT_TRUE(printed("Error writing Bootcode to FLASH")) << capture_.text();
        const StoredBoot after = readStored(c.inst);
        EXPECT_EQ(0, std::memcmp(&after.dhcp, &before.dhcp, sizeof after.dhcp));
        // The info block is compared only where its own write was the one that failed. The DHCP
        // block was written in neither case, so it is compared in both.
        if (std::string(c.call) == "XRSetBootcodeInfo") {
            EXPECT_EQ(0, std::memcmp(&after.info, &before.info, sizeof after.info));
            EXPECT_FALSE(printed("DHCP Bootcode settings")) << "no DHCP write follows";
        } else {
            EXPECT_TRUE(printed("Failed to Save DHCP Bootcode settings. ("));
        }
    }
}

// ---- Clearing ----------------------------------------------------------------------------

TEST_F(BootSettingsTest, ClearingATargetSaysSoUnlessAFactoryRestoreRuns) {
    HBA_setCurrentInstance(k7330);
    for (bool restoring : {false, true}) {
        SCOPED_TRACE(restoring);
        boot(k7330).PriID = 0x81;
        boot(k7330).PriLUN[0] = 4;
        boot(k7330).SecID = 0x82;
        boot(k7330).SecLUN[0] = 5;
        // The flag only silences the messages; the fields are cleared either way. The second round
        // leaves it at 1, and TearDown() puts it back to 0.
        hbaBootcode_setFacRestoreActive(restoring ? 1 : 0);
        capture_.clear();
        EXPECT_EQ(hbaBootcode_UnSetPri(), 0u);
        EXPECT_EQ(v(boot(k7330).PriID), 0);
        // Clearing wipes the LUN along with the ID, so a target set later does not inherit the old
        // LUN.
        EXPECT_EQ(v(boot(k7330).PriLUN[0]), 0);
        EXPECT_EQ(v(boot(k7330).SecID), 0x82) << "the other target stays";
        EXPECT_EQ(hbaBootcode_UnSetSec(), 0u);
        EXPECT_EQ(v(boot(k7330).SecID), 0);
        EXPECT_EQ(printed("Successfully cleared the primary boot target.\n"), !restoring);
        EXPECT_EQ(printed("Successfully cleared the secondary boot target.\n"), !restoring);
    }
    // Two different refusals: 113 when the call works on the current port and none is selected,
    // 103 when the port is named by a number that does not exist.
    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    EXPECT_EQ(hbaBootcode_UnSetPri(), 113u);
    EXPECT_EQ(hbaBootcode_UnSetSec_cl(9), 103u);
}

// ---- Menu --------------------------------------------------------------------------------

TEST_F(BootSettingsTest, TheMenuSetsAModeAndItsSaveRowWritesIt) {
    HBA_setCurrentInstance(kK7Q);
    paramSetInteractiveValue("on");
    // Set BIOS/UEFI Mode: Manual; Save changes (this port only); Exit.
    input("2\n2\nS\nno\nE\n");
    EXPECT_EQ(HBABOOTCODE_Menu(), 0u);
    EXPECT_TRUE(printed("PORT BIOS/UEFI Settings Menu\n\n")) << capture_.text();
    EXPECT_TRUE(printed(" 1. Display BIOS/UEFI Information\n 2. Set BIOS/UEFI Mode\n"
                        " 3. Set Primary Boot Target Information\n"
                        " 4. Set Secondary Boot Target Information\n"
                        " 5. Clear Primary Boot Target Information\n"
                        " 6. Clear Secondary Boot Target Information\n 7. Set Vendor ID\n"
                        " 8. Set Alternative Client ID\n 9. Save changes\n"
                        "10. Select HBA Port\n11. Refresh\n12. Exit\n"))
        << capture_.text();
    EXPECT_TRUE(printed("enter selection: "));
    // 0x0100 is mode Manual, read back from flash, so the save row really wrote what the mode row
    // had changed.
    EXPECT_EQ(v(readStored(kK7Q).info.Flags), 0x0100);
    // With no port selected the menu refuses to open and returns 103, where hbaBootcode_UnSetPri()
    // returns 113 in the same state.
    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    EXPECT_EQ(HBABOOTCODE_Menu(), 103u);
}

// ---- Factory restore ---------------------------------------------------------------------

TEST_F(BootSettingsTest, BootRestoreOfAPortBootingTheHostHoldsItsResets) {
    // The port boots the host from its saved settings.
    HBA_setCurrentInstance(kK7Q);
    ASSERT_EQ(setBootcodeFlags(&port(kK7Q), 2), 0u);
    boot(kK7Q).PriID = 0x80 | 5;
    ASSERT_EQ(hbaBootcode_SetVendorID_cl(&port(kK7Q), "VEND0001"), 0u);
    ASSERT_EQ(HBA_SaveHBASettings(kK7Q), 0u);
    // 0 means the port must not be reset, because its saved settings boot the host. The rest of
    // the test depends on this, so it stops here if it does not hold.
    ASSERT_EQ(HBA_canReset(kK7Q), 0);
    // Recording starts after the setup save, so the log holds only the calls of the restore and of
    // the later reset.
    log_.start(dir_ + "/restore-calls.log");
    capture_.clear();

    EXPECT_EQ(restoreDefaults_Implemention(&port(kK7Q), "B"), 0u);
    const StoredBoot stored = readStored(kK7Q);
    // The shift keeps the mode byte alone; the low byte with its OEM and DHCP bits is not part of
    // this check.
    EXPECT_EQ(v(stored.info.Flags) >> 8, 0) << "mode Disabled";
    EXPECT_EQ(v(stored.info.PriID), 0);
    EXPECT_EQ(v(stored.dhcp.VendorIDLength), 0);
    EXPECT_STREQ(stored.dhcp.VendorID, "");
    EXPECT_FALSE(printed("Successfully cleared")) << "the restore clears quietly";
    // The restore flag is what keeps the clearing quiet. It must be off again afterwards, or later
    // clears by the user would print nothing.
    EXPECT_EQ(hbaBootcode_getFacRestoreActive(), 0u);
    EXPECT_EQ(hbaBootcode_isResetBlocked(kK7Q), 1u);
    // Boot is off now, but the host still runs from the port: the reset of
    // the restore and every later one print the reboot text instead.
    EXPECT_EQ(HBA_canReset(kK7Q), 1);
    EXPECT_TRUE(printed("The action you have performed requires an HBA reset.\n"
                        "However, the BIOS/UEFI is enabled on iSCSI or FCoE and resetting the\n"));
    EXPECT_TRUE(log_.has("XRRestoreDefaultsV2")) << joined(log_.calls());
    // Cleared so that the text checked next must come from HBA_Reset() and not from the restore
    // before it.
    capture_.clear();
    // A held reset also returns 0, so a caller cannot tell from the status whether the port was
    // reset; only the printed text and the call log show it.
    EXPECT_EQ(HBA_Reset(kK7Q), 0u);
    EXPECT_TRUE(printed("Either reboot the system now or disable BIOS/UEFI boot for\n"));
    EXPECT_FALSE(log_.has("XRResetHBA")) << joined(log_.calls());
}

TEST_F(BootSettingsTest, BootRestoreOfAPortThatMayBeResetResetsIt) {
    HBA_setCurrentInstance(kK7Q + 1);
    // The target is set in memory and not saved, so the host does not boot from this port and
    // nothing holds its reset. The restore then writes the boot block and goes on to the reset,
    // the counterpart of the test above.
    boot(kK7Q + 1).PriID = 0x80 | 2;
    log_.start(dir_ + "/restore-calls.log");
    EXPECT_EQ(restoreDefaults_Implemention(&port(kK7Q + 1), "A"), 0u);
    EXPECT_EQ(hbaBootcode_isResetBlocked(kK7Q + 1), 0u);
    EXPECT_TRUE(log_.has("XRSetBootcodeInfo"));
    EXPECT_TRUE(log_.has("XRResetHBA")) << joined(log_.calls());
}

TEST_F(BootSettingsTest, BootRestoreLeavesOtherFamiliesAlone) {
    HBA_setCurrentInstance(k7330);
    ASSERT_EQ(setBootcodeFlags(&port(k7330), 2), 0u);
    boot(k7330).PriID = 0x80 | 5;
    ASSERT_EQ(HBA_SaveHBASettings(k7330), 0u);
    // Recording starts after the save, which itself writes the boot block; started earlier, the
    // log would contain XRSetBootcodeInfo and the check below would fail.
    log_.start(dir_ + "/restore-calls.log");
    EXPECT_EQ(restoreDefaults_Implemention(&port(k7330), "B"), 0u);
    EXPECT_FALSE(log_.has("XRSetBootcodeInfo")) << joined(log_.calls());
    // 0x85 is the set bit 0x80 with target 5, as saved before the restore, so on this family the
    // boot target survives it.
    EXPECT_EQ(v(readStored(k7330).info.PriID), 0x85);
    EXPECT_EQ(bootcode_restore_factory_defaults(99), 103u);
}

}  // namespace
