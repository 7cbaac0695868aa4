// Ping from a port: real echo requests to a loopback address of the test's
// own, one line per attempt and the waits between them through the OS
// layer's sleep; addresses of no single host fail without being sent. Only
// 127.0.0.N addresses are ever pinged.
#include "hba/ping.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "hba/save_reset_fixture.h"
#include "support/loopback_slot.h"
#include "xrm/xrm.h"

namespace {

std::vector<uint8_t> ipv4Bytes(const std::string &text) {
    std::vector<uint8_t> bytes(16, 0);
    in_addr address{};
    EXPECT_EQ(inet_pton(AF_INET, text.c_str(), &address), 1) << text;
    std::memcpy(bytes.data(), &address, 4);
    return bytes;
}

class PortPing : public savetest::SaveResetTest {
protected:
    void SetUp() override {
        SaveResetTest::SetUp();
        discover();
        slot_.emplace(testsupport::LoopbackSlot::acquire([](int) { return true; }));
        // Hosts that let this user open no ICMP socket cannot ping at all.
        XRMGT_PING_REQUEST probe{};
        const auto bytes = ipv4Bytes(slot_->address());
        std::memcpy(probe.Addr.IPAddress, bytes.data(), 16);
        probe.PacketSize = 32;
        if (XRDiagPing(HBA_GetDevice(0), &probe, 0) == XRMGT_COMMAND_NOT_SUPPORTED)
            GTEST_SKIP() << "no ICMP socket for this user";
        capture_.clear();
        sleeps_.clear();
    }
    void TearDown() override {
        slot_.reset();
        SaveResetTest::TearDown();
    }
    uint32_t ping(const std::string &address, int32_t count) {
        const auto bytes = ipv4Bytes(address);
        return HBA_Ping(0, address.c_str(), bytes.data(), XRMGT_IPV4_TYPE, count, 56, 0);
    }
    std::optional<testsupport::LoopbackSlot> slot_;
};

TEST_F(PortPing, AnOwnLoopbackAddressAnswersEveryAttempt) {
    const std::string address = slot_->address();
    EXPECT_EQ(ping(address, 3), 0u);
    EXPECT_EQ(capture_.text(), "Ping to " + address + " successful (1 of 3).\n" +
                                   "Ping to " + address + " successful (2 of 3).\n" +
                                   "Ping to " + address + " successful (3 of 3).\n");
    EXPECT_EQ(sleeps_.requests(), (std::vector<uint64_t>{500, 500}));
}

TEST_F(PortPing, NoCountSendsNothing) {
    for (int32_t count : {0, -1}) {
        SCOPED_TRACE(count);
        log_.start(dir_ + "/ping-calls.log");
        EXPECT_EQ(ping(slot_->address(), count), 0u);
        EXPECT_EQ(capture_.text(), "");
        EXPECT_TRUE(sleeps_.requests().empty());
        EXPECT_FALSE(log_.has("XRDiagPing")) << savetest::joined(log_.calls());
    }
}

TEST_F(PortPing, AddressesOfNoSingleHostFail) {
    for (const char *address : {"0.0.0.0", "255.255.255.255"}) {
        SCOPED_TRACE(address);
        capture_.clear();
        sleeps_.clear();
        EXPECT_EQ(ping(address, 2), 0u);
        EXPECT_EQ(capture_.text(), std::string("Ping to ") + address + " failed (1 of 2).\n" +
                                       "Ping to " + address + " failed (2 of 2).\n");
        EXPECT_EQ(sleeps_.requests(), (std::vector<uint64_t>{500}));
    }
}

}  // namespace
