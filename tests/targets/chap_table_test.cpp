// The CHAP table of a port against the software adapter: what discovery
// loads (the default BIDI entry without a name, the reserved slots, the table
// sizes of the families), the listings with their masks, the save with its
// all-or-nothing guarantee under refused writes, and that no secret reaches
// any output channel.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chap_test_support.h"
#include "hba/structure_dumps.h"
#include "support/console_input.h"
#include "support/trace_capture.h"
#include "targets/chap_table.h"
#include "targets/target_save.h"
#include "targets_test_support.h"

namespace {

using chaptest::chapEntry;
using chaptest::secretOf;

// Built-in host: instances 0 and 1 a 7330 adapter, 2 and 3 a K7Q adapter.
constexpr uint32_t k7330Port = 0;
// The size test pairs this port with port 0 because their tables differ: 512 entries here, so the
// highest slot is 511, against 128 and slot 127 there.
constexpr uint32_t kK7QPort = 2;

// The four secrets differ so that a comparison tells which write reached a slot. The leak test at
// the end searches for each by name, so a secret added here has to join that list too.
const std::string kBidiSecret = "Zq7!Xw9#Pk2$";
const std::string kUserSecret = "Mv4&Rt8*Hy1@";
const std::string kOtherSecret = "Gd6^Lc3(Nb5)";
const std::string kNewSecret = "Fj0%Ks7+Wu2=";

// What the selection prompts read, and the conversions asked for.
uint32_t typedNumber = 0;
// Succeeds whatever number is set, so any other result a prompt returns, such as 4 for a typed 0,
// comes from the prompt's own checks.
uint32_t fakeReader(int /*offerNone*/, uint32_t *number) {
    *number = typedNumber;
    return NARL_STATUS_SUCCESS;
}
// The pointers are only compared, never followed. The list outlives a single test, so TearDown
// empties it.
std::vector<const hbaEntry_t *> conversions;
// Notes which port was offered and reports success without touching its table, so a test can
// accept the conversion of one port more than once.
uint32_t fakeConverter(hbaEntry_t *hba, int /*flag*/) {
    conversions.push_back(hba);
    return NARL_STATUS_SUCCESS;
}

class PortChapTableTest : public targetstest::PortTargetsTest {
protected:
    // The hooks are process-wide, so one left set would leak into the next test. Handles are
    // closed first and the base's tear-down runs last, while the set-up they depend on still
    // stands.
    void TearDown() override {
        for (XRMGT_HANDLE h : handles_) XRCloseDeviceiSCSI(h);
        handles_.clear();
        hbaChap_setConverter(nullptr);
        hbaChap_setEntryNumberReader(nullptr);
        conversions.clear();
        HBA_setChapLoader(nullptr);
        targetstest::PortTargetsTest::TearDown();
    }

    // Opens a new handle on each call instead of reusing one. A failed open is recorded as a test
    // failure but does not stop the caller. The fixture keeps ownership, so callers must not close
    // the result.
    XRMGT_HANDLE handleOf(uint32_t inst) {
        XRMGT_HANDLE h = 0;
        EXPECT_EQ(XROpenDeviceiSCSI(inst, &h), XRMGT_NONE);
        handles_.push_back(h);
        return h;
    }
    // Writes straight to the adapter, past the port's table in memory, so the port sees the entry
    // only after a discovery or a refresh. The assertion leaves just this helper: the calling test
    // carries on after a failure.
    void writeChap(uint32_t inst, uint32_t slot, const CHAPENTRY &e) {
        ASSERT_EQ(XRSetCHAPTableEntry(handleOf(inst), &e, slot), XRMGT_NONE) << "slot " << slot;
    }
    // Reads what the adapter really holds, independent of the port's copy. The vector starts
    // zeroed and is indexed by slot, so slot 5 is element 5, unlike the entry numbers of the
    // listings, which skip unused slots.
    std::vector<CHAPENTRY> adapterTable(uint32_t inst, uint32_t size) {
        std::vector<CHAPENTRY> table(size);
        uint32_t count = size;
        const XRMGT_STATUS rc = XRGetCHAPTableMod(handleOf(inst), table.data(), &count);
        EXPECT_TRUE(rc == XRMGT_NONE || rc == XRMGT_CHAP_NOT_UPDATED) << rc;
        return table;
    }

