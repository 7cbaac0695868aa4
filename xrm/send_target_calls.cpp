// The send-target call: a SendTargets discovery that the host asks for and
// keeps the answer of itself. The adapter stores nothing of it (flash, the
// running table and the CHAP table are only read), unlike a persistent send
// target, which is a nameless device-database entry (device_database.cpp).
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "adapter_model.h"
#include "call_guard.h"
#include "device_database.h"
#include "port_traffic.h"

using xrm::Device;

namespace {

bool allZero(const XRMGT_IP_ADDR &address) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(&address);
    for (size_t i = 0; i < sizeof address; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

// The portal to ask: the address as given (canonical, whatever the caller
// left in the unused bytes) at the well-known port.
std::optional<xrm::Portal> discoveryPortal(const XRMGT_IP_ADDR &address) {
    if (address.Type != XRMGT_IPV4_TYPE && address.Type != XRMGT_IPV6_TYPE) return std::nullopt;
    xrm::Portal portal;
    portal.address.Type = address.Type;
    const size_t used = address.Type == XRMGT_IPV6_TYPE ? 16 : 4;
    std::memcpy(portal.address.IPAddress, address.IPAddress, used);
    portal.port = XRM_ISCSI_DEFAULT_PORT;
    return portal;
}

DISCTARGETENTRY recordOf(const xrm::DiscoveredTarget &target, uint16_t chapIndex, uint32_t bidi) {
    DISCTARGETENTRY record{};
    xrm::putText(record.iSCSIName, target.name);
    record.TargetPortalGroupID = target.portalGroup;
    // The engine's portal records are canonical: unused bytes and the
    // reserved word zero.
    record.IPAddr.Type = target.portal.address.Type;
    const size_t used = target.portal.ipv6() ? 16 : 4;
    std::memcpy(record.IPAddr.IPAddress, target.portal.address.IPAddress, used);
    record.PortNumber = target.portal.port;
    record.CHAPTableIndex = chapIndex;
    record.BidiChap = bidi;
    return record;  // ISID and Flags 0: a login takes the port's default ISID
}

XRMGT_STATUS discover(Device &d, const xrm::Portal &portal, uint16_t chapIndex, uint32_t bidi,
                      std::vector<xrm::DiscoveredTarget> &found) {
    xrm::DiscoveryRequest request;
    request.instance = d.instance;
    request.portal = portal;
    INITFW running{};
    XRMGT_STATUS status = d.store.transaction(false, [&]() -> XRMGT_STATUS {
        const XRMGT_STATUS s =
            d.store.get(xrm::runningKey(xrm::kinds::InitFW, d.instance), running);
        if (s != XRMGT_NONE) return s;
        const std::optional<uint32_t> local =
            chapIndex != 0 ? std::optional<uint32_t>(chapIndex) : std::nullopt;
        return xrm::resolveChapCredentials(d.store, d.adapter, d.instance, local, bidi != 0,
                                           request.chap, request.mutualChap);
    });
    if (status != XRMGT_NONE) return status;
    request.initiatorName = std::string(running.iSCSIName, strnlen(running.iSCSIName,
                                                                    sizeof running.iSCSIName));
    const XRMGT_STATUS discovered = xrm::sessionEngine().discover(request, found);
    status = xrm::countDiscovery(d, d.instance, discovered);
    return status != XRMGT_NONE ? status : discovered;
}

}  // namespace

extern "C" XRMGT_STATUS XRSetSendTarget(XRMGT_HANDLE device, const XRMGT_IP_ADDR *address,
                                        uint16_t chapIndex, uint32_t bidi,
                                        DISCTARGETENTRY *buffer, uint32_t *count) {
    return xrm::runDeviceCall("XRSetSendTarget", device, [&](Device &d) -> XRMGT_STATUS {
        if (!d.adapter.caps.sendTargets) return XRMGT_COMMAND_NOT_SUPPORTED;
        if (address == nullptr) return XRMGT_INVALID_PARAMETER;
        if (allZero(*address)) return XRMGT_NONE;  // the question whether it is offered
        const std::optional<xrm::Portal> portal = discoveryPortal(*address);
        if (!portal || count == nullptr || chapIndex >= xrm::chapTableEntries(d.adapter)) {
            return XRMGT_INVALID_PARAMETER;
        }
        std::vector<xrm::DiscoveredTarget> found;
        const XRMGT_STATUS status = discover(d, *portal, chapIndex, bidi, found);
        if (status != XRMGT_NONE) return status;
        if (found.size() > XRM_SEND_TARGETS_MAX) return XRMGT_DATA_OVERRUN;
        const uint32_t room = buffer != nullptr ? *count : 0;
        if (found.size() > room) {
            *count = static_cast<uint32_t>(found.size());
            return XRMGT_BUFFER_TOO_SMALL;
        }
        for (size_t i = 0; i < found.size(); ++i) buffer[i] = recordOf(found[i], chapIndex, bidi);
        *count = static_cast<uint32_t>(found.size());
        return XRMGT_NONE;
    });
}
