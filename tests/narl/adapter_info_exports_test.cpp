// The adapter and host information exports, against the software adapter
// with a state folder of the test's own and fixture hosts.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export_test_fixture.h"
#include "cli/option_table.h"
#include "core/error_catalog.h"
#include "core/session_modes.h"
#include "core/startup_state.h"
#include "hba/discovery.h"
#include "hba/port_table.h"
#include "narl/library_state.h"
#include "narl/narl.h"
#include "os/host_facts.h"
#include "os/os_test_hooks.h"
#include "support/console_input.h"
#include "support/library_init.h"
#include "support/library_environment.h"
#include "support/trace_capture.h"
#include "xrm/xrm_control.h"
#include "xrm/xrm_families.h"

namespace {

// ---- Every test of this folder talks to a state folder of its own ----------------------

NARL_TEST_LIBRARY_ENVIRONMENT("narl-exports-test");
// The fixture nests each test's folder in this one and points the software adapter back here
// before deleting that folder, so the adapter is not left on a removed path between tests.
const std::string &baseDir = testsupport::baseStateDir();

std::string fixture(const char *name) {
    return std::string(NARL_TEST_FIXTURES) + "/hosts/" + name;
}

// Slots of the ports of all-families.json.
enum : uint32_t {
    // Slots follow the order of the fixture file, one per port. The 7300 has one port and each
    // later adapter has two, so the 7320 takes slots 1 and 2 and the first 7330 port lands on 3.
    // The b names are second ports. kAllFamiliesPorts is one past the last slot: the count, and
    // also the first empty slot. A changed fixture file means new numbers here.
    kSlot7300 = 0,
    kSlot7320 = 1,
    kSlot7330 = 3,
    kSlot7330b = 4,
    kSlotK7Q = 5,
    kSlotK7Qb = 6,
    kSlotNeskTembroDhcp = 12,
    kAllFamiliesPorts = 13,
};

// Non-zero on purpose: records are filled with it before a call, which tells a field the export
// skipped from one it set to zero.
constexpr uint8_t kFill = 0x5a;

// True when each byte still holds the fill pattern. It can look at a single field, a whole record
// or a range of fields, which is how the tests pin down what an export must leave alone.
bool untouched(const void *bytes, size_t size) {
    const auto *p = static_cast<const uint8_t *>(bytes);
    for (size_t i = 0; i < size; ++i) {
        if (p[i] != kFill) return false;
    }
    return true;
}

std::string dotted(const uint8_t *a) {
    return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
           std::to_string(a[3]);
}

using exporttest::contains;

// Shared setting of the tests. A typical test loads a host, edits the discovered model through
// port() or image(), calls an export and compares the record or the captured text. The model, the
// current instance and the hooks are global to the process, so SetUp and TearDown must leave
// nothing behind for the next test.
class AdapterInfoExports : public ::testing::Test {
protected:
    void SetUp() override {
        // Before the initialisation, because start-up takes the host facts: values set by an
        // earlier test would otherwise be taken over.
        oss_test::resetAll();
        ASSERT_EQ(testsupport::initialiseNonInteractive(), NARL_STATUS_SUCCESS);
        capture_ = std::make_unique<testsupport::TraceCapture>(100, 1 << 20);
        consoleInput_.emplace();
        // mkdtemp replaces the six X's in place, so it needs a writable string; afterwards the
        // same string holds the name of the created folder.
        std::string pattern = baseDir + "/exports-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        xrm::control::useStateDir(dir_);
        // Only the output type matters to the tests using this context; zeroing keeps the other
        // members from being indeterminate.
        std::memset(&console_, 0, sizeof console_);
        console_.outputType = NARL_OUTPUT_CONSOLE;
    }
    // Google Test runs this even after a fatal failure in SetUp or in the body, so each step has
    // to cope with a fixture that is only partly built.
    void TearDown() override {
        HBA_cleanHBATable();
        // RefreshBeforeAnyCurrentPortFindsThePorts starts from the state without a current port,
        // so the last instance a test selected must not survive it.
        HBA_setCurrentInstance(HBA_NO_INSTANCE);
        HBA_SetPortInfoDisplay(0);
        xrm::control::clearFaults();
        xrm::control::useStateDir(baseDir);
        xrm::control::useBuiltInHost();
        // The overload with an error code does not throw, so a folder that can't be removed does
        // not cut the rest of the clean-up short.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        paramSetInteractiveValue(nullptr);
        setPause("off");
        clear_pause_flag();
        consoleInput_.reset();
        capture_.reset();
        // Drops the forced administrator answer and the host facts that single tests set.
        oss_test::resetAll();
    }

    // A state belongs to one host description: each host gets a folder of
    // its own.
    void useHostFile(const char *fixtureName) {
        // This only changes what the next discovery will find. The ports already in the table stay
        // until a reload or another discovering call, and some tests use that gap to prove that an
        // export discovers again.
        freshState();
        xrm::control::useHostFile(fixture(fixtureName));
    }
    void useHostText(const std::string &json) {
        freshState();
        xrm::control::useHostText(json);
    }
    void useBuiltInHost() {
        freshState();
        xrm::control::useBuiltInHost();
    }
    // The usual start of a test: describe the host, then discover it. On return the table holds
    // the fixture's ports and the captured text is empty.
    void load(const char *fixtureName) {
        useHostFile(fixtureName);
        reload();
    }
    void loadText(const std::string &json) {
        useHostText(json);
        reload();
    }
    // The export refuses a null pointer, hence the dummy argument. Clearing the capture afterwards
    // keeps the output of discovery out of what a test reads with take(). A failed ASSERT leaves
    // only this function, and the calling test runs on with the failure recorded.
    void reload() {
        int any = 1;
        ASSERT_EQ(narl_ReLoadAdapters(&any), NARL_STATUS_SUCCESS);
        clear();
    }

    // Gives the library's own entry, not a copy: what a test writes here is what the next export
    // reads. Use it for filled slots only, and fetch it again after a reload, which frees the old
    // entries.
    hbaEntry_t &port(uint32_t slot) {
        hbaEntry_t *entry = HBA_getHBAByInst(slot);
        EXPECT_NE(entry, nullptr) << "slot " << slot;
        return *entry;
    }
    // The firmware settings of the port as held in memory. Tests set option bits and address
    // states here without going through the software adapter.
    INITFW &image(uint32_t slot) { return port(slot).IFW->IFW_image; }

    // Calls the export with room for the maximum number of rows, since the call is given no
    // capacity. The whole array comes back, not just the rows counted, so a test can check that
    // rows past the count still hold the fill. Pass status or count to see them; a failure is not
    // reported here otherwise.
    std::vector<NARL_ADAPTER_INFO> rows(uint32_t *status = nullptr, uint32_t *count = nullptr) {
        std::vector<NARL_ADAPTER_INFO> out(NARL_MAX_ADAPTER_ROWS);
        std::memset(out.data(), kFill, out.size() * sizeof out[0]);
        uint32_t n = 0;
        const uint32_t rc = narl_GetDiscoveredAdaptersInfo(&n, out.data(), 1);
        if (status != nullptr) *status = rc;
        if (count != nullptr) *count = n;
        return out;
    }
    // Returns the record even when a refusal is expected, so the caller can check that it was left
    // alone. Each call starts from a newly filled record, and the slot becomes the current
    // instance as a side effect.
    NARL_INSTANCE_HEADER header(uint32_t slot, uint32_t expected = NARL_STATUS_SUCCESS) {
        NARL_INSTANCE_HEADER h;
        std::memset(&h, kFill, sizeof h);
        EXPECT_EQ(narl_GetInstanceHeaderInfo(slot, &h), expected) << "slot " << slot;
        return h;
    }

