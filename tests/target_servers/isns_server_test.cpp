// The live iSNS server of the test harness (tests/support/isns_server.h):
// what is registered is listed back, node by node with its type, with its
// portals and network entities, and a deregistered entity takes its nodes
// along.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/isns_server.h"

namespace {

using testsupport::IsnsServer;

// Compares whole listings, never single entries, so a surplus registration fails as surely as a
// missing one. The fixture asks beforehand whether the server can run on this machine and skips
// otherwise, so the test body may construct it without asking again. The helpers reduce the
// server's answers to sorted pairs, which keeps the comparisons independent of listing order. The
// test then takes one server through three states in sequence: empty, filled, and with one entity
// deregistered.
class LiveIsnsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = IsnsServer::whyUnavailable()) GTEST_SKIP() << *why;
    }
};

template <typename T>
std::vector<T> sorted(std::vector<T> items) {
    std::sort(items.begin(), items.end());
    return items;
}

// Queries the server anew at each call, so the same helper shows the state before and after a
// deregistration. Pairs sort by name, then by type.
std::vector<std::pair<std::string, std::string>> nodesOf(IsnsServer &server) {
    std::vector<std::pair<std::string, std::string>> found;
    for (const testsupport::IsnsNode &node : server.nodes()) found.emplace_back(node.name, node.type);
    return sorted(found);
}

std::vector<std::pair<std::string, int>> portalsOf(IsnsServer &server) {
    std::vector<std::pair<std::string, int>> found;
    for (const testsupport::IsnsPortal &portal : server.portals()) found.emplace_back(portal.address, portal.port);
    return sorted(found);
}

TEST_F(LiveIsnsTest, RegisteredNodesAreListedBackWithTheirPortalsUntilDeregistered) {
    IsnsServer server;
    EXPECT_TRUE(server.nodes().empty());

    server.registerTarget("harness-storage", "iqn.2026-12.test.harness:disk-1", {"127.0.0.201:3260"});
    // Registered without a portal under the same entity as disk-1, so four nodes are listed but
    // only two portals and three entities.
    server.registerTarget("harness-storage", "iqn.2026-12.test.harness:disk-2", {});
    server.registerTarget("harness-other", "iqn.2026-12.test.harness:disk-3", {"127.0.0.202:3260"});
    server.registerInitiator("harness-host", "iqn.2026-12.test.harness:host");

    EXPECT_EQ(nodesOf(server), (std::vector<std::pair<std::string, std::string>>{
                                   {"iqn.2026-12.test.harness:disk-1", "Target"},
                                   {"iqn.2026-12.test.harness:disk-2", "Target"},
                                   {"iqn.2026-12.test.harness:disk-3", "Target"},
                                   {"iqn.2026-12.test.harness:host", "Initiator"}}));
    EXPECT_EQ(portalsOf(server),
              (std::vector<std::pair<std::string, int>>{{"127.0.0.201", 3260}, {"127.0.0.202", 3260}}));
    EXPECT_EQ(sorted(server.entities()),
              (std::vector<std::string>{"harness-host", "harness-other", "harness-storage"}));

    server.deregisterEntity("harness-storage");
    EXPECT_EQ(nodesOf(server), (std::vector<std::pair<std::string, std::string>>{
                                   {"iqn.2026-12.test.harness:disk-3", "Target"},
                                   {"iqn.2026-12.test.harness:host", "Initiator"}}));
    EXPECT_EQ(portalsOf(server), (std::vector<std::pair<std::string, int>>{{"127.0.0.202", 3260}}));
}

}  // namespace
