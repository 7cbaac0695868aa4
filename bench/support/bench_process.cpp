// Whole programs as benchmark runs.
#include "bench_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

// Runs a program as a child process and reports its exit status. The constructor builds the
// argument and environment arrays once, so a start only has to set up the redirections and spawn.
// The start hands a pid to the wait, which reaps the child; both add to one failure count, which a
// caller can read after many runs.
extern char **environ;

namespace benchsupport {

namespace {

// Closes a set of file actions at the end of a scope.
struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
    FileActions(const FileActions &) = delete;
    FileActions &operator=(const FileActions &) = delete;
};

// The pointers lead into the strings themselves, so the vector must not change while they are in
// use. The closing null ends the array for posix_spawn.
std::vector<char *> pointersTo(std::vector<std::string> &texts) {
    std::vector<char *> pointers;
    for (std::string &text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

Command::Command(std::vector<std::string> argv,
                 const std::map<std::string, std::string> &environment, std::string outputPath)
    : args_(std::move(argv)), outputPath_(std::move(outputPath)) {
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string item = *entry;
        const std::string name = item.substr(0, item.find('='));
        // An inherited variable that the caller overrides is dropped here, so its name does not
        // appear twice.
        if (environment.count(name) == 0) environment_.push_back(item);
    }
    for (const auto &[name, value] : environment) environment_.push_back(name + "=" + value);
    argPointers_ = pointersTo(args_);
    environmentPointers_ = pointersTo(environment_);
}

pid_t Command::start() const {
    FileActions files;
    posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files.actions, 1, outputPath_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files.actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so the first argument must be a path.
    if (args_.empty() || posix_spawn(&pid, argPointers_[0], &files.actions, nullptr,
                                     argPointers_.data(), environmentPointers_.data()) != 0) {
        ++failures_;
        return -1;
    }
    return pid;
}

int Command::wait(pid_t pid) const {
    // A failed start was already counted, so -1 passes through without a second count.
    if (pid <= 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            ++failures_;
            return -1;
        }
    }
    // A child ended by a signal has no exit status and gives -1, which counts as a failure.
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (exitStatus != 0) ++failures_;
    return exitStatus;
}

int Command::run() const { return wait(start()); }

int Command::runConcurrently(int copies) const {
    std::vector<pid_t> started;
    started.reserve(static_cast<size_t>(copies));
    // Every copy is started before the first wait, so that they overlap.
    for (int i = 0; i < copies; ++i) started.push_back(start());
    int succeeded = 0;
    for (pid_t pid : started) succeeded += wait(pid) == 0 ? 1 : 0;
    return succeeded;
}

std::string programFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

}  // namespace benchsupport
