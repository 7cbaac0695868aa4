// The CHAP menu driven from typed input against a tgtd of the test's own
// that demands CHAP: an entry added at the menu and assigned to a target is
// saved when the exit's save question is answered yes, and the target then
// logs in with it; answered no, the adapter keeps its table. Skips with the
// target server's reason where tgtd cannot run.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/session_modes.h"
#include "live_targets_fixture.h"
#include "support/bounded_poll.h"
#include "support/console_input.h"
#include "support/trace_capture.h"
#include "targets/chap_menu.h"
#include "targets/chap_params.h"
#include "targets/chap_table.h"
#include "targets_test_support.h"

namespace {

using testsupport::ConsoleInput;
using testsupport::TraceCapture;

constexpr auto kBound = std::chrono::milliseconds(5000);
constexpr const char *kTarget = "iqn.2026-12.test.chapmenu:disk";
constexpr const char *kUser = "menu-user";
const std::string kSecret = "Wn5!Pq8#Rz2$";
constexpr uint32_t kTargetSlot = 3;

// The entry number the assignment's prompt reads: the first local entry.
uint32_t firstEntry(int /*offerNone*/, uint32_t *number) {
    *number = 1;
    return NARL_STATUS_SUCCESS;
}

class LiveChapMenuTest : public targetstest::LiveTargetsTest {
protected:
    void SetUp() override {
        LiveTargetsTest::SetUp();
        if (!server_) return;
        tid_ = server_->addTarget(kTarget, {{.lun = 1, .sizeBytes = 4 * kMiB}});
        server_->addIncomingAccount(tid_, kUser, kSecret);
        writeEntry(kTargetSlot, served(kTarget));
        closeWriter();
        port_ = discover();
        ASSERT_NE(port_, nullptr);
        HBA_setCurrentInstance(0);
        paramSetInteractiveValue("on");
        hbaChap_setEntryNumberReader(firstEntry);
    }
    void TearDown() override {
        paramSetInteractiveValue(nullptr);
        hbaChap_setEntryNumberReader(nullptr);
        HBACHAP_setMenuHooks({});
        hbaChap_releaseParamValues();
        LiveTargetsTest::TearDown();
        HBA_setChapLoader(nullptr);
    }
    // Item 5 with the name, the secret and BIDI off; item 4 with the target
    // ID, the entry (the reader) and no to the BIDI question; each item
    // ends with its pause.
    static std::string addAndAssignTyped() {
        return "5\n" + std::string(kUser) + "\n" + kSecret + "\noff\n\n4\n" +
               std::to_string(kTargetSlot) + "\nn\n\n";
    }
    CHAPENTRY adapterEntry(uint32_t slot) {
        std::vector<CHAPENTRY> table(HBA_MAX_CHAP_SLOTS);
        uint32_t count = HBA_MAX_CHAP_SLOTS;
        XRGetCHAPTableMod(port_->device, table.data(), &count);
        return slot < count ? table[slot] : CHAPENTRY{};
    }

    hbaEntry_t *port_ = nullptr;
    int tid_ = 0;
};

TEST_F(LiveChapMenuTest, AnEntryAddedAndAssignedAtTheMenuIsSavedWhenTheExitIsAnsweredYes) {
    ConsoleInput input(addAndAssignTyped() + "E\nYES\n\n");
    TraceCapture capture;
    EXPECT_EQ(HBACHAP_Menu(), 0u);
    const std::string text = capture.text();
    EXPECT_NE(text.find("HBA CHAP Menu"), std::string::npos) << text;
    for (const char *label :
         {"Display CHAP Table", "Display CHAP Table Included Deleted",
          "Display Targets Using CHAP Entries", "Assign a CHAP Entry to a Target",
          "Add a CHAP entry", "Add a Default BIDI CHAP", "Edit a CHAP entry",
          "Delete a CHAP entry", "Select HBA Port", "Save Target/CHAP changes", "Refresh",
          "Exit"}) {
        EXPECT_NE(text.find(label), std::string::npos) << label;
    }
    EXPECT_EQ(text.find(kSecret.substr(0, 5)), std::string::npos) << "the secret is never shown";
    EXPECT_STREQ(adapterEntry(5).ChapName, kUser) << text;
    EXPECT_TRUE(testsupport::pollUntil([&] { return server_->sessions(tid_).size() == 1; },
                                       kBound))
        << text;
}

TEST_F(LiveChapMenuTest, AnsweringNoLeavesTheAdaptersTableAsItWas) {
    ConsoleInput input(addAndAssignTyped() + "E\nNO\n");
    TraceCapture capture;
    EXPECT_EQ(HBACHAP_Menu(), 0u);
    EXPECT_NE(capture.text().find("Would you like to save"), std::string::npos) << capture.text();
    EXPECT_EQ(adapterEntry(5).ChapName[0], '\0');
    EXPECT_TRUE(server_->sessions(tid_).empty());
}

}  // namespace
