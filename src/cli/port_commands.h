// The port and adapter commands: what the system knows about adapters and
// ports (-i, -c, -ch, -pinfo, -dv, -model, -modelip, -acb, -vpd, -lcd, -isready,
// -btime),
// the reset (-b), and the network and link settings of a port (-netconf,
// -netconf6, -ipdhcp, -lc), with the obsolete switches kept for old
// scripts (-dnsdhcp_obsolete, -slp_obsolete) and the per-port test hook
// -mytest.
//
// Exec functions take the port from the -I option that the params function
// stored; without one, the commands that allow it work on every filled
// slot in order and stop at the first non-zero status. Output goes through
// the print routine at level 0 unless said otherwise.
//
// The setting commands change only the values of this request: the port
// parameter values they store are released on every path, so that nothing
// reaches a later request or another port.
#ifndef NARL_CLI_PORT_COMMANDS_H
#define NARL_CLI_PORT_COMMANDS_H

#include <cstdint>

// ---- Displays -------------------------------------------------------------

// -b: resets the port's adapter. 113 without a valid port.
uint32_t cl_BOOTHBA();
// -c: the whole settings display of the port, or of every port.
uint32_t cl_HBACFG();
// -i: the adapter list, or the list entry of the port; then the step pause.
uint32_t cl_HBAINFO();
// -ch: the adapter-wide parameters of the port, or of every port.
uint32_t cl_GETHBACFG();
// -pinfo: adapter screen, active link settings and network settings of
// the port. Always 0.
uint32_t cl_pinfo();
uint32_t cl_pinfo_implementation(uint32_t inst);
// -pinfo's params: the port is required.
uint32_t cl_pinfo_params(uint32_t count, char **words);
// -dv: the driver version of port 0, whatever the words say. 172 without
// port 0, 173 when the port reports no version.
uint32_t cl_driver_version_params(uint32_t count, char **words);
uint32_t cl_driver_version();
// -modelip: "Instance %d: %s (Port %d)" for the port or every port.
uint32_t cl_modelip();
// -model: the model name of the port or of every port. At most one word.
uint32_t cl_model_params(uint32_t count, char **words);
uint32_t cl_model();
// -acb: whether the port writes its settings as an ACB.
uint32_t cl_DisplayACBSupport();
// -vpd: the vital product data of the port, then the step pause. 113 when
// the display fails.
uint32_t cl_displayVPD();
// -lcd: the configured link settings of the port.
uint32_t cl_DispLinkConfig();
// -isready: the firmware state of the port or of every port.
uint32_t cl_is_port_ready();
// One port's firmware state: 113 for an empty slot, 102 when the adapter
// cannot report it.
uint32_t cl_displayPortReadyByInst(uint32_t inst);
// -btime: when the firmware of the port, or of every port, last started.
uint32_t cl_discplay_boottime();
// One port's boot time and the time elapsed since: 113 for an empty slot,
// a note and 0 for a port without ACB support, 102 when the adapter cannot
// report it.
uint32_t cl_displayBootTimeByInst(uint32_t inst);
// -mytest: the per-port test hook (does nothing) for the port or every port.
uint32_t cl_mytest();

// ---- Settings -------------------------------------------------------------

// -lc: auto-negotiation (-AUTONEG), link speed (-LNKSPD) and flow control
// (-FLOW) of the port, then the save. 103 for an empty slot.
uint32_t cl_LinkConfiguration();
// -netconf: IPv4 settings of a port without IPv6 support (-IP, -IPNM,
// -IPGW; none of them: DHCP). 131 for a port with IPv6 support.
uint32_t cl_netconf();
// -netconf6: IPv4 and IPv6 settings of a port with IPv6 support. 131 for
// a port without it, 100 for no switch or for switches that exclude each
// other.
uint32_t cl_netconf6();
// -ipdhcp: turns DHCP on for the port's IPv4 address.
uint32_t cl_ipdhcp();
// -dnsdhcp_obsolete, -slp_obsolete: accepted for old scripts; nothing
// beyond the port check of their params function. 0.
uint32_t cl_dnsdhcp_obsolete();
uint32_t cl_slp_obsolete();

#endif  // NARL_CLI_PORT_COMMANDS_H
