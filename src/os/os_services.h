// OS services: host facts and small system chores behind one interface.
//
// This layer is the one place that asks the operating system for host facts
// (computer name, OS description, administrator rights, user name), sleeps,
// clears the console, tests files, finds where program files live and
// compares dotted firmware versions for the minimum-version gates of the
// adapter families. The POSIX implementation lives in os_services.cpp; tests
// steer it through os_test_hooks.h.
#ifndef NARL_OS_OS_SERVICES_H
#define NARL_OS_OS_SERVICES_H

#include <cstddef>
#include <cstdint>
#include <ctime>

// Size of every host text buffer of this layer (127 characters + NUL).
constexpr size_t OSS_TEXT_SIZE = 128;
// Size of the start-up computer-name buffer (a host name of up to 64
// characters + NUL).
constexpr size_t OSS_COMPUTER_NAME_SIZE = 65;
// Longest base folder that OSSGetProgramFilePath keeps (its trailing '/'
// included).
constexpr size_t OSS_BASE_FOLDER_MAX = 255;

// Host facts handed to the host screen and the host-information export.
struct OSSHostInfo_t {
    char hostName[OSS_TEXT_SIZE];
    char hostType[OSS_TEXT_SIZE];
    char hostVersion[OSS_TEXT_SIZE];
};

// Start-up: gathers the computer name and the host version text and creates
// the process-wide lock. Returns 0; ends the process (exit code 1) when the
// lock cannot be created. Neither argument is used.
int OSSStartup(uint32_t argc, char **argv);

// Rebuilds the OS description (display name, version text, computer name).
// Always returns 0.
int OSSInitialize();

// Names the running system into name and version (each OSS_TEXT_SIZE bytes).
// Returns 1 when it named the system, 0 when the system facts could not be
// read (both buffers are then left as they are).
int OSSGetOSDisplayString(char *name, char *version);

// The OS display name built by the last OSSInitialize ("Unknown OS" before).
const char *OSSGetOSName();

// 1 in a 64-bit build, 0 in a 32-bit build.
int OSSIs64BitSystem();

// Runs OSSInitialize, then fills info with the start-up computer name, the
// OS display name and the start-up host version text. Returns 0, or
// non-zero for a NULL record.
int OSSGetHostInfo(OSSHostInfo_t *info);

// 1 when the user holds administrator rights (effective user 0), else 0.
int OSSIsUserAdmin();
// Non-zero when the effective user holds administrator rights.
int OSSCheckAdminMembership();

// Waits (through the process-wide sleeper, which tests replace). Return 0.
int OSSSleep(uint32_t milliseconds);
int OSSSleepSeconds(uint32_t seconds);

// The current user's name (from the password database of the effective
// user) into buffer; *size holds the buffer size on entry and the length
// plus one on success. Returns 0, or non-zero with an empty text when the
// name cannot be read, is unsafe in a file name, or does not fit.
int OSSGetUserName(char *buffer, uint32_t *size);

// Traces format (one "%s") at level 50 with the text of a system error
// number: the one given, or errno as it was when the call was made.
void OSSPrintLastError(const char *format) __attribute__((format(printf, 1, 0)));
void OSSPrintLastError(const char *format, int errorNumber) __attribute__((format(printf, 1, 0)));

// Clears the console when standard output is a terminal. Returns 0.
int OSSClearScreen();

// 0 when path names an existing regular file, non-zero otherwise.
int OSSStatFile(const char *path);

// Builds the full path of a program file such as tavex.cfg into out (a
// buffer of outSize bytes). Returns 0, or non-zero when the path does not
// fit (out is then empty).
//
// The base folder is decided once per process, on the first call, and
// reused by every later call whatever folder it passes: the program folder
// when it is neither empty nor "." (a folder too long to keep fails the call
// and decides nothing); otherwise the install folder
// "<root>/omvent/lumacrestnarl/" when the tavex program is installed there
// as a regular file, else "./".
int OSSGetProgramFilePath(const char *programFolder, const char *fileName, char *out,
                          size_t outSize);

// Dotted version compare: 1 when version ("major.minor.sub.build", missing
// fields count as 0) is older than the four numbers given, or NULL; else 0.
int OSSIsFwVersionOlder(const char *version, int major, int minor, int sub, int build);

// Minimum-version gates of the adapter families. chipId is the port's model
// value (the adapter chip's PCI device id).
int OSSIsFirstGenFwBelow1_1(const char *version, uint32_t chipId);
int OSSIsFwBelow2_1_2(const char *version);
int OSSBootcodeFwTooOld(int major, int minor, uint32_t chipId);
int OSSFwDeniesBootcodeUpdate(const char *version, uint32_t chipId);
int OSSFwDeniesBootTgtEdit(const char *version, uint32_t chipId);

// Creates the process-wide lock: 0, or -1 after tracing the failure.
int OSSInitCriticalSection();

// The current time; tests can fix it.
std::time_t OSSGetTime();

#endif  // NARL_OS_OS_SERVICES_H
