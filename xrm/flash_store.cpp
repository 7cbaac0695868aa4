// SQLite store of the ports' flash and running state.
#include "flash_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <tuple>

#include "file_descriptor.h"
#include "port_runtime.h"

namespace xrm {

namespace {

// The table structure (a change needs a conversion) and the set of record
// kinds (a new kind is added to older states when they are opened). Schema 2
// added the generation table; schema 3 moved the records of table-like kinds
// out of the record table into a table of their own. A state of an earlier
// schema gets what it lacks when it is opened.
// Layout 2 added the device-database table state; layout 3 the adapters'
// image versions and the ports' firmware faults; layout 4 the ports' traffic
// counters and connection error logs.
constexpr int kSchemaVersion = 3;
constexpr int kStateLayout = 4;
constexpr int kBusyTimeoutMs = 15000;
// How long the end of a process waits for other processes to copy the log.
constexpr int kSettleWaitMs = 1000;
// How often a process retries the switch into log mode while another holds
// the state's lock.
constexpr int kModeRetryMs = 5;

const char *const kGenerationTable =
    "CREATE TABLE generation(scope INTEGER NOT NULL, owner INTEGER NOT NULL,"
    " kind TEXT NOT NULL, value INTEGER NOT NULL, PRIMARY KEY(scope, owner, kind)) WITHOUT ROWID;";

// The records of table-like kinds: the same key and data as a record.
const char *const kSlottedTable =
    "CREATE TABLE slotted_record(scope INTEGER NOT NULL, owner INTEGER NOT NULL,"
    " kind TEXT NOT NULL, slot INTEGER NOT NULL, area INTEGER NOT NULL,"
    " data BLOB NOT NULL, PRIMARY KEY(scope, owner, kind, slot, area)) WITHOUT ROWID;";

const std::string kSchema =
    std::string("CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
                "CREATE TABLE record(scope INTEGER NOT NULL, owner INTEGER NOT NULL,"
                " kind TEXT NOT NULL, slot INTEGER NOT NULL, area INTEGER NOT NULL,"
                " data BLOB NOT NULL, PRIMARY KEY(scope, owner, kind, slot, area)) WITHOUT ROWID;") +
    kGenerationTable + kSlottedTable;

const char *const kLoadGenerations = "SELECT scope, owner, kind, value FROM generation";

// The first bytes of every SQLite database file.
constexpr char kSqliteMagic[] = "SQLite format 3";
constexpr size_t kSqliteHeaderSize = 100;
// The mapping of the header: its page.
constexpr size_t kHeaderMapSize = 4096;

const RecordKind *kindByName(const char *name) {
    if (name == nullptr) return nullptr;
    for (const RecordKind *kind : allRecordKinds()) {
        if (std::strcmp(name, kind->name) == 0) return kind;
    }
    return nullptr;
}

// The names of the kinds with or without slots, as an SQL list: 'initfw',
// 'link', ...
std::string kindList(bool slotted) {
    std::string names;
    for (const RecordKind *kind : allRecordKinds()) {
        if (kind->slotted != slotted) continue;
        names += (names.empty() ? "'" : ", '") + std::string(kind->name) + "'";
    }
    return names;
}

const std::string &fixedKindList() {
    static const std::string list = kindList(false);
    return list;
}

const std::string &slottedKindList() {
    static const std::string list = kindList(true);
    return list;
}

// The record's owner and area as a row gives them, when they fit the kind.
bool rowFitsKind(const RecordKind &kind, int scope, int64_t owner, int64_t slot, int area,
                 uint32_t owners) {
    return scope == static_cast<int>(kind.scope) && owner >= 0 && owner < owners && slot >= 0 &&
           (kind.slotted || slot == 0) && (area == 0 || area == 1) &&
           (area != 0 || kind.inFlash) && (area != 1 || kind.inRunning);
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

bool hasGeneration(const RecordKey &key) {
    return key.area == Area::Flash && !key.kind->slotted;
}

uint32_t bigEndian(const unsigned char *bytes, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

// Bytes 18 to 27 of a database header: bytes 18 and 19 are 1 for the
// rollback journal and 2 for the log, 24 to 27 the file change counter.
// false for anything else.
bool parseHeaderWords(const unsigned char *bytes, bool &inLog, uint32_t &changeCounter) {
    if (bytes[0] == 1 && bytes[1] == 1) {
        inLog = false;
    } else if (bytes[0] == 2 && bytes[1] == 2) {
        inLog = true;
    } else {
        return false;
    }
    changeCounter = bigEndian(bytes + 6, 4);
    return true;
}

// What a look at the state file finds before SQLite opens it.
struct FileCheck {
    bool exists = false;
    std::string problem;  // why the file cannot be a state, empty when it can
    bool lost = false;    // the problem is the file's: its state is gone
    // The last writer did not leave the file in order: its log holds
    // commits, or a rollback journal is left beside it.
    bool unsettled = false;
};

// Looks at the state file without SQLite: SQLite would take an empty file
// for a new database, and a file whose log is missing for its older self.
// Runs while the library has no connection to the file (a descriptor of its
// own closed here would drop SQLite's locks of this process).
FileCheck inspectStateFile(const std::string &path) {
    FileCheck check;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            check.exists = true;
            check.problem = std::string("cannot be read (") + std::strerror(errno) + ")";
        }
        return check;
    }
    check.exists = true;
    if (!S_ISREG(st.st_mode)) {
        check.problem = "is " + nonRegularFileText(st.st_mode) + ", not a state file";
        check.lost = true;
        return check;
    }
    FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) {
        check.problem = std::string("cannot be read (") + std::strerror(errno) + ")";
        return check;
    }
    check.lost = true;  // from here on, what is wrong is the file's contents
    if (st.st_size == 0) {
        check.problem = "is empty (0 bytes): the state it held is lost";
        return check;
    }
    unsigned char header[kSqliteHeaderSize] = {};
    const ssize_t got = pread(file.fd, header, sizeof header, 0);
    if (got < 0) {
        check.problem = std::string("cannot be read (") + std::strerror(errno) + ")";
        check.lost = false;
        return check;
    }
    if (static_cast<size_t>(got) < sizeof header) {
        check.problem = "is damaged (it is cut short: " + std::to_string(got) +
                        " bytes, less than the header of a state file)";
        return check;
    }
    if (std::memcmp(header, kSqliteMagic, sizeof kSqliteMagic) != 0) {
        check.problem = "is damaged (it is not an SQLite database, so not a state file)";
        return check;
    }
    // Bytes 18 and 19 are 2 while the database keeps commits in its log.
    struct stat log {};
    if (header[18] == 2 || header[19] == 2) {
        if (stat((path + "-wal").c_str(), &log) != 0) {
            if (errno == ENOENT) {
                check.problem = "is damaged (it keeps its latest changes in its log " + path +
                                "-wal, and that log is missing: the file alone holds an older "
                                "state)";
            }
        } else if (log.st_size > 0) {
            check.unsettled = true;
        }
    }
    struct stat journal {};
    if (stat((path + "-journal").c_str(), &journal) == 0 && journal.st_size > 0) {
        check.unsettled = true;
    }
    return check;
}

// "; it is cut short: ..." when the database file is shorter than its
// header says, else nothing: a remark for a failure SQLite reports as
// damage. It reads through SQLite's own descriptor of the file (closing one
// of its own would drop the locks SQLite holds for this process).
std::string truncationRemark(sqlite3 *db) {
    sqlite3_file *file = nullptr;
    if (db == nullptr ||
        sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr) {
        return "";
    }
    sqlite3_int64 size = 0;
    unsigned char header[kSqliteHeaderSize] = {};
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK ||
        file->pMethods->xRead(file, header, sizeof header, 0) != SQLITE_OK) {
        return "";
    }
    // The page count at 28 is valid when the change counter at 24 matches
    // the number at 92; a page size of 1 means 65536.
    const uint32_t pageSize = bigEndian(header + 16, 2) == 1 ? 65536 : bigEndian(header + 16, 2);
    const uint32_t pages = bigEndian(header + 28, 4);
    if (pages == 0 || bigEndian(header + 24, 4) != bigEndian(header + 92, 4)) return "";
    const uint64_t expected = static_cast<uint64_t>(pages) * pageSize;
    if (static_cast<uint64_t>(size) >= expected) return "";
    return "; it is cut short: " + std::to_string(size) + " bytes, its header says " +
           std::to_string(expected);
}

