// Feature predicates: the suppression switches, chip families, driver
// features, the reset protection and the configuration readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "hba/predicates.h"
#include "hba/port_table.h"
#include "hba_test_support.h"
#include "support/run_process.h"
#include "xrm/xrm_control.h"

namespace {

using hbatest::config;
using hbatest::HandFilledTable;
using hbatest::setTextSwitch;
using hbatest::TestPort;

// Asks the feature questions of the command line tool's code and compares the answers with the
// inputs they should follow from: the shared configuration, a port's table entry and the driver's
// feature record. Tests write one input, call, then change that input and call again, so an answer
// remembered from an earlier call would fail. Functions taking an instance number need the port
// put in the table first, and those called with -1 also need a current instance. Traced lines and
// user messages are looked up in capture_.
class PredicatesTest : public ::testing::Test {
protected:
    testsupport::TraceCapture capture_{400};
    HandFilledTable table_;
};

// Every text switch with its predicate: a wrong switch number shows here.
struct TextSwitch {
    size_t number;
    int (*predicate)();
    // Word traced before "=1". Several switches share a word, so the number in the key name is
    // what tells their lines apart.
    const char *traceWord;
};

// Runs from 5 to 26 without a gap. A new text switch needs a row here, because the check that the
// other predicates stay off covers just the rows of this table.
const TextSwitch kTextSwitches[] = {
    {5, hba_suppress_RetrieveFWCoreDumpRecord, "suppress"},
    {6, hba_suppress_iSCSIBeaconingTest, "suppressiSCSIBeaconing"},
    {7, hba_suppress_DisplayARPTable, "suppressDisplayARPTable"},
    {8, hba_suppress_ResetWhileFlashing, "suppressResetWhileFlashing"},
    {9, hba_suppress_internal_loopback_test_for_Zelvra, "suppress"},
    {10, hba_suppress_external_loopback_test_for_Zelvra, "suppress"},
    {11, HBA_ignore_xrm_non_zero_ret_codes, "ignore_retcode"},
    {12, hba_suppress_SetAlternativeVendorID_For_K7Q, "suppress"},
    {13, hba_suppress_SetAlternativeVendorID_For_Zelvra, "suppress"},
    {14, hba_suppress_InteractiveSendTargets_For_VNXAPI, "suppress"},
    {15, hba_suppress_iSCSIDCBxFunctionality, "suppress"},
    {16, hba_suppress_internal_loopback_test_for_Dranik, "suppress"},
    {17, hba_suppress_external_loopback_test_for_Dranik, "suppress"},
    {18, hba_suppress_flashupdate_for_K7Q, "suppress"},
    {19, hba_suppress_flashupdate_for_Zelvra, "suppress"},
    {20, hba_suppress_flashupdate_for_Dranik, "suppress"},
    {21, hba_suppress_internal_loopback_for_K7Q_Nesk_Tembro, "suppress"},
    {22, hba_suppress_external_loopback_for_K7Q_Nesk_Tembro, "suppress"},
    {23, hba_display_TgtCurrentIPInfo, "display"},
    {24, hba_suppress_iSCSI_IEEE_DCBxFunctionality, "suppress"},
    {25, hba_suppress_iSCSIBeaconingTestForK7Q, "suppressiSCSIBeaconing"},
    {26, hba_suppress_iSCSIDCBxSetFunctionality_K7QOrZelvra, "suppress"},
};

// Turns on one switch at a time and asks every predicate of the table. If the predicate of 12 read
// key 13 by mistake, it would answer 0 in the turn of 12 and 1 in the turn of 13, so a swapped
// number fails in both turns.
TEST_F(PredicatesTest, EachTextSwitchAnswersOnlyForItsOwnKeyAndTracesItsWord) {
    for (const TextSwitch &s : kTextSwitches) {
        SCOPED_TRACE("switch " + std::to_string(s.number));
        // Restoring the defaults takes back the switch of the previous turn. The trace settings
        // follow it because the line looked for below must pass the trace level and be printed.
        cfg_set_defaults();
        config().traceLevel.value = 400;
        config().traceConsole.value = 1;
        EXPECT_EQ(s.predicate(), 0);
        setTextSwitch(s.number, "w");
        capture_.clear();
        EXPECT_EQ(s.predicate(), 1);
        const std::string expected = "iscsi_cli_trace_config_" + std::to_string(s.number) +
                                     "_code config flag " + s.traceWord + "=1";
        EXPECT_NE(capture_.text().find(expected), std::string::npos) << capture_.text();
        // Every other predicate stays off.
        for (const TextSwitch &other : kTextSwitches) {
            if (other.number != s.number) {
                EXPECT_EQ(other.predicate(), 0) << other.number;
            }
        }
    }
}

// The operating-system rule: active, and the letter w in either case
// anywhere in the text.
struct OsRuleCase {
    const char *text;
    bool active;
    int expected;
};

TEST_F(PredicatesTest, OperatingSystemRule) {
    const OsRuleCase cases[] = {
        {"lw", true, 1}, {"l", true, 0}, {"w", false, 0}, {"W", true, 1},
        {"", true, 0},   {"slwm", true, 1}, {"lsm", true, 0},
    };
    for (const OsRuleCase &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" active=" + std::to_string(c.active));
        setTextSwitch(6, c.text, c.active);
        EXPECT_EQ(hba_suppress_iSCSIBeaconingTest(), c.expected);
        EXPECT_EQ(getiSCSIFuntionalitySuppressionCode(c.text, c.active ? 1 : 0), c.expected);
    }
    EXPECT_EQ(getiSCSIFuntionalitySuppressionCode(nullptr, 1), 0);
}

