// Handles, texts, feature masks, injected faults and host-description
// errors.
#include <fstream>

#include "support/case_names.h"
#include "xrm_test_support.h"

namespace {

using xrmtest::XrmTest;

// A suite name of its own for these tests; open(), dir_ and restartProcess() come from the XrmTest
// base.
class CallsTest : public XrmTest {};

TEST_F(CallsTest, HandlesAreCheckedAndClosedHandlesRefused) {
    // The first close retires h, so the same value is refused from then on, both by a second close
    // and by an ordinary call such as XRGetHBAModel.
    const XRMGT_HANDLE h = open(1);
    EXPECT_EQ(XRCloseDeviceiSCSI(h), XRMGT_NONE);
    EXPECT_EQ(XRCloseDeviceiSCSI(h), XRMGT_INVALID_HANDLE);
    EXPECT_EQ(XRCloseDeviceiSCSI(0), XRMGT_INVALID_HANDLE) << "a cleaned-up entry's handle";
    uint32_t model = 0;
    EXPECT_EQ(XRGetHBAModel(h, &model), XRMGT_INVALID_HANDLE);
    EXPECT_EQ(XRGetHBAModel(XRMGT_NO_DEVICE_HANDLE, &model), XRMGT_INVALID_HANDLE);
    // Opening the same instance again must give a different value. If h were handed out again, a
    // caller still holding the closed handle would quietly reach the new opening.
    const XRMGT_HANDLE again = open(1);
    EXPECT_NE(again, h);
    // Handles belong to one run of the library: again was never closed, yet it is refused after
    // the restart.
    restartProcess();
    EXPECT_EQ(XRGetHBAModel(again, &model), XRMGT_INVALID_HANDLE);
    // The handle is freshly opened, so the refusal can only be about the null output pointer.
    EXPECT_EQ(XRGetHBAModel(open(1), nullptr), XRMGT_INVALID_PARAMETER);
    HBAISCSIPORTAL p{};
    EXPECT_EQ(XRGetHbaDevicePortalPropertyiSCSI(open(1), 1, &p), XRMGT_NONE)
        << "the node's PortNumber names the portal";
    // Same valid handle and buffer as for portal 1, so it is the portal number 5 that is refused.
    EXPECT_EQ(XRGetHbaDevicePortalPropertyiSCSI(open(1), 5, &p), XRMGT_INVALID_PARAMETER);
}

TEST_F(CallsTest, RepeatedStartKeepsOpenHandles) {
    XRMGT_INIT_PARAMS params{};
    ASSERT_EQ(XRIXRMAPIInit(&params), XRMGT_NONE);
    // The handle is opened between two starts. The second start must succeed without emptying the
    // handle table, which the model read below proves.
    const XRMGT_HANDLE h = open(0);
    ASSERT_EQ(XRIXRMAPIInit(&params), XRMGT_NONE);
    uint32_t model = 0;
    EXPECT_EQ(XRGetHBAModel(h, &model), XRMGT_NONE);
}

TEST_F(CallsTest, TextsAreNeverEmptyAndLastTheProcess) {
    // A status without a text of its own gets one built from its number, so a caller never has to
    // handle a null or empty result.
    const char *unknown = XRGetErrorStringiSCSI(0x2000ABCDu);
    ASSERT_NE(unknown, nullptr);
    EXPECT_STREQ(unknown, "Unknown management library status 0x2000ABCD");
    // Both sides are const char pointers, so this compares addresses and not characters. A caller
    // may keep the pointer, because a second lookup of the same status returns the same storage.
    EXPECT_EQ(XRGetErrorStringiSCSI(0x2000ABCDu), unknown) << "same storage every time";
    EXPECT_STREQ(XRGetErrorStringiSCSI(XRMGT_DEVICE_BUSY), "Device busy");
    EXPECT_STREQ(XRGetErrorStringiSCSI(0x20000080u), "Failed");

    char version[XRM_VERSION_TEXT_SIZE] = {};
    ASSERT_EQ(XRGetVersioniSCSI(version, sizeof version), XRMGT_NONE);
    EXPECT_GT(std::strlen(version), 0u);
    EXPECT_LE(std::strlen(version), 31u);
    // The version call cuts its text to fit instead of failing: four bytes receive three
    // characters and the terminating NUL, and the status is still XRMGT_NONE. The flash serial
    // number call in the next test refuses a small buffer instead.
    char shortBuffer[4];
    ASSERT_EQ(XRGetVersioniSCSI(shortBuffer, sizeof shortBuffer), XRMGT_NONE);
    EXPECT_EQ(std::strlen(shortBuffer), 3u);

    char message[XRM_FLASH_UPDATE_MESSAGE_SIZE];
    ASSERT_EQ(XRGetFlashUpdateMessage(XRM_FLASH_MSG_WRITING, sizeof message, message), XRMGT_NONE);
    EXPECT_STREQ(message, "Writing image to flash.");
    // Number 999 stands for no message. The length check after it holds whether the call leaves
    // the earlier text in place or writes another one; what it may not do is leave the buffer
    // empty.
    EXPECT_EQ(XRGetFlashUpdateMessage(999, sizeof message, message), XRMGT_INVALID_PARAMETER);
    EXPECT_GT(std::strlen(message), 0u);
}

TEST_F(CallsTest, TextBuffersThatAreTooSmallAreRefused) {
    const XRMGT_HANDLE h = open(0);
    // Filled with x and without a terminator, so the NUL found at small[0] after the refusal can
    // only have been written by the call. A caller that ignores the status then prints an empty
    // text instead of stray bytes.
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(XRGetFlashSerialNum_V2(h, sizeof small, small), XRMGT_BUFFER_TOO_SMALL);
    EXPECT_EQ(small[0], '\0');
    char versions[XRM_FLASH_IMAGE_VERSION_SIZE];
    ASSERT_EQ(XRGetFlashImageVerV2(h, sizeof versions, versions), XRMGT_NONE);
    EXPECT_NE(std::string(versions).find("3.0.1.40"), std::string::npos);
}

TEST_F(CallsTest, FeatureMasksComeBackAsCommandedFeatures) {
    // The two masks are set for the library as a whole, before a device is opened, and must come
    // back unchanged in the feature record of a single device.
    const XRMGT_API_FEATURES masks{0x12u, 0x34u};
    ASSERT_EQ(XRISetAPIFeatures(&masks), XRMGT_NONE);
    XRMGT_DRIVER_API_FEATURES features{};
    ASSERT_EQ(XRVNXGetAPIFeatures(open(0), &features), XRMGT_NONE);
    EXPECT_EQ(xrmtest::v(features.DriverFeatureMaskActive), 0u) << "every feature present";
    EXPECT_EQ(xrmtest::v(features.CommandedFeatures1), 0x12u);
    EXPECT_EQ(xrmtest::v(features.CommandedFeatures2), 0x34u);
    EXPECT_TRUE(features.DriverSupported1 & XRM_DRIVER_FEATURE_ISNS);

    // The host description changes below, so it gets a state folder of its own and does not meet
    // state written for the first host.
    xrm::control::useStateDir((dir_ / "other").string());
    xrm::control::useHostText(R"({"adapters": [{"family": "7330"}],
        "driverFeatures": {"maskActive": 1, "supported1": "0x0004"}})");
    // With maskActive set to 1 the description's own mask is reported. Its text "0x0004" has to
    // arrive as the number 4, which is compared with the network feature's bit.
    ASSERT_EQ(XRVNXGetAPIFeatures(open(0), &features), XRMGT_NONE);
    EXPECT_EQ(xrmtest::v(features.DriverFeatureMaskActive), 1u);
    EXPECT_EQ(xrmtest::v(features.DriverSupported1), XRM_DRIVER_FEATURE_GET_NETWORK);
}

