/*
 * Checks and stores the words of the iSNS commands, then applies them or shows a port's iSNS data.
 * A configuring request runs in two steps that share the option table and the ISNSParam rows: the
 * params function fills them, and the exec function, which must run after it, reads the port back
 * and calls the settings dialogue. Guard objects release the row values, after a refusal in the
 * first step and at the end of the second. The showing commands store at most a port; without one
 * they walk the slots of the port table.
 */
#include "cli/isns_commands.h"

#include <cstdio>
#include <cstring>

#include "cli/arg_requirements.h"
#include "cli/option_table.h"
#include "cli/request_values.h"
#include "core/trace.h"
#include "framework/param_table.h"
#include "hba/info_screens.h"
#include "hba/ip_address_text.h"
#include "hba/isns_params.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "narl/narl.h"
#include "settings/isns_settings.h"
#include "xrm/xrm.h"

namespace {

constexpr char kIsnsSuppressed[] = "VNXAPI RELATED: iSNS feature suppressed at VNXAPI level.\n";

// True when the driver layer lacks iSNS; the refusal has then been printed
// and the reason traced.
bool isnsFeatureMissing() {
    // Only this one status counts as missing. Any other result, even a different error, lets the
    // command go on and fail later with its own status.
    if (hba_isISNSFeatureSupportedAtVNXAPILevel() != NARL_STATUS_DRIVER_FEATURE_NOT_SUPPORTED)
        return false;
    APP_TRACE(TRACE_RESULT, "Feature not supported for this operating system version.\n");
    APP_TRACE(TRACE_ENTRY, "%s", kIsnsSuppressed);
    return true;
}

// The start value stands for "no port", so a missing -I is not mistaken for slot 0, which is a
// real slot.
uint32_t givenPort() {
    uint32_t inst = HBA_NO_INSTANCE;
    optionNumber(PT_I, &inst);
    return inst;
}

// The table an iSNS command's words go into.
void releaseIsnsValues() { paramFreeValues(ISNSParam); }
using IsnsValuesOnRefusal = RequestValuesOnRefusal<releaseIsnsValues>;
using IsnsValuesReleased = RequestValuesReleased<releaseIsnsValues>;

// The check takes no argument and can judge only what the setter has stored, hence this order.
// When the setter refuses, the check is not run and the setter's status is returned.
uint32_t setAndCheck(uint32_t (*set)(const char *), uint32_t (*check)(), const char *text) {
    const uint32_t status = set(text);
    return status != NARL_STATUS_SUCCESS ? status : check();
}

// The server port: -ISNSPORT when it holds a valid number, else the default
// of the current port. 0, or 100 when the number is refused by the row.
uint32_t storeServerPort() {
    uint32_t port = 0;
    // The range check runs only once a number was read. Failing either test leads to the default
    // and not to a refusal, so a bad -ISNSPORT does not stop the request here.
    if (!optionNumber(PT_ISNSPORT, &port) || app_checkISNSPORT() != NARL_STATUS_SUCCESS) {
        // Works on the current port, so cl_storePort must have run before this function.
        setiSNSPortDefault(HBA_getCurrentHBA());
        return NARL_STATUS_SUCCESS;
    }
    // The largest 32-bit value, 4294967295, has ten digits and needs 11 bytes with the null, so 16
    // are enough.
    char text[16];
    std::snprintf(text, sizeof text, "%u", port);
    if (setAndCheck(setISNS_PORT, checkISNS_PORT, text) != NARL_STATUS_SUCCESS)
        return NARL_STATUS_CORE_ERR_INV;
    return NARL_STATUS_SUCCESS;
}

void printSettingsHeading(uint32_t inst) {
    APP_TRACE(TRACE_RESULT, "\ninst %d *** iSNS Settings ***\n", static_cast<int>(inst));
}

// Zero words are accepted and passed on: the exec function then finds no port in -I and shows all
// of them.
uint32_t infoParams(uint32_t count, char **words) {
    if (count > 1) {
        APP_TRACE(TRACE_ERROR, "Suspected umber of parameters (%d)\n", static_cast<int>(count));
        return NARL_STATUS_CORE_ERR_INV;
    }
    return cl_OptHba(count, words);
}

}  // namespace

