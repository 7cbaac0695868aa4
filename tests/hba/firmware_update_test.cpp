// The port model's flash routine against the software adapter: what reaches
// the adapter's flash, the texts and statuses of refused images and failed
// updates, the retry loop (waits recorded, not slept) and the result texts.
#include "hba/firmware_update.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/trace.h"
#include "hba/port_table.h"
#include "hba/save_reset_fixture.h"
#include "narl/narl.h"
#include "support/flash_images.h"
#include "xrm/xrm.h"
#include "xrm/xrm_control.h"

namespace {

using testsupport::FlashImageKind;
using testsupport::portVersions;

// Drives HBA_FirmwareUpd against the software adapter and looks at four things: the returned
// status, the captured text, the versions and images in the adapter's flash, and the waits that
// were requested. Tests write an image file into the fixture's folder, start the update on port 0
// and compare the flash afterwards. Discovery has to come before the update, because an empty slot
// is refused. Two tables feed the parameterized tests, one of images that must be refused and one
// of faults injected under the retry loop. The helpers are public because the table's lambdas,
// which are not members, call them.
class FirmwareUpdateTest : public savetest::SaveResetTest {
public:
    std::string folder() const { return dir_; }
    std::string image(const std::string &name, FlashImageKind kind, const std::string &model,
                      const std::string &version) {
        return testsupport::writeFlashImage(dir_, name, kind, model, version);
    }
    std::string bytesFile(const std::string &name, const std::vector<uint8_t> &bytes) {
        return testsupport::writeFlashImage(dir_, name, bytes);
    }
    // Lines of level 400 (the attempts, the code names) are captured too.
    static void captureEntryLines() { savetest::config().traceLevel.value = TRACE_ENTRY; }
    // The search resumes one character after each hit, so overlapping matches count too. An empty
    // text would match at every position, which is why the retry test leaves out an empty final
    // text.
    size_t count(const std::string &text) const {
        size_t found = 0;
        for (size_t at = capture_.text().find(text); at != std::string::npos;
             at = capture_.text().find(text, at + 1))
            ++found;
        return found;
    }
};

// Ties each status code to the sentence given to the user and to the name written to the trace.
// Several codes share one sentence, so only the trace name tells them apart.
TEST_F(FirmwareUpdateTest, TheResultTextsFollowTheirCodes) {
    captureEntryLines();
    struct Row {
        uint32_t code;
        const char *name;
        const char *text;
    };
    const char *incorrect = "Unable to complete flash update. Incorrect flash image for this adapter.";
    const char *unexpected =
        "Unexpected VRFU error occurred. Please see trace message for more details.";
    const char *cardVersion = "Unable to complete flash update. Card version does not match.";
    const char *signature = "Unable to complete flash update. Incorrect Signature.";
    // The VRFU codes are written as numbers and their names as strings, so the table does not
    // depend on the constants it is meant to check.
    const Row rows[] = {
        {XRMGT_NONE, "XRMGT_NONE", "Successfully updated flash (Boot & Firmware images)."},
        {0x20000110, "XRMGT_VRFU_STATUS_FAIL", incorrect},
        {0x20000111, "XRMGT_VRFU_STATUS_UNKNOWN_DEVICE", unexpected},
        {0x20000112, "XRMGT_VRFU_STATUS_UNKNOWN_CHIP", cardVersion},
        {0x20000113, "XRMGT_VRFU_STATUS_MALLOC_ERROR", unexpected},
        {0x20000114, "XRMGT_VRFU_STATUS_INCORRECT_FLASH_IMAGE", incorrect},
        {0x20000115, "XRMGT_VRFU_STATUS_ILT_SIGNATURE_MISMATCH", signature},
        {0x20000116, "XRMGT_VRFU_STATUS_FLASH_INVALID_DATA_SIGNATURE", signature},
        {0x20000119, "XRMGT_VRFU_STATUS_ERROR_UPDATE_BOOT_CODE",
         "Unable to complete flash update. Error Update Boot Code."},
        {0x20000121, "XRMGT_VRFU_STATUS_UPDATED_NOT_ACTIVATED", incorrect},
        {0x20000122, "XRMGT_VRFU_STATUS_CORRUPTED_VPD",
         "Unable to complete flash update. Corrupted VPD."},
        {0x20000134, "XRMGT_VRFU_STATUS_CORRUPT_ILT", incorrect},
        {0x20000135, "XRMGT_VRFU_STATUS_INCORRECT_CHIP_VERSION", cardVersion},
        // Codes between the named ones and around the range are unknown.
        {0x2000011A, nullptr, "Unknown Error"},
        {0x20000136, nullptr, "Unknown Error"},
        {XRMGT_BAD_FILENAME, nullptr, "Unknown Error"},
    };
    for (const Row &row : rows) {
        // Without this, a name traced for an earlier row could satisfy the check of a later one.
        capture_.clear();
        EXPECT_STREQ(hba_GetiSCSIFlashUpdateStatusDescription(row.code), row.text) << row.code;
        if (row.name != nullptr) {
            // The newline ends the match, so a longer name that merely begins with the expected
            // one does not pass.
            EXPECT_TRUE(printed(std::string("returncode=") + row.name + "\n")) << capture_.text();
        }
    }
    capture_.clear();
    hba_GetiSCSIFlashUpdateStatusDescription(XRMGT_NONE);
    EXPECT_TRUE(printed("iXRMAPI XRUpdateiSCSIFW returns Success. returncode=XRMGT_NONE\n"));
}

// Ports 0 and 1 share one flash, so an update through port 0 shows on both. The new version is
// only stored: the running version stays as it was, and the update itself resets nothing.
TEST_F(FirmwareUpdateTest, AnImageGoesIntoTheFlashOfBothPortsAndRunsOnlyAfterAReset) {
    discover();
    captureEntryLines();
    // Read before the update, so that the loop below can tell a stored image from a running one.
    // The value of port 0 serves for port 1 as well, since both run the same firmware.
    const std::string running = portVersions(0).runningFirmware;
    const std::string file = image("fw.img", FlashImageKind::Firmware, "7330", "3.00.44");

    // The last argument chooses the way of working: 0 makes a single attempt with its own result
    // text, 1 turns on the retry loop that FlashRetryTest covers.
    EXPECT_EQ(HBA_FirmwareUpd(0, file.c_str(), XRM_FLASH_OPTION_FIRMWARE, "Firmware", 0),
              NARL_STATUS_SUCCESS);
    EXPECT_TRUE(printed("inst 0 Update of Firmware\n"));
    EXPECT_TRUE(printed("Successfully updated image.\n"));
    EXPECT_TRUE(printed("NOTE: (inst 0) Download completed successfully.\nDownload of Firmware on "
                        "this multi-port HBA\nis required only once, NOT for each port.\n"));
    for (uint32_t inst : {0u, 1u}) {
        EXPECT_EQ(portVersions(inst).flashFirmware, "3.00.44");
        EXPECT_EQ(portVersions(inst).runningFirmware, running) << "runs from the next reset";
    }
    // Port 2 keeps its version, which shows that the write stayed within the adapter of ports 0
    // and 1.
    EXPECT_NE(portVersions(2).flashFirmware, "3.00.44");
    EXPECT_FALSE(log_.has("XRResetHBA"));
}

// The note about needing only one download makes sense when several ports share the flash, so an
// adapter with one port must finish without it.
TEST_F(FirmwareUpdateTest, AOnePortAdapterGetsNoNote) {
    discover(savetest::kHost7300);
    const std::string file = image("fw.img", FlashImageKind::Firmware, "7300", "3.00.45");
    EXPECT_EQ(HBA_FirmwareUpd(0, file.c_str(), XRM_FLASH_OPTION_FIRMWARE, "Firmware", 0), 0u);
    EXPECT_EQ(portVersions(0).flashFirmware, "3.00.45");
    EXPECT_FALSE(printed("NOTE:")) << "a one-port adapter";
}

TEST_F(FirmwareUpdateTest, WithoutARegionNameThereIsNoNote) {
    discover();
    const std::string second = image("fw2.img", FlashImageKind::Firmware, "7330", "3.00.46");
    // The note names the region that was downloaded. With a null name it is left out even on this
    // two-port adapter, while the update and its success text stay the same.
    EXPECT_EQ(HBA_FirmwareUpd(0, second.c_str(), XRM_FLASH_OPTION_FIRMWARE, nullptr, 0), 0u);
    EXPECT_FALSE(printed("NOTE:"));
    EXPECT_TRUE(printed("Successfully updated image.\n"));
}

// One image or request that must be refused. The file is given as a function and not as a path,
// because the folder exists only once the fixture has been built; the test calls it with itself as
// the argument.
struct RefusedImage {
    const char *name;
    std::function<std::string(FirmwareUpdateTest &)> file;
    uint16_t options;
    uint32_t status;
    std::vector<std::string> texts;
};

class RefusedImageTest : public FirmwareUpdateTest,
                         public ::testing::WithParamInterface<RefusedImage> {};

TEST_P(RefusedImageTest, ChangesNothingAndSaysWhy) {
    const RefusedImage &c = GetParam();
    discover();
    const std::string file = c.file(*this);
    // Joins the images of both ports into one string taken after discovery, so a change on either
    // port, even a partial write, makes the comparison at the end fail.
    const std::string before = portVersions(0).flashImages + portVersions(1).flashImages;
    EXPECT_EQ(HBA_FirmwareUpd(0, file.c_str(), c.options, "Firmware", 0), c.status);
    for (const std::string &text : c.texts) EXPECT_TRUE(printed(text)) << text << capture_.text();
    EXPECT_FALSE(printed("Successfully updated image."));
    EXPECT_EQ(portVersions(0).flashImages + portVersions(1).flashImages, before);
}

// A valid image for the adapter's own model. The cases that start from it differ by their damage
// alone, so the refusal cannot come from a wrong model.
std::vector<uint8_t> goodFirmware() {
    return testsupport::flashImageBytes(FlashImageKind::Firmware, "7330", "3.00.50");
}

// The cases cover a wrong model, a wrong kind, damaged or unreadable files and an unknown region.
// All but the last end in the general update error; the last sends a matching image with option 7
// and gets a status of its own.
const RefusedImage kRefusedImages[] = {
    {"AnotherModelsImage",
     [](FirmwareUpdateTest &t) { return t.image("k7q.img", FlashImageKind::Firmware, "K7Q", "9.1"); },
     XRM_FLASH_OPTION_FIRMWARE, NARL_STATUS_CORE_ERR_FWUPD,
     {"Unable to complete flash update: Incorrect flash image for this adapter, card version does "
      "not match.\n",
      "inst 0 Unable to complete flash update: Incorrect flash image for this adapter, card "
      "version does not match.\n"}},
    {"EmptyFile", [](FirmwareUpdateTest &t) { return t.bytesFile("empty.img", {}); },
     XRM_FLASH_OPTION_FIRMWARE, NARL_STATUS_CORE_ERR_FWUPD,
     {"Unable to complete flash update: Suspected flash image for this adapter. (",
      "inst 0 Unable to complete flash update. Incorrect flash image for this adapter.\n"}},
    {"CutShort",
     [](FirmwareUpdateTest &t) {
         std::vector<uint8_t> bytes = goodFirmware();
         // Keeps the first half only. A file that is too short is reported as a suspected image,
         // as the empty file is, and not as a bad signature.
         bytes.resize(bytes.size() / 2);
         return t.bytesFile("short.img", bytes);
     },
     XRM_FLASH_OPTION_FIRMWARE, NARL_STATUS_CORE_ERR_FWUPD,
     {"Unable to complete flash update: Suspected flash image for this adapter. ("}},
    {"DamagedPayload",
     [](FirmwareUpdateTest &t) {
         std::vector<uint8_t> bytes = goodFirmware();
         // Flips all eight bits of the last byte, for example 0x5A to 0xA5, so the byte is certain
         // to change. The length stays right, and the refusal is about the signature.
         bytes.back() ^= 0xFF;
         return t.bytesFile("damaged.img", bytes);
     },
     XRM_FLASH_OPTION_FIRMWARE, NARL_STATUS_CORE_ERR_FWUPD,
     {"Failed to update image. (", "inst 0 Unable to complete flash update. Incorrect Signature.\n"}},
    {"NotAnImage",
     [](FirmwareUpdateTest &t) {
         // Round brackets are needed here: they ask for 4096 copies of 'x', where braces would
         // list two elements.
         return t.bytesFile("text.img", std::vector<uint8_t>(4096, 'x'));
     },
     XRM_FLASH_OPTION_FIRMWARE, NARL_STATUS_CORE_ERR_FWUPD, {"Failed to update image. ("}},
    {"MissingFile", [](FirmwareUpdateTest &t) { return (t.folder() + "/none.img"); },
     XRM_FLASH_OPTION_FIRMWARE, NARL_STATUS_CORE_ERR_FWUPD,
     {"Failed to update image. (",
      "HBA insttance 0 Call XRUpdateiSCSIFW (else) CORE_ERR_FWUPD\n"}},
    {"Folder",
     [](FirmwareUpdateTest &t) {
         // The path exists but is a directory, so it gets past a mere existence check; the outcome
         // is still the general failure, as for a missing file.
         std::filesystem::create_directory(t.folder() + "/folder.img");
         return t.folder() + "/folder.img";
     },
     XRM_FLASH_OPTION_FIRMWARE, NARL_STATUS_CORE_ERR_FWUPD,
     {"HBA insttance 0 Call XRUpdateiSCSIFW (else) CORE_ERR_FWUPD\n"}},
    {"ImageOfAnotherKind",
     [](FirmwareUpdateTest &t) { return t.image("rom.img", FlashImageKind::OptionRom, "7330", "7.1"); },
     XRM_FLASH_OPTION_FIRMWARE, NARL_STATUS_CORE_ERR_FWUPD, {"Failed to update image. ("}},
    {"UnknownRegion",
     [](FirmwareUpdateTest &t) { return t.image("fw.img", FlashImageKind::Firmware, "7330", "3.1"); },
     7, NARL_STATUS_CORE_ERR_WRONG_FW_IMAGE,
     {"inst 0 Call XRUpdateiSCSIFW XRMGT_INVALID_PARAMETER CORE_ERR_WRONG_FW_IMAGE\n"}},
};
// The name of each row becomes part of the test name, so it has to be unique and may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Images, RefusedImageTest, ::testing::ValuesIn(kRefusedImages),
                         [](const auto &row) { return std::string(row.param.name); });

