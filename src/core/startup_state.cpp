/*
 * Keeps the program folder, a too-long mark and the alias mark in file-local variables without
 * locking, and builds IPv6 state texts. set_tavex_path fills the folder and the mark together;
 * until it succeeds, get_tavex_path answers ".".
 */
#include "core/startup_state.h"

#include <cstdio>
#include <cstring>

#include "os/program_files.h"

namespace {

char tavexPath[TAVEX_PATH_SIZE] = {};
bool tavexPathTooLong = false;
uint32_t hbaAliasChanged = 0;

constexpr uint32_t kIpv6StateValid = 5;

const char *const ipv6AddrStateNames[] = {
    "Unconfigured", "Invalid", "Acquiring", "Tentative", "Deprecated", "Valid", "Disabling",
};

}  // namespace

// Returns 0 even on failure; callers learn of a too-long folder from tavex_path_too_long. Each
// call recomputes that mark, so a later success clears it.
int set_tavex_path() {
    const int rc = OSSGetExecutableDir(tavexPath, sizeof(tavexPath));
    if (rc != 0) {
        tavexPath[0] = '\0';
    }
    tavexPathTooLong = rc == OSS_PROGRAM_FOLDER_TOO_LONG;
    tavexPath[sizeof(tavexPath) - 1] = '\0';
    return 0;
}

void clear_tavex_path() {
    std::memset(tavexPath, 0, sizeof(tavexPath));
    tavexPathTooLong = false;
}

int tavex_path_too_long() { return tavexPathTooLong ? 1 : 0; }

const char *get_tavex_path() { return tavexPath[0] != '\0' ? tavexPath : "."; }

void setHbaAliasChanged(uint32_t value) { hbaAliasChanged = value; }

uint32_t getHbaAliasChanged() { return hbaAliasChanged; }

const char *get_ipv6_addr_state_name(uint32_t state) {
    if (state < sizeof(ipv6AddrStateNames) / sizeof(ipv6AddrStateNames[0])) {
        return ipv6AddrStateNames[state];
    }
    return "Unknown";
}

// State 4 suppressed gives an empty text and 1; state 5 gives " (Valid, 0x5)" and 0. A small
// buffer cuts the text but still returns 0.
int format_ipv6_state_text(uint32_t state, int suppressed, char *out, size_t outSize) {
    if (out == nullptr || outSize == 0) {
        return 1;
    }
    out[0] = '\0';
    if (suppressed != 0 && state != kIpv6StateValid) {
        return 1;
    }
    std::snprintf(out, outSize, " (%s, 0x%x)", get_ipv6_addr_state_name(state), state);
    return 0;
}
