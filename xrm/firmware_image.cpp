// The image file format: the one parser, the writer and the bounded reader.
#include "firmware_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "file_descriptor.h"
#include "status_texts.h"
#include "xrm/xrm_families.h"

namespace xrm::image {
namespace {

// Builds, checks and reads adapter image files, and decides which adapter models an image fits. A
// file's bytes come in through readImageFile, which bounds their number but does not judge them;
// parseImage then checks header and payload and fills an ImageInfo. Building goes the other way
// and ends by running the same parser over its own result, so both directions keep one set of
// rules. Nothing is shared between calls: results go to the caller's out parameters, and the
// checksum helper here serves header and payload alike.
uint32_t crcOf(const uint8_t *data, size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most a uInt at a time.
    while (size > 0) {
        const uInt chunk = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
        crc = crc32(crc, data, chunk);
        data += chunk;
        size -= chunk;
    }
    return static_cast<uint32_t>(crc);
}

// The span is the 60 bytes before the checksum's own field. It takes in payloadCrc, so the header
// checksum also ties the header to its payload.
constexpr size_t kHeaderCrcSpan = offsetof(ImageHeader, headerCrc);

bool knownKind(uint8_t kind) {
    return kind == static_cast<uint8_t>(ImageKind::Firmware) ||
           kind == static_cast<uint8_t>(ImageKind::BootCode) ||
           kind == static_cast<uint8_t>(ImageKind::OptionRom);
}

// A version text: 1 to 31 characters of digits, letters and ". _ -",
// terminated within its field and NUL-padded after.
bool versionIsSound(const char (&field)[kVersionSize], std::string &out) {
    size_t n = 0;
    while (n < kVersionSize && field[n] != '\0') ++n;
    // Reaching the end of the field means no terminator was found, so 32 characters without a NUL
    // are refused just as an empty text is.
    if (n == 0 || n == kVersionSize) return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = field[i];
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                        (c >= 'a' && c <= 'z') || c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    // Bytes after the terminator must be zero, so a given version text has exactly one valid
    // field.
    for (size_t i = n; i < kVersionSize; ++i) {
        if (field[i] != '\0') return false;
    }
    out.assign(field, n);
    return true;
}

// The generation each family's chip is of (the image tool's default).
uint8_t familyGeneration(XRM_FAMILY family) {
    switch (family) {
    case XRM_FAMILY_7300: return 1;
    case XRM_FAMILY_7320: return 2;
    case XRM_FAMILY_7330: return 3;
    case XRM_FAMILY_K7Q:
    case XRM_FAMILY_NESK_TEMBRO: return 4;
    case XRM_FAMILY_ZELVRA: return 5;
    case XRM_FAMILY_DRANIK: return 6;
    default: return 0;
    }
}

}  // namespace

const char *faultText(Fault fault) {
    switch (fault) {
    case Fault::None: return "a sound image";
    case Fault::Empty: return "the file is empty";
    case Fault::TooShort: return "the file is shorter than an image header";
    case Fault::BadMagic: return "the file is not an adapter image (no image signature)";
    case Fault::BadFormat: return "the image is of another format version";
    case Fault::BadHeaderCrc: return "the image header is damaged (header checksum mismatch)";
    case Fault::BadKind: return "the image is of an unknown kind";
    case Fault::BadVersion: return "the image's version text is damaged";
    case Fault::Truncated: return "the image is cut short (fewer bytes than its header says)";
    case Fault::TrailingBytes: return "the image has bytes past the length its header says";
    case Fault::TooLarge: return "the image's payload is larger than an adapter's flash";
    case Fault::BadPayloadCrc: return "the image payload is damaged (checksum mismatch)";
    }
    return "the image is damaged";
}

Fault parseImage(const uint8_t *data, size_t size, ImageInfo &info) {
    if (data == nullptr || size == 0) return Fault::Empty;
    if (size < sizeof(ImageHeader)) {
        // A short file of another kind is told apart from a cut header.
        const size_t n = size < sizeof kMagic ? size : sizeof kMagic;
        // Only the bytes present are compared: a file holding just "XRM" is TooShort, while one
        // holding "ABC" is BadMagic.
        return std::memcmp(data, kMagic, n) == 0 ? Fault::TooShort : Fault::BadMagic;
    }
    ImageHeader header;
    // The copy avoids reading fields through a pointer that may not be aligned for them.
    std::memcpy(&header, data, sizeof header);
    if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0) return Fault::BadMagic;
    if (header.formatVersion != kFormatVersion || header.headerSize != sizeof(ImageHeader)) {
        return Fault::BadFormat;
    }
    // The checksum comes before the fields below are judged, so a flipped bit in the kind is
    // reported as a damaged header and not as an unknown kind.
    if (crcOf(data, kHeaderCrcSpan) != header.headerCrc) return Fault::BadHeaderCrc;
    if (!knownKind(header.kind) || header.reserved != 0) return Fault::BadKind;
    const bool boot = header.kind == static_cast<uint8_t>(ImageKind::BootCode);
    // Boot code must name a boot kind from 1 to 3, and the other kinds must carry 0; either
    // mismatch is BadKind.
    if (boot ? (header.bootKind < 1 || header.bootKind > 3) : header.bootKind != 0) {
        return Fault::BadKind;
    }
    // Results gather in a local, so info keeps its old contents whenever a fault is returned.
    ImageInfo parsed;
    if (!versionIsSound(header.version, parsed.version)) return Fault::BadVersion;
    if (header.payloadLength > kMaxPayloadBytes) return Fault::TooLarge;
    // This cannot wrap, as size was found to be at least the header's 64 bytes. A 100-byte file
    // has 36 payload bytes: a header saying 40 gives Truncated, one saying 30 gives TrailingBytes.
    const size_t payloadBytes = size - sizeof header;
    if (payloadBytes < header.payloadLength) return Fault::Truncated;
    if (payloadBytes > header.payloadLength) return Fault::TrailingBytes;
    if (crcOf(data + sizeof header, payloadBytes) != header.payloadCrc) return Fault::BadPayloadCrc;
    parsed.kind = static_cast<ImageKind>(header.kind);
    parsed.generation = header.generation;
    parsed.bootKind = header.bootKind;
    parsed.model = header.model;
    parsed.payloadLength = header.payloadLength;
    info = parsed;
    return Fault::None;
}

