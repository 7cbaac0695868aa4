// Waits and the clock: every wait reaches the one sleeper, the time can be
// fixed.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "os/os_test_hooks.h"
#include "os/sleep_clock.h"

namespace {

class SleepClockTest : public testing::Test {
protected:
    void SetUp() override { oss_test::resetAll(); }
    void TearDown() override { oss_test::resetAll(); }
};

TEST_F(SleepClockTest, SleeperReceivesEveryWait) {
    oss_test::SleepRecorder recorder;
    EXPECT_EQ(OSSSleep(500), 0);
    EXPECT_EQ(OSSSleepSeconds(4), 0);
    EXPECT_EQ(OSSSleep(0), 0);
    // 5000000 seconds are 5000000000 ms, past the 32-bit limit of 4294967295, so the
    // multiplication by 1000 has to happen in 64 bits.
    EXPECT_EQ(OSSSleepSeconds(5000000), 0);  // no 32-bit overflow
    EXPECT_EQ(recorder.requests(), (std::vector<uint64_t>{500, 4000, 0, 5000000000ull}));
    recorder.clear();
    OSSSleep(70);
    EXPECT_EQ(recorder.totalMilliseconds(), 70u);

    std::vector<uint64_t> own;
    // A new sleeper takes the recorder's place and does not join it: the wait of one second
    // arrives in own as 1000, and the recorder's total stays at 70.
    oss_test::setSleeper([&own](uint64_t ms) { own.push_back(ms); });
    OSSSleepSeconds(1);
    EXPECT_EQ(own, (std::vector<uint64_t>{1000}));
    EXPECT_EQ(recorder.totalMilliseconds(), 70u);
}

TEST_F(SleepClockTest, ClockCanBeFixed) {
    oss_test::setFixedTime(1234567890);
    EXPECT_EQ(OSSGetTime(), 1234567890);
    oss_test::clearFixedTime();
    // This relies on the machine's real clock, which passes for any date after February 2009.
    EXPECT_GT(OSSGetTime(), 1234567890);
}

}  // namespace