// The readable failure of an SQLite result: the status and its text.
XRMGT_STATUS storageFailure(const std::string &path, sqlite3 *db, int rc,
                            const std::string &what, std::string &text) {
    const std::string reason = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const int systemErrno = db != nullptr ? sqlite3_system_errno(db) : 0;
    const int primary = rc & 0xFF;
    const std::string file = "the state file " + path;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        text = "Device busy: " + file + " stayed locked by another process (" + what + ")";
        return XRMGT_DEVICE_BUSY;
    }
    text = "Persistent storage error: " + file;
    const bool noRoom = primary == SQLITE_FULL ||
                        (primary == SQLITE_IOERR && (systemErrno == ENOSPC ||
                                                     systemErrno == EDQUOT ||
                                                     systemErrno == EFBIG));
    // The system's error number means something only for a failed file
    // operation.
    const bool fileOperation =
        primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_FULL;
    const std::string cause =
        " (" + reason +
        (fileOperation && systemErrno != 0 ? std::string(": ") + std::strerror(systemErrno)
                                           : std::string()) +
        " while " + what + ")";
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ||
        rc == SQLITE_IOERR_SHORT_READ) {
        text += " is damaged (" + reason + " while " + what + truncationRemark(db) +
                "); it was left as it is: move it away to start from the factory state";
    } else if (noRoom) {
        text += " cannot be written: there is no room, the disk is full" + cause;
    } else if (primary == SQLITE_READONLY) {
        text += " cannot be written: the file, its folder or its disk is read-only" + cause;
    } else if (primary == SQLITE_CANTOPEN) {
        text += " cannot be opened: it, its log or its folder cannot be reached or created" +
                cause;
    } else {
        text += " failed" + cause;
    }
    return XRMGT_PERSISTENT_STORAGE_ERROR;
}

// Makes a finished file durable under its name: the folder entry is synced.
void syncFolderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    FileDescriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) fsync(dir.fd);
}

// Creates the state's log beside it when it is missing: empty, which SQLite
// takes for a log without commits, with the state file's permissions and,
// for the superuser, its owner. A failure is left to SQLite, which makes
// the log itself.
void makeEmptyLog(const std::string &path) {
    struct stat state {};
    if (stat(path.c_str(), &state) != 0) return;
    FileDescriptor log{::open((path + "-wal").c_str(),
                              O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                              state.st_mode & 0777)};
    if (log.fd < 0 || geteuid() != 0) return;
    // When this fails, the log SQLite made would not have the owner either.
    const int owned = fchown(log.fd, state.st_uid, state.st_gid);
    (void)owned;
}

