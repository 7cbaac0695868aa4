// Field-by-field three-way merge of the adapter records a port's save
// writes back: the initialize-firmware image, the iSNS settings, the
// adapter-level parameters and the link word.
//
// Two programs that read a record, each change some of its settings and
// write it back whole would undo each other's change. When the adapter
// refuses a write because the record changed since it was read, the save
// merges instead: for every field, the value this program set (ours differs
// from what it read) wins, a field only the other writer changed keeps the
// other writer's value, and a field both changed to different values is a
// conflict that nothing may decide.
//
// A record's layout is one table of its members, built from the struct
// (offset and size of each member), checked at compile time to cover the
// whole struct without a gap or an overlap. A member is merged as one value,
// or, for the option words, bit by bit: different settings of a port live
// in different bits of one word. A number kept in several bits of such a
// word (a timer scale, a VLAN identifier) is listed as a group and merged
// as one value, so that no merge makes up a number that neither writer set.
#ifndef NARL_HBA_RECORD_MERGE_H
#define NARL_HBA_RECORD_MERGE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hba {

// How a member is merged.
enum class FieldUnit : uint8_t {
    Whole,  // one value: all its bytes
    Bits,   // a little-endian word of 1, 2 or 4 bytes: each bit, or each group, alone
};

// One member of a record.
struct RecordField {
    const char *name;  // the member as the struct names it ("DeviceInfo.TCPOptions")
    uint16_t offset;   // from the start of the record
    uint16_t size;     // in bytes
    FieldUnit unit;
    // Bits: masks of numbers kept in several bits, each merged as one value
    // (0 ends the list); every other bit is merged alone.
    std::array<uint32_t, 3> groups;
};

// The layout of one record.
struct RecordLayout {
    const char *title;  // how a text names the record ("initialize-firmware image")
    size_t size;        // of the struct
    std::span<const RecordField> fields;
};

const RecordLayout &initFwLayout();        // INITFW
const RecordLayout &isnsConfigLayout();    // XRM_ISNS_CONFIG
const RecordLayout &adapterLevelLayout();  // HBALEVELPARAMS (with the adapter alias)
const RecordLayout &linkWordLayout();      // the link word (uint16_t)

// A field both writers changed to different values: the whole member, or
// (Bits) the bits of it that collide.
struct FieldConflict {
    const RecordField *field;
    uint32_t bits;  // 0 for a Whole member
};

// Merges ours and theirs, both based on asRead, into merged (all four of
// layout.size bytes; merged may be neither of the others). On a conflict
// merged holds our value of the colliding parts; the result lists every
// conflict, in field order, and is empty when the merge decided everything.
std::vector<FieldConflict> mergeRecord(const RecordLayout &layout, const void *asRead,
                                       const void *ours, const void *theirs, void *merged);

// The conflicts as a text for the user: "DeviceInfo.keepAliveTimeout" or
// "DeviceInfo.TCPOptions (bits 0x0020)", joined by ", ".
std::string conflictText(const std::vector<FieldConflict> &conflicts);

}  // namespace hba

#endif  // NARL_HBA_RECORD_MERGE_H
