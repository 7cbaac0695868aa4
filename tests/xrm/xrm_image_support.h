// Test support for image files: fixtures made by the library's own image
// writer in a test's temporary folder (no image file is kept in the tree).
#ifndef NARL_TESTS_XRM_XRM_IMAGE_SUPPORT_H
#define NARL_TESTS_XRM_XRM_IMAGE_SUPPORT_H

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "firmware_image.h"

namespace xrmtest {

inline xrm::image::ImageContents imageContents(xrm::image::ImageKind kind, const std::string &model,
                                       const std::string &version, size_t payloadSize = 512) {
    xrm::image::ImageContents contents;
    contents.kind = kind;
    EXPECT_TRUE(xrm::image::modelByName(model, contents.model, contents.generation)) << model;
    if (kind == xrm::image::ImageKind::BootCode) contents.bootKind = 1;
    contents.version = version;
    contents.payload = xrm::image::samplePayload(contents, payloadSize);
    return contents;
}

inline std::vector<uint8_t> imageBytes(const xrm::image::ImageContents &contents) {
    std::vector<uint8_t> bytes;
    std::string why;
    EXPECT_TRUE(xrm::image::buildImage(contents, bytes, why)) << why;
    return bytes;
}

inline std::string writeBytes(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

// Rewrites the header checksum after a test changed header bytes, so that
// the change itself is what the parser meets.
inline void resealHeader(std::vector<uint8_t> &bytes) {
    xrm::image::ImageHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    header.headerCrc = static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), bytes.data(), offsetof(xrm::image::ImageHeader, headerCrc)));
    std::memcpy(bytes.data(), &header, sizeof header);
}

}  // namespace xrmtest

#endif  // NARL_TESTS_XRM_XRM_IMAGE_SUPPORT_H
