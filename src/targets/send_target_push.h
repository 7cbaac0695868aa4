// The push of a port's host send targets: each host record marked modified
// (new, or marked for rediscovery) is sent to the adapter, which runs a
// SendTargets discovery at its portal; the answer becomes the record's node
// of the port's discovered-target list (host_target_lists.h), and the host
// files are rewritten. The adapter keeps nothing of a host send target, so
// the push runs as the last step of every target save of the port.
#ifndef NARL_TARGETS_SEND_TARGET_PUSH_H
#define NARL_TARGETS_SEND_TARGET_PUSH_H

#include <cstdint>

struct hbaEntry_t;

// Pushes entry's marked host records in list order. A record answered with
// no target is done (its mark cleared, its old node dropped) and the walk
// goes on. An answer larger than the buffer is asked again once with a
// buffer of the size the adapter named. 0; 103 without an entry; 161 while
// configuration switch 14 suppresses send targets (traced only); 101 no
// memory; 122 when a push fails ("Saving the Send Target Failed."); the
// host files' rewrite status when that fails.
uint32_t hbaTgtDisco_saveSendTargets(hbaEntry_t *entry);

#endif  // NARL_TARGETS_SEND_TARGET_PUSH_H
