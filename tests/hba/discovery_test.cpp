// Discovery, refresh and clean-up against the software adapter, with fault
// injection at every step of the discovery chain.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/core_utils.h"
#include "core/session_modes.h"
#include "framework/param_table.h"
#include "hba/adapter_wide_params.h"
#include "hba/discovery.h"
#include "hba/hba_param_table.h"
#include "hba/isns_params.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "hba_test_support.h"
#include "os/os_test_hooks.h"
#include "xrm/xrm_control.h"

namespace {

using hbatest::config;

// A host of one 7330 and one K7Q adapter, two ports each (the built-in host).
class DiscoveryTest : public ::testing::Test {
protected:
    DiscoveryTest() {
        config().traceConsole.value = 1;  // errors and warnings reach the capture too
    }
    void SetUp() override {
        std::string pattern = hbatest::baseStateDir() + "/discovery-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        xrm::control::useStateDir(dir_);
        xrm::control::useBuiltInHost();
        hbatest::forgetModel();
    }
    void TearDown() override {
        HBA_cleanHBATable();
        HBA_setCurrentInstance(HBA_NO_INSTANCE);
        narl::test::hbaSetAllocator(nullptr);
        xrm::control::clearFaults();
        xrm::control::useStateDir(hbatest::baseStateDir());
        xrm::control::useBuiltInHost();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    void useHost(const std::string &json) { xrm::control::useHostText(json); }

    std::vector<int32_t> driverInstances() const {
        std::vector<int32_t> found;
        for (const hbaEntry_t *e : HBA_hbaTable) {
            if (e != nullptr) found.push_back(e->driverInst);
        }
        return found;
    }

    // The slots are filled densely and every entry belongs to its adapter.
    void expectConsistentModel() const {
        bool gap = false;
        for (uint32_t slot = 0; slot < HBA_MAX_INSTANCES; ++slot) {
            const hbaEntry_t *e = HBA_hbaTable[slot];
            if (e == nullptr) {
                gap = true;
                continue;
            }
            EXPECT_FALSE(gap) << "slot " << slot << " after an empty slot";
            EXPECT_EQ(e->tableInst, static_cast<int32_t>(slot));
            ASSERT_NE(e->parent, nullptr);
            EXPECT_EQ(e->hbaPort == 0 ? e->parent->port0 : e->parent->port1, e);
            EXPECT_NE(e->IFW, nullptr);
            EXPECT_NE(e->hbaParms, nullptr);
        }
    }

    testsupport::TraceCapture capture_{100, 1024 * 1024};
    oss_test::SleepRecorder sleeps_;
    std::string dir_;
};

std::vector<std::string> lines(const std::string &text, const std::string &start) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(start, 0) == 0) found.push_back(line);
    }
    return found;
}

// What the adapter itself says about an instance, for the loading line.
struct LibraryView {
    HBAISCSINODE node{};
    HBAISCSIPORTAL portal{};
    CHIPINFO chip{};
    uint32_t model = 0;
};

LibraryView readThroughLibrary(uint32_t instance) {
    LibraryView view;
    XRMGT_HANDLE h = 0;
    EXPECT_EQ(XROpenDeviceiSCSI(instance, &h), XRMGT_NONE);
    EXPECT_EQ(XRGetHbaDeviceNodePropertyiSCSI(h, &view.node), XRMGT_NONE);
    EXPECT_EQ(XRGetHbaDevicePortalPropertyiSCSI(h, view.node.PortNumber, &view.portal), XRMGT_NONE);
    EXPECT_EQ(XRGetHbaDeviceChipPropertyiSCSI(h, &view.chip), XRMGT_NONE);
    EXPECT_EQ(XRGetHBAModel(h, &view.model), XRMGT_NONE);
    XRCloseDeviceiSCSI(h);
    return view;
}