    std::string text() const { return capture_->text(); }
    void clear() { capture_->clear(); }
    // Reads and empties the capture in one step, so that the next check sees only what was printed
    // since. Use text() to look without clearing.
    std::string take() {
        std::string t = text();
        clear();
        return t;
    }

    NARL_OUTPUT_CTX console_;
    // Optional so that SetUp and TearDown decide when it exists; the interactive tests feed their
    // answers through it.
    std::optional<testsupport::ConsoleInput> consoleInput_;

private:
    // The folder lies inside dir_, so the single remove_all in TearDown takes all of a test's
    // hosts with it. SetUp must have created dir_ first.
    void freshState() {
        std::string pattern = dir_ + "/host-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        xrm::control::useStateDir(pattern);
    }

    std::unique_ptr<testsupport::TraceCapture> capture_;
    std::string dir_;
};

using exporttest::contextOf;

// ---- Refusals ------------------------------------------------------------------------------

TEST_F(AdapterInfoExports, DiscoveryAndCountAreRefusedBeforeInitialisation) {
    // Takes back the initialisation done by SetUp, which the other tests rely on.
    narl_ResetLibState();
    int any = 1;
    // An arbitrary start value; finding it unchanged at the end shows that the refused count call
    // stored nothing.
    uint32_t count = 77;
    EXPECT_EQ(narl_ReLoadAdapters(&any), NARL_STATUS_LIB_NOT_INITIALIZED);
    // A null pointer gets the same status as a good one here, so the library state is checked
    // before the argument.
    EXPECT_EQ(narl_ReLoadAdapters(nullptr), NARL_STATUS_LIB_NOT_INITIALIZED);
    EXPECT_EQ(narl_GetDiscoveredAdaptersCount(&count), NARL_STATUS_LIB_NOT_INITIALIZED);
    EXPECT_EQ(narl_GetDiscoveredAdaptersCount(nullptr), NARL_STATUS_LIB_NOT_INITIALIZED);
    EXPECT_EQ(count, 77u);
    EXPECT_EQ(narl_IsValidPortInstance(0), 0u) << "nothing was discovered";
}

TEST_F(AdapterInfoExports, NullArgumentsAreRefused) {
    load("all-families.json");
    uint32_t count = 0;
    NARL_ADAPTER_INFO row[NARL_MAX_ADAPTER_ROWS];
    NARL_OUTPUT_CTX none = contextOf(NARL_OUTPUT_NONE);
    // The exports are called while this array is being initialised, in the order written; the loop
    // below only compares the stored statuses. The label names the failing call, as the loop line
    // is the same for all.
    struct {
        const char *label;
        uint32_t status;
    } const cases[] = {
        {"reload NULL", narl_ReLoadAdapters(nullptr)},
        {"count NULL", narl_GetDiscoveredAdaptersCount(nullptr)},
        {"rows: count NULL", narl_GetDiscoveredAdaptersInfo(nullptr, row, 1)},
        {"rows: rows NULL", narl_GetDiscoveredAdaptersInfo(&count, nullptr, 1)},
        {"rows: flag 0", narl_GetDiscoveredAdaptersInfo(&count, row, 0)},
        {"list NULL", narl_GetDiscoveredAdaptersInfoFormatted(nullptr)},
        {"header NULL", narl_GetInstanceHeaderInfo(0, nullptr)},
        {"details NULL", narl_GetAdapterInfo(0, nullptr)},
        {"VPD NULL", narl_GetAdapterVPDInformation(0, nullptr)},
        {"key-value NULL", narl_GetAdapterKeyValuePairsFormatted(0, nullptr)},
        {"host NULL", narl_GetGeneralSystemInformation(nullptr)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.status, NARL_STATUS_INVALID_CALL_PARAMETER) << c.label;
    // With a proper context the VPD export answers that it is not implemented, whereas null gave
    // the parameter error above: the argument is checked first.
    EXPECT_EQ(narl_GetAdapterVPDInformation(0, &none), NARL_STATUS_FN_NOT_IMPLEMENTED);
    // The variable went into two refused calls, one without rows and one with flag 0. Thirteen
    // ports are loaded, so a count stored too early would show.
    EXPECT_EQ(count, 0u) << "a refused call stores no count";
}

// ---- Discovery, count and validity ------------------------------------------------------------

TEST_F(AdapterInfoExports, ReloadFreesTheModelAndDiscoversTheCurrentHost) {
    // Three hosts in turn, of 13, 4 and no ports, so each reload has to drop what the one before
    // it found.
    load("all-families.json");
    uint32_t count = 0;
    ASSERT_EQ(narl_GetDiscoveredAdaptersCount(&count), NARL_STATUS_SUCCESS);
    EXPECT_EQ(count, kAllFamiliesPorts);
    // This change exists only in the table. If the reload kept the old entry, slot 0 would still
    // show this text instead of the serial number of the built-in host.
    std::strcpy(port(0).PortalInfo.SerialNum, "edited in memory");

    useBuiltInHost();
    reload();
    ASSERT_EQ(narl_GetDiscoveredAdaptersCount(&count), NARL_STATUS_SUCCESS);
    // An ASSERT, because the next line reads slot 0 and needs a filled one.
    ASSERT_EQ(count, 4u);
    EXPECT_STREQ(port(0).PortalInfo.SerialNum, "DA75001001");

    loadText(R"({"adapters": []})");
    ASSERT_EQ(narl_GetDiscoveredAdaptersCount(&count), NARL_STATUS_SUCCESS);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(HBA_getCurrentInstance(), HBA_NO_INSTANCE);
}

TEST_F(AdapterInfoExports, ValidPortInstancesAreTheFilledSlots) {
    load("all-families.json");
    // 12 is the last filled slot and 13 the first empty one. The larger numbers and the
    // no-instance marker must be answered with 0 as well, not treated as an error.
    const struct {
        uint32_t instance;
        uint32_t valid;
    } cases[] = {{0, 1}, {12, 1}, {13, 0}, {31, 0}, {32, 0}, {HBA_NO_INSTANCE, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(narl_IsValidPortInstance(c.instance), c.valid) << c.instance;
}

TEST_F(AdapterInfoExports, RefreshBeforeAnyCurrentPortFindsThePorts) {
    // Not load(): the host is described but nothing has been discovered yet, so the refresh has to
    // run the discovery itself. It then makes slot 0 current.
    useHostFile("all-families.json");
    ASSERT_EQ(HBA_getCurrentInstance(), HBA_NO_INSTANCE);
    EXPECT_EQ(narl_RefreshPortInstance(), NARL_STATUS_SUCCESS);
    EXPECT_EQ(narl_IsValidPortInstance(12), 1u);
    EXPECT_EQ(HBA_getCurrentInstance(), 0u);

    // Now a port is current but the new host has none. The refresh reports this through its status
    // and in print.
    useHostText(R"({"adapters": []})");
    EXPECT_EQ(narl_RefreshPortInstance(), NARL_STATUS_CORE_ERR_NO_HBAS);
    EXPECT_TRUE(contains(take(), "No HBAs Detected in system"));
}

// ---- Adapter rows -----------------------------------------------------------------------------

TEST_F(AdapterInfoExports, OneRowPerPortInSlotOrder) {
    load("all-families.json");
    // The start values differ from the expected results, so a call that wrote neither would fail
    // the two checks below.
    uint32_t status = 1, count = 0;
    const std::vector<NARL_ADAPTER_INFO> r = rows(&status, &count);
    ASSERT_EQ(status, NARL_STATUS_SUCCESS);
    ASSERT_EQ(count, kAllFamiliesPorts);

    // Adapters are numbered across the host, while port numbers start again at 0 on each one. Slot
    // 4, for example, is the second port of the third adapter and gives {2, 1}. One single-port
    // adapter and six with two ports make the 13 rows.
    const struct {
        uint32_t hbaNumber, portNumber;
        const char *serial, *ip;
    } expected[kAllFamiliesPorts] = {
        {0, 0, "DA73000101", "192.0.2.20"},    {1, 0, "DA74000201", "192.0.2.21"},
        {1, 1, "DA74000201", "192.0.2.22"},    {2, 0, "DA75000301", "192.0.2.23"},
        {2, 1, "DA75000301", "192.0.2.24"},    {3, 0, "KQ82000401", "198.51.100.20"},
        {3, 1, "KQ82000401", "198.51.100.21"}, {4, 0, "ZV82000501", "198.51.100.22"},
        {4, 1, "ZV82000501", "198.51.100.23"}, {5, 0, "DK82000601", "203.0.113.20"},
        {5, 1, "DK82000601", "203.0.113.21"},  {6, 0, "NT82000701", "203.0.113.22"},
        {6, 1, "NT82000701", "203.0.113.99"},
    };
    for (uint32_t i = 0; i < kAllFamiliesPorts; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const NARL_ADAPTER_INFO &row = r[i];
        // Row i can be compared with slot i only because this host fills its slots without a gap;
        // RowsCloseUpOverEmptySlots shows the other case.
        const hbaEntry_t &e = port(i);
        EXPECT_EQ(row.rowIndex, i);
        EXPECT_EQ(row.hbaNumber, expected[i].hbaNumber);
        EXPECT_EQ(row.portNumber, expected[i].portNumber);
        EXPECT_STREQ(row.serialNumber, expected[i].serial);
        EXPECT_EQ(row.ipv4Enabled, 1);
        EXPECT_EQ(dotted(row.ipv4Address.address), expected[i].ip);
        EXPECT_EQ(row.ipv4Address.type, NARL_IP_TYPE_IPV4);
        for (uint8_t b : row.ipv4Address.reserved) EXPECT_EQ(b, 0);
        // The row keeps at most 31 characters of the model name plus the terminator, so the
        // expected text is cut the same way.
        EXPECT_STREQ(row.model, std::string(e.modelName).substr(0, 31).c_str());
        EXPECT_STREQ(row.mediaType, "Copper");
        EXPECT_STREQ(row.iscsiName, e.IFW->IFW_image.iSCSIName);
        EXPECT_EQ(row.pciVendorId, e.ChipInfo.VendorID);
        EXPECT_EQ(row.pciDeviceId, e.ChipInfo.DeviceID);
        EXPECT_EQ(row.pciSubVendorId, e.ChipInfo.SubVendorID);
        EXPECT_EQ(row.pciSubsystemId, e.ChipInfo.SubSystemID);
        EXPECT_EQ(row.chipVersion, e.ChipInfo.ChipVersion);
        EXPECT_EQ(row.physicalPortCount, e.NodeInfo.PhysicalPortCount);
        EXPECT_EQ(row.pciFunctionNumber, e.NodeInfo.PciFunctionNumber);
        EXPECT_EQ(row.iscsiPciFunctionCount, e.NodeInfo.NumIscsiPciFuncs);
        EXPECT_STREQ(row.flashImageVersion, e.flashImageVersions);
        EXPECT_EQ(row.iscsiBootEnabled, 0);
        EXPECT_EQ(row.reserved0, kFill) << "byte 220 is not written";
        EXPECT_TRUE(untouched(row.reserved1, sizeof row.reserved1)) << "bytes 649 on";
    }
    // Values the fixture fixes.
    EXPECT_STREQ(r[kSlot7330].model, "DAR7330");
    EXPECT_STREQ(r[kSlot7330].firmwareVersion, "3.00.01");
    EXPECT_STREQ(r[kSlot7300].firmwareVersion, "1.02.00");
    EXPECT_STREQ(r[kSlot7330].flashImageVersion, "FW 3.0.1.40, Boot 3.04, ROM 3.04");
    EXPECT_EQ(r[kSlot7330].pciDeviceId, XRM_MODEL_7330);
    EXPECT_EQ(r[kSlot7330].pciVendorId, XRM_VENDOR_ID);
    EXPECT_TRUE(untouched(&r[kAllFamiliesPorts], sizeof r[0])) << "no row past the count";
}

TEST_F(AdapterInfoExports, RowsCloseUpOverEmptySlots) {
    // The 7330 gets its two default ports in slots 0 and 1; the 7320 lists a single port, in slot
    // 2.
    loadText(R"({"adapters": [{"family": "7330", "serial": "DA75000801"},
                              {"family": "7320", "serial": "DA74000802", "ports": [{}]}]})");
    // Move the port of slot 1 to slot 5: the rows still count from 0 without gaps.
    hbaEntry_t *moved = HBA_hbaTable[1];
    // The old slot is emptied so that the entry stands in the table once; in two slots it would
    // give two rows, and the clean-up would meet it twice.
    HBA_hbaTable[1] = nullptr;
    HBA_hbaTable[5] = moved;
    // The entry carries its own slot number, which has to agree with its place in the table.
    moved->tableInst = 5;
    uint32_t count = 0;
    const std::vector<NARL_ADAPTER_INFO> r = rows(nullptr, &count);
    ASSERT_EQ(count, 3u);
    // Slots 0, 2 and 5 are filled now. The 7320 from slot 2 therefore becomes row 1, and the moved
    // port becomes row 2, after it.
    const struct {
        uint32_t rowIndex, portNumber;
        const char *serial;
    } expected[] = {{0, 0, "DA75000801"}, {1, 0, "DA74000802"}, {2, 1, "DA75000801"}};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r[i].rowIndex, expected[i].rowIndex) << i;
        EXPECT_EQ(r[i].portNumber, expected[i].portNumber) << i;
        EXPECT_STREQ(r[i].serialNumber, expected[i].serial) << i;
    }
}

