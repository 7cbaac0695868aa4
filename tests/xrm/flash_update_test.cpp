// Flash updates: a sound image goes into the adapter's flash at once (both
// ports, every later process) and runs from the next reset; every refused
// image leaves every record as it was; XRGetImageModel describes a file.
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "xrm_image_support.h"
#include "xrm_test_support.h"

namespace {

namespace image = xrm::image;
using image::ImageKind;
using xrmtest::v;
using xrmtest::XrmTest;

// What the progress callback was told (a plain function pointer, so the
// codes go to a global).
std::vector<uint32_t> gProgress;
// Kept apart from the codes, so that a code without a text shows as a difference in size.
std::vector<std::string> gProgressTexts;
// Runs inside the update call and calls back into the library from there. An update that held a
// non-recursive lock while reporting progress would hang here.
void noteProgress(uint32_t code) {
    gProgress.push_back(code);
    char text[XRM_FLASH_UPDATE_MESSAGE_SIZE] = {};
    // The callback may ask the library for the message's text.
    if (XRGetFlashUpdateMessage(code, sizeof text, text) == XRMGT_NONE) gProgressTexts.push_back(text);
}

class FlashUpdateTest : public XrmTest {
protected:
    void SetUp() override {
        XrmTest::SetUp();
        // The lists are globals and outlive a test, so codes from an earlier test in the same
        // process would otherwise still be in them.
        gProgress.clear();
        gProgressTexts.clear();
    }

