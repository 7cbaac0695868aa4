// Discovery, refresh and clean-up of the adapter model.
#include "hba/discovery.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "core/core_utils.h"
#include "core/error_catalog.h"
#include "core/fixed_field.h"
#include "core/program_version.h"
#include "core/session_modes.h"
#include "core/startup_state.h"
#include "core/status_codes.h"
#include "core/trace.h"
#include "framework/menu_pause.h"
#include "hba/hba_param_table.h"
#include "hba/iutils.h"
#include "hba/port_content_hooks.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "hba/read_baseline.h"
#include "hba/save_reset.h"
#include "hba/structure_dumps.h"
#include "hba/version_checks.h"
#include "narl/narl.h"
#include "os/firmware_gates.h"
#include "xrm/xrm_families.h"

namespace {

// The four un-detect switches, one per bit of configuration code 1.
constexpr uint32_t kUndetectClasses[] = {
    XRM_UNDETECT_FIRST_GENERATION, XRM_UNDETECT_LATER, XRM_UNDETECT_LATER_73XX,
    XRM_UNDETECT_LATER_CONVERGED,
};

// Parameter row that becomes read-only on first-generation firmware older
// than 1.1.
constexpr const char kDelayedAckRow[] = "AFW_Delayed_Ack";

// Longest program folder handed to the library.
constexpr size_t kInstallDirMax = sizeof(XRMGT_INIT_PARAMS::InstallDirPath) - 1;

void checkpoint(uint32_t inst, const char *step) {
    APP_TRACE(TRACE_ENTRY, "HERE >>> inst=%d %s\n", static_cast<int>(inst), step);
}

// The link word of a port: HBA_LINK_WORD_UNKNOWN when it cannot be read or
// reads as 0.
void readLinkWord(hbaEntry_t *entry, uint32_t inst) {
    uint16_t word = 0;
    const XRMGT_STATUS rc = XRGetAutoNegFlowCntlLinkSpd(entry->device, &word);
    iutils_trace_call(inst, "XRGetAutoNegFlowCntlLinkSpd", rc);
    entry->portConfigParams.autoNegFlowCntlLinkSpd =
        (rc != XRMGT_NONE || word == 0) ? HBA_LINK_WORD_UNKNOWN : word;
    // The field now holds what was just read or the unknown value, so an earlier edit of the link
    // word is no longer pending.
    entry->portConfigParams.linkModified = 0;
    // The note depends on the return code alone: a word of 0 that was read without error counts as
    // a read record, although the field then holds HBA_LINK_WORD_UNKNOWN.
    if (rc == XRMGT_NONE) HBA_noteRecordRead(entry, PortRecord::Link);
}

// Reads the iSNS settings of a port that has iSNS: 0 or the library code.
XRMGT_STATUS fetchIsnsSettings(hbaEntry_t *entry) {
    // Set before each call because the library receives the record as it stands; in a freshly
    // zeroed block the version would otherwise be 0.
    entry->IFW->iSNSConfig.RecordVersion = 3;
    const XRMGT_STATUS rc = XRGet_iSNSDiscoveryConfig(entry->device, &entry->IFW->iSNSConfig);
    if (rc == XRMGT_NONE) HBA_noteRecordRead(entry, PortRecord::Isns);
    return rc;
}

// The same, with its trace lines.
XRMGT_STATUS readIsnsSettings(hbaEntry_t *entry, uint32_t inst) {
    // Refresh and HBA_getHbaIFW come through here. The discovery chain calls fetchIsnsSettings
    // instead, because its table row already names the call to trace and the lines would appear
    // twice.
    const XRMGT_STATUS rc = fetchIsnsSettings(entry);
    iutils_trace_call(inst, "XRGet_iSNSDiscoveryConfig", rc);
    checkpoint(inst, "XRGet_iSNSDiscoveryConfig");
    return rc;
}

// Boot-code settings: refused by old firmware, marked when the boot code is
// too old, DHCP settings where the boot code has them.
void readBootcode(hbaEntry_t *entry, uint32_t inst, bool clearModified) {
    BOOTCODEDATA &boot = entry->BootcodeInfo.BootcodeData;
    // This refusal returns before any library read, so only BootcodeValid changes and the rest of
    // the block keeps what it held.
    if (OSSFwDeniesBootcodeUpdate(entry->PortalInfo.FWVersion, entry->hbaModel) != 0) {
        boot.BootcodeValid = HBA_BOOTCODE_FW_TOO_OLD;
        return;
    }
    // Discovery asks for the clear, as its entry is new; HBA_RefreshByInst leaves the mark as it
    // stands.
    if (clearModified) entry->BootcodeInfo.modified = 0;
    const XRMGT_STATUS rc = XRGetBootcodeInfo(entry->device, &boot);
    iutils_trace_call(inst, "XRGetBootcodeInfo", rc);
    checkpoint(inst, "XRGetBootcodeInfo");
    // A BootcodeValid of 0 after a good read means there is nothing further to examine, so the
    // version test and the DHCP read are left out.
    if (rc != XRMGT_NONE || boot.BootcodeValid == 0) return;
    // The mark replaces the value that was read. That takes the port out of the range 1 to 3 which
    // hbaBootcode_IsEnabled_iSCSI accepts, and makes checkBootcodeSupport answer "not supported".
    if (OSSBootcodeFwTooOld(boot.MajorVer, boot.MinorVer, entry->hbaModel) != 0)
        boot.BootcodeValid = HBA_BOOTCODE_VERSION_TOO_OLD;
    if (hbaVersionCheck_BootcodeDhcpWithModel(entry->hbaModel, entry) == 0) {
        const XRMGT_STATUS dhcp = XRGetBootcodeDhcp(entry->device, &entry->BootcodeInfo.BootcodeDhcpData);
        iutils_trace_call(inst, "XRGetBootcodeDhcp", dhcp);
    }
}

// Frees an entry and everything it owns; its device is not touched.
void freeEntry(hbaEntry_t *entry) {
    if (entry == nullptr) return;
    if (entry->TgtTbl != nullptr) {
        // The blocks held by the slots go first; freeing the array before them would lose the
        // pointers to them.
        HBA_clearTgtTbl(entry->TgtTbl);
        std::free(entry->TgtTbl);
    }
    HBA_releaseChapRecords(entry->ChapTbl);
    // The hook runs while the entry can still be read, so it must stay ahead of the final free.
    // With no hook installed the step is left out.
    if (const HBA_PortListReleaser release = HBA_portListReleaser(); release != nullptr)
        release(entry);
    // A half-built entry may have either pointer still null, which free accepts, so an early
    // failure in the read chain needs no special path.
    std::free(entry->IFW);
    std::free(entry->hbaParms);
    std::free(entry);
}

// A handle of 0 means that nothing is open. OpenDevice::passTo and HBA_cleanup rely on this when
// they zero a handle to prevent a second close. A failed close is traced and otherwise ignored,
// and inst serves only that trace line.
void closeDevice(XRMGT_HANDLE device, uint32_t inst) {
    if (device == 0) return;
    const XRMGT_STATUS rc = XRCloseDeviceiSCSI(device);
    if (rc != XRMGT_NONE) {
        APP_TRACE(TRACE_ENTRY, "ERROR idx %u XRCloseDeviceiSCSI return code = 0x%x\n", inst, rc);
    }
}

bool anySlotFilled() {
    for (const hbaEntry_t *entry : HBA_hbaTable) {
        if (entry != nullptr) return true;
    }
    return false;
}

// Discovery fills the slots from 0 upwards without gaps, so after it this gives 0, or
// HBA_NO_INSTANCE when no port was kept.
uint32_t firstFilledSlot() {
    for (uint32_t slot = 0; slot < HBA_MAX_INSTANCES; ++slot) {
        if (HBA_hbaTable[slot] != nullptr) return slot;
    }
    return HBA_NO_INSTANCE;
}

// The per-port adjustments for the port that becomes current after a
// discovery.
void adjustForCurrentPort(const hbaEntry_t *entry) {
    if (OSSIsFirstGenFwBelow1_1(entry->PortalInfo.FWVersion, entry->hbaModel) != 0)
        hbaVersionCheck_markRowReadOnly(kDelayedAckRow);
    hbaVersionCheck_SetHBAParams(entry);
}

// Installed by the layer above; see HBA_setDiscoveryListener.
HBA_DiscoveryListener discoveryListener = nullptr;

// Result of reading one library instance.
enum class PortRead { Kept, Skipped, OutOfMemory, LibraryUnusable };

// Lives for one whole discovery and is passed to each readPort call. nextSlot counts kept ports,
// not library instances: when instance 1 of 0, 1 and 2 is skipped, instances 0 and 2 land in slots
// 0 and 1.
struct DiscoveryState {
    uint32_t nextSlot = 0;
    // Handed by address to linkToParentHBA for each stored port, so it has to outlast the single
    // port.
    int32_t adapterCounter = -1;
    // Tells that the driver features were asked for, not that the answer was good.
    bool featuresRead = false;
    // The status with which the library said it cannot work (PortRead::
    // LibraryUnusable), for the report.
    XRMGT_STATUS unusable = XRMGT_NONE;
};

// An open library device. It is closed when it goes out of scope, unless
// ownership has passed to the port entry that keeps it.
class OpenDevice {
public:
    OpenDevice(XRMGT_HANDLE handle, uint32_t inst) : handle_(handle), inst_(inst) {}
    ~OpenDevice() { closeDevice(handle_, inst_); }
    // A copy would close the same handle a second time, so ownership can move only through passTo.
    OpenDevice(const OpenDevice &) = delete;
    OpenDevice &operator=(const OpenDevice &) = delete;

