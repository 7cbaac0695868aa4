/*
 * Checks the conversion between address text and 16-byte binary addresses for IPv4 and IPv6.
 * Parsing goes from the dotted parser alone to the entry points that take a family, where a
 * refusal must also leave a zeroed address and a protocol of -1. Formatting goes the other way and
 * picks the family from the requested type or, for IP_PROTO_ANY, from the bytes. IPv4 addresses
 * use the first four bytes of the same 16-byte buffer, so the tests also look at what happens to
 * the other twelve.
 */
#include "hba/ip_address_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/ipv6_text.h"
#include "support/trace_capture.h"

namespace {

std::vector<uint8_t> bytesOf(const uint8_t *bytes, size_t n) { return {bytes, bytes + n}; }

// The twelve bytes after the address are zero, so comparing the whole vector also checks that the
// parser leaves nothing there.
std::vector<uint8_t> v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    std::vector<uint8_t> out(IP_ADDR_BYTES, 0);
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
    return out;
}

// ---- Dotted text ----------------------------------------------------------------------

struct DottedCase {
    std::string text;
    uint32_t status;
    std::vector<uint8_t> bytes;  // the whole 16-byte output; empty: not compared
};

// Numbers the parts from 1, so parts(5) is "1.2.3.4.5"; up to 255 parts each value is valid and
// only the count can be refused.
std::string parts(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        if (i > 1) text += '.';
        text += std::to_string(i);
    }
    return text;
}

TEST(IPv4addStrToUint, ReadsFourOrSixteenPartsAndReportsWhatIsWrong) {
    std::vector<uint8_t> sixteen(IP_ADDR_BYTES);
    for (size_t i = 0; i < sixteen.size(); ++i) sixteen[i] = static_cast<uint8_t>(i + 1);
    // Leading zeros do not switch to octal: "0010" must read as 10, not 8. The empty text counts
    // as a bad last part and so gives 100 rather than 136.
    const DottedCase cases[] = {
        {"192.168.0.1", 0, v4(192, 168, 0, 1)},
        {"0.0.0.0", 0, v4(0, 0, 0, 0)},
        {"255.255.255.255", 0, v4(255, 255, 255, 255)},
        {"0010.0.0.5", 0, v4(10, 0, 0, 5)},
        {parts(16), 0, sixteen},
        {"1.2.3", 136, {}},              // three parts
        {"1.2.3.256", 136, {}},          // a part above 255
        {"1.2.3.99999999999", 136, {}},  // far above 255, no wrap
        {"1.x.3.4", 136, {}},            // bad part before the last dot
        {"1..3.4", 136, {}},
        {"1.2.3.x", 100, {}},  // only the last part is bad
        {"1.2.3.", 100, {}},   // last part empty
        {"1.2.3.4 ", 100, {}},
        {"", 100, {}},
        {parts(5), 136, {}},
    };
    for (const DottedCase &c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t out[IP_ADDR_BYTES] = {};
        EXPECT_EQ(IPv4addStrToUint(c.text.c_str(), out), c.status);
        if (!c.bytes.empty()) {
            EXPECT_EQ(bytesOf(out, sizeof out), c.bytes);
        }
    }
}

TEST(IPv4addStrToUint, NeverWritesPastSixteenBytes) {
    // 17 is the smallest count that could overrun the output.
    for (int count : {17, 18, 40}) {
        SCOPED_TRACE(count);
        uint8_t buffer[IP_ADDR_BYTES + 8];
        // The parts have values from 1 to 40, so none equals the 0xAA (170) fill and a stray write
        // into the eight guard bytes would be seen.
        std::memset(buffer, 0xAA, sizeof buffer);
        EXPECT_EQ(IPv4addStrToUint(parts(count).c_str(), buffer), 136u);
        for (size_t i = IP_ADDR_BYTES; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0xAA) << i;
    }
}

TEST(IPv4addStrToUint, RefusesNoText) {
    uint8_t out[IP_ADDR_BYTES] = {};
    EXPECT_EQ(IPv4addStrToUint(nullptr, out), 100u);
}

// ---- Either family ----------------------------------------------------------------------

struct FamilyCase {
    const char *text;
    uint32_t type;
    uint32_t status;
    // 4 or 6 for the family that was parsed, -1 when the text is refused.
    int32_t proto;
    std::vector<uint8_t> bytes;
};

TEST(IPaddStrToUintWithProtType, ParsesTheAskedFamilies) {
    std::vector<uint8_t> linkLocal(IP_ADDR_BYTES, 0);
    linkLocal[0] = 0xfe;
    linkLocal[1] = 0x80;
    linkLocal[15] = 1;
    const std::vector<uint8_t> zero(IP_ADDR_BYTES, 0);
    // Under IP_PROTO_V4 "fe80::1" has no dot, so the whole text is a bad last part and gives 100;
    // "1.2.3" has good parts but too few and gives 136.
    const FamilyCase cases[] = {
        {"10.0.0.5", IP_PROTO_ANY, 0, 4, v4(10, 0, 0, 5)},
        {"fe80::1", IP_PROTO_ANY, 0, 6, linkLocal},
        {"10.0.0.5", IP_PROTO_V4, 0, 4, v4(10, 0, 0, 5)},
        {"fe80::1", IP_PROTO_V6, 0, 6, linkLocal},
        {"fe80::1", IP_PROTO_V4, 100, -1, zero},  // the dotted parser's own code
        {"1.2.3", IP_PROTO_V4, 136, -1, zero},
        {"10.0.0.5", IP_PROTO_V6, 136, -1, zero},
        {"not an address", IP_PROTO_ANY, 136, -1, zero},
    };
    for (const FamilyCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text << " type " << c.type);
        uint8_t out[IP_ADDR_BYTES];
        // The 0x77 fill and the 99 below are values no case expects, so a refusal passes only if
        // the call itself clears the address and sets the protocol.
        std::memset(out, 0x77, sizeof out);
        int32_t proto = 99;
        EXPECT_EQ(IPaddStrToUintWithProtType(c.text, out, c.type, &proto), c.status);
        EXPECT_EQ(proto, c.proto);
        EXPECT_EQ(bytesOf(out, sizeof out), c.bytes);
    }
}

