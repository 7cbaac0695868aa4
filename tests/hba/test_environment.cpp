// Every test of this folder talks to the management library with its own
// state folder and the built-in host, never the user's.
#include "hba_test_support.h"
#include "support/library_environment.h"

NARL_TEST_LIBRARY_ENVIRONMENT("narl-hba-test");

namespace hbatest {
const std::string &baseStateDir() { return testsupport::baseStateDir(); }
}  // namespace hbatest
