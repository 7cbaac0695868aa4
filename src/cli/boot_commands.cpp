/*
 * Turns values already stored in the option table into boot-setting changes on one adapter port. A
 * command's params function therefore has to run before its exec, which reads the port, target,
 * mode or text back from that table. The commands that change settings share one shape: find the
 * port, let the settings engine make the change, and call the port save only if the engine
 * succeeded, so a refused change stops before the save. Displaying the settings, erasing the boot
 * code and restoring defaults stand apart and make no save call here.
 */
#include "cli/boot_commands.h"

#include <cstdint>

#include "cli/arg_requirements.h"
#include "cli/option_table.h"
#include "core/error_catalog.h"
#include "core/status_codes.h"
#include "core/trace.h"
#include "hba/boot_code.h"
#include "hba/info_screens.h"
#include "hba/initfw_image.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "hba/save_reset.h"
#include "hba/version_checks.h"
#include "narl/narl.h"
#include "settings/boot_settings.h"
#include "settings/factory_defaults.h"
#include "targets/target_ids.h"
#include "xrm/xrm.h"
#include "xrm/xrm_families.h"

namespace {

// Starts from HBA_NO_INSTANCE so that, without a stored -I value, callers get that marker and not
// port 0. This relies on optionNumber leaving inst alone when it has nothing to deliver.
uint32_t givenPort() {
    uint32_t inst = HBA_NO_INSTANCE;
    optionNumber(PT_I, &inst);
    return inst;
}

// The entry of the -I port, or nullptr for an empty slot or an entry that
// has no slot of its own.
hbaEntry_t *givenEntry() {
    hbaEntry_t *entry = HBA_getHBAByInst(givenPort());
    if (entry == nullptr || entry->tableInst == -1) return nullptr;
    return entry;
}

// The target IDs the command line takes for a boot target: the port's
// bootable range, and within it only what the seven bits of the boot target
// byte can name (a higher ID would be stored as another target).
bool bootTargetIdAllowed(uint32_t inst, uint32_t target) {
    // Both limits apply together. On a K7Q port the range ends at 512, so ID 100 passes, while ID
    // 200 is inside the range but above 127 and is refused. On another port the range ends at 64,
    // so 63 is the highest ID accepted and the 127 limit never comes into play.
    const uint32_t end = hba_isK7Q(inst) != 0 ? HBATGT_ID_COUNT : HBATGT_PERSISTENT_COUNT;
    return target < end && target <= HBATGT_BOOT_ID_MAX;
}

// Tells setBootTarget which pair of ID and LUN fields in the boot data to hand to the engine.
enum class BootSlot { Primary, Secondary };

// Shared body of the primary and secondary target commands. It refuses an empty slot first, then a
// missing or unbootable target ID, and only then touches the boot data, so a refusal leaves the
// entry as it was.
uint32_t setBootTarget(BootSlot which) {
    hbaEntry_t *entry = givenEntry();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    const uint32_t inst = givenPort();
    uint32_t target = 0;
    uint32_t lun = 0;
    // The ID has to be present as well as in range: without the first test, a missing value would
    // pass as target 0, which is a valid ID.
    if (!optionNumber(PT_TGT, &target) || !bootTargetIdAllowed(inst, target))
        return NARL_STATUS_CORE_ERR_TGT_INV;
    // The result is ignored on purpose of the default: with no LUN value stored, lun stays 0 and
    // LUN 0 is chosen.
    optionNumber(PT_LUN, &lun);
    BOOTCODEDATA &boot = entry->BootcodeInfo.BootcodeData;
    const bool primary = which == BootSlot::Primary;
    // The ID and LUN fields must come from the same slot, so both choices hang on the one primary
    // flag. The entry's modified flag goes along by address, next to the boot data it belongs to.
    const uint32_t status = hbaBootcode_SetXXTgtLun_cl(
        entry, target, lun, &entry->BootcodeInfo.modified, primary ? &boot.PriID : &boot.SecID,
        primary ? boot.PriLUN : boot.SecLUN);
    // Leaving here keeps the save from running after the engine has refused the change; the
    // engine's own status becomes the command's result.
    if (status != NARL_STATUS_SUCCESS) return status;
    return HBA_SaveHBASettings(inst);
}

// Shared body of the two clearing commands, which differ only in the engine function passed as
// clear. There is no slot check here: the instance goes straight to clear, whose failure status is
// returned before any save.
uint32_t clearBootTarget(uint32_t (*clear)(uint32_t inst)) {
    const uint32_t inst = givenPort();
    const uint32_t status = clear(inst);
    if (status != NARL_STATUS_SUCCESS) return status;
    return HBA_SaveHBASettings(inst);
}

// A port without a firmware image (IFW null) counts as DHCP off; the null test has to stay first
// because the option bits are read through that pointer.
bool portDhcpOn(const hbaEntry_t &entry) {
    return entry.IFW != nullptr &&
           (entry.IFW->IFW_image.DeviceInfo.TCPOptions & hbafw::TCPO_DHCP) != 0;
}

// Only these adapters take a vendor ID from the command line, each while its
// configuration switch leaves it on.
bool vendorIdChangeAllowed(uint32_t inst) {
    // A suppress switch of 0 means the change is allowed. Each family asks only its own switch,
    // and an adapter of neither family is refused without asking one.
    if (hba_isK7Q(inst) != 0) return hba_suppress_SetAlternativeVendorID_For_K7Q() == 0;
    if (hba_isZelvraAdapter(inst) != 0)
        return hba_suppress_SetAlternativeVendorID_For_Zelvra() == 0;
    return false;
}

}  // namespace

