/*
 * narl.h - the exported C interface of libnarl.so, the iSCSI host-adapter
 * management library.
 *
 * Every export returns an unsigned status code (NARL_STATUS_*); turn one into
 * text with narl_GetStatusDescription. Records passed to the library are
 * owned by the caller and byte-packed; their sizes are fixed.
 *
 * Call narl_Initialize first and narl_Cleanup last. Calls must not overlap:
 * the library keeps process-wide state and takes no locks.
 */
#ifndef NARL_NARL_H
#define NARL_NARL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(NARL_BUILDING_LIBRARY)
#define NARL_API __attribute__((visibility("default")))
#else
#define NARL_API
#endif

/* ---- Status codes ------------------------------------------------------ */

#define NARL_STATUS_SUCCESS                                                    0u
#define NARL_STATUS_CORE_ERR_INV                                               100u
#define NARL_STATUS_CORE_ERR_MEMFAIL                                           101u
#define NARL_STATUS_CORE_ERR_XRMFAIL                                           102u
#define NARL_STATUS_CORE_ERR_NO_HBA                                            103u
#define NARL_STATUS_CORE_ERR_HBAOPEN                                           104u
#define NARL_STATUS_CORE_ERR_SAVE_INITFW                                       105u
#define NARL_STATUS_CORE_ERR_HBARESET                                          106u
#define NARL_STATUS_CORE_ERR_RO_PARAM                                          107u
#define NARL_STATUS_CORE_ERR_MISSING_PARAM                                     108u
#define NARL_STATUS_CORE_ERR_FWUPD                                             109u
#define NARL_STATUS_CORE_ERR_INVFILE                                           110u
#define NARL_STATUS_CORE_ERR_NOSPACE                                           111u
#define NARL_STATUS_CORE_ERR_NOCOUNT                                           112u
#define NARL_STATUS_CORE_ERR_HBAINV                                            113u
#define NARL_STATUS_CORE_ERR_NO_TGT                                            114u
#define NARL_STATUS_CORE_ERR_NO_LUN                                            115u
#define NARL_STATUS_CORE_ERR_NO_PAIR                                           116u
#define NARL_STATUS_CORE_ERR_TGT_INV                                           117u
#define NARL_STATUS_CORE_ERR_POSTTOIFW                                         118u
#define NARL_STATUS_CORE_ERR_UNKNOWN                                           119u
#define NARL_STATUS_CORE_ERR_NO_CHAP                                           120u
#define NARL_STATUS_CORE_ERR_CHAP_SAVE_FAIL                                    121u
#define NARL_STATUS_CORE_ERR_DDB_SAVE_FAIL                                     122u
#define NARL_STATUS_CORE_ERR_GET_TGTINFO_FAIL                                  123u
#define NARL_STATUS_CORE_ERR_STATS_READ_FAILED                                 124u
#define NARL_STATUS_CORE_ERR_WRITE_FAILED                                      125u
#define NARL_STATUS_CORE_ERR_READ_DEF_IFW                                      126u
#define NARL_STATUS_CORE_ERR_GET_CRASH_REC                                     127u
#define NARL_STATUS_CORE_ERR_GET_IFW                                           128u
#define NARL_STATUS_CORE_ERR_INV_CHAP                                          129u
#define NARL_STATUS_CORE_ERR_CHAP_TBL_FULL                                     130u
#define NARL_STATUS_CORE_ERR_NOT_SUPPORTED                                     131u
#define NARL_STATUS_CORE_ERR_READ_VPD                                          132u
#define NARL_STATUS_CORE_ERR_RUNNING_LB                                        133u
#define NARL_STATUS_CORE_ERR_CHAP_CONV                                         134u
#define NARL_STATUS_CORE_ERR_GET_STATS                                         135u
#define NARL_STATUS_CORE_ERR_IP_ADD_INV                                        136u
#define NARL_STATUS_CORE_ERR_DHCP_INV                                          137u
#define NARL_STATUS_CORE_ERR_INITFW_INVALID                                    138u
#define NARL_STATUS_CORE_ERR_SETBOOTCODE                                       139u
#define NARL_STATUS_CORE_ERR_INV_LUN                                           140u
#define NARL_STATUS_CORE_ERR_NO_LUN_INFO                                       141u
#define NARL_STATUS_CORE_ERR_NO_FW_SUPPORT                                     142u
#define NARL_STATUS_CORE_ERR_BOOTCODE_ENABLED                                  143u
#define NARL_STATUS_CORE_ERR_BOOTCODE_INVALID_VENDORID                         144u
#define NARL_STATUS_CORE_ERR_CLIENTID_INV                                      145u
#define NARL_STATUS_CORE_ERR_BOOTCODE_MODE_INVALID                             146u
#define NARL_STATUS_CORE_ERR_NO_IMP_HBAS                                       147u
#define NARL_STATUS_CORE_ERR_PARSING_ERROR                                     148u
#define NARL_STATUS_CORE_ERR_INVALID_SOURCE_HBA                                149u
#define NARL_STATUS_CORE_ERR_BOOTCODE_CHECKSUM_FAILURE                         150u
#define NARL_STATUS_CORE_ERR_BOOT_TARGET                                       151u
#define NARL_STATUS_CORE_ERR_ZIP_FILE_NOT_FOUND                                152u
#define NARL_STATUS_CORE_ERR_UNABLE_TO_UNZIP_DRIVER_FILE                       153u
#define NARL_STATUS_CORE_ERR_UNBLE_TO_GET_DRIVER_VERSION_FROM_DRIVER_FILE      154u
#define NARL_STATUS_CORE_ERR_UNABLE_TO_GET_INFO_FROM_DIRVER_FILE               155u
#define NARL_STATUS_CORE_ERR_SECURITY_DESCRIPTOR_INITIALIZATION_FAILED         156u
#define NARL_STATUS_CORE_ERR_UNABLE_SET_SECURITY_DESCRIPTOR_DECL               157u
#define NARL_STATUS_CORE_ERR_DRIVER_UPDATE_FAILED                              158u
#define NARL_STATUS_CORE_ERR_DEVICE_NOT_FOUND                                  159u
#define NARL_STATUS_CORE_ERR_UNABLE_TO_BUILD_ADAPTER_ID                        160u
#define NARL_STATUS_CORE_ERR_OPERATION_NOT_SUPPORTED                           161u
#define NARL_STATUS_CORE_ERR_FAILURE_TO_INSTALL_DRIVERS                        162u
#define NARL_STATUS_CORE_ERR_UNEXPECTED_FILE_TYPE                              163u
#define NARL_STATUS_CORE_ERR_INVALID_CFG_PARAMETER                             164u
#define NARL_STATUS_CORE_ERR_GET_V6_CACHE                                      165u
#define NARL_STATUS_CORE_ERR_GET_ARP_TABLE                                     166u
#define NARL_STATUS_CORE_ERR_WRONG_FW_IMAGE                                    167u
#define NARL_STATUS_CORE_ERR_NOT_SUPPORTED_FOR_HBA                             168u
#define NARL_STATUS_CORE_ERR_USER_NOT_PRIVILEGED_FOR_OPERATION                 169u
#define NARL_STATUS_CORE_ERR_NO_APPROPRIATE_HBAS                               170u
#define NARL_STATUS_CORE_ERR_RESERVED_BY_OKT_171_0xAB_DO_NOT_USE               171u
#define NARL_STATUS_CORE_ERR_NO_HBAS                                           172u
#define NARL_STATUS_CORE_ERR_NO_DRIVER_FOUND                                   173u
#define NARL_STATUS_CORE_ERR_ISNS_NOT_SUPOORTED                                174u
#define NARL_STATUS_CORE_ERR_DRIVERPKG_PRE_INSTALL_FAIL                        175u
#define NARL_STATUS_CORE_ERR_DRIVERPKG_INSTALL_FAIL                            176u
#define NARL_STATUS_CORE_ERR_DRIVERPKG_UN_INSTALL_FAIL                         177u
#define NARL_STATUS_CORE_ERR_DRIVERPKG_GETPTH_FAIL                             178u
#define NARL_STATUS_CORE_ERR_UNKNOWN_ERR_MSG                                   179u
#define NARL_STATUS_CORE_ERR_RESERVED_BY_OKT_191_0xBF_DO_NOT_USE               191u
#define NARL_STATUS_NOT_VALID_PORT                                             501u
#define NARL_STATUS_INVALID_CALL_PARAMETER                                     502u
#define NARL_STATUS_LIB_NOT_INITIALIZED                                        503u
#define NARL_STATUS_UNABLE_TO_ALLOCATE_MEMORY                                  504u
#define NARL_STATUS_ADAPTER_COUNT_MISMATCH                                     505u
#define NARL_STATUS_UNABLE_INIT_DLL_LIB                                        516u
#define NARL_STATUS_FN_NOT_IMPLEMENTED                                         517u
#define NARL_STATUS_FEATURE_NOT_IMPLEMENTED                                    518u

