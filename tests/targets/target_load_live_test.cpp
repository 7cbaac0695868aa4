// A port's target table against a tgtd of the test's own: the entries a
// host wrote to the adapter are listed after discovery with the states
// their sessions reached and the addresses they are connected to. Skips
// with the target server's reason where tgtd cannot run.
#include <arpa/inet.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "session_engine.h"
#include "support/target_server.h"
#include "live_targets_fixture.h"
#include "targets_test_support.h"

namespace {

using testsupport::TargetServer;

class LiveTargetTableTest : public targetstest::LiveTargetsTest {
protected:
    void SetUp() override {
        LiveTargetsTest::SetUp();
        if (!server_) return;
        server_->addTarget(kFirst, {{.lun = 1, .sizeBytes = 4 * kMiB}});
        server_->addTarget(kSecond, {{.lun = 1, .sizeBytes = 4 * kMiB}});
    }

    static constexpr const char *kFirst = "iqn.2026-12.test.targets:first";
    static constexpr const char *kSecond = "iqn.2026-12.test.targets:second";
    static constexpr const char *kNobody = "iqn.2026-12.test.targets:nobody";
};

TEST_F(LiveTargetTableTest, TheTargetsInFlashAreListedWithTheirSessionStates) {
    writeEntry(2, served(kFirst));
    writeEntry(5, served(kNobody));
    writeEntry(9, served(kSecond));
    closeWriter();

    hbaEntry_t *port = discover();
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(filledSlots(*port), (std::vector<uint32_t>{2, 5, 9}));
    in_addr serverAddress{};
    ASSERT_EQ(inet_pton(AF_INET, server_->address().c_str(), &serverAddress), 1);

    struct Expected {
        uint32_t slot;
        const char *name;
        bool active;
    };
    const Expected expected[] = {{2, kFirst, true}, {5, kNobody, false}, {9, kSecond, true}};
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.name);
        const HBATgtEntry &slot = port->TgtTbl[e.slot];
        EXPECT_EQ(nameIn(*port, e.slot), e.name);
        EXPECT_EQ(+slot.dev->TargetID, e.slot);
        ASSERT_NE(slot.CurrentIPInfo, nullptr);
        const char *text = HBATGT_deviceStateText(slot.dev->DeviceState, slot.dev->DDBLink);
        if (e.active) {
            EXPECT_EQ(+slot.dev->DeviceState, XRM_DDB_STATE_SESSION_ACTIVE);
            EXPECT_STREQ(text, "Session Active");
            EXPECT_EQ(std::memcmp(slot.CurrentIPInfo->Addr.IPAddress, &serverAddress, 4), 0);
            EXPECT_EQ(+slot.CurrentIPInfo->DeviceState, XRM_DDB_STATE_SESSION_ACTIVE);
        } else {
            // tgtd refuses a name it does not serve: the login failed.
            EXPECT_EQ(+slot.dev->DeviceState, XRM_DDB_STATE_SESSION_FAILED);
            EXPECT_STREQ(text, "Session Failed");
            const CURRENTIPINFO none{};
            EXPECT_EQ(std::memcmp(slot.CurrentIPInfo, &none, sizeof none), 0)
                << "no current address";
        }
    }

    // The flash view of the same entries holds no session.
    ASSERT_EQ(HBA_LoadDDBs(0, 'f'), 0u);
    EXPECT_EQ(filledSlots(*port), (std::vector<uint32_t>{2, 5, 9}));
    for (const uint32_t slot : {2u, 5u, 9u})
        EXPECT_EQ(+port->TgtTbl[slot].dev->DeviceState, XRM_DDB_STATE_NO_CONNECTION) << slot;
}

}  // namespace
