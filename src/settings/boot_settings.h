// Boot settings of a port: whether the adapter boots from SAN through the
// port. (The boot-settings editors and the boot-code update join this
// module with the boot configuration.)
#ifndef NARL_SETTINGS_BOOT_SETTINGS_H
#define NARL_SETTINGS_BOOT_SETTINGS_H

struct hbaEntry_t;

// 1 when iSCSI boot through the port's boot code is enabled: a boot code is
// present (BootcodeValid 1, 2 or 3) and, where the boot code has no DHCP
// boot settings, flag 0x08 is set and 0x02 clear; where it has them, the
// mode byte (Flags above 0xFF) is not zero. 0 for NULL.
int hbaBootcode_IsEnabled_iSCSI(const hbaEntry_t *hba);

// 1 when boot from the port is enabled: iSCSI boot, or the boot-enabled
// byte. 0 for NULL.
int hbaBootcode_IsEnabled(const hbaEntry_t *hba);

#endif  // NARL_SETTINGS_BOOT_SETTINGS_H
