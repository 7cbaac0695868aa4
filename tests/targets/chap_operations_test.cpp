// The CHAP parameter rows and the CHAP entry operations on a discovered port
// of the software adapter: the secret rules, the table-full and slot-reuse
// rules, delete with its effect on targets and the save, assignment to
// targets (local entries only, the boot target's copy in slot 1), the old
// layout refused by every command-line form, entry numbers that match
// nothing, and the dialogues that end at the end of input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chap_test_support.h"
#include "os/os_test_hooks.h"
#include "support/console_input.h"
#include "support/trace_capture.h"
#include "targets/chap_operations.h"
#include "targets/chap_params.h"
#include "targets/chap_records.h"
#include "targets/chap_table.h"
#include "targets_test_support.h"

namespace {

using chaptest::chapEntry;
using chaptest::secretOf;

// Exercises the CHAP parameter rows by themselves, then the command-line forms and the dialogues
// on a port whose table and targets were first written to the software adapter. Values travel
// through the shared CHAPParam rows: given or typed input stores them, and an operation copies
// them into a table entry and releases them, so a further form needs them given again. The
// command-line forms save their changes at once, while the dialogues leave them in memory; the
// tests tell the two apart by comparing the port's table with adapterEntry.
constexpr uint32_t kPort = 0;
const std::string kUserSecret = "Mv4&Rt8*Hy1@";
const std::string kOtherSecret = "Gd6^Lc3(Nb5)";
const std::string kNewSecret = "Fj0%Ks7+Wu2=";

// Stands in for the program's hex mode; a null source means that secrets are read as plain text.
int hexModeOn() { return 1; }
// The reader hook is a plain function, so the number a test wants chosen is passed through this
// variable and has to be set before the dialogue runs.
uint32_t typedNumber = 0;
uint32_t fakeReader(int /*offerNone*/, uint32_t *number) {
    *number = typedNumber;
    return NARL_STATUS_SUCCESS;
}
uint32_t failingConverter(hbaEntry_t * /*hba*/, int /*flag*/) { return 60; }

// The values a command handler stores before it calls a command-line form.
void given(const char *name, const char *secret, const char *bidi) {
    // A null argument leaves its row unset, whereas an empty string is stored as a value; the
    // default BIDI test depends on that difference.
    if (name != nullptr) {
        ASSERT_EQ(paramSetByName(CHAPParam, "CNAME", name), 0u);
    }
    if (secret != nullptr) {
        ASSERT_EQ(paramSetByName(CHAPParam, "CSECRET", secret), 0u);
    }
    if (bidi != nullptr) {
        ASSERT_EQ(paramSetByName(CHAPParam, "CBIDI", bidi), 0u);
    }
}

// Adds direct access to the adapter's CHAP table to the port fixture. What a test writes there
// before discover() becomes the port's table in memory; later reads through adapterEntry show what
// a save has written.
class ChapOperationsTest : public targetstest::PortTargetsTest {
protected:
    // The saves wait for the adapter between writes; no test waits for real.
    oss_test::SleepRecorder sleeps_;
    // The hooks and parameter values are global to the program, so one left set would reach the
    // next test. The handles are closed first, while the base fixture is still up.
    void TearDown() override {
        for (XRMGT_HANDLE h : handles_) XRCloseDeviceiSCSI(h);
        handles_.clear();
        hbaChap_setHexModeSource(nullptr);
        hbaChap_setEntryNumberReader(nullptr);
        hbaChap_setConverter(nullptr);
        hbaChap_releaseParamValues();
        HBA_setChapLoader(nullptr);
        targetstest::PortTargetsTest::TearDown();
    }

