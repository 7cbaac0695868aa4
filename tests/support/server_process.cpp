/*
 * Starts a server program with its output going to a log file, and follows it to its end.
 * Everything that asks whether the process has ended goes through reap(), the one caller of
 * waitpid: the first call that finds it gone stores the result in ended_ and status_, and later
 * calls answer from there, because a child can be waited for only once. The output is read back
 * from the log file, so it can still be quoted after the end.
 */
#include "support/server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/bounded_poll.h"
#include "support/child_launch.h"
#include "support/tool_command.h"

namespace testsupport {

ServerProcess::ServerProcess(const std::vector<std::string> &argv,
                             const std::filesystem::path &logFile, int inheritedFd)
    : logFile_(logFile) {
    const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log < 0) throw std::runtime_error("cannot create the server log " + logFile.string());
    pid_ = launchChild({.argv = argv,
                        .stdoutFd = log,
                        .stderrFd = log,
                        .ownProcessGroup = true,
                        .inheritedFd = inheritedFd});
    close(log);
    if (pid_ < 0) throw std::runtime_error("cannot fork to start " + joinWords(argv));
    // The group exists before kill() may need it, whichever of parent and
    // child runs first.
    setpgid(pid_, pid_);
}

ServerProcess::~ServerProcess() { kill(); }

bool ServerProcess::reap(bool block) {
    if (ended_ || pid_ <= 0) return true;
    int status = 0;
    pid_t got;
    while ((got = waitpid(pid_, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    // ECHILD also counts as the end, since there is no child left to wait for; status is then
    // still 0, which state() words as "exited with status 0".
    if (got == pid_ || (got < 0 && errno == ECHILD)) {
        ended_ = true;
        status_ = status;
    }
    return ended_;
}

bool ServerProcess::running() { return !reap(false); }

bool ServerProcess::waitForExit(std::chrono::milliseconds bound) {
    return pollUntil([this] { return reap(false); }, bound);
}

void ServerProcess::kill() {
    // Once the process is reaped, its number may be given to another one, so no signal may be sent
    // after that.
    if (pid_ <= 0 || reap(false)) return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    reap(true);
}

std::string ServerProcess::state() {
    if (running()) return "running";
    std::ostringstream text;
    if (WIFEXITED(status_)) {
        text << "exited with status " << WEXITSTATUS(status_);
    } else if (WIFSIGNALED(status_)) {
        text << "killed by signal " << WTERMSIG(status_);
    } else {
        text << "ended";
    }
    return text.str();
}

std::string ServerProcess::waitUntilReady(const std::string &name, const std::vector<ReadyCheck> &checks,
                                          std::chrono::milliseconds bound) {
    const ReadyCheck *pending = nullptr;
    const bool settled = pollUntil(
        [&] {
            // An ended process settles the poll at once instead of using up the bound.
            if (!running()) return true;
            for (const ReadyCheck &check : checks) {
                // Set before the check runs, so after a timeout it points at the check that failed
                // last: if the first holds and the second does not, it is the second.
                pending = &check;
                if (!check.holds()) return false;
            }
            pending = nullptr;
            return true;
        },
        bound);
    if (!running()) return name + " " + state() + " before it was ready";
    if (!settled && pending != nullptr) {
        return name + " did not become ready within " + std::to_string(bound.count()) +
               " ms: waited for " + pending->waitingFor;
    }
    return {};
}

std::string ServerProcess::output() const {
    std::ifstream in(logFile_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace testsupport
