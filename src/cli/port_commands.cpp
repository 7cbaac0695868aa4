/*
 * Carries out the requests that show or change a port: reset, configuration screens, driver
 * version, model, readiness, boot time, link and IP settings. The handlers take their input from
 * the option table, where the port index and switches must already be stored, and return a status.
 * Displays that work with or without -I mostly go through forPortOrAll, which calls one show
 * function per port. The setting handlers fill rows of the shared table HBAParam, carry them into
 * the port's image and then save it. They hold a PortValuesScope meanwhile, so that one request's
 * values do not reach the next.
 */
#include "cli/port_commands.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "cli/arg_requirements.h"
#include "cli/option_table.h"
#include "cli/request_values.h"
#include "core/core_utils.h"
#include "core/fixed_field.h"
#include "core/trace.h"
#include "framework/param_table.h"
#include "hba/adapter_wide_params.h"
#include "hba/hba_param_table.h"
#include "hba/info_screens.h"
#include "hba/initfw_image.h"
#include "hba/port_table.h"
#include "hba/save_reset.h"
#include "narl/narl.h"
#include "os/sleep_clock.h"
#include "settings/vpd_display.h"
#include "xrm/xrm.h"

namespace {

// The port index the params function stored, if any.
bool givenPort(uint32_t *inst) { return optionNumber(PT_I, inst); }

// Ignores the result of givenPort and relies on inst keeping its start value when -I holds
// nothing. Callers that need a real port must check the index or the looked-up entry themselves.
uint32_t portIndexOrNone() {
    uint32_t inst = HBA_NO_INSTANCE;
    givenPort(&inst);
    return inst;
}

// Runs show for the given port (113 for an empty slot) or for every filled
// slot in order until one returns non-zero (172 when there is none).
uint32_t forPortOrAll(uint32_t (*show)(uint32_t inst)) {
    // With -I only that slot is tried, and the loop below is not reached even if show fails.
    uint32_t inst = 0;
    if (givenPort(&inst)) {
        if (HBA_getHBAByInst(inst) == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
        return show(inst);
    }
    // Remembers whether a slot was filled, because a loop that only skipped empty slots would
    // otherwise look like success.
    bool any = false;
    for (uint32_t slot = 0; slot < HBA_MAX_INSTANCES; ++slot) {
        // Filled slots need not be adjacent: with ports in slots 0 and 2, show runs for 0 and then
        // 2. Show functions may therefore rely on a filled slot.
        if (HBA_getHBAByInst(slot) == nullptr) continue;
        any = true;
        const uint32_t status = show(slot);
        if (status != NARL_STATUS_SUCCESS) return status;
    }
    return any ? NARL_STATUS_SUCCESS : cl_reportNoHbas();
}

// The row of the port parameter table by index, given a text: the row's own
// set slot, as an editor would.
uint32_t setPortParam(uint32_t row, const char *text) {
    // The row is not range-checked, so pass only PAR_ constants of this table. The value lands in
    // the table row; it takes a later ParamsToIFW or one of the single-row ...toIFW calls to bring
    // it into the port's image.
    paramEntry_t &entry = HBAParam[row];
    // A row without a set slot cannot be given a value and is refused rather than called through a
    // null pointer.
    if (entry.set == nullptr) return NARL_STATUS_CORE_ERR_INV;
    return entry.set(cl_StrToStaticBuf(text));
}

// Releases the port tables' values when the object ends (and when it
// starts), so that a setting command applies only what it was given.
class PortValuesScope {
public:
    // Must be a named local that lives until the save is done: an unnamed temporary would end at
    // once. The release at the end also covers the early returns on a refused value.
    PortValuesScope() { HBA_releasePortParamValues(); }
    ~PortValuesScope() { HBA_releasePortParamValues(); }
    // Copying is ruled out because the end of a copy would release the table while the original
    // still needs its values.
    PortValuesScope(const PortValuesScope &) = delete;
    PortValuesScope &operator=(const PortValuesScope &) = delete;
};

// Applies every value held in HBAParam, so call it while the PortValuesScope is alive. If the
// table cannot be applied, nothing is saved and that status is returned.
uint32_t applyAndSave(uint32_t inst) {
    const uint32_t status = ParamsToIFW(HBAParam, inst);
    if (status != NARL_STATUS_SUCCESS) return status;
    return HBA_SaveHBASettings(inst);
}

// The entry itself must not be null; a port whose image has not been loaded (null IFW) counts as
// having no ACB support.
bool acbSupported(const hbaEntry_t *entry) {
    return entry->IFW != nullptr && entry->IFW->acbSupported != 0;
}

}  // namespace

// ---- Displays -------------------------------------------------------------

uint32_t cl_BOOTHBA() {
    // The check comes before the index is read, because checkInstParam may rewrite the stored
    // value: a 1 typed at a menu prompt becomes slot 0.
    APP_TRACE_ENTERING();
    if (checkInstParam() != NARL_STATUS_SUCCESS) {
        APP_TRACE(TRACE_ERROR, "No HBA Instance specified.\n\n");
        return NARL_STATUS_CORE_ERR_HBAINV;
    }
    return HBA_Reset(portIndexOrNone());
}

// With -I the port also becomes the current one before its settings are shown; without it the
// current port is left as it was.
uint32_t cl_HBACFG() {
    APP_TRACE_ENTERING();
    uint32_t inst = 0;
    if (!givenPort(&inst)) return HBA_DisplayAllFWSet();
    HBA_setCurrentInstance(inst);
    return HBA_DisplayInstFWSet(inst);
}

uint32_t cl_HBAINFO() {
    APP_TRACE_ENTERING();
    uint32_t inst = 0;
    // The status is kept aside so that the step pause follows a failed display as well as a
    // successful one.
    const uint32_t status = givenPort(&inst) ? HBA_displayHBAByInst(inst, 1) : listHBAs();
    hbascreens::stepPause();
    return status;
}

uint32_t cl_GETHBACFG() {
    APP_TRACE_ENTERING();
    uint32_t inst = 0;
    if (!givenPort(&inst)) return SHBA_DisplayAllHBASet();
    HBA_setCurrentInstance(inst);
    return SHBA_DisplayInstHBASet(inst);
}

uint32_t cl_pinfo_params(uint32_t count, char **words) { return cl_ReqHba(count, words); }

// The results of the three displays are not looked at; the return value is success in each case.
uint32_t cl_pinfo_implementation(uint32_t inst) {
    HBA_dispHBAInfoByInst(inst);
    HBA_dispPortInfoByInst(inst);
    HBA_DisplayHBANetSet(inst, 0);
    return NARL_STATUS_SUCCESS;
}

uint32_t cl_pinfo() {
    APP_TRACE_ENTERING();
    return cl_pinfo_implementation(portIndexOrNone());
}

// Ignores its words and stores 0 as the port index, replacing any -I value and making port 0 the
// current one.
uint32_t cl_driver_version_params(uint32_t, char **) {
    APP_TRACE_ENTERING();
    // The driver is the same for every port: port 0 answers.
    if (setInstParam("0") != NARL_STATUS_SUCCESS || checkInstParam() != NARL_STATUS_SUCCESS)
        return NARL_STATUS_CORE_ERR_NO_HBAS;
    return NARL_STATUS_SUCCESS;
}

uint32_t cl_driver_version() {
    APP_TRACE_ENTERING();
    // Looks up slot 0 directly instead of reading -I, so the answer does not depend on the stored
    // index.
    const hbaEntry_t *entry = HBA_getHBAByInst(0);
    if (entry == nullptr) {
        APP_TRACE(900, "Unable to provide driver version\n");
        return NARL_STATUS_CORE_ERR_NO_HBAS;
    }
    const auto version = core::fixedFieldText(entry->PortalInfo.DriverVersion);
    // An empty version field prints the same line as a missing port; only the status tells the two
    // apart.
    if (version.text[0] == '\0') {
        APP_TRACE(900, "Unable to provide driver version\n");
        return NARL_STATUS_CORE_ERR_NO_DRIVER_FOUND;
    }
    APP_TRACE(TRACE_RESULT, "%s\n", version.text);
    return NARL_STATUS_SUCCESS;
}

namespace {

// Does not test the entry for null: it relies on forPortOrAll, which calls it for filled slots
// only.
uint32_t showModelAndPort(uint32_t inst) {
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    APP_TRACE(TRACE_RESULT, "Instance %d: %s (Port %d)\n", entry->tableInst,
              core::fixedFieldText(entry->modelName).text, static_cast<int>(entry->hbaPort));
    return NARL_STATUS_SUCCESS;
}

// Needs a filled slot, as showModelAndPort does.
uint32_t showModel(uint32_t inst) {
    APP_TRACE(TRACE_RESULT, "%s\n", core::fixedFieldText(HBA_getHBAByInst(inst)->modelName).text);
    return NARL_STATUS_SUCCESS;
}

}  // namespace

uint32_t cl_modelip() {
    APP_TRACE_ENTERING();
    return forPortOrAll(showModelAndPort);
}

// At most one word, the optional port, is accepted. The port is examined first, so with a bad port
// and too many words the status of cl_OptHba is the one returned.
uint32_t cl_model_params(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    const uint32_t status = cl_OptHba(count, words);
    if (status != NARL_STATUS_SUCCESS) return status;
    if (count > 1) {
        APP_TRACE(TRACE_RESULT, "Invalid input. Too many parameters specified.\n");
        return NARL_STATUS_CORE_ERR_INV;
    }
    return NARL_STATUS_SUCCESS;
}

uint32_t cl_model() {
    APP_TRACE_ENTERING();
    uint32_t inst = 0;
    // forPortOrAll would refuse an empty slot too, but without a message; testing here lets the
    // user see how to find the valid ports.
    if (givenPort(&inst) && HBA_getHBAByInst(inst) == nullptr) {
        APP_TRACE(TRACE_RESULT,
                  "The specified HBA was invalid. Use -i option to see available ports.\n");
        return NARL_STATUS_CORE_ERR_HBAINV;
    }
    return forPortOrAll(showModel);
}

uint32_t cl_DisplayACBSupport() {
    APP_TRACE_ENTERING();
    if (checkInstParam() != NARL_STATUS_SUCCESS) {
        APP_TRACE(TRACE_ERROR, "No HBA Instance specified.\n\n");
        return NARL_STATUS_CORE_ERR_HBAINV;
    }
    // Read only after the check has succeeded: the check may correct the index, and it ensures
    // that the entry given to acbSupported is not null.
    const uint32_t inst = portIndexOrNone();
    if (acbSupported(HBA_getHBAByInst(inst)))
        APP_TRACE(TRACE_RESULT, "ACB is supported for port instance %d\n", static_cast<int>(inst));
    else
        APP_TRACE(TRACE_RESULT, "ACB is NOT supported for port instance %d\n",
                  static_cast<int>(inst));
    return NARL_STATUS_SUCCESS;
}

// Any failure of the display is returned as an invalid port, whatever its own status was.
uint32_t cl_displayVPD() {
    APP_TRACE_ENTERING();
    // The display ends with the step pause itself.
    if (HBAFW_ShowVPDByInst(portIndexOrNone()) != NARL_STATUS_SUCCESS)
        return NARL_STATUS_CORE_ERR_HBAINV;
    return NARL_STATUS_SUCCESS;
}

uint32_t cl_DispLinkConfig() {
    APP_TRACE_ENTERING();
    return HBA_dispConfigPortInfoForHBA(HBA_getHBAByInst(portIndexOrNone()));
}

namespace {

// Several bits may be set; the lowest known one decides the text. 0x6 gives " Login" because 0x2
// is tested before 0x4, and 0x10 alone gives " Unknown".
const char *fwStateText(uint16_t state) {
    if (state == 0) return " Ready";
    if ((state & 0x1) != 0) return " Config Wait";
    if ((state & 0x2) != 0) return " Login";
    if ((state & 0x4) != 0) return " Error";
    if ((state & 0x8) != 0) return " DHCP in Progress";
    return " Unknown";
}

// The order of the tests matters, and 0x4 is tested for being clear. Thus 0x2 gives " Enabled"
// whatever else is set, 0 gives " DHCP In Progress", 0xC gives " Lease Expired" and 0x4 alone
// gives " Unknown".
const char *dhcpStateText(uint16_t state) {
    if ((state & 0x2) != 0) return " Enabled";
    if ((state & 0x4) == 0) return " DHCP In Progress";
    if ((state & 0x8) != 0) return " Lease Expired";
    return " Unknown";
}

// Only a value of exactly 0 is shown as down. Other bits do not disturb 0x10, so 0x30 is still "
// Link Up", while 0x20 is " Unknown".
const char *linkStatusText(uint16_t status) {
    if (status == 0) return " Link Down";
    if ((status & 0x10) != 0) return " Link Up";
    return " Unknown";
}

}  // namespace

uint32_t cl_displayPortReadyByInst(uint32_t inst) {
    APP_TRACE_ENTERING();
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    XRMGT_FW_STATE state;
    // Cleared first so that a field the library does not fill prints as 0 instead of stack
    // contents.
    std::memset(&state, 0, sizeof state);
    const XRMGT_STATUS rc = XRGetHbaFWStateProps(entry->device, &state);
    APP_TRACE(TRACE_ENTRY, "inst %d Call XRGetHbaFWStateProps ret=0x%x\n", static_cast<int>(inst),
              static_cast<unsigned>(rc));
    // The library's code goes to the trace only; the caller gets the general XRM failure, which
    // also ends a run over all ports.
    if (rc != XRMGT_NONE) {
        APP_TRACE(TRACE_ERROR, "XRGetHbaFWStateProps return code = 0x%x\n",
                  static_cast<unsigned>(rc));
        return NARL_STATUS_CORE_ERR_XRMFAIL;
    }
    // Any non-zero state counts as not ready, yet the command still returns success: the status
    // tells whether the state could be read, not whether the port is ready.
    if (state.State == 0)
        APP_TRACE(TRACE_RESULT, "=== inst %d Port ready\n", static_cast<int>(inst));
    else
        APP_TRACE(TRACE_RESULT, "=== inst %d Port NOT ready\n", static_cast<int>(inst));
    APP_TRACE(TRACE_RESULT, "State                     =0x%x %s\n", state.State,
              fwStateText(state.State));
    APP_TRACE(TRACE_RESULT, "dhcpState                 =0x%x %s\n", state.dhcpState,
              dhcpStateText(state.dhcpState));
    APP_TRACE(TRACE_RESULT, "linkStatus                =0x%x %s\n", state.linkStatus,
              linkStatusText(state.linkStatus));
    APP_TRACE(TRACE_RESULT, "flowControlDuplexLinkSpeed=0x%x\n", state.flowControlDuplexLinkSpeed);
    // Copied bytewise because the field need not be aligned or typed as a 32-bit number; it must
    // hold at least four bytes.
    uint32_t reserved = 0;
    std::memcpy(&reserved, state.Reserved, sizeof reserved);
    APP_TRACE(TRACE_RESULT, "Reserved                  =0x%x\n", reserved);
    return NARL_STATUS_SUCCESS;
}

uint32_t cl_is_port_ready() {
    APP_TRACE_ENTERING();
    return forPortOrAll(cl_displayPortReadyByInst);
}

namespace {

// A calendar time as local time in the form the boot-time lines use; empty
// when the value is no time the C library can convert.
std::string localTimeText(uint64_t seconds) {
    const auto when = static_cast<std::time_t>(seconds);
    // Converting back and comparing catches a value too large for time_t, and the sign test
    // catches one that wrapped: with a 64-bit time_t, 0xFFFFFFFFFFFFFFFF becomes -1 and gives an
    // empty text.
    if (when < 0 || static_cast<uint64_t>(when) != seconds) return "";
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) return "";
    char text[64];
    const size_t length = std::strftime(text, sizeof text, "%a %b %d, %Y %I:%M:%S %p", &local);
    // strftime returns 0 and leaves the buffer undefined when the text does not fit; ending the
    // text at length turns that case into an empty string.
    text[length] = '\0';
    return text;
}

}  // namespace

