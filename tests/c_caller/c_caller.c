/*
 * c_caller - a caller of libnarl.so written in C.
 *
 * It includes narl/narl.h as a C11 program does, checks the layouts of the
 * records it uses, initialises the library, captures a command's output
 * into its own buffer, discovers the ports of the software adapter's
 * built-in host (a dual-port 7330 adapter and a dual-port K7Q adapter) and
 * reads the adapter list, a port's header and details and the host
 * description into its own records, checking what it reads; a port's CHAP
 * table is captured into its buffer. It reads a port's network settings
 * through the network record, checking them by the record's offsets, then
 * gives the port a new static address and saves it.
 *
 * "c_caller --check-saved" is a second process in the same state folder:
 * it discovers the ports again and checks that the saved address is what
 * the adapter now holds.
 *
 * Run it with XRM_STATE_DIR naming a folder of its own. Exit status 0 when
 * every check held, 1 otherwise (each failed check is written to standard
 * error).
 */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "narl/narl.h"

/* The layouts are the interface: a C compiler must see them as the library
 * does. */
_Static_assert(sizeof(NARL_IP_ADDR) == 24, "NARL_IP_ADDR");
_Static_assert(offsetof(NARL_IP_ADDR, type) == 16, "NARL_IP_ADDR.type");
_Static_assert(sizeof(NARL_ADAPTER_INFO) == 1164, "NARL_ADAPTER_INFO");
_Static_assert(offsetof(NARL_ADAPTER_INFO, ipv4Address) == 221, "NARL_ADAPTER_INFO.ipv4Address");
_Static_assert(offsetof(NARL_ADAPTER_INFO, iscsiName) == 246, "NARL_ADAPTER_INFO.iscsiName");
_Static_assert(offsetof(NARL_ADAPTER_INFO, pciVendorId) == 566, "NARL_ADAPTER_INFO.pciVendorId");
_Static_assert(offsetof(NARL_ADAPTER_INFO, iscsiBootEnabled) == 648,
               "NARL_ADAPTER_INFO.iscsiBootEnabled");
_Static_assert(sizeof(NARL_INSTANCE_HEADER) == 768, "NARL_INSTANCE_HEADER");
_Static_assert(offsetof(NARL_INSTANCE_HEADER, ipv4Address) == 652,
               "NARL_INSTANCE_HEADER.ipv4Address");
_Static_assert(offsetof(NARL_INSTANCE_HEADER, linkText) == 677, "NARL_INSTANCE_HEADER.linkText");
_Static_assert(offsetof(NARL_INSTANCE_HEADER, modelNumber) == 764,
               "NARL_INSTANCE_HEADER.modelNumber");
_Static_assert(sizeof(NARL_ADAPTER_DETAILS) == 714, "NARL_ADAPTER_DETAILS");
_Static_assert(offsetof(NARL_ADAPTER_DETAILS, pciDeviceId) == 712,
               "NARL_ADAPTER_DETAILS.pciDeviceId");
_Static_assert(sizeof(NARL_HOST_INFO) == 257, "NARL_HOST_INFO");
_Static_assert(offsetof(NARL_HOST_INFO, userType) == 193, "NARL_HOST_INFO.userType");
_Static_assert(sizeof(NARL_OUTPUT_CTX) == 48, "NARL_OUTPUT_CTX");
_Static_assert(offsetof(NARL_OUTPUT_CTX, outputType) == 40, "NARL_OUTPUT_CTX.outputType");
_Static_assert(offsetof(NARL_INIT_PARAMS, nonInteractive) == 20, "NARL_INIT_PARAMS");
_Static_assert(sizeof(NARL_FW_IP_ADDR) == 20, "NARL_FW_IP_ADDR");
_Static_assert(sizeof(NARL_NETWORK_SETTINGS) == 704, "NARL_NETWORK_SETTINGS");
_Static_assert(offsetof(NARL_NETWORK_SETTINGS, ipv4Address) == 2,
               "NARL_NETWORK_SETTINGS.ipv4Address");
