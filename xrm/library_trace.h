// The library's own trace (XREnableDebugTraceiSCSI): one line per call with
// its instance and result, to a file that is moved to its archive name when
// it grows past the maximum size, and/or to standard error.
#ifndef XRM_LIBRARY_TRACE_H
#define XRM_LIBRARY_TRACE_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "xrm/xrm.h"

namespace xrm {

class LibraryTrace {
public:
    ~LibraryTrace() { stop(); }
    XRMGT_STATUS enable(const char *fileName, const char *archiveName, uint32_t maxSize,
                        uint32_t flags);
    // Traces a finished call: at level 400, failures also at level 50.
    void call(const char *name, int instance, XRMGT_STATUS status);
    // Traces an event inside a call (a session's login result, say): at
    // level 400, failures also at level 50. The text must hold no secret.
    void event(const std::string &text, bool failure);
    void stop();

    // The numeric level of a flags word's level code (0 traces nothing).
    static int levelOf(uint32_t flags);

private:
    void line(const std::string &text);

    int level_ = 0;
    bool console_ = false;
    bool toFile_ = false;
    std::string file_;
    std::string archive_;
    uint64_t maxSize_ = 0;
    FILE *out_ = nullptr;
};

}  // namespace xrm

#endif  // XRM_LIBRARY_TRACE_H
