// Test support for flashing from the engine and from tavex: image files made
// by the management library's own writer (tests/xrm/xrm_image_support.h) in
// a test's folder, and the versions an adapter port reports, read through a
// handle of the test's own.
#ifndef NARL_TESTS_SUPPORT_FLASH_IMAGES_H
#define NARL_TESTS_SUPPORT_FLASH_IMAGES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "xrm/xrm.h"
#include "xrm/xrm_image_support.h"

namespace testsupport {

using FlashImageKind = xrm::image::ImageKind;

// The bytes of a sound image of kind for a model ("7330", "K7Q", ...).
inline std::vector<uint8_t> flashImageBytes(FlashImageKind kind, const std::string &model,
                                            const std::string &version) {
    return xrmtest::imageBytes(xrmtest::imageContents(kind, model, version));
}

// Writes bytes as folder/name and returns the path.
inline std::string writeFlashImage(const std::filesystem::path &folder, const std::string &name,
                                   const std::vector<uint8_t> &bytes) {
    return xrmtest::writeBytes(folder / name, bytes);
}

inline std::string writeFlashImage(const std::filesystem::path &folder, const std::string &name,
                                   FlashImageKind kind, const std::string &model,
                                   const std::string &version) {
    return writeFlashImage(folder, name, flashImageBytes(kind, model, version));
}

// What a port runs and what its adapter's flash holds.
struct PortVersions {
    std::string runningFirmware;  // the portal's FWVersion: changes at a reset
    std::string flashFirmware;    // the firmware image in flash (Version2)
    std::string runningRom;       // the portal's OptRomVersion
    std::string flashImages;      // XRGetFlashImageVerV2's text
    BOOTCODEDATA bootcode{};
};

inline PortVersions portVersions(uint32_t instance) {
    PortVersions versions;
    XRMGT_HANDLE h = 0;
    EXPECT_EQ(XROpenDeviceiSCSI(instance, &h), XRMGT_NONE);
    HBAISCSINODE node{};
    EXPECT_EQ(XRGetHbaDeviceNodePropertyiSCSI(h, &node), XRMGT_NONE);
    HBAISCSIPORTAL portal{};
    EXPECT_EQ(XRGetHbaDevicePortalPropertyiSCSI(h, node.PortNumber, &portal), XRMGT_NONE);
    versions.runningFirmware = portal.FWVersion;
    versions.runningRom = portal.OptRomVersion;
    XRMGT_FW_PROPERTY firmware{};
    EXPECT_EQ(XRGetHbaDeviceFirmwarePropertyiSCSI(h, &firmware), XRMGT_NONE);
    versions.flashFirmware = firmware.Version2;
    char text[XRM_FLASH_IMAGE_VERSION_SIZE] = {};
    EXPECT_EQ(XRGetFlashImageVerV2(h, sizeof text, text), XRMGT_NONE);
    versions.flashImages = text;
    EXPECT_EQ(XRGetBootcodeInfo(h, &versions.bootcode), XRMGT_NONE);
    XRCloseDeviceiSCSI(h);
    return versions;
}

}  // namespace testsupport

#endif  // NARL_TESTS_SUPPORT_FLASH_IMAGES_H
