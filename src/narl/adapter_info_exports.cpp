// The adapter and host information exports: discovery and the port list,
// the records a caller reads a port's identity, addresses and versions into,
// the adapter screens and adapter-wide parameters, the reset, and the host
// description.
//
// The records are the caller's and byte-packed; the layouts checked below
// are the interface. Texts taken from the adapter's fixed-size fields are
// read bounded by their field (an adapter need not terminate a full field)
// and written NUL-terminated and cut to the record's field.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "cli/option_table.h"
#include "cli/port_header.h"
#include "core/core_utils.h"
#include "core/error_catalog.h"
#include "core/fixed_field.h"
#include "core/os_report_trace.h"
#include "core/program_version.h"
#include "core/session_modes.h"
#include "core/status_codes.h"
#include "core/trace.h"
#include "hba/adapter_wide_params.h"
#include "hba/boot_state.h"
#include "hba/discovery.h"
#include "hba/info_screens.h"
#include "hba/initfw_image.h"
#include "hba/ip_address_text.h"
#include "hba/ipv6_state_text.h"
#include "hba/iutils.h"
#include "hba/port_table.h"
#include "hba/save_reset.h"
#include "hba/version_checks.h"
#include "narl/library_state.h"
#include "narl/narl.h"
#include "narl/output_routing.h"
#include "os/host_facts.h"
#include "settings/vpd_display.h"
#include "xrm/xrm.h"
#include "xrm/xrm_families.h"

// The 16 address bytes, the type byte and the reserved bytes from 17 on make 24. Other records
// embed this one, so a change of its size would also move every field behind an address in them.
static_assert(sizeof(NARL_IP_ADDR) == 24);
static_assert(offsetof(NARL_IP_ADDR, type) == 16);
static_assert(offsetof(NARL_IP_ADDR, reserved) == 17);

static_assert(sizeof(NARL_ADAPTER_INFO) == 1164);
static_assert(offsetof(NARL_ADAPTER_INFO, rowIndex) == 4);
static_assert(offsetof(NARL_ADAPTER_INFO, portNumber) == 8);
static_assert(offsetof(NARL_ADAPTER_INFO, model) == 12);
static_assert(offsetof(NARL_ADAPTER_INFO, serialNumber) == 44);
static_assert(offsetof(NARL_ADAPTER_INFO, firmwareVersion) == 92);
static_assert(offsetof(NARL_ADAPTER_INFO, mediaType) == 156);
// An odd offset such as 221 for a record that is itself embedded shows why byte packing matters
// here. The 24 address bytes end at 245, where ipv4Enabled takes one byte and iscsiName follows at
// once at 246.
static_assert(offsetof(NARL_ADAPTER_INFO, ipv4Address) == 221);
static_assert(offsetof(NARL_ADAPTER_INFO, ipv4Enabled) == 245);
static_assert(offsetof(NARL_ADAPTER_INFO, iscsiName) == 246);
static_assert(offsetof(NARL_ADAPTER_INFO, alias) == 502);
static_assert(offsetof(NARL_ADAPTER_INFO, pciVendorId) == 566);
static_assert(offsetof(NARL_ADAPTER_INFO, pciDeviceId) == 568);
static_assert(offsetof(NARL_ADAPTER_INFO, pciSubVendorId) == 570);
static_assert(offsetof(NARL_ADAPTER_INFO, pciSubsystemId) == 572);
static_assert(offsetof(NARL_ADAPTER_INFO, chipVersion) == 574);
static_assert(offsetof(NARL_ADAPTER_INFO, physicalPortNumber) == 576);
static_assert(offsetof(NARL_ADAPTER_INFO, physicalPortCount) == 578);
static_assert(offsetof(NARL_ADAPTER_INFO, pciFunctionNumber) == 580);
static_assert(offsetof(NARL_ADAPTER_INFO, iscsiPciFunctionCount) == 582);
static_assert(offsetof(NARL_ADAPTER_INFO, flashImageVersion) == 584);
static_assert(offsetof(NARL_ADAPTER_INFO, iscsiBootEnabled) == 648);
static_assert(offsetof(NARL_ADAPTER_INFO, reserved1) == 649);

