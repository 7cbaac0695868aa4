// End-to-end: the port and adapter commands and the key-value commands -n
// and -nh, one command per run of the built tavex against a fixture host
// and a private state folder. A change made by one run must be what the
// next run sees. The last tests run several requests in one process through
// narl_GetNonInteractiveArgsOutput, as a library caller does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/port_commands.h"
#include "core/trace.h"
#include "hba/discovery.h"
#include "hba/port_table.h"
#include "narl/narl.h"
#include "os/os_test_hooks.h"
#include "support/library_init.h"
#include "support/run_process.h"
#include "support/tavex_install.h"
#include "support/trace_capture.h"
#include "xrm/xrm.h"
#include "xrm/xrm_control.h"

namespace fs = std::filesystem;
using testsupport::ProcessResult;
using testsupport::runProcess;
using testsupport::TempDir;

namespace {

// Slot 0: one-port 7300 (IPv4 only, no ACB). Slots 1 and 2: two-port 7330
// (ACB, IPv6). Slot 3: one-port fiber 7320 whose firmware state cannot be
// read.
const std::string kHostFile = std::string(NARL_TEST_FIXTURES) + "/hosts/e2e-port-commands.json";

// An empty part is found in any text, so an expectation has to name some text to check anything.
bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// The fixture object is new for each test, and its installation with it. Runs within one test
// therefore build on each other's saved settings, while no test sees those of another.
class TavexPortCommands : public ::testing::Test {
protected:
    // The discovery lines are taken out of standard output so that tests can compare the whole of
    // it. Standard error is left as it came.
    ProcessResult run(std::vector<std::string> words) {
        ProcessResult r = tavex_.run(std::move(words), {{"XRM_HOST_FILE", kHostFile}});
        r.out = testsupport::withoutDiscoveryLines(r.out);
        return r;
    }

    // Saving and resetting need an administrator; the refusal itself is
    // tested below, in one process with the administrator answer forced.
    static bool administrator() { return geteuid() == 0; }

