// The target lists a port keeps on the host: its host send targets (the
// discovery portals this system pushes to the adapter at each save) and its
// discovered-target list (one node per send-target answer). The adapter
// keeps neither; the host files (host_target_files.h) carry them across
// runs.
//
// Both lists hang off the port entry (hbaEntry_t sendTargets and
// discoTargets) and own their records: heap records (hba::zeroAlloc /
// free) that the list functions below link, unlink and release. Each list
// is doubly linked in insertion order, and the first record's prev names
// the last one, so that appending is direct; every function here keeps
// that true. A node's producer is a non-owning pointer to the send target
// whose push returned its records: removing a send target clears it in
// every node (HBATGT_unlinkSendTarget), so no node points at a freed one.
#ifndef NARL_TARGETS_HOST_TARGET_LISTS_H
#define NARL_TARGETS_HOST_TARGET_LISTS_H

#include <cstdint>

#include "xrm/xrm.h"

struct hbaEntry_t;

// One host send target.
struct sendTarget_t {
    XRMGT_IP_ADDR address;  // passed whole to the library (type word 1: IPv6)
    uint16_t chapIndex;     // CHAP table entry to use, 0 for none
    uint32_t bidi;          // 1: bidirectional CHAP
    uint32_t modified;      // 1: push at the next save (new, or marked for rediscovery)
    sendTarget_t *next;
    sendTarget_t *prev;     // of the first record: the last record
};

// One node of the discovered-target list: the records one push returned (or
// one duplicate, or a node read back from the host file).
struct discoTarget_t {
    DISCTARGETENTRY *records;  // count records
    uint32_t pending;          // records neither logged in nor removed
    int32_t count;
    sendTarget_t *producer;    // the send target whose push returned them, or none
    discoTarget_t *next;
    discoTarget_t *prev;       // of the first node: the last node
};

// DISCTARGETENTRY.Flags bits of the system's own.
constexpr uint32_t DISCO_FLAG_LOGGED_IN = 0x1;  // the target has a device-database entry
constexpr uint32_t DISCO_FLAG_REMOVED = 0x2;    // removed by the user

// ---- Host send targets ----------------------------------------------------------------------

// A zero-filled record; NULL when memory runs out (traced).
sendTarget_t *HBATGT_newSendTarget();
// Appends record (not linked anywhere) at the end of entry's list.
void HBATGT_appendSendTarget(hbaEntry_t *entry, sendTarget_t *record);
// Unlinks record from entry's list and clears it as producer of every node;
// the record is not freed.
void HBATGT_unlinkSendTarget(hbaEntry_t *entry, sendTarget_t *record);
// Unlinks and frees every record (the nodes lose their producer).
void HBATGT_freeSendTargetList(hbaEntry_t *entry);
uint32_t HBATGT_countSendTargets(const hbaEntry_t *entry);
// The number-th record in list order (from 1), or NULL.
sendTarget_t *HBATGT_sendTargetAt(const hbaEntry_t *entry, uint32_t number);

// ---- The discovered-target list -------------------------------------------------------------

// A node holding a copy of count records (count 0: no array), pending =
// count; NULL when memory runs out (traced) or count is negative.
discoTarget_t *HBATGT_newDiscoTarget(const DISCTARGETENTRY *records, int32_t count,
                                     sendTarget_t *producer);
// Appends node (not linked anywhere) at the end of entry's list.
void HBATGT_appendDiscoTarget(hbaEntry_t *entry, discoTarget_t *node);
// Unlinks node from entry's list and frees it with its records.
void freeDiscoTarget(discoTarget_t *node, hbaEntry_t *entry);
// Frees every node; the list is empty.
void freeDiscoTargetList(hbaEntry_t *entry);
// The first node that record produced, or NULL.
discoTarget_t *HBATGT_discoTargetOf(const hbaEntry_t *entry, const sendTarget_t *record);

// 1 when some target slot's device-database entry has exactly record's
// iSCSI name and the same 20-byte address record, and record's ISID is all
// zero or equal to the entry's; else 0 (also without a target table).
int isLoggedIn(const hbaEntry_t *entry, const DISCTARGETENTRY *record);

#endif  // NARL_TARGETS_HOST_TARGET_LISTS_H
