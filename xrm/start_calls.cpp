// Library start, feature masks, the driver-feature query and the library
// trace.
#include "call_guard.h"

using xrm::Device;
using xrm::Library;

// Each entry point hands a lambda to one of the guard functions and returns the status that comes
// back. The commanded feature masks are the shared state: XRISetAPIFeatures stores them in the
// library object, and XRVNXGetAPIFeatures reports them beside the masks of the device's host
// description.
extern "C" XRMGT_STATUS XRIXRMAPIInit(const XRMGT_INIT_PARAMS *params) {
    // The install folder is not needed: the host description and the state
    // folder come from the environment (XRM_HOST_FILE, XRM_STATE_DIR).
    (void)params;
    return xrm::runLibraryCall("XRIXRMAPIInit", true, [](Library &) -> XRMGT_STATUS { return XRMGT_NONE; });
}

extern "C" XRMGT_STATUS XRISetAPIFeatures(const XRMGT_API_FEATURES *features) {
    return xrm::runLibraryCall("XRISetAPIFeatures", false, [&](Library &library) -> XRMGT_STATUS {
        if (features == nullptr) return XRMGT_INVALID_PARAMETER;
        // The whole structure is replaced, not merged: a bit set by an earlier call and clear in
        // this one is gone.
        library.commandedFeatures() = *features;
        return XRMGT_NONE;
    });
}

extern "C" XRMGT_STATUS XRVNXGetAPIFeatures(XRMGT_HANDLE device,
                                            XRMGT_DRIVER_API_FEATURES *features) {
    return xrm::runDeviceCall("XRVNXGetAPIFeatures", device, [&](Device &d) -> XRMGT_STATUS {
        if (features == nullptr) return XRMGT_INVALID_PARAMETER;
        const xrm::DriverFeatures &f = d.host.driverFeatures;
        features->DriverFeatureMaskActive = f.maskActive;
        // These two masks come from the library object, not from the device, while the other three
        // fields are the host's driver features.
        features->CommandedFeatures1 = d.library.commandedFeatures().bitmask1;
        features->CommandedFeatures2 = d.library.commandedFeatures().bitmask2;
        features->DriverSupported1 = f.supported1;
        features->DriverSupported2 = f.supported2;
        return XRMGT_NONE;
    });
}

extern "C" XRMGT_STATUS XREnableDebugTraceiSCSI(const char *fileName, const char *archiveName,
                                                uint32_t maxSize, uint32_t flags) {
    return xrm::runTextCall("XREnableDebugTraceiSCSI", [&]() -> XRMGT_STATUS {
        return Library::get().trace().enable(fileName, archiveName, maxSize, flags);
    });
}
