// The 7300 chip's legacy default settings and crash record (see the header).
#include "settings/legacy_defaults_and_crash_record.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "core/trace.h"
#include "framework/menu_engine.h"
#include "framework/menu_pause.h"
#include "framework/option_rows.h"
#include "framework/param_table.h"
#include "hba/initfw_image.h"
#include "hba/port_table.h"
#include "hba/save_reset.h"
#include "narl/narl.h"
#include "xrm/xrm.h"

// Each row comes from the member itself: the text from its spelling, the place from offsetof and
// the width from sizeof. A change to the layout of INITFW therefore moves the rows with it, and no
// offset is kept by hand.
#define LEGACY_FIELD(member) {#member, offsetof(INITFW, member), sizeof(INITFW::member)}

// This list alone decides what the restore overwrites: a member without a row keeps the port's
// pending value, and a new row makes the restore discard what the user had set there. An array
// member is copied whole, since its size is that of the whole member. The header's extern
// declaration gives this const array external linkage; without it the array would be private to
// this source.
const HBA_LegacyDefaultField HBA_LEGACY_DEFAULT_FIELDS[] = {
    LEGACY_FIELD(Reserved1),
    LEGACY_FIELD(Version),
    LEGACY_FIELD(ACBVersion),
    LEGACY_FIELD(FWOptions),
    LEGACY_FIELD(addFWOptions),
    LEGACY_FIELD(wakeupThreshold),
    LEGACY_FIELD(EthernetMTU),
    LEGACY_FIELD(ZIO),
    LEGACY_FIELD(DeviceInfo.deviceType),
    LEGACY_FIELD(DeviceInfo.exeThrottle),
    LEGACY_FIELD(DeviceInfo.TCPTxWindowScaleFactor),
    LEGACY_FIELD(DeviceInfo.TCPRxWindowScaleFactor),
    LEGACY_FIELD(DeviceInfo.iSCSIOptions),
    LEGACY_FIELD(DeviceInfo.TCPOptions),
    LEGACY_FIELD(DeviceInfo.IPOptions),
    LEGACY_FIELD(DeviceInfo.MaxRxDataSegmentLen),
    LEGACY_FIELD(DeviceInfo.firstBurstSize),
    LEGACY_FIELD(DeviceInfo.DefaultTime2Wait),
    LEGACY_FIELD(DeviceInfo.DefaultTime2Retain),
    LEGACY_FIELD(DeviceInfo.maxOutstandingR2T),
    LEGACY_FIELD(DeviceInfo.keepAliveTimeout),
    LEGACY_FIELD(DeviceInfo.portNumber),
    LEGACY_FIELD(DeviceInfo.maxBurstSize),
    LEGACY_FIELD(DeviceInfo.taskMngmntTimeout),
    LEGACY_FIELD(TCPWindowScaleFactor),
};
// The count has to be computed here, because the header declares the array without a bound and
// sizeof needs the complete type.
const size_t HBA_LEGACY_DEFAULT_FIELD_COUNT =
    sizeof HBA_LEGACY_DEFAULT_FIELDS / sizeof HBA_LEGACY_DEFAULT_FIELDS[0];

#undef LEGACY_FIELD

namespace {

// ---- Legacy defaults ------------------------------------------------------------------

void copyLegacyFields(const INITFW &defaults, INITFW &image) {
    // The offsets count bytes, so both images are viewed as bytes. Both are INITFW objects, so one
    // offset is right for source and target alike; memcpy also needs them to be two separate
    // objects.
    const auto *from = reinterpret_cast<const unsigned char *>(&defaults);
    auto *to = reinterpret_cast<unsigned char *>(&image);
    for (size_t i = 0; i < HBA_LEGACY_DEFAULT_FIELD_COUNT; ++i) {
        const HBA_LegacyDefaultField &field = HBA_LEGACY_DEFAULT_FIELDS[i];
        std::memcpy(to + field.offset, from + field.offset, field.size);
    }
}

// ---- The crash file option ------------------------------------------------------------

// The "-CRASHFILE" row of the option table, NULL while no table is
// registered or it has no such row.
paramEntry_t *crashFileRow() { return menuGetOptionRow(PT_CRASHFILE); }

// The option's value, empty when it holds none.
std::string crashFileName() {
    // The result is a copy, so it stays valid when the row's value is later replaced. A missing
    // row and a row without a value both give the empty string, which HBAFW_GetCrashRecByInst
    // reports as no name given.
    const paramEntry_t *row = crashFileRow();
    if (row == nullptr || row->value == nullptr) return {};
    const char *text = static_cast<const char *>(row->value);
    // The bound stops the scan after PARAM_TEXT_SIZE - 1 characters, even if no terminator was met
    // by then.
    return std::string(text, strnlen(text, PARAM_TEXT_SIZE - 1));
}

// Stores name as the option's value and runs its check: false when the row
// is missing, refuses the text, or could not hold it whole (a cut name
// would write another file).
bool storeCrashFileName(const char *name) {
    paramEntry_t *row = crashFileRow();
    if (row == nullptr || row->set == nullptr) return false;
    // A name of exactly PARAM_TEXT_SIZE characters is refused because its terminator would not
    // fit. The longest accepted one has PARAM_TEXT_SIZE - 1, which is also the most that
    // crashFileName reads back.
    if (name[0] == '\0' || std::strlen(name) >= PARAM_TEXT_SIZE) return false;
    if (row->set(name) != NARL_STATUS_SUCCESS) return false;
    // The check takes no argument and judges the stored value, so it can only run after set. A row
    // without a check accepts what set accepted.
    if (row->check != nullptr && row->check() != NARL_STATUS_SUCCESS) return false;
    return crashFileName() == name;
}

// Slot numbers are unsigned, so a negative number from a caller arrives as 0x80000000 or above:
// 0xFFFFFFFF converts back to -1 and is caught here.
bool negativeInstance(uint32_t inst) { return static_cast<int32_t>(inst) < 0; }

}  // namespace

