// The fingerprint of a host description: a state file carries the
// fingerprint of the description it was made from and is refused under any
// other, so the fingerprint of a description must never change between
// versions of the library (states already made would be refused), and a
// description read from a file is read anew at every start, so a changed
// file is seen.
#include <fstream>

#include "host_description.h"
#include "support/case_names.h"
#include "xrm_test_support.h"

namespace {

using xrmtest::XrmTest;

struct FingerprintCase {
    const char *name;
    std::string host;  // a fixture file name, a description text, or "" for the built-in host
    const char *fingerprint;
};

void PrintTo(const FingerprintCase &c, std::ostream *out) { *out << c.name; }

class FingerprintTest : public ::testing::TestWithParam<FingerprintCase> {};

// The values are those of the states the earlier versions made: a change
// here is a change that makes every existing state another description's.
TEST_P(FingerprintTest, StaysWhatExistingStatesCarry) {
    const FingerprintCase &c = GetParam();
    const xrm::DescriptionResult result =
        c.host.empty()            ? xrm::builtInHost()
        : c.host.front() == '{'   ? xrm::parseHostDescription(c.host, "(test)")
                                  : xrm::loadHostFile(xrmtest::fixture(c.host));
    ASSERT_EQ(result.status, XRMGT_NONE) << result.error;
    EXPECT_EQ(result.host.fingerprint, c.fingerprint);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FingerprintTest,
    ::testing::Values(
        FingerprintCase{"BuiltInHost", "", "7ced406ef09aa5f0"},
        FingerprintCase{"AllFamiliesFixture", "all-families.json", "247db555218b4ac2"},
        FingerprintCase{"DhcpPoolFixture", "dhcp-pool.json", "186e4b418d7e84d8"},
        FingerprintCase{"PortCommandsFixture", "e2e-port-commands.json", "1b8966715421af4b"},
        FingerprintCase{"IsnsTargetsFixture", "isns-targets.json", "144cb4e48bec91ec"},
        FingerprintCase{"FaultsFixture", "one-7300-with-faults.json", "677d5627ffcf0926"},
        // Quotes, backslashes and characters beyond ASCII in the texts, a
        // port with DHCP, one with its own lease and IPv4 off, a link down.
        FingerprintCase{
            "TextsThatNeedEscaping",
            R"({"adapters": [{"family": "K7Q", "serial": "Q\"S\\1", "alias": "caf\u00e9 \"x\"",
                "boardName": "B\\N",
                "ports": [{"ipv4": "192.0.2.7", "alias": "p\u00e9\\",
                           "iscsiName": "iqn.x:\u00fc\"q", "dhcp": true, "link": "down"},
                          {"dhcpAddress": "192.0.2.99", "ipv4Enabled": false}]},
               {"family": "7330", "serial": "Z1", "ports": [{}]}]})",
            "56c4614f0dae49eb"}),
    testsupport::NameFromPrintTo());

class ChangedHostFileTest : public XrmTest {};

// A description file changed between two starts of the library is read
// anew, whatever its size says: a field that shapes the flash makes the
// state another description's, and putting the file back makes it the
// state's again.
TEST_F(ChangedHostFileTest, IsSeenAtTheNextStart) {
    const std::string file = (dir_ / "host.json").string();
    auto writeHost = [&](const char *serial) {
        std::ofstream(file, std::ios::trunc)
            << R"({"adapters": [{"family": "7330", "serial": ")" << serial
            << R"(", "ports": [{}, {}]}]})";
    };
    writeHost("CHG0001");
    xrm::control::useHostFile(file);
    char serial[XRM_FLASH_SERIAL_SIZE] = {};
    ASSERT_EQ(XRGetFlashSerialNum_V2(open(0), sizeof serial, serial), XRMGT_NONE);
    EXPECT_STREQ(serial, "CHG0001");

    // Same size: only the bytes differ. The start of XRIXRMAPIInit in a
    // running process reads it anew.
    writeHost("CHG0002");
    XRMGT_INIT_PARAMS params{};
    EXPECT_EQ(XRIXRMAPIInit(&params), XRMGT_PERSISTENT_STORAGE_ERROR);
    EXPECT_NE(std::string(XRGetErrorStringiSCSI(XRMGT_PERSISTENT_STORAGE_ERROR))
                  .find("another host description"),
              std::string::npos);
    restartProcess();

    writeHost("CHG0001");
    ASSERT_EQ(XRGetFlashSerialNum_V2(open(0), sizeof serial, serial), XRMGT_NONE);
    EXPECT_STREQ(serial, "CHG0001");
}

}  // namespace
