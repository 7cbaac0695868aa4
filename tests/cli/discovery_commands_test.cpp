// The send-target and discovered-target commands of the command line on the
// built-in host: every refusal of their words with its status and text, the
// target rows a refusal leaves (none), and a CHAP entry number that matches
// no entry of the port, which refuses the add with nothing added. The host
// files live in the test's own program folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_request_support.h"
#include "cli/command_table.h"
#include "cli/discovery_commands.h"
#include "cli/option_table.h"
#include "core/startup_state.h"
#include "framework/arg_parser.h"
#include "hba/screens_test_support.h"
#include "os/os_test_hooks.h"
#include "targets/chap_params.h"
#include "targets/host_target_files.h"
#include "targets/host_target_lists.h"
#include "targets/port_model_hooks.h"
#include "targets/send_targets.h"
#include "targets/target_params.h"

namespace {

using namespace screentest;
using namespace clirequest;

// Both the refusal hook of the fixture and the CHAP test judge the shared target parameter table
// through this one check, so they agree on what counts as an empty row.
bool targetRowsEmpty() { return rowsEmpty(TGTParam, TGT_PARAM_ROWS); }

class DiscoveryCommandsTest : public RequestCaseTest {
protected:
    // The order matters: the program path is set before set_tavex_path() runs, and the option
    // source is in place before discovery, so the host files are looked for in this test's folder
    // and not beside the real test binary.
    void SetUp() override {
        ScreenTest::SetUp();
        // mkdtemp overwrites the six X characters in place, which is why it gets the string's own
        // writable buffer; afterwards pattern holds the real folder name.
        std::string pattern = testing::TempDir() + "discovery-commands-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        programDir_ = pattern;
        oss_test::resetProgramFilePathDecision();
        oss_test::setExecutablePath(programDir_ + "/tavex");
        set_tavex_path();
        TGT_installPortModelHooks();
        initAllCmdTbl();
        paramTableFreeRequestValues();
        // The discovered-target code reads its options through these callbacks. Each one asks the
        // option table at the time of the call, so a value parsed later by run() is still seen.
        HBATGTDISCO_OptionSource source{};
        source.chapEntry = [](uint32_t *value) { return optionNumber(PT_CE, value); };
        source.targetNumber = [](uint32_t *value) { return optionNumber(PT_TGT, value); };
        source.ipText = []() { return optionText(PT_IP); };
        hbaTgtDisco_setOptionSource(source);
        discoverBuiltIn();
    }
    // Row values are released and the callbacks emptied while the table and the folder still
    // exist; the folder goes last. The program path is process-wide and has to be put back for the
    // tests that follow.
    void TearDown() override {
        TGT_releaseParamValues();
        hbaChap_releaseParamValues();
        hbaTgtDisco_setOptionSource({});
        paramTableFreeRequestValues();
        ScreenTest::TearDown();
        clear_tavex_path();
        oss_test::setExecutablePath("");
        oss_test::resetProgramFilePathDecision();
        std::error_code ignored;
        // The error_code overload does not throw when removal fails, so a leftover folder cannot
        // turn a passing test into a failing one.
        std::filesystem::remove_all(programDir_, ignored);
    }

    void expectRefusalLeftNothing() override {
        EXPECT_TRUE(targetRowsEmpty()) << "a refusal leaves no row value";
    }
    void releaseCase() override { TGT_releaseParamValues(); }

