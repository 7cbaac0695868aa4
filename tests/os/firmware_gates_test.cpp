// Dotted firmware-version compare and the minimum-version gates of the
// adapter families.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "os/chip_ids.h"
#include "os/firmware_gates.h"

namespace {

constexpr uint32_t kUnknownChip = 0x1234;

TEST(FwVersionCompare, ComparesFieldByFieldMajorFirst) {
    struct Case {
        const char *version;
        int major, minor, sub, build;
        int older;
    };
    const Case cases[] = {
        {"2.0.0.5", 2, 0, 0, 6, 1},
        {"2.0.0.6", 2, 0, 0, 6, 0},   // equal is not older
        {"2.0.1.0", 2, 0, 0, 6, 0},   // a later field never outweighs an earlier one
        {"3.0.0.0", 2, 0, 0, 6, 0},
        {"1.99.99.99", 2, 0, 0, 0, 1},
        {"10.0.0.0", 9, 99, 99, 99, 0},  // numbers, not text
        {"1.10", 1, 9, 0, 0, 0},
        {nullptr, 0, 0, 0, 0, 1},        // no version counts as older
        // Missing fields count as 0.
        {"1.0", 1, 0, 0, 0, 0},
        {"1.0", 1, 0, 0, 1, 1},
        {"2", 1, 99, 99, 99, 0},
        {"", 0, 0, 0, 0, 0},
        {"", 0, 0, 0, 1, 1},
        {"abc", 0, 0, 0, 1, 1},
        {"4.01.12.7", 4, 1, 12, 7, 0},   // leading zeros are decimal
        {"1.2.3.4.5", 1, 2, 3, 4, 0},    // a fifth field is ignored
        {"1.2x.3", 1, 2, 3, 0, 1},       // reading stops at the first non-number
        {"99999999999.0.0.0", INT_MAX, 0, 0, 0, 0},  // too large reads as the largest
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version ? c.version : "(null)");
        EXPECT_EQ(OSSIsFwVersionOlder(c.version, c.major, c.minor, c.sub, c.build), c.older)
            << c.major << "." << c.minor << "." << c.sub << "." << c.build;
    }
}

TEST(FwVersionCompare, Below2_1_2) {
    struct Case {
        const char *version;
        int below;
    };
    const Case cases[] = {
        {"2.1.1.99", 1}, {"2.1.2", 0}, {"2.1.2.0", 0}, {"2.2", 0}, {"3", 0}, {"0.9", 1}, {nullptr, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version ? c.version : "(null)");
        EXPECT_EQ(OSSIsFwBelow2_1_2(c.version), c.below);
    }
}

// 0x8243 is the telling neighbour: a test that masked off the two lowest bits would accept it
// along with 0x8240 to 0x8242.
TEST(ChipIds, K7QFamilyIsExactlyItsThreeIds) {
    EXPECT_TRUE(ossIsK7QChip(0x8240));
    EXPECT_TRUE(ossIsK7QChip(0x8241));
    EXPECT_TRUE(ossIsK7QChip(0x8242));
    EXPECT_FALSE(ossIsK7QChip(0x8243));
    EXPECT_FALSE(ossIsK7QChip(ossChipModel7300));
    EXPECT_FALSE(ossIsK7QChip(ossChipModel7320));
    EXPECT_FALSE(ossIsK7QChip(ossChipModel7330));
}

