// Open and close, and the properties of a device: node, portal, chip,
// driver and firmware, firmware state and boot time, model, serial number, image and boot
// versions, boot-code settings and the erase of the boot-code image.
#include <cstdio>
#include <cstring>

#include "adapter_model.h"
#include "call_guard.h"
#include "known_records.h"

using xrm::Device;
using xrm::flashKey;
using xrm::recordOf;
using xrm::WriteBasis;
namespace kinds = xrm::kinds;
using xrm::Library;
using xrm::putText;

namespace {

// Copies a text into a caller's buffer of size bytes; a text that does not
// fit is refused.
XRMGT_STATUS textInto(const std::string &text, uint32_t size, char *buffer) {
    // A zero size is refused before the buffer is touched, because the too-small branch below
    // writes one byte and needs room for it.
    if (buffer == nullptr || size == 0) return XRMGT_INVALID_PARAMETER;
    // The terminator counts towards the size: a text of 10 characters needs a size of at least 11,
    // and a size of 10 is refused.
    if (text.size() + 1 > size) {
        // An empty string is left behind, so that a caller who ignores the status does not read
        // what the buffer held before. The size needed is not reported.
        buffer[0] = '\0';
        return XRMGT_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return XRMGT_NONE;
}

}  // namespace

extern "C" XRMGT_STATUS XROpenDeviceiSCSI(uint32_t instance, XRMGT_HANDLE *device) {
    // The handle is zeroed ahead of runInstanceCall, so that a call refused before the lambda runs
    // still leaves 0 and not the caller's old value. The pointer therefore has to be tested here
    // as well as in the lambda.
    if (device != nullptr) *device = 0;
    return xrm::runInstanceCall("XROpenDeviceiSCSI", instance, [&](Library &library) -> XRMGT_STATUS {
        if (device == nullptr) return XRMGT_INVALID_PARAMETER;
        return library.open(instance, *device);
    });
}

extern "C" XRMGT_STATUS XRCloseDeviceiSCSI(XRMGT_HANDLE device) {
    // Only the library is taken from the Device; what gets closed is named by the handle the
    // caller passed.
    return xrm::runDeviceCall("XRCloseDeviceiSCSI", device,
                              [&](Device &d) -> XRMGT_STATUS { return d.library.close(device); });
}

// Answered from the adapter's description alone, with no read of the store in the body.
extern "C" XRMGT_STATUS XRGetHBAModel(XRMGT_HANDLE device, uint32_t *model) {
    return xrm::runDeviceCall("XRGetHBAModel", device, [&](Device &d) -> XRMGT_STATUS {
        if (model == nullptr) return XRMGT_INVALID_PARAMETER;
        *model = d.adapter.model;
        return XRMGT_NONE;
    });
}

// Only the pointer is checked here; readNode fills the structure and its status is the result of
// the call.
extern "C" XRMGT_STATUS XRGetHbaDeviceNodePropertyiSCSI(XRMGT_HANDLE device, HBAISCSINODE *node) {
    return xrm::runDeviceCall("XRGetHbaDeviceNodePropertyiSCSI", device, [&](Device &d) -> XRMGT_STATUS {
        if (node == nullptr) return XRMGT_INVALID_PARAMETER;
        return xrm::readNode(d, *node);
    });
}

extern "C" XRMGT_STATUS XRGetHbaDevicePortalPropertyiSCSI(XRMGT_HANDLE device,
                                                          uint32_t portalIndex,
                                                          HBAISCSIPORTAL *portal) {
    return xrm::runDeviceCall("XRGetHbaDevicePortalPropertyiSCSI", device, [&](Device &d) -> XRMGT_STATUS {
        if (portal == nullptr) return XRMGT_INVALID_PARAMETER;
        // Each port has one portal: index 0 and the node's PortNumber name it.
        if (portalIndex != 0 && portalIndex != d.port.physicalPort) return XRMGT_INVALID_PARAMETER;
        // The index is not handed on: both values accepted above mean the port this handle was
        // opened for.
        return xrm::readPortal(d, *portal);
    });
}

extern "C" XRMGT_STATUS XRGetHbaDeviceChipPropertyiSCSI(XRMGT_HANDLE device, CHIPINFO *chip) {
    return xrm::runDeviceCall("XRGetHbaDeviceChipPropertyiSCSI", device, [&](Device &d) -> XRMGT_STATUS {
        if (chip == nullptr) return XRMGT_INVALID_PARAMETER;
        const xrm::AdapterDesc &a = d.adapter;
        // Cleared first, so that a member not set below reads as zero and not as the caller's old
        // bytes.
        std::memset(chip, 0, sizeof *chip);
        chip->VendorID = a.vendorId;
        // Keeps the low 16 bits of the model; the same 16 bits appear again, byte by byte, in
        // ChipModel below.
        chip->DeviceID = static_cast<uint16_t>(a.model);
        chip->SubVendorID = a.subVendorId;
        chip->SubSystemID = a.subSystemId;
        putText(chip->BoardType, a.boardType);
        putText(chip->BoardName, a.boardName);
        chip->ChipVersion = a.chipVersion;
        chip->boardId = a.mediaType == 1 ? 4 : 8;
        // The model is spelled out high byte first, whatever the byte order of the host: a model
        // of 0x1234 gives 0x12, 0x34 and four zero bytes.
        const uint8_t chipModel[6] = {static_cast<uint8_t>(a.model >> 8),
                                      static_cast<uint8_t>(a.model), 0, 0, 0, 0};
        std::memcpy(chip->ChipModel, chipModel, sizeof chipModel);
        return XRMGT_NONE;
    });
}

extern "C" XRMGT_STATUS XRGetHbaDeviceDriverPropertyiSCSI(XRMGT_HANDLE device,
                                                          XRMGT_DRIVER_PROPERTY *driver) {
    return xrm::runDeviceCall("XRGetHbaDeviceDriverPropertyiSCSI", device, [&](Device &d) -> XRMGT_STATUS {
        if (driver == nullptr) return XRMGT_INVALID_PARAMETER;
        // The name, date and API version set below are constants of this library; the version and
        // the driver type come from the adapter's description.
        std::memset(driver, 0, sizeof *driver);
        putText(driver->DriverName, "lumacrest-iscsi");
        putText(driver->DriverVersion, d.adapter.driverVersion);
        putText(driver->DriverDate, "2024-03-18");
        driver->APIVersion = 2;
        driver->DriverType = d.adapter.driverType;
        return XRMGT_NONE;
    });
}

extern "C" XRMGT_STATUS XRGetHbaDeviceFirmwarePropertyiSCSI(XRMGT_HANDLE device,
                                                            XRMGT_FW_PROPERTY *firmware) {
    return xrm::runDeviceCall("XRGetHbaDeviceFirmwarePropertyiSCSI", device, [&](Device &d) -> XRMGT_STATUS {
        if (firmware == nullptr) return XRMGT_INVALID_PARAMETER;
        // Two sets of image versions are read: the running ones go to Version and those in flash
        // to Version2, so the two differ between a flash update and the reset that starts it.
        xrm::AdapterImages running{};
        xrm::AdapterImages flashed{};
        XRMGT_STATUS status = xrm::readRunningImages(d, running);
        if (status == XRMGT_NONE) {
            // The images are keyed by the adapter's index and not by the port's instance, so every
            // port of an adapter reads the same record.
            status = d.store.get(xrm::flashKey(xrm::kinds::AdapterImages, d.adapter.index), flashed);
        }
        // Nothing has been written to the caller's structure yet, so a failed read of either
        // record leaves it as it was.
        if (status != XRMGT_NONE) return status;
        // The version is a fixed-size field filled straight from the store. Forcing the last byte
        // to zero keeps the text handling below inside the field even if the record holds no
        // terminator.
        flashed.firmware[sizeof flashed.firmware - 1] = '\0';
        std::memset(firmware, 0, sizeof *firmware);
        putText(firmware->Version, running.firmware);
        putText(firmware->Version2, flashed.firmware);
        // Bit 0 reports the acb capability of the adapter. Attr2, which stands beside the flash
        // version, gets the same value because the capability is a property of the adapter and not
        // of an image.
        firmware->Attr = d.adapter.caps.acb ? 0x1 : 0x0;
        firmware->Attr2 = firmware->Attr;
        return XRMGT_NONE;
    });
}

extern "C" XRMGT_STATUS XRGetHbaFWStateProps(XRMGT_HANDLE device, XRMGT_FW_STATE *state) {
    return xrm::runDeviceCall("XRGetHbaFWStateProps", device, [&](Device &d) -> XRMGT_STATUS {
        if (state == nullptr) return XRMGT_INVALID_PARAMETER;
        return xrm::readFirmwareState(d, *state);
    });
}

extern "C" XRMGT_STATUS XRGetFWBootTime(XRMGT_HANDLE device, XRMGT_BOOT_TIME *bootTime) {
    return xrm::runDeviceCall("XRGetFWBootTime", device, [&](Device &d) -> XRMGT_STATUS {
        if (bootTime == nullptr) return XRMGT_INVALID_PARAMETER;
        // The running state records the start at its creation and at every
        // reset of the adapter.
        xrm::PortRuntime runtime{};
        const XRMGT_STATUS status =
            d.store.get(xrm::runningKey(xrm::kinds::PortState, d.instance), runtime);
        if (status != XRMGT_NONE) return status;
        // The caller's structure is cleared only after the read succeeded; on an error it keeps
        // its old content.
        std::memset(bootTime, 0, sizeof *bootTime);
        bootTime->Seconds = runtime.bootSeconds;
        bootTime->Milliseconds = runtime.bootMillis;
        return XRMGT_NONE;
    });
}

extern "C" XRMGT_STATUS XRGetFlashSerialNum_V2(XRMGT_HANDLE device, uint32_t size, char *buffer) {
    return xrm::runDeviceCall("XRGetFlashSerialNum_V2", device,
                              [&](Device &d) -> XRMGT_STATUS { return textInto(d.adapter.serial, size, buffer); });
}

extern "C" XRMGT_STATUS XRGetFlashImageVerV2(XRMGT_HANDLE device, uint32_t size, char *buffer) {
    return xrm::runDeviceCall("XRGetFlashImageVerV2", device, [&](Device &d) -> XRMGT_STATUS {
        // What the flash holds now: a flashed image shows here at once,
        // before the reset that starts it.
        xrm::AdapterImages images{};
        BOOTCODEDATA boot{};
        // The two records have different owners: the images belong to the adapter, the boot code
        // to the port. Two ports of one adapter can therefore return different texts here.
        XRMGT_STATUS status = d.store.get(xrm::flashKey(xrm::kinds::AdapterImages, d.adapter.index), images);
        if (status == XRMGT_NONE) status = d.store.get(xrm::flashKey(xrm::kinds::Bootcode, d.instance), boot);
        if (status != XRMGT_NONE) return status;
        // Both texts come from fixed-size fields of the record and are closed by hand before they
        // are used as C strings.
        images.firmware[sizeof images.firmware - 1] = '\0';
        images.optionRom[sizeof images.optionRom - 1] = '\0';
        // The text is composed first and measured by textInto afterwards, so the size the caller
        // needs depends on the length of the stored versions.
        return textInto(xrm::flashImageVersionText(images.firmware, boot.MajorVer, boot.MinorVer,
                                                    images.optionRom),
                        size, buffer);
    });
}

extern "C" XRMGT_STATUS XRGetiSCSIBootVersions(XRMGT_HANDLE device,
                                               XRMGT_BOOT_VERSIONS *versions) {
    return xrm::runDeviceCall("XRGetiSCSIBootVersions", device, [&](Device &d) -> XRMGT_STATUS {
        if (versions == nullptr) return XRMGT_INVALID_PARAMETER;
        // Clearing comes before the read, so the version strings are empty after a failed read as
        // well as for an erased image.
        std::memset(versions, 0, sizeof *versions);
        BOOTCODEDATA boot{};
        const XRMGT_STATUS status = d.store.get(xrm::flashKey(xrm::kinds::Bootcode, d.instance), boot);
        if (status != XRMGT_NONE) return status;
        // The versions are those of the stored image: an erased image
        // (BootcodeValid 0) has none.
        char text[16];
        // The minor version is padded to two digits: major 2 and minor 5 give "2.05", while minor
        // 15 gives "2.15".
        std::snprintf(text, sizeof text, "%u.%02u", boot.MajorVer, boot.MinorVer);
        // One stored image has one kind, so at most one of the three strings is filled. With any
        // other value all three stay empty and the call still succeeds.
        switch (boot.BootcodeValid) {
        case 1: putText(versions->BIOSVersion, text); break;
        case 2: putText(versions->FCodeVersion, text); break;
        case 3: putText(versions->EFIVersion, text); break;
        default: break;
        }
        return XRMGT_NONE;
    });
}

// The boot-code record in flash holds both the settings the host writes and
// what the stored image says of itself (its versions, its kind in
// BootcodeValid, the boot-enabled byte). Keeping both in one flash record
// means an erased image stays erased for every later process.
extern "C" XRMGT_STATUS XRGetBootcodeInfo(XRMGT_HANDLE device, BOOTCODEDATA *bootcode) {
    return xrm::runDeviceCall("XRGetBootcodeInfo", device, [&](Device &d) -> XRMGT_STATUS {
        if (bootcode == nullptr) return XRMGT_INVALID_PARAMETER;
        return xrm::readKnown(d, {recordOf(d, kinds::Bootcode)}, [&]() -> XRMGT_STATUS {
            return d.store.get(flashKey(kinds::Bootcode, d.instance), *bootcode);
        });
    });
}

extern "C" XRMGT_STATUS XRGetBootcodeDhcp(XRMGT_HANDLE device, BOOTCODEDHCPDATA *dhcp) {
    return xrm::runDeviceCall("XRGetBootcodeDhcp", device, [&](Device &d) -> XRMGT_STATUS {
        if (dhcp == nullptr) return XRMGT_INVALID_PARAMETER;
        return xrm::readKnown(d, {recordOf(d, kinds::BootcodeDhcp)}, [&]() -> XRMGT_STATUS {
            return d.store.get(flashKey(kinds::BootcodeDhcp, d.instance), *dhcp);
        });
    });
}

// A read, merge and write of the one boot-code record: the settings are taken from the caller, and
// everything else, such as the versions and BootcodeValid, stays as stored. Changing those image
// fields in the caller's copy has no effect and gives no error.
extern "C" XRMGT_STATUS XRSetBootcodeInfo(XRMGT_HANDLE device, const BOOTCODEDATA *bootcode) {
    return xrm::runDeviceCall("XRSetBootcodeInfo", device, [&](Device &d) -> XRMGT_STATUS {
        if (bootcode == nullptr) return XRMGT_INVALID_PARAMETER;
        return xrm::writeKnown(d, {recordOf(d, kinds::Bootcode)}, WriteBasis::LastRead,
                               [&]() -> XRMGT_STATUS {
            BOOTCODEDATA stored{};
            const XRMGT_STATUS status = d.store.get(flashKey(kinds::Bootcode, d.instance), stored);
            // Must return before the merge: going on would put a record whose image fields are the
            // zeros of the initialiser, and the stored image would look erased.
            if (status != XRMGT_NONE) return status;
            // Only the settings are the host's; the caller may hand back a
            // copy whose image fields it changed in memory.
            stored.Flags = bootcode->Flags;
            stored.PriID = bootcode->PriID;
            std::memcpy(stored.PriLUN, bootcode->PriLUN, sizeof stored.PriLUN);
            stored.SecID = bootcode->SecID;
            std::memcpy(stored.SecLUN, bootcode->SecLUN, sizeof stored.SecLUN);
            // The Unused bytes travel with the settings, so what a caller writes there comes back
            // from XRGetBootcodeInfo.
            std::memcpy(stored.Unused, bootcode->Unused, sizeof stored.Unused);
            return d.store.put(flashKey(kinds::Bootcode, d.instance), stored);
        });
    });
}

// Replaces the whole record with the caller's. Unlike the boot-code record it is not merged field
// by field, so a caller who wants to change one field should start from what XRGetBootcodeDhcp
// returned.
extern "C" XRMGT_STATUS XRSetBootcodeDhcp(XRMGT_HANDLE device, const BOOTCODEDHCPDATA *dhcp) {
    return xrm::runDeviceCall("XRSetBootcodeDhcp", device, [&](Device &d) -> XRMGT_STATUS {
        if (dhcp == nullptr) return XRMGT_INVALID_PARAMETER;
        return xrm::writeKnown(d, {recordOf(d, kinds::BootcodeDhcp)}, WriteBasis::LastRead,
                               [&]() -> XRMGT_STATUS {
            return d.store.put(flashKey(kinds::BootcodeDhcp, d.instance), *dhcp);
        });
    });
}

// Clears the image's own fields by the same read, change and write as XRSetBootcodeInfo, with the
// roles reversed: here the settings are what stays. It takes no record from the caller, and the
// write is passed WriteBasis::Nothing where the two set calls pass LastRead.
extern "C" XRMGT_STATUS XREraseBootCode(XRMGT_HANDLE device) {
    return xrm::runDeviceCall("XREraseBootCode", device, [&](Device &d) -> XRMGT_STATUS {
        // Removing the image takes what it said of itself with it; the boot
        // settings stay for an image flashed later.
        return xrm::writeKnown(d, {recordOf(d, kinds::Bootcode)}, WriteBasis::Nothing,
                               [&]() -> XRMGT_STATUS {
            BOOTCODEDATA stored{};
            const XRMGT_STATUS status = d.store.get(flashKey(kinds::Bootcode, d.instance), stored);
            // Without this return the put below would replace the host's boot settings with zeros
            // after a failed read.
            if (status != XRMGT_NONE) return status;
            stored.MajorVer = 0;
            stored.MinorVer = 0;
            std::memset(stored.VersionString, 0, sizeof stored.VersionString);
            // The value 0 matches no case in XRGetiSCSIBootVersions, which then returns three
            // empty strings. The version numbers are cleared too because XRGetFlashImageVerV2 uses
            // them without looking at this field.
            stored.BootcodeValid = 0;
            stored.BootEnable = 0;
            return d.store.put(flashKey(kinds::Bootcode, d.instance), stored);
        });
    });
}