    XRMGT_HANDLE handle() const { return handle_; }
    // Zeroing handle_ turns the destructor's close into a no-op. Without it the device would be
    // closed at the end of readPort while the stored entry still uses it.
    void passTo(hbaEntry_t &entry) {
        entry.device = handle_;
        handle_ = 0;
    }

private:
    XRMGT_HANDLE handle_;
    uint32_t inst_;
};

// A port entry under construction: freed with everything it owns unless it
// is stored in the port table.
struct EntryRelease {
    void operator()(hbaEntry_t *entry) const { freeEntry(entry); }
};
using OwnedEntry = std::unique_ptr<hbaEntry_t, EntryRelease>;

// The port's model is read once, by the first step that needs it.
enum class ModelState { NotRead, Known, Unknown };

// What the steps of one port's read share.
struct PortReading {
    // The library's instance number, used for calls and trace lines; the port's table slot is
    // chosen later and can be lower.
    uint32_t inst;
    // A borrowed copy: the OpenDevice in readPort remains the owner, so no step may close it.
    XRMGT_HANDLE device;
    hbaEntry_t &entry;
    DiscoveryState &state;
    ModelState model;
    // Records that reach the entry only when their read succeeds.
    char serial[XRM_FLASH_SERIAL_SIZE];
    CHIPINFO chip;
    XRMGT_DRIVER_PROPERTY driver;
    // The sense is inverted: 0 means that the ACB is supported.
    uint32_t acbNotSupported;
};

// What a failed step means for the port.
enum class StepFailure {
    KeepPort,      // nothing: the step degrades what it fills
    DropPort,      // the port is left out, unless the ignore switch keeps it
    ModelUnknown,  // the port is kept; its targets, CHAP and host files are not loaded
    OutOfMemory,   // discovery stops
};

// One step of a port's read.
struct PortStep {
    // The library call whose return code is traced after the read; nullptr
    // for a step that traces its own calls or makes none.
    const char *call;
    // Looked at only when call is set, so it has no effect in a row with nullptr.
    bool checkpoint;  // a "HERE >>>" line follows the return code
    StepFailure onFailure;
    bool (*applies)(const PortReading &);           // nullptr: always
    XRMGT_STATUS (*read)(PortReading &);            // XRMGT_NONE on success
    // Called before the result is judged, so it must cope with a failed read, either by testing rc
    // or by touching only data that is valid in both cases.
    void (*settle)(PortReading &, XRMGT_STATUS rc);  // nullptr: nothing; runs on any result
};

bool firstPortOfDiscovery(const PortReading &r) { return !r.state.featuresRead; }
bool hasIsns(const PortReading &r) { return HBA_isiSNSSupported(&r.entry) != 0; }
// False both when the un-detect test already knows the model and when its read failed, so one port
// never asks the library twice.
bool modelNotRead(const PortReading &r) { return r.model == ModelState::NotRead; }

XRMGT_STATUS readDriverFeatures(PortReading &r) {
    // Set before the call, so a failure is not tried again on the next port. Instances that do not
    // open or are un-detected never get this far, which makes this the first port to reach the
    // chain.
    r.state.featuresRead = true;
    return HBA_readVNXAPIFeatures(r.device);
}

XRMGT_STATUS allocateFirmwareImage(PortReading &r) {
    // Later steps go through IFW without testing it, so this row has to stay ahead of the image,
    // iSNS, IPv6 and ACB rows, and its failure ends the discovery.
    r.entry.IFW = static_cast<hbaIFW_t *>(hba::zeroAlloc(sizeof(hbaIFW_t)));
    if (r.entry.IFW == nullptr) return XRMGT_OUT_OF_MEMORY;
    return XRMGT_NONE;
}

XRMGT_STATUS readNode(PortReading &r) {
    return XRGetHbaDeviceNodePropertyiSCSI(r.device, &r.entry.NodeInfo);
}
void dumpNode(PortReading &r, XRMGT_STATUS) {
    dump_HBAISCSINODE(r.inst, TRACE_ENTRY, &r.entry.NodeInfo, nullptr);
}

XRMGT_STATUS readPortal(PortReading &r) {
    // The port number comes from the node record, so the node step must run first. After a failed
    // node read this call is still made, with whatever number the entry then holds.
    return XRGetHbaDevicePortalPropertyiSCSI(r.device, r.entry.NodeInfo.PortNumber,
                                             &r.entry.PortalInfo);
}

XRMGT_STATUS readSerial(PortReading &r) {
    return XRGetFlashSerialNum_V2(r.device, XRM_FLASH_SERIAL_SIZE, r.serial);
}
void storeSerial(PortReading &r, XRMGT_STATUS rc) {
    // SerialNum is part of the portal record read one step earlier. It is replaced only when the
    // flash serial was read, so a failure leaves the portal's own value in place.
    if (rc == XRMGT_NONE) {
        std::memset(r.entry.PortalInfo.SerialNum, 0, sizeof r.entry.PortalInfo.SerialNum);
        core::fixedFieldToText(r.entry.PortalInfo.SerialNum, HBA_SERIAL_SIZE, r.serial,
                               sizeof r.serial);
    }
    // The portal record is dumped here and not after its own read, so that the trace shows the
    // serial number finally kept.
    dump_HBAISCSIPORTAL(r.inst, TRACE_ENTRY, &r.entry.PortalInfo, nullptr);
}

XRMGT_STATUS readChip(PortReading &r) { return XRGetHbaDeviceChipPropertyiSCSI(r.device, &r.chip); }
void storeChip(PortReading &r, XRMGT_STATUS rc) {
    // The chip data is read into the shared scratch record first. If the read fails but the ignore
    // switch keeps the port, ChipInfo is still the zeroed block of the new entry and not a partly
    // filled one.
    if (rc != XRMGT_NONE) return;
    r.entry.ChipInfo = r.chip;
    dump_CHIPINFO(r.inst, TRACE_ENTRY, &r.entry.ChipInfo, nullptr);
}

XRMGT_STATUS readDriver(PortReading &r) {
    return XRGetHbaDeviceDriverPropertyiSCSI(r.device, &r.driver);
}
void storeDriver(PortReading &r, XRMGT_STATUS rc) {
    // Copied on success only, for the same reason as the chip record.
    if (rc == XRMGT_NONE) r.entry.driverProperty = r.driver;
}

XRMGT_STATUS readFirmwareImage(PortReading &r) {
    const XRMGT_STATUS rc = XRGetInitFW(r.device, &r.entry.IFW->IFW_image);
    // Noted only after a good read, so a failed one is never recorded as the image that was last
    // seen on the adapter.
    if (rc == XRMGT_NONE) HBA_noteRecordRead(&r.entry, PortRecord::Image);
    return rc;
}
void dumpFirmwareImage(PortReading &r, XRMGT_STATUS) {
    dump_FW(r.inst, TRACE_ENTRY, &r.entry.IFW->IFW_image, nullptr);
}

XRMGT_STATUS allocateAdapterParams(PortReading &r) {
    // storeProgramVersion writes into this block even when the parameter read failed, so the
    // allocation must succeed before the chain goes on.
    r.entry.hbaParms = static_cast<HBA_PARAMS *>(hba::zeroAlloc(sizeof(HBA_PARAMS)));
    if (r.entry.hbaParms == nullptr) return XRMGT_OUT_OF_MEMORY;
    return XRMGT_NONE;
}

XRMGT_STATUS readFlashImageVersions(PortReading &r) {
    std::memset(r.entry.flashImageVersions, 0, sizeof r.entry.flashImageVersions);
    return XRGetFlashImageVerV2(r.device, sizeof r.entry.flashImageVersions,
                                r.entry.flashImageVersions);
}
void terminateFlashImageVersions(PortReading &r, XRMGT_STATUS) {
    // The library is given the full size of the array, so a text that fills it could lack its end.
    // The last byte is forced to zero on any result.
    r.entry.flashImageVersions[sizeof r.entry.flashImageVersions - 1] = '\0';
}

XRMGT_STATUS readAdapterParams(PortReading &r) {
    const XRMGT_STATUS rc = HBA_getHBALevelParams(r.device, &r.entry.hbaParms->hbaParms);
    if (rc == XRMGT_NONE) HBA_noteRecordRead(&r.entry, PortRecord::AdapterLevel);
    return rc;
}
void storeProgramVersion(PortReading &r, XRMGT_STATUS) {
    // This text is the program's own version and not adapter data, so it is stored whether or not
    // the read succeeded. The source length is one less than the field, which leaves room for the
    // terminator.
    core::fixedFieldToText(r.entry.hbaParms->programVersion, HBA_PARAMS_VERSION_SIZE,
                           kProgramVersionText, HBA_PARAMS_VERSION_SIZE - 1);
    dump_HBA_PARAMS(r.inst, TRACE_ENTRY, r.entry.hbaParms, nullptr);
}

XRMGT_STATUS readIsns(PortReading &r) { return fetchIsnsSettings(&r.entry); }
void dumpIsns(PortReading &r, XRMGT_STATUS) {
    dump_XRM_ISNS_CONFIG(r.inst, TRACE_ENTRY, &r.entry.IFW->iSNSConfig, nullptr);
}

XRMGT_STATUS readModel(PortReading &r) { return XRGetHBAModel(r.device, &r.entry.hbaModel); }
void noteModel(PortReading &r, XRMGT_STATUS rc) {
    // Unknown differs from NotRead: it stops further attempts, and decideIPv6 treats it as a model
    // without IPv6.
    r.model = rc == XRMGT_NONE ? ModelState::Known : ModelState::Unknown;
}

// IPv6 follows the model (unknown: none) and switch 2.
XRMGT_STATUS decideIPv6(PortReading &r) {
    const bool capable = r.model == ModelState::Known &&
                         xrm::families::isIPv6GenerationModel(r.entry.hbaModel);
    r.entry.IPv6Supported = capable ? 1 : 0;
    // The switch overrides the model. The enable bit is cleared only in the image held in memory,
    // so this step must follow readFirmwareImage, which would bring the bit back; nothing is
    // written to the adapter here.
    if (hba_suppress_IPv6(&r.entry) != 0) {
        DEVICEINFOISCSI &device = r.entry.IFW->IFW_image.DeviceInfo;
        r.entry.IPv6Supported = 0;
        device.IPv6Options = static_cast<uint16_t>(device.IPv6Options & ~hbafw::IPV6O_ENABLE_IPV6);
    }
    return XRMGT_NONE;
}

XRMGT_STATUS readBootcodeSettings(PortReading &r) {
    readBootcode(&r.entry, r.inst, true);
    // readBootcode traces its own calls and returns no status, so the step reports success and
    // boot-code trouble never drops a port.
    return XRMGT_NONE;
}
void dumpBootcode(PortReading &r, XRMGT_STATUS) {
    dump_HBABOOTCODE(r.inst, TRACE_ENTRY, &r.entry.BootcodeInfo, nullptr);
}

XRMGT_STATUS readAcbSupport(PortReading &r) {
    // Starts as "not supported", so an output the library leaves untouched cannot be taken for
    // support.
    r.acbNotSupported = 1;
    return XRGetACBNotSupported(r.device, &r.acbNotSupported);
}
// Without the ACB the port has no IPv6 either.
void storeAcbSupport(PortReading &r, XRMGT_STATUS rc) {
    // Both the return code and the answer have to agree before the ACB counts as present.
    if (rc == XRMGT_NONE && r.acbNotSupported == 0) {
        r.entry.IFW->acbSupported = 1;
    } else {
        r.entry.IFW->acbSupported = 0;
        // Takes back what decideIPv6 may have granted, so this step has to come after it; in the
        // reverse order the model alone would decide.
        r.entry.IPv6Supported = 0;
    }
}

// The chain of reads that fills a port entry, in the order of the library
// calls.
constexpr PortStep kPortSteps[] = {
    {nullptr, false, StepFailure::KeepPort, firstPortOfDiscovery, readDriverFeatures, nullptr},
    {nullptr, false, StepFailure::OutOfMemory, nullptr, allocateFirmwareImage, nullptr},
    {"XRGetHbaDeviceNodePropertyiSCSI", true, StepFailure::DropPort, nullptr, readNode, dumpNode},
    {"XRGetHbaDevicePortalPropertyiSCSI", true, StepFailure::DropPort, nullptr, readPortal,
     nullptr},
    {"XRGetFlashSerialNum_V2", true, StepFailure::DropPort, nullptr, readSerial, storeSerial},
    {"XRGetHbaDeviceChipPropertyiSCSI", true, StepFailure::DropPort, nullptr, readChip, storeChip},
    {"XRGetHbaDeviceDriverPropertyiSCSI", true, StepFailure::DropPort, nullptr, readDriver,
     storeDriver},
    {"XRGetInitFW", true, StepFailure::DropPort, nullptr, readFirmwareImage, dumpFirmwareImage},
    {nullptr, false, StepFailure::OutOfMemory, nullptr, allocateAdapterParams, nullptr},
    {"XRGetFlashImageVerV2", false, StepFailure::KeepPort, nullptr, readFlashImageVersions,
     terminateFlashImageVersions},
    {"XRGetHBALevelParams", false, StepFailure::KeepPort, nullptr, readAdapterParams,
     storeProgramVersion},
    {"XRGet_iSNSDiscoveryConfig", true, StepFailure::KeepPort, hasIsns, readIsns, dumpIsns},
    {"XRGetHBAModel", true, StepFailure::ModelUnknown, modelNotRead, readModel, noteModel},
    {nullptr, false, StepFailure::KeepPort, nullptr, decideIPv6, nullptr},
    {nullptr, false, StepFailure::KeepPort, nullptr, readBootcodeSettings, dumpBootcode},
    {"XRGetACBNotSupported", false, StepFailure::KeepPort, nullptr, readAcbSupport,
     storeAcbSupport},
};

// The un-detect switches: true when the port's model is in the class of a
// switch that is on. The model is read for the first switch that is on; a
// model that cannot be read is in no class.
bool undetected(uint32_t inst, XRMGT_HANDLE device, uint32_t &model, ModelState &state) {
    for (uint32_t classBit : kUndetectClasses) {
        // With all switches off the model is not read here at all, and the later chain step reads
        // it.
        if (hba_undetectModelClass(classBit) == 0) continue;
        if (state == ModelState::NotRead) {
            const XRMGT_STATUS rc = XRGetHBAModel(device, &model);
            iutils_trace_call(inst, "XRGetHBAModel", rc);
            // model and state are references into readPort, so the result is reused by the other
            // switches and by the read chain. With two switches on, the library is still asked
            // only once.
            state = rc == XRMGT_NONE ? ModelState::Known : ModelState::Unknown;
        }
        // A model that could not be read would fail each remaining class in the same way, so the
        // loop ends here.
        if (state != ModelState::Known) return false;
        if (hba_isModelInUndetectClass(classBit, model) != 0) {
            APP_TRACE(TRACE_ENTRY, "inst %d Un-deteting detected loc_hbaModel=0x%x  \n",
                      static_cast<int>(inst), model);
            return true;
        }
    }
    return false;
}

// Puts a complete entry into the next slot and its adapter.
void storePort(OwnedEntry entry, OpenDevice &device, DiscoveryState &state) {
    // From here on the table owns the entry. No early return may be added between this line and
    // the table assignment, or the entry would be lost.
    hbaEntry_t *stored = entry.release();
    // The entry already holds this handle from readPort; what matters here is that the OpenDevice
    // gives it up.
    device.passTo(*stored);
    // The number is taken only for a port that is really kept, which is why skipped instances
    // leave no holes in the table.
    const uint32_t slot = state.nextSlot++;
    stored->tableInst = static_cast<int32_t>(slot);
    HBA_hbaTable[slot] = stored;
    const bool k7q = mevo_CoreIsK7QDeviceId(stored->hbaModel) != 0;
    core::fixedFieldToText(stored->modelName, HBA_MODEL_NAME_SIZE,
                           k7q ? stored->ChipInfo.BoardName : stored->ChipInfo.BoardType,
                           sizeof stored->ChipInfo.BoardName);
    // Only ports that stay in the table join an adapter, so no adapter ever
    // points at a port that was left out.
    linkToParentHBA(stored, &state.adapterCounter);
    HBA_noteResetProtection(stored);
    // Now that the port has its instance: the image read back against the
    // one its last save wrote.
    HBA_dumpIFWAgainstSnapshot(stored, TRACE_ENTRY);

    for (uint32_t i = 0; i < HBA_MAX_INSTANCES; ++i) {
        if (HBA_hbaTable[i] != nullptr) {
            APP_TRACE(TRACE_ENTRY, "HBA_hbaTable[%u]=%p\n", i, static_cast<void *>(HBA_hbaTable[i]));
        }
    }
}

// Reads one library instance in stages: open, un-detect test, the kPortSteps chain, then storage,
// targets and CHAP. On an early return the local owners clean up in reverse order of creation, so
// the entry is freed before its device is closed.
PortRead readPort(uint32_t inst, DiscoveryState &state) {
    HBA_enableLibraryTrace(static_cast<int32_t>(inst), static_cast<int32_t>(inst));

    XRMGT_HANDLE handle = 0;
    const XRMGT_STATUS openRc = XROpenDeviceiSCSI(inst, &handle);
    iutils_trace_call(inst, "XROpenDeviceiSCSI", openRc);
    // Nothing is open after a failed open: no further call with this instance.
    if (HBA_isLibraryUnusable(openRc)) {
        state.unusable = openRc;
        return PortRead::LibraryUnusable;
    }
    // An instance that does not open is no error for the discovery; the loop simply goes on to the
    // next number.
    if (openRc != XRMGT_NONE) return PortRead::Skipped;
    OpenDevice device(handle, inst);

    uint32_t model = 0;
    ModelState modelState = ModelState::NotRead;
    // Tested before the entry is allocated, so an un-detected port costs at most the open and one
    // model read.
    if (undetected(inst, device.handle(), model, modelState)) return PortRead::Skipped;

    OwnedEntry entry(static_cast<hbaEntry_t *>(hba::zeroAlloc(sizeof(hbaEntry_t))));
    if (!entry) {
        APP_TRACE(TRACE_ERROR, "\nUnable to allocate memory for size ret=0x%x\n",
                  static_cast<unsigned>(sizeof(hbaEntry_t)));
        return PortRead::OutOfMemory;
    }
    // The handle is now held twice, but until storePort only the OpenDevice closes it, because
    // freeEntry leaves the device alone.
    entry->device = device.handle();
    // The library's number is kept beside the table slot, since the two drift apart as soon as one
    // instance is skipped.
    entry->driverInst = static_cast<int32_t>(inst);
    if (modelState == ModelState::Known) entry->hbaModel = model;

    PortReading reading{inst, device.handle(), *entry, state, modelState, {}, {}, {}, 0};
    bool portError = false;
    // When the un-detect test failed to read the model, the chain leaves out its model step, so
    // that failure has to be carried over here.
    bool modelUnknown = modelState == ModelState::Unknown;
    // A failed step normally does not end the loop: later rows still run and fill what they can,
    // and the verdict on the port follows after the loop. Only lack of memory or an unusable
    // library returns at once.
    for (const PortStep &step : kPortSteps) {
        if (step.applies != nullptr && !step.applies(reading)) continue;
        const XRMGT_STATUS rc = step.read(reading);
        if (step.call != nullptr) {
            iutils_trace_call(inst, step.call, rc);
            if (step.checkpoint) checkpoint(inst, step.call);
        }
        // Comes before the success test, so the dumps and fallback values are produced for failed
        // reads too.
        if (step.settle != nullptr) step.settle(reading, rc);
        if (rc == XRMGT_NONE) continue;
        // Tested ahead of the row's own rule, so even a KeepPort row stops the whole discovery
        // when the library reports one of these codes. Ports stored earlier stay in the table.
        if (HBA_isLibraryUnusable(rc)) {
            state.unusable = rc;
            return PortRead::LibraryUnusable;
        }
        switch (step.onFailure) {
        case StepFailure::KeepPort:
            break;
        case StepFailure::DropPort:
            portError = true;
            break;
        case StepFailure::ModelUnknown:
            modelUnknown = true;
            break;
        case StepFailure::OutOfMemory:
            return PortRead::OutOfMemory;
        }
    }

    if (portError) {
        // The decision is taken once, after all the reads. With the ignore switch on, the port is
        // stored with whatever the successful steps filled in.
        if (HBA_ignore_xrm_non_zero_ret_codes() == 0) {
            APP_TRACE(TRACE_ENTRY, "inst %u skipped: a property read failed\n", inst);
            // nextSlot has not moved, so the next kept port takes the slot this one would have
            // had.
            return PortRead::Skipped;
        }
        APP_TRACE(TRACE_ENTRY,
                  "overriding ret code to XRMGT_NONE based on the configuration flag in "
                  "tavex.cfg file\n");
    }

    // Must be read before storePort, which advances nextSlot: with nextSlot 2 the port goes into
    // slot 2 and the counter becomes 3. The loaders below need the table slot, not the library
    // instance.
    const uint32_t slot = state.nextSlot;
    // The loaders are given only a slot number, so the port has to be in the table before either
    // is called.
    storePort(std::move(entry), device, state);
    if (modelUnknown) {
        APP_TRACE(TRACE_ENTRY, "inst %u model unknown: targets, CHAP and host files not loaded\n",
                  inst);
    } else if (const HBA_TargetLoader loadTargets = HBA_targetLoader(); loadTargets != nullptr) {
        // The port's targets; the result is not checked.
        const uint32_t loaded = loadTargets(slot, 'r');
        APP_TRACE(TRACE_ENTRY, "inst %u HBA_LoadDDBs return code = 0x%x\n", inst, loaded);
    }
    if (!modelUnknown) {
        if (const HBA_ChapLoader loadChap = HBA_chapLoader(); loadChap != nullptr) {
            // The port's CHAP table; the result is not checked.
            const uint32_t loaded = loadChap(slot);
            APP_TRACE(TRACE_ENTRY, "inst %u hbaChap_LoadTbl return code = 0x%x\n", inst, loaded);
        }
    }
    return PortRead::Kept;
}

}  // namespace

