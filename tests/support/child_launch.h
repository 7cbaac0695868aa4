// Test support: starting a child program that does not outlive the test.
//
// Owns the few steps between fork and exec that every server and tool run
// by the test harness needs: SIGKILL when the thread that started it dies
// (PR_SET_PDEATHSIG, checked against a parent that died before the call
// took effect), optionally a process group of its own so that the whole
// group can be killed, standard input from /dev/null, and the given output
// descriptors. Only async-signal-safe calls run in the child.
#ifndef NARL_TESTS_SUPPORT_CHILD_LAUNCH_H
#define NARL_TESTS_SUPPORT_CHILD_LAUNCH_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

struct ChildLaunch {
    std::vector<std::string> argv;  // argv[0] is the program's path
    int stdoutFd = -1;              // -1: /dev/null
    int stderrFd = -1;              // -1: /dev/null
    bool ownProcessGroup = false;   // the child leads a new process group
    int inheritedFd = -1;           // kept open across exec (all others are close-on-exec)
};

// The child's pid, or -1 when fork failed. A child whose exec fails exits
// with status 127.
pid_t launchChild(const ChildLaunch &launch);

}  // namespace testsupport

#endif  // NARL_TESTS_SUPPORT_CHILD_LAUNCH_H
