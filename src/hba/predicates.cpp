// Feature predicates: suppression switches, chip families, driver features
// and the configuration readers of the management library.
#include "hba/predicates.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config_file.h"
#include "core/core_utils.h"
#include "core/hex_digit.h"
#include "core/session_modes.h"
#include "core/status_codes.h"
#include "core/trace.h"
#include "hba/port_table.h"
#include "hba/save_reset.h"
#include "hba/version_checks.h"
#include "narl/narl.h"

namespace {

// The letter that names this operating system in the text switches.
constexpr char kOsLetter = 'w';

// Numeric switch numbers.
constexpr size_t kLoopbackK7QSwitch = 0;
constexpr size_t kUndetectSwitch = 1;
constexpr size_t kIPv6K7QSwitch = 2;
constexpr size_t kFlashRecordSwitch = 3;
constexpr size_t kLowLevelRefreshSwitch = 4;

// Reads straight from configCode, so the switch number is the array index. No configuration record
// or a number outside the array reads as 0, which leaves every bit test built on it off.
uint32_t numericSwitch(size_t number) {
    const appConfig_t *config = cfg_get_record();
    if (config == nullptr || number >= CFG_CONFIG_CODE_COUNT) return 0;
    return config->configCode[number].value;
}

// Finds the entry of a numbered text switch. These numbers start at CFG_CONFIG_TEXT_FIRST while
// the array starts at 0, so both ends are checked before the subtraction; a smaller number would
// wrap round in size_t. Callers must handle the null returned for no configuration or a number out
// of range.
const cfgText_t *textSwitch(size_t number) {
    const appConfig_t *config = cfg_get_record();
    if (config == nullptr || number < CFG_CONFIG_TEXT_FIRST ||
        number >= CFG_CONFIG_TEXT_FIRST + CFG_CONFIG_TEXT_COUNT) {
        return nullptr;
    }
    return &config->configText[number - CFG_CONFIG_TEXT_FIRST];
}

// One matching letter at any position is enough: "lw" and "W" both match, and so does a longer
// word that merely contains a w. Null and empty texts never match.
bool textNamesThisSystem(const char *text) {
    if (text == nullptr) return false;
    for (const char *p = text; *p != '\0'; ++p) {
        // The cast keeps characters above 127 from reaching tolower as negative values, which is
        // undefined behaviour. Lowering each character works because kOsLetter is itself lower
        // case.
        if (std::tolower(static_cast<unsigned char>(*p)) == kOsLetter) return true;
    }
    return false;
}

// A text switch under the operating-system rule, its result traced with its
// own number and word.
int textSwitchPredicate(size_t number, const char *word) {
    const cfgText_t *entry = textSwitch(number);
    // Without an entry the feature stays unsuppressed, and no decision is traced.
    if (entry == nullptr) return 0;
    const int result = getiSCSIFuntionalitySuppressionCode(entry->text, entry->active);
    APP_TRACE(TRACE_ENTRY, "iscsi_cli_trace_config_%zu_code config flag %s=%d\n", number, word,
              result);
    return result;
}

// Shared lookup behind the chip-family tests. HBA_NO_INSTANCE is replaced by the current instance
// first; the result can be null for an empty slot, so each caller checks it before reading the
// entry.
hbaEntry_t *entryFor(uint32_t inst) {
    return HBA_getHBAByInst(inst == HBA_NO_INSTANCE ? HBA_getCurrentInstance() : inst);
}

// ---- Driver features ---------------------------------------------------------

XRMGT_DRIVER_API_FEATURES driverFeatures = {};

// Turns one bit of the stored driver record into a status. The bit counts only while
// DriverFeatureMaskActive is non-zero. The record starts zeroed, so every feature passes until an
// active record has been stored. With an active mask and DriverSupported1 = 0x5, bit 0x4 succeeds
// and bit 0x2 gives the not-supported status.
uint32_t driverFeatureTest(uint32_t bit) {
    uint32_t rc = NARL_STATUS_SUCCESS;
    if (driverFeatures.DriverFeatureMaskActive != 0 && (driverFeatures.DriverSupported1 & bit) == 0)
        rc = NARL_STATUS_DRIVER_FEATURE_NOT_SUPPORTED;
    if (rc != NARL_STATUS_SUCCESS) {
        APP_TRACE(TRACE_ENTRY, "VNXAPI RELATED: rc=0x%x,  Not Supported Feature, mask=0x%x\n", rc,
                  bit);
    } else {
        APP_TRACE(TRACE_ENTRY, "VNXAPI RELATED: rc=0x%x,  Supported Feature, mask=0x%x\n", rc,
                  bit);
    }
    return rc;
}

// ---- Boot protection -----------------------------------------------------------

// The adapter may be reset now: boot is enabled on none of its ports.
bool adapterMayBeReset(const hbaEntry_t *entry) { return HBA_canReset_impl(entry) != 0; }

// ---- Mask text --------------------------------------------------------------------

constexpr size_t kMaskTextCopy = 63;
// Two characters for "0x" plus the kMaskDigits digits, 2 + 8 = 10. The two constants must change
// together, because the padding arithmetic in the parser relies on this limit.
constexpr size_t kMaskTextMax = 10;
constexpr size_t kMaskDigits = 8;

uint32_t maskFromSwitch(const cfgText_t &entry) {
    if (entry.active == 0) return 0;
    uint32_t mask = 0;
    // The status can be dropped here because the parser stores 0 before it checks anything, so a
    // malformed text yields an empty mask. The reason has been traced by then.
    hba_parseFeatureMaskText(entry.text, &mask);
    return mask;
}

}  // namespace

