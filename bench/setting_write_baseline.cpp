// The baseline of the setting change in tavex_command_bench: a bare SQLite
// write, in one transaction, of the rows that "tavex -n 0 KeepAliveTO <value>"
// writes into the state file of the bench's host (16 two-port adapters of
// the 7330 family), as a whole process of its own.
//
//   setting_write_baseline <state folder>/flash.db <value>
//
// It opens the state file with SQLite (full sync, as the store does), takes
// the write lock (BEGIN IMMEDIATE) and, reading each row and writing it back
// with the store's own statements, rewrites:
// - port 0's flash INITFW with DeviceInfo.keepAliveTimeout set to value,
//   and its generation raised by one (the setting itself);
// - port 0's iSNS record, flash and running, with its flash generation
//   raised by one (the save writes the port's iSNS settings with it);
// - the running records of both ports of the adapter, as the reset that
//   follows the change brings them from flash: INITFW (port 0's with the
//   new value), the link word, the adapter-level parameters, iSNS and the
//   port state;
// then commits. Each row is written whether its bytes change or not, with
// the store's statement, as the store writes it.
//
// What it leaves out is what the setting change adds around the same
// rows: loading the libraries, the check of the state file, discovery,
// the five transactions the change spreads the rows over, the log mode and
// its copy into the state file at the end.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "xrm/xrm.h"

namespace {

constexpr int kPortScope = 0;
constexpr int kFlash = 0;
constexpr int kRunning = 1;
constexpr size_t kKeepAliveOffset =
    offsetof(INITFW, DeviceInfo) + offsetof(DEVICEINFOISCSI, keepAliveTimeout);

const char kSelect[] =
    "SELECT data FROM record WHERE scope=?1 AND owner=?2 AND kind=?3 AND slot=0 AND area=?4";
const char kUpsert[] =
    "INSERT INTO record(scope, owner, kind, slot, area, data) VALUES(?1, ?2, ?3, 0, ?4, ?5)"
    " ON CONFLICT(scope, owner, kind, slot, area) DO UPDATE SET data=excluded.data";
const char kBump[] =
    "INSERT INTO generation(scope, owner, kind, value) VALUES(?1, ?2, ?3, 1)"
    " ON CONFLICT(scope, owner, kind) DO UPDATE SET value=value+1";

struct Row {
    int owner;
    const char *kind;
    int area;
    bool keepAlive;   // takes the new value
    bool generation;  // its generation is raised
};

const Row kRows[] = {
    {0, "initfw", kFlash, true, true},
    {0, "isns", kFlash, false, true},
    {0, "isns", kRunning, false, false},
    {0, "initfw", kRunning, true, false},
    {0, "link", kRunning, false, false},
    {0, "hba_level", kRunning, false, false},
    {0, "port_state", kRunning, false, false},
    {1, "initfw", kRunning, false, false},
    {1, "link", kRunning, false, false},
    {1, "hba_level", kRunning, false, false},
    {1, "isns", kRunning, false, false},
    {1, "port_state", kRunning, false, false},
};

// Finalises a statement at the end of a scope.
struct Statement {
    sqlite3_stmt *stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

// Closes the database at the end of a scope.
struct Database {
    sqlite3 *db = nullptr;
    ~Database() { sqlite3_close_v2(db); }
};

int failed(sqlite3 *db, const char *what) {
    std::fprintf(stderr, "setting_write_baseline: %s: %s\n", what,
                 db != nullptr ? sqlite3_errmsg(db) : "cannot open");
    return 1;
}

bool rewrite(const Row &row, uint16_t value, sqlite3_stmt *select, sqlite3_stmt *upsert,
             sqlite3_stmt *bump) {
    sqlite3_reset(select);
    sqlite3_bind_int(select, 1, kPortScope);
    sqlite3_bind_int(select, 2, row.owner);
    sqlite3_bind_text(select, 3, row.kind, -1, SQLITE_STATIC);
    sqlite3_bind_int(select, 4, row.area);
    if (sqlite3_step(select) != SQLITE_ROW) return false;
    const auto *bytes = static_cast<const uint8_t *>(sqlite3_column_blob(select, 0));
    std::vector<uint8_t> data(bytes, bytes + sqlite3_column_bytes(select, 0));
    if (row.keepAlive) {
        if (data.size() != sizeof(INITFW)) return false;
        std::memcpy(data.data() + kKeepAliveOffset, &value, sizeof value);
    }
    sqlite3_reset(upsert);
    sqlite3_bind_int(upsert, 1, kPortScope);
    sqlite3_bind_int(upsert, 2, row.owner);
    sqlite3_bind_text(upsert, 3, row.kind, -1, SQLITE_STATIC);
    sqlite3_bind_int(upsert, 4, row.area);
    sqlite3_bind_blob(upsert, 5, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
    if (sqlite3_step(upsert) != SQLITE_DONE) return false;
    if (!row.generation) return true;
    sqlite3_reset(bump);
    sqlite3_bind_int(bump, 1, kPortScope);
    sqlite3_bind_int(bump, 2, row.owner);
    sqlite3_bind_text(bump, 3, row.kind, -1, SQLITE_STATIC);
    return sqlite3_step(bump) == SQLITE_DONE;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: setting_write_baseline <flash.db> <KeepAliveTO value>\n");
        return 2;
    }
    const auto value = static_cast<uint16_t>(std::strtoul(argv[2], nullptr, 10));
    Database database;
    if (sqlite3_open_v2(argv[1], &database.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        return failed(database.db, "opening the state file");
    }
    sqlite3 *db = database.db;
    sqlite3_busy_timeout(db, 15000);
    if (sqlite3_exec(db, "PRAGMA synchronous=FULL; BEGIN IMMEDIATE", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        return failed(db, "locking the state file");
    }
    Statement select, upsert, bump;
    if (sqlite3_prepare_v2(db, kSelect, -1, &select.stmt, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, kUpsert, -1, &upsert.stmt, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, kBump, -1, &bump.stmt, nullptr) != SQLITE_OK) {
        return failed(db, "preparing the statements");
    }
    for (const Row &row : kRows) {
        if (!rewrite(row, value, select.stmt, upsert.stmt, bump.stmt)) {
            const std::string what = std::string("rewriting ") + row.kind + " of port " +
                                     std::to_string(row.owner);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return failed(db, what.c_str());
        }
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return failed(db, "committing");
    return 0;
}
