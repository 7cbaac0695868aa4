// The menu banner, the host screen and the program version screen, against
// the software adapter in a state folder of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "cli/command_table.h"
#include "cli/main_menu_screens.h"
#include "cli/option_table.h"
#include "core/program_version.h"
#include "core/session_modes.h"
#include "framework/arg_parser.h"
#include "hba/discovery.h"
#include "hba/info_screens.h"
#include "hba/initfw_image.h"
#include "hba/ipv6_state_text.h"
#include "hba/port_table.h"
#include "narl/library_state.h"
#include "os/host_facts.h"
#include "os/os_test_hooks.h"
#include "support/console_input.h"
#include "support/library_environment.h"
#include "support/trace_capture.h"
#include "xrm/xrm.h"
#include "xrm/xrm_control.h"

namespace {

NARL_TEST_LIBRARY_ENVIRONMENT("narl-cli-test");

// One single-port adapter of each kind the banner tells apart.
constexpr const char kHost[] = R"({"adapters": [
  {"family": "7320", "serial": "DA74000201", "driverVersion": "5.2.1.8",
   "firmwareVersion": "3.0.1.40", "alias": "rack-a",
   "ports": [{"ipv4": "192.0.2.23", "iscsiName": "iqn.2001-05.com.example:p7320",
              "alias": "left", "link": "up"}]},
  {"family": "7330", "serial": "DA75000301", "driverVersion": "5.2.1.9",
   "ports": [{"ipv4": "192.0.2.33", "iscsiName": "iqn.2001-05.com.example:p7330",
              "alias": "right", "link": "down"}]}
]})";
// The slots follow the order of the adapters in kHost, which works because each has one port. A
// second port on the first adapter would move the 7330 to slot 2.
enum : uint32_t { kSlot7320 = 0, kSlot7330 = 1 };

constexpr const char kDashes[] = "-------------------------------------------------------------\n";

// Gives each test its own adapter state folder, captured output and console input. Tests call
// discover() first when they need a port, change the port's image in memory, and compare the text
// that banner() or take() returns.
class MainMenuScreens : public ::testing::Test {
protected:
    void SetUp() override {
        oss_test::resetAll();
        capture_ = std::make_unique<testsupport::TraceCapture>(100, 1 << 20);
        // Starts with no input, so a screen that reads the console unexpectedly meets the end of
        // input instead of waiting for the terminal; feed() adds lines where a test needs them.
        consoleInput_.emplace();
        std::string pattern = testsupport::baseStateDir() + "/screens-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // The adapter state must point at the new folder before any discovery, so that what a test
        // stores stays out of the other tests.
        xrm::control::useStateDir(dir_);
    }
    // Undoes the process-wide settings: port table, current port, faults, state folder, host and
    // pause. The state folder is switched back to the shared one before this test's folder is
    // deleted, so the adapter is never left pointing at a removed path.
    void TearDown() override {
        HBA_cleanHBATable();
        HBA_setCurrentInstance(HBA_NO_INSTANCE);
        // A fault given in the host text with count -1 does not run out by itself and would follow
        // into the next test.
        xrm::control::clearFaults();
        xrm::control::useStateDir(testsupport::baseStateDir());
        xrm::control::useBuiltInHost();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        setPause("off");
        consoleInput_.reset();
        capture_.reset();
        oss_test::resetAll();
    }

    // The host text has to be set before the port table is built from it. What discovery prints is
    // dropped, so the first take() of a test holds its own screen only. A failed ASSERT here
    // leaves just this helper; the test body goes on.
    void discover(const std::string &json = kHost) {
        xrm::control::useHostText(json);
        ASSERT_EQ(HBA_initHBATable(), 0u);
        capture_->clear();
    }
    // The slot must hold a discovered port, so discover() comes before this and before image().
    hbaEntry_t &port(uint32_t slot) {
        hbaEntry_t *entry = HBA_getHBAByInst(slot);
        EXPECT_NE(entry, nullptr) << "slot " << slot;
        return *entry;
    }
    // Hands out the live image of the port, not a copy: a field changed through it shows in the
    // next banner without a new discovery.
    INITFW &image(uint32_t slot) { return port(slot).IFW->IFW_image; }

