// End-to-end: the built tavex program, installed into a private folder with
// its libraries, started from another folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/run_process.h"
#include "support/tavex_install.h"

namespace fs = std::filesystem;
using testsupport::ProcessResult;
using testsupport::readFile;
using testsupport::runProcess;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Runs the built tavex as a child process and judges it by its exit status, its two output streams
// and the files it leaves. The fixture owns one installation, and gtest builds a new fixture for
// each TEST_F, so config and state written by one test don't reach the next. A test sets up config
// or damaged files first and runs the program afterwards, because each run is a separate process
// that reads them at start. The last test needs no installation and inspects the symbol table of
// the library instead.
class TavexInstall : public ::testing::Test {
protected:
    ProcessResult run(std::vector<std::string> words = {"--version"}) {
        return tavex_.run(std::move(words));
    }
    void writeConfig(const std::string &text) { writeFile(bin_ / "tavex.cfg", text); }

    testsupport::TavexInstallation tavex_;
    // These references point into tavex_, so tavex_ must stay declared above them: members are
    // initialised in declaration order.
    const fs::path &root_ = tavex_.root();
    const fs::path &bin_ = tavex_.bin();
    const fs::path &work_ = tavex_.work();
};

TEST_F(TavexInstall, PrintsTheVersionRecordAndSucceedsWithoutConfig) {
    const ProcessResult r = run();
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_NE(r.out.find("Product name               : Lumacrest iSCSI HBA CLI\n"), std::string::npos);
    EXPECT_NE(r.out.find("Library version            : 00.00.04\n"), std::string::npos);
    EXPECT_NE(r.out.find("Program version            : 2.5.00.10\n"), std::string::npos);
    EXPECT_NE(r.out.find("Management library version : "), std::string::npos);
    EXPECT_NE(r.out.find("Status                     : Success\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Using config file"), std::string::npos);
    EXPECT_EQ(r.err, "");
}

TEST_F(TavexInstall, FindsAndAppliesTheConfigBesideTheExecutable) {
    // The trailing remark is part of the test: the value must still be read as 400.
    writeConfig("iscsi.cli.trace.level = 400 # show entry traces\n");
    const ProcessResult r = run();
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    const std::string cfgPath = (bin_ / "tavex.cfg").string();
    EXPECT_NE(r.out.find("Using config file: " + cfgPath + "\n"), std::string::npos) << r.out;
    // Level 400 now passes: the second start banner appears as a debug line.
    EXPECT_NE(r.out.find("Debug: *** NARL RUN START 1 ***\n"), std::string::npos) << r.out;
}

TEST_F(TavexInstall, BadConfigLinesWarnButNeverStopStartUp) {
    // The lines cover an unknown key, a rejected value, a key in the wrong case, 600 characters
    // without an equals sign, raw non-text bytes and a number followed by a letter. The count 6
    // takes in the final newline of the byte string.
    writeConfig(std::string("no.such.key = 1\n") +
                "iscsi.cli.clear.screen = yes\n"
                "ISCSI.CLI.TRACE.LEVEL = 400\n" +
                std::string(600, 'x') + "\n" +
                std::string("\x01\x02\xff=\xfe\n", 6) + "iscsi.cli.trace.level=12x\n");
    const ProcessResult r = run();
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // Warnings are required just for the four readable keys; the long line and the raw bytes need
    // only leave start-up unharmed.
    for (const char *key : {"no.such.key", "iscsi.cli.clear.screen", "ISCSI.CLI.TRACE.LEVEL",
                            "iscsi.cli.trace.level"}) {
        EXPECT_NE(r.out.find(std::string("Warning: Suspected value for tag: \"") + key + "\"\n"),
                  std::string::npos)
            << key << "\n"
            << r.out;
    }
    EXPECT_NE(r.out.find("Status                     : Success\n"), std::string::npos);
}

TEST_F(TavexInstall, AConfigThatIsAFolderIsIgnored) {
    fs::create_directory(bin_ / "tavex.cfg");
    const ProcessResult r = run();
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out.find("Using config file"), std::string::npos);
}

TEST_F(TavexInstall, SilentConfigKeysStillLeaveResultsOnTheConsole) {
    // Level 1000 lets debug lines through, so their absence below comes from the console key and
    // not from the level.
    writeConfig("iscsi.cli.trace.output.console = 0\niscsi.cli.trace.level = 1000\n");
    const ProcessResult r = run();
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out.find("Debug:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Status                     : Success\n"), std::string::npos);
}

TEST_F(TavexInstall, ATraceFileThatCannotBeOpenedFailsInitialisation) {
    // The folder is never created, so the open fails even for root, whom file permissions would
    // not stop.
    writeConfig("iscsi.cli.trace.output.file = 1\n"
                "iscsi.cli.trace.output.file.filename = " +
                (root_ / "missing-folder" / "tavex.trace").string() + "\n");
    const ProcessResult r = run();
    // A parent sees only the low eight bits of an exit status, so an unreduced 516 would arrive as
    // 4.
    EXPECT_EQ(r.exitStatus, 216);  // 516, the library-level code, minus 300
    EXPECT_NE(r.err.find("Error: Unable to open file: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tavex: status 516: Unable to initialize library.\n"), std::string::npos)
        << r.err;
}

TEST_F(TavexInstall, WritesAndRotatesTheTraceFile) {
    writeConfig("iscsi.cli.trace.output.file = 1\n"
                "iscsi.cli.trace.level = 1000\n"
                "iscsi.cli.trace.output.console = 0\n"
                "iscsi.cli.trace.output.file.maxsize = 120\n"
                "iscsi.cli.trace.output.file.archive.filename.extension = old\n");
    const ProcessResult r = run();
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // The config gives no file name, so the default one is expected in the working folder. Both
    // checks are ASSERTs because the file size call below throws on a missing file.
    ASSERT_TRUE(fs::exists(work_ / "tavex.trace"));
    ASSERT_TRUE(fs::exists(work_ / "tavex.trace.old"));
    EXPECT_NE(readFile(work_ / "tavex.trace.old").find("Debug: "), std::string::npos);
    EXPECT_LT(fs::file_size(work_ / "tavex.trace"), 120u + 10240u);
}