TEST_F(AdapterInfoExports, RowsAreWrittenForEveryPortWhateverTheFlagSays) {
    load("all-families.json");
    std::vector<NARL_ADAPTER_INFO> room(NARL_MAX_ADAPTER_ROWS);
    uint32_t count = 0;
    // The flag is not a capacity: a caller passing 1 still gets every port.
    EXPECT_EQ(narl_GetDiscoveredAdaptersInfo(&count, room.data(), 1), NARL_STATUS_SUCCESS);
    EXPECT_EQ(count, kAllFamiliesPorts);
    // Any non-zero flag will do, even a negative one; NullArgumentsAreRefused covers 0. Callers
    // must therefore bring room for NARL_MAX_ADAPTER_ROWS rows.
    EXPECT_EQ(narl_GetDiscoveredAdaptersInfo(&count, room.data(), -5), NARL_STATUS_SUCCESS);
    EXPECT_EQ(count, kAllFamiliesPorts);
}

TEST_F(AdapterInfoExports, RowTextsAreCutToTheirFieldsAndTerminated) {
    load("all-families.json");
    hbaEntry_t &e = port(kSlot7330);
    // The fields are filled to their last byte, so a copy that waits for a terminator in the
    // source would run on into the next field.
    std::memset(e.modelName, 'M', sizeof e.modelName);             // not terminated
    std::memset(e.PortalInfo.SerialNum, 'S', sizeof e.PortalInfo.SerialNum);
    std::memset(e.IFW->IFW_image.Alias, 'A', sizeof e.IFW->IFW_image.Alias);
    std::memset(e.IFW->IFW_image.iSCSIName, 'N', sizeof e.IFW->IFW_image.iSCSIName);
    // An empty version is not passed on as an empty text; the row says "Unavailable" instead.
    std::memset(e.PortalInfo.FWVersion, 0, sizeof e.PortalInfo.FWVersion);
    const NARL_ADAPTER_INFO row = rows()[kSlot7330];
    // Each expected length is the row's field less one byte for the terminator, or the length of
    // the source where that is shorter, as with the 32 characters of the alias.
    EXPECT_EQ(std::string(row.model), std::string(31, 'M'));
    EXPECT_EQ(std::string(row.serialNumber), std::string(47, 'S'));
    EXPECT_EQ(std::string(row.alias), std::string(32, 'A')) << "the alias stops at its field";
    EXPECT_EQ(std::string(row.iscsiName), std::string(255, 'N'));
    EXPECT_STREQ(row.firmwareVersion, "Unavailable");
}

