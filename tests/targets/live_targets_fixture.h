// Test support: discovery of a one-adapter host (7330 family) whose port
// reaches a tgtd of the test's own, with the library's own session engine.
// A test writes entries through the fixture's handle (writeEntry), adds the
// targets it needs to server_, and discovers; the test skips with the
// server's reason where tgtd cannot run. Teardown ends the sessions while
// tgtd still serves them, then stops the server.
#ifndef NARL_TESTS_TARGETS_LIVE_TARGETS_FIXTURE_H
#define NARL_TESTS_TARGETS_LIVE_TARGETS_FIXTURE_H

#include <cstdint>
#include <optional>
#include <string>

#include "session_engine.h"
#include "support/target_server.h"
#include "targets_test_support.h"

namespace targetstest {

class LiveTargetsTest : public PortTargetsTest {
protected:
    static constexpr std::uint64_t kMiB = 1024 * 1024;

    void SetUp() override {
        if (const auto why = testsupport::TargetServer::whyUnavailable()) GTEST_SKIP() << *why;
        PortTargetsTest::SetUp();
        xrm::setSessionEngine(nullptr);  // the library puts its own engine in place
        xrm::control::useHostText(R"({"adapters": [{"family": "7330"}]})");
        server_.emplace();
    }
    void TearDown() override {
        if (!server_) return;
        HBA_cleanHBATable();
        closeWriter();
        // Dropping the engine ends its sessions while tgtd still serves them.
        xrm::setSessionEngine(nullptr);
        server_.reset();
        PortTargetsTest::TearDown();
    }

    // An IPv4 entry naming target at the server's portal.
    DEVICEENTRYISCSI served(const std::string &target) {
        return entryFor(target, server_->address().c_str(),
                        static_cast<uint16_t>(server_->port()), false);
    }

    std::optional<testsupport::TargetServer> server_;
};

}  // namespace targetstest

#endif  // NARL_TESTS_TARGETS_LIVE_TARGETS_FIXTURE_H
