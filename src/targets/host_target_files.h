// The two host files that carry a port's host-kept target lists across runs
// (host_target_lists.h): sendTargets.cfg (the host send targets) and
// discoTargets.cfg (the discovered-target list), both in the program
// folder. Each holds one section per port, keyed by the port's MAC address
// ("MAC.xx-xx-xx-xx-xx-xx"), so that the ports of every adapter share one
// file; rewriting a port's section leaves the other ports' lines as they
// were, in place.
//
// A rewrite never leaves a damaged file: the new text is written to a
// temporary file in the same folder, checked, and renamed over the file in
// one step; on any failure the old file stays and the rewrite reports
// NARL_STATUS_CORE_ERR_WRITE_FAILED. The readers take each line whole
// (a record line with an IPv6 address and a long iSCSI name is longer than
// 255 characters) and refuse a damaged line on its own, with a message.
#ifndef NARL_TARGETS_HOST_TARGET_FILES_H
#define NARL_TARGETS_HOST_TARGET_FILES_H

#include <cstddef>
#include <cstdint>

#include "xrm/xrm.h"

struct hbaEntry_t;

inline constexpr const char HBATGT_SEND_TARGETS_FILE[] = "sendTargets.cfg";
inline constexpr const char HBATGT_DISCO_TARGETS_FILE[] = "discoTargets.cfg";

// Rewrites entry's section of sendTargets.cfg from its host send targets:
// 0, or NARL_STATUS_CORE_ERR_WRITE_FAILED (the old file kept).
uint32_t saveSendTargetByHBA(hbaEntry_t *entry);
// Rewrites entry's section of discoTargets.cfg from its discovered list;
// *leftOut (when given) becomes 1 when records were left out as duplicates,
// else 0. 0, or NARL_STATUS_CORE_ERR_WRITE_FAILED (the old file kept).
uint32_t saveDiscoTargetByHBA(hbaEntry_t *entry, int *leftOut);
// Appends entry's section of sendTargets.cfg to its host send targets.
void set_send_target_info(hbaEntry_t *entry);
// Replaces entry's discovered list by its section of discoTargets.cfg.
void set_disco_target_info(hbaEntry_t *entry);
// Rewrites both files (send targets first); the first failure's status.
uint32_t HBATGT_saveHostFiles(hbaEntry_t *entry);
// Rewrites discoTargets.cfg and reads entry's discovered list back from it;
// the rewrite's status (the list is read back only after a good rewrite).
uint32_t HBATGT_saveAndReloadDiscoTargets(hbaEntry_t *entry);
// The address text of the files: IPv6 (type word not 0) as eight full
// groups of four lower-case hex digits, IPv4 as "%d.%d.%d.%d" of the first
// four bytes. text holds size bytes (64 are always enough).
void hbaTgtDisco_addrToStr(const XRMGT_IP_ADDR *address, char *text, size_t size);

#endif  // NARL_TARGETS_HOST_TARGET_FILES_H
