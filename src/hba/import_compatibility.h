// Which settings groups of a host-configuration import may move from one
// adapter model to another. The groups are letters of the import ("A"
// meaning all of "HFNITCB"); a group a target model cannot take from the
// source model is left out, and pairs of models the import knows nothing of
// are refused.
#ifndef NARL_HBA_IMPORT_COMPATIBILITY_H
#define NARL_HBA_IMPORT_COMPATIBILITY_H

#include <cstddef>
#include <cstdint>

// The letters "A" stands for, in their order.
inline constexpr char HBA_IMPORT_ALL_GROUPS[] = "HFNITCB";

// Writes into out (outSize bytes, always terminated when outSize > 0) the
// letters of groups that may move from srcModel to dstModel, in their order,
// stopping when out is full. The same model keeps groups unchanged. 0, or
// 100 for a pair that cannot be imported (out is then empty), a K7Q-family
// source included, and for no groups or no room.
uint32_t HBA_getImportableGroups(uint32_t srcModel, uint32_t dstModel, const char *groups,
                                 char *out, size_t outSize);

#endif  // NARL_HBA_IMPORT_COMPATIBILITY_H
