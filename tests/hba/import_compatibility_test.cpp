// The settings groups an import may move between two adapter models.
#include "hba/import_compatibility.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "xrm/xrm_families.h"

namespace {

// Short names keep each table row readable as source, target and requested letters; the two K7Q
// chips stand for one family and give the same results from a 7300 source.
constexpr uint32_t k7300 = XRM_MODEL_7300;
constexpr uint32_t k7320 = XRM_MODEL_7320;
constexpr uint32_t k7330 = XRM_MODEL_7330;
constexpr uint32_t kK7Q0 = XRM_K7Q_CHIP_ID_0;
constexpr uint32_t kK7Q2 = XRM_K7Q_CHIP_ID_2;
constexpr uint32_t kZelvra = XRM_ZELVRA_ADAPTER_DEVICE_ID_FIRST;

// groups holds one letter per settings group, and "A" asks for all that the pair permits. A pair
// of equal models hands "A" back unexpanded.
struct ImportCase {
    uint32_t source;
    uint32_t target;
    const char *groups;
    uint32_t status;
    const char *expected;
};

TEST(ImportableGroups, FollowTheTableOfModelPairs) {
    // The result keeps the order of the request: 7330 to 7320 permits H, I, C and B, so "CNIH"
    // loses its N and comes back as "CIH", not "HIC".
    const ImportCase cases[] = {
        // The same model keeps the groups as given.
        {k7330, k7330, "A", 0, "A"},
        {k7300, k7300, "HFB", 0, "HFB"},
        {kK7Q0, kK7Q0, "A", 0, "A"},
        // First generation to the later models: no F, no B.
        {k7300, k7320, "A", 0, "HNITC"},
        {k7300, k7330, "HFNITCB", 0, "HNITC"},
        {k7300, kK7Q0, "BF", 0, ""},
        {k7300, kK7Q2, "A", 0, "HNITC"},
        // 7320 sources.
        {k7320, k7300, "A", 0, "HNITC"},
        {k7320, k7330, "A", 0, "HNITCB"},
        {k7320, kK7Q2, "FB", 0, "B"},
        // 7330 sources.
        {k7330, k7300, "A", 0, "HIC"},
        {k7330, kK7Q0, "A", 0, "HIC"},
        {k7330, k7320, "A", 0, "HICB"},
        {k7330, k7320, "CNIH", 0, "CIH"},
        // Pairs the import does not know.
        {kK7Q0, k7330, "A", 100, ""},
        {kK7Q0, kK7Q2, "A", 100, ""},
        {k7330, kZelvra, "A", 100, ""},
        {kZelvra, k7330, "H", 100, ""},
    };
    for (const ImportCase &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.source << " -> " << c.target << " "
                                        << c.groups);
        char out[12];
        // The fill leaves no terminator in the buffer, so the string compare holds only if the
        // call writes one itself, also when it returns 100.
        std::memset(out, '?', sizeof out);
        EXPECT_EQ(HBA_getImportableGroups(c.source, c.target, c.groups, out, sizeof out),
                  c.status);
        EXPECT_STREQ(out, c.expected);
    }
}

TEST(ImportableGroups, StopWhenTheOutputIsFull) {
    // Four bytes hold three letters and the terminator, so "HNITCB" is cut to "HNI". The status is
    // still 0, so a caller cannot tell a cut list from a full one.
    char small[4];
    EXPECT_EQ(HBA_getImportableGroups(k7320, k7330, "A", small, sizeof small), 0u);
    EXPECT_STREQ(small, "HNI");
    // One byte has room for the terminator alone.
    char one[1] = {'?'};
    EXPECT_EQ(HBA_getImportableGroups(k7330, k7330, "HF", one, sizeof one), 0u);
    EXPECT_STREQ(one, "");
    EXPECT_EQ(HBA_getImportableGroups(k7330, k7330, "HF", nullptr, 4), 100u);
    EXPECT_EQ(HBA_getImportableGroups(k7330, k7330, nullptr, small, sizeof small), 100u);
}

}  // namespace
