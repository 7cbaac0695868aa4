// The trace lines of the OS layer, written from what it reports.
#include "core/os_report_trace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/trace.h"

namespace {

// Per levelPasses in trace.cpp, these lines appear when the configured trace level is 900 or
// higher, or exactly 900 when only the set level is traced.
constexpr uint32_t kHostTraceLevel = 900;

// Each value and its line end are traced by separate calls, so the "\n" calls must stay paired
// with the values to keep one value per line.
void traceSystemInformation(const OSSSystemInfo_t &system) {
    APP_TRACE(kHostTraceLevel, "OEM ID: %u", static_cast<unsigned>(system.oemId));
    APP_TRACE(kHostTraceLevel, "\n");
    APP_TRACE(kHostTraceLevel, "Number of processors: %u",
              static_cast<unsigned>(system.processorCount));
    APP_TRACE(kHostTraceLevel, "\n");
    APP_TRACE(kHostTraceLevel, "Processor type: %u", static_cast<unsigned>(system.processorType));
    APP_TRACE(kHostTraceLevel, "\n");
    APP_TRACE(kHostTraceLevel, "Processor Architecture: %u",
              static_cast<unsigned>(system.architecture));
    APP_TRACE(kHostTraceLevel, "\n");
    APP_TRACE(kHostTraceLevel, "Page size: %u", static_cast<unsigned>(system.pageSize));
    APP_TRACE(kHostTraceLevel, "\n");
    APP_TRACE(kHostTraceLevel, "Minimum application address: %lx",
              system.minimumApplicationAddress);
    APP_TRACE(kHostTraceLevel, "\n");
    APP_TRACE(kHostTraceLevel, "Maximum application address: %lx",
              system.maximumApplicationAddress);
    APP_TRACE(kHostTraceLevel, "\n");
    APP_TRACE(kHostTraceLevel, "Active processor mask: %u",
              static_cast<unsigned>(system.activeProcessorMask));
    APP_TRACE(kHostTraceLevel, "\n");
}

}  // namespace

// The message is the only argument passed on, so format must hold exactly one %s and no other
// conversion. A null format traces nothing.
void OSSPrintLastError(const char *format, int errorNumber) {
    if (format == nullptr) {
        return;
    }
    char text[256];
    // GNU form: the result may point at a static text instead of text.
    const char *message = strerror_r(errorNumber, text, sizeof(text));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    APP_TRACE(TRACE_ERROR, format, message);
#pragma GCC diagnostic pop
}

// errno is read while the argument is evaluated, before strerror_r or the tracing can change it.
void OSSPrintLastError(const char *format) {
    OSSPrintLastError(format, errno);
}

// The system record is used only when systemRead is set; the host type line at the end is traced
// in both cases, so displayName must be a terminated string even after a failed uname.
void traceHostDescription(const OSSHostDescription_t &description) {
    if (description.systemRead != 0) {
        traceSystemInformation(description.system);
        if (description.is64Bit != 0) {
            APP_TRACE(kHostTraceLevel, "Running on a 64bit OS.");
            if (description.unknownArchitecture != 0) {
                APP_TRACE(kHostTraceLevel, "Unknown Processor Type (0x%x)...",
                          static_cast<unsigned>(description.system.architecture));
            }
        } else {
            APP_TRACE(kHostTraceLevel, "Running on a 32bit OS.");
        }
    } else {
        APP_TRACE(kHostTraceLevel, "OSSInitialize: The uname call failed.");
    }
    APP_TRACE(kHostTraceLevel, "The Host System Type:\"%s\"", description.displayName);
}

int getTracedHostInfo(OSSHostInfo_t *info) {
    // Zeroed first, so the flags read as 0 if the call leaves them unfilled.
    OSSHostDescription_t description{};
    const int status = OSSGetHostInfo(info, &description);
    // The status plays no part here: with a record given, the description is traced even when the
    // call reports a failure.
    if (info != nullptr) {
        traceHostDescription(description);
    }
    return status;
}

int startOSServices(uint32_t argc, char **argv) {
    int lockError = 0;
    if (OSSStartup(argc, argv, &lockError) != 0) {
        // The error number comes from lockError, not from errno, which need not hold the cause.
        OSSPrintLastError("OSSInitCriticalSection: Failed with (%s)", lockError);
        // Written straight to stderr, so the notice appears even when the trace level or silent
        // mode holds back the line above.
        std::fputs("*** UNABLE TO INITIALIZE...TERMINATING...\n\n", stderr);
        std::fflush(stderr);
        std::exit(1);
    }
    return 0;
}
