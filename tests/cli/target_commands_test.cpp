// The target and LUN commands against ports discovered on the software
// adapter, run through the argument parser as the command line runs them:
// every refusal of their positional words with its text and status, the
// displays of ports without targets, and an add that fails after setting
// the target's rows leaves none of them to a later request.
#include "cli/target_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_request_support.h"
#include "cli/command_table.h"
#include "cli/option_table.h"
#include "core/config_file.h"
#include "framework/arg_parser.h"
#include "hba/discovery.h"
#include "hba/hba_param_table.h"
#include "hba/port_table.h"
#include "os/os_test_hooks.h"
#include "support/run_process.h"
#include "support/trace_capture.h"
#include "targets/target_params.h"
#include "xrm/xrm.h"
#include "xrm/xrm_control.h"

namespace {

using namespace clirequest;

// Slot 0: a one-port 7300 adapter; slots 1 and 2: a two-port 7330. Slot 3:
// a 7330 port without an IPv4 address, which takes no IPv4 target.
constexpr char kHost[] = R"({"adapters": [
  {"family": "7300", "serial": "DA73000901", "ports": [{"ipv4": "192.0.2.50"}]},
  {"family": "7330", "serial": "DA75000901",
   "ports": [{"ipv4": "192.0.2.51"}, {"ipv4": "192.0.2.52"}]},
  {"family": "7330", "serial": "DA75000902", "ports": [{"ipv4": "0.0.0.0"}]}]})";

class TargetCommands : public ::testing::Test {
protected:
    void SetUp() override {
        cfg_get_record()->traceConsole.value = 1;  // errors and warnings are captured too
        initAllCmdTbl();
        discover(kHost);
        ASSERT_NE(HBA_getHBAByInst(3), nullptr);
    }

    // Each host keeps its flash in a state folder of its own.
    void discover(const char *host) {
        HBA_cleanHBATable();
        xrm::control::useStateDir(dir_ + "/state" + std::to_string(++hosts_));
        xrm::control::useHostText(host);
        ASSERT_EQ(HBA_initHBATable(), 0u);
        ASSERT_NE(HBA_getHBAByInst(0), nullptr);
        capture_.clear();
    }
    void TearDown() override {
        paramTableFreeRequestValues();
        HBA_releasePortParamValues();
        TGT_releaseParamValues();
        HBA_cleanHBATable();
        HBA_setCurrentInstance(HBA_NO_INSTANCE);
        xrm::control::useEnvironment();
    }

    static std::vector<std::string> heldTargetRows() { return heldRows(TGTParam, TGT_PARAM_ROWS); }

    static int occupiedSlots(uint32_t inst) {
        const hbaEntry_t *entry = HBA_getHBAByInst(inst);
        int count = 0;
        if (entry == nullptr || entry->TgtTbl == nullptr) return count;
        for (uint32_t i = 0; i < HBA_MAX_TARGETS; ++i)
            if (entry->TgtTbl[i].dev != nullptr && entry->TgtTbl[i].dev->DeviceState != 0) ++count;
        return count;
    }

    testsupport::TraceCapture capture_;
    testsupport::TempDir scratch_;  // the test's own folder, removed after TearDown
    const std::string dir_ = scratch_.path().string();
    int hosts_ = 0;
};

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

