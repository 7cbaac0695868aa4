// Reading, laying out and printing a port's connection error log.
#include "diag/connection_log.h"

#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "core/core_utils.h"
#include "core/session_modes.h"
#include "core/status_codes.h"
#include "core/trace.h"
#include "diag/connection_log_text.h"
#include "framework/menu_pause.h"
#include "hba/initfw_image.h"
#include "hba/port_table.h"
#include "os/outside_files.h"
#include "os/sleep_clock.h"

namespace {

// Room for one formatted piece of text including its terminator; formatted() cuts longer text to
// fit.
constexpr size_t kLineSize = HBACONNLOG_TEXT_SIZE;
// In English day and month names the longest form, such as "Wed Sep 30, 2020 12:34:56 PM", takes
// 28 characters plus the terminator.
constexpr size_t kDateSize = 32;  // "%a %b %d, %Y %I:%M:%S %p" and its end

// Lets OpenFile flush and close the export file on whichever path the function returns. unique_ptr
// does not call the deleter for NULL, so an OpenFile without a file needs no check.
struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using OpenFile = std::unique_ptr<std::FILE, FileCloser>;

// The memory goes back through std::free, so a pointer held this way must come from the malloc
// family and not from new.
struct BufferRelease {
    void operator()(void *buffer) const { std::free(buffer); }
};

// An all-zero boot time stands for "unknown": hbaConnLog_getConnectionErrors leaves it zeroed when
// the port has no ACB support. One non-zero field is enough to count as known.
bool hasBootTime(const XRMGT_BOOT_TIME &bootTime) {
    return bootTime.Seconds != 0 || bootTime.Milliseconds != 0;
}

// The boot time plus an entry's time stamp, milliseconds carried.
mevo_CoreTime_t wallClock(const XRMGT_BOOT_TIME &bootTime, const CONNERRLOGENTRY &entry) {
    const mevo_CoreTime_t boot{bootTime.Seconds, bootTime.Milliseconds};
    const mevo_CoreTime_t stamp{entry.Seconds, entry.Milliseconds};
    // The sum is copied out through the returned pointer at once, so callers hold a value of their
    // own.
    return *mevo_CoreTimeAdd(&boot, &stamp);
}

// A calendar time in the log's date form, local time; empty when the C
// library cannot convert it.
std::string dateText(uint64_t seconds) {
    const auto when = static_cast<std::time_t>(seconds);
    // Casting back catches seconds that time_t cannot hold. With a 32-bit time_t, 4294967296 would
    // become 0 and pass for a date in 1970; with a 64-bit one, values above its maximum turn
    // negative. Both give an empty text instead of a wrong date.
    if (when < 0 || static_cast<uint64_t>(when) != seconds) return "";
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) return "";
    char text[kDateSize];
    const size_t length = std::strftime(text, sizeof text, "%a %b %d, %Y %I:%M:%S %p", &local);
    // strftime returns 0 and leaves the buffer unspecified when the text does not fit, so
    // terminating at the returned length turns that case into an empty string.
    text[length] = '\0';
    return text;
}

// Milliseconds since the entry before (0 for the first), in the log's
// unsigned arithmetic.
uint32_t deltaMilliseconds(const std::vector<CONNERRLOGENTRY> &log, uint32_t index) {
    if (index == 0) return 0;
    const CONNERRLOGENTRY &before = log[index - 1];
    const CONNERRLOGENTRY &entry = log[index];
    // The milliseconds may borrow from the seconds without a special case, because unsigned steps
    // cancel out: from 10.900 to 12.100 this is 2 * 1000 - 900 + 100 = 1200. An entry stamped
    // earlier than the one before it wraps to a very large value rather than going negative.
    return (entry.Seconds - before.Seconds) * 1000u - before.Milliseconds + entry.Milliseconds;
}

