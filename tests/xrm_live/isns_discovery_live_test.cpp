// The iSNS calls against a real isnsd of the test's own: once a port's iSNS
// settings name the server, the discovered-target list is what was
// registered there (names, portals, portal group tags, aliases), a short
// buffer is refused without a byte written past it, a server with more
// target portals than a port reports gives the most, a server that is gone
// or does not answer gives a status within the client's bound, and the
// settings record shows whether the server answered. Each test skips with
// the server's reason where isnsd cannot run.
#include <arpa/inet.h>
#include <signal.h>

#include <algorithm>
#include <utility>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "isns_client.h"
#include "support/isns_server.h"
#include "xrm/xrm_test_support.h"

namespace {

using testsupport::IsnsServer;
using testsupport::IsnsTargetRegistration;
using xrmtest::v;

// What one record says, comparable as a whole.
using Seen = std::tuple<std::string, std::string, std::string, uint16_t, uint16_t, uint32_t>;

std::string addressOf(const XRMGT_IP_ADDR &address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.Type == XRMGT_IPV6_TYPE) {
        inet_ntop(AF_INET6, address.IPAddress, text, sizeof text);
    } else {
        inet_ntop(AF_INET, address.IPAddress, text, sizeof text);
        for (size_t i = 4; i < sizeof address.IPAddress; ++i) {
            if (address.IPAddress[i] != 0) return "IPv4 record with bytes past 4";
        }
    }
    return text;
}

Seen seen(const ISNSTARGETENTRY &record) {
    return {record.iSCSIName,      record.Alias,         addressOf(record.IPAddr),
            v(record.IPAddr.Type), v(record.PortNumber), v(record.PortalGroup)};
}

class IsnsDiscoveryLiveTest : public xrmtest::XrmTest {
protected:
    void SetUp() override {
        if (const auto why = IsnsServer::whyUnavailable()) GTEST_SKIP() << *why;
        XrmTest::SetUp();
        xrm::control::useHostText(R"({"adapters": [{"family": "7330"}]})");
        server_.emplace();
        handle_ = open(0);
        initiator_ = initFW(handle_).iSCSIName;
    }
    void TearDown() override {
        server_.reset();
        if (!dir_.empty()) XrmTest::TearDown();
    }

    XRM_ISNS_CONFIG settings() {
        XRM_ISNS_CONFIG config{};
        config.RecordVersion = 3;
        EXPECT_EQ(XRGet_iSNSDiscoveryConfig(handle_, &config), XRMGT_NONE);
        return config;
    }
    void nameServer(uint8_t discovery, const std::string &address, uint16_t port) {
        XRM_ISNS_CONFIG config = settings();
        config.performiSNSDiscovery = discovery;
        std::memset(&config.ipAddr, 0, sizeof config.ipAddr);
        ASSERT_EQ(inet_pton(AF_INET, address.c_str(), config.ipAddr.IPAddress), 1);
        config.ipAddr.Type = XRMGT_IPV4_TYPE;
        config.PortNumber = port;
        ASSERT_EQ(XRSet_iSNSDiscoveryConfig(handle_, &config), XRMGT_NONE);
    }
    void nameTheServer() {
        nameServer(1, server_->address(), static_cast<uint16_t>(server_->port()));
    }

    XRMGT_STATUS discovered(std::vector<ISNSTARGETENTRY> &records, uint32_t &count) {
        return XRGetAlliSNSDiscoveredTargets_V2(
            handle_, &count, records.data(),
            static_cast<uint32_t>(records.size() * sizeof(ISNSTARGETENTRY)));
    }

    std::optional<IsnsServer> server_;
    XRMGT_HANDLE handle_ = 0;
    std::string initiator_;
};

