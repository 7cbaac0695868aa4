// Console fixture of the framework tests: standard input reads the text a
// test chooses, console output goes into the trace capture buffer.
#ifndef NARL_TESTS_FRAMEWORK_CONSOLE_FIXTURE_H
#define NARL_TESTS_FRAMEWORK_CONSOLE_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/config_file.h"
#include "core/trace.h"
#include "support/console_input.h"

namespace framework_test {

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        cfg_set_defaults();
        appTraceInit();
        buffer_.assign(1 << 16, '\0');
        appTraceSetOutputBuffer(buffer_.data(), buffer_.size());
        consoleInput_.emplace();
    }
    void TearDown() override {
        appTraceSetOutputBuffer(nullptr, 0);
        cfg_set_defaults();
        consoleInput_.reset();
    }
    void input(const std::string &text) { consoleInput_->feed(text); }
    std::string restOfInput() { return consoleInput_->rest(); }
    std::string output() const { return buffer_.data(); }
    void clearOutput() {
        std::fill(buffer_.begin(), buffer_.end(), '\0');
        appTraceSetOutputBuffer(buffer_.data(), buffer_.size());
    }

    std::vector<char> buffer_;
    std::optional<testsupport::ConsoleInput> consoleInput_;
};

}  // namespace framework_test

#endif  // NARL_TESTS_FRAMEWORK_CONSOLE_FIXTURE_H
