// The engine's own status codes: the few codes that routines return and
// include/narl/narl.h has no name for; every other status is spelled with
// the NARL_STATUS_ names of narl.h. None of them has a row in the status
// table (src/narl/status_table.cpp): the exports pass them on to callers as
// they are, and narl_GetStatusDescription answers "Unknown Error".
//  - FAILED: a routine failed without a code of its own (the checks of -TGT,
//    -LUN, -CE and -PORT; the trace file could not be opened or rotated).
//  - XRM_TEXT: a management-library call failed; its text is stored for the
//    error print (mevo_CoreSetErrorText).
//  - NO_BUFFER: a parameter row got no value buffer (memory ran out, or the
//    row's kind has none).
#ifndef NARL_CORE_STATUS_CODES_H
#define NARL_CORE_STATUS_CODES_H

#include <cstdint>

inline constexpr uint32_t NARL_STATUS_INTERNAL_FAILED = 1;
inline constexpr uint32_t NARL_STATUS_INTERNAL_XRM_TEXT = 99;
inline constexpr uint32_t NARL_STATUS_INTERNAL_NO_BUFFER = 201;

#endif  // NARL_CORE_STATUS_CODES_H