    // Reading also clears, so each call returns only what was printed since the previous one. A
    // test that needs the text twice has to keep it in a variable.
    std::string take() {
        std::string t = capture_->text();
        capture_->clear();
        return t;
    }
    // The banner of the port in slot (HBA_NO_INSTANCE: no port).
    std::string banner(uint32_t slot) {
        // The chosen slot stays the current one after the call. The first take() throws away
        // earlier output, so the result is the banner alone.
        HBA_setCurrentInstance(slot);
        take();
        MAIN_DisplayMenuHeader();
        return take();
    }
    // The firmware line of a port as its own screen prints it.
    std::string firmwareLine(uint32_t slot) {
        take();
        // The expected line comes from the program's own function, so the banner test checks that
        // the line is present and in its place, not its wording.
        HBA_dispPortTypeFWVersion(&port(slot), "", 1);
        return take();
    }

    std::string dir_;
    std::optional<testsupport::ConsoleInput> consoleInput_;

private:
    // Private so that tests read output through take(), which keeps the clearing in step.
    std::unique_ptr<testsupport::TraceCapture> capture_;
};

bool contains(const std::string &haystack, const std::string &needle) {
    return haystack.find(needle) != std::string::npos;
}

// Builds the first line below the dashes. Without a driver the part is left out together with its
// label, but both blanks around it stay: the version is then followed by two blanks and "IC: 1".
std::string programLine(const std::string &driver) {
    std::string line = std::string("Program Version: ") + kProgramVersionText + " ";
    if (!driver.empty()) line += "Driver Version: " + driver;
    return line + " IC: 1\n";
}

// ---- Banner ----------------------------------------------------------------------------

TEST_F(MainMenuScreens, BannerWithoutAPortSaysNotAvailable) {
    // No discovery has run, so this also covers a host with an empty port table. The firmware line
    // is missing altogether, while the other lines stay with "Not Available" or an empty HBA
    // alias.
    EXPECT_EQ(banner(HBA_NO_INSTANCE),
              std::string(kDashes) + programLine("") +
                  "Current HBA/Port Information: HBA Alias: \n"
                  "HBA/Port Information: Not Available\n"
                  "IP Address: Not Available    Link: Not Available \n"
                  "Port iSCSI Name: Not Available \n"
                  "Port iSCSI Alias: Not Available \n" +
                  kDashes);
}

TEST_F(MainMenuScreens, BannerOfASecondGenerationPortShowsItsIdentityAndIPv4Only) {
    discover();
    // Taken before the banner because both helpers clear the captured text.
    const std::string fw = firmwareLine(kSlot7320);
    // The whole banner is compared, so an IPv6 line appearing for this port would fail the test.
    // The two aliases are different values: rack-a belongs to the adapter, left to the port.
    EXPECT_EQ(banner(kSlot7320),
              std::string(kDashes) + programLine("5.2.1.8") + fw +
                  "Current HBA/Port Information: HBA Alias: rack-a\n"
                  "HBA: 0 Port: 0 HBA Port Index: 1 HBA Model: " + port(kSlot7320).modelName +
                  "\n"
                  "IP Address: 192.0.2.23    Link: Up \n"
                  "Port iSCSI Name: iqn.2001-05.com.example:p7320 \n"
                  "Port iSCSI Alias: left \n" +
                  kDashes);
}

TEST_F(MainMenuScreens, BannerShowsTheSlotPlusOne) {
    discover();
    const std::string text = banner(kSlot7330);
    // HBA counts adapters from 0 and Port counts within the adapter, whereas the index is the slot
    // plus one: slot 1 is shown as 2.
    EXPECT_TRUE(contains(text, "HBA: 1 Port: 0 HBA Port Index: 2 HBA Model: ")) << text;
    EXPECT_TRUE(contains(text, "Driver Version: 5.2.1.9 IC: 1\n")) << text;
    EXPECT_TRUE(contains(text, "IP Address: 192.0.2.33    Link: Down \n")) << text;
}

