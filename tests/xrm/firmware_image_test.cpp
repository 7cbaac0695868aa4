// The image file format: what the writer makes the parser accepts whole,
// every kind of damage is told apart, and the reader never blocks on or
// swallows what is not an image file.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "xrm_image_support.h"
#include "xrm_test_support.h"

namespace {

namespace image = xrm::image;
using image::Fault;
using image::ImageKind;

// Three kinds times seven model names make 21 images. Model and generation are compared with the
// contents given to the writer, so the parser has to return them unchanged.
TEST(FirmwareImage, WhatTheWriterMakesParsesBackWhole) {
    for (ImageKind kind : {ImageKind::Firmware, ImageKind::BootCode, ImageKind::OptionRom}) {
        for (const char *model : {"7300", "7320", "7330", "K7Q", "Zelvra", "Dranik", "NeskTembro"}) {
            image::ImageContents contents = xrmtest::imageContents(kind, model, "3.00.02", 100);
            const std::vector<uint8_t> bytes = xrmtest::imageBytes(contents);
            // The file is exactly header plus payload, with no padding or trailer; the parser's
            // refusal of a single extra byte rests on this.
            ASSERT_EQ(bytes.size(), sizeof(image::ImageHeader) + 100);
            image::ImageInfo info;
            ASSERT_EQ(image::parseImage(bytes.data(), bytes.size(), info), Fault::None) << model;
            EXPECT_EQ(info.kind, kind);
            EXPECT_EQ(info.model, contents.model);
            EXPECT_EQ(info.generation, contents.generation);
            EXPECT_EQ(info.version, "3.00.02");
            EXPECT_EQ(info.payloadLength, 100u);
            // The helper gives boot code the kind 1 unless a test sets another; the other images
            // have to carry 0.
            EXPECT_EQ(info.bootKind, kind == ImageKind::BootCode ? 1 : 0);
        }
    }
    // An image without payload is still an image.
    image::ImageContents empty = xrmtest::imageContents(ImageKind::Firmware, "7330", "1", 0);
    const std::vector<uint8_t> bytes = xrmtest::imageBytes(empty);
    image::ImageInfo info;
    EXPECT_EQ(image::parseImage(bytes.data(), bytes.size(), info), Fault::None);
}

TEST(FirmwareImage, EveryDamageIsFoundAndNamed) {
    const std::vector<uint8_t> good =
        xrmtest::imageBytes(xrmtest::imageContents(ImageKind::Firmware, "7330", "3.1.0.2", 256));
    // Also the index of the first payload byte, which the payload cases below use.
    constexpr size_t kHeader = sizeof(image::ImageHeader);
    struct Case {
        const char *name;
        std::function<void(std::vector<uint8_t> &)> damage;
        Fault fault;
    };
    // Some images have more than one fault, and the table fixes which is reported. Three bytes of
    // another file are too short as well, yet count as BadMagic, while 30 bytes with the right
    // start count as TooShort. A changed magic is reported before the header checksum that it also
    // breaks.
    const Case cases[] = {
        {"no bytes", [](std::vector<uint8_t> &b) { b.clear(); }, Fault::Empty},
        {"half a header", [](std::vector<uint8_t> &b) { b.resize(30); }, Fault::TooShort},
        {"a short other file", [](std::vector<uint8_t> &b) { b.assign({'{', '}', '\n'}); },
         Fault::BadMagic},
        {"payload cut short", [](std::vector<uint8_t> &b) { b.pop_back(); }, Fault::Truncated},
        {"header only", [](std::vector<uint8_t> &b) { b.resize(kHeader); }, Fault::Truncated},
        {"a byte past the end", [](std::vector<uint8_t> &b) { b.push_back(0); },
         Fault::TrailingBytes},
        {"magic changed", [](std::vector<uint8_t> &b) { b[0] = 'Y'; }, Fault::BadMagic},
        {"format version 2",
         [](std::vector<uint8_t> &b) {
             b[8] = 2;
             // The header's checksum is renewed after the change, here and in the cases below, so
             // that the fault comes from the field itself. Without this the result could be
             // BadHeaderCrc, as for the flipped byte that is not resealed.
             xrmtest::resealHeader(b);
         },
         Fault::BadFormat},
        {"a header byte flipped", [](std::vector<uint8_t> &b) { b[16] ^= 0x01; },
         Fault::BadHeaderCrc},
        {"kind 9",
         [](std::vector<uint8_t> &b) {
             b[12] = 9;
             xrmtest::resealHeader(b);
         },
         Fault::BadKind},
        {"a boot-code kind on a firmware image",
         [](std::vector<uint8_t> &b) {
             // The kind stays firmware, for which the only valid boot-code kind is 0. The writer
             // keeps the same rule.
             b[14] = 1;
             xrmtest::resealHeader(b);
         },
         Fault::BadKind},
        {"version not terminated",
         [](std::vector<uint8_t> &b) {
             // Fills the whole field, so no terminator is left in it. The parser has to notice
             // this and not read on into the length that follows.
             std::memset(b.data() + 20, 'A', image::kVersionSize);
             xrmtest::resealHeader(b);
         },
         Fault::BadVersion},
        {"version with a line break",
         [](std::vector<uint8_t> &b) {
             b[21] = '\n';
             xrmtest::resealHeader(b);
         },
         Fault::BadVersion},
        {"length beyond any flash",
         [](std::vector<uint8_t> &b) {
             // One byte above the limit. The file holds only 256 payload bytes and is thus
             // truncated too, so the limit has to be checked before the length is compared with
             // the file.
             const uint32_t huge = image::kMaxPayloadBytes + 1;
             std::memcpy(b.data() + 52, &huge, sizeof huge);
             xrmtest::resealHeader(b);
         },
         Fault::TooLarge},
        {"first payload byte flipped", [](std::vector<uint8_t> &b) { b[kHeader] ^= 0x80; },
         Fault::BadPayloadCrc},
        {"last payload byte flipped", [](std::vector<uint8_t> &b) { b.back() ^= 0x01; },
         Fault::BadPayloadCrc},
    };
    for (const Case &c : cases) {
        // Each case damages a fresh copy, so the damage does not add up from case to case.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        image::ImageInfo info;
        // A marker to show that the parser writes to the caller's info only after all checks have
        // passed.
        info.version = "untouched";
        EXPECT_EQ(image::parseImage(bytes.data(), bytes.size(), info), c.fault) << c.name;
        EXPECT_EQ(info.version, "untouched") << c.name << ": a refused image fills nothing";
        EXPECT_STRNE(image::faultText(c.fault), image::faultText(Fault::None)) << c.name;
    }
}

TEST(FirmwareImage, TheWriterRefusesWhatCouldNotBeParsedBack) {
    struct Case {
        const char *name;
        std::function<void(image::ImageContents &)> change;
    };
    // The version starts at byte 20 of the header and the length at byte 52, so 32 characters
    // would leave no room for the terminator. The other rows are contents that the parser would
    // refuse as bad version or bad kind.
    const Case cases[] = {
        {"version of 32 characters", [](image::ImageContents &s) { s.version = std::string(32, '1'); }},
        {"empty version", [](image::ImageContents &s) { s.version.clear(); }},
        {"version with a blank", [](image::ImageContents &s) { s.version = "3 00"; }},
        {"boot code without its kind",
         [](image::ImageContents &s) {
             s.kind = ImageKind::BootCode;
             s.bootKind = 0;
         }},
        {"firmware with a boot-code kind", [](image::ImageContents &s) { s.bootKind = 3; }},
    };
    for (const Case &c : cases) {
        image::ImageContents contents = xrmtest::imageContents(ImageKind::Firmware, "7330", "3.00.02", 8);
        c.change(contents);
        // Three marker bytes: a refusal must neither empty the output nor append to it.
        std::vector<uint8_t> bytes = {1, 2, 3};
        std::string why;
        EXPECT_FALSE(image::buildImage(contents, bytes, why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
        EXPECT_EQ(bytes.size(), 3u) << c.name << ": nothing written out";
    }
}

TEST(FirmwareImage, ModelsFitByTheSystemsRule) {
    uint32_t model = 0;
    uint8_t generation = 0;
    ASSERT_TRUE(image::modelByName("K7Q", model, generation));
    EXPECT_EQ(model, XRM_K7Q_CHIP_ID_2);
    // Besides names, a number in text form is accepted, and the generation is worked out from it.
    ASSERT_TRUE(image::modelByName("0x8241", model, generation));
    EXPECT_EQ(model, 0x8241u);
    EXPECT_EQ(generation, 4) << "a K7Q-family model number is of the K7Q generation";
    EXPECT_FALSE(image::modelByName("K8X", model, generation));
    EXPECT_FALSE(image::modelByName("-1", model, generation));
    // One above 0xFFFF, the largest 16-bit number; it must be refused and not cut down to 0.
    EXPECT_FALSE(image::modelByName("0x10000", model, generation));

    struct Case {
        uint32_t image;
        uint8_t generation;
        uint32_t adapter;
        bool fits;
    };
    // An image fits its own model. Beyond that, a 7320 image of generation 3 also fits the 7330
    // and the first K7Q chip, but not the 7300, and at generation 2 it does not fit the 7330. Two
    // K7Q chips do not share images even at the same generation.
    const Case cases[] = {
        {XRM_MODEL_7330, 3, XRM_MODEL_7330, true},
        {XRM_MODEL_7300, 1, XRM_MODEL_7330, false},
        {XRM_MODEL_7320, 3, XRM_MODEL_7330, true},
        {XRM_MODEL_7320, 2, XRM_MODEL_7330, false},
        {XRM_MODEL_7320, 3, XRM_K7Q_CHIP_ID_0, true},
        {XRM_MODEL_7320, 3, XRM_MODEL_7300, false},
        {XRM_MODEL_7330, 3, XRM_K7Q_CHIP_ID_2, false},
        {XRM_K7Q_CHIP_ID_1, 4, XRM_K7Q_CHIP_ID_2, false},
    };
    for (const Case &c : cases) {
        // The generation is a uint8_t, which a stream would print as a character, hence the
        // conversion to int.
        EXPECT_EQ(image::fitsModel(c.image, c.generation, c.adapter), c.fits)
            << std::hex << c.image << " gen " << int(c.generation) << " on " << c.adapter;
    }
}

TEST(FirmwareImage, BootCodeVersionsGiveTheRecordsNumbers) {
    struct Case {
        const char *text;
        bool ok;
        int major;
        int minor;
    };
    // Only the first two numbers count: "3.04.0021" gives 3 and 4. The major number has to fit a
    // byte, so 256 fails. A minor number of 100 fails although a byte could hold it. Text after
    // the digits, as in "3.04a", fails as well.
    const Case cases[] = {{"3.04.0021", true, 3, 4}, {"1.09", true, 1, 9},   {"12.5", true, 12, 5},
                          {"3", false, 0, 0},         {"3.", false, 0, 0},    {"x.04", false, 0, 0},
                          {"256.01", false, 0, 0},    {"3.100", false, 0, 0}, {"3.04a", false, 0, 0}};
    for (const Case &c : cases) {
        uint8_t major = 0;
        uint8_t minor = 0;
        ASSERT_EQ(image::bootVersionNumbers(c.text, major, minor), c.ok) << c.text;
        // The numbers are compared only on success; the test makes no claim about the outputs of a
        // refused text.
        if (c.ok) {
            EXPECT_EQ(major, c.major) << c.text;
            EXPECT_EQ(minor, c.minor) << c.text;
        }
    }
}

// Reads plain files and needs no adapter, so it does not use XrmTest. Each test gets its own
// folder.
class ImageFileReadTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = xrmtest::makeTempDir(); }
    // Removes the link itself and not what it points to, so the order of removal does not matter.
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(ImageFileReadTest, OnlyARegularFileOfSaneSizeIsRead) {
    const std::vector<uint8_t> good =
        xrmtest::imageBytes(xrmtest::imageContents(ImageKind::Firmware, "7330", "3.00.02"));
    const std::string file = xrmtest::writeBytes(dir_ / "good.img", good);
    const std::string empty = xrmtest::writeBytes(dir_ / "empty.img", {});
    const std::string fifo = (dir_ / "fifo.img").string();
    // Nobody opens the other end, so a reader that opened the FIFO in the ordinary blocking way
    // would never return.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = (dir_ / "huge.img").string();
    // truncate extends the one-byte file to one byte over the limit without writing data, which
    // keeps the test quick and the file sparse.
    ASSERT_EQ(truncate(xrmtest::writeBytes(huge, {1}).c_str(),
                       static_cast<off_t>(image::kMaxFileBytes + 1)),
              0);
    // A link to a regular file may be read, while the dump calls refuse to write through one.
    const std::string link = (dir_ / "link.img").string();
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);

    struct Case {
        std::string path;
        image::ReadResult result;
    };
    // A path below a regular file fails with a different system error than a missing name, yet
    // both count as Missing. An empty file has its own result, so the caller can tell it from
    // something that is not a file.
    const Case cases[] = {
        {file, image::ReadResult::Read},
        {link, image::ReadResult::Read},
        {(dir_ / "missing.img").string(), image::ReadResult::Missing},
        {(dir_ / "good.img" / "below").string(), image::ReadResult::Missing},
        {dir_.string(), image::ReadResult::NotAFile},
        {fifo, image::ReadResult::NotAFile},  // refused without waiting for a writer
        {"/dev/null", image::ReadResult::NotAFile},
        {empty, image::ReadResult::Empty},
        {huge, image::ReadResult::TooLarge},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bytes;
        std::string why;
        EXPECT_EQ(image::readImageFile(c.path, bytes, why), c.result) << c.path;
        if (c.result == image::ReadResult::Read) {
            EXPECT_EQ(bytes, good);
        } else {
            // After a refusal the buffer must be empty and the reason must name the path.
            EXPECT_TRUE(bytes.empty()) << c.path;
            EXPECT_NE(why.find(c.path), std::string::npos) << why;
        }
    }
}

}  // namespace