    // The adapter's port 0: the default BIDI entry (no name), a secret in the
    // boot BIDI slot 3 without a name, a local user entry and a BIDI one.
    void writeStandardTable() {
        // Slots 0, 5 and 7 become entries 1, 2 and 3 of the listings. Slot 3 is on the adapter but
        // is not loaded, so four writes give three entries.
        writeChap(k7330Port, 0, chapEntry(XRM_CHAP_FLAG_BIDI, "", kBidiSecret));
        writeChap(k7330Port, 3, chapEntry(XRM_CHAP_FLAG_BIDI, "", kOtherSecret));
        writeChap(k7330Port, 5, chapEntry(XRM_CHAP_FLAG_LOCAL, "alice", kUserSecret));
        writeChap(k7330Port, 7, chapEntry(XRM_CHAP_FLAG_BIDI, "backward", kOtherSecret));
    }

    // A change in the port's table the way the entry operations make it.
    static void edit(hbaEntry_t &port, uint32_t slot, const CHAPENTRY &e) {
        // A reference to the table's own pointer, so that a record allocated below lands in the
        // slot itself.
        HBACHAPENTRY *&record = port.ChapTbl.ct[slot];
        if (record == nullptr) {
            // Zeroed memory means a new record starts out not deleted. The table owns it from here
            // on. Editing a slot that was marked deleted does not clear that mark, since only ce
            // and modified are set below.
            record = static_cast<HBACHAPENTRY *>(std::calloc(1, sizeof(HBACHAPENTRY)));
            ++port.ChapTbl.entries;
        }
        record->ce = e;
        record->modified = 1;
        // Both marks are set together, as in remove: one tells which slot changed, the other that
        // the table has something to save.
        port.ChapTbl.modified = 1;
    }
    static void remove(hbaEntry_t &port, uint32_t slot) {
        // The slot must hold a record, as there is no null test. The record stays in place and
        // entries keeps its value: the save is what releases the slot and lowers the count.
        port.ChapTbl.ct[slot]->deleted = 1;
        port.ChapTbl.ct[slot]->modified = 1;
        port.ChapTbl.modified = 1;
    }

