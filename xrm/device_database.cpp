// The device database: entries, table state and sessions of a port.
#include "device_database.h"

#include <cstring>
#include <optional>
#include <string>

#include "adapter_model.h"
#include "port_traffic.h"

namespace xrm {
namespace {

// The entry at an index the caller found occupied in the area's table
// state; zeros when the store has none after all.
XRMGT_STATUS readOccupiedEntry(FlashStore &store, uint32_t instance, uint32_t index, Area area,
                               DEVICEENTRYISCSI &out) {
    bool present = false;
    const XRMGT_STATUS status =
        store.readIfPresent({&kinds::Ddb, instance, index, area}, &out, sizeof out, present);
    // A failed read is zeroed as well, so a caller that touches the entry before it checks the
    // status works on defined bytes; rebuildRunningDdbs does so.
    if (status != XRMGT_NONE || !present) std::memset(&out, 0, sizeof out);
    return status;
}

template <size_t N>
std::string fieldText(const char (&field)[N]) {
    // Takes at most N characters, so a field filled to its last byte with no terminator is still
    // read within its bounds.
    return std::string(field, strnlen(field, N));
}

// The name decides what an entry is: one with a name is a target to log in to, one without is a
// send target to discover through.
bool named(const DEVICEENTRYISCSI &entry) { return entry.EntryInfo.iSCSIName[0] != '\0'; }
bool disabled(const DEVICEENTRYISCSI &entry) { return (entry.Options & XRM_DDB_OPT_DISABLED) != 0; }

// The one place where an entry is turned into an address and port, so that login, discovery and
// the comparison in samePortal agree on the defaults.
Portal portalOf(const DEVICEENTRYISCSI &entry) {
    Portal portal;
    portal.address = entry.EntryInfo.IPAddr;
    // Either sign is enough, the type in the address or the option bit. The type is then written
    // back to the copy, so an entry that carries only the option bit still compares equal to a
    // discovered IPv6 portal.
    const bool ipv6 = entry.EntryInfo.IPAddr.Type == XRMGT_IPV6_TYPE ||
                      (entry.Options & XRM_DDB_OPT_IPV6) != 0;
    portal.address.Type = ipv6 ? XRMGT_IPV6_TYPE : XRMGT_IPV4_TYPE;
    // An IPv6 entry without its own port number falls back to the IPv4 one.
    uint16_t port = ipv6 && entry.DeviceInfo.IPv6PortNumber != 0 ? entry.DeviceInfo.IPv6PortNumber
                                                                 : entry.DeviceInfo.portNumber;
    // A port of 0 means none was set. An IPv6 entry with IPv6PortNumber 0 and portNumber 3261
    // gives 3261; with both at 0 it gives XRM_ISCSI_DEFAULT_PORT.
    portal.port = port != 0 ? port : static_cast<uint16_t>(XRM_ISCSI_DEFAULT_PORT);
    return portal;
}

// The credentials of a CHAP slot of the given kind (local or BIDI); none
// when the slot is out of the table, free, or of the other kind.
XRMGT_STATUS credentialsAt(FlashStore &store, const AdapterDesc &adapter, uint32_t instance,
                           uint32_t slot, uint8_t kindFlag,
                           std::optional<ChapCredentials> &out) {
    // Emptied first, so that no return below leaves credentials from an earlier lookup. The status
    // tells only of store failures; that a slot gave nothing shows in the empty optional.
    out.reset();
    if (slot >= chapTableEntries(adapter)) return XRMGT_NONE;
    CHAPENTRY entry{};
    bool present = false;
    const XRMGT_STATUS status =
        store.readIfPresent(flashKey(kinds::Chap, instance, slot), &entry, sizeof entry, present);
    if (status != XRMGT_NONE || !present) return status;
    // The stored length is held to the size of the secret field, because it sets how many bytes
    // are copied out of that field below.
    const size_t length = entry.ChapSecretLength <= XRM_CHAP_SECRET_SIZE ? entry.ChapSecretLength
                                                                        : XRM_CHAP_SECRET_SIZE;
    if (length == 0 || (entry.Flags & kindFlag) == 0) {
        std::memset(&entry, 0, sizeof entry);
        return XRMGT_NONE;
    }
    out = ChapCredentials{fieldText(entry.ChapName),
                          std::vector<uint8_t>(entry.ChapSecret, entry.ChapSecret + length)};
    std::memset(&entry, 0, sizeof entry);  // no copy of the secret stays behind
    return XRMGT_NONE;
}

// Turns an entry's CHAP options into credentials: the entry names the slot of the local secret
// itself, while the mutual one is only switched on by its option bit and looked up by
// resolveChapCredentials.
XRMGT_STATUS resolveChap(FlashStore &store, const AdapterDesc &adapter, uint32_t instance,
                         const DEVICEENTRYISCSI &entry, std::optional<ChapCredentials> &chap,
                         std::optional<ChapCredentials> &mutual) {
    const uint16_t options = entry.DeviceInfo.iSCSIOptions;
    std::optional<uint32_t> local;
    // The slot stays unset without the option. CHAPTableIndex alone cannot say so, since 0 is a
    // valid slot.
    if (options & XRM_ISCSI_OPT_CHAP) local = entry.CHAPTableIndex;
    return resolveChapCredentials(store, adapter, instance, local,
                                  (options & XRM_ISCSI_OPT_BIDI_CHAP) != 0, chap, mutual);
}

// Records what became of a running entry's session, when the index still
// has an entry.
XRMGT_STATUS recordState(FlashStore &store, uint32_t instance, uint32_t index, uint32_t state,
                         uint16_t tsih) {
    return store.transaction(true, [&]() -> XRMGT_STATUS {
        DdbTableState table{};
        XRMGT_STATUS status = readDdbTable(store, instance, Area::Running, table);
        // An index that lost its entry meanwhile is no error: the status is XRMGT_NONE and nothing
        // is written, so a late result cannot bring a removed entry back.
        if (status != XRMGT_NONE || !testBit(table.occupied, index)) return status;
        DEVICEENTRYISCSI entry{};
        // The entry is read again inside the transaction and only the two session fields change,
        // so that other changes made while a login or discovery was running are kept.
        status = readOccupiedEntry(store, instance, index, Area::Running, entry);
        if (status != XRMGT_NONE) return status;
        entry.DeviceState = state;
        // A session handle is kept only for an active session; for every other state it is 0,
        // whatever the caller passed.
        entry.TargetSessID = state == XRM_DDB_STATE_SESSION_ACTIVE ? tsih : 0;
        return storeDdbEntry(store, instance, index, Area::Running, &entry);
    });
}

bool samePortal(const DEVICEENTRYISCSI &entry, const DiscoveredTarget &target) {
    const Portal portal = portalOf(entry);
    // Name, address, address type and port must all match, so one target reachable through two
    // portals counts as two and gets an entry for each.
    return fieldText(entry.EntryInfo.iSCSIName) == target.name &&
           std::memcmp(portal.address.IPAddress, target.portal.address.IPAddress, 16) == 0 &&
           portal.address.Type == target.portal.address.Type && portal.port == target.portal.port;
}

// A SendTargets discovery through a nameless entry: a running entry for
// each target portal found that has none yet, logged in.
XRMGT_STATUS discoverThrough(Device &device, uint32_t instance, uint32_t index,
                             const DEVICEENTRYISCSI &sendTarget) {
    FlashStore &store = device.store;
    const AdapterDesc &adapter = device.host.adapterOf(device.host.ports[instance]);
    DiscoveryRequest request;
    request.instance = instance;
    // The initiator name is taken from the running area and not from flash, so the discovery uses
    // the name the port is running with.
    INITFW running{};
    XRMGT_STATUS status = store.get(runningKey(kinds::InitFW, instance), running);
    if (status == XRMGT_NONE) {
        status = resolveChap(store, adapter, instance, sendTarget, request.chap,
                             request.mutualChap);
    }
    if (status != XRMGT_NONE) return status;
    request.initiatorName = fieldText(running.iSCSIName);
    request.portal = portalOf(sendTarget);
    // "Discovering" is committed before the discovery starts, so that
    // another process reading the entry meanwhile sees it.
    status = recordState(store, instance, index, XRM_DDB_STATE_DISCOVERING, 0);
    if (status != XRMGT_NONE) return status;
    std::vector<DiscoveredTarget> found;
    // The discovery runs between two transactions and not inside one. Its outcome is kept apart
    // from status, because counting and resetting the entry must follow a failed discovery too.
    const XRMGT_STATUS discovered = sessionEngine().discover(request, found);
    status = countDiscovery(device, instance, discovered);
    if (status != XRMGT_NONE) return status;
    std::vector<uint32_t> added;
    status = store.transaction(true, [&]() -> XRMGT_STATUS {
        DdbTableState flashTable{};
        DdbTableState runningTable{};
        XRMGT_STATUS s = readDdbTable(store, instance, Area::Flash, flashTable);
        if (s == XRMGT_NONE) s = readDdbTable(store, instance, Area::Running, runningTable);
        // The tables are read afresh here, since they may have changed during the discovery. If
        // the send target itself is gone, the targets found are dropped.
        if (s != XRMGT_NONE || !testBit(runningTable.occupied, index)) return s;
        DEVICEENTRYISCSI self{};
        s = readOccupiedEntry(store, instance, index, Area::Running, self);
        if (s != XRMGT_NONE) return s;
        // Ends the "discovering" state set above, whether or not the discovery succeeded.
        self.DeviceState = XRM_DDB_STATE_NO_CONNECTION;
        s = storeDdbEntry(store, instance, index, Area::Running, &self);
        // A failed discovery ends here with the status XRMGT_NONE and adds nothing, as the list
        // found is not looked at.
        if (s != XRMGT_NONE || discovered != XRMGT_NONE) return s;
        // On a K7Q chip the search starts at 0; on the others it starts at 64, which leaves
        // indices 0 to 63 to the persistent entries.
        const uint32_t first = families::isK7QChip(adapter.model) ? 0 : persistentDdbEntries(adapter);
        for (const DiscoveredTarget &target : found) {
            bool known = false;
            // Compares with every running entry, persistent or discovered, so a repeated discovery
            // adds no second entry for a portal. The loop ends early on a match or on a read
            // error.
            for (uint32_t i = 0; i < XRM_DDB_ENTRIES && !known && s == XRMGT_NONE; ++i) {
                if (!testBit(runningTable.occupied, i)) continue;
                DEVICEENTRYISCSI other{};
                s = readOccupiedEntry(store, instance, i, Area::Running, other);
                known = s == XRMGT_NONE && samePortal(other, target);
            }
            if (s != XRMGT_NONE) return s;
            if (known) continue;
            // An index must be free in both areas and not reserved. One that is occupied only in
            // flash would be overwritten from there at the next rebuildRunningDdbs.
            uint32_t free = first;
            while (free < XRM_DDB_ENTRIES &&
                   (testBit(runningTable.occupied, free) || testBit(flashTable.occupied, free) ||
                    testBit(flashTable.reserved, free))) {
                ++free;
            }
            // Targets that no longer fit are left out without an error; those already added stay
            // and are logged in.
            if (free == XRM_DDB_ENTRIES) break;  // the table is full
            // Starting from the send target's entry passes on its CHAP slot and iSCSI options, so
            // the login to the target uses the same credentials settings as the discovery.
            DEVICEENTRYISCSI entry = sendTarget;
            // The address family is that of the target found and not of the send target: without
            // clearing the IPv6 bit, portalOf would treat an IPv4 target found through an IPv6
            // portal as IPv6.
            entry.Options = static_cast<uint16_t>(
                (sendTarget.Options & ~(XRM_DDB_OPT_IPV6 | XRM_DDB_OPT_DISABLED)) |
                XRM_DDB_OPT_TARGET | (target.portal.ipv6() ? XRM_DDB_OPT_IPV6 : 0));
            entry.EntryInfo.IPAddr = target.portal.address;
            putText(entry.EntryInfo.iSCSIName, target.name);
            std::memset(entry.EntryInfo.Alias, 0, sizeof entry.EntryInfo.Alias);
            // Both port fields are set, so portalOf returns the discovered port whichever family
            // it picks.
            entry.DeviceInfo.portNumber = target.portal.port;
            entry.DeviceInfo.IPv6PortNumber = target.portal.port;
            entry.TargetPortalGroupID = target.portalGroup;
            // The link back to the send target is what removeDiscoveredEntries later finds this
            // entry by.
            entry.DDBLink = static_cast<uint16_t>(index);
            entry.TargetID = free;
            entry.DeviceState = XRM_DDB_STATE_NO_SESSION;
            entry.TargetSessID = 0;
            s = storeDdbEntry(store, instance, free, Area::Running, &entry);
            if (s != XRMGT_NONE) return s;
            // storeDdbEntry updates the stored table, not this local copy. Without the bit set
            // here the next target would be given the same index, and a portal listed twice would
            // not be recognised.
            setBit(runningTable.occupied, free, true);
            added.push_back(free);
        }
        return XRMGT_NONE;
    });
    // Logins start only after the transaction has ended, as startEntrySession opens its own. If
    // the transaction failed, the loop stops before the first login; later the first error stops
    // the rest.
    for (uint32_t target : added) {
        if (status != XRMGT_NONE) break;
        status = startEntrySession(device, instance, target);
    }
    return status;
}

}  // namespace

namespace {

// Clears the flash table's "no generations" flag once an entry has one.
XRMGT_STATUS noteGenerations(FlashStore &store, uint32_t instance) {
    DdbTableState table{};
    XRMGT_STATUS status = readDdbTable(store, instance, Area::Flash, table);
    // Only the first generation of a port costs a write of the table; afterwards the flag is 0 and
    // this is a read.
    if (status != XRMGT_NONE || table.noGenerations == 0) return status;
    table.noGenerations = 0;
    return store.put(RecordKey{&kinds::DdbTable, instance, 0, Area::Flash}, table);
}

}  // namespace

// The number of indices, counted from 0, that belong to persistent entries. Where it is 64,
// discoverThrough puts its entries from index 64 upwards.
uint32_t persistentDdbEntries(const AdapterDesc &adapter) {
    return families::isK7QChip(adapter.model) ? XRM_DDB_ENTRIES : 64u;
}

// The limit credentialsAt checks a slot against: on a chip with 128 entries, slot 127 is read and
// slot 128 gives no credentials.
uint32_t chapTableEntries(const AdapterDesc &adapter) {
    return families::isK7QChip(adapter.model) ? 512u : 128u;
}

XRMGT_STATUS resolveChapCredentials(FlashStore &store, const AdapterDesc &adapter,
                                    uint32_t instance, std::optional<uint32_t> localSlot,
                                    bool mutualChap, std::optional<ChapCredentials> &chap,
                                    std::optional<ChapCredentials> &mutual) {
    // Both results are emptied before any lookup, so the caller never keeps older credentials when
    // a lookup is skipped or fails.
    chap.reset();
    mutual.reset();
    XRMGT_STATUS status = XRMGT_NONE;
    if (localSlot) {
        status = credentialsAt(store, adapter, instance, *localSlot, XRM_CHAP_FLAG_LOCAL, chap);
    }
    if (status == XRMGT_NONE && mutualChap) {
        // The mutual credentials come from slot 0, whatever slot the local ones use. If slot 0 is
        // not flagged BIDI, mutual stays empty and the status is still XRMGT_NONE.
        status = credentialsAt(store, adapter, instance, 0, XRM_CHAP_FLAG_BIDI, mutual);
    }
    return status;
}

XRMGT_STATUS readDdbTable(FlashStore &store, uint32_t instance, Area area, DdbTableState &out) {
    return store.read({&kinds::DdbTable, instance, 0, area}, &out, sizeof out);
}

XRMGT_STATUS readDdbEntry(FlashStore &store, uint32_t instance, uint32_t index, Area area,
                          DEVICEENTRYISCSI &out) {
    // Zeroed before the first return, so an empty index, an index out of range and a failed read
    // all give zeros; the first of these comes with XRMGT_NONE.
    std::memset(&out, 0, sizeof out);
    // The table state (a fixed record, read from the image) says whether
    // there is anything to read.
    DdbTableState table{};
    const XRMGT_STATUS status = readDdbTable(store, instance, area, table);
    // The range test has to come before testBit, which would otherwise read past the bitmap.
    if (status != XRMGT_NONE || !ddbIndexValid(index) || !testBit(table.occupied, index)) {
        return status;
    }
    return readOccupiedEntry(store, instance, index, area, out);
}

// Writes or, with a null entry, erases one entry and keeps the occupied bit and the flash
// generation in step with it. These are several store operations and no transaction is opened
// here; the callers in this file wrap it in one. The index must be below XRM_DDB_ENTRIES, as it
// goes to testBit unchecked.
XRMGT_STATUS storeDdbEntry(FlashStore &store, uint32_t instance, uint32_t index, Area area,
                           const DEVICEENTRYISCSI *entry) {
    DdbTableState table{};
    XRMGT_STATUS status = readDdbTable(store, instance, area, table);
    if (status != XRMGT_NONE) return status;
    const RecordKey key{&kinds::Ddb, instance, index, area};
    status = entry != nullptr ? store.put(key, *entry) : store.eraseSlot(key);
    // The table is written only when the bit changes, so rewriting an entry in place leaves the
    // table record alone.
    if (status == XRMGT_NONE && testBit(table.occupied, index) != (entry != nullptr)) {
        setBit(table.occupied, index, entry != nullptr);
        status = store.put(RecordKey{&kinds::DdbTable, instance, 0, area}, table);
    }
    // Every flash write or erase moves the generation on, even an erase of an empty index. On a
    // port that never had one, ddbGeneration gives 0, so 1 is stored and the flag is cleared; the
    // next write reads 1 and stores 2.
    if (status == XRMGT_NONE && area == Area::Flash) {
        uint64_t generation = 0;
        status = ddbGeneration(store, instance, index, generation);
        if (status == XRMGT_NONE) {
            status = store.put(flashKey(kinds::DdbGeneration, instance, index), generation + 1);
        }
        // Must follow the put of the occupied bit above: noteGenerations reads the table again and
        // so writes the flag back together with the new bit.
        status = status == XRMGT_NONE ? noteGenerations(store, instance) : status;
    }
    return status;
}

XRMGT_STATUS ddbGeneration(FlashStore &store, uint32_t instance, uint32_t index, uint64_t &out) {
    out = 0;
    DdbTableState table{};
    const XRMGT_STATUS status = readDdbTable(store, instance, Area::Flash, table);
    // While the flag is set every index has generation 0 and the store is not asked. An index with
    // no generation slot also keeps the 0 set above.
    if (status != XRMGT_NONE || table.noGenerations != 0) return status;
    bool present = false;
    return store.readIfPresent(flashKey(kinds::DdbGeneration, instance, index), &out, sizeof out,
                               present);
}

XRMGT_STATUS clearDeviceDatabase(FlashStore &store, uint32_t instance) {
    DdbTableState flash{};
    XRMGT_STATUS status = readDdbTable(store, instance, Area::Flash, flash);
    // Each occupied flash entry gets a new generation, so that a handle which read it sees the
    // change. This needs the occupied bits and so comes before the tables are cleared.
    for (uint32_t index = 0; index < XRM_DDB_ENTRIES && status == XRMGT_NONE; ++index) {
        if (!testBit(flash.occupied, index)) continue;
        uint64_t generation = 0;
        status = ddbGeneration(store, instance, index, generation);
        if (status == XRMGT_NONE) {
            status = store.put(flashKey(kinds::DdbGeneration, instance, index), generation + 1);
        }
        if (status == XRMGT_NONE) status = noteGenerations(store, instance);
    }
    if (status == XRMGT_NONE) status = store.eraseAll(kinds::Ddb, instance);
    for (Area area : {Area::Flash, Area::Running}) {
        // Read again and not taken from the copy above: noteGenerations may have cleared
        // noGenerations since, and writing the old copy back would set the flag again and hide the
        // generations just stored.
        DdbTableState table{};
        if (status == XRMGT_NONE) status = readDdbTable(store, instance, area, table);
        std::memset(table.occupied, 0, sizeof table.occupied);
        // Occupied and reserved bits go; the CHAP flags of the same record stay, because the CHAP
        // table is not touched here.
        std::memset(table.reserved, 0, sizeof table.reserved);
        if (status == XRMGT_NONE) status = store.put(RecordKey{&kinds::DdbTable, instance, 0, area}, table);
    }
    return status;
}

// Overwrites, in the entry about to be written, the fields that the host may not set with their
// current values. Call it before the entry is stored; the remaining fields stay as the caller gave
// them.
void keepAdapterOwnedDdbFields(const DEVICEENTRYISCSI &current, DEVICEENTRYISCSI &written) {
    written.DeviceState = current.DeviceState;
    written.TargetSessID = current.TargetSessID;
    written.exeCount = current.exeCount;
    written.ReservedFlags = current.ReservedFlags;
    written.NextValid = current.NextValid;
    written.LocalTCPPort = current.LocalTCPPort;
}

// Logs out every occupied running index. It has to run before rebuildRunningDdbs, which drops the
// bits of entries that exist only in the running area, and their sessions would then no longer be
// found here.
XRMGT_STATUS endPortSessions(Device &device, uint32_t instance) {
    DdbTableState table{};
    const XRMGT_STATUS status = readDdbTable(device.store, instance, Area::Running, table);
    if (status != XRMGT_NONE) return status;
    XRMGT_STATUS counted = XRMGT_NONE;
    for (uint32_t index = 0; index < XRM_DDB_ENTRIES; ++index) {
        if (!testBit(table.occupied, index)) continue;
        const XRMGT_STATUS s = logoutCounted(device, {instance, index});
        // A failed logout does not stop the others; the first failure is the one returned.
        if (counted == XRMGT_NONE) counted = s;
    }
    return counted;
}

// Makes the running area a copy of flash, with each entry back at "no connection". Discovered
// entries, which exist only in the running area, disappear. No session is ended or started here.
XRMGT_STATUS rebuildRunningDdbs(FlashStore &store, uint32_t instance) {
    DdbTableState flashTable{};
    DdbTableState runningTable{};
    XRMGT_STATUS status = readDdbTable(store, instance, Area::Flash, flashTable);
    if (status == XRMGT_NONE) status = readDdbTable(store, instance, Area::Running, runningTable);
    for (uint32_t index = 0; index < XRM_DDB_ENTRIES && status == XRMGT_NONE; ++index) {
        if (testBit(flashTable.occupied, index)) {
            DEVICEENTRYISCSI entry{};
            status = readOccupiedEntry(store, instance, index, Area::Flash, entry);
            entry.DeviceState = XRM_DDB_STATE_NO_CONNECTION;
            entry.TargetSessID = 0;
            if (status == XRMGT_NONE) {
                status = store.put(RecordKey{&kinds::Ddb, instance, index, Area::Running}, entry);
            }
        } else if (testBit(runningTable.occupied, index)) {
            // The slot is erased along with the bit that is dropped below, so no old entry lingers
            // under an index that counts as empty.
            status = store.eraseSlot({&kinds::Ddb, instance, index, Area::Running});
        }
    }
    if (status != XRMGT_NONE) return status;
    // Only the occupied bits are taken over; the other members of the flash table have no meaning
    // in the running area.
    std::memcpy(runningTable.occupied, flashTable.occupied, sizeof runningTable.occupied);
    return store.put(RecordKey{&kinds::DdbTable, instance, 0, Area::Running}, runningTable);
}

XRMGT_STATUS startPortSessions(Device &device, uint32_t instance) {
    DdbTableState table{};
    XRMGT_STATUS status = readDdbTable(device.store, instance, Area::Running, table);
    // Targets first, then the discoveries (which skip what already runs).
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t index = 0; index < XRM_DDB_ENTRIES && status == XRMGT_NONE; ++index) {
            // The bits are those read at the start. Entries that a discovery adds in the second
            // pass are not among them, and discoverThrough has already started these.
            if (!testBit(table.occupied, index)) continue;
            DEVICEENTRYISCSI entry{};
            status = readOccupiedEntry(device.store, instance, index, Area::Running, entry);
            // The test picks one kind per pass: in pass 0 it holds for entries with a name, in
            // pass 1 for those without.
            if (status == XRMGT_NONE && named(entry) == (pass == 0)) {
                status = startEntrySession(device, instance, index);
            }
        }
    }
    return status;
}

