// Reads of a port's records come from the process's image of them: a read
// must still show every change another connection committed before it
// began, a write based on an older read must still be refused, and a
// process that only reads leaves the state file as it found it and does not
// wait for another process's write.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "xrm_test_support.h"

namespace {

using xrmtest::v;
using xrmtest::readAll;
using xrmtest::XrmTest;

// A connection of its own to the state file, outside the library; it keeps
// the log as the library does (no copy or removal when it closes).
class OtherConnection {
public:
    explicit OtherConnection(const std::string &path) {
        EXPECT_EQ(v(sqlite3_open(path.c_str(), &db_)), SQLITE_OK);
        int keep = 1;
        sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_busy_timeout(db_, 10000);
    }
    ~OtherConnection() { sqlite3_close(db_); }
    OtherConnection(const OtherConnection &) = delete;
    OtherConnection &operator=(const OtherConnection &) = delete;

    void exec(const std::string &sql) {
        EXPECT_EQ(v(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr)), SQLITE_OK)
            << sql << ": " << sqlite3_errmsg(db_);
    }
    // Changes the last byte of the flash image's IPv4 address of a port, as
    // a write of the library would (the record and its generation).
    void changeAddress(uint32_t instance, uint8_t last, bool commit = true) {
        const std::string where = " WHERE scope=0 AND owner=" + std::to_string(instance) +
                                  " AND kind='initfw'";
        exec("BEGIN IMMEDIATE");
        INITFW image{};
        sqlite3_stmt *stmt = nullptr;
        const std::string select = "SELECT data FROM record" + where + " AND area=0";
        ASSERT_EQ(v(sqlite3_prepare_v2(db_, select.c_str(), -1, &stmt, nullptr)), SQLITE_OK);
        ASSERT_EQ(v(sqlite3_step(stmt)), SQLITE_ROW);
        ASSERT_EQ(static_cast<size_t>(sqlite3_column_bytes(stmt, 0)), sizeof image);
        std::memcpy(&image, sqlite3_column_blob(stmt, 0), sizeof image);
        sqlite3_finalize(stmt);
        image.IPAddr.IPAddress[3] = last;
        const std::string update = "UPDATE record SET data=?1" + where + " AND area=0";
        ASSERT_EQ(v(sqlite3_prepare_v2(db_, update.c_str(), -1, &stmt, nullptr)), SQLITE_OK);
        sqlite3_bind_blob(stmt, 1, &image, sizeof image, SQLITE_TRANSIENT);
        EXPECT_EQ(v(sqlite3_step(stmt)), SQLITE_DONE);
        sqlite3_finalize(stmt);
        exec("UPDATE generation SET value=value+1" + where);
        if (commit) exec("COMMIT");
    }

private:
    sqlite3 *db_ = nullptr;
};

class RecordImageTest : public XrmTest {
protected:
    std::string address(XRMGT_HANDLE h) { return xrmtest::ipText(initFW(h).IPAddr); }
};

