// The port settings menus and save entries against the software adapter:
// the two menus' screens, a group editor's answer that a save writes and a
// fresh read of the adapter shows, the single-setting entry, the ZIO
// refusal of every save entry and of the firmware menu's exit and port
// choice, the boot menu's save that keeps the boot protection, the
// save-without-reset entry and the end of input at every menu.
#include "settings/port_settings_menus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/session_modes.h"
#include "hba/hba_param_table.h"
#include "hba/initfw_image.h"
#include "hba/port_table.h"
#include "hba/save_reset.h"
#include "hba/save_reset_fixture.h"
#include "settings/boot_settings.h"
#include "xrm/xrm.h"

namespace {

using savetest::ipv4;
using savetest::joined;
using savetest::kNewAddress;
using savetest::readAdapter;

// The built-in host: slots 0 and 1 are a 7330 adapter, 2 and 3 a K7Q one.
constexpr uint32_t k7330 = 0;
constexpr uint32_t kK7Q = 2;
constexpr char kOldAddress[] = "192.0.2.10";

// Matched as one block of two lines, so one refusal counts as one hit when the firmware menu's
// refusals are counted.
constexpr char kZioRefusal[] =
    "If ZIO mode is enabled, the ZIO count must be valid (2 - 16).\n"
    "You must either disable ZIO mode or enter a valid ZIO count before proceeding.\n";

// The hooks are set through free functions and are not part of the fixture, so they are emptied
// both before and after each test. A hook left over from another test would otherwise answer a
// menu row here.
class PortSettingsMenusTest : public savetest::SaveResetTest {
protected:
    void SetUp() override {
        SaveResetTest::SetUp();
        HBAFW_setMenuHooks({});
        HBABOOTCODE_setMenuHooks({});
        discover();
    }
    void TearDown() override {
        HBAFW_setMenuHooks({});
        HBABOOTCODE_setMenuHooks({});
        SaveResetTest::TearDown();
    }

