// Test support for the management library: a fixture with its own state
// folder and host, and small helpers over the C interface.
#ifndef NARL_TESTS_XRM_TEST_SUPPORT_H
#define NARL_TESTS_XRM_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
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
