// The letters of a factory-defaults selection and the values they give the
// management library.
#include "settings/factory_defaults.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "hba/port_table.h"

namespace {

struct LetterCase {
    const char *letters;
    int acb;
    uint32_t flags;
    uint32_t mask;
    uint32_t mask1;
};

TEST(FactoryDefaultsLetters, GiveTheFlagsAndMasksOfTheirGroups) {
    const LetterCase cases[] = {
        {"F", 1, 0x60, 0x2E0F9F, 0x1E7D87FF},
        {"F", 0, 0x2000000, 0x3D1F060, 0},
        {"FN", 1, 0x60, 0x1EFFFFF, 0x1FFFFFFF},
        {"FN", 0, 0x2000000, 0x2100000, 0},
        {"NI", 1, 0x60, 0x3C1F060, 0x1A27800},
        {"NI", 0, 0x1, 0x3C1F060, 0},
        {"TC", 1, 0x6, 0, 0},
        {"TC", 0, 0x6, 0, 0},
        {"B", 1, 0, 0, 0},
        {"FNI", 0, 0x2000000, 0x100000, 0},
        {"a", 1, 0x76, 0xFFFFFFFF, 0xFFFFFFFF},
        {"A", 0, 0x17, 0xFFFFFFFF, 0},
        {"xyz", 1, 0, 0, 0},
        {"v-t", 0, 0x12, 0, 0},
    };
    for (const LetterCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.letters << " acb=" << c.acb);
        EXPECT_EQ(restoreDefaults_flags(c.letters, c.acb), c.flags);
        EXPECT_EQ(restoreDefaults_mask(c.letters, c.acb), c.mask);
        EXPECT_EQ(restoreDefaults_mask1(c.letters, c.acb), c.mask1);
    }
}

TEST(FactoryDefaultsRestore, RefusesMissingPortsLettersAndChipsWithoutTheRestore) {
    EXPECT_EQ(restoreDefaults_Implemention(nullptr, "A"), 113u);
    hbaEntry_t entry{};
    entry.hbaModel = 0x7330;
    EXPECT_EQ(restoreDefaults_Implemention(&entry, nullptr), 100u);
    EXPECT_EQ(restoreDefaults_Implemention(&entry, ""), 100u);

    const struct {
        uint32_t model;
        const char *firmware;
    } refused[] = {{0x7300, "3.0.0.0"}, {0x7320, "2.0.0.5"}, {0x7320, "1.9.9.9"}};
    for (const auto &r : refused) {
        SCOPED_TRACE(r.firmware);
        hbaEntry_t port{};
        port.hbaModel = r.model;
        std::snprintf(port.PortalInfo.FWVersion, sizeof port.PortalInfo.FWVersion, "%s", r.firmware);
        EXPECT_EQ(restoreDefaults_Implemention(&port, "A"), 131u);
    }
}

}  // namespace
