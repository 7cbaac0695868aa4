// The configuration record: defaults, the reader of tavex.cfg, the apply
// step with its warnings, the dump and the management-library trace word.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/config_file.h"
#include "core/startup_state.h"
#include "core/trace.h"
#include "os/os_test_hooks.h"
#include "support/case_names.h"
#include "support/run_process.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Holds one setting copied out of a cfgPairList_t into plain strings, so whole lists can be
// compared as vectors and written as brace lists in the case tables.
struct PairRow {
    std::string key;
    std::string value;
    uint64_t line;
};

// The line number takes part in the comparison, so a reader that finds the right settings but
// miscounts skipped lines still fails.
bool operator==(const PairRow &a, const PairRow &b) {
    return a.key == b.key && a.value == b.value && a.line == b.line;
}

// GoogleTest finds this by argument-dependent lookup and prints rows in readable form when two
// vectors differ.
void PrintTo(const PairRow &row, std::ostream *os) {
    *os << "{" << row.key << " = " << row.value << " @" << row.line << "}";
}

// Keeps the list's own order, since file order and duplicates are part of what the reader tests
// check.
std::vector<PairRow> rowsOf(const cfgPairList_t &pairs) {
    std::vector<PairRow> rows;
    for (size_t i = 0; i < pairs.count(); ++i)
        rows.push_back({pairs.at(i).key, pairs.at(i).value, pairs.at(i).lineNumber});
    return rows;
}

// Fresh defaults and output state; trace output lands in a capture buffer.
class ConfigTest : public ::testing::Test {
protected:
    // The record and the trace output are shared by the whole process, so each test starts from a
    // known state. The buffer is zeroed before it is attached, because captured() reads it as a C
    // string and must give "" until the first message arrives.
    void SetUp() override {
        oss_test::resetAll();
        cfg_set_defaults();
        appTraceInit();
        std::memset(captured_, 0, sizeof captured_);
        appTraceSetOutputBuffer(captured_, sizeof captured_);
    }
    // Runs before the fixture's members are destroyed, so a trace file opened by a test is closed
    // while dir_ and captured_ still exist.
    void TearDown() override {
        appTraceCloseFile();
        appTraceInit();
        cfg_set_defaults();
        // Undoes the failing allocator that CopyFailureEndsTheProcess installs; left in place, it
        // would make later tests end the process on their first copied text.
        narl::test::cfgSetTextAllocator(nullptr);
        oss_test::resetAll();
    }

    // Stops at the first NUL, so zero bytes after the last message are not part of the result.
    std::string captured() const { return captured_; }
    // Attaching the buffer again makes the next message start at its first byte, so a test can
    // compare the exact output of one later call.
    void clearCaptured() {
        std::memset(captured_, 0, sizeof captured_);  // capture on does not clear it
        appTraceSetOutputBuffer(captured_, sizeof captured_);
    }

    // The fixed name matters to the tests that let read_cfg_file look for the file beside the
    // program; the others only use the returned path.
    fs::path writeConfig(const std::string &text) {
        fs::path path = dir_.path() / "tavex.cfg";
        writeFile(path, text);
        return path;
    }

    // Reads text as a configuration file and applies it.
    void apply(const std::string &text) {
        // A failed ASSERT leaves only this helper, not the calling test, so the test goes on with
        // whatever the record then holds.
        cfgPairList_t pairs;
        ASSERT_EQ(cfg_read_file(writeConfig(text).c_str(), &pairs), 0);
        ASSERT_EQ(cfg_apply(&pairs), 0);
    }

    TempDir dir_;
    // Has to take a complete dump, which is one line per key plus one, without cutting it.
    char captured_[64 * 1024];
};

// ---- reader ----------------------------------------------------------------

struct ReadCase {
    // Becomes the last part of the test name, so it has to be unique within the table and made of
    // letters, digits or underscores.
    const char *name;
    std::string text;
    // Expected rows in file order; a refused or skipped line simply has no row here.
    std::vector<PairRow> pairs;
};

// Prints just the name, because testsupport::NameFromPrintTo builds the test name from this
// output.
void PrintTo(const ReadCase &c, std::ostream *out) { *out << c.name; }

class ConfigReadTest : public ConfigTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ConfigReadTest, SplitsLinesIntoPairs) {
    cfgPairList_t pairs;
    // The result is 0 for every case in the table, including those with refused lines: a bad line
    // costs that line, not the file.
    ASSERT_EQ(cfg_read_file(writeConfig(GetParam().text).c_str(), &pairs), 0);
    EXPECT_EQ(rowsOf(pairs), GetParam().pairs);
}

