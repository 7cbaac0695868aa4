// The library's process state: the host description in force, the open
// store, the device handles, injected faults and the library trace.
#ifndef XRM_LIBRARY_H
#define XRM_LIBRARY_H

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "fault_injection.h"
#include "flash_store.h"
#include "host_description.h"
#include "library_trace.h"
#include "pending_traffic.h"

namespace xrm {

// A flash record as a device handle knows it: a record of a kind without
// slots, or one entry (slot) of the device database.
struct RecordRef {
    const RecordKind *kind = nullptr;
    uint32_t owner = 0;  // port instance or adapter index, by the kind's scope
    uint32_t slot = 0;

    auto operator<=>(const RecordRef &) const = default;
};

// An open device handle: the port it names and, for each flash record read
// through it, the generation it saw then (kept current by its own writes),
// so that a write based on an older read can be refused.
struct DeviceHandle {
    uint32_t instance = 0;
    std::map<RecordRef, uint64_t> seen;
};

// Where the host description and the state come from.
struct LibraryConfig {
    std::string hostFile;   // empty: the built-in host (unless hostText is set)
    std::string hostText;   // a description given by the control interface
    std::string stateDir;   // absolute folder of the state file
    std::string stateError; // why the state folder could not be chosen

    bool operator==(const LibraryConfig &) const = default;
};

class Library {
public:
    static Library &get();
    std::mutex &mutex() { return mutex_; }

    // Starts the library when it has not started yet; with reinit (at
    // XRIXRMAPIInit) it also notices a changed configuration or description
    // and starts again. A failed start is remembered and returned by every
    // call until the next XRIXRMAPIInit.
    XRMGT_STATUS start(bool reinit);
    bool started() const { return started_; }

    const HostDescription &host() const { return host_; }
    FlashStore &store() { return *store_; }

    XRMGT_STATUS open(uint32_t instance, XRMGT_HANDLE &handle);
    // Closes a handle, writing its port's pending traffic counts first; when
    // it was the last one, the log of the process's commits is copied into
    // the state file.
    XRMGT_STATUS close(XRMGT_HANDLE handle);
    XRMGT_STATUS resolve(XRMGT_HANDLE handle, DeviceHandle *&device);

    FaultTable &faults() { return faults_; }
    LibraryTrace &trace() { return trace_; }
    XRMGT_API_FEATURES &commandedFeatures() { return commanded_; }
    // The traffic counts not yet written (port_traffic.h); they are written
    // before the store closes (a shutdown, a new start, the process's end).
    PendingTraffic &pendingTraffic() { return pendingTraffic_; }

    // Control interface: overrides of the environment, and a full stop.
    void overrideHostFile(std::optional<std::string> path);
    void overrideHostText(std::optional<std::string> text);
    void overrideStateDir(std::optional<std::string> dir);
    void shutdown();
    std::string stateFilePath() const;
    // The process ends: the store is closed (its log copied into the state
    // file) unless a call is running on another thread.
    void settleAtExit();

private:
    Library() = default;
    LibraryConfig currentConfig() const;
    XRMGT_STATUS startFresh(const LibraryConfig &config, DescriptionResult description);
    XRMGT_STATUS failStart(XRMGT_STATUS status, const std::string &text);
    // Writes the pending traffic counts and closes the store.
    void closeStore();

    std::mutex mutex_;
    bool started_ = false;
    XRMGT_STATUS startStatus_ = XRMGT_NONE;
    LibraryConfig config_;
    HostDescription host_;
    std::unique_ptr<FlashStore> store_;
    std::map<XRMGT_HANDLE, DeviceHandle> handles_;
    XRMGT_HANDLE nextHandle_ = 0x00A70001u;
    FaultTable faults_;
    LibraryTrace trace_;
    XRMGT_API_FEATURES commanded_{};
    PendingTraffic pendingTraffic_;

    std::optional<std::string> hostFileOverride_;
    std::optional<std::string> hostTextOverride_;
    std::optional<std::string> stateDirOverride_;
};

}  // namespace xrm

#endif  // XRM_LIBRARY_H
