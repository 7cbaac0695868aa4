// The port header record, read from ports of the software adapter. How the
// banner and the instance-header export show it is checked with them; here
// the record's own promises: whole fields, a cleared image for a port
// without firmware settings, the family rules, and a fill that prints nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cli/port_header.h"
#include "hba/discovery.h"
#include "hba/initfw_image.h"
#include "hba/ipv6_state_text.h"
#include "hba/port_table.h"
#include "os/os_test_hooks.h"
#include "support/library_environment.h"
#include "support/private_state_folder.h"
#include "support/trace_capture.h"
#include "xrm/xrm_control.h"
#include "xrm/xrm_families.h"

namespace {

// A port of the second generation, of the 7330 chip and of the K7Q family.
constexpr const char kHost[] = R"({"adapters": [
  {"family": "7320", "ports": [{"ipv4": "192.0.2.23", "link": "up"}]},
  {"family": "7330", "ports": [{"ipv4": "192.0.2.33", "link": "down"}]},
  {"family": "K7Q", "deviceId": "0x8240", "ports": [{"ipv4": "198.51.100.20"}]}
]})";
enum : uint32_t { kSlot7320 = 0, kSlot7330 = 1, kSlotK7Q = 2 };

class PortHeaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        oss_test::resetAll();
        capture_ = std::make_unique<testsupport::TraceCapture>(TRACE_EXTRA, 1 << 16);
        state_.emplace("port-header", kHost);
        ASSERT_EQ(HBA_initHBATable(), 0u);
    }
    void TearDown() override {
        state_.reset();
        capture_.reset();
        oss_test::resetAll();
    }

    hbaEntry_t &port(uint32_t slot) {
        hbaEntry_t *entry = HBA_getHBAByInst(slot);
        EXPECT_NE(entry, nullptr) << "slot " << slot;
        return *entry;
    }
    INITFW &image(uint32_t slot) { return port(slot).IFW->IFW_image; }

    std::unique_ptr<testsupport::TraceCapture> capture_;

private:
    std::optional<testsupport::PrivateStateFolder> state_;
};

TEST_F(PortHeaderTest, ReadsTheIdentityAndWholeUnterminatedFields) {
    hbaEntry_t &entry = port(kSlot7330);
    INITFW &img = image(kSlot7330);
    std::memset(img.iSCSIName, 'n', sizeof img.iSCSIName);  // no terminator anywhere
    std::memset(img.Alias, 'a', sizeof img.Alias);
    std::memset(entry.modelName, 'm', sizeof entry.modelName);
    std::memset(entry.PortalInfo.DriverVersion, 'd', sizeof entry.PortalInfo.DriverVersion);
    ASSERT_NE(entry.hbaParms, nullptr);
    std::memset(entry.hbaParms->hbaParms.Alias, 'h', sizeof entry.hbaParms->hbaParms.Alias);

    const PortHeader header = readPortHeader(entry);
    EXPECT_EQ(header.hbaNumber, 1u);
    EXPECT_EQ(header.portNumber, 0u);
    EXPECT_EQ(header.portInstance, kSlot7330);
    EXPECT_EQ(header.modelNumber, XRM_MODEL_7330);
    EXPECT_TRUE(header.hasImage);
    EXPECT_EQ(std::string(header.iscsiName.text), std::string(sizeof img.iSCSIName, 'n'));
    EXPECT_EQ(std::string(header.portAlias.text), std::string(sizeof img.Alias, 'a'));
    EXPECT_EQ(std::string(header.model.text), std::string(sizeof entry.modelName, 'm'));
    EXPECT_EQ(std::string(header.driverVersion.text),
              std::string(sizeof entry.PortalInfo.DriverVersion, 'd'));
    EXPECT_EQ(std::string(header.adapterAlias.text),
              std::string(sizeof entry.hbaParms->hbaParms.Alias, 'h'));
    EXPECT_EQ(std::memcmp(header.ipv4Address.IPAddress, img.IPAddr.IPAddress, IP_ADDR_BYTES), 0);
    EXPECT_FALSE(header.linkUp) << "the fixture's link is down";
    EXPECT_TRUE(readPortHeader(port(kSlot7320)).linkUp);
}

// A port whose firmware settings were not read has the facts of a cleared
// image; what the entry itself holds is still read.
TEST_F(PortHeaderTest, APortWithoutFirmwareSettingsReadsAsAClearedImage) {
    hbaEntry_t &entry = port(kSlot7330);
    hbaIFW_t *const settings = entry.IFW;
    HBA_PARAMS *const params = entry.hbaParms;
    entry.IFW = nullptr;
    entry.hbaParms = nullptr;
    const PortHeader header = readPortHeader(entry);
    entry.IFW = settings;
    entry.hbaParms = params;

    EXPECT_FALSE(header.hasImage);
    EXPECT_STREQ(header.iscsiName.text, "");
    EXPECT_STREQ(header.portAlias.text, "");
    EXPECT_STREQ(header.adapterAlias.text, "");
    EXPECT_STREQ(header.model.text, entry.modelName);
    EXPECT_EQ(header.ipv4State, 0);
    EXPECT_FALSE(header.ipv4Valid);
    EXPECT_FALSE(header.ipv4DhcpPending);
    EXPECT_FALSE(header.ipv4Enabled);
    EXPECT_FALSE(header.ipv6Enabled);
    const uint8_t linkLocal[IP_ADDR_BYTES] = {0xfe, 0x80};
    EXPECT_EQ(std::memcmp(header.linkLocal.address, linkLocal, IP_ADDR_BYTES), 0);
    for (const PortHeaderIPv6 *address : {&header.linkLocal, &header.routable0, &header.routable1}) {
        EXPECT_FALSE(address->notValidYet);
        EXPECT_STREQ(address->stateText, "");
    }
}

