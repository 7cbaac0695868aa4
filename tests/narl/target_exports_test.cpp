// The target, CHAP, discovery and iSNS exports against the software
// adapter: the driver-layer gates (where each is tested decides whether the
// current port moves and where the refusal goes), the NULL context, and that
// a Formatted export captures exactly what it shows on the console (for a
// port with a target of a tgtd of the test's own and a CHAP entry; skipped
// with the target server's reason where tgtd cannot run).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "export_test_fixture.h"
#include "cli/option_table.h"
#include "core/session_modes.h"
#include "hba/discovery.h"
#include "hba/port_table.h"
#include "narl/narl.h"
#include "support/console_input.h"
#include "support/library_environment.h"
#include "support/library_init.h"
#include "support/target_server.h"
#include "support/trace_capture.h"
#include "xrm/xrm_control.h"

namespace {

// A 7330 adapter with two ports. Its driver layer offers every feature, or
// every one but getting and setting targets and iSNS.
constexpr char kHostAllFeatures[] = R"({"adapters": [
  {"family": "7330", "serial": "DA75000951",
   "ports": [{"ipv4": "192.0.2.61"}, {"ipv4": "192.0.2.62"}]}]})";
constexpr char kHostWithoutTargetsOrIsns[] = R"({"adapters": [
  {"family": "7330", "serial": "DA75000952",
   "ports": [{"ipv4": "192.0.2.63"}, {"ipv4": "192.0.2.64"}]}],
  "driverFeatures": {"maskActive": 1, "supported1": "0x574e"}})";

constexpr char kRefusal[] = "Feature not supported for this operating system version.\n";
constexpr char kGetTargetTrace[] =
    "VNXAPI RELATED: Get Target Details feature suppressed at VNXAPI level.\n";
constexpr char kSetTargetTrace[] =
    "VNXAPI RELATED: Set Target Details feature suppressed at VNXAPI level.\n";
constexpr char kIsnsTrace[] = "VNXAPI RELATED: iSNS feature suppressed at VNXAPI level.\n";

constexpr char kChapSecret[] = "Qw7!Zr2#Vb9$";

using exporttest::contains;
using exporttest::contextOf;

// The prefix of the lines printed above the result level.
constexpr char kDebugPrefix[] = "Debug: ";

// The lines of text that start (or, with wanted false, do not start) with
// the debug prefix and hold part, the prefix taken off.
std::string linesOf(const std::string &text, bool wanted, const std::string &part = "") {
    std::istringstream in(text);
    std::string out;
    std::string line;
    while (std::getline(in, line)) {
        const bool debug = line.rfind(kDebugPrefix, 0) == 0;
        if (debug != wanted || !contains(line, part)) continue;
        out.append(debug ? line.substr(std::strlen(kDebugPrefix)) : line).append("\n");
    }
    return out;
}

// What a user sees: the result, error and warning lines.
std::string results(const std::string &text) { return linesOf(text, false); }
// The trace lines of the driver gates that name a suppressed feature.
std::string gateTraces(const std::string &text) {
    return linesOf(text, true, "suppressed at VNXAPI level");
}

using FormattedExport = uint32_t (*)(uint32_t, NARL_OUTPUT_CTX *);
using InteractiveExport = uint32_t (*)(uint32_t);

struct NamedFormatted {
    const char *name;
    FormattedExport call;
};

const NamedFormatted kFormattedExports[] = {
    {"target list", narl_GetTargetListFormatted},
    {"target information", narl_DisplayTargetInformationFormatted},
    {"targets with LUNs", narl_DisplayAllTargetsWithLUNsFormatted},
    {"CHAP table", narl_DisplayCHAPTableFormatted},
    {"targets using CHAP", narl_DisplayTargetsUsingCHAPEntriesFormatted},
    {"send targets", narl_DisplaySendTargetsFormatted},
    {"discovered targets", narl_DisplayDiscoveredTargetsFormatted},
    {"iSNS settings", narl_DisplayiSNSSettingsFormatted},
};

