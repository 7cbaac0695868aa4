// The persistent store of every port's flash and running state: one SQLite
// database in the state folder.
//
// Each record is a byte blob keyed by (scope, owner, kind, slot, area):
// scope says whether the owner is a port instance or an adapter index, kind
// names the record, slot numbers the entries of table-like kinds (device
// database and its generations, CHAP table), and area keeps the flash image
// (what the adapter keeps over a power cycle; pending until a reset) apart
// from the running state (what the adapter runs now). The fixed records
// (kinds without slots: a few per owner) are rows of the table record; the
// records of table-like kinds, which may be thousands (512 device-database
// entries per port in each area), are rows of a table of their own,
// slotted_record, with the same key. Later record kinds are new rows of one
// of the two, so the schema does not change when they come. A state of an
// earlier schema is converted when it is opened, in one transaction under
// the write lock: schema 1 gets the generation table, and schemas 1 and 2
// (which kept every record in the record table) have the records of
// table-like kinds moved, unchanged, into their own table. A state of a
// newer schema is refused.
//
// Every flash record of a kind without slots has a generation, raised in the
// transaction of each write, so that a device handle can tell whether a
// record changed since it read it.
//
// Durability and the log: the state file at rest is a plain SQLite
// database with a rollback journal, and a process that only reads leaves it
// so (its reads take a shared lock, any number of processes at once). Before
// its first write a process moves the file into SQLite's write-ahead log
// beside it (flash.db-wal), so that readers and writers do not wait for each
// other while they run; the log file stays beside the state file while the
// file is in the log, and is emptied whenever it is copied whole or closed
// (a log with commits beside a file
// that says it is in the rollback journal would still be read by SQLite;
// a connection found reading through such a log is judged by SQLite's data
// version, and the state is left in order when it ends). When the library
// ends (or its last device handle closes) the log is copied into the state
// file, and the last process to leave switches the file back to the rollback
// journal, so that the state file alone holds the whole state and says so.
// A commit is in the operating system's hands when the call returns: it
// survives a kill of any process. Commits to the log are not synced one by
// one (synchronous=NORMAL); the log is synced when it is copied, at the
// latest when the process closes its last handle or ends, and synced
// directly when other processes keep it from being copied then. So a power
// cut may lose the last commits of a process still running, never those of
// one that ended, and never damages the file (the log and the rollback
// journal are synced before the state file is written). The start check and
// a conversion at the start are synced fully (FULL).
//
// The start check: a state file that says it keeps changes in its log while
// the log is missing is refused, as is an empty, cut-short, foreign or
// table-less one: the library never mistakes a lost state for a new one.
// Every start then reads the list of tables, the meta table and every fixed
// record (kind, owner, size; the fixed records must all be there, and no
// record of a table-like kind may be among them) in one read transaction,
// under the shared lock. It does not read the records of table-like kinds,
// so that a start costs the same whether the ports' tables are empty or
// full: each read of such a record checks its size, and the first read of
// an owner's ones in a process checks all of that owner's (kind, slot,
// area, size) and, the first of all, that none lies outside the described
// owners. A misfit is a damaged state, reported as a damaged fixed record
// is, and nothing is written over it. SQLite's own structure check
// (quick_check, which reads every page of both tables) runs at the start
// only when something looks wrong: the file was left with changes in its
// log or a hot journal (its last writer did not end in order). Only a
// conversion to a later schema or layout takes the write lock at the start.
//
// A new state is built under a temporary name without a journal (nothing
// else sees it until it is complete), synced once and moved into place
// whole, and its folder synced: two syncs.
//
// A new state that this process made is not checked: its image is the
// records it wrote. One that another process made first is.
//
// Reads: the records of kinds without slots and their generations are read
// from a per-process image of them (record_image.h), loaded in one read
// transaction and used while the state file says no other process
// committed since. With the rollback journal that is the file change
// counter of its header (offset 24), which every commit raises before it
// completes: a look at the header (mapped into memory, so no system call)
// at each call, without a lock. In log mode it is SQLite's data version,
// which this connection's own commits leave alone: they are put into the
// image as they are written. So a read never shows a state older than one
// another process committed before the read began. A write transaction
// reads the database itself, so the generations it compares with what a
// handle read are the committed ones.
#ifndef XRM_FLASH_STORE_H
#define XRM_FLASH_STORE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "record_image.h"
#include "record_kinds.h"
#include "status_texts.h"
#include "xrm/xrm.h"

struct sqlite3;
struct sqlite3_file;
struct sqlite3_stmt;

