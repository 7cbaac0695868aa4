// The flash front ends against the software adapter: the firmware update of
// the current port with its reset decision (-RESNORES, the reset question,
// boot from the adapter), refused image files, the ROM update, the flashing
// tool's variant, the update of every fitting adapter, and the boot-code
// image with its erase after a failed checksum.
#include "settings/flash_front_ends.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/option_table.h"
#include "core/session_modes.h"
#include "framework/menu_engine.h"
#include "framework/param_table.h"
#include "hba/discovery.h"
#include "hba/port_table.h"
#include "hba/save_reset.h"
#include "hba/save_reset_fixture.h"
#include "narl/narl.h"
#include "settings/boot_settings.h"
#include "support/flash_images.h"
#include "xrm/xrm.h"
#include "xrm/xrm_control.h"

namespace {

using testsupport::FlashImageKind;
using testsupport::portVersions;

// These texts are checked both for presence and for absence, so a change of wording in the front
// ends has to be made here too, or a check that a line was not printed would pass for the wrong
// reason.
constexpr char kResetQuestion[] = "Activate flash update when update complete (card reset) [Yes]?";
constexpr char kResetRequired[] = "Reset or reboot is required to activate changes.\n";
// This notice takes the place of kResetRequired when an adapter is enabled for boot; the boot test
// expects the one and rules out the other.
constexpr char kBootEnabledNotice[] =
    "The action you have performed requires an HBA reset.\n"
    "However, the BIOS/UEFI is enabled on iSCSI or FCoE and resetting the\n"
    "HBA may crash the system, so HBA reboot is not automatic.\n"
    "Either reboot the system now or disable BIOS/UEFI boot for\n"
    "this HBA to update configuration.\n";
constexpr char kResetting[] = "Resetting HBA.";

// The built-in host's 7330 adapter, its K7Q adapter and a first-generation
// one: slots 0 and 1, 2 and 3, and 4.
constexpr char kThreeAdapters[] = R"({"adapters": [
  {"family": "7330", "serial": "DA75000901", "ports": [{"ipv4": "192.0.2.23"}, {"ipv4": "192.0.2.24"}]},
  {"family": "K7Q", "serial": "KQ82000901", "deviceId": "0x8240",
   "ports": [{"ipv4": "198.51.100.20"}, {"ipv4": "198.51.100.21"}]},
  {"family": "7300", "serial": "DA73000901", "ports": [{"ipv4": "192.0.2.20"}]}]})";

// Shared fixture for the flash tests. A test discovers a host, writes an image into the temporary
// folder, names it through an option row, picks the current port and calls a front end. Afterwards
// portVersions() tells what the adapter holds, while port() tells what the port model last read,
// and several tests depend on the two differing.
class FlashFrontEndsTest : public savetest::SaveResetTest {
public:
    // Public, like image() below, because the lambdas of kBadImageFiles stand outside the class
    // and build their files through a reference to the fixture.
    std::string folder() const { return dir_; }
    std::string image(const std::string &name, FlashImageKind kind, const std::string &model,
                      const std::string &version) {
        return testsupport::writeFlashImage(dir_, name, kind, model, version);
    }

protected:
    // The option table is reached through a global accessor and outlives the fixture, so a file
    // name or -RESNORES value left in it would steer the next test. All four rows are freed
    // whichever of them the test set; a test that sets a further row has to add it here.
    void TearDown() override {
        for (uint32_t row : {PT_FWFILE, PT_ROMFILE, PT_BFILE, PT_RESNORES})
            paramFreeValue(menuGetParamTable(), row);
        savetest::SaveResetTest::TearDown();
    }
    // The row's own type decides how the text is parsed. The ASSERT needs a void function and
    // leaves just this helper when it fails: the calling test carries on with the option unset.
    static void setOption(uint32_t row, const std::string &text) {
        paramEntry_t &entry = menuGetParamTable()[row];
        ASSERT_EQ(paramSetValue(text.c_str(), entry.type, &entry.value), 0u) << text;
    }
    // A new discovery: what the port model shows of the adapter from now on.
    static std::string rediscoveredFirmware(uint32_t inst) {
        // Emptying the table first discards the model's old entries, so the version returned was
        // read from the adapter now and not kept from before the flash. The check is an EXPECT
        // because an ASSERT cannot be used in a function that returns a value.
        HBA_cleanHBATable();
        EXPECT_EQ(HBA_initHBATable(), 0u);
        return HBA_getHBAByInst(inst)->PortalInfo.FWVersion;
    }
    // Despite its name this flashes nothing: it writes the image, names it in the option row and
    // selects the port. The test still has to call HBAFW_FWUpd(), and has to discover the host
    // beforehand.
    void flashFirmwareOnto(uint32_t inst, const std::string &model, const std::string &version) {
        setOption(PT_FWFILE, image("fw.img", FlashImageKind::Firmware, model, version));
        HBA_setCurrentInstance(inst);
    }
};

