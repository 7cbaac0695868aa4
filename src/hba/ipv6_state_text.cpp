#include "hba/ipv6_state_text.h"

#include <cstdint>

#include "core/startup_state.h"
#include "hba/initfw_image.h"
#include "hba/port_table.h"

namespace {

// Bit of DeviceInfo.IPv6Options that hides a link-local state that is not Valid.
constexpr uint16_t kLinkLocalSuppressed = 0x0001;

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
