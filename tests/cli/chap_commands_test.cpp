// The CHAP commands of the command line on the built-in host (ports 0 and 1
// with 128 CHAP entries, 2 and 3 with 512): every refusal of their words with
// its status and text, the values a refusal leaves (none), the hex switch of
// -addchap, and the commands run through the parser with no secret on any
// output channel.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cli/chap_commands.h"
#include "cli/cli_request_support.h"
#include "cli/command_table.h"
#include "cli/option_table.h"
#include "framework/arg_parser.h"
#include "hba/screens_test_support.h"
#include "os/os_test_hooks.h"
#include "targets/chap_params.h"
#include "targets/chap_test_support.h"
#include "targets/target_params.h"

namespace {

using namespace screentest;
using namespace clirequest;

// The commands get this as a real secret and the last test searches all captured output for it. It
// also holds characters that are not hex digits, so the cases that accept it do so as plain text.
const std::string kSecret = "Qz7#Wp2!Kd9$";

// True when no row of the CHAP parameter table holds a value. The table is global, so it shows
// what the last params function left behind.
bool chapRowsEmpty() { return rowsEmpty(CHAPParam, CHAP_PARAM_ROWS); }

// Ties the CHAP commands to the shared case runner. For each case expectCases frees the option
// values, calls the params function and compares status and text, then calls
// expectRefusalLeftNothing for a non-zero status and releaseCase in every case. The params
// functions fill the global CHAPParam and TGTParam rows, so tests that loop without expectCases
// have to release those rows themselves.
class ChapCommandsTest : public RequestCaseTest {
protected:
    oss_test::SleepRecorder sleeps_;
    void SetUp() override {
        ScreenTest::SetUp();
        initAllCmdTbl();
        paramTableFreeRequestValues();
        // The CHAP code asks this source whether a secret is in hex. It captures nothing and reads
        // the option table at each call, so it follows the current request; an unset option counts
        // as 0, plain text.
        hbaChap_setHexModeSource([]() -> int {
            uint32_t inHex = 0;
            return optionNumber(PT_CEINHEX, &inHex) && inHex == 1 ? 1 : 0;
        });
        discoverBuiltIn();
    }
    // Undoes SetUp before the base fixture goes down. The rows, the hex source and the option
    // values are process-wide, so a value left here would make a later test's check for empty rows
    // fail.
    void TearDown() override {
        hbaChap_releaseParamValues();
        TGT_releaseParamValues();
        hbaChap_setHexModeSource(nullptr);
        paramTableFreeRequestValues();
        ScreenTest::TearDown();
    }