    std::string programDir_;
};

TEST_F(DiscoveryCommandsTest, AddSendTargetRefusesPortAddressChapEntryAndBidiWords) {
    // Each case gives the words, the expected status and, where one is pinned, the text. The CHAP
    // number's upper limit depends on the port: 129 is refused on port 0, while 512 is accepted on
    // port 2. A word that is no number gives 100, a number out of range gives
    // NARL_STATUS_INTERNAL_FAILED.
    expectCases(cl_add_send_target_params,
                {{{}, NARL_STATUS_CORE_ERR_NO_HBA, "No HBA was specified.\n"},
                 {{"0"}, 100, "No IPAddress was specified.\n"},
                 {{"0", "10.1.1.1", "1", "on", "x"}, 100,
                  "Number of parameters (5) out of range.\n"},
                 {{"9", "10.1.1.1"}, 100, nullptr},
                 {{"p", "10.1.1.1"}, 100, nullptr},
                 {{"0", "10.1.1"}, 136, nullptr},
                 {{"0", "not-an-address"}, 136, nullptr},
                 {{"0", "10.1.1.1", "c"}, 100, nullptr},
                 {{"0", "10.1.1.1", "129"}, NARL_STATUS_INTERNAL_FAILED, nullptr},
                 {{"0", "10.1.1.1", "1", "maybe"}, 100, nullptr},
                 {{"0", "10.1.1.1"}, 0, nullptr},
                 {{"0", "10.1.1.1", "0"}, 0, nullptr},
                 {{"2", "10.1.1.1", "512", "off"}, 0, nullptr},
                 {{"0", "10.1.1.1", "1", "on"}, 0, nullptr}});
}

TEST_F(DiscoveryCommandsTest, NumberedTargetCommandsRefuseTheirWords) {
    // The three word checks share one table because they refuse alike. Target 1 passes here
    // although no target was added: the words are judged by form and range, and 512 is already too
    // high. Whether a number names a list entry is settled when the command runs, as the last test
    // shows.
    for (auto params : {cl_rem_send_target_params, cl_redisco_target_params,
                        cl_disco_target_params}) {
        expectCases(params, {{{}, NARL_STATUS_CORE_ERR_NO_HBA, "No HBA was specified.\n"},
                             {{"0"}, 100, "No Target was specified.\n"},
                             {{"0", "1", "2"}, 100, "Number of parameters (3) out of range.\n"},
                             {{"9", "1"}, 100, nullptr},
                             {{"0", "t"}, 100, nullptr},
                             {{"0", "512"}, NARL_STATUS_INTERNAL_FAILED, nullptr},
                             {{"0", "1"}, 0, nullptr}});
    }
}

// A missing port and a port that does not exist have different statuses: no word gives the no-HBA
// status, while 9, beyond the four slots of the built-in host, gives 100.
TEST_F(DiscoveryCommandsTest, PortOnlyCommandsRequireAPort) {
    for (const char *command : {"-stdsp", "-strema", "-dtdsp", "-dtdspa", "-dtrema", "-dtlia"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(run({command}), NARL_STATUS_CORE_ERR_NO_HBA);
        EXPECT_EQ(run({command, "9"}), 100u);
    }
}

TEST_F(DiscoveryCommandsTest, AChapEntryNumberThatMatchesNoEntryRefusesTheAdd) {
    // The built-in port 0 holds no user CHAP entry: number 3 names nothing.
    clear();
    // Number 3 is within the range the word check allows, so the refusal comes from the later
    // lookup in the port's CHAP entries.
    EXPECT_EQ(run({"-stadd", "0", "10.1.1.1", "3"}), NARL_STATUS_CORE_ERR_INV_CHAP);
    const std::string shown = take();
    EXPECT_TRUE(contains(shown, "Failed to add a send target.\n"));
    EXPECT_FALSE(contains(shown, "Successfully added"));
    // Neither the list in memory nor the file on disk may exist after the refusal; checking just
    // one would miss an add that was half undone.
    EXPECT_EQ(port(0).sendTargets, nullptr);
    EXPECT_FALSE(std::filesystem::exists(programDir_ + "/" + HBATGT_SEND_TARGETS_FILE));
    EXPECT_TRUE(targetRowsEmpty());
}

TEST_F(DiscoveryCommandsTest, EmptyListsAreShownAndRewrittenEmpty) {
    // Showing, removing all or rewriting an empty list is a success, not an error, and it leaves
    // the list pointers null.
    EXPECT_EQ(run({"-stdsp", "0"}), 0u);
    EXPECT_EQ(run({"-dtdsp", "0"}), 0u);
    EXPECT_EQ(run({"-dtrema", "0"}), 0u);
    EXPECT_EQ(run({"-strema", "0"}), 0u);
    EXPECT_EQ(run({"-dtlia", "0"}), 0u);
    EXPECT_EQ(port(0).discoTargets, nullptr);
    EXPECT_EQ(port(0).sendTargets, nullptr);
    // Numbers in empty lists are refused.
    EXPECT_NE(run({"-dtrem", "0", "1"}), 0u);
    // Any status but 0 is accepted for a number in an empty list; the exact code is not pinned
    // here.
    EXPECT_NE(run({"-dtdupd", "0", "1"}), 0u);
    EXPECT_NE(run({"-strd", "0", "1"}), 0u);
}

}  // namespace
