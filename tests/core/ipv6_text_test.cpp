#include "core/ipv6_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::array<uint8_t, IPV6_ADDR_BYTES>;

Bytes fromGroups(const std::array<uint16_t, 8> &groups) {
    Bytes bytes{};
    for (size_t g = 0; g < groups.size(); ++g) {
        bytes[2 * g] = static_cast<uint8_t>(groups[g] >> 8);
        bytes[2 * g + 1] = static_cast<uint8_t>(groups[g] & 0xFF);
    }
    return bytes;
}

std::string hexOf(const Bytes &bytes) {
    std::string text;
    char pair[3];
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        text += pair;
    }
    return text;
}

class Ipv6TextTest : public ::testing::Test {
protected:
    void SetUp() override { clear_ipv6_err_text(); }
    void TearDown() override { clear_ipv6_err_text(); }
};

// ---- accepted texts ----

struct Accepted {
    const char *text;
    std::array<uint16_t, 8> groups;
};

const Accepted kAccepted[] = {
    {"::", {0, 0, 0, 0, 0, 0, 0, 0}},
    // Separators only are the unspecified address when a "::" is among them.
    {":::", {0, 0, 0, 0, 0, 0, 0, 0}},
    {"::/", {0, 0, 0, 0, 0, 0, 0, 0}},
    {"::1", {0, 0, 0, 0, 0, 0, 0, 1}},
    {"1::", {1, 0, 0, 0, 0, 0, 0, 0}},
    {"fe80::1/64", {0xfe80, 0, 0, 0, 0, 0, 0, 1}},
    // The prefix length is not read.
    {"fe80::1/ff", {0xfe80, 0, 0, 0, 0, 0, 0, 1}},
    {"1:2:3:4:5:6:7:8", {1, 2, 3, 4, 5, 6, 7, 8}},
    {"1:2:3:4:5:6:7:8/64", {1, 2, 3, 4, 5, 6, 7, 8}},
    {"2001:DB8::1:0:0:1", {0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}},
    {"ABCD:ef01::0", {0xabcd, 0xef01, 0, 0, 0, 0, 0, 0}},
    {"0001:0:00::ffff", {1, 0, 0, 0, 0, 0, 0, 0xffff}},
    {"1:2:3:4:5:6:7::", {1, 2, 3, 4, 5, 6, 7, 0}},
    {"::2:3:4:5:6:7:8", {0, 2, 3, 4, 5, 6, 7, 8}},
    // "::" beside eight explicit groups stands for nothing.
    {"1:2:3:4::5:6:7:8", {1, 2, 3, 4, 5, 6, 7, 8}},
    {"::ffff:192.168.1.10", {0, 0, 0, 0, 0, 0xffff, 0xc0a8, 0x010a}},
    {"::ffff:1.2.3.4/96", {0, 0, 0, 0, 0, 0xffff, 0x0102, 0x0304}},
    {"1:2:3:4:5::1.2.3.4", {1, 2, 3, 4, 5, 0, 0x0102, 0x0304}},
    {"::0.0.0.255", {0, 0, 0, 0, 0, 0, 0, 0x00ff}},
};

TEST_F(Ipv6TextTest, AcceptedTextsFillTheAddress) {
    for (const Accepted &c : kAccepted) {
        SCOPED_TRACE(c.text);
        Bytes address;
        address.fill(0xAA);  // groups the text does not give must come out zero
        uint32_t reason = 99;
        EXPECT_EQ(is_ipv6_addr_str_valid(c.text, &reason, address.data()), 1);
        EXPECT_EQ(reason, 0u);
        EXPECT_EQ(hexOf(address), hexOf(fromGroups(c.groups)));
        EXPECT_STREQ(get_ipv6_err_text(), "");
    }
}

