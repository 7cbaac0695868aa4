// The port's IP settings dialogues: the console screens that ask for a
// port's IPv4 and IPv6 network settings, one setting at a time, and apply
// the answers to the port's firmware image (changes stay pending in hbaIFW_t
// until HBA_SaveHBASettings). The network menu's "Configure IP Settings"
// runs them.
//
// Every answer is stored in a row of the port parameter table HBAParam
// (hba/hba_param_table.h) and applied with ParamsToIFW. A dialogue starts
// with no row holding a value and releases every value on every way out, so
// that only what it asked is applied, nothing typed for one port reaches
// another, and a refused answer or the end of input applies nothing at all.
// An empty answer keeps the setting; the on/off settings that steer the
// dialogue are then stored as the image holds them, and the apply step
// still runs.
//
// Statuses (include/narl/narl.h names): 0; 100 (CORE_ERR_INV) no port, a
// refused answer or the end of input; the statuses of the value formatting,
// of loading the port's image and of ParamsToIFW.
#ifndef NARL_SETTINGS_IP_DIALOGUES_H
#define NARL_SETTINGS_IP_DIALOGUES_H

#include <cstdint>

#include "framework/param_table.h"

// One IP prompt: prints "<label> [<current value>] :" with the row's value
// formatted from image, reads an answer of up to 255 characters and stores
// it through the row's set and check slots. 0 for an accepted answer and
// for an empty one (the row is then left without a value); 100 at end of
// input; 100 after "HBA parameter value <answer> invalid for <name>." for a
// refused or over-long answer (the row is left without a value); the
// formatting status when the current value cannot be shown.
uint32_t HBAFW_ReadIPParam(uint32_t row, paramEntry_t *table, void *image, const char *label,
                           const char *name);

// The IPv4 dialogue of slot inst: IPv4 on or off (IPv6-capable ports), DHCP
// on or off and, with DHCP off, the static address, mask and gateway.
uint32_t HBAFW_IPv4SetByInstance(uint32_t inst);
// The same for the current port.
uint32_t HBAFW_IPv4SetCurrent();
// The IPv6 dialogue of the current port: IPv6 on or off, then the link-local
// address, the routable addresses and the default router, each either
// obtained automatically or given.
uint32_t HBAFW_IPv6NetworkSet();
// "Configure IP Settings": the IPv4 dialogue; on a port with IPv6 support,
// when that returned 0, the IPv6 dialogue.
uint32_t HBAFW_IPSet();

#endif  // NARL_SETTINGS_IP_DIALOGUES_H
