// Test support for the management library: a fixture with its own state
// folder and host, and small helpers over the C interface.
#ifndef NARL_TESTS_XRM_TEST_SUPPORT_H
#define NARL_TESTS_XRM_TEST_SUPPORT_H

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "xrm/xrm.h"
#include "xrm/xrm_control.h"

namespace xrmtest {

inline std::filesystem::path makeTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "xrm-test-XXXXXX").string();
    char *made = mkdtemp(pattern.data());
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    return made;
}

// The whole content of a file, as bytes ("" when it cannot be read).
inline std::string readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string fixture(const std::string &name) {
    return std::string(NARL_TEST_FIXTURES) + "/hosts/" + name;
}

// A field of a packed record, by value (no reference to an unaligned
// field reaches the assertion macros).
template <class T>
T v(T value) {
    return value;
}

inline std::string ipText(const XRMGT_IP_ADDR &a) {
    return std::to_string(a.IPAddress[0]) + "." + std::to_string(a.IPAddress[1]) + "." +
           std::to_string(a.IPAddress[2]) + "." + std::to_string(a.IPAddress[3]);
}

inline void setIp(XRMGT_IP_ADDR &a, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    std::memset(&a, 0, sizeof a);
    a.IPAddress[0] = b0;
    a.IPAddress[1] = b1;
    a.IPAddress[2] = b2;
    a.IPAddress[3] = b3;
}

// What a body run in a child process reported.
struct ChildReport {
    bool skipped = false;  // the child could not set itself up: text says why
    bool ran = false;      // the body returned
    std::string text;      // what the body (or the failed set-up) reported
};

// Thrown in a child to report that its set-up is not possible here.
struct ChildSkip {
    std::string why;
};

// The user a child drops to when the tests run as the superuser, so that
// file permissions apply to it.
inline constexpr uid_t kUnprivilegedId = 65534;

// Runs body in a child process (after the library of this process has
// closed its store, which the child must not share) and returns the text
// it reports. With unprivileged, a child of the superuser runs as
// kUnprivilegedId.
inline ChildReport inChild(bool unprivileged, const std::function<std::string()> &body) {
    xrm::control::restart();
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {false, false, "no pipe"};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        std::string text;
        int code = 0;
        try {
            if (unprivileged && geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 ||
                 setuid(kUnprivilegedId) != 0)) {
                throw ChildSkip{"cannot drop to an ordinary user"};
            }
            text = body();
        } catch (const ChildSkip &skip) {
            text = skip.why;
            code = 77;
        } catch (...) {
            text = "the body threw";
            code = 3;
        }
        const ssize_t written = write(pipeEnds[1], text.data(), text.size());
        _exit(written == static_cast<ssize_t>(text.size()) ? code : 4);
    }
    close(pipeEnds[1]);
    ChildReport report;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        report.text.append(buffer, static_cast<size_t>(n));
    }
    close(pipeEnds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return report;
    report.skipped = WEXITSTATUS(status) == 77;
    report.ran = WEXITSTATUS(status) == 0;
    return report;
}

// The status a call returned and the text XRGetErrorStringiSCSI gives it.
// Waits for each forked child and expects it to have exited with 0.
template <size_t N>
void expectEveryChildExitsCleanly(const pid_t (&children)[N]) {
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

inline std::string statusAndText(XRMGT_STATUS status) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X ", status);
    return code + std::string(XRGetErrorStringiSCSI(status));
}

// Each test gets a fresh state folder and the built-in host.
class XrmTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = makeTempDir();
        xrm::control::useStateDir(dir_.string());
        xrm::control::useBuiltInHost();
    }
    void TearDown() override {
        xrm::control::useEnvironment();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // A new process would see the same state: forget everything in this one.
    void restartProcess() { xrm::control::restart(); }

    XRMGT_HANDLE open(uint32_t instance) {
        XRMGT_HANDLE handle = 0;
        EXPECT_EQ(XROpenDeviceiSCSI(instance, &handle), XRMGT_NONE) << "instance " << instance;
        return handle;
    }
    INITFW initFW(XRMGT_HANDLE handle) {
        INITFW image{};
        EXPECT_EQ(XRGetInitFW(handle, &image), XRMGT_NONE);
        return image;
    }
    HBAISCSIPORTAL portal(XRMGT_HANDLE handle) {
        HBAISCSIPORTAL record{};
        EXPECT_EQ(XRGetHbaDevicePortalPropertyiSCSI(handle, 0, &record), XRMGT_NONE);
        return record;
    }
    void reset(XRMGT_HANDLE handle, uint32_t options = XRMGT_DEF_PORT_FUNCTION_RESET) {
        XRMGT_RESET_OPTIONS record{options};
        ASSERT_EQ(XRResetHBA(handle, &record), XRMGT_NONE);
    }
    std::string stateFile() const { return (dir_ / "flash.db").string(); }

    std::filesystem::path dir_;
};

}  // namespace xrmtest

#endif  // NARL_TESTS_XRM_TEST_SUPPORT_H
