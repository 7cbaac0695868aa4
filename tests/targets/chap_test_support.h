// Test support for the CHAP tests: entries built from a name and a secret,
// the secret of an entry, the search for a secret in an output, and a watch
// over every output channel (console, capture buffer and trace file at
// level 1000, structure dumps on) that a test runs its operations under.
#ifndef NARL_TESTS_TARGETS_CHAP_TEST_SUPPORT_H
#define NARL_TESTS_TARGETS_CHAP_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "core/config_file.h"
#include "core/trace.h"
#include "support/trace_capture.h"
#include "xrm/xrm.h"

namespace chaptest {

inline CHAPENTRY chapEntry(uint8_t flags, const std::string &name, const std::string &secret) {
    CHAPENTRY e{};
    e.Flags = flags;
    e.ChapSecretLength = static_cast<uint8_t>(secret.size());
    std::memcpy(e.ChapSecret, secret.data(), secret.size());
    std::snprintf(e.ChapName, sizeof e.ChapName, "%s", name.c_str());
    return e;
}

inline std::string secretOf(const CHAPENTRY &e) {
    return std::string(reinterpret_cast<const char *>(e.ChapSecret), e.ChapSecretLength);
}

// Where a secret, or any five characters of it, or any four of its bytes in
// the dumps' hexadecimal form, shows in text; npos when nowhere.
inline size_t findSecret(const std::string &text, const std::string &secret) {
    for (size_t i = 0; i + 5 <= secret.size(); ++i) {
        if (const size_t at = text.find(secret.substr(i, 5)); at != std::string::npos) return at;
    }
    for (size_t i = 0; i + 4 <= secret.size(); ++i) {
        std::string hex;
        char piece[4];
        for (size_t k = i; k < i + 4; ++k) {
            std::snprintf(piece, sizeof piece, " %02x", static_cast<unsigned char>(secret[k]));
            hex += piece;
        }
        if (const size_t at = text.find(hex); at != std::string::npos) return at;
    }
    return std::string::npos;
}

// What each output channel received while a watch ran.
struct ChannelTexts {
    std::string console;
    std::string buffer;
    std::string file;

    // Fails the test for every secret found on any channel.
    void expectNone(std::initializer_list<std::string> secrets) const {
        for (const std::string &secret : secrets) {
            EXPECT_EQ(findSecret(console, secret), std::string::npos) << "console: " << secret;
            EXPECT_EQ(findSecret(buffer, secret), std::string::npos) << "buffer: " << secret;
            EXPECT_EQ(findSecret(file, secret), std::string::npos) << "trace file: " << secret;
        }
    }
};

// Every output channel watched from construction to finish(): standard
// output captured, the capture buffer and the trace file (traceFile, begun
// anew) at level 1000, the console trace and the port-entry dumps on.
class OutputChannelsWatch {
public:
    explicit OutputChannelsWatch(std::string traceFile)
        : traceFile_(std::move(traceFile)),
          capture_(std::make_unique<testsupport::TraceCapture>(1000, 1 << 20)) {
        std::remove(traceFile_.c_str());
        appConfig_t *cfg = cfg_get_record();
        cfg->traceConsole.value = 1;
        std::snprintf(cfg->traceFileName.text, CFG_TEXT_SIZE, "%s", traceFile_.c_str());
        cfg->traceFile.value = 1;
        cfg->dumpMemHbaEntry.value = 1;
        EXPECT_EQ(appTraceOpenFile(traceFile_.c_str()), 0);
        ::testing::internal::CaptureStdout();
    }
    ~OutputChannelsWatch() {
        if (capture_) finish();
    }
    OutputChannelsWatch(const OutputChannelsWatch &) = delete;
    OutputChannelsWatch &operator=(const OutputChannelsWatch &) = delete;

    // Ends the watch; the texts of the three channels.
    ChannelTexts finish() {
        ChannelTexts texts;
        texts.console = ::testing::internal::GetCapturedStdout();
        appTraceCloseFile();
        cfg_get_record()->traceFile.value = 0;
        texts.buffer = capture_->text();
        capture_.reset();
        std::ifstream in(traceFile_);
        std::stringstream file;
        file << in.rdbuf();
        texts.file = file.str();
        return texts;
    }

private:
    std::string traceFile_;
    std::unique_ptr<testsupport::TraceCapture> capture_;
};

}  // namespace chaptest

#endif  // NARL_TESTS_TARGETS_CHAP_TEST_SUPPORT_H
