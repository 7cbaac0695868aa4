// The port model's places for the targets layer's work (see the header).
#include "hba/port_content_hooks.h"

namespace {

// Keeps process-wide places where a higher layer installs its functions, and hands them out again
// without calling them. Each is null until installed, so users must test before a call. A later
// installation replaces the earlier one.
HBA_TargetLoader targetLoader = nullptr;
HBA_ChapLoader chapLoader = nullptr;
HBA_TargetSaveHooks targetSaveHooks;
HBA_PortListReleaser portListReleaser = nullptr;

}  // namespace

void HBA_setTargetLoader(HBA_TargetLoader loader) { targetLoader = loader; }

HBA_TargetLoader HBA_targetLoader() { return targetLoader; }

void HBA_setChapLoader(HBA_ChapLoader loader) { chapLoader = loader; }

HBA_ChapLoader HBA_chapLoader() { return chapLoader; }

// The struct is copied, so the caller's own need not outlive the call.
void HBA_setTargetSaveHooks(const HBA_TargetSaveHooks &hooks) { targetSaveHooks = hooks; }

const HBA_TargetSaveHooks &HBA_targetSaveHooks() { return targetSaveHooks; }

void HBA_setPortListReleaser(HBA_PortListReleaser releaser) { portListReleaser = releaser; }

HBA_PortListReleaser HBA_portListReleaser() { return portListReleaser; }
