// Test support for the information screens: discovery against the software
// adapter in a state folder of the test's own, on the built-in host, on a
// fixture host file or on a host description given as text; console output
// captured and standard input fed from a text.
#ifndef NARL_TESTS_HBA_SCREENS_TEST_SUPPORT_H
#define NARL_TESTS_HBA_SCREENS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/option_table.h"
#include "core/session_modes.h"
#include "hba/adapter_wide_params.h"
#include "hba/discovery.h"
#include "hba/info_screens.h"
#include "hba/port_table.h"
#include "hba_test_support.h"
#include "param_test_support.h"
#include "support/console_input.h"
#include "support/trace_capture.h"
#include "xrm/xrm_control.h"

namespace screentest {

// The name is appended as given, so "all-families.json" becomes the fixture root, then
// "/hosts/all-families.json". NARL_TEST_FIXTURES has to be defined as a string by the build.
inline std::string fixture(const char *name) {
    return std::string(NARL_TEST_FIXTURES) + "/hosts/" + name;
}

// Slots of the ports of all-families.json, by family.
enum AllFamiliesSlot : uint32_t {
    kSlot7300 = 0,
    kSlot7320 = 1,
    kSlot7330 = 3,
    kSlotK7Q = 5,
    kSlotZelvra = 7,
    kSlotDranik = 9,
    kSlotNeskTembro = 11,
    // A count rather than a slot: the slots of that host run from 0 to 12.
    kAllFamiliesPorts = 13,
};

// The adapter list of the built-in host's four ports.
inline constexpr char kBuiltInList[] =
    " 0. HBA: 0 Port: 0 HBA Port Instance: 0 HBA Model: DAR7330\n"
    "    HBA Serial Number: (DA75001001) FW Version: 3.00.01 Type: Copper\n"
    "    IP Address: 192.0.2.10\n"
    "    Alias: \n"
    "    iSCSI Name: iqn.2000-04.com.omvent:7330.da75001001.0  \n"
    " 1. HBA: 0 Port: 1 HBA Port Instance: 1 HBA Model: DAR7330\n"
    "    HBA Serial Number: (DA75001001) FW Version: 3.00.01 Type: Copper\n"
    "    IP Address: 192.0.2.11\n"
    "    Alias: \n"
    "    iSCSI Name: iqn.2000-04.com.omvent:7330.da75001001.1  \n"
    " 2. HBA: 1 Port: 0 HBA Port Instance: 2 HBA Model: K7Q-8242 Dual Port 10GbE iSCSI\n"
    "    HBA Serial Number: (KQ82002001) FW Version: 4.01.12 Type: Copper\n"
    "    IP Address: 198.51.100.10\n"
    "    Alias: \n"
    "    iSCSI Name: iqn.2000-04.com.omvent:k7q.kq82002001.0  \n"
    "    PCI Function Number: 4\n"
    " 3. HBA: 1 Port: 1 HBA Port Instance: 3 HBA Model: K7Q-8242 Dual Port 10GbE iSCSI\n"
    "    HBA Serial Number: (KQ82002001) FW Version: 4.01.12 Type: Copper\n"
    "    IP Address: 198.51.100.11\n"
    "    Alias: \n"
    "    iSCSI Name: iqn.2000-04.com.omvent:k7q.kq82002001.1  \n"
    "    PCI Function Number: 5\n";

// Each test gets a fresh capture, state folder and console input from SetUp, then picks a host
// through one of the discover methods before it uses port or image. Discovery empties the capture
// on success, so text and take return only what the test itself caused.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        capture_ = std::make_unique<testsupport::TraceCapture>(100, 1 << 21);
        hbatest::config().traceConsole.value = 1;  // errors and warnings are captured too
        paramtest::restoreTables();
        consoleInput_.emplace();
        // mkdtemp overwrites the six X characters in place, so it needs this writable string, and
        // dir_ may only be taken from it afterwards.
        std::string pattern = hbatest::baseStateDir() + "/screens-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        xrm::control::useStateDir(dir_);
        hbatest::forgetModel();
    }
    // Order matters here: the port table is emptied while the test's folder is still in use, and
    // the adapter is pointed back at the base folder before the test's own folder is deleted.
    void TearDown() override {
        HBA_cleanHBATable();
        HBA_setCurrentInstance(HBA_NO_INSTANCE);
        HBA_SetPortInfoDisplay(0);
        xrm::control::clearFaults();
        xrm::control::useStateDir(hbatest::baseStateDir());
        xrm::control::useBuiltInHost();
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        paramFreeValue(paramTable, PT_FLD);
        setPause("off");
        paramSetInteractiveValue(nullptr);
        // The value must be heap memory from the malloc family, or null, which free ignores.
        // Clearing the pointer keeps later code from reading or freeing it again.
        std::free(paramTable[PT_I].value);
        paramTable[PT_I].value = nullptr;
        paramtest::restoreTables();
        consoleInput_.reset();
        capture_.reset();
    }

    void discoverBuiltIn() {
        xrm::control::useBuiltInHost();
        discover();
    }
    void discoverFile(const char *name) {
        xrm::control::useHostFile(fixture(name));
        discover();
    }
    void discoverText(const std::string &json) {
        xrm::control::useHostText(json);
        discover();
    }

    // Returns the entry that the lookup hands back, not a copy, so a test can change a port in
    // place. Run a discovery first, and drop the reference once the table is cleaned.
    hbaEntry_t &port(uint32_t slot) {
        hbaEntry_t *entry = HBA_getHBAByInst(slot);
        EXPECT_NE(entry, nullptr) << "slot " << slot;
        return *entry;
    }
    INITFW &image(uint32_t slot) { return port(slot).IFW->IFW_image; }

    std::string text() const { return capture_->text(); }
    void clear() { capture_->clear(); }
    // The captured text, forgotten afterwards.
    std::string take() {
        // The copy has to be made before clear, which empties the capture.
        std::string captured = text();
        clear();
        return captured;
    }
    void input(const std::string &textIn) { consoleInput_->feed(textIn); }
    void fieldOutput(bool on) {
        if (on)
            setFieldOutput("on");
        else
            paramFreeValue(paramTable, PT_FLD);
    }

private:
    // The host must already be selected. ASSERT_EQ leaves only this helper when it fails, so the
    // captured messages of a failed discovery are kept while the test body goes on.
    void discover() {
        ASSERT_EQ(HBA_initHBATable(), 0u);
        clear();
    }

    // Held by pointer, like the optional below, so that SetUp and TearDown decide when it starts
    // and ends instead of the fixture's constructor and destructor.
    std::unique_ptr<testsupport::TraceCapture> capture_;
    std::string dir_;
    std::optional<testsupport::ConsoleInput> consoleInput_;
};

inline bool contains(const std::string &haystack, const std::string &needle) {
    return haystack.find(needle) != std::string::npos;
}

// Number of times needle occurs in haystack.
inline size_t count(const std::string &haystack, const std::string &needle) {
    size_t n = 0;
    // The search resumes one character after each hit, so overlapping hits count: "aa" occurs
    // twice in "aaa".
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

// The lines of text that start with start.
inline std::vector<std::string> linesStarting(const std::string &text, const std::string &start) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Searching backwards from position 0 can only match at the very start of the line, so a
        // hit further in is not accepted.
        if (line.rfind(start, 0) == 0) found.push_back(line);
    }
    return found;
}

}  // namespace screentest

#endif  // NARL_TESTS_HBA_SCREENS_TEST_SUPPORT_H
