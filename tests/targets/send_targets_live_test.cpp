// Send targets against tgtd servers of the test's own: a host send target
// added as the command line adds it is pushed by the target save and its
// answer becomes the port's discovered list; a portal that offers nothing
// does not hold back the send targets after it; "ALL" marks every record
// for the next push; an answer larger than the first buffer is asked again
// with the size the adapter named; the clean refuses while host send
// targets exist, and a cleaned persistent send target is gone from the
// adapter after the save. Skips with the target server's reason where tgtd
// cannot run.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/session_modes.h"
#include "live_targets_fixture.h"
#include "send_targets_support.h"
#include "support/console_input.h"
#include "support/trace_capture.h"
#include "support/xrm_call_log.h"
#include "targets/host_target_lists.h"
#include "targets/send_targets.h"
#include "targets/target_params.h"
#include "targets/target_prompts.h"
#include "targets/target_save.h"

namespace {

using sendtgttest::addHostSendTarget;
using sendtgttest::callsOf;
using testsupport::ConsoleInput;
using testsupport::TargetServer;
using testsupport::TraceCapture;

const std::vector<std::string> kTargets{"iqn.2026-12.test.st:one", "iqn.2026-12.test.st:two",
                                        "iqn.2026-12.test.st:three"};

// Each test builds its port with start(), changes the host-side records, and calls save() to bring
// the adapter in line. What a save did is judged from the port's lists and from the library calls
// counted in log_.
class LiveSendTargetsTest : public targetstest::LiveTargetsTest {
protected:
    void SetUp() override {
        LiveTargetsTest::SetUp();
        // A skip in the base SetUp returns from that function only, so this one still runs on; the
        // empty server_ is the sign that there is nothing to set up.
        if (!server_) return;
        for (const std::string &name : kTargets)
            server_->addTarget(name, {{.lun = 1, .sizeBytes = 4 * kMiB}});
        sendtgttest::installCommandLine();
    }
    void TearDown() override {
        paramSetInteractiveValue(nullptr);
        TGT_releaseParamValues();
        sendtgttest::removeCommandLine();
        LiveTargetsTest::TearDown();
    }
    // Closes the writer handle before it discovers, so a test writes its entries first. Instance 0
    // is made current because calls such as addHostSendTarget are given no port.
    hbaEntry_t &start() {
        closeWriter();
        hbaEntry_t *port = discover();
        HBA_setCurrentInstance(0);
        return *port;
    }
    static uint32_t save() { return hbaTgt_saveToFlashByInst(0); }
    // The set ignores the order of the answer and merges repeated names, so a test compares count
    // as well to notice a duplicate.
    static std::set<std::string> namesOf(const discoTarget_t &node) {
        std::set<std::string> names;
        for (int32_t i = 0; i < node.count; ++i) names.insert(node.records[i].iSCSIName);
        return names;
    }
    static size_t nodeCount(const hbaEntry_t &port) {
        size_t n = 0;
        for (const discoTarget_t *node = port.discoTargets; node != nullptr; node = node->next) ++n;
        return n;
    }
    // Counts cover one start/stop span: the second test expects 2 calls in each of its two spans,
    // not 4 in the later one.
    testsupport::XrmCallLog log_;
};

TEST_F(LiveSendTargetsTest, AHostSendTargetIsPushedAtTheSaveAndItsAnswerIsTheDiscoveredList) {
    hbaEntry_t &port = start();
    ASSERT_EQ(addHostSendTarget(server_->address()), 0u);
    // The pointer is kept over the save because the node's producer is compared with it by
    // identity, so the save must leave the record in place.
    sendTarget_t *record = port.sendTargets;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(port.discoTargets, nullptr) << "nothing is pushed before the save";
    ASSERT_EQ(save(), 0u);
    ASSERT_NE(port.discoTargets, nullptr);
    const discoTarget_t &node = *port.discoTargets;
    EXPECT_EQ(node.next, nullptr);
    EXPECT_EQ(node.producer, record);
    EXPECT_EQ(node.count, 3);
    EXPECT_EQ(node.pending, 3u) << "no target of the answer is logged in";
    EXPECT_EQ(namesOf(node), std::set<std::string>(kTargets.begin(), kTargets.end()));
    EXPECT_EQ(record->modified, 0u);

    log_.start(dir_ + "/calls.log");
    ASSERT_EQ(save(), 0u);
    log_.stop();
    EXPECT_EQ(callsOf(log_, "XRSetSendTarget"), 0u) << "an unmarked record is not pushed again";
    EXPECT_EQ(nodeCount(port), 1u);
}

TEST_F(LiveSendTargetsTest, AnEmptyPortalDoesNotHoldBackTheNextAndAllMarksEveryRecord) {
    // A portal that offers this initiator nothing: its only target is open
    // to another initiator alone.
    TargetServer empty;
    empty.addTarget("iqn.2026-12.test.st:not-yours", {}, {"iqn.2026-12.test.st:someone-else"});
    hbaEntry_t &port = start();
    // The empty portal is added first, so its answer comes before the push that has to succeed
    // after it.
    ASSERT_EQ(addHostSendTarget(empty.address()), 0u);
    ASSERT_EQ(addHostSendTarget(server_->address()), 0u);
    sendTarget_t *first = port.sendTargets;
    sendTarget_t *second = first->next;

    log_.start(dir_ + "/calls.log");
    ASSERT_EQ(save(), 0u) << std::ifstream(dir_ + "/calls.log").rdbuf();
    log_.stop();
    EXPECT_EQ(callsOf(log_, "XRSetSendTarget"), 2u);
    // Two pushes but one node: an answer without targets clears the mark and adds nothing to the
    // discovered list.
    EXPECT_EQ(first->modified, 0u) << "an answer without targets is done";
    EXPECT_EQ(second->modified, 0u);
    ASSERT_EQ(nodeCount(port), 1u);
    EXPECT_EQ(port.discoTargets->producer, second);
    EXPECT_EQ(port.discoTargets->count, 3);

    paramSetInteractiveValue("on");
    {
        ConsoleInput input("all\n\n");
        TraceCapture capture;
        EXPECT_EQ(hbaTgtDisco_DoSendTgtDisco(), HBATGT_SELECTED_ALL);
        const std::string listed = capture.text();
        EXPECT_NE(listed.find("Send Target List\n------------------------------\n1. hba_no: 0   IP: " +
                              empty.address() + " \n2. hba_no: 0   IP: " + server_->address() +
                              " \n"),
                  std::string::npos)
            << listed;
    }
    paramSetInteractiveValue(nullptr);
    // The selection only marks the records. Without these marks the save below would push nothing,
    // as the first test shows for unmarked records.
    EXPECT_EQ(first->modified, 1u);
    EXPECT_EQ(second->modified, 1u);

    log_.start(dir_ + "/calls.log");
    ASSERT_EQ(save(), 0u);
    log_.stop();
    EXPECT_EQ(callsOf(log_, "XRSetSendTarget"), 2u) << "the next save pushes each";
    // The second record already had a node from the first save; if its new answer were merely
    // appended there would be two.
    ASSERT_EQ(nodeCount(port), 1u) << "a pushed record's old node is replaced";
    EXPECT_EQ(port.discoTargets->producer, second);
}

TEST_F(LiveSendTargetsTest, AnAnswerLargerThanTheBufferIsAskedAgainWithTheSizeNamed) {
    TargetServer large;
    // One more than the first buffer has room for, the smallest answer that forces the second
    // call.
    const uint32_t wanted = HBATGTDISCO_PUSH_RECORDS + 1;
    for (uint32_t i = 0; i < wanted; ++i)
        large.addTarget("iqn.2026-12.test.st:many-" + std::to_string(i), {});
    hbaEntry_t &port = start();
    ASSERT_EQ(addHostSendTarget(large.address()), 0u);
    log_.start(dir_ + "/calls.log");
    ASSERT_EQ(save(), 0u);
    log_.stop();
    // There is one record here, so two calls mean a repeat, unlike the test above, where two calls
    // are two records.
    EXPECT_EQ(callsOf(log_, "XRSetSendTarget"), 2u) << "the call is repeated once";
    ASSERT_NE(port.discoTargets, nullptr);
    EXPECT_EQ(port.discoTargets->count, static_cast<int32_t>(wanted));
    // As many distinct names as records shows that the repeated call did not leave the first part
    // of the answer in twice.
    EXPECT_EQ(namesOf(*port.discoTargets).size(), wanted);
}

TEST_F(LiveSendTargetsTest, TheCleanRefusesWhileHostSendTargetsExist) {
    // An entry with the portal's address but an empty target name is what the clean lists as a
    // persistent send target.
    writeEntry(5, served(""));
    hbaEntry_t &port = start();
    // This address needs no server behind it: the test never saves, so the record is never pushed
    // and only has to exist.
    ASSERT_EQ(addHostSendTarget("10.1.1.1"), 0u);
    paramSetInteractiveValue("on");
    // The input would pick the entry in slot 5 if the prompt were reached, so the untouched slot
    // below shows that the refusal comes first.
    ConsoleInput input("1\n\n");
    TraceCapture capture;
    EXPECT_EQ(hbaTgtDisco_CleanSendTgtByHBA(&port), NARL_STATUS_CORE_ERR_NOCOUNT);
    EXPECT_EQ(capture.text().find("Persistent Send Target List"), std::string::npos)
        << capture.text();
    EXPECT_EQ(capture.text().find("hba_no"), std::string::npos) << capture.text();
    ASSERT_NE(port.TgtTbl[5].dev, nullptr);
    EXPECT_EQ(port.TgtTbl[5].modified, 0u) << "nothing is removed";
}

TEST_F(LiveSendTargetsTest, ACleanedPersistentSendTargetIsGoneFromTheAdapterAfterTheSave) {
    writeEntry(5, served(""));
    hbaEntry_t &port = start();
    ASSERT_NE(port.TgtTbl[5].dev, nullptr);
    paramSetInteractiveValue("on");
    {
        ConsoleInput input("1\n\n");
        TraceCapture capture;
        EXPECT_EQ(hbaTgtDisco_CleanSendTgtByHBA(&port), 0u);
        EXPECT_NE(capture.text().find("\nPersistent Send Target List\n------------------------------\n"
                                      "1. hba_no: 0   IP: " +
                                      server_->address() + " \n"),
                  std::string::npos)
            << capture.text();
    }
    paramSetInteractiveValue(nullptr);
    // Removal takes two steps. The clean sets the state to unassigned and modified to 1 but keeps
    // dev, since the save still needs the slot to know what to remove; the save then drops dev.
    ASSERT_NE(port.TgtTbl[5].dev, nullptr) << "the slot keeps the removal for the save";
    EXPECT_EQ(static_cast<uint32_t>(port.TgtTbl[5].dev->DeviceState), XRM_DDB_STATE_UNASSIGNED);
    EXPECT_EQ(port.TgtTbl[5].modified, 1u);
    {
        TraceCapture capture;
        EXPECT_EQ(hbaTgtDisco_displaySendTbl(), 0u);
        EXPECT_EQ(capture.text().find("hba_no"), std::string::npos) << "a removal is not listed";
    }
    ASSERT_EQ(save(), 0u);
    EXPECT_EQ(port.TgtTbl[5].dev, nullptr);
    DEVICEENTRYISCSI running{};
    DEVICEENTRYISCSI flash{};
    // The running entry and the flash entry are read separately, as a removal from one alone would
    // leave the other behind. Reading an emptied slot still succeeds, so the state has to be
    // checked, not just the status.
    ASSERT_EQ(XRGetDDBEntry(port.device, &running, 5), XRMGT_NONE);
    ASSERT_EQ(XRGetInitialDDBEntry(port.device, &flash, 5, 0), XRMGT_NONE);
    EXPECT_EQ(static_cast<uint32_t>(running.DeviceState), XRM_DDB_STATE_UNASSIGNED);
    EXPECT_EQ(static_cast<uint32_t>(flash.DeviceState), XRM_DDB_STATE_UNASSIGNED);
    // A new discovery no longer finds it either.
    hbaEntry_t &again = start();
    // The entries are loaded afresh from the adapter, so the null dev does not merely repeat what
    // the save left in the host's table.
    HBA_LoadDDBs(0, 'r');
    EXPECT_EQ(again.TgtTbl[5].dev, nullptr);
}

}  // namespace
