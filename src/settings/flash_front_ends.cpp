// The flash front ends and the reset decision (see the header).
#include "settings/flash_front_ends.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/error_catalog.h"
#include "core/session_modes.h"
#include "core/trace.h"
#include "framework/menu_engine.h"
#include "framework/menu_pause.h"
#include "framework/option_rows.h"
#include "hba/discovery.h"
#include "hba/firmware_update.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "hba/save_questions.h"
#include "hba/save_reset.h"
#include "narl/narl.h"
#include "xrm/xrm.h"
#include "xrm/xrm_families.h"

namespace {

constexpr char kResetQuestion[] = "Activate flash update when update complete (card reset) [Yes]?";
// HBAFW_FWUpd prints this when no reset followed the flash but HBA_canReset still permits one;
// when it does not, kBootEnabledNotice is printed instead.
constexpr char kResetRequired[] = "Reset or reboot is required to activate changes.\n";
constexpr char kBootEnabledNotice[] =
    "The action you have performed requires an HBA reset.\n"
    "However, the BIOS/UEFI is enabled on iSCSI or FCoE and resetting the\n"
    "HBA may crash the system, so HBA reboot is not automatic.\n"
    "Either reboot the system now or disable BIOS/UEFI boot for\n"
    "this HBA to update configuration.\n";

// Only the wording of the flash texts depends on this test. imageFits keeps its own, narrower one,
// because a 7320 adapter takes no images but its own model's.
bool isSecondGenerationOrLater(uint32_t model) {
    return model == XRM_MODEL_7320 || model == XRM_MODEL_7330 || xrm::families::isK7QChip(model);
}

// The region the texts of a firmware or ROM flash name.
const char *firmwareRegion(const hbaEntry_t &entry) {
    return isSecondGenerationOrLater(entry.hbaModel) ? "Firmware" : "";
}

// The slots of the ports of inst's physical adapter (inst alone without one).
std::vector<uint32_t> adapterPorts(uint32_t inst) {
    // A slot without an entry or a parent still yields itself, so resetAndReread has at least that
    // slot to re-read.
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr || entry->parent == nullptr) return {inst};
    std::vector<uint32_t> slots;
    // The result is the same whichever port inst names: ports in slots 2 and 3 give {2, 3} for
    // both. A missing port is left out, so a single-port adapter gives one slot.
    for (const hbaEntry_t *port : {entry->parent->port0, entry->parent->port1})
        if (port != nullptr) slots.push_back(static_cast<uint32_t>(port->tableInst));
    return slots;
}

// Resets the adapter of inst, then re-reads each of its ports when asked to.
// The first failure is the result: a reset that failed is never hidden by
// the re-reads after it.
uint32_t resetAndReread(uint32_t inst, bool reread) {
    // The slot numbers are copied before the reset, so the loop below follows no entry or parent
    // pointer once the adapter has been reset.
    const std::vector<uint32_t> ports = adapterPorts(inst);
    uint32_t result = HBA_Reset_impl(inst, 1);
    if (!reread) return result;
    for (uint32_t slot : ports) {
        const uint32_t status = HBA_RefreshByInst(slot);
        // The re-reads run even after a failed reset, and a later success does not clear an
        // earlier failure: reset 0, first port 100, second port 0 gives 100.
        if (result == NARL_STATUS_SUCCESS) result = status;
    }
    return result;
}

// Hands the status back unchanged, so that a front end can report and return in one statement.
uint32_t reportFlashFailure(uint32_t status) {
    mevo_CorePrintError(static_cast<int32_t>(status));
    menuPause(nullptr);
    return status;
}

// Whether an adapter of model takes the image: its own model's images, and
// on the 7330 model and the K7Q family also 7320-model images of
// generation 3 or later.
bool imageFits(uint32_t model, const XRMGT_IMAGE_INFO &image) {
    if (model == image.Model) return true;
    // The exception goes one way only: a 7320 adapter does not take a 7330 image, nor does a K7Q
    // chip take one through this path.
    if (model != XRM_MODEL_7330 && !xrm::families::isK7QChip(model)) return false;
    // The two generation characters are copied out and terminated because atoi needs a complete
    // string. "03" gives 3 and fits, "02" gives 2 and does not, and text that does not start with
    // a number gives 0 and is refused.
    char generationText[3] = {image.Generation[0], image.Generation[1], '\0'};
    return image.Model == XRM_MODEL_7320 && std::atoi(generationText) >= 3;
}

}  // namespace

