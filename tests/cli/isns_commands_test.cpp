// The iSNS commands of the command line: every refusal of their words with
// its status and text (and that a refusal leaves no iSNS value behind), the
// values an accepted request stores, and the exact -isnstable screen of a
// port whose record the adapter holds.
#include "cli/isns_commands.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_request_support.h"
#include "cli/command_table.h"
#include "cli/option_table.h"
#include "framework/arg_parser.h"
#include "hba/isns_params.h"
#include "hba/screens_test_support.h"
#include "os/os_test_hooks.h"
#include "xrm/xrm.h"

namespace {

using namespace screentest;
using namespace clirequest;

// Slot 0: a port without IPv6 support that offers iSNS.
constexpr char kHostIPv4Only[] = R"({"adapters": [{"family": "Zelvra",
  "ports": [{"ipv4": "192.0.2.40"}]}]})";

bool isnsRowsEmpty() { return rowsEmpty(ISNSParam, ISNS_PARAM_ROWS); }

// Reads a stored value by copying its bytes, so the value must be at least four bytes long. An
// empty row also yields 0, so a zero result does not tell an empty row from a stored zero; the
// address rows are therefore checked by pointer.
uint32_t heldNumber(uint32_t row) {
    uint32_t number = 0;
    if (ISNSParam[row].value != nullptr) std::memcpy(&number, ISNSParam[row].value, sizeof number);
    return number;
}

class IsnsCommandsTest : public RequestCaseTest {
protected:
    // As a member it is built before SetUp and destroyed after TearDown, so it is in place for
    // both.
    oss_test::SleepRecorder sleeps_;
    // ISNSParam and the request values are global tables, so they are emptied on the way in as
    // well as on the way out; a value left by another test would otherwise look like one left by a
    // refusal.
    void SetUp() override {
        ScreenTest::SetUp();
        initAllCmdTbl();
        paramTableFreeRequestValues();
        paramFreeValues(ISNSParam);
    }
    void TearDown() override {
        paramFreeValues(ISNSParam);
        paramTableFreeRequestValues();
        ScreenTest::TearDown();
    }

    // An accepted request leaves its values in the rows on purpose. Dropping them here keeps them
    // from being counted against a refusal in another case.
    void freshCase() override { paramFreeValues(ISNSParam); }
    void expectRefusalLeftNothing() override {
        EXPECT_TRUE(isnsRowsEmpty()) << "a refusal leaves no iSNS value";
    }
};

TEST_F(IsnsCommandsTest, TheIPv4FormRefusesItsWords) {
    discoverText(kHostIPv4Only);
    // The host has slot 0 only, so 5 names no port, and it gets the same status 103 as a word that
    // is no number. The address must be a literal: 300 does not fit an octet, and a host name is
    // refused in the same way. The port alone is a complete request.
    expectCases(cl_isns_params, {
                                    {{}, 100, "Suspected umber of parameters (0)\n"},
                                    {{"0", "192.0.2.9", "x"}, 100,
                                     "Suspected umber of parameters (3)\n"},
                                    {{"5"}, 103, nullptr},
                                    {{"p"}, 103, nullptr},
                                    {{"0", "192.0.2.300"}, 100, "Suspected IP address\n"},
                                    {{"0", "server"}, 100, "Suspected IP address\n"},
                                    {{"0", "192.0.2.9"}, 0, nullptr},
                                    {{"0"}, 0, nullptr},
                                });
}

TEST_F(IsnsCommandsTest, TheIPv4FormRefusesAPortWithIPv6Support) {
    discoverBuiltIn();
    // These are the words the previous test accepts with status 0, so the 131 comes from the
    // port's IPv6 support and not from the words.
    expectCases(cl_isns_params,
                {{{"0", "192.0.2.9"},
                  131,
                  "Function to be used for IPv4 legacy cards that do not support IPv6\n"}});
}

