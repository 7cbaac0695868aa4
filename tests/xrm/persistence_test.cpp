// Persistence of the flash over processes, and pending against active: a
// write that needs a reset is kept at once but runs only after the reset.
#include "xrm_test_support.h"

namespace {

using xrmtest::XrmTest;

// Writes port settings through the library and checks which take effect at once and which wait for
// a reset. A test compares two views of a port: initFW() gives the image stored in flash, portal()
// the settings the port runs on. restartProcess() shows that a value outlives the process and
// reset() moves pending values into the running port. Handles are opened again after
// restartProcess(), while a handle is still used after reset(). Ports 0 and 1 share one adapter,
// ports 2 and 3 the other.
class PersistenceTest : public XrmTest {
protected:
    // Writes a new static address into port instance's image.
    void writeAddress(XRMGT_HANDLE h, uint8_t last) {
        INITFW image = initFW(h);
        image.IPAddr.IPAddress[3] = last;
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(XRSetInitFW(h, &image), XRMGT_NONE);
    }
};

TEST_F(PersistenceTest, ImageWriteIsPendingUntilTheAdapterIsReset) {
    XRMGT_HANDLE h = open(0);
    writeAddress(h, 77);

    // Kept in flash at once, even for a new process; the port still runs on
    // the old address.
    restartProcess();
    h = open(0);
    EXPECT_EQ(xrmtest::ipText(initFW(h).IPAddr), "192.0.2.77");
    EXPECT_EQ(xrmtest::ipText(portal(h).IPAddr), "192.0.2.10");
    // The node properties follow the running port, not the flash, so they still show .10 while the
    // image holds .77.
    HBAISCSINODE node{};
    ASSERT_EQ(XRGetHbaDeviceNodePropertyiSCSI(h, &node), XRMGT_NONE);
    EXPECT_EQ(xrmtest::ipText(node.NodeInfoISCSI.IPAddr), "192.0.2.10");

    // A reset of the other port resets the whole adapter.
    const XRMGT_HANDLE other = open(1);
    // The address was written through port 0, so its change coming into force here shows that the
    // reset reached the sibling port.
    reset(other);
    restartProcess();
    h = open(0);
    EXPECT_EQ(xrmtest::ipText(portal(h).IPAddr), "192.0.2.77");
    EXPECT_EQ(xrmtest::ipText(initFW(h).IPAddr), "192.0.2.77");
    // The other adapter was not touched.
    EXPECT_EQ(xrmtest::ipText(portal(open(2)).IPAddr), "198.51.100.10");
}

TEST_F(PersistenceTest, CallerCannotWriteTheAdapterOwnedFields) {
    const XRMGT_HANDLE h = open(1);
    INITFW image = initFW(h);
    // Both fields are set to values that differ from the port's own. The write succeeds all the
    // same: they are ignored, not refused, and read back as 1 and XRM_ADDR_STATE_VALID.
    image.Instance = 9;
    image.IPv4AddrState = 0;
    ASSERT_EQ(XRSetInitFW(h, &image), XRMGT_NONE);
    reset(h);
    const INITFW after = initFW(h);
    EXPECT_EQ(xrmtest::v(after.Instance), 1);
    EXPECT_EQ(xrmtest::v(after.IPv4AddrState), XRM_ADDR_STATE_VALID);
}

TEST_F(PersistenceTest, RefusesAnImageWhoseAddressCannotRun) {
    struct Case {
        const char *what;
        uint8_t address[4];
        uint8_t mask[4];
    };
    const Case cases[] = {
        {"multicast address", {224, 0, 0, 5}, {255, 255, 255, 0}},
        {"loopback address", {127, 0, 0, 1}, {255, 0, 0, 0}},
        {"broadcast of its subnet", {192, 0, 2, 255}, {255, 255, 255, 0}},
        {"network of its subnet", {192, 0, 2, 0}, {255, 255, 255, 0}},
        {"mask with a hole", {192, 0, 2, 40}, {255, 0, 255, 0}},
    };
    const XRMGT_HANDLE h = open(0);
    const INITFW before = initFW(h);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from the image read before the loop, so one row's address and mask never carry
        // over into the next.
        INITFW image = before;
        xrmtest::setIp(image.IPAddr, c.address[0], c.address[1], c.address[2], c.address[3]);
        xrmtest::setIp(image.SubnetMask, c.mask[0], c.mask[1], c.mask[2], c.mask[3]);
        EXPECT_EQ(XRSetInitFW(h, &image), XRMGT_INV_INITFW_DATA);
        EXPECT_NE(std::string(XRGetErrorStringiSCSI(XRMGT_INV_INITFW_DATA)).find("INITFW"),
                  std::string::npos);
    }
    EXPECT_EQ(xrmtest::ipText(initFW(h).IPAddr), "192.0.2.10") << "nothing was written";
}

