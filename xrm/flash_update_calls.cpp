// Image files and flash updates: XRGetImageModel describes an image file,
// XRUpdateiSCSIFWv2 checks one (firmware_image.h) and writes it into the
// adapter's flash records (image_records.h) in one transaction, or refuses
// it and changes nothing.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "adapter_model.h"
#include "call_guard.h"
#include "firmware_image.h"
#include "image_records.h"
#include "known_records.h"

using xrm::Device;
namespace image = xrm::image;

namespace {

// Hands the reason to noteStatusText and gives back the same status, so a refusal is a single
// return statement and its text cannot belong to another status. Paths that return a bare status,
// such as the null file name in updateFlash, note no text here.
XRMGT_STATUS refuse(XRMGT_STATUS status, const std::string &why) {
    xrm::noteStatusText(status, why);
    return status;
}

// A file that could not be read as bytes: missing or not a file is a bad
// name; one that is there but cannot be an image is an incorrect image.
XRMGT_STATUS readStatus(image::ReadResult result) {
    switch (result) {
    case image::ReadResult::Read: return XRMGT_NONE;
    // In both cases the name did lead to a file, so the content is blamed and not the name.
    // XRGetImageModel does not use this mapping: it answers XRMGT_WRONG_IMAGE_TYPE for these two.
    case image::ReadResult::Empty:
    case image::ReadResult::TooLarge: return XRMGT_VRFU_STATUS_INCORRECT_FLASH_IMAGE;
    default: return XRMGT_BAD_FILENAME;
    }
}

// What a flash update answers for a damaged image.
XRMGT_STATUS faultStatus(image::Fault fault, bool bootRegion) {
    // bootRegion is what the caller asked to update, not what the file holds. The same bad payload
    // checksum therefore answers XRMGT_BAD_BOOTCODE_CHECKSUM in a boot-code update and
    // XRMGT_VRFU_STATUS_FLASH_INVALID_DATA_SIGNATURE in the other two.
    switch (fault) {
    case image::Fault::None: return XRMGT_NONE;
    case image::Fault::BadMagic:
    case image::Fault::BadHeaderCrc: return XRMGT_VRFU_STATUS_ILT_SIGNATURE_MISMATCH;
    case image::Fault::BadPayloadCrc:
        return bootRegion ? XRMGT_BAD_BOOTCODE_CHECKSUM
                          : XRMGT_VRFU_STATUS_FLASH_INVALID_DATA_SIGNATURE;
    case image::Fault::BadKind: return bootRegion ? XRMGT_WRONG_BOOT_IMAGE_TYPE : XRMGT_WRONG_IMAGE_TYPE;
    default: return XRMGT_VRFU_STATUS_INCORRECT_FLASH_IMAGE;
    }
}

// Ties the caller's option value to the kind the file must have and to the word used in messages.
// updateFlash searches by option and kindName by kind, so neither column may repeat a value.
struct Region {
    uint16_t option;
    image::ImageKind kind;
    const char *name;
};

// A new region needs more than a row: writeImage takes each kind other than boot code and firmware
// for an option ROM, checkVersionsText has one test per kind, and the option numbers in
// updateFlash's message are written by hand.
constexpr Region kRegions[] = {
    {XRM_FLASH_OPTION_FIRMWARE, image::ImageKind::Firmware, "firmware"},
    {XRM_FLASH_OPTION_BOOT_CODE, image::ImageKind::BootCode, "boot code"},
    {XRM_FLASH_OPTION_OPTION_ROM, image::ImageKind::OptionRom, "option ROM"},
};

const char *kindName(image::ImageKind kind) {
    for (const Region &region : kRegions) {
        if (region.kind == kind) return region.name;
    }
    return "unknown";
}

std::string modelText(uint32_t model) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", model);
    return text;
}

