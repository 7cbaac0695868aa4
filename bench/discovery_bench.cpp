// Discovery cost: HBA_initHBATable over a host of 8, 16 and 32 ports of the
// software adapter, against the adapter's own read of the same records in
// the same run (every call discovery makes, made directly, counter
// ratio_vs_reads: 1.0 means discovery adds nothing). The per-port time
// (us_per_port) shows whether discovery grows linearly with the ports.
//
// Each iteration frees the previous model and discovers again, as a refresh
// does; the baseline closes its handles at the end of each iteration too.
// Output is silenced, so printing costs nothing in either.
//
//   build/<dir>/bin/discovery_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/config_file.h"
#include "core/trace.h"
#include "hba/discovery.h"
#include "hba/port_table.h"
#include "xrm/xrm.h"
#include "xrm/xrm_control.h"

namespace fs = std::filesystem;

namespace {

fs::path benchDir() {
    static fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "narl-discovery-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

// A host of ports / 2 two-port adapters of the 7330 family, with its own
// state folder (a state belongs to one description).
void useHostOf(int ports) {
    std::string json = R"({"adapters": [)";
    for (int a = 0; a < ports / 2; ++a) {
        char item[160];
        std::snprintf(item, sizeof item,
                      R"(%s{"family": "7330", "serial": "BENCH%04d", "ports": [{}, {}]})",
                      a == 0 ? "" : ",", a);
        json += item;
    }
    json += "]}";
    const fs::path state = benchDir() / ("ports-" + std::to_string(ports));
    xrm::control::useStateDir(state.string());
    xrm::control::useHostText(json);
}

void quiet() {
    cfg_set_defaults();
    appTraceInit();
    appTraceSetSilent(1);
}

// The records discovery reads for one port, read straight from the adapter.
void readPortDirectly(uint32_t instance, std::vector<XRMGT_HANDLE> &handles, bool first) {
    XRMGT_HANDLE h = 0;
    if (XROpenDeviceiSCSI(instance, &h) != XRMGT_NONE) std::abort();
    handles.push_back(h);
    XRMGT_DRIVER_API_FEATURES features{};
    if (first) XRVNXGetAPIFeatures(h, &features);
    HBAISCSINODE node{};
    HBAISCSIPORTAL portal{};
    char serial[XRM_FLASH_SERIAL_SIZE] = {};
    CHIPINFO chip{};
    XRMGT_DRIVER_PROPERTY driver{};
    INITFW image{};
    char versions[XRM_FLASH_IMAGE_VERSION_SIZE] = {};
    HBALEVELPARAMS params{};
    uint16_t link = 0;
    XRM_ISNS_CONFIG isns{};
    uint32_t model = 0;
    BOOTCODEDATA boot{};
    BOOTCODEDHCPDATA dhcp{};
    uint32_t acb = 0;
    XRGetHbaDeviceNodePropertyiSCSI(h, &node);
    XRGetHbaDevicePortalPropertyiSCSI(h, node.PortNumber, &portal);
    XRGetFlashSerialNum_V2(h, sizeof serial, serial);
    XRGetHbaDeviceChipPropertyiSCSI(h, &chip);
    XRGetHbaDeviceDriverPropertyiSCSI(h, &driver);
    XRGetInitFW(h, &image);
    XRGetFlashImageVerV2(h, sizeof versions, versions);
    XRGetHBALevelParams(h, &params);
    XRGetAutoNegFlowCntlLinkSpd(h, &link);
    isns.RecordVersion = 3;
    XRGet_iSNSDiscoveryConfig(h, &isns);
    XRGetHBAModel(h, &model);
    XRGetHBAModel(h, &model);
    XRGetBootcodeInfo(h, &boot);
    XRGetBootcodeDhcp(h, &dhcp);
    XRGetACBNotSupported(h, &acb);
    benchmark::DoNotOptimize(image);
}

void readHostDirectly(int ports) {
    XRMGT_INIT_PARAMS init{};
    XRIXRMAPIInit(&init);
    std::vector<XRMGT_HANDLE> handles;
    for (int i = 0; i < ports; ++i) readPortDirectly(static_cast<uint32_t>(i), handles, i == 0);
    for (uint32_t i = static_cast<uint32_t>(ports); i < XRM_MAX_INSTANCES; ++i) {
        XRMGT_HANDLE h = 0;
        XROpenDeviceiSCSI(i, &h);  // discovery tries every instance
    }
    for (XRMGT_HANDLE h : handles) XRCloseDeviceiSCSI(h);
}

std::map<int, double> baselineSeconds;  // per iteration, by port count
struct Result {
    double ratio;
    double usPerPort;
};
std::map<int, Result> results;

double secondsPerIteration(int64_t iterations, std::chrono::steady_clock::duration elapsed) {
    return std::chrono::duration<double>(elapsed).count() / static_cast<double>(iterations);
}

void BM_AdapterReads(benchmark::State &state) {
    const int ports = static_cast<int>(state.range(0));
    useHostOf(ports);
    quiet();
    readHostDirectly(ports);  // untimed: the state is created here
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) readHostDirectly(ports);
    baselineSeconds[ports] = secondsPerIteration(state.iterations(), std::chrono::steady_clock::now() - start);
    state.counters["us_per_port"] = baselineSeconds[ports] * 1e6 / ports;
    state.counters["ratio_vs_reads"] = 1.0;
}

void BM_Discovery(benchmark::State &state) {
    const int ports = static_cast<int>(state.range(0));
    useHostOf(ports);
    quiet();
    if (HBA_initHBATable() != 0) {
        state.SkipWithError("discovery failed");
        return;
    }
    int found = 0;
    for (const hbaEntry_t *entry : HBA_hbaTable) found += entry != nullptr ? 1 : 0;
    if (found != ports) {
        state.SkipWithError("discovery did not find every port");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        HBA_cleanHBATable();
        HBA_initHBATable();
    }
    const double seconds = secondsPerIteration(state.iterations(), std::chrono::steady_clock::now() - start);
    HBA_cleanHBATable();
    const double usPerPort = seconds * 1e6 / ports;
    state.counters["us_per_port"] = usPerPort;
    if (baselineSeconds.count(ports) != 0) {
        const double ratio = seconds / baselineSeconds[ports];
        state.counters["ratio_vs_reads"] = ratio;
        results[ports] = {ratio, usPerPort};
    }
}

// The baselines are registered first, so they run first.
BENCHMARK(BM_AdapterReads)->ArgName("ports")->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Discovery)->ArgName("ports")->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!results.empty()) {
        std::printf("\nDiscovery against the adapter's own reads of the same records (same run):\n");
        std::printf("  %5s  %10s  %12s  %14s\n", "ports", "ratio", "us/port", "per-port vs 8");
        const double first = results.begin()->second.usPerPort;
        for (const auto &[ports, r] : results) {
            std::printf("  %5d  %10.3f  %12.1f  %14.2f\n", ports, r.ratio, r.usPerPort,
                        r.usPerPort / first);
        }
    }
    xrm::control::useEnvironment();
    std::error_code ec;
    fs::remove_all(benchDir(), ec);
    return 0;
}
