// The device-database calls: entries in flash and in the running table,
// their sessions, the current address and the discovered-node property.
#include <cstring>
#include <string>

#include "adapter_model.h"
#include "call_guard.h"
#include "device_database.h"

using xrm::Area;
using xrm::Device;
using xrm::DdbTableState;

namespace {

// Builds the key under which readRemembered stores an entry's generation in the handle and
// writeRemembered looks it up. Both must use this same key, or a change by another program would
// go unnoticed.
xrm::RecordRef entryRef(const Device &d, uint32_t index) {
    return {&xrm::kinds::Ddb, d.instance, index};
}

// Reads an entry of an area and remembers the generation of its flash copy
// in the handle.
XRMGT_STATUS readRemembered(Device &d, uint32_t index, Area area, DEVICEENTRYISCSI &entry) {
    // The entry and its generation are read in one transaction so that they belong together. The
    // generation is the flash copy's even when the entry comes from the running table, because
    // that is the one writeRemembered compares.
    uint64_t generation = 0;
    const XRMGT_STATUS status = d.store.transaction(false, [&]() -> XRMGT_STATUS {
        const XRMGT_STATUS s = xrm::readDdbEntry(d.store, d.instance, index, area, entry);
        return s != XRMGT_NONE ? s : xrm::ddbGeneration(d.store, d.instance, index, generation);
    });
    // On failure the caller gets a zeroed entry rather than a partial one, and the generation
    // remembered from an earlier read stays as it was.
    if (status != XRMGT_NONE) {
        std::memset(&entry, 0, sizeof entry);
        return status;
    }
    // Replaces any older generation, which is how reading again lets a write through after
    // XRMGT_DEVICE_BUSY.
    d.handle.seen[entryRef(d, index)] = generation;
    return XRMGT_NONE;
}

// Runs write in a write transaction unless the entry was written by someone
// else since the handle read it; afterwards the handle is current on the
// entry when it was before.
XRMGT_STATUS writeRemembered(Device &d, uint32_t index, const std::function<XRMGT_STATUS()> &write) {
    // For example, a handle that read the entry at generation 7 may write while before is still 7.
    // If another program has moved it to 8, the write is refused before anything is stored. A
    // handle that never read the entry has nothing to compare, so its write goes through
    // unchecked.
    uint64_t before = 0;
    uint64_t after = 0;
    const auto known = d.handle.seen.find(entryRef(d, index));
    const XRMGT_STATUS status = d.store.transaction(true, [&]() -> XRMGT_STATUS {
        XRMGT_STATUS s = xrm::ddbGeneration(d.store, d.instance, index, before);
        if (s != XRMGT_NONE) return s;
        if (known != d.handle.seen.end() && known->second != before) {
            xrm::noteStatusText(XRMGT_DEVICE_BUSY,
                                "Device busy: device-database entry " + std::to_string(index) +
                                    " of port " + std::to_string(d.instance) +
                                    " was changed by another program since it was read through "
                                    "this handle; read it again and repeat the change");
            return XRMGT_DEVICE_BUSY;
        }
        s = write();
        // The new generation is read inside the same transaction as the write, so the value
        // remembered belongs to this write and not to a later one by another program.
        return s != XRMGT_NONE ? s : xrm::ddbGeneration(d.store, d.instance, index, after);
    });
    // Moving the remembered generation forward lets the same handle write again without reading
    // first. An entry the handle never read is not added here, so its later writes stay unchecked
    // too.
    if (status == XRMGT_NONE && known != d.handle.seen.end() && known->second == before) {
        known->second = after;
    }
    return status;
}

// The entry as the adapter keeps it in an area: TargetID the index, the
// adapter's fields its own.
DEVICEENTRYISCSI keptEntry(const DEVICEENTRYISCSI &written, const DEVICEENTRYISCSI &current,
                           bool occupied, uint32_t index, Area area) {
    // The order matters: keepAdapterOwnedDdbFields first puts the adapter's fields from current
    // over the caller's, then TargetID and the state fields are set, so these assignments win over
    // both sources.
    DEVICEENTRYISCSI entry = written;
    xrm::keepAdapterOwnedDdbFields(current, entry);
    entry.TargetID = index;
    if (area == Area::Flash) {
        entry.DeviceState = XRM_DDB_STATE_NO_CONNECTION;  // flash holds no session
        entry.TargetSessID = 0;
    } else if (!occupied) {
        // An entry new to the running table starts without a session, whatever state the caller
        // wrote. For an occupied one the state is left as keepAdapterOwnedDdbFields produced it.
        entry.DeviceState = XRM_DDB_STATE_NO_SESSION;
    }
    return entry;
}

// Stores an entry (or deletes it, state 0) in flash and, when live, in the
// running table. wasActive: the running entry had an active session.
XRMGT_STATUS storeWritten(Device &d, const DEVICEENTRYISCSI &written, uint32_t index, bool live,
                          bool &wasActive) {
    // The state the caller wrote selects deletion and applies to both areas. Since the whole loop
    // runs inside the transaction of writeRemembered, flash and running table are changed in one
    // transaction.
    const bool remove = written.DeviceState == XRM_DDB_STATE_UNASSIGNED;
    wasActive = false;
    for (Area area : {Area::Flash, Area::Running}) {
        // Flash comes first in the list, so a flash-only write stops here with the running table
        // untouched and wasActive still false.
        if (area == Area::Running && !live) break;
        DdbTableState table{};
        DEVICEENTRYISCSI current{};
        XRMGT_STATUS status = xrm::readDdbTable(d.store, d.instance, area, table);
        if (status == XRMGT_NONE) {
            status = xrm::readDdbEntry(d.store, d.instance, index, area, current);
        }
        if (status != XRMGT_NONE) return status;
        // Occupancy is taken per area, because an entry can be present in one and absent from the
        // other, for example after a flash-only write.
        const bool occupied = xrm::testBit(table.occupied, index);
        if (area == Area::Running) {
            // Must be noted before the store below replaces the running entry; setEntry needs it
            // to decide whether a disabled entry keeps its session.
            wasActive = occupied && current.DeviceState == XRM_DDB_STATE_SESSION_ACTIVE;
        }
        if (remove) {
            // A null entry tells storeDdbEntry to delete. Deleting an entry that is not there
            // succeeds without a store.
            if (occupied) status = xrm::storeDdbEntry(d.store, d.instance, index, area, nullptr);
        } else {
            const DEVICEENTRYISCSI entry = keptEntry(written, current, occupied, index, area);
            status = xrm::storeDdbEntry(d.store, d.instance, index, area, &entry);
        }
        if (status != XRMGT_NONE) return status;
    }
    return XRMGT_NONE;
}

// Checks the caller's entry before setEntry reads it further. On an adapter with 64 persistent
// entries, writing an assigned state to index 100 is refused, while deleting index 100 passes.
XRMGT_STATUS checkWrite(const Device &d, const DEVICEENTRYISCSI *entry, uint32_t index) {
    if (entry == nullptr || !xrm::ddbIndexValid(index)) return XRMGT_INVALID_PARAMETER;
    // Only the adapter makes entries outside the persistent range; a caller
    // may delete them.
    if (entry->DeviceState != XRM_DDB_STATE_UNASSIGNED &&
        index >= xrm::persistentDdbEntries(d.adapter)) {
        return XRMGT_INVALID_PARAMETER;
    }
    return XRMGT_NONE;
}

// Whether a send target (a nameless entry) that was in place is written
// with another portal.
bool sendTargetMoved(const DEVICEENTRYISCSI &before, const DEVICEENTRYISCSI &written) {
    // A zeroed before counts as unassigned, so setEntry can leave it unread for a named entry and
    // still get false here.
    if (before.DeviceState == XRM_DDB_STATE_UNASSIGNED || before.EntryInfo.iSCSIName[0] != '\0') {
        return false;
    }
    // Both portals are derived by ddbEntryPortal, so only a different address or port counts as a
    // move; changes to other fields leave the discovered targets in place.
    const xrm::Portal was = xrm::ddbEntryPortal(before);
    const xrm::Portal now = xrm::ddbEntryPortal(written);
    return std::memcmp(&was.address, &now.address, sizeof was.address) != 0 || was.port != now.port;
}

// Stores the entry first and acts on sessions only after the write transaction has succeeded. A
// live write then takes one of three ways: a deletion logs out and drops discovered entries, a
// disabled entry ends a session that is not active, and any other entry starts its session.
XRMGT_STATUS setEntry(Device &d, const DEVICEENTRYISCSI *entry, uint32_t index, bool live) {
    XRMGT_STATUS status = checkWrite(d, entry, index);
    if (status != XRMGT_NONE) return status;
    const DEVICEENTRYISCSI written = *entry;
    // A send target written live to another portal takes along the targets
    // its old portal gave: what was there before decides.
    DEVICEENTRYISCSI before{};
    // Has to be read before the write, since storeWritten replaces the running entry and its old
    // portal would be lost.
    if (live && written.EntryInfo.iSCSIName[0] == '\0') {
        status = xrm::readDdbEntry(d.store, d.instance, index, Area::Running, before);
        if (status != XRMGT_NONE) return status;
    }
    bool wasActive = false;
    status = writeRemembered(d, index, [&] { return storeWritten(d, written, index, live, wasActive); });
    // A flash-only write ends here and touches no session, so the adapter goes on with its running
    // entry.
    if (status != XRMGT_NONE || !live) return status;
    if (written.DeviceState == XRM_DDB_STATE_UNASSIGNED) {
        // The running entry is already deleted by now, so the logout goes straight to the session
        // engine by instance and index.
        xrm::sessionEngine().logout({d.instance, index});
        // A removed send target takes the targets it discovered along.
        return xrm::removeDiscoveredEntries(d, d.instance, index);
    }
    // The targets of the old portal go before a session to the new one is started below, so that
    // what the new portal gives is not removed with them.
    if (sendTargetMoved(before, written)) {
        status = xrm::removeDiscoveredEntries(d, d.instance, index);
        if (status != XRMGT_NONE) return status;
    }
    if (written.Options & XRM_DDB_OPT_DISABLED) {
        // A disabled entry keeps its session until it is logged out.
        return wasActive ? XRMGT_NONE : xrm::endEntrySession(d, d.instance, index);
    }
    // The write transaction is already over, so a failure returned from here concerns the session
    // start, not the storing of the entry.
    return xrm::startEntrySession(d, d.instance, index);
}

}  // namespace

