// Test support: a tavex run held just after its login, so that a test can
// ask the target server about the session while the run that made it still
// lives (a session ends with its process). A run given command words never
// pauses for its user, so it is held instead at its first write of the
// adapter's state, which comes after the login (the run records the login's
// outcome): the object holds the state file's write lock from before the
// run starts until release(). The run's library trace, turned on for it in
// a tavex.cfg beside the program, tells when the login has been answered.
#ifndef NARL_TESTS_SUPPORT_HELD_TAVEX_RUN_H
#define NARL_TESTS_SUPPORT_HELD_TAVEX_RUN_H

#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/bounded_poll.h"
#include "support/run_process.h"
#include "support/tavex_install.h"
#include "xrm/xrm.h"

namespace testsupport {

// The write lock of the adapter's state file (SQLite), held from
// construction until release() or the end of the object: another process
// that writes the state meanwhile waits for it.
class StateWriteHold {
public:
    explicit StateWriteHold(const std::filesystem::path &file);
    ~StateWriteHold() { release(); }
    StateWriteHold(const StateWriteHold &) = delete;
    StateWriteHold &operator=(const StateWriteHold &) = delete;
    bool held() const { return held_; }
    void release();

private:
    sqlite3 *db_ = nullptr;
    bool held_ = false;
};

class HeldTavexRun {
public:
    // How long the held run may take to answer its login: generous for a
    // sanitizer build under a full parallel run (the wait returns as soon as
    // the line is there), and below the adapter's 15 s wait for the state's
    // write lock, so that the run still completes once it is let go.
    static constexpr std::chrono::milliseconds kLoginBound{10000};

    // Takes the lock of the installation's state (which an earlier run has
    // made), turns the trace on and starts tavex with the words; extra
    // variables are added to its environment as for TavexInstallation::run.
    HeldTavexRun(const TavexInstallation &tavex, std::vector<std::string> words,
                 const std::map<std::string, std::string> &extra = {});
    // A run still held is let go (and waited for); the tavex.cfg that was
    // there before, if any, is back.
    ~HeldTavexRun();
    HeldTavexRun(const HeldTavexRun &) = delete;
    HeldTavexRun &operator=(const HeldTavexRun &) = delete;

    // False when the state's lock could not be taken: the run is not held.
    bool held() const { return hold_.held(); }
    // The run's trace line of the login answer of the entry at index on
    // port instance naming target ("session inst 0 index 3 <target> at
    // <address>:<port>: logged in", for instance), waited for up to
    // kLoginBound; empty when it did not come.
    std::string waitForLogin(uint32_t instance, uint32_t index, const std::string &target);
    // Lets the run go and waits for its end; the discovery lines are taken
    // out of its output.
    ProcessResult release();
    // The run's trace so far (all of it once released).
    std::string trace() const;

private:
    // The library's trace, all ports in one file in the run's folder, with
    // the login answers (level 400 and above).
    static constexpr const char *kTraceSettings =
        "iscsi.xrm.trace.output.file = 1\n"
        "iscsi.xrm.trace.level = 400\n"
        "iscsi.xrm.trace.output.to.one.file = 1\n";

    void restoreConfig();

    std::filesystem::path config_;
    std::filesystem::path traceFile_;
    std::optional<std::string> earlierConfig_;
    bool configWritten_ = false;
    StateWriteHold hold_;
    std::unique_ptr<ChildProcess> run_;
    std::optional<ProcessResult> result_;
};

inline StateWriteHold::StateWriteHold(const std::filesystem::path &file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
        held_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
}

inline void StateWriteHold::release() {
    if (held_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    held_ = false;
    if (db_ != nullptr) sqlite3_close(db_);
    db_ = nullptr;
}

inline HeldTavexRun::HeldTavexRun(const TavexInstallation &tavex, std::vector<std::string> words,
                                  const std::map<std::string, std::string> &extra)
    : config_(tavex.bin() / "tavex.cfg"),
      traceFile_(tavex.work() / "xrm.allports.trace"),
      hold_(tavex.stateDir() / "flash.db") {
    std::error_code ignored;
    std::filesystem::remove(traceFile_, ignored);
    if (std::filesystem::exists(config_)) earlierConfig_ = readFile(config_);
    std::string settings = earlierConfig_ ? *earlierConfig_ + "\n" : std::string();
    settings += kTraceSettings;
    writeFile(config_, settings);
    configWritten_ = true;
    run_ = tavex.start(std::move(words), extra);
}

inline HeldTavexRun::~HeldTavexRun() {
    if (!result_) release();
    restoreConfig();
}

inline std::string HeldTavexRun::waitForLogin(uint32_t instance, uint32_t index,
                                              const std::string &target) {
    std::string loginOf = "session inst ";
    loginOf += std::to_string(instance);
    loginOf += " index ";
    loginOf += std::to_string(index);
    loginOf += ' ';
    loginOf += target;
    loginOf += " at ";
    std::string line;
    pollUntil(
        [&] {
            const std::string text = trace();
            const size_t at = text.find(loginOf);
            const size_t end = at == std::string::npos ? at : text.find('\n', at);
            if (end == std::string::npos) return false;
            line = text.substr(at, end - at);
            return true;
        },
        kLoginBound);
    return line;
}

inline ProcessResult HeldTavexRun::release() {
    if (result_) return *result_;
    hold_.release();
    result_ = run_->wait();
    result_->out = withoutDiscoveryLines(result_->out);
    restoreConfig();
    return *result_;
}

inline std::string HeldTavexRun::trace() const { return readFile(traceFile_); }

inline void HeldTavexRun::restoreConfig() {
    if (!configWritten_) return;
    configWritten_ = false;
    if (earlierConfig_) {
        writeFile(config_, *earlierConfig_);
    } else {
        std::error_code ignored;
        std::filesystem::remove(config_, ignored);
    }
}

// The iSCSI name of port slot instance as the adapter state that tavex runs
// use holds it: the initiator name tgtd lists for the port's sessions.
inline std::string portIscsiName(uint32_t instance = 0) {
    XRMGT_HANDLE h = 0;
    if (XROpenDeviceiSCSI(instance, &h) != XRMGT_NONE) return {};
    INITFW firmware{};
    const XRMGT_STATUS read = XRGetInitFW(h, &firmware);
    XRCloseDeviceiSCSI(h);
    if (read != XRMGT_NONE) return {};
    return std::string(firmware.iSCSIName, strnlen(firmware.iSCSIName, sizeof firmware.iSCSIName));
}

}  // namespace testsupport

#endif  // NARL_TESTS_SUPPORT_HELD_TAVEX_RUN_H
