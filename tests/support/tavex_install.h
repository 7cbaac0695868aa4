// Test support for end-to-end tests: the built tavex program installed into
// a private folder with its libraries (so a tavex.cfg can sit beside it), run
// from another folder with a private management-library state folder.
#ifndef NARL_TESTS_SUPPORT_TAVEX_INSTALL_H
#define NARL_TESTS_SUPPORT_TAVEX_INSTALL_H

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_process.h"

namespace testsupport {

class TavexInstallation {
public:
    TavexInstallation() : bin_(root_.path() / "bin"), work_(root_.path() / "work") {
        std::filesystem::create_directories(bin_);
        std::filesystem::create_directories(work_);
        const std::filesystem::path built = std::filesystem::path(NARL_TAVEX_BINARY).parent_path();
        for (const char *name : {"tavex", "libnarl.so", "libxrm.so"})
            std::filesystem::copy_file(built / name, bin_ / name);
    }

    // Runs tavex with the words; extra variables are added to the
    // environment (XRM_HOST_FILE, for instance). Standard input is
    // /dev/null, or the input text when one is given (as a person's typing
    // piped in).
    ProcessResult run(std::vector<std::string> words,
                      const std::map<std::string, std::string> &extra = {},
                      const std::optional<std::string> &input = std::nullopt) const {
        words.insert(words.begin(), program().string());
        return runProcess(words, work_, environment(extra), input);
    }
    // The same, started without waiting for it: many can run at once.
    std::unique_ptr<ChildProcess> start(std::vector<std::string> words,
                                        const std::map<std::string, std::string> &extra = {}) const {
        words.insert(words.begin(), program().string());
        return std::make_unique<ChildProcess>(words, work_, environment(extra));
    }

    // The installed program and the variables a run of it gets (for a
    // runner of its own, such as the terminal session).
    std::filesystem::path program() const { return bin_ / "tavex"; }
    std::map<std::string, std::string> environment(
        const std::map<std::string, std::string> &extra = {}) const {
        std::map<std::string, std::string> env = {{"XRM_STATE_DIR", stateDir().string()},
                                                  {"HOME", root_.path().string()}};
        env.insert(extra.begin(), extra.end());
        return env;
    }

    const std::filesystem::path &root() const { return root_.path(); }
    const std::filesystem::path &bin() const { return bin_; }
    const std::filesystem::path &work() const { return work_; }
    std::filesystem::path stateDir() const { return root_.path() / "state"; }

private:
    TempDir root_;
    std::filesystem::path bin_;
    std::filesystem::path work_;
};

// tavex discovers the ports before a command and announces it on the
// console; these lines are not part of the command's own output.
inline std::string withoutDiscoveryLines(const std::string &text) {
    std::istringstream in(text);
    std::string kept;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Loading iSCSI ", 0) == 0) continue;
        kept += line;
        kept += '\n';
    }
    if (!text.empty() && text.back() != '\n' && !kept.empty()) kept.pop_back();
    return kept;
}

}  // namespace testsupport

#endif  // NARL_TESTS_SUPPORT_TAVEX_INSTALL_H
