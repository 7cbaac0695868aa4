// What narl_Initialize installs for the CHAP prompts and rules of the
// targets layer from the command line's option table: the "CHAP Entry
// Number" reader, with its one-read "0 for no CHAP" offer, and the hex mode
// of secrets ("CHAP Entry In Hex").
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/option_table.h"
#include "hba/discovery.h"
#include "hba/port_table.h"
#include "os/os_test_hooks.h"
#include "support/console_input.h"
#include "support/library_environment.h"
#include "support/library_init.h"
#include "support/trace_capture.h"
#include "targets/chap_params.h"
#include "targets/chap_table.h"
#include "xrm/xrm_control.h"

namespace {

class ChapHooksAfterInitialize : public ::testing::Test {
protected:
    void SetUp() override {
        oss_test::resetAll();
        std::string pattern = testsupport::baseStateDir() + "/chap-hooks-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        xrm::control::useStateDir(dir_);
        xrm::control::useBuiltInHost();
    }
    void TearDown() override {
        paramTableFreeRequestValues();
        hbaChap_releaseParamValues();
        HBA_cleanHBATable();
        HBA_setCurrentInstance(HBA_NO_INSTANCE);
        xrm::control::useStateDir(testsupport::baseStateDir());
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        oss_test::resetAll();
    }
    std::string dir_;
};

TEST_F(ChapHooksAfterInitialize, TheEntryPromptAndTheHexModeComeFromTheOptionTable) {
    XRMGT_HANDLE device = 0;
    ASSERT_EQ(XROpenDeviceiSCSI(0, &device), XRMGT_NONE);
    CHAPENTRY local{};
    local.Flags = XRM_CHAP_FLAG_LOCAL;
    std::strcpy(local.ChapName, "alice");
    local.ChapSecretLength = 12;
    std::memcpy(local.ChapSecret, "Mv4&Rt8*Hy1@", 12);
    ASSERT_EQ(XRSetCHAPTableEntry(device, &local, 5), XRMGT_NONE);
    XRCloseDeviceiSCSI(device);

    ASSERT_EQ(testsupport::initialiseNonInteractive(true), NARL_STATUS_SUCCESS);
    ASSERT_EQ(HBA_initHBATable(), NARL_STATUS_SUCCESS);
    HBA_setCurrentInstance(0);
    {
        testsupport::TraceCapture capture(100, 1 << 16);
        testsupport::ConsoleInput input("1\n");
        uint32_t slot = 0;
        EXPECT_EQ(hbaChap_promptUserForLocalChap(0, &slot), 1u);
        EXPECT_EQ(slot, 5u);
        EXPECT_NE(capture.text().find("CHAP Entry Number (0 for no CHAP) : "), std::string::npos);
    }

    // "a1b2" is four characters of text, or two bytes in hex.
    for (const auto &[inHex, length] : {std::pair{"0", 4u}, std::pair{"1", 2u}}) {
        SCOPED_TRACE(std::string("-CEINHEX ") + inHex);
        ASSERT_EQ(paramTable[PT_CEINHEX].set(inHex), 0u);
        ASSERT_EQ(CHAPParam[CHAP_ROW_SECRET].set("a1b2"), 0u);
        CHAPENTRY entry{};
        EXPECT_EQ(hbaChap_SecretToCHAP(&entry, nullptr), 0u);
        EXPECT_EQ(entry.ChapSecretLength, length);
    }
}

}  // namespace
