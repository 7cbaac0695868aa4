// The record-level primitives of a port's CHAP table (HBACHAPTBL of
// hba/port_table.h) that the entry operations and the conversion of a table
// in the old layout share: the reserved slots and the table size, finding
// a free user slot, comparing entries,
// copying an entry into another slot and emptying one.
//
// Records are heap records (hba::zeroAlloc / free, like every record of the
// port entry); a slot that holds a deleted record counts as free. Marking a
// record changed always marks the table changed too, so that the next save
// writes it (an emptied record is written as an empty entry and released).
#ifndef NARL_TARGETS_CHAP_RECORDS_H
#define NARL_TARGETS_CHAP_RECORDS_H

#include <cstdint>

#include "xrm/xrm.h"

struct hbaEntry_t;
struct HBACHAPENTRY;
struct HBACHAPTBL;

// Reserved slots: the default BIDI entry, the boot targets' copies and the
// boot BIDI entries. User entries start at HBACHAP_FIRST_USER_SLOT.
constexpr uint32_t HBACHAP_DEFAULT_BIDI_SLOT = 0;
constexpr uint32_t HBACHAP_FIRST_USER_SLOT = 5;
// The table size assumed when the adapter cannot tell it.
constexpr uint32_t HBACHAP_DEFAULT_TABLE_SIZE = 128;

// The port's CHAP table size (the third answer of XRGetMaxDDBsCHAP), at most
// the holder's 512 slots; 128 for an unknown port or a failed call.
uint32_t hbaChap_getMAX_CHAP_ENTRIES(uint32_t inst);

// "No destination": goCopyChap takes the first free user slot then.
constexpr uint32_t HBACHAP_ANY_SLOT = 0xFFFFFFFFu;

bool hbaChap_isLive(const HBACHAPENTRY *record);
bool hbaChap_isBidi(const CHAPENTRY &ce);
bool hbaChap_isLocal(const CHAPENTRY &ce);

// The table size of port entry hba (hbaChap_getMAX_CHAP_ENTRIES of its
// instance); 128 without a port.
uint32_t hbaChap_tableSize(const hbaEntry_t *hba);

// A zero-filled record holding ce (a zero entry without one); NULL when
// memory runs out (traced).
HBACHAPENTRY *hbaChap_newRecord(const CHAPENTRY *ce);

// The lowest slot from the first user slot to size-1 that is empty or holds
// a deleted record: 0 with the slot, -1 when there is none.
int FindAvailableChap(const HBACHAPTBL *table, uint32_t size, uint32_t *idx);

// Equal entries, 0 (else 1): same name, secret length and secret bytes;
// compareChap also asks for the same flags.
int compareCHAP(const CHAPENTRY &a, const CHAPENTRY &b);
int compareChap(const CHAPENTRY &a, const CHAPENTRY &b);

// Copies the whole entry of slot *c into slot dest (a new record when dest
// is empty), or with dest HBACHAP_ANY_SLOT into the first free user slot;
// the copy and the table are marked changed and *c becomes the destination.
// 0; 1 when there is no free user slot (nothing changes); 100 when slot *c
// holds no record; 101 without memory.
uint32_t goCopyChap(hbaEntry_t *hba, uint32_t *c, uint32_t dest);

// Empties the record (name, secret and its length cleared) and marks it
// deleted and changed; the table is marked changed.
void hbaChap_emptyRecord(HBACHAPTBL &table, HBACHAPENTRY &record);

#endif  // NARL_TARGETS_CHAP_RECORDS_H
