// Test support: readable names for the cases of a parameterised suite.
//
// The parameter type of a suite prints itself with a PrintTo beside it (so
// that a failure message says which case failed), and NameFromPrintTo makes
// the case name from that text: "iSNS target on port 0" becomes
// ISNSTargetOnPort0. ctest lists the cases by these names and -R picks them.
// gtest refuses a suite whose names come out empty or twice.
#ifndef NARL_TESTS_SUPPORT_CASE_NAMES_H
#define NARL_TESTS_SUPPORT_CASE_NAMES_H

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace testsupport {

// The letters and digits of text, each word started with a capital.
inline std::string identifierFrom(std::string_view text) {
    std::string name;
    bool wordStart = true;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u)) {
            wordStart = true;
            continue;
        }
        name += wordStart ? static_cast<char>(std::toupper(u)) : c;
        wordStart = false;
    }
    return name;
}

// The fourth argument of INSTANTIATE_TEST_SUITE_P.
struct NameFromPrintTo {
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param> &info) const {
        return identifierFrom(::testing::PrintToString(info.param));
    }
};

}  // namespace testsupport

#endif  // NARL_TESTS_SUPPORT_CASE_NAMES_H
