// A port's connection error log: read from the adapter (XRGetLogs type 1,
// with the firmware boot time for ports with ACB support), decoded entry by
// entry, and shown on the console (a block per entry, or one "|"-separated
// line per entry with the -FLD switch) or written to a file, ending with the
// time elapsed since the last entry. The diagnostic menu and the command
// line call hbaConnLog_getConnectionErrors; this file owns the reading and
// the layout of the log's lines, connection_log_text.h the vocabulary.
//
// One decoder (hbaConnLog_entryLines) lays out an entry; the console and
// the file printers both print what it returns, so the two forms cannot
// differ.
#ifndef NARL_DIAG_CONNECTION_LOG_H
#define NARL_DIAG_CONNECTION_LOG_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "xrm/xrm.h"

// The log's buffer: room for XRM_CONNERR_LOG_ENTRIES entries.
constexpr size_t HBACONNLOG_BUFFER_SIZE = XRM_CONNERR_LOG_ENTRIES * sizeof(CONNERRLOGENTRY);
// The target filter that shows every entry.
constexpr uint32_t HBACONNLOG_ALL_TARGETS = 0xFFFFFFFFu;

// Reads the log of slot inst and shows it (fileName NULL) or writes it to
// fileName, emptied first when overwrite is non-zero, appended to
// otherwise; the file is opened only as a regular file, never through a
// symbolic link, and is created with mode 0600. targetFilter
// HBACONNLOG_ALL_TARGETS shows every entry, any other value only that target
// ID's. Returns NARL_STATUS_SUCCESS, NARL_STATUS_CORE_ERR_XRMFAIL (the log
// or the boot time could not be read) or NARL_STATUS_CORE_ERR_HBAINV (no
// port). A file that cannot be opened is reported and the result stays
// NARL_STATUS_SUCCESS.
uint32_t hbaConnLog_getConnectionErrors(uint32_t inst, uint32_t targetFilter, const char *fileName,
                                        int overwrite);

// The entries a log buffer of size bytes holds when the adapter reported
// reportedCount: at most XRM_CONNERR_LOG_ENTRIES and never more than whole
// entries of the buffer.
uint32_t hbaConnLog_entriesIn(size_t size, uint32_t reportedCount);

// The entries of a log buffer, copied out of its byte-packed records.
std::vector<CONNERRLOGENTRY> hbaConnLog_entries(const void *buffer, size_t size,
                                                uint32_t reportedCount);

// The lines of entry index of log (each ending in "\n"): the block form, or
// with fields set the one-line "|"-separated form. With a boot time (not all
// zero) the time stamp is the wall-clock time in the local time zone,
// otherwise the seconds since the firmware started. The delta time counts
// from the entry before, shown or not.
std::vector<std::string> hbaConnLog_entryLines(const std::vector<CONNERRLOGENTRY> &log,
                                               uint32_t index, const XRMGT_BOOT_TIME &bootTime,
                                               uint32_t inst, bool fields);

// The console and file printers: an entry of another target than the filter
// is skipped; else it is printed (the console one pauses after it in
// interactive use with the pause switch on) and counter grows by one.
void hbaConnLog_printEntry(uint32_t index, const std::vector<CONNERRLOGENTRY> &log,
                           const XRMGT_BOOT_TIME &bootTime, uint32_t targetFilter,
                           uint32_t *counter, uint32_t inst);
void hbaConnLog_exportEntry(uint32_t index, const std::vector<CONNERRLOGENTRY> &log,
                            const XRMGT_BOOT_TIME &bootTime, uint32_t targetFilter,
                            uint32_t *counter, uint32_t inst, std::FILE *file);

// The closing lines: the seconds since the last entry, in words and as of
// now; nothing without a boot time or an entry. Each line also goes to file
// when it is not NULL.
void hbaConnLog_printElapsed(uint32_t inst, const XRMGT_BOOT_TIME &bootTime,
                             const std::vector<CONNERRLOGENTRY> &log, std::FILE *file);

#endif  // NARL_DIAG_CONNECTION_LOG_H