// These two codes concern the library as a whole rather than one port, so callers stop instead of
// moving on to the next instance.
bool HBA_isLibraryUnusable(XRMGT_STATUS rc) {
    return rc == XRMGT_PERSISTENT_STORAGE_ERROR || rc == XRMGT_INVALID_REGISTRY_SETTING;
}

// The library's own text goes to the trace, because the returned status is the same for both
// codes.
uint32_t HBA_reportLibraryUnusable(XRMGT_STATUS rc) {
    APP_TRACE(TRACE_ERROR, "%s\n", XRGetErrorStringiSCSI(rc));
    return NARL_STATUS_CORE_ERR_XRMFAIL;
}

uint32_t HBA_initFeatures() {
    XRMGT_INIT_PARAMS params{};
    // At most kInstallDirMax characters are taken, one less than the array, so the folder text
    // still ends with a zero when it is cut.
    core::fixedFieldToText(params.InstallDirPath, kInstallDirMax + 1, get_tavex_path(),
                           kInstallDirMax);
    const XRMGT_STATUS rc = XRIXRMAPIInit(&params);
    APP_TRACE(TRACE_ENTRY, "XRIXRMAPIInit return code = 0x%x\n", rc);
    // Only an unusable library stops here. After other failures the discovery goes on, and each
    // instance then shows through its own open call whether it can be read.
    if (HBA_isLibraryUnusable(rc)) return HBA_reportLibraryUnusable(rc);
    if (hba_get_xrm_init_flag() != 0) {
        XRMGT_API_FEATURES features{};
        features.bitmask1 = hba_get_ixrmapi_bit_mask_1();
        features.bitmask2 = hba_get_ixrmapi_bit_mask_2();
        // The result is only traced: a refused feature mask does not prevent the ports from being
        // read.
        const XRMGT_STATUS frc = XRISetAPIFeatures(&features);
        APP_TRACE(TRACE_ENTRY,
                  "XRISetAPIFeatures(bitmask1=0x%08x, bitmask2=0x%08x) return code = 0x%x\n",
                  features.bitmask1, features.bitmask2, frc);
    } else {
        APP_TRACE(TRACE_ENTRY, "XRISetAPIFeatures will NOT be called \n");
    }
    return NARL_STATUS_SUCCESS;
}

