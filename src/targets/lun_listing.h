// The logical units of a target with a session: the slot's LUN table
// (LUNENTRY records of hba/port_table.h) filled from the SCSI commands the
// management library sends on the adapter's session (REPORT LUNS, INQUIRY,
// the capacity, the device-identification page for the world-wide LUN
// name), the display of that table, the LUN prompt, and the LUN-number list
// text that the boot settings offer.
//
// This module owns the table only while a display needs it: whoever loads it
// for a display frees it again (a refresh frees it with the target table).
// Every answer of a target is bounded by the buffers given to the library
// and by the record sizes; nothing a target sends is trusted for a length.
#ifndef NARL_TARGETS_LUN_LISTING_H
#define NARL_TARGETS_LUN_LISTING_H

#include <cstddef>
#include <cstdint>

#include "xrm/xrm.h"

struct hbaEntry_t;
struct LUNENTRY;

// The LUN number that asks the display for every LUN.
constexpr uint32_t HBATGT_ALL_LUNS = 0xFFFFFFFFu;
// The most LUNs a table holds.
constexpr uint32_t HBATGT_MAX_LUNS = 2048;

// The world-wide LUN name request: asked only while requested is set.
struct HBATGT_WWULNRequest {
    int32_t requested;
    TGTSCSIADDR address;
    uint32_t designatorOffset;  // where the name starts in the page data
    char vendor[9];             // the LUN's INQUIRY vendor identification
    char product[17];           // and product identification
};

// The 48-byte answer: the name (at most 32 bytes) and its length.
struct HBATGT_WWULNResult {
    uint8_t reserved0[2];
    uint8_t name[32];
    uint8_t reserved1[6];
    uint32_t length;
    uint8_t reserved2[4];
};
static_assert(sizeof(HBATGT_WWULNResult) == 48, "the name answer is 48 bytes");

// Fills the LUN table of target slot slot of port slot inst: 0 when at least
// one capacity was read; 99 (the library's text kept, traced at level 900
// for a failed REPORT LUNS when quiet, else at level 50) for a failed
// library call, and also for a target without LUNs; 101 without memory; 103
// for an unknown port; 100 for a slot out of range or empty. A list that did
// not fit the buffer (XRMGT_API_BUILT_DATA) is used as received.
uint32_t HBATGT_LoadTgtLunInfo(uint32_t inst, uint32_t slot, int quiet);

// The world-wide LUN name of one LUN of target targetId: the LUN is asked
// with its own LUN word on the port's node record's port number (so that
// each LUN shows its own name), with the LUN's INQUIRY identification for
// the exception of HBATGT_UpdateTargetWithOEMParameters. 0 (the result
// possibly empty), or 100 without a result or port, or when the node
// property cannot be read.
uint32_t HBATGT_RetrieveWWULunNumberForLun(uint32_t inst, uint32_t targetId, const LUNENTRY *lun,
                                           HBATGT_WWULNResult *result);
// Sends the device-identification page request when it is requested and
// stores the name found; every other outcome is only traced. 0.
uint32_t HBATGT_RetrieveWWULunNumberForLun_impl(XRMGT_HANDLE device, HBATGT_WWULNRequest *request,
                                                HBATGT_WWULNResult *result);
// Marks the request as wanted with the designator offset 8, unless the
// identification names an array that cannot be asked ("NESK", "TK540"). 0,
// or 100 without a request.
uint32_t HBATGT_UpdateTargetWithOEMParameters(HBATGT_WWULNRequest *request);

// Shows LUN lun (HBATGT_ALL_LUNS: every LUN) of slot slot: 0, or 100 for an
// unknown port.
uint32_t HBATGT_DispTgtLunInfo(uint32_t inst, uint32_t slot, uint32_t lun);
// Loads the slot's table when absent, asks for a LUN (interactive mode;
// otherwise every LUN), shows it and frees the table. 113 without a port;
// the load's code; 100 for an answer that is neither "ALL" nor digits.
uint32_t HBATGT_DisplayLUN(hbaEntry_t *entry, uint32_t slot);
// Asks for a target in session and shows its LUNs, then pauses. 103 without
// a port.
uint32_t HBATGT_ListLun_Implementation(hbaEntry_t *entry);
// Menu item "List LUN information" for the current port.
uint32_t HBATGT_ListLun();

// The length of the "%d," pieces of every LUN number: 0, or 100 for a
// missing pointer or a negative count.
uint32_t estimate_buff_len_before_buildLunList(int32_t count, const LUNENTRY *table,
                                               int32_t *length);
// Writes the LUN numbers as "n,n,n" into buffer (size bytes), as many as fit.
// 0, or 100 for a missing pointer or a negative count.
uint32_t buildLunList_v2(char *buffer, size_t size, int32_t count, const LUNENTRY *table);

// At most 32 bytes as "%.2X" joined by "-", in a static 128-byte buffer.
const char *HBATGT_WWULNToStr(const uint8_t *bytes, uint32_t length);

#endif  // NARL_TARGETS_LUN_LISTING_H
