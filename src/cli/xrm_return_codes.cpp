/*
 * Generates a table of the management library's return codes from the library's own list macro and
 * prints it on request. A compile-time check ties the row count in the header to that list, so a
 * code added in the listed range stops the build until XRM_RC_NAME_ROWS is updated. The listing
 * walks the table to its null-named end row and asks the library for each text at run time.
 */
#include "cli/xrm_return_codes.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/trace.h"
#include "narl/narl.h"
#include "xrm/xrm.h"

namespace {

// Highest code the listing covers; the flash-update codes above it have
// texts of their own in the flash routines.
constexpr uint32_t kLastListedCode = 0x20000104u;

constexpr xrmRcName_t kAllCodes[] = {
#define XRM_RC_ROW(name, code, text) {#name, code},
    XRMGT_STATUS_LIST(XRM_RC_ROW)
#undef XRM_RC_ROW
};

constexpr size_t listedRows() {
    size_t rows = 0;
    for (const xrmRcName_t &row : kAllCodes)
        if (row.code <= kLastListedCode) ++rows;
    return rows;
}
static_assert(listedRows() == XRM_RC_NAME_ROWS, "the listing covers every library code");

constexpr std::array<xrmRcName_t, XRM_RC_NAME_ROWS + 1> buildListing() {
    std::array<xrmRcName_t, XRM_RC_NAME_ROWS + 1> rows{};
    size_t next = 0;
    for (const xrmRcName_t &row : kAllCodes)
        if (row.code <= kLastListedCode) rows[next++] = row;
    // The assertion above guarantees that exactly XRM_RC_NAME_ROWS rows were copied, so next is
    // now the last index and the end row fits.
    rows[next] = {nullptr, XRM_RC_END_CODE};
    return rows;
}

// Longest pattern and listing line compared, in characters.
constexpr size_t kLineChars = 255;

std::string upperCase(const char *text, size_t limit) {
    std::string out(text, strnlen(text, limit));
    for (char &c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

const std::array<xrmRcName_t, XRM_RC_NAME_ROWS + 1> xrmRcNames = buildListing();

uint32_t cl_printXrmRc(const char *pattern) {
    APP_TRACE_ENTERING();
    const std::string wanted = pattern != nullptr ? upperCase(pattern, kLineChars) : std::string();
    for (const xrmRcName_t &row : xrmRcNames) {
        if (row.name == nullptr) break;
        char line[kLineChars + 1];
        std::snprintf(line, sizeof line, "0x%x -> %s\n", row.code, XRGetErrorStringiSCSI(row.code));
        // The match runs over the whole printed line, so the pattern 104 also finds the code
        // 0x20000104 by its number.
        if (pattern != nullptr && upperCase(line, kLineChars).find(wanted) == std::string::npos)
            continue;
        APP_TRACE(TRACE_RESULT, "%s", line);
    }
    return NARL_STATUS_SUCCESS;
}

uint32_t cl_XRMrc_params(uint32_t count, char **words) {
    if (count == 0) return cl_printXrmRc(nullptr);
    if (count == 1) return cl_printXrmRc(words[0]);
    return NARL_STATUS_CORE_ERR_INV;
}
