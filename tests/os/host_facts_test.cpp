// Host facts (computer name, OS description, host version, the
// system-information record) and the administrator and user-name answers of
// the OS layer, which reports what it learned and prints nothing.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "os/host_facts.h"
#include "os/os_test_hooks.h"
#include "os/process_lock.h"
#include "support/host_facts_fixture.h"
#include "support/trace_capture.h"

namespace fs = std::filesystem;

namespace {

// Checks what the OS layer says about the host and the user, first against the real machine and
// then against invented facts set through the test hooks. The description tests follow one order:
// install the facts and the release-file paths, run OSSStartup or OSSInitialize so that the layer
// takes them in, then read the names and records back. The layer keeps this state for the whole
// process, so a later step in a test sees whatever was installed last. The user tests compare the
// real identity with forced answers.
class HostFactsTest : public testsupport::HostFactsFixture {};

// --- host description ------------------------------------------------------

TEST_F(HostFactsTest, RealHostFactsAreFilledAndBounded) {
    ASSERT_EQ(OSSStartup(0, nullptr), 0);
    OSSHostInfo_t info;
    // With no zero byte left in the record, any terminator found below was written by the call.
    std::memset(&info, 'X', sizeof info);
    ASSERT_EQ(OSSGetHostInfo(&info), 0);
    for (const char *text : {info.hostName, info.hostType, info.hostVersion}) {
        // strnlen stops at the end of the buffer, so a text without a terminator gives the full
        // size and fails the upper bound instead of reading on.
        size_t length = strnlen(text, sizeof info.hostName);
        EXPECT_GT(length, 0u);
        EXPECT_LT(length, sizeof info.hostName) << "unterminated text";
    }
    struct utsname name {};
    ASSERT_EQ(uname(&name), 0);
    // An empty node name is reported as "<unknown>", so the direct comparison holds only for a
    // non-empty one.
    if (name.nodename[0] != '\0') {
        EXPECT_STREQ(info.hostName, name.nodename);
    }
    // rfind with position 0 is a prefix test. The kernel release comes first and the rest of the
    // text may be cut, so only the start is compared.
    EXPECT_EQ(std::string(info.hostVersion).rfind(name.release, 0), 0u) << info.hostVersion;
    EXPECT_STREQ(info.hostType, OSSGetOSName());
    EXPECT_STRNE(info.hostType, "Unknown OS");
    if (std::string(name.machine) == "x86_64") {
        const std::string type = info.hostType;
        // The suffix is five characters long, two spaces and "x64".
        EXPECT_EQ(type.substr(type.size() - 5), "  x64") << type;
    }
}

TEST_F(HostFactsTest, StartupTextsFromHostFacts) {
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
    // "6.1.0-test (" takes 12 characters, so 115 of the 300 v's fit and the closing bracket is
    // lost.
    EXPECT_EQ(std::strlen(info.hostVersion), OSS_TEXT_SIZE - 1);
    EXPECT_EQ(std::string(info.hostVersion).rfind("6.1.0-test (vvv", 0), 0u);

    // An empty host name reads as unknown.
    facts.nodeName.clear();
    oss_test::setHostFacts(facts);
    OSSStartup(0, nullptr);
    OSSGetHostInfo(&info);
    EXPECT_STREQ(info.hostName, "<unknown>");
}

TEST_F(HostFactsTest, UnreadableHostGivesTheDefaults) {
    oss_test::HostFacts facts;
    facts.unameFails = true;
    oss_test::setHostFacts(facts);
    OSSStartup(0, nullptr);
    OSSHostInfo_t info{};
    // An unreadable host is not an error for this call: it succeeds and fills in default texts.
    ASSERT_EQ(OSSGetHostInfo(&info), 0);
    EXPECT_STREQ(info.hostName, "<unknown>");
    EXPECT_STREQ(info.hostType, "Unknown OS");
    EXPECT_STREQ(info.hostVersion, "Unknown Version");

    char name[OSS_TEXT_SIZE] = "untouched";
    char version[OSS_TEXT_SIZE] = "untouched";
    // The call returns 0 although neither buffer was written, so its result alone does not tell a
    // caller that the texts are filled. The description record's systemRead does.
    EXPECT_EQ(OSSGetOSDisplayString(name, version), 0);
    EXPECT_STREQ(name, "untouched");
    EXPECT_STREQ(version, "untouched");
    EXPECT_NE(OSSGetHostInfo(nullptr), 0);
}

TEST_F(HostFactsTest, DisplayNameFromOsRelease) {
    oss_test::setHostFacts(testHost());
    struct Case {
        const char *label;
        std::string primary;   // content; "-" for no file
        std::string fallback;  // content; "-" for no file
        std::string expected;
    };
    // A non-empty PRETTY_NAME wins, then NAME with VERSION_ID if there is one, then "Linux" with
    // the kernel release; the architecture suffix comes last. With an empty PRETTY_NAME, NAME=X
    // and VERSION_ID=1 the result is "X 1  x64". The second file is consulted only when the first
    // does not exist: a first file holding just an ID ends the search. In the bounded row 200 p's
    // fill all the room, so the suffix disappears.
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
        // For "-" the path keeps naming a file that does not exist, which is a different case from
        // an existing file without a usable name.
        if (c.primary != "-") primary = writeFile("os-release", c.primary);
        if (c.fallback != "-") fallback = writeFile("lib-os-release", c.fallback);
        oss_test::setOsReleasePaths(primary.string(), fallback.string());
        // The name has to be built again here, because the paths have just changed.
        ASSERT_EQ(OSSInitialize(), 0);
        EXPECT_EQ(std::string(OSSGetOSName()), c.expected);
        fs::remove(dir_ / "os-release");
        fs::remove(dir_ / "lib-os-release");
    }
}

