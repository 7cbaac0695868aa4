/*
 * Runs the parameter table functions over small hand-made tables and bare value slots, checking
 * status codes, slot contents and console text. The cases that need typed answers or printed text
 * build on ConsoleTest, which supplies the input and captures the output. Set and check callbacks
 * only count their calls and return a preset status; both live in file-level variables, so the
 * fixtures reset them before each test. The functions get no row count, so a table has to finish
 * with a row whose id is PARAM_END_ID. A value left in a slot must be released by the test,
 * directly or through paramFreeValues.
 */
#include "framework/param_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "core/config_file.h"

namespace {

using framework_test::ConsoleTest;

// Copies four bytes out of an untyped slot, which avoids assuming its alignment. The pointer must
// not be null, so callers first establish that the slot holds a value.
uint32_t numberOf(const void *value) {
    uint32_t number = 0;
    std::memcpy(&number, value, sizeof number);
    return number;
}

// ---- paramSetValue ----------------------------------------------------------

struct SetCase {
    uint32_t type;
    const char *text;
    uint32_t status;
    // Tells whether the slot, null before the call, must point to a value afterwards. Where it is
    // false, number is not looked at and its 0 is only a filler.
    bool holdsValue;
    uint32_t number;  // expected value of the number, on/off and switch kinds
};

// Digits are read as decimal whatever their leading zeros: "0012" gives 12, not the octal 10. The
// limit is on the value and not on the length, so a long run of zeros before a 3 passes, while
// 4294967296, one above the largest 32-bit number, is refused. The switch kinds ignore their text:
// even "off" stores 1.
const SetCase kSetCases[] = {
    {PARAM_KIND_NUMBER, "0012", 0, true, 12},
    {PARAM_KIND_NUMBER, "12a", 100, false, 0},
    {PARAM_KIND_NUMBER, "", 100, false, 0},
    {PARAM_KIND_NUMBER, nullptr, 100, false, 0},
    {PARAM_KIND_NUMBER, "-1", 100, false, 0},
    {PARAM_KIND_NUMBER, " 5", 100, false, 0},
    {PARAM_KIND_NUMBER, "4294967295", 0, true, 0xFFFFFFFFu},
    {PARAM_KIND_NUMBER, "4294967296", 100, false, 0},  // would wrap to 0
    {PARAM_KIND_INSTANCE, "4294967297", 100, false, 0},  // would wrap to port 1
    {PARAM_KIND_INSTANCE, "00000000000000000003", 0, true, 3},
    {PARAM_KIND_UNSIGNED, "65535", 0, true, 65535},
    {PARAM_KIND_ON_OFF, "on", 0, true, PARAM_VALUE_ON},
    {PARAM_KIND_ON_OFF, "off", 0, true, PARAM_VALUE_OFF},
    {PARAM_KIND_ON_OFF, "ON", 100, false, 0},
    {PARAM_KIND_ON_OFF, "onx", 100, false, 0},
    {PARAM_KIND_ON_OFF_KEPT, "off", 0, true, PARAM_VALUE_OFF},
    {PARAM_KIND_ON_OFF_KEPT, "", 100, false, 0},
    {PARAM_KIND_SWITCH, "", 0, true, 1},
    {PARAM_KIND_SWITCH, "off", 0, true, 1},
    {PARAM_KIND_SWITCH_KEPT, nullptr, 0, true, 1},
};

TEST(ParamSetValue, ConvertsByKind) {
    for (const SetCase &c : kSetCases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " text "
                                          << (c.text != nullptr ? c.text : "(null)"));
        void *slot = nullptr;
        EXPECT_EQ(paramSetValue(c.text, c.type, &slot), c.status);
        // Must be fatal, because a missing value would otherwise be read through a null pointer
        // just below.
        ASSERT_EQ(slot != nullptr, c.holdsValue);
        if (c.holdsValue) {
            EXPECT_EQ(numberOf(slot), c.number);
        }
        // Refused cases arrive here with a null slot, for which free does nothing, so no branch is
        // needed.
        std::free(slot);
    }
}