// ---- Text-switch rule ----------------------------------------------------------------

int getiSCSIFuntionalitySuppressionCode(const char *text, uint32_t active) {
    // Only for the trace calls, since passing null to %s is undefined. The test below still gets
    // the original pointer and handles null itself.
    const char *shown = text != nullptr ? text : "";
    APP_TRACE(TRACE_ENTRY, "OS = %c\n", kOsLetter);
    if (active != 0 && textNamesThisSystem(text)) {
        APP_TRACE(TRACE_ENTRY,
                  "Suppressing iSCSI Functionality denoted by Configuration Param %s for "
                  "OSType=%c\n",
                  shown, kOsLetter);
        return 1;
    }
    APP_TRACE(TRACE_ENTRY,
              " Not Suppressing iSCSI Functionality denoted by Configuration Param %s for "
              "OSType=%c\n",
              shown, kOsLetter);
    return 0;
}

// Shares the suppression rule, including its trace wording, so a display switch that is on is also
// traced as "Suppressing". Here a result of 1 means show.
int getiSCSIFuntionalityDisplayCode(const char *text, uint32_t active) {
    return getiSCSIFuntionalitySuppressionCode(text, active);
}

// ---- Numeric switches -------------------------------------------------------------------

int hba_suppressInternalLoopbackTest_for_K7Q() {
    return (numericSwitch(kLoopbackK7QSwitch) & 0x1u) != 0 ? 1 : 0;
}

int hba_suppressExternalLoopbackTest_for_K7Q() {
    return (numericSwitch(kLoopbackK7QSwitch) & 0x2u) != 0 ? 1 : 0;
}

int hba_suppressInternalExternalLoopbackTest_for_K7Q() {
    // Compares the whole value, not two bits. A switch value of 7 therefore gives 0 here, although
    // the separate internal and external tests both give 1 for it.
    return numericSwitch(kLoopbackK7QSwitch) == 3u ? 1 : 0;
}

int hba_undetectModelClass(uint32_t classBit) {
    // Without this guard a zero classBit would always count as switched on, because (value & 0) ==
    // 0 holds for every value.
    if (classBit == 0) return 0;
    // Comparing with classBit rather than with 0 means that an argument with several bits needs
    // all of them set: 0x3 against a switch value of 0x1 gives 0.
    return (numericSwitch(kUndetectSwitch) & classBit) == classBit ? 1 : 0;
}

int hba_isModelInUndetectClass(uint32_t classBit, uint32_t model) {
    return xrm::families::inUndetectClass(classBit, model) ? 1 : 0;
}

int hba_suppress_IPv6_for_K7Q() { return (numericSwitch(kIPv6K7QSwitch) & 0x1u) != 0 ? 1 : 0; }