// The single questions look at one bit, while the question for both goes by the whole number. With
// 7 the bits 0x1 and 0x2 are set, so internal and external answer 1, yet the third answers 0; it
// cannot be replaced by joining the other two.
TEST_F(PredicatesTest, NumericSwitchesTestTheirBits) {
    struct Case {
        uint32_t value;
        int internal, external, both;
    };
    const Case cases[] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 0, 1, 0}, {3, 1, 1, 1}, {7, 1, 1, 0}};
    for (const Case &c : cases) {
        config().configCode[0].value = c.value;
        EXPECT_EQ(hba_suppressInternalLoopbackTest_for_K7Q(), c.internal) << c.value;
        EXPECT_EQ(hba_suppressExternalLoopbackTest_for_K7Q(), c.external) << c.value;
        EXPECT_EQ(hba_suppressInternalExternalLoopbackTest_for_K7Q(), c.both) << c.value;
    }
    config().configCode[3].value = 1;
    config().configCode[4].value = 2;
    EXPECT_EQ(hba_suppress_RetrieveFWFlashAndNVSRAMRecord(), 1);
    EXPECT_EQ(hba_suppress_LowLevelRefresh(), 0);
    config().configCode[1].value = XRM_UNDETECT_LATER_73XX;
    EXPECT_EQ(hba_undetectModelClass(XRM_UNDETECT_LATER_73XX), 1);
    EXPECT_EQ(hba_undetectModelClass(XRM_UNDETECT_FIRST_GENERATION), 0);
}

// The answer is the number in the text, 2, and not just 1 for on. The same text is tried inactive
// first, so the active state alone makes the difference.
TEST_F(PredicatesTest, NewFirmwareArrangementIsTheSwitchNumberWhileActive) {
    EXPECT_EQ(hba_use_new_FW_arrangement(), 0);
    setTextSwitch(27, "2", false);
    EXPECT_EQ(hba_use_new_FW_arrangement(), 0);
    setTextSwitch(27, "2");
    EXPECT_EQ(hba_use_new_FW_arrangement(), 2);
}

