// The iSNS settings dialogues against the software adapter: what the
// interactive dialogues ask and store for answers typed at the console, the
// port default, the refusals of ports without iSNS or without the address
// family chosen, and the command-line forms. Every change is checked in the
// port's model and, after the save, in what the adapter itself holds.
#include "settings/isns_settings.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hba/initfw_image.h"
#include "hba/isns_params.h"
#include "hba/port_table.h"
#include "hba/save_reset.h"
#include "hba/save_reset_fixture.h"
#include "xrm/xrm.h"

namespace {

// An adapter of a family with iSNS but without IPv6: the IPv4 iSNS
// dialogue's port.
constexpr char kHostIPv4Only[] = R"({"adapters": [{"family": "Zelvra",
  "ports": [{"ipv4": "192.0.2.40"}]}]})";

// A comparable summary of an iSNS record. The type matters beside the address text because IPv4
// and IPv6 servers share one byte array, and the text depends on how those bytes are read.
struct Server {
    bool on;
    std::string address;
    uint16_t type;
    uint16_t port;
};

std::string addressText(const XRMGT_IP_ADDR &address) {
    char text[INET6_ADDRSTRLEN] = {};
    // Type decides how the bytes are read, and anything but IPv6 is taken as IPv4, using the first
    // four bytes. The bytes of 2001:db8::20 under the IPv4 type would come out as 32.1.13.184.
    inet_ntop(address.Type == XRMGT_IPV6_TYPE ? AF_INET6 : AF_INET, address.IPAddress, text,
              sizeof text);
    return text;
}

Server serverOf(const XRM_ISNS_CONFIG &config) {
    return {config.performiSNSDiscovery != 0, addressText(config.ipAddr), config.ipAddr.Type,
            config.PortNumber};
}

void expectServer(const XRM_ISNS_CONFIG &config, const Server &expected) {
    const Server got = serverOf(config);
    EXPECT_EQ(got.on, expected.on);
    EXPECT_EQ(got.address, expected.address);
    EXPECT_EQ(got.type, expected.type);
    EXPECT_EQ(got.port, expected.port);
}

// The iSNS settings the adapter holds, read through a handle of its own.
XRM_ISNS_CONFIG adapterSettings(uint32_t instance) {
    XRMGT_HANDLE h = 0;
    EXPECT_EQ(XROpenDeviceiSCSI(instance, &h), XRMGT_NONE);
    // The record is zeroed and its RecordVersion filled in before the call, so no field goes in
    // uninitialised. The handle is closed before the return, so repeated reads do not pile up open
    // handles.
    XRM_ISNS_CONFIG config{};
    config.RecordVersion = 3;
    EXPECT_EQ(XRGet_iSNSDiscoveryConfig(h, &config), XRMGT_NONE);
    XRCloseDeviceiSCSI(h);
    return config;
}

class IsnsSettingsTest : public savetest::SaveResetTest {
protected:
    static hbaIFW_t &settings(uint32_t inst) { return *port(inst).IFW; }
    static XRM_ISNS_CONFIG &config(uint32_t inst) { return settings(inst).iSNSConfig; }

    // The model holds the expected server and the change is pending; after
    // the save the adapter holds it too.
    void expectSavedServer(uint32_t inst, const Server &expected) {
        // The pending mark and the model are checked first, so a mismatch found only later points
        // to the save. On a failed save ASSERT leaves only this helper; the calling test goes on.
        EXPECT_EQ(settings(inst).isnsModified, 1);
        expectServer(config(inst), expected);
        HBA_SetSaveWithoutAsking(1);
        ASSERT_EQ(HBA_SaveHBASettings(inst), 0u) << capture_.text();
        expectServer(adapterSettings(inst), expected);
    }

    // No iSNS row keeps a value after a dialogue or command.
    static void expectRowsReleased() {
        for (uint32_t row = 0; row < ISNS_PARAM_ROWS; ++row)
            EXPECT_EQ(ISNSParam[row].value, nullptr) << ISNSParam[row].keyword;
    }

    static void setIPv4Enabled(uint32_t inst, bool on) {
        uint16_t &options = port(inst).IFW->IFW_image.DeviceInfo.IPOptions;
        options = static_cast<uint16_t>(on ? options | hbafw::IPO_ENABLE_IPV4
                                           : options & ~hbafw::IPO_ENABLE_IPV4);
    }
    static void setIPv6Enabled(uint32_t inst, bool on) {
        uint16_t &options = port(inst).IFW->IFW_image.DeviceInfo.IPv6Options;
        options = static_cast<uint16_t>(on ? options | hbafw::IPV6O_ENABLE_IPV6
                                           : options & ~hbafw::IPV6O_ENABLE_IPV6);
    }
};

