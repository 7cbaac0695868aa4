// The adapter's image dumps (see the header).
#include "hba/adapter_dumps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/trace.h"
#include "framework/menu_engine.h"
#include "framework/menu_pause.h"
#include "hba/info_screens.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "narl/narl.h"
#include "xrm/xrm.h"
#include "xrm/xrm_families.h"

namespace {

// Instances travel unsigned, so a caller's -1 arrives as 0xFFFFFFFF and the cast makes it negative
// again. A positive number beyond the table passes this test.
bool negativeInstance(uint32_t inst) { return static_cast<int32_t>(inst) < 0; }

bool missingName(const char *fileName) { return fileName == nullptr || fileName[0] == '\0'; }

// The library's text for a failed call, empty when it has none.
const char *libraryText(XRMGT_STATUS rc) {
    // The text goes to a %s conversion, which must not be given a null pointer.
    const char *text = XRGetErrorStringiSCSI(rc);
    return text != nullptr ? text : "";
}

// Core dumps exist from the 7320 on: the 7320, the 7330 and the K7Q family.
bool modelHasCoreDump(uint32_t model) {
    return model == XRM_MODEL_7320 || model == XRM_MODEL_7330 ||
           xrm::families::isK7QChip(model);
}

// The number and the entry are tested separately: a number other than HBA_NO_INSTANCE does not
// prove that there is a port entry behind it.
bool currentPortMissing() {
    return HBA_getCurrentInstance() == HBA_NO_INSTANCE || HBA_getCurrentHBA() == nullptr;
}

// The front ends' question: the answer in name, 0; 110 for an empty answer
// or the end of input, after the refusal text and a pause.
uint32_t askFileName(const char *question, char (&name)[HBA_DUMP_FILE_NAME_LENGTH + 1]) {
    menuPrint("%s", question);
    // name is a reference to the array, so sizeof gives its full 256 bytes, not the size of a
    // pointer: 255 characters and the terminator.
    const uint32_t read = menuReadLine(name, sizeof name);
    if (read != NARL_STATUS_SUCCESS || name[0] == '\0') {
        APP_TRACE(TRACE_ERROR, "That filename is invalid.\n");
        menuPause(nullptr);
        return NARL_STATUS_CORE_ERR_INVFILE;
    }
    return NARL_STATUS_SUCCESS;
}

uint32_t noCurrentPort() {
    APP_TRACE(TRACE_RESULT, "No HBAs Detected in system\n\n");
    menuPause(nullptr);
    return NARL_STATUS_CORE_ERR_NO_HBA;
}

}  // namespace

uint32_t HBA_UnlinkEmptyFile(const char *fileName, uint32_t inst) {
    const int shown = static_cast<int>(inst);
    // With no name there is nothing to clean up, which counts as done and not as an error.
    if (missingName(fileName)) return NARL_STATUS_SUCCESS;
    struct stat info {};
    // lstat describes a link itself where stat would describe its target. A link to an empty file
    // therefore fails the S_ISREG test below and is kept.
    if (lstat(fileName, &info) != 0) {
        APP_TRACE(TRACE_DETAIL, "inst %d no file %s to remove\n", shown, fileName);
        return NARL_STATUS_SUCCESS;
    }
    if (!S_ISREG(info.st_mode) || info.st_size != 0) {
        APP_TRACE(TRACE_DETAIL, "inst %d %s kept: not an empty file\n", shown, fileName);
        return NARL_STATUS_SUCCESS;
    }
    if (unlink(fileName) != 0) {
        // errno is copied at once, since the trace call may change it before its text is formed.
        const int error = errno;
        APP_TRACE(TRACE_WARNING, "inst %d could not remove %s: %s\n", shown, fileName,
                  std::strerror(error));
    } else {
        APP_TRACE(TRACE_DETAIL, "inst %d removed empty file %s\n", shown, fileName);
    }
    return NARL_STATUS_SUCCESS;
}

// The refusals for a bad instance or name return without a pause. Once the library has been
// called, success and failure both go through the step pause.
uint32_t HBA_DumpNVRAMFlash_Implemention(uint32_t inst, const char *fileName) {
    APP_TRACE_ENTERING();
    const int shown = static_cast<int>(inst);
    if (negativeInstance(inst)) {
        APP_TRACE(TRACE_ERROR, "inst %d Invalid instance\n", shown);
        return NARL_STATUS_CORE_ERR_INV;
    }
    if (missingName(fileName)) {
        APP_TRACE(TRACE_ERROR, "inst %d Invalid file name\n", shown);
        return NARL_STATUS_CORE_ERR_INVFILE;
    }
    uint32_t result = NARL_STATUS_SUCCESS;
    const XRMGT_STATUS rc = XRDumpNVRAMFlash(HBA_GetDevice(inst), fileName);
    if (rc == XRMGT_NONE) {
        APP_TRACE(TRACE_RESULT, "File %s successfully created.\n", fileName);
    } else {
        APP_TRACE(TRACE_RESULT, "Error encountered while creating dump file %s (%s) \n", fileName,
                  libraryText(rc));
        result = NARL_STATUS_CORE_ERR_XRMFAIL;
    }
    hbascreens::stepPause();
    return result;
}

