// The per-port state of the device database that no DEVICEENTRYISCSI
// carries: which indices are occupied (so that a count needs no look at the
// 512 entries), which are reserved for persistent send targets, and the
// layout the CHAP table is kept in. One record per port in flash and one in
// the running area (there only the occupied bits are used).
//
// The entries themselves are slots of kinds::Ddb, read one at a time when a
// call needs them, never all at the start, and only for an occupied index
// (an empty one reads as zeros from the bits here); each flash entry's
// generation is a slot of kinds::DdbGeneration, so that a handle can tell
// whether the entry changed since it read it.
#ifndef XRM_DDB_TABLE_H
#define XRM_DDB_TABLE_H

#include <cstddef>
#include <cstdint>

#include "xrm/xrm.h"

namespace xrm {

#pragma pack(push, 1)
struct DdbTableState {
    uint8_t occupied[XRM_DDB_ENTRIES / 8];  // bit i: index i has an entry
    uint8_t reserved[XRM_DDB_ENTRIES / 8];  // flash: index i is reserved (XRSetRsvTIDDDBEntry)
    uint8_t chapOldLayout;                  // flash: 1 while the CHAP table is in the old layout
    // flash: 1 while no flash entry of the port has ever been written, so
    // that no entry has a generation yet and an empty index needs no read
    // of the entries' table (0 in states made before the flag: read).
    uint8_t noGenerations;
    // flash: 1 while no CHAP entry of the port has ever been written, so
    // that reading the table needs no read of its entries (0 in states made
    // before the flag: read).
    uint8_t noChapEntries;
    uint8_t unused[61];
};
#pragma pack(pop)

static_assert(sizeof(DdbTableState) == 192, "DdbTableState size");

inline bool testBit(const uint8_t *bits, uint32_t index) {
    return (bits[index / 8] >> (index % 8)) & 1u;
}
inline void setBit(uint8_t *bits, uint32_t index, bool on) {
    const uint8_t mask = static_cast<uint8_t>(1u << (index % 8));
    bits[index / 8] = static_cast<uint8_t>(on ? bits[index / 8] | mask : bits[index / 8] & ~mask);
}
inline uint32_t countBits(const uint8_t (&bits)[XRM_DDB_ENTRIES / 8]) {
    uint32_t n = 0;
    for (uint8_t byte : bits) n += static_cast<uint32_t>(__builtin_popcount(byte));
    return n;
}

}  // namespace xrm

#endif  // XRM_DDB_TABLE_H