TEST_F(HostFactsTest, ArchitectureSuffix) {
    // Without release files the name starts with "Linux" and the invented kernel release, whatever
    // system the test runs on.
    oss_test::setOsReleasePaths("", "");
    struct Case {
        const char *machine;
        const char *suffix;
    };
    // A recognised machine gets a suffix with two leading spaces. The unknown one gets the plain "
    // x64" of a 64-bit build with a single space, so the spacing matters in these comparisons.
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
    // The machine is a known 64-bit one on purpose: the forced 32-bit answer replaces its suffix
    // as well.
    facts.machine = "x86_64";
    oss_test::setHostFacts(facts);
    OSSInitialize();
    EXPECT_STREQ(OSSGetOSName(), "Linux 6.1.0-test x86");
}

TEST_F(HostFactsTest, InitializeReportsWhatItLearned) {
    oss_test::setOsReleasePaths("", "");
    struct Case {
        const char *machine;
        int force64;  // -1: the build's answer
        uint32_t architecture;
        int is64Bit;
        int unknownArchitecture;
        unsigned long maximumAddress;
    };
    const int build64 = sizeof(void *) == 8 ? 1 : 0;
    // Two independent answers are combined. The architecture number and the highest address follow
    // the machine name, while is64Bit follows the build or the forced value. So "x86_64" forced to
    // 32 bits keeps 9 and its address limit and only is64Bit drops to 0. "riscv64" has no number
    // of its own and gives 0xFFFF, but it is flagged as unknown only when the 64-bit answer is 1.
    const Case cases[] = {
        {"x86_64", -1, 9, build64, 0, 0x00007fffffffefffUL},
        {"aarch64", -1, 12, build64, 0, 0x0000ffffffffffffUL},
        {"i686", -1, 0, build64, 0, 0},
        {"riscv64", 1, 0xFFFF, 1, 1, 0},  // no architecture words: " x64" and a report
        {"riscv64", 0, 0xFFFF, 0, 0, 0},  // a 32-bit name never reports it
        {"x86_64", 0, 9, 0, 0, 0x00007fffffffefffUL},
    };
    oss_test::HostFacts facts = testHost();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.machine << " force64 " << c.force64);
        facts.machine = c.machine;
        oss_test::setHostFacts(facts);
        // Set for every row, -1 included, so that a forced answer does not carry over from the row
        // before.
        oss_test::force64Bit(c.force64);
        OSSHostDescription_t description;
        // The filler makes the expected zeros meaningful: a field the call skipped would still
        // hold 0x5A bytes.
        std::memset(&description, 0x5A, sizeof description);
        ASSERT_EQ(OSSInitialize(&description), 0);
        EXPECT_EQ(description.systemRead, 1);
        EXPECT_EQ(description.is64Bit, c.is64Bit);
        EXPECT_EQ(description.unknownArchitecture, c.unknownArchitecture);
        EXPECT_STREQ(description.displayName, OSSGetOSName());
        const OSSSystemInfo_t &system = description.system;
        EXPECT_EQ(system.architecture, c.architecture);
        EXPECT_EQ(system.oemId, 0u);
        EXPECT_EQ(system.processorType, 0u);
        EXPECT_EQ(system.processorCount, static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_ONLN)));
        EXPECT_EQ(system.pageSize, static_cast<uint32_t>(sysconf(_SC_PAGESIZE)));
        EXPECT_NE(system.minimumApplicationAddress, 0u);
        EXPECT_EQ(system.maximumApplicationAddress, c.maximumAddress);
        // The processor this test runs on is one the process may run on.
        const int cpu = sched_getcpu();
        // The mask is tested as 32 bits, and shifting by 32 or more would be undefined, so higher
        // processor numbers are passed over, as is the -1 of a failed query. Processor 5, for
        // example, checks bit 0x20.
        if (cpu >= 0 && cpu < 32) {
            EXPECT_NE(system.activeProcessorMask & (1u << cpu), 0u);
        }
    }
}

