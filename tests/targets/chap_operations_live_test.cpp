// The command-line CHAP operations against a tgtd of the test's own that
// demands CHAP (and answers with an account of its own for mutual CHAP): an
// entry added and linked to a target logs it in with that account, a wrong
// secret makes the login fail, a BIDI link with the target's account makes
// the login mutual and a wrong BIDI secret fails it. After each operation
// every output channel (console, capture buffer, the trace file at level
// 1000 and a structure dump of the port) is searched for the secrets.
// Skips with the target server's reason where tgtd cannot run.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "chap_test_support.h"
#include "hba/structure_dumps.h"
#include "live_targets_fixture.h"
#include "support/bounded_poll.h"
#include "targets/chap_operations.h"
#include "targets/chap_params.h"
#include "targets/chap_table.h"
#include "targets_test_support.h"

namespace {

constexpr auto kBound = std::chrono::milliseconds(5000);
constexpr const char *kTarget = "iqn.2026-12.test.chapops:disk";
constexpr const char *kUser = "chapops-user";
constexpr const char *kTargetUser = "chapops-target";
const std::string kSecret = "Qx3!Bm7$Kp9&";
const std::string kWrong = "Ty6@Dn2^Wr5*";
const std::string kTargetSecret = "Hc8(Jf4)Zs1+";
const std::string kWrongTargetSecret = "Uv0#Lg5%Ea3=";
constexpr uint32_t kTargetSlot = 3;

void given(const char *name, const std::string *secret, const char *bidi) {
    if (name != nullptr) {
        ASSERT_EQ(paramSetByName(CHAPParam, "CNAME", name), 0u);
    }
    if (secret != nullptr) {
        ASSERT_EQ(paramSetByName(CHAPParam, "CSECRET", secret->c_str()), 0u);
    }
    if (bidi != nullptr) {
        ASSERT_EQ(paramSetByName(CHAPParam, "CBIDI", bidi), 0u);
    }
}

class LiveChapOperationsTest : public targetstest::LiveTargetsTest {
protected:
    void SetUp() override {
        LiveTargetsTest::SetUp();
        if (!server_) return;
        tid_ = server_->addTarget(kTarget, {{.lun = 1, .sizeBytes = 4 * kMiB}});
        server_->addIncomingAccount(tid_, kUser, kSecret);
        server_->addOutgoingAccount(tid_, kTargetUser, kTargetSecret);
        writeEntry(kTargetSlot, served(kTarget));
        closeWriter();
        ASSERT_NE(discover(), nullptr);
        HBA_setCurrentInstance(0);
    }
    void TearDown() override {
        hbaChap_releaseParamValues();
        LiveTargetsTest::TearDown();
        HBA_setChapLoader(nullptr);
    }

    // Runs one operation with every output channel watched, then dumps the
    // port and asserts that no secret showed anywhere.
    void watched(const char *what, const std::function<void()> &operation) {
        SCOPED_TRACE(what);
        chaptest::OutputChannelsWatch watch(dir_ + "/narl.trace");
        operation();
        if (hbaEntry_t *port = HBA_getHBAByInst(0); port != nullptr) {
            dump_hbaEntry(0, 1000, port, "port");
            dump_HBACHAPTBL(0, 1000, &port->ChapTbl, "table");
        }
        const chaptest::ChannelTexts texts = watch.finish();
        ASSERT_NE(texts.buffer.find("ChapTbl"), std::string::npos) << "the dump ran";
        ASSERT_FALSE(texts.file.empty()) << "the trace file was written";
        texts.expectNone({kSecret, kWrong, kTargetSecret, kWrongTargetSecret});
    }

    uint32_t runningState() {
        DEVICEENTRYISCSI running{};
        EXPECT_EQ(XRGetDDBEntry(writer(), &running, kTargetSlot), XRMGT_NONE);
        closeWriter();
        return running.DeviceState;
    }
    bool sessionsAre(size_t count) {
        return testsupport::pollUntil([&] { return server_->sessions(tid_).size() == count; },
                                      kBound);
    }

    int tid_ = 0;
};

TEST_F(LiveChapOperationsTest, TheSavedEntryDecidesTheLoginAndNoSecretShowsAnywhere) {
    watched("add a local entry", [&] {
        given(kUser, &kSecret, "off");
        EXPECT_EQ(hbaChap_AddByInst_CL(0), 0u);
    });
    watched("link it to the target", [&] {
        EXPECT_EQ(hbaChap_LinkToDDB_CL(0, 1, static_cast<int32_t>(kTargetSlot), 0), 0u);
    });
    EXPECT_EQ(runningState(), XRM_DDB_STATE_SESSION_ACTIVE);
    EXPECT_TRUE(sessionsAre(1)) << "tgtd lists the session of the account";

    watched("edit the secret to a wrong one", [&] {
        given(nullptr, &kWrong, nullptr);
        EXPECT_EQ(hbaChap_EditChap_CL(0, 1), 0u);
    });
    EXPECT_EQ(runningState(), XRM_DDB_STATE_SESSION_FAILED);
    EXPECT_TRUE(sessionsAre(0));

    watched("edit it back", [&] {
        given(nullptr, &kSecret, nullptr);
        EXPECT_EQ(hbaChap_EditChap_CL(0, 1), 0u);
    });
    EXPECT_EQ(runningState(), XRM_DDB_STATE_SESSION_ACTIVE);

    // The default BIDI entry becomes entry 1; the local entry is entry 2.
    watched("the default BIDI entry with the target's account", [&] {
        given(kTargetUser, &kTargetSecret, "on");
        EXPECT_EQ(hbaChap_AddDefBidi_CL(0), 0u);
    });
    watched("a BIDI link", [&] {
        EXPECT_EQ(hbaChap_LinkToDDB_CL(0, 2, static_cast<int32_t>(kTargetSlot), 1), 0u);
    });
    EXPECT_EQ(runningState(), XRM_DDB_STATE_SESSION_ACTIVE) << "the mutual login succeeds";
    EXPECT_TRUE(sessionsAre(1));

    watched("a wrong BIDI secret", [&] {
        given(kTargetUser, &kWrongTargetSecret, "on");
        EXPECT_EQ(hbaChap_AddDefBidi_CL(0), 0u);
        EXPECT_EQ(hbaChap_LinkToDDB_CL(0, 2, static_cast<int32_t>(kTargetSlot), 1), 0u);
    });
    EXPECT_EQ(runningState(), XRM_DDB_STATE_SESSION_FAILED) << "the target's answer is refused";
    EXPECT_TRUE(sessionsAre(0));
}

}  // namespace
