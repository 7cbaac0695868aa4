// Small utilities of the adapter layer.
#include "hba/iutils.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "core/trace.h"
#include "os/os_test_hooks.h"

namespace {

struct ExecutablePath {
    std::mutex mutex;
    std::optional<std::string> override;  // set by tests
    bool readDone = false;
    bool readOk = false;
    std::string path;  // read from the system once
};

ExecutablePath &executablePath() {
    static ExecutablePath state;
    return state;
}

bool readExecutablePath(std::string &path) {
    std::string buffer(PATH_MAX + 1, '\0');
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) {
        return false;
    }
    buffer.resize(static_cast<size_t>(length));
    path = buffer;
    return true;
}

// The executable's path: the test override, else the system's (read once).
bool currentExecutablePath(std::string &path) {
    ExecutablePath &state = executablePath();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (state.override) {
        path = *state.override;
        return true;
    }
    if (!state.readDone) {
        state.readOk = readExecutablePath(state.path);
        state.readDone = true;
    }
    path = state.path;
    return state.readOk;
}

}  // namespace

int iutils_get_exe_dir(char *out, size_t outSize) {
    if (out == nullptr || outSize == 0) {
        return 1;
    }
    out[0] = '\0';
    std::string path;
    if (!currentExecutablePath(path)) {
        return 1;
    }
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return 1;  // not a full path: the folder is unknown
    }
    const size_t length = slash;  // the '/' itself is dropped
    if (length > IUTILS_MAX_PATH || length >= outSize) {
        return 1;
    }
    std::memcpy(out, path.data(), length);
    out[length] = '\0';
    return 0;
}

int iutils__kill_semafor() {
    APP_TRACE(TRACE_ENTRY, "This function is not implemented for Windows\n");
    APP_TRACE(TRACE_ENTRY, "Function iutils__kill_semafor is not implemented for Windows\n");
    return 0;
}

namespace oss_test {

void setExecutablePath(const std::string &path) {
    ExecutablePath &state = executablePath();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (path.empty()) {
        state.override.reset();
    } else {
        state.override = path;
    }
}

}  // namespace oss_test
