// Fuzz target for the statistics baseline reader: the bytes of a whole file
// go through the read checks (stats_parseResetImage) for each generation's
// record size, once against a fixed expected header and once against the
// header the bytes themselves carry, so that the record checks are reached.
// A file accepted must be exactly the header and the record asked for, the
// record copied whole; the arithmetic of a record against itself finds no
// field backwards and leaves every counted field 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/config_file.h"
#include "core/trace.h"
#include "diag/statistics.h"
#include "diag/stats_baseline.h"
#include "diag/stats_layouts.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

uint32_t wordAt(const uint8_t *data, size_t index) {
    uint32_t value = 0;
    std::memcpy(&value, data + index * 4, sizeof value);
    return value;  // the build host is little-endian, as the file
}

void checkOne(const uint8_t *data, size_t size, const statsBaselineHeader_t &expected,
              const statsLayout_t &layout) {
    statsRecordBuffer_t record{};
    std::memset(record.bytes, 0xA5, sizeof record.bytes);
    if (stats_parseResetImage(data, size, &expected, record.bytes, layout.recordSize) != 0) return;
    require(size == sizeof(statsBaselineHeader_t) + layout.recordSize);
    require(std::memcmp(record.bytes, data + sizeof(statsBaselineHeader_t), layout.recordSize) == 0);
    for (size_t i = layout.recordSize; i < sizeof record.bytes; ++i) require(record.bytes[i] == 0xA5);
    for (uint8_t level : {STATS_LEVEL_ADAPTER, STATS_LEVEL_PORT}) {
        require(stats_countBackwards(layout, record.bytes, record.bytes, level) == 0);
        statsRecordBuffer_t difference = record;
        stats_subtractBaseline(layout, difference.bytes, record.bytes, level);
        for (const statsField_t &field : layout.fields) {
            if ((field.countedAt & level) == 0) continue;
            for (size_t i = 0; i < field.count; ++i) {
                require(stats_fieldValue(difference.bytes, field.offset + i * field.width, field.width) == 0);
            }
        }
    }
}

char captured[4 * 1024];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    cfg_set_defaults();
    appTraceInit();
    appTraceSetOutputBuffer(captured, sizeof captured);

    // An exactly sized copy: a read past it is reported.
    auto bytes = std::make_unique<uint8_t[]>(size == 0 ? 1 : size);
    if (size != 0) std::memcpy(bytes.get(), data, size);

    for (StatsGeneration generation : {StatsGeneration::First, StatsGeneration::G7320,
                                       StatsGeneration::G7330, StatsGeneration::K7Q}) {
        const statsLayout_t &layout = *stats_layoutOf(generation);
        statsBaselineHeader_t fixed{};
        stats_initResetHeader(&fixed, 0x7330, 3);
        checkOne(bytes.get(), size, fixed, layout);
        if (size >= sizeof(statsBaselineHeader_t)) {
            statsBaselineHeader_t own{};
            stats_initResetHeader(&own, wordAt(bytes.get(), 1), wordAt(bytes.get(), 2));
            own.magic = wordAt(bytes.get(), 0);
            own.version = wordAt(bytes.get(), 3);
            checkOne(bytes.get(), size, own, layout);
        }
    }
    require(std::memchr(captured, '\0', sizeof captured) != nullptr);
    appTraceSetOutputBuffer(nullptr, 0);
    return 0;
}
