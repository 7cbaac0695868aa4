// The measuring harness of the benchmarks: a system and its baseline are
// timed in the same rounds, interleaved, and compared round by round.
//
// The machines the benchmarks run on change speed while they run (other
// work, frequency steps, a cold cache after a pause). Timing the baseline
// first and the system later and dividing the two medians mixes that drift
// into the ratio; timing both within each round and taking the ratio per
// round cancels whatever the round's two halves share. So every comparison
// here is made of rounds: an untimed warm-up, then in each round every
// contender runs once (or a batch of runs when one run is too short for the
// clock), in an order that rotates from round to round (for two: A B, then
// B A), so that neither always runs first. The report is the median of the
// per-round ratios with their spread, and the median time of one run of
// each side.
//
// The benchmarks drive the rounds from a plain main rather than from Google
// Benchmark's runner: that runner times one benchmark to the end before it
// starts the next, so it cannot alternate two, and its statistics are of
// each one's own times, not of ratios within a round. Its DoNotOptimize and
// ClobberMemory still keep the compiler from dropping the measured work.
//
// The harness reads the time only through a Clock, so its own tests drive
// it with a clock of their own and time nothing real.
#ifndef NARL_BENCH_SUPPORT_PAIRED_ROUNDS_H
#define NARL_BENCH_SUPPORT_PAIRED_ROUNDS_H

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace benchsupport {

// Seconds since an arbitrary start.
using Clock = std::function<double()>;
// The steady clock of the standard library, in seconds.
double steadySeconds();

// One side of a comparison.
struct Contender {
    // Does count runs back to back: the timed part.
    std::function<void(int count)> run;
    // When given, makes ready for the next count runs, untimed, just before
    // them (a fresh folder, say).
    std::function<void(int count)> prepare;
    // Runs per round; the time of one run is the batch's time over this.
    int batch = 1;
};

// A contender whose runs are calls of once, one after the other.
std::function<void(int count)> eachRun(std::function<void()> once);

// The order in which contenders 0..count-1 run in a round: rotated by one
// from round to round, so each contender takes each place equally often.
std::vector<size_t> roundOrder(size_t round, size_t count);

struct RoundPlan {
    int rounds = 30;        // timed rounds
    int warmupRounds = 2;   // untimed rounds before them
};

// Runs the rounds of the plan: the warm-up, then the timed rounds. The
// result holds the seconds of one run of each contender in each timed
// round: seconds[contender][round].
std::vector<std::vector<double>> runRounds(const std::vector<Contender> &contenders,
                                           const RoundPlan &plan,
                                           const Clock &clock = steadySeconds);

// Sets each contender's batch to the smallest power of two whose runs last
// at least minSeconds together (at most maxBatch), by timing untimed trial
// batches of growing size.
void calibrateBatches(std::vector<Contender> &contenders, double minSeconds,
                      const Clock &clock = steadySeconds, int maxBatch = 1 << 20);

// The spread of a list of values: quartiles by linear interpolation between
// the closest ranks (the value at position p * (n - 1) of the sorted list).
// Every figure of an empty list is NaN.
struct Spread {
    double min;
    double q1;
    double median;
    double q3;
    double max;
};
Spread spreadOf(std::vector<double> values);

// A system timed against its baseline in the same rounds.
struct PairResult {
    std::vector<double> baselineSeconds;  // one run, per timed round
    std::vector<double> systemSeconds;
    // system / baseline in each round: below 1, the system is faster.
    std::vector<double> timeRatios() const;
    // baseline / system in each round: a throughput relative to the
    // baseline, above 1 when the system is faster.
    std::vector<double> speedRatios() const;
};
PairResult runPair(const Contender &baseline, const Contender &system, const RoundPlan &plan,
                   const Clock &clock = steadySeconds);

// The round plan from the command line (--rounds=N or --rounds N) and the
// environment variable NARL_BENCH_ROUNDS (its value given here, or null);
// the command line wins. On a bad or unknown argument the result is false
// with error saying why.
bool parseRoundPlan(const std::vector<std::string> &args, const char *environmentRounds,
                    RoundPlan &plan, std::string &error);
// As parseRoundPlan for a benchmark's main: prints the usage and exits on
// --help (status 0) or a bad argument (status 2).
RoundPlan roundPlanFromCommandLine(int argc, char **argv);

// "12.3 us": a time in the unit that suits it.
std::string formatSeconds(double seconds);

// A table of comparisons, printed as it fills: a title, a header, then one
// line per pair: the median ratio with its spread, the median time of one
// run of the system and of the baseline, and the goal when there is one.
class RatioTable {
public:
    // ratioMeaning says what the ratio divides ("tavex / /bin/true").
    RatioTable(const std::string &title, const std::string &ratioMeaning, const RoundPlan &plan,
               std::FILE *out = stdout);
    void row(const std::string &label, const std::vector<double> &ratios, double systemSeconds,
             double baselineSeconds, const std::string &goal = "");
    // A row of a pair: its time ratios (system / baseline).
    void row(const std::string &label, const PairResult &pair, const std::string &goal = "");

private:
    std::FILE *out_;
};

// The median of a list (NaN when it is empty).
double medianOf(const std::vector<double> &values);

}  // namespace benchsupport

#endif  // NARL_BENCH_SUPPORT_PAIRED_ROUNDS_H
