#include "cli/main_menu_screens.h"

#include <cstddef>
#include <cstdio>
#include <optional>

#include "cli/port_header.h"
#include "cli/usage_help.h"
#include "core/core_utils.h"
#include "core/os_report_trace.h"
#include "core/program_version.h"
#include "core/trace.h"
#include "hba/info_screens.h"
#include "hba/ip_address_text.h"
#include "hba/port_table.h"
#include "narl/narl.h"
#include "os/host_facts.h"
#include "xrm/xrm.h"

namespace {

constexpr const char kNotAvailable[] = "Not Available";
constexpr const char kPrivileged[] = "Privileged; Adapter setup allowed";
constexpr const char kNotPrivileged[] = "Non Privileged; Adapter setup not allowed";

// Longest iSCSI name shown (the RFC 3720 limit of the adapter's name field).
constexpr int kNameChars = 223;
// Longest port alias shown.
constexpr int kAliasChars = 31;
// Size of the management library's version text.
constexpr size_t kLibraryVersionSize = 128;

// The array size is deduced from the argument, so it cannot disagree with the buffer. Longer text
// is cut and still ends in a null.
template <size_t W>
void copyText(char (&out)[W], const char *text) {
    std::snprintf(out, W, "%s", text);
}

// The banner's texts of a port header. Without a port, or without its
// firmware settings, the image's texts say "Not Available".
struct BannerTexts {
    // The pointers lead to constants or into the PortHeader, so that header must outlive this
    // struct; only the IPv4 text has its own storage, because it is composed. Its size is the
    // dotted address plus 14 bytes for " (Not Active)" with its null.
    const char *model = "";
    char ipv4[IPV4_ADDR_STR_SIZE + sizeof " (Not Active)"] = {};
    const char *link = kNotAvailable;
    const char *iscsiName = kNotAvailable;
    const char *alias = kNotAvailable;
};

BannerTexts bannerTexts(const PortHeader *header) {
    BannerTexts t{};
    if (header == nullptr || !header->hasImage) {
        copyText(t.ipv4, kNotAvailable);
        return t;
    }
    t.model = header->model.text;
    t.iscsiName = header->iscsiName.text;
    t.alias = header->portAlias.text;
    // Tested first: while DHCP is pending there is no address worth formatting, so the valid flag
    // is not consulted.
    if (header->ipv4DhcpPending) {
        copyText(t.ipv4, kAddressNotValidYet);
    } else {
        char dotted[IPV4_ADDR_STR_SIZE] = {};
        IPv4addToStr(header->ipv4Address.IPAddress, dotted);
        std::snprintf(t.ipv4, sizeof t.ipv4, "%s%s", dotted,
                      header->ipv4Valid ? "" : " (Not Active)");
    }
    t.link = header->linkUp ? "Up" : "Down";
    return t;
}

// One IPv6 line: label and address ("Source Address Not Valid" while its
// automatic configuration is on and it is not valid yet), the state text
// when there is one, and the line feed.
void printIPv6Line(const char *label, const PortHeaderIPv6 &address) {
    char text[IP_ADDR_STR_SIZE] = {};
    if (address.notValidYet)
        copyText(text, kAddressNotValidYet);
    else
        IPaddToStr(address.address, text, IP_PROTO_V6);
    // One screen line is built from up to three outputs, so the line feed waits until the state
    // text has been added.
    APP_TRACE(TRACE_RESULT, "%s: %s", label, text);
    if (address.stateText[0] != '\0') APP_TRACE_RAW(TRACE_RESULT, "%s", address.stateText);
    APP_TRACE_RAW(TRACE_RESULT, "\n");
}

}  // namespace