TEST_F(AdapterInfoExports, RowsLeaveTheAddressOutOnlyForDisabledIPv4WithIPv6Support) {
    // Slots 0 and 1 are the 7330 ports, with IPv4 off and on; slot 2 is a 7320 port with IPv4 off.
    loadText(R"({"adapters": [
        {"family": "7330", "serial": "DA75000901",
         "ports": [{"ipv4": "192.0.2.40", "ipv4Enabled": false}, {"ipv4": "192.0.2.41"}]},
        {"family": "7320", "serial": "DA74000902", "media": "fiber",
         "ports": [{"ipv4": "192.0.2.42", "ipv4Enabled": false}]}]})");
    const std::vector<NARL_ADAPTER_INFO> r = rows();
    // The flag is written while the address keeps the fill, so a caller has to look at ipv4Enabled
    // before using the address.
    EXPECT_EQ(r[0].ipv4Enabled, 0);
    EXPECT_TRUE(untouched(&r[0].ipv4Address, sizeof r[0].ipv4Address));
    EXPECT_EQ(r[1].ipv4Enabled, 1);
    EXPECT_EQ(dotted(r[1].ipv4Address.address), "192.0.2.41");
    // Without IPv6 support the address is handed out even when disabled.
    EXPECT_EQ(r[2].ipv4Enabled, 1);
    EXPECT_EQ(dotted(r[2].ipv4Address.address), "192.0.2.42");
    EXPECT_STREQ(r[2].mediaType, "Fiber");
}

TEST_F(AdapterInfoExports, PhysicalPortNumberComesFromTheNodeOnTheK7QFamilyOnly) {
    load("all-families.json");
    // Both second ports get a number that neither would have by itself, so the row shows which
    // source was used: the port's position on the 7330, the node's value on the K7Q family.
    port(kSlot7330b).NodeInfo.PhysicalPortNumber = 7;
    port(kSlotK7Qb).NodeInfo.PhysicalPortNumber = 7;
    const std::vector<NARL_ADAPTER_INFO> r = rows();
    EXPECT_EQ(r[kSlot7330b].physicalPortNumber, 1) << "the port on the adapter";
    EXPECT_EQ(r[kSlotK7Qb].physicalPortNumber, 7);
}

TEST_F(AdapterInfoExports, BootEnabledFollowsTheBootCodeRules) {
    load("all-families.json");
    // 0x000A is 0x08 and 0x02 together, so it fails the first rule. The mode byte is the high one:
    // 0x0100 makes it 1, while 0x0008 leaves it 0, so the bit that enables boot on the 7300 does
    // nothing on the 7330. The rows with valid 0 and 4 repeat flags that were accepted above them,
    // which shows that the valid byte alone can turn boot off.
    const struct {
        uint32_t slot;
        uint8_t valid;
        uint16_t flags;
        uint8_t enabled;
    } cases[] = {
        // No DHCP boot settings (first generation): 0x08 set and 0x02 clear.
        {kSlot7300, 1, 0x0008, 1},
        {kSlot7300, 1, 0x000A, 0},
        {kSlot7300, 0, 0x0008, 0},
        // DHCP boot settings: a non-zero mode byte.
        {kSlot7330, 1, 0x0100, 1},
        {kSlot7330, 3, 0x0008, 0},
        {kSlot7330, 4, 0x0100, 0},
    };
    for (const auto &c : cases) {
        BOOTCODEDATA &boot = port(c.slot).BootcodeInfo.BootcodeData;
        boot.BootcodeValid = c.valid;
        boot.Flags = c.flags;
        EXPECT_EQ(rows()[c.slot].iscsiBootEnabled, c.enabled)
            << "slot " << c.slot << " valid " << int(c.valid) << " flags " << c.flags;
    }
}

TEST_F(AdapterInfoExports, RowsReturnTheLastFirmwareVersionQuery) {
    load("all-families.json");
    // The firmware version is queried once per port and each result replaces the one before. A
    // failure on the first port is covered by the successes after it and the call returns success;
    // on the last port nothing follows, and the busy status is returned.
    const struct {
        int instance;
        uint32_t status;
    } cases[] = {{0, NARL_STATUS_SUCCESS}, {kAllFamiliesPorts - 1, XRMGT_DEVICE_BUSY}};
    for (const auto &c : cases) {
        xrm::control::injectFault("XRGetHbaDeviceChipPropertyiSCSI", c.instance,
                                  XRMGT_DEVICE_BUSY);
        uint32_t status = 1, count = 0;
        const std::vector<NARL_ADAPTER_INFO> r = rows(&status, &count);
        EXPECT_EQ(status, c.status) << "fault on " << c.instance;
        EXPECT_EQ(count, kAllFamiliesPorts) << "every row is written";
        EXPECT_STREQ(r[c.instance].mediaType, "Copper");
        // Otherwise the fault of the first case would still be active during the second.
        xrm::control::clearFaults();
    }
}