    testsupport::TavexInstallation tavex_;
};

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would leave only the helper and the test would go on. The do-while makes it one
// statement.
#define REQUIRE_ADMINISTRATOR()                                                  \
    do {                                                                         \
        if (!administrator()) GTEST_SKIP() << "saving needs an administrator";   \
    } while (0)

TEST_F(TavexPortCommands, ListsTheAdaptersOrOnePort) {
    const ProcessResult all = run({"-i"});
    ASSERT_EQ(all.exitStatus, 0) << all.err;
    // rfind with position 0 matches only at the very start, so this demands that the listing
    // begins with instance 0 and allows the other ports after it.
    EXPECT_EQ(all.out.rfind(" 0. HBA: 0 Port: 0 HBA Port Instance: 0 HBA Model: DAR7300\n"
                            "    HBA Serial Number: (DA73000801) FW Version: 1.02.00 Type: Copper\n"
                            "    IP Address: 192.0.2.60\n",
                            0),
              0u)
        << all.out;
    // The instance number runs on across adapters, while the port number starts again at 0 for
    // each: instances 1 and 2 are ports 0 and 1 of HBA 1, and HBA 2 continues with instance 3.
    for (const char *line : {" 1. HBA: 1 Port: 0 HBA Port Instance: 1 HBA Model: DAR7330\n",
                             " 2. HBA: 1 Port: 1 HBA Port Instance: 2 HBA Model: DAR7330\n",
                             " 3. HBA: 2 Port: 0 HBA Port Instance: 3 HBA Model: DAR7320\n",
                             "Type: Fiber\n"})
        EXPECT_TRUE(has(all.out, line)) << line << all.out;
    EXPECT_EQ(all.err, "");

    const ProcessResult one = run({"-i", "2"});
    ASSERT_EQ(one.exitStatus, 0) << one.err;
    EXPECT_EQ(one.out.rfind(" 2. HBA: 1 Port: 1 HBA Port Instance: 2 HBA Model: DAR7330\n", 0), 0u)
        << one.out;
    // With a port word, only that port may be listed, not its neighbour on the same adapter.
    EXPECT_FALSE(has(one.out, "Instance: 1 ")) << one.out;
    EXPECT_TRUE(has(one.out, "    IP Address: 192.0.2.62\n")) << one.out;
}

TEST_F(TavexPortCommands, DisplayCommandsShowThePort) {
    // Without a port word, -model and -modelip give one line for each of the four instances. For
    // -c and -ch the header of instance 3, the last one, is looked for, which shows that the
    // display ran through to the end.
    struct {
        std::vector<std::string> words;
        std::string out;  // the whole output, or a part of it when partOnly
        // Set where only a piece of the output is fixed. The first -pinfo case, for instance,
        // stops before the value of the MAC address.
        bool partOnly;
    } const cases[] = {
        {{"-modelip"},
         "Instance 0: DAR7300 (Port 0)\nInstance 1: DAR7330 (Port 0)\n"
         "Instance 2: DAR7330 (Port 1)\nInstance 3: DAR7320 (Port 0)\n",
         false},
        {{"-modelip", "2"}, "Instance 2: DAR7330 (Port 1)\n", false},
        {{"-model"}, "DAR7300\nDAR7330\nDAR7330\nDAR7320\n", false},
        {{"-model", "3"}, "DAR7320\n", false},
        {{"-dv"}, "5.2.1.8\n", false},
        {{"-dv", "3", "words", "ignored"}, "5.2.1.8\n", false},
        {{"-acb", "0"}, "ACB is NOT supported for port instance 0\n", false},
        {{"-vpd", "3"},
         "Product Description : DAR7320 iSCSI HBA\n"
         "Part Number         : PX7320\n"
         "EC Level            : EC02\n"
         "Manufacture ID      : 1F0D\n"
         "FRU Number          : FR7320\n"
         "KXPN                : 7320\n"
         "Brand Field         : OM\n",
         false},
        {{"-acb", "1"}, "ACB is supported for port instance 1\n", false},
        {{"-lcd", "1"}, "Portal Flow Control      : on\nAuto-negotiate link speed: on\n", false},
        {{"-isready", "1"},
         "=== inst 1 Port ready\n"
         "State                     =0x0  Ready\n"
         "dhcpState                 =0x0  DHCP In Progress\n"
         "linkStatus                =0x10  Link Up\n"
         "flowControlDuplexLinkSpeed=0x6400\n"
         "Reserved                  =0x0\n",
         false},
        {{"-mytest"}, "", false},
        {{"-mytest", "3"}, "", false},
        {{"-dnsdhcp_obsolete", "0"}, "", false},
        {{"-slp_obsolete", "1"}, "", false},
        {{"-pinfo", "1"},
         "Serial Number            : DA75000801\n"
         "MAC Address 1            : ",
         true},
        {{"-pinfo", "1"},
         "Connection Type          : Copper\n"
         "Portal Duplex            : Full Duplex\n",
         true},
        {{"-pinfo", "1"},
         "User Defined IP Address.\n"
         "IPv4 Address             : 192.0.2.61\n"
         "Gateway                  : 192.0.2.1\n"
         "Subnet Mask              : 255.255.255.0\n",
         true},
        {{"-c", "2"}, "*** Displaying Port inst=2 ***\n", true},
        {{"-c"}, "*** Displaying Port inst=3 ***\n", true},
        {{"-ch", "1"}, "*** hba instance: 1\nHBA_Alias                           :  \n", true},
        {{"-ch"}, "*** hba instance: 3\n", true},
    };
    // Each case is a process of its own. The label names its words, since all cases fail on the
    // same source lines.
    for (const auto &c : cases) {
        const std::string label = ::testing::PrintToString(c.words);
        const ProcessResult r = run(c.words);
        EXPECT_EQ(r.exitStatus, 0) << label << "\n" << r.err;
        if (c.partOnly)
            EXPECT_TRUE(has(r.out, c.out)) << label << "\n" << r.out;
        else
            EXPECT_EQ(r.out, c.out) << label;
        // A warning on standard error fails a display command even when its output and status are
        // right.
        EXPECT_EQ(r.err, "") << label;
    }
}

TEST_F(TavexPortCommands, RefusalsGiveTheirTextAndStatusAndChangeNothing) {
    // This covers every port, so that a refused command that changed a port other than the one it
    // named would be noticed as well.
    const std::string before = run({"-c"}).out;
    struct {
        std::vector<std::string> words;
        // In these cases 103 answers a missing port number, 131 a network command for the other
        // kind of port (-netconf on a 7330, -netconf6 on the 7300), 136 a malformed address, 116 a
        // parameter name without its value and 168 adapter parameters on the 7300. 100 covers
        // wrong port numbers, unknown names and switches that exclude each other.
        int exitStatus;
        const char *text;  // expected in standard output or standard error
    } const cases[] = {
        {{"-b"}, 103, "tavex: status 103: "},
        {{"-b", "9"}, 100, "tavex: status 100: "},
        {{"-acb"}, 103, "tavex: status 103: "},
        {{"-vpd"}, 103, "tavex: status 103: "},
        {{"-vpd", "9"}, 100, "tavex: status 100: "},
        {{"-pinfo"}, 103, "tavex: status 103: "},
        {{"-pinfo", "x"}, 100, "tavex: status 100: "},
        {{"-lcd", "4"}, 100, "tavex: status 100: "},
        {{"-i", "9"}, 100,
         "Specified Port index: \"9\" is invalid. Expected values: 0..3 (Use -i to view more "
         "details).\n"},
        {{"-c", "one"}, 100, "Specified Port index: \"one\" is invalid. Expected values: 0..3"},
        {{"-isready", "-1"}, 100, "error searching for cmd -1"},
        {{"-model", "1", "2"}, 100, "Invalid input. Too many parameters specified.\n"},
        {{"-netconf", "1", "-IP", "192.0.2.70"}, 131, "tavex: status 131: "},
        {{"-netconf", "0", "-IP", "192.0.2.300"}, 136, "tavex: status 136: "},
        {{"-netconf6", "0", "-IPGW", "192.0.2.1"}, 131, "tavex: status 131: "},
        {{"-netconf6", "1"}, 100, "Ambiguous. At least one switch has to be present\n"},
        {{"-netconf6", "1", "-IPV4DHCP", "-IPNM", "255.0.0.0"}, 100,
         "Ambiguous. Switch IPV4DHCP and (IPADDR,IPNM,IPGW) are exclusive\n"},
        {{"-netconf6", "1", "-IPLL", "fe80::5", "-IPLLA"}, 100,
         "Ambiguous. Switch IPLL and IPLLA are exclusive\n"},
        {{"-netconf6", "1", "-IPR1", "2001:db8::5", "-IPR01A"}, 100,
         "Ambiguous. Switch IPR01A and (IPR0,IPR1) are exclusive\n"},
        {{"-netconf6", "1", "-IPRR", "2001:db8::1", "-IPRRA"}, 100,
         "Ambiguous. Switch IPRR and IPRRA are exclusive\n"},
        {{"-netconf6", "1", "-IPR0", "2001:db8::zz"}, 136, "tavex: status 136: "},
        {{"-lc", "1", "-AUTONEG", "on", "-LNKSPD", "100"}, 100, "error searching for param"},
        {{"-lc", "1", "-AUTONEG", "off", "-LNKSPD", "1000"}, 100, "error searching for param"},
        {{"-lc", "1", "-FLOW", "maybe"}, 100, "error searching for param"},
        {{"-n", "1", "KeepAliveTO"}, 116, "tavex: status 116: "},
        {{"-n", "1"}, 116, "tavex: status 116: "},
        {{"-n", "0", "LRGFRM", "on"}, 100, "Unable to set LRGFRM for 7300 HBAs\n"},
        {{"-n", "1", "tgtKATO", "5"}, 100,
         "Suspected parameter name (unexpected TGT prefix): tgtKATO\n"},
        {{"-n", "1", "NoSuchName", "5"}, 100, "tavex: status 100: "},
        {{"-nh", "1", "HBA_Alias"}, 116, "tavex: status 116: "},
        {{"-nh", "1", "Alias", "x"}, 100,
         "Suspected parameter name (expecting HBA prefix): Alias\n"},
        {{"-nh", "1", "HBA_TCP_Max_Window_Size", "12"}, 100,
         "Parameter HBA_TCP_Max_Window_Size is invalid.\n"},
        // The 7300 adapter has no adapter-level parameters to store.
        {{"-nh", "0", "HBAALIAS", "x"}, 168,
         "Error: Unable to set HBA level parameters for DAR7300 HBAs (the adapter has none)\n"},
        {{"-nh", "0", "HBA_TCP_Max_Window_Size", "8192"}, 168, "tavex: status 168: "},
        {{"-isready", "3"}, 102, "XRGetHbaFWStateProps return code = 0x20000067\n"},
    };
    for (const auto &c : cases) {
        const std::string label = ::testing::PrintToString(c.words);
        const ProcessResult r = run(c.words);
        EXPECT_EQ(r.exitStatus, c.exitStatus) << label << "\n" << r.out << r.err;
        EXPECT_TRUE(has(r.out + r.err, c.text)) << label << "\n" << r.out << r.err;
        // A reset announces itself with this text, so its absence shows that the command was
        // turned down before it got that far.
        EXPECT_FALSE(has(r.out, "Resetting HBA")) << label << "\n" << r.out;
    }
    // One comparison after the loop is enough, because all cases share the state folder and a
    // change made by any of them would remain visible.
    EXPECT_EQ(run({"-c"}).out, before) << "a refused command changes nothing";
}

TEST_F(TavexPortCommands, AllPortCommandsStopAtTheFirstFailure) {
    // Of the four instances only 3 cannot report its firmware state. The command prints the ports
    // before it, then ends with that port's status instead of skipping it.
    const ProcessResult r = run({"-isready"});
    EXPECT_EQ(r.exitStatus, 102) << r.err;
    EXPECT_TRUE(has(r.out, "=== inst 2 Port ready\n")) << r.out;
    EXPECT_FALSE(has(r.out, "inst 3")) << r.out;
    EXPECT_TRUE(has(r.err, "tavex: status 102: ")) << r.err;
}

TEST_F(TavexPortCommands, NetworkSettingsOfAnIPv4PortPersist) {
    REQUIRE_ADMINISTRATOR();
    // All three values differ from the fixture's, so none of them can pass the check below by
    // having been left alone.
    ProcessResult r = run({"-netconf", "0", "-IP", "192.0.2.77", "-IPNM", "255.255.0.0", "-IPGW",
                           "192.0.2.254"});
    ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
    r = run({"-pinfo", "0"});
    EXPECT_TRUE(has(r.out,
                    "User Defined IP Address.\n"
                    "IPv4 Address             : 192.0.2.77\n"
                    "Gateway                  : 192.0.2.254\n"
                    "Subnet Mask              : 255.255.0.0\n"))
        << r.out;

    ASSERT_EQ(run({"-ipdhcp", "0"}).exitStatus, 0);
    r = run({"-pinfo", "0"});
    EXPECT_TRUE(has(r.out, "Using DHCP to obtain an IP Addresses.\n")) << r.out;

    // No address given: the port keeps DHCP; nothing else changes.
    const std::string settings = run({"-c", "0"}).out;
    // The command succeeds without any switch. Comparing the complete settings before and after
    // catches a value reset to a default, which a check of the DHCP line alone would miss.
    ASSERT_EQ(run({"-netconf", "0"}).exitStatus, 0);
    EXPECT_EQ(run({"-c", "0"}).out, settings);
    // A fixed address turns DHCP off again.
    ASSERT_EQ(run({"-netconf", "0", "-IP", "192.0.2.78"}).exitStatus, 0);
    r = run({"-pinfo", "0"});
    EXPECT_TRUE(has(r.out, "User Defined IP Address.\nIPv4 Address             : 192.0.2.78\n"))
        << r.out;
}

// The built-in host's DHCP server leases addresses from its pool: a port set
// to DHCP has one after the reset, and two ports never share one.
TEST_F(TavexPortCommands, DhcpGivesTheBuiltInHostsPortsAnAddressEach) {
    REQUIRE_ADMINISTRATOR();
    // These runs name no host file, so the built-in host is used. Both ports are set to DHCP
    // before either address is read, so the two leases exist at the same time when they are
    // compared.
    for (const char *port : {"0", "1"}) {
        const ProcessResult r = tavex_.run({"-ipdhcp", port});
        ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
    }
    std::string addresses[2];
    for (int port = 0; port < 2; ++port) {
        const ProcessResult r = tavex_.run({"-pinfo", std::to_string(port)});
        ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
        EXPECT_TRUE(has(r.out, "Using DHCP to obtain an IP Addresses.\n")) << r.out;
        const std::string label = "IPv4 Address             : ";
        const size_t at = r.out.find(label);
        ASSERT_NE(at, std::string::npos) << r.out;
        addresses[port] = r.out.substr(at + label.size(), r.out.find('\n', at) - at - label.size());
        EXPECT_NE(addresses[port], "0.0.0.0") << r.out;
    }
    EXPECT_NE(addresses[0], addresses[1]);
}

TEST_F(TavexPortCommands, IPv6CapablePortTakesEachSwitchAlone) {
    REQUIRE_ADMINISTRATOR();
    // The gateway alone: IPv4 stays enabled with a fixed address.
    ASSERT_EQ(run({"-netconf6", "1", "-IPGW", "192.0.2.250"}).exitStatus, 0);
    ProcessResult r = run({"-pinfo", "1"});
    EXPECT_TRUE(has(r.out,
                    "User Defined IP Address.\n"
                    "IPv4 Address             : 192.0.2.61\n"
                    "Gateway                  : 192.0.2.250\n"
                    "Subnet Mask              : 255.255.255.0\n"))
        << r.out;
    // -netconf6 with an IPv4 switch alone must not turn IPv6 on as a side effect.
    EXPECT_TRUE(has(r.out, "IPv6 Protocol is currently disabled.\n")) << r.out;

    // IPv6 on, every address automatic.
    r = run({"-netconf6", "1", "-IPLLA", "-IPR01A", "-IPRRA"});
    ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
    r = run({"-pinfo", "1"});
    EXPECT_FALSE(has(r.out, "IPv6 Protocol is currently disabled.")) << r.out;
    // The link-local address is chosen automatically, so only its label is checked and not its
    // value.
    EXPECT_TRUE(has(r.out, "Link Local Address       : ")) << r.out;

    // -DISN4 wins over a static address, which is not applied.
    r = run({"-netconf6", "1", "-DISN4", "-IP", "192.0.2.9"});
    // IPv4 can be turned off here because the step before turned IPv6 on. With IPv6 still off, the
    // save would be abandoned, as IPv6OnlyPortCannotLoseItsLastAddress shows, so the order of
    // these steps matters.
    ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
    // Both streams are joined because the test does not fix which of them carries the notice. The
    // two blanks after DISN4 belong to the text.
    EXPECT_TRUE(has(r.out + r.err,
                    "Switch DISN4  will take precedence over (IPADDR,IPNM,IPGW,IPV4DHCP)\n"))
        << r.err;
    r = run({"-pinfo", "1"});
    EXPECT_TRUE(has(r.out, "IPv4 Protocol is currently disabled.\n")) << r.out;
    r = run({"-i", "1"});
    EXPECT_TRUE(has(r.out, "    IP Address: 0.0.0.0 (IPv4 Disabled)\n")) << r.out;
    EXPECT_FALSE(has(run({"-c", "1"}).out, "192.0.2.9")) << "the address is not applied";

    // IPv4 back with DHCP; then -DISN6 wins over the IPv6 switches.
    ASSERT_EQ(run({"-netconf6", "1", "-IPV4DHCP"}).exitStatus, 0);
    // IPv4 is back at this point, so the port still has one protocol left when IPv6 goes. -IPLLA
    // alone would ask for IPv6, and the display below shows that it had no effect.
    r = run({"-netconf6", "1", "-DISN6", "-IPLLA"});
    ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out + r.err, "Switch DISN6  will take precedence over other IPv6 switches\n"));
    r = run({"-pinfo", "1"});
    EXPECT_TRUE(has(r.out, "Using DHCP to obtain an IP Addresses.\n")) << r.out;
    EXPECT_TRUE(has(r.out, "IPv6 Protocol is currently disabled.\n")) << r.out;
    // The other port of the adapter kept its settings.
    r = run({"-pinfo", "2"});
    EXPECT_TRUE(has(r.out, "User Defined IP Address.\nIPv4 Address             : 192.0.2.62\n"))
        << r.out;
}

