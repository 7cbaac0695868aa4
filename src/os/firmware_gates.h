// Dotted firmware-version compare and the minimum-version gates of the
// adapter families.
//
// The gates say whether a port's firmware is too old for an operation; they
// tell the families apart by the chip ids of chip_ids.h. Pure functions: no
// system call, no state.
#ifndef NARL_OS_FIRMWARE_GATES_H
#define NARL_OS_FIRMWARE_GATES_H

#include <cstdint>

// Dotted version compare: 1 when version ("major.minor.sub.build", missing
// fields count as 0) is older than the four numbers given, or NULL; else 0.
int OSSIsFwVersionOlder(const char *version, int major, int minor, int sub, int build);

// Minimum-version gates of the adapter families. chipId is the port's model
// value (the adapter chip's PCI device id).
int OSSIsFirstGenFwBelow1_1(const char *version, uint32_t chipId);
int OSSIsFwBelow2_1_2(const char *version);
int OSSBootcodeFwTooOld(int major, int minor, uint32_t chipId);
int OSSFwDeniesBootcodeUpdate(const char *version, uint32_t chipId);
int OSSFwDeniesBootTgtEdit(const char *version, uint32_t chipId);

#endif  // NARL_OS_FIRMWARE_GATES_H
