// The rules of the target table on hand-built ports: the free-slot search,
// the target-ID checks, the boot-target protection, emptying and placing a
// slot, the state texts. Tables are heap blocks of exactly 512 slots, so a
// sanitizer build catches any index outside them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/config_file.h"
#include "hba/discovery.h"
#include "hba/port_table.h"
#include "narl/narl.h"
#include "support/trace_capture.h"
#include "hand_built_port.h"
#include "targets/target_table.h"
#include "xrm/xrm.h"
#include "xrm/xrm_families.h"

namespace {

using targetstest::HandBuiltPort;
using targetstest::heapEntry;
using targetstest::newSlots;
using targetstest::Slots;

// The model handed to HandBuiltPort selects the limits under test: with kNonK7Q, mode 1 ends at ID
// 63, while with kK7Q it reaches 511.
constexpr uint32_t kNonK7Q = XRM_MODEL_7330;
constexpr uint32_t kK7Q = XRM_K7Q_CHIP_ID_1;

TEST(TargetSlots, TheFreeSlotSearchKeepsToItsRange) {
    struct Case {
        const char *what;
        uint32_t model;
        uint32_t mode;
        // A plain function pointer is enough because the lambdas capture nothing. Each one
        // arranges a freshly built port before the search runs.
        void (*prepare)(HandBuiltPort &);
        int32_t slot;
    };
    // The end of fillRange is exclusive: fillRange(2, 63) occupies 2 to 62 and leaves 63 as the
    // answer. In the boot case the table is empty, yet bytes 0x82 and 0x83 name targets 2 and 3,
    // so the search has to go on to 4.
    const Case cases[] = {
        {"empty table", kNonK7Q, 1, [](HandBuiltPort &) {}, 2},
        {"slots 0 and 1 are never handed out", kNonK7Q, 1,
         [](HandBuiltPort &p) { p.fillRange(2, 5); }, 5},
        {"mode 2 refused on a non-K7Q adapter", kNonK7Q, 2, [](HandBuiltPort &) {}, -1},
        {"mode 0 refused on a non-K7Q adapter", kNonK7Q, 0, [](HandBuiltPort &) {}, -1},
        {"nothing above 63 on a non-K7Q adapter", kNonK7Q, 1,
         [](HandBuiltPort &p) { p.fillRange(2, 64); }, -1},
        {"the last persistent slot", kNonK7Q, 1, [](HandBuiltPort &p) { p.fillRange(2, 63); }, 63},
        {"a removal pending in a slot", kNonK7Q, 1,
         [](HandBuiltPort &p) {
             // Slots 2 to 9 are taken and slot 6 is then turned into a removal. The answer must be
             // 6, not the first empty slot, 10, so a pending removal counts as free.
             p.fillRange(2, 10);
             p.occupy(6, XRM_DDB_STATE_UNASSIGNED);
         },
         6},
        {"a protected boot target is passed over", kNonK7Q, 1,
         [](HandBuiltPort &p) { p.boot(0x82, 0x83, true); }, 4},
        {"K7Q: every mode", kK7Q, 2, [](HandBuiltPort &) {}, 2},
        {"K7Q: above 63", kK7Q, 1, [](HandBuiltPort &p) { p.fillRange(2, 64); }, 64},
        {"K7Q: the last slot", kK7Q, 7, [](HandBuiltPort &p) { p.fillRange(2, 511); }, 511},
        {"K7Q: full", kK7Q, 1, [](HandBuiltPort &p) { p.fillRange(0, 512); }, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new port for each case keeps the slots and boot bytes of one case out of the next.
        HandBuiltPort port(c.model);
        c.prepare(port);
        EXPECT_EQ(HBATGT_findIdx(port.slots(), c.mode, &port.entry()), c.slot);
    }
    // Without a table the search reports no slot, the same -1 as for a full table.
    EXPECT_EQ(HBATGT_findIdx(nullptr, 1, nullptr), -1);
}

TEST(TargetSlots, ASearchLeavesAPendingRemovalUntilTheNewEntryIsPlaced) {
    HandBuiltPort port(kNonK7Q);
    port.fillRange(2, 6);
    port.occupy(4, XRM_DDB_STATE_UNASSIGNED);
    // This refers to the slot, not to the entry in it, so it stays valid when placing an entry
    // exchanges the dev pointer, and the later checks read the new contents through it.
    HBATgtEntry &pending = port.slots()[4];
    // Both flags are set beforehand so that a search which resets either of them is noticed.
    pending.modified = 1;
    pending.logout = 1;
    // Only the address is kept, so replacing the entry with an equal copy would also fail the
    // comparison.
    const DEVICEENTRYISCSI *removed = pending.dev;

    // A caller that fails after the search has lost nothing.
    ASSERT_EQ(HBATGT_findIdx(port.slots(), 1, &port.entry()), 4);
    EXPECT_EQ(pending.dev, removed);
    EXPECT_EQ(pending.modified, 1u);
    EXPECT_EQ(pending.logout, 1u);

    // An occupied slot is refused and the entry is not taken.
    DEVICEENTRYISCSI *refused = heapEntry(XRM_DDB_STATE_NO_SESSION);
    EXPECT_EQ(HBATGT_placeEntry(port.slots(), 3, refused), NARL_STATUS_CORE_ERR_INV);
    // A refused entry still belongs to the caller, so the test frees it. The accepted entry
    // further down is not freed here, because the slot holds it from then on.
    std::free(refused);
    DEVICEENTRYISCSI *outOfRange = heapEntry(XRM_DDB_STATE_NO_SESSION);
    EXPECT_EQ(HBATGT_placeEntry(port.slots(), HBA_MAX_TARGETS, outOfRange),
              NARL_STATUS_CORE_ERR_INV);
    std::free(outOfRange);

    // Placing replaces the removal; its session still ends at the save.
    DEVICEENTRYISCSI *added = heapEntry(XRM_DDB_STATE_NO_SESSION);
    ASSERT_EQ(HBATGT_placeEntry(port.slots(), 4, added), 0u);
    EXPECT_EQ(pending.dev, added);
    // The two flags part ways here: modified described the removed entry and is reset, while
    // logout must survive, or the old session would not be ended.
    EXPECT_EQ(pending.modified, 0u);
    EXPECT_EQ(pending.logout, 1u);
    EXPECT_EQ(pending.CurrentIPInfo, nullptr);
    EXPECT_EQ(pending.LunTbl, nullptr);
}

TEST(TargetSlots, EmptyingASlotReleasesItsRecordsAndRefusesIndicesPastTheTable) {
    HandBuiltPort port(kNonK7Q);
    // The last slot is used so that clearing even one byte too many runs past the end of the heap
    // block.
    port.occupy(511, XRM_DDB_STATE_SESSION_ACTIVE);
    HBATgtEntry &last = port.slots()[511];
    // Both records are given to the slot and not freed by the test; releasing them is the job of
    // the clear call.
    last.CurrentIPInfo = static_cast<CURRENTIPINFO *>(std::calloc(1, sizeof(CURRENTIPINFO)));
    last.LunTbl = static_cast<LUNENTRY *>(std::calloc(3, sizeof(LUNENTRY)));
    last.NumberOfLuns = 3;
    last.modified = 1;
    last.ActionFlags = 0x200;
    ASSERT_EQ(HBA_clearTgtTbl_Target(port.slots(), 511), 0u);
    // Comparing the whole slot with a zeroed one catches any pointer, count or flag left behind,
    // without naming each field here.
    const HBATgtEntry zero{};
    EXPECT_EQ(std::memcmp(&last, &zero, sizeof zero), 0);
    EXPECT_EQ(HBA_clearTgtTbl_Target(port.slots(), 512), NARL_STATUS_CORE_ERR_INV);
    // The index is unsigned, so this is what a target ID of -1 turns into. It must be refused just
    // like 512, the first index past the table.
    EXPECT_EQ(HBA_clearTgtTbl_Target(port.slots(), 0xFFFFFFFFu), NARL_STATUS_CORE_ERR_INV);
    EXPECT_EQ(HBA_clearTgtTbl_Target(nullptr, 3), NARL_STATUS_CORE_ERR_INV);
}

TEST(TargetIds, TheCheckOfATargetIdFollowsTheModeAndTheFamily) {
    struct Case {
        uint32_t model;
        int32_t id;
        uint32_t mode;
        bool unsavedDiscoveredInSlot;  // slot id holds an unsaved iSNS entry
        uint32_t status;
    };
    constexpr uint32_t ok = NARL_STATUS_SUCCESS;
    constexpr uint32_t bad = NARL_STATUS_CORE_ERR_INV;
    // On a non-K7Q adapter the IDs divide at 63/64: mode 1 takes 0 to 63, mode 2 takes 64 to 511
    // and mode 3 accepts up to 511. So 64 fails in mode 1 and passes in mode 2, and 5 passes in
    // mode 2 only when its slot holds an unsaved discovered entry. On K7Q, 5 passes in mode 2 and
    // 511 in mode 1, but the table's bounds still hold.
    const Case cases[] = {
        {kNonK7Q, 600, 2, false, bad},  {kNonK7Q, -1, 3, false, bad},
        {kNonK7Q, 512, 3, false, bad},  {kNonK7Q, 511, 3, false, ok},
        {kNonK7Q, 0, 1, false, ok},     {kNonK7Q, 63, 1, false, ok},
        {kNonK7Q, 64, 1, false, bad},   {kNonK7Q, 64, 2, false, ok},
        {kNonK7Q, 511, 2, false, ok},   {kNonK7Q, 5, 2, false, bad},
        {kNonK7Q, 5, 2, true, ok},      {kNonK7Q, 5, 1, true, ok},
        {kK7Q, 5, 2, false, ok},        {kK7Q, 100, 1, false, ok},
        {kK7Q, 511, 1, false, ok},      {kK7Q, 600, 2, false, bad},
        {kK7Q, -1, 1, false, bad},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "model 0x" << std::hex << c.model << std::dec << " id "
                                        << c.id << " mode " << c.mode << " unsaved "
                                        << c.unsavedDiscoveredInSlot);
        HandBuiltPort port(c.model);
        // The flag is set only for cases with ID 5, so the cast never sees -1. The slot has to be
        // filled before the check, which reads it.
        if (c.unsavedDiscoveredInSlot)
            port.occupy(static_cast<uint32_t>(c.id), HBA_DDB_STATE_NOT_SAVED, HBA_DDB_LINK_DISCOVERED);
        // The check receives an instance number, not the port, so it finds the model and slots
        // through shared state. The port must therefore exist while it runs.
        EXPECT_EQ(HBATGT_checkTGTID(0, c.id, c.mode), c.status);
        EXPECT_EQ(HBATGT_checkTGTID(HBA_NO_INSTANCE, c.id, c.mode), c.status) << "current port";
    }
    // A saved entry in state 3 is no exception to mode 2.
    HandBuiltPort port(kNonK7Q);
    // Only the link differs from the accepted case for ID 5, which shows that the state alone does
    // not earn the exception.
    port.occupy(5, HBA_DDB_STATE_NOT_SAVED, XRM_DDB_LINK_NONE);
    EXPECT_EQ(HBATGT_checkTGTID(0, 5, 2), bad);
}

TEST(TargetIds, TheRangeCheckTracesAnIdPastTheTable) {
    testsupport::TraceCapture capture(400);
    for (const int32_t id : {0, 511}) EXPECT_EQ(HBATGT_checkTgtIdRange(id), 0u) << id;
    EXPECT_EQ(capture.text().find("Invalid tgtId"), std::string::npos);
    for (const int32_t id : {512, -1, 0x7FFFFFFF}) {
        // Clearing in each round keeps a message from an earlier ID from satisfying the search for
        // this one.
        capture.clear();
        EXPECT_EQ(HBATGT_checkTgtIdRange(id), NARL_STATUS_CORE_ERR_INV) << id;
        std::string traced = "Invalid tgtId ";
        traced += std::to_string(id);
        // The newline ends the match, so the text for 512 cannot be found inside a longer number.
        // The ID is expected in signed form, as -1.
        traced += '\n';
        EXPECT_NE(capture.text().find(traced),
                  std::string::npos) << capture.text();
    }
}

TEST(BootTargets, ABootTargetIsProtectedWhileBootIsOnAndOnOldFirmware) {
    struct Case {
        const char *what;
        uint32_t model;
        const char *firmware;
        // In a boot byte the top bit marks the target as configured and the low seven bits hold
        // its ID: 0x82 is configured target 2, and 0x02 names the same target unconfigured.
        uint8_t primary;
        uint8_t secondary;
        bool bootEnabled;
        uint32_t id;
        // There are three outcomes: 1 for editable, 0 for refused because of old firmware, and an
        // error code for refused because boot is on. A caller has to compare with 1, since testing
        // for nonzero would take the error code as permission.
        uint32_t editable;
    };
    constexpr uint32_t kOldFirmwareModel = XRM_MODEL_7300;
    const Case cases[] = {
        {"not a boot target", kNonK7Q, "3.0.1.40", 0x82, 0x83, true, 4, 1},
        {"primary, boot on", kNonK7Q, "3.0.1.40", 0x82, 0x83, true, 2, NARL_STATUS_CORE_ERR_BOOT_TARGET},
        {"secondary, boot on", kNonK7Q, "3.0.1.40", 0x82, 0x83, true, 3, NARL_STATUS_CORE_ERR_BOOT_TARGET},
        {"unconfigured byte naming it, boot on", kNonK7Q, "3.0.1.40", 0x02, 0x00, true, 2,
         NARL_STATUS_CORE_ERR_BOOT_TARGET},
        {"primary, boot off, current firmware", kNonK7Q, "3.0.1.40", 0x82, 0x83, false, 2, 1},
        {"primary, boot off, old firmware", kOldFirmwareModel, "1.0.0.8", 0x82, 0x83, false, 2, 0},
        {"primary, boot off, old model's current firmware", kOldFirmwareModel, "1.0.0.9", 0x82,
         0x83, false, 2, 1},
        // A boot byte holds 7 bits: ID 130 is not the boot target in slot 2.
        {"an ID above 127 with boot on", kK7Q, "4.1.12.7", 0x82, 0x83, true, 130, 1},
        {"an ID above 127 naming the low bits", kK7Q, "4.1.12.7", 0x82, 0x83, true, 0x82, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HandBuiltPort port(c.model);
        std::strcpy(port.entry().PortalInfo.FWVersion, c.firmware);
        port.boot(c.primary, c.secondary, c.bootEnabled);
        EXPECT_EQ(hbaTgt_TgtEditable(c.id, &port.entry()), c.editable);
    }
    // With no port entry there is no boot target to protect, so the answer is editable.
    EXPECT_EQ(hbaTgt_TgtEditable(2, nullptr), 1u);
}

TEST(BootTargets, RemovingABootTargetClearsOnlyTheConfiguredByteNamingIt) {
    struct Case {
        const char *what;
        uint8_t primary;
        uint8_t secondary;
        uint32_t removed;
        uint8_t primaryAfter;
        uint8_t secondaryAfter;
        // The flag is expected only where a byte changed, so a removal that touches no boot target
        // leaves the boot data unmarked.
        int modified;
    };
    // Clearing wipes the whole byte, configured bit included: removing 5 turns 0x85 into 0x00 in
    // both places. An unconfigured 0x02 is left alone here, although the protection check does
    // honour it.
    const Case cases[] = {
        {"the primary", 0x82, 0x83, 2, 0x00, 0x83, 1},
        {"the secondary", 0x82, 0x83, 3, 0x82, 0x00, 1},
        {"both bytes naming it", 0x85, 0x85, 5, 0x00, 0x00, 1},
        {"another target", 0x82, 0x83, 4, 0x82, 0x83, 0},
        {"an unconfigured byte", 0x02, 0x83, 2, 0x02, 0x83, 0},
        {"an ID above 127 with the same low bits", 0x82, 0x83, 130, 0x82, 0x83, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HandBuiltPort port(kK7Q);
        port.boot(c.primary, c.secondary, true);
        // The call returns 0 whether or not a byte matched, so the bytes and the modified flag are
        // what tell the cases apart.
        EXPECT_EQ(hbaTgt_FixBootcodeInfoIfBootTgt(c.removed, &port.entry()), 0u);
        const BOOTCODEDATA &b = port.entry().BootcodeInfo.BootcodeData;
        // The unary plus promotes the bytes to int, so a failure prints numbers instead of
        // characters.
        EXPECT_EQ(+b.PriID, +c.primaryAfter);
        EXPECT_EQ(+b.SecID, +c.secondaryAfter);
        EXPECT_EQ(port.entry().BootcodeInfo.modified, c.modified);
    }
}

TEST(BootTargets, TheRefusalTextIsPrintedAtTheResultLevel) {
    testsupport::TraceCapture capture(0);
    hbaTgt_PrintDDBNotEditable();
    // The whole capture is compared, so an additional line from the call would fail as well.
    EXPECT_EQ(capture.text(),
              "Bootcode BOOT is Enabled and the selected target is either\n"
              "the Primary or Secondary BOOT target.\n"
              "Removing it is not permitted.\n"
              "This may also occur if the FW version is not up to date.\n");
}

TEST(BootTargets, ABootableTargetIsANamedLinkedEntryThatABootByteCanName) {
    struct Case {
        const char *what;
        uint32_t model;
        uint32_t id;
        uint16_t link;
        const char *name;
        uint32_t luns;
        int lunsRequired;
        int bootable;
    };
    const char *named = "iqn.2001-05.com.example:boot";
    // ID 127 is the highest that seven bits can hold; 128 would need the bit that marks a byte as
    // configured. That limit applies even on K7Q, where the table itself goes on to 511.
    const Case cases[] = {
        {"persistent, unlinked", kNonK7Q, 5, XRM_DDB_LINK_NONE, named, 0, 0, 1},
        {"boot link", kNonK7Q, 5, HBATGT_DDB_LINK_BOOT, named, 0, 0, 1},
        {"unsaved iSNS entry", kNonK7Q, 5, HBA_DDB_LINK_DISCOVERED, named, 0, 0, 0},
        {"a send target (no name)", kNonK7Q, 5, XRM_DDB_LINK_NONE, "", 0, 0, 0},
        {"LUNs required, none listed", kNonK7Q, 5, XRM_DDB_LINK_NONE, named, 0, 1, 0},
        {"LUNs required, one listed", kNonK7Q, 5, XRM_DDB_LINK_NONE, named, 1, 1, 1},
        {"dynamic on a non-K7Q adapter", kNonK7Q, 64, XRM_DDB_LINK_NONE, named, 0, 0, 0},
        {"K7Q: 100", kK7Q, 100, XRM_DDB_LINK_NONE, named, 0, 0, 1},
        {"K7Q: 127", kK7Q, 127, XRM_DDB_LINK_NONE, named, 0, 0, 1},
        // A boot byte cannot name it.
        {"K7Q: 128", kK7Q, 128, XRM_DDB_LINK_NONE, named, 0, 0, 0},
        {"K7Q: 511", kK7Q, 511, XRM_DDB_LINK_NONE, named, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HandBuiltPort port(c.model);
        // The entry goes straight into the empty slot without HBATGT_placeEntry, so link and name
        // are exactly those of the case. The slot then holds it, and the test does not free it.
        port.slots()[c.id].dev = heapEntry(XRM_DDB_STATE_SESSION_ACTIVE, c.link, c.name);
        // Only the count is set and no LUN table is attached, so the answer has to come from the
        // count.
        port.slots()[c.id].NumberOfLuns = c.luns;
        EXPECT_EQ(HBATGT_IsTargetBootable(0, c.id, c.lunsRequired), c.bootable);
    }
    HandBuiltPort port(kK7Q);
    EXPECT_EQ(HBATGT_IsTargetBootable(0, 7, 0), 0) << "empty slot";
    // The result is a plain yes or no, so an ID past the table gives 0 and not an error code.
    for (const uint32_t id : {512u, 600u, 0xFFFFFFFFu})
        EXPECT_EQ(HBATGT_IsTargetBootable(0, id, 0), 0) << id;
    EXPECT_EQ(HBATGT_IsTargetBootable(1, 7, 0), 0) << "no port";
}

TEST(TargetStates, EachStateHasItsText) {
    struct Case {
        uint32_t state;
        uint16_t link;
        const char *text;
    };
    // The states are written as numbers to pin their values. The link changes the text for state
    // 3, "No Session" or "Not Saved", but a discovered entry in state 4 still reads "Session
    // Active". Values past 6 fall back to "Unknown.", with its full stop.
    const Case cases[] = {
        {0, XRM_DDB_LINK_NONE, "Unassigned"},
        {1, XRM_DDB_LINK_NONE, "No Connection"},
        {2, XRM_DDB_LINK_NONE, "Discovering"},
        {3, XRM_DDB_LINK_NONE, "No Session"},
        {3, HBA_DDB_LINK_DISCOVERED, "Not Saved"},
        {4, HBA_DDB_LINK_DISCOVERED, "Session Active"},
        {5, XRM_DDB_LINK_NONE, "Logged out"},
        {6, XRM_DDB_LINK_NONE, "Session Failed"},
        {7, XRM_DDB_LINK_NONE, "Unknown."},
        {0xFFFFFFFFu, XRM_DDB_LINK_NONE, "Unknown."},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(HBATGT_deviceStateText(c.state, c.link), c.text) << c.state << "/" << c.link;
}

}  // namespace
