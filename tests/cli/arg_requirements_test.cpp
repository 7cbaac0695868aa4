// The requirement functions of the positional words and the key-value
// commands -n and -nh, against ports discovered on the software adapter,
// run through the argument parser as the command line runs them.
#include "cli/arg_requirements.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_request_support.h"
#include "cli/command_table.h"
#include "cli/option_table.h"
#include "core/config_file.h"
#include "core/startup_state.h"
#include "framework/arg_parser.h"
#include "hba/adapter_wide_params.h"
#include "hba/discovery.h"
#include "hba/hba_param_table.h"
#include "hba/isns_params.h"
#include "hba/port_table.h"
#include "hba/save_reset.h"
#include "os/os_test_hooks.h"
#include "support/run_process.h"
#include "support/trace_capture.h"
#include "xrm/xrm.h"
#include "xrm/xrm_control.h"

namespace {

using namespace clirequest;

// Slot 0: a one-port 7300 adapter; slots 1 and 2: a two-port 7330.
constexpr char kHost[] = R"({"adapters": [
  {"family": "7300", "serial": "DA73000701", "ports": [{"ipv4": "192.0.2.40"}]},
  {"family": "7330", "serial": "DA75000701",
   "ports": [{"ipv4": "192.0.2.41"}, {"ipv4": "192.0.2.42"}]}]})";
// A host with one port, so the accepted range shrinks to the single index 0. The range message is
// worded differently for that case than for the three ports of the first host.
constexpr char kOnePort[] = R"({"adapters": [
  {"family": "7330", "serial": "DA75000702", "ports": [{"ipv4": "192.0.2.43"}]}]})";

// Gives each test a freshly discovered software host, forced administrator rights and a capture of
// the trace output. The tables, parameter rows and current port are process-wide state, so
// whatever a test leaves in them has to be undone in TearDown or it would reach the next test.
class ArgRequirements : public ::testing::Test {
protected:
    // The console trace flag is set and the command tables are filled before discovery, so that
    // all later output lands in the capture and run() finds its commands. If an assertion in
    // discover() fails here, GoogleTest skips the test body.
    void SetUp() override {
        cfg_get_record()->traceConsole.value = 1;  // errors and warnings are captured too
        oss_test::forceAdmin(1);
        initAllCmdTbl();
        discover(kHost);
    }
    // Request values and port parameter values are released while the adapter table still exists,
    // then the table and the current port are reset. The last two calls take back the forced
    // administrator answer and the state folder and host text set by discover().
    void TearDown() override {
        paramTableFreeRequestValues();
        HBA_releasePortParamValues();
        HBA_cleanHBATable();
        HBA_setCurrentInstance(HBA_NO_INSTANCE);
        oss_test::forceAdmin(-1);
        xrm::control::useEnvironment();
    }

    // Each host keeps its flash in a state folder of its own.
    void discover(const char *host) {
        // Drops the previous host first, because a test may call this again after SetUp to swap
        // the adapters under the same process.
        HBA_cleanHBATable();
        // The counter is raised before use, so the host from SetUp lives in folder 1 and a second
        // one in folder 2. Sharing a folder would let values saved by the first host show up in
        // the second.
        const std::string state = dir_ + "/" + std::to_string(++hosts_);
        xrm::control::useStateDir(state);
        xrm::control::useHostText(host);
        // A failed ASSERT leaves this helper and not the calling test, so a test that calls
        // discover() itself goes on after the failure is recorded.
        ASSERT_EQ(HBA_initHBATable(), 0u);
        ASSERT_NE(HBA_getHBAByInst(0), nullptr);
        // Discovery may print on its own. Clearing here lets the tests compare the captured text
        // exactly with what their own calls print.
        capture_.clear();
    }


    // Calls a requirement function with the words, from empty options.
    static uint32_t call(cmdParamsFn fn, std::vector<std::string> words) {
        // Without this an option stored by the previous call would still be readable, and a "-"
        // expected in a table row could not show that this call stored nothing.
        paramTableFreeRequestValues();
        return callParams(fn, std::move(words));
    }

    // Turns an option row into text so that a number and a missing value fit in one expected
    // column: a stored 5 gives "5", and a row without a number gives "-".
    static std::string number(uint32_t row) {
        uint32_t value = 0;
        return optionNumber(row, &value) ? std::to_string(value) : "-";
    }

