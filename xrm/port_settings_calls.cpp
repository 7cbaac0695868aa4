// Port settings: the initialize-firmware image, the ACB, adapter-level
// parameters, the alias, the link word and iSNS.
#include <cstring>
#include <optional>
#include <string>

#include "acb_record.h"
#include "adapter_model.h"
#include "call_guard.h"
#include "isns_client.h"
#include "known_records.h"
#include "library.h"

using xrm::Device;
using xrm::flashKey;
using xrm::recordOf;
using xrm::runningKey;
using xrm::WriteBasis;
namespace kinds = xrm::kinds;

namespace {

// Reads and writes a port's stored settings, one exported call per operation, each running as a
// lambda inside runDeviceCall. Arguments and model capabilities are checked before the store is
// touched, and the store work then sits in one readKnown, writeKnown or transaction callback.
// Setters write the flash record; the running record changes only when an ACB is applied or
// disabled, or when the stored iSNS flags say that no reset is needed. Image getters combine both
// records through reportedImage. An unusable image is refused here, with its reason noted beside
// the status code.
XRMGT_STATUS invalidImage(const std::string &why) {
    xrm::noteStatusText(XRMGT_INV_INITFW_DATA, std::string("Invalid INITFW data: ") + why);
    return XRMGT_INV_INITFW_DATA;
}

}  // namespace

// Loads the flash and the running image in one callback and lets reportedImage combine them. The
// caller's buffer is written only when both reads succeeded, so a failed call leaves it as it was.
extern "C" XRMGT_STATUS XRGetInitFW(XRMGT_HANDLE device, INITFW *image) {
    return xrm::runDeviceCall("XRGetInitFW", device, [&](Device &d) -> XRMGT_STATUS {
        if (image == nullptr) return XRMGT_INVALID_PARAMETER;
        INITFW flash{};
        INITFW running{};
        const XRMGT_STATUS status =
            xrm::readKnown(d, {recordOf(d, kinds::InitFW)}, [&]() -> XRMGT_STATUS {
                XRMGT_STATUS s = d.store.get(flashKey(kinds::InitFW, d.instance), flash);
                // The running image is read only after the flash image was, so the status returned
                // is that of the first read that failed.
                if (s == XRMGT_NONE) s = d.store.get(runningKey(kinds::InitFW, d.instance), running);
                return s;
            });
        if (status == XRMGT_NONE) *image = xrm::reportedImage(flash, running);
        return status;
    });
}

// Stores the caller's image in flash only; the running image is not touched by this call. The
// check runs on the caller's own bytes, before the write begins, so an unusable image costs no
// access to the store.
extern "C" XRMGT_STATUS XRSetInitFW(XRMGT_HANDLE device, const INITFW *image) {
    return xrm::runDeviceCall("XRSetInitFW", device, [&](Device &d) -> XRMGT_STATUS {
        if (image == nullptr) return XRMGT_INVALID_PARAMETER;
        std::string why;
        if (!xrm::imageIsUsable(*image, why)) return invalidImage(why);
        return xrm::writeKnown(d, {recordOf(d, kinds::InitFW)}, WriteBasis::LastRead,
                               [&]() -> XRMGT_STATUS {
            INITFW current{};
            // The stored image is read within the same write, because keepAdapterOwnedFields needs
            // its current values to settle the fields that a caller may not change. If it cannot
            // be read, nothing is written.
            XRMGT_STATUS status = d.store.get(flashKey(kinds::InitFW, d.instance), current);
            if (status != XRMGT_NONE) return status;
            INITFW written = *image;
            xrm::keepAdapterOwnedFields(current, written);
            return d.store.put(flashKey(kinds::InitFW, d.instance), written);
        });
    });
}

extern "C" XRMGT_STATUS XRGetACBNotSupported(XRMGT_HANDLE device, uint32_t *notSupported) {
    return xrm::runDeviceCall("XRGetACBNotSupported", device, [&](Device &d) -> XRMGT_STATUS {
        if (notSupported == nullptr) return XRMGT_INVALID_PARAMETER;
        *notSupported = d.adapter.caps.acb ? 0 : 1;
        return XRMGT_NONE;
    });
}

