// Test support for the statistics: the screens' lines read back into
// label-value pairs, the baseline files of the test's program folder, the
// -FLD switch for the life of an object, and a fixture that discovers a host
// of the test's own with the user "operator".
#ifndef NARL_TESTS_DIAG_STATS_TEST_SUPPORT_H
#define NARL_TESTS_DIAG_STATS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/session_modes.h"
#include "diag/stats_baseline.h"
#include "os/os_test_hooks.h"
#include "os/replace_file.h"
#include "support/field_output.h"
#include "targets/targets_test_support.h"

namespace statstest {

// The "label<padding>: value" lines of a screen, in order; other lines
// (traces, prompts) are skipped.
struct ShownLine {
    std::string label;
    uint64_t value;
};
inline std::vector<ShownLine> shownLines(const std::string &text) {
    std::vector<ShownLine> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        const std::string value = line.substr(colon + 2);
        if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string label = line.substr(0, colon);
        label.erase(label.find_last_not_of(' ') + 1);
        lines.push_back({label, std::stoull(value)});
    }
    return lines;
}
inline std::map<std::string, uint64_t> shownValues(const std::string &text) {
    std::map<std::string, uint64_t> values;
    for (const ShownLine &line : shownLines(text)) values[line.label] = line.value;
    return values;
}

inline std::string fileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void putFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

using testsupport::FieldOutput;

// Discovery of a host of the test's own; the test's folder is the program
// folder, where the baselines go; the user is "operator".
class StatsTest : public targetstest::PortTargetsTest {
protected:
    void SetUp() override {
        PortTargetsTest::SetUp();
        oss_test::setUserName("operator");
    }
    void TearDown() override {
        oss_test::resetUserName();
        oss_test::failReplaceAt(OSSReplaceStep::None);
        PortTargetsTest::TearDown();
    }
    void discoverHost(const std::string &json) {
        xrm::control::useHostText(json);
        ASSERT_EQ(HBA_initHBATable(), 0u);
    }
    std::string baselinePath(uint32_t slot, int portFlag, const std::string &user = "operator") const {
        return dir_ + (portFlag != 0 ? "/dvrtavex-port-stats." : "/dvrtavex-hba-stats.") +
               std::to_string(slot) + "." + user + ".bin";
    }
    bool exists(const std::string &path) const { return std::filesystem::exists(path); }
};

}  // namespace statstest

#endif  // NARL_TESTS_DIAG_STATS_TEST_SUPPORT_H
