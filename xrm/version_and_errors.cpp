// Version and result-code texts of the management library.
#include <cstdio>
#include <cstring>

#include "xrm/xrm.h"

namespace {

constexpr const char kVersionText[] = "5.02.01 (software adapter)";

struct StatusText {
    XRMGT_STATUS code;
    const char *text;
};

constexpr StatusText kStatusTexts[] = {
    {XRMGT_NONE, "No error"},
#define XRMGT_TEXT_ROW(name, code, text) {code, text},
    XRMGT_STATUS_LIST(XRMGT_TEXT_ROW)
#undef XRMGT_TEXT_ROW
};

}  // namespace

extern "C" XRMGT_STATUS XRGetVersioniSCSI(char *buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return XRMGT_INVALID_PARAMETER;
    std::snprintf(buffer, size, "%s", kVersionText);
    return XRMGT_NONE;
}

extern "C" const char *XRGetErrorStringiSCSI(XRMGT_STATUS status) {
    // The first row wins: 0x20000080 stands twice in the list and reads as
    // the general failure.
    for (const StatusText &row : kStatusTexts) {
        if (row.code == status) return row.text;
    }
    return "Unknown management library status";
}