// One row for the command-line reset decision. inst is the port that is flashed and sibling the
// other port of the same adapter, which shares its flash and its reset; the pairs are 0 with 1 and
// 2 with 3.
struct ResetChoice {
    const char *name;
    uint32_t inst;
    uint32_t sibling;
    const char *model;
    const char *resnores;  // nullptr: no -RESNORES value
    bool resets;
};

class FirmwareResetChoiceTest : public FlashFrontEndsTest,
                                public ::testing::WithParamInterface<ResetChoice> {};

// Interactive mode is not switched on here, so -RESNORES alone decides and the question must not
// appear. Both outcomes leave the new version in flash; they differ in what runs afterwards.
TEST_P(FirmwareResetChoiceTest, ResetsUnlessNoResetIsAsked) {
    const ResetChoice &c = GetParam();
    discover();
    // Taken before the flash, since the branch without a reset has to show that this version is
    // still the one running.
    const std::string running = portVersions(c.inst).runningFirmware;
    flashFirmwareOnto(c.inst, c.model, "3.00.71");
    if (c.resnores != nullptr) setOption(PT_RESNORES, c.resnores);

    EXPECT_EQ(HBAFW_FWUpd(), NARL_STATUS_SUCCESS);
    EXPECT_FALSE(printed(kResetQuestion));
    // Flashing through one port changes the flash image seen from both, whether or not a reset
    // follows.
    for (uint32_t inst : {c.inst, c.sibling}) EXPECT_EQ(portVersions(inst).flashFirmware, "3.00.71");
    if (c.resets) {
        EXPECT_TRUE(printed(kResetting));
        EXPECT_FALSE(printed(kResetRequired));
        // Both ports were re-read after the reset.
        EXPECT_STREQ(port(c.sibling).PortalInfo.FWVersion, "3.00.71");
        EXPECT_EQ(rediscoveredFirmware(c.inst), "3.00.71");
        EXPECT_EQ(rediscoveredFirmware(c.sibling), "3.00.71");
    } else {
        EXPECT_TRUE(printed(kResetRequired)) << capture_.text();
        EXPECT_FALSE(printed(kResetting));
        // Even a fresh discovery reports the old version, because the model's FWVersion follows
        // the running firmware and not the flash. The reset below goes to one port, and its
        // sibling then runs the new image as well.
        EXPECT_EQ(rediscoveredFirmware(c.inst), running);
        // The flashed image runs from the next reset.
        EXPECT_EQ(HBA_Reset_impl(c.inst, 1), NARL_STATUS_SUCCESS);
        EXPECT_EQ(rediscoveredFirmware(c.sibling), "3.00.71");
    }
}

