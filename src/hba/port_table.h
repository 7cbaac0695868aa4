// The adapter model: one process-wide table of up to 32 iSCSI port entries,
// the current port, and the grouping of ports into physical adapters.
//
// Discovery (hba/discovery.h) fills the table densely from slot 0; the slot
// number is the port instance that users and callers give. Every other part
// of the system reaches a port through this table. All of this state is
// process-global and unlocked: one caller thread at a time.
//
// Ownership: an entry owns its firmware-settings holder (IFW), its
// adapter-level parameters (hbaParms), its target table (TgtTbl), the
// records hanging from its target slots and CHAP table, and its send-target
// and discovered-target lists. Every one of those heap parts is allocated
// with malloc/calloc and released with free(), so that any module may
// release what another one allocated. Nothing keeps a pointer into an entry
// across a refresh.
#ifndef NARL_HBA_PORT_TABLE_H
#define NARL_HBA_PORT_TABLE_H

#include <cstddef>
#include <cstdint>

#include "hba/initfw_image.h"
#include "hba/read_baseline.h"
#include "xrm/xrm.h"

// Number of slots of the port table and of the adapter table.
constexpr uint32_t HBA_MAX_INSTANCES = 32;
// The current-instance value that names no port.
constexpr uint32_t HBA_NO_INSTANCE = 0xFFFFFFFFu;
// Target slots of a port's target table.
constexpr uint32_t HBA_MAX_TARGETS = 512;
// Slots of a port's CHAP table holder.
constexpr uint32_t HBA_MAX_CHAP_SLOTS = 512;
// Size of the DCBX staging area of a port entry.
constexpr size_t HBA_DCBX_STAGING_SIZE = 192;
// Link word stored when the port's link settings cannot be read.
constexpr uint16_t HBA_LINK_WORD_UNKNOWN = 0xF700;

// ---- Records that hang from a port entry -----------------------------------

// One LUN of a target (filled on demand by the LUN listing).
struct LUNENTRY {
    uint16_t LunNum;       // first two bytes of the 8-byte LUN, big-endian
    char Vendor[9];        // INQUIRY bytes 8..15 and a NUL
    char ProdID[17];       // INQUIRY bytes 16..31 and a NUL
    char ProdRv[6];        // INQUIRY bytes 32..35 and a NUL
    float LunSize;         // capacity in GB
    uint8_t wwuln[32];     // world-wide LUN name
    uint16_t wwulnLength;
};

// One target slot of a port's 512-slot target table. An empty slot has no
// dev; every heap part is released with free().
struct HBATgtEntry {
    DEVICEENTRYISCSI *dev;        // the slot's copy of the device-database entry
    CURRENTIPINFO *CurrentIPInfo; // current connection address (ACB ports)
    uint32_t NumberOfLuns;
    LUNENTRY *LunTbl;             // NumberOfLuns records
    uint32_t modified;            // 1: write at the next save
    uint32_t logout;              // 1: log the session out at the next save
    uint32_t newIndex;            // slot the target was moved to by a re-index
    uint32_t ActionFlags;         // 0x100 flash only, 0x200 moved away
};

// One loaded entry of a port's CHAP table (a heap record, allocated with
// malloc/calloc; see the head of this file).
struct HBACHAPENTRY {
    CHAPENTRY ce;      // the adapter's entry as read, with the edits made since
    int32_t modified;  // 1: write at the next save
    int32_t deleted;   // 1: emptied by a delete; written as an empty entry at
                       // the next save and then released
};

// A port's copy of the adapter's CHAP table.
struct HBACHAPTBL {
    int32_t modified;   // 1: changes pending
    int32_t entries;    // number of entry records held
    int32_t need_conv;  // 1: the adapter reported the old layout
    HBACHAPENTRY *ct[HBA_MAX_CHAP_SLOTS];  // NULL: slot free
};

// A port's boot-code settings.
struct HBABOOTCODE {
    int32_t modified;  // 1: changed and not yet written
    BOOTCODEDATA BootcodeData;
    BOOTCODEDHCPDATA BootcodeDhcpData;
};

// BOOTCODEDATA.BootcodeValid values set by discovery.
constexpr uint8_t HBA_BOOTCODE_NOT_ON_PLATFORM = 13;
constexpr uint8_t HBA_BOOTCODE_FW_TOO_OLD = 14;
constexpr uint8_t HBA_BOOTCODE_VERSION_TOO_OLD = 15;

// Size of the program-version text area of HBA_PARAMS.
constexpr size_t HBA_PARAMS_VERSION_SIZE = 12;

// A port's adapter-level parameters.
struct HBA_PARAMS {
    int32_t modified;  // 1: write at the next save
    HBALEVELPARAMS hbaParms;
    char programVersion[HBA_PARAMS_VERSION_SIZE];  // first 11 characters of the program version
};

// Send-target and discovered-target list elements (their own modules).
struct sendTarget_t;
struct discoTarget_t;

struct parentHba_t;

// The send-target support word of a port entry, learnt once by the send
// targets' firmware probe (targets/send_targets.h).
enum : uint32_t {
    HBA_SEND_TARGETS_NOT_PROBED = 0,
    HBA_SEND_TARGETS_SUPPORTED = 1,
    HBA_SEND_TARGETS_UNSUPPORTED = 2,
};

// The link settings of a port entry.
struct hbaPortConfig_t {
    // bit 15 auto-negotiation, 14 flow control, 13 full duplex, 12 half
    // duplex, bits 8-11 speed; HBA_LINK_WORD_UNKNOWN when unreadable.
    uint16_t autoNegFlowCntlLinkSpd;
    int32_t linkModified;             // 1: the link word was edited
    int32_t taskMgmtTimeOutModified;  // 1: the task-management time-out was edited
};

