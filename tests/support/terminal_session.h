// Test support: a program run in a pseudo-terminal, typed at as a person
// types at a console.
//
// The object owns the terminal's controlling side and the child: the child
// leads a session of its own whose controlling terminal is the pty, which
// is also its standard input, output and error (so isatty() holds and the
// line discipline echoes what is typed and ends output lines with "\r\n").
// The test types a line once the question it answers has appeared, and
// reads the output step by step: each step ends at a text the test expects
// and is waited for through poll() up to a generous bound, never by
// sleeping. A child still running when the object ends is killed.
//
// What the terminal shows differs from the program's own output in three
// ways, which normalisedScreen() takes out in one place: the echo of each
// typed line, the "\r\n" line ends, and the clear-screen sequence of the
// menus. The echo is removed exactly where it was made: the line
// discipline writes the echo of a line before it hands the line to the
// reader, so it comes after all the program printed before that read and
// before anything it prints after it.
#ifndef NARL_TESTS_SUPPORT_TERMINAL_SESSION_H
#define NARL_TESTS_SUPPORT_TERMINAL_SESSION_H

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The terminal's clear screen as the menus send it (ANSI home, erase
// display).
inline constexpr std::string_view kClearScreenSequence = "\033[H\033[2J";

// A line typed into the terminal: its echo, and where in the terminal's
// output the echo starts to be looked for (the length of the output read
// when the line was typed).
struct TypedLine {
    size_t outputOffset = 0;
    std::string echo;
};

// What the terminal output shows as the program's own output: the typed
// lines' echoes, the clear-screen sequences and the "\r" of the line ends
// taken out. Output that holds none of these (a pipe's) comes back as it is.
std::string normalisedScreen(std::string_view terminalOutput,
                             const std::vector<TypedLine> &typed = {});

class TerminalSession {
public:
    // How long one step may wait for its text: generous for a sanitizer
    // build in a full parallel run (the wait ends as soon as it is there).
    static constexpr std::chrono::milliseconds kStepBound{30000};

    // Starts argv[0] (a path) with argv in folder cwd, with the current
    // environment plus the given variables, on a new pseudo-terminal.
    // Throws std::system_error when the terminal cannot be made.
    TerminalSession(const std::vector<std::string> &argv, const std::filesystem::path &cwd,
                    const std::map<std::string, std::string> &env = {});
    ~TerminalSession();
    TerminalSession(const TerminalSession &) = delete;
    TerminalSession &operator=(const TerminalSession &) = delete;

    // Types the line and Enter.
    void typeLine(const std::string &line);
    // The normalised output from the end of the previous step up to and
    // including the first text after it; the next step starts behind it.
    // Throws std::runtime_error, with the whole output so far, when the text
    // has not come within kStepBound or the program ended without it.
    std::string readUntil(const std::string &text);
    // Reads the rest of the output until the program closes the terminal
    // (within kStepBound, else it is killed), and waits for its end: its
    // exit status, or -1 when it did not exit normally.
    int finish();

    // Everything the terminal showed so far, as it came.
    const std::string &rawOutput() const { return raw_; }
    // The same, normalised.
    std::string screen() const { return normalisedScreen(raw_, typed_); }

private:
    // Reads what is there, waiting up to the deadline: false when the
    // deadline passed or the program closed the terminal.
    bool readSome(std::chrono::steady_clock::time_point deadline);
    void killChild();

    int master_ = -1;
    pid_t pid_ = -1;
    int exitStatus_ = -1;
    bool closed_ = false;  // the program's side of the terminal is closed
    std::string raw_;
    std::vector<TypedLine> typed_;
    size_t stepStart_ = 0;  // where the next step starts in the normalised output
};

}  // namespace testsupport

#endif  // NARL_TESTS_SUPPORT_TERMINAL_SESSION_H
