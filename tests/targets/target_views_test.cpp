// The flash and run-time views of a port's device database on the software
// adapter: they show what the adapter holds and leave the port's own table,
// with the changes not yet saved, exactly as it was.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/trace_capture.h"
#include "targets/target_displays.h"
#include "targets_test_support.h"
#include "xrm/xrm.h"

namespace {

// The fixture writes disabled entries 2 and 7 to a one-adapter host and then runs discovery, so
// the adapter's content is known before a view is asked for. The tests then either put unsaved
// edits into the port's table or drop the table altogether, call a display function and compare
// the captured text. Table address, filled slots and edited fields are checked afterwards to show
// that the display worked on data of its own. Modes 'f' and 'r' select the flash and the running
// entries.
class TargetViewsTest : public targetstest::PortTargetsTest {
protected:
    void SetUp() override {
        PortTargetsTest::SetUp();
        // The host text has to be in place before the first writeDisabled, because that call opens
        // instance 0 of whatever host is described at that moment.
        xrm::control::useHostText(R"({"adapters": [{"family": "7330"}]})");
        writeDisabled(2, "iqn.2001-05.com.example:two", "192.0.2.60");
        writeDisabled(7, "iqn.2001-05.com.example:seven", "192.0.2.61");
        closeWriter();
        port_ = discover();
    }

    // An edit and a new entry, both waiting for the save.
    void editInMemory() {
        // The edits need a loaded table, since slot 2's entry is changed through its dev pointer.
        // A failed ASSERT here leaves only this helper, not the calling test.
        ASSERT_EQ(HBA_LoadDDBs(0, 'r'), 0u);
        HBATgtEntry &two = port_->TgtTbl[2];
        std::strcpy(two.dev->EntryInfo.Alias, "edited");
        two.modified = 1;
        auto *added = static_cast<DEVICEENTRYISCSI *>(std::calloc(1, sizeof(DEVICEENTRYISCSI)));
        *added = *two.dev;
        // The copy was taken after the alias edit, so the added entry also carries the alias
        // "edited" and differs from slot 2 in name and TargetID.
        std::strcpy(added->EntryInfo.iSCSIName, "iqn.2001-05.com.example:added");
        added->TargetID = 4;
        ASSERT_EQ(HBATGT_placeEntry(port_->TgtTbl, 4, added), 0u);
        port_->TgtTbl[4].modified = 1;
    }

    // The address is compared first because equal contents alone would not reveal a table that was
    // swapped for another. Slots 2 and 7 come from the adapter and slot 4 exists only in memory,
    // so a reload left in place would show as {2, 7}.
    void expectEditsKept(const HBATgtEntry *table) {
        ASSERT_EQ(port_->TgtTbl, table) << "the port's own table";
        EXPECT_EQ(filledSlots(*port_), (std::vector<uint32_t>{2, 4, 7}));
        EXPECT_STREQ(port_->TgtTbl[2].dev->EntryInfo.Alias, "edited");
        EXPECT_EQ(port_->TgtTbl[2].modified, 1u);
        EXPECT_EQ(nameIn(*port_, 4), "iqn.2001-05.com.example:added");
        EXPECT_EQ(port_->TgtTbl[4].modified, 1u);
    }

