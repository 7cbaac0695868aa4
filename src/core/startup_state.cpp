#include "core/startup_state.h"

#include <cstdio>
#include <cstring>

#include "core/config_file.h"
#include "core/ipv6_text.h"
#include "hba/iutils.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "hba/save_reset.h"

namespace {

char tavexPath[TAVEX_PATH_SIZE] = {};
uint32_t hbaAliasChanged = 0;

constexpr uint32_t kIpv6StateValid = 5;
// Bit of DeviceInfo.IPv6Options that hides a link-local state that is not Valid.
constexpr uint16_t kLinkLocalSuppressed = 0x0001;

const char *const ipv6AddrStateNames[] = {
    "Unconfigured", "Invalid", "Acquiring", "Tentative", "Deprecated", "Valid", "Disabling",
};

}  // namespace

int main_init() {
    cfg_set_defaults();
    clear_ipv6_err_text();
    HBA_clearIFWSnapshot();
    std::memset(tavexPath, 0, sizeof(tavexPath));
    HBA_enableLibraryTrace(-1, 0);
    return 0;
}

int set_tavex_path() {
    if (iutils_get_exe_dir(tavexPath, sizeof(tavexPath)) != 0) {
        tavexPath[0] = '\0';
    }
    tavexPath[sizeof(tavexPath) - 1] = '\0';
    return 0;
}

const char *get_tavex_path() { return tavexPath[0] != '\0' ? tavexPath : "."; }

void setHbaAliasChanged(uint32_t value) { hbaAliasChanged = value; }

uint32_t getHbaAliasChanged() { return hbaAliasChanged; }

const char *get_ipv6_addr_state_name(uint32_t state) {
    if (state < sizeof(ipv6AddrStateNames) / sizeof(ipv6AddrStateNames[0])) {
        return ipv6AddrStateNames[state];
    }
    return "Unknown";
}

int format_ipv6_state_text(uint32_t state, int suppressed, char *out, size_t outSize) {
    if (out == nullptr || outSize == 0) {
        return 1;
    }
    out[0] = '\0';
    if (suppressed != 0 && state != kIpv6StateValid) {
        return 1;
    }
    std::snprintf(out, outSize, " (%s, 0x%x)", get_ipv6_addr_state_name(state), state);
    return 0;
}

namespace {

// The state text of one IPv6 address of a port: " (name, 0xN)", or nothing
// when the address is suppressed and not Valid.
int ipv6StateText(const hbaEntry_t *hba, uint8_t INITFW::*state, bool suppressed, char *out,
                  size_t outSize) {
    if (out != nullptr && outSize > 0) out[0] = '\0';
    if (hba == nullptr || hba->IFW == nullptr) return 1;
    return format_ipv6_state_text(hba->IFW->IFW_image.*state, suppressed ? 1 : 0, out, outSize);
}

}  // namespace

int get_ipv6_ll_state_text(const hbaEntry_t *hba, char *out, size_t outSize) {
    const bool suppressed =
        hba != nullptr && hba->IFW != nullptr &&
        (hba->IFW->IFW_image.DeviceInfo.IPv6Options & kLinkLocalSuppressed) != 0;
    return ipv6StateText(hba, &INITFW::IPv6LinkLocalAddrState, suppressed, out, outSize);
}

int get_ipv6_addr0_state_text(const hbaEntry_t *hba, char *out, size_t outSize) {
    const bool suppressed = hba != nullptr && hba->IFW != nullptr &&
                            (hba->IFW->IFW_image.IPv6AddOptions & hbafw::IPV6AO_ROUTABLE_AUTO) != 0;
    return ipv6StateText(hba, &INITFW::IPv6Address0State, suppressed, out, outSize);
}

int get_ipv6_addr1_state_text(const hbaEntry_t *hba, char *out, size_t outSize) {
    const bool suppressed = hba != nullptr && hba->IFW != nullptr &&
                            (hba->IFW->IFW_image.IPv6AddOptions & hbafw::IPV6AO_ROUTABLE_AUTO) != 0;
    return ipv6StateText(hba, &INITFW::IPv6Address1State, suppressed, out, outSize);
}
