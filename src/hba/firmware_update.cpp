// Flashing an image and the flash-update result texts (see the header).
#include "hba/firmware_update.h"

#include "core/trace.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "narl/narl.h"
#include "os/sleep_clock.h"
#include "xrm/xrm.h"

namespace {

// The texts shared by several result codes.
constexpr char kIncorrectImage[] =
    "Unable to complete flash update. Incorrect flash image for this adapter.";
// Two quite different codes, the unknown device and the failed allocation, share this text. It
// names no cause, so the code's name in the trace is what tells them apart.
constexpr char kUnexpectedError[] =
    "Unexpected VRFU error occurred. Please see trace message for more details.";
constexpr char kCardVersion[] = "Unable to complete flash update. Card version does not match.";
constexpr char kSignature[] = "Unable to complete flash update. Incorrect Signature.";

// One row ties a library code to its two readings. The code is the search key and both strings are
// literals or the shared constants above, so a text handed out from a row stays valid for the
// whole run.
struct FlashResultRow {
    uint32_t code;
    const char *name;   // the library's name of the code, for the trace
    const char *text;   // what the user is told
};

// The search takes the first row whose code matches, so the order of rows is free but a repeated
// code would hide its second row. XRMGT_NONE has a row too, which lets the same lookup serve the
// success case.
constexpr FlashResultRow kFlashResults[] = {
    {XRMGT_NONE, "XRMGT_NONE", "Successfully updated flash (Boot & Firmware images)."},
    {XRMGT_VRFU_STATUS_FAIL, "XRMGT_VRFU_STATUS_FAIL", kIncorrectImage},
    {XRMGT_VRFU_STATUS_UNKNOWN_DEVICE, "XRMGT_VRFU_STATUS_UNKNOWN_DEVICE", kUnexpectedError},
    {XRMGT_VRFU_STATUS_UNKNOWN_CHIP, "XRMGT_VRFU_STATUS_UNKNOWN_CHIP", kCardVersion},
    {XRMGT_VRFU_STATUS_MALLOC_ERROR, "XRMGT_VRFU_STATUS_MALLOC_ERROR", kUnexpectedError},
    {XRMGT_VRFU_STATUS_INCORRECT_FLASH_IMAGE, "XRMGT_VRFU_STATUS_INCORRECT_FLASH_IMAGE",
     kIncorrectImage},
    {XRMGT_VRFU_STATUS_ILT_SIGNATURE_MISMATCH, "XRMGT_VRFU_STATUS_ILT_SIGNATURE_MISMATCH",
     kSignature},
    {XRMGT_VRFU_STATUS_FLASH_INVALID_DATA_SIGNATURE,
     "XRMGT_VRFU_STATUS_FLASH_INVALID_DATA_SIGNATURE", kSignature},
    {XRMGT_VRFU_STATUS_ERROR_MODIFY_FLASH_IMAGE, "XRMGT_VRFU_STATUS_ERROR_MODIFY_FLASH_IMAGE",
     kIncorrectImage},
    {XRMGT_VRFU_STATUS_VALIDATE_FLASH_IMAGE, "XRMGT_VRFU_STATUS_VALIDATE_FLASH_IMAGE",
     kIncorrectImage},
    {XRMGT_VRFU_STATUS_ERROR_UPDATE_BOOT_CODE, "XRMGT_VRFU_STATUS_ERROR_UPDATE_BOOT_CODE",
     "Unable to complete flash update. Error Update Boot Code."},
    {XRMGT_VRFU_STATUS_ERROR_UPDATE_PEGTUNE_REGION,
     "XRMGT_VRFU_STATUS_ERROR_UPDATE_PEGTUNE_REGION", kIncorrectImage},
    {XRMGT_VRFU_STATUS_UPDATED_NOT_ACTIVATED, "XRMGT_VRFU_STATUS_UPDATED_NOT_ACTIVATED",
     kIncorrectImage},
    {XRMGT_VRFU_STATUS_CORRUPTED_VPD, "XRMGT_VRFU_STATUS_CORRUPTED_VPD",
     "Unable to complete flash update. Corrupted VPD."},
    {XRMGT_VRFU_STATUS_BLANK_VPD, "XRMGT_VRFU_STATUS_BLANK_VPD", kIncorrectImage},
    {XRMGT_VRFU_STATUS_INVALID_VPD_DATA, "XRMGT_VRFU_STATUS_INVALID_VPD_DATA", kIncorrectImage},
    {XRMGT_VRFU_STATUS_ERROR_RETRIEVE_VPD, "XRMGT_VRFU_STATUS_ERROR_RETRIEVE_VPD",
     kIncorrectImage},
    {XRMGT_VRFU_STATUS_BAD_CHECKSUM_VPD, "XRMGT_VRFU_STATUS_BAD_CHECKSUM_VPD", kIncorrectImage},
    {XRMGT_VRFU_STATUS_ERROR_READ_FLT_IMAGE, "XRMGT_VRFU_STATUS_ERROR_READ_FLT_IMAGE",
     kIncorrectImage},
    {XRMGT_VRFU_STATUS_ERROR_UPDATE_BOOT_CODE_REGION,
     "XRMGT_VRFU_STATUS_ERROR_UPDATE_BOOT_CODE_REGION", kIncorrectImage},
    {XRMGT_VRFU_STATUS_ERROR_UPDATE_CRBINIT_REGION,
     "XRMGT_VRFU_STATUS_ERROR_UPDATE_CRBINIT_REGION", kIncorrectImage},
    {XRMGT_VRFU_STATUS_ERROR_UPDATE_NIC_BOOT_CODE_REGION,
     "XRMGT_VRFU_STATUS_ERROR_UPDATE_NIC_BOOT_CODE_REGION", kIncorrectImage},
    {XRMGT_VRFU_STATUS_ERROR_UPDATE_ISCSI_BOOT_CODE_REGION,
     "XRMGT_VRFU_STATUS_ERROR_UPDATE_ISCSI_BOOT_CODE_REGION", kIncorrectImage},
    {XRMGT_VRFU_STATUS_ERROR_UPDATE_FCOE_BOOT_CODE_REGION,
     "XRMGT_VRFU_STATUS_ERROR_UPDATE_FCOE_BOOT_CODE_REGION", kIncorrectImage},
    {XRMGT_VRFU_STATUS_ERROR_UPDATE_FIRMWARE_REGION,
     "XRMGT_VRFU_STATUS_ERROR_UPDATE_FIRMWARE_REGION", kIncorrectImage},
    {XRMGT_VRFU_STATUS_CORRUPT_ILT, "XRMGT_VRFU_STATUS_CORRUPT_ILT", kIncorrectImage},
    {XRMGT_VRFU_STATUS_INCORRECT_CHIP_VERSION, "XRMGT_VRFU_STATUS_INCORRECT_CHIP_VERSION",
     kCardVersion},
};

// Unlike the texts of the table this one ends in a newline, so the traces that print it use a
// format without one; a format that adds its own would leave a blank line.
constexpr char kCardVersionMismatch[] =
    "Unable to complete flash update: Incorrect flash image for this adapter, card version "
    "does not match.\n";

// The test trusts the library to number its update codes without a break between these two ends. A
// code inside the range that has no row in kFlashResults still passes here and is then described
// as "Unknown Error".
bool isFlashUpdateResultCode(uint32_t code) {
    return code >= XRMGT_VRFU_STATUS_FAIL && code <= XRMGT_VRFU_STATUS_INCORRECT_CHIP_VERSION;
}

// The library's own text of a failure, or nullptr when it has none.
const char *libraryText(uint32_t rc) {
    // A null pointer and an empty string are folded into nullptr, so callers need one test to
    // decide whether to print the reason in parentheses.
    const char *text = XRGetErrorStringiSCSI(rc);
    return text != nullptr && text[0] != '\0' ? text : nullptr;
}

// What every failure comes to once the attempts are over.
uint32_t finalFailure(uint32_t inst, const hbaEntry_t &entry, uint32_t rc) {
    // The named cases come before the range test below because
    // XRMGT_VRFU_STATUS_INCORRECT_CHIP_VERSION also lies inside that range and would otherwise
    // lose its own message to the user.
    switch (rc) {
    case XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL:
        APP_TRACE(TRACE_RESULT, "Flash update is not supported for this adapter model - %s.\n",
                  entry.modelName);
        return NARL_STATUS_CORE_ERR_FWUPD;
    case XRMGT_VRFU_STATUS_INCORRECT_CHIP_VERSION:
        APP_TRACE(TRACE_RESULT, "%s", kCardVersionMismatch);
        return NARL_STATUS_CORE_ERR_FWUPD;
    case XRMGT_BAD_BOOTCODE_CHECKSUM:
        APP_TRACE(TRACE_ERROR, "inst %d Call XRUpdateiSCSIFW XRMGT_BAD_BOOTCODE_CHECKSUM\n", inst);
        return NARL_STATUS_CORE_ERR_BOOTCODE_CHECKSUM_FAILURE;
    case XRMGT_INVALID_PARAMETER:
        APP_TRACE(TRACE_ERROR,
                  "inst %d Call XRUpdateiSCSIFW XRMGT_INVALID_PARAMETER CORE_ERR_WRONG_FW_IMAGE\n",
                  inst);
        return NARL_STATUS_CORE_ERR_WRONG_FW_IMAGE;
    default:
        break;
    }
    // Codes of the update range are traced with their table text, others with a fixed line. Both
    // end in the same status, so the caller can tell them apart only through the trace.
    if (isFlashUpdateResultCode(rc)) {
        APP_TRACE(TRACE_ERROR, "inst %d %s\n", inst, hba_GetiSCSIFlashUpdateStatusDescription(rc));
    } else {
        APP_TRACE(TRACE_ERROR, "HBA insttance %d Call XRUpdateiSCSIFW (else) CORE_ERR_FWUPD\n",
                  inst);
    }
    return NARL_STATUS_CORE_ERR_FWUPD;
}

// The one attempt of a flash without retry, judged as the user is told.
uint32_t singleAttemptFailure(uint32_t inst, const hbaEntry_t &entry, uint32_t rc) {
    const char *why = libraryText(rc);
    switch (rc) {
    // This case goes straight to finalFailure, which tells the user that the model is not
    // supported; passing through the default case would put the general "Failed to update image."
    // line in front of it.
    case XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL:
        return finalFailure(inst, entry, rc);
    // finalFailure returns the same status for this code but writes only the user's line; here the
    // error trace gets a line with the port number as well.
    case XRMGT_VRFU_STATUS_INCORRECT_CHIP_VERSION:
        APP_TRACE(TRACE_RESULT, "%s", kCardVersionMismatch);
        APP_TRACE(TRACE_ERROR, "inst %d %s", inst, kCardVersionMismatch);
        return NARL_STATUS_CORE_ERR_FWUPD;
    case XRMGT_VRFU_STATUS_INCORRECT_FLASH_IMAGE:
        if (why != nullptr)
            APP_TRACE(TRACE_RESULT,
                      "Unable to complete flash update: Suspected flash image for this adapter. "
                      "(%s)\n",
                      why);
        else
            APP_TRACE(TRACE_RESULT,
                      "Unable to complete flash update: Suspected flash image for this adapter.\n");
        APP_TRACE(TRACE_ERROR, "inst %d %s\n", inst, hba_GetiSCSIFlashUpdateStatusDescription(rc));
        return NARL_STATUS_CORE_ERR_FWUPD;
    default:
        // The user's general line is written first, then finalFailure traces the code and picks
        // the status. A checksum failure therefore prints "Failed to update image." and still
        // returns NARL_STATUS_CORE_ERR_BOOTCODE_CHECKSUM_FAILURE.
        if (why != nullptr)
            APP_TRACE(TRACE_RESULT, "Failed to update image. (%s)\n", why);
        else
            APP_TRACE(TRACE_RESULT, "Failed to update image.\n");
        return finalFailure(inst, entry, rc);
    }
}

}  // namespace

