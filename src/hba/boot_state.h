// Boot state of a port: whether the adapter boots from SAN through the port.
// Both predicates read only the port's boot-code record (part of the port
// entry, filled by discovery), so they belong to the port model; the save
// and the reset decision ask them, and the boot-settings editors will change
// the record they read.
#ifndef NARL_HBA_BOOT_STATE_H
#define NARL_HBA_BOOT_STATE_H

struct hbaEntry_t;

// 1 when iSCSI boot through the port's boot code is enabled: a boot code is
// present (BootcodeValid 1, 2 or 3) and, where the boot code has no DHCP
// boot settings, flag 0x08 is set and 0x02 clear; where it has them, the
// mode byte (Flags above 0xFF) is not zero. 0 for NULL.
int hbaBootcode_IsEnabled_iSCSI(const hbaEntry_t *hba);

// 1 when boot from the port is enabled: iSCSI boot, or the boot-enabled
// byte. 0 for NULL.
int hbaBootcode_IsEnabled(const hbaEntry_t *hba);

#endif  // NARL_HBA_BOOT_STATE_H