TEST_F(TargetCommands, RefusedWordsGiveTheirTextAndStatus) {
    const Case cases[] = {
        // port target, exactly
        {{"-pb"}, 100, ""},
        {{"-pb", "1"}, 100, ""},
        {{"-pb", "1", "70", "71"}, 100, ""},
        {{"-pb", "x", "70"}, 100, ""},
        {{"-pb", "7", "70"}, 100, ""},
        {{"-pb", "1", "seventy"}, 100, ""},
        {{"-pb", "1", "512"}, 1, ""},
        {{"-pu"}, 100, ""},
        {{"-pu", "2"}, 100, ""},
        {{"-pu", "9", "3"}, 100, ""},
        {{"-pu", "2", "600"}, 1, ""},
        // disable and enable name what is missing
        {{"-pdt"}, 103, "No HBA was specified.\n"},
        {{"-pdt", "1"}, 100, "No TargetID was specified.\n"},
        {{"-pdt", "1", "2", "3"}, 100, "Number of parameters (3) out of range.\n"},
        {{"-pdt", "8", "2"}, 100, ""},
        {{"-pdt", "1", "999"}, 1, ""},
        {{"-pet"}, 103, "No HBA was specified.\n"},
        {{"-pet", "0"}, 100, "No TargetID was specified.\n"},
        {{"-pet", "0", "2", "3", "4"}, 100, "Number of parameters (4) out of range.\n"},
        {{"-pet", "x", "2"}, 100, ""},
        // port address, exactly; the address's own refusal
        {{"-pa"}, 100, ""},
        {{"-pa", "0"}, 100, ""},
        {{"-pa", "0", "192.0.2.9", "extra"}, 100, ""},
        {{"-pa", "5", "192.0.2.9"}, 100, ""},
        {{"-pa", "0", "192.0.2.300"}, 136, ""},
        {{"-pa", "3", "192.0.2.9"}, 100, "IP settings must be configured prior to adding a target.\n"},
        // all ports
        {{"-px"}, 103, ""},
        {{"-px", "6"}, 100, ""},
        {{"-pad"}, 103, ""},
        {{"-pad", "x"}, 100, ""},
        // LUNs: port target [lun]
        {{"-l"}, 103, ""},
        {{"-l", "0"}, 114, ""},
        {{"-l", "9", "1"}, 114, ""},
        {{"-l", "0", "1", "2", "3"}, 100, ""},
        {{"-l", "0", "512"}, 1, ""},
        {{"-la", "0", "1"}, 100, ""},
        {{"-la", "9"}, 100,
         "Specified Port index: \"9\" is invalid. Expected values: 0..3 (Use -i to view more "
         "details).\n"},
        // displays with [port [target]] or [port]
        {{"-t", "0", "1", "2"}, 100, ""},
        {{"-t", "9"}, 100, ""},
        {{"-tp", "0", "1", "2"}, 100, ""},
        {{"-tp", "1", "x"}, 100, ""},
        {{"-ps", "0", "1", "2"}, 100, ""},
        {{"-ps", "x"}, 100, ""},
        {{"-ts", "1", "2", "3"}, 100, ""},
        {{"-ts", "1", "512"}, 1, ""},
        {{"-tb", "1", "2", "3"}, 100, ""},
        {{"-tds1", "9"}, 100, ""},
        {{"-tf", "0", "1"}, 100, ""},
        {{"-tf", "9"}, 100, ""},
        {{"-tr", "1", "2"}, 100, ""},
        {{"-tr", "one"}, 100, ""},
    };
    for (const Case &c : cases) {
        expectRequestCase(c, capture_);
        const std::string label = ::testing::PrintToString(c.words);
        EXPECT_FALSE(has(capture_.text(), "*** ")) << label << ": no display ran\n" << capture_.text();
    }
}