TEST_F(TavexPortCommands, IPv6OnlyPortCannotLoseItsLastAddress) {
    REQUIRE_ADMINISTRATOR();
    // IPv6 is off on the fixture's ports: without IPv4 the port would have no
    // address, and the save is abandoned.
    const ProcessResult r = run({"-netconf6", "2", "-DISN4"});
    // The save is abandoned as a whole with status 138, and the display in a new process shows
    // that the former IPv4 address is still stored.
    EXPECT_EQ(r.exitStatus, 138) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "Save operation abandoned.\n")) << r.out;
    EXPECT_TRUE(has(run({"-pinfo", "2"}).out, "IPv4 Address             : 192.0.2.62\n"));
}

TEST_F(TavexPortCommands, LinkSettingsPersist) {
    REQUIRE_ADMINISTRATOR();
    // A fixed speed is given together with -AUTONEG off. The refusal cases show that a speed with
    // negotiation on is turned down, and so is 1000 with it off.
    ASSERT_EQ(run({"-lc", "1", "-AUTONEG", "off", "-LNKSPD", "10", "-FLOW", "off"}).exitStatus, 0);
    // The speed line belongs to a fixed speed only; while negotiation is on, the display ends
    // after two lines.
    EXPECT_EQ(run({"-lcd", "1"}).out,
              "Portal Flow Control      : off\n"
              "Auto-negotiate link speed: off\n"
              "Link Speed               : 10 Mbs\n");
    EXPECT_EQ(run({"-lcd", "2"}).out,
              "Portal Flow Control      : on\nAuto-negotiate link speed: on\n")
        << "the other port keeps its link";

    // Flow control alone: the fixed speed stays.
    const ProcessResult flow = run({"-lc", "1", "-FLOW", "on"});
    ASSERT_EQ(flow.exitStatus, 0) << flow.out << flow.err;
    EXPECT_EQ(run({"-lcd", "1"}).out,
              "Portal Flow Control      : on\n"
              "Auto-negotiate link speed: off\n"
              "Link Speed               : 10 Mbs\n");

    ASSERT_EQ(run({"-lc", "1", "-AUTONEG", "on"}).exitStatus, 0);
    // With negotiation on again the fixed 10 Mbs is no longer shown, while the flow control set by
    // the step before remains.
    EXPECT_EQ(run({"-lcd", "1"}).out,
              "Portal Flow Control      : on\nAuto-negotiate link speed: on\n");
}

