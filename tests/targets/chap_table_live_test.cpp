// A local CHAP entry saved through the port's CHAP table against a tgtd of
// the test's own that demands CHAP: a target whose entry names the entry
// logs in with the right secret and fails with a wrong one. Skips with the
// target server's reason where tgtd cannot run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "live_targets_fixture.h"
#include "targets/chap_table.h"
#include "targets/target_save.h"
#include "targets_test_support.h"

namespace {

constexpr const char *kTarget = "iqn.2026-12.test.targets:chap-disk";
constexpr const char *kUser = "chapuser";
const std::string kSecret = "Lq8#Tz4!Vn6%";
constexpr uint32_t kChapSlot = 6;
constexpr uint32_t kTargetSlot = 3;

class LiveChapTableTest : public targetstest::LiveTargetsTest {
protected:
    void SetUp() override {
        LiveTargetsTest::SetUp();
        if (!server_) return;
        const int tid = server_->addTarget(kTarget, {{.lun = 1, .sizeBytes = 4 * kMiB}});
        server_->addIncomingAccount(tid, kUser, kSecret);
    }
    void TearDown() override {
        LiveTargetsTest::TearDown();
        HBA_setChapLoader(nullptr);
    }

    // Puts a local entry into the port's table as the entry operations do,
    // marked for the next save.
    static void setLocalEntry(hbaEntry_t &port, uint32_t slot, const std::string &secret) {
        HBACHAPENTRY *&record = port.ChapTbl.ct[slot];
        if (record == nullptr) {
            record = static_cast<HBACHAPENTRY *>(std::calloc(1, sizeof(HBACHAPENTRY)));
            ++port.ChapTbl.entries;
        }
        record->ce = CHAPENTRY{};
        record->ce.Flags = XRM_CHAP_FLAG_LOCAL;
        record->ce.ChapSecretLength = static_cast<uint8_t>(secret.size());
        std::memcpy(record->ce.ChapSecret, secret.data(), secret.size());
        std::snprintf(record->ce.ChapName, sizeof record->ce.ChapName, "%s", kUser);
        record->modified = 1;
        port.ChapTbl.modified = 1;
    }
};

TEST_F(LiveChapTableTest, ATargetNamingTheSavedEntryLogsInOnlyWithTheRightSecret) {
    struct Case {
        const char *what;
        std::string secret;
        uint32_t state;
    };
    const Case cases[] = {
        {"a wrong secret", "Wrong-Secret-1", XRM_DDB_STATE_SESSION_FAILED},
        {"the right secret", kSecret, XRM_DDB_STATE_SESSION_ACTIVE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        hbaEntry_t *port = discover();
        ASSERT_NE(port, nullptr);
        setLocalEntry(*port, kChapSlot, c.secret);
        ASSERT_EQ(hbaChap_saveToFlashByInst(0), 0u);
        EXPECT_EQ(hbaChap_checkChanges(0), 0);

        DEVICEENTRYISCSI e = served(kTarget);
        e.DeviceInfo.iSCSIOptions = XRM_ISCSI_OPT_CHAP;
        e.CHAPTableIndex = kChapSlot;
        writeEntry(kTargetSlot, e);
        DEVICEENTRYISCSI running{};
        ASSERT_EQ(XRGetDDBEntry(writer(), &running, kTargetSlot), XRMGT_NONE);
        EXPECT_EQ(+running.DeviceState, c.state);

        // The re-read port holds the saved entry at its slot.
        port = discover();
        ASSERT_NE(port, nullptr);
        ASSERT_NE(port->ChapTbl.ct[kChapSlot], nullptr);
        EXPECT_STREQ(port->ChapTbl.ct[kChapSlot]->ce.ChapName, kUser);
    }
}

}  // namespace
