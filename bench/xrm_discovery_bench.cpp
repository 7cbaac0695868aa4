// The cost of the software adapter's store: the discovery chain of property
// reads for every port of a 32-port host, through the XR calls (each a read
// of the SQLite state), against copying the same bytes from an in-memory
// snapshot, in the same interleaved rounds; and the same chain after the
// library starts again (reads the description, opens and checks the state
// file), as a new process sees it, against the same baseline. The ratio is
// the chain's time over the copy's; the times are per port. A round is a
// batch of runs of each side, as many as take a few milliseconds.
//
//   build/<dir>/bin/xrm_discovery_bench [--rounds=N]
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/paired_rounds.h"
#include "xrm/xrm.h"
#include "xrm/xrm_control.h"

using benchsupport::Contender;

namespace {

constexpr int kPorts = 32;
constexpr double kMinBatchSeconds = 10e-3;

// 16 dual-port adapters across the families.
std::string thirtyTwoPortHost() {
    const char *families[] = {"7300", "7320", "7330", "K7Q", "Zelvra", "Dranik", "NeskTembro"};
    std::string json = R"({"adapters": [)";
    for (int a = 0; a < kPorts / 2; ++a) {
        char address[2][32];
        for (int p = 0; p < 2; ++p) {
            std::snprintf(address[p], sizeof address[p], "10.%d.%d.%d", a, p, 10 + p);
        }
        json += std::string(a ? "," : "") + R"({"family": ")" + families[a % 7] +
                R"(", "ports": [{"ipv4": ")" + address[0] + R"("}, {"ipv4": ")" + address[1] +
                R"("}]})";
    }
    return json + "]}";
}

// The records one port's discovery reads.
struct PortRecords {
    uint32_t model;
    XRMGT_DRIVER_API_FEATURES features;
    HBAISCSINODE node;
    HBAISCSIPORTAL portal;
    char serial[XRM_FLASH_SERIAL_SIZE];
    CHIPINFO chip;
    XRMGT_DRIVER_PROPERTY driver;
    INITFW image;
    char imageVersions[XRM_FLASH_IMAGE_VERSION_SIZE];
    HBALEVELPARAMS level;
    uint16_t link;
    XRM_ISNS_CONFIG isns;
    BOOTCODEDATA boot;
    BOOTCODEDHCPDATA bootDhcp;
    uint32_t acbNotSupported;
};

