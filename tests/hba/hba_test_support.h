// Test support for the adapter model: a fixture that empties the port table
// around each test, and helpers that build port entries by hand.
#ifndef NARL_TESTS_HBA_TEST_SUPPORT_H
#define NARL_TESTS_HBA_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "core/config_file.h"
#include "hba/discovery.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "support/trace_capture.h"

namespace hbatest {

// The state folder that every test of this folder starts from.
const std::string &baseStateDir();

// Empties the adapter model (entries built by a test are not the model's to
// free: tests that fill slots by hand clear them themselves).
inline void forgetModel() {
    std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
    std::memset(HBA_parentTable, 0, sizeof HBA_parentTable);
    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    HBA_setVNXAPIFeatures(nullptr);
}

// A zero-filled port entry with its firmware holder, owned by the test.
struct TestPort {
    hbaEntry_t entry{};
    hbaIFW_t ifw{};
    TestPort() { entry.IFW = &ifw; }
    TestPort(const TestPort &) = delete;
    TestPort &operator=(const TestPort &) = delete;
};

inline void setSerial(hbaEntry_t &entry, const char *serial) {
    std::memset(entry.PortalInfo.SerialNum, 0, sizeof entry.PortalInfo.SerialNum);
    std::strncpy(entry.PortalInfo.SerialNum, serial, sizeof entry.PortalInfo.SerialNum - 1);
}

// Puts entries into slots 0, 1, ... for the life of the object.
class HandFilledTable {
public:
    HandFilledTable() { forgetModel(); }
    ~HandFilledTable() { forgetModel(); }
    void put(uint32_t slot, hbaEntry_t &entry) {
        entry.tableInst = static_cast<int32_t>(slot);
        HBA_hbaTable[slot] = &entry;
    }
};

inline appConfig_t &config() { return *cfg_get_record(); }

// Sets text switch number n (5 to 29).
inline void setTextSwitch(size_t n, const char *text, bool active = true) {
    cfgText_t &entry = config().configText[n - CFG_CONFIG_TEXT_FIRST];
    std::snprintf(entry.text, sizeof entry.text, "%s", text);
    entry.active = active ? 1 : 0;
}

}  // namespace hbatest

#endif  // NARL_TESTS_HBA_TEST_SUPPORT_H
