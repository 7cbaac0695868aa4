// The library's process state: start, handles and the control overrides.
#include "library.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "adapter_model.h"
#include "iscsi_session_engine.h"
#include "port_traffic.h"
#include "status_texts.h"

namespace xrm {
namespace {

constexpr const char *kStateFileName = "flash.db";

std::string homeFolder() {
    const char *home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return "";
}

// Normal runs make real sessions: a fresh start puts a new iSCSI engine in
// place, unless something else (a test's engine) is registered. A fresh
// start is a new process as far as the device database knows (every entry
// starts with no session), so the sessions of the engine it replaces end.
// The engine is only a map until an entry logs in.
void useOwnSessionEngine() {
    static std::weak_ptr<SessionEngine> own;
    const std::shared_ptr<SessionEngine> current = registeredSessionEngine();
    if (current != nullptr && current != own.lock()) return;
    auto engine = std::make_shared<IscsiSessionEngine>();
    own = engine;
    setSessionEngine(std::move(engine));
}

std::string absolutePath(const std::string &path) {
    if (path.empty() || path[0] == '/') return path;
    std::vector<char> cwd(4096);
    if (getcwd(cwd.data(), cwd.size()) == nullptr) return path;
    return std::string(cwd.data()) + "/" + path;
}

// Creates the folder and its missing parents with mode 0700.
bool makeFolders(const std::string &dir, std::string &error) {
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = dir.find('/', pos + 1);
        partial = dir.substr(0, pos);
        if (partial.empty()) continue;
        struct stat st {};
        if (stat(partial.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                error = partial + " is not a folder";
                return false;
            }
            continue;
        }
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create " + partial + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace

Library &Library::get() {
    static Library *library = new Library();  // never destroyed: calls may come at exit
    return *library;
}

LibraryConfig Library::currentConfig() const {
    LibraryConfig config;
    if (hostTextOverride_) {
        config.hostText = *hostTextOverride_;
    } else if (hostFileOverride_) {
        config.hostFile = absolutePath(*hostFileOverride_);
    } else if (const char *file = std::getenv("XRM_HOST_FILE"); file != nullptr && file[0]) {
        config.hostFile = absolutePath(file);
    }
    std::string dir;
    if (stateDirOverride_) {
        dir = *stateDirOverride_;
    } else if (const char *env = std::getenv("XRM_STATE_DIR"); env != nullptr && env[0]) {
        dir = env;
    } else if (const char *xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/') {
        dir = std::string(xdg) + "/lumacrest-xrm";
    } else {
        const std::string home = homeFolder();
        if (home.empty()) {
            config.stateError = "no state folder: set XRM_STATE_DIR (HOME is not known)";
        } else {
            dir = home + "/.local/state/lumacrest-xrm";
        }
    }
    config.stateDir = absolutePath(dir);
    return config;
}

XRMGT_STATUS Library::failStart(XRMGT_STATUS status, const std::string &text) {
    started_ = true;
    startStatus_ = status;
    noteStatusText(status, text);
    return status;
}

XRMGT_STATUS Library::start(bool reinit) {
    if (started_ && !reinit) return startStatus_;
    const LibraryConfig config = currentConfig();
    DescriptionResult description =
        !config.hostText.empty()  ? parseHostDescription(config.hostText, "(control interface)")
        : !config.hostFile.empty() ? loadHostFile(config.hostFile)
                                   : builtInHost();
    if (started_ && startStatus_ == XRMGT_NONE && config == config_ &&
        description.status == XRMGT_NONE &&
        description.host.fingerprint == host_.fingerprint) {
        // Same host and state: keep the store and the open handles; what
        // lies outside the flash (faults, driver features, what the DHCP and
        // iSNS servers answer) follows the description.
        faults_.setDescriptionRules(description.host.faults);
        host_ = std::move(description.host);
        return XRMGT_NONE;
    }
    return startFresh(config, std::move(description));
}

XRMGT_STATUS Library::startFresh(const LibraryConfig &config, DescriptionResult description) {
    closeStore();
    handles_.clear();
    config_ = config;
    useOwnSessionEngine();
    if (description.status != XRMGT_NONE) {
        host_ = HostDescription();
        return failStart(description.status, description.error);
    }
    host_ = std::move(description.host);
    faults_.setDescriptionRules(host_.faults);
    if (!config.stateError.empty()) {
        return failStart(XRMGT_PERSISTENT_STORAGE_ERROR,
                         "Persistent storage error: " + config.stateError);
    }
    std::string error;
    if (!makeFolders(config.stateDir, error)) {
        return failStart(XRMGT_PERSISTENT_STORAGE_ERROR,
                         "Persistent storage error: the state folder " + config.stateDir +
                             " cannot be used (" + error + ")");
    }
    const HostDescription &host = host_;
    const XRMGT_STATUS status = FlashStore::open(
        stateFilePath(), host.fingerprint, host.source, static_cast<uint32_t>(host.ports.size()),
        static_cast<uint32_t>(host.adapters.size()), [&host] { return factoryRecords(host); },
        store_, error);
    if (status != XRMGT_NONE) return failStart(status, error);
    started_ = true;
    startStatus_ = XRMGT_NONE;
    // A process that ends without a shutdown still leaves its commits in the
    // state file (a handler registered from a shared library runs when the
    // library is unloaded too).
    static const bool settleRegistered = [] {
        return std::atexit([] { Library::get().settleAtExit(); }) == 0;
    }();
    (void)settleRegistered;
    return XRMGT_NONE;
}

std::string Library::stateFilePath() const {
    const LibraryConfig config = started_ ? config_ : currentConfig();
    return config.stateDir + "/" + kStateFileName;
}

XRMGT_STATUS Library::open(uint32_t instance, XRMGT_HANDLE &handle) {
    if (host_.port(instance) == nullptr) return XRMGT_DEV_NOT_FOUND;
    do {
        handle = nextHandle_++;
    } while (handle == 0 || handle == XRMGT_NO_DEVICE_HANDLE || handles_.count(handle));
    handles_[handle] = DeviceHandle{instance, {}};
    return XRMGT_NONE;
}

void Library::closeStore() {
    // A count that cannot be written now is lost with the store: the next
    // store may be another state.
    if (store_) writeAllPendingTraffic(*store_, pendingTraffic_);
    pendingTraffic_.clear();
    store_.reset();
}

XRMGT_STATUS Library::close(XRMGT_HANDLE handle) {
    const auto found = handles_.find(handle);
    if (found == handles_.end()) return XRMGT_INVALID_HANDLE;
    // A failed write leaves the counts pending for a later one.
    if (store_) writePendingTraffic(*store_, pendingTraffic_, found->second.instance);
    handles_.erase(found);
    if (handles_.empty() && store_) store_->checkpoint();
    return XRMGT_NONE;
}

XRMGT_STATUS Library::resolve(XRMGT_HANDLE handle, DeviceHandle *&device) {
    const auto found = handles_.find(handle);
    if (found == handles_.end()) return XRMGT_INVALID_HANDLE;
    device = &found->second;
    return XRMGT_NONE;
}

void Library::overrideHostFile(std::optional<std::string> path) {
    hostFileOverride_ = std::move(path);
    hostTextOverride_.reset();
}

void Library::overrideHostText(std::optional<std::string> text) {
    hostTextOverride_ = std::move(text);
}

void Library::overrideStateDir(std::optional<std::string> dir) {
    stateDirOverride_ = std::move(dir);
}

void Library::settleAtExit() {
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return;  // a call on another thread: leave the log for later
    closeStore();
    handles_.clear();
    // A call made after this starts the library again.
    started_ = false;
    startStatus_ = XRMGT_NONE;
}

void Library::shutdown() {
    closeStore();
    handles_.clear();
    host_ = HostDescription();
    config_ = LibraryConfig();
    started_ = false;
    startStatus_ = XRMGT_NONE;
    faults_.clear();
    trace_.stop();
    commanded_ = XRMGT_API_FEATURES{};
    clearStatusTexts();
}

}  // namespace xrm
