// xrm-image: writes an image file the software adapter flashes.
//
//   xrm-image make --kind firmware|bootcode|optionrom --model <family or model>
//             --version <text> --out <file> [--generation N] [--boot-kind bios|fcode|uefi]
//             [--payload-size N]
//   xrm-image show <file>
//
// The family names are those of host descriptions (7300, 7320, 7330, K7Q,
// Zelvra, Dranik, NeskTembro); a model number (0x8241) may stand instead.
// The file is written whole under a temporary name and then moved into
// place, so a reader never sees half an image.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "firmware_image.h"

namespace image = xrm::image;

namespace {

// Payload size in bytes when --payload-size is not given.
constexpr size_t kDefaultPayload = 4096;

// Returns 2 for a malformed command line, while fail returns 1 for a bad value or a file problem,
// so a calling script can tell the two apart.
int usage() {
    std::fprintf(stderr,
                 "usage: xrm-image make --kind firmware|bootcode|optionrom --model <family|model>\n"
                 "                      --version <text> --out <file> [--generation N]\n"
                 "                      [--boot-kind bios|fcode|uefi] [--payload-size N]\n"
                 "       xrm-image show <file>\n");
    return 2;
}

int fail(const std::string &why) {
    std::fprintf(stderr, "xrm-image: %s\n", why.c_str());
    return 1;
}

// Base 0 lets the text choose its notation: "16", "0x10" and "020" all give 16. Empty text, a
// leading minus and trailing characters such as "12k" are refused. A number too large for the type
// comes back as the largest unsigned long, which the limits used here refuse. The out value is
// meaningful when the result is true.
bool number(const std::string &text, unsigned long max, unsigned long &out) {
    if (text.empty() || text[0] == '-') return false;
    char *end = nullptr;
    out = std::strtoul(text.c_str(), &end, 0);
    return end != nullptr && *end == '\0' && out <= max;
}

int make(const std::map<std::string, std::string> &options) {
    // A missing option reads as empty text, so a missing --kind falls through to its own error
    // message. Where absence has a meaning of its own, the code asks options.count first.
    auto get = [&](const char *key) {
        const auto found = options.find(key);
        return found == options.end() ? std::string() : found->second;
    };
    image::ImageContents contents;
    const std::string kind = get("--kind");
    if (kind == "firmware") contents.kind = image::ImageKind::Firmware;
    else if (kind == "bootcode") contents.kind = image::ImageKind::BootCode;
    else if (kind == "optionrom") contents.kind = image::ImageKind::OptionRom;
    else return fail("--kind must be firmware, bootcode or optionrom");
    if (!image::modelByName(get("--model"), contents.model, contents.generation)) {
        return fail("--model must be a family name (7300, 7320, 7330, K7Q, ...) or a model number");
    }
    unsigned long value = 0;
    // Applied after the model lookup, which is handed contents.generation too, so that the user's
    // number has the last word. The limit of 99 keeps the cast to one byte lossless.
    if (options.count("--generation")) {
        if (!number(get("--generation"), 99, value)) return fail("--generation must be 0 to 99");
        contents.generation = static_cast<uint8_t>(value);
    }
    // Boot-code images take a boot kind and default to bios. For the other kinds the option is
    // refused rather than silently ignored.
    if (contents.kind == image::ImageKind::BootCode) {
        const std::string bootKind = options.count("--boot-kind") ? get("--boot-kind") : "bios";
        if (bootKind == "bios") contents.bootKind = 1;
        else if (bootKind == "fcode") contents.bootKind = 2;
        else if (bootKind == "uefi") contents.bootKind = 3;
        else return fail("--boot-kind must be bios, fcode or uefi");
    } else if (options.count("--boot-kind")) {
        return fail("--boot-kind is for boot-code images only");
    }
    contents.version = get("--version");
    size_t payloadSize = kDefaultPayload;
    if (options.count("--payload-size")) {
        // A size of 0 is accepted and asks for an empty payload.
        if (!number(get("--payload-size"), image::kMaxPayloadBytes, value)) {
            return fail("--payload-size must be 0 to " + std::to_string(image::kMaxPayloadBytes));
        }
        payloadSize = value;
    }
    const std::string out = get("--out");
    if (out.empty()) return fail("--out names no file");
    // The sample payload is given contents as filled so far, so kind, model, generation and
    // version have to be set before this call.
    contents.payload = image::samplePayload(contents, payloadSize);
    std::vector<uint8_t> bytes;
    std::string why;
    if (!image::buildImage(contents, bytes, why)) return fail(why);
    // The name starts with the target's own path, so both lie in the same folder and the rename
    // needs no copy across file systems. The process number keeps two runs apart: "fw.bin" in
    // process 4321 is written as "fw.bin.tmp4321".
    const std::string temporary = out + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the last buffered bytes, so the test after it also catches a disk that
        // filled up at the very end, as well as a failed open or write.
        file.close();
        if (!file) {
            std::remove(temporary.c_str());
            return fail("cannot write " + out);
        }
    }
    // On POSIX systems rename replaces an existing target in one step. Until then, a file already
    // at that name keeps its old content.
    if (std::rename(temporary.c_str(), out.c_str()) != 0) {
        std::remove(temporary.c_str());
        return fail("cannot write " + out + ": " + std::strerror(errno));
    }
    return 0;
}

// Reads the file, parses it and prints the fields. Nothing goes to standard output until both
// steps have succeeded.
int show(const std::string &path) {
    std::vector<uint8_t> bytes;
    std::string why;
    if (image::readImageFile(path, bytes, why) != image::ReadResult::Read) return fail(why);
    image::ImageInfo info;
    const image::Fault fault = image::parseImage(bytes.data(), bytes.size(), info);
    if (fault != image::Fault::None) return fail(path + ": " + image::faultText(fault));
    const char *kind = info.kind == image::ImageKind::Firmware   ? "firmware"
                       : info.kind == image::ImageKind::BootCode ? "bootcode"
                                                                 : "optionrom";
    std::printf("kind %s\nmodel 0x%04X\ngeneration %u\nversion %s\npayload %u bytes\n", kind,
                info.model, info.generation, info.version.c_str(), info.payloadLength);
    // Printed as the number that make stores: 1 for bios, 2 for fcode, 3 for uefi.
    if (info.kind == image::ImageKind::BootCode) std::printf("boot kind %u\n", info.bootKind);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    if (command == "show") return argc == 3 ? show(argv[2]) : usage();
    if (command != "make") return usage();
    std::map<std::string, std::string> options;
    // Options come as name and value pairs, hence the step of two. The word after a name is its
    // value whatever it looks like: in "--version --out x" the version is "--out", and "x" is then
    // refused as an unknown name.
    for (int i = 2; i < argc; i += 2) {
        const std::string key = argv[i];
        static const char *const known[] = {"--kind", "--model", "--version", "--out",
                                            "--generation", "--boot-kind", "--payload-size"};
        bool isKnown = false;
        for (const char *name : known) isKnown = isKnown || key == name;
        if (!isKnown || i + 1 >= argc) return usage();
        // When an option is repeated, the last value wins.
        options[key] = argv[i + 1];
    }
    return make(options);
}
