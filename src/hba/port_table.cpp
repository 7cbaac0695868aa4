// The port table, the current port and the grouping of ports into adapters.
#include "hba/port_table.h"

#include <cstdlib>
#include <cstring>

#include "core/fixed_field.h"
#include "core/session_modes.h"
#include "core/trace.h"
#include "hba/hba_param_table.h"
#include "hba/predicates.h"
#include "hba/read_baseline.h"
#include "narl/narl.h"

// Holds the process-wide port and adapter tables and answers questions about a port by its slot
// number. Lookups pass through HBA_getHBAByInst, which gives null for an empty or out-of-range
// slot, and the yes/no queries turn that null into 0. Ports handed to linkToParentHBA are grouped
// by serial number. The current port is a slot number rather than a pointer, so it is looked up
// anew at each use.
hbaEntry_t *HBA_hbaTable[HBA_MAX_INSTANCES] = {};
parentHba_t HBA_parentTable[HBA_MAX_INSTANCES] = {};
uint32_t currentHBAInstance = HBA_NO_INSTANCE;

namespace {

uint32_t portInfoDisplay = 0;
uint32_t resetHBAIfNecessary = 0;

void *(*allocatorFn)(size_t, size_t) = nullptr;

// Bit 7 of the low byte of the boot-code flags: the OKT OEM card.
constexpr uint16_t kOktCardFlag = 0x0080;

// The serial number of a portal record as a bounded text.
size_t serialLength(const char *serial) {
    // Counts at most 47 characters, so a serial that fills its field without a NUL still has an
    // end.
    return core::fixedFieldLength(serial, HBA_SERIAL_SIZE - 1);
}

// The lengths are compared first, so "AB1" does not match "AB12".
bool sameSerial(const parentHba_t &slot, const char *serial, size_t length) {
    return serialLength(slot.serialNum) == length &&
           std::memcmp(slot.serialNum, serial, length) == 0;
}

// Only HBA_NO_INSTANCE stands for the current port. Another value out of range, such as 40, gives
// null, and so does HBA_NO_INSTANCE when there is no current port.
hbaEntry_t *entryFor(uint32_t inst) {
    return HBA_getHBAByInst(inst == HBA_NO_INSTANCE ? currentHBAInstance : inst);
}

}  // namespace

namespace hba {
// Returns null when the allocation fails, so callers must check. A replacement allocator has to
// return zeroed memory that free() accepts.
void *zeroAlloc(size_t size) {
    return allocatorFn != nullptr ? allocatorFn(1, size) : std::calloc(1, size);
}
}  // namespace hba

namespace narl::test {
void hbaSetAllocator(void *(*allocator)(size_t count, size_t size)) { allocatorFn = allocator; }
}  // namespace narl::test

hbaEntry_t *HBA_getHBAByInst(uint32_t inst) {
    return inst < HBA_MAX_INSTANCES ? HBA_hbaTable[inst] : nullptr;
}

uint32_t HBA_getCurrentInstance() { return currentHBAInstance; }

hbaEntry_t *HBA_getCurrentHBA() { return HBA_getHBAByInst(currentHBAInstance); }

uint32_t HBA_setCurrentInstance(uint32_t inst) {
    // Applying a parameter table writes every row that holds a value: what
    // was entered or loaded for the previous port must not stay behind.
    if (inst != currentHBAInstance) HBA_releasePortParamValues();
    // Set before the reload below, which is given no port and loads the values of the current one.
    currentHBAInstance = inst;
    if (paramIsInteractiveMode() == 0) return NARL_STATUS_SUCCESS;
    return update_HBAParam_By_Grp(HBA_GRP_BASIC);
}

XRMGT_HANDLE HBA_GetDevice(uint32_t inst) {
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    return entry != nullptr ? entry->device : 0;
}

