/*
 * xrm.h - the management library's C interface (libxrm.so).
 *
 * The library is a software model of iSCSI host adapters: it keeps every
 * port's flash and NVRAM in a persistent store and answers the XR calls the
 * way an adapter would. Every call returns an XRMGT_STATUS: XRMGT_NONE (0)
 * on success, otherwise one of the 0x2000xxxx codes of xrm_status_list.h.
 * Records are caller-owned, byte-packed and little-endian.
 *
 * Instances 0 to 31 are the host's ports in description order. A handle from
 * XROpenDeviceiSCSI is never 0 and never 0xFFFFFFFF. When a port's flash
 * is written, the write is kept at once; a write that needs a reset becomes
 * active (visible in the portal and node records and the firmware state) at
 * the next XRResetHBA of the adapter, which rebuilds the running state of
 * both its ports from flash. The adapter is ready as soon as XRResetHBA
 * returns.
 *
 * Settings read and written back: XRGetInitFW and XRGetACB (the image),
 * XRGetHBALevelParams (the adapter-level parameters and the adapter alias),
 * XRGetAutoNegFlowCntlLinkSpd and XRGet_iSNSDiscoveryConfig each remember,
 * in the handle they are called with, which version of the flash record
 * they read. A write of that record through the same handle (XRSetInitFW,
 * XRSetACB, XRSetHBALevelParams, XRSetHBAAlias, XRSetAutoNegFlowCntlLinkSpd,
 * XRSet_iSNSDiscoveryConfig) is refused with XRMGT_DEVICE_BUSY when another
 * program, or another handle, wrote the record since: the write would undo
 * that change. Nothing is written then; XRGetErrorStringiSCSI says which
 * settings changed. Reading them again through the handle (and applying
 * the change to what was read) makes the next write go through. A handle
 * that never read a record writes it unchecked, and a handle's own writes
 * (and restores) keep it current. The check and the write are one atomic
 * step against every other process.
 *
 * The state: while the library runs its commits also sit in the state
 * file's log (flash.db-wal beside it); when the last handle closes and
 * when the process ends, the log is copied into flash.db, which then holds
 * the whole state. A state file that cannot be the state it was (empty,
 * cut short, not a state file, missing the log it says it keeps, or
 * unreadable) is refused with XRMGT_PERSISTENT_STORAGE_ERROR and left as
 * it is; only a state folder without a state file starts from the factory
 * state.
 */
#ifndef XRM_XRM_H
#define XRM_XRM_H

#include <stddef.h>
#include <stdint.h>

#include "xrm/xrm_families.h"
#include "xrm/xrm_status_list.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(XRM_BUILDING_LIBRARY)
#define XRM_API __attribute__((visibility("default")))
#else
#define XRM_API
#endif

#ifdef __cplusplus
#define XRM_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define XRM_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

typedef uint32_t XRMGT_STATUS;
typedef uint32_t XRMGT_HANDLE;

#define XRMGT_NONE 0u

enum {
#define XRMGT_ENUM_ROW(name, code, text) name = code,
    XRMGT_STATUS_LIST(XRMGT_ENUM_ROW)
#undef XRMGT_ENUM_ROW
};

/* Handle that names no device (XRGetImageModel). */
#define XRMGT_NO_DEVICE_HANDLE 0xFFFFFFFFu
/* Highest number of library instances (ports). */
#define XRM_MAX_INSTANCES 32u

/* Address Type words of XRMGT_IP_ADDR. */
#define XRMGT_IPV4_TYPE 0u
#define XRMGT_IPV6_TYPE 1u

/* ResetOptions of XRResetHBA. */
#define XRMGT_DEF_PORT_FUNCTION_RESET 0u
#define XRMGT_DEF_HBA_CHIP_RESET 1u

/* Options of XRSetACB. */
#define XRM_ACB_STORE_FOR_RESET 2u /* kept in flash, active at the next reset */
#define XRM_ACB_APPLY_NOW 3u       /* kept in flash and active at once */

/* The most echo data XRDiagPing sends. */
#define XRM_PING_MAX_DATA 8192u

/* Buffer sizes of the text calls. */
#define XRM_VERSION_TEXT_SIZE 128u
#define XRM_FLASH_SERIAL_SIZE 48u
#define XRM_FLASH_IMAGE_VERSION_SIZE 64u
#define XRM_FLASH_UPDATE_MESSAGE_SIZE 100u

/* Link word of XRGet/SetAutoNegFlowCntlLinkSpd. */
#define XRM_LINK_AUTO_NEGOTIATE 0x8000u
#define XRM_LINK_FLOW_CONTROL 0x4000u
#define XRM_LINK_FULL_DUPLEX 0x2000u
#define XRM_LINK_HALF_DUPLEX 0x1000u
#define XRM_LINK_SPEED_10M 0x0100u
#define XRM_LINK_SPEED_100M 0x0200u
#define XRM_LINK_SPEED_1G 0x0400u
#define XRM_LINK_SPEED_10G 0x0800u
#define XRM_LINK_SPEED_MASK 0x0F00u

/* HBAISCSIPORTAL.linkStatus / XRMGT_FW_STATE.linkStatus: link up. */
#define XRM_LINK_STATUS_UP 0x0010u

/* XRMGT_FW_STATE.dhcpState (and HBAISCSIPORTAL.dhcpState) bits. */
#define XRM_DHCP_STATE_ENABLED 0x0002u
#define XRM_DHCP_STATE_DONE 0x0004u

/* Address state bytes of INITFW. */
#define XRM_ADDR_STATE_UNCONFIGURED 0u
#define XRM_ADDR_STATE_ACQUIRING 2u /* DHCP on, no lease (yet) */
#define XRM_ADDR_STATE_VALID 5u

/* XRM_ISNS_CONFIG.StatusFlags bits. */
#define XRM_ISNS_NO_RESET_NEEDED 0x01u /* an iSNS write is active at once */
#define XRM_ISNS_STATUS_VALID 0x02u    /* iSNSConnectionOpen is meaningful */

/* XRVNXGetAPIFeatures: DriverSupported1 bits. */
#define XRM_DRIVER_FEATURE_FLASH_MGMT 0x0002u
#define XRM_DRIVER_FEATURE_GET_NETWORK 0x0004u
#define XRM_DRIVER_FEATURE_SET_NETWORK 0x0008u
#define XRM_DRIVER_FEATURE_GET_TARGET 0x0010u
#define XRM_DRIVER_FEATURE_SET_TARGET 0x0020u
#define XRM_DRIVER_FEATURE_CONN_ERROR_LOG 0x0040u
#define XRM_DRIVER_FEATURE_PING 0x0100u
#define XRM_DRIVER_FEATURE_STATISTICS 0x0200u
#define XRM_DRIVER_FEATURE_IPV6_LOGS 0x0400u
#define XRM_DRIVER_FEATURE_DIAGNOSTICS 0x1000u
#define XRM_DRIVER_FEATURE_ISNS 0x2000u
#define XRM_DRIVER_FEATURE_GET_DCBX 0x4000u

/* XREnableDebugTraceiSCSI flags: a level code in the low 16 bits
 * (0x50 errors ... 0x1000 everything, 0 nothing) and these switches. */
#define XRM_TRACE_LEVEL_MASK 0xFFFFu
#define XRM_TRACE_BUFFERED 0x0100000u
#define XRM_TRACE_CONSOLE 0x1000000u
#define XRM_TRACE_FILE_OFF 0x2000000u
#define XRM_TRACE_SET_LEVEL_ONLY 0x4000000u

/* XRRestoreDefaults / XRRestoreDefaultsV2 flags.
 * The masks select groups of the initialize-firmware image (bit map in
 * xrm/factory_defaults.cpp):
 * - XRM_RESTORE_MASKED restores the groups selected by mask (and mask1);
 * - XRM_RESTORE_ACB_MASKED (either bit) does the same on ports with ACB;
 * - XRM_RESTORE_ALL_BUT_MASKED restores the whole image except the groups
 *   selected by mask;
 * - a mask of 0xFFFFFFFF (with mask1 0xFFFFFFFF on ACB ports) restores the
 *   whole image.
 * Everything restored is kept in flash and becomes active at the next reset. */
#define XRM_RESTORE_MASKED 0x00000001u
#define XRM_RESTORE_TARGETS 0x00000002u    /* device database emptied */
#define XRM_RESTORE_CHAP 0x00000004u       /* CHAP table emptied */
#define XRM_RESTORE_NVRAM 0x00000010u      /* iSNS, HBA-level, alias, link */
#define XRM_RESTORE_ACB_MASKED 0x00000060u
#define XRM_RESTORE_ALL_BUT_MASKED 0x02000000u

/* Progress message codes handed to the flash-update callback; their texts
 * come from XRGetFlashUpdateMessage. */
#define XRM_FLASH_MSG_START 1u
#define XRM_FLASH_MSG_ERASING 2u
#define XRM_FLASH_MSG_WRITING 3u
#define XRM_FLASH_MSG_VERIFYING 4u
#define XRM_FLASH_MSG_DONE 5u
#define XRM_FLASH_MSG_FAILED 6u

/* Options of XRUpdateiSCSIFWv2: the region an image is written to, which
 * must be the image's kind. */
#define XRM_FLASH_OPTION_FIRMWARE 0u
#define XRM_FLASH_OPTION_BOOT_CODE 6u
#define XRM_FLASH_OPTION_OPTION_ROM 31u

/* Kinds of image files (XRMGT_IMAGE_INFO.Kind). */
#define XRM_IMAGE_KIND_FIRMWARE 1u
#define XRM_IMAGE_KIND_BOOT_CODE 2u
#define XRM_IMAGE_KIND_OPTION_ROM 3u

#pragma pack(push, 1)

/* An address: IPv4 in bytes 0-3 with Type 0, IPv6 in all 16 with Type 1. */
typedef struct XRMGT_IP_ADDR {
    uint8_t IPAddress[16];
    uint16_t Type;
    uint16_t Reserved;
} XRMGT_IP_ADDR;

/* Identity block of a node or of a target entry. */
typedef struct ENTRYINFOISCSI {
    XRMGT_IP_ADDR IPAddr;
    char iSCSIName[256];
    char Alias[32];
    uint16_t PortalCount;
    uint8_t Reserved[10];
} ENTRYINFOISCSI;

/* A port's node record (XRGetHbaDeviceNodePropertyiSCSI). */
typedef struct HBAISCSINODE {
    char DeviceName[128];
    uint16_t PortNumber; /* portal index for XRGetHbaDevicePortalPropertyiSCSI */
    uint16_t PhysicalPortNumber;
    uint16_t PhysicalPortCount;
    uint16_t PciFunctionNumber;
    uint16_t NumIscsiPciFuncs;
    uint8_t Unused1[6];
    ENTRYINFOISCSI NodeInfoISCSI;
    uint8_t Unused2[64];
    uint8_t Reserved[8];
} HBAISCSINODE;

/* A port's portal record (XRGetHbaDevicePortalPropertyiSCSI). */
typedef struct HBAISCSIPORTAL {
    XRMGT_IP_ADDR IPAddr; /* the active address */
    char SerialNum[48];
    uint8_t MacAddr[6];
    char Manufacturer[128];
    char Model[128];
    char DriverVersion[128];
    char FWVersion[128]; /* the running firmware */
    char OptRomVersion[128];
    uint16_t State;
    uint16_t Type; /* 1 copper, 2 fiber */
    uint16_t DiscTargetCount;
    uint32_t DriverAttr;
    uint32_t FWAttr;
    uint8_t iscsiVersion[4];
    uint16_t dhcpState;
    uint16_t linkStatus; /* XRM_LINK_STATUS_UP when the link is up */
    uint16_t flowControlDuplexLinkSpeed;
    uint8_t Reserved[12];
} HBAISCSIPORTAL;

/* PCI identity and board of a port (XRGetHbaDeviceChipPropertyiSCSI). */
typedef struct CHIPINFO {
    uint16_t VendorID;
    uint16_t DeviceID;
    uint16_t SubVendorID;
    uint16_t SubSystemID;
    char BoardType[64];
    char BoardName[64];
    uint16_t ChipVersion;
    uint16_t boardId; /* 4 and 24 mean a copper board */
    uint8_t ChipModel[6];
    uint8_t ipSecConfig[2];
    uint8_t Reserved[34];
} CHIPINFO;

