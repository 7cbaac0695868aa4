// Discovery cost: HBA_initHBATable over a host of 8, 16 and 32 ports of the
// software adapter, against the adapter's own read of the same records
// (every call discovery makes, made directly), in the same interleaved
// rounds. The ratio is discovery's time over the reads' time: 1.0 means
// discovery adds nothing to the reads it needs. Then discovery on the three
// hosts in the same rounds: the time per port on 16 and 32 ports against
// that on 8 shows whether discovery grows linearly with the ports (1.0).
//
// Each run of discovery frees the previous model and discovers again, as a
// refresh does; each run of the baseline closes its handles at its end too.
// A round is a batch of runs of each, as many as take a few milliseconds.
// Output is silenced, so printing costs nothing in either.
//
//   build/<dir>/bin/discovery_bench [--rounds=N]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config_file.h"
#include "core/trace.h"
#include "hba/discovery.h"
#include "hba/port_table.h"
#include "support/bench_hosts.h"
#include "support/paired_rounds.h"
#include "xrm/xrm.h"
#include "xrm/xrm_control.h"

namespace fs = std::filesystem;
using benchsupport::Contender;

namespace {

constexpr double kMinBatchSeconds = 10e-3;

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
    const std::string json = benchsupport::twoPortAdapterHost(ports, "BENCH");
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

int portsFound() {
    int found = 0;
    for (const hbaEntry_t *entry : HBA_hbaTable) found += entry != nullptr ? 1 : 0;
    return found;
}

// Discovery against the reads on a host of ports; false when discovery
// did not find every port.
bool comparePair(benchsupport::RatioTable &table, const benchsupport::RoundPlan &plan,
                   int ports) {
    useHostOf(ports);
    quiet();
    readHostDirectly(ports);  // untimed: the state is created here
    if (HBA_initHBATable() != 0 || portsFound() != ports) {
        std::printf("  %d ports: discovery did not find every port\n", ports);
        HBA_cleanHBATable();
        return false;
    }
    Contender baseline;
    baseline.run = benchsupport::eachRun([ports] { readHostDirectly(ports); });
    Contender system;
    system.run = benchsupport::eachRun([] {
        HBA_cleanHBATable();
        HBA_initHBATable();
    });
    std::vector<Contender> sides = {baseline, system};
    benchsupport::calibrateBatches(sides, kMinBatchSeconds);
    const benchsupport::PairResult pair = benchsupport::runPair(sides[0], sides[1], plan);
    const bool complete = portsFound() == ports;
    HBA_cleanHBATable();
    table.row(std::to_string(ports) + " ports", pair);
    if (!complete) std::printf("  (%d ports: the last discovery did not find every port)\n", ports);
    return true;
}

// Discovery on each host size in the same rounds, each run's time per port
// against that of the smallest host: 1.0 means discovery grows linearly.
void compareGrowth(const benchsupport::RoundPlan &plan, const std::vector<int> &sizes) {
    std::vector<Contender> hosts;
    for (const int ports : sizes) {
        Contender c;
        // Untimed: the host changes (the library starts again on it) and
        // is discovered once.
        c.prepare = [ports](int) {
            HBA_cleanHBATable();
            useHostOf(ports);
            quiet();
            HBA_initHBATable();
        };
        c.run = benchsupport::eachRun([] {
            HBA_cleanHBATable();
            HBA_initHBATable();
        });
        hosts.push_back(c);
    }
    benchsupport::calibrateBatches(hosts, kMinBatchSeconds);
    std::vector<std::vector<double>> seconds = benchsupport::runRounds(hosts, plan);
    HBA_cleanHBATable();
    for (size_t h = 0; h < sizes.size(); ++h) {
        for (double &s : seconds[h]) s /= sizes[h];
    }
    benchsupport::RatioTable table(
        "Discovery per port on a larger host against the " + std::to_string(sizes[0]) +
            "-port host (system: the larger host, baseline: the smaller; time per port)",
        "time per port / time per port on " + std::to_string(sizes[0]) + " ports", plan);
    for (size_t h = 1; h < sizes.size(); ++h) {
        benchsupport::PairResult growth{seconds[0], seconds[h]};
        table.row(std::to_string(sizes[h]) + " ports / " + std::to_string(sizes[0]) + " ports",
                  growth);
    }
}

}  // namespace

int main(int argc, char **argv) {
    const benchsupport::RoundPlan plan = benchsupport::roundPlanFromCommandLine(argc, argv);
    benchsupport::RatioTable table(
        "Discovery against the adapter's own reads of the same records (system: HBA_initHBATable, "
        "baseline: the reads)",
        "discovery time / reads time", plan);
    bool complete = true;
    for (const int ports : {8, 16, 32}) complete = comparePair(table, plan, ports) && complete;
    if (complete) compareGrowth(plan, {8, 16, 32});
    xrm::control::useEnvironment();
    std::error_code ec;
    fs::remove_all(benchDir(), ec);
    return 0;
}
