// The device database of a port: its entries in flash and in the running
// table, the per-port table state (ddb_table.h), and the sessions the
// running entries have through the session engine (session_engine.h).
//
// Store work runs in the store's transactions; engine work (logins,
// logouts, discoveries) runs between them, never while the store's write
// lock is held, and its outcome is recorded in a transaction of its own.
#ifndef XRM_DEVICE_DATABASE_H
#define XRM_DEVICE_DATABASE_H

#include <cstdint>
#include <optional>
#include <vector>

#include "call_guard.h"
#include "ddb_table.h"
#include "session_engine.h"

namespace xrm {

// Indices 0 to XRM_DDB_ENTRIES-1.
inline bool ddbIndexValid(uint32_t index) { return index < XRM_DDB_ENTRIES; }
// The indices of persistent entries: all of them on the K7Q family, else 0
// to 63 (the rest are for targets the adapter discovers itself).
uint32_t persistentDdbEntries(const AdapterDesc &adapter);
// The CHAP table's entries: 512 on the K7Q family, else 128.
uint32_t chapTableEntries(const AdapterDesc &adapter);

// The CHAP credentials of a login or a discovery: the local entry at
// localSlot (none: no CHAP), and, with mutualChap, the port's default BIDI
// entry (slot 0) that the target must answer with. A slot that is out of
// the table, free, or of the other kind gives no credentials.
XRMGT_STATUS resolveChapCredentials(FlashStore &store, const AdapterDesc &adapter,
                                    uint32_t instance, std::optional<uint32_t> localSlot,
                                    bool mutualChap, std::optional<ChapCredentials> &chap,
                                    std::optional<ChapCredentials> &mutual);

XRMGT_STATUS readDdbTable(FlashStore &store, uint32_t instance, Area area, DdbTableState &out);
// An entry as stored; a zeroed one when the index is empty.
XRMGT_STATUS readDdbEntry(FlashStore &store, uint32_t instance, uint32_t index, Area area,
                          DEVICEENTRYISCSI &out);
// Stores an entry (nullptr: empties the index) and keeps the table state
// in step; a flash write raises the entry's generation. The caller holds a
// write transaction.
XRMGT_STATUS storeDdbEntry(FlashStore &store, uint32_t instance, uint32_t index, Area area,
                           const DEVICEENTRYISCSI *entry);
// The generation of a flash entry (0 before its first write).
XRMGT_STATUS ddbGeneration(FlashStore &store, uint32_t instance, uint32_t index, uint64_t &out);

// Empties a port's device database in flash and in the running table (a
// restore of the targets): reservations go too, and every flash entry's
// generation is raised, so that a handle that read one cannot write it back
// unchecked. The sessions were ended before. The caller holds a write
// transaction.
XRMGT_STATUS clearDeviceDatabase(FlashStore &store, uint32_t instance);

// The adapter-owned fields of an entry: taken from what the adapter has
// (current), never from a caller's entry.
void keepAdapterOwnedDdbFields(const DEVICEENTRYISCSI &current, DEVICEENTRYISCSI &written);

// Ends the sessions of every running entry of a port (the engine's
// logouts; the store is not touched).
XRMGT_STATUS endPortSessions(Device &device, uint32_t instance);
// Rebuilds a port's running table from its flash entries, with no session
// (state 1); dynamic entries are dropped. The caller holds a write
// transaction.
XRMGT_STATUS rebuildRunningDdbs(FlashStore &store, uint32_t instance);
// Brings every running entry of a port to life: logs in the enabled named
// entries and runs the discovery of the nameless ones.
XRMGT_STATUS startPortSessions(Device &device, uint32_t instance);
// Logs one running entry in, or runs its discovery, and records the state.
XRMGT_STATUS startEntrySession(Device &device, uint32_t instance, uint32_t index);
// Ends the sessions of the entries that the send target at sendTarget
// discovered (running entries linked to it through DDBLink that flash does
// not hold) and removes them from the running table.
XRMGT_STATUS removeDiscoveredEntries(Device &device, uint32_t instance, uint32_t sendTarget);
// Ends an index's session and records state 1 when it still has an entry.
XRMGT_STATUS endEntrySession(Device &device, uint32_t instance, uint32_t index);

// The portal an entry logs in to: its address record with the port number
// of its address family.
Portal ddbEntryPortal(const DEVICEENTRYISCSI &entry);

}  // namespace xrm

#endif  // XRM_DEVICE_DATABASE_H
