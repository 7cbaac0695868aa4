// Test support for the parameter tables: ports built by hand in the port
// table (no discovery), with their firmware image, iSNS record and
// adapter-wide record, and a fixture that gives every test the tables as
// built (no values, the groups and types they start with).
#ifndef NARL_TESTS_HBA_PARAM_TEST_SUPPORT_H
#define NARL_TESTS_HBA_PARAM_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config_file.h"
#include "hba/adapter_wide_params.h"
#include "hba/hba_param_table.h"
#include "hba/isns_params.h"
#include "hba/param_prompts.h"
#include "hba/port_table.h"
#include "hba_test_support.h"
#include "support/console_input.h"
#include "support/trace_capture.h"
#include "xrm/xrm_families.h"

namespace paramtest {

// The rows' groups and types as the program starts with them (other tests
// of this folder may hide rows or mark them read-only for their port).
inline const std::vector<paramEntry_t> kPristineHBAParam(HBAParam, HBAParam + HBA_PARAM_ROWS + 1);

inline void restoreTables() {
    HBA_releasePortParamValues();
    for (uint32_t i = 0; i <= HBA_PARAM_ROWS; ++i) {
        HBAParam[i].flags = kPristineHBAParam[i].flags;
        HBAParam[i].type = kPristineHBAParam[i].type;
    }
}

// A port with every record the parameter tables reach.
struct Port {
    hbaEntry_t entry{};
    hbaIFW_t ifw{};
    HBA_PARAMS params{};
    Port() {
        entry.IFW = &ifw;
        entry.hbaParms = &params;
    }
    Port(const Port &) = delete;
    Port &operator=(const Port &) = delete;
    INITFW &image() { return ifw.IFW_image; }
};

// The chip of a port: the model number (which is also its PCI device ID).
enum class Chip { C7300, C7320, C7330, K7Q };

inline uint32_t modelOf(Chip chip) {
    switch (chip) {
    case Chip::C7300: return XRM_MODEL_7300;
    case Chip::C7320: return XRM_MODEL_7320;
    case Chip::C7330: return XRM_MODEL_7330;
    case Chip::K7Q: return XRM_K7Q_CHIP_ID_0;
    }
    return 0;
}

inline const char *nameOf(Chip chip) {
    switch (chip) {
    case Chip::C7300: return "7300";
    case Chip::C7320: return "7320";
    case Chip::C7330: return "7330";
    case Chip::K7Q: return "K7Q";
    }
    return "?";
}

// Bytes of a record filled with a repeating pattern, so that a write that
// strays from its field shows.
template <typename T>
void fillPattern(T &record, uint8_t seed = 0x5A) {
    auto *bytes = reinterpret_cast<uint8_t *>(&record);
    for (size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
}

inline uint32_t numberIn(const paramEntry_t &row) {
    uint32_t number = 0;
    if (row.value != nullptr) std::memcpy(&number, row.value, sizeof number);
    return number;
}

// Ports in slots, the current port, and tables as built, for each test.
class PortTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        capture_ = std::make_unique<testsupport::TraceCapture>();
        restoreTables();
    }
    void TearDown() override {
        restoreTables();
        capture_.reset();
    }

    // A zero-filled port of chip in slot, made current when asked.
    Port &addPort(uint32_t slot, Chip chip, bool current = true) {
        ports_.push_back(std::make_unique<Port>());
        Port &port = *ports_.back();
        port.entry.hbaModel = modelOf(chip);
        port.entry.ChipInfo.DeviceID = static_cast<uint16_t>(modelOf(chip));
        port.entry.IPv6Supported = 1;
        port.image().Instance = static_cast<uint8_t>(slot);
        table_.put(slot, port.entry);
        if (current) HBA_setCurrentInstance(slot);
        return port;
    }

    // Output goes to a buffer (the prompt tests read it).
    std::unique_ptr<testsupport::TraceCapture> capture_;
    hbatest::HandFilledTable table_;
    std::vector<std::unique_ptr<Port>> ports_;
};

// The same with standard input and console output for the prompts.
class PromptTest : public PortTablesTest {
protected:
    void SetUp() override {
        PortTablesTest::SetUp();
        appTraceInit();
        buffer_.assign(1 << 18, '\0');
        appTraceSetOutputBuffer(buffer_.data(), buffer_.size());
        consoleInput_.emplace();
    }
    void TearDown() override {
        appTraceSetOutputBuffer(nullptr, 0);
        consoleInput_.reset();
        PortTablesTest::TearDown();
    }
    void input(const std::string &text) { consoleInput_->feed(text); }
    std::string output() const { return buffer_.data(); }
    void clearOutput() {
        std::fill(buffer_.begin(), buffer_.end(), '\0');
        appTraceSetOutputBuffer(buffer_.data(), buffer_.size());
    }
    // Number of times needle occurs in the output.
    size_t count(const std::string &needle) const {
        const std::string text = output();
        size_t n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++n;
        return n;
    }

    std::vector<char> buffer_;
    std::optional<testsupport::ConsoleInput> consoleInput_;
};

}  // namespace paramtest

#endif  // NARL_TESTS_HBA_PARAM_TEST_SUPPORT_H
