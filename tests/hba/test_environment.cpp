// Every test of this folder talks to the management library with its own
// state folder and the built-in host, never the user's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "hba_test_support.h"
#include "xrm/xrm_control.h"

namespace {

std::string baseDir;

class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "narl-hba-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        baseDir = pattern;
        xrm::control::useStateDir(baseDir);
        xrm::control::useBuiltInHost();
    }
    void TearDown() override {
        xrm::control::useEnvironment();
        std::error_code ignored;
        std::filesystem::remove_all(baseDir, ignored);
    }
};

const auto *const registered = ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

}  // namespace

namespace hbatest {
const std::string &baseStateDir() { return baseDir; }
}  // namespace hbatest