// The two conditions that forbid a reset are tested first, so the user is not asked a question
// whose answer could not be followed, and -RESNORES cannot override them.
int HBAFW_get_reset_value(uint32_t inst) {
    APP_TRACE_ENTERING();
    if (HBA_canReset(inst) == 0) {
        APP_TRACE(TRACE_ENTRY, "inst %d Flash update: the HBA cannot be reset now\n", inst);
        return HBAFW_RESET_NOT_ALLOWED;
    }
    if (hba_suppress_ResetWhileFlashingForZelvra(inst) != 0) {
        APP_TRACE(TRACE_ENTRY, "inst %d Flash update: reset suppressed by the configuration\n",
                  inst);
        return HBAFW_RESET_NOT_ALLOWED;
    }
    if (paramIsInteractiveMode() != 0) {
        const int answer = HBA_askYesByDefault(kResetQuestion);
        // Only an explicit HBA_ANSWER_YES leads to a reset; whatever else the question returns
        // counts as declined.
        const int decision = answer == HBA_ANSWER_YES ? HBAFW_RESET_AFTER_FLASH
                                                      : HBAFW_RESET_DECLINED;
        APP_TRACE(TRACE_ENTRY, "inst %d Flash update: reset question answered, decision %d\n", inst,
                  decision);
        return decision;
    }
    const char *choice = menuGetOptionText(PT_RESNORES);
    // The whole word has to match, in any case: "NoReset" declines, while "no" or a missing option
    // leads to a reset.
    const int decision = choice != nullptr && strcasecmp(choice, "noreset") == 0
                             ? HBAFW_RESET_DECLINED
                             : HBAFW_RESET_AFTER_FLASH;
    APP_TRACE(TRACE_ENTRY, "inst %d Flash update: -RESNORES %s, decision %d\n", inst,
              choice != nullptr ? choice : "(none)", decision);
    return decision;
}

// Flashes the current port's adapter in the order decide, flash, reset. A declined reset and a
// forbidden one take the same path at the end and differ only in the notice printed.
uint32_t HBAFW_FWUpd() {
    APP_TRACE_ENTERING();
    const uint32_t inst = HBA_getCurrentInstance();
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    // Asked before the flash, so that the user answers while nothing has
    // changed yet.
    const int decision = HBAFW_get_reset_value(inst);
    const uint32_t status =
        HBA_FirmwareUpd(inst, menuGetOptionText(PT_FWFILE), XRM_FLASH_OPTION_FIRMWARE,
                        firmwareRegion(*entry), 0);
    // A failed flash ends here, so the adapter is not reset even if the user agreed to it.
    if (status != NARL_STATUS_SUCCESS) return reportFlashFailure(status);
    if (decision == HBAFW_RESET_AFTER_FLASH) return resetAndReread(inst, true);
    // The notice follows a new HBA_canReset call, not the decision. A reset suppressed by the
    // configuration therefore gets kResetRequired, as a declined one does.
    APP_TRACE(TRACE_RESULT, "%s", HBA_canReset(inst) != 0 ? kResetRequired : kBootEnabledNotice);
    menuPause(nullptr);
    return NARL_STATUS_SUCCESS;
}

// Unlike HBAFW_FWUpd, this neither calls HBAFW_get_reset_value nor re-reads the ports: after a
// good flash the result is the reset's status.
uint32_t HBAFW_ROMUpd() {
    APP_TRACE_ENTERING();
    const uint32_t inst = HBA_getCurrentInstance();
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    const uint32_t status = HBA_FirmwareUpd(inst, menuGetOptionText(PT_ROMFILE),
                                            XRM_FLASH_OPTION_OPTION_ROM, firmwareRegion(*entry), 0);
    if (status != NARL_STATUS_SUCCESS) return reportFlashFailure(status);
    return HBA_Reset_impl(inst, 1);
}

// The caller's arguments take the place of HBAFW_get_reset_value, so no question is asked and
// -RESNORES is not read. With reset 0, refresh has no effect.
uint32_t HBAFW_FWUpd_4zendtool(const char *imageFile, int reset, int refresh) {
    APP_TRACE_ENTERING();
    const uint32_t inst = HBA_getCurrentInstance();
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    const uint32_t status =
        HBA_FirmwareUpd(inst, imageFile, XRM_FLASH_OPTION_FIRMWARE, firmwareRegion(*entry), 0);
    if (status != NARL_STATUS_SUCCESS) return reportFlashFailure(status);
    if (reset == 0) return NARL_STATUS_SUCCESS;
    return resetAndReread(inst, refresh != 0);
}