// Writes a checked image into the adapter's flash: the image versions of
// the adapter, or the boot-code image of each of its ports.
XRMGT_STATUS writeImage(Device &d, const image::ImageInfo &info) {
    if (info.kind == image::ImageKind::BootCode) {
        uint8_t major = 0;
        uint8_t minor = 0;
        image::bootVersionNumbers(info.version, major, minor);  // checked before
        XRMGT_STATUS status = XRMGT_NONE;
        for (uint32_t instance : d.adapter.ports) {
            BOOTCODEDATA boot{};
            const xrm::RecordKey key = xrm::flashKey(xrm::kinds::Bootcode, instance);
            // The record is read first so that its fields not set below keep their stored values.
            if (status == XRMGT_NONE) status = d.store.get(key, boot);
            // The first port that fails ends the loop. Its status becomes the result of the
            // transaction's body, so the ports already written do not keep the new version while
            // others have the old one.
            if (status != XRMGT_NONE) break;
            boot.MajorVer = major;
            boot.MinorVer = minor;
            xrm::putText(boot.VersionString, info.version);
            boot.BootcodeValid = info.bootKind;
            status = d.store.put(key, boot);
        }
        return status;
    }
    xrm::AdapterImages images{};
    const xrm::RecordKey key = xrm::flashKey(xrm::kinds::AdapterImages, d.adapter.index);
    // One record holds both the firmware and the option ROM version, so it is read, changed in one
    // field and written back; writing a fresh record would clear the other version.
    XRMGT_STATUS status = d.store.get(key, images);
    if (status != XRMGT_NONE) return status;
    if (info.kind == image::ImageKind::Firmware) {
        xrm::putText(images.firmware, info.version);
    } else {
        xrm::putText(images.optionRom, info.version);
    }
    return d.store.put(key, images);
}

// Checks that the versions the flash would hold still fit the versions
// text the adapter reports.
XRMGT_STATUS checkVersionsText(Device &d, const char *fileName, const image::ImageInfo &info) {
    xrm::AdapterImages images{};
    BOOTCODEDATA boot{};
    XRMGT_STATUS status = d.store.get(xrm::flashKey(xrm::kinds::AdapterImages, d.adapter.index), images);
    if (status == XRMGT_NONE) status = d.store.get(xrm::flashKey(xrm::kinds::Bootcode, d.instance), boot);
    if (status != XRMGT_NONE) return status;
    // The fields are stored bytes. Without a NUL in the last byte, a field filled to its end would
    // let the string constructor read past it.
    images.firmware[sizeof images.firmware - 1] = '\0';
    images.optionRom[sizeof images.optionRom - 1] = '\0';
    std::string firmware = images.firmware;
    std::string optionRom = images.optionRom;
    unsigned major = boot.MajorVer;
    unsigned minor = boot.MinorVer;
    if (info.kind == image::ImageKind::Firmware) firmware = info.version;
    if (info.kind == image::ImageKind::OptionRom) optionRom = info.version;
    if (info.kind == image::ImageKind::BootCode) {
        uint8_t bootMajor = 0;
        uint8_t bootMinor = 0;
        // writeImage ignores the result of the same call, so this test has to come before it.
        if (!image::bootVersionNumbers(info.version, bootMajor, bootMinor)) {
            return refuse(XRMGT_VRFU_STATUS_INCORRECT_FLASH_IMAGE,
                          std::string("The boot-code image ") + fileName + " has the version \"" + info.version +
                              "\" does not start with major.minor numbers");
        }
        major = bootMajor;
        minor = bootMinor;
    }
    const std::string text = xrm::flashImageVersionText(firmware, major, minor, optionRom);
    // The size includes the terminating NUL, so a text of exactly that length is already too long.
    if (text.size() >= XRM_FLASH_IMAGE_VERSION_SIZE) {
        return refuse(XRMGT_VRFU_STATUS_INCORRECT_FLASH_IMAGE,
                      std::string("The image ") + fileName + " has the version \"" + info.version +
                          "\" would not fit the adapter's flash versions text");
    }
    return XRMGT_NONE;
}

// The checks run from cheap to costly: arguments, adapter and region first, then the file, its
// kind and its model. Only an image that passed them all reaches the store, so a refusal up to
// there has opened no write.
XRMGT_STATUS updateFlash(Device &d, const char *fileName, uint16_t options) {
    if (fileName == nullptr) return XRMGT_INVALID_PARAMETER;
    if (!d.adapter.flashUpdate) {
        return refuse(XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL,
                      "The adapter " + d.adapter.serial + " takes no flash updates");
    }
    const Region *region = nullptr;
    for (const Region &row : kRegions) {
        // The option is compared as a whole value, not as a bit mask, so a sum of two options
        // names no region.
        if (row.option == options) region = &row;
    }
    if (region == nullptr) {
        return refuse(XRMGT_INVALID_PARAMETER,
                      "Flash update options " + std::to_string(options) +
                          " name no region (0 firmware, 6 boot code, 31 option ROM)");
    }
    const bool bootRegion = region->kind == image::ImageKind::BootCode;
    std::vector<uint8_t> bytes;
    std::string why;
    const image::ReadResult read = image::readImageFile(fileName, bytes, why);
    if (read != image::ReadResult::Read) return refuse(readStatus(read), why);
    image::ImageInfo info;
    const image::Fault fault = image::parseImage(bytes.data(), bytes.size(), info);
    if (fault != image::Fault::None) {
        return refuse(faultStatus(fault, bootRegion),
                      std::string("The image file ") + fileName + ": " + image::faultText(fault));
    }
    if (info.kind != region->kind) {
        return refuse(bootRegion ? XRMGT_WRONG_BOOT_IMAGE_TYPE : XRMGT_WRONG_IMAGE_TYPE,
                      std::string("The image file ") + fileName + " holds a " + kindName(info.kind) +
                          " image, not a " + region->name + " image");
    }
    if (!image::fitsModel(info.model, info.generation, d.adapter.model)) {
        return refuse(XRMGT_VRFU_STATUS_INCORRECT_CHIP_VERSION,
                      std::string("The image file ") + fileName + " is built for model " +
                          modelText(info.model) + ", not for this adapter's model " +
                          modelText(d.adapter.model));
    }
    const std::initializer_list<xrm::RecordRef> written = {
        bootRegion ? xrm::recordOf(d, xrm::kinds::Bootcode)
                   : xrm::recordOf(d, xrm::kinds::AdapterImages)};
    // The length check runs in the same body as the write, so the versions it measured are the
    // ones the new version joins.
    return xrm::writeKnown(d, written, xrm::WriteBasis::Nothing, [&]() -> XRMGT_STATUS {
        const XRMGT_STATUS status = checkVersionsText(d, fileName, info);
        return status != XRMGT_NONE ? status : writeImage(d, info);
    });
}

}  // namespace

