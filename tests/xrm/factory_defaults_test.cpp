// Factory defaults: the read-only legacy call, and restores by groups that
// take effect at the next reset.
#include "factory_defaults.h"
#include "support/case_names.h"
#include "xrm_test_support.h"

namespace {

using xrmtest::XrmTest;

// Shared by the plain tests and the table of restore groups. Each field changed here stands for
// its group, so a test sees from one value whether the group was restored.
class FactoryDefaultsTest : public XrmTest {
protected:
    // Changes firmware, network and name fields of port 2's image (a K7Q
    // port with ACB) and returns its handle.
    XRMGT_HANDLE changedPort() {
        const XRMGT_HANDLE h = open(2);
        // Starts from the stored image, so fields not named below keep their values when the whole
        // image is written back.
        INITFW image = initFW(h);
        // Exclusive-or changes the bit whatever it was before; setting it could leave the image as
        // it was.
        image.FWOptions ^= 0x0200;                          // firmware group
        image.DeviceInfo.keepAliveTimeout = 99;             // firmware group
        image.IPAddr.IPAddress[3] = 200;                    // network group
        xrmtest::setIp(image.Gateway, 198, 51, 100, 254);   // network group
        std::strcpy(image.iSCSIName, "iqn.2024-01.test:changed");  // name group
        std::strcpy(image.Alias, "changed");                // alias
        image.IPv6HopLimit = 9;                              // IPv6 firmware group
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions return without a value and
        // cannot be used in a method that returns one.
        EXPECT_EQ(XRSetInitFW(h, &image), XRMGT_NONE);
        return h;
    }
};

TEST_F(FactoryDefaultsTest, SetFWDefaultsOnlyReadsTheFactoryImage) {
    const XRMGT_HANDLE h = changedPort();
    // The factory image goes into the caller's buffer only: it shows address .10 while the port's
    // stored image, read again at the end, still has .200.
    INITFW factory{};
    ASSERT_EQ(XRSetFWDefaults(h, &factory), XRMGT_NONE);
    EXPECT_EQ(xrmtest::ipText(factory.IPAddr), "198.51.100.10");
    EXPECT_EQ(xrmtest::v(factory.DeviceInfo.keepAliveTimeout), 30);
    // The returned image carries the number of the port asked for.
    EXPECT_EQ(xrmtest::v(factory.Instance), 2);
    EXPECT_EQ(xrmtest::ipText(initFW(h).IPAddr), "198.51.100.200") << "flash unchanged";
}

// Each selection of the restore dialogue (letters) as the system turns it
// into flags and masks, with ACB, and which changed fields come back.
struct RestoreCase {
    // Serves to name and print the row; the calls use only the flags and masks.
    const char *letters;
    uint32_t flags;
    uint32_t mask;
    uint32_t mask1;
    // True means that the changed field must be back at its factory value after the reset, false
    // that it must not be; the four fields after it work the same way.
    bool firmware;
    bool network;
    bool name;
    bool alias;
    bool ipv6Firmware;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RestoreCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const RestoreCase &c, std::ostream *out) { *out << "selection " << c.letters; }

// The fixture already derives from a GoogleTest class, so only the parameter interface is added,
// not TestWithParam, which would bring in a second test base.
class RestoreGroupsTest : public FactoryDefaultsTest,
                          public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreGroupsTest, RestoresTheSelectedGroupsAtTheNextReset) {
    const RestoreCase &c = GetParam();
    const XRMGT_HANDLE h = changedPort();
    ASSERT_EQ(XRRestoreDefaultsV2(h, c.flags, c.mask, c.mask1), XRMGT_NONE);
    // The changes went to flash only, so the port still runs with .10 and not with .200.
    EXPECT_EQ(xrmtest::ipText(portal(h).IPAddr), "198.51.100.10") << "still running the factory";
    reset(h);
    const INITFW image = initFW(h);
    // The comparison itself is checked against the flag, so both directions count. For "N" the
    // timeout must not be 30, while the address must be .10 again.
    EXPECT_EQ(xrmtest::v(image.DeviceInfo.keepAliveTimeout == 30), c.firmware);
    EXPECT_EQ(xrmtest::ipText(image.IPAddr) == "198.51.100.10", c.network);
    EXPECT_EQ(xrmtest::ipText(image.Gateway) == "198.51.100.1", c.network);
    // Tests for the changed name and not for the factory one, so the expectation is inverted.
    EXPECT_EQ(std::string(image.iSCSIName) == "iqn.2024-01.test:changed", !c.name);
    EXPECT_EQ(xrmtest::v(image.Alias[0] == '\0'), c.alias);
    EXPECT_EQ(xrmtest::v(image.IPv6HopLimit == 64), c.ipv6Firmware);
    // The port's number and address state must be right in all rows, even when everything is
    // restored.
    EXPECT_EQ(xrmtest::v(image.Instance), 2);
    EXPECT_EQ(xrmtest::v(image.IPv4AddrState), XRM_ADDR_STATE_VALID);
}

INSTANTIATE_TEST_SUITE_P(
    Selections, RestoreGroupsTest,
    ::testing::Values(
        //          letters flags       mask         mask1        fw     net    name   alias  v6fw
        RestoreCase{"A", 0x76, 0xFFFFFFFF, 0xFFFFFFFF, true, true, true, true, true},
        RestoreCase{"F", 0x60, 0x2E0F9F, 0x1E7D87FF, true, false, false, false, true},
        RestoreCase{"N", 0x60, 0x1C1F060, 0x1A27800, false, true, false, false, false},
        RestoreCase{"I", 0x60, 0x2000000, 0, false, false, true, false, false},
        RestoreCase{"TC", 0x6, 0, 0, false, false, false, false, false},
        RestoreCase{"B", 0, 0, 0, false, false, false, false, false}),
    testsupport::NameFromPrintTo());

