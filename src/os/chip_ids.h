// Chip ids of the adapter families that the firmware gates tell apart: the
// model numbers of the first-generation (7300), 7320 and 7330 chips and the
// PCI device ids of the later K7Q family. The same values form the family
// table of the management library.
#ifndef NARL_OS_CHIP_IDS_H
#define NARL_OS_CHIP_IDS_H

#include <cstdint>

inline constexpr uint32_t ossChipModel7300 = 0x7300;
inline constexpr uint32_t ossChipModel7320 = 0x7320;
inline constexpr uint32_t ossChipModel7330 = 0x7330;

inline constexpr uint32_t ossK7QChipIds[] = {0x8240, 0x8241, 0x8242};

// True for a chip of the K7Q family.
constexpr bool ossIsK7QChip(uint32_t chipId) {
    for (uint32_t id : ossK7QChipIds) {
        if (id == chipId) {
            return true;
        }
    }
    return false;
}

#endif  // NARL_OS_CHIP_IDS_H