/* Session defaults block, inside INITFW and DEVICEENTRYISCSI. */
typedef struct DEVICEINFOISCSI {
    uint16_t deviceType;
    uint16_t exeThrottle;
    uint8_t TCPTxWindowScaleFactor;
    uint8_t TCPRxWindowScaleFactor;
    uint8_t IPv6TCPTxWindowScale;
    uint8_t IPv6TCPRxWindowScale;
    uint8_t Reserved2;
    uint8_t retryCount;
    uint8_t retryDelay;
    uint16_t iSCSIOptions;
    uint16_t TCPOptions;
    uint16_t IPv6TCPOptions;
    uint16_t IPOptions;
    uint16_t IPv6Options;
    uint16_t MaxRxDataSegmentLen;
    uint16_t firstBurstSize;
    uint16_t DefaultTime2Wait;
    uint16_t DefaultTime2Retain;
    uint16_t maxOutstandingR2T;
    uint16_t keepAliveTimeout;
    uint16_t portNumber;
    uint16_t IPv6PortNumber;
    uint16_t maxBurstSize;
    uint16_t taskMngmntTimeout;
    uint8_t targetAddr[32];
    uint8_t IPv4TOS;
    uint8_t IPv4TTL;
    uint8_t IPv6TrafficClass;
    uint8_t Reserved[2];
    uint8_t IPv6FlowLabel[3];
    uint8_t Reserved3;
} DEVICEINFOISCSI;

/* DEVICEINFOISCSI option bits the library itself interprets. */
#define XRM_TCP_OPT_DHCP 0x0200u
#define XRM_TCP_OPT_DNS_VIA_DHCP 0x0100u
#define XRM_IP_OPT_IPV4_ENABLE 0x8000u
#define XRM_IPV6_OPT_IPV6_ENABLE 0x8000u
#define XRM_IPV6_ADD_OPT_LINK_LOCAL_AUTO 0x0001u
#define XRM_IPV6_ADD_OPT_ROUTABLE_AUTO 0x0002u
#define XRM_IPV6_ADD_OPT_ROUTER_AUTO 0x0010u

/* A DNS server entry of INITFW. */
typedef struct XRMGT_DNS_SERVER {
    XRMGT_IP_ADDR IPAddr;
    uint8_t Reserved[132];
} XRMGT_DNS_SERVER;

/* A port's initialize-firmware image (XRGetInitFW, XRSetInitFW). */
typedef struct INITFW {
    uint8_t Reserved1;
    uint8_t Version;
    uint8_t ACBVersion;
    uint16_t FWOptions;
    uint16_t addFWOptions;
    uint32_t TCPMaxWinSizeK7Q;
    uint16_t wakeupThreshold;
    uint16_t IPv6AddOptions;
    XRMGT_IP_ADDR IPAddr;
    XRMGT_IP_ADDR SubnetMask;
    XRMGT_IP_ADDR Gateway;
    XRMGT_DNS_SERVER PrimaryDNS;
    XRMGT_DNS_SERVER SecondaryDNS;
    XRMGT_IP_ADDR SLPDAAddr;
    char Alias[32];
    char iSCSIName[256];
    DEVICEINFOISCSI DeviceInfo;
    uint16_t EthernetMTU;
    uint16_t TCI;
    uint16_t IPv6VLANTagControlInfo;
    uint8_t ZIO;
    uint8_t TCPWindowScaleFactor;
    uint8_t IPv6TCPWindowScale;
    uint8_t HeartBeat;
    uint8_t Instance;
    uint8_t IPv4AddrState;
    uint8_t Reserved[6];
    uint16_t EphemeralPortMin;
    uint16_t EphemeralPortMax;
    uint16_t TargPortalGrp;
    uint8_t AbortTimer;
    XRMGT_IP_ADDR IPv4iSNSServerIPAddr;
    XRMGT_IP_ADDR IPv6Address0;
    XRMGT_IP_ADDR IPv6Address1;
    XRMGT_IP_ADDR IPv6DefaultRouterIPAddr;
    uint8_t IPv6LinkLocalAddrState;
    uint8_t IPv6Address0State;
    uint8_t IPv6Address1State;
    uint8_t IPv6DefaultRouterState;
    uint8_t IPv6HopLimit;
    uint8_t IPv6InterfaceID[8];
    uint32_t IPv6NDReachableTimeMSec;
    uint32_t IPv6NDRetransTimerMSec;
    uint32_t IPv6NDStaleTimeoutMSec;
    uint8_t IPv6DadCount;
    uint8_t IPv6CacheID;
    XRMGT_IP_ADDR IPv6iSNSServerIPAddr;
    uint32_t IPv6RouterAdvLinkMTU;
} INITFW;

/* The address-control block (XRGetACB, XRSetACB): the network and session
 * fields of INITFW in the firmware's ACB form. Bytes not named are kept as
 * the caller prepared them and not read. */
typedef struct XRMGT_ACB {
    uint8_t Reserved0;
    uint16_t IPv6AddOptions;
    XRMGT_IP_ADDR IPAddr;
    XRMGT_IP_ADDR SubnetMask;
    XRMGT_IP_ADDR Gateway;
    char Alias[32];
    char iSCSIName[224];
    uint8_t Reserved1[32];
    uint16_t iSCSIOptions;
    uint16_t TCPOptions;
    uint16_t IPv6TCPOptions;
    uint16_t IPOptions;
    uint16_t IPv6Options;
    uint16_t MaxRxDataSegmentLen;
    uint16_t firstBurstSize;
    uint16_t maxOutstandingR2T;
    uint16_t portNumber;
    uint16_t IPv6PortNumber;
    uint16_t maxBurstSize;
    uint16_t taskMngmntTimeout;
    uint8_t IPv4TOS;
    uint8_t IPv4TTL;
    uint8_t IPv6TrafficClass;
    uint8_t Reserved2;
    uint8_t IPv6FlowLabel[3];
    uint16_t TCI;
    uint16_t IPv6VLANTagControlInfo;
    uint8_t TCPWindowScaleFactor;
    uint8_t IPv6TCPWindowScale;
    uint8_t Reserved3;
    uint8_t IPv4AddrState;
    uint8_t AbortTimer;
    uint8_t Reserved4[20];
    XRMGT_IP_ADDR IPv6Address0;
    XRMGT_IP_ADDR IPv6Address1;
    XRMGT_IP_ADDR IPv6DefaultRouterIPAddr;
    uint8_t IPv6LinkLocalAddrState;
    uint8_t IPv6Address0State;
    uint8_t IPv6Address1State;
    uint8_t IPv6DefaultRouterState;
    uint8_t IPv6HopLimit;
    uint8_t IPv6InterfaceID[8];
    uint32_t IPv6NDReachableTimeMSec;
    uint32_t IPv6NDRetransTimerMSec;
    uint32_t IPv6NDStaleTimeoutMSec;
    uint8_t IPv6DadCount;
    uint8_t IPv6CacheID;
    uint8_t Reserved5[20];
    uint32_t IPv6RouterAdvLinkMTU;
} XRMGT_ACB;

/* Adapter-level parameters of a port (XRGet/SetHBALevelParams). */
typedef struct HBALEVELPARAMS {
    uint16_t TCPMaxWindowSize;
    uint16_t FragReassTimeout; /* tenths of a second */
    uint32_t ReservedTCPConfig; /* bit 0x00010000: delayed ACK on */
    char Alias[65];             /* the adapter alias (set with XRSetHBAAlias) */
    uint8_t Reserved[39];
} HBALEVELPARAMS;

/* A port's iSNS discovery settings (XRGet/Set_iSNSDiscoveryConfig). */
typedef struct XRM_ISNS_CONFIG {
    uint8_t performiSNSDiscovery;
    uint8_t AutomaticiSNSDiscovery;
    uint8_t iSNSNotSupported;   /* non-zero: the port has no iSNS */
    uint8_t iSNSConnectionOpen; /* meaningful with XRM_ISNS_STATUS_VALID */
    char initiatorName[256];
    XRMGT_IP_ADDR ipAddr;
    uint16_t PortNumber;
    uint8_t RecordVersion; /* set to 3 by callers before a read; left as set */
    uint8_t StatusFlags;   /* XRM_ISNS_NO_RESET_NEEDED, XRM_ISNS_STATUS_VALID */
    uint8_t Reserved2[2];
} XRM_ISNS_CONFIG;

/* A port's boot-code settings (XRGetBootcodeInfo). */
typedef struct BOOTCODEDATA {
    uint16_t Flags;
    uint8_t PriID;
    uint8_t PriLUN[8];
    uint8_t SecID;
    uint8_t SecLUN[8];
    uint8_t MajorVer;
    uint8_t MinorVer;
    char VersionString[80];
    uint8_t BootcodeValid; /* 1 BIOS, 2 FCode, 3 UEFI, 0 none */
    uint8_t BootEnable;    /* non-zero: boot from the port is enabled */
    uint8_t Unused[31];
} BOOTCODEDATA;

/* A port's boot-code DHCP settings (XRGetBootcodeDhcp). */
typedef struct BOOTCODEDHCPDATA {
    char VendorID[12];
    uint8_t Reserved[4];
    char AltClientID[12];
    uint8_t Reserved1[4];
    uint8_t VendorIDLength;
    uint16_t UseRequireVIDLearnIQN;
    uint8_t AltClientIDLength;
    uint16_t UseRequireRootPath;
    uint8_t Reserved2[6];
    uint8_t Reserved3[16];
} BOOTCODEDHCPDATA;

/* One device-database entry (a target or a persistent send target). */
typedef struct DEVICEENTRYISCSI {
    uint16_t Options;
    uint16_t exeCount;
    uint16_t TargetSessID;
    uint8_t InitiatorSessID[6];
    uint8_t Reserved0[63];
    uint8_t SetDDBRAMOnlyFlag;
    DEVICEINFOISCSI DeviceInfo;
    ENTRYINFOISCSI EntryInfo;
    uint32_t TargetID;
    uint32_t DeviceState;
    uint32_t ReservedFlags;
    uint32_t NextValid;
    uint16_t DDBLink;
    uint16_t CHAPTableIndex;
    uint16_t MaxTxDataSegmentLen;
    uint16_t TargetPortalGroupID;
    uint16_t MaxSegmentSize;
    uint16_t LocalTCPPort;
    XRMGT_IP_ADDR IPv6AddrLocal;
} DEVICEENTRYISCSI;

/* Current connection address of a target entry. */
typedef struct CURRENTIPINFO {
    XRMGT_IP_ADDR Addr;
    uint32_t Flags;
    uint32_t DeviceState;
    uint8_t Reserved[4];
} CURRENTIPINFO;

/* DEVICEENTRYISCSI.Options bits the library sets in a default entry. */
#define XRM_DDB_OPT_TARGET 0x0002u
#define XRM_DDB_OPT_IPV6 0x0100u
/* DEVICEENTRYISCSI.DDBLink of an entry not linked to another. */
#define XRM_DDB_LINK_NONE 0xFFFFu
/* The iSCSI well-known port, in the default entry's portNumber and
 * IPv6PortNumber. */
#define XRM_ISCSI_DEFAULT_PORT 3260u
/* DEVICEENTRYISCSI.Options: the target is disabled (never logged in). */
#define XRM_DDB_OPT_DISABLED 0x0008u
/* DEVICEINFOISCSI.iSCSIOptions: log in with CHAP (the local entry at
 * CHAPTableIndex), and mutual CHAP (the target answers with the port's
 * BIDI entry). */
#define XRM_ISCSI_OPT_CHAP 0x0080u
#define XRM_ISCSI_OPT_BIDI_CHAP 0x0010u
/* Device-database entries of a port; index = target ID. */
#define XRM_DDB_ENTRIES 512u
/* DEVICEENTRYISCSI.DeviceState values. */
#define XRM_DDB_STATE_UNASSIGNED 0u
#define XRM_DDB_STATE_NO_CONNECTION 1u
#define XRM_DDB_STATE_DISCOVERING 2u
#define XRM_DDB_STATE_NO_SESSION 3u
#define XRM_DDB_STATE_SESSION_ACTIVE 4u
#define XRM_DDB_STATE_LOGGED_OUT 5u
#define XRM_DDB_STATE_SESSION_FAILED 6u

/* The request of XRSendiSCSILogout. */
typedef struct TGTLOGOUTREQ {
    uint16_t TargetID;   /* the device-database index */
    uint16_t Reserved;   /* 0 */
    uint16_t Options;    /* XRM_LOGOUT_OPT_ bits */
    uint16_t NewIndex;   /* with XRM_LOGOUT_OPT_REINDEXED: where the target moved, else 0xFFFF */
} TGTLOGOUTREQ;

#define XRM_LOGOUT_OPT_REINDEXED 0x0008u
#define XRM_LOGOUT_OPT_DISABLE 0x8000u

/* The discovered-node property of a target with a session
 * (XRGetDiscNodePropertyiSCSI): its identity and the SCSI address (bus,
 * target, LUN) that the SCSI calls take. */
typedef struct DISCNODEISCSI {
    char iSCSIName[256];
    char Alias[32];
    XRMGT_IP_ADDR IPAddr;         /* the portal connected */
    uint16_t PortNumber;          /* its TCP port */
    uint16_t TargetPortalGroupID;
    uint8_t Reserved0[14];
    uint16_t Bus;                 /* 0 */
    uint16_t Target;              /* the device-database index */
    uint16_t Lun;                 /* 0 */
    uint8_t Reserved1[130];
} DISCNODEISCSI;