TEST_F(DiscoveryTest, BuiltInHostLoadsFourPortsOfTwoAdapters) {
    ASSERT_EQ(HBA_initHBATable(), 0u);
    const std::string text = capture_.text();
    EXPECT_EQ(lines(text, "Loading iSCSI Data ...").size(), 1u);

    const auto loading = lines(text, "Loading iSCSI Instance: ");
    ASSERT_EQ(loading.size(), 4u);
    for (uint32_t slot = 0; slot < 4; ++slot) {
        const LibraryView view = readThroughLibrary(slot);
        const bool k7q = mevo_CoreIsK7QDeviceId(view.model) != 0;
        char expected[256];
        std::snprintf(expected, sizeof expected,
                      "Loading iSCSI Instance: %u HBA: %u Physical Port: %u (%s, %s) ...", slot + 1,
                      slot / 2 + 1, view.node.PhysicalPortNumber + 1u,
                      k7q ? view.chip.BoardName : view.chip.BoardType,
                      mevo_CoreMacToStr(view.portal.MacAddr));
        EXPECT_EQ(loading[slot], expected);
    }
    EXPECT_NE(loading[3].find("Physical Port: 2"), std::string::npos);

    EXPECT_EQ(HBA_getCurrentInstance(), 0u);
    const hbaEntry_t *p0 = HBA_getHBAByInst(0);
    const hbaEntry_t *p1 = HBA_getHBAByInst(1);
    const hbaEntry_t *p2 = HBA_getHBAByInst(2);
    const hbaEntry_t *p3 = HBA_getHBAByInst(3);
    ASSERT_TRUE(p0 && p1 && p2 && p3);
    EXPECT_EQ(p0->parent, p1->parent);
    EXPECT_EQ(p2->parent, p3->parent);
    EXPECT_NE(p0->parent, p2->parent);
    EXPECT_EQ(p0->parent->port0, p0);
    EXPECT_EQ(p0->parent->port1, p1);
    EXPECT_EQ(p3->hbaNumber, 1u);
    EXPECT_EQ(p3->hbaPort, 1u);
    EXPECT_NE(p0->device, 0u);
    EXPECT_EQ(p0->hbaModel, XRM_MODEL_7330);
    EXPECT_NE(p0->portConfigParams.autoNegFlowCntlLinkSpd, 0u);
    EXPECT_EQ(std::string(p0->hbaParms->programVersion), "2.5.00.10");
    expectConsistentModel();
}

TEST_F(DiscoveryTest, NoAdaptersThenRefreshSaysSo) {
    useHost(R"({"adapters": []})");
    EXPECT_EQ(HBA_initHBATable(), 0u);
    EXPECT_EQ(HBA_getCurrentInstance(), HBA_NO_INSTANCE);
    EXPECT_TRUE(lines(capture_.text(), "Loading iSCSI Instance").empty());
    capture_.clear();
    EXPECT_EQ(HBA_Refresh(), 172u);
    EXPECT_NE(capture_.text().find("No HBAs Detected in system"), std::string::npos);
}

TEST_F(DiscoveryTest, RefreshKeepsTheCurrentPortAndAFirstRefreshPicksTheFirst) {
    EXPECT_EQ(HBA_Refresh(), 0u);  // nothing was current: the first port becomes current
    EXPECT_EQ(HBA_getCurrentInstance(), 0u);
    EXPECT_EQ(capture_.text().find("No HBAs Detected"), std::string::npos);
    HBA_setCurrentInstance(2);
    EXPECT_EQ(HBA_Refresh(), 0u);
    EXPECT_EQ(HBA_getCurrentInstance(), 2u);
    EXPECT_EQ(HBA_getHBAByInst(2)->driverInst, 2);
    HBA_setCurrentInstance(31);  // left by an all-ports display
    EXPECT_EQ(HBA_Refresh(), 0u);
    EXPECT_EQ(HBA_getCurrentInstance(), 0u);
}

// The six property reads whose failure leaves a port out.
const char *const kPortReads[] = {
    "XRGetHbaDeviceNodePropertyiSCSI", "XRGetHbaDevicePortalPropertyiSCSI",
    "XRGetFlashSerialNum_V2",          "XRGetHbaDeviceChipPropertyiSCSI",
    "XRGetHbaDeviceDriverPropertyiSCSI", "XRGetInitFW",
};

TEST_F(DiscoveryTest, AFailingInstanceIsSkippedAndLaterPortsCloseUp) {
    for (const char *call : {"XROpenDeviceiSCSI", kPortReads[0], kPortReads[1], kPortReads[2],
                             kPortReads[3], kPortReads[4], kPortReads[5]}) {
        SCOPED_TRACE(call);
        xrm::control::clearFaults();
        xrm::control::injectFault(call, 1, XRMGT_DEVICE_BUSY, -1);
        ASSERT_EQ(HBA_Refresh(), 0u);
        EXPECT_EQ(driverInstances(), (std::vector<int32_t>{0, 2, 3}));
        const hbaEntry_t *first = HBA_getHBAByInst(0);
        const hbaEntry_t *k7q = HBA_getHBAByInst(1);
        // The 7330 adapter keeps one port; the K7Q adapter is adapter 1.
        EXPECT_EQ(first->parent->port1, nullptr);
        EXPECT_EQ(k7q->hbaNumber, 1u);
        EXPECT_EQ(k7q->parent, HBA_getHBAByInst(2)->parent);
        expectConsistentModel();
    }
}