class TargetExports : public exporttest::ExportTest {
protected:
    // Level 400: the gates' trace lines are captured too.
    TargetExports() : ExportTest(400, "targets") {}

    // Each host is a two-port adapter.
    void discover(const char *host) {
        ExportTest::discover(host);
        ASSERT_NE(HBA_getHBAByInst(1), nullptr);
    }

    // One command-line request through the library, printed to the console.
    uint32_t command(std::vector<std::string> words) {
        words.insert(words.begin(), "tavex");
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(w.data());
        NARL_OUTPUT_CTX console = contextOf(NARL_OUTPUT_CONSOLE);
        testing::internal::CaptureStdout();
        const uint32_t status = narl_GetNonInteractiveArgsOutput(
            static_cast<uint32_t>(argv.size()), argv.data(), &console);
        testing::internal::GetCapturedStdout();
        clear();
        return status;
    }
};

// ---- The NULL context ------------------------------------------------------------------------

TEST_F(TargetExports, NullContextIsRefusedBeforeAnyGateAndLeavesTheCurrentPort) {
    for (const char *host : {kHostAllFeatures, kHostWithoutTargetsOrIsns}) {
        discover(host);
        for (const NamedFormatted &e : kFormattedExports) {
            HBA_setCurrentInstance(1);
            clear();
            EXPECT_EQ(e.call(0, nullptr), NARL_STATUS_INVALID_CALL_PARAMETER) << e.name;
            EXPECT_EQ(HBA_getCurrentInstance(), 1u) << e.name;
            EXPECT_EQ(results(text()), "") << e.name << ": no gate was tested";
            EXPECT_EQ(gateTraces(text()), "") << e.name;
        }
    }
}

// ---- Gates of the Formatted exports ---------------------------------------------------------

TEST_F(TargetExports, GatesOfTheFormattedExportsKeepTheirOrder) {
    discover(kHostWithoutTargetsOrIsns);
    std::vector<char> buffer(4096, '\0');
    struct Case {
        const char *name;
        FormattedExport call;
        bool portMadeCurrent;  // the gate comes after the port is made current
        const char *trace;     // nullptr: the refusal text only
    };
    const Case cases[] = {
        {"target list", narl_GetTargetListFormatted, true, kGetTargetTrace},
        {"target information", narl_DisplayTargetInformationFormatted, false, kGetTargetTrace},
        {"discovered targets", narl_DisplayDiscoveredTargetsFormatted, false, nullptr},
    };
    for (const Case &c : cases) {
        HBA_setCurrentInstance(1);
        clear();
        std::fill(buffer.begin(), buffer.end(), '\0');
        // The gate comes before this call's context: the refusal follows the
        // routing in force (the test's capture), the caller's buffer stays
        // empty and capture into it never starts.
        NARL_OUTPUT_CTX capture = contextOf(NARL_OUTPUT_BUFFER, buffer.data(), buffer.size());
        EXPECT_EQ(c.call(0, &capture), NARL_STATUS_SUCCESS) << c.name;
        EXPECT_EQ(HBA_getCurrentInstance(), c.portMadeCurrent ? 0u : 1u) << c.name;
        EXPECT_EQ(results(text()), kRefusal) << c.name;
        EXPECT_EQ(gateTraces(text()), c.trace != nullptr ? c.trace : "") << c.name;
        EXPECT_STREQ(buffer.data(), "") << c.name;
    }
}