TEST(ParamSetValue, RefusedTextLeavesNoValueBehind) {
    // A row holding a value counts as given: a refused answer must not leave
    // the earlier value nor a zero in the row.
    for (uint32_t type : {PARAM_KIND_NUMBER, PARAM_KIND_INSTANCE, PARAM_KIND_ON_OFF_KEPT}) {
        void *slot = nullptr;
        // The slot first needs a real value, and the accepted text depends on the kind: a number
        // for two of them, "on" for the third. "bad" is then wrong for all three.
        ASSERT_EQ(paramSetValue(type == PARAM_KIND_ON_OFF_KEPT ? "on" : "5", type, &slot), 0u);
        EXPECT_EQ(paramSetValue("bad", type, &slot), 100u);
        EXPECT_EQ(slot, nullptr) << "type " << type;
    }
}

// The text "on" is valid for the plain on/off kind, so the 201 must come from the type and not
// from the text; unconvertible text would give 100. Adding the read-only bit is enough to turn an
// otherwise settable kind into a refused one.
TEST(ParamSetValue, KindsWithoutBufferAreRefusedAndKeepTheSlot) {
    static char owned[] = "on";
    const uint32_t types[] = {PARAM_KIND_NONE, PARAM_KIND_OWNED, 15,
                              PARAM_KIND_TEXT | PARAM_TYPE_READ_ONLY,
                              PARAM_KIND_ON_OFF | PARAM_TYPE_READ_ONLY};
    for (uint32_t type : types) {
        // Pointing the slot at static storage lets the pointer comparisons prove that neither call
        // replaced or cleared it.
        void *slot = owned;  // e.g. the static "on" of the -U row
        EXPECT_EQ(paramSetValue("on", type, &slot), 201u) << "type " << type;
        EXPECT_EQ(slot, owned);
        // Allocation alone has to obey the same rule as setting, so both entry points are tried on
        // the same slot.
        EXPECT_EQ(paramAllocValue(&slot, type), 201u);
        EXPECT_EQ(slot, owned);
    }
}

TEST(ParamSetValue, TextIsCutAt127Characters) {
    std::string longText(200, 'n');
    for (uint32_t type : {PARAM_KIND_TEXT, PARAM_KIND_TEXT_KEPT}) {
        void *slot = nullptr;
        ASSERT_EQ(paramSetValue(longText.c_str(), type, &slot), 0u);
        EXPECT_EQ(std::string(static_cast<char *>(slot)), longText.substr(0, 127));
        ASSERT_EQ(paramSetValue("short", type, &slot), 0u);  // replaces, zero-filled
        EXPECT_STREQ(static_cast<char *>(slot), "short");
        // "short" fills indexes 0 to 4 and its terminator index 5. Index 6 held an 'n' of the long
        // text before, so a zero there shows that the remainder was cleared and not just the
        // string ended.
        EXPECT_EQ(static_cast<char *>(slot)[6], '\0');
        std::free(slot);
    }
}

TEST(ParamSetValue, WideTextAndAddresses) {
    void *slot = nullptr;
    // Each input byte becomes one 16-bit unit: 0xE9 turns into U+00E9. The text is not decoded as
    // UTF-8, in which a lone 0xE9 would be malformed.
    ASSERT_EQ(paramSetValue("Ab\xE9", PARAM_KIND_WIDE_TEXT, &slot), 0u);
    const char16_t *wide = static_cast<const char16_t *>(slot);
    EXPECT_EQ(std::u16string(wide), std::u16string(u"Ab\u00E9"));
    std::free(slot);

    // The zero bytes inside the address matter: a copy that treated it as a string would stop
    // after the first two bytes. Both address kinds must carry all 16.
    const unsigned char address[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 0};
    for (uint32_t type : {PARAM_KIND_IP_ADDRESS, PARAM_KIND_IPV6_ADDRESS}) {
        slot = nullptr;
        ASSERT_EQ(paramSetValue(reinterpret_cast<const char *>(address), type, &slot), 0u);
        EXPECT_EQ(std::memcmp(slot, address, sizeof address), 0);
        // A null address counts as refused input, so it also empties the slot that the previous
        // call filled.
        EXPECT_EQ(paramSetValue(nullptr, type, &slot), 100u);
        EXPECT_EQ(slot, nullptr);
    }
}

