// -tc (a persistent target's parameters by name) against a port of the
// software adapter whose flash holds disabled target entries (never logged
// in, so no network is involved), run through the argument parser as the
// command line runs it: every refusal of its words with its text and
// status, a change written to the adapter and seen on a fresh read, and
// values that are refused, fail to apply or were left by an earlier request
// never reaching the adapter.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/arg_requirements.h"
#include "cli/cli_request_support.h"
#include "cli/command_table.h"
#include "cli/option_table.h"
#include "core/config_file.h"
#include "framework/arg_parser.h"
#include "hba/discovery.h"
#include "hba/hba_param_table.h"
#include "hba/param_prompts.h"
#include "hba/port_content_hooks.h"
#include "hba/port_table.h"
#include "narl/narl.h"
#include "os/os_test_hooks.h"
#include "support/run_process.h"
#include "support/trace_capture.h"
#include "targets/port_model_hooks.h"
#include "targets/target_params.h"
#include "targets/target_table.h"
#include "xrm/xrm.h"
#include "xrm/xrm_control.h"

namespace {

using namespace clirequest;

constexpr char kHost[] = R"({"adapters": [
  {"family": "7330", "serial": "DA75001201",
   "ports": [{"ipv4": "192.0.2.71"}, {"ipv4": "192.0.2.72"}]}]})";
constexpr char kName[] = "iqn.2026-12.test.tc:two";
constexpr uint32_t kTarget = 2;
constexpr uint16_t kTcpPort = 3260;

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

class TargetConfigCommand : public ::testing::Test {
protected:
    void SetUp() override {
        cfg_get_record()->traceConsole.value = 1;  // errors and warnings are captured too
        oss_test::forceAdmin(1);
        TGT_installPortModelHooks();
        initAllCmdTbl();
        xrm::control::useStateDir(dir_ + "/state");
        xrm::control::useHostText(kHost);
        writeDisabledTarget(kTarget);
        rediscover();
        capture_.clear();
    }
    void TearDown() override {
        paramTableFreeRequestValues();
        TGT_releaseParamValues();
        HBA_cleanHBATable();
        HBA_setCurrentInstance(HBA_NO_INSTANCE);
        HBA_setTargetLoader(nullptr);
        HBA_setTargetSlotFinder(nullptr);
        oss_test::forceAdmin(-1);
        xrm::control::clearFaults();
        xrm::control::useEnvironment();
    }

    // A disabled IPv4 entry in port 0's flash at index.
    static void writeDisabledTarget(uint32_t index) {
        XRMGT_HANDLE device = 0;
        ASSERT_EQ(XROpenDeviceiSCSI(0, &device), XRMGT_NONE);
        DEVICEENTRYISCSI e{};
        ASSERT_EQ(XRGetDefaultDDBEntry(device, &e, 0), XRMGT_NONE);
        ASSERT_EQ(inet_pton(AF_INET, "192.0.2.80", e.EntryInfo.IPAddr.IPAddress), 1);
        e.EntryInfo.IPAddr.Type = XRMGT_IPV4_TYPE;
        e.DeviceInfo.portNumber = kTcpPort;
        std::strncpy(e.EntryInfo.iSCSIName, kName, sizeof e.EntryInfo.iSCSIName - 1);
        e.Options = static_cast<uint16_t>(e.Options | XRM_DDB_OPT_DISABLED);
        e.DeviceState = XRM_DDB_STATE_NO_SESSION;
        EXPECT_EQ(XRSetDDBEntry(device, &e, index), XRMGT_NONE);
        XRCloseDeviceiSCSI(device);
    }

    static void rediscover() {
        HBA_cleanHBATable();
        ASSERT_EQ(HBA_initHBATable(), 0u);
        ASSERT_NE(HBA_getHBAByInst(0), nullptr);
    }

    // The target's entry as the adapter holds it now, read by a handle of
    // the test's own.
    static DEVICEENTRYISCSI onAdapter(uint32_t index = kTarget) {
        DEVICEENTRYISCSI e{};
        XRMGT_HANDLE device = 0;
        EXPECT_EQ(XROpenDeviceiSCSI(0, &device), XRMGT_NONE);
        EXPECT_EQ(XRGetDDBEntry(device, &e, index), XRMGT_NONE);
        XRCloseDeviceiSCSI(device);
        return e;
    }
    static std::string rowOf(const DEVICEENTRYISCSI &e, uint32_t row) {
        char text[HBA_VALUE_TEXT_SIZE] = {};
        EXPECT_EQ(TGT_rowText(row, &e, nullptr, text), 0u) << row;
        return text;
    }