/* Not a row of the status table: the driver layer does not offer a feature. */
#define NARL_STATUS_DRIVER_FEATURE_NOT_SUPPORTED                               0x20000066u

/* ---- Records ----------------------------------------------------------- */

#pragma pack(push, 1)

/* Block read by narl_Initialize. */
typedef struct NARL_INIT_PARAMS {
    uint8_t reserved0[2];
    uint8_t silent;          /* 1: print nothing at all */
    uint8_t reserved1[5];
    char **argv;             /* NULL: tavex.cfg is not read; argv[0] is the program path */
    uint32_t argc;
    uint8_t nonInteractive;  /* 1: no menus, prompts or pauses */
    uint8_t reserved2[3];
} NARL_INIT_PARAMS;

/* Filled by narl_GetVersion; every text is NUL-terminated. */
typedef struct NARL_VERSION_INFO {
    char productName[64];
    char libraryVersion[32];
    char managementLibraryVersion[32];
    char legalNotice[64];
    char programVersion[32];
    uint8_t reserved[384];
} NARL_VERSION_INFO;

/* One row of the status table (narl_GetStatusTable). */
typedef struct NARL_STATUS_ENTRY {
    uint32_t code;
    uint32_t reserved;
    const char *name;
    const char *message;
} NARL_STATUS_ENTRY;

#define NARL_OUTPUT_NONE    1u
#define NARL_OUTPUT_BUFFER  2u
#define NARL_OUTPUT_CONSOLE 4u
#define NARL_OUTPUT_XML     8u

