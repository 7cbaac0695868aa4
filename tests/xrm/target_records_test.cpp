// The default device-database entry and the iSNS-discovered targets of a
// host description, read through the C interface.
#include <arpa/inet.h>

#include <fstream>
#include <iterator>

#include "xrm_test_support.h"

namespace {

using xrmtest::v;
using xrmtest::XrmTest;

// Each test opens a port by its instance number, lets one library call fill a caller's record and
// compares the packed fields by value. The default-entry tests run on the built-in host and take
// their expected session values from the port itself; the iSNS tests switch to a JSON host
// description before they open a port. Buffers and counts often start with marker values such as
// 0xA5, 0x5A or 99, which tell a byte the library wrote from one it left alone.
class DefaultEntryTest : public XrmTest {};

TEST_F(DefaultEntryTest, IPv4AndIPv6EntriesCarryThePortDefaults) {
    struct Case {
        uint32_t ipv6;
        uint16_t options;
        uint16_t addressType;
    };
    const Case cases[] = {
        {0, XRM_DDB_OPT_TARGET, XRMGT_IPV4_TYPE},
        {1, XRM_DDB_OPT_TARGET | XRM_DDB_OPT_IPV6, XRMGT_IPV6_TYPE},
    };
    const XRMGT_HANDLE h = open(0);
    const DEVICEINFOISCSI session = initFW(h).DeviceInfo;
    for (const Case &c : cases) {
        SCOPED_TRACE("ipv6 " + std::to_string(c.ipv6));
        DEVICEENTRYISCSI e;
        std::memset(&e, 0xA5, sizeof e);  // every byte must be the library's
        ASSERT_EQ(XRGetDefaultDDBEntry(h, &e, c.ipv6), XRMGT_NONE);
        EXPECT_EQ(v(e.Options), c.options);
        EXPECT_EQ(v(e.EntryInfo.IPAddr.Type), c.addressType);
        EXPECT_EQ(v(e.EntryInfo.IPAddr.Reserved), 0);
        // This one array also backs the shorter comparisons, of 16 address bytes, of IPv6AddrLocal
        // and of the 6-byte ISID, so Reserved0 must stay at least as long as each of them or
        // memcmp reads past its end.
        const uint8_t zero[sizeof e.Reserved0] = {};
        EXPECT_EQ(std::memcmp(e.EntryInfo.IPAddr.IPAddress, zero, 16), 0);
        EXPECT_EQ(std::memcmp(e.Reserved0, zero, sizeof e.Reserved0), 0);
        EXPECT_EQ(std::memcmp(&e.IPv6AddrLocal, zero, sizeof e.IPv6AddrLocal), 0);
        EXPECT_EQ(e.EntryInfo.iSCSIName[0], '\0');
        EXPECT_EQ(e.EntryInfo.Alias[0], '\0');
        EXPECT_EQ(v(e.TargetID), 0u);
        EXPECT_EQ(v(e.DeviceState), 0u);
        EXPECT_EQ(v(e.DDBLink), XRM_DDB_LINK_NONE);
        EXPECT_EQ(v(e.DeviceInfo.portNumber), XRM_ISCSI_DEFAULT_PORT);
        EXPECT_EQ(v(e.DeviceInfo.IPv6PortNumber), XRM_ISCSI_DEFAULT_PORT);
        // Expected session values come from the port's own record, so a change of the built-in
        // host's settings needs no change here.
        EXPECT_EQ(v(e.DeviceInfo.iSCSIOptions), v(session.iSCSIOptions));
        EXPECT_EQ(v(e.DeviceInfo.keepAliveTimeout), v(session.keepAliveTimeout));
        EXPECT_EQ(v(e.DeviceInfo.MaxRxDataSegmentLen), v(session.MaxRxDataSegmentLen));
        // A non-zero ISID in OUI form whose qualifier bits are all free.
        const uint8_t *isid = e.InitiatorSessID;
        EXPECT_NE(std::memcmp(isid, zero, 6), 0);
        // In an iSCSI ISID the top two bits of the first byte give the type, and 00 is the OUI
        // form.
        EXPECT_EQ(isid[0] & 0xC0, 0);
        EXPECT_EQ(isid[3] & 0xE0, 0);
    }
}

// The default entry is read on both sides of a reset: XRSetInitFW alone must not change it,
// because it follows the settings the port runs with and not those waiting in flash.
TEST_F(DefaultEntryTest, SessionDefaultsAreTheRunningPorts) {
    const XRMGT_HANDLE h = open(2);
    INITFW image = initFW(h);
    const uint16_t before = image.DeviceInfo.keepAliveTimeout;
    // The sum is cut to 16 bits here but compared as an int at the end, so the running timeout
    // must be at most 65520.
    image.DeviceInfo.keepAliveTimeout = static_cast<uint16_t>(before + 15);
    ASSERT_EQ(XRSetInitFW(h, &image), XRMGT_NONE);

    DEVICEENTRYISCSI e{};
    ASSERT_EQ(XRGetDefaultDDBEntry(h, &e, 0), XRMGT_NONE);
    EXPECT_EQ(v(e.DeviceInfo.keepAliveTimeout), before) << "pending in flash only";
    reset(h);
    ASSERT_EQ(XRGetDefaultDDBEntry(h, &e, 0), XRMGT_NONE);
    EXPECT_EQ(v(e.DeviceInfo.keepAliveTimeout), before + 15);
}

TEST_F(DefaultEntryTest, RefusesBadArguments) {
    const XRMGT_HANDLE h = open(1);
    DEVICEENTRYISCSI e{};
    EXPECT_EQ(XRGetDefaultDDBEntry(h, &e, 2), XRMGT_INVALID_PARAMETER);
    EXPECT_EQ(XRGetDefaultDDBEntry(h, nullptr, 0), XRMGT_INVALID_PARAMETER);
    // The handle is closed last, since the checks above need it open to show that the argument
    // itself is what gets refused.
    ASSERT_EQ(XRCloseDeviceiSCSI(h), XRMGT_NONE);
    EXPECT_EQ(XRGetDefaultDDBEntry(h, &e, 0), XRMGT_INVALID_HANDLE);
}

class IsnsTargetsTest : public XrmTest {
protected:
    void SetUp() override {
        // The base set-up selects the built-in host, so it must run before the fixture file is
        // chosen or it would replace that choice.
        XrmTest::SetUp();
        // A 7330 adapter whose first port's iSNS server reports two
        // targets, and a 7300 adapter (no iSNS).
        xrm::control::useHostFile(xrmtest::fixture("isns-targets.json"));
    }

