/*
 * Builds the argument array, then forks: the parent gets fork's result back at once, while the
 * child sets itself up and execs, leaving with 126 when a setup step fails.
 */
#include "support/child_launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace testsupport {

pid_t launchChild(const ChildLaunch &launch) {
    // Everything the child needs is built before fork: after it, only
    // async-signal-safe calls.
    std::vector<char *> args;
    args.reserve(launch.argv.size() + 1);
    // The pointers borrow the strings of launch.argv, which the child still has in its own copy of
    // memory.
    for (const std::string &word : launch.argv) args.push_back(const_cast<char *>(word.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid != 0) return pid;

    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(126);
    if (launch.ownProcessGroup && setpgid(0, 0) != 0) _exit(126);
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) _exit(126);
    const int out = launch.stdoutFd >= 0 ? launch.stdoutFd : devNull;
    const int err = launch.stderrFd >= 0 ? launch.stderrFd : devNull;
    if (dup2(devNull, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    if (launch.inheritedFd >= 0) {
        const int flags = fcntl(launch.inheritedFd, F_GETFD);
        if (flags < 0 || fcntl(launch.inheritedFd, F_SETFD, flags & ~FD_CLOEXEC) != 0) _exit(126);
    }
    // execv does no PATH search and returns only on failure, so the next line is reached only
    // then.
    execv(args[0], args.data());
    _exit(127);
}

}  // namespace testsupport
