// A port's statistics (statistics.h).
#include "statistics.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "core/session_modes.h"
#include "core/status_codes.h"
#include "narl/narl.h"
#include "core/trace.h"
#include "framework/menu_pause.h"
#include "hba/port_table.h"
#include "stats_baseline.h"

namespace {

// Reads a port's counters through the management library, reverses the bytes of the fields marked
// for it, and prints the result raw or as growth since a saved baseline. The byte swap, the
// arithmetic and the screens walk the field rows of a statsLayout_t, so what differs between
// generations sits mostly in the tables. An operation on a slot picks the layout from the entry's
// model and reads into a zeroed local buffer. It then prints the record, less its baseline if
// asked, or hands it to the baseline writer. Swapping happens inside stats_readRecord, so
// arithmetic, screens and baseline files work on swapped records.
const statsLayout_t &layoutOf(StatsGeneration generation) { return *stats_layoutOf(generation); }

// Calls fn(offset, width) for every field of the rows that pass keep.
template <class Keep, class Fn>
void forEachField(const statsLayout_t &layout, Keep keep, Fn fn) {
    for (const statsField_t &field : layout.fields) {
        if (!keep(field)) continue;
        // One row can stand for a run of adjacent counters of equal width. With offset 16, width 8
        // and count 3, fn is called with the row and the offsets 16, 24 and 32, counted in bytes
        // from the start of the record.
        for (size_t i = 0; i < field.count; ++i) {
            fn(field, static_cast<size_t>(field.offset) + i * field.width);
        }
    }
}

// The casts hold only when record points to a buffer at least as large as the struct of this
// generation. The void pointer hides that from the compiler, so the caller must pair the two.
XRMGT_STATUS callLibrary(StatsGeneration generation, XRMGT_HANDLE device, void *record) {
    switch (generation) {
    case StatsGeneration::First:
        return XRGetStatisticsiSCSI(device, static_cast<STATISTICSISCSI *>(record));
    case StatsGeneration::G7320:
        return XRGetStatisticsiSCSIExtend(device, static_cast<STATISTICSISCSIEXT *>(record));
    case StatsGeneration::G7330:
        return XRGetStatisticsiSCSI7330(device, static_cast<STATISTICSISCSI7330 *>(record));
    case StatsGeneration::K7Q:
        return XRGetStatisticsiSCSI9620(device, static_cast<STATISTICSISCSI9620 *>(record));
    case StatsGeneration::None:
        break;
    }
    // Generation None ends here. The status still counts as a failure for it, because
    // readSucceeded accepts this value from the G7330 and K7Q generations only.
    return XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
}

// The message names the library call that failed. The lines for G7330 and K7Q carry no slot
// number, so inst goes unused there.
void traceReadFailure(StatsGeneration generation, uint32_t inst, XRMGT_STATUS status) {
    const auto code = static_cast<unsigned>(status);
    const int slot = static_cast<int>(inst);
    switch (generation) {
    case StatsGeneration::First:
        APP_TRACE(TRACE_ERROR, "inst %d XRGetStatisticsiSCSI return code = 0x%x\n", slot, code);
        break;
    case StatsGeneration::G7320:
        APP_TRACE(TRACE_ERROR, "inst %d XRGetStatisticsiSCSIExtend return code = 0x%x\n", slot,
                  code);
        break;
    case StatsGeneration::G7330:
        APP_TRACE(TRACE_ERROR, "XRGetStatisticsiSCSI7330 return code = 0x%x\n", code);
        break;
    case StatsGeneration::K7Q:
        APP_TRACE(TRACE_ERROR, "XRGetStatisticsiSCSI9620 return code = 0x%x\n", code);
        break;
    case StatsGeneration::None:
        break;
    }
}

// The 7330 and K7Q calls answer "not supported for the model" with a whole
// record on adapters that count fewer counters; it is used as delivered.
bool readSucceeded(StatsGeneration generation, XRMGT_STATUS status) {
    if (status == XRMGT_NONE) return true;
    // For the first generation and G7320 the same status is a plain failure, and stats_readRecord
    // then neither swaps nor keeps the record.
    return status == XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL &&
           (generation == StatsGeneration::G7330 || generation == StatsGeneration::K7Q);
}

// Prints one value per row, taken at the row's own offset; unlike forEachField it does not step
// through count.
void printLabelled(const statsLayout_t &layout, const void *record, uint8_t level) {
    const auto *bytes = static_cast<const uint8_t *>(record);
    for (const statsField_t &field : layout.fields) {
        // shownAt is a bit mask, so a row appears when it shares at least one bit with level. A
        // row without a label stays off the screen but can still take part in the swap and the
        // baseline arithmetic.
        if (field.label == nullptr || (field.shownAt & level) == 0) continue;
        APP_TRACE(TRACE_RESULT, "%-27s: %" PRIu64 "\n", field.label,
                  stats_fieldValue(bytes, field.offset, field.width));
    }
}

}  // namespace

