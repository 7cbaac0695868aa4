// Factory defaults: which bits of the two restore masks select which fields
// of the initialize-firmware image.
//
// First mask (every port):
//   0 FWOptions                      13 PrimaryDNS, SecondaryDNS
//   1 addFWOptions                   14 DHCP bits of TCPOptions (0x0380)
//   2 wakeupThreshold, HeartBeat     15 IPOptions
//   3 iSCSI session values: iSCSIOptions, MaxRxDataSegmentLen,
//     firstBurstSize, maxBurstSize, maxOutstandingR2T, DefaultTime2Wait,
//     DefaultTime2Retain             16 TCI (VLAN tag)
//   4 deviceType, exeThrottle, retryCount, retryDelay
//                                    17 EthernetMTU
//   5 IPAddr                         18 TCPMaxWinSizeK7Q
//   6 SubnetMask                     19 AbortTimer, EphemeralPortMin/Max
//   7 TCPOptions but the DHCP bits   20 Alias
//   8 TCP window scale factors       21 portNumber, TargPortalGrp
//   9 keepAliveTimeout               22 SLPDAAddr
//  10 taskMngmntTimeout              23 IPv4TOS, IPv4TTL
//  11 ZIO                            24 IPv4iSNSServerIPAddr
//  12 Gateway                        25 iSCSIName
//                                    26 Reserved1, Version, ACBVersion, targetAddr
// Second mask (ports with ACB):
//   0 IPv6TCPOptions                 10 IPv6TrafficClass
//   1 IPv6 TCP window scales         11 IPv6Options
//   2 IPv6PortNumber                 12 IPv6AddOptions
//   3 IPv6HopLimit                   13 IPv6Address0
//   4 IPv6NDReachableTimeMSec        14 IPv6Address1
//   5 IPv6NDRetransTimerMSec         15 IPv6FlowLabel
//   6 IPv6NDStaleTimeoutMSec         17 IPv6DefaultRouterIPAddr
//   7 IPv6DadCount                   21 IPv6VLANTagControlInfo
//   8 IPv6CacheID                    23 IPv6InterfaceID
//   9 IPv6RouterAdvLinkMTU           24 IPv6iSNSServerIPAddr
// So the firmware, network and name groups of the restore dialogue map onto
// these bits, and the bits not listed select nothing.
#include "factory_defaults.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "adapter_model.h"
#include "device_database.h"