// ---- The port default ----------------------------------------------------------------------

TEST_F(IsnsSettingsTest, ThePortDefaultIsAppliedOnlyWhenNoPortIsGivenOrHeld) {
    EXPECT_EQ(setiSNSPortDefault(nullptr), 103u);
    discover();
    config(0).PortNumber = 3260;
    ASSERT_EQ(setISNS_PORT("3260"), 0u);
    EXPECT_EQ(setiSNSPortDefault(&port(0)), 0u);
    EXPECT_EQ(config(0).PortNumber, 3260);

    // No value given but a port held: the held port stays (the dialogue
    // then offers it, and an empty answer keeps it).
    paramFreeValues(ISNSParam);
    EXPECT_EQ(setiSNSPortDefault(&port(0)), 0u);
    EXPECT_EQ(config(0).PortNumber, 3260);
    EXPECT_EQ(ISNSParam[ISNS_ROW_PORT].value, nullptr);

    // Neither: the default, in the row and in the settings.
    config(0).PortNumber = 0;
    EXPECT_EQ(setiSNSPortDefault(&port(0)), 1u);
    EXPECT_EQ(config(0).PortNumber, ISNS_DEFAULT_SERVER_PORT);
    // ASSERT keeps the copy below from reading through a null pointer. The row's value is copied
    // into a uint32_t and compared there with 3205 spelled out, which pins the number
    // independently of the constant.
    ASSERT_NE(ISNSParam[ISNS_ROW_PORT].value, nullptr);
    uint32_t held = 0;
    std::memcpy(&held, ISNSParam[ISNS_ROW_PORT].value, sizeof held);
    EXPECT_EQ(held, 3205u);

    // A given value and no server port held yet: the given value stays.
    config(0).PortNumber = 0;
    ASSERT_EQ(setISNS_PORT("3999"), 0u);
    EXPECT_EQ(setiSNSPortDefault(&port(0)), 0u);
    std::memcpy(&held, ISNSParam[ISNS_ROW_PORT].value, sizeof held);
    EXPECT_EQ(held, 3999u);
    // ISNSParam outlives the test, so the port value left in its row is released here; otherwise a
    // following test could start with 3999 as a given port.
    paramFreeValues(ISNSParam);
}

TEST_F(IsnsSettingsTest, AnEmptyPortAnswerKeepsTheConfiguredServerPort) {
    discover(kHostIPv4Only);
    HBA_setCurrentInstance(0);
    input("on\n192.0.2.200\n3260\n");
    ASSERT_EQ(HBAFW_IPv4iSNSSetByInst(0), 0u);
    expectSavedServer(0, {true, "192.0.2.200", XRMGT_IPV4_TYPE, 3260});
    capture_.clear();
    // Three empty answers keep the switch, the address and the port. The port prompt must offer
    // 3260; if the default replaced it although a port is held, the empty answer would store 3205.
    input("\n\n\n");
    EXPECT_EQ(HBAFW_IPv4iSNSSetByInst(0), 0u);
    EXPECT_TRUE(printed("iSNS Port Number [3260]: ")) << capture_.text();
    expectSavedServer(0, {true, "192.0.2.200", XRMGT_IPV4_TYPE, 3260});
}

// ---- The IPv4 dialogue ---------------------------------------------------------------------

TEST_F(IsnsSettingsTest, TheIPv4DialogueTurnsTheServerOnAndOff) {
    discover(kHostIPv4Only);
    // Fixes which dialogue HBAFW_iSNSSet leads to: on a port without IPv6 it is the IPv4 one, with
    // the prompts checked below and no choice between address families.
    ASSERT_EQ(HBA_isIPv6Supported(0), 0);
    HBA_setCurrentInstance(0);

    input("on\n192.0.2.200\n3206\n");
    EXPECT_EQ(HBAFW_iSNSSet(), 0u);
    EXPECT_TRUE(printed("Use iSNS[off]: ")) << capture_.text();
    EXPECT_TRUE(printed("iSNS IP Address["));
    EXPECT_TRUE(printed("iSNS Port Number [3205]: "));
    expectRowsReleased();
    expectSavedServer(0, {true, "192.0.2.200", XRMGT_IPV4_TYPE, 3206});

    // Empty answers keep the server; off turns iSNS off and keeps the rest.
    capture_.clear();
    HBA_setCurrentInstance(0);
    input("\n\n\n");
    EXPECT_EQ(HBAFW_IPv4iSNSSetByInst(0), 0u);
    EXPECT_TRUE(printed("Use iSNS[on]: "));
    EXPECT_TRUE(printed("iSNS IP Address[192.0.2.200]: "));
    // With off the dialogue needs no further answer. Only the switch changes: address, type and
    // port are still expected in the adapter after the save.
    input("off\n");
    EXPECT_EQ(HBAFW_IPv4iSNSSetByInst(0), 0u);
    EXPECT_FALSE(printed("iSNS IP Address[192.0.2.200]: \niSNS IP"));
    expectSavedServer(0, {false, "192.0.2.200", XRMGT_IPV4_TYPE, 3206});
}