// Syncs the state's log through a descriptor of its own (SQLite locks the
// state file and the shared index, never the log, so closing it here drops
// no lock of SQLite's).
void syncLog(const std::string &path) {
    FileDescriptor log{::open((path + "-wal").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (log.fd >= 0) fdatasync(log.fd);
}

// Moves a finished new state to its name unless a state is there already
// (another process made one first). false with errno on failure.
bool publishNewState(const std::string &from, const std::string &to, bool &lost) {
    lost = false;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) {
        lost = true;
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the exclusive rename: a hard link is exclusive.
    if (link(from.c_str(), to.c_str()) != 0) {
        if (errno != EEXIST) return false;
        lost = true;
    }
    unlink(from.c_str());
    return true;
}

}  // namespace

FlashStore::~FlashStore() {
    // Settling may use the statements: they are finalised after it, so that
    // the connection closes at once.
    if (db_ != nullptr && opened_) settle();
    finalizeStatements();
    if (db_ != nullptr) sqlite3_close_v2(db_);
    unmapHeader();
}

void FlashStore::finalizeStatements() {
    for (sqlite3_stmt **stmt :
         {&select_, &selectSlot_, &upsert_, &upsertSlot_, &erase_, &eraseSlot_, &slots_,
          &ownerSlots_, &strayOwner_, &generation_, &bump_, &loadRecords_, &loadGenerations_,
          &dataVersion_, &journalMode_}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
}

void FlashStore::checkpoint() {
    if (!uncopiedLog_ || db_ == nullptr) return;
    sqlite3_busy_timeout(db_, kSettleWaitMs);
    if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) ==
        SQLITE_OK) {
        uncopiedLog_ = false;
    } else {
        // Other processes keep the log from being copied now (a later copy
        // takes it): this process's commits reach the disk all the same.
        syncLog(path_);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

void FlashStore::settle() {
    checkpoint();
    // A read first, so that a connection that has not read since another
    // process moved the file into the log knows it is there.
    sqlite3_busy_timeout(db_, 0);
    sqlite3_exec(db_, "PRAGMA data_version", nullptr, nullptr, nullptr);
    // A file in the rollback journal (no process of this state wrote since
    // it was last left) stays as it is. Leaving the log needs the file to
    // itself: with another process on the state the mode stays, and the last
    // one to leave switches it; the log is emptied then (a log with commits
    // beside a file that says it is in the rollback journal would still be
    // read by SQLite).
    bool inLog = false;
    uint32_t changeCounter = 0;
    if ((!headerWords(inLog, changeCounter) || !inLog) && !connectionInLog()) return;
    if (limitLog() != XRMGT_NONE) return;
    sqlite3_exec(db_, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
}

bool FlashStore::connectionInLog() {
    if (prepare(journalMode_) != XRMGT_NONE) return false;
    sqlite3_reset(journalMode_);
    const bool inLog = sqlite3_step(journalMode_) == SQLITE_ROW &&
                       columnText(journalMode_, 0) == "wal";
    sqlite3_reset(journalMode_);
    return inLog;
}

XRMGT_STATUS FlashStore::fail(XRMGT_STATUS status, const std::string &what) {
    noteStatusText(status, what);
    return status;
}

XRMGT_STATUS FlashStore::sqliteFailure(int rc, const std::string &what) {
    std::string text;
    const XRMGT_STATUS status = storageFailure(path_, db_, rc, what, text);
    return fail(status, text);
}

XRMGT_STATUS FlashStore::exec(const char *sql, const std::string &what) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? XRMGT_NONE : sqliteFailure(rc, what);
}

XRMGT_STATUS FlashStore::prepare(sqlite3_stmt *&statement) {
    if (statement != nullptr) return XRMGT_NONE;
    static const std::string loadRecords =
        "SELECT scope, owner, kind, area, data FROM record WHERE slot=0 AND kind IN (" +
        fixedKindList() + ")";
    const struct {
        sqlite3_stmt *const *statement;
        const char *sql;
    } kStatements[] = {
        {&select_,
         "SELECT data FROM record WHERE scope=?1 AND owner=?2 AND kind=?3 AND slot=?4 AND area=?5"},
        {&selectSlot_,
         "SELECT data FROM slotted_record"
         " WHERE scope=?1 AND owner=?2 AND kind=?3 AND slot=?4 AND area=?5"},
        {&upsert_,
         "INSERT INTO record(scope, owner, kind, slot, area, data) VALUES(?1, ?2, ?3, ?4, ?5, ?6)"
         " ON CONFLICT(scope, owner, kind, slot, area) DO UPDATE SET data=excluded.data"},
        {&upsertSlot_,
         "INSERT INTO slotted_record(scope, owner, kind, slot, area, data)"
         " VALUES(?1, ?2, ?3, ?4, ?5, ?6)"
         " ON CONFLICT(scope, owner, kind, slot, area) DO UPDATE SET data=excluded.data"},
        {&erase_, "DELETE FROM slotted_record WHERE scope=?1 AND owner=?2 AND kind=?3"},
        {&eraseSlot_,
         "DELETE FROM slotted_record"
         " WHERE scope=?1 AND owner=?2 AND kind=?3 AND slot=?4 AND area=?5"},
        {&slots_,
         "SELECT slot, data FROM slotted_record WHERE scope=?1 AND owner=?2 AND kind=?3 AND area=?4"
         " ORDER BY slot"},
        {&ownerSlots_,
         "SELECT kind, slot, area, length(data) FROM slotted_record WHERE scope=?1 AND owner=?2"},
        // Each part is a search of the key, so the look costs a few pages.
        {&strayOwner_,
         "SELECT scope, owner, kind FROM slotted_record WHERE scope<0"
         " UNION ALL SELECT scope, owner, kind FROM slotted_record WHERE scope>1"
         " UNION ALL SELECT scope, owner, kind FROM slotted_record WHERE scope=0 AND owner<0"
         " UNION ALL SELECT scope, owner, kind FROM slotted_record WHERE scope=0 AND owner>=?1"
         " UNION ALL SELECT scope, owner, kind FROM slotted_record WHERE scope=1 AND owner<0"
         " UNION ALL SELECT scope, owner, kind FROM slotted_record WHERE scope=1 AND owner>=?2"
         " LIMIT 1"},
        {&generation_, "SELECT value FROM generation WHERE scope=?1 AND owner=?2 AND kind=?3"},
        {&bump_,
         "INSERT INTO generation(scope, owner, kind, value) VALUES(?1, ?2, ?3, 1)"
         " ON CONFLICT(scope, owner, kind) DO UPDATE SET value=value+1"},
        {&loadRecords_, loadRecords.c_str()},
        {&loadGenerations_, kLoadGenerations},
        {&dataVersion_, "PRAGMA data_version"},
        {&journalMode_, "PRAGMA journal_mode"},
    };
    for (const auto &row : kStatements) {
        if (row.statement != &statement) continue;
        const int rc = sqlite3_prepare_v2(db_, row.sql, -1, &statement, nullptr);
        return rc == SQLITE_OK ? XRMGT_NONE : sqliteFailure(rc, "preparing its statements");
    }
    return XRMGT_FAILED;  // not a statement of the store
}

bool FlashStore::headerWords(bool &inLog, uint32_t &changeCounter) {
    unsigned char bytes[10] = {};
    if (header_ != nullptr) {
        std::memcpy(bytes, header_ + 18, sizeof bytes);
        return parseHeaderWords(bytes, inLog, changeCounter);
    }
    return sqliteHeaderWords(inLog, changeCounter);
}

bool FlashStore::sqliteHeaderWords(bool &inLog, uint32_t &changeCounter) {
    // Through SQLite's own descriptor: one of the library's own, once
    // closed, would drop SQLite's locks.
    unsigned char bytes[10] = {};
    if (file_ == nullptr || file_->pMethods == nullptr ||
        file_->pMethods->xRead(file_, bytes, sizeof bytes, 18) != SQLITE_OK) {
        return false;
    }
    return parseHeaderWords(bytes, inLog, changeCounter);
}

void FlashStore::mapHeader() {
    // While SQLite holds no lock of the file (no statement has run), a
    // descriptor of the library's own may be opened and closed.
    FileDescriptor file{::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY)};
    struct stat st {};
    if (file.fd < 0 || fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size < static_cast<off_t>(kSqliteHeaderSize)) {
        return;
    }
    void *mapped = mmap(nullptr, kHeaderMapSize, PROT_READ, MAP_SHARED, file.fd, 0);
    if (mapped != MAP_FAILED) header_ = static_cast<const unsigned char *>(mapped);
}

void FlashStore::unmapHeader() {
    if (header_ != nullptr) munmap(const_cast<unsigned char *>(header_), kHeaderMapSize);
    header_ = nullptr;
}

bool FlashStore::lockedToken(RecordImage::Token &token) {
    token = RecordImage::Token();
    if (!sqliteHeaderWords(token.inLog, token.changeCounter)) return false;
    // Under the lock the mapped header must say the same: else the mapping
    // is of another file (one moved into the state file's place since), and
    // the header is read through SQLite from now on.
    bool mappedInLog = false;
    uint32_t mappedCounter = 0;
    if (header_ != nullptr && (!headerWords(mappedInLog, mappedCounter) ||
                               mappedInLog != token.inLog ||
                               mappedCounter != token.changeCounter)) {
        unmapHeader();
    }
    // SQLite keeps a connection in the log while a log with commits lies
    // beside the file, whatever its header says (a process that died while
    // it left the log): the data version tells then.
    if (!token.inLog) token.inLog = connectionInLog();
    return !token.inLog || logToken(token);
}

bool FlashStore::currentToken(RecordImage::Token &token) {
    token = RecordImage::Token();
    if (!headerWords(token.inLog, token.changeCounter)) return false;
    // An image read in the log is judged by the data version even when the
    // header says otherwise (see lockedToken).
    if (image_.valid() && image_.token().inLog) token.inLog = true;
    return !token.inLog || logToken(token);
}

bool FlashStore::logToken(RecordImage::Token &token) {
    // In the log the header does not move with each commit: SQLite's data
    // version does, for commits of other connections.
    token.changeCounter = 0;
    if (prepare(dataVersion_) != XRMGT_NONE) return false;
    sqlite3_reset(dataVersion_);
    const bool read = sqlite3_step(dataVersion_) == SQLITE_ROW;
    if (read) token.dataVersion = sqlite3_column_int64(dataVersion_, 0);
    sqlite3_reset(dataVersion_);
    return read;
}

XRMGT_STATUS FlashStore::freshImage() {
    if (image_.valid()) {
        RecordImage::Token now;
        if (currentToken(now) && now == image_.token()) return XRMGT_NONE;
    }
    return loadImage();
}

XRMGT_STATUS FlashStore::loadGenerations(sqlite3_stmt *statement) {
    sqlite3_reset(statement);
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const RecordKind *kind =
            kindByName(reinterpret_cast<const char *>(sqlite3_column_text(statement, 2)));
        if (kind == nullptr || kind->slotted ||
            sqlite3_column_int(statement, 0) != static_cast<int>(kind->scope)) {
            continue;  // no record has it
        }
        const int64_t owner = sqlite3_column_int64(statement, 1);
        const int64_t value = sqlite3_column_int64(statement, 3);
        if (owner < 0 || owner > UINT32_MAX) continue;
        image_.putGeneration(*kind, static_cast<uint32_t>(owner),
                             value > 0 ? static_cast<uint64_t>(value) : 0);
    }
    sqlite3_reset(statement);
    return rc == SQLITE_DONE ? XRMGT_NONE : sqliteFailure(rc, "reading its generations");
}

