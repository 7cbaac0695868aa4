// Test hooks of the OS layer: the one place that keeps what tests set.
//
// Each value replaces one host fact or system chore; the pieces of the layer
// read them through os_hook_state.h and fall back to the system when a value
// is not set. Texts and functions are guarded by one mutex, the plain
// answers are atomics.
#include "os/os_test_hooks.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "os/os_hook_state.h"

namespace {

// Holds the settings that need the mutex. An optional without a value means "not replaced", which
// differs from an optional holding an empty text: an empty os-release path is a real setting
// meaning no such file. The sleeper and the root use emptiness itself as "not set".
struct HookState {
    std::mutex mutex;
    std::optional<oss_test::HostFacts> hostFacts;
    std::optional<std::string> osReleasePrimary;
    std::optional<std::string> osReleaseFallback;
    std::optional<std::string> userName;  // fixed name
    // Never true while userName holds a value: the three functions that change the pair write both
    // fields under one lock.
    bool userNameFails = false;
    oss_test::Sleeper sleeper;
    std::string programFilesRoot;  // empty: the build's root
    std::optional<std::string> executablePath;
};

// Builds the state on the first call, which C++ makes safe between threads, so a hook used during
// another file's static initialization still finds a constructed mutex.
HookState &hooks() {
    static HookState state;
    return state;
}

// Here and in forcedAdminAnswer, -1 means "not forced"; 0 and 1 are answers. The setters store the
// number unchecked.
std::atomic<int> forced64BitAnswer{-1};
std::atomic<int> forcedAdminAnswer{-1};
// A separate flag is needed because each time_t value, 0 included, is a time a test may fix.
std::atomic<bool> fixedTimeSet{false};
std::atomic<std::time_t> fixedTimeValue{0};
std::atomic<bool> lockFails{false};

}  // namespace

// ---------------------------------------------------------------------------
// Read by the pieces of the layer

namespace oss_hooks {

std::optional<oss_test::HostFacts> hostFacts() {
    std::lock_guard<std::mutex> guard(hooks().mutex);
    return hooks().hostFacts;
}

std::optional<std::string> osReleasePrimary() {
    std::lock_guard<std::mutex> guard(hooks().mutex);
    return hooks().osReleasePrimary;
}

std::optional<std::string> osReleaseFallback() {
    std::lock_guard<std::mutex> guard(hooks().mutex);
    return hooks().osReleaseFallback;
}

int forced64Bit() {
    return forced64BitAnswer.load();
}

int forcedAdmin() {
    return forcedAdminAnswer.load();
}

// Copies both fields under one lock, so a caller can't pair the name of one setting with the
// failure flag of another, as two separate getters could.
UserNameOverride userName() {
    std::lock_guard<std::mutex> guard(hooks().mutex);
    UserNameOverride answer;
    answer.fails = hooks().userNameFails;
    answer.name = hooks().userName;
    return answer;
}

// Returns a copy, so the caller runs the sleeper after the mutex is released. A long wait then
// blocks no other hook, and the sleeper may itself call hooks.
oss_test::Sleeper sleeper() {
    std::lock_guard<std::mutex> guard(hooks().mutex);
    return hooks().sleeper;
}

// Reads the flag before the value, the reverse of the order in setFixedTime.
std::optional<std::time_t> fixedTime() {
    if (fixedTimeSet.load()) {
        return fixedTimeValue.load();
    }
    return std::nullopt;
}

std::string programFilesRoot() {
    std::lock_guard<std::mutex> guard(hooks().mutex);
    return hooks().programFilesRoot;
}

bool lockCreationFails() {
    return lockFails.load();
}

std::optional<std::string> executablePath() {
    std::lock_guard<std::mutex> guard(hooks().mutex);
    return hooks().executablePath;
}

}  // namespace oss_hooks

// ---------------------------------------------------------------------------
// Set by tests