// There is one listener at a time; a new one replaces the old, and nullptr turns the call off. It
// also runs after a discovery that failed part of the way.
void HBA_setDiscoveryListener(HBA_DiscoveryListener listener) { discoveryListener = listener; }

// Builds the port model from nothing. When an instance fails badly the loop stops, but the ports
// found before it stay, and the current port, the listener and the display are still brought up to
// date for them before the status is returned.
uint32_t HBA_initHBATable() {
    APP_TRACE_ENTERING();
    // A model left from an earlier discovery is released first, so that no
    // entry or open device is lost.
    if (anySlotFilled()) HBA_cleanHBATable();
    std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
    std::memset(HBA_parentTable, 0, sizeof HBA_parentTable);
    HBA_setVNXAPIFeatures(nullptr);
    APP_TRACE(TRACE_RESULT, "Loading iSCSI Data ...\n");
    uint32_t status = HBA_initFeatures();

    DiscoveryState state;
    // Ends on the first hard failure, after the last library instance, or when the table is full.
    // inst moves on each pass, while nextSlot moves only when a port is kept.
    for (uint32_t inst = 0; status == NARL_STATUS_SUCCESS && inst < XRM_MAX_INSTANCES &&
                            state.nextSlot < HBA_MAX_INSTANCES;
         ++inst) {
        switch (readPort(inst, state)) {
        case PortRead::Kept:
        case PortRead::Skipped: break;
        case PortRead::OutOfMemory: status = NARL_STATUS_CORE_ERR_MEMFAIL; break;
        case PortRead::LibraryUnusable: status = HBA_reportLibraryUnusable(state.unusable); break;
        }
    }

    // The ports are new: nothing entered or loaded for a port of the earlier
    // model may be applied to one of them. The current port is set directly;
    // the Basic group is reloaded below, once the parameter table has been
    // adapted to the new current port.
    HBA_releasePortParamValues();
    currentHBAInstance = HBA_NO_INSTANCE;
    currentHBAInstance = firstFilledSlot();
    // The table may be empty, so the current port can be missing; the parameter table is then left
    // as it is.
    if (const hbaEntry_t *current = HBA_getCurrentHBA(); current != nullptr)
        adjustForCurrentPort(current);
    // Called after the current port is chosen, so the listener can already rely on it.
    if (discoveryListener != nullptr) discoveryListener();
    HBA_SetPortInfoDisplay(0);
    if (paramIsInteractiveMode() != 0) {
        const uint32_t reloaded = update_HBAParam_By_Grp(HBA_GRP_BASIC);
        APP_TRACE(TRACE_ENTRY, "update_HBAParam_By_Grp(0x%x) return code = 0x%x\n",
                  HBA_GRP_BASIC, reloaded);
    }
    // Held back until here, so that a partial model is still usable; only the list of loaded ports
    // below is left out after a failure.
    if (status != NARL_STATUS_SUCCESS) return status;

    for (uint32_t slot = 0; slot < HBA_MAX_INSTANCES; ++slot) {
        const hbaEntry_t *entry = HBA_hbaTable[slot];
        if (entry == nullptr) continue;
        // Slots, adapters and physical ports count from 0 inside the program and from 1 in the
        // printed line, so slot 0 is shown as instance 1.
        APP_TRACE(TRACE_RESULT, "Loading iSCSI Instance: %d HBA: %d Physical Port: %d (%s, %s) ...\n",
                  static_cast<int>(slot + 1), static_cast<int>(entry->hbaNumber + 1),
                  entry->NodeInfo.PhysicalPortNumber + 1, entry->modelName,
                  mevo_CoreMacToStr(entry->PortalInfo.MacAddr));
    }
    return NARL_STATUS_SUCCESS;
}