int hba_suppress_RetrieveFWFlashAndNVSRAMRecord() {
    return (numericSwitch(kFlashRecordSwitch) & 0x1u) != 0 ? 1 : 0;
}

int hba_suppress_LowLevelRefresh() {
    return (numericSwitch(kLowLevelRefreshSwitch) & 0x1u) != 0 ? 1 : 0;
}

// ---- Text switches ------------------------------------------------------------------------

int hba_suppress_RetrieveFWCoreDumpRecord() { return textSwitchPredicate(5, "suppress"); }
int hba_suppress_iSCSIBeaconingTest() { return textSwitchPredicate(6, "suppressiSCSIBeaconing"); }
int hba_suppress_DisplayARPTable() { return textSwitchPredicate(7, "suppressDisplayARPTable"); }
int hba_suppress_ResetWhileFlashing() {
    return textSwitchPredicate(8, "suppressResetWhileFlashing");
}
int hba_suppress_internal_loopback_test_for_Zelvra() { return textSwitchPredicate(9, "suppress"); }
int hba_suppress_external_loopback_test_for_Zelvra() { return textSwitchPredicate(10, "suppress"); }
int HBA_ignore_xrm_non_zero_ret_codes() { return textSwitchPredicate(11, "ignore_retcode"); }
int hba_suppress_SetAlternativeVendorID_For_K7Q() { return textSwitchPredicate(12, "suppress"); }
int hba_suppress_SetAlternativeVendorID_For_Zelvra() { return textSwitchPredicate(13, "suppress"); }
int hba_suppress_InteractiveSendTargets_For_VNXAPI() { return textSwitchPredicate(14, "suppress"); }
int hba_suppress_iSCSIDCBxFunctionality() { return textSwitchPredicate(15, "suppress"); }
int hba_suppress_internal_loopback_test_for_Dranik() { return textSwitchPredicate(16, "suppress"); }
int hba_suppress_external_loopback_test_for_Dranik() { return textSwitchPredicate(17, "suppress"); }
int hba_suppress_flashupdate_for_K7Q() { return textSwitchPredicate(18, "suppress"); }
int hba_suppress_flashupdate_for_Zelvra() { return textSwitchPredicate(19, "suppress"); }
int hba_suppress_flashupdate_for_Dranik() { return textSwitchPredicate(20, "suppress"); }
int hba_suppress_internal_loopback_for_K7Q_Nesk_Tembro() {
    return textSwitchPredicate(21, "suppress");
}
int hba_suppress_external_loopback_for_K7Q_Nesk_Tembro() {
    return textSwitchPredicate(22, "suppress");
}

// Follows the letter rule like the neighbouring text switches, but goes through the display
// function and has its own trace line, so textSwitchPredicate is not used.
int hba_display_TgtCurrentIPInfo() {
    const cfgText_t *entry = textSwitch(23);
    if (entry == nullptr) return 0;
    const int result = getiSCSIFuntionalityDisplayCode(entry->text, entry->active);
    APP_TRACE(TRACE_ENTRY, "iscsi_cli_trace_config_23_code config flag display=%d\n", result);
    return result;
}

int hba_suppress_iSCSI_IEEE_DCBxFunctionality() { return textSwitchPredicate(24, "suppress"); }
int hba_suppress_iSCSIBeaconingTestForK7Q() {
    return textSwitchPredicate(25, "suppressiSCSIBeaconing");
}
int hba_suppress_iSCSIDCBxSetFunctionality_K7QOrZelvra() {
    return textSwitchPredicate(26, "suppress");
}

// Takes a number from the text instead of looking for the system letter. The result is not reduced
// to 0 or 1: an active "2" returns 2, and a text without a leading number returns 0.
int hba_use_new_FW_arrangement() {
    const cfgText_t *entry = textSwitch(27);
    if (entry == nullptr) return 0;
    APP_TRACE(TRACE_ENTRY, "iscsi_cli_trace_config_27_code=%s\n", entry->text);
    const int value = entry->active != 0 ? std::atoi(entry->text) : 0;
    APP_TRACE(TRACE_ENTRY, "iscsi_cli_trace_config_27_code config flag value=%d\n", value);
    return value;
}

