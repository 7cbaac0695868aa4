/*
 * Looks up command-line tools and runs them to their end, capturing both output streams. runTool()
 * gives the write ends of two pipes to launchChild(), drains the read ends under one deadline,
 * then reaps the child. A failed pipe or launch is reported in the result's err text, not thrown,
 * and describe() puts the outcome in words for messages.
 */
#include "support/tool_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "support/child_launch.h"

namespace testsupport {

namespace {

// Both ends close-on-exec; the child's copies become its fds 1 and 2.
bool openPipe(std::array<int, 2> &ends) { return pipe2(ends.data(), O_CLOEXEC) == 0; }

// Marks the descriptor as closed, so a later call on it does nothing and cannot close a reused
// number.
void closeIfOpen(int &fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

std::string ToolResult::describe(const std::vector<std::string> &argv) const {
    std::ostringstream text;
    text << joinWords(argv) << " -> ";
    // Tested first, because a child killed at the deadline normally carries a signal as well.
    if (timedOut) {
        text << "did not end in time and was killed";
    } else if (signal != 0) {
        text << "killed by signal " << signal;
    } else {
        text << "exit status " << exitStatus;
    }
    if (!err.empty()) text << "; stderr: " << err;
    if (!out.empty()) text << "; stdout: " << out;
    return text.str();
}

std::optional<std::filesystem::path> findProgram(const std::string &name) {
    std::vector<std::string> folders;
    if (const char *path = std::getenv("PATH")) {
        std::istringstream words(path);
        for (std::string folder; std::getline(words, folder, ':');) {
            // An empty PATH entry is skipped, not read as the current folder.
            if (!folder.empty()) folders.push_back(folder);
        }
    }
    // Searched last, so a match in PATH wins; an ordinary user's PATH often lacks these folders.
    folders.insert(folders.end(), {"/usr/sbin", "/sbin"});
    for (const std::string &folder : folders) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

ToolResult runTool(const std::vector<std::string> &argv, std::chrono::milliseconds bound) {
    ToolResult result;
    std::array<int, 2> outPipe{-1, -1};
    std::array<int, 2> errPipe{-1, -1};
    if (!openPipe(outPipe) || !openPipe(errPipe)) {
        // The first pipe may be open although the second failed; ends still at -1 are passed over.
        for (int &fd : outPipe) closeIfOpen(fd);
        for (int &fd : errPipe) closeIfOpen(fd);
        result.err = "could not create pipes";
        return result;
    }
    const pid_t pid = launchChild({.argv = argv, .stdoutFd = outPipe[1], .stderrFd = errPipe[1]});
    // The parent must give up its write ends, or the reads below would never see end of file and
    // each run would last until the bound.
    closeIfOpen(outPipe[1]);
    closeIfOpen(errPipe[1]);
    if (pid < 0) {
        closeIfOpen(outPipe[0]);
        closeIfOpen(errPipe[0]);
        result.err = "could not fork";
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + bound;
    // Both pipes are watched together: a child blocked on a full stderr pipe could not go on to
    // finish its stdout.
    std::array<pollfd, 2> fds{{{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}}};
    std::array<std::string *, 2> sinks{&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        const int ready = poll(fds.data(), fds.size(), static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) break;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // After a timeout or a poll() error, read ends may still be open here.
    for (pollfd &fd : fds) closeIfOpen(fd.fd);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // One of the two applies: a normal end sets exitStatus, a death by signal sets signal, and the
    // other keeps its default.
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

// Adds no quotes: {"echo", "a b"} gives "echo a b", which suits a message but cannot be split back
// into words.
std::string joinWords(const std::vector<std::string> &words) {
    std::string text;
    for (const std::string &word : words) {
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

}  // namespace testsupport