// Declared apart from its definition because GCC does not accept the format attribute on a
// definition in this position. With it the compiler checks each call's arguments against the
// format.
std::string formatted(const char *format, ...) NARL_PRINTF(1, 2);
std::string formatted(const char *format, ...) {
    char line[kLineSize];
    std::memset(line, 0, sizeof line);
    va_list args;
    va_start(args, format);
    // vsnprintf never writes past the buffer and ends what it cuts, so an overlong text loses its
    // tail, including a closing "\n" if it had one.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

bool shownByFilter(const CONNERRLOGENTRY &entry, uint32_t targetFilter) {
    return targetFilter == HBACONNLOG_ALL_TARGETS || entry.TargetID == targetFilter;
}

// Prints a line and, when a file is open, writes it there too.
void printBoth(std::FILE *file, const std::string &line) {
    // The text is passed as an argument and not as the format, so a percent sign inside the line
    // is printed as it is.
    APP_TRACE(TRACE_RESULT, "%s", line.c_str());
    if (file != nullptr) std::fputs(line.c_str(), file);
}

// Opens the export file as the overwrite flag says, safely (a regular
// file, no link followed); NULL when it cannot be opened.
OpenFile openExportFile(const char *fileName, int overwrite) {
    const OSSOpenedFile opened = overwrite != 0 ? OSSOpenForOverwrite(fileName)
                                                : OSSOpenForAppend(fileName);
    if (opened.result != OSSFileOpen::Opened) return nullptr;
    // fdopen does not empty the file, even with "w"; the overwrite or append behaviour comes from
    // the OSSOpen call above. The mode has to agree with how that call opened the descriptor.
    std::FILE *file = fdopen(opened.fd, overwrite != 0 ? "w" : "a");
    // Without a stream nobody else owns the descriptor, so it is closed here. Once fdopen
    // succeeds, the stream owns it and fclose closes it as well.
    if (file == nullptr) close(opened.fd);
    return OpenFile(file);
}

}  // namespace

uint32_t hbaConnLog_entriesIn(size_t size, uint32_t reportedCount) {
    // The division drops a partial record at the end: a buffer of two and a half entries counts as
    // 2, even when 5 were reported.
    const size_t whole = size / sizeof(CONNERRLOGENTRY);
    const size_t bound = std::min<size_t>(whole, XRM_CONNERR_LOG_ENTRIES);
    return static_cast<uint32_t>(std::min<size_t>(reportedCount, bound));
}

std::vector<CONNERRLOGENTRY> hbaConnLog_entries(const void *buffer, size_t size,
                                                uint32_t reportedCount) {
    const uint32_t count = buffer == nullptr ? 0 : hbaConnLog_entriesIn(size, reportedCount);
    std::vector<CONNERRLOGENTRY> log(count);
    // Copying bytes avoids reading records in place from a buffer typed only as void. The guard
    // keeps memcpy from being called with NULL pointers, which a NULL buffer or an empty vector
    // could supply.
    if (count != 0) std::memcpy(log.data(), buffer, count * sizeof(CONNERRLOGENTRY));
    return log;
}

