// The kinds of records the state holds and the key of one record
// (flash_store.h describes the tables that keep them). Each kind is one
// object, defined once in record_kinds.cpp, so that its address names it.
#ifndef XRM_RECORD_KINDS_H
#define XRM_RECORD_KINDS_H

#include <cstddef>
#include <cstdint>
#include <vector>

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
extern const RecordKind DdbTable;     // DdbTableState (ddb_table.h)
extern const RecordKind DdbGeneration; // u64 generation of a flash Ddb entry per index
extern const RecordKind AdapterImages; // AdapterImages (image_records.h)
extern const RecordKind FirmwareFault; // FirmwareFault (image_records.h)
extern const RecordKind PortTraffic;   // PortTraffic (port_traffic.h, running only)
extern const RecordKind ConnectionLog; // ConnectionLog (port_traffic.h, running only)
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

}  // namespace xrm

#endif  // XRM_RECORD_KINDS_H