// Only the word noreset, in any mix of case, holds the reset back. A missing value, "ReSET" and
// the unrelated text "later" all lead to a reset, so a misspelt noreset would reset the adapter.
const ResetChoice kResetChoices[] = {
    {"Port7330NoOption", 0, 1, "7330", nullptr, true},
    {"PortK7QNoOption", 3, 2, "K7Q", nullptr, true},
    {"Port7330NoResetMixedCase", 0, 1, "7330", "NoReSeT", false},
    {"PortK7QNoResetMixedCase", 3, 2, "K7Q", "NoReSeT", false},
    {"Port7330ResetAnyCase", 1, 0, "7330", "ReSET", true},
    {"PortK7QAnyOtherText", 2, 3, "K7Q", "later", true},
};
// The row names become part of the test names, so they have to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Choices, FirmwareResetChoiceTest, ::testing::ValuesIn(kResetChoices),
                         [](const auto &row) { return std::string(row.param.name); });

struct ResetAnswer {
    const char *name;
    const char *typed;
    bool resets;
};

class FirmwareResetQuestionTest : public FlashFrontEndsTest,
                                  public ::testing::WithParamInterface<ResetAnswer> {};

// In interactive mode the answer replaces the option. Each row sets -RESNORES to the opposite of
// the expected result: for "yes" it is noreset and the adapter still resets, for "no" it is reset
// and the adapter still does not.
TEST_P(FirmwareResetQuestionTest, InteractiveUseAsksBeforeFlashing) {
    const ResetAnswer &c = GetParam();
    discover();
    const std::string running = portVersions(0).runningFirmware;
    flashFirmwareOnto(0, "7330", "3.00.72");
    // -RESNORES is the command line's: the question decides here.
    setOption(PT_RESNORES, c.resets ? "noreset" : "reset");
    paramSetInteractiveValue("on");
    input(c.typed);

    EXPECT_EQ(HBAFW_FWUpd(), NARL_STATUS_SUCCESS);
    EXPECT_TRUE(printed(kResetQuestion));
    // The question stands at a smaller offset in the output than the success message, which shows
    // that the decision is taken before the image is written.
    EXPECT_LT(capture_.text().find(kResetQuestion), capture_.text().find("Successfully updated image."));
    EXPECT_EQ(portVersions(0).flashFirmware, "3.00.72");
    EXPECT_EQ(printed(kResetting), c.resets);
    EXPECT_EQ(printed(kResetRequired), !c.resets);
    // Read from port 1 although port 0 was flashed: the reset is the adapter's, so the sibling
    // changes version with it, or keeps the old one when the answer was no.
    EXPECT_EQ(portVersions(1).runningFirmware, c.resets ? "3.00.72" : running);
}

// An empty line accepts the offered Yes, while the end of input counts as No. Neither abandons the
// update: the test expects success and 3.00.72 in flash for all four rows, so an ended dialogue
// gives up just the reset.
const ResetAnswer kResetAnswers[] = {
    {"Yes", "yes\n", true},
    {"EmptyLine", "\n", true},
    {"No", "no\n", false},
    {"EndOfInput", "", false},
};
INSTANTIATE_TEST_SUITE_P(Answers, FirmwareResetQuestionTest, ::testing::ValuesIn(kResetAnswers),
                         [](const auto &row) { return std::string(row.param.name); });

// Boot is enabled on port 1 and the flash goes through port 0, yet port 0 may not reset either,
// since a reset would take down the port the system boots from.
TEST_F(FlashFrontEndsTest, BootFromTheAdapterFlashesWithoutAskingOrResetting) {
    discover();
    const std::string running = portVersions(0).runningFirmware;
    enableBoot(1);
    ASSERT_EQ(HBA_canReset(0), 0);
    EXPECT_EQ(HBAFW_get_reset_value(0), HBAFW_RESET_NOT_ALLOWED);
    flashFirmwareOnto(0, "7330", "3.00.73");
    // Interactive mode is on so that the missing question can be put down to the boot setting;
    // without it the question would be absent anyway.
    paramSetInteractiveValue("on");

    EXPECT_EQ(HBAFW_FWUpd(), NARL_STATUS_SUCCESS);
    EXPECT_FALSE(printed(kResetQuestion));
    EXPECT_TRUE(printed(kBootEnabledNotice));
    EXPECT_FALSE(printed(kResetRequired));
    EXPECT_FALSE(printed(kResetting));
    // The new image is in flash and the old one still runs, so the update counts as a success that
    // waits for a reboot.
    EXPECT_EQ(portVersions(0).flashFirmware, "3.00.73");
    EXPECT_EQ(portVersions(0).runningFirmware, running);
}