TEST_F(Ipv6TextTest, TextEndsAtTheFirstNul) {
    const std::string text("fe80::1\0:zz:1.2", 15);
    Bytes address{};
    uint32_t reason = 99;
    EXPECT_EQ(is_ipv6_addr_str_valid(text.c_str(), &reason, address.data()), 1);
    EXPECT_EQ(hexOf(address), hexOf(fromGroups({0xfe80, 0, 0, 0, 0, 0, 0, 1})));
}

// ---- refused texts ----

struct Refused {
    std::string text;
    uint32_t reason;
    const char *message;
};

const std::vector<Refused> &refusedTexts() {
    static const std::vector<Refused> cases = {
        {"", 1, "String NULL of IPv6 address string"},
        {std::string(128, '1'), 1, "String of IPv6 address string is too long (128>127"},
        {"fe80::g", 2, "Unexpected char g (0x67) as part of IPv6 address string"},
        {"fe80:: 1", 2, "Unexpected char   (0x20) as part of IPv6 address string"},
        {"::\xe9", 2, "Unexpected char \xe9 (0xe9) as part of IPv6 address string"},
        {"1:2:3:4:5:6:7:8:9:a", 4,
         "Suspected number 10 of tokens of IPv6 address string; expecting 0-9"},
        // The full mixed form: six groups and four octets.
        {"0:0:0:0:0:ffff:1.2.3.4", 4,
         "Suspected number 10 of tokens of IPv6 address string; expecting 0-9"},
        {":", 5, "Suspected number 0 of tokens of IPv6 address string; expecting 1-9"},
        {"./", 5, "Suspected number 0 of tokens of IPv6 address string; expecting 1-9"},
        {"1234", 15, "Unable to find : in IPv6 address string"},
        {"1.2.3.4", 15, "Unable to find : in IPv6 address string"},
        {"1::2::3", 6, "Suspected IPv6 address string; Unexpected pattern of tokenizing characters"},
        {"1:::2", 6, "Suspected IPv6 address string; Unexpected pattern of tokenizing characters"},
        {"::1/64/64", 6,
         "Suspected IPv6 address string; Unexpected pattern of tokenizing characters"},
        {"::1..2", 6, "Suspected IPv6 address string; Unexpected pattern of tokenizing characters"},
        {"::1:.2.3.4", 6,
         "Suspected IPv6 address string; Unexpected pattern of tokenizing characters"},
        {"::1.2.3.4.:", 6,
         "Suspected IPv6 address string; Unexpected pattern of tokenizing characters"},
        {"1:2:3:4:5:6:7", 15,
         "Suspected number of tokens 7 for IPv6 address string; Expecting 8"},
        {"1:2:3:4:5:6:7/64", 15,
         "Suspected number of tokens 8 for IPv6 address string; Expecting 9"},
        {"::1.2", 7, "Suspected number of dots 1 IPv6 address string; Expecting 0 or 3"},
        {"::1.2.3.4.5", 7, "Suspected number of dots 4 IPv6 address string; Expecting 0 or 3"},
        {"::ffff:192.168.1.300", 102, "Suspected token \"300\" for IPv6 address string"},
        {"::ff:1.2.3.4e", 101, "Suspected token \"4e\" for IPv6 address string"},
        {"::12345", 101, "Suspected token \"12345\" for IPv6 address string"},
        {"12345::", 101,
         "Suspected token \"12345\" for IPv6 address string; Maybe problem with mixed notation"},
        {"1:2:3:4:5.6.7.a", 101,
         "Suspected token \"a\" for IPv6 address string; Maybe problem with mixed notation"},
        {"1:2:3:4:5.6.7.256", 102,
         "Suspected token \"256\" for IPv6 address string; Maybe problem with mixed notation"},
        {"1.2.3.4::1", 8, "Suspected location of dots for IPv6 address string"},
        {"::1.2.3.4:5", 8, "Suspected location of dots for IPv6 address string"},
        // More groups than the address has room for.
        {"1:2:3:4:5:6:7:8:9::", 15,
         "Suspected number of groups 9 for IPv6 address string; Expecting at most 8"},
        {"::1:2:3:4:5:6:7:8:9", 15,
         "Suspected number of groups 9 for IPv6 address string; Expecting at most 8"},
        {"1:2:3:4:5::6:7:8:9", 15,
         "Suspected number of groups 9 for IPv6 address string; Expecting at most 8"},
    };
    return cases;
}