    std::string makeImage(const std::string &name, const image::ImageContents &contents) {
        return xrmtest::writeBytes(dir_ / name, xrmtest::imageBytes(contents));
    }
    // Returns what is in flash, as one line of the form "FW ..., Boot ..., ROM ...", not what the
    // adapter runs.
    std::string flashVersions(XRMGT_HANDLE h) {
        char text[XRM_FLASH_IMAGE_VERSION_SIZE] = {};
        EXPECT_EQ(XRGetFlashImageVerV2(h, sizeof text, text), XRMGT_NONE);
        return text;
    }
    // The record has both versions: Version is the running firmware, Version2 the one in flash. It
    // is cleared first, so a failed call gives empty texts.
    XRMGT_FW_PROPERTY firmware(XRMGT_HANDLE h) {
        XRMGT_FW_PROPERTY record{};
        EXPECT_EQ(XRGetHbaDeviceFirmwarePropertyiSCSI(h, &record), XRMGT_NONE);
        return record;
    }
    BOOTCODEDATA bootcode(XRMGT_HANDLE h) {
        BOOTCODEDATA record{};
        EXPECT_EQ(XRGetBootcodeInfo(h, &record), XRMGT_NONE);
        return record;
    }
    // Every flash record of every port and adapter, as the dumps give them,
    // and what the ports run.
    std::string everything() {
        std::string all;
        for (uint32_t instance = 0; instance < 4; ++instance) {
            const XRMGT_HANDLE h = open(instance);
            const std::string file = (dir_ / ("dump" + std::to_string(instance))).string();
            EXPECT_EQ(XRDumpNVRAMFlash(h, file.c_str()), XRMGT_NONE);
            all += xrmtest::readAll(file);
            // Removed at once, so each snapshot writes new files and leaves nothing in the folder.
            std::filesystem::remove(file);
            const HBAISCSIPORTAL p = portal(h);
            // The dump holds flash records only, so the running versions are added here. The
            // leading std::string makes the plus signs join text; two character arrays cannot be
            // added.
            all += std::string(p.FWVersion) + "|" + p.OptRomVersion + "|" + flashVersions(h);
        }
        return all;
    }
};

struct AdapterCase {
    const char *name;
    uint32_t instance;  // the port flashed
    uint32_t sibling;   // the other port of its adapter
    uint32_t other;     // a port of the other adapter
    const char *model;
};

// Runs each test once per row of kAdapters; the tests use the row's port numbers and model and
// assume no particular adapter.
class FlashEachAdapterTest : public FlashUpdateTest,
                             public ::testing::WithParamInterface<AdapterCase> {};

TEST_P(FlashEachAdapterTest, FirmwareIsInFlashAtOnceAndRunsFromTheNextReset) {
    const AdapterCase &c = GetParam();
    const XRMGT_HANDLE h = open(c.instance);
    // Taken before the update, as the value both ports must still report until the reset.
    const std::string runningBefore = portal(h).FWVersion;
    const std::string otherBefore = flashVersions(open(c.other));
    const std::string file =
        makeImage("fw.img", xrmtest::imageContents(ImageKind::Firmware, c.model, "9.8.7.6"));

    ASSERT_EQ(XRUpdateiSCSIFWv2(h, file.c_str(), XRM_FLASH_OPTION_FIRMWARE, noteProgress), XRMGT_NONE)
        << xrmtest::statusAndText(XRMGT_NONE);
    // The exact order is checked: the image is verified before anything is erased, and DONE comes
    // last.
    EXPECT_EQ(gProgress, (std::vector<uint32_t>{XRM_FLASH_MSG_START, XRM_FLASH_MSG_VERIFYING,
                                                XRM_FLASH_MSG_ERASING, XRM_FLASH_MSG_WRITING,
                                                XRM_FLASH_MSG_DONE}));
    // Equal sizes mean that the library had a text for each code it reported.
    EXPECT_EQ(gProgressTexts.size(), gProgress.size());

    // Flash is per physical adapter: both ports see the new image at once,
    // the other adapter nothing; a new process sees it too.
    restartProcess();
    // Handles are opened again because the process was restarted. The sibling is checked like the
    // flashed port, although the update never named it.
    for (uint32_t instance : {c.instance, c.sibling}) {
        const XRMGT_HANDLE port = open(instance);
        // rfind with position 0 looks only at the start of the text, so this is a test for the
        // prefix.
        EXPECT_EQ(flashVersions(port).rfind("FW 9.8.7.6, Boot ", 0), 0u) << flashVersions(port);
        EXPECT_STREQ(firmware(port).Version2, "9.8.7.6");
        EXPECT_EQ(std::string(firmware(port).Version), runningBefore) << "runs the old one";
        EXPECT_EQ(std::string(portal(port).FWVersion), runningBefore);
    }
    EXPECT_EQ(flashVersions(open(c.other)), otherBefore);

    // The reset starts it on both ports.
    reset(open(c.sibling));
    restartProcess();
    for (uint32_t instance : {c.instance, c.sibling}) {
        const XRMGT_HANDLE port = open(instance);
        EXPECT_STREQ(portal(port).FWVersion, "9.8.7.6");
        EXPECT_STREQ(firmware(port).Version, "9.8.7.6");
    }
    // The other adapter was neither flashed nor reset and must not run the new version.
    EXPECT_NE(std::string(portal(open(c.other)).FWVersion), "9.8.7.6");
}

TEST_P(FlashEachAdapterTest, BootCodeReplacesBothPortsImageAndKeepsTheirSettings) {
    const AdapterCase &c = GetParam();
    const XRMGT_HANDLE h = open(c.instance);
    // One record holds both the user's boot settings and the description of the image, so the
    // update has to change the version fields and leave the others alone.
    BOOTCODEDATA settings = bootcode(h);
    settings.PriID = 0x80 | 3;
    settings.PriLUN[0] = 9;
    // Written to the flashed port only; the end of the test reads the settings back from that
    // port.
    ASSERT_EQ(XRSetBootcodeInfo(h, &settings), XRMGT_NONE);
    image::ImageContents contents = xrmtest::imageContents(ImageKind::BootCode, c.model, "5.07.0001");
    contents.bootKind = 3;  // UEFI
    const std::string file = makeImage("boot.img", contents);

    ASSERT_EQ(XRUpdateiSCSIFWv2(h, file.c_str(), XRM_FLASH_OPTION_BOOT_CODE, nullptr), XRMGT_NONE);
    restartProcess();
    for (uint32_t instance : {c.instance, c.sibling}) {
        const XRMGT_HANDLE port = open(instance);
        const BOOTCODEDATA boot = bootcode(port);
        // "5.07.0001" is split into 5 and 7 for the record, while VersionString keeps the full
        // text.
        EXPECT_EQ(v(boot.MajorVer), 5);
        EXPECT_EQ(v(boot.MinorVer), 7);
        EXPECT_STREQ(boot.VersionString, "5.07.0001");
        // Takes over the boot-code kind of the image. Kind 3 also decides that the version appears
        // as the EFI one and the BIOS one stays empty.
        EXPECT_EQ(v(boot.BootcodeValid), 3);
        XRMGT_BOOT_VERSIONS versions{};
        ASSERT_EQ(XRGetiSCSIBootVersions(port, &versions), XRMGT_NONE);
        // The minor number is written with two digits, so 5 and 7 give "5.07" and not "5.7".
        EXPECT_STREQ(versions.EFIVersion, "5.07");
        EXPECT_STREQ(versions.BIOSVersion, "");
        EXPECT_NE(flashVersions(port).find(", Boot 5.07, "), std::string::npos) << flashVersions(port);
    }
    const BOOTCODEDATA kept = bootcode(open(c.instance));
    EXPECT_EQ(v(kept.PriID), 0x80 | 3);
    EXPECT_EQ(kept.PriLUN[0], 9);
}

TEST_P(FlashEachAdapterTest, OptionRomIsInFlashAtOnceAndReportedFromTheNextReset) {
    const AdapterCase &c = GetParam();
    const XRMGT_HANDLE h = open(c.instance);
    const std::string before = portal(h).OptRomVersion;
    const std::string file =
        makeImage("rom.img", xrmtest::imageContents(ImageKind::OptionRom, c.model, "7.77"));
    ASSERT_EQ(XRUpdateiSCSIFWv2(h, file.c_str(), XRM_FLASH_OPTION_OPTION_ROM, nullptr), XRMGT_NONE);
    // Read through the sibling, as the option ROM too belongs to the adapter and not to one port.
    const std::string versions = flashVersions(open(c.sibling));
    EXPECT_TRUE(versions.ends_with(", ROM 7.77")) << versions;
    // The port goes on reporting the old version, while the flash line already ends in 7.77.
    EXPECT_EQ(std::string(portal(h).OptRomVersion), before);
    reset(h);
    EXPECT_STREQ(portal(open(c.sibling)).OptRomVersion, "7.77");
}

// The first row flashes the first port of its adapter, the second row the second port, so neither
// position is favoured.
const AdapterCase kAdapters[] = {
    {"Adapter7330", 0, 1, 2, "7330"},
    {"AdapterK7Q", 3, 2, 0, "K7Q"},
};
// The names become part of the test names, where GoogleTest allows only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Adapters, FlashEachAdapterTest, ::testing::ValuesIn(kAdapters),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(FlashUpdateTest, ALaterGenerationImageOfThe7320FitsThe7330) {
    image::ImageContents contents = xrmtest::imageContents(ImageKind::Firmware, "7320", "3.5.0.1");
    contents.generation = 3;
    const std::string fits = makeImage("gen3.img", contents);
    // Only the generation and the version differ from the image before. The model number alone
    // would not tell the two apart.
    contents.generation = 2;
    contents.version = "2.9.0.1";
    const std::string old = makeImage("gen2.img", contents);
    const XRMGT_HANDLE h = open(0);
    // The refused image is tried first, so the successful update after it also shows that a
    // refusal does not block the next attempt.
    EXPECT_EQ(XRUpdateiSCSIFWv2(h, old.c_str(), XRM_FLASH_OPTION_FIRMWARE, nullptr),
              XRMGT_VRFU_STATUS_INCORRECT_CHIP_VERSION);
    EXPECT_EQ(XRUpdateiSCSIFWv2(h, fits.c_str(), XRM_FLASH_OPTION_FIRMWARE, nullptr), XRMGT_NONE);
    EXPECT_STREQ(firmware(h).Version2, "3.5.0.1");
}