uint32_t HBA_Refresh() {
    APP_TRACE_ENTERING();
    // Kept as a slot number because the clean-up frees the entries, and a pointer to the current
    // one would no longer be valid.
    const uint32_t remembered = HBA_getCurrentInstance();
    HBA_cleanHBATable();
    uint32_t status = HBA_initHBATable();
    if (HBA_getHBAByInst(remembered) != nullptr) {
        HBA_setCurrentInstance(remembered);
        APP_TRACE(TRACE_ENTRY, "Refreshing HBA data...\n");
        // HBA_initHBATable adapted the parameter table to the first port it found, so this has to
        // be repeated for the port that is current again.
        hbaVersionCheck_SetHBAParams(HBA_getHBAByInst(remembered));
        APP_TRACE(TRACE_ENTRY, "Done.\n");
    } else if (status == NARL_STATUS_SUCCESS && !anySlotFilled()) {
        APP_TRACE(TRACE_WARNING, "No HBAs Detected in system\n\n");
        // Set only after a discovery without error, so a failure keeps its own code and is not
        // reported as an empty system.
        status = NARL_STATUS_CORE_ERR_NO_HBAS;
    }
    // Otherwise the first port found stays current.
    if (checkPause() == NARL_STATUS_SUCCESS) menuPause(nullptr);
    return status;
}