// A null name, an empty name and an empty slot are turned away before any library call. The null
// case asks for retries, yet no wait may be recorded, so the refusal comes before the loop.
TEST_F(FirmwareUpdateTest, NoFileNameOrAnEmptySlotNeverReachTheLibrary) {
    discover();
    EXPECT_EQ(HBA_FirmwareUpd(0, nullptr, XRM_FLASH_OPTION_FIRMWARE, "Firmware", 1),
              NARL_STATUS_CORE_ERR_INVFILE);
    EXPECT_EQ(HBA_FirmwareUpd(0, "", XRM_FLASH_OPTION_FIRMWARE, "Firmware", 0),
              NARL_STATUS_CORE_ERR_INVFILE);
    // A proper image, so the empty slot is the only possible reason for the refusal below.
    const std::string file = image("fw.img", FlashImageKind::Firmware, "7330", "3.00.51");
    EXPECT_EQ(HBA_FirmwareUpd(9, file.c_str(), XRM_FLASH_OPTION_FIRMWARE, "Firmware", 0),
              NARL_STATUS_CORE_ERR_NO_HBA);
    EXPECT_FALSE(log_.has("XRUpdateiSCSIFWv2"));
    EXPECT_TRUE(sleeps_.requests().empty());
}

// One run of the retry loop. The number of attempt lines also fixes the number of waits, which is
// one less because there is no wait after the last attempt.
struct RetryCase {
    const char *name;
    XRMGT_STATUS fault;
    int failures;          // failing attempts before the library is let through
    uint32_t status;
    int attemptLines;
    std::string finalText;  // "" for none
};

