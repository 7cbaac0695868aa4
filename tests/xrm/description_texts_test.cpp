// The texts of a host description end up in C strings and fixed record
// fields: a text with a control character (a NUL would cut it short and
// merge two serials, a line break would split a screen) is refused with the
// place and the character, a text longer than its field is refused rather
// than cut, and a text at its limit arrives whole.
#include "support/case_names.h"
#include "xrm_test_support.h"

namespace {

using xrmtest::XrmTest;

struct TextCase {
    const char *name;
    // The first character decides: a text that begins with a brace is a description, anything else
    // a file name. It must not be empty, and a description must have no blanks before the brace.
    std::string host;        // a fixture file name, or a description text
    const char *reasonPart;  // what the refusal says
};

// Has to stay in the namespace of TextCase for GoogleTest to find it; it makes a failed case show
// its name.
void PrintTo(const TextCase &c, std::ostream *out) { *out << c.name; }

class RefusedTextTest : public XrmTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(RefusedTextTest, IsRefusedWithItsPlaceAndReason) {
    const TextCase &c = GetParam();
    // What the message is expected to name as the source: this label for a text handed over
    // directly, the full path for a fixture file.
    std::string source = "(control interface)";
    if (c.host.front() == '{') {
        xrm::control::useHostText(c.host);
    } else {
        source = xrmtest::fixture(c.host);
        xrm::control::useHostFile(source);
    }
    XRMGT_HANDLE h = 0;
    EXPECT_EQ(XROpenDeviceiSCSI(0, &h), XRMGT_INVALID_REGISTRY_SETTING);
    const std::string text = XRGetErrorStringiSCSI(XRMGT_INVALID_REGISTRY_SETTING);
    // The source and the reason are checked separately, so a case only has to state the place and
    // the rule.
    EXPECT_NE(text.find("Invalid host description " + source + ": "), std::string::npos) << text;
    EXPECT_NE(text.find(c.reasonPart), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(stateFile())) << "no state made from it";
}

// Adds keys to the adapter after its family. The comma is already there, so keys must not be empty
// or end in a comma of its own.
std::string adapter(const std::string &keys) {
    return R"({"adapters": [{"family": "7330", )" + keys + "}]}";
}
// The same for the keys of the first port. The adapter has only its family besides, so a refusal
// concerns the port.
std::string port(const std::string &keys) {
    return R"({"adapters": [{"family": "7330", "ports": [{)" + keys + "}]}]}";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTextTest,
    ::testing::Values(
        TextCase{"NulBetweenTwoSerialsFixture", "texts-nul-in-serials.json",
                 "adapters[0].serial: contains the control character U+0000 at byte 4 (a NUL)"},
        TextCase{"LineBreakInAnIscsiNameFixture", "texts-line-break-in-name.json",
                 "adapters[0].ports[0].iscsiName: contains the control character U+000A at "
                 "byte 27"},
        TextCase{"DriverVersionLongerThanItsFieldFixture", "texts-longer-than-fields.json",
                 "adapters[0].driverVersion: is longer than 63 characters"},
        TextCase{"DeleteInABoardName", adapter(R"("boardName": "DAR\u007f7330")"),
                 "adapters[0].boardName: contains the control character U+007F at byte 3"},
        TextCase{"C1ControlInAnAlias", adapter(R"("alias": "rack\u0085seven")"),
                 "adapters[0].alias: contains the control character U+0085 at byte 4"},
        TextCase{"TabInAPortAlias", port(R"("alias": "left\tport")"),
                 "ports[0].alias: contains the control character U+0009"},
        TextCase{"NulInAnAddress", port(R"("ipv4": "192.0.2.9\u0000junk")"),
                 "ports[0].ipv4: contains the control character U+0000"},
        TextCase{"NulInAMacAddress", port(R"("mac": "02:1f:0d:00:00:1\u0000")"),
                 "ports[0].mac: contains the control character U+0000"},
        TextCase{"NulInANumberText", adapter(R"("deviceId": "0x7330\u0000")"),
                 "adapters[0].deviceId: contains the control character U+0000"},
        TextCase{"NulInAFaultStatus",
                 R"({"adapters": [{"family": "7330"}],
                     "faults": [{"call": "XRGetInitFW", "status": "XRMGT_DEVICE_BUSY\u0000x"}]})",
                 "faults[0].status: contains the control character U+0000"},
        TextCase{"LineBreakInAnIsnsTargetName",
                 port(R"("isnsTargets": [{"address": "192.0.2.50",
                                           "iscsiName": "iqn.2001-05.com.example:a\nb"}])"),
                 "isnsTargets[0].iscsiName: contains the control character U+000A"},
        TextCase{"SerialLongerThanItsField", adapter(R"("serial": ")" + std::string(48, 'S') + "\""),
                 "adapters[0].serial: is longer than 47 characters"},
        TextCase{"BoardTypeLongerThanItsField",
                 adapter(R"("boardType": ")" + std::string(64, 'T') + "\""),
                 "adapters[0].boardType: is longer than 63 characters"},
        TextCase{"PortAliasLongerThanItsField", port(R"("alias": ")" + std::string(33, 'a') + "\""),
                 "ports[0].alias: is longer than 32 characters"},
        TextCase{"BootCodeTextLongerThanItsField",
                 adapter(R"("bootCode": {"versionText": ")" + std::string(80, 'v') + "\"}"),
                 "bootCode.versionText: is longer than 79 characters"},
        TextCase{"VersionsTooLongForTheFlashImageText",
                 adapter(R"("firmwareVersion": ")" + std::string(40, '1') +
                         R"(", "optionRomVersion": ")" + std::string(20, '2') + "\""),
                 "too long together for the flash image versions text"}),
    testsupport::NameFromPrintTo());

