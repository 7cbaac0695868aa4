// Generations of the flash records against what a device handle read.
#include "known_records.h"

#include <string>
#include <vector>

namespace xrm {
namespace {

// The record a refusal names.
std::string recordTitle(const RecordRef &record) {
    const RecordKind *kind = record.kind;
    const std::string port = " of port " + std::to_string(record.owner);
    // Kinds are told apart by the address of their kinds:: object, not by name, so a copy of a
    // RecordKind would fall through to the generic title at the end.
    if (kind == &kinds::InitFW) return "initialize-firmware image" + port;
    if (kind == &kinds::HbaLevel) return "adapter-level parameters" + port;
    if (kind == &kinds::Isns) return "iSNS settings" + port;
    if (kind == &kinds::Link) return "link settings" + port;
    if (kind == &kinds::Alias) return "alias of adapter " + std::to_string(record.owner);
    return std::string(kind->name) +
           (kind->scope == Scope::Port ? port : " of adapter " + std::to_string(record.owner));
}

// Fills out in the order of records; both callers pair the two by position. On a failure out holds
// only the generations read so far, so it must not be used then.
XRMGT_STATUS generationsOf(FlashStore &store, std::initializer_list<RecordRef> records,
                           std::vector<uint64_t> &out) {
    out.clear();
    for (const RecordRef &record : records) {
        uint64_t generation = 0;
        const XRMGT_STATUS status = store.generation(*record.kind, record.owner, generation);
        if (status != XRMGT_NONE) return status;
        out.push_back(generation);
    }
    return XRMGT_NONE;
}

}  // namespace

// The slot stays 0, so records of a kind with slots need their RecordRef built elsewhere.
RecordRef recordOf(const Device &device, const RecordKind &kind) {
    return {&kind, kind.scope == Scope::Adapter ? device.adapter.index : device.instance};
}

XRMGT_STATUS readKnown(Device &device, std::initializer_list<RecordRef> records,
                       const std::function<XRMGT_STATUS()> &read) {
    std::vector<uint64_t> generations;
    const XRMGT_STATUS status = device.store.transaction(false, [&]() -> XRMGT_STATUS {
        const XRMGT_STATUS s = read();
        // Taken in the same transaction as the read, so the generations belong to the data the
        // caller received.
        return s != XRMGT_NONE ? s : generationsOf(device.store, records, generations);
    });
    if (status != XRMGT_NONE) return status;
    size_t i = 0;
    // Reached only after the transaction succeeded; a failed read leaves what the handle knew
    // before.
    for (const RecordRef &record : records) device.handle.seen[record] = generations[i++];
    return XRMGT_NONE;
}

XRMGT_STATUS writeKnown(Device &device, std::initializer_list<RecordRef> records,
                        WriteBasis basis, const std::function<XRMGT_STATUS()> &write) {
    std::vector<uint64_t> before;
    std::vector<uint64_t> after;
    auto &seen = device.handle.seen;
    const XRMGT_STATUS status = device.store.transaction(true, [&]() -> XRMGT_STATUS {
        XRMGT_STATUS s = generationsOf(device.store, records, before);
        if (s != XRMGT_NONE) return s;
        size_t i = 0;
        for (const RecordRef &record : records) {
            const auto known = seen.find(record);
            // With 4 remembered and 5 in the store, the write is refused before write() runs. A
            // record absent from seen passes unchecked.
            if (basis == WriteBasis::LastRead && known != seen.end() &&
                known->second != before[i]) {
                noteStatusText(XRMGT_DEVICE_BUSY,
                               "Device busy: the port's settings were changed by another "
                               "program since they were read through this handle (" +
                                   recordTitle(record) +
                                   "); read them again and repeat the change");
                return XRMGT_DEVICE_BUSY;
            }
            ++i;
        }
        s = write();
        // Read before the transaction ends, so that another program's later write is not taken for
        // this one.
        return s != XRMGT_NONE ? s : generationsOf(device.store, records, after);
    });
    if (status != XRMGT_NONE) return status;
    size_t i = 0;
    for (const RecordRef &record : records) {
        const auto known = seen.find(record);
        // Remembered 4, before 4, after 5: the handle moves to 5. Remembered 3, before 4 (possible
        // with WriteBasis::Nothing): it stays at 3, and a later LastRead write is still refused. A
        // record never read is not added.
        if (known != seen.end() && known->second == before[i]) known->second = after[i];
        ++i;
    }
    return XRMGT_NONE;
}

}  // namespace xrm