TEST_F(FlashUpdateTest, ARefusedImageChangesNothing) {
    const image::ImageContents firmwareContents = xrmtest::imageContents(ImageKind::Firmware, "7330", "9.0.0.1");
    const std::vector<uint8_t> good = xrmtest::imageBytes(firmwareContents);
    const std::vector<uint8_t> boot =
        xrmtest::imageBytes(xrmtest::imageContents(ImageKind::BootCode, "7330", "9.01"));
    struct Case {
        const char *name;
        // A function and not a path, so each file is made only when its case runs.
        std::function<std::string()> file;
        uint16_t options;
        XRMGT_STATUS status;
    };
    // Takes the bytes by value: the damage hits the copy, and the sound image stays usable for
    // later cases.
    auto bytesFile = [this](const char *name, std::vector<uint8_t> bytes,
                            const std::function<void(std::vector<uint8_t> &)> &damage) {
        damage(bytes);
        return xrmtest::writeBytes(dir_ / name, bytes);
    };
    // For the cases where the image itself is sound and only the region, or the lack of any bytes,
    // is wrong.
    const auto none = [](std::vector<uint8_t> &) {};
    // The status depends on what is wrong and on where it was to go. A damaged payload gives one
    // status for firmware and another for boot code. A sound image for the wrong region gives
    // XRMGT_WRONG_BOOT_IMAGE_TYPE when the boot-code region was chosen and XRMGT_WRONG_IMAGE_TYPE
    // for the other two.
    const Case cases[] = {
        {"wrong model",
         [&] { return makeImage("k7q.img", xrmtest::imageContents(ImageKind::Firmware, "K7Q", "9.0.0.1")); },
         XRM_FLASH_OPTION_FIRMWARE, XRMGT_VRFU_STATUS_INCORRECT_CHIP_VERSION},
        {"first-generation image",
         [&] { return makeImage("7300.img", xrmtest::imageContents(ImageKind::Firmware, "7300", "9.0.0.1")); },
         XRM_FLASH_OPTION_FIRMWARE, XRMGT_VRFU_STATUS_INCORRECT_CHIP_VERSION},
        {"truncated",
         [&] { return bytesFile("cut.img", good, [](std::vector<uint8_t> &b) { b.resize(b.size() - 10); }); },
         XRM_FLASH_OPTION_FIRMWARE, XRMGT_VRFU_STATUS_INCORRECT_FLASH_IMAGE},
        {"header only",
         [&] { return bytesFile("head.img", good, [](std::vector<uint8_t> &b) { b.resize(64); }); },
         XRM_FLASH_OPTION_FIRMWARE, XRMGT_VRFU_STATUS_INCORRECT_FLASH_IMAGE},
        {"bad CRC",
         [&] { return bytesFile("crc.img", good, [](std::vector<uint8_t> &b) { b[100] ^= 0x10; }); },
         XRM_FLASH_OPTION_FIRMWARE, XRMGT_VRFU_STATUS_FLASH_INVALID_DATA_SIGNATURE},
        {"bad boot-code CRC",
         [&] { return bytesFile("bootcrc.img", boot, [](std::vector<uint8_t> &b) { b.back() ^= 1; }); },
         XRM_FLASH_OPTION_BOOT_CODE, XRMGT_BAD_BOOTCODE_CHECKSUM},
        {"bad magic",
         [&] { return bytesFile("magic.img", good, [](std::vector<uint8_t> &b) { b[3] = 'x'; }); },
         XRM_FLASH_OPTION_FIRMWARE, XRMGT_VRFU_STATUS_ILT_SIGNATURE_MISMATCH},
        {"damaged header",
         [&] { return bytesFile("header.img", good, [](std::vector<uint8_t> &b) { b[17] ^= 1; }); },
         XRM_FLASH_OPTION_FIRMWARE, XRMGT_VRFU_STATUS_ILT_SIGNATURE_MISMATCH},
        {"boot code into the firmware region", [&] { return bytesFile("b.img", boot, none); },
         XRM_FLASH_OPTION_FIRMWARE, XRMGT_WRONG_IMAGE_TYPE},
        {"firmware into the boot-code region", [&] { return bytesFile("f.img", good, none); },
         XRM_FLASH_OPTION_BOOT_CODE, XRMGT_WRONG_BOOT_IMAGE_TYPE},
        {"firmware into the option-ROM region", [&] { return bytesFile("r.img", good, none); },
         XRM_FLASH_OPTION_OPTION_ROM, XRMGT_WRONG_IMAGE_TYPE},
        {"boot code with an unnumbered version",
         [&] {
             // "beta" is a version the writer accepts, but it gives no major and minor number for
             // the boot record, so the update has to refuse it before it writes.
             return makeImage("bootv.img", xrmtest::imageContents(ImageKind::BootCode, "7330", "beta"));
         },
         XRM_FLASH_OPTION_BOOT_CODE, XRMGT_VRFU_STATUS_INCORRECT_FLASH_IMAGE},
        {"unknown region", [&] { return bytesFile("o.img", good, none); }, 5, XRMGT_INVALID_PARAMETER},
        {"empty", [&] { return bytesFile("empty.img", {}, none); }, XRM_FLASH_OPTION_FIRMWARE,
         XRMGT_VRFU_STATUS_INCORRECT_FLASH_IMAGE},
        {"directory", [&] { return dir_.string(); }, XRM_FLASH_OPTION_FIRMWARE, XRMGT_BAD_FILENAME},
        {"missing", [&] { return (dir_ / "nothing.img").string(); }, XRM_FLASH_OPTION_FIRMWARE,
         XRMGT_BAD_FILENAME},
    };
    const std::string before = everything();
    // Makes sure that the snapshot really contains the versions. If it were empty, the comparisons
    // in the loop would hold without proving anything.
    ASSERT_NE(before.find("FW 3.0.1.40"), std::string::npos) << "the factory firmware";
    for (const Case &c : cases) {
        const std::string file = c.file();
        gProgress.clear();
        const XRMGT_HANDLE h = open(0);
        const XRMGT_STATUS status = XRUpdateiSCSIFWv2(h, file.c_str(), c.options, noteProgress);
        EXPECT_EQ(status, c.status) << c.name << ": " << xrmtest::statusAndText(status);
        // Only the start and the failure are reported. ERASING or WRITING in the list would mean
        // that the update had touched the flash before it was done checking.
        EXPECT_EQ(gProgress, (std::vector<uint32_t>{XRM_FLASH_MSG_START, XRM_FLASH_MSG_FAILED}))
            << c.name;
        // Region 5 is refused as a parameter, so the text is not expected to name a file.
        if (c.options != 5) {
            EXPECT_NE(std::string(XRGetErrorStringiSCSI(status)).find(file), std::string::npos)
                << c.name << ": the text names the file: " << XRGetErrorStringiSCSI(status);
        }
        // The snapshot is taken after a restart, so it shows what is stored and not what the last
        // call left in memory.
        restartProcess();
        EXPECT_EQ(everything(), before) << c.name;
    }
}

