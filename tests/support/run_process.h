// Test support: run a program with its own environment and working folder,
// collecting its standard output, standard error and exit status.
#ifndef NARL_TESTS_SUPPORT_RUN_PROCESS_H
#define NARL_TESTS_SUPPORT_RUN_PROCESS_H

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
    int exitStatus = -1;  // -1 when the program did not exit normally
    int signal = 0;       // the signal that ended it, 0 when it exited
    std::string out;
    std::string err;
};

inline std::string readFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::filesystem::path &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A program started without waiting for it, in folder cwd, with the
// current environment plus the given variables and as standard input
// /dev/null, or the text given as input (read from a file, so that a text
// of any size is there whole, then its end). Its input and output go
// through files of its own, so that many programs can run at once from one
// folder. One that is still running when the object ends is killed.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string> &argv, const std::filesystem::path &cwd,
                 const std::map<std::string, std::string> &env = {},
                 const std::optional<std::string> &input = std::nullopt) {
        static int started = 0;
        const std::string stem = ".child-" + std::to_string(getpid()) + "-" + std::to_string(++started);
        outFile_ = cwd / (stem + ".out");
        errFile_ = cwd / (stem + ".err");
        if (input) {
            inFile_ = cwd / (stem + ".in");
            writeFile(inFile_, *input);
        }
        const std::string inPath = input ? inFile_.string() : std::string("/dev/null");
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(cwd.c_str()) != 0) _exit(126);
            for (const auto &[name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            const int in = open(inPath.c_str(), O_RDONLY);
            const int out = open(outFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || out < 0 || err < 0) _exit(126);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<char *> args;
            for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~ChildProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        std::error_code ignored;
        std::filesystem::remove(outFile_, ignored);
        std::filesystem::remove(errFile_, ignored);
        if (!inFile_.empty()) std::filesystem::remove(inFile_, ignored);
    }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    void kill(int signal) const {
        if (pid_ > 0) ::kill(pid_, signal);
    }
    // Waits for the program to end; its status and output. Once only.
    ProcessResult wait() {
        ProcessResult result;
        if (pid_ <= 0) return result;
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0) {
        }
        pid_ = 0;
        if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
        result.out = readFile(outFile_);
        result.err = readFile(errFile_);
        return result;
    }

private:
    pid_t pid_ = -1;
    std::filesystem::path outFile_;
    std::filesystem::path errFile_;
    std::filesystem::path inFile_;  // empty: the input is /dev/null
};

// Runs argv[0] (a path) with argv, in folder cwd, with the current
// environment plus the given variables; standard input is /dev/null or the
// given input text.
inline ProcessResult runProcess(const std::vector<std::string> &argv,
                                const std::filesystem::path &cwd,
                                const std::map<std::string, std::string> &env = {},
                                const std::optional<std::string> &input = std::nullopt) {
    return ChildProcess(argv, cwd, env, input).wait();
}

// A private temporary folder, removed with its contents at the end of scope.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "narl-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace testsupport

#endif  // NARL_TESTS_SUPPORT_RUN_PROCESS_H