class FlashRetryTest : public FirmwareUpdateTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(FlashRetryTest, TriesFiveTimesHalfASecondApart) {
    const RetryCase &c = GetParam();
    discover();
    captureEntryLines();
    const std::string file = image("fw.img", FlashImageKind::Firmware, "7330", "3.00.60");
    // The fault applies to slot 0 for the given number of calls: 4 let the fifth attempt through,
    // and 5 use up the whole loop. With 0 no fault is set, and the first attempt reaches the
    // adapter.
    if (c.failures > 0) xrm::control::injectFault("XRUpdateiSCSIFWv2", 0, c.fault, c.failures);

    EXPECT_EQ(HBA_FirmwareUpd(0, file.c_str(), XRM_FLASH_OPTION_FIRMWARE, "Firmware", 1), c.status);
    // The version suffix and the opening bracket restrict the count to attempt lines; the final
    // messages name the call without them.
    EXPECT_EQ(count("inst 0 Call XRUpdateiSCSIFWv2 ("), static_cast<size_t>(c.attemptLines))
        << capture_.text();
    char last[96];
    // Builds the line of the last attempt. Four failures and a success give "(5 of 5) xrret=0x0",
    // an immediate success "(1 of 5) xrret=0x0", and five flash failures "(5 of 5)
    // xrret=0x20000110".
    std::snprintf(last, sizeof last, "inst 0 Call XRUpdateiSCSIFWv2 (%d of 5) xrret=0x%x\n",
                  c.attemptLines, c.status == 0 ? 0u : static_cast<uint32_t>(c.fault));
    EXPECT_TRUE(printed(last)) << last << capture_.text();
    // Five attempts expect four waits of 500; a success at once expects an empty list.
    EXPECT_EQ(sleeps_.requests(), std::vector<uint64_t>(c.attemptLines - 1, 500));
    if (!c.finalText.empty()) {
        // Exactly once means that the closing text belongs to the whole loop and is not repeated
        // for each failed attempt.
        EXPECT_EQ(count(c.finalText), 1u) << capture_.text();
    }
    // The attempts' own texts are the retry lines, not the one-attempt ones.
    EXPECT_FALSE(printed("Failed to update image."));
    // Works in both directions: the new version must be in the flash after a success and must not
    // be there after a failure. Port 1 is read although port 0 was updated, so the shared flash is
    // covered too.
    EXPECT_EQ(portVersions(1).flashFirmware == "3.00.60", c.status == NARL_STATUS_SUCCESS);
}

