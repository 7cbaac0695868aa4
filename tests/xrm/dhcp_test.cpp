// DHCP: a port set to DHCP runs on what the description's DHCP server
// answers it, from its pool (a default pool serves the built-in host) or
// its own address; without an answer the port keeps acquiring, and the
// adapter never waits for one.
#include <chrono>

#include "support/case_names.h"
#include "xrm_test_support.h"

namespace {

using xrmtest::v;
using xrmtest::XrmTest;

class DhcpTest : public XrmTest {
protected:
    // Turns DHCP on in the port's image (active at the next reset).
    void setDhcp(uint32_t instance, bool on) {
        const XRMGT_HANDLE h = open(instance);
        INITFW image = initFW(h);
        if (on) {
            image.DeviceInfo.TCPOptions |= XRM_TCP_OPT_DHCP;
        } else {
            image.DeviceInfo.TCPOptions &= static_cast<uint16_t>(~XRM_TCP_OPT_DHCP);
        }
        ASSERT_EQ(XRSetInitFW(h, &image), XRMGT_NONE);
    }
    XRMGT_FW_STATE firmwareState(uint32_t instance) {
        XRMGT_FW_STATE state{};
        EXPECT_EQ(XRGetHbaFWStateProps(open(instance), &state), XRMGT_NONE);
        return state;
    }
    void expectLease(uint32_t instance, const std::string &address, const std::string &mask,
                     const std::string &gateway) {
        SCOPED_TRACE("instance " + std::to_string(instance));
        const XRMGT_HANDLE h = open(instance);
        EXPECT_EQ(xrmtest::ipText(portal(h).IPAddr), address);
        const INITFW image = initFW(h);
        EXPECT_EQ(v(image.IPv4AddrState), XRM_ADDR_STATE_VALID);
        EXPECT_EQ(xrmtest::ipText(image.IPAddr), address) << "the lease is reported";
        EXPECT_EQ(xrmtest::ipText(image.SubnetMask), mask);
        EXPECT_EQ(xrmtest::ipText(image.Gateway), gateway);
        const XRMGT_FW_STATE state = firmwareState(instance);
        EXPECT_EQ(v(state.State), 0);
        EXPECT_EQ(v(state.dhcpState), XRM_DHCP_STATE_ENABLED | XRM_DHCP_STATE_DONE);
    }
    void expectAcquiring(uint32_t instance) {
        SCOPED_TRACE("instance " + std::to_string(instance));
        const XRMGT_HANDLE h = open(instance);
        const INITFW image = initFW(h);
        EXPECT_EQ(v(image.IPv4AddrState), XRM_ADDR_STATE_ACQUIRING);
        EXPECT_EQ(xrmtest::ipText(image.IPAddr), "0.0.0.0");
        EXPECT_EQ(xrmtest::ipText(image.SubnetMask), "0.0.0.0");
        EXPECT_EQ(xrmtest::ipText(image.Gateway), "0.0.0.0");
        EXPECT_EQ(xrmtest::ipText(portal(h).IPAddr), "0.0.0.0");
        const XRMGT_FW_STATE state = firmwareState(instance);
        EXPECT_EQ(v(state.State), 0x0008) << "DHCP in progress";
        EXPECT_EQ(v(state.dhcpState), XRM_DHCP_STATE_ENABLED);
    }
};

TEST_F(DhcpTest, BuiltInHostsPortsLeaseDifferentAddressesOfTheDefaultPool) {
    for (uint32_t instance = 0; instance < 4; ++instance) setDhcp(instance, true);
    reset(open(0));
    reset(open(2));
    for (uint32_t instance = 0; instance < 4; ++instance) {
        expectLease(instance, "192.0.2." + std::to_string(200 + instance), "255.255.255.0",
                    "192.0.2.1");
    }
}

TEST_F(DhcpTest, AcbAppliedAtOnceLeasesAtOnce) {
    const XRMGT_HANDLE h = open(3);
    XRMGT_ACB acb{};
    ASSERT_EQ(XRGetACB(h, &acb), XRMGT_NONE);
    acb.TCPOptions |= XRM_TCP_OPT_DHCP;
    ASSERT_EQ(XRSetACB(h, &acb, XRM_ACB_APPLY_NOW), XRMGT_NONE);
    expectLease(3, "192.0.2.203", "255.255.255.0", "192.0.2.1");
}

TEST_F(DhcpTest, WithoutAServerThePortKeepsAcquiringAndNothingWaits) {
    xrm::control::useHostFile(xrmtest::fixture("dhcp-no-server.json"));
    setDhcp(0, true);
    reset(open(0));
    expectAcquiring(0);
    // Asking again and again answers at once: the adapter never sleeps, a
    // caller's wait runs on the caller's clock.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i) EXPECT_EQ(v(firmwareState(0).State), 0x0008);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(xrmtest::ipText(portal(open(1)).IPAddr), "192.0.2.11") << "a static port runs";
}

// The server is not part of the state: the same state answers differently
// once the description says so, from the next reset on.
TEST_F(DhcpTest, ServerOfTheDescriptionIsNotPartOfTheState) {
    setDhcp(2, true);
    reset(open(2));
    expectLease(2, "192.0.2.202", "255.255.255.0", "192.0.2.1");
    xrm::control::useHostFile(xrmtest::fixture("dhcp-no-server.json"));
    expectLease(2, "192.0.2.202", "255.255.255.0", "192.0.2.1");  // until the reset
    reset(open(2));
    expectAcquiring(2);
}

TEST_F(DhcpTest, PoolAndOwnAddressesOfADescription) {
    xrm::control::useHostFile(xrmtest::fixture("dhcp-pool.json"));
    expectLease(0, "203.0.113.100", "255.255.255.0", "203.0.113.254");
    // Its own address, with the port's mask and gateway.
    expectLease(1, "203.0.113.77", "255.255.255.0", "203.0.113.1");
    setDhcp(2, true);
    reset(open(2));
    expectAcquiring(2);  // its link is down: no server reaches it
}

struct BadPool {
    const char *name;
    const char *dhcp;  // the "dhcp" section, or a port's keys with "port:" in front
    const char *reasonPart;
};

void PrintTo(const BadPool &c, std::ostream *out) { *out << c.name; }

class BadPoolTest : public XrmTest, public ::testing::WithParamInterface<BadPool> {};

TEST_P(BadPoolTest, IsRefusedWithItsReason) {
    const BadPool &c = GetParam();
    const std::string text = c.dhcp;
    std::string ports = R"([{}, {}])";
    std::string section;
    if (text.rfind("port:", 0) == 0) {
        ports = std::string("[").append(text, 5) + "]";
    } else {
        section = R"(, "dhcp": )" + text;
    }
    xrm::control::useHostText(R"({"adapters": [{"family": "7330", "ports": )" + ports +
                              R"(}, {"family": "K7Q"}])" + section + "}");
    XRMGT_HANDLE h = 0;
    EXPECT_EQ(XROpenDeviceiSCSI(0, &h), XRMGT_INVALID_REGISTRY_SETTING);
    const std::string reason = XRGetErrorStringiSCSI(XRMGT_INVALID_REGISTRY_SETTING);
    EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadPoolTest,
    ::testing::Values(
        BadPool{"PoolSmallerThanThePorts",
                R"({"first": "192.0.2.100", "last": "192.0.2.102"})",
                "dhcp: the pool 192.0.2.100 to 192.0.2.102 has 3 addresses for 4 ports"},
        BadPool{"PoolBackwards", R"({"first": "192.0.2.120", "last": "192.0.2.100"})",
                "the pool's first address is after its last"},
        BadPool{"PoolOverTwoSubnets", R"({"first": "192.0.2.250", "last": "192.0.3.20"})",
                "is not within one subnet"},
        BadPool{"PoolStartsAtTheNetworkAddress",
                R"({"first": "192.0.2.0", "last": "192.0.2.20"})",
                "dhcp.first: 192.0.2.0 cannot be a port address"},
        BadPool{"UnknownKey", R"({"server": true, "lease": 60})", "unknown key \"lease\""},
        BadPool{"ServerNotABoolean", R"({"server": "no"})", "dhcp.server: must be true or false"},
        BadPool{"OwnAddressIsAnotherPortsLease",
                R"(port:{"dhcpAddress": "192.0.2.201"}, {})",
                "adapters[0].ports[0].dhcpAddress: 192.0.2.201 is the DHCP lease of port "
                "instance 1 too"}),
    testsupport::NameFromPrintTo());

}  // namespace
