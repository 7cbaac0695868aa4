// End-to-end: the CHAP, send-target and discovered-target commands, one
// command per run of the built tavex, against a tgtd of the test's own on a
// loopback address. A target that demands a CHAP account is logged in once
// -addchap and -linkchap gave its entry the account, and fails with a wrong
// secret; a send target added by -stadd discovers the server's targets,
// which a new run lists (-dtdsp) and logs in (-dtli). Every change is what
// the next tavex process sees; no secret shows in any output. The login
// outcomes are read from the adapter's state, as the login in tgtd left
// them, and from tgtd's sessions while a run that logged in still lives.
// Skips with the target server's reason where tgtd cannot run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/bounded_poll.h"
#include "support/held_tavex_run.h"
#include "support/run_process.h"
#include "support/tavex_install.h"
#include "support/target_server.h"
#include "xrm/xrm.h"
#include "xrm/xrm_control.h"

namespace {

using testsupport::ProcessResult;

constexpr const char *kHostText = R"({"adapters": [{"family": "7330"}]})";
constexpr const char *kChapTarget = "iqn.2026-12.test.tavexchap:locked";
constexpr const char *kOpenTarget = "iqn.2026-12.test.tavexchap:open";
constexpr const char *kUser = "tavex-chap-user";
const std::string kSecret = "Rw5!Gb8$Mz2&";
const std::string kWrong = "Pk7@Vd3^Sh9*";
constexpr uint32_t kTargetSlot = 3;
// How long tgtd may take to list or drop a session: generous for a
// sanitizer build under a full parallel run (a poll returns as soon as the
// state is reached), and as short as a held run's wait for its login, since
// a held run waits for the state's write lock meanwhile.
constexpr auto kBound = testsupport::HeldTavexRun::kLoginBound;

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

class TavexChapAndDiscovery : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = testsupport::TargetServer::whyUnavailable()) GTEST_SKIP() << *why;
        if (geteuid() != 0) GTEST_SKIP() << "saving needs an administrator";
        hostFile_ = tavex_.root() / "host.json";
        std::ofstream(hostFile_) << kHostText;
        server_.emplace();
        chapTid_ = server_->addTarget(kChapTarget, {{.lun = 1, .sizeBytes = 4 * 1024 * 1024}});
        server_->addIncomingAccount(chapTid_, kUser, kSecret);
        openTid_ = server_->addTarget(kOpenTarget, {{.lun = 1, .sizeBytes = 4 * 1024 * 1024}});
        xrm::control::useStateDir(tavex_.stateDir().string());
        xrm::control::useHostFile(hostFile_.string());
    }
    void TearDown() override {
        if (!server_) return;
        server_.reset();
        xrm::control::useBuiltInHost();
    }

    std::map<std::string, std::string> environment() const {
        return {{"XRM_HOST_FILE", hostFile_.string()}};
    }
    ProcessResult run(std::vector<std::string> words) {
        ProcessResult r = tavex_.run(std::move(words), environment());
        r.out = testsupport::withoutDiscoveryLines(r.out);
        EXPECT_FALSE(has(r.out + r.err, kSecret.substr(0, 6))) << r.out << r.err;
        EXPECT_FALSE(has(r.out + r.err, kWrong.substr(0, 6))) << r.out << r.err;
        return r;
    }

    // The entry naming the CHAP target at the server, written by hand
    // through the adapter; it carries no CHAP until -linkchap gives it one.
    void writeChapTargetEntry() {
        XRMGT_HANDLE h = 0;
        ASSERT_EQ(XROpenDeviceiSCSI(0, &h), XRMGT_NONE);
        DEVICEENTRYISCSI e{};
        ASSERT_EQ(XRGetDefaultDDBEntry(h, &e, 0), XRMGT_NONE);
        ASSERT_EQ(inet_pton(AF_INET, server_->address().c_str(), e.EntryInfo.IPAddr.IPAddress), 1);
        e.EntryInfo.IPAddr.Type = XRMGT_IPV4_TYPE;
        e.DeviceInfo.portNumber = static_cast<uint16_t>(server_->port());
        std::strncpy(e.EntryInfo.iSCSIName, kChapTarget, sizeof e.EntryInfo.iSCSIName - 1);
        e.DeviceState = XRM_DDB_STATE_NO_SESSION;
        ASSERT_EQ(XRSetDDBEntry(h, &e, kTargetSlot), XRMGT_NONE);
        XRCloseDeviceiSCSI(h);
    }

    // The login state the adapter recorded for the entry that names target,
    // or -1 when no entry names it.
    int64_t stateOf(const char *target) {
        XRMGT_HANDLE h = 0;
        EXPECT_EQ(XROpenDeviceiSCSI(0, &h), XRMGT_NONE);
        int64_t state = -1;
        for (uint32_t index = 0; index < XRM_DDB_ENTRIES && state < 0; ++index) {
            DEVICEENTRYISCSI e{};
            if (XRGetDDBEntry(h, &e, index) != XRMGT_NONE) continue;
            if (std::strncmp(e.EntryInfo.iSCSIName, target, sizeof e.EntryInfo.iSCSIName) == 0)
                state = e.DeviceState;
        }
        XRCloseDeviceiSCSI(h);
        return state;
    }

    // Gives the port's CHAP entry of the account another secret.
    void replaceSecret(const std::string &secret) {
        XRMGT_HANDLE h = 0;
        ASSERT_EQ(XROpenDeviceiSCSI(0, &h), XRMGT_NONE);
        uint32_t ddbs = 0, persistent = 0, chapEntries = 0, reserved = 0;
        ASSERT_EQ(XRGetMaxDDBsCHAP(h, &ddbs, &persistent, &chapEntries, &reserved), XRMGT_NONE);
        std::vector<CHAPENTRY> table(chapEntries);
        uint32_t count = chapEntries;
        ASSERT_EQ(XRGetCHAPTableMod(h, table.data(), &count), XRMGT_NONE);
        bool replaced = false;
        for (uint32_t index = 0; index < count && !replaced; ++index) {
            CHAPENTRY entry = table[index];
            if (std::strncmp(entry.ChapName, kUser, sizeof entry.ChapName) != 0) continue;
            std::memset(entry.ChapSecret, 0, sizeof entry.ChapSecret);
            std::memcpy(entry.ChapSecret, secret.data(), secret.size());
            entry.ChapSecretLength = static_cast<uint8_t>(secret.size());
            ASSERT_EQ(XRSetCHAPTableEntry(h, &entry, index), XRMGT_NONE);
            replaced = true;
        }
        XRCloseDeviceiSCSI(h);
        ASSERT_TRUE(replaced) << "no CHAP entry of the account";
    }

    // A session lives as long as the tavex process that made it: the LUN
    // display of the CHAP target is held after its login (HeldTavexRun)
    // while tgtd's sessions of the target are read, then let go.
    struct HeldLogin {
        std::string loginLine;
        std::vector<testsupport::TargetSession> sessions;
        ProcessResult run;
    };
    HeldLogin heldLunDisplay() {
        HeldLogin held;
        // The session of an earlier run ends with that run.
        EXPECT_TRUE(
            testsupport::pollUntil([&] { return server_->sessions(chapTid_).empty(); }, kBound))
            << "tgtd still lists the session of an ended run";
        testsupport::HeldTavexRun lunRun(tavex_, {"-l", "0", std::to_string(kTargetSlot)},
                                         environment());
        EXPECT_TRUE(lunRun.held());
        held.loginLine = lunRun.waitForLogin(0, kTargetSlot, kChapTarget);
        EXPECT_FALSE(held.loginLine.empty()) << "no login of the held run\n" << lunRun.trace();
        // tgtd has made the session before it answers the login; the poll
        // only bounds a slow listing.
        if (has(held.loginLine, ": logged in"))
            testsupport::pollUntil([&] { return !server_->sessions(chapTid_).empty(); }, kBound);
        held.sessions = server_->sessions(chapTid_);
        held.run = lunRun.release();
        EXPECT_FALSE(has(lunRun.trace(), kSecret.substr(0, 6)));
        EXPECT_FALSE(has(lunRun.trace(), kWrong.substr(0, 6)));
        return held;
    }

    testsupport::TavexInstallation tavex_;
    std::filesystem::path hostFile_;
    std::optional<testsupport::TargetServer> server_;
    int chapTid_ = 0;
    int openTid_ = 0;
};