// An address that is not valid yet: a DHCP address of the later chips is not
// shown at all; any other address is shown and marked.
TEST_F(MainMenuScreens, IPv4AddressThatIsNotValidYet) {
    discover();
    const struct {
        uint32_t slot;
        bool dhcp;
        const char *expected;
    } cases[] = {
        {kSlot7330, true, "IP Address: Source Address Not Valid    Link: Down \n"},
        {kSlot7330, false, "IP Address: 192.0.2.33 (Not Active)    Link: Down \n"},
        {kSlot7320, true, "IP Address: 192.0.2.23 (Not Active)    Link: Up \n"},
    };
    // The image keeps its changes from one case to the next and slot 7330 is used twice, so the
    // DHCP bit is set or cleared explicitly every time; otherwise the second case would still run
    // as DHCP.
    for (const auto &c : cases) {
        INITFW &img = image(c.slot);
        img.IPv4AddrState = 1;
        if (c.dhcp)
            img.DeviceInfo.TCPOptions |= hbafw::TCPO_DHCP;
        else
            img.DeviceInfo.TCPOptions &= static_cast<uint16_t>(~hbafw::TCPO_DHCP);
        const std::string text = banner(c.slot);
        EXPECT_TRUE(contains(text, c.expected)) << c.slot << " dhcp " << c.dhcp << "\n" << text;
    }
}

TEST_F(MainMenuScreens, IPv6LinesOfAThirdGenerationPort) {
    // One port carries three situations at once: a link-local address and a routable address 0,
    // both in state 5 and shown with their state text, and a routable address 1 in state 2, whose
    // address is withheld.
    discover();
    INITFW &img = image(kSlot7330);
    img.DeviceInfo.IPv6Options |= hbafw::IPV6O_ENABLE_IPV6;
    img.DeviceInfo.IPv6Options &= static_cast<uint16_t>(~0x0001);  // link-local state shown
    img.IPv6AddOptions = hbafw::IPV6AO_ROUTABLE_AUTO;               // routable ones automatic
    const uint8_t id[8] = {0x02, 0x1f, 0x0d, 0xff, 0xfe, 0x02, 0x00, 0x10};
    // Only the lower half of the link-local address is stored; the banner puts fe80:: in front.
    // The bytes 02 1f, 0d ff, fe 02, 00 10 lose their leading zeros and read 21f:dff:fe02:10.
    std::memcpy(img.IPv6InterfaceID, id, sizeof id);
    img.IPv6LinkLocalAddrState = 5;
    img.IPv6Address0State = 5;
    const uint8_t a0[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x33};
    std::memcpy(img.IPv6Address0.IPAddress, a0, sizeof a0);
    img.IPv6Address1State = 2;  // automatic and not valid yet

    // The state texts are asked from the functions themselves, so the test does not fix their
    // wording. For address 1 the function returns non-zero, which goes with the "Not Valid" line
    // expected below.
    char ll[64] = {}, s0[64] = {}, s1[64] = {};
    ASSERT_EQ(get_ipv6_ll_state_text(&port(kSlot7330), ll, sizeof ll), 0);
    ASSERT_EQ(get_ipv6_addr0_state_text(&port(kSlot7330), s0, sizeof s0), 0);
    EXPECT_NE(get_ipv6_addr1_state_text(&port(kSlot7330), s1, sizeof s1), 0);

    const std::string text = banner(kSlot7330);
    EXPECT_TRUE(contains(text, std::string("IPv6 Link Local Address: fe80::21f:dff:fe02:10") +
                                   ll + "\n"))
        << text;
    EXPECT_TRUE(contains(text, std::string("IPv6 Routable Address 0: 2001:db8::33") + s0 + "\n"))
        << text;
    EXPECT_TRUE(contains(text, "IPv6 Routable Address 1: Source Address Not Valid\n")) << text;
    EXPECT_FALSE(contains(text, "Protocol is currently disabled")) << text;

    // Only the enable bit is cleared; the addresses and states set above are still in the image.
    // Their absence from the banner therefore comes from the switch and not from missing data.
    img.DeviceInfo.IPv6Options &= static_cast<uint16_t>(~hbafw::IPV6O_ENABLE_IPV6);
    const std::string off = banner(kSlot7330);
    EXPECT_TRUE(contains(off, "IPv6 Protocol is currently disabled.\n")) << off;
    EXPECT_FALSE(contains(off, "IPv6 Link Local Address")) << off;
}