// The chip-family tests read the model (K7Q chip family) or the PCI IDs of
// the chip record; -1 means the current port.
TEST_F(PredicatesTest, ChipFamiliesByModelAndPciIds) {
    EXPECT_EQ(hba_isK7Q(HBA_NO_INSTANCE), 0);  // no current port

    TestPort port;
    // The table points to this entry, so the loop below can rewrite the port's fields without
    // putting it in again.
    table_.put(0, port.entry);
    HBA_setCurrentInstance(0);
    struct Case {
        uint32_t model;
        uint16_t deviceId, subVendor, subSystem;
        int k7q, k7qAdapter, zelvra, dranik, nesk;
    };
    // Neighbouring numbers mark the borders: 0x8264 is a Dranik, 0x8265 belongs to none of these
    // families. Subsystem 0x4E57 makes a Nesk Tembro adapter just together with XRM_VENDOR_ID as
    // sub-vendor, and such a port still answers 1 to both K7Q tests.
    const Case cases[] = {
        {XRM_MODEL_7330, 0x7330, XRM_VENDOR_ID, 0x0330, 0, 0, 0, 0, 0},
        {0x8242, 0x8242, XRM_VENDOR_ID, 0x0400, 1, 1, 0, 0, 0},
        {0x8243, 0x8243, XRM_VENDOR_ID, 0x0400, 0, 1, 0, 0, 0},  // adapter range, not chip
        {0x8241, 0x8241, XRM_VENDOR_ID, 0x4E57, 1, 1, 0, 0, 1},
        {0x8241, 0x8241, 0x1234, 0x4E57, 1, 1, 0, 0, 0},           // another vendor
        {0x8253, 0x8253, XRM_VENDOR_ID, 0x0500, 0, 0, 1, 0, 0},
        {0x8264, 0x8264, XRM_VENDOR_ID, 0x0600, 0, 0, 0, 1, 0},
        {0x8265, 0x8265, XRM_VENDOR_ID, 0x0600, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.deviceId);
        port.entry.hbaModel = c.model;
        port.entry.ChipInfo.DeviceID = c.deviceId;
        port.entry.ChipInfo.SubVendorID = c.subVendor;
        port.entry.ChipInfo.SubSystemID = c.subSystem;
        EXPECT_EQ(hba_isK7Q(HBA_NO_INSTANCE), c.k7q);
        EXPECT_EQ(hba_isK7Qdapter(0), c.k7qAdapter);
        EXPECT_EQ(hba_isZelvraAdapter(0), c.zelvra);
        EXPECT_EQ(hba_isDranikAdapter(0), c.dranik);
        EXPECT_EQ(hba_isNeskTembroAdapter(0), c.nesk);
        EXPECT_EQ(hba_isK7Q(1), 0);  // empty slot
    }
}

TEST_F(PredicatesTest, CombinedPredicatesNeedTheSwitchAndTheFamily) {
    TestPort port;
    table_.put(0, port.entry);
    HBA_setCurrentInstance(0);
    // Model and device ID get the same number, since some family tests read the one and some the
    // other.
    port.entry.hbaModel = 0x8242;
    port.entry.ChipInfo.DeviceID = 0x8242;

    EXPECT_EQ(hba_suppress_DisplayARPTable_forInstance(HBA_NO_INSTANCE), 0);
    setTextSwitch(7, "w");
    EXPECT_EQ(hba_suppress_DisplayARPTable_forInstance(HBA_NO_INSTANCE), 1);
    EXPECT_EQ(hba_suppress_DisplayARPTable_forInstance(1), 0);

    setTextSwitch(25, "w");
    EXPECT_EQ(hba_suppress_iSCSIBeaconingTestForK7Q_forInstance(0), 1);
    setTextSwitch(26, "w");
    EXPECT_EQ(hba_suppress_iSCSIDCBxSetFunctionality_K7QOrZelvraforInstance(0), 1);
    setTextSwitch(8, "w");
    EXPECT_EQ(hba_suppress_ResetWhileFlashingForZelvra(0), 0);

    // The switches set above stay on while the port becomes another chip, so from here the answers
    // change by family alone. Switch 26 covers both families and keeps answering 1; switches 7 and
    // 25 now give 0.
    port.entry.hbaModel = 0x8251;
    port.entry.ChipInfo.DeviceID = 0x8251;  // Zelvra
    EXPECT_EQ(hba_suppress_ResetWhileFlashingForZelvra(0), 1);
    EXPECT_EQ(hba_suppress_iSCSIDCBxSetFunctionality_K7QOrZelvraforInstance(0), 1);
    EXPECT_EQ(hba_suppress_iSCSIBeaconingTestForK7Q_forInstance(0), 0);
    EXPECT_EQ(hba_suppress_DisplayARPTable_forInstance(0), 0);
}