// ---- the text rule --------------------------------------------------------------

class ParamTextRule : public ConsoleTest {};

// The limit is inclusive: 32 characters pass with a maximum of 32 and 33 do not. Without a label
// the message falls back to the word "Value". Accepted texts have an empty expected error, so they
// must print nothing.
TEST_F(ParamTextRule, ControlCharactersAndOverLongTextsAreRefusedWithAnError) {
    struct Case {
        const char *label;
        std::string text;
        size_t maxLength;
        uint32_t status;
        const char *error;
    } cases[] = {
        {"iSCSI_Alias", "plain alias, with: punctuation", 32, 0, ""},
        {"iSCSI_Alias", std::string(32, 'a'), 32, 0, ""},
        {"iSCSI_Alias", std::string(33, 'a'), 32, 100,
         "Error: iSCSI_Alias refused: longer than 32 characters\n"},
        {"HBA_Alias", "a\nb", 64, 100,
         "Error: HBA_Alias refused: it holds the control character 0x0A\n"},
        {nullptr, "\x1F", 0, 100, "Error: Value refused: it holds the control character 0x1F\n"},
        {nullptr, "del\x7F", 0, 100,
         "Error: Value refused: it holds the control character 0x7F\n"},
        {nullptr, "caf\xC3\xA9 \x80", 0, 0, ""},  // bytes above 0x7F are no control characters
        {nullptr, std::string(1000, 'x'), 0, 0, ""},    // 0: no length limit
    };
    for (const Case &c : cases) {
        // The output is compared as a whole, so what an earlier case printed has to go first.
        clearOutput();
        EXPECT_EQ(paramCheckText(c.label, c.text.c_str(), c.maxLength), c.status) << c.text;
        EXPECT_EQ(output(), c.error) << c.text;
    }
    // No text at all passes the rule; refusing a missing value is left to the conversion of the
    // kinds that need one.
    EXPECT_EQ(paramCheckText("x", nullptr, 1), 0u);
}

// Storing "before" first shows that the refusal also drops an older value, for the freed and the
// kept text kinds alike. The message has the fallback label because paramSetValue is given no name
// to report.
TEST_F(ParamTextRule, TextKindsRefuseControlCharactersAndKeepNoValue) {
    for (uint32_t type : {PARAM_KIND_TEXT, PARAM_KIND_TEXT_KEPT, PARAM_KIND_WIDE_TEXT,
                          PARAM_KIND_WIDE_TEXT_KEPT}) {
        void *slot = nullptr;
        ASSERT_EQ(paramSetValue("before", type, &slot), 0u);
        clearOutput();
        EXPECT_EQ(paramSetValue("one\rtwo", type, &slot), 100u) << type;
        EXPECT_EQ(slot, nullptr) << type;
        EXPECT_EQ(output(), "Error: Value refused: it holds the control character 0x0D\n");
    }
}

// ---- paramReadValue -----------------------------------------------------------

int checkCalls = 0;
// Status that countingCheck hands back; anything but 0 plays the part of a refusal.
uint32_t checkResult = 0;
// Counting lets a test tell a check that passed from one that was never called, which a status of
// 0 alone would not show.
uint32_t countingCheck() {
    ++checkCalls;
    return checkResult;
}

