// Status codes of the engine that include/narl/narl.h does not name; every
// other status is spelled with its narl.h name. None of these has a row in
// the status table (src/narl/status_table.cpp), so narl_GetStatusDescription
// answers "Unknown Error" for any of them that reaches a caller.
#ifndef NARL_CORE_STATUS_CODES_H
#define NARL_CORE_STATUS_CODES_H

#include <cstdint>

// A configuration mask switch holds no text; never reaches callers.
inline constexpr uint32_t NARL_STATUS_INTERNAL_NO_TEXT = 10;
// A management-library call failed and its text was stored for the error print
// (mevo_CoreSetErrorText); reaches callers.
inline constexpr uint32_t NARL_STATUS_INTERNAL_XRM_TEXT = 99;
// A parameter row cannot hold the value: no memory, a row kind without a value
// buffer, or a read-only row; reaches callers through a refused setting.
inline constexpr uint32_t NARL_STATUS_INTERNAL_NO_BUFFER = 201;

#endif  // NARL_CORE_STATUS_CODES_H