// One row for a refused file. The file is given as a function because the table is built before
// any test runs, when there is no temporary folder to write into yet.
struct BadImageFile {
    const char *name;
    std::function<std::string(FlashFrontEndsTest &)> file;  // "" for no -FWFILE value
    uint32_t status;
    const char *text;
};

class FirmwareBadFileTest : public FlashFrontEndsTest,
                            public ::testing::WithParamInterface<BadImageFile> {};

// A refusal must leave the flash as it was and report its status twice, as the return value and as
// "rc=" in the output. The snapshot of flashImages is taken before the file is built, and the
// final discovery confirms that the running version is unchanged too.
TEST_P(FirmwareBadFileTest, RefusesWithoutChangingOrResettingAnything) {
    const BadImageFile &c = GetParam();
    discover();
    const std::string before = portVersions(0).flashImages;
    const std::string running = portVersions(0).runningFirmware;
    const std::string file = c.file(*this);
    if (!file.empty()) setOption(PT_FWFILE, file);
    // With a valid current port, the refusal can come from the file alone and not from
    // HBA_NO_INSTANCE.
    HBA_setCurrentInstance(0);

    EXPECT_EQ(HBAFW_FWUpd(), c.status);
    EXPECT_TRUE(printed(c.text)) << capture_.text();
    EXPECT_TRUE(printed("rc=" + std::to_string(c.status))) << capture_.text();
    EXPECT_FALSE(printed(kResetting));
    EXPECT_FALSE(printed(kResetRequired));
    EXPECT_EQ(portVersions(0).flashImages, before);
    EXPECT_EQ(rediscoveredFirmware(0), running);
}

// A file that was named but cannot be used ends in the general update error, even when it does not
// exist or is a folder. Only a missing -FWFILE value gives the invalid-file status, whose number
// the last row spells out as 110.
const BadImageFile kBadImageFiles[] = {
    {"AnotherModel",
     [](FlashFrontEndsTest &t) { return t.image("k7q.img", FlashImageKind::Firmware, "K7Q", "9.2"); },
     NARL_STATUS_CORE_ERR_FWUPD,
     "Unable to complete flash update: Incorrect flash image for this adapter, card version does "
     "not match.\n"},
    {"Damaged",
     [](FlashFrontEndsTest &t) {
         std::vector<uint8_t> bytes =
             testsupport::flashImageBytes(FlashImageKind::Firmware, "7330", "3.00.74");
         // The file keeps its length and one byte in its middle changes. XOR with a value other
         // than zero cannot leave the byte as it was: 0x00 becomes 0x5A and 0x5A becomes 0x00.
         bytes[bytes.size() / 2] ^= 0x5A;
         return testsupport::writeFlashImage(t.folder(), "damaged.img", bytes);
     },
     NARL_STATUS_CORE_ERR_FWUPD, "Failed to update image. ("},
    {"Empty",
     [](FlashFrontEndsTest &t) { return testsupport::writeFlashImage(t.folder(), "empty.img", {}); },
     NARL_STATUS_CORE_ERR_FWUPD,
     "Unable to complete flash update: Suspected flash image for this adapter. ("},
    {"Missing", [](FlashFrontEndsTest &t) { return t.folder() + "/missing.img"; },
     NARL_STATUS_CORE_ERR_FWUPD, "Failed to update image. ("},
    {"Folder", [](FlashFrontEndsTest &t) { return t.folder(); }, NARL_STATUS_CORE_ERR_FWUPD,
     "Failed to update image. ("},
    {"NoFileNamed", [](FlashFrontEndsTest &) { return std::string(); },
     NARL_STATUS_CORE_ERR_INVFILE, "rc=110"},
};
INSTANTIATE_TEST_SUITE_P(Files, FirmwareBadFileTest, ::testing::ValuesIn(kBadImageFiles),
                         [](const auto &row) { return std::string(row.param.name); });

