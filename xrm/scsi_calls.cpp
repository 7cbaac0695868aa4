// The SCSI calls: one command to a logical unit behind a device-database
// entry, on the entry's session through the session engine.
//
// This piece owns the turn from the caller's address and buffers into an
// engine command and back: it checks every argument before anything is
// written, logs an entry in first when this process has no session for it
// (through the device database's own login, which records the state), and
// records state 1 when the session fails during a command, so that the next
// call logs in again. What the target sends is copied within the caller's
// sizes only.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "call_guard.h"
#include "device_database.h"
#include "port_traffic.h"

using xrm::Device;

namespace {

constexpr uint32_t kMinCdbLength = 6;
constexpr uint32_t kMaxCdbLength = 16;
// REPORT LUNS needs an allocation of at least 16 bytes.
constexpr uint32_t kMinReportLunsAllocation = 16;
// READ CAPACITY(16) returns 32 bytes, of which the first 12 are used here: an 8-byte last block
// address and a 4-byte block length. READ CAPACITY(10) returns 8 bytes, 4 for each.
constexpr uint8_t kReadCapacity16Length = 32;
constexpr uint8_t kReadCapacity10Length = 8;

// The logical unit a call addresses.
struct Unit {
    uint32_t index = 0;
    uint16_t lun = 0;
};

// Sets the status text and returns the status in one step, so that a check can end with a single
// return. The text names the argument at fault.
XRMGT_STATUS invalid(const std::string &why) {
    xrm::noteStatusText(XRMGT_INVALID_PARAMETER, "Invalid parameter: " + why);
    return XRMGT_INVALID_PARAMETER;
}

// Reads the 6 bytes of the address (no more: callers pass a pointer into a
// larger record) and checks the index.
XRMGT_STATUS unitOf(const TGTSCSIADDR *address, Unit &unit) {
    if (address == nullptr) return invalid("no SCSI address");
    TGTSCSIADDR copy{};
    // Copying into a local record also means the caller's pointer need not be aligned for
    // TGTSCSIADDR. unit is filled only once the index has passed its check.
    std::memcpy(&copy, address, sizeof copy);
    if (!xrm::ddbIndexValid(copy.Target)) {
        return invalid("device-database index " + std::to_string(copy.Target) + " is out of range");
    }
    unit.index = copy.Target;
    unit.lun = copy.Lun;
    return XRMGT_NONE;
}

// A null buffer with length 0 means the caller wants no sense data and is accepted. copySense
// relies on this check: it copies nothing for length 0 and otherwise needs a real buffer.
XRMGT_STATUS checkSense(const void *sense, uint32_t senseSize) {
    return sense == nullptr && senseSize != 0 ? invalid("no sense buffer for its length")
                                              : XRMGT_NONE;
}

std::string entryText(const Device &d, uint32_t index) {
    return "device-database entry " + std::to_string(index) + " of port " +
           std::to_string(d.instance);
}

// Makes sure the entry has a session in this process: a running, named,
// enabled entry without one is logged in first (its state recorded).
XRMGT_STATUS ensureSession(Device &d, uint32_t index) {
    DEVICEENTRYISCSI entry{};
    // The running area decides, not flash: an entry that was only saved for the next restart is
    // not used for commands.
    XRMGT_STATUS status = xrm::readDdbEntry(d.store, d.instance, index, xrm::Area::Running, entry);
    if (status != XRMGT_NONE) return status;
    if (entry.DeviceState == XRM_DDB_STATE_UNASSIGNED || entry.EntryInfo.iSCSIName[0] == '\0') {
        xrm::noteStatusText(XRMGT_DEV_NOT_FOUND,
                            "Device not found: " + entryText(d, index) + " names no target");
        return XRMGT_DEV_NOT_FOUND;
    }
    if ((entry.Options & XRM_DDB_OPT_DISABLED) != 0) {
        xrm::noteStatusText(XRMGT_DEV_NOT_FOUND,
                            "Device not found: the target of " + entryText(d, index) +
                                " is disabled");
        return XRMGT_DEV_NOT_FOUND;
    }
    const xrm::SessionId session{d.instance, index};
    // The engine having a portal for the session is the test for a live session, here and after a
    // command. The stored device state is not used for it.
    if (xrm::sessionEngine().currentPortal(session)) return XRMGT_NONE;
    status = xrm::startEntrySession(d, d.instance, index);
    if (status != XRMGT_NONE) return status;
    // A success from startEntrySession is not yet a session: a login can fail and still have its
    // state recorded without error. So the engine is asked again before the command may go out.
    if (xrm::sessionEngine().currentPortal(session)) return XRMGT_NONE;
    DEVICEENTRYISCSI after{};
    // The state read back serves only the message and the trace. The result is
    // XRMGT_DEVICE_NOT_READY whatever it says.
    xrm::readDdbEntry(d.store, d.instance, index, xrm::Area::Running, after);
    const std::string text = "no session to the target of " + entryText(d, index) +
                             " for a SCSI command (state " + std::to_string(after.DeviceState) +
                             ")";
    d.library.trace().event(text, true);
    // The login failed or reached nobody: what this status stands for.
    xrm::noteStatusText(XRMGT_DEVICE_NOT_READY, "Device not ready: " + text);
    return XRMGT_DEVICE_NOT_READY;
}

// Runs a command on the unit's session (logging in first when needed). A
// session that is gone after the command is recorded as such.
XRMGT_STATUS runOnSession(Device &d, const Unit &unit, xrm::ScsiCommand command,
                          xrm::ScsiResult &result) {
    XRMGT_STATUS status = ensureSession(d, unit.index);
    if (status != XRMGT_NONE) return status;
    // command was passed by value, so the unit is set on a copy and the caller can change and
    // reuse its own command, as readCapacity does.
    command.lun = unit.lun;
    const xrm::SessionId session{d.instance, unit.index};
    result = xrm::sessionEngine().runScsi(session, command);
    // Both conditions are needed. A CHECK CONDITION is a failure status too, but the session that
    // delivered it is still there, so it must not be recorded as lost.
    const bool lost = result.status != XRMGT_NONE && !xrm::sessionEngine().currentPortal(session);
    // Commands are counted whatever their outcome, with the data and sense found in result. If the
    // counting itself fails, that status is returned in place of the command's.
    status = xrm::countCommand(d, d.instance, unit.index, command, result, lost);
    if (status != XRMGT_NONE) return status;
    if (lost) {
        const std::string text = "the session of " + entryText(d, unit.index) +
                                 " ended during a SCSI command";
        d.library.trace().event(text, true);
        // Recording the end of the session lets the next call find the entry without one and log
        // in again through ensureSession. The failed command is not repeated here, since the
        // target may already have carried it out.
        status = xrm::endEntrySession(d, d.instance, unit.index);
        if (status != XRMGT_NONE) return status;
        // Only the general failure gets this text; a more specific status is passed on without it.
        if (result.status == XRMGT_FAILED) xrm::noteStatusText(XRMGT_FAILED, "Failed: " + text);
    }
    return result.status;
}

void copySense(const xrm::ScsiResult &result, void *sense, uint32_t senseSize) {
    // Takes the smaller of the two lengths: 18 bytes of sense into a buffer of 14 copies 14. With
    // length 0 memcpy is not called, so sense may then be null.
    const size_t length = std::min<size_t>(result.sense.size(), senseSize);
    if (length != 0) std::memcpy(sense, result.sense.data(), length);
}

// Copies at most size bytes of what the target sent.
void copyData(const std::vector<uint8_t> &data, void *buffer, uint32_t size) {
    const size_t length = std::min<size_t>(data.size(), size);
    if (length != 0) std::memcpy(buffer, data.data(), length);
}

// The caller must make sure that offset + length lies within data, as nothing is checked here. The
// first byte is the highest: 00 00 02 00 gives 512. More than 8 bytes would push the first ones
// out of the value.
uint64_t bigEndian(const std::vector<uint8_t> &data, size_t offset, size_t length) {
    uint64_t value = 0;
    for (size_t i = 0; i < length; ++i) value = value << 8 | data[offset + i];
    return value;
}

XRMGT_STATUS shortCapacity() {
    xrm::noteStatusText(XRMGT_FAILED, "Failed: the capacity data came short");
    return XRMGT_FAILED;
}

// Asks with READ CAPACITY(16) first, because its 8-byte address also covers large units, and falls
// back to READ CAPACITY(10) when the unit refuses it. Only lba and blockLen are set; the caller
// works out mbytes.
XRMGT_STATUS readCapacity(Device &d, const Unit &unit, CAPACITYDATA &out) {
    xrm::ScsiResult result;
    xrm::ScsiCommand command;
    // 0x9E with service action 0x10 is READ CAPACITY(16). The allocation length takes bytes 10 to
    // 13, high byte first, so 32 goes into byte 13 and must match dataInLength.
    command.cdb = {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kReadCapacity16Length, 0, 0};
    command.dataInLength = kReadCapacity16Length;
    XRMGT_STATUS status = runOnSession(d, unit, command, result);
    if (status == XRMGT_NONE && result.dataIn.size() >= 12) {
        out.lba = bigEndian(result.dataIn, 0, 8);
        out.blockLen = bigEndian(result.dataIn, 8, 4);
        return XRMGT_NONE;
    }
    // Only a unit that answered (and refused) is asked the older way.
    if (status == XRMGT_NONE) return shortCapacity();
    // Other failures, such as a lost session or a login that failed, say nothing about which
    // commands the unit knows. A second try would only start another login.
    if (status != XRMGT_SCSISTAT_CHECK_CONDITION) return status;
    // READ CAPACITY(10) has no allocation length in its command block, so the 8 bytes expected are
    // given in dataInLength alone.
    command.cdb = {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    command.dataInLength = kReadCapacity10Length;
    status = runOnSession(d, unit, command, result);
    if (status != XRMGT_NONE) return status;
    if (result.dataIn.size() < 8) return shortCapacity();
    out.lba = bigEndian(result.dataIn, 0, 4);
    out.blockLen = bigEndian(result.dataIn, 4, 4);
    return XRMGT_NONE;
}

// The unit reports its last block, not the number of blocks, hence the + 1: last block 2097151
// with 512-byte blocks is 1073741824 bytes, or 1024 MB. 128 bits keep both the addition and the
// product from overflowing. Part megabytes are dropped, and a result beyond 32 bits is held at
// UINT32_MAX.
uint32_t megabytesOf(uint64_t lastLba, uint64_t blockLength) {
    const unsigned __int128 bytes =
        (static_cast<unsigned __int128>(lastLba) + 1) * static_cast<unsigned __int128>(blockLength);
    const unsigned __int128 megabytes = bytes / (1024 * 1024);
    return megabytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(megabytes);
}

}  // namespace

extern "C" XRMGT_STATUS XRSendScsiReportLunsCmdiSCSI(XRMGT_HANDLE device, const TGTSCSIADDR *address,
                                                     void *buffer, uint32_t size, void *sense,
                                                     uint32_t senseSize) {
    return xrm::runDeviceCall("XRSendScsiReportLunsCmdiSCSI", device, [&](Device &d) -> XRMGT_STATUS {
        Unit unit;
        XRMGT_STATUS status = unitOf(address, unit);
        if (status == XRMGT_NONE && (buffer == nullptr || size == 0)) status = invalid("no buffer");
        if (status == XRMGT_NONE) status = checkSense(sense, senseSize);
        if (status != XRMGT_NONE) return status;
        // The command may ask for more than the caller's buffer holds: with size 8 the target is
        // asked for 16 bytes, and copyData below still writes only 8.
        const uint32_t allocation = std::max(size, kMinReportLunsAllocation);
        xrm::ScsiCommand command;
        // REPORT LUNS carries its allocation length in bytes 6 to 9, high byte first.
        command.cdb = {0xA0, 0, 0, 0, 0, 0,
                       static_cast<uint8_t>(allocation >> 24), static_cast<uint8_t>(allocation >> 16),
                       static_cast<uint8_t>(allocation >> 8), static_cast<uint8_t>(allocation), 0, 0};
        command.dataInLength = allocation;
        xrm::ScsiResult result;
        status = runOnSession(d, unit, command, result);
        // The sense buffer is written only for a CHECK CONDITION and the data buffer only on
        // success, so in other cases the caller's memory stays as it was.
        if (status == XRMGT_SCSISTAT_CHECK_CONDITION) copySense(result, sense, senseSize);
        if (status != XRMGT_NONE) return status;
        copyData(result.dataIn, buffer, size);
        // The list length does not count the 8-byte header.
        if (result.dataIn.size() >= 4 && bigEndian(result.dataIn, 0, 4) + 8 > size) {
            // The caller gets as much of the list as fits, and this status says that it is cut.
            // Three units make a list length of 24, so 32 bytes are needed: a buffer of 16 ends
            // here, one of 32 does not. The sum is made in 64 bits and cannot wrap.
            return XRMGT_API_BUILT_DATA;
        }
        return XRMGT_NONE;
    });
}

extern "C" XRMGT_STATUS XRSendScsiInquiryCmdiSCSI(XRMGT_HANDLE device, const TGTSCSIADDR *address,
                                                  void *buffer, uint32_t size, void *sense,
                                                  uint32_t senseSize) {
    return xrm::runDeviceCall("XRSendScsiInquiryCmdiSCSI", device, [&](Device &d) -> XRMGT_STATUS {
        Unit unit;
        XRMGT_STATUS status = unitOf(address, unit);
        if (status == XRMGT_NONE && (buffer == nullptr || size == 0)) status = invalid("no buffer");
        if (status == XRMGT_NONE) status = checkSense(sense, senseSize);
        if (status != XRMGT_NONE) return status;
        // INQUIRY has only two bytes for the allocation length. A larger buffer is held at 65535,
        // since a plain cast would turn 65536 into 0 and ask for nothing.
        const uint16_t allocation = static_cast<uint16_t>(std::min<uint32_t>(size, UINT16_MAX));
        xrm::ScsiCommand command;
        // Bytes 1 and 2 are 0, which asks for the standard inquiry data rather than a vital
        // product data page.
        command.cdb = {0x12, 0, 0, static_cast<uint8_t>(allocation >> 8),
                       static_cast<uint8_t>(allocation), 0};
        command.dataInLength = allocation;
        xrm::ScsiResult result;
        status = runOnSession(d, unit, command, result);
        if (status == XRMGT_SCSISTAT_CHECK_CONDITION) copySense(result, sense, senseSize);
        // The number of bytes copied is not returned. If the target sends less than size, the rest
        // of the buffer keeps its old content.
        if (status == XRMGT_NONE) copyData(result.dataIn, buffer, size);
        return status;
    });
}

extern "C" XRMGT_STATUS XRSendReadMBCapacity(XRMGT_HANDLE device, const TGTSCSIADDR *address,
                                             CAPACITYDATA *capacity) {
    return xrm::runDeviceCall("XRSendReadMBCapacity", device, [&](Device &d) -> XRMGT_STATUS {
        Unit unit;
        XRMGT_STATUS status = unitOf(address, unit);
        if (status == XRMGT_NONE && capacity == nullptr) status = invalid("no capacity record");
        if (status != XRMGT_NONE) return status;
        // The record is built in a local copy and handed over whole at the end, so a failed
        // command leaves the caller's record unchanged.
        CAPACITYDATA read{};
        status = readCapacity(d, unit, read);
        if (status != XRMGT_NONE) return status;
        read.mbytes = megabytesOf(read.lba, read.blockLen);
        std::memcpy(capacity, &read, sizeof read);
        return XRMGT_NONE;
    });
}

extern "C" XRMGT_STATUS XRSendScsiPassThruiSCSI(XRMGT_HANDLE device, const TGTSCSIADDR *address,
                                                const uint8_t *cdb, uint32_t cdbLength,
                                                const void *dataOut, uint32_t outLength,
                                                void *dataIn, uint32_t inLength, void *sense,
                                                uint32_t senseLength) {
    return xrm::runDeviceCall("XRSendScsiPassThruiSCSI", device, [&](Device &d) -> XRMGT_STATUS {
        Unit unit;
        XRMGT_STATUS status = unitOf(address, unit);
        if (status != XRMGT_NONE) return status;
        if (cdb == nullptr) return invalid("no command");
        // The length is checked before the command block is copied, which bounds the read from the
        // caller's memory to 16 bytes. It is not compared with the length that the operation code
        // implies.
        if (cdbLength < kMinCdbLength || cdbLength > kMaxCdbLength) {
            return invalid("a command of " + std::to_string(cdbLength) +
                           " bytes (6 to 16 are possible)");
        }
        if ((outLength != 0 && dataOut == nullptr) || (inLength != 0 && dataIn == nullptr)) {
            return invalid("no data buffer for its length");
        }
        // Each command moves data one way at most. With both lengths 0 it is sent without data,
        // which suits commands such as TEST UNIT READY.
        if (outLength != 0 && inLength != 0) return invalid("data in both directions");
        status = checkSense(sense, senseLength);
        if (status != XRMGT_NONE) return status;
        xrm::ScsiCommand command;
        command.cdb.assign(cdb, cdb + cdbLength);
        if (outLength != 0) {
            const auto *bytes = static_cast<const uint8_t *>(dataOut);
            // The outgoing data is copied into the command, so the engine works on the library's
            // own bytes and not on the caller's buffer.
            command.dataOut.assign(bytes, bytes + outLength);
        }
        command.dataInLength = inLength;
        xrm::ScsiResult result;
        status = runOnSession(d, unit, command, result);
        if (status == XRMGT_SCSISTAT_CHECK_CONDITION) copySense(result, sense, senseLength);
        // A status other than success leaves dataIn untouched, even if the target sent some data
        // before it failed the command.
        if (status == XRMGT_NONE && inLength != 0) copyData(result.dataIn, dataIn, inLength);
        return status;
    });
}
