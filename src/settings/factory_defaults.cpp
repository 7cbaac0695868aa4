/*
 * Turns a string of group letters into the flags word and masks the management library takes, has
 * the library restore those groups on a port, then resets the port. The menu path checks the
 * model, asks for the letters at the console, passes them to the worker and reads the ports again.
 * The worker checks the chip itself, so it can also be called directly with letters. Flags and
 * masks depend on nothing but the letters and the ACB capability. Boot settings take a separate
 * route through their own module, ahead of the library call.
 */
#include "settings/factory_defaults.h"

#include <cctype>
#include <cstdio>

#include "core/error_catalog.h"
#include "core/trace.h"
#include "framework/menu_engine.h"
#include "framework/menu_pause.h"
#include "hba/discovery.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "hba/save_questions.h"
#include "hba/save_reset.h"
#include "hba/version_checks.h"
#include "narl/narl.h"
#include "os/firmware_gates.h"
#include "settings/boot_settings.h"
#include "xrm/xrm.h"
#include "xrm/xrm_families.h"

namespace {

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr uint32_t kNetworkMask = 0x1C1F060u;
constexpr uint32_t kNetworkMask1 = 0x1A27800u;
constexpr uint32_t kFirmwareMaskAcb = 0x2E0F9Fu;
constexpr uint32_t kFirmwareMask1 = 0x1E7D87FFu;
// This bit is also part of 0x2100000 below, so the firmware mask without ACB already contains it.
constexpr uint32_t kIscsiNameMask = 0x2000000u;
// Without ACB the firmware group also carries bits 0x2100000 beside the
// network bits.
constexpr uint32_t kFirmwareMaskNoAcb = kNetworkMask | 0x2100000u;

// The 7320 restores its defaults from this firmware version on.
constexpr const char kMinFirmware7320[] = "2.0.0.6";

bool has(const char *letters, char letter) { return restoreDefaults_hasLetter(letters, letter) != 0; }

// A result of 0 from the version check is the pass. The driver version is not examined here, so a
// direct call to the worker is held to chip and firmware alone.
bool chipOffersRestore(const hbaEntry_t *hba) {
    if (xrm::families::isIPv6GenerationModel(hba->hbaModel)) return true;
    return hba->hbaModel == XRM_MODEL_7320 &&
           hbaVersionCheck_FWSupports(hba->PortalInfo.FWVersion, kMinFirmware7320) == 0;
}

// The model gates of the menu item: the restore's own, and on the 7320 a
// driver of 2.1.2 or later as well.
bool restoreDefaultsAllowed(const hbaEntry_t *entry) {
    if (xrm::families::isIPv6GenerationModel(entry->hbaModel)) return true;
    if (entry->hbaModel != XRM_MODEL_7320) return false;
    return OSSIsFwBelow2_1_2(entry->PortalInfo.DriverVersion) == 0 &&
           hbaVersionCheck_FWSupports(entry->PortalInfo.FWVersion, kMinFirmware7320) == 0;
}

// The factory-defaults dialogue: "A", the letters of the chosen groups, or
// an empty selection when no group was chosen.
enum class RestoreDialogue { Chosen, Refused, EndOfInput };

// Clears selection before asking, so every outcome but Chosen leaves it empty. The caller must
// provide HBA_RESTORE_SELECTION_SIZE characters, or snprintf cuts the letters short.
RestoreDialogue askRestoreDialogue(char *selection, size_t size) {
    selection[0] = '\0';
    menuPrint("Do you want to Restore ALL Factory Defaults?\n"
              "('No' answer will allow you to restore individual parameter groups)\n");
    char answer[HBA_ANSWER_SIZE];
    if (!HBA_readAnswer(answer, sizeof answer)) return RestoreDialogue::EndOfInput;
    if (HBA_yesByDefault(answer) == HBA_ANSWER_YES) {
        std::snprintf(selection, size, "%s", HBA_RESTORE_ALL);
        return RestoreDialogue::Chosen;
    }
    // HBA_yesByDefault has trimmed the answer.
    if (std::toupper(static_cast<unsigned char>(answer[0])) != 'N') return RestoreDialogue::Refused;

    static const struct {
        const char *question;
        char letter;
    } kGroups[] = {
        {"Restore Network Settings (IP, Netmask ...) [YES]?", 'N'},
        {"Restore Firmware Parameters [YES]?", 'F'},
        {"Restore iSCSI Name [YES]?", 'I'},
        {"Restore Target Settings [YES]?", 'T'},
        {"Restore CHAP settings [YES]?", 'C'},
        {"Restore NVRAM settings [YES]?", 'V'},
        {"Restore BIOS settings [YES]?", 'B'},
    };
    // Strictly less, so that one character remains for the NUL: seven groups, size 8. Another
    // group needs a larger size.
    static_assert(sizeof kGroups / sizeof kGroups[0] < HBA_RESTORE_SELECTION_SIZE,
                  "the selection holds every letter");
    // Letters gather in a zero-filled local and reach selection only after the last question, so
    // end of input halfway leaves no partial choice. A reply other than yes just leaves its group
    // out; yes to network and targets alone gives "NT".
    char chosen[HBA_RESTORE_SELECTION_SIZE] = {};
    size_t count = 0;
    for (const auto &group : kGroups) {
        const int yes = HBA_askYesByDefault(group.question);
        if (yes == HBA_ANSWER_END_OF_INPUT) return RestoreDialogue::EndOfInput;
        if (yes == HBA_ANSWER_YES) chosen[count++] = group.letter;
    }
    std::snprintf(selection, size, "%s", chosen);
    return RestoreDialogue::Chosen;
}

}  // namespace

