#include "cli/main_menu_screens.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "cli/usage_help.h"
#include "core/core_utils.h"
#include "core/fixed_field.h"
#include "core/startup_state.h"
#include "core/trace.h"
#include "hba/info_screens.h"
#include "hba/initfw_image.h"
#include "hba/ip_address_text.h"
#include "hba/port_table.h"
#include "narl/library_state.h"
#include "os/os_services.h"
#include "xrm/xrm.h"
#include "xrm/xrm_families.h"

namespace {

constexpr const char kDashes[] = "-------------------------------------------------------------\n";
constexpr const char kNotAvailable[] = "Not Available";
constexpr const char kSourceNotValid[] = "Source Address Not Valid";
constexpr const char kPrivileged[] = "Privileged; Adapter setup allowed";
constexpr const char kNotPrivileged[] = "Non Privileged; Adapter setup not allowed";

// The portal's link state word while the link is up.
constexpr uint16_t kLinkUp = 16;
// Longest iSCSI name shown (the RFC 3720 limit of the adapter's name field).
constexpr size_t kNameChars = 223;
// Longest port alias shown.
constexpr size_t kAliasChars = 31;
// Size of the management library's version text.
constexpr size_t kLibraryVersionSize = 128;

template <size_t W>
void copyText(char (&out)[W], const char *text) {
    std::snprintf(out, W, "%s", text);
}

// The texts of the banner.
struct HeaderTexts {
    char model[HBA_MODEL_NAME_SIZE + 1];
    char ipv4[IPV4_ADDR_STR_SIZE + sizeof " (Not Active)"];
    char linkLocal[IP_ADDR_STR_SIZE];
    char routable0[IP_ADDR_STR_SIZE];
    char routable1[IP_ADDR_STR_SIZE];
    char link[16];
    char iscsiName[kNameChars + 1];
    char alias[kAliasChars + 1];
};

// An IPv6 routable address, or "Source Address Not Valid" while its
// automatic configuration is on and it is not valid yet.
void routableText(bool automatic, uint8_t state, const XRMGT_IP_ADDR &address,
                  char (&out)[IP_ADDR_STR_SIZE]) {
    if (automatic && state != hbafw::ADDR_STATE_VALID)
        copyText(out, kSourceNotValid);
    else
        IPaddToStr(address.IPAddress, out, IP_PROTO_V6);
}

HeaderTexts collectTexts(const hbaEntry_t *entry) {
    HeaderTexts t{};
    if (entry == nullptr || entry->IFW == nullptr) {
        copyText(t.ipv4, kNotAvailable);
        copyText(t.link, kNotAvailable);
        copyText(t.iscsiName, kNotAvailable);
        copyText(t.alias, kNotAvailable);
        return t;
    }
    const INITFW &image = entry->IFW->IFW_image;
    // The IPv6 generation shows a DHCP address only once it is valid.
    const bool later = xrm::families::isIPv6GenerationModel(entry->hbaModel);
    core::fixedFieldToText(t.model, entry->modelName, HBA_MODEL_NAME_SIZE);
    core::fixedFieldToText(t.iscsiName, image.iSCSIName, kNameChars);
    core::fixedFieldToText(t.alias, image.Alias, kAliasChars);

    APP_TRACE(900, "IPv4 address state: %u\n", static_cast<unsigned>(image.IPv4AddrState));
    const bool ipv4Valid = image.IPv4AddrState == hbafw::ADDR_STATE_VALID;
    const bool dhcp = (image.DeviceInfo.TCPOptions & hbafw::TCPO_DHCP) != 0;
    if (later && dhcp && !ipv4Valid) {
        copyText(t.ipv4, kSourceNotValid);
    } else {
        char dotted[IPV4_ADDR_STR_SIZE] = {};
        IPv4addToStr(image.IPAddr.IPAddress, dotted);
        std::snprintf(t.ipv4, sizeof t.ipv4, "%s%s", dotted, ipv4Valid ? "" : " (Not Active)");
    }

    if (later) {
        const bool linkLocalAuto = (image.IPv6AddOptions & hbafw::IPV6AO_LOC_LINK_AUTO) != 0;
        const bool routableAuto = (image.IPv6AddOptions & hbafw::IPV6AO_ROUTABLE_AUTO) != 0;
        if (linkLocalAuto && image.IPv6LinkLocalAddrState != hbafw::ADDR_STATE_VALID)
            copyText(t.linkLocal, kSourceNotValid);
        else
            buildLLAddress(&image, t.linkLocal, nullptr);
        routableText(routableAuto, image.IPv6Address0State, image.IPv6Address0, t.routable0);
        routableText(routableAuto, image.IPv6Address1State, image.IPv6Address1, t.routable1);
    }
    copyText(t.link, entry->PortalInfo.linkStatus == kLinkUp ? "Up" : "Down");
    return t;
}

// One IPv6 line: label and address, the state text when there is one, and
// the line feed.
void printIPv6Line(const char *label, const char *address, const hbaEntry_t *entry,
                   int (*stateText)(const hbaEntry_t *, char *, size_t)) {
    APP_TRACE(TRACE_RESULT, "%s: %s", label, address);
    char state[64] = {};
    if (stateText(entry, state, sizeof state) == 0) APP_TRACE_RAW(TRACE_RESULT, "%s", state);
    APP_TRACE_RAW(TRACE_RESULT, "\n");
}

}  // namespace

