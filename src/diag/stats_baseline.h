// The statistics baseline files: what a statistics reset leaves on the host
// so that later displays show the growth since then. One file per port
// slot, per level (port or adapter) and per user, in the program folder:
// "<program folder>/dvrtavex-port-stats.<slot>.<user>.bin" or
// "...-hba-stats...". This piece owns the name, the format (a 24-byte
// little-endian header, then the record exactly as held after reordering),
// the writing, the checked reading and the removal.
//
// A file is replaced in one step (os/replace_file.h), so a crash mid-write
// leaves the old baseline whole. Reading takes only a regular file whose
// size is exactly the header and the record asked for: a short, long or
// foreign file is refused, never read past.
#ifndef NARL_DIAG_STATS_BASELINE_H
#define NARL_DIAG_STATS_BASELINE_H

#include <cstddef>
#include <cstdint>

constexpr uint32_t STATS_BASELINE_MAGIC = 0x1ABCDEF9u;
constexpr uint32_t STATS_BASELINE_VERSION = 1;
// Longest baseline file name, in characters.
constexpr size_t STATS_RESET_FILE_NAME_MAX = 260;
// Level of the read checks' trace lines.
constexpr uint32_t STATS_BASELINE_TRACE_LEVEL = 900;

struct statsBaselineHeader_t {
    uint32_t magic;
    uint32_t model;     // the port entry's model number (hbaModel)
    uint32_t instance;  // the port entry's table slot
    uint32_t version;
    uint32_t reserved[2];
};
static_assert(sizeof(statsBaselineHeader_t) == 24, "the file's header is 24 bytes");

// The baseline file of slot instance at port level (portFlag non-zero) or
// adapter level, for the current user: a static text the next call
// overwrites. nullptr when the name would be longer than
// STATS_RESET_FILE_NAME_MAX: such a baseline is never written nor read.
// When the user name cannot be read the name has no user part.
const char *stats_get_reset_file_name(uint32_t instance, int portFlag);

// Magic, model, instance, version 1 and the two zero words.
void stats_initResetHeader(statsBaselineHeader_t *header, uint32_t model, uint32_t instance);

// Replaces the file by header and record: 0 written, 1 failed (the old
// file, if any, is then as it was).
int stats_writeResetFile(const char *fileName, const statsBaselineHeader_t *header,
                         const void *record, size_t recordSize);

// Reads the baseline into record (recordSize bytes): 0 when the file is a
// regular file of exactly the header and recordSize bytes, its header
// matches expected (magic, version, instance, model) and recordSize is the
// record size of the header's model; 1 otherwise (record may then hold
// anything).
int stats_readResetFile(const char *fileName, const statsBaselineHeader_t *expected,
                        void *record, size_t recordSize);

// The checks of stats_readResetFile on a file's bytes (size of them at
// data): 0 and the record copied, or 1.
int stats_parseResetImage(const uint8_t *data, size_t size, const statsBaselineHeader_t *expected,
                          void *record, size_t recordSize);

// Deletes the baseline of slot instance at the level: 0, also when there
// was none (traced), or 113 (NARL_STATUS_CORE_ERR_HBAINV) for an empty slot.
uint32_t stats_unResetStatsByInst(uint32_t instance, int portFlag);

#endif  // NARL_DIAG_STATS_BASELINE_H
