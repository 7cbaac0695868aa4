// Version checks, the per-port adjustment of the port parameter table, and
// the text utilities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "hba/iutils.h"
#include "hba/version_checks.h"
#include "hba_test_support.h"

namespace {

using hbatest::TestPort;

// Checks three groups of library functions against fixed tables of input and expected answer. The
// version comparisons and the text utilities are called directly, with no setup beyond a TestPort
// where a model or boot code matters. The parameter table tests go through a fixture that lends
// the library its own rows, calls the adjustment for a chosen port and then reads the rows' flags
// back. The library keeps a pointer to those rows between calls, so the fixture has to register
// them before a test and withdraw them afterwards.
TEST(VersionChecks, FirmwareComparesFourNumbersInOrder) {
    struct Case {
        const char *firmware;
        const char *required;
        int older;
    };
    const Case cases[] = {
        {"2.0.0.5", "2.0.0.6", 1}, {"2.0.0.6", "2.0.0.6", 0}, {"2.0.1.0", "2.0.0.6", 0},
        {"3.0.0.0", "2.0.0.6", 0}, {"1.9.9.9", "2.0.0.6", 1}, {"2.0", "2.0.0.6", 1},
        {"2.1", "2.0.0.6", 0},     {"10.0.0.0", "9.9.9.9", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(hbaVersionCheck_FWSupports(c.firmware, c.required), c.older)
            << c.firmware << " vs " << c.required;
    }
    // A missing firmware text counts as older than the requirement.
    EXPECT_EQ(hbaVersionCheck_FWSupports(nullptr, "1.0.0.0"), 1);
}

// The version texts are read as "%d.%d.%d.%d" reads them, numbers past the
// range of int included: each comparison agrees with one made on what
// sscanf reads from the same texts.
TEST(VersionChecks, FirmwareTextsReadAsDecimalFieldsOfInt) {
    const char *const texts[] = {
        "1.0.0.0",      "1.0",          " 1. 2.3",      "1.-2.3.4",     "1.+2",
        "1 .2",         "1..3",         "1.2x.3",       "0x10.2",       "",
        "abc",          "-.1",          "2147483647.0", "2147483648.0", "-2147483649.5",
        "99999999999.3", "99999999999999999999.4", "4294967297.6", "1.2.3.4.5", "3.1.4.1",
    };
    // The four fields start at zero because sscanf leaves those it does not reach untouched.
    // "1.2x.3" stops at the x and gives 1, 2, 0, 0; "0x10.2" gives only zeros, since %d reads the
    // 0 and the x does not match the dot.
    auto scanned = [](const char *text) {
        std::vector<int> n(4, 0);
        std::sscanf(text, "%d.%d.%d.%d", &n[0], &n[1], &n[2], &n[3]);
        return n;
    };
    // Pairs every text with every text, itself included: 20 by 20 makes 400 comparisons.
    for (const char *firmware : texts) {
        for (const char *required : texts) {
            const std::vector<int> f = scanned(firmware);
            const std::vector<int> r = scanned(required);
            const int older = std::lexicographical_compare(f.begin(), f.end(), r.begin(), r.end());
            EXPECT_EQ(hbaVersionCheck_FWSupports(firmware, required), older)
                << "\"" << firmware << "\" vs \"" << required << "\"";
        }
    }
    // The boot-code check reads the first two fields the same way.
    EXPECT_EQ(hbaVersionCheck_BootcodeSupports(-2147483648, 0, "2147483648.0"), 0);
    // The blank before a number is skipped, so "1. 1" is 1.1 and boot code 1.0 is older.
    EXPECT_EQ(hbaVersionCheck_BootcodeSupports(1, 0, "1. 1"), 1);
    // With no required text there is nothing to be older than, and the answer is 0.
    EXPECT_EQ(hbaVersionCheck_BootcodeSupports(0, 0, nullptr), 0);
}

// The minor number is read as decimal, so "1.04" means minor 4. It counts only when the majors are
// equal: 2.0 passes although 0 is below 4, and 0.9 fails although 9 is above it.
TEST(VersionChecks, BootcodeComparesMajorThenMinor) {
    EXPECT_EQ(hbaVersionCheck_BootcodeSupports(1, 3, "1.04"), 1);
    EXPECT_EQ(hbaVersionCheck_BootcodeSupports(1, 4, "1.04"), 0);
    EXPECT_EQ(hbaVersionCheck_BootcodeSupports(2, 0, "1.04"), 0);
    EXPECT_EQ(hbaVersionCheck_BootcodeSupports(0, 9, "1.04"), 1);
}

TEST(VersionChecks, DhcpBootNeedsALaterChipAndBootCode104) {
    TestPort port;
    port.entry.BootcodeInfo.BootcodeData.MajorVer = 1;
    port.entry.BootcodeInfo.BootcodeData.MinorVer = 4;
    // For these two models the answer is the XRM_MODEL_7300 constant even with boot code 1.4, and
    // also when the model passed was 0x8250. Callers must therefore treat any nonzero value as a
    // refusal, not just 1.
    EXPECT_EQ(hbaVersionCheck_BootcodeDhcpWithModel(XRM_MODEL_7300, &port.entry), XRM_MODEL_7300);
    EXPECT_EQ(hbaVersionCheck_BootcodeDhcpWithModel(0x8250, &port.entry), XRM_MODEL_7300);
    EXPECT_EQ(hbaVersionCheck_BootcodeDhcpWithModel(XRM_MODEL_7320, &port.entry), 0u);
    EXPECT_EQ(hbaVersionCheck_BootcodeDhcpWithModel(0x8241, &port.entry), 0u);
    port.entry.BootcodeInfo.BootcodeData.MinorVer = 3;
    // A model that can do it but has boot code 1.3 gets 1, distinct from the answer for an
    // unsuitable model.
    EXPECT_EQ(hbaVersionCheck_BootcodeDhcpWithModel(XRM_MODEL_7330, &port.entry), 1u);
    EXPECT_EQ(hbaVersionCheck_BootcodeDhcp(nullptr), 103u);
    // The variant without a model argument takes it from the port entry, which still holds boot
    // code 1.3 here.
    port.entry.hbaModel = XRM_MODEL_7330;
    EXPECT_EQ(hbaVersionCheck_BootcodeDhcp(&port.entry), 1u);
}

// A port parameter table of 117 rows: the VLAN/ZIO rows in groups 0x800,
// rows 72 to 76 IPv6 rows (0x8000 / 0x10000 / 0x20000), the rest 0x400.
class ParamTableAdjustment : public ::testing::Test {
protected:
    static constexpr uint32_t kRows = 117;
    void SetUp() override {
        // One extra row holds the end marker written below.
        rows_.resize(kRows + 1);
        for (uint32_t i = 0; i < kRows; ++i) {
            rows_[i] = paramEntry_t{};
            rows_[i].id = i;
            rows_[i].name = i == 11 ? "AFW_Delayed_Ack" : "row";
            rows_[i].flags = 0x400;
        }
        // The extra bit 0x200000 lies outside the group bit, so the later checks show that a row
        // returns with all its flags and not just its group.
        for (uint32_t row : {9u, 20u, 21u, 23u, 69u}) rows_[row].flags = 0x800 | 0x200000;
        rows_[72].flags = 0x8000 | 0x800000;
        rows_[73].flags = 0x10000;
        rows_[74].flags = 0x20000 | 0x2;
        rows_[kRows] = paramEntry_t{};
        rows_[kRows].id = PARAM_END_ID;
        // The library works on this vector's storage directly, so rows_ must not be resized while
        // a test runs.
        hbaVersionCheck_setParamTable(rows_.data());
    }
    // Withdraws the table before rows_ is destroyed, or the library would be left with a dangling
    // pointer.
    void TearDown() override { hbaVersionCheck_setParamTable(nullptr); }

    // Describes a port and adjusts the table for it. Repeated calls in one test act on rows
    // already changed by the previous call, which is how hiding and restoring are both exercised.
    void select(uint32_t model, const char *firmware, int ipv6) {
        port_.entry.hbaModel = model;
        std::snprintf(port_.entry.PortalInfo.FWVersion, sizeof port_.entry.PortalInfo.FWVersion,
                      "%s", firmware);
        port_.entry.IPv6Supported = ipv6;
        hbaVersionCheck_SetHBAParams(&port_.entry);
    }
    bool vlanZioShown() const {
        for (uint32_t row : {9u, 20u, 21u, 23u, 69u}) {
            if (rows_[row].flags != (0x800u | 0x200000u)) return false;
        }
        return true;
    }
    // Not the negation of vlanZioShown: a mixture of shown and hidden rows fails both.
    bool vlanZioHidden() const {
        for (uint32_t row : {9u, 20u, 21u, 23u, 69u}) {
            if (rows_[row].flags != HBA_ROW_HIDDEN) return false;
        }
        return true;
    }
    bool ipv6Shown() const {
        return rows_[72].flags == (0x8000u | 0x800000u) && rows_[73].flags == 0x10000u &&
               rows_[74].flags == (0x20000u | 0x2u);
    }
    bool ipv6Hidden() const {
        return rows_[72].flags == HBA_ROW_HIDDEN && rows_[73].flags == HBA_ROW_HIDDEN &&
               rows_[74].flags == HBA_ROW_HIDDEN;
    }

    testsupport::TraceCapture capture_{100};
    std::vector<paramEntry_t> rows_;
    TestPort port_;
};

TEST_F(ParamTableAdjustment, VlanAndZioRowsFollowChipAndFirmware) {
    select(XRM_MODEL_7300, "1.2.0.14", 0);
    EXPECT_TRUE(vlanZioHidden());
    select(XRM_MODEL_7330, "3.0.1.40", 1);
    EXPECT_TRUE(vlanZioShown());
    select(XRM_MODEL_7320, "2.0.0.5", 0);
    EXPECT_TRUE(vlanZioHidden());
    select(XRM_MODEL_7320, "2.0.0.6", 0);
    EXPECT_TRUE(vlanZioShown());
    select(0x8242, "4.1.12.7", 1);
    EXPECT_TRUE(vlanZioShown());
    EXPECT_EQ(rows_[10].flags, 0x400u);  // other rows untouched
}

TEST_F(ParamTableAdjustment, IPv6RowsDisappearAndComeBackWithTheirGroups) {
    select(XRM_MODEL_7330, "3.0.1.40", 0);
    EXPECT_TRUE(ipv6Hidden());
    // Row 75 follows the hidden rows directly but carries 0x400, so it stays.
    EXPECT_EQ(rows_[75].flags, 0x400u);
    select(XRM_MODEL_7330, "3.0.1.40", 1);
    EXPECT_TRUE(ipv6Shown());
    // Called directly with no port, the function hides the rows, just as for a port without IPv6.
    IPv6_FWSupportsSetNOGroup(rows_.data(), nullptr);
    EXPECT_TRUE(ipv6Hidden());
}

TEST_F(ParamTableAdjustment, ReadOnlyMarkByRowName) {
    EXPECT_EQ(hbaVersionCheck_markRowReadOnly("AFW_Delayed_Ack"), 0u);
    EXPECT_NE(rows_[11].type & PARAM_TYPE_READ_ONLY, 0u);
    EXPECT_EQ(hbaVersionCheck_markRowReadOnly("No_Such_Row"), 100u);
    hbaVersionCheck_SetHBAParams(nullptr);  // traced, nothing changes
    EXPECT_NE(capture_.text().find("hba is NULL in hbaVersionCheck_SetHBAParams"),
              std::string::npos);
}

// ---- Text utilities --------------------------------------------------------------

TEST(TextUtilities, VersionTextsFormatAsXYYZZ) {
    struct Case {
        const char *text;
        const char *formatted;
    };
    // Second and third fields are padded to two digits and a fourth is dropped; a missing third
    // becomes 00. Texts with five fields or a negative number come back unchanged.
    const Case cases[] = {
        {"4.01.12.7", "4.01.12"}, {"2.1", "2.01.00"},     {"1.2.3.4.5", "1.2.3.4.5"},
        {"3.0.1.40", "3.00.01"},  {"5.-1.2", "5.-1.2"},   {"", ""},
        {"...", "0.00.00"},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(iutils_format_str_x_yy_xxx(c.text), c.formatted) << c.text;
    }
    EXPECT_STREQ(iutils_format_str_x_yy_xxx(nullptr), "");
    EXPECT_STREQ(iutils_get_trimmed_fw_version(nullptr), "");
    EXPECT_STREQ(iutils_get_trimmed_fw_version("4.1.12.7"), "4.01.12");

    TestPort port;
    port.entry.hbaModel = XRM_MODEL_7330;
    // The result depends on the model: this one keeps all four fields, while 0x8240 or no port at
    // all gives the short form.
    EXPECT_STREQ(iutils_get_trimmed_fw_version_v2("3.0.1.40", &port.entry), "3.0.1.40");
    port.entry.hbaModel = 0x8240;
    EXPECT_STREQ(iutils_get_trimmed_fw_version_v2("4.1.12.7", &port.entry), "4.01.12");
    EXPECT_STREQ(iutils_get_trimmed_fw_version_v2("4.1.12.7", nullptr), "4.01.12");
    EXPECT_STREQ(iutils_get_trimmed_fw_version_v2(nullptr, &port.entry), "");

    iutilsVersion_t v{};
    // Returns 0 on success; count tells how many fields the text held.
    EXPECT_EQ(iutils_getVersionFromVerString(&v, "7.8.9"), 0);
    EXPECT_EQ(v.count, 3);
    EXPECT_EQ(v.third, 9);
    EXPECT_EQ(iutils_getVersionFromVerString(nullptr, "1.2"), 1);
    EXPECT_EQ(iutils_getVersionFromVerString(&v, ""), 1);
}

TEST(TextUtilities, HexTexts) {
    EXPECT_EQ(iutils_is_hex_str(""), 0u);
    EXPECT_EQ(iutils_is_hex_str("0aF9"), 0u);
    EXPECT_EQ(iutils_is_hex_str("abc"), 100u);  // odd length
    EXPECT_EQ(iutils_is_hex_str("zz"), 100u);
    // The longest accepted text is 198 digits; the next even length, 200, is refused.
    EXPECT_EQ(iutils_is_hex_str(std::string(198, 'a').c_str()), 0u);  // 99 bytes
    EXPECT_EQ(iutils_is_hex_str(std::string(200, 'a').c_str()), 100u);
    EXPECT_EQ(iutils_is_hex_str(nullptr), 100u);

    uint8_t out[3] = {0xEE, 0xEE, 0xEE};
    EXPECT_EQ(iutils_hexstr_to_bin("a1B2", out, 2), 100u);  // only 1 byte fits
    // The buffer needs one byte more than the text decodes to, here 2 + 1, and that last byte is
    // set to zero.
    EXPECT_EQ(iutils_hexstr_to_bin("a1B2", out, 3), 0u);
    EXPECT_EQ(out[0], 0xA1);
    EXPECT_EQ(out[1], 0xB2);
    EXPECT_EQ(out[2], 0x00);
    EXPECT_EQ(iutils_hexstr_to_bin("a1B", out, 3), 100u);
    EXPECT_EQ(out[0], 0x00);  // cleared even on failure
    EXPECT_EQ(iutils_hexstr_to_bin("a1", nullptr, 3), 100u);
    EXPECT_EQ(iutils_hexstr_to_bin("a1", out, 0), 100u);

    uint32_t error = 0;
    EXPECT_EQ(iutils_hexpair_to_byte("7f", &error), 0x7F);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(iutils_hexpair_to_byte("7", &error), 0);
    EXPECT_EQ(error, 100u);
    // Reset so that the 100 checked below can only come from the "g0" call.
    error = 0;
    iutils_hexpair_to_byte("g0", &error);
    EXPECT_EQ(error, 100u);
}

TEST(TextUtilities, SmallTexts) {
    EXPECT_EQ(iutils_str_equal_nocase(nullptr, nullptr), 1);
    EXPECT_EQ(iutils_str_equal_nocase("", ""), 1);
    EXPECT_EQ(iutils_str_equal_nocase("AbC", "aBc"), 1);
    EXPECT_EQ(iutils_str_equal_nocase("abc", "abcd"), 0);
    EXPECT_EQ(iutils_str_equal_nocase("abc", nullptr), 0);
    EXPECT_STREQ(iutils_bool_to_str(0), "false");
    EXPECT_STREQ(iutils_bool_to_str(7), "true");
    EXPECT_STREQ(iutils_yes_no_str(0), "No");
    EXPECT_STREQ(iutils_yes_no_str(1), "Yes");

    const uint8_t address[16] = {192, 168, 0, 1};
    const auto *copy = static_cast<const uint8_t *>(iutils_copy_to_static_buf(address, 16));
    EXPECT_NE(copy, address);
    EXPECT_EQ(std::memcmp(copy, address, 16), 0);
    EXPECT_EQ(copy[16], 0);
    // At 128 bytes the input pointer itself comes back instead of a copy, so such a result lives
    // only as long as the caller's data.
    const std::string big(128, 'x');
    EXPECT_EQ(iutils_copy_to_static_buf(big.data(), big.size()), big.data());
}

}  // namespace