TEST_F(Ipv6TextTest, RefusedTextsGiveReasonAndMessage) {
    for (const Refused &c : refusedTexts()) {
        SCOPED_TRACE(c.text);
        clear_ipv6_err_text();
        Bytes address{};
        uint32_t reason = 0;
        EXPECT_EQ(is_ipv6_addr_str_valid(c.text.c_str(), &reason, address.data()), 0);
        EXPECT_EQ(reason, c.reason);
        EXPECT_STREQ(get_ipv6_err_text(), c.message);
    }
}

TEST_F(Ipv6TextTest, NullTextIsRefusedAndClearsTheAddress) {
    Bytes address;
    address.fill(0xAA);
    uint32_t reason = 0;
    EXPECT_EQ(is_ipv6_addr_str_valid(nullptr, &reason, address.data()), 0);
    EXPECT_EQ(reason, 1u);
    EXPECT_STREQ(get_ipv6_err_text(), "String NULL of IPv6 address string");
    EXPECT_EQ(hexOf(address), hexOf(Bytes{}));
}

TEST_F(Ipv6TextTest, LengthLimitIs127Characters) {
    // 127 characters pass the length check (and fail later on the long group).
    const std::string text = "::" + std::string(125, 'f');
    uint32_t reason = 0;
    Bytes address{};
    EXPECT_EQ(is_ipv6_addr_str_valid(text.c_str(), &reason, address.data()), 0);
    EXPECT_EQ(reason, 101u);
}

// ---- the message buffer ----

TEST_F(Ipv6TextTest, MessageStaysUntilClearedOrReplaced) {
    uint32_t reason = 0;
    Bytes address{};
    is_ipv6_addr_str_valid("1:::2", &reason, address.data());
    const std::string first = get_ipv6_err_text();
    ASSERT_FALSE(first.empty());

    // Acceptance does not clear it.
    EXPECT_EQ(is_ipv6_addr_str_valid("::1", &reason, address.data()), 1);
    EXPECT_EQ(get_ipv6_err_text(), first);

    // The next rejection replaces it whole.
    is_ipv6_addr_str_valid("::g", &reason, address.data());
    EXPECT_STREQ(get_ipv6_err_text(), "Unexpected char g (0x67) as part of IPv6 address string");

    clear_ipv6_err_text();
    EXPECT_STREQ(get_ipv6_err_text(), "");
}

// ---- hostile texts never write beyond the 16 bytes ----

// The address sits between guard bytes; the heap copy is exactly 16 bytes so
// that the sanitizer build reports any stray write.
struct Guarded {
    uint8_t before[16];
    uint8_t address[IPV6_ADDR_BYTES];
    uint8_t after[16];
};

void expectContained(const std::string &text, bool throughValidator) {
    SCOPED_TRACE(text);
    Guarded guarded;
    std::memset(&guarded, 0x5A, sizeof guarded);
    auto heap = std::make_unique<uint8_t[]>(IPV6_ADDR_BYTES);
    uint32_t reason = 0;
    uint32_t error = 0;
    if (throughValidator) {
        int valid = is_ipv6_addr_str_valid(text.c_str(), &reason, guarded.address);
        EXPECT_EQ(is_ipv6_addr_str_valid(text.c_str(), &reason, heap.get()), valid);
        if (valid == 0) {
            EXPECT_NE(reason, 0u);
            EXPECT_STRNE(get_ipv6_err_text(), "");
        }
    } else {
        tokenize_ipv6_addr_str(guarded.address, text.c_str(), &error);
        tokenize_ipv6_addr_str(heap.get(), text.c_str(), &error);
    }
    for (size_t i = 0; i < sizeof guarded.before; ++i) {
        ASSERT_EQ(guarded.before[i], 0x5A) << "byte " << i << " before the address";
        ASSERT_EQ(guarded.after[i], 0x5A) << "byte " << i << " after the address";
    }
}