TEST_F(CallsTest, LibraryTraceWritesOneLinePerCall) {
    const std::string file = (dir_ / "xrm.0.trc").string();
    const std::string archive = (dir_ / "xrm-0.trc.arc").string();
    // The third argument is the size limit in bytes. It is kept as small as 300 so that a handful
    // of calls is enough to have the file moved to the archive name.
    ASSERT_EQ(XREnableDebugTraceiSCSI(file.c_str(), archive.c_str(), 300, 0x400), XRMGT_NONE);
    const XRMGT_HANDLE h = open(0);
    uint32_t model = 0;
    // The results do not matter here; the calls are made to push the trace past its limit.
    for (int i = 0; i < 6; ++i) XRGetHBAModel(h, &model);
    // Handle 0 belongs to no instance, so its line says inst -1. As the last call before the file
    // is read, its line is looked for in the current file and not in the archive.
    XRGetHBAModel(0, &model);
    // The file is read while the trace is still on, so the line must already have reached it when
    // the call returned.
    std::ifstream in(file);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("XRGetHBAModel inst -1 rc=0x20000065"), std::string::npos) << all;
    EXPECT_TRUE(std::filesystem::exists(archive)) << "moved away past 300 bytes";
    EXPECT_LE(std::filesystem::file_size(file), 300u);
    EXPECT_EQ(XREnableDebugTraceiSCSI(nullptr, nullptr, 0, 0x400), XRMGT_INVALID_PARAMETER);
}

