// The iSNS client's parts that need no server: the query it sends, how it
// reads an answer (target portals from groups or from the portals after a
// node, initiators left out, a refusal or a damaged answer never read past
// its end), the canonical address records and which settings name a server.
#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "isns_client.h"

namespace {

using xrm::isns::Address16;

// Builds iSNS messages by hand and holds the client's encoder and parser against them, with no
// server involved. The put helpers append big-endian attributes of tag, length and value to a byte
// vector; the tests use them both for the query they expect and for the answers they feed to
// parseTargetAnswer. They share no code with the client's encoder, so a mistake there is not
// mirrored in the expectation. The order of the calls is the order on the wire, and it matters,
// because portals and groups follow the node they belong to. The last two tests cover address
// records and the choice of server from the settings.
void putU32(std::vector<uint8_t> &out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// A four-byte value makes the whole attribute 12 bytes long.
void putWord(std::vector<uint8_t> &out, uint32_t tag, uint32_t value) {
    putU32(out, tag);
    putU32(out, 4);
    putU32(out, value);
}

void putText(std::vector<uint8_t> &out, uint32_t tag, const std::string &text) {
    // Rounds up to a multiple of 4 with room for at least one zero byte. "iqn.test:disk" has 13
    // characters: 17 rounded down is 16, so three zeros follow. "disk one" has 8 and becomes 12,
    // with four zeros. The length sent counts the padding.
    const size_t length = (text.size() + 4) & ~size_t{3};
    putU32(out, tag);
    putU32(out, static_cast<uint32_t>(length));
    out.insert(out.end(), text.begin(), text.end());
    out.resize(out.size() + length - text.size(), 0);
}

Address16 address(const std::string &text) {
    Address16 bytes{};
    if (inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1) return bytes;
    bytes[10] = bytes[11] = 0xFF;
    EXPECT_EQ(inet_pton(AF_INET, text.c_str(), bytes.data() + 12), 1) << text;
    return bytes;
}

void putAddress(std::vector<uint8_t> &out, uint32_t tag, const std::string &text) {
    const Address16 bytes = address(text);
    putU32(out, tag);
    putU32(out, 16);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

TEST(IsnsClientTest, TheQueryNamesItsSourceAndAsksForEveryTarget) {
    const std::vector<uint8_t> pdu = xrm::isns::encodeTargetQuery("iqn.2026-12.test:port0", 0x1234);
    // The header is 12 bytes; without this check the slices below could reach past the end of a
    // short message.
    ASSERT_GE(pdu.size(), 12u);
    // Version 1, device-attribute query, the payload's length, from a
    // client as first and last PDU, the transaction and sequence 0.
    EXPECT_EQ(std::vector<uint8_t>(pdu.begin(), pdu.begin() + 12),
              (std::vector<uint8_t>{0, 1, 0, 2, static_cast<uint8_t>((pdu.size() - 12) >> 8),
                                    static_cast<uint8_t>(pdu.size() - 12), 0x8C, 0x00, 0x12, 0x34,
                                    0, 0}));
    // The payload is rebuilt in full: 32 bytes for the source (8 of header, 22 characters padded
    // to 24), 12 for the key, 8 for the delimiter and 9 times 8 for the tags, 124 in all.
    std::vector<uint8_t> expected;
    putText(expected, 32, "iqn.2026-12.test:port0");  // the source, padded to 4
    putWord(expected, 33, 1);                         // the key: target nodes
    putU32(expected, 0);                              // delimiter
    putU32(expected, 0);
    // A tag with length 0 asks for that attribute's value. The comparison is byte for byte, so the
    // order of the tags counts as well.
    for (uint32_t tag : {32u, 33u, 34u, 16u, 17u, 48u, 49u, 50u, 51u}) {
        putU32(expected, tag);
        putU32(expected, 0);
    }
    EXPECT_EQ(std::vector<uint8_t>(pdu.begin() + 12, pdu.end()), expected);
}

TEST(IsnsClientTest, AnAnswerGivesOnePortalPerGroupAndLeavesInitiatorsOut) {
    std::vector<uint8_t> answer;
    putU32(answer, 0);       // success
    putWord(answer, 33, 1);  // the key echoed
    putU32(answer, 0);       // delimiter
    putU32(answer, 0);
    putText(answer, 32, "iqn.test:disk");
    putWord(answer, 33, 1);
    putText(answer, 34, "disk one");
    putAddress(answer, 16, "192.0.2.5");
    putWord(answer, 17, 3260);
    putText(answer, 48, "iqn.test:disk");
    putAddress(answer, 49, "192.0.2.5");
    putWord(answer, 50, 3260);
    putWord(answer, 51, 9);
    // A group with an empty tag: that portal does not reach the target.
    putText(answer, 48, "iqn.test:disk");
    putAddress(answer, 49, "192.0.2.6");
    putWord(answer, 50, 3260);
    putU32(answer, 51);
    putU32(answer, 0);
    // A target without groups: its portals, no tag; the UDP bit dropped.
    putText(answer, 32, "iqn.test:tape");
    putWord(answer, 33, 1);
    putAddress(answer, 16, "2001:db8::9");
    // The value is wider than 16 bits; the low 16 hold the port, 3262, and the bit above them
    // marks UDP.
    putWord(answer, 17, 0x10000 | 3262);
    // An initiator and its group are no target.
    putText(answer, 32, "iqn.test:host");
    // Node type 2 is an initiator, where the targets above carry 1.
    putWord(answer, 33, 2);
    putText(answer, 48, "iqn.test:host");
    putAddress(answer, 49, "192.0.2.7");
    putWord(answer, 50, 3260);
    putWord(answer, 51, 1);

    const xrm::isns::QueryResult result = xrm::isns::parseTargetAnswer(answer);
    ASSERT_TRUE(result.answered) << result.why;
    // Three nodes, three groups and two portals shrink to two results: one group of the disk and
    // the one portal of the tape.
    ASSERT_EQ(result.targets.size(), 2u);
    EXPECT_EQ(result.targets[0].name, "iqn.test:disk");
    EXPECT_EQ(result.targets[0].alias, "disk one");
    EXPECT_EQ(result.targets[0].address, address("192.0.2.5"));
    EXPECT_EQ(result.targets[0].port, 3260);
    EXPECT_EQ(result.targets[0].portalGroupTag, std::optional<uint16_t>(9));
    EXPECT_EQ(result.targets[1].name, "iqn.test:tape");
    EXPECT_EQ(result.targets[1].alias, "");
    EXPECT_EQ(result.targets[1].address, address("2001:db8::9"));
    EXPECT_EQ(result.targets[1].port, 3262);
    // No tag is kept apart from a tag of 0, so a caller can tell a target without groups.
    EXPECT_EQ(result.targets[1].portalGroupTag, std::nullopt);
}

// The undamaged answer is 52 bytes: 4 of status, then two attributes of 24 each. Cutting 3 leaves
// the address 13 of its 16 bytes. Cutting 21 leaves 31, so only 3 bytes remain where the second
// attribute's 8-byte header should stand.
TEST(IsnsClientTest, ARefusalOrADamagedAnswerIsNoAnswer) {
    std::vector<uint8_t> whole;
    putU32(whole, 0);
    putText(whole, 32, "iqn.test:disk");
    putAddress(whole, 16, "192.0.2.5");
    struct Case {
        const char *what;
        std::vector<uint8_t> payload;
        const char *why;
    };
    std::vector<uint8_t> refused = whole;
    // The status is a big-endian word, so index 3 is its low byte.
    refused[3] = 14;  // "source unauthorized"
    const Case cases[] = {
        {"no status", {0, 0}, "no status"},
        {"a refusal", refused, "status 14"},
        {"an attribute cut short", std::vector<uint8_t>(whole.begin(), whole.end() - 3),
         "runs past"},
        {"a header cut short", std::vector<uint8_t>(whole.begin(), whole.end() - 21),
         "attribute header"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const xrm::isns::QueryResult result = xrm::isns::parseTargetAnswer(c.payload);
        EXPECT_FALSE(result.answered);
        EXPECT_NE(result.why.find(c.why), std::string::npos) << result.why;
        // Even where the name attribute arrived whole, a damaged answer gives no partial list.
        EXPECT_TRUE(result.targets.empty());
    }
    // The counter-check: the same bytes undamaged are accepted, so the failures above come from
    // the damage alone.
    EXPECT_TRUE(xrm::isns::parseTargetAnswer(whole).answered);
}

TEST(IsnsClientTest, AddressRecordsAreCanonical) {
    struct Case {
        const char *address;
        uint16_t type;
        std::vector<uint8_t> bytes;  // the record's 16 address bytes
    };
    // The first row arrives in mapped form and the second in the older form without the FF bytes;
    // both must give one IPv4 record, with the address in front and zeros behind. ::1 also starts
    // with twelve zero bytes but has to stay IPv6.
    const Case cases[] = {
        {"192.0.2.5", XRMGT_IPV4_TYPE, {192, 0, 2, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"::192.0.2.5", XRMGT_IPV4_TYPE, {192, 0, 2, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"::1", XRMGT_IPV6_TYPE, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"2001:db8::9",
         XRMGT_IPV6_TYPE,
         {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        const XRMGT_IP_ADDR record = xrm::isns::canonicalAddress(address(c.address));
        EXPECT_EQ(record.Type, c.type);
        EXPECT_EQ(record.Reserved, 0);
        EXPECT_EQ(std::vector<uint8_t>(record.IPAddress, record.IPAddress + 16), c.bytes);
    }
}

TEST(IsnsClientTest, OnlyDiscoveryWithAnAddressNamesAServer) {
    struct Case {
        const char *what;
        uint8_t discovery;
        uint16_t type;
        std::vector<uint8_t> bytes;  // the first address bytes
        uint16_t port;
        std::optional<std::string> server;  // "address port"
    };
    // Port 0 falls back to 3205. For IPv4 only the first four bytes decide whether there is an
    // address, so a 9 in the fifth names no server; for IPv6 all sixteen count, and a 1 in the
    // last is enough.
    const Case cases[] = {
        {"IPv4", 1, XRMGT_IPV4_TYPE, {127, 0, 0, 5}, 3205, "127.0.0.5 3205"},
        {"port 0", 1, XRMGT_IPV4_TYPE, {127, 0, 0, 5}, 0, "127.0.0.5 3205"},
        {"another port", 1, XRMGT_IPV4_TYPE, {127, 0, 0, 5}, 4000, "127.0.0.5 4000"},
        {"discovery off", 0, XRMGT_IPV4_TYPE, {127, 0, 0, 5}, 3205, std::nullopt},
        {"no address", 1, XRMGT_IPV4_TYPE, {}, 3205, std::nullopt},
        {"IPv4 ignores bytes past 4", 1, XRMGT_IPV4_TYPE, {0, 0, 0, 0, 9}, 3205, std::nullopt},
        {"IPv6", 1, XRMGT_IPV6_TYPE, {0x20, 0x01, 0x0d, 0xb8}, 3205, "2001:db8:: 3205"},
        {"IPv6 with only its last byte",
         1,
         XRMGT_IPV6_TYPE,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         3205,
         "::1 3205"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Zeroed for each case, as the copy below fills only the bytes a case lists; the "no
        // address" case rests on the rest being 0.
        XRM_ISNS_CONFIG settings{};
        settings.performiSNSDiscovery = c.discovery;
        settings.ipAddr.Type = c.type;
        std::copy(c.bytes.begin(), c.bytes.end(), settings.ipAddr.IPAddress);
        settings.PortNumber = c.port;
        const std::optional<xrm::isns::Server> server = xrm::isns::serverNamedBy(settings);
        // Stops the test on a mismatch, so the expected text is read below only when it exists.
        ASSERT_EQ(server.has_value(), c.server.has_value());
        if (server) {
            EXPECT_EQ(xrm::isns::addressText(server->address) + " " + std::to_string(server->port),
                      *c.server);
        }
    }
}

}  // namespace
