// Trace throughput: appTrace writing result lines into the trace file,
// against fprintf writing the same lines (the same bytes) to a file of its
// own, in the same interleaved rounds. Each round is a batch of lines on
// each side, as many as take a few milliseconds. The ratio is appTrace's
// lines per second over fprintf's: 1.0 is as fast as fprintf.
//
// Variants: the size check of the rotation on (a maximum size small enough
// that the file rotates several times during the run) or off, and the
// buffered switch on (no flush per line) or off (the default: flush after
// every line). The default variants are compared with fprintf and fflush
// after every line, the buffered ones with buffered fprintf. The console is
// closed, so only the file is written. Goals: with rotation, at least 0.9x
// flushing every line and at least 0.5x buffered.
//
//   build/<dir>/bin/trace_bench [--rounds=N]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/config_file.h"
#include "core/trace.h"
#include "support/paired_rounds.h"

namespace fs = std::filesystem;
using benchsupport::Contender;

namespace {

constexpr uint32_t kRotateAt = 256 * 1024;  // rotates several times in a run
constexpr double kMinBatchSeconds = 10e-3;
// The message, and the whole line appTrace writes for it at the result
// level without a time stamp: the baseline writes the latter.
const char kMessage[] = "port %d: target %s logged in, session 0x%08x\n";
const char kPlainLine[] = "Info: port %d: target %s logged in, session 0x%08x\n";
const char kTarget[] = "iqn.2024-01.test:disk";

fs::path benchDir() {
    static fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "narl-trace-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

std::string readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The trace routed to the file at path only, as the variant says.
bool openTrace(const fs::path &path, bool rotation, bool buffered) {
    cfg_set_defaults();
    appTraceInit();
    appConfig_t *config = cfg_get_record();
    config->resultConsole.value = 0;  // console closed: file only
    config->menuConsole.value = 0;
    config->traceFile.value = 1;
    config->fileDateTimePrefix.value = 0;  // the same line as the baseline
    config->traceBuffered.value = buffered ? 1 : 0;
    config->traceFileMaxSize.value = rotation ? kRotateAt : 0;
    std::snprintf(config->traceFileName.text, CFG_TEXT_SIZE, "%s", path.c_str());
    std::snprintf(config->traceArchiveExtension.text, CFG_TEXT_SIZE, "%s", "old");
    return appTraceOpenFile(path.c_str()) == 0;
}

void closeTrace() {
    appTraceCloseFile();
    cfg_set_defaults();
    appTraceInit();
}

// Both sides write the same bytes for a line: checked once, untimed.
bool sameLines() {
    const fs::path traced = benchDir() / "same-traced";
    const fs::path plain = benchDir() / "same-plain";
    if (!openTrace(traced, false, false)) return false;
    appTrace(__LINE__, __FILE__, TRACE_RESULT, kMessage, 7, kTarget, 42u);
    closeTrace();
    std::FILE *file = std::fopen(plain.c_str(), "w");
    if (file == nullptr) return false;
    std::fprintf(file, kPlainLine, 7, kTarget, 42u);
    std::fclose(file);
    return readFile(traced) == readFile(plain) && !readFile(plain).empty();
}

void comparePair(benchsupport::RatioTable &table, const benchsupport::RoundPlan &plan,
                 bool rotation, bool buffered) {
    const std::string name = std::string("rotation ") + (rotation ? "on" : "off") +
                             (buffered ? ", buffered" : ", flush per line");
    const fs::path tracePath = benchDir() / "app.trace";
    const fs::path plainPath = benchDir() / "plain.trace";
    std::FILE *plain = std::fopen(plainPath.c_str(), "a");
    if (plain == nullptr || !openTrace(tracePath, rotation, buffered)) {
        std::printf("  %s: cannot open the files\n", name.c_str());
        if (plain != nullptr) std::fclose(plain);
        return;
    }
    unsigned line = 0;
    Contender baseline;
    baseline.run = [&](int count) {
        for (int i = 0; i < count; ++i, ++line) {
            std::fprintf(plain, kPlainLine, static_cast<int>(line & 31), kTarget, line);
            if (!buffered) std::fflush(plain);
        }
    };
    Contender system;
    system.run = [&](int count) {
        for (int i = 0; i < count; ++i, ++line)
            appTrace(__LINE__, __FILE__, TRACE_RESULT, kMessage, static_cast<int>(line & 31), kTarget,
                     line);
    };
    std::vector<Contender> sides = {baseline, system};
    benchsupport::calibrateBatches(sides, kMinBatchSeconds);
    const benchsupport::PairResult pair = benchsupport::runPair(sides[0], sides[1], plan);
    closeTrace();
    std::fclose(plain);
    const bool rotated = fs::exists(tracePath.string() + ".old");
    for (const fs::path &path : {tracePath, fs::path(tracePath.string() + ".old"), plainPath})
        fs::remove(path);

    const char *goal = !rotation ? "" : buffered ? "goal: at least 0.5x" : "goal: at least 0.9x";
    table.row(name, pair.speedRatios(), benchsupport::medianOf(pair.systemSeconds),
              benchsupport::medianOf(pair.baselineSeconds), goal);
    if (rotation && !rotated) std::printf("  (%s: the trace file never rotated)\n", name.c_str());
}

}  // namespace

int main(int argc, char **argv) {
    const benchsupport::RoundPlan plan = benchsupport::roundPlanFromCommandLine(argc, argv);
    if (!sameLines()) {
        std::fprintf(stderr, "trace_bench: appTrace and the baseline do not write the same line\n");
        return 1;
    }
    benchsupport::RatioTable table(
        "appTrace lines into the trace file against fprintf of the same lines (system: appTrace, "
        "baseline: fprintf, time of one line)",
        "appTrace lines per second / fprintf lines per second", plan);
    for (const bool buffered : {false, true}) {
        for (const bool rotation : {true, false}) comparePair(table, plan, rotation, buffered);
    }
    std::error_code ec;
    fs::remove_all(benchDir(), ec);
    return 0;
}
