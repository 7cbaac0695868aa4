// Dotted firmware-version compare and the minimum-version gates.
#include "os/firmware_gates.h"

#include <climits>

#include "os/chip_ids.h"
#include "os/version_text.h"

namespace {

// The four fields of a dotted version text (missing ones 0), each held to
// the range of int.
void parseVersion(const char *text, long fields[4]) {
    const OSSVersionFields_t version = OSSReadVersionText(text);
    for (int i = 0; i < OSS_VERSION_FIELD_COUNT; ++i) {
        const long value = version.field[i];
        // long can be wider than int, while the reference numbers arrive as int, so an oversized
        // field is pinned to INT_MAX and still compares as newer than or equal to them.
        fields[i] = value > INT_MAX ? INT_MAX : (value < INT_MIN ? INT_MIN : value);
    }
}

}  // namespace

int OSSIsFwVersionOlder(const char *version, int major, int minor, int sub, int build) {
    if (version == nullptr) {
        return 1;
    }
    long fields[4];
    parseVersion(version, fields);
    const long reference[4] = {major, minor, sub, build};
    for (int i = 0; i < 4; ++i) {
        if (fields[i] != reference[i]) {
            return fields[i] < reference[i] ? 1 : 0;
        }
    }
    return 0;
}

int OSSIsFirstGenFwBelow1_1(const char *version, uint32_t chipId) {
    if (chipId != ossChipModel7300) {
        return 0;
    }
    if (version == nullptr) {
        return 1;
    }
    long fields[4];
    parseVersion(version, fields);
    return (fields[0] < 1 || (fields[0] == 1 && fields[1] <= 0)) ? 1 : 0;
}

int OSSIsFwBelow2_1_2(const char *version) {
    return OSSIsFwVersionOlder(version, 2, 1, 2, 0);
}

// On the 7300, 1.5 is too old and 1.6 is not. Chips without a rule here pass, unlike in the two
// OSSFwDenies gates below, which refuse an unrecognised chip.
int OSSBootcodeFwTooOld(int major, int minor, uint32_t chipId) {
    if (chipId == ossChipModel7300) {
        return (major < 1 || (major == 1 && minor < 6)) ? 1 : 0;
    }
    if (chipId == ossChipModel7320) {
        return major < 1 ? 1 : 0;
    }
    return 0;
}

int OSSFwDeniesBootcodeUpdate(const char *version, uint32_t chipId) {
    if (chipId == ossChipModel7300) {
        return OSSIsFwVersionOlder(version, 1, 0, 0, 6);
    }
    if (chipId == ossChipModel7320) {
        return OSSIsFwVersionOlder(version, 1, 0, 0, 0);
    }
    // No version is consulted from here on: the chip model alone decides, even when version is
    // null.
    return xrm::families::isIPv6GenerationModel(chipId) ? 0 : 1;
}

int OSSFwDeniesBootTgtEdit(const char *version, uint32_t chipId) {
    if (chipId == ossChipModel7300) {
        return OSSIsFwVersionOlder(version, 1, 0, 0, 9);
    }
    if (chipId == ossChipModel7320) {
        return OSSIsFwVersionOlder(version, 1, 0, 0, 0);
    }
    return xrm::families::isIPv6GenerationModel(chipId) ? 0 : 1;
}
