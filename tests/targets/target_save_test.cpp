// The target save without a target server: a save with nothing pending, the
// change test over the port's first 64 or all 512 slots, the counts and the
// CHAP link, and the save question with the answers a user types.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/fixed_field.h"
#include "hba/predicates.h"
#include "support/case_names.h"
#include "support/library_environment.h"
#include "target_save_fixture.h"

namespace {

using tgtsave::TargetSaveTest;
using tgtsave::v;

// The record starts out zeroed and at most one byte less than the name field is copied, so the
// name ends in a zero byte whatever its length.
DEVICEENTRYISCSI namedEntry(const char *name, uint32_t state) {
    DEVICEENTRYISCSI e{};
    e.Options = XRM_DDB_OPT_TARGET;
    std::strncpy(e.EntryInfo.iSCSIName, name, sizeof e.EntryInfo.iSCSIName - 1);
    e.DDBLink = XRM_DDB_LINK_NONE;
    e.DeviceState = state;
    return e;
}

// A removal pending in slot index (its state 0, marked as a delete marks it).
void markRemoval(HBATgtEntry &slot) {
    // The slot must already hold an entry, because dev is written through without a test for null;
    // the callers run putInMemory on the slot first.
    slot.dev->DeviceState = XRM_DDB_STATE_UNASSIGNED;
    slot.modified = 1;
    slot.logout = 1;
}

// Neither slot has its modified mark set, so the test shows that an active session or an unsaved
// iSNS entry is not pending by its mere presence in the table.
TEST_F(TargetSaveTest, ASaveWithNothingPendingCallsNothingAndPrintsNothing) {
    putInMemory(0, 2, namedEntry("iqn.2026-12.test.save:kept", XRM_DDB_STATE_SESSION_ACTIVE));
    // putInMemory returns the table's own copy, so the link set through this reference changes
    // what the save sees.
    DEVICEENTRYISCSI &isns =
        putInMemory(0, 7, namedEntry("iqn.2026-12.test.save:isns", XRM_DDB_STATE_NO_SESSION));
    isns.DDBLink = TGT_DDB_LINK_ISNS_UNSAVED;
    // Any call into the library would fail the save.
    xrm::control::injectFault("*", -1, XRMGT_MS_LOGICAL_BUSY, -1);

    EXPECT_EQ(hbaTgt_saveTgtsByHBA(&port(0), port(0).device, 0), 0u);
    EXPECT_EQ(hbaTgt_saveToFlashByInst(0), 0u);
    EXPECT_EQ(capture_.text(), "");
    EXPECT_TRUE(sleeps_.requests().empty());
    EXPECT_NE(slot(0, 2).dev, nullptr);
    // An instance without a port is reported as an error, not as a save that had nothing to do.
    EXPECT_EQ(hbaTgt_saveToFlashByInst(31), static_cast<uint32_t>(NARL_STATUS_CORE_ERR_NO_HBA));
}

struct ChangeCase {
    const char *name;
    uint32_t inst;
    uint32_t index;
    bool occupied;
    // The value expected from both change tests: 1 for a pending change, 0 for none.
    int pending;
};
// googletest finds this overload by argument-dependent lookup and shows the case by its name
// instead of its raw bytes.
void PrintTo(const ChangeCase &c, std::ostream *out) { *out << c.name; }

class TargetChangeTest : public TargetSaveTest,
                         public ::testing::WithParamInterface<ChangeCase> {};

// The order matters: slot() allocates the port's table on first use, so the check for a port
// without a table has to come before any call to it.
TEST_P(TargetChangeTest, OnlyAnOccupiedModifiedSlotInThePortsRangeIsPending) {
    const ChangeCase &c = GetParam();
    ASSERT_EQ(hba_isK7Q(c.inst) != 0, c.inst >= 2) << "the built-in host's layout";
    EXPECT_EQ(hbaTgt_checkChanges(c.inst), 0) << "no table yet";
    if (c.occupied) putInMemory(c.inst, c.index, namedEntry("iqn.2026-12.test.save:t", 1));
    // In the unoccupied case this still creates the table, so what is tested is a marked slot
    // whose dev is null, not a missing table.
    slot(c.inst, c.index).modified = 1;
    EXPECT_EQ(hbaTgt_checkChanges(c.inst), c.pending);
    // The port's change test asks the targets layer.
    EXPECT_EQ(HBA_checkForChanges(c.inst), c.pending);
    // For a case on port 0 the other port is 1; for one on port 2 it is 0. A mark must not leak
    // from one port's table into another's.
    EXPECT_EQ(hbaTgt_checkChanges(c.inst == 0 ? 1 : 0), 0) << "the other port has nothing";
}

// Indices 63 and 64 lie on either side of the 7330 port's limit of 64 slots: 63 is pending, 64 is
// not. The same index 64 is pending on a K7Q port, whose range runs on to 511.
INSTANTIATE_TEST_SUITE_P(
    Slots, TargetChangeTest,
    ::testing::Values(ChangeCase{"first slot of a 7330 port", 0, 0, true, 1},
                      ChangeCase{"last persistent slot of a 7330 port", 0, 63, true, 1},
                      ChangeCase{"dynamic slot of a 7330 port", 0, 64, true, 0},
                      ChangeCase{"dynamic slot of a K7Q port", 2, 64, true, 1},
                      ChangeCase{"last slot of a K7Q port", 2, 511, true, 1},
                      ChangeCase{"empty slot marked modified", 0, 5, false, 0}),
    testsupport::NameFromPrintTo());

// The change test answers yes or no, so an unknown instance gives 0 and not an error status.
TEST_F(TargetSaveTest, NoPortNoChanges) {
    EXPECT_EQ(hbaTgt_checkChanges(31), 0);
    EXPECT_EQ(hbaTgt_checkChanges(HBA_NO_INSTANCE), 0);
}

TEST_F(TargetSaveTest, CountsSeeOccupiedSlotsOnlyAndTheLogoutCountSkipsFlashOnlySlots) {
    // The start value of 7 is one that no step expects, so the 0 checked below proves that the
    // count was written even without a table.
    uint32_t count = 7;
    EXPECT_EQ(hbaTgt_countModifiedTgts(nullptr, &count), static_cast<uint32_t>(NARL_STATUS_CORE_ERR_INV));
    EXPECT_EQ(hbaTgt_countLogoutTgts(&port(0), nullptr), static_cast<uint32_t>(NARL_STATUS_CORE_ERR_INV));
    EXPECT_EQ(hbaTgt_countModifiedTgts(&port(0), &count), 0u);
    EXPECT_EQ(count, 0u) << "no table";

    putInMemory(0, 2, namedEntry("iqn.2026-12.test.save:a", 1));
    slot(0, 2).modified = 1;
    slot(0, 2).logout = 1;
    putInMemory(0, 3, namedEntry("iqn.2026-12.test.save:boot", 1));
    slot(0, 3).logout = 1;
    slot(0, 3).ActionFlags = TGT_ACTION_FLASH_ONLY;
    // Slot 400 lies beyond the 64 slots that the change test looks at on this 7330 port, yet the
    // count includes it: the counts go over the whole table.
    putInMemory(0, 400, namedEntry("iqn.2026-12.test.save:b", 1));
    slot(0, 400).modified = 1;
    slot(0, 9).modified = 1;  // empty
    slot(0, 9).logout = 1;

    // Slots 2 and 400 make the 2 modified ones; slot 3 has only its logout mark and slot 9 holds
    // no entry. Of the logout marks on slots 2, 3 and 9 only the first counts, as slot 3 is
    // flash-only and slot 9 is empty.
    EXPECT_EQ(hbaTgt_countModifiedTgts(&port(0), &count), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(hbaTgt_countLogoutTgts(&port(0), &count), 0u);
    EXPECT_EQ(count, 1u);
}

TEST_F(TargetSaveTest, ChapLinkMarksTheSlotsUsingThatEntryOnly) {
    EXPECT_EQ(hbaTgt_ChapModified(&port(0), 3), 0) << "no table";
    putInMemory(0, 2, namedEntry("iqn.2026-12.test.save:a", 1)).CHAPTableIndex = 3;
    putInMemory(0, 5, namedEntry("iqn.2026-12.test.save:b", 1)).CHAPTableIndex = 4;
    // Slot 300 is past the persistent range of a 7330 port and is still marked when its CHAP entry
    // changes.
    putInMemory(0, 300, namedEntry("iqn.2026-12.test.save:c", 1)).CHAPTableIndex = 3;
    // No slot uses entry 9, so the result is 0. The result is 1 once at least one slot was marked,
    // as for entry 3, which slots 2 and 300 share.
    EXPECT_EQ(hbaTgt_ChapModified(&port(0), 9), 0);
    EXPECT_EQ(hbaTgt_ChapModified(&port(0), 3), 1);
    EXPECT_EQ(slot(0, 2).modified, 1u);
    EXPECT_EQ(slot(0, 5).modified, 0u);
    EXPECT_EQ(slot(0, 300).modified, 1u);
    EXPECT_EQ(hbaTgt_ChapModified(nullptr, 3), 0);
}

// ---- The local IPv6 address ---------------------------------------------------------------------

TEST_F(TargetSaveTest, TheLocalIPv6AddressIsLeftToTheAdapterOnIPv6Ports) {
    DEVICEENTRYISCSI e = namedEntry("iqn.2026-12.test.save:v6", 1);
    // Byte i holds 0xA0 + i, so byte 3 is 0xA3. With no byte zero, and Type and Reserved set as
    // well, a clear that stops short shows up in the comparison.
    for (size_t i = 0; i < sizeof e.IPv6AddrLocal.IPAddress; ++i) {
        e.IPv6AddrLocal.IPAddress[i] = static_cast<uint8_t>(0xA0 + i);
    }
    e.IPv6AddrLocal.Type = 1;
    e.IPv6AddrLocal.Reserved = 7;
    const DEVICEENTRYISCSI given = e;

    // Not for an unknown port, nor for one without its firmware record.
    EXPECT_EQ(HBATGT_clear_IPv6Address(&e, 31), static_cast<uint32_t>(NARL_STATUS_CORE_ERR_NO_HBA));
    // The record is taken away only for one call and put back at once, because the later steps
    // need the port complete.
    hbaIFW_t *ifw = port(0).IFW;
    port(0).IFW = nullptr;
    EXPECT_EQ(HBATGT_clear_IPv6Address(&e, 0), static_cast<uint32_t>(NARL_STATUS_CORE_ERR_NO_HBA));
    port(0).IFW = ifw;
    // The two refused calls must not have touched the entry.
    EXPECT_EQ(std::memcmp(&e, &given, sizeof e), 0);

    for (uint32_t inst : {0u, 2u}) {  // the 7330 model and the K7Q family
        SCOPED_TRACE(inst);
        e = given;
        EXPECT_EQ(HBATGT_clear_IPv6Address(&e, inst), 0u);
        const XRMGT_IP_ADDR cleared{};
        EXPECT_EQ(std::memcmp(&e.IPv6AddrLocal, &cleared, sizeof cleared), 0) << "all 20 bytes";
        // Only the address changes.
        DEVICEENTRYISCSI rest = given;
        // The expected record is the given one with just the address zeroed. Comparing it whole
        // catches a write to a neighbouring field, which the check of the address alone would
        // miss.
        rest.IPv6AddrLocal = cleared;
        EXPECT_EQ(std::memcmp(&e, &rest, sizeof e), 0);
    }
    // A zero address keeps its type word.
    e = given;
    // Only the address bytes are zeroed here and Type stays 1. The call succeeds but has no
    // address to clear, so it leaves the type as it was.
    std::memset(e.IPv6AddrLocal.IPAddress, 0, sizeof e.IPv6AddrLocal.IPAddress);
    EXPECT_EQ(HBATGT_clear_IPv6Address(&e, 0), 0u);
    EXPECT_EQ(v(e.IPv6AddrLocal.Type), 1);
}

// ---- The save question --------------------------------------------------------------------------

struct AnswerCase {
    const char *name;
    const char *typed;
    bool saves;
    // What the question returns: declining is a success with 0, and only the end of input is an
    // error.
    uint32_t status;
};
void PrintTo(const AnswerCase &c, std::ostream *out) { *out << c.name; }

class SaveQuestionTest : public TargetSaveTest,
                         public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(SaveQuestionTest, TheAnswerDecidesWhetherThePendingRemovalIsWritten) {
    const AnswerCase &c = GetParam();
    putInMemory(0, 2, namedEntry("iqn.2026-12.test.save:gone", 1));
    markRemoval(slot(0, 2));
    // The answer has to be queued before the question is asked, as the call reads it from the fed
    // console.
    input(c.typed);

    EXPECT_EQ(hbaTgt_askToSaveChanges(&port(0)), c.status);
    const std::string serial = core::fixedFieldText(port(0).PortalInfo.SerialNum).text;
    const std::string name = core::fixedFieldText(port(0).IFW->IFW_image.iSCSIName).text;
    EXPECT_TRUE(printed("You have pending target changes to this port with\nSerial number:" +
                        serial + "\niSCSI Name: " + name +
                        "\nWould you like to save the target changes, not save changes, or "
                        "refresh  (YES, NO, R)[YES]:"))
        << capture_.text();
    // The completion line must appear when the answer saves and be absent when it does not, so one
    // comparison covers both.
    EXPECT_EQ(printed("Save Target/CHAP complete\n"), c.saves);
    if (c.saves) {
        EXPECT_EQ(slot(0, 2).dev, nullptr) << "the removal was written and its slot emptied";
        EXPECT_EQ(hbaTgt_checkChanges(0), 0);
    } else {
        // An answer that does not save leaves both marks on the slot, so the removal can still be
        // written by a later save.
        ASSERT_NE(slot(0, 2).dev, nullptr);
        EXPECT_EQ(slot(0, 2).modified, 1u);
        EXPECT_EQ(slot(0, 2).logout, 1u);
        EXPECT_EQ(hbaTgt_checkChanges(0), 1);
    }
}

// An empty line takes the default, YES, while the end of input without a line is an error and
// saves nothing. A word that is none of the choices, such as "later", counts as NO, so a mistyped
// answer never writes to the adapter.
INSTANTIATE_TEST_SUITE_P(
    Answers, SaveQuestionTest,
    ::testing::Values(AnswerCase{"YES", "YES\n", true, 0}, AnswerCase{"empty line", "\n", true, 0},
                      AnswerCase{"lower case y", "y\n", true, 0},
                      AnswerCase{"NO", "NO\n", false, 0},
                      AnswerCase{"another word", "later\n", false, 0},
                      AnswerCase{"end of input", "", false, NARL_STATUS_CORE_ERR_INV}),
    testsupport::NameFromPrintTo());

TEST_F(TargetSaveTest, SaveQuestionRefreshRebuildsThePortsWithoutWriting) {
    putInMemory(0, 2, namedEntry("iqn.2026-12.test.save:gone", 1));
    markRemoval(slot(0, 2));
    // Every write of an entry would now fail, so the 0 returned below shows that the refresh
    // dropped the removal without trying to write it.
    xrm::control::injectFault("XRSetDDBEntry", -1, XRMGT_MS_LOGICAL_BUSY, -1);
    input("r\n");
    EXPECT_EQ(hbaTgt_askToSaveChanges(&port(0)), 0u);
    EXPECT_FALSE(printed("Save Target/CHAP complete"));
    // The entries were read again: nothing of the old table is pending.
    EXPECT_EQ(hbaTgt_checkChanges(0), 0);
    EXPECT_EQ(HBA_checkForChanges(0), 0);
}

TEST_F(TargetSaveTest, SaveQuestionPrintsTheFailureAndKeepsTheChange) {
    putInMemory(0, 2, namedEntry("iqn.2026-12.test.save:gone", 1));
    markRemoval(slot(0, 2));
    xrm::control::injectFault("XRSetDDBEntry", -1, XRMGT_MS_LOGICAL_BUSY, -1);
    // The empty line means YES, so the save runs into the fault.
    input("\n");
    EXPECT_EQ(hbaTgt_askToSaveChanges(&port(0)),
              static_cast<uint32_t>(NARL_STATUS_INTERNAL_XRM_TEXT));
    EXPECT_TRUE(printed(XRGetErrorStringiSCSI(XRMGT_MS_LOGICAL_BUSY))) << capture_.text();
    EXPECT_FALSE(printed("Save Target/CHAP complete"));
    ASSERT_NE(slot(0, 2).dev, nullptr);
    // The mark stays because the entry was not written; the next save can try it again.
    EXPECT_EQ(slot(0, 2).modified, 1u);
}

TEST_F(TargetSaveTest, MenuSaveReportsCompletionAndTheResetNoticeWhenBootBlocksAReset) {
    putInMemory(0, 2, namedEntry("iqn.2026-12.test.save:gone", 1));
    markRemoval(slot(0, 2));
    port(0).portConfigParams.taskMgmtTimeOutModified = 1;
    EXPECT_EQ(hbaTgt_saveToFlash(), 0u);
    EXPECT_TRUE(printed("Save Target/CHAP complete\n\n"
                        "********** Reboot the system for changes to take effect ************\n\n"))
        << capture_.text();
    EXPECT_FALSE(printed("requires an HBA reset"));

    // printed() searches all text captured so far, so the output of the first save is dropped
    // before the next messages are checked.
    capture_.clear();
    // With boot enabled the port may not be reset, which is the condition for the notice; the
    // assertion makes sure of it before the message is tested.
    port(0).BootcodeInfo.BootcodeData.BootEnable = 1;
    ASSERT_EQ(HBA_canReset(0), 0);
    EXPECT_EQ(displayBIOSUEFIProtectionMessage(), 1);
    EXPECT_TRUE(printed("The action you have performed requires an HBA reset.\nHowever, the "
                        "BIOS/UEFI is enabled on iSCSI or FCoE and resetting the\n"));

    // A failed save stays a failure although the notice is shown.
    capture_.clear();
    // The first save emptied slot 2, so a new removal is needed to give the second save something
    // that can fail.
    putInMemory(0, 3, namedEntry("iqn.2026-12.test.save:gone2", 1));
    markRemoval(slot(0, 3));
    xrm::control::injectFault("XRSetDDBEntry", -1, XRMGT_MS_LOGICAL_BUSY, -1);
    // BootEnable is still set, so the notice is printed here too, but the status returned is that
    // of the failed write.
    EXPECT_EQ(hbaTgt_saveToFlash(), static_cast<uint32_t>(NARL_STATUS_INTERNAL_XRM_TEXT));
    EXPECT_TRUE(printed("requires an HBA reset"));
    EXPECT_FALSE(printed("Save Target/CHAP complete"));
}

}  // namespace