_Static_assert(offsetof(NARL_NETWORK_SETTINGS, ipv4SubnetMask) == 50,
               "NARL_NETWORK_SETTINGS.ipv4SubnetMask");
_Static_assert(offsetof(NARL_NETWORK_SETTINGS, ipv6Supported) == 74,
               "NARL_NETWORK_SETTINGS.ipv6Supported");
_Static_assert(offsetof(NARL_NETWORK_SETTINGS, ipv6DefaultRouter) == 157,
               "NARL_NETWORK_SETTINGS.ipv6DefaultRouter");
_Static_assert(offsetof(NARL_NETWORK_SETTINGS, ipv6PortNumber) == 184,
               "NARL_NETWORK_SETTINGS.ipv6PortNumber");
_Static_assert(offsetof(NARL_NETWORK_SETTINGS, ipv6RouterAdvLinkMtu) == 188,
               "NARL_NETWORK_SETTINGS.ipv6RouterAdvLinkMtu");

static int failures = 0;

#define CHECK(condition)                                                          \
    do {                                                                          \
        if (!(condition)) {                                                       \
            fprintf(stderr, "c_caller.c:%d: check failed: %s\n", __LINE__, #condition); \
            ++failures;                                                           \
        }                                                                         \
    } while (0)

#define CHECK_STATUS(call, expected)                                                   \
    do {                                                                               \
        const uint32_t got_ = (call);                                                  \
        if (got_ != (expected)) {                                                      \
            fprintf(stderr, "c_caller.c:%d: %s returned %u (%s), expected %u\n",       \
                    __LINE__, #call, (unsigned)got_, narl_GetStatusDescription(got_),  \
                    (unsigned)(expected));                                             \
            ++failures;                                                                \
        }                                                                              \
    } while (0)

/* The ports of the built-in host, in slot order. */
static const struct {
    uint32_t hbaNumber;
    uint32_t portNumber;
    const char *serial;
    uint8_t ip[4];
} expectedPorts[] = {
    {0, 0, "DA75001001", {192, 0, 2, 10}},
    {0, 1, "DA75001001", {192, 0, 2, 11}},
    {1, 0, "KQ82002001", {198, 51, 100, 10}},
    {1, 1, "KQ82002001", {198, 51, 100, 11}},
};
enum { kPorts = sizeof expectedPorts / sizeof expectedPorts[0] };

static NARL_OUTPUT_CTX outputContext(uint32_t type, char *buffer, uint64_t size) {
    NARL_OUTPUT_CTX context;
    memset(&context, 0, sizeof context);
    context.outputType = type;
    context.buffer = buffer;
    context.size = size;
    return context;
}

/* Routes every later line into buffer (cleared first). */
static void captureInto(char *buffer, size_t size) {
    memset(buffer, 0, size);
    NARL_OUTPUT_CTX capture = outputContext(NARL_OUTPUT_BUFFER, buffer, size);
    CHECK_STATUS(narl_SetOutput(&capture), NARL_STATUS_SUCCESS);
}

/* Back to the console. */
static void consoleAgain(void) {
    NARL_OUTPUT_CTX console = outputContext(NARL_OUTPUT_CONSOLE, NULL, 0);
    CHECK_STATUS(narl_SetOutput(&console), NARL_STATUS_SUCCESS);
}

static void checkCommandCapture(void) {
    static char buffer[4096];
    char program[] = "c_caller";
    char word1[] = "-xrmrc";
    char word2[] = "busy";
    char *argv[] = {program, word1, word2, NULL};
    NARL_OUTPUT_CTX console = outputContext(NARL_OUTPUT_CONSOLE, NULL, 0);

    captureInto(buffer, sizeof buffer);
    /* The command prints with the routing in force: into the buffer. */
    CHECK_STATUS(narl_GetNonInteractiveArgsOutput(3, argv, &console), NARL_STATUS_SUCCESS);
    consoleAgain();
    CHECK(strcmp(buffer,
                 "0x20000006 -> Management server: logical busy\n"
                 "0x20000042 -> SCSI status: busy\n"
                 "0x20000067 -> Device busy\n") == 0);
    {
        uint8_t ran = 0;
        CHECK_STATUS(narl_GetCommandRan(&ran), NARL_STATUS_SUCCESS);
        CHECK(ran == 1);
    }
}

static void checkDiscovery(void) {
    static char buffer[8192];
    int any = 1;
    uint32_t count = 0;

    captureInto(buffer, sizeof buffer);
    CHECK_STATUS(narl_ReLoadAdapters(&any), NARL_STATUS_SUCCESS);
    consoleAgain();
    CHECK(strstr(buffer, "Loading iSCSI Data ...\n") != NULL);
    CHECK(strstr(buffer, "Loading iSCSI Instance: 4 HBA: 2 Physical Port: 2") != NULL);

    CHECK_STATUS(narl_GetDiscoveredAdaptersCount(&count), NARL_STATUS_SUCCESS);
    CHECK(count == kPorts);
    CHECK(narl_IsValidPortInstance(kPorts - 1) == 1);
    CHECK(narl_IsValidPortInstance(kPorts) == 0);
}

static void checkAdapterRows(void) {
    static NARL_ADAPTER_INFO rows[NARL_MAX_ADAPTER_ROWS];
    uint32_t count = 0;
    memset(rows, 0, sizeof rows);
    CHECK_STATUS(narl_GetDiscoveredAdaptersInfo(&count, rows, 1), NARL_STATUS_SUCCESS);
    CHECK(count == kPorts);
    for (uint32_t i = 0; i < count && i < kPorts; ++i) {
        const NARL_ADAPTER_INFO *row = &rows[i];
        CHECK(row->rowIndex == i);
        CHECK(row->hbaNumber == expectedPorts[i].hbaNumber);
        CHECK(row->portNumber == expectedPorts[i].portNumber);
        CHECK(strcmp(row->serialNumber, expectedPorts[i].serial) == 0);
        CHECK(row->ipv4Enabled == 1);
        CHECK(row->ipv4Address.type == NARL_IP_TYPE_IPV4);
        CHECK(memcmp(row->ipv4Address.address, expectedPorts[i].ip, 4) == 0);
        CHECK(strcmp(row->mediaType, "Copper") == 0);
        CHECK(row->model[0] != '\0');
        CHECK(row->firmwareVersion[0] != '\0' && strcmp(row->firmwareVersion, "Unavailable") != 0);
        CHECK(strncmp(row->iscsiName, "iqn.", 4) == 0);
        CHECK(row->pciVendorId == 0x1F0D);
        CHECK(row->iscsiBootEnabled == 0);
    }
    CHECK(strcmp(rows[0].model, "DAR7330") == 0);
    CHECK(rows[0].pciDeviceId == 0x7330);
    CHECK(rows[kPorts - 1].physicalPortNumber == 1);
}

static void checkPortRecords(void) {
    NARL_INSTANCE_HEADER header;
    NARL_ADAPTER_DETAILS details;
    memset(&header, 0, sizeof header);
    CHECK_STATUS(narl_GetInstanceHeaderInfo(1, &header), NARL_STATUS_SUCCESS);
    CHECK(strcmp(header.programVersion, "2.5.00.10") == 0);
    CHECK(header.portInstance == 1 && header.hbaNumber == 0 && header.portNumber == 1);
    CHECK(header.ipv4AddressValid == 1);
    CHECK(memcmp(header.ipv4Address.address, expectedPorts[1].ip, 4) == 0);
    CHECK(strcmp(header.linkText, "Up") == 0);
    CHECK(header.ipv4Enabled == 1);
    CHECK(header.modelNumber == 0x7330);
    CHECK_STATUS(narl_GetInstanceHeaderInfo(kPorts, &header), NARL_STATUS_NOT_VALID_PORT);

    memset(&details, 0, sizeof details);
    CHECK_STATUS(narl_GetAdapterInfo(2, &details), NARL_STATUS_SUCCESS);
    CHECK(strcmp(details.serialNumber, "KQ82002001") == 0);
    CHECK(details.boardText[0] != '\0');
    CHECK(strlen(details.macAddressText) == 17);
    CHECK(strcmp(details.iscsiVersion, "3720") == 0);
    CHECK_STATUS(narl_GetAdapterInfo(kPorts, &details), NARL_STATUS_CORE_ERR_HBAINV);
}

static void checkFormattedListing(void) {
    static char buffer[8192];
    NARL_OUTPUT_CTX console = outputContext(NARL_OUTPUT_CONSOLE, NULL, 0);
    NARL_OUTPUT_CTX refused = outputContext(NARL_OUTPUT_BUFFER, buffer, sizeof buffer);

    CHECK_STATUS(narl_GetDiscoveredAdaptersInfoFormatted(&refused),
                 NARL_STATUS_FEATURE_NOT_IMPLEMENTED);
    captureInto(buffer, sizeof buffer);
    CHECK_STATUS(narl_GetDiscoveredAdaptersInfoFormatted(&console), NARL_STATUS_SUCCESS);
    consoleAgain();
    CHECK(strstr(buffer, " 0. HBA: 0 Port: 0 HBA Port Instance: 0 HBA Model: DAR7330\n") != NULL);
    CHECK(strstr(buffer, "    HBA Serial Number: (KQ82002001)") != NULL);
    CHECK(strstr(buffer, "    IP Address: 198.51.100.11\n") != NULL);
}

static void checkTargetDisplays(void) {
    static char buffer[8192];
    NARL_OUTPUT_CTX capture = outputContext(NARL_OUTPUT_BUFFER, buffer, sizeof buffer);
    NARL_OUTPUT_CTX none = outputContext(NARL_OUTPUT_NONE, NULL, 0);

    CHECK_STATUS(narl_GetTargetListFormatted(0, NULL), NARL_STATUS_INVALID_CALL_PARAMETER);
    CHECK_STATUS(narl_DisplayiSNSSettingsFormatted(0, &none), NARL_STATUS_SUCCESS);
    CHECK_STATUS(narl_SetSilent(0), NARL_STATUS_SUCCESS);
    memset(buffer, 0, sizeof buffer);
    CHECK_STATUS(narl_DisplayCHAPTableFormatted(0, &capture), NARL_STATUS_SUCCESS);
    consoleAgain();
    CHECK(buffer[0] != '\0');
}

static void checkHost(void) {
    NARL_HOST_INFO host;
    memset(&host, 0x5a, sizeof host);
    CHECK_STATUS(narl_GetGeneralSystemInformation(&host), NARL_STATUS_SUCCESS);
    CHECK(memchr(host.hostName, '\0', sizeof host.hostName) != NULL);
    CHECK(host.hostName[0] != '\0');
    CHECK(memchr(host.hostVersion, '\0', sizeof host.hostVersion) != NULL);
    CHECK(memchr(host.hostType, '\0', sizeof host.hostType) != NULL);
    CHECK(host.privileged == 0 || host.privileged == 1);
    CHECK(strcmp(host.userType, host.privileged ? "Privileged; Adapter setup allowed"
                                                : "Non Privileged; Adapter setup not allowed") ==
          0);
}

/* The port whose network settings are read, changed and saved, and the
 * static address it is given. */
enum { kNetworkPort = 1 };
static const uint8_t savedAddress[4] = {192, 0, 2, 91};

/* The port's network settings read through the record, checked by its
 * offsets; then a new static address is set and saved. */
static void checkNetworkSettings(void) {
    NARL_NETWORK_SETTINGS settings;
    const uint8_t *bytes = (const uint8_t *)&settings;
    const uint8_t mask[4] = {255, 255, 255, 0};
    memset(&settings, 0x5a, sizeof settings);
    CHECK_STATUS(narl_GetNetworkSettings(kNetworkPort, &settings), NARL_STATUS_SUCCESS);
    CHECK(bytes[0] == 1);  /* IPv4 on */
    CHECK(bytes[1] == 0);  /* no DHCP */
    CHECK(memcmp(bytes + 2, expectedPorts[kNetworkPort].ip, 4) == 0);
    CHECK(bytes[18] == NARL_IP_TYPE_IPV4);
    CHECK(memcmp(bytes + 50, mask, 4) == 0);
    CHECK(bytes[74] == 1); /* the 7330 port supports IPv6 */
    CHECK(bytes[75] == 0); /* which is off */
    CHECK(strcmp(narl_IPToStr(&settings.ipv4Gateway), "192.0.2.1") == 0);

    CHECK_STATUS(narl_SetNetworkSettings(kNetworkPort, NULL), NARL_STATUS_INVALID_CALL_PARAMETER);
    settings.dhcpEnabled = 0;
    memcpy(settings.ipv4Address.address, savedAddress, sizeof savedAddress);
    CHECK_STATUS(narl_SetNetworkSettings(kNetworkPort, &settings), NARL_STATUS_SUCCESS);
    CHECK_STATUS(narl_SavechangesAndResetHBAIfNecessary(kNetworkPort), NARL_STATUS_SUCCESS);
}

/* A new process: the adapter holds the saved address. */
static void checkSavedNetworkSettings(void) {
    NARL_NETWORK_SETTINGS settings;
    const uint8_t *bytes = (const uint8_t *)&settings;
    int any = 1;
    CHECK_STATUS(narl_SetSilent(1), NARL_STATUS_SUCCESS);
    CHECK_STATUS(narl_ReLoadAdapters(&any), NARL_STATUS_SUCCESS);
    CHECK_STATUS(narl_SetSilent(0), NARL_STATUS_SUCCESS);
    memset(&settings, 0x5a, sizeof settings);
    CHECK_STATUS(narl_GetNetworkSettings(kNetworkPort, &settings), NARL_STATUS_SUCCESS);
    CHECK(bytes[1] == 0);
    CHECK(memcmp(bytes + 2, savedAddress, sizeof savedAddress) == 0);
    CHECK(strcmp(narl_IPv4ToStr(bytes + 2), "192.0.2.91") == 0);
    memset(&settings, 0x5a, sizeof settings);
    CHECK_STATUS(narl_GetNetworkSettings(0, &settings), NARL_STATUS_SUCCESS);
    CHECK(memcmp(bytes + 2, expectedPorts[0].ip, 4) == 0); /* the other port is as it was */
}

int main(int argc, char *argv[]) {
    NARL_INIT_PARAMS params;
    const int checkSaved = argc == 2 && strcmp(argv[1], "--check-saved") == 0;
    if (argc > 1 && !checkSaved) {
        fprintf(stderr, "usage: c_caller [--check-saved]\n");
        return 1;
    }
    if (getenv("XRM_STATE_DIR") == NULL) {
        fprintf(stderr, "c_caller: set XRM_STATE_DIR to a folder of its own\n");
        return 1;
    }
    memset(&params, 0, sizeof params);
    params.nonInteractive = 1; /* no tavex.cfg is read: argv stays NULL */
    CHECK_STATUS(narl_Initialize(&params), NARL_STATUS_SUCCESS);
    if (failures == 0 && checkSaved) {
        checkSavedNetworkSettings();
    } else if (failures == 0) {
        checkCommandCapture();
        checkDiscovery();
        checkAdapterRows();
        checkPortRecords();
        checkFormattedListing();
        checkTargetDisplays();
        checkHost();
        checkNetworkSettings();
    }
    CHECK_STATUS(narl_Cleanup(), NARL_STATUS_SUCCESS);
    if (failures != 0) {
        fprintf(stderr, "c_caller: %d check(s) failed\n", failures);
        return 1;
    }
    printf("c_caller: every check held\n");
    return 0;
}