namespace xrm {
namespace {

// Part of an INITFW image given as a byte range, so that restoreField can copy members of
// different types and sizes with the same code. A nonzero bits narrows the copy to some bits of a
// two-byte member.
struct Field {
    size_t offset;
    size_t width;
    uint16_t bits;  // for a u16 field: only these bits (0: the whole field)
};

// The fields that one mask bit restores together. The bit is a position, not a value:
// restoredImage shifts 1 by it, so it must stay within 0 to 31.
struct Group {
    int word;  // 1: first mask, 2: second mask
    int bit;
    std::vector<Field> fields;
};

// Accepts nested members such as DeviceInfo.TCPOptions. The null pointer is never followed,
// because sizeof does not evaluate its operand.
#define XRM_FIELD(name) Field{offsetof(INITFW, name), sizeof(((INITFW *)nullptr)->name), 0}
// The width is fixed at 2 because the masked path of restoreField moves exactly two bytes. The
// mask must not be 0, which would select the whole field.
#define XRM_BITS(name, mask) Field{offsetof(INITFW, name), 2, mask}

// The table is built once, on the first call, and the reference stays valid afterwards. TCPOptions
// stands in two rows whose masks, 0xFC7F and 0x0380, share no bit and together make 0xFFFF, so
// either half can be restored without disturbing the other. A new row should keep its bytes or
// bits apart from the existing ones in the same way.
const std::vector<Group> &groups() {
    static const std::vector<Group> table = {
        {1, 0, {XRM_FIELD(FWOptions)}},
        {1, 1, {XRM_FIELD(addFWOptions)}},
        {1, 2, {XRM_FIELD(wakeupThreshold), XRM_FIELD(HeartBeat)}},
        {1, 3, {XRM_FIELD(DeviceInfo.iSCSIOptions), XRM_FIELD(DeviceInfo.MaxRxDataSegmentLen),
                XRM_FIELD(DeviceInfo.firstBurstSize), XRM_FIELD(DeviceInfo.maxBurstSize),
                XRM_FIELD(DeviceInfo.maxOutstandingR2T), XRM_FIELD(DeviceInfo.DefaultTime2Wait),
                XRM_FIELD(DeviceInfo.DefaultTime2Retain)}},
        {1, 4, {XRM_FIELD(DeviceInfo.deviceType), XRM_FIELD(DeviceInfo.exeThrottle),
                XRM_FIELD(DeviceInfo.retryCount), XRM_FIELD(DeviceInfo.retryDelay)}},
        {1, 5, {XRM_FIELD(IPAddr)}},
        {1, 6, {XRM_FIELD(SubnetMask)}},
        {1, 7, {XRM_BITS(DeviceInfo.TCPOptions, 0xFC7F)}},
        {1, 8, {XRM_FIELD(DeviceInfo.TCPTxWindowScaleFactor),
                XRM_FIELD(DeviceInfo.TCPRxWindowScaleFactor), XRM_FIELD(TCPWindowScaleFactor)}},
        {1, 9, {XRM_FIELD(DeviceInfo.keepAliveTimeout)}},
        {1, 10, {XRM_FIELD(DeviceInfo.taskMngmntTimeout)}},
        {1, 11, {XRM_FIELD(ZIO)}},
        {1, 12, {XRM_FIELD(Gateway)}},
        {1, 13, {XRM_FIELD(PrimaryDNS), XRM_FIELD(SecondaryDNS)}},
        {1, 14, {XRM_BITS(DeviceInfo.TCPOptions, 0x0380)}},
        {1, 15, {XRM_FIELD(DeviceInfo.IPOptions)}},
        {1, 16, {XRM_FIELD(TCI)}},
        {1, 17, {XRM_FIELD(EthernetMTU)}},
        {1, 18, {XRM_FIELD(TCPMaxWinSizeK7Q)}},
        {1, 19, {XRM_FIELD(AbortTimer), XRM_FIELD(EphemeralPortMin), XRM_FIELD(EphemeralPortMax)}},
        {1, 20, {XRM_FIELD(Alias)}},
        {1, 21, {XRM_FIELD(DeviceInfo.portNumber), XRM_FIELD(TargPortalGrp)}},
        {1, 22, {XRM_FIELD(SLPDAAddr)}},
        {1, 23, {XRM_FIELD(DeviceInfo.IPv4TOS), XRM_FIELD(DeviceInfo.IPv4TTL)}},
        {1, 24, {XRM_FIELD(IPv4iSNSServerIPAddr)}},
        {1, 25, {XRM_FIELD(iSCSIName)}},
        {1, 26, {XRM_FIELD(Reserved1), XRM_FIELD(Version), XRM_FIELD(ACBVersion),
                 XRM_FIELD(DeviceInfo.targetAddr)}},
        {2, 0, {XRM_FIELD(DeviceInfo.IPv6TCPOptions)}},
        {2, 1, {XRM_FIELD(DeviceInfo.IPv6TCPTxWindowScale),
                XRM_FIELD(DeviceInfo.IPv6TCPRxWindowScale), XRM_FIELD(IPv6TCPWindowScale)}},
        {2, 2, {XRM_FIELD(DeviceInfo.IPv6PortNumber)}},
        {2, 3, {XRM_FIELD(IPv6HopLimit)}},
        {2, 4, {XRM_FIELD(IPv6NDReachableTimeMSec)}},
        {2, 5, {XRM_FIELD(IPv6NDRetransTimerMSec)}},
        {2, 6, {XRM_FIELD(IPv6NDStaleTimeoutMSec)}},
        {2, 7, {XRM_FIELD(IPv6DadCount)}},
        {2, 8, {XRM_FIELD(IPv6CacheID)}},
        {2, 9, {XRM_FIELD(IPv6RouterAdvLinkMTU)}},
        {2, 10, {XRM_FIELD(DeviceInfo.IPv6TrafficClass)}},
        {2, 11, {XRM_FIELD(DeviceInfo.IPv6Options)}},
        {2, 12, {XRM_FIELD(IPv6AddOptions)}},
        {2, 13, {XRM_FIELD(IPv6Address0)}},
        {2, 14, {XRM_FIELD(IPv6Address1)}},
        {2, 15, {XRM_FIELD(DeviceInfo.IPv6FlowLabel)}},
        {2, 17, {XRM_FIELD(IPv6DefaultRouterIPAddr)}},
        {2, 21, {XRM_FIELD(IPv6VLANTagControlInfo)}},
        {2, 23, {XRM_FIELD(IPv6InterfaceID)}},
        {2, 24, {XRM_FIELD(IPv6iSNSServerIPAddr)}},
    };
    return table;
}

#undef XRM_FIELD
#undef XRM_BITS

// Overwrites one field of image with the factory value and leaves every other byte alone.
void restoreField(const Field &field, const INITFW &factory, INITFW &image) {
    auto *to = reinterpret_cast<unsigned char *>(&image) + field.offset;
    const auto *from = reinterpret_cast<const unsigned char *>(&factory) + field.offset;
    if (field.bits == 0) {
        std::memcpy(to, from, field.width);
        return;
    }
    uint16_t now = 0;
    uint16_t wanted = 0;
    // Copying through locals avoids reading a uint16_t at an address that may not be aligned for
    // one.
    std::memcpy(&now, to, 2);
    std::memcpy(&wanted, from, 2);
    // Keeps the bits outside the mask and takes those inside it from the factory value. With bits
    // 0x0380, now 0x1234 and wanted 0x0180, the kept part is 0x1034 and the result 0x11B4.
    now = static_cast<uint16_t>((now & ~field.bits) | (wanted & field.bits));
    std::memcpy(to, &now, 2);
}

}  // namespace

// Computes the new image without touching the store or its two inputs: it starts from current, and
// what no selected group covers keeps its current value.
INITFW restoredImage(const INITFW &current, const INITFW &factory, uint32_t flags, uint32_t mask,
                     uint32_t mask1, bool withSecondMask) {
    INITFW image = current;
    // Either flag turns on selection by set bits, for both masks alike; whether the second mask
    // counts at all is decided by withSecondMask, not by XRM_RESTORE_ACB_MASKED.
    const bool masked = (flags & (XRM_RESTORE_MASKED | XRM_RESTORE_ACB_MASKED)) != 0;
    const bool allButMasked = (flags & XRM_RESTORE_ALL_BUT_MASKED) != 0;
    // Full masks copy the whole structure, including bytes that no group lists and the loop below
    // would leave as they are. Without a second mask, mask1 is not looked at.
    if (masked && mask == 0xFFFFFFFFu && (!withSecondMask || mask1 == 0xFFFFFFFFu)) {
        image = factory;  // everything
    } else {
        for (const Group &group : groups()) {
            const uint32_t bit = 1u << group.bit;
            bool restore = false;
            if (group.word == 1) {
                // With mask 0x20, the masked form restores only group 5 (IPAddr), while the
                // all-but form restores every first-mask group except that one. With both forms
                // flagged, each first-mask group is restored, since its bit is either set or
                // clear.
                restore = (masked && (mask & bit)) || (allButMasked && !(mask & bit));
            } else if (withSecondMask) {
                // The all-but flag does not reach the second mask: used alone, it leaves the
                // groups of that mask at their current values.
                restore = masked && (mask1 & bit);
            }
            if (!restore) continue;
            for (const Field &field : group.fields) restoreField(field, factory, image);
        }
    }
    // Must come last and on both paths, because the full copy and the single groups can both
    // overwrite fields that have to stay as they are in current.
    keepAdapterOwnedFields(current, image);
    return image;
}

// Applies the selected restores in a fixed order and returns the first failure; writes already
// made are not undone here. The caller must hold a write transaction, which clearDeviceDatabase
// requires.
XRMGT_STATUS restoreFactoryGroups(Device &device, uint32_t flags, uint32_t mask, uint32_t mask1,
                                  bool withSecondMask) {
    FlashStore &store = device.store;
    const uint32_t instance = device.instance;
    const bool imageGroups =
        (flags & (XRM_RESTORE_MASKED | XRM_RESTORE_ACB_MASKED | XRM_RESTORE_ALL_BUT_MASKED)) != 0;
    XRMGT_STATUS status = XRMGT_NONE;
    // Without one of the three image flags the masks have no effect, and the stored image is
    // neither read nor written.
    if (imageGroups) {
        INITFW current{};
        status = store.get(flashKey(kinds::InitFW, instance), current);
        if (status != XRMGT_NONE) return status;
        const INITFW factory = factoryInitFW(device.host, device.port);
        // Only the flash image is replaced; the running image is not changed by this function.
        status = store.put(flashKey(kinds::InitFW, instance),
                           restoredImage(current, factory, flags, mask, mask1, withSecondMask));
        if (status != XRMGT_NONE) return status;
    }
    // This also empties the running table, so the port's sessions must have been ended before the
    // call, for instance with endPortSessions.
    if (flags & XRM_RESTORE_TARGETS) status = clearDeviceDatabase(store, instance);
    // From here on each step runs only while status is still XRMGT_NONE, so a failed step skips
    // the rest and its status is what the caller gets.
    if (status == XRMGT_NONE && (flags & XRM_RESTORE_CHAP)) {
        status = store.eraseAll(kinds::Chap, instance);
    }
    // Four records go back to factory values, one after the other. The first three belong to this
    // port, but the alias is keyed by the adapter's index, so restoring it through one port
    // changes it for every port of that adapter.
    if (status == XRMGT_NONE && (flags & XRM_RESTORE_NVRAM)) {
        char alias[65];
        factoryAlias(device.adapter, alias);
        status = store.put(flashKey(kinds::Isns, instance), factoryIsns(device.adapter, device.port));
        if (status == XRMGT_NONE) {
            status = store.put(flashKey(kinds::HbaLevel, instance), factoryHbaLevel(device.adapter));
        }
        if (status == XRMGT_NONE) {
            status = store.put(flashKey(kinds::Link, instance), factoryLinkWord(device.adapter));
        }
        if (status == XRMGT_NONE) status = store.put(flashKey(kinds::Alias, device.adapter.index), alias);
    }
    return status;
}

}  // namespace xrm
