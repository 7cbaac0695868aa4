// Test support for the target save: the management library in a state
// folder of the test's own on the built-in host (slots 0 and 1 the two
// ports of a 7330 adapter, 2 and 3 those of a K7Q adapter), the port model
// discovered with the targets layer's hooks in place, sleeps recorded, the
// console captured and fed from a text, and a port's target table filled
// the way the load fills it: entry i of the adapter copied into slot i.
#ifndef NARL_TESTS_TARGETS_TARGET_SAVE_FIXTURE_H
#define NARL_TESTS_TARGETS_TARGET_SAVE_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "core/config_file.h"
#include "core/error_catalog.h"
#include "core/status_codes.h"
#include "core/session_modes.h"
#include "hba/discovery.h"
#include "hba/port_content_hooks.h"
#include "hba/port_table.h"
#include "hba/save_reset.h"
#include "narl/narl.h"
#include "os/os_test_hooks.h"
#include "session_engine.h"
#include "support/console_input.h"
#include "support/library_environment.h"
#include "support/trace_capture.h"
#include "support/xrm_call_log.h"
#include "targets/port_model_hooks.h"
#include "targets/target_save.h"
#include "xrm/xrm_control.h"

namespace tgtsave {

// A copy of a field of a byte-packed record, for the checks that take their
// arguments by reference.
template <typename T>
T v(T value) {
    return value;
}

using CallLog = testsupport::XrmCallLog;

class TargetSaveTest : public ::testing::Test {
protected:
    TargetSaveTest() { cfg_get_record()->traceConsole.value = 1; }

    void SetUp() override {
        std::string pattern = testsupport::baseStateDir() + "/tgtsave-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        xrm::control::useStateDir(dir_);
        xrm::control::useBuiltInHost();
        xrm::setSessionEngine(nullptr);  // the library's own iSCSI engine
        oss_test::forceAdmin(1);
        paramSetInteractiveValue(nullptr);
        HBA_setCurrentInstance(HBA_NO_INSTANCE);
        TGT_installPortModelHooks();
        consoleInput_.emplace();
        ASSERT_EQ(HBA_initHBATable(), 0u);
        HBA_setCurrentInstance(0);
        capture_.clear();
        sleeps_.clear();
    }

    void TearDown() override {
        xrm::control::clearFaults();
        log_.stop();
        // Dropping the engine ends its sessions while a tgtd still serves
        // them.
        xrm::setSessionEngine(nullptr);
        xrm::control::clearFaults();
        HBA_cleanHBATable();
        HBA_setCurrentInstance(HBA_NO_INSTANCE);
        HBA_setTargetSaveHooks(HBA_TargetSaveHooks{});
        oss_test::forceAdmin(-1);
        xrm::control::useStateDir(testsupport::baseStateDir());
        xrm::control::useBuiltInHost();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        consoleInput_.reset();
    }

    static hbaEntry_t &port(uint32_t inst) {
        hbaEntry_t *entry = HBA_getHBAByInst(inst);
        if (entry == nullptr) std::abort();
        return *entry;
    }
    static HBATgtEntry *table(uint32_t inst) {
        hbaEntry_t &entry = port(inst);
        if (entry.TgtTbl == nullptr) {
            entry.TgtTbl = static_cast<HBATgtEntry *>(std::calloc(HBA_MAX_TARGETS, sizeof(HBATgtEntry)));
        }
        return entry.TgtTbl;
    }
    static HBATgtEntry &slot(uint32_t inst, uint32_t index) { return table(inst)[index]; }

    // What the load does for these indices: the adapter's running entry i,
    // read through the port's own handle, into slot i (nothing for an empty
    // index).
    static void loadSlots(uint32_t inst, std::initializer_list<uint32_t> indices) {
        for (uint32_t i : indices) {
            DEVICEENTRYISCSI read{};
            ASSERT_EQ(XRGetDDBEntry(port(inst).device, &read, i), XRMGT_NONE) << "index " << i;
            if (read.DeviceState == XRM_DDB_STATE_UNASSIGNED) continue;
            HBATgtEntry &s = slot(inst, i);
            ASSERT_EQ(s.dev, nullptr) << "slot " << i << " is loaded once";
            s.dev = static_cast<DEVICEENTRYISCSI *>(std::malloc(sizeof read));
            std::memcpy(s.dev, &read, sizeof read);
        }
    }
    // An entry that only the table holds, in slot index.
    static DEVICEENTRYISCSI &putInMemory(uint32_t inst, uint32_t index,
                                         const DEVICEENTRYISCSI &entry) {
        HBATgtEntry &s = slot(inst, index);
        std::free(s.dev);
        s.dev = static_cast<DEVICEENTRYISCSI *>(std::malloc(sizeof entry));
        std::memcpy(s.dev, &entry, sizeof entry);
        return *s.dev;
    }

    static DEVICEENTRYISCSI running(uint32_t inst, uint32_t index) {
        DEVICEENTRYISCSI e{};
        EXPECT_EQ(XRGetDDBEntry(port(inst).device, &e, index), XRMGT_NONE) << "index " << index;
        return e;
    }
    static DEVICEENTRYISCSI inFlash(uint32_t inst, uint32_t index) {
        DEVICEENTRYISCSI e{};
        EXPECT_EQ(XRGetInitialDDBEntry(port(inst).device, &e, index, 0), XRMGT_NONE);
        return e;
    }

    void input(const std::string &text) { consoleInput_->feed(text); }
    bool printed(const std::string &text) const {
        return capture_.text().find(text) != std::string::npos;
    }
    void startCallLog() { log_.start(dir_ + "/xrm-calls.log"); }

    testsupport::TraceCapture capture_{100, 1024 * 1024};
    oss_test::SleepRecorder sleeps_;
    CallLog log_;
    std::string dir_;
    std::optional<testsupport::ConsoleInput> consoleInput_;
};

}  // namespace tgtsave

#endif  // NARL_TESTS_TARGETS_TARGET_SAVE_FIXTURE_H