TEST_F(IsnsDiscoveryLiveTest, TheListIsWhatTheNamedServerKnows) {
    const std::string disk = "iqn.2026-12.test.isns:disk";
    const std::string tape = "iqn.2026-12.test.isns:tape";
    server_->registerTarget(
        "storage-a",
        IsnsTargetRegistration{disk, "disk one", {"127.0.0.93:3260", "127.0.0.94:3261"}, 7});
    server_->registerTarget("storage-b",
                            IsnsTargetRegistration{tape, "", {"[2001:db8::7]:3262"}, std::nullopt});
    server_->registerInitiator("hosts", "iqn.2026-12.test.isns:another-host");
    nameTheServer();

    std::vector<ISNSTARGETENTRY> records(XRM_ISNS_TARGETS_MAX);
    uint32_t count = 0;
    ASSERT_EQ(discovered(records, count), XRMGT_NONE);
    std::multiset<Seen> got;
    for (uint32_t i = 0; i < count; ++i) got.insert(seen(records[i]));
    // Without groups of its own a portal joins its target in the server's
    // default group, tag 1.
    const std::multiset<Seen> expected{
        {disk, "disk one", "127.0.0.93", XRMGT_IPV4_TYPE, 3260, XRM_ISNS_TPGT_VALID | 7u},
        {disk, "disk one", "127.0.0.94", XRMGT_IPV4_TYPE, 3261, XRM_ISNS_TPGT_VALID | 7u},
        {tape, "", "2001:db8::7", XRMGT_IPV6_TYPE, 3262, XRM_ISNS_TPGT_VALID | 1u},
    };
    EXPECT_EQ(got, expected);
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(v(records[i].IPAddr.Reserved), 0u);

    // A target taken away is gone from the next answer.
    server_->deregisterEntity("storage-b");
    ASSERT_EQ(discovered(records, count), XRMGT_NONE);
    EXPECT_EQ(count, 2u);
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(std::string(records[i].iSCSIName), disk);
}

TEST_F(IsnsDiscoveryLiveTest, AShortBufferGetsWhatFitsAndNothingPastIt) {
    std::vector<std::string> portals;
    for (int port = 3260; port < 3263; ++port)
        portals.push_back("127.0.0.93:" + std::to_string(port));
    server_->registerTarget("storage",
                            IsnsTargetRegistration{"iqn.2026-12.test.isns:many", "", portals, 2});
    nameTheServer();

    std::vector<ISNSTARGETENTRY> records(3);
    std::memset(records.data(), 0x5A, records.size() * sizeof(ISNSTARGETENTRY));
    uint32_t count = 0;
    // Room for one record and a part of the next.
    EXPECT_EQ(XRGetAlliSNSDiscoveredTargets_V2(handle_, &count, records.data(),
                                               sizeof(ISNSTARGETENTRY) + 100),
              XRMGT_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(records[0].iSCSIName, "iqn.2026-12.test.isns:many");
    const auto *rest = reinterpret_cast<const uint8_t *>(&records[1]);
    for (size_t i = 0; i < 2 * sizeof(ISNSTARGETENTRY); ++i) ASSERT_EQ(rest[i], 0x5A) << i;
}

TEST_F(IsnsDiscoveryLiveTest, MoreTargetPortalsThanAPortReportsGiveTheMostAndSayMoreExist) {
    // More target portals than a port reports: far more than isnsd puts in
    // one answer, so the client asks target by target. Registered in
    // batches that one registration can carry.
    constexpr int kPortals = static_cast<int>(XRM_ISNS_TARGETS_MAX) + 8;
    constexpr int kPerTarget = 40;
    for (int first = 0; first < kPortals; first += kPerTarget) {
        std::vector<std::string> portals;
        for (int i = first; i < std::min(first + kPerTarget, kPortals); ++i) {
            portals.push_back("127.0." + std::to_string(100 + i / 250) + "." +
                              std::to_string(1 + i % 250) + ":3260");
        }
        const std::string name =
            "iqn.2026-12.test.isns:batch-" + std::to_string(first / kPerTarget);
        server_->registerTarget("storage-" + std::to_string(first / kPerTarget),
                                IsnsTargetRegistration{name, "", portals, 1});
    }
    nameTheServer();

    std::vector<ISNSTARGETENTRY> records(XRM_ISNS_TARGETS_MAX + 16);
    uint32_t count = 0;
    EXPECT_EQ(discovered(records, count), XRMGT_BUFFER_TOO_SMALL);
    ASSERT_EQ(count, XRM_ISNS_TARGETS_MAX);
    std::set<std::pair<std::string, uint16_t>> distinct;
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(std::string(records[i].iSCSIName).rfind("iqn.2026-12.test.isns:batch-", 0), 0u)
            << i;
        distinct.insert({addressOf(records[i].IPAddr), v(records[i].PortNumber)});
    }
    EXPECT_EQ(distinct.size(), XRM_ISNS_TARGETS_MAX) << "each portal once";
    EXPECT_EQ(records[XRM_ISNS_TARGETS_MAX].iSCSIName[0], 0) << "nothing past the most";
}

