// A file descriptor owned by a scope: closed when the scope ends.
#ifndef XRM_FILE_DESCRIPTOR_H
#define XRM_FILE_DESCRIPTOR_H

#include <unistd.h>

namespace xrm {

struct FileDescriptor {
    int fd = -1;
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : fd(descriptor) {}
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace xrm

#endif  // XRM_FILE_DESCRIPTOR_H
