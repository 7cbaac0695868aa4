// The layouts of the files the dump calls write (little-endian, packed).
//
// XRDumpNVRAMFlash: a DumpFileHeader with magic "XRMNVRAM" and count the
// number of records, then count records, each a DumpRecordHeader and size
// bytes: the record as the store keeps it. The records are every flash
// record of the port (its kinds without slots, then each slot of its
// table-like kinds: device database, CHAP table) and of its adapter, in the
// order of allRecordKinds() (record_kinds.h).
//
// XRGetCoreDump: a DumpFileHeader with magic "XRMCORE1" and count 2, then
// two records: "firmware_fault" (the text the firmware left) and "initfw"
// (the running image the fault happened under).
//
// XRGetCrashRecord: a DumpFileHeader with magic "XRMCRASH" and count 1,
// then the "firmware_fault" record.
#ifndef XRM_DUMP_LAYOUT_H
#define XRM_DUMP_LAYOUT_H

#include <cstddef>
#include <cstdint>

namespace xrm::dump {

inline constexpr char kNvramMagic[8] = {'X', 'R', 'M', 'N', 'V', 'R', 'A', 'M'};
inline constexpr char kCoreMagic[8] = {'X', 'R', 'M', 'C', 'O', 'R', 'E', '1'};
inline constexpr char kCrashMagic[8] = {'X', 'R', 'M', 'C', 'R', 'A', 'S', 'H'};
inline constexpr uint32_t kFormatVersion = 1;

#pragma pack(push, 1)
struct DumpFileHeader {
    char magic[8];
    uint32_t formatVersion;
    uint32_t count;
};

struct DumpRecordHeader {
    char kind[24];  // the record kind's name, NUL-padded
    uint8_t scope;  // 0 a port's record, 1 an adapter's
    uint8_t area;   // 0 flash, 1 running
    uint8_t reserved[2];
    uint32_t owner;  // port instance or adapter index
    uint32_t slot;
    uint32_t size;   // bytes of record that follow
};
#pragma pack(pop)

static_assert(sizeof(DumpFileHeader) == 16, "DumpFileHeader size");
static_assert(sizeof(DumpRecordHeader) == 40, "DumpRecordHeader size");
static_assert(offsetof(DumpRecordHeader, owner) == 28, "DumpRecordHeader.owner");

}  // namespace xrm::dump

#endif  // XRM_DUMP_LAYOUT_H
