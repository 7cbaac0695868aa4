// The library's own trace.
#include "library_trace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <ctime>

namespace xrm {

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
    out_ = std::fopen(file_.c_str(), "a");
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
        struct stat st {};
        if (stat(file_.c_str(), &st) == 0 &&
            static_cast<uint64_t>(st.st_size) + text.size() + 1 > maxSize_) {
            std::fclose(out_);
            std::rename(file_.c_str(), archive_.c_str());
            out_ = std::fopen(file_.c_str(), "a");
            if (out_ == nullptr) {
                toFile_ = false;
                return;
            }
        }
    }
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
}

void LibraryTrace::call(const char *name, int instance, XRMGT_STATUS status) {
    const int needed = status == XRMGT_NONE ? 400 : 50;
    if (level_ < needed || (!console_ && !toFile_)) return;
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    char text[256];
    std::snprintf(text, sizeof text, "%s [%ld] %s inst %d rc=0x%x", stamp,
                  static_cast<long>(getpid()), name, instance, status);
    line(text);
}

}  // namespace xrm