TEST_F(IsnsSettingsTest, TheIPv4DialogueRefusesABadAddressAndChangesNothingThen) {
    discover(kHostIPv4Only);
    input("\nnot-an-address\n\n");
    EXPECT_EQ(HBAFW_IPv4iSNSSetByInst(0), 0u);  // iSNS stays off: nothing asked
    EXPECT_EQ(settings(0).isnsModified, 1);

    settings(0).isnsModified = 0;
    // Turning the switch on in the model makes the empty first answer keep it on, so this time
    // not-an-address does reach the address prompt. The mark was cleared to show that a refused
    // dialogue leaves it alone.
    config(0).performiSNSDiscovery = 1;
    input("\nnot-an-address\n\n");
    EXPECT_EQ(HBAFW_IPv4iSNSSetByInst(0), 100u);
    EXPECT_TRUE(printed("HBA parameter value not-an-address invalid for ISNS_Address."));
    EXPECT_TRUE(printed("Invalid input.\n"));
    EXPECT_EQ(settings(0).isnsModified, 0);
    expectRowsReleased();
}

// ---- The combined dialogue -----------------------------------------------------------------

TEST_F(IsnsSettingsTest, TheCombinedDialogueTakesAnIPv4OrAnIPv6Server) {
    discover();
    ASSERT_EQ(HBA_isIPv6Supported(0), 1);
    setIPv4Enabled(0, true);
    setIPv6Enabled(0, true);
    HBA_setCurrentInstance(0);

    input("on\n2\n2001:db8::20\n\n");
    EXPECT_EQ(HBAFW_iSNSSet(), 0u) << capture_.text();
    EXPECT_TRUE(printed("Set IPv4 or IPv6 address: \n1. IPv4 Address: "));
    EXPECT_TRUE(printed("Select 1 or 2 : "));
    EXPECT_TRUE(printed("iSNS IPv6 Address ["));
    expectRowsReleased();
    expectSavedServer(0, {true, "2001:db8::20", XRMGT_IPV6_TYPE, 3205});

    // Choosing IPv4 while an IPv6 server is held: that server is dropped
    // before the prompt, not shown or saved as IPv4 bytes.
    capture_.clear();
    HBA_setCurrentInstance(0);
    // The empty address answer keeps the offered 0.0.0.0. Had the IPv6 bytes been kept under the
    // IPv4 type, the prompt would show 32.1.13.184. Only the model is checked after this dialogue;
    // the next one gives an address and is the one saved.
    input("\n1\n\n3207\n");
    EXPECT_EQ(HBAFW_IPv6iSNSSetByInst(0), 0u) << capture_.text();
    EXPECT_TRUE(printed("1. IPv4 Address: 0.0.0.0\n"));
    EXPECT_TRUE(printed("iSNS IPv4 Address [0.0.0.0]: "));
    EXPECT_EQ(settings(0).isnsModified, 1);
    expectServer(config(0), {true, "0.0.0.0", XRMGT_IPV4_TYPE, 3207});

    input("\n1\n192.0.2.201\n\n");
    EXPECT_EQ(HBAFW_IPv6iSNSSetByInst(0), 0u);
    expectSavedServer(0, {true, "192.0.2.201", XRMGT_IPV4_TYPE, 3207});
}

