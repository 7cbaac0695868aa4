// The state file: a damaged state or one of another description is refused
// with a clear error and left untouched; two processes writing at once lose
// nothing; the file itself holds the state once a process is done with it,
// and a file that lost its state is never taken for a new one.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "xrm_test_support.h"

namespace {

using xrmtest::readAll;
using xrmtest::XrmTest;

void writeAll(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The port's image as the state file alone holds it (its log not read).
INITFW imageInTheFileAlone(const std::string &path, uint32_t instance) {
    INITFW image{};
    sqlite3 *db = nullptr;
    const std::string uri = "file:" + path + "?immutable=1";
    EXPECT_EQ(xrmtest::v(sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                         nullptr)),
              SQLITE_OK);
    sqlite3_stmt *stmt = nullptr;
    const std::string query = "SELECT data FROM record WHERE kind='initfw' AND area=0 AND owner=" +
                              std::to_string(instance);
    if (sqlite3_prepare_v2(db, query.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_bytes(stmt, 0) == sizeof image) {
        std::memcpy(&image, sqlite3_column_blob(stmt, 0), sizeof image);
    } else {
        ADD_FAILURE() << "no image of port " << instance << " in " << path << ": "
                      << sqlite3_errmsg(db);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return image;
}

std::string sqlText(const std::string &path, const std::string &query) {
    sqlite3 *db = nullptr;
    std::string text;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, query.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        const unsigned char *value = sqlite3_column_text(stmt, 0);
        text = value != nullptr ? reinterpret_cast<const char *>(value) : "";
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return text;
}

void sql(const std::string &path, const std::string &statement) {
    sqlite3 *db = nullptr;
    ASSERT_EQ(xrmtest::v(sqlite3_open(path.c_str(), &db)), SQLITE_OK);
    ASSERT_EQ(xrmtest::v(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr)), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// As sql(), for a state in its log: the connection leaves the log as the
// library does (no copy or removal when it closes).
void sqlKeepingLog(const std::string &path, const std::string &statement) {
    sqlite3 *db = nullptr;
    ASSERT_EQ(xrmtest::v(sqlite3_open(path.c_str(), &db)), SQLITE_OK);
    int keep = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    ASSERT_EQ(xrmtest::v(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr)), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

class StateIntegrityTest : public XrmTest {
protected:
    // Creates the state with one saved change, then closes it.
    void makeState() {
        INITFW image = initFW(open(0));
        image.IPAddr.IPAddress[3] = 42;
        ASSERT_EQ(XRSetInitFW(open(0), &image), XRMGT_NONE);
        restartProcess();
    }

    // Every use of a refused state fails with the same clear error, and the
    // state file keeps its bytes.
    void expectRefused(const std::string &textPart) { expectRefusedAt(stateFile(), textPart); }
    void expectRefusedAt(const std::string &file, const std::string &textPart) {
        const std::string before = readAll(file);
        XRMGT_INIT_PARAMS params{};
        const XRMGT_STATUS status = XRIXRMAPIInit(&params);
        EXPECT_EQ(status, XRMGT_PERSISTENT_STORAGE_ERROR);
        const std::string text = XRGetErrorStringiSCSI(status);
        EXPECT_NE(text.find(file), std::string::npos) << text;
        EXPECT_NE(text.find(textPart), std::string::npos) << text;
        XRMGT_HANDLE h = 0;
        EXPECT_EQ(XROpenDeviceiSCSI(0, &h), XRMGT_PERSISTENT_STORAGE_ERROR);
        restartProcess();
        EXPECT_EQ(XROpenDeviceiSCSI(0, &h), XRMGT_PERSISTENT_STORAGE_ERROR) << "no silent reset";
        EXPECT_EQ(readAll(file), before);
    }
    void removeLog() {
        std::filesystem::remove(stateFile() + "-wal");
        std::filesystem::remove(stateFile() + "-shm");
    }

    // A flash entry of port 0's device database that logs in nowhere.
    static DEVICEENTRYISCSI disabledTarget(const char *name) {
        DEVICEENTRYISCSI e{};
        e.Options = XRM_DDB_OPT_TARGET | XRM_DDB_OPT_DISABLED;
        xrmtest::setIp(e.EntryInfo.IPAddr, 192, 0, 2, 77);
        e.DeviceInfo.portNumber = 3260;
        e.DeviceState = XRM_DDB_STATE_NO_CONNECTION;
        std::strncpy(e.EntryInfo.iSCSIName, name, sizeof e.EntryInfo.iSCSIName - 1);
        return e;
    }
    // makeState, and port 0 gets flash entries 3 (written twice) and 7 of
    // its device database and CHAP entry 2.
    void makeStateWithTables() {
        makeState();
        const XRMGT_HANDLE h = open(0);
        DEVICEENTRYISCSI e = disabledTarget("iqn.example:three");
        ASSERT_EQ(XRSetDDBEntryFlashOnly(h, &e, 3), XRMGT_NONE);
        e.DeviceInfo.portNumber = 3263;
        ASSERT_EQ(XRSetDDBEntryFlashOnly(h, &e, 3), XRMGT_NONE);
        e = disabledTarget("iqn.example:seven");
        ASSERT_EQ(XRSetDDBEntryFlashOnly(h, &e, 7), XRMGT_NONE);
        CHAPENTRY chap{};
        chap.Flags = XRM_CHAP_FLAG_LOCAL;
        chap.ChapSecretLength = 12;
        std::memcpy(chap.ChapSecret, "twelve-bytes", 12);
        std::strcpy(chap.ChapName, "port-user");
        ASSERT_EQ(XRSetCHAPTableEntry(h, &chap, 2), XRMGT_NONE);
        restartProcess();
    }
    // What port 0's tables hold, through the C interface.
    void expectTablesOfPortZero() {
        const XRMGT_HANDLE h = open(0);
        DEVICEENTRYISCSI e{};
        ASSERT_EQ(XRGetInitialDDBEntry(h, &e, 3, 0), XRMGT_NONE);
        EXPECT_STREQ(e.EntryInfo.iSCSIName, "iqn.example:three");
        EXPECT_EQ(xrmtest::v(e.DeviceInfo.portNumber), 3263u);
        ASSERT_EQ(XRGetInitialDDBEntry(h, &e, 7, 0), XRMGT_NONE);
        EXPECT_STREQ(e.EntryInfo.iSCSIName, "iqn.example:seven");
        std::vector<CHAPENTRY> table(128);
        uint32_t size = 128;
        ASSERT_EQ(XRGetCHAPTableMod(h, table.data(), &size), XRMGT_NONE);
        EXPECT_STREQ(table[2].ChapName, "port-user");
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(table[2].ChapSecret),
                              table[2].ChapSecretLength),
                  "twelve-bytes");
    }
    // Every row of the records' tables, in key order, as text.
    std::string recordRows(const char *table) {
        return sqlText(stateFile(),
                       std::string("SELECT group_concat(row, ' ') FROM (SELECT scope || '/' ||"
                                   " owner || '/' || kind || '/' || slot || '/' || area || '/' ||"
                                   " hex(data) AS row FROM ") +
                           table + " ORDER BY scope, owner, kind, slot, area)");
    }
    // Makes the closed state one of an earlier schema, as that library left
    // it: the records of table-like kinds in the record table (and, in
    // schema 1, no generation table).
    void makeSchema(int schema) {
        sql(stateFile(),
            "INSERT INTO record SELECT * FROM slotted_record; DROP TABLE slotted_record;" +
                std::string(schema < 2 ? "DROP TABLE generation;" : "") +
                "UPDATE meta SET value='" + std::to_string(schema) +
                "' WHERE key='schema_version'");
    }
};

TEST_F(StateIntegrityTest, GarbageInsteadOfADatabaseIsRefused) {
    makeState();
    std::filesystem::remove(stateFile() + "-wal");
    std::filesystem::remove(stateFile() + "-shm");
    writeAll(stateFile(), std::string(8192, '\x5a'));
    expectRefused("damaged");
}

TEST_F(StateIntegrityTest, TruncatedDatabaseIsRefused) {
    makeState();
    std::string bytes = readAll(stateFile());
    ASSERT_GT(bytes.size(), 4096u);
    std::filesystem::remove(stateFile() + "-wal");
    std::filesystem::remove(stateFile() + "-shm");
    bytes.resize(bytes.size() / 2);
    writeAll(stateFile(), bytes);
    expectRefused("damaged");
}

// A state file that was made and has lost what it held is refused, never
// taken for a new state; only a folder without a state file is one.
TEST_F(StateIntegrityTest, StateFileThatLostItsStateIsRefused) {
    const struct {
        const char *what;
        std::function<void()> damage;
        const char *textPart;
    } cases[] = {
        {"empty file",
         [this] {
             removeLog();
             writeAll(stateFile(), "");
         },
         "is empty (0 bytes)"},
        {"cut short inside its header",
         [this] {
             removeLog();
             writeAll(stateFile(), readAll(stateFile()).substr(0, 60));
         },
         "cut short: 60 bytes"},
        {"cut short after its first page",
         [this] {
             removeLog();
             writeAll(stateFile(), readAll(stateFile()).substr(0, 4096));
         },
         "cut short"},
        {"its tables are gone",
         [this] {
             removeLog();
             std::filesystem::remove(stateFile());
             sql(stateFile(), "PRAGMA user_version=7");
         },
         "holds no state at all"},
        {"a folder in its place",
         [this] {
             removeLog();
             std::filesystem::remove(stateFile());
             std::filesystem::create_directory(stateFile());
         },
         "is a folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        makeState();
        c.damage();
        if (std::filesystem::is_directory(stateFile())) {
            XRMGT_HANDLE h = 0;
            EXPECT_EQ(XROpenDeviceiSCSI(0, &h), XRMGT_PERSISTENT_STORAGE_ERROR);
            const std::string text = XRGetErrorStringiSCSI(XRMGT_PERSISTENT_STORAGE_ERROR);
            EXPECT_NE(text.find(stateFile() + " " + c.textPart), std::string::npos) << text;
            continue;
        }
        expectRefused(c.textPart);
    }
}

// While the library runs, the latest changes may sit in the log beside the
// state file: a copy of the file without it is an older state and refused.
TEST_F(StateIntegrityTest, CopyWithoutItsLogIsRefused) {
    makeState();
    const XRMGT_HANDLE h = open(0);
    INITFW image = initFW(h);
    image.IPAddr.IPAddress[3] = 43;
    ASSERT_EQ(XRSetInitFW(h, &image), XRMGT_NONE);
    const std::filesystem::path copy = dir_ / "copy";
    std::filesystem::create_directory(copy);
    std::filesystem::copy_file(stateFile(), copy / "flash.db");
    xrm::control::useStateDir(copy.string());
    expectRefusedAt((copy / "flash.db").string(), "flash.db-wal, and that log is missing");
}

// Once the process is done with the state, the state file alone holds it.
TEST_F(StateIntegrityTest, StateFileAloneHoldsTheStateOnceAProcessIsDone) {
    makeState();
    const std::filesystem::path copy = dir_ / "copy";
    auto expectCopyHolds = [&](const char *address) {
        std::error_code ignored;
        std::filesystem::remove_all(copy, ignored);
        std::filesystem::create_directory(copy);
        std::filesystem::copy_file(stateFile(), copy / "flash.db");
        xrm::control::useStateDir(copy.string());
        EXPECT_EQ(xrmtest::ipText(initFW(open(0)).IPAddr), address);
        xrm::control::useStateDir(dir_.string());
    };
    // A shutdown of the library (the tests' restart).
    expectCopyHolds("192.0.2.42");

    // A process that ends without a shutdown.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        xrm::control::restart();
        XRMGT_HANDLE h = 0;
        INITFW image{};
        if (XROpenDeviceiSCSI(0, &h) != XRMGT_NONE || XRGetInitFW(h, &image) != XRMGT_NONE) {
            _exit(2);
        }
        image.IPAddr.IPAddress[3] = 44;
        if (XRSetInitFW(h, &image) != XRMGT_NONE) _exit(3);
        std::exit(0);  // the library's exit path, no close and no restart
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(xrmtest::ipText(imageInTheFileAlone(stateFile(), 0).IPAddr), "192.0.2.44");
    expectCopyHolds("192.0.2.44");

    // A process that closes its last handle and is then killed: the file
    // has the change, and its log (kept beside it) says nothing newer.
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        xrm::control::restart();
        XRMGT_HANDLE h = 0;
        INITFW image{};
        if (XROpenDeviceiSCSI(0, &h) != XRMGT_NONE || XRGetInitFW(h, &image) != XRMGT_NONE) {
            _exit(2);
        }
        image.IPAddr.IPAddress[3] = 45;
        if (XRSetInitFW(h, &image) != XRMGT_NONE) _exit(3);
        if (XRCloseDeviceiSCSI(h) != XRMGT_NONE) _exit(4);
        _exit(0);  // no exit path of the library
    }
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(xrmtest::ipText(imageInTheFileAlone(stateFile(), 0).IPAddr), "192.0.2.45");
    EXPECT_EQ(std::filesystem::file_size(stateFile() + "-wal"), 0u) << "the log was copied";
    restartProcess();
    EXPECT_EQ(xrmtest::ipText(initFW(open(0)).IPAddr), "192.0.2.45");
}

// A state of the first schema (no generations) is converted when opened and
// keeps what it holds.
TEST_F(StateIntegrityTest, StateOfTheFirstSchemaIsConverted) {
    makeState();
    makeSchema(1);
    const XRMGT_HANDLE first = open(0);
    const XRMGT_HANDLE second = open(0);
    INITFW image = initFW(first);
    EXPECT_EQ(xrmtest::ipText(image.IPAddr), "192.0.2.42");
    INITFW other = initFW(second);
    other.DeviceInfo.keepAliveTimeout = 33;
    ASSERT_EQ(XRSetInitFW(second, &other), XRMGT_NONE);
    EXPECT_EQ(XRSetInitFW(first, &image), XRMGT_DEVICE_BUSY) << "generations from the start";
    restartProcess();
    EXPECT_EQ(sqlText(stateFile(), "SELECT value FROM meta WHERE key='schema_version'"), "3");
    EXPECT_EQ(xrmtest::v(initFW(open(0)).DeviceInfo.keepAliveTimeout), 33);
}

// The records of table-like kinds of an earlier schema's state move into
// their own table when it is opened: every entry and every generation of
// the device database stays as it was, and none is left behind.
TEST_F(StateIntegrityTest, TableLikeRecordsOfAnEarlierSchemaMove) {
    for (const int schema : {1, 2}) {
        SCOPED_TRACE("schema " + std::to_string(schema));
        TearDown();
        SetUp();
        makeStateWithTables();
        const std::string before = recordRows("slotted_record");
        ASSERT_NE(before.find("/ddb_generation/3/0/0200000000000000"), std::string::npos)
            << "entry 3 was written twice: " << before;
        ASSERT_NE(before.find("/chap/2/0/"), std::string::npos) << before;
        makeSchema(schema);
        expectTablesOfPortZero();
        restartProcess();
        EXPECT_EQ(sqlText(stateFile(), "SELECT value FROM meta WHERE key='schema_version'"), "3");
        EXPECT_EQ(recordRows("slotted_record"), before);
        EXPECT_EQ(sqlText(stateFile(), "SELECT count(*) FROM record WHERE kind IN"
                                       " ('ddb', 'ddb_generation', 'chap')"),
                  "0");
        // The generation moved with its entry: a handle's read of it is
        // current, another handle's later write makes it stale.
        const XRMGT_HANDLE first = open(0);
        const XRMGT_HANDLE second = open(0);
        DEVICEENTRYISCSI e{};
        ASSERT_EQ(XRGetInitialDDBEntry(first, &e, 3, 0), XRMGT_NONE);
        ASSERT_EQ(XRSetDDBEntryFlashOnly(second, &e, 3), XRMGT_NONE);
        EXPECT_EQ(XRSetDDBEntryFlashOnly(first, &e, 3), XRMGT_DEVICE_BUSY);
        restartProcess();
        EXPECT_NE(recordRows("slotted_record").find("/ddb_generation/3/0/0300000000000000"),
                  std::string::npos);
    }
}

// A state of layout 2, made before the adapters kept their image versions
// and the ports their firmware faults, gets the factory records of both
// when it is opened, keeps what it held, and takes a flash update.
TEST_F(StateIntegrityTest, AStateOfLayoutTwoGetsTheImageRecords) {
    makeState();
    const std::string versions = [&] {
        char text[XRM_FLASH_IMAGE_VERSION_SIZE] = {};
        EXPECT_EQ(XRGetFlashImageVerV2(open(2), sizeof text, text), XRMGT_NONE);
        return std::string(text);
    }();
    restartProcess();
    sql(stateFile(), "DELETE FROM record WHERE kind IN ('adapter_images', 'firmware_fault');"
                     "DELETE FROM generation WHERE kind IN ('adapter_images', 'firmware_fault');"
                     "UPDATE meta SET value='2' WHERE key='layout'");
    const XRMGT_HANDLE h = open(2);
    EXPECT_EQ(xrmtest::ipText(initFW(open(0)).IPAddr), "192.0.2.42") << "kept";
    char text[XRM_FLASH_IMAGE_VERSION_SIZE] = {};
    ASSERT_EQ(XRGetFlashImageVerV2(h, sizeof text, text), XRMGT_NONE);
    EXPECT_EQ(std::string(text), versions);
    EXPECT_STREQ(portal(h).FWVersion, "4.1.12.7");
    EXPECT_EQ(XRGetCoreDump(h, 0, (dir_ / "core").c_str()), XRMGT_NO_VALID_CORE_DUMP);
    restartProcess();
    EXPECT_EQ(sqlText(stateFile(), "SELECT value FROM meta WHERE key='layout'"), "4");
    EXPECT_EQ(sqlText(stateFile(), "SELECT count(*) FROM record WHERE kind='adapter_images'"), "4")
        << "flash and running, for each adapter";
}

// A conversion runs in one transaction: one that fails leaves the state
// file as it was.
// A state of layout 3, made before the ports counted their traffic and kept
// a connection error log, gets both, empty, when it is opened, and keeps
// what it held.
TEST_F(StateIntegrityTest, AStateOfLayoutThreeGetsTheTrafficRecords) {
    makeState();
    restartProcess();
    sql(stateFile(), "DELETE FROM record WHERE kind IN ('port_traffic', 'connection_log');"
                     "UPDATE meta SET value='3' WHERE key='layout'");
    const XRMGT_HANDLE h = open(0);
    EXPECT_EQ(xrmtest::ipText(initFW(h).IPAddr), "192.0.2.42") << "kept";
    XRM_STATISTICS_GEN general{};
    ASSERT_EQ(XRGetStatisticsGen(h, &general), XRMGT_NONE);
    EXPECT_EQ(general.IOCount, 0u);
    uint32_t count = 0;
    std::vector<CONNERRLOGENTRY> entries(XRM_CONNERR_LOG_ENTRIES);
    ASSERT_EQ(XRGetLogs(h, XRM_LOG_CONNECTION_ERRORS, &count, entries.data()), XRMGT_NONE);
    EXPECT_EQ(count, 0u);
    restartProcess();
    EXPECT_EQ(sqlText(stateFile(), "SELECT value FROM meta WHERE key='layout'"), "4");
    EXPECT_EQ(sqlText(stateFile(), "SELECT count(*) FROM record WHERE kind='port_traffic' AND area=1"),
              "4")
        << "running only, for each port";
}

TEST_F(StateIntegrityTest, FailedConversionLeavesTheStateAsItWas) {
    makeStateWithTables();
    makeSchema(2);
    // The table the conversion makes is there already, in the way.
    sql(stateFile(), "CREATE TABLE slotted_record(x)");
    expectRefused("moving its table-like records");
    restartProcess();
    sql(stateFile(), "DROP TABLE slotted_record");
    expectTablesOfPortZero();
}

struct DamageCase {
    const char *what;
    const char *statement;
    const char *textPart;
};

// Damage that SQLite takes for a valid database: only the library's check of
// what the state holds finds it.
std::vector<DamageCase> damagedRecordCases() {
    return {
        {"short record", "UPDATE record SET data=x'0102' WHERE kind='initfw' AND owner=1 AND area=0",
         "initfw of port 1 (flash) has 2 bytes"},
        {"missing record", "DELETE FROM record WHERE kind='link' AND owner=3 AND area=1",
         "link of port 3 (running) is missing"},
        {"unknown kind", "INSERT INTO record VALUES(0, 0, 'mystery', 0, 0, x'00')", "mystery"},
        {"record of a port that does not exist",
         "INSERT INTO record VALUES(0, 9, 'ddb', 0, 0, zeroblob(526))", "misplaced"},
        {"no fingerprint", "DELETE FROM meta WHERE key='fingerprint'", "fingerprint"},
        {"newer schema", "UPDATE meta SET value='7' WHERE key='schema_version'",
         "schema version 7"},
        {"layout of a newer library", "UPDATE meta SET value='9' WHERE key='layout'",
         "made by a newer library"},
        {"no generation table", "DROP TABLE generation", "lacks the generation table"},
    };
}

TEST_F(StateIntegrityTest, DamagedRecordsAreRefused) {
    for (const DamageCase &c : damagedRecordCases()) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        makeState();
        sql(stateFile(), c.statement);
        expectRefused(c.textPart);
    }
}

// Damage among the records of table-like kinds, which the start does not
// read: the start succeeds, and every read of the port's tables (and every
// write, which reads first) fails with a clear error, in this process and the
// next, while the records stay as they are.
TEST_F(StateIntegrityTest, DamagedTableLikeRecordsAreRefusedWhenRead) {
    const std::string chapSize = "zeroblob(" + std::to_string(sizeof(CHAPENTRY)) + ")";
    const std::string adapterEntry =
        "INSERT INTO slotted_record VALUES(1, 0, 'chap', 0, 0, " + chapSize + ")";
    const std::string runningChap =
        "INSERT INTO slotted_record VALUES(0, 0, 'chap', 5, 1, " + chapSize + ")";
    const std::vector<DamageCase> cases = {
        {"entry of the wrong size",
         "UPDATE slotted_record SET data=x'0102' WHERE kind='ddb' AND owner=0 AND slot=7",
         "record ddb of port 0 slot 7 (flash) has 2 bytes, not 526"},
        {"unknown kind", "INSERT INTO slotted_record VALUES(0, 0, 'mystery', 4, 0, x'00')",
         "unknown kind \"mystery\""},
        {"entry of a port that does not exist",
         "INSERT INTO slotted_record VALUES(0, 9, 'ddb', 0, 0, zeroblob(526))",
         "misplaced ddb record"},
        {"entry of an adapter", adapterEntry.c_str(), "misplaced chap record"},
        {"CHAP entry in the running area", runningChap.c_str(), "misplaced chap record"},
        {"fixed record among them", "INSERT INTO slotted_record VALUES(0, 0, 'link', 0, 0, x'0000')",
         "misplaced link record"},
    };
    for (const DamageCase &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        makeStateWithTables();
        sql(stateFile(), c.statement);
        const std::string fixedBefore = recordRows("record");
        const std::string slottedBefore = recordRows("slotted_record");
        for (int process = 0; process < 2; ++process) {
            const XRMGT_HANDLE h = open(0);
            EXPECT_EQ(xrmtest::ipText(initFW(h).IPAddr), "192.0.2.42") << "the start succeeds";
            DEVICEENTRYISCSI e{};
            EXPECT_EQ(XRGetInitialDDBEntry(h, &e, 7, 0), XRMGT_PERSISTENT_STORAGE_ERROR);
            const std::string text = XRGetErrorStringiSCSI(XRMGT_PERSISTENT_STORAGE_ERROR);
            EXPECT_NE(text.find("the state file " + stateFile() + " is damaged"),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find(c.textPart), std::string::npos) << text;
            std::vector<CHAPENTRY> table(128);
            uint32_t size = 128;
            EXPECT_EQ(XRGetCHAPTableMod(h, table.data(), &size), XRMGT_PERSISTENT_STORAGE_ERROR);
            EXPECT_EQ(table[2].ChapSecretLength, 0) << "no part of the table is handed out";
            e = disabledTarget("iqn.example:over");
            EXPECT_EQ(XRSetDDBEntryFlashOnly(h, &e, 3), XRMGT_PERSISTENT_STORAGE_ERROR);
            restartProcess();
        }
        EXPECT_EQ(recordRows("record"), fixedBefore);
        EXPECT_EQ(recordRows("slotted_record"), slottedBefore) << "nothing written or repaired";
    }
}

// The same damage in a state whose last writer was killed with its changes
// in the log (the start then runs SQLite's structure check too).
TEST_F(StateIntegrityTest, DamagedRecordsAreRefusedWhenTheLogHoldsChanges) {
    for (const DamageCase &c : damagedRecordCases()) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        makeState();
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            XRMGT_HANDLE h = 0;
            INITFW image{};
            if (XROpenDeviceiSCSI(1, &h) != XRMGT_NONE || XRGetInitFW(h, &image) != XRMGT_NONE) {
                _exit(2);
            }
            image.DeviceInfo.keepAliveTimeout = 21;
            _exit(XRSetInitFW(h, &image) == XRMGT_NONE ? 0 : 3);  // killed, in effect
        }
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_GT(std::filesystem::file_size(stateFile() + "-wal"), 0u) << "changes in the log";
        sqlKeepingLog(stateFile(), c.statement);
        expectRefused(c.textPart);
    }
}