    // The rows of the port tables that hold a value.
    static std::vector<std::string> heldPortValues() {
        // Walks the three parameter tables up to their PARAM_END_ID row and collects the names of
        // rows with a non-null value. An empty result after a command means nothing is left that a
        // later save could pick up; returning names makes a failure readable.
        std::vector<std::string> held;
        for (paramEntry_t *table : {HBAParam, SHBAParam, ISNSParam})
            for (uint32_t i = 0; table[i].id != PARAM_END_ID; ++i)
                if (table[i].value != nullptr) held.push_back(table[i].name);
        return held;
    }

    testsupport::TraceCapture capture_;
    testsupport::TempDir scratch_;  // the test's own folder, removed after TearDown
    // Initialised from scratch_, so it has to stay declared after it: members are constructed in
    // declaration order.
    const std::string dir_ = scratch_.path().string();
    int hosts_ = 0;
};

// Runs the positional requirement functions over a table of word lists and checks both the status
// and which options were stored, since a refusal can still leave values behind.
TEST_F(ArgRequirements, RequirementFunctionsStoreWhatTheyAccept) {
    struct Case {
        const char *name;
        cmdParamsFn fn;
        std::vector<std::string> words;
        uint32_t status;
        const char *port;    // -I afterwards ("-" none)
        const char *target;  // -TGT
        const char *lun;     // -LUN
    };
    // Words are taken from left to right and storing stops at the first refusal. With {"0", "512",
    // "2"}, cl_ReqHbaTgtLun stores port 0, stores target 512 but refuses it with 117, and leaves
    // the LUN at "-". A numeric word is stored even when it names no port, as "7" shows, while "x"
    // stores nothing. Where a surplus word is refused, as in {"1", "5", "6"}, no option is stored
    // at all.
    const Case cases[] = {
        {"ReqHba none", cl_ReqHba, {}, 103, "-", "-", "-"},
        {"ReqHba port", cl_ReqHba, {"2", "ignored"}, 0, "2", "-", "-"},
        {"ReqHba no number", cl_ReqHba, {"x"}, 100, "-", "-", "-"},
        {"ReqHba empty slot", cl_ReqHba, {"7"}, 100, "7", "-", "-"},
        {"OptHbaAndTgt none", cl_OptHbaAndTgt, {}, 0, "-", "-", "-"},
        {"OptHbaAndTgt both", cl_OptHbaAndTgt, {"1", "5"}, 0, "1", "5", "-"},
        {"OptHbaAndTgt three", cl_OptHbaAndTgt, {"1", "5", "6"}, 100, "-", "-", "-"},
        {"OptHbaAndTgt target 512", cl_OptHbaAndTgt, {"1", "512"}, 1, "1", "512", "-"},
        {"ReqHbaOptTgt none", cl_ReqHbaOptTgt, {}, 100, "-", "-", "-"},
        {"ReqHbaOptTgt port", cl_ReqHbaOptTgt, {"0"}, 0, "0", "-", "-"},
        {"ReqHbaOptTgt three", cl_ReqHbaOptTgt, {"0", "3", "4"}, 100, "-", "-", "-"},
        {"ReqHbaOptTgt_v2 none", cl_ReqHbaOptTgt_v2, {}, 0, "-", "-", "-"},
        {"ReqHbaOptTgt_v2 both", cl_ReqHbaOptTgt_v2, {"2", "9"}, 0, "2", "9", "-"},
        {"ReqHbaTgtOptLun none", cl_ReqHbaTgtOptLun, {}, 103, "-", "-", "-"},
        {"ReqHbaTgtOptLun port only", cl_ReqHbaTgtOptLun, {"0"}, 114, "0", "-", "-"},
        {"ReqHbaTgtOptLun bad port", cl_ReqHbaTgtOptLun, {"9", "1"}, 114, "9", "-", "-"},
        {"ReqHbaTgtOptLun target", cl_ReqHbaTgtOptLun, {"0", "1"}, 0, "0", "1", "-"},
        {"ReqHbaTgtOptLun lun", cl_ReqHbaTgtOptLun, {"0", "1", "2"}, 0, "0", "1", "2"},
        {"ReqHbaTgtOptLun four", cl_ReqHbaTgtOptLun, {"0", "1", "2", "3"}, 100, "-", "-", "-"},
        {"ReqHbaTgtOptLun target 600", cl_ReqHbaTgtOptLun, {"0", "600"}, 1, "0", "600", "-"},
        {"ReqHbaTgtLun none", cl_ReqHbaTgtLun, {}, 103, "-", "-", "-"},
        {"ReqHbaTgtLun two", cl_ReqHbaTgtLun, {"0", "1"}, 100, "-", "-", "-"},
        {"ReqHbaTgtLun bad port", cl_ReqHbaTgtLun, {"9", "1", "2"}, 113, "9", "-", "-"},
        {"ReqHbaTgtLun bad target", cl_ReqHbaTgtLun, {"0", "512", "2"}, 117, "0", "512", "-"},
        {"ReqHbaTgtLun bad lun", cl_ReqHbaTgtLun, {"0", "1", "x"}, 140, "0", "1", "-"},
        {"ReqHbaTgtLun all", cl_ReqHbaTgtLun, {"0", "1", "2"}, 0, "0", "1", "2"},
    };
    // call() empties the options before each row, so the rows are independent and can be reordered
    // or extended freely.
    for (const Case &c : cases) {
        EXPECT_EQ(call(c.fn, c.words), c.status) << c.name;
        EXPECT_EQ(number(PT_I), c.port) << c.name;
        EXPECT_EQ(number(PT_TGT), c.target) << c.name;
        EXPECT_EQ(number(PT_LUN), c.lun) << c.name;
    }
    // The capture is not cleared inside the loop, so this one comparison covers the output of all
    // the rows above.
    EXPECT_EQ(capture_.text(), "") << "only cl_OptHba explains a refusal";
}