TEST_F(IsnsSettingsTest, TheCombinedDialogueRefusesWhatThePortCannotUse) {
    discover();
    setIPv4Enabled(0, true);
    setIPv6Enabled(0, false);
    HBA_setCurrentInstance(0);
    // Two kinds of refusal are told apart: with both families off the dialogue ends with 100
    // before its first question, otherwise a bad choice gives ISNS_CHOICE_INVALID. Where a warning
    // is listed twice, it is printed once on entry and again after that family is chosen. The
    // answer 1x is refused although it starts with a valid choice, so the answer must match as a
    // whole.
    const struct {
        const char *name;
        bool ipv4;
        bool ipv6;
        const char *answers;
        uint32_t status;
        std::vector<std::string> texts;  // printed in this order
    } cases[] = {
        {"IPv6 chosen, IPv6 off", true, false, "on\n2\n\n", ISNS_CHOICE_INVALID,
         {"Warning: NOT IPv6 Enabled HBA\n", "Use iSNS[", "Select 1 or 2 : ",
          "Warning: NOT IPv6 Enabled HBA\n", "Invalid input.\n", "Press a key to continue.\n"}},
        {"IPv4 chosen, IPv4 off", false, true, "on\n1\n\n", ISNS_CHOICE_INVALID,
         {"Warning: NOT IPv4 Enabled HBA\n", "Use iSNS[", "Select 1 or 2 : ",
          "Warning: NOT IPv4 Enabled HBA\n", "Invalid input.\n", "Press a key to continue.\n"}},
        {"neither 1 nor 2", true, true, "on\n3\n\n", ISNS_CHOICE_INVALID,
         {"Select 1 or 2 : ", "Invalid input.\n", "Press a key to continue.\n"}},
        {"not a number", true, true, "on\n1x\n\n", ISNS_CHOICE_INVALID,
         {"Select 1 or 2 : ", "Invalid input.\n", "Press a key to continue.\n"}},
        {"both families off", false, false, "\n", 100,
         {"Warning: NOT IPv6 Enabled HBA\n", "Warning: NOT IPv4 Enabled HBA\n",
          "Press a key to continue.\n"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setIPv4Enabled(0, c.ipv4);
        setIPv6Enabled(0, c.ipv6);
        const XRM_ISNS_CONFIG before = config(0);
        settings(0).isnsModified = 0;
        capture_.clear();
        // The last empty line of a case is there for "Press a key to continue"; without it that
        // wait would meet the end of input.
        input(c.answers);
        EXPECT_EQ(HBAFW_iSNSSet(), c.status);
        const std::string text = capture_.text();
        size_t at = 0;
        for (const std::string &piece : c.texts) {
            at = text.find(piece, at);
            ASSERT_NE(at, std::string::npos) << piece << " in\n" << text;
            at += piece.size();
        }
        EXPECT_EQ(text.find("Use iSNS[") != std::string::npos, c.status != 100);
        EXPECT_EQ(settings(0).isnsModified, 0);
        EXPECT_EQ(config(0).ipAddr.Type, before.ipAddr.Type);
        EXPECT_EQ(std::memcmp(config(0).ipAddr.IPAddress, before.ipAddr.IPAddress, 16), 0);
        expectRowsReleased();
    }
}

// ---- Ports without iSNS --------------------------------------------------------------------

TEST_F(IsnsSettingsTest, APortWithoutISNSIsRefusedByEveryForm) {
    discover(savetest::kHost7300);
    ASSERT_EQ(HBA_isiSNSSupported(&port(0)), 0);
    // The two dialogues differ here: the IPv4 form prints the reason and still returns 0, while
    // the IPv6 form returns 174, as the command-line forms do.
    EXPECT_EQ(HBAFW_IPv4iSNSSetByInst(0), 0u);
    EXPECT_TRUE(printed("ISNS not supported by driver version 5.2.1.8\n")) << capture_.text();
    EXPECT_EQ(HBAFW_IPv6iSNSSetByInst(0), 174u);
    // Fills a row so that the command-line forms have something to release; the row check below
    // shows that a refusal clears it too.
    ASSERT_EQ(setISNSON("on"), 0u);
    EXPECT_EQ(HBAFW_iSNSSeti_CL(0), 174u);
    EXPECT_EQ(HBAFW_iSNSSeti_CL_IPv6(0), 174u);
    EXPECT_TRUE(printed("ISNS not supported \n"));
    EXPECT_EQ(settings(0).isnsModified, 0);
    expectRowsReleased();
    EXPECT_TRUE(log_.writes().empty()) << savetest::joined(log_.writes());
    // Instance 7 has no port. The dialogues answer with 113 and the command-line forms with 100,
    // so a caller cannot test for one common code.
    EXPECT_EQ(HBAFW_IPv4iSNSSetByInst(7), 113u);
    EXPECT_EQ(HBAFW_IPv6iSNSSetByInst(7), 113u);
    EXPECT_EQ(HBAFW_iSNSSeti_CL(7), 100u);
    EXPECT_EQ(HBAFW_iSNSSeti_CL_IPv6(7), 100u);
}

// ---- The command-line forms ----------------------------------------------------------------

TEST_F(IsnsSettingsTest, TheCommandLineFormsApplyTheStoredValuesAndSave) {
    discover();
    // The command-line forms save by themselves, so the question must be turned off before the
    // first one runs; the adapter is then read directly, without a separate save.
    HBA_SetSaveWithoutAsking(1);
    ASSERT_EQ(setISNSON("on"), 0u);
    ASSERT_EQ(setISNSA("192.0.2.210"), 0u);
    ASSERT_EQ(setISNS_PORT("3300"), 0u);
    EXPECT_EQ(HBAFW_iSNSSeti_CL(0), 0u) << capture_.text();
    expectRowsReleased();
    expectServer(adapterSettings(0), {true, "192.0.2.210", XRMGT_IPV4_TYPE, 3300});

    // The IPv6 form takes the IPv6 row when ISNSIPv6ON is on, else the IPv4 one.
    ASSERT_EQ(setISNSON("on"), 0u);
    // Both address rows are filled so that the ISNSIPv6ON row alone decides. No port is given, and
    // the 3300 saved by the first command stays.
    ASSERT_EQ(setISNSA_IPv6("2001:db8::30"), 0u);
    ASSERT_EQ(setISNSA_IPv4("192.0.2.211"), 0u);
    ASSERT_EQ(setISNSIPv6ON("on"), 0u);
    EXPECT_EQ(HBAFW_iSNSSeti_CL_IPv6(0), 0u) << capture_.text();
    expectServer(adapterSettings(0), {true, "2001:db8::30", XRMGT_IPV6_TYPE, 3300});
    // ISNSIPv6ON is not given again after the earlier command used it, so the IPv4 row wins.
    // ISNSON is not given either, and the server stays on.
    ASSERT_EQ(setISNSA_IPv6("2001:db8::30"), 0u);
    ASSERT_EQ(setISNSA_IPv4("192.0.2.211"), 0u);
    ASSERT_EQ(setISNS_PORT("3301"), 0u);
    EXPECT_EQ(HBAFW_iSNSSeti_CL_IPv6(0), 0u);
    expectServer(adapterSettings(0), {true, "192.0.2.211", XRMGT_IPV4_TYPE, 3301});
    expectRowsReleased();
}

TEST_F(IsnsSettingsTest, TheIPv4CommandLineFormNeedsDHCPOrAnAddress) {
    discover();
    INITFW &image = port(0).IFW->IFW_image;
    // Clearing DHCP and zeroing the address together gives a port with neither source of an IPv4
    // address, which is the state this form refuses.
    image.DeviceInfo.TCPOptions = static_cast<uint16_t>(image.DeviceInfo.TCPOptions &
                                                        ~hbafw::TCPO_DHCP);
    std::memset(image.IPAddr.IPAddress, 0, sizeof image.IPAddr.IPAddress);
    ASSERT_EQ(setISNSON("on"), 0u);
    ASSERT_EQ(setISNSA("192.0.2.210"), 0u);
    EXPECT_EQ(HBAFW_iSNSSeti_CL(0), 100u);
    EXPECT_TRUE(printed("DHCP must be on or IP address must be set\n"));
    EXPECT_EQ(settings(0).isnsModified, 0);
    // The refusal also releases the rows, which is why both values are given again before the
    // second attempt.
    expectRowsReleased();
    EXPECT_TRUE(log_.writes().empty()) << savetest::joined(log_.writes());

    // DHCP on is enough.
    image.DeviceInfo.TCPOptions = static_cast<uint16_t>(image.DeviceInfo.TCPOptions |
                                                        hbafw::TCPO_DHCP);
    ASSERT_EQ(setISNSON("on"), 0u);
    ASSERT_EQ(setISNSA("192.0.2.212"), 0u);
    HBA_SetSaveWithoutAsking(1);
    EXPECT_NE(HBAFW_iSNSSeti_CL(0), 100u);
    // The port's own address is still zero, so it is the DHCP bit alone that lets the command
    // through to the server settings.
    EXPECT_EQ(config(0).performiSNSDiscovery, 1);
    EXPECT_EQ(addressText(config(0).ipAddr), "192.0.2.212");
}

}  // namespace