    // Runs before releaseCase, so the release cannot hide a value that the refused request left.
    void expectRefusalLeftNothing() override {
        EXPECT_TRUE(chapRowsEmpty()) << "a refusal leaves no CHAP value";
        EXPECT_EQ(TGTParam[TGT_ROW_BIDI_CHAP_AUTH].value, nullptr);
    }
    // Needed after accepted cases too: they fill rows, which the next refusal would otherwise be
    // blamed for.
    void releaseCase() override {
        hbaChap_releaseParamValues();
        TGT_releaseParamValues();
    }
};

TEST_F(ChapCommandsTest, DisplayWordsArePortOrNothing) {
    // Both displays take the same words, so one table serves both: no word at all, or a port from
    // 0 to 3. Port 9 does not exist and x is no number; both give 100.
    for (auto params : {cl_displayCHAP_params, cl_displayCHAPmap_params}) {
        expectCases(params, {{{}, 0, nullptr}, {{"0"}, 0, nullptr}, {{"3"}, 0, nullptr},
                             {{"9"}, 100, nullptr}, {{"x"}, 100, nullptr}});
    }
}

// Accepted requests have three words (port, entry, target) or five, the last two being a TGT
// parameter name and its value. Four or six words are refused.
TEST_F(ChapCommandsTest, LinkRefusesWordCountsPortEntryTargetAndTheTgtPrefix) {
    // The status tells two kinds of refusal apart: an unknown port or a word that is no number
    // gives 100, while a number out of range gives NARL_STATUS_INTERNAL_FAILED. Entry 129 is one
    // past port 0's 128 entries, and target 512 is one past 511, which port 2 accepts. Entry 0 is
    // accepted. The bare prefix TGT names no parameter and gets the same text as a name without
    // it.
    expectCases(cl_linkCHAP_params,
                {{{}, 100, nullptr},
                 {{"0", "1"}, 100, nullptr},
                 {{"0", "1", "0", "TGTBCA"}, 100, nullptr},
                 {{"0", "1", "0", "TGTBCA", "on", "x"}, 100, nullptr},
                 {{"9", "1", "0"}, 100, nullptr},
                 {{"p", "1", "0"}, 100, nullptr},
                 {{"0", "c", "0"}, 100, nullptr},
                 {{"0", "129", "0"}, NARL_STATUS_INTERNAL_FAILED, nullptr},
                 {{"0", "1", "512"}, NARL_STATUS_INTERNAL_FAILED, nullptr},
                 {{"0", "1", "t"}, 100, nullptr},
                 {{"0", "1", "0", "BCA1", "on"}, 100,
                  "Suspected parameter name (no TGT prefix): BCA1\n"},
                 {{"0", "1", "0", "TGT", "on"}, 100,
                  "Suspected parameter name (no TGT prefix): TGT\n"},
                 {{"0", "1", "0", "TGTBCA", "maybe"}, 100, nullptr},
                 {{"0", "1", "0", "TGTNOSUCH", "on"}, 100, nullptr},
                 {{"0", "1", "0"}, 0, nullptr},
                 {{"2", "512", "511"}, 0, nullptr},
                 {{"0", "1", "0", "TGTBCA", "on"}, 0, nullptr},
                 {{"0", "0", "0", "TGTISCSIO_Bidi_CHAP_Authentication", "off"}, 0, nullptr}});
}

TEST_F(ChapCommandsTest, AddRefusesWordCountsPortNameAndSecret) {
    const std::string longName(300, 'n');
    // One character more than a secret may have; the default bidi and edit cases refuse the same
    // length.
    const std::string longSecret(101, 's');
    // With HEX the secret itself is checked: abc is refused although its three characters are hex
    // digits, zzzz because its letters are not, and the eight digits a1b2c3d4 pass. Without HEX
    // the same check does not apply, as kSecret shows.
    expectCases(cl_addCHAP_params,
                {{{}, 100, nullptr},
                 {{"0", "name"}, 100, nullptr},
                 {{"0", "name", kSecret, "HEX", "more"}, 100, nullptr},
                 {{"9", "name", kSecret}, 100, nullptr},
                 {{"0", longName, kSecret}, 100, nullptr},
                 {{"0", "name", longSecret}, 100, nullptr},
                 {{"0", "name", "abc", "HEX"}, 100, nullptr},
                 {{"0", "name", "zzzz", "hex"}, 100, nullptr},
                 {{"0", "name", kSecret}, 0, nullptr},
                 {{"0", "name", "a1b2c3d4", "HeX"}, 0, nullptr}});
}

TEST_F(ChapCommandsTest, AddTakesHexInAnyCaseAndIgnoresAnyOtherFourthWord) {
    struct HexCase {
        const char *fourth;
        uint32_t inHex;
    };
    // HEXA starts with the keyword but must give 0, so the whole word is compared and not just its
    // beginning.
    for (const HexCase c : {HexCase{"HEX", 1}, HexCase{"hex", 1}, HexCase{"hEx", 1},
                            HexCase{"plain", 0}, HexCase{"HEXA", 0}}) {
        SCOPED_TRACE(c.fourth);
        paramTableFreeRequestValues();
        setCHAPEntryParam_INHEX("1");  // left by an earlier request: cleared
        // The secret is valid both as hex and as plain text, so the request succeeds for every
        // fourth word and only the switch differs.
        EXPECT_EQ(callParams(cl_addCHAP_params, {"0", "name", "abcdef12", c.fourth}), 0u);
        // Starts at 7, neither of the expected values, so a read that stored nothing would fail
        // the comparison.
        uint32_t inHex = 7;
        ASSERT_TRUE(optionNumber(PT_CEINHEX, &inHex));
        EXPECT_EQ(inHex, c.inHex);
        hbaChap_releaseParamValues();
    }
}

TEST_F(ChapCommandsTest, AddSetsTheBidiRowFromTheBidiSwitch) {
    char on[] = "on";
    // Without the switch the row must still be filled, with PARAM_VALUE_OFF, and not stay null.
    for (const bool bidi : {false, true}) {
        SCOPED_TRACE(bidi);
        paramTableFreeRequestValues();
        if (bidi) {
            // Set after the option values are freed and before the params function runs, since
            // that call copies the switch into the row.
            ASSERT_EQ(setBIDI(on), 0u);
        }
        ASSERT_EQ(callParams(cl_addCHAP_params, {"0", "name", kSecret}), 0u);
        // Stops the test here on a null value, which the memcpy below would otherwise read
        // through.
        ASSERT_NE(CHAPParam[CHAP_ROW_BIDI].value, nullptr);
        uint32_t value = 0;
        std::memcpy(&value, CHAPParam[CHAP_ROW_BIDI].value, sizeof value);
        EXPECT_EQ(value, bidi ? uint32_t{PARAM_VALUE_ON} : uint32_t{PARAM_VALUE_OFF});
        hbaChap_releaseParamValues();
    }
}

TEST_F(ChapCommandsTest, DefaultBidiEditAndDeleteRefuseTheirWords) {
    expectCases(cl_defBIDI_params, {{{}, 100, nullptr},
                                    {{"0"}, 100, nullptr},
                                    {{"0", kSecret, "x"}, 100, nullptr},
                                    {{"9", kSecret}, 100, nullptr},
                                    {{"0", std::string(101, 's')}, 100, nullptr},
                                    {{"0", kSecret}, 0, nullptr}});
    // Words must come in pairs: port and entry first, then names with their values. An odd count
    // or no words gives NARL_STATUS_CORE_ERR_NO_PAIR, while port and entry alone pass. In the case
    // with a good CNAME and an overlong CSECRET, the name must not stay behind either.
    expectCases(cl_edCHAP_params, {{{}, NARL_STATUS_CORE_ERR_NO_PAIR, nullptr},
                                   {{"0"}, NARL_STATUS_CORE_ERR_NO_PAIR, nullptr},
                                   {{"0", "1", "CNAME"}, NARL_STATUS_CORE_ERR_NO_PAIR, nullptr},
                                   {{"9", "1"}, 100, nullptr},
                                   {{"0", "e"}, 100, nullptr},
                                   {{"0", "129"}, NARL_STATUS_INTERNAL_FAILED, nullptr},
                                   {{"0", "1", "NOSUCH", "v"}, 100, nullptr},
                                   {{"0", "1", "CNAME", "n", "CSECRET", std::string(101, 's')},
                                    100, nullptr},
                                   {{"0", "1", "CNAME", "n", "CSECRET", kSecret}, 0, nullptr},
                                   {{"0", "1"}, 0, nullptr}});
    // No words at all has its own status, unlike a wrong count, which gives 100. Entry 512 is
    // accepted on port 2, while 129 is already too high on port 0.
    expectCases(cl_delCHAP_params, {{{}, NARL_STATUS_CORE_ERR_NO_HBA, nullptr},
                                    {{"9"}, 100, nullptr},
                                    {{"0"}, 100, nullptr},
                                    {{"0", "1", "2"}, 100, nullptr},
                                    {{"0", "d"}, 100, nullptr},
                                    {{"0", "129"}, NARL_STATUS_INTERNAL_FAILED, nullptr},
                                    {{"2", "512"}, 0, nullptr},
                                    {{"0", "1"}, 0, nullptr}});
}

TEST_F(ChapCommandsTest, CommandsRunThroughTheParserWithoutShowingASecret) {
    const std::string otherSecret = "Hx4%Lm8&Tn3*";
    // Has to exist before the first command, so that everything the commands print or trace is
    // seen.
    chaptest::OutputChannelsWatch watch(testing::TempDir() + "chap_commands_trace.txt");
    EXPECT_EQ(run({"-addchap", "1", "userone", kSecret}), 0u);
    EXPECT_EQ(run({"-dspchap", "1"}), 0u);
    EXPECT_EQ(run({"-edchap", "1", "1", "CSECRET", otherSecret}), 0u);
    // Begins with otherSecret, so a search for that text also finds this longer one.
    EXPECT_EQ(run({"-defbidi", "1", otherSecret + "x"}), 0u);
    EXPECT_EQ(run({"-dspchap"}), 0u);
    EXPECT_EQ(run({"-chapmap"}), 0u);
    // A refused secret is not echoed either.
    EXPECT_NE(run({"-addchap", "1", "usertwo", kSecret + std::string(100, 'z')}), 0u);
    EXPECT_EQ(run({"-delchap", "1", "1"}), 0u);
    const chaptest::ChannelTexts texts = watch.finish();
    texts.expectNone({kSecret, otherSecret});
    const std::string all = texts.console + texts.buffer;
    EXPECT_TRUE(contains(all, "\ninst 1 *** CHAP Table Entries ***\n"));
    // Only port 1 was named in a request, so these headings must come from the displays run
    // without a port, which go through the other ports as well.
    for (const char *heading : {"\ninst 0 *** CHAP Table Entries ***\n",
                                "\ninst 3 *** CHAP Table Entries ***\n",
                                "\ninst 2 *** CHAP MAP(s) ***\n"})
        EXPECT_TRUE(contains(all, heading)) << heading;
    // The user name must appear, which shows that the entry was really printed and that the search
    // for secrets did not pass on empty output.
    EXPECT_TRUE(contains(all, "userone"));
    // Nothing in this test releases the rows, so the requests, the refused one included, must have
    // emptied them.
    EXPECT_TRUE(chapRowsEmpty());
}

TEST_F(ChapCommandsTest, DisplaysWithoutAnyPortAnswerNoHbas) {
    HBA_cleanHBATable();
    // The exec functions are called directly, past the parser and the params functions, with the
    // port table emptied after SetUp filled it.
    for (auto exec : {cl_displayCHAP, cl_displayCHAPmap}) {
        clear();
        EXPECT_EQ(exec(), NARL_STATUS_CORE_ERR_NO_HBAS);
        EXPECT_TRUE(contains(take(), "No HBAs Detected in system\n\n"));
    }
}

}  // namespace