// ---- Combined predicates -------------------------------------------------------------------

int hba_suppress_DisplayARPTable_forInstance(uint32_t inst) {
    // The switch is read first, so the port lookup is skipped while it is off. This test goes by
    // the port's model through hba_isK7Q, whereas the other combined predicates for an instance go
    // by PCI device ID.
    return (hba_suppress_DisplayARPTable() != 0 && hba_isK7Q(inst) != 0) ? 1 : 0;
}

int hba_suppress_ResetWhileFlashingForZelvra(uint32_t inst) {
    return (hba_suppress_ResetWhileFlashing() != 0 && hba_isZelvraAdapter(inst) != 0) ? 1 : 0;
}

int hba_suppress_iSCSIDCBxSetFunctionality_K7QOrZelvraforInstance(uint32_t inst) {
    // Either family is enough once the switch is on. Leaving early avoids two port lookups in the
    // common case where nothing is suppressed.
    if (hba_suppress_iSCSIDCBxSetFunctionality_K7QOrZelvra() == 0) return 0;
    return (hba_isK7Qdapter(inst) != 0 || hba_isZelvraAdapter(inst) != 0) ? 1 : 0;
}

int hba_suppress_iSCSIBeaconingTestForK7Q_forInstance(uint32_t inst) {
    return (hba_suppress_iSCSIBeaconingTestForK7Q() != 0 && hba_isK7Qdapter(inst) != 0) ? 1 : 0;
}

int hba_suppress_IPv6(const hbaEntry_t *entry) {
    // A missing entry suppresses IPv6, the opposite of the predicates that take an instance, which
    // answer 0 for an empty slot. Callers cannot tell this 1 from one caused by the switch.
    if (entry == nullptr) return 1;
    if (mevo_CoreIsK7QDeviceId(entry->hbaModel) != 0 && hba_suppress_IPv6_for_K7Q() != 0) {
        APP_TRACE(TRACE_ENTRY, "ERROR inst %d Suppressing Pv6 for  hba->hbaModel=%x\n",
                  entry->tableInst, entry->hbaModel);
        return 1;
    }
    return 0;
}

// ---- Chip families -------------------------------------------------------------------------

int hba_isK7Q(uint32_t inst) {
    const hbaEntry_t *entry = entryFor(inst);
    // The result of the model check is passed on as it is, not normalised to 1, so compare it with
    // 0 as the callers here do.
    return entry != nullptr ? mevo_CoreIsK7QDeviceId(entry->hbaModel) : 0;
}

int hba_isK7Qdapter(uint32_t inst) {
    const hbaEntry_t *entry = entryFor(inst);
    if (entry == nullptr) return 0;
    // Tests the PCI device ID from ChipInfo, while hba_isK7Q tests hbaModel. The two read
    // different fields, so one must not be swapped for the other without checking both ranges.
    return xrm::families::isK7QAdapterDeviceId(entry->ChipInfo.DeviceID) ? 1 : 0;
}

int hba_isZelvraAdapter(uint32_t inst) {
    const hbaEntry_t *entry = entryFor(inst);
    if (entry == nullptr) return 0;
    return xrm::families::isZelvraAdapterDeviceId(entry->ChipInfo.DeviceID) ? 1 : 0;
}

int hba_isDranikAdapter(uint32_t inst) {
    const hbaEntry_t *entry = entryFor(inst);
    if (entry == nullptr) return 0;
    return xrm::families::isDranikAdapterDeviceId(entry->ChipInfo.DeviceID) ? 1 : 0;
}

int hba_isNeskTembroAdapter(uint32_t inst) {
    const hbaEntry_t *entry = entryFor(inst);
    if (entry == nullptr) return 0;
    // This family is recognised by the subsystem vendor and subsystem IDs together, not by the
    // device ID that the other adapter tests use.
    return xrm::families::isNeskTembro(entry->ChipInfo.SubVendorID, entry->ChipInfo.SubSystemID)
               ? 1
               : 0;
}

// ---- Driver features -------------------------------------------------------------------------

const XRMGT_DRIVER_API_FEATURES *HBA_getVNXAPIFeatures() { return &driverFeatures; }

