// Where the program's files live, POSIX implementation: the executable's
// path from /proc/self/exe, files tested with stat(), and the base folder of
// the program files decided once per process.
#include "os/program_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "os/os_hook_state.h"

#ifndef NARL_PROGRAM_FILES_ROOT
// The build may define its own root. It needs no trailing '/', since OSSGetProgramFilePath adds
// one: "/opt" gives "/opt/omvent/lumacrestnarl/".
#define NARL_PROGRAM_FILES_ROOT "/opt"
#endif

namespace {

constexpr const char *kInstallSubfolder = "omvent/lumacrestnarl";
constexpr const char *kInstallMarker = "tavex";

// ---------------------------------------------------------------------------
// Executable path

// The system's answer, read on first use.
struct SystemExecutablePath {
    std::mutex mutex;
    // Separate from readOk so that a failed read is remembered as well and not tried again.
    bool readDone = false;
    bool readOk = false;
    std::string path;
};

SystemExecutablePath &systemExecutablePath() {
    static SystemExecutablePath state;
    return state;
}

bool readExecutablePath(std::string &path) {
    std::string buffer(PATH_MAX + 1, '\0');
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink cuts a long path silently and adds no NUL, so a completely filled buffer counts as
    // failure because the path may be incomplete.
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) {
        return false;
    }
    buffer.resize(static_cast<size_t>(length));
    path = buffer;
    return true;
}

// The executable's path: the test override, else the system's (read once).
bool currentExecutablePath(std::string &path) {
    // Checked on each call and never stored in the cached state, so clearing the override brings
    // the system's path back.
    if (std::optional<std::string> override = oss_hooks::executablePath()) {
        path = *override;
        return true;
    }
    SystemExecutablePath &state = systemExecutablePath();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (!state.readDone) {
        state.readOk = readExecutablePath(state.path);
        state.readDone = true;
    }
    path = state.path;
    return state.readOk;
}

// ---------------------------------------------------------------------------
// Base-folder decision of OSSGetProgramFilePath

enum ProgramFileMode : int { MODE_UNDECIDED = -1, MODE_FOLDER = 0, MODE_CURRENT = 1 };
// The mutex covers both the decision and its folder. baseFolder is meaningful only once mode has
// left MODE_UNDECIDED, and then ends in '/', so a file name can be appended directly.
struct ProgramFilePathCache {
    std::mutex mutex;
    int mode = MODE_UNDECIDED;
    std::string baseFolder;
};

ProgramFilePathCache &pathCache() {
    static ProgramFilePathCache cache;
    return cache;
}

std::string programFilesRoot() {
    std::string root = oss_hooks::programFilesRoot();
    return root.empty() ? std::string(NARL_PROGRAM_FILES_ROOT) : root;
}

// Writes base + name into out, or fails with an empty out.
int joinInto(const std::string &base, const char *fileName, char *out, size_t outSize) {
    size_t nameLength = std::strlen(fileName);
    // Equality fails too, because the NUL needs a byte: "./" and "tavex.cfg" make 11 characters,
    // so outSize must be at least 12.
    if (base.size() + nameLength >= outSize) {
        out[0] = '\0';
        return 1;
    }
    std::memcpy(out, base.data(), base.size());
    std::memcpy(out + base.size(), fileName, nameLength + 1);
    return 0;
}

}  // namespace

void oss_hooks::forgetProgramFilePathDecision() {
    ProgramFilePathCache &cache = pathCache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    cache.mode = MODE_UNDECIDED;
    cache.baseFolder.clear();
}

// Empties out before looking anything up, so each later failure leaves an empty text. The folder
// is what precedes the last '/': "/opt/app/tavex" gives "/opt/app", and "/tavex" gives "".
int OSSGetExecutableDir(char *out, size_t outSize) {
    if (out == nullptr || outSize == 0) {
        return OSS_PROGRAM_FOLDER_UNKNOWN;
    }
    out[0] = '\0';
    std::string path;
    if (!currentExecutablePath(path)) {
        return OSS_PROGRAM_FOLDER_UNKNOWN;
    }
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return OSS_PROGRAM_FOLDER_UNKNOWN;  // not a full path: the folder is unknown
    }
    const size_t length = slash;  // the '/' itself is dropped
    // Two separate limits: a folder of 260 characters passes the first but still needs an outSize
    // of 261 for its NUL.
    if (length > OSS_PROGRAM_FOLDER_MAX || length >= outSize) {
        return OSS_PROGRAM_FOLDER_TOO_LONG;
    }
    std::memcpy(out, path.data(), length);
    out[length] = '\0';
    return 0;
}

// Uses stat, which follows links, so a symbolic link to a regular file passes while a folder or a
// dangling link does not.
int OSSStatFile(const char *path) {
    if (path == nullptr || path[0] == '\0') {
        return -1;
    }
    struct stat info {};
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
        return -1;
    }
    return 0;
}

int OSSGetProgramFilePath(const char *programFolder, const char *fileName, char *out,
                          size_t outSize) {
    if (out == nullptr || outSize == 0) {
        return 1;
    }
    out[0] = '\0';
    if (fileName == nullptr) {
        return 1;
    }

    ProgramFilePathCache &cache = pathCache();
    // Held until the path is joined, so simultaneous first calls make one decision and baseFolder
    // can't be cleared while it is being copied.
    std::lock_guard<std::mutex> guard(cache.mutex);
    if (cache.mode == MODE_UNDECIDED) {
        const char *folder = programFolder != nullptr ? programFolder : "";
        if (folder[0] != '\0' && std::strcmp(folder, ".") != 0) {
            std::string base = std::string(folder) + "/";
            // The added '/' counts, so the longest folder kept has 254 characters. Returning here
            // leaves the mode undecided, and a later call may still decide.
            if (base.size() > OSS_BASE_FOLDER_MAX) {
                return 1;  // nothing decided: the folder cannot be kept
            }
            cache.baseFolder = base;
            cache.mode = MODE_FOLDER;
        } else {
            std::string install = programFilesRoot() + "/" + kInstallSubfolder + "/";
            // Unlike a program folder that is too long, an install path over the limit is no
            // error: the choice falls through to "./".
            if (install.size() <= OSS_BASE_FOLDER_MAX &&
                OSSStatFile((install + kInstallMarker).c_str()) == 0) {
                cache.baseFolder = install;
                cache.mode = MODE_FOLDER;
            } else {
                cache.baseFolder = "./";
                cache.mode = MODE_CURRENT;
            }
        }
    }
    // A join that fails for lack of room does not undo the decision; a retry with a larger buffer
    // uses the same base folder.
    return joinInto(cache.baseFolder, fileName, out, outSize);
}