/* The SCSI address of a logical unit behind a device-database entry, as
 * the SCSI calls take it: Bus and Target are the words of the entry's
 * discovered-node property (DISCNODEISCSI.Bus and .Target, so a pointer to
 * DISCNODEISCSI.Bus serves as the address), Lun the logical unit. Only
 * these 6 bytes are read. */
typedef struct TGTSCSIADDR {
    uint16_t Bus;    /* not interpreted */
    uint16_t Target; /* the device-database index */
    uint16_t Lun;    /* the logical unit (the first two bytes of its REPORT LUNS entry) */
} TGTSCSIADDR;

/* A logical unit's capacity (XRSendReadMBCapacity). */
typedef struct CAPACITYDATA {
    uint64_t lba;      /* the last logical block address */
    uint64_t blockLen; /* bytes per block */
    uint32_t mbytes;   /* (lba + 1) * blockLen in units of 1048576 bytes, at most 0xFFFFFFFF */
} CAPACITYDATA;

/* One target that the port's iSNS server reports
 * (XRGetAlliSNSDiscoveredTargets_V2). */
typedef struct ISNSTARGETENTRY {
    uint8_t Reserved0[4];
    XRMGT_IP_ADDR IPAddr; /* the target portal's address (Type 1: IPv6) */
    uint16_t PortNumber;  /* the target portal's TCP port */
    uint16_t Reserved1;
    uint32_t PortalGroup; /* XRM_ISNS_TPGT_VALID: the low 16 bits are the
                           * target portal group tag */
    uint8_t Reserved2[88];
    char iSCSIName[256];
    char Alias[32];
} ISNSTARGETENTRY;

#define XRM_ISNS_TPGT_VALID 0x00010000u
#define XRM_ISNS_TPGT_MASK 0x0000FFFFu
/* Most iSNS-discovered targets a port reports. */
#define XRM_ISNS_TARGETS_MAX 512u

/* One target portal a SendTargets discovery found (XRSetSendTarget). */
typedef struct DISCTARGETENTRY {
    char iSCSIName[256];          /* NUL-terminated */
    uint16_t TargetPortalGroupID;
    XRMGT_IP_ADDR IPAddr;         /* canonical: IPv4 in bytes 0-3 with Type 0, IPv6 Type 1 */
    uint16_t PortNumber;          /* the target portal's TCP port */
    uint16_t CHAPTableIndex;      /* as the discovery was asked with (0: none) */
    uint32_t BidiChap;            /* as the discovery was asked with */
    uint8_t ISID[6];              /* 0: a login takes the port's default */
    uint32_t Flags;               /* the caller's own; 0 from the library */
    uint8_t Reserved[4];
} DISCTARGETENTRY;

/* Most target portals one SendTargets answer yields. */
#define XRM_SEND_TARGETS_MAX 512u

/* One entry of a port's CHAP table (XRGetCHAPTableMod). An entry with an
 * empty name and a secret length of 0 is free. */
typedef struct CHAPENTRY {
    uint16_t Link;            /* the adapter's own reference word */
    uint8_t Flags;            /* XRM_CHAP_FLAG_ bits; bits 0-5 are the adapter's */
    uint8_t ChapSecretLength; /* secret bytes in use, 0 to XRM_CHAP_SECRET_SIZE */
    uint8_t ChapSecret[100];  /* any byte values; zero after the used length */
    char ChapName[256];       /* NUL-terminated */
} CHAPENTRY;

#define XRM_CHAP_FLAG_BIDI 0x40u  /* credentials a target presents back */
#define XRM_CHAP_FLAG_LOCAL 0x80u /* credentials the port presents */
#define XRM_CHAP_SECRET_SIZE 100u

/* Vital product data, first layout (XRGetVPDInfo). The caller sets Header
 * to XRM_VPD_HEADER before the call. The texts fill their fields: a text as
 * long as its field has no terminating NUL. */
typedef struct XRMGT_VPD_INFO {
    uint32_t Header;
    uint8_t Reserved0[11];
    char ProductDescription[42];
    uint8_t Reserved1[6];
    char PartNumber[7];
    uint8_t Reserved2[3];
    char ECLevel[6];
    uint8_t Reserved3[3];
    char ManufactureID[7];
    uint8_t Reserved4[3];
    char FRUNumber[7];
    uint8_t Reserved5[3];
    char KXPN[4];
    uint8_t Reserved6[3];
    char BrandField[2];
    uint8_t Reserved7[17];
} XRMGT_VPD_INFO;

#define XRM_VPD_HEADER 0x02010000u

/* One keyword of the second VPD layout. */
typedef struct XRMGT_VPD_ENTRY {
    char Keyword[4];       /* two or three characters, NUL-terminated */
    char Value[128];       /* NUL-terminated */
    char Description[81];  /* NUL-terminated; "UNKNOWN" for a keyword
                            * without a description */
} XRMGT_VPD_ENTRY;

#define XRM_VPD_MAX_ENTRIES 30u

/* Vital product data, second layout (XRGetVPDInfoV2). */
typedef struct XRMGT_VPD_INFO_V2 {
    uint32_t NumEntries;
    XRMGT_VPD_ENTRY Entries[30];
} XRMGT_VPD_INFO_V2;

/* XRIXRMAPIInit argument. */
typedef struct XRMGT_INIT_PARAMS {
    uint8_t Reserved1[8];
    char InstallDirPath[256];
    uint8_t Reserved2[8];
} XRMGT_INIT_PARAMS;

/* XRISetAPIFeatures argument. */
typedef struct XRMGT_API_FEATURES {
    uint32_t bitmask1;
    uint32_t bitmask2;
} XRMGT_API_FEATURES;

/* XRVNXGetAPIFeatures result: the driver layer's feature mask. While
 * DriverFeatureMaskActive is 0 every feature counts as present. */
typedef struct XRMGT_DRIVER_API_FEATURES {
    uint32_t DriverFeatureMaskActive;
    uint32_t CommandedFeatures1; /* the masks last set with XRISetAPIFeatures */
    uint32_t CommandedFeatures2;
    uint32_t DriverSupported1;   /* XRM_DRIVER_FEATURE_ bits */
    uint32_t DriverSupported2;
} XRMGT_DRIVER_API_FEATURES;

/* Driver property record (XRGetHbaDeviceDriverPropertyiSCSI). */
typedef struct XRMGT_DRIVER_PROPERTY {
    char DriverName[64];
    char DriverVersion[64];
    char DriverDate[32];
    uint32_t DriverAttr;
    uint32_t APIVersion;
    uint32_t DriverType; /* 0 IOCTL driver, 1 low-level driver API */
    uint8_t Reserved[28];
} XRMGT_DRIVER_PROPERTY;

/* Firmware property record (XRGetHbaDeviceFirmwarePropertyiSCSI). */
typedef struct XRMGT_FW_PROPERTY {
    char Version[128];  /* the running firmware */
    uint32_t Attr;
    char Version2[128]; /* the firmware held in flash */
    uint32_t Attr2;
} XRMGT_FW_PROPERTY;

/* Option-ROM versions (XRGetiSCSIBootVersions); empty for a kind not loaded. */
typedef struct XRMGT_BOOT_VERSIONS {
    char BIOSVersion[16];
    char FCodeVersion[16];
    char EFIVersion[16];
} XRMGT_BOOT_VERSIONS;

/* What an image file says of itself (XRGetImageModel). */
typedef struct XRMGT_IMAGE_INFO {
    uint32_t Model;       /* the model number the image is built for */
    uint8_t Kind;         /* XRM_IMAGE_KIND_ */
    char Generation[2];   /* the chip generation, two decimal digits ("03") */
    uint8_t Reserved1;
    char Version[32];     /* the image's version text, NUL-terminated */
    uint32_t PayloadLength;
    uint8_t Reserved2[4];
} XRMGT_IMAGE_INFO;

/* One echo request (XRDiagPing). Addr.Type is XRMGT_IPV4_TYPE or
 * XRMGT_IPV6_TYPE (4 and 6 are taken for the same). */
typedef struct XRMGT_PING_REQUEST {
    XRMGT_IP_ADDR Addr;
    uint16_t PacketSize;  /* bytes of echo data, at most XRM_PING_MAX_DATA */
    uint8_t Reserved[4];
} XRMGT_PING_REQUEST;

/* Firmware state (XRGetHbaFWStateProps). State 0 is ready. */
typedef struct XRMGT_FW_STATE {
    uint16_t State;
    uint16_t dhcpState;
    uint16_t linkStatus;
    uint16_t flowControlDuplexLinkSpeed;
    uint8_t Reserved[24];
} XRMGT_FW_STATE;

/* XRResetHBA argument. */
typedef struct XRMGT_RESET_OPTIONS {
    uint32_t ResetOptions; /* XRMGT_DEF_PORT_FUNCTION_RESET or _HBA_CHIP_RESET */
} XRMGT_RESET_OPTIONS;

/* Firmware boot time (XRGetFWBootTime): when the port's firmware last
 * started, as host calendar time. Milliseconds is always below 1000, so a
 * caller that reads only its low 16 bits gets the same value. */
typedef struct XRMGT_BOOT_TIME {
    uint64_t Seconds;      /* seconds since 1970 (a time_t value) */
    uint64_t Milliseconds; /* 0-999 */
} XRMGT_BOOT_TIME;


/* ---- Statistics and the connection error log --------------------------- */

/* The statistics records of the four chip generations (XRGetStatistics...).
 * Every counter is a u64 at an 8-byte step. The "reordered" counters (the
 * named MAC, IP, IPv6, TCP, ECC and iSCSI counters) are delivered
 * big-endian; every other field ("plain") little-endian. The adapter counts
 * only what its sessions see: the iSCSI PDUs and bytes, the completed
 * commands, and in plain fields its logins and other session events (see
 * xrm/port_traffic.h); every other counter is 0. */
typedef struct STATISTICSISCSI {      /* first generation (7300) */
    uint64_t MacIpCounters[13];       /* 0-96: MACTxFramesCount .. IPDatagramReassemblyCount */
    uint64_t Plain104;                /* plain: logins */
    uint64_t IpTcpCounters[11];       /* 112-192: IPRxPacketErrorCount .. TCPWindowProbeUpdateCount */
    uint64_t iSCSITxPDUCount;         /* 200 */
    uint64_t iSCSITxBytesCount;       /* 208 */
    uint64_t iSCSIRxPDUCount;         /* 216 */
    uint64_t iSCSIRxBytesCount;       /* 224 */
    uint64_t iSCSICompleteIOsCount;   /* 232 */
    uint64_t iSCSIErrorCounters[5];   /* 240-272: unexpected I/O .. sequence errors */
    uint8_t Unused[80];               /* 280-359 */
} STATISTICSISCSI;

typedef struct STATISTICSISCSIEXT {   /* 7320 */
    uint64_t MacCounters[31];         /* 0-240: adapter level */
    uint64_t IpTcpEccCounters[27];    /* 248-456: port level, ECC at 456 */
    uint64_t iSCSITxPDUCount;         /* 464 */
    uint64_t iSCSITxBytesCount;       /* 472 */
    uint64_t iSCSIRxPDUCount;         /* 480 */
    uint64_t iSCSIRxBytesCount;       /* 488 */
    uint64_t iSCSICompleteIOsCount;   /* 496 */
    uint64_t iSCSIErrorCounters[5];   /* 504-536 */
    uint32_t Plain32[4];              /* 544-556: logouts, SCSI commands, connection errors, discoveries */
    uint64_t Plain64[2];              /* 560, 568: logins, login failures */
    uint32_t PlainTail[88];           /* 576-924 */
    uint8_t Unused[8];                /* 928-935 */
} STATISTICSISCSIEXT;

/* The 7330 and the K7Q family share the layout up to byte 1039. */
#define XRM_STATISTICS_7330_FIELDS                                                 \
    uint64_t MacCounters[32];         /* 0-248 */                                  \
    uint64_t IpTcpEccCounters[40];    /* 256-568: ECC at 568 */                    \
    uint64_t iSCSITxPDUCount;         /* 576 */                                    \
    uint64_t iSCSITxBytesCount;       /* 584 */                                    \
    uint64_t iSCSIRxPDUCount;         /* 592 */                                    \
    uint64_t iSCSIRxBytesCount;       /* 600 */                                    \
    uint64_t iSCSICompleteIOsCount;   /* 608 */                                    \
    uint64_t iSCSIErrorCounters[5];   /* 616-648 */                                \
    uint32_t Plain32[4];              /* 656-668: as STATISTICSISCSIEXT.Plain32 */ \
    uint64_t Plain64[2];              /* 672, 680: logins, login failures */       \
    uint32_t PlainTail[88];           /* 688-1036 */