TEST_F(IsnsCommandsTest, TheIPv6FormRefusesItsWords) {
    discoverBuiltIn();
    // Despite its name this form takes a server address of either family; both literals end in
    // status 0. The port is judged on its own: 9 alone gives 103 and its own text, before any
    // address is needed.
    expectCases(cl_isns6_params, {
                                     {{}, 100, "Suspected number (0) of online parameters\n"},
                                     {{"0", "2001:db8::9", "x"}, 100,
                                      "Suspected number (3) of online parameters\n"},
                                     {{"9"}, 103, "Invalid instance number\n"},
                                     {{"0", "2001:db8::zz"}, 100, "Invalid IP address\n"},
                                     {{"0", "server"}, 100, "Invalid IP address\n"},
                                     {{"0", "2001:db8::9"}, 0, nullptr},
                                     {{"0", "192.0.2.9"}, 0, nullptr},
                                     {{"0"}, 0, nullptr},
                                 });
}

TEST_F(IsnsCommandsTest, TheIPv6FormRefusesAPortWithoutIPv6Support) {
    discoverText(kHostIPv4Only);
    // The request without an address is refused too, so the port's ability is checked whether or
    // not a server is named.
    expectCases(cl_isns6_params, {{{"0", "2001:db8::9"}, 131, nullptr}, {{"0"}, 131, nullptr}});
}

TEST_F(IsnsCommandsTest, AcceptedWordsStoreTheServerAndItsPort) {
    discoverBuiltIn();
    // An IPv6 server: the IPv6 row and the IPv6 switch; the default port,
    // since the settings hold none.
    HBA_getHBAByInst(0)->IFW->iSNSConfig.PortNumber = 0;
    // With the stored port number zeroed above, the request falls back to 3205, the registered
    // iSNS port. It goes both into the parameter row and back into the port's settings.
    ASSERT_EQ(callParams(cl_isns6_params, {"0", "2001:db8::9"}), 0u);
    EXPECT_EQ(heldNumber(ISNS_ROW_SWITCH), PARAM_VALUE_ON);
    EXPECT_EQ(heldNumber(ISNS_ROW_IPV6_SWITCH), PARAM_VALUE_ON);
    EXPECT_NE(ISNSParam[ISNS_ROW_ADDRESS_IPV6].value, nullptr);
    EXPECT_EQ(ISNSParam[ISNS_ROW_ADDRESS_IPV4].value, nullptr);
    EXPECT_EQ(HBA_getHBAByInst(0)->IFW->iSNSConfig.PortNumber, 3205);
    EXPECT_EQ(heldNumber(ISNS_ROW_PORT), 3205u);
    // An IPv4 server with -ISNSPORT: the IPv4 row, the switch off.
    ASSERT_EQ(app_setISNSPORT("3999"), 0u);
    // The settings now hold 3205 from the first request, so finding 3999 in the row shows that the
    // option takes precedence over the stored number.
    ASSERT_EQ(callParams(cl_isns6_params, {"0", "192.0.2.9"}), 0u);
    EXPECT_EQ(heldNumber(ISNS_ROW_IPV6_SWITCH), PARAM_VALUE_OFF);
    EXPECT_NE(ISNSParam[ISNS_ROW_ADDRESS_IPV4].value, nullptr);
    // The first request filled this row; null here means that the earlier address does not linger
    // beside the IPv4 one, so at most one family is set.
    EXPECT_EQ(ISNSParam[ISNS_ROW_ADDRESS_IPV6].value, nullptr);
    EXPECT_EQ(heldNumber(ISNS_ROW_PORT), 3999u);
    // No address: iSNS off.
    ASSERT_EQ(callParams(cl_isns6_params, {"0"}), 0u);
    EXPECT_EQ(heldNumber(ISNS_ROW_SWITCH), PARAM_VALUE_OFF);
}

TEST_F(IsnsCommandsTest, ABadServerPortIsRefusedByTheParser) {
    discoverText(kHostIPv4Only);
    // 65536 is one more than a 16-bit port number can hold; the other two are a word and a
    // negative number.
    for (const char *number : {"65536", "port", "-1"}) {
        SCOPED_TRACE(number);
        clear();
        // The whole command line is parsed here, unlike the tests that call the word check
        // directly. The take() in the message runs only when the comparison fails.
        EXPECT_EQ(run({"-isns", "0", "192.0.2.9", "-ISNSPORT", number}), 100u) << take();
        EXPECT_TRUE(isnsRowsEmpty());
        // Beyond the empty rows, the port must not be marked as having an iSNS change waiting to
        // be saved.
        EXPECT_EQ(port(0).IFW->isnsModified, 0);
    }
}

