// Chip ids of the adapter families that the firmware gates tell apart: the
// model numbers of the first-generation (7300), 7320 and 7330 chips and the
// PCI device ids of the later K7Q family. They come from the one family
// table shared with the management library (xrm/xrm_families.h).
#ifndef NARL_OS_CHIP_IDS_H
#define NARL_OS_CHIP_IDS_H

#include <cstdint>

#include "xrm/xrm_families.h"

inline constexpr uint32_t ossChipModel7300 = XRM_MODEL_7300;
inline constexpr uint32_t ossChipModel7320 = XRM_MODEL_7320;
inline constexpr uint32_t ossChipModel7330 = XRM_MODEL_7330;

// True for a chip of the K7Q family.
constexpr bool ossIsK7QChip(uint32_t chipId) { return xrm::families::isK7QChip(chipId); }

#endif  // NARL_OS_CHIP_IDS_H