/* Where the output of a call goes. */
typedef struct NARL_OUTPUT_CTX {
    char *buffer;            /* capture buffer (NARL_OUTPUT_BUFFER) */
    uint64_t size;           /* its size in bytes */
    uint8_t pause;           /* 1: pause after each step of a command */
    uint8_t reserved[23];
    uint32_t outputType;     /* NARL_OUTPUT_* */
    uint8_t reserved2[4];
} NARL_OUTPUT_CTX;

/* The argument vector collected by narl_GetBuiltArgsList. The library owns
 * it and every word in it: read it, never change it. Only the first count
 * entries are valid (the array is not NULL-terminated); the first word is
 * taken as the program name. */
typedef struct narlArgList_t {
    char **argv;             /* NULL while empty */
    int32_t count;           /* words collected, at most 99 */
    int32_t capacity;        /* 100 once the array exists, else 0 */
} narlArgList_t;

/* An address as the exports hand it out: IPv4 in the first 4 bytes. */
#define NARL_IP_TYPE_IPV4 1u
#define NARL_IP_TYPE_IPV6 2u
typedef struct NARL_IP_ADDR {
    uint8_t address[16];
    uint8_t type;            /* NARL_IP_TYPE_* */
    uint8_t reserved[7];     /* zero */
} NARL_IP_ADDR;

/* An address as the firmware image holds it (the 20-byte address record of
 * the port's firmware settings): IPv4 in the first 4 bytes. */
#define NARL_FW_IP_TYPE_IPV4 0u
#define NARL_FW_IP_TYPE_IPV6 1u
typedef struct NARL_FW_IP_ADDR {
    uint8_t address[16];
    uint16_t type;           /* NARL_FW_IP_TYPE_* */
    uint16_t reserved;
} NARL_FW_IP_ADDR;

/* A port's network settings (narl_GetNetworkSettings, narl_SetNetworkSettings).
 * The reader clears the record and fills only what the port's display shows;
 * an address that is not shown stays zero with its shown byte 0. */
typedef struct NARL_NETWORK_SETTINGS {
    /* IPv4: the protocol switch, DHCP and the static triple. */
    uint8_t ipv4Enabled;             /* 1: IPv4 on (always 1 on ports without IPv6) */
    uint8_t dhcpEnabled;             /* 1: the address is obtained through DHCP */
    NARL_IP_ADDR ipv4Address;
    NARL_IP_ADDR ipv4Gateway;
    NARL_IP_ADDR ipv4SubnetMask;
    /* IPv6 (offsets 74 to 191 stay zero on a port without IPv6 support).
     * Each address comes with its state (0 to 6, as the port display names
     * it; the router's 0 to 4) and a shown byte of 1 when it was valid. The
     * three auto-configuration flags are the port's automatic-address
     * options: set means the firmware obtains that address itself. */
    uint8_t ipv6Supported;           /* 1: the port supports IPv6 (read only) */
    uint8_t ipv6Enabled;             /* 1: IPv6 on */
    uint8_t linkLocalAutoConfig;     /* link-local address obtained automatically */
    NARL_IP_ADDR ipv6LinkLocalAddress;
    uint8_t linkLocalState;
    uint8_t linkLocalShown;
    uint8_t routableAutoConfig;      /* routable addresses obtained automatically */
    NARL_IP_ADDR ipv6Address0;
    uint8_t address0State;
    uint8_t address0Shown;
    NARL_IP_ADDR ipv6Address1;
    uint8_t address1State;
    uint8_t address1Shown;
    uint8_t routerAutoConfig;        /* default router learnt automatically */
    NARL_IP_ADDR ipv6DefaultRouter;
    uint8_t defaultRouterState;      /* shown only in states 1, 3 and 4 */
    uint8_t defaultRouterShown;
    uint8_t reserved0;
    /* IPv6 transport values, read only. */
    uint16_t ipv6PortNumber;
    uint8_t reserved1[2];
    uint32_t ipv6RouterAdvLinkMtu;   /* bytes */
    uint8_t reserved2[512];
} NARL_NETWORK_SETTINGS;

/* Room the caller gives narl_GetDiscoveredAdaptersInfo: one row per slot of
 * the port table. */
#define NARL_MAX_ADAPTER_ROWS 32u

/* One row of narl_GetDiscoveredAdaptersInfo per discovered port. Texts are
 * NUL-terminated and cut to their fields; bytes not named are not written. */
typedef struct NARL_ADAPTER_INFO {
    uint32_t hbaNumber;              /* physical adapter, from 0 */
    uint32_t rowIndex;               /* 0-based */
    uint32_t portNumber;             /* port on the adapter, 0 or 1 */
    char model[32];
    char serialNumber[48];
    char firmwareVersion[64];        /* running firmware, "Unavailable" when none */
    char mediaType[64];              /* "Copper", "Fiber" or "Unknown" */
    uint8_t reserved0;
    NARL_IP_ADDR ipv4Address;        /* written only when ipv4Enabled is 1 */
    uint8_t ipv4Enabled;
    char iscsiName[256];
    char alias[64];
    uint16_t pciVendorId;
    uint16_t pciDeviceId;
    uint16_t pciSubVendorId;
    uint16_t pciSubsystemId;
    uint16_t chipVersion;
    uint16_t physicalPortNumber;
    uint16_t physicalPortCount;
    uint16_t pciFunctionNumber;
    uint16_t iscsiPciFunctionCount;
    char flashImageVersion[64];
    uint8_t iscsiBootEnabled;
    uint8_t reserved1[515];
} NARL_ADAPTER_INFO;

