// The engine's own status codes: the few codes that routines return and
// include/narl/narl.h has no name for; every other status is spelled with
// the NARL_STATUS_ names of narl.h. None of them has a row in the status
// table (src/narl/status_table.cpp): the exports pass them on to callers as
// they are, and narl_GetStatusDescription answers "Unknown Error".
#ifndef NARL_CORE_STATUS_CODES_H
#define NARL_CORE_STATUS_CODES_H

#include <cstdint>

// Failed, with no code of its own: the checks of -TGT, -LUN, -CE and -PORT,
// a trace file that cannot be opened or rotated.
inline constexpr uint32_t NARL_STATUS_INTERNAL_FAILED = 1;
// A configuration mask switch holds no text; never reaches callers.
inline constexpr uint32_t NARL_STATUS_INTERNAL_NO_TEXT = 10;
// A management-library call failed and its text was stored for the error
// print (mevo_CoreSetErrorText); reaches callers.
inline constexpr uint32_t NARL_STATUS_INTERNAL_XRM_TEXT = 99;
// A parameter row cannot hold the value: no memory, a row kind without a
// value buffer, or a read-only row; reaches callers through a refused setting.
inline constexpr uint32_t NARL_STATUS_INTERNAL_NO_BUFFER = 201;

#endif  // NARL_CORE_STATUS_CODES_H
