// The persistent store of every port's flash and running state: one SQLite
// database in the state folder.
//
// Each record is a byte blob keyed by (scope, owner, kind, slot, area):
// scope says whether the owner is a port instance or an adapter index, kind
// names the record, slot numbers the entries of table-like kinds (device
// database, CHAP table, logs), and area keeps the flash image (what the
// adapter keeps over a power cycle; pending until a reset) apart from the
// running state (what the adapter runs now). Later record kinds are new rows
// of the same table, so the schema does not change when they come.
//
// Every flash record of a kind without slots has a generation, raised in the
// transaction of each write, so that a device handle can tell whether a
// record changed since it read it.
//
// Durability: while the library runs, commits go to SQLite's write-ahead log
// beside the state file (flash.db-wal); the log is kept, never deleted. When
// the library ends (or its last device handle closes) the log is copied into
// the state file, and the last process to leave switches the file back to a
// plain rollback journal, so that the state file alone holds the whole state
// and says so. A state file that says it keeps changes in its log while the
// log is missing is refused, as is an empty or cut-short one: the library
// never mistakes a lost state for a new one. A new state is built under a
// temporary name and moved into place whole.
#ifndef XRM_FLASH_STORE_H
#define XRM_FLASH_STORE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "status_texts.h"
#include "xrm/xrm.h"

struct sqlite3;
struct sqlite3_stmt;

namespace xrm {

enum class Scope : int { Port = 0, Adapter = 1 };
enum class Area : int { Flash = 0, Running = 1 };

// A kind of record: its size and whether every owner has one in flash and
// in the running area (table-like kinds have any number of slots instead).
// layout is the state layout that brought the kind: a state of an earlier
// layout gets the kind's factory records when it is opened, so adding a
// kind needs no other change (raise kStateLayout in flash_store.cpp).
struct RecordKind {
    const char *name;
    Scope scope;
    size_t size;
    bool slotted;
    bool inFlash;
    bool inRunning;
    int layout = 1;
};

namespace kinds {
extern const RecordKind InitFW;       // INITFW
extern const RecordKind Link;         // configured link word (u16)
extern const RecordKind HbaLevel;     // HBALEVELPARAMS (Alias unused; see Alias)
extern const RecordKind Isns;         // XRM_ISNS_CONFIG
extern const RecordKind Bootcode;     // BOOTCODEDATA
extern const RecordKind BootcodeDhcp; // BOOTCODEDHCPDATA
extern const RecordKind PortState;    // PortRuntime (running only)
extern const RecordKind Alias;        // adapter alias, char[65]
extern const RecordKind Ddb;          // DEVICEENTRYISCSI per device-database index
extern const RecordKind Chap;         // CHAP table entry per index
}  // namespace kinds

const std::vector<const RecordKind *> &allRecordKinds();

struct RecordKey {
    const RecordKind *kind;
    uint32_t owner;
    uint32_t slot;
    Area area;
};

inline RecordKey flashKey(const RecordKind &kind, uint32_t owner, uint32_t slot = 0) {
    return {&kind, owner, slot, Area::Flash};
}
inline RecordKey runningKey(const RecordKind &kind, uint32_t owner, uint32_t slot = 0) {
    return {&kind, owner, slot, Area::Running};
}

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
    // each(slot, data), in slot order; each record has the kind's size.
    XRMGT_STATUS readSlots(const RecordKind &kind, uint32_t owner, Area area,
                           const std::function<void(uint32_t, const uint8_t *)> &each);
    // Removes every slot of a kind for an owner, in both areas.
    XRMGT_STATUS eraseAll(const RecordKind &kind, uint32_t owner);

    // Runs body in one transaction: a write transaction takes the database's
    // write lock first (waiting for other processes), so a read-modify-write
    // inside it cannot lose another process's commit. The transaction
    // commits when body returns 0 and rolls back otherwise. Nested calls run
    // inside the outer transaction.
    XRMGT_STATUS transaction(bool write, const std::function<XRMGT_STATUS()> &body);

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
    static XRMGT_STATUS createFile(const std::string &path, const std::string &fingerprint,
                                   const std::vector<InitialRecord> &records, std::string &error);
    XRMGT_STATUS openExisting(const std::string &fingerprint, const std::string &source,
                              uint32_t portCount, uint32_t adapterCount,
                              const std::function<std::vector<InitialRecord>()> &factory,
                              std::string &error);
    // The store ends: its log is copied into the state file and, when no
    // other process has the state open, the file goes back to a rollback
    // journal.
    void settle();
    XRMGT_STATUS fail(XRMGT_STATUS status, const std::string &what);
    XRMGT_STATUS sqliteFailure(int rc, const std::string &what);
    XRMGT_STATUS exec(const char *sql, const std::string &what);
    XRMGT_STATUS prepare();
    XRMGT_STATUS validate(const std::string &fingerprint, const std::string &source,
                          uint32_t portCount, uint32_t adapterCount, int &schema, int &layout,
                          std::string &error);
    XRMGT_STATUS create(const std::string &fingerprint,
                        const std::vector<InitialRecord> &records);
    XRMGT_STATUS upgrade(int fromLayout, const std::vector<InitialRecord> &records);
    XRMGT_STATUS convertSchema(int fromSchema);
    void finalizeStatements();

    sqlite3 *db_ = nullptr;
    sqlite3_stmt *select_ = nullptr;
    sqlite3_stmt *upsert_ = nullptr;
    sqlite3_stmt *erase_ = nullptr;
    sqlite3_stmt *slots_ = nullptr;
    sqlite3_stmt *generation_ = nullptr;
    sqlite3_stmt *bump_ = nullptr;
    std::string path_;
    int depth_ = 0;
    bool opened_ = false;      // open succeeded: the store settles when it ends
    bool uncopiedLog_ = false; // committed since the log was last copied
};

}  // namespace xrm

#endif  // XRM_FLASH_STORE_H