class FaultTest : public XrmTest {};

TEST_F(FaultTest, ControlFaultsFailTheChosenCallsForTheirCount) {
    // The arguments are the call, the instance, the status, how often to fail and how many calls
    // to let through first. For instance 1 this gives success, busy, busy, success. The call on h0
    // in between neither fails nor uses up the skip.
    xrm::control::injectFault("XRGetInitFW", 1, XRMGT_DEVICE_BUSY, 2, 1);
    const XRMGT_HANDLE h0 = open(0);
    const XRMGT_HANDLE h1 = open(1);
    INITFW image{};
    EXPECT_EQ(XRGetInitFW(h0, &image), XRMGT_NONE) << "other instance";
    EXPECT_EQ(XRGetInitFW(h1, &image), XRMGT_NONE) << "skipped";
    EXPECT_EQ(XRGetInitFW(h1, &image), XRMGT_DEVICE_BUSY);
    EXPECT_EQ(XRGetInitFW(h1, &image), XRMGT_DEVICE_BUSY);
    EXPECT_EQ(XRGetInitFW(h1, &image), XRMGT_NONE) << "count used up";
    EXPECT_STREQ(XRGetErrorStringiSCSI(XRMGT_DEVICE_BUSY), "Device busy");

    // The star matches every call name, instance -1 matches every instance, and a count of -1 does
    // not run out, so only clearFaults() ends it. Even XROpenDeviceiSCSI fails, although it has no
    // handle yet.
    xrm::control::injectFault("*", -1, XRMGT_HBA_NOT_READY, -1);
    uint32_t model = 0;
    EXPECT_EQ(XRGetHBAModel(h0, &model), XRMGT_HBA_NOT_READY);
    XRMGT_HANDLE h = 0;
    EXPECT_EQ(XROpenDeviceiSCSI(2, &h), XRMGT_HBA_NOT_READY);
    xrm::control::clearFaults();
    // h0 was opened before the faults and still works, so an injected status does not harm the
    // handle it was returned for.
    EXPECT_EQ(XRGetHBAModel(h0, &model), XRMGT_NONE);
}

TEST_F(FaultTest, FaultedWritesChangeNothing) {
    const XRMGT_HANDLE h = open(0);
    INITFW image = initFW(h);
    image.IPAddr.IPAddress[3] = 99;
    xrm::control::injectFault("XRSetInitFW", -1, XRMGT_SETDDB_FLASH_FAIL);
    EXPECT_EQ(XRSetInitFW(h, &image), XRMGT_SETDDB_FLASH_FAIL);
    EXPECT_EQ(xrmtest::ipText(initFW(h).IPAddr), "192.0.2.10");
}

TEST_F(FaultTest, DescriptionFaultsCountPerProcess) {
    xrm::control::useHostFile(xrmtest::fixture("one-7300-with-faults.json"));
    // Each round expects success, busy, success from the fault in the fixture. Had the first
    // round's count been carried over the restart, the second round would see no busy status at
    // all.
    for (int process = 0; process < 2; ++process) {
        SCOPED_TRACE("process " + std::to_string(process));
        const XRMGT_HANDLE h = open(0);
        INITFW image{};
        EXPECT_EQ(XRGetInitFW(h, &image), XRMGT_NONE);
        EXPECT_EQ(XRGetInitFW(h, &image), XRMGT_DEVICE_BUSY);
        EXPECT_EQ(XRGetInitFW(h, &image), XRMGT_NONE);
        restartProcess();
    }
}