    static std::vector<std::string> heldTargetRows() { return heldRows(TGTParam, TGT_PARAM_ROWS); }

    testsupport::TraceCapture capture_;
    testsupport::TempDir scratch_;  // the test's own folder, removed after TearDown
    const std::string dir_ = scratch_.path().string();
};

TEST_F(TargetConfigCommand, RefusedWordsGiveTheirTextAndStatusAndChangeNothing) {
    const std::string before = rowOf(onAdapter(), TGT_ROW_KEEP_ALIVE_TIMEOUT);
    const Case cases[] = {
        // the port, the target and whole pairs
        {{"-tc"}, NARL_STATUS_CORE_ERR_NO_PAIR, ""},
        {{"-tc", "0", "2"}, NARL_STATUS_CORE_ERR_NO_PAIR, ""},
        {{"-tc", "0", "2", "TGTKATO"}, NARL_STATUS_CORE_ERR_NO_PAIR, ""},
        {{"-tc", "0", "2", "TGTKATO", "30", "TGTPORT"}, NARL_STATUS_CORE_ERR_NO_PAIR, ""},
        // the port
        {{"-tc", "x", "2", "TGTKATO", "30"}, NARL_STATUS_CORE_ERR_INV,
         "Suspected hba instance: x\n"},
        {{"-tc", "0x1", "2", "TGTKATO", "30"}, NARL_STATUS_CORE_ERR_INV,
         "Suspected hba instance: 0x1\n"},
        {{"-tc", "9", "2", "TGTKATO", "30"}, NARL_STATUS_CORE_ERR_NO_HBA,
         "Suspected hba instance: 9\n"},
        // the target
        {{"-tc", "0", "two", "TGTKATO", "30"}, NARL_STATUS_CORE_ERR_INV,
         "Suspected target instance: two\n"},
        {{"-tc", "0", "2x", "TGTKATO", "30"}, NARL_STATUS_CORE_ERR_INV,
         "Suspected target instance: 2x\n"},
        {{"-tc", "0", "512", "TGTKATO", "30"}, NARL_STATUS_CORE_ERR_INV, ""},
        {{"-tc", "0", "5", "TGTKATO", "30"}, NARL_STATUS_CORE_ERR_INV,
         "No persistent targets to display for hba instance 0.\n"},
        {{"-tc", "1", "2", "TGTKATO", "30"}, NARL_STATUS_CORE_ERR_INV,
         "No persistent targets to display for hba instance 1.\n"},
        // the names
        {{"-tc", "0", "2", "KATO", "30"}, NARL_STATUS_CORE_ERR_INV,
         "Suspected parameter name (no TGT prefix): KATO\n"},
        {{"-tc", "0", "2", "TGT", "30"}, NARL_STATUS_CORE_ERR_INV,
         "Suspected parameter name (no TGT prefix): TGT\n"},
        {{"-tc", "0", "2", "TGTKATO", "31", "HBAKATO", "30"}, NARL_STATUS_CORE_ERR_INV,
         "Suspected parameter name (no TGT prefix): HBAKATO\n"},
        // the last pair's value is refused
        {{"-tc", "0", "2", "TGTPORT", "32a0"}, NARL_STATUS_CORE_ERR_INV, ""},
        {{"-tc", "0", "2", "TGTKATO", "31", "TGTKATO", "70000"}, NARL_STATUS_CORE_ERR_INV, ""},
        {{"-tc", "0", "2", "TGTKATO", "31", "TGTNOSUCH", "1"}, NARL_STATUS_CORE_ERR_INV, ""},
    };
    for (const Case &c : cases) {
        expectRequestCase(c, capture_);
        const std::string label = ::testing::PrintToString(c.words);
        EXPECT_EQ(heldTargetRows(), std::vector<std::string>{}) << label;
        EXPECT_FALSE(has(capture_.text(), "Done with saving")) << label << "\n" << capture_.text();
    }
    const DEVICEENTRYISCSI after = onAdapter();
    EXPECT_EQ(static_cast<int>(after.DeviceInfo.portNumber), kTcpPort);
    EXPECT_EQ(rowOf(after, TGT_ROW_KEEP_ALIVE_TIMEOUT), before);
}