std::vector<std::string> hostileTexts() {
    std::vector<std::string> texts = {
        "1:2:3:4:5:6:7:8:9::",
        "::1:2:3:4:5:6:7:8:9",
        "1:2:3:4:5::6:7:8:9",
        "1:2:3:4:5:6:7:8:9:10:11:12",
        "1::2::3::4::5",
        "::::::::",
        "ffffffffffffffff::",
        "::" + std::string(125, 'f'),
        std::string(127, 'f'),
        std::string(127, ':'),
        std::string(127, '/'),
        std::string(127, '.'),
        std::string(4096, '1'),
        "1.2.3.4.5.6.7.8::",
        "1.2.3.4:5:6:7:8::",
        "1.2.3.4::1.2.3.4",
        "::1.2.3.4:1.2.3.4",
        "1:2:3:4:5:6:7:1.2.3.4",
        "1:2:3:4:5::1.2.3.4/1.2",
        "::99999999999999999999.1.1.1",
        "::1.2.3.4/::",
        "1.2.3.4/::",
        "/1:2:3:4:5:6:7:8:9",
        "1:2:3:4:5:6:7:8/9:a:b",
        "::1.2.3.",
        "::1:2:3:4:5:6:7:8/64",
    };
    for (const Refused &c : refusedTexts()) {
        texts.push_back(c.text);
    }
    return texts;
}

TEST(Ipv6TextHostile, ValidatorStaysInsideTheAddress) {
    for (const std::string &text : hostileTexts()) {
        expectContained(text, true);
    }
    clear_ipv6_err_text();
}

// The tokenizer trusts its text to have passed the validator; fed directly it
// still refuses what does not fit.
TEST(Ipv6TextHostile, TokenizerStaysInsideTheAddress) {
    std::vector<std::string> texts = hostileTexts();
    texts.push_back("1:2:3:4:5:6:7:8:9:10:11:12:13:14:15:16:17");
    texts.push_back("1:2:3:4:5:6:7::1.2.3.4");
    texts.push_back("hello::world");
    for (const std::string &text : texts) {
        expectContained(text, false);
    }
    clear_ipv6_err_text();
}

TEST_F(Ipv6TextTest, TokenizerCountsADottedQuadAsTwoGroups) {
    Bytes address{};
    uint32_t error = 0;
    // Seven groups and a quad: nine, nothing written.
    EXPECT_EQ(tokenize_ipv6_addr_str(address.data(), "1:2:3:4:5:6:7::1.2.3.4", &error), 15u);
    EXPECT_EQ(error, 15u);
    EXPECT_EQ(hexOf(address), hexOf(Bytes{}));
    EXPECT_STREQ(get_ipv6_err_text(),
                 "Suspected number of groups 9 for IPv6 address string; Expecting at most 8");

    // Six and a quad fill the address exactly.
    EXPECT_EQ(tokenize_ipv6_addr_str(address.data(), "1:2:3:4:5:6::1.2.3.4", &error), 0u);
    EXPECT_EQ(hexOf(address), hexOf(fromGroups({1, 2, 3, 4, 5, 6, 0x0102, 0x0304})));

    // An empty text leaves zero and no error.
    address.fill(0xAA);
    EXPECT_EQ(tokenize_ipv6_addr_str(address.data(), "", &error), 0u);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(hexOf(address), hexOf(Bytes{}));
}

// ---- helpers of the validator ----

