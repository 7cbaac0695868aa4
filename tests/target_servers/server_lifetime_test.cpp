// A live server of the test harness, tgtd or isnsd, is gone, with no
// process, no listening socket and no held slot, both after its object ends
// and after the test process that started it was killed with SIGKILL. Its
// object also removes the server's files; what a killed test leaves there
// is removed when the slot is next taken.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/bounded_poll.h"
#include "support/case_names.h"
#include "support/isns_server.h"
#include "support/listening_sockets.h"
#include "support/loopback_slot.h"
#include "support/run_process.h"
#include "support/target_server.h"

namespace {

using testsupport::IsnsServer;
using testsupport::LoopbackSlot;
using testsupport::TargetServer;

constexpr auto kGoneBound = std::chrono::milliseconds(5000);

// What identifies a live server from outside.
struct ServerFacts {
    pid_t pid = -1;
    int slot = 0;
    std::string address;
    int port = 0;
    std::vector<std::filesystem::path> files;  // removed by the object's end
    std::optional<unsigned long> socketInode;   // its listening socket
};

// One kind of server: whether it can run, and starting one that reports
// its facts; the returned object keeps it alive.
struct ServerKind {
    const char *name;
    const char *server;  // the programs it runs
    const char *tool;
    std::function<std::optional<std::string>()> whyUnavailable;
    std::function<std::shared_ptr<void>(ServerFacts &)> start;
};

void PrintTo(const ServerKind &kind, std::ostream *out) { *out << kind.name; }

std::vector<std::filesystem::path> filesOf(const TargetServer &server) {
    return {server.folder(), server.controlSocket(), server.controlLock()};
}
std::vector<std::filesystem::path> filesOf(const IsnsServer &server) { return {server.folder()}; }

template <typename Server>
ServerKind kindOf(const char *name, const char *serverProgram, const char *toolProgram) {
    return {name, serverProgram, toolProgram, [] { return Server::whyUnavailable(); },
            [](ServerFacts &facts) -> std::shared_ptr<void> {
                auto server = std::make_shared<Server>();
                facts = {server->pid(), server->slot(), server->address(), server->port(), filesOf(*server),
                         testsupport::listeningSocketInode(server->address(), server->port())};
                return server;
            }};
}

bool processGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

class ServerLifetimeTest : public ::testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override {
        if (const auto why = GetParam().whyUnavailable()) GTEST_SKIP() << *why;
    }

    // Another test process may take the freed slot and start its own server
    // there at once: what must be gone is this server's socket and this
    // owner's lock, not any socket or lock of the slot.
    static void expectGone(const ServerFacts &facts, pid_t owner) {
        EXPECT_NE(testsupport::listeningSocketInode(facts.address, facts.port), facts.socketInode)
            << "the server's socket still listens on " << facts.address << ":" << facts.port;
        EXPECT_TRUE(testsupport::pollUntil([&] { return !holdsSlot(owner, facts.slot); }, kGoneBound))
            << "slot " << facts.slot << " is still held by " << owner;
    }

    static bool holdsSlot(pid_t owner, int slot) {
        const std::vector<pid_t> holders = LoopbackSlot::holders(slot);
        return std::find(holders.begin(), holders.end(), owner) != holders.end();
    }
};

TEST_P(ServerLifetimeTest, IsGoneWithItsFilesAfterItsObjectEnds) {
    ServerFacts facts;
    std::shared_ptr<void> server = GetParam().start(facts);
    ASSERT_TRUE(testsupport::processListensOn(facts.pid, facts.address, facts.port));
    EXPECT_TRUE(holdsSlot(getpid(), facts.slot));
    for (const std::filesystem::path &file : facts.files) EXPECT_TRUE(std::filesystem::exists(file)) << file;
    server.reset();

    EXPECT_TRUE(processGone(facts.pid)) << "pid " << facts.pid;
    expectGone(facts, getpid());
    // The private folder's name is the server's alone; the control socket's
    // is the slot's, and a new owner of the slot may have made its own since.
    for (const std::filesystem::path &file : facts.files) {
        if (!std::filesystem::exists(file)) continue;
        const bool madeByTheNextOwner = file.parent_path() != std::filesystem::temp_directory_path() &&
                                        !LoopbackSlot::holders(facts.slot).empty();
        EXPECT_TRUE(madeByTheNextOwner) << file << " is left";
    }
}