    // A reference into the port table, so writing through it changes the pending image directly
    // and does not set the port's modified flag.
    static INITFW &image(uint32_t inst) { return port(inst).IFW->IFW_image; }
    static void setZio(uint32_t inst, bool on, uint8_t count) {
        INITFW &fw = image(inst);
        // The bit operations work on int, hence the cast back to 16 bits. The enable bit alone is
        // set or cleared; the other firmware options keep their values.
        fw.FWOptions = static_cast<uint16_t>(on ? fw.FWOptions | hbafw::FWO_ZIO_ENABLE_MODE
                                                : fw.FWOptions & ~hbafw::FWO_ZIO_ENABLE_MODE);
        // The count is stored even when the mode is off, which lets a test pair a disabled mode
        // with a count outside 2 to 16.
        fw.ZIO = count;
    }
    // A pending address change of the current port, as an editor leaves it.
    static void pendingAddressChange(uint32_t inst) {
        savetest::change(inst, "IP_Address", kNewAddress);
        // The save entries take no argument and work on the current port, so it is selected after
        // the edit. Saving without asking spares the tests an answer to the save question.
        HBA_setCurrentInstance(inst);
        HBA_SetSaveWithoutAsking(1);
    }
    // Goes to the adapter for the address, so a change that is still pending does not show up
    // here.
    static std::string flashAddress(uint32_t inst) { return ipv4(readAdapter(inst).flash.IPAddr); }
};

// ---- Screens -----------------------------------------------------------------------------

TEST_F(PortSettingsMenusTest, BothMenusShowTheirRowsInOrder) {
    HBA_setCurrentInstance(k7330);
    // Into the firmware settings menu, out of it, out of the first menu.
    input("3\nE\nE\n");
    // The exit of the inner menu leads back to the first one, which needs an exit of its own; with
    // one E fewer the input would end and the status would be 100.
    EXPECT_EQ(HBAFW_Menu(), 0u);
    EXPECT_TRUE(printed("Edit Configured Port Settings Menu\n\n\n"
                        " 1. Display Configured Port Settings\n"
                        " 2. Change Port iSCSI Alias Name\n"
                        " 3. Port Firmware Settings Menu\n"
                        " 4. Legacy 7300 Restore Default Port Settings\n"
                        " 5. Select HBA Port\n"
                        " 6. Save changes and reset HBA (if necessary)\n"
                        " 7. Refresh\n"
                        " 8. Exit\n"
                        "enter selection: "))
        << capture_.text();
    EXPECT_TRUE(printed("Port Firmware Settings Menu\n\n\n"
                        " 1. Display Configured Port Settings\n"
                        " 2. Edit A Specific Port Setting\n"
                        " 3. Configure ISCSI Settings\n"
                        " 4. Configure Firmware Settings\n"
                        " 5. Configure Device Settings (Old)\n"
                        " 6. Configure Basic Settings (Old)\n"
                        " 7. Configure Advanced Settings (Old)\n"
                        " 8. Configure IPv4 Settings (New)\n"
                        " 9. Configure IPv6 Settings\n"
                        "10. Configure IPv6 TCP Settings (Old)\n"
                        "11. Save changes and reset HBA (if necessary)\n"
                        "12. Select HBA Port\n"
                        "13. Refresh\n"
                        "14. Exit\n"
                        "enter selection: "))
        << capture_.text();
    EXPECT_FALSE(printed("Legacy 7300 Restore Default HBA Settings"));
    EXPECT_TRUE(log_.writes().empty()) << joined(log_.writes());

    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    // No input is prepared: without a port both menus return before they read a choice.
    EXPECT_EQ(HBAFW_Menu(), 103u);
    EXPECT_EQ(HBAFW_ConfigMenu(), 103u);
}

TEST_F(PortSettingsMenusTest, RowsWithoutTheirHookAnswerZeroAndTheHookIsCalledOnceInstalled) {
    HBA_setCurrentInstance(k7330);
    // A hook is a plain function pointer, so its lambda cannot capture a local counter. A static
    // one is reachable without capture, and it is set back to zero in case the test runs more than
    // once in a process.
    static int aliasCalls = 0;
    aliasCalls = 0;
    input("2\nE\n");
    // The row without a hook must return to the menu without taking a line of input, or the E
    // after it would be lost and the menu would not end with 0.
    EXPECT_EQ(HBAFW_Menu(), 0u);
    EXPECT_TRUE(log_.writes().empty());

    HBAFW_MenuHooks hooks{};
    hooks.changeAlias = []() -> uint32_t {
        ++aliasCalls;
        return NARL_STATUS_SUCCESS;
    };
    HBAFW_setMenuHooks(hooks);
    input("2\nE\n");
    EXPECT_EQ(HBAFW_Menu(), 0u);
    EXPECT_EQ(aliasCalls, 1);
}

// ---- Editors -----------------------------------------------------------------------------

TEST_F(PortSettingsMenusTest, AGroupEditorsAnswerIsSavedAndAFreshReadShowsIt) {
    HBA_setCurrentInstance(k7330);
    // Device settings: Large_Frames, ExeThrottle, FirstBurstLen, KeepAliveTO, ...
    input("5\n\n\n\n45\n\n\n\n\n11\nE\n");
    // The typed lines are 5 for the device group, three empty lines that keep the first three
    // settings, 45 for KeepAliveTO, four more empty lines, then 11 to save and E to leave. A
    // setting added to the group shifts every later answer.
    EXPECT_EQ(HBAFW_ConfigMenu(), 0u) << capture_.text();
    EXPECT_TRUE(printed("KeepAliveTO [30] :")) << capture_.text();
    // The unary plus promotes the field to int, so it is compared with a plain number and printed
    // as one.
    EXPECT_EQ(+readAdapter(k7330).flash.DeviceInfo.keepAliveTimeout, 45) << capture_.text();
    EXPECT_EQ(HBA_checkForChanges(k7330), 0);
    // Answers are held in the parameter table until they are applied. A value left there could be
    // picked up by the next request, so each row must be empty again.
    for (uint32_t i = 0; i < HBA_PARAM_ROWS; ++i) EXPECT_EQ(HBAParam[i].value, nullptr) << i;
}

TEST_F(PortSettingsMenusTest, TheSingleSettingEntryAppliesTheStoredPairAndReleasesIt) {
    HBA_setCurrentInstance(k7330);
    // The entry takes its setting from the parameter table instead of asking for it, so the pair
    // is stored first.
    ASSERT_EQ(paramSetByName(HBAParam, "IP_Address", kNewAddress), 0u);
    EXPECT_EQ(HBAFW_ConfigFW(), 0u);
    EXPECT_EQ(ipv4(image(k7330).IPAddr), kNewAddress);
    EXPECT_EQ(port(k7330).IFW->modified, 1);
    EXPECT_EQ(HBAParam[PAR_IP_Address].value, nullptr);
    EXPECT_FALSE(printed("Error posting to the ifw structure"));
    // Only the model changed.
    EXPECT_EQ(flashAddress(k7330), kOldAddress);

    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    ASSERT_EQ(paramSetByName(HBAParam, "IP_Address", "192.0.2.99"), 0u);
    EXPECT_EQ(HBAFW_ConfigFW(), 103u);
    EXPECT_TRUE(printed("Error posting to the ifw structure\n"));
    EXPECT_EQ(HBAParam[PAR_IP_Address].value, nullptr);
}

TEST_F(PortSettingsMenusTest, TheSpecificSettingRowTakesNamedPairsUntilAnEmptyName) {
    HBA_setCurrentInstance(k7330);
    // An unknown name, a refused value, then two good pairs (by name and by
    // keyword), an empty name, and the exit.
    input("2\nNo_Such_Setting\nKeepAliveTO\n70000\nIP_Address\n192.0.2.77\nKATO\n44\n\nE\n");
    // The unknown name takes no value, so the line after it is read as the next name. KeepAliveTO
    // then gets 70000, which is refused and does not end the loop. IP_Address and KATO follow with
    // good values, the empty name leaves the row, and E leaves the menu.
    EXPECT_EQ(HBAFW_ConfigMenu(), 0u) << capture_.text();
    EXPECT_TRUE(printed("Enter the HBA parameter to modify: ")) << capture_.text();
    EXPECT_TRUE(printed("Enter the HBA parameter value: "));
    EXPECT_TRUE(printed("HBA parameter value 70000 invalid for KeepAliveTO.\n")) << capture_.text();
    EXPECT_EQ(ipv4(image(k7330).IPAddr), kNewAddress);
    // KATO reaches the same field as KeepAliveTO, and the refused 70000 has left no trace in it.
    EXPECT_EQ(+image(k7330).DeviceInfo.keepAliveTimeout, 44);
    EXPECT_FALSE(printed("Error posting to the ifw structure"));
    for (uint32_t i = 0; i < HBA_PARAM_ROWS; ++i) EXPECT_EQ(HBAParam[i].value, nullptr) << i;
    // Pending only: nothing was written.
    EXPECT_TRUE(log_.writes().empty()) << joined(log_.writes());
}

TEST_F(PortSettingsMenusTest, IPv6EditorsRefuseAPortWithoutIPv6AndTheIPv4EditorTheOldArrangement) {
    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    // Without a port the three editors share one status, 113, which differs from the statuses they
    // give below for a port that lacks the feature.
    EXPECT_EQ(HBAFW_IPv6Set(), 113u);
    EXPECT_EQ(HBAFW_IPv6TCPSet(), 113u);
    EXPECT_EQ(HBAFW_IPv4SetNewByGroup(), 113u);

    HBA_setCurrentInstance(k7330);
    // Set in the port table after discovery, so the editors see a port without IPv6 whatever the
    // adapter reported.
    port(k7330).IPv6Supported = 0;
    for (uint32_t (*editor)() : {HBAFW_IPv6Set, HBAFW_IPv6TCPSet}) {
        capture_.clear();
        input("\n");
        EXPECT_EQ(editor(), 161u);
        EXPECT_TRUE(printed("IPv6 not supported.\n"));
    }
    capture_.clear();
    // The IPv4 editor refuses with 100 and a message about the configuration, not with the 161 of
    // the IPv6 editors.
    EXPECT_EQ(HBAFW_IPv4SetNewByGroup(), 100u);
    EXPECT_TRUE(printed("Feature not supported for this configuration (tavex.cfg).\n"));
}

// ---- The ZIO refusal ---------------------------------------------------------------------

struct SaveEntry {
    // The name is there for the failure trace, since a function pointer alone would not tell which
    // entry failed.
    const char *name;
    uint32_t (*save)();
};

// The refusal test walks this table, so a save entry added here is checked against both invalid
// counts.
const SaveEntry kSaveEntries[] = {
    {"SaveResetHBA", HBAFW_SaveResetHBA},
    {"SaveResetHBA_nq", HBAFW_SaveResetHBA_nq},
    {"SaveResetHBA_from_BIOS_manu", HBAFW_SaveResetHBA_from_BIOS_manu},
    {"SaveHBA_Only", HBAFW_SaveHBA_Only},
    {"SaveHBA_Alias_Only", HBAFW_SaveHBA_Alias_Only},
    {"SaveResetHBA_Link", HBAFW_SaveResetHBA_Link},
};

TEST_F(PortSettingsMenusTest, AnInvalidZioCountIsRefusedByEverySaveEntryAndNothingIsWritten) {
    // 1 and 17 are the nearest values outside the accepted range of 2 to 16, so a limit that is
    // off by one shows up.
    for (const uint8_t count : {uint8_t{1}, uint8_t{17}}) {
        for (const SaveEntry &entry : kSaveEntries) {
            SCOPED_TRACE(std::string(entry.name) + " count " + std::to_string(count));
            // Each round sets up its own pending change, so the result for one entry does not
            // depend on what the entry before it did.
            pendingAddressChange(k7330);
            setZio(k7330, true, count);
            capture_.clear();
            // The empty line answers the pause that follows the refusal.
            input("\n");
            EXPECT_EQ(entry.save(), 100u);
            EXPECT_TRUE(printed(kZioRefusal)) << capture_.text();
            EXPECT_EQ(flashAddress(k7330), kOldAddress);
            // The refusal must not drop the edit: the change stays pending, so the user can
            // correct the count and save again.
            EXPECT_EQ(HBA_checkForChanges(k7330), 1);
        }
    }
}

TEST_F(PortSettingsMenusTest, TheFirmwareMenusExitAndPortChoiceRefuseAnInvalidZioCount) {
    pendingAddressChange(k7330);
    setZio(k7330, true, 17);
    static int choices = 0;
    choices = 0;
    HBAFW_MenuHooks hooks{};
    hooks.selectPort = []() -> uint32_t {
        ++choices;
        return NARL_STATUS_SUCCESS;
    };
    HBAFW_setMenuHooks(hooks);
    // Exit (refused, pause), port choice (refused, pause), then input ends.
    input("E\n\n12\n\n");
    // Both refusals lead back to the menu, so it ends with 100 when the input runs out, not with
    // the 0 of a normal exit.
    EXPECT_EQ(HBAFW_ConfigMenu(), 100u);
    size_t refusals = 0;
    // Starting one character after the last hit finds the next copy of the message. The message
    // cannot overlap itself, so each refusal is counted once.
    for (size_t at = capture_.text().find(kZioRefusal); at != std::string::npos;
         at = capture_.text().find(kZioRefusal, at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 2u) << capture_.text();
    // The count is checked before the hook is called, so a refused choice does not reach the port
    // selection at all.
    EXPECT_EQ(choices, 0);
    EXPECT_EQ(HBA_getCurrentInstance(), k7330);
    EXPECT_EQ(flashAddress(k7330), kOldAddress);

    // A valid count lets both through.
    setZio(k7330, true, 16);
    input("12\nE\n");
    // With 16, the upper limit, row 12 calls the hook once and E then leaves with 0, without any
    // pause in between.
    EXPECT_EQ(HBAFW_ConfigMenu(), 0u);
    EXPECT_EQ(choices, 1);
}

TEST_F(PortSettingsMenusTest, ZioOffOrAK7QPortIsNeverRefused) {
    struct Case {
        const char *name;
        uint32_t inst;
        bool zioOn;
        uint8_t count;
    };
    // The cases cover the three ways past the check: the mode is off, the count is in range (2 is
    // the lower limit), or the port is a K7Q one, where even 1 and 17 with the mode on are
    // accepted.
    const Case cases[] = {
        {"ZIO off, count 1", k7330, false, 1},
        {"ZIO off, count 17", k7330, false, 17},
        {"ZIO on, count 2", k7330, true, 2},
        {"K7Q, ZIO on, count 1", kK7Q, true, 1},
        {"K7Q, ZIO on, count 17", kK7Q, true, 17},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pendingAddressChange(c.inst);
        setZio(c.inst, c.zioOn, c.count);
        capture_.clear();
        EXPECT_EQ(HBAFW_SaveResetHBA(), 0u) << capture_.text();
        EXPECT_FALSE(printed(kZioRefusal));
        // A K7Q port gets its new address written by this entry, unlike with the save-only entry,
        // which leaves it pending.
        EXPECT_EQ(flashAddress(c.inst), kNewAddress);
    }
}

// ---- The save entries --------------------------------------------------------------------

TEST_F(PortSettingsMenusTest, TheBootMenusSaveKeepsTheBootProtection) {
    pendingAddressChange(k7330);
    // Boot from the adapter blocked resets at discovery; the pending
    // settings no longer enable boot.
    port(k7330).bootResetProtected = 1;
    ASSERT_EQ(HBA_canReset(k7330), 1);
    // The hooks are filled by position: the first two stay empty and the third is the save that
    // the boot menu's row calls. Reordering the structure's members would connect the wrong row.
    HBABOOTCODE_setMenuHooks({nullptr, nullptr, HBAFW_SaveResetHBA_from_BIOS_manu});
    // The boot menu's "Save changes", the pause, then input ends.
    input("9\n\n");
    EXPECT_EQ(HBABOOTCODE_Menu(), 100u);
    EXPECT_TRUE(printed(
        "Disabling BIOS/UEFI/BCODE Boot will remove protection against\n"
        "HBA resets and logging out of targets from which this system has booted.\n"
        "If this system used iSCSI BIOS/UEFI/BCODE Boot then recommend\n"
        "rebooting system to non-iSCSI boot now or to take special care to not reset HBA\n"
        "with any operations that will lead to an HBA reset and also to not log out the\n"
        "boot device\n"
        "Resetting HBA or logging out of boot target may result in operating system failure\n\n"))
        << capture_.text();
    EXPECT_TRUE(log_.writes().empty()) << joined(log_.writes());
    // The warning takes the place of the save, so the edit is still there for the second attempt
    // below.
    EXPECT_EQ(HBA_checkForChanges(k7330), 1);

    // Without the protection the same save writes.
    port(k7330).bootResetProtected = 0;
    // The change is the one made at the start of the test; the protection flag is what differs
    // between the two attempts.
    EXPECT_EQ(HBAFW_SaveResetHBA_from_BIOS_manu(), 0u);
    EXPECT_EQ(flashAddress(k7330), kNewAddress);
}

TEST_F(PortSettingsMenusTest, SaveOnlyReturnsTheStatusOfTheSave) {
    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    EXPECT_EQ(HBAFW_SaveHBA_Only(), 100u);

    // A failed save of a port outside the K7Q family is reported, not hidden.
    pendingAddressChange(k7330);
    // Takes the administrator right away for one attempt. It is given back before the second,
    // which saves the same pending change and so shows that the failed one did not lose it.
    oss_test::forceAdmin(0);
    input("\n");
    EXPECT_EQ(HBAFW_SaveHBA_Only(), 169u);
    EXPECT_TRUE(printed("User not privileged for this operation.\n"));
    EXPECT_EQ(flashAddress(k7330), kOldAddress);
    oss_test::forceAdmin(1);
    EXPECT_EQ(HBAFW_SaveHBA_Only(), 0u);
    EXPECT_EQ(flashAddress(k7330), kNewAddress);

    // A K7Q-family port saves the alias only: its pending image stays.
    pendingAddressChange(kK7Q);
    EXPECT_EQ(HBAFW_SaveHBA_Only(), 0u);
    // The entry answers 0 although the address was not written, so the flash and the change flag
    // have to be checked as well as the status.
    EXPECT_NE(flashAddress(kK7Q), kNewAddress);
    EXPECT_EQ(HBAFW_checkHBAIFWChanges(kK7Q), 1);
}

TEST_F(PortSettingsMenusTest, TheSaveWithoutResetRestoresBothSwitches) {
    // Both starting values are tried because a save that simply cleared the switches, or set them,
    // would pass with one of them.
    for (const uint32_t earlier : {0u, 1u}) {
        SCOPED_TRACE(earlier);
        HBA_setCurrentInstance(k7330);
        // A setting that needs a reset.
        savetest::change(k7330, "KeepAliveTO", earlier == 0 ? "21" : "22");
        HBA_setCurrentInstance(k7330);
        HBA_SetSaveWithoutAsking(earlier);
        HBAFW_setSuppressReset(earlier);
        // A new log for each pass, so a missing reset call is judged from this save alone.
        log_.start(dir_ + "/nq.log");
        EXPECT_EQ(HBAFW_SaveResetHBA_nq(), 0u) << capture_.text();
        EXPECT_FALSE(log_.has("XRResetHBA")) << joined(log_.writes());
        EXPECT_EQ(+readAdapter(k7330).flash.DeviceInfo.keepAliveTimeout, earlier == 0 ? 21 : 22);
        EXPECT_EQ(HBA_SaveWithoutAsking(), earlier);
        EXPECT_EQ(HBAFW_getSuppressReset(), earlier);
    }
    // The ordinary save resets for the same kind of change.
    savetest::change(k7330, "KeepAliveTO", "23");
    HBA_setCurrentInstance(k7330);
    HBA_SetSaveWithoutAsking(1);
    // The last pass of the loop leaves the switch at 1, which would hide the reset expected here.
    HBAFW_setSuppressReset(0);
    log_.start(dir_ + "/reset.log");
    EXPECT_EQ(HBAFW_SaveResetHBA(), 0u);
    EXPECT_TRUE(log_.has("XRResetHBA")) << joined(log_.writes());
}

TEST_F(PortSettingsMenusTest, TheLinkSaveRefusesAK7QPortAndSavesAnyOther) {
    pendingAddressChange(kK7Q);
    input("\n");
    // The refusal also returns 0, so the message and the unchanged flash are what tell it from a
    // save.
    EXPECT_EQ(HBAFW_SaveResetHBA_Link(), 0u);
    EXPECT_TRUE(printed("This operation is not available for this adapter: ")) << capture_.text();
    EXPECT_NE(flashAddress(kK7Q), kNewAddress);

    pendingAddressChange(k7330);
    EXPECT_EQ(HBAFW_SaveResetHBA_Link(), 0u);
    EXPECT_EQ(flashAddress(k7330), kNewAddress);
}

// ---- End of input ------------------------------------------------------------------------

TEST_F(PortSettingsMenusTest, EndOfInputAtEveryMenuLeavesItAndChangesNothing) {
    HBA_setCurrentInstance(k7330);
    // A copy, not a reference, so that it can be compared byte for byte with the image after each
    // case.
    const INITFW before = image(k7330);
    struct Case {
        const char *name;
        uint32_t (*menu)();
        const char *typed;
    };
    // Each text stops at a different depth. In the group editor case 45 has already been typed for
    // KeepAliveTO when the input ends, and it must still be dropped because the group was not
    // finished.
    const Case cases[] = {
        {"first menu", HBAFW_Menu, ""},
        {"firmware menu", HBAFW_ConfigMenu, ""},
        {"firmware menu inside the first", HBAFW_Menu, "3\n"},
        {"inside a group editor", HBAFW_ConfigMenu, "5\n\n\n\n45\n"},
        {"inside a group editor of the nested menu", HBAFW_Menu, "3\n3\n"},
        {"inside the specific setting prompt", HBAFW_ConfigMenu, "2\nIP_Address\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        input(c.typed);
        // In the nested cases the inner menu's 100 has to end the outer menu too, which has no
        // input left to read.
        EXPECT_EQ(c.menu(), 100u);
        EXPECT_EQ(std::memcmp(&before, &image(k7330), sizeof before), 0);
        EXPECT_EQ(HBA_checkForChanges(k7330), 0);
        EXPECT_TRUE(log_.writes().empty()) << joined(log_.writes());
        // A half-finished dialogue may already have stored values, such as the 45 above, so the
        // table is checked for leftovers after each case.
        for (uint32_t i = 0; i < HBA_PARAM_ROWS; ++i) EXPECT_EQ(HBAParam[i].value, nullptr) << i;
    }
}

}  // namespace
