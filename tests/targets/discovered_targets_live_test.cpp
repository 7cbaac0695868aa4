// The discovered targets against a tgtd of the test's own with three
// targets: the list filled from a real SendTargets answer, one record
// logged in and saved opens a session; a duplicate of that persistent
// target with a fresh ISID, logged in and saved, opens a second one. With
// an iSNS server of the test's own named in the port's iSNS settings, the
// iSNS-discovered target is listed beside the send-target records and logs
// in. Skips with the servers' reasons where tgtd or isnsd cannot run.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/session_modes.h"
#include "live_targets_fixture.h"
#include "support/bounded_poll.h"
#include "support/isns_server.h"
#include "support/trace_capture.h"
#include "targets/discovered_targets.h"
#include "targets/host_target_lists.h"
#include "targets/target_save.h"

namespace {

using testsupport::IsnsServer;
using testsupport::IsnsTargetRegistration;
using testsupport::TraceCapture;

// A packed record's field as a value (gtest binds its arguments by reference).
template <class T>
T v(T value) {
    return value;
}

constexpr auto kBound = std::chrono::milliseconds(10000);
const char *const kNames[] = {"iqn.2026-12.test.disco:alpha", "iqn.2026-12.test.disco:beta",
                              "iqn.2026-12.test.disco:gamma"};

class LiveDiscoveredTargetsTest : public targetstest::LiveTargetsTest {
protected:
    void SetUp() override {
        LiveTargetsTest::SetUp();
        if (!server_) return;
        for (const char *name : kNames) tids_[name] = server_->addTarget(name, {{.lun = 1, .sizeBytes = 4 * kMiB}});
        paramSetInteractiveValue(nullptr);
    }
    void TearDown() override {
        if (port_ != nullptr) freeDiscoTargetList(port_);
        port_ = nullptr;
        LiveTargetsTest::TearDown();
        isns_.reset();
    }
    void discoverPort() {
        closeWriter();
        port_ = discover();
        ASSERT_NE(port_, nullptr);
        HBA_setCurrentInstance(0);
    }
    // What the server's portal answers to a SendTargets discovery, as one
    // node of the port's list.
    discoTarget_t *fillFromSendTargets() {
        XRMGT_IP_ADDR address{};
        EXPECT_EQ(inet_pton(AF_INET, server_->address().c_str(), address.IPAddress), 1);
        address.Type = XRMGT_IPV4_TYPE;
        std::vector<DISCTARGETENTRY> records(XRM_SEND_TARGETS_MAX);
        uint32_t count = XRM_SEND_TARGETS_MAX;
        EXPECT_EQ(XRSetSendTarget(port_->device, &address, 0, 0, records.data(), &count), XRMGT_NONE);
        EXPECT_EQ(count, 3u);
        discoTarget_t *node = HBATGT_newDiscoTarget(records.data(), static_cast<int32_t>(count), nullptr);
        HBATGT_appendDiscoTarget(port_, node);
        return node;
    }
    int32_t slotNamed(const std::string &name) const {
        for (uint32_t s : filledSlots(*port_))
            if (nameIn(*port_, s) == name) return static_cast<int32_t>(s);
        return -1;
    }
    bool sessionsAre(const std::string &name, size_t count) {
        return testsupport::pollUntil(
            [&] { return server_->sessions(tids_.at(name)).size() == count; }, kBound);
    }

    hbaEntry_t *port_ = nullptr;
    std::map<std::string, int> tids_;
    std::optional<IsnsServer> isns_;
};

TEST_F(LiveDiscoveredTargetsTest, ALoggedInRecordAndItsDuplicateEachOpenASessionAfterTheSave) {
    discoverPort();
    discoTarget_t *node = fillFromSendTargets();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->count, 3);
    const std::string first = node->records[0].iSCSIName;
    ASSERT_EQ(tids_.count(first), 1u) << first;

    ASSERT_EQ(hbaTgtDisco_LoginTgtByNumber(1), 0u);
    EXPECT_EQ(node->pending, 2u);
    EXPECT_EQ(hbaTgtDisco_countVisible(port_), 2u);
    ASSERT_EQ(hbaTgt_saveToFlashByInst(0), 0u);
    EXPECT_TRUE(sessionsAre(first, 1));
    const int32_t persistent = slotNamed(first);
    ASSERT_GE(persistent, 0);
    EXPECT_EQ(v(port_->TgtTbl[persistent].dev->DDBLink), XRM_DDB_LINK_NONE);