// The first 255 characters end exactly before "b=". A reader working in pieces of 255 would
// therefore see "b=yyy..." as a setting of its own, which is the mistake this text is built to
// expose.
const std::string kLongLine =
    "a=" + std::string(253, 'x') + "b=" + std::string(43, 'y') + "\n";  // 300 characters

INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigReadTest,
    ::testing::Values(
        ReadCase{"CommentAfterValue", "iscsi.cli.trace.level = 400 # detail\n",
                 {{"iscsi.cli.trace.level", "400", 1}}},
        ReadCase{"KeyBeforeFirstValueAfterLastEquals", "a=b=c\n", {{"a", "c", 1}}},
        ReadCase{"EmptyKeySkipped", "=5\nk=v\n", {{"k", "v", 2}}},
        ReadCase{"EmptyValueKept", "key =\n", {{"key", "", 1}}},
        ReadCase{"CommentsBlankAndBareLinesSkipped",
                 "# comment\n\n   \nno equals sign\n  #x=y\nk=v\n", {{"k", "v", 6}}},
        ReadCase{"HashCutsBeforeEquals", "k = a#b=c\n", {{"k", "a", 1}}},
        ReadCase{"TabsAndBlanksTrimmed", "\t key \t=\t value \t\n", {{"key", "value", 1}}},
        ReadCase{"CrLfLines", "k1 = v1\r\nk2=v2\r\n", {{"k1", "v1", 1}, {"k2", "v2", 2}}},
        ReadCase{"NoFinalLineFeed", "k=v", {{"k", "v", 1}}},
        // A line is read whole: an over-long setting is refused, never
        // split into a second setting.
        ReadCase{"LongLineRefusedWhole", kLongLine + "c=d\n", {{"c", "d", 2}}},
        ReadCase{"LongestSettingKept", "k=" + std::string(253, 'v') + "\n",
                 {{"k", std::string(253, 'v'), 1}}},
        // A comment runs to the end of its line, however long.
        ReadCase{"LongCommentIgnoredWhole",
                 "#" + std::string(300, '-') + " iscsi.cli.trace.level = 1000\nk=v\n",
                 {{"k", "v", 2}}},
        ReadCase{"LongCommentAfterSetting", "k = v # " + std::string(300, '-') + " x=y\n",
                 {{"k", "v", 1}}},
        ReadCase{"NulByteInSettingRefused", std::string("k=a\0b\nc=d\n# \0\ne=f", 17),
                 {{"c", "d", 2}, {"e", "f", 4}}},
        ReadCase{"DuplicatesKeptInFileOrder", "k=1\nk=2\n", {{"k", "1", 1}, {"k", "2", 2}}}),
    testsupport::NameFromPrintTo());

TEST_F(ConfigTest, RefusedLinesAreNamedInAWarning) {
    cfgPairList_t pairs;
    const std::string text = "k=1\n" + kLongLine + std::string("n=a\0b\n", 6);
    // Takes the text with its length, as it may contain NUL bytes. The name is used for the
    // messages, so no file has to exist.
    ASSERT_EQ(cfg_parse_text(text.data(), text.size(), "the.cfg", &pairs), 0);
    EXPECT_EQ(captured(),
              "Warning: Line 2 of the.cfg is longer than 255 characters: ignored\n"
              "Warning: Line 3 of the.cfg holds a NUL byte: ignored\n");
    EXPECT_EQ(rowsOf(pairs), (std::vector<PairRow>{{"k", "1", 1}}));
    // A null text counts as empty and succeeds even with a length of 5, whereas a null list is a
    // failure because there is nowhere to put the pairs.
    EXPECT_EQ(cfg_parse_text(nullptr, 5, "none", &pairs), 0);
    EXPECT_EQ(cfg_parse_text("k=v", 3, "none", nullptr), 100);
}

