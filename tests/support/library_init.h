// Test support: initialise the library as a non-interactive caller that
// reads no tavex.cfg.
#ifndef NARL_TESTS_SUPPORT_LIBRARY_INIT_H
#define NARL_TESTS_SUPPORT_LIBRARY_INIT_H

#include <cstdint>
#include <cstring>

#include "narl/narl.h"

namespace testsupport {

inline uint32_t initialiseNonInteractive(bool silent = false) {
    NARL_INIT_PARAMS params;
    std::memset(&params, 0, sizeof params);
    params.silent = silent ? 1 : 0;
    params.nonInteractive = 1;
    return narl_Initialize(&params);
}

}  // namespace testsupport

#endif  // NARL_TESTS_SUPPORT_LIBRARY_INIT_H
