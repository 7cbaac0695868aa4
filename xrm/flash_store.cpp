// SQLite store of the ports' flash and running state.
#include "flash_store.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "port_runtime.h"

namespace xrm {

namespace kinds {
const RecordKind InitFW{"initfw", Scope::Port, sizeof(INITFW), false, true, true};
const RecordKind Link{"link", Scope::Port, sizeof(uint16_t), false, true, true};
const RecordKind HbaLevel{"hba_level", Scope::Port, sizeof(HBALEVELPARAMS), false, true, true};
const RecordKind Isns{"isns", Scope::Port, sizeof(XRM_ISNS_CONFIG), false, true, true};
const RecordKind Bootcode{"bootcode", Scope::Port, sizeof(BOOTCODEDATA), false, true, false};
const RecordKind BootcodeDhcp{"bootcode_dhcp", Scope::Port, sizeof(BOOTCODEDHCPDATA), false,
                              true, false};
const RecordKind PortState{"port_state", Scope::Port, sizeof(PortRuntime), false, false, true};
const RecordKind Alias{"alias", Scope::Adapter, 65, false, true, false};
const RecordKind Ddb{"ddb", Scope::Port, sizeof(DEVICEENTRYISCSI), true, true, true};
const RecordKind Chap{"chap", Scope::Port, sizeof(CHAPENTRY), true, true, false};
}  // namespace kinds

const std::vector<const RecordKind *> &allRecordKinds() {
    static const std::vector<const RecordKind *> all = {
        &kinds::InitFW,   &kinds::Link,      &kinds::HbaLevel, &kinds::Isns,
        &kinds::Bootcode, &kinds::BootcodeDhcp, &kinds::PortState, &kinds::Alias,
        &kinds::Ddb,      &kinds::Chap};
    return all;
}

namespace {

// The table structure (a change needs a conversion) and the set of record
// kinds (a new kind is added to older states when they are opened).
constexpr int kSchemaVersion = 1;
constexpr int kStateLayout = 1;
constexpr int kBusyTimeoutMs = 15000;

const char *const kSchema =
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE record(scope INTEGER NOT NULL, owner INTEGER NOT NULL, kind TEXT NOT NULL,"
    " slot INTEGER NOT NULL, area INTEGER NOT NULL, data BLOB NOT NULL,"
    " PRIMARY KEY(scope, owner, kind, slot, area)) WITHOUT ROWID;";

const RecordKind *kindByName(const std::string &name) {
    for (const RecordKind *kind : allRecordKinds()) {
        if (name == kind->name) return kind;
    }
    return nullptr;
}

std::string keyText(const RecordKind &kind, uint32_t owner, uint32_t slot, Area area) {
    std::string text = std::string(kind.name) + " of " +
                       (kind.scope == Scope::Port ? "port " : "adapter ") +
                       std::to_string(owner);
    if (kind.slotted) text += " slot " + std::to_string(slot);
    text += area == Area::Flash ? " (flash)" : " (running)";
    return text;
}

// Finalises a statement at the end of a scope.
struct Statement {
    sqlite3_stmt *stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

// Runs a query and hands each row to row(), which returns false to stop.
// The result is SQLITE_DONE when every row was seen (or row() stopped).
template <class Row>
int eachRow(sqlite3 *db, const char *sql, Row &&row) {
    Statement s;
    int rc = sqlite3_prepare_v2(db, sql, -1, &s.stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
        if (!row(s.stmt)) return SQLITE_DONE;
    }
    return rc;
}

std::string columnText(sqlite3_stmt *stmt, int column) {
    const unsigned char *text = sqlite3_column_text(stmt, column);
    return text != nullptr ? reinterpret_cast<const char *>(text) : "";
}

}  // namespace

FlashStore::~FlashStore() {
    sqlite3_finalize(select_);
    sqlite3_finalize(upsert_);
    sqlite3_finalize(erase_);
    sqlite3_finalize(slots_);
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

XRMGT_STATUS FlashStore::fail(XRMGT_STATUS status, const std::string &what) {
    noteStatusText(status, what);
    return status;
}

XRMGT_STATUS FlashStore::sqliteFailure(int rc, const std::string &what) {
    const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    const int primary = rc & 0xFF;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        return fail(XRMGT_DEVICE_BUSY, "Device busy: the state file " + path_ +
                                           " stayed locked by another process (" + what + ")");
    }
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        return fail(XRMGT_PERSISTENT_STORAGE_ERROR,
                    "Persistent storage error: the state file " + path_ + " is damaged (" +
                        reason + " while " + what +
                        "); it was left as it is: move it away to start from the factory state");
    }
    return fail(XRMGT_PERSISTENT_STORAGE_ERROR, "Persistent storage error: the state file " +
                                                    path_ + " failed (" + reason + " while " +
                                                    what + ")");
}

XRMGT_STATUS FlashStore::exec(const char *sql, const std::string &what) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? XRMGT_NONE : sqliteFailure(rc, what);
}

XRMGT_STATUS FlashStore::prepare() {
    int rc = sqlite3_prepare_v2(db_,
                                "SELECT data FROM record WHERE scope=?1 AND owner=?2 AND kind=?3"
                                " AND slot=?4 AND area=?5",
                                -1, &select_, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v2(db_,
                                "INSERT INTO record(scope, owner, kind, slot, area, data)"
                                " VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(scope, owner, kind,"
                                " slot, area) DO UPDATE SET data=excluded.data",
                                -1, &upsert_, nullptr);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v2(db_,
                                "DELETE FROM record WHERE scope=?1 AND owner=?2 AND kind=?3", -1,
                                &erase_, nullptr);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v2(db_,
                                "SELECT slot, data FROM record WHERE scope=?1 AND owner=?2"
                                " AND kind=?3 AND area=?4 ORDER BY slot",
                                -1, &slots_, nullptr);
    }
    return rc == SQLITE_OK ? XRMGT_NONE : sqliteFailure(rc, "preparing its statements");
}

XRMGT_STATUS FlashStore::open(const std::string &path, const std::string &fingerprint,
                              const std::string &source, uint32_t portCount,
                              uint32_t adapterCount,
                              const std::function<std::vector<InitialRecord>()> &factory,
                              std::unique_ptr<FlashStore> &out, std::string &error) {
    std::unique_ptr<FlashStore> store(new FlashStore());
    store->path_ = path;
    const int rc = sqlite3_open_v2(path.c_str(), &store->db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                       SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    auto failed = [&](XRMGT_STATUS status) {
        if (error.empty()) {
            error = "Persistent storage error: the state file " + path + " failed";
        }
        noteStatusText(status, error);
        return status;
    };
    if (rc != SQLITE_OK) {
        error = "Persistent storage error: the state file " + path + " cannot be opened (" +
                (store->db_ != nullptr ? sqlite3_errmsg(store->db_) : sqlite3_errstr(rc)) + ")";
        return failed(XRMGT_PERSISTENT_STORAGE_ERROR);
    }
    sqlite3_busy_timeout(store->db_, kBusyTimeoutMs);
    sqlite3_extended_result_codes(store->db_, 1);

    // The failure texts of exec() and sqliteFailure() are noted as the
    // status's text; copy them into error as well.
    auto step = [&](XRMGT_STATUS status) {
        if (status != XRMGT_NONE && error.empty()) error = XRGetErrorStringiSCSI(status);
        return status;
    };
    XRMGT_STATUS status = step(store->exec("PRAGMA journal_mode=WAL", "choosing its journal"));
    if (status == XRMGT_NONE) {
        status = step(store->exec("PRAGMA synchronous=FULL", "choosing its sync mode"));
    }
    if (status == XRMGT_NONE) {
        status = step(store->exec("BEGIN IMMEDIATE", "locking it to check it"));
    }
    if (status != XRMGT_NONE) return failed(status);

    bool empty = false;
    int layout = kStateLayout;
    status = store->validate(fingerprint, source, portCount, adapterCount, empty, layout, error);
    if (status == XRMGT_NONE && empty) status = step(store->create(fingerprint, factory()));
    if (status == XRMGT_NONE && !empty && layout < kStateLayout) {
        status = step(store->upgrade(layout, factory()));
    }
    if (status == XRMGT_NONE) status = step(store->exec("COMMIT", "committing its check"));
    if (status != XRMGT_NONE) {
        sqlite3_exec(store->db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return failed(status);
    }
    status = step(store->prepare());
    if (status != XRMGT_NONE) return failed(status);
    out = std::move(store);
    return XRMGT_NONE;
}

XRMGT_STATUS FlashStore::validate(const std::string &fingerprint, const std::string &source,
                                  uint32_t portCount, uint32_t adapterCount, bool &empty,
                                  int &layout, std::string &error) {
    auto damaged = [&](const std::string &why) {
        error = "Persistent storage error: the state file " + path_ + " is damaged (" + why +
                "); it was left as it is: move it away to start from the factory state";
        return XRMGT_PERSISTENT_STORAGE_ERROR;
    };
    auto sqlError = [&](int rc, const char *what) {
        const XRMGT_STATUS status = sqliteFailure(rc, what);
        error = XRGetErrorStringiSCSI(status);
        return status;
    };

    std::set<std::string> tables;
    int rc = eachRow(db_, "SELECT name FROM sqlite_master WHERE type='table'",
                     [&](sqlite3_stmt *row) {
                         tables.insert(columnText(row, 0));
                         return true;
                     });
    if (rc != SQLITE_DONE) return sqlError(rc, "reading its tables");
    if (tables.empty()) {
        empty = true;
        return XRMGT_NONE;
    }
    if (!tables.count("meta") || !tables.count("record")) {
        return damaged("it lacks the meta or record table");
    }

    std::map<std::string, std::string> meta;
    rc = eachRow(db_, "SELECT key, value FROM meta", [&](sqlite3_stmt *row) {
        meta[columnText(row, 0)] = columnText(row, 1);
        return true;
    });
    if (rc != SQLITE_DONE) return sqlError(rc, "reading its meta table");
    if (!meta.count("schema_version") || !meta.count("fingerprint") || !meta.count("layout")) {
        return damaged("its schema version, layout or fingerprint is missing");
    }
    if (meta["schema_version"] != std::to_string(kSchemaVersion)) {
        error = "Persistent storage error: the state file " + path_ + " has schema version " +
                meta["schema_version"] + "; this library reads version " +
                std::to_string(kSchemaVersion) + " (the file was left as it is)";
        return XRMGT_PERSISTENT_STORAGE_ERROR;
    }
    char *end = nullptr;
    layout = static_cast<int>(std::strtol(meta["layout"].c_str(), &end, 10));
    if (end == nullptr || *end != '\0' || layout < 1) return damaged("its layout is not a number");
    if (layout > kStateLayout) {
        error = "Persistent storage error: the state file " + path_ + " has layout " +
                meta["layout"] + ", made by a newer library (this one writes layout " +
                std::to_string(kStateLayout) + "; the file was left as it is)";
        return XRMGT_PERSISTENT_STORAGE_ERROR;
    }
    if (meta["fingerprint"] != fingerprint) {
        error = "Persistent storage error: the state file " + path_ +
                " was made from another host description (state " + meta["fingerprint"] +
                ", description " + fingerprint + " from " + source +
                "); it was left as it is: set XRM_STATE_DIR to another folder or move the "
                "file away";
        return XRMGT_PERSISTENT_STORAGE_ERROR;
    }

    // Every record present must be of a known kind, size and owner; every
    // owner must have each of its fixed records.
    std::set<std::tuple<const RecordKind *, uint32_t, int>> present;
    std::string wrong;
    rc = eachRow(
        db_, "SELECT scope, owner, kind, slot, area, length(data) FROM record",
        [&](sqlite3_stmt *row) {
            const int scope = sqlite3_column_int(row, 0);
            const int64_t owner = sqlite3_column_int64(row, 1);
            const std::string name = columnText(row, 2);
            const int64_t slot = sqlite3_column_int64(row, 3);
            const int area = sqlite3_column_int(row, 4);
            const int64_t length = sqlite3_column_int64(row, 5);
            const RecordKind *kind = kindByName(name);
            if (kind == nullptr) {
                wrong = "it holds a record of unknown kind \"" + name + "\"";
                return false;
            }
            const uint32_t owners = kind->scope == Scope::Port ? portCount : adapterCount;
            if (scope != static_cast<int>(kind->scope) || owner < 0 || owner >= owners ||
                slot < 0 || (!kind->slotted && slot != 0) || (area != 0 && area != 1) ||
                (area == 0 && !kind->inFlash) || (area == 1 && !kind->inRunning)) {
                wrong = "it holds a misplaced " + name + " record";
                return false;
            }
            if (static_cast<size_t>(length) != kind->size) {
                wrong = "record " +
                        keyText(*kind, static_cast<uint32_t>(owner), static_cast<uint32_t>(slot),
                                static_cast<Area>(area)) +
                        " has " + std::to_string(length) + " bytes, not " +
                        std::to_string(kind->size);
                return false;
            }
            if (!kind->slotted) present.insert({kind, static_cast<uint32_t>(owner), area});
            return true;
        });
    if (rc != SQLITE_DONE) return sqlError(rc, "reading its records");
    if (!wrong.empty()) return damaged(wrong);
    for (const RecordKind *kind : allRecordKinds()) {
        if (kind->slotted || kind->layout > layout) continue;
        const uint32_t owners = kind->scope == Scope::Port ? portCount : adapterCount;
        for (uint32_t owner = 0; owner < owners; ++owner) {
            for (Area area : {Area::Flash, Area::Running}) {
                if ((area == Area::Flash && !kind->inFlash) ||
                    (area == Area::Running && !kind->inRunning)) {
                    continue;
                }
                if (!present.count({kind, owner, static_cast<int>(area)})) {
                    return damaged("record " + keyText(*kind, owner, 0, area) + " is missing");
                }
            }
        }
    }
    std::string check;
    rc = eachRow(db_, "PRAGMA quick_check", [&](sqlite3_stmt *row) {
        check = columnText(row, 0);
        return false;  // the first line says "ok" or the first problem
    });
    if (rc != SQLITE_DONE) return sqlError(rc, "checking its integrity");
    if (check != "ok") return damaged("integrity check: " + check);
    return XRMGT_NONE;
}

XRMGT_STATUS FlashStore::create(const std::string &fingerprint,
                                const std::vector<InitialRecord> &records) {
    XRMGT_STATUS status = exec(kSchema, "creating its tables");
    if (status != XRMGT_NONE) return status;
    {
        Statement s;
        int rc = sqlite3_prepare_v2(db_, "INSERT INTO meta(key, value) VALUES(?1, ?2)", -1,
                                    &s.stmt, nullptr);
        const std::pair<std::string, std::string> rows[] = {
            {"schema_version", std::to_string(kSchemaVersion)},
            {"layout", std::to_string(kStateLayout)},
            {"fingerprint", fingerprint}};
        for (const auto &row : rows) {
            if (rc != SQLITE_OK) break;
            sqlite3_bind_text(s.stmt, 1, row.first.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s.stmt, 2, row.second.c_str(), -1, SQLITE_TRANSIENT);
            rc = sqlite3_step(s.stmt);
            if (rc == SQLITE_DONE) rc = sqlite3_reset(s.stmt);
        }
        if (rc != SQLITE_OK) return sqliteFailure(rc, "writing its meta table");
    }
    status = prepare();
    for (const InitialRecord &record : records) {
        if (status != XRMGT_NONE) break;
        status = write(record.key, record.data.data(), record.data.size());
    }
    sqlite3_finalize(select_);
    sqlite3_finalize(upsert_);
    sqlite3_finalize(erase_);
    sqlite3_finalize(slots_);
    select_ = upsert_ = erase_ = slots_ = nullptr;
    return status;
}

XRMGT_STATUS FlashStore::upgrade(int fromLayout, const std::vector<InitialRecord> &records) {
    XRMGT_STATUS status = prepare();
    for (const InitialRecord &record : records) {
        if (status != XRMGT_NONE) break;
        if (record.key.kind->layout > fromLayout) {
            status = write(record.key, record.data.data(), record.data.size());
        }
    }
    if (status == XRMGT_NONE) {
        const std::string sql =
            "UPDATE meta SET value='" + std::to_string(kStateLayout) + "' WHERE key='layout'";
        status = exec(sql.c_str(), "raising its layout");
    }
    sqlite3_finalize(select_);
    sqlite3_finalize(upsert_);
    sqlite3_finalize(erase_);
    sqlite3_finalize(slots_);
    select_ = upsert_ = erase_ = slots_ = nullptr;
    return status;
}

XRMGT_STATUS FlashStore::readIfPresent(const RecordKey &key, void *out, size_t size,
                                       bool &present) {
    present = false;
    sqlite3_reset(select_);
    sqlite3_bind_int(select_, 1, static_cast<int>(key.kind->scope));
    sqlite3_bind_int64(select_, 2, key.owner);
    sqlite3_bind_text(select_, 3, key.kind->name, -1, SQLITE_STATIC);
    sqlite3_bind_int64(select_, 4, key.slot);
    sqlite3_bind_int(select_, 5, static_cast<int>(key.area));
    const int rc = sqlite3_step(select_);
    if (rc == SQLITE_DONE) {
        sqlite3_reset(select_);
        return XRMGT_NONE;
    }
    if (rc != SQLITE_ROW) {
        const XRMGT_STATUS status =
            sqliteFailure(rc, "reading " + keyText(*key.kind, key.owner, key.slot, key.area));
        sqlite3_reset(select_);
        return status;
    }
    const int length = sqlite3_column_bytes(select_, 0);
    if (static_cast<size_t>(length) != size || size != key.kind->size) {
        sqlite3_reset(select_);
        return fail(XRMGT_PERSISTENT_STORAGE_ERROR,
                    "Persistent storage error: the state file " + path_ + " is damaged (record " +
                        keyText(*key.kind, key.owner, key.slot, key.area) + " has " +
                        std::to_string(length) + " bytes, not " + std::to_string(size) + ")");
    }
    std::memcpy(out, sqlite3_column_blob(select_, 0), size);
    sqlite3_reset(select_);
    present = true;
    return XRMGT_NONE;
}

XRMGT_STATUS FlashStore::read(const RecordKey &key, void *out, size_t size) {
    bool present = false;
    const XRMGT_STATUS status = readIfPresent(key, out, size, present);
    if (status != XRMGT_NONE || present) return status;
    return fail(XRMGT_PERSISTENT_STORAGE_ERROR,
                "Persistent storage error: the state file " + path_ + " is damaged (record " +
                    keyText(*key.kind, key.owner, key.slot, key.area) + " is missing)");
}

XRMGT_STATUS FlashStore::write(const RecordKey &key, const void *data, size_t size) {
    if (size != key.kind->size) {
        return XRMGT_INVALID_PARAMETER;  // a caller's mistake, not the state's
    }
    sqlite3_reset(upsert_);
    sqlite3_bind_int(upsert_, 1, static_cast<int>(key.kind->scope));
    sqlite3_bind_int64(upsert_, 2, key.owner);
    sqlite3_bind_text(upsert_, 3, key.kind->name, -1, SQLITE_STATIC);
    sqlite3_bind_int64(upsert_, 4, key.slot);
    sqlite3_bind_int(upsert_, 5, static_cast<int>(key.area));
    sqlite3_bind_blob(upsert_, 6, data, static_cast<int>(size), SQLITE_STATIC);
    const int rc = sqlite3_step(upsert_);
    sqlite3_reset(upsert_);
    if (rc != SQLITE_DONE) {
        return sqliteFailure(rc, "writing " + keyText(*key.kind, key.owner, key.slot, key.area));
    }
    return XRMGT_NONE;
}

XRMGT_STATUS FlashStore::readSlots(const RecordKind &kind, uint32_t owner, Area area,
                                   const std::function<void(uint32_t, const uint8_t *)> &each) {
    sqlite3_reset(slots_);
    sqlite3_bind_int(slots_, 1, static_cast<int>(kind.scope));
    sqlite3_bind_int64(slots_, 2, owner);
    sqlite3_bind_text(slots_, 3, kind.name, -1, SQLITE_STATIC);
    sqlite3_bind_int(slots_, 4, static_cast<int>(area));
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(slots_)) == SQLITE_ROW) {
        const int64_t slot = sqlite3_column_int64(slots_, 0);
        const int length = sqlite3_column_bytes(slots_, 1);
        if (slot < 0 || slot > UINT32_MAX || static_cast<size_t>(length) != kind.size) {
            const std::string what = keyText(kind, owner, static_cast<uint32_t>(slot), area);
            sqlite3_reset(slots_);
            return fail(XRMGT_PERSISTENT_STORAGE_ERROR,
                        "Persistent storage error: the state file " + path_ +
                            " is damaged (record " + what + " has " + std::to_string(length) +
                            " bytes, not " + std::to_string(kind.size) + ")");
        }
        each(static_cast<uint32_t>(slot),
             static_cast<const uint8_t *>(sqlite3_column_blob(slots_, 1)));
    }
    XRMGT_STATUS status = XRMGT_NONE;
    if (rc != SQLITE_DONE) {
        status = sqliteFailure(rc, std::string("reading the ") + kind.name + " records of " +
                                       std::to_string(owner));
    }
    sqlite3_reset(slots_);
    return status;
}

XRMGT_STATUS FlashStore::eraseAll(const RecordKind &kind, uint32_t owner) {
    sqlite3_reset(erase_);
    sqlite3_bind_int(erase_, 1, static_cast<int>(kind.scope));
    sqlite3_bind_int64(erase_, 2, owner);
    sqlite3_bind_text(erase_, 3, kind.name, -1, SQLITE_STATIC);
    const int rc = sqlite3_step(erase_);
    sqlite3_reset(erase_);
    if (rc != SQLITE_DONE) {
        return sqliteFailure(rc, std::string("erasing the ") + kind.name + " records of " +
                                     std::to_string(owner));
    }
    return XRMGT_NONE;
}

XRMGT_STATUS FlashStore::transaction(bool write, const std::function<XRMGT_STATUS()> &body) {
    if (depth_ > 0) {
        ++depth_;
        const XRMGT_STATUS status = body();
        --depth_;
        return status;
    }
    XRMGT_STATUS status = exec(write ? "BEGIN IMMEDIATE" : "BEGIN", write ? "locking it to write"
                                                                          : "starting a read");
    if (status != XRMGT_NONE) return status;
    ++depth_;
    status = body();
    --depth_;
    if (status == XRMGT_NONE) {
        status = exec("COMMIT", "committing a change");
        if (status == XRMGT_NONE) return status;
    }
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return status;
}

}  // namespace xrm