TEST_F(PredicatesTest, IPv6SuppressionOnlyForTheK7QFamily) {
    TestPort port;
    // Without an entry the answer is 1, suppressed, so a caller that has no port is told to do
    // without IPv6.
    EXPECT_EQ(hba_suppress_IPv6(nullptr), 1);
    port.entry.hbaModel = 0x8240;
    EXPECT_EQ(hba_suppress_IPv6(&port.entry), 0);
    config().configCode[2].value = 1;
    EXPECT_EQ(hba_suppress_IPv6(&port.entry), 1);
    port.entry.hbaModel = XRM_MODEL_7330;
    EXPECT_EQ(hba_suppress_IPv6(&port.entry), 0);
    config().configCode[2].value = 2;  // bit 0x1 clear
    port.entry.hbaModel = 0x8240;
    EXPECT_EQ(hba_suppress_IPv6(&port.entry), 0);
}

// Pairs a feature test with its bit in DriverSupported1. Unlike the predicates above, these return
// a status: 0 means the feature may be used, a non-zero code refuses it.
struct DriverFeature {
    uint32_t (*test)();
    uint32_t bit;
};

const DriverFeature kDriverFeatures[] = {
    {hba_isFlashMgmtFeatureSupportedAtVNXAPILevel, 0x0002},
    {hba_isGetNetworkFeatureSupportedAtVNXAPILevel, 0x0004},
    {hba_isSetNetworkFeatureSupportedAtVNXAPILevel, 0x0008},
    {hba_isGetTargetFeatureSupportedAtVNXAPILevel, 0x0010},
    {hba_isSetTargetFeatureSupportedAtVNXAPILevel, 0x0020},
    {hba_isConnectionErrorLogFeatureSupportedAtVNXAPILevel, 0x0040},
    {hba_isPingFeatureSupportedAtVNXAPILevel, 0x0100},
    {hba_isStatisticsFeatureSupportedAtVNXAPILevel, 0x0200},
    {hba_isIPv6LogsFeatureSupportedAtVNXAPILevel, 0x0400},
    {hba_isDiagnosticsFeatureSupportedAtVNXAPILevel, 0x1000},
    {hba_isISNSFeatureSupportedAtVNXAPILevel, 0x2000},
    {hba_isGetDCBXFeatureSupportedAtVNXAPILevel, 0x4000},
};

// 0x20000066 exactly when the mask is active and the feature's bit is clear.
TEST_F(PredicatesTest, DriverFeatureTestsRefuseOnlyAbsentFeaturesOfAnActiveMask) {
    for (const DriverFeature &f : kDriverFeatures) {
        SCOPED_TRACE(f.bit);
        XRMGT_DRIVER_API_FEATURES record{};
        // Sets every bit but the one under test, so a refusal can come from that bit alone.
        record.DriverSupported1 = ~f.bit;
        HBA_setVNXAPIFeatures(&record);
        EXPECT_EQ(f.test(), 0u);  // mask not active: every feature counts as present
        record.DriverFeatureMaskActive = 1;
        // The record is handed over again after every change, so the test holds whether the setter
        // copies it or keeps the pointer.
        HBA_setVNXAPIFeatures(&record);
        EXPECT_EQ(f.test(), 0x20000066u);
        record.DriverSupported1 = f.bit;
        record.DriverSupported2 = 0;
        HBA_setVNXAPIFeatures(&record);
        EXPECT_EQ(f.test(), 0u);
        // The other features are absent from this mask.
        for (const DriverFeature &other : kDriverFeatures) {
            if (other.bit != f.bit) {
                EXPECT_EQ(other.test(), 0x20000066u) << other.bit;
            }
        }
    }
}

struct MaskCase {
    const char *text;
    uint32_t status;
    uint32_t mask;
    const char *reason;  // part of the traced reason, or nullptr
};

