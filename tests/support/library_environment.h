// Test support: a gtest environment that points the management library at a
// private state folder and the built-in host for the whole test program, so
// no test ever touches the user's own state. Include it from exactly one
// source file of a test program:
//
//   NARL_TEST_LIBRARY_ENVIRONMENT("narl-hba-test");
//
// and reach the folder through testsupport::baseStateDir().
#ifndef NARL_TESTS_SUPPORT_LIBRARY_ENVIRONMENT_H
#define NARL_TESTS_SUPPORT_LIBRARY_ENVIRONMENT_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "xrm/xrm_control.h"

namespace testsupport {

inline std::string &baseStateDirStorage() {
    static std::string dir;
    return dir;
}

// The state folder the test program started from.
inline const std::string &baseStateDir() { return baseStateDirStorage(); }

class LibraryEnvironment : public ::testing::Environment {
public:
    explicit LibraryEnvironment(const char *prefix) : prefix_(prefix) {}
    void SetUp() override {
        // One folder per test program: a second environment (registered
        // from another file by mistake) would replace the first one's name,
        // and the first folder would be left behind.
        if (!baseStateDirStorage().empty()) return;
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix_ + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        baseStateDirStorage() = pattern;
        owner_ = true;
        xrm::control::useStateDir(pattern);
        xrm::control::useBuiltInHost();
    }
    void TearDown() override {
        if (!owner_) return;
        xrm::control::useEnvironment();
        std::error_code ignored;
        std::filesystem::remove_all(baseStateDirStorage(), ignored);
        baseStateDirStorage().clear();
        owner_ = false;
    }

private:
    std::string prefix_;
    bool owner_ = false;
};

}  // namespace testsupport

#define NARL_TEST_LIBRARY_ENVIRONMENT(prefix)                                  \
    [[maybe_unused]] static const auto *const narlTestLibraryEnvironment =    \
        ::testing::AddGlobalTestEnvironment(new ::testsupport::LibraryEnvironment(prefix))

#endif  // NARL_TESTS_SUPPORT_LIBRARY_ENVIRONMENT_H
