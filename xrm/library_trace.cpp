// The library's own trace.
#include "library_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <ctime>

namespace xrm {

namespace {

// Opens a trace file for appending: never through a symbolic link, never
// blocking on a FIFO, only a regular file; a new one is private (0600). The
// names are the caller's and relative to the current folder, where a link
// could have been planted.
FILE *openForAppend(const std::string &name) {
    const int fd = open(name.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                        S_IRUSR | S_IWUSR);
    if (fd < 0) return nullptr;
    struct stat info {};
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    FILE *out = fdopen(fd, "a");
    if (out == nullptr) close(fd);
    return out;
}

// Whether name (not followed) is still the regular file open as out, and
// its size.
bool nameIsOpenFile(const std::string &name, FILE *out, uint64_t &size) {
    struct stat named {};
    struct stat open {};
    if (lstat(name.c_str(), &named) != 0 || fstat(fileno(out), &open) != 0) return false;
    if (!S_ISREG(named.st_mode) || named.st_dev != open.st_dev || named.st_ino != open.st_ino)
        return false;
    size = static_cast<uint64_t>(named.st_size);
    return true;
}

}  // namespace

int LibraryTrace::levelOf(uint32_t flags) {
    switch (flags & XRM_TRACE_LEVEL_MASK) {
    case 0x50: return 50;
    case 0x100: return 100;
    case 0x200: return 200;
    case 0x300: return 300;
    case 0x400: return 400;
    case 0x500: return 500;
    case 0x600: return 600;
    case 0x700: return 700;
    case 0x900: return 900;
    case 0x1000: return 1000;
    default: return 0;
    }
}

XRMGT_STATUS LibraryTrace::enable(const char *fileName, const char *archiveName,
                                  uint32_t maxSize, uint32_t flags) {
    level_ = levelOf(flags);
    if (flags & XRM_TRACE_SET_LEVEL_ONLY) return XRMGT_NONE;
    const bool toFile = (flags & XRM_TRACE_FILE_OFF) == 0;
    if (toFile && (fileName == nullptr || fileName[0] == '\0')) return XRMGT_INVALID_PARAMETER;
    stop();
    console_ = (flags & XRM_TRACE_CONSOLE) != 0;
    toFile_ = toFile;
    maxSize_ = maxSize;
    if (!toFile_) return XRMGT_NONE;
    // Names are taken relative to the folder current now.
    auto absolute = [](const char *name) {
        if (name == nullptr || name[0] == '\0' || name[0] == '/') return std::string(name ? name : "");
        char cwd[PATH_MAX];
        return getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + name : std::string(name);
    };
    file_ = absolute(fileName);
    archive_ = absolute(archiveName);
    out_ = openForAppend(file_);
    if (out_ == nullptr) {
        toFile_ = false;
        return XRMGT_BAD_FILENAME;
    }
    return XRMGT_NONE;
}

void LibraryTrace::stop() {
    if (out_ != nullptr) std::fclose(out_);
    out_ = nullptr;
    toFile_ = false;
    console_ = false;
}

void LibraryTrace::line(const std::string &text) {
    if (console_) std::fprintf(stderr, "xrm: %s\n", text.c_str());
    if (!toFile_ || out_ == nullptr) return;
    if (maxSize_ != 0 && !archive_.empty()) {
        // Only the file being written is moved, and rename(2) replaces a
        // link at the archive name instead of following it. A name that
        // now stands for something else stops the rotation.
        uint64_t size = 0;
        if (!nameIsOpenFile(file_, out_, size)) {
            maxSize_ = 0;
        } else if (size + text.size() + 1 > maxSize_) {
            std::fclose(out_);
            std::rename(file_.c_str(), archive_.c_str());
            out_ = openForAppend(file_);
            if (out_ == nullptr) {
                toFile_ = false;
                return;
            }
        }
    }
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
}

namespace {

std::string stampAndPid() {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%s [%ld]", stamp, static_cast<long>(getpid()));
    return text;
}

}  // namespace

void LibraryTrace::call(const char *name, int instance, XRMGT_STATUS status) {
    const int needed = status == XRMGT_NONE ? 400 : 50;
    if (level_ < needed || (!console_ && !toFile_)) return;
    char text[256];
    std::snprintf(text, sizeof text, "%s %s inst %d rc=0x%x", stampAndPid().c_str(), name,
                  instance, status);
    line(text);
}

void LibraryTrace::event(const std::string &text, bool failure) {
    if (level_ < (failure ? 50 : 400) || (!console_ && !toFile_)) return;
    line(stampAndPid() + " " + text);
}

}  // namespace xrm