    // The duplicate: a new record with a qualifier of its own, logged in
    // like any discovered record.
    ASSERT_EQ(hbaTgtDisco_DupTgtByHBA(port_, persistent), 0u);
    const uint32_t last = hbaTgtDisco_countVisible(port_);
    ASSERT_EQ(last, 3u);
    ASSERT_EQ(hbaTgtDisco_LoginTgtByNumber(static_cast<int32_t>(last)), 0u);
    ASSERT_EQ(hbaTgt_saveToFlashByInst(0), 0u);
    EXPECT_TRUE(sessionsAre(first, 2));

    std::vector<std::vector<uint8_t>> isids;
    for (uint32_t s : filledSlots(*port_)) {
        if (nameIn(*port_, s) != first) continue;
        const uint8_t *sid = port_->TgtTbl[s].dev->InitiatorSessID;
        isids.emplace_back(sid, sid + 6);
    }
    ASSERT_EQ(isids.size(), 2u);
    EXPECT_NE(isids[0], isids[1]);
    for (const char *other : kNames) {
        if (other != first) {
            EXPECT_TRUE(server_->sessions(tids_.at(other)).empty()) << other;
        }
    }
}

TEST_F(LiveDiscoveredTargetsTest, AnIsnsDiscoveredTargetIsListedBesideTheSendTargetsAndLogsIn) {
    if (const auto why = IsnsServer::whyUnavailable()) GTEST_SKIP() << *why;
    isns_.emplace();
    const std::string isnsTarget = kNames[2];
    isns_->registerTarget("storage",
                          IsnsTargetRegistration{isnsTarget, "", {server_->portal()}, std::nullopt});
    XRM_ISNS_CONFIG config{};
    config.RecordVersion = 3;
    ASSERT_EQ(XRGet_iSNSDiscoveryConfig(writer(), &config), XRMGT_NONE);
    config.performiSNSDiscovery = 1;
    std::memset(&config.ipAddr, 0, sizeof config.ipAddr);
    ASSERT_EQ(inet_pton(AF_INET, isns_->address().c_str(), config.ipAddr.IPAddress), 1);
    config.ipAddr.Type = XRMGT_IPV4_TYPE;
    config.PortNumber = static_cast<uint16_t>(isns_->port());
    ASSERT_EQ(XRSet_iSNSDiscoveryConfig(writer(), &config), XRMGT_NONE);
    discoverPort();
    const int32_t isnsSlot = slotNamed(isnsTarget);
    ASSERT_GE(isnsSlot, 0);
    ASSERT_EQ(v(port_->TgtTbl[isnsSlot].dev->DDBLink), TGT_DDB_LINK_ISNS_UNSAVED);
    fillFromSendTargets();

    testing::internal::CaptureStdout();
    TraceCapture capture;
    const uint32_t shown = hbaTgtDisco_displayDiscoTblAll();
    const std::string headings = testing::internal::GetCapturedStdout();
    ASSERT_EQ(shown, 0u);
    const std::string text = capture.text();
    EXPECT_NE(headings.find("iSNS Discovered Target List"), std::string::npos) << headings;
    EXPECT_NE(headings.find("Send Target Discovered Target List"), std::string::npos) << headings;
    // The iSNS entry is number 1; the three send-target records follow.
    const size_t isnsLine = text.find("1. Target ID: " + std::to_string(isnsSlot));
    ASSERT_NE(isnsLine, std::string::npos) << text;
    EXPECT_NE(text.find("    ISCSI Name: " + isnsTarget, isnsLine), std::string::npos) << text;
    for (int n = 2; n <= 4; ++n)
        EXPECT_NE(text.find(std::to_string(n) + ". hba_no: 0   IP: " + server_->address()),
                  std::string::npos)
            << n << "\n" << text;

    ASSERT_EQ(hbaTgtDisco_LoginTgtByNumber(1), 0u);
    EXPECT_EQ(v(port_->TgtTbl[isnsSlot].dev->DDBLink), XRM_DDB_LINK_NONE);
    ASSERT_EQ(hbaTgt_saveToFlashByInst(0), 0u);
    EXPECT_TRUE(sessionsAre(isnsTarget, 1));
}

}  // namespace
