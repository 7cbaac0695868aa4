// Every test of this folder talks to the management library with its own
// state folder and the built-in host, never the user's.
#include "support/library_environment.h"

NARL_TEST_LIBRARY_ENVIRONMENT("narl-targets-test");
