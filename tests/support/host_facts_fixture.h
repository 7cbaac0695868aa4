// Fixture of the tests that run the platform layer on invented host facts:
// every OS test hook is reset around each test, and a scratch folder holds
// the files a test writes (an os-release, a program folder).
#ifndef NARL_TESTS_SUPPORT_HOST_FACTS_FIXTURE_H
#define NARL_TESTS_SUPPORT_HOST_FACTS_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "os/os_test_hooks.h"

namespace testsupport {

// The answers of uname for a 64-bit Linux host named name.
inline oss_test::HostFacts inventedHost(const char *name = "narl-host",
                                        const char *version = "#1 SMP Test") {
    oss_test::HostFacts facts;
    facts.nodeName = name;
    facts.sysName = "Linux";
    facts.release = "6.1.0-test";
    facts.version = version;
    facts.machine = "x86_64";
    return facts;
}

class HostFactsFixture : public testing::Test {
protected:
    void SetUp() override {
        oss_test::resetAll();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "oss_host_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        oss_test::resetAll();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    static oss_test::HostFacts testHost() { return inventedHost(); }

    std::filesystem::path writeFile(const std::string &name, const std::string &content) {
        std::filesystem::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    std::filesystem::path dir_;
};

}  // namespace testsupport

#endif  // NARL_TESTS_SUPPORT_HOST_FACTS_FIXTURE_H
