// Every test of this folder talks to the management library with its own
// state folder and the built-in host, never the user's, and runs in that
// folder, so that a file a test writes by a plain name (a baseline written
// without a program folder of the test's own, an exported log) stays the
// test's.
#include <unistd.h>

#include <cstdlib>

#include "support/library_environment.h"

NARL_TEST_LIBRARY_ENVIRONMENT("narl-diag-test");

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
