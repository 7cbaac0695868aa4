// The benchmarks' harness: the order of the runs in a round, the warm-up,
// batches, the statistics of the per-round ratios and the round plan. The
// harness reads the time only through its clock; these tests give it one
// that moves by the cost each run declares, so nothing real is timed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/paired_rounds.h"

using benchsupport::Contender;
using benchsupport::RoundPlan;

namespace {

// A clock that moves only when a contender's run makes it move. speed
// divides each cost: 2 makes every run take half as long.
struct FakeMachine {
    // Simulated seconds, advanced only by the run functions that contender() builds. Preparations
    // leave it alone.
    double now = 0;
    double speed = 1;
    std::vector<std::string> log;

    // The clock refers to this machine and does not copy it, so the machine must outlive the clock
    // and stay where it is.
    benchsupport::Clock clock() {
        return [this] { return now; };
    }
    // A contender whose run costs seconds each, logged as "name xcount"; its
    // preparation, logged as "prepare name xcount", costs nothing.
    Contender contender(const std::string &name, double seconds, int batch = 1) {
        Contender c;
        c.run = [this, name, seconds](int count) {
            log.push_back(name + " x" + std::to_string(count));
            // The cost grows with the batch: 64 runs of 0.25 s at speed 1 move the clock by 16 s.
            now += seconds * count / speed;
        };
        c.prepare = [this, name](int count) {
            log.push_back("prepare " + name + " x" + std::to_string(count));
        };
        c.batch = batch;
        return c;
    }
};

// The order starts at round modulo count and wraps around. Round 7 of 2 starts at 1 and gives {1,
// 0}; round 2 of 3 gives {2, 0, 1}.
TEST(PairedRounds, OrderRotatesSoEveryContenderTakesEveryPlace) {
    const struct {
        size_t round;
        size_t count;
        std::vector<size_t> order;
    } cases[] = {
        {0, 2, {0, 1}},    {1, 2, {1, 0}},    {2, 2, {0, 1}},    {7, 2, {1, 0}},
        {0, 3, {0, 1, 2}}, {1, 3, {1, 2, 0}}, {2, 3, {2, 0, 1}}, {3, 3, {0, 1, 2}},
        {5, 1, {0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("round " + std::to_string(c.round) + " of " + std::to_string(c.count));
        EXPECT_EQ(benchsupport::roundOrder(c.round, c.count), c.order);
    }
}

TEST(PairedRounds, WarmUpRunsUntimedThenRoundsAlternateWhoGoesFirst) {
    FakeMachine machine;
    // Four measured rounds after one warm-up, which makes five rounds of four log entries each.
    const RoundPlan plan{4, 1};
    const auto result = benchsupport::runPair(machine.contender("base", 1.0),
                                              machine.contender("sys", 3.0), plan, machine.clock());
    // The warm-up takes part in the rotation as round 0, so the first measured round starts with
    // "sys". Each preparation comes directly before the run it belongs to.
    const std::vector<std::string> expected = {
        "prepare base x1", "base x1", "prepare sys x1", "sys x1",  // warm-up, untimed
        "prepare sys x1",  "sys x1",  "prepare base x1", "base x1",
        "prepare base x1", "base x1", "prepare sys x1", "sys x1",
        "prepare sys x1",  "sys x1",  "prepare base x1", "base x1",
        "prepare base x1", "base x1", "prepare sys x1", "sys x1",
    };
    EXPECT_EQ(machine.log, expected);
    // Four values, not five: the warm-up's times are not in the result.
    EXPECT_EQ(result.baselineSeconds, std::vector<double>(4, 1.0));
    EXPECT_EQ(result.systemSeconds, std::vector<double>(4, 3.0));
    EXPECT_EQ(result.timeRatios(), std::vector<double>(4, 3.0));
    for (double speed : result.speedRatios()) EXPECT_DOUBLE_EQ(speed, 1.0 / 3.0);
}

TEST(PairedRounds, ABatchRunsOnceAndCountsItsTimeOverItsRuns) {
    FakeMachine machine;
    // The baseline's runs are short and come 64 to a round; the system's
    // come one by one.
    const auto result = benchsupport::runPair(machine.contender("base", 0.25, 64),
                                              machine.contender("sys", 2.0, 1), RoundPlan{3, 0},
                                              machine.clock());
    const std::vector<std::string> expected = {
        "prepare base x64", "base x64", "prepare sys x1",  "sys x1",
        "prepare sys x1",   "sys x1",   "prepare base x64", "base x64",
        "prepare base x64", "base x64", "prepare sys x1",  "sys x1",
    };
    EXPECT_EQ(machine.log, expected);
    // The 16 s of a batch are divided by its 64 runs, giving 0.25 s a run. The ratio is then 2.0 /
    // 0.25 = 8, independent of the batch size.
    EXPECT_EQ(result.baselineSeconds, std::vector<double>(3, 0.25));
    EXPECT_EQ(result.timeRatios(), std::vector<double>(3, 8.0));
}

TEST(PairedRounds, RatioHoldsWhileTheMachineChangesSpeedBetweenRounds) {
    FakeMachine machine;
    Contender baseline = machine.contender("base", 1.0);
    Contender system = machine.contender("sys", 1.5);
    // The machine gets faster and slower from one round to the next: each
    // round first sets its speed (a preparation runs first in every round).
    const std::vector<double> speeds = {1, 1, 4, 0.5, 2, 0.25, 3};
    int runsSeen = 0;
    // Two contenders mean two preparations a round, so an even call opens a round and half the
    // call number is the round's index. Seven rounds make 14 calls, and the last index is 6, the
    // end of speeds.
    auto changeSpeed = [&](int) {
        if (runsSeen % 2 == 0) machine.speed = speeds[static_cast<size_t>(runsSeen / 2)];
        ++runsSeen;
    };
    // These replace the logging preparations of the fake machine. The change of speed happens
    // before either contender of the round runs, so both are measured at the same speed.
    baseline.prepare = changeSpeed;
    system.prepare = changeSpeed;
    const auto result = benchsupport::runPair(baseline, system, RoundPlan{6, 1}, machine.clock());

    ASSERT_EQ(result.timeRatios().size(), 6u);
    // Compared with a tolerance because each time is a difference of two clock readings, which
    // rounding can disturb at speeds such as 3.
    for (double ratio : result.timeRatios()) EXPECT_NEAR(ratio, 1.5, 1e-9);
    const auto spread = benchsupport::spreadOf(result.baselineSeconds);
    // The first speed belongs to the warm-up. Of the measured ones, 4 gives the shortest baseline
    // time, 1 / 4 = 0.25 s, and 0.25 the longest, 1 / 0.25 = 4 s.
    EXPECT_NEAR(spread.min, 0.25, 1e-9);
    EXPECT_NEAR(spread.max, 4.0, 1e-9);
}

TEST(PairedRounds, ThreeContendersEachGetTheirOwnTimes) {
    FakeMachine machine;
    const auto seconds = benchsupport::runRounds(
        {machine.contender("a", 1.0), machine.contender("b", 2.0), machine.contender("c", 4.0, 2)},
        RoundPlan{3, 0}, machine.clock());
    ASSERT_EQ(seconds.size(), 3u);
    // Times are indexed by the contender's place in the list, not by the order of its runs, which
    // changes each round. The third one's batch of 2 takes 8 s and counts as 4 s.
    EXPECT_EQ(seconds[0], std::vector<double>(3, 1.0));
    EXPECT_EQ(seconds[1], std::vector<double>(3, 2.0));
    EXPECT_EQ(seconds[2], std::vector<double>(3, 4.0));
    // A round logs three preparations and three runs, six entries. Its first run is the second of
    // them, hence 1, 7 and 13.
    const std::vector<std::string> firstOfEachRound = {machine.log[1], machine.log[7],
                                                       machine.log[13]};
    EXPECT_EQ(firstOfEachRound, (std::vector<std::string>{"a x1", "b x1", "c x2"}));
}

// The batch doubles from 1 until its time reaches the minimum or the bound is met. At 1 ms a run,
// batches of 1, 2 and 4 last 1, 2 and 4 ms, short of 5 ms, so 8 is chosen.
TEST(PairedRounds, CalibrationPicksTheSmallestPowerOfTwoThatLastsLongEnough) {
    const struct {
        double costPerRun;
        double minSeconds;
        int maxBatch;
        int batch;
    } cases[] = {
        {1e-3, 5e-3, 1 << 20, 8},   // 8 ms is the first batch of at least 5 ms
        {0.125, 0.5, 1 << 20, 4},   // exactly the minimum is enough
        {2.0, 0.5, 1 << 20, 1},     // one run is long enough
        {1e-9, 1.0, 1024, 1024},    // never long enough: the bound
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("a run of " + std::to_string(c.costPerRun) + " s, at least " +
                     std::to_string(c.minSeconds) + " s");
        FakeMachine machine;
        std::vector<Contender> contenders = {machine.contender("x", c.costPerRun)};
        // The chosen size is written into the contenders themselves, which is why the list is not
        // const.
        benchsupport::calibrateBatches(contenders, c.minSeconds, machine.clock(), c.maxBatch);
        EXPECT_EQ(contenders[0].batch, c.batch);
        // Every trial batch was prepared before it ran.
        ASSERT_FALSE(machine.log.empty());
        // The log alternates preparation and run, so the loop steps by two. An entry "x x4" must
        // follow "prepare x x4", with the same batch size in both.
        for (size_t i = 0; i + 1 < machine.log.size(); i += 2)
            EXPECT_EQ(machine.log[i], "prepare " + machine.log[i + 1]);
    }
}

// Quartiles are interpolated between neighbours at position q * (n - 1). For 1, 2, 3, 4 the first
// lies at 0.75, giving 1.75, and the third at 2.25, giving 3.25.
TEST(PairedRounds, SpreadIsMinQuartilesMedianMaxOfTheSortedValues) {
    const struct {
        std::vector<double> values;
        double min, q1, median, q3, max;
    } cases[] = {
        {{3, 1, 2}, 1, 1.5, 2, 2.5, 3},
        {{4, 1, 3, 2}, 1, 1.75, 2.5, 3.25, 4},
        {{5}, 5, 5, 5, 5, 5},
        {{10, 0, 0, 0, 0, 0, 0, 0, 10}, 0, 0, 0, 0, 10},
        {{0.9, 1.1, 1.0, 7.0, 1.05}, 0.9, 1.0, 1.05, 1.1, 7.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values));
        const auto s = benchsupport::spreadOf(c.values);
        EXPECT_DOUBLE_EQ(s.min, c.min);
        EXPECT_DOUBLE_EQ(s.q1, c.q1);
        EXPECT_DOUBLE_EQ(s.median, c.median);
        EXPECT_DOUBLE_EQ(s.q3, c.q3);
        EXPECT_DOUBLE_EQ(s.max, c.max);
        EXPECT_DOUBLE_EQ(benchsupport::medianOf(c.values), c.median);
    }
    // No values give NaN instead of a number. isnan is needed because NaN compares unequal even to
    // itself.
    const auto none = benchsupport::spreadOf({});
    EXPECT_TRUE(std::isnan(none.min) && std::isnan(none.median) && std::isnan(none.max));
}

TEST(PairedRounds, RoundPlanFromCommandLineAndEnvironment) {
    const struct {
        std::vector<std::string> args;
        // Null stands for an unset variable, which leaves the default of 30 rounds in force.
        const char *environment;
        bool ok;
        int rounds;
    } cases[] = {
        {{}, nullptr, true, 30},
        {{"--rounds=7"}, nullptr, true, 7},
        {{"--rounds", "12"}, nullptr, true, 12},
        {{}, "9", true, 9},
        {{"--rounds=5"}, "9", true, 5},  // the command line wins
        {{"--rounds=0"}, nullptr, false, 0},
        {{"--rounds=3x"}, nullptr, false, 0},
        {{"--rounds"}, nullptr, false, 0},
        {{}, "many", false, 0},
        {{"--benchmark_filter=x"}, nullptr, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + " NARL_BENCH_ROUNDS=" +
                     (c.environment != nullptr ? c.environment : "(unset)"));
        // A new plan for each case starts from the defaults, so the checks below can tell a value
        // that was parsed from one that was left alone.
        RoundPlan plan;
        std::string error;
        EXPECT_EQ(benchsupport::parseRoundPlan(c.args, c.environment, plan, error), c.ok);
        if (c.ok) {
            EXPECT_EQ(plan.rounds, c.rounds);
            // Neither source of the round count may alter the number of warm-up rounds.
            EXPECT_EQ(plan.warmupRounds, RoundPlan{}.warmupRounds);
        } else {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(plan.rounds, RoundPlan{}.rounds);  // untouched
        }
    }
}

// A time takes the largest unit in which it is at least 1, so 1e-3 s is already "1.00 ms". Below a
// nanosecond the unit stays ns. Values from 100 up show one decimal, smaller ones two.
TEST(PairedRounds, ALineOfTheReport) {
    const struct {
        double seconds;
        const char *text;
    } times[] = {
        {18.4e-3, "18.40 ms"}, {250e-9, "250.0 ns"}, {3.0, "3.00 s"},
        {12e-6, "12.00 us"},   {0.5e-9, "0.50 ns"},  {1e-3, "1.00 ms"},
    };
    for (const auto &t : times) EXPECT_EQ(benchsupport::formatSeconds(t.seconds), t.text);

    char *text = nullptr;
    size_t size = 0;
    // The stream writes to memory that it allocates itself. text and size are dependable only
    // after a flush or close, and the caller has to free the buffer.
    std::FILE *out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    {
        // The table has a scope of its own so that it is gone before the stream it writes to is
        // closed.
        benchsupport::RatioTable table("Title", "system / baseline", RoundPlan{3, 1}, out);
        // The system's time comes before the baseline's, as in the report's columns. The ratios
        // are given separately and not derived from these two times.
        table.row("pair one", {2.0, 1.0, 4.0}, 18.4e-3, 1.2e-3, "goal: within 6x");
        table.row("pair two", {150.0}, 1.0, 2.0);
        // Ratios lose decimals as they grow. The median 756.25 prints as 756.2, the first quartile
        // 12.5 + 0.25 * 1487.5 = 384.375 as 384.4, and the third, 1128.125, as 1128.
        table.row("pair three", {12.5, 1500.0}, 1e-6, 2e-9);
    }
    // Closing comes before the report is read, since it flushes the last output and settles text
    // and size.
    std::fclose(out);
    const std::string report(text, size);
    std::free(text);
    EXPECT_EQ(report,
              "\nTitle\n"
              "  ratio = system / baseline, in each of 3 interleaved rounds (after 1 untimed)\n"
              "  pair                                           median      min       q1       q3"
              "      max      system    baseline  goal\n"
              "  pair one                                        2.000    1.000    1.500    3.000"
              "    4.000    18.40 ms     1.20 ms  goal: within 6x\n"
              "  pair two                                        150.0    150.0    150.0    150.0"
              "    150.0      1.00 s      2.00 s\n"
              "  pair three                                      756.2    12.50    384.4     1128"
              "     1500     1.00 us     2.00 ns\n");
}

}  // namespace