// No file option is set and x.img is not created, yet the status is the one for a missing port:
// the port is checked before the file. Without a port, HBAFW_FWUpd() would otherwise return the
// invalid-file status seen in the table above.
TEST_F(FlashFrontEndsTest, EveryFrontEndNeedsACurrentPort) {
    discover();
    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    EXPECT_EQ(HBAFW_FWUpd(), NARL_STATUS_CORE_ERR_NO_HBA);
    EXPECT_EQ(HBAFW_ROMUpd(), NARL_STATUS_CORE_ERR_NO_HBA);
    EXPECT_EQ(HBAFW_FWUpd_4zendtool("x.img", 1, 1), NARL_STATUS_CORE_ERR_NO_HBA);
    EXPECT_EQ(hbaBootcode_WriteBootcodeCode(), NARL_STATUS_CORE_ERR_NO_HBA);
    EXPECT_FALSE(log_.has("XRUpdateiSCSIFWv2"));
}

// The ROM update has no reset question even in interactive mode and resets by itself. Port 1
// running the new ROM shows that the reset reached the whole adapter.
TEST_F(FlashFrontEndsTest, TheRomUpdateResetsWhereTheFirmwareUpdateWouldAsk) {
    discover();
    setOption(PT_ROMFILE, image("rom.img", FlashImageKind::OptionRom, "7330", "7.75"));
    HBA_setCurrentInstance(0);
    paramSetInteractiveValue("on");
    EXPECT_EQ(HBAFW_ROMUpd(), NARL_STATUS_SUCCESS);
    EXPECT_FALSE(printed(kResetQuestion));
    EXPECT_TRUE(printed(kResetting));
    EXPECT_EQ(portVersions(1).runningRom, "7.75");
}

// The K7Q image does not fit the 7330 port, so the update fails. The call log is checked as well
// as the output, because a reset could be issued without its message.
TEST_F(FlashFrontEndsTest, AFailedRomUpdateNeverResets) {
    discover();
    setOption(PT_ROMFILE, image("rom.img", FlashImageKind::OptionRom, "K7Q", "7.76"));
    HBA_setCurrentInstance(0);
    EXPECT_EQ(HBAFW_ROMUpd(), NARL_STATUS_CORE_ERR_FWUPD);
    EXPECT_FALSE(printed(kResetting));
    EXPECT_FALSE(log_.has("XRResetHBA"));
}

// The second argument asks for a reset and the third for reading the port model again. The three
// calls try (0,1), (1,0) and (1,1) on one adapter, each with a higher version, so that each step
// can be told from the one before.
TEST_F(FlashFrontEndsTest, TheFlashingToolVariantResetsAndRereadsOnlyWhenAsked) {
    discover();
    const std::string running = portVersions(0).runningFirmware;
    HBA_setCurrentInstance(0);
    const std::string first = image("fw1.img", FlashImageKind::Firmware, "7330", "3.00.81");
    EXPECT_EQ(HBAFW_FWUpd_4zendtool(first.c_str(), 0, 1), NARL_STATUS_SUCCESS);
    // This has to stand before the second call, which does reset: the log keeps its entries from
    // then on.
    EXPECT_FALSE(log_.has("XRResetHBA"));
    EXPECT_EQ(portVersions(0).runningFirmware, running);

    const std::string second = image("fw2.img", FlashImageKind::Firmware, "7330", "3.00.82");
    EXPECT_EQ(HBAFW_FWUpd_4zendtool(second.c_str(), 1, 0), NARL_STATUS_SUCCESS);
    EXPECT_TRUE(log_.has("XRResetHBA"));
    // The first call did not reset, so its re-read found the old version. The second resets but
    // does not re-read, so the model still shows the old version while the adapter already runs
    // 3.00.82.
    EXPECT_STREQ(port(1).PortalInfo.FWVersion, running.c_str()) << "not re-read";
    EXPECT_EQ(portVersions(1).runningFirmware, "3.00.82");

    const std::string third = image("fw3.img", FlashImageKind::Firmware, "7330", "3.00.83");
    EXPECT_EQ(HBAFW_FWUpd_4zendtool(third.c_str(), 1, 1), NARL_STATUS_SUCCESS);
    EXPECT_STREQ(port(0).PortalInfo.FWVersion, "3.00.83");
    EXPECT_STREQ(port(1).PortalInfo.FWVersion, "3.00.83");
}