TEST_F(ConfigTest, FifoOrOversizedFileIsNotAConfiguration) {
    // A FIFO at the name (no writer will come) returns at once.
    const fs::path fifo = dir_.path() / "fifo.cfg";
    // Opening a FIFO for reading normally waits for a writer, so a reader without protection
    // against that would hang here rather than fail.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    cfgPairList_t pairs;
    EXPECT_EQ(cfg_read_file(fifo.c_str(), &pairs), 100);

    const fs::path big = dir_.path() / "big.cfg";
    // Four bytes of "k=v\n" plus 1048576 bytes of comment give 1048580, four more than the limit.
    // The good first line shows that an oversized file is refused as a whole and not read up to
    // the limit.
    writeFile(big, "k=v\n" + std::string(1024 * 1024, '#'));
    // Drops anything written for the FIFO, so the next comparison sees the size warning alone.
    clearCaptured();
    EXPECT_EQ(cfg_read_file(big.c_str(), &pairs), 100);
    EXPECT_EQ(captured(), "Warning: " + big.string() + " is larger than 1048576 bytes: not read\n");
    EXPECT_EQ(pairs.count(), 0u);
}

TEST_F(ConfigTest, MissingFileOrDirectoryIsNotAConfiguration) {
    fs::create_directory(dir_.path() / "dir.cfg");
    for (fs::path path : {dir_.path() / "missing.cfg", dir_.path() / "dir.cfg"}) {
        cfgPairList_t pairs;
        // 100 means that there is no usable file; it is a result for the caller to act on, and the
        // list stays empty.
        EXPECT_EQ(cfg_read_file(path.c_str(), &pairs), 100) << path;
        EXPECT_EQ(pairs.count(), 0u);
    }
    // Reading alone does not mark the configuration active; that happens in cfg_apply, even for a
    // file without settings.
    EXPECT_EQ(cfg_is_active(), 0u);
}

TEST_F(ConfigTest, CopyFailureEndsTheProcess) {
    // Makes the first text copy fail, whatever its size.
    narl::test::cfgSetTextAllocator([](size_t) -> void * { return nullptr; });
    appTraceSetOutputBuffer(nullptr, 0);  // the message goes to standard error
    cfgPairList_t pairs;
    // EXPECT_EXIT runs the call in a child process, so its exit does not end the test program, and
    // matches what the child wrote to standard error. Size 3 is "ab" with its terminator; "c"
    // would need 2, so the key is copied first.
    EXPECT_EXIT(cfg_make_pair(&pairs, "ab", "c", 1), ::testing::ExitedWithCode(1),
                "Unable to allocate memeor for size 3\n");
}

// ---- apply -----------------------------------------------------------------

struct ApplyCase {
    const char *name;
    // One complete setting without its line feed; the test also cuts the key for the expected
    // warning out of it.
    std::string line;
    // Turns the part of the record under test into text, so numbers, texts and active marks can
    // share one table and one comparison.
    std::function<std::string(const appConfig_t &)> read;
    std::string expected;
    // True when exactly one "Suspected value" warning is due. A value can be stored and warned
    // about at once, so this is independent of expected.
    bool warns;
};

void PrintTo(const ApplyCase &c, std::ostream *out) { *out << c.name; }

// The cast shows the stored 32 bits as a signed number, so a setting of -5 reads "-5" and not
// 4294967291.
std::string num(const cfgValue_t &entry) {
    return std::to_string(static_cast<int32_t>(entry.value));
}

class ConfigApplyTest : public ConfigTest, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(ConfigApplyTest, StoresValueAndWarns) {
    const ApplyCase &c = GetParam();
    apply(c.line + "\n");
    // The record is read after the pair list in apply() has gone, just as the program would use
    // it.
    EXPECT_EQ(c.read(*cfg_get_record()), c.expected);
    // Rebuilds the key as the warning quotes it: the text before the first '=', without the blanks
    // that follow it and with its case unchanged.
    std::string key = c.line.substr(0, c.line.find('='));
    while (!key.empty() && key.back() == ' ') key.pop_back();
    const std::string warning = "Warning: Suspected value for tag: \"" + key + "\"\n";
    // An exact comparison, so a second message would fail too. It also shows that the dump
    // cfg_apply writes stays hidden at the levels used here, up to 400.
    EXPECT_EQ(captured(), c.warns ? warning : "");
}

