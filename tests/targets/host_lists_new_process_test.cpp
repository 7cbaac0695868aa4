// A new process sees what an earlier one left in the host files: a host
// send target pushed against a tgtd of the test's own and the targets its
// answer discovered are listed by a second process that only discovers the
// ports, from the same adapter state and program folder. The second process
// is this test program started again with NARL_HOST_LISTS_CHILD naming the
// folder; it lists and exits before the test framework starts.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/startup_state.h"
#include "hba/discovery.h"
#include "hba/port_table.h"
#include "live_targets_fixture.h"
#include "os/os_test_hooks.h"
#include "send_targets_support.h"
#include "support/child_launch.h"
#include "support/run_process.h"
#include "targets/host_target_files.h"
#include "targets/host_target_lists.h"
#include "targets/port_model_hooks.h"
#include "targets/target_save.h"
#include "xrm/xrm_control.h"

namespace fs = std::filesystem;

namespace {

constexpr const char kChildVariable[] = "NARL_HOST_LISTS_CHILD";

const std::vector<std::string> kTargets{"iqn.2026-12.test.nproc:one", "iqn.2026-12.test.nproc:two",
                                        "iqn.2026-12.test.nproc:three"};

// The host of targetstest::LiveTargetsTest.
constexpr const char kHost[] = R"({"adapters": [{"family": "7330"}]})";

// The second process: the folder is the adapter's state folder and the
// program folder; discover, write port 0's host send targets ("send
// <address>") and discovered records ("disco <name>") on standard output,
// exit.
[[noreturn]] void listFromHostFiles(const char *folder) {
    xrm::control::useHostText(kHost);
    xrm::control::useStateDir(folder);
    oss_test::setExecutablePath(std::string(folder) + "/tavex");
    set_tavex_path();
    TGT_installPortModelHooks();
    if (const uint32_t status = HBA_initHBATable(); status != 0) {
        std::printf("discovery failed: %u\n", status);
        std::fflush(stdout);
        _exit(3);
    }
    const hbaEntry_t *port = HBA_getHBAByInst(0);
    if (port == nullptr) _exit(4);
    for (const sendTarget_t *r = port->sendTargets; r != nullptr; r = r->next) {
        char address[64];
        hbaTgtDisco_addrToStr(&r->address, address, sizeof address);
        std::printf("send %s\n", address);
    }
    for (const discoTarget_t *node = port->discoTargets; node != nullptr; node = node->next) {
        for (int32_t i = 0; i < node->count; ++i)
            std::printf("disco %.*s\n", static_cast<int>(sizeof node->records[i].iSCSIName - 1),
                        node->records[i].iSCSIName);
    }
    std::fflush(stdout);
    _exit(0);
}

const bool childRole = [] {
    if (const char *folder = std::getenv(kChildVariable); folder != nullptr)
        listFromHostFiles(folder);
    return false;
}();

class HostListsNewProcessTest : public targetstest::LiveTargetsTest {
protected:
    void SetUp() override {
        LiveTargetsTest::SetUp();
        if (!server_) return;
        for (const std::string &name : kTargets)
            server_->addTarget(name, {{.lun = 1, .sizeBytes = 4 * kMiB}});
        sendtgttest::installCommandLine();
    }
    void TearDown() override {
        sendtgttest::removeCommandLine();
        LiveTargetsTest::TearDown();
    }
    // What a second process lists from dir_.
    std::string listedByANewProcess() {
        const fs::path output = fs::path(dir_) / "listing.txt";
        std::FILE *out = std::fopen(output.c_str(), "w");
        EXPECT_NE(out, nullptr);
        if (out == nullptr) return {};
        EXPECT_EQ(setenv(kChildVariable, dir_.c_str(), 1), 0);
        testsupport::ChildLaunch launch;
        launch.argv = {fs::read_symlink("/proc/self/exe").string()};
        launch.stdoutFd = fileno(out);
        const pid_t child = testsupport::launchChild(launch);
        unsetenv(kChildVariable);
        int status = -1;
        if (child > 0) {
            EXPECT_EQ(waitpid(child, &status, 0), child);
        }
        std::fclose(out);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        return testsupport::readFile(output);
    }
};

TEST_F(HostListsNewProcessTest, TheSendTargetAndItsDiscoveredTargetsAreSeenByTheNextProcess) {
    closeWriter();
    ASSERT_NE(discover(), nullptr);
    HBA_setCurrentInstance(0);
    ASSERT_EQ(sendtgttest::addHostSendTarget(server_->address()), 0u);
    ASSERT_EQ(hbaTgt_saveToFlashByInst(0), 0u);
    HBA_cleanHBATable();

    const std::string listed = listedByANewProcess();
    EXPECT_NE(listed.find("send " + server_->address() + "\n"), std::string::npos) << listed;
    for (const std::string &name : kTargets)
        EXPECT_NE(listed.find("disco " + name + "\n"), std::string::npos) << name << "\n" << listed;
}

}  // namespace