typedef struct STATISTICSISCSI7330 {
    XRM_STATISTICS_7330_FIELDS
    uint8_t Unused[8];                /* 1040-1047 */
} STATISTICSISCSI7330;

typedef struct STATISTICSISCSI9620 {  /* K7Q family */
    XRM_STATISTICS_7330_FIELDS
} STATISTICSISCSI9620;

/* XRGetStatisticsGen: generation-independent counters, native order. */
typedef struct XRM_STATISTICS_GEN {
    uint64_t PortErrors;        /* connection errors of the port */
    uint64_t DevicePortErrors;
    uint64_t IOCount;           /* SCSI commands */
    uint64_t IOMegabytes;       /* data in and out, in MiB */
    uint64_t InterruptCount;
    uint64_t LinkFailures;
    uint64_t InvalidCRCs;
} XRM_STATISTICS_GEN;

/* XRGetLogs log types and the connection error log's bound. */
#define XRM_LOG_CONNECTION_ERRORS 1u
#define XRM_LOG_ARP_TABLE 2u
#define XRM_CONNERR_LOG_ENTRIES 100u

/* One entry of the connection error log (XRGetLogs type 1). */
typedef struct CONNERRLOGENTRY {
    uint32_t Seconds;          /* since the port's firmware started */
    uint32_t Milliseconds;
    uint16_t TargetID;         /* device-database index */
    uint16_t OriginalState;    /* connection state 0x21-0x29 */
    uint8_t EntryType;         /* 1 close cause, 2 close info, 3 info only, 4 sense data */
    uint8_t ErrorType;
    uint16_t DetailCode;
    uint8_t ConsecutiveErrors;
    uint8_t Unused[3];
} CONNERRLOGENTRY;
#pragma pack(pop)

XRM_STATIC_ASSERT(sizeof(STATISTICSISCSI) == 360, "STATISTICSISCSI size");
XRM_STATIC_ASSERT(offsetof(STATISTICSISCSI, Plain104) == 104, "STATISTICSISCSI.Plain104");
XRM_STATIC_ASSERT(offsetof(STATISTICSISCSI, iSCSITxPDUCount) == 200, "STATISTICSISCSI.iSCSITxPDUCount");
XRM_STATIC_ASSERT(offsetof(STATISTICSISCSI, Unused) == 280, "STATISTICSISCSI.Unused");
XRM_STATIC_ASSERT(sizeof(STATISTICSISCSIEXT) == 936, "STATISTICSISCSIEXT size");
XRM_STATIC_ASSERT(offsetof(STATISTICSISCSIEXT, IpTcpEccCounters) == 248, "STATISTICSISCSIEXT.IpTcpEccCounters");
XRM_STATIC_ASSERT(offsetof(STATISTICSISCSIEXT, iSCSITxPDUCount) == 464, "STATISTICSISCSIEXT.iSCSITxPDUCount");
XRM_STATIC_ASSERT(offsetof(STATISTICSISCSIEXT, Plain32) == 544, "STATISTICSISCSIEXT.Plain32");
XRM_STATIC_ASSERT(offsetof(STATISTICSISCSIEXT, Plain64) == 560, "STATISTICSISCSIEXT.Plain64");
XRM_STATIC_ASSERT(offsetof(STATISTICSISCSIEXT, PlainTail) == 576, "STATISTICSISCSIEXT.PlainTail");
XRM_STATIC_ASSERT(sizeof(STATISTICSISCSI7330) == 1048, "STATISTICSISCSI7330 size");
XRM_STATIC_ASSERT(sizeof(STATISTICSISCSI9620) == 1040, "STATISTICSISCSI9620 size");
XRM_STATIC_ASSERT(offsetof(STATISTICSISCSI9620, IpTcpEccCounters) == 256, "STATISTICSISCSI9620.IpTcpEccCounters");
XRM_STATIC_ASSERT(offsetof(STATISTICSISCSI9620, iSCSITxPDUCount) == 576, "STATISTICSISCSI9620.iSCSITxPDUCount");
XRM_STATIC_ASSERT(offsetof(STATISTICSISCSI9620, Plain32) == 656, "STATISTICSISCSI9620.Plain32");
XRM_STATIC_ASSERT(offsetof(STATISTICSISCSI9620, Plain64) == 672, "STATISTICSISCSI9620.Plain64");
XRM_STATIC_ASSERT(offsetof(STATISTICSISCSI9620, PlainTail) == 688, "STATISTICSISCSI9620.PlainTail");
XRM_STATIC_ASSERT(sizeof(XRM_STATISTICS_GEN) == 56, "XRM_STATISTICS_GEN size");
XRM_STATIC_ASSERT(sizeof(CONNERRLOGENTRY) == 20, "CONNERRLOGENTRY size");
XRM_STATIC_ASSERT(offsetof(CONNERRLOGENTRY, TargetID) == 8, "CONNERRLOGENTRY.TargetID");
XRM_STATIC_ASSERT(offsetof(CONNERRLOGENTRY, EntryType) == 12, "CONNERRLOGENTRY.EntryType");
XRM_STATIC_ASSERT(offsetof(CONNERRLOGENTRY, DetailCode) == 14, "CONNERRLOGENTRY.DetailCode");
XRM_STATIC_ASSERT(offsetof(CONNERRLOGENTRY, ConsecutiveErrors) == 16, "CONNERRLOGENTRY.ConsecutiveErrors");
XRM_STATIC_ASSERT(sizeof(XRMGT_IP_ADDR) == 20, "XRMGT_IP_ADDR size");
XRM_STATIC_ASSERT(offsetof(XRMGT_IP_ADDR, Type) == 16, "XRMGT_IP_ADDR.Type");
XRM_STATIC_ASSERT(sizeof(ENTRYINFOISCSI) == 320, "ENTRYINFOISCSI size");
XRM_STATIC_ASSERT(offsetof(ENTRYINFOISCSI, iSCSIName) == 20, "ENTRYINFOISCSI.iSCSIName");
XRM_STATIC_ASSERT(offsetof(ENTRYINFOISCSI, Alias) == 276, "ENTRYINFOISCSI.Alias");
XRM_STATIC_ASSERT(offsetof(ENTRYINFOISCSI, PortalCount) == 308, "ENTRYINFOISCSI.PortalCount");
XRM_STATIC_ASSERT(sizeof(HBAISCSINODE) == 536, "HBAISCSINODE size");
XRM_STATIC_ASSERT(offsetof(HBAISCSINODE, PortNumber) == 128, "HBAISCSINODE.PortNumber");
XRM_STATIC_ASSERT(offsetof(HBAISCSINODE, NumIscsiPciFuncs) == 136, "HBAISCSINODE.NumIscsiPciFuncs");
XRM_STATIC_ASSERT(offsetof(HBAISCSINODE, NodeInfoISCSI) == 144, "HBAISCSINODE.NodeInfoISCSI");
XRM_STATIC_ASSERT(offsetof(HBAISCSINODE, Reserved) == 528, "HBAISCSINODE.Reserved");
XRM_STATIC_ASSERT(sizeof(HBAISCSIPORTAL) == 750, "HBAISCSIPORTAL size");
XRM_STATIC_ASSERT(offsetof(HBAISCSIPORTAL, SerialNum) == 20, "HBAISCSIPORTAL.SerialNum");
XRM_STATIC_ASSERT(offsetof(HBAISCSIPORTAL, MacAddr) == 68, "HBAISCSIPORTAL.MacAddr");
XRM_STATIC_ASSERT(offsetof(HBAISCSIPORTAL, DriverVersion) == 330, "HBAISCSIPORTAL.DriverVersion");
XRM_STATIC_ASSERT(offsetof(HBAISCSIPORTAL, FWVersion) == 458, "HBAISCSIPORTAL.FWVersion");
XRM_STATIC_ASSERT(offsetof(HBAISCSIPORTAL, State) == 714, "HBAISCSIPORTAL.State");
XRM_STATIC_ASSERT(offsetof(HBAISCSIPORTAL, Type) == 716, "HBAISCSIPORTAL.Type");
XRM_STATIC_ASSERT(offsetof(HBAISCSIPORTAL, iscsiVersion) == 728, "HBAISCSIPORTAL.iscsiVersion");
XRM_STATIC_ASSERT(offsetof(HBAISCSIPORTAL, linkStatus) == 734, "HBAISCSIPORTAL.linkStatus");
XRM_STATIC_ASSERT(offsetof(HBAISCSIPORTAL, flowControlDuplexLinkSpeed) == 736,
                  "HBAISCSIPORTAL.flowControlDuplexLinkSpeed");
XRM_STATIC_ASSERT(sizeof(CHIPINFO) == 182, "CHIPINFO size");
XRM_STATIC_ASSERT(offsetof(CHIPINFO, BoardType) == 8, "CHIPINFO.BoardType");
XRM_STATIC_ASSERT(offsetof(CHIPINFO, BoardName) == 72, "CHIPINFO.BoardName");
XRM_STATIC_ASSERT(offsetof(CHIPINFO, ChipVersion) == 136, "CHIPINFO.ChipVersion");
XRM_STATIC_ASSERT(offsetof(CHIPINFO, boardId) == 138, "CHIPINFO.boardId");
XRM_STATIC_ASSERT(offsetof(CHIPINFO, Reserved) == 148, "CHIPINFO.Reserved");
XRM_STATIC_ASSERT(sizeof(DEVICEINFOISCSI) == 82, "DEVICEINFOISCSI size");
XRM_STATIC_ASSERT(offsetof(DEVICEINFOISCSI, iSCSIOptions) == 11, "DEVICEINFOISCSI.iSCSIOptions");
XRM_STATIC_ASSERT(offsetof(DEVICEINFOISCSI, TCPOptions) == 13, "DEVICEINFOISCSI.TCPOptions");
XRM_STATIC_ASSERT(offsetof(DEVICEINFOISCSI, IPOptions) == 17, "DEVICEINFOISCSI.IPOptions");
XRM_STATIC_ASSERT(offsetof(DEVICEINFOISCSI, IPv6Options) == 19, "DEVICEINFOISCSI.IPv6Options");
XRM_STATIC_ASSERT(offsetof(DEVICEINFOISCSI, portNumber) == 33, "DEVICEINFOISCSI.portNumber");
XRM_STATIC_ASSERT(offsetof(DEVICEINFOISCSI, taskMngmntTimeout) == 39,
                  "DEVICEINFOISCSI.taskMngmntTimeout");
XRM_STATIC_ASSERT(offsetof(DEVICEINFOISCSI, targetAddr) == 41, "DEVICEINFOISCSI.targetAddr");
XRM_STATIC_ASSERT(offsetof(DEVICEINFOISCSI, IPv4TOS) == 73, "DEVICEINFOISCSI.IPv4TOS");
XRM_STATIC_ASSERT(offsetof(DEVICEINFOISCSI, IPv6FlowLabel) == 78, "DEVICEINFOISCSI.IPv6FlowLabel");
XRM_STATIC_ASSERT(sizeof(XRMGT_DNS_SERVER) == 152, "XRMGT_DNS_SERVER size");
XRM_STATIC_ASSERT(sizeof(INITFW) == 925, "INITFW size");
XRM_STATIC_ASSERT(offsetof(INITFW, FWOptions) == 3, "INITFW.FWOptions");
XRM_STATIC_ASSERT(offsetof(INITFW, TCPMaxWinSizeK7Q) == 7, "INITFW.TCPMaxWinSizeK7Q");
XRM_STATIC_ASSERT(offsetof(INITFW, IPv6AddOptions) == 13, "INITFW.IPv6AddOptions");
XRM_STATIC_ASSERT(offsetof(INITFW, IPAddr) == 15, "INITFW.IPAddr");
XRM_STATIC_ASSERT(offsetof(INITFW, SubnetMask) == 35, "INITFW.SubnetMask");
XRM_STATIC_ASSERT(offsetof(INITFW, Gateway) == 55, "INITFW.Gateway");
XRM_STATIC_ASSERT(offsetof(INITFW, PrimaryDNS) == 75, "INITFW.PrimaryDNS");
XRM_STATIC_ASSERT(offsetof(INITFW, SecondaryDNS) == 227, "INITFW.SecondaryDNS");
XRM_STATIC_ASSERT(offsetof(INITFW, SLPDAAddr) == 379, "INITFW.SLPDAAddr");
XRM_STATIC_ASSERT(offsetof(INITFW, Alias) == 399, "INITFW.Alias");
XRM_STATIC_ASSERT(offsetof(INITFW, iSCSIName) == 431, "INITFW.iSCSIName");
XRM_STATIC_ASSERT(offsetof(INITFW, DeviceInfo) == 687, "INITFW.DeviceInfo");
XRM_STATIC_ASSERT(offsetof(INITFW, EthernetMTU) == 769, "INITFW.EthernetMTU");
XRM_STATIC_ASSERT(offsetof(INITFW, ZIO) == 775, "INITFW.ZIO");
XRM_STATIC_ASSERT(offsetof(INITFW, Instance) == 779, "INITFW.Instance");
XRM_STATIC_ASSERT(offsetof(INITFW, IPv4AddrState) == 780, "INITFW.IPv4AddrState");
XRM_STATIC_ASSERT(offsetof(INITFW, EphemeralPortMin) == 787, "INITFW.EphemeralPortMin");
XRM_STATIC_ASSERT(offsetof(INITFW, AbortTimer) == 793, "INITFW.AbortTimer");
XRM_STATIC_ASSERT(offsetof(INITFW, IPv4iSNSServerIPAddr) == 794, "INITFW.IPv4iSNSServerIPAddr");
XRM_STATIC_ASSERT(offsetof(INITFW, IPv6Address0) == 814, "INITFW.IPv6Address0");
XRM_STATIC_ASSERT(offsetof(INITFW, IPv6Address1) == 834, "INITFW.IPv6Address1");
XRM_STATIC_ASSERT(offsetof(INITFW, IPv6DefaultRouterIPAddr) == 854,
                  "INITFW.IPv6DefaultRouterIPAddr");
