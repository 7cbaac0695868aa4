// The host description: which adapters and ports the library presents, with
// their identities and factory settings. A built-in default serves unless a
// JSON file replaces it.
//
// The file is read and parsed at each start of the library (once a process,
// and again at XRIXRMAPIInit), so a changed file is always seen; nothing of
// it is kept between processes. Its fingerprint, which ties a state to its
// description, is hashed from the parsed values that shape the flash (the
// canonical text of host_description.cpp, written directly, without a JSON
// document), not from the file's bytes or its size and time: a file written
// again with other spacing, comments or faults keeps its state, and no
// remembered value can hide a change.
#ifndef XRM_HOST_DESCRIPTION_H
#define XRM_HOST_DESCRIPTION_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "xrm/xrm.h"

namespace xrm {

// What a family (or one adapter) can do.
struct Capabilities {
    bool acb = false;            // offers the ACB calls
    bool isns = false;           // offers iSNS discovery
    bool hbaLevelParams = false; // offers XRGet/SetHBALevelParams
    bool ipv6 = false;           // runs IPv6 when enabled
    bool fragReassTimeout = false; // HBALEVELPARAMS.FragReassTimeout is used
    uint16_t speedBits = 0;      // XRM_LINK_SPEED_ bits the port can run
    bool sendTargets = true;     // offers SendTargets discovery (XRSetSendTarget)
};

struct BootCodeDesc {
    uint8_t kind = 1;  // BOOTCODEDATA.BootcodeValid: 1 BIOS, 2 FCode, 3 UEFI, 0 none
    uint8_t major = 0;
    uint8_t minor = 0;
    std::string versionText;  // "full version"
};

// A target the port's iSNS server reports, for fixture hosts whose port
// settings name no server (a named server is asked instead: isns_client.h).
struct IsnsTargetDesc {
    XRMGT_IP_ADDR address{};  // Type 0 IPv4, 1 IPv6
    uint16_t port = XRM_ISCSI_DEFAULT_PORT;
    bool portalGroupValid = false;
    uint16_t portalGroup = 0;
    std::string iscsiName;
    std::string alias;
};

// What the DHCP server of the ports' network hands a port: address, mask
// and gateway (host order); address 0 when no server answers it.
struct DhcpLease {
    uint32_t address = 0;
    uint32_t subnetMask = 0;
    uint32_t gateway = 0;
};

// The DHCP server the description's "dhcp" section models: whether it
// answers, and the pool it leases from. Port instance i gets the pool's
// address first + i unless it has an address of its own ("dhcpAddress");
// the built-in host and a description without the section get the default
// pool below (tests/fixtures/hosts/README.md). Like injected faults, the
// server is not part of the flash.
struct DhcpServerDesc {
    bool answers = true;
    uint32_t first = 0xC00002C8u;       // 192.0.2.200
    uint32_t last = 0xC00002E7u;        // 192.0.2.231: one address per possible port
    uint32_t subnetMask = 0xFFFFFF00u;  // 255.255.255.0
    uint32_t gateway = 0xC0000201u;     // 192.0.2.1
};

struct PortDesc {
    uint32_t instance = 0;
    uint32_t adapter = 0;
    uint16_t physicalPort = 0;
    std::array<uint8_t, 6> mac{};
    uint32_t ipv4 = 0;        // host order, a.b.c.d = a<<24 | ...
    uint32_t subnetMask = 0;
    uint32_t gateway = 0;
    bool ipv4Enabled = true;
    bool dhcp = false;        // DHCP is on in the factory image
    std::optional<uint32_t> dhcpAddress;  // the port's own lease ("dhcpAddress"); 0: none
    DhcpLease lease;          // what the DHCP server answers the port (from the above)
    std::string iscsiName;
    std::string alias;        // the image's iSCSI alias (at most 32 bytes)
    bool linkUp = true;
    uint16_t pciFunction = 0;
    bool chapOldLayout = false;  // "chapLayout": "old": the CHAP table without reserved slots
    std::vector<IsnsTargetDesc> isnsTargets;  // not part of the flash
};

struct AdapterDesc {
    uint32_t index = 0;
    XRM_FAMILY family = XRM_FAMILY_7330;
    std::string serial;
    uint32_t model = 0;       // XRGetHBAModel, also CHIPINFO.DeviceID
    uint16_t vendorId = 0;
    uint16_t subVendorId = 0;
    uint16_t subSystemId = 0;
    std::string boardType;
    std::string boardName;
    std::string manufacturer;
    std::string firmwareVersion;
    std::string driverVersion;
    std::string optionRomVersion;
    uint16_t chipVersion = 0;
    uint16_t mediaType = 1;   // HBAISCSIPORTAL.Type: 1 copper, 2 fiber
    uint32_t driverType = 0;  // 0 IOCTL driver, 1 low-level driver API
    std::string alias;        // adapter-wide alias
    BootCodeDesc bootCode;
    Capabilities caps;
    bool flashUpdate = true;     // takes flash updates (XRUpdateiSCSIFWv2)
    std::string firmwareFault;   // what its firmware recorded when it failed ("": none)
    std::vector<uint32_t> ports;  // instances of its ports, in port order
};

struct DriverFeatures {
    uint32_t maskActive = 0;
    uint32_t supported1 = 0;
    uint32_t supported2 = 0;
};

// A fault: the named call (or "*") fails for an instance (-1: any) with the
// status, for count calls (-1: for ever) after letting skip calls through.
struct FaultRule {
    std::string call;
    int instance = -1;
    XRMGT_STATUS status = XRMGT_FAILED;
    int count = 1;
    int skip = 0;
};

struct HostDescription {
    std::string source;  // "built-in host" or the file's path
    std::vector<AdapterDesc> adapters;
    std::vector<PortDesc> ports;  // indexed by instance
    DriverFeatures driverFeatures;
    DhcpServerDesc dhcp;
    std::vector<FaultRule> faults;
    std::string fingerprint;  // of everything that shapes the flash

