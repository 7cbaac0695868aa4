// The legacy 7300 restore of default port settings as the library exports
// it and as the port settings menu's row reaches it once the library is
// initialised: the factory values become pending and a save writes them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "export_test_fixture.h"
#include "hba/initfw_image.h"
#include "hba/port_table.h"
#include "narl/narl.h"
#include "settings/port_settings_menus.h"
#include "xrm/xrm.h"

namespace {

// Two adapters with one port each, so the chip the restore accepts and a chip it refuses are on
// the same host. Slots follow the order of this list, which gives the 7300 port slot 0 and the
// 7330 port slot 1; reordering the adapters means changing the enum below.
constexpr char kHost[] = R"({"adapters": [
  {"family": "7300", "serial": "DA73000971",
   "ports": [{"ipv4": "192.0.2.80", "subnetMask": "255.255.255.0", "gateway": "192.0.2.1"}]},
  {"family": "7330", "serial": "DA75000972", "ports": [{"ipv4": "192.0.2.81"}]}]})";
enum : uint32_t { kSlot7300 = 0, kSlot7330 = 1 };

// Has to differ from the factory time-out, or a restore that did nothing would pass;
// discoverChanged() asserts the difference.
constexpr uint16_t kChangedKeepAlive = 77;

class LegacyRestoreExport : public exporttest::ExportTest {
protected:
    LegacyRestoreExport() : ExportTest(100, "legacy-restore") {}

    // The 7300 port's flash with a keep-alive time-out and an alias of its
    // own, then a fresh discovery.
    void discoverChanged() {
        discover(kHost);
        XRMGT_HANDLE h = 0;
        ASSERT_EQ(XROpenDeviceiSCSI(kSlot7300, &h), XRMGT_NONE);
        INITFW image{};
        ASSERT_EQ(XRGetInitFW(h, &image), XRMGT_NONE);
        // Fills defaults_ with the factory image the tests compare against later, while image
        // keeps what was read from the port.
        ASSERT_EQ(XRSetFWDefaults(h, &defaults_), XRMGT_NONE);
        ASSERT_NE(defaults_.DeviceInfo.keepAliveTimeout, kChangedKeepAlive);
        image.DeviceInfo.keepAliveTimeout = kChangedKeepAlive;
        std::snprintf(image.Alias, sizeof image.Alias, "%s", "legacy-kept");
        ASSERT_EQ(XRSetInitFW(h, &image), XRMGT_NONE);
        XRCloseDeviceiSCSI(h);
        // The write above went through the driver interface, so the port table takes in the
        // changed values only with this new discovery.
        rediscover();
    }
    // Gives the image the library holds for the slot, not the adapter's flash: after a restore it
    // shows unsaved values, and after rediscover() what was really stored. The slot must hold a
    // port, since the pointers are followed unchecked.
    static const INITFW &pending(uint32_t slot) { return HBA_getHBAByInst(slot)->IFW->IFW_image; }

    INITFW defaults_{};
};

TEST_F(LegacyRestoreExport, MakesTheFactoryValuesPendingUntilASave) {
    discoverChanged();
    EXPECT_EQ(narl_CLegacy7300RestoreDefaultPortSettingsIntearactive(kSlot7300),
              NARL_STATUS_SUCCESS);
    EXPECT_EQ(HBA_getCurrentInstance(), kSlot7300);
    EXPECT_TRUE(exporttest::contains(text(), "become permanent until the HBA settings are saved.\n"))
        << text();
    EXPECT_EQ(HBA_getHBAByInst(kSlot7300)->IFW->modified, HBAFW_CHANGED);
    EXPECT_EQ(pending(kSlot7300).DeviceInfo.keepAliveTimeout, defaults_.DeviceInfo.keepAliveTimeout);

    ASSERT_EQ(narl_Savechanges_nqIntearactive(kSlot7300), NARL_STATUS_SUCCESS) << text();
    // Dropping the held image makes the next two checks prove what the save stored.
    rediscover();
    EXPECT_EQ(pending(kSlot7300).DeviceInfo.keepAliveTimeout, defaults_.DeviceInfo.keepAliveTimeout);
    // The restore covers the port settings but leaves the alias alone.
    EXPECT_STREQ(pending(kSlot7300).Alias, "legacy-kept");
}

TEST_F(LegacyRestoreExport, RefusesOtherChips) {
    discover(kHost);
    // A copy, not a reference, so the comparison after the call has the earlier bytes.
    const INITFW before = pending(kSlot7330);
    // The refusal still returns success, so only the message and the untouched image tell it from
    // a restore.
    EXPECT_EQ(narl_CLegacy7300RestoreDefaultPortSettingsIntearactive(kSlot7330),
              NARL_STATUS_SUCCESS);
    EXPECT_TRUE(exporttest::contains(text(), "This option is supported for 7300 HBAs only.\n"));
    EXPECT_EQ(HBA_getHBAByInst(kSlot7330)->IFW->modified, HBAFW_UNCHANGED);
    EXPECT_EQ(std::memcmp(&before, &pending(kSlot7330), sizeof before), 0);
}

TEST_F(LegacyRestoreExport, PortSettingsMenuRowRunsTheRestore) {
    discoverChanged();
    // The menu takes no slot argument and works on the current instance.
    HBA_setCurrentInstance(kSlot7300);
    // Row 4, then the exit, which asks whether to save: no.
    consoleInput_->feed("4\nE\nn\n");
    EXPECT_EQ(HBAFW_Menu(), NARL_STATUS_SUCCESS) << text();
    EXPECT_TRUE(exporttest::contains(text(), "This function is resetting the firmware to its\n"))
        << text();
    EXPECT_EQ(pending(kSlot7300).DeviceInfo.keepAliveTimeout, defaults_.DeviceInfo.keepAliveTimeout);
    EXPECT_STREQ(pending(kSlot7300).Alias, "legacy-kept");
}

}  // namespace