// ---- Configuring --------------------------------------------------------------------------------

uint32_t cl_isns_params(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    // Each return below hands its status to this guard, which needs it to tell a refusal from a
    // success. A new early exit must do the same, or values already stored could reach a later
    // request.
    IsnsValuesOnRefusal values;
    if (count < 1 || count > 2) {
        APP_TRACE(TRACE_ERROR, "Suspected umber of parameters (%d)\n", static_cast<int>(count));
        return values.result(NARL_STATUS_CORE_ERR_INV);
    }
    // Must come before the other steps: givenPort reads the port back from -I, and the default
    // server port is taken from the current port. The precise failure is replaced by 103.
    if (cl_storePort(words[0]) != NARL_STATUS_SUCCESS)
        return values.result(NARL_STATUS_CORE_ERR_NO_HBA);
    if (HBA_isIPv6Supported(givenPort()) != 0) {
        APP_TRACE(TRACE_RESULT,
                  "Function to be used for IPv4 legacy cards that do not support IPv6\n");
        return values.result(NARL_STATUS_CORE_ERR_NOT_SUPPORTED);
    }
    if (count == 2) {
        if (setAndCheck(setISNSON, checkISNSON, "on") != NARL_STATUS_SUCCESS)
            return values.result(NARL_STATUS_CORE_ERR_INV);
        // The switch row already says "on" here, so refusing the address has to release that row
        // as well.
        if (setAndCheck(setISNSA, checkISNSA, words[1]) != NARL_STATUS_SUCCESS) {
            APP_TRACE(TRACE_ERROR, "Suspected IP address\n");
            return values.result(NARL_STATUS_CORE_ERR_INV);
        }
    } else if (const uint32_t rc = setAndCheck(setISNSON, checkISNSON, "off");
               rc != NARL_STATUS_SUCCESS) {
        return values.result(rc);
    }
    // The server port is stored for "off" too. One word gives "off" and the default port; two
    // words with -ISNSPORT 3300 give "on", the address and 3300.
    return values.result(storeServerPort());
}

uint32_t cl_isns6_params(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    IsnsValuesOnRefusal values;
    // Set before any check, so the row is "off" unless an IPv6 address turns it on further down.
    setISNSIPv6ON("off");
    if (count < 1 || count > 2) {
        APP_TRACE(TRACE_ERROR, "Suspected number (%d) of online parameters\n",
                  static_cast<int>(count));
        return values.result(NARL_STATUS_CORE_ERR_INV);
    }
    if (cl_storePort(words[0]) != NARL_STATUS_SUCCESS) {
        APP_TRACE(TRACE_ERROR, "Invalid instance number\n");
        return values.result(NARL_STATUS_CORE_ERR_NO_HBA);
    }
    const uint32_t inst = givenPort();
    if (HBA_isIPv6Supported(inst) == 0) return values.result(NARL_STATUS_CORE_ERR_NOT_SUPPORTED);
    // Switching off ends here: unlike cl_isns_params, no server port is stored and -ISNSPORT is
    // not looked at.
    if (count == 1) return values.result(setAndCheck(setISNSON, checkISNSON, "off"));

    uint32_t status = setAndCheck(setISNSON, checkISNSON, "on");
    // Remembered apart from status, because the address row is filled only if the switch itself
    // was accepted.
    const bool switchedOn = status == NARL_STATUS_SUCCESS;
    uint8_t bytes[IP_ADDR_BYTES] = {};
    int32_t family = -1;
    // Only the family is used; the bytes are dropped and the row receives the original text. The
    // start value -1 leads to the refusal below if no family is set.
    IPaddStrToUintWithProtType(words[1], bytes, IP_PROTO_ANY, &family);
    // Keeps the first failure. The step is an argument, so it has already run when status is
    // tested: after a refused address, the IPv6 switch is still stored, but the address status is
    // the one reported.
    auto combine = [&status](uint32_t step) {
        if (status == NARL_STATUS_SUCCESS) status = step;
    };
    if (family == IP_PROTO_V6) {
        if (HBA_isIPv6Enabled(inst) == 0)
            APP_TRACE(TRACE_WARNING, "Warning: NOT IPv6 Enabled HBA\n");
        if (switchedOn) combine(setAndCheck(setISNSA_IPv6, checkISNSA_IPv6, words[1]));
        combine(setAndCheck(setISNSIPv6ON, checkISNSIPv6ON, "on"));
    } else if (family == IP_PROTO_V4) {
        if (HBA_isIPv4Enabled(inst) == 0)
            APP_TRACE(TRACE_WARNING, "Warning: NOT IPv4 Enabled HBA\n");
        if (switchedOn) combine(setAndCheck(setISNSA_IPv4, checkISNSA_IPv4, words[1]));
    } else {
        APP_TRACE(TRACE_ERROR, "Invalid IP address\n");
        return values.result(NARL_STATUS_CORE_ERR_INV);
    }
    // A refused port overrides a failure kept in status.
    if (storeServerPort() != NARL_STATUS_SUCCESS) return values.result(NARL_STATUS_CORE_ERR_INV);
    return values.result(status);
}