// A suspected value still replaces the default: "yes" turns clearScreen from 1 to 0, and "12x"
// stores 12. Only plain digits pass without a warning, so -5 is stored but reported, while
// 99999999999 is quietly limited to 2147483647. Codes 0 to 4 are numbers in configCode, and from 5
// on they are texts in configText at the code minus 5, so 6 is entry 1 and 29 is entry 24.
INSTANTIATE_TEST_SUITE_P(
    Values, ConfigApplyTest,
    ::testing::Values(
        ApplyCase{"BoolTrueAnyCase", "iscsi.cli.clear.screen = TRUE",
                  [](const appConfig_t &r) { return num(r.clearScreen); }, "1", false},
        ApplyCase{"BoolOne", "iscsi.cli.trace.output.file = 1",
                  [](const appConfig_t &r) { return num(r.traceFile); }, "1", false},
        ApplyCase{"BoolFalse", "iscsi.cli.clear.screen = False",
                  [](const appConfig_t &r) { return num(r.clearScreen); }, "0", false},
        ApplyCase{"BoolYesIsSuspected", "iscsi.cli.clear.screen = yes",
                  [](const appConfig_t &r) { return num(r.clearScreen); }, "0", true},
        ApplyCase{"BoolTenIsSuspected", "iscsi.cli.clear.screen = 10",
                  [](const appConfig_t &r) { return num(r.clearScreen); }, "0", true},
        ApplyCase{"NumberPlain", "iscsi.cli.trace.level = 400",
                  [](const appConfig_t &r) { return num(r.traceLevel); }, "400", false},
        ApplyCase{"NumberLeadingDigits", "iscsi.cli.trace.level = 12x",
                  [](const appConfig_t &r) { return num(r.traceLevel); }, "12", true},
        ApplyCase{"NumberNoDigits", "iscsi.cli.trace.level = x",
                  [](const appConfig_t &r) { return num(r.traceLevel); }, "0", true},
        ApplyCase{"NumberNegative", "iscsi.cli.trace.level = -5",
                  [](const appConfig_t &r) { return num(r.traceLevel); }, "-5", true},
        ApplyCase{"NumberTooLargeClamped", "iscsi.cli.trace.config.1.code = 99999999999",
                  [](const appConfig_t &r) { return num(r.configCode[1]); }, "2147483647",
                  false},
        ApplyCase{"XrmMaxSizeZeroMeansUnlimited", "iscsi.xrm.trace.output.file.maxsize = 0",
                  [](const appConfig_t &r) { return num(r.xrmTraceFileMaxSize); },
                  "2147000000", false},
        ApplyCase{"TraceMaxSizeZeroStaysZero", "iscsi.cli.trace.output.file.maxsize = 0",
                  [](const appConfig_t &r) { return num(r.traceFileMaxSize); }, "0", false},
        ApplyCase{"FeatureTextUnchecked", "iscsi.cli.trace.config.6.code = w",
                  [](const appConfig_t &r) { return std::string(r.configText[1].text); }, "w",
                  false},
        ApplyCase{"LastFeatureText", "iscsi.cli.trace.config.29.code = W",
                  [](const appConfig_t &r) { return std::string(r.configText[24].text); },
                  "W", false},
        ApplyCase{"BitMaskText", "iscsi.cli.ixrmapi.bit.mask.2 = 0x1F",
                  [](const appConfig_t &r) { return std::string(r.ixrmapiBitMask2.text); },
                  "0x1F", false},
        ApplyCase{"StartupWordNotDecimal", "tavex.cli.ixrmapi.init = 12a",
                  [](const appConfig_t &r) { return std::string(r.ixrmapiInit.text); }, "12a",
                  true},
        ApplyCase{"EmptyFileNameStoredWithWarning", "iscsi.cli.trace.output.file.filename =",
                  [](const appConfig_t &r) {
                      // "/1" means empty text but active: an empty value counts as set and
                      // replaces the default name.
                      return std::string(r.traceFileName.text) + "/" +
                             std::to_string(r.traceFileName.active);
                  },
                  "/1", true},
        ApplyCase{"CapitalisedKeyIgnored", "ISCSI.CLI.TRACE.LEVEL = 400",
                  [](const appConfig_t &r) {
                      // "100/0" means that the default level is untouched and unmarked. Keys are
                      // compared with case, so this one is treated like an unknown key.
                      return num(r.traceLevel) + "/" + std::to_string(r.traceLevel.active);
                  },
                  "100/0", true},
        ApplyCase{"UnknownKeyIgnored", "some.other.key = 1",
                  [](const appConfig_t &r) { return std::to_string(r.active); }, "1", true}),
    testsupport::NameFromPrintTo());

TEST_F(ConfigTest, LaterKeyOverwritesEarlierAndMarksActive) {
    // Pairs are applied in file order, so the last of two equal keys decides.
    apply("iscsi.cli.trace.level = 200\niscsi.cli.trace.level = 300\n");
    const appConfig_t *record = cfg_get_record();
    EXPECT_EQ(record->traceLevel.value, 300u);
    EXPECT_EQ(record->traceLevel.active, 1u);
    // There are two kinds of mark: one per entry, set when the file names it, and one for the
    // record, set once a file has been applied.
    EXPECT_EQ(record->clearScreen.active, 0u);
    EXPECT_EQ(record->active, 1u);
}

