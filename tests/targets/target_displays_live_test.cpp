// The target list of a port against a tgtd of the test's own: after
// discovery a target whose session came up is listed as in session, one
// that refused the login as failed. Skips with the target server's reason
// where tgtd cannot run.
#include <optional>
#include <string>

#include "session_engine.h"
#include "support/target_server.h"
#include "support/trace_capture.h"
#include "targets/target_displays.h"
#include "live_targets_fixture.h"
#include "targets_test_support.h"

namespace {

using testsupport::TargetServer;

class LiveTargetListTest : public targetstest::LiveTargetsTest {
protected:
    void SetUp() override {
        LiveTargetsTest::SetUp();
        if (!server_) return;
        server_->addTarget(kServed, {{.lun = 1, .sizeBytes = 4 * kMiB}});
    }

    static constexpr const char *kServed = "iqn.2026-12.test.displays:served";
    static constexpr const char *kNobody = "iqn.2026-12.test.displays:nobody";
};

TEST_F(LiveTargetListTest, ASessionActiveTargetIsListedAsSuch) {
    writeEntry(3, served(kServed));
    writeEntry(6, served(kNobody));
    closeWriter();
    ASSERT_NE(discover(), nullptr);
    HBA_setCurrentInstance(0);

    testsupport::TraceCapture capture;
    EXPECT_EQ(HBATGT_ListTgts(), 0u);
    const std::string address = server_->address();
    const std::string port = std::to_string(server_->port());
    EXPECT_EQ(capture.text(),
              "Target ID: 3  hba_no: 0   IP: " + address + "    Port: " + port +
                  " TGT Instance #: 3\n"
                  "    ISCSI Name: " + kServed + "\n"
                  "    Alias: \n"
                  "    State: Session Active\n"
                  "Target ID: 6  hba_no: 0   IP: " + address + "    Port: " + port +
                  " TGT Instance #: 6\n"
                  "    ISCSI Name: " + kNobody + "\n"
                  "    Alias: \n"
                  "    State: Session Failed\n");
}

}  // namespace