// A port left out is no error of the program: the console says nothing of
// it, the trace names it with the library calls.
TEST_F(DiscoveryTest, APortLeftOutIsTracedNotReported) {
    for (const char *call : kPortReads) {
        SCOPED_TRACE(call);
        xrm::control::clearFaults();
        xrm::control::injectFault(call, 1, XRMGT_DEVICE_BUSY, -1);
        for (const uint32_t level : {100u, 400u}) {
            config().traceLevel.value = level;
            capture_.clear();
            ASSERT_EQ(HBA_Refresh(), 0u);
            const std::string text = capture_.text();
            EXPECT_EQ(text.find("Error:"), std::string::npos) << text;
            EXPECT_EQ(text.find("inst 1 skipped: a property read failed\n") != std::string::npos,
                      level == 400u);
            EXPECT_EQ(lines(text, "Loading iSCSI Instance: ").size(), 3u);
        }
    }
}

TEST_F(DiscoveryTest, TheIgnoreSwitchKeepsPortsWhosePropertyReadsFail) {
    hbatest::setTextSwitch(11, "w");
    for (const char *call : kPortReads) {
        SCOPED_TRACE(call);
        xrm::control::clearFaults();
        xrm::control::injectFault(call, 1, XRMGT_DEVICE_BUSY, -1);
        ASSERT_EQ(HBA_Refresh(), 0u);
        EXPECT_EQ(driverInstances(), (std::vector<int32_t>{0, 1, 2, 3}));
    }
    // The open is not a property read: the switch does not keep it.
    xrm::control::clearFaults();
    xrm::control::injectFault("XROpenDeviceiSCSI", 1, XRMGT_DEVICE_BUSY, -1);
    ASSERT_EQ(HBA_Refresh(), 0u);
    EXPECT_EQ(driverInstances(), (std::vector<int32_t>{0, 2, 3}));
}

TEST_F(DiscoveryTest, AFailedModelReadKeepsThePort) {
    // The first model read of instance 0 is discovery's own (no un-detect
    // switch is on).
    xrm::control::injectFault("XRGetHBAModel", 0, XRMGT_DEVICE_BUSY, 1);
    ASSERT_EQ(HBA_initHBATable(), 0u);
    EXPECT_EQ(driverInstances(), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_NE(capture_.text().find("Loading iSCSI Instance: 1 "), std::string::npos);
}

// The model is read once per port: by the un-detect test while a switch is
// on, else in the chain of reads; every later use takes that reading.
TEST_F(DiscoveryTest, TheModelIsReadOncePerPort) {
    config().traceLevel.value = 400;
    const uint32_t switches[] = {0, XRM_UNDETECT_FIRST_GENERATION,
                                 XRM_UNDETECT_FIRST_GENERATION | XRM_UNDETECT_LATER_CONVERGED};
    for (uint32_t bits : switches) {
        SCOPED_TRACE(bits);
        config().configCode[1].value = bits;
        capture_.clear();
        HBA_Refresh();
        const std::string text = capture_.text();
        for (uint32_t inst = 0; inst < 4; ++inst) {
            const std::string call = "inst " + std::to_string(inst) + " XRGetHBAModel return code";
            size_t reads = 0;
            for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1))
                ++reads;
            EXPECT_EQ(reads, 1u) << "instance " << inst;
        }
        const hbaEntry_t *first = HBA_getHBAByInst(0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->hbaModel, XRM_MODEL_7330);
        EXPECT_EQ(first->IPv6Supported, 1);
    }
}

TEST_F(DiscoveryTest, UndetectSwitchesLeaveOutTheirModelClass) {
    struct Case {
        uint32_t bits;
        std::vector<int32_t> kept;
    };
    const Case cases[] = {
        {0, {0, 1, 2, 3}},
        {XRM_UNDETECT_FIRST_GENERATION, {0, 1, 2, 3}},  // no 7300 here
        {XRM_UNDETECT_LATER, {}},
        {XRM_UNDETECT_LATER_73XX, {2, 3}},
        {XRM_UNDETECT_LATER_CONVERGED, {0, 1}},
        {XRM_UNDETECT_LATER_73XX | XRM_UNDETECT_LATER_CONVERGED, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bits);
        config().configCode[1].value = c.bits;
        HBA_Refresh();
        EXPECT_EQ(driverInstances(), c.kept);
    }
}

