// Saving a port set to DHCP against the software adapter: the save waits
// for the lease through the OS layer's sleeper (recorded here, so nothing
// sleeps), which the adapter answers at once from its DHCP pool, and which
// times out when the description says no DHCP server answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "save_reset_fixture.h"

namespace {

using namespace savetest;

std::string hostFixture(const char *name) {
    return std::string(NARL_TEST_FIXTURES) + "/hosts/" + name;
}

TEST_F(SaveResetTest, DhcpPortIsReadyAtOnceWithALeaseFromThePool) {
    discover();
    change(0, "TCP_DHCP", "on");
    EXPECT_EQ(HBA_SaveHBASettings(0), 0u);
    EXPECT_TRUE(sleeps_.requests().empty()) << "the lease came at the first look";
    EXPECT_FALSE(printed("Timedout waiting for card to return from reset"));
    const AdapterView after = readAdapter(0);
    EXPECT_EQ(ipv4(after.portal.IPAddr), "192.0.2.200");
    EXPECT_EQ(+after.flash.IPv4AddrState, XRM_ADDR_STATE_VALID);
}

TEST_F(SaveResetTest, DhcpWithoutAServerWaitsItsAttemptsAndGivesUp) {
    xrm::control::useHostFile(hostFixture("dhcp-no-server.json"));
    discover();
    change(0, "TCP_DHCP", "on");
    HBA_SaveHBASettings(0);
    // Every look found the port acquiring: the wait after the ACB used all
    // its attempts, one second apart, on the replaced sleeper.
    const std::vector<uint64_t> requests = sleeps_.requests();
    ASSERT_GE(requests.size(), 69u);
    EXPECT_EQ(std::vector<uint64_t>(requests.begin(), requests.begin() + 69),
              std::vector<uint64_t>(69, 1000));
    EXPECT_TRUE(printed("Timedout waiting for card to return from reset"));
    const AdapterView after = readAdapter(0);
    EXPECT_EQ(ipv4(after.portal.IPAddr), "0.0.0.0");
    EXPECT_EQ(+after.flash.IPv4AddrState, XRM_ADDR_STATE_ACQUIRING);
}

}  // namespace