// Copies the caller's record into the single record of this module, so the caller need not keep
// its own. Pointers from HBA_getVNXAPIFeatures see the new content at once. There is no locking,
// so callers on several threads must arrange that themselves.
void HBA_setVNXAPIFeatures(const XRMGT_DRIVER_API_FEATURES *features) {
    if (features == nullptr) {
        // Clearing also sets DriverFeatureMaskActive to 0. A null record therefore makes all
        // feature tests succeed rather than fail.
        std::memset(&driverFeatures, 0, sizeof driverFeatures);
    } else {
        driverFeatures = *features;
    }
}

// Returns a status, so 0 means supported. Using the result directly as a condition would invert
// the answer; the same holds for the feature tests that follow.
uint32_t hba_isFlashMgmtFeatureSupportedAtVNXAPILevel() {
    return driverFeatureTest(XRM_DRIVER_FEATURE_FLASH_MGMT);
}
uint32_t hba_isGetNetworkFeatureSupportedAtVNXAPILevel() {
    return driverFeatureTest(XRM_DRIVER_FEATURE_GET_NETWORK);
}
uint32_t hba_isSetNetworkFeatureSupportedAtVNXAPILevel() {
    return driverFeatureTest(XRM_DRIVER_FEATURE_SET_NETWORK);
}
uint32_t hba_isGetTargetFeatureSupportedAtVNXAPILevel() {
    return driverFeatureTest(XRM_DRIVER_FEATURE_GET_TARGET);
}
uint32_t hba_isSetTargetFeatureSupportedAtVNXAPILevel() {
    return driverFeatureTest(XRM_DRIVER_FEATURE_SET_TARGET);
}
uint32_t hba_isConnectionErrorLogFeatureSupportedAtVNXAPILevel() {
    return driverFeatureTest(XRM_DRIVER_FEATURE_CONN_ERROR_LOG);
}
uint32_t hba_isPingFeatureSupportedAtVNXAPILevel() {
    return driverFeatureTest(XRM_DRIVER_FEATURE_PING);
}
uint32_t hba_isStatisticsFeatureSupportedAtVNXAPILevel() {
    return driverFeatureTest(XRM_DRIVER_FEATURE_STATISTICS);
}
uint32_t hba_isIPv6LogsFeatureSupportedAtVNXAPILevel() {
    return driverFeatureTest(XRM_DRIVER_FEATURE_IPV6_LOGS);
}
uint32_t hba_isDiagnosticsFeatureSupportedAtVNXAPILevel() {
    return driverFeatureTest(XRM_DRIVER_FEATURE_DIAGNOSTICS);
}
uint32_t hba_isISNSFeatureSupportedAtVNXAPILevel() {
    return driverFeatureTest(XRM_DRIVER_FEATURE_ISNS);
}
uint32_t hba_isGetDCBXFeatureSupportedAtVNXAPILevel() {
    return driverFeatureTest(XRM_DRIVER_FEATURE_GET_DCBX);
}

// ---- Reset protection -------------------------------------------------------------------------

uint32_t HBA_noteResetProtection(hbaEntry_t *entry) {
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    // Keeps a snapshot of the boot state at this moment. HBA_isBootResetProtectionRemoved later
    // compares it with a fresh check, so this must run first for that answer to mean anything.
    entry->bootResetProtected = adapterMayBeReset(entry) ? 0 : 1;
    return NARL_STATUS_SUCCESS;
}

int HBA_isBootResetProtectionRemoved(const hbaEntry_t *entry) {
    if (entry == nullptr) return 0;
    // Needs both the stored snapshot and a new check. If the entry was noted as protected and boot
    // has since been disabled on its ports, the answer is 1; an entry noted as 0 gives 0 even
    // though it may be reset.
    return (entry->bootResetProtected == 1 && adapterMayBeReset(entry)) ? 1 : 0;
}

// ---- Configuration readers -----------------------------------------------------------------------

int hba_get_xrm_init_flag() {
    const appConfig_t *config = cfg_get_record();
    // A missing record and an inactive key look the same to the caller. An active text that does
    // not start with a number also gives 0, through atoi.
    if (config == nullptr || config->ixrmapiInit.active == 0) return 0;
    return std::atoi(config->ixrmapiInit.text);
}