XRM_STATIC_ASSERT(offsetof(INITFW, IPv6LinkLocalAddrState) == 874, "INITFW.IPv6LinkLocalAddrState");
XRM_STATIC_ASSERT(offsetof(INITFW, IPv6DefaultRouterState) == 877, "INITFW.IPv6DefaultRouterState");
XRM_STATIC_ASSERT(offsetof(INITFW, IPv6InterfaceID) == 879, "INITFW.IPv6InterfaceID");
XRM_STATIC_ASSERT(offsetof(INITFW, IPv6NDReachableTimeMSec) == 887,
                  "INITFW.IPv6NDReachableTimeMSec");
XRM_STATIC_ASSERT(offsetof(INITFW, IPv6DadCount) == 899, "INITFW.IPv6DadCount");
XRM_STATIC_ASSERT(offsetof(INITFW, IPv6iSNSServerIPAddr) == 901, "INITFW.IPv6iSNSServerIPAddr");
XRM_STATIC_ASSERT(offsetof(INITFW, IPv6RouterAdvLinkMTU) == 921, "INITFW.IPv6RouterAdvLinkMTU");
XRM_STATIC_ASSERT(sizeof(XRMGT_ACB) == 522, "XRMGT_ACB size");
XRM_STATIC_ASSERT(offsetof(XRMGT_ACB, IPv6AddOptions) == 1, "XRMGT_ACB.IPv6AddOptions");
XRM_STATIC_ASSERT(offsetof(XRMGT_ACB, IPAddr) == 3, "XRMGT_ACB.IPAddr");
XRM_STATIC_ASSERT(offsetof(XRMGT_ACB, SubnetMask) == 23, "XRMGT_ACB.SubnetMask");
XRM_STATIC_ASSERT(offsetof(XRMGT_ACB, Gateway) == 43, "XRMGT_ACB.Gateway");
XRM_STATIC_ASSERT(offsetof(XRMGT_ACB, Alias) == 63, "XRMGT_ACB.Alias");
XRM_STATIC_ASSERT(offsetof(XRMGT_ACB, iSCSIName) == 95, "XRMGT_ACB.iSCSIName");
XRM_STATIC_ASSERT(offsetof(XRMGT_ACB, iSCSIOptions) == 351, "XRMGT_ACB.iSCSIOptions");
XRM_STATIC_ASSERT(offsetof(XRMGT_ACB, IPOptions) == 357, "XRMGT_ACB.IPOptions");
XRM_STATIC_ASSERT(offsetof(XRMGT_ACB, taskMngmntTimeout) == 373, "XRMGT_ACB.taskMngmntTimeout");
XRM_STATIC_ASSERT(offsetof(XRMGT_ACB, IPv4TOS) == 375, "XRMGT_ACB.IPv4TOS");
XRM_STATIC_ASSERT(offsetof(XRMGT_ACB, IPv6FlowLabel) == 379, "XRMGT_ACB.IPv6FlowLabel");
XRM_STATIC_ASSERT(offsetof(XRMGT_ACB, TCI) == 382, "XRMGT_ACB.TCI");
XRM_STATIC_ASSERT(offsetof(XRMGT_ACB, TCPWindowScaleFactor) == 386, "XRMGT_ACB.TCPWindowScaleFactor");
XRM_STATIC_ASSERT(offsetof(XRMGT_ACB, IPv4AddrState) == 389, "XRMGT_ACB.IPv4AddrState");
XRM_STATIC_ASSERT(offsetof(XRMGT_ACB, AbortTimer) == 390, "XRMGT_ACB.AbortTimer");
XRM_STATIC_ASSERT(offsetof(XRMGT_ACB, IPv6Address0) == 411, "XRMGT_ACB.IPv6Address0");
XRM_STATIC_ASSERT(offsetof(XRMGT_ACB, IPv6Address0) + 16 == 427, "XRMGT_ACB.IPv6Address0.Type");
XRM_STATIC_ASSERT(offsetof(XRMGT_ACB, IPv6Address1) == 431, "XRMGT_ACB.IPv6Address1");
XRM_STATIC_ASSERT(offsetof(XRMGT_ACB, IPv6DefaultRouterIPAddr) == 451,
                  "XRMGT_ACB.IPv6DefaultRouterIPAddr");
XRM_STATIC_ASSERT(offsetof(XRMGT_ACB, IPv6LinkLocalAddrState) == 471,
                  "XRMGT_ACB.IPv6LinkLocalAddrState");
XRM_STATIC_ASSERT(offsetof(XRMGT_ACB, IPv6InterfaceID) == 476, "XRMGT_ACB.IPv6InterfaceID");
XRM_STATIC_ASSERT(offsetof(XRMGT_ACB, IPv6NDReachableTimeMSec) == 484,
                  "XRMGT_ACB.IPv6NDReachableTimeMSec");
XRM_STATIC_ASSERT(offsetof(XRMGT_ACB, IPv6DadCount) == 496, "XRMGT_ACB.IPv6DadCount");
XRM_STATIC_ASSERT(offsetof(XRMGT_ACB, IPv6CacheID) == 497, "XRMGT_ACB.IPv6CacheID");
XRM_STATIC_ASSERT(offsetof(XRMGT_ACB, IPv6RouterAdvLinkMTU) == 518,
                  "XRMGT_ACB.IPv6RouterAdvLinkMTU");
XRM_STATIC_ASSERT(sizeof(HBALEVELPARAMS) == 112, "HBALEVELPARAMS size");
XRM_STATIC_ASSERT(offsetof(HBALEVELPARAMS, ReservedTCPConfig) == 4, "HBALEVELPARAMS.ReservedTCPConfig");
XRM_STATIC_ASSERT(offsetof(HBALEVELPARAMS, Alias) == 8, "HBALEVELPARAMS.Alias");
XRM_STATIC_ASSERT(offsetof(HBALEVELPARAMS, Reserved) == 73, "HBALEVELPARAMS.Reserved");
XRM_STATIC_ASSERT(sizeof(XRM_ISNS_CONFIG) == 286, "XRM_ISNS_CONFIG size");
XRM_STATIC_ASSERT(offsetof(XRM_ISNS_CONFIG, initiatorName) == 4, "XRM_ISNS_CONFIG.initiatorName");
XRM_STATIC_ASSERT(offsetof(XRM_ISNS_CONFIG, ipAddr) == 260, "XRM_ISNS_CONFIG.ipAddr");
XRM_STATIC_ASSERT(offsetof(XRM_ISNS_CONFIG, ipAddr) + 16 == 276, "XRM_ISNS_CONFIG.ipAddr.Type");
XRM_STATIC_ASSERT(offsetof(XRM_ISNS_CONFIG, PortNumber) == 280, "XRM_ISNS_CONFIG.PortNumber");
XRM_STATIC_ASSERT(offsetof(XRM_ISNS_CONFIG, RecordVersion) == 282, "XRM_ISNS_CONFIG.RecordVersion");
XRM_STATIC_ASSERT(offsetof(XRM_ISNS_CONFIG, StatusFlags) == 283, "XRM_ISNS_CONFIG.StatusFlags");
XRM_STATIC_ASSERT(sizeof(BOOTCODEDATA) == 135, "BOOTCODEDATA size");
XRM_STATIC_ASSERT(offsetof(BOOTCODEDATA, PriLUN) == 3, "BOOTCODEDATA.PriLUN");
XRM_STATIC_ASSERT(offsetof(BOOTCODEDATA, SecID) == 11, "BOOTCODEDATA.SecID");
XRM_STATIC_ASSERT(offsetof(BOOTCODEDATA, MajorVer) == 20, "BOOTCODEDATA.MajorVer");
XRM_STATIC_ASSERT(offsetof(BOOTCODEDATA, VersionString) == 22, "BOOTCODEDATA.VersionString");
XRM_STATIC_ASSERT(offsetof(BOOTCODEDATA, BootcodeValid) == 102, "BOOTCODEDATA.BootcodeValid");
XRM_STATIC_ASSERT(offsetof(BOOTCODEDATA, BootEnable) == 103, "BOOTCODEDATA.BootEnable");
XRM_STATIC_ASSERT(sizeof(BOOTCODEDHCPDATA) == 60, "BOOTCODEDHCPDATA size");
XRM_STATIC_ASSERT(offsetof(BOOTCODEDHCPDATA, AltClientID) == 16, "BOOTCODEDHCPDATA.AltClientID");
XRM_STATIC_ASSERT(offsetof(BOOTCODEDHCPDATA, VendorIDLength) == 32, "BOOTCODEDHCPDATA.VendorIDLength");
XRM_STATIC_ASSERT(offsetof(BOOTCODEDHCPDATA, UseRequireVIDLearnIQN) == 33,
                  "BOOTCODEDHCPDATA.UseRequireVIDLearnIQN");
XRM_STATIC_ASSERT(offsetof(BOOTCODEDHCPDATA, UseRequireRootPath) == 36,
                  "BOOTCODEDHCPDATA.UseRequireRootPath");
XRM_STATIC_ASSERT(offsetof(BOOTCODEDHCPDATA, Reserved3) == 44, "BOOTCODEDHCPDATA.Reserved3");
XRM_STATIC_ASSERT(sizeof(DEVICEENTRYISCSI) == 526, "DEVICEENTRYISCSI size");
XRM_STATIC_ASSERT(offsetof(DEVICEENTRYISCSI, InitiatorSessID) == 6, "DEVICEENTRYISCSI.InitiatorSessID");
XRM_STATIC_ASSERT(offsetof(DEVICEENTRYISCSI, SetDDBRAMOnlyFlag) == 75,
                  "DEVICEENTRYISCSI.SetDDBRAMOnlyFlag");
XRM_STATIC_ASSERT(offsetof(DEVICEENTRYISCSI, DeviceInfo) == 76, "DEVICEENTRYISCSI.DeviceInfo");
XRM_STATIC_ASSERT(offsetof(DEVICEENTRYISCSI, EntryInfo) == 158, "DEVICEENTRYISCSI.EntryInfo");
XRM_STATIC_ASSERT(offsetof(DEVICEENTRYISCSI, TargetID) == 478, "DEVICEENTRYISCSI.TargetID");
XRM_STATIC_ASSERT(offsetof(DEVICEENTRYISCSI, DDBLink) == 494, "DEVICEENTRYISCSI.DDBLink");
XRM_STATIC_ASSERT(offsetof(DEVICEENTRYISCSI, TargetPortalGroupID) == 500,
                  "DEVICEENTRYISCSI.TargetPortalGroupID");