class TextAtItsLimitTest : public XrmTest {};

// The counterpart of the length cases above: the same fields filled exactly to their limit must be
// accepted and come back uncut.
TEST_F(TextAtItsLimitTest, ArrivesWhole) {
    const std::string serial(47, 'S');
    const std::string boardName(63, 'B');
    const std::string driverVersion(63, 'D');
    const std::string portAlias(32, 'a');
    // The prefix has 23 characters, so 200 times n makes the 223 allowed for an iSCSI name.
    const std::string iscsiName = "iqn.2000-04.com.omvent:" + std::string(223 - 23, 'n');
    const std::string adapterAlias = "Zürich rack 7";  // printable UTF-8
    // All the texts go into one description, so each must also keep to its own field while its
    // neighbours are full.
    xrm::control::useHostText(R"({"adapters": [{"family": "7330", "serial": ")" + serial +
                              R"(", "boardName": ")" + boardName + R"(", "driverVersion": ")" +
                              driverVersion + R"(", "alias": ")" + adapterAlias +
                              R"(", "ports": [{"alias": ")" + portAlias + R"(", "iscsiName": ")" +
                              iscsiName + R"("}]}]})");
    const XRMGT_HANDLE h = open(0);

    char text[XRM_FLASH_SERIAL_SIZE];
    ASSERT_EQ(XRGetFlashSerialNum_V2(h, sizeof text, text), XRMGT_NONE);
    // Reading up to the terminator also shows that the NUL stands right after the 47th character.
    EXPECT_EQ(std::string(text), serial);
    CHIPINFO chip{};
    ASSERT_EQ(XRGetHbaDeviceChipPropertyiSCSI(h, &chip), XRMGT_NONE);
    EXPECT_EQ(std::string(chip.BoardName), boardName);
    XRMGT_DRIVER_PROPERTY driver{};
    ASSERT_EQ(XRGetHbaDeviceDriverPropertyiSCSI(h, &driver), XRMGT_NONE);
    EXPECT_EQ(std::string(driver.DriverVersion), driverVersion);
    const INITFW image = initFW(h);
    // The alias fills all 32 bytes and leaves no room for a terminator, so it must be read by the
    // size of the field. The other texts here end in a NUL.
    EXPECT_EQ(std::string(image.Alias, sizeof image.Alias), portAlias);
    EXPECT_EQ(std::string(image.iSCSIName), iscsiName);
    HBALEVELPARAMS level{};
    ASSERT_EQ(XRGetHBALevelParams(h, &level), XRMGT_NONE);
    // The adapter's alias is separate from the port's: it comes back through the HBA level
    // parameters, the port's through the firmware image.
    EXPECT_EQ(std::string(level.Alias), adapterAlias);
}

}  // namespace