/* Filled by narl_GetInstanceHeaderInfo; bytes of fields that are not
 * written keep what the caller put there. */
typedef struct NARL_INSTANCE_HEADER {
    char programVersion[32];
    char driverVersion[64];
    char firmwareVersion[64];
    char mediaType[64];
    char portAlias[64];
    uint32_t hbaNumber;
    uint32_t portInstance;
    uint32_t portNumber;
    char model[32];
    char iscsiName[256];
    char iscsiAlias[64];
    NARL_IP_ADDR ipv4Address;
    uint8_t ipv4AddressValid;
    char linkText[8];                /* "Up" or "Down" */
    uint8_t ipv4Enabled;             /* ipv4Enabled to ipv6Address1Valid: */
    uint8_t ipv6Enabled;             /* written for third-generation ports only */
    NARL_IP_ADDR ipv6LinkLocalAddress;
    uint8_t ipv6LinkLocalValid;
    NARL_IP_ADDR ipv6Address0;
    uint8_t ipv6Address0Valid;
    NARL_IP_ADDR ipv6Address1;
    uint8_t ipv6Address1Valid;
    uint8_t reserved[2];
    uint32_t modelNumber;            /* the port's model value */
} NARL_INSTANCE_HEADER;

/* Filled by narl_GetAdapterInfo; every text is NUL-terminated. */
typedef struct NARL_ADAPTER_DETAILS {
    char boardText[64];              /* "Not Available\n" when the chip cannot be read */
    char chipNumber[64];             /* hexadecimal */
    char chipRevision[64];
    char serialNumber[64];
    char macAddressText[64];
    uint8_t macAddress[6];
    uint8_t reserved[2];
    char driverVersion[64];
    char firmwareVersion[64];
    char optionRomVersion[64];
    char iscsiVersion[64];
    char bootCodeVersion[64];        /* "major.minor" */
    char bootCodeFullVersion[64];
    uint16_t pciDeviceId;
} NARL_ADAPTER_DETAILS;

/* Filled by narl_GetGeneralSystemInformation. */
typedef struct NARL_HOST_INFO {
    char hostName[64];
    char hostVersion[64];
    char hostType[64];
    uint8_t privileged;              /* 1: the user may set adapters up */
    char userType[64];
} NARL_HOST_INFO;

#pragma pack(pop)

#define NARL_STATUS_TABLE_ROWS 91u /* the rows and the end row */

/* ---- Life cycle -------------------------------------------------------- */

NARL_API uint32_t narl_Initialize(NARL_INIT_PARAMS *params);
NARL_API uint32_t narl_Cleanup(void);
NARL_API uint32_t narl_GetVersion(NARL_VERSION_INFO *info);
NARL_API uint32_t narl_GetSaveLevelRequired(uint32_t instance, uint32_t *level);
NARL_API uint32_t narl_KillSemaphore(void);

/* Stubs: they answer NARL_STATUS_FN_NOT_IMPLEMENTED whatever they are given. */
NARL_API uint32_t narl_GetXMLOutput(void *unused1, void *unused2);
NARL_API uint32_t narl_GetNonInteractiveCommandOutput(void *unused1, void *unused2);
NARL_API uint32_t narl_ReloadConfigFile(void *unused1, void *unused2);
NARL_API uint32_t narl_SetDisplayLevel(void *unused1, void *unused2);

/* ---- Output routing and modes ------------------------------------------- */

/* Routes the output of this and every later call: NARL_OUTPUT_NONE prints
 * nothing (silent stays on afterwards), NARL_OUTPUT_BUFFER captures into the
 * context's buffer (keep it valid until output is routed elsewhere),
 * NARL_OUTPUT_CONSOLE prints. The pause byte sets the pause-after-each-step
 * option. NULL or an unknown type: NARL_STATUS_INVALID_CALL_PARAMETER;
 * NARL_OUTPUT_XML: NARL_STATUS_FEATURE_NOT_IMPLEMENTED. Every failure ends a
 * capture that was on. */
NARL_API uint32_t narl_SetOutput(NARL_OUTPUT_CTX *context);

/* Process-wide modes. The setters return 0; the getters store 0 or 1 and
 * return 0, or NARL_STATUS_INVALID_CALL_PARAMETER for a NULL pointer.
 * Verbose is the negation of silent. Interactive mode and pause are set only
 * by the value 1; any other value clears them. */
NARL_API uint32_t narl_SetSilent(uint8_t on);
NARL_API uint32_t narl_GetSilent(uint8_t *on);
NARL_API uint32_t narl_SetVerbose(uint8_t on);
NARL_API uint32_t narl_GetVerbose(uint8_t *on);
NARL_API uint32_t narl_SetInteractiveMode(uint8_t on);
NARL_API uint32_t narl_GetInteractiveMode(uint8_t *on);
NARL_API uint32_t narl_SetPause(uint8_t on);
NARL_API uint32_t narl_GetPause(uint8_t *on);

/* ---- Command line ------------------------------------------------------- */

/* Appends a copy of word to the library's argument vector and returns it;
 * NULL word empties the vector. NULL with NARL_STATUS_UNABLE_TO_ALLOCATE_MEMORY
 * in *status (when given) when memory runs out or 99 words are held (the
 * words stay). */
