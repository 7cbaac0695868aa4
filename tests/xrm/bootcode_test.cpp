// The boot-code record in flash: the host writes the settings, the image
// keeps its own fields, an erase removes the image for every later process,
// and a failed call leaves flash as it was.
#include <string>

#include "xrm_test_support.h"

namespace {

using xrmtest::v;
using xrmtest::XrmTest;

// Records are read, changed and written through the library, then read again after a simulated
// process restart so that the comparison is with flash and not with memory. Recognizable settings
// are laid over the factory record, which lets each test tell the fields the host may set from
// those that belong to the image. The same settings serve the erase test, where they must outlast
// the image, and the fault test, where none of them may arrive.
class BootcodeTest : public XrmTest {
protected:
    BOOTCODEDATA bootcode(XRMGT_HANDLE h) {
        BOOTCODEDATA record{};
        EXPECT_EQ(XRGetBootcodeInfo(h, &record), XRMGT_NONE);
        return record;
    }
    BOOTCODEDHCPDATA dhcp(XRMGT_HANDLE h) {
        BOOTCODEDHCPDATA record{};
        EXPECT_EQ(XRGetBootcodeDhcp(h, &record), XRMGT_NONE);
        return record;
    }
    XRMGT_BOOT_VERSIONS versions(XRMGT_HANDLE h) {
        XRMGT_BOOT_VERSIONS record{};
        EXPECT_EQ(XRGetiSCSIBootVersions(h, &record), XRMGT_NONE);
        return record;
    }
    // The record is taken by value, so the caller's factory copy stays unchanged for later
    // comparison. Fields not set here keep what the adapter reported.
    static BOOTCODEDATA withSettings(BOOTCODEDATA record) {
        record.Flags = 0x0210;
        record.PriID = 0x80 | 5;
        record.PriLUN[0] = 3;
        record.SecID = 0x80 | 6;
        record.SecLUN[0] = 1;
        // Marks at separate positions in the LUN and unused arrays reveal a write that stores only
        // the beginning of them.
        record.SecLUN[7] = 0x40;
        record.Unused[0] = 0xA5;
        record.Unused[30] = 0x5A;
        return record;
    }
    // Both identifiers are copied without a terminator and their lengths are stored beside them:
    // "VEND0001" fills 8 bytes and "client7" fills 7. Zeroing the record first gives every other
    // byte a known value, which the later memcmp of the whole record relies on.
    static BOOTCODEDHCPDATA vendorSettings() {
        BOOTCODEDHCPDATA record{};
        std::memcpy(record.VendorID, "VEND0001", 8);
        record.VendorIDLength = 8;
        std::memcpy(record.AltClientID, "client7", 7);
        record.AltClientIDLength = 7;
        record.UseRequireRootPath = 0x06C0;
        record.UseRequireVIDLearnIQN = 0x0102;
        record.Reserved3[15] = 0x77;
        return record;
    }
};

TEST_F(BootcodeTest, SettingsSurviveANewProcessAndTheImageFieldsStayTheAdapters) {
    XRMGT_HANDLE h = open(2);
    const BOOTCODEDATA factory = bootcode(h);
    // Without an image, the checks that the image fields are unchanged would merely compare empty
    // values.
    ASSERT_NE(v(factory.BootcodeValid), 0) << "the built-in adapter carries a boot-code image";

    BOOTCODEDATA written = withSettings(factory);
    // A copy whose image fields the host changed in memory.
    written.BootcodeValid = 14;
    written.MajorVer = 99;
    written.MinorVer = 98;
    // Seven bytes cover the six letters of "forged" and its terminator, so the field is a complete
    // string of its own.
    std::memcpy(written.VersionString, "forged", 7);
    written.BootEnable = 1;
    ASSERT_EQ(XRSetBootcodeInfo(h, &written), XRMGT_NONE);
    const BOOTCODEDHCPDATA dhcpWritten = vendorSettings();
    ASSERT_EQ(XRSetBootcodeDhcp(h, &dhcpWritten), XRMGT_NONE);

    restartProcess();
    // The handle is opened again because the previous one belongs to the library session that the
    // restart ended.
    h = open(2);
    const BOOTCODEDATA read = bootcode(h);
    EXPECT_EQ(v(read.Flags), 0x0210);
    // 0x80 | 5 is 0x85, and 0x80 | 6 is 0x86 for the second target; both must come back whole,
    // with the high bit still set.
    EXPECT_EQ(v(read.PriID), 0x85);
    EXPECT_EQ(0, std::memcmp(read.PriLUN, written.PriLUN, sizeof read.PriLUN));
    EXPECT_EQ(v(read.SecID), 0x86);
    EXPECT_EQ(0, std::memcmp(read.SecLUN, written.SecLUN, sizeof read.SecLUN));
    EXPECT_EQ(0, std::memcmp(read.Unused, written.Unused, sizeof read.Unused));
    EXPECT_EQ(v(read.BootcodeValid), v(factory.BootcodeValid));
    EXPECT_EQ(v(read.MajorVer), v(factory.MajorVer));
    EXPECT_EQ(v(read.MinorVer), v(factory.MinorVer));
    EXPECT_STREQ(read.VersionString, factory.VersionString);
    EXPECT_EQ(v(read.BootEnable), v(factory.BootEnable));
    const BOOTCODEDHCPDATA dhcpRead = dhcp(h);
    // The DHCP record is compared as a whole, reserved bytes included, because the host's values
    // are expected back in all of it.
    EXPECT_EQ(0, std::memcmp(&dhcpRead, &dhcpWritten, sizeof dhcpRead));

    // The other port of the adapter keeps its own settings.
    const BOOTCODEDATA other = bootcode(open(3));
    // Port 3 is compared with port 2's factory record, so the check also relies on both ports
    // starting with equal settings.
    EXPECT_EQ(v(other.PriID), v(factory.PriID));
    EXPECT_EQ(v(other.Flags), v(factory.Flags));
}

TEST_F(BootcodeTest, EraseRemovesTheImageForLaterProcessesAndKeepsTheSettings) {
    XRMGT_HANDLE h = open(2);
    const BOOTCODEDATA written = withSettings(bootcode(h));
    ASSERT_EQ(XRSetBootcodeInfo(h, &written), XRMGT_NONE);
    const XRMGT_BOOT_VERSIONS before = versions(h);
    // Joining the three strings asks for at least one version to be present, so that the empty
    // strings after the erase mean something was removed.
    ASSERT_NE(std::string(before.BIOSVersion) + before.FCodeVersion + before.EFIVersion, "");

    ASSERT_EQ(XREraseBootCode(h), XRMGT_NONE);
    restartProcess();
    h = open(2);
    const BOOTCODEDATA read = bootcode(h);
    EXPECT_EQ(v(read.BootcodeValid), 0);
    EXPECT_EQ(v(read.MajorVer), 0);
    EXPECT_EQ(v(read.MinorVer), 0);
    EXPECT_STREQ(read.VersionString, "");
    // The erase clears the image fields only; flags and target number still hold what was written
    // before it.
    EXPECT_EQ(v(read.Flags), 0x0210);
    EXPECT_EQ(v(read.PriID), 0x85);
    const XRMGT_BOOT_VERSIONS after = versions(h);
    EXPECT_STREQ(after.BIOSVersion, "");
    EXPECT_STREQ(after.FCodeVersion, "");
    EXPECT_STREQ(after.EFIVersion, "");

    // A later settings write does not bring the image back.
    ASSERT_EQ(XRSetBootcodeInfo(h, &written), XRMGT_NONE);
    // The record written again was filled before the erase and still carries the image's old
    // BootcodeValid, so 0 here shows that the library does not take that field from the host.
    EXPECT_EQ(v(bootcode(h).BootcodeValid), 0);
}

TEST_F(BootcodeTest, AnInjectedFailureLeavesFlashAsItWas) {
    const char *calls[] = {"XRSetBootcodeInfo", "XRSetBootcodeDhcp", "XREraseBootCode"};
    for (const char *call : calls) {
        SCOPED_TRACE(call);
        XRMGT_HANDLE h = open(0);
        const BOOTCODEDATA before = bootcode(h);
        const BOOTCODEDHCPDATA dhcpBefore = dhcp(h);
        // The fault is set after both records have been read, and it names a single call, so the
        // other reads and writes keep working.
        xrm::control::injectFault(call, 0, XRMGT_SETDDB_FLASH_FAIL);
        // The new settings are prepared for every call, so a write that reached flash in spite of
        // its error would show as a difference.
        const BOOTCODEDATA written = withSettings(before);
        const BOOTCODEDHCPDATA dhcpWritten = vendorSettings();
        // Starting from XRMGT_NONE means that a name in the list without a matching branch fails
        // the status check instead of passing unnoticed.
        XRMGT_STATUS status = XRMGT_NONE;
        if (std::string(call) == "XRSetBootcodeInfo") status = XRSetBootcodeInfo(h, &written);
        if (std::string(call) == "XRSetBootcodeDhcp") status = XRSetBootcodeDhcp(h, &dhcpWritten);
        if (std::string(call) == "XREraseBootCode") status = XREraseBootCode(h);
        EXPECT_EQ(status, XRMGT_SETDDB_FLASH_FAIL);
        restartProcess();
        h = open(0);
        const BOOTCODEDATA after = bootcode(h);
        const BOOTCODEDHCPDATA dhcpAfter = dhcp(h);
        // Both records are compared after each failed call, which also catches a call that
        // disturbs the record it was not meant to touch.
        EXPECT_EQ(0, std::memcmp(&after, &before, sizeof after));
        EXPECT_EQ(0, std::memcmp(&dhcpAfter, &dhcpBefore, sizeof dhcpAfter));
        // The fault is removed before the next pass so that only the call named there fails.
        xrm::control::clearFaults();
    }
}

}  // namespace