// A state whose last writer was killed with commits in its log, then left
// by a connection that switched the file back to the rollback journal but
// kept the log (as a process that dies while it leaves the log, or one that
// keeps its log without emptying it, does): SQLite still reads through the
// log, whatever the file's header says.
void leaveLogBehindARollbackHeader(const std::string &path) {
    const pid_t writer = fork();
    if (writer == 0) {
        XRMGT_HANDLE h = 0;
        INITFW image{};
        if (XROpenDeviceiSCSI(1, &h) != XRMGT_NONE || XRGetInitFW(h, &image) != XRMGT_NONE) {
            _exit(2);
        }
        image.DeviceInfo.keepAliveTimeout = 21;
        _exit(XRSetInitFW(h, &image) == XRMGT_NONE ? 0 : 3);  // no copy of the log
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    sqlite3 *leaving = nullptr;
    ASSERT_EQ(v(sqlite3_open(path.c_str(), &leaving)), SQLITE_OK);
    int keep = 1;
    sqlite3_file_control(leaving, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
    // A read first, so that the connection knows the file is in its log.
    EXPECT_EQ(v(sqlite3_exec(leaving, "SELECT count(*) FROM record; PRAGMA journal_mode=DELETE",
                             nullptr, nullptr, nullptr)),
              SQLITE_OK);
    sqlite3_close(leaving);
    ASSERT_EQ(readAll(path)[18], 1) << "the header says rollback journal";
    ASSERT_GT(std::filesystem::file_size(path + "-wal"), 0u) << "the log is still there";
}

// However the state was left, a read after another connection's commit
// shows it, through every handle, and a handle that read before it cannot
// write over it.
TEST_F(RecordImageTest, ReadSeesWhatAnotherConnectionCommitted) {
    const struct {
        const char *what;
        bool thisProcessWritesFirst;
        bool logBehindARollbackHeader;
    } cases[] = {
        {"state at rest (rollback journal)", false, false},
        {"state in its log (this process wrote first)", true, false},
        {"log left behind a rollback header", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        open(0);
        restartProcess();  // the state exists and was left in order
        if (c.logBehindARollbackHeader) leaveLogBehindARollbackHeader(stateFile());

        const XRMGT_HANDLE reader = open(0);
        const XRMGT_HANDLE stale = open(0);
        EXPECT_EQ(address(reader), "192.0.2.10");
        const int factoryKeepAlive = v(initFW(reader).DeviceInfo.keepAliveTimeout);
        INITFW staleImage = initFW(stale);
        if (c.thisProcessWritesFirst) {
            INITFW image = initFW(reader);
            image.DeviceInfo.keepAliveTimeout = 55;
            ASSERT_EQ(XRSetInitFW(reader, &image), XRMGT_NONE);
            EXPECT_EQ(v(initFW(reader).DeviceInfo.keepAliveTimeout), 55);
            staleImage = initFW(stale);
        }

        OtherConnection(stateFile()).changeAddress(0, 77);
        EXPECT_EQ(address(reader), "192.0.2.77");
        EXPECT_EQ(v(initFW(reader).DeviceInfo.keepAliveTimeout),
                  c.thisProcessWritesFirst ? 55 : factoryKeepAlive)
            << "this process's own change kept";
        EXPECT_EQ(XRSetInitFW(stale, &staleImage), XRMGT_DEVICE_BUSY)
            << "a write based on the read before the other commit";
        EXPECT_EQ(address(stale), "192.0.2.77");

        // A second commit of the other connection, after this process read
        // the first one.
        OtherConnection(stateFile()).changeAddress(0, 78);
        EXPECT_EQ(address(open(0)), "192.0.2.78") << "a new handle";
        EXPECT_EQ(address(reader), "192.0.2.78");
        if (c.logBehindARollbackHeader) {
            EXPECT_EQ(v(initFW(open(1)).DeviceInfo.keepAliveTimeout), 21)
                << "the killed writer's commit, read through the log";
        }

        // The state this process leaves is in order: in the rollback journal,
        // its log empty, holding every commit.
        restartProcess();
        EXPECT_EQ(readAll(stateFile())[18], 1);
        const std::string log = stateFile() + "-wal";
        EXPECT_TRUE(!std::filesystem::exists(log) || std::filesystem::file_size(log) == 0);
        EXPECT_EQ(address(open(0)), "192.0.2.78");
    }
}

// The start reads under the shared lock: while another connection holds
// the write lock with a change not yet committed, the library starts and
// reads the state as committed, then sees the change once it is.
TEST_F(RecordImageTest, StartDoesNotWaitForAnotherWriter) {
    open(0);
    restartProcess();
    OtherConnection other(stateFile());
    other.changeAddress(0, 91, false);
    const XRMGT_HANDLE h = open(0);
    EXPECT_EQ(address(h), "192.0.2.10") << "the committed state";
    other.exec("COMMIT");
    EXPECT_EQ(address(h), "192.0.2.91");
}

// A process that only reads (discovery and displays) does not write the
// state file: it stays in the rollback journal, with no journal or log
// written beside it, and keeps every byte.
TEST_F(RecordImageTest, ProcessThatOnlyReadsLeavesTheStateFileAsItIs) {
    open(0);
    restartProcess();
    const std::string before = readAll(stateFile());
    ASSERT_EQ(before.size() > 19 ? before[18] : 0, 1) << "the state at rest";
    for (uint32_t instance = 0; instance < 4; ++instance) {
        const XRMGT_HANDLE h = open(instance);
        initFW(h);
        portal(h);
        HBALEVELPARAMS level{};
        XRGetHBALevelParams(h, &level);
        BOOTCODEDATA boot{};
        EXPECT_EQ(XRGetBootcodeInfo(h, &boot), XRMGT_NONE);
        EXPECT_EQ(readAll(stateFile())[18], 1) << "still in the rollback journal";
        EXPECT_EQ(XRCloseDeviceiSCSI(h), XRMGT_NONE);
    }
    EXPECT_FALSE(std::filesystem::exists(stateFile() + "-journal"));
    restartProcess();
    EXPECT_EQ(readAll(stateFile()), before);
    const std::string log = stateFile() + "-wal";
    EXPECT_TRUE(!std::filesystem::exists(log) || std::filesystem::file_size(log) == 0);
}

}  // namespace
