// Test support: one server program run for a test (tgtd, isnsd).
//
// Owns the process: it leads a process group of its own, which kill() ends
// whole with SIGKILL; it gets SIGKILL by itself when the test thread that
// started it dies (child_launch.h), so a crashed or killed test leaves no
// server behind; its standard output and error go to a log file that
// failure messages quote. The destructor kills and reaps it.
//
// The death signal follows the starting thread, not the process: start a
// server from a thread that lives as long as the server (the test's own
// thread, as a rule). Any thread may stop it.
#ifndef NARL_TESTS_SUPPORT_SERVER_PROCESS_H
#define NARL_TESTS_SUPPORT_SERVER_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

class ServerProcess {
public:
    // Starts argv (argv[0] a path) with its output appended to logFile;
    // inheritedFd (or -1) stays open in it. Throws std::runtime_error when it
    // cannot be started.
    ServerProcess(const std::vector<std::string> &argv, const std::filesystem::path &logFile,
                  int inheritedFd);
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    pid_t pid() const { return pid_; }
    // Whether it still runs; reaps it when it has ended.
    bool running();
    // Waits up to bound for it to end by itself; whether it did.
    bool waitForExit(std::chrono::milliseconds bound);
    // SIGKILL to its process group, then reaps it. Nothing when it has ended.
    void kill();
    // "running", "exited with status 1", "killed by signal 9".
    std::string state();
    // What it wrote so far.
    std::string output() const;

    // One condition of being ready, and what a failure message calls it.
    struct ReadyCheck {
        std::string waitingFor;  // "tgtd to listen on 127.0.0.2:3260"
        std::function<bool()> holds;
    };
    // Polls until the process runs and every check holds, in their order,
    // up to bound. Empty when ready; else why not: "<name> exited with status
    // 3 before it was ready", "<name> did not become ready within 15000 ms:
    // waited for <the first check that did not hold>".
    std::string waitUntilReady(const std::string &name, const std::vector<ReadyCheck> &checks,
                               std::chrono::milliseconds bound);

private:
    bool reap(bool block);

    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
    std::filesystem::path logFile_;
};

}  // namespace testsupport

#endif  // NARL_TESTS_SUPPORT_SERVER_PROCESS_H
