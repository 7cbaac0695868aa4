// Host facts (computer name, OS description, host version), the
// administrator and user-name answers, and the small system chores of the
// OS services layer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/config_file.h"
#include "core/trace.h"
#include "os/os_services.h"
#include "os/os_test_hooks.h"
#include "support/trace_capture.h"

namespace fs = std::filesystem;

namespace {


class OsServicesTest : public testing::Test {
protected:
    void SetUp() override {
        oss_test::resetAll();
        std::string pattern = (fs::temp_directory_path() / "oss_host_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        oss_test::resetAll();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    static oss_test::HostFacts testHost() {
        oss_test::HostFacts facts;
        facts.nodeName = "narl-host";
        facts.sysName = "Linux";
        facts.release = "6.1.0-test";
        facts.version = "#1 SMP Test";
        facts.machine = "x86_64";
        return facts;
    }

    fs::path writeFile(const std::string &name, const std::string &content) {
        fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    fs::path dir_;
};

// --- host description ------------------------------------------------------

TEST_F(OsServicesTest, RealHostFactsAreFilledAndBounded) {
    ASSERT_EQ(OSSStartup(0, nullptr), 0);
    OSSHostInfo_t info;
    std::memset(&info, 'X', sizeof info);
    ASSERT_EQ(OSSGetHostInfo(&info), 0);
    for (const char *text : {info.hostName, info.hostType, info.hostVersion}) {
        size_t length = strnlen(text, sizeof info.hostName);
        EXPECT_GT(length, 0u);
        EXPECT_LT(length, sizeof info.hostName) << "unterminated text";
    }
    struct utsname name {};
    ASSERT_EQ(uname(&name), 0);
    if (name.nodename[0] != '\0') {
        EXPECT_STREQ(info.hostName, name.nodename);
    }
    EXPECT_EQ(std::string(info.hostVersion).rfind(name.release, 0), 0u) << info.hostVersion;
    EXPECT_STREQ(info.hostType, OSSGetOSName());
    EXPECT_STRNE(info.hostType, "Unknown OS");
    if (std::string(name.machine) == "x86_64") {
        const std::string type = info.hostType;
        EXPECT_EQ(type.substr(type.size() - 5), "  x64") << type;
    }
}

TEST_F(OsServicesTest, StartupTextsFromHostFacts) {
    oss_test::HostFacts facts = testHost();
    oss_test::setHostFacts(facts);
    OSSStartup(0, nullptr);
    OSSHostInfo_t info{};
    OSSGetHostInfo(&info);
    EXPECT_STREQ(info.hostName, "narl-host");
    EXPECT_STREQ(info.hostVersion, "6.1.0-test (#1 SMP Test)");

    // A 64-character host name is kept whole; long kernel texts are cut to
    // 127 characters.
    facts.nodeName = std::string(64, 'n');
    facts.version = std::string(300, 'v');
    oss_test::setHostFacts(facts);
    OSSStartup(0, nullptr);
    OSSGetHostInfo(&info);
    EXPECT_EQ(std::string(info.hostName), facts.nodeName);
    EXPECT_EQ(std::strlen(info.hostVersion), OSS_TEXT_SIZE - 1);
    EXPECT_EQ(std::string(info.hostVersion).rfind("6.1.0-test (vvv", 0), 0u);

    // An empty host name reads as unknown.
    facts.nodeName.clear();
    oss_test::setHostFacts(facts);
    OSSStartup(0, nullptr);
    OSSGetHostInfo(&info);
    EXPECT_STREQ(info.hostName, "<unknown>");
}

TEST_F(OsServicesTest, UnreadableHostGivesTheDefaults) {
    oss_test::HostFacts facts;
    facts.unameFails = true;
    oss_test::setHostFacts(facts);
    OSSStartup(0, nullptr);
    OSSHostInfo_t info{};
    ASSERT_EQ(OSSGetHostInfo(&info), 0);
    EXPECT_STREQ(info.hostName, "<unknown>");
    EXPECT_STREQ(info.hostType, "Unknown OS");
    EXPECT_STREQ(info.hostVersion, "Unknown Version");

    char name[OSS_TEXT_SIZE] = "untouched";
    char version[OSS_TEXT_SIZE] = "untouched";
    EXPECT_EQ(OSSGetOSDisplayString(name, version), 0);
    EXPECT_STREQ(name, "untouched");
    EXPECT_STREQ(version, "untouched");
    EXPECT_NE(OSSGetHostInfo(nullptr), 0);
}

TEST_F(OsServicesTest, DisplayNameFromOsRelease) {
    oss_test::setHostFacts(testHost());
    struct Case {
        const char *label;
        std::string primary;   // content; "-" for no file
        std::string fallback;  // content; "-" for no file
        std::string expected;
    };
    const Case cases[] = {
        {"pretty name", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
                        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "-", "Debian GNU/Linux 12 (bookworm)  x64"},
        {"name and version", "NAME=\"Fedora Linux\"\nVERSION_ID=39\n", "-", "Fedora Linux 39  x64"},
        {"name only, single quotes", "NAME='Alpine Linux'\n", "-", "Alpine Linux  x64"},
        {"unquoted", "PRETTY_NAME=Plain\n", "-", "Plain  x64"},
        {"escapes in double quotes", "PRETTY_NAME=\"Say \\\"hi\\\" \\\\ \\$HOME\"\n", "-",
         "Say \"hi\" \\ $HOME  x64"},
        {"comments, blanks, CRLF", "# PRETTY_NAME=\"Commented\"\r\n\r\n  \r\n"
                                   "PRETTY_NAME=\"Crlf OS 1\"\r\n",
         "-", "Crlf OS 1  x64"},
        {"empty pretty name", "PRETTY_NAME=\"\"\nNAME=X\nVERSION_ID=1\n", "-", "X 1  x64"},
        {"fallback file", "-", "PRETTY_NAME=\"Fallback OS\"\n", "Fallback OS  x64"},
        {"first existing file decides", "ID=nothing\n", "PRETTY_NAME=\"Fallback OS\"\n",
         "Linux 6.1.0-test  x64"},
        {"no file", "-", "-", "Linux 6.1.0-test  x64"},
        {"bounded", "PRETTY_NAME=\"" + std::string(200, 'p') + "\"\n", "-",
         std::string(OSS_TEXT_SIZE - 1, 'p')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        fs::path primary = dir_ / "missing-primary";
        fs::path fallback = dir_ / "missing-fallback";
        fs::remove(primary);
        fs::remove(fallback);
        if (c.primary != "-") primary = writeFile("os-release", c.primary);
        if (c.fallback != "-") fallback = writeFile("lib-os-release", c.fallback);
        oss_test::setOsReleasePaths(primary.string(), fallback.string());
        ASSERT_EQ(OSSInitialize(), 0);
        EXPECT_EQ(std::string(OSSGetOSName()), c.expected);
        fs::remove(dir_ / "os-release");
        fs::remove(dir_ / "lib-os-release");
    }
}

TEST_F(OsServicesTest, ArchitectureSuffix) {
    oss_test::setOsReleasePaths("", "");
    struct Case {
        const char *machine;
        const char *suffix;
    };
    const Case cases[] = {
        {"x86_64", "  x64"},  {"i686", "  x86"},     {"i386", "  x86"},
        {"aarch64", "  arm64"}, {"armv7l", "  arm"}, {"ia64", "  IA64"},
        {"ppc64le", "  ppc64"}, {"mips64", "  mips"}, {"alpha", "  alpha"},
        {"riscv64", " x64"},  // unknown architecture in a 64-bit build
    };
    oss_test::HostFacts facts = testHost();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.machine);
        facts.machine = c.machine;
        oss_test::setHostFacts(facts);
        OSSInitialize();
        EXPECT_EQ(std::string(OSSGetOSName()), std::string("Linux 6.1.0-test") + c.suffix);
    }

    // A 32-bit build always says " x86".
    oss_test::force64Bit(0);
    facts.machine = "x86_64";
    oss_test::setHostFacts(facts);
    OSSInitialize();
    EXPECT_STREQ(OSSGetOSName(), "Linux 6.1.0-test x86");
}

TEST_F(OsServicesTest, DescriptionTraces) {
    oss_test::setHostFacts(testHost());
    oss_test::setOsReleasePaths(writeFile("os-release", "PRETTY_NAME=\"Test OS\"\n").string(), "");
    std::string text;
    {
        testsupport::TraceCapture capture(1001);
        OSSInitialize();
        text = capture.text();
    }
    EXPECT_NE(text.find("Debug: Running on a 64bit OS."), std::string::npos) << text;
    EXPECT_NE(text.find("Debug: Processor Architecture: 9"), std::string::npos) << text;
    EXPECT_NE(text.find("Debug: Number of processors: "), std::string::npos) << text;
    EXPECT_NE(text.find("Debug: The Host System Type:\"Test OS  x64\""), std::string::npos) << text;
}

TEST_F(OsServicesTest, SixtyFourBitAnswer) {
    EXPECT_EQ(OSSIs64BitSystem(), sizeof(void *) == 8 ? 1 : 0);
    oss_test::force64Bit(0);
    EXPECT_EQ(OSSIs64BitSystem(), 0);
    oss_test::force64Bit(1);
    EXPECT_EQ(OSSIs64BitSystem(), 1);
}

// --- user --------------------------------------------------------------------

TEST_F(OsServicesTest, AdministratorMeansEffectiveRoot) {
    const int real = geteuid() == 0 ? 1 : 0;
    EXPECT_EQ(OSSIsUserAdmin(), real);
    EXPECT_EQ(OSSCheckAdminMembership() != 0, real == 1);
    for (int forced : {0, 1}) {
        oss_test::forceAdmin(forced);
        EXPECT_EQ(OSSIsUserAdmin(), forced);
        EXPECT_EQ(OSSCheckAdminMembership() != 0, forced == 1);
    }
}

TEST_F(OsServicesTest, UserNameComesFromThePasswordDatabase) {
    // The environment is not asked: anyone can set it.
    const char *savedUser = std::getenv("USER");
    std::string saved = savedUser ? savedUser : "";
    setenv("USER", "../../evil", 1);
    char name[260];
    uint32_t size = sizeof name;
    int rc = OSSGetUserName(name, &size);
    if (savedUser) setenv("USER", saved.c_str(), 1); else unsetenv("USER");

    struct passwd *entry = getpwuid(geteuid());
    if (entry == nullptr) {
        EXPECT_NE(rc, 0);
        EXPECT_STREQ(name, "");
        return;
    }
    ASSERT_EQ(rc, 0);
    EXPECT_STREQ(name, entry->pw_name);
    EXPECT_EQ(size, std::strlen(entry->pw_name) + 1);
}

TEST_F(OsServicesTest, UserNameFailuresLeaveAnEmptyText) {
    struct Case {
        const char *label;
        const char *fixed;  // nullptr: the lookup fails
        uint32_t size;
        int ok;
        const char *expected;
    };
    const Case cases[] = {
        {"plain name", "operator", 260, 1, "operator"},
        {"exact fit", "operator", 9, 1, "operator"},
        {"too small", "operator", 8, 0, ""},
        {"slash", "a/b", 260, 0, ""},
        {"parent folder", "../etc", 260, 0, ""},
        {"hidden", ".hidden", 260, 0, ""},
        {"empty", "", 260, 0, ""},
        {"lookup fails", nullptr, 260, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.fixed)
            oss_test::setUserName(c.fixed);
        else
            oss_test::failUserName();
        char name[260];
        std::memset(name, 'X', sizeof name);
        uint32_t size = c.size;
        int rc = OSSGetUserName(name, &size);
        EXPECT_EQ(rc == 0, c.ok == 1);
        EXPECT_STREQ(name, c.expected);
        if (c.ok) {
            EXPECT_EQ(size, std::strlen(c.expected) + 1);
        }
    }
    uint32_t size = 0;
    EXPECT_NE(OSSGetUserName(nullptr, &size), 0);
    char name[4];
    EXPECT_NE(OSSGetUserName(name, nullptr), 0);
}

// --- chores ------------------------------------------------------------------

TEST_F(OsServicesTest, SleeperReceivesEveryWait) {
    oss_test::SleepRecorder recorder;
    EXPECT_EQ(OSSSleep(500), 0);
    EXPECT_EQ(OSSSleepSeconds(4), 0);
    EXPECT_EQ(OSSSleep(0), 0);
    EXPECT_EQ(OSSSleepSeconds(5000000), 0);  // no 32-bit overflow
    EXPECT_EQ(recorder.requests(), (std::vector<uint64_t>{500, 4000, 0, 5000000000ull}));
    recorder.clear();
    OSSSleep(70);
    EXPECT_EQ(recorder.totalMilliseconds(), 70u);

    std::vector<uint64_t> own;
    oss_test::setSleeper([&own](uint64_t ms) { own.push_back(ms); });
    OSSSleepSeconds(1);
    EXPECT_EQ(own, (std::vector<uint64_t>{1000}));
    EXPECT_EQ(recorder.totalMilliseconds(), 70u);
}

TEST_F(OsServicesTest, ClockCanBeFixed) {
    oss_test::setFixedTime(1234567890);
    EXPECT_EQ(OSSGetTime(), 1234567890);
    oss_test::clearFixedTime();
    EXPECT_GT(OSSGetTime(), 1234567890);
}

TEST_F(OsServicesTest, StatFileWantsARegularFile) {
    fs::path file = writeFile("image.bin", "data");
    fs::path link = dir_ / "link.bin";
    fs::create_symlink(file, link);
    fs::path dangling = dir_ / "dangling.bin";
    fs::create_symlink(dir_ / "nowhere", dangling);
    EXPECT_EQ(OSSStatFile(file.c_str()), 0);
    EXPECT_EQ(OSSStatFile(link.c_str()), 0);
    EXPECT_NE(OSSStatFile(dangling.c_str()), 0);
    EXPECT_NE(OSSStatFile(dir_.c_str()), 0);
    EXPECT_NE(OSSStatFile((dir_ / "missing").c_str()), 0);
    EXPECT_NE(OSSStatFile(""), 0);
    EXPECT_NE(OSSStatFile(nullptr), 0);
}

TEST_F(OsServicesTest, PrintLastErrorTracesTheSystemText) {
    std::string text;
    {
        testsupport::TraceCapture capture(1001);
        errno = ENOENT;
        OSSPrintLastError("Open failed (%s)\n");
        OSSPrintLastError("Lock failed (%s)\n", EACCES);
        text = capture.text();
    }
    EXPECT_EQ(text,
              "Error: Open failed (No such file or directory)\n"
              "Error: Lock failed (Permission denied)\n");
}

// Runs fn with standard output sent to the file descriptor fd; returns what
// was written through stdio meanwhile is up to the caller to read.
template <typename Fn>
void withStdoutOn(int fd, Fn fn) {
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_GE(dup2(fd, STDOUT_FILENO), 0);
    fn();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
}

TEST_F(OsServicesTest, ClearScreenWritesNothingUnlessStdoutIsATerminal) {
    fs::path out = dir_ / "stdout.txt";
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    withStdoutOn(fd, [] { EXPECT_EQ(OSSClearScreen(), 0); });
    close(fd);
    EXPECT_EQ(fs::file_size(out), 0u);
}

TEST_F(OsServicesTest, ClearScreenSendsTheEscapeCodesToATerminal) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) GTEST_SKIP() << "no pseudo-terminal available";
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    struct termios mode {};
    ASSERT_EQ(tcgetattr(slave, &mode), 0);
    cfmakeraw(&mode);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &mode), 0);

    withStdoutOn(slave, [] { EXPECT_EQ(OSSClearScreen(), 0); });

    std::string received;
    struct pollfd ready = {master, POLLIN, 0};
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

// --- process-wide lock -------------------------------------------------------

TEST_F(OsServicesTest, LockIsCreated) {
    EXPECT_EQ(OSSInitCriticalSection(), 0);
}

TEST_F(OsServicesTest, LockFailureTracesAndEndsStartup) {
    oss_test::failLockCreation(true);
    {
        testsupport::TraceCapture capture(1001);
        EXPECT_EQ(OSSInitCriticalSection(), -1);
        EXPECT_EQ(capture.text(),
                  "Error: OSSInitCriticalSection: Failed with (Resource temporarily unavailable)");
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(OSSStartup(0, nullptr), testing::ExitedWithCode(1),
                "\\*\\*\\* UNABLE TO INITIALIZE\\.\\.\\.TERMINATING\\.\\.\\.");
}

}  // namespace
