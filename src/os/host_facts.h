// Host facts: the computer name, the OS display name and version, the
// system-information record, the administrator test and the user name.
//
// This is the one place that asks the operating system about the host.
// It prints nothing: what a caller may want to trace about the host
// description comes back in an OSSHostDescription_t (core/os_report_trace.h
// turns it into trace lines). Tests replace the facts through
// os_test_hooks.h.
#ifndef NARL_OS_HOST_FACTS_H
#define NARL_OS_HOST_FACTS_H

#include <cstddef>
#include <cstdint>

#include "os/system_information.h"

// Size of every host text buffer of this layer (127 characters + NUL).
constexpr size_t OSS_TEXT_SIZE = 128;
// Size of the start-up computer-name buffer (a host name of up to 64
// characters + NUL).
constexpr size_t OSS_COMPUTER_NAME_SIZE = 65;

// Host facts handed to the host screen and the host-information export.
struct OSSHostInfo_t {
    char hostName[OSS_TEXT_SIZE];
    char hostType[OSS_TEXT_SIZE];
    char hostVersion[OSS_TEXT_SIZE];
};

// What naming the system learned, for the caller to report.
struct OSSHostDescription_t {
    int systemRead;              // 1 when the system facts could be read (uname worked)
    OSSSystemInfo_t system;      // the system-information record (when systemRead)
    int is64Bit;                 // the OSSIs64BitSystem answer the name was built with
    int unknownArchitecture;     // 1 when a 64-bit name had no architecture words and got " x64"
    char displayName[OSS_TEXT_SIZE];  // the OS display name (OSSInitialize only)
};

// Start-up: gathers the computer name and the host version text and creates
// the process-wide lock (process_lock.h). Returns 0, or -1 when the lock
// cannot be created (its system error number then goes to *lockError when
// one is given); the caller reports that and ends the process. argc and argv
// are not used.
int OSSStartup(uint32_t argc, char **argv, int *lockError = nullptr);

// Rebuilds the OS description (display name, version text, computer name)
// and, when description is given, reports what it learned there. Always
// returns 0.
int OSSInitialize(OSSHostDescription_t *description = nullptr);

// Names the running system into name and version (each OSS_TEXT_SIZE bytes).
// Returns 1 when it named the system, 0 when the system facts could not be
// read (both buffers are then left as they are). When description is given,
// its systemRead, system, is64Bit and unknownArchitecture tell what was
// learned (systemRead 0 on a return of 0).
int OSSGetOSDisplayString(char *name, char *version, OSSHostDescription_t *description = nullptr);

// The OS display name built by the last OSSInitialize ("Unknown OS" before).
const char *OSSGetOSName();

// 1 in a 64-bit build, 0 in a 32-bit build.
int OSSIs64BitSystem();

// Runs OSSInitialize (reporting into description, when given), then fills
// info with the start-up computer name, the OS display name and the
// start-up host version text. Returns 0, or non-zero for a NULL record
// (nothing is then rebuilt or reported).
int OSSGetHostInfo(OSSHostInfo_t *info, OSSHostDescription_t *description = nullptr);

// 1 when the user holds administrator rights (effective user 0), else 0.
int OSSIsUserAdmin();
// Non-zero when the effective user holds administrator rights.
int OSSCheckAdminMembership();

// The current user's name (from the password database of the effective
// user) into buffer; *size holds the buffer size on entry and the length
// plus one on success. Returns 0, or non-zero with an empty text when the
// name cannot be read, is unsafe in a file name, or does not fit.
int OSSGetUserName(char *buffer, uint32_t *size);

#endif  // NARL_OS_HOST_FACTS_H
