// Small utilities of the adapter layer: the program folder and the
// semaphore stub.
#ifndef NARL_HBA_IUTILS_H
#define NARL_HBA_IUTILS_H

#include <cstddef>

// Longest program folder accepted, in characters.
constexpr size_t IUTILS_MAX_PATH = 260;

// The folder of the running program's executable (without a trailing '/';
// "" for a program in "/") into out. Returns 0, or non-zero with an empty
// out when the folder cannot be read, is longer than IUTILS_MAX_PATH
// characters, or does not fit in outSize bytes. The executable's path is
// read once per process.
int iutils_get_exe_dir(char *out, size_t outSize);

// Semaphores are not used on this platform: traces that and returns 0.
int iutils__kill_semafor();

#endif  // NARL_HBA_IUTILS_H