TEST_F(TargetExports, IsnsRefusalFollowsTheCallsOwnRouting) {
    discover(kHostWithoutTargetsOrIsns);
    std::vector<char> buffer(4096, '\0');
    NARL_OUTPUT_CTX capture = contextOf(NARL_OUTPUT_BUFFER, buffer.data(), buffer.size());
    EXPECT_EQ(narl_DisplayiSNSSettingsFormatted(1, &capture), NARL_STATUS_SUCCESS);
    narl_SetOutput(nullptr);
    EXPECT_EQ(results(buffer.data()), kRefusal);
    EXPECT_EQ(gateTraces(buffer.data()), "") << "the iSNS gate traces no line of its own";
    EXPECT_FALSE(contains(buffer.data(), kIsnsTrace));
    EXPECT_EQ(HBA_getCurrentInstance(), 1u);

    // No output: the frame ends before the gate, nothing is printed.
    clear();
    NARL_OUTPUT_CTX none = contextOf(NARL_OUTPUT_NONE);
    EXPECT_EQ(narl_DisplayiSNSSettingsFormatted(0, &none), NARL_STATUS_SUCCESS);
    narl_SetSilent(0);
    EXPECT_EQ(results(text()), "");
    EXPECT_EQ(HBA_getCurrentInstance(), 0u);
}

// ---- Gates of the Interactive exports ---------------------------------------------------------

TEST_F(TargetExports, GatedInteractiveExportsRefuseWithoutPrompting) {
    discover(kHostWithoutTargetsOrIsns);
    const std::string paramsRefusal = "Set Target Details feature not supported for this release.\n";
    struct Case {
        const char *name;
        InteractiveExport call;
        std::string refusal;
        const char *trace;
    };
    const Case cases[] = {
        {"bind", narl_BindTargetInteractive, kRefusal, kSetTargetTrace},
        {"delete", narl_DeleteTargetInteractive, kRefusal, kSetTargetTrace},
        {"parameters", narl_ConfigureTargetParametersInteractive, paramsRefusal, kSetTargetTrace},
        {"add", narl_AddATargetInteractive, kRefusal, kSetTargetTrace},
        {"disable", narl_DisableATargetInteractive, kRefusal, kSetTargetTrace},
        {"enable", narl_EnableATargetInteractive, kRefusal, kSetTargetTrace},
        {"add send target", narl_AddASendTargetInteractive, kRefusal, ""},
        {"remove discovered", narl_RemoveDiscoveredTargetInteractive, kRefusal, ""},
        {"configure iSNS", narl_ConfigureiSNSInteractive, kRefusal, ""},
    };
    for (const Case &c : cases) {
        HBA_setCurrentInstance(0);
        clear();
        // Any prompt would read this answer; the refusal reads nothing.
        consoleInput_->feed("1\n");
        EXPECT_EQ(c.call(1), NARL_STATUS_SUCCESS) << c.name;
        EXPECT_EQ(HBA_getCurrentInstance(), 1u) << c.name << ": the port is made current first";
        EXPECT_EQ(results(text()), c.refusal) << c.name;
        EXPECT_EQ(gateTraces(text()), c.trace) << c.name;
    }
}

// The iSNS dialogue: the given port's settings change as answered, pending
// for the save; the iSNS rows keep no value afterwards.
TEST_F(TargetExports, TheIsnsDialogueChangesTheGivenPortsSettings) {
    discover(kHostAllFeatures);
    ASSERT_EQ(HBA_isIPv4Enabled(1), 1);
    HBA_setCurrentInstance(0);
    consoleInput_->feed("on\n1\n192.0.2.99\n3300\n");
    EXPECT_EQ(narl_ConfigureiSNSInteractive(1), NARL_STATUS_SUCCESS) << text();
    EXPECT_EQ(HBA_getCurrentInstance(), 1u);
    EXPECT_TRUE(contains(text(), "Select 1 or 2 : ")) << text();
    const hbaEntry_t *port = HBA_getHBAByInst(1);
    ASSERT_NE(port, nullptr);
    const XRM_ISNS_CONFIG &config = port->IFW->iSNSConfig;
    EXPECT_EQ(port->IFW->isnsModified, 1);
    EXPECT_EQ(config.performiSNSDiscovery, 1);
    EXPECT_EQ(config.ipAddr.Type, XRMGT_IPV4_TYPE);
    const uint8_t server[4] = {192, 0, 2, 99};
    EXPECT_EQ(std::memcmp(config.ipAddr.IPAddress, server, sizeof server), 0);
    EXPECT_EQ(config.PortNumber, 3300);
    EXPECT_EQ(HBA_getHBAByInst(0)->IFW->isnsModified, 0);
}

