// The adapter's diagnostic ping (icmp_echo.h does the echo).
#include <string>

#include "call_guard.h"
#include "icmp_echo.h"

using xrm::Device;

namespace {

// Handed to icmpEcho on each call; the request's own fields set the address and size but not the
// wait.
constexpr int kEchoTimeoutMs = 1000;

}  // namespace

extern "C" XRMGT_STATUS XRDiagPing(XRMGT_HANDLE device, const XRMGT_PING_REQUEST *request,
                                   uint32_t /*option*/) {
    return xrm::runDeviceCall("XRDiagPing", device, [&](Device &) -> XRMGT_STATUS {
        if (request == nullptr) return XRMGT_INVALID_PARAMETER;
        // A copy, because the request is const and the type is rewritten below before icmpEcho
        // sees the address.
        XRMGT_IP_ADDR address = request->Addr;
        // The address type as XRMGT_IP_ADDR writes it (0, 1) or as an IP
        // version (4, 6).
        const uint16_t type = address.Type;
        // Both spellings end as the XRMGT_IP_ADDR constant: 4 becomes XRMGT_IPV4_TYPE and 6
        // becomes XRMGT_IPV6_TYPE. Another value, such as 2, is refused before an echo is tried.
        if (type == XRMGT_IPV4_TYPE || type == 4) {
            address.Type = XRMGT_IPV4_TYPE;
        } else if (type == XRMGT_IPV6_TYPE || type == 6) {
            address.Type = XRMGT_IPV6_TYPE;
        } else {
            xrm::noteStatusText(XRMGT_INVALID_PARAMETER,
                                "Ping: address type " + std::to_string(type) + " is neither IPv4 nor IPv6");
            return XRMGT_INVALID_PARAMETER;
        }
        const uint16_t dataSize = request->PacketSize;
        // The limit is inclusive: exactly XRM_PING_MAX_DATA bytes pass, and so does a size of 0.
        if (dataSize > XRM_PING_MAX_DATA) {
            xrm::noteStatusText(XRMGT_INVALID_PARAMETER,
                                "Ping: a packet of " + std::to_string(dataSize) +
                                    " bytes is larger than " + std::to_string(XRM_PING_MAX_DATA));
            return XRMGT_INVALID_PARAMETER;
        }
        std::string why;
        // Each outcome but Replied puts the text from why behind the status it returns, so the
        // caller learns the reason as well as the code.
        switch (xrm::icmpEcho(address, dataSize, kEchoTimeoutMs, why)) {
        case xrm::EchoResult::Replied: return XRMGT_NONE;
        case xrm::EchoResult::Refused:
            xrm::noteStatusText(XRMGT_INVALID_PARAMETER, "Ping: " + why);
            return XRMGT_INVALID_PARAMETER;
        case xrm::EchoResult::NoSocket:
            xrm::noteStatusText(XRMGT_COMMAND_NOT_SUPPORTED, "Ping: " + why);
            return XRMGT_COMMAND_NOT_SUPPORTED;
        // Leaves the switch for the general failure below.
        case xrm::EchoResult::NoReply: break;
        }
        xrm::noteStatusText(XRMGT_FAILED, "Ping: " + why);
        return XRMGT_FAILED;
    });
}
