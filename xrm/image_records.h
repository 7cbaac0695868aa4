// The flash records of what an adapter runs and what its firmware left
// behind: the image versions of each physical adapter, and a port's
// firmware fault.
//
// AdapterImages exists in flash (what a flash update wrote) and in the
// running area (what the adapter started with at its last reset): a flash
// update writes the flash record of the adapter, so both ports see it at
// once in the flash versions, and XRResetHBA copies it into the running
// record, which the portal and firmware records report. The boot-code
// image's versions live in each port's BOOTCODEDATA record instead, beside
// the boot settings (a boot-code flash writes both ports' records).
//
// FirmwareFault is what the firmware recorded when it last failed: empty
// (length 0) on a sound adapter; the host description's "firmwareFault"
// puts one in the factory flash. The first-generation chip hands it out as
// its crash record (XRGetCrashRecord), the later ones as the core dump
// (XRGetCoreDump).
#ifndef XRM_IMAGE_RECORDS_H
#define XRM_IMAGE_RECORDS_H

#include <cstddef>
#include <cstdint>

namespace xrm {

#pragma pack(push, 1)
struct AdapterImages {
    // The fields are as wide as the record fields that report them
    // (HBAISCSIPORTAL.FWVersion, OptRomVersion).
    char firmware[128];   // firmware version, NUL-terminated
    char optionRom[128];  // option ROM version, NUL-terminated
    uint8_t reserved[32];
};

struct FirmwareFault {
    uint32_t length;  // bytes of text used; 0: no fault recorded
    char text[252];
};
#pragma pack(pop)

static_assert(sizeof(AdapterImages) == 288, "AdapterImages size");
static_assert(offsetof(AdapterImages, optionRom) == 128, "AdapterImages.optionRom");
static_assert(sizeof(FirmwareFault) == 256, "FirmwareFault size");

inline constexpr size_t kMaxFirmwareFaultText = sizeof(FirmwareFault::text);

}  // namespace xrm

#endif  // XRM_IMAGE_RECORDS_H