TEST_F(ConfigTest, FileWithoutUsableLinesStillActivates) {
    apply("# only a comment\n\nnothing here\n");
    // Active says that a file was applied, not that it changed anything.
    EXPECT_EQ(cfg_is_active(), 1u);
    EXPECT_EQ(cfg_get_record()->traceLevel.value, 100u);
    // Lines without '=' are dropped by the reader and never reach the apply step, so they cause no
    // "Suspected value" warning.
    EXPECT_EQ(captured(), "");
}

TEST_F(ConfigTest, DefaultsRestoredBySecondInitialisation) {
    // Changes one number and one text first, so the checks below cannot pass merely because the
    // record was never touched.
    apply("iscsi.cli.trace.level = 700\niscsi.cli.trace.output.file.filename = my.trace\n");
    cfg_set_defaults();
    const appConfig_t *r = cfg_get_record();
    EXPECT_EQ(r->active, 0u);
    EXPECT_EQ(r->menuOverride, 0u);
    struct {
        // A reference into the live record, so the table needs no copies and both the value and
        // the active mark can be checked.
        const cfgValue_t &entry;
        uint32_t value;
    } values[] = {
        {r->clearScreen, 1},         {r->traceLevel, 100},         {r->configCode[4], 0},
        {r->traceSetLevelOnly, 0},   {r->traceBuffered, 0},        {r->traceConsole, 1},
        {r->menuConsole, 1},         {r->resultConsole, 1},        {r->consoleDateTimePrefix, 0},
        {r->traceFile, 0},           {r->fileDateTimePrefix, 1},   {r->traceFileMaxSize, 0},
        {r->xrmTraceLevel, 50},      {r->xrmTraceFileMaxSize, 0},  {r->xrmTraceConsole, 0},
        {r->traceSrcLineAndFile, 0}, {r->dumpMemFw, 1},            {r->dumpMemTargets, 1},
        {r->dumpMemFwCmpInst, 0},
    };
    for (const auto &v : values) {
        EXPECT_EQ(v.entry.value, v.value);
        // A restored default must not look like a setting from the file, so its mark is cleared
        // along with the value.
        EXPECT_EQ(v.entry.active, 0u);
    }
    EXPECT_STREQ(r->traceFileName.text, "tavex.trace");
    EXPECT_EQ(r->traceFileName.active, 0u);
    EXPECT_STREQ(r->traceArchiveExtension.text, "archive");
    EXPECT_STREQ(r->xrmTraceFileName.text, "xrm");
    EXPECT_STREQ(r->xrmTraceFileExtension.text, "trace");
    // xrmTraceFileMaxSize is 0 as a default, although a 0 read from a file is stored as
    // 2147000000; the replacement belongs to the apply step.
    EXPECT_STREQ(r->xrmTraceArchiveExtension.text, "archive");
    EXPECT_STREQ(r->configText[0].text, "");
}

// ---- dump ------------------------------------------------------------------

