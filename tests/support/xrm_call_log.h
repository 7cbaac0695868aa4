// Test support: the management library's own trace of every call, as a
// list: what a save or a load did to the adapter, in order.
#ifndef NARL_TESTS_SUPPORT_XRM_CALL_LOG_H
#define NARL_TESTS_SUPPORT_XRM_CALL_LOG_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "xrm/xrm.h"

namespace testsupport {

class XrmCallLog {
public:
    // Traces every call into path (emptied first).
    void start(const std::string &path) {
        path_ = path;
        std::filesystem::remove(path_);
        ASSERT_EQ(XREnableDebugTraceiSCSI(path_.c_str(), (path_ + ".old").c_str(), 0, 0x400),
                  XRMGT_NONE);
    }
    void stop() { XREnableDebugTraceiSCSI(nullptr, nullptr, 0, XRM_TRACE_FILE_OFF); }

    // "name inst" of every call, in order.
    std::vector<std::string> calls() const {
        std::vector<std::string> found;
        std::ifstream in(path_);
        for (std::string line; std::getline(in, line);) {
            const size_t start = line.find("] ");
            const size_t rc = line.find(" rc=");
            if (start == std::string::npos || rc == std::string::npos) continue;
            found.push_back(line.substr(start + 2, rc - start - 2));
        }
        return found;
    }
    // The calls that change the adapter.
    std::vector<std::string> writes() const {
        std::vector<std::string> found;
        for (const std::string &call : calls()) {
            if (call.rfind("XRSet", 0) == 0 || call.rfind("XRDisableACB", 0) == 0 ||
                call.rfind("XRResetHBA", 0) == 0 || call.rfind("XRRestore", 0) == 0)
                found.push_back(call);
        }
        return found;
    }
    bool has(const std::string &name) const { return first(name) >= 0; }
    // Position of the first call of that name, or -1.
    long first(const std::string &name) const {
        const std::vector<std::string> all = calls();
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].rfind(name + " ", 0) == 0) return static_cast<long>(i);
        }
        return -1;
    }
    // Position of the last call of that name, or -1.
    long last(const std::string &name) const {
        const std::vector<std::string> all = calls();
        for (size_t i = all.size(); i > 0; --i) {
            if (all[i - 1].rfind(name + " ", 0) == 0) return static_cast<long>(i - 1);
        }
        return -1;
    }

private:
    std::string path_;
};

}  // namespace testsupport

#endif  // NARL_TESTS_SUPPORT_XRM_CALL_LOG_H