// Calls the merge directly, without a port. The two images differ in each compared field, so every
// result tells which image it came from.
TEST(RestoredImage, WithoutAcbTheFirmwareRestoreKeepsTheMaskedGroups) {
    INITFW factory{};
    factory.FWOptions = 1;
    xrmtest::setIp(factory.IPAddr, 192, 0, 2, 10);
    std::strcpy(factory.iSCSIName, "iqn.factory");
    std::strcpy(factory.Alias, "factory");
    INITFW current{};
    current.FWOptions = 2;
    xrmtest::setIp(current.IPAddr, 192, 0, 2, 99);
    std::strcpy(current.iSCSIName, "iqn.current");
    std::strcpy(current.Alias, "current");
    // The factory image has instance 0 here, so a 4 in the result can only come from the current
    // one.
    current.Instance = 4;

    // "F": flags 0x2000000, mask 0x3D1F060 keeps network, alias and name.
    INITFW f = xrm::restoredImage(current, factory, 0x2000000, 0x3D1F060, 0, false);
    EXPECT_EQ(xrmtest::v(f.FWOptions), 1);
    EXPECT_EQ(xrmtest::ipText(f.IPAddr), "192.0.2.99");
    EXPECT_STREQ(f.iSCSIName, "iqn.current");
    EXPECT_STREQ(f.Alias, "current");
    EXPECT_EQ(xrmtest::v(f.Instance), 4);
    // "NI": flags 1 restores the masked groups only.
    INITFW ni = xrm::restoredImage(current, factory, 0x1, 0x3C1F060, 0, false);
    EXPECT_EQ(xrmtest::v(ni.FWOptions), 2);
    EXPECT_EQ(xrmtest::ipText(ni.IPAddr), "192.0.2.10");
    EXPECT_STREQ(ni.iSCSIName, "iqn.factory");
    // "A": everything, adapter-owned fields aside.
    INITFW a = xrm::restoredImage(current, factory, 0x17, 0xFFFFFFFF, 0, false);
    EXPECT_EQ(xrmtest::v(a.FWOptions), 1);
    EXPECT_STREQ(a.Alias, "factory");
    EXPECT_EQ(xrmtest::v(a.Instance), 4);
}

TEST_F(FactoryDefaultsTest, NvramRestoreBringsBackAliasIsnsLinkAndAdapterLevel) {
    const XRMGT_HANDLE h = open(2);
    ASSERT_EQ(XRSetHBAAlias(h, "before"), XRMGT_NONE);
    // A fixed speed without the auto-negotiate bit, so the bit found at the end must come from the
    // restore.
    ASSERT_EQ(XRSetAutoNegFlowCntlLinkSpd(h, XRM_LINK_FULL_DUPLEX | XRM_LINK_SPEED_1G),
              XRMGT_NONE);
    HBALEVELPARAMS level{};
    ASSERT_EQ(XRGetHBALevelParams(h, &level), XRMGT_NONE);
    level.TCPMaxWindowSize = 8192;
    ASSERT_EQ(XRSetHBALevelParams(h, &level), XRMGT_NONE);

    // Both masks are 0: the flag alone selects these records. They are read back without a reset
    // in between, unlike the groups of the port's image.
    ASSERT_EQ(XRRestoreDefaultsV2(h, XRM_RESTORE_NVRAM, 0, 0), XRMGT_NONE);
    ASSERT_EQ(XRGetHBALevelParams(h, &level), XRMGT_NONE);
    EXPECT_STREQ(level.Alias, "");
    EXPECT_EQ(xrmtest::v(level.TCPMaxWindowSize), 32768);
    // Starts at 0, so a call that filled in nothing would fail the check of the bit.
    uint16_t word = 0;
    ASSERT_EQ(XRGetAutoNegFlowCntlLinkSpd(h, &word), XRMGT_NONE);
    EXPECT_TRUE(word & XRM_LINK_AUTO_NEGOTIATE);
}

TEST_F(FactoryDefaultsTest, FirstRestoreCallServesPortsWithoutAcb) {
    xrm::control::useHostFile(xrmtest::fixture("all-families.json"));
    const XRMGT_HANDLE h7320 = open(1);
    INITFW image = initFW(h7320);
    image.IPAddr.IPAddress[3] = 123;
    ASSERT_EQ(XRSetInitFW(h7320, &image), XRMGT_NONE);
    // The refusal must leave the changed address for the older call to restore. That call takes
    // the same first mask, 0x1C1F060, but flags 1 in place of 0x60 and no second mask.
    EXPECT_EQ(XRRestoreDefaultsV2(h7320, 0x60, 0x1C1F060, 0x1A27800),
              XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
    ASSERT_EQ(XRRestoreDefaults(h7320, 0x1, 0x1C1F060), XRMGT_NONE);  // "N"
    // Read from the stored image with no reset before it: .123 has already given way to the
    // factory's .21.
    EXPECT_EQ(xrmtest::ipText(initFW(h7320).IPAddr), "192.0.2.21");
}

}  // namespace