XRMGT_STATUS FlashStore::loadImage() {
    image_.clear();
    XRMGT_STATUS status = prepare(loadRecords_);
    if (status == XRMGT_NONE) status = prepare(loadGenerations_);
    if (status == XRMGT_NONE) status = exec("BEGIN", "starting a read");
    if (status != XRMGT_NONE) return status;
    sqlite3_reset(loadRecords_);
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(loadRecords_)) == SQLITE_ROW) {
        const RecordKind *kind =
            kindByName(reinterpret_cast<const char *>(sqlite3_column_text(loadRecords_, 2)));
        const int64_t owner = sqlite3_column_int64(loadRecords_, 1);
        const int area = sqlite3_column_int(loadRecords_, 3);
        if (kind == nullptr ||
            sqlite3_column_int(loadRecords_, 0) != static_cast<int>(kind->scope) || owner < 0 ||
            owner > UINT32_MAX || (area != 0 && area != 1)) {
            continue;  // not a record any read asks for
        }
        image_.putRecord(*kind, static_cast<uint32_t>(owner), static_cast<Area>(area),
                         sqlite3_column_blob(loadRecords_, 4),
                         static_cast<size_t>(sqlite3_column_bytes(loadRecords_, 4)));
    }
    sqlite3_reset(loadRecords_);
    status = rc == SQLITE_DONE ? XRMGT_NONE : sqliteFailure(rc, "reading its records");
    if (status == XRMGT_NONE) status = loadGenerations(loadGenerations_);
    // Under the read lock the header is the one of the state just read.
    RecordImage::Token token;
    const bool known = status == XRMGT_NONE && lockedToken(token);
    if (status == XRMGT_NONE) status = exec("COMMIT", "ending a read");
    if (status != XRMGT_NONE) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        image_.clear();
        return status;
    }
    // A header that could not be read leaves the image for this read only.
    if (known) image_.seal(token);
    return XRMGT_NONE;
}

XRMGT_STATUS FlashStore::enterLog() {
    bool inLog = false;
    uint32_t changeCounter = 0;
    // Commits to the log are not synced one by one: the log is synced when
    // it is copied into the state file, at the latest when the process
    // closes its last handle or ends (checkpoint). The switch into the log
    // (a commit of the rollback journal that changes only the file's header)
    // syncs the journal before it writes the file.
    XRMGT_STATUS status = chooseSync(SyncMode::Normal);
    if (status == XRMGT_NONE) status = limitLog();
    if (status != XRMGT_NONE) return status;
    if (headerWords(inLog, changeCounter) && inLog) return XRMGT_NONE;
    // SQLite marks the file as kept in the log at once and makes the log
    // only at the next transaction: another process starting in between
    // would see a state whose log is missing. The log is there first
    // (empty, as SQLite would make it: the state file's mode and owner).
    makeEmptyLog(path_);
    // Leaving the rollback journal needs the file to itself for a moment,
    // and SQLite answers "busy" at once (no busy handler) while another
    // process holds its lock: wait for it as for any lock.
    std::string mode;
    int modeRc = SQLITE_BUSY;
    for (int waited = 0;; waited += kModeRetryMs) {
        modeRc = eachRow(db_, "PRAGMA journal_mode=WAL", [&](sqlite3_stmt *row) {
            mode = columnText(row, 0);
            return false;
        });
        const int primary = modeRc & 0xFF;
        if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) || waited >= kBusyTimeoutMs) break;
        sqlite3_sleep(kModeRetryMs);
    }
    if (modeRc != SQLITE_DONE) return sqliteFailure(modeRc, "starting its log");
    if (mode != "wal") {
        return fail(XRMGT_PERSISTENT_STORAGE_ERROR,
                    "Persistent storage error: the state file " + path_ +
                        " cannot keep its log beside it (the journal stays \"" + mode +
                        "\"): the folder must be writable");
    }
    return XRMGT_NONE;
}

XRMGT_STATUS FlashStore::open(const std::string &path, const std::string &fingerprint,
                              const std::string &source, uint32_t portCount,
                              uint32_t adapterCount,
                              const std::function<std::vector<InitialRecord>()> &factory,
                              std::unique_ptr<FlashStore> &out, std::string &error) {
    auto failed = [&](XRMGT_STATUS status) {
        if (error.empty()) {
            error = "Persistent storage error: the state file " + path + " failed";
        }
        noteStatusText(status, error);
        return status;
    };
    const FileCheck check = inspectStateFile(path);
    if (!check.problem.empty()) {
        error = "Persistent storage error: the state file " + path + " " + check.problem +
                (check.lost ? "; it was left as it is: move it away to start from the factory state"
                            : "");
        return failed(XRMGT_PERSISTENT_STORAGE_ERROR);
    }
    std::unique_ptr<FlashStore> store(new FlashStore());
    store->path_ = path;
    store->portCount_ = portCount;
    store->adapterCount_ = adapterCount;
    XRMGT_STATUS status = XRMGT_NONE;
    bool made = false;
    if (!check.exists) {
        // This process's own new state needs no check: the image is what it
        // wrote, as the file said when it was complete. Another process that
        // made the state first made one to be checked.
        const std::vector<InitialRecord> records = factory();
        RecordImage::Token token;
        status = createFile(path, fingerprint, records, made, token, error);
        if (status != XRMGT_NONE) return failed(status);
        if (made) status = store->openMade(records, token, error);
    }
    if (!made) {
        status = store->openExisting(fingerprint, source, portCount, adapterCount,
                                     check.unsettled, factory, error);
    }
    if (status != XRMGT_NONE) return failed(status);
    store->opened_ = true;
    out = std::move(store);
    return XRMGT_NONE;
}

