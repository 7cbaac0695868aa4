// The network, port settings and save exports against the software adapter
// with a state folder of the test's own: the network settings record read
// byte by byte at its published offsets, a record written back (pending
// until a save, then seen by a fresh discovery), the address texts and
// conversions, the configured settings screen by group, and an editor
// answered from the console followed by a save.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export_test_fixture.h"
#include "cli/option_table.h"
#include "core/session_modes.h"
#include "hba/discovery.h"
#include "hba/info_screens.h"
#include "hba/initfw_image.h"
#include "hba/port_table.h"
#include "narl/narl.h"
#include "support/console_input.h"
#include "support/library_environment.h"
#include "support/library_init.h"
#include "support/trace_capture.h"
#include "xrm/xrm_control.h"

namespace {


// A first-generation port (no IPv6), a 7330 port with a static address and
// a 7330 port whose address comes from DHCP.
constexpr char kHost[] = R"({"adapters": [
  {"family": "7300", "serial": "DA73000961", "ports": [{"ipv4": "192.0.2.70"}]},
  {"family": "7330", "serial": "DA75000962",
   "ports": [{"ipv4": "192.0.2.71", "subnetMask": "255.255.255.0", "gateway": "192.0.2.1"},
             {"ipv4": "192.0.2.72", "dhcp": true, "dhcpAddress": "192.0.2.98",
              "subnetMask": "255.255.255.0", "gateway": "192.0.2.1"}]}]})";
// Slots count ports, not adapters, in the order of the list above: the 7300 port is 0 and the two
// ports of the 7330 adapter are 1 and 2. Slot 20 lies beyond them and stands for an empty one.
enum : uint32_t { kSlotNoIPv6 = 0, kSlotStatic = 1, kSlotDhcp = 2, kEmptySlot = 20 };

// The same ports where the driver layer offers neither network settings
// nor flash management.
constexpr char kHostWithoutNetworkFeatures[] = R"({"adapters": [
  {"family": "7330", "serial": "DA75000963",
   "ports": [{"ipv4": "192.0.2.73"}, {"ipv4": "192.0.2.74"}]}],
  "driverFeatures": {"maskActive": 1, "supported1": "0x7770"}})";

// Compared as the whole captured text in places, so the refusal must be printed exactly once with
// nothing around it.
constexpr char kRefusal[] = "Feature not supported for this operating system version.\n";

// Any non-zero byte will do: it separates bytes an export cleared from bytes it never touched.
constexpr uint8_t kFill = 0x5a;

using exporttest::contains;
using exporttest::contextOf;

// The record's bytes as the C interface publishes them.
class Bytes {
public:
    // Keeps a pointer into the record and copies nothing, so the record must outlive this view and
    // later changes to it show through.
    explicit Bytes(const NARL_NETWORK_SETTINGS &record)
        : bytes_(reinterpret_cast<const uint8_t *>(&record)) {}
    uint8_t at(size_t offset) const { return bytes_[offset]; }
    // Reads four bytes in a row, so dotted(2) joins bytes 2 to 5, as in 192.0.2.10.
    std::string dotted(size_t offset) const {
        return std::to_string(at(offset)) + "." + std::to_string(at(offset + 1)) + "." +
               std::to_string(at(offset + 2)) + "." + std::to_string(at(offset + 3));
    }
    // 1 when every byte of [first, last] is zero.
    bool zero(size_t first, size_t last) const {
        // Both ends are included: zero(76, 703) also checks byte 703, the last one of the record.
        for (size_t i = first; i <= last; ++i) {
            if (bytes_[i] != 0) return false;
        }
        return true;
    }
    uint16_t u16(size_t offset) const {
        uint16_t v;
        // Copied out instead of read through a cast pointer, which avoids alignment trouble; the
        // value is in the host's byte order.
        std::memcpy(&v, bytes_ + offset, sizeof v);
        return v;
    }
    uint32_t u32(size_t offset) const {
        uint32_t v;
        std::memcpy(&v, bytes_ + offset, sizeof v);
        return v;
    }

private:
    const uint8_t *bytes_;
};

class NetworkExports : public exporttest::ExportTest {
protected:
    NetworkExports() : ExportTest(100, "network") {}

    NARL_NETWORK_SETTINGS read(uint32_t slot) {
        NARL_NETWORK_SETTINGS record;
        // The record starts out dirty, so a zero that a test finds in it was put there by the
        // export.
        std::memset(&record, kFill, sizeof record);
        EXPECT_EQ(narl_GetNetworkSettings(slot, &record), NARL_STATUS_SUCCESS) << slot;
        return record;
    }
    // Returns the pending image itself, so a write through the reference changes what the exports
    // see without going through them. Fetch it again after a new discovery.
    INITFW &image(uint32_t slot) {
        hbaEntry_t *entry = HBA_getHBAByInst(slot);
        EXPECT_NE(entry, nullptr);
        return entry->IFW->IFW_image;
    }