uint32_t cl_displayBootTimeByInst(uint32_t inst) {
    APP_TRACE_ENTERING();
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    const int instNo = static_cast<int>(inst);
    // Lacking ACB support is reported as success, so that a run over all ports goes on to the next
    // slot.
    if (!acbSupported(entry)) {
        APP_TRACE(TRACE_RESULT,
                  "inst %d Unable to tetermine BOOT time for this HBA (no ACB support)\n", instNo);
        return NARL_STATUS_SUCCESS;
    }
    XRMGT_BOOT_TIME bootTime;
    std::memset(&bootTime, 0, sizeof bootTime);
    const XRMGT_STATUS xrmrc = XRGetFWBootTime(entry->device, &bootTime);
    const uint32_t rc = xrmrc == XRMGT_NONE ? NARL_STATUS_SUCCESS : NARL_STATUS_CORE_ERR_XRMFAIL;
    APP_TRACE(TRACE_ENTRY, "inst %d Call XRGetFWBootTime xrmrc=0x%x (rc=0x%x)\n", instNo,
              static_cast<unsigned>(xrmrc), static_cast<unsigned>(rc));
    if (xrmrc != XRMGT_NONE) {
        APP_TRACE(TRACE_ERROR, "inst %d XRGetFWBootTime return code = 0x%x\n", instNo,
                  static_cast<unsigned>(xrmrc));
        return rc;
    }
    const uint64_t bootSeconds = bootTime.Seconds;
    // The date part stays empty when the boot time cannot be converted; the elapsed time is still
    // worked out from the raw seconds.
    APP_TRACE(TRACE_RESULT, "inst %d BOOTTIME: %s\n", instNo, localTimeText(bootSeconds).c_str());

    // A boot time after now (the host clock was set back) is no elapsed
    // time: it is traced and shown as 0 seconds rather than as the
    // wrapped-around unsigned value.
    const int64_t elapsed =
        static_cast<int64_t>(OSSGetTime()) - static_cast<int64_t>(bootSeconds);
    if (elapsed < 0)
        APP_TRACE(TRACE_WARNING, "inst %d Suspected elapsed time: %ld\n", instNo,
                  static_cast<long>(elapsed));
    const uint64_t shown = elapsed < 0 ? 0 : static_cast<uint64_t>(elapsed);

    // Large enough for the extremes: an 11-character instance and a 20-digit second count make 70
    // characters.
    char line[96];
    std::snprintf(line, sizeof line, "inst %d Elapsed %" PRIu64 " second(s) since boottime",
                  instNo, shown);
    std::string text = line;
    char inWords[MEVO_CORE_SECONDS_TEXT_SIZE];
    mevo_CoreSecondsToText(shown, inWords);
    // The readable form is added in parentheses only when there is one, which avoids an empty
    // pair.
    if (inWords[0] != '\0') text += std::string(" (") + inWords + ")";
    char now[64];
    mevo_CoreGetDateText(now, sizeof now);
    APP_TRACE(TRACE_RESULT, "%s as of %s\n", text.c_str(), now);
    return NARL_STATUS_SUCCESS;
}

