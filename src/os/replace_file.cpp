// Replacing a file with new text in one step (see the header).
#include "os/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

std::atomic<OSSReplaceStep> injectedFailure{OSSReplaceStep::None};

bool injected(OSSReplaceStep step) { return injectedFailure.load() == step; }

std::string folderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

OSSReplaceResult failure(OSSReplaceStep step, int error) {
    OSSReplaceResult result;
    result.failed = step;
    result.error = error;
    return result;
}

// Writes all of text to fd: 0, or the error number.
int writeAll(int fd, std::string_view text) {
    if (injected(OSSReplaceStep::Write)) return EIO;
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return EIO;
        text.remove_prefix(static_cast<size_t>(written));
    }
    return 0;
}

// The folder's entry for the new name reaches the disk too; a folder that
// cannot be synced (some file systems refuse) does not undo the rename.
void syncFolder(const std::string &folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)fsync(fd);
    close(fd);
}

}  // namespace

OSSReplaceResult OSSReplaceFile(const std::string &path, const std::string &temporaryName,
                                std::string_view text) {
    const std::string folder = folderOf(path);
    std::string pattern = folder + "/" + temporaryName + ".XXXXXX";
    if (injected(OSSReplaceStep::Create)) return failure(OSSReplaceStep::Create, EIO);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return failure(OSSReplaceStep::Create, errno);
    const std::string temporary(name.data());

    // The replacement keeps the old file's permission bits (mkstemp makes
    // 0600); a new file is readable by all, as a file made with fopen is.
    struct stat old {};
    const mode_t mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    (void)fchmod(fd, mode);

    OSSReplaceResult result;
    if (const int error = writeAll(fd, text); error != 0) {
        result = failure(OSSReplaceStep::Write, error);
    } else if (injected(OSSReplaceStep::Sync) || fsync(fd) != 0) {
        result = failure(OSSReplaceStep::Sync, injected(OSSReplaceStep::Sync) ? EIO : errno);
    }
    const int closed = close(fd);
    if (result.ok() && (closed != 0 || injected(OSSReplaceStep::Close)))
        result = failure(OSSReplaceStep::Close, closed != 0 ? errno : EIO);
    if (result.ok()) {
        if (injected(OSSReplaceStep::Rename)) {
            result = failure(OSSReplaceStep::Rename, EIO);
        } else if (rename(temporary.c_str(), path.c_str()) != 0) {
            result = failure(OSSReplaceStep::Rename, errno);
        }
    }
    if (!result.ok()) {
        unlink(temporary.c_str());
        return result;
    }
    syncFolder(folder);
    return result;
}

const char *OSSReplaceStepName(OSSReplaceStep step) {
    switch (step) {
    case OSSReplaceStep::None: return "none";
    case OSSReplaceStep::Create: return "create";
    case OSSReplaceStep::Write: return "write";
    case OSSReplaceStep::Sync: return "sync";
    case OSSReplaceStep::Close: return "close";
    case OSSReplaceStep::Rename: return "rename";
    }
    return "unknown";
}

void oss_test::failReplaceAt(OSSReplaceStep step) { injectedFailure.store(step); }