// The discovery chain of one port through the library.
bool discoverPort(uint32_t instance, PortRecords &r) {
    XRMGT_HANDLE h = 0;
    bool ok = XROpenDeviceiSCSI(instance, &h) == XRMGT_NONE;
    ok = ok && XRGetHBAModel(h, &r.model) == XRMGT_NONE;
    if (instance == 0) ok = ok && XRVNXGetAPIFeatures(h, &r.features) == XRMGT_NONE;
    ok = ok && XRGetHbaDeviceNodePropertyiSCSI(h, &r.node) == XRMGT_NONE;
    ok = ok && XRGetHbaDevicePortalPropertyiSCSI(h, r.node.PortNumber, &r.portal) == XRMGT_NONE;
    ok = ok && XRGetFlashSerialNum_V2(h, sizeof r.serial, r.serial) == XRMGT_NONE;
    ok = ok && XRGetHbaDeviceChipPropertyiSCSI(h, &r.chip) == XRMGT_NONE;
    ok = ok && XRGetHbaDeviceDriverPropertyiSCSI(h, &r.driver) == XRMGT_NONE;
    ok = ok && XRGetInitFW(h, &r.image) == XRMGT_NONE;
    ok = ok && XRGetFlashImageVerV2(h, sizeof r.imageVersions, r.imageVersions) == XRMGT_NONE;
    const XRMGT_STATUS level = XRGetHBALevelParams(h, &r.level);
    ok = ok && (level == XRMGT_NONE || level == XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
    ok = ok && XRGetAutoNegFlowCntlLinkSpd(h, &r.link) == XRMGT_NONE;
    r.isns.RecordVersion = 3;
    ok = ok && XRGet_iSNSDiscoveryConfig(h, &r.isns) == XRMGT_NONE;
    ok = ok && XRGetHBAModel(h, &r.model) == XRMGT_NONE;
    ok = ok && XRGetHBAModel(h, &r.model) == XRMGT_NONE;
    ok = ok && XRGetBootcodeInfo(h, &r.boot) == XRMGT_NONE;
    ok = ok && XRGetBootcodeDhcp(h, &r.bootDhcp) == XRMGT_NONE;
    ok = ok && XRGetACBNotSupported(h, &r.acbNotSupported) == XRMGT_NONE;
    ok = ok && XRCloseDeviceiSCSI(h) == XRMGT_NONE;
    return ok;
}

// The same bytes, field record by field record, from a snapshot.
void copyPort(uint32_t instance, const PortRecords &from, PortRecords &to) {
    std::memcpy(&to.model, &from.model, sizeof to.model);
    if (instance == 0) std::memcpy(&to.features, &from.features, sizeof to.features);
    std::memcpy(&to.node, &from.node, sizeof to.node);
    std::memcpy(&to.portal, &from.portal, sizeof to.portal);
    std::memcpy(to.serial, from.serial, sizeof to.serial);
    std::memcpy(&to.chip, &from.chip, sizeof to.chip);
    std::memcpy(&to.driver, &from.driver, sizeof to.driver);
    std::memcpy(&to.image, &from.image, sizeof to.image);
    std::memcpy(to.imageVersions, from.imageVersions, sizeof to.imageVersions);
    std::memcpy(&to.level, &from.level, sizeof to.level);
    std::memcpy(&to.link, &from.link, sizeof to.link);
    std::memcpy(&to.isns, &from.isns, sizeof to.isns);
    std::memcpy(&to.model, &from.model, sizeof to.model);
    std::memcpy(&to.model, &from.model, sizeof to.model);
    std::memcpy(&to.boot, &from.boot, sizeof to.boot);
    std::memcpy(&to.bootDhcp, &from.bootDhcp, sizeof to.bootDhcp);
    std::memcpy(&to.acbNotSupported, &from.acbNotSupported, sizeof to.acbNotSupported);
}

struct Host {
    std::filesystem::path dir;
    std::vector<PortRecords> snapshot = std::vector<PortRecords>(kPorts);

    Host() {
        std::string pattern = (std::filesystem::temp_directory_path() / "xrm-bench-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        xrm::control::useStateDir(dir.string());
        xrm::control::useHostText(thirtyTwoPortHost());
        XRMGT_INIT_PARAMS params{};
        if (XRIXRMAPIInit(&params) != XRMGT_NONE) std::abort();
        for (uint32_t i = 0; i < kPorts; ++i) {
            if (!discoverPort(i, snapshot[i])) std::abort();
        }
    }
    ~Host() {
        xrm::control::useEnvironment();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

Host &host() {
    static Host h;
    return h;
}

// The baseline: every port's records copied from the snapshot.
Contender fromMemory() {
    Contender c;
    c.run = [out = std::vector<PortRecords>(kPorts)](int count) mutable {
        const Host &h = host();
        for (int run = 0; run < count; ++run) {
            for (uint32_t i = 0; i < kPorts; ++i) copyPort(i, h.snapshot[i], out[i]);
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    };
    return c;
}

// The chain of every port through the library, after a start of the
// library when restart is set. Counts the runs in which a call failed.
Contender fromStore(bool restart, int &failedRuns) {
    Contender c;
    c.run = [restart, &failedRuns, out = std::vector<PortRecords>(kPorts)](int count) mutable {
        XRMGT_INIT_PARAMS params{};
        for (int run = 0; run < count; ++run) {
            bool ok = true;
            if (restart) {
                xrm::control::restart();
                ok = XRIXRMAPIInit(&params) == XRMGT_NONE;
            }
            for (uint32_t i = 0; i < kPorts; ++i) ok = discoverPort(i, out[i]) && ok;
            benchmark::DoNotOptimize(out.data());
            failedRuns += ok ? 0 : 1;
        }
    };
    return c;
}

}  // namespace

int main(int argc, char **argv) {
    const benchsupport::RoundPlan plan = benchsupport::roundPlanFromCommandLine(argc, argv);
    host();
    benchsupport::RatioTable table(
        "The discovery chain of a " + std::to_string(kPorts) +
            "-port host through the store (system) against the same bytes from memory (baseline); "
            "times per port",
        "store time / memory time", plan);
    const struct {
        const char *label;
        bool restart;
    } pairs[] = {
        {"chain through the store", false},
        {"library start, then the chain", true},
    };
    for (const auto &p : pairs) {
        int failedRuns = 0;
        std::vector<Contender> sides = {fromMemory(), fromStore(p.restart, failedRuns)};
        benchsupport::calibrateBatches(sides, kMinBatchSeconds);
        benchsupport::PairResult pair = benchsupport::runPair(sides[0], sides[1], plan);
        for (double &s : pair.baselineSeconds) s /= kPorts;
        for (double &s : pair.systemSeconds) s /= kPorts;
        table.row(p.label, pair);
        if (failedRuns != 0) std::printf("  (%s: a call failed in %d runs)\n", p.label, failedRuns);
    }
    return 0;
}