TEST_F(DiscoveryTest, IPv6SupportFollowsTheFamiliesAndSwitch2) {
    useHost(R"({"adapters": [
        {"family": "7300", "serial": "S1", "ports": [{"ipv4": "192.0.2.20"}]},
        {"family": "7320", "serial": "S2", "ports": [{"ipv4": "192.0.2.21"}]},
        {"family": "7330", "serial": "S3", "ports": [{"ipv4": "192.0.2.22"}]},
        {"family": "K7Q", "serial": "S4", "ports": [{"ipv4": "192.0.2.23"}]},
        {"family": "7330", "serial": "S5", "acb": false, "isns": false, "ipv6": false,
         "ports": [{"ipv4": "192.0.2.24"}]}]})");
    ASSERT_EQ(HBA_initHBATable(), 0u);
    ASSERT_EQ(driverInstances().size(), 5u);
    const int expected[] = {0, 0, 1, 1, 0};
    for (uint32_t slot = 0; slot < 5; ++slot) {
        EXPECT_EQ(HBA_getHBAByInst(slot)->IPv6Supported, expected[slot]) << slot;
    }
    EXPECT_EQ(HBA_getHBAByInst(4)->IFW->acbSupported, 0);

    // Switch 2 takes IPv6 from the K7Q family only, and clears its enable bit.
    config().configCode[2].value = 1;
    HBA_Refresh();
    EXPECT_EQ(HBA_getHBAByInst(2)->IPv6Supported, 1);
    const hbaEntry_t *k7q = HBA_getHBAByInst(3);
    EXPECT_EQ(k7q->IPv6Supported, 0);
    EXPECT_EQ(+k7q->IFW->IFW_image.DeviceInfo.IPv6Options & 0x8000, 0);
    EXPECT_EQ(HBA_isIPv6Enabled(3), 0);
}

// Every call of the chain failing for every instance: the intended skip or
// degradation, never a crash or a leak.
struct ChainFault {
    const char *call;
    std::vector<int32_t> kept;
};

TEST_F(DiscoveryTest, EveryCallOfTheChainMayFail) {
    const std::vector<int32_t> all{0, 1, 2, 3};
    const ChainFault faults[] = {
        {"XRIXRMAPIInit", all},
        {"XRISetAPIFeatures", all},
        {"XREnableDebugTraceiSCSI", all},
        {"XROpenDeviceiSCSI", {}},
        {"XRVNXGetAPIFeatures", all},
        {"XRGetHbaDeviceNodePropertyiSCSI", {}},
        {"XRGetHbaDevicePortalPropertyiSCSI", {}},
        {"XRGetFlashSerialNum_V2", {}},
        {"XRGetHbaDeviceChipPropertyiSCSI", {}},
        {"XRGetHbaDeviceDriverPropertyiSCSI", {}},
        {"XRGetInitFW", {}},
        {"XRGetFlashImageVerV2", all},
        {"XRGetHBALevelParams", all},
        {"XRGetAutoNegFlowCntlLinkSpd", all},
        {"XRGet_iSNSDiscoveryConfig", all},
        {"XRGetHBAModel", all},
        {"XRGetBootcodeInfo", all},
        {"XRGetBootcodeDhcp", all},
        {"XRGetACBNotSupported", all},
        {"XRCloseDeviceiSCSI", all},
        {"*", {}},
    };
    // Switches that make discovery take its optional paths too.
    config().configCode[1].value = XRM_UNDETECT_FIRST_GENERATION;
    config().ixrmapiInit.active = 1;
    std::snprintf(config().ixrmapiInit.text, CFG_TEXT_SIZE, "1");
    for (const ChainFault &f : faults) {
        SCOPED_TRACE(f.call);
        xrm::control::clearFaults();
        xrm::control::injectFault(f.call, -1, XRMGT_FAILED, -1);
        EXPECT_EQ(HBA_Refresh(), f.kept.empty() ? 172u : 0u);
        EXPECT_EQ(driverInstances(), f.kept);
        expectConsistentModel();
    }
    xrm::control::clearFaults();

    // What the degraded reads leave behind.
    xrm::control::injectFault("XRGetAutoNegFlowCntlLinkSpd", -1, XRMGT_FAILED, -1);
    xrm::control::injectFault("XRGetACBNotSupported", -1, XRMGT_FAILED, -1);
    xrm::control::injectFault("XRVNXGetAPIFeatures", -1, XRMGT_FAILED, -1);
    HBA_Refresh();
    const hbaEntry_t *port = HBA_getHBAByInst(2);
    EXPECT_EQ(port->portConfigParams.autoNegFlowCntlLinkSpd, HBA_LINK_WORD_UNKNOWN);
    EXPECT_EQ(port->IFW->acbSupported, 0);
    EXPECT_EQ(port->IPv6Supported, 0);
    EXPECT_EQ(HBA_getVNXAPIFeatures()->DriverFeatureMaskActive, 0u);
}