TEST_F(PersistenceTest, AcbAppliedNowRunsAtOnceAndStoredWaitsForTheReset) {
    const XRMGT_HANDLE h = open(2);
    XRMGT_ACB acb{};
    ASSERT_EQ(XRGetACB(h, &acb), XRMGT_NONE);
    EXPECT_EQ(xrmtest::ipText(acb.IPAddr), "198.51.100.10");
    EXPECT_EQ(std::string(acb.iSCSIName), std::string(initFW(h).iSCSIName));

    // Stored only: the flash goes to .50 while the port keeps running on .10.
    acb.IPAddr.IPAddress[3] = 50;
    ASSERT_EQ(XRSetACB(h, &acb, XRM_ACB_STORE_FOR_RESET), XRMGT_NONE);
    EXPECT_EQ(xrmtest::ipText(portal(h).IPAddr), "198.51.100.10");
    EXPECT_EQ(xrmtest::ipText(initFW(h).IPAddr), "198.51.100.50");

    // A third value, so that the running address tells its source: .51 can only come from the
    // block applied below, not from the .50 still pending in flash.
    acb.IPAddr.IPAddress[3] = 51;
    ASSERT_EQ(XRDisableACB(h), XRMGT_NONE);
    EXPECT_EQ(xrmtest::ipText(portal(h).IPAddr), "0.0.0.0") << "address block down";
    ASSERT_EQ(XRSetACB(h, &acb, XRM_ACB_APPLY_NOW), XRMGT_NONE);
    EXPECT_EQ(xrmtest::ipText(portal(h).IPAddr), "198.51.100.51");
    EXPECT_EQ(xrmtest::v(initFW(h).IPv4AddrState), XRM_ADDR_STATE_VALID);
    XRMGT_FW_STATE state{};
    ASSERT_EQ(XRGetHbaFWStateProps(h, &state), XRMGT_NONE);
    EXPECT_EQ(xrmtest::v(state.State), 0);

    // The same block was accepted just above, so the refusal is for the mode argument alone.
    EXPECT_EQ(XRSetACB(h, &acb, 1), XRMGT_INVALID_PARAMETER);
}

TEST_F(PersistenceTest, ApplyingAnAcbKeepsPendingImageFieldsPending) {
    const XRMGT_HANDLE h = open(0);
    INITFW image = initFW(h);
    image.EthernetMTU = 9000;  // not an ACB field: waits for a reset
    ASSERT_EQ(XRSetInitFW(h, &image), XRMGT_NONE);
    XRMGT_ACB acb{};
    ASSERT_EQ(XRGetACB(h, &acb), XRMGT_NONE);
    acb.IPAddr.IPAddress[3] = 60;
    ASSERT_EQ(XRSetACB(h, &acb, XRM_ACB_APPLY_NOW), XRMGT_NONE);
    EXPECT_EQ(xrmtest::ipText(portal(h).IPAddr), "192.0.2.60");
    // Applying the block also writes the flash. Rebuilding the image from the running settings at
    // that point would lose the 9000 written before.
    EXPECT_EQ(xrmtest::v(initFW(h).EthernetMTU), 9000) << "flash keeps both writes";
}