void MAIN_DisplayMenuHeader() {
    hbaEntry_t *entry = HBA_getCurrentHBA();
    const HeaderTexts t = collectTexts(entry);

    APP_TRACE(TRACE_RESULT, "%s", kDashes);
    APP_TRACE(TRACE_RESULT, "Program Version: %s", get_program_version());
    APP_TRACE_RAW(TRACE_RESULT, " ");
    if (entry != nullptr) {
        char driver[sizeof entry->PortalInfo.DriverVersion + 1] = {};
        core::fixedFieldToText(driver, entry->PortalInfo.DriverVersion);
        APP_TRACE_RAW(TRACE_RESULT, "Driver Version: %s", driver);
    }
    APP_TRACE_RAW(TRACE_RESULT, " IC: %x\n", static_cast<unsigned>(CORE_THIS_BUILD));
    if (entry != nullptr) HBA_dispPortTypeFWVersion(entry, "", 1);

    char hbaAlias[sizeof(HBALEVELPARAMS::Alias) + 1] = {};
    if (entry != nullptr && entry->hbaParms != nullptr) {
        const HBALEVELPARAMS &params = entry->hbaParms->hbaParms;
        core::fixedFieldToText(hbaAlias, params.Alias);
    }
    APP_TRACE(TRACE_RESULT, "Current HBA/Port Information: HBA Alias: %s\n", hbaAlias);
    if (entry != nullptr) {
        APP_TRACE(TRACE_RESULT, "HBA: %d Port: %d HBA Port Index: %d HBA Model: %s\n",
                  static_cast<int>(entry->hbaNumber), static_cast<int>(entry->hbaPort),
                  entry->tableInst + 1, t.model);
    } else {
        APP_TRACE(TRACE_RESULT, "HBA/Port Information: Not Available\n");
    }

    const uint32_t slot = entry != nullptr ? static_cast<uint32_t>(entry->tableInst) : 0;
    const bool ipv4Off = entry != nullptr && HBA_isIPv4Enabled(slot) == 0;
    if (!(entry != nullptr && HBA_isIPv6Supported(slot) != 0 && ipv4Off))
        APP_TRACE(TRACE_RESULT, "IP Address: %s    Link: %s \n", t.ipv4, t.link);

    if (entry != nullptr && xrm::families::isIPv6GenerationModel(entry->hbaModel)) {
        if (ipv4Off) APP_TRACE(TRACE_RESULT, "IPv4 Protocol is currently disabled.\n");
        if (entry->IFW == nullptr ||
            (entry->IFW->IFW_image.DeviceInfo.IPv6Options & hbafw::IPV6O_ENABLE_IPV6) == 0) {
            APP_TRACE(TRACE_RESULT, "IPv6 Protocol is currently disabled.\n");
        } else {
            printIPv6Line("IPv6 Link Local Address", t.linkLocal, entry, get_ipv6_ll_state_text);
            printIPv6Line("IPv6 Routable Address 0", t.routable0, entry,
                          get_ipv6_addr0_state_text);
            printIPv6Line("IPv6 Routable Address 1", t.routable1, entry,
                          get_ipv6_addr1_state_text);
        }
    }
    APP_TRACE(TRACE_RESULT, "Port iSCSI Name: %s \n", t.iscsiName);
    APP_TRACE(TRACE_RESULT, "Port iSCSI Alias: %s \n", t.alias);
    APP_TRACE(TRACE_RESULT, "%s", kDashes);
}

uint32_t MAIN_DisplayGeneralSystemInfo() {
    APP_TRACE_ENTERING();
    OSSHostInfo_t host{};
    OSSGetHostInfo(&host);
    APP_TRACE_RAW(TRACE_RESULT, "\n");
    APP_TRACE(TRACE_RESULT, "Host Name   : %.127s\n", host.hostName);
    APP_TRACE(TRACE_RESULT, "Host Version: %.127s\n", host.hostVersion);
    APP_TRACE(TRACE_RESULT, "Host Type   : %.127s\n", host.hostType);
    APP_TRACE(TRACE_RESULT, "User Type   : %s\n",
              OSSIsUserAdmin() == 1 ? kPrivileged : kNotPrivileged);
    APP_TRACE_RAW(TRACE_RESULT, "\n");
    hbascreens::stepPause();
    return 0;
}

uint32_t MAIN_DisplayProgramVersion() {
    APP_TRACE_ENTERING();
    APP_TRACE(TRACE_RESULT, "Lumacrest iSCSI HBA CLI\n");
    APP_TRACE(TRACE_RESULT, "Program Version : %.127s\n", get_program_version());
    char version[kLibraryVersionSize] = {};
    const XRMGT_STATUS status = XRGetVersioniSCSI(version, sizeof version);
    APP_TRACE(TRACE_ENTRY, "Call XRGetVersioniSCSI ret=0x%x (rc=0x%x)\n",
              static_cast<unsigned>(status), static_cast<unsigned>(status));
    if (status != XRMGT_NONE) version[0] = '\0';
    version[sizeof version - 1] = '\0';
    APP_TRACE(TRACE_RESULT, "iXRMAPI : %s\n", version);
    hbascreens::stepPause();
    return 0;
}
