// Rounds, their statistics and their report for the benchmarks.
#include "paired_rounds.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace benchsupport {

namespace {

// Upper limit that parseRounds accepts, and the one parseRoundPlan names in its error texts, so
// both change together.
constexpr int kMaxRounds = 100000;

// The default shown is read from a fresh RoundPlan, so the text follows the struct when its
// initial value changes. The stream is a parameter because help goes to stdout and a bad argument
// to stderr.
void printUsage(std::FILE *out, const char *program) {
    std::fprintf(out,
                 "usage: %s [--rounds=N]\n"
                 "  Times each system against its baseline in N interleaved rounds (default %d;\n"
                 "  also NARL_BENCH_ROUNDS=N) and prints the median ratio with its spread.\n",
                 program, RoundPlan{}.rounds);
}

// Needs a sorted, non-empty list: with no values, size() - 1 would wrap around. For {1, 2, 3, 4}
// and p = 0.25 the position is 0.75, so the result lies three quarters of the way from 1 to 2:
// 1.75.
double quantile(const std::vector<double> &sorted, double p) {
    const double position = p * static_cast<double>(sorted.size() - 1);
    const size_t below = static_cast<size_t>(std::floor(position));
    // At p = 1, or with a single value, there is no next rank; the clamp keeps the index inside
    // the list.
    const size_t above = std::min(below + 1, sorted.size() - 1);
    const double fraction = position - static_cast<double>(below);
    return sorted[below] + (sorted[above] - sorted[below]) * fraction;
}

// Leaves rounds untouched unless the whole text is a number in range.
bool parseRounds(const std::string &text, int &rounds) {
    int value = 0;
    const char *end = text.data() + text.size();
    const auto [rest, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so "30x" is caught by rest != end;
    // empty text and a value too large for int are caught by ec.
    if (ec != std::errc() || rest != end || value < 1 || value > kMaxRounds) return false;
    rounds = value;
    return true;
}

// Drops decimals as the ratio grows, to keep about four digits within the table's column: 1.234,
// 12.34, 123.4, 1234.
std::string formatRatio(double ratio) {
    if (std::isnan(ratio)) return "n/a";
    char text[32];
    std::snprintf(text, sizeof text,
                  ratio >= 1000 ? "%.0f" : ratio >= 100 ? "%.1f" : ratio >= 10 ? "%.2f" : "%.3f",
                  ratio);
    return text;
}

}  // namespace

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::function<void(int count)> eachRun(std::function<void()> once) {
    // The closure owns once, so state inside it lasts from batch to batch and round to round; a
    // contender that takes two commands in turn relies on this.
    return [once = std::move(once)](int count) {
        for (int i = 0; i < count; ++i) once();
    };
}

// With three contenders, round 1 gives 1, 2, 0 and round 3 is back at 0, 1, 2. A count of 0 gives
// an empty order and never reaches the modulo.
std::vector<size_t> roundOrder(size_t round, size_t count) {
    std::vector<size_t> order(count);
    for (size_t place = 0; place < count; ++place) order[place] = (place + round) % count;
    return order;
}

std::vector<std::vector<double>> runRounds(const std::vector<Contender> &contenders,
                                           const RoundPlan &plan, const Clock &clock) {
    std::vector<std::vector<double>> seconds(contenders.size());
    const int total = plan.warmupRounds + plan.rounds;
    // Warm-up and timed rounds share one counter, so the rotation runs on across the boundary and
    // the first timed round starts at place warmupRounds % count.
    for (int round = 0; round < total; ++round) {
        const bool timed = round >= plan.warmupRounds;
        for (size_t index : roundOrder(static_cast<size_t>(round), contenders.size())) {
            const Contender &contender = contenders[index];
            // A batch below 1 is raised to 1, which also keeps the division below from dividing by
            // zero.
            const int batch = std::max(1, contender.batch);
            // Must stay ahead of the first clock reading, or the preparation would count as
            // measured time.
            if (contender.prepare) contender.prepare(batch);
            const double start = clock();
            contender.run(batch);
            const double elapsed = clock() - start;
            // Stored by contender, not by place in the order, so equal positions in two lists
            // belong to the same round; the per-round ratios depend on that.
            if (timed) seconds[index].push_back(elapsed / batch);
        }
    }
    return seconds;
}

// Doubles the batch until a trial is long enough. With runs of 3 ms and minSeconds of 0.01, trials
// of 1, 2 and 4 take 3, 6 and 12 ms, so the batch becomes 4.
void calibrateBatches(std::vector<Contender> &contenders, double minSeconds, const Clock &clock,
                      int maxBatch) {
    for (Contender &contender : contenders) {
        int batch = 1;
        while (batch < maxBatch) {
            if (contender.prepare) contender.prepare(batch);
            const double start = clock();
            contender.run(batch);
            if (clock() - start >= minSeconds) break;
            batch *= 2;
        }
        // Doubling can pass a limit that is no power of two: with maxBatch 100, 64 grows to 128
        // and is cut to 100. A batch that reaches the limit is taken without a trial.
        contender.batch = std::min(batch, maxBatch);
    }
}

// Takes its own copy, since sorting the caller's list would lose the round order.
Spread spreadOf(std::vector<double> values) {
    if (values.empty()) {
        const double none = std::numeric_limits<double>::quiet_NaN();
        return {none, none, none, none, none};
    }
    std::sort(values.begin(), values.end());
    return {values.front(), quantile(values, 0.25), quantile(values, 0.5), quantile(values, 0.75),
            values.back()};
}

double medianOf(const std::vector<double> &values) { return spreadOf(values).median; }

std::vector<double> PairResult::timeRatios() const {
    std::vector<double> ratios;
    // Pairs entries by round and stops at the shorter list.
    for (size_t round = 0; round < systemSeconds.size() && round < baselineSeconds.size(); ++round)
        ratios.push_back(systemSeconds[round] / baselineSeconds[round]);
    return ratios;
}

std::vector<double> PairResult::speedRatios() const {
    std::vector<double> ratios;
    for (size_t round = 0; round < systemSeconds.size() && round < baselineSeconds.size(); ++round)
        ratios.push_back(baselineSeconds[round] / systemSeconds[round]);
    return ratios;
}

PairResult runPair(const Contender &baseline, const Contender &system, const RoundPlan &plan,
                   const Clock &clock) {
    std::vector<std::vector<double>> seconds = runRounds({baseline, system}, plan, clock);
    // Index 0 is the baseline and 1 the system, matching both the list passed to runRounds and the
    // member order of PairResult.
    return {std::move(seconds[0]), std::move(seconds[1])};
}

bool parseRoundPlan(const std::vector<std::string> &args, const char *environmentRounds,
                    RoundPlan &plan, std::string &error) {
    // Work is done on a copy, so plan keeps its old values when any argument is refused.
    RoundPlan parsed = plan;
    // Checked before the arguments, so a bad value here fails even when --rounds is also given. A
    // variable set to an empty text is refused too; only null means unset.
    if (environmentRounds != nullptr && !parseRounds(environmentRounds, parsed.rounds)) {
        error = "NARL_BENCH_ROUNDS=" + std::string(environmentRounds) +
                ": the number of rounds must be a whole number from 1 to " +
                std::to_string(kMaxRounds);
        return false;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        std::string value;
        if (args[i].rfind("--rounds=", 0) == 0) {
            // 9 is the length of "--rounds=".
            value = args[i].substr(9);
        } else if (args[i] == "--rounds") {
            if (i + 1 == args.size()) {
                error = "--rounds needs the number of rounds";
                return false;
            }
            // Steps over the value so the loop does not read it as an argument of its own. When
            // --rounds is repeated, the last one wins.
            value = args[++i];
        } else {
            error = "unknown argument \"" + args[i] + "\"";
            return false;
        }
        if (!parseRounds(value, parsed.rounds)) {
            error = "--rounds " + value + ": the number of rounds must be a whole number from 1 to " +
                    std::to_string(kMaxRounds);
            return false;
        }
    }
    plan = parsed;
    return true;
}

RoundPlan roundPlanFromCommandLine(int argc, char **argv) {
    RoundPlan plan;
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help is looked for before anything is parsed, so it works even beside a bad argument or
    // environment value.
    for (const std::string &arg : args) {
        if (arg == "--help" || arg == "-h") {
            printUsage(stdout, argv[0]);
            std::exit(0);
        }
    }
    std::string error;
    if (!parseRoundPlan(args, std::getenv("NARL_BENCH_ROUNDS"), plan, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        printUsage(stderr, argv[0]);
        std::exit(2);
    }
    return plan;
}

// Picks the largest unit not above the time: 0.000025 becomes "25.00 us". Anything below a
// nanosecond stays in ns.
std::string formatSeconds(double seconds) {
    if (std::isnan(seconds)) return "n/a";
    const struct {
        double scale;
        const char *unit;
    } kUnits[] = {{1e-9, "ns"}, {1e-6, "us"}, {1e-3, "ms"}, {1.0, "s"}};
    size_t pick = 0;
    while (pick + 1 < std::size(kUnits) && std::fabs(seconds) >= kUnits[pick + 1].scale) ++pick;
    const double value = seconds / kUnits[pick].scale;
    char text[48];
    std::snprintf(text, sizeof text, value >= 100 ? "%.1f %s" : "%.2f %s", value,
                  kUnits[pick].unit);
    return text;
}

RatioTable::RatioTable(const std::string &title, const std::string &ratioMeaning,
                       const RoundPlan &plan, std::FILE *out)
    : out_(out) {
    std::fprintf(out_, "\n%s\n", title.c_str());
    std::fprintf(out_, "  ratio = %s, in each of %d interleaved rounds (after %d untimed)\n",
                 ratioMeaning.c_str(), plan.rounds, plan.warmupRounds);
    std::fprintf(out_, "  %-44s %8s %8s %8s %8s %8s %11s %11s  %s\n", "pair", "median", "min",
                 "q1", "q3", "max", "system", "baseline", "goal");
    // Flushed here and after each row, so finished lines show while the next pair is still being
    // timed.
    std::fflush(out_);
}

void RatioTable::row(const std::string &label, const std::vector<double> &ratios,
                     double systemSeconds, double baselineSeconds, const std::string &goal) {
    const Spread s = spreadOf(ratios);
    // The column widths must match those of the header line in the constructor.
    std::fprintf(out_, "  %-44s %8s %8s %8s %8s %8s %11s %11s%s%s\n", label.c_str(),
                 formatRatio(s.median).c_str(), formatRatio(s.min).c_str(),
                 formatRatio(s.q1).c_str(), formatRatio(s.q3).c_str(), formatRatio(s.max).c_str(),
                 formatSeconds(systemSeconds).c_str(), formatSeconds(baselineSeconds).c_str(),
                 goal.empty() ? "" : "  ", goal.c_str());
    std::fflush(out_);
}

// The median ratio need not equal the quotient of the two times printed beside it. With baseline
// times 1, 2, 3 and system times 3, 1, 2, both medians are 2, yet the median of the ratios is
// 0.667.
void RatioTable::row(const std::string &label, const PairResult &pair, const std::string &goal) {
    row(label, pair.timeRatios(), medianOf(pair.systemSeconds), medianOf(pair.baselineSeconds),
        goal);
}

}  // namespace benchsupport