// Returns the larger of the two counts, not their sum, because an entry written live is in both
// tables. With 10 entries in flash and 13 running, the caller gets 13. One transaction covers both
// reads, so the counts describe the same moment.
extern "C" XRMGT_STATUS XRGetDDBEntryNum(XRMGT_HANDLE device, uint32_t *count) {
    return xrm::runDeviceCall("XRGetDDBEntryNum", device, [&](Device &d) -> XRMGT_STATUS {
        if (count == nullptr) return XRMGT_INVALID_PARAMETER;
        DdbTableState flash{};
        DdbTableState running{};
        const XRMGT_STATUS status = d.store.transaction(false, [&]() -> XRMGT_STATUS {
            const XRMGT_STATUS s = xrm::readDdbTable(d.store, d.instance, Area::Flash, flash);
            return s != XRMGT_NONE ? s : xrm::readDdbTable(d.store, d.instance, Area::Running, running);
        });
        if (status != XRMGT_NONE) return status;
        const uint32_t inFlash = xrm::countBits(flash.occupied);
        const uint32_t inRunning = xrm::countBits(running.occupied);
        *count = inFlash > inRunning ? inFlash : inRunning;
        return XRMGT_NONE;
    });
}

// Reads the running entry but also records the flash generation in the handle, so a later
// XRSetDDBEntry through this handle is checked against it.
extern "C" XRMGT_STATUS XRGetDDBEntry(XRMGT_HANDLE device, DEVICEENTRYISCSI *entry,
                                      uint32_t index) {
    return xrm::runDeviceCall("XRGetDDBEntry", device, [&](Device &d) -> XRMGT_STATUS {
        if (entry == nullptr || !xrm::ddbIndexValid(index)) return XRMGT_INVALID_PARAMETER;
        return readRemembered(d, index, Area::Running, *entry);
    });
}

