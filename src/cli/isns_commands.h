// The iSNS commands of the command line: configuring a port's iSNS server
// (-isns for ports without IPv6 support, -isns6 for IPv6-capable ones) and
// showing a port's iSNS settings (-isnsinfo, -isns6info) and the record the
// adapter holds (-isnstable).
//
// The params functions check the positional words and store them: the port
// in -I (which makes it current), the server switch, address and port in the
// rows of the iSNS parameter table (hba/isns_params.h). A refused request
// leaves no iSNS row value behind. The configuring execs hand the values to
// the command-line iSNS dialogues (settings/isns_settings.h), which apply
// them, save the port and release them, so nothing reaches a later request.
// Every exec but -isnstable is refused on a driver layer without iSNS
// ("Feature not supported for this operating system version.", result 0).
#ifndef NARL_CLI_ISNS_COMMANDS_H
#define NARL_CLI_ISNS_COMMANDS_H

#include <cstdint>

// -isns port [address] [-ISNSPORT n]: 1 or 2 words (else 100); 103 for a bad
// port; 131 for an IPv6-capable port; 100 for a bad address or port. With
// an address iSNS is turned on with that server, without one it is turned
// off; the server port is -ISNSPORT or the default 3205.
uint32_t cl_isns_params(uint32_t count, char **words);
uint32_t cl_isns();
// -isns6 port [address] [-ISNSPORT n]: as -isns for IPv6-capable ports (131
// for a port without IPv6 support); the address may be IPv4 or IPv6 text.
uint32_t cl_isns6_params(uint32_t count, char **words);
uint32_t cl_isns6();
// -isnsinfo [port], -isns6info [port]: the iSNS settings of the port, or of
// every port, each under its heading; 172 when there is no port.
uint32_t cl_isns_info_params(uint32_t count, char **words);
uint32_t cl_isns6_info_params(uint32_t count, char **words);
uint32_t cl_isns_info();
uint32_t cl_isns6_info();
// -isnstable [port]: the iSNS record the adapter holds for the port, or for
// every port until one fails; 113 for an empty slot, 172 for no port.
uint32_t cl_isnstable();
// The record of slot inst, read anew from the adapter: 0, or 113 for an
// empty slot. A refused read is reported and the (cleared) record shown.
uint32_t cl_displayIsnsTableByInst(uint32_t inst);

#endif  // NARL_CLI_ISNS_COMMANDS_H