// The step pause follows the display whether or not it succeeded. Whatever failure the display
// reports, the caller sees only NARL_STATUS_CORE_ERR_HBAINV.
uint32_t cl_BootcodeDisp() {
    APP_TRACE_ENTERING();
    const uint32_t status = hbaBootcode_DisplayBootcodeByInstance(givenPort());
    hbascreens::stepPause();
    return status != NARL_STATUS_SUCCESS ? NARL_STATUS_CORE_ERR_HBAINV : NARL_STATUS_SUCCESS;
}

// Sets the mode by one of two routes, picked by the boot-code version check, and saves the port
// only if that route succeeded. The entry is not tested up front as in the sibling commands, so a
// null one goes into the version check.
uint32_t cl_Bootcodemode() {
    APP_TRACE_ENTERING();
    hbaEntry_t *entry = givenEntry();
    uint32_t mode = 0;
    optionNumber(PT_BOOTCODEMODE, &mode);
    // The answer is more than pass or fail: success selects the route with DHCP checks,
    // XRM_MODEL_7300 selects the first-generation route, and any other value is an error. The
    // success route dereferences entry, so it depends on the check never answering success for a
    // null entry.
    const uint32_t dhcp = hbaVersionCheck_BootcodeDhcp(entry);
    uint32_t status = NARL_STATUS_SUCCESS;
    if (dhcp == NARL_STATUS_SUCCESS) {
        // The mode is judged against the port's DHCP state and card type before any flag changes,
        // so a mode the port refuses leaves the flags alone.
        status = validateBotcodeUserInput(portDhcpOn(*entry) ? 1 : 0, isOKTCard(entry),
                                          static_cast<int>(mode));
        if (status == NARL_STATUS_SUCCESS) status = setBootcodeFlags(entry, static_cast<int>(mode));
    } else if (dhcp == XRM_MODEL_7300 && entry != nullptr) {
        status = hbaBootcode_setFirstGenerationMode(entry, static_cast<int>(mode));
    } else {
        // The check's own status is replaced here. A 7300 answer without an entry ends up here
        // too, because the branch above requires both.
        status = NARL_STATUS_CORE_ERR_BOOTCODE_MODE_INVALID;
    }
    if (status != NARL_STATUS_SUCCESS) return status;
    return HBA_SaveHBASettings(givenPort());
}

uint32_t cl_pBootcode() {
    APP_TRACE_ENTERING();
    return setBootTarget(BootSlot::Primary);
}

uint32_t cl_sBootcode() {
    APP_TRACE_ENTERING();
    return setBootTarget(BootSlot::Secondary);
}

uint32_t cl_clearPriBootcode() {
    APP_TRACE_ENTERING();
    return clearBootTarget(hbaBootcode_UnSetPri_cl);
}

uint32_t cl_clearSecBootcode() {
    APP_TRACE_ENTERING();
    return clearBootTarget(hbaBootcode_UnSetSec_cl);
}

uint32_t cl_sBootcodecid() {
    APP_TRACE_ENTERING();
    hbaEntry_t *entry = givenEntry();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    // The text goes to the engine as stored; its length was limited earlier, by the params
    // function.
    const uint32_t status = hbaBootcode_SetAltClientID_cl(entry, optionText(PT_CLIENTID));
    if (status != NARL_STATUS_SUCCESS) return status;
    return HBA_SaveHBASettings(givenPort());
}

