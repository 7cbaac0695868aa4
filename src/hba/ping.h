// Ping from a port: echo requests sent through the management library, one
// line per attempt. The wait between attempts goes through the OS layer's
// sleep, so that tests see it without waiting.
#ifndef NARL_HBA_PING_H
#define NARL_HBA_PING_H

#include <cstdint>

// Milliseconds between two echo requests of one ping.
constexpr uint32_t HBA_PING_INTERVAL_MS = 500;

// Sends count echo requests of packetSize data bytes to the 16 address bytes
// addr16 (addrType XRMGT_IPV4_TYPE or XRMGT_IPV6_TYPE) from slot inst and
// prints "Ping to <addrText> successful (k of count)." or "... failed ..."
// for each; nothing when count is below 1. The library refuses addresses
// that name no single host. Always 0.
uint32_t HBA_Ping(uint32_t inst, const char *addrText, const uint8_t *addr16, uint16_t addrType,
                  int32_t count, uint16_t packetSize, uint32_t option);

#endif  // NARL_HBA_PING_H
