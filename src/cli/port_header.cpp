/*
 * Fills the record in one pass from the port-table entry: identity and family facts first, then
 * those of the firmware image. A port without firmware settings gets a shared zeroed image in
 * place of its own, so the code below needs no null test for each image field. Flags computed from
 * other flags, such as the pending DHCP address, depend on this order of assignments.
 */
#include "cli/port_header.h"

#include <cstring>

#include "core/core_utils.h"
#include "hba/initfw_image.h"
#include "hba/ipv6_state_text.h"
#include "xrm/xrm_families.h"

namespace {

using core::fixedFieldText;

// The image of a port; a port without firmware settings reads as a cleared one.
const INITFW &imageOf(const hbaEntry_t &entry) {
    // Static because the function returns a reference: a local image would be gone by the time the
    // caller reads it.
    static const INITFW kNoImage{};
    return entry.IFW != nullptr ? entry.IFW->IFW_image : kNoImage;
}

bool isValid(uint8_t state) { return state == hbafw::ADDR_STATE_VALID; }

// The array reference accepts only addresses of exactly IP_ADDR_BYTES, so the copy cannot read
// past a shorter field.
PortHeaderIPv6 ipv6Of(const uint8_t (&address)[IP_ADDR_BYTES], bool automatic, uint8_t state,
                      const hbaEntry_t &entry,
                      int (*stateText)(const hbaEntry_t *, char *, size_t)) {
    PortHeaderIPv6 out{};
    std::memcpy(out.address, address, sizeof out.address);
    // A manually set address is not flagged, whatever its state; only automatic configuration
    // makes the state matter here.
    out.notValidYet = automatic && !isValid(state);
    stateText(&entry, out.stateText, sizeof out.stateText);
    return out;
}

}  // namespace

PortHeader readPortHeader(const hbaEntry_t &entry) {
    PortHeader header{};
    header.hbaNumber = entry.hbaNumber;
    header.portNumber = entry.hbaPort;
    header.portInstance = static_cast<uint32_t>(entry.tableInst);
    header.modelNumber = entry.hbaModel;
    header.model = fixedFieldText(entry.modelName);
    header.driverVersion = fixedFieldText(entry.PortalInfo.DriverVersion);
    // Without adapter-level parameters the alias keeps the empty text that the value-initialized
    // header starts with.
    if (entry.hbaParms != nullptr) header.adapterAlias = fixedFieldText(entry.hbaParms->hbaParms.Alias);

    header.thirdGeneration = entry.hbaModel == XRM_MODEL_7330;
    header.laterFamily = xrm::families::isIPv6GenerationModel(entry.hbaModel);
    header.linkUp = entry.PortalInfo.linkStatus == XRM_LINK_STATUS_UP;

    const INITFW &image = imageOf(entry);
    header.hasImage = entry.IFW != nullptr;
    header.iscsiName = fixedFieldText(image.iSCSIName);
    header.portAlias = fixedFieldText(image.Alias);

    header.ipv4Address = image.IPAddr;
    header.ipv4State = image.IPv4AddrState;
    header.ipv4Valid = isValid(image.IPv4AddrState);
    const bool dhcp = (image.DeviceInfo.TCPOptions & hbafw::TCPO_DHCP) != 0;
    // Reads laterFamily and ipv4Valid from the header itself, so both must be set above. A static
    // address, or one of an earlier family, is not pending even when its state is not Valid.
    header.ipv4DhcpPending = header.laterFamily && dhcp && !header.ipv4Valid;
    header.ipv4Enabled = (image.DeviceInfo.IPOptions & hbafw::IPO_ENABLE_IPV4) != 0;
    header.ipv6Enabled = (image.DeviceInfo.IPv6Options & hbafw::IPV6O_ENABLE_IPV6) != 0;

    const bool linkLocalAuto = (image.IPv6AddOptions & hbafw::IPV6AO_LOC_LINK_AUTO) != 0;
    const bool routableAuto = (image.IPv6AddOptions & hbafw::IPV6AO_ROUTABLE_AUTO) != 0;
    uint8_t linkLocal[IP_ADDR_BYTES] = {};
    buildLLAddress(&image, nullptr, linkLocal);
    header.linkLocal = ipv6Of(linkLocal, linkLocalAuto, image.IPv6LinkLocalAddrState, entry,
                              get_ipv6_ll_state_text);
    header.routable0 = ipv6Of(image.IPv6Address0.IPAddress, routableAuto, image.IPv6Address0State,
                              entry, get_ipv6_addr0_state_text);
    header.routable1 = ipv6Of(image.IPv6Address1.IPAddress, routableAuto, image.IPv6Address1State,
                              entry, get_ipv6_addr1_state_text);
    return header;
}
