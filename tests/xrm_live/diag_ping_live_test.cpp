// The diagnostic ping sends a real ICMP echo: loopback addresses answer, and
// addresses that reach no single host are refused before anything is sent.
// Only 127.0.0.1 and another 127.0.0.N are ever pinged.
#include <string>

#include "xrm/xrm_test_support.h"

namespace {

using xrmtest::XrmTest;

XRMGT_PING_REQUEST ipv4Request(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t type = XRMGT_IPV4_TYPE) {
    XRMGT_PING_REQUEST request{};
    xrmtest::setIp(request.Addr, a, b, c, d);
    request.Addr.Type = type;
    request.PacketSize = 56;
    return request;
}

XRMGT_PING_REQUEST ipv6Request(uint8_t first, uint8_t last) {
    XRMGT_PING_REQUEST request{};
    request.Addr.IPAddress[0] = first;
    request.Addr.IPAddress[15] = last;
    request.Addr.Type = XRMGT_IPV6_TYPE;
    request.PacketSize = 32;
    return request;
}

class DiagPingTest : public XrmTest {
protected:
    // The status of one ping; skips the test where the host lets this user
    // open no ICMP socket at all.
    XRMGT_STATUS ping(const XRMGT_PING_REQUEST &request) {
        const XRMGT_STATUS status = XRDiagPing(open(0), &request, 0);
        if (status == XRMGT_COMMAND_NOT_SUPPORTED) {
            skipped_ = XRGetErrorStringiSCSI(status);
        }
        return status;
    }
    std::string skipped_;
};

TEST_F(DiagPingTest, LoopbackAddressesAnswer) {
    struct Case {
        const char *name;
        XRMGT_PING_REQUEST request;
    };
    XRMGT_PING_REQUEST big = ipv4Request(127, 0, 0, 1);
    big.PacketSize = XRM_PING_MAX_DATA;
    const Case cases[] = {
        {"127.0.0.1", ipv4Request(127, 0, 0, 1)},
        {"127.0.0.1 typed as IP version 4", ipv4Request(127, 0, 0, 1, 4)},
        {"127.0.0.61", ipv4Request(127, 0, 0, 61)},
        {"127.0.0.1 with the largest packet", big},
    };
    for (const Case &c : cases) {
        const XRMGT_STATUS status = ping(c.request);
        if (!skipped_.empty()) GTEST_SKIP() << skipped_;
        EXPECT_EQ(status, XRMGT_NONE) << c.name << ": " << xrmtest::statusAndText(status);
    }
}

TEST_F(DiagPingTest, AddressesOfNoSingleHostAreRefusedUnsent) {
    XRMGT_PING_REQUEST oversized = ipv4Request(127, 0, 0, 1);
    oversized.PacketSize = XRM_PING_MAX_DATA + 1;
    struct Case {
        const char *name;
        XRMGT_PING_REQUEST request;
    };
    const Case cases[] = {
        {"0.0.0.0", ipv4Request(0, 0, 0, 0)},
        {"255.255.255.255", ipv4Request(255, 255, 255, 255)},
        {"multicast 224.0.0.1", ipv4Request(224, 0, 0, 1)},
        {"multicast 239.255.255.250", ipv4Request(239, 255, 255, 250)},
        {"::", ipv6Request(0, 0)},
        {"ff02::1", ipv6Request(0xFF, 1)},
        {"an address of type 2", ipv4Request(127, 0, 0, 1, 2)},
        {"a packet too large", oversized},
    };
    for (const Case &c : cases) {
        // Not XRMGT_COMMAND_NOT_SUPPORTED: the refusal comes before any
        // socket is opened.
        EXPECT_EQ(XRDiagPing(open(0), &c.request, 0), XRMGT_INVALID_PARAMETER) << c.name;
    }
    EXPECT_EQ(XRDiagPing(open(0), nullptr, 0), XRMGT_INVALID_PARAMETER);
}

}  // namespace