std::vector<std::string> splitLines(const std::string &text) {
    // A final line feed ends the last line and does not start an empty one, but empty lines in
    // between are kept: "a\n\nb\n" gives "a", "", "b".
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // An unfinished last line runs to the end of the text; start then lies past the end and
        // the loop stops.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST_F(ConfigTest, DumpListsEveryEntryInOrder) {
    // The level comes from the file itself: cfg_apply dumps after storing, so 700 already lets the
    // Debug lines through.
    apply("iscsi.cli.trace.level = 700\ntavex.cli.ixrmapi.init = 5\n");
    std::vector<std::string> lines = splitLines(captured());
    // One line per key, plus the leading line with the record's own mark. The count also proves
    // that no warning is mixed in, and it is asserted before any index is used.
    ASSERT_EQ(lines.size(), CFG_KEY_COUNT + 1);
    struct {
        // Position in the dump. Index 0 is the record's mark, so the first key is at 1; a key
        // inserted in the middle shifts the indexes after it.
        size_t index;
        // Dump names differ from the file's keys: tavex.cli.ixrmapi.init appears at 33 as
        // iscsi_cli_trace_ixrm_0_code. A text entry that is empty leaves two blanks before
        // "(active=".
        const char *text;
    } expected[] = {
        {0, "Debug: tavex_cfg_active = 1"},
        {1, "Debug: iscsi_cli_clear_screen = true (active=0)"},
        {2, "Debug: iscsi_cli_trace_level = 700 (active=1)"},
        {3, "Debug: iscsi_cli_trace_config_0_code = 0 (active=0)"},
        {8, "Debug: iscsi_cli_trace_config_5_code =  (active=0)"},
        {32, "Debug: iscsi_cli_trace_config_29_code =  (active=0)"},
        {33, "Debug: iscsi_cli_trace_ixrm_0_code = 5 (active=1)"},
        {35, "Debug: iscsi_cli_trace_ixrm_2_code =  (active=0)"},
        {36, "Debug: iscsi_cli_trace_output_setlevelonly = false (active=0)"},
        {44, "Debug: iscsi_cli_trace_output_file_filename = tavex.trace (active=0)"},
        {46, "Debug: iscsi_cli_trace_output_file_maxsize = 0 (active=0)"},
        {47, "Debug: iscsi_xrm_trace_level = 50 (active=0)"},
        {53, "Debug: iscsi_cli_trace_output_src_line_and_file = false (active=0)"},
        {54, "Debug: iscsi_xrm_trace_output_file_maxsize = 0 (active=0)"},
        {55, "Debug: iscsi_xrm_trace_output_file_filename_extension = trace (active=0)"},
        {56, "Debug: iscsi_xrm_trace_output_file_filename = xrm (active=0)"},
        {57, "Debug: iscsi_xrm_trace_output_file_archive_filename_extension = archive (active=0)"},
        {58, "Debug: iscsi_cli_trace_output_dump_mem_fw = true (active=0)"},
        {67, "Debug: iscsi_cli_trace_output_dump_mem_targets = true (active=0)"},
        {68, "Debug: iscsi_cli_trace_output_dump_mem_fw_cmp_inst = 0 (active=0)"},
    };
    for (const auto &e : expected) EXPECT_EQ(lines[e.index], e.text) << "line " << e.index;
}

TEST_F(ConfigTest, DumpShowsOutOfRangeBoolean) {
    // Written straight into the record, because the apply step turns an unclear switch such as
    // "10" into 0 and would not leave a 7 here.
    cfg_get_record()->clearScreen.value = 7;
    // Dumping at TRACE_RESULT makes the lines visible at the default level of 100, where the dump
    // made by cfg_apply is hidden.
    cfg_dump(TRACE_RESULT);
    EXPECT_NE(captured().find("iscsi_cli_clear_screen = out of range (active=0)\n"),
              std::string::npos);
}

// ---- management-library trace word -------------------------------------------

TEST_F(ConfigTest, XrmTraceWord) {
    // The decimal digits of a known level are reused as hexadecimal digits, so 400 gives 0x400 and
    // 1000 gives 0x1000; an unknown level such as 800 or 123 gives 0. The switches add bits:
    // buffered 0x100000, console 0x1000000, no file 0x2000000, level only 0x4000000. Level 700
    // with the four of them makes 0x7100700.
    struct {
        // The file column works in reverse: its bit is set when the value is 0, so the plain cases
        // need a 1 here to show the level alone.
        uint32_t level, console, file, buffered, levelOnly, expected;
    } cases[] = {
        {50, 0, 1, 0, 0, 0x50},          {1000, 0, 1, 0, 0, 0x1000},
        {900, 0, 1, 0, 0, 0x900},        {800, 0, 1, 0, 0, 0},
        {123, 0, 1, 0, 0, 0},            {50, 0, 0, 0, 0, 0x2000050},
        {400, 1, 1, 0, 0, 0x1000400},    {400, 0, 1, 1, 0, 0x100400},
        {400, 0, 1, 0, 1, 0x4000400},    {700, 1, 0, 1, 1, 0x7100700},
    };
    appConfig_t *r = cfg_get_record();
    for (const auto &c : cases) {
        // All five inputs are written in each round, so nothing carries over from the previous
        // case.
        r->xrmTraceLevel.value = c.level;
        r->xrmTraceConsole.value = c.console;
        r->xrmTraceFile.value = c.file;
        r->xrmTraceBuffered.value = c.buffered;
        r->xrmTraceSetLevelOnly.value = c.levelOnly;
        EXPECT_EQ(cfg_get_xrm_trace_flags(), c.expected) << "level " << c.level;
    }
}

// ---- text helpers ------------------------------------------------------------

