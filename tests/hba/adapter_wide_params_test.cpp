/*
 * Takes adapter-level settings from text to the port's HBALEVELPARAMS record and back. A value
 * enters through paramSetByName, a setter or an answered prompt, waits in its SHBAParam row, and
 * is copied to the record by an apply call, which also sets the port's modified mark; getters and
 * displays then turn the record into text again. The table and the alias-changed mark are global,
 * so loops over several chips empty ports_ and, where values are set by name, restore the tables
 * before building the next port. Status 100 stands for a refused value or ended input, 103 for a
 * missing port or record.
 */
#include "cli/option_table.h"
#include "hba/adapter_wide_params.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "core/startup_state.h"
#include "narl/narl.h"
#include "param_test_support.h"

namespace {

using paramtest::Chip;
using paramtest::Port;

class AdapterWideTest : public paramtest::PromptTest {
protected:
    // The PT_FLD value and the alias mark are global and outlive the test object, so they are put
    // back here, or the next test would start with them.
    void TearDown() override {
        paramFreeValue(paramTable, PT_FLD);
        setHbaAliasChanged(0);
        PromptTest::TearDown();
    }
    // Fills the whole record with a pattern, so that a write that strays into a neighbouring field
    // shows up in a byte comparison. Alias[64] is then set to zero because the pattern promises no
    // terminator. The fixture holds the port, so the reference must not be used after
    // ports_.clear().
    Port &patternedPort(Chip chip, uint32_t slot = 0, bool current = true) {
        Port &port = addPort(slot, chip, current);
        paramtest::fillPattern(port.params.hbaParms, 0x21);
        port.params.hbaParms.Alias[64] = '\0';
        return port;
    }
    static std::string shown(uint32_t row, Port &port) {
        char text[HBA_VALUE_TEXT_SIZE];
        EXPECT_EQ(HBA_getCharVal(&SHBAParam[row], &port.entry, text), 0u);
        return text;
    }
};

// ---- Round trips ----------------------------------------------------------------------------

struct RoundTrip {
    uint32_t row;
    Chip chip;
    std::string text;
    std::string shown;                       // empty: text
    // Writes the record's members directly, without the parameter code, so that the expected bytes
    // do not depend on what is being tested.
    void (*expect)(HBALEVELPARAMS &record);  // applies the change to the record as it was
};

// One alias on each side of the limit. They are named objects because Refusal keeps a bare pointer
// into the second one, which has to outlive the table of cases.
const std::string kLongAlias(64, 'q');
const std::string kTooLongAlias(65, 'q');

// The numeric rows sit on the ends of their ranges: 4096 and 65535 for the window, 40 and 600 for
// the timeout. Their neighbours just outside are in the refusals below.
std::vector<RoundTrip> roundTrips() {
    return {
        {SHBA_HBA_Alias, Chip::C7320, "adapter one", "",
         [](HBALEVELPARAMS &r) {
             // The whole field is cleared first, so the byte comparison also demands that nothing
             // of the old pattern stays behind the new alias's terminator.
             std::memset(r.Alias, 0, sizeof r.Alias);
             std::strcpy(r.Alias, "adapter one");
         }},
        // The longest alias: 64 characters, so that the field keeps its
        // terminator (a longer one is refused, below).
        {SHBA_HBA_Alias, Chip::K7Q, kLongAlias, "",
         [](HBALEVELPARAMS &r) {
             std::memset(r.Alias, 0, sizeof r.Alias);
             // Fills indexes 0 to 63; index 64 keeps the zero from the line above.
             std::memset(r.Alias, 'q', 64);
         }},
        {SHBA_HBA_TCP_Max_Window_Size, Chip::C7320, "4096", "",
         [](HBALEVELPARAMS &r) { r.TCPMaxWindowSize = 4096; }},
        {SHBA_HBA_TCP_Max_Window_Size, Chip::C7330, "65535", "",
         [](HBALEVELPARAMS &r) { r.TCPMaxWindowSize = 65535; }},
        {SHBA_HBA_Default_Fragment_Reass_Timeout, Chip::C7330, "40", "",
         [](HBALEVELPARAMS &r) { r.FragReassTimeout = 40; }},
        {SHBA_HBA_Default_Fragment_Reass_Timeout, Chip::K7Q, "600", "",
         [](HBALEVELPARAMS &r) { r.FragReassTimeout = 600; }},
        {SHBA_HBA_Reserved_TCP_Config, Chip::C7330, "0x1234abcd", "",
         [](HBALEVELPARAMS &r) { r.ReservedTCPConfig = 0x1234abcd; }},
        {SHBA_HBA_Reserved_TCP_Config, Chip::K7Q, "0x1", "0x00000001",
         [](HBALEVELPARAMS &r) { r.ReservedTCPConfig = 1; }},
        // Delayed ACK is bit 16 of the reserved word; the other bits stay.
        {SHBA_HBA_Delayed_ACK, Chip::C7330, "on", "",
         [](HBALEVELPARAMS &r) { r.ReservedTCPConfig |= 0x00010000u; }},
        {SHBA_HBA_Delayed_ACK, Chip::K7Q, "off", "",
         [](HBALEVELPARAMS &r) { r.ReservedTCPConfig &= ~0x00010000u; }},
    };
}

TEST_F(AdapterWideTest, EveryRowRoundTripsThroughTheAdapterRecord) {
    for (const RoundTrip &c : roundTrips()) {
        paramtest::restoreTables();
        ports_.clear();
        SCOPED_TRACE(::testing::Message() << SHBAParam[c.row].name << " = " << c.text << " on "
                                          << paramtest::nameOf(c.chip));
        Port &port = patternedPort(c.chip);
        // Copied before the set, so that it holds the pattern plus the one change. For "off", for
        // instance, the expected reserved word is the patterned word with bit 16 cleared and its
        // other 31 bits as they were.
        HBALEVELPARAMS expected = port.params.hbaParms;
        c.expect(expected);
        ASSERT_EQ(paramSetByName(SHBAParam, SHBAParam[c.row].name, c.text.c_str()), 0u);
        ASSERT_EQ(SHBAParamsToHbaParams(SHBAParam, 0), 0u);
        // Compares the whole record and not just the field of the row, which catches a wrong
        // offset or width as well as a wrong value.
        EXPECT_EQ(std::memcmp(&expected, &port.params.hbaParms, sizeof expected), 0);
        EXPECT_EQ(port.params.modified, 1);
        // The entered values are dropped before the read back, so the text has to come from the
        // record. The reserved word shows the difference: entered as "0x1", it reads back as
        // "0x00000001".
        paramFreeValues(SHBAParam);
        EXPECT_EQ(shown(c.row, port), c.shown.empty() ? c.text : c.shown);
    }
}

TEST_F(AdapterWideTest, SettingTheAliasMarksItForTheSave) {
    addPort(0, Chip::C7330);
    // Cleared after the port is added, so that a 1 below can only come from the set. The mark is
    // expected at once, before any apply call, and through the short name HBAALIAS of the same
    // row.
    setHbaAliasChanged(0);
    ASSERT_EQ(paramSetByName(SHBAParam, "HBAALIAS", "new"), 0u);
    EXPECT_EQ(getHbaAliasChanged(), 1u);
}

// ---- Refusals -------------------------------------------------------------------------------

struct Refusal {
    const char *name;
    Chip chip;
    const char *text;
    // What paramSetByName returns; the apply call after it is expected to return 0 in each case.
    uint32_t status;
};

TEST_F(AdapterWideTest, RefusedValuesLeaveTheRecordAlone) {
    // Some texts would pass if they were cut to size: "0x123456789" kept to 32 bits would become
    // 0x23456789, and the 65-character alias would become a valid one of 64. "ON" and "1" show
    // that the switch takes neither capitals nor numbers.
    const Refusal cases[] = {
        {"HBA_TCP_Max_Window_Size", Chip::C7330, "4095", 100},
        {"HBA_TCP_Max_Window_Size", Chip::C7330, "65536", 100},
        {"HBA_TCP_Max_Window_Size", Chip::C7330, "4294967296", 100},
        {"HBA_Default_Fragment_Reass_Timeout", Chip::C7330, "39", 100},
        {"HBA_Default_Fragment_Reass_Timeout", Chip::K7Q, "601", 100},
        {"HBA_Default_Fragment_Reass_Timeout", Chip::C7320, "40", 100},  // not on this chip
        {"HBA_Reserved_TCP_Config", Chip::C7330, "12345678", 100},       // no 0x
        {"HBA_Reserved_TCP_Config", Chip::C7330, "0x123456789", 100},    // nine digits
        {"HBA_Reserved_TCP_Config", Chip::C7330, "0x", 100},
        {"HBA_Reserved_TCP_Config", Chip::C7330, "0xfg", 100},
        {"HBA_Reserved_TCP_Config", Chip::C7330, "", 100},
        {"HBA_Reserved_TCP_Config", Chip::C7320, "0x1", NARL_STATUS_CORE_ERR_NOT_SUPPORTED_FOR_HBA},
        {"HBA_Delayed_ACK", Chip::C7330, "ON", 100},
        {"HBADELACK", Chip::C7330, "1", 100},
        // An alias is refused whole, never cut, and holds no control
        // characters (a line feed would forge a line of the display).
        {"HBA_Alias", Chip::K7Q, kTooLongAlias.c_str(), 100},
        {"HBA_Alias", Chip::C7330, "two\nlines", 100},
        {"HBAALIAS", Chip::C7330, "tab\there", 100},
        {"HBA_Alias", Chip::C7320, "rub\x7F", 100},
        {"HBA_Alias", Chip::C7330, "\x1B[2J", 100},
    };
    for (const Refusal &c : cases) {
        paramtest::restoreTables();
        ports_.clear();
        SCOPED_TRACE(::testing::Message()
                     << c.name << " = " << c.text << " on " << paramtest::nameOf(c.chip));
        Port &port = patternedPort(c.chip);
        const HBALEVELPARAMS before = port.params.hbaParms;
        EXPECT_EQ(paramSetByName(SHBAParam, c.name, c.text), c.status);
        // A refused value must not linger in its row: applying the table afterwards succeeds but
        // finds nothing to write, so the bytes stay equal and the port stays unmodified.
        EXPECT_EQ(SHBAParamsToHbaParams(SHBAParam, 0), 0u);
        EXPECT_EQ(std::memcmp(&before, &port.params.hbaParms, sizeof before), 0);
        EXPECT_EQ(port.params.modified, 0);
    }
}

// Calls the functions behind the rows directly, without paramSetByName, to pin down which step
// refuses a chip that lacks the setting. The status differs by row: reading the timeout gives 100,
// reading the other two gives the not-supported status.
TEST_F(AdapterWideTest, ChipOnlyRowsAnswerForOtherChips) {
    Port &port = patternedPort(Chip::C7320);
    char text[HBA_VALUE_TEXT_SIZE];
    EXPECT_EQ(SHBA_getFragReassTimeout(&port.entry, text), 100u);
    EXPECT_EQ(SHBA_getReservedTCPConfig(&port.entry, text),
              NARL_STATUS_CORE_ERR_NOT_SUPPORTED_FOR_HBA);
    EXPECT_EQ(SHBA_getHBA_Delayed_ACK(&port.entry, text),
              NARL_STATUS_CORE_ERR_NOT_SUPPORTED_FOR_HBA);
    // Here "100" is a timeout within the range 40 to 600, while 100u on the next line is a status.
    // The setter takes the value whatever the chip; the check and the apply step are what refuse
    // it.
    ASSERT_EQ(SHBA_setFragReassTimeout("100"), 0u);
    EXPECT_EQ(SHBA_checkFragReassTimeout(), 100u);
    EXPECT_EQ(SHBA_FragReassTimeoutToHba(&port.entry, nullptr),
              NARL_STATUS_CORE_ERR_NOT_SUPPORTED_FOR_HBA);
    // Likewise taken by the setter and refused when it is applied to this chip.
    ASSERT_EQ(SHBA_setHBA_Delayed_ACK("on"), 0u);
    EXPECT_EQ(SHBA_HBA_Delayed_ACKToHba(&port.entry, nullptr),
              NARL_STATUS_CORE_ERR_NOT_SUPPORTED_FOR_HBA);
}

TEST_F(AdapterWideTest, SlotsWithoutAPortOrRecord) {
    char text[HBA_VALUE_TEXT_SIZE];
    // No port exists yet, so there is no chip to judge by. The reserved word's setter already
    // fails at this point, unlike the timeout's setter above, which leaves the chip to its check.
    EXPECT_EQ(SHBA_checkFragReassTimeout(), 103u);
    EXPECT_EQ(SHBA_setReservedTCPConfig("0x1"), 103u);
    EXPECT_EQ(SHBA_checkReservedTCPConfig(), 103u);
    EXPECT_EQ(SHBA_getHbaAlias(nullptr, text), 103u);
    EXPECT_EQ(SHBA_MaxWinSizeToHba(nullptr, nullptr), 103u);
    EXPECT_EQ(SHBAParamsToHbaParams(SHBAParam, 0), 103u);
    Port &port = addPort(0, Chip::C7330);
    // A port can exist without a record. Setting a window size still succeeds, since that just
    // fills the row; reading and applying need the record and give 103.
    port.entry.hbaParms = nullptr;
    EXPECT_EQ(SHBA_getTCPMaxWindowSize(&port.entry, text), 103u);
    ASSERT_EQ(SHBA_setTCPMaxWindowSize("8192"), 0u);
    EXPECT_EQ(SHBA_MaxWinSizeToHba(&port.entry, nullptr), 103u);
}

TEST_F(AdapterWideTest, TheKeyValueApplierAlsoTakesHiddenRows) {
    Port &port = patternedPort(Chip::C7330);
    ASSERT_EQ(paramSetByName(SHBAParam, "HBATCPMWS", "8192"), 0u);
    // Hidden after its value was entered, so the row holds 8192 while its flag says it cannot be
    // set. SHBAParamsToHbaParams passes over such a row, ParamsToHbaParms applies it.
    SHBAParam[SHBA_HBA_TCP_Max_Window_Size].flags = PARAM_FLAGS_NOT_SETTABLE;
    const uint16_t before = port.params.hbaParms.TCPMaxWindowSize;
    EXPECT_EQ(SHBAParamsToHbaParams(SHBAParam, 0), 0u);
    // The unary plus hands the macro an int copy, so that no reference is bound to the record's
    // member.
    EXPECT_EQ(+port.params.hbaParms.TCPMaxWindowSize, before);
    EXPECT_EQ(ParamsToHbaParms(SHBAParam, 0), 0u);
    EXPECT_EQ(+port.params.hbaParms.TCPMaxWindowSize, 8192);
    // The table is global, so the row gets its group back by hand for whatever runs next.
    SHBAParam[SHBA_HBA_TCP_Max_Window_Size].flags = SHBA_GRP_WINDOW_SIZE;
}

// ---- Display ----------------------------------------------------------------------------------

TEST_F(AdapterWideTest, TheDisplayShowsTheRowsOfThePortsChip) {
    const struct {
        Chip chip;
        // In the order of display. Shorter lists are filled up with null pointers, at which the
        // loop below stops.
        const char *rows[5];
    } cases[] = {
        {Chip::K7Q, {"HBA_Alias"}},
        {Chip::C7320, {"HBA_Alias", "HBA_TCP_Max_Window_Size"}},
        {Chip::C7330,
         {"HBA_Alias", "HBA_Default_Fragment_Reass_Timeout", "HBA_Reserved_TCP_Config",
          "HBA_Delayed_ACK", "HBA_TCP_Max_Window_Size"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(paramtest::nameOf(c.chip));
        ports_.clear();
        clearOutput();
        Port &port = addPort(0, c.chip);
        std::strcpy(port.params.hbaParms.Alias, "shown alias");
        port.params.hbaParms.TCPMaxWindowSize = 16384;
        // Two rows read this word: bit 16 makes HBA_Delayed_ACK "on", and HBA_Reserved_TCP_Config
        // shows the word whole, that bit included.
        port.params.hbaParms.ReservedTCPConfig = 0x00010002;
        port.params.hbaParms.FragReassTimeout = 60;
        EXPECT_EQ(SHBA_display_hbaparams(0), 0u);
        std::string expected;
        for (const char *row : c.rows) {
            if (row == nullptr) break;
            char line[128];
            const char *value = std::strcmp(row, "HBA_Alias") == 0                 ? "shown alias"
                                : std::strcmp(row, "HBA_TCP_Max_Window_Size") == 0 ? "16384"
                                : std::strcmp(row, "HBA_Reserved_TCP_Config") == 0 ? "0x00010002"
                                : std::strcmp(row, "HBA_Delayed_ACK") == 0         ? "on"
                                                                                   : "60";
            std::snprintf(line, sizeof line, "%-35s :  %s\n", row, value);
            expected += line;
        }
        // Compared whole, so a row too many, one missing or one out of order fails as well.
        EXPECT_EQ(output(), expected);
    }
}

TEST_F(AdapterWideTest, FieldOutputWritesValuesSeparatedByBars) {
    Port &port = addPort(0, Chip::C7320);
    std::strcpy(port.params.hbaParms.Alias, "a1");
    port.params.hbaParms.TCPMaxWindowSize = 8192;
    setFieldOutput("on");
    EXPECT_EQ(SHBA_display_hbaparams(0), 0u);
    // A bar follows each value, the last one too, and no names are written.
    EXPECT_EQ(output(), "a1|8192|");
}

TEST_F(AdapterWideTest, DisplaysOfSlots) {
    EXPECT_EQ(SHBA_display_hbaparams(0), 103u);
    EXPECT_EQ(SHBA_Display_hbaparms_hbaparams(0), 103u);
    // With no port, this display alone returns 0; the calls for one slot or the current port give
    // 103, and the one for all adapters gives 172 with a text.
    EXPECT_EQ(SHBA_DisplayInstHBASet(0), 0u);
    EXPECT_EQ(SHBA_DisplayParams(), 103u);
    EXPECT_EQ(SHBA_DisplayAllHBASet(), 172u);
    EXPECT_NE(output().find("No HBAs Detected in system\n\n"), std::string::npos);

    clearOutput();
    // Neither port is made the current one, and slot 1 stays empty: the listing has to go by the
    // slots in use and skip the gap.
    addPort(0, Chip::K7Q, false);
    addPort(2, Chip::K7Q, false);
    EXPECT_EQ(SHBA_DisplayAllHBASet(), 0u);
    EXPECT_NE(output().find("*** hba instance: 0\n"), std::string::npos);
    EXPECT_NE(output().find("*** hba instance: 2\n"), std::string::npos);
    EXPECT_EQ(output().find("*** hba instance: 1\n"), std::string::npos);
}

// ---- Editor -----------------------------------------------------------------------------------

TEST_F(AdapterWideTest, TheEditorAppliesAnAnswerAndKeepsAnEmptyOne) {
    Port &port = addPort(0, Chip::C7320);
    std::strcpy(port.params.hbaParms.Alias, "old");
    input("new alias\n");
    EXPECT_EQ(HBALevelParam_readGrp(SHBA_GRP_ALIAS), 0u);
    EXPECT_NE(output().find("HBA_Alias [old] :"), std::string::npos);
    EXPECT_STREQ(port.params.hbaParms.Alias, "new alias");
    EXPECT_EQ(port.params.modified, 1);
    // The row is emptied once its value is applied, so a later apply cannot write the old answer
    // again.
    EXPECT_EQ(SHBAParam[SHBA_HBA_Alias].value, nullptr);

    // Cleared so that the empty answer can be seen to leave it at 0.
    port.params.modified = 0;
    input("\n");
    EXPECT_EQ(HBALevelParam_readGrp(SHBA_GRP_ALIAS), 0u);
    EXPECT_STREQ(port.params.hbaParms.Alias, "new alias");
    EXPECT_EQ(port.params.modified, 0);

    // No line at all is the end of input, which fails with 100; the empty line above is an answer
    // that keeps the value.
    input("");
    EXPECT_EQ(HBALevelParam_readGrp(SHBA_GRP_ALIAS), 100u);
    EXPECT_EQ(port.params.modified, 0);
}

TEST_F(AdapterWideTest, TheConfigureDialogueAsksWhatThePortsChipHas) {
    EXPECT_EQ(SHBA_ConfigureParams(), 103u);
    const struct {
        Chip chip;
        size_t prompts;
    } cases[] = {{Chip::K7Q, 1}, {Chip::C7320, 2}, {Chip::C7330, 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(paramtest::nameOf(c.chip));
        ports_.clear();
        clearOutput();
        addPort(0, c.chip);
        // Ten empty answers are more than the five prompts of the longest dialogue, so the number
        // of prompts is set by the chip and not by input running out.
        input(std::string(10, '\n'));
        EXPECT_EQ(SHBA_ConfigureParams(), 0u);
        EXPECT_EQ(count(" :"), c.prompts);
        EXPECT_EQ(count("HBA_Alias ["), 1u);
    }
}

TEST_F(AdapterWideTest, TheConfigureDialogueStopsAtEndOfInput) {
    Port &port = addPort(0, Chip::C7330);
    std::strcpy(port.params.hbaParms.Alias, "old");
    // A copy of the whole block, its modified mark included, to show that abandoning the dialogue
    // restores that mark too.
    const HBA_PARAMS before = port.params;
    input("alias\n");  // input ends at the next group
    EXPECT_EQ(SHBA_ConfigureParams(), 100u);
    EXPECT_EQ(count("HBA_Default_Fragment_Reass_Timeout ["), 1u);
    // The window size comes later in the dialogue, so its prompt is not reached.
    EXPECT_EQ(count("HBA_TCP_Max_Window_Size ["), 0u);
    // Abandoned: the group answered before is taken back as well.
    EXPECT_EQ(std::memcmp(&before, &port.params, sizeof before), 0);
    EXPECT_STREQ(port.params.hbaParms.Alias, "old");
    EXPECT_EQ(getHbaAliasChanged(), 0u);
    for (uint32_t i = 0; i < SHBA_PARAM_ROWS; ++i) EXPECT_EQ(SHBAParam[i].value, nullptr) << i;

    // Every group answered: the alias reaches the port, marked for the save.
    input("alias\n\n\n\n\n");
    EXPECT_EQ(SHBA_ConfigureParams(), 0u);
    EXPECT_STREQ(port.params.hbaParms.Alias, "alias");
    EXPECT_EQ(port.params.modified, 1);
    EXPECT_EQ(getHbaAliasChanged(), 1u);
}

}  // namespace
