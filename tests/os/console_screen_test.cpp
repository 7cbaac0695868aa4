// Clearing the console: escape codes to a terminal, nothing anywhere else.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "os/console_screen.h"

namespace fs = std::filesystem;

namespace {

// Checks OSSClearScreen against two kinds of standard output: a regular file, which has to stay
// empty, and a pseudo-terminal, which has to receive the escape codes. Both tests lend descriptor
// 1 to the target through withStdoutOn and look at what arrived after it is given back. The
// fixture supplies a temporary folder for the file case.
class ConsoleScreenTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so the text must be writable and holds the real
        // folder name afterwards.
        std::string pattern = (fs::temp_directory_path() / "oss_screen_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    fs::path dir_;
};

// Runs fn with standard output sent to the file descriptor fd; returns what
// was written through stdio meanwhile is up to the caller to read.
template <typename Fn>
void withStdoutOn(int fd, Fn fn) {
    // Text already waiting in the stdio buffer would otherwise come out in fd after the swap.
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_GE(dup2(fd, STDOUT_FILENO), 0);
    fn();
    // This flush has to come before descriptor 1 is restored, or buffered output of fn would go to
    // the original output.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
}

TEST_F(ConsoleScreenTest, ClearScreenWritesNothingUnlessStdoutIsATerminal) {
    fs::path out = dir_ / "stdout.txt";
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    withStdoutOn(fd, [] { EXPECT_EQ(OSSClearScreen(), 0); });
    close(fd);
    EXPECT_EQ(fs::file_size(out), 0u);
}

TEST_F(ConsoleScreenTest, ClearScreenSendsTheEscapeCodesToATerminal) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) GTEST_SKIP() << "no pseudo-terminal available";
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    struct termios mode {};
    ASSERT_EQ(tcgetattr(slave, &mode), 0);
    // Raw mode turns off output processing, so the bytes reach the master side unchanged.
    cfmakeraw(&mode);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &mode), 0);

    withStdoutOn(slave, [] { EXPECT_EQ(OSSClearScreen(), 0); });

    std::string received;
    struct pollfd ready = {master, POLLIN, 0};
    // The expected text is 3 + 4 = 7 bytes and may arrive in pieces; five silent seconds end the
    // wait.
    while (received.size() < 7 && poll(&ready, 1, 5000) > 0) {
        char chunk[64];
        ssize_t n = read(master, chunk, sizeof chunk);
        if (n <= 0) break;
        received.append(chunk, static_cast<size_t>(n));
    }
    close(slave);
    close(master);
    EXPECT_EQ(received, "\033[H\033[2J");
}

}  // namespace
