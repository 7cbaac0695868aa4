// The rearrangement of a CHAP table into the current layout (duplicates,
// boot copies, the reserved slots, the targets following their entries),
// and the conversion's refusals and failures: nothing half-converted stays
// in memory and the operation that asked stops.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "chap_conversion_fixture.h"
#include "support/case_names.h"

namespace {

using namespace chapconv;

// Runs the CHAP table conversion over small hand-made tables and compares the outcome slot by slot
// with what is expected. The table-driven cases put records and targets straight into memory and
// call convertCHAP, so the rearrangement is judged without a save. The later tests write to the
// adapter, mark its layout as old, read it back and go through hbaChapConv_convert, which can also
// refuse or fail in the save. They share the captured output and the call log, so both are
// restarted before the operation and the log is stopped before it is inspected.
struct RearrangementCase {
    const char *name;
    // The cases build a boot byte from 0x80 and the target's number, so target 20 gives 0x94; 0
    // means that there is no such boot target.
    uint8_t primary;    // boot-target bytes
    uint8_t secondary;
    std::vector<Held> held;
    std::vector<Ref> targets;
    std::vector<Held> live;    // every live record afterwards
    std::vector<Ref> pointed;  // the targets afterwards
};

// In the first case slots 5 and 7 hold the same alice, so 7 goes and target 10 is led from 7 to 5;
// bob and carol move from 6 and 8 to 3 and 4, and dave, the third BIDI entry, stays in 9. In the
// second, old leaves slot 1 for 6, the first free slot after 5, and target 21 follows it. The boot
// entry is copied to slot 1 but also stays in 7, because target 22 still uses it there.
const RearrangementCase kRearrangements[] = {
    {"NoBootTargetsDuplicatesGoAndTheFirstTwoBidiEntriesTakeSlots3And4",
     0,
     0,
     {{5, kLocal, "alice", 0},
      {6, kBidi, "bob", 1},
      {7, kLocal, "alice", 0},
      {8, kBidi, "carol", 2},
      {9, kBidi, "dave", 3}},
     {{10, 7}, {11, 5}},
     {{3, kBidi, "bob", 1}, {4, kBidi, "carol", 2}, {5, kLocal, "alice", 0}, {9, kBidi, "dave", 3}},
     {{10, 5}, {11, 5}}},
    {"PrimaryBootTargetOnSlot7TakesSlot1AndTheFormerSlot1EntryMoves",
     0x80 | 20,
     0,
     {{1, kLocal, "old", 0}, {5, kLocal, "five", 1}, {7, kLocal, "boot", 2}},
     {{20, 7}, {21, 1}, {22, 7}},
     {{1, kLocal, "boot", 2}, {5, kLocal, "five", 1}, {6, kLocal, "old", 0}, {7, kLocal, "boot", 2}},
     {{20, 1}, {21, 6}, {22, 7}}},
    {"SameNameAndSecretWithOtherFlagsIsNoDuplicate",
     0,
     0,
     {{5, kLocal, "same", 0}, {6, kBidi, "same", 0}, {7, kLocal, "same", 0}},
     {{10, 7}},
     {{3, kBidi, "same", 0}, {5, kLocal, "same", 0}},
     {{10, 5}}},
    {"ForeignEntriesLeaveTheReservedSlotsAndBootCopiesGetAUserCopy",
     0,
     0,
     {{1, kBidi, "b1", 0}, {2, kLocal, "two", 3}, {3, kLocal, "three", 1}, {4, kLocal, "four", 2}},
     {{30, 3}, {31, 4}, {33, 2}},
     {{2, kLocal, "two", 3},
      {3, kBidi, "b1", 0},
      {5, kLocal, "three", 1},
      {6, kLocal, "four", 2},
      {8, kLocal, "two", 3}},
     {{30, 5}, {31, 6}, {33, 8}}},
    {"SecondaryBootTargetTakesSlot2",
     0,
     0x80 | 40,
     {{2, kLocal, "old2", 0}, {9, kLocal, "boot2", 1}},
     {{40, 9}, {41, 2}},
     {{2, kLocal, "boot2", 1}, {5, kLocal, "old2", 0}, {9, kLocal, "boot2", 1}},
     {{40, 2}, {41, 5}}},
};

void PrintTo(const RearrangementCase &c, std::ostream *out) { *out << c.name; }

class ConvertChapTest : public ChapConversionTest,
                        public ::testing::WithParamInterface<RearrangementCase> {};

TEST_P(ConvertChapTest, RearrangesTheTableAndTheTargetsFollowTheirEntries) {
    const RearrangementCase &c = GetParam();
    hbaEntry_t &hba = port(kPort);
    ASSERT_EQ(chapTable().entries, 0);
    for (const Held &h : c.held) hold(h);
    for (const Ref &r : c.targets) targetInMemory(r);
    hba.BootcodeInfo.BootcodeData.PriID = c.primary;
    hba.BootcodeInfo.BootcodeData.SecID = c.secondary;

    // This is the rearrangement alone, without a save, so the modified marks are still there for
    // the checks below.
    ASSERT_EQ(convertCHAP(&hba), 0u);

    std::map<uint32_t, const Held *> expected;
    for (const Held &h : c.live) expected[h.slot] = &h;
    for (uint32_t slot = 0; slot < kTableSize; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const HBACHAPENTRY *record = chapTable().ct[slot];
        const auto want = expected.find(slot);
        // A slot without an entry may hold a null pointer or a record marked deleted, as the last
        // slot does, so the check asks for liveness and not for null.
        if (want == expected.end()) {
            EXPECT_FALSE(hbaChap_isLive(record));
            continue;
        }
        ASSERT_TRUE(hbaChap_isLive(record));
        EXPECT_TRUE(sameEntry(record->ce, want->second->entry())) << record->ce.ChapName;
    }
    // The last slot is kept empty for the adapter: written as an empty entry.
    const HBACHAPENTRY *placeholder = chapTable().ct[kTableSize - 1];
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->deleted, 1);
    EXPECT_EQ(placeholder->modified, 1);
    EXPECT_EQ(chapTable().modified, 1);