TEST_F(TavexPortCommands, PortAndAdapterParametersPersist) {
    REQUIRE_ADMINISTRATOR();
    // Two pairs go into one save. Each is checked through a different display, the timer with -c
    // and the address with -i.
    ProcessResult r = run({"-n", "2", "KeepAliveTO", "45", "IPAD", "192.0.2.88"});
    ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
    r = run({"-c", "2"});
    EXPECT_TRUE(has(r.out, "KeepAliveTO                         :  45\n")) << r.out;
    EXPECT_TRUE(has(run({"-i", "2"}).out, "    IP Address: 192.0.2.88\n"));
    // Values set with -n belong to one port, so instance 1 on the same adapter must not have taken
    // the new timer. The alias set with -nh below behaves the other way.
    EXPECT_FALSE(has(run({"-c", "1"}).out, "KeepAliveTO                         :  45\n"));

    // A refused pair is reported; the good one is saved for the adapter.
    r = run({"-nh", "1", "HBA_TCP_Max_Window_Size", "12", "HBAALIAS", "rack-7"});
    // One good pair is enough for status 0. When the same refused pair is the only one given, as
    // in the refusal cases, the command ends with 100.
    ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out + r.err, "Parameter HBA_TCP_Max_Window_Size is invalid.\n"));
    // No port is named, so that the other port of the adapter and the untouched 7300 can be
    // checked from the same output.
    r = run({"-ch"});
    EXPECT_TRUE(has(r.out,
                    "*** hba instance: 1\nHBA_Alias                           :  rack-7\n"))
        << r.out;
    EXPECT_TRUE(has(r.out,
                    "*** hba instance: 2\nHBA_Alias                           :  rack-7\n"))
        << "both ports of the adapter share the alias\n"
        << r.out;
    EXPECT_TRUE(has(r.out, "*** hba instance: 0\nHBA_Alias                           :  \n"))
        << r.out;
}

