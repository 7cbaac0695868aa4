// The port model's boot-code block against the software adapter: a save
// that turns the port's DHCP on writes the block's DHCP bits to the adapter,
// the change test sees a modified block, and a port marked in the
// reset-blocked table is not reset.
#include "hba/boot_code.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "hba/port_table.h"
#include "hba/save_reset.h"
#include "save_reset_fixture.h"
#include "xrm/xrm.h"

namespace {

using namespace savetest;

// A K7Q adapter (ACB writes) and a 7330 adapter (image writes), both with a
// boot code that has DHCP settings, and a DHCP server.
constexpr char kBootHost[] = R"({"adapters": [
  {"family": "K7Q", "serial": "KQ82007101",
   "bootCode": {"kind": "uefi", "version": "3.04", "versionText": "3.04.0021"},
   "ports": [{"ipv4": "192.0.2.40", "subnetMask": "255.255.255.0", "gateway": "192.0.2.1"},
             {"ipv4": "192.0.2.41", "subnetMask": "255.255.255.0", "gateway": "192.0.2.1"}]},
  {"family": "7330", "serial": "DA75007101",
   "bootCode": {"kind": "bios", "version": "2.10", "versionText": "2.10.0007"},
   "ports": [{"ipv4": "192.0.2.42", "subnetMask": "255.255.255.0", "gateway": "192.0.2.1"},
             {"ipv4": "192.0.2.43", "subnetMask": "255.255.255.0", "gateway": "192.0.2.1"}]}],
  "dhcp": {"server": true, "first": "192.0.2.200", "last": "192.0.2.231",
           "subnetMask": "255.255.255.0", "gateway": "192.0.2.1"}})";

BOOTCODEDATA storedBoot(uint32_t instance, BOOTCODEDHCPDATA *dhcp) {
    BOOTCODEDATA boot{};
    XRMGT_HANDLE h = 0;
    EXPECT_EQ(XROpenDeviceiSCSI(instance, &h), XRMGT_NONE);
    EXPECT_EQ(XRGetBootcodeInfo(h, &boot), XRMGT_NONE);
    EXPECT_EQ(XRGetBootcodeDhcp(h, dhcp), XRMGT_NONE);
    XRCloseDeviceiSCSI(h);
    return boot;
}

class BootCodeTest : public SaveResetTest {
protected:
    void SetUp() override {
        SaveResetTest::SetUp();
        hbaBootcode_clearResetBlocked();
    }
    void TearDown() override {
        hbaBootcode_clearResetBlocked();
        SaveResetTest::TearDown();
    }
};

// Turning DHCP on used to mark the block for the save, which then never
// wrote it: the adapter kept flags 0 and option word 0, and the re-read
// after the save put those back into the model.
TEST_F(BootCodeTest, TurningDhcpOnWritesTheBootCodesDhcpBitsToTheAdapter) {
    discover(kBootHost);
    for (uint32_t inst : {0u, 2u}) {
        SCOPED_TRACE(inst);
        change(inst, "TCP_DHCP", "on");
        EXPECT_EQ(HBA_SaveHBASettings(inst), 0u);
        BOOTCODEDHCPDATA dhcp{};
        const BOOTCODEDATA boot = storedBoot(inst, &dhcp);
        EXPECT_EQ(boot.Flags & 0x10, 0x10);
        EXPECT_EQ(+dhcp.UseRequireRootPath, 0x700);
        EXPECT_EQ(port(inst).BootcodeInfo.BootcodeData.Flags & 0x10, 0x10);
        EXPECT_EQ(port(inst).BootcodeInfo.modified, 0);

        change(inst, "TCP_DHCP", "off");
        EXPECT_EQ(HBA_SaveHBASettings(inst), 0u);
        const BOOTCODEDATA off = storedBoot(inst, &dhcp);
        EXPECT_EQ(off.Flags & 0x10, 0);
        EXPECT_EQ(+dhcp.UseRequireRootPath, 0);
    }
}