// Starts what the entry asks for, a login or a discovery, and records the outcome in the running
// entry. An empty index or a disabled entry is no error and does nothing. The index must be below
// XRM_DDB_ENTRIES, as it goes to testBit unchecked.
XRMGT_STATUS startEntrySession(Device &device, uint32_t instance, uint32_t index) {
    FlashStore &store = device.store;
    const PortDesc &port = device.host.ports[instance];
    DEVICEENTRYISCSI entry{};
    DdbTableState table{};
    XRMGT_STATUS status = readDdbTable(store, instance, Area::Running, table);
    if (status != XRMGT_NONE || !testBit(table.occupied, index)) return status;
    status = readOccupiedEntry(store, instance, index, Area::Running, entry);
    if (status != XRMGT_NONE || disabled(entry)) return status;
    if (!named(entry)) return discoverThrough(device, instance, index, entry);
    LoginRequest request;
    // The session is identified by port and index, the same pair that logoutCounted is given to
    // end it.
    request.session = {instance, index};
    INITFW running{};
    status = store.get(runningKey(kinds::InitFW, instance), running);
    if (status == XRMGT_NONE) {
        status = resolveChap(store, device.host.adapterOf(port), instance, entry, request.chap,
                             request.mutualChap);
    }
    if (status != XRMGT_NONE) return status;
    request.initiatorName = fieldText(running.iSCSIName);
    request.initiatorAlias = fieldText(running.Alias);
    request.targetName = fieldText(entry.EntryInfo.iSCSIName);
    request.portal = portalOf(entry);
    std::memcpy(request.isid.data(), entry.InitiatorSessID, request.isid.size());
    request.entry = entry;
    // The login runs outside any transaction opened here, so the entry may change or vanish
    // meanwhile; recordState copes with both by reading it again.
    const LoginResult result = sessionEngine().login(request);
    uint32_t state = result.state;
    // Only "active" and "no connection" are recorded as they are. Any other state the engine
    // returns becomes "session failed", so no entry is left in an intermediate state once the
    // login has returned.
    if (state != XRM_DDB_STATE_SESSION_ACTIVE && state != XRM_DDB_STATE_NO_CONNECTION) {
        state = XRM_DDB_STATE_SESSION_FAILED;
    }
    status = recordState(store, instance, index, state, result.tsih);
    if (status == XRMGT_NONE) status = countLogin(device, instance, index, result);
    return status;
}