bool buildImage(const ImageContents &contents, std::vector<uint8_t> &out, std::string &why) {
    // Zero initialisation supplies the reserved byte and the NUL padding of the version that
    // parseImage insists on.
    ImageHeader header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.formatVersion = kFormatVersion;
    header.headerSize = sizeof(ImageHeader);
    header.kind = static_cast<uint8_t>(contents.kind);
    header.generation = contents.generation;
    header.bootKind = contents.bootKind;
    header.model = contents.model;
    // This must precede the copy below, which would otherwise run past the field; 31 characters
    // leave room for the terminator.
    if (contents.version.size() >= kVersionSize) {
        why = "the version text is longer than " + std::to_string(kVersionSize - 1) + " characters";
        return false;
    }
    std::memcpy(header.version, contents.version.data(), contents.version.size());
    if (contents.payload.size() > kMaxPayloadBytes) {
        why = "the payload is larger than " + std::to_string(kMaxPayloadBytes) + " bytes";
        return false;
    }
    header.payloadLength = static_cast<uint32_t>(contents.payload.size());
    header.payloadCrc = crcOf(contents.payload.data(), contents.payload.size());
    // The header checksum is computed last because it covers the payload length and payload
    // checksum set just above.
    header.headerCrc = crcOf(reinterpret_cast<const uint8_t *>(&header), kHeaderCrcSpan);
    std::vector<uint8_t> bytes(sizeof header + contents.payload.size());
    std::memcpy(bytes.data(), &header, sizeof header);
    if (!contents.payload.empty()) {
        std::memcpy(bytes.data() + sizeof header, contents.payload.data(), contents.payload.size());
    }
    ImageInfo info;
    // Parsing the finished bytes catches what was not checked above, such as a bad boot kind or
    // version character. out is replaced only when this succeeds.
    const Fault fault = parseImage(bytes.data(), bytes.size(), info);
    if (fault != Fault::None) {
        why = faultText(fault);
        if (fault == Fault::BadKind && contents.kind == ImageKind::BootCode) {
            why = "a boot-code image needs a boot-code kind (1 BIOS, 2 FCode, 3 UEFI)";
        } else if (fault == Fault::BadKind) {
            why = "only a boot-code image carries a boot-code kind";
        } else if (fault == Fault::BadVersion) {
            why = "the version text must be 1 to 31 letters, digits, '.', '_' or '-'";
        }
        return false;
    }
    out = std::move(bytes);
    return true;
}

std::vector<uint8_t> samplePayload(const ImageContents &contents, size_t size) {
    // A small linear congruential sequence seeded by what the image is, so
    // that images of different kinds, models or versions differ.
    uint32_t state = contents.model * 2654435761u + static_cast<uint32_t>(contents.kind);
    // Multiplying before each addition makes the order of characters count, so "1.2" and "2.1"
    // give different seeds. The size is not mixed in: a shorter payload is the start of a longer
    // one.
    for (char c : contents.version) state = state * 31u + static_cast<uint8_t>(c);
    std::vector<uint8_t> payload(size);
    for (uint8_t &byte : payload) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a sequence, modulo a power of two,
        // repeat after short periods.
        byte = static_cast<uint8_t>(state >> 24);
    }
    return payload;
}