TEST_F(MainMenuScreens, IPv4DisabledOnAnIPv6PortDropsTheAddressLine) {
    discover();
    // Guards the premise: if the port stopped counting as IPv6 capable, the banner would take the
    // path of the 7320 and the checks below would fail for a misleading reason.
    ASSERT_NE(HBA_isIPv6Supported(kSlot7330), 0);
    image(kSlot7330).DeviceInfo.IPOptions &= static_cast<uint16_t>(~hbafw::IPO_ENABLE_IPV4);
    const std::string text = banner(kSlot7330);
    EXPECT_FALSE(contains(text, "IP Address:")) << text;
    EXPECT_TRUE(contains(text, "IPv4 Protocol is currently disabled.\n")) << text;

    // The 7320 has no IPv6 lines: its address line stays.
    image(kSlot7320).DeviceInfo.IPOptions &= static_cast<uint16_t>(~hbafw::IPO_ENABLE_IPV4);
    // The same bit is cleared as on the 7330, but here it changes nothing: the address line stays
    // and no "disabled" line appears.
    const std::string older = banner(kSlot7320);
    EXPECT_TRUE(contains(older, "IP Address: 192.0.2.23")) << older;
    EXPECT_FALSE(contains(older, "Protocol is currently disabled")) << older;
}

TEST_F(MainMenuScreens, BannerCutsLongNamesAndReadsUnterminatedFields) {
    discover();
    INITFW &img = image(kSlot7320);
    // Filling the fields to their last byte leaves nothing to stop a plain string read, so the
    // banner has to limit the length itself.
    std::memset(img.iSCSIName, 'n', sizeof img.iSCSIName);  // no terminator at all
    std::memset(img.Alias, 'a', sizeof img.Alias);
    const std::string text = banner(kSlot7320);
    // The blank and line feed directly after the run are part of the match, so exactly 223
    // characters of the name and 31 of the alias may be printed; one more would fail.
    EXPECT_TRUE(contains(text, "Port iSCSI Name: " + std::string(223, 'n') + " \n")) << text;
    EXPECT_TRUE(contains(text, "Port iSCSI Alias: " + std::string(31, 'a') + " \n")) << text;
}

// ---- Host and version screens ------------------------------------------------------------

TEST_F(MainMenuScreens, HostScreenShowsTheHostFactsAndTheUserType) {
    const std::string osRelease = dir_ + "/os-release";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // anything reads it.
    std::ofstream(osRelease) << "PRETTY_NAME=\"Testix 9\"\n";
    oss_test::setOsReleasePaths(osRelease, "");
    oss_test::HostFacts facts;
    facts.nodeName = "rack-host";
    facts.sysName = "Linux";
    facts.release = "6.1.0-18-amd64";
    facts.version = "#1 SMP";
    facts.machine = "x86_64";
    oss_test::setHostFacts(facts);
    // Runs after the faked facts and the os-release path are set, so that the host information is
    // put together from them and not from the machine running the test.
    ASSERT_EQ(OSSStartup(0, nullptr), 0);
    OSSHostInfo_t host{};
    // The expected screen reuses the composed type and version strings. The two checks that follow
    // make sure they really contain the faked values, since otherwise the comparison would merely
    // repeat what the program says.
    ASSERT_EQ(OSSGetHostInfo(&host), 0);
    ASSERT_TRUE(contains(host.hostType, "Testix 9")) << host.hostType;
    ASSERT_TRUE(contains(host.hostVersion, "6.1.0-18-amd64")) << host.hostVersion;

    const struct {
        int admin;
        const char *userType;
    } cases[] = {{1, "Privileged; Adapter setup allowed"},
                 {0, "Non Privileged; Adapter setup not allowed"}};
    // Startup ran once for both cases, so the user type must be determined when the screen is
    // shown, not remembered from startup.
    for (const auto &c : cases) {
        oss_test::forceAdmin(c.admin);
        take();
        EXPECT_EQ(MAIN_DisplayGeneralSystemInfo(), 0u);
        EXPECT_EQ(take(), std::string("\nHost Name   : rack-host\n") +
                              "Host Version: " + host.hostVersion + "\n" +
                              "Host Type   : " + host.hostType + "\n" +
                              "User Type   : " + c.userType + "\n\n");
    }
}