    // Each handle given out by handleOf, kept until TearDown closes it.
    std::vector<XRMGT_HANDLE> handles_;
};

TEST_F(PortChapTableTest, DiscoveryLoadsTheTableAndTheListingMasksEverySecret) {
    writeStandardTable();
    hbaEntry_t *port = discover();
    ASSERT_NE(port, nullptr);
    const HBACHAPTBL &table = port->ChapTbl;
    EXPECT_EQ(table.entries, 3);
    EXPECT_NE(table.ct[0], nullptr) << "the default BIDI entry has a secret, not a name";
    EXPECT_EQ(table.ct[3], nullptr) << "a boot slot without a name is not held";
    ASSERT_NE(table.ct[5], nullptr);
    EXPECT_EQ(secretOf(table.ct[5]->ce), kUserSecret);
    EXPECT_EQ(hbaChap_checkChanges(k7330Port), 0);

    // Started after the discovery so that the exact comparison below sees the listing's text
    // alone.
    testsupport::TraceCapture capture;
    EXPECT_EQ(hbaChap_displayTblByInst(k7330Port, 0), 3u);
    EXPECT_EQ(capture.text(),
              "CHAP TABLE\n"
              "Entry: 1 (DEFAULT BIDI CHAP entry)\n"
              "    Name: \n"
              "    Secret: ********\n"
              "    This is a BIDI Chap Entry\n"
              "Entry: 2\n"
              "    Name: alice\n"
              "    Secret: ********\n"
              "Entry: 3\n"
              "    Name: backward\n"
              "    Secret: ********\n"
              "    This is a BIDI Chap Entry\n");

    capture.clear();
    // Local entries are numbered on their own: alice is entry 2 in the full listing but entry 1
    // here.
    EXPECT_EQ(hbaChap_displayLocalChapsByInst(k7330Port, 0), 1u);
    EXPECT_EQ(capture.text(), "CHAP TABLE\nEntry: 1\n    Name: alice\n    Secret: ********\n");
    // Slots 0 and 7. Slot 3 carries the BIDI flag on the adapter too, but it is not held and so
    // not counted.
    EXPECT_EQ(hbaChap_countBIDIChaps(k7330Port), 2);
}

// The refresh of one port reads its table anew; a table the adapter cannot
// give fails the refresh, while one in the old layout does not.
TEST_F(PortChapTableTest, TheRefreshReadsTheTableAgainAndReportsAFailedRead) {
    writeStandardTable();
    hbaEntry_t *port = discover();
    ASSERT_NE(port, nullptr);
    // Slot 11 is changed only in memory and slot 9 only on the adapter. After the refresh the two
    // must have swapped: 9 present, 11 gone.
    edit(*port, 11, chapEntry(XRM_CHAP_FLAG_LOCAL, "unsaved", kNewSecret));
    writeChap(k7330Port, 9, chapEntry(XRM_CHAP_FLAG_LOCAL, "carol", kOtherSecret));
    EXPECT_EQ(HBA_RefreshByInst(k7330Port), 0u);
    // The pointer from the discovery is used again on purpose: the refresh updates the port in
    // place.
    ASSERT_NE(port->ChapTbl.ct[9], nullptr);
    EXPECT_STREQ(port->ChapTbl.ct[9]->ce.ChapName, "carol");
    EXPECT_EQ(port->ChapTbl.ct[11], nullptr) << "an unsaved edit is dropped by the re-read";
    EXPECT_EQ(hbaChap_checkChanges(k7330Port), 0);

    testsupport::TraceCapture capture;
    // Refuses one read of the table, which makes the next refresh fail.
    xrm::control::injectFault("XRGetCHAPTableMod", -1, XRMGT_DEVICE_BUSY, 1);
    EXPECT_EQ(HBA_RefreshByInst(k7330Port), NARL_STATUS_INTERNAL_XRM_TEXT);
    EXPECT_NE(capture.text().find("Error Read CHAP Information from HBA instance 0\n"),
              std::string::npos) << capture.text();
    EXPECT_EQ(port->ChapTbl.entries, 0) << "nothing of a failed read is held";
    xrm::control::clearFaults();
}

TEST_F(PortChapTableTest, EntryNumbersCountLiveEntriesOnly) {
    writeStandardTable();
    hbaEntry_t *port = discover();
    ASSERT_NE(port, nullptr);
    // Leaves slots 0 and 7 live, so entry 2 is now slot 7 and entry 3 no longer exists.
    remove(*port, 5);
    uint32_t slot = 0;
    // The result is a code, not a slot: 1 for an entry found, 0 for a number beyond the live
    // entries. The boot test below shows 2 for an entry found with a warning.
    EXPECT_EQ(hbaChap_TranslateEntryToIdx(port, 2, &slot), 1u);
    EXPECT_EQ(slot, 7u) << "the former entry 3 is entry 2 after a delete";
    EXPECT_EQ(hbaChap_TranslateEntryToIdx(port, 3, &slot), 0u);
    EXPECT_EQ(hbaChap_TranslateEntryToIdx(nullptr, 1, &slot), NARL_STATUS_CORE_ERR_NO_HBA);

    testsupport::TraceCapture capture;
    // The deleted entry is still listed and counted until a save, hence 3 here while only two
    // entries can be selected.
    EXPECT_EQ(hbaChap_displayTblByInst_including_deleted(k7330Port, 0), 3u);
    const std::string text = capture.text();
    EXPECT_NE(text.find("Deleted entry:\nEntry: 2\n    Name: alice\n"), std::string::npos) << text;
    EXPECT_EQ(hbaChap_checkChanges(k7330Port), 1);
    EXPECT_EQ(hbaTgt_checkChanges(k7330Port), 1) << "the port's change test asks the CHAP table";
}

TEST_F(PortChapTableTest, TheTableSizeIsTheFamilysAndEveryEntryOfItIsLoaded) {
    struct Case {
        uint32_t inst;
        uint32_t size;
    };
    for (const Case c : {Case{k7330Port, 128}, Case{kK7QPort, 512}}) {
        SCOPED_TRACE(c.inst);
        // The highest slot is the one a table size that is too small would miss. Both ports are
        // written first so that one discovery loads them together.
        writeChap(c.inst, c.size - 1, chapEntry(XRM_CHAP_FLAG_LOCAL, "last", kUserSecret));
    }
    discover();
    for (const Case c : {Case{k7330Port, 128}, Case{kK7QPort, 512}}) {
        SCOPED_TRACE(c.inst);
        EXPECT_EQ(hbaChap_getMAX_CHAP_ENTRIES(c.inst), c.size);
        const hbaEntry_t *port = HBA_getHBAByInst(c.inst);
        ASSERT_NE(port, nullptr);
        ASSERT_NE(port->ChapTbl.ct[c.size - 1], nullptr);
        EXPECT_STREQ(port->ChapTbl.ct[c.size - 1]->ce.ChapName, "last");
    }
    EXPECT_EQ(hbaChap_getMAX_CHAP_ENTRIES(HBA_MAX_INSTANCES - 1), HBACHAP_DEFAULT_TABLE_SIZE)
        << "an unknown port";
    // The two calls report the same unknown port with different codes, so a caller cannot test for
    // just one of them.
    EXPECT_EQ(hbaChap_LoadTbl(HBA_MAX_INSTANCES - 1), NARL_STATUS_CORE_ERR_INV);
    EXPECT_EQ(hbaChap_displayTbl_CL(HBA_MAX_INSTANCES - 1), NARL_STATUS_CORE_ERR_HBAINV);
}

TEST_F(PortChapTableTest, TheTargetsUsingChapNameTheirEntryOrAnInvalidOne) {
    writeStandardTable();
    DEVICEENTRYISCSI good = entryFor("iqn.2026-12.test:good", "192.0.2.10", 3260, true);
    good.DeviceInfo.iSCSIOptions = XRM_ISCSI_OPT_CHAP | XRM_ISCSI_OPT_BIDI_CHAP;
    // This is a slot of the table, not an entry number: 5 is alice, who is listed as entry 2.
    good.CHAPTableIndex = 5;
    DEVICEENTRYISCSI dangling = entryFor("iqn.2026-12.test:dangling", "192.0.2.11", 3261, true);
    dangling.DeviceInfo.iSCSIOptions = XRM_ISCSI_OPT_CHAP;
    // Nothing is stored at slot 9, so the listing has to report the reference as invalid instead
    // of printing a name and secret.
    dangling.CHAPTableIndex = 9;
    writeEntry(2, good);
    writeEntry(4, dangling);
    writeDisabled(6, "iqn.2026-12.test:plain", "192.0.2.12");
    discover();

    testsupport::TraceCapture capture;
    // Returns a status, so 0 means success although two targets are listed. The BIDI line for
    // target 2 follows the target's own option, since the entry in slot 5 is a local one. Target 6
    // does not ask for CHAP and is left out.
    EXPECT_EQ(hbaChap_displayTgtToChapByInst(k7330Port), 0u);
    EXPECT_EQ(capture.text(),
              "Targets configured for CHAP:\n"
              "Target ID: 2 IP: 192.0.2.10 Port: 3260\n"
              "    ISCSI Name: iqn.2026-12.test:good\n"
              "    Alias: \n"
              "    Name: alice\n"
              "    Secret: ********\n"
              "    This target uses a BIDI Chap Entry\n"
              "Target ID: 4 IP: 192.0.2.11 Port: 3261\n"
              "    ISCSI Name: iqn.2026-12.test:dangling\n"
              "    Alias: \n"
              "Target references an Invalid CHAP entry.\n");
}

TEST_F(PortChapTableTest, ASaveWritesTheChangedEntriesAndReleasesTheDeletedOnes) {
    writeStandardTable();
    hbaEntry_t *port = discover();
    ASSERT_NE(port, nullptr);
    // One replaced, one deleted and one added entry, so a single save goes through each kind of
    // change.
    edit(*port, 5, chapEntry(XRM_CHAP_FLAG_LOCAL, "alice", kNewSecret));
    remove(*port, 7);
    edit(*port, 9, chapEntry(XRM_CHAP_FLAG_LOCAL, "bob", kOtherSecret));
    // Goes through the port's target save, which has to write the CHAP table as well.
    EXPECT_EQ(hbaTgt_saveToFlashByInst(k7330Port), 0u);

    const std::vector<CHAPENTRY> adapter = adapterTable(k7330Port, 128);
    EXPECT_EQ(secretOf(adapter[5]), kNewSecret);
    EXPECT_STREQ(adapter[7].ChapName, "");
    EXPECT_EQ(adapter[7].ChapSecretLength, 0u);
    EXPECT_STREQ(adapter[9].ChapName, "bob");
    EXPECT_EQ(secretOf(adapter[0]), kBidiSecret) << "an unchanged entry stays";
    EXPECT_EQ(port->ChapTbl.ct[7], nullptr);
    // Three were loaded, the new slot 9 made four, and releasing slot 7 brings the count back to
    // three.
    EXPECT_EQ(port->ChapTbl.entries, 3);
    EXPECT_EQ(hbaChap_checkChanges(k7330Port), 0);
    EXPECT_EQ(hbaChap_saveToFlashByInst(HBA_MAX_INSTANCES - 1), NARL_STATUS_CORE_ERR_NO_HBA);
}

// Three changed slots (5, 7 and 9) and a refused write somewhere in the
// walk: the adapter's table stays as it was, the marks stay for the next
// save; when the adapter also refuses the old entries back, the change is
// completed instead. Never half.
TEST_F(PortChapTableTest, ARefusedWriteLeavesTheAdaptersTableAsItWasOrFullyWritten) {
    struct Case {
        const char *what;
        int skip;
        int count;
        bool written;
    };
    const Case cases[] = {
        {"the first write refused", 0, 1, false},
        {"the second write refused", 1, 1, false},
        {"the last write refused", 2, 1, false},
        {"the second write and the first restore refused", 1, 2, true},
    };
    // Each round starts from the standard table. A refused case must therefore undo what its
    // closing save wrote, including slot 9, which writeStandardTable does not touch.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeStandardTable();
        hbaEntry_t *port = discover();
        ASSERT_NE(port, nullptr);
        const std::vector<CHAPENTRY> before = adapterTable(k7330Port, 128);
        edit(*port, 5, chapEntry(XRM_CHAP_FLAG_LOCAL, "alice", kNewSecret));
        remove(*port, 7);
        edit(*port, 9, chapEntry(XRM_CHAP_FLAG_LOCAL, "bob", kOtherSecret));

        // The first c.skip writes pass, then c.count are refused. With 1 and 2, the first changed
        // slot is written, the second is refused, and so is putting the first one back. The fault
        // is then used up, so the save can finish the change and report success.
        xrm::control::injectFault("XRSetCHAPTableEntry", -1, XRMGT_DEVICE_BUSY, c.count, c.skip);
        const uint32_t status = hbaTgt_saveToFlashByInst(k7330Port);
        xrm::control::clearFaults();
        const std::vector<CHAPENTRY> after = adapterTable(k7330Port, 128);
        if (c.written) {
            EXPECT_EQ(status, 0u);
            EXPECT_EQ(secretOf(after[5]), kNewSecret);
            EXPECT_STREQ(after[7].ChapName, "");
            EXPECT_STREQ(after[9].ChapName, "bob");
            EXPECT_EQ(hbaChap_checkChanges(k7330Port), 0);
            // Skips the clean-up at the end of the loop, so slot 9 keeps bob on the adapter. The
            // written case has to stay last in the list.
            continue;
        }
        EXPECT_EQ(status, NARL_STATUS_CORE_ERR_CHAP_SAVE_FAIL);
        for (uint32_t slot = 0; slot < 128; ++slot) {
            EXPECT_EQ(std::memcmp(&before[slot], &after[slot], sizeof(CHAPENTRY)), 0)
                << "slot " << slot;
        }
        EXPECT_EQ(hbaChap_checkChanges(k7330Port), 1) << "the change is kept for the next save";
        // The marks stay on all three slots, also on those whose write had passed before being
        // taken back, because the next save must write them again.
        for (uint32_t slot : {5u, 7u, 9u}) EXPECT_EQ(port->ChapTbl.ct[slot]->modified, 1);

        // The next save, the adapter willing, writes all of it.
        EXPECT_EQ(hbaTgt_saveToFlashByInst(k7330Port), 0u);
        const std::vector<CHAPENTRY> saved = adapterTable(k7330Port, 128);
        EXPECT_EQ(secretOf(saved[5]), kNewSecret);
        EXPECT_STREQ(saved[7].ChapName, "");
        EXPECT_STREQ(saved[9].ChapName, "bob");
        // Back to the standard table for the next case.
        HBA_cleanHBATable();
        // An all-zero entry empties slot 9. Otherwise the next round would load bob as a fourth
        // entry and its table would not be the standard one.
        writeChap(k7330Port, 9, CHAPENTRY{});
    }
}