uint32_t HBAFW_SetDefIFWByInst(uint32_t inst) {
    APP_TRACE_ENTERING();
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr || entry->IFW == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    INITFW defaults;
    // Clearing the local image first means that a member the library does not fill is copied as
    // zero, not as leftover stack bytes.
    std::memset(&defaults, 0, sizeof defaults);
    // The defaults go into the local image, not the port's. When the call fails, the function
    // returns before the pending image or its modified mark is touched.
    const XRMGT_STATUS rc = XRSetFWDefaults(HBA_GetDevice(inst), &defaults);
    if (rc != XRMGT_NONE) {
        APP_TRACE(TRACE_ERROR, "XRSetFWDefaults return code = 0x%x\n", rc);
        return NARL_STATUS_CORE_ERR_READ_DEF_IFW;
    }
    // A change that already needs a reset keeps needing it.
    entry->IFW->modified = std::max(entry->IFW->modified, static_cast<int32_t>(HBAFW_CHANGED));
    copyLegacyFields(defaults, entry->IFW->IFW_image);
    return NARL_STATUS_SUCCESS;
}

// The restore's status is only turned into text here; the menu row gets success in every case. The
// 7300 test is made here and not in HBAFW_SetDefIFWByInst, so the command-line form does not pass
// through it.
uint32_t HBAFW_SetDefIFW() {
    APP_TRACE_ENTERING();
    const uint32_t inst = HBA_getCurrentInstance();
    if (is7300Model(inst) == 0) {
        APP_TRACE(TRACE_RESULT, "This option is supported for 7300 HBAs only.\n");
    } else {
        APP_TRACE(TRACE_WARNING, "This function is resetting the firmware to its\n");
        APP_TRACE(TRACE_WARNING, "default configuration.  These changes will not\n");
        APP_TRACE(TRACE_WARNING, "become permanent until the HBA settings are saved.\n");
        const uint32_t status = HBAFW_SetDefIFWByInst(inst);
        if (status == NARL_STATUS_CORE_ERR_HBAOPEN || status == NARL_STATUS_CORE_ERR_HBAINV)
            APP_TRACE(TRACE_ERROR, "The HBA specified could not be accessed.\n\n");
        else if (status == NARL_STATUS_CORE_ERR_READ_DEF_IFW)
            APP_TRACE(TRACE_ERROR, "Error Reading Default Firmware Values.\n");
    }
    menuPause(nullptr);
    return NARL_STATUS_SUCCESS;
}

uint32_t HBAFW_SetDefIFW_CL(uint32_t inst) {
    APP_TRACE_ENTERING();
    const uint32_t status = HBAFW_SetDefIFWByInst(inst);
    // A failed restore ends the command before the save, so changes that were already pending on
    // the port are not written either.
    if (status != NARL_STATUS_SUCCESS) return status;
    return HBA_SaveHBASettings(inst);
}

