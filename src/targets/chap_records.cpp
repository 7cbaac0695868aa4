// Record-level primitives of a port's CHAP table (see the header).
#include "targets/chap_records.h"

#include <cstdlib>
#include <cstring>

#include "core/status_codes.h"
#include "core/trace.h"
#include "hba/port_table.h"
#include "narl/narl.h"

// Reads and changes single slots of a port's CHAP table in memory and tells how large the table
// is. A record counts as live while its deleted mark is 0, and that test decides which slots
// FindAvailableChap hands out and so where goCopyChap puts a copy. Nothing here writes to the
// adapter: copying and emptying set the modified marks of the record and the table, which a later
// save acts on.
bool hbaChap_isLive(const HBACHAPENTRY *record) { return record != nullptr && record->deleted == 0; }
bool hbaChap_isBidi(const CHAPENTRY &ce) { return (ce.Flags & XRM_CHAP_FLAG_BIDI) != 0; }
bool hbaChap_isLocal(const CHAPENTRY &ce) { return (ce.Flags & XRM_CHAP_FLAG_LOCAL) != 0; }

uint32_t hbaChap_getMAX_CHAP_ENTRIES(uint32_t inst) {
    const hbaEntry_t *hba = HBA_getHBAByInst(inst);
    if (hba == nullptr) return HBACHAP_DEFAULT_TABLE_SIZE;
    uint32_t ddbs = 0;
    uint32_t persistent = 0;
    uint32_t chapEntries = 0;
    uint32_t reserved = 0;
    const XRMGT_STATUS rc =
        XRGetMaxDDBsCHAP(hba->device, &ddbs, &persistent, &chapEntries, &reserved);
    if (rc != XRMGT_NONE) {
        APP_TRACE(TRACE_ERROR, "XRGetMaxDDBsCHAP return code = 0x%x (%d) \"%s\"\n", rc,
                  static_cast<int>(rc), XRGetErrorStringiSCSI(rc));
        return HBACHAP_DEFAULT_TABLE_SIZE;
    }
    // An answer of 0 is treated like a failed call. The cap keeps callers' loops inside the slot
    // array: an answer of 1024 gives 512.
    if (chapEntries == 0) return HBACHAP_DEFAULT_TABLE_SIZE;
    return chapEntries > HBA_MAX_CHAP_SLOTS ? HBA_MAX_CHAP_SLOTS : chapEntries;
}

uint32_t hbaChap_tableSize(const hbaEntry_t *hba) {
    if (hba == nullptr) return HBACHAP_DEFAULT_TABLE_SIZE;
    return hbaChap_getMAX_CHAP_ENTRIES(static_cast<uint32_t>(hba->tableInst));
}

HBACHAPENTRY *hbaChap_newRecord(const CHAPENTRY *ce) {
    auto *record = static_cast<HBACHAPENTRY *>(hba::zeroAlloc(sizeof(HBACHAPENTRY)));
    if (record == nullptr) {
        APP_TRACE(TRACE_ERROR, "Unable to allocate memory for size = 0x%x\n",
                  static_cast<unsigned>(sizeof(HBACHAPENTRY)));
        return nullptr;
    }
    // Both marks stay 0, so a new record is live and unchanged until the caller says otherwise.
    if (ce != nullptr) record->ce = *ce;
    return record;
}

int FindAvailableChap(const HBACHAPTBL *table, uint32_t size, uint32_t *idx) {
    if (table == nullptr) return -1;
    if (size > HBA_MAX_CHAP_SLOTS) size = HBA_MAX_CHAP_SLOTS;
    for (uint32_t slot = HBACHAP_FIRST_USER_SLOT; slot < size; ++slot) {
        // The slot found may still hold a deleted record, which the caller has to reuse or free. A
        // size of 5 or less finds nothing.
        if (hbaChap_isLive(table->ct[slot])) continue;
        if (idx != nullptr) *idx = slot;
        return 0;
    }
    return -1;
}

int compareCHAP(const CHAPENTRY &a, const CHAPENTRY &b) {
    if (std::strncmp(a.ChapName, b.ChapName, sizeof a.ChapName) != 0) return 1;
    if (a.ChapSecretLength != b.ChapSecretLength) return 1;
    // The stored length is capped at the field size, so that a larger one cannot make the
    // comparison read past the secrets.
    const size_t length = a.ChapSecretLength < sizeof a.ChapSecret ? a.ChapSecretLength
                                                                    : sizeof a.ChapSecret;
    return std::memcmp(a.ChapSecret, b.ChapSecret, length) == 0 ? 0 : 1;
}

int compareChap(const CHAPENTRY &a, const CHAPENTRY &b) {
    return a.Flags == b.Flags ? compareCHAP(a, b) : 1;
}

uint32_t goCopyChap(hbaEntry_t *hba, uint32_t *c, uint32_t dest) {
    if (hba == nullptr || c == nullptr || *c >= HBA_MAX_CHAP_SLOTS) return NARL_STATUS_CORE_ERR_INV;
    HBACHAPTBL &table = hba->ChapTbl;
    const HBACHAPENTRY *source = table.ct[*c];
    if (source == nullptr) return NARL_STATUS_CORE_ERR_INV;
    if (dest == HBACHAP_ANY_SLOT &&
        FindAvailableChap(&table, hbaChap_tableSize(hba), &dest) != 0) {
        return 1;
    }
    if (dest >= HBA_MAX_CHAP_SLOTS) return NARL_STATUS_CORE_ERR_INV;
    // A copy onto itself succeeds without marking anything changed.
    if (dest == *c) return NARL_STATUS_SUCCESS;
    // A reference to the table's own slot, so a new record lands there. A deleted record is reused
    // and not counted again, as entries already includes it.
    HBACHAPENTRY *&target = table.ct[dest];
    if (target == nullptr) {
        target = hbaChap_newRecord(nullptr);
        if (target == nullptr) return NARL_STATUS_CORE_ERR_MEMFAIL;
        ++table.entries;
    }
    target->ce = source->ce;
    target->deleted = 0;
    target->modified = 1;
    table.modified = 1;
    APP_TRACE(TRACE_DETAIL, "CHAP slot %u copied into slot %u\n", *c, dest);
    *c = dest;
    return NARL_STATUS_SUCCESS;
}

// The record stays in its slot and in the entries count until the save has written it as an empty
// entry and frees it.
void hbaChap_emptyRecord(HBACHAPTBL &table, HBACHAPENTRY &record) {
    std::memset(record.ce.ChapName, 0, sizeof record.ce.ChapName);
    std::memset(record.ce.ChapSecret, 0, sizeof record.ce.ChapSecret);
    record.ce.ChapSecretLength = 0;
    record.deleted = 1;
    record.modified = 1;
    table.modified = 1;
}