    const PortDesc *port(uint32_t instance) const {
        return instance < ports.size() ? &ports[instance] : nullptr;
    }
    const AdapterDesc &adapterOf(const PortDesc &p) const { return adapters[p.adapter]; }
};

struct DescriptionResult {
    XRMGT_STATUS status = XRMGT_NONE;
    std::string error;  // readable reason when status is not 0
    HostDescription host;
};

// The description used when XRM_HOST_FILE is not set: a dual-port adapter
// of the 7330 chip and a dual-port adapter of the K7Q family.
DescriptionResult builtInHost();

// Parses a JSON description (see tests/fixtures/hosts/README.md). Texts
// end up in fixed fields of the records: a text with a control character
// (a NUL, a line break) or one longer than its field is refused, never cut.
DescriptionResult parseHostDescription(const std::string &text, const std::string &source);

// The largest description file the library reads.
inline constexpr size_t kMaxHostFileBytes = 1024 * 1024;

// Reads and parses a description file: a regular file of at most
// kMaxHostFileBytes, opened without blocking (a FIFO or a device is
// refused, not waited on).
DescriptionResult loadHostFile(const std::string &path);

// The versions text XRGetFlashImageVerV2 reports for an adapter; the
// description refuses versions that would not fit its buffer
// (XRM_FLASH_IMAGE_VERSION_SIZE).
std::string flashImageVersionText(const AdapterDesc &adapter);
// The same text for the given image versions (what the flash holds).
std::string flashImageVersionText(const std::string &firmware, unsigned bootMajor,
                                  unsigned bootMinor, const std::string &optionRom);

// Parses a status given as a name ("XRMGT_DEVICE_BUSY"), hexadecimal or
// decimal number; false when the text is none of these.
bool parseStatusText(const std::string &text, XRMGT_STATUS &status);

// Address helpers (host-order IPv4 words).
std::string ipv4Text(uint32_t address);
void putIPv4(XRMGT_IP_ADDR &out, uint32_t address);
uint32_t getIPv4(const XRMGT_IP_ADDR &in);

}  // namespace xrm

#endif  // XRM_HOST_DESCRIPTION_H