NARL_API const narlArgList_t *narl_GetBuiltArgsList(const char *word, uint32_t *status);

/* Runs the one command that the vector names (argv[0] is skipped), in
 * non-interactive mode only, with console output only (NARL_OUTPUT_BUFFER:
 * NARL_STATUS_FEATURE_NOT_IMPLEMENTED). Option values of earlier requests
 * are forgotten first, except the interactive, pause and field-output
 * switches. Returns the command's status, 100 for a bad vector, 0 when the
 * vector names no command. */
NARL_API uint32_t narl_GetNonInteractiveArgsOutput(uint32_t argc, char *argv[],
                                                   NARL_OUTPUT_CTX *context);

/* Stores 1 when the last narl_GetNonInteractiveArgsOutput ran a command
 * (whatever its status), 0 when it ran none: its vector named no command,
 * or was refused before one ran. Returns 0, or
 * NARL_STATUS_INVALID_CALL_PARAMETER for a NULL pointer. A caller tells
 * "nothing ran" (status 0, ran 0) from success with it. */
NARL_API uint32_t narl_GetCommandRan(uint8_t *ran);

/* Prints the usage text (console output only); in interactive mode it
 * pauses every 15 lines when the context's pause byte is 1. */
NARL_API uint32_t narl_GetHelp(NARL_OUTPUT_CTX *context);

/* ---- Adapters and host ---------------------------------------------------- */

/* Frees the port table and discovers the ports again (the argument must not
 * be NULL; it is not read). The discovery status (NARL_STATUS_CORE_ERR_XRMFAIL
 * when the management library cannot work: its text, naming the file and the
 * reason, is printed as an error); NARL_STATUS_LIB_NOT_INITIALIZED before
 * narl_Initialize. */
NARL_API uint32_t narl_ReLoadAdapters(void *unused);
/* Frees and rediscovers every port; 172 when there is none, 102 as for
 * narl_ReLoadAdapters. */
NARL_API uint32_t narl_RefreshPortInstance(void);
/* Stores the number of discovered ports. NARL_STATUS_LIB_NOT_INITIALIZED
 * before narl_Initialize. */
NARL_API uint32_t narl_GetDiscoveredAdaptersCount(uint32_t *count);
/* Writes one row per discovered port, in port order, into rows (room for
 * NARL_MAX_ADAPTER_ROWS rows whatever the third argument says: it must only
 * be non-zero) and stores their number. Returns the status of the last
 * firmware-version query (0 when there is no port). */
NARL_API uint32_t narl_GetDiscoveredAdaptersInfo(uint32_t *count, NARL_ADAPTER_INFO *rows,
                                                 int32_t nonZero);
/* Prints the port list (console contexts only: NARL_OUTPUT_BUFFER gives
 * NARL_STATUS_FEATURE_NOT_IMPLEMENTED, any other type but
 * NARL_OUTPUT_CONSOLE NARL_STATUS_INVALID_CALL_PARAMETER; the routing of
 * earlier calls stays in force). In interactive mode the ports are
 * discovered again first. 172 when there is no port. */
NARL_API uint32_t narl_GetDiscoveredAdaptersInfoFormatted(NARL_OUTPUT_CTX *context);
/* 1 when instance names a discovered port, else 0. */
NARL_API uint32_t narl_IsValidPortInstance(uint32_t instance);

/* Makes instance the current port and fills the record:
 * NARL_STATUS_NOT_VALID_PORT for an empty slot (the record is untouched). */
NARL_API uint32_t narl_GetInstanceHeaderInfo(uint32_t instance, NARL_INSTANCE_HEADER *header);
/* Prints the port (console contexts only, as for the port list). In
 * interactive mode instance becomes the current port and the menu banner is
 * printed (result 0); otherwise the port's one-line description. */
NARL_API uint32_t narl_GetInstanceHeaderInfoFormatted(uint32_t instance,
                                                      NARL_OUTPUT_CTX *context);
/* The adapter screen of instance, showing only that port's address
 * (iSCSIPort) or the whole adapter (Adapter), printed with the routing in
 * force. 113 for an empty slot, 99 when the adapter cannot be read. */
NARL_API uint32_t narl_GetiSCSIPortInfoFormatted(uint32_t instance);
NARL_API uint32_t narl_GetAdapterInfoFormatted(uint32_t instance);
/* Fills the record: 113 for an empty slot; 99 when the chip record cannot
 * be read (the record is still filled, the library's text is kept for the
 * error print). */
NARL_API uint32_t narl_GetAdapterInfo(uint32_t instance, NARL_ADAPTER_DETAILS *details);
/* Not implemented: NARL_STATUS_FN_NOT_IMPLEMENTED (502 for a NULL record). */
NARL_API uint32_t narl_GetAdapterVPDInformation(uint32_t instance, void *record);
/* Prints the vital product data of instance as routed by the context: 103
 * for an empty slot, 132 when the adapter does not deliver it. */
NARL_API uint32_t narl_GetAdapterVPDInformationFormatted(uint32_t instance,
                                                         NARL_OUTPUT_CTX *context);
/* Prints the adapter-wide parameters of instance as routed by the context;
 * 103 for an empty slot. */