// Rereads one port in place: the entry, its slot and its open device stay, unlike in HBA_Refresh.
// The adapter records are read first, and targets and CHAP are loaded only when all the reads that
// note checks succeeded.
uint32_t HBA_RefreshByInst(uint32_t inst) {
    APP_TRACE_ENTERING();
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (entry->IFW == nullptr) {
        entry->IFW = static_cast<hbaIFW_t *>(hba::zeroAlloc(sizeof(hbaIFW_t)));
        if (entry->IFW == nullptr) return NARL_STATUS_CORE_ERR_MEMFAIL;
    }
    if (entry->hbaParms == nullptr) {
        entry->hbaParms = static_cast<HBA_PARAMS *>(hba::zeroAlloc(sizeof(HBA_PARAMS)));
        if (entry->hbaParms == nullptr) return NARL_STATUS_CORE_ERR_MEMFAIL;
    }

    XRMGT_STATUS failed = XRMGT_NONE;
    // Keeps the first failure and lets the remaining reads run. If the portal read fails and the
    // image read fails after it, the text reported is that of the portal read.
    auto note = [&failed](XRMGT_STATUS rc) {
        if (rc != XRMGT_NONE && failed == XRMGT_NONE) failed = rc;
    };
    const XRMGT_HANDLE handle = entry->device;

    XRMGT_STATUS rc = XRGetHbaDeviceNodePropertyiSCSI(handle, &entry->NodeInfo);
    iutils_trace_call(inst, "XRGetHbaDeviceNodePropertyiSCSI", rc);
    note(rc);
    // Uses the port number from the node record read just above, so the two calls cannot change
    // places.
    rc = XRGetHbaDevicePortalPropertyiSCSI(handle, entry->NodeInfo.PortNumber, &entry->PortalInfo);
    iutils_trace_call(inst, "XRGetHbaDevicePortalPropertyiSCSI", rc);
    note(rc);
    // A failure here is not passed to note, because the link word has a value of its own for
    // "unknown"; it therefore never fails the refresh.
    readLinkWord(entry, inst);
    entry->portConfigParams.taskMgmtTimeOutModified = 0;

    rc = XRGetInitFW(handle, &entry->IFW->IFW_image);
    iutils_trace_call(inst, "XRGetInitFW", rc);
    note(rc);
    if (rc == XRMGT_NONE) HBA_noteRecordRead(entry, PortRecord::Image);
    entry->IFW->modified = HBAFW_UNCHANGED;
    rc = HBA_getHBALevelParams(handle, &entry->hbaParms->hbaParms);
    iutils_trace_call(inst, "XRGetHBALevelParams", rc);
    note(rc);
    if (rc == XRMGT_NONE) HBA_noteRecordRead(entry, PortRecord::AdapterLevel);
    entry->hbaParms->modified = 0;

    if (HBA_isiSNSSupported(entry) != 0) {
        note(readIsnsSettings(entry, inst));
        entry->IFW->isnsModified = 0;
    }
    // The boot-code reads are traced inside and do not count as a failure of the refresh.
    readBootcode(entry, inst, false);

    // Judged before the loaders run, so the targets and CHAP table in memory are not reloaded
    // after a failed adapter read.
    if (failed != XRMGT_NONE) {
        APP_TRACE(TRACE_ERROR, "Error Read FW settings from HBA instance %u\n", inst);
        mevo_CoreSetErrorText(XRGetErrorStringiSCSI(failed));
        return NARL_STATUS_INTERNAL_XRM_TEXT;
    }
    if (const HBA_TargetLoader loadTargets = HBA_targetLoader(); loadTargets != nullptr) {
        // Unlike in discovery, the result decides the outcome here, and a failed target load also
        // prevents the CHAP load.
        const uint32_t loaded = loadTargets(inst, 'r');
        if (loaded != NARL_STATUS_SUCCESS) {
            APP_TRACE(TRACE_ERROR, "Error Read Targets from HBA instance %u\n", inst);
            // A library code has the library's text; the engine's own codes
            // (no memory, target loading suppressed) are the catalog's.
            if (loaded > static_cast<uint32_t>(CORE_ERR_CATALOG_LAST))
                mevo_CoreSetErrorText(XRGetErrorStringiSCSI(loaded));
            return NARL_STATUS_INTERNAL_XRM_TEXT;
        }
    }
    if (const HBA_ChapLoader loadChap = HBA_chapLoader(); loadChap != nullptr) {
        // A table in the old layout is loaded all the same.
        const uint32_t loaded = loadChap(inst);
        if (loaded != NARL_STATUS_SUCCESS && loaded != XRMGT_CHAP_NOT_UPDATED) {
            APP_TRACE(TRACE_ERROR, "Error Read CHAP Information from HBA instance %u\n", inst);
            if (loaded > static_cast<uint32_t>(CORE_ERR_CATALOG_LAST))
                mevo_CoreSetErrorText(XRGetErrorStringiSCSI(loaded));
            return NARL_STATUS_INTERNAL_XRM_TEXT;
        }
    }
    return NARL_STATUS_SUCCESS;
}

// Frees the model and closes the devices, leaving both tables empty. Pointers to entries taken
// earlier are invalid afterwards, so callers have to look the ports up again.
void HBA_cleanHBATable() {
    for (uint32_t slot = 0; slot < HBA_MAX_INSTANCES; ++slot) {
        hbaEntry_t *entry = HBA_hbaTable[slot];
        if (entry == nullptr) continue;
        APP_TRACE(TRACE_ENTRY, "cleaning HBA_hbaTable[%u] ...\n", slot);
        // Copied out first, because freeEntry releases the memory that holds the handle but does
        // not close it.
        const XRMGT_HANDLE device = entry->device;
        freeEntry(entry);
        closeDevice(device, slot);
        HBA_hbaTable[slot] = nullptr;
    }
    // The adapters pointed at the entries just freed.
    std::memset(HBA_parentTable, 0, sizeof HBA_parentTable);
}