TEST_F(BootCodeTest, AModifiedBlockIsAPendingChangeOfAPortWithItsTargets) {
    discover(kBootHost);
    hbaEntry_t &entry = port(0);
    entry.BootcodeInfo.modified = 1;
    ASSERT_EQ(entry.TgtTbl, nullptr) << "the port model alone loads no targets";
    EXPECT_EQ(hbaBootcode_checkChanges(0), 0) << "no target table loaded";
    // An empty table, released with the port.
    entry.TgtTbl = static_cast<HBATgtEntry *>(std::calloc(HBA_MAX_TARGETS, sizeof(HBATgtEntry)));
    ASSERT_NE(entry.TgtTbl, nullptr);
    EXPECT_EQ(hbaBootcode_checkChanges(0), 1);
    EXPECT_NE(HBA_checkForChanges(0), 0);
    entry.BootcodeInfo.modified = 0;
    EXPECT_EQ(hbaBootcode_checkChanges(0), 0);
    EXPECT_EQ(hbaBootcode_checkChanges(77), 0);
}

TEST_F(BootCodeTest, AResetBlockedPortPrintsTheRebootTextInsteadOfResetting) {
    discover(kBootHost);
    EXPECT_EQ(hbaBootcode_setResetBlocked(31, 1), 0u);
    EXPECT_EQ(hbaBootcode_isResetBlocked(31), 1u);
    EXPECT_EQ(hbaBootcode_setResetBlocked(32, 1), 1u) << "no room beyond 31";
    EXPECT_EQ(hbaBootcode_isResetBlocked(32), 0u);

    ASSERT_EQ(HBA_canReset(0), 1);
    EXPECT_EQ(hbaBootcode_setResetBlocked(0, 1), 0u);
    EXPECT_EQ(HBA_Reset(0), 0u);
    EXPECT_TRUE(printed("The action you have performed requires an HBA reset.\n"));
    EXPECT_FALSE(log_.has("XRResetHBA")) << joined(log_.calls());

    hbaBootcode_clearResetBlocked();
    EXPECT_EQ(hbaBootcode_isResetBlocked(31), 0u);
    EXPECT_EQ(HBA_Reset(0), 0u);
    EXPECT_TRUE(log_.has("XRResetHBA")) << joined(log_.calls());
}

TEST(BootCodeSupport, IsRefusedForTheMarksOfDiscovery) {
    BOOTCODEDATA boot{};
    for (uint8_t valid = 0; valid < 20; ++valid) {
        boot.BootcodeValid = valid;
        const bool marked = valid == HBA_BOOTCODE_NOT_ON_PLATFORM || valid == HBA_BOOTCODE_FW_TOO_OLD ||
                            valid == HBA_BOOTCODE_VERSION_TOO_OLD;
        EXPECT_EQ(checkBootcodeSupport(&boot), marked ? NARL_STATUS_CORE_ERR_NOT_SUPPORTED : 0u)
            << static_cast<int>(valid);
    }
    hbaEntry_t entry{};
    const struct {
        uint16_t word;
        int rootPath;
        int vendor;
    } words[] = {{0x0000, 0, 0}, {0x0040, 0, 0}, {0x00C0, 1, 0}, {0x0200, 0, 0},
                 {0x0600, 0, 1}, {0x06C0, 1, 1}, {0x0700, 0, 1}};
    for (const auto &w : words) {
        entry.BootcodeInfo.BootcodeDhcpData.UseRequireRootPath = w.word;
        EXPECT_EQ(rootPathOn(&entry), w.rootPath) << w.word;
        EXPECT_EQ(vendorOn(&entry), w.vendor) << w.word;
    }
    EXPECT_EQ(rootPathOn(nullptr), 0);
    EXPECT_EQ(vendorOn(nullptr), 0);
}

}  // namespace
