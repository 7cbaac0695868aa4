// The ACB record against the initialize-firmware image.
#include "acb_record.h"

#include <cstddef>
#include <cstring>

namespace xrm {
namespace {

// Copies every field the two records share, in the direction given. The
// records are packed, so fields are moved as bytes at their offsets.
void shared(XRMGT_ACB &acb, INITFW &image, bool toImage) {
    // Byte views of both records. Copying by offset avoids forming references or pointers to
    // fields that may be misaligned in a packed record.
    auto *a = reinterpret_cast<unsigned char *>(&acb);
    auto *i = reinterpret_cast<unsigned char *>(&image);
    // Both directions run through the same field list, so a field added below is carried to the
    // image and back without a second list to keep in step.
    auto move = [&](size_t acbOffset, size_t imageOffset, size_t width) {
        if (toImage) std::memcpy(i + imageOffset, a + acbOffset, width);
        else std::memcpy(a + acbOffset, i + imageOffset, width);
    };
// The assertion stops the build when the two fields differ in width, which would otherwise
// overwrite a neighbouring field or leave part of one unset. The null pointer in it is an operand
// of sizeof and is never followed.
#define XRM_MOVE(acbField, imageField)                                              \
    static_assert(sizeof(XRMGT_ACB::acbField) == sizeof(((INITFW *)nullptr)->imageField), \
                  #acbField " width");                                              \
    move(offsetof(XRMGT_ACB, acbField), offsetof(INITFW, imageField), sizeof(XRMGT_ACB::acbField))
    XRM_MOVE(IPv6AddOptions, IPv6AddOptions);
    // The IPv4 address, mask and gateway move as whole fields. The IPv6 addresses are missing from
    // this list and are copied by the two callers, which set their type themselves.
    XRM_MOVE(IPAddr, IPAddr);
    XRM_MOVE(SubnetMask, SubnetMask);
    XRM_MOVE(Gateway, Gateway);
    XRM_MOVE(Alias, Alias);
    // From here to IPv6FlowLabel the fields lie inside the image's DeviceInfo part, while the ACB
    // holds them at its top level.
    XRM_MOVE(iSCSIOptions, DeviceInfo.iSCSIOptions);
    XRM_MOVE(TCPOptions, DeviceInfo.TCPOptions);
    XRM_MOVE(IPv6TCPOptions, DeviceInfo.IPv6TCPOptions);
    XRM_MOVE(IPOptions, DeviceInfo.IPOptions);
    XRM_MOVE(IPv6Options, DeviceInfo.IPv6Options);
    XRM_MOVE(MaxRxDataSegmentLen, DeviceInfo.MaxRxDataSegmentLen);
    XRM_MOVE(firstBurstSize, DeviceInfo.firstBurstSize);
    XRM_MOVE(maxOutstandingR2T, DeviceInfo.maxOutstandingR2T);
    XRM_MOVE(portNumber, DeviceInfo.portNumber);
    XRM_MOVE(IPv6PortNumber, DeviceInfo.IPv6PortNumber);
    XRM_MOVE(maxBurstSize, DeviceInfo.maxBurstSize);
    XRM_MOVE(taskMngmntTimeout, DeviceInfo.taskMngmntTimeout);
    XRM_MOVE(IPv4TOS, DeviceInfo.IPv4TOS);
    XRM_MOVE(IPv4TTL, DeviceInfo.IPv4TTL);
    XRM_MOVE(IPv6TrafficClass, DeviceInfo.IPv6TrafficClass);
    XRM_MOVE(IPv6FlowLabel, DeviceInfo.IPv6FlowLabel);
    XRM_MOVE(TCI, TCI);
    XRM_MOVE(IPv6VLANTagControlInfo, IPv6VLANTagControlInfo);
    XRM_MOVE(TCPWindowScaleFactor, TCPWindowScaleFactor);
    XRM_MOVE(IPv6TCPWindowScale, IPv6TCPWindowScale);
    XRM_MOVE(AbortTimer, AbortTimer);
    XRM_MOVE(IPv6HopLimit, IPv6HopLimit);
    XRM_MOVE(IPv6InterfaceID, IPv6InterfaceID);
    XRM_MOVE(IPv6NDReachableTimeMSec, IPv6NDReachableTimeMSec);
    XRM_MOVE(IPv6NDRetransTimerMSec, IPv6NDRetransTimerMSec);
    XRM_MOVE(IPv6NDStaleTimeoutMSec, IPv6NDStaleTimeoutMSec);
    XRM_MOVE(IPv6DadCount, IPv6DadCount);
    XRM_MOVE(IPv6CacheID, IPv6CacheID);
    XRM_MOVE(IPv6RouterAdvLinkMTU, IPv6RouterAdvLinkMTU);
#undef XRM_MOVE
}

}  // namespace

void acbFromImage(const INITFW &image, XRMGT_ACB &acb) {
    // Clearing comes first because the copies below do not cover the whole record.
    std::memset(&acb, 0, sizeof acb);
    // The shared function takes both records by plain reference because it can write either. The
    // copy lets the caller's image stay const; in this direction only the ACB is written.
    INITFW copy = image;
    shared(acb, copy, false);
    // The ACB's name field sets the length, so a longer name in the image is cut to what fits.
    std::memcpy(acb.iSCSIName, image.iSCSIName, sizeof acb.iSCSIName);
    std::memcpy(acb.IPv6Address0.IPAddress, image.IPv6Address0.IPAddress, 16);
    std::memcpy(acb.IPv6Address1.IPAddress, image.IPv6Address1.IPAddress, 16);
    std::memcpy(acb.IPv6DefaultRouterIPAddr.IPAddress, image.IPv6DefaultRouterIPAddr.IPAddress,
                16);
    // The types are set by hand because only the 16 address bytes were copied and the clearing
    // left them at zero.
    acb.IPv6Address0.Type = acb.IPv6Address1.Type = acb.IPv6DefaultRouterIPAddr.Type =
        XRMGT_IPV6_TYPE;
    // The state bytes travel in this direction only; mergeAcbIntoImage leaves those of the image
    // alone.
    acb.IPv4AddrState = image.IPv4AddrState;
    acb.IPv6LinkLocalAddrState = image.IPv6LinkLocalAddrState;
    acb.IPv6Address0State = image.IPv6Address0State;
    acb.IPv6Address1State = image.IPv6Address1State;
    acb.IPv6DefaultRouterState = image.IPv6DefaultRouterState;
}

// The image must already hold valid settings: fields the ACB does not have, such as EthernetMTU or
// keepAliveTimeout, keep the values they came with.
void mergeAcbIntoImage(const XRMGT_ACB &acb, INITFW &image) {
    XRMGT_ACB copy = acb;
    shared(copy, image, true);
    // The ACB carries the first 224 bytes of the name; the rest of the
    // image's name field is cleared so that no old tail survives.
    std::memset(image.iSCSIName, 0, sizeof image.iSCSIName);
    std::memcpy(image.iSCSIName, acb.iSCSIName, sizeof acb.iSCSIName);
    // Guarantees an ending zero even when the ACB's bytes contain none.
    image.iSCSIName[sizeof image.iSCSIName - 1] = '\0';
    // Whatever type or reserved value the ACB brings, the image gets an IPv6 type and a zero, so a
    // caller who filled in just the address bytes still produces a well-formed entry.
    auto address = [](XRMGT_IP_ADDR &to, const XRMGT_IP_ADDR &from) {
        std::memcpy(to.IPAddress, from.IPAddress, 16);
        to.Type = XRMGT_IPV6_TYPE;
        to.Reserved = 0;
    };
    address(image.IPv6Address0, acb.IPv6Address0);
    address(image.IPv6Address1, acb.IPv6Address1);
    address(image.IPv6DefaultRouterIPAddr, acb.IPv6DefaultRouterIPAddr);
}

}  // namespace xrm
