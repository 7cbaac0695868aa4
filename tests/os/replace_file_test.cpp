// Replacing a file in one step: the new text arrives whole, the old file's
// mode stays, a failure at any step keeps the old file and leaves no
// temporary, and a process killed at any moment of a rewrite leaves the old
// text or the new one, never a damaged file.
#include "os/replace_file.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_launch.h"
#include "support/run_process.h"

namespace fs = std::filesystem;

namespace {

constexpr const char kTemporaryName[] = "hostTmp.cfg";
constexpr const char kChildVariable[] = "NARL_REPLACE_FILE_CHILD";

// Two texts large enough that a rewrite takes several writes.
std::string textOf(char fill) { return std::string(256 * 1024, fill) + "\nend\n"; }

// The child's role: rewrite the file named by the variable in a loop,
// alternating two texts, and tell the parent (one byte on standard output)
// after each rewrite. It runs before the test framework starts and never
// returns.
[[noreturn]] void rewriteForever(const char *path) {
    const std::string texts[2] = {textOf('a'), textOf('b')};
    for (unsigned round = 0;; ++round) {
        if (!OSSReplaceFile(path, kTemporaryName, texts[round % 2]).ok()) _exit(3);
        if (write(STDOUT_FILENO, "+", 1) != 1) _exit(4);
    }
}

const bool childRole = [] {
    if (const char *path = std::getenv(kChildVariable); path != nullptr) rewriteForever(path);
    return false;
}();

std::vector<fs::path> temporariesIn(const fs::path &folder) {
    std::vector<fs::path> found;
    for (const auto &item : fs::directory_iterator(folder)) {
        if (item.path().filename().string().rfind(std::string(kTemporaryName) + ".", 0) == 0)
            found.push_back(item.path());
    }
    return found;
}

class ReplaceFileTest : public testing::Test {
protected:
    void TearDown() override { oss_test::failReplaceAt(OSSReplaceStep::None); }
    fs::path file() const { return dir_.path() / "host.cfg"; }
    testsupport::TempDir dir_;
};

TEST_F(ReplaceFileTest, NewFileAndReplacementArriveWholeAndKeepTheMode) {
    ASSERT_TRUE(OSSReplaceFile(file().string(), kTemporaryName, "first\n").ok());
    EXPECT_EQ(testsupport::readFile(file()), "first\n");
    EXPECT_EQ(fs::status(file()).permissions(), fs::perms(0644));

    fs::permissions(file(), fs::perms(0640));
    const std::string big = textOf('x');
    ASSERT_TRUE(OSSReplaceFile(file().string(), kTemporaryName, big).ok());
    EXPECT_EQ(testsupport::readFile(file()), big);
    EXPECT_EQ(fs::status(file()).permissions(), fs::perms(0640));
    // An empty text is a file of its own, not a failure.
    ASSERT_TRUE(OSSReplaceFile(file().string(), kTemporaryName, "").ok());
    EXPECT_EQ(fs::file_size(file()), 0u);
    EXPECT_TRUE(temporariesIn(dir_.path()).empty());
}

TEST_F(ReplaceFileTest, AFailureAtAnyStepKeepsTheOldFileAndRemovesTheTemporary) {
    for (const OSSReplaceStep step : {OSSReplaceStep::Create, OSSReplaceStep::Write,
                                      OSSReplaceStep::Sync, OSSReplaceStep::Close,
                                      OSSReplaceStep::Rename}) {
        SCOPED_TRACE(OSSReplaceStepName(step));
        testsupport::writeFile(file(), "old text\n");
        oss_test::failReplaceAt(step);
        const OSSReplaceResult result = OSSReplaceFile(file().string(), kTemporaryName, "new\n");
        oss_test::failReplaceAt(OSSReplaceStep::None);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.failed, step);
        EXPECT_NE(result.error, 0);
        EXPECT_EQ(testsupport::readFile(file()), "old text\n");
        EXPECT_TRUE(temporariesIn(dir_.path()).empty());
    }
}

TEST_F(ReplaceFileTest, AMissingFolderFailsAtCreate) {
    const OSSReplaceResult result =
        OSSReplaceFile((dir_.path() / "absent" / "host.cfg").string(), kTemporaryName, "x\n");
    EXPECT_EQ(result.failed, OSSReplaceStep::Create);
    EXPECT_EQ(result.error, ENOENT);
}

TEST_F(ReplaceFileTest, AProcessKilledDuringRewritesLeavesTheOldOrTheNewTextWhole) {
    const std::string a = textOf('a');
    const std::string b = textOf('b');
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int progress[2];
        ASSERT_EQ(pipe(progress), 0);
        ASSERT_EQ(setenv(kChildVariable, file().c_str(), 1), 0);
        testsupport::ChildLaunch launch;
        launch.argv = {self};
        launch.stdoutFd = progress[1];
        const pid_t child = testsupport::launchChild(launch);
        unsetenv(kChildVariable);
        close(progress[1]);
        ASSERT_GT(child, 0);
        // Kill after a varied number of finished rewrites, at a varied point
        // of the next one.
        const int rewrites = 1 + round % 4;
        char byte = 0;
        for (int i = 0; i < rewrites; ++i) ASSERT_EQ(read(progress[0], &byte, 1), 1);
        volatile unsigned spin = 0;
        for (unsigned i = 0; i < static_cast<unsigned>(round) * 20000u; ++i) spin = spin + i;
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(progress[0]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the child stopped on its own, status " << status;

        const std::string text = testsupport::readFile(file());
        EXPECT_TRUE(text == a || text == b) << "a damaged file of " << text.size() << " bytes";
        const std::vector<fs::path> left = temporariesIn(dir_.path());
        EXPECT_LE(left.size(), 1u) << "only the rewrite in progress may leave its temporary";
        for (const fs::path &temporary : left) fs::remove(temporary);
    }
}

}  // namespace