uint32_t cl_isns() {
    APP_TRACE_ENTERING();
    // Declared before the feature test so that this early return releases the values too. In the
    // last return the dialogue runs first and the guard's destructor after it, so the rows are
    // still filled while they are applied.
    IsnsValuesReleased released;
    if (isnsFeatureMissing()) return NARL_STATUS_SUCCESS;
    return HBAFW_iSNSSeti_CL(givenPort());
}

uint32_t cl_isns6() {
    APP_TRACE_ENTERING();
    IsnsValuesReleased released;
    if (isnsFeatureMissing()) return NARL_STATUS_SUCCESS;
    return HBAFW_iSNSSeti_CL_IPv6(givenPort());
}

// ---- Showing ------------------------------------------------------------------------------------

uint32_t cl_isns_info_params(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    return infoParams(count, words);
}

uint32_t cl_isns6_info_params(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    return infoParams(count, words);
}

uint32_t cl_isns_info() {
    APP_TRACE_ENTERING();
    if (isnsFeatureMissing()) return NARL_STATUS_SUCCESS;
    uint32_t inst = 0;
    if (optionNumber(PT_I, &inst)) {
        printSettingsHeading(inst);
        return HBA_DisplayiSNSSettingsByInst(inst);
    }
    bool any = false;
    uint32_t result = NARL_STATUS_SUCCESS;
    for (uint32_t slot = 0; slot < HBA_MAX_INSTANCES; ++slot) {
        // Slots may have gaps, so an empty one is skipped and does not end the walk.
        if (HBA_getHBAByInst(slot) == nullptr) continue;
        any = true;
        HBA_setCurrentInstance(slot);
        printSettingsHeading(slot);
        const uint32_t status = HBA_DisplayiSNSSettingsByInst(slot);
        // The first failure is kept while the remaining ports are still shown: results 0, 113, 100
        // give 113.
        if (result == NARL_STATUS_SUCCESS) result = status;
    }
    return any ? result : cl_reportNoHbas();
}

uint32_t cl_isns6_info() {
    APP_TRACE_ENTERING();
    return cl_isns_info();
}

