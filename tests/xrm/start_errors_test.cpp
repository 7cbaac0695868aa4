// Every way the library's start can fail comes with a text that names the
// file and the reason: host files that are no description (a folder, a
// device, a FIFO, too large, unreadable), state folders and files the
// process may not use, and full or read-only disks.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <fstream>

#include "xrm_test_support.h"

namespace {

using xrmtest::ChildSkip;
using xrmtest::XrmTest;

// A failed open or write is not reported here, so callers notice it only in the step that follows.
// The bytes are buffered and go out when the stream is destroyed on return. For a short text that
// is a single write, which the id map files under /proc need.
void writeFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class StartErrorsTest : public XrmTest {
protected:
    // The start through XRIXRMAPIInit and through the first call on a port
    // fail with the status, and the text names the file and the reason.
    void expectStartFails(XRMGT_STATUS expected, const std::string &file,
                          const std::string &reason) {
        XRMGT_INIT_PARAMS params{};
        // A failed init must not leave the library half started: the first call on a port, made
        // right after it, has to fail with the same status. The text is read after both calls, so
        // it is the one left standing after the second failure.
        EXPECT_EQ(XRIXRMAPIInit(&params), expected);
        XRMGT_HANDLE h = 0;
        EXPECT_EQ(XROpenDeviceiSCSI(0, &h), expected);
        const std::string text = XRGetErrorStringiSCSI(expected);
        EXPECT_NE(text.find(file), std::string::npos) << text;
        EXPECT_NE(text.find(reason), std::string::npos) << text;
    }

    // The test folder, open to the ordinary user of inChild.
    void openToEveryone() const {
        // The mode of dir_ itself changes, not that of its contents. A user without search
        // permission here could reach nothing below it, and each case would fail for the wrong
        // reason.
        std::filesystem::permissions(dir_, std::filesystem::perms::all);
    }
};

// A description of 1 MiB exactly: the largest the library reads.
std::string descriptionOfSize(size_t size) {
    // The caller picks the size. JSON allows trailing white space, so the padding changes the
    // length and not the meaning; a size below the length of the text would cut the description
    // itself.
    std::string text = R"({"adapters": [{"family": "7330"}]})";
    text.resize(size, ' ');
    return text;
}

TEST_F(StartErrorsTest, HostFileThatIsNoDescriptionIsRefusedWithoutBlocking) {
    const std::string folder = (dir_ / "a-folder").string();
    std::filesystem::create_directory(folder);
    const std::string fifo = (dir_ / "a-fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // nobody writes to it: opening must not wait
    const std::string large = (dir_ / "large.json").string();
    // One byte over the limit: 1024 * 1024 + 1 = 1048577, the number the expected reason quotes.
    writeFile(large, descriptionOfSize(1024 * 1024 + 1));
    const std::string broken = (dir_ / "broken.json").string();
    // The text ends inside the first adapter, so the file reads well and it is the parsing that
    // fails.
    writeFile(broken, R"({"adapters": [{"family": "7330",)");
    const struct {
        std::string file;
        const char *reason;
    } cases[] = {
        {folder, "is a folder, not a file"},
        {"/dev/zero", "is a device, not a file"},
        {fifo, "is a FIFO, not a file"},
        {large, "is larger than 1024 KiB (1048577 bytes)"},
        {(dir_ / "missing.json").string(), "cannot be read: No such file or directory"},
        {broken, "Invalid host description"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        xrm::control::useHostFile(c.file);
        expectStartFails(XRMGT_INVALID_REGISTRY_SETTING, c.file, c.reason);
        // The description has to be refused before the state is touched, or a bad host file would
        // leave a state behind.
        EXPECT_FALSE(std::filesystem::exists(stateFile())) << "no state made";
    }

    // The other side of the limit: 1048576 bytes are accepted. The start also has to succeed after
    // all the refusals above in the same process, so a failed start must not stick.
    const std::string largest = (dir_ / "largest.json").string();
    writeFile(largest, descriptionOfSize(1024 * 1024));
    xrm::control::useHostFile(largest);
    open(0);
}

TEST_F(StartErrorsTest, StateThisUserMayNotUseIsAClearError) {
    openToEveryone();
    // A folder the user may not write into, a state file it may not read,
    // and one it may read but not write.
    const std::filesystem::path locked = dir_ / "locked";
    std::filesystem::create_directory(locked);
    using std::filesystem::perms;
    // Mode 0555: the folder can be listed and entered, but nothing can be created in it.
    std::filesystem::permissions(locked, perms::owner_read | perms::owner_exec | perms::group_read |
                                             perms::group_exec | perms::others_read |
                                             perms::others_exec);
    const std::filesystem::path unreadable = dir_ / "unreadable";
    const std::filesystem::path readOnly = dir_ / "read-only";
    // Both folders first get a real state, and the library is restarted before any mode changes.
    // The folders are then opened wide because the library makes them for their owner alone; only
    // the mode of flash.db is left to cause the failure.
    for (const auto &folder : {unreadable, readOnly}) {
        xrm::control::useStateDir(folder.string());
        open(0);
        restartProcess();
        std::filesystem::permissions(folder, std::filesystem::perms::all);
    }
    std::filesystem::permissions(unreadable / "flash.db", perms::none);
    std::filesystem::permissions(readOnly / "flash.db",
                                 perms::owner_read | perms::group_read | perms::others_read);
    // The first two cases differ in the step that fails: locked/state cannot be made as a folder,
    // while locked exists and flash.db cannot be created in it.
    const struct {
        std::filesystem::path stateDir;
        std::string file;
        const char *reason;
    } cases[] = {
        {locked / "state", (locked / "state").string(), "Permission denied"},
        {locked, (locked / "flash.db").string(), "cannot be created (Permission denied)"},
        {unreadable, (unreadable / "flash.db").string(), "cannot be read (Permission denied)"},
        {readOnly, (readOnly / "flash.db").string(), "read-only"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        xrm::control::useStateDir(c.stateDir.string());
        const xrmtest::ChildReport report = xrmtest::inChild(true, [&] {
            XRMGT_HANDLE h = 0;
            return xrmtest::statusAndText(XROpenDeviceiSCSI(0, &h));
        });
        // Tested before ran, so a machine that cannot provide the child's setting skips instead of
        // failing. The skip returns from the whole test, leaving out the remaining cases.
        if (report.skipped) GTEST_SKIP() << report.text;
        ASSERT_TRUE(report.ran) << report.text;
        EXPECT_NE(report.text.find("0x20000078 Persistent storage error: "), std::string::npos)
            << report.text;
        EXPECT_NE(report.text.find(c.file), std::string::npos) << report.text;
        EXPECT_NE(report.text.find(c.reason), std::string::npos) << report.text;
    }
}

// A small disk of its own for the child: a private mount of a size-limited
// memory file system at folder (in a user namespace when the tests do not
// run as the superuser).
void mountSmallDisk(const std::filesystem::path &folder) {
    std::filesystem::create_directories(folder);
    // Read before unshare: inside a new user namespace without a map, both calls would return the
    // overflow id instead of the real one.
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) throw ChildSkip{"no user namespace"};
        // The kernel refuses a gid_map from an unprivileged process until setgroups is denied, so
        // this comes before the group map.
        writeFile("/proc/self/setgroups", "deny");
        // For user 1000 the line is "0 1000 1": id 0 inside stands for 1000 outside, for a range
        // of one id.
        writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    } else if (unshare(CLONE_NEWNS) != 0) {
        throw ChildSkip{"no mount namespace"};
    }
    // Propagation is turned off first, for the whole tree, since on a shared mount the small disk
    // could also appear outside the namespace. If that fails, the second mount is not tried.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") != 0) {
        throw ChildSkip{"cannot mount a small disk"};
    }
}

void fillDisk(const std::filesystem::path &file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw ChildSkip{"cannot fill the disk"};
    const std::string block(4096, 'x');
    // Ends at the first write that returns 0 or an error, which on a full disk is ENOSPC. At most
    // 256 blocks of 4096 bytes fit into 1 MiB. The file stays after the close and keeps the room
    // taken.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
}

// The first failing status is returned and the later calls are skipped. The handle stays open on
// return, which matters to the read-only test: closing the last one would copy the log into the
// state file.
XRMGT_STATUS writeAddress(uint8_t last) {
    XRMGT_HANDLE h = 0;
    INITFW image{};
    XRMGT_STATUS status = XROpenDeviceiSCSI(0, &h);
    if (status == XRMGT_NONE) status = XRGetInitFW(h, &image);
    image.IPAddr.IPAddress[3] = last;
    if (status == XRMGT_NONE) status = XRSetInitFW(h, &image);
    return status;
}

TEST_F(StartErrorsTest, FullDiskIsAClearError) {
    const std::filesystem::path disk = dir_ / "disk";
    const xrmtest::ChildReport report = xrmtest::inChild(false, [&] {
        mountSmallDisk(disk);
        xrm::control::useStateDir((disk / "state").string());
        // The state has to exist before the disk fills up. The later write uses 41, so that it is
        // a real change to the state.
        if (writeAddress(40) != XRMGT_NONE) return std::string("no state on the small disk");
        fillDisk(disk / "filler");
        // A change of a running state, then the start of a new one.
        std::string texts = xrmtest::statusAndText(writeAddress(41)) + "\n";
        xrm::control::useStateDir((disk / "new").string());
        XRMGT_HANDLE h = 0;
        return texts + xrmtest::statusAndText(XROpenDeviceiSCSI(0, &h));
    });
    if (report.skipped) GTEST_SKIP() << report.text;
    ASSERT_TRUE(report.ran) << report.text;
    // The child's two texts are split at the first newline, so the first must not contain one
    // itself.
    const std::string running = report.text.substr(0, report.text.find('\n'));
    const std::string fresh = report.text.substr(report.text.find('\n') + 1);
    for (const auto &[text, file] : {std::pair{running, disk / "state" / "flash.db"},
                                     std::pair{fresh, disk / "new" / "flash.db"}}) {
        EXPECT_NE(text.find("0x20000078 Persistent storage error: the state file " + file.string() +
                            " cannot be written: there is no room, the disk is full"),
                  std::string::npos)
            << text;
    }
}

TEST_F(StartErrorsTest, ReadOnlyDiskIsAClearError) {
    const std::filesystem::path disk = dir_ / "disk";
    const xrmtest::ChildReport report = xrmtest::inChild(false, [&] {
        mountSmallDisk(disk);
        // A state the library left in order, and one a process left with
        // its log (killed before it could copy it).
        xrm::control::useStateDir((disk / "settled").string());
        if (writeAddress(40) != XRMGT_NONE) return std::string("no settled state");
        xrm::control::useStateDir((disk / "with-log").string());
        const pid_t writer = fork();
        // _exit skips the exit handlers, and no handle was closed, so the change to 41 stays in
        // the log.
        if (writer == 0) _exit(writeAddress(41) == XRMGT_NONE ? 0 : 1);
        int status = 0;
        if (waitpid(writer, &status, 0) != writer || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            return std::string("no state with its log");
        }
        // SQLite needs this index file to read a log and rebuilds it when absent. On a read-only
        // disk it cannot, which is what makes this state impossible to open; the removal must
        // therefore precede the remount.
        std::filesystem::remove(disk / "with-log" / "flash.db-shm");
        // A remount to read-only fails as busy while a file on the disk is open for writing, so
        // the library lets go of its state first.
        xrm::control::restart();
        if (mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            throw ChildSkip{"cannot make the small disk read-only"};
        }
        std::string texts;
        // The results are matched by position, so this order must be that of the expected table
        // below.
        for (const char *folder : {"settled", "with-log", "new"}) {
            xrm::control::useStateDir((disk / folder).string());
            XRMGT_HANDLE h = 0;
            texts += xrmtest::statusAndText(XROpenDeviceiSCSI(0, &h)) + "\n";
        }
        return texts;
    });
    if (report.skipped) GTEST_SKIP() << report.text;
    ASSERT_TRUE(report.ran) << report.text;
    const struct {
        std::filesystem::path file;
        std::string reason;
    } expected[] = {
        {disk / "settled" / "flash.db", "cannot be written: the file, its folder or its disk is "
                                        "read-only"},
        {disk / "with-log" / "flash.db", "cannot be opened: it, its log or its folder cannot be "
                                         "reached or created"},
        {disk / "new", "cannot create " + (disk / "new").string() + ": Read-only file system"},
    };
    // Each result ends with a newline, the last one too. With the first newline at 90, the first
    // text is bytes 0 to 89 and the next starts at 91.
    size_t start = 0;
    for (const auto &e : expected) {
        const size_t end = report.text.find('\n', start);
        const std::string text = report.text.substr(start, end - start);
        start = end + 1;
        EXPECT_NE(text.find("0x20000078 Persistent storage error: "), std::string::npos) << text;
        EXPECT_NE(text.find(e.file.string()), std::string::npos) << text;
        EXPECT_NE(text.find(e.reason), std::string::npos) << text;
    }
}

}  // namespace