TEST_F(HostFactsTest, UnreadableHostIsReportedAsSuch) {
    oss_test::HostFacts facts;
    facts.unameFails = true;
    oss_test::setHostFacts(facts);
    OSSHostDescription_t description;
    std::memset(&description, 0x5A, sizeof description);
    OSSInitialize(&description);
    // The record is written even when nothing could be read, so systemRead must be an actual 0 and
    // not the filler.
    EXPECT_EQ(description.systemRead, 0);
    EXPECT_STREQ(description.displayName, "Unknown OS");

    char name[OSS_TEXT_SIZE] = "untouched";
    char version[OSS_TEXT_SIZE] = "untouched";
    // Filled again so that the 0 below has to come from the display-string call and not from
    // OSSInitialize.
    std::memset(&description, 0x5A, sizeof description);
    EXPECT_EQ(OSSGetOSDisplayString(name, version, &description), 0);
    EXPECT_EQ(description.systemRead, 0);
}

TEST_F(HostFactsTest, HostInfoReportsTheDescriptionItRebuilt) {
    oss_test::setHostFacts(testHost());
    oss_test::setOsReleasePaths(writeFile("os-release", "PRETTY_NAME=\"Test OS\"\n").string(), "");
    OSSStartup(0, nullptr);
    OSSHostInfo_t info{};
    OSSHostDescription_t description{};
    ASSERT_EQ(OSSGetHostInfo(&info, &description), 0);
    EXPECT_EQ(description.systemRead, 1);
    EXPECT_STREQ(description.displayName, "Test OS  x64");
    // The host type and the reported display name come from the same rebuild, so they have to
    // agree.
    EXPECT_STREQ(info.hostType, description.displayName);

    // No record: nothing is rebuilt, nothing reported.
    std::memset(&description, 0x5A, sizeof description);
    EXPECT_NE(OSSGetHostInfo(nullptr, &description), 0);
    // Four untouched filler bytes read as 0x5A5A5A5A, which shows that the refused call left the
    // description alone.
    EXPECT_EQ(description.systemRead, 0x5A5A5A5A);
}

