// The engine's own status codes: the few codes that routines return and
// include/narl/narl.h has no name for; every other status is spelled with
// the NARL_STATUS_ names of narl.h. None of them has a row in the status
// table (src/narl/status_table.cpp): the exports pass them on to callers as
// they are, and narl_GetStatusDescription answers "Unknown Error".
#ifndef NARL_CORE_STATUS_CODES_H
#define NARL_CORE_STATUS_CODES_H

#include <cstdint>

inline constexpr uint32_t NARL_STATUS_INTERNAL_FAILED = 1;       // failed, no code of its own
inline constexpr uint32_t NARL_STATUS_INTERNAL_XRM_TEXT = 99;    // library call failed, text kept
inline constexpr uint32_t NARL_STATUS_INTERNAL_NO_BUFFER = 201;  // a row got no value buffer

#endif  // NARL_CORE_STATUS_CODES_H