uint32_t HBA_DumpCore_Implemention(uint32_t inst, const char *fileName) {
    APP_TRACE_ENTERING();
    const int shown = static_cast<int>(inst);
    if (negativeInstance(inst)) {
        APP_TRACE(TRACE_ERROR, "inst %d Invalid instance\n", shown);
        return NARL_STATUS_CORE_ERR_INV;
    }
    // The entry supplies the model and the driver type used below. The lookup comes before the
    // name check, so an empty slot answers 103 even when the name is missing too.
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (!modelHasCoreDump(entry->hbaModel)) {
        APP_TRACE(TRACE_RESULT, "inst %d Not supported for HBA Model: %s.\n", shown,
                  entry->modelName);
        return NARL_STATUS_CORE_ERR_NOT_SUPPORTED;
    }
    if (missingName(fileName)) {
        APP_TRACE(TRACE_ERROR, "inst %d Invalid file name\n", shown);
        return NARL_STATUS_CORE_ERR_INVFILE;
    }
    uint32_t result = NARL_STATUS_SUCCESS;
    const XRMGT_STATUS rc = XRGetCoreDump(HBA_GetDevice(inst), 0, fileName);
    if (rc == XRMGT_NONE) {
        APP_TRACE(TRACE_RESULT, "File successfully created.\n");
    } else if (rc == XRMGT_COMMAND_NOT_SUPPORTED && entry->driverProperty.DriverType == 1) {
        // result stays 0 on this path and no file is removed. The same library status with another
        // DriverType falls to the branch below and counts as a failure.
        APP_TRACE(TRACE_RESULT, "Feature not supported for this operating system version.\n");
        APP_TRACE(TRACE_DETAIL, "VNXAPI RELATED: Core Dump feature suppressed at VNXAPI level.\n");
    } else {
        APP_TRACE(TRACE_RESULT,
                  "There currently is no valid dump information available for this adapter.\n");
        // Only what the failed call left empty goes: a file the user named
        // that holds data stays as it was.
        HBA_UnlinkEmptyFile(fileName, inst);
        result = NARL_STATUS_CORE_ERR_XRMFAIL;
    }
    hbascreens::stepPause();
    return result;
}

uint32_t HBA_DumpNVRAMFlashToFile() {
    APP_TRACE_ENTERING();
    if (currentPortMissing()) return noCurrentPort();
    // The switch is tested before the question, so the user is not asked for a name that would go
    // unused.
    if (hba_suppress_RetrieveFWFlashAndNVSRAMRecord() != 0) {
        APP_TRACE(TRACE_RESULT, "Retrieval of FW Flash and NVRAM Record is disabled in this release.\n");
        return NARL_STATUS_SUCCESS;
    }
    const uint32_t inst = HBA_getCurrentInstance();
    // The family changes only the wording of the question; the same dump call follows in both
    // cases.
    const char *question =
        hba_isK7Q(inst) != 0 ? "What is the filename you would like to save this Host FW Flash to? "
                             : "What is the filename you would like to save this Host NVRAM to? ";
    char name[HBA_DUMP_FILE_NAME_LENGTH + 1] = {};
    const uint32_t asked = askFileName(question, name);
    // askFileName has already shown the refusal and paused, so the status is passed on without
    // another message.
    if (asked != NARL_STATUS_SUCCESS) return asked;
    return HBA_DumpNVRAMFlash_Implemention(inst, name);
}

// The model is tested in HBA_DumpCore_Implemention, after the question. On a port without core
// dumps the user therefore types a name first and then reads that the model is not supported.
uint32_t HBA_DumpCoreToFile() {
    APP_TRACE_ENTERING();
    if (currentPortMissing()) return noCurrentPort();
    char name[HBA_DUMP_FILE_NAME_LENGTH + 1] = {};
    const uint32_t asked =
        askFileName("What is the filename you would like to save this Host CoreDump to? ", name);
    if (asked != NARL_STATUS_SUCCESS) return asked;
    return HBA_DumpCore_Implemention(HBA_getCurrentInstance(), name);
}
