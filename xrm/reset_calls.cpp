// Reset and factory defaults.
#include "adapter_model.h"
#include "call_guard.h"
#include "device_database.h"
#include "factory_defaults.h"
#include "known_records.h"

using xrm::Device;

namespace {

// Everything a restore may write: the handle stays current on what it
// restores itself.
XRMGT_STATUS restoreKnown(Device &d, const std::function<XRMGT_STATUS()> &restore) {
    namespace kinds = xrm::kinds;
    return xrm::writeKnown(d,
                           {xrm::recordOf(d, kinds::InitFW), xrm::recordOf(d, kinds::Isns),
                            xrm::recordOf(d, kinds::HbaLevel), xrm::recordOf(d, kinds::Link),
                            xrm::recordOf(d, kinds::Alias)},
                           xrm::WriteBasis::Nothing, restore);
}

// A restore of the targets empties the device database: its sessions end
// first.
XRMGT_STATUS endRestoredSessions(Device &d, uint32_t flags) {
    // Without the targets flag this is a plain success, so both restore calls can run it
    // unconditionally. Only the handle's own port is concerned, unlike in a reset, which ends the
    // sessions of each port of the adapter.
    return (flags & XRM_RESTORE_TARGETS) ? xrm::endPortSessions(d, d.instance) : XRMGT_NONE;
}

}  // namespace

// The steps run in a fixed order: end the sessions, reset the stored state, drop the pending
// counts, log in again. status carries the first failure through them, and each later step is
// skipped once it is set.
extern "C" XRMGT_STATUS XRResetHBA(XRMGT_HANDLE device, const XRMGT_RESET_OPTIONS *options) {
    return xrm::runDeviceCall("XRResetHBA", device, [&](Device &d) -> XRMGT_STATUS {
        if (options == nullptr) return XRMGT_INVALID_PARAMETER;
        if (options->ResetOptions != XRMGT_DEF_PORT_FUNCTION_RESET &&
            options->ResetOptions != XRMGT_DEF_HBA_CHIP_RESET) {
            return XRMGT_INVALID_PARAMETER;
        }
        // Both kinds restart the firmware of the whole adapter: both ports
        // come back from flash, their targets logged in again.
        XRMGT_STATUS status = XRMGT_NONE;
        for (uint32_t instance : d.adapter.ports) {
            if (status == XRMGT_NONE) status = xrm::endPortSessions(d, instance);
        }
        // The sessions end before this transaction and start after it, so no login or logout
        // exchange takes place while it is open.
        if (status == XRMGT_NONE) {
            status = d.store.transaction(true, [&]() -> XRMGT_STATUS { return xrm::resetAdapter(d); });
        }
        // The reset zeroed the counters: what the ports' old firmware still
        // had pending is gone with them.
        if (status == XRMGT_NONE) {
            // This has to come before the logins below: a login writes the port's pending counts
            // along with its own, which would put the old firmware's counts on the zeroed
            // counters. After a failed reset the counts stay pending.
            for (uint32_t instance : d.adapter.ports) d.library.pendingTraffic().drop(instance);
        }
        for (uint32_t instance : d.adapter.ports) {
            if (status == XRMGT_NONE) status = xrm::startPortSessions(d, instance);
        }
        return status;
    });
}

// Fills the caller's image with factory values and writes nothing to the store. The image is
// touched only at the end, so a failed call leaves it as it was.
extern "C" XRMGT_STATUS XRSetFWDefaults(XRMGT_HANDLE device, INITFW *image) {
    return xrm::runDeviceCall("XRSetFWDefaults", device, [&](Device &d) -> XRMGT_STATUS {
        if (image == nullptr) return XRMGT_INVALID_PARAMETER;
        INITFW running{};
        // The running record is read because the factory image does not stand alone:
        // keepAdapterOwnedFields takes the fields the adapter owns from it.
        const XRMGT_STATUS status =
            d.store.get(xrm::runningKey(xrm::kinds::InitFW, d.instance), running);
        if (status != XRMGT_NONE) return status;
        INITFW factory = xrm::factoryInitFW(d.host, d.port);
        xrm::keepAdapterOwnedFields(running, factory);
        *image = factory;
        return XRMGT_NONE;
    });
}

extern "C" XRMGT_STATUS XRRestoreDefaults(XRMGT_HANDLE device, uint32_t flags, uint32_t mask) {
    return xrm::runDeviceCall("XRRestoreDefaults", device, [&](Device &d) -> XRMGT_STATUS {
        const XRMGT_STATUS ended = endRestoredSessions(d, flags);
        if (ended != XRMGT_NONE) return ended;
        // This call has no second mask, so it passes 0 for it and false for the last argument,
        // where the V2 call passes its mask1 and true.
        return restoreKnown(d, [&] { return xrm::restoreFactoryGroups(d, flags, mask, 0, false); });
    });
}

extern "C" XRMGT_STATUS XRRestoreDefaultsV2(XRMGT_HANDLE device, uint32_t flags, uint32_t mask,
                                            uint32_t mask1) {
    return xrm::runDeviceCall("XRRestoreDefaultsV2", device, [&](Device &d) -> XRMGT_STATUS {
        // The model is checked before any session is ended, so an unsupported call changes
        // nothing.
        if (!d.adapter.caps.acb) return XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
        const XRMGT_STATUS ended = endRestoredSessions(d, flags);
        if (ended != XRMGT_NONE) return ended;
        return restoreKnown(d, [&] { return xrm::restoreFactoryGroups(d, flags, mask, mask1, true); });
    });
}
