// The library state block, the program version text and this library's own
// version number.
#ifndef NARL_NARL_LIBRARY_STATE_H
#define NARL_NARL_LIBRARY_STATE_H

#include <cstdint>

struct narlLibState_t {
    uint8_t initialized;         // 1 after a successful narl_Initialize
    uint8_t commandTablesReady;  // the command-table list has been built in this process
    uint8_t reserved[2];
    uint32_t saveLevel;          // reported by narl_GetSaveLevelRequired; nothing sets it
};

narlLibState_t *narl_GetLibState();
void narl_ResetLibState();

// The program version (core/program_version.h), copied into a static buffer
// on every call, so that a caller that writes into it never changes what the
// next caller reads.
const char *get_program_version();

// The fixed version text of this library.
inline constexpr const char kNarlLibraryVersion[] = "00.00.04";

#endif  // NARL_NARL_LIBRARY_STATE_H