// A management library that cannot start (its state or its host
// description unusable) is an error of its own: the library's text, which
// names the file, and status 102, never "No HBAs Detected" (172).
TEST_F(TavexInstall, ManagementLibraryThatCannotStartGivesItsTextAnd102) {
    const fs::path badJson = root_ / "bad.json";
    writeFile(badJson, "{\"adapters\": [");
    const fs::path folder = root_ / "hosts-folder";
    fs::create_directory(folder);
    const fs::path stateFile = tavex_.stateDir() / "flash.db";
    // In damage, NULL and the empty string differ: NULL leaves the state alone, while the empty
    // string cuts the state file to zero bytes.
    const struct {
        const char *name;
        std::map<std::string, std::string> env;
        const char *damage;  // written over the state file once it exists; NULL: none
        std::string named;   // the file the error line names
    } cases[] = {
        {"host description that is no JSON", {{"XRM_HOST_FILE", badJson.string()}}, nullptr,
         badJson.string()},
        {"host file that is a folder", {{"XRM_HOST_FILE", folder.string()}}, nullptr,
         folder.string()},
        {"damaged state file", {}, "damaged", stateFile.string()},
        {"empty state file", {}, "", stateFile.string()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.damage != nullptr) {
            // Clears what an earlier case left: the damaged file of the third case would make the
            // set-up run of the fourth fail.
            fs::remove_all(tavex_.stateDir());
            ASSERT_EQ(tavex_.run({"-i"}).exitStatus, 0);  // the state exists
            // These are SQLite's side files; a leftover log could supply pages that hide the
            // damage. Removing an absent file is no error.
            for (const char *suffix : {"-wal", "-shm"}) fs::remove(stateFile.string() + suffix);
            // The text of damage is only a switch: "damaged" writes 8192 bytes of 0x5a, not the
            // word itself.
            writeFile(stateFile, *c.damage != '\0' ? std::string(8192, '\x5a') : std::string());
        }
        const ProcessResult r = tavex_.run({"-i"}, c.env);
        EXPECT_EQ(r.exitStatus, 102) << r.out << r.err;
        const size_t error = r.err.find("Error: ");
        ASSERT_NE(error, std::string::npos) << r.err;
        // Cuts out the one error line, so a path printed elsewhere in the stream can't satisfy the
        // check. Without a newline, substr stops at the end of the text.
        const std::string errorLine = r.err.substr(error, r.err.find('\n', error) - error);
        EXPECT_NE(errorLine.find(c.named), std::string::npos) << errorLine;
        EXPECT_NE(r.err.find("tavex: adapter discovery failed: A call to the XRM Library "
                             "failed.\n"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("tavex: status 102: A call to the XRM Library failed.\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ((r.out + r.err).find("No HBAs Detected"), std::string::npos) << r.out << r.err;
        EXPECT_EQ(r.out.find("Loading iSCSI Instance"), std::string::npos) << r.out;
    }
}

// A saved change is in the state file itself once tavex has ended: the file
// alone, copied into another state folder, brings it back.
TEST_F(TavexInstall, TheStateFileAloneHoldsEverySavedChange) {
    if (geteuid() != 0) GTEST_SKIP() << "saving needs an administrator";
    const ProcessResult saved = run({"-n", "0", "KeepAliveTO", "111"});
    ASSERT_EQ(saved.exitStatus, 0) << saved.out << saved.err;

    const fs::path copy = root_ / "copied-state";
    fs::create_directory(copy);
    // The side files are left behind on purpose: a change still sitting in the write-ahead log
    // would be missing from the copy.
    fs::copy_file(tavex_.stateDir() / "flash.db", copy / "flash.db");
    const ProcessResult shown = tavex_.run({"-c", "0"}, {{"XRM_STATE_DIR", copy.string()}});
    ASSERT_EQ(shown.exitStatus, 0) << shown.out << shown.err;
    EXPECT_NE(shown.out.find("111"), std::string::npos) << shown.out;
    const ProcessResult original = run({"-c", "0"});
    // Finding 111 shows the saved value; equal output shows that the other settings came across
    // too.
    EXPECT_EQ(shown.out, original.out);
}

TEST(TavexLibrary, ExportsOnlyNarlFunctions) {
    const fs::path lib = NARL_NARL_LIBRARY;
    TempDir tmp;
    // Undefined symbols are left out because imports from other libraries would fail the prefix
    // check.
    const ProcessResult r =
        runProcess({"/usr/bin/nm", "-D", "--defined-only", lib.string()}, tmp.path());
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    int exported = 0;
    while (std::getline(lines, line)) {
        const std::string name = line.substr(line.rfind(' ') + 1);
        // With 16-digit addresses, as in "0000000000001139 T narl_x", index 16 is a space, 17 the
        // type letter and 19 the start of the name. A shorter line yields '?' and fails below.
        const char type = line.size() > 17 ? line[17] : '?';
        EXPECT_EQ(name.rfind("narl_", 0), 0u) << line;
        // T marks a global code symbol, so exported data or weak symbols fail even with the right
        // prefix.
        EXPECT_EQ(type, 'T') << line;
        ++exported;
    }
    // An empty listing would otherwise pass, since the loop would check nothing.
    EXPECT_GT(exported, 0);
}

}  // namespace
