// The part of a port's running state that no XR record carries: when the
// firmware last started, whether its address block is down, and what the
// port's iSNS server did when it was last asked.
#ifndef XRM_PORT_RUNTIME_H
#define XRM_PORT_RUNTIME_H

#include <cstddef>
#include <cstdint>

namespace xrm {

#pragma pack(push, 1)
struct PortRuntime {
    uint32_t resetCount;   // resets since the state was created
    uint64_t bootSeconds;  // firmware start, seconds since 1970
    uint16_t bootMillis;
    uint8_t addressDown;   // 1 after XRDisableACB until the next apply or reset
    uint8_t isnsContact;   // IsnsContact: the last query of the iSNS server
    uint8_t reserved[16];
};
#pragma pack(pop)

static_assert(sizeof(PortRuntime) == 32, "PortRuntime size");
static_assert(offsetof(PortRuntime, addressDown) == 14, "PortRuntime.addressDown");
static_assert(offsetof(PortRuntime, isnsContact) == 15, "PortRuntime.isnsContact");

// What the iSNS server the port's settings name did when the port last
// asked it for its targets (XRGetAlliSNSDiscoveredTargets_V2). Unknown again
// after a reset and after the settings change; the settings read
// (XRGet_iSNSDiscoveryConfig) reports it and never asks the server itself,
// so that reading a port's settings never waits on the network.
enum class IsnsContact : uint8_t { Unknown = 0, Answered = 1, NotReached = 2 };

}  // namespace xrm

#endif  // XRM_PORT_RUNTIME_H
