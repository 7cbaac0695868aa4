// Opening files named from outside, POSIX implementation: open(2) with
// O_NOFOLLOW and O_NONBLOCK, then fstat(2) of the open descriptor, so that
// what is tested is what was opened.
#include "os/outside_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Keeps fd when it is a regular file, in blocking mode; closes it and says
// why otherwise.
OSSOpenedFile keepRegular(int fd) {
    OSSOpenedFile opened;
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        opened.error = errno;
        close(fd);
        return opened;
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        opened.result = OSSFileOpen::NotRegular;
        return opened;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        opened.error = errno;
        close(fd);
        return opened;
    }
    opened.result = OSSFileOpen::Opened;
    opened.fd = fd;
    return opened;
}

// The result of a failed open: a refused link or folder says so.
OSSOpenedFile failedOpen(const char *path, int error) {
    OSSOpenedFile opened;
    struct stat info {};
    if (lstat(path, &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            opened.result = OSSFileOpen::SymbolicLink;
            return opened;
        }
        if (!S_ISREG(info.st_mode)) {
            // A folder refuses writing, a FIFO without a reader refuses a
            // non-blocking open for writing.
            opened.result = OSSFileOpen::NotRegular;
            return opened;
        }
    }
    opened.error = error;
    return opened;
}

}  // namespace

OSSOpenedFile OSSOpenForAppend(const char *path) {
    if (path == nullptr || path[0] == '\0') {
        OSSOpenedFile opened;
        opened.error = ENOENT;
        return opened;
    }
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                        S_IRUSR | S_IWUSR);
    if (fd < 0) return failedOpen(path, errno);
    return keepRegular(fd);
}

OSSOpenedFile OSSOpenForOverwrite(const char *path) {
    if (path == nullptr || path[0] == '\0') {
        OSSOpenedFile opened;
        opened.error = ENOENT;
        return opened;
    }
    const int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                        S_IRUSR | S_IWUSR);
    if (fd < 0) return failedOpen(path, errno);
    OSSOpenedFile opened = keepRegular(fd);
    if (opened.result == OSSFileOpen::Opened && ftruncate(opened.fd, 0) != 0) {
        opened.error = errno;
        close(opened.fd);
        opened.fd = -1;
        opened.result = OSSFileOpen::Failed;
    }
    return opened;
}

OSSOpenedFile OSSOpenRegularForReading(const char *path) {
    if (path == nullptr || path[0] == '\0') {
        OSSOpenedFile opened;
        opened.error = ENOENT;
        return opened;
    }
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        OSSOpenedFile opened;
        opened.error = errno;
        return opened;
    }
    return keepRegular(fd);
}

int OSSNameIsOpenFile(const char *path, int fd, int64_t *size) {
    if (path == nullptr) return 1;
    struct stat named {};
    if (lstat(path, &named) != 0) return 1;
    struct stat open {};
    if (fstat(fd, &open) != 0) return 1;
    if (!S_ISREG(named.st_mode) || named.st_dev != open.st_dev || named.st_ino != open.st_ino)
        return 2;
    if (size != nullptr) *size = static_cast<int64_t>(named.st_size);
    return 0;
}