// Closes the devices but keeps the entries readable. Zeroing each handle lets this run twice, or
// be followed by HBA_cleanHBATable, without closing a device again.
void HBA_cleanup() {
    for (uint32_t slot = 0; slot < HBA_MAX_INSTANCES; ++slot) {
        hbaEntry_t *entry = HBA_hbaTable[slot];
        if (entry == nullptr || entry->device == 0) continue;
        closeDevice(entry->device, slot);
        entry->device = 0;
    }
}

void HBA_releaseChapRecords(HBACHAPTBL &table) {
    // record is a reference to the table's own pointer, so the null below lands in the table. A
    // second release then frees nothing.
    for (HBACHAPENTRY *&record : table.ct) {
        std::free(record);
        record = nullptr;
    }
    table.modified = 0;
    table.entries = 0;
}

// Empties the slots but leaves the array itself to its owner, so the table can be filled again;
// freeEntry frees the array afterwards.
void HBA_clearTgtTbl(HBATgtEntry *tgtTbl) {
    if (tgtTbl == nullptr) return;
    for (uint32_t i = 0; i < HBA_MAX_TARGETS; ++i) {
        HBATgtEntry &slot = tgtTbl[i];
        // A slot counts as used only while dev is set.
        if (slot.dev == nullptr) continue;
        std::free(slot.dev);
        std::free(slot.CurrentIPInfo);
        std::free(slot.LunTbl);
        // Returns the whole slot to the empty state, so neither a freed pointer nor an old value
        // remains for the next target.
        std::memset(&slot, 0, sizeof slot);
    }
}

// Rereads the firmware image and, where supported, the iSNS settings on each call, but reads the
// adapter parameters only when the port has no block for them yet.
uint32_t HBA_getHbaIFW(uint32_t inst) {
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (entry->IFW == nullptr) {
        entry->IFW = static_cast<hbaIFW_t *>(hba::zeroAlloc(sizeof(hbaIFW_t)));
        if (entry->IFW == nullptr) return NARL_STATUS_CORE_ERR_MEMFAIL;
    }
    XRMGT_STATUS rc = XRGetInitFW(entry->device, &entry->IFW->IFW_image);
    iutils_trace_call(inst, "XRGetInitFW", rc);
    if (rc == XRMGT_NONE) HBA_noteRecordRead(entry, PortRecord::Image);
    // iSNS is tried only after a good image read. Its result goes into the same rc, so the single
    // test below covers both calls.
    if (rc == XRMGT_NONE && HBA_isiSNSSupported(entry) != 0) rc = readIsnsSettings(entry, inst);
    if (rc != XRMGT_NONE) return NARL_STATUS_CORE_ERR_XRMFAIL;
    if (entry->hbaParms == nullptr) {
        entry->hbaParms = static_cast<HBA_PARAMS *>(hba::zeroAlloc(sizeof(HBA_PARAMS)));
        if (entry->hbaParms == nullptr) return NARL_STATUS_CORE_ERR_MEMFAIL;
        rc = HBA_getHBALevelParams(entry->device, &entry->hbaParms->hbaParms);
        iutils_trace_call(inst, "XRGetHBALevelParams", rc);
        if (rc != XRMGT_NONE) return NARL_STATUS_CORE_ERR_XRMFAIL;
        HBA_noteRecordRead(entry, PortRecord::AdapterLevel);
    }
    return NARL_STATUS_SUCCESS;
}

XRMGT_STATUS HBA_getHBALevelParams(XRMGT_HANDLE handle, HBALEVELPARAMS *params) {
    const XRMGT_STATUS rc = XRGetHBALevelParams(handle, params);
    // Hardware without these parameters is not a failure, so callers such as the refresh do not
    // report an error for it.
    return rc == XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL ? XRMGT_NONE : rc;
}

int HBA_hasAdapterLevelParams(uint32_t inst) {
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return 0;
    HBALEVELPARAMS params{};
    // Calls the library directly, because the wrapper above turns the very code needed here into
    // success.
    const XRMGT_STATUS rc = XRGetHBALevelParams(entry->device, &params);
    iutils_trace_call(inst, "XRGetHBALevelParams", rc);
    // Only the explicit "not supported" code proves that the parameters are absent; another
    // failure still answers 1.
    return rc == XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL ? 0 : 1;
}

// Needs only an open handle, so it can be asked for a device that has no port entry. A model that
// cannot be read answers 0, the same choice that decideIPv6 makes.
int isBoardIPv6SupportedForDevice(XRMGT_HANDLE handle, uint32_t inst) {
    uint32_t model = 0;
    const XRMGT_STATUS rc = XRGetHBAModel(handle, &model);
    iutils_trace_call(inst, "XRGetHBAModel", rc);
    if (rc != XRMGT_NONE) return 0;
    return xrm::families::isIPv6GenerationModel(model) ? 1 : 0;
}

XRMGT_STATUS HBA_readVNXAPIFeatures(XRMGT_HANDLE device) {
    XRMGT_DRIVER_API_FEATURES features{};
    const XRMGT_STATUS rc = XRVNXGetAPIFeatures(device, &features);
    APP_TRACE(TRACE_ENTRY,
              "XRVNXGetAPIFeatures return code = 0x%x active=0x%x supported1=0x%x\n", rc,
              features.DriverFeatureMaskActive, features.DriverSupported1);
    // After a failed call the features are passed on as zeros, so no partly filled answer is used
    // and the features published before are replaced in any case.
    if (rc != XRMGT_NONE) std::memset(&features, 0, sizeof features);
    HBA_setVNXAPIFeatures(&features);
    return rc;
}

// Tries up to eight session IDs for deviceEntry and leaves the first that clashes with no other
// target in place. The entry is changed directly, and the port's target table must be loaded.
uint32_t HBA_makeUniqueISID(const hbaEntry_t *entry, DEVICEENTRYISCSI *deviceEntry) {
    if (entry == nullptr || deviceEntry == nullptr || entry->TgtTbl == nullptr)
        return NARL_STATUS_CORE_ERR_INV;
    constexpr size_t kQualifierByte = 3;  // byte 9 of the entry
    constexpr uint8_t kKeptBits = 0x1F;
    uint8_t *isid = deviceEntry->InitiatorSessID;
    // The low five bits are kept and the top three count from 0 to 7. A byte of 0x25 keeps 0x05
    // and is tried as 0x05, 0x25, 0x45 and so on up to 0xE5.
    const uint8_t kept = static_cast<uint8_t>(isid[kQualifierByte] & kKeptBits);
    const size_t nameSize = sizeof deviceEntry->EntryInfo.iSCSIName;
    // Counting starts at 0 and not at the current value, so an ID that was already unique can
    // still change: 0x25 becomes 0x05 when that is free.
    for (uint8_t qualifier = 0; qualifier < 8; ++qualifier) {
        isid[kQualifierByte] = static_cast<uint8_t>(kept | (qualifier << 5));
        bool collides = false;
        for (uint32_t i = 0; i < HBA_MAX_TARGETS && !collides; ++i) {
            const DEVICEENTRYISCSI *other = entry->TgtTbl[i].dev;
            // An entry with the same TargetID is passed over as well as the same pointer, so a
            // working copy of a target does not clash with its original in the table.
            if (other == nullptr || other == deviceEntry || other->TargetID == deviceEntry->TargetID)
                continue;
            // Only the same name together with the same full ID is a clash; two different targets
            // may share one session ID.
            collides = strncmp(other->EntryInfo.iSCSIName, deviceEntry->EntryInfo.iSCSIName,
                               nameSize) == 0 &&
                       std::memcmp(other->InitiatorSessID, isid, sizeof deviceEntry->InitiatorSessID) == 0;
        }
        if (!collides) return NARL_STATUS_SUCCESS;
    }
    // All eight values were taken. The byte keeps the last one tried, so 0x25 on entry ends as
    // 0xE5.
    return NARL_STATUS_CORE_ERR_NOSPACE;
}

