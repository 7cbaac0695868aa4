// Process-wide start-up state: program folder, the alias-changed mark, and
// the first start-up step main_init. The session modes are
// core/session_modes.h.
#ifndef NARL_CORE_STARTUP_STATE_H
#define NARL_CORE_STARTUP_STATE_H

#include <cstddef>
#include <cstdint>

int main_init();

// Size of the program-folder buffer (at most 260 characters and the NUL).
constexpr size_t TAVEX_PATH_SIZE = 261;

// Stores the folder of the running program's executable.
int set_tavex_path();
// The program folder, or "." when it is empty.
const char *get_tavex_path();

void setHbaAliasChanged(uint32_t value);
uint32_t getHbaAliasChanged();

// Names of the IPv6 address states 0 to 6; "Unknown" for any other number.
const char *get_ipv6_addr_state_name(uint32_t state);

// The text shown after an IPv6 address: " (%s, 0x%x)" with the state's name
// and number. When the address is suppressed and its state is not Valid (5),
// the text is empty and 1 is returned; otherwise 0. No buffer: 1.
int format_ipv6_state_text(uint32_t state, int suppressed, char *out, size_t outSize);

struct hbaEntry_t;

// The state text of a port's IPv6 link-local, first and second routable
// address, as format_ipv6_state_text writes it. The link-local text is
// suppressed by bit 0x0001 of DeviceInfo.IPv6Options, the routable ones by
// bit 0x0002 of IPv6AddOptions. 0 when a text was written; 1 (and an empty
// out) for no port or a suppressed address; 1 for no out.
int get_ipv6_ll_state_text(const hbaEntry_t *hba, char *out, size_t outSize);
int get_ipv6_addr0_state_text(const hbaEntry_t *hba, char *out, size_t outSize);
int get_ipv6_addr1_state_text(const hbaEntry_t *hba, char *out, size_t outSize);

#endif  // NARL_CORE_STARTUP_STATE_H