TEST_F(PredicatesTest, MaskTextParse) {
    config().traceConsole.value = 1;
    // Blanks around the text do not matter. Of the rest, 3 to 10 characters are accepted: 0x0 and
    // 0XdeadBEEF pass, 0x is too short, and 0x123456789, with 11, is too long. An empty or blank
    // text is no error and gives mask 0. 1F lacks the 0x as well, but its length is what gets
    // reported.
    const MaskCase cases[] = {
        {"0x1F", 0, 0x1F, "hex=0x0000001f"},
        {"  0x1F \t", 0, 0x1F, nullptr},
        {"0XdeadBEEF", 0, 0xDEADBEEF, nullptr},
        {"0x0", 0, 0, nullptr},
        {"", 0, 0, nullptr},
        {"   ", 0, 0, nullptr},
        {"1F", 100, 0, "is too short"},
        {"0x", 100, 0, "is too short"},
        {"0x123456789", 100, 0, "is too long"},
        {"1x12345", 100, 0, "Expecting 0x."},
        {"0y12", 100, 0, "Expecting 0x."},
        {"0x1G", 100, 0, "Expecting only hex chars."},
        {"0x 12", 100, 0, "Expecting only hex chars."},
    };
    for (const MaskCase &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        capture_.clear();
        // Starts with all bits set, so the expected 0 shows that a refusal also writes the mask
        // and leaves no old value behind.
        uint32_t mask = 0xFFFFFFFF;
        EXPECT_EQ(hba_parseFeatureMaskText(c.text, &mask), c.status);
        EXPECT_EQ(mask, c.mask);
        if (c.reason != nullptr) {
            EXPECT_NE(capture_.text().find(c.reason), std::string::npos);
        }
    }
    uint32_t mask = 5;
    EXPECT_EQ(hba_parseFeatureMaskText(nullptr, &mask), 10u);
    EXPECT_EQ(mask, 0u);
}

TEST_F(PredicatesTest, LibraryMasksAndStartFlagComeFromActiveKeysOnly) {
    std::snprintf(config().ixrmapiBitMask1.text, CFG_TEXT_SIZE, "0x00F0");
    config().ixrmapiBitMask1.active = 0;
    EXPECT_EQ(hba_get_ixrmapi_bit_mask_1(), 0u);
    config().ixrmapiBitMask1.active = 1;
    EXPECT_EQ(hba_get_ixrmapi_bit_mask_1(), 0xF0u);
    // Too short for the mask parser. The getter returns the mask alone, so to its caller a refused
    // text looks the same as a mask of 0.
    std::snprintf(config().ixrmapiBitMask2.text, CFG_TEXT_SIZE, "F0");
    config().ixrmapiBitMask2.active = 1;
    EXPECT_EQ(hba_get_ixrmapi_bit_mask_2(), 0u);  // refused text
    std::snprintf(config().ixrmapiInit.text, CFG_TEXT_SIZE, "3");
    EXPECT_EQ(hba_get_xrm_init_flag(), 0);
    config().ixrmapiInit.active = 1;
    EXPECT_EQ(hba_get_xrm_init_flag(), 3);
}

// The library's own trace is started only from a loaded configuration that
// asks for it. (The call is made to fail, so no trace is really started.)
TEST_F(PredicatesTest, LibraryTraceStartsOnlyWhenConfigured) {
    config().traceConsole.value = 1;
    XRMGT_INIT_PARAMS init{};
    XRIXRMAPIInit(&init);
    xrm::control::injectFault("XREnableDebugTraceiSCSI", -1, XRMGT_FAILED, -1);
    EXPECT_EQ(HBA_enableLibraryTrace(3, 3), 0u);  // configuration not loaded
    config().active = 1;
    EXPECT_EQ(HBA_enableLibraryTrace(3, 3), 0u);  // neither output switched on
    // Neither call so far may have reached the library. The missing name proves it because a call
    // that is made traces that name, as the last step shows.
    EXPECT_EQ(capture_.text().find("XREnableDebugTraceiSCSI"), std::string::npos);
    config().xrmTraceFile.value = 1;
    EXPECT_EQ(HBA_enableLibraryTrace(3, 3), 0u);  // the library's answer is only traced
    EXPECT_NE(capture_.text().find("inst 3 Call XREnableDebugTraceiSCSI ret code = 0x20000080"),
              std::string::npos);
    // The injected fault is held by the library and not by the fixture, so it is taken back before
    // other tests run.
    xrm::control::clearFaults();
}