const char *hba_GetiSCSIFlashUpdateStatusDescription(uint32_t code) {
    for (const FlashResultRow &row : kFlashResults) {
        if (row.code != code) continue;
        // The lookup leaves a trace line each time it is called, so a caller that only wants the
        // text also logs the library's result under its symbolic name.
        APP_TRACE(TRACE_ENTRY, "iXRMAPI XRUpdateiSCSIFW returns %s. returncode=%s\n",
                  code == XRMGT_NONE ? "Success" : "Failure", row.name);
        return row.text;
    }
    // With no row there is no name to show, so the raw number is traced in hex; it is the one clue
    // left, as the returned text is the same for each such code.
    APP_TRACE(TRACE_ENTRY, "iXRMAPI XRUpdateiSCSIFW returns Failure. returncode=0x%x\n", code);
    return "Unknown Error";
}

uint32_t HBA_FirmwareUpd(uint32_t inst, const char *imageFile, uint16_t options, const char *label,
                         int retry) {
    APP_TRACE_ENTERING();
    // An empty string stands in for a null label, so the %s of the trace has something to print
    // and the note at the end can test region[0] without a null check.
    const char *region = label != nullptr ? label : "";
    APP_TRACE(TRACE_ENTRY, "inst %d Update of %s\n", inst, region);
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    // The slot is tested before the file name, so a call with an empty slot and no file name
    // reports the missing adapter.
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    // Without a file name there is nothing to hand the library.
    if (imageFile == nullptr || imageFile[0] == '\0') {
        APP_TRACE(TRACE_ERROR, "inst %d Invalid file name\n", inst);
        return NARL_STATUS_CORE_ERR_INVFILE;
    }

    uint32_t rc = XRMGT_NONE;
    if (retry != 0) {
        // Each failure is retried whatever its code, even one that cannot change between attempts,
        // and only the last code is judged. If attempts 1 to 4 fail and 5 succeeds, the update
        // counts as a success.
        for (int attempt = 1; attempt <= HBA_FLASH_ATTEMPTS; ++attempt) {
            // The wait stands before attempts 2 to 5, so five failures cost 4 x 500 = 2000 ms of
            // waiting and none is spent after the last attempt.
            if (attempt > 1) OSSSleep(HBA_FLASH_RETRY_WAIT_MS);
            rc = XRUpdateiSCSIFWv2(entry->device, imageFile, options, HBA_printFlashUpdateMessage);
            APP_TRACE(TRACE_ENTRY, "inst %d Call XRUpdateiSCSIFWv2 (%d of %d) xrret=0x%x\n", inst,
                      attempt, HBA_FLASH_ATTEMPTS, rc);
            if (rc == XRMGT_NONE) break;
        }
        if (rc != XRMGT_NONE) return finalFailure(inst, *entry, rc);
    } else {
        rc = XRUpdateiSCSIFWv2(entry->device, imageFile, options, HBA_printFlashUpdateMessage);
        // Without retry the failure goes through singleAttemptFailure, which adds lines for the
        // user that the retry path above does not print.
        if (rc != XRMGT_NONE) return singleAttemptFailure(inst, *entry, rc);
        APP_TRACE(TRACE_RESULT, "Successfully updated image.\n");
    }

    // Both ports must be present under the same parent for the adapter to count as multi-port; the
    // null test of parent has to come first because the port pointers are read through it.
    const bool bothPorts = entry->parent != nullptr && entry->parent->port0 != nullptr &&
                           entry->parent->port1 != nullptr;
    // The note names the region, so it is left out when the caller gave no label, even on an
    // adapter with two ports.
    if (region[0] != '\0' && bothPorts)
        APP_TRACE(TRACE_RESULT,
                  "NOTE: (inst %d) Download completed successfully.\nDownload of %s on this "
                  "multi-port HBA\nis required only once, NOT for each port.\n",
                  inst, region);
    return NARL_STATUS_SUCCESS;
}
