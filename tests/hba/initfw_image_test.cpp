// The initialize-firmware image: field readers and writers and the ACB copy.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/core_utils.h"
#include "hba/initfw_image.h"
#include "hba_test_support.h"

namespace {

using namespace hbafw;

TEST(InitFwImage, VlanWritesKeepTheOtherHalfAndClearTheCanonicalBit) {
    uint16_t tci = static_cast<uint16_t>(0x1000 | 100);  // bit 12 set, identifier 100
    // Priority sits in the top three bits and the identifier in the low twelve, so the word must
    // become 0xA064: 5 << 13 is 0xA000, 100 is 0x064, and bit 12 is clear.
    setVlanPriority(tci, 5);
    EXPECT_EQ(vlanId(tci), 100);
    EXPECT_EQ(vlanPriority(tci), 5);
    EXPECT_EQ(tci & 0x1000, 0);

    tci = static_cast<uint16_t>(0xE000 | 0x1000 | 7);
    // The old identifier 7 has bit 0 set and 4094 (0xFFE) does not, so a writer that only ORs the
    // new value in would read back 4095.
    setVlanId(tci, 4094);
    EXPECT_EQ(vlanPriority(tci), 7);
    EXPECT_EQ(vlanId(tci), 4094);
    EXPECT_EQ(tci & 0x1000, 0);
}

TEST(InitFwImage, BitsNumbersAndFrames) {
    INITFW image{};
    image.EthernetMTU = 1400;
    // 1400 reads as on although it is below 1500, so the reader cannot be a plain
    // greater-than-1500 test.
    EXPECT_EQ(largeFramesOn(image), 1);
    image.EthernetMTU = 1500;
    EXPECT_EQ(largeFramesOn(image), 0);
    setLargeFrames(image, true);
    // The unary plus passes a promoted copy, so the macro's reference parameter does not bind to
    // the record's field itself, which may be unaligned.
    EXPECT_EQ(+image.EthernetMTU, 9000);

    uint16_t word = 0x0400;
    // With ClearIsOn a set bit means off: 0x0400 reads as 0, and turning the option on clears the
    // bit.
    EXPECT_EQ(bitIsOn(word, FWO_MARKER, Sense::ClearIsOn), 0);
    setBit(word, FWO_MARKER, true, Sense::ClearIsOn);
    EXPECT_EQ(word, 0);
    setBit(word, IPV6AO_MCAST_LISTENER_DISCO, true, Sense::SetIsOn);
    // Turning this option on writes its whole mask, 0x006D, while the reader below accepts a
    // single bit of it, 0x0004, as on.
    EXPECT_EQ(word, 0x006D);
    EXPECT_EQ(bitIsOn(0x0004, IPV6AO_MCAST_LISTENER_DISCO, Sense::SetIsOn), 1);

    word = 0xFFF1;
    // The scale occupies bits 1 to 3: 5 << 1 is 0x000A, and bits 0 and 4 to 15 of 0xFFF1 stay set,
    // which gives 0xFFFB.
    setFieldValue(word, TCPO_TIMER_SCALE, 5);
    EXPECT_EQ(fieldValue(word, TCPO_TIMER_SCALE), 5);
    EXPECT_EQ(word, 0xFFFB);

    image.TCPMaxWinSizeK7Q = 0xABCD1234;
    // The window size is the low half of the 32-bit field; the upper half, 0xABCD, must survive
    // the write.
    setK7qWindowSize(image, 0x8000);
    EXPECT_EQ(+image.TCPMaxWinSizeK7Q, 0xABCD8000u);
    EXPECT_EQ(k7qWindowSize(image), 0x8000);
}

TEST(InitFwImage, AddressesAndTheirText) {
    XRMGT_IP_ADDR a{};
    const uint8_t v6[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    setAddressBytes(a, v6);
    EXPECT_EQ(+a.Type, XRMGT_IPV4_TYPE);  // the port address keeps its type
    char text[ADDRESS_TEXT_SIZE];
    // With the IPv4 type only the first four bytes are shown: 0x20, 0x01, 0x0d, 0xb8 become
    // 32.1.13.184.
    addressText(a, text, sizeof text);
    EXPECT_STREQ(text, "32.1.13.184");
    setIPv6Address(a, v6);
    EXPECT_EQ(+a.Type, XRMGT_IPV6_TYPE);
    addressText(a, text, sizeof text);
    EXPECT_STREQ(text, "2001:db8::1");
    a.Type = 2;  // anything but 1 reads as IPv4
    addressText(a, text, sizeof text);
    EXPECT_STREQ(text, "32.1.13.184");

    INITFW image{};
    const uint8_t id[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(image.IPv6InterfaceID, id, sizeof id);
    uint8_t ll[16];
    linkLocalAddress(image, ll);
    EXPECT_EQ(ll[0], 0xfe);
    EXPECT_EQ(ll[1], 0x80);
    EXPECT_EQ(std::memcmp(ll + 8, id, 8), 0);

    std::memset(image.Alias, 'a', sizeof image.Alias);  // not terminated
    char alias[40];
    aliasText(image, alias, sizeof alias);
    EXPECT_EQ(std::string(alias), std::string(32, 'a'));
}

TEST(InitFwImage, StateTextsStayInsideTheirTables) {
    EXPECT_STREQ(addressStateText(0), "Unconfigured");
    EXPECT_STREQ(addressStateText(6), "Disabling");
    // 7 and 5 are the first values past the address and router tables, so an off-by-one bound
    // would show here.
    EXPECT_STREQ(addressStateText(7), "Unknown");
    EXPECT_STREQ(addressStateText(255), "Unknown");
    EXPECT_STREQ(routerStateText(4), "Router stale");
    EXPECT_STREQ(routerStateText(5), "Unknown");
}

TEST(InitFwImage, AcbCopyFillsTheListedFieldsAndLeavesTheRest) {
    INITFW image{};
    image.IPv6AddOptions = 0x0013;
    image.IPAddr.IPAddress[0] = 10;
    image.IPAddr.Type = 0;
    std::memset(image.iSCSIName, 'n', sizeof image.iSCSIName);
    image.DeviceInfo.IPOptions = 0x8000;
    image.DeviceInfo.taskMngmntTimeout = 30;
    image.DeviceInfo.IPv6FlowLabel[2] = 0x42;
    image.TCI = 0x2064;
    image.AbortTimer = 9;
    image.IPv6Address0.IPAddress[15] = 1;
    image.IPv6Address0.Type = 0;  // the copy writes the IPv6 type whatever the image says
    image.IPv6InterfaceID[7] = 0x77;
    image.IPv6RouterAdvLinkMTU = 1500;

    XRMGT_ACB acb;
    // The 0xCC fill tells bytes the copy skips from bytes it sets to zero.
    std::memset(&acb, 0xCC, sizeof acb);
    EXPECT_EQ(mevo_CoreCopyIfwRecord(&image, &acb), 0);
    const auto *bytes = reinterpret_cast<const uint8_t *>(&acb);
    EXPECT_EQ(bytes[0], 0xCC);  // not listed: left as prepared
    EXPECT_EQ(+acb.IPv6AddOptions, 0x0013);
    EXPECT_EQ(acb.IPAddr.IPAddress[0], 10);
    EXPECT_EQ(std::string(acb.iSCSIName, sizeof acb.iSCSIName), std::string(224, 'n'));
    EXPECT_EQ(bytes[319], 0xCC);  // past the 224 name bytes
    EXPECT_EQ(+acb.IPOptions, 0x8000);
    EXPECT_EQ(+acb.taskMngmntTimeout, 30);
    EXPECT_EQ(acb.IPv6FlowLabel[2], 0x42);
    EXPECT_EQ(bytes[378], 0xCC);
    EXPECT_EQ(+acb.TCI, 0x2064);
    EXPECT_EQ(acb.AbortTimer, 9);
    EXPECT_EQ(acb.IPv6Address0.IPAddress[15], 1);
    EXPECT_EQ(+acb.IPv6Address0.Type, 1);
    // The image leaves this type and the default router's at zero, so the 1 has to come from the
    // copy.
    EXPECT_EQ(+acb.IPv6Address1.Type, 1);
    EXPECT_EQ(+acb.IPv6DefaultRouterIPAddr.Type, 1);
    EXPECT_EQ(bytes[429], 0xCC);  // the address's reserved word is not listed
    EXPECT_EQ(acb.IPv6InterfaceID[7], 0x77);
    EXPECT_EQ(+acb.IPv6RouterAdvLinkMTU, 1500u);
    EXPECT_EQ(bytes[498], 0xCC);
}

TEST(InitFwImage, K7QDeviceIds) {
    EXPECT_EQ(mevo_CoreIsK7QDeviceId(0x8240), 1);
    EXPECT_EQ(mevo_CoreIsK7QDeviceId(0x8242), 1);
    EXPECT_EQ(mevo_CoreIsK7QDeviceId(0x8243), 0);
    EXPECT_EQ(mevo_CoreIsK7QDeviceId(0x7330), 0);
}

}  // namespace
