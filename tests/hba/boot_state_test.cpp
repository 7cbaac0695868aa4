// Boot from SAN through a port, read from the port's boot-code record: the
// flag bits of a boot code without DHCP boot settings, the mode byte of one
// with them, and the boot-enabled byte.
#include "hba/boot_state.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "hba/port_table.h"
#include "xrm/xrm_families.h"

namespace {

struct BootCase {
    const char *name;
    uint32_t model;
    uint8_t valid;   // BootcodeValid
    uint8_t major;   // boot-code version
    uint8_t minor;
    uint16_t flags;
    uint8_t bootEnable;
    int iscsi;       // hbaBootcode_IsEnabled_iSCSI
    int enabled;     // hbaBootcode_IsEnabled
};

TEST(BootState, FollowsTheBootCodeRecordOfThePort) {
    const BootCase cases[] = {
        // The first generation has no DHCP boot settings: bit 0x08 on, 0x02 off.
        {"enabled flag", XRM_MODEL_7300, 1, 2, 0, 0x0008, 0, 1, 1},
        {"disabled flag wins", XRM_MODEL_7300, 3, 2, 0, 0x000A, 0, 0, 0},
        {"mode byte alone", XRM_MODEL_7300, 2, 2, 0, 0x0100, 0, 0, 0},
        // From boot code 1.04 on a later chip the mode byte decides.
        {"mode byte", XRM_MODEL_7330, 1, 1, 4, 0x0100, 0, 1, 1},
        {"flags without mode", XRM_MODEL_7330, 1, 1, 4, 0x0008, 0, 0, 0},
        {"older boot code", XRM_MODEL_7330, 1, 1, 3, 0x0008, 0, 1, 1},
        {"7320 boot code 1.04", XRM_MODEL_7320, 3, 1, 4, 0x0108, 0, 1, 1},
        // Without a boot code only the boot-enabled byte counts.
        {"no boot code", XRM_MODEL_7300, 0, 2, 0, 0x0008, 0, 0, 0},
        {"unknown boot code", XRM_MODEL_7300, 4, 2, 0, 0x0008, 0, 0, 0},
        {"boot-enabled byte", XRM_MODEL_7300, 0, 0, 0, 0, 1, 0, 1},
        {"byte and flag", XRM_MODEL_7330, 1, 1, 4, 0x0100, 1, 1, 1},
    };
    for (const BootCase &c : cases) {
        SCOPED_TRACE(c.name);
        hbaEntry_t entry{};
        entry.hbaModel = c.model;
        BOOTCODEDATA &boot = entry.BootcodeInfo.BootcodeData;
        boot.BootcodeValid = c.valid;
        boot.MajorVer = c.major;
        boot.MinorVer = c.minor;
        boot.Flags = c.flags;
        boot.BootEnable = c.bootEnable;
        EXPECT_EQ(hbaBootcode_IsEnabled_iSCSI(&entry), c.iscsi);
        EXPECT_EQ(hbaBootcode_IsEnabled(&entry), c.enabled);
    }
    EXPECT_EQ(hbaBootcode_IsEnabled_iSCSI(nullptr), 0);
    EXPECT_EQ(hbaBootcode_IsEnabled(nullptr), 0);
}

}  // namespace