TEST_F(MainMenuScreens, HostScreenPausesOnlyWhenAsked) {
    oss_test::forceAdmin(0);
    // Provides the one line that the pause reads.
    consoleInput_->feed("\n");
    setPause("on");
    take();
    EXPECT_EQ(MAIN_DisplayGeneralSystemInfo(), 0u);
    const std::string paused = take();
    setPause("off");
    EXPECT_EQ(MAIN_DisplayGeneralSystemInfo(), 0u);
    const std::string plain = take();
    EXPECT_GT(paused.size(), plain.size()) << "the pause prompt follows the screen";
    // The paused output has to begin with exactly the plain screen, so the prompt can only come
    // after it and the setting changes nothing else.
    EXPECT_EQ(paused.substr(0, plain.size()), plain);
}

TEST_F(MainMenuScreens, VersionScreenShowsProgramAndLibraryVersions) {
    discover();
    char library[128] = {};
    // The version is read from the library rather than written into the test, so a new library
    // version needs no change here; the check below rules out an empty answer.
    ASSERT_EQ(XRGetVersioniSCSI(library, sizeof library), XRMGT_NONE);
    ASSERT_NE(library[0], '\0');
    take();
    EXPECT_EQ(MAIN_DisplayProgramVersion(), 0u);
    EXPECT_EQ(take(), std::string("Lumacrest iSCSI HBA CLI\n") +
                          "Program Version : " + kProgramVersionText + "\n" +
                          "iXRMAPI : " + library + "\n");
}

TEST_F(MainMenuScreens, VersionScreenWithoutALibraryAnswerShowsAnEmptyVersion) {
    // The fault makes the version call fail with status 1. It has to outlast the first call, since
    // the test makes one to confirm the fault and the screen makes another.
    discover(std::string(R"({"adapters": [{"family": "7320"}],
                             "faults": [{"call": "XRGetVersioniSCSI", "status": 1, "count": -1}]})"));
    char library[128] = {};
    ASSERT_NE(XRGetVersioniSCSI(library, sizeof library), XRMGT_NONE) << "the fault is in force";
    take();
    // A failed version query is no failure of the screen: it still returns 0 and leaves the value
    // blank.
    EXPECT_EQ(MAIN_DisplayProgramVersion(), 0u);
    EXPECT_TRUE(contains(take(), "\niXRMAPI : \n"));
}

// -ver is a command-line switch; -g reaches the host screen through the
// host-level menu's item.
TEST_F(MainMenuScreens, CommandLineSwitchesReachTheScreens) {
    // The command tables have to be filled before parseArgs looks a word up in them. No port is
    // discovered, so both switches must also work on a host without any.
    initAllCmdTbl();
    oss_test::forceAdmin(1);
    const struct {
        const char *word;
        const char *shows;
    } cases[] = {{"-ver", "Lumacrest iSCSI HBA CLI\nProgram Version : "},
                 {"-g", "User Type   : Privileged; Adapter setup allowed\n"}};
    for (const auto &c : cases) {
        std::string program = "tavex", word = c.word;
        // Laid out like the arguments of main: the program name first, a null pointer last and a
        // count of 2 without it. The strings are local copies because argv needs writable
        // characters, and they live until the call returns.
        char *argv[] = {program.data(), word.data(), nullptr};
        take();
        EXPECT_EQ(parseArgs(2, argv, paramTable), 0u) << c.word;
        const std::string text = take();
        // A fragment is enough here; the complete screens are compared in the tests above.
        EXPECT_TRUE(contains(text, c.shows)) << c.word << "\n" << text;
    }
}

}  // namespace