// ---- Reading --------------------------------------------------------------------

void hbaDiag_chg_endian(void *bytes, size_t count) {
    if (bytes == nullptr || count < 2) return;
    auto *first = static_cast<uint8_t *>(bytes);
    // Reversing in place works for any width. The bytes 00 00 01 2C become 2C 01 00 00, which a
    // little-endian host reads as 300.
    std::reverse(first, first + count);
}

// The reversal does not depend on what the bytes hold, so a second call on the same record puts
// the library's order back. Run it once per record; stats_readRecord has already done so for the
// records it returns.
void stats_fixEndian(const statsLayout_t &layout, void *record) {
    auto *bytes = static_cast<uint8_t *>(record);
    forEachField(
        layout, [](const statsField_t &field) { return field.reordered; },
        [bytes](const statsField_t &field, size_t offset) {
            hbaDiag_chg_endian(bytes + offset, field.width);
        });
}

// The typed wrappers tie each struct to its own layout, so a record cannot be swapped with another
// generation's table by mistake. A null record is ignored.
void fixEndianStats(STATISTICSISCSI *record) {
    if (record != nullptr) stats_fixEndian(layoutOf(StatsGeneration::First), record);
}
void fixEndianStats7320(STATISTICSISCSIEXT *record) {
    if (record != nullptr) stats_fixEndian(layoutOf(StatsGeneration::G7320), record);
}
void fixEndianStats7330(STATISTICSISCSI7330 *record) {
    if (record != nullptr) stats_fixEndian(layoutOf(StatsGeneration::G7330), record);
}
void fixEndianStats9620(STATISTICSISCSI9620 *record) {
    if (record != nullptr) stats_fixEndian(layoutOf(StatsGeneration::K7Q), record);
}

uint32_t stats_readRecord(uint32_t inst, const statsLayout_t &layout, void *record) {
    // The slot is checked before its device handle is fetched. A null buffer or an empty slot
    // gives the same status as a failed library call, but without a trace line.
    if (record == nullptr || HBA_getHBAByInst(inst) == nullptr) return NARL_STATUS_CORE_ERR_GET_STATS;
    const XRMGT_STATUS status = callLibrary(layout.generation, HBA_GetDevice(inst), record);
    if (!readSucceeded(layout.generation, status)) {
        traceReadFailure(layout.generation, inst, status);
        return NARL_STATUS_CORE_ERR_GET_STATS;
    }
    // Only an accepted record is swapped. After a failure the buffer holds whatever the library
    // call left in it, so callers must not use it.
    stats_fixEndian(layout, record);
    return NARL_STATUS_SUCCESS;
}

// These typed readers let the parameter type vouch for the buffer size, which stats_readRecord
// cannot check through its void pointer.
uint32_t stats_getStats(uint32_t inst, STATISTICSISCSI *record) {
    return stats_readRecord(inst, layoutOf(StatsGeneration::First), record);
}
uint32_t stats_getStats7320(uint32_t inst, STATISTICSISCSIEXT *record) {
    return stats_readRecord(inst, layoutOf(StatsGeneration::G7320), record);
}
uint32_t stats_getStats7330(uint32_t inst, STATISTICSISCSI7330 *record) {
    return stats_readRecord(inst, layoutOf(StatsGeneration::G7330), record);
}
uint32_t stats_getStats9620(uint32_t inst, STATISTICSISCSI9620 *record) {
    return stats_readRecord(inst, layoutOf(StatsGeneration::K7Q), record);
}

// ---- Baseline arithmetic ----------------------------------------------------------

uint32_t stats_countBackwards(const statsLayout_t &layout, const void *current,
                              const void *baseline, uint8_t level) {
    const auto *now = static_cast<const uint8_t *>(current);
    const auto *base = static_cast<const uint8_t *>(baseline);
    uint32_t backwards = 0;
    forEachField(
        layout, [level](const statsField_t &field) { return (field.countedAt & level) != 0; },
        [&](const statsField_t &field, size_t offset) {
            // The comparison is unsigned and strict: 5 now against 9 in the baseline counts as
            // one, 9 against 9 does not. Each counter of a multi-counter row is compared by
            // itself.
            if (stats_fieldValue(now, offset, field.width) < stats_fieldValue(base, offset, field.width)) {
                ++backwards;
            }
        });
    return backwards;
}