TEST_F(AdapterInfoExports, NoPortsGiveNoRowsAndStatusZero) {
    loadText(R"({"adapters": []})");
    // Both start non-zero, so the expected zeros must come from the call. A host without ports is
    // a success here, whereas the printed port list returns NARL_STATUS_CORE_ERR_NO_HBAS for it.
    uint32_t status = 1, count = 9;
    const std::vector<NARL_ADAPTER_INFO> r = rows(&status, &count);
    EXPECT_EQ(status, NARL_STATUS_SUCCESS);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(untouched(&r[0], sizeof r[0]));
}

// ---- The port list ----------------------------------------------------------------------------

TEST_F(AdapterInfoExports, PortListPrintsToTheConsoleContextOnly) {
    load("all-families.json");
    // The buffer type has a status of its own: it is reported as a feature that is not
    // implemented, the others as a wrong parameter.
    const struct {
        uint32_t type;
        uint32_t status;
    } refused[] = {{NARL_OUTPUT_NONE, NARL_STATUS_INVALID_CALL_PARAMETER},
                   {NARL_OUTPUT_BUFFER, NARL_STATUS_FEATURE_NOT_IMPLEMENTED},
                   {NARL_OUTPUT_XML, NARL_STATUS_INVALID_CALL_PARAMETER},
                   {3, NARL_STATUS_INVALID_CALL_PARAMETER}};
    for (const auto &c : refused) {
        // A new zeroed buffer for each case; it must still be empty afterwards, as must the
        // captured output.
        char buffer[64] = {};
        NARL_OUTPUT_CTX context = contextOf(c.type, buffer, sizeof buffer);
        EXPECT_EQ(narl_GetDiscoveredAdaptersInfoFormatted(&context), c.status) << c.type;
        EXPECT_EQ(take(), "") << c.type;
        EXPECT_STREQ(buffer, "");
    }
    EXPECT_EQ(narl_GetDiscoveredAdaptersInfoFormatted(&console_), NARL_STATUS_SUCCESS);
    const std::string out = take();
    // The number is padded to two places, hence the leading blank before 0 and none before 12.
    // Outside interactive use the list counts from 0, as the slots do.
    EXPECT_TRUE(contains(out, " 0. HBA: 0 Port: 0 HBA Port Instance: 0 HBA Model: DAR7300\n"))
        << out;
    EXPECT_TRUE(contains(out, "12. HBA: 6 Port: 1 HBA Port Instance: 12 HBA Model: "));
    EXPECT_FALSE(contains(out, "Loading iSCSI Data")) << "no rediscovery outside interactive use";
}

TEST_F(AdapterInfoExports, PortListGoesIntoTheCallersCaptureBuffer) {
    load("all-families.json");
    // Zeroed, so the text written into it can be read back as a terminated string.
    std::vector<char> buffer(1 << 16, '\0');
    NARL_OUTPUT_CTX capture = contextOf(NARL_OUTPUT_BUFFER, buffer.data(), buffer.size());
    // The list refuses a buffer context of its own, so the text is caught by redirecting the
    // library's output and then listing with the console context.
    ASSERT_EQ(narl_SetOutput(&capture), NARL_STATUS_SUCCESS);
    EXPECT_EQ(narl_GetDiscoveredAdaptersInfoFormatted(&console_), NARL_STATUS_SUCCESS);
    // The redirection has to end before the buffer, a local of this test, is destroyed.
    narl_SetOutput(nullptr);
    const std::string captured(buffer.data());
    EXPECT_TRUE(contains(captured, "    HBA Serial Number: (DA75000301) FW Version: 3.00.01 Type: "
                                   "Copper\n"))
        << captured;
    EXPECT_TRUE(contains(captured, "    IP Address: 192.0.2.24\n"));
}

TEST_F(AdapterInfoExports, InteractivePortListDiscoversAgainAndNumbersFromOne) {
    load("all-families.json");
    // The host is swapped without a reload, so the table still holds the 13 ports of the first
    // one. Only a discovery made by the list itself can bring it to the four ports expected below.
    useBuiltInHost();
    paramSetInteractiveValue("on");
    EXPECT_EQ(narl_GetDiscoveredAdaptersInfoFormatted(&console_), NARL_STATUS_SUCCESS);
    const std::string out = take();
    EXPECT_TRUE(contains(out, "Loading iSCSI Data ...\n")) << out;
    // Interactive numbers are the slot plus one, in the line number and in the index alike, and
    // the label changes from "Instance" to "Index". The last port, in slot 3, is therefore shown
    // as 4.
    EXPECT_TRUE(contains(out, " 1. HBA: 0 Port: 0 HBA Port Index: 1 HBA Model: DAR7330\n")) << out;
    EXPECT_TRUE(contains(out, " 4. HBA: 1 Port: 1 HBA Port Index: 4 HBA Model: "));
    EXPECT_FALSE(contains(out, " 5. HBA")) << "the built-in host has four ports";
}

TEST_F(AdapterInfoExports, EmptyPortListIs172) {
    loadText(R"({"adapters": []})");
    EXPECT_EQ(narl_GetDiscoveredAdaptersInfoFormatted(&console_), NARL_STATUS_CORE_ERR_NO_HBAS);
    // Compared as a whole, not searched, so neither a heading nor a port line may be printed with
    // the message.
    EXPECT_EQ(take(), "No HBAs Detected in system\n\n");
}

// ---- Instance header ------------------------------------------------------------------------

TEST_F(AdapterInfoExports, HeaderOfAnEmptySlotIs501AndLeavesTheRecord) {
    load("all-families.json");
    // Slot 20 lies beyond the 13 loaded ports. The call is refused without writing to the record.
    const NARL_INSTANCE_HEADER h = header(20, NARL_STATUS_NOT_VALID_PORT);
    EXPECT_TRUE(untouched(&h, sizeof h));
    EXPECT_EQ(HBA_getCurrentInstance(), 20u) << "the instance is made current all the same";
    // Even a call without a record moves the current instance, so the instance is set before the
    // pointer and the slot are checked. A maintainer who reorders these steps changes what later
    // calls work on.
    EXPECT_EQ(narl_GetInstanceHeaderInfo(3, nullptr), NARL_STATUS_INVALID_CALL_PARAMETER);
    EXPECT_EQ(HBA_getCurrentInstance(), 3u);
}

TEST_F(AdapterInfoExports, HeaderOfAThirdGenerationPort) {
    load("all-families.json");
    // A second port is used because its numbers all differ: adapter 2, port 1 on it, and instance
    // 4 in the table.
    const NARL_INSTANCE_HEADER h = header(kSlot7330b);
    EXPECT_EQ(HBA_getCurrentInstance(), kSlot7330b);
    const hbaEntry_t &e = port(kSlot7330b);
    EXPECT_STREQ(h.programVersion, "2.5.00.10");
    EXPECT_STREQ(h.driverVersion, "5.2.1.8");
    EXPECT_STREQ(h.firmwareVersion, "3.00.01");
    EXPECT_STREQ(h.mediaType, "Copper");
    EXPECT_STREQ(h.portAlias, "");
    EXPECT_EQ(h.hbaNumber, 2u);
    EXPECT_EQ(h.portInstance, kSlot7330b);
    EXPECT_EQ(h.portNumber, 1u);
    EXPECT_STREQ(h.model, "DAR7330");
    EXPECT_STREQ(h.iscsiName, e.IFW->IFW_image.iSCSIName);
    EXPECT_STREQ(h.iscsiAlias, "");
    EXPECT_EQ(dotted(h.ipv4Address.address), "192.0.2.24");
    EXPECT_EQ(h.ipv4Address.type, NARL_IP_TYPE_IPV4);
    EXPECT_EQ(h.ipv4AddressValid, 1);
    EXPECT_STREQ(h.linkText, "Up");
    EXPECT_EQ(h.ipv4Enabled, 1);
    EXPECT_EQ(h.ipv6Enabled, 0) << "IPv6 is off on a new adapter";
    EXPECT_EQ(h.modelNumber, XRM_MODEL_7330);
    EXPECT_EQ(h.reserved[0], kFill);
    EXPECT_EQ(h.reserved[1], kFill);
}

