// The host-kept target lists of a port: the links stay right through any
// order of appends and removals (the first record's prev names the last),
// a removed send target is no node's producer any more, and a record counts
// as logged in only with the same name, address and (when it has one) ISID
// as a target entry.
#include "targets/host_target_lists.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "hand_built_port.h"

namespace {

using targetstest::HandBuiltPort;

// Walks the list both ways and checks every link.
template <class Record>
std::vector<Record *> checkedWalk(Record *head) {
    std::vector<Record *> order;
    for (Record *r = head; r != nullptr; r = r->next) order.push_back(r);
    if (order.empty()) return order;
    EXPECT_EQ(head->prev, order.back()) << "the first record's prev names the last";
    for (size_t i = 1; i < order.size(); ++i) EXPECT_EQ(order[i]->prev, order[i - 1]);
    return order;
}

class HostTargetListsTest : public ::testing::Test {
protected:
    ~HostTargetListsTest() override {
        freeDiscoTargetList(&port_.entry());
        HBATGT_freeSendTargetList(&port_.entry());
    }
    sendTarget_t *addSendTarget(uint8_t lastByte) {
        sendTarget_t *r = HBATGT_newSendTarget();
        r->address.IPAddress[0] = 10;
        r->address.IPAddress[3] = lastByte;
        HBATGT_appendSendTarget(&port_.entry(), r);
        return r;
    }
    HandBuiltPort port_;
};

TEST_F(HostTargetListsTest, LinksStayRightThroughRemovalsAtEveryPlace) {
    hbaEntry_t &e = port_.entry();
    sendTarget_t *a = addSendTarget(1);
    sendTarget_t *b = addSendTarget(2);
    sendTarget_t *c = addSendTarget(3);
    sendTarget_t *d = addSendTarget(4);
    EXPECT_EQ(checkedWalk(e.sendTargets), (std::vector<sendTarget_t *>{a, b, c, d}));
    // The last, a middle one, the first: the links follow each time.
    for (sendTarget_t *gone : {d, b, a}) {
        HBATGT_unlinkSendTarget(&e, gone);
        std::free(gone);
        checkedWalk(e.sendTargets);
    }
    EXPECT_EQ(checkedWalk(e.sendTargets), (std::vector<sendTarget_t *>{c}));
    HBATGT_unlinkSendTarget(&e, c);
    std::free(c);
    EXPECT_EQ(e.sendTargets, nullptr);
    // Removing the last record and adding a new one leaves a list of one.
    sendTarget_t *fresh = addSendTarget(9);
    EXPECT_EQ(checkedWalk(e.sendTargets), (std::vector<sendTarget_t *>{fresh}));
    EXPECT_EQ(HBATGT_countSendTargets(&e), 1u);
    EXPECT_EQ(HBATGT_sendTargetAt(&e, 1), fresh);
    EXPECT_EQ(HBATGT_sendTargetAt(&e, 2), nullptr);
    EXPECT_EQ(HBATGT_sendTargetAt(&e, 0), nullptr);
}

TEST_F(HostTargetListsTest, NodesLoseTheirProducerWhenItGoesAndFreeAnywhere) {
    hbaEntry_t &e = port_.entry();
    sendTarget_t *producer = addSendTarget(1);
    DISCTARGETENTRY records[3] = {};
    std::strcpy(records[2].iSCSIName, "iqn.2001-05.com.example:third");
    discoTarget_t *first = HBATGT_newDiscoTarget(records, 3, producer);
    discoTarget_t *second = HBATGT_newDiscoTarget(records, 1, nullptr);
    discoTarget_t *third = HBATGT_newDiscoTarget(nullptr, 0, producer);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pending, 3u);
    EXPECT_STREQ(first->records[2].iSCSIName, "iqn.2001-05.com.example:third");
    for (discoTarget_t *n : {first, second, third}) HBATGT_appendDiscoTarget(&e, n);
    EXPECT_EQ(HBATGT_discoTargetOf(&e, producer), first);

    HBATGT_unlinkSendTarget(&e, producer);
    std::free(producer);
    EXPECT_EQ(first->producer, nullptr);
    EXPECT_EQ(third->producer, nullptr);

    freeDiscoTarget(second, &e);
    EXPECT_EQ(checkedWalk(e.discoTargets), (std::vector<discoTarget_t *>{first, third}));
    freeDiscoTarget(first, &e);
    EXPECT_EQ(checkedWalk(e.discoTargets), (std::vector<discoTarget_t *>{third}));
    EXPECT_EQ(HBATGT_newDiscoTarget(records, -1, nullptr), nullptr);
}

TEST_F(HostTargetListsTest, LoggedInNeedsNameAddressAndAMatchingOrEmptyIsid) {
    DEVICEENTRYISCSI &dev = port_.occupy(7, XRM_DDB_STATE_SESSION_ACTIVE);
    const uint8_t isid[6] = {0x40, 0, 0x01, 0x37, 0, 0};
    std::memcpy(dev.InitiatorSessID, isid, sizeof isid);

    DISCTARGETENTRY record{};
    std::strcpy(record.iSCSIName, targetstest::kHandBuiltTarget);
    record.IPAddr = dev.EntryInfo.IPAddr;
    struct Case {
        const char *what;
        void (*change)(DISCTARGETENTRY &);
        int expected;
    };
    const Case cases[] = {
        {"same name and address, no ISID", [](DISCTARGETENTRY &) {}, 1},
        {"the entry's ISID", [](DISCTARGETENTRY &r) { r.ISID[0] = 0x40, r.ISID[2] = 1, r.ISID[3] = 0x37; }, 1},
        {"another ISID", [](DISCTARGETENTRY &r) { r.ISID[3] = 0x57; }, 0},
        {"another name", [](DISCTARGETENTRY &r) { std::strcpy(r.iSCSIName, "iqn.2001-05.com.example:u"); }, 0},
        {"another address", [](DISCTARGETENTRY &r) { r.IPAddr.IPAddress[3] = 99; }, 0},
        {"same bytes as IPv6", [](DISCTARGETENTRY &r) { r.IPAddr.Type = XRMGT_IPV6_TYPE; }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DISCTARGETENTRY probe = record;
        c.change(probe);
        EXPECT_EQ(isLoggedIn(&port_.entry(), &probe), c.expected);
    }
    EXPECT_EQ(isLoggedIn(nullptr, &record), 0);
}

}  // namespace