std::vector<std::string> hbaConnLog_entryLines(const std::vector<CONNERRLOGENTRY> &log,
                                               uint32_t index, const XRMGT_BOOT_TIME &bootTime,
                                               uint32_t inst, bool fields) {
    std::vector<std::string> lines;
    // An index past the end yields no lines, so the printers that loop over the result print
    // nothing.
    if (index >= log.size()) return lines;
    const CONNERRLOGENTRY &entry = log[index];
    const uint32_t delta = deltaMilliseconds(log, index);
    // The casts give the printf arguments exactly the type that %u and %x expect, whatever the
    // width of the record's fields.
    const auto state = static_cast<unsigned>(entry.OriginalState);
    const auto entryType = static_cast<unsigned>(entry.EntryType);
    const std::string stateText = hbaConnLog_lookup(connlog_tables::connectionStates, state);
    const std::string typeText = hbaConnLog_lookup(connlog_tables::entryTypes, entryType);
    // An error code is read in the context of its entry type, and a detail code in that of both.
    // The raw codes must therefore be passed together; the texts looked up above are not enough.
    const std::string errorText = hbaConnLog_errorTypeText(entry.EntryType, entry.ErrorType);
    const std::string detailText =
        hbaConnLog_detailText(entry.EntryType, entry.ErrorType, entry.DetailCode);
    // Only whole seconds reach the date, but the milliseconds still count through the carry: boot
    // 100.700 plus stamp 5.400 is 106.100, shown as second 106 and not 105. Without a boot time
    // the stamp is printed as a number, padded so that 12 s and 45 ms read "12.045".
    const std::string stamp =
        hasBootTime(bootTime)
            ? dateText(wallClock(bootTime, entry).seconds)
            : formatted("%u.%03u", static_cast<unsigned>(entry.Seconds),
                        static_cast<unsigned>(entry.Milliseconds));
    const auto target = static_cast<unsigned>(entry.TargetID);
    const auto consecutive = static_cast<unsigned>(entry.ConsecutiveErrors);

    if (fields) {
        // The line is built field by field, so the kLineSize limit applies to each field and not
        // to the whole line. A delta of 1200 ms is split into 1200 / 1000 and 1200 % 1000 and
        // gives "1.200", with the seconds padded to eight places.
        std::string line = formatted("%8u.%03u|", delta / 1000, delta % 1000);
        line += formatted("%s|", stamp.c_str());
        line += formatted("%2u|", target);
        line += formatted("%s (0x%x)|", stateText.c_str(), state);
        line += formatted("%s (0x%x)|", typeText.c_str(), entryType);
        line += formatted("%s|", errorText.c_str());
        line += formatted("%s|", detailText.c_str());
        line += formatted("%u|", consecutive);
        line += "\n";
        lines.push_back(std::move(line));
        return lines;
    }
    // Each line of the block is a separate element, so the console printer passes them to the
    // trace routine one at a time.
    lines.emplace_back("=======================\n");
    lines.push_back(formatted("inst %d Entry Index: %u\n", static_cast<int>(inst), index));
    lines.emplace_back("=======================\n");
    lines.push_back(formatted("Delta Time (in seconds)  : %u.%03u\n", delta / 1000, delta % 1000));
    lines.push_back(formatted("Timestamp (or seconds)   : %s\n", stamp.c_str()));
    lines.push_back(formatted("Target ID                : %u\n", target));
    lines.push_back(formatted("Original State           : %s (0x%x)\n", stateText.c_str(), state));
    lines.push_back(formatted("Entry Type               : %s (0x%x)\n", typeText.c_str(), entryType));
    lines.push_back(formatted("Error Type               : %s\n", errorText.c_str()));
    lines.push_back(formatted("Detail Code              : %s\n", detailText.c_str()));
    lines.push_back(formatted("Number Consecutive Errors: %u\n", consecutive));
    return lines;
}

void hbaConnLog_printEntry(uint32_t index, const std::vector<CONNERRLOGENTRY> &log,
                           const XRMGT_BOOT_TIME &bootTime, uint32_t targetFilter,
                           uint32_t *counter, uint32_t inst) {
    // A skipped entry returns before the counter is touched, so the counter holds only entries
    // that were really shown.
    if (index >= log.size() || !shownByFilter(log[index], targetFilter)) return;
    const bool fields = checkFieldOutput() == NARL_STATUS_SUCCESS;
    for (const std::string &line : hbaConnLog_entryLines(log, index, bootTime, inst, fields)) {
        APP_TRACE(TRACE_RESULT, "%s", line.c_str());
    }
    if (counter != nullptr) ++*counter;
    // The pause comes after the entry's last line and needs both interactive mode and the pause
    // switch, so scripted runs do not stop here. The file printer has no such step.
    if (paramIsInteractiveMode() && checkPause() == NARL_STATUS_SUCCESS) menuPause(nullptr);
}