TEST_F(PersistenceTest, AliasIsAdapterWideAndAtOnce) {
    const XRMGT_HANDLE first = open(2);
    const XRMGT_HANDLE second = open(3);
    // Written through port 2 and read through port 3 after a new start without a reset, which
    // shows both that the alias belongs to the adapter and that it needs no reset.
    ASSERT_EQ(XRSetHBAAlias(first, "rack-7 k7q"), XRMGT_NONE);
    restartProcess();
    HBALEVELPARAMS level{};
    ASSERT_EQ(XRGetHBALevelParams(open(3), &level), XRMGT_NONE);
    EXPECT_STREQ(level.Alias, "rack-7 k7q");
    ASSERT_EQ(XRGetHBALevelParams(open(0), &level), XRMGT_NONE);
    EXPECT_STREQ(level.Alias, "") << "the other adapter keeps its own";

    (void)second;
    // Both sides of the limit: 65 characters are refused, 64 are accepted.
    const std::string tooLong(65, 'a');
    EXPECT_EQ(XRSetHBAAlias(open(2), tooLong.c_str()), XRMGT_INVALID_PARAMETER);
    EXPECT_EQ(XRSetHBAAlias(open(2), std::string(64, 'b').c_str()), XRMGT_NONE);
}

TEST_F(PersistenceTest, HbaLevelParamsAreKeptWithoutTouchingTheAlias) {
    const XRMGT_HANDLE h = open(0);
    ASSERT_EQ(XRSetHBAAlias(h, "new alias"), XRMGT_NONE);
    HBALEVELPARAMS level{};
    ASSERT_EQ(XRGetHBALevelParams(h, &level), XRMGT_NONE);
    level.TCPMaxWindowSize = 16384;
    level.FragReassTimeout = 300;
    // Sets one bit and keeps the others as read; the exact comparison below therefore also expects
    // that no other bit was set before.
    level.ReservedTCPConfig |= 0x00010000u;
    // The structure carries an alias too, but this write must leave it out. Otherwise a caller
    // saving parameters it read earlier would bring back an old alias.
    std::strcpy(level.Alias, "stale copy");
    ASSERT_EQ(XRSetHBALevelParams(h, &level), XRMGT_NONE);
    restartProcess();
    HBALEVELPARAMS read{};
    ASSERT_EQ(XRGetHBALevelParams(open(0), &read), XRMGT_NONE);
    EXPECT_EQ(xrmtest::v(read.TCPMaxWindowSize), 16384);
    EXPECT_EQ(xrmtest::v(read.FragReassTimeout), 300);
    EXPECT_EQ(xrmtest::v(read.ReservedTCPConfig), 0x00010000u);
    EXPECT_STREQ(read.Alias, "new alias");

    level.TCPMaxWindowSize = 4095;
    EXPECT_EQ(XRSetHBALevelParams(open(0), &level), XRMGT_INVALID_PARAMETER);
    // Puts the window back to the lower limit, 4096, so that the next refusal comes from the
    // timeout: 300 was accepted above, 601 is too long.
    level.TCPMaxWindowSize = 4096;
    level.FragReassTimeout = 601;
    EXPECT_EQ(XRSetHBALevelParams(open(0), &level), XRMGT_INVALID_PARAMETER);
}

TEST_F(PersistenceTest, LinkWordIsConfiguredAtOnceAndRunsAfterTheReset) {
    const XRMGT_HANDLE h = open(0);
    uint16_t word = 0;
    ASSERT_EQ(XRGetAutoNegFlowCntlLinkSpd(h, &word), XRMGT_NONE);
    EXPECT_TRUE(word & XRM_LINK_AUTO_NEGOTIATE);
    // The getter returns the configured word, the portal the link as it runs: auto-negotiation is
    // configured, and flow control, full duplex and 1G are in force.
    EXPECT_EQ(xrmtest::v(portal(h).flowControlDuplexLinkSpeed),
              XRM_LINK_FLOW_CONTROL | XRM_LINK_FULL_DUPLEX | XRM_LINK_SPEED_1G);

    // Leaves out the auto-negotiation bit, which makes this a fixed setting; the exact comparison
    // below would fail if the library added the bit back.
    ASSERT_EQ(XRSetAutoNegFlowCntlLinkSpd(h, XRM_LINK_HALF_DUPLEX | XRM_LINK_SPEED_100M),
              XRMGT_NONE);
    ASSERT_EQ(XRGetAutoNegFlowCntlLinkSpd(h, &word), XRMGT_NONE);
    EXPECT_EQ(word, XRM_LINK_HALF_DUPLEX | XRM_LINK_SPEED_100M);
    EXPECT_EQ(xrmtest::v(portal(h).flowControlDuplexLinkSpeed),
              XRM_LINK_FLOW_CONTROL | XRM_LINK_FULL_DUPLEX | XRM_LINK_SPEED_1G);
    reset(h);
    EXPECT_EQ(xrmtest::v(portal(h).flowControlDuplexLinkSpeed), XRM_LINK_HALF_DUPLEX | XRM_LINK_SPEED_100M);

    // A fixed speed the port cannot run, or no speed at all, is refused.
    EXPECT_EQ(XRSetAutoNegFlowCntlLinkSpd(h, XRM_LINK_FULL_DUPLEX | XRM_LINK_SPEED_10G),
              XRMGT_INVALID_PARAMETER);
    EXPECT_EQ(XRSetAutoNegFlowCntlLinkSpd(h, XRM_LINK_FULL_DUPLEX), XRMGT_INVALID_PARAMETER);
}