XRM_STATIC_ASSERT(offsetof(DEVICEENTRYISCSI, IPv6AddrLocal) == 506, "DEVICEENTRYISCSI.IPv6AddrLocal");
XRM_STATIC_ASSERT(sizeof(TGTLOGOUTREQ) == 8, "TGTLOGOUTREQ size");
XRM_STATIC_ASSERT(sizeof(DISCNODEISCSI) == 462, "DISCNODEISCSI size");
XRM_STATIC_ASSERT(offsetof(DISCNODEISCSI, Bus) == 326, "DISCNODEISCSI.Bus");
XRM_STATIC_ASSERT(offsetof(DISCNODEISCSI, Target) == 328, "DISCNODEISCSI.Target");
XRM_STATIC_ASSERT(offsetof(DISCNODEISCSI, Lun) == 330, "DISCNODEISCSI.Lun");
XRM_STATIC_ASSERT(sizeof(TGTSCSIADDR) == 6, "TGTSCSIADDR size");
XRM_STATIC_ASSERT(offsetof(TGTSCSIADDR, Lun) == 4, "TGTSCSIADDR.Lun");
XRM_STATIC_ASSERT(sizeof(CAPACITYDATA) == 20, "CAPACITYDATA size");
XRM_STATIC_ASSERT(offsetof(CAPACITYDATA, mbytes) == 16, "CAPACITYDATA.mbytes");
XRM_STATIC_ASSERT(sizeof(CURRENTIPINFO) == 32, "CURRENTIPINFO size");
XRM_STATIC_ASSERT(offsetof(CURRENTIPINFO, Flags) == 20, "CURRENTIPINFO.Flags");
XRM_STATIC_ASSERT(offsetof(CURRENTIPINFO, DeviceState) == 24, "CURRENTIPINFO.DeviceState");
XRM_STATIC_ASSERT(sizeof(ISNSTARGETENTRY) == 408, "ISNSTARGETENTRY size");
XRM_STATIC_ASSERT(offsetof(ISNSTARGETENTRY, IPAddr) == 4, "ISNSTARGETENTRY.IPAddr");
XRM_STATIC_ASSERT(offsetof(ISNSTARGETENTRY, IPAddr) + 16 == 20, "ISNSTARGETENTRY.IPAddr.Type");
XRM_STATIC_ASSERT(offsetof(ISNSTARGETENTRY, PortNumber) == 24, "ISNSTARGETENTRY.PortNumber");
XRM_STATIC_ASSERT(offsetof(ISNSTARGETENTRY, PortalGroup) == 28, "ISNSTARGETENTRY.PortalGroup");
XRM_STATIC_ASSERT(offsetof(ISNSTARGETENTRY, iSCSIName) == 120, "ISNSTARGETENTRY.iSCSIName");
XRM_STATIC_ASSERT(offsetof(ISNSTARGETENTRY, Alias) == 376, "ISNSTARGETENTRY.Alias");
XRM_STATIC_ASSERT(sizeof(DISCTARGETENTRY) == 300, "DISCTARGETENTRY size");
XRM_STATIC_ASSERT(offsetof(DISCTARGETENTRY, TargetPortalGroupID) == 256,
                  "DISCTARGETENTRY.TargetPortalGroupID");
XRM_STATIC_ASSERT(offsetof(DISCTARGETENTRY, IPAddr) == 258, "DISCTARGETENTRY.IPAddr");
XRM_STATIC_ASSERT(offsetof(DISCTARGETENTRY, PortNumber) == 278, "DISCTARGETENTRY.PortNumber");
XRM_STATIC_ASSERT(offsetof(DISCTARGETENTRY, CHAPTableIndex) == 280, "DISCTARGETENTRY.CHAPTableIndex");
XRM_STATIC_ASSERT(offsetof(DISCTARGETENTRY, BidiChap) == 282, "DISCTARGETENTRY.BidiChap");
XRM_STATIC_ASSERT(offsetof(DISCTARGETENTRY, ISID) == 286, "DISCTARGETENTRY.ISID");
XRM_STATIC_ASSERT(offsetof(DISCTARGETENTRY, Flags) == 292, "DISCTARGETENTRY.Flags");
XRM_STATIC_ASSERT(sizeof(CHAPENTRY) == 360, "CHAPENTRY size");
XRM_STATIC_ASSERT(offsetof(CHAPENTRY, Link) == 0, "CHAPENTRY.Link");
XRM_STATIC_ASSERT(offsetof(CHAPENTRY, Flags) == 2, "CHAPENTRY.Flags");
XRM_STATIC_ASSERT(offsetof(CHAPENTRY, ChapSecretLength) == 3, "CHAPENTRY.ChapSecretLength");
XRM_STATIC_ASSERT(offsetof(CHAPENTRY, ChapSecret) == 4, "CHAPENTRY.ChapSecret");
XRM_STATIC_ASSERT(offsetof(CHAPENTRY, ChapName) == 104, "CHAPENTRY.ChapName");
XRM_STATIC_ASSERT(offsetof(XRMGT_VPD_INFO, ProductDescription) == 15,
                  "XRMGT_VPD_INFO.ProductDescription");
XRM_STATIC_ASSERT(offsetof(XRMGT_VPD_INFO, PartNumber) == 63, "XRMGT_VPD_INFO.PartNumber");
XRM_STATIC_ASSERT(offsetof(XRMGT_VPD_INFO, ECLevel) == 73, "XRMGT_VPD_INFO.ECLevel");
XRM_STATIC_ASSERT(offsetof(XRMGT_VPD_INFO, ManufactureID) == 82, "XRMGT_VPD_INFO.ManufactureID");
XRM_STATIC_ASSERT(offsetof(XRMGT_VPD_INFO, FRUNumber) == 92, "XRMGT_VPD_INFO.FRUNumber");
XRM_STATIC_ASSERT(offsetof(XRMGT_VPD_INFO, KXPN) == 102, "XRMGT_VPD_INFO.KXPN");
XRM_STATIC_ASSERT(offsetof(XRMGT_VPD_INFO, BrandField) == 109, "XRMGT_VPD_INFO.BrandField");
XRM_STATIC_ASSERT(sizeof(XRMGT_VPD_INFO) == 128, "XRMGT_VPD_INFO size");
XRM_STATIC_ASSERT(sizeof(XRMGT_VPD_ENTRY) == 213, "XRMGT_VPD_ENTRY size");
XRM_STATIC_ASSERT(offsetof(XRMGT_VPD_ENTRY, Value) == 4, "XRMGT_VPD_ENTRY.Value");
XRM_STATIC_ASSERT(offsetof(XRMGT_VPD_ENTRY, Description) == 132, "XRMGT_VPD_ENTRY.Description");
XRM_STATIC_ASSERT(sizeof(XRMGT_VPD_INFO_V2) == 6394, "XRMGT_VPD_INFO_V2 size");
XRM_STATIC_ASSERT(offsetof(XRMGT_VPD_INFO_V2, Entries) == 4, "XRMGT_VPD_INFO_V2.Entries");
XRM_STATIC_ASSERT(sizeof(XRMGT_INIT_PARAMS) == 272, "XRMGT_INIT_PARAMS size");
XRM_STATIC_ASSERT(offsetof(XRMGT_INIT_PARAMS, InstallDirPath) == 8, "XRMGT_INIT_PARAMS.InstallDirPath");
XRM_STATIC_ASSERT(sizeof(XRMGT_API_FEATURES) == 8, "XRMGT_API_FEATURES size");
XRM_STATIC_ASSERT(sizeof(XRMGT_DRIVER_API_FEATURES) == 20, "XRMGT_DRIVER_API_FEATURES size");
XRM_STATIC_ASSERT(offsetof(XRMGT_DRIVER_API_FEATURES, DriverSupported1) == 12,
                  "XRMGT_DRIVER_API_FEATURES.DriverSupported1");
XRM_STATIC_ASSERT(sizeof(XRMGT_DRIVER_PROPERTY) == 200, "XRMGT_DRIVER_PROPERTY size");
XRM_STATIC_ASSERT(offsetof(XRMGT_DRIVER_PROPERTY, DriverType) == 168, "XRMGT_DRIVER_PROPERTY.DriverType");
XRM_STATIC_ASSERT(sizeof(XRMGT_FW_PROPERTY) == 264, "XRMGT_FW_PROPERTY size");
XRM_STATIC_ASSERT(offsetof(XRMGT_FW_PROPERTY, Attr) == 128, "XRMGT_FW_PROPERTY.Attr");
XRM_STATIC_ASSERT(offsetof(XRMGT_FW_PROPERTY, Version2) == 132, "XRMGT_FW_PROPERTY.Version2");
XRM_STATIC_ASSERT(offsetof(XRMGT_FW_PROPERTY, Attr2) == 260, "XRMGT_FW_PROPERTY.Attr2");
XRM_STATIC_ASSERT(sizeof(XRMGT_BOOT_VERSIONS) == 48, "XRMGT_BOOT_VERSIONS size");
XRM_STATIC_ASSERT(sizeof(XRMGT_IMAGE_INFO) == 48, "XRMGT_IMAGE_INFO size");
XRM_STATIC_ASSERT(offsetof(XRMGT_IMAGE_INFO, Generation) == 5, "XRMGT_IMAGE_INFO.Generation");
XRM_STATIC_ASSERT(offsetof(XRMGT_IMAGE_INFO, Version) == 8, "XRMGT_IMAGE_INFO.Version");
XRM_STATIC_ASSERT(sizeof(XRMGT_PING_REQUEST) == 26, "XRMGT_PING_REQUEST size");
XRM_STATIC_ASSERT(offsetof(XRMGT_PING_REQUEST, PacketSize) == 20, "XRMGT_PING_REQUEST.PacketSize");
XRM_STATIC_ASSERT(sizeof(XRMGT_FW_STATE) == 32, "XRMGT_FW_STATE size");
XRM_STATIC_ASSERT(offsetof(XRMGT_FW_STATE, linkStatus) == 4, "XRMGT_FW_STATE.linkStatus");
XRM_STATIC_ASSERT(sizeof(XRMGT_RESET_OPTIONS) == 4, "XRMGT_RESET_OPTIONS size");
XRM_STATIC_ASSERT(sizeof(XRMGT_BOOT_TIME) == 16, "XRMGT_BOOT_TIME size");
XRM_STATIC_ASSERT(offsetof(XRMGT_BOOT_TIME, Milliseconds) == 8, "XRMGT_BOOT_TIME.Milliseconds");

/* ---- Start, features, trace and texts --------------------------------- */

/* Starts the library: reads the host description and opens the state
 * folder. May be called again at every rediscovery; open handles stay valid
 * while the host and state folder stay the same. */
XRM_API XRMGT_STATUS XRIXRMAPIInit(const XRMGT_INIT_PARAMS *params);

/* Keeps the caller's feature masks (reported back as CommandedFeatures). */
XRM_API XRMGT_STATUS XRISetAPIFeatures(const XRMGT_API_FEATURES *features);

/* The driver layer's feature mask. */
XRM_API XRMGT_STATUS XRVNXGetAPIFeatures(XRMGT_HANDLE device, XRMGT_DRIVER_API_FEATURES *features);

/* Starts (or changes) the library's own trace: every call and its result is
 * written to fileName (relative to the current folder), moved to
 * archiveName when it exceeds maxSize bytes, and/or to standard error. */
XRM_API XRMGT_STATUS XREnableDebugTraceiSCSI(const char *fileName, const char *archiveName,
                                             uint32_t maxSize, uint32_t flags);

/* The library's version text (at most 31 characters), NUL-terminated within
 * size bytes. */
XRM_API XRMGT_STATUS XRGetVersioniSCSI(char *buffer, uint32_t size);

/* A text for any status; never NULL. The text lives for the whole process.
 * For XRMGT_PERSISTENT_STORAGE_ERROR and XRMGT_INVALID_REGISTRY_SETTING it
 * tells what is wrong with the state folder or the host description, naming
 * the file (a failed start returns one of these, or XRMGT_DEVICE_BUSY for a
 * state locked too long by another process); for XRMGT_DEVICE_BUSY after a
 * refused write, which settings another program changed. */
XRM_API const char *XRGetErrorStringiSCSI(XRMGT_STATUS status);

/* The text of a flash-update progress message code (XRM_FLASH_MSG_). */
XRM_API XRMGT_STATUS XRGetFlashUpdateMessage(uint32_t code, uint32_t size, char *buffer);

/* ---- Devices and properties -------------------------------------------- */

XRM_API XRMGT_STATUS XROpenDeviceiSCSI(uint32_t instance, XRMGT_HANDLE *device);
/* Closing the process's last handle copies the log of its writes into the
 * state file. */
XRM_API XRMGT_STATUS XRCloseDeviceiSCSI(XRMGT_HANDLE device);
XRM_API XRMGT_STATUS XRGetHBAModel(XRMGT_HANDLE device, uint32_t *model);
XRM_API XRMGT_STATUS XRGetHbaDeviceNodePropertyiSCSI(XRMGT_HANDLE device, HBAISCSINODE *node);
/* portalIndex: 0 or the node's PortNumber. */
XRM_API XRMGT_STATUS XRGetHbaDevicePortalPropertyiSCSI(XRMGT_HANDLE device, uint32_t portalIndex,
                                                       HBAISCSIPORTAL *portal);
XRM_API XRMGT_STATUS XRGetHbaDeviceChipPropertyiSCSI(XRMGT_HANDLE device, CHIPINFO *chip);
XRM_API XRMGT_STATUS XRGetHbaDeviceDriverPropertyiSCSI(XRMGT_HANDLE device,
                                                       XRMGT_DRIVER_PROPERTY *driver);