extern "C" XRMGT_STATUS XRGetImageModel(XRMGT_HANDLE device, const char *fileName,
                                        XRMGT_IMAGE_INFO *info) {
    return xrm::runLibraryCall("XRGetImageModel", false, [&](xrm::Library &) -> XRMGT_STATUS {
        // The call looks at a file only, so a handle of a real device is refused rather than
        // ignored.
        if (device != XRMGT_NO_DEVICE_HANDLE) return XRMGT_INVALID_HANDLE;
        if (fileName == nullptr || info == nullptr) return XRMGT_INVALID_PARAMETER;
        std::vector<uint8_t> bytes;
        std::string why;
        const image::ReadResult read = image::readImageFile(fileName, bytes, why);
        if (read == image::ReadResult::Missing || read == image::ReadResult::NotAFile ||
            read == image::ReadResult::Unreadable) {
            return refuse(XRMGT_BAD_FILENAME, why);
        }
        if (read != image::ReadResult::Read) return refuse(XRMGT_WRONG_IMAGE_TYPE, why);
        image::ImageInfo parsed;
        const image::Fault fault = image::parseImage(bytes.data(), bytes.size(), parsed);
        if (fault != image::Fault::None) {
            return refuse(XRMGT_WRONG_IMAGE_TYPE,
                          std::string("The image file ") + fileName + ": " + image::faultText(fault));
        }
        // The caller's structure is touched only after the file has passed, so a refused call
        // leaves it as it was. Fields not set below read as zero.
        std::memset(info, 0, sizeof *info);
        info->Model = parsed.model;
        info->Kind = static_cast<uint8_t>(parsed.kind);
        // Written as two digits: generation 7 gives "07". The remainder keeps both characters
        // digits, so 105 would give "05".
        const unsigned generation = parsed.generation % 100u;
        info->Generation[0] = static_cast<char>('0' + generation / 10);
        info->Generation[1] = static_cast<char>('0' + generation % 10);
        xrm::putText(info->Version, parsed.version);
        info->PayloadLength = parsed.payloadLength;
        return XRMGT_NONE;
    });
}

extern "C" XRMGT_STATUS XRUpdateiSCSIFWv2(XRMGT_HANDLE device, const char *fileName,
                                          uint16_t options, XRM_FLASH_PROGRESS progress) {
    // The progress codes do not follow the work as it happens: the update has ended, well or
    // badly, before the first one is sent.
    const XRMGT_STATUS status = xrm::runDeviceCall(
        "XRUpdateiSCSIFWv2", device,
        [&](Device &d) -> XRMGT_STATUS { return updateFlash(d, fileName, options); });
    // The progress is told after the library lets go of its lock, so that
    // the callback may ask for the messages' texts.
    if (progress != nullptr) {
        // The start code is sent even when the call was refused before any file was read;
        // XRM_FLASH_MSG_FAILED then follows it directly.
        progress(XRM_FLASH_MSG_START);
        if (status == XRMGT_NONE) {
            for (uint32_t code : {XRM_FLASH_MSG_VERIFYING, XRM_FLASH_MSG_ERASING,
                                  XRM_FLASH_MSG_WRITING, XRM_FLASH_MSG_DONE}) {
                progress(code);
            }
        } else {
            progress(XRM_FLASH_MSG_FAILED);
        }
    }
    return status;
}