TEST_F(StateIntegrityTest, StateOfAnotherDescriptionIsRefused) {
    makeState();
    xrm::control::useHostFile(xrmtest::fixture("all-families.json"));
    expectRefused("another host description");
    // The description's faults are not part of what the state belongs to.
    xrm::control::useHostText(R"({"adapters": [
      {"family": "7330", "serial": "DA75001001",
       "ports": [{"ipv4": "192.0.2.10", "subnetMask": "255.255.255.0", "gateway": "192.0.2.1"},
                 {"ipv4": "192.0.2.11", "subnetMask": "255.255.255.0", "gateway": "192.0.2.1"}]},
      {"family": "K7Q", "serial": "KQ82002001",
       "ports": [{"ipv4": "198.51.100.10", "subnetMask": "255.255.255.0", "gateway": "198.51.100.1"},
                 {"ipv4": "198.51.100.11", "subnetMask": "255.255.255.0", "gateway": "198.51.100.1"}]}],
      "faults": [{"call": "XRGetHBAModel", "status": "XRMGT_DEVICE_BUSY"}]})");
    EXPECT_EQ(xrmtest::ipText(initFW(open(0)).IPAddr), "192.0.2.42");
}

// A new state is built and moved into place whole: a process killed at any
// moment of making it leaves either no state (the next start makes one) or
// the whole factory state, never a state that is refused or partly there.
TEST_F(StateIntegrityTest, StateKilledWhileBeingMadeIsWholeOrAbsent) {
    using Clock = std::chrono::steady_clock;
    auto makeInChild = [](const std::filesystem::path &folder) {
        const pid_t child = fork();
        if (child == 0) {
            xrm::control::useStateDir(folder.string());
            XRMGT_HANDLE h = 0;
            _exit(XROpenDeviceiSCSI(0, &h) == XRMGT_NONE ? 0 : 1);
        }
        return child;
    };
    // How long making a state takes here, to spread the kills over it.
    const Clock::time_point probeStart = Clock::now();
    const pid_t probe = makeInChild(dir_ / "probe");
    ASSERT_GT(probe, 0);
    int status = 0;
    ASSERT_EQ(waitpid(probe, &status, 0), probe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto makeTime = Clock::now() - probeStart;

    constexpr int kRounds = 60;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    int killed = 0;
    for (int round = 0; round < kRounds && Clock::now() < deadline; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::filesystem::path folder = dir_ / ("made-" + std::to_string(round));
        const pid_t child = makeInChild(folder);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(makeTime * (round % 20) / 16);
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++killed;
        xrm::control::useStateDir(folder.string());
        const XRMGT_HANDLE h = open(0);
        EXPECT_EQ(xrmtest::ipText(initFW(h).IPAddr), "192.0.2.10");
        HBALEVELPARAMS level{};
        EXPECT_EQ(XRGetHBALevelParams(open(3), &level), XRMGT_NONE);
        restartProcess();
    }
    EXPECT_GE(killed, 1) << "no making of a state was ever cut short";
}

TEST_F(StateIntegrityTest, UnusableStateFolderIsAClearError) {
    const std::string file = (dir_ / "plain-file").string();
    writeAll(file, "x");
    xrm::control::useStateDir(file + "/state");
    XRMGT_HANDLE h = 0;
    EXPECT_EQ(XROpenDeviceiSCSI(0, &h), XRMGT_PERSISTENT_STORAGE_ERROR);
    EXPECT_NE(std::string(XRGetErrorStringiSCSI(XRMGT_PERSISTENT_STORAGE_ERROR)).find("plain-file"),
              std::string::npos);
}

TEST_F(StateIntegrityTest, NewStateFolderIsPrivate) {
    const std::filesystem::path nested = dir_ / "a" / "b";
    xrm::control::useStateDir(nested.string());
    open(0);
    for (const auto &folder : {dir_ / "a", nested}) {
        const auto perms = std::filesystem::status(folder).permissions();
        EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    }
}

// Two processes commit interleaved writes into one store: each its own
// records of the same adapter (alias, adapter-level parameters, images of
// other ports) and both the alias of the other adapter. No write may fail
// while the other process holds the lock, and every last commit survives.
TEST_F(StateIntegrityTest, ConcurrentWritersLoseNothing) {
    makeState();
    constexpr int kWrites = 150;
    auto writer = [&](bool aliasWriter) {
        xrm::control::restart();
        XRMGT_HANDLE h = 0;
        if (XROpenDeviceiSCSI(0, &h) != XRMGT_NONE) _exit(2);
        for (int i = 1; i <= kWrites; ++i) {
            XRMGT_STATUS status;
            if (aliasWriter) {
                status = XRSetHBAAlias(h, ("alias-" + std::to_string(i)).c_str());
            } else {
                HBALEVELPARAMS level{};
                status = XRGetHBALevelParams(h, &level);
                level.TCPMaxWindowSize = static_cast<uint16_t>(5000 + i);
                if (status == XRMGT_NONE) status = XRSetHBALevelParams(h, &level);
            }
            if (status != XRMGT_NONE) _exit(3);
            XRMGT_HANDLE shared = 0;
            if (XROpenDeviceiSCSI(3, &shared) != XRMGT_NONE) _exit(7);
            const std::string mine = (aliasWriter ? "A-" : "B-") + std::to_string(i);
            if (XRSetHBAAlias(shared, mine.c_str()) != XRMGT_NONE) _exit(8);
            XRCloseDeviceiSCSI(shared);
            // The other port's image gets its own stream of writes.
            INITFW image{};
            XRMGT_HANDLE other = 0;
            if (XROpenDeviceiSCSI(aliasWriter ? 1 : 2, &other) != XRMGT_NONE) _exit(4);
            if (XRGetInitFW(other, &image) != XRMGT_NONE) _exit(5);
            image.DeviceInfo.keepAliveTimeout = static_cast<uint16_t>(i);
            if (XRSetInitFW(other, &image) != XRMGT_NONE) _exit(6);
            XRCloseDeviceiSCSI(other);
        }
        _exit(0);
    };
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) writer(c == 0);
    }
    xrmtest::expectEveryChildExitsCleanly(children);
    restartProcess();
    const XRMGT_HANDLE h = open(0);
    HBALEVELPARAMS level{};
    ASSERT_EQ(XRGetHBALevelParams(h, &level), XRMGT_NONE);
    EXPECT_STREQ(level.Alias, ("alias-" + std::to_string(kWrites)).c_str());
    EXPECT_EQ(xrmtest::v(level.TCPMaxWindowSize), 5000 + kWrites);
    EXPECT_EQ(xrmtest::v(initFW(open(1)).DeviceInfo.keepAliveTimeout), kWrites);
    EXPECT_EQ(xrmtest::v(initFW(open(2)).DeviceInfo.keepAliveTimeout), kWrites);
    EXPECT_EQ(xrmtest::ipText(initFW(h).IPAddr), "192.0.2.42") << "earlier commit kept";
    ASSERT_EQ(XRGetHBALevelParams(open(3), &level), XRMGT_NONE);
    const std::string last = level.Alias;
    EXPECT_TRUE(last == "A-" + std::to_string(kWrites) || last == "B-" + std::to_string(kWrites))
        << last;
}

}  // namespace