// The table pins the length limits from both sides: a vendor word of 8 characters passes and 9
// gives 144, an alternate client word of 7 passes and 8 gives 145. The port is judged before the
// second word, so {"9", "ACME"} ends with 113.
TEST_F(ArgRequirements, BootCodeWordsAreRefusedWithTheirOwnCodes) {
    struct Case {
        cmdParamsFn fn;
        std::vector<std::string> words;
        uint32_t status;
    } const cases[] = {
        {cl_ReqVendorID, {}, 103},
        {cl_ReqVendorID, {"0"}, 100},
        {cl_ReqVendorID, {"9", "ACME"}, 113},
        {cl_ReqVendorID, {"0", "123456789"}, 144},
        {cl_ReqVendorID, {"0", "12345678"}, 0},
        {cl_ReqAltClientID, {"x", "abc"}, 113},
        {cl_ReqAltClientID, {"0", "12345678"}, 145},
        {cl_ReqAltClientID, {"0", "1234567"}, 0},
        {cl_ReqBootcodeMode, {}, 103},
        {cl_ReqBootcodeMode, {"0", "1", "2"}, 100},
        {cl_ReqBootcodeMode, {"x", "1"}, 100},  // the port's own refusal
        {cl_ReqBootcodeMode, {"9", "1"}, 113},
        {cl_ReqBootcodeMode, {"1", "9"}, 146},  // DHCP off: modes 1 and 2
        {cl_ReqBootcodeMode, {"1", "2"}, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(call(c.fn, c.words), c.status) << ::testing::PrintToString(c.words);
    }
    // Refusals in the loop may have printed, so the capture is emptied to tie the message below to
    // the non-numeric mode alone.
    capture_.clear();
    EXPECT_EQ(call(cl_ReqBootcodeMode, {"1", "one"}), 100u);
    EXPECT_NE(capture_.text().find("Suspected __BOOTCODE__ mode parameter.\n"), std::string::npos)
        << capture_.text();
}

// Goes through three table states, because the refusal text depends on how many ports were
// discovered: three ports give "0..2", one port gives "0", and an empty table gives no expected
// value at all.
TEST_F(ArgRequirements, OptionalPortNamesTheValidRangeWhenRefused) {
    EXPECT_EQ(call(cl_OptHba, {}), 0u);
    EXPECT_EQ(capture_.text(), "");
    EXPECT_EQ(call(cl_OptHba, {"9"}), 100u);
    EXPECT_EQ(capture_.text(),
              "Specified Port index: \"9\" is invalid. Expected values: 0..2 (Use -i to view more "
              "details).\n");

    // discover() also clears the capture, so the exact comparison that follows sees one message.
    discover(kOnePort);
    EXPECT_EQ(call(cl_OptHba, {"port"}), 100u);
    EXPECT_EQ(capture_.text(),
              "Specified Port index: \"port\" is invalid. Expected value: 0 (Use -i to view more "
              "details).\n");

    // The table is emptied directly here, without discover(), so the capture needs its own
    // clearing.
    HBA_cleanHBATable();
    capture_.clear();
    EXPECT_EQ(call(cl_OptHba, {"0"}), 100u);
    EXPECT_EQ(capture_.text(), "Specified Port index: \"0\" is invalid.\n");
    // Both start at 5, a value that differs from the expected -1, so the checks prove that the
    // function writes its outputs even with no ports.
    int32_t low = 5;
    int32_t high = 5;
    cl_getPortIndexRange(&low, &high);
    EXPECT_EQ(low, -1);
    EXPECT_EQ(high, -1);
}

// Checks that a refused -n request ends with the right status and leaves the port tables empty,
// also when an earlier pair of the same request had been accepted.
TEST_F(ArgRequirements, PortParameterCommandRefusesBadPairsAndLeavesNoValue) {
    // The columns are the words, the status and a piece of the expected message; an empty text
    // means that no particular message is required. The first three rows have missing or unpaired
    // words and give 116, while a bad port, name or value gives 100.
    const Case cases[] = {
        {{"-n", "0"}, 116, ""},
        {{"-n", "1", "KeepAliveTO"}, 116, ""},
        {{"-n", "1", "KeepAliveTO", "30", "Port"}, 116, ""},
        {{"-n", "9", "KeepAliveTO", "30"}, 100, ""},
        {{"-n", "1", "tgtKATO", "30"}, 100,
         "Error: Suspected parameter name (unexpected TGT prefix): tgtKATO\n"},
        {{"-n", "1", "KeepAliveTO", "30", "Hba_Alias", "x"}, 100,
         "Error: Suspected parameter name (unexpected HBA prefix): Hba_Alias\n"},
        {{"-n", "1", "NoSuchParameter", "1"}, 100, ""},
        {{"-n", "1", "KeepAliveTO", "thirty"}, 100, ""},
        {{"-n", "1", "IP_Address", "192.0.2.300"}, 100, ""},
        // Refused after it was set, and then not left behind for a later save.
        {{"-n", "0", "KeepAliveTO", "30", "LRGFRM", "on"}, 100,
         "Error: Unable to set LRGFRM for 7300 HBAs\n"},
        {{"-n", "0", "Large_Frames", "on"}, 100, "Error: Unable to set Large_Frames for 7300 HBAs\n"},
    };
    for (const Case &c : cases) {
        capture_.clear();
        const std::string label = ::testing::PrintToString(c.words);
        EXPECT_EQ(run(c.words), c.status) << label;
        if (c.text[0] != '\0') {
            EXPECT_NE(capture_.text().find(c.text), std::string::npos) << label << capture_.text();
        }
        // Compares two yes-or-no answers, so it works both ways: the "Unable to set" text must
        // appear in the rows that expect it and must be absent from the others.
        EXPECT_EQ(capture_.text().find("Unable to set") != std::string::npos,
                  std::strstr(c.text, "Unable to set") != nullptr)
            << label;
        EXPECT_TRUE(heldPortValues().empty()) << label << ::testing::PrintToString(heldPortValues());
    }
    // Names are matched exactly, so the lower-case spelling is simply unknown.
    capture_.clear();
    // The port is the 7300 again, where LRGFRM is refused with an explanation. The same word in
    // lower case gives the same status 100 but not that text.
    EXPECT_EQ(run({"-n", "0", "lrgfrm", "on"}), 100u);
    EXPECT_EQ(capture_.text().find("Unable to set"), std::string::npos) << capture_.text();
}

TEST_F(ArgRequirements, PortParameterCommandSavesAndReleasesItsValues) {
    // Two pairs in one request, for the second port of the 7330. The value 44 is looked up again
    // below on both ports of that adapter.
    EXPECT_EQ(run({"-n", "2", "KeepAliveTO", "44", "TCPDHCP", "off"}), 0u) << capture_.text();
    // Values are released after a successful save too, not just after a refusal.
    EXPECT_TRUE(heldPortValues().empty()) << ::testing::PrintToString(heldPortValues());
    // The saved value is what the port was re-read with.
    const hbaEntry_t *entry = HBA_getHBAByInst(2);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->IFW, nullptr);
    EXPECT_EQ(entry->IFW->IFW_image.DeviceInfo.keepAliveTimeout, 44);
    EXPECT_NE(HBA_getHBAByInst(1)->IFW->IFW_image.DeviceInfo.keepAliveTimeout, 44)
        << "the other port of the adapter keeps its own value";
}

