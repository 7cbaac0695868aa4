// Test support for the rules and displays of a port's target table: a port
// entry in slot 0 of the port table, current, with a target table of
// exactly HBA_MAX_TARGETS heap slots (so that the sanitizer build catches
// any index outside it), built by hand without the library.
#ifndef NARL_TESTS_TARGETS_HAND_BUILT_PORT_H
#define NARL_TESTS_TARGETS_HAND_BUILT_PORT_H

#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "hba/discovery.h"
#include "hba/port_table.h"
#include "targets/target_table.h"
#include "xrm/xrm.h"
#include "xrm/xrm_families.h"

namespace targetstest {

struct SlotsDeleter {
    void operator()(HBATgtEntry *table) const {
        HBA_clearTgtTbl(table);
        std::free(table);
    }
};
using Slots = std::unique_ptr<HBATgtEntry, SlotsDeleter>;

inline Slots newSlots() {
    return Slots(static_cast<HBATgtEntry *>(std::calloc(HBA_MAX_TARGETS, sizeof(HBATgtEntry))));
}

constexpr const char *kHandBuiltTarget = "iqn.2001-05.com.example:t";

// A heap entry as the table holds it (released with free()).
inline DEVICEENTRYISCSI *heapEntry(uint32_t state, uint16_t link = XRM_DDB_LINK_NONE,
                                   const char *name = kHandBuiltTarget) {
    auto *dev = static_cast<DEVICEENTRYISCSI *>(std::calloc(1, sizeof(DEVICEENTRYISCSI)));
    dev->DeviceState = state;
    dev->DDBLink = link;
    std::strncpy(dev->EntryInfo.iSCSIName, name, sizeof dev->EntryInfo.iSCSIName - 1);
    return dev;
}

class HandBuiltPort {
public:
    // targetName: the name every entry occupy() makes carries.
    explicit HandBuiltPort(uint32_t model = XRM_MODEL_7330,
                           const char *targetName = kHandBuiltTarget)
        : targetName_(targetName), slots_(newSlots()) {
        std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
        entry_.hbaModel = model;
        entry_.tableInst = 0;
        entry_.TgtTbl = slots_.get();
        std::strcpy(entry_.PortalInfo.FWVersion, "3.0.1.40");
        HBA_hbaTable[0] = &entry_;
        HBA_setCurrentInstance(0);
    }
    ~HandBuiltPort() {
        HBA_setCurrentInstance(HBA_NO_INSTANCE);
        std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
    }
    HandBuiltPort(const HandBuiltPort &) = delete;
    HandBuiltPort &operator=(const HandBuiltPort &) = delete;

    hbaEntry_t &entry() { return entry_; }
    HBATgtEntry *slots() { return slots_.get(); }
    HBATgtEntry &slot(uint32_t index) { return slots_.get()[index]; }

    // An IPv4 entry 10.0.0.<slot> port 3260 in slot, with its target ID.
    DEVICEENTRYISCSI &occupy(uint32_t index, uint32_t state, uint16_t link = XRM_DDB_LINK_NONE) {
        HBA_clearTgtTbl_Target(slots_.get(), index);
        DEVICEENTRYISCSI *dev = heapEntry(state, link, targetName_);
        dev->TargetID = index;
        dev->DeviceInfo.portNumber = 3260;
        const std::string address = "10.0.0." + std::to_string(index % 256);
        inet_pton(AF_INET, address.c_str(), dev->EntryInfo.IPAddr.IPAddress);
        slot(index).dev = dev;
        return *dev;
    }
    void fillRange(uint32_t from, uint32_t to) {
        for (uint32_t i = from; i < to; ++i) occupy(i, XRM_DDB_STATE_NO_SESSION);
    }
    void giveCurrentIP(uint32_t index, const char *ipv4) {
        auto *info = static_cast<CURRENTIPINFO *>(std::calloc(1, sizeof(CURRENTIPINFO)));
        inet_pton(AF_INET, ipv4, info->Addr.IPAddress);
        slot(index).CurrentIPInfo = info;
    }
    // The port's boot target bytes and whether boot from it is on.
    void boot(uint8_t primary, uint8_t secondary, bool enabled) {
        BOOTCODEDATA &b = entry_.BootcodeInfo.BootcodeData;
        b.PriID = primary;
        b.SecID = secondary;
        b.BootEnable = enabled ? 1 : 0;
    }

private:
    hbaEntry_t entry_{};
    const char *targetName_;
    Slots slots_;
};

}  // namespace targetstest

#endif  // NARL_TESTS_TARGETS_HAND_BUILT_PORT_H