uint32_t HBA_update_all_fw() {
    APP_TRACE_ENTERING();
    const char *file = menuGetOptionText(PT_FWFILE);
    // Without a name there is no image to describe: the library is not asked.
    if (file == nullptr || file[0] == '\0') {
        APP_TRACE(TRACE_RESULT, "The file name entered is invalid or does not exist.\n");
        menuPause(nullptr);
        return NARL_STATUS_CORE_ERR_INVFILE;
    }
    XRMGT_IMAGE_INFO image{};
    const XRMGT_STATUS rc = XRGetImageModel(XRMGT_NO_DEVICE_HANDLE, file, &image);
    if (rc != XRMGT_NONE) {
        // An image that cannot be read is a failure, never "no adapter fits".
        uint32_t status = NARL_STATUS_CORE_ERR_INVFILE;
        // These two codes mean that the named file is at fault and share the text and status of a
        // missing name. Other codes count as library failures and are printed in hex.
        if (rc == XRMGT_BAD_FILENAME || rc == XRMGT_WRONG_IMAGE_TYPE) {
            APP_TRACE(TRACE_RESULT, "The file name entered is invalid or does not exist.\n");
        } else {
            APP_TRACE(TRACE_RESULT, "A call to the XRM Library failed.\n");
            APP_TRACE(TRACE_RESULT, "inst NA XRGetImageModel return code = 0x%x\n", rc);
            status = NARL_STATUS_CORE_ERR_XRMFAIL;
        }
        menuPause(nullptr);
        return status;
    }

    // Each adapter counted in qualifying must end in exactly one of the other two counters: every
    // failure path below adds to failed and continues, and only the end of the loop body adds to
    // succeeded.
    int qualifying = 0;
    int succeeded = 0;
    int failed = 0;
    // The loop goes over adapters, not ports, so a two-port adapter is flashed once, through port
    // 0. Entries without a serial number or a port 0 are passed over and not counted.
    for (const parentHba_t &adapter : HBA_parentTable) {
        if (adapter.serialNum[0] == '\0' || adapter.port0 == nullptr) continue;
        const hbaEntry_t &port0 = *adapter.port0;
        if (!imageFits(port0.hbaModel, image)) continue;
        ++qualifying;
        const auto slot = static_cast<uint32_t>(port0.tableInst);
        if (HBA_FirmwareUpd(slot, file, XRM_FLASH_OPTION_FIRMWARE, firmwareRegion(port0), 1) !=
            NARL_STATUS_SUCCESS) {
            // Despite the word "Aborting", only this adapter is given up; the loop goes on with
            // the next one.
            APP_TRACE(TRACE_RESULT,
                      "An error occurred during firmware update.\nAborting firmware update for "
                      "inst %d\n",
                      slot);
            ++failed;
            continue;
        }
        // Here the decision is taken after each flash, so in interactive mode the question can
        // come up once for every adapter flashed.
        if (HBAFW_get_reset_value(slot) == HBAFW_RESET_AFTER_FLASH) {
            const uint32_t reset = HBA_Reset_impl(slot, 1);
            // The re-read runs whatever the reset returned, and a failure of either counts the
            // adapter as failed once.
            const uint32_t reread = HBA_RefreshByInst(slot);
            if (reset != NARL_STATUS_SUCCESS || reread != NARL_STATUS_SUCCESS) {
                APP_TRACE(TRACE_RESULT,
                          "An error occurred during HBA reset or refresh.\nAborting firmware "
                          "update for inst %d.\n",
                          slot);
                ++failed;
                continue;
            }
        } else if (HBA_RefreshByInst(slot) != NARL_STATUS_SUCCESS) {
            // An adapter that is not reset is still re-read, and a failed re-read counts it as
            // failed although its flash succeeded.
            APP_TRACE(TRACE_RESULT,
                      "An error occurred during HBA refresh\nAborting firmware update for inst "
                      "%d.\n",
                      slot);
            ++failed;
            continue;
        }
        ++succeeded;
    }

    // A readable image that fits no adapter is not an error: the status is success and no
    // statistics are printed.
    if (qualifying == 0) {
        APP_TRACE(TRACE_RESULT, "There are no appropriate HBAs for this firmware image.\n");
        menuPause(nullptr);
        return NARL_STATUS_SUCCESS;
    }
    APP_TRACE(TRACE_RESULT, "Final statistics:\n");
    APP_TRACE(TRACE_RESULT, "Successful updates: %d\n", succeeded);
    if (failed > 0) {
        APP_TRACE(TRACE_RESULT, "Failed     updates: %d\n", failed);
        APP_TRACE(TRACE_RESULT, "Firmware Update FAILURE, See log for details.\n");
    }
    // Guards the counting rule above: 3 qualifying adapters with 2 successes and 1 failure pass,
    // while a new path that forgets to count shows up here.
    if (succeeded + failed != qualifying)
        APP_TRACE(TRACE_WARNING,
                  "Suspected count,  success_cnt (%d) +  failure_cnt (%d) != hbas_cnt (%d)\n",
                  succeeded, failed, qualifying);
    menuPause(nullptr);
    // One failure decides the status: 4 successes and 1 failure still return CORE_ERR_FWUPD.
    return failed > 0 ? NARL_STATUS_CORE_ERR_FWUPD : NARL_STATUS_SUCCESS;
}