TEST_F(HostFactsTest, HostFactsPrintNothing) {
    oss_test::setOsReleasePaths("", "");
    oss_test::HostFacts unknownMachine = testHost();
    unknownMachine.machine = "riscv64";
    oss_test::HostFacts unreadable;
    unreadable.unameFails = true;
    // The capture begins before the first call and is read once at the end, so it covers a normal
    // host, an unknown machine, an unreadable host and the failed lock together.
    testsupport::TraceCapture capture(1001);
    for (const oss_test::HostFacts &facts : {testHost(), unknownMachine, unreadable}) {
        oss_test::setHostFacts(facts);
        OSSStartup(0, nullptr);
        OSSInitialize();
        OSSHostInfo_t info{};
        OSSGetHostInfo(&info);
        char name[OSS_TEXT_SIZE];
        char version[OSS_TEXT_SIZE];
        OSSGetOSDisplayString(name, version);
    }
    // The failure paths are the likeliest to print something; here they have to answer with -1
    // alone.
    oss_test::failLockCreation(true);
    EXPECT_EQ(OSSStartup(0, nullptr), -1);
    EXPECT_EQ(OSSInitCriticalSection(), -1);
    EXPECT_EQ(capture.text(), "");
}

TEST_F(HostFactsTest, SixtyFourBitAnswer) {
    // The build's own answer has to be checked first, since the forced values below replace it.
    EXPECT_EQ(OSSIs64BitSystem(), sizeof(void *) == 8 ? 1 : 0);
    oss_test::force64Bit(0);
    EXPECT_EQ(OSSIs64BitSystem(), 0);
    oss_test::force64Bit(1);
    EXPECT_EQ(OSSIs64BitSystem(), 1);
}

// --- user --------------------------------------------------------------------

TEST_F(HostFactsTest, AdministratorMeansEffectiveRoot) {
    // The expected value comes from the effective user id, so the test holds whether or not it
    // runs as root.
    const int real = geteuid() == 0 ? 1 : 0;
    EXPECT_EQ(OSSIsUserAdmin(), real);
    // The membership call is held only to zero or non-zero, so it is reduced to a truth value
    // before comparing.
    EXPECT_EQ(OSSCheckAdminMembership() != 0, real == 1);
    // One of the two forced values contradicts the real identity, which proves that the override
    // is obeyed.
    for (int forced : {0, 1}) {
        oss_test::forceAdmin(forced);
        EXPECT_EQ(OSSIsUserAdmin(), forced);
        EXPECT_EQ(OSSCheckAdminMembership() != 0, forced == 1);
    }
}

TEST_F(HostFactsTest, UserNameComesFromThePasswordDatabase) {
    // The environment is not asked: anyone can set it.
    const char *savedUser = std::getenv("USER");
    // A copy is needed because setenv may invalidate the text getenv returned; afterwards
    // savedUser only tells whether the variable was set.
    std::string saved = savedUser ? savedUser : "";
    setenv("USER", "../../evil", 1);
    char name[260];
    uint32_t size = sizeof name;
    int rc = OSSGetUserName(name, &size);
    // The environment is restored before the checks, which can leave the test early.
    if (savedUser) setenv("USER", saved.c_str(), 1); else unsetenv("USER");

    struct passwd *entry = getpwuid(geteuid());
    // The account running the test may have no password entry, as can happen in a container. The
    // lookup must then fail and leave an empty text.
    if (entry == nullptr) {
        EXPECT_NE(rc, 0);
        EXPECT_STREQ(name, "");
        return;
    }
    ASSERT_EQ(rc, 0);
    EXPECT_STREQ(name, entry->pw_name);
    // size works both ways: the buffer's capacity going in and, on success, the bytes used
    // including the terminator coming out.
    EXPECT_EQ(size, std::strlen(entry->pw_name) + 1);
}

TEST_F(HostFactsTest, UserNameFailuresLeaveAnEmptyText) {
    struct Case {
        const char *label;
        const char *fixed;  // nullptr: the lookup fails
        uint32_t size;
        int ok;
        const char *expected;
    };
    // "operator" has 8 letters and needs 9 bytes with its terminator, so 9 succeeds and 8 fails.
    // The refused names contain a slash, start with a dot or are empty, so they are turned down
    // even though the buffer is large enough.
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
        // An empty text after a failure must be written by the call, because the buffer starts
        // without any zero byte.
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

}  // namespace
