// The port table: lookups, the current port, adapter grouping and the
// per-port IPv6/IPv4 tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hba/port_table.h"
#include "hba_test_support.h"
#include "support/case_names.h"

namespace {

using hbatest::HandFilledTable;
using hbatest::TestPort;

class PortTableTest : public ::testing::Test {
protected:
    testsupport::TraceCapture capture_{100};
    HandFilledTable table_;
};

TEST_F(PortTableTest, LookupsRefuseOutOfRangeAndEmptySlots) {
    TestPort port;
    table_.put(0, port.entry);
    port.entry.device = 0x1234;

    EXPECT_EQ(HBA_getHBAByInst(0), &port.entry);
    EXPECT_EQ(HBA_getHBAByInst(1), nullptr);
    EXPECT_EQ(HBA_getHBAByInst(32), nullptr);
    EXPECT_EQ(HBA_getHBAByInst(HBA_NO_INSTANCE), nullptr);
    EXPECT_EQ(HBA_GetDevice(0), 0x1234u);
    EXPECT_EQ(HBA_GetDevice(1), 0u);

    EXPECT_EQ(HBA_getCurrentHBA(), nullptr);  // none current yet
    EXPECT_EQ(HBA_setCurrentInstance(5), 0u);  // stored without a check
    EXPECT_EQ(HBA_getCurrentInstance(), 5u);
    EXPECT_EQ(HBA_getCurrentHBA(), nullptr);
    HBA_setCurrentInstance(0);
    EXPECT_EQ(HBA_getCurrentHBA(), &port.entry);
}

// Ports are grouped by serial number in discovery order.
struct GroupingCase {
    const char *name;
    std::vector<const char *> serials;
    std::vector<uint32_t> hbaNumber;
    std::vector<uint32_t> hbaPort;
    std::vector<int> adapterSlot;  // index into HBA_parentTable
    std::vector<bool> listed;      // the adapter names the port as its port0/port1
};

void PrintTo(const GroupingCase &c, std::ostream *out) { *out << c.name; }

class GroupingTest : public PortTableTest, public ::testing::WithParamInterface<GroupingCase> {};

TEST_P(GroupingTest, PortsShareAnAdapterExactlyWhenTheirSerialsMatch) {
    const GroupingCase &c = GetParam();
    std::vector<std::unique_ptr<TestPort>> ports;
    int32_t counter = -1;
    for (size_t i = 0; i < c.serials.size(); ++i) {
        ports.push_back(std::make_unique<TestPort>());
        hbatest::setSerial(ports.back()->entry, c.serials[i]);
        table_.put(static_cast<uint32_t>(i), ports.back()->entry);
        linkToParentHBA(&ports.back()->entry, &counter);
    }
    for (size_t i = 0; i < c.serials.size(); ++i) {
        const hbaEntry_t &e = ports[i]->entry;
        SCOPED_TRACE("port " + std::to_string(i));
        EXPECT_EQ(e.hbaNumber, c.hbaNumber[i]);
        EXPECT_EQ(e.hbaPort, c.hbaPort[i]);
        ASSERT_EQ(e.parent, &HBA_parentTable[c.adapterSlot[i]]);
        const hbaEntry_t *named = e.hbaPort == 0 ? e.parent->port0 : e.parent->port1;
        EXPECT_EQ(named == &e, static_cast<bool>(c.listed[i]));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Serials, GroupingTest,
    ::testing::Values(
        GroupingCase{"pair", {"A1", "A1"}, {0, 0}, {0, 1}, {0, 0}, {true, true}},
        GroupingCase{"other_adapter_between", {"A1", "B2", "A1", "B2"}, {0, 1, 0, 1},
                     {0, 0, 1, 1}, {0, 1, 0, 1}, {true, true, true, true}},
        GroupingCase{"serials_are_case_sensitive", {"ab", "AB"}, {0, 1}, {0, 0}, {0, 1},
                     {true, true}},
        // A port without a serial number is an adapter of its own: it never
        // joins another port, and it never takes an adapter already in use.
        GroupingCase{"empty_serials_apart", {"", "", "C3", ""}, {0, 1, 2, 3}, {0, 0, 0, 0},
                     {0, 1, 2, 3}, {true, true, true, true}},
        // A further port with the serial of a full adapter takes the place of
        // its second port.
        GroupingCase{"third_port_replaces_second", {"D4", "D4", "D4"}, {0, 0, 0}, {0, 1, 1},
                     {0, 0, 0}, {true, false, true}}),
    testsupport::NameFromPrintTo());

TEST_F(PortTableTest, GroupingKeepsLongSerialsBoundedAndCountsAdapters) {
    TestPort a, b;
    std::string serial(60, 'S');  // longer than the field
    std::memcpy(a.entry.PortalInfo.SerialNum, serial.data(), sizeof a.entry.PortalInfo.SerialNum);
    std::memcpy(b.entry.PortalInfo.SerialNum, serial.data(), sizeof b.entry.PortalInfo.SerialNum);
    int32_t counter = -1;
    linkToParentHBA(&a.entry, &counter);
    linkToParentHBA(&b.entry, &counter);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(std::string(HBA_parentTable[0].serialNum), std::string(47, 'S'));
    EXPECT_EQ(b.entry.parent, a.entry.parent);
}

TEST_F(PortTableTest, UnreadableLinkWordIsStoredAsUnknown) {
    TestPort port;
    port.entry.device = 0;  // no open device: the read fails
    port.entry.portConfigParams.linkModified = 1;
    int32_t counter = -1;
    linkToParentHBA(&port.entry, &counter);
    EXPECT_EQ(port.entry.portConfigParams.autoNegFlowCntlLinkSpd, HBA_LINK_WORD_UNKNOWN);
    EXPECT_EQ(port.entry.portConfigParams.linkModified, 0);
}

TEST_F(PortTableTest, CardAndFeatureFlags) {
    TestPort port;
    EXPECT_EQ(isOKTCard(nullptr), 0);
    port.entry.BootcodeInfo.BootcodeData.Flags = 0x7F;
    EXPECT_EQ(isOKTCard(&port.entry), 0);
    port.entry.BootcodeInfo.BootcodeData.Flags = 0x0380;
    EXPECT_EQ(isOKTCard(&port.entry), 1);

    EXPECT_EQ(HBA_isiSNSSupported(nullptr), 0);
    EXPECT_EQ(HBA_isiSNSSupported(&port.entry), 1);
    port.ifw.iSNSConfig.iSNSNotSupported = 1;
    EXPECT_EQ(HBA_isiSNSSupported(&port.entry), 0);

    table_.put(0, port.entry);
    port.entry.hbaModel = XRM_MODEL_7300;
    EXPECT_EQ(is7300Model(0), 1);
    EXPECT_EQ(is7300Model(1), 0);
    port.entry.hbaModel = XRM_MODEL_7320;
    EXPECT_EQ(is7300Model(0), 0);
}

// IPv6 support needs the entry's flag and no suppression; IPv6 and IPv4
// enabled read bit 15 of their option words. -1 means the current port.
TEST_F(PortTableTest, AddressFamilyTestsFollowTheImageAndTheSuppressionSwitch) {
    TestPort port;
    table_.put(0, port.entry);
    port.entry.hbaModel = XRM_K7Q_CHIP_ID_2;
    port.entry.IPv6Supported = 1;
    port.ifw.IFW_image.DeviceInfo.IPv6Options = 0x8000;
    port.ifw.IFW_image.DeviceInfo.IPOptions = 0x8000;

    EXPECT_EQ(HBA_isIPv6Supported(HBA_NO_INSTANCE), 0);  // no current port
    HBA_setCurrentInstance(0);
    EXPECT_EQ(HBA_isIPv6Supported(HBA_NO_INSTANCE), 1);
    EXPECT_EQ(HBA_isIPv6Enabled(0), 1);
    EXPECT_EQ(HBA_isIPv4Enabled(0), 1);
    EXPECT_EQ(HBA_isIPv4Enabled(1), 0);

    hbatest::config().configCode[2].value = 1;  // suppress IPv6 on the K7Q family
    EXPECT_EQ(HBA_isIPv6Supported(0), 0);
    EXPECT_EQ(HBA_isIPv6Enabled(0), 0);
    port.entry.hbaModel = XRM_MODEL_7330;  // not of the family: switch 2 does not apply
    EXPECT_EQ(HBA_isIPv6Enabled(0), 1);

    port.ifw.IFW_image.DeviceInfo.IPv6Options = 0x7FFF;
    port.ifw.IFW_image.DeviceInfo.IPOptions = 0x7FFF;
    EXPECT_EQ(HBA_isIPv6Enabled(0), 0);
    EXPECT_EQ(HBA_isIPv4Enabled(0), 0);
    port.entry.IPv6Supported = 0;
    port.ifw.IFW_image.DeviceInfo.IPv6Options = 0x8000;
    EXPECT_EQ(HBA_isIPv6Enabled(0), 0);
}

}  // namespace