NARL_API uint32_t narl_GetAdapterKeyValuePairsFormatted(uint32_t instance,
                                                        NARL_OUTPUT_CTX *context);
/* Asks for the adapter-wide parameters of instance on the console and keeps
 * the answers for the next save; 103 for an empty slot. */
NARL_API uint32_t narl_SetAdapterKeyValuePairsInteractive(uint32_t instance);
/* Resets the adapter of instance and waits for its ports; 103 when it names
 * no port, 169 (nothing reset) when the user is no administrator, 106 when a
 * port does not become ready again. */
NARL_API uint32_t narl_ResetAdapter(uint32_t instance);

/* Fills the host record (name, OS version and type, whether the user may
 * set adapters up). */
NARL_API uint32_t narl_GetGeneralSystemInformation(NARL_HOST_INFO *info);
/* Prints the host screen for NARL_OUTPUT_CONSOLE (with the routing in
 * force); NARL_OUTPUT_NONE prints nothing and returns 0; any other type
 * returns NARL_STATUS_FEATURE_NOT_IMPLEMENTED. */
NARL_API uint32_t narl_GetGeneralSystemInformationFormatted(NARL_OUTPUT_CTX *context);
/* Make instance the current port and print the host screen or the program
 * version screen (each followed by the step pause). Return 0. */
NARL_API uint32_t narl_DisplayGeneralSystemInformationIntearactive(uint32_t instance);
NARL_API uint32_t narl_DisplayProgramVersionInformationIntearactive(uint32_t instance);
/* Runs the main menu on the console ("main Interactive Menu": program
 * version, host-, HBA- and port-level menus, port list, help, port choice,
 * refresh, exit), from which every menu is reached, until the user leaves
 * it or standard input ends. Discover the ports first (narl_ReLoadAdapters).
 * Leaving asks, port by port, whether to save pending changes. Returns 0
 * after the menu's Exit, NARL_STATUS_CORE_ERR_INV when input ended first. */
NARL_API uint32_t narl_RunMainMenuInteractive(void);

/* ---- Targets, CHAP, discovery and iSNS ------------------------------------ */

/* Each makes instance the current port (unless its gate refuses first, as
 * said) and runs the matching menu item. A gate the driver layer does not
 * offer prints "Feature not supported for this operating system version.\n"
 * and returns 0 without running the item. The Formatted ones print as the
 * context routes (NULL context: NARL_STATUS_INVALID_CALL_PARAMETER before
 * any gate; NARL_OUTPUT_NONE: 0, nothing shown); the Interactive ones prompt
 * on the console and return the item's status. Target and CHAP changes stay
 * in memory until narl_SaveTargetAndCHAPChangesInteractive or a port save. */

/* The port's persistent targets; gated on getting targets, tested before the
 * context is applied (the refusal follows the earlier routing). */
NARL_API uint32_t narl_GetTargetListFormatted(uint32_t instance, NARL_OUTPUT_CTX *context);
/* Asks for a target ID and shows its details; gated on getting targets,
 * tested before the port is made current. */
NARL_API uint32_t narl_DisplayTargetInformationFormatted(uint32_t instance,
                                                         NARL_OUTPUT_CTX *context);
/* Every target of the port with its LUNs. */
NARL_API uint32_t narl_DisplayAllTargetsWithLUNsFormatted(uint32_t instance,
                                                          NARL_OUTPUT_CTX *context);
/* Target edits, gated on setting targets (the parameters export refuses with
 * "Set Target Details feature not supported for this release.\n"). */
NARL_API uint32_t narl_BindTargetInteractive(uint32_t instance);
NARL_API uint32_t narl_DeleteTargetInteractive(uint32_t instance);
NARL_API uint32_t narl_ConfigureTargetParametersInteractive(uint32_t instance);
NARL_API uint32_t narl_AddATargetInteractive(uint32_t instance);
NARL_API uint32_t narl_DisableATargetInteractive(uint32_t instance);
NARL_API uint32_t narl_EnableATargetInteractive(uint32_t instance);
/* Asks for a target and lists its LUNs. */
NARL_API uint32_t narl_ListLunsInteractive(uint32_t instance);
/* Writes the pending target and CHAP changes of the port to the adapter. */
NARL_API uint32_t narl_SaveTargetAndCHAPChangesInteractive(uint32_t instance);

/* The CHAP table (secrets are never shown) and which targets use which entry. */
NARL_API uint32_t narl_DisplayCHAPTableFormatted(uint32_t instance, NARL_OUTPUT_CTX *context);
NARL_API uint32_t narl_DisplayTargetsUsingCHAPEntriesFormatted(uint32_t instance,
                                                               NARL_OUTPUT_CTX *context);
/* CHAP edits: link an entry to a target, add, add the default BIDI entry,
 * edit, delete. */
NARL_API uint32_t narl_AssignACHAPEntryToATargetInteractive(uint32_t instance);
NARL_API uint32_t narl_AddACHAPEntryInteractive(uint32_t instance);
NARL_API uint32_t narl_AddADefaultBIDI_CHAPInteractive(uint32_t instance);
NARL_API uint32_t narl_EditACHAPEntryInteractive(uint32_t instance);
NARL_API uint32_t narl_DeleteACHAPEntryInteractive(uint32_t instance);

