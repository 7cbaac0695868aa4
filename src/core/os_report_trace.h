// The trace lines of the OS layer.
//
// src/os prints nothing: it returns what it learned (the host description,
// a system error number) and this file, one layer up, turns that into the
// trace lines the system has always written, at the same levels and in the
// same order. Callers that want those lines use the functions here instead
// of the bare OS calls.
#ifndef NARL_CORE_OS_REPORT_TRACE_H
#define NARL_CORE_OS_REPORT_TRACE_H

#include <cstdint>

#include "os/host_facts.h"

// Traces format (one "%s") at level 50 with the text of a system error
// number: the one given, or errno as it was when the call was made.
void OSSPrintLastError(const char *format) __attribute__((format(printf, 1, 0)));
void OSSPrintLastError(const char *format, int errorNumber) __attribute__((format(printf, 1, 0)));

// Traces at level 900 what one OSSInitialize reported: the system-information
// record and the 32- or 64-bit line (or that uname failed), then the host
// system type.
void traceHostDescription(const OSSHostDescription_t &description);

// OSSGetHostInfo with the host description it rebuilt traced (nothing is
// traced for a NULL record). Returns what OSSGetHostInfo returns.
int getTracedHostInfo(OSSHostInfo_t *info);

// OSSStartup. When the process-wide lock cannot be created, traces that at
// level 50, writes "*** UNABLE TO INITIALIZE...TERMINATING..." to standard
// error and ends the process with exit code 1. Returns 0.
int startOSServices(uint32_t argc, char **argv);

#endif  // NARL_CORE_OS_REPORT_TRACE_H
