// Every test of this folder talks to the management library with its own
// state folder and the built-in host, never the user's, and runs in that
// folder: a host file written by a test without a program folder of its own
// (the program folder is then the current folder) stays the test's.
#include <unistd.h>

#include <cstdlib>

#include "support/library_environment.h"

NARL_TEST_LIBRARY_ENVIRONMENT("narl-targets-test");

namespace {

class PrivateWorkingFolder : public ::testing::Environment {
public:
    void SetUp() override {
        if (chdir(testsupport::baseStateDir().c_str()) != 0) std::abort();
    }
};

[[maybe_unused]] const auto *const privateWorkingFolder =
    ::testing::AddGlobalTestEnvironment(new PrivateWorkingFolder);

}  // namespace