uint32_t cl_discplay_boottime() {
    APP_TRACE_ENTERING();
    return forPortOrAll(cl_displayBootTimeByInst);
}

uint32_t cl_mytest() {
    APP_TRACE_ENTERING();
    // The lambda gives param_noop the shape forPortOrAll expects and drops the slot number. What
    // remains is the port test: an empty slot or a system without ports still yields an error.
    return forPortOrAll([](uint32_t) -> uint32_t { return param_noop(); });
}

// ---- Settings -------------------------------------------------------------

uint32_t cl_LinkConfiguration() {
    APP_TRACE_ENTERING();
    const uint32_t inst = portIndexOrNone();
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    const PortValuesScope values;

    // Auto-negotiation: 1 on, 2 off when given here; otherwise as the port
    // has it (1 on, 0 off).
    uint32_t mode = 0;
    // An option that is given goes into the table row and from there straight into the image, so
    // that the speed chosen below is applied after it.
    uint32_t given = 0;
    if (optionNumber(PT_AUTONEG, &given)) {
        mode = given == PARAM_VALUE_ON ? PARAM_VALUE_ON : PARAM_VALUE_OFF;
        setPortParam(PAR_Auto_neg_Link_Speed, mode == PARAM_VALUE_ON ? "on" : "off");
        AUTONEGtoIFW(entry, nullptr);
    } else {
        // An existing "off" is kept as 0, not 2, so that the tests below can tell it from an "off"
        // given in this request.
        mode = getAUTONEG(entry, nullptr) != 0 ? 1 : 0;
    }

    // A fixed speed only when auto-negotiation was turned off here on a
    // copper port. A port that already runs at a fixed speed keeps it when
    // only its flow control is changed (every speed without negotiation is
    // no setting an adapter takes). Otherwise the negotiated setting.
    if (mode == PARAM_VALUE_OFF && entry->PortalInfo.Type == 1) {
        // The speed option counts only in this branch. 100 stores "1" and 10 stores "2"; a missing
        // or different text leaves the row empty. On a port of another type, mode 2 falls to the
        // next branch and stores "5".
        const char *speed = optionText(PT_LNKSPD);
        if (speed != nullptr && std::strcmp(speed, "100") == 0)
            setPortParam(PAR_Link_Speed, "1");
        else if (speed != nullptr && std::strcmp(speed, "10") == 0)
            setPortParam(PAR_Link_Speed, "2");
    } else if (mode != 0) {
        setPortParam(PAR_Link_Speed, "5");
    }
    // Without a speed value the port keeps its own.
    Link_SpeedtoIFW(entry, nullptr);

    // Without the flow option neither the row nor the image is touched.
    uint32_t flow = 0;
    if (optionNumber(PT_FLOW, &flow)) {
        setPortParam(PAR_Duplex_Full, flow == PARAM_VALUE_ON ? "on" : "off");
        Duplex_FulltoIFW(entry, nullptr);
    }
    // No ParamsToIFW is needed here, since the calls above have already moved the single rows into
    // the image.
    return HBA_SaveHBASettings(inst);
}

