// How an adapter behaves: factory settings, resets and the records built
// from its running state.
#include "adapter_model.h"

#include <sys/time.h>

#include <cstring>

#include "ddb_table.h"
#include "device_database.h"
#include "image_records.h"
#include "port_traffic.h"

namespace xrm {
namespace {

bool isK7QFamily(const AdapterDesc &adapter) { return families::isK7QChip(adapter.model); }

bool ipv4Enabled(const INITFW &image) {
    return (image.DeviceInfo.IPOptions & XRM_IP_OPT_IPV4_ENABLE) != 0;
}
// The DHCP bit can be set while IPv4 is off, so it counts only together with ipv4Enabled; the code
// below tests both before it treats an address as leased.
bool dhcpOn(const INITFW &image) { return (image.DeviceInfo.TCPOptions & XRM_TCP_OPT_DHCP) != 0; }
bool ipv6Enabled(const INITFW &image) {
    return (image.DeviceInfo.IPv6Options & XRM_IPV6_OPT_IPV6_ENABLE) != 0;
}

// Looks at the whole address array, not just at the four bytes that an IPv4 address uses.
bool isZero(const XRMGT_IP_ADDR &address) {
    for (uint8_t b : address.IPAddress) {
        if (b != 0) return false;
    }
    return true;
}

// An unset IPv6 address still carries its type, so all-zero bytes are not mistaken for an IPv4
// entry.
void putIPv6Zero(XRMGT_IP_ADDR &out) {
    std::memset(&out, 0, sizeof out);
    out.Type = XRMGT_IPV6_TYPE;
}

// Tests from the top bit down: 0x0006 gives 0x0004. Zero in gives zero out, because shifting the
// lowest bit away ends the loop.
uint16_t highestBit(uint16_t bits) {
    for (uint16_t bit = 0x8000; bit != 0; bit >>= 1) {
        if (bits & bit) return bit;
    }
    return 0;
}

// Takes the value's raw memory, so it fits plain records without pointers or owned memory. The
// stored form is the memory layout, and a changed struct also changes what its stored records look
// like.
template <class T>
std::vector<uint8_t> bytesOf(const T &value) {
    const auto *p = reinterpret_cast<const uint8_t *>(&value);
    return std::vector<uint8_t>(p, p + sizeof value);
}

// State of a port that has just started, stamped with the current time split into seconds and
// milliseconds 0 to 999. All other fields are zero, addressDown included, so a restart also brings
// a port's address back up.
PortRuntime freshRuntime(uint32_t resetCount) {
    PortRuntime runtime{};
    timeval now{};
    gettimeofday(&now, nullptr);
    runtime.resetCount = resetCount;
    runtime.bootSeconds = static_cast<uint64_t>(now.tv_sec);
    runtime.bootMillis = static_cast<uint16_t>(now.tv_usec / 1000);
    return runtime;
}

bool contiguousMask(uint32_t mask) { return (~mask & (~mask + 1)) == 0; }

bool usableIPv4(uint32_t address) {
    const uint32_t first = address >> 24;
    return first != 0 && first != 127 && first < 224;
}

}  // namespace

// Builds the flash image of a new port from fixed defaults, what the adapter can do and the port's
// description. The address states stay zero here; runningImage works them out for the running
// copy.
INITFW factoryInitFW(const HostDescription &host, const PortDesc &port) {
    const AdapterDesc &adapter = host.adapterOf(port);
    const bool k7q = isK7QFamily(adapter);
    INITFW image{};
    image.Version = 2;
    image.ACBVersion = adapter.caps.acb ? 1 : 0;
    image.FWOptions = 0x0100 | 0x0020 | 0x0008 | 0x0002;  // AEN, initiator, fast posting, sense
    image.TCPMaxWinSizeK7Q = k7q ? 0xFFFFu : 0;
    image.wakeupThreshold = 8;
    // The automatic address options are set just for adapters that can do IPv6; the others get no
    // bits at all.
    image.IPv6AddOptions = adapter.caps.ipv6 ? (XRM_IPV6_ADD_OPT_LINK_LOCAL_AUTO |
                                                XRM_IPV6_ADD_OPT_ROUTABLE_AUTO |
                                                XRM_IPV6_ADD_OPT_ROUTER_AUTO)
                                             : 0;
    // These come from the description even when DHCP is on. In that case runningImage replaces
    // them with the lease in the running copy, and the flash keeps them.
    putIPv4(image.IPAddr, port.ipv4);
    putIPv4(image.SubnetMask, port.subnetMask);
    putIPv4(image.Gateway, port.gateway);
    std::memcpy(image.Alias, port.alias.data(), port.alias.size());
    putText(image.iSCSIName, port.iscsiName);

    DEVICEINFOISCSI &info = image.DeviceInfo;
    info.exeThrottle = k7q ? 0 : 64;
    info.retryCount = 3;
    info.retryDelay = 2;
    info.iSCSIOptions = 0x0800 | 0x0200 | 0x0100;  // immediate data, data in order
    // DHCP also turns on taking the DNS servers from the lease; a static port has neither bit.
    info.TCPOptions = port.dhcp ? (XRM_TCP_OPT_DHCP | XRM_TCP_OPT_DNS_VIA_DHCP) : 0;
    info.IPOptions = port.ipv4Enabled ? XRM_IP_OPT_IPV4_ENABLE : 0;
    info.MaxRxDataSegmentLen = 128;
    // iSCSI does not allow the first burst to exceed the maximum burst. 128 against the 512 set
    // below keeps that rule, so the two have to be changed with each other in mind.
    info.firstBurstSize = 128;
    info.DefaultTime2Wait = 2;
    info.DefaultTime2Retain = 0;
    info.maxOutstandingR2T = 1;
    info.keepAliveTimeout = 30;
    // 3260 is the registered iSCSI port, used for both address families.
    info.portNumber = 3260;
    info.IPv6PortNumber = 3260;
    info.maxBurstSize = 512;
    info.taskMngmntTimeout = 10;
    info.IPv4TTL = 64;

    image.EthernetMTU = 1500;
    image.HeartBeat = 10;
    image.Instance = static_cast<uint8_t>(port.instance);
    image.EphemeralPortMin = 49152;
    image.EphemeralPortMax = 65535;
    image.AbortTimer = 8;
    putIPv4(image.IPv4iSNSServerIPAddr, 0);
    // Typed zeros replace the untyped ones from the initialisation, so each unset IPv6 address is
    // already marked as IPv6.
    putIPv6Zero(image.IPv6Address0);
    putIPv6Zero(image.IPv6Address1);
    putIPv6Zero(image.IPv6DefaultRouterIPAddr);
    putIPv6Zero(image.IPv6iSNSServerIPAddr);
    image.IPv6HopLimit = 64;
    // Modified EUI-64 interface identifier from the MAC address.
    const auto &mac = port.mac;
    // The MAC address is split in the middle by FF FE and its universal/local bit is flipped:
    // 00:11:22:33:44:55 becomes 02 11 22 FF FE 33 44 55.
    const uint8_t id[8] = {static_cast<uint8_t>(mac[0] ^ 0x02), mac[1], mac[2], 0xFF, 0xFE,
                           mac[3], mac[4], mac[5]};
    std::memcpy(image.IPv6InterfaceID, id, sizeof id);
    image.IPv6NDReachableTimeMSec = 30000;
    image.IPv6NDRetransTimerMSec = 1000;
    image.IPv6NDStaleTimeoutMSec = 120000;
    image.IPv6DadCount = 1;
    return image;
}

// Offers all speeds the adapter has and leaves the choice to negotiation; activeLinkBits then
// settles on the highest of them.
uint16_t factoryLinkWord(const AdapterDesc &adapter) {
    return static_cast<uint16_t>(XRM_LINK_AUTO_NEGOTIATE | XRM_LINK_FLOW_CONTROL |
                                 XRM_LINK_FULL_DUPLEX | adapter.caps.speedBits);
}

HBALEVELPARAMS factoryHbaLevel(const AdapterDesc &adapter) {
    HBALEVELPARAMS params{};
    params.TCPMaxWindowSize = 32768;
    params.FragReassTimeout = adapter.caps.fragReassTimeout ? 120 : 0;
    return params;
}

// The discovery service starts without a server address, at its registered port 3205. The support
// flag is stored the other way round from the capability: 1 means the adapter cannot do it.
XRM_ISNS_CONFIG factoryIsns(const AdapterDesc &adapter, const PortDesc &port) {
    XRM_ISNS_CONFIG config{};
    config.iSNSNotSupported = adapter.caps.isns ? 0 : 1;
    putText(config.initiatorName, port.iscsiName);
    putIPv4(config.ipAddr, 0);
    config.PortNumber = 3205;
    config.StatusFlags = adapter.caps.acb ? XRM_ISNS_NO_RESET_NEEDED : 0;
    return config;
}

BOOTCODEDATA factoryBootcode(const AdapterDesc &adapter) {
    BOOTCODEDATA boot{};
    // Boot code present and disabled: mode 0; the first-generation chip
    // also carries its "disabled" bit.
    boot.Flags = adapter.family == XRM_FAMILY_7300 ? 0x0002 : 0x0000;
    boot.MajorVer = adapter.bootCode.major;
    boot.MinorVer = adapter.bootCode.minor;
    putText(boot.VersionString, adapter.bootCode.versionText);
    boot.BootcodeValid = adapter.bootCode.kind;
    boot.BootEnable = 0;
    return boot;
}

BOOTCODEDHCPDATA factoryBootcodeDhcp() { return BOOTCODEDHCPDATA{}; }

void factoryAlias(const AdapterDesc &adapter, char (&alias)[65]) { putText(alias, adapter.alias); }

AdapterImages factoryImages(const AdapterDesc &adapter) {
    AdapterImages images{};
    putText(images.firmware, adapter.firmwareVersion);
    putText(images.optionRom, adapter.optionRomVersion);
    return images;
}

FirmwareFault factoryFirmwareFault(const AdapterDesc &adapter) {
    FirmwareFault fault{};
    // A longer text is cut to the field. The length is stored beside it because a text that fills
    // the field has no ending zero, so readers must go by the length.
    const size_t n = std::min(adapter.firmwareFault.size(), sizeof fault.text);
    std::memcpy(fault.text, adapter.firmwareFault.data(), n);
    fault.length = static_cast<uint32_t>(n);
    return fault;
}

// Produces the records a store starts with. Settings appear under a flash key, which a reset
// reads, and mostly also under a running key, which shows what is in force now.
std::vector<InitialRecord> factoryRecords(const HostDescription &host) {
    std::vector<InitialRecord> records;
    for (const PortDesc &port : host.ports) {
        const AdapterDesc &adapter = host.adapterOf(port);
        // Port records are keyed by the port's instance number, while the adapter records in the
        // second loop are keyed by the adapter's index. The record kind keeps equal numbers apart.
        const uint32_t owner = port.instance;
        const INITFW flash = factoryInitFW(host, port);
        const PortRuntime runtime = freshRuntime(0);
        const uint16_t link = factoryLinkWord(adapter);
        const HBALEVELPARAMS level = factoryHbaLevel(adapter);
        const XRM_ISNS_CONFIG isns = factoryIsns(adapter, port);
        records.push_back({flashKey(kinds::InitFW, owner), bytesOf(flash)});
        // The running image is not a plain copy of the flash: it passes through runningImage, so
        // the address states and a DHCP lease are right before any reset has happened.
        records.push_back(
            {runningKey(kinds::InitFW, owner), bytesOf(runningImage(flash, port, adapter, runtime))});
        records.push_back({flashKey(kinds::Link, owner), bytesOf(link)});
        records.push_back({runningKey(kinds::Link, owner), bytesOf(link)});
        records.push_back({flashKey(kinds::HbaLevel, owner), bytesOf(level)});
        records.push_back({runningKey(kinds::HbaLevel, owner), bytesOf(level)});
        records.push_back({flashKey(kinds::Isns, owner), bytesOf(isns)});
        records.push_back({runningKey(kinds::Isns, owner), bytesOf(isns)});
        // Boot code, its DHCP data and the firmware fault get a flash record and no running one.
        records.push_back({flashKey(kinds::Bootcode, owner), bytesOf(factoryBootcode(adapter))});
        records.push_back({flashKey(kinds::BootcodeDhcp, owner), bytesOf(factoryBootcodeDhcp())});
        records.push_back({flashKey(kinds::FirmwareFault, owner), bytesOf(factoryFirmwareFault(adapter))});
        // Boot time, traffic counts and the connection log describe the present run, so they exist
        // as running records only.
        records.push_back({runningKey(kinds::PortState, owner), bytesOf(runtime)});
        records.push_back({runningKey(kinds::PortTraffic, owner), bytesOf(PortTraffic{})});
        records.push_back({runningKey(kinds::ConnectionLog, owner), bytesOf(ConnectionLog{})});
        DdbTableState table{};
        // Pushed before the flags below are set. bytesOf has taken a copy by then, so the running
        // table stays all zero while the flash table carries the flags.
        records.push_back({runningKey(kinds::DdbTable, owner), bytesOf(table)});
        table.chapOldLayout = port.chapOldLayout ? 1 : 0;
        table.noGenerations = 1;
        table.noChapEntries = 1;
        records.push_back({flashKey(kinds::DdbTable, owner), bytesOf(table)});
    }
    for (const AdapterDesc &adapter : host.adapters) {
        char alias[65];
        factoryAlias(adapter, alias);
        // The full 65 bytes are stored, not just the text, so the record has the same size for any
        // alias.
        records.push_back({flashKey(kinds::Alias, adapter.index),
                           std::vector<uint8_t>(alias, alias + sizeof alias)});
        const AdapterImages images = factoryImages(adapter);
        records.push_back({flashKey(kinds::AdapterImages, adapter.index), bytesOf(images)});
        // Flash and running images start out equal. They differ after a new image is flashed,
        // until resetAdapter copies the flash record over.
        records.push_back({runningKey(kinds::AdapterImages, adapter.index), bytesOf(images)});
    }
    return records;
}

// Derives the image in force from the settings, the port's description and its runtime state. It
// stores nothing itself; the callers write the result.
INITFW runningImage(const INITFW &flash, const PortDesc &port, const AdapterDesc &adapter,
                    const PortRuntime &runtime) {
    INITFW image = flash;
    image.Instance = static_cast<uint8_t>(port.instance);
    // The states are cleared first and then set again where earned, so a state left over in the
    // input cannot survive.
    image.IPv4AddrState = XRM_ADDR_STATE_UNCONFIGURED;
    image.IPv6LinkLocalAddrState = XRM_ADDR_STATE_UNCONFIGURED;
    image.IPv6Address0State = XRM_ADDR_STATE_UNCONFIGURED;
    image.IPv6Address1State = XRM_ADDR_STATE_UNCONFIGURED;
    image.IPv6DefaultRouterState = 0;
    // With the address taken down, the settings and addresses stay readable, but none is marked as
    // valid.
    if (runtime.addressDown) return image;
    if (ipv4Enabled(image)) {
        if (dhcpOn(image)) {
            // The lease the DHCP server answers at once; without an answer
            // (no server, or no link to reach it) the address stays
            // unassigned and the port keeps acquiring: whoever waits for it
            // waits through its own sleeper, the adapter never sleeps.
            const DhcpLease lease = port.linkUp ? port.lease : DhcpLease{};
            // Without a lease these calls write zeros, so an old static address from the flash
            // does not show while DHCP is still acquiring.
            putIPv4(image.IPAddr, lease.address);
            putIPv4(image.SubnetMask, lease.subnetMask);
            putIPv4(image.Gateway, lease.gateway);
            image.IPv4AddrState =
                lease.address != 0 ? XRM_ADDR_STATE_VALID : XRM_ADDR_STATE_ACQUIRING;
        } else if (!isZero(image.IPAddr)) {
            // A static address is valid as soon as it is set, whether the link is up or not. An
            // all-zero one stays unconfigured.
            image.IPv4AddrState = XRM_ADDR_STATE_VALID;
        }
    }
    if (adapter.caps.ipv6 && ipv6Enabled(image)) {
        // The link-local address needs no setting, so it is valid once IPv6 is on. The two
        // routable addresses and the router must also be non-zero.
        image.IPv6LinkLocalAddrState = XRM_ADDR_STATE_VALID;
        if (!isZero(image.IPv6Address0)) image.IPv6Address0State = XRM_ADDR_STATE_VALID;
        if (!isZero(image.IPv6Address1)) image.IPv6Address1State = XRM_ADDR_STATE_VALID;
        // The router state is a plain 1 or 0, not one of the address-state values used above.
        if (!isZero(image.IPv6DefaultRouterIPAddr)) image.IPv6DefaultRouterState = 1;
    }
    return image;
}

// What a reader of the flash image gets: the settings as stored, with the state fields taken from
// the running image, since the flash does not track them.
INITFW reportedImage(const INITFW &flash, const INITFW &running) {
    INITFW image = flash;
    image.Instance = running.Instance;
    image.IPv4AddrState = running.IPv4AddrState;
    image.IPv6LinkLocalAddrState = running.IPv6LinkLocalAddrState;
    image.IPv6Address0State = running.IPv6Address0State;
    image.IPv6Address1State = running.IPv6Address1State;
    image.IPv6DefaultRouterState = running.IPv6DefaultRouterState;
    // The leased address is shown when both images use DHCP. If DHCP was just switched on and no
    // reset has followed, the running image still holds the old static address, and passing that
    // off as a lease would be wrong.
    if (dhcpOn(flash) && dhcpOn(running) && ipv4Enabled(flash) && ipv4Enabled(running)) {
        image.IPAddr = running.IPAddr;
        image.SubnetMask = running.SubnetMask;
        image.Gateway = running.Gateway;
    }
    return image;
}

// Works out the link in force from the configured word. A port without link reports no bits at
// all, not even flow control.
uint16_t activeLinkBits(uint16_t configured, const AdapterDesc &adapter, const PortDesc &port) {
    if (!port.linkUp) return 0;
    const uint16_t flow = configured & XRM_LINK_FLOW_CONTROL;
    const uint16_t speeds = adapter.caps.speedBits;
    if (configured & XRM_LINK_AUTO_NEGOTIATE) {
        // Under negotiation the configured speed bits do not matter: the adapter's highest speed
        // is taken, always in full duplex.
        return static_cast<uint16_t>(flow | XRM_LINK_FULL_DUPLEX | highestBit(speeds));
    }
    // A forced speed counts only if the adapter has it, and the highest bit wins when several are
    // set. If nothing is left, the next line falls back to the adapter's own highest speed instead
    // of reporting none.
    uint16_t speed = highestBit(static_cast<uint16_t>(configured & speeds & XRM_LINK_SPEED_MASK));
    if (speed == 0) speed = highestBit(speeds);
    // Half duplex needs its bit set and the full-duplex bit clear. With both bits or neither, the
    // result is full duplex.
    const uint16_t duplex =
        (configured & XRM_LINK_FULL_DUPLEX) || !(configured & XRM_LINK_HALF_DUPLEX)
            ? XRM_LINK_FULL_DUPLEX
            : XRM_LINK_HALF_DUPLEX;
    return static_cast<uint16_t>(flow | duplex | speed);
}

// Checks the static IPv4 settings and stops at the first problem, which it describes in why. When
// the image is usable, why is left as it was.
bool imageIsUsable(const INITFW &image, std::string &why) {
    // Without static IPv4 settings there is nothing to check here: IPv4 may be off, the address
    // may come from a lease, or the field may hold an IPv6 address.
    if (!ipv4Enabled(image) || dhcpOn(image) || image.IPAddr.Type == XRMGT_IPV6_TYPE) return true;
    const uint32_t address = getIPv4(image.IPAddr);
    if (address == 0) return true;  // no IPv4 address: the port runs on IPv6 or not at all
    if (!usableIPv4(address)) {
        why = ipv4Text(address) + " cannot be a port address";
        return false;
    }
    const uint32_t mask = getIPv4(image.SubnetMask);
    if (!contiguousMask(mask)) {
        why = "subnet mask " + ipv4Text(mask) + " is not contiguous";
        return false;
    }
    // A zero mask gives no subnet to check, and masks of 31 and 32 bits have no separate network
    // and broadcast addresses, so these are left out.
    if (mask != 0 && mask < 0xFFFFFFFEu) {
        const uint32_t host = address & ~mask;
        if (host == 0 || host == ~mask) {
            why = ipv4Text(address) + " is the network or broadcast address of its subnet";
            return false;
        }
    }
    const uint32_t gateway = getIPv4(image.Gateway);
    // A gateway of zero is accepted as not set. Any other gateway has to pass the same first-octet
    // test as the port's address.
    if (gateway != 0 && !usableIPv4(gateway)) {
        why = "gateway " + ipv4Text(gateway) + " cannot be a router address";
        return false;
    }
    return true;
}

// Overrides what the writer put into the fields the adapter owns. These are the same six that
// reportedImage takes from the running image, so a new state field has to be added in both places
// and in runningImage.
void keepAdapterOwnedFields(const INITFW &current, INITFW &written) {
    written.Instance = current.Instance;
    written.IPv4AddrState = current.IPv4AddrState;
    written.IPv6LinkLocalAddrState = current.IPv6LinkLocalAddrState;
    written.IPv6Address0State = current.IPv6Address0State;
    written.IPv6Address1State = current.IPv6Address1State;
    written.IPv6DefaultRouterState = current.IPv6DefaultRouterState;
}

XRMGT_STATUS resetAdapter(Device &device) {
    // The images flashed since the last reset start running.
    AdapterImages images{};
    XRMGT_STATUS started = device.store.get(flashKey(kinds::AdapterImages, device.adapter.index), images);
    if (started == XRMGT_NONE) {
        started = device.store.put(runningKey(kinds::AdapterImages, device.adapter.index), images);
    }
    // Stops before any port is touched when the image records cannot be read or written.
    if (started != XRMGT_NONE) return started;
    // The list holds instance numbers, which also index host.ports. All ports of the adapter
    // restart, not just the one the device was opened for.
    for (uint32_t instance : device.adapter.ports) {
        const PortDesc &port = device.host.ports[instance];
        FlashStore &store = device.store;
        INITFW flash{};
        uint16_t link = 0;
        HBALEVELPARAMS level{};
        XRM_ISNS_CONFIG isns{};
        PortRuntime runtime{};
        // Each step runs when the one before succeeded, so status keeps the first error. All of a
        // port's reads come before its writes: if one fails, that port's running records are still
        // as they were.
        XRMGT_STATUS status = store.get(flashKey(kinds::InitFW, instance), flash);
        if (status == XRMGT_NONE) status = store.get(flashKey(kinds::Link, instance), link);
        if (status == XRMGT_NONE) status = store.get(flashKey(kinds::HbaLevel, instance), level);
        if (status == XRMGT_NONE) status = store.get(flashKey(kinds::Isns, instance), isns);
        if (status == XRMGT_NONE) status = store.get(runningKey(kinds::PortState, instance), runtime);
        if (status != XRMGT_NONE) return status;
        // The old state is read for its reset count alone. The rest starts anew, which gives a new
        // boot time and lifts an addressDown set by changeRunningImage.
        runtime = freshRuntime(runtime.resetCount + 1);
        // Built from the flash image, so pending settings take effect here and changes made only
        // to the running image are dropped.
        const INITFW running = runningImage(flash, port, device.adapter, runtime);
        status = store.put(runningKey(kinds::InitFW, instance), running);
        if (status == XRMGT_NONE) status = store.put(runningKey(kinds::Link, instance), link);
        if (status == XRMGT_NONE) status = store.put(runningKey(kinds::HbaLevel, instance), level);
        if (status == XRMGT_NONE) status = store.put(runningKey(kinds::Isns, instance), isns);
        if (status == XRMGT_NONE) status = store.put(runningKey(kinds::PortState, instance), runtime);
        // The restarted firmware counts afresh and its log starts empty.
        if (status == XRMGT_NONE) status = store.put(runningKey(kinds::PortTraffic, instance), PortTraffic{});
        if (status == XRMGT_NONE) {
            status = store.put(runningKey(kinds::ConnectionLog, instance), ConnectionLog{});
        }
        if (status == XRMGT_NONE) status = rebuildRunningDdbs(store, instance);
        if (status != XRMGT_NONE) return status;
    }
    return XRMGT_NONE;
}

// Alters the running image alone. The flash stays as it is, so the next reset undoes the change.
XRMGT_STATUS changeRunningImage(Device &device, const std::function<void(INITFW &)> &change,
                                bool addressDown) {
    FlashStore &store = device.store;
    INITFW running{};
    PortRuntime runtime{};
    XRMGT_STATUS status = store.get(runningKey(kinds::InitFW, device.instance), running);
    if (status == XRMGT_NONE) {
        status = store.get(runningKey(kinds::PortState, device.instance), runtime);
    }
    if (status != XRMGT_NONE) return status;
    change(running);
    // Must be set before runningImage is called, since that function reads it to decide whether
    // any address may be valid.
    runtime.addressDown = addressDown ? 1 : 0;
    // The changed running image takes the place of the flash image as input, so the states are
    // worked out again from the new settings. Under DHCP this also puts the lease's addresses back
    // over any the change wrote.
    running = runningImage(running, device.port, device.adapter, runtime);
    status = store.put(runningKey(kinds::InitFW, device.instance), running);
    if (status == XRMGT_NONE) {
        status = store.put(runningKey(kinds::PortState, device.instance), runtime);
    }
    return status;
}

namespace {

// The address the port answers on: its IPv4 address when valid, else its
// first IPv6 address when valid, else none.
XRMGT_IP_ADDR activeAddress(const INITFW &running) {
    // Starts as all zeros, which is what the caller gets when neither address is valid. The
    // link-local address and the second IPv6 address are not considered.
    XRMGT_IP_ADDR address{};
    if (running.IPv4AddrState == XRM_ADDR_STATE_VALID) {
        address = running.IPAddr;
        // The type is set from the branch taken, whatever the stored field says, so a reader can
        // rely on it to tell the two families apart.
        address.Type = XRMGT_IPV4_TYPE;
    } else if (running.IPv6Address0State == XRM_ADDR_STATE_VALID) {
        address = running.IPv6Address0;
        address.Type = XRMGT_IPV6_TYPE;
    }
    address.Reserved = 0;
    return address;
}

// The two running records from which a port's reported state is worked out, kept together so that
// they are read together.
struct RunningView {
    INITFW image{};
    uint16_t link = 0;
};

XRMGT_STATUS readRunning(Device &device, RunningView &view) {
    // Both reads share one transaction, so the image and the link word belong to the same moment
    // and not to either side of a reset.
    return device.store.transaction(false, [&]() -> XRMGT_STATUS {
        XRMGT_STATUS status = device.store.get(runningKey(kinds::InitFW, device.instance), view.image);
        if (status == XRMGT_NONE) {
            status = device.store.get(runningKey(kinds::Link, device.instance), view.link);
        }
        return status;
    });
}

// Works from the view and the port's description without reading the store, so readPortal and
// readFirmwareState report the same state for the same view.
XRMGT_FW_STATE stateOf(Device &device, const RunningView &view) {
    XRMGT_FW_STATE state{};
    const bool dhcp = ipv4Enabled(view.image) && dhcpOn(view.image);
    const bool valid = view.image.IPv4AddrState == XRM_ADDR_STATE_VALID;
    // Three cases follow. DHCP without a lease gives State 0x0008 and just the enabled bit; DHCP
    // with a lease gives State 0 and both bits, enabled and done; a static port gives zero in both
    // fields.
    state.State = dhcp && !valid ? 0x0008 : 0;  // DHCP still in progress
    state.dhcpState = dhcp ? static_cast<uint16_t>(XRM_DHCP_STATE_ENABLED |
                                                   (valid ? XRM_DHCP_STATE_DONE : 0))
                           : 0;
    // A missing link shows here and in the link bits below, but it does not change State.
    state.linkStatus = device.port.linkUp ? XRM_LINK_STATUS_UP : 0;
    state.flowControlDuplexLinkSpeed = activeLinkBits(view.link, device.adapter, device.port);
    return state;
}

}  // namespace

// Reads the versions that are running. A newly flashed image does not appear here until a reset
// has copied its record.
XRMGT_STATUS readRunningImages(Device &device, AdapterImages &images) {
    const XRMGT_STATUS status =
        device.store.get(runningKey(kinds::AdapterImages, device.adapter.index), images);
    // Terminated whatever the store holds.
    images.firmware[sizeof images.firmware - 1] = '\0';
    images.optionRom[sizeof images.optionRom - 1] = '\0';
    return status;
}

XRMGT_STATUS readPortal(Device &device, HBAISCSIPORTAL &portal) {
    RunningView view;
    AdapterImages images{};
    XRMGT_STATUS status = readRunning(device, view);
    if (status == XRMGT_NONE) status = readRunningImages(device, images);
    // The caller's portal is cleared and filled after this point, so on failure it still holds
    // what it held before.
    if (status != XRMGT_NONE) return status;
    const AdapterDesc &adapter = device.adapter;
    const XRMGT_FW_STATE state = stateOf(device, view);
    std::memset(&portal, 0, sizeof portal);
    portal.IPAddr = activeAddress(view.image);
    putText(portal.SerialNum, adapter.serial);
    std::memcpy(portal.MacAddr, device.port.mac.data(), sizeof portal.MacAddr);
    putText(portal.Manufacturer, adapter.manufacturer);
    putText(portal.Model, adapter.boardType);
    putText(portal.DriverVersion, adapter.driverVersion);
    // The versions come from the running images, not from the adapter's description, so a flashed
    // update shows after its reset. The whole field is copied, including the ending zero that
    // readRunningImages guarantees.
    std::memcpy(portal.FWVersion, images.firmware, sizeof images.firmware);
    std::memcpy(portal.OptRomVersion, images.optionRom, sizeof images.optionRom);
    portal.State = state.State;
    portal.Type = adapter.mediaType;
    // Four characters without an ending zero, so readers must limit the length themselves. 3720 is
    // the number of the iSCSI standard's RFC.
    std::memcpy(portal.iscsiVersion, "3720", 4);
    portal.dhcpState = state.dhcpState;
    portal.linkStatus = state.linkStatus;
    portal.flowControlDuplexLinkSpeed = state.flowControlDuplexLinkSpeed;
    return XRMGT_NONE;
}

XRMGT_STATUS readNode(Device &device, HBAISCSINODE &node) {
    RunningView view;
    const XRMGT_STATUS status = readRunning(device, view);
    if (status != XRMGT_NONE) return status;
    const AdapterDesc &adapter = device.adapter;
    std::memset(&node, 0, sizeof node);
    putText(node.DeviceName,
            adapter.boardName + " port " + std::to_string(device.port.physicalPort + 1));
    node.PortNumber = device.port.physicalPort;
    node.PhysicalPortNumber = device.port.physicalPort;
    // The adapter's port list supplies this count and the number of iSCSI functions below, so the
    // two are equal.
    node.PhysicalPortCount = static_cast<uint16_t>(adapter.ports.size());
    node.PciFunctionNumber = device.port.pciFunction;
    node.NumIscsiPciFuncs = static_cast<uint16_t>(adapter.ports.size());
    node.NodeInfoISCSI.IPAddr = activeAddress(view.image);
    // The name comes from the running image, so a new name in the flash shows here after a reset.
    // The line below makes sure that the node's field ends in a zero.
    std::memcpy(node.NodeInfoISCSI.iSCSIName, view.image.iSCSIName, sizeof view.image.iSCSIName);
    node.NodeInfoISCSI.iSCSIName[sizeof node.NodeInfoISCSI.iSCSIName - 1] = '\0';
    std::memcpy(node.NodeInfoISCSI.Alias, view.image.Alias, sizeof view.image.Alias);
    node.NodeInfoISCSI.PortalCount = 1;
    return XRMGT_NONE;
}

XRMGT_STATUS readFirmwareState(Device &device, XRMGT_FW_STATE &state) {
    RunningView view;
    const XRMGT_STATUS status = readRunning(device, view);
    // On failure the caller's state is left as it was, so the status has to be checked before the
    // state is used.
    if (status == XRMGT_NONE) state = stateOf(device, view);
    return status;
}

}  // namespace xrm
