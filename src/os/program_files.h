// Where the program's files live: the folder of the running executable, the
// full path of a program file such as tavex.cfg, and the regular-file test
// both of them and the option checks use.
//
// The executable's path is read from the system once per process; tests
// replace it, and the install-folder root, through os_test_hooks.h.
#ifndef NARL_OS_PROGRAM_FILES_H
#define NARL_OS_PROGRAM_FILES_H

#include <cstddef>

// Longest program folder OSSGetExecutableDir accepts, in characters.
constexpr size_t OSS_PROGRAM_FOLDER_MAX = 260;
// Longest base folder that OSSGetProgramFilePath keeps (its trailing '/'
// included).
constexpr size_t OSS_BASE_FOLDER_MAX = 255;

// What OSSGetExecutableDir answers besides 0.
constexpr int OSS_PROGRAM_FOLDER_UNKNOWN = 1;   // the folder cannot be read
constexpr int OSS_PROGRAM_FOLDER_TOO_LONG = 2;  // known, but too long to keep

// The folder of the running program's executable (without a trailing '/';
// "" for a program in "/") into out. Returns 0, or with an empty out
// OSS_PROGRAM_FOLDER_UNKNOWN when the folder cannot be read (no buffer
// included), OSS_PROGRAM_FOLDER_TOO_LONG when it is longer than
// OSS_PROGRAM_FOLDER_MAX characters or does not fit in outSize bytes.
int OSSGetExecutableDir(char *out, size_t outSize);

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

#endif  // NARL_OS_PROGRAM_FILES_H