// Builds a new state under a temporary name beside path and moves it to
// path whole: a state file that exists was complete once. Nothing else
// opens the temporary file, and a failed one is thrown away, so it is built
// without a journal and without syncs, and synced once when it is complete.
XRMGT_STATUS FlashStore::createFile(const std::string &path, const std::string &fingerprint,
                                    const std::vector<InitialRecord> &records, bool &made,
                                    RecordImage::Token &token, std::string &error) {
    made = false;
    std::string temporary = path + ".new-XXXXXX";
    {
        FileDescriptor reserved{mkstemp(temporary.data())};
        if (reserved.fd < 0) {
            error = "Persistent storage error: the state file " + path + " cannot be created (" +
                    std::strerror(errno) + ")";
            return XRMGT_PERSISTENT_STORAGE_ERROR;
        }
    }
    XRMGT_STATUS status = XRMGT_NONE;
    {
        std::unique_ptr<FlashStore> fresh(new FlashStore());
        fresh->path_ = path;
        const int rc = sqlite3_open_v2(temporary.c_str(), &fresh->db_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            status = fresh->sqliteFailure(rc, "creating it");
        } else {
            sqlite3_extended_result_codes(fresh->db_, 1);
            status = fresh->exec("PRAGMA journal_mode=OFF", "creating it");
            if (status == XRMGT_NONE) status = fresh->exec("PRAGMA synchronous=OFF", "creating it");
            if (status == XRMGT_NONE) status = fresh->exec("BEGIN", "creating it");
            if (status == XRMGT_NONE) status = fresh->create(fingerprint, records);
            if (status == XRMGT_NONE) status = fresh->exec("COMMIT", "creating it");
        }
        if (status != XRMGT_NONE) error = XRGetErrorStringiSCSI(status);
    }
    if (status == XRMGT_NONE) {
        FileDescriptor built{::open(temporary.c_str(), O_RDONLY | O_CLOEXEC)};
        unsigned char header[10] = {};
        if (built.fd < 0 || fsync(built.fd) != 0) {
            error = "Persistent storage error: the state file " + path + " cannot be created (" +
                    std::strerror(errno) + ")";
            status = XRMGT_PERSISTENT_STORAGE_ERROR;
        } else if (pread(built.fd, header, sizeof header, 18) != sizeof header ||
                   !parseHeaderWords(header, token.inLog, token.changeCounter)) {
            token = RecordImage::Token();
        }
    }
    if (status != XRMGT_NONE) {
        unlink(temporary.c_str());
        return status;
    }
    bool lost = false;
    if (!publishNewState(temporary, path, lost)) {
        error = "Persistent storage error: the state file " + path + " cannot be created (" +
                std::strerror(errno) + ")";
        unlink(temporary.c_str());
        return XRMGT_PERSISTENT_STORAGE_ERROR;
    }
    if (lost) unlink(temporary.c_str());  // another process made the state first
    syncFolderOf(path);
    made = !lost;
    return XRMGT_NONE;
}

XRMGT_STATUS FlashStore::openExisting(const std::string &fingerprint, const std::string &source,
                                      uint32_t portCount, uint32_t adapterCount, bool thorough,
                                      const std::function<std::vector<InitialRecord>()> &factory,
                                      std::string &error) {
    // The failure texts of exec() and sqliteFailure() are noted as the
    // status's text; copy them into error as well.
    auto step = [&](XRMGT_STATUS status) {
        if (status != XRMGT_NONE && error.empty()) error = XRGetErrorStringiSCSI(status);
        return status;
    };
    XRMGT_STATUS status = step(connect());
    if (status != XRMGT_NONE) return status;
    status = step(chooseSync(SyncMode::Full));
    // The check reads under the shared lock, so that starts do not wait for
    // each other, and in the journal mode the file is in: a refused state
    // keeps every byte.
    if (status == XRMGT_NONE) status = step(exec("BEGIN", "locking it to check it"));
    if (status != XRMGT_NONE) return status;
    int schema = kSchemaVersion;
    int layout = kStateLayout;
    status =
        validate(fingerprint, source, portCount, adapterCount, thorough, schema, layout, error);
    const bool current = schema == kSchemaVersion && layout == kStateLayout;
    RecordImage::Token token;
    bool known = false;
    if (status == XRMGT_NONE && current) {
        // The start needs no other statement: the rest are prepared when
        // they are first used.
        Statement generations;
        const int rc = sqlite3_prepare_v2(db_, kLoadGenerations, -1, &generations.stmt, nullptr);
        status = rc == SQLITE_OK ? step(loadGenerations(generations.stmt))
                                 : step(sqliteFailure(rc, "reading its generations"));
        // Under the read lock the header is the one of the state just read.
        if (status == XRMGT_NONE) known = lockedToken(token);
    }
    if (status == XRMGT_NONE) status = step(exec("COMMIT", "committing its check"));
    if (status != XRMGT_NONE) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        image_.clear();
        return status;
    }
    if (known) {
        image_.seal(token);
    } else {
        image_.clear();
    }

    if (!current) {
        // A state of an earlier schema or layout is converted under the write
        // lock, checked again there: another process may have converted it
        // since.
        image_.clear();
        status = step(exec("BEGIN IMMEDIATE", "locking it to check it"));
        if (status != XRMGT_NONE) return status;
        schema = kSchemaVersion;
        layout = kStateLayout;
        status = validate(fingerprint, source, portCount, adapterCount, false, schema, layout,
                          error);
        image_.clear();
        if (status == XRMGT_NONE && schema < kSchemaVersion) status = step(convertSchema(schema));
        if (status == XRMGT_NONE && layout < kStateLayout) {
            status = step(upgrade(layout, factory()));
        }
        if (status == XRMGT_NONE) status = step(exec("COMMIT", "committing its check"));
        if (status != XRMGT_NONE) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return status;
        }
        uncopiedLog_ = true;
    }
    return refuseUnwritable(error);
}

XRMGT_STATUS FlashStore::openMade(const std::vector<InitialRecord> &records,
                                  const RecordImage::Token &token, std::string &error) {
    const XRMGT_STATUS status = connect();
    if (status != XRMGT_NONE) {
        error = XRGetErrorStringiSCSI(status);
        return status;
    }
    image_.clear();
    for (const InitialRecord &record : records) {
        const RecordKey &key = record.key;
        if (key.kind->slotted) continue;
        image_.putRecord(*key.kind, key.owner, key.area, record.data.data(), record.data.size());
        if (key.area == Area::Flash) image_.putGeneration(*key.kind, key.owner, 1);
    }
    image_.seal(token);
    return refuseUnwritable(error);
}

XRMGT_STATUS FlashStore::connect() {
    // No SQLITE_OPEN_CREATE: a file that went away since the look is not
    // silently replaced by an empty one.
    const int rc = sqlite3_open_v2(path_.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) return sqliteFailure(rc, "opening it");
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db_, 1);
    // The log is kept when a connection closes, so that a state file in
    // log mode always has its log beside it; the library copies the log
    // itself (checkpoint) when it ends.
    int keep = 1;
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file_);
    mapHeader();
    return XRMGT_NONE;
}

XRMGT_STATUS FlashStore::chooseSync(SyncMode mode) {
    if (syncMode_ == mode) return XRMGT_NONE;
    const XRMGT_STATUS status =
        exec(mode == SyncMode::Full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL",
             "choosing its sync mode");
    if (status == XRMGT_NONE) syncMode_ = mode;
    return status;
}

XRMGT_STATUS FlashStore::limitLog() {
    // The log kept beside the file (PERSIST_WAL) is emptied whenever it is
    // closed or started anew, so that an old log never lies beside a file
    // in the rollback journal.
    if (logLimited_) return XRMGT_NONE;
    const XRMGT_STATUS status = exec("PRAGMA journal_size_limit=0", "choosing its sync mode");
    logLimited_ = status == XRMGT_NONE;
    return status;
}

XRMGT_STATUS FlashStore::refuseUnwritable(std::string &error) {
    // The first write moves the file into its log, which needs the file and
    // its folder writable: a state this process cannot write is refused now,
    // as a start that would fail at its first change.
    const size_t slash = path_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash + 1);
    if (sqlite3_db_readonly(db_, "main") == 1 ||
        faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        std::string text;
        const XRMGT_STATUS readOnly =
            storageFailure(path_, nullptr, SQLITE_READONLY, "starting its log", text);
        error = text;
        return readOnly;
    }
    return XRMGT_NONE;
}