XRM_API XRMGT_STATUS XRGetHbaDeviceFirmwarePropertyiSCSI(XRMGT_HANDLE device,
                                                         XRMGT_FW_PROPERTY *firmware);
XRM_API XRMGT_STATUS XRGetHbaFWStateProps(XRMGT_HANDLE device, XRMGT_FW_STATE *state);
/* When the port's firmware last started: the last reset of its adapter
 * (XRResetHBA), or the first start of the adapter when it was never reset.
 * Entry time stamps of the firmware's logs and tables count from it. */
XRM_API XRMGT_STATUS XRGetFWBootTime(XRMGT_HANDLE device, XRMGT_BOOT_TIME *bootTime);
/* The adapter's serial number, NUL-terminated within size bytes. */
XRM_API XRMGT_STATUS XRGetFlashSerialNum_V2(XRMGT_HANDLE device, uint32_t size, char *buffer);
/* The versions of the images in the adapter's flash, within size bytes. */
XRM_API XRMGT_STATUS XRGetFlashImageVerV2(XRMGT_HANDLE device, uint32_t size, char *buffer);
XRM_API XRMGT_STATUS XRGetiSCSIBootVersions(XRMGT_HANDLE device, XRMGT_BOOT_VERSIONS *versions);
XRM_API XRMGT_STATUS XRGetBootcodeInfo(XRMGT_HANDLE device, BOOTCODEDATA *bootcode);
XRM_API XRMGT_STATUS XRGetBootcodeDhcp(XRMGT_HANDLE device, BOOTCODEDHCPDATA *dhcp);
/* Writes the boot settings to flash: Flags, PriID, PriLUN, SecID, SecLUN and
 * Unused are taken; the versions, BootcodeValid and BootEnable are the
 * stored image's and stay. */
XRM_API XRMGT_STATUS XRSetBootcodeInfo(XRMGT_HANDLE device, const BOOTCODEDATA *bootcode);
/* Writes the whole boot DHCP record to flash. */
XRM_API XRMGT_STATUS XRSetBootcodeDhcp(XRMGT_HANDLE device, const BOOTCODEDHCPDATA *dhcp);
/* Removes the boot-code image: afterwards BootcodeValid is 0 and the
 * versions are empty; the boot settings stay. */
XRM_API XRMGT_STATUS XREraseBootCode(XRMGT_HANDLE device);
/* The adapter's vital product data. XRGetVPDInfo needs Header set to
 * XRM_VPD_HEADER; XRGetVPDInfoV2 fills NumEntries and that many entries. */
XRM_API XRMGT_STATUS XRGetVPDInfo(XRMGT_HANDLE device, XRMGT_VPD_INFO *vpd);
XRM_API XRMGT_STATUS XRGetVPDInfoV2(XRMGT_HANDLE device, XRMGT_VPD_INFO_V2 *vpd);

/* ---- Flash images, dumps and ping --------------------------------------- */

/* The progress callback of a flash update: XRM_FLASH_MSG_ codes, in order,
 * on the calling thread before XRUpdateiSCSIFWv2 returns (the callback may
 * call XRGetFlashUpdateMessage). */
typedef void (*XRM_FLASH_PROGRESS)(uint32_t code);

/* What an image file (tools/xrm-image) is built for; device must be
 * XRMGT_NO_DEVICE_HANDLE. XRMGT_BAD_FILENAME when the file is missing or
 * not a file, XRMGT_WRONG_IMAGE_TYPE when it is not a sound image. */
XRM_API XRMGT_STATUS XRGetImageModel(XRMGT_HANDLE device, const char *fileName,
                                     XRMGT_IMAGE_INFO *info);
/* Flashes an image onto the device's physical adapter (both its ports).
 * options names the region (XRM_FLASH_OPTION_), which must be the image's
 * kind. Firmware and option ROM images go into the adapter's flash at once
 * (XRGetFlashImageVerV2 and XRGetHbaDeviceFirmwarePropertyiSCSI's Version2
 * show them) and run from the next XRResetHBA (the portal's FWVersion and
 * OptRomVersion); a boot-code image replaces the boot-code image of both
 * ports at once (XRGetBootcodeInfo, XRGetiSCSIBootVersions), their boot
 * settings kept. A refused image changes nothing:
 * - XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL: the adapter takes no flash updates;
 * - XRMGT_INVALID_PARAMETER: an unknown options value;
 * - XRMGT_BAD_FILENAME: the file is missing, a folder or not readable;
 * - XRMGT_VRFU_STATUS_INCORRECT_FLASH_IMAGE: empty, cut short, too large or
 *   of another format;
 * - XRMGT_VRFU_STATUS_ILT_SIGNATURE_MISMATCH: not an image, or its header
 *   damaged;
 * - XRMGT_VRFU_STATUS_FLASH_INVALID_DATA_SIGNATURE (XRMGT_BAD_BOOTCODE_CHECKSUM
 *   for a boot-code image): the payload does not match its checksum;
 * - XRMGT_WRONG_IMAGE_TYPE (XRMGT_WRONG_BOOT_IMAGE_TYPE for the boot-code
 *   region): an image of another kind than options names;
 * - XRMGT_VRFU_STATUS_INCORRECT_CHIP_VERSION: built for another model.
 * XRGetErrorStringiSCSI tells the reason. */
XRM_API XRMGT_STATUS XRUpdateiSCSIFWv2(XRMGT_HANDLE device, const char *fileName, uint16_t options,
                                       XRM_FLASH_PROGRESS progress);
/* Writes the flash records of the port and its adapter, as stored, to
 * fileName (layout in xrm/dump_calls.cpp): created with mode 0600 or
 * replaced when it is a file; a symbolic link is not followed.
 * XRMGT_BAD_FILENAME when it cannot be written (the text names the path). */
XRM_API XRMGT_STATUS XRDumpNVRAMFlash(XRMGT_HANDLE device, const char *fileName);
/* Writes the firmware core dump (which must be 0) to fileName, as
 * XRDumpNVRAMFlash writes its file. XRMGT_NO_VALID_CORE_DUMP, with no file
 * made, when the firmware recorded no fault; XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL
 * on the 7300 model. */
XRM_API XRMGT_STATUS XRGetCoreDump(XRMGT_HANDLE device, uint32_t which, const char *fileName);
/* Writes the firmware crash record of a 7300-model port to fileName (it
 * stays in flash). XRMGT_NO_CRASH_RECORD_AVAILABLE when there is none,
 * XRMGT_UNKNOWN when the file cannot be written, and
 * XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL on other models. */
XRM_API XRMGT_STATUS XRGetCrashRecord(XRMGT_HANDLE device, const char *fileName);
/* Sends one ICMP echo request from the host to the record's address and
 * waits at most a second for the reply: XRMGT_NONE on a reply, XRMGT_FAILED
 * without one. 0.0.0.0, 255.255.255.255, multicast and the unspecified IPv6
 * address are refused (XRMGT_INVALID_PARAMETER) before anything is sent;
 * option is not used. */
XRM_API XRMGT_STATUS XRDiagPing(XRMGT_HANDLE device, const XRMGT_PING_REQUEST *request,
                                uint32_t option);

/* ---- Port settings ----------------------------------------------------- */

/* The image in flash (what the next reset makes active). Its address-state
 * bytes and Instance are the running port's; while DHCP is on in both flash
 * and the running port, the IPv4 address, mask and gateway are the lease
 * (all 0, with IPv4AddrState XRM_ADDR_STATE_ACQUIRING, while no DHCP server
 * answers). The handle remembers the version it read (see the top). */
XRM_API XRMGT_STATUS XRGetInitFW(XRMGT_HANDLE device, INITFW *image);
/* Writes the image to flash (active at the next reset). The address-state
 * bytes and Instance are the adapter's own and are not taken from the
 * caller. XRMGT_INV_INITFW_DATA for an address the port cannot use;
 * XRMGT_DEVICE_BUSY, writing nothing, when the image changed since this
 * handle's XRGetInitFW or XRGetACB. */
XRM_API XRMGT_STATUS XRSetInitFW(XRMGT_HANDLE device, const INITFW *image);

/* *notSupported: 0 when the port offers the ACB calls, 1 when not. */
XRM_API XRMGT_STATUS XRGetACBNotSupported(XRMGT_HANDLE device, uint32_t *notSupported);
/* The ACB of the image in flash; the handle remembers the image's version
 * as XRGetInitFW does. */
XRM_API XRMGT_STATUS XRGetACB(XRMGT_HANDLE device, XRMGT_ACB *acb);
/* Merges the ACB's fields into the image in flash; option
 * XRM_ACB_APPLY_NOW also makes them active at once. XRMGT_DEVICE_BUSY,
 * writing nothing, when the image changed since this handle read it. */
XRM_API XRMGT_STATUS XRSetACB(XRMGT_HANDLE device, const XRMGT_ACB *acb, uint32_t option);
/* Takes the port's running address down until the next XRSetACB with
 * XRM_ACB_APPLY_NOW or reset. */
XRM_API XRMGT_STATUS XRDisableACB(XRMGT_HANDLE device);

/* XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL on models without adapter-level
 * parameters. Set keeps the record in flash (active at the next reset);
 * its Alias is not taken (use XRSetHBAAlias). Get remembers, in the handle,
 * the versions of the parameters and of the adapter alias it read; Set
 * answers XRMGT_DEVICE_BUSY, writing nothing, when the parameters changed
 * since. */
XRM_API XRMGT_STATUS XRGetHBALevelParams(XRMGT_HANDLE device, HBALEVELPARAMS *params);
XRM_API XRMGT_STATUS XRSetHBALevelParams(XRMGT_HANDLE device, const HBALEVELPARAMS *params);
/* The adapter-wide alias (at most 64 characters), active at once.
 * XRMGT_DEVICE_BUSY, writing nothing, when the alias changed (through any
 * port of the adapter) since this handle's XRGetHBALevelParams. */
XRM_API XRMGT_STATUS XRSetHBAAlias(XRMGT_HANDLE device, const char *alias);

/* The configured link word; Set keeps it at once, the link follows it at
 * the next reset. Get remembers the word's version in the handle; Set
 * answers XRMGT_DEVICE_BUSY, writing nothing, when the word changed since. */
XRM_API XRMGT_STATUS XRGetAutoNegFlowCntlLinkSpd(XRMGT_HANDLE device, uint16_t *linkWord);
XRM_API XRMGT_STATUS XRSetAutoNegFlowCntlLinkSpd(XRMGT_HANDLE device, uint16_t linkWord);

/* iSNS settings. Get fills the record (the caller's RecordVersion is left
 * as it is); on a port without iSNS iSNSNotSupported is 1 and Set answers
 * XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL. Get remembers the settings' version
 * in the handle; Set answers XRMGT_DEVICE_BUSY, writing nothing, when they
 * changed since. */
XRM_API XRMGT_STATUS XRGet_iSNSDiscoveryConfig(XRMGT_HANDLE device, XRM_ISNS_CONFIG *config);
XRM_API XRMGT_STATUS XRSet_iSNSDiscoveryConfig(XRMGT_HANDLE device, const XRM_ISNS_CONFIG *config);

/* ---- Targets, iSNS and CHAP -------------------------------------------- */

/* A device-database entry with the port's defaults for a new target:
 * ipv6 0 gives an IPv4 entry, 1 an IPv6 entry (Options XRM_DDB_OPT_IPV6,
 * address Type 1). The session block is the running port's, with both
 * portal ports XRM_ISCSI_DEFAULT_PORT; the ISID is the port's own, with the
 * qualifier bits (top 3 bits of its byte 3) clear; DDBLink is
 * XRM_DDB_LINK_NONE; name, address, TargetID and DeviceState are 0. */
XRM_API XRMGT_STATUS XRGetDefaultDDBEntry(XRMGT_HANDLE device, DEVICEENTRYISCSI *entry,
                                          uint32_t ipv6);

/* The device database. Every port has XRM_DDB_ENTRIES entries in flash
 * (kept over a reset) and in its running table (what the adapter runs now,
 * rebuilt from flash by a reset). Index = TargetID; an index at or above
 * XRM_DDB_ENTRIES is XRMGT_INVALID_PARAMETER. An empty index reads as a
 * zeroed entry (DeviceState 0) with status 0. */

/* The number of occupied entries: the larger of the running and the flash
 * table's count, so that a walk of either from index 0 never stops early. */
XRM_API XRMGT_STATUS XRGetDDBEntryNum(XRMGT_HANDLE device, uint32_t *count);
/* A running entry, with the adapter's own DeviceState (the session's last
 * observed state), TargetSessID and TargetID = index. Remembers the entry's
 * version in the handle: a later write of it through the handle answers
 * XRMGT_DEVICE_BUSY, writing nothing, when someone else wrote it since. */
