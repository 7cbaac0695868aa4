// The target displays and the target-ID prompts on hand-built ports: the
// summary in its plain and extended forms, the persistent, dynamic and
// bootable lists, the parameter rows, and the answers the prompts take.
// Tables are heap blocks of exactly 512 slots, so a sanitizer build catches
// any index outside them.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/config_file.h"
#include "hba/discovery.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "narl/narl.h"
#include "support/console_input.h"
#include "support/trace_capture.h"
#include "targets/target_displays.h"
#include "targets/target_params.h"
#include "targets/target_prompts.h"
#include "targets/target_table.h"
#include "hand_built_port.h"
#include "targets_test_support.h"
#include "xrm/xrm.h"
#include "xrm/xrm_families.h"

namespace {

// Checks the target displays and prompts by comparing their status codes and captured text with
// what a hand-built port should give. HandBuiltPort fills slots through occupy(), TraceCapture
// collects the output and ConsoleInput supplies typed answers. summary() and rowLine() build
// expected lines, while shownSlots() and shownRows() reduce the output to slot and row numbers.
// TargetLists holds the table that both the list tests and the prompt tests use. A capture keeps
// adding text until clear() is called, so tests that compare several calls clear it in between.
constexpr uint32_t kK7QModel = 0x8240;
constexpr const char *kName = "iqn.2026-12.test.displays:disk";

// A hand-built port whose entries all carry kName.
struct HandBuiltPort : targetstest::HandBuiltPort {
    explicit HandBuiltPort(uint32_t model = XRM_MODEL_7330)
        : targetstest::HandBuiltPort(model, kName) {}
};

std::string summary(uint32_t slot, const char *state, const char *alias = "") {
    std::string text;
    text += "Target ID: " + std::to_string(slot) + "  hba_no: 0   IP: 10.0.0." +
            std::to_string(slot) + "    Port: 3260 TGT Instance #: " + std::to_string(slot) + "\n";
    text += "    ISCSI Name: ";
    text += kName;
    text += "\n    Alias: ";
    text += alias;
    text += "\n    State: ";
    text += state;
    text += "\n";
    return text;
}

// ---- One target -----------------------------------------------------------------

TEST(TargetSummary, ShowsAddressNameAliasAndStateText) {
    testsupport::TraceCapture capture;
    HandBuiltPort port;
    struct Case {
        uint32_t state;
        uint16_t link;
        const char *text;
    };
    // The text follows the state, with one exception: state No Session with the discovered link
    // reads Not Saved. The value 9 is none of the named states and gives the fallback text.
    const Case cases[] = {
        {XRM_DDB_STATE_NO_CONNECTION, XRM_DDB_LINK_NONE, "No Connection"},
        {XRM_DDB_STATE_DISCOVERING, XRM_DDB_LINK_NONE, "Discovering"},
        {XRM_DDB_STATE_NO_SESSION, XRM_DDB_LINK_NONE, "No Session"},
        {XRM_DDB_STATE_NO_SESSION, HBA_DDB_LINK_DISCOVERED, "Not Saved"},
        {XRM_DDB_STATE_SESSION_ACTIVE, XRM_DDB_LINK_NONE, "Session Active"},
        {XRM_DDB_STATE_LOGGED_OUT, XRM_DDB_LINK_NONE, "Logged out"},
        {XRM_DDB_STATE_SESSION_FAILED, XRM_DDB_LINK_NONE, "Session Failed"},
        {9, XRM_DDB_LINK_NONE, "Unknown."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        capture.clear();
        std::strcpy(port.occupy(12, c.state, c.link).EntryInfo.Alias, "bay-3");
        EXPECT_EQ(HBATGT_dispTgt(0, 12, HBATGT_FORMAT_PRINT), 0u);
        EXPECT_EQ(capture.text(), summary(12, c.text, "bay-3"));
    }
}

TEST(TargetSummary, AnIPv6EntryShowsItsAddressAsIPv6Text) {
    testsupport::TraceCapture capture;
    HandBuiltPort port;
    DEVICEENTRYISCSI &dev = port.occupy(3, XRM_DDB_STATE_NO_SESSION);
    // The address bytes of the IPv4 entry are replaced before the type is switched. The type
    // decides how the 16 bytes are printed, and the expected text is the shortened IPv6 form.
    std::memset(dev.EntryInfo.IPAddr.IPAddress, 0, 16);
    ASSERT_EQ(inet_pton(AF_INET6, "2001:db8::7", dev.EntryInfo.IPAddr.IPAddress), 1);
    dev.EntryInfo.IPAddr.Type = XRMGT_IPV6_TYPE;
    EXPECT_EQ(HBATGT_dispTgt(0, 3, HBATGT_FORMAT_PRINT), 0u);
    EXPECT_NE(capture.text().find("   IP: 2001:db8::7    Port: 3260"), std::string::npos)
        << capture.text();
}

TEST(TargetSummary, NothingToShowGives100AndOtherFormatsPrintNothing) {
    testsupport::TraceCapture capture;
    HandBuiltPort port;
    port.occupy(4, XRM_DDB_STATE_UNASSIGNED);
    port.occupy(6, XRM_DDB_STATE_NO_SESSION);
    EXPECT_EQ(HBATGT_dispTgt(0, 4, HBATGT_FORMAT_PRINT), NARL_STATUS_CORE_ERR_INV) << "state 0";
    EXPECT_EQ(HBATGT_dispTgt(0, 5, HBATGT_FORMAT_PRINT), NARL_STATUS_CORE_ERR_INV) << "empty";
    // HBA_MAX_TARGETS is the first index past the table, so it must be refused before a slot is
    // read.
    EXPECT_EQ(HBATGT_dispTgt(0, HBA_MAX_TARGETS, HBATGT_FORMAT_PRINT), NARL_STATUS_CORE_ERR_INV);
    EXPECT_EQ(HBATGT_dispTgt(1, 6, HBATGT_FORMAT_PRINT), NARL_STATUS_CORE_ERR_INV) << "no port";
    EXPECT_EQ(HBATGT_dispTgt(0, 6, 0), 0u);
    EXPECT_EQ(capture.text(), "");
}

// A LUN loader that hands every slot three LUNs, counting its calls.
int lunLoads = 0;
// Puts a heap table of three zeroed entries and its count into the slot. The loader keeps no
// pointer to it, so freeing it falls to whoever clears the slot. The instance argument is ignored
// because these tests have port 0 only.
uint32_t threeLuns(uint32_t, uint32_t slot, int quiet) {
    ++lunLoads;
    EXPECT_EQ(quiet, 0);
    HBATgtEntry &target = HBA_getHBAByInst(0)->TgtTbl[slot];
    target.LunTbl = static_cast<LUNENTRY *>(std::calloc(3, sizeof(LUNENTRY)));
    target.NumberOfLuns = 3;
    return NARL_STATUS_SUCCESS;
}
uint32_t failingLunLoad(uint32_t, uint32_t, int) { return NARL_STATUS_CORE_ERR_MEMFAIL; }

class ExtendedSummary : public ::testing::Test {
protected:
    void SetUp() override {
        // Switch 23 with this text selects the extended summary; it has to be on before a test
        // calls the display.
        targetstest::setTextSwitch(23, "wW");
        lunLoads = 0;
        HBATGT_setLunTableLoader(&threeLuns);
        DEVICEENTRYISCSI &dev = port_.occupy(2, XRM_DDB_STATE_SESSION_ACTIVE);
        const uint8_t isid[6] = {0x00, 0x02, 0x3d, 0x40, 0x00, 0x01};
        std::memcpy(dev.InitiatorSessID, isid, sizeof isid);
        port_.giveCurrentIP(2, "10.0.0.99");
    }
    void TearDown() override { HBATGT_setLunTableLoader(nullptr); }

    testsupport::TraceCapture capture_;
    HandBuiltPort port_;
};

TEST_F(ExtendedSummary, ShowsCodesIsidBootVerdictFreshLunCountAndCurrentAddress) {
    EXPECT_EQ(HBATGT_dispTgt(0, 2, HBATGT_FORMAT_PRINT), 0u);
    // The parts come from different places: 0x4 is the state, 0xffff the link occupy() gave, 3 the
    // count set by threeLuns and the last line the address set with giveCurrentIP().
    EXPECT_EQ(capture_.text(),
              "Target ID: 2  hba_no: 0   IP: 10.0.0.2    Port: 3260 TGT Instance #: 2\n"
              "    ISCSI Name: iqn.2026-12.test.displays:disk\n"
              "    Alias: \n"
              "    State: Session Active (0x4) DDBLink: 0xffff  SID: 00023d400001 (bootable: 1 "
              "luns: 3)\n"
              "    CurrentIPInfo->Addr.IPAddress=10.0.0.99 \n");
    EXPECT_EQ(lunLoads, 1);
    EXPECT_EQ(port_.slot(2).LunTbl, nullptr) << "the table loaded for the line is not kept";
    // The count goes back to 0 together with the table. A count of 3 beside a null table would
    // send later readers through a null pointer.
    EXPECT_EQ(port_.slot(2).NumberOfLuns, 0u);
}

TEST_F(ExtendedSummary, ALoadedLunTableIsUsedAndKept) {
    port_.slot(2).LunTbl = static_cast<LUNENTRY *>(std::calloc(5, sizeof(LUNENTRY)));
    port_.slot(2).NumberOfLuns = 5;
    EXPECT_EQ(HBATGT_dispTgt(0, 2, HBATGT_FORMAT_PRINT), 0u);
    EXPECT_NE(capture_.text().find("(bootable: 1 luns: 5)\n"), std::string::npos);
    EXPECT_EQ(lunLoads, 0);
    EXPECT_NE(port_.slot(2).LunTbl, nullptr);
    EXPECT_EQ(port_.slot(2).NumberOfLuns, 5u);
}

TEST_F(ExtendedSummary, AFailedLunLoadIsTheResultButTheTargetIsStillListed) {
    HBATGT_setLunTableLoader(&failingLunLoad);
    EXPECT_EQ(HBATGT_dispTgt(0, 2, HBATGT_FORMAT_PRINT), NARL_STATUS_CORE_ERR_MEMFAIL);
    capture_.clear();
    EXPECT_EQ(HBATGT_ListTgts(), 0u) << "shown, so the list is not empty";
    EXPECT_EQ(capture_.text().find("No targets to display."), std::string::npos);
}

TEST_F(ExtendedSummary, OtherFormatsShowOnlyTheCurrentAddressWhichIsEmptyWithoutARecord) {
    EXPECT_EQ(HBATGT_dispTgt(0, 2, 0), 0u);
    EXPECT_EQ(capture_.text(), "    CurrentIPInfo->Addr.IPAddress=10.0.0.99 \n");
    capture_.clear();
    port_.occupy(7, XRM_DDB_STATE_NO_SESSION);
    EXPECT_EQ(HBATGT_dispTgt(0, 7, 0), 0u);
    EXPECT_EQ(capture_.text(), "    CurrentIPInfo->Addr.IPAddress= \n");
}

// ---- Lists --------------------------------------------------------------------------

// Persistent 0 (in session) and 5, an unsaved iSNS entry in 7, a removal not
// yet saved in 9, dynamic 70 (in session) and 300.
class TargetLists : public ::testing::Test {
protected:
    // Slots 0 to 9 lie in the persistent range of a 7330 and 70 and 300 in its discovered range,
    // so each kind has an entry in session and one that is not. Slot 9 is in the table but in
    // state unassigned, and the lists must pass over it.
    explicit TargetLists(uint32_t model = XRM_MODEL_7330) : port_(model) {
        port_.occupy(0, XRM_DDB_STATE_SESSION_ACTIVE);
        port_.occupy(5, XRM_DDB_STATE_NO_SESSION);
        port_.occupy(7, HBA_DDB_STATE_NOT_SAVED, HBA_DDB_LINK_DISCOVERED);
        port_.occupy(9, XRM_DDB_STATE_UNASSIGNED);
        port_.occupy(70, XRM_DDB_STATE_SESSION_ACTIVE);
        port_.occupy(300, XRM_DDB_STATE_NO_SESSION);
    }
    // The slots whose summaries the capture holds, in order.
    std::string shownSlots() const {
        std::string slots;
        const std::string text = capture_.text();
        for (size_t at = text.find("TGT Instance #: "); at != std::string::npos;
             at = text.find("TGT Instance #: ", at + 1)) {
            // 16 is the length of the searched text, so from points at the first digit and the
            // number runs to the end of the line. Three summaries for 7, 70 and 300 give 7,70,300.
            const size_t from = at + 16;
            if (!slots.empty()) slots += ",";
            slots += text.substr(from, text.find('\n', from) - from);
        }
        return slots;
    }

    testsupport::TraceCapture capture_;
    HandBuiltPort port_;
};

TEST_F(TargetLists, ListTargetsShowsEveryOccupiedSlot) {
    EXPECT_EQ(HBATGT_ListTgts(), 0u);
    EXPECT_EQ(shownSlots(), "0,5,7,70,300");
    EXPECT_NE(capture_.text().find(summary(5, "No Session")), std::string::npos);
    EXPECT_NE(capture_.text().find(summary(7, "Not Saved")), std::string::npos);
}

TEST_F(TargetLists, PersistentListLeavesOutUnsavedDiscoveredAndDynamicEntries) {
    EXPECT_EQ(HBATGT_genDispPersistTgts(0, HBATGT_FORMAT_PRINT, 0), 0u);
    EXPECT_EQ(shownSlots(), "0,5");
    capture_.clear();
    EXPECT_EQ(HBATGT_genDispPersistTgts(0, HBATGT_FORMAT_PRINT, 1), 0u);
    EXPECT_EQ(shownSlots(), "0") << "active only";

    struct OneCase {
        int32_t id;
        bool shown;
    };
    // 5 is listed. 7 is in the persistent range but not saved, 9 is unassigned, and -1 and 512 lie
    // just outside the 512 slots.
    for (const OneCase c : {OneCase{5, true}, OneCase{7, false}, OneCase{9, false},
                            OneCase{-1, false}, OneCase{512, false}}) {
        SCOPED_TRACE(c.id);
        capture_.clear();
        EXPECT_EQ(HBATGT_genDispOnePersistTgt(0, HBATGT_FORMAT_PRINT, c.id),
                  c.shown ? 0u : NARL_STATUS_CORE_ERR_NOCOUNT);
        EXPECT_EQ(capture_.text().find("No persistent targets to display for hba instance 0.\n") ==
                      std::string::npos,
                  c.shown);
    }
}

TEST_F(TargetLists, DynamicListShowsUnsavedDiscoveredThenTheDiscoveredRange) {
    EXPECT_EQ(HBATGT_displayDynamicTgts(0, 0), 0u);
    EXPECT_EQ(shownSlots(), "7,70,300");
    capture_.clear();
    // Slot 7 goes because it is not in session, but 300 stays although it is not in session
    // either: the flag works on the unsaved entries of the low range and not on the discovered
    // range.
    EXPECT_EQ(HBATGT_displayDynamicTgts(0, 1), 0u);
    EXPECT_EQ(shownSlots(), "70,300") << "the active-only flag spares the discovered range";
}

TEST_F(TargetLists, EmptyListsSay112WithTheirTexts) {
    // Slot 9 is left in place, so the lists must count a table of nothing but an unassigned entry
    // as empty.
    for (uint32_t slot : {0u, 5u, 7u, 70u, 300u}) HBA_clearTgtTbl_Target(port_.entry().TgtTbl, slot);
    struct Case {
        const char *name;
        uint32_t (*show)();
        const char *text;
    };
    // The last two pass format 0: the status is the same but no text is printed. The bootable
    // calls pass -1 to mean no particular ID.
    const Case cases[] = {
        {"list", [] { return HBATGT_ListTgts(); }, "No targets to display.\n"},
        {"persistent", [] { return HBATGT_genDispPersistTgts(0, HBATGT_FORMAT_PRINT, 0); },
         "No persistent targets to display for hba instance 0.\n"},
        {"bootable",
         [] { return HBATGT_genDispPersistBootableTgts(0, HBATGT_FORMAT_PRINT, 0, -1); },
         "No persistent targets, that can be set as boot target, to display for hba instance "
         "0.\n"},
        {"dynamic", [] { return HBATGT_displayDynamicTgts(0, 0); },
         "No dynamic targets to display.\n"},
        {"persistent, silent", [] { return HBATGT_genDispPersistTgts(0, 0, 0); }, ""},
        {"bootable, silent", [] { return HBATGT_genDispPersistBootableTgts(0, 0, 0, -1); }, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        capture_.clear();
        EXPECT_EQ(c.show(), NARL_STATUS_CORE_ERR_NOCOUNT);
        EXPECT_EQ(capture_.text(), c.text);
    }
}

TEST_F(TargetLists, BootableListTakesPersistentNamedUnlinkedEntries) {
    port_.slot(5).dev->DDBLink = 0x1234;  // linked to another entry: not bootable
    port_.occupy(3, XRM_DDB_STATE_NO_SESSION, HBATGT_DDB_LINK_BOOT);
    // 5 drops out for its link to another entry, and 3 is taken because the boot link is not such
    // a link.
    EXPECT_EQ(HBATGT_genDispPersistBootableTgts(0, HBATGT_FORMAT_PRINT, 0, -1), 0u);
    EXPECT_EQ(shownSlots(), "0,3");
    capture_.clear();
    EXPECT_EQ(HBATGT_genDispPersistBootableTgts(0, HBATGT_FORMAT_PRINT, 1, -1), 0u);
    EXPECT_EQ(shownSlots(), "0");
    capture_.clear();
    // Asking for one ID skips the persistent range test, so 300 is shown even though the full list
    // leaves it out. With the active-only flag below it is refused, as 300 has no session.
    EXPECT_EQ(HBATGT_genDispPersistBootableTgts(0, HBATGT_FORMAT_PRINT, 0, 300), 0u)
        << "one ID: shown when occupied";
    EXPECT_EQ(shownSlots(), "300");
    capture_.clear();
    EXPECT_EQ(HBATGT_genDispPersistBootableTgts(0, HBATGT_FORMAT_PRINT, 1, 300),
              NARL_STATUS_CORE_ERR_NOCOUNT);
}

class K7QTargetLists : public TargetLists {
protected:
    // 200 would fall in the discovered range of a 7330. Here it adds an unsaved entry above the
    // low slots, so the dynamic list has to look beyond them.
    K7QTargetLists() : TargetLists(kK7QModel) { port_.occupy(200, HBA_DDB_STATE_NOT_SAVED, HBA_DDB_LINK_DISCOVERED); }
};

TEST_F(K7QTargetLists, EverySlotIsPersistentAndDynamicMeansUnsavedDiscovered) {
    EXPECT_EQ(HBATGT_genDispPersistTgts(0, HBATGT_FORMAT_PRINT, 0), 0u);
    EXPECT_EQ(shownSlots(), "0,5,70,300");
    capture_.clear();
    EXPECT_EQ(HBATGT_displayDynamicTgts(0, 0), 0u);
    EXPECT_EQ(shownSlots(), "7,200");
    capture_.clear();
    // Unsaved entries are not in session, and this model has no discovered range to add, so the
    // active-only list is empty.
    EXPECT_EQ(HBATGT_displayDynamicTgts(0, 1), NARL_STATUS_CORE_ERR_NOCOUNT);
}

TEST(TargetListsWithoutPort, AnswerForTheMissingPort) {
    testsupport::TraceCapture capture;
    std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    // The status tells where the port was looked for: NO_HBA from calls using the current port,
    // INV from those given an instance number, and HBAINV from the prompts and the check given a
    // null port.
    EXPECT_EQ(HBATGT_ListTgts(), NARL_STATUS_CORE_ERR_NO_HBA);
    EXPECT_EQ(HBATGT_genDispPersistTgts(3, HBATGT_FORMAT_PRINT, 0), NARL_STATUS_CORE_ERR_INV);
    EXPECT_EQ(HBATGT_displayDynamicTgts(3, 0), NARL_STATUS_CORE_ERR_INV);
    EXPECT_EQ(HBATGT_DispAllTgtParams(3, 'r'), NARL_STATUS_CORE_ERR_INV);
    EXPECT_EQ(HBATGT_displayTgtPropForTgtID(2), NARL_STATUS_CORE_ERR_NO_HBA);
    EXPECT_EQ(HBATGT_display_target_invo_v2(3, 'f'), NARL_STATUS_CORE_ERR_INV);
    int32_t id = -1;
    EXPECT_EQ(HBATGT_readUserTGT(&id, HBATGT_LIST_ALL, nullptr, 0, 0), NARL_STATUS_CORE_ERR_HBAINV);
    EXPECT_EQ(HBATGT_readUnBindTgt(&id, nullptr, "Enter a Target ID:"), NARL_STATUS_CORE_ERR_HBAINV);
    EXPECT_EQ(HBATGT_verifyTgt(2, HBATGT_LIST_ALL, nullptr, 0, 0, 0), NARL_STATUS_CORE_ERR_HBAINV);
    EXPECT_EQ(capture.text(), "");
}

// ---- Parameter rows ---------------------------------------------------------------------

// The "name :  value" line of a row as the displays print it.
std::string rowLine(uint32_t row, const std::string &value) {
    // Pads the name to 35 characters and puts (*) behind the value of a read-only row, so a row is
    // compared with its marker. The buffer holds 511 characters, and snprintf cuts a longer line.
    char line[512];
    std::snprintf(line, sizeof line, "%-35s :  %s%s\n", TGTParam[row].name, value.c_str(),
                  (TGTParam[row].type & PARAM_TYPE_READ_ONLY) != 0 ? "(*)" : "");
    return line;
}

size_t countOf(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(TargetRows, AllRowsFollowTheSummaryWithTheReadOnlyNote) {
    testsupport::TraceCapture capture;
    HandBuiltPort port;
    port.occupy(4, XRM_DDB_STATE_NO_SESSION).DeviceInfo.keepAliveTimeout = 17;
    port.giveCurrentIP(4, "10.1.2.3");
    EXPECT_EQ(HBATGT_DispTgtParams(0, 4, 'r'), 0u);
    const std::string text = capture.text();
    // rfind with position 0 matches at the start only, so the summary must come before the rows.
    ASSERT_EQ(text.rfind(summary(4, "No Session"), 0), 0u) << text;
    EXPECT_NE(text.find(rowLine(TGT_ROW_ISCSI_NAME, kName)), std::string::npos) << text;
    EXPECT_NE(text.find(rowLine(TGT_ROW_TARGET_ID, "4")), std::string::npos);
    EXPECT_NE(text.find(rowLine(TGT_ROW_KEEP_ALIVE_TIMEOUT, "17")), std::string::npos);
    EXPECT_NE(text.find(rowLine(TGT_ROW_TARGET_IP_ADDRESS, "10.0.0.4")), std::string::npos);
    EXPECT_NE(text.find(rowLine(TGT_ROW_REDIRECT_IPADDR, "10.1.2.3")), std::string::npos)
        << "the redirect address comes from the slot";
    EXPECT_NE(text.find(std::string(TGTParam[TGT_ROW_7320_DELAYED_ACK].name) + " "),
              std::string::npos)
        << "every row, whatever the model";
    // The separator with its two trailing blanks occurs in rows and not in the summary, so its
    // count is the number of rows printed.
    EXPECT_EQ(countOf(text, " :  "), TGT_PARAM_ROWS);
    EXPECT_TRUE(text.ends_with("\nValues noted with (*) are read only.\n"));

    capture.clear();
    EXPECT_EQ(HBATGT_DispTgtParams(0, 5, 'r'), NARL_STATUS_CORE_ERR_INV);
    EXPECT_EQ(capture.text(), "");
}

TEST(TargetRows, AllTargetsOfAPortAndTheTextWhenThereAreNone) {
    testsupport::TraceCapture capture;
    HandBuiltPort port;
    EXPECT_EQ(HBATGT_DispAllTgtParams(0, 'r'), 0u);
    EXPECT_EQ(capture.text(), "No targets to display on this hba.\n");
    capture.clear();
    port.occupy(2, XRM_DDB_STATE_NO_SESSION);
    port.occupy(80, XRM_DDB_STATE_NO_SESSION);
    EXPECT_EQ(HBATGT_DispAllTgtParams(0, 'r'), 0u);
    EXPECT_EQ(countOf(capture.text(), "Values noted with (*) are read only.\n"), 2u);
    EXPECT_EQ(capture.text().find("No targets to display"), std::string::npos);
}

// Rows shown by the one-target display, by row index.
std::string shownRows(const std::string &text) {
    std::string rows;
    for (uint32_t row = 0; row < TGT_PARAM_ROWS; ++row) {
        // The name is padded as the display pads it, so a row whose name begins with another row's
        // name is not confused with it. Names have to fit in 35 characters, since resize() would
        // cut a longer one.
        std::string name = TGTParam[row].name;
        name.resize(35, ' ');
        const size_t n = countOf(text, name + " :  ");
        // A row printed twice is added twice, so a repeat fails the comparison. Rows come out in
        // index order whatever order they were printed in.
        for (size_t i = 0; i < n; ++i) rows += std::to_string(row) + ",";
    }
    return rows;
}

// Builds the list in the form of shownRows(), with a comma after each number: with 59 left out it
// runs 57,58,60,61.
std::string rowsExcept(std::initializer_list<uint32_t> left) {
    std::string rows;
    for (uint32_t row = 0; row < TGT_PARAM_ROWS; ++row)
        if (std::find(left.begin(), left.end(), row) == left.end()) rows += std::to_string(row) + ",";
    return rows;
}

TEST(OneTargetRows, AnIPv4EntryLeavesOutTheIPv6RowsButKeepsTheIPv6AddressRow) {
    testsupport::TraceCapture capture;
    HandBuiltPort port;
    port.occupy(6, XRM_DDB_STATE_NO_SESSION);
    EXPECT_EQ(HBATGT_DispOneTgtParamImp(0, 6, 6), 0u);
    // Group word 8: 49..52, 57..61, 63, 64; 59 always; 62 off the 7320.
    EXPECT_EQ(shownRows(capture.text()),
              rowsExcept({49, 50, 51, 52, 57, 58, 59, 60, 61, 62, 63, 64}));
    EXPECT_TRUE(capture.text().ends_with("Values noted with (*) are read only.\n"));
}

TEST(OneTargetRows, An7320PortShowsTheDelayedAckRowAndIPv6EntriesTheirRows) {
    testsupport::TraceCapture capture;
    HandBuiltPort port(XRM_MODEL_7320);
    DEVICEENTRYISCSI &dev = port.occupy(6, XRM_DDB_STATE_NO_SESSION);
    // The IPv6 type brings back ten of the rows the IPv4 entry leaves out, and the 7320 model
    // brings back row 62. Row 59 stays out.
    dev.EntryInfo.IPAddr.Type = XRMGT_IPV6_TYPE;
    EXPECT_EQ(HBATGT_DispOneTgtParamImp(0, 6, 6), 0u);
    EXPECT_EQ(shownRows(capture.text()), rowsExcept({59}));
}

TEST(OneTargetRows, APortWithIPv6NeedsTheCurrentAddressAndEndsWithTheRedirectRows) {
    testsupport::TraceCapture capture;
    HandBuiltPort port;
    // A port that supports IPv6 also shows the redirect address, which it takes from the slot's
    // current address. Without one the call fails, and the closing note is not printed.
    port.entry().IPv6Supported = 1;
    port.occupy(6, XRM_DDB_STATE_NO_SESSION);
    EXPECT_EQ(HBATGT_DispOneTgtParamImp(0, 6, 6), NARL_STATUS_CORE_ERR_INV);
    EXPECT_EQ(capture.text().find("Values noted"), std::string::npos);

    capture.clear();
    port.giveCurrentIP(6, "10.9.9.9");
    EXPECT_EQ(HBATGT_DispOneTgtParamImp(0, 6, 6), 0u);
    const std::string text = capture.text();
    // The redirect rows come last, from the slot and the entry.
    EXPECT_EQ(shownRows(text), rowsExcept({49, 50, 51, 52, 57, 58, 61, 62, 63, 64}));
    // The state row's name must begin right where the redirect address row ends, at + tail.size(),
    // so no other row can stand between the two.
    const std::string tail = rowLine(TGT_ROW_REDIRECT_IPADDR, "10.9.9.9");
    const size_t at = text.find(tail);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find(TGTParam[TGT_ROW_REDIRECT_IPADDR_STATE].name, at), at + tail.size());
}

TEST(OneTargetRows, TheSlotMustHoldTheTargetID) {
    testsupport::TraceCapture capture;
    HandBuiltPort port;
    // Slot 6 now holds ID 40, so asking for 6 with 6 finds the wrong ID, and 7 with 40 names a
    // pair that no slot holds.
    port.occupy(6, XRM_DDB_STATE_NO_SESSION).TargetID = 40;
    EXPECT_EQ(HBATGT_DispOneTgtParamImp(0, 6, 6), NARL_STATUS_CORE_ERR_INV);
    EXPECT_EQ(HBATGT_DispOneTgtParamImp(0, 7, 40), NARL_STATUS_CORE_ERR_INV);
    EXPECT_EQ(capture.text(), "");
    // This call searches by ID, not by slot: 6 finds nothing and gets the text with status 0,
    // while 40 is found in slot 6.
    EXPECT_EQ(HBATGT_DispOneTgtParams(0, 6), 0u);
    EXPECT_EQ(capture.text(), "No targets to display on this hba.\n");
    capture.clear();
    EXPECT_EQ(HBATGT_DispOneTgtParams(0, 40), 0u);
    EXPECT_NE(capture.text().find("TGT Instance #: 6\n"), std::string::npos);
}

TEST(TargetInformation, RefusedWhenTheDriverLayerLacksTargetDetails) {
    testsupport::TraceCapture capture(400);
    HandBuiltPort port;
    XRMGT_DRIVER_API_FEATURES features{};
    // The mask counts as active while no feature bit is set, so the driver layer reports target
    // details as missing.
    features.DriverFeatureMaskActive = 1;
    HBA_setVNXAPIFeatures(&features);
    EXPECT_EQ(HBATGT_displayTgtProp(), 0u);
    // Takes the features back before the checks, as they are kept outside the test and would
    // refuse the details in later ones.
    HBA_setVNXAPIFeatures(nullptr);
    const std::string text = capture.text();
    EXPECT_NE(text.find("Get Target Details feature not supported for this release.\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("VNXAPI RELATED: Get Target Details feature suppressed at VNXAPI level.\n"),
              std::string::npos);
}

TEST(TargetInformation, ReadsAnIDAndShowsItsRows) {
    testsupport::TraceCapture capture;
    HandBuiltPort port;
    port.occupy(5, XRM_DDB_STATE_NO_SESSION);
    testsupport::ConsoleInput input("5\n");
    EXPECT_EQ(HBATGT_displayTgtProp(), 0u);
    const std::string text = capture.text();
    EXPECT_NE(text.find("Enter a Target ID:"), std::string::npos);
    EXPECT_NE(text.find(rowLine(TGT_ROW_TARGET_ID, "5")), std::string::npos) << text;
}

// ---- Prompts ----------------------------------------------------------------------------

struct Answer {
    const char *typed;
    uint32_t status;
    int32_t id;  // stored ID, -1 when none
};

class TargetPrompts : public TargetLists {};

TEST_F(TargetPrompts, ReadUserTargetTakesDigitsOfAnIDTheModeAccepts) {
    // Digits only are taken: a leading blank, a sign or a trailing letter refuses the whole
    // answer. 005 is read as 5. 512 is one past the last slot, and 99999999999 does not fit in 32
    // bits, so a reader that let it wrap might land on a valid slot.
    const Answer answers[] = {
        {"5\n", 0, 5},           {"005\n", 0, 5},        {"70\n", 0, 70},
        {"7\n", 0, 7},           {"512\n", NARL_STATUS_CORE_ERR_INV, -1},
        {"99999999999\n", NARL_STATUS_CORE_ERR_INV, -1},
        {"6\n", NARL_STATUS_CORE_ERR_INV, -1},   // empty slot
        {"9\n", NARL_STATUS_CORE_ERR_INV, -1},   // removal not yet saved
        {" 5\n", NARL_STATUS_CORE_ERR_INV, -1},  {"5a\n", NARL_STATUS_CORE_ERR_INV, -1},
        {"-5\n", NARL_STATUS_CORE_ERR_INV, -1},  {"abc\n", NARL_STATUS_CORE_ERR_INV, -1},
        {"\n", NARL_STATUS_CORE_ERR_INV, -1},    {"", NARL_STATUS_CORE_ERR_INV, -1},
    };
    for (const Answer &a : answers) {
        SCOPED_TRACE(testing::Message() << "typed \"" << a.typed << "\"");
        capture_.clear();
        testsupport::ConsoleInput input(a.typed);
        int32_t id = -1;
        EXPECT_EQ(HBATGT_readUserTGT(&id, HBATGT_LIST_ALL, &port_.entry(), 0, 0), a.status);
        EXPECT_EQ(id, a.id);
        EXPECT_EQ(shownSlots(), "0,5,7,70,300") << "persistent, then dynamic";
        EXPECT_TRUE(capture_.text().ends_with("Enter a Target ID:"));
    }
}

TEST_F(TargetPrompts, ReadUserTargetListsAndChecksByMode) {
    struct Case {
        uint32_t mode;
        int activeOnly;
        const char *typed;
        const char *listed;
        uint32_t status;
    };
    // An answer is checked by the rule that built the list, so an ID that was not listed is
    // refused: 70 is refused in persistent mode, and so is 5 when only targets in session are
    // wanted. 7 counts as dynamic despite its low slot, as it is unsaved.
    const Case cases[] = {
        {HBATGT_LIST_PERSISTENT, 0, "5\n", "0,5", 0},
        {HBATGT_LIST_PERSISTENT, 0, "70\n", "0,5", NARL_STATUS_CORE_ERR_INV},
        {HBATGT_LIST_PERSISTENT, 1, "5\n", "0", NARL_STATUS_CORE_ERR_INV},
        {HBATGT_LIST_DYNAMIC, 0, "70\n", "7,70,300", 0},
        {HBATGT_LIST_DYNAMIC, 0, "7\n", "7,70,300", 0},
        {HBATGT_LIST_DYNAMIC, 0, "5\n", "7,70,300", NARL_STATUS_CORE_ERR_INV},
        {HBATGT_LIST_BOOTABLE, 0, "5\n", "0,5", 0},
        {HBATGT_LIST_BOOTABLE, 0, "70\n", "0,5", NARL_STATUS_CORE_ERR_INV},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " typed " << c.typed);
        capture_.clear();
        testsupport::ConsoleInput input(c.typed);
        int32_t id = -1;
        EXPECT_EQ(HBATGT_readUserTGT(&id, c.mode, &port_.entry(), 0, c.activeOnly), c.status);
        EXPECT_EQ(shownSlots(), c.listed);
    }
}

TEST_F(TargetPrompts, AnEmptyCandidateListEndsThePromptWith112) {
    // Clearing 0 and 5 empties the persistent list, while 7, 70 and 300 keep the dynamic one
    // filled for the second half.
    for (uint32_t slot : {0u, 5u}) HBA_clearTgtTbl_Target(port_.entry().TgtTbl, slot);
    testsupport::ConsoleInput input("5\n");
    int32_t id = -1;
    EXPECT_EQ(HBATGT_readUserTGT(&id, HBATGT_LIST_PERSISTENT, &port_.entry(), 0, 0),
              NARL_STATUS_CORE_ERR_NOCOUNT);
    EXPECT_EQ(capture_.text().find("Enter a Target ID:"), std::string::npos);
    EXPECT_EQ(input.rest(), "5\n") << "nothing was read";
    // The combined list goes on while either part has a target.
    input.feed("70\n");
    EXPECT_EQ(HBATGT_readUserTGT(&id, HBATGT_LIST_ALL, &port_.entry(), 0, 0), 0u);
    EXPECT_EQ(id, 70);
}

TEST_F(TargetPrompts, ABootTargetWhileBootIsEnabledIsStoredWith151) {
    // 0x80 | 5 is 0x85, the ID 5 with the top bit of the byte set; it makes slot 5 the boot
    // target.
    port_.boot(0x80 | 5, 0, true);
    testsupport::ConsoleInput input("5\n");
    int32_t id = -1;
    // The fourth argument asks for the editability test. The ID is stored although the status is
    // an error, so the caller can still tell which target was chosen.
    EXPECT_EQ(HBATGT_readUserTGT(&id, HBATGT_LIST_ALL, &port_.entry(), 1, 0),
              NARL_STATUS_CORE_ERR_BOOT_TARGET);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(capture_.text().find("boot"), std::string::npos) << "no message from this prompt";
    input.feed("5\n");
    id = -1;
    EXPECT_EQ(HBATGT_readUserTGT(&id, HBATGT_LIST_ALL, &port_.entry(), 0, 0), 0u)
        << "without the editability test";
    EXPECT_EQ(id, 5);
}

TEST_F(TargetPrompts, UnbindPromptTakesAllInAnyCaseOrAnEditableID) {
    // ALL is reported by the status and leaves the ID alone. Letter case and a carriage return
    // before the newline do not matter, but a leading blank does. Numbers follow the rules of the
    // other prompt.
    const Answer answers[] = {
        {"all\n", HBATGT_SELECTED_ALL, -1},  {"ALL\n", HBATGT_SELECTED_ALL, -1},
        {"aLl\r\n", HBATGT_SELECTED_ALL, -1}, {" all\n", NARL_STATUS_CORE_ERR_INV, -1},
        {"5\n", 0, 5},                        {"70\n", 0, 70},
        {" 5\n", NARL_STATUS_CORE_ERR_INV, -1}, {"512\n", NARL_STATUS_CORE_ERR_INV, -1},
        {"6\n", NARL_STATUS_CORE_ERR_INV, -1},  {"none\n", NARL_STATUS_CORE_ERR_INV, -1},
        {"\n", NARL_STATUS_CORE_ERR_INV, -1},   {"", NARL_STATUS_CORE_ERR_INV, -1},
    };
    for (const Answer &a : answers) {
        SCOPED_TRACE(testing::Message() << "typed \"" << a.typed << "\"");
        capture_.clear();
        testsupport::ConsoleInput input(a.typed);
        int32_t id = -1;
        EXPECT_EQ(HBATGT_readUnBindTgt(&id, &port_.entry(), "Enter a Target ID or \"ALL\":"),
                  a.status);
        EXPECT_EQ(id, a.id);
        EXPECT_EQ(shownSlots(), "0,5,7,70,300");
        EXPECT_TRUE(capture_.text().ends_with("Enter a Target ID or \"ALL\":"));
    }
}

TEST_F(TargetPrompts, UnbindPromptRefusesAProtectedBootTargetWithItsReason) {
    port_.boot(0x80 | 5, 0, true);
    testsupport::ConsoleInput input("5\n");
    int32_t id = -1;
    EXPECT_EQ(HBATGT_readUnBindTgt(&id, &port_.entry(), "Enter a Target ID:"),
              NARL_STATUS_CORE_ERR_BOOT_TARGET);
    EXPECT_EQ(id, -1);
    testsupport::TraceCapture reason;
    hbaTgt_PrintDDBNotEditable();
    const std::string why = reason.text();
    // An empty text would be found in any output, so the search below needs this check first.
    ASSERT_FALSE(why.empty());
    EXPECT_NE(capture_.text().find(why), std::string::npos) << capture_.text();
}

TEST_F(TargetPrompts, UnbindPromptWithNothingToChoose) {
    for (uint32_t slot : {0u, 5u, 7u, 70u, 300u}) HBA_clearTgtTbl_Target(port_.entry().TgtTbl, slot);
    testsupport::ConsoleInput input("5\n");
    int32_t id = -1;
    EXPECT_EQ(HBATGT_readUnBindTgt(&id, &port_.entry(), "Enter a Target ID:"),
              NARL_STATUS_CORE_ERR_NOCOUNT);
    EXPECT_EQ(capture_.text(), "No targets are available for assignment.\n");
}

TEST_F(TargetPrompts, VerifyChecksRangeOccupancySessionAndEditability) {
    // 0x80 | 0 makes target 0 the boot target, so ID 0 passes without the editability test and
    // fails with it, while 5 passes both ways.
    port_.boot(0x80 | 0, 0, true);
    struct Case {
        int32_t id;
        uint32_t mode;
        int editable;
        int activeOnly;
        uint32_t status;
    };
    // -1 and 512 are the nearest numbers outside the table and 6 is an empty slot. 5 fails with
    // the active-only flag because it has no session, and 70 fails in persistent mode because it
    // lies in the discovered range.
    const Case cases[] = {
        {5, HBATGT_LIST_ALL, 0, 0, 0},
        {5, HBATGT_LIST_ALL, 0, 1, NARL_STATUS_CORE_ERR_INV},
        {70, HBATGT_LIST_PERSISTENT, 0, 0, NARL_STATUS_CORE_ERR_INV},
        {6, HBATGT_LIST_ALL, 0, 0, NARL_STATUS_CORE_ERR_INV},
        {-1, HBATGT_LIST_ALL, 0, 0, NARL_STATUS_CORE_ERR_INV},
        {512, HBATGT_LIST_ALL, 0, 0, NARL_STATUS_CORE_ERR_INV},
        {0, HBATGT_LIST_ALL, 0, 0, 0},
        {0, HBATGT_LIST_ALL, 1, 0, NARL_STATUS_CORE_ERR_BOOT_TARGET},
        {5, HBATGT_LIST_ALL, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "ID " << c.id << " mode " << c.mode);
        capture_.clear();
        EXPECT_EQ(HBATGT_verifyTgt(c.id, c.mode, &port_.entry(), c.editable, 0, c.activeOnly),
                  c.status);
        EXPECT_EQ(capture_.text(), "") << "no message asked";
    }
}

}  // namespace