// A library trace file the library refuses (here a folder at its name) is
// reported to the user: nothing is written there.
TEST_F(PredicatesTest, RefusedLibraryTraceFileIsReported) {
    testsupport::TempDir dir;
    XRMGT_INIT_PARAMS init{};
    XRIXRMAPIInit(&init);
    config().active = 1;
    config().xrmTraceFile.value = 1;
    const std::string stem = (dir.path() / "x").string();
    // The configured name is just a stem: the instance and .trace are added to it, here giving
    // x.3.trace, so the folder must carry that full name and exist before the call.
    std::snprintf(config().xrmTraceFileName.text, CFG_TEXT_SIZE, "%s", stem.c_str());
    std::filesystem::create_directory(stem + ".3.trace");
    EXPECT_EQ(HBA_enableLibraryTrace(3, 3), 0u);
    const std::string error = "Error: Unable to open the management library's trace file: " +
                              stem + ".3.trace (it must be a regular file that can be written, " +
                              "not a symbolic link)\n";
    EXPECT_NE(capture_.text().find(error), std::string::npos) << capture_.text();
    // Turns the library's file trace off again so that it does not stay on for later tests.
    XREnableDebugTraceiSCSI(nullptr, nullptr, 0, XRM_TRACE_FILE_OFF);
}

// Reset protection: boot enabled on a port of the adapter blocks resets;
// switching it off afterwards shows as "protection removed".
TEST_F(PredicatesTest, ResetProtectionFollowsBootOnEitherPort) {
    TestPort a, b;
    // The same serial number puts both ports on one adapter, and linking them is what lets the
    // boot setting of b protect a.
    hbatest::setSerial(a.entry, "P1");
    hbatest::setSerial(b.entry, "P1");
    int32_t counter = -1;
    linkToParentHBA(&a.entry, &counter);
    linkToParentHBA(&b.entry, &counter);
    EXPECT_EQ(HBA_noteResetProtection(nullptr), 103u);

    b.entry.BootcodeInfo.BootcodeData.BootEnable = 1;  // boot from the second port
    // Noting stores the present state in bootResetProtected, and the question about removal
    // compares it with the boot settings of now. Stored 1 with boot still on gives 0; stored 1
    // with boot off gives 1. Noting again stores 0, and with nothing left to remove the answer is
    // 0 once more.
    EXPECT_EQ(HBA_noteResetProtection(&a.entry), 0u);
    EXPECT_EQ(a.entry.bootResetProtected, 1);
    EXPECT_EQ(HBA_isBootResetProtectionRemoved(&a.entry), 0);
    b.entry.BootcodeInfo.BootcodeData.BootEnable = 0;
    EXPECT_EQ(HBA_isBootResetProtectionRemoved(&a.entry), 1);
    HBA_noteResetProtection(&a.entry);
    EXPECT_EQ(a.entry.bootResetProtected, 0);
    EXPECT_EQ(HBA_isBootResetProtectionRemoved(&a.entry), 0);

    // iSCSI boot by the mode byte (boot code with DHCP settings, 7330).
    a.entry.hbaModel = XRM_MODEL_7330;
    a.entry.BootcodeInfo.BootcodeData.BootcodeValid = 1;
    a.entry.BootcodeInfo.BootcodeData.MajorVer = 3;
    a.entry.BootcodeInfo.BootcodeData.Flags = 0x0100;
    HBA_noteResetProtection(&a.entry);
    EXPECT_EQ(a.entry.bootResetProtected, 1);
    // First-generation boot code: enabled means 0x08 set and 0x02 clear.
    a.entry.hbaModel = XRM_MODEL_7300;
    // 0x000A is 0x08 plus 0x02, so the second bit cancels the first and the stored 1 goes back to
    // 0; 0x0008 alone protects again.
    a.entry.BootcodeInfo.BootcodeData.Flags = 0x000A;
    HBA_noteResetProtection(&a.entry);
    EXPECT_EQ(a.entry.bootResetProtected, 0);
    a.entry.BootcodeInfo.BootcodeData.Flags = 0x0008;
    HBA_noteResetProtection(&a.entry);
    EXPECT_EQ(a.entry.bootResetProtected, 1);
}

}  // namespace