// ---- iSNS-discovered targets ---------------------------------------------------

namespace {

// Target slots that an iSNS record is compared with: every slot on the K7Q
// family, the persistent ones on other adapters.
constexpr uint32_t kPersistentTargets = 64;

// While no finder is installed, HBA_isnsTgtToDDBEntry acts as if the table were full.
HBA_TargetSlotFinder targetSlotFinder = nullptr;

uint32_t comparedTargetSlots(const hbaEntry_t *entry) {
    return mevo_CoreIsK7QDeviceId(entry->hbaModel) != 0 ? HBA_MAX_TARGETS : kPersistentTargets;
}

bool sameAddress(const XRMGT_IP_ADDR &a, const XRMGT_IP_ADDR &b) {
    // For two IPv4 addresses only the first 4 bytes count, so leftovers in the other 12 cannot
    // make equal addresses differ. In all other pairs the full 16 bytes are compared.
    const size_t bytes = (a.Type == XRMGT_IPV4_TYPE && b.Type == XRMGT_IPV4_TYPE) ? 4 : 16;
    return std::memcmp(a.IPAddress, b.IPAddress, bytes) == 0;
}

}  // namespace

// Compares by name first and then by address. A port without a target table has nothing to clash
// with, so the record counts as new.
uint32_t HBA_isnsCheckDup(const hbaEntry_t *entry, const ISNSTARGETENTRY *record) {
    if (entry == nullptr || record == nullptr) return NARL_STATUS_CORE_ERR_INV;
    if (entry->TgtTbl == nullptr) return HBA_ISNS_NEW;
    uint32_t result = HBA_ISNS_NEW;
    const uint32_t slots = comparedTargetSlots(entry);
    for (uint32_t i = 0; i < slots; ++i) {
        const DEVICEENTRYISCSI *dev = entry->TgtTbl[i].dev;
        if (dev == nullptr) continue;
        if (strncmp(dev->EntryInfo.iSCSIName, record->iSCSIName, sizeof record->iSCSIName) != 0)
            continue;
        // Only a provisional answer, because the same target can fill several slots. If slots 3
        // and 9 both carry the name and only 9 has the address, the scan must reach 9 to report a
        // duplicate.
        result = HBA_ISNS_OTHER_PORTAL;
        if (sameAddress(dev->EntryInfo.IPAddr, record->IPAddr)) return HBA_ISNS_DUPLICATE;
    }
    return result;
}

void HBA_setTargetSlotFinder(HBA_TargetSlotFinder finder) { targetSlotFinder = finder; }

// Builds a target entry in three steps: library defaults, a free slot, then the values of the
// record. Until it is placed in the table the entry belongs to this function, so each failure path
// frees it, and *slot is written only on success.
uint32_t HBA_isnsTgtToDDBEntry(hbaEntry_t *entry, XRMGT_HANDLE handle,
                               const ISNSTARGETENTRY *record, uint32_t inst, int32_t *slot) {
    if (entry == nullptr || entry->TgtTbl == nullptr || record == nullptr || slot == nullptr)
        return NARL_STATUS_CORE_ERR_INV;
    auto *dev = static_cast<DEVICEENTRYISCSI *>(hba::zeroAlloc(sizeof(DEVICEENTRYISCSI)));
    if (dev == nullptr) {
        APP_TRACE(TRACE_ERROR, "\nUnable to allocate memory for size ret=0x%x\n",
                  static_cast<unsigned>(sizeof(DEVICEENTRYISCSI)));
        return NARL_STATUS_CORE_ERR_MEMFAIL;
    }
    // Each address type other than IPv4 is handled as IPv6, both for the defaults requested and
    // for the option bit set below.
    const bool ipv6 = record->IPAddr.Type != XRMGT_IPV4_TYPE;
    const XRMGT_STATUS rc = XRGetDefaultDDBEntry(handle, dev, ipv6 ? 1 : 0);
    iutils_trace_call(inst, "XRGetDefaultDDBEntry", rc);
    if (rc != XRMGT_NONE) {
        mevo_CoreSetErrorText(XRGetErrorStringiSCSI(rc));
        std::free(dev);
        return NARL_STATUS_INTERNAL_XRM_TEXT;
    }
    if (ipv6) dev->Options = static_cast<uint16_t>(dev->Options | XRM_DDB_OPT_IPV6);

    const int32_t found =
        targetSlotFinder != nullptr ? targetSlotFinder(entry->TgtTbl, 1, entry) : -1;
    // The finder's answer is checked before use, and the range tests must come first because the
    // last test indexes the table. An occupied slot is refused, as storing there would lose the
    // entry it holds.
    if (found < 0 || static_cast<uint32_t>(found) >= HBA_MAX_TARGETS ||
        entry->TgtTbl[found].dev != nullptr) {
        APP_TRACE(TRACE_ENTRY, "inst %u no free target slot for iSNS target \"%s\"\n", inst,
                  core::fixedFieldText(record->iSCSIName).text);
        std::free(dev);
        return NARL_STATUS_CORE_ERR_NOSPACE;
    }

    // The slot index doubles as the target's ID.
    dev->TargetID = static_cast<uint32_t>(found);
    dev->DeviceState = HBA_DDB_STATE_NOT_SAVED;
    dev->DDBLink = HBA_DDB_LINK_DISCOVERED;
    // The shorter of the two limits is used, so the copy neither reads past the record's field nor
    // exceeds the longest name an entry may have.
    core::textToFixedField(dev->EntryInfo.iSCSIName, sizeof dev->EntryInfo.iSCSIName,
                           record->iSCSIName, std::min(sizeof record->iSCSIName, HBA_DDB_NAME_MAX));
    // One byte less than the field is offered, so a long alias is cut and still leaves room for an
    // end mark.
    core::textToFixedField(dev->EntryInfo.Alias, sizeof dev->EntryInfo.Alias, record->Alias,
                           std::min(sizeof record->Alias, sizeof dev->EntryInfo.Alias - 1));
    dev->EntryInfo.IPAddr = record->IPAddr;
    dev->DeviceInfo.portNumber = record->PortNumber;
    // Without the valid bit the group number in the record means nothing, and the value from the
    // library's default entry stays.
    if ((record->PortalGroup & XRM_ISNS_TPGT_VALID) != 0)
        dev->TargetPortalGroupID = static_cast<uint16_t>(record->PortalGroup & XRM_ISNS_TPGT_MASK);

    // Ownership passes to the table here, and HBA_clearTgtTbl frees the entry later.
    entry->TgtTbl[found].dev = dev;
    *slot = found;
    APP_TRACE(TRACE_ENTRY, "inst %u iSNS target \"%s\" placed in slot %d\n", inst,
              dev->EntryInfo.iSCSIName, found);
    dump_DEVICEENTRYISCSI(inst, TRACE_ENTRY, dev, dev->TargetID, nullptr);
    return NARL_STATUS_SUCCESS;
}