TEST_F(TavexChapAndDiscovery, ALinkedAccountLogsTheTargetInAndAWrongSecretFails) {
    const ProcessResult first = run({"-i"});  // the adapter's state comes into being
    ASSERT_EQ(first.exitStatus, 0) << first.out << first.err;
    writeChapTargetEntry();

    const ProcessResult added = run({"-addchap", "0", kUser, kSecret});
    ASSERT_EQ(added.exitStatus, 0) << added.out << added.err;
    const ProcessResult shown = run({"-dspchap", "0"});
    ASSERT_EQ(shown.exitStatus, 0) << shown.out << shown.err;
    EXPECT_TRUE(has(shown.out, "\ninst 0 *** CHAP Table Entries ***\n")) << shown.out;
    EXPECT_TRUE(has(shown.out, kUser)) << "a new process sees the entry\n" << shown.out;

    const ProcessResult linked = run({"-linkchap", "0", "1", std::to_string(kTargetSlot)});
    ASSERT_EQ(linked.exitStatus, 0) << linked.out << linked.err;
    EXPECT_TRUE(has(linked.out, "Successfully assigned CHAP to target.\n")) << linked.out;
    const ProcessResult map = run({"-chapmap", "0"});
    ASSERT_EQ(map.exitStatus, 0) << map.out << map.err;
    EXPECT_TRUE(has(map.out, "\ninst 0 *** CHAP MAP(s) ***\n")) << map.out;
    EXPECT_TRUE(has(map.out, kChapTarget)) << "a new process sees the link\n" << map.out;

    const ProcessResult wrong = run({"-edchap", "0", "1", "CSECRET", kWrong});
    ASSERT_EQ(wrong.exitStatus, 0) << wrong.out << wrong.err;
    EXPECT_EQ(stateOf(kChapTarget), XRM_DDB_STATE_SESSION_FAILED) << "tgtd refused the secret";
    const ProcessResult right = run({"-edchap", "0", "1", "CSECRET", kSecret});
    ASSERT_EQ(right.exitStatus, 0) << right.out << right.err;
    EXPECT_EQ(stateOf(kChapTarget), XRM_DDB_STATE_SESSION_ACTIVE)
        << "tgtd took the account's login";
    // tgtd lists the account's session while the run that made it lives.
    const HeldLogin held = heldLunDisplay();
    EXPECT_TRUE(has(held.loginLine, ": logged in")) << held.loginLine;
    ASSERT_EQ(held.sessions.size(), 1U) << "tgtd lists the session of the held run";
    EXPECT_EQ(held.sessions[0].initiatorName, testsupport::portIscsiName(0)) << "the session is the port's";
    EXPECT_EQ(held.run.exitStatus, 0) << held.run.out << held.run.err;
    EXPECT_TRUE(has(held.run.out, "   ProdID = VIRTUAL-DISK    \n")) << held.run.out;

    // The wrong secret put into the port's CHAP entry through the adapter,
    // which logs nothing in (the entry still says active): the next run
    // logs in with it, tgtd refuses, and lists no session while the run lives.
    replaceSecret(kWrong);
    const HeldLogin refusedLogin = heldLunDisplay();
    EXPECT_TRUE(has(refusedLogin.loginLine, ": authentication failed")) << refusedLogin.loginLine;
    EXPECT_TRUE(refusedLogin.sessions.empty()) << "tgtd lists no session after the wrong secret";
    EXPECT_FALSE(has(refusedLogin.run.out, "ProdID")) << refusedLogin.run.out;

    // A CHAP entry number that names no entry adds no send target.
    const ProcessResult refused = run({"-stadd", "0", server_->address(), "5"});
    EXPECT_EQ(refused.exitStatus, 129) << refused.out << refused.err;
    EXPECT_TRUE(has(refused.out, "Failed to add a send target.\n")) << refused.out;
    EXPECT_FALSE(std::filesystem::exists(tavex_.bin() / "sendTargets.cfg"));
}

