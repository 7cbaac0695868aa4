// The files an adapter hands out: its flash (XRDumpNVRAMFlash), the core
// dump of a failed firmware (XRGetCoreDump) and the first-generation chip's
// crash record (XRGetCrashRecord). Layouts in dump_layout.h. Each file is
// built in memory from one read transaction and then written through
// OutputFile, so a file is made only when there is something to put in it.
#include <cstring>
#include <string>
#include <vector>

#include "adapter_model.h"
#include "call_guard.h"
#include "dump_layout.h"
#include "image_records.h"
#include "output_file.h"

using xrm::Device;
namespace dump = xrm::dump;

namespace {

// A dump file's bytes, built record by record.
class DumpBuilder {
public:
    // The parameter binds only to an array of exactly 8 chars, so the magic fills its field with
    // no terminating NUL. The header's count stays 0 until bytes() fills it in.
    explicit DumpBuilder(const char (&magic)[8]) {
        dump::DumpFileHeader header{};
        std::memcpy(header.magic, magic, sizeof header.magic);
        header.formatVersion = dump::kFormatVersion;
        append(&header, sizeof header);
    }
    // Appends a header and then a copy of the data, so the caller may reuse or free its buffer at
    // once. The size in the header is what lets a reader step to the next record.
    void add(const xrm::RecordKey &key, const uint8_t *data, size_t size) {
        dump::DumpRecordHeader header{};
        // Copies at most 23 of the 24 bytes; the zeroed header supplies the padding and the final
        // NUL, even for a longer name.
        std::strncpy(header.kind, key.kind->name, sizeof header.kind - 1);
        header.scope = static_cast<uint8_t>(key.kind->scope);
        header.area = static_cast<uint8_t>(key.area);
        header.owner = key.owner;
        header.slot = key.slot;
        header.size = static_cast<uint32_t>(size);
        append(&header, sizeof header);
        append(data, size);
        ++count_;
    }
    // Writes the current count into the header at offset 12 (8 bytes of magic, 4 of version). Call
    // it after the last add(): a later add() would leave the stored count behind. The reference is
    // to the builder's own vector, so it must not outlive the builder.
    const std::vector<uint8_t> &bytes() {
        std::memcpy(bytes_.data() + offsetof(dump::DumpFileHeader, count), &count_, sizeof count_);
        return bytes_;
    }

private:
    void append(const void *data, size_t size) {
        // A record of no bytes is just its header, and its data pointer is not touched.
        if (size == 0) return;
        const size_t at = bytes_.size();
        // Growing may move the storage, so the target address is taken from data() after the
        // resize.
        bytes_.resize(at + size);
        std::memcpy(bytes_.data() + at, data, size);
    }
    std::vector<uint8_t> bytes_;
    uint32_t count_ = 0;
};

// Reads the single record of a kind without slots. On a failed read nothing is added, and the
// status makes collectFlash stop.
XRMGT_STATUS addFixed(Device &d, DumpBuilder &out, const xrm::RecordKey &key) {
    std::vector<uint8_t> data(key.kind->size);
    const XRMGT_STATUS status = d.store.read(key, data.data(), data.size());
    if (status == XRMGT_NONE) out.add(key, data.data(), data.size());
    return status;
}

// Every flash record of the device's port and adapter, as stored.
XRMGT_STATUS collectFlash(Device &d, DumpBuilder &out) {
    for (const xrm::RecordKind *kind : xrm::allRecordKinds()) {
        if (!kind->inFlash) continue;
        // Port instances and adapter indices are separate numberings, so the owner has to be
        // chosen by scope; the record's header carries both values.
        const uint32_t owner = kind->scope == xrm::Scope::Port ? d.instance : d.adapter.index;
        XRMGT_STATUS status = XRMGT_NONE;
        if (kind->slotted) {
            // The slot number the store reports goes into the key, so each record names its slot
            // and a reader need not infer it from the record's position.
            status = d.store.readSlots(*kind, owner, xrm::Area::Flash,
                                       [&](uint32_t slot, const uint8_t *data) {
                                           out.add(xrm::flashKey(*kind, owner, slot), data, kind->size);
                                       });
        } else {
            status = addFixed(d, out, xrm::flashKey(*kind, owner));
        }
        if (status != XRMGT_NONE) return status;
    }
    return XRMGT_NONE;
}

// Writes the bytes to the named file; failure gives status with a text
// naming the path.
XRMGT_STATUS writeFile(const char *fileName, const std::vector<uint8_t> &bytes,
                       XRMGT_STATUS failure) {
    xrm::OutputFile file;
    std::string why;
    // The chain stops at the first step that fails, with its reason in why. Success needs finish()
    // as well: bytes that were written but not finished count as a failure.
    if (file.open(fileName, why) && file.write(bytes.data(), bytes.size(), why) && file.finish(why)) {
        return XRMGT_NONE;
    }
    xrm::noteStatusText(failure, why);
    return failure;
}

// The fault the firmware of the device's port recorded (length 0: none).
XRMGT_STATUS readFault(Device &d, xrm::FirmwareFault &fault) {
    const XRMGT_STATUS status = d.store.get(xrm::flashKey(xrm::kinds::FirmwareFault, d.instance), fault);
    // addFault uses this length as a byte count over text, so a stored length above the array's
    // size would make it read past the end.
    if (fault.length > sizeof fault.text) fault.length = sizeof fault.text;
    return status;
}

// Adds only the fault.length bytes of text, not the whole FirmwareFault structure; the key merely
// labels the record. The length must already be capped, as readFault does.
void addFault(DumpBuilder &out, uint32_t instance, const xrm::FirmwareFault &fault) {
    out.add(xrm::flashKey(xrm::kinds::FirmwareFault, instance),
            reinterpret_cast<const uint8_t *>(fault.text), fault.length);
}

}  // namespace