// Builds the ACB from the same combined image that XRGetInitFW returns, so the two calls agree on
// what the port reports. A model without ACB support is refused before any read.
extern "C" XRMGT_STATUS XRGetACB(XRMGT_HANDLE device, XRMGT_ACB *acb) {
    return xrm::runDeviceCall("XRGetACB", device, [&](Device &d) -> XRMGT_STATUS {
        if (acb == nullptr) return XRMGT_INVALID_PARAMETER;
        if (!d.adapter.caps.acb) return XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
        INITFW flash{};
        INITFW running{};
        const XRMGT_STATUS status =
            xrm::readKnown(d, {recordOf(d, kinds::InitFW)}, [&]() -> XRMGT_STATUS {
                XRMGT_STATUS s = d.store.get(flashKey(kinds::InitFW, d.instance), flash);
                if (s == XRMGT_NONE) s = d.store.get(runningKey(kinds::InitFW, d.instance), running);
                return s;
            });
        if (status == XRMGT_NONE) xrm::acbFromImage(xrm::reportedImage(flash, running), *acb);
        return status;
    });
}

// Stores the ACB as part of the firmware image, since it has no record of its own. Both options
// update flash; XRM_ACB_APPLY_NOW also changes the running image, within the same write.
extern "C" XRMGT_STATUS XRSetACB(XRMGT_HANDLE device, const XRMGT_ACB *acb, uint32_t option) {
    return xrm::runDeviceCall("XRSetACB", device, [&](Device &d) -> XRMGT_STATUS {
        if (acb == nullptr) return XRMGT_INVALID_PARAMETER;
        if (option != XRM_ACB_STORE_FOR_RESET && option != XRM_ACB_APPLY_NOW) {
            return XRMGT_INVALID_PARAMETER;
        }
        if (!d.adapter.caps.acb) return XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
        return xrm::writeKnown(d, {recordOf(d, kinds::InitFW)}, WriteBasis::LastRead,
                               [&]() -> XRMGT_STATUS {
            INITFW flash{};
            XRMGT_STATUS status = d.store.get(flashKey(kinds::InitFW, d.instance), flash);
            if (status != XRMGT_NONE) return status;
            INITFW written = flash;
            // The ACB is merged into a copy of the stored image, and flash keeps the old values
            // for keepAdapterOwnedFields to compare with. Usability can be judged only after the
            // merge, because it is the whole image that gets stored.
            xrm::mergeAcbIntoImage(*acb, written);
            std::string why;
            if (!xrm::imageIsUsable(written, why)) return invalidImage(why);
            xrm::keepAdapterOwnedFields(flash, written);
            status = d.store.put(flashKey(kinds::InitFW, d.instance), written);
            // With XRM_ACB_STORE_FOR_RESET the work ends here, and the running image keeps its old
            // addresses. A failed flash write also ends it, so an ACB is not applied when it could
            // not be stored.
            if (status != XRMGT_NONE || option != XRM_ACB_APPLY_NOW) return status;
            // The ACB is merged into the running image separately, rather than copying the flash
            // image over it. Other flash settings that still differ from the running ones
            // therefore do not take effect along with it.
            return xrm::changeRunningImage(
                d, [&](INITFW &running) { xrm::mergeAcbIntoImage(*acb, running); }, false);
        });
    });
}

// Leaves the flash image alone and passes an empty edit, so no image field is changed by the
// callback itself. What differs from the apply in XRSetACB is the last argument, true here and
// false there. It uses a plain write transaction, as no caller-supplied settings are being stored.
extern "C" XRMGT_STATUS XRDisableACB(XRMGT_HANDLE device) {
    return xrm::runDeviceCall("XRDisableACB", device, [&](Device &d) -> XRMGT_STATUS {
        if (!d.adapter.caps.acb) return XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
        return d.store.transaction(
            true, [&]() -> XRMGT_STATUS { return xrm::changeRunningImage(d, [](INITFW &) {}, true); });
    });
}

