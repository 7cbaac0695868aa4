// What a device handle knows of the flash records it reads and writes.
//
// Two programs (or two handles of one program) that each read a port's
// settings and later write them back would silently undo each other's
// change. Each writable flash record therefore has a generation in the store
// (raised by every write), and each handle remembers the generation it saw
// when it last read a record. A write through a handle that read the record
// before is refused while the record has been written by someone else since;
// reading it again through the handle makes the write possible again. A
// handle that never read a record writes it unchecked.
#ifndef XRM_KNOWN_RECORDS_H
#define XRM_KNOWN_RECORDS_H

#include <functional>
#include <initializer_list>

#include "call_guard.h"

namespace xrm {

// The flash record of a kind that belongs to the device: its port's, or its
// adapter's for an adapter-wide kind.
RecordRef recordOf(const Device &device, const RecordKind &kind);

// Runs read in one read transaction; when it succeeds, the handle knows the
// generation each of the records had in that transaction.
XRMGT_STATUS readKnown(Device &device, std::initializer_list<RecordRef> records,
                       const std::function<XRMGT_STATUS()> &read);

// What a write is based on.
enum class WriteBasis {
    LastRead,  // the caller's copy of the records: refused when it is stale
    Nothing,   // nothing read (factory values, say): never refused
};

// Runs write in one write transaction. With WriteBasis::LastRead, when a
// record the handle read was written by someone else since, nothing is
// written and the result is XRMGT_DEVICE_BUSY with a text saying so. After
// the commit the handle knows the records it was current on as written; one
// it had missed a change of stays stale until it is read again.
XRMGT_STATUS writeKnown(Device &device, std::initializer_list<RecordRef> records,
                        WriteBasis basis, const std::function<XRMGT_STATUS()> &write);

}  // namespace xrm

#endif  // XRM_KNOWN_RECORDS_H
