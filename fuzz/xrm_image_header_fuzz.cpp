// Fuzz target for the software adapter's image parser (xrm/firmware_image.h):
// any bytes are either refused with a named fault, or are an image whose
// header agrees with the bytes: its length is the file's less the header,
// its version a terminated printable text, its kind known, and writing the
// same image again gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "firmware_image.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    namespace image = xrm::image;
    image::ImageInfo info;
    const image::Fault fault = image::parseImage(data, size, info);
    require(image::faultText(fault) != nullptr);
    if (fault != image::Fault::None) return 0;

    require(size == sizeof(image::ImageHeader) + info.payloadLength);
    require(!info.version.empty() && info.version.size() < image::kVersionSize);
    for (char c : info.version) require(c > 0x20 && c < 0x7F);
    require(info.kind == image::ImageKind::Firmware || info.kind == image::ImageKind::BootCode ||
            info.kind == image::ImageKind::OptionRom);
    require((info.kind == image::ImageKind::BootCode) == (info.bootKind != 0));

    image::ImageContents contents;
    contents.kind = info.kind;
    contents.model = info.model;
    contents.generation = info.generation;
    contents.bootKind = info.bootKind;
    contents.version = info.version;
    contents.payload.assign(data + sizeof(image::ImageHeader), data + size);
    std::vector<uint8_t> again;
    std::string why;
    require(image::buildImage(contents, again, why));
    require(again.size() == size && std::memcmp(again.data(), data, size) == 0);
    return 0;
}