uint32_t HBAFW_GetCrashRecByInst(uint32_t inst) {
    APP_TRACE_ENTERING();
    // The file name is tested before the slot, so a call that lacks both gets 100 and not 103. The
    // local copy also keeps the c_str pointer below valid for the whole library call.
    const std::string fileName = crashFileName();
    if (fileName.empty()) {
        APP_TRACE(TRACE_ERROR, "No crash record file name given\n");
        return NARL_STATUS_CORE_ERR_INV;
    }
    if (negativeInstance(inst)) {
        APP_TRACE(TRACE_ERROR, "inst %d Invalid instance\n", static_cast<int>(inst));
        return NARL_STATUS_CORE_ERR_NO_HBA;
    }
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (is7300Model(inst) == 0) {
        APP_TRACE(TRACE_RESULT, "\ninst %d Operation not supported for HBA Model: %s.\n",
                  static_cast<int>(inst), entry->modelName);
        return NARL_STATUS_CORE_ERR_NOT_SUPPORTED;
    }
    const XRMGT_STATUS rc = XRGetCrashRecord(HBA_GetDevice(inst), fileName.c_str());
    if (rc == XRMGT_NONE) return NARL_STATUS_SUCCESS;
    // The library's results differ only in the text they trace; whatever the failure, the caller
    // gets 127.
    if (rc == XRMGT_NO_CRASH_RECORD_AVAILABLE)
        APP_TRACE(TRACE_WARNING, "Nothing to retrieve; XRGetCrashRecord return code = 0x%x\n", rc);
    else if (rc == XRMGT_UNKNOWN)
        APP_TRACE(TRACE_ERROR,
                  "Passthru, file open or other unknown failure; XRGetCrashRecord return code = "
                  "0x%x\n",
                  rc);
    else
        APP_TRACE(TRACE_ERROR, "XRGetCrashRecord return code = 0x%x\n", rc);
    return NARL_STATUS_CORE_ERR_GET_CRASH_REC;
}

uint32_t HBAFW_GetCrashRec_Implementation(const char *fileName) {
    APP_TRACE_ENTERING();
    if (fileName == nullptr) {
        APP_TRACE(TRACE_ERROR, "No crash record file name given\n");
        return NARL_STATUS_CORE_ERR_INV;
    }
    const uint32_t inst = HBA_getCurrentInstance();
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (negativeInstance(inst) || entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    // The chip is tested before the name is stored, so a refused port leaves the "-CRASHFILE"
    // value as it was. HBAFW_GetCrashRec relies on this order too.
    if (is7300Model(inst) == 0) {
        APP_TRACE(TRACE_RESULT, "inst %d Operation not supported for HBA Model: %s.\n",
                  static_cast<int>(inst), entry->modelName);
        return NARL_STATUS_CORE_ERR_NOT_SUPPORTED;
    }
    // HBAFW_GetCrashRecByInst takes no name and reads the option row, so the name must be stored
    // there before the call below.
    if (!storeCrashFileName(fileName)) {
        APP_TRACE(TRACE_RESULT, "Invalid Filename.\n");
        return NARL_STATUS_CORE_ERR_INV;
    }
    const uint32_t status = HBAFW_GetCrashRecByInst(inst);
    if (status == NARL_STATUS_CORE_ERR_HBAOPEN)
        APP_TRACE(TRACE_RESULT, "The HBA specified could not be accessed.\n\n");
    else if (status == NARL_STATUS_CORE_ERR_GET_CRASH_REC)
        APP_TRACE(TRACE_ERROR, "Error Getting Crash Records. There may be none.\n");
    // Only an attempted retrieval reaches this pause, whether it worked or not; the refusals above
    // return without one.
    menuPause(nullptr);
    return status;
}

uint32_t HBAFW_GetCrashRec() {
    APP_TRACE_ENTERING();
    const uint32_t inst = HBA_getCurrentInstance();
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) {
        APP_TRACE(TRACE_RESULT, "No HBAs Detected in system\n\n");
        menuPause(nullptr);
        return NARL_STATUS_CORE_ERR_NO_HBA;
    }
    // The empty name is never judged here: the implementation finds the wrong chip first, prints
    // the model text and returns 131. Passing "" instead of NULL matters, because NULL would be
    // answered with 100.
    if (is7300Model(inst) == 0) return HBAFW_GetCrashRec_Implementation("");
    paramEntry_t *row = crashFileRow();
    if (row == nullptr || row->read == nullptr || row->read() != NARL_STATUS_SUCCESS) {
        APP_TRACE(TRACE_RESULT, "Invalid Filename.\n");
        menuPause(nullptr);
        return NARL_STATUS_CORE_ERR_INV;
    }
    // The name is passed as a copy because the implementation sets the same row again; a pointer
    // into the row's own value would be the source and the target of that store.
    const std::string fileName = crashFileName();
    return HBAFW_GetCrashRec_Implementation(fileName.c_str());
}