bool modelByName(const std::string &text, uint32_t &model, uint8_t &generation) {
    // Names are tried before numbers, so "7300" selects the family's default model and is not read
    // as decimal 7300.
    for (const families::FamilyRow &row : families::kFamilyTable) {
        if (text == row.name) {
            model = row.defaultModel;
            generation = familyGeneration(row.family);
            return true;
        }
    }
    if (text.empty()) return false;
    // strtoul reports overflow through errno and does not clear it on success, so an old value
    // would look like a failure.
    errno = 0;
    char *end = nullptr;
    const unsigned long number = std::strtoul(text.c_str(), &end, 0);
    // Base 0 accepts "0x7330" as hexadecimal and "33584" as decimal (0x8330). Trailing characters
    // are refused, and so is a leading minus, which strtoul would accept and wrap.
    if (errno != 0 || end == nullptr || *end != '\0' || number > 0xFFFFu || text[0] == '-') {
        return false;
    }
    model = static_cast<uint32_t>(number);
    // A number outside the table's ranges is still accepted, with generation 0.
    generation = 0;
    for (const families::FamilyRow &row : families::kFamilyTable) {
        if (families::inRange(model, row.deviceIdFirst, row.deviceIdCount)) {
            generation = familyGeneration(row.family);
            break;
        }
    }
    return true;
}

ReadResult readImageFile(const std::string &path, std::vector<uint8_t> &out, std::string &why) {
    auto fail = [&](ReadResult result, const std::string &what) {
        why = "The image file " + path + " " + what;
        return result;
    };
    if (path.empty()) return fail(ReadResult::Missing, "is not named");
    // Without blocking: opening a FIFO for reading would wait for a writer.
    const FileDescriptor file{
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) {
        const int error = errno;
        const ReadResult result = error == ENOENT || error == ENOTDIR ? ReadResult::Missing
                                  : error == EISDIR                   ? ReadResult::NotAFile
                                                                      : ReadResult::Unreadable;
        return fail(result, std::string("cannot be opened: ") + std::strerror(error));
    }
    struct stat st {};
    // Checking the open descriptor, not the path, ensures that the file examined is the one read,
    // even if the name is replaced meanwhile.
    if (fstat(file.fd, &st) != 0) {
        return fail(ReadResult::Unreadable, std::string("cannot be read: ") + std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return fail(ReadResult::NotAFile, "is " + nonRegularFileText(st.st_mode) + ", not a file");
    }
    if (st.st_size == 0) return fail(ReadResult::Empty, "is empty");
    if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) {
        return fail(ReadResult::TooLarge, "is larger than an image can be (" +
                                              std::to_string(st.st_size) + " bytes)");
    }
    // One byte more than the limit: a file that grew since fstat is refused.
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            return fail(ReadResult::Unreadable, std::string("cannot be read: ") + std::strerror(errno));
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
        // A full buffer means the file has grown, so reading goes on with more room: 100 bytes at
        // fstat give a buffer of 101, then 202. The cap of one byte above the limit ends the loop
        // and lets the next check notice the excess.
        if (got == bytes.size() && got <= kMaxFileBytes) bytes.resize(std::min(got * 2, kMaxFileBytes + 1));
    }
    if (got > kMaxFileBytes) return fail(ReadResult::TooLarge, "grew larger than an image can be");
    // The file may have been emptied after fstat saw bytes in it.
    if (got == 0) return fail(ReadResult::Empty, "is empty");
    bytes.resize(got);
    out = std::move(bytes);
    return ReadResult::Read;
}

bool fitsModel(uint32_t imageModel, uint8_t generation, uint32_t adapterModel) {
    if (imageModel == adapterModel) return true;
    const bool laterAdapter =
        adapterModel == XRM_MODEL_7330 || families::isK7QChip(adapterModel);
    // A 7320 image of generation 3 fits a 7330 adapter and one of generation 2 does not; on a 7320
    // adapter the equality above accepts both.
    return laterAdapter && imageModel == XRM_MODEL_7320 && generation >= 3;
}

bool bootVersionNumbers(const std::string &version, uint8_t &major, uint8_t &minor) {
    unsigned values[2] = {0, 0};
    size_t at = 0;
    for (int part = 0; part < 2; ++part) {
        const size_t start = at;
        // At most three digits are taken, which keeps the sum small. In "1234.5" the scan stops at
        // the 4, which is not a dot, so the text is refused.
        while (at < version.size() && version[at] >= '0' && version[at] <= '9' && at - start < 3) {
            values[part] = values[part] * 10 + static_cast<unsigned>(version[at] - '0');
            ++at;
        }
        if (at == start || values[part] > (part == 0 ? 255u : 99u)) return false;
        if (part == 0) {
            if (at >= version.size() || version[at] != '.') return false;
            // Steps over the dot so that the second pass starts at the minor number. After that
            // number only the end or another dot may follow: "7.10.50" gives 7 and 10, "7.10a"
            // fails.
            ++at;
        } else if (at < version.size() && version[at] != '.') {
            return false;
        }
    }
    major = static_cast<uint8_t>(values[0]);
    minor = static_cast<uint8_t>(values[1]);
    return true;
}

}  // namespace xrm::image
