// The statistics records of the four chip generations as tables: which
// library call fills each, its size, and one row per field with its label
// (none for a field that is never shown), offset, width, the levels that
// show it, the levels whose differences and backwards test cover it, and
// whether it is delivered in reversed byte order. The reader, the displays
// and the baseline arithmetic (statistics.cpp) only walk these rows, so a
// counter's place, label and level are written once, here.
#ifndef NARL_DIAG_STATS_LAYOUTS_H
#define NARL_DIAG_STATS_LAYOUTS_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "xrm/xrm.h"

// The statistics generation of a port.
enum class StatsGeneration {
    None,   // a model without statistics
    First,  // the 7300 chip: STATISTICSISCSI
    G7320,  // STATISTICSISCSIEXT
    G7330,  // STATISTICSISCSI7330
    K7Q,    // the K7Q chip family: STATISTICSISCSI9620
};

// Level bits of a row: the adapter (HBA) level is port flag 0, the port
// level port flag 1.
constexpr uint8_t STATS_LEVEL_NONE = 0;
constexpr uint8_t STATS_LEVEL_ADAPTER = 1;
constexpr uint8_t STATS_LEVEL_PORT = 2;
constexpr uint8_t STATS_LEVEL_BOTH = STATS_LEVEL_ADAPTER | STATS_LEVEL_PORT;

// The level bit of a port flag (non-zero: port level).
constexpr uint8_t stats_levelOf(int portFlag) {
    return portFlag != 0 ? STATS_LEVEL_PORT : STATS_LEVEL_ADAPTER;
}

// One field, or a run of count unnamed fields of one width at consecutive
// offsets (the plain fields after the counters).
struct statsField_t {
    const char *label;  // the display label; nullptr: never shown
    uint16_t offset;    // byte offset in the record
    uint8_t width;      // 4 or 8 bytes
    uint8_t count;      // fields in the run (1 for a counter)
    uint8_t shownAt;    // STATS_LEVEL_* bits whose display prints it
    uint8_t countedAt;  // STATS_LEVEL_* bits whose arithmetic covers it
    bool reordered;     // delivered with its bytes reversed
};

// Largest record of any generation (the 7330's), and the alignment a
// record buffer needs for the library's record types.
constexpr size_t STATS_RECORD_MAX = sizeof(STATISTICSISCSI7330);

// A record buffer that fits every generation.
struct alignas(8) statsRecordBuffer_t {
    uint8_t bytes[STATS_RECORD_MAX];
};

struct statsLayout_t {
    StatsGeneration generation;
    const char *libraryCall;  // the XRGetStatistics... call that fills the record
    size_t recordSize;
    std::span<const statsField_t> fields;  // in display order
};

// The layout of a generation; nullptr for StatsGeneration::None.
const statsLayout_t *stats_layoutOf(StatsGeneration generation);
// The generation of a model number (the chip's PCI device ID), tested in
// the order 7300, 7320, 7330, K7Q family; None for any other model.
StatsGeneration stats_generationOfModel(uint32_t model);

// The value of a field of width 4 or 8 at offset, as the record holds it.
uint64_t stats_fieldValue(const uint8_t *record, size_t offset, size_t width);
void stats_setFieldValue(uint8_t *record, size_t offset, size_t width, uint64_t value);

#endif  // NARL_DIAG_STATS_LAYOUTS_H
