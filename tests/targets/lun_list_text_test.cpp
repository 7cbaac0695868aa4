// The LUN-number list text and the world-wide LUN name text: what fits a
// short buffer, the trailing comma, the bounds on a name's length.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hba/port_table.h"
#include "narl/narl.h"
#include "targets/lun_listing.h"

namespace {

std::vector<LUNENTRY> lunsNumbered(std::initializer_list<uint16_t> numbers) {
    std::vector<LUNENTRY> luns;
    for (uint16_t n : numbers) {
        LUNENTRY lun{};
        lun.LunNum = n;
        luns.push_back(lun);
    }
    return luns;
}

TEST(LunListText, TheEstimateAndTheListAgreeAndAShortBufferKeepsWhatFits) {
    // The numbers have 1, 1, 3 and 5 digits, so the estimate is 10 digits plus a comma after each
    // of the four: 14. The finished text drops the last comma, so it takes 13 characters and a
    // terminator.
    const std::vector<LUNENTRY> luns = lunsNumbered({0, 7, 300, 16385});
    int32_t length = -1;
    ASSERT_EQ(estimate_buff_len_before_buildLunList(4, luns.data(), &length), 0u);
    EXPECT_EQ(length, 14);  // "0,7,300,16385,"
    struct Case {
        size_t size;
        const char *text;
    };
    // Size 8 holds the seven characters of "0,7,300" and the terminator; size 6 cuts inside a
    // number and leaves 300 as 3; size 1 has room for the terminator alone. The status is 0 in
    // each case, so it does not tell a caller that the text was cut.
    for (const Case &c : {Case{64, "0,7,300,16385"}, Case{15, "0,7,300,16385"},
                          Case{8, "0,7,300"}, Case{6, "0,7,3"}, Case{1, ""}}) {
        SCOPED_TRACE(c.size);
        // Eight guard bytes past the size handed over must still be 'x' afterwards, which catches
        // a terminator written one past the end.
        std::vector<char> buffer(c.size + 8, 'x');
        ASSERT_EQ(buildLunList_v2(buffer.data(), c.size, 4, luns.data()), 0u);
        EXPECT_STREQ(buffer.data(), c.text);
        for (size_t i = c.size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 'x') << i;
    }
}

TEST(LunListText, MissingPointersAndNegativeCountsAreRefused) {
    const std::vector<LUNENTRY> luns = lunsNumbered({1});
    int32_t length = 0;
    char buffer[8];
    EXPECT_EQ(estimate_buff_len_before_buildLunList(1, nullptr, &length), NARL_STATUS_CORE_ERR_INV);
    EXPECT_EQ(estimate_buff_len_before_buildLunList(1, luns.data(), nullptr), NARL_STATUS_CORE_ERR_INV);
    EXPECT_EQ(estimate_buff_len_before_buildLunList(-1, luns.data(), &length), NARL_STATUS_CORE_ERR_INV);
    EXPECT_EQ(buildLunList_v2(nullptr, 8, 1, luns.data()), NARL_STATUS_CORE_ERR_INV);
    EXPECT_EQ(buildLunList_v2(buffer, 8, -1, luns.data()), NARL_STATUS_CORE_ERR_INV);
}

TEST(LunListText, TheNameTextHasAtMost32BytesInUpperCaseHex) {
    uint8_t bytes[40];
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i);
    EXPECT_STREQ(HBATGT_WWULNToStr(bytes, 0), "");
    EXPECT_STREQ(HBATGT_WWULNToStr(bytes, 3), "A0-A1-A2");
    // The bytes count up from A0, so the 32nd is BF, and ending there shows that the last eight of
    // the 40 were left out. 32 pairs and 31 dashes make 95 characters.
    const std::string full = HBATGT_WWULNToStr(bytes, 40);
    EXPECT_EQ(full.size(), 32u * 3 - 1);
    EXPECT_EQ(full.substr(full.size() - 2), "BF");
}

TEST(LunListText, TheArrayThatCannotBeAskedIsNotAsked) {
    HBATGT_WWULNRequest request{};
    EXPECT_EQ(HBATGT_UpdateTargetWithOEMParameters(&request), 0u);
    EXPECT_EQ(request.requested, 1);
    EXPECT_EQ(request.designatorOffset, 8u);
    std::strcpy(request.vendor, "NESK    ");
    std::strcpy(request.product, "TK540-XYZ");
    // The same request goes in again, so requested must be cleared from the 1 the first call left.
    EXPECT_EQ(HBATGT_UpdateTargetWithOEMParameters(&request), 0u);
    EXPECT_EQ(request.requested, 0);
    EXPECT_EQ(HBATGT_UpdateTargetWithOEMParameters(nullptr), NARL_STATUS_CORE_ERR_INV);
}

}  // namespace
