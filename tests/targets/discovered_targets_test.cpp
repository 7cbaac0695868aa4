// The discovered targets of a port without a network: ISID qualifiers of
// logins and duplicates, hiding and dropping records at removal, IPv6
// records only while the port has IPv6, "ALL" at the login prompt binding
// the unsaved iSNS entries in their slots, one numbering over the lists,
// and a name that fills the library's field. Lists are built with the
// base's list primitives; logins read the default entry from the software
// adapter of a discovered port (PortTargetsTest), the rest use a
// hand-built port.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/session_modes.h"
#include "hand_built_port.h"
#include "hba/initfw_image.h"
#include "support/console_input.h"
#include "support/trace_capture.h"
#include "targets/discovered_targets.h"
#include "targets/host_target_lists.h"
#include "targets/target_prompts.h"
#include "targets/target_save.h"
#include "targets_test_support.h"

namespace {

using targetstest::HandBuiltPort;
using testsupport::TraceCapture;

// A packed record's field as a value (gtest binds its arguments by reference).
template <class T>
T v(T value) {
    return value;
}

// The text is searched for as one piece in the capture, so its line breaks have to match the
// traced message exactly.
const char kNoIsidLeft[] =
    "This target can not be logged in.\nThere are no remaining ISIDs to allocate for duplicate "
    "targets\n";

// Starts from a zeroed record, so the ISID, flags, CHAP index and portal group that a test does
// not set are 0. A bad address is reported with EXPECT, since gtest's ASSERT macros cannot be used
// in a function that returns a value.
DISCTARGETENTRY recordOf(const std::string &name, const char *address, uint16_t port = 3260) {
    DISCTARGETENTRY record{};
    // Copies at most one byte less than the field holds; the last byte stays 0 from the
    // initialisation, so even a name that is too long ends up terminated.
    std::strncpy(record.iSCSIName, name.c_str(), sizeof record.iSCSIName - 1);
    if (std::strchr(address, ':') != nullptr) {
        EXPECT_EQ(inet_pton(AF_INET6, address, record.IPAddr.IPAddress), 1);
        record.IPAddr.Type = XRMGT_IPV6_TYPE;
    } else {
        EXPECT_EQ(inet_pton(AF_INET, address, record.IPAddr.IPAddress), 1);
        record.IPAddr.Type = XRMGT_IPV4_TYPE;
    }
    record.PortNumber = port;
    return record;
}

// Callers pass temporary vectors and go on reading the returned node's records, so a node must not
// depend on the memory of the vector. The pointer is good until a removal rebuilds the list.
discoTarget_t *appendNode(hbaEntry_t &entry, const std::vector<DISCTARGETENTRY> &records) {
    discoTarget_t *node =
        HBATGT_newDiscoTarget(records.data(), static_cast<int32_t>(records.size()), nullptr);
    HBATGT_appendDiscoTarget(&entry, node);
    return node;
}

// A snapshot of the node pointers in list order. Take a new one after a removal, as the old
// pointers no longer describe the list.
std::vector<discoTarget_t *> nodesOf(const hbaEntry_t &entry) {
    std::vector<discoTarget_t *> nodes;
    for (discoTarget_t *n = entry.discoTargets; n != nullptr; n = n->next) nodes.push_back(n);
    return nodes;
}

// The names of the visible records, in list order.
std::vector<std::string> visibleNames(const hbaEntry_t &entry) {
    // Walks the nodes in order and asks the visibility check about each record. Counted from one,
    // a name's place in the result is the number the removal tests pass for it: with a, c and d
    // visible, d is number 3.
    std::vector<std::string> names;
    for (discoTarget_t *n = entry.discoTargets; n != nullptr; n = n->next)
        for (int32_t i = 0; i < n->count; ++i)
            if (hbaTgtDisco_isVisible(&entry, &n->records[i]) != 0)
                names.emplace_back(n->records[i].iSCSIName);
    return names;
}

// Two ISIDs equal but for the qualifier bits (top three of byte 3).
bool differOnlyInQualifier(const uint8_t *a, const uint8_t *b) {
    for (size_t i = 0; i < 6; ++i) {
        // Byte 3 is compared without its top three bits. For 0x05 and 0x25 both sides mask to 0x05
        // and the loop goes on, while 0x05 and 0x26 would end it with false.
        const uint8_t mask = i == 3 ? 0x1F : 0xFF;
        if ((a[i] & mask) != (b[i] & mask)) return false;
    }
    // The qualifiers themselves must differ, so two identical ISIDs give false: 0x05 against 0x25
    // compares 0x00 with 0x20 and gives true, 0x05 against 0x05 gives false.
    return (a[3] & 0xE0) != (b[3] & 0xE0);
}

// Non-interactive, the list freed at the end whatever the test did.
class DiscoListGuard {
public:
    // Keeps a reference to the entry, so the port has to outlive the guard. The tests declare the
    // guard after the port, and reverse destruction order then frees the list while the entry
    // still exists.
    explicit DiscoListGuard(hbaEntry_t &entry) : entry_(entry) { paramSetInteractiveValue(nullptr); }
    ~DiscoListGuard() {
        freeDiscoTargetList(&entry_);
        // A test may have switched prompting on; resetting it here keeps the setting from reaching
        // the next test, even when an ASSERT returned early.
        paramSetInteractiveValue(nullptr);
    }
    DiscoListGuard(const DiscoListGuard &) = delete;
    DiscoListGuard &operator=(const DiscoListGuard &) = delete;

private:
    hbaEntry_t &entry_;
};

// ---- ISIDs of logins ----------------------------------------------------------------------

class DiscoLoginTest : public targetstest::PortTargetsTest {
protected:
    void SetUp() override {
        PortTargetsTest::SetUp();
        port_ = discover();
        ASSERT_NE(port_, nullptr);
        ASSERT_NE(port_->TgtTbl, nullptr);
        // The login by number takes no port argument, so the current instance has to be chosen
        // before a test calls it.
        HBA_setCurrentInstance(0);
        paramSetInteractiveValue(nullptr);
    }
    // gtest runs this even when an ASSERT in SetUp failed, hence the null check. The list is freed
    // before the base class tears down, while the port entry can still be used.
    void TearDown() override {
        if (port_ != nullptr) freeDiscoTargetList(port_);
        paramSetInteractiveValue(nullptr);
        PortTargetsTest::TearDown();
    }
    // Returns the slots in the order filledSlots gives them. The qualifier test takes the last one
    // as the entry just placed, and its ISID comparison would fail if that order did not hold.
    std::vector<uint32_t> slotsNamed(const std::string &name) const {
        std::vector<uint32_t> slots;
        for (uint32_t s : filledSlots(*port_))
            if (nameIn(*port_, s) == name) slots.push_back(s);
        return slots;
    }
    hbaEntry_t *port_ = nullptr;
};

// The qualifier has three bits, so one name and base ISID can be told apart 2^3 = 8 times. Eight
// logins must succeed, one slot more after each, and the ninth must find nothing left.
TEST_F(DiscoLoginTest, EachLoginOfATakenNameAndIsidGetsTheNextQualifierAndTheNinthFails) {
    const std::string name = "iqn.2026-12.test.disco:shared";
    std::set<uint8_t> qualifiers;
    const DEVICEENTRYISCSI *first = nullptr;
    for (int login = 1; login <= 8; ++login) {
        // A fresh record with an all-zero ISID is made on every pass, so no qualifier is carried
        // over from the login before.
        DISCTARGETENTRY record = recordOf(name, "192.0.2.10");
        ASSERT_EQ(hbaTgtDisco_loginPersist(port_, &record), 0u) << "login " << login;
        const std::vector<uint32_t> slots = slotsNamed(name);
        ASSERT_EQ(slots.size(), static_cast<size_t>(login));
        const HBATgtEntry &placed = port_->TgtTbl[slots.back()];
        EXPECT_EQ(placed.modified, 1u);
        EXPECT_EQ(v(placed.dev->DeviceState), XRM_DDB_STATE_NO_SESSION);
        EXPECT_EQ(v(placed.dev->DDBLink), XRM_DDB_LINK_NONE);
        EXPECT_EQ(v(placed.dev->TargetID), slots.back());
        // The record went in with a zero ISID, so equality here also shows that the login writes
        // the ISID it settled on back into the caller's record.
        EXPECT_EQ(std::memcmp(placed.dev->InitiatorSessID, record.ISID, 6), 0);
        if (first == nullptr) {
            first = placed.dev;
        } else {
            // Comparing with the first entry alone proves that the other ISID bits stay the same;
            // that the later logins also differ from one another follows from the set of
            // qualifiers.
            EXPECT_TRUE(differOnlyInQualifier(first->InitiatorSessID, placed.dev->InitiatorSessID));
        }
        // Keeps just the top three bits, giving values from 0x00 to 0xE0 in steps of 0x20. A
        // repeated qualifier would leave the set smaller than eight.
        qualifiers.insert(static_cast<uint8_t>(placed.dev->InitiatorSessID[3] & 0xE0));
    }
    EXPECT_EQ(qualifiers.size(), 8u);

    // Started after the eight good logins, so that the message found can only come from the ninth.
    TraceCapture capture;
    DISCTARGETENTRY ninth = recordOf(name, "192.0.2.10");
    EXPECT_EQ(hbaTgtDisco_loginPersist(port_, &ninth), NARL_STATUS_CORE_ERR_NOSPACE);
    EXPECT_NE(capture.text().find(kNoIsidLeft), std::string::npos) << capture.text();
    // The refused login must not leave an entry behind in the table.
    EXPECT_EQ(slotsNamed(name).size(), 8u);
}

TEST_F(DiscoLoginTest, ALoginCopiesTheRecordAndItsChapChoice) {
    // The port differs from recordOf's default of 3260, so a login that ignored the record's port
    // could not pass by luck.
    DISCTARGETENTRY record = recordOf("iqn.2026-12.test.disco:chap", "192.0.2.11", 3261);
    record.CHAPTableIndex = 7;
    // The record carries the CHAP choice as an index and a flag, while the entry keeps the index
    // and two option bits. The checks below cover that translation.
    record.BidiChap = 1;
    ASSERT_EQ(hbaTgtDisco_loginPersist(port_, &record), 0u);
    const std::vector<uint32_t> slots = slotsNamed("iqn.2026-12.test.disco:chap");
    ASSERT_EQ(slots.size(), 1u);
    const DEVICEENTRYISCSI &dev = *port_->TgtTbl[slots[0]].dev;
    EXPECT_EQ(std::memcmp(&dev.EntryInfo.IPAddr, &record.IPAddr, sizeof record.IPAddr), 0);
    EXPECT_EQ(v(dev.DeviceInfo.portNumber), 3261);
    EXPECT_EQ(v(dev.CHAPTableIndex), 7);
    EXPECT_NE(v(dev.DeviceInfo.iSCSIOptions & XRM_ISCSI_OPT_CHAP), 0);
    EXPECT_NE(v(dev.DeviceInfo.iSCSIOptions & XRM_ISCSI_OPT_BIDI_CHAP), 0);
    // The record now holds the ISID it was logged in with, so the lookup is made with the same
    // record and not with a newly built one.
    EXPECT_EQ(isLoggedIn(port_, &record), 1);
}

TEST_F(DiscoLoginTest, ANameThatFillsTheWholeFieldIsCutAndTerminatedInTheEntry) {
    DISCTARGETENTRY record = recordOf("", "192.0.2.12");
    std::memset(record.iSCSIName, 'n', sizeof record.iSCSIName);  // no terminator
    ASSERT_EQ(hbaTgtDisco_loginPersist(port_, &record), 0u);
    // The entry must hold 255 characters and a terminator at index 255. Searching for exactly 255
    // letters fails if the name is cut shorter or runs on into the next field.
    const std::vector<uint32_t> slots = slotsNamed(std::string(255, 'n'));
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(v(port_->TgtTbl[slots[0]].dev->EntryInfo.iSCSIName[255]), '\0');
}

TEST_F(DiscoLoginTest, AllAtTheLoginPromptBindsTheIsnsEntriesInTheirSlotsThenLogsInTheRecords) {
    // The entries are put straight into chosen slots with the unsaved iSNS link, which stands in
    // for an iSNS discovery. The slot numbers are checked again after the login, so a move to
    // another slot would show.
    for (uint32_t slot : {20u, 21u}) {
        DEVICEENTRYISCSI *dev = targetstest::heapEntry(
            XRM_DDB_STATE_NO_SESSION, TGT_DDB_LINK_ISNS_UNSAVED,
            ("iqn.2026-12.test.disco:isns" + std::to_string(slot)).c_str());
        // The slot and the entry's own target ID have to agree, since the display checks below
        // look for this ID.
        dev->TargetID = slot;
        ASSERT_EQ(HBATGT_placeEntry(port_->TgtTbl, slot, dev), 0u);
    }
    discoTarget_t *node = appendNode(*port_, {recordOf("iqn.2026-12.test.disco:a", "192.0.2.20"),
                                              recordOf("iqn.2026-12.test.disco:b", "192.0.2.21")});

    paramSetInteractiveValue("on");
    // The answer is given in lower case although the prompt spells it ALL; the removal test uses
    // capitals, so the two tests cover both spellings.
    testsupport::ConsoleInput input("all\n\n");
    TraceCapture capture;
    EXPECT_EQ(hbaTgtDisco_LoginTgt(), 0u) << capture.text();
    const std::string text = capture.text();
    EXPECT_NE(text.find("Enter the instance number or ALL: "), std::string::npos) << text;
    // One numbering: the iSNS entries first, then the records.
    EXPECT_NE(text.find("1. Target ID: 20"), std::string::npos) << text;
    EXPECT_NE(text.find("2. Target ID: 21"), std::string::npos) << text;
    // The numbering runs on over both lists: two iSNS entries take 1 and 2, so the first record is
    // number 3.
    EXPECT_NE(text.find("3. hba_no: 0   IP: 192.0.2.20"), std::string::npos) << text;
    EXPECT_NE(text.find("4. hba_no: 0   IP: 192.0.2.21"), std::string::npos) << text;

    // Binding changes the entry where it stands: same slot and name, but the link goes from
    // unsaved iSNS to none and the entry is marked modified. The records, in contrast, get new
    // slots.
    for (uint32_t slot : {20u, 21u}) {
        const HBATgtEntry &bound = port_->TgtTbl[slot];
        ASSERT_NE(bound.dev, nullptr);
        EXPECT_EQ(nameIn(*port_, slot), "iqn.2026-12.test.disco:isns" + std::to_string(slot));
        EXPECT_EQ(v(bound.dev->DDBLink), XRM_DDB_LINK_NONE) << slot;
        EXPECT_EQ(bound.modified, 1u) << slot;
    }
    EXPECT_EQ(slotsNamed("iqn.2026-12.test.disco:a").size(), 1u);
    EXPECT_EQ(slotsNamed("iqn.2026-12.test.disco:b").size(), 1u);
    // A login does not take the records out of their node. Both stay with the logged-in flag set,
    // so the node still counts two records while none is pending or visible.
    EXPECT_EQ(node->pending, 0u);
    for (int32_t i = 0; i < node->count; ++i)
        EXPECT_EQ(v(node->records[i].Flags & DISCO_FLAG_LOGGED_IN), DISCO_FLAG_LOGGED_IN);
    EXPECT_EQ(hbaTgtDisco_countVisible(port_), 0u);
}

TEST_F(DiscoLoginTest, AChosenNumberLogsInThatRecordOnlyAndOutOfRangeIsRefused) {
    discoTarget_t *node = appendNode(*port_, {recordOf("iqn.2026-12.test.disco:one", "192.0.2.30"),
                                              recordOf("iqn.2026-12.test.disco:two", "192.0.2.31")});
    // Two records make 1 and 2 the valid numbers, so 0 and 3 are the nearest wrong ones on either
    // side. With prompting off, the value for "no number" is refused as well.
    for (int32_t number : {0, 3, HBATGT_NO_NUMBER}) {
        TraceCapture capture;
        EXPECT_EQ(hbaTgtDisco_LoginTgtByNumber(number), NARL_STATUS_CORE_ERR_INV) << number;
        EXPECT_NE(capture.text().find("Invalid target instance\n"), std::string::npos) << number;
    }
    ASSERT_EQ(hbaTgtDisco_LoginTgtByNumber(2), 0u);
    EXPECT_EQ(slotsNamed("iqn.2026-12.test.disco:two").size(), 1u);
    EXPECT_TRUE(slotsNamed("iqn.2026-12.test.disco:one").empty());
    // The whole flags field is compared, so a login that also set the removed flag would fail
    // here.
    EXPECT_EQ(v(node->records[1].Flags), DISCO_FLAG_LOGGED_IN);
    // One of two records is logged in, which leaves 2 - 1 = 1 pending.
    EXPECT_EQ(node->pending, 1u);
    // The logged-in record no longer counts: number 1 is still "one".
    EXPECT_EQ(visibleNames(*port_), std::vector<std::string>{"iqn.2026-12.test.disco:one"});
}

// ---- Duplicates -------------------------------------------------------------------------

TEST(DiscoDuplicates, TwoDuplicatesOfAPersistentTargetDifferOnlyInTheQualifierBits) {
    HandBuiltPort port;
    DiscoListGuard guard(port.entry());
    DEVICEENTRYISCSI &dev = port.occupy(5, XRM_DDB_STATE_SESSION_ACTIVE);
    // Byte 3 is 0x05: qualifier 0 with 5 in the lower bits. A duplicate must keep the 5 and change
    // the rest of that byte, for example to 0x25, with the other five bytes untouched.
    const uint8_t isid[6] = {0x40, 0x01, 0x37, 0x05, 0x00, 0x00};
    std::memcpy(dev.InitiatorSessID, isid, sizeof isid);
    dev.DeviceInfo.portNumber = 3262;
    dev.CHAPTableIndex = 6;
    // The duplicate is a discovered record, so these option bits have to come back as its two-way
    // CHAP flag; this is the reverse of what a login does.
    dev.DeviceInfo.iSCSIOptions = XRM_ISCSI_OPT_CHAP | XRM_ISCSI_OPT_BIDI_CHAP;

    ASSERT_EQ(hbaTgtDisco_DupTgtByHBA(&port.entry(), 5), 0u);
    // The first duplicate exists only in the discovered list, not in the target table. The second
    // call therefore has to look at both places, or it would hand out the same qualifier again.
    ASSERT_EQ(hbaTgtDisco_DupTgtByHBA(&port.entry(), 5), 0u);
    const std::vector<discoTarget_t *> nodes = nodesOf(port.entry());
    ASSERT_EQ(nodes.size(), 2u);
    for (const discoTarget_t *node : nodes) {
        ASSERT_EQ(node->count, 1);
        EXPECT_EQ(node->pending, 1u);
        EXPECT_EQ(node->producer, nullptr);
        const DISCTARGETENTRY &r = node->records[0];
        EXPECT_STREQ(r.iSCSIName, dev.EntryInfo.iSCSIName);
        EXPECT_EQ(std::memcmp(&r.IPAddr, &dev.EntryInfo.IPAddr, sizeof r.IPAddr), 0);
        EXPECT_EQ(v(r.PortNumber), 3262);
        EXPECT_EQ(v(r.CHAPTableIndex), 6);
        EXPECT_EQ(v(r.BidiChap), 1u);
        EXPECT_EQ(v(r.TargetPortalGroupID), 0);
        // With no flags set the duplicate counts as neither logged in nor removed, so it can be
        // chosen for login like another discovered record.
        EXPECT_EQ(v(r.Flags), 0u);
        EXPECT_TRUE(differOnlyInQualifier(r.ISID, isid));
    }
    // Each duplicate was compared with the original above; this closes the last pair, so all three
    // ISIDs are distinct.
    EXPECT_TRUE(differOnlyInQualifier(nodes[0]->records[0].ISID, nodes[1]->records[0].ISID));
}

TEST(DiscoDuplicates, APersistentTargetWithAllQualifiersTakenIsNotDuplicated) {
    HandBuiltPort port;
    DiscoListGuard guard(port.entry());
    for (uint32_t slot = 2; slot < 10; ++slot) {
        DEVICEENTRYISCSI &dev = port.occupy(slot, XRM_DDB_STATE_SESSION_ACTIVE);
        // Gives the eight slots all eight qualifiers over the same lower bits: slot 2 gets 0x05,
        // slot 3 gets 0x25, and so on up to 0xE5 in slot 9.
        dev.InitiatorSessID[3] = static_cast<uint8_t>(0x05 | ((slot - 2) << 5));
    }
    TraceCapture capture;
    EXPECT_EQ(hbaTgtDisco_DupTgtByHBA(&port.entry(), 2), NARL_STATUS_CORE_ERR_NOSPACE);
    EXPECT_NE(capture.text().find(
                  "Can not duplicate this target. There are too many existing duplicates.\n"),
              std::string::npos)
        << capture.text();
    // The refusal must come before a node is appended, so the list stays empty.
    EXPECT_EQ(port.entry().discoTargets, nullptr);
}

TEST(DiscoDuplicates, OnlyAnOccupiedSlotBelow512IsDuplicated) {
    HandBuiltPort port;
    DiscoListGuard guard(port.entry());
    port.occupy(5, XRM_DDB_STATE_NO_SESSION);
    // 512 is the first number past the table, 6 is in range but empty, and the last value means
    // that no number was given. All three get the same error, while a null port has its own.
    for (int32_t id : {512, 6, HBATGT_NO_NUMBER})
        EXPECT_EQ(hbaTgtDisco_DupTgtByHBA(&port.entry(), id), NARL_STATUS_CORE_ERR_INV) << id;
    EXPECT_EQ(hbaTgtDisco_DupTgtByHBA(nullptr, 5), NARL_STATUS_CORE_ERR_NO_HBA);
    EXPECT_EQ(port.entry().discoTargets, nullptr);
}

// The check answers 1 when the ISID is free and 0 when it is taken. Its last argument says whether
// the discovered list is consulted too.
TEST(DiscoIsids, TheListCountsOtherRecordsThatAreNotRemoved) {
    HandBuiltPort port;
    DiscoListGuard guard(port.entry());
    DISCTARGETENTRY probe = recordOf("iqn.2026-12.test.disco:x", "192.0.2.40");
    probe.ISID[0] = 0x40;
    discoTarget_t *node = appendNode(port.entry(), {probe});
    // The record itself never collides with itself.
    EXPECT_EQ(checkExistingISIDs(&port.entry(), &node->records[0], 1), 1);
    // The probe has the same contents as the listed record but another address, so the listed one
    // counts as a different record and the ISID is taken.
    EXPECT_EQ(checkExistingISIDs(&port.entry(), &probe, 1), 0);
    // With the last argument 0 the list is left out and nothing else holds this ISID, so the same
    // probe is free.
    EXPECT_EQ(checkExistingISIDs(&port.entry(), &probe, 0), 1);
    // The flag is set directly, with the record still in its node, to show that a removed record
    // gives up its ISID without being dropped.
    node->records[0].Flags = DISCO_FLAG_REMOVED;
    EXPECT_EQ(checkExistingISIDs(&port.entry(), &probe, 1), 1);
    EXPECT_EQ(existingISID(&probe), 1);
    const DISCTARGETENTRY without = recordOf("iqn.x", "192.0.2.41");
    // An ISID of zero bytes means that the record has none; the probe above passes because its
    // first byte is 0x40.
    EXPECT_EQ(existingISID(&without), 0);
}

// ---- Removing ---------------------------------------------------------------------------

// Each removal rewrites discoTargets.cfg and reads the list back from it, so
// the nodes are looked at afresh after every one.
TEST(DiscoRemoval, OneRecordOfSeveralPendingIsHiddenAndTheLastPendingDropsItsNode) {
    // The two nodes hold three records and one, so the removals meet both cases: a node with
    // pending records left over, and a node whose last pending record goes.
    HandBuiltPort port;
    DiscoListGuard guard(port.entry());
    appendNode(port.entry(), {recordOf("iqn.t:a", "192.0.2.1"), recordOf("iqn.t:b", "192.0.2.2"),
                              recordOf("iqn.t:c", "192.0.2.3")});
    appendNode(port.entry(), {recordOf("iqn.t:d", "192.0.2.4")});

    // Number 2 is b in the first node. That node keeps a and c, so it must survive with two
    // pending records, and d moves up from number 4 to 3.
    ASSERT_EQ(hbaTgtDisco_RemDiscoTgtByHBA(&port.entry(), 2), 0u);
    EXPECT_EQ(visibleNames(port.entry()), (std::vector<std::string>{"iqn.t:a", "iqn.t:c", "iqn.t:d"}));
    ASSERT_EQ(nodesOf(port.entry()).size(), 2u);
    EXPECT_EQ(port.entry().discoTargets->pending, 2u);

    // "d" is now number 3, the only pending record of its node.
    ASSERT_EQ(hbaTgtDisco_RemDiscoTgtByHBA(&port.entry(), 3), 0u);
    EXPECT_EQ(nodesOf(port.entry()).size(), 1u);
    EXPECT_EQ(visibleNames(port.entry()), (std::vector<std::string>{"iqn.t:a", "iqn.t:c"}));

    // The numbers are given out again after each removal: 1 is now a, and in the next removal the
    // same number means c.
    ASSERT_EQ(hbaTgtDisco_RemDiscoTgtByHBA(&port.entry(), 1), 0u);
    ASSERT_NE(port.entry().discoTargets, nullptr);
    EXPECT_EQ(port.entry().discoTargets->pending, 1u);
    EXPECT_EQ(visibleNames(port.entry()), (std::vector<std::string>{"iqn.t:c"}));
    ASSERT_EQ(hbaTgtDisco_RemDiscoTgtByHBA(&port.entry(), 1), 0u);
    EXPECT_EQ(port.entry().discoTargets, nullptr);

    TraceCapture capture;
    // The empty list is reported before the number is judged: 1 gives the "no count" error here,
    // not the one for an invalid number.
    EXPECT_EQ(hbaTgtDisco_RemDiscoTgtByHBA(&port.entry(), 1), NARL_STATUS_CORE_ERR_NOCOUNT);
    EXPECT_NE(capture.text().find("No targets to display.\n"), std::string::npos) << capture.text();
}

TEST(DiscoRemoval, ANumberOutsideTheVisibleRecordsIsRefused) {
    HandBuiltPort port;
    DiscoListGuard guard(port.entry());
    appendNode(port.entry(), {recordOf("iqn.t:a", "192.0.2.1"), recordOf("iqn.t:b", "192.0.2.2")});
    for (int32_t number : {0, 3, HBATGT_NO_NUMBER}) {
        TraceCapture capture;
        EXPECT_EQ(hbaTgtDisco_RemDiscoTgtByHBA(&port.entry(), number), NARL_STATUS_CORE_ERR_INV);
        EXPECT_NE(capture.text().find("Invalid target instance\n"), std::string::npos) << number;
    }
    // None of the refused numbers may have hidden or dropped a record.
    EXPECT_EQ(visibleNames(port.entry()).size(), 2u);
    EXPECT_EQ(hbaTgtDisco_RemDiscoTgtByHBA(nullptr, 1), NARL_STATUS_CORE_ERR_NO_HBA);
}

TEST(DiscoRemoval, AllAtThePromptEmptiesTheList) {
    HandBuiltPort port;
    DiscoListGuard guard(port.entry());
    appendNode(port.entry(), {recordOf("iqn.t:a", "192.0.2.1")});
    // A second node makes sure that "ALL" clears the whole list and not just its first node.
    appendNode(port.entry(), {recordOf("iqn.t:b", "192.0.2.2")});
    paramSetInteractiveValue("on");
    testsupport::ConsoleInput input("ALL\n\n");
    TraceCapture capture;
    // Passing no number while prompting is on makes the call ask for one. Success with "ALL" is
    // reported by a value of its own, not by 0 as for a single record.
    EXPECT_EQ(hbaTgtDisco_RemDiscoTgtByHBA(&port.entry(), HBATGT_NO_NUMBER), HBATGT_SELECTED_ALL);
    EXPECT_EQ(port.entry().discoTargets, nullptr);
}

// ---- IPv6 records -----------------------------------------------------------------------

TEST(DiscoVisibility, IPv6RecordsCountOnlyWhileThePortSupportsAndEnablesIPv6) {
    HandBuiltPort port;
    DiscoListGuard guard(port.entry());
    auto ifw = std::make_unique<hbaIFW_t>();
    // The entry only borrows this image, which the unique_ptr owns.
    port.entry().IFW = ifw.get();
    // Declared last, so destroyed first: the pointer is cleared before the image is freed and
    // before the guard frees the list, also when a test step returns early. Otherwise the entry
    // would be left pointing at freed memory.
    struct IfwDetached {
        hbaEntry_t &entry;
        ~IfwDetached() { entry.IFW = nullptr; }
    } detached{port.entry()};
    appendNode(port.entry(), {recordOf("iqn.t:six", "2001:db8::5"), recordOf("iqn.t:four", "192.0.2.5")});

    struct Case {
        int supported;
        bool enabled;
        std::vector<std::string> visible;
    };
    // All four combinations of support and setting are tried; the IPv6 record shows in the last
    // one alone. It stands first in the node, so hiding it also changes the number of the IPv4
    // record.
    const Case cases[] = {
        {0, false, {"iqn.t:four"}},
        {0, true, {"iqn.t:four"}},
        {1, false, {"iqn.t:four"}},
        {1, true, {"iqn.t:six", "iqn.t:four"}},
    };
    for (const Case &c : cases) {
        port.entry().IPv6Supported = c.supported;
        ifw->IFW_image.DeviceInfo.IPv6Options = c.enabled ? hbafw::IPV6O_ENABLE_IPV6 : 0;
        const std::string label = std::to_string(c.supported) + "/" + std::to_string(c.enabled);
        EXPECT_EQ(visibleNames(port.entry()), c.visible) << label;
        EXPECT_EQ(hbaTgtDisco_countVisible(&port.entry()), c.visible.size()) << label;

        TraceCapture capture;
        EXPECT_EQ(hbaTgtDisco_displayDiscoTbl(), 0u);
        const std::string text = capture.text();
        // Hidden records take no number. With IPv6 off, the IPv4 record moves from number 2 to
        // number 1, and the display must follow the same count as the visibility check.
        EXPECT_NE(text.find("1. hba_no: 0   IP: " +
                            std::string(c.visible.size() == 2 ? "2001:db8::5" : "192.0.2.5")),
                  std::string::npos)
            << label << text;
        EXPECT_EQ(text.find("2. hba_no") != std::string::npos, c.visible.size() == 2)
            << label << text;
        // Number 2 is no record while the IPv6 one is hidden.
        if (c.visible.size() == 1) {
            // Tried only while one record is visible; in the last case number 2 is a real record
            // and the call would attempt a login.
            EXPECT_EQ(hbaTgtDisco_LoginTgtByNumber(2), NARL_STATUS_CORE_ERR_INV) << label;
        }
    }
}

// ---- Displays ---------------------------------------------------------------------------

TEST(DiscoDisplay, ThePersistentIsnsAndSendTargetListsShareOneNumbering) {
    HandBuiltPort port;
    DiscoListGuard guard(port.entry());
    {
        // The inner block ends this capture before the next one starts, so its "No targets to
        // display." cannot reach the final check.
        TraceCapture capture;
        EXPECT_EQ(hbaTgtDisco_displayDiscoTblAll(), NARL_STATUS_CORE_ERR_NOCOUNT);
        EXPECT_NE(capture.text().find("No targets to display.\n"), std::string::npos);
    }
    DEVICEENTRYISCSI &persistent = port.occupy(3, XRM_DDB_STATE_SESSION_ACTIVE);
    // Setting the first and last byte fixes the digits and their order: 40 00 00 00 00 0b must
    // print as 40000000000b.
    persistent.InitiatorSessID[0] = 0x40;
    persistent.InitiatorSessID[5] = 0x0b;
    // The link value, not the session state, is what makes this entry an unsaved iSNS one, so its
    // state line must read "Not Saved".
    port.occupy(7, XRM_DDB_STATE_NO_SESSION, TGT_DDB_LINK_ISNS_UNSAVED);
    appendNode(port.entry(), {recordOf("iqn.t:sent", "192.0.2.9", 3270)});

    TraceCapture capture;
    EXPECT_EQ(hbaTgtDisco_displayDiscoTblAll(), 0u);
    const std::string text = capture.text();
    const std::string expectedLines[] = {
        "1. Target ID: 3  hba_no: 0   IP: 10.0.0.3    Port: 3260\n",
        "    Alias:      ISID: 40000000000b\n",
        "    State: Session Active\n",
        "2. Target ID: 7  hba_no: 0   IP: 10.0.0.7    Port: 3260\n",
        "    State: Not Saved\n",
        "3. hba_no: 0   IP: 192.0.2.9\n    Port: 3270  Target Portal Group ID: 0\n"
        "    ISCSI Name: iqn.t:sent\n",
    };
    // Each search starts where the last match ended, so the pieces must appear in this order. That
    // ties every state line to the entry above it and would catch swapped lists.
    size_t at = 0;
    for (const std::string &line : expectedLines) {
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\nin\n" << text;
        at = found + line.size();
    }
    EXPECT_EQ(text.find("No targets to display."), std::string::npos);
}

}  // namespace
