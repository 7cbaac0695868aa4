// Reading tgtd's target listing (tests/support/tgtadm_listing.h) on a
// listing of the shape tgtd prints, with what a live run with libiscsi does
// not produce: a session of two connections and an initiator alias.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tgtadm_listing.h"

namespace {

// Feeds a fixed two-target listing through the parser in one call and checks the structures that
// come back, so no tgtd has to run. Target 1 has content under every heading, while target 2 keeps
// the session and account headings with nothing beneath them, so entries carried over from the
// first target would show up in the second. The expected values below repeat this text literally,
// so the two must be changed together.
constexpr const char *kListing = R"(Target 1: iqn.2026-12.test.harness:one
    System information:
        Driver: iscsi
        State: ready
    I_T nexus information:
        I_T nexus: 3
            Initiator: iqn.2026-12.test.harness:host-a alias: rack 4 host
            Connection: 0
                IP Address: 127.0.0.1
            Connection: 1
                IP Address: 127.0.0.9
        I_T nexus: 7
            Initiator: iqn.2026-12.test.harness:host-b alias: none
            Connection: 0
                IP Address: 127.0.0.1
    LUN information:
        LUN: 0
            Type: controller
            SCSI ID: IET     00010000
            SCSI SN: beaf10
            Size: 0 MB, Block size: 1
        LUN: 1
            Type: disk
            SCSI ID: IET     00010001
            Size: 67 MB, Block size: 512
            Backing store path: /tmp/narl-slot-2-tgtd-x/t1-lun1.img
    Account information:
        harness-in
        harness-out (outgoing)
    ACL information:
        ALL
Target 2: iqn.2026-12.test.harness:two
    System information:
        Driver: iscsi
        State: ready
    I_T nexus information:
    LUN information:
        LUN: 0
            Type: controller
    Account information:
    ACL information:
        iqn.2026-12.test.harness:host-a
)";

TEST(TgtadmListing, ReadsEveryTargetWithItsSessionsConnectionsLunsAccountsAndAcl) {
    const auto targets = testsupport::parseTargetListing(kListing);
    ASSERT_EQ(targets.size(), 2U);

    // The result is looked up by target id, not position: with two entries, at(2) below is still
    // valid. Nexus numbers 3 and 7 likewise differ from the session indexes 0 and 1. The alias
    // runs to the end of its line, spaces included, and "none" is kept as plain text. LUN 0, the
    // controller, counts as a LUN, and an account keeps its "(outgoing)" suffix.
    const testsupport::ListedTarget &one = targets.at(1);
    EXPECT_EQ(one.tid, 1);
    EXPECT_EQ(one.name, "iqn.2026-12.test.harness:one");
    ASSERT_EQ(one.sessions.size(), 2U);
    EXPECT_EQ(one.sessions[0].nexus, 3U);
    EXPECT_EQ(one.sessions[0].initiatorName, "iqn.2026-12.test.harness:host-a");
    EXPECT_EQ(one.sessions[0].initiatorAlias, "rack 4 host");
    ASSERT_EQ(one.sessions[0].connections.size(), 2U);
    EXPECT_EQ(one.sessions[0].connections[1].cid, 1);
    EXPECT_EQ(one.sessions[0].connections[1].initiatorAddress, "127.0.0.9");
    EXPECT_EQ(one.sessions[1].nexus, 7U);
    EXPECT_EQ(one.sessions[1].initiatorName, "iqn.2026-12.test.harness:host-b");
    EXPECT_EQ(one.sessions[1].initiatorAlias, "none");
    ASSERT_EQ(one.sessions[1].connections.size(), 1U);
    EXPECT_EQ(one.sessions[1].connections[0].initiatorAddress, "127.0.0.1");
    EXPECT_EQ(one.luns, (std::vector<int>{0, 1}));
    EXPECT_EQ(one.accounts, (std::vector<std::string>{"harness-in", "harness-out (outgoing)"}));
    EXPECT_EQ(one.acl, std::vector<std::string>{"ALL"});

    // Headings with no lines under them give empty lists, and an ACL entry may be an initiator
    // name whose colon must survive parsing.
    const testsupport::ListedTarget &two = targets.at(2);
    EXPECT_EQ(two.name, "iqn.2026-12.test.harness:two");
    EXPECT_TRUE(two.sessions.empty());
    EXPECT_EQ(two.luns, std::vector<int>{0});
    EXPECT_TRUE(two.accounts.empty());
    EXPECT_EQ(two.acl, std::vector<std::string>{"iqn.2026-12.test.harness:host-a"});
}

}  // namespace
