// The print and trace routine. appTrace decides from the configuration
// record and the output state below whether a message is printed, sends it
// to the console (or a caller's capture buffer) and to the trace file, and
// rotates the trace file by size.
//
// The trace file's size is kept here, not asked of the file system after
// every line: it is taken from the open descriptor when the file is opened
// (and reopened by a rotation) and grows by what each write of a line
// reports, whether the line went through the stream or straight to the
// descriptor. What the stream still holds in its buffer has not reached the
// file, so the rotation check compares the kept size less those bytes with
// the maximum: that is the size the file has on disk, and the same line
// rotates, buffered or not, as when the size is read from the file after
// each line.
//
// Another process, or another stream of this one (the management library's
// trace, were it pointed at the same file), appending to the same file adds
// bytes this count does not see. The check therefore looks at the
// descriptor (one fstat) at the first check after an open and then each
// time the kept size has covered half of what was left to the maximum, and
// takes the size from there: a file that others fill is rotated late by at
// most what they wrote since the last look (a stretch that halves towards
// the maximum), a file that others empty is not rotated early, and between
// looks the check makes no system call. Whether the name still stands for
// the open file (lstat) is asked only where it matters: once the size has
// reached the maximum, just before the file is moved, and at a look that
// finds the file without a name; a name removed or replaced below the
// maximum is reported then.
#include "core/trace.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/config_file.h"
#include "core/core_utils.h"
#include "core/status_codes.h"
#include "narl/narl.h"
#include "os/outside_files.h"
#include "os/sleep_clock.h"

