// Test support for the target table: a fixture that runs discovery with the
// targets layer installed against a host description of the test's own (in
// a state folder of its own), writes device-database entries through a
// library handle of its own, and hand-built port entries for the pure rules.
#ifndef NARL_TESTS_TARGETS_TARGETS_TEST_SUPPORT_H
#define NARL_TESTS_TARGETS_TARGETS_TEST_SUPPORT_H

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config_file.h"
#include "core/startup_state.h"
#include "core/status_codes.h"
#include "hba/discovery.h"
#include "hba/port_content_hooks.h"
#include "hba/port_table.h"
#include "narl/narl.h"
#include "os/os_test_hooks.h"
#include "support/library_environment.h"
#include "support/trace_capture.h"
#include "targets/port_model_hooks.h"
#include "targets/target_table.h"
#include "xrm/xrm_control.h"

namespace targetstest {

// Sets text switch number n (5 to 29) of the configuration record.
inline void setTextSwitch(size_t n, const char *text) {
    cfgText_t &entry = cfg_get_record()->configText[n - CFG_CONFIG_TEXT_FIRST];
    std::snprintf(entry.text, sizeof entry.text, "%s", text);
    entry.active = 1;
}

// Discovery against a host of the test's own, the targets layer installed.
// The test's folder is also the program folder, so the host files the
// send targets and discovered targets keep there are the test's own.
class PortTargetsTest : public ::testing::Test {
protected:
    PortTargetsTest() { cfg_get_record()->traceConsole.value = 1; }
    void SetUp() override {
        std::string pattern = testsupport::baseStateDir() + "/targets-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        xrm::control::useStateDir(dir_);
        oss_test::resetProgramFilePathDecision();
        oss_test::setExecutablePath(dir_ + "/tavex");
        set_tavex_path();
        std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
        TGT_installPortModelHooks();
    }
    void TearDown() override {
        closeWriter();
        HBA_cleanHBATable();
        HBA_setCurrentInstance(HBA_NO_INSTANCE);
        HBA_setTargetLoader(nullptr);
        HBA_setTargetSlotFinder(nullptr);
        narl::test::hbaSetAllocator(nullptr);
        xrm::control::clearFaults();
        xrm::control::useStateDir(testsupport::baseStateDir());
        xrm::control::useBuiltInHost();
        clear_tavex_path();
        oss_test::setExecutablePath("");
        oss_test::resetProgramFilePathDecision();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // A handle of the test's own on library instance 0, for writing entries.
    XRMGT_HANDLE writer() {
        if (writer_ == 0) {
            EXPECT_EQ(XROpenDeviceiSCSI(0, &writer_), XRMGT_NONE);
        }
        return writer_;
    }
    void closeWriter() {
        if (writer_ != 0) XRCloseDeviceiSCSI(writer_);
        writer_ = 0;
    }

    // The port's default entry naming target at an IPv4 address; disabled
    // entries are never logged in, so no network is involved.
    DEVICEENTRYISCSI entryFor(const std::string &target, const char *ipv4, uint16_t port,
                              bool disabled) {
        DEVICEENTRYISCSI e{};
        EXPECT_EQ(XRGetDefaultDDBEntry(writer(), &e, 0), XRMGT_NONE);
        EXPECT_EQ(inet_pton(AF_INET, ipv4, e.EntryInfo.IPAddr.IPAddress), 1);
        e.EntryInfo.IPAddr.Type = XRMGT_IPV4_TYPE;
        e.DeviceInfo.portNumber = port;
        std::strncpy(e.EntryInfo.iSCSIName, target.c_str(), sizeof e.EntryInfo.iSCSIName - 1);
        if (disabled) e.Options = static_cast<uint16_t>(e.Options | XRM_DDB_OPT_DISABLED);
        e.DeviceState = XRM_DDB_STATE_NO_SESSION;
        return e;
    }
    void writeEntry(uint32_t index, const DEVICEENTRYISCSI &e) {
        ASSERT_EQ(XRSetDDBEntry(writer(), &e, index), XRMGT_NONE) << "index " << index;
    }
    void writeDisabled(uint32_t index, const std::string &target, const char *ipv4) {
        writeEntry(index, entryFor(target, ipv4, 3260, true));
    }

    // Discovery; port slot 0 must be found.
    hbaEntry_t *discover() {
        EXPECT_EQ(HBA_initHBATable(), 0u);
        hbaEntry_t *port = HBA_getHBAByInst(0);
        EXPECT_NE(port, nullptr);
        return port;
    }

    static std::vector<uint32_t> filledSlots(const hbaEntry_t &port) {
        std::vector<uint32_t> filled;
        if (port.TgtTbl == nullptr) return filled;
        for (uint32_t i = 0; i < HBA_MAX_TARGETS; ++i) {
            if (port.TgtTbl[i].dev != nullptr) filled.push_back(i);
        }
        return filled;
    }

    static std::string nameIn(const hbaEntry_t &port, uint32_t slot) {
        const DEVICEENTRYISCSI *dev = port.TgtTbl[slot].dev;
        return dev != nullptr ? std::string(dev->EntryInfo.iSCSIName) : std::string();
    }

    std::string dir_;
    XRMGT_HANDLE writer_ = 0;
};

}  // namespace targetstest

#endif  // NARL_TESTS_TARGETS_TARGETS_TEST_SUPPORT_H