extern "C" XRMGT_STATUS XRDumpNVRAMFlash(XRMGT_HANDLE device, const char *fileName) {
    return xrm::runDeviceCall("XRDumpNVRAMFlash", device, [&](Device &d) -> XRMGT_STATUS {
        if (fileName == nullptr) return XRMGT_INVALID_PARAMETER;
        DumpBuilder out(dump::kNvramMagic);
        // The records are gathered inside the transaction, and the file is written after it has
        // ended, so file work does not prolong it.
        const XRMGT_STATUS status =
            d.store.transaction(false, [&]() -> XRMGT_STATUS { return collectFlash(d, out); });
        if (status != XRMGT_NONE) return status;
        return writeFile(fileName, out.bytes(), XRMGT_BAD_FILENAME);
    });
}

extern "C" XRMGT_STATUS XRGetCoreDump(XRMGT_HANDLE device, uint32_t which, const char *fileName) {
    return xrm::runDeviceCall("XRGetCoreDump", device, [&](Device &d) -> XRMGT_STATUS {
        // Only dump number 0 exists; another number is an invalid parameter on every family, since
        // this test precedes the one for the family.
        if (fileName == nullptr || which != 0) return XRMGT_INVALID_PARAMETER;
        // The complement of the test in XRGetCrashRecord: an adapter gives its fault through one
        // of the two calls and is refused by the other.
        if (d.adapter.family == XRM_FAMILY_7300) return XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
        xrm::FirmwareFault fault{};
        INITFW running{};
        // One transaction covers both reads, so the fault and the running image come from the same
        // state of the store. A failed first read skips the second.
        const XRMGT_STATUS status = d.store.transaction(false, [&]() -> XRMGT_STATUS {
            XRMGT_STATUS read = readFault(d, fault);
            if (read == XRMGT_NONE) read = d.store.get(xrm::runningKey(xrm::kinds::InitFW, d.instance), running);
            return read;
        });
        if (status != XRMGT_NONE) return status;
        if (fault.length == 0) {
            xrm::noteStatusText(XRMGT_NO_VALID_CORE_DUMP,
                                "The adapter's firmware has recorded no fault: there is no core dump");
            return XRMGT_NO_VALID_CORE_DUMP;
        }
        DumpBuilder out(dump::kCoreMagic);
        addFault(out, d.instance, fault);
        out.add(xrm::runningKey(xrm::kinds::InitFW, d.instance),
                reinterpret_cast<const uint8_t *>(&running), sizeof running);
        return writeFile(fileName, out.bytes(), XRMGT_BAD_FILENAME);
    });
}

extern "C" XRMGT_STATUS XRGetCrashRecord(XRMGT_HANDLE device, const char *fileName) {
    return xrm::runDeviceCall("XRGetCrashRecord", device, [&](Device &d) -> XRMGT_STATUS {
        if (fileName == nullptr) return XRMGT_INVALID_PARAMETER;
        if (d.adapter.family != XRM_FAMILY_7300) return XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
        xrm::FirmwareFault fault{};
        const XRMGT_STATUS status = readFault(d, fault);
        if (status != XRMGT_NONE) return status;
        // Returns before the builder and the output file exist, so the named file is not created
        // when there is no fault.
        if (fault.length == 0) return XRMGT_NO_CRASH_RECORD_AVAILABLE;
        DumpBuilder out(dump::kCrashMagic);
        addFault(out, d.instance, fault);
        // A file that cannot be written gives XRMGT_UNKNOWN here, where the other two calls give
        // XRMGT_BAD_FILENAME.
        return writeFile(fileName, out.bytes(), XRMGT_UNKNOWN);
    });
}