// The later families hide a DHCP address until it is valid; only the 7330
// chip is of the third generation.
TEST_F(PortHeaderTest, FamiliesAndTheirDhcpRule) {
    const struct {
        uint32_t slot;
        bool later;
        bool third;
        bool dhcp;
        uint8_t state;
        bool pending;
    } cases[] = {
        {kSlot7320, false, false, true, 2, false}, {kSlot7330, true, true, true, 2, true},
        {kSlotK7Q, true, false, true, 2, true},    {kSlot7330, true, true, false, 2, false},
        {kSlot7330, true, true, true, 5, false},   {kSlotK7Q, true, false, true, 5, false},
    };
    for (const auto &c : cases) {
        INITFW &img = image(c.slot);
        if (c.dhcp)
            img.DeviceInfo.TCPOptions |= hbafw::TCPO_DHCP;
        else
            img.DeviceInfo.TCPOptions &= static_cast<uint16_t>(~hbafw::TCPO_DHCP);
        img.IPv4AddrState = c.state;
        const PortHeader header = readPortHeader(port(c.slot));
        SCOPED_TRACE("slot " + std::to_string(c.slot) + " dhcp " + std::to_string(c.dhcp) +
                     " state " + std::to_string(c.state));
        EXPECT_EQ(header.laterFamily, c.later);
        EXPECT_EQ(header.thirdGeneration, c.third);
        EXPECT_EQ(header.ipv4State, c.state);
        EXPECT_EQ(header.ipv4Valid, c.state == hbafw::ADDR_STATE_VALID);
        EXPECT_EQ(header.ipv4DhcpPending, c.pending);
    }
}

// An IPv6 address is "not valid yet" only while its own kind of automatic
// configuration is on and its state is not Valid; its state text is the
// one the port's IPv6 screens show.
TEST_F(PortHeaderTest, IPv6AddressesAndTheirAutomaticConfiguration) {
    INITFW &img = image(kSlot7330);
    img.DeviceInfo.IPOptions &= static_cast<uint16_t>(~hbafw::IPO_ENABLE_IPV4);
    img.DeviceInfo.IPv6Options = hbafw::IPV6O_ENABLE_IPV6;
    const uint8_t id[8] = {0x02, 0x1f, 0x0d, 0xff, 0xfe, 0x02, 0x00, 0x10};
    std::memcpy(img.IPv6InterfaceID, id, sizeof id);
    const uint8_t a0[IP_ADDR_BYTES] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x33};
    std::memcpy(img.IPv6Address0.IPAddress, a0, sizeof a0);

    const struct {
        uint16_t automatic;
        uint8_t linkLocalState, state0, state1;
        bool linkLocalPending, pending0, pending1;
    } cases[] = {
        {0, 2, 2, 2, false, false, false},
        {hbafw::IPV6AO_LOC_LINK_AUTO, 2, 2, 2, true, false, false},
        {hbafw::IPV6AO_ROUTABLE_AUTO, 2, 5, 3, false, false, true},
        {hbafw::IPV6AO_LOC_LINK_AUTO | hbafw::IPV6AO_ROUTABLE_AUTO, 5, 2, 5, false, true, false},
    };
    for (const auto &c : cases) {
        img.IPv6AddOptions = c.automatic;
        img.IPv6LinkLocalAddrState = c.linkLocalState;
        img.IPv6Address0State = c.state0;
        img.IPv6Address1State = c.state1;
        const PortHeader header = readPortHeader(port(kSlot7330));
        SCOPED_TRACE("automatic " + std::to_string(c.automatic));
        EXPECT_FALSE(header.ipv4Enabled);
        EXPECT_TRUE(header.ipv6Enabled);
        EXPECT_EQ(header.linkLocal.notValidYet, c.linkLocalPending);
        EXPECT_EQ(header.routable0.notValidYet, c.pending0);
        EXPECT_EQ(header.routable1.notValidYet, c.pending1);

        uint8_t linkLocal[IP_ADDR_BYTES] = {0xfe, 0x80};
        std::memcpy(linkLocal + 8, id, sizeof id);
        EXPECT_EQ(std::memcmp(header.linkLocal.address, linkLocal, IP_ADDR_BYTES), 0);
        EXPECT_EQ(std::memcmp(header.routable0.address, a0, IP_ADDR_BYTES), 0);

        char text[PORT_HEADER_STATE_TEXT_SIZE] = {};
        get_ipv6_ll_state_text(&port(kSlot7330), text, sizeof text);
        EXPECT_STREQ(header.linkLocal.stateText, text);
        get_ipv6_addr0_state_text(&port(kSlot7330), text, sizeof text);
        EXPECT_STREQ(header.routable0.stateText, text);
        get_ipv6_addr1_state_text(&port(kSlot7330), text, sizeof text);
        EXPECT_STREQ(header.routable1.stateText, text);
    }
}

// The banner and the export print around the record in their own order, so
// reading it must print nothing, at any trace level.
TEST_F(PortHeaderTest, ReadingPrintsNothing) {
    capture_->clear();
    for (uint32_t slot : {kSlot7320, kSlot7330, kSlotK7Q}) {
        image(slot).DeviceInfo.IPv6Options = hbafw::IPV6O_ENABLE_IPV6;
        (void)readPortHeader(port(slot));
    }
    EXPECT_EQ(capture_->text(), "");
}

}  // namespace
