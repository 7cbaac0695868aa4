// The port settings dialogues: the screens that edit a port's settings in
// its firmware-settings holder (hbaIFW_t) and leave the changes pending for
// HBA_SaveHBASettings. This module owns the port's iSNS settings dialogues:
// the interactive ones (the IPv4-only dialogue and the combined IPv4 / IPv6
// one, with the entry that picks between them) and the command-line forms,
// which apply what the iSNS commands stored and save the port.
//
// Every value lives in a row of the iSNS parameter table ISNSParam
// (hba/isns_params.h) only for the length of one dialogue or command: each
// entry releases the rows' values on every way out, so nothing entered for
// one port is applied to another or by a later request. A dialogue that
// applies its rows marks the holder's isnsModified.
//
// Statuses (include/narl/narl.h names): 0; 100 (CORE_ERR_INV) invalid input,
// end of input or no port; 103 (CORE_ERR_NO_HBA) no port for the port
// default; 113 (CORE_ERR_HBAINV) no port; 174 (CORE_ERR_ISNS_NOT_SUPOORTED)
// the port offers no iSNS; 0xFFFFFFFF an answer to the address choice that
// is neither 1 nor 2; the parameter accessors' and the save's own statuses.
#ifndef NARL_SETTINGS_ISNS_SETTINGS_H
#define NARL_SETTINGS_ISNS_SETTINGS_H

#include <cstdint>

struct hbaEntry_t;

// The well-known iSNS server port.
constexpr uint16_t ISNS_DEFAULT_SERVER_PORT = 3205;
// Result of the address choice of the combined dialogue when the answer is
// neither 1 nor 2.
constexpr uint32_t ISNS_CHOICE_INVALID = 0xFFFFFFFFu;

// When no valid ISNS_PORT value is held and the port's iSNS settings name
// no server port above 0, the ISNS_PORT row becomes "3205" and so does the
// settings' server port. 1 when the default was applied, 0 when it was not
// needed (a port given or already configured is kept), 103 for NULL.
uint32_t setiSNSPortDefault(hbaEntry_t *hba);

// "iSNS Settings" of the current port: the IPv4 dialogue on a port without
// IPv6 support, else the combined dialogue; a port with both families
// disabled is refused (warnings, a key, 100).
uint32_t HBAFW_iSNSSet();
// The IPv4 dialogue of slot inst: use iSNS, server address, server port.
// 113 for an empty slot; 0 after the refusal of a port without iSNS.
uint32_t HBAFW_IPv4iSNSSetByInst(uint32_t inst);
// The combined dialogue of slot inst: use iSNS, then the server as IPv4
// (1) or IPv6 (2) address, then the server port.
uint32_t HBAFW_IPv6iSNSSetByInst(uint32_t inst);

// Command-line forms: apply the ISNSParam values the iSNS commands stored to
// slot inst's settings and save the port. The IPv4 form needs DHCP or a
// static IPv4 address on the port; the IPv6 form takes the server from the
// IPv6 address row when ISNSIPv6ON holds on, else from the IPv4 one.
uint32_t HBAFW_iSNSSeti_CL(uint32_t inst);
uint32_t HBAFW_iSNSSeti_CL_IPv6(uint32_t inst);

#endif  // NARL_SETTINGS_ISNS_SETTINGS_H
