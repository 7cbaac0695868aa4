// The bounded copies between fixed-width fields and NUL-terminated texts.
#include "core/fixed_field.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// A field of four bytes followed by other bytes of the record, so that a
// copy that reads past the field shows.
struct Record {
    char field[4];
    char next[4];
};

Record recordWith(const char (&bytes)[5]) {
    Record record;
    std::memcpy(record.field, bytes, 4);
    std::memcpy(record.next, "XYZ", 4);
    return record;
}

TEST(FixedFieldText, StopsAtTheFieldWidthWhenTheAdapterLeftNoTerminator) {
    Record record = recordWith("ABCD");
    EXPECT_STREQ(core::fixedFieldText(record.field).text, "ABCD");
    std::memcpy(record.field, "AB\0D", 4);
    EXPECT_STREQ(core::fixedFieldText(record.field).text, "AB");
    EXPECT_EQ(core::fixedFieldLength(record.field, sizeof record.field), 2u);
    EXPECT_EQ(core::fixedFieldLength(nullptr, 4), 0u);
}

TEST(FixedFieldToText, TakesTheSmallestOfFieldLimitAndBuffer) {
    const Record record = recordWith("ABCD");
    struct Case {
        size_t bufferSize;
        size_t maxChars;
        const char *text;
    };
    const Case cases[] = {
        {8, SIZE_MAX, "ABCD"},  // the field's width
        {8, 2, "AB"},           // the limit
        {3, SIZE_MAX, "AB"},    // the buffer, with room for the terminator
        {1, SIZE_MAX, ""},
        {8, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bufferSize << " " << c.maxChars);
        char buffer[8];
        std::memset(buffer, '#', sizeof buffer);
        const size_t copied =
            core::fixedFieldToText(buffer, c.bufferSize, record.field, sizeof record.field, c.maxChars);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(copied, std::strlen(c.text));
        // The bytes after the terminator are left as they were.
        for (size_t i = copied + 1; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << i;
    }
}

TEST(FixedFieldToText, WithoutFieldOrBuffer) {
    char buffer[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(core::fixedFieldToText(buffer, sizeof buffer, nullptr, 4), 0u);
    EXPECT_STREQ(buffer, "");
    buffer[0] = '#';
    EXPECT_EQ(core::fixedFieldToText(buffer, 0, "text", 4), 0u);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(core::fixedFieldToText(nullptr, 4, "text", 4), 0u);
}

TEST(FixedFieldToText, ArrayFormsTakeTheirSizes) {
    const Record record = recordWith("ABCD");
    char wide[8];
    EXPECT_EQ(core::fixedFieldToText(wide, record.field), 4u);
    EXPECT_STREQ(wide, "ABCD");
    char narrow[3];
    EXPECT_EQ(core::fixedFieldToText(narrow, record.field), 2u);
    EXPECT_STREQ(narrow, "AB");
    EXPECT_EQ(core::fixedFieldToText(wide, record.field, 1), 1u);
    EXPECT_STREQ(wide, "A");
}

TEST(TextToFixedField, ClearsTheFieldAndMayFillItWithoutTerminator) {
    struct Case {
        const char *text;
        size_t maxChars;
        const char expected[4];
        size_t copied;
    };
    const Case cases[] = {
        {"AB", SIZE_MAX, {'A', 'B', 0, 0}, 2},
        {"ABCDEF", SIZE_MAX, {'A', 'B', 'C', 'D'}, 4},  // cut to the field, no terminator
        {"ABCDEF", 3, {'A', 'B', 'C', 0}, 3},
        {"", SIZE_MAX, {0, 0, 0, 0}, 0},
        {nullptr, SIZE_MAX, {0, 0, 0, 0}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(no text)");
        Record record = recordWith("wxyz");
        EXPECT_EQ(core::textToFixedField(record.field, sizeof record.field, c.text, c.maxChars),
                  c.copied);
        EXPECT_EQ(std::memcmp(record.field, c.expected, sizeof record.field), 0);
        EXPECT_STREQ(record.next, "XYZ");  // nothing written past the field
    }
    // The text is read no further than the limit: an unterminated source.
    const char source[2] = {'Q', 'R'};
    Record record = recordWith("wxyz");
    EXPECT_EQ(core::textToFixedField(record.field, sizeof record.field, source, sizeof source), 2u);
    EXPECT_EQ(std::memcmp(record.field, "QR\0\0", 4), 0);
}

}  // namespace
