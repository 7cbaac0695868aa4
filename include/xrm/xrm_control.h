// Control interface of the management library for tests (C++ only, in the
// static archive xrm_internal; libxrm.so does not export it).
//
// A test chooses its own state folder and host description here instead of
// through XRM_STATE_DIR and XRM_HOST_FILE, and injects faults. Changing the
// host or the state folder restarts the library: open handles, injected
// faults and the library trace are dropped, and the next call starts from
// the new configuration.
#ifndef XRM_XRM_CONTROL_H
#define XRM_XRM_CONTROL_H

#include <string>

#include "xrm/xrm.h"

namespace xrm::control {

// Forgets the library's process state (as if the process started anew);
// the choices below stay.
void restart();

// Host description: a file, a JSON text, or the built-in host.
void useHostFile(const std::string &path);
void useHostText(const std::string &json);
void useBuiltInHost();
// The state folder (created with mode 0700 when missing).
void useStateDir(const std::string &dir);
// Drops every choice above: the environment serves again.
void useEnvironment();

// The state file of the current configuration.
std::string stateFilePath();

// Makes call (an XR function name, or "*" for every call) fail for instance
// (-1: any) with status for count calls (-1: every call) after letting skip
// calls through.
void injectFault(const std::string &call, int instance, XRMGT_STATUS status, int count = 1,
                 int skip = 0);
void clearFaults();

// Reports the stored CHAP table of port instance in the old layout again:
// XRGetCHAPTableMod answers XRMGT_CHAP_NOT_UPDATED until the next
// XRSetCHAPTableEntry, as for a port described with "chapLayout": "old". A
// test writes entries and targets through the normal calls first and then
// marks the layout, to build an old-layout table that has entries.
// XRMGT_NONE, XRMGT_DEV_NOT_FOUND for an unknown instance, or the store's
// status.
XRMGT_STATUS markChapLayoutOld(uint32_t instance);

}  // namespace xrm::control

#endif  // XRM_XRM_CONTROL_H