// The table has a single numeric row and its end row. The row is flagged as not settable, yet
// paramReadValue still fills it: that flag concerns the lookup by name.
class ParamReadValueTest : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        checkCalls = 0;
        checkResult = 0;
    }
    // Values are released according to the type the row has at this moment. A test may change that
    // type, but it should pick a kind that paramFreeValues frees, or the value leaks.
    void TearDown() override {
        paramFreeValues(table_);
        ConsoleTest::TearDown();
    }
    paramEntry_t table_[2] = {
        {0, "-TGT", nullptr, "Target ID to operate on", nullptr, PARAM_KIND_NUMBER, 0, nullptr,
         nullptr, countingCheck, nullptr, nullptr, nullptr, PARAM_FLAGS_NOT_SETTABLE, 0, 0},
        {PARAM_END_ID, "-y", nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr,
         nullptr, nullptr, 0, 0, 0},
    };
};

TEST_F(ParamReadValueTest, PromptsStoresAndChecks) {
    // The carriage return must not become part of the answer: "0012" followed by one would be
    // refused just as "12a" is, instead of giving 12.
    input("0012\r\n");
    EXPECT_EQ(paramReadValue(table_, 0), 0u);
    EXPECT_EQ(output(), "Target ID to operate on : ");
    ASSERT_NE(table_[0].value, nullptr);
    EXPECT_EQ(numberOf(table_[0].value), 12u);
    EXPECT_EQ(checkCalls, 1);

    checkResult = 1;  // the check's refusal is the answer
    input("600\n");
    EXPECT_EQ(paramReadValue(table_, 0), 1u);
    EXPECT_EQ(checkCalls, 2);
}

TEST_F(ParamReadValueTest, UnconvertibleAnswerSkipsTheCheck) {
    // Two answers are queued, "12a" and an empty line, one for each of the two reads.
    input("12a\n\n");
    EXPECT_EQ(paramReadValue(table_, 0), 100u);
    EXPECT_EQ(table_[0].value, nullptr);
    EXPECT_EQ(paramReadValue(table_, 0), 100u);  // empty answer: no digits
    EXPECT_EQ(checkCalls, 0);
}

// The status is the same 100 as for an unconvertible answer, but the slot differs: a bad answer
// empties it, while the end of input leaves the 7 in place.
TEST_F(ParamReadValueTest, EndOfInputReturns100WithoutCheck) {
    ASSERT_EQ(paramSetValue("7", PARAM_KIND_NUMBER, &table_[0].value), 0u);
    input("");
    EXPECT_EQ(paramReadValue(table_, 0), 100u);
    EXPECT_EQ(checkCalls, 0);
    ASSERT_NE(table_[0].value, nullptr);  // nothing was answered, nothing changed
    EXPECT_EQ(numberOf(table_[0].value), 7u);
}

TEST_F(ParamReadValueTest, OverLongAnswerIsCutAndItsRestDiscarded) {
    // The row is turned into a text row before reading, since letters would be refused as a
    // number.
    table_[0].type = PARAM_KIND_TEXT;
    // Of the 300 characters 127 are stored and the other 173 are dropped with their line feed, so
    // the following read starts at "next".
    input(std::string(300, 'f') + "\nnext\n");
    EXPECT_EQ(paramReadValue(table_, 0), 0u);
    EXPECT_EQ(std::string(static_cast<char *>(table_[0].value)), std::string(127, 'f'));
    EXPECT_EQ(restOfInput(), "next\n");
}

// The two result lines around the prompt must stay invisible, which shows that result output is
// off both before and after the read. The checks on the configuration then make sure that nothing
// changed for the prompt's sake outlives the call.
TEST_F(ParamReadValueTest, PromptReachesConsoleWithResultOutputOff) {
    appConfig_t *config = cfg_get_record();
    config->resultConsole.value = 0;  // results off, menus on
    config->traceLevel.value = 700;
    input("3\n");
    APP_TRACE(TRACE_RESULT, "result line\n");
    EXPECT_EQ(paramReadValue(table_, 0), 0u);
    APP_TRACE(TRACE_RESULT, "second result line\n");
    EXPECT_EQ(output(), "Target ID to operate on : ");
    EXPECT_EQ(config->traceLevel.value, 700u);
    EXPECT_EQ(config->menuOverride, 0u);
}

