// Readable texts for failures whose cause the bare status does not tell
// (a damaged state file, a bad host description): XRGetErrorStringiSCSI
// returns the latest such text for its status.
#ifndef XRM_STATUS_TEXTS_H
#define XRM_STATUS_TEXTS_H

#include <string>

#include "xrm/xrm.h"

namespace xrm {

void noteStatusText(XRMGT_STATUS status, const std::string &text);
// What a file that is not a regular one is, for a text: "a folder", "a
// FIFO", "a device", "a socket", else "not a regular file".
std::string nonRegularFileText(unsigned mode);
// Drops the noted text of one status (the table text serves again).
void forgetStatusText(XRMGT_STATUS status);
void clearStatusTexts();

}  // namespace xrm

#endif  // XRM_STATUS_TEXTS_H