// Joins two records: the parameters, kept per port instance, and the alias, kept per adapter
// index. Both are named to readKnown because both end up in the caller's structure.
extern "C" XRMGT_STATUS XRGetHBALevelParams(XRMGT_HANDLE device, HBALEVELPARAMS *params) {
    return xrm::runDeviceCall("XRGetHBALevelParams", device, [&](Device &d) -> XRMGT_STATUS {
        if (params == nullptr) return XRMGT_INVALID_PARAMETER;
        if (!d.adapter.caps.hbaLevelParams) return XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
        HBALEVELPARAMS level{};
        char alias[65] = {};
        const XRMGT_STATUS status = xrm::readKnown(
            d, {recordOf(d, kinds::HbaLevel), recordOf(d, kinds::Alias)}, [&]() -> XRMGT_STATUS {
                XRMGT_STATUS s = d.store.get(flashKey(kinds::HbaLevel, d.instance), level);
                if (s == XRMGT_NONE) s = d.store.get(flashKey(kinds::Alias, d.adapter.index), alias);
                return s;
            });
        if (status != XRMGT_NONE) return status;
        // The record written by XRSetHBALevelParams has a zeroed alias, so the adapter's alias is
        // filled in here. The last byte is forced to zero so that the text always ends inside the
        // field.
        std::memcpy(level.Alias, alias, sizeof level.Alias);
        level.Alias[sizeof level.Alias - 1] = '\0';
        *params = level;
        return XRMGT_NONE;
    });
}

// Checks ranges before writing and stores a corrected copy, so the caller's structure is not
// modified. The limits are inclusive: a window of 4096 is accepted and 4095 is not.
extern "C" XRMGT_STATUS XRSetHBALevelParams(XRMGT_HANDLE device, const HBALEVELPARAMS *params) {
    return xrm::runDeviceCall("XRSetHBALevelParams", device, [&](Device &d) -> XRMGT_STATUS {
        if (params == nullptr) return XRMGT_INVALID_PARAMETER;
        if (!d.adapter.caps.hbaLevelParams) return XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
        if (params->TCPMaxWindowSize < 4096) return XRMGT_INVALID_PARAMETER;
        HBALEVELPARAMS written = *params;
        // On models with this timeout, 40 and 600 are accepted while 39 and 601 are refused. On
        // other models the caller's value is not an error; it is replaced by zero, so the record
        // does not hold a setting the model lacks.
        if (d.adapter.caps.fragReassTimeout) {
            if (written.FragReassTimeout < 40 || written.FragReassTimeout > 600) {
                return XRMGT_INVALID_PARAMETER;
            }
        } else {
            written.FragReassTimeout = 0;
        }
        // The alias is the adapter's and is written by XRSetHBAAlias alone,
        // so that a port carrying an older copy cannot undo it.
        std::memset(written.Alias, 0, sizeof written.Alias);
        return xrm::writeKnown(d, {recordOf(d, kinds::HbaLevel)}, WriteBasis::LastRead,
                               [&]() -> XRMGT_STATUS {
                                   return d.store.put(flashKey(kinds::HbaLevel, d.instance), written);
                               });
    });
}

// Stores the alias under the adapter's index rather than the port's instance, so ports of one
// adapter share it. An empty string is accepted and stores a field of zeros.
extern "C" XRMGT_STATUS XRSetHBAAlias(XRMGT_HANDLE device, const char *alias) {
    return xrm::runDeviceCall("XRSetHBAAlias", device, [&](Device &d) -> XRMGT_STATUS {
        if (alias == nullptr) return XRMGT_INVALID_PARAMETER;
        char field[65] = {};
        // strnlen looks at no more than 65 bytes, so an unterminated argument is not scanned
        // further. A result of 64 still leaves the final zero of the field in place, while 65
        // means that no terminator was found.
        const size_t length = strnlen(alias, sizeof field);
        if (length >= sizeof field) return XRMGT_INVALID_PARAMETER;  // more than 64 characters
        std::memcpy(field, alias, length);
        return xrm::writeKnown(d, {recordOf(d, kinds::Alias)}, WriteBasis::LastRead,
                               [&]() -> XRMGT_STATUS {
                                   return d.store.put(flashKey(kinds::Alias, d.adapter.index), field);
                               });
    });
}