// Reads the flash copy; the last parameter is ignored. Like XRGetDDBEntry it refreshes the
// remembered generation, so either read can precede a write.
extern "C" XRMGT_STATUS XRGetInitialDDBEntry(XRMGT_HANDLE device, DEVICEENTRYISCSI *entry,
                                             uint32_t index, uint32_t) {
    return xrm::runDeviceCall("XRGetInitialDDBEntry", device, [&](Device &d) -> XRMGT_STATUS {
        if (entry == nullptr || !xrm::ddbIndexValid(index)) return XRMGT_INVALID_PARAMETER;
        return readRemembered(d, index, Area::Flash, *entry);
    });
}

extern "C" XRMGT_STATUS XRQueryDeviceCurrentIP(XRMGT_HANDLE device, uint32_t index,
                                               CURRENTIPINFO *info) {
    return xrm::runDeviceCall("XRQueryDeviceCurrentIP", device, [&](Device &d) -> XRMGT_STATUS {
        if (info == nullptr || !xrm::ddbIndexValid(index)) return XRMGT_INVALID_PARAMETER;
        // Cleared before anything can fail, so after a failed read or without a live portal the
        // caller finds zeros and not old data.
        std::memset(info, 0, sizeof *info);
        DEVICEENTRYISCSI entry{};
        const XRMGT_STATUS status = xrm::readDdbEntry(d.store, d.instance, index, Area::Running, entry);
        if (status != XRMGT_NONE) return status;
        // An unassigned entry is never looked up in the session engine. Unlike
        // XRGetDiscNodePropertyiSCSI, this call has no fallback to the portal stored in the entry:
        // without a live one it returns XRMGT_UNSUPPORTED_SUBCODE.
        const auto portal = entry.DeviceState == XRM_DDB_STATE_UNASSIGNED
                                ? std::nullopt
                                : xrm::sessionEngine().currentPortal({d.instance, index});
        if (!portal) return XRMGT_UNSUPPORTED_SUBCODE;
        info->Addr = portal->address;
        info->DeviceState = entry.DeviceState;
        return XRMGT_NONE;
    });
}