TEST_F(AdapterInfoExports, HeaderIPv4FollowsTheDhcpRuleOfTheLaterFamilies) {
    load("all-families.json");
    // The 7330 and the K7Q family withhold the address while DHCP is on and its state is not 5;
    // the 7320 and 7300 hand it out regardless. The valid flag is separate: state 5 sets it and
    // states 2 and 3 do not, even with DHCP off. An address can thus be written and still be
    // marked as not valid.
    const struct {
        uint32_t slot;
        bool dhcp;
        uint8_t state;
        bool written;
        uint8_t valid;
    } cases[] = {
        {kSlot7330, true, 2, false, 0}, {kSlotK7Q, true, 2, false, 0},
        {kSlot7320, true, 2, true, 0},  {kSlot7300, true, 3, true, 0},
        {kSlot7330, false, 2, true, 0}, {kSlot7330, true, 5, true, 1},
    };
    for (const auto &c : cases) {
        INITFW &img = image(c.slot);
        // Bit 0x0200 of the TCP options switches DHCP on. The field is assigned as a whole, so
        // nothing is left over when a later case uses the same slot.
        img.DeviceInfo.TCPOptions = c.dhcp ? 0x0200 : 0;
        img.IPv4AddrState = c.state;
        const NARL_INSTANCE_HEADER h = header(c.slot);
        SCOPED_TRACE("slot " + std::to_string(c.slot) + " dhcp " + std::to_string(c.dhcp) +
                     " state " + std::to_string(c.state));
        EXPECT_EQ(h.ipv4AddressValid, c.valid);
        if (c.written)
            EXPECT_EQ(dotted(h.ipv4Address.address), dotted(img.IPAddr.IPAddress));
        else
            EXPECT_TRUE(untouched(&h.ipv4Address, sizeof h.ipv4Address));
    }
}