void hbaConnLog_exportEntry(uint32_t index, const std::vector<CONNERRLOGENTRY> &log,
                            const XRMGT_BOOT_TIME &bootTime, uint32_t targetFilter,
                            uint32_t *counter, uint32_t inst, std::FILE *file) {
    // Without a file the entry is not counted either, even if it passes the filter.
    if (file == nullptr || index >= log.size() || !shownByFilter(log[index], targetFilter)) return;
    const bool fields = checkFieldOutput() == NARL_STATUS_SUCCESS;
    for (const std::string &line : hbaConnLog_entryLines(log, index, bootTime, inst, fields)) {
        std::fputs(line.c_str(), file);
    }
    if (counter != nullptr) ++*counter;
}

void hbaConnLog_printElapsed(uint32_t inst, const XRMGT_BOOT_TIME &bootTime,
                             const std::vector<CONNERRLOGENTRY> &log, std::FILE *file) {
    if (!hasBootTime(bootTime) || log.empty()) return;
    const int instNo = static_cast<int>(inst);
    // The time is measured from the last entry of the whole log, whatever target it belongs to;
    // the target filter plays no part here.
    const mevo_CoreTime_t last = wallClock(bootTime, log.back());
    // Both sides are made signed before subtracting, so that a last entry 30 seconds ahead of the
    // host clock gives -30 and can be recognised below.
    const int64_t elapsed = static_cast<int64_t>(OSSGetTime()) - static_cast<int64_t>(last.seconds);
    // A last entry after now (the host clock was set back) is no elapsed
    // time: it is reported and shown as 0 seconds, not as a wrapped value.
    if (elapsed < 0) {
        const std::string line =
            formatted("inst %d Suspected elapsed time: %" PRId64 "\n", instNo, elapsed);
        // This line does not use printBoth, which prints at TRACE_RESULT. As a warning it may be
        // filtered from the console by level, while an open file still receives it.
        APP_TRACE(TRACE_WARNING, "%s", line.c_str());
        if (file != nullptr) std::fputs(line.c_str(), file);
    }
    const uint64_t shown = elapsed < 0 ? 0 : static_cast<uint64_t>(elapsed);
    std::string line =
        formatted("inst %d Elapsed %" PRIu64 " second(s) since last entry", instNo, shown);
    char inWords[MEVO_CORE_SECONDS_TEXT_SIZE];
    mevo_CoreSecondsToText(shown, inWords);
    // The words are left out, brackets included, when the conversion returned an empty text.
    if (inWords[0] != '\0') line += formatted(" (%s)", inWords);
    char now[kDateSize];
    mevo_CoreGetDateText(now, sizeof now);
    line += formatted(" as of %s\n", now);
    printBoth(file, line);
}