// Order decides the outcome of -nh: a refused pair is reported and the next pair is still handled,
// and the status of the last pair decides whether the request goes on to the save. A name with a
// wrong prefix or length in last place also ends it with 100.
TEST_F(ArgRequirements, AdapterParameterCommandGoesOnAfterARefusedPair) {
    const hbaEntry_t *before = HBA_getHBAByInst(1);
    ASSERT_NE(before, nullptr);
    const std::string oldAlias = before->hbaParms->hbaParms.Alias;

    // The last pair is refused: its status ends the request before the save.
    EXPECT_EQ(run({"-nh", "1", "HBA_Alias", "first", "HBA_TCP_Max_Window_Size", "12"}), 100u);
    EXPECT_NE(capture_.text().find("Parameter HBA_TCP_Max_Window_Size is invalid.\n"),
              std::string::npos)
        << capture_.text();
    // HBA_Alias "first" came before the refused pair, yet the adapter still holds the old alias,
    // which was copied into a string before the run so that the comparison does not depend on the
    // entry's own memory.
    EXPECT_EQ(std::string(HBA_getHBAByInst(1)->hbaParms->hbaParms.Alias), oldAlias);
    EXPECT_TRUE(heldPortValues().empty()) << ::testing::PrintToString(heldPortValues());

    // A refused pair before a good one: reported, and the good one is saved.
    capture_.clear();
    // The same two kinds of pair in the opposite order. Size 12 is refused and reported, then
    // HBAALIAS is accepted, so the status is 0 and "rack-7" reaches the adapter.
    EXPECT_EQ(run({"-nh", "1", "HBA_TCP_Max_Window_Size", "12", "HBAALIAS", "rack-7"}), 0u)
        << capture_.text();
    EXPECT_NE(capture_.text().find("Parameter HBA_TCP_Max_Window_Size is invalid.\n"),
              std::string::npos);
    EXPECT_STREQ(HBA_getHBAByInst(1)->hbaParms->hbaParms.Alias, "rack-7");
    EXPECT_TRUE(heldPortValues().empty()) << ::testing::PrintToString(heldPortValues());

    struct {
        const char *name;
        const char *message;
    } const badNames[] = {
        {"HBA", "Error: Suspected parameter name (too short): HBA\n"},
        {"TGTX", "Error: Suspected parameter name (unexpected TGT prefix): TGTX\n"},
        {"Alias", "Error: Suspected parameter name (expecting HBA prefix): Alias\n"},
    };
    for (const auto &bad : badNames) {
        capture_.clear();
        // A good HBA_Alias pair goes first on purpose: the bad name that follows must also cause
        // that already accepted value to be released.
        EXPECT_EQ(run({"-nh", "1", "HBA_Alias", "x", bad.name, "y"}), 100u) << bad.name;
        EXPECT_NE(capture_.text().find(bad.message), std::string::npos) << capture_.text();
        EXPECT_TRUE(heldPortValues().empty()) << bad.name;
    }
    EXPECT_EQ(run({"-nh", "1", "HBA_Alias"}), 116u);
    // Still the alias from the one successful save, so none of the refused requests since then has
    // written "x".
    EXPECT_STREQ(HBA_getHBAByInst(1)->hbaParms->hbaParms.Alias, "rack-7");
}