TEST_F(AdapterInfoExports, HeaderIPv6AddressesOfAThirdGenerationPort) {
    load("all-families.json");
    INITFW &img = image(kSlot7330);
    // The top bit of each option field enables its protocol. Setting it for IPv6 and clearing it
    // for IPv4 makes the two enabled flags differ, so mixing them up would show.
    img.DeviceInfo.IPv6Options |= 0x8000;
    img.DeviceInfo.IPOptions &= static_cast<uint16_t>(~0x8000u);
    // The two addresses, 2001:db8::10 and 2001:db8::11, differ in the last byte only, enough to
    // notice if one were returned for the other.
    const uint8_t a0[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
    const uint8_t a1[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x11};
    std::memcpy(img.IPv6Address0.IPAddress, a0, 16);
    std::memcpy(img.IPv6Address1.IPAddress, a1, 16);
    // The link-local address is not stored whole: it is fe80 followed by zeros up to byte 7, and
    // the interface identifier in bytes 8 to 15. The test builds the same value to compare with.
    uint8_t linkLocal[16] = {0xfe, 0x80};
    std::memcpy(linkLocal + 8, img.IPv6InterfaceID, 8);

    // Automatic configuration on: only valid addresses are handed out.
    img.IPv6AddOptions = 0x0003;
    // State 5 is the valid one. The link-local address and address 1 have it and are returned;
    // address 0 is at 3, so its flag is 0 and its field keeps the fill.
    img.IPv6LinkLocalAddrState = 5;
    img.IPv6Address0State = 3;
    img.IPv6Address1State = 5;
    NARL_INSTANCE_HEADER h = header(kSlot7330);
    EXPECT_EQ(h.ipv4Enabled, 0);
    EXPECT_EQ(h.ipv6Enabled, 1);
    EXPECT_EQ(h.ipv6LinkLocalValid, 1);
    EXPECT_EQ(std::memcmp(h.ipv6LinkLocalAddress.address, linkLocal, 16), 0);
    EXPECT_EQ(h.ipv6LinkLocalAddress.type, NARL_IP_TYPE_IPV6);
    EXPECT_EQ(h.ipv6Address0Valid, 0);
    EXPECT_TRUE(untouched(&h.ipv6Address0, sizeof h.ipv6Address0));
    EXPECT_EQ(h.ipv6Address1Valid, 1);
    EXPECT_EQ(std::memcmp(h.ipv6Address1.address, a1, 16), 0);
    EXPECT_EQ(h.ipv6Address1.type, NARL_IP_TYPE_IPV6);

    // Given addresses are handed out whatever their state.
    img.IPv6AddOptions = 0;
    img.IPv6LinkLocalAddrState = 0;
    img.IPv6Address1State = 0;
    // The helper fills a new record, so the addresses checked next can't be left over from the
    // first call.
    h = header(kSlot7330);
    EXPECT_EQ(h.ipv6LinkLocalValid, 1);
    EXPECT_EQ(h.ipv6Address0Valid, 1);
    EXPECT_EQ(std::memcmp(h.ipv6Address0.address, a0, 16), 0);
    EXPECT_EQ(h.ipv6Address1Valid, 1);
}

TEST_F(AdapterInfoExports, HeaderOfOtherFamiliesHasNoIPv6Fields) {
    load("all-families.json");
    for (uint32_t slot : {kSlot7300, kSlot7320, kSlotK7Q, kSlotNeskTembroDhcp}) {
        // IPv6 is switched on in the settings, so the missing fields are due to the family and not
        // to a disabled protocol.
        image(slot).DeviceInfo.IPv6Options |= 0x8000;
        const NARL_INSTANCE_HEADER h = header(slot);
        // Checks the whole stretch from ipv4Enabled up to the reserved bytes at once. This relies
        // on the member order of the record: a field added in between is checked too, one moved
        // out of the range is not.
        const size_t from = offsetof(NARL_INSTANCE_HEADER, ipv4Enabled);
        const size_t to = offsetof(NARL_INSTANCE_HEADER, reserved);
        EXPECT_TRUE(untouched(reinterpret_cast<const uint8_t *>(&h) + from, to - from))
            << "slot " << slot;
        EXPECT_EQ(h.modelNumber, port(slot).hbaModel);
        EXPECT_EQ(h.ipv4AddressValid, 1) << "slot " << slot;
    }
}

TEST_F(AdapterInfoExports, HeaderTextsAreBoundedAndTheLinkFollowsThePortal) {
    load("all-families.json");
    INITFW &img = image(kSlotK7Q);
    // The one alias of the image supplies both the port alias and the iSCSI alias of the header,
    // so both are expected to hold its 32 characters.
    std::memset(img.Alias, 'A', sizeof img.Alias);  // a full alias is not terminated
    std::memset(img.iSCSIName, 'n', sizeof img.iSCSIName);
    // Zero means no link, and the header says "Down"; a port left as discovered gives "Up" in the
    // test of the third generation.
    port(kSlotK7Q).PortalInfo.linkStatus = 0;
    const NARL_INSTANCE_HEADER h = header(kSlotK7Q);
    EXPECT_EQ(std::string(h.portAlias), std::string(32, 'A'));
    EXPECT_EQ(std::string(h.iscsiAlias), std::string(32, 'A'));
    // The header keeps 224 characters of a full name, while an adapter row holds 255 of the same
    // field.
    EXPECT_EQ(std::string(h.iscsiName), std::string(224, 'n'));
    EXPECT_STREQ(h.linkText, "Down");
    EXPECT_STREQ(h.model, std::string(port(kSlotK7Q).modelName).substr(0, 31).c_str());
}

// ---- Adapter details --------------------------------------------------------------------------

TEST_F(AdapterInfoExports, DetailsOfAnEarlyAndAK7QPort) {
    load("all-families.json");
    NARL_ADAPTER_DETAILS d;
    // An empty slot is refused here with a status other than the header export's. The record is
    // still uninitialised at this point and is not read.
    EXPECT_EQ(narl_GetAdapterInfo(20, &d), NARL_STATUS_CORE_ERR_HBAINV);

    std::memset(&d, kFill, sizeof d);
    ASSERT_EQ(narl_GetAdapterInfo(kSlot7330b, &d), NARL_STATUS_SUCCESS);
    EXPECT_STREQ(d.boardText, "DAR7330");
    EXPECT_STREQ(d.chipNumber, "7330");
    // The revision is a hexadecimal number on this adapter, but a letter and digit on the K7Q port
    // below.
    EXPECT_STREQ(d.chipRevision, "0x3");
    EXPECT_STREQ(d.serialNumber, "DA75000301");
    EXPECT_STREQ(d.macAddressText, "02-1F-0D-02-01-10");
    // The address is given twice, as hyphenated text and as six raw bytes, and the two must agree.
    const uint8_t mac[6] = {0x02, 0x1F, 0x0D, 0x02, 0x01, 0x10};
    EXPECT_EQ(std::memcmp(d.macAddress, mac, 6), 0);
    EXPECT_STREQ(d.driverVersion, "5.2.1.8");
    EXPECT_STREQ(d.firmwareVersion, "3.00.01");
    EXPECT_STREQ(d.optionRomVersion, "3.04");
    EXPECT_STREQ(d.iscsiVersion, "3720");
    EXPECT_STREQ(d.bootCodeVersion, "3.04");
    EXPECT_STREQ(d.bootCodeFullVersion, "3.04.0021");
    EXPECT_EQ(d.pciDeviceId, XRM_MODEL_7330);

    ASSERT_EQ(narl_GetAdapterInfo(kSlotK7Q, &d), NARL_STATUS_SUCCESS);
    EXPECT_STREQ(d.boardText, "K7Q-8242 Dual Port 10GbE iSCSI");
    EXPECT_STREQ(d.chipNumber, "8240") << "one chip number for the whole family";
    EXPECT_STREQ(d.chipRevision, "B0");
    EXPECT_STREQ(d.firmwareVersion, "4.01.12");
    EXPECT_EQ(d.pciDeviceId, port(kSlotK7Q).ChipInfo.DeviceID);
}

TEST_F(AdapterInfoExports, DetailsWhenTheChipCannotBeRead) {
    load("all-families.json");
    // Planted after load(), so the discovery runs without the fault and the model is complete when
    // the details are asked for.
    xrm::control::injectFault("XRGetHbaDeviceChipPropertyiSCSI", kSlot7320, XRMGT_DEVICE_BUSY);
    NARL_ADAPTER_DETAILS d;
    std::memset(&d, kFill, sizeof d);
    // The failure is reported, but the record is filled as far as possible. Callers can therefore
    // find good values, such as the serial number, next to an error status; only the board text is
    // replaced.
    EXPECT_EQ(narl_GetAdapterInfo(kSlot7320, &d), 99u);
    EXPECT_STREQ(d.boardText, "Not Available\n");
    EXPECT_STREQ(d.serialNumber, "DA74000201") << "the rest is filled";
    EXPECT_STREQ(d.bootCodeFullVersion, "2.01.0007");
    EXPECT_EQ(d.pciDeviceId, XRM_MODEL_7320) << "the identity read at discovery";
    // Without this, text from the details call could satisfy the check on the error print.
    clear();
    // Printing status 99 brings up the text of the adapter library's last error, so the details
    // call must have stored it along the way.
    mevo_CorePrintError(99);
    EXPECT_TRUE(contains(take(), XRGetErrorStringiSCSI(XRMGT_DEVICE_BUSY)))
        << "the library's text is kept for the error print";
}

// ---- Formatted adapter screens and adapter-wide parameters ----------------------------------

TEST_F(AdapterInfoExports, PortAndAdapterViewsOfTheAdapterScreen) {
    load("all-families.json");
    // Asked for the second port, the adapter view still lists the addresses of both ports.
    EXPECT_EQ(narl_GetAdapterInfoFormatted(kSlot7330b), NARL_STATUS_SUCCESS);
    std::string out = take();
    EXPECT_TRUE(contains(out, "MAC Address 1            : 02-1F-0D-02-00-10\n")) << out;
    EXPECT_TRUE(contains(out, "MAC Address 2            : 02-1F-0D-02-01-10\n"));
    EXPECT_EQ(HBA_getCurrentInstance(), kSlot7330b);

    // The port view shows just the line of the port asked for, under its number on the adapter:
    // address 2 for the second port.
    EXPECT_EQ(narl_GetiSCSIPortInfoFormatted(kSlotK7Qb), NARL_STATUS_SUCCESS);
    out = take();
    EXPECT_TRUE(contains(out, "MAC Address 2            : 02-1F-0D-03-01-10\n")) << out;
    EXPECT_FALSE(contains(out, "MAC Address 1 "));
    EXPECT_TRUE(contains(out, "Physical Port Number     : 2\n"));
    // The view is chosen by a global setting. Left at the port view, it would also change the next
    // adapter screen, so it has to be put back on success and on refusal.
    EXPECT_EQ(HBA_GetPortInfoDisplay(), 0u) << "the port view lasts one screen";

    EXPECT_EQ(narl_GetiSCSIPortInfoFormatted(25), NARL_STATUS_CORE_ERR_HBAINV);
    EXPECT_EQ(HBA_GetPortInfoDisplay(), 0u) << "also when no screen was shown";
    EXPECT_EQ(narl_GetAdapterInfoFormatted(25), NARL_STATUS_CORE_ERR_HBAINV);
}

TEST_F(AdapterInfoExports, KeyValuePairsFollowTheOutputType) {
    load("all-families.json");
    const std::string line = "HBA_Alias                           :  ";
    // Unlike the port list, this export writes to a buffer context directly and accepts the none
    // type as a silent success. Only XML is turned down.
    struct {
        uint32_t type;
        uint32_t status;
        bool console;
        bool buffer;
    } const cases[] = {
        {NARL_OUTPUT_NONE, NARL_STATUS_SUCCESS, false, false},
        {NARL_OUTPUT_BUFFER, NARL_STATUS_SUCCESS, false, true},
        {NARL_OUTPUT_CONSOLE, NARL_STATUS_SUCCESS, true, false},
        {NARL_OUTPUT_XML, NARL_STATUS_FEATURE_NOT_IMPLEMENTED, false, false},
    };
    for (const auto &c : cases) {
        std::vector<char> buffer(4096, '\0');
        NARL_OUTPUT_CTX context = contextOf(c.type, buffer.data(), buffer.size());
        // The pairs for the console go to standard output and bypass the trace capture, so they
        // have to be caught here. Google Test allows one such capture at a time, which is why it
        // is ended within each round.
        testing::internal::CaptureStdout();
        EXPECT_EQ(narl_GetAdapterKeyValuePairsFormatted(kSlot7330, &context), c.status) << c.type;
        const std::string console = testing::internal::GetCapturedStdout();
        // Output and silence are reset before the next case and before this round's buffer is
        // destroyed; otherwise a case could inherit the destination of the one before.
        narl_SetOutput(nullptr);
        narl_SetSilent(0);
        EXPECT_EQ(contains(console, line), c.console) << c.type << ": " << console;
        EXPECT_EQ(take(), "") << "nothing reaches the test's own capture: " << c.type;
        EXPECT_EQ(contains(buffer.data(), line), c.buffer) << c.type;
        if (c.buffer) {
            EXPECT_TRUE(contains(buffer.data(), "HBA_TCP_Max_Window_Size")) << buffer.data();
        }
    }
    NARL_OUTPUT_CTX xml = contextOf(NARL_OUTPUT_XML);
    EXPECT_EQ(narl_GetAdapterKeyValuePairsFormatted(25, &xml), NARL_STATUS_CORE_ERR_NO_HBA)
        << "an empty slot is refused before the output type";
    EXPECT_EQ(HBA_getCurrentInstance(), 25u);
}

TEST_F(AdapterInfoExports, InteractiveAdapterWideEditorAsksByFamily) {
    load("all-families.json");
    // Refused before a question is asked: no input has been fed yet.
    EXPECT_EQ(narl_SetAdapterKeyValuePairsInteractive(25), NARL_STATUS_CORE_ERR_NO_HBA);

    // 7330: the alias, the three 7330 rows and the window size.
    consoleInput_->feed("adapter seven\n\n\n\n\n");
    EXPECT_EQ(narl_SetAdapterKeyValuePairsInteractive(kSlot7330), NARL_STATUS_SUCCESS);
    EXPECT_STREQ(port(kSlot7330).hbaParms->hbaParms.Alias, "adapter seven");
    // The editor changes the parameters in memory and marks them as modified.
    EXPECT_EQ(port(kSlot7330).hbaParms->modified, 1);

    // K7Q family: the alias only (input ends right after it).
    consoleInput_->feed("adapter k\n");
    EXPECT_EQ(narl_SetAdapterKeyValuePairsInteractive(kSlotK7Q), NARL_STATUS_SUCCESS);
    EXPECT_STREQ(port(kSlotK7Q).hbaParms->hbaParms.Alias, "adapter k");
    EXPECT_EQ(HBA_getCurrentInstance(), kSlotK7Q);
}

// ---- Reset ----------------------------------------------------------------------------------

TEST_F(AdapterInfoExports, ResetNeedsAPort) {
    load("all-families.json");
    // Records the waits that are asked for, so the test can look at them; it must live as long as
    // the calls below.
    oss_test::SleepRecorder sleeps;
    // Forced so that the result does not depend on the account that runs the tests.
    oss_test::forceAdmin(1);
    EXPECT_EQ(narl_ResetAdapter(25), NARL_STATUS_CORE_ERR_NO_HBA);
    EXPECT_EQ(take(), "") << "traced only";
    EXPECT_EQ(narl_ResetAdapter(kSlot7330), NARL_STATUS_SUCCESS);
    EXPECT_TRUE(contains(take(), "Resetting HBA.  This may take a few minutes.\n"));
    EXPECT_EQ(HBA_getCurrentInstance(), kSlot7330);
}

TEST_F(AdapterInfoExports, ResetNeedsAnAdministrator) {
    load("all-families.json");
    oss_test::SleepRecorder sleeps;
    oss_test::forceAdmin(0);
    EXPECT_EQ(narl_ResetAdapter(kSlot7330), NARL_STATUS_CORE_ERR_USER_NOT_PRIVILEGED_FOR_OPERATION);
    const std::string printed = take();
    EXPECT_TRUE(contains(printed, "User not privileged for this operation.\n")) << printed;
    EXPECT_FALSE(contains(printed, "Resetting HBA.")) << printed;
    // Neither the announcement nor a wait may occur, so the privilege is checked before the reset
    // begins.
    EXPECT_TRUE(sleeps.requests().empty());
}

// ---- Host -------------------------------------------------------------------------------------

TEST_F(AdapterInfoExports, HostRecordFromTheOsServices) {
    oss_test::HostFacts facts;
    // One character longer than the 63 that fit into the record's host name, so the cut is
    // exercised.
    facts.nodeName = std::string(64, 'h');
    facts.sysName = "Linux";
    facts.release = "6.1.0-18-amd64";
    facts.version = "#1 SMP";
    facts.machine = "x86_64";
    oss_test::setHostFacts(facts);
    ASSERT_EQ(testsupport::initialiseNonInteractive(), NARL_STATUS_SUCCESS);  // start-up takes the facts
    // The expected version and type come from the same OS service, so the test does not repeat how
    // those texts are put together; it only applies the cut to 63 characters.
    OSSHostInfo_t expected{};
    ASSERT_EQ(OSSGetHostInfo(&expected), 0);

    const struct {
        int admin;
        uint8_t privileged;
        const char *userType;
    } cases[] = {{1, 1, "Privileged; Adapter setup allowed"},
                 {0, 0, "Non Privileged; Adapter setup not allowed"}};
    for (const auto &c : cases) {
        // Changed between calls without a new initialisation: the privilege is asked for on each
        // call, unlike the host facts, which are taken at start-up.
        oss_test::forceAdmin(c.admin);
        NARL_HOST_INFO info;
        std::memset(&info, kFill, sizeof info);
        ASSERT_EQ(narl_GetGeneralSystemInformation(&info), NARL_STATUS_SUCCESS);
        EXPECT_EQ(std::string(info.hostName), std::string(63, 'h')) << "cut to the field";
        EXPECT_EQ(std::string(info.hostVersion), std::string(expected.hostVersion).substr(0, 63));
        // The release has to lie within the first 63 characters, or the cut would remove it.
        EXPECT_TRUE(contains(info.hostVersion, "6.1.0-18-amd64")) << info.hostVersion;
        EXPECT_EQ(std::string(info.hostType), std::string(expected.hostType).substr(0, 63));
        EXPECT_EQ(info.privileged, c.privileged);
        EXPECT_STREQ(info.userType, c.userType);
    }
}

}  // namespace
