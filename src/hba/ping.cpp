// Ping from a port (see the header).
#include "hba/ping.h"

#include <cstring>

#include "core/trace.h"
#include "hba/port_table.h"
#include "narl/narl.h"
#include "os/sleep_clock.h"
#include "xrm/xrm.h"

// Fills one request and sends it count times through the port's library handle, tracing a result
// line after each attempt. A failed attempt neither ends the loop nor changes the return value, so
// callers learn of failures only from the trace.
uint32_t HBA_Ping(uint32_t inst, const char *addrText, const uint8_t *addr16, uint16_t addrType,
                  int32_t count, uint16_t packetSize, uint32_t option) {
    APP_TRACE_ENTERING();
    XRMGT_PING_REQUEST request;
    std::memset(&request, 0, sizeof request);
    // The whole address field is copied whatever addrType says, so an IPv4 caller must also supply
    // all 16 bytes.
    if (addr16 != nullptr)
        std::memcpy(request.Addr.IPAddress, addr16, sizeof request.Addr.IPAddress);
    request.Addr.Type = addrType;
    request.PacketSize = packetSize;
    const char *shown = addrText != nullptr ? addrText : "";
    const XRMGT_HANDLE device = HBA_GetDevice(inst);
    for (int32_t attempt = 1; attempt <= count; ++attempt) {
        // Waiting before every attempt but the first means three attempts pause twice, 1000 ms in
        // total.
        if (attempt > 1) OSSSleep(HBA_PING_INTERVAL_MS);
        const XRMGT_STATUS rc = XRDiagPing(device, &request, option);
        if (rc == XRMGT_NONE) {
            APP_TRACE(TRACE_RESULT, "Ping to %s successful (%d of %d).\n", shown, attempt, count);
        } else {
            APP_TRACE(TRACE_DETAIL, "inst %d XRDiagPing return code = 0x%x\n",
                      static_cast<int>(inst), rc);
            APP_TRACE(TRACE_RESULT, "Ping to %s failed (%d of %d).\n", shown, attempt, count);
        }
    }
    return NARL_STATUS_SUCCESS;
}
