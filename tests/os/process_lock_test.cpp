// The process-wide lock and how start-up reports that it cannot be made.
#include <gtest/gtest.h>

#include <cerrno>

#include "os/host_facts.h"
#include "os/os_test_hooks.h"
#include "os/process_lock.h"
#include "support/host_facts_fixture.h"

namespace {

// Checks the return codes of OSSInitCriticalSection and OSSStartup, and the error number both can
// pass out through an optional pointer. The forced failure is process-wide state, so the hooks are
// reset on both sides of each test.
class ProcessLockTest : public testing::Test {
protected:
    void SetUp() override { oss_test::resetAll(); }
    void TearDown() override { oss_test::resetAll(); }
};

TEST_F(ProcessLockTest, LockIsCreated) {
    EXPECT_EQ(OSSInitCriticalSection(), 0);
    int error = -7;
    EXPECT_EQ(OSSInitCriticalSection(&error), 0);
    EXPECT_EQ(error, -7);  // untouched on success
    EXPECT_EQ(OSSStartup(0, nullptr), 0);
}

TEST_F(ProcessLockTest, FailureGivesTheSystemErrorNumber) {
    oss_test::failLockCreation(true);
    int error = 0;
    EXPECT_EQ(OSSInitCriticalSection(&error), -1);
    EXPECT_EQ(error, EAGAIN);
    // Leaving out the error pointer does not change the result.
    EXPECT_EQ(OSSInitCriticalSection(), -1);
}

TEST_F(ProcessLockTest, StartupReportsTheFailureAfterGatheringTheFacts) {
    oss_test::setHostFacts(testsupport::inventedHost("lock-host", "#1"));
    oss_test::failLockCreation(true);
    int error = 0;
    EXPECT_EQ(OSSStartup(0, nullptr, &error), -1);
    EXPECT_EQ(error, EAGAIN);
    // A start-up that returned -1 because of the lock still leaves the host facts ready to be
    // read.
    OSSHostInfo_t info{};
    ASSERT_EQ(OSSGetHostInfo(&info), 0);
    EXPECT_STREQ(info.hostName, "lock-host");
    EXPECT_STREQ(info.hostVersion, "6.1.0-test (#1)");
}

}  // namespace