namespace oss_test {

void setHostFacts(const HostFacts &facts) {
    std::lock_guard<std::mutex> guard(hooks().mutex);
    hooks().hostFacts = facts;
}

void clearHostFacts() {
    std::lock_guard<std::mutex> guard(hooks().mutex);
    hooks().hostFacts.reset();
}

void setOsReleasePaths(const std::string &primary, const std::string &fallback) {
    std::lock_guard<std::mutex> guard(hooks().mutex);
    hooks().osReleasePrimary = primary;
    hooks().osReleaseFallback = fallback;
}

void resetOsReleasePaths() {
    std::lock_guard<std::mutex> guard(hooks().mutex);
    hooks().osReleasePrimary.reset();
    hooks().osReleaseFallback.reset();
}

void force64Bit(int answer) {
    forced64BitAnswer.store(answer);
}

void forceAdmin(int answer) {
    forcedAdminAnswer.store(answer);
}

// Clears the failure flag too, so a name set after failUserName takes effect.
void setUserName(const std::string &name) {
    std::lock_guard<std::mutex> guard(hooks().mutex);
    hooks().userName = name;
    hooks().userNameFails = false;
}

void failUserName() {
    std::lock_guard<std::mutex> guard(hooks().mutex);
    hooks().userName.reset();
    hooks().userNameFails = true;
}

void resetUserName() {
    std::lock_guard<std::mutex> guard(hooks().mutex);
    hooks().userName.reset();
    hooks().userNameFails = false;
}

void setSleeper(Sleeper sleeper) {
    std::lock_guard<std::mutex> guard(hooks().mutex);
    hooks().sleeper = std::move(sleeper);
}

SleepRecorder::SleepRecorder() {
    // The lambda keeps a pointer to this recorder, so the object must outlive each wait that uses
    // it. That is also why the class can't be copied.
    setSleeper([this](uint64_t milliseconds) {
        std::lock_guard<std::mutex> guard(mutex_);
        requests_.push_back(milliseconds);
    });
}

SleepRecorder::~SleepRecorder() {
    // Installs an empty sleeper rather than the one found at construction, so when two recorders
    // overlap, the end of either one removes whichever is installed.
    setSleeper(Sleeper());
}

std::vector<uint64_t> SleepRecorder::requests() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return requests_;
}

uint64_t SleepRecorder::totalMilliseconds() const {
    std::lock_guard<std::mutex> guard(mutex_);
    uint64_t total = 0;
    for (uint64_t request : requests_) {
        total += request;
    }
    return total;
}

void SleepRecorder::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    requests_.clear();
}

void setFixedTime(std::time_t now) {
    // The value goes in before the flag, so a thread that sees the flag set also sees this time
    // and not the initial 0.
    fixedTimeValue.store(now);
    fixedTimeSet.store(true);
}

void clearFixedTime() {
    fixedTimeSet.store(false);
}

// Changes only the root used by the next decision. When a base folder is already decided,
// resetProgramFilePathDecision must follow for the new root to count.
void setProgramFilesRoot(const std::string &root) {
    std::lock_guard<std::mutex> guard(hooks().mutex);
    hooks().programFilesRoot = root;
}

// Takes the path cache's mutex, so call it without holding the hook mutex: OSSGetProgramFilePath
// locks the cache first and the hooks second, and the opposite order could deadlock.
void resetProgramFilePathDecision() {
    oss_hooks::forgetProgramFilePathDecision();
}

void failLockCreation(bool fail) {
    lockFails.store(fail);
}

void setExecutablePath(const std::string &path) {
    std::lock_guard<std::mutex> guard(hooks().mutex);
    if (path.empty()) {
        hooks().executablePath.reset();
    } else {
        hooks().executablePath = path;
    }
}

// Each call locks for itself; holding the hook mutex across them would deadlock, as std::mutex is
// not recursive. A new hook needs its reset added here, or its setting leaks into the next test.
void resetAll() {
    clearHostFacts();
    resetOsReleasePaths();
    force64Bit(-1);
    forceAdmin(-1);
    resetUserName();
    setSleeper(Sleeper());
    clearFixedTime();
    setProgramFilesRoot(std::string());
    resetProgramFilePathDecision();
    failLockCreation(false);
    setExecutablePath(std::string());
}

}  // namespace oss_test