namespace xrm {

struct InitialRecord {
    RecordKey key;
    std::vector<uint8_t> data;
};

class FlashStore {
public:
    ~FlashStore();
    FlashStore(const FlashStore &) = delete;
    FlashStore &operator=(const FlashStore &) = delete;

    // Opens the state file at path. When there is no file, a new one is
    // built with the schema, the fingerprint and the initial records. An
    // existing one must carry the same fingerprint and every record of the
    // description (ports and adapters counts), intact; otherwise the result
    // is an error and the file is left untouched. error holds the readable
    // reason, which names the file.
    static XRMGT_STATUS open(const std::string &path, const std::string &fingerprint,
                             const std::string &source, uint32_t portCount,
                             uint32_t adapterCount,
                             const std::function<std::vector<InitialRecord>()> &factory,
                             std::unique_ptr<FlashStore> &out, std::string &error);

    // Reads a record of exactly size bytes; a missing or odd-sized record is
    // a damaged state.
    XRMGT_STATUS read(const RecordKey &key, void *out, size_t size);
    // As read, but a missing record sets present to false.
    XRMGT_STATUS readIfPresent(const RecordKey &key, void *out, size_t size, bool &present);
    // Writes a record; a flash record of a kind without slots gets its next
    // generation in the same transaction.
    XRMGT_STATUS write(const RecordKey &key, const void *data, size_t size);
    // The generation of a flash record of a kind without slots: 0 until the
    // record is first written, then raised by one by every write.
    XRMGT_STATUS generation(const RecordKind &kind, uint32_t owner, uint64_t &out);
    // Hands every slot of a table-like kind that an owner has in an area to
    // each(slot, data), in slot order; each record has the kind's size (a
    // misfit among the owner's records is a damaged state).
    XRMGT_STATUS readSlots(const RecordKind &kind, uint32_t owner, Area area,
                           const std::function<void(uint32_t, const uint8_t *)> &each);
    // Removes every slot of a table-like kind for an owner, in both areas.
    XRMGT_STATUS eraseAll(const RecordKind &kind, uint32_t owner);
    // Removes one slot of a table-like kind (nothing when it has none).
    XRMGT_STATUS eraseSlot(const RecordKey &key);

    // Runs body in one transaction: a write transaction takes the database's
    // write lock first (waiting for other processes), so a read-modify-write
    // inside it cannot lose another process's commit; its reads come from
    // the database. The transaction commits when body returns 0 and rolls
    // back otherwise. A read transaction sees one state: the image of the
    // fixed records, brought up to date when it begins. Nested calls run
    // inside the outer transaction (a write inside a read transaction runs
    // as a write transaction of its own).
    XRMGT_STATUS transaction(bool write, const std::function<XRMGT_STATUS()> &body);
    // A transaction of this store is running (the caller is inside its body).
    bool inTransaction() const { return depth_ != 0; }

    template <class T>
    XRMGT_STATUS get(const RecordKey &key, T &out) {
        return read(key, &out, sizeof out);
    }
    template <class T>
    XRMGT_STATUS put(const RecordKey &key, const T &value) {
        return write(key, &value, sizeof value);
    }

    // Copies the log into the state file when this process committed since
    // the last copy (waiting a moment at most for other processes); a
    // failure is left for a later copy.
    void checkpoint();