TEST_F(ConfigTest, TrimRemovesTabsLineFeedsAndBlanksOnly) {
    struct {
        // The input, then what is left after trimming only the left side and only the right side.
        const char *in, *left, *right;
    } cases[] = {
        {" \t\nab c\n\t ", "ab c\n\t ", " \t\nab c"},
        {"", "", ""},
        {"   ", "", ""},
        {"\rx\r", "\rx\r", "\rx\r"},
    };
    for (const auto &c : cases) {
        // Trimming changes the text in place, so it needs writable arrays, one per function to
        // keep the two results apart.
        char left[32], right[32];
        std::strcpy(left, c.in);
        std::strcpy(right, c.in);
        cfg_trim_left(left);
        cfg_trim_right(right);
        EXPECT_STREQ(left, c.left);
        EXPECT_STREQ(right, c.right);
    }
    // A null pointer is reported and otherwise ignored, with one message per call.
    cfg_trim_left(nullptr);
    cfg_trim_right(nullptr);
    EXPECT_EQ(captured(), "Error: Unexpected NULL pointer to buffer\n"
                          "Error: Unexpected NULL pointer to buffer\n");
}

TEST_F(ConfigTest, TextTests) {
    struct {
        const char *text;
        // The tests are independent of each other: "1" is both true and a number, while "01" is a
        // number but neither true nor false. Nothing is trimmed, so " 1" fails the first three.
        int isTrue, isFalse, isNumber, nonEmpty;
    } cases[] = {
        {"1", 1, 0, 1, 1},     {"true", 1, 0, 0, 1},  {"TrUe", 1, 0, 0, 1},
        {"0", 0, 1, 1, 1},     {"FALSE", 0, 1, 0, 1}, {"01", 0, 0, 1, 1},
        {"yes", 0, 0, 0, 1},   {"", 0, 0, 0, 0},      {"-1", 0, 0, 0, 1},
        {" 1", 0, 0, 0, 1},    {"1234567890", 0, 0, 1, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(cfg_is_true_text(c.text), c.isTrue) << c.text;
        EXPECT_EQ(cfg_is_false_text(c.text), c.isFalse) << c.text;
        EXPECT_EQ(cfg_is_number(c.text), c.isNumber) << c.text;
        EXPECT_EQ(cfg_is_nonempty(c.text), c.nonEmpty) << c.text;
    }
    EXPECT_EQ(cfg_is_nonempty(nullptr), 0);
    EXPECT_EQ(cfg_is_number(nullptr), 0);
    EXPECT_STREQ(cfg_bool_text(1), "true");
    EXPECT_STREQ(cfg_bool_text(0), "false");
    // A third answer for values other than 0 and 1, which the dump relies on to show a damaged
    // switch.
    EXPECT_STREQ(cfg_bool_text(2), "out of range");
}

TEST_F(ConfigTest, KeyAndValueHelpers) {
    // Room for 7 characters and the terminator, small enough for the ten-letter texts below not to
    // fit.
    char key[8], value[8];
    // The key ends at the first '=' and the value starts after the last, so the middle " c " is
    // dropped. Both are trimmed outside, but the blank inside "a b" stays.
    EXPECT_EQ(cfg_get_key(" a b = c = d ", key, sizeof key), 0);
    EXPECT_EQ(cfg_get_value(" a b = c = d ", value, sizeof value), 0);
    EXPECT_STREQ(key, "a b");
    EXPECT_STREQ(value, "d");
    // No '=', or a text that does not fit: failure and an empty result,
    // never a shortened key.
    EXPECT_EQ(cfg_get_key("abc", key, sizeof key), 1);
    // The buffer still held "a b" from the call above, so this shows that a failure clears it and
    // a caller cannot go on with an old key.
    EXPECT_STREQ(key, "");
    EXPECT_EQ(cfg_get_key("abcdefghij=1", key, sizeof key), 1);
    EXPECT_STREQ(key, "");
    EXPECT_EQ(cfg_get_value("k=abcdefghij", value, sizeof value), 1);
    EXPECT_STREQ(value, "");
}

// ---- finding the file, the trace file ---------------------------------------------

TEST_F(ConfigTest, ReadsConfigFromProgramFolder) {
    oss_test::setExecutablePath((dir_.path() / "tavex").string());
    // Has to follow the hook, because the folder is worked out from the executable path at the
    // time of this call.
    set_tavex_path();
    ASSERT_EQ(fs::path(get_tavex_path()), dir_.path());
    writeConfig("iscsi.cli.trace.level = 200\n");
    char arg0[] = "tavex";
    char *argv[] = {arg0, nullptr};

    // Without an argument vector no file is looked for, although a good one is already in place.
    // This must come before the real read, while the record is still inactive.
    read_cfg_file(nullptr, 1);
    EXPECT_EQ(cfg_is_active(), 0u);

    read_cfg_file(argv, 1);
    EXPECT_EQ(cfg_is_active(), 1u);
    EXPECT_EQ(cfg_get_record()->traceLevel.value, 200u);
    // At verbose 1 this line appears while the level is still low; it is the only output, so the
    // settings were accepted without a warning.
    EXPECT_EQ(captured(), "Using config file: " + (dir_.path() / "tavex.cfg").string() + "\n");

    // Not verbose: the line drops to level 400 and stays hidden at 200.
    cfg_set_defaults();
    // The same level as in the file, so the line stays hidden whether it is written before or
    // after the file is applied.
    cfg_get_record()->traceLevel.value = 200;
    clearCaptured();
    read_cfg_file(argv, 0);
    EXPECT_EQ(captured(), "");
}

TEST_F(ConfigTest, ConfigDirectoryKeepsDefaults) {
    oss_test::setExecutablePath((dir_.path() / "tavex").string());
    set_tavex_path();
    // The name exists but cannot be read as a file. Even with verbose 1 no "Using config file"
    // line may appear.
    fs::create_directory(dir_.path() / "tavex.cfg");
    char arg0[] = "tavex";
    char *argv[] = {arg0, nullptr};
    read_cfg_file(argv, 1);
    EXPECT_EQ(cfg_is_active(), 0u);
    EXPECT_EQ(captured(), "");
}

// A program folder too long to keep: the file beside the program cannot be
// named, so there is no configuration file, and the one of the current
// folder (or of the install folder) is never taken instead.
TEST_F(ConfigTest, ProgramFolderTooLongMeansNoConfigFile) {
    const fs::path current = fs::current_path();
    fs::current_path(dir_.path());
    // A decoy in the current folder. It sets 200 and the one in the install folder sets 300, so a
    // wrong level tells which of them was taken; 100 means neither.
    writeConfig("iscsi.cli.trace.level = 200\n");
    oss_test::setProgramFilesRoot(dir_.path().string());
    fs::create_directories(dir_.path() / "omvent" / "lumacrestnarl");
    writeFile(dir_.path() / "omvent" / "lumacrestnarl" / "tavex", "");
    writeFile(dir_.path() / "omvent" / "lumacrestnarl" / "tavex.cfg",
              "iscsi.cli.trace.level = 300\n");
    // The folder part is 301 characters long, a slash and 300 letters.
    oss_test::setExecutablePath("/" + std::string(300, 'd') + "/tavex");
    char arg0[] = "tavex";
    char *argv[] = {arg0, nullptr};
    read_cfg_file(argv, 1);
    // Put back right after the read, before the checks, so later tests do not run inside this
    // test's temporary folder.
    fs::current_path(current);
    EXPECT_EQ(tavex_path_too_long(), 1);
    EXPECT_EQ(cfg_is_active(), 0u);
    EXPECT_EQ(cfg_get_record()->traceLevel.value, 100u);
    EXPECT_EQ(captured(), "");
}

TEST_F(ConfigTest, OpenTraceFileFollowsSwitch) {
    appConfig_t *r = cfg_get_record();
    const fs::path name = dir_.path() / "t.trace";
    // The name goes straight into the record, limited to the size of its field, which leaves
    // traceFile as the only thing that decides.
    std::snprintf(r->traceFileName.text, sizeof r->traceFileName.text, "%s", name.c_str());
    // With the switch off, which is the default, success means that there was nothing to do: no
    // file is created.
    EXPECT_EQ(open_trace_file(), 0);
    EXPECT_FALSE(fs::exists(name));

    r->traceFile.value = 1;
    EXPECT_EQ(open_trace_file(), 0);
    EXPECT_TRUE(fs::exists(name));

    // The folder "no" does not exist, so the file cannot be created whatever rights the test runs
    // with.
    const fs::path bad = dir_.path() / "no" / "such.trace";
    std::snprintf(r->traceFileName.text, sizeof r->traceFileName.text, "%s", bad.c_str());
    EXPECT_EQ(open_trace_file(), 1);
    EXPECT_EQ(captured(), "Error: Unable to open file: " + bad.string() + "\n");
}

}  // namespace