// Returns the link word from flash, which is the stored setting and not a negotiated result. It is
// read straight into the caller's variable.
extern "C" XRMGT_STATUS XRGetAutoNegFlowCntlLinkSpd(XRMGT_HANDLE device, uint16_t *linkWord) {
    return xrm::runDeviceCall("XRGetAutoNegFlowCntlLinkSpd", device, [&](Device &d) -> XRMGT_STATUS {
        if (linkWord == nullptr) return XRMGT_INVALID_PARAMETER;
        return xrm::readKnown(d, {recordOf(d, kinds::Link)}, [&]() -> XRMGT_STATUS {
            return d.store.get(flashKey(kinds::Link, d.instance), *linkWord);
        });
    });
}

extern "C" XRMGT_STATUS XRSetAutoNegFlowCntlLinkSpd(XRMGT_HANDLE device, uint16_t linkWord) {
    return xrm::runDeviceCall("XRSetAutoNegFlowCntlLinkSpd", device, [&](Device &d) -> XRMGT_STATUS {
        const uint16_t known = XRM_LINK_AUTO_NEGOTIATE | XRM_LINK_FLOW_CONTROL |
                               XRM_LINK_FULL_DUPLEX | XRM_LINK_HALF_DUPLEX | XRM_LINK_SPEED_MASK;
        // Bits outside the known set are refused rather than masked off, so that a caller learns
        // its request was not understood.
        if (linkWord & ~known) return XRMGT_INVALID_PARAMETER;
        // With auto-negotiation set, the speed bits are not compared with the port's capabilities
        // and may be zero. Without it, a word with no speed bit is refused, as is one naming a
        // speed missing from speedBits.
        if (!(linkWord & XRM_LINK_AUTO_NEGOTIATE)) {
            // A fixed speed must be one the port can run.
            const uint16_t speed = linkWord & XRM_LINK_SPEED_MASK;
            if (speed == 0 || (speed & ~d.adapter.caps.speedBits)) return XRMGT_INVALID_PARAMETER;
        }
        return xrm::writeKnown(d, {recordOf(d, kinds::Link)}, WriteBasis::LastRead,
                               [&]() -> XRMGT_STATUS {
                                   return d.store.put(flashKey(kinds::Link, d.instance), linkWord);
                               });
    });
}

// Combines three records: the stored iSNS settings, the initiator name from the flash image and
// the last contact from the running port state. The result is assembled in stored and copied out
// at the end, so a failed read changes nothing for the caller.
extern "C" XRMGT_STATUS XRGet_iSNSDiscoveryConfig(XRMGT_HANDLE device, XRM_ISNS_CONFIG *config) {
    return xrm::runDeviceCall("XRGet_iSNSDiscoveryConfig", device, [&](Device &d) -> XRMGT_STATUS {
        if (config == nullptr) return XRMGT_INVALID_PARAMETER;
        XRM_ISNS_CONFIG stored{};
        INITFW image{};
        xrm::PortRuntime runtime{};
        // The initiator name comes from the image, which this read does not
        // hand out for writing: only the iSNS record counts as read.
        const XRMGT_STATUS status =
            xrm::readKnown(d, {recordOf(d, kinds::Isns)}, [&]() -> XRMGT_STATUS {
                XRMGT_STATUS s = d.store.get(flashKey(kinds::Isns, d.instance), stored);
                if (s == XRMGT_NONE) s = d.store.get(flashKey(kinds::InitFW, d.instance), image);
                if (s == XRMGT_NONE)
                    s = d.store.get(runningKey(kinds::PortState, d.instance), runtime);
                return s;
            });
        const auto contact = static_cast<xrm::IsnsContact>(runtime.isnsContact);
        if (status != XRMGT_NONE) return status;
        // The caller's version is taken over before its structure is overwritten, so it gets back
        // the number it passed in.
        stored.RecordVersion = config->RecordVersion;
        // Clearing the field and copying one byte less than its size guarantees a terminating
        // zero, even when the name fills the space.
        std::memset(stored.initiatorName, 0, sizeof stored.initiatorName);
        std::memcpy(stored.initiatorName, image.iSCSIName, sizeof stored.initiatorName - 1);
        // The connection status is what the server did when the port last
        // asked it (the target query): reading the settings never waits on
        // the network.
        if (d.adapter.caps.isns && xrm::isns::serverNamedBy(stored)) {
            // While the contact is Unknown, the stored flags stay as they are and no result is
            // claimed. After NotReached the status is marked valid with the connection shown as
            // closed; after Answered it is valid and open.
            if (contact != xrm::IsnsContact::Unknown) {
                stored.StatusFlags =
                    static_cast<uint8_t>(stored.StatusFlags | XRM_ISNS_STATUS_VALID);
                stored.iSNSConnectionOpen = contact == xrm::IsnsContact::Answered ? 1 : 0;
            }
        }
        *config = stored;
        return XRMGT_NONE;
    });
}