TEST_F(TavexPortCommands, ResetWaitsForBothPortsOfTheAdapter) {
    REQUIRE_ADMINISTRATOR();
    const ProcessResult r = run({"-b", "2"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // The reset names instance 2 but takes the whole adapter down, so tavex waits for instances 1
    // and 2, in instance order. The exact comparison also shows that ports of other adapters are
    // not waited for.
    EXPECT_EQ(r.out,
              "Resetting HBA.  This may take a few minutes.\n"
              "inst 1 Waiting for port to be ready\n"
              "inst 2 Waiting for port to be ready\n");
}

// The two boot-time lines of a port: the boot time and the time elapsed
// since, each with a local time "Sun Dec 27, 2026 07:21:50 PM".
std::string bootTimeLines(int inst) {
    // Weekday and month are matched as one capital and two small letters, and the hour has two
    // digits followed by AM or PM. The values stay open, since these runs use the real clock.
    const std::string date = R"([A-Z][a-z]{2} [A-Z][a-z]{2} \d{2}, \d{4} \d{2}:\d{2}:\d{2} [AP]M)";
    const std::string n = std::to_string(inst);
    // The group in parentheses is optional because the elapsed time is put into words only from
    // one minute on. The literal parentheses of "second(s)" are escaped, as they would form a
    // group otherwise.
    return "inst " + n + " BOOTTIME: " + date + "\n" + "inst " + n +
           R"( Elapsed \d+ second\(s\) since boottime( \([^)]+\))? as of )" + date + "\n";
}

// A text as a pattern that matches only itself.
std::string literal(const std::string &text) {
    // In the replacement, $& stands for the matched character and the backslash before it is
    // literal, so "(no" becomes "\(no". Unescaped, the parentheses would form a group and the
    // pattern would not match the text it came from.
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// The tests compare this byte for byte with tavex's output and put the "inst N " prefix in front
// themselves.
const char kNoAcbBootTime[] = "Unable to tetermine BOOT time for this HBA (no ACB support)\n";

TEST_F(TavexPortCommands, BootTimeOfOnePortOrOfEveryPort) {
    const ProcessResult one = run({"-btime", "1"});
    ASSERT_EQ(one.exitStatus, 0) << one.err;
    // regex_match has to cover the whole output, so an additional line fails the test as much as a
    // missing one.
    EXPECT_TRUE(std::regex_match(one.out, std::regex(bootTimeLines(1)))) << one.out;
    EXPECT_EQ(one.err, "");

    const ProcessResult noAcb = run({"-btime", "0"});
    // A port without ACB is answered with a message and status 0. It does not count as a failure,
    // which is why the listing of all ports below can go on past instance 0.
    EXPECT_EQ(noAcb.exitStatus, 0) << noAcb.err;
    EXPECT_EQ(noAcb.out, std::string("inst 0 ") + kNoAcbBootTime);

    // No port word: every port in order, each as it can.
    const ProcessResult all = run({"-btime"});
    ASSERT_EQ(all.exitStatus, 0) << all.err;
    // The expected output mixes fixed and open text: the lines of instances 0 and 3 are escaped to
    // match only themselves, while those of 1 and 2 stay patterns.
    const std::string allLines = literal(std::string("inst 0 ") + kNoAcbBootTime) +
                                 bootTimeLines(1) + bootTimeLines(2) +
                                 literal(std::string("inst 3 ") + kNoAcbBootTime);
    EXPECT_TRUE(std::regex_match(all.out, std::regex(allLines))) << all.out;

    // A slot without a port is refused by the port check before the display.
    const ProcessResult empty = run({"-btime", "4"});
    EXPECT_EQ(empty.exitStatus, 100);
    EXPECT_TRUE(has(empty.out, "Specified Port index: \"4\" is invalid. Expected values: 0..3"))
        << empty.out;
}

TEST_F(TavexPortCommands, BootTimeThatCannotBeReadGives102AndStopsTheList) {
    // One 7330 adapter whose second port cannot report its boot time.
    const fs::path host = tavex_.root() / "boot-time-fault.json";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the first run reads it. The fault names instance 1 only, which leaves instance 0 to show
    // what is printed before the stop.
    std::ofstream(host) << R"({
      "adapters": [{"family": "7330", "serial": "DA75000901",
        "ports": [{"ipv4": "192.0.2.64", "subnetMask": "255.255.255.0"},
                  {"ipv4": "192.0.2.65", "subnetMask": "255.255.255.0"}]}],
      "faults": [{"call": "XRGetFWBootTime", "instance": 1, "status": "XRMGT_DEVICE_BUSY",
                  "count": -1}]
    })";
    // The fixture's run is tied to the common host file, so this repeats it with the faulty host.
    const auto runWithFault = [&](std::vector<std::string> words) {
        ProcessResult r = tavex_.run(std::move(words), {{"XRM_HOST_FILE", host.string()}});
        r.out = testsupport::withoutDiscoveryLines(r.out);
        return r;
    };

    const ProcessResult one = runWithFault({"-btime", "1"});
    EXPECT_EQ(one.exitStatus, 102) << one.out << one.err;
    EXPECT_TRUE(has(one.out + one.err, "inst 1 XRGetFWBootTime return code = 0x20000067\n"))
        << one.out << one.err;
    EXPECT_FALSE(has(one.out, "BOOTTIME")) << one.out;

    const ProcessResult all = runWithFault({"-btime"});
    EXPECT_EQ(all.exitStatus, 102) << all.out << all.err;
    // regex_search accepts further text around the lines of port 0, because the report about port
    // 1 may follow on the same stream.
    EXPECT_TRUE(std::regex_search(all.out, std::regex(bootTimeLines(0)))) << all.out;
    // The port that failed gets no boot time line, not even one with an empty or zero time.
    EXPECT_FALSE(has(all.out, "inst 1 BOOTTIME")) << all.out;
    EXPECT_TRUE(has(all.err, "tavex: status 102: ")) << all.err;
}

// ---- Several requests in one process -----------------------------------------------------

class OneProcessRequests : public ::testing::Test {
protected:
    // The state folder and host are chosen before the library is started, so that it finds the
    // private ones from the beginning. Administrator rights are forced, which lets these tests
    // save as any user. The reload at the end fills the adapter table that image and linkWord
    // read.
    void SetUp() override {
        xrm::control::useStateDir((state_.path() / "state").string());
        xrm::control::useHostFile(kHostFile);
        oss_test::forceAdmin(1);
        ASSERT_EQ(testsupport::initialiseNonInteractive(true), 0u);
        int unused = 0;
        ASSERT_EQ(narl_ReLoadAdapters(&unused), 0u);
    }
    // All of this is state of the whole test process and would leak into the next test. gtest
    // calls TearDown even when an assertion in SetUp failed, so it also cleans up after a start
    // that got only part of the way.
    void TearDown() override {
        narl_Cleanup();
        HBA_cleanHBATable();
        oss_test::forceAdmin(-1);
        appTraceSetSilent(0);
        xrm::control::useEnvironment();
    }

    // Passes the words on as a command line with "tavex" as its first argument and returns the
    // library's own status. The name is inserted before the pointers are collected, since a later
    // insertion could move the strings and leave the pointers dangling.
    static uint32_t request(std::vector<std::string> words) {
        words.insert(words.begin(), "tavex");
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(w.data());
        NARL_OUTPUT_CTX console;
        // Everything but the output type is left at zero.
        std::memset(&console, 0, sizeof console);
        console.outputType = NARL_OUTPUT_CONSOLE;
        return narl_GetNonInteractiveArgsOutput(static_cast<uint32_t>(argv.size()), argv.data(),
                                                &console);
    }

    // The slot must hold a port, as the table's answer is used unchecked. The reference leads into
    // the live adapter table, so a value to be compared after a later request has to be copied
    // first, as the tests do with keepAlive.
    static const INITFW &image(uint32_t slot) { return HBA_getHBAByInst(slot)->IFW->IFW_image; }
    // Negotiation, flow control and speed share this one word, so tests mask out the bits they
    // mean.
    static uint16_t linkWord(uint32_t slot) {
        return HBA_getHBAByInst(slot)->portConfigParams.autoNegFlowCntlLinkSpd;
    }

    // As a member this outlives TearDown, so the folder is still there while the library shuts
    // down.
    TempDir state_;
};

// The boot-time display in one process, where the clock can be fixed: the
// exact lines, the clock set before the boot time, and an empty slot.
class BootTimeDisplay : public OneProcessRequests {
protected:
    // The display uses local time while utcText works in UTC, so the zone is set to UTC before the
    // library starts. The old value is copied into a string because setenv may invalidate the
    // pointer from getenv, and tzset makes the change take effect.
    void SetUp() override {
        const char *zone = std::getenv("TZ");
        hadZone_ = zone != nullptr;
        if (hadZone_) zone_ = zone;
        setenv("TZ", "UTC", 1);
        tzset();
        OneProcessRequests::SetUp();
    }
    // Undoes SetUp in reverse: the clock first, then the library, then the zone.
    void TearDown() override {
        oss_test::clearFixedTime();
        OneProcessRequests::TearDown();
        // A zone that was not set before is removed again, since an empty TZ would not mean the
        // same as none.
        if (hadZone_)
            setenv("TZ", zone_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    // Reads the boot time from the device directly, so the expected text does not depend on the
    // display under test. The slot must hold a port; if the call fails, the test is marked failed
    // and the record stays zero.
    static XRMGT_BOOT_TIME bootTime(uint32_t slot) {
        XRMGT_BOOT_TIME record{};
        EXPECT_EQ(XRGetFWBootTime(HBA_getHBAByInst(slot)->device, &record), XRMGT_NONE);
        return record;
    }
    // Builds the date in the display's format with a 12-hour clock, so 19:21:50 becomes "07:21:50
    // PM". The text has 28 characters with the C locale's short names, well within the buffer.
    static std::string utcText(uint64_t seconds) {
        const auto when = static_cast<std::time_t>(seconds);
        std::tm tm{};
        gmtime_r(&when, &tm);
        char text[64];
        std::strftime(text, sizeof text, "%a %b %d, %Y %I:%M:%S %p", &tm);
        return text;
    }

    bool hadZone_ = false;
    std::string zone_;
};

TEST_F(BootTimeDisplay, ShowsTheBootTimeAndTheTimeSince) {
    const uint64_t boot = bootTime(1).Seconds;
    // 90061 is 86400 + 3600 + 60 + 1, so each unit occurs exactly once and the singular forms are
    // tested.
    const uint64_t now = boot + 90061;  // 1 day, 1 hour, 1 minute and 1 second later
    oss_test::setFixedTime(static_cast<std::time_t>(now));
    testsupport::TraceCapture capture;
    // The display is called without a request around it, so the capture holds its two lines and
    // nothing else.
    EXPECT_EQ(cl_displayBootTimeByInst(1), 0u);
    EXPECT_EQ(capture.text(), "inst 1 BOOTTIME: " + utcText(boot) +
                                  "\ninst 1 Elapsed 90061 second(s) since boottime (1 day 1 hour "
                                  "1 minute 1 second) as of " +
                                  utcText(now) + "\n");

    // Below a minute there are no words for the elapsed time.
    oss_test::setFixedTime(static_cast<std::time_t>(boot + 59));
    // The capture keeps adding text, so it is emptied to make sure the next check sees only the
    // second display. 59 is the last number of seconds without words.
    capture.clear();
    EXPECT_EQ(cl_displayBootTimeByInst(1), 0u);
    EXPECT_TRUE(has(capture.text(),
                    "inst 1 Elapsed 59 second(s) since boottime as of " + utcText(boot + 59) + "\n"))
        << capture.text();
}

TEST_F(BootTimeDisplay, ClockBeforeTheBootTimeIsSuspectedAndShownAsNoTime) {
    const uint64_t boot = bootTime(2).Seconds;
    // The boot time is an unsigned number, and 10 seconds before it a plain unsigned subtraction
    // would wrap to an enormous elapsed time. The checks want the signed -10 in a notice and 0 in
    // the regular line, with status 0 all the same.
    oss_test::setFixedTime(static_cast<std::time_t>(boot - 10));
    testsupport::TraceCapture capture;
    EXPECT_EQ(cl_displayBootTimeByInst(2), 0u);
    EXPECT_TRUE(has(capture.text(), "inst 2 Suspected elapsed time: -10\n")) << capture.text();
    EXPECT_TRUE(has(capture.text(), "inst 2 Elapsed 0 second(s) since boottime as of " +
                                        utcText(boot - 10) + "\n"))
        << capture.text();
}

TEST_F(BootTimeDisplay, EmptySlotGives113) {
    testsupport::TraceCapture capture;
    // The fixture has slots 0 to 3 only. Called directly, the display itself finds the empty slot
    // and returns 113 in silence, whereas the -btime command refuses such a number with 100 before
    // getting here.
    EXPECT_EQ(cl_displayBootTimeByInst(7), 113u);
    EXPECT_EQ(capture.text(), "");
}

TEST_F(OneProcessRequests, OptionsOfOneRequestDoNotReachTheNext) {
    constexpr uint16_t kAutoAndFlow = XRM_LINK_AUTO_NEGOTIATE | XRM_LINK_FLOW_CONTROL;
    // Every link option is given a value that differs from port 2's, so any option remembered from
    // this request would show there.
    ASSERT_EQ(request({"-lc", "1", "-AUTONEG", "off", "-LNKSPD", "10", "-FLOW", "off"}), 0u);
    // The masked word equals the bare speed value only if the negotiation and flow control bits
    // are both clear.
    EXPECT_EQ(linkWord(1) & (kAutoAndFlow | XRM_LINK_SPEED_MASK), XRM_LINK_SPEED_10M);
    // Port 2 must have both bits set beforehand, or the same check after its own request would
    // prove nothing.
    ASSERT_EQ(linkWord(2) & kAutoAndFlow, kAutoAndFlow);
    // No switch given: port 2 keeps negotiating with flow control, whatever
    // port 1 was given.
    ASSERT_EQ(request({"-lc", "2"}), 0u);
    EXPECT_EQ(linkWord(2) & kAutoAndFlow, kAutoAndFlow);
}

TEST_F(OneProcessRequests, PortValuesOfOneRequestDoNotReachAnotherPort) {
    // This is a copy, not a reference, so it keeps the old value whatever the requests below do to
    // the table.
    const uint16_t keepAlive = image(0).DeviceInfo.keepAliveTimeout;
    // If the port already had 31, a leaked value could not be told from the original.
    ASSERT_NE(keepAlive, 31);
    // Refused after its values were stored ...
    ASSERT_EQ(request({"-n", "0", "KeepAliveTO", "31", "LRGFRM", "on"}), 100u);
    // ... so the next save of the port writes only what it was given.
    ASSERT_EQ(request({"-netconf", "0", "-IPGW", "192.0.2.253"}), 0u);
    // The refused request had taken in KeepAliveTO 31 before it reached LRGFRM, which the 7300
    // does not accept. The second request saves the same port successfully, so this is where a
    // leftover 31 would have been written.
    EXPECT_EQ(image(0).DeviceInfo.keepAliveTimeout, keepAlive);
    EXPECT_EQ(image(0).Gateway.IPAddress[3], 253);

    // An applied address is not applied again to the next port saved.
    ASSERT_EQ(request({"-n", "1", "IP_Address", "192.0.2.99"}), 0u);
    // Index 3 is the last number of the address, here the 99 of 192.0.2.99.
    EXPECT_EQ(image(1).IPAddr.IPAddress[3], 99);
    ASSERT_EQ(request({"-netconf6", "2", "-IPGW", "192.0.2.252"}), 0u);
    EXPECT_EQ(image(2).IPAddr.IPAddress[3], 62);
    EXPECT_EQ(image(2).Gateway.IPAddress[3], 252);
}

// Slot 3's firmware state never reads: a save that resets its adapter
// writes the setting, then waits for it in vain (through the recorded
// sleeper) and fails with 106, which tavex exits with.
TEST_F(OneProcessRequests, SaveWhosePortNeverBecomesReadyFailsWith106) {
    // The recorder stands in for the real sleeper, so the long wait passes at once and its
    // requests can be counted. It has to exist before the request starts waiting.
    oss_test::SleepRecorder sleeps;
    testsupport::TraceCapture capture;
    EXPECT_EQ(request({"-n", "3", "KeepAliveTO", "21"}), NARL_STATUS_CORE_ERR_HBARESET);
    EXPECT_TRUE(has(capture.text(), "Resetting HBA.  This may take a few minutes.\n"))
        << capture.text();
    EXPECT_TRUE(has(capture.text(), "Error: Timedout waiting for card to return from reset\n"))
        << capture.text();
    // The wait gives up after 31 sleeps of 4000 each, 124000 in total. Comparing the whole list
    // fixes both the number of attempts and their length.
    EXPECT_EQ(sleeps.requests(), std::vector<uint64_t>(31, 4000));
    EXPECT_EQ(image(3).DeviceInfo.keepAliveTimeout, 21) << "the setting itself was saved";
}

// Without an administrator every change is refused with 169 and the same
// text, the reset of -b as well: nothing is written, no adapter is reset.
TEST_F(OneProcessRequests, NonAdministratorIsRefusedEveryChangeAndTheReset) {
    // A reset would give the adapter a new boot time, so an unchanged one shows that none
    // happened. The milliseconds are included because a reset could fall within the same second as
    // the earlier boot.
    const auto bootTime = [](uint32_t slot) {
        XRMGT_BOOT_TIME record{};
        EXPECT_EQ(XRGetFWBootTime(HBA_getHBAByInst(slot)->device, &record), XRMGT_NONE);
        return std::to_string(record.Seconds) + "." + std::to_string(record.Milliseconds);
    };
    const std::string boot1 = bootTime(1);
    const std::string boot2 = bootTime(2);
    const uint16_t keepAlive = image(1).DeviceInfo.keepAliveTimeout;
    // Replaces the administrator answer that SetUp forced, and TearDown ends the forcing. The
    // adapters are already loaded by then, so only the requests below are affected.
    oss_test::forceAdmin(0);
    // Both resets and each kind of saving command are covered, on the 7300 in slot 0 as well as on
    // the 7330. Every one would be valid for an administrator, so only the missing right can be
    // the cause of the refusal.
    const std::vector<std::string> cases[] = {
        {"-b", "2"},
        {"-b", "0"},
        {"-n", "1", "KeepAliveTO", "23"},
        {"-nh", "1", "HBAALIAS", "x"},
        {"-netconf", "0", "-IP", "192.0.2.70"},
    };
    for (const auto &words : cases) {
        const std::string label = ::testing::PrintToString(words);
        // The capture is made anew for each case, so the refusal text of one command cannot
        // satisfy the check of the next.
        testsupport::TraceCapture capture;
        EXPECT_EQ(request(words), NARL_STATUS_CORE_ERR_USER_NOT_PRIVILEGED_FOR_OPERATION) << label;
        EXPECT_TRUE(has(capture.text(), "Error: User not privileged for this operation.\n"))
            << label << "\n" << capture.text();
        EXPECT_FALSE(has(capture.text(), "Resetting HBA")) << label << "\n" << capture.text();
    }
    // Instances 1 and 2 are the two ports of the adapter that -b 2 names, and a reset would have
    // restarted both.
    EXPECT_EQ(bootTime(1), boot1) << "the adapter was not reset";
    EXPECT_EQ(bootTime(2), boot2);
    int unused = 0;
    // The table in memory could still hold the old timer even if a new one had been written.
    // Loading the adapters again makes the comparison below look at what was stored.
    ASSERT_EQ(narl_ReLoadAdapters(&unused), 0u);
    EXPECT_EQ(image(1).DeviceInfo.keepAliveTimeout, keepAlive);
}

}  // namespace