// Every operation of the table with the console, the capture buffer and the
// trace file at level 1000 (structure dumps on) watched for the secrets.
TEST_F(PortChapTableTest, NoSecretReachesTheConsoleTheCaptureBufferTheTraceFileOrADump) {
    writeStandardTable();
    // Created before the discovery so that loading the table is watched as well.
    chaptest::OutputChannelsWatch watch(dir_ + "/narl.trace");
    hbaEntry_t *port = discover();
    ASSERT_NE(port, nullptr);
    hbaChap_displayTblByInst(k7330Port, 0);
    hbaChap_displayTblByInst_including_deleted(k7330Port, 0);
    hbaChap_displayLocalChapsByInst(k7330Port, 0);
    hbaChap_displayTgtToChapByInst(k7330Port);
    hbaChap_displayTbl_CL(k7330Port);
    hbaChap_countBIDIChaps(k7330Port);
    dump_hbaEntry(k7330Port, 1000, port, "port");
    dump_HBACHAPTBL(k7330Port, 1000, &port->ChapTbl, "table");
    edit(*port, 5, chapEntry(XRM_CHAP_FLAG_LOCAL, "alice", kNewSecret));
    // The first save fails and the second succeeds, so the error and restore paths are watched
    // along with the normal write.
    xrm::control::injectFault("XRSetCHAPTableEntry", -1, XRMGT_DEVICE_BUSY, 1, 0);
    hbaChap_saveToFlashByInst(k7330Port);
    xrm::control::clearFaults();
    hbaChap_saveToFlashByInst(k7330Port);
    HBA_RefreshByInst(k7330Port);

    const chaptest::ChannelTexts texts = watch.finish();
    // Finding no secret proves nothing if a channel stayed empty, so these two checks first show
    // that the file and the buffer really received output.
    ASSERT_NE(texts.file.find("CHAP TABLE"), std::string::npos) << "the trace file was written";
    ASSERT_NE(texts.buffer.find("ChapTbl"), std::string::npos) << "the dumps ran";
    texts.expectNone({kBidiSecret, kUserSecret, kOtherSecret, kNewSecret});
}

