// Targets reported by a port's iSNS server: the comparison with the port's
// target slots and the unsaved device-database entries built from them,
// against the software adapter with a host whose first port reports two
// targets (tests/fixtures/hosts/isns-targets.json).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/core_utils.h"
#include "core/error_catalog.h"
#include "hba/discovery.h"
#include "hba/port_table.h"
#include "hba_test_support.h"
#include "xrm/xrm_control.h"

namespace {

// Stands in for the target table's free-slot search: the first empty slot
// from 2, in the persistent range (all 512 slots on the K7Q family).
int32_t firstFreeSlot(HBATgtEntry *table, uint32_t mode, hbaEntry_t *entry) {
    // The tests count on -1 for no slot: the placement turns it into error 111.
    if (mode != 1) return -1;
    const uint32_t end = mevo_CoreIsK7QDeviceId(entry->hbaModel) != 0 ? HBA_MAX_TARGETS : 64;
    for (uint32_t i = 2; i < end; ++i) {
        if (table[i].dev == nullptr) return static_cast<int32_t>(i);
    }
    return -1;
}

// Number of calls that still succeed; set it before installing failingCalloc. With 0 the first
// call fails, and so do the following ones, because the counter goes on below zero.
int allocationsLeft = 0;
void *failingCalloc(size_t count, size_t size) {
    if (allocationsLeft-- <= 0) return nullptr;
    return std::calloc(count, size);
}

// Each test gets its own state directory, a freshly built port table and the records the first
// port reports. Tests place records through place() and then inspect port_->TgtTbl directly.
// Entries left in that table are freed by the clean-up, so a test that puts its own storage there
// must take it out again.
class IsnsDiscoveryTest : public ::testing::Test {
protected:
    IsnsDiscoveryTest() { hbatest::config().traceConsole.value = 1; }  // warnings reach the capture
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the template has to be a writable string.
        std::string pattern = hbatest::baseStateDir() + "/isns-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        xrm::control::useStateDir(dir_);
        xrm::control::useHostFile(std::string(NARL_TEST_FIXTURES) + "/hosts/isns-targets.json");
        hbatest::forgetModel();
        // The state directory and host file are chosen and the old model dropped before this call,
        // so that the table is built from the two-target host.
        ASSERT_EQ(HBA_initHBATable(), 0u);
        port_ = HBA_getHBAByInst(0);
        ASSERT_NE(port_, nullptr);
        ASSERT_EQ(HBA_isiSNSSupported(port_), 1);
        // The port's target table, as a load leaves it for the merge (the
        // clean-up frees it with the entries placed in it).
        port_->TgtTbl =
            static_cast<HBATgtEntry *>(std::calloc(HBA_MAX_TARGETS, sizeof(HBATgtEntry)));
        ASSERT_NE(port_->TgtTbl, nullptr);
        // Without a finder a placement fails with 111, so it is installed before a test body runs.
        HBA_setTargetSlotFinder(firstFreeSlot);
        records_ = reportedTargets(*port_);
        ASSERT_EQ(records_.size(), 2u);
    }
    // Runs even when an assertion in SetUp fails, so it does not touch port_, which may still be
    // null. The finder, allocator, faults and host choice are global and would otherwise leak into
    // the next test.
    void TearDown() override {
        HBA_setTargetSlotFinder(nullptr);
        narl::test::hbaSetAllocator(nullptr);
        HBA_cleanHBATable();
        HBA_setCurrentInstance(HBA_NO_INSTANCE);
        xrm::control::clearFaults();
        xrm::control::useStateDir(hbatest::baseStateDir());
        xrm::control::useBuiltInHost();
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    static std::vector<ISNSTARGETENTRY> reportedTargets(const hbaEntry_t &port) {
        // Sized for the largest possible answer, then cut to the reported count. The call takes
        // the buffer size in bytes, not in entries.
        std::vector<ISNSTARGETENTRY> buffer(XRM_ISNS_TARGETS_MAX);
        uint32_t count = 0;
        // EXPECT rather than ASSERT, because the fatal macros return without a value and cannot be
        // used in a function that returns one.
        EXPECT_EQ(XRGetAlliSNSDiscoveredTargets_V2(
                      port.device, &count, buffer.data(),
                      static_cast<uint32_t>(buffer.size() * sizeof(ISNSTARGETENTRY))),
                  XRMGT_NONE);
        buffer.resize(count);
        return buffer;
    }

    DEVICEENTRYISCSI defaultEntry(uint32_t ipv6) const {
        DEVICEENTRYISCSI d{};
        EXPECT_EQ(XRGetDefaultDDBEntry(port_->device, &d, ipv6), XRMGT_NONE);
        return d;
    }

    uint32_t place(const ISNSTARGETENTRY &record, int32_t *slot) {
        return HBA_isnsTgtToDDBEntry(port_, port_->device, &record, 0, slot);
    }

    // Walks the whole table, not just the persistent range, so an entry placed in a wrong slot is
    // counted too.
    int filledSlots() const {
        int filled = 0;
        for (uint32_t i = 0; i < HBA_MAX_TARGETS; ++i) filled += port_->TgtTbl[i].dev != nullptr;
        return filled;
    }

    testsupport::TraceCapture capture_{100};
    std::string dir_;
    // Belongs to the port table, so it is usable only between SetUp and the clean-up in TearDown.
    hbaEntry_t *port_ = nullptr;
    // Tests rely on the order: index 0 is the IPv4 target and index 1 the IPv6 one.
    std::vector<ISNSTARGETENTRY> records_;
};

TEST_F(IsnsDiscoveryTest, ReportedTargetsBecomeUnsavedEntriesBuiltOnTheDefaultEntry) {
    struct Expected {
        uint32_t ipv6;
        int32_t slot;
        uint16_t port;
        uint16_t portalGroup;  // 0: the default entry's
        const char *name;
        const char *alias;
    };
    // Rows run parallel to records_; the size check in SetUp keeps the index inside this array.
    // Slots start at 2 because the finder does.
    const Expected expected[] = {
        {0, 2, 3261, 7, "iqn.2001-05.com.example:disk1", "disk one"},
        {1, 3, 3260, 0, "iqn.2001-05.com.example:disk2", ""},
    };
    for (size_t i = 0; i < records_.size(); ++i) {
        const Expected &e = expected[i];
        const ISNSTARGETENTRY &record = records_[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(HBA_isnsCheckDup(port_, &record), HBA_ISNS_NEW);
        int32_t slot = -1;
        ASSERT_EQ(place(record, &slot), 0u);
        ASSERT_EQ(slot, e.slot);
        const DEVICEENTRYISCSI *dev = port_->TgtTbl[slot].dev;
        ASSERT_NE(dev, nullptr);
        EXPECT_EQ(port_->TgtTbl[slot].modified, 0u);  // nothing to write until bound

        EXPECT_EQ(+dev->TargetID, static_cast<uint32_t>(slot));
        EXPECT_EQ(+dev->DeviceState, HBA_DDB_STATE_NOT_SAVED);
        EXPECT_EQ(+dev->DDBLink, HBA_DDB_LINK_DISCOVERED);
        EXPECT_STREQ(dev->EntryInfo.iSCSIName, e.name);
        EXPECT_STREQ(dev->EntryInfo.Alias, e.alias);
        EXPECT_EQ(std::memcmp(&dev->EntryInfo.IPAddr, &record.IPAddr, sizeof record.IPAddr), 0);
        EXPECT_EQ(+dev->EntryInfo.IPAddr.Type, +e.ipv6);
        EXPECT_EQ(+dev->DeviceInfo.portNumber, +e.port);
        EXPECT_EQ((dev->Options & XRM_DDB_OPT_IPV6) != 0, e.ipv6 == 1);

        // Everything else is the port's default entry for the family.
        const DEVICEENTRYISCSI base = defaultEntry(e.ipv6);
        // The second target brings no portal group of its own, so its entry must keep the
        // default's; the first replaces it with 7.
        EXPECT_EQ(+dev->TargetPortalGroupID,
                  e.portalGroup != 0 ? +e.portalGroup : +base.TargetPortalGroupID);
        EXPECT_EQ(std::memcmp(dev->InitiatorSessID, base.InitiatorSessID, sizeof dev->InitiatorSessID),
                  0);
        DEVICEINFOISCSI session = dev->DeviceInfo;
        // The port number is put back to the default so that the whole block can be compared at
        // once: it is the only session field a record may change.
        session.portNumber = base.DeviceInfo.portNumber;
        EXPECT_EQ(std::memcmp(&session, &base.DeviceInfo, sizeof session), 0);
        // Only the IPv6 bit may be added to the default options; the cast is needed because the OR
        // is computed as int.
        const uint16_t options = static_cast<uint16_t>(base.Options | (e.ipv6 ? XRM_DDB_OPT_IPV6 : 0));
        EXPECT_EQ(+dev->Options, +options);
    }
    EXPECT_EQ(filledSlots(), 2);
}

TEST_F(IsnsDiscoveryTest, TextsLongerThanTheEntryFieldsAreCutAndTerminated) {
    ISNSTARGETENTRY record = records_[0];
    std::memset(record.iSCSIName, 'n', sizeof record.iSCSIName);  // no terminating NUL
    std::memset(record.Alias, 'a', sizeof record.Alias);
    int32_t slot = -1;
    ASSERT_EQ(place(record, &slot), 0u);
    const DEVICEENTRYISCSI *dev = port_->TgtTbl[slot].dev;
    // The name is cut at HBA_DDB_NAME_MAX, not at the field's size, while the alias below may fill
    // its field up to the terminating NUL.
    EXPECT_EQ(std::string(dev->EntryInfo.iSCSIName), std::string(HBA_DDB_NAME_MAX, 'n'));
    EXPECT_EQ(std::string(dev->EntryInfo.Alias), std::string(sizeof dev->EntryInfo.Alias - 1, 'a'));
    // The rest of the name field stays empty.
    for (size_t i = HBA_DDB_NAME_MAX; i < sizeof dev->EntryInfo.iSCSIName; ++i)
        ASSERT_EQ(dev->EntryInfo.iSCSIName[i], '\0') << i;
}

TEST_F(IsnsDiscoveryTest, DuplicateCheckComparesNameThenAddress) {
    int32_t slot = -1;
    // One target of each family is in the table, so every case is compared against both.
    ASSERT_EQ(place(records_[0], &slot), 0u);
    ASSERT_EQ(place(records_[1], &slot), 0u);

    struct Case {
        const char *what;
        size_t base;  // the record it is made from
        void (*change)(ISNSTARGETENTRY &);
        uint32_t result;
    };
    // A different name is a new target, the same name at another address is another portal, and
    // both equal is a duplicate.
    const Case cases[] = {
        {"same target", 0, [](ISNSTARGETENTRY &) {}, HBA_ISNS_DUPLICATE},
        {"same IPv6 target", 1, [](ISNSTARGETENTRY &) {}, HBA_ISNS_DUPLICATE},
        {"other IPv4 address", 0, [](ISNSTARGETENTRY &r) { r.IPAddr.IPAddress[3] = 51; },
         HBA_ISNS_OTHER_PORTAL},
        // IPv4 addresses are their first four bytes.
        {"IPv4 with bytes past the fourth", 0,
         [](ISNSTARGETENTRY &r) { r.IPAddr.IPAddress[9] = 0xEE; }, HBA_ISNS_DUPLICATE},
        {"other IPv6 address", 1, [](ISNSTARGETENTRY &r) { r.IPAddr.IPAddress[15] ^= 1; },
         HBA_ISNS_OTHER_PORTAL},
        {"other port and portal group only", 0,
         [](ISNSTARGETENTRY &r) {
             // The placed entry has port 3261 and group 7; changing them to 3262 and 9 must not
             // matter, because neither takes part in the comparison.
             r.PortNumber = 3262;
             r.PortalGroup = XRM_ISNS_TPGT_VALID | 9;
         },
         HBA_ISNS_DUPLICATE},
        {"other name", 0,
         [](ISNSTARGETENTRY &r) { std::strcpy(r.iSCSIName, "iqn.2001-05.com.example:disk3"); },
         HBA_ISNS_NEW},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each change works on a copy, so the cases do not build on one another.
        ISNSTARGETENTRY record = records_[c.base];
        c.change(record);
        EXPECT_EQ(HBA_isnsCheckDup(port_, &record), c.result);
    }
    EXPECT_EQ(HBA_isnsCheckDup(nullptr, &records_[0]), 100u);
    EXPECT_EQ(HBA_isnsCheckDup(port_, nullptr), 100u);
}

// Dynamic slots (64 and up) are compared only on the K7Q family, where all
// 512 slots are alike.
TEST_F(IsnsDiscoveryTest, DuplicateCheckReachesTheDynamicSlotsOnlyOnTheK7QFamily) {
    hbatest::TestPort k7q;
    std::vector<HBATgtEntry> targets(HBA_MAX_TARGETS);
    k7q.entry.TgtTbl = targets.data();
    DEVICEENTRYISCSI dev{};
    std::memcpy(dev.EntryInfo.iSCSIName, records_[0].iSCSIName, sizeof dev.EntryInfo.iSCSIName);
    dev.EntryInfo.IPAddr = records_[0].IPAddr;
    // Slot 300 lies beyond the 64 persistent slots, so only a search of the full table finds it.
    // The table stays the same below and just the model changes.
    targets[300].dev = &dev;
    const struct {
        uint32_t model;
        uint32_t result;
    } cases[] = {{XRM_MODEL_7330, HBA_ISNS_NEW}, {XRM_K7Q_CHIP_ID_2, HBA_ISNS_DUPLICATE}};
    for (const auto &c : cases) {
        k7q.entry.hbaModel = c.model;
        EXPECT_EQ(HBA_isnsCheckDup(&k7q.entry, &records_[0]), c.result) << c.model;
    }
}

// A second portal of a target already in the table gets its own session
// qualifier, as the merge gives it.
TEST_F(IsnsDiscoveryTest, SecondPortalOfATargetGetsAnotherIsid) {
    int32_t first = -1;
    ASSERT_EQ(place(records_[0], &first), 0u);
    ISNSTARGETENTRY other = records_[0];
    other.IPAddr.IPAddress[3] = 51;
    ASSERT_EQ(HBA_isnsCheckDup(port_, &other), HBA_ISNS_OTHER_PORTAL);
    int32_t second = -1;
    ASSERT_EQ(place(other, &second), 0u);
    DEVICEENTRYISCSI *dev = port_->TgtTbl[second].dev;
    // Both entries start with the default entry's session identifier, so they would be equal
    // without this call.
    ASSERT_EQ(HBA_makeUniqueISID(port_, dev), 0u);
    const DEVICEENTRYISCSI *before = port_->TgtTbl[first].dev;
    EXPECT_NE(std::memcmp(dev->InitiatorSessID, before->InitiatorSessID, sizeof dev->InitiatorSessID),
              0);
    // The low five bits of byte 3 must stay as they were; the difference has to lie in its upper
    // three bits or in another byte.
    EXPECT_EQ(dev->InitiatorSessID[3] & 0x1F, before->InitiatorSessID[3] & 0x1F);
}

TEST_F(IsnsDiscoveryTest, FailuresPlaceNothing) {
    int32_t slot = -1;

    // The fault is used up by the end of the test, where the same placement succeeds without
    // clearing it.
    xrm::control::injectFault("XRGetDefaultDDBEntry", 0, XRMGT_DEVICE_BUSY, 1);
    EXPECT_EQ(place(records_[0], &slot), 99u);
    // The library's text is what the error print shows for 99.
    capture_.clear();
    mevo_CorePrintError(99);
    const char *libraryText = XRGetErrorStringiSCSI(XRMGT_DEVICE_BUSY);
    ASSERT_NE(libraryText, nullptr);
    EXPECT_NE(capture_.text().find(libraryText), std::string::npos) << capture_.text();

    // A missing finder and a full table give the same code, 111.
    HBA_setTargetSlotFinder(nullptr);
    EXPECT_EQ(place(records_[0], &slot), 111u);
    HBA_setTargetSlotFinder(firstFreeSlot);
    std::vector<DEVICEENTRYISCSI> persistent(64);
    // These pointers lead into the vector and are only borrowed. They are reset below because the
    // clean-up would otherwise free memory that was not allocated on its own.
    for (uint32_t i = 2; i < 64; ++i) port_->TgtTbl[i].dev = &persistent[i];
    EXPECT_EQ(place(records_[0], &slot), 111u);  // every persistent slot is taken
    for (uint32_t i = 2; i < 64; ++i) port_->TgtTbl[i].dev = nullptr;

    allocationsLeft = 0;
    narl::test::hbaSetAllocator(failingCalloc);
    EXPECT_EQ(place(records_[0], &slot), 101u);
    // Null brings back the normal allocator, which the successful placement at the end needs.
    narl::test::hbaSetAllocator(nullptr);

    EXPECT_EQ(HBA_isnsTgtToDDBEntry(nullptr, port_->device, &records_[0], 0, &slot), 100u);
    EXPECT_EQ(HBA_isnsTgtToDDBEntry(port_, port_->device, nullptr, 0, &slot), 100u);
    EXPECT_EQ(HBA_isnsTgtToDDBEntry(port_, port_->device, &records_[0], 0, nullptr), 100u);
    EXPECT_EQ(filledSlots(), 0);
    // None of the failures may report a slot, so the initial -1 is still there.
    EXPECT_EQ(slot, -1);

    // Afterwards the first free slot is used as usual.
    EXPECT_EQ(place(records_[0], &slot), 0u);
    // Getting slot 2 again shows that the failed attempts did not keep it occupied.
    EXPECT_EQ(slot, 2);
}

}  // namespace
