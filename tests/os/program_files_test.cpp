// Where program files live: the program folder of the running executable,
// the once-per-process base folder of OSSGetProgramFilePath and the
// regular-file test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "os/os_test_hooks.h"
#include "os/program_files.h"

namespace fs = std::filesystem;

namespace {

// Checks how program files are located. OSSGetProgramFilePath picks a base folder once, from the
// folder passed in, an installed copy or the current folder, and keeps it for the process; the
// tests therefore depend on call order and reset the decision where they need a fresh one. The
// fixture moves the install root into a temporary folder. Further down, OSSStatFile is tried on
// files, links and folders, and OSSGetExecutableDir on invented executable paths.
class ProgramFilePathTest : public testing::Test {
protected:
    void SetUp() override {
        oss_test::resetAll();
        std::string pattern = (fs::temp_directory_path() / "oss_path_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        root_ = dir_ / "root";
        // The root is only named here, not created, so nothing counts as installed until
        // installMarker runs.
        oss_test::setProgramFilesRoot(root_.string());
    }
    void TearDown() override {
        oss_test::resetAll();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    fs::path installFolder() const { return root_ / "omvent" / "lumacrestnarl"; }

    void installMarker() {
        // The install is recognised by a regular file named "tavex" in this folder; its content
        // and permissions play no part in these tests.
        fs::create_directories(installFolder());
        std::ofstream(installFolder() / "tavex") << "#!/bin/sh\n";
    }

    // The path for folder and name, or "FAIL" with a check that out is empty.
    std::string path(const char *folder, const char *name, size_t size = 1024) {
        std::string out(size, 'X');
        int rc = OSSGetProgramFilePath(folder, name, out.data(), size);
        if (rc != 0) {
            EXPECT_EQ(out[0], '\0') << "a failed path must leave an empty text";
            return "FAIL";
        }
        return std::string(out.c_str());
    }

    fs::path dir_;
    fs::path root_;
};

TEST_F(ProgramFilePathTest, ProgramFolderIsUsedAndKeptForTheProcess) {
    EXPECT_EQ(path("/srv/narl", "tavex.cfg"), "/srv/narl/tavex.cfg");
    // Later calls reuse the first decision whatever folder they pass.
    installMarker();
    // With the marker now in place, a fresh decision for "." would choose the install folder, so
    // this result shows that the earlier one was kept.
    EXPECT_EQ(path(".", "sendTargets.cfg"), "/srv/narl/sendTargets.cfg");
    EXPECT_EQ(path("/elsewhere", "discoTargets.cfg"), "/srv/narl/discoTargets.cfg");
}

TEST_F(ProgramFilePathTest, UnknownFolderFallsBackToCurrentFolderWithoutInstall) {
    for (const char *folder : {".", "", static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(folder ? folder : "(null)");
        // Without the reset, the first round's decision would answer for the other two spellings
        // of an unknown folder.
        oss_test::resetProgramFilePathDecision();
        EXPECT_EQ(path(folder, "tavex.cfg"), "./tavex.cfg");
        // The fallback is a lasting decision too: a proper folder passed later does not replace
        // "./".
        EXPECT_EQ(path("/srv/narl", "sendTargets.cfg"), "./sendTargets.cfg");
    }
}

TEST_F(ProgramFilePathTest, UnknownFolderUsesInstallFolderWhenTavexIsInstalled) {
    installMarker();
    const std::string base = installFolder().string() + "/";
    for (const char *folder : {".", "", static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(folder ? folder : "(null)");
        oss_test::resetProgramFilePathDecision();
        EXPECT_EQ(path(folder, "tavex.cfg"), base + "tavex.cfg");
        EXPECT_EQ(path("/srv/narl", "sendTargets.cfg"), base + "sendTargets.cfg");
    }
}

TEST_F(ProgramFilePathTest, InstallMarkerMustBeARegularFile) {
    fs::create_directories(installFolder() / "tavex");  // a folder named like the program
    EXPECT_EQ(path(".", "tavex.cfg"), "./tavex.cfg");
}

TEST_F(ProgramFilePathTest, InstallFolderTooLongCountsAsNotInstalled) {
    // A root long enough that "<root>/omvent/lumacrestnarl/" exceeds the
    // base-folder limit, with the program really installed there.
    std::string longRoot = dir_.string();
    while (longRoot.size() < OSS_BASE_FOLDER_MAX) longRoot += "/" + std::string(40, 'r');
    // installFolder() is built from root_, so it has to change along with the hook or the marker
    // would land under the old root.
    root_ = longRoot;
    oss_test::setProgramFilesRoot(root_.string());
    installMarker();
    // Proves that the marker exists, so the fallback below is due to the length and not to a
    // missing file.
    ASSERT_TRUE(fs::is_regular_file(installFolder() / "tavex"));
    EXPECT_EQ(path(".", "tavex.cfg"), "./tavex.cfg");
}

TEST_F(ProgramFilePathTest, PathThatDoesNotFitFailsAndIsNeverCut) {
    // The text has 19 characters, so a buffer of 19 lacks room for the terminator and 20 is the
    // smallest that works.
    const std::string expected = "/srv/narl/tavex.cfg";
    // Exactly fitting (text plus terminator) succeeds; one byte less fails.
    EXPECT_EQ(path("/srv/narl", "tavex.cfg", expected.size()), "FAIL");
    EXPECT_EQ(path("/srv/narl", "tavex.cfg", expected.size() + 1), expected);
    // The decision made by the call stands after a failing one.
    EXPECT_EQ(path("/other", "x", 5), "FAIL");
    // The base is still "/srv/narl", so five bytes were too few for "/srv/narl/x"; with enough
    // room the same arguments succeed.
    EXPECT_EQ(path("/other", "x"), "/srv/narl/x");
}

TEST_F(ProgramFilePathTest, ProgramFolderTooLongFailsWithoutDeciding) {
    // One '/' plus OSS_BASE_FOLDER_MAX letters is over the limit. Unlike a buffer that is too
    // small, this leaves the decision open, so the next call's folder is taken.
    const std::string longFolder = "/" + std::string(OSS_BASE_FOLDER_MAX, 'f');
    EXPECT_EQ(path(longFolder.c_str(), "tavex.cfg", 4096), "FAIL");
    EXPECT_EQ(path("/srv/narl", "tavex.cfg"), "/srv/narl/tavex.cfg");

    // The longest folder that fits the limit with its '/'.
    oss_test::resetProgramFilePathDecision();
    // '/' and OSS_BASE_FOLDER_MAX - 2 letters, plus the '/' added before the file name, come to
    // exactly OSS_BASE_FOLDER_MAX.
    const std::string longest = "/" + std::string(OSS_BASE_FOLDER_MAX - 2, 'f');
    EXPECT_EQ(path(longest.c_str(), "a", 4096), longest + "/a");
}

TEST_F(ProgramFilePathTest, BadArgumentsFail) {
    EXPECT_EQ(path("/srv/narl", nullptr), "FAIL");
    EXPECT_NE(OSSGetProgramFilePath("/srv/narl", "tavex.cfg", nullptr, 100), 0);
    char one = 'X';
    EXPECT_NE(OSSGetProgramFilePath("/srv/narl", "tavex.cfg", &one, 0), 0);
    EXPECT_EQ(one, 'X');  // a zero-sized buffer is not written
}

TEST_F(ProgramFilePathTest, StatFileWantsARegularFile) {
    const fs::path file = dir_ / "image.bin";
    std::ofstream(file, std::ios::binary) << "data";
    fs::path link = dir_ / "link.bin";
    fs::create_symlink(file, link);
    fs::path dangling = dir_ / "dangling.bin";
    fs::create_symlink(dir_ / "nowhere", dangling);
    EXPECT_EQ(OSSStatFile(file.c_str()), 0);
    // Links are followed: one that leads to a regular file passes, and the dangling one fails
    // because its target is missing.
    EXPECT_EQ(OSSStatFile(link.c_str()), 0);
    EXPECT_NE(OSSStatFile(dangling.c_str()), 0);
    EXPECT_NE(OSSStatFile(dir_.c_str()), 0);
    EXPECT_NE(OSSStatFile((dir_ / "missing").c_str()), 0);
    EXPECT_NE(OSSStatFile(""), 0);
    EXPECT_NE(OSSStatFile(nullptr), 0);
}

// --- program folder --------------------------------------------------------

class ExeDirTest : public testing::Test {
protected:
    void SetUp() override { oss_test::resetAll(); }
    void TearDown() override { oss_test::resetAll(); }
};

TEST_F(ExeDirTest, RealFolderHoldsThisTestProgram) {
    // Room for the longest accepted folder and its terminator.
    char folder[OSS_PROGRAM_FOLDER_MAX + 1];
    ASSERT_EQ(OSSGetExecutableDir(folder, sizeof folder), 0);
    ASSERT_EQ(folder[0], '/');
    EXPECT_TRUE(fs::is_directory(folder));
    // This ties the test to the name of its own executable, which has to be os_tests.
    EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / "os_tests")) << folder;
}

TEST_F(ExeDirTest, FolderIsCutAtTheLastSlash) {
    // The leading '/' counts towards the length: this folder has exactly OSS_PROGRAM_FOLDER_MAX
    // characters and the next one has one more.
    const std::string folder260 = std::string("/").append(OSS_PROGRAM_FOLDER_MAX - 1, 'd');
    const std::string folder261 = std::string("/").append(OSS_PROGRAM_FOLDER_MAX, 'd');
    struct Case {
        std::string executable;
        std::string expected;  // "FAIL" for a failure
    };
    const Case cases[] = {
        {"/opt/narl/bin/tavex", "/opt/narl/bin"},
        {"/tavex", ""},                         // a program in "/" has an empty folder
        {"/a\\b/tavex", "/a\\b"},               // '\' is an ordinary character here
        {"/x:/tavex", "/x:"},                   // so is ':'
        {"tavex", "FAIL"},                      // not a full path: folder unknown
        {folder260 + "/tavex", folder260},      // the longest folder accepted
        {folder261 + "/tavex", "FAIL"},
    };
    for (const Case &c : cases) {
        // The name is shortened so that the very long rows stay readable in a failure message.
        SCOPED_TRACE(c.executable.substr(0, 40));
        oss_test::setExecutablePath(c.executable);
        char out[1024];
        std::memset(out, 'X', sizeof out);
        int rc = OSSGetExecutableDir(out, sizeof out);
        if (c.expected == "FAIL") {
            EXPECT_NE(rc, 0);
            EXPECT_EQ(out[0], '\0');
        } else {
            // Success has to be read from the return code: "/tavex" gives 0 with an empty folder,
            // and a failure leaves an empty text as well.
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(std::string(out), c.expected);
        }
    }
}

TEST_F(ExeDirTest, TooLongIsToldFromUnknown) {
    char out[1024];
    oss_test::setExecutablePath("/" + std::string(OSS_PROGRAM_FOLDER_MAX, 'd') + "/tavex");
    EXPECT_EQ(OSSGetExecutableDir(out, sizeof out), OSS_PROGRAM_FOLDER_TOO_LONG);
    oss_test::setExecutablePath("/opt/narl/tavex");
    // One code covers both kinds of too long: the folder above exceeds the fixed limit, while this
    // 9-character folder merely lacks a byte for its terminator.
    EXPECT_EQ(OSSGetExecutableDir(out, 9), OSS_PROGRAM_FOLDER_TOO_LONG);
    oss_test::setExecutablePath("tavex");
    EXPECT_EQ(OSSGetExecutableDir(out, sizeof out), OSS_PROGRAM_FOLDER_UNKNOWN);
    EXPECT_EQ(OSSGetExecutableDir(nullptr, 10), OSS_PROGRAM_FOLDER_UNKNOWN);
}

TEST_F(ExeDirTest, FolderThatDoesNotFitTheBufferFails) {
    oss_test::setExecutablePath("/opt/narl/tavex");
    char out[16];
    std::memset(out, 'X', sizeof out);
    EXPECT_NE(OSSGetExecutableDir(out, 9), 0);  // "/opt/narl" needs 10 bytes
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(OSSGetExecutableDir(out, 10), 0);
    EXPECT_STREQ(out, "/opt/narl");
    // The executable path is known here, so the missing buffer alone causes the failure.
    EXPECT_NE(OSSGetExecutableDir(nullptr, 10), 0);
}

}  // namespace
