// The send-target and discovered-target commands of the command line:
// adding, listing, rediscovering and removing a port's send targets
// (-stadd, -stdsp, -strd, -strem, -strema) and listing, logging in,
// duplicating and removing its discovered targets (-dtdsp, -dtdspa, -dtli,
// -dtlia, -dtdupp, -dtdupd, -dtrem, -dtrema).
//
// The params functions store the port in -I, a send target's or discovered
// target's number (as the lists show it) in -TGT, a new send target's
// address in -IP and in the TGT_TargetIPAddress target row, its CHAP entry
// number in -CE and its BIDI choice in the TGTBCA row. The work belongs to
// the targets layer (send_targets.h, discovered_targets.h), which reads -IP,
// -CE and -TGT through the option source installed at start-up; the exec
// functions write every change through to the host files
// (host_target_files.h) and to the adapter, and pass their failures up.
// A refused request leaves no target row value behind.
#ifndef NARL_CLI_DISCOVERY_COMMANDS_H
#define NARL_CLI_DISCOVERY_COMMANDS_H

#include <cstdint>

// -stadd port address [chap [on/off]]: 103 without words, 100 without an
// address or beyond 4 words; the address, CHAP entry number and BIDI choice
// are checked.
uint32_t cl_add_send_target_params(uint32_t count, char **words);
// Adds the host send target and pushes it: 0 with "Successfully added a send
// target."; else "Failed to add a send target." and the status. A CHAP entry
// number that matches no entry of the port is refused with 129 and nothing
// is added. 103 for an empty slot.
uint32_t cl_add_send_target();
// -stdsp port: the port's send targets.
uint32_t cl_display_send_targets();
// -strem port instance / -strd port instance / -dtrem, -dtli, -dtdupp,
// -dtdupd port instance: exactly 2 words (103 without any, 100 otherwise).
uint32_t cl_rem_send_target_params(uint32_t count, char **words);
uint32_t cl_redisco_target_params(uint32_t count, char **words);
uint32_t cl_disco_target_params(uint32_t count, char **words);
// -strem: removes send target number -TGT.
uint32_t cl_rem_send_target();
// -strema port: removes every host send target and rewrites the file.
uint32_t cl_rem_all_send_targets();
// -strd: rediscovers through send target number -TGT and pushes it.
uint32_t cl_redisco_target();
// -dtdsp port / -dtdspa port: the discovered targets; all targets.
uint32_t cl_display_disco_targets();
uint32_t cl_display_all_disco_targets();
// -dtrem: removes discovered target number -TGT.
uint32_t cl_rem_disco_target();
// -dtrema port: empties the port's discovered list and rewrites the file:
// 0, or the rewrite's failure.
uint32_t cl_rem_all_disco_targets();
// -dtli: logs in discovered target number -TGT and saves the targets; the
// first failure.
uint32_t cl_login_disco_target();
// -dtlia port: logs in every discovered target and saves; 0 for an empty
// slot.
uint32_t cl_login_all_disco_targets();
// -dtdupp: duplicates persistent target ID -TGT into the discovered list;
// -dtdupd: duplicates discovered target number -TGT.
uint32_t cl_dup_persistent_target();
uint32_t cl_dup_disco_target();

#endif  // NARL_CLI_DISCOVERY_COMMANDS_H
