// The target operations on a hand-built port: the re-index of a bind
// (destination, link, ISID qualifier, and a bind that cannot log in leaving
// everything as it was), the unbind, removing every target while boot
// targets are protected, the name check, and the address-family tests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/status_codes.h"
#include "hand_built_port.h"
#include "narl/narl.h"
#include "support/console_input.h"
#include "support/trace_capture.h"
#include "targets/target_operations.h"
#include "hba/initfw_image.h"
#include "targets/target_save.h"

namespace {

using targetstest::HandBuiltPort;

// Runs bind, unbind, remove-all and the add checks on table entries in memory, with no server
// behind them. The session states are values given to occupy(), and a test reads the marks an
// operation leaves in the slots: state, link, modified, logout, ActionFlags and newIndex. Binds
// take a target from a dynamic slot into the persistent range below 64. Entries from occupy()
// share one name unless a test overwrites it, so the ISID built from this constant decides whether
// two of them clash.
constexpr uint8_t kIsid[6] = {0x00, 0x0E, 0x1E, 0xA0, 0x00, 0x01};

// The qualifier sits in the top three bits of byte 3 and must be 0 to 7; the low five bits are
// kept from kIsid. With 0xA0 in byte 3 the kept part is 0, so qualifier 5 gives 0xA0 again and 7
// gives 0xE0.
void giveIsid(DEVICEENTRYISCSI &dev, uint8_t qualifier) {
    std::memcpy(dev.InitiatorSessID, kIsid, sizeof kIsid);
    dev.InitiatorSessID[3] = static_cast<uint8_t>((kIsid[3] & 0x1F) | (qualifier << 5));
}

TEST(TargetReIndex, ABindMovesTheTargetToTheFirstFreeSlotAndMarksBoth) {
    HandBuiltPort port;
    DEVICEENTRYISCSI &dynamic = port.occupy(70, XRM_DDB_STATE_SESSION_ACTIVE, 7);
    giveIsid(dynamic, 0);
    // Slot 2 is taken, so the first free slot is 3. It has the same ISID as the source but another
    // name, and equal ISIDs clash only under the same name, so the copy may keep its own.
    port.occupy(2, XRM_DDB_STATE_NO_SESSION);  // another name below
    std::strcpy(port.slot(2).dev->EntryInfo.iSCSIName, "iqn.2001-05.com.example:other");
    giveIsid(*port.slot(2).dev, 0);

    EXPECT_EQ(HBATGT_ReIndexTgt(0, 70, HBATGT_FIRST_FREE, HBATGT_REINDEX_BIND), 0u);
    const HBATgtEntry &moved = port.slot(3);
    ASSERT_NE(moved.dev, nullptr);
    // The copy is renumbered to its new slot; a plain copy of the source would still say 70.
    EXPECT_EQ(static_cast<uint32_t>(moved.dev->TargetID), 3u);
    EXPECT_EQ(static_cast<uint32_t>(moved.dev->DDBLink), XRM_DDB_LINK_NONE);
    EXPECT_EQ(moved.modified, 1u);
    EXPECT_EQ(std::memcmp(moved.dev->InitiatorSessID, dynamic.InitiatorSessID, 6), 0)
        << "a dynamic source outside the compared slots keeps its ISID";
    const HBATgtEntry &source = port.slot(70);
    // The source is not emptied. It stays as an unassigned entry with logout and modified set, so
    // that a later save can end its session, and newIndex says where the target went.
    EXPECT_EQ(static_cast<uint32_t>(source.dev->DeviceState), XRM_DDB_STATE_UNASSIGNED);
    EXPECT_EQ(source.logout, 1u);
    EXPECT_EQ(source.modified, 1u);
    EXPECT_EQ(source.ActionFlags, TGT_ACTION_MOVED_AWAY);
    EXPECT_EQ(source.newIndex, 3u);
}

TEST(TargetReIndex, ACopyWhoseNameAndIsidArePersistentGetsAQualifierOfItsOwn) {
    HandBuiltPort port;
    giveIsid(port.occupy(2, XRM_DDB_STATE_SESSION_ACTIVE), 0);
    // Same name and same ISID as slot 2: two sessions the target could not tell apart, so the copy
    // in slot 3 must get other qualifier bits.
    giveIsid(port.occupy(80, XRM_DDB_STATE_SESSION_ACTIVE, 7), 0);
    EXPECT_EQ(HBATGT_ReIndexTgt(0, 80, HBATGT_FIRST_FREE, HBATGT_REINDEX_BIND), 0u);
    ASSERT_NE(port.slot(3).dev, nullptr);
    EXPECT_NE(port.slot(3).dev->InitiatorSessID[3], port.slot(2).dev->InitiatorSessID[3]);
    // Only the top three bits may differ; the low five belong to the port's own ISID.
    EXPECT_EQ(port.slot(3).dev->InitiatorSessID[3] & 0x1F, kIsid[3] & 0x1F);
}

TEST(TargetReIndex, ABindWithNoQualifierLeftChangesNothingAndSaysWhy) {
    HandBuiltPort port;
    // Slots 2 to 9 use up all eight qualifiers for this name. The copy would have gone to slot 10,
    // which is why that slot is checked below.
    for (uint8_t q = 0; q < 8; ++q) giveIsid(port.occupy(2 + q, XRM_DDB_STATE_SESSION_ACTIVE), q);
    DEVICEENTRYISCSI &dynamic = port.occupy(90, XRM_DDB_STATE_SESSION_ACTIVE, 7);
    giveIsid(dynamic, 0);
    testsupport::TraceCapture capture;
    EXPECT_EQ(HBATGT_ReIndexTgt(0, 90, HBATGT_FIRST_FREE, HBATGT_REINDEX_BIND),
              NARL_STATUS_CORE_ERR_NOSPACE);
    const std::string message = std::string("There are too many targets with iSCSName:\n") +
                                targetstest::kHandBuiltTarget + "\nCan not log in this target.\n";
    EXPECT_NE(capture.text().find(message), std::string::npos) << capture.text();
    EXPECT_EQ(port.slot(10).dev, nullptr) << "no copy is left behind";
    EXPECT_EQ(port.slot(10).modified, 0u);
    // The source keeps its state and carries no marks. Marking it before the qualifier search had
    // succeeded would log out a target that has nowhere to go.
    EXPECT_EQ(static_cast<uint32_t>(port.slot(90).dev->DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
    EXPECT_EQ(port.slot(90).modified, 0u);
    EXPECT_EQ(port.slot(90).logout, 0u);
    EXPECT_EQ(port.slot(90).ActionFlags, 0u);
}

TEST(TargetReIndex, OnTheK7QFamilyAMovedCopyAlwaysGetsAnotherQualifier) {
    HandBuiltPort port(0x8240);
    // No other entry shares this name and ISID, so the copy could have kept its qualifier; on this
    // model it is changed all the same. The destination is also given as slot 5 instead of being
    // searched for.
    giveIsid(port.occupy(90, XRM_DDB_STATE_SESSION_ACTIVE, 7), 0);
    EXPECT_EQ(HBATGT_ReIndexTgt(0, 90, 5, HBATGT_REINDEX_BIND), 0u);
    ASSERT_NE(port.slot(5).dev, nullptr);
    EXPECT_NE(port.slot(5).dev->InitiatorSessID[3], port.slot(90).dev->InitiatorSessID[3]);
}

TEST(TargetReIndex, AnUnsavedIsnsEntryBoundOntoItselfKeepsItsSlot) {
    HandBuiltPort port;
    port.occupy(4, XRM_DDB_STATE_NO_SESSION, TGT_DDB_LINK_ISNS_UNSAVED);
    // Source and destination are the same slot. Marking the source as moved away, as an ordinary
    // bind does, would remove the entry that was just bound.
    EXPECT_EQ(HBATGT_ReIndexTgt(0, 4, 4, HBATGT_REINDEX_BIND), 0u);
    EXPECT_EQ(static_cast<uint32_t>(port.slot(4).dev->DDBLink), XRM_DDB_LINK_NONE);
    EXPECT_EQ(static_cast<uint32_t>(port.slot(4).dev->DeviceState), XRM_DDB_STATE_NO_SESSION);
    EXPECT_EQ(port.slot(4).logout, 0u);
}

TEST(TargetBind, AnUnsavedIsnsEntryChosenAtThePromptStaysInItsSlot) {
    HandBuiltPort port;
    port.occupy(4, XRM_DDB_STATE_NO_SESSION, TGT_DDB_LINK_ISNS_UNSAVED);
    testsupport::ConsoleInput input("4\n");
    testsupport::TraceCapture capture;
    EXPECT_EQ(HBATGT_TgtPersist(), 0u) << capture.text();
    EXPECT_EQ(static_cast<uint32_t>(port.slot(4).dev->DDBLink), XRM_DDB_LINK_NONE);
    EXPECT_EQ(port.slot(4).modified, 1u);
    // Slot 2 is free, so a bind that searched for a destination would have used it; the prompt
    // path has to pass the entry's own slot instead.
    EXPECT_EQ(port.slot(2).dev, nullptr) << "not moved to the first free slot";
}

TEST(TargetReIndex, UnbindAndTheRefusals) {
    HandBuiltPort port;
    port.occupy(5, XRM_DDB_STATE_SESSION_ACTIVE);
    EXPECT_EQ(HBATGT_ReIndexTgt(0, 5, HBATGT_FIRST_FREE, HBATGT_REINDEX_UNBIND), 0u);
    EXPECT_EQ(static_cast<uint32_t>(port.slot(5).dev->DeviceState), XRM_DDB_STATE_UNASSIGNED);
    EXPECT_EQ(port.slot(5).logout, 1u);
    EXPECT_EQ(port.slot(5).modified, 1u);
    // Three refusals with one status: slot 6 is empty, slot number 512 is not accepted, and
    // instance 1 has no port.
    EXPECT_EQ(HBATGT_ReIndexTgt(0, 6, HBATGT_FIRST_FREE, HBATGT_REINDEX_BIND), NARL_STATUS_CORE_ERR_INV);
    EXPECT_EQ(HBATGT_ReIndexTgt(0, 512, HBATGT_FIRST_FREE, HBATGT_REINDEX_UNBIND), NARL_STATUS_CORE_ERR_INV);
    EXPECT_EQ(HBATGT_ReIndexTgt(1, 5, HBATGT_FIRST_FREE, HBATGT_REINDEX_UNBIND), NARL_STATUS_CORE_ERR_INV);
    // Fills the persistent slots from 2 up to 64, so the bind from slot 100 finds no free one and
    // fails for lack of space.
    port.fillRange(2, 64);
    port.occupy(100, XRM_DDB_STATE_SESSION_ACTIVE, 7);
    EXPECT_EQ(HBATGT_ReIndexTgt(0, 100, HBATGT_FIRST_FREE, HBATGT_REINDEX_BIND),
              NARL_STATUS_CORE_ERR_NOSPACE);
}

TEST(TargetRemoveAll, BootTargetsAreReportedAndKeptWhileBootIsOn) {
    HandBuiltPort port;
    port.occupy(0, XRM_DDB_STATE_SESSION_ACTIVE);
    port.occupy(1, XRM_DDB_STATE_SESSION_ACTIVE);
    port.occupy(5, XRM_DDB_STATE_SESSION_ACTIVE);
    port.occupy(77, XRM_DDB_STATE_SESSION_ACTIVE, 5);
    // Names slots 0 and 1 as the two boot targets and turns boot on. Slot 5 and the dynamic slot
    // 77 are not among them and must go.
    port.boot(0x80 | 0, 0x80 | 1, true);
    testsupport::TraceCapture capture;
    EXPECT_EQ(HBATGT_RemoveAllTgts(0), 0u);
    EXPECT_NE(capture.text().find("Could not Unbind target 0\n"), std::string::npos) << capture.text();
    EXPECT_NE(capture.text().find("Could not Unbind target 1\n"), std::string::npos);
    EXPECT_EQ(capture.text().find("Could not Unbind target 5\n"), std::string::npos);
    EXPECT_EQ(static_cast<uint32_t>(port.slot(0).dev->DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
    // A kept boot target must not be marked modified either, or the next save would write it
    // again.
    EXPECT_EQ(port.slot(0).modified, 0u);
    EXPECT_EQ(static_cast<uint32_t>(port.slot(1).dev->DeviceState), XRM_DDB_STATE_SESSION_ACTIVE);
    for (uint32_t removed : {5u, 77u}) {
        EXPECT_EQ(static_cast<uint32_t>(port.slot(removed).dev->DeviceState), XRM_DDB_STATE_UNASSIGNED) << removed;
        EXPECT_EQ(port.slot(removed).logout, 1u) << removed;
    }
}

TEST(TargetNameCheck, BlanksAroundANameDoNotMakeItAnother) {
    HandBuiltPort port;
    port.occupy(3, XRM_DDB_STATE_SESSION_ACTIVE);
    port.occupy(4, XRM_DDB_STATE_UNASSIGNED);
    // The entry in slot 4 is unassigned, so its name is free again: looking it up below must find
    // nothing.
    std::strcpy(port.slot(4).dev->EntryInfo.iSCSIName, "iqn.removed");
    struct Case {
        const char *name;
        uint32_t status;
        int found;
    };
    const std::string padded = std::string(" \t") + targetstest::kHandBuiltTarget + "\n ";
    // A match gives status 0 with found 1, no match gives status 1 with found 0. A null name also
    // gives status 0 but found 0, so the status alone does not tell that a target exists.
    for (const Case &c : {Case{targetstest::kHandBuiltTarget, 0, 1}, Case{padded.c_str(), 0, 1},
                          Case{"iqn.2001-05.com.example:T", 1, 0}, Case{"iqn.removed", 1, 0},
                          Case{"  ", 1, 0}, Case{nullptr, 0, 0}}) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        // Starts at -1, which is no valid answer, so a call that leaves the output unwritten
        // shows.
        int found = -1;
        EXPECT_EQ(checkTargetWithSameName(c.name, &found), c.status);
        EXPECT_EQ(found, c.found);
    }
    EXPECT_EQ(checkTargetWithSameName("x", nullptr), 0u);
}

TEST(TargetAddRules, AnIpv4TargetNeedsThePortsAddressAnIpv6OneDoesNot) {
    hbaIFW_t ifw{};
    hbaEntry_t entry{};
    entry.IFW = &ifw;
    EXPECT_EQ(HBA_CanAddTargetOnPort(&entry, 0), 0);
    EXPECT_EQ(HBA_CanAddTargetOnPort(&entry, 1), 1);
    ifw.IFW_image.IPAddr.IPAddress[0] = 10;
    EXPECT_EQ(HBA_CanAddTargetOnPort(&entry, 0), 1);
    EXPECT_EQ(HBA_CanAddTargetOnPort(nullptr, 0), 0);
    // An IPv4 address in its mapped IPv6 form counts as IPv6. Plain IPv4, a triple colon, empty
    // text and null do not.
    for (const char *text : {"fe80::1", "2001:db8::10", "::ffff:10.0.0.1"}) EXPECT_EQ(isIPv6Address(text), 1) << text;
    for (const char *text : {"10.0.0.1", "fe80:::1", "", "host"}) EXPECT_EQ(isIPv6Address(text), 0) << text;
    EXPECT_EQ(isIPv6Address(nullptr), 0);
}

}  // namespace