// A library that cannot work (its state or its host description is
// unusable, at its start or at any later call) stops discovery with 102 and
// its own text as an error, never "no adapters". A plain failure of the
// start stays the library's to answer call by call (above).
TEST_F(DiscoveryTest, LibraryThatCannotWorkStopsDiscoveryWith102AndItsText) {
    // Each case has a state folder of its own, named after it.
    const std::string stateFile = dir_ + "/damaged/flash.db";
    const struct {
        const char *name;
        const char *folder;
        std::function<void()> arrange;
        XRMGT_STATUS answer;        // what the library answers
        std::string names;          // what its text names ("": only the status)
        std::vector<int32_t> kept;  // the ports read before the failure
    } cases[] = {
        {"invalid host description", "json", [this] { useHost("{\"adapters\": ["); },
         XRMGT_INVALID_REGISTRY_SETTING, "host description", {}},
        {"damaged state file", "damaged",
         [&] {
             ASSERT_EQ(HBA_initHBATable(), 0u);
             HBA_cleanHBATable();
             xrm::control::restart();
             for (const char *suffix : {"-wal", "-shm"})
                 std::filesystem::remove(stateFile + suffix);
             std::ofstream(stateFile, std::ios::binary | std::ios::trunc)
                 << std::string(8192, '\x5a');
         },
         XRMGT_PERSISTENT_STORAGE_ERROR, stateFile, {}},
        {"storage error at an open", "open",
         [] {
             xrm::control::injectFault("XROpenDeviceiSCSI", 1, XRMGT_PERSISTENT_STORAGE_ERROR, -1);
         },
         XRMGT_PERSISTENT_STORAGE_ERROR, "", {0}},
        {"registry error at a property read", "read",
         [] { xrm::control::injectFault("XRGetInitFW", 0, XRMGT_INVALID_REGISTRY_SETTING, -1); },
         XRMGT_INVALID_REGISTRY_SETTING, "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HBA_cleanHBATable();
        xrm::control::clearFaults();
        xrm::control::useBuiltInHost();
        xrm::control::useStateDir(dir_ + "/" + c.folder);
        c.arrange();
        capture_.clear();
        EXPECT_EQ(HBA_initHBATable(), NARL_STATUS_CORE_ERR_XRMFAIL);
        const std::string text = XRGetErrorStringiSCSI(c.answer);
        EXPECT_NE(text.find(c.names), std::string::npos) << text;
        EXPECT_NE(capture_.text().find("Error: " + text + "\n"), std::string::npos)
            << capture_.text();
        EXPECT_EQ(HBA_Refresh(), NARL_STATUS_CORE_ERR_XRMFAIL);
        EXPECT_EQ(capture_.text().find("No HBAs Detected"), std::string::npos) << capture_.text();
        // Discovery stopped at the failure: no later port was read.
        EXPECT_EQ(driverInstances(), c.kept);
        expectConsistentModel();
    }
}

// Memory runs out for the second port: 101, the first port stays, and
// nothing is lost (the sanitizer build checks the last part).
int allocationsLeft = 0;
void *failingCalloc(size_t count, size_t size) {
    if (allocationsLeft-- <= 0) return nullptr;
    return std::calloc(count, size);
}

TEST_F(DiscoveryTest, OutOfMemoryStopsDiscoveryAndKeepsWhatWasStored) {
    for (int allowed : {3, 4, 5}) {  // three allocations per port
        SCOPED_TRACE(allowed);
        HBA_cleanHBATable();
        allocationsLeft = allowed;
        narl::test::hbaSetAllocator(failingCalloc);
        EXPECT_EQ(HBA_initHBATable(), 101u);
        narl::test::hbaSetAllocator(nullptr);
        EXPECT_EQ(driverInstances(), (std::vector<int32_t>{0}));
        EXPECT_EQ(HBA_getCurrentInstance(), 0u);
    }
    // The device of the port that could not be stored was closed again: a
    // second discovery opens it as usual.
    HBA_cleanHBATable();
    EXPECT_EQ(HBA_initHBATable(), 0u);
    EXPECT_EQ(driverInstances(), (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST_F(DiscoveryTest, RefreshByInstRereadsAPortChangedThroughTheAdapter) {
    ASSERT_EQ(HBA_initHBATable(), 0u);
    hbaEntry_t *entry = HBA_getHBAByInst(1);
    entry->IFW->modified = HBAFW_CHANGED_NEEDS_RESET;
    entry->hbaParms->modified = 1;
    entry->portConfigParams.linkModified = 1;
    entry->portConfigParams.taskMgmtTimeOutModified = 1;

    XRMGT_HANDLE h = 0;
    ASSERT_EQ(XROpenDeviceiSCSI(1, &h), XRMGT_NONE);
    INITFW image{};
    ASSERT_EQ(XRGetInitFW(h, &image), XRMGT_NONE);
    std::snprintf(image.Alias, sizeof image.Alias, "renamed-port");
    image.DeviceInfo.keepAliveTimeout = 77;
    ASSERT_EQ(XRSetInitFW(h, &image), XRMGT_NONE);
    XRCloseDeviceiSCSI(h);

    EXPECT_NE(std::string(entry->IFW->IFW_image.Alias), "renamed-port");
    EXPECT_EQ(HBA_RefreshByInst(1), 0u);
    EXPECT_EQ(HBA_getHBAByInst(1), entry);  // updated in place
    EXPECT_EQ(std::string(entry->IFW->IFW_image.Alias), "renamed-port");
    EXPECT_EQ(+entry->IFW->IFW_image.DeviceInfo.keepAliveTimeout, 77);
    EXPECT_EQ(entry->IFW->modified, HBAFW_UNCHANGED);
    EXPECT_EQ(entry->hbaParms->modified, 0);
    EXPECT_EQ(entry->portConfigParams.linkModified, 0);
    EXPECT_EQ(entry->portConfigParams.taskMgmtTimeOutModified, 0);

    EXPECT_EQ(HBA_RefreshByInst(7), 103u);
    xrm::control::injectFault("XRGetInitFW", 1, XRMGT_DEVICE_BUSY, 1);
    capture_.clear();
    EXPECT_EQ(HBA_RefreshByInst(1), 99u);
    EXPECT_NE(capture_.text().find("Error Read FW settings from HBA instance 1"),
              std::string::npos);
}

TEST_F(DiscoveryTest, CleanupClosesEveryDeviceAndALaterDiscoveryWorks) {
    ASSERT_EQ(HBA_initHBATable(), 0u);
    std::vector<XRMGT_HANDLE> handles;
    for (uint32_t slot = 0; slot < 4; ++slot) handles.push_back(HBA_GetDevice(slot));
    HBA_cleanup();
    for (uint32_t slot = 0; slot < 4; ++slot) {
        ASSERT_NE(HBA_getHBAByInst(slot), nullptr);  // the entries stay
        EXPECT_EQ(HBA_GetDevice(slot), 0u);
        uint32_t model = 0;
        EXPECT_NE(XRGetHBAModel(handles[slot], &model), XRMGT_NONE) << "handle still open";
    }
    HBA_cleanup();  // nothing left to close
    capture_.clear();
    EXPECT_EQ(HBA_Refresh(), 0u);
    EXPECT_EQ(driverInstances(), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(capture_.text().find("XRCloseDeviceiSCSI return code"), std::string::npos);
    EXPECT_NE(HBA_GetDevice(0), 0u);
}

TEST_F(DiscoveryTest, FirmwareSettingsLoadedOnDemand) {
    ASSERT_EQ(HBA_initHBATable(), 0u);
    hbaEntry_t *entry = HBA_getHBAByInst(0);
    std::free(entry->IFW);
    entry->IFW = nullptr;
    std::free(entry->hbaParms);
    entry->hbaParms = nullptr;
    EXPECT_EQ(HBA_getHbaIFW(0), 0u);
    ASSERT_NE(entry->IFW, nullptr);
    EXPECT_NE(entry->IFW->IFW_image.iSCSIName[0], '\0');
    EXPECT_NE(entry->hbaParms, nullptr);
    EXPECT_EQ(HBA_getHbaIFW(9), 103u);
    xrm::control::injectFault("XRGetInitFW", 0, XRMGT_DEVICE_BUSY, 1);
    EXPECT_EQ(HBA_getHbaIFW(0), 102u);
}

TEST_F(DiscoveryTest, DumpSwitchesAddTheStructureDumpsToTheTrace) {
    config().traceLevel.value = 400;
    ASSERT_EQ(HBA_initHBATable(), 0u);
    std::string text = capture_.text();
    EXPECT_NE(text.find("inst 0 Value Portal "), std::string::npos);
    EXPECT_NE(text.find("inst 3 Value FW "), std::string::npos);
    EXPECT_NE(text.find("HERE >>> inst=2 XRGetInitFW"), std::string::npos);

    config().dumpMemPortal.value = 0;
    config().dumpMemFw.value = 0;
    HBA_cleanHBATable();
    capture_.clear();
    ASSERT_EQ(HBA_initHBATable(), 0u);
    text = capture_.text();
    EXPECT_EQ(text.find("Value Portal"), std::string::npos);
    EXPECT_EQ(text.find("Value FW"), std::string::npos);
    EXPECT_NE(text.find("Value Chip"), std::string::npos);
}

TEST_F(DiscoveryTest, UniqueIsidAvoidsTheSessionsOfSameNamedTargets) {
    hbatest::TestPort port;
    std::vector<HBATgtEntry> targets(HBA_MAX_TARGETS);
    port.entry.TgtTbl = targets.data();
    std::vector<DEVICEENTRYISCSI> others(8);
    for (uint32_t i = 0; i < 8; ++i) {
        DEVICEENTRYISCSI &d = others[i];
        d.TargetID = i;
        std::snprintf(d.EntryInfo.iSCSIName, sizeof d.EntryInfo.iSCSIName, "iqn.t:disk");
        d.InitiatorSessID[3] = static_cast<uint8_t>((i << 5) | 0x05);
        targets[i].dev = &d;
    }
    DEVICEENTRYISCSI fresh{};
    fresh.TargetID = 20;
    std::snprintf(fresh.EntryInfo.iSCSIName, sizeof fresh.EntryInfo.iSCSIName, "iqn.t:disk");
    fresh.InitiatorSessID[3] = 0x05;
    EXPECT_EQ(HBA_makeUniqueISID(&port.entry, &fresh), 111u);  // all eight taken

    targets[5].dev = nullptr;
    EXPECT_EQ(HBA_makeUniqueISID(&port.entry, &fresh), 0u);
    EXPECT_EQ(fresh.InitiatorSessID[3], (5 << 5) | 0x05);
    // Another name never collides.
    std::snprintf(fresh.EntryInfo.iSCSIName, sizeof fresh.EntryInfo.iSCSIName, "iqn.t:other");
    EXPECT_EQ(HBA_makeUniqueISID(&port.entry, &fresh), 0u);
    EXPECT_EQ(fresh.InitiatorSessID[3], 0x05);
}

// ---- The current port and the values of the port parameter tables ------------

// Two ports of one adapter whose basic settings all differ, and a port of
// another family.
constexpr char kDistinctPortsHost[] = R"({"adapters": [
    {"family": "7330", "serial": "CP1", "ports": [
        {"ipv4": "192.0.2.10", "subnetMask": "255.255.255.0", "gateway": "192.0.2.1",
         "alias": "port-zero"},
        {"ipv4": "198.51.100.77", "subnetMask": "255.255.0.0", "gateway": "198.51.100.254",
         "alias": "port-one", "dhcp": true, "dhcpAddress": "198.51.100.77"}]},
    {"family": "K7Q", "serial": "CP2", "ports": [
        {"ipv4": "203.0.113.5", "subnetMask": "255.255.255.128", "gateway": "203.0.113.1",
         "alias": "k7q-port"}]}]})";

class CurrentPortTest : public DiscoveryTest {
protected:
    void SetUp() override {
        DiscoveryTest::SetUp();
        HBA_releasePortParamValues();
        useHost(kDistinctPortsHost);
    }
    void TearDown() override {
        paramSetInteractiveValue(nullptr);
        HBA_releasePortParamValues();
        DiscoveryTest::TearDown();
    }

    static INITFW imageOf(uint32_t slot) { return HBA_getHBAByInst(slot)->IFW->IFW_image; }

    // Applies the table to the port and says whether its image stayed as
    // it was.
    static bool applyChangesNothing(uint32_t slot) {
        const INITFW before = imageOf(slot);
        EXPECT_EQ(ParamsToIFW(HBAParam, slot), 0u);
        const INITFW after = imageOf(slot);
        return std::memcmp(&before, &after, sizeof before) == 0;
    }

    static bool anyValueIn(const paramEntry_t *table) {
        for (uint32_t i = 0; table[i].id != PARAM_END_ID; ++i) {
            if (table[i].value != nullptr) return true;
        }
        return false;
    }
    static bool anyValueHeld() {
        return anyValueIn(HBAParam) || anyValueIn(SHBAParam) || anyValueIn(ISNSParam);
    }
};

// Interactive use: each port that becomes current brings its own basic
// settings into the table, so editing any group afterwards never writes the
// settings of the port selected before.
TEST_F(CurrentPortTest, InteractiveSwitchReloadsTheNewPortsBasicSettings) {
    paramSetInteractiveValue("on");
    ASSERT_EQ(HBA_initHBATable(), 0u);
    ASSERT_EQ(HBA_getCurrentInstance(), 0u);
    // Discovery reloaded the group for the first port.
    EXPECT_NE(HBAParam[PAR_IP_Address].value, nullptr);
    EXPECT_NE(HBAParam[PAR_iSCSI_Alias].value, nullptr);
    EXPECT_EQ(HBAParam[PAR_FirstBurstLen].value, nullptr);  // not of the group
    EXPECT_TRUE(applyChangesNothing(0));

    for (uint32_t slot : {1u, 2u, 0u, 2u, 1u}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(HBA_setCurrentInstance(slot), 0u);
        EXPECT_NE(HBAParam[PAR_IP_Address].value, nullptr);
        EXPECT_TRUE(applyChangesNothing(slot));
    }
    // A refresh that keeps a later port current reloads it too.
    ASSERT_EQ(HBA_Refresh(), 0u);
    ASSERT_EQ(HBA_getCurrentInstance(), 1u);
    EXPECT_TRUE(applyChangesNothing(1));

    // No port to reload from: the reload's own status.
    EXPECT_EQ(HBA_setCurrentInstance(9), HBA_ROW_NOT_APPLICABLE);
    EXPECT_FALSE(anyValueHeld());
}

// A value entered for one port, of any group or table, is released when
// another port becomes current, with or without the interactive switch;
// selecting the same port again keeps it.
TEST_F(CurrentPortTest, ValuesEnteredForThePreviousPortAreNeverAppliedToTheNewOne) {
    for (const char *interactive : {static_cast<const char *>(nullptr), "on"}) {
        SCOPED_TRACE(interactive != nullptr ? "interactive" : "command line");
        paramSetInteractiveValue(interactive);
        ASSERT_EQ(HBA_Refresh(), 0u);
        ASSERT_EQ(HBA_setCurrentInstance(0), 0u);
        ASSERT_EQ(paramSetByName(HBAParam, "IP_Address", "10.9.8.7"), 0u);
        ASSERT_EQ(paramSetByName(HBAParam, "FirstBurstLen", "2048"), 0u);
        ASSERT_EQ(paramSetByName(SHBAParam, "HBA_Alias", "entered-for-0"), 0u);
        ASSERT_EQ(paramSetByName(ISNSParam, "ISNSPORT", "3205"), 0u);

        EXPECT_EQ(HBA_setCurrentInstance(0), 0u);
        EXPECT_NE(HBAParam[PAR_FirstBurstLen].value, nullptr);
        EXPECT_TRUE(anyValueIn(SHBAParam));
        EXPECT_TRUE(anyValueIn(ISNSParam));

        EXPECT_EQ(HBA_setCurrentInstance(1), 0u);
        EXPECT_EQ(HBAParam[PAR_FirstBurstLen].value, nullptr);
        EXPECT_FALSE(anyValueIn(SHBAParam));
        EXPECT_FALSE(anyValueIn(ISNSParam));
        EXPECT_EQ(anyValueIn(HBAParam), interactive != nullptr);  // the reloaded group
        EXPECT_TRUE(applyChangesNothing(1));

        // A rediscovery builds new ports: nothing entered before survives it.
        ASSERT_EQ(paramSetByName(HBAParam, "FirstBurstLen", "2048"), 0u);
        ASSERT_EQ(HBA_Refresh(), 0u);
        EXPECT_EQ(HBAParam[PAR_FirstBurstLen].value, nullptr);
        EXPECT_TRUE(applyChangesNothing(1));
        HBA_releasePortParamValues();
    }
}

}  // namespace