uint32_t cl_netconf() {
    APP_TRACE_ENTERING();
    const uint32_t inst = portIndexOrNone();
    // Ports that support IPv6 are refused here and served by cl_netconf6, which makes the opposite
    // test.
    if (HBA_isIPv6Supported(inst) != 0) return NARL_STATUS_CORE_ERR_NOT_SUPPORTED;
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    const PortValuesScope values;

    // These are starting values: DHCP stays on when no address is given, and is overwritten with
    // "off" further down when one is.
    if (acbSupported(entry)) {
        setPortParam(PAR_ENABLE_7320IPV4, "on");
        setPortParam(PAR_TCP_DHCP, "on");
    }
    const struct {
        uint32_t option;
        uint32_t row;
    } addresses[] = {
        {PT_IP, PAR_IP_Address},
        {PT_IPNM, PAR_IP_Subnet_Mask},
        {PT_IPGW, PAR_IP_Gateway},
    };
    // Each address is optional, and one is enough to count as a fixed configuration. A refused
    // text returns before applyAndSave, so neither the image nor the saved settings change.
    bool anyAddress = false;
    for (const auto &address : addresses) {
        const char *text = optionText(address.option);
        if (text == nullptr) continue;
        anyAddress = true;
        const uint32_t status = setPortParam(address.row, text);
        if (status != NARL_STATUS_SUCCESS) return status;
    }
    if (anyAddress) {
        // A fixed address: DHCP, and the directory agent it would name, off.
        setPortParam(PAR_TCP_DHCP, "off");
        // The bit is read from the image as it stands before this request's values are applied,
        // which happens only in applyAndSave.
        if (entry->IFW != nullptr &&
            (entry->IFW->IFW_image.DeviceInfo.TCPOptions & hbafw::TCPO_SLP_DA_VIA_DHCP) != 0) {
            setPortParam(PAR_TCP_SLP_DA_Via_DHCP, "off");
            setPortParam(PAR_TCP_SLP_Use_DA, "off");
        }
    }
    return applyAndSave(inst);
}

