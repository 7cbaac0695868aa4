// Whole programs as benchmark runs: a command line started with
// posix_spawn, its standard input from /dev/null, its standard output to a
// file (/dev/null unless given) and its standard error to /dev/null, in this
// process's environment with the benchmark's own values for some variables
// (XRM_HOST_FILE and XRM_STATE_DIR, say) in place of any inherited ones.
//
// Everything a start needs (the argument and environment arrays) is built
// when the command is made, so a timed start pays for the process alone.
#ifndef NARL_BENCH_SUPPORT_BENCH_PROCESS_H
#define NARL_BENCH_SUPPORT_BENCH_PROCESS_H

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace benchsupport {

class Command {
public:
    explicit Command(std::vector<std::string> argv,
                     const std::map<std::string, std::string> &environment = {},
                     std::string outputPath = "/dev/null");
    // The arrays point into the strings: a copy would point into the
    // original; a move keeps the strings where they are.
    Command(const Command &) = delete;
    Command &operator=(const Command &) = delete;
    Command(Command &&) = default;
    Command &operator=(Command &&) = default;

    // Starts the program: its process id, or -1 when it could not start
    // (counted as a failure).
    pid_t start() const;
    // Waits for a program start() began: its exit status, -1 when it did not
    // exit normally. A status other than 0 is counted as a failure.
    int wait(pid_t pid) const;
    // start() and wait().
    int run() const;
    // Starts copies programs at once, then waits for them all: how many
    // exited with status 0.
    int runConcurrently(int copies) const;

    // Runs that did not start or did not exit with status 0 so far.
    int failures() const { return failures_; }
    const std::vector<std::string> &argv() const { return args_; }

private:
    std::vector<std::string> args_;
    std::vector<std::string> environment_;
    std::vector<char *> argPointers_;
    std::vector<char *> environmentPointers_;
    std::string outputPath_;
    mutable int failures_ = 0;
};

// The folder of the running program (where the benchmarks find tavex and
// their helper programs, built beside them).
std::string programFolder();

}  // namespace benchsupport

#endif  // NARL_BENCH_SUPPORT_BENCH_PROCESS_H