// Descriptions that must be refused, each with a readable reason.
struct BadDescription {
    // Names the case in the test output, through PrintTo.
    const char *what;
    const char *json;
    // Only a part of the message, chosen so that it identifies the broken rule without fixing the
    // full wording.
    const char *reasonPart;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// the struct. Without it a failed case would be shown as raw bytes.
void PrintTo(const BadDescription &c, std::ostream *out) { *out << c.what; }

// WithParamInterface adds only GetParam(). TestWithParam would bring in a second ::testing::Test
// base next to the one of XrmTest.
class BadDescriptionTest : public XrmTest, public ::testing::WithParamInterface<BadDescription> {};

TEST_P(BadDescriptionTest, IsRefusedWithItsReason) {
    const BadDescription &c = GetParam();
    // Handing over the text reports nothing here; the refusal is looked for at the open that
    // follows.
    xrm::control::useHostText(c.json);
    XRMGT_HANDLE h = 0;
    EXPECT_EQ(XROpenDeviceiSCSI(0, &h), XRMGT_INVALID_REGISTRY_SETTING);
    // The same status covers every kind of bad description, so the reason has to be read from its
    // text. This text therefore changes with the last failure, unlike that of an unknown status.
    const std::string text = XRGetErrorStringiSCSI(XRMGT_INVALID_REGISTRY_SETTING);
    EXPECT_NE(text.find(c.reasonPart), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(stateFile())) << "no state made from it";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadDescriptionTest,
    ::testing::Values(
        BadDescription{"not JSON", "{adapters", "parse error"},
        BadDescription{"no adapters", "{}", "\"adapters\""},
        BadDescription{"unknown key", R"({"adapters": [{"family": "7330", "colour": 1}]})",
                       "unknown key \"colour\""},
        BadDescription{"unknown family", R"({"adapters": [{"family": "9999"}]})",
                       "unknown family \"9999\""},
        BadDescription{"device ID outside the family",
                       R"({"adapters": [{"family": "Zelvra", "deviceId": "0x8260"}]})",
                       "not a device ID of the Zelvra family"},
        BadDescription{"duplicate serial",
                       R"({"adapters": [{"family": "7330", "serial": "S1"},
                                        {"family": "K7Q", "serial": "S1"}]})",
                       "used by another adapter"},
        BadDescription{"three ports",
                       R"({"adapters": [{"family": "7330", "ports": [{}, {}, {}]}]})",
                       "one or two ports"},
        BadDescription{"bad address",
                       R"({"adapters": [{"family": "7330", "ports": [{"ipv4": "10.0.0.300"}]}]})",
                       "not an IPv4 address"},
        BadDescription{"OEM IDs on a plain K7Q",
                       R"({"adapters": [{"family": "K7Q", "subsystemId": "0x4E55"}]})",
                       "Nesk Tembro"},
        BadDescription{"iSNS without ACB",
                       R"({"adapters": [{"family": "7320", "isns": true}]})", "needs \"acb\""},
        BadDescription{"fault with an unknown status",
                       R"({"adapters": [{"family": "7330"}],
                           "faults": [{"call": "XRGetInitFW", "status": "XRMGT_NOPE"}]})",
                       "faults[0].status"},
        BadDescription{"iSNS targets on a port without iSNS",
                       R"({"adapters": [{"family": "7300", "ports": [{"isnsTargets": [
                           {"address": "192.0.2.50", "iscsiName": "iqn.2001-05.com.example:a"}]}]}]})",
                       "needs an adapter with \"isns\""},
        BadDescription{"iSNS target without a name",
                       R"({"adapters": [{"family": "7330", "ports": [{"isnsTargets": [
                           {"address": "192.0.2.50"}]}]}]})",
                       "isnsTargets[0].iscsiName: is required"},
        BadDescription{"iSNS target with a bad address",
                       R"({"adapters": [{"family": "7330", "ports": [{"isnsTargets": [
                           {"address": "2001:db8::zz", "iscsiName": "iqn.2001-05.com.example:a"}]}]}]})",
                       "not an IPv4 or IPv6 address"},
        BadDescription{"iSNS target on port 0",
                       R"({"adapters": [{"family": "7330", "ports": [{"isnsTargets": [
                           {"address": "192.0.2.50", "port": 0, "iscsiName": "iqn.2001-05.com.example:a"}]}]}]})",
                       "isnsTargets[0].port"},
        BadDescription{"iSNS target with a portal group out of range",
                       R"({"adapters": [{"family": "7330", "ports": [{"isnsTargets": [
                           {"address": "192.0.2.50", "portalGroup": 65536, "iscsiName": "iqn.2001-05.com.example:a"}]}]}]})",
                       "portalGroup: is out of range"},
        BadDescription{"iSNS target with an unknown key",
                       R"({"adapters": [{"family": "7330", "ports": [{"isnsTargets": [
                           {"address": "192.0.2.50", "iscsiName": "iqn.2001-05.com.example:a", "lun": 1}]}]}]})",
                       "unknown key \"lun\""}),
    testsupport::NameFromPrintTo());

