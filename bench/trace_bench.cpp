// Trace throughput: lines per second that appTrace writes into the trace
// file, against plain buffered fprintf of the same lines to a file in the
// same run (counter ratio_vs_fprintf: 1.0 means as fast as fprintf).
//
// Variants: the size check of the rotation on (a maximum size small enough
// that the file rotates several times during the run) or off, and the
// buffered switch on (no flush per line) or off (the default: flush after
// every line). The console is closed, so only the file is written.
//
//   build/<dir>/bin/trace_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "core/config_file.h"
#include "core/trace.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kLines = 100000;               // per run: about 6 MB
constexpr uint32_t kRotateAt = 1024 * 1024;       // rotates about five times
const char kMessage[] = "port %d: target %s logged in, session 0x%08x\n";

fs::path benchDir() {
    static fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "narl-trace-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

double baselineRate = 0.0;  // lines per second of the fprintf run
std::map<std::string, double> ratios;

double linesPerSecond(int64_t lines, std::chrono::steady_clock::duration elapsed) {
    return static_cast<double>(lines) / std::chrono::duration<double>(elapsed).count();
}

void BM_Fprintf(benchmark::State &state) {
    const fs::path path = benchDir() / "plain.trace";
    std::FILE *file = std::fopen(path.c_str(), "a");
    if (file == nullptr) {
        state.SkipWithError("cannot open the baseline file");
        return;
    }
    // One untimed pass first, so that the baseline does not pay alone for
    // warming up the file system.
    for (int64_t w = 0; w < kLines; ++w)
        std::fprintf(file, kMessage, 0, "warm-up", static_cast<unsigned>(w));
    std::fflush(file);

    auto start = std::chrono::steady_clock::now();
    int i = 0;
    for (auto _ : state) {
        std::fprintf(file, "%s ", "Info:");
        std::fprintf(file, kMessage, i & 31, "iqn.2024-01.test:disk", static_cast<unsigned>(i));
        ++i;
    }
    std::fclose(file);
    baselineRate = linesPerSecond(state.iterations(), std::chrono::steady_clock::now() - start);
    state.counters["lines_per_s"] = baselineRate;
    state.counters["ratio_vs_fprintf"] = 1.0;
    fs::remove(path);
}

void BM_AppTrace(benchmark::State &state) {
    const bool rotation = state.range(0) != 0;
    const bool buffered = state.range(1) != 0;
    const fs::path path = benchDir() / "app.trace";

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
    if (appTraceOpenFile(path.c_str()) != 0) {
        state.SkipWithError("cannot open the trace file");
        return;
    }

    auto start = std::chrono::steady_clock::now();
    int i = 0;
    for (auto _ : state) {
        appTrace(__LINE__, __FILE__, TRACE_RESULT, kMessage, i & 31, "iqn.2024-01.test:disk",
                 static_cast<unsigned>(i));
        ++i;
    }
    auto elapsed = std::chrono::steady_clock::now() - start;
    appTraceCloseFile();
    const bool rotated = fs::exists(path.string() + ".old");
    fs::remove(path);
    fs::remove(path.string() + ".old");
    cfg_set_defaults();
    appTraceInit();

    if (rotation && !rotated) state.SkipWithError("the trace file never rotated");
    double rate = linesPerSecond(state.iterations(), elapsed);
    state.counters["lines_per_s"] = rate;
    if (baselineRate > 0) {
        double ratio = rate / baselineRate;
        state.counters["ratio_vs_fprintf"] = ratio;
        ratios[std::string("rotation=") + (rotation ? "on" : "off") +
               " buffered=" + (buffered ? "on" : "off")] = ratio;
    }
}

// The baseline is registered first, so it runs first.
BENCHMARK(BM_Fprintf)->Iterations(kLines);
BENCHMARK(BM_AppTrace)
    ->ArgNames({"rotation", "buffered"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Iterations(kLines);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!ratios.empty()) {
        std::printf("\nappTrace lines per second relative to buffered fprintf (same run):\n");
        for (const auto &[name, ratio] : ratios) std::printf("  %-30s %.3f\n", name.c_str(), ratio);
    }
    std::error_code ec;
    fs::remove_all(benchDir(), ec);
    return 0;
}
