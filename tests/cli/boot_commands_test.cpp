// The boot-setting and factory-default commands through the argument
// parser: every refusal of their words with its status (and that a refusal
// leaves the boot settings as they were), the mode a port's DHCP state
// allows, boot targets the boot target byte cannot name, the restore of the
// boot group and its reset, the 7300's refusal of -rdh and the library's
// text when the boot-code image cannot be erased.
#include "cli/boot_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_request_support.h"
#include "cli/command_table.h"
#include "cli/option_table.h"
#include "core/config_file.h"
#include "core/error_catalog.h"
#include "framework/arg_parser.h"
#include "hba/boot_code.h"
#include "hba/initfw_image.h"
#include "hba/save_reset.h"
#include "hba/screens_test_support.h"
#include "os/os_test_hooks.h"
#include "settings/boot_settings.h"
#include "support/xrm_call_log.h"
#include "xrm/xrm.h"
#include "xrm/xrm_control.h"

namespace {

using namespace screentest;
using namespace clirequest;

// A record as the adapter holds it now, read through a handle of the test's own.
template <class Record>
Record readStored(uint32_t instance, XRMGT_STATUS (*get)(XRMGT_HANDLE, Record *)) {
    Record record{};
    XRMGT_HANDLE h = 0;
    EXPECT_EQ(XROpenDeviceiSCSI(instance, &h), XRMGT_NONE);
    EXPECT_EQ(get(h, &record), XRMGT_NONE);
    XRCloseDeviceiSCSI(h);
    return record;
}

BOOTCODEDATA storedBoot(uint32_t instance) { return readStored(instance, XRGetBootcodeInfo); }
BOOTCODEDHCPDATA storedDhcp(uint32_t instance) { return readStored(instance, XRGetBootcodeDhcp); }

template <class T>
T v(T value) {
    return value;
}

class BootCommandsTest : public ScreenTest {
protected:
    oss_test::SleepRecorder sleeps_;
    testsupport::XrmCallLog log_;

    void SetUp() override {
        ScreenTest::SetUp();
        initAllCmdTbl();
        paramTableFreeRequestValues();
        hbaBootcode_clearResetBlocked();
        oss_test::forceAdmin(1);
        discoverFile("all-families.json");
    }
    void TearDown() override {
        log_.stop();
        std::error_code ignored;
        for (const std::string &path : logs_) {
            std::filesystem::remove(path, ignored);
            std::filesystem::remove(path + ".old", ignored);
        }
        xrm::control::clearFaults();
        paramTableFreeRequestValues();
        hbaBootcode_clearResetBlocked();
        oss_test::forceAdmin(-1);
        ScreenTest::TearDown();
    }
    // A call-log file of this test's own.
    std::string logPath(const char *name) {
        logs_.push_back((std::filesystem::temp_directory_path() /
                         ("boot-commands-" + std::to_string(getpid()) + "-" + name + ".log"))
                            .string());
        return logs_.back();
    }
    std::vector<std::string> logs_;