TEST_F(TargetConfigCommand, AChangeIsSavedToTheAdapterAndSeenOnAFreshRead) {
    EXPECT_EQ(run({"-tc", "0", "2", "TGTKATO", "30", "TGTPORT", "3270"}), 0u) << capture_.text();
    EXPECT_TRUE(has(capture_.text(), kName)) << "the target is shown\n" << capture_.text();
    EXPECT_EQ(heldTargetRows(), std::vector<std::string>{});
    const DEVICEENTRYISCSI saved = onAdapter();
    EXPECT_EQ(static_cast<int>(saved.DeviceInfo.portNumber), 3270);
    EXPECT_EQ(rowOf(saved, TGT_ROW_KEEP_ALIVE_TIMEOUT), "30");
    EXPECT_STREQ(saved.EntryInfo.iSCSIName, kName);

    rediscover();
    ASSERT_EQ(HBA_LoadDDBs(0, 'f'), 0u);
    const DEVICEENTRYISCSI *reread = HBA_getHBAByInst(0)->TgtTbl[kTarget].dev;
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(static_cast<int>(reread->DeviceInfo.portNumber), 3270);
    EXPECT_EQ(rowOf(*reread, TGT_ROW_KEEP_ALIVE_TIMEOUT), "30");
}

TEST_F(TargetConfigCommand, ARefusedValueAmongGoodOnesIsNeverWritten) {
    // The pairs are taken best effort: the status is that of the last one,
    // and the refused port is not written as 0.
    EXPECT_EQ(run({"-tc", "0", "2", "TGTPORT", "32a0", "TGTKATO", "30"}), 0u) << capture_.text();
    const DEVICEENTRYISCSI saved = onAdapter();
    EXPECT_EQ(static_cast<int>(saved.DeviceInfo.portNumber), kTcpPort);
    EXPECT_EQ(rowOf(saved, TGT_ROW_KEEP_ALIVE_TIMEOUT), "30");
}

TEST_F(TargetConfigCommand, ValuesLeftByAnEarlierRequestDoNotReachTheTarget) {
    // What a failed add or a CHAP link could leave in the target rows.
    ASSERT_EQ(cl_setTgtParam("TGTINAME", "iqn.2026-12.test.tc:stale"), 0u);
    ASSERT_EQ(cl_setTgtParam("TGTPORT", "3999"), 0u);
    EXPECT_EQ(run({"-tc", "0", "2", "TGTKATO", "30"}), 0u) << capture_.text();
    const DEVICEENTRYISCSI saved = onAdapter();
    EXPECT_STREQ(saved.EntryInfo.iSCSIName, kName);
    EXPECT_EQ(static_cast<int>(saved.DeviceInfo.portNumber), kTcpPort);
    EXPECT_EQ(rowOf(saved, TGT_ROW_KEEP_ALIVE_TIMEOUT), "30");
}

TEST_F(TargetConfigCommand, AFailedApplyOrSaveIsReportedAndLeavesTheTargetAsItWas) {
    const std::string before = rowOf(onAdapter(), TGT_ROW_KEEP_ALIVE_TIMEOUT);
    // The flow label is written after the keep-alive row and cannot be
    // written into an IPv4 entry.
    EXPECT_EQ(run({"-tc", "0", "2", "TGTKATO", "45", "TGTFLWLBL", "0x12345"}),
              NARL_STATUS_CORE_ERR_NOT_SUPPORTED)
        << capture_.text();
    EXPECT_TRUE(has(capture_.text(), "Error translating value. Entered.")) << capture_.text();
    EXPECT_EQ(heldTargetRows(), std::vector<std::string>{});
    EXPECT_EQ(rowOf(onAdapter(), TGT_ROW_KEEP_ALIVE_TIMEOUT), before);
    // Nothing of the failed apply is left for a later save of the port.
    const DEVICEENTRYISCSI *inMemory = HBA_getHBAByInst(0)->TgtTbl[kTarget].dev;
    ASSERT_NE(inMemory, nullptr);
    EXPECT_EQ(rowOf(*inMemory, TGT_ROW_KEEP_ALIVE_TIMEOUT), before);
    EXPECT_EQ(HBA_getHBAByInst(0)->TgtTbl[kTarget].modified, 0u);

    // The adapter refuses the write.
    xrm::control::injectFault("XRSetDDBEntry", -1, XRMGT_FAILED, -1);
    capture_.clear();
    EXPECT_NE(run({"-tc", "0", "2", "TGTKATO", "45"}), 0u) << capture_.text();
    xrm::control::clearFaults();
    EXPECT_EQ(heldTargetRows(), std::vector<std::string>{});
    EXPECT_EQ(rowOf(onAdapter(), TGT_ROW_KEEP_ALIVE_TIMEOUT), before);
}

}  // namespace
