// The print and trace routine: every line the system prints goes through
// appTrace, which filters it by level, routes it to the console, a capture
// buffer and the trace file, and decorates it.
#ifndef NARL_CORE_TRACE_H
#define NARL_CORE_TRACE_H

#include <cstdint>

struct appConfig_t;

// Message levels.
enum : uint32_t {
    TRACE_RESULT = 0,      // result text, always meant for the user
    TRACE_ERROR = 50,
    TRACE_WARNING = 100,
    TRACE_ENTRY = 400,     // "Entering: ..." lines
    TRACE_DETAIL = 700,
    TRACE_EXTRA = 1001,
};

#define NARL_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

int appTrace(uint32_t line, const char *sourceFile, uint32_t level, const char *format, ...)
    NARL_PRINTF(4, 5);
int appTraceRaw(uint32_t line, const char *sourceFile, uint32_t level, const char *format, ...)
    NARL_PRINTF(4, 5);
int appTraceEntering(uint32_t line, const char *sourceFile, const char *typedName,
                     const char *functionName, const char *extra);

// Convenience forms that supply the source position.
#define APP_TRACE(level, ...) appTrace(__LINE__, __FILE__, (level), __VA_ARGS__)
#define APP_TRACE_RAW(level, ...) appTraceRaw(__LINE__, __FILE__, (level), __VA_ARGS__)
#define APP_TRACE_ENTERING() appTraceEntering(__LINE__, __FILE__, __func__, __func__, nullptr)

const char *appTraceLevelPrefix(uint32_t level, int forFile);
int appTraceIsLevelOn(uint32_t level);
int appTraceConsoleGate(const appConfig_t *config, uint32_t level);
int appTraceIsLevelZero(uint32_t level);
int appTraceIsLevelNonZero(uint32_t level);

void appTraceSetSilent(uint32_t on);
uint32_t appTraceGetSilent();
void appTraceSetVerbose(uint32_t on);
uint32_t appTraceGetVerbose();
void appTraceSetRawMode(uint32_t flag);
uint32_t appTraceGetRawMode();

int appTraceSetOutputBuffer(char *buffer, uint64_t size);
void appTraceSetCapture(uint32_t flag);
uint32_t appTraceGetCapture();
void appTraceCaptureAppend(const char *text);

// Zeroes the output state (silent, raw, capture, archive name); closes
// nothing. The archive name is built again at the next rotation check from
// the configuration then in force.
void appTraceInit();
// Closes an open trace file and opens name for appending: 0, 100
// (NARL_STATUS_CORE_ERR_INV) for a NULL name, 1 (NARL_STATUS_INTERNAL_FAILED)
// when it cannot be opened (reported at level 50). A name that is a
// symbolic link, a FIFO, a folder or anything else but a regular file is
// refused and never written; a new file is created with mode 0600.
int appTraceOpenFile(const char *name);
int appTraceCloseFile();
// Renames the trace file to "<name>.<archive extension>" (deleting an older
// archive) once it has reached the configured maximum size, and starts a new
// one: 0, 1 (NARL_STATUS_INTERNAL_FAILED) when the size cannot be learned,
// the archive name does not fit or the name no longer stands for the file
// being written (then reported once, and nothing is rotated any more), else
// the result of reopening the trace file. The size of an open trace file is
// the one kept since it was opened, so that the check below the maximum
// makes no system call beyond an occasional look at the open file.
int appTraceRotateFile();
// Size in bytes; -3 for a name longer than 260 characters, -1 when it names
// no regular file (a symbolic link is not followed).
int64_t appTraceGetFileSize(const char *name);
int appTraceRenameFile(const char *oldName, const char *newName);

#endif  // NARL_CORE_TRACE_H