    // What a Formatted export captures into a buffer of the caller's.
    template <typename Call>
    std::string captured(Call call, uint32_t expected = NARL_STATUS_SUCCESS) {
        // Holds 65536 zero bytes, so the text is terminated wherever the export stops short of the
        // end.
        std::vector<char> buffer(1 << 16, '\0');
        NARL_OUTPUT_CTX context = contextOf(NARL_OUTPUT_BUFFER, buffer.data(), buffer.size());
        EXPECT_EQ(call(&context), expected);
        // Drops the context before the buffer it points to goes out of scope. The clear() that
        // follows also discards whatever text() held, so callers must copy that first.
        narl_SetOutput(nullptr);
        clear();  // the test's own capture again
        return buffer.data();
    }
};

// ---- Reading the record -----------------------------------------------------------------------

TEST_F(NetworkExports, RecordHoldsTheIPv4SettingsOfABuiltInPortAtTheirOffsets) {
    // Without a description the software adapter offers its built-in host, whose slot 0 is a 7330
    // port at 192.0.2.10.
    discover(nullptr);
    const NARL_NETWORK_SETTINGS record = read(0);
    const Bytes b(record);
    EXPECT_EQ(b.at(0), 1) << "IPv4 enabled";
    EXPECT_EQ(b.at(1), 0) << "static address";
    // Each address entry takes 24 bytes: 16 of address, one type byte and 7 reserved. The address
    // at 2 therefore has its type at 18 and its reserved bytes at 19 to 25, the gateway starts at
    // 26, the mask at 50, and the IPv6 part at 74.
    EXPECT_EQ(b.dotted(2), "192.0.2.10");
    EXPECT_EQ(b.at(18), NARL_IP_TYPE_IPV4);
    EXPECT_TRUE(b.zero(19, 25)) << "reserved bytes of the address";
    EXPECT_EQ(b.dotted(26), "192.0.2.1");
    EXPECT_EQ(b.at(42), NARL_IP_TYPE_IPV4);
    EXPECT_EQ(b.dotted(50), "255.255.255.0");
    EXPECT_EQ(b.at(66), NARL_IP_TYPE_IPV4);
    EXPECT_EQ(b.at(74), 1) << "the 7330 port supports IPv6";
    EXPECT_EQ(b.at(75), 0) << "IPv6 is off";
    EXPECT_TRUE(b.zero(76, 703)) << "nothing of IPv6 is shown while it is off";
    // Read silently: nothing printed, and the caller's setting is back.
    EXPECT_EQ(text(), "");
    // Starts at a value the setting doesn't take here, so the 0 below must come from the call.
    uint8_t silent = 7;
    EXPECT_EQ(narl_GetSilent(&silent), NARL_STATUS_SUCCESS);
    EXPECT_EQ(silent, 0);
    // The second round starts silent, which tells putting back the caller's setting apart from
    // simply switching silence off after each read.
    narl_SetSilent(1);
    (void)read(0);
    EXPECT_EQ(narl_GetSilent(&silent), NARL_STATUS_SUCCESS);
    EXPECT_EQ(silent, 1) << "a silent caller stays silent";
    EXPECT_EQ(HBA_getCurrentInstance(), 0u);
}

TEST_F(NetworkExports, DhcpPortAndPortWithoutIPv6) {
    discover(kHost);
    const NARL_NETWORK_SETTINGS dhcp = read(kSlotDhcp);
    EXPECT_EQ(Bytes(dhcp).at(1), 1);
    // The same value by its field name, which ties the C structure to the published offset 1.
    EXPECT_EQ(dhcp.dhcpEnabled, 1);
    // The record carries DHCP as a flag; the formatted export shows it as a line of text that
    // replaces the one for a user-defined address.
    const std::string shown = captured(
        [](NARL_OUTPUT_CTX *c) { return narl_GetNetworkSettingsFormatted(kSlotDhcp, c); });
    EXPECT_TRUE(contains(shown, "Using DHCP to obtain an IP Addresses.\n")) << shown;
    EXPECT_FALSE(contains(shown, "User Defined IP Address.")) << shown;

    const NARL_NETWORK_SETTINGS v4only = read(kSlotNoIPv6);
    const Bytes b(v4only);
    EXPECT_EQ(b.at(0), 1) << "a port without IPv6 counts as IPv4 on";
    EXPECT_EQ(b.dotted(2), "192.0.2.70");
    // Byte 74, the IPv6 support flag, is inside this range, so the port is reported as having no
    // IPv6 at all and not as having it switched off.
    EXPECT_TRUE(b.zero(74, 191));
    EXPECT_TRUE(b.zero(192, 703));

    // An empty slot: the record cleared, nothing else.
    NARL_NETWORK_SETTINGS empty;
    std::memset(&empty, kFill, sizeof empty);
    EXPECT_EQ(narl_GetNetworkSettings(kEmptySlot, &empty), NARL_STATUS_SUCCESS);
    EXPECT_TRUE(Bytes(empty).zero(0, 703));
    // A null record is refused, while an empty slot above counts as success with a cleared record.
    EXPECT_EQ(narl_GetNetworkSettings(0, nullptr), NARL_STATUS_INVALID_CALL_PARAMETER);
}

