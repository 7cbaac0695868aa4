// The state texts shown after a port's IPv6 addresses in the port displays.
// They read the port's firmware image, which is why they live with the port
// model; the naming and formatting of a state is core's
// (core/startup_state.h: format_ipv6_state_text).
#ifndef NARL_HBA_IPV6_STATE_TEXT_H
#define NARL_HBA_IPV6_STATE_TEXT_H

#include <cstddef>

struct hbaEntry_t;

// The state text of a port's IPv6 link-local, first and second routable
// address, as format_ipv6_state_text writes it. The link-local text is
// suppressed by bit 0x0001 of DeviceInfo.IPv6Options, the routable ones by
// bit 0x0002 of IPv6AddOptions. 0 when a text was written; 1 (and an empty
// out) for no port or a suppressed address; 1 for no out.
int get_ipv6_ll_state_text(const hbaEntry_t *hba, char *out, size_t outSize);
int get_ipv6_addr0_state_text(const hbaEntry_t *hba, char *out, size_t outSize);
int get_ipv6_addr1_state_text(const hbaEntry_t *hba, char *out, size_t outSize);

#endif  // NARL_HBA_IPV6_STATE_TEXT_H
