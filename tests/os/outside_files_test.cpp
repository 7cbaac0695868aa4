// Opening an outside-named file for writing from the start: a regular file
// is emptied and written from its first byte, a new one is made private; a
// symbolic link, a FIFO and a folder are refused without being followed,
// blocked on or emptied.
#include "os/outside_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Tries OSSOpenForOverwrite on real objects in a temporary folder: an existing file, a new name, a
// link, a FIFO, the folder itself and missing names. Each call returns a result and a descriptor;
// when the result is Opened, the caller owns the descriptor and closes it. The read and write
// helpers use file streams, so contents are checked apart from the descriptor under test.
class OpenForOverwrite : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "narl-overwrite-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string path(const char *name) const { return (dir_ / name).string(); }
    static void write(const std::string &file, const std::string &text) {
        std::ofstream(file) << text;
    }
    static std::string read(const std::string &file) {
        std::ifstream in(file);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    fs::path dir_;
};

TEST_F(OpenForOverwrite, ARegularFileIsEmptiedAndANewOneIsPrivate) {
    const std::string old = path("old.txt");
    write(old, "a longer text than the new one\n");
    OSSOpenedFile opened = OSSOpenForOverwrite(old.c_str());
    ASSERT_EQ(opened.result, OSSFileOpen::Opened);
    // The leading :: is needed because the fixture's own write helper hides the system call.
    ASSERT_EQ(::write(opened.fd, "new\n", 4), 4);
    close(opened.fd);
    // The old text had 31 bytes; without emptying, its tail would follow the 4 new ones.
    EXPECT_EQ(read(old), "new\n");

    const std::string fresh = path("fresh.txt");
    opened = OSSOpenForOverwrite(fresh.c_str());
    ASSERT_EQ(opened.result, OSSFileOpen::Opened);
    close(opened.fd);
    struct stat info {};
    ASSERT_EQ(stat(fresh.c_str(), &info), 0);
    // The mask drops the file-type bits, leaving only the permissions to compare.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(OpenForOverwrite, ALinkAFifoAndAFolderAreRefusedUntouched) {
    const std::string target = path("target.txt");
    write(target, "kept\n");
    const std::string link = path("link.txt");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    EXPECT_EQ(OSSOpenForOverwrite(link.c_str()).result, OSSFileOpen::SymbolicLink);
    // Reading the target again shows that the refused link was not followed and emptied.
    EXPECT_EQ(read(target), "kept\n");
    // Nobody reads from this FIFO, so a plain blocking open for writing would hang the test here.
    EXPECT_EQ(OSSOpenForOverwrite(fifo.c_str()).result, OSSFileOpen::NotRegular);
    EXPECT_EQ(OSSOpenForOverwrite(dir_.c_str()).result, OSSFileOpen::NotRegular);
    EXPECT_EQ(OSSOpenForOverwrite("").result, OSSFileOpen::Failed);
    EXPECT_EQ(OSSOpenForOverwrite(nullptr).result, OSSFileOpen::Failed);
}

}  // namespace