TEST_P(ServerLifetimeTest, IsGoneAfterItsTestProcessWasKilled) {
    // This process adopts the orphaned server, so that it can see how the
    // server ended.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct SubreaperOff {
        ~SubreaperOff() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } subreaperOff;

    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    const pid_t testProcess = fork();
    ASSERT_GE(testProcess, 0);
    if (testProcess == 0) {
        // A test process that starts a server, says which, and is killed
        // while it waits.
        close(report[0]);
        std::string line;
        std::shared_ptr<void> server;
        try {
            ServerFacts facts;
            server = GetParam().start(facts);
            std::ostringstream text;
            text << "ok " << facts.pid << ' ' << facts.slot << ' ' << facts.address << ' ' << facts.port << ' '
                 << facts.socketInode.value_or(0) << '\n';
            line = text.str();
        } catch (const std::exception &e) {
            line = std::string("failed ") + e.what() + "\n";
        }
        if (write(report[1], line.data(), line.size()) < 0) _exit(2);
        close(report[1]);
        for (;;) pause();
    }
    close(report[1]);
    std::string line;
    char buffer[4096];
    for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;) {
        line.append(buffer, static_cast<std::size_t>(got));
        if (line.find('\n') != std::string::npos) break;
    }
    close(report[0]);
    std::istringstream words(line);
    std::string outcome;
    ServerFacts facts;
    unsigned long inode = 0;
    words >> outcome >> facts.pid >> facts.slot >> facts.address >> facts.port >> inode;
    facts.socketInode = inode;
    if (outcome != "ok") {
        kill(testProcess, SIGKILL);
        waitpid(testProcess, nullptr, 0);
        FAIL() << "the child test process could not start its server: " << line;
    }
    EXPECT_TRUE(testsupport::processListensOn(facts.pid, facts.address, facts.port));
    EXPECT_TRUE(holdsSlot(testProcess, facts.slot));

    ASSERT_EQ(kill(testProcess, SIGKILL), 0);
    ASSERT_EQ(waitpid(testProcess, nullptr, 0), testProcess);

    // The server dies of the SIGKILL it asked for at its parent's death.
    int status = 0;
    const bool reaped = testsupport::pollUntil(
        [&] { return waitpid(facts.pid, &status, WNOHANG) == facts.pid; }, kGoneBound);
    if (!reaped) kill(facts.pid, SIGKILL);
    ASSERT_TRUE(reaped) << "the server (pid " << facts.pid << ") outlived its test process";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    expectGone(facts, testProcess);
}

const auto kServerKinds = ::testing::Values(kindOf<TargetServer>("target server", "tgtd", "tgtadm"),
                                            kindOf<IsnsServer>("iSNS server", "isnsd", "isnsadm"));

INSTANTIATE_TEST_SUITE_P(LiveServers, ServerLifetimeTest, kServerKinds, testsupport::NameFromPrintTo());

// A server that cannot start: stand-ins that say why and exit come first in
// PATH. Needs neither root nor the real programs.
class ServerStartFailureTest : public ::testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override {
        const char *path = std::getenv("PATH");
        savedPath_ = path != nullptr ? path : "";
        for (const char *program : {GetParam().server, GetParam().tool}) {
            const std::filesystem::path file = programs_.path() / program;
            testsupport::writeFile(file, std::string("#!/bin/sh\necho \"stand-in ") + program +
                                             " refuses: $*\" >&2\nexit 3\n");
            std::filesystem::permissions(file, std::filesystem::perms::owner_all);
        }
        setenv("PATH", (programs_.path().string() + ":" + savedPath_).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", savedPath_.c_str(), 1); }

private:
    testsupport::TempDir programs_;
    std::string savedPath_;
};

TEST_P(ServerStartFailureTest, SaysWhatItWaitedForWithTheServersOutputAndLeavesNothing) {
    std::string message;
    try {
        ServerFacts facts;
        GetParam().start(facts);
        FAIL() << "a server started from a stand-in that exits at once";
    } catch (const std::runtime_error &e) {
        message = e.what();
    }
    const std::string server = GetParam().server;
    EXPECT_NE(message.find(server + " on 127.0.0."), std::string::npos) << message;
    EXPECT_NE(message.find(" exited with status 3 before it was ready"), std::string::npos) << message;
    EXPECT_NE(message.find("stand-in " + server + " refuses: "), std::string::npos) << message;

    // Its slot is this process's no longer, and the folder of the slot is
    // gone unless the slot's next owner made its own.
    const std::size_t at = message.find("127.0.0.");
    ASSERT_NE(at, std::string::npos) << message;
    const int slot = std::stoi(message.substr(at + 8));
    const std::vector<pid_t> holders = LoopbackSlot::holders(slot);
    EXPECT_EQ(std::find(holders.begin(), holders.end(), getpid()), holders.end());
    if (holders.empty()) {
        const std::string prefix = "narl-slot-" + std::to_string(slot) + "-";
        std::vector<std::filesystem::path> left;
        for (const auto &entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
            if (entry.path().filename().string().starts_with(prefix)) left.push_back(entry.path());
        }
        // A test running beside this one may have taken the slot while the
        // folder was listed; its folder is then its own.
        if (LoopbackSlot::holders(slot).empty()) {
            for (const auto &path : left) ADD_FAILURE() << "left behind: " << path;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(StandInServers, ServerStartFailureTest, kServerKinds, testsupport::NameFromPrintTo());

}  // namespace