TEST(Ipv6TextHelpers, TokenCountSkipsEmptyPieces) {
    struct Case {
        const char *text;
        const char *delimiters;
        long count;
        uint32_t error;
    };
    const Case cases[] = {
        {nullptr, ":./", 0, 1},
        {"", ":./", 0, 1},
        {":::", ":./", 0, 0},
        {"::ffff:1.2.3.4/96", ":./", 6, 0},
        {"::ffff:1.2.3.4/96", ":", 2, 0},
        {"a,,b,", ",", 2, 0},
        {"abc", ",", 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        uint32_t error = 99;
        EXPECT_EQ(get_tokens_cnt(c.text, c.delimiters, &error), c.count);
        EXPECT_EQ(error, c.error);
    }
}

TEST(Ipv6TextHelpers, DotsMustBeTheLastThreeSeparatorsOfTheAddress) {
    struct Case {
        const char *pattern;
        int valid;
    };
    const Case cases[] = {
        {"::...", 1},  {":...", 1},   {"...", 1},   {"::.../", 1}, {"::.../:.", 1},
        {"...::", 0},  {":.:..", 0},  {"::..", 0},  {"::../.", 0}, {".::...", 0},
        {"", 0},       {nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern != nullptr ? c.pattern : "(null)");
        EXPECT_EQ(is_dots_location_valid(c.pattern), c.valid);
    }
}

// ---- the formatter ----

struct Formatted {
    std::array<uint16_t, 8> groups;
    const char *compact;
    const char *full;
};

const Formatted kFormatted[] = {
    {{0, 0, 0, 0, 0, 0, 0, 0}, "::", "::"},
    {{0, 0, 0, 0, 0, 0, 0, 1}, "::1", "::0001"},
    {{0xfe80, 0, 0, 0, 0, 0, 0, 0}, "fe80::", "fe80::"},
    // The first of two equal runs is written as "::".
    {{0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}, "2001:db8::1:0:0:1", "2001:0db8::0001:0000:0000:0001"},
    {{1, 0, 2, 0, 0, 3, 0, 0}, "1:0:2::3:0:0", "0001:0000:0002::0003:0000:0000"},
    // A single zero group is a run too.
    {{0, 1, 0, 1, 0, 1, 0, 1}, "::1:0:1:0:1:0:1", "::0001:0000:0001:0000:0001:0000:0001"},
    {{1, 2, 3, 4, 5, 6, 7, 0}, "1:2:3:4:5:6:7::", "0001:0002:0003:0004:0005:0006:0007::"},
    {{1, 2, 3, 4, 5, 6, 7, 8}, "1:2:3:4:5:6:7:8", "0001:0002:0003:0004:0005:0006:0007:0008"},
    {{0x00ab, 0x0a0b, 0xab00, 0xffff, 1, 0x10, 0x100, 0x1000},
     "ab:a0b:ab00:ffff:1:10:100:1000", "00ab:0a0b:ab00:ffff:0001:0010:0100:1000"},
    {{0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff},
     "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
};

TEST_F(Ipv6TextTest, FormatterWritesColonTextThatReadsBack) {
    for (const Formatted &c : kFormatted) {
        const Bytes address = fromGroups(c.groups);
        SCOPED_TRACE(c.compact);
        for (int full = 0; full <= 1; ++full) {
            char out[IPV6_ADDR_STR_SIZE + 8];
            std::memset(out, 'X', sizeof out);
            ipv6_addr_to_str(address.data(), full, out);
            EXPECT_STREQ(out, full != 0 ? c.full : c.compact);
            EXPECT_EQ(out[IPV6_ADDR_STR_SIZE], 'X');  // stays inside 40 bytes

            Bytes back{};
            uint32_t reason = 99;
            EXPECT_EQ(is_ipv6_addr_str_valid(out, &reason, back.data()), 1) << out;
            EXPECT_EQ(hexOf(back), hexOf(address)) << out;
        }
    }
}

}  // namespace