// The field layout (-FLD) fills DHCP and the IPv4 triple as it prints them.
TEST_F(NetworkExports, FieldLayoutFillsDhcpAndTheIPv4Triple) {
    discover(kHost);
    // Switches a parameter in the shared table, which is why the value is freed again right after
    // the display; left set, it would change the layout of later screens.
    setFieldOutput("on");
    NARL_NETWORK_SETTINGS record{};
    EXPECT_EQ(narl_HBA_DisplayHBANetSet(kSlotDhcp, 0, &record), NARL_STATUS_SUCCESS);
    paramFreeValue(paramTable, PT_FLD);
    EXPECT_TRUE(contains(text(), "on|192.0.2.98|192.0.2.1|255.255.255.0|")) << text();
    const Bytes b(record);
    EXPECT_EQ(b.at(1), 1);
    EXPECT_EQ(b.dotted(2), "192.0.2.98");
    EXPECT_EQ(b.dotted(26), "192.0.2.1");
    EXPECT_EQ(b.dotted(50), "255.255.255.0");
    EXPECT_EQ(b.at(0), 0) << "the field layout does not read the protocol switches";
    EXPECT_TRUE(b.zero(74, 703));
}

// Every IPv6 value shown goes into the record with its state and a shown
// byte; the default router only in the states 1, 3 and 4.
TEST_F(NetworkExports, IPv6ValuesAndTheDefaultRouterByState) {
    discover(nullptr);
    // The image is edited in place, so the read export works on these values without a save or a
    // new discovery.
    INITFW &im = image(0);
    // Switches IPv6 on for the port, which byte 75 reports; with it off the IPv6 part of the
    // record would stay zero.
    im.DeviceInfo.IPv6Options = static_cast<uint16_t>(im.DeviceInfo.IPv6Options | 0x8000);
    // Clears bits 0, 1 and 4 and sets bits 1 and 4 again, so bit 0 alone ends up off. The loop
    // then expects one automatic setting off, link-local at byte 76, and two on, at bytes 103 and
    // 156.
    im.IPv6AddOptions = static_cast<uint16_t>((im.IPv6AddOptions & ~0x0013) | 0x0012);
    // An arbitrary-looking state that must come back unchanged at byte 101, next to the shown byte
    // at 102.
    im.IPv6LinkLocalAddrState = 5;
    const uint8_t a0[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
    std::memcpy(im.IPv6Address0.IPAddress, a0, 16);
    im.IPv6Address0.Type = XRMGT_IPV6_TYPE;
    im.IPv6Address0State = 5;
    im.IPv6Address1State = 3;  // tentative: not shown while auto-configured
    const uint8_t router[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    std::memcpy(im.IPv6DefaultRouterIPAddr.IPAddress, router, 16);
    im.IPv6DefaultRouterIPAddr.Type = XRMGT_IPV6_TYPE;
    // Expected back as the 32-bit value at offset 188.
    im.IPv6RouterAdvLinkMTU = 1480;

    // Runs through the three states that show the router, 1, 3 and 4, and three that don't, 0, 2
    // and 5. Each read starts from a filled record, so nothing is left over from the previous
    // state.
    for (uint8_t state = 0; state <= 5; ++state) {
        image(0).IPv6DefaultRouterState = state;
        const NARL_NETWORK_SETTINGS record = read(0);
        const Bytes b(record);
        SCOPED_TRACE("router state " + std::to_string(state));
        EXPECT_EQ(b.at(74), 1);
        EXPECT_EQ(b.at(75), 1);
        EXPECT_EQ(b.at(76), 0) << "link-local not auto-configured";
        // The link-local address is put together from the prefix fe80 in its first bytes and the
        // port's interface ID in bytes 8 to 15, which is compared below.
        EXPECT_EQ(b.at(77), 0xfe);
        EXPECT_EQ(b.at(78), 0x80);
        EXPECT_EQ(std::memcmp(&record.ipv6LinkLocalAddress.address[8], im.IPv6InterfaceID, 8), 0);
        EXPECT_EQ(b.at(93), NARL_IP_TYPE_IPV6);
        EXPECT_EQ(b.at(101), 5);
        EXPECT_EQ(b.at(102), 1);
        EXPECT_EQ(b.at(103), 1) << "routable addresses auto-configured";
        EXPECT_EQ(std::memcmp(&record.ipv6Address0.address, a0, 16), 0);
        // An IPv6 value takes 26 bytes, the 24-byte address entry and then a state and a shown
        // byte. Address 0 starts at 104, so its type is at 120, its state at 128 and its shown
        // byte at 129; address 1 fills 130 to 155.
        EXPECT_EQ(b.at(104 + 16), NARL_IP_TYPE_IPV6);
        EXPECT_EQ(b.at(128), 5);
        EXPECT_EQ(b.at(129), 1);
        EXPECT_TRUE(b.zero(130, 155)) << "address 1 is not valid";
        EXPECT_EQ(b.at(156), 1) << "router auto-configured";
        const bool valid = state == 1 || state == 3 || state == 4;
        if (valid) {
            EXPECT_EQ(std::memcmp(&record.ipv6DefaultRouter.address, router, 16), 0);
            EXPECT_EQ(b.at(157 + 16), NARL_IP_TYPE_IPV6);
            EXPECT_EQ(b.at(181), state);
            EXPECT_EQ(b.at(182), 1);
        } else {
            // The whole group is cleared, address, state and shown byte alike, so an invalid
            // router's state can't be read from the record.
            EXPECT_TRUE(b.zero(157, 182));
        }
        // The test never sets this one: 3260 is the registered iSCSI port and comes from the
        // built-in image. Bytes 183, 186 and 187 are not checked.
        EXPECT_EQ(b.u16(184), 3260);
        EXPECT_EQ(b.u32(188), 1480u);
        EXPECT_TRUE(b.zero(192, 703));
    }
    // The display says so too.
    image(0).IPv6DefaultRouterState = 2;
    NARL_NETWORK_SETTINGS record{};
    // The reads in the loop were silent, so this display is the first to add to the captured text.
    EXPECT_EQ(narl_HBA_DisplayHBANetSet(0, 0, &record), NARL_STATUS_SUCCESS);
    EXPECT_TRUE(contains(text(), "IPv6 Default Router      : Router Address Not Valid\n"))
        << text();
}

// The record-filling displays print exactly what the port screens print.
TEST_F(NetworkExports, DisplaysPrintThePortScreensLines) {
    discover(nullptr);
    ASSERT_EQ(HBA_DisplayHBANetSet(1, 1), NARL_STATUS_SUCCESS);
    // Copied before clear(), since both displays write to the same capture.
    const std::string screen = text();
    clear();
    NARL_NETWORK_SETTINGS record{};
    ASSERT_EQ(narl_HBA_DisplayHBANetSet(1, 1, &record), NARL_STATUS_SUCCESS);
    EXPECT_EQ(text(), screen);
    EXPECT_EQ(record.ipv4Enabled, 1);

    clear();
    // narl_HBA_NetDisplaySet takes no slot and shows the current instance, so slot 1 has to be
    // selected for the two screens to match.
    HBA_setCurrentInstance(1);
    ASSERT_EQ(narl_HBA_NetDisplaySet(&record), NARL_STATUS_SUCCESS);
    ASSERT_EQ(HBA_DisplayHBANetSet(1, 0), NARL_STATUS_SUCCESS);
    // Both displays went into one capture without a clear between them. Equal halves mean equal
    // screens, and screens of different length would not split evenly.
    const std::string twice = text();
    EXPECT_EQ(twice.substr(0, twice.size() / 2), twice.substr(twice.size() / 2));

    clear();
    const INITFW &im = image(1);
    NARL_NETWORK_SETTINGS ll{};
    ASSERT_EQ(narl_displayLLAddress(&im, &ll), NARL_STATUS_SUCCESS);
    // The display prints the address it stores, so the text can be rebuilt from the record.
    EXPECT_EQ(text(), std::string(narl_IPv6ToStr(ll.ipv6LinkLocalAddress.address)) + "\n");
    EXPECT_EQ(ll.ipv6LinkLocalAddress.type, NARL_IP_TYPE_IPV6);

    clear();
    const uint8_t address[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7};
    ASSERT_EQ(narl_displayIPv6add(address, 1), NARL_STATUS_SUCCESS);
    ASSERT_EQ(narl_displayIPv6add(address, 0), NARL_STATUS_SUCCESS);
    // The second argument decides the line end: the call with 1 adds one, the call with 0 doesn't.
    EXPECT_EQ(text(), "2001:db8::7\n2001:db8::7");

    clear();
    NARL_NETWORK_SETTINGS untouched;
    std::memset(&untouched, kFill, sizeof untouched);
    ASSERT_EQ(narl_displayiSNS(&HBA_getHBAByInst(1)->IFW->iSNSConfig, 0, &untouched),
              NARL_STATUS_SUCCESS);
    EXPECT_EQ(text(), "iSNS                     : Disabled.\n");
    EXPECT_EQ(Bytes(untouched).at(0), kFill) << "the iSNS display fills nothing";

    // The exports run while this table is being built; the loop only compares the stored statuses,
    // so that one failure is reported by name and doesn't hide the others.
    const struct {
        const char *name;
        uint32_t status;
    } nulls[] = {
        {"net display", narl_HBA_NetDisplaySet(nullptr)},
        {"port display", narl_HBA_DisplayHBANetSet(1, 0, nullptr)},
        {"image", narl_displayIFW(nullptr, 0, &record)},
        {"image record", narl_displayIFW(&im, 0, nullptr)},
        {"IPv4", narl_displayIFW_IPv4(&im, 0, nullptr)},
        {"IPv6", narl_displayIFW_IPv6(&im, 0, nullptr)},
        {"link-local", narl_displayLLAddress(&im, nullptr)},
        {"IPv6 text", narl_displayIPv6add(nullptr, 1)},
        {"iSNS record", narl_displayiSNS(&HBA_getHBAByInst(1)->IFW->iSNSConfig, 0, nullptr)},
    };
    for (const auto &c : nulls) EXPECT_EQ(c.status, NARL_STATUS_INVALID_CALL_PARAMETER) << c.name;
}

// ---- Writing the record -----------------------------------------------------------------------

TEST_F(NetworkExports, SetChangesOnlyThePendingImageUntilASave) {
    discover(kHost);
    NARL_NETWORK_SETTINGS record = read(kSlotDhcp);
    // The change to a static address below means nothing unless the port starts out on DHCP.
    ASSERT_EQ(record.dhcpEnabled, 1);
    record.dhcpEnabled = 0;
    const uint8_t address[4] = {192, 0, 2, 77};
    std::memcpy(record.ipv4Address.address, address, sizeof address);
    // IPv6 addresses of the record are not settings: they are not applied.
    record.ipv6Enabled = 1;
    record.ipv6Address0.address[0] = 0x20;
    record.ipv6Address0.type = NARL_IP_TYPE_IPV6;
    // Copied by value, because the image it comes from is what the next call changes.
    const XRMGT_IP_ADDR addressBefore = image(kSlotDhcp).IPv6Address0;

    ASSERT_EQ(narl_SetNetworkSettings(kSlotDhcp, &record), NARL_STATUS_SUCCESS);
    EXPECT_EQ(HBA_getHBAByInst(kSlotDhcp)->IFW->modified, HBAFW_CHANGED);
    EXPECT_EQ(std::memcmp(&image(kSlotDhcp).IPv6Address0, &addressBefore, sizeof addressBefore),
              0);
    // The IPv6 switch of the record is applied even though its IPv6 addresses are not.
    EXPECT_NE(image(kSlotDhcp).DeviceInfo.IPv6Options & hbafw::IPV6O_ENABLE_IPV6, 0);
    EXPECT_EQ(read(kSlotDhcp).dhcpEnabled, 0) << "the pending image";
    EXPECT_EQ(HBA_getHBAByInst(kSlotStatic)->IFW->modified, HBAFW_UNCHANGED);

    // A fresh discovery replaces the pending image with what the adapter holds, which drops the
    // unsaved change.
    rediscover();
    NARL_NETWORK_SETTINGS again = read(kSlotDhcp);
    EXPECT_EQ(again.dhcpEnabled, 1) << "nothing reached the adapter before a save";

    // The change has to be made again, since the discovery discarded it; the same record serves a
    // second time.
    ASSERT_EQ(narl_SetNetworkSettings(kSlotDhcp, &record), NARL_STATUS_SUCCESS);
    ASSERT_EQ(narl_SavechangesAndResetHBAIfNecessary(kSlotDhcp), NARL_STATUS_SUCCESS) << text();
    rediscover();
    again = read(kSlotDhcp);
    EXPECT_EQ(again.dhcpEnabled, 0);
    EXPECT_EQ(Bytes(again).dotted(2), "192.0.2.77");
    // This port shares the adapter with the changed one, so saving one port must not disturb its
    // neighbour.
    EXPECT_EQ(read(kSlotStatic).ipv4Address.address[3], 71) << "the other port is as it was";
}

// Every save export commits the given port's pending network change.
TEST_F(NetworkExports, EverySaveExportCommitsThePortsPendingChange) {
    // The save exports share one signature, so a table can run them all through the same steps.
    const struct {
        const char *name;
        uint32_t (*save)(uint32_t);
    } saves[] = {
        {"save and reset", narl_SavechangesAndResetHBAIfNecessary},
        {"IP save", narl_IPConfigSavechangesAndResetHBAIfNecessary},
        {"save only", narl_SaveHBA_Only},
        {"boot menu save", narl_SavechangesAndResetHBAIfNecessary_from_BIOS_menu},
        {"save without asking", narl_Savechanges_nqIntearactive},
    };
    // Each pass takes the next number, so the last byte runs from 101 to 105. A save that did
    // nothing can't pass by finding the address an earlier pass stored.
    uint8_t last = 100;
    for (const auto &c : saves) {
        discover(kHost);
        NARL_NETWORK_SETTINGS record = read(kSlotStatic);
        record.ipv4Address.address[3] = ++last;
        ASSERT_EQ(narl_SetNetworkSettings(kSlotStatic, &record), NARL_STATUS_SUCCESS) << c.name;
        // Another port is made current on purpose: the save must go by its argument, and it leaves
        // that slot selected afterwards.
        HBA_setCurrentInstance(kSlotNoIPv6);
        EXPECT_EQ(c.save(kSlotStatic), NARL_STATUS_SUCCESS) << c.name << ": " << text();
        EXPECT_EQ(HBA_getCurrentInstance(), kSlotStatic) << c.name;
        rediscover();
        EXPECT_EQ(read(kSlotStatic).ipv4Address.address[3], last) << c.name;
    }
    // The saves work with this process-wide setting, so it is put back to 0 and does not carry
    // over into later tests.
    HBA_SetResetHBAIfNecessary(0);
}

// A static address of 0.0.0.0 is not saved: the save says so and the
// pending change stays for the caller to mend.
TEST_F(NetworkExports, AnInvalidAddressIsNotSavedAndStaysPending) {
    discover(kHost);
    NARL_NETWORK_SETTINGS record = read(kSlotDhcp);
    // Turning DHCP off makes the static address count, and that is the address zeroed next.
    record.dhcpEnabled = 0;
    std::memset(record.ipv4Address.address, 0, sizeof record.ipv4Address.address);
    // Setting the record doesn't check the address; the refusal comes only from the save.
    ASSERT_EQ(narl_SetNetworkSettings(kSlotDhcp, &record), NARL_STATUS_SUCCESS);
    EXPECT_EQ(narl_SavechangesAndResetHBAIfNecessary(kSlotDhcp),
              NARL_STATUS_CORE_ERR_INITFW_INVALID);
    EXPECT_EQ(read(kSlotDhcp).dhcpEnabled, 0) << "still pending";
    // Any state other than unchanged will do, since what matters is that the change isn't marked
    // as done.
    EXPECT_NE(HBA_getHBAByInst(kSlotDhcp)->IFW->modified, HBAFW_UNCHANGED);
    rediscover();
    EXPECT_EQ(read(kSlotDhcp).dhcpEnabled, 1) << "the adapter is as it was";
}

TEST_F(NetworkExports, SetRefusals) {
    discover(kHost);
    NARL_NETWORK_SETTINGS record = read(kSlotStatic);
    clear();
    EXPECT_EQ(narl_SetNetworkSettings(kSlotStatic, nullptr), NARL_STATUS_INVALID_CALL_PARAMETER);
    // Unlike reading, which succeeds on an empty slot with a cleared record, writing to one is an
    // error.
    EXPECT_EQ(narl_SetNetworkSettings(kEmptySlot, &record), NARL_STATUS_CORE_ERR_NO_HBA);
    uint8_t silent = 7;
    narl_GetSilent(&silent);
    EXPECT_EQ(silent, 0) << "the silent setting is restored after a refusal too";
    EXPECT_EQ(text(), "");

    // Without the driver feature the gate answers first, even for NULL.
    discover(kHostWithoutNetworkFeatures);
    // Success here doesn't mean the record was applied: the missing feature is reported as text
    // and the null argument is never looked at.
    EXPECT_EQ(narl_SetNetworkSettings(0, nullptr), NARL_STATUS_SUCCESS);
    EXPECT_EQ(text(), kRefusal);
    clear();
    // Reading still succeeds on this host and prints nothing, so the single refusal expected below
    // comes from the set call.
    record = read(0);
    record.dhcpEnabled = 1;
    EXPECT_EQ(narl_SetNetworkSettings(0, &record), NARL_STATUS_SUCCESS);
    EXPECT_EQ(HBA_getHBAByInst(0)->IFW->modified, HBAFW_UNCHANGED);
    EXPECT_EQ(text(), kRefusal);
    // The factory defaults are gated on flash management the same way.
    clear();
    EXPECT_EQ(narl_PortRestoreFactoryDefaultsIntearactive(1), NARL_STATUS_SUCCESS);
    EXPECT_EQ(text(), kRefusal);
    // The refused call has still made its slot the current instance.
    EXPECT_EQ(HBA_getCurrentInstance(), 1u);
}

// ---- Address texts and conversions ------------------------------------------------------------

TEST_F(NetworkExports, AddressTexts) {
    NARL_IP_ADDR v4{};
    const uint8_t four[4] = {198, 51, 100, 7};
    std::memcpy(v4.address, four, 4);
    v4.type = NARL_IP_TYPE_IPV4;
    // Only bytes 0, 1 and 15 are set, which gives the short text 2001::9 and leaves something
    // non-zero beyond byte 3.
    NARL_IP_ADDR v6{};
    v6.address[0] = 0x20;
    v6.address[1] = 0x01;
    v6.address[15] = 0x09;
    v6.type = NARL_IP_TYPE_IPV6;

    const char *first = narl_IPToStr(&v4);
    EXPECT_STREQ(first, "198.51.100.7");
    const char *second = narl_IPToStr(&v6);
    // Compares the pointers, not the texts. A caller that needs two addresses at once must copy
    // the first before asking for the second.
    EXPECT_EQ(first, second) << "one buffer";
    EXPECT_STREQ(first, "2001::9") << "the first text is overwritten";

    // Type 0 or any other value: decided by bytes 4 to 15.
    for (uint8_t type : {uint8_t{0}, uint8_t{7}}) {
        // With no usable type the tail decides. The first address has zeros in bytes 4 to 15 and
        // reads as IPv4; the second has 9 in byte 15 and reads as IPv6.
        NARL_IP_ADDR a = v4;
        a.type = type;
        EXPECT_STREQ(narl_IPToStr(&a), "198.51.100.7") << int{type};
        a = v6;
        a.type = type;
        EXPECT_STREQ(narl_IPToStr(&a), "2001::9") << int{type};
    }
    // The type byte wins over the content.
    NARL_IP_ADDR v6AsV4 = v6;
    v6AsV4.type = NARL_IP_TYPE_IPV4;
    // Only the first four bytes are used, 0x20, 0x01, 0 and 0, which are 32, 1, 0 and 0 in
    // decimal.
    EXPECT_STREQ(narl_IPToStr(&v6AsV4), "32.1.0.0");
    EXPECT_STREQ(narl_IPToStr(nullptr), "");
    EXPECT_STREQ(narl_IPv6ToStr(v6.address), "2001::9");
    EXPECT_STREQ(narl_IPv6ToStr(nullptr), "");
    EXPECT_STREQ(narl_IPv4ToStr(v6.address), "32.1.0.0");
    EXPECT_STREQ(narl_IPv4ToStr(nullptr), "");
    // Separate buffers let one IPv4 text and one IPv6 text be used in the same expression.
    EXPECT_NE(narl_IPv4ToStr(v4.address), narl_IPv6ToStr(v6.address)) << "a buffer per export";

    // Hides the fixture's text() for the rest of this test, so the captured output can't be read
    // below.
    char text[64];
    // Type 0 leaves the choice to the address bytes, 4 and 6 force a form, and other types are
    // refused. A null expected text marks a refusal, where only the status is checked.
    const struct {
        const uint8_t *address;
        char *buffer;
        uint32_t type;
        uint32_t status;
        const char *text;
    } byType[] = {
        {v6.address, text, 0, NARL_STATUS_SUCCESS, "2001::9"},
        {v4.address, text, 0, NARL_STATUS_SUCCESS, "198.51.100.7"},
        {v6.address, text, 4, NARL_STATUS_SUCCESS, "32.1.0.0"},
        {v6.address, text, 6, NARL_STATUS_SUCCESS, "2001::9"},
        {v6.address, text, 5, NARL_STATUS_INVALID_CALL_PARAMETER, nullptr},
        {v6.address, text, 1, NARL_STATUS_INVALID_CALL_PARAMETER, nullptr},
        {nullptr, text, 4, NARL_STATUS_INVALID_CALL_PARAMETER, nullptr},
        {v6.address, nullptr, 4, NARL_STATUS_INVALID_CALL_PARAMETER, nullptr},
    };
    for (const auto &c : byType) {
        // Cleared for each case, so a text left by the previous one can't satisfy the comparison.
        std::memset(text, 0, sizeof text);
        EXPECT_EQ(narl_IPToStrByType(c.address, c.buffer, c.type), c.status) << c.type;
        if (c.text != nullptr) {
            EXPECT_STREQ(text, c.text) << c.type;
        }
    }
}

TEST_F(NetworkExports, AddressRecordConversions) {
    NARL_FW_IP_ADDR firmware;
    std::memset(&firmware, kFill, sizeof firmware);
    // The bytes 1 to 16 are all different and none is zero, so a shifted, shortened or reordered
    // copy would be noticed.
    for (uint8_t i = 0; i < 16; ++i) firmware.address[i] = static_cast<uint8_t>(i + 1);
    NARL_IP_ADDR address;
    // Only the IPv6 type maps to IPv6. Anything unknown, such as 9, becomes IPv4.
    const struct {
        uint16_t firmwareType;
        uint8_t type;
    } fromFirmware[] = {{NARL_FW_IP_TYPE_IPV6, NARL_IP_TYPE_IPV6},
                        {NARL_FW_IP_TYPE_IPV4, NARL_IP_TYPE_IPV4},
                        {9, NARL_IP_TYPE_IPV4}};
    for (const auto &c : fromFirmware) {
        firmware.type = c.firmwareType;
        std::memset(&address, kFill, sizeof address);
        ASSERT_EQ(narl_copyIPFromFW(&firmware, &address), NARL_STATUS_SUCCESS);
        // All 16 bytes are carried over even when the type is IPv4, where just the first four hold
        // the address.
        EXPECT_EQ(std::memcmp(address.address, firmware.address, 16), 0);
        EXPECT_EQ(address.type, c.type) << c.firmwareType;
        for (uint8_t r : address.reserved) EXPECT_EQ(r, 0);
    }
    // The way back has the same fallback: a record whose type was never set, 0, goes to the
    // firmware as IPv4.
    const struct {
        uint8_t type;
        uint16_t firmwareType;
    } toFirmware[] = {{NARL_IP_TYPE_IPV6, NARL_FW_IP_TYPE_IPV6},
                      {NARL_IP_TYPE_IPV4, NARL_FW_IP_TYPE_IPV4},
                      {0, NARL_FW_IP_TYPE_IPV4}};
    // The address bytes are the ones the last conversion above left behind; only the type changes
    // from case to case.
    for (const auto &c : toFirmware) {
        address.type = c.type;
        std::memset(&firmware, kFill, sizeof firmware);
        ASSERT_EQ(narl_copyIPToFW(&address, &firmware), NARL_STATUS_SUCCESS);
        EXPECT_EQ(std::memcmp(firmware.address, address.address, 16), 0);
        EXPECT_EQ(firmware.type, c.firmwareType) << int{c.type};
        // The field was filled with kFill beforehand, so the conversion must have cleared it.
        EXPECT_EQ(firmware.reserved, 0);
    }
    EXPECT_EQ(narl_copyIPFromFW(nullptr, &address), NARL_STATUS_INVALID_CALL_PARAMETER);
    EXPECT_EQ(narl_copyIPFromFW(&firmware, nullptr), NARL_STATUS_INVALID_CALL_PARAMETER);
    EXPECT_EQ(narl_copyIPToFW(nullptr, &firmware), NARL_STATUS_INVALID_CALL_PARAMETER);
    EXPECT_EQ(narl_copyIPToFW(&address, nullptr), NARL_STATUS_INVALID_CALL_PARAMETER);
}

// ---- Configured settings, editors and saves -------------------------------------------------

TEST_F(NetworkExports, ConfiguredPortSettingsOnlyForAllGroups) {
    discover(kHost);
    // A single group number such as 5 is accepted with success, which captured() checks, but
    // prints nothing.
    const std::string nothing = captured([](NARL_OUTPUT_CTX *c) {
        return narl_GetConfiguredPortSettingsFormatted(kSlotStatic, c, 5);
    });
    EXPECT_EQ(nothing, "");

    ASSERT_EQ(HBA_DisplayFWSettings(kSlotStatic), NARL_STATUS_SUCCESS);
    // Has to be copied before the next captured(), which clears the test's own capture.
    const std::string screen = text();
    ASSERT_FALSE(screen.empty());
    const std::string all = captured([](NARL_OUTPUT_CTX *c) {
        return narl_GetConfiguredPortSettingsFormatted(kSlotStatic, c,
                                                       NARL_PORT_SETTINGS_ALL_GROUPS);
    });
    EXPECT_EQ(all, screen);
    // The second form takes no group and gives the same full screen.
    EXPECT_EQ(captured([](NARL_OUTPUT_CTX *c) {
                  return narl_GetConfiguredPortSettingsFormatted2(kSlotStatic, c);
              }),
              screen);
    // The null context is refused even for a group that would print nothing, so the check comes
    // first.
    EXPECT_EQ(narl_GetConfiguredPortSettingsFormatted(kSlotStatic, nullptr, 5),
              NARL_STATUS_INVALID_CALL_PARAMETER);

    // The link screens run in the same frame.
    ASSERT_EQ(HBA_setCurrentInstance(kSlotStatic), NARL_STATUS_SUCCESS);
    clear();
    ASSERT_EQ(HBA_dispConfigPortInfo(), NARL_STATUS_SUCCESS);
    // Taken from the screen of the current instance and then compared with the export, which is
    // given the slot instead.
    const std::string link = text();
    EXPECT_EQ(captured([](NARL_OUTPUT_CTX *c) {
                  return narl_GetConfiguredLinkConfigurationFormatted(kSlotStatic, c);
              }),
              link);
}

TEST_F(NetworkExports, AnEditorAnsweredFromTheConsoleThenASave) {
    discover(kHost);
    // The current instance starts on another port, so the editor must select the slot it was
    // given.
    HBA_setCurrentInstance(kSlotNoIPv6);
    // The answer is queued first because the editor reads it during the call.
    consoleInput_->feed("edited-alias\n");
    EXPECT_EQ(narl_ChangePortiSCSIAliasNameIntearactive(kSlotStatic), NARL_STATUS_SUCCESS);
    EXPECT_EQ(HBA_getCurrentInstance(), kSlotStatic);
    char alias[64] = {};
    hbafw::aliasText(image(kSlotStatic), alias, sizeof alias);
    EXPECT_STREQ(alias, "edited-alias");

    rediscover();
    hbafw::aliasText(image(kSlotStatic), alias, sizeof alias);
    EXPECT_STRNE(alias, "edited-alias") << "pending until the save";

    // The discovery threw the first edit away, so the editor is answered once more before the
    // save.
    consoleInput_->feed("edited-alias\n");
    ASSERT_EQ(narl_ChangePortiSCSIAliasNameIntearactive(kSlotStatic), NARL_STATUS_SUCCESS);
    // Moves the selection off the edited port again, so the save can't succeed just because the
    // editor left the right slot current.
    HBA_setCurrentInstance(kSlotNoIPv6);
    ASSERT_EQ(narl_Savechanges_nqIntearactive(kSlotStatic), NARL_STATUS_SUCCESS) << text();
    EXPECT_EQ(HBA_getCurrentInstance(), kSlotStatic);
    // Reads the adapter afresh, so the alias found now is the stored one and not the pending copy.
    rediscover();
    hbafw::aliasText(image(kSlotStatic), alias, sizeof alias);
    EXPECT_STREQ(alias, "edited-alias");
}

}  // namespace