TEST_F(IsnsDiscoveryLiveTest, TheConfigRecordSaysWhatTheServerDidWhenLastAsked) {
    std::vector<ISNSTARGETENTRY> records(4);
    uint32_t count = 0;
    // Discovery off, the server's address kept: nothing asked, no status.
    nameServer(0, server_->address(), static_cast<uint16_t>(server_->port()));
    XRM_ISNS_CONFIG config = settings();
    EXPECT_EQ(config.StatusFlags & XRM_ISNS_STATUS_VALID, 0u);

    // Named but not asked yet: no status either.
    nameTheServer();
    EXPECT_EQ(settings().StatusFlags & XRM_ISNS_STATUS_VALID, 0u);
    ASSERT_EQ(discovered(records, count), XRMGT_NONE);
    config = settings();
    EXPECT_NE(config.StatusFlags & XRM_ISNS_STATUS_VALID, 0u);
    EXPECT_EQ(config.iSNSConnectionOpen, 1u);
    EXPECT_EQ(config.RecordVersion, 3u) << "kept as the caller set it";
    EXPECT_EQ(std::string(config.initiatorName), initiator_);

    // Another TCP port on the server's address: nobody listens there. The
    // change forgets what the old server did; the next query tells.
    nameServer(1, server_->address(), static_cast<uint16_t>(server_->port() + 1));
    EXPECT_EQ(settings().StatusFlags & XRM_ISNS_STATUS_VALID, 0u);
    EXPECT_EQ(discovered(records, count), XRMGT_DEVICE_NOT_READY);
    config = settings();
    EXPECT_NE(config.StatusFlags & XRM_ISNS_STATUS_VALID, 0u);
    EXPECT_EQ(config.iSNSConnectionOpen, 0u);

    // The read reports, it never asks: the server gone after an answer
    // still reads as open until the next query; a reset forgets it.
    nameTheServer();
    ASSERT_EQ(discovered(records, count), XRMGT_NONE);
    server_->stop();
    config = settings();
    EXPECT_EQ(config.iSNSConnectionOpen, 1u);
    reset(handle_);
    EXPECT_EQ(settings().StatusFlags & XRM_ISNS_STATUS_VALID, 0u);
}

TEST_F(IsnsDiscoveryLiveTest, AServerThatDoesNotAnswerGivesAStatusWithinTheBound) {
    server_->registerTarget(
        "storage",
        IsnsTargetRegistration{"iqn.2026-12.test.isns:disk", "", {"127.0.0.93:3260"}, 1});
    nameTheServer();
    const std::string trace = (dir_ / "xrm.trace").string();
    ASSERT_EQ(XREnableDebugTraceiSCSI(trace.c_str(), (trace + ".arc").c_str(), 0, 0x1000),
              XRMGT_NONE);
    const auto bound = xrm::isns::kQueryTimeout + std::chrono::seconds(2);

    struct Case {
        const char *what;
        int signal;  // sent to isnsd before the calls
    };
    // Stopped, the server's socket still takes connections but nothing
    // answers them; killed, nothing takes them at all.
    for (const Case &c : {Case{"a stopped server", SIGSTOP}, Case{"a killed server", SIGKILL}}) {
        SCOPED_TRACE(c.what);
        if (c.signal == SIGKILL) {
            server_->stop();
        } else {
            ASSERT_EQ(::kill(server_->pid(), c.signal), 0);
        }
        std::vector<ISNSTARGETENTRY> records(4);
        uint32_t count = 99;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(discovered(records, count), XRMGT_DEVICE_NOT_READY);
        EXPECT_LT(std::chrono::steady_clock::now() - start, bound);
        EXPECT_EQ(count, 0u);

        start = std::chrono::steady_clock::now();
        const XRM_ISNS_CONFIG config = settings();
        EXPECT_LT(std::chrono::steady_clock::now() - start, bound);
        EXPECT_NE(config.StatusFlags & XRM_ISNS_STATUS_VALID, 0u);
        EXPECT_EQ(config.iSNSConnectionOpen, 0u);
        if (c.signal == SIGSTOP) {
            ASSERT_EQ(::kill(server_->pid(), SIGCONT), 0);
        }
    }
    const std::string traced = xrmtest::readAll(trace);
    EXPECT_NE(
        traced.find("iSNS target query failed: iSNS server " + server_->address() + ":3205: "),
        std::string::npos)
        << traced;
}

}  // namespace
