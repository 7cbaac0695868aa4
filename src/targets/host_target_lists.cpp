// The host-kept target lists of a port (see the header).
#include "targets/host_target_lists.h"

#include <cstdlib>
#include <cstring>

#include "core/trace.h"
#include "hba/port_table.h"

namespace {

// Reaches the last record through head->prev instead of walking the list, so the cost does not
// grow with its length. Appending C to A, B links B to C and moves A's prev from B to C. The
// record must not be in a list already, since both its links are overwritten.
template <class Record>
void appendTo(Record *&head, Record *record) {
    record->next = nullptr;
    if (head == nullptr) {
        // A lone record is its own last record; the next append relies on this to find where to
        // link.
        record->prev = record;
        head = record;
        return;
    }
    Record *last = head->prev;
    last->next = record;
    record->prev = last;
    head->prev = record;
}

// The first record's prev is no neighbour but the last record, so the first, middle and last
// positions each need their own repair. The record must belong to this list, which is not checked.
template <class Record>
void unlinkFrom(Record *&head, Record *record) {
    if (head == nullptr || record == nullptr) return;
    if (record == head) {
        head = record->next;
        // The new head takes over the pointer to the last record. Removing A from A, B copies A's
        // prev, which is B, so B ends up naming itself.
        if (head != nullptr) head->prev = record->prev;
    } else {
        record->prev->next = record->next;
        if (record->next != nullptr) {
            record->next->prev = record->prev;
        } else {
            head->prev = record->prev;  // record was the last one
        }
    }
    // Cleared only now, because the repairs above read both links.
    record->next = nullptr;
    record->prev = nullptr;
}

void *allocOrTrace(size_t size) {
    void *p = hba::zeroAlloc(size);
    if (p == nullptr) {
        APP_TRACE(TRACE_ERROR, "Unable to allocate memory for size = 0x%x\n",
                  static_cast<unsigned>(size));
    }
    return p;
}

bool allZero(const uint8_t *bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

}  // namespace

sendTarget_t *HBATGT_newSendTarget() {
    return static_cast<sendTarget_t *>(allocOrTrace(sizeof(sendTarget_t)));
}

void HBATGT_appendSendTarget(hbaEntry_t *entry, sendTarget_t *record) {
    if (entry == nullptr || record == nullptr) return;
    appendTo(entry->sendTargets, record);
}

void HBATGT_unlinkSendTarget(hbaEntry_t *entry, sendTarget_t *record) {
    if (entry == nullptr || record == nullptr) return;
    unlinkFrom(entry->sendTargets, record);
    // Several nodes may name the same producer, so the walk does not stop at the first match.
    for (discoTarget_t *node = entry->discoTargets; node != nullptr; node = node->next) {
        if (node->producer == record) node->producer = nullptr;
    }
}

void HBATGT_freeSendTargetList(hbaEntry_t *entry) {
    if (entry == nullptr) return;
    // Takes the current head each time, so no link is read from a record already freed.
    while (sendTarget_t *record = entry->sendTargets) {
        HBATGT_unlinkSendTarget(entry, record);
        std::free(record);
    }
}

uint32_t HBATGT_countSendTargets(const hbaEntry_t *entry) {
    uint32_t count = 0;
    if (entry == nullptr) return 0;
    for (const sendTarget_t *r = entry->sendTargets; r != nullptr; r = r->next) ++count;
    return count;
}

sendTarget_t *HBATGT_sendTargetAt(const hbaEntry_t *entry, uint32_t number) {
    if (entry == nullptr || number == 0) return nullptr;
    sendTarget_t *r = entry->sendTargets;
    // Number 1 takes no step; a number beyond the end runs r to null, which is then returned.
    for (uint32_t n = 1; r != nullptr && n < number; ++n) r = r->next;
    return r;
}

discoTarget_t *HBATGT_newDiscoTarget(const DISCTARGETENTRY *records, int32_t count,
                                     sendTarget_t *producer) {
    if (count < 0) return nullptr;
    auto *node = static_cast<discoTarget_t *>(allocOrTrace(sizeof(discoTarget_t)));
    if (node == nullptr) return nullptr;
    if (count > 0) {
        const size_t size = static_cast<size_t>(count) * sizeof(DISCTARGETENTRY);
        node->records = static_cast<DISCTARGETENTRY *>(allocOrTrace(size));
        // The node is not linked yet and nobody else knows it, so it has to be released here.
        if (node->records == nullptr) {
            std::free(node);
            return nullptr;
        }
        // Without source records the array keeps its count but is left for the caller to fill.
        if (records != nullptr) std::memcpy(node->records, records, size);
    }
    node->count = count;
    node->pending = static_cast<uint32_t>(count);
    node->producer = producer;
    return node;
}

void HBATGT_appendDiscoTarget(hbaEntry_t *entry, discoTarget_t *node) {
    if (entry == nullptr || node == nullptr) return;
    appendTo(entry->discoTargets, node);
}

void freeDiscoTarget(discoTarget_t *node, hbaEntry_t *entry) {
    if (node == nullptr) return;
    // Without an entry nothing is unlinked, so that form only suits a node that is in no list.
    if (entry != nullptr) unlinkFrom(entry->discoTargets, node);
    std::free(node->records);
    std::free(node);
}

void freeDiscoTargetList(hbaEntry_t *entry) {
    if (entry == nullptr) return;
    while (discoTarget_t *node = entry->discoTargets) freeDiscoTarget(node, entry);
}

discoTarget_t *HBATGT_discoTargetOf(const hbaEntry_t *entry, const sendTarget_t *record) {
    if (entry == nullptr || record == nullptr) return nullptr;
    for (discoTarget_t *node = entry->discoTargets; node != nullptr; node = node->next) {
        if (node->producer == record) return node;
    }
    return nullptr;
}

int isLoggedIn(const hbaEntry_t *entry, const DISCTARGETENTRY *record) {
    if (entry == nullptr || record == nullptr || entry->TgtTbl == nullptr) return 0;
    const bool anyIsid = allZero(record->ISID, sizeof record->ISID);
    for (uint32_t slot = 0; slot < HBA_MAX_TARGETS; ++slot) {
        const DEVICEENTRYISCSI *dev = entry->TgtTbl[slot].dev;
        if (dev == nullptr) continue;
        if (strncmp(dev->EntryInfo.iSCSIName, record->iSCSIName, sizeof record->iSCSIName) != 0)
            continue;
        // Raw byte comparison: the type word and any bytes unused by an IPv4 address count too, so
        // both sides must be filled alike.
        if (std::memcmp(&dev->EntryInfo.IPAddr, &record->IPAddr, sizeof record->IPAddr) != 0)
            continue;
        if (anyIsid ||
            std::memcmp(dev->InitiatorSessID, record->ISID, sizeof record->ISID) == 0) {
            return 1;
        }
    }
    return 0;
}