TEST(IPaddStrToUintWithProtType, PrintsTheReasonOfARefusedIPv6Text) {
    testsupport::TraceCapture capture;
    uint8_t out[IP_ADDR_BYTES] = {};
    EXPECT_EQ(IPaddStrToUint("1:2:3:4:5:6:7:8:9", out, IP_PROTO_V6), 136u);
    EXPECT_FALSE(capture.text().empty());
    // The reason is kept in shared state, so leaving it there would let it show up with a later,
    // unrelated error.
    EXPECT_STREQ(get_ipv6_err_text(), "");  // printed and cleared
}

TEST(IPaddStrToUint, RefusesNoText) {
    uint8_t out[IP_ADDR_BYTES] = {};
    EXPECT_EQ(IPaddStrToUint(nullptr, out, IP_PROTO_ANY), 100u);
}

TEST(GetIpAddrFamily, TellsTheFamilyWithoutPrinting) {
    testsupport::TraceCapture capture(1001);
    EXPECT_EQ(get_ip_addr_family("10.0.0.5"), 0);
    EXPECT_EQ(get_ip_addr_family("2001:db8::5"), 1);
    // A dotted tail does not make the text IPv4; the colons decide, so the mapped form is family
    // 1.
    EXPECT_EQ(get_ip_addr_family("::ffff:10.0.0.5"), 1);
    EXPECT_EQ(get_ip_addr_family("10.0.0"), -1);
    EXPECT_EQ(get_ip_addr_family("zz::zz"), -1);
    EXPECT_EQ(get_ip_addr_family(nullptr), -1);
    EXPECT_EQ(capture.text(), "");
}

// ---- Formatting --------------------------------------------------------------------------------

TEST(IPaddToStr, ChoosesTheFamilyByTypeOrByTheBytes) {
    uint8_t address[IP_ADDR_BYTES] = {10, 0, 0, 5};
    char text[IP_ADDR_STR_SIZE];
    // Bytes 4 to 15 are all zero here, which IP_PROTO_ANY takes as IPv4. Forced to IPv6, the same
    // bytes are the groups 0x0a00 and 0x0005, hence "a00:5::".
    IPaddToStr(address, text, IP_PROTO_ANY);
    EXPECT_STREQ(text, "10.0.0.5");
    IPaddToStr(address, text, IP_PROTO_V6);
    EXPECT_STREQ(text, "a00:5::");
    // One non-zero byte past the fourth is enough to turn the IP_PROTO_ANY choice to IPv6.
    address[15] = 1;
    IPaddToStr(address, text, IP_PROTO_ANY);
    EXPECT_STREQ(text, "a00:5::1");
    IPaddToStr(address, text, IP_PROTO_V4);
    EXPECT_STREQ(text, "10.0.0.5");
    IPaddToStr(nullptr, text, IP_PROTO_ANY);  // nothing happens
    EXPECT_STREQ(text, "10.0.0.5");
}

TEST(IPv4addToStr, WritesDottedText) {
    // The two 9s lie past the IPv4 part and must not reach the text.
    const uint8_t address[IP_ADDR_BYTES] = {192, 168, 0, 1, 9, 9};
    char text[IPV4_ADDR_STR_SIZE];
    IPv4addToStr(address, text);
    EXPECT_STREQ(text, "192.168.0.1");
    char copy[IPV4_ADDR_STR_SIZE];
    HBA_IPAdd2Str(address, copy);
    EXPECT_STREQ(copy, "192.168.0.1");
}

TEST(BuildLLAddress, JoinsTheLinkLocalPrefixAndTheInterfaceId) {
    INITFW image{};
    const uint8_t id[8] = {0x02, 0x11, 0x22, 0xff, 0xfe, 0x33, 0x44, 0x55};
    std::memcpy(image.IPv6InterfaceID, id, sizeof id);
    char text[IP_ADDR_STR_SIZE];
    uint8_t address[IP_ADDR_BYTES];
    buildLLAddress(&image, text, address);
    EXPECT_STREQ(text, "fe80::211:22ff:fe33:4455");
    EXPECT_EQ(address[0], 0xfe);
    EXPECT_EQ(address[1], 0x80);
    EXPECT_EQ(std::memcmp(address + 8, id, 8), 0);
    // The buffer was not initialised, so these zeros must be written by the call; the prefix is
    // fe80 followed by six zero bytes.
    for (int i = 2; i < 8; ++i) EXPECT_EQ(address[i], 0) << i;
}

}  // namespace