TEST_F(CallsTest, OverlongIsnsNamesAndListsAreRefused) {
    // Both helpers join texts without any escaping, so names passed in must not contain quotes or
    // backslashes.
    auto host = [](const std::string &targets) {
        return R"({"adapters": [{"family": "K7Q", "ports": [{"isnsTargets": [)" + targets +
               "]}]}]}";
    };
    auto target = [](const std::string &name) {
        return R"({"address": "192.0.2.50", "iscsiName": ")" + name + R"("})";
    };
    // The prefix has 24 characters, so 199 times n brings the name to exactly 223, the longest one
    // accepted. The second case below adds one more n.
    const std::string longest = "iqn.2001-05.com.example:" + std::string(223 - 24, 'n');
    std::string many;
    // The <= makes one target more than the maximum: t0 to t512 are 513 targets when 512 are
    // allowed. The number in each name keeps them distinct, so a duplicate cannot be the reason
    // for the refusal.
    for (uint32_t i = 0; i <= XRM_ISNS_TARGETS_MAX; ++i) {
        // The comma goes before each target but the first; a trailing one would turn the expected
        // refusal into a JSON parse error.
        if (i) many += ',';
        many += target("iqn.2001-05.com.example:t" + std::to_string(i));
    }
    struct Case {
        std::string json;
        const char *reasonPart;  // nullptr: accepted
    };
    const Case cases[] = {
        {host(target(longest)), nullptr},
        {host(target(longest + "n")), "longer than 223 characters"},
        {host(many), "more than 512 targets"},
    };
    for (const Case &c : cases) {
        // The accepted case has a null reason, which must not be used as a text.
        SCOPED_TRACE(c.reasonPart != nullptr ? c.reasonPart : "accepted");
        xrm::control::useHostText(c.json);
        XRMGT_HANDLE h = 0;
        const XRMGT_STATUS status = XROpenDeviceiSCSI(0, &h);
        if (c.reasonPart == nullptr) {
            EXPECT_EQ(status, XRMGT_NONE);
            // An accepted description leaves no reason to look for, so the checks on the error
            // text are skipped.
            continue;
        }
        EXPECT_EQ(status, XRMGT_INVALID_REGISTRY_SETTING);
        EXPECT_NE(std::string(XRGetErrorStringiSCSI(XRMGT_INVALID_REGISTRY_SETTING))
                      .find(c.reasonPart),
                  std::string::npos);
    }
}

TEST_F(CallsTest, MoreThanThirtyTwoPortsAreRefused) {
    std::string adapters;
    // With two ports on each adapter, 17 adapters make 34 ports, while 16 would give exactly the
    // 32 allowed.
    for (int i = 0; i < 17; ++i) adapters += std::string(i ? "," : "") + R"({"family": "K7Q"})";
    xrm::control::useHostText(R"({"adapters": [)" + adapters + "]}");
    XRMGT_HANDLE h = 0;
    EXPECT_EQ(XROpenDeviceiSCSI(0, &h), XRMGT_INVALID_REGISTRY_SETTING);
    EXPECT_NE(std::string(XRGetErrorStringiSCSI(XRMGT_INVALID_REGISTRY_SETTING)).find("32 ports"),
              std::string::npos);
}