// The 7300 adapter has no adapter-level parameters: -nh on it is refused
// before any value is kept, so nothing is saved and the adapter is not reset.
TEST_F(ArgRequirements, AdapterParameterCommandRefusesAnAdapterWithoutThem) {
    // One list has a single pair and the other has two, so the refusal is checked with an alias
    // alone and with another adapter parameter ahead of it.
    for (const std::vector<std::string> &words :
         {std::vector<std::string>{"-nh", "0", "HBA_Alias", "rack-7"},
          std::vector<std::string>{"-nh", "0", "HBA_TCP_Max_Window_Size", "32768", "HBAALIAS", "x"}}) {
        const std::string label = ::testing::PrintToString(words);
        capture_.clear();
        EXPECT_EQ(run(words), NARL_STATUS_CORE_ERR_NOT_SUPPORTED_FOR_HBA) << label;
        EXPECT_NE(capture_.text().find(
                      "Error: Unable to set HBA level parameters for DAR7300 HBAs (the adapter has "
                      "none)\n"),
                  std::string::npos)
            << label << capture_.text();
        // A reset would mean that the request had gone on to the save step, so its message must be
        // absent.
        EXPECT_EQ(capture_.text().find("Resetting HBA"), std::string::npos) << capture_.text();
        EXPECT_TRUE(heldPortValues().empty()) << label;
        // Besides the table rows, the change marks are checked: a mark left set would suggest a
        // pending change to a later save even with no value held.
        EXPECT_EQ(getHbaAliasChanged(), 0u) << label;
        EXPECT_EQ(hbaParams_checkChanges(0), 0) << label;
    }
    // The same words on the 7330 are saved.
    EXPECT_EQ(run({"-nh", "1", "HBA_Alias", "rack-7"}), 0u) << capture_.text();
    EXPECT_STREQ(HBA_getHBAByInst(1)->hbaParms->hbaParms.Alias, "rack-7");
}

