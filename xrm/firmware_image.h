// The software adapter's image files: what XRUpdateiSCSIFWv2 flashes and
// XRGetImageModel describes, and what the image tool (tools/xrm-image)
// writes.
//
// One format serves every kind the adapter flashes (firmware, boot code,
// option ROM): a packed 64-byte header, little-endian, then the payload.
//
//   offset size field
//        0    8 magic "XRMIMAGE"
//        8    2 format version (1)
//       10    2 header size (64)
//       12    1 kind (ImageKind)
//       13    1 generation: the chip generation the image was built for
//       14    1 boot-code kind (BOOTCODEDATA.BootcodeValid: 1 BIOS, 2 FCode,
//                3 UEFI) for a boot-code image, 0 for the others
//       15    1 reserved (0)
//       16    4 model number the image fits
//       20   32 version text, NUL-padded, at most 31 characters
//       52    4 payload length
//       56    4 CRC-32 of the payload (zlib's crc32)
//       60    4 CRC-32 of header bytes 0-59
//
// This file owns the header and the one parser that judges a file: every
// check (magic, sizes, the length against the file's size, both CRCs, kind,
// version text) is made here, on bytes the reader bounded, so a caller never
// sees a half-checked image. The fit of an image to an adapter is decided
// here too, the same way for every caller.
#ifndef XRM_FIRMWARE_IMAGE_H
#define XRM_FIRMWARE_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "xrm/xrm.h"

namespace xrm::image {

enum class ImageKind : uint8_t { Firmware = 1, BootCode = 2, OptionRom = 3 };

inline constexpr char kMagic[8] = {'X', 'R', 'M', 'I', 'M', 'A', 'G', 'E'};
inline constexpr uint16_t kFormatVersion = 1;
inline constexpr size_t kVersionSize = 32;
// The largest payload and file the library reads: far above any image the
// tool makes, far below what could hurt a process.
inline constexpr size_t kMaxPayloadBytes = 16u * 1024 * 1024;

#pragma pack(push, 1)
struct ImageHeader {
    char magic[8];
    uint16_t formatVersion;
    uint16_t headerSize;
    uint8_t kind;
    uint8_t generation;
    uint8_t bootKind;
    uint8_t reserved;
    uint32_t model;
    char version[kVersionSize];
    uint32_t payloadLength;
    uint32_t payloadCrc;
    uint32_t headerCrc;
};
#pragma pack(pop)

static_assert(sizeof(ImageHeader) == 64, "ImageHeader size");
static_assert(offsetof(ImageHeader, formatVersion) == 8, "ImageHeader.formatVersion");
static_assert(offsetof(ImageHeader, kind) == 12, "ImageHeader.kind");
static_assert(offsetof(ImageHeader, generation) == 13, "ImageHeader.generation");
static_assert(offsetof(ImageHeader, bootKind) == 14, "ImageHeader.bootKind");
static_assert(offsetof(ImageHeader, model) == 16, "ImageHeader.model");
static_assert(offsetof(ImageHeader, version) == 20, "ImageHeader.version");
static_assert(offsetof(ImageHeader, payloadLength) == 52, "ImageHeader.payloadLength");
static_assert(offsetof(ImageHeader, payloadCrc) == 56, "ImageHeader.payloadCrc");
static_assert(offsetof(ImageHeader, headerCrc) == 60, "ImageHeader.headerCrc");

inline constexpr size_t kMaxFileBytes = sizeof(ImageHeader) + kMaxPayloadBytes;

// Why bytes are not an image, each a distinct fault.
enum class Fault {
    None,
    Empty,          // no bytes at all
    TooShort,       // shorter than the header
    BadMagic,       // not an image of this format
    BadFormat,      // another format version or header size
    BadHeaderCrc,   // the header was changed
    BadKind,        // a kind this library does not know
    BadVersion,     // version text empty, unterminated or not printable
    Truncated,      // fewer payload bytes than the header says
    TrailingBytes,  // more bytes than the header says
    TooLarge,       // a payload above kMaxPayloadBytes
    BadPayloadCrc,  // the payload was changed
};

const char *faultText(Fault fault);

// What a checked image says of itself.
struct ImageInfo {
    ImageKind kind = ImageKind::Firmware;
    uint8_t generation = 0;
    uint8_t bootKind = 0;
    uint32_t model = 0;
    std::string version;
    uint32_t payloadLength = 0;
};

// Checks bytes as a whole image file; safe on any input.
Fault parseImage(const uint8_t *data, size_t size, ImageInfo &info);

// What an image file is made of (the tool's and the tests' fixtures).
struct ImageContents {
    ImageKind kind = ImageKind::Firmware;
    uint32_t model = 0;
    uint8_t generation = 0;
    uint8_t bootKind = 0;
    std::string version;
    std::vector<uint8_t> payload;
};

// The bytes of an image file of those contents; false with the reason when
// they could not be parsed back (a version text too long or not printable, a
// boot-code image without a boot-code kind, a payload too large).
bool buildImage(const ImageContents &contents, std::vector<uint8_t> &out, std::string &why);

// A deterministic payload of size bytes for those contents (the tool's default).
std::vector<uint8_t> samplePayload(const ImageContents &contents, size_t size);

// The model number and generation an image names for a family name ("7300",
// "7320", "7330", "K7Q", ... as in xrm_families.h) or a model number text
// ("0x7330", "33584"); false when it is neither.
bool modelByName(const std::string &text, uint32_t &model, uint8_t &generation);

// How reading a file went.
enum class ReadResult { Read, Missing, NotAFile, Empty, TooLarge, Unreadable };

// Reads a whole image file without blocking: a folder, a FIFO or a device
// is refused unopened or unread, as are an empty file and one larger than
// kMaxFileBytes. why holds the reason, naming the path.
ReadResult readImageFile(const std::string &path, std::vector<uint8_t> &out, std::string &why);

// Whether an image built for imageModel and generation may be flashed onto
// an adapter of adapterModel: the same model, or a 7330 or K7Q-family
// adapter and a 7320 image of generation 3 or later (the rule the system
// applies when it looks for adapters an image fits).
bool fitsModel(uint32_t imageModel, uint8_t generation, uint32_t adapterModel);

// A boot-code version text "major.minor[...]" as the two numbers
// BOOTCODEDATA keeps; false when the text does not start so.
bool bootVersionNumbers(const std::string &version, uint8_t &major, uint8_t &minor);

}  // namespace xrm::image

#endif  // XRM_FIRMWARE_IMAGE_H