// ---- Every adapter an image fits ------------------------------------------------------------

class UpdateAllFirmwareTest : public FlashFrontEndsTest {
protected:
    // A 7320-model image of generation 3, which the 7330 model and the K7Q
    // family take as well.
    std::string laterGenerationImage() {
        xrm::image::ImageContents contents = xrmtest::imageContents(FlashImageKind::Firmware, "7320", "3.20.01");
        // The generation has to be replaced before the contents are turned into bytes. It is what
        // this image is built for: the 7330 and K7Q adapters take it, the 7300 does not.
        contents.generation = 3;
        return testsupport::writeFlashImage(dir_, "gen3.img", xrmtest::imageBytes(contents));
    }
};

// Updates are counted by adapter and not by port: four ports change version, but the total is 2.
// The 7300 in slot 4 is passed over without counting as a failure, and the line for failures is
// left out when there are none.
TEST_F(UpdateAllFirmwareTest, FlashesAndResetsEveryFittingAdapter) {
    discover(kThreeAdapters);
    const std::string firstGeneration = portVersions(4).flashImages;
    setOption(PT_FWFILE, laterGenerationImage());

    EXPECT_EQ(HBA_update_all_fw(), NARL_STATUS_SUCCESS);
    EXPECT_TRUE(printed("Final statistics:\nSuccessful updates: 2\n")) << capture_.text();
    EXPECT_FALSE(printed("Failed     updates:"));
    for (uint32_t inst : {0u, 1u, 2u, 3u}) EXPECT_EQ(rediscoveredFirmware(inst), "3.20.01") << inst;
    EXPECT_EQ(portVersions(4).flashImages, firstGeneration);
}

TEST_F(UpdateAllFirmwareTest, AFailedAdapterIsCountedAndTheOthersStillUpdated) {
    discover(kThreeAdapters);
    setOption(PT_FWFILE, laterGenerationImage());
    // The fault hits the K7Q adapter, reached through slot 2, while the 7330 before it is updated
    // normally. One success and one failure give an overall failure status, and the success is
    // kept and not rolled back.
    xrm::control::injectFault("XRUpdateiSCSIFWv2", 2, XRMGT_VRFU_STATUS_FAIL, -1);

    EXPECT_EQ(HBA_update_all_fw(), NARL_STATUS_CORE_ERR_FWUPD);
    // A lower bound on the recorded waits: three would fail the test, four or more pass.
    EXPECT_EQ(sleeps_.requests().size() >= 4, true);
    EXPECT_TRUE(printed("An error occurred during firmware update.\nAborting firmware update for "
                        "inst 2\n"));
    EXPECT_TRUE(printed("Final statistics:\nSuccessful updates: 1\nFailed     updates: 1\n"
                        "Firmware Update FAILURE, See log for details.\n"))
        << capture_.text();
    EXPECT_EQ(portVersions(0).flashFirmware, "3.20.01");
    EXPECT_NE(portVersions(2).flashFirmware, "3.20.01");
}

// -RESNORES holds for the update of all adapters too. The update still counts as successful with
// the new version in flash and the old one running.
TEST_F(UpdateAllFirmwareTest, AskedNotToResetItRereadsOnly) {
    discover();
    const std::string running = portVersions(0).runningFirmware;
    setOption(PT_FWFILE, image("fw.img", FlashImageKind::Firmware, "7330", "3.00.90"));
    setOption(PT_RESNORES, "noreset");
    EXPECT_EQ(HBA_update_all_fw(), NARL_STATUS_SUCCESS);
    EXPECT_TRUE(printed("Successful updates: 1\n"));
    EXPECT_FALSE(printed(kResetting));
    EXPECT_EQ(portVersions(1).flashFirmware, "3.00.90");
    EXPECT_EQ(portVersions(1).runningFirmware, running);
}

