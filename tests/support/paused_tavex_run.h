// Test support for end-to-end tests: a run of the installed tavex held at
// its step pause (-PA) while the test looks at what the run holds, such as
// its sessions at a target server.
//
// The run's standard input is a named pipe the test keeps open for writing,
// so every pause waits until release() answers it; the pipe never reaches
// end of input while the object lives. The run's output goes to a file that
// the test may read while the run waits, which tells when it has reached
// its pause (the pause flushes what was printed before it waits).
#ifndef NARL_TESTS_SUPPORT_PAUSED_TAVEX_RUN_H
#define NARL_TESTS_SUPPORT_PAUSED_TAVEX_RUN_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/bounded_poll.h"
#include "support/run_process.h"
#include "support/tavex_install.h"

namespace testsupport {

class PausedTavexRun {
public:
    // What the step pause prints before it waits.
    static constexpr const char *kPauseText = "Press the Enter key to continue.\n";

    PausedTavexRun(const TavexInstallation &tavex, std::vector<std::string> words,
                   const std::map<std::string, std::string> &extra)
        : fifo_(tavex.root() / ("pause-" + std::to_string(++runs_))) {
        if (mkfifo(fifo_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        std::map<std::string, std::string> env = {{"XRM_STATE_DIR", tavex.stateDir().string()},
                                                  {"HOME", tavex.root().string()}};
        env.insert(extra.begin(), extra.end());
        std::vector<std::string> argv = {"/bin/sh", "-c",
                                         "exec \"$0\" \"$@\" < \"" + fifo_.string() + "\"",
                                         (tavex.bin() / "tavex").string()};
        argv.insert(argv.end(), words.begin(), words.end());
        child_ = std::make_unique<ChildProcess>(argv, tavex.work(), env);
        // Opening for reading and writing never blocks, whenever the shell
        // opens its end.
        fd_ = open(fifo_.c_str(), O_RDWR);
    }
    ~PausedTavexRun() {
        if (fd_ >= 0) close(fd_);
        std::error_code ignored;
        std::filesystem::remove(fifo_, ignored);
    }
    PausedTavexRun(const PausedTavexRun &) = delete;
    PausedTavexRun &operator=(const PausedTavexRun &) = delete;

    // True once the run waits at its first pause (or has ended, which the
    // result of release() then shows); false when it did neither within
    // bound.
    bool reachedPause(std::chrono::milliseconds bound) const {
        return pollUntil(
            [&] {
                return child_->outputSoFar().find(kPauseText) != std::string::npos ||
                       child_->ended();
            },
            bound);
    }

    // Answers the pauses and waits for the end of the run.
    ProcessResult release() {
        const std::string answers(8, '\n');
        if (fd_ >= 0 && write(fd_, answers.data(), answers.size()) < 0) {
            close(fd_);
            fd_ = -1;
        }
        ProcessResult r = child_->wait();
        r.out = withoutDiscoveryLines(r.out);
        return r;
    }

private:
    static inline int runs_ = 0;
    std::filesystem::path fifo_;
    std::unique_ptr<ChildProcess> child_;
    int fd_ = -1;
};

}  // namespace testsupport

#endif  // NARL_TESTS_SUPPORT_PAUSED_TAVEX_RUN_H
