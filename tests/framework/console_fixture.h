// Console fixture of the framework tests: standard input comes from a
// temporary file holding the text a test chooses, console output goes into
// the trace capture buffer.
#ifndef NARL_TESTS_FRAMEWORK_CONSOLE_FIXTURE_H
#define NARL_TESTS_FRAMEWORK_CONSOLE_FIXTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/config_file.h"
#include "core/trace.h"

namespace framework_test {

// Standard input reads text, then reaches its end.
inline bool feedStandardInput(const std::string &text) {
    char path[] = "/tmp/framework_stdin_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return false;
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    ok = ok && std::freopen(path, "r", stdin) != nullptr;
    unlink(path);
    return ok;
}

inline std::string restOfInput() {
    std::string rest;
    for (int c; (c = std::getchar()) != EOF;) rest += static_cast<char>(c);
    return rest;
}

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        cfg_set_defaults();
        appTraceInit();
        buffer_.assign(1 << 16, '\0');
        appTraceSetOutputBuffer(buffer_.data(), buffer_.size());
        ASSERT_TRUE(feedStandardInput(""));
    }
    void TearDown() override {
        appTraceSetOutputBuffer(nullptr, 0);
        cfg_set_defaults();
        std::freopen("/dev/null", "r", stdin);
    }
    void input(const std::string &text) { ASSERT_TRUE(feedStandardInput(text)); }
    std::string output() const { return buffer_.data(); }
    void clearOutput() {
        std::fill(buffer_.begin(), buffer_.end(), '\0');
        appTraceSetOutputBuffer(buffer_.data(), buffer_.size());
    }

    std::vector<char> buffer_;
};

}  // namespace framework_test

#endif  // NARL_TESTS_FRAMEWORK_CONSOLE_FIXTURE_H