XRMGT_STATUS FlashStore::validate(const std::string &fingerprint, const std::string &source,
                                  uint32_t portCount, uint32_t adapterCount, bool thorough,
                                  int &schema, int &layout, std::string &error) {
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
        // Only a missing file is a new state: this one was made and has lost
        // what it held (a copy of the file without its log, say).
        return damaged("it holds no state at all: its tables are gone");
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
    // An earlier schema is converted when the check succeeds.
    schema = 0;
    for (int version = 1; version <= kSchemaVersion; ++version) {
        if (meta["schema_version"] == std::to_string(version)) schema = version;
    }
    if (schema == 0) {
        error = "Persistent storage error: the state file " + path_ + " has schema version " +
                meta["schema_version"] + "; this library reads version " +
                std::to_string(kSchemaVersion) + " (the file was left as it is)";
        return XRMGT_PERSISTENT_STORAGE_ERROR;
    }
    if (schema >= 2 && !tables.count("generation")) {
        return damaged("it lacks the generation table");
    }
    if (schema >= 3 && !tables.count("slotted_record")) {
        return damaged("it lacks the table of the table-like records");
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

    // Every record of the record table must be of a known kind, size and
    // owner; every owner must have each of its fixed records. The fixed
    // records read here are the image the first calls read from. The records
    // of table-like kinds have a table of their own, checked as they are
    // read (checkSlottedRecords); before schema 3 they were in the record
    // table, and are checked here before they are moved.
    image_.clear();
    std::string wrong;
    // The data of slot 0 only: the fixed records (and, before schema 3, at
    // most one entry of each table-like kind per owner).
    const char *const scan =
        "SELECT scope, owner, kind, slot, area, length(data), CASE WHEN slot=0 THEN data END"
        " FROM record";
    rc = eachRow(db_, scan, [&](sqlite3_stmt *row) {
        const int scope = sqlite3_column_int(row, 0);
        const int64_t owner = sqlite3_column_int64(row, 1);
        const char *name = reinterpret_cast<const char *>(sqlite3_column_text(row, 2));
        const int64_t slot = sqlite3_column_int64(row, 3);
        const int area = sqlite3_column_int(row, 4);
        const int64_t length = sqlite3_column_int64(row, 5);
        const RecordKind *kind = kindByName(name);
        if (kind == nullptr) {
            wrong = "it holds a record of unknown kind \"" + columnText(row, 2) + "\"";
            return false;
        }
        const uint32_t owners = kind->scope == Scope::Port ? portCount : adapterCount;
        if (!rowFitsKind(*kind, scope, owner, slot, area, owners) ||
            (kind->slotted && schema >= 3)) {
            wrong = "it holds a misplaced " + std::string(kind->name) + " record";
            return false;
        }
        if (static_cast<size_t>(length) != kind->size) {
            wrong = "record " +
                    keyText(*kind, static_cast<uint32_t>(owner), static_cast<uint32_t>(slot),
                            static_cast<Area>(area)) +
                    " has " + std::to_string(length) + " bytes, not " + std::to_string(kind->size);
            return false;
        }
        if (!kind->slotted) {
            image_.putRecord(*kind, static_cast<uint32_t>(owner), static_cast<Area>(area),
                             sqlite3_column_blob(row, 6), kind->size);
        }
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
                bool present = false;
                image_.record(*kind, owner, area, present);
                if (!present) {
                    return damaged("record " + keyText(*kind, owner, 0, area) + " is missing");
                }
            }
        }
    }
    if (!thorough) return XRMGT_NONE;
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
    XRMGT_STATUS status = exec(kSchema.c_str(), "creating its tables");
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
    // In the order of the table's key, so that each row goes at the end of
    // the tree; each flash record of a kind without slots is written once,
    // so its generation is 1 (as a write through write() would make it).
    std::vector<const InitialRecord *> ordered;
    for (const InitialRecord &record : records) {
        if (record.data.size() != record.key.kind->size) return XRMGT_INVALID_PARAMETER;
        ordered.push_back(&record);
    }
    auto keyOf = [](const InitialRecord *r) {
        return std::make_tuple(static_cast<int>(r->key.kind->scope), r->key.owner,
                               std::string_view(r->key.kind->name), r->key.slot,
                               static_cast<int>(r->key.area));
    };
    std::sort(ordered.begin(), ordered.end(),
              [&](const InitialRecord *a, const InitialRecord *b) { return keyOf(a) < keyOf(b); });
    Statement insert;
    Statement insertSlot;
    int rc = sqlite3_prepare_v2(db_,
                                "INSERT INTO record(scope, owner, kind, slot, area, data)"
                                " VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
                                -1, &insert.stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v2(db_,
                                "INSERT INTO slotted_record(scope, owner, kind, slot, area, data)"
                                " VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
                                -1, &insertSlot.stmt, nullptr);
    }
    for (const InitialRecord *record : ordered) {
        if (rc != SQLITE_OK) break;
        const RecordKey &key = record->key;
        sqlite3_stmt *stmt = key.kind->slotted ? insertSlot.stmt : insert.stmt;
        sqlite3_bind_int(stmt, 1, static_cast<int>(key.kind->scope));
        sqlite3_bind_int64(stmt, 2, key.owner);
        sqlite3_bind_text(stmt, 3, key.kind->name, -1, SQLITE_STATIC);
        sqlite3_bind_int64(stmt, 4, key.slot);
        sqlite3_bind_int(stmt, 5, static_cast<int>(key.area));
        sqlite3_bind_blob(stmt, 6, record->data.data(), static_cast<int>(record->data.size()),
                          SQLITE_STATIC);
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) rc = sqlite3_reset(stmt);
    }
    if (rc != SQLITE_OK) return sqliteFailure(rc, "writing its records");
    const std::string generations =
        "INSERT INTO generation(scope, owner, kind, value) SELECT scope, owner, kind, 1 FROM record"
        " WHERE area=0 AND slot=0 AND kind IN (" + fixedKindList() + ")";
    return exec(generations.c_str(), "writing its generations");
}

XRMGT_STATUS FlashStore::upgrade(int fromLayout, const std::vector<InitialRecord> &records) {
    XRMGT_STATUS status = XRMGT_NONE;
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
    finalizeStatements();
    return status;
}

XRMGT_STATUS FlashStore::convertSchema(int fromSchema) {
    // Schema 1 had no generations: every record starts at generation 0.
    XRMGT_STATUS status = XRMGT_NONE;
    if (fromSchema < 2) status = exec(kGenerationTable, "adding its generation table");
    // Before schema 3 the records of table-like kinds (the generations of
    // the device-database entries among them) were rows of the record
    // table: they move, unchanged, in the transaction of the conversion.
    if (status == XRMGT_NONE && fromSchema < 3) {
        const std::string move =
            std::string(kSlottedTable) +
            "INSERT INTO slotted_record(scope, owner, kind, slot, area, data)"
            " SELECT scope, owner, kind, slot, area, data FROM record WHERE kind IN (" +
            slottedKindList() + ") ORDER BY scope, owner, kind, slot, area;"
            "DELETE FROM record WHERE kind IN (" + slottedKindList() + ");";
        status = exec(move.c_str(), "moving its table-like records");
    }
    if (status == XRMGT_NONE) {
        const std::string sql = "UPDATE meta SET value='" + std::to_string(kSchemaVersion) +
                                "' WHERE key='schema_version'";
        status = exec(sql.c_str(), "raising its schema version");
    }
    return status;
}

