// The part of a port's running state that no XR record carries: when the
// firmware last started and whether its address block is down.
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
    uint8_t reserved[17];
};
#pragma pack(pop)

static_assert(sizeof(PortRuntime) == 32, "PortRuntime size");
static_assert(offsetof(PortRuntime, addressDown) == 14, "PortRuntime.addressDown");

}  // namespace xrm

#endif  // XRM_PORT_RUNTIME_H
