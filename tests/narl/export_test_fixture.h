// Test support for the export tests: the library initialised for
// non-interactive use, the printed lines captured, standard input of the
// test's own, and one state folder per host a test discovers, all undone at
// the end.
#ifndef NARL_TESTS_NARL_EXPORT_TEST_FIXTURE_H
#define NARL_TESTS_NARL_EXPORT_TEST_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cli/option_table.h"
#include "core/session_modes.h"
#include "hba/discovery.h"
#include "hba/port_table.h"
#include "narl/narl.h"
#include "support/console_input.h"
#include "support/library_environment.h"
#include "support/library_init.h"
#include "support/trace_capture.h"
#include "xrm/xrm_control.h"

namespace exporttest {

inline bool contains(const std::string &haystack, const std::string &needle) {
    return haystack.find(needle) != std::string::npos;
}

inline NARL_OUTPUT_CTX contextOf(uint32_t type, char *buffer = nullptr, uint64_t size = 0) {
    NARL_OUTPUT_CTX c;
    std::memset(&c, 0, sizeof c);
    c.outputType = type;
    c.buffer = buffer;
    c.size = size;
    return c;
}

// traceLevel: the highest level captured; folderStem names the test's
// state folders.
class ExportTest : public ::testing::Test {
protected:
    ExportTest(uint32_t traceLevel, const char *folderStem)
        : traceLevel_(traceLevel), folderStem_(folderStem) {}

    void SetUp() override {
        ASSERT_EQ(testsupport::initialiseNonInteractive(), NARL_STATUS_SUCCESS);
        capture_ = std::make_unique<testsupport::TraceCapture>(traceLevel_, 1 << 20);
        consoleInput_.emplace();
        std::string pattern = testsupport::baseStateDir() + "/" + folderStem_ + "-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        narl_SetOutput(nullptr);
        narl_SetSilent(0);
        HBA_cleanHBATable();
        HBA_setCurrentInstance(HBA_NO_INSTANCE);
        xrm::control::useStateDir(testsupport::baseStateDir());
        xrm::control::useBuiltInHost();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        paramSetInteractiveValue(nullptr);
        paramFreeValue(paramTable, PT_FLD);
        setPause("off");
        clear_pause_flag();
        consoleInput_.reset();
        capture_.reset();
    }

    // Each host keeps its flash in a state folder of its own; nullptr is
    // the built-in host.
    void discover(const char *host) {
        HBA_cleanHBATable();
        xrm::control::useStateDir(dir_ + "/state" + std::to_string(++hosts_));
        if (host != nullptr)
            xrm::control::useHostText(host);
        else
            xrm::control::useBuiltInHost();
        rediscover();
    }
    // A fresh discovery of the same host: what the adapter holds.
    void rediscover() {
        HBA_cleanHBATable();
        int any = 1;
        ASSERT_EQ(narl_ReLoadAdapters(&any), NARL_STATUS_SUCCESS);
        clear();
    }

    std::string text() const { return capture_->text(); }
    // Forgets what was captured and routes the printed lines into the
    // test's capture again.
    void clear() { capture_->clear(); }

    std::optional<testsupport::ConsoleInput> consoleInput_;

private:
    uint32_t traceLevel_;
    const char *folderStem_;
    std::unique_ptr<testsupport::TraceCapture> capture_;
    std::string dir_;
    int hosts_ = 0;
};

}  // namespace exporttest

#endif  // NARL_TESTS_NARL_EXPORT_TEST_FIXTURE_H