void MAIN_DisplayMenuHeader() {
    hbaEntry_t *entry = HBA_getCurrentHBA();
    std::optional<PortHeader> header;
    if (entry != nullptr) {
        // Read once for the whole banner, so its lines describe the same state of the port. The
        // optional lives to the end of the function, which the text pointers taken below depend
        // on.
        header = readPortHeader(*entry);
        if (header->hasImage)
            APP_TRACE(900, "IPv4 address state: %u\n", static_cast<unsigned>(header->ipv4State));
    }
    const BannerTexts t = bannerTexts(header ? &*header : nullptr);

    APP_TRACE(TRACE_RESULT, "%s", kPortHeaderRule);
    APP_TRACE(TRACE_RESULT, "Program Version: %s", kProgramVersionText);
    APP_TRACE_RAW(TRACE_RESULT, " ");
    if (header) APP_TRACE_RAW(TRACE_RESULT, "Driver Version: %s", header->driverVersion.text);
    APP_TRACE_RAW(TRACE_RESULT, " IC: %x\n", static_cast<unsigned>(CORE_THIS_BUILD));
    if (entry != nullptr) HBA_dispPortTypeFWVersion(entry, "", 1);

    APP_TRACE(TRACE_RESULT, "Current HBA/Port Information: HBA Alias: %s\n",
              header ? header->adapterAlias.text : "");
    if (header) {
        // The instance counts from 0 and is shown from 1: instance 0 appears as index 1.
        APP_TRACE(TRACE_RESULT, "HBA: %d Port: %d HBA Port Index: %d HBA Model: %s\n",
                  static_cast<int>(header->hbaNumber), static_cast<int>(header->portNumber),
                  static_cast<int>(header->portInstance) + 1, t.model);
    } else {
        APP_TRACE(TRACE_RESULT, "HBA/Port Information: Not Available\n");
    }

    // A port that may use IPv6 and has IPv4 off shows no IPv4 line.
    const bool ipv4Off = header && !header->ipv4Enabled;
    // Left out only if there is a port, it supports IPv6 and its IPv4 is off. A port without IPv6
    // support keeps the line even with IPv4 off. With no port the first test already decides, so
    // no instance is read from an empty header and "Not Available" is shown.
    if (!(header && HBA_isIPv6Supported(header->portInstance) != 0 && ipv4Off))
        APP_TRACE(TRACE_RESULT, "IP Address: %s    Link: %s \n", t.ipv4, t.link);

    if (header && header->laterFamily) {
        if (ipv4Off) APP_TRACE(TRACE_RESULT, "IPv4 Protocol is currently disabled.\n");
        if (!header->ipv6Enabled) {
            APP_TRACE(TRACE_RESULT, "IPv6 Protocol is currently disabled.\n");
        } else {
            printIPv6Line("IPv6 Link Local Address", header->linkLocal);
            printIPv6Line("IPv6 Routable Address 0", header->routable0);
            printIPv6Line("IPv6 Routable Address 1", header->routable1);
        }
    }
    // The precision limits how much is read as well as printed, so a longer name is cut at 223
    // characters and the alias below at 31.
    APP_TRACE(TRACE_RESULT, "Port iSCSI Name: %.*s \n", kNameChars, t.iscsiName);
    APP_TRACE(TRACE_RESULT, "Port iSCSI Alias: %.*s \n", kAliasChars, t.alias);
    APP_TRACE(TRACE_RESULT, "%s", kPortHeaderRule);
}

uint32_t MAIN_DisplayGeneralSystemInfo() {
    APP_TRACE_ENTERING();
    // Cleared first, so a fact that could not be obtained prints as an empty text.
    OSSHostInfo_t host{};
    getTracedHostInfo(&host);
    APP_TRACE_RAW(TRACE_RESULT, "\n");
    APP_TRACE(TRACE_RESULT, "Host Name   : %.127s\n", host.hostName);
    APP_TRACE(TRACE_RESULT, "Host Version: %.127s\n", host.hostVersion);
    APP_TRACE(TRACE_RESULT, "Host Type   : %.127s\n", host.hostType);
    // Only the exact value 1 counts as privileged; any other result is shown as not privileged.
    APP_TRACE(TRACE_RESULT, "User Type   : %s\n",
              OSSIsUserAdmin() == 1 ? kPrivileged : kNotPrivileged);
    APP_TRACE_RAW(TRACE_RESULT, "\n");
    hbascreens::stepPause();
    return NARL_STATUS_SUCCESS;
}

uint32_t MAIN_DisplayProgramVersion() {
    APP_TRACE_ENTERING();
    APP_TRACE(TRACE_RESULT, "Lumacrest iSCSI HBA CLI\n");
    APP_TRACE(TRACE_RESULT, "Program Version : %.127s\n", kProgramVersionText);
    char version[kLibraryVersionSize] = {};
    const XRMGT_STATUS status = XRGetVersioniSCSI(version, sizeof version);
    APP_TRACE(TRACE_ENTRY, "Call XRGetVersioniSCSI ret=0x%x (rc=0x%x)\n",
              static_cast<unsigned>(status), static_cast<unsigned>(status));
    // A failed call may have left partial text, so it is emptied and the line shows no version.
    if (status != XRMGT_NONE) version[0] = '\0';
    // Guards against a text that fills all 128 bytes: its last byte gives way to the null and 127
    // characters remain.
    version[sizeof version - 1] = '\0';
    APP_TRACE(TRACE_RESULT, "iXRMAPI : %s\n", version);
    hbascreens::stepPause();
    return NARL_STATUS_SUCCESS;
}