uint32_t hba_get_ixrmapi_bit_mask_1() {
    const appConfig_t *config = cfg_get_record();
    return config != nullptr ? maskFromSwitch(config->ixrmapiBitMask1) : 0;
}

uint32_t hba_get_ixrmapi_bit_mask_2() {
    const appConfig_t *config = cfg_get_record();
    return config != nullptr ? maskFromSwitch(config->ixrmapiBitMask2) : 0;
}

uint32_t hba_parseFeatureMaskText(const char *text, uint32_t *mask) {
    uint32_t ignored = 0;
    // Lets callers pass a null mask to check a text only; the writes then go to the local
    // variable.
    uint32_t &out = mask != nullptr ? *mask : ignored;
    // Cleared before any check, and written again only after every digit has been accepted, so no
    // failing path leaves a stale or partial mask behind.
    out = 0;
    if (text == nullptr) return NARL_STATUS_INTERNAL_NO_TEXT;

    char str[kMaskTextCopy + 1] = {};
    // strncpy adds no terminator when the text fills all 63 characters; the extra zeroed byte of
    // the array supplies it. Working on a copy also lets the trimming change the string without
    // touching the caller's text.
    std::strncpy(str, text, kMaskTextCopy);
    cfg_trim_left(str);
    cfg_trim_right(str);
    const size_t length = std::strlen(str);
    // An empty or blank text is a valid way to ask for no bits, so it succeeds with mask 0, unlike
    // a null text.
    if (length == 0) return NARL_STATUS_SUCCESS;
    // Rejects "0x" without digits. It also guarantees that str[0] and str[1] exist for the prefix
    // check and that at least one digit remains.
    if (length < 3) {
        APP_TRACE(TRACE_ENTRY,
                  "Str \"%s\" is too short. Expecting at least 3 chars starting with 0x.\n", str);
        return NARL_STATUS_CORE_ERR_INV;
    }
    // This bound is needed for memory safety as well as format: more than eight digits would make
    // kMaskDigits - count wrap round and the copy below write outside digits.
    if (length > kMaskTextMax) {
        APP_TRACE(TRACE_ENTRY,
                  "Str \"%s\" is too long. Expecting max 10 chars. 8 chars following 0x.\n", str);
        return NARL_STATUS_CORE_ERR_INV;
    }
    if (str[0] != '0' || (str[1] != 'x' && str[1] != 'X')) {
        APP_TRACE(TRACE_ENTRY, "Str \"%s\" not formatted correctly. Expecting 0x.\n", str);
        return NARL_STATUS_CORE_ERR_INV;
    }

    // The digits right-aligned in eight places, padded with "0".
    char digits[kMaskDigits + 1];
    const size_t count = length - 2;
    std::memset(digits, '0', kMaskDigits);
    // For "0x1F" the length is 4 and count is 2, so the digits land at offset 6 and give
    // "0000001F", which the loop turns into 31.
    std::memcpy(digits + (kMaskDigits - count), str + 2, count);
    digits[kMaskDigits] = '\0';
    uint32_t value = 0;
    for (size_t i = 0; i < kMaskDigits; ++i) {
        const int digit = core::hexDigitValue(digits[i]);
        // Catches what the length and prefix checks let through, such as "0x1G" or a blank between
        // the prefix and the digits.
        if (digit < 0) {
            APP_TRACE(TRACE_ENTRY,
                      "Str \"%s\" not formatted correctly. Expecting only hex chars.\n", str);
            return NARL_STATUS_CORE_ERR_INV;
        }
        // Each digit adds four bits, so eight of them fill the 32-bit value exactly and nothing is
        // shifted out.
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    APP_TRACE(TRACE_ENTRY, "str=\"%s\" str_buf=\"0x%s\" hex=0x%08x\n", str, digits, value);
    out = value;
    return NARL_STATUS_SUCCESS;
}

uint32_t HBA_enableLibraryTrace(int32_t number, int32_t instance) {
    const appConfig_t *config = cfg_get_record();
    if (config == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // An inactive configuration is not an error: the trace is simply not started. The same goes
    // for having neither file nor console output selected.
    if (config->active == 0) return NARL_STATUS_SUCCESS;
    if (config->xrmTraceFile.value == 0 && config->xrmTraceConsole.value == 0)
        return NARL_STATUS_SUCCESS;

    constexpr size_t kNameSize = 64;  // each name at most 63 characters
    char fileName[kNameSize] = {};
    char archiveName[kNameSize] = {};
    const char *name = config->xrmTraceFileName.text;
    const char *extension = config->xrmTraceFileExtension.text;
    const char *archiveExtension = config->xrmTraceArchiveExtension.text;
    // Each name is cut to 63 characters.
    int fileLength = 0;
    int archiveLength = 0;
    // A negative number has no per-port name, so it uses the shared one even when the one-file
    // option is off. With name "trace", extensions "log" and "old", and number 2, the other branch
    // gives "trace.2.log" and "trace-2.log.old"; this one gives "trace.allports.log" and
    // "trace-allports.log.old".
    if (config->xrmTraceToOneFile.value != 0 || number < 0) {
        fileLength = std::snprintf(fileName, sizeof fileName, "%s.allports.%s", name, extension);
        archiveLength = std::snprintf(archiveName, sizeof archiveName, "%s-allports.%s.%s", name,
                                      extension, archiveExtension);
    } else {
        const unsigned fileNumber = static_cast<unsigned>(number);
        fileLength =
            std::snprintf(fileName, sizeof fileName, "%s.%u.%s", name, fileNumber, extension);
        archiveLength = std::snprintf(archiveName, sizeof archiveName, "%s-%u.%s.%s", name,
                                      fileNumber, extension, archiveExtension);
    }
    // snprintf returns the length the full name would have had, so 64 or more means it was cut.
    // This is only traced; the call below goes ahead with the shortened name.
    if (fileLength >= static_cast<int>(kNameSize) || archiveLength >= static_cast<int>(kNameSize)) {
        APP_TRACE(TRACE_ENTRY, "inst %d library trace names cut to %zu characters\n", instance,
                  kNameSize - 1);
    }
    const XRMGT_STATUS rc = XREnableDebugTraceiSCSI(fileName, archiveName,
                                                    config->xrmTraceFileMaxSize.value,
                                                    cfg_get_xrm_trace_flags());
    APP_TRACE(TRACE_ENTRY, "inst %d Call XREnableDebugTraceiSCSI ret code = 0x%x\n", instance, rc);
    // The library refuses a file it cannot open, a symbolic link and
    // anything but a regular file; its trace then stays off, and the user
    // is told why nothing is written.
    if (rc == XRMGT_BAD_FILENAME && config->xrmTraceFile.value != 0)
        APP_TRACE(TRACE_ERROR,
                  "Unable to open the management library's trace file: %s (it must be a "
                  "regular file that can be written, not a symbolic link)\n",
                  fileName);
    // The library's own status is traced but not returned, so a trace that fails to start does not
    // stop the caller. Success here does not prove that tracing is on.
    return NARL_STATUS_SUCCESS;
}

void HBA_printFlashUpdateMessage(uint32_t code) {
    char buffer[XRM_FLASH_UPDATE_MESSAGE_SIZE + 1] = {};
    // The library is told one byte less than the buffer holds. The last byte stays free for the
    // terminator written below, even if the message fills the whole size.
    const XRMGT_STATUS rc = XRGetFlashUpdateMessage(code, XRM_FLASH_UPDATE_MESSAGE_SIZE, buffer);
    // On failure only the status is traced, so no empty or partial message is printed.
    if (rc != XRMGT_NONE) {
        APP_TRACE(TRACE_ENTRY, "XRGetFlashUpdateMessage return code = 0x%x\n", rc);
        return;
    }
    buffer[XRM_FLASH_UPDATE_MESSAGE_SIZE] = '\0';
    // The trace level depends on the session mode: TRACE_RESULT in library mode, TRACE_ENTRY
    // otherwise.
    APP_TRACE(is_library_mode() != 0 ? TRACE_RESULT : TRACE_ENTRY, "%s\n", buffer);
}
