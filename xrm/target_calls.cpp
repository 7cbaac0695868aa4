// Targets: the default device-database entry for a new target, and the
// targets the port's iSNS server reports: asked of the server that the
// port's iSNS settings name, else the host description's list (fixture
// hosts without a server).
#include <cstring>
#include <optional>
#include <string>

#include "adapter_model.h"
#include "call_guard.h"
#include "isns_client.h"
#include "library.h"

using xrm::Device;
using xrm::putText;

namespace {

// The port's default entry: the session block of the running image, the
// port's own ISID, no address, no name.
DEVICEENTRYISCSI defaultEntry(const INITFW &running, const xrm::PortDesc &port, bool ipv6) {
    DEVICEENTRYISCSI entry{};
    entry.Options = static_cast<uint16_t>(XRM_DDB_OPT_TARGET | (ipv6 ? XRM_DDB_OPT_IPV6 : 0));
    // OUI format (type bits 00) with the maker's OUI; the qualifier bits of
    // byte 3 stay clear, so every qualifier value is free to the caller.
    const uint8_t isid[6] = {0x00, static_cast<uint8_t>(XRM_VENDOR_ID >> 8),
                             static_cast<uint8_t>(XRM_VENDOR_ID & 0xFF), 0x00, 0x00,
                             static_cast<uint8_t>(port.instance + 1)};
    std::memcpy(entry.InitiatorSessID, isid, sizeof isid);
    entry.DeviceInfo = running.DeviceInfo;
    std::memset(entry.DeviceInfo.targetAddr, 0, sizeof entry.DeviceInfo.targetAddr);
    entry.DeviceInfo.portNumber = XRM_ISCSI_DEFAULT_PORT;
    entry.DeviceInfo.IPv6PortNumber = XRM_ISCSI_DEFAULT_PORT;
    entry.EntryInfo.IPAddr.Type = ipv6 ? XRMGT_IPV6_TYPE : XRMGT_IPV4_TYPE;
    entry.DDBLink = XRM_DDB_LINK_NONE;
    return entry;
}

ISNSTARGETENTRY isnsRecord(const xrm::isns::TargetPortal &target) {
    ISNSTARGETENTRY record{};
    record.IPAddr = xrm::isns::canonicalAddress(target.address);
    record.PortNumber = target.port;
    record.PortalGroup = target.portalGroupTag ? (XRM_ISNS_TPGT_VALID | *target.portalGroupTag) : 0;
    putText(record.iSCSIName, target.name);
    putText(record.Alias, target.alias);
    return record;
}

ISNSTARGETENTRY isnsRecord(const xrm::IsnsTargetDesc &target) {
    ISNSTARGETENTRY record{};
    record.IPAddr = target.address;
    record.PortNumber = target.port;
    record.PortalGroup = target.portalGroupValid ? (XRM_ISNS_TPGT_VALID | target.portalGroup) : 0;
    putText(record.iSCSIName, target.iscsiName);
    putText(record.Alias, target.alias);
    return record;
}

// Copies the records into the caller's buffer: at most XRM_ISNS_TARGETS_MAX
// and never more than it holds; XRMGT_BUFFER_TOO_SMALL when more exist.
template <typename Target>
XRMGT_STATUS copyRecords(const std::vector<Target> &targets, ISNSTARGETENTRY *buffer,
                         uint32_t bufferSize, uint32_t *count) {
    size_t room = bufferSize / sizeof(ISNSTARGETENTRY);
    if (room > XRM_ISNS_TARGETS_MAX) room = XRM_ISNS_TARGETS_MAX;
    const size_t n = targets.size() < room ? targets.size() : room;
    for (size_t i = 0; i < n; ++i) buffer[i] = isnsRecord(targets[i]);
    *count = static_cast<uint32_t>(n);
    if (n < targets.size()) return XRMGT_BUFFER_TOO_SMALL;
    return XRMGT_NONE;
}

// Keeps what the server did for the settings read to report.
XRMGT_STATUS recordContact(Device &d, xrm::IsnsContact contact) {
    return d.store.transaction(true, [&]() -> XRMGT_STATUS {
        xrm::PortRuntime runtime{};
        XRMGT_STATUS status =
            d.store.get(xrm::runningKey(xrm::kinds::PortState, d.instance), runtime);
        if (status != XRMGT_NONE || runtime.isnsContact == static_cast<uint8_t>(contact)) {
            return status;
        }
        runtime.isnsContact = static_cast<uint8_t>(contact);
        return d.store.put(xrm::runningKey(xrm::kinds::PortState, d.instance), runtime);
    });
}

}  // namespace

extern "C" XRMGT_STATUS XRGetDefaultDDBEntry(XRMGT_HANDLE device, DEVICEENTRYISCSI *entry,
                                             uint32_t ipv6) {
    return xrm::runDeviceCall("XRGetDefaultDDBEntry", device, [&](Device &d) -> XRMGT_STATUS {
        if (entry == nullptr || ipv6 > 1) return XRMGT_INVALID_PARAMETER;
        INITFW running{};
        const XRMGT_STATUS status =
            d.store.get(xrm::runningKey(xrm::kinds::InitFW, d.instance), running);
        if (status == XRMGT_NONE) *entry = defaultEntry(running, d.port, ipv6 == 1);
        return status;
    });
}

extern "C" XRMGT_STATUS XRGetAlliSNSDiscoveredTargets_V2(XRMGT_HANDLE device, uint32_t *count,
                                                         ISNSTARGETENTRY *buffer,
                                                         uint32_t bufferSize) {
    return xrm::runDeviceCall("XRGetAlliSNSDiscoveredTargets_V2", device, [&](Device &d) -> XRMGT_STATUS {
        if (count == nullptr || (buffer == nullptr && bufferSize != 0)) {
            return XRMGT_INVALID_PARAMETER;
        }
        *count = 0;
        if (!d.adapter.caps.isns) return XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
        XRM_ISNS_CONFIG settings{};
        INITFW image{};
        XRMGT_STATUS status = d.store.get(xrm::flashKey(xrm::kinds::Isns, d.instance), settings);
        if (status == XRMGT_NONE)
            status = d.store.get(xrm::flashKey(xrm::kinds::InitFW, d.instance), image);
        if (status != XRMGT_NONE) return status;
        const std::optional<xrm::isns::Server> server = xrm::isns::serverNamedBy(settings);
        if (!server) return copyRecords(d.port.isnsTargets, buffer, bufferSize, count);
        const xrm::isns::QueryResult answer = xrm::isns::queryTargets(
            *server,
            std::string(image.iSCSIName, strnlen(image.iSCSIName, sizeof image.iSCSIName)));
        status = recordContact(
            d, answer.answered ? xrm::IsnsContact::Answered : xrm::IsnsContact::NotReached);
        if (status != XRMGT_NONE) return status;
        if (!answer.answered) {
            std::string text = "inst " + std::to_string(d.instance);
            text += " iSNS target query failed: " + answer.why;
            xrm::Library::get().trace().event(text, true);
            return XRMGT_DEVICE_NOT_READY;
        }
        return copyRecords(answer.targets, buffer, bufferSize, count);
    });
}