    // Opens a new handle at each call and keeps it for TearDown to close; callers must not close
    // it themselves, or it would be closed twice.
    XRMGT_HANDLE handleOf(uint32_t inst) {
        XRMGT_HANDLE h = 0;
        EXPECT_EQ(XROpenDeviceiSCSI(inst, &h), XRMGT_NONE);
        handles_.push_back(h);
        return h;
    }
    void writeChap(uint32_t slot, const CHAPENTRY &e) {
        ASSERT_EQ(XRSetCHAPTableEntry(handleOf(kPort), &e, slot), XRMGT_NONE) << "slot " << slot;
    }
    CHAPENTRY adapterEntry(uint32_t slot) {
        std::vector<CHAPENTRY> table(HBA_MAX_CHAP_SLOTS);
        uint32_t count = HBA_MAX_CHAP_SLOTS;
        const XRMGT_STATUS rc = XRGetCHAPTableMod(handleOf(kPort), table.data(), &count);
        EXPECT_TRUE(rc == XRMGT_NONE || rc == XRMGT_CHAP_NOT_UPDATED) << rc;
        // An index past the returned count gives an empty entry, which looks the same as a slot
        // that was emptied.
        return slot < count ? table[slot] : CHAPENTRY{};
    }
    // A target at slot index using CHAP entry chapIndex (never logged in).
    void writeChapTarget(uint32_t index, const char *name, uint16_t chapIndex) {
        DEVICEENTRYISCSI e = entryFor(name, "127.0.0.1", 3260, true);
        // The index alone does not say that CHAP is in use, so the option bit is set as well;
        // chapBit reads this bit to see whether a target still has CHAP.
        e.DeviceInfo.iSCSIOptions = static_cast<uint16_t>(e.DeviceInfo.iSCSIOptions | XRM_ISCSI_OPT_CHAP);
        e.CHAPTableIndex = chapIndex;
        writeEntry(index, e);
    }
    // Local alice in slot 5, BIDI backward in slot 6, local carol in slot 7.
    hbaEntry_t *discoverStandard() {
        // Entry numbers count the live entries from 1 in slot order, so alice is 1, backward 2 and
        // carol 3. The first free user slot is 8, which is where the add tests look for their
        // entry.
        writeChap(5, chapEntry(XRM_CHAP_FLAG_LOCAL, "alice", kUserSecret));
        writeChap(6, chapEntry(XRM_CHAP_FLAG_BIDI, "backward", kOtherSecret));
        writeChap(7, chapEntry(XRM_CHAP_FLAG_LOCAL, "carol", kOtherSecret));
        writeChapTarget(2, "iqn.2001-05.com.example:uses-alice", 5);
        writeChapTarget(3, "iqn.2001-05.com.example:also-alice", 5);
        writeChapTarget(4, "iqn.2001-05.com.example:uses-carol", 7);
        closeWriter();
        hbaEntry_t *port = discover();
        // The dialogues that take no port, such as hbaChap_EditChap, work on the current instance.
        HBA_setCurrentInstance(kPort);
        return port;
    }
    // Marks an entry deleted in memory without a save, and leaves the targets that use it alone.
    // The slot must hold a record.
    static void remove(hbaEntry_t &port, uint32_t slot) {
        port.ChapTbl.ct[slot]->deleted = 1;
        port.ChapTbl.ct[slot]->modified = 1;
        port.ChapTbl.modified = 1;
    }
    static bool chapBit(const hbaEntry_t &port, uint32_t target) {
        const DEVICEENTRYISCSI *dev = port.TgtTbl[target].dev;
        return dev != nullptr && (dev->DeviceInfo.iSCSIOptions & XRM_ISCSI_OPT_CHAP) != 0;
    }