static_assert(sizeof(NARL_INSTANCE_HEADER) == 768);
static_assert(offsetof(NARL_INSTANCE_HEADER, driverVersion) == 32);
static_assert(offsetof(NARL_INSTANCE_HEADER, firmwareVersion) == 96);
static_assert(offsetof(NARL_INSTANCE_HEADER, mediaType) == 160);
static_assert(offsetof(NARL_INSTANCE_HEADER, portAlias) == 224);
static_assert(offsetof(NARL_INSTANCE_HEADER, hbaNumber) == 288);
static_assert(offsetof(NARL_INSTANCE_HEADER, portInstance) == 292);
static_assert(offsetof(NARL_INSTANCE_HEADER, portNumber) == 296);
static_assert(offsetof(NARL_INSTANCE_HEADER, model) == 300);
static_assert(offsetof(NARL_INSTANCE_HEADER, iscsiName) == 332);
static_assert(offsetof(NARL_INSTANCE_HEADER, iscsiAlias) == 588);
static_assert(offsetof(NARL_INSTANCE_HEADER, ipv4Address) == 652);
static_assert(offsetof(NARL_INSTANCE_HEADER, ipv4AddressValid) == 676);
static_assert(offsetof(NARL_INSTANCE_HEADER, linkText) == 677);
static_assert(offsetof(NARL_INSTANCE_HEADER, ipv4Enabled) == 685);
static_assert(offsetof(NARL_INSTANCE_HEADER, ipv6Enabled) == 686);
// Each IPv6 address and its valid byte take 25 bytes, which gives the starts 687, 712 and 737. The
// last valid byte is at 761, and two reserved bytes then put modelNumber at 764.
static_assert(offsetof(NARL_INSTANCE_HEADER, ipv6LinkLocalAddress) == 687);
static_assert(offsetof(NARL_INSTANCE_HEADER, ipv6LinkLocalValid) == 711);
static_assert(offsetof(NARL_INSTANCE_HEADER, ipv6Address0) == 712);
static_assert(offsetof(NARL_INSTANCE_HEADER, ipv6Address0Valid) == 736);
static_assert(offsetof(NARL_INSTANCE_HEADER, ipv6Address1) == 737);
static_assert(offsetof(NARL_INSTANCE_HEADER, ipv6Address1Valid) == 761);
static_assert(offsetof(NARL_INSTANCE_HEADER, reserved) == 762);
static_assert(offsetof(NARL_INSTANCE_HEADER, modelNumber) == 764);

static_assert(sizeof(NARL_ADAPTER_DETAILS) == 714);
static_assert(offsetof(NARL_ADAPTER_DETAILS, chipNumber) == 64);
static_assert(offsetof(NARL_ADAPTER_DETAILS, chipRevision) == 128);
static_assert(offsetof(NARL_ADAPTER_DETAILS, serialNumber) == 192);
static_assert(offsetof(NARL_ADAPTER_DETAILS, macAddressText) == 256);
// The six binary address bytes end at 326, and two reserved bytes bring the text fields that
// follow back to a multiple of 8 at 328.
static_assert(offsetof(NARL_ADAPTER_DETAILS, macAddress) == 320);
static_assert(offsetof(NARL_ADAPTER_DETAILS, reserved) == 326);
static_assert(offsetof(NARL_ADAPTER_DETAILS, driverVersion) == 328);
static_assert(offsetof(NARL_ADAPTER_DETAILS, firmwareVersion) == 392);
static_assert(offsetof(NARL_ADAPTER_DETAILS, optionRomVersion) == 456);
static_assert(offsetof(NARL_ADAPTER_DETAILS, iscsiVersion) == 520);
static_assert(offsetof(NARL_ADAPTER_DETAILS, bootCodeVersion) == 584);
static_assert(offsetof(NARL_ADAPTER_DETAILS, bootCodeFullVersion) == 648);
static_assert(offsetof(NARL_ADAPTER_DETAILS, pciDeviceId) == 712);

static_assert(sizeof(NARL_HOST_INFO) == 257);
static_assert(offsetof(NARL_HOST_INFO, hostVersion) == 64);
static_assert(offsetof(NARL_HOST_INFO, hostType) == 128);
// One byte for the flag puts userType at 193, and its 64 bytes end the record at 257.
static_assert(offsetof(NARL_HOST_INFO, privileged) == 192);
static_assert(offsetof(NARL_HOST_INFO, userType) == 193);

// narl_GetDiscoveredAdaptersInfo is given no row count and may write one row for each table slot.
// The public row limit must therefore equal the number of slots, or an array sized by it could be
// too small.
static_assert(NARL_MAX_ADAPTER_ROWS == HBA_MAX_INSTANCES);