    const std::string &path() const { return path_; }

private:
    FlashStore() = default;
    // made: the new state is this process's (false when another process
    // made one first); token: what its header said when it was complete.
    static XRMGT_STATUS createFile(const std::string &path, const std::string &fingerprint,
                                   const std::vector<InitialRecord> &records, bool &made,
                                   RecordImage::Token &token, std::string &error);
    // thorough: the structure check of SQLite runs too (the file was not
    // left in order).
    XRMGT_STATUS openExisting(const std::string &fingerprint, const std::string &source,
                              uint32_t portCount, uint32_t adapterCount, bool thorough,
                              const std::function<std::vector<InitialRecord>()> &factory,
                              std::string &error);
    // The store ends: its log is copied into the state file and, when no
    // other process has the state open, the file goes back to a rollback
    // journal.
    void settle();
    XRMGT_STATUS fail(XRMGT_STATUS status, const std::string &what);
    XRMGT_STATUS sqliteFailure(int rc, const std::string &what);
    XRMGT_STATUS exec(const char *sql, const std::string &what);
    // Prepares one of the statements below at its first use.
    XRMGT_STATUS prepare(sqlite3_stmt *&statement);
    // The state this process has just made: its image is the records.
    XRMGT_STATUS openMade(const std::vector<InitialRecord> &records,
                          const RecordImage::Token &token, std::string &error);
    XRMGT_STATUS connect();
    // SQLite's sync mode: FULL for the check and the conversions at the
    // start, NORMAL from the first write on.
    enum class SyncMode { Unset, Full, Normal };
    XRMGT_STATUS chooseSync(SyncMode mode);
    XRMGT_STATUS limitLog();
    XRMGT_STATUS refuseUnwritable(std::string &error);
    XRMGT_STATUS validate(const std::string &fingerprint, const std::string &source,
                          uint32_t portCount, uint32_t adapterCount, bool thorough, int &schema,
                          int &layout, std::string &error);
    XRMGT_STATUS loadGenerations(sqlite3_stmt *statement);
    // The image: brought up to date before a read outside a transaction or
    // at the start of a read transaction; read anew in one read transaction.
    XRMGT_STATUS freshImage();
    XRMGT_STATUS loadImage();
    // What the state file says now (false when its header cannot be read).
    bool currentToken(RecordImage::Token &token);
    bool headerWords(bool &inLog, uint32_t &changeCounter);
    bool sqliteHeaderWords(bool &inLog, uint32_t &changeCounter);
    // The token under the lock of a read transaction: the state just read.
    bool lockedToken(RecordImage::Token &token);
    bool logToken(RecordImage::Token &token);
    // The connection reads and writes through the log now.
    bool connectionInLog();
    // The state file's header mapped into memory, so that the look at each
    // call costs no system call (falls back to reading through SQLite).
    void mapHeader();
    void unmapHeader();
    // Before a write: the file keeps its changes in the log (switched into
    // it when it is in the rollback journal).
    XRMGT_STATUS enterLog();
    bool readsFromImage(const RecordKey &key) const;
    // The records of table-like kinds are not read by the start check: the
    // first read of an owner's ones in this process checks all of them
    // (kind, place, size), and the first of all that none lies outside the
    // owners the library describes. A misfit is a damaged state.
    XRMGT_STATUS checkSlottedRecords(Scope scope, uint32_t owner);
    XRMGT_STATUS create(const std::string &fingerprint,
                        const std::vector<InitialRecord> &records);
    XRMGT_STATUS upgrade(int fromLayout, const std::vector<InitialRecord> &records);
    XRMGT_STATUS convertSchema(int fromSchema);
    void finalizeStatements();

    sqlite3 *db_ = nullptr;
    sqlite3_file *file_ = nullptr;  // SQLite's own handle of the state file
    const unsigned char *header_ = nullptr;  // its first page, mapped
    // select_ and upsert_ reach the fixed records, the Slot ones and the
    // rest the records of table-like kinds.
    sqlite3_stmt *select_ = nullptr;
    sqlite3_stmt *selectSlot_ = nullptr;
    sqlite3_stmt *upsert_ = nullptr;
    sqlite3_stmt *upsertSlot_ = nullptr;
    sqlite3_stmt *erase_ = nullptr;
    sqlite3_stmt *eraseSlot_ = nullptr;
    sqlite3_stmt *slots_ = nullptr;
    sqlite3_stmt *ownerSlots_ = nullptr;
    sqlite3_stmt *strayOwner_ = nullptr;
    sqlite3_stmt *generation_ = nullptr;
    sqlite3_stmt *bump_ = nullptr;
    sqlite3_stmt *loadRecords_ = nullptr;
    sqlite3_stmt *loadGenerations_ = nullptr;
    sqlite3_stmt *dataVersion_ = nullptr;
    sqlite3_stmt *journalMode_ = nullptr;
    std::string path_;
    RecordImage image_;
    // The fixed records the running write transaction wrote, for the image.
    struct WrittenRecord {
        RecordKey key;
        std::vector<uint8_t> data;
        bool newGeneration;
    };
    std::vector<WrittenRecord> written_;
    // The owners the library describes, and whose table-like records this
    // process has checked (checkSlottedRecords), per scope.
    uint32_t portCount_ = 0;
    uint32_t adapterCount_ = 0;
    std::vector<bool> checkedOwners_[2];
    bool strayChecked_ = false;
    int depth_ = 0;
    bool writing_ = false;     // the outermost transaction is a write
    SyncMode syncMode_ = SyncMode::Unset;
    bool logLimited_ = false;
    bool opened_ = false;      // open succeeded: the store settles when it ends
    bool uncopiedLog_ = false; // committed since the log was last copied
};

}  // namespace xrm

#endif  // XRM_FLASH_STORE_H