// ---- paramFindSettable and paramSetByName -----------------------------------

int setCalls = 0;
uint32_t setResult = 0;
// Ignores the text and stores nothing, so the lookup tests see only whether a setter ran and what
// status it gave.
uint32_t countingSet(const char *) {
    ++setCalls;
    return setResult;
}

// Builds a row with no value and, unless told otherwise, with both counting callbacks. Passing a
// null set function makes a row that can be found but not set.
paramEntry_t row(uint32_t id, const char *name, const char *keyword, uint32_t type,
                 uint32_t flags, paramSetFn set = countingSet, paramCheckFn check = countingCheck) {
    return {id, name, keyword, "", nullptr, type, 0, nullptr, set, check, nullptr, nullptr,
            nullptr, flags, 0, 0};
}
paramEntry_t endRow() { return row(PARAM_END_ID, "NULL", nullptr, 0, 0, nullptr, nullptr); }

class ParamLookupTest : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        // The level is raised so that the debug line about a hidden row reaches the captured
        // output.
        cfg_get_record()->traceLevel.value = 1000;
        setCalls = checkCalls = 0;
        setResult = checkResult = 0;
        // Row positions are the indexes the lookup has to return. Rows 1 and 2 share the word DUP,
        // once as keyword and once as name, to fix the search order. Rows 4 and 5 differ from the
        // not-settable value only in the lowest bit, which is enough to make them eligible.
        table_ = {
            row(0, "Hidden", "HID", PARAM_KIND_NUMBER, PARAM_FLAGS_NOT_SETTABLE),
            row(1, "First", "DUP", PARAM_KIND_NUMBER, 0x400),
            row(2, "DUP", "SECOND", PARAM_KIND_NUMBER, 0x400),
            row(3, "ReadOnly", "RO", PARAM_KIND_ON_OFF | PARAM_TYPE_READ_ONLY, 0x10),
            row(4, "NoSetter", nullptr, PARAM_KIND_TEXT, 0x80000001u, nullptr),
            row(5, "Hidden2", "NULL", PARAM_KIND_NUMBER, 0x80000001u),
            endRow(),
        };
    }
    std::vector<paramEntry_t> table_;
};