// An old-layout table is held all the same and marked for conversion; the
// first-generation chip gets its placeholder; every listing offers the
// conversion first and the command line refuses.
TEST_F(PortChapTableTest, AnOldLayoutTableIsMarkedAndEveryListingOffersTheConversion) {
    // Must come before the discovery. Each adapter has two ports, so the old layouts are on
    // instances 0 and 2, and instance 3 is the control without one.
    xrm::control::useHostText(R"({"adapters": [
        {"family": "7300", "ports": [{"chapLayout": "old"}, {}]},
        {"family": "7330", "ports": [{"chapLayout": "old"}, {}]}]})");
    discover();
    const hbaEntry_t *first = HBA_getHBAByInst(0);
    const hbaEntry_t *second = HBA_getHBAByInst(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->ChapTbl.need_conv, 1);
    EXPECT_EQ(second->ChapTbl.need_conv, 1);
    EXPECT_EQ(HBA_getHBAByInst(3)->ChapTbl.need_conv, 0);
    const uint32_t last = hbaChap_getMAX_CHAP_ENTRIES(0) - 1;
    ASSERT_NE(first->ChapTbl.ct[last], nullptr) << "the first-generation placeholder";
    EXPECT_STREQ(first->ChapTbl.ct[last]->ce.ChapName, "Invalid");
    // Being marked deleted keeps the placeholder out of the live entries that can be selected.
    EXPECT_EQ(first->ChapTbl.ct[last]->deleted, 1);
    EXPECT_EQ(second->ChapTbl.entries, 0) << "no placeholder on a later chip";

    EXPECT_EQ(hbaChap_displayTbl_CL(2), NARL_STATUS_CORE_ERR_CHAP_CONV);
    // A negative count keeps an unconverted table apart from one with no BIDI entries, which would
    // give 0.
    EXPECT_EQ(hbaChap_countBIDIChaps(2), -1);

    hbaChap_setConverter(fakeConverter);
    const std::string question =
        "The CHAP is in an old format and needs conversion.\n"
        "Would you like to convert the CHAP Table now? [YES]\n";
    {
        testsupport::ConsoleInput typed("no\nno\n\n");  // the last line for the pause
        testsupport::TraceCapture capture;
        // The all-ones value means that nothing was listed. It cannot be mistaken for a count of
        // entries, which an empty table would give as 0.
        EXPECT_EQ(hbaChap_displayTblByInst(2, 0), 0xFFFFFFFFu);
        EXPECT_EQ(hbaChap_displayTgtToChapByInst(2), 0u);
        EXPECT_EQ(capture.text(), question + question + "Press the Enter key to continue.\n")
            << "nothing listed after a refusal; the target listing pauses";
        EXPECT_TRUE(conversions.empty());
    }
    // An empty line takes the default shown in brackets, so it accepts just as a typed yes does.
    for (const char *accepted : {"\n", "yes\n"}) {
        SCOPED_TRACE(accepted);
        conversions.clear();
        testsupport::ConsoleInput typed(accepted);
        // Accepting the conversion still gives the value for nothing listed: the call converts and
        // returns without going on to the listing.
        EXPECT_EQ(hbaChap_displayTblByInst(2, 0), 0xFFFFFFFFu);
        EXPECT_EQ(conversions, (std::vector<const hbaEntry_t *>{second}));
    }
}