extern "C" XRMGT_STATUS XRSetDDBEntry(XRMGT_HANDLE device, const DEVICEENTRYISCSI *entry,
                                      uint32_t index) {
    return xrm::runDeviceCall("XRSetDDBEntry", device,
                              [&](Device &d) { return setEntry(d, entry, index, true); });
}

// Goes through the same checks as XRSetDDBEntry, including the generation check, but with live
// false.
extern "C" XRMGT_STATUS XRSetDDBEntryFlashOnly(XRMGT_HANDLE device, const DEVICEENTRYISCSI *entry,
                                               uint32_t index) {
    return xrm::runDeviceCall("XRSetDDBEntryFlashOnly", device,
                              [&](Device &d) { return setEntry(d, entry, index, false); });
}

// Only sets the reserved bit for the index in the flash table. The entry must not be null, but its
// contents are not used or stored.
extern "C" XRMGT_STATUS XRSetRsvTIDDDBEntry(XRMGT_HANDLE device, const DEVICEENTRYISCSI *entry,
                                            uint32_t index) {
    return xrm::runDeviceCall("XRSetRsvTIDDDBEntry", device, [&](Device &d) -> XRMGT_STATUS {
        if (entry == nullptr || !xrm::ddbIndexValid(index) ||
            index >= xrm::persistentDdbEntries(d.adapter)) {
            return XRMGT_INVALID_PARAMETER;
        }
        return d.store.transaction(true, [&]() -> XRMGT_STATUS {
            DdbTableState table{};
            XRMGT_STATUS status = xrm::readDdbTable(d.store, d.instance, Area::Flash, table);
            // Returns either the read error or, for an index already reserved, XRMGT_NONE without
            // writing, so repeating the call is harmless.
            if (status != XRMGT_NONE || xrm::testBit(table.reserved, index)) return status;
            xrm::setBit(table.reserved, index, true);
            return d.store.put(xrm::flashKey(xrm::kinds::DdbTable, d.instance), table);
        });
    });
}

// Only TargetID is used from the request, and it must be a valid entry index.
extern "C" XRMGT_STATUS XRSendiSCSILogout(XRMGT_HANDLE device, const TGTLOGOUTREQ *request) {
    return xrm::runDeviceCall("XRSendiSCSILogout", device, [&](Device &d) -> XRMGT_STATUS {
        if (request == nullptr || !xrm::ddbIndexValid(request->TargetID)) {
            return XRMGT_INVALID_PARAMETER;
        }
        return xrm::endEntrySession(d, d.instance, request->TargetID);
    });
}

extern "C" XRMGT_STATUS XRGetDiscNodePropertyiSCSI(XRMGT_HANDLE device, uint32_t, uint32_t targetID,
                                                   uint32_t, DISCNODEISCSI *node) {
    return xrm::runDeviceCall("XRGetDiscNodePropertyiSCSI", device, [&](Device &d) -> XRMGT_STATUS {
        if (node == nullptr || !xrm::ddbIndexValid(targetID)) return XRMGT_INVALID_PARAMETER;
        DEVICEENTRYISCSI entry{};
        const XRMGT_STATUS status =
            xrm::readDdbEntry(d.store, d.instance, targetID, Area::Running, entry);
        if (status != XRMGT_NONE) return status;
        // The recorded state decides: a new process has no live session for
        // an entry that says 4, and the SCSI calls that follow log it in
        // again. The portal is the live session's where there is one.
        if (entry.EntryInfo.iSCSIName[0] == '\0' ||
            entry.DeviceState != XRM_DDB_STATE_SESSION_ACTIVE) {
            return XRMGT_DEV_NOT_FOUND;
        }
        // Falls back to the portal stored in the entry when the session engine has none, which is
        // the case in a new process whose entry still says active.
        const xrm::Portal portal = xrm::sessionEngine()
                                       .currentPortal({d.instance, targetID})
                                       .value_or(xrm::ddbEntryPortal(entry));
        // The node is written only after the checks have passed, so a failed call leaves the
        // caller's record as it was.
        std::memset(node, 0, sizeof *node);
        std::memcpy(node->iSCSIName, entry.EntryInfo.iSCSIName, sizeof node->iSCSIName);
        std::memcpy(node->Alias, entry.EntryInfo.Alias, sizeof node->Alias);
        node->IPAddr = portal.address;
        node->PortNumber = portal.port;
        node->TargetPortalGroupID = entry.TargetPortalGroupID;
        node->Bus = 0;
        node->Target = static_cast<uint16_t>(targetID);
        node->Lun = 0;
        return XRMGT_NONE;
    });
}
