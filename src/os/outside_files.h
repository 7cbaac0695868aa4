// Opening the files whose names come from outside the program: the trace
// file and its archive (names from tavex.cfg, relative to the current
// folder) and tavex.cfg itself. Whoever can write to those folders could
// plant a symbolic link or a FIFO there; these routines make sure that the
// program writes only to a regular file it names itself, never through a
// link, never blocks on a FIFO, and creates its files private (mode 0600).
//
// The OS layer prints nothing: each routine says what it found, and the
// caller reports it.
#ifndef NARL_OS_OUTSIDE_FILES_H
#define NARL_OS_OUTSIDE_FILES_H

#include <cstdint>

// What an open found.
enum class OSSFileOpen {
    Opened,        // a regular file, open
    SymbolicLink,  // the name is a symbolic link (not followed)
    NotRegular,    // a folder, a FIFO, a device or a socket
    Failed,        // any other failure; see the error number
};

struct OSSOpenedFile {
    OSSFileOpen result = OSSFileOpen::Failed;
    int fd = -1;     // the open descriptor (the caller owns it) when Opened
    int error = 0;   // the system error number when Failed
};

// Opens path for appending, creating it with mode 0600 when it does not
// exist. The last part of the name is never followed when it is a
// symbolic link; a FIFO never blocks the call; anything but a regular
// file is refused (and closed again).
OSSOpenedFile OSSOpenForAppend(const char *path);

// The same open, for writing from the start: the file is emptied once it is
// known to be a regular file (never before, so a FIFO or a device named by
// the path is never truncated or written).
OSSOpenedFile OSSOpenForOverwrite(const char *path);

// Opens path for reading when it is a regular file, without blocking on a
// FIFO (a link is followed: a configuration file may be one). The
// descriptor is in blocking mode again when Opened.
OSSOpenedFile OSSOpenRegularForReading(const char *path);

// Whether the name path (not followed) is the very regular file open as
// fd: 0 when it is (its size then goes to *size when size is given), 1 when
// the name does not exist or cannot be examined, 2 when it is something
// else (another file, a link, a folder).
int OSSNameIsOpenFile(const char *path, int fd, int64_t *size);

#endif  // NARL_OS_OUTSIDE_FILES_H