// The boot-use warning: an entry that the enabled boot target logs in with
// warns (the slot is still given), the boot BIDI slots always warn, and
// nothing warns while boot is off.
TEST_F(PortChapTableTest, AnEntryOfTheBootTargetWarnsButIsStillSelected) {
    writeStandardTable();
    DEVICEENTRYISCSI boot = entryFor("iqn.2026-12.test:boot", "192.0.2.10", 3260, true);
    boot.DeviceInfo.iSCSIOptions = XRM_ISCSI_OPT_CHAP;
    boot.CHAPTableIndex = 5;
    writeEntry(2, boot);
    hbaEntry_t *port = discover();
    ASSERT_NE(port, nullptr);
    // hbaChap_ChapWarning takes only a slot, so it works on the current instance, which has to be
    // chosen first.
    HBA_setCurrentInstance(0);
    // A reference into the live port, so each change of BootEnable below takes effect without
    // another discovery.
    BOOTCODEDATA &data = port->BootcodeInfo.BootcodeData;
    // Bit 7 marks the byte as naming a target and the low bits give its ID: 0x82 is target 2,
    // whose entry is slot 5. The zero in SecID names no second target.
    data.PriID = 0x80 | 2;
    data.SecID = 0;
    struct Case {
        uint8_t bootEnable;
        uint32_t slot;
        int editable;
    };
    // With boot on, slot 5 is held back through target 2, and slots 3 and 4 are held back although
    // no target refers to them. Slot 7 is free. With boot off, slots 5 and 3 become editable
    // again.
    const Case cases[] = {{1, 5, 0}, {1, 7, 1}, {1, 3, 0}, {1, 4, 0}, {0, 5, 1}, {0, 3, 1}};
    for (const Case &c : cases) {
        data.BootEnable = c.bootEnable;
        EXPECT_EQ(hbaChap_ChapWarning(c.slot), c.editable)
            << "boot " << +c.bootEnable << " slot " << c.slot;
    }
    // 0x02 has the ID of target 2, which does use slot 5, so only the missing bit 7 makes the
    // entry editable.
    EXPECT_EQ(TgtChapIndexEditable(0x02, port, 5), 1) << "a boot byte without bit 7 names nothing";

    data.BootEnable = 1;
    testsupport::TraceCapture capture;
    uint32_t slot = 0;
    EXPECT_EQ(hbaChap_TranslateEntryToIdx(port, 2, &slot), 2u);
    EXPECT_EQ(slot, 5u) << "the warning is advisory: the slot is given";
    EXPECT_EQ(capture.text(),
              "Warning: BIOS/UEFI BOOT is Enabled and either the Primary\n"
              "Warning: or Secondary BOOT target uses this CHAP entry.\n"
              "Warning: If this CHAP is edited or deleted and BIOS/UEFI BOOT is active\n"
              "Warning: any action causing the boot target to be logged out will crash\n"
              "Warning: the system.");
}