// Size of the model-name and flash-version texts of an entry.
constexpr size_t HBA_MODEL_NAME_SIZE = 64;
constexpr size_t HBA_FLASH_VERSIONS_SIZE = XRM_FLASH_IMAGE_VERSION_SIZE;

// One iSCSI port, zero-filled when created.
struct hbaEntry_t {
    int32_t index;       // stays 0
    int32_t tableInst;   // own slot in HBA_hbaTable
    uint32_t hbaNumber;  // physical adapter number, from 0 in discovery order
    int32_t driverInst;  // library instance that was opened
    XRMGT_HANDLE device; // library handle; 0 once closed
    hbaIFW_t *IFW;
    HBA_PARAMS *hbaParms;
    HBAISCSIPORTAL PortalInfo;
    hbaPortConfig_t portConfigParams;
    uint8_t dcbxStaging[HBA_DCBX_STAGING_SIZE];
    HBAISCSINODE NodeInfo;
    HBACHAPTBL ChapTbl;
    HBABOOTCODE BootcodeInfo;
    int32_t bootResetProtected;  // 1: boot from the adapter blocked resets at discovery
    HBATgtEntry *TgtTbl;         // HBA_MAX_TARGETS slots, or none yet
    sendTarget_t *sendTargets;
    discoTarget_t *discoTargets;
    uint32_t sendTargetSupport;  // HBA_SEND_TARGETS_*: whether the firmware offers send targets
    parentHba_t *parent;
    uint32_t hbaPort;            // 0 first port of its adapter, 1 second
    char modelName[HBA_MODEL_NAME_SIZE];  // BoardName (K7Q family) or BoardType
    uint32_t hbaModel;           // XRGetHBAModel
    int32_t IPv6Supported;       // 1: the port may use IPv6
    CHIPINFO ChipInfo;
    char flashImageVersions[HBA_FLASH_VERSIONS_SIZE];
    XRMGT_DRIVER_PROPERTY driverProperty;
    // The records the save writes back, as last read through device
    // (hba/read_baseline.h).
    hbaReadBaseline_t readBaseline;
};

// Size of an adapter's serial number (47 characters and the NUL).
constexpr size_t HBA_SERIAL_SIZE = 48;

// One physical adapter: the ports that share a serial number.
struct parentHba_t {
    char serialNum[HBA_SERIAL_SIZE];
    hbaEntry_t *port0;  // first port; non-NULL once the slot is in use
    hbaEntry_t *port1;  // second port, NULL on a one-port adapter
};

// ---- The tables ---------------------------------------------------------------

extern hbaEntry_t *HBA_hbaTable[HBA_MAX_INSTANCES];
extern parentHba_t HBA_parentTable[HBA_MAX_INSTANCES];
// Slot of the current port, HBA_NO_INSTANCE when none.
extern uint32_t currentHBAInstance;

// The entry in slot inst; NULL above 31 (so also for -1) or for an empty slot.
hbaEntry_t *HBA_getHBAByInst(uint32_t inst);
uint32_t HBA_getCurrentInstance();
hbaEntry_t *HBA_getCurrentHBA();
// Makes slot inst the current port, without checking it. Values held by
// the port parameter tables belong to the port they were entered or loaded
// for, so they are all released when the port changes (a command that
// applies one value to several ports reads it before it changes the port).
// In interactive mode the Basic group of the HBA parameter table is then
// reloaded from the new port's image and that status returned (0xFFFFFFFF
// for an empty slot or a port without an image); otherwise 0.
// Everything but discovery (which does the same itself once the new model
// is complete) changes the port through this function.
uint32_t HBA_setCurrentInstance(uint32_t inst);
// The library handle of slot inst, 0 for an empty slot.
XRMGT_HANDLE HBA_GetDevice(uint32_t inst);

// Groups the port into a physical adapter by its portal serial number and
// reads its link word. hbaCounter numbers the adapters (-1 before the first).
void linkToParentHBA(hbaEntry_t *entry, int32_t *hbaCounter);

// 1 when slot inst holds a port of the first-generation 7300 model.
int is7300Model(uint32_t inst);
// 1 when the boot-code flags mark the adapter as the OKT OEM card.
int isOKTCard(const hbaEntry_t *entry);
// 1 when the entry exists and its iSNS settings do not say "not supported".
int HBA_isiSNSSupported(const hbaEntry_t *entry);

// inst HBA_NO_INSTANCE means the current port.
int HBA_isIPv6Supported(uint32_t inst);
int HBA_isIPv6Enabled(uint32_t inst);
int HBA_isIPv4Enabled(uint32_t inst);

// Port-view flag: 1 makes the next adapter screen show only the selected
// port's MAC address.
void HBA_SetPortInfoDisplay(uint32_t value);
uint32_t HBA_GetPortInfoDisplay();
// Reset-if-necessary flag of the network-settings save.
void HBA_SetResetHBAIfNecessary(uint32_t value);
uint32_t HBA_GetResetHBAIfNecessary();

namespace narl::test {
// Replaces the allocator of the adapter model (calloc form; nullptr
// restores calloc), so that tests can make an allocation fail.
void hbaSetAllocator(void *(*allocator)(size_t count, size_t size));
}  // namespace narl::test

namespace hba {
// Zero-filled allocation through the replaceable allocator; free() releases.
void *zeroAlloc(size_t size);
}  // namespace hba

#endif  // NARL_HBA_PORT_TABLE_H