    std::vector<XRMGT_HANDLE> handles_;
};

// ---- The rows ----------------------------------------------------------------------------

struct SecretCase {
    const char *what;
    bool hex;
    std::string text;
    uint32_t status;          // of the set
    std::string stored;       // the secret bytes written into the entry
};

// Text is limited to 100 characters. In hex mode two digits make one byte, so a1b2 is stored as 2
// bytes and 124 digits as 62; 200 digits would be 100 bytes and are refused, so the hex limit is
// lower than the one for text.
TEST(ChapParamsTest, SecretRulesRefuseWhatTheEntryCannotHoldWholeAndNeverCut) {
    const std::vector<SecretCase> cases = {
        {"twelve characters", false, "abcdefghijkl", 0, "abcdefghijkl"},
        {"100 characters", false, std::string(100, 's'), 0, std::string(100, 's')},
        {"101 characters", false, std::string(101, 's'), NARL_STATUS_CORE_ERR_INV, ""},
        {"hex a1b2", true, "a1b2", 0, std::string("\xa1\xb2", 2)},
        {"hex upper case", true, "A1B2", 0, std::string("\xa1\xb2", 2)},
        {"hex odd digits", true, "a1b", NARL_STATUS_CORE_ERR_INV, ""},
        {"hex non-digit", true, "a1g2", NARL_STATUS_CORE_ERR_INV, ""},
        {"hex 200 digits", true, std::string(200, 'a'), NARL_STATUS_CORE_ERR_INV, ""},
        {"hex 62 bytes", true, std::string(124, 'f'), 0, std::string(62, '\xff')},
    };
    for (const SecretCase &c : cases) {
        SCOPED_TRACE(c.what);
        hbaChap_setHexModeSource(c.hex ? hexModeOn : nullptr);
        EXPECT_EQ(hbaChap_setSecret(c.text.c_str()), c.status);
        CHAPENTRY ce = chapEntry(XRM_CHAP_FLAG_LOCAL, "n", "previous");
        if (c.status != 0) {
            EXPECT_EQ(hbaChap_secretValue(), nullptr) << "a refused text is not kept";
            EXPECT_NE(hbaChap_checkSecret(), 0u);
            EXPECT_NE(hbaChap_SecretToCHAP(&ce, nullptr), 0u);
            EXPECT_EQ(secretOf(ce), "previous") << "a refused secret leaves the entry";
        } else {
            EXPECT_EQ(hbaChap_checkSecret(), 0u);
            EXPECT_EQ(hbaChap_SecretToCHAP(&ce, nullptr), 0u);
            EXPECT_EQ(secretOf(ce), c.stored);
            // After a1b2 two bytes are used, and the six that remain of the older secret must be
            // zero, or its tail would stay in the entry.
            for (size_t i = ce.ChapSecretLength; i < sizeof ce.ChapSecret; ++i)
                ASSERT_EQ(ce.ChapSecret[i], 0) << "cleared after the used length, byte " << i;
        }
        // Without the release, a refused case could find the accepted value of the case before it.
        hbaChap_releaseParamValues();
    }
    hbaChap_setHexModeSource(nullptr);
}

// Eleven characters warn and twelve do not. The warning is advice: the shorter secret has already
// been accepted by the set.
TEST(ChapParamsTest, ShortSecretWarnsBelowTwelveCharacters) {
    for (const auto &[secret, warns] :
         std::vector<std::pair<std::string, bool>>{{"abcdefghijk", true}, {"abcdefghijkl", false}}) {
        SCOPED_TRACE(secret);
        ASSERT_EQ(hbaChap_setSecret(secret.c_str()), 0u);
        testsupport::TraceCapture capture;
        EXPECT_EQ(hbaChap_warnShortSecret(), warns);
        EXPECT_EQ(capture.text().find("Warning: CHAP secret is less than the 12 characters") !=
                      std::string::npos,
                  warns);
        EXPECT_EQ(capture.text().find(secret), std::string::npos);
        hbaChap_releaseParamValues();
    }
}

TEST(ChapParamsTest, NameBidiAndTheMaskedSecretRow) {
    EXPECT_EQ(hbaChap_setName(std::string(CHAP_NAME_MAX + 1, 'n').c_str()), NARL_STATUS_CORE_ERR_INV);
    EXPECT_NE(hbaChap_checkName(), 0u) << "an over-long name is refused, never cut";
    ASSERT_EQ(hbaChap_setName(std::string(CHAP_NAME_MAX, 'n').c_str()), 0u);
    // The entry starts with neither the local nor the BIDI bit. Switching BIDI on turns 0x03 into
    // 0x43, and off turns that into 0x83, so setting one bit has to clear the other as well.
    CHAPENTRY ce = chapEntry(0x03, "old", kUserSecret);
    ASSERT_EQ(hbaChap_NameToCHAP(&ce, nullptr), 0u);
    EXPECT_EQ(std::string(ce.ChapName), std::string(CHAP_NAME_MAX, 'n'));

    ASSERT_EQ(hbaChap_setBidi("on"), 0u);
    ASSERT_EQ(hbaChap_BidiToCHAP(&ce, nullptr), 0u);
    EXPECT_EQ(ce.Flags, 0x43) << "BIDI set, local cleared, the low bits kept";
    EXPECT_NE(hbaChap_getBidi(&ce, nullptr), 0u);
    ASSERT_EQ(hbaChap_setBidi("off"), 0u);
    ASSERT_EQ(hbaChap_BidiToCHAP(&ce, nullptr), 0u);
    EXPECT_EQ(ce.Flags, 0x83);
    // The value is compared with case, and the refusal also drops the off stored before it, so the
    // check that follows finds no value.
    EXPECT_EQ(hbaChap_setBidi("ON"), NARL_STATUS_CORE_ERR_INV);
    EXPECT_NE(hbaChap_checkBidi(), 0u);

    char out[256] = {};
    ASSERT_EQ(hbaChap_getSecret(&ce, out), 0u);
    EXPECT_STREQ(out, HBACHAP_SECRET_MASK);
    EXPECT_EQ((CHAPParam[CHAP_ROW_SECRET].flags), 0xdu);
    EXPECT_EQ((CHAPParam[CHAP_ROW_NAME].flags), 0x1u);
    EXPECT_EQ((CHAPParam[CHAP_ROW_BIDI].flags), 0x1u);
    hbaChap_releaseParamValues();
}

// ---- Command-line forms ---------------------------------------------------------------------

TEST_F(ChapOperationsTest, AddFillsTheFirstFreeSlotReusesADeletedOneAndRefusesAFullTable) {
    hbaEntry_t *port = discoverStandard();
    ASSERT_NE(port, nullptr);
    given("dave", kNewSecret.c_str(), "off");
    ASSERT_EQ(hbaChap_AddByInst_CL(kPort), 0u);
    ASSERT_NE(port->ChapTbl.ct[8], nullptr);
    EXPECT_STREQ(port->ChapTbl.ct[8]->ce.ChapName, "dave");
    EXPECT_EQ(port->ChapTbl.ct[8]->ce.Flags, XRM_CHAP_FLAG_LOCAL);
    EXPECT_EQ(secretOf(adapterEntry(8)), kNewSecret) << "the command line saves at once";
    EXPECT_EQ(CHAPParam[CHAP_ROW_SECRET].value, nullptr) << "values released after the form";

    // Fill every other user slot; then no slot is left.
    const uint32_t size = hbaChap_tableSize(port);
    // The records go straight into memory to fill the table without a save for every slot. The
    // entry count is raised by hand because nothing else does it here.
    for (uint32_t slot = HBACHAP_FIRST_USER_SLOT; slot < size; ++slot) {
        if (port->ChapTbl.ct[slot] != nullptr) continue;
        port->ChapTbl.ct[slot] = hbaChap_newRecord(nullptr);
        std::snprintf(port->ChapTbl.ct[slot]->ce.ChapName, 16, "fill%u", slot);
        ++port->ChapTbl.entries;
    }
    given("erin", kNewSecret.c_str(), "off");
    EXPECT_EQ(hbaChap_AddByInst_CL(kPort), NARL_STATUS_CORE_ERR_CHAP_TBL_FULL);
    {
        // With no input to read, the dialogue has to notice the full table before it needs an
        // answer. It returns 0 and reports the problem as text, unlike the command-line form.
        testsupport::ConsoleInput input;
        testsupport::TraceCapture capture;
        EXPECT_EQ(hbaChap_AddByInst(kPort), 0u);
        EXPECT_NE(capture.text().find("CHAP Table is full.  Cannot add entry.\n"), std::string::npos);
    }
    // A deleted entry's slot is taken again.
    ASSERT_EQ(hbaChap_DeleteByInst(kPort, 9), 0u);
    given("erin", kNewSecret.c_str(), "off");
    EXPECT_EQ(hbaChap_AddByInst_CL(kPort), 0u);
    EXPECT_STREQ(port->ChapTbl.ct[9]->ce.ChapName, "erin");
    // Reuse has to clear the mark, or the next save would empty the slot again.
    EXPECT_EQ(port->ChapTbl.ct[9]->deleted, 0);
}

TEST_F(ChapOperationsTest, ARefusedAddLeavesNothingBehind) {
    hbaEntry_t *port = discoverStandard();
    ASSERT_NE(port, nullptr);
    const int32_t entries = port->ChapTbl.entries;
    // The secret and the BIDI value are good, so the missing name is the sole reason for the
    // refusal.
    given(nullptr, kNewSecret.c_str(), "off");
    EXPECT_EQ(hbaChap_AddByInst_CL(kPort), NARL_STATUS_CORE_ERR_INV) << "no name";
    EXPECT_EQ(port->ChapTbl.ct[8], nullptr);
    EXPECT_EQ(port->ChapTbl.entries, entries);
    EXPECT_EQ(hbaChap_checkChanges(kPort), 0);
}

TEST_F(ChapOperationsTest, DeleteTakesTheEntryFromEveryTargetAndTheSaveEmptiesTheSlot) {
    hbaEntry_t *port = discoverStandard();
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(chapBit(*port, 2) && chapBit(*port, 3) && chapBit(*port, 4));
    EXPECT_EQ(hbaChap_Delete_CL(kPort, 1), 0u) << "entry 1 is alice in slot 5";
    EXPECT_FALSE(chapBit(*port, 2));
    EXPECT_FALSE(chapBit(*port, 3));
    EXPECT_TRUE(chapBit(*port, 4)) << "a target of another entry keeps its CHAP";
    EXPECT_EQ(port->ChapTbl.ct[5], nullptr) << "the save drops the deleted record";
    const CHAPENTRY written = adapterEntry(5);
    EXPECT_EQ(written.ChapName[0], '\0');
    EXPECT_EQ(written.ChapSecretLength, 0);
    // The target has to be written along with the table; otherwise it would still ask for CHAP
    // with an entry that is now empty.
    DEVICEENTRYISCSI saved{};
    ASSERT_EQ(XRGetDDBEntry(handleOf(kPort), &saved, 2), XRMGT_NONE);
    EXPECT_EQ(saved.DeviceInfo.iSCSIOptions & XRM_ISCSI_OPT_CHAP, 0u);
}

TEST_F(ChapOperationsTest, EntryNumbersThatMatchNothingStopEveryForm) {
    hbaEntry_t *port = discoverStandard();
    ASSERT_NE(port, nullptr);
    // Three entries are live, so number 9 matches none. The secret for the edit is valid, which
    // leaves the number as the cause.
    given(nullptr, kNewSecret.c_str(), nullptr);
    testsupport::TraceCapture capture;
    EXPECT_EQ(hbaChap_EditChap_CL(kPort, 9), NARL_STATUS_CORE_ERR_INV);
    EXPECT_NE(capture.text().find("Invalid input.\n"), std::string::npos);
    EXPECT_EQ(hbaChap_Delete_CL(kPort, 9), NARL_STATUS_CORE_ERR_INV);
    EXPECT_EQ(hbaChap_LinkToDDB_CL(kPort, 9, 4, 0), NARL_STATUS_CORE_ERR_INV_CHAP);
    EXPECT_EQ(hbaChap_checkChanges(kPort), 0);
    EXPECT_EQ(port->TgtTbl[4].dev->CHAPTableIndex, 7);
    EXPECT_EQ(secretOf(port->ChapTbl.ct[5]->ce), kUserSecret);
}

// The boot-use warning is advisory: the command-line forms go on with the
// entry that was chosen.
TEST_F(ChapOperationsTest, AfterTheBootWarningTheChosenEntryIsTheOneChanged) {
    hbaEntry_t *port = discoverStandard();
    ASSERT_NE(port, nullptr);
    // Boot from the port, the primary boot target using alice (the save
    // reads the port's boot settings back, so they are set before each form).
    const auto bootFromTargetTwo = [port] {
        BOOTCODEDATA &boot = port->BootcodeInfo.BootcodeData;
        boot.BootEnable = 1;
        // The byte becomes 0x82 and names target 2, whose entry is alice in slot 5, so choosing
        // entry 1 draws the warning.
        boot.PriID = 0x80 | 2;
    };
    bootFromTargetTwo();
    testsupport::TraceCapture capture;
    given(nullptr, kNewSecret.c_str(), nullptr);
    hbaChap_EditChap_CL(kPort, 1);
    EXPECT_NE(capture.text().find("BIOS/UEFI BOOT is Enabled and either the Primary\n"),
              std::string::npos);
    EXPECT_EQ(secretOf(port->ChapTbl.ct[5]->ce), kNewSecret);
    EXPECT_EQ(secretOf(port->ChapTbl.ct[7]->ce), kOtherSecret);

    capture.clear();
    bootFromTargetTwo();
    hbaChap_Delete_CL(kPort, 1);
    EXPECT_NE(capture.text().find("BIOS/UEFI BOOT is Enabled"), std::string::npos);
    EXPECT_FALSE(hbaChap_isLive(port->ChapTbl.ct[5]));
    EXPECT_TRUE(hbaChap_isLive(port->ChapTbl.ct[6]));
    EXPECT_TRUE(hbaChap_isLive(port->ChapTbl.ct[7]));
    EXPECT_FALSE(chapBit(*port, 2));
}

TEST_F(ChapOperationsTest, EditCountsLiveEntriesAndMarksTheTargetsThatUseIt) {
    hbaEntry_t *port = discoverStandard();
    ASSERT_NE(port, nullptr);
    // The record of alice still lies in slot 5. Counting records instead of live entries would
    // make 2 the BIDI entry in slot 6.
    remove(*port, 5);
    given(nullptr, kNewSecret.c_str(), nullptr);
    EXPECT_EQ(hbaChap_EditChap_CL(kPort, 2), 0u) << "entry 2 is carol once alice is deleted";
    EXPECT_EQ(secretOf(port->ChapTbl.ct[7]->ce), kNewSecret);
    EXPECT_STREQ(port->ChapTbl.ct[7]->ce.ChapName, "carol") << "no name given: kept";
    EXPECT_EQ(secretOf(adapterEntry(7)), kNewSecret);
}

TEST_F(ChapOperationsTest, OnlyLocalEntriesAreAssignedAndTheBidiBitIsSetOnRequest) {
    hbaEntry_t *port = discoverStandard();
    ASSERT_NE(port, nullptr);
    testsupport::TraceCapture capture;
    // Entry 2 is the BIDI one. Target 4 has to keep carol's slot 7 after the refusal.
    EXPECT_EQ(hbaChap_LinkToDDB_CL(kPort, 2, 4, 0), NARL_STATUS_CORE_ERR_INV_CHAP);
    EXPECT_NE(capture.text().find("Failed to assign CHAP to target.\n"
                                  "Note: Only local CHAP can be assigned to target.\n"),
              std::string::npos);
    EXPECT_EQ(port->TgtTbl[4].dev->CHAPTableIndex, 7);

    capture.clear();
    // The last argument has three meanings: 1 sets the BIDI bit, 0 leaves it as it is and
    // HBACHAP_LINK_BIDI_OFF clears it. The calls below build on the state the previous one left.
    EXPECT_EQ(hbaChap_LinkToDDB_CL(kPort, 1, 4, 1), 0u);
    const DEVICEENTRYISCSI *dev = port->TgtTbl[4].dev;
    EXPECT_EQ(dev->CHAPTableIndex, 5);
    EXPECT_NE(dev->DeviceInfo.iSCSIOptions & XRM_ISCSI_OPT_BIDI_CHAP, 0u);
    EXPECT_NE(capture.text().find("Successfully assigned CHAP to target.\n"), std::string::npos);
    const auto bidiBit = [&] {
        return port->TgtTbl[4].dev->DeviceInfo.iSCSIOptions & XRM_ISCSI_OPT_BIDI_CHAP;
    };
    EXPECT_EQ(hbaChap_LinkToDDB_CL(kPort, 1, 4, 0), 0u);
    EXPECT_NE(bidiBit(), 0u) << "BIDI not given: kept";
    EXPECT_EQ(hbaChap_LinkToDDB_CL(kPort, 1, 4, HBACHAP_LINK_BIDI_OFF), 0u);
    EXPECT_EQ(bidiBit(), 0u) << "BIDI off: cleared";
    EXPECT_EQ(hbaChap_LinkToDDB_CL(kPort, 1, 400, 0), NARL_STATUS_CORE_ERR_TGT_INV);

    // Entry numbers start at 1, which leaves 0 free to mean that CHAP is taken off the target.
    EXPECT_EQ(hbaChap_LinkToDDB_CL(kPort, 0, 4, 0), 0u) << "0: no CHAP";
    EXPECT_FALSE(chapBit(*port, 4));
}

TEST_F(ChapOperationsTest, AssigningToThePrimaryBootTargetUsesItsCopyInSlotOne) {
    hbaEntry_t *port = discoverStandard();
    ASSERT_NE(port, nullptr);
    // Target 4 becomes the primary boot target, so the entry chosen in slot 5 is copied to slot 1
    // and the target is given index 1, not 5. The copy has to be saved with it.
    port->BootcodeInfo.BootcodeData.PriID = 0x80 | 4;
    EXPECT_EQ(hbaChap_LinkToDDB_CL(kPort, 1, 4, 0), 0u);
    ASSERT_NE(port->ChapTbl.ct[1], nullptr);
    EXPECT_STREQ(port->ChapTbl.ct[1]->ce.ChapName, "alice");
    EXPECT_EQ(secretOf(port->ChapTbl.ct[1]->ce), kUserSecret);
    EXPECT_EQ(port->TgtTbl[4].dev->CHAPTableIndex, 1);
    EXPECT_STREQ(adapterEntry(1).ChapName, "alice");
}

TEST_F(ChapOperationsTest, AFailedSaveIsTheResultOfTheAssignment) {
    hbaEntry_t *port = discoverStandard();
    ASSERT_NE(port, nullptr);
    // Both kinds of write are made to fail, so the save cannot succeed whichever it comes to.
    // Entry 3 is local and target 2 exists, so the assignment itself is valid.
    xrm::control::injectFault("XRSetCHAPTableEntry", -1, XRMGT_DEVICE_BUSY, 100);
    xrm::control::injectFault("XRSetDDBEntry", -1, XRMGT_DEVICE_BUSY, 100);
    testsupport::TraceCapture capture;
    EXPECT_NE(hbaChap_LinkToDDB_CL(kPort, 3, 2, 0), 0u);
    EXPECT_EQ(capture.text().find("Successfully assigned CHAP to target."), std::string::npos);
    xrm::control::clearFaults();
}

TEST_F(ChapOperationsTest, TheOldLayoutIsRefusedByEveryCommandLineFormAndNothingChanges) {
    hbaEntry_t *port = discoverStandard();
    ASSERT_NE(port, nullptr);
    // The mark is set on the table in memory while its entries stay in order, so the mark alone
    // causes the refusals, and even the display gives one.
    port->ChapTbl.need_conv = 1;
    const int32_t entries = port->ChapTbl.entries;
    given("dave", kNewSecret.c_str(), "off");
    EXPECT_EQ(hbaChap_AddByInst_CL(kPort), NARL_STATUS_CORE_ERR_CHAP_CONV);
    given(nullptr, kNewSecret.c_str(), nullptr);
    EXPECT_EQ(hbaChap_AddDefBidi_CL(kPort), NARL_STATUS_CORE_ERR_CHAP_CONV);
    given(nullptr, kNewSecret.c_str(), nullptr);
    EXPECT_EQ(hbaChap_EditChap_CL(kPort, 1), NARL_STATUS_CORE_ERR_CHAP_CONV);
    EXPECT_EQ(hbaChap_Delete_CL(kPort, 1), NARL_STATUS_CORE_ERR_CHAP_CONV);
    EXPECT_EQ(hbaChap_LinkToDDB_CL(kPort, 1, 4, 0), NARL_STATUS_CORE_ERR_CHAP_CONV);
    EXPECT_EQ(hbaChap_displayTbl_CL(kPort), NARL_STATUS_CORE_ERR_CHAP_CONV);
    EXPECT_EQ(port->ChapTbl.entries, entries);
    EXPECT_EQ(hbaChap_checkChanges(kPort), 0);
    EXPECT_EQ(port->TgtTbl[4].dev->CHAPTableIndex, 7);
    EXPECT_EQ(secretOf(port->ChapTbl.ct[5]->ce), kUserSecret);
}

TEST_F(ChapOperationsTest, TheDefaultBidiEntryIsSavedOrRemovedByItsSecret) {
    hbaEntry_t *port = discoverStandard();
    ASSERT_NE(port, nullptr);
    // The default BIDI entry has slot 0, outside the user slots, and is accepted with an empty
    // name.
    given("", kNewSecret.c_str(), "on");
    EXPECT_EQ(hbaChap_AddDefBidi_CL(kPort), 0u);
    ASSERT_NE(port->ChapTbl.ct[0], nullptr);
    EXPECT_EQ(port->ChapTbl.ct[0]->ce.Flags, XRM_CHAP_FLAG_BIDI);
    EXPECT_EQ(secretOf(adapterEntry(0)), kNewSecret);

    given("", "", "on");
    testsupport::TraceCapture capture;
    EXPECT_EQ(hbaChap_AddDefBidi_CL(kPort), 0u);
    EXPECT_NE(capture.text().find("CHAP Secret entered is NULL, removing default BIDI entry.\n"),
              std::string::npos);
    EXPECT_FALSE(hbaChap_isLive(port->ChapTbl.ct[0]));

    // A secret is empty by its length, not by its first byte.
    hbaChap_setHexModeSource(hexModeOn);
    // The 24 digits make 12 bytes, the first of them zero. Taken as a C string this secret would
    // have length 0 and the entry would be removed.
    given("", "00a1b2c3d4e5f60718293a4b", "on");
    EXPECT_EQ(hbaChap_AddDefBidi_CL(kPort), 0u);
    ASSERT_TRUE(hbaChap_isLive(port->ChapTbl.ct[0]));
    EXPECT_EQ(port->ChapTbl.ct[0]->ce.ChapSecretLength, 12);
    EXPECT_EQ(adapterEntry(0).ChapSecretLength, 12);
}

// ---- Dialogues ------------------------------------------------------------------------------

TEST_F(ChapOperationsTest, TheReenterQuestionEndsAtTheEndOfInputAcceptingTheSecret) {
    hbaEntry_t *port = discoverStandard();
    ASSERT_NE(port, nullptr);
    {
        // The short secret brings the question, maybe is neither yes nor no, and then the input
        // ends. The dialogue has to leave the question there instead of repeating it without end.
        testsupport::ConsoleInput input("dave\nshort\noff\nmaybe\n");
        testsupport::TraceCapture capture;
        EXPECT_EQ(hbaChap_AddByInst(kPort), 0u);
        EXPECT_NE(capture.text().find("Do you wish to re-enter the CHAP secret?"), std::string::npos);
        EXPECT_EQ(capture.text().find("short"), std::string::npos) << "the secret is never shown";
    }
    ASSERT_NE(port->ChapTbl.ct[8], nullptr);
    EXPECT_STREQ(port->ChapTbl.ct[8]->ce.ChapName, "dave");
    EXPECT_EQ(secretOf(port->ChapTbl.ct[8]->ce), "short");
    EXPECT_EQ(adapterEntry(8).ChapName[0], '\0') << "a dialogue leaves the save to the user";

    // yes asks for the secret alone again.
    {
        // Slot 8 is held by the unsaved dave, so erin goes to 9. If the dialogue asked again for
        // more than the secret, the last line would land in the wrong field.
        testsupport::ConsoleInput input("erin\nshort\noff\nyes\n" + kNewSecret + "\n");
        EXPECT_EQ(hbaChap_AddByInst(kPort), 0u);
    }
    ASSERT_NE(port->ChapTbl.ct[9], nullptr);
    EXPECT_EQ(secretOf(port->ChapTbl.ct[9]->ce), kNewSecret);
    EXPECT_EQ(CHAPParam[CHAP_ROW_SECRET].value, nullptr);
}

TEST_F(ChapOperationsTest, AnAddAbandonedAtTheEndOfInputLeavesNothing) {
    hbaEntry_t *port = discoverStandard();
    ASSERT_NE(port, nullptr);
    const int32_t entries = port->ChapTbl.entries;
    {
        // The input ends after the name, so there is no secret yet; the dialogue returns 0 but
        // must not leave a half-filled record.
        testsupport::ConsoleInput input("dave\n");
        EXPECT_EQ(hbaChap_AddByInst(kPort), 0u);
    }
    EXPECT_EQ(port->ChapTbl.ct[8], nullptr);
    EXPECT_EQ(port->ChapTbl.entries, entries);
    EXPECT_EQ(hbaChap_checkChanges(kPort), 0);
}

TEST_F(ChapOperationsTest, AFailedConversionStopsTheDialogue) {
    hbaEntry_t *port = discoverStandard();
    ASSERT_NE(port, nullptr);
    port->ChapTbl.need_conv = 1;
    hbaChap_setConverter(failingConverter);
    {
        // The lines after yes would complete an add, so an empty slot 8 shows that the dialogue
        // stopped at the failed conversion and did not just run out of input.
        testsupport::ConsoleInput input("yes\ndave\n" + kNewSecret + "\noff\n");
        EXPECT_EQ(hbaChap_AddByInst(kPort), 0u);
    }
    EXPECT_EQ(port->ChapTbl.ct[8], nullptr);
    EXPECT_EQ(hbaChap_checkChanges(kPort), 0);
}

TEST_F(ChapOperationsTest, TheEditDialogueChangesTheChosenEntryInMemoryOnly) {
    hbaEntry_t *port = discoverStandard();
    ASSERT_NE(port, nullptr);
    hbaChap_setEntryNumberReader(fakeReader);
    typedNumber = 3;  // carol
    {
        // The empty lines keep the name and the BIDI setting, and the line between them is the new
        // secret.
        testsupport::ConsoleInput input("\n" + kNewSecret + "\n\n");
        testsupport::TraceCapture capture;
        EXPECT_EQ(hbaChap_EditChap(), 0u);
        EXPECT_NE(capture.text().find("CHAPSecret [********]"), std::string::npos) << capture.text();
        EXPECT_EQ(capture.text().find(kOtherSecret.substr(0, 5)), std::string::npos);
    }
    EXPECT_STREQ(port->ChapTbl.ct[7]->ce.ChapName, "carol");
    EXPECT_EQ(secretOf(port->ChapTbl.ct[7]->ce), kNewSecret);
    EXPECT_EQ(port->TgtTbl[4].modified, 1) << "the target using it is written again";
    EXPECT_EQ(secretOf(adapterEntry(7)), kOtherSecret);
}

}  // namespace