void linkToParentHBA(hbaEntry_t *entry, int32_t *hbaCounter) {
    if (entry == nullptr || hbaCounter == nullptr) return;
    const char *serial = entry->PortalInfo.SerialNum;
    const size_t length = serialLength(serial);

    // A slot is in use once it has a first port, whatever its serial says, so
    // that a port without a serial number never joins another's adapter.
    bool placed = false;
    // Slots fill from the front, so reaching a free one proves that no adapter in use matched.
    // Starting with the counter at -1, a port with serial "S1" takes slot 0 as adapter 0, a second
    // "S1" port joins it as port 1, and a port with "S2" passes slot 0 and takes slot 1 as adapter
    // 1.
    for (parentHba_t &slot : HBA_parentTable) {
        if (slot.port0 == nullptr) {
            core::fixedFieldToText(slot.serialNum, sizeof slot.serialNum, serial, length);
            // Raised before it is stored, so a counter starting at -1 numbers the first adapter 0.
            ++*hbaCounter;
            entry->hbaNumber = static_cast<uint32_t>(*hbaCounter);
            slot.port0 = entry;
            slot.port1 = nullptr;
            entry->hbaPort = 0;
            entry->parent = &slot;
            placed = true;
            break;
        }
        if (length > 0 && sameSerial(slot, serial, length)) {
            entry->hbaNumber = slot.port0->hbaNumber;
            slot.port1 = entry;
            entry->hbaPort = 1;
            entry->parent = &slot;
            placed = true;
            break;
        }
    }
    // A port that found no slot is only traced. Its parent and adapter number are not set here,
    // but its link word is still read below.
    if (!placed) {
        APP_TRACE(TRACE_ENTRY, "inst %d no adapter slot left for serial \"%.*s\"\n",
                  entry->tableInst, static_cast<int>(length), serial);
    }

    uint16_t word = 0;
    const XRMGT_STATUS rc = XRGetAutoNegFlowCntlLinkSpd(entry->device, &word);
    APP_TRACE(TRACE_ENTRY, "inst %d XRGetAutoNegFlowCntlLinkSpd return code = 0x%x word=0x%x\n",
              entry->driverInst, rc, word);
    // A failed read and a word of 0 are both stored as HBA_LINK_WORD_UNKNOWN, so users of the
    // field have one value to test for.
    entry->portConfigParams.autoNegFlowCntlLinkSpd =
        (rc != XRMGT_NONE || word == 0) ? HBA_LINK_WORD_UNKNOWN : word;
    entry->portConfigParams.linkModified = 0;
    // Noted only after a successful read, once the model holds the word. A word of 0 read with
    // XRMGT_NONE counts as read too.
    if (rc == XRMGT_NONE) HBA_noteRecordRead(entry, PortRecord::Link);
}

int is7300Model(uint32_t inst) {
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    return (entry != nullptr && entry->hbaModel == XRM_MODEL_7300) ? 1 : 0;
}

int isOKTCard(const hbaEntry_t *entry) {
    if (entry == nullptr) return 0;
    return (entry->BootcodeInfo.BootcodeData.Flags & kOktCardFlag) != 0 ? 1 : 0;
}

// The stored flag is negative, so 0 in iSNSNotSupported means supported. Without a firmware image
// the answer is 0.
int HBA_isiSNSSupported(const hbaEntry_t *entry) {
    if (entry == nullptr || entry->IFW == nullptr) return 0;
    return entry->IFW->iSNSConfig.iSNSNotSupported == 0 ? 1 : 0;
}

int HBA_isIPv6Supported(uint32_t inst) {
    const hbaEntry_t *entry = entryFor(inst);
    if (entry == nullptr) return 0;
    // Suppression wins over the entry's own IPv6Supported mark.
    if (hba_suppress_IPv6(entry) != 0) return 0;
    return entry->IPv6Supported == 1 ? 1 : 0;
}

int HBA_isIPv6Enabled(uint32_t inst) {
    const hbaEntry_t *entry = entryFor(inst);
    if (entry == nullptr || entry->IFW == nullptr) return 0;
    // The option bit alone is not enough: a port that may not use IPv6 counts as disabled even
    // with the bit set. inst is passed on unchanged, so HBA_NO_INSTANCE means the same current
    // port in both functions.
    if (HBA_isIPv6Supported(inst) == 0) return 0;
    return (entry->IFW->IFW_image.DeviceInfo.IPv6Options & hbafw::IPV6O_ENABLE_IPV6) != 0 ? 1
                                                                                          : 0;
}

// Depends on the option bit in the firmware image alone, with no support test like the one for
// IPv6.
int HBA_isIPv4Enabled(uint32_t inst) {
    const hbaEntry_t *entry = entryFor(inst);
    if (entry == nullptr || entry->IFW == nullptr) return 0;
    return (entry->IFW->IFW_image.DeviceInfo.IPOptions & hbafw::IPO_ENABLE_IPV4) != 0 ? 1 : 0;
}

void HBA_SetPortInfoDisplay(uint32_t value) { portInfoDisplay = value; }

uint32_t HBA_GetPortInfoDisplay() { return portInfoDisplay; }

void HBA_SetResetHBAIfNecessary(uint32_t value) { resetHBAIfNecessary = value; }

uint32_t HBA_GetResetHBAIfNecessary() { return resetHBAIfNecessary; }