uint32_t cl_netconf6() {
    APP_TRACE_ENTERING();
    const uint32_t inst = portIndexOrNone();
    if (HBA_isIPv6Supported(inst) == 0) return NARL_STATUS_CORE_ERR_NOT_SUPPORTED;

    // Only the presence of a value counts here, also for the on/off switches. All combinations are
    // judged before the table is touched, so an ambiguous request changes nothing.
    const bool ip = optionIsSet(PT_IP) != 0;
    const bool netmask = optionIsSet(PT_IPNM) != 0;
    const bool gateway = optionIsSet(PT_IPGW) != 0;
    const bool v4Dhcp = optionIsSet(PT_IPV4DHCP) != 0;
    const bool disable4 = optionIsSet(PT_DISN4) != 0;
    const bool linkLocal = optionIsSet(PT_IPLL) != 0;
    const bool linkLocalAuto = optionIsSet(PT_IPLLA) != 0;
    const bool routable0 = optionIsSet(PT_IPR0) != 0;
    const bool routable1 = optionIsSet(PT_IPR1) != 0;
    const bool routableAuto = optionIsSet(PT_IPR01A) != 0;
    const bool router = optionIsSet(PT_IPRR) != 0;
    const bool routerAuto = optionIsSet(PT_IPRRA) != 0;
    const bool disable6 = optionIsSet(PT_DISN6) != 0;

    const bool staticV4 = ip || netmask || gateway;
    const bool anyV4 = staticV4 || v4Dhcp || disable4;
    const bool otherV6 =
        linkLocal || linkLocalAuto || routable0 || routable1 || routableAuto || router || routerAuto;
    const bool anyV6 = otherV6 || disable6;

    if (!anyV4 && !anyV6) {
        APP_TRACE(TRACE_RESULT, "Ambiguous. At least one switch has to be present\n");
        return NARL_STATUS_CORE_ERR_INV;
    }
    if (v4Dhcp && staticV4) {
        APP_TRACE(TRACE_RESULT,
                  "Ambiguous. Switch IPV4DHCP and (IPADDR,IPNM,IPGW) are exclusive\n");
        return NARL_STATUS_CORE_ERR_INV;
    }
    // Only a warning: the precedence itself comes from testing disable4 first when the rows are
    // set. IPV4DHCP together with IPADDR has already been refused above, even with DISN4 present.
    if (disable4 && (staticV4 || v4Dhcp)) {
        APP_TRACE(TRACE_WARNING,
                  "Warning: Switch DISN4  will take precedence over (IPADDR,IPNM,IPGW,IPV4DHCP)\n");
    }
    if (linkLocal && linkLocalAuto) {
        APP_TRACE(TRACE_RESULT, "Ambiguous. Switch IPLL and IPLLA are exclusive\n");
        return NARL_STATUS_CORE_ERR_INV;
    }
    if (routableAuto && (routable0 || routable1)) {
        APP_TRACE(TRACE_RESULT, "Ambiguous. Switch IPR01A and (IPR0,IPR1) are exclusive\n");
        return NARL_STATUS_CORE_ERR_INV;
    }
    if (router && routerAuto) {
        APP_TRACE(TRACE_RESULT, "Ambiguous. Switch IPRR and IPRRA are exclusive\n");
        return NARL_STATUS_CORE_ERR_INV;
    }
    // As with DISN4, exclusive pairs such as IPLL with IPLLA are refused before this point; DISN6
    // does not excuse them.
    if (disable6 && otherV6) {
        APP_TRACE(TRACE_WARNING,
                  "Warning: Switch DISN6  will take precedence over other IPv6 switches\n");
    }

    const PortValuesScope values;
    uint32_t status = NARL_STATUS_SUCCESS;
    // Each setter in turn; the first refusal ends the command.
    auto set = [&status](uint32_t row, const char *text) {
        // After a refusal the remaining calls do nothing, so status keeps the first error and can
        // be tested once at the end.
        if (status == NARL_STATUS_SUCCESS) status = setPortParam(row, text);
    };

    // Without any IPv4 switch none of these rows is set. For IPADDR plus IPR0 the rows become:
    // IPv4 on, DHCP off, the address; then IPv6 on, routable auto off, routable address 0.
    if (disable4) {
        set(PAR_ENABLE_IPV4, "off");
    } else if (v4Dhcp) {
        set(PAR_ENABLE_IPV4, "on");
        set(PAR_TCP_DHCP, "on");
    } else if (staticV4) {
        set(PAR_ENABLE_IPV4, "on");
        set(PAR_TCP_DHCP, "off");
        if (ip) set(PAR_IP_Address, optionText(PT_IP));
        if (netmask) set(PAR_IP_Subnet_Mask, optionText(PT_IPNM));
        if (gateway) set(PAR_IP_Gateway, optionText(PT_IPGW));
    }

    if (disable6) {
        set(PAR_ENABLE_IPV6, "off");
    } else if (otherV6) {
        set(PAR_ENABLE_IPV6, "on");
        // The automatic and the fixed form cannot both be present here. A fixed address also turns
        // its automatic setting off, and a group without a switch gets no value.
        if (linkLocalAuto) {
            set(PAR_LOC_LINK_AUTO, "on");
        } else if (linkLocal) {
            set(PAR_LOC_LINK_AUTO, "off");
            set(PAR_IPv6_Addr_Local_link, optionText(PT_IPLL));
        }
        if (routableAuto) {
            set(PAR_ROUTABLE_AUTO, "on");
        } else if (routable0 || routable1) {
            set(PAR_ROUTABLE_AUTO, "off");
            // One routable address may be given without the other; only the given one is set.
            if (routable0) set(PAR_IPv6_Addr_Routable0, optionText(PT_IPR0));
            if (routable1) set(PAR_IPv6_Addr_Routable1, optionText(PT_IPR1));
        }
        // With automatic routers the default router is also set to "::", the unspecified IPv6
        // address, so that no fixed one remains.
        if (routerAuto) {
            set(PAR_LDROUTER_AUTO, "on");
            set(PAR_Default_IPv6_Router, "::");
        } else if (router) {
            set(PAR_LDROUTER_AUTO, "off");
            set(PAR_Default_IPv6_Router, optionText(PT_IPRR));
        }
    }
    // Up to here only table rows have been filled; a refusal leaves the image and the saved
    // settings as they were.
    if (status != NARL_STATUS_SUCCESS) return status;
    return applyAndSave(inst);
}

// Fills the DHCP row alone; address options given with the request are not read.
uint32_t cl_ipdhcp() {
    APP_TRACE_ENTERING();
    const uint32_t inst = portIndexOrNone();
    const PortValuesScope values;
    const uint32_t status = setPortParam(PAR_TCP_DHCP, "on");
    if (status != NARL_STATUS_SUCCESS) return status;
    return applyAndSave(inst);
}

// Accepted without any effect: the request succeeds and no setting is read or changed.
uint32_t cl_dnsdhcp_obsolete() { return NARL_STATUS_SUCCESS; }

uint32_t cl_slp_obsolete() { return NARL_STATUS_SUCCESS; }