TEST_F(CallsTest, HostFileFromTheEnvironmentIsUsedAndAFixedFileStartsAgain) {
    const std::string file = (dir_ / "host.json").string();
    {
        // The inner block closes the stream, so the whole text is in the file before the library
        // reads it.
        std::ofstream out(file);
        out << R"({"adapters": [{"family": "Dranik"}]})";
    }
    // Turns from sources set through the control interface to the environment variables, which are
    // set before the first call that needs the host.
    xrm::control::useEnvironment();
    setenv("XRM_HOST_FILE", file.c_str(), 1);
    setenv("XRM_STATE_DIR", (dir_ / "env-state").c_str(), 1);
    uint32_t model = 0;
    // Instance 1 exists although the file lists a single adapter without ports, so an adapter left
    // at its defaults has a second port.
    EXPECT_EQ(XRGetHBAModel(open(1), &model), XRMGT_NONE);
    EXPECT_EQ(model, XRM_DRANIK_ADAPTER_DEVICE_ID_FIRST);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "env-state" / "flash.db"));

    // A broken file fails the start; fixing it and starting again works.
    {
        std::ofstream out(file, std::ios::trunc);
        out << "{";
    }
    XRMGT_INIT_PARAMS params{};
    // The library is already running from the good file, so the failure shows that a repeated
    // start reads the file again. The error text must name the file, so that the user knows which
    // one to repair.
    EXPECT_EQ(XRIXRMAPIInit(&params), XRMGT_INVALID_REGISTRY_SETTING);
    EXPECT_NE(std::string(XRGetErrorStringiSCSI(XRMGT_INVALID_REGISTRY_SETTING)).find(file),
              std::string::npos);
    {
        std::ofstream out(file, std::ios::trunc);
        out << R"({"adapters": [{"family": "Dranik"}]})";
    }
    // The failed start must not stick: the same call succeeds once the file is whole again.
    EXPECT_EQ(XRIXRMAPIInit(&params), XRMGT_NONE);
    // The variables would outlive this test within the process. The checks above are EXPECTs,
    // which do not leave the function, so these lines are reached even after one of them fails.
    unsetenv("XRM_HOST_FILE");
    unsetenv("XRM_STATE_DIR");
}

TEST_F(CallsTest, DefaultStateFolderIsUnderTheUsersStateFolder) {
    // Point the user's folders into this test's folder, never at the real ones.
    const char *savedHome = std::getenv("HOME");
    // Copied, because a later setenv may change or free the text that getenv returned.
    const std::string home = savedHome != nullptr ? savedHome : "";
    // With either variable set, the library would not be left to its defaults, and the default
    // folder is what is tested here.
    unsetenv("XRM_STATE_DIR");
    unsetenv("XRM_HOST_FILE");
    xrm::control::useEnvironment();

    setenv("XDG_STATE_HOME", (dir_ / "xdg").c_str(), 1);
    // The variables changed, so the library is restarted before it is asked for its path again.
    xrm::control::restart();
    EXPECT_EQ(xrm::control::stateFilePath(), (dir_ / "xdg" / "lumacrest-xrm" / "flash.db").string());
    // The path is already known before this; opening a device is what puts the file there.
    open(0);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "xdg" / "lumacrest-xrm" / "flash.db"));

    // Without XDG_STATE_HOME the folder falls back to .local/state under HOME, as the XDG base
    // directory rules have it.
    unsetenv("XDG_STATE_HOME");
    setenv("HOME", (dir_ / "home").c_str(), 1);
    xrm::control::restart();
    EXPECT_EQ(xrm::control::stateFilePath(),
              (dir_ / "home" / ".local" / "state" / "lumacrest-xrm" / "flash.db").string());
    open(0);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "home" / ".local" / "state" / "lumacrest-xrm"));
    if (savedHome != nullptr) setenv("HOME", home.c_str(), 1);
    // Restarted once more so that the library does not go on with the folder this test gave it.
    xrm::control::restart();
}

}  // namespace