// Finding no fitting adapter is not an error: the status is success, with a message in place of
// the statistics. The image is for the 7300 and the host has none.
TEST_F(UpdateAllFirmwareTest, AnImageNoAdapterTakesIsSaidSo) {
    discover();
    setOption(PT_FWFILE, image("fw.img", FlashImageKind::Firmware, "7300", "3.00.91"));
    EXPECT_EQ(HBA_update_all_fw(), NARL_STATUS_SUCCESS);
    EXPECT_TRUE(printed("There are no appropriate HBAs for this firmware image.\n"));
    EXPECT_FALSE(printed("Final statistics:"));
    EXPECT_FALSE(log_.has("XRUpdateiSCSIFWv2"));
}

// An unusable file must not be mistaken for an image that fits no adapter, which would return
// success. Unlike HBAFW_FWUpd(), this front end gives the invalid-file status for a missing file
// and for a folder as well.
TEST_F(UpdateAllFirmwareTest, AnUnreadableImageIsAFailureNotAnEmptyHost) {
    discover();
    struct Case {
        std::string file;  // "" for no -FWFILE value
        uint32_t status;
        const char *text;
    };
    const Case cases[] = {
        {folder() + "/missing.img", NARL_STATUS_CORE_ERR_INVFILE,
         "The file name entered is invalid or does not exist.\n"},
        {folder(), NARL_STATUS_CORE_ERR_INVFILE,
         "The file name entered is invalid or does not exist.\n"},
        {testsupport::writeFlashImage(folder(), "junk.img", std::vector<uint8_t>(64, 'j')),
         NARL_STATUS_CORE_ERR_INVFILE, "The file name entered is invalid or does not exist.\n"},
        {"", NARL_STATUS_CORE_ERR_INVFILE, "The file name entered is invalid or does not exist.\n"},
    };
    for (const Case &c : cases) {
        // Without this, text printed for an earlier case would satisfy the check for a later one,
        // since the expected message is the same in all four.
        capture_.clear();
        // Frees the previous case's file name, so that the last case really runs without a value.
        paramFreeValue(menuGetParamTable(), PT_FWFILE);
        if (!c.file.empty()) setOption(PT_FWFILE, c.file);
        EXPECT_EQ(HBA_update_all_fw(), c.status) << c.file;
        EXPECT_TRUE(printed(c.text)) << c.file;
        EXPECT_FALSE(printed("There are no appropriate HBAs")) << c.file;
    }
    // Checked once after the loop: the log gathers the calls of all the cases, so one update
    // attempt in any of them would show.
    EXPECT_FALSE(log_.has("XRUpdateiSCSIFWv2"));
}

// ---- The boot-code image -------------------------------------------------------------------

TEST_F(FlashFrontEndsTest, TheBootCodeImageIsWrittenAndThePortReread) {
    // The image is written through port 0. The model of port 0 then shows the new version, which
    // proves the re-read, and port 1 shows it on the adapter, which proves that both ports share
    // the boot code.
    discover();
    xrm::image::ImageContents contents = xrmtest::imageContents(FlashImageKind::BootCode, "7330", "5.09.0002");
    setOption(PT_BFILE, testsupport::writeFlashImage(folder(), "boot.img", xrmtest::imageBytes(contents)));
    HBA_setCurrentInstance(0);

    EXPECT_EQ(hbaBootcode_WriteBootcodeCode(), NARL_STATUS_SUCCESS);
    EXPECT_TRUE(printed("Downloading BIOS/UEFI\n"));
    EXPECT_TRUE(printed("Download of Bootcode on this multi-port HBA\n"));
    EXPECT_STREQ(port(0).BootcodeInfo.BootcodeData.VersionString, "5.09.0002");
    EXPECT_STREQ(portVersions(1).bootcode.VersionString, "5.09.0002");
}