TEST_F(TargetExports, UngatedExportsRunTheirHandlerWithoutTheFeatures) {
    discover(kHostWithoutTargetsOrIsns);
    NARL_OUTPUT_CTX console = contextOf(NARL_OUTPUT_CONSOLE);
    for (const NamedFormatted &e : {kFormattedExports[3], kFormattedExports[4],
                                    kFormattedExports[5]}) {
        testing::internal::CaptureStdout();
        const uint32_t status = e.call(1, &console);
        const std::string shown = testing::internal::GetCapturedStdout();
        clear();
        EXPECT_EQ(status, NARL_STATUS_SUCCESS) << e.name;
        EXPECT_FALSE(contains(shown, kRefusal)) << e.name << "\n" << shown;
        EXPECT_NE(results(shown), "") << e.name << ": the handler printed";
    }
}

// ---- Formatted output: the capture holds what the console shows ---------------------------------

TEST_F(TargetExports, CapturedOutputEqualsTheConsoleForAPortWithATargetAndACHAPEntry) {
    if (const auto why = testsupport::TargetServer::whyUnavailable()) GTEST_SKIP() << *why;
    testsupport::TargetServer server;
    constexpr const char *kServed = "iqn.2026-12.test.exports:served";
    server.addTarget(kServed, {{.lun = 1, .sizeBytes = 4u << 20}});
    discover(kHostAllFeatures);
    ASSERT_EQ(command({"-pa", "0", server.address(), "-INAME", kServed}), NARL_STATUS_SUCCESS);
    ASSERT_EQ(command({"-addchap", "0", "exportsuser", kChapSecret}), NARL_STATUS_SUCCESS);
    struct Case {
        const char *name;
        FormattedExport call;
        const char *shows;  // a text the display must hold
    };
    const Case cases[] = {
        {"target list", narl_GetTargetListFormatted, kServed},
        {"targets with LUNs", narl_DisplayAllTargetsWithLUNsFormatted, kServed},
        {"CHAP table", narl_DisplayCHAPTableFormatted, "exportsuser"},
        {"targets using CHAP", narl_DisplayTargetsUsingCHAPEntriesFormatted, ""},
        {"send targets", narl_DisplaySendTargetsFormatted, ""},
        {"iSNS settings", narl_DisplayiSNSSettingsFormatted, ""},
    };
    for (const Case &c : cases) {
        NARL_OUTPUT_CTX console = contextOf(NARL_OUTPUT_CONSOLE);
        testing::internal::CaptureStdout();
        const uint32_t consoleStatus = c.call(0, &console);
        const std::string shown = testing::internal::GetCapturedStdout();

        std::vector<char> buffer(1 << 16, '\0');
        NARL_OUTPUT_CTX capture = contextOf(NARL_OUTPUT_BUFFER, buffer.data(), buffer.size());
        testing::internal::CaptureStdout();
        const uint32_t captureStatus = c.call(0, &capture);
        narl_SetOutput(nullptr);
        const std::string leaked = testing::internal::GetCapturedStdout();
        clear();

        EXPECT_EQ(consoleStatus, NARL_STATUS_SUCCESS) << c.name;
        EXPECT_EQ(captureStatus, consoleStatus) << c.name;
        const std::string captured(buffer.data());
        EXPECT_EQ(captured, shown) << c.name;
        EXPECT_NE(results(shown), "") << c.name;
        EXPECT_TRUE(contains(shown, c.shows)) << c.name << "\n" << shown;
        EXPECT_EQ(results(leaked), "") << c.name << ": a captured display shows nothing on the console";
        EXPECT_FALSE(contains(shown, kChapSecret)) << c.name;
        EXPECT_FALSE(contains(captured, kChapSecret)) << c.name;
    }
}

}  // namespace