TEST_F(FlashUpdateTest, AnAdapterWithoutFlashUpdatesRefusesEveryImage) {
    xrm::control::useHostText(R"({"adapters": [{"family": "7330", "flashUpdate": false}]})");
    // The image fits the 7330, so the adapter's flashUpdate setting is the only reason left for
    // the refusal.
    const std::string file =
        makeImage("fw.img", xrmtest::imageContents(ImageKind::Firmware, "7330", "9.0.0.1"));
    const XRMGT_HANDLE h = open(0);
    const std::string before = flashVersions(h);
    EXPECT_EQ(XRUpdateiSCSIFWv2(h, file.c_str(), XRM_FLASH_OPTION_FIRMWARE, nullptr),
              XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
    EXPECT_EQ(flashVersions(h), before);
}

TEST_F(FlashUpdateTest, TheImageModelIsReadWithoutADevice) {
    image::ImageContents contents = xrmtest::imageContents(ImageKind::Firmware, "7320", "3.1.0.9");
    contents.generation = 3;
    const std::string file = makeImage("fw.img", contents);
    XRMGT_IMAGE_INFO info;
    // A pattern other than zero: a field the call failed to fill would show up as 0x5A bytes and
    // not pass for an empty value.
    std::memset(&info, 0x5A, sizeof info);
    ASSERT_EQ(XRGetImageModel(XRMGT_NO_DEVICE_HANDLE, file.c_str(), &info), XRMGT_NONE);
    EXPECT_EQ(v(info.Model), XRM_MODEL_7320);
    // Exactly two characters are compared, so the check does not depend on a terminator after
    // them.
    EXPECT_EQ(std::string(info.Generation, 2), "03");
    EXPECT_EQ(info.Kind, XRM_IMAGE_KIND_FIRMWARE);
    EXPECT_STREQ(info.Version, "3.1.0.9");
    // The payload size the helper uses when a test names none.
    EXPECT_EQ(v(info.PayloadLength), 512u);

    std::vector<uint8_t> damaged = xrmtest::imageBytes(contents);
    // One byte short. This call reports it as the wrong image type, where the update call reports
    // a truncated file as an incorrect flash image.
    damaged.pop_back();
    const std::string cut = xrmtest::writeBytes(dir_ / "cut.img", damaged);
    struct Case {
        const char *name;
        XRMGT_HANDLE handle;
        std::string file;
        XRMGT_STATUS status;
    };
    // The last row has a sound file, so the handle alone causes the refusal: the call accepts
    // XRMGT_NO_DEVICE_HANDLE and not the handle of an open port.
    const Case cases[] = {
        {"missing", XRMGT_NO_DEVICE_HANDLE, (dir_ / "none.img").string(), XRMGT_BAD_FILENAME},
        {"directory", XRMGT_NO_DEVICE_HANDLE, dir_.string(), XRMGT_BAD_FILENAME},
        {"damaged", XRMGT_NO_DEVICE_HANDLE, cut, XRMGT_WRONG_IMAGE_TYPE},
        {"a device handle", open(0), file, XRMGT_INVALID_HANDLE},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(XRGetImageModel(c.handle, c.file.c_str(), &info), c.status) << c.name;
    }
}

}  // namespace