TEST_F(TargetCommands, PortsWithoutTargetsAreShownAsEmpty) {
    struct Case {
        std::vector<std::string> words;
        uint32_t status;
        std::vector<std::string> texts;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {{"-ts", "1"}, 0, {"inst 1 No targets to display\n"}, {"inst 0 ", "inst 2 "}},
        {{"-ts"},
         0,
         {"inst 0 No targets to display\n", "inst 1 No targets to display\n",
          "inst 3 No targets to display\n"},
         {}},
        {{"-la", "2"}, 0, {"inst 2 Targets:\n", "inst 2 No targets to display\n"}, {"inst 1 "}},
        {{"-la"}, 0, {"inst 0 Targets:\n", "inst 3 No targets to display\n"}, {}},
        {{"-tf", "2"}, 0, {"\ninst 2 *** Target(s) from Flash ***\n"}, {"inst 1 "}},
        {{"-tr"}, 0, {"\ninst 0 *** Target(s) from Flash ***\n", "\ninst 3 *** Target(s) from Flash ***\n"}, {}},
        {{"-tb", "1"}, 112, {"\ninst 1 *** Bootable Target(s) ***\n"}, {"inst 0 "}},
        {{"-tds1"}, 0, {"\ninst 0 *** Bootable Target(s) ***\n", "\ninst 3 *** Bootable Target(s) ***\n"}, {}},
        {{"-tp", "1"}, 0, {"\ninst 1 *** Target(s) from FLASH ***\n"}, {"inst 0 "}},
        {{"-t", "2"}, 0, {"\ninst 2 *** Target Properties ***\n"}, {"inst 1 "}},
        // Without a port, target 0 of each port while the display answers 0: the
        // first port has none, so the command stops there.
        {{"-t"}, 100, {"\ninst 0 *** Target Properties ***\n"}, {"inst 1 "}},
    };
    for (const Case &c : cases) {
        const std::string label = ::testing::PrintToString(c.words);
        capture_.clear();
        EXPECT_EQ(run(c.words), c.status) << label;
        for (const std::string &text : c.texts)
            EXPECT_TRUE(has(capture_.text(), text)) << label << ": " << text << "\n" << capture_.text();
        for (const std::string &text : c.absent)
            EXPECT_FALSE(has(capture_.text(), text)) << label << ": " << text << "\n" << capture_.text();
    }
}

TEST_F(TargetCommands, AFailedAddLeavesNoTargetRowForTheNextRequest) {
    // Port 3 has no IPv4 address: the add is refused after the address, the
    // TCP port and the name were set.
    EXPECT_EQ(run({"-pa", "3", "192.0.2.9", "-PORT", "3261", "-INAME", "iqn.2026-12.test:left"}),
              100u);
    EXPECT_EQ(heldTargetRows(), std::vector<std::string>{});
    // A refused name after a good address leaves nothing either.
    EXPECT_NE(run({"-pa", "0", "192.0.2.9", "-INAME", std::string(300, 'n')}), 0u);
    EXPECT_EQ(heldTargetRows(), std::vector<std::string>{});
    EXPECT_EQ(occupiedSlots(0), 0);
    EXPECT_EQ(occupiedSlots(3), 0);
}

TEST_F(TargetCommands, WithoutTheDriversTargetFeaturesTheGatedCommandsDoNothing) {
    // Every driver feature but getting (0x10) and setting (0x20) targets.
    discover(R"({"adapters": [{"family": "7330", "serial": "DA75000903",
                 "ports": [{"ipv4": "192.0.2.53"}]}],
                 "driverFeatures": {"maskActive": 1, "supported1": "0x774e"}})");
    const char *const refusal = "Feature not supported for this operating system version.\n";
    const std::vector<std::string> gated[] = {
        {"-t", "0"}, {"-t"}, {"-pad", "0"}, {"-pb", "0", "70"}, {"-pu", "0", "2"},
        {"-pdt", "0", "2"}, {"-pet", "0", "2"},
    };
    for (const auto &words : gated) {
        const std::string label = ::testing::PrintToString(words);
        capture_.clear();
        EXPECT_EQ(run(words), 0u) << label;
        EXPECT_TRUE(has(capture_.text(), refusal)) << label << "\n" << capture_.text();
        EXPECT_FALSE(has(capture_.text(), "***")) << label << "\n" << capture_.text();
    }
    // The flash view has no gate.
    capture_.clear();
    EXPECT_EQ(run({"-tp", "0"}), 0u);
    EXPECT_TRUE(has(capture_.text(), "\ninst 0 *** Target(s) from FLASH ***\n")) << capture_.text();
    EXPECT_FALSE(has(capture_.text(), refusal)) << capture_.text();
}

}  // namespace