    // Copies the field out because the offset need not suit T's alignment. Nothing checks the
    // range: offset + sizeof(T) must lie within bytes.
    template <class T>
    static T at(const std::vector<uint8_t> &bytes, size_t offset) {
        T value{};
        std::memcpy(&value, bytes.data() + offset, sizeof value);
        return value;
    }
};

TEST_F(IsnsTargetsTest, ReportsTheDescribedTargetsInTheRecordLayout) {
    std::vector<ISNSTARGETENTRY> records(XRM_ISNS_TARGETS_MAX);
    uint32_t count = 99;
    ASSERT_EQ(XRGetAlliSNSDiscoveredTargets_V2(
                  open(0), &count, records.data(),
                  static_cast<uint32_t>(records.size() * sizeof(ISNSTARGETENTRY))),
              XRMGT_NONE);
    ASSERT_EQ(count, 2u);

    // Read back as the bytes the system reads.
    std::vector<uint8_t> first(408), second(408);
    std::memcpy(first.data(), &records[0], 408);
    std::memcpy(second.data(), &records[1], 408);
    // Offsets are plain numbers so that a moved field fails here even if its name still compiles.
    // The address starts at byte 4, so bytes 4 and 7 are the first and last parts of an IPv4
    // address.
    EXPECT_EQ(first[4], 192);
    EXPECT_EQ(first[7], 50);
    EXPECT_EQ(at<uint16_t>(first, 20), XRMGT_IPV4_TYPE);
    EXPECT_EQ(at<uint16_t>(first, 24), 3261);
    // The portal group word carries a valid flag beside the tag, here 7; the second record has no
    // group and must leave the flag clear.
    EXPECT_EQ(at<uint32_t>(first, 28), XRM_ISNS_TPGT_VALID | 7u);
    EXPECT_STREQ(reinterpret_cast<const char *>(first.data() + 120),
                 "iqn.2001-05.com.example:disk1");
    EXPECT_STREQ(reinterpret_cast<const char *>(first.data() + 376), "disk one");

    in6_addr expected{};
    ASSERT_EQ(inet_pton(AF_INET6, "2001:db8::50", &expected), 1);
    // An IPv6 address fills bytes 4 to 19 in network order, ending right before the type at 20.
    EXPECT_EQ(std::memcmp(second.data() + 4, expected.s6_addr, 16), 0);
    EXPECT_EQ(at<uint16_t>(second, 20), XRMGT_IPV6_TYPE);
    EXPECT_EQ(at<uint16_t>(second, 24), XRM_ISCSI_DEFAULT_PORT);
    EXPECT_EQ(at<uint32_t>(second, 28) & XRM_ISNS_TPGT_VALID, 0u) << "no portal group given";
    EXPECT_STREQ(reinterpret_cast<const char *>(second.data() + 120),
                 "iqn.2001-05.com.example:disk2");
    EXPECT_EQ(second[376], 0);
}

TEST_F(IsnsTargetsTest, PortsWithoutAListOrWithoutIsnsReportNone) {
    std::vector<ISNSTARGETENTRY> records(4);
    const uint32_t size = static_cast<uint32_t>(records.size() * sizeof(ISNSTARGETENTRY));
    uint32_t count = 99;
    EXPECT_EQ(XRGetAlliSNSDiscoveredTargets_V2(open(1), &count, records.data(), size), XRMGT_NONE);
    EXPECT_EQ(count, 0u);
    // Set back to 99 so that the next zero proves the refused call clears the count too.
    count = 99;
    EXPECT_EQ(XRGetAlliSNSDiscoveredTargets_V2(open(2), &count, records.data(), size),
              XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(XRGetAlliSNSDiscoveredTargets_V2(open(0), nullptr, records.data(), size),
              XRMGT_INVALID_PARAMETER);
}

TEST_F(IsnsTargetsTest, NeverWritesPastTheBuffer) {
    std::vector<ISNSTARGETENTRY> records(2);
    std::memset(records.data(), 0x5A, records.size() * sizeof(ISNSTARGETENTRY));
    uint32_t count = 0;
    // Room for one record and a part of another.
    EXPECT_EQ(XRGetAlliSNSDiscoveredTargets_V2(open(0), &count, records.data(),
                                               sizeof(ISNSTARGETENTRY) + 100),
              XRMGT_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(records[0].iSCSIName, "iqn.2001-05.com.example:disk1");
    // The first 100 bytes of this record lie inside the size passed in, yet they must stay 0x5A as
    // well: a record that doesn't fit whole is not begun.
    const auto *rest = reinterpret_cast<const uint8_t *>(&records[1]);
    for (size_t i = 0; i < sizeof(ISNSTARGETENTRY); ++i) ASSERT_EQ(rest[i], 0x5A) << i;
}

TEST_F(IsnsTargetsTest, ChangingTheListKeepsTheState) {
    // Flash written under the first list survives a description whose list
    // differs: the targets are the server's, not the adapter's.
    INITFW image = initFW(open(0));
    image.IPAddr.IPAddress[3] = 77;
    ASSERT_EQ(XRSetInitFW(open(0), &image), XRMGT_NONE);

    std::ifstream in(xrmtest::fixture("isns-targets.json"));
    std::string other((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string from = "iqn.2001-05.com.example:disk2";
    // If the fixture no longer holds this name, find gives npos and replace throws, so the test
    // can't pass on an unchanged list.
    other.replace(other.find(from), from.size(), "iqn.2001-05.com.example:tape");
    xrm::control::useHostText(other);
    // Opened after the switch, so the port belongs to the new description; the 77 written under
    // the old one must still be in its address.
    const XRMGT_HANDLE h = open(0);
    EXPECT_EQ(xrmtest::ipText(initFW(h).IPAddr), "192.0.2.77");
    std::vector<ISNSTARGETENTRY> records(2);
    uint32_t count = 0;
    ASSERT_EQ(XRGetAlliSNSDiscoveredTargets_V2(
                  h, &count, records.data(),
                  static_cast<uint32_t>(records.size() * sizeof(ISNSTARGETENTRY))),
              XRMGT_NONE);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(records[1].iSCSIName, "iqn.2001-05.com.example:tape");
}

}  // namespace