    BOOTCODEDATA &boot(uint32_t slot) { return port(slot).BootcodeInfo.BootcodeData; }
    void setPortDhcp(uint32_t slot, bool on) {
        uint16_t &options = image(slot).DeviceInfo.TCPOptions;
        options = static_cast<uint16_t>(on ? (options | hbafw::TCPO_DHCP)
                                           : (options & ~hbafw::TCPO_DHCP));
    }
};

TEST_F(BootCommandsTest, RefusedWordsGiveTheirStatusAndLeaveTheBootSettingsAlone) {
    const BOOTCODEDATA k7qBefore = storedBoot(kSlotK7Q);
    const std::vector<Case> cases = {
        // Boot targets: port, target, LUN.
        {{"-pbootcode"}, 103, nullptr},
        {{"-pbootcode", "5", "1"}, 100, nullptr},
        {{"-pbootcode", "99", "1", "0"}, 113, nullptr},
        {{"-pbootcode", "p", "1", "0"}, 113, nullptr},
        {{"-pbootcode", "3", "64", "0"}, 117, nullptr},
        // The boot target byte names slots up to 127 only.
        {{"-pbootcode", "5", "128", "0"}, 117, nullptr},
        {{"-pbios", "5", "200", "0"}, 117, nullptr},
        {{"-sbootcode", "5", "128", "0"}, 117, nullptr},
        {{"-sbios", "5", "511", "0"}, 117, nullptr},
        {{"-pbootcode", "5", "512", "0"}, 117, nullptr},
        {{"-pbootcode", "5", "2", "x"}, 140, nullptr},
        // Clearing takes the port only.
        {{"-cpbootcode"}, 103, nullptr},
        {{"-csbios", "99"}, 100, nullptr},
        // Modes.
        {{"-bootcodemode"}, 103, nullptr},
        {{"-bootcodemode", "5"}, 100, nullptr},
        {{"-bootcodemode", "5", "9"}, 146, nullptr},
        {{"-bootcodemode", "5", "two"}, 100, nullptr},
        // DHCP IDs.
        {{"-sbootcodevid", "5", "123456789"}, 144, nullptr},
        {{"-sbootcodecid", "5", "12345678"}, 145, nullptr},
        {{"-sbioscid", "5", "12345678"}, 145, nullptr},
        // Factory defaults by letters.
        {{"-rdh", "5"}, 100, "Too few parameters.\n"},
        {{"-rdh", "5", "A", "F"}, 100, "Too many parameters.\n"},
        {{"-rdh", "5", "AF"}, 100, nullptr},
        {{"-rdh", "5", "FF"}, 100, nullptr},
        {{"-rdh", "5", "FQ"}, 100, nullptr},
        {{"-rdh", "5", "B"}, 100, nullptr},
        {{"-rdh", "99", "A"}, 100, nullptr},
        // The image removal and the display.
        {{"-rmbootcode"}, 103, nullptr},
        {{"-rmbootcode", "99"}, 100, nullptr},
        {{"-binfo"}, 103, nullptr},
    };
    log_.start(logPath("refusals"));
    for (const Case &c : cases) {
        SCOPED_TRACE(joined(c.words));
        clear();
        EXPECT_EQ(run(c.words), c.status);
        if (c.text != nullptr) {
            EXPECT_TRUE(contains(take(), c.text)) << c.text;
        }
        EXPECT_EQ(port(kSlotK7Q).BootcodeInfo.modified, 0);
        EXPECT_EQ(v(boot(kSlotK7Q).PriID), 0);
        EXPECT_EQ(v(boot(kSlotK7Q).SecID), 0);
    }
    EXPECT_TRUE(log_.writes().empty()) << "a refused request writes nothing";
    const BOOTCODEDATA k7qAfter = storedBoot(kSlotK7Q);
    EXPECT_EQ(v(k7qAfter.Flags), v(k7qBefore.Flags));
    EXPECT_EQ(v(k7qAfter.PriID), v(k7qBefore.PriID));
}

TEST_F(BootCommandsTest, AModeNeedsTheDhcpStateThatOffersItAndIsSaved) {
    setPortDhcp(kSlotK7Q, false);
    EXPECT_EQ(run({"-bootcodemode", "5", "4"}), 146u) << "DHCP-Vendor ID needs DHCP";
    EXPECT_EQ(v(storedBoot(kSlotK7Q).Flags) >> 8, v(boot(kSlotK7Q).Flags) >> 8);
    EXPECT_EQ(run({"-bootcodemode", "5", "2"}), 0u) << text();
    EXPECT_EQ(v(storedBoot(kSlotK7Q).Flags) & 0xFF00, 0x0100) << "Manual is on the adapter";
    EXPECT_EQ(port(kSlotK7Q).BootcodeInfo.modified, 0);

    setPortDhcp(kSlotK7Q, true);
    EXPECT_EQ(run({"-bootcodemode", "5", "4"}), 0u) << text();
    const uint16_t manual = 0x0100;
    EXPECT_NE(v(storedBoot(kSlotK7Q).Flags) & 0xFF00, manual);
    EXPECT_NE(v(storedBoot(kSlotK7Q).Flags) & 0xFF00, 0);
}

TEST_F(BootCommandsTest, RestoringTheBootGroupClearsItCallsTheLibraryWithNoGroupAndResets) {
    // Boot targets and a client ID on the adapter, the mode left Disabled
    // so that the host does not boot through the port and it may be reset.
    ASSERT_EQ(run({"-sbootcodecid", "5", "client7"}), 0u) << text();
    boot(kSlotK7Q).PriID = 0x80 | 3;
    boot(kSlotK7Q).SecID = 0x80 | 4;
    port(kSlotK7Q).BootcodeInfo.modified = 1;
    ASSERT_EQ(HBA_SaveHBASettings(kSlotK7Q), 0u);
    ASSERT_EQ(v(storedBoot(kSlotK7Q).PriID), 0x83);
    ASSERT_EQ(storedDhcp(kSlotK7Q).AltClientID, std::string("client7"));

    // "B" is not one of the letters the option takes, so the exec is run on
    // a value stored without the option's check: the boot group alone.
    paramTableFreeRequestValues();
    ASSERT_EQ(setInstParam("5"), 0u);
    ASSERT_EQ(app_setRestoreDefaults("b"), 0u);
    ASSERT_STREQ(optionText(PT_RESTOREDEFAULTS), "B");
    cfg_get_record()->traceLevel.value = 900;
    log_.start(logPath("restore"));
    clear();
    EXPECT_EQ(cl_restoreDefaults(), 0u) << text();
    const std::string traced = take();
    EXPECT_TRUE(contains(traced, "inst 5 Restore Defaults defaultFlags = 0x00000000\n")) << traced;
    EXPECT_TRUE(contains(traced, "inst 5 Restore Defaults defaultMask = 0x00000000\n"));
    const BOOTCODEDATA stored = storedBoot(kSlotK7Q);
    EXPECT_EQ(v(stored.Flags) >> 8, 0) << "mode Disabled";
    EXPECT_EQ(v(stored.PriID), 0);
    EXPECT_EQ(v(stored.SecID), 0);
    EXPECT_EQ(storedDhcp(kSlotK7Q).AltClientID, std::string());
    const long restore = std::max(log_.first("XRRestoreDefaults"), log_.first("XRRestoreDefaultsV2"));
    EXPECT_GE(restore, 0) << "the library is called for the other groups, with none";
    EXPECT_GT(log_.last("XRResetHBA"), restore) << "the reset follows the restore";
}

TEST_F(BootCommandsTest, The7300HasNoLetteredRestore) {
    clear();
    log_.start(logPath("7300"));
    EXPECT_EQ(run({"-rdh", "0", "A"}), 168u);
    EXPECT_TRUE(contains(take(), "This option is NOT supported for 7300 HBAs. Use -rdf instead.\n"));
    EXPECT_TRUE(log_.writes().empty());
}

TEST_F(BootCommandsTest, AFailedEraseIsReportedWithTheLibrarysText) {
    xrm::control::injectFault("XREraseBootCode", -1, XRMGT_DEVICE_BUSY);
    clear();
    EXPECT_EQ(run({"-rmbootcode", "5"}), NARL_STATUS_INTERNAL_XRM_TEXT);
    EXPECT_EQ(mevo_CorePrintError(static_cast<int32_t>(NARL_STATUS_INTERNAL_XRM_TEXT)) >= 0, true);
    EXPECT_TRUE(contains(take(), XRGetErrorStringiSCSI(XRMGT_DEVICE_BUSY)));
    EXPECT_NE(v(storedBoot(kSlotK7Q).BootcodeValid), 0) << "the image is still there";

    xrm::control::clearFaults();
    EXPECT_EQ(run({"-rmbootcode", "5"}), 0u);
    EXPECT_EQ(v(storedBoot(kSlotK7Q).BootcodeValid), 0);
    clear();
    EXPECT_EQ(run({"-binfo", "5"}), 0u);
}

}  // namespace