/* The send-target list. */
NARL_API uint32_t narl_DisplaySendTargetsFormatted(uint32_t instance, NARL_OUTPUT_CTX *context);
/* The discovered targets; gated on getting targets, tested before the port
 * is made current (a refusal leaves the current port as it was). */
NARL_API uint32_t narl_DisplayDiscoveredTargetsFormatted(uint32_t instance,
                                                         NARL_OUTPUT_CTX *context);
/* Send-target edits; adding one is gated on setting targets. */
NARL_API uint32_t narl_AddASendTargetInteractive(uint32_t instance);
NARL_API uint32_t narl_MarkSendTargetForReDiscoveryInteractive(uint32_t instance);
NARL_API uint32_t narl_RemoveASendTargetInteractive(uint32_t instance);
NARL_API uint32_t narl_CleanASendTargetInteractive(uint32_t instance);
/* Discovered-target edits; removing one is gated on setting targets. */
NARL_API uint32_t narl_LoginAndPersistADiscoveredTargetInteractive(uint32_t instance);
NARL_API uint32_t narl_DuplicateAPersistentTargetInteractive(uint32_t instance);
NARL_API uint32_t narl_DuplicateADiscoveredTargetInteractive(uint32_t instance);
NARL_API uint32_t narl_RemoveDiscoveredTargetInteractive(uint32_t instance);

/* The port's iSNS settings; gated on iSNS, tested after the context is
 * applied (the refusal goes where this call routes its output). */
NARL_API uint32_t narl_DisplayiSNSSettingsFormatted(uint32_t instance, NARL_OUTPUT_CTX *context);
/* The port's iSNS settings dialogue (server on or off, its address and
 * port); gated on iSNS, tested once the port is current. */
NARL_API uint32_t narl_ConfigureiSNSInteractive(uint32_t instance);

/* ---- Network settings, port settings and saves ----------------------------- */

/* Address texts. Each of the three text exports owns one static 64-byte
 * buffer, cleared at every call and overwritten by its next call: copy the
 * text before calling it again. A NULL address gives an empty text.
 * narl_IPToStr chooses by the type byte (NARL_IP_TYPE_IPV4 dotted,
 * NARL_IP_TYPE_IPV6 colon text; any other value: IPv6 when any of bytes 4
 * to 15 is non-zero, else dotted). */
NARL_API const char *narl_IPToStr(const NARL_IP_ADDR *address);
NARL_API const char *narl_IPv6ToStr(const uint8_t *address16);
NARL_API const char *narl_IPv4ToStr(const uint8_t *address);
/* The text of the 16 bytes into text (at least 64 bytes) by type: 4 dotted,
 * 6 colon text, 0 chosen by the content as narl_IPToStr does. 502 for a
 * NULL pointer or another type. */
NARL_API uint32_t narl_IPToStrByType(const uint8_t *address16, char *text, uint32_t type);
/* Conversions between the firmware's and the library's address records:
 * the target is cleared whole, the 16 bytes copied and the type mapped
 * (firmware IPv6 <-> NARL_IP_TYPE_IPV6, anything else to IPv4). 502 for a
 * NULL pointer. */
NARL_API uint32_t narl_copyIPFromFW(const NARL_FW_IP_ADDR *firmware, NARL_IP_ADDR *address);
NARL_API uint32_t narl_copyIPToFW(const NARL_IP_ADDR *address, NARL_FW_IP_ADDR *firmware);

/* Makes instance the current port and fills the record from its firmware
 * settings, silently (the silent setting is restored afterwards). 502 for a
 * NULL record; the error of loading the settings; 0 (the record cleared)
 * for an empty slot. */
NARL_API uint32_t narl_GetNetworkSettings(uint32_t instance, NARL_NETWORK_SETTINGS *settings);
/* Prints the port's network and iSNS settings as the context routes them. */
NARL_API uint32_t narl_GetNetworkSettingsFormatted(uint32_t instance, NARL_OUTPUT_CTX *context);
/* Writes the record's IPv4 switch, DHCP and static triple (and, on ports
 * with IPv6, its IPv6 switch and the three auto-configuration flags) into
 * the port's pending firmware settings; the IPv6 addresses are not applied.
 * Nothing reaches the adapter before a save export. Where the driver layer
 * does not offer network settings, "Feature not supported for this
 * operating system version.\n" and 0 before anything else; 502 for a NULL
 * record; 103 for an empty slot or a port without firmware settings. */
NARL_API uint32_t narl_SetNetworkSettings(uint32_t instance, const NARL_NETWORK_SETTINGS *settings);
/* The IPv4 address dialogue of the port and, on ports with IPv6 when it
 * succeeded, the IPv6 one: the first failure or the last result. */
NARL_API uint32_t narl_SetNetworkSettingsInteractive(uint32_t instance);

/* The display operations that print a port's network settings and fill a
 * record with what they show (502 for a NULL record). newline 1 ends the
 * blocks with an empty line. image is the port's firmware settings record
 * and isnsSettings its iSNS settings record, both records of the adapter
 * library that this C interface does not spell out; pass what the library
 * handed out, never a record of your own. */
NARL_API uint32_t narl_HBA_NetDisplaySet(NARL_NETWORK_SETTINGS *settings);
NARL_API uint32_t narl_HBA_DisplayHBANetSet(int32_t instance, uint32_t newline,
                                            NARL_NETWORK_SETTINGS *settings);