bool FlashStore::readsFromImage(const RecordKey &key) const {
    return !key.kind->slotted && !writing_;
}

XRMGT_STATUS FlashStore::readIfPresent(const RecordKey &key, void *out, size_t size,
                                       bool &present) {
    present = false;
    if (readsFromImage(key)) {
        if (depth_ == 0 || !image_.valid()) {
            const XRMGT_STATUS status = freshImage();
            if (status != XRMGT_NONE) return status;
        }
        const std::span<const uint8_t> data =
            image_.record(*key.kind, key.owner, key.area, present);
        if (!present) return XRMGT_NONE;
        present = false;
        if (data.size() != size || size != key.kind->size) {
            return fail(XRMGT_PERSISTENT_STORAGE_ERROR,
                        "Persistent storage error: the state file " + path_ +
                            " is damaged (record " +
                            keyText(*key.kind, key.owner, key.slot, key.area) + " has " +
                            std::to_string(data.size()) + " bytes, not " + std::to_string(size) +
                            ")");
        }
        std::memcpy(out, data.data(), size);
        present = true;
        return XRMGT_NONE;
    }
    if (key.kind->slotted) {
        const XRMGT_STATUS checked = checkSlottedRecords(key.kind->scope, key.owner);
        if (checked != XRMGT_NONE) return checked;
    }
    sqlite3_stmt *&select = key.kind->slotted ? selectSlot_ : select_;
    const XRMGT_STATUS prepared = prepare(select);
    if (prepared != XRMGT_NONE) return prepared;
    sqlite3_reset(select);
    sqlite3_bind_int(select, 1, static_cast<int>(key.kind->scope));
    sqlite3_bind_int64(select, 2, key.owner);
    sqlite3_bind_text(select, 3, key.kind->name, -1, SQLITE_STATIC);
    sqlite3_bind_int64(select, 4, key.slot);
    sqlite3_bind_int(select, 5, static_cast<int>(key.area));
    const int rc = sqlite3_step(select);
    if (rc == SQLITE_DONE) {
        sqlite3_reset(select);
        return XRMGT_NONE;
    }
    if (rc != SQLITE_ROW) {
        const XRMGT_STATUS status =
            sqliteFailure(rc, "reading " + keyText(*key.kind, key.owner, key.slot, key.area));
        sqlite3_reset(select);
        return status;
    }
    const int length = sqlite3_column_bytes(select, 0);
    if (static_cast<size_t>(length) != size || size != key.kind->size) {
        sqlite3_reset(select);
        return fail(XRMGT_PERSISTENT_STORAGE_ERROR,
                    "Persistent storage error: the state file " + path_ + " is damaged (record " +
                        keyText(*key.kind, key.owner, key.slot, key.area) + " has " +
                        std::to_string(length) + " bytes, not " + std::to_string(size) + ")");
    }
    std::memcpy(out, sqlite3_column_blob(select, 0), size);
    sqlite3_reset(select);
    present = true;
    return XRMGT_NONE;
}

XRMGT_STATUS FlashStore::checkSlottedRecords(Scope scope, uint32_t owner) {
    std::vector<bool> &checked = checkedOwners_[scope == Scope::Port ? 0 : 1];
    if (owner < checked.size() && checked[owner]) return XRMGT_NONE;
    auto damaged = [&](const std::string &why) {
        return fail(XRMGT_PERSISTENT_STORAGE_ERROR,
                    "Persistent storage error: the state file " + path_ + " is damaged (" + why +
                        ")");
    };
    auto unknownOrMisplaced = [](sqlite3_stmt *row, int kindColumn) {
        const RecordKind *kind =
            kindByName(reinterpret_cast<const char *>(sqlite3_column_text(row, kindColumn)));
        return kind == nullptr
                   ? "it holds a record of unknown kind \"" + columnText(row, kindColumn) + "\""
                   : "it holds a misplaced " + std::string(kind->name) + " record";
    };
    XRMGT_STATUS status = XRMGT_NONE;
    if (!strayChecked_) {
        // Once: no record lies outside the owners the library describes
        // (a scope that no table-like kind has has none).
        auto ownersWithSlots = [&](Scope of, uint32_t count) -> uint32_t {
            for (const RecordKind *kind : allRecordKinds()) {
                if (kind->slotted && kind->scope == of) return count;
            }
            return 0;
        };
        status = prepare(strayOwner_);
        if (status != XRMGT_NONE) return status;
        sqlite3_reset(strayOwner_);
        sqlite3_bind_int64(strayOwner_, 1, ownersWithSlots(Scope::Port, portCount_));
        sqlite3_bind_int64(strayOwner_, 2, ownersWithSlots(Scope::Adapter, adapterCount_));
        const int rc = sqlite3_step(strayOwner_);
        const std::string wrong = rc == SQLITE_ROW ? unknownOrMisplaced(strayOwner_, 2) : "";
        sqlite3_reset(strayOwner_);
        if (rc == SQLITE_ROW) return damaged(wrong);
        if (rc != SQLITE_DONE) return sqliteFailure(rc, "reading its table-like records");
        strayChecked_ = true;
    }
    status = prepare(ownerSlots_);
    if (status != XRMGT_NONE) return status;
    const uint32_t owners = scope == Scope::Port ? portCount_ : adapterCount_;
    sqlite3_reset(ownerSlots_);
    sqlite3_bind_int(ownerSlots_, 1, static_cast<int>(scope));
    sqlite3_bind_int64(ownerSlots_, 2, owner);
    std::string wrong;
    int rc = SQLITE_OK;
    while (wrong.empty() && (rc = sqlite3_step(ownerSlots_)) == SQLITE_ROW) {
        const RecordKind *kind =
            kindByName(reinterpret_cast<const char *>(sqlite3_column_text(ownerSlots_, 0)));
        const int64_t slot = sqlite3_column_int64(ownerSlots_, 1);
        const int area = sqlite3_column_int(ownerSlots_, 2);
        const int64_t length = sqlite3_column_int64(ownerSlots_, 3);
        if (kind == nullptr || !kind->slotted ||
            !rowFitsKind(*kind, static_cast<int>(scope), owner, slot, area, owners) ||
            slot > UINT32_MAX) {
            wrong = unknownOrMisplaced(ownerSlots_, 0);
        } else if (static_cast<size_t>(length) != kind->size) {
            wrong = "record " +
                    keyText(*kind, owner, static_cast<uint32_t>(slot), static_cast<Area>(area)) +
                    " has " + std::to_string(length) + " bytes, not " + std::to_string(kind->size);
        }
    }
    sqlite3_reset(ownerSlots_);
    if (!wrong.empty()) return damaged(wrong);
    if (rc != SQLITE_DONE) {
        return sqliteFailure(rc, "reading the table-like records of " +
                                     std::string(scope == Scope::Port ? "port " : "adapter ") +
                                     std::to_string(owner));
    }
    if (owner >= checked.size()) checked.resize(static_cast<size_t>(owner) + 1);
    checked[owner] = true;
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
    if (!writing_ && sqlite3_get_autocommit(db_)) {
        // A write is a write transaction: the record and its generation
        // change together, and the image is dropped.
        return transaction(true, [&] { return write(key, data, size); });
    }
    sqlite3_stmt *&upsert = key.kind->slotted ? upsertSlot_ : upsert_;
    XRMGT_STATUS prepared = prepare(upsert);
    if (prepared == XRMGT_NONE && hasGeneration(key)) prepared = prepare(bump_);
    if (prepared != XRMGT_NONE) return prepared;
    sqlite3_reset(upsert);
    sqlite3_bind_int(upsert, 1, static_cast<int>(key.kind->scope));
    sqlite3_bind_int64(upsert, 2, key.owner);
    sqlite3_bind_text(upsert, 3, key.kind->name, -1, SQLITE_STATIC);
    sqlite3_bind_int64(upsert, 4, key.slot);
    sqlite3_bind_int(upsert, 5, static_cast<int>(key.area));
    sqlite3_bind_blob(upsert, 6, data, static_cast<int>(size), SQLITE_STATIC);
    const int rc = sqlite3_step(upsert);
    sqlite3_reset(upsert);
    if (rc != SQLITE_DONE) {
        return sqliteFailure(rc, "writing " + keyText(*key.kind, key.owner, key.slot, key.area));
    }
    if (!key.kind->slotted) {
        const auto *bytes = static_cast<const uint8_t *>(data);
        written_.push_back({key, std::vector<uint8_t>(bytes, bytes + size), hasGeneration(key)});
    }
    if (!hasGeneration(key)) return XRMGT_NONE;
    sqlite3_reset(bump_);
    sqlite3_bind_int(bump_, 1, static_cast<int>(key.kind->scope));
    sqlite3_bind_int64(bump_, 2, key.owner);
    sqlite3_bind_text(bump_, 3, key.kind->name, -1, SQLITE_STATIC);
    const int bumped = sqlite3_step(bump_);
    sqlite3_reset(bump_);
    if (bumped != SQLITE_DONE) {
        return sqliteFailure(bumped, "counting a write of " +
                                         keyText(*key.kind, key.owner, key.slot, key.area));
    }
    return XRMGT_NONE;
}

