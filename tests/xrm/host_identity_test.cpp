// What the built-in host and the all-families fixture present: the identity
// every family shows to the system's family predicates, and the ready,
// usable state of a fresh port.
#include <ios>
#include <set>

#include "support/case_names.h"
#include "xrm_test_support.h"

namespace {

namespace families = xrm::families;
using xrmtest::XrmTest;

// Checks that a port tells the same story through separate calls: model, node, portal, flash, boot
// and iSNS records are read through one handle and compared with a table and with each other. One
// fixture runs on the host present when no description is named; the other names a description in
// its set-up, before a test body opens a port. There the model and PCI IDs a port reports are fed
// to the family predicates, which ties the library's answers to the family table. The last tests
// open no port and check the predicates against the table and fixed model numbers.
class BuiltInHostTest : public XrmTest {};

TEST_F(BuiltInHostTest, PresentsA7330AndAK7QDualPortAdapter) {
    struct Expected {
        uint32_t model;
        const char *serial;
        uint16_t physicalPort;
        const char *ip;
    };
    // Indexed by instance, which counts ports across all adapters, while physicalPort starts again
    // at 0 on each adapter: instance 2 is port 0 of the second adapter.
    const Expected expected[] = {
        {XRM_MODEL_7330, "DA75001001", 0, "192.0.2.10"},
        {XRM_MODEL_7330, "DA75001001", 1, "192.0.2.11"},
        {XRM_K7Q_CHIP_ID_2, "KQ82002001", 0, "198.51.100.10"},
        {XRM_K7Q_CHIP_ID_2, "KQ82002001", 1, "198.51.100.11"},
    };
    // Gathers the MAC addresses of all ports. A set drops duplicates, so the size check after the
    // loop reaches 4 only if no two ports share one.
    std::set<std::string> macs;
    for (uint32_t instance = 0; instance < 4; ++instance) {
        SCOPED_TRACE("instance " + std::to_string(instance));
        const Expected &e = expected[instance];
        const XRMGT_HANDLE h = open(instance);
        ASSERT_NE(h, 0u);
        ASSERT_NE(h, XRMGT_NO_DEVICE_HANDLE);
        uint32_t model = 0;
        ASSERT_EQ(XRGetHBAModel(h, &model), XRMGT_NONE);
        EXPECT_EQ(model, e.model);

        HBAISCSINODE node{};
        ASSERT_EQ(XRGetHbaDeviceNodePropertyiSCSI(h, &node), XRMGT_NONE);
        EXPECT_EQ(xrmtest::v(node.PhysicalPortNumber), e.physicalPort);
        EXPECT_EQ(xrmtest::v(node.PhysicalPortCount), 2);
        HBAISCSIPORTAL p{};
        // The portal is looked up by the port number in the node record just read, so the node
        // call has to succeed first.
        ASSERT_EQ(XRGetHbaDevicePortalPropertyiSCSI(h, node.PortNumber, &p), XRMGT_NONE);
        EXPECT_STREQ(p.SerialNum, e.serial);
        EXPECT_EQ(xrmtest::ipText(p.IPAddr), e.ip);
        EXPECT_EQ(xrmtest::v(p.linkStatus), XRM_LINK_STATUS_UP);
        EXPECT_NE(xrmtest::v(p.DriverVersion[0]), '\0');
        // The length is given because a MAC address may hold a zero byte, at which a string built
        // from the pointer alone would end.
        macs.insert(std::string(reinterpret_cast<const char *>(p.MacAddr), 6));

        char serial[XRM_FLASH_SERIAL_SIZE] = {};
        ASSERT_EQ(XRGetFlashSerialNum_V2(h, sizeof serial, serial), XRMGT_NONE);
        // The portal record and the flash are read by different calls. The portal's serial was
        // compared with the table above, so this ties the flash to the table as well.
        EXPECT_STREQ(serial, p.SerialNum);

        const INITFW image = initFW(h);
        EXPECT_EQ(xrmtest::v(image.Instance), instance);
        EXPECT_EQ(xrmtest::v(image.IPv4AddrState), XRM_ADDR_STATE_VALID);
        // Enabled IPv4 with the DHCP bit clear means the address compared below is a static one,
        // not a lease.
        EXPECT_TRUE(image.DeviceInfo.IPOptions & XRM_IP_OPT_IPV4_ENABLE);
        EXPECT_FALSE(image.DeviceInfo.TCPOptions & XRM_TCP_OPT_DHCP);
        EXPECT_EQ(xrmtest::ipText(image.IPAddr), e.ip);
        EXPECT_EQ(xrmtest::v(image.IPAddr.Type), XRMGT_IPV4_TYPE);
        // A search from the back that starts at position 0 can match only there, so this is a
        // prefix test; an "iqn." further on gives npos.
        EXPECT_EQ(std::string(image.iSCSIName).rfind("iqn.", 0), 0u);

        BOOTCODEDATA boot{};
        ASSERT_EQ(XRGetBootcodeInfo(h, &boot), XRMGT_NONE);
        EXPECT_NE(xrmtest::v(boot.BootcodeValid), 0) << "boot code present";
        EXPECT_EQ(xrmtest::v(boot.BootEnable), 0) << "boot disabled";
        // Only the bits above the low byte are tested; the low eight flags may hold anything.
        EXPECT_EQ(xrmtest::v(boot.Flags >> 8), 0) << "boot mode disabled";
        // DHCP boot settings need boot code 1.04 or later.
        EXPECT_GE(xrmtest::v(boot.MajorVer * 100 + boot.MinorVer), 104);

        // Starts at the value the check rejects, so a call that returned success without writing
        // its result would fail.
        uint32_t acbNotSupported = 1;
        ASSERT_EQ(XRGetACBNotSupported(h, &acbNotSupported), XRMGT_NONE);
        EXPECT_EQ(acbNotSupported, 0u);
        XRM_ISNS_CONFIG isns{};
        isns.RecordVersion = 3;
        ASSERT_EQ(XRGet_iSNSDiscoveryConfig(h, &isns), XRMGT_NONE);
        EXPECT_EQ(xrmtest::v(isns.iSNSNotSupported), 0);
        EXPECT_EQ(xrmtest::v(isns.RecordVersion), 3) << "the caller's byte is left as it was";
        EXPECT_STREQ(isns.initiatorName, image.iSCSIName);

        // The reset comes last because the reads above describe the fresh port. No wait or retry
        // stands between it and the state read, so a port that needed time to come back would
        // fail. The handle opened before the reset is used after it and then closed.
        reset(h);
        XRMGT_FW_STATE state{};
        ASSERT_EQ(XRGetHbaFWStateProps(h, &state), XRMGT_NONE);
        EXPECT_EQ(xrmtest::v(state.State), 0) << "ready at once after a reset";
        EXPECT_EQ(xrmtest::v(state.linkStatus), XRM_LINK_STATUS_UP);
        EXPECT_EQ(XRCloseDeviceiSCSI(h), XRMGT_NONE);
    }
    EXPECT_EQ(macs.size(), 4u);
    // Instances run from 0 to 3, so 4 is the first one past the end. The handle starts at 7 to
    // show that a failed open sets it to 0 and does not merely leave it alone.
    XRMGT_HANDLE none = 7;
    EXPECT_EQ(XROpenDeviceiSCSI(4, &none), XRMGT_DEV_NOT_FOUND);
    EXPECT_EQ(none, 0u);
}

// The identity a port of each family presents, as the family predicates
// test it (model, PCI IDs, board text) and the family's capabilities.
struct FamilyCase {
    // Counted over the whole fixture host, so it depends on the port counts of the adapters listed
    // before this one.
    uint32_t instance;
    XRM_FAMILY family;
    uint32_t model;
    // Tested on the model number, while the next flag is tested on the PCI device ID; the two
    // predicates cover different ranges.
    bool k7qChip;
    bool k7qAdapter;
    bool zelvra;
    bool dranik;
    // Decided by the subsystem IDs alone, so it can be true together with the two K7Q flags.
    bool neskTembro;
    // True where the feature exists, the reverse of the "not supported" value the library hands
    // out.
    bool acb;
    uint16_t ports;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FamilyCase.
void PrintTo(const FamilyCase &c, std::ostream *out) {
    *out << "family " << families::familyRow(c.family).name;
}

// The parameter interface is added beside XrmTest, which already brings the GoogleTest fixture
// base. Tests declared with TEST_F share this set-up but must not call GetParam, as they have no
// parameter.
class AllFamiliesTest : public XrmTest, public ::testing::WithParamInterface<FamilyCase> {
protected:
    // The base set-up runs first, so the description named here is the one in force when the test
    // body opens its first port.
    void SetUp() override {
        XrmTest::SetUp();
        xrm::control::useHostFile(xrmtest::fixture("all-families.json"));
    }
};

// Each predicate is asserted for both outcomes, so a family that wrongly falls into another's
// range fails as surely as one missing from its own.
TEST_P(AllFamiliesTest, PresentsTheFamilyIdentity) {
    const FamilyCase &c = GetParam();
    const XRMGT_HANDLE h = open(c.instance);
    uint32_t model = 0;
    ASSERT_EQ(XRGetHBAModel(h, &model), XRMGT_NONE);
    EXPECT_EQ(model, c.model);
    CHIPINFO chip{};
    ASSERT_EQ(XRGetHbaDeviceChipPropertyiSCSI(h, &chip), XRMGT_NONE);
    // Some predicates below take the model and others the device ID; this check makes sure they
    // judge the same number.
    EXPECT_EQ(xrmtest::v(chip.DeviceID), model) << "model and PCI device ID agree";
    EXPECT_EQ(xrmtest::v(chip.VendorID), XRM_VENDOR_ID);
    EXPECT_EQ(families::isK7QChip(model), c.k7qChip);
    EXPECT_EQ(xrmtest::v(families::isK7QAdapterDeviceId(chip.DeviceID)), c.k7qAdapter);
    EXPECT_EQ(xrmtest::v(families::isZelvraAdapterDeviceId(chip.DeviceID)), c.zelvra);
    EXPECT_EQ(xrmtest::v(families::isDranikAdapterDeviceId(chip.DeviceID)), c.dranik);
    EXPECT_EQ(xrmtest::v(families::isNeskTembro(chip.SubVendorID, chip.SubSystemID)), c.neskTembro);
    EXPECT_NE(xrmtest::v(chip.BoardType[0]), '\0');
    EXPECT_NE(xrmtest::v(chip.BoardName[0]), '\0');

    // One un-detect class per generation: the first-generation class holds
    // only the 7300, the later class everything else.
    EXPECT_EQ(families::inUndetectClass(XRM_UNDETECT_FIRST_GENERATION, model),
              c.family == XRM_FAMILY_7300);
    EXPECT_EQ(families::inUndetectClass(XRM_UNDETECT_LATER, model), c.family != XRM_FAMILY_7300);

    // Starts at 0, which reads as "supported", so for a family without ACB a call that wrote
    // nothing would be noticed.
    uint32_t acbNotSupported = 0;
    ASSERT_EQ(XRGetACBNotSupported(h, &acbNotSupported), XRMGT_NONE);
    EXPECT_EQ(acbNotSupported == 0, c.acb);
    HBAISCSINODE node{};
    ASSERT_EQ(XRGetHbaDeviceNodePropertyiSCSI(h, &node), XRMGT_NONE);
    EXPECT_EQ(xrmtest::v(node.PhysicalPortCount), c.ports);
    const INITFW image = initFW(h);
    EXPECT_EQ(xrmtest::v(image.IPv4AddrState), XRM_ADDR_STATE_VALID);
}

// Each row names the first port of its adapter. The 7300 has one port and takes instance 0, so the
// 7320 holds 1 and 2, the 7330 holds 3 and 4, and so on up to 11. Adding a port to an adapter in
// the fixture shifts every row after it. The last row carries a K7Q chip ID, which is why both K7Q
// flags are true there.
INSTANTIATE_TEST_SUITE_P(
    Families, AllFamiliesTest,
    ::testing::Values(
        //         inst family               model              k7q  k7qA   zel    dra    nesk   acb ports
        FamilyCase{0, XRM_FAMILY_7300, XRM_MODEL_7300, false, false, false, false, false, false, 1},
        FamilyCase{1, XRM_FAMILY_7320, XRM_MODEL_7320, false, false, false, false, false, false, 2},
        FamilyCase{3, XRM_FAMILY_7330, XRM_MODEL_7330, false, false, false, false, false, true, 2},
        FamilyCase{5, XRM_FAMILY_K7Q, 0x8240, true, true, false, false, false, true, 2},
        FamilyCase{7, XRM_FAMILY_ZELVRA, 0x8252, false, false, true, false, false, true, 2},
        FamilyCase{9, XRM_FAMILY_DRANIK, 0x8264, false, false, false, true, false, true, 2},
        FamilyCase{11, XRM_FAMILY_NESK_TEMBRO, XRM_K7Q_CHIP_ID_1, true, true, false, false, true,
                   true, 2}),
    testsupport::NameFromPrintTo());

TEST_F(AllFamiliesTest, ModelsWithoutAFeatureSayWhich) {
    // The 7300 (instance 0) has no ACB, no adapter-level parameters and no
    // iSNS; the 7320 (instance 1) has adapter-level parameters only.
    const XRMGT_HANDLE h7300 = open(0);
    const XRMGT_HANDLE h7320 = open(1);
    HBALEVELPARAMS level{};
    EXPECT_EQ(XRGetHBALevelParams(h7300, &level), XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
    EXPECT_EQ(XRGetHBALevelParams(h7320, &level), XRMGT_NONE);
    XRMGT_ACB acb{};
    EXPECT_EQ(XRSetACB(h7320, &acb, XRM_ACB_STORE_FOR_RESET), XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
    // Reading and writing report the missing feature differently: the read succeeds and sets a
    // flag in the record, the write is refused by its return code. A caller that looks only at the
    // read's return code would take iSNS for available.
    for (XRMGT_HANDLE h : {h7300, h7320}) {
        XRM_ISNS_CONFIG isns{};
        ASSERT_EQ(XRGet_iSNSDiscoveryConfig(h, &isns), XRMGT_NONE);
        EXPECT_NE(xrmtest::v(isns.iSNSNotSupported), 0);
        EXPECT_EQ(XRSet_iSNSDiscoveryConfig(h, &isns), XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
    }
}

// The address has to be the same in the portal record and in the firmware image, which are read by
// separate calls.
TEST_F(AllFamiliesTest, DhcpPortRunsOnItsLease) {
    const XRMGT_HANDLE h = open(12);  // Nesk Tembro port 2, DHCP
    const HBAISCSIPORTAL p = portal(h);
    EXPECT_EQ(xrmtest::ipText(p.IPAddr), "203.0.113.99");
    // An equality, not a bit test: both bits must be set and no other.
    EXPECT_EQ(xrmtest::v(p.dhcpState), XRM_DHCP_STATE_ENABLED | XRM_DHCP_STATE_DONE);
    const INITFW image = initFW(h);
    EXPECT_EQ(xrmtest::ipText(image.IPAddr), "203.0.113.99") << "the lease is reported";
    EXPECT_EQ(xrmtest::v(image.IPv4AddrState), XRM_ADDR_STATE_VALID);
}

TEST(FamilyTable, RowsAgreeWithTheirRanges) {
    for (const families::FamilyRow &row : families::kFamilyTable) {
        SCOPED_TRACE(row.name);
        // The model a family presents by default must lie in the family's own device ID range.
        EXPECT_TRUE(families::inRange(row.defaultModel, row.deviceIdFirst, row.deviceIdCount));
        const bool oem = row.family == XRM_FAMILY_NESK_TEMBRO;
        // Run over every row, so it also fails if another family's subsystem IDs come to match the
        // Nesk Tembro test.
        EXPECT_EQ(xrmtest::v(families::isNeskTembro(row.subVendorId, row.subSystemId)), oem);
    }
    // The K7Q adapters the library presents are all of the K7Q chip family.
    const families::FamilyRow &k7q = families::familyRow(XRM_FAMILY_K7Q);
    // Walks the half-open range from the first ID up to, but not including, first plus count. A
    // larger count that takes in an ID outside the chip family fails here.
    for (uint32_t id = k7q.deviceIdFirst; id < k7q.deviceIdFirst + k7q.deviceIdCount; ++id) {
        EXPECT_TRUE(families::isK7QChip(id));
        EXPECT_TRUE(families::isK7QAdapterDeviceId(id));
    }
}

// The IPv6 generation is a test on the model number: the 7330 and the three
// K7Q chips, not the K7Q adapter ID outside the chip family nor the other
// later chips.
TEST(FamilyTable, IPv6GenerationIsThe7330AndTheK7QChipFamily) {
    // 7330 plus 1 shows that the 7330 is matched exactly and not as a range, and 0 stands for no
    // model at all.
    const struct {
        uint32_t model;
        bool ipv6Generation;
    } cases[] = {
        {XRM_MODEL_7300, false},
        {XRM_MODEL_7320, false},
        {XRM_MODEL_7330, true},
        {XRM_MODEL_7330 + 1, false},
        {XRM_K7Q_CHIP_ID_0, true},
        {XRM_K7Q_CHIP_ID_1, true},
        {XRM_K7Q_CHIP_ID_2, true},
        {XRM_K7Q_ADAPTER_DEVICE_ID_FIRST + 3, false},
        {XRM_ZELVRA_ADAPTER_DEVICE_ID_FIRST, false},
        {XRM_DRANIK_ADAPTER_DEVICE_ID_FIRST, false},
        {0, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(families::isIPv6GenerationModel(c.model), c.ipv6Generation) << std::hex << c.model;
    }
}

}  // namespace