    for (const Ref &r : c.pointed) {
        SCOPED_TRACE("target " + std::to_string(r.target));
        const HBATgtEntry &target = slot(kPort, r.target);
        EXPECT_EQ(tgtsave::v(target.dev->CHAPTableIndex), r.chap);
        bool moved = false;
        // A target counts as moved when its entry's slot differs from the one it started with. In
        // the first case target 10 goes from 7 to 5 and must be marked for writing, while target
        // 11 stays on 5 and must not be.
        for (const Ref &before : c.targets)
            moved = moved || (before.target == r.target && before.chap != r.chap);
        EXPECT_EQ(target.modified, moved ? 1u : 0u);
    }
    // Every record that changed slot is written at the save.
    for (const Held &h : c.live) {
        // Slot and content must both match for a record to have stayed. In the second case slot 1
        // is in use before and after, but with boot in place of old, so it has to be written.
        bool stayed = false;
        for (const Held &before : c.held)
            stayed = stayed || (before.slot == h.slot && sameEntry(before.entry(), h.entry()));
        if (!stayed) {
            EXPECT_EQ(chapTable().ct[h.slot]->modified, 1) << "slot " << h.slot;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertChapTest, ::testing::ValuesIn(kRearrangements),
                         testsupport::NameFromPrintTo());

// A table whose user slots are all taken: the adapter holds slot 1 (and 2)
// and every user slot but perhaps the last.
class FullTableConversionTest : public ChapConversionTest {
protected:
    // Fills the adapter's table and reads it into memory marked for conversion. With lastFree the
    // fill stops one slot short, which leaves room for one relocation and no second.
    void writeFullTable(bool lastFree) {
        writeChap({1, kLocal, "slot-one", 0});
        writeChap({2, kLocal, "slot-two", 1});
        const uint32_t end = lastFree ? kTableSize - 1 : kTableSize;
        if (lastFree) {
            // The adapter still holds what the earlier round of the same test wrote, so the last
            // slot is emptied explicitly; otherwise the second case would find the table full
            // again.
            const CHAPENTRY empty{};
            ASSERT_EQ(XRSetCHAPTableEntry(port(kPort).device, &empty, end), XRMGT_NONE);
        }
        for (uint32_t slot = HBACHAP_FIRST_USER_SLOT; slot < end; ++slot) {
            const std::string name = "user-" + std::to_string(slot);
            // The slot number goes into name and secret so that no two entries are equal; the
            // conversion would drop duplicates and so free the very slots this table must lack.
            const CHAPENTRY e = chapEntry(kLocal, name, kSecrets[2] + std::to_string(slot));
            ASSERT_EQ(XRSetCHAPTableEntry(port(kPort).device, &e, slot), XRMGT_NONE);
        }
        markOldAndReread();
    }
};

TEST_F(FullTableConversionTest, NoFreeUserSlotStopsTheConversionAndLeavesTheTableAsTheAdapterHasIt) {
    struct Case {
        const char *what;
        bool lastFree;       // one user slot (the last) free for the primary's move
        // The two texts differ just in the spaces after the second line's colon, one for the
        // primary and two for the secondary, so the match tells how far the conversion got.
        const char *refusal; // the relocation text (level 50), after "Chap Table is Full.\n"
    };
    const Case cases[] = {
        {"the primary's slot cannot be emptied", false,
         "Chap Table is Full.\nError: Could not relocate a CHAP.  CHAP table may be full.\n"},
        {"the secondary's slot cannot be emptied after the primary's was", true,
         "Chap Table is Full.\nError:  Could not relocate a CHAP.  CHAP table may be full.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFullTable(c.lastFree);
        hbaEntry_t &hba = port(kPort);
        // Targets 20 and 23 are the boot targets, whose entries in 7 and 8 need slots 1 and 2.
        // Targets 21 and 24 use the entries that must first move out, so a half-done move would
        // show in their index too.
        const std::vector<Ref> targets = {{20, 7}, {21, 1}, {23, 8}, {24, 2}};
        for (const Ref &r : targets) targetInMemory(r);
        hba.BootcodeInfo.BootcodeData.PriID = 0x80 | 20;
        hba.BootcodeInfo.BootcodeData.SecID = 0x80 | 23;
        const std::vector<CHAPENTRY> before = adapterTable();
        const int32_t entriesBefore = chapTable().entries;
        capture_.clear();
        startCallLog();

        // The operation that asked for the conversion does not go on.
        hbaChap_setConverter(hbaChapConv_convert);
        input("\n");
        EXPECT_FALSE(hbaChap_offerConversion(&hba));
        log_.stop();

        EXPECT_TRUE(printed(c.refusal)) << capture_.text();
        EXPECT_TRUE(printed("Error: Failed to convert CHAP Table for HBA instance 0\n"
                            "Error: If there is no space in this CHAP Table try running this "
                            "program with the\nError: \"-clean <hba instance>\" option.\n"
                            "Error: and you will be given the opportunity to remove CHAP "
                            "entries to make space.\n"));
        EXPECT_FALSE(printed("Completed conversion"));
        // The second case has already moved an entry in memory when it fails, yet nothing may have
        // reached the adapter.
        EXPECT_TRUE(log_.writes().empty());

        // Nothing of the half-done rearrangement stays: the table is the
        // adapter's again, still marked for conversion, the targets as they
        // were.
        EXPECT_EQ(chapTable().need_conv, 1);
        EXPECT_EQ(chapTable().entries, entriesBefore);
        EXPECT_EQ(hbaChap_checkChanges(kPort), 0);
        for (uint32_t s = 0; s < kTableSize; ++s) {
            const HBACHAPENTRY *record = chapTable().ct[s];
            // An empty name marks an empty slot of the adapter. Here the pointer itself must be
            // null, since a deleted placeholder left by the attempt would be written at the next
            // save.
            if (before[s].ChapName[0] == '\0') {
                EXPECT_EQ(record, nullptr) << "slot " << s;
            } else {
                ASSERT_TRUE(hbaChap_isLive(record)) << "slot " << s;
                EXPECT_TRUE(sameEntry(record->ce, before[s])) << "slot " << s;
            }
        }
        for (const Ref &r : targets) {
            EXPECT_EQ(tgtsave::v(slot(kPort, r.target).dev->CHAPTableIndex), r.chap) << r.target;
            EXPECT_EQ(slot(kPort, r.target).modified, 0u) << r.target;
        }
        // The status itself.
        EXPECT_EQ(hbaChapConv_convert(&hba, 0), NARL_STATUS_CORE_ERR_CHAP_TBL_FULL);
        EXPECT_EQ(chapTable().need_conv, 1);
    }
}

TEST_F(ChapConversionTest, FirmwareTooOldOrBootEnabledRefusesBeforeAnythingChanges) {
    struct Case {
        const char *what;
        uint8_t bootcodeValid;
        uint8_t bootEnable;
        uint32_t status;
        const char *text;
    };
    const Case cases[] = {
        {"firmware too old", HBA_BOOTCODE_FW_TOO_OLD, 0, NARL_STATUS_CORE_ERR_NO_FW_SUPPORT,
         "HBA instance 0 has a FW version too\nold to perform this operation.\n"},
        {"boot enabled", 1, 1, NARL_STATUS_CORE_ERR_BOOTCODE_ENABLED,
         "HBA instance 0 BIOS/UEFI is enabled.\n Cannot modify the necessary CHAP entries.\n"
         "Please disable the BIOS/UEFI before running.\n"},
    };
    // Both entries lie where a conversion would move them, the local one out of slot 3 and the
    // BIDI one out of slot 5, so a conversion that had begun would show.
    writeChap({3, kLocal, "three", 0});
    writeChap({5, kBidi, "five", 1});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        markOldAndReread();
        hbaEntry_t &hba = port(kPort);
        hba.BootcodeInfo.BootcodeData.BootcodeValid = c.bootcodeValid;
        hba.BootcodeInfo.BootcodeData.BootEnable = c.bootEnable;
        capture_.clear();
        startCallLog();
        EXPECT_EQ(hbaChapConv_convert(&hba, 0), c.status);
        log_.stop();
        EXPECT_TRUE(printed(c.text)) << capture_.text();
        EXPECT_TRUE(log_.writes().empty());
        EXPECT_FALSE(log_.has("XRGetCHAPTableMod"));  // not even read again
        EXPECT_EQ(chapTable().need_conv, 1);
        EXPECT_EQ(chapTable().entries, 2);
        EXPECT_EQ(hbaChap_checkChanges(kPort), 0);
        ASSERT_TRUE(hbaChap_isLive(chapTable().ct[3]));
        EXPECT_STREQ(chapTable().ct[3]->ce.ChapName, "three");
    }
}

TEST_F(ChapConversionTest, AFailedSaveIsReturnedAndTheTableAndTargetsAreAsTheAdapterHasThem) {
    struct Case {
        const char *what;
        bool refuseChapWrites;  // else the save is refused before it writes (no administrator)
    };
    const Case cases[] = {{"the adapter refuses the entries", true},
                          {"the save refuses to start", false}};
    writeChap({3, kLocal, "three", 0});
    writeChap({6, kBidi, "six", 1});
    writeTarget({10, 3});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        markOldAndReread();
        ASSERT_EQ(slot(kPort, 10).modified, 0u);
        const std::vector<CHAPENTRY> before = adapterTable();
        if (c.refuseChapWrites) {
            xrm::control::injectFault("XRSetCHAPTableEntry", static_cast<int>(kPort), XRMGT_FAILED,
                                      -1);
        } else {
            oss_test::forceAdmin(0);
        }
        capture_.clear();
        startCallLog();

        const uint32_t status = hbaChapConv_convert(&port(kPort), 0);
        log_.stop();
        // Both are undone whatever the case and before the checks, because a failing ASSERT would
        // leave the test with them still in force.
        xrm::control::clearFaults();
        oss_test::forceAdmin(1);

        EXPECT_NE(status, 0u);
        if (!c.refuseChapWrites) {
            EXPECT_EQ(status, NARL_STATUS_CORE_ERR_USER_NOT_PRIVILEGED_FOR_OPERATION);
            EXPECT_TRUE(log_.writes().empty());
        }
        // The rearrangement itself succeeds and is announced before the save fails, so the failure
        // has to undo a finished conversion.
        EXPECT_TRUE(printed("Completed conversion of Chap Table for HBA instance 0\n"
                            "Saving HBA settings for HBA 0\n"));
        EXPECT_TRUE(printed("Error: Save failed for HBA 0, RC = " + std::to_string(status) + "\n"))
            << capture_.text();
        EXPECT_EQ(chapTable().need_conv, 1);
        EXPECT_EQ(hbaChap_checkChanges(kPort), 0);
        ASSERT_TRUE(hbaChap_isLive(chapTable().ct[3]));
        EXPECT_STREQ(chapTable().ct[3]->ce.ChapName, "three");
        EXPECT_EQ(chapTable().ct[5], nullptr);  // where the conversion had moved it
        EXPECT_EQ(tgtsave::v(slot(kPort, 10).dev->CHAPTableIndex), 3);
        EXPECT_EQ(slot(kPort, 10).modified, 0u);
        // Had the target been saved with 5 while slot 5 was not, the adapter's target would point
        // to an empty entry.
        EXPECT_EQ(adapterTargetChap(10), 3);
        const std::vector<CHAPENTRY> after = adapterTable();
        for (uint32_t s = 0; s < kTableSize; ++s) EXPECT_TRUE(sameEntry(after[s], before[s])) << s;
    }
}

TEST_F(ChapConversionTest, WithoutPortOrWithoutNeedTheConversionDoesNothing) {
    EXPECT_EQ(hbaChapConv_convert(nullptr, 0), NARL_STATUS_CORE_ERR_NO_HBA);
    EXPECT_EQ(xrm::control::markChapLayoutOld(XRM_MAX_INSTANCES), XRMGT_DEV_NOT_FOUND);
    writeChap({3, kLocal, "three", 0});
    ASSERT_EQ(HBA_RefreshByInst(kPort), 0u);
    ASSERT_EQ(chapTable().need_conv, 0);
    startCallLog();
    // Without the mark the call must succeed and do nothing; the local entry would have left slot
    // 3 if the conversion had run.
    EXPECT_EQ(hbaChapConv_convert(&port(kPort), 0), 0u);
    log_.stop();
    EXPECT_TRUE(log_.writes().empty());
    EXPECT_FALSE(log_.has("XRGetCHAPTableMod"));
    EXPECT_TRUE(hbaChap_isLive(chapTable().ct[3]));
}

}  // namespace