XRMGT_STATUS FlashStore::generation(const RecordKind &kind, uint32_t owner, uint64_t &out) {
    out = 0;
    if (!writing_) {
        if (depth_ == 0 || !image_.valid()) {
            const XRMGT_STATUS status = freshImage();
            if (status != XRMGT_NONE) return status;
        }
        out = image_.generation(kind, owner);
        return XRMGT_NONE;
    }
    const XRMGT_STATUS prepared = prepare(generation_);
    if (prepared != XRMGT_NONE) return prepared;
    sqlite3_reset(generation_);
    sqlite3_bind_int(generation_, 1, static_cast<int>(kind.scope));
    sqlite3_bind_int64(generation_, 2, owner);
    sqlite3_bind_text(generation_, 3, kind.name, -1, SQLITE_STATIC);
    const int rc = sqlite3_step(generation_);
    if (rc == SQLITE_ROW) {
        const int64_t value = sqlite3_column_int64(generation_, 0);
        out = value > 0 ? static_cast<uint64_t>(value) : 0;
    }
    sqlite3_reset(generation_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        return sqliteFailure(rc, "reading the generation of " +
                                     keyText(kind, owner, 0, Area::Flash));
    }
    return XRMGT_NONE;
}

XRMGT_STATUS FlashStore::readSlots(const RecordKind &kind, uint32_t owner, Area area,
                                   const std::function<void(uint32_t, const uint8_t *)> &each) {
    if (!kind.slotted) return XRMGT_INVALID_PARAMETER;  // a fixed record has no slots
    const XRMGT_STATUS checked = checkSlottedRecords(kind.scope, owner);
    if (checked != XRMGT_NONE) return checked;
    const XRMGT_STATUS prepared = prepare(slots_);
    if (prepared != XRMGT_NONE) return prepared;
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
    if (!kind.slotted) return XRMGT_INVALID_PARAMETER;  // fixed records always exist
    if (!writing_ && sqlite3_get_autocommit(db_)) {
        return transaction(true, [&] { return eraseAll(kind, owner); });
    }
    const XRMGT_STATUS prepared = prepare(erase_);
    if (prepared != XRMGT_NONE) return prepared;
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

XRMGT_STATUS FlashStore::eraseSlot(const RecordKey &key) {
    if (!key.kind->slotted) return XRMGT_INVALID_PARAMETER;  // fixed records always exist
    if (!writing_ && sqlite3_get_autocommit(db_)) {
        return transaction(true, [&] { return eraseSlot(key); });
    }
    const XRMGT_STATUS prepared = prepare(eraseSlot_);
    if (prepared != XRMGT_NONE) return prepared;
    sqlite3_reset(eraseSlot_);
    sqlite3_bind_int(eraseSlot_, 1, static_cast<int>(key.kind->scope));
    sqlite3_bind_int64(eraseSlot_, 2, key.owner);
    sqlite3_bind_text(eraseSlot_, 3, key.kind->name, -1, SQLITE_STATIC);
    sqlite3_bind_int64(eraseSlot_, 4, key.slot);
    sqlite3_bind_int(eraseSlot_, 5, static_cast<int>(key.area));
    const int rc = sqlite3_step(eraseSlot_);
    sqlite3_reset(eraseSlot_);
    if (rc != SQLITE_DONE) {
        return sqliteFailure(rc, "erasing " + keyText(*key.kind, key.owner, key.slot, key.area));
    }
    return XRMGT_NONE;
}

XRMGT_STATUS FlashStore::transaction(bool write, const std::function<XRMGT_STATUS()> &body) {
    if (depth_ > 0 && (writing_ || !write)) {
        ++depth_;
        const XRMGT_STATUS status = body();
        --depth_;
        return status;
    }
    if (!write) {
        // One state for the whole body: the image, up to date now.
        XRMGT_STATUS status = freshImage();
        if (status != XRMGT_NONE) return status;
        ++depth_;
        status = body();
        --depth_;
        return status;
    }
    // A write (at the top, or inside a read transaction, which holds no
    // lock of the database).
    const int outer = depth_;
    XRMGT_STATUS status = enterLog();
    if (status == XRMGT_NONE) status = exec("BEGIN IMMEDIATE", "locking it to write");
    if (status != XRMGT_NONE) return status;
    writing_ = true;
    written_.clear();
    depth_ = 1;
    status = body();
    depth_ = outer;
    if (status == XRMGT_NONE) status = exec("COMMIT", "committing a change");
    if (status == XRMGT_NONE) {
        uncopiedLog_ = true;
    } else {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    writing_ = false;
    // In the log, this connection's own commits leave SQLite's data version
    // as it was: an image read in the log takes what was written and stays
    // current unless another process committed since it was read (which the
    // data version then says). Otherwise it is read anew.
    if (status == XRMGT_NONE && image_.valid() && image_.token().inLog) {
        for (const WrittenRecord &record : written_) {
            image_.putRecord(*record.key.kind, record.key.owner, record.key.area,
                             record.data.data(), record.data.size());
            if (record.newGeneration) {
                image_.putGeneration(*record.key.kind, record.key.owner,
                                     image_.generation(*record.key.kind, record.key.owner) + 1);
            }
        }
    } else {
        image_.clear();
    }
    written_.clear();
    return status;
}

}  // namespace xrm