TEST_F(PersistenceTest, IsnsSettingsPersist) {
    const XRMGT_HANDLE h = open(2);
    XRM_ISNS_CONFIG isns{};
    // Filled in before the call, as the structure is input as well as output here.
    isns.RecordVersion = 3;
    ASSERT_EQ(XRGet_iSNSDiscoveryConfig(h, &isns), XRMGT_NONE);
    EXPECT_TRUE(isns.StatusFlags & XRM_ISNS_NO_RESET_NEEDED);
    // A named server is asked when the settings are read: a loopback
    // address and a port where nothing listens keep the asking here.
    isns.performiSNSDiscovery = 1;
    xrmtest::setIp(isns.ipAddr, 127, 0, 0, 3);
    isns.PortNumber = 3206;
    isns.iSNSNotSupported = 0;
    ASSERT_EQ(XRSet_iSNSDiscoveryConfig(h, &isns), XRMGT_NONE);
    restartProcess();
    XRM_ISNS_CONFIG read{};
    read.RecordVersion = 3;
    ASSERT_EQ(XRGet_iSNSDiscoveryConfig(open(2), &read), XRMGT_NONE);
    EXPECT_EQ(xrmtest::v(read.performiSNSDiscovery), 1);
    EXPECT_EQ(xrmtest::ipText(read.ipAddr), "127.0.0.3");
    EXPECT_EQ(xrmtest::v(read.PortNumber), 3206);
    EXPECT_EQ(xrmtest::v(read.iSNSNotSupported), 0);

    // The rest of the structure was accepted above, so only the value 2 can cause the refusal; 1
    // is accepted.
    isns.performiSNSDiscovery = 2;
    EXPECT_EQ(XRSet_iSNSDiscoveryConfig(open(2), &isns), XRMGT_INVALID_PARAMETER);
}

TEST_F(PersistenceTest, ImageWriteDoesNotDisturbIsnsSettings) {
    const XRMGT_HANDLE h = open(2);
    XRM_ISNS_CONFIG isns{};
    // RecordVersion stays zero here, and the read is expected to succeed with that too.
    ASSERT_EQ(XRGet_iSNSDiscoveryConfig(h, &isns), XRMGT_NONE);
    isns.performiSNSDiscovery = 1;
    xrmtest::setIp(isns.ipAddr, 127, 0, 0, 4);
    isns.PortNumber = 3206;  // nothing listens there (see IsnsSettingsPersist)
    ASSERT_EQ(XRSet_iSNSDiscoveryConfig(h, &isns), XRMGT_NONE);
    // Read after the iSNS write, on the same port. The image write and the reset that brings it
    // into force must both leave the server address and port number as they were set.
    INITFW image = initFW(h);
    image.IPAddr.IPAddress[3] = 90;
    ASSERT_EQ(XRSetInitFW(h, &image), XRMGT_NONE);
    reset(h);
    XRM_ISNS_CONFIG read{};
    ASSERT_EQ(XRGet_iSNSDiscoveryConfig(h, &read), XRMGT_NONE);
    EXPECT_EQ(xrmtest::ipText(read.ipAddr), "127.0.0.4");
    EXPECT_EQ(xrmtest::v(read.PortNumber), 3206);
}

}  // namespace
