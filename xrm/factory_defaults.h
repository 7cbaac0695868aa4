// Restoring a port's settings to the factory values of its description.
#ifndef XRM_FACTORY_DEFAULTS_H
#define XRM_FACTORY_DEFAULTS_H

#include "call_guard.h"

namespace xrm {

// Restores the groups selected by flags and the masks (XRM_RESTORE_ of
// xrm.h) into the port's flash; the caller holds a write transaction.
// withSecondMask: mask1 selects groups too (ports with ACB).
XRMGT_STATUS restoreFactoryGroups(Device &device, uint32_t flags, uint32_t mask, uint32_t mask1,
                                  bool withSecondMask);

// The image that restoring the selected groups of factory into current
// gives (exposed for the tests of the bit map).
INITFW restoredImage(const INITFW &current, const INITFW &factory, uint32_t flags, uint32_t mask,
                     uint32_t mask1, bool withSecondMask);

}  // namespace xrm

#endif  // XRM_FACTORY_DEFAULTS_H
