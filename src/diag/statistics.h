// A port's statistics: the generation's record read from the management
// library and put into host byte order, shown with fixed labels at port or
// adapter level, raw or relative to the baseline a reset saved
// (stats_baseline.h). A reset never touches the adapter: it stores the
// current record as the baseline of its level. The field tables are in
// stats_layouts.h; this piece owns the reading, the arithmetic and the
// screens, and the menu entries on the current port.
#ifndef NARL_DIAG_STATISTICS_H
#define NARL_DIAG_STATISTICS_H

#include <cstddef>
#include <cstdint>

#include "stats_layouts.h"
#include "xrm/xrm.h"

// ---- Reading ------------------------------------------------------------------

// Each reads its generation's record of slot inst into the buffer and puts
// the reordered counters into host order: 0, or 135
// (NARL_STATUS_CORE_ERR_GET_STATS) when the library call fails (traced at
// the error level) or the slot is empty.
uint32_t stats_getStats(uint32_t inst, STATISTICSISCSI *record);
uint32_t stats_getStats7320(uint32_t inst, STATISTICSISCSIEXT *record);
uint32_t stats_getStats7330(uint32_t inst, STATISTICSISCSI7330 *record);
uint32_t stats_getStats9620(uint32_t inst, STATISTICSISCSI9620 *record);
// The reader of a layout, into a buffer of its record size.
uint32_t stats_readRecord(uint32_t inst, const statsLayout_t &layout, void *record);

// Reverse the byte order of the generation's reordered counters, in place.
void fixEndianStats(STATISTICSISCSI *record);
void fixEndianStats7320(STATISTICSISCSIEXT *record);
void fixEndianStats7330(STATISTICSISCSI7330 *record);
void fixEndianStats9620(STATISTICSISCSI9620 *record);
void stats_fixEndian(const statsLayout_t &layout, void *record);

// Reverses the order of count bytes at bytes; 0 and 1 leave them alone.
void hbaDiag_chg_endian(void *bytes, size_t count);

// ---- Baseline arithmetic --------------------------------------------------------

// The fields of the level's arithmetic set whose current value is below
// the baseline's.
uint32_t stats_countBackwards(const statsLayout_t &layout, const void *current,
                              const void *baseline, uint8_t level);
// Each field of the level's arithmetic set becomes current - baseline, or
// 0 when current is not above the baseline; other fields stay.
void stats_subtractBaseline(const statsLayout_t &layout, void *current, const void *baseline,
                            uint8_t level);

// ---- Screens --------------------------------------------------------------------

// The first generation's counters: labelled lines, or with -FLD set the
// field form of displayStatsByField.
void displayStatsForUsers(const STATISTICSISCSI *record);
// One line holding a newline, then the 34 counters as signed decimals
// separated by "|" and a newline, in raw print mode.
void displayStatsByField(const STATISTICSISCSI *record);
// The level's labelled lines (port flag non-zero: port level).
void displayStatsForUsers7320(const STATISTICSISCSIEXT *record, int portFlag);
void displayStatsForUsers7330(const STATISTICSISCSI7330 *record, int portFlag);
void displayStatsForUsers9620(const STATISTICSISCSI9620 *record, int portFlag);
void stats_display(const statsLayout_t &layout, const void *record, int portFlag);

// ---- Operations on a slot ---------------------------------------------------------

// The level's counters of slot inst, raw or (relative 1) since the level's
// baseline. A baseline with a counter below it is deleted and the raw
// counters shown. 0; 103 (NARL_STATUS_CORE_ERR_NO_HBA) for an empty slot;
// 135 when the counters cannot be read. A model without statistics: 0 and
// nothing shown.
uint32_t stats_displayStatsByInst(uint32_t inst, int relative, int portFlag);
uint32_t stats_displayResetStatsByInst(uint32_t inst, int portFlag);
// Saves the current counters as the level's baseline: 0; 113
// (NARL_STATUS_CORE_ERR_HBAINV) for an empty slot; 135 when the counters
// cannot be read and 125 (NARL_STATUS_CORE_ERR_WRITE_FAILED) when the file
// cannot be written, each leaving any earlier baseline as it was. A model
// without statistics: 0 and nothing written.
uint32_t stats_resetStatsByInst(uint32_t inst, int portFlag);

// ---- Menu entries on the current port ------------------------------------------------

// Each runs its operation on the current port, prints its line (if any),
// pauses when -PA is set, and returns the operation's status.
uint32_t hbaDiag_displayStatsPort();
uint32_t hbaDiag_displayStatsHBA();
uint32_t hbaDiag_resetStats();
uint32_t hbaDiag_resetStatsPort();
uint32_t hbaDiag_resetStatsHBA();

#endif  // NARL_DIAG_STATISTICS_H