TEST_F(IsnsCommandsTest, TheDisplaysTakeAtMostOnePort) {
    discoverBuiltIn();
    for (auto params : {cl_isns_info_params, cl_isns6_info_params}) {
        // No port word is valid for a display and means all ports; 3 is the last slot of the
        // built-in host, and 9 lies beyond it.
        expectCases(params, {{{}, 0, nullptr},
                             {{"3"}, 0, nullptr},
                             {{"0", "1"}, 100, "Suspected umber of parameters (2)\n"},
                             {{"9"}, 100, "Specified Port index: \"9\" is invalid."}});
    }
    // The cases above may leave a port number among the request values; it is dropped so that the
    // table runs over all ports, down to inst 3.
    paramTableFreeRequestValues();
    EXPECT_EQ(cl_isnstable(), 0u);
    EXPECT_TRUE(contains(take(), "=== inst 3 iSNS Supported\n"));
    // With the port table emptied, the commands for all ports report 172 and the no-HBA text,
    // while asking for one given slot returns a different status, 113.
    HBA_cleanHBATable();
    paramTableFreeRequestValues();
    EXPECT_EQ(cl_isnstable(), 172u);
    EXPECT_EQ(cl_isns_info(), 172u);
    EXPECT_TRUE(contains(take(), "No HBAs Detected in system\n\n"));
    EXPECT_EQ(cl_displayIsnsTableByInst(0), 113u);
}

// The record is written through the adapter library after discovery has already run, so the screen
// can show these values only if it reads the adapter again.
TEST_F(IsnsCommandsTest, TheTableShowsTheRecordTheAdapterHolds) {
    discoverBuiltIn();
    XRMGT_HANDLE h = 0;
    ASSERT_EQ(XROpenDeviceiSCSI(0, &h), XRMGT_NONE);
    XRM_ISNS_CONFIG config{};
    config.RecordVersion = 3;
    // The get fills the record with what the adapter holds, so the set below changes the assigned
    // fields and hands the rest back as they were. The record version is filled in before the
    // call.
    ASSERT_EQ(XRGet_iSNSDiscoveryConfig(h, &config), XRMGT_NONE);
    config.performiSNSDiscovery = 1;
    // The whole address structure is cleared, not just its bytes, because the screen prints its
    // reserved field as well and 0x0 is expected there.
    std::memset(&config.ipAddr, 0, sizeof config.ipAddr);
    ASSERT_EQ(inet_pton(AF_INET6, "2001:db8::42", config.ipAddr.IPAddress), 1);
    config.ipAddr.Type = XRMGT_IPV6_TYPE;
    config.PortNumber = 3205;
    ASSERT_EQ(XRSet_iSNSDiscoveryConfig(h, &config), XRMGT_NONE);
    XRCloseDeviceiSCSI(h);

    const std::string initiator = image(0).iSCSIName;
    // An empty name would still match the expected screen, and the initiatorName line would then
    // prove nothing.
    ASSERT_FALSE(initiator.empty());
    clear();
    ASSERT_EQ(run({"-isnstable", "0"}), 0u);
    // Numbers are shown in hexadecimal without leading zeros: port 3205 is 12 * 256 + 8 * 16 + 5,
    // hence 0xc85. The comparison covers the complete output, so an added, missing or reordered
    // line fails too.
    const std::string expected =
        "=== inst 0 iSNS Supported\n"
        "iSNSNotSupported        : 0x0\n"
        "performiSNSDiscovery    : 0x1\n"
        "AutomaticiSNSDiscovery  : 0x0\n"
        "initiatorName           : \"" + initiator + "\"\n"
        "ipAddr.Type             : 0x1\n"
        "ipAddr.IPAddress        : \"2001:db8::42\"\n"
        "ipAddr.Reserved         : 0x0\n"
        "PortNumber              : 0xc85\n"
        "Reserved2               : 0x0 0x0\n"
        "For hba->PortalInfo.DriverVersion: 5.2.1.8 -> iSNS Supoorted\n";
    EXPECT_EQ(take(), expected);
}

}  // namespace