uint32_t hbaConnLog_getConnectionErrors(uint32_t inst, uint32_t targetFilter, const char *fileName,
                                        int overwrite) {
    APP_TRACE_ENTERING();
    const hbaEntry_t *port = HBA_getHBAByInst(inst);
    if (port == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    const int instNo = static_cast<int>(inst);

    std::unique_ptr<void, BufferRelease> buffer(hba::zeroAlloc(HBACONNLOG_BUFFER_SIZE));
    if (!buffer) {
        APP_TRACE(TRACE_ERROR, "Unable to allocate memory for size 0x%x\n",
                  static_cast<unsigned>(HBACONNLOG_BUFFER_SIZE));
        // Running out of memory ends the whole process here; the caller gets no status back.
        std::exit(1);
    }

    uint32_t rc = NARL_STATUS_SUCCESS;
    // A non-zero count bounds what the library writes: the buffer's room.
    uint32_t reported = XRM_CONNERR_LOG_ENTRIES;
    // reported works both ways: it goes in as the room available and comes back as the number of
    // entries.
    const XRMGT_STATUS logRc =
        XRGetLogs(port->device, XRM_LOG_CONNECTION_ERRORS, &reported, buffer.get());
    if (logRc != XRMGT_NONE) {
        APP_TRACE(TRACE_ERROR, "inst %d XRGetLogs return code = 0x%x\n", instNo,
                  static_cast<unsigned>(logRc));
        rc = NARL_STATUS_CORE_ERR_XRMFAIL;
        // Clearing the count makes the log empty, so after a failed read the boot time, count and
        // elapsed steps below are all skipped.
        reported = 0;
    }
    const std::vector<CONNERRLOGENTRY> log =
        hbaConnLog_entries(buffer.get(), HBACONNLOG_BUFFER_SIZE, reported);
    const auto count = static_cast<uint32_t>(log.size());

    XRMGT_BOOT_TIME bootTime;
    std::memset(&bootTime, 0, sizeof bootTime);
    // The boot time is requested only when there are entries to date and the port's IFW data,
    // which may be NULL, shows ACB support.
    if (port->IFW != nullptr && port->IFW->acbSupported != 0 && rc == NARL_STATUS_SUCCESS &&
        count != 0) {
        const XRMGT_STATUS bootRc = XRGetFWBootTime(port->device, &bootTime);
        if (bootRc != XRMGT_NONE) {
            APP_TRACE(TRACE_ERROR, "inst %d XRGetFWBootTime return code = 0x%x\n", instNo,
                      static_cast<unsigned>(bootRc));
            // A failed boot time read keeps the entries from being listed, although the log itself
            // was read. The count line further down then reports 0 displayed entries.
            rc = NARL_STATUS_CORE_ERR_XRMFAIL;
            std::memset(&bootTime, 0, sizeof bootTime);
        }
    }

    OpenFile file;
    uint32_t shown = 0;
    bool showCount = true;
    if (rc == NARL_STATUS_SUCCESS) {
        APP_TRACE(TRACE_RESULT, "inst %d Number of entries = 0x%x (%u)\n", instNo, count, count);
        bool fileRefused = false;
        if (fileName != nullptr) {
            file = openExportFile(fileName, overwrite);
            if (!file) {
                APP_TRACE(TRACE_ERROR,
                          "\nCould not open export file \"%s\" for writing.\nConnection Errors "
                          "were not saved!!\n\n",
                          fileName);
                // A refused file leaves rc at success and does not fall back to listing the
                // entries on the console. showCount stays true, so a count of 0 is still printed
                // for a log that has entries.
                fileRefused = true;
            }
        }
        if (!fileRefused) {
            for (uint32_t i = 0; i < count; ++i) {
                if (file) {
                    // Comparing the counter before and after tells whether the entry passed the
                    // filter, so the blank separator lines follow only entries that were written.
                    const uint32_t before = shown;
                    hbaConnLog_exportEntry(i, log, bootTime, targetFilter, &shown, inst, file.get());
                    if (shown != before) std::fputs("\n\n", file.get());
                } else {
                    hbaConnLog_printEntry(i, log, bootTime, targetFilter, &shown, inst);
                }
            }
            // When the listing ran but the filter matched nothing, the count line is dropped; the
            // elapsed time below is still printed.
            showCount = shown != 0;
        }
    }
    if (showCount && count > 0) {
        const std::string line =
            targetFilter == HBACONNLOG_ALL_TARGETS
                ? formatted("inst %d Number of displayed entries (for all target IDs) = 0x%x (%u)\n",
                            instNo, shown, shown)
                : formatted("inst %d Number of displayed entries (for Iarget ID: %d) = 0x%x (%u)\n",
                            instNo, static_cast<int>(targetFilter), shown, shown);
        // In an export the console also gets this line, although the entries themselves went only
        // to the file.
        printBoth(file.get(), line);
    }
    // This must run while file is still open, since its lines close the export. The stream is
    // flushed and closed when file goes out of scope on return.
    if (rc == NARL_STATUS_SUCCESS && count != 0) hbaConnLog_printElapsed(inst, bootTime, log, file.get());
    return rc;
}
