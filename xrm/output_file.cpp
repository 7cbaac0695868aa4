// Files the library writes for its caller.
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "status_texts.h"

namespace xrm {

// Writes a caller's file through one descriptor: open() creates or empties the file, write()
// appends to it, and finish() syncs and closes it. Each step that fails goes through fail(), which
// builds the message and returns false. The destructor closes what is still open and deletes the
// path only if this object created it and finish() did not succeed.
OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (created_ && !finished_) ::unlink(path_.c_str());
}

bool OutputFile::fail(const std::string &what, int error, std::string &why) {
    why = "The file " + path_ + " " + what;
    if (error != 0) {
        why += ": ";
        why += std::strerror(error);
    }
    return false;
}

bool OutputFile::open(const std::string &path, std::string &why) {
    path_ = path;
    if (path.empty()) return fail("is not named", 0, why);
    constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    // O_EXCL makes creation fail on an existing name, so created_ proves that the file is this
    // object's own to unlink.
    fd_ = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
    if (fd_ >= 0) {
        created_ = true;
    } else if (errno == EEXIST) {
        // Not truncated before it is known to be a regular file.
        fd_ = ::open(path.c_str(), kFlags);
        if (fd_ < 0) {
            const int error = errno;
            return fail(error == ELOOP ? "is a symbolic link" : "cannot be written", error == ELOOP ? 0 : error, why);
        }
        struct stat st {};
        if (fstat(fd_, &st) != 0) return fail("cannot be written", errno, why);
        if (!S_ISREG(st.st_mode)) {
            return fail("is " + nonRegularFileText(st.st_mode) + ", not a file", 0, why);
        }
        if (ftruncate(fd_, 0) != 0) return fail("cannot be replaced", errno, why);
    } else {
        const int error = errno;
        return fail(error == EISDIR ? "is a folder" : "cannot be created", error == EISDIR ? 0 : error, why);
    }
    // Blocking writes from here on: a regular file never makes one wait.
    const int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0) fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    return true;
}

bool OutputFile::write(const void *data, size_t size, std::string &why) {
    const auto *bytes = static_cast<const unsigned char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes sets no errno, so it is reported as a full disk instead of being
        // retried without end.
        if (n <= 0) return fail("cannot be written", n < 0 ? errno : ENOSPC, why);
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool OutputFile::finish(std::string &why) {
    // EINVAL means that the file does not support syncing, which is not a loss of data.
    if (fsync(fd_) != 0 && errno != EINVAL) return fail("cannot be written", errno, why);
    const int fd = fd_;
    // Cleared before close, so that the destructor cannot close the same number again after a
    // failed close.
    fd_ = -1;
    if (::close(fd) != 0) return fail("cannot be written", errno, why);
    finished_ = true;
    return true;
}

}  // namespace xrm