void stats_subtractBaseline(const statsLayout_t &layout, void *current, const void *baseline,
                            uint8_t level) {
    auto *now = static_cast<uint8_t *>(current);
    const auto *base = static_cast<const uint8_t *>(baseline);
    forEachField(
        layout, [level](const statsField_t &field) { return (field.countedAt & level) != 0; },
        [&](const statsField_t &field, size_t offset) {
            const uint64_t value = stats_fieldValue(now, offset, field.width);
            const uint64_t start = stats_fieldValue(base, offset, field.width);
            // 120 against a baseline of 100 becomes 20, while 7 against 9 becomes 0 instead of
            // wrapping to a huge unsigned number. stats_displayStatsByInst has already ruled out
            // the second case with stats_countBackwards, so the clamp matters to callers that skip
            // that check.
            stats_setFieldValue(now, offset, field.width, value > start ? value - start : 0);
        });
}

// ---- Screens ----------------------------------------------------------------------

void displayStatsByField(const STATISTICSISCSI *record) {
    if (record == nullptr) return;
    const statsLayout_t &layout = layoutOf(StatsGeneration::First);
    const auto *bytes = reinterpret_cast<const uint8_t *>(record);
    APP_TRACE(TRACE_RESULT, "\n");
    bool first = true;
    for (const statsField_t &field : layout.fields) {
        if (field.label == nullptr) continue;
        // The bar goes before every value but the first, so three counters read 1|2|3 with none
        // left at the end.
        if (!first) APP_TRACE_RAW(TRACE_RESULT, "|");
        first = false;
        // The cast makes a 64-bit counter with its top bit set print as negative here, whereas
        // printLabelled shows the same value unsigned.
        APP_TRACE_RAW(TRACE_RESULT, "%" PRId64,
                      static_cast<int64_t>(stats_fieldValue(bytes, field.offset, field.width)));
    }
    APP_TRACE_RAW(TRACE_RESULT, "\n");
}

void displayStatsForUsers(const STATISTICSISCSI *record) {
    if (record == nullptr) return;
    // A success status from checkFieldOutput means the field form is wanted; any other value leads
    // to the labelled lines.
    if (checkFieldOutput() == NARL_STATUS_SUCCESS) {
        displayStatsByField(record);
        return;
    }
    // This generation's screen takes no port flag, so one set of lines serves both levels.
    printLabelled(layoutOf(StatsGeneration::First), record, STATS_LEVEL_BOTH);
}

void displayStatsForUsers7320(const STATISTICSISCSIEXT *record, int portFlag) {
    if (record != nullptr) printLabelled(layoutOf(StatsGeneration::G7320), record, stats_levelOf(portFlag));
}
void displayStatsForUsers7330(const STATISTICSISCSI7330 *record, int portFlag) {
    if (record != nullptr) printLabelled(layoutOf(StatsGeneration::G7330), record, stats_levelOf(portFlag));
}
void displayStatsForUsers9620(const STATISTICSISCSI9620 *record, int portFlag) {
    if (record != nullptr) printLabelled(layoutOf(StatsGeneration::K7Q), record, stats_levelOf(portFlag));
}

// The layout's generation decides how record is cast, so the two must come from the same lookup.
// portFlag is dropped for the first generation.
void stats_display(const statsLayout_t &layout, const void *record, int portFlag) {
    switch (layout.generation) {
    case StatsGeneration::First:
        displayStatsForUsers(static_cast<const STATISTICSISCSI *>(record));
        break;
    case StatsGeneration::G7320:
        displayStatsForUsers7320(static_cast<const STATISTICSISCSIEXT *>(record), portFlag);
        break;
    case StatsGeneration::G7330:
        displayStatsForUsers7330(static_cast<const STATISTICSISCSI7330 *>(record), portFlag);
        break;
    case StatsGeneration::K7Q:
        displayStatsForUsers9620(static_cast<const STATISTICSISCSI9620 *>(record), portFlag);
        break;
    case StatsGeneration::None:
        break;
    }
}

// ---- Operations on a slot -------------------------------------------------------------

