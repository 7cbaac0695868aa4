// The management library's return codes by name, and their listing (-xrmrc).
#ifndef NARL_CLI_XRM_RETURN_CODES_H
#define NARL_CLI_XRM_RETURN_CODES_H

#include <array>
#include <cstddef>
#include <cstdint>

struct xrmRcName_t {
    const char *name;  // NULL in the end row
    uint32_t code;
};

// Rows of the table before its end row, whose code is XRM_RC_END_CODE.
constexpr size_t XRM_RC_NAME_ROWS = 118;
constexpr uint32_t XRM_RC_END_CODE = 0xEEEEEEEEu;

// Every code from 0x20000002 to 0x20000104 that the library defines, in
// ascending order (0x20000080 twice: XRMGT_FAILED and
// XRMGT_SETDDB_LOGO_FLASHFAIL), and the end row.
extern const std::array<xrmRcName_t, XRM_RC_NAME_ROWS + 1> xrmRcNames;

// Prints "0x<code> -> <library text>" for every code; with a pattern only
// the lines that contain it, compared without regard to letter case.
// Returns 0.
uint32_t cl_printXrmRc(const char *pattern);

// -xrmrc [pattern]: lists the codes; more than one word: 100.
uint32_t cl_XRMrc_params(uint32_t count, char **words);

#endif  // NARL_CLI_XRM_RETURN_CODES_H
