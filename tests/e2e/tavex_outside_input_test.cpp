// End-to-end: what comes from outside the program cannot make the built
// tavex write through a planted link, hang on a FIFO, apply a setting hidden
// in a comment or another folder's tavex.cfg, or print a forged line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/tavex_install.h"

namespace fs = std::filesystem;
using testsupport::ProcessResult;
using testsupport::readFile;
using testsupport::runProcess;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// The build must define NARL_TEST_FIXTURES as the path of the fixtures folder. The tests here use
// port instance 1 of this host.
const std::string kHostFile = std::string(NARL_TEST_FIXTURES) + "/hosts/e2e-port-commands.json";

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// lstat looks at the entry itself, so a link would report its own mode and not its target's. The
// mask drops the file type and keeps the permission, set-id and sticky bits: a regular file's
// 0100600 gives 0600. If lstat fails, the zeroed struct gives 0 and the test is marked failed.
mode_t permissionsOf(const fs::path &path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Each test has its own installation. It plants a link, FIFO or configuration file first and
// starts tavex afterwards, because the program meets these while starting. The tavex.cfg belongs
// in the program's folder, and trace files appear in the current folder.
class TavexOutsideInput : public ::testing::Test {
protected:
    // The default --version suits tests of the start-up itself, since tavex.cfg is read and the
    // trace file opened even for that. Nothing limits the run's time here, so a FIFO test needs
    // runBounded.
    ProcessResult run(std::vector<std::string> words = {"--version"}) {
        return tavex_.run(std::move(words), {{"XRM_HOST_FILE", kHostFile}});
    }
    // Runs the tavex at program with the words, killed after a time limit so
    // that a start-up that blocks fails the test instead of hanging it.
    ProcessResult runBounded(const fs::path &program,
                             std::vector<std::string> words = {"--version"}) {
        // timeout passes on tavex's own exit status when it ends in time. After 60 seconds it
        // sends SIGKILL, which a blocked process cannot ignore, and the expected status is then
        // missed.
        std::vector<std::string> argv = {"/usr/bin/timeout", "-s", "KILL", "60",
                                         program.string()};
        argv.insert(argv.end(), words.begin(), words.end());
        // The program may lie outside the installation, so the state folder, home and host are
        // handed over here. Without them a copied tavex would not use this test's private state.
        return runProcess(argv, work_,
                          {{"XRM_STATE_DIR", tavex_.stateDir().string()},
                           {"HOME", root_.string()},
                           {"XRM_HOST_FILE", kHostFile}});
    }
    void writeConfig(const std::string &text) { writeFile(bin_ / "tavex.cfg", text); }
    // The file is written by the first call only. Tests call this again after the run to read the
    // file, and writing it anew then would hide what tavex had done to it.
    fs::path victim() {
        const fs::path path = root_ / "victim";
        if (!fs::exists(path)) writeFile(path, "precious\n");
        return path;
    }

    testsupport::TavexInstallation tavex_;
    // These references are bound in declaration order, so tavex_ has to stay declared above them.
    const fs::path &root_ = tavex_.root();
    const fs::path &bin_ = tavex_.bin();
    const fs::path &work_ = tavex_.work();
};

// ---- trace files -----------------------------------------------------------------

TEST_F(TavexOutsideInput, APlantedLinkAtTheTraceFileIsRefusedNotFollowed) {
    // No file name is configured, so the trace goes to the default tavex.trace in the current
    // folder, where the link is planted.
    writeConfig("iscsi.cli.trace.output.file = 1\n");
    fs::create_symlink(victim(), work_ / "tavex.trace");
    const ProcessResult r = run();
    EXPECT_EQ(r.exitStatus, 216) << r.err;  // 516: the library could not start
    EXPECT_TRUE(has(r.err, "Error: Unable to open file: tavex.trace: it is a symbolic link\n"))
        << r.err;
    // The status and message alone would not show whether the link's target was truncated before
    // the refusal, so its content is compared too.
    EXPECT_EQ(readFile(victim()), "precious\n");
}

TEST_F(TavexOutsideInput, AFifoAtTheTraceFileIsRefusedWithoutBlocking) {
    writeConfig("iscsi.cli.trace.output.file = 1\n");
    // Opening a FIFO for writing waits until something reads from it, and nothing does here. A
    // plain open in tavex would therefore never return, which is why the run below is bounded.
    ASSERT_EQ(mkfifo((work_ / "tavex.trace").c_str(), 0600), 0);
    const ProcessResult r = runBounded(bin_ / "tavex");
    EXPECT_EQ(r.exitStatus, 216) << r.err;
    EXPECT_TRUE(has(r.err, "Error: Unable to open file: tavex.trace: it is not a regular file\n"))
        << r.err;
}

TEST_F(TavexOutsideInput, APlantedLinkAtTheLibraryTraceFileIsRefusedNotFollowed) {
    // With output to one file, the library's trace for all ports has the fixed name
    // xrm.allports.trace, which the link can occupy before the run.
    writeConfig("iscsi.xrm.trace.output.file = 1\n"
                "iscsi.xrm.trace.level = 400\n"
                "iscsi.xrm.trace.output.to.one.file = 1\n");
    fs::create_symlink(victim(), work_ / "xrm.allports.trace");
    const ProcessResult r = run({"-i"});
    // Unlike tavex's own trace file, a library trace file that cannot be opened does not stop the
    // command: the listing succeeds and the error goes to standard error.
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_TRUE(has(r.err, "Error: Unable to open the management library's trace file: "
                           "xrm.allports.trace (it must be a regular file that can be "
                           "written, not a symbolic link)\n"))
        << r.err;
    EXPECT_EQ(readFile(victim()), "precious\n");
}

TEST_F(TavexOutsideInput, NewTraceFilesArePrivate) {
    writeConfig("iscsi.cli.trace.output.file = 1\n"
                "iscsi.xrm.trace.output.file = 1\n"
                "iscsi.xrm.trace.level = 400\n"
                "iscsi.xrm.trace.output.to.one.file = 1\n");
    // With a mask of 0 the files show exactly the mode tavex asked for. Under a mask of 077, a
    // request for 0666 would also end as 0600 and the test would prove nothing.
    const mode_t saved = umask(0);  // tavex inherits the mask
    const ProcessResult r = run({"-i"});
    // The mask belongs to the whole test process, so it is put back before any assertion can leave
    // the test.
    umask(saved);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    for (const char *name : {"tavex.trace", "xrm.allports.trace"}) {
        ASSERT_TRUE(fs::exists(work_ / name)) << name;
        EXPECT_EQ(permissionsOf(work_ / name), 0600u) << name;
    }
}

// ---- tavex.cfg -------------------------------------------------------------------

TEST_F(TavexOutsideInput, AFifoConfigFileNoLongerBlocksStartUp) {
    // A FIFO opened for reading waits for a writer that never comes. The checks below want it
    // treated as no configuration file at all, with a normal start.
    ASSERT_EQ(mkfifo((bin_ / "tavex.cfg").c_str(), 0600), 0);
    const ProcessResult r = runBounded(bin_ / "tavex");
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_FALSE(has(r.out, "Using config file")) << r.out;
    EXPECT_TRUE(has(r.out, "Status                     : Success\n")) << r.out;
}

TEST_F(TavexOutsideInput, ALongCommentLineIsACommentToItsEnd) {
    // The setting in the comment starts after 301 characters, so a reader taking 255 at a time
    // would see it as part of a later piece without the "#". The second line is 39 characters of
    // name and " = " plus 260 of value, 299 in all.
    writeConfig(std::string("#").append(300, '-') + " iscsi.cli.trace.level = 1000\n" +
                "iscsi.cli.trace.output.file.filename = " + std::string(260, 'f') + "\n");
    const ProcessResult r = run();
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_TRUE(has(r.out, "Using config file: " + (bin_ / "tavex.cfg").string() + "\n"))
        << r.out;
    EXPECT_FALSE(has(r.out, "Debug:")) << "the comment's tail was applied\n" << r.out;
    // An over-long setting is refused whole, with its line named.
    EXPECT_TRUE(has(r.out, "Warning: Line 2 of " + (bin_ / "tavex.cfg").string() +
                               " is longer than 255 characters: ignored\n"))
        << r.out;
}

TEST_F(TavexOutsideInput, AProgramFolderTooLongMeansNoConfigFileNotTheCurrentFolders) {
    // A folder of more than 260 characters, in parts a file system takes.
    fs::path longBin = root_;
    // Three names of 100 letters with their separators add 303 characters to the root's path,
    // while each name stays below the usual limit of 255 for one path component.
    for (int part = 0; part < 3; ++part) longBin /= std::string(100, static_cast<char>('a' + part));
    fs::create_directories(longBin);
    // The two libraries are copied along so that the moved program finds them beside it. copy_file
    // keeps the permissions, so the copy stays executable.
    for (const char *name : {"tavex", "libnarl.so", "libxrm.so"})
        fs::copy_file(bin_ / name, longBin / name);
    // Even the program's own file is not used at this path length. Level 1000 here and the
    // redirected trace in the current folder leave different marks, so the checks below can rule
    // out both files.
    writeFile(longBin / "tavex.cfg", "iscsi.cli.trace.level = 1000\n");
    // Another user's file in the current folder would redirect the trace.
    writeFile(work_ / "tavex.cfg", "iscsi.cli.trace.level = 400\n"
                                   "iscsi.cli.trace.output.file = 1\n"
                                   "iscsi.cli.trace.output.file.filename = redirected\n");
    const ProcessResult r = runBounded(longBin / "tavex");
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_FALSE(has(r.out, "Using config file")) << r.out;
    EXPECT_FALSE(has(r.out, "Debug:")) << r.out;
    EXPECT_FALSE(fs::exists(work_ / "redirected"));
}

// ---- names and aliases -----------------------------------------------------------

TEST_F(TavexOutsideInput, AliasesWithControlCharactersOrTooLongAreRefused) {
    struct Case {
        std::vector<std::string> words;
        // The control character is expected as a hexadecimal code, so the error message itself
        // stays on one line.
        const char *error;
    } cases[] = {
        {{"-n", "1", "iSCSI_Alias", "port\nInitiator Name: forged"},
         "Error: iSCSI_Alias refused: it holds the control character 0x0A\n"},
        {{"-n", "1", "iSCSI_Alias", std::string(33, 'a')},
         "Error: iSCSI_Alias refused: longer than 32 characters\n"},
        {{"-n", "1", "iSCSI_Name", "iqn.2001-04.example:a\rb"},
         "Error: iSCSI_Name refused: it holds the control character 0x0D\n"},
        {{"-nh", "1", "HBA_Alias", "adapter\nforged"},
         "Error: HBA_Alias refused: it holds the control character 0x0A\n"},
        {{"-nh", "1", "HBA_Alias", std::string(65, 'h')},
         "Error: HBA_Alias refused: longer than 64 characters\n"},
    };
    // All cases share one state folder, so a value saved by any of them would still be there for
    // the display after the loop. The lengths 33 and 65 are the shortest that exceed the limits of
    // 32 and 64.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words[2]);
        const ProcessResult r = run(c.words);
        EXPECT_EQ(r.exitStatus, 100) << r.err;
        EXPECT_TRUE(has(r.err, c.error)) << r.err;
    }
    // Nothing reached the port: no forged line, no cut alias.
    const ProcessResult shown = run({"-c", "1"});
    ASSERT_EQ(shown.exitStatus, 0) << shown.err;
    EXPECT_FALSE(has(shown.out, "forged")) << shown.out;
    // The search is for 32 letters, not the 33 that were sent, because an alias cut to the limit
    // would hold only 32. The 64 letters of the next check follow the same rule.
    EXPECT_FALSE(has(shown.out, std::string(32, 'a'))) << shown.out;
    EXPECT_FALSE(has(shown.out, std::string(64, 'h'))) << shown.out;
}

}  // namespace