TEST(FirmwareGates, VersionTextGatesPerChip) {
    using Gate = int (*)(const char *, uint32_t);
    struct Case {
        // The three gates share one signature and one table, so the name travels with the pointer
        // to tell failing rows apart.
        const char *gateName;
        Gate gate;
        const char *version;
        uint32_t chip;
        int expected;
    };
    const Case cases[] = {
        // First generation below 1.1: only the 7300 chip is ever reported.
        {"FirstGenBelow1_1", OSSIsFirstGenFwBelow1_1, "1.0.0.99", ossChipModel7300, 1},
        {"FirstGenBelow1_1", OSSIsFirstGenFwBelow1_1, "0.9.9.9", ossChipModel7300, 1},
        {"FirstGenBelow1_1", OSSIsFirstGenFwBelow1_1, "1.1", ossChipModel7300, 0},
        {"FirstGenBelow1_1", OSSIsFirstGenFwBelow1_1, "2.0.0.0", ossChipModel7300, 0},
        {"FirstGenBelow1_1", OSSIsFirstGenFwBelow1_1, nullptr, ossChipModel7300, 1},
        {"FirstGenBelow1_1", OSSIsFirstGenFwBelow1_1, nullptr, ossChipModel7320, 0},
        {"FirstGenBelow1_1", OSSIsFirstGenFwBelow1_1, "0.1", ossChipModel7330, 0},
        {"FirstGenBelow1_1", OSSIsFirstGenFwBelow1_1, nullptr, 0x8240, 0},
        {"FirstGenBelow1_1", OSSIsFirstGenFwBelow1_1, "0.0", kUnknownChip, 0},

        // Boot-code update.
        {"DeniesBootcodeUpdate", OSSFwDeniesBootcodeUpdate, "1.0.0.5", ossChipModel7300, 1},
        {"DeniesBootcodeUpdate", OSSFwDeniesBootcodeUpdate, "1.0.0.6", ossChipModel7300, 0},
        {"DeniesBootcodeUpdate", OSSFwDeniesBootcodeUpdate, "1.0.1", ossChipModel7300, 0},
        {"DeniesBootcodeUpdate", OSSFwDeniesBootcodeUpdate, nullptr, ossChipModel7300, 1},
        {"DeniesBootcodeUpdate", OSSFwDeniesBootcodeUpdate, "0.9.9.9", ossChipModel7320, 1},
        {"DeniesBootcodeUpdate", OSSFwDeniesBootcodeUpdate, "1.0.0.0", ossChipModel7320, 0},
        {"DeniesBootcodeUpdate", OSSFwDeniesBootcodeUpdate, nullptr, ossChipModel7320, 1},
        {"DeniesBootcodeUpdate", OSSFwDeniesBootcodeUpdate, "0.0.0.0", ossChipModel7330, 0},
        {"DeniesBootcodeUpdate", OSSFwDeniesBootcodeUpdate, nullptr, ossChipModel7330, 0},
        {"DeniesBootcodeUpdate", OSSFwDeniesBootcodeUpdate, "9.9.9.9", kUnknownChip, 1},
        {"DeniesBootcodeUpdate", OSSFwDeniesBootcodeUpdate, "0.0", 0x8240, 0},
        {"DeniesBootcodeUpdate", OSSFwDeniesBootcodeUpdate, "0.0", 0x8241, 0},
        {"DeniesBootcodeUpdate", OSSFwDeniesBootcodeUpdate, nullptr, 0x8242, 0},

        // Boot-target edit.
        {"DeniesBootTgtEdit", OSSFwDeniesBootTgtEdit, "1.0.0.8", ossChipModel7300, 1},
        {"DeniesBootTgtEdit", OSSFwDeniesBootTgtEdit, "1.0.0.9", ossChipModel7300, 0},
        {"DeniesBootTgtEdit", OSSFwDeniesBootTgtEdit, "1.0.0.6", ossChipModel7300, 1},
        {"DeniesBootTgtEdit", OSSFwDeniesBootTgtEdit, "0.99", ossChipModel7320, 1},
        {"DeniesBootTgtEdit", OSSFwDeniesBootTgtEdit, "1.0", ossChipModel7320, 0},
        {"DeniesBootTgtEdit", OSSFwDeniesBootTgtEdit, nullptr, ossChipModel7330, 0},
        {"DeniesBootTgtEdit", OSSFwDeniesBootTgtEdit, "9.9.9.9", kUnknownChip, 1},
        {"DeniesBootTgtEdit", OSSFwDeniesBootTgtEdit, nullptr, 0x8241, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.gateName << " version "
                                        << (c.version ? c.version : "(null)") << " chip 0x"
                                        << std::hex << c.chip);
        EXPECT_EQ(c.gate(c.version, c.chip), c.expected);
    }
}

// Two numbers are compared here instead of a text, major first: 0.99 is too old for the 7300
// because 0 < 1, and 2.0 is new enough although its minor is below 6.
TEST(FirmwareGates, BootcodeTooOldPerChip) {
    struct Case {
        int major, minor;
        uint32_t chip;
        int expected;
    };
    const Case cases[] = {
        {1, 5, ossChipModel7300, 1},  {1, 6, ossChipModel7300, 0}, {0, 99, ossChipModel7300, 1},
        {2, 0, ossChipModel7300, 0},  {0, 9, ossChipModel7320, 1}, {1, 0, ossChipModel7320, 0},
        {0, 0, ossChipModel7330, 0},  {0, 0, kUnknownChip, 0},     {0, 0, 0x8240, 0},
    };
    for (const Case &c : cases) {
        // std::hex stays in force for later numbers, so the decimal version goes into the message
        // before it.
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << " chip 0x" << std::hex
                                        << c.chip);
        EXPECT_EQ(OSSBootcodeFwTooOld(c.major, c.minor, c.chip), c.expected);
    }
}

}  // namespace