// Works in three steps: collect the entries linked to the send target, log them out, then erase
// them. The logouts run between the two transactions, not inside one.
XRMGT_STATUS removeDiscoveredEntries(Device &device, uint32_t instance, uint32_t sendTarget) {
    FlashStore &store = device.store;
    std::vector<uint32_t> linked;
    XRMGT_STATUS status = store.transaction(false, [&]() -> XRMGT_STATUS {
        DdbTableState flashTable{};
        DdbTableState runningTable{};
        XRMGT_STATUS s = readDdbTable(store, instance, Area::Flash, flashTable);
        if (s == XRMGT_NONE) s = readDdbTable(store, instance, Area::Running, runningTable);
        for (uint32_t i = 0; i < XRM_DDB_ENTRIES && s == XRMGT_NONE; ++i) {
            // An index also occupied in flash is a persistent entry and is left alone, even if its
            // link names this send target.
            if (!testBit(runningTable.occupied, i) || testBit(flashTable.occupied, i)) continue;
            DEVICEENTRYISCSI entry{};
            s = readOccupiedEntry(store, instance, i, Area::Running, entry);
            // The name is tested too because a link of 0 can also be just an unset field: a
            // nameless entry is itself a send target and must not be removed as a target of index
            // 0.
            if (s == XRMGT_NONE && named(entry) && entry.DDBLink == sendTarget) linked.push_back(i);
        }
        return s;
    });
    if (status != XRMGT_NONE || linked.empty()) return status;
    for (uint32_t index : linked) {
        // The first failed logout ends the call before the erase step, so all the collected
        // entries remain, including those already logged out.
        status = logoutCounted(device, {instance, index});
        if (status != XRMGT_NONE) return status;
    }
    return store.transaction(true, [&]() -> XRMGT_STATUS {
        DdbTableState flashTable{};
        XRMGT_STATUS s = readDdbTable(store, instance, Area::Flash, flashTable);
        for (uint32_t index : linked) {
            // An index written to flash since is a persistent entry now.
            if (s != XRMGT_NONE) break;
            if (!testBit(flashTable.occupied, index)) {
                // A null entry erases the slot and clears its occupied bit. In the running area no
                // generation changes.
                s = storeDdbEntry(store, instance, index, Area::Running, nullptr);
            }
        }
        return s;
    });
}

// Ends one session and keeps its entry, which goes back to "no connection" with no session handle.
// If the logout fails, the recorded state stays as it was.
XRMGT_STATUS endEntrySession(Device &device, uint32_t instance, uint32_t index) {
    const XRMGT_STATUS status = logoutCounted(device, {instance, index});
    if (status != XRMGT_NONE) return status;
    return recordState(device.store, instance, index, XRM_DDB_STATE_NO_CONNECTION, 0);
}

// Gives code outside this file the same portal, defaults included, that login and discovery use.
Portal ddbEntryPortal(const DEVICEENTRYISCSI &entry) { return portalOf(entry); }

}  // namespace xrm