namespace {

constexpr const char kNoHbas[] = "No HBAs Detected in system\n\n";
constexpr const char kPrivileged[] = "Privileged; Adapter setup allowed";
constexpr const char kNotPrivileged[] = "Non Privileged; Adapter setup not allowed";

// Longest iSCSI name handed out in the instance header (the RFC 3720 limit
// of the adapter's name field).
constexpr size_t kHeaderNameChars = 224;
// Chip number written for every port of the K7Q family: the family's first
// chip identifier, whichever of the family's chips the port carries.
constexpr uint32_t kK7QChipNumber = XRM_K7Q_CHIP_ID_0;
// Boot-code flag bits of the test for iSCSI boot.

bool isK7QFamily(const hbaEntry_t &entry) { return mevo_CoreIsK7QDeviceId(entry.hbaModel) != 0; }

// The image of a port; a port without firmware settings reads as a cleared one.
const INITFW &imageOf(const hbaEntry_t &entry) {
    // The object is static so that the returned reference stays valid after the call. Callers read
    // image fields without a test for missing settings: the names then come out empty and the
    // address as zeros.
    static const INITFW kNoImage{};
    return entry.IFW != nullptr ? entry.IFW->IFW_image : kNoImage;
}

// The record fields are NUL-terminated texts, cleared past their text.
// putField takes a fixed-size field of an adapter record (at most maxChars
// of its characters), putString a NUL-terminated text.
template <size_t W, size_t N>
void putField(char (&field)[W], const char (&source)[N], size_t maxChars = W - 1) {
    // Three limits apply: the source's own size, since it may lack a terminator, the caller's
    // maxChars, and W - 1 to keep room for the NUL. For the 256-byte iscsiName of the instance
    // header, maxChars of 224 is below 255 and so sets the limit, unless the source is shorter.
    core::textToFixedField(field, W, source, std::min({N, maxChars, W - 1}));
}
template <size_t W>
void putString(char (&field)[W], const char *text) {
    core::textToFixedField(field, W, text, W - 1);
}

// The firmware's address record in the exports' form: the 16 bytes, type
// IPv6 for the firmware's IPv6 type word, IPv4 for any other.
void copyAddress(const XRMGT_IP_ADDR &firmware, NARL_IP_ADDR &out) {
    // The caller's record may hold anything, so the address is cleared first. This also zeroes the
    // reserved bytes, which nothing below writes.
    std::memset(&out, 0, sizeof out);
    std::memcpy(out.address, firmware.IPAddress, sizeof out.address);
    out.type = firmware.Type == 1 ? NARL_IP_TYPE_IPV6 : NARL_IP_TYPE_IPV4;
}
void putIPv6(const uint8_t (&bytes)[IP_ADDR_BYTES], NARL_IP_ADDR &out) {
    std::memset(&out, 0, sizeof out);
    std::memcpy(out.address, bytes, sizeof out.address);
    // These source bytes carry no type word, so the type is set here and not derived as in
    // copyAddress.
    out.type = NARL_IP_TYPE_IPV6;
}


// Media type and trimmed running firmware version of a port; the status of
// the chip read the media type needs.
struct PortVersions {
    char media[HBA_MEDIA_TYPE_SIZE];
    char firmware[64];
    uint32_t status;
};
// The structure starts out zeroed, so both texts are empty strings until the call below writes
// them. fillAdapterRow relies on this when it tests the first firmware character. The status
// travels with the texts, and callers use the texts whatever it is.
PortVersions portVersions(hbaEntry_t &entry) {
    PortVersions v{};
    v.status = HBA_getPortTypeAndFWVersion(&entry, v.media, sizeof v.media, v.firmware,
                                           sizeof v.firmware);
    return v;
}

// Fills one row of the discovery list from the port's table entry. The row is not cleared first:
// its reserved bytes, and the address of a port with IPv4 off, keep what the caller had there.
// rowIndex is the place in the caller's array, while the port's slot comes from the entry itself.
void fillAdapterRow(hbaEntry_t &entry, uint32_t rowIndex, uint32_t &status,
                    NARL_ADAPTER_INFO &row) {
    // The IPv4 and IPv6 queries below take a slot number and not an entry, so the slot is taken
    // from the entry.
    const uint32_t slot = static_cast<uint32_t>(entry.tableInst);
    const INITFW &image = imageOf(entry);
    const PortVersions versions = portVersions(entry);
    status = versions.status;

    row.hbaNumber = entry.hbaNumber;
    row.rowIndex = rowIndex;
    row.portNumber = entry.hbaPort;
    putField(row.model, entry.modelName);
    putField(row.serialNumber, entry.PortalInfo.SerialNum);
    const bool hasFirmware = versions.firmware[0] != '\0';
    // An empty version is replaced by a word here. The instance header, in contrast, hands out the
    // empty text unchanged.
    putString(row.firmwareVersion, hasFirmware ? versions.firmware : "Unavailable");
    putString(row.mediaType, versions.media);
    // IPv4 is reported off only when the port supports IPv6 and also has IPv4 disabled. A port
    // without IPv6 support is reported as enabled and gets its address, without the IPv4 setting
    // being asked for.
    if (HBA_isIPv6Supported(slot) != 0 && HBA_isIPv4Enabled(slot) == 0) {
        row.ipv4Enabled = 0;
    } else {
        row.ipv4Enabled = 1;
        copyAddress(image.IPAddr, row.ipv4Address);
    }
    putField(row.iscsiName, image.iSCSIName);
    putField(row.alias, image.Alias);

    const CHIPINFO &chip = entry.ChipInfo;
    row.pciVendorId = chip.VendorID;
    row.pciDeviceId = chip.DeviceID;
    row.pciSubVendorId = chip.SubVendorID;
    row.pciSubsystemId = chip.SubSystemID;
    row.chipVersion = chip.ChipVersion;
    const HBAISCSINODE &node = entry.NodeInfo;
    // K7Q ports take the physical port number from the node data. For other ports the table's port
    // number is used, cut to the 16 bits of the record field.
    row.physicalPortNumber =
        isK7QFamily(entry) ? node.PhysicalPortNumber : static_cast<uint16_t>(entry.hbaPort);
    row.physicalPortCount = node.PhysicalPortCount;
    row.pciFunctionNumber = node.PciFunctionNumber;
    row.iscsiPciFunctionCount = node.NumIscsiPciFuncs;
    putField(row.flashImageVersion, entry.flashImageVersions);
    row.iscsiBootEnabled = static_cast<uint8_t>(hbaBootcode_IsEnabled_iSCSI(&entry));
}

// An IPv6 address of the header: written (type IPv6, valid) unless its
// automatic configuration is on and it is not yet valid; then only its valid
// byte is written, as 0.
void putHeaderIPv6(const PortHeaderIPv6 &port, NARL_IP_ADDR &address, uint8_t &valid) {
    if (port.notValidYet) {
        valid = 0;
        return;
    }
    putIPv6(port.address, address);
    valid = 1;
}

// Writes the header to the trace mostly from the finished record, so the trace shows the texts as
// the caller gets them, after cutting. It must run after the record is filled. The parts that a
// port may leave unwritten are read only after their valid byte or the generation has been
// checked.
void traceHeader(const PortHeader &port, const NARL_INSTANCE_HEADER &header) {
    APP_TRACE(TRACE_ENTRY, "%s", kPortHeaderRule);
    APP_TRACE(TRACE_ENTRY, "Program Version: %s\n", header.programVersion);
    APP_TRACE(TRACE_ENTRY, "Current HBA/Port Information: HBA Alias: %s\n", header.portAlias);
    APP_TRACE(TRACE_ENTRY, "HBA: %d Port: %d HBA Port Index: %d HBA Model: %s\n",
              static_cast<int>(header.hbaNumber), static_cast<int>(header.portNumber),
              static_cast<int>(header.portInstance), header.model);
    char ipv4[IPV4_ADDR_STR_SIZE] = {};
    // The text is made from the port data and not from the record, because a pending DHCP address
    // leaves the record's address as the caller put it. It is printed only when the record marks
    // the address valid.
    IPv4addToStr(port.ipv4Address.IPAddress, ipv4);
    APP_TRACE(TRACE_ENTRY, "IP Address: %s    Link: %s \n",
              header.ipv4AddressValid != 0 ? ipv4 : kAddressNotValidYet, header.linkText);
    // On other ports the IPv6 addresses and valid bytes of the record were never written, so they
    // must not be read here.
    if (port.thirdGeneration) {
        // The addresses are held by reference, so nothing is copied. The table must not outlive
        // the header, which holds because it is used only in the loop below.
        struct {
            const char *label;
            const NARL_IP_ADDR &address;
            uint8_t valid;
            const char *state;
        } const lines[] = {
            {"IPv6 Link Local Address", header.ipv6LinkLocalAddress, header.ipv6LinkLocalValid,
             port.linkLocal.stateText},
            {"IPv6 Routable Address 0", header.ipv6Address0, header.ipv6Address0Valid,
             port.routable0.stateText},
            {"IPv6 Routable Address 1", header.ipv6Address1, header.ipv6Address1Valid,
             port.routable1.stateText},
        };
        for (const auto &line : lines) {
            char text[IP_ADDR_STR_SIZE] = {};
            // A valid byte of 0 means that putHeaderIPv6 left the address alone, so its bytes may
            // not be formatted. The fixed text takes its place, and the state text follows in both
            // cases.
            if (line.valid != 0)
                IPaddToStr(line.address.address, text, IP_PROTO_V6);
            else
                std::snprintf(text, sizeof text, "%s", kAddressNotValidYet);
            APP_TRACE(TRACE_ENTRY, "%s: %s%s\n", line.label, text, line.state);
        }
    }
    APP_TRACE(TRACE_ENTRY, "Port iSCSI Name: %s \n", header.iscsiName);
    APP_TRACE(TRACE_ENTRY, "Port iSCSI Alias: %s \n", header.iscsiAlias);
    APP_TRACE(TRACE_ENTRY, "%s", kPortHeaderRule);
}

// Copies the port's header into the caller's record, cut to its fields. The
// IPv6 fields are written for third-generation ports only; a DHCP address
// that is not valid yet leaves the IPv4 address as the caller put it.
uint32_t fillInstanceHeader(hbaEntry_t &entry, NARL_INSTANCE_HEADER &header) {
    // The header comes from two sources: readPortHeader gives the names, numbers, addresses and
    // link state, portVersions the media type and firmware. Only the second has a status, which is
    // returned at the end. A failed chip read therefore does not stop the record from being
    // filled.
    const PortHeader port = readPortHeader(entry);
    const PortVersions versions = portVersions(entry);

    putString(header.programVersion, kProgramVersionText);
    putField(header.driverVersion, port.driverVersion.text);
    putString(header.firmwareVersion, versions.firmware);
    putString(header.mediaType, versions.media);
    putField(header.portAlias, port.portAlias.text);
    header.hbaNumber = port.hbaNumber;
    header.portInstance = port.portInstance;
    header.portNumber = port.portNumber;
    putField(header.model, port.model.text);
    putField(header.iscsiName, port.iscsiName.text, kHeaderNameChars);
    putField(header.iscsiAlias, port.portAlias.text);

    // Three results are possible. A pending DHCP address gives valid 0 and no address. Otherwise
    // the address is written, with valid 1 or 0 as the port data says, so a caller must look at
    // the valid byte before using the address.
    if (port.ipv4DhcpPending) {
        header.ipv4AddressValid = 0;
    } else {
        copyAddress(port.ipv4Address, header.ipv4Address);
        header.ipv4AddressValid = port.ipv4Valid ? 1 : 0;
    }
    putString(header.linkText, port.linkUp ? "Up" : "Down");

    if (port.thirdGeneration) {
        header.ipv4Enabled = port.ipv4Enabled ? 1 : 0;
        header.ipv6Enabled = port.ipv6Enabled ? 1 : 0;
        putHeaderIPv6(port.linkLocal, header.ipv6LinkLocalAddress, header.ipv6LinkLocalValid);
        putHeaderIPv6(port.routable0, header.ipv6Address0, header.ipv6Address0Valid);
        putHeaderIPv6(port.routable1, header.ipv6Address1, header.ipv6Address1Valid);
    }
    header.modelNumber = port.modelNumber;

    // The trace reads the record back, so this comes after the last field is written.
    traceHeader(port, header);
    return versions.status;
}

// The printable leading characters of the portal's iSCSI version, at most 4.
void putIscsiVersion(const hbaEntry_t &entry, char (&field)[64]) {
    // The adapter's version field need not be terminated, so the whole text is cleared first and
    // characters are copied one at a time. The first byte outside 0x20 to 0x7E ends the text: the
    // bytes 0x31 0x2E 0x30 0x00 give "1.0". The 64-byte field leaves room for the NUL after a full
    // version.
    std::memset(field, 0, sizeof field);
    for (size_t n = 0; n < sizeof entry.PortalInfo.iscsiVersion; ++n) {
        const unsigned char c = entry.PortalInfo.iscsiVersion[n];
        if (c < 0x20 || c > 0x7E) break;
        field[n] = static_cast<char>(c);
    }
}

// The output contexts of the exports that print to the console only and
// leave the routing as earlier calls set it.
uint32_t consoleOnly(const NARL_OUTPUT_CTX *context) {
    if (context == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    // A buffer is a known output type that these exports do not offer, so it gets its own status.
    // A type that is neither buffer nor console is reported as a wrong parameter.
    if (context->outputType == NARL_OUTPUT_BUFFER) return NARL_STATUS_FEATURE_NOT_IMPLEMENTED;
    if (context->outputType != NARL_OUTPUT_CONSOLE) return NARL_STATUS_INVALID_CALL_PARAMETER;
    return NARL_STATUS_SUCCESS;
}

uint32_t filledSlots() {
    uint32_t count = 0;
    // Empty slots may lie between filled ones, so the whole table is read and the count does not
    // stop at the first gap. narl_GetDiscoveredAdaptersInfo applies the same test to each slot, so
    // both give the same number while the table is unchanged.
    for (uint32_t slot = 0; slot < HBA_MAX_INSTANCES; ++slot) {
        if (HBA_getHBAByInst(slot) != nullptr) ++count;
    }
    return count;
}

// Only the value 1 counts as initialized; any other state is refused by the callers.
bool initialized() { return narl_GetLibState()->initialized == 1; }

// The adapter screen of a port in the port view (1) or the adapter view (0).
// The view lasts this one call, also when the slot is empty and no screen
// was shown.
uint32_t adapterScreen(uint32_t instance, uint32_t portView) {
    // The port and the view are shared settings that the screen reads, so both must be set before
    // it is shown. The port stays selected after the call, but the view goes back to 0, because
    // otherwise a later screen could appear in the port view.
    HBA_setCurrentInstance(instance);
    HBA_SetPortInfoDisplay(portView);
    const uint32_t status = HBA_dispHBAInfoByInst(HBA_getCurrentInstance());
    HBA_SetPortInfoDisplay(0);
    return status;
}

}  // namespace

// ---- Discovery and listing ----------------------------------------------------------

extern "C" NARL_API uint32_t narl_ReLoadAdapters(void *unused) {
    APP_TRACE_ENTERING();
    // The library state is tested before the argument, so an uninitialized library is reported
    // even when the pointer is NULL. The pointer itself must not be NULL but is neither read nor
    // written.
    if (!initialized()) return NARL_STATUS_LIB_NOT_INITIALIZED;
    if (unused == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    // The table is emptied before discovery fills it again, and the status of the new discovery is
    // what the caller gets.
    HBA_cleanHBATable();
    return HBA_initHBATable();
}

extern "C" NARL_API uint32_t narl_RefreshPortInstance(void) {
    APP_TRACE_ENTERING();
    // Unlike narl_ReLoadAdapters, this does not test the library state here and passes on the
    // result of the refresh.
    return HBA_Refresh();
}

extern "C" NARL_API uint32_t narl_GetDiscoveredAdaptersCount(uint32_t *count) {
    if (!initialized()) return NARL_STATUS_LIB_NOT_INITIALIZED;
    if (count == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    *count = filledSlots();
    return NARL_STATUS_SUCCESS;
}

// The third argument is part of the documented calling contract only as a
// non-zero flag: callers pass 1 and give room for every slot, so it is not
// read as a row count.
extern "C" NARL_API uint32_t narl_GetDiscoveredAdaptersInfo(uint32_t *count,
                                                            NARL_ADAPTER_INFO *rows,
                                                            int32_t nonZero) {
    APP_TRACE_ENTERING();
    // The value behind count is not read, only replaced at the end. When an argument is refused,
    // both count and rows stay as they were.
    if (count == nullptr || rows == nullptr || nonZero == 0)
        return NARL_STATUS_INVALID_CALL_PARAMETER;
    uint32_t status = NARL_STATUS_SUCCESS;
    uint32_t written = 0;
    for (uint32_t slot = 0; slot < HBA_MAX_INSTANCES; ++slot) {
        hbaEntry_t *entry = HBA_getHBAByInst(slot);
        if (entry == nullptr) continue;
        // The counter is both the index in the caller's array and the row number stored in the
        // row, so gaps in the slots close up. With slots 0 and 3 filled, the rows are 0 and 1 and
        // the count is 2. A row number is therefore not a port instance.
        fillAdapterRow(*entry, written, status, rows[written]);
        ++written;
    }
    *count = written;
    return status;
}

extern "C" NARL_API uint32_t narl_GetDiscoveredAdaptersInfoFormatted(NARL_OUTPUT_CTX *context) {
    APP_TRACE_ENTERING();
    const uint32_t routing = consoleOnly(context);
    if (routing != NARL_STATUS_SUCCESS) return routing;
    // Outside interactive mode the listing function is called alone. In interactive mode the table
    // is rebuilt first so that the list shows the adapters present now, and a failed discovery
    // returns before anything is listed.
    if (paramIsInteractiveMode() == 0) return listHBAs();
    HBA_cleanHBATable();
    const uint32_t status = HBA_initHBATable();
    if (status != NARL_STATUS_SUCCESS) return status;
    return HBA_listHBAInstances();
}

extern "C" NARL_API uint32_t narl_IsValidPortInstance(uint32_t instance) {
    // The result is a yes or no and not a status: 1 means that the slot holds a port, and 0, the
    // success value elsewhere, means that it does not.
    return HBA_getHBAByInst(instance) != nullptr ? 1 : 0;
}

// ---- Per-port information -------------------------------------------------------------

extern "C" NARL_API uint32_t narl_GetInstanceHeaderInfo(uint32_t instance,
                                                        NARL_INSTANCE_HEADER *header) {
    APP_TRACE_ENTERING();
    // The selection is requested before either argument is checked, so a call that fails on a NULL
    // header can still change the current port.
    HBA_setCurrentInstance(instance);
    if (header == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    hbaEntry_t *entry = HBA_getHBAByInst(instance);
    if (entry == nullptr) return NARL_STATUS_NOT_VALID_PORT;
    return fillInstanceHeader(*entry, *header);
}

extern "C" NARL_API uint32_t narl_GetiSCSIPortInfoFormatted(uint32_t instance) {
    APP_TRACE_ENTERING();
    return adapterScreen(instance, 1);
}

extern "C" NARL_API uint32_t narl_GetAdapterInfoFormatted(uint32_t instance) {
    APP_TRACE_ENTERING();
    return adapterScreen(instance, 0);
}

extern "C" NARL_API uint32_t narl_GetAdapterInfo(uint32_t instance, NARL_ADAPTER_DETAILS *details) {
    APP_TRACE_ENTERING();
    if (details == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    hbaEntry_t *entry = HBA_getHBAByInst(instance);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    // The family decides two fields below: which board text of the chip record is used, and
    // whether the fixed family number or the port's own device identifier is written.
    const bool k7q = isK7QFamily(*entry);

    uint32_t result = NARL_STATUS_SUCCESS;
    CHIPINFO chip{};
    // The chip is read into a local record, and the caller's record is cleared only after both
    // argument checks. A call refused for a NULL record or an empty slot thus changes nothing.
    const XRMGT_STATUS chipStatus = XRGetHbaDeviceChipPropertyiSCSI(entry->device, &chip);
    std::memset(details, 0, sizeof *details);
    // A failed chip read does not end the call. The library's error text is stored, the result
    // becomes NARL_STATUS_INTERNAL_XRM_TEXT, and the remaining fields are still filled from the
    // port's table entry. A caller can use them together with the error.
    if (chipStatus != XRMGT_NONE) {
        mevo_CoreSetErrorText(XRGetErrorStringiSCSI(chipStatus));
        result = NARL_STATUS_INTERNAL_XRM_TEXT;
        putString(details->boardText, "Not Available\n");
        // After this only the device identifier written at the end is read from chip, so a failed
        // read still gives the caller an identifier.
        chip = entry->ChipInfo;  // the identity read at discovery
    } else {
        putField(details->boardText, k7q ? chip.BoardName : chip.BoardType);
    }

    // The number is written in lower-case hexadecimal without a prefix, so 0x12AB becomes "12ab".
    std::snprintf(details->chipNumber, sizeof details->chipNumber, "%x",
                  k7q ? kK7QChipNumber : static_cast<unsigned>(entry->ChipInfo.DeviceID));
    putString(details->chipRevision, HBA_getChipRevisionString(instance));
    putField(details->serialNumber, entry->PortalInfo.SerialNum);
    putString(details->macAddressText, mevo_CoreMacToStr(entry->PortalInfo.MacAddr));
    std::memcpy(details->macAddress, entry->PortalInfo.MacAddr, sizeof details->macAddress);
    putField(details->driverVersion, entry->PortalInfo.DriverVersion);
    // The extra byte lets a completely full version field be copied whole and still end in a NUL,
    // which the trimming function needs because it is given only a pointer.
    char firmware[sizeof entry->PortalInfo.FWVersion + 1] = {};
    putField(firmware, entry->PortalInfo.FWVersion);
    putString(details->firmwareVersion, iutils_get_trimmed_fw_version(firmware));
    putField(details->optionRomVersion, entry->PortalInfo.OptRomVersion);
    putIscsiVersion(*entry, details->iscsiVersion);
    const BOOTCODEDATA &boot = entry->BootcodeInfo.BootcodeData;
    // The minor number is padded to two digits: major 1 and minor 4 give "1.04", the same form as
    // the required version in the DHCP boot-code check.
    std::snprintf(details->bootCodeVersion, sizeof details->bootCodeVersion, "%d.%02d",
                  boot.MajorVer, boot.MinorVer);
    putField(details->bootCodeFullVersion, boot.VersionString);
    // This value comes from the chip read made in this call when it succeeded, whereas chipNumber
    // above uses the identity stored in the table entry.
    details->pciDeviceId = chip.DeviceID;
    return result;
}

extern "C" NARL_API uint32_t narl_GetAdapterVPDInformation(uint32_t /*instance*/, void *record) {
    // A NULL record is still told apart from the missing function. With a record, the answer is
    // that the function is not implemented, and the record is left untouched.
    if (record == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    return NARL_STATUS_FN_NOT_IMPLEMENTED;
}

extern "C" NARL_API uint32_t narl_GetAdapterVPDInformationFormatted(uint32_t instance,
                                                                    NARL_OUTPUT_CTX *context) {
    APP_TRACE_ENTERING();
    // The port is handed to runFormatted and also captured by value for the display call, so this
    // export does not select the port itself. The context is passed on without a check here.
    return narl::runFormatted(context, instance,
                              [instance] { return HBAFW_ShowVPDByInst(instance); });
}

extern "C" NARL_API uint32_t narl_GetAdapterKeyValuePairsFormatted(uint32_t instance,
                                                                   NARL_OUTPUT_CTX *context) {
    APP_TRACE_ENTERING();
    // The context is checked before the port is selected, so a NULL context leaves the current
    // port as it was.
    if (context == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    HBA_setCurrentInstance(instance);
    // The display function takes no port argument, so the port has to be selected first and the
    // selection must hold an adapter. The test asks for the current adapter and not for the slot
    // given by the caller.
    if (HBA_getCurrentHBA() == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    return narl::runFormatted(context, [] { return SHBA_DisplayParams(); });
}

extern "C" NARL_API uint32_t narl_SetAdapterKeyValuePairsInteractive(uint32_t instance) {
    APP_TRACE_ENTERING();
    HBA_setCurrentInstance(instance);
    // The configuration call takes no port either and relies on the selection made above.
    if (HBA_getCurrentHBA() == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    // The alias on every port; the 7330 rows on that chip; the window size
    // everywhere but on the K7Q family.
    return SHBA_ConfigureParams();
}

extern "C" NARL_API uint32_t narl_ResetAdapter(uint32_t instance) {
    APP_TRACE_ENTERING();
    HBA_setCurrentInstance(instance);
    if (HBA_getCurrentHBA() == nullptr) {
        // The message goes to the trace only; the caller learns of the missing adapter from the
        // status.
        APP_TRACE(TRACE_ENTRY, "%s", kNoHbas);
        return NARL_STATUS_CORE_ERR_NO_HBA;
    }
    return HBA_Reset(instance);
}

// ---- Host -------------------------------------------------------------------------------------

extern "C" NARL_API uint32_t narl_GetGeneralSystemInformation(NARL_HOST_INFO *info) {
    APP_TRACE_ENTERING();
    if (info == nullptr) return NARL_STATUS_INVALID_CALL_PARAMETER;
    OSSHostInfo_t host{};
    // The status is kept until the end and does not stop the work. The host structure starts out
    // zeroed, so a text that the call does not set gives an empty field, and the privilege fields
    // are filled in any case.
    const int status = getTracedHostInfo(&host);
    std::memset(info, 0, sizeof *info);
    putField(info->hostName, host.hostName);
    putField(info->hostVersion, host.hostVersion);
    putField(info->hostType, host.hostType);
    // Only the answer 1 counts as administrator, so any other value, an error code included, gives
    // 0. The user text is then chosen from this byte and not from a second query, which keeps the
    // two fields in agreement.
    info->privileged = OSSIsUserAdmin() == 1 ? 1 : 0;
    putString(info->userType, info->privileged != 0 ? kPrivileged : kNotPrivileged);
    // The trace uses the record's fields, which are cut and terminated, and not the host
    // structure, whose texts are read bounded by their field.
    APP_TRACE(TRACE_ENTRY, "Host Name   : %s\n", info->hostName);
    APP_TRACE(TRACE_ENTRY, "Host Version: %s\n", info->hostVersion);
    APP_TRACE(TRACE_ENTRY, "Host Type   : %s\n", info->hostType);
    APP_TRACE(TRACE_ENTRY, "User Type   : %s\n", info->userType);
    return static_cast<uint32_t>(status);
}
