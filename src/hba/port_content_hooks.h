// The port model's places for what the layers above it keep per port.
//
// Discovery, the refresh and the port save (discovery.cpp, save_reset.cpp)
// load a port's targets and CHAP table, ask whether target changes are pending, log the
// targets out before the address block is rewritten and save them. That
// work belongs to the targets layer, which this layer may not call: the
// targets layer installs its functions here at start-up
// (targets/port_model_hooks.h, called by narl_Initialize). Until it does, a
// port has no targets and no CHAP entries: nothing is loaded, nothing is pending, nothing is
// written.
#ifndef NARL_HBA_PORT_CONTENT_HOOKS_H
#define NARL_HBA_PORT_CONTENT_HOOKS_H

#include <cstdint>

#include "xrm/xrm.h"

struct hbaEntry_t;

// (Re)loads port slot inst's target table: mode 'r' the running entries,
// 'f' those in flash. A status.
using HBA_TargetLoader = uint32_t (*)(uint32_t inst, char mode);

// (Re)loads port slot inst's CHAP table; a status (XRMGT_CHAP_NOT_UPDATED:
// loaded, in the old layout).
using HBA_ChapLoader = uint32_t (*)(uint32_t inst);

struct HBA_TargetSaveHooks {
    // 1 when target (or CHAP) changes of the port are pending, else 0.
    int (*checkChanges)(uint32_t inst) = nullptr;
    // Logs every target of the port out before its address block is
    // rewritten; a status.
    uint32_t (*logoutAll)(hbaEntry_t *entry, XRMGT_HANDLE device) = nullptr;
    // Writes the port's pending target changes to the adapter; a status.
    uint32_t (*saveToFlash)(uint32_t inst) = nullptr;
};

// Releases the host-kept lists a port entry owns (its send targets and
// discovered targets) when the entry is freed.
using HBA_PortListReleaser = void (*)(hbaEntry_t *entry);

void HBA_setTargetLoader(HBA_TargetLoader loader);
// The installed loader; nullptr when none is.
HBA_TargetLoader HBA_targetLoader();

void HBA_setChapLoader(HBA_ChapLoader loader);
// The installed loader; nullptr when none is.
HBA_ChapLoader HBA_chapLoader();

void HBA_setTargetSaveHooks(const HBA_TargetSaveHooks &hooks);
// The installed hooks; every member nullptr when none are.
const HBA_TargetSaveHooks &HBA_targetSaveHooks();

void HBA_setPortListReleaser(HBA_PortListReleaser releaser);
// The installed releaser; nullptr when none is.
HBA_PortListReleaser HBA_portListReleaser();

#endif  // NARL_HBA_PORT_CONTENT_HOOKS_H
