// End-to-end: many tavex programs saving one port at the same time, and
// saves killed at any moment. Every change whose program exited 0 must be
// in the adapter afterwards, as a new tavex reads it, and a killed save
// must never damage the state.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/run_process.h"
#include "support/tavex_install.h"

namespace {

using testsupport::ChildProcess;
using testsupport::ProcessResult;

// Saving needs an administrator (tests/e2e run as root in CI).
#define REQUIRE_ADMINISTRATOR()                                              \
    do {                                                                     \
        if (geteuid() != 0) GTEST_SKIP() << "saving needs an administrator"; \
    } while (0)

struct Setting {
    std::string name;
    std::string value;
};

// True when the settings display of a port shows the setting with the value.
bool shows(const std::string &display, const Setting &setting) {
    const std::regex line("(^|\n)" + setting.name + " +:  " + setting.value + "\n");
    return std::regex_search(display, line);
}

// The built-in host: port 0 is the first port of a 7330 adapter (ACB, iSNS,
// adapter-level parameters), so that a setting that needs no reset is
// written as an ACB and applied at once, and one that needs a reset (the
// first three) is written as the whole image and resets the adapter.
const std::vector<Setting> kTwentySettings = {
    {"KeepAliveTO", "111"},
    {"ExeThrottle", "33"},
    {"AFW_Device_Timeouts", "off"},
    {"FirstBurstLen", "222"},
    {"MaxBurstLen", "444"},
    {"MaxOutstandingR2T", "5"},
    {"IPv4TOS", "6"},
    {"IPv4TTL", "77"},
    {"Task_Management_Timeout", "88"},
    {"TCP_Window_Scale", "9"},
    {"iSCSI_Header_Digests", "on"},
    {"iSCSI_Data_Digests", "on"},
    {"iSCSI_Immediate_Data", "off"},
    {"iSCSI_Initial_R2T", "on"},
    {"iSCSI_Discovery_Logout", "on"},
    {"iSCSI_Strict_Login", "on"},
    {"Force_Negotiate_Main_iSCSI_Keys", "on"},
    {"TCP_Nagle", "off"},
    {"TCP_Time_Stamp", "on"},
    {"VLAN_ID", "12"},
};

class TavexConcurrentSaves : public ::testing::Test {
protected:
    void SetUp() override {
        // The state exists before the savers start.
        ASSERT_EQ(tavex_.run({"-c", "0"}).exitStatus, 0);
    }

    // Starts one tavex per setting, all at once, each changing its setting
    // of port 0; their results in the same order.
    std::vector<ProcessResult> saveAtOnce(const std::vector<Setting> &settings) const {
        std::vector<std::unique_ptr<ChildProcess>> running;
        for (const Setting &s : settings)
            running.push_back(tavex_.start({"-n", "0", s.name, s.value}));
        std::vector<ProcessResult> results;
        for (auto &child : running) results.push_back(child->wait());
        return results;
    }

    std::string display() const {
        const ProcessResult r = tavex_.run({"-c", "0"});
        EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
        return r.out;
    }

    testsupport::TavexInstallation tavex_;
};

TEST_F(TavexConcurrentSaves, TwentyProgramsChangingOnePortAtOnceKeepEveryChange) {
    REQUIRE_ADMINISTRATOR();
    const std::string before = display();
    for (const Setting &s : kTwentySettings)
        ASSERT_FALSE(shows(before, s)) << s.name << " already has the value to be set";

    const std::vector<ProcessResult> results = saveAtOnce(kTwentySettings);
    const std::string after = display();
    for (size_t i = 0; i < kTwentySettings.size(); ++i) {
        const Setting &s = kTwentySettings[i];
        // A change that was reported saved is in the adapter ...
        if (results[i].exitStatus == 0) {
            EXPECT_TRUE(shows(after, s)) << s.name << " was lost";
        }
        // ... and with the merge every one of them is saved.
        EXPECT_EQ(results[i].exitStatus, 0) << s.name << "\n" << results[i].out << results[i].err;
    }
}

TEST_F(TavexConcurrentSaves, TwoSettingsSavedAtOnceAreBothKept) {
    REQUIRE_ADMINISTRATOR();
    const std::vector<Setting> pair = {{"KeepAliveTO", "111"}, {"FirstBurstLen", "222"}};
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::vector<Setting> settings = {{pair[0].name, std::to_string(111 + round)},
                                               {pair[1].name, std::to_string(222 + round)}};
        const std::vector<ProcessResult> results = saveAtOnce(settings);
        const std::string after = display();
        for (size_t i = 0; i < settings.size(); ++i) {
            EXPECT_EQ(results[i].exitStatus, 0) << results[i].out << results[i].err;
            EXPECT_TRUE(shows(after, settings[i])) << settings[i].name;
        }
    }
}