// Changes only the fields that belong to the caller: the two discovery switches, the address and
// the port number. The record, the running copy and the contact state are updated in one write.
extern "C" XRMGT_STATUS XRSet_iSNSDiscoveryConfig(XRMGT_HANDLE device,
                                                  const XRM_ISNS_CONFIG *config) {
    return xrm::runDeviceCall("XRSet_iSNSDiscoveryConfig", device, [&](Device &d) -> XRMGT_STATUS {
        if (config == nullptr) return XRMGT_INVALID_PARAMETER;
        if (!d.adapter.caps.isns) return XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
        if (config->performiSNSDiscovery > 1 || config->AutomaticiSNSDiscovery > 1 ||
            config->ipAddr.Type > XRMGT_IPV6_TYPE) {
            return XRMGT_INVALID_PARAMETER;
        }
        return xrm::writeKnown(d, {recordOf(d, kinds::Isns)}, WriteBasis::LastRead,
                               [&]() -> XRMGT_STATUS {
            XRM_ISNS_CONFIG current{};
            XRMGT_STATUS status = d.store.get(flashKey(kinds::Isns, d.instance), current);
            if (status != XRMGT_NONE) return status;
            // Starting from the stored record keeps its status flags and other fields, whatever
            // the caller put in them. Copying config as a whole would let a caller overwrite them.
            XRM_ISNS_CONFIG written = current;
            written.performiSNSDiscovery = config->performiSNSDiscovery;
            written.AutomaticiSNSDiscovery = config->AutomaticiSNSDiscovery;
            written.ipAddr = config->ipAddr;
            written.ipAddr.Reserved = 0;
            written.PortNumber = config->PortNumber;
            status = d.store.put(flashKey(kinds::Isns, d.instance), written);
            // The flag tested is the stored one, not the caller's. Where it is set, the running
            // record gets the new settings at once; otherwise only flash changes.
            if (status == XRMGT_NONE && (written.StatusFlags & XRM_ISNS_NO_RESET_NEEDED)) {
                status = d.store.put(runningKey(kinds::Isns, d.instance), written);
            }
            // Another server (or none): what the last one did says nothing
            // of it.
            if (status == XRMGT_NONE &&
                xrm::isns::serverNamedBy(written) != xrm::isns::serverNamedBy(current)) {
                xrm::PortRuntime runtime{};
                // The port state is read first because the boot time, reset count and address flag
                // share this record and must survive. Only the contact byte is changed before it
                // is written back.
                status = d.store.get(runningKey(kinds::PortState, d.instance), runtime);
                runtime.isnsContact = static_cast<uint8_t>(xrm::IsnsContact::Unknown);
                if (status == XRMGT_NONE) {
                    status = d.store.put(runningKey(kinds::PortState, d.instance), runtime);
                }
            }
            return status;
        });
    });
}
