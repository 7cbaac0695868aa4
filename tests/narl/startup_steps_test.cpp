// The first start-up step of narl_Initialize: main_init puts back every
// piece of process state that a run starts from, whichever layer owns it.
#include "narl/startup_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/config_file.h"
#include "core/ipv6_text.h"
#include "core/session_modes.h"
#include "core/startup_state.h"
#include "framework/param_table.h"
#include "hba/discovery.h"
#include "hba/hba_param_table.h"
#include "hba/port_table.h"
#include "hba/save_reset.h"
#include "os/os_test_hooks.h"
#include "support/library_environment.h"
#include "support/private_state_folder.h"
#include "support/trace_capture.h"
#include "xrm/xrm_control.h"

namespace {

class StartupSteps : public ::testing::Test {
protected:
    void SetUp() override { oss_test::resetAll(); }
    void TearDown() override {
        oss_test::resetAll();
        main_init();
    }
};

TEST_F(StartupSteps, RestoreConfigurationDefaults) {
    cfg_get_record()->active = 1;
    EXPECT_EQ(main_init(), 0);
    EXPECT_EQ(cfg_is_active(), 0u);
}

TEST_F(StartupSteps, ClearTheLastIpv6Message) {
    uint32_t reason = 0;
    std::array<uint8_t, IPV6_ADDR_BYTES> address{};
    is_ipv6_addr_str_valid("::g", &reason, address.data());
    ASSERT_STRNE(get_ipv6_err_text(), "");
    EXPECT_EQ(main_init(), 0);
    EXPECT_STREQ(get_ipv6_err_text(), "");
}

TEST_F(StartupSteps, ForgetTheProgramFolder) {
    oss_test::setExecutablePath("/opt/lumacrest/bin/tavex");
    ASSERT_EQ(set_tavex_path(), 0);
    ASSERT_STREQ(get_tavex_path(), "/opt/lumacrest/bin");
    EXPECT_EQ(main_init(), 0);
    EXPECT_STREQ(get_tavex_path(), ".");
}

TEST_F(StartupSteps, LeaveTheSessionModesAlone) {
    set_library_mode();
    clear_pause_flag();
    main_init();
    EXPECT_EQ(is_library_mode(), 1u);
    EXPECT_EQ(get_pause_flag(), 0u);
    set_pause_flag();
    main_init();
    EXPECT_EQ(get_pause_flag(), 1u);
}

// One 7300 port: no ACB, so a change is saved as an image write.
constexpr char kHost7300[] = R"({"adapters": [{"family": "7300", "serial": "DA73000501",
  "ports": [{"ipv4": "192.0.2.30", "subnetMask": "255.255.255.0", "gateway": "192.0.2.1"}]}]})";

// An image save of the port named by the configuration keeps a compare
// snapshot of the image; the next run starts without it.
TEST_F(StartupSteps, ForgetTheCompareSnapshot) {
    testsupport::PrivateStateFolder state("startup", kHost7300);
    testsupport::TraceCapture quiet;
    oss_test::SleepRecorder noWaiting;
    oss_test::forceAdmin(1);
    paramSetInteractiveValue(nullptr);
    ASSERT_EQ(HBA_initHBATable(), 0u);
    HBA_setCurrentInstance(0);
    ASSERT_EQ(paramSetByName(HBAParam, "IP_Address", "192.0.2.77"), 0u);
    ASSERT_EQ(ParamsToIFW(HBAParam, 0), 0u);
    HBA_releasePortParamValues();
    cfg_get_record()->dumpMemFwCmpInst.value = 0;
    ASSERT_EQ(HBA_SaveHBASettings(0), 0u);
    ASSERT_NE(HBA_getIFWSnapshot(), nullptr);

    EXPECT_EQ(main_init(), 0);
    EXPECT_EQ(HBA_getIFWSnapshot(), nullptr);
}

}  // namespace