XRM_API XRMGT_STATUS XRGetDDBEntry(XRMGT_HANDLE device, DEVICEENTRYISCSI *entry, uint32_t index);
/* A flash entry; an occupied one has DeviceState XRM_DDB_STATE_NO_CONNECTION
 * (flash holds no session). ipv6 is not interpreted. Remembers the entry's
 * version as XRGetDDBEntry does. */
XRM_API XRMGT_STATUS XRGetInitialDDBEntry(XRMGT_HANDLE device, DEVICEENTRYISCSI *entry,
                                          uint32_t index, uint32_t ipv6);
/* The address a running entry's session is connected to, and its state;
 * XRMGT_UNSUPPORTED_SUBCODE when the entry has no current address. */
XRM_API XRMGT_STATUS XRQueryDeviceCurrentIP(XRMGT_HANDLE device, uint32_t index,
                                            CURRENTIPINFO *info);
/* Writes an entry to flash and to the running table. DeviceState 0 deletes
 * the index (its session ends). Otherwise TargetID becomes the index and the
 * adapter's fields (DeviceState, TargetSessID, exeCount, ReservedFlags,
 * NextValid, LocalTCPPort) are the adapter's, never the caller's; a named
 * entry without XRM_DDB_OPT_DISABLED is logged in at once (state 4 on
 * success, 1 or 6 otherwise), a disabled one keeps its session until it is
 * logged out; a nameless one (a persistent send target) runs a SendTargets
 * discovery and adds a running entry for each target found. Persistent
 * indices are those below XRGetMaxDDBsCHAP's persistent count; a higher
 * index may only be deleted. XRMGT_DEVICE_BUSY as for XRGetDDBEntry. */
XRM_API XRMGT_STATUS XRSetDDBEntry(XRMGT_HANDLE device, const DEVICEENTRYISCSI *entry,
                                   uint32_t index);
/* As XRSetDDBEntry, flash only: the running entry and its session stay as
 * they are until the next reset. */
XRM_API XRMGT_STATUS XRSetDDBEntryFlashOnly(XRMGT_HANDLE device, const DEVICEENTRYISCSI *entry,
                                            uint32_t index);
/* Reserves a persistent index for a send-target entry written next, so that
 * the targets it discovers never take it. */
XRM_API XRMGT_STATUS XRSetRsvTIDDDBEntry(XRMGT_HANDLE device, const DEVICEENTRYISCSI *entry,
                                         uint32_t index);
/* Ends the session of a running entry (state 1 after it); 0 also when the
 * index has no session or no entry. */
XRM_API XRMGT_STATUS XRSendiSCSILogout(XRMGT_HANDLE device, const TGTLOGOUTREQ *request);
/* The discovered-node property of a running, named entry whose recorded
 * DeviceState is XRM_DDB_STATE_SESSION_ACTIVE, also in a process that has
 * no session for it yet (the SCSI calls log it in); the portal is the live
 * session's, else the entry's own. portNumber and flags are not
 * interpreted. XRMGT_DEV_NOT_FOUND otherwise, with nothing written. */
XRM_API XRMGT_STATUS XRGetDiscNodePropertyiSCSI(XRMGT_HANDLE device, uint32_t portNumber,
                                                uint32_t targetID, uint32_t flags,
                                                DISCNODEISCSI *node);

/* The targets the port's iSNS server reports, at most bufferSize bytes of
 * records (up to XRM_ISNS_TARGETS_MAX). *count is the number of records
 * written; XRMGT_BUFFER_TOO_SMALL when more targets were reported than fit
 * (the records that fit are written). XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL on
 * a port without iSNS. */
XRM_API XRMGT_STATUS XRGetAlliSNSDiscoveredTargets_V2(XRMGT_HANDLE device, uint32_t *count,
                                                      ISNSTARGETENTRY *buffer,
                                                      uint32_t bufferSize);

/* The port's table sizes: device-database entries, of which persistent
 * (the rest is for targets the firmware discovers), CHAP table entries, of
 * which reserved for the boot code and the default BIDI entry. */
XRM_API XRMGT_STATUS XRGetMaxDDBsCHAP(XRMGT_HANDLE device, uint32_t *maxDDBs,
                                      uint32_t *maxPersistentDDBs, uint32_t *maxCHAPEntries,
                                      uint32_t *reservedCHAPEntries);
/* The port's CHAP table from index 0: *count (the room in table, in
 * entries) becomes the number of entries written, at most the table size.
 * Free entries come back zeroed. XRMGT_CHAP_NOT_UPDATED, with the table
 * filled all the same, when the adapter keeps it in the old layout (without
 * the reserved slots; a port's "chapLayout": "old" in the host
 * description). */
XRM_API XRMGT_STATUS XRGetCHAPTableMod(XRMGT_HANDLE device, CHAPENTRY *table, uint32_t *count);
/* Replaces the CHAP entry at index (below the table size, else
 * XRMGT_INVALID_PARAMETER) in flash; an entry with an empty name and secret
 * length 0 frees the slot. Link stays the adapter's; the secret bytes after
 * ChapSecretLength are stored as zero. A length above XRM_CHAP_SECRET_SIZE
 * or a name without its NUL is XRMGT_INVALID_PARAMETER. A table in the old
 * layout (XRGetCHAPTableMod answered XRMGT_CHAP_NOT_UPDATED) is in the
 * current layout from the first write on. Logins use the table as it is at
 * the time of the login. */
XRM_API XRMGT_STATUS XRSetCHAPTableEntry(XRMGT_HANDLE device, const CHAPENTRY *entry,
                                         uint32_t index);

/* ---- SCSI commands on a target's session -------------------------------- */

/* Each call sends one SCSI command to the logical unit address->Lun of the
 * target of device-database entry address->Target, on that entry's session.
 * The entry must be a running, named entry without XRM_DDB_OPT_DISABLED
 * (else XRMGT_DEV_NOT_FOUND; an index at or above XRM_DDB_ENTRIES is
 * XRMGT_INVALID_PARAMETER). When the entry has no session in this process
 * (the process is new, or the session ended), the call logs it in first, as
 * XRSetDDBEntry does, and records the outcome in its DeviceState; when no
 * session can be made the call answers XRMGT_DEVICE_NOT_READY.
 *
 * Results: XRMGT_NONE with the data the target sent, at most the buffer's
 * size; on CHECK CONDITION XRMGT_SCSISTAT_CHECK_CONDITION with the
 * fixed-format sense data (key in byte 2, ASC 12, ASCQ 13), at most
 * senseSize bytes of it; another SCSI status its XRMGT_SCSISTAT_ code; a
 * session that fails during the command (the target went away, or it did
 * not answer within the command bound) XRMGT_FAILED, and the entry's
 * DeviceState becomes XRM_DDB_STATE_NO_CONNECTION, so that the next call
 * logs in again. Bad arguments write nothing: a NULL address or a NULL or
 * empty buffer is XRMGT_INVALID_PARAMETER; sense may be NULL only when its
 * size is 0. */

/* REPORT LUNS: the target's list (4-byte big-endian list length, 4
 * reserved bytes, 8 bytes per logical unit) in buffer. A list longer than
 * size bytes gives XRMGT_API_BUILT_DATA with the first size bytes. */
XRM_API XRMGT_STATUS XRSendScsiReportLunsCmdiSCSI(XRMGT_HANDLE device, const TGTSCSIADDR *address,
                                                  void *buffer, uint32_t size, void *sense,
                                                  uint32_t senseSize);
/* Standard INQUIRY data (vendor at byte 8, product 16, revision 32), at
 * most size bytes. */
XRM_API XRMGT_STATUS XRSendScsiInquiryCmdiSCSI(XRMGT_HANDLE device, const TGTSCSIADDR *address,
                                               void *buffer, uint32_t size, void *sense,
                                               uint32_t senseSize);
/* The capacity, from READ CAPACITY(16), or READ CAPACITY(10) where the
 * logical unit refuses the former. capacity is written only on success. */
XRM_API XRMGT_STATUS XRSendReadMBCapacity(XRMGT_HANDLE device, const TGTSCSIADDR *address,
                                          CAPACITYDATA *capacity);
/* Any command of 6 to 16 bytes, sending outLength bytes of dataOut, or
 * receiving at most inLength bytes into dataIn, or neither: a buffer counts
 * when its length is not 0 (it must not be NULL then), and both at once is
 * XRMGT_INVALID_PARAMETER. */
XRM_API XRMGT_STATUS XRSendScsiPassThruiSCSI(XRMGT_HANDLE device, const TGTSCSIADDR *address,
                                             const uint8_t *cdb, uint32_t cdbLength,
                                             const void *dataOut, uint32_t outLength, void *dataIn,
                                             uint32_t inLength, void *sense, uint32_t senseLength);

/* ---- Send targets ------------------------------------------------------ */

/* Runs a SendTargets discovery at address, TCP port XRM_ISCSI_DEFAULT_PORT,
 * with the port's iSCSI name (running image) and, when chapIndex is not 0,
 * the local CHAP entry at chapIndex (bidi non-zero: the target must answer
 * with the port's default BIDI entry, as for a device-database entry). The
 * adapter keeps nothing of it: flash and the running table stay as they
 * are. *count is the room in buffer, in records; it becomes the number of
 * target portals found, one record each (CHAPTableIndex and BidiChap as
 * given, ISID and Flags 0). XRMGT_BUFFER_TOO_SMALL, writing no record, when
 * more were found than fit: *count is then the number needed.
 * XRMGT_DEVICE_NOT_READY when the portal cannot be reached or refuses the
 * discovery login; XRMGT_DATA_OVERRUN when the answer lists more than
 * XRM_SEND_TARGETS_MAX target portals; XRMGT_FAILED when the answer breaks
 * off. A chapIndex outside the CHAP table is XRMGT_INVALID_PARAMETER.
 * An all-zero address asks only whether the port offers the discovery:
 * XRMGT_NONE, with nothing written (buffer and count may be NULL). A port
 * without it answers XRMGT_COMMAND_NOT_SUPPORTED, also to that question. */
XRM_API XRMGT_STATUS XRSetSendTarget(XRMGT_HANDLE device, const XRMGT_IP_ADDR *address,
                                     uint16_t chapIndex, uint32_t bidi,
                                     DISCTARGETENTRY *buffer, uint32_t *count);

/* ---- Statistics and logs ------------------------------------------------ */

/* Each generation's statistics answer only for its own chip generation (the
 * 7300, 7320, 7330 and the K7Q chip family); any other model gets
 * XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL. The counters grow with the port's
 * sessions, in every process, and an adapter reset (XRResetHBA) zeroes them. */
XRM_API XRMGT_STATUS XRGetStatisticsiSCSI(XRMGT_HANDLE device, STATISTICSISCSI *stats);
XRM_API XRMGT_STATUS XRGetStatisticsiSCSIExtend(XRMGT_HANDLE device, STATISTICSISCSIEXT *stats);
XRM_API XRMGT_STATUS XRGetStatisticsiSCSI7330(XRMGT_HANDLE device, STATISTICSISCSI7330 *stats);
XRM_API XRMGT_STATUS XRGetStatisticsiSCSI9620(XRMGT_HANDLE device, STATISTICSISCSI9620 *stats);
/* Every model. */
XRM_API XRMGT_STATUS XRGetStatisticsGen(XRMGT_HANDLE device, XRM_STATISTICS_GEN *stats);
/* Log type 1: the port's connection error log, oldest entry first, at most
 * XRM_CONNERR_LOG_ENTRIES CONNERRLOGENTRY records; a non-zero *count on entry
 * is also a bound (in entries) on what is written. *count: the entries
 * written. Reading does not clear the log; an adapter reset does (its time
 * stamps count from the firmware start). Type 2 (the ARP table):
 * XRMGT_COMMAND_NOT_SUPPORTED. */
XRM_API XRMGT_STATUS XRGetLogs(XRMGT_HANDLE device, uint32_t type, uint32_t *count, void *buffer);

/* ---- Reset and factory defaults ---------------------------------------- */

/* Resets the whole adapter of the port: both ports' running state is
 * rebuilt from flash; the adapter is ready when the call returns. */
XRM_API XRMGT_STATUS XRResetHBA(XRMGT_HANDLE device, const XRMGT_RESET_OPTIONS *options);
/* Fills the image with the port's factory image; changes nothing. */
XRM_API XRMGT_STATUS XRSetFWDefaults(XRMGT_HANDLE device, INITFW *image);
/* Restores groups of settings to factory values (XRM_RESTORE_ flags). Never
 * refused for a stale read: a handle that was current on a restored record
 * stays current. */
XRM_API XRMGT_STATUS XRRestoreDefaults(XRMGT_HANDLE device, uint32_t flags, uint32_t mask);
XRM_API XRMGT_STATUS XRRestoreDefaultsV2(XRMGT_HANDLE device, uint32_t flags, uint32_t mask,
                                         uint32_t mask1);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* XRM_XRM_H */