// When all five attempts fail, the last fault decides the status and the text. The boot code
// checksum has its own status; the other faults end in the general update error and differ in
// their text only.
const RetryCase kRetryCases[] = {
    {"FourFailuresThenSuccess", XRMGT_VRFU_STATUS_FAIL, 4, NARL_STATUS_SUCCESS, 5,
     "NOTE: (inst 0) Download completed successfully.\n"},
    {"SuccessAtOnce", XRMGT_VRFU_STATUS_FAIL, 0, NARL_STATUS_SUCCESS, 1, ""},
    {"FiveFlashFailures", XRMGT_VRFU_STATUS_FAIL, 5, NARL_STATUS_CORE_ERR_FWUPD, 5,
     "inst 0 Unable to complete flash update. Incorrect flash image for this adapter.\n"},
    {"BootCodeChecksum", XRMGT_BAD_BOOTCODE_CHECKSUM, 5,
     NARL_STATUS_CORE_ERR_BOOTCODE_CHECKSUM_FAILURE, 5,
     "inst 0 Call XRUpdateiSCSIFW XRMGT_BAD_BOOTCODE_CHECKSUM\n"},
    {"NotForThisModel", XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL, 5, NARL_STATUS_CORE_ERR_FWUPD, 5,
     "Flash update is not supported for this adapter model - "},
    {"CardVersion", XRMGT_VRFU_STATUS_INCORRECT_CHIP_VERSION, 5, NARL_STATUS_CORE_ERR_FWUPD, 5,
     "Unable to complete flash update: Incorrect flash image for this adapter, card version does "
     "not match.\n"},
    {"AnyOtherFailure", XRMGT_FAILED, 5, NARL_STATUS_CORE_ERR_FWUPD, 5,
     "HBA insttance 0 Call XRUpdateiSCSIFW (else) CORE_ERR_FWUPD\n"},
};
INSTANTIATE_TEST_SUITE_P(Faults, FlashRetryTest, ::testing::ValuesIn(kRetryCases),
                         [](const auto &row) { return std::string(row.param.name); });

}  // namespace
