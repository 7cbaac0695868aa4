// The library's own trace file: its name is the caller's and relative to
// the current folder, so a link or a FIFO planted there must never be
// written through, and the files it makes are private.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "xrm_test_support.h"

namespace {

namespace fs = std::filesystem;
using xrmtest::XrmTest;

constexpr uint32_t kTraceCalls = 0x400;  // level 400: every call is traced

std::string contentOf(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

mode_t permissionsOf(const fs::path &path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class LibraryTraceFileTest : public XrmTest {
protected:
    void SetUp() override {
        XrmTest::SetUp();
        victim_ = dir_ / "victim";
        std::ofstream(victim_) << "precious\n";
    }
    void TearDown() override {
        XREnableDebugTraceiSCSI(nullptr, nullptr, 0, XRM_TRACE_FILE_OFF);
        XrmTest::TearDown();
    }
    // A few traced calls.
    void traceCalls(int count) {
        uint32_t model = 0;
        for (int i = 0; i < count; ++i) XRGetHBAModel(0, &model);
    }
    fs::path victim_;
};

TEST_F(LibraryTraceFileTest, LinkFifoOrFolderAtTheNameIsRefused) {
    const fs::path link = dir_ / "xrm.0.trace";
    fs::create_symlink(victim_, link);
    const fs::path dangling = dir_ / "xrm.1.trace";
    fs::create_symlink(dir_ / "not-yet", dangling);
    const fs::path fifo = dir_ / "xrm.2.trace";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path folder = dir_ / "xrm.3.trace";
    fs::create_directory(folder);
    for (const fs::path &name : {link, dangling, fifo, folder}) {
        // Returns at once, a FIFO without a reader included.
        EXPECT_EQ(XREnableDebugTraceiSCSI(name.c_str(), (name.string() + ".arc").c_str(), 0,
                                          kTraceCalls),
                  XRMGT_BAD_FILENAME)
            << name;
        traceCalls(2);
    }
    EXPECT_EQ(contentOf(victim_), "precious\n");
    EXPECT_FALSE(fs::exists(dir_ / "not-yet"));
}

TEST_F(LibraryTraceFileTest, FilesArePrivateWhateverTheUmask) {
    const mode_t saved = umask(0);
    const fs::path file = dir_ / "xrm.0.trace";
    const fs::path archive = dir_ / "xrm-0.trace.arc";
    ASSERT_EQ(XREnableDebugTraceiSCSI(file.c_str(), archive.c_str(), 200, kTraceCalls),
              XRMGT_NONE);
    traceCalls(6);  // past 200 bytes: moved to the archive, a new file started
    umask(saved);
    ASSERT_TRUE(fs::exists(archive));
    EXPECT_EQ(permissionsOf(file), 0600u);
    EXPECT_EQ(permissionsOf(archive), 0600u);
}

TEST_F(LibraryTraceFileTest, RotationWritesThroughNoLink) {
    // A link at the archive name is replaced, its target untouched.
    const fs::path file = dir_ / "xrm.0.trace";
    const fs::path archive = dir_ / "xrm-0.trace.arc";
    fs::create_symlink(victim_, archive);
    ASSERT_EQ(XREnableDebugTraceiSCSI(file.c_str(), archive.c_str(), 200, kTraceCalls),
              XRMGT_NONE);
    traceCalls(6);
    EXPECT_FALSE(fs::is_symlink(archive));
    EXPECT_NE(contentOf(archive).find("XRGetHBAModel"), std::string::npos);
    EXPECT_EQ(contentOf(victim_), "precious\n");

    // The trace name swapped for a link while it is written: nothing is
    // moved and nothing reaches the link's target.
    const fs::path other = dir_ / "xrm.1.trace";
    const fs::path otherArchive = dir_ / "xrm-1.trace.arc";
    ASSERT_EQ(XREnableDebugTraceiSCSI(other.c_str(), otherArchive.c_str(), 200, kTraceCalls),
              XRMGT_NONE);
    fs::remove(other);
    fs::create_symlink(victim_, other);
    traceCalls(6);
    EXPECT_FALSE(fs::exists(otherArchive));
    EXPECT_TRUE(fs::is_symlink(other));
    EXPECT_EQ(contentOf(victim_), "precious\n");
}

}  // namespace
