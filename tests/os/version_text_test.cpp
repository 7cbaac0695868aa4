// The reader of dotted version texts.
#include "os/version_text.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(VersionText, ReadsUpToFourDotSeparatedDecimalFields) {
    struct Case {
        const char *text;
        int count;
        long field[OSS_VERSION_FIELD_COUNT];
    };
    const Case cases[] = {
        {"4.01.12.7", 4, {4, 1, 12, 7}},   // leading zeros are decimal
        {"2.0", 2, {2, 0, 0, 0}},          // missing fields are 0
        {"1.2.3.4.5", 4, {1, 2, 3, 4}},    // a fifth field is not read
        {"3.10b.4", 2, {3, 10, 0, 0}},     // a field not followed by '.' ends the text
        {"1..3", 1, {1, 0, 0, 0}},         // an empty field ends it too
        {"1 .2", 1, {1, 0, 0, 0}},
        {" 1. 2", 2, {1, 2, 0, 0}},        // blanks before a number are skipped
        {"1.+2.-3", 3, {1, 2, -3, 0}},     // each field may carry a sign
        {"0x10.2", 1, {0, 0, 0, 0}},       // decimal only
        {"-.1", 0, {0, 0, 0, 0}},
        {"abc", 0, {0, 0, 0, 0}},
        {"", 0, {0, 0, 0, 0}},
        {nullptr, 0, {0, 0, 0, 0}},
        {"99999999999999999999.1", 2, {LONG_MAX, 1, 0, 0}},  // held to the range of long
        {"-99999999999999999999.1", 2, {LONG_MIN, 1, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        const OSSVersionFields_t version = OSSReadVersionText(c.text);
        EXPECT_EQ(version.count, c.count);
        for (int i = 0; i < OSS_VERSION_FIELD_COUNT; ++i) EXPECT_EQ(version.field[i], c.field[i]) << i;
    }
}

}  // namespace