TEST_F(ParamLookupTest, FindsFirstRowByKeywordOrName) {
    struct Case {
        const char *name;
        uint32_t status;
        int32_t index;
    } const cases[] = {
        {"DUP", 0, 1},      // keyword of row 1 comes before the name of row 2
        {"First", 0, 1},
        {"SECOND", 0, 2},
        {"dup", 100, -1},   // case-sensitive
        {"Hidden", 100, -1},
        {"HID", 100, -1},
        {"RO", 107, -1},
        {"ReadOnly", 107, -1},
        {"Hidden2", 0, 5},  // flags other than exactly 0x80000000 are settable
        {"Missing", 100, -1},
        {nullptr, 100, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        // Starts at a value no case expects, so a -1 afterwards must have been written by the
        // call.
        int32_t index = 42;
        EXPECT_EQ(paramFindSettable(table_.data(), c.name, &index), c.status);
        EXPECT_EQ(index, c.index);
    }
    // A hidden row gives the same 100 as an unknown name; this debug line is what tells the two
    // apart.
    EXPECT_NE(output().find("DBG:Hidden is not a settable parameter for this table\n.\n"),
              std::string::npos);
}

TEST_F(ParamLookupTest, SetByNameRunsSetThenCheck) {
    EXPECT_EQ(paramSetByName(table_.data(), "SECOND", "5"), 0u);
    EXPECT_EQ(setCalls, 1);
    EXPECT_EQ(checkCalls, 1);

    setResult = 136;  // a refused set skips the check
    EXPECT_EQ(paramSetByName(table_.data(), "SECOND", "x"), 136u);
    EXPECT_EQ(checkCalls, 1);

    setResult = 0;
    checkResult = 100;
    EXPECT_EQ(paramSetByName(table_.data(), "DUP", "5"), 100u);
    EXPECT_EQ(checkCalls, 2);

    // These three calls end before any callback: the first row is hidden, the second is read-only
    // and the third has no setter. Hence the set count stays at 3, from the two calls on SECOND
    // and the one on DUP that came before.
    EXPECT_EQ(paramSetByName(table_.data(), "Hidden", "5"), 100u);
    EXPECT_EQ(paramSetByName(table_.data(), "RO", "on"), 107u);
    EXPECT_EQ(paramSetByName(table_.data(), "NoSetter", "text"), 100u);
    EXPECT_EQ(setCalls, 3);
}

// ---- paramFreeValue(s) --------------------------------------------------------

TEST(ParamFreeValues, FreesTheFreedKindsAndKeepsTheKeptOnes) {
    static char ownedText[] = "on";   // kind 5: belongs to its filler
    static uint32_t notHeap = 9;      // kind 4: the slot is only cleared
    struct Case {
        uint32_t type;
        bool kept;
    } const cases[] = {
        {PARAM_KIND_NUMBER, false},      {PARAM_KIND_TEXT, false},
        {PARAM_KIND_WIDE_TEXT, true},    {PARAM_KIND_ON_OFF, false},
        {PARAM_KIND_NONE, false},        {PARAM_KIND_OWNED, true},
        {PARAM_KIND_INSTANCE, true},     {PARAM_KIND_ON_OFF_KEPT, true},
        {PARAM_KIND_TEXT_KEPT, true},    {PARAM_KIND_WIDE_TEXT_KEPT, true},
        {PARAM_KIND_SWITCH, false},      {PARAM_KIND_IP_ADDRESS, false},
        {PARAM_KIND_SWITCH_KEPT, true},  {PARAM_KIND_IPV6_ADDRESS, false},
        {PARAM_KIND_UNSIGNED, false},
    };
    std::vector<paramEntry_t> table;
    for (const Case &c : cases) {
        paramEntry_t r = row(static_cast<uint32_t>(table.size()), "r", nullptr, c.type, 0);
        // paramAllocValue refuses these two kinds with 201, so their slots are filled by hand with
        // static storage, which must never be passed to free.
        if (c.type == PARAM_KIND_OWNED)
            r.value = ownedText;
        else if (c.type == PARAM_KIND_NONE)
            r.value = &notHeap;
        else
            EXPECT_EQ(paramAllocValue(&r.value, c.type), 0u) << c.type;
        table.push_back(r);
    }
    table.push_back(endRow());

    paramFreeValues(table.data());
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(table[i].value != nullptr, cases[i].kept) << "kind " << cases[i].type;
    }
    EXPECT_EQ(table[5].value, ownedText);
    // Kept kinds still point to their heap blocks after paramFreeValues, so they are released
    // here. The owned one is static text and has to be left out.
    for (size_t i = 0; i < std::size(cases); ++i)
        if (cases[i].kept && cases[i].type != PARAM_KIND_OWNED) std::free(table[i].value);
}

TEST(ParamFreeValues, ReleasesEveryRowOfALongTable) {
    // As long as the port parameter table: values beyond row 63 go too.
    std::vector<paramEntry_t> table;
    // Even rows hold numbers and odd rows text, both kinds that are freed, so every one of the 117
    // slots must end up null.
    for (uint32_t i = 0; i < 117; ++i) {
        paramEntry_t r = row(i, "p", nullptr, i % 2 ? PARAM_KIND_TEXT : PARAM_KIND_NUMBER, 0x800);
        ASSERT_EQ(paramSetValue(i % 2 ? "text" : "1", r.type, &r.value), 0u);
        table.push_back(r);
    }
    table.push_back(endRow());
    paramFreeValues(table.data());
    for (uint32_t i = 0; i < 117; ++i) EXPECT_EQ(table[i].value, nullptr) << "row " << i;
}

}  // namespace
