// The fixture of the live tests of the software adapter: a state folder of
// the test's own, the library's own session engine, and a target server of
// the test's own (skipped with its reason where tgtd cannot run). The test
// adds its targets to server_; the sessions end before the server does.
#ifndef NARL_TESTS_XRM_LIVE_LIVE_TARGET_TEST_H
#define NARL_TESTS_XRM_LIVE_LIVE_TARGET_TEST_H

#include <gtest/gtest.h>

#include <optional>

#include "session_engine.h"
#include "support/target_server.h"
#include "xrm/xrm.h"
#include "xrm/xrm_control.h"
#include "xrm/xrm_test_support.h"

namespace xrmlive {

// One 7330 adapter, the host of most live tests.
inline constexpr char kOneAdapterHost[] = R"({"adapters": [{"family": "7330"}]})";

class LiveTargetTest : public xrmtest::XrmTest {
protected:
    void SetUp() override { startWithHost(kOneAdapterHost); }
    void TearDown() override {
        // Dropping the engine ends its sessions while tgtd still serves them.
        xrm::setSessionEngine(nullptr);
        server_.reset();
        if (!dir_.empty()) XrmTest::TearDown();
    }

    // SetUp with another host description (text).
    void startWithHost(const char *host) {
        if (const auto why = testsupport::TargetServer::whyUnavailable()) GTEST_SKIP() << *why;
        XrmTest::SetUp();
        xrm::setSessionEngine(nullptr);  // the library puts its own engine in place
        xrm::control::useHostText(host);
        server_.emplace();
    }

    std::optional<testsupport::TargetServer> server_;
};

}  // namespace xrmlive

#endif  // NARL_TESTS_XRM_LIVE_LIVE_TARGET_TEST_H
