// The letters of a factory-defaults selection and the values they give the
// management library; the dialogue of the port menu against the software
// adapter (what it asks, what it restores, and that an ended or refused
// dialogue writes nothing).
#include "settings/factory_defaults.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "hba/discovery.h"
#include "hba/port_table.h"
#include "hba/save_reset.h"
#include "hba/save_reset_fixture.h"
#include "xrm/xrm.h"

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

// ---- The dialogue ------------------------------------------------------------------------------

using savetest::ipv4;
using savetest::joined;
using savetest::kHost7300;
using savetest::kNewAddress;
using savetest::readAdapter;

class FactoryDefaultsDialogue : public savetest::SaveResetTest {};

TEST_F(FactoryDefaultsDialogue, SelectsGroupsByLetter) {
    const struct {
        const char *text;
        uint32_t status;
        const char *selection;
    } cases[] = {
        {"\n", 0, "A"},
        {"Yes\n", 0, "A"},
        {"n\n\nno\n\nno\nx\ny\n\n", 0, "NIVB"},
        {"No\nn\nn\nn\nn\nn\nn\nn\n", 0, ""},
        {"maybe\n", 100, ""},
        {"n\n\n\n", 100, ""},  // ended before the last group
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        input(c.text);
        char selection[HBA_RESTORE_SELECTION_SIZE] = "?";
        EXPECT_EQ(HBA_askRestoreDefaults(selection, sizeof selection), c.status);
        EXPECT_STREQ(selection, c.selection);
    }
    char small[3];
    EXPECT_EQ(HBA_askRestoreDefaults(small, sizeof small), 100u);
}

TEST_F(FactoryDefaultsDialogue, IsOfferedOnlyWhereTheAdapterCanDoIt) {
    discover(kHost7300);
    HBA_setCurrentInstance(0);
    EXPECT_EQ(HBA_RestoreDefaults(), 131u);
    EXPECT_TRUE(printed("Function not supported."));
    EXPECT_FALSE(printed("Do you want to Restore ALL Factory Defaults?"));
    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    EXPECT_EQ(HBA_RestoreDefaults(), 103u);
    EXPECT_TRUE(log_.writes().empty()) << joined(log_.writes());
}

TEST_F(FactoryDefaultsDialogue, WithNoGroupChosenDoesNothing) {
    discover();
    HBA_setCurrentInstance(0);
    input("n\nn\nn\nn\nn\nn\nn\nn\n");
    EXPECT_EQ(HBA_RestoreDefaults(), 0u);
    EXPECT_TRUE(printed("Do you want to Restore ALL Factory Defaults?\n('No' answer will allow "
                        "you to restore individual parameter groups)\n"));
    EXPECT_TRUE(printed("Restore BIOS settings [YES]?"));
    input("what\n");
    EXPECT_EQ(HBA_RestoreDefaults(), 100u);
    EXPECT_TRUE(printed("A parameter was invalid."));
    EXPECT_TRUE(log_.writes().empty()) << joined(log_.writes());
}

// End of input at the first question or at a group question abandons the
// dialogue: nothing reaches the adapter and a pending change of the port
// stays, as at every question of a save.
TEST_F(FactoryDefaultsDialogue, EndOfInputAbandonsItAndWritesNothing) {
    const struct {
        const char *name;
        const char *text;  // standard input, then its end
    } cases[] = {
        {"restore all defaults", ""},
        {"restore a group", "n\n\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        discover();
        savetest::change(0, "IP_Address", kNewAddress);
        HBA_setCurrentInstance(0);
        input(c.text);
        EXPECT_EQ(HBA_RestoreDefaults(), 100u);
        EXPECT_TRUE(log_.writes().empty()) << joined(log_.writes());
        EXPECT_NE(HBA_checkForChanges(0), 0);
        EXPECT_EQ(modelAddress(0), kNewAddress);
        EXPECT_EQ(HBA_GetResetHBAIfNecessary(), 0u);
        EXPECT_EQ(HBA_SaveWithoutAsking(), 0u);
    }
}

// Writes an address into the adapter's flash behind the model's back and
// makes it active, as another tool would.
void changeFlashAddress(uint32_t instance, const uint8_t (&address)[4]) {
    XRMGT_HANDLE h = 0;
    ASSERT_EQ(XROpenDeviceiSCSI(instance, &h), XRMGT_NONE);
    INITFW image{};
    ASSERT_EQ(XRGetInitFW(h, &image), XRMGT_NONE);
    std::memcpy(image.IPAddr.IPAddress, address, sizeof address);
    ASSERT_EQ(XRSetInitFW(h, &image), XRMGT_NONE);
    XRMGT_RESET_OPTIONS options{};
    ASSERT_EQ(XRResetHBA(h, &options), XRMGT_NONE);
    XRCloseDeviceiSCSI(h);
}

TEST_F(FactoryDefaultsDialogue, RestoringTheNetworkGroupPutsTheFactoryAddressBack) {
    discover();
    const std::string factory = ipv4(readAdapter(0).flash.IPAddr);
    changeFlashAddress(0, {192, 0, 2, 99});
    ASSERT_EQ(ipv4(readAdapter(0).portal.IPAddr), "192.0.2.99");
    ASSERT_EQ(HBA_RefreshByInst(0), 0u);
    HBA_setCurrentInstance(0);

    // Not all groups; then yes (empty) to the network group only.
    input("n\n\nn\nn\nn\nn\nn\nn\n");
    EXPECT_EQ(HBA_RestoreDefaults(), 0u);
    EXPECT_TRUE(printed("Restore Network Settings (IP, Netmask ...) [YES]?"));
    EXPECT_EQ(ipv4(readAdapter(0).flash.IPAddr), factory);
    EXPECT_EQ(ipv4(readAdapter(0).portal.IPAddr), factory);  // the reset made it active
    ASSERT_NE(HBA_getHBAByInst(0), nullptr);                 // and the model was read again
    EXPECT_EQ(ipv4(HBA_getHBAByInst(0)->IFW->IFW_image.IPAddr), factory);
}

}  // namespace
