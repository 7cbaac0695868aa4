// Test support: sends every printed line into a buffer for the life of the
// object, starting from the default configuration.
#ifndef NARL_TESTS_SUPPORT_TRACE_CAPTURE_H
#define NARL_TESTS_SUPPORT_TRACE_CAPTURE_H

#include <cstdint>
#include <string>

#include "core/config_file.h"
#include "core/trace.h"

namespace testsupport {

class TraceCapture {
public:
    // traceLevel: the highest level captured (the default configuration's
    // 100 shows results, errors and warnings only).
    explicit TraceCapture(uint32_t traceLevel = 100, size_t size = 64 * 1024) {
        cfg_set_defaults();
        cfg_get_record()->traceLevel.value = traceLevel;
        appTraceInit();
        buffer_.assign(size, '\0');
        appTraceSetOutputBuffer(buffer_.data(), buffer_.size());
    }
    ~TraceCapture() {
        appTraceSetOutputBuffer(nullptr, 0);
        appTraceInit();
        cfg_set_defaults();
    }
    TraceCapture(const TraceCapture &) = delete;
    TraceCapture &operator=(const TraceCapture &) = delete;

    std::string text() const { return std::string(buffer_.c_str()); }
    // Forgets what was captured so far.
    void clear() {
        buffer_.assign(buffer_.size(), '\0');
        appTraceSetOutputBuffer(buffer_.data(), buffer_.size());
    }

private:
    std::string buffer_;
};

}  // namespace testsupport

#endif  // NARL_TESTS_SUPPORT_TRACE_CAPTURE_H