TEST_F(FlashFrontEndsTest, ABootCodeImageFailingItsChecksumErasesTheBootCode) {
    discover();
    const std::string before = portVersions(0).bootcode.VersionString;
    // There has to be boot code beforehand, or its being invalid at the end would not show that it
    // was erased.
    ASSERT_FALSE(before.empty());
    std::vector<uint8_t> bytes = xrmtest::imageBytes(
        xrmtest::imageContents(FlashImageKind::BootCode, "7330", "5.10.0001"));
    // Inverting the last byte changes its value whatever it was, for example 0x00 to 0xFF, and the
    // length stays the same. The damage is found as a checksum failure, the one error here that is
    // answered with an erase.
    bytes.back() ^= 0xFF;
    setOption(PT_BFILE, testsupport::writeFlashImage(folder(), "bad.img", bytes));
    HBA_setCurrentInstance(0);

    EXPECT_EQ(hbaBootcode_WriteBootcodeCode(), NARL_STATUS_CORE_ERR_BOOTCODE_CHECKSUM_FAILURE);
    EXPECT_TRUE(printed("The checksum test failed due to a corrupt BIOS/UEFI file\nor problems "
                        "during download.\nBIOS/UEFI has been erased to avoid major failure of "
                        "the HBA.\n"))
        << capture_.text();
    EXPECT_TRUE(log_.has("XREraseBootCode"));
    EXPECT_EQ(portVersions(0).bootcode.BootcodeValid, 0);
    // The adapter was checked just above; this looks at the model, which would still show valid
    // boot code if the port had not been read again after the erase.
    EXPECT_EQ(port(0).BootcodeInfo.BootcodeData.BootcodeValid, 0) << "the port was re-read";
}

// A failed erase does not replace the first error: the status is still the checksum failure. Only
// the text differs, as it must not claim an erase that did not happen.
TEST_F(FlashFrontEndsTest, AFailedEraseAfterTheChecksumIsReported) {
    discover();
    std::vector<uint8_t> bytes = xrmtest::imageBytes(
        xrmtest::imageContents(FlashImageKind::BootCode, "7330", "5.10.0002"));
    bytes.back() ^= 0xFF;
    setOption(PT_BFILE, testsupport::writeFlashImage(folder(), "bad.img", bytes));
    HBA_setCurrentInstance(0);
    // The fault has to be in place before the write, because the erase is started from inside
    // hbaBootcode_WriteBootcodeCode().
    xrm::control::injectFault("XREraseBootCode", 0, XRMGT_FAILED, 1);

    EXPECT_EQ(hbaBootcode_WriteBootcodeCode(), NARL_STATUS_CORE_ERR_BOOTCODE_CHECKSUM_FAILURE);
    EXPECT_TRUE(printed("An Error occurred downloading the BIOS/UEFI\n"));
    EXPECT_FALSE(printed("BIOS/UEFI has been erased"));
}

// A firmware image given as boot code is refused for another reason than its checksum. The erase
// is then not called and the old boot code stays in place, so a wrong file does not cost the
// adapter its working boot code.
TEST_F(FlashFrontEndsTest, AnyOtherBootCodeFailureIsADownloadError) {
    discover();
    const std::string before = portVersions(0).bootcode.VersionString;
    setOption(PT_BFILE, image("fw.img", FlashImageKind::Firmware, "7330", "3.00.95"));
    HBA_setCurrentInstance(0);
    EXPECT_EQ(hbaBootcode_WriteBootcodeCode(), NARL_STATUS_CORE_ERR_FWUPD);
    EXPECT_TRUE(printed("An Error occurred downloading the BIOS/UEFI\n"));
    EXPECT_FALSE(log_.has("XREraseBootCode"));
    EXPECT_EQ(std::string(portVersions(0).bootcode.VersionString), before);
}

}  // namespace