TEST_F(TavexChapAndDiscovery, ASendTargetDiscoversTheServersTargetsWhichANewRunLogsIn) {
    const ProcessResult added = run({"-stadd", "0", server_->address()});
    ASSERT_EQ(added.exitStatus, 0) << added.out << added.err;
    EXPECT_TRUE(has(added.out, "Successfully added a send target.\n")) << added.out;

    const ProcessResult sendTargets = run({"-stdsp", "0"});
    ASSERT_EQ(sendTargets.exitStatus, 0) << sendTargets.out << sendTargets.err;
    EXPECT_TRUE(has(sendTargets.out, "IP: " + server_->address())) << sendTargets.out;

    const ProcessResult listed = run({"-dtdsp", "0"});
    ASSERT_EQ(listed.exitStatus, 0) << listed.out << listed.err;
    EXPECT_TRUE(has(listed.out, kOpenTarget)) << listed.out;
    EXPECT_TRUE(has(listed.out, kChapTarget)) << listed.out;
    // The number of the open target is that of the record line above its name.
    std::istringstream lines(listed.out);
    std::string number;
    for (std::string line, recordLine; std::getline(lines, line);) {
        if (line.find(". hba_no: ") != std::string::npos) recordLine = line;
        if (has(line, std::string("ISCSI Name: ") + kOpenTarget)) {
            number = recordLine.substr(0, recordLine.find('.'));
            break;
        }
    }
    ASSERT_FALSE(number.empty()) << listed.out;

    const ProcessResult login = run({"-dtli", "0", number});
    ASSERT_EQ(login.exitStatus, 0) << login.out << login.err;
    EXPECT_EQ(stateOf(kOpenTarget), XRM_DDB_STATE_SESSION_ACTIVE) << "tgtd took the login";
    const ProcessResult after = run({"-dtdsp", "0"});
    ASSERT_EQ(after.exitStatus, 0) << after.out << after.err;
    EXPECT_FALSE(has(after.out, kOpenTarget)) << "a logged-in record is not listed\n" << after.out;
    EXPECT_TRUE(has(after.out, kChapTarget)) << after.out;

    const ProcessResult removedAll = run({"-dtrema", "0"});
    ASSERT_EQ(removedAll.exitStatus, 0) << removedAll.out << removedAll.err;
    const ProcessResult empty = run({"-dtdsp", "0"});
    EXPECT_FALSE(has(empty.out, kChapTarget)) << empty.out;
}

}  // namespace