TEST_F(TavexConcurrentSaves, OneSettingSavedTwiceAtOnceIsNeverReportedSavedAndLost) {
    REQUIRE_ADMINISTRATOR();
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::vector<Setting> settings = {{"KeepAliveTO", std::to_string(300 + round)},
                                               {"KeepAliveTO", std::to_string(400 + round)}};
        const std::vector<ProcessResult> results = saveAtOnce(settings);
        const std::string after = display();
        int saved = 0;
        for (size_t i = 0; i < settings.size(); ++i) {
            if (results[i].exitStatus == 0) {
                ++saved;
                continue;
            }
            // The one that lost the race says so and changed nothing.
            EXPECT_EQ(results[i].exitStatus, 125) << results[i].out << results[i].err;
            EXPECT_NE(results[i].err.find("The settings of port 0 were changed by another "
                                          "program at the same time: "
                                          "DeviceInfo.keepAliveTimeout (initialize-firmware "
                                          "image) changed by both. Nothing was saved; read them "
                                          "again and retry.\n"),
                      std::string::npos)
                << results[i].err;
            EXPECT_FALSE(shows(after, settings[i])) << settings[i].value;
        }
        // Saves that did not overlap both succeed, the later one shown.
        EXPECT_GE(saved, 1);
        EXPECT_TRUE(shows(after, settings[0]) || shows(after, settings[1])) << after;
    }
}

// Saves are killed with SIGKILL at moments spread over a save's run, while
// another tavex saves other settings of the same port. Every save of the
// other kind exits 0 and stays, and the state always opens.
TEST_F(TavexConcurrentSaves, SavesKilledAtAnyMomentNeverDamageTheState) {
    REQUIRE_ADMINISTRATOR();
    using Clock = std::chrono::steady_clock;
    // How long one save takes here, to spread the kills over it.
    const Clock::time_point probeStart = Clock::now();
    ASSERT_EQ(tavex_.run({"-n", "0", "KeepAliveTO", "31"}).exitStatus, 0);
    const auto saveTime = Clock::now() - probeStart;

    const std::vector<std::string> witnessed = {"FirstBurstLen", "MaxBurstLen", "IPv4TTL",
                                                "Task_Management_Timeout"};
    std::map<std::string, std::string> saved;  // the last value saved with exit status 0
    constexpr int kRounds = 200;
    const auto deadline = Clock::now() + std::chrono::seconds(50);
    int round = 0;
    int killed = 0;
    for (; round < kRounds && Clock::now() < deadline; ++round) {
        const std::string &name = witnessed[round % witnessed.size()];
        const std::string value = std::to_string(40 + round);
        auto victim = tavex_.start({"-n", "0", "KeepAliveTO", std::to_string(1000 + round)});
        auto witness = tavex_.start({"-n", "0", name, value});
        std::this_thread::sleep_for(saveTime * (round % 20) / 16);
        victim->kill(SIGKILL);
        if (victim->wait().signal == SIGKILL) ++killed;
        const ProcessResult w = witness->wait();
        ASSERT_EQ(w.exitStatus, 0) << "round " << round << ": " << name << " " << value << "\n"
                                   << w.out << w.err;
        saved[name] = value;
        if (round % 50 == 49) {
            const std::string now = display();
            for (const auto &[n, v] : saved)
                ASSERT_TRUE(shows(now, {n, v})) << "round " << round << ": " << n;
        }
    }
    EXPECT_GE(killed, 1) << "no save was ever cut short";
    RecordProperty("rounds", round);
    RecordProperty("killed", killed);

    const std::string after = display();
    for (const auto &[n, v] : saved)
        EXPECT_TRUE(shows(after, {n, v})) << n << " " << v << " was lost";
    EXPECT_EQ(tavex_.run({"-i"}).exitStatus, 0);
    EXPECT_GE(round, 1);
}

}  // namespace
