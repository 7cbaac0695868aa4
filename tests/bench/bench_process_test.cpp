// The benchmarks' whole-process runs: the environment a run gets, where its
// output goes, and the count of failed runs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "bench/support/bench_process.h"
#include "support/run_process.h"

namespace {

TEST(BenchProcess, GivenVariablesReplaceInheritedOnesAndOutputGoesToItsFile) {
    testsupport::TempDir dir;
    const std::string output = (dir.path() / "out.txt").string();
    // One variable is also given to the command and must lose to the given value. The other is
    // not, and must come through unchanged.
    setenv("XRM_STATE_DIR", "/inherited/state", 1);
    setenv("NARL_BENCH_INHERITED", "kept", 1);
    const benchsupport::Command command(
        {"/bin/sh", "-c",
         "echo \"$XRM_STATE_DIR $XRM_HOST_FILE $NARL_BENCH_INHERITED\"; "
         "env | grep -c '^XRM_STATE_DIR='; read line || echo no input"},
        {{"XRM_STATE_DIR", "/bench/state"}, {"XRM_HOST_FILE", "/bench/host.json"}}, output);
    // Both variables are removed before the run, so the expected "kept" shows that the command
    // took its environment when it was built.
    unsetenv("XRM_STATE_DIR");
    unsetenv("NARL_BENCH_INHERITED");
    EXPECT_EQ(command.run(), 0);
    // The 1 proves that the state directory appears once, not as an inherited and a given copy.
    // "no input" shows that read meets the end of its input at once.
    EXPECT_EQ(testsupport::readFile(output), "/bench/state /bench/host.json kept\n1\nno input\n");
    EXPECT_EQ(command.failures(), 0);
}

TEST(BenchProcess, RunsThatFailOrCannotStartAreCounted) {
    const benchsupport::Command fails({"/bin/false"});
    EXPECT_EQ(fails.run(), 1);
    EXPECT_EQ(fails.run(), 1);
    EXPECT_EQ(fails.failures(), 2);

    const benchsupport::Command missing({"/nonexistent/narl-bench-program"});
    // A program that cannot be started gives -1, distinct from an exit status, yet counts as one
    // failure.
    EXPECT_EQ(missing.run(), -1);
    EXPECT_EQ(missing.failures(), 1);

    const benchsupport::Command succeeds({"/bin/true"});
    // The concurrent form returns how many runs succeeded, so four runs that exit with 3 give 0
    // below.
    EXPECT_EQ(succeeds.runConcurrently(5), 5);
    EXPECT_EQ(succeeds.failures(), 0);
    const benchsupport::Command mixed({"/bin/sh", "-c", "exit 3"});
    EXPECT_EQ(mixed.runConcurrently(4), 0);
    EXPECT_EQ(mixed.failures(), 4);
}

}  // namespace
