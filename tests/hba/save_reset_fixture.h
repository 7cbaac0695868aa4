// Test support for saving against the software adapter: a fixture with a
// state folder of the test's own on the built-in host (or a host given as
// text), console input fed from a text, the console captured, sleeps
// recorded and the management library's own call trace, and helpers that
// change a port as the editors do and read back what the adapter holds.
// The port model's save tests and the settings' factory-defaults tests
// share it.
#ifndef NARL_TESTS_HBA_SAVE_RESET_FIXTURE_H
#define NARL_TESTS_HBA_SAVE_RESET_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/config_file.h"
#include "core/session_modes.h"
#include "core/startup_state.h"
#include "hba/adapter_wide_params.h"
#include "hba/discovery.h"
#include "hba/hba_param_table.h"
#include "hba/port_table.h"
#include "hba/save_reset.h"
#include "hba_test_support.h"
#include "os/os_test_hooks.h"
#include "support/console_input.h"
#include "support/library_environment.h"
#include "support/trace_capture.h"
#include "support/xrm_call_log.h"
#include "xrm/xrm_control.h"

namespace savetest {

using hbatest::config;

// One 7300 port: no ACB and no iSNS, so every change is an image write.
inline constexpr char kHost7300[] = R"({"adapters": [{"family": "7300", "serial": "DA73000501",
  "ports": [{"ipv4": "192.0.2.30", "subnetMask": "255.255.255.0", "gateway": "192.0.2.1"}]}]})";

// The built-in host: slots 0 and 1 are the two ports of a 7330 adapter
// (192.0.2.10 and .11), slots 2 and 3 those of a K7Q adapter.
inline constexpr char kNewAddress[] = "192.0.2.77";

inline std::string ipv4(const XRMGT_IP_ADDR &address) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address.IPAddress[0], address.IPAddress[1],
                  address.IPAddress[2], address.IPAddress[3]);
    return text;
}

// What the adapter holds for an instance, read through a handle of its own.
struct AdapterView {
    INITFW flash{};          // the image in flash
    HBAISCSIPORTAL portal{}; // the running port
    HBALEVELPARAMS level{};
    uint16_t link = 0;
};

inline AdapterView readAdapter(uint32_t instance) {
    AdapterView view;
    XRMGT_HANDLE h = 0;
    EXPECT_EQ(XROpenDeviceiSCSI(instance, &h), XRMGT_NONE);
    HBAISCSINODE node{};
    EXPECT_EQ(XRGetHbaDeviceNodePropertyiSCSI(h, &node), XRMGT_NONE);
    EXPECT_EQ(XRGetHbaDevicePortalPropertyiSCSI(h, node.PortNumber, &view.portal), XRMGT_NONE);
    EXPECT_EQ(XRGetInitFW(h, &view.flash), XRMGT_NONE);
    XRGetHBALevelParams(h, &view.level);
    XRGetAutoNegFlowCntlLinkSpd(h, &view.link);
    XRCloseDeviceiSCSI(h);
    return view;
}

using CallLog = testsupport::XrmCallLog;

inline std::string joined(const std::vector<std::string> &items) {
    std::string text;
    for (const std::string &item : items) text += item + "; ";
    return text;
}

// Sets a port parameter and applies the table to the port, as an editor does.
inline void change(uint32_t inst, const char *row, const char *text) {
    HBA_setCurrentInstance(inst);
    ASSERT_EQ(paramSetByName(HBAParam, row, text), 0u) << row << "=" << text;
    ASSERT_EQ(ParamsToIFW(HBAParam, inst), 0u) << row;
    HBA_releasePortParamValues();
}
inline void changeAdapterWide(uint32_t inst, const char *row, const char *text) {
    HBA_setCurrentInstance(inst);
    ASSERT_EQ(paramSetByName(SHBAParam, row, text), 0u) << row << "=" << text;
    ASSERT_EQ(SHBAParamsToHbaParams(SHBAParam, inst), 0u) << row;
    HBA_releasePortParamValues();
}

class SaveResetTest : public ::testing::Test {
protected:
    SaveResetTest() { config().traceConsole.value = 1; }

    void SetUp() override {
        std::string pattern = testsupport::baseStateDir() + "/save-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        xrm::control::useStateDir(dir_);
        xrm::control::useBuiltInHost();
        hbatest::forgetModel();
        oss_test::forceAdmin(1);
        resetProcessFlags();
        consoleInput_.emplace();
    }

    void TearDown() override {
        resetProcessFlags();
        HBA_cleanHBATable();
        HBA_setCurrentInstance(HBA_NO_INSTANCE);
        xrm::control::clearFaults();
        oss_test::forceAdmin(-1);
        HBA_clearIFWSnapshot();
        xrm::control::useStateDir(testsupport::baseStateDir());
        xrm::control::useBuiltInHost();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        consoleInput_.reset();
    }

    static void resetProcessFlags() {
        paramSetInteractiveValue(nullptr);
        HBA_releasePortParamValues();
        HBA_SetSaveWithoutAsking(0);
        HBA_SetResetHBAIfNecessary(0);
        HBAFW_setSuppressReset(0);
        setHbaAliasChanged(0);
    }

    // Discovery, then the call log and the capture start empty.
    void discover(const char *host = nullptr) {
        if (host != nullptr) xrm::control::useHostText(host);
        ASSERT_EQ(HBA_initHBATable(), 0u);
        log_.start(dir_ + "/xrm-calls.log");
        capture_.clear();
        sleeps_.clear();
    }

    void input(const std::string &text) { consoleInput_->feed(text); }
    static hbaEntry_t &port(uint32_t inst) {
        hbaEntry_t *entry = HBA_getHBAByInst(inst);
        if (entry == nullptr) std::abort();
        return *entry;
    }
    static std::string modelAddress(uint32_t inst) {
        return ipv4(port(inst).IFW->IFW_image.IPAddr);
    }
    static void enableBoot(uint32_t inst) { port(inst).BootcodeInfo.BootcodeData.BootEnable = 1; }
    bool printed(const std::string &text) const {
        return capture_.text().find(text) != std::string::npos;
    }

    testsupport::TraceCapture capture_{100, 1024 * 1024};
    oss_test::SleepRecorder sleeps_;
    CallLog log_;
    std::string dir_;
    std::optional<testsupport::ConsoleInput> consoleInput_;
};

}  // namespace savetest

#endif  // NARL_TESTS_HBA_SAVE_RESET_FIXTURE_H