    hbaEntry_t *port_ = nullptr;
};

TEST_F(TargetViewsTest, TheViewsShowTheAdapterEntriesAndKeepPendingEdits) {
    ASSERT_NE(port_, nullptr);
    editInMemory();
    const HBATgtEntry *table = port_->TgtTbl;
    for (const char mode : {'f', 'r'}) {
        SCOPED_TRACE(mode);
        testsupport::TraceCapture capture;
        // Starting from instance 1 makes the later check for 0 meaningful: the value can't be a
        // leftover from discovery or the previous pass.
        HBA_setCurrentInstance(1);
        EXPECT_EQ(HBATGT_display_target_invo_v2(0, mode), 0u);
        EXPECT_EQ(HBA_getCurrentInstance(), 0u) << "the port becomes the current one";
        const std::string text = capture.text();
        // The state the adapter reports for its (disabled) entries.
        DEVICEENTRYISCSI held{};
        // The expected state is read with the call that matches the mode instead of being written
        // down. Entry 2 stands for entry 7 too, as both were written with the same options and
        // state.
        if (mode == 'f') {
            ASSERT_EQ(XRGetInitialDDBEntry(writer(), &held, 2, 0), XRMGT_NONE);
        } else {
            ASSERT_EQ(XRGetDDBEntry(writer(), &held, 2), XRMGT_NONE);
        }
        closeWriter();
        const char *state = HBATGT_deviceStateText(held.DeviceState, held.DDBLink);
        // The whole text is compared, so a row for slot 4 or the alias "edited" leaking in from
        // the port's table fails the test.
        EXPECT_EQ(text,
                  "Target ID: 2  hba_no: 0   IP: 192.0.2.60    Port: 3260 TGT Instance #: 2\n"
                  "    ISCSI Name: iqn.2001-05.com.example:two\n"
                  "    Alias: \n"
                  "    State: " + std::string(state) + "\n"
                  "Target ID: 7  hba_no: 0   IP: 192.0.2.61    Port: 3260 TGT Instance #: 7\n"
                  "    ISCSI Name: iqn.2001-05.com.example:seven\n"
                  "    Alias: \n"
                  "    State: " + std::string(state) + "\n");
        expectEditsKept(table);
    }
}

TEST_F(TargetViewsTest, AFailedReadShowsNoTargetsAndKeepsPendingEdits) {
    ASSERT_NE(port_, nullptr);
    editInMemory();
    const HBATgtEntry *table = port_->TgtTbl;
    // Capturing starts after the edits, so output of their load can't disturb the exact comparison
    // below.
    testsupport::TraceCapture capture;
    xrm::control::injectFault("XRGetInitialDDBEntry", -1, XRMGT_FAILED, -1);
    // The view still returns 0 when the flash read fails; the failure is visible only in the text.
    EXPECT_EQ(HBATGT_display_target_invo_v2(0, 'f'), 0u);
    xrm::control::clearFaults();
    EXPECT_EQ(capture.text(), "No targets to display on this hba.\n");
    expectEditsKept(table);
}

TEST_F(TargetViewsTest, AViewOfAPortWithoutTableLeavesNoneBehind) {
    ASSERT_NE(port_, nullptr);
    // The entries are cleared before the array that holds them is freed, and the pointer is then
    // set to null so that neither the view nor the teardown reaches freed memory.
    if (port_->TgtTbl != nullptr) {
        HBA_clearTgtTbl(port_->TgtTbl);
        std::free(port_->TgtTbl);
        port_->TgtTbl = nullptr;
    }
    testsupport::TraceCapture capture;
    EXPECT_EQ(HBATGT_display_target_invo_v2(0, 'r'), 0u);
    // Finding slot 7 proves that a table was really loaded for the view; without this the null
    // check below could pass on a view that did nothing.
    EXPECT_NE(capture.text().find("TGT Instance #: 7\n"), std::string::npos);
    EXPECT_EQ(port_->TgtTbl, nullptr);
}

TEST_F(TargetViewsTest, RowsOfAnUnloadedPortComeFromTheTableLoadedByTheMode) {
    ASSERT_NE(port_, nullptr);
    if (port_->TgtTbl != nullptr) {
        HBA_clearTgtTbl(port_->TgtTbl);
        std::free(port_->TgtTbl);
        port_->TgtTbl = nullptr;
    }
    testsupport::TraceCapture capture;
    // With the port's table gone, the row for slot 7 can only come from a load made by this call.
    EXPECT_EQ(HBATGT_DispTgtsFromSrc(0, 7, 'f', 1), 0u);
    EXPECT_NE(capture.text().find("    State: No Connection\n"), std::string::npos)
        << capture.text();
    EXPECT_NE(capture.text().find("Values noted with (*) are read only.\n"), std::string::npos);
    // Slot 3 was not written by the fixture, so an empty slot has to give an error code and not an
    // empty row.
    EXPECT_EQ(HBATGT_DispTgtsFromSrc(0, 3, 'f', 0), NARL_STATUS_CORE_ERR_INV);
}

TEST_F(TargetViewsTest, AListLoadsOnceAndShowsEverySlotALoadWithACodeFilled) {
    ASSERT_NE(port_, nullptr);
    writeDisabled(0, "iqn.2001-05.com.example:zero", "192.0.2.59");
    closeWriter();
    if (port_->TgtTbl != nullptr) {
        HBA_clearTgtTbl(port_->TgtTbl);
        std::free(port_->TgtTbl);
        port_->TgtTbl = nullptr;
    }
    // The list call takes no instance argument, so the current instance must be chosen before it.
    HBA_setCurrentInstance(0);
    testsupport::TraceCapture capture;
    // Every entry is read; the failed current-address query is the load's code.
    xrm::control::injectFault("XRQueryDeviceCurrentIP", -1, XRMGT_FAILED, -1);
    EXPECT_EQ(HBATGT_ListTgts(), 0u);
    xrm::control::clearFaults();
    const std::string text = capture.text();
    // Slot 0 is included so that a list treating index 0 as "no entry" would be caught.
    for (const char *slot : {"TGT Instance #: 0\n", "TGT Instance #: 2\n", "TGT Instance #: 7\n"})
        EXPECT_NE(text.find(slot), std::string::npos) << slot << text;
}

}  // namespace
