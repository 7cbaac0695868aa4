// Test support: running a server's administration tool (tgtadm, isnsadm) and
// finding the server programs.
//
// A tool run here is bounded: one that has not ended within its bound is
// killed, so a wedged server turns into a clear test failure instead of a
// hung test. The child gets SIGKILL when the test thread that started it
// dies, like the servers themselves (server_process.h).
#ifndef NARL_TESTS_SUPPORT_TOOL_COMMAND_H
#define NARL_TESTS_SUPPORT_TOOL_COMMAND_H

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ToolResult {
    int exitStatus = -1;    // -1 when the tool did not exit normally
    int signal = 0;         // the signal that ended it, 0 when it exited
    bool timedOut = false;  // killed because it overran its bound
    std::string out;
    std::string err;

    bool ok() const { return exitStatus == 0; }
    // "tgtadm --op show ... -> exit status 22: <stderr>", for failure messages.
    std::string describe(const std::vector<std::string> &argv) const;
};

// The program's path: searched in PATH, then in /usr/sbin and /sbin (where
// the servers live, and which a non-root PATH may leave out).
std::optional<std::filesystem::path> findProgram(const std::string &name);

// Runs argv[0] (a path) with argv; standard input is /dev/null, standard
// output and error are collected. Killed when it has not ended within bound.
ToolResult runTool(const std::vector<std::string> &argv, std::chrono::milliseconds bound);

// Texts joined by one space, for messages.
std::string joinWords(const std::vector<std::string> &words);

}  // namespace testsupport

#endif  // NARL_TESTS_SUPPORT_TOOL_COMMAND_H