uint32_t cl_sBootcodevid() {
    APP_TRACE_ENTERING();
    hbaEntry_t *entry = givenEntry();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    const uint32_t inst = givenPort();
    // The slot check comes before this one, so an empty slot is still an error, while a port that
    // merely does not take the change ends with success and nothing changed or saved.
    if (!vendorIdChangeAllowed(inst)) {
        APP_TRACE(TRACE_ENTRY, "Vendor ID update functionality suppressed.\n");
        return NARL_STATUS_SUCCESS;
    }
    uint32_t status = hbaBootcode_SetVendorID_cl(entry, optionText(PT_VENDORID));
    // Engine and save share one status, so the success message appears only when both worked; a
    // change that was made but could not be saved is reported as failed.
    if (status == NARL_STATUS_SUCCESS) status = HBA_SaveHBASettings(inst);
    if (status == NARL_STATUS_SUCCESS) {
        APP_TRACE(TRACE_RESULT, "Successfully updated Vendor ID.\n");
    } else {
        APP_TRACE(TRACE_RESULT, "Fails to update Vendor ID.\n");
    }
    return status;
}

// Only the first word is used, and further words are ignored. The port is stored first and then
// checked, because checkInstParam takes no argument and works on what setInstParam stored.
uint32_t cl_RmBootcode_params(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    if (count == 0) return NARL_STATUS_CORE_ERR_NO_HBA;
    const uint32_t status = setInstParam(words[0]);
    if (status != NARL_STATUS_SUCCESS) return status;
    return checkInstParam();
}

// Works on the open device of the entry directly through the library, not through the
// boot-settings engine, so no port save follows the erase.
uint32_t cl_RmBootcode() {
    APP_TRACE_ENTERING();
    hbaEntry_t *entry = givenEntry();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    const int inst = entry->tableInst;
    uint32_t status = NARL_STATUS_SUCCESS;
    APP_TRACE(TRACE_ENTRY, "inst %d About to call XREraseBootCode (rc=0x%x)\n", inst, status);
    const XRMGT_STATUS rc = XREraseBootCode(entry->device);
    // A failed erase is the library's to explain; it is not a success.
    if (rc != XRMGT_NONE) {
        // The library's text is put in place before the status is chosen, since
        // NARL_STATUS_INTERNAL_XRM_TEXT stands for that text and says nothing specific by itself.
        mevo_CoreSetErrorText(XRGetErrorStringiSCSI(rc));
        status = NARL_STATUS_INTERNAL_XRM_TEXT;
    }
    APP_TRACE(TRACE_ENTRY, "inst %d Call XREraseBootCode xrret=0x%x (rc=0x%x)\n", inst, rc, status);
    if (rc != XRMGT_NONE)
        APP_TRACE(TRACE_ERROR, "inst %d Call XREraseBootCode xrret=0x%x (rc=0x%x)\n", inst, rc,
                  status);
    hbascreens::stepPause();
    return status;
}

uint32_t cl_restoreDefaults_params(uint32_t count, char **words) {
    APP_TRACE_ENTERING();
    // One word gives the "too few" message and three give "too many"; both return the same status,
    // so only the message tells them apart.
    if (count != 2) {
        APP_TRACE(TRACE_RESULT, "%s", count < 2 ? "Too few parameters.\n" : "Too many parameters.\n");
        return NARL_STATUS_CORE_ERR_INV;
    }
    // A count of 1 is passed so that the port check sees just the first word; the letters in the
    // second are stored and checked separately below.
    uint32_t status = cl_ReqHba(1, words);
    if (status != NARL_STATUS_SUCCESS) return status;
    status = app_setRestoreDefaults(words[1]);
    if (status != NARL_STATUS_SUCCESS) return status;
    return app_checkRestoreDefaults();
}

uint32_t cl_restoreDefaults() {
    APP_TRACE_ENTERING();
    uint32_t inst = 0;
    // Asks the option table directly instead of using givenPort, so that a missing port and an
    // empty slot can give different statuses.
    if (!optionNumber(PT_I, &inst)) return NARL_STATUS_CORE_ERR_INV;
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    // This test has to precede the restore call, which would otherwise start on a model that has
    // its own command for it.
    if (entry->hbaModel == XRM_MODEL_7300) {
        APP_TRACE(TRACE_RESULT, "This option is NOT supported for 7300 HBAs. Use -rdf instead.\n");
        return NARL_STATUS_CORE_ERR_NOT_SUPPORTED_FOR_HBA;
    }
    return restoreDefaults_Implemention(entry, optionText(PT_RESTOREDEFAULTS));
}