NARL_API uint32_t narl_displayIFW(const void *image, uint32_t newline,
                                  NARL_NETWORK_SETTINGS *settings);
NARL_API uint32_t narl_displayIFW_IPv4(const void *image, uint32_t newline,
                                       NARL_NETWORK_SETTINGS *settings);
NARL_API uint32_t narl_displayIFW_IPv6(const void *image, uint32_t newline,
                                       NARL_NETWORK_SETTINGS *settings);
/* The link-local address (fe80:: and the port's interface ID), printed and
 * stored as the record's link-local address. */
NARL_API uint32_t narl_displayLLAddress(const void *image, NARL_NETWORK_SETTINGS *settings);
/* Prints the IPv6 text of the 16 bytes, a line feed after it for newline 1;
 * 502 for NULL. */
NARL_API uint32_t narl_displayIPv6add(const uint8_t *address16, int32_t newline);
/* Prints the iSNS settings (the record is not filled); 502 for NULL. */
NARL_API uint32_t narl_displayiSNS(const void *isnsSettings, uint32_t newline,
                                   NARL_NETWORK_SETTINGS *settings);

/* Configured and active settings, printed as the context routes them.
 * narl_GetConfiguredPortSettingsFormatted prints the firmware settings only
 * for group 0xFFFFFFFF (NARL_PORT_SETTINGS_ALL_GROUPS); any other group
 * prints nothing and returns 0. The 2 form is that call for all groups. */
#define NARL_PORT_SETTINGS_ALL_GROUPS 0xFFFFFFFFu
NARL_API uint32_t narl_GetActiveLinkConfigurationFormatted(uint32_t instance,
                                                           NARL_OUTPUT_CTX *context);
NARL_API uint32_t narl_GetConfiguredLinkConfigurationFormatted(uint32_t instance,
                                                               NARL_OUTPUT_CTX *context);
NARL_API uint32_t narl_GetConfiguredPortSettingsFormatted(uint32_t instance,
                                                          NARL_OUTPUT_CTX *context,
                                                          uint32_t group);
NARL_API uint32_t narl_GetConfiguredPortSettingsFormatted2(uint32_t instance,
                                                           NARL_OUTPUT_CTX *context);

/* Console editors: each makes instance the current port, asks on the
 * console and returns the editor's status. The changes stay pending until a
 * save export. */
NARL_API uint32_t narl_ConfigureLinkConfigurationInteractive(uint32_t instance);
NARL_API uint32_t narl_ChangePortiSCSIAliasNameIntearactive(uint32_t instance);
NARL_API uint32_t narl_EditASpecificPortSettingIntearactive(uint32_t instance);
NARL_API uint32_t narl_ConfigureISCSISettingsIntearactive(uint32_t instance);
NARL_API uint32_t narl_ConfigureFirmwareSettingsIntearactive(uint32_t instance);
NARL_API uint32_t narl_ConfigureDeviceSettingsIntearactive(uint32_t instance);
NARL_API uint32_t narl_ConfigureBasicSettingsIntearactive(uint32_t instance);
NARL_API uint32_t narl_ConfigureAdvancedSettingsIntearactive(uint32_t instance);
NARL_API uint32_t narl_ConfigureIPv4SettingsIntearactive(uint32_t instance);
NARL_API uint32_t narl_ConfigureIPv6SettingsIntearactive(uint32_t instance);
NARL_API uint32_t narl_ConfigureIPv6TCPSettingsIntearactive(uint32_t instance);
/* The factory-defaults dialogue of the port. Where the driver layer does not
 * offer flash management, "Feature not supported for this operating system
 * version.\n" and 0. */
NARL_API uint32_t narl_PortRestoreFactoryDefaultsIntearactive(uint32_t instance);
/* The legacy restore of the first-generation (7300) chip: its factory
 * defaults into the port's pending settings (saved by a save export); other
 * chips get "This option is supported for 7300 HBAs only.\n". 0. */
NARL_API uint32_t narl_CLegacy7300RestoreDefaultPortSettingsIntearactive(uint32_t instance);

/* Saves: each makes instance the current port and commits its pending
 * changes, returning the save's status. */
/* Commits and resets the adapter when the changes need it. */
NARL_API uint32_t narl_SavechangesAndResetHBAIfNecessary(uint32_t instance);
/* The same after an IP change, which may need the reset. */
NARL_API uint32_t narl_IPConfigSavechangesAndResetHBAIfNecessary(uint32_t instance);
/* The save meant to avoid a reset: on the K7Q family only the adapter
 * alias is written; other ports are saved whole. */
NARL_API uint32_t narl_SaveHBA_Only(uint32_t instance);
/* The boot settings menu's save: refused (0, nothing saved) when the
 * pending settings would remove the port's boot protection. */
NARL_API uint32_t narl_SavechangesAndResetHBAIfNecessary_from_BIOS_menu(uint32_t instance);
/* Commits without the confirmation question and without the reset. */
NARL_API uint32_t narl_Savechanges_nqIntearactive(uint32_t instance);

/* ---- Status texts (need no narl_Initialize) ----------------------------- */

NARL_API const NARL_STATUS_ENTRY *narl_GetStatusTable(uint32_t *count);
NARL_API const char *narl_GetStatusDescription(uint32_t code);
NARL_API uint32_t narl_listAllErrorReturns(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* NARL_NARL_H */