namespace {

constexpr size_t kMessageSize = 10240;
constexpr size_t kNameSize = 260;
constexpr size_t kTimeStampSize = 23;  // "%m/%d/%Y-%H:%M:%S> " and its NUL
// Room before the message for what precedes it in the trace file: the time
// stamp, the longest level word ("Unknown:") and a blank.
constexpr size_t kFileHeadSize = kTimeStampSize + 16;
// Room behind the message for the source suffix " (<line> <base name>)\n";
// a suffix longer than that is written on its own.
constexpr size_t kFileTailSize = 160;

struct appTraceState_t {
    std::FILE *file;           // open trace file, or none
    int64_t fileSize;          // bytes of the file as last learned, plus those written since
    int64_t nextLook;          // the on-disk size at which the check looks at the file again
    uint32_t rotationGuard;    // 1 while the rotation reports its own failures
    char archiveName[kNameSize];
    uint32_t raw;              // print the message alone
    uint32_t silent;           // print nothing at all
    uint32_t capture;          // console text goes into the capture buffer
    char *captureBuffer;       // caller-owned
    uint64_t captureSize;      // bytes
    uint64_t captureUsed;      // characters stored so far
};

appTraceState_t traceState;

// The archive name is built from the configuration at the first rotation
// check after each initialisation (appTraceInit starts over), so that a
// second initialisation with another file name or extension rotates under
// the right name.
enum class ArchiveName { NotBuilt, Built, Invalid };
ArchiveName archiveNameState = ArchiveName::NotBuilt;

// The maximum size that means "no rotation" for the management library's
// trace; the same value switches the rotation of this trace off.
constexpr int32_t kMaxSizeUnlimited = 2147000000;

bool levelPasses(const appConfig_t *config, uint32_t level) {
    if (config == nullptr) return true;
    int32_t limit = static_cast<int32_t>(config->traceLevel.value);
    if (config->traceSetLevelOnly.value != 0)
        return level == 0 || static_cast<int32_t>(level) == limit;
    return static_cast<int32_t>(level) <= limit;
}

void formatTimeStamp(char *out) {
    std::time_t now = OSSGetTime();
    std::tm local{};
    out[0] = '\0';
    if (localtime_r(&now, &local) == nullptr) return;
    if (std::strftime(out, kTimeStampSize, "%m/%d/%Y-%H:%M:%S> ", &local) == 0) out[0] = '\0';
}

// Writes a console piece to the stream or, while capture is on, into the
// capture buffer.
void consolePut(std::FILE *stream, const char *text) {
    if (traceState.capture != 0)
        appTraceCaptureAppend(text);
    else
        std::fputs(text, stream);
}

// Writes to the trace file through its stream and counts what the stream
// took.
void filePut(std::FILE *file, const char *text, size_t length) {
    traceState.fileSize += static_cast<int64_t>(std::fwrite(text, 1, length, file));
}

// Writes a whole trace-file line and counts what was written. A line that
// is flushed at once, while the stream holds nothing, goes straight to the
// descriptor in one write instead of being copied into the stream's buffer
// and flushed from there; the bytes in the file are the same.
void fileLine(std::FILE *file, const char *text, size_t length, bool flush) {
    if (!flush || __fpending(file) != 0) {
        filePut(file, text, length);
        if (flush) std::fflush(file);
        return;
    }
    const int descriptor = fileno(file);
    while (length > 0) {
        const ssize_t written = write(descriptor, text, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        traceState.fileSize += written;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

// Copies piece into the room right before start; returns where it begins.
char *prependPiece(char *start, const char *piece) {
    const size_t length = std::strlen(piece);
    char *begin = start - length;
    std::memcpy(begin, piece, length);
    return begin;
}

// Starts counting the size of the file just opened from what it holds.
void learnOpenedFileSize() {
    struct stat info {};
    traceState.fileSize = fstat(fileno(traceState.file), &info) == 0 ? info.st_size : 0;
    traceState.nextLook = 0;  // the first check looks at the file
}

// The next look at the file: half-way from size to the maximum, at least a
// byte on.
void scheduleLook(int64_t size, int64_t maxSize) {
    traceState.nextLook = size + std::max<int64_t>(1, (maxSize - size) / 2);
}

// Runs fn with the rotation guard set, so that the reports of a rotation
// start no further rotation.
template <typename Fn>
void guarded(Fn fn) {
    uint32_t saved = traceState.rotationGuard;
    traceState.rotationGuard = 1;
    fn();
    traceState.rotationGuard = saved;
}

}  // namespace

const char *appTraceLevelPrefix(uint32_t level, int forFile) {
    switch (level) {
    case 0: return forFile ? "Info:" : "";
    case 50: return "Error:";
    case 100: return "Warning:";
    case 200:
    case 300:
    case 400:
    case 500:
    case 600:
    case 700:
    case 900:
    case 1000: return "Debug:";
    case 1001: return "Debug+:";
    default: return "Unknown:";
    }
}

int appTraceIsLevelZero(uint32_t level) { return level == 0; }

int appTraceIsLevelNonZero(uint32_t level) { return level != 0; }

int appTraceConsoleGate(const appConfig_t *config, uint32_t level) {
    if (config == nullptr) return 1;
    bool result = config->resultConsole.value != 0;
    bool menu = config->menuConsole.value != 0;
    bool trace = config->traceConsole.value != 0;
    if (!result && !menu) return 0;
    if (config->menuOverride != 0 && menu) return 1;
    if (trace) return result ? 1 : 0;
    return (appTraceIsLevelZero(level) && result) ? 1 : 0;
}

int appTraceIsLevelOn(uint32_t level) {
    const appConfig_t *config = cfg_get_record();
    bool reachable = appTraceConsoleGate(config, level) != 0 || config->traceFile.value != 0;
    return (reachable && levelPasses(config, level)) ? 1 : 0;
}

namespace {

int traceV(uint32_t line, const char *sourceFile, uint32_t level, const char *format,
           va_list args) NARL_PRINTF(4, 0);

int traceV(uint32_t line, const char *sourceFile, uint32_t level, const char *format,
           va_list args) {
    if (traceState.silent != 0) return 0;
    const appConfig_t *config = cfg_get_record();
    bool consoleOpen = appTraceConsoleGate(config, level) != 0;
    bool fileOn = config->traceFile.value != 0;
    if (!consoleOpen && !fileOn) return 0;
    if (!levelPasses(config, level)) return 0;

    bool consoleStamp = config->consoleDateTimePrefix.value != 0;
    bool fileStamp = config->fileDateTimePrefix.value != 0;
    char stamp[kTimeStampSize] = "";
    if (consoleStamp || fileStamp) formatTimeStamp(stamp);

    // The message is formatted between room for its trace-file head and
    // tail, so that the file receives the whole line in one write.
    char text[kFileHeadSize + kMessageSize + kFileTailSize];
    char *const message = text + kFileHeadSize;
    if (format == nullptr || std::vsnprintf(message, kMessageSize, format, args) < 0)
        message[0] = '\0';
    size_t messageLength = std::strlen(message);

    bool raw = traceState.raw != 0;
    bool source = config->traceSrcLineAndFile.value != 0;
    bool buffered = config->traceBuffered.value != 0;
    // With the source suffix the message's own line end moves behind it.
    if (source && !raw && messageLength > 0 && message[messageLength - 1] == '\n')
        message[--messageLength] = '\0';
    const char *baseName = source ? mevo_CoreBaseName(sourceFile) : "";

    if (consoleOpen) {
        std::FILE *stream = (level == TRACE_ERROR && !buffered) ? stderr : stdout;
        if (consoleStamp && !raw) consolePut(stream, stamp);
        if (raw || level == 0) {
            consolePut(stream, message);
        } else {
            consolePut(stream, appTraceLevelPrefix(level, 0));
            consolePut(stream, " ");
            consolePut(stream, message);
        }
        if (source && !raw) {
            if (traceState.capture != 0) {
                char number[24];
                std::snprintf(number, sizeof number, "%ld", static_cast<long>(line));
                appTraceCaptureAppend("(");
                appTraceCaptureAppend(number);
                appTraceCaptureAppend(" ");
                appTraceCaptureAppend(baseName);
                appTraceCaptureAppend(")\n");
            } else {
                std::fprintf(stream, " (%ld %s)", static_cast<long>(line), baseName);
                std::fputs("\n", stream);
            }
        }
        if (!buffered) std::fflush(stream);
    }

    if (fileOn && traceState.file != nullptr) {
        std::FILE *file = traceState.file;
        char *start = message;
        if (!raw) {
            start = prependPiece(start, " ");
            start = prependPiece(start, appTraceLevelPrefix(level, 1));
            if (fileStamp) start = prependPiece(start, stamp);
        }
        char *end = message + messageLength;
        bool whole = true;
        if (source && !raw) {
            const size_t room = static_cast<size_t>(text + sizeof text - end);
            const int length =
                std::snprintf(end, room, " (%ld %s)\n", static_cast<long>(line), baseName);
            whole = length >= 0 && static_cast<size_t>(length) < room;
            if (whole) end += length;
        }
        if (whole) {
            fileLine(file, start, static_cast<size_t>(end - start), !buffered);
        } else {
            filePut(file, start, static_cast<size_t>(end - start));
            const int length = std::fprintf(file, " (%ld %s)\n", static_cast<long>(line), baseName);
            if (length > 0) traceState.fileSize += length;
            if (!buffered) std::fflush(file);
        }
        int32_t maxSize = static_cast<int32_t>(config->traceFileMaxSize.value);
        // A size of 0 or less never rotates (a negative one would otherwise
        // rotate after every line and keep only the last one).
        if (traceState.rotationGuard == 0 && maxSize > 0 && maxSize != kMaxSizeUnlimited)
            appTraceRotateFile();
    }
    return 0;
}

}  // namespace

int appTrace(uint32_t line, const char *sourceFile, uint32_t level, const char *format, ...) {
    va_list args;
    va_start(args, format);
    traceV(line, sourceFile, level, format, args);
    va_end(args);
    return 0;
}

int appTraceRaw(uint32_t line, const char *sourceFile, uint32_t level, const char *format,
                ...) {
    char message[kMessageSize];
    va_list args;
    va_start(args, format);
    if (format == nullptr || std::vsnprintf(message, sizeof message, format, args) < 0)
        message[0] = '\0';
    va_end(args);
    uint32_t saved = traceState.raw;
    traceState.raw = 1;
    appTrace(line, sourceFile, level, "%s", message);
    traceState.raw = saved;
    return 0;
}

int appTraceEntering(uint32_t line, const char *sourceFile, const char *typedName,
                     const char *functionName, const char *extra) {
    const char *name = functionName;
    if (name == nullptr || std::strcmp(name, "__FUNCTION__") == 0) name = typedName;
    if (name == nullptr) name = "";
    if (extra != nullptr)
        appTrace(line, sourceFile, TRACE_ENTRY, "Entering: %s (%s)\n", name, extra);
    else
        appTrace(line, sourceFile, TRACE_ENTRY, "Entering: %s\n", name);
    return 0;
}

// ---- output state ------------------------------------------------------------

void appTraceSetSilent(uint32_t on) { traceState.silent = on ? 1 : 0; }

uint32_t appTraceGetSilent() { return traceState.silent; }

void appTraceSetVerbose(uint32_t on) { traceState.silent = on ? 0 : 1; }

uint32_t appTraceGetVerbose() { return traceState.silent ? 0 : 1; }

void appTraceSetRawMode(uint32_t flag) { traceState.raw = flag; }

uint32_t appTraceGetRawMode() { return traceState.raw; }

int appTraceSetOutputBuffer(char *buffer, uint64_t size) {
    if (buffer != nullptr && size != 0) {
        traceState.capture = 1;
        traceState.captureBuffer = buffer;
        traceState.captureSize = size;
    } else {
        traceState.capture = 0;
        traceState.captureBuffer = nullptr;
        traceState.captureSize = 0;
    }
    traceState.captureUsed = 0;
    return 0;
}

void appTraceSetCapture(uint32_t flag) { traceState.capture = flag; }

uint32_t appTraceGetCapture() { return traceState.capture; }

void appTraceCaptureAppend(const char *text) {
    if (traceState.capture == 0 || traceState.captureBuffer == nullptr ||
        traceState.captureSize == 0 || text == nullptr)
        return;
    if (traceState.captureUsed >= traceState.captureSize - 1) return;
    uint64_t room = traceState.captureSize - 1 - traceState.captureUsed;
    uint64_t length = std::strlen(text);
    uint64_t stored = length < room ? length : room;
    std::memcpy(traceState.captureBuffer + traceState.captureUsed, text, stored);
    traceState.captureUsed += stored;
    traceState.captureBuffer[traceState.captureUsed] = '\0';
}

// ---- trace file ----------------------------------------------------------------

void appTraceInit() {
    std::memset(&traceState, 0, sizeof traceState);
    archiveNameState = ArchiveName::NotBuilt;
}

int appTraceOpenFile(const char *name) {
    if (traceState.file != nullptr) {
        std::fclose(traceState.file);
        traceState.file = nullptr;
    }
    if (name == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // The name comes from tavex.cfg and is relative to the current folder:
    // a link or a FIFO planted there is refused, never written through.
    const OSSOpenedFile opened = OSSOpenForAppend(name);
    if (opened.result == OSSFileOpen::Opened) {
        traceState.file = fdopen(opened.fd, "a");
        if (traceState.file == nullptr) close(opened.fd);
    }
    if (traceState.file == nullptr) {
        traceState.fileSize = 0;
        if (opened.result == OSSFileOpen::SymbolicLink)
            APP_TRACE(TRACE_ERROR, "Unable to open file: %s: it is a symbolic link\n", name);
        else if (opened.result == OSSFileOpen::NotRegular)
            APP_TRACE(TRACE_ERROR, "Unable to open file: %s: it is not a regular file\n", name);
        else
            APP_TRACE(TRACE_ERROR, "Unable to open file: %s\n", name);
        return NARL_STATUS_INTERNAL_FAILED;
    }
    learnOpenedFileSize();
    return NARL_STATUS_SUCCESS;
}

int appTraceCloseFile() {
    if (traceState.file != nullptr) {
        std::fflush(traceState.file);
        std::fclose(traceState.file);
        traceState.file = nullptr;
    }
    traceState.fileSize = 0;
    return NARL_STATUS_SUCCESS;
}

int64_t appTraceGetFileSize(const char *name) {
    if (name == nullptr || std::strlen(name) > kNameSize) return -3;
    struct stat info {};
    // A link is not followed, and a FIFO is never opened to learn a size.
    if (lstat(name, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<int64_t>(info.st_size);
}

int appTraceRenameFile(const char *oldName, const char *newName) {
    return std::rename(oldName, newName);
}

int appTraceRotateFile() {
    const appConfig_t *config = cfg_get_record();
    const char *name = config->traceFileName.text;
    const char *extension = config->traceArchiveExtension.text;

    if (archiveNameState == ArchiveName::NotBuilt) {
        int length = std::snprintf(traceState.archiveName, sizeof traceState.archiveName,
                                   "%s.%s", name, extension);
        if (length < 0 || static_cast<size_t>(length) >= sizeof traceState.archiveName) {
            traceState.archiveName[0] = '\0';
            archiveNameState = ArchiveName::Invalid;
            guarded([&] {
                APP_TRACE(TRACE_ERROR, "Suspected file name: %s.%s\n", name, extension);
            });
        } else {
            archiveNameState = ArchiveName::Built;
        }
    }
    // Without a valid archive name nothing is rotated (reported once).
    if (archiveNameState != ArchiveName::Built) return NARL_STATUS_INTERNAL_FAILED;

    const int64_t maxSize = static_cast<int32_t>(config->traceFileMaxSize.value);
    // Only the file being written is moved away: a name that now stands
    // for something else (a link, another file) is left as it is, and the
    // rotation stops (reported once).
    int64_t size = 0;
    int same = 0;
    if (traceState.file != nullptr) {
        const int64_t pending = static_cast<int64_t>(__fpending(traceState.file));
        const int64_t onDisk = traceState.fileSize - pending;
        if (onDisk < std::min(traceState.nextLook, maxSize)) return NARL_STATUS_SUCCESS;
        const int descriptor = fileno(traceState.file);
        struct stat info {};
        if (onDisk < maxSize && fstat(descriptor, &info) == 0 && info.st_nlink > 0) {
            traceState.fileSize = info.st_size + pending;
            if (info.st_size < maxSize) {
                scheduleLook(info.st_size, maxSize);
                return NARL_STATUS_SUCCESS;
            }
        }
        same = OSSNameIsOpenFile(name, descriptor, &size);
        if (same == 0) {
            traceState.fileSize = size + pending;
            if (size < maxSize) {
                scheduleLook(size, maxSize);
                return NARL_STATUS_SUCCESS;
            }
        }
    } else {
        size = appTraceGetFileSize(name);
        if (size < 0) same = 1;
    }
    if (same == 1) {
        guarded([&] { APP_TRACE(TRACE_ERROR, "Unable to get file size for file: %s\n", name); });
        return NARL_STATUS_INTERNAL_FAILED;
    }
    if (same == 2) {
        archiveNameState = ArchiveName::Invalid;
        guarded([&] {
            APP_TRACE(TRACE_ERROR, "Trace file %s was replaced: it is no longer rotated\n", name);
        });
        return NARL_STATUS_INTERNAL_FAILED;
    }
    if (size < maxSize) return NARL_STATUS_SUCCESS;

    appTraceCloseFile();
    // unlink and rename act on the names themselves: a link at the archive
    // name is removed, never followed.
    if (unlink(traceState.archiveName) != 0 && errno != ENOENT) {
        guarded([&] {
            APP_TRACE(TRACE_ERROR, "Unable to unlink file %s\n\n", traceState.archiveName);
        });
        return appTraceOpenFile(name);
    }
    if (appTraceRenameFile(name, traceState.archiveName) != 0) {
        guarded([&] {
            APP_TRACE(TRACE_ERROR, "Unable to rename file: %s to %s\n", name,
                      traceState.archiveName);
        });
    }
    return appTraceOpenFile(name);
}