uint32_t cl_displayIsnsTableByInst(uint32_t inst) {
    APP_TRACE_ENTERING();
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    const int number = static_cast<int>(inst);

    XRM_ISNS_CONFIG record{};
    // The version goes in after the clearing and before the read, since the record is both input
    // and output of the call.
    record.RecordVersion = 3;
    const XRMGT_STATUS rc = XRGet_iSNSDiscoveryConfig(entry->device, &record);
    APP_TRACE(TRACE_ENTRY, "inst %d Call XRGet_iSNSDiscoveryConfig ret=0x%x (rc=0x%x)\n", number,
              static_cast<unsigned>(rc), static_cast<unsigned>(rc));
    // A failed read is reported but not returned; the fields are printed all the same and the
    // result stays 0.
    if (rc != XRMGT_NONE)
        APP_TRACE(TRACE_ERROR, "inst %d XRGet_iSNSDiscoveryConfig return code = 0x%x\n", number,
                  static_cast<unsigned>(rc));

    // This answer comes from the port entry, not from the record, so it is available even when the
    // read failed.
    if (HBA_isiSNSSupported(entry) != 0)
        APP_TRACE(TRACE_RESULT, "=== inst %d iSNS Supported\n", number);
    else
        APP_TRACE(TRACE_RESULT, "=== inst %d iSNS Not Supported\n", number);
    APP_TRACE(TRACE_RESULT, "iSNSNotSupported        : 0x%x\n", record.iSNSNotSupported);
    APP_TRACE(TRACE_RESULT, "performiSNSDiscovery    : 0x%x\n", record.performiSNSDiscovery);
    APP_TRACE(TRACE_RESULT, "AutomaticiSNSDiscovery  : 0x%x\n", record.AutomaticiSNSDiscovery);
    // The adapter's name field need not be terminated: no byte past it is read.
    APP_TRACE(TRACE_RESULT, "initiatorName           : \"%.*s\"\n",
              static_cast<int>(strnlen(record.initiatorName, sizeof record.initiatorName)),
              record.initiatorName);
    // Without the valid flag the line is left out, so an unknown state is not shown as "not open".
    if ((record.StatusFlags & XRM_ISNS_STATUS_VALID) != 0)
        APP_TRACE(TRACE_RESULT, "Connection Status       : %s\n",
                  record.iSNSConnectionOpen != 0 ? "open" : "not open");

    char address[IP_ADDR_STR_SIZE] = {};
    // Any type other than IPv6 is formatted as IPv4.
    IPaddToStr(record.ipAddr.IPAddress, address,
               record.ipAddr.Type == XRMGT_IPV6_TYPE ? IP_PROTO_V6 : IP_PROTO_V4);
    APP_TRACE(TRACE_RESULT, "ipAddr.Type             : 0x%x\n", record.ipAddr.Type);
    APP_TRACE(TRACE_RESULT, "ipAddr.IPAddress        : \"%s\"\n", address);
    APP_TRACE(TRACE_RESULT, "ipAddr.Reserved         : 0x%x\n", record.ipAddr.Reserved);
    APP_TRACE(TRACE_RESULT, "PortNumber              : 0x%x\n", record.PortNumber);
    APP_TRACE(TRACE_RESULT, "Reserved2               : 0x%x 0x%x\n", record.Reserved2[0],
              record.Reserved2[1]);
    APP_TRACE(TRACE_RESULT, "For hba->PortalInfo.DriverVersion: %.*s -> iSNS Supoorted\n",
              static_cast<int>(strnlen(entry->PortalInfo.DriverVersion,
                                       sizeof entry->PortalInfo.DriverVersion)),
              entry->PortalInfo.DriverVersion);
    return NARL_STATUS_SUCCESS;
}

uint32_t cl_isnstable() {
    APP_TRACE_ENTERING();
    uint32_t inst = 0;
    if (optionNumber(PT_I, &inst)) return cl_displayIsnsTableByInst(inst);
    bool any = false;
    for (uint32_t slot = 0; slot < HBA_MAX_INSTANCES; ++slot) {
        if (HBA_getHBAByInst(slot) == nullptr) continue;
        any = true;
        const uint32_t status = cl_displayIsnsTableByInst(slot);
        // Unlike cl_isns_info, the walk ends at the first failing port.
        if (status != NARL_STATUS_SUCCESS) return status;
    }
    return any ? NARL_STATUS_SUCCESS : cl_reportNoHbas();
}