int restoreDefaults_hasLetter(const char *text, char letter) {
    if (text == nullptr) return 0;
    // The cast matters: toupper is undefined for negative values other than EOF, which a plain
    // char above 127 can become.
    const int wanted = std::toupper(static_cast<unsigned char>(letter));
    for (const char *p = text; *p != '\0'; ++p) {
        if (std::toupper(static_cast<unsigned char>(*p)) == wanted) return 1;
    }
    return 0;
}

uint32_t restoreDefaults_flags(const char *letters, int acb) {
    // With ACB this is the union of the single groups, 0x60 | 0x10 | 0x4 | 0x2. Without it, 0x17
    // builds on the 0x1 of N and I, not on F's 0x2000000.
    if (has(letters, 'A')) return acb ? 0x76u : 0x17u;
    uint32_t flags = 0;
    // F takes precedence over N and I, which share one value. With ACB "FT" gives 0x60 | 0x2 =
    // 0x62; without it "NT" gives 0x1 | 0x2 = 0x3. B adds no bit.
    if (has(letters, 'F'))
        flags = acb ? 0x60u : 0x2000000u;
    else if (has(letters, 'N') || has(letters, 'I'))
        flags = acb ? 0x60u : 0x1u;
    if (has(letters, 'V')) flags |= 0x10u;
    if (has(letters, 'T')) flags |= 0x2u;
    if (has(letters, 'C')) flags |= 0x4u;
    return flags;
}

uint32_t restoreDefaults_mask(const char *letters, int acb) {
    if (has(letters, 'A')) return kAllOnes;
    const bool firmware = has(letters, 'F');
    const bool network = has(letters, 'N');
    const bool name = has(letters, 'I');
    if (acb) {
        // The three masks share no bits; "FN" gives 0x1EFFFFF.
        return (firmware ? kFirmwareMaskAcb : 0) | (network ? kNetworkMask : 0) |
               (name ? kIscsiNameMask : 0);
    }
    // Without ACB the firmware group restores everything but what N and I
    // then keep back; without F, N and I select their own bits.
    uint32_t mask = firmware ? kFirmwareMaskNoAcb : 0;
    // "F" alone yields 0x3D1F060, "FN" 0x2100000 and "FNI" 0x100000, while "NI" yields 0x3C1F060.
    if (network) mask = firmware ? (mask & ~kNetworkMask) : (mask | kNetworkMask);
    if (name) mask = firmware ? (mask & ~kIscsiNameMask) : (mask | kIscsiNameMask);
    return mask;
}

uint32_t restoreDefaults_mask1(const char *letters, int acb) {
    if (!acb) return 0;
    if (has(letters, 'A')) return kAllOnes;
    // The two masks overlap in 0x200000, so they must be ORed, not added; "FN" gives 0x1FFFFFFF.
    return (has(letters, 'F') ? kFirmwareMask1 : 0) | (has(letters, 'N') ? kNetworkMask1 : 0);
}