uint32_t stats_displayStatsByInst(uint32_t inst, int relative, int portFlag) {
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    // The layout follows from the model number alone and then governs the read, the size of the
    // baseline record, the arithmetic and the screen.
    const statsLayout_t *layout = stats_layoutOf(stats_generationOfModel(entry->hbaModel));
    if (layout == nullptr) return NARL_STATUS_SUCCESS;
    statsRecordBuffer_t current{};
    const uint32_t status = stats_readRecord(inst, *layout, current.bytes);
    if (status != NARL_STATUS_SUCCESS) return status;
    // Only the value 1 asks for the baseline; any other value shows the raw counters.
    if (relative == 1) {
        const auto slot = static_cast<uint32_t>(entry->tableInst);
        statsBaselineHeader_t expected{};
        // The expected header is built from the port entry as it is now, so a file saved for
        // another model in this slot fails the match and is not subtracted.
        stats_initResetHeader(&expected, entry->hbaModel, slot);
        statsRecordBuffer_t baseline{};
        // name points into a static buffer that the next name request overwrites. It is used up by
        // the read below before stats_unResetStatsByInst asks for a name again.
        const char *name = stats_get_reset_file_name(slot, portFlag);
        // A name that is too long, a missing file and a refused file all end the same way: nothing
        // is subtracted, the raw counters are shown and the status is still success.
        if (name != nullptr &&
            stats_readResetFile(name, &expected, baseline.bytes, layout->recordSize) == 0) {
            const uint8_t level = stats_levelOf(portFlag);
            // One counter below its baseline is enough to drop the whole baseline. The check must
            // come before the subtraction, which overwrites current and would leave no raw values
            // to show.
            if (stats_countBackwards(*layout, current.bytes, baseline.bytes, level) != 0) {
                // The adapter restarted its counters: the baseline no longer fits.
                stats_unResetStatsByInst(inst, portFlag);
            } else {
                stats_subtractBaseline(*layout, current.bytes, baseline.bytes, level);
            }
        }
    }
    stats_display(*layout, current.bytes, portFlag);
    return NARL_STATUS_SUCCESS;
}

uint32_t stats_displayResetStatsByInst(uint32_t inst, int portFlag) {
    return stats_displayStatsByInst(inst, 1, portFlag);
}

uint32_t stats_resetStatsByInst(uint32_t inst, int portFlag) {
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    const statsLayout_t *layout = stats_layoutOf(stats_generationOfModel(entry->hbaModel));
    if (layout == nullptr) return NARL_STATUS_SUCCESS;
    statsRecordBuffer_t current{};
    const uint32_t status = stats_readRecord(inst, *layout, current.bytes);
    if (status != NARL_STATUS_SUCCESS) return status;
    const auto slot = static_cast<uint32_t>(entry->tableInst);
    statsBaselineHeader_t header{};
    stats_initResetHeader(&header, entry->hbaModel, slot);
    const char *name = stats_get_reset_file_name(slot, portFlag);
    // The whole record is saved at either level; portFlag only picks the file, and the level's
    // fields are selected later, when the baseline is subtracted. A name that is too long is
    // reported as a failed write here, though a display treats it as having no baseline.
    if (name == nullptr || stats_writeResetFile(name, &header, current.bytes, layout->recordSize) != 0) {
        return NARL_STATUS_CORE_ERR_WRITE_FAILED;
    }
    return NARL_STATUS_SUCCESS;
}

// ---- Menu entries on the current port --------------------------------------------------

namespace {

// The operation is an argument of this call, so it has run and printed before the pause. Its
// status is passed through unchanged, whatever the pause does.
uint32_t pausedAfter(uint32_t status) {
    if (checkPause() == NARL_STATUS_SUCCESS) menuPause(nullptr);
    return status;
}

}  // namespace

uint32_t hbaDiag_displayStatsPort() {
    return pausedAfter(stats_displayStatsByInst(HBA_getCurrentInstance(), 1, 1));
}

uint32_t hbaDiag_displayStatsHBA() {
    return pausedAfter(stats_displayStatsByInst(HBA_getCurrentInstance(), 1, 0));
}

// This works at port level, on the same baseline file as hbaDiag_resetStatsPort; the two differ
// only in the text they print.
uint32_t hbaDiag_resetStats() {
    const uint32_t status = stats_resetStatsByInst(HBA_getCurrentInstance(), 1);
    if (status == NARL_STATUS_SUCCESS) {
        APP_TRACE(TRACE_RESULT, "Reset statistics counters complete.\n");
    } else {
        APP_TRACE(TRACE_RESULT, "Reset statistics counters failed.\n");
    }
    return pausedAfter(status);
}

uint32_t hbaDiag_resetStatsPort() {
    const uint32_t status = stats_resetStatsByInst(HBA_getCurrentInstance(), 1);
    if (status == NARL_STATUS_SUCCESS) {
        APP_TRACE(TRACE_RESULT, "Reset Port statistics counters complete.\n");
    } else {
        APP_TRACE(TRACE_RESULT, "Reset Port statistics counters failed.\n");
    }
    return pausedAfter(status);
}

// No result line is printed for the adapter level, so the returned status carries the outcome.
uint32_t hbaDiag_resetStatsHBA() {
    return pausedAfter(stats_resetStatsByInst(HBA_getCurrentInstance(), 0));
}