// Checks the answer of commands that need no port word when the table is empty. Most give 172 with
// the notice, while -pinfo names port 0 and is refused with 100 like any other port that does not
// exist.
TEST_F(ArgRequirements, CommandsOnEveryPortSayWhenThereIsNone) {
    // Undoes the discovery made by SetUp, including the current port, which would otherwise still
    // point at a port of the removed host.
    HBA_cleanHBATable();
    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    const Case cases[] = {
        {{"-i"}, 172, "No HBAs Detected in system\n\n"},
        {{"-modelip"}, 172, "No HBAs Detected in system\n\n"},
        {{"-model"}, 172, "No HBAs Detected in system\n\n"},
        {{"-isready"}, 172, "No HBAs Detected in system\n\n"},
        {{"-mytest"}, 172, "No HBAs Detected in system\n\n"},
        {{"-c"}, 172, "No HBAs Detected in system\n\n"},
        {{"-dv", "1"}, 172, ""},  // port 0 answers, whatever the words say
        {{"-pinfo", "0"}, 100, ""},
    };
    for (const auto &c : cases) {
        capture_.clear();
        const std::string label = ::testing::PrintToString(c.words);
        EXPECT_EQ(run(c.words), c.status) << label;
        // An exact comparison, so an empty expected text means here that the command must print
        // nothing.
        EXPECT_EQ(capture_.text(), c.text) << label;
    }
}

TEST_F(ArgRequirements, ForwardersSetByNameOrKeyword) {
    // The setters below take a name and a text but no port, so the port they work on has to be
    // chosen beforehand.
    HBA_setCurrentInstance(1);
    // The short keyword KATO and the name KeepAliveTO lead to the same row, PAR_KeepAliveTO, which
    // the next check finds filled.
    EXPECT_EQ(cl_setParam("KATO", "30"), 0u);
    EXPECT_NE(HBAParam[PAR_KeepAliveTO].value, nullptr);
    // The row still holds the 30 set through KATO. Refusing "x" empties it, so the earlier
    // accepted value is lost as well and not kept as a fallback.
    EXPECT_EQ(cl_setParam("KeepAliveTO", "x"), 100u);
    EXPECT_EQ(HBAParam[PAR_KeepAliveTO].value, nullptr) << "a refused text leaves no value";
    EXPECT_EQ(cl_setSHbaParam("HBAALIAS", "a"), 0u);
    EXPECT_EQ(cl_setSHbaParam("HBA_Nothing", "a"), 100u);
    EXPECT_NE(cl_setHbaParam("-I", "1"), 0u) << "no option is settable by name";
    EXPECT_NE(cl_setHbaParam("HBA_Alias", "a"), 0u);
}

// A plain TEST without the fixture, because these two helpers work on text alone and need no
// discovered host.
TEST(ArgRequirementUtilities, DigitsAndTheStaticBuffer) {
    struct {
        const char *text;
        uint32_t status;
    } const digits[] = {{"0", 0}, {"0123", 0}, {"", 100}, {nullptr, 100},
                        {"12a", 100}, {"-1", 100}, {" 1", 100}};
    // The NULL row needs its own label, since streaming a null char pointer is not allowed.
    for (const auto &d : digits)
        EXPECT_EQ(cl_checkAllDigits(d.text), d.status) << (d.text ? d.text : "NULL");

    char *first = cl_StrToStaticBuf("reset");
    EXPECT_STREQ(first, "reset");
    const std::string longText(300, 'x');
    char *second = cl_StrToStaticBuf(longText.c_str());
    // Both calls return the same address, so the second one has overwritten "reset". A caller that
    // needs the text beyond the next call must copy it.
    EXPECT_EQ(second, first) << "one buffer for every caller";
    // The 300 characters are cut to 127 plus the terminator, without any error to the caller.
    EXPECT_EQ(std::strlen(second), 127u);
    EXPECT_STREQ(cl_StrToStaticBuf(nullptr), "");
}

}  // namespace