uint32_t restoreDefaults_Implemention(hbaEntry_t *hba, const char *letters) {
    APP_TRACE_ENTERING();
    if (hba == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    if (letters == nullptr || letters[0] == '\0') return NARL_STATUS_CORE_ERR_INV;
    if (!chipOffersRestore(hba)) return NARL_STATUS_CORE_ERR_NOT_SUPPORTED;

    // A port without IFW data counts as having no ACB and takes the call without mask1.
    const int acb = (hba->IFW != nullptr && hba->IFW->acbSupported != 0) ? 1 : 0;
    const uint32_t flags = restoreDefaults_flags(letters, acb);
    const uint32_t mask = restoreDefaults_mask(letters, acb);
    const uint32_t mask1 = restoreDefaults_mask1(letters, acb);
    const int inst = hba->tableInst;
    APP_TRACE(900, "inst %d Restore Defaults defaultFlags = 0x%08x\n", inst, flags);
    APP_TRACE(900, "inst %d Restore Defaults defaultMask = 0x%08x\n", inst, mask);
    APP_TRACE(900, "inst %d Restore Defaults defaultMask1 = 0x%08x\n", inst, mask1);

    // The boot settings (letters A and B) are restored and written first;
    // their result is the restore's unless the library then refuses.
    uint32_t status = NARL_STATUS_SUCCESS;
    // A failure here does not stop the remaining groups from being restored.
    if (has(letters, 'A') || has(letters, 'B'))
        status = bootcode_restore_factory_defaults(static_cast<uint32_t>(inst));
    const XRMGT_STATUS rc = acb ? XRRestoreDefaultsV2(hba->device, flags, mask, mask1)
                                : XRRestoreDefaults(hba->device, flags, mask);
    // Returns without a reset; boot settings already written stay written.
    if (rc != XRMGT_NONE) {
        APP_TRACE(TRACE_ENTRY, "inst %d Restore Defaults failed rc=0x%x\n", inst, rc);
        return NARL_STATUS_CORE_ERR_XRMFAIL;
    }
    HBA_Reset(static_cast<uint32_t>(inst));
    return status;
}

// ---- The dialogue ----------------------------------------------------------------------

uint32_t HBA_askRestoreDefaults(char *selection, size_t size) {
    if (selection == nullptr || size < HBA_RESTORE_SELECTION_SIZE) return NARL_STATUS_CORE_ERR_INV;
    return askRestoreDialogue(selection, size) == RestoreDialogue::Chosen
               ? NARL_STATUS_SUCCESS
               : NARL_STATUS_CORE_ERR_INV;
}

uint32_t HBA_RestoreDefaults() {
    APP_TRACE_ENTERING();
    const hbaEntry_t *entry = HBA_getCurrentHBA();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    // Stands when the model gate refuses, so that case shares the error report at the end.
    uint32_t status = NARL_STATUS_CORE_ERR_NOT_SUPPORTED;
    if (restoreDefaultsAllowed(entry)) {
        char selection[HBA_RESTORE_SELECTION_SIZE];
        switch (askRestoreDialogue(selection, sizeof selection)) {
        // Leaves without the error text and pause that a refused answer gets, as no input remains
        // to answer a pause.
        case RestoreDialogue::EndOfInput: return NARL_STATUS_CORE_ERR_INV;
        case RestoreDialogue::Refused: status = NARL_STATUS_CORE_ERR_INV; break;
        case RestoreDialogue::Chosen:
            // The worker would reject empty letters with an error, but choosing no group is a
            // success.
            if (selection[0] == '\0') return NARL_STATUS_SUCCESS;
            APP_TRACE(TRACE_ENTRY, "restore defaults selection \"%s\"\n", selection);
            // Fetched again because entry is const. The refresh follows whatever the status, since
            // a failed restore may already have written boot settings.
            status = restoreDefaults_Implemention(HBA_getCurrentHBA(), selection);
            // The adapter changed underneath the model: read every port again.
            HBA_Refresh();
            break;
        }
    }
    if (status != NARL_STATUS_SUCCESS) {
        mevo_CorePrintError(static_cast<int32_t>(status));
        menuPause(nullptr);
    }
    return status;
}
