// The frame of every XR call: one call at a time, the library started,
// the handle resolved, injected faults, the library trace, and no exception
// crossing the C interface.
#ifndef XRM_CALL_GUARD_H
#define XRM_CALL_GUARD_H

#include <exception>
#include <mutex>
#include <new>
#include <string>

#include "library.h"
#include "status_texts.h"

namespace xrm {

// What a per-device call works on.
struct Device {
    Library &library;
    FlashStore &store;
    const HostDescription &host;
    const PortDesc &port;
    const AdapterDesc &adapter;
    uint32_t instance;
    DeviceHandle &handle;  // what the caller's handle knows of the records
};

template <class Body>
XRMGT_STATUS guarded(Body &&body) {
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return XRMGT_OUT_OF_MEMORY;
    } catch (const std::exception &e) {
        noteStatusText(XRMGT_FAILED, std::string("Failed: ") + e.what());
        return XRMGT_FAILED;
    } catch (...) {
        return XRMGT_FAILED;
    }
}

inline XRMGT_STATUS injectedFault(Library &library, const char *name, int instance) {
    const XRMGT_STATUS fault = library.faults().check(name, instance);
    if (fault != XRMGT_NONE) forgetStatusText(fault);
    return fault;
}

// A call that needs neither the host nor the store (texts): faults apply
// once the library has started.
template <class Body>
XRMGT_STATUS runTextCall(const char *name, Body &&body) {
    Library &library = Library::get();
    std::lock_guard<std::mutex> lock(library.mutex());
    XRMGT_STATUS status = XRMGT_NONE;
    if (library.started()) status = injectedFault(library, name, -1);
    if (status == XRMGT_NONE) status = guarded(body);
    library.trace().call(name, -1, status);
    return status;
}

// A call about the whole library (no handle). reinit restarts the library
// when its configuration changed (XRIXRMAPIInit).
template <class Body>
XRMGT_STATUS runLibraryCall(const char *name, bool reinit, Body &&body) {
    Library &library = Library::get();
    std::lock_guard<std::mutex> lock(library.mutex());
    XRMGT_STATUS status = guarded([&] { return library.start(reinit); });
    if (status == XRMGT_NONE) status = injectedFault(library, name, -1);
    if (status == XRMGT_NONE) status = guarded([&] { return body(library); });
    library.trace().call(name, -1, status);
    return status;
}

// A call about one instance before it is open (XROpenDeviceiSCSI).
template <class Body>
XRMGT_STATUS runInstanceCall(const char *name, uint32_t instance, Body &&body) {
    Library &library = Library::get();
    std::lock_guard<std::mutex> lock(library.mutex());
    const int traced = instance < XRM_MAX_INSTANCES ? static_cast<int>(instance) : -1;
    XRMGT_STATUS status = guarded([&] { return library.start(false); });
    if (status == XRMGT_NONE && library.host().port(instance) == nullptr) {
        status = XRMGT_DEV_NOT_FOUND;
    }
    if (status == XRMGT_NONE) status = injectedFault(library, name, traced);
    if (status == XRMGT_NONE) status = guarded([&] { return body(library); });
    library.trace().call(name, traced, status);
    return status;
}

// A call on one open device.
template <class Body>
XRMGT_STATUS runDeviceCall(const char *name, XRMGT_HANDLE handle, Body &&body) {
    Library &library = Library::get();
    std::lock_guard<std::mutex> lock(library.mutex());
    DeviceHandle *opened = nullptr;
    int traced = -1;
    XRMGT_STATUS status = guarded([&] { return library.start(false); });
    if (status == XRMGT_NONE) status = library.resolve(handle, opened);
    if (status == XRMGT_NONE) {
        traced = static_cast<int>(opened->instance);
        status = injectedFault(library, name, traced);
    }
    if (status == XRMGT_NONE) {
        const HostDescription &host = library.host();
        const PortDesc &port = host.ports[opened->instance];
        Device device{library, library.store(), host, port, host.adapterOf(port),
                      opened->instance, *opened};
        status = guarded([&] { return body(device); });
    }
    library.trace().call(name, traced, status);
    return status;
}

}  // namespace xrm

#endif  // XRM_CALL_GUARD_H
