// Process-wide start-up state kept by core: the program folder and the
// alias-changed mark, and the texts shown after an IPv6 address. The
// start-up step that resets them with the rest of the process lives in the
// library's life cycle (narl/startup_steps.h).
#ifndef NARL_CORE_STARTUP_STATE_H
#define NARL_CORE_STARTUP_STATE_H

#include <cstddef>
#include <cstdint>

// Size of the program-folder buffer (at most 260 characters and the NUL).
constexpr size_t TAVEX_PATH_SIZE = 261;

// Stores the folder of the running program's executable.
int set_tavex_path();
// Forgets the stored folder.
void clear_tavex_path();
// The program folder, or "." when it is empty.
const char *get_tavex_path();
// 1 when the last set_tavex_path found a program folder too long for the
// buffer: the folder is then empty, and the files beside the program
// (tavex.cfg) cannot be named; they count as missing, never as the
// current folder's.
int tavex_path_too_long();

void setHbaAliasChanged(uint32_t value);
uint32_t getHbaAliasChanged();

// Names of the IPv6 address states 0 to 6; "Unknown" for any other number.
const char *get_ipv6_addr_state_name(uint32_t state);

// The text shown after an IPv6 address: " (%s, 0x%x)" with the state's name
// and number. When the address is suppressed and its state is not Valid (5),
// the text is empty and 1 is returned; otherwise 0. No buffer: 1.
int format_ipv6_state_text(uint32_t state, int suppressed, char *out, size_t outSize);

#endif  // NARL_CORE_STARTUP_STATE_H
