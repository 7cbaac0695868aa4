/*
 * Starts a program on a new pseudo-terminal, types lines at it and reads back what the terminal
 * shows, step by step under a deadline. Bytes enter raw_ in readSome() alone, which readUntil()
 * and finish() call in a loop; typeLine() only writes, and notes in typed_ where its echo is to be
 * looked for. Each look at the screen normalises raw_ from its start, and stepStart_ counts in
 * that normalised text, not in raw_. finish() comes last, as it reaps the child.
 */
#include "support/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

extern char **environ;

namespace testsupport {

namespace {

// The search goes on behind the inserted text, so a replacement is not itself replaced. The text
// to find must not be empty, or with an empty replacement it would match at the same place
// forever.
void replaceAll(std::string &text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Takes errno first, since close() may overwrite it. The master is closed here because a
// constructor that throws gets no destructor call.
[[noreturn]] void failCall(const char *call, int master) {
    const int error = errno;
    if (master >= 0) close(master);
    throw std::system_error(error, std::generic_category(), std::string("terminal session: ") + call);
}

}  // namespace

std::string normalisedScreen(std::string_view terminalOutput, const std::vector<TypedLine> &typed) {
    // The echoes, in the order they were typed, each at or behind the
    // place of the one before; one not there yet ends the search.
    std::vector<std::pair<size_t, size_t>> echoes;
    // With output "Name? bob\r\nHi bob\r\n" and the line typed at offset 6, the echo "bob\r\n" is
    // found at 6 and cut, and the result is "Name? Hi bob\n". The second "bob" is the program's
    // own and stays.
    size_t from = 0;
    for (const TypedLine &line : typed) {
        // Lines typed with no read between them share an offset; starting behind the previous echo
        // keeps two equal lines from matching the same one.
        const size_t at = terminalOutput.find(line.echo, std::max(from, line.outputOffset));
        if (at == std::string_view::npos) break;
        echoes.emplace_back(at, line.echo.size());
        from = at + line.echo.size();
    }
    std::string shown;
    shown.reserve(terminalOutput.size());
    size_t kept = 0;
    for (const auto &[at, length] : echoes) {
        shown.append(terminalOutput.substr(kept, at - kept));
        kept = at + length;
    }
    shown.append(terminalOutput.substr(kept));
    // Only now, as the offsets count raw bytes and the echoes themselves end in "\r\n".
    replaceAll(shown, kClearScreenSequence, "");
    replaceAll(shown, "\r\n", "\n");
    return shown;
}

TerminalSession::TerminalSession(const std::vector<std::string> &argv,
                                 const std::filesystem::path &cwd,
                                 const std::map<std::string, std::string> &env) {
    // O_NOCTTY keeps the test process from taking this terminal as its own; O_CLOEXEC keeps the
    // controlling side out of the program that is started.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) failCall("posix_openpt", -1);
    if (grantpt(master_) != 0) failCall("grantpt", master_);
    if (unlockpt(master_) != 0) failCall("unlockpt", master_);
    char name[128] = {};
    if (ptsname_r(master_, name, sizeof name) != 0) failCall("ptsname_r", master_);
    // A console's size, for a program that asks.
    const winsize size{24, 80, 0, 0};
    if (ioctl(master_, TIOCSWINSZ, &size) != 0) failCall("TIOCSWINSZ", master_);

    // Everything the child needs is built before fork: after it, only
    // async-signal-safe calls.
    std::map<std::string, std::string> variables;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        variables.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    // Assignment, where the loop above used emplace: a given variable replaces an inherited one of
    // the same name.
    for (const auto &[variable, value] : env) variables[variable] = value;
    std::vector<std::string> envText;
    for (const auto &[variable, value] : variables) envText.push_back(variable + "=" + value);
    std::vector<char *> envp;
    // Pointers are taken once envText is complete, since a growing vector moves its strings and
    // would leave them dangling.
    for (std::string &entry : envText) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args(argv);
    std::vector<char *> argp;
    for (std::string &word : args) argp.push_back(word.data());
    argp.push_back(nullptr);
    const std::string folder = cwd.string();
    const pid_t parent = getpid();

    pid_ = fork();
    if (pid_ < 0) failCall("fork", master_);
    if (pid_ == 0) {
        // If the parent died before prctl() took effect, no death signal would come; the changed
        // parent pid shows that case. Set-up failures here end the child with 126 and a failed
        // execve() with 127, which finish() returns; the constructor does not throw for them.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(126);
        // A new session without a terminal: the pty opened next becomes its
        // controlling terminal.
        if (setsid() < 0) _exit(126);
        const int terminal = open(name, O_RDWR);
        if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) _exit(126);
        if (dup2(terminal, 0) < 0 || dup2(terminal, 1) < 0 || dup2(terminal, 2) < 0) _exit(126);
        // When the terminal itself was opened as 0, 1 or 2, closing it would take away a standard
        // stream.
        if (terminal > 2) close(terminal);
        // Before execve(), so a relative argv[0] is looked up from the new folder.
        if (chdir(folder.c_str()) != 0) _exit(126);
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
}

TerminalSession::~TerminalSession() {
    killChild();
    if (master_ >= 0) close(master_);
}

// Leaves exitStatus_ as it is. Setting pid_ to -1 after the reaping makes a second call harmless:
// the number may by then belong to another process.
void TerminalSession::killChild() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

void TerminalSession::typeLine(const std::string &line) {
    // The key sent is "\n", but the terminal echoes it as "\r\n", so that is what is stored.
    typed_.push_back({raw_.size(), line + "\r\n"});
    const std::string keys = line + "\n";
    for (size_t done = 0; done < keys.size();) {
        const ssize_t n = write(master_, keys.data() + done, keys.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("terminal session: typing \"" + line + "\" failed");
        done += static_cast<size_t>(n);
    }
}

// Returns true after one chunk of at most 4096 bytes, so callers loop, passing the same deadline
// each time to bound the whole step.
bool TerminalSession::readSome(std::chrono::steady_clock::time_point deadline) {
    if (closed_) return false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Less than a millisecond left rounds down to 0 and counts as passed.
        if (left.count() <= 0) return false;
        pollfd ready{master_, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return false;
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // EIO: every descriptor of the program's side is closed.
            closed_ = true;
            return false;
        }
        raw_.append(buffer, static_cast<size_t>(n));
        return true;
    }
}

std::string TerminalSession::readUntil(const std::string &text) {
    const auto deadline = std::chrono::steady_clock::now() + kStepBound;
    for (;;) {
        // Built anew on each pass: a "\r" whose "\n" had not arrived at the last read is then seen
        // as a whole line end.
        const std::string shown = screen();
        // Text already read is searched before any wait. With "A> B> " on the screen, two calls
        // for "> " return "A> " and then "B> ", moving stepStart_ from 0 to 3 to 6.
        if (const size_t at = shown.find(text, stepStart_); at != std::string::npos) {
            const size_t end = at + text.size();
            std::string step = shown.substr(stepStart_, end - stepStart_);
            stepStart_ = end;
            return step;
        }
        if (!readSome(deadline)) {
            throw std::runtime_error(std::string(closed_ ? "the program ended" : "the wait timed out") +
                                     " before \"" + text + "\"; the terminal showed:\n" + shown);
        }
    }
}

int TerminalSession::finish() {
    const auto deadline = std::chrono::steady_clock::now() + kStepBound;
    while (readSome(deadline)) {
    }
    // The child is already reaped, so a repeated call returns the stored status.
    if (pid_ <= 0) return exitStatus_;
    // Still open means the deadline passed; exitStatus_ keeps its initial -1 after the kill.
    if (!closed_) {
        killChild();
        return exitStatus_;
    }
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exitStatus_;
}

}  // namespace testsupport