TEST_F(PortChapTableTest, ThePromptsGiveTheSlotOfTheTypedEntry) {
    writeStandardTable();
    discover();
    hbaChap_setEntryNumberReader(fakeReader);
    struct Case {
        bool local;
        uint32_t typed;
        uint32_t result;
        uint32_t slot;
    };
    // Result 1 is a valid choice, 0 a number past the last entry and 4 a typed zero. A local 1
    // gives slot 5, because alice is the first local entry while slot 0 is a BIDI one.
    const Case cases[] = {
        {false, 1, 1, 0}, {false, 3, 1, 7}, {false, 4, 0, 99},
        {true, 1, 1, 5},  {true, 0, 4, 99}, {true, 2, 0, 99},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.typed) + (c.local ? " local" : " any"));
        typedNumber = c.typed;
        // No slot in play has the number 99, so finding it afterwards shows that a failed prompt
        // left the caller's value alone.
        uint32_t slot = 99;
        const uint32_t result = c.local ? hbaChap_promptUserForLocalChap(0, &slot)
                                        : hbaChap_promptUserForChap(0, &slot);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(slot, c.slot);
    }

    testsupport::TraceCapture capture;
    uint32_t slot = 99;
    // The standard table was written through port 0 only, so its neighbour on the same adapter has
    // nothing to offer. This gets a code of its own, 3, without a number being asked for.
    EXPECT_EQ(hbaChap_promptUserForChap(1, &slot), 3u) << "port 1 has no entries";
    EXPECT_NE(capture.text().find("No CHAP entries to select from.\n"), std::string::npos);

    struct Answer {
        const char *typed;
        const char *value;
    };
    // The last case gives no input at all, not even an empty line, and must end as off.
    for (const Answer a : {Answer{"y\n", "on"}, Answer{"Yes\n", "on"}, Answer{"n\n", "off"},
                           Answer{"", "off"}}) {
        testsupport::ConsoleInput typed(a.typed);
        // Starts with a text that is neither answer, so a prompt that returned success without
        // storing anything would fail the comparison.
        char value[8] = "unset";
        EXPECT_EQ(promptUserFor_BIDI(value, sizeof value), 0u);
        EXPECT_STREQ(value, a.value) << a.typed;
    }
}

}  // namespace
