// End-to-end: a person flashes a firmware image onto the built-in host's
// 7330 adapter through tavex's menus, piped in: main menu, "HBA Level Info &
// Operations", "HBA Options Menu", "Update Firmware Image", the file name,
// the reset question, and Exit out of every menu. A new tavex process then
// tells what the adapter runs: the new firmware after a yes, the old one
// (with the new one waiting in flash) after a no. The menu header shows the
// running firmware as "3.00.01", -pinfo as the adapter reports it.
#include <gtest/gtest.h>

#include <string>

#include "support/flash_images.h"
#include "support/run_process.h"
#include "support/tavex_install.h"

using testsupport::ProcessResult;
using testsupport::TavexInstallation;

namespace {

constexpr char kResetQuestion[] = "Activate flash update when update complete (card reset) [Yes]?";

struct FlashJourney {
    const char *name;
    const char *answer;  // to the reset question, and the Enter of a pause after it
    bool runsNewFirmware;
};

class TavexFlashJourney : public ::testing::TestWithParam<FlashJourney> {};

TEST_P(TavexFlashJourney, TheOptionsMenuFlashesTheImageAndTheAnswerDecidesTheReset) {
    const FlashJourney &c = GetParam();
    TavexInstallation tavex;
    const std::string file = testsupport::writeFlashImage(
        tavex.root(), "fw.img", testsupport::FlashImageKind::Firmware, "7330", "3.00.77");
    const std::string before = tavex.run({"-pinfo", "0"}).out;
    ASSERT_NE(before.find("Running Firmware Version : 3.0.1.40\n"), std::string::npos) << before;

    // 3: HBA Level Info & Operations; 2: HBA Options Menu; 2: Update
    // Firmware Image; then the file, the answer, and three Exits.
    const std::string typed = "3\n2\n2\n" + file + "\n" + c.answer + "\nE\nE\nE\n";
    const ProcessResult r = tavex.run({}, {}, typed);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const size_t question = r.out.find("Firmware File Name : " + std::string(kResetQuestion));
    ASSERT_NE(question, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Successfully updated image.\n", question), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Resetting HBA.") != std::string::npos, c.runsNewFirmware) << r.out;
    EXPECT_EQ(r.out.find("Reset or reboot is required to activate changes.\n") != std::string::npos,
              !c.runsNewFirmware)
        << r.out;

    for (const char *port : {"0", "1"}) {
        const std::string info = tavex.run({"-pinfo", port}).out;
        EXPECT_NE(info.find(std::string("Running Firmware Version : ") +
                            (c.runsNewFirmware ? "3.00.77" : "3.0.1.40") + "\n"),
                  std::string::npos)
            << info;
    }
    const std::string settings = tavex.run({"-c", "0"}).out;
    EXPECT_NE(settings.find(std::string("FW Version: ") +
                            (c.runsNewFirmware ? "3.00.77" : "3.00.01") + " "),
              std::string::npos)
        << settings;
}

const FlashJourney kJourneys[] = {
    {"ResetAnsweredYes", "yes", true},
    // The reboot-required text waits for Enter.
    {"ResetAnsweredNo", "no\n", false},
};
INSTANTIATE_TEST_SUITE_P(Answers, TavexFlashJourney, ::testing::ValuesIn(kJourneys),
                         [](const auto &row) { return std::string(row.param.name); });

}  // namespace
