// A port's boot settings: editors, display, menu and factory restore (see
// the header).
#include "settings/boot_settings.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/core_utils.h"
#include "core/error_catalog.h"
#include "core/fixed_field.h"
#include "core/trace.h"
#include "framework/arg_parser.h"
#include "framework/menu_engine.h"
#include "framework/menu_pause.h"
#include "framework/option_rows.h"
#include "hba/boot_code.h"
#include "hba/boot_state.h"
#include "hba/discovery.h"
#include "hba/firmware_update.h"
#include "hba/initfw_image.h"
#include "hba/iutils.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "hba/save_questions.h"
#include "hba/save_reset.h"
#include "hba/version_checks.h"
#include "narl/narl.h"
#include "os/firmware_gates.h"
#include "targets/lun_listing.h"
#include "targets/target_ids.h"
#include "targets/target_prompts.h"
#include "targets/target_table.h"
#include "xrm/xrm_families.h"

namespace {

// ---- Texts ---------------------------------------------------------------------------------

constexpr const char kNotOnPlatform[] = "This HW platform does not support a BIOS/UEFI.\n";
constexpr const char kNoDhcpSettings[] =
    "The Board Type or FW version does not\nsupport enhanced BIOS/UEFI (BIOS/UEFI DHCP).\n";
constexpr const char kProceedAnyway[] =
    "Do you want to proceed with setting the boot target LUN anyway? [no]\n";
constexpr const char kNoLunInfo[] = "Cannot obtain Lun Information for this target.\n";

// Room for a typed answer: up to 127 characters.
constexpr size_t kAnswerSize = 128;

// ---- Modes ---------------------------------------------------------------------------------

// The mode list's lines; DHCP marks the three DHCP modes, oem the two of
// the OEM card only.
struct ModeLine {
    const char *text;
    // Such a line is still printed when the port's DHCP is off, with " (Disabled)" after it.
    bool dhcp;
    // Such a line is left out of the list on other cards.
    bool oem;
};

// The number a user types is the one inside the text, not an index into this table.
// validateBotcodeUserInput, setBootcodeFlags and modeShown use the same numbers, so renumbering a
// line here means changing them too.
constexpr ModeLine kModeLines[] = {
    {"1) BIOS/UEFI Boot Disabled", false, false},
    {"2) BIOS/UEFI Boot Manual Mode", false, false},
    {"3) BIOS/UEFI Boot DHCP-Root Path", true, false},
    {"4) BIOS/UEFI Boot DHCP-Vendor", true, false},
    {"5) BIOS/UEFI Boot DHCP-Auto", true, false},
    {"6) BIOS/UEFI Boot Auto", false, true},
    {"7) BIOS/UEFI Boot System Mode", false, true},
};

// ---- Small helpers -------------------------------------------------------------------------

bool portDhcpOn(const hbaEntry_t &entry) {
    // A port without a firmware image counts as DHCP off, which keeps the null pointer from being
    // followed.
    return entry.IFW != nullptr && (entry.IFW->IFW_image.DeviceInfo.TCPOptions & hbafw::TCPO_DHCP) != 0;
}

// Any status but success counts as unsupported, so callers need not tell the reasons apart.
bool bootcodeUnsupported(const hbaEntry_t &entry) {
    return checkBootcodeSupport(&entry.BootcodeInfo.BootcodeData) != NARL_STATUS_SUCCESS;
}

// Reads one answer; false at end of input.
bool readAnswer(char (&answer)[kAnswerSize]) { return menuReadLine(answer, sizeof answer) == 0; }

// A number typed as decimal digits only that fits 32 bits.
bool readNumber(const char *text, uint32_t *value) {
    // Ten digits is the length of 4294967295, the largest 32-bit value. The limit also keeps the
    // 64-bit sum below from overflowing.
    if (text == nullptr || text[0] == '\0' || std::strlen(text) > 10) return false;
    uint64_t number = 0;
    for (const char *c = text; *c != '\0'; ++c) {
        // Signs, blanks and letters are all refused, so callers trim the answer first.
        if (*c < '0' || *c > '9') return false;
        number = number * 10 + static_cast<uint64_t>(*c - '0');
    }
    // Ten digits can still be too large: 4294967296 is refused here. On every false return *value
    // is left as it was, and callers rely on their own default.
    if (number > UINT32_MAX) return false;
    *value = static_cast<uint32_t>(number);
    return true;
}

// Upper-cased and trimmed in place.
void normalise(char *answer) {
    mevo_CoreIsEmpty(answer);  // trims
    // Upper case lets callers compare with "ALL" however it was typed.
    menuToUpper(answer);
}

// Writes the LUN with its lowest byte first and zeroes the bytes after the fourth: LUN 258 (0x102)
// becomes 02 01 00 00 and then zeros. The size of PriLUN is used for both boot targets, so the two
// fields must stay equally long.
void storeLun(uint8_t *lunField, uint32_t lun) {
    for (size_t i = 0; i < sizeof BOOTCODEDATA::PriLUN; ++i)
        lunField[i] = i < 4 ? static_cast<uint8_t>(lun >> (8 * i)) : 0;
}

// The reverse of storeLun, reading just the first four bytes. Each byte is widened before its
// shift, because a plain byte shifted by 24 could run into the sign bit of int.
uint32_t lunOf(const uint8_t (&lunField)[8]) {
    return static_cast<uint32_t>(lunField[0]) | static_cast<uint32_t>(lunField[1]) << 8 |
           static_cast<uint32_t>(lunField[2]) << 16 | static_cast<uint32_t>(lunField[3]) << 24;
}

// False means either that the LUN is not in the table or that no table is loaded. Callers take
// both as a reason to ask or warn, not as an error.
bool lunListed(const HBATgtEntry &slot, uint32_t lun) {
    if (slot.LunTbl == nullptr) return false;
    for (uint32_t i = 0; i < slot.NumberOfLuns; ++i) {
        if (slot.LunTbl[i].LunNum == lun) return true;
    }
    return false;
}

// The target byte holds the slot in its low bits and a flag saying that a target is set. The mask
// would silently turn a slot that is too high into another one, so the range must be checked
// before this call. Both pointers must lead into entry's own boot block, since that is the block
// marked modified.
void storeTarget(hbaEntry_t &entry, uint32_t slot, uint32_t lun, uint8_t *targetByte,
                 uint8_t *lunField) {
    *targetByte = static_cast<uint8_t>((slot & HBATGT_BOOT_ID_MASK) | HBATGT_BOOT_CONFIGURED);
    storeLun(lunField, lun);
    // This changes the block in memory only; the flag records that it still has to be written to
    // the adapter.
    entry.BootcodeInfo.modified = 1;
}

uint32_t instOf(const hbaEntry_t &entry) { return static_cast<uint32_t>(entry.tableInst); }

// The answer to the "anyway" question: true only for yes.
bool proceedAnyway() {
    menuPrint("%s", kProceedAnyway);
    char answer[kAnswerSize];
    // End of input counts as no, so nothing is stored without an explicit yes.
    if (!readAnswer(answer)) return false;
    return mevo_CoreIsYes(answer) != 0;
}

// Clears one boot target of entry and marks the block modified.
void clearBootTarget(hbaEntry_t &entry, bool primary) {
    // Zeroing the target byte also drops its configured flag, and it is this flag that makes
    // showTarget print NA. A LUN of 0 alone would not do so, being a valid LUN.
    BOOTCODEDATA &boot = entry.BootcodeInfo.BootcodeData;
    uint8_t &targetByte = primary ? boot.PriID : boot.SecID;
    uint8_t *lun = primary ? boot.PriLUN : boot.SecLUN;
    targetByte = 0;
    std::memset(lun, 0, sizeof boot.PriLUN);
    entry.BootcodeInfo.modified = 1;
}

// Serves both "Clear" items of the menu. It reports its own outcome and edits only the block in
// memory, so the change has to be saved separately.
uint32_t unsetInteractive(bool primary) {
    APP_TRACE_ENTERING();
    hbaEntry_t *entry = HBA_getCurrentHBA();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    const char *which = primary ? "primary" : "secondary";
    if (bootcodeUnsupported(*entry)) {
        APP_TRACE(TRACE_RESULT, "%s", kNotOnPlatform);
        APP_TRACE(TRACE_ENTRY, "Failed to clear the %s boot target.\n", which);
        menuPause(nullptr);
        return NARL_STATUS_CORE_ERR_NOT_SUPPORTED;
    }
    clearBootTarget(*entry, primary);
    // During a factory restore the success message drops to the trace level of function entry, so
    // it does not appear as a result the user asked for.
    const uint32_t level = hbaBootcode_getFacRestoreActive() != 0 ? TRACE_ENTRY : TRACE_RESULT;
    APP_TRACE(level, "Successfully cleared the %s boot target.\n", which);
    return NARL_STATUS_SUCCESS;
}

// The command-line twin prints nothing and does not pause; its caller learns the outcome from the
// status alone.
uint32_t unsetCommandLine(uint32_t inst, bool primary) {
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (bootcodeUnsupported(*entry)) return NARL_STATUS_CORE_ERR_NOT_SUPPORTED;
    clearBootTarget(*entry, primary);
    return NARL_STATUS_SUCCESS;
}

// A DHCP ID field and its length.
struct DhcpIdField {
    // Points into the entry's own block, so a write through it edits the port's settings. The
    // description must not outlive that entry.
    char *text;
    size_t fieldSize;
    uint8_t *length;
    // The limit for the characters of an ID, kept apart from the size of the field that holds
    // them.
    size_t maxChars;
};

// Describing an ID by its field, length byte and limit lets one store routine and one prompt
// routine serve both IDs.
DhcpIdField vendorField(hbaEntry_t &entry) {
    BOOTCODEDHCPDATA &dhcp = entry.BootcodeInfo.BootcodeDhcpData;
    return {dhcp.VendorID, sizeof dhcp.VendorID, &dhcp.VendorIDLength, HBABOOT_VENDOR_ID_MAX};
}

DhcpIdField altClientField(hbaEntry_t &entry) {
    BOOTCODEDHCPDATA &dhcp = entry.BootcodeInfo.BootcodeDhcpData;
    return {dhcp.AltClientID, sizeof dhcp.AltClientID, &dhcp.AltClientIDLength,
            HBABOOT_ALT_CLIENT_ID_MAX};
}

// Stores at most field.maxChars characters of text, zero-padded, with their
// length; marks the block modified.
void storeDhcpId(hbaEntry_t &entry, const DhcpIdField &field, const char *text) {
    // The length is taken from what was stored and not from what was typed, so it stays right when
    // a text is cut to field.maxChars.
    const size_t stored = core::textToFixedField(field.text, field.fieldSize, text, field.maxChars);
    *field.length = static_cast<uint8_t>(stored);
    entry.BootcodeInfo.modified = 1;
}

// Checks the platform, then the DHCP support, and only then prompts, so a user is not asked for an
// ID that could not be used.
uint32_t setDhcpIdInteractive(bool vendor) {
    APP_TRACE_ENTERING();
    hbaEntry_t *entry = HBA_getCurrentHBA();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (bootcodeUnsupported(*entry)) {
        APP_TRACE(TRACE_RESULT, "%s", kNotOnPlatform);
        menuPause(nullptr);
        return NARL_STATUS_CORE_ERR_NOT_SUPPORTED;
    }
    // A port without these settings gets an explanation, and the call still returns success:
    // nothing was changed and nothing failed.
    if (hbaVersionCheck_BootcodeDhcp(entry) != 0) {
        APP_TRACE(TRACE_RESULT, "%s", kNoDhcpSettings);
        menuPause(nullptr);
        return NARL_STATUS_SUCCESS;
    }
    const DhcpIdField field = vendor ? vendorField(*entry) : altClientField(*entry);
    menuPrint("%s", vendor ? "Enter the Vendor ID (8 char max): "
                           : "Enter the Alt Client ID (7 char max): ");
    char answer[kAnswerSize];
    // End of input leaves the old ID in place.
    if (!readAnswer(answer)) return NARL_STATUS_CORE_ERR_INV;
    // This only tells the user; the cut itself happens in storeDhcpId, which enforces the same
    // limit.
    if (std::strlen(answer) > field.maxChars) {
        APP_TRACE(TRACE_RESULT, "%s",
                  vendor ? "The Vendor ID entered is more than\n8 chars and has been truncated.\n"
                         : "The Alt Client ID entered is more than\n7 chars and has been "
                           "truncated.\n");
        menuPause(nullptr);
    }
    // The answer is stored without normalise, so this function keeps upper and lower case as
    // typed. An empty answer clears the ID and sets its length to 0.
    storeDhcpId(*entry, field, answer);
    return NARL_STATUS_SUCCESS;
}

// Works without messages: a text that is too long is shortened with no notice, and a null text
// clears the ID just as an empty one does.
uint32_t setDhcpIdCommandLine(hbaEntry_t *hba, const char *text, bool vendor) {
    if (hba == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (bootcodeUnsupported(*hba)) return NARL_STATUS_CORE_ERR_NOT_SUPPORTED;
    storeDhcpId(*hba, vendor ? vendorField(*hba) : altClientField(*hba), text != nullptr ? text : "");
    return NARL_STATUS_SUCCESS;
}

// ---- Display helpers -----------------------------------------------------------------------

const char *bootcodeKind(uint8_t valid) {
    // Every value but 3 and 1 is named FCode. That takes in 2, and also the special values
    // hbaBootcode_DisplayBootcodeByInstance uses for boot code it cannot report, so those lines
    // carry the same prefix.
    switch (valid) {
    case 3: return "UEFI";
    case 1: return "BIOS";
    default: return "FCode";
    }
}

// Prints one display line with the kind in front of it.
void bootLine(uint32_t level, const BOOTCODEDATA &boot, const char *format, ...) NARL_PRINTF(3, 4);
void bootLine(uint32_t level, const BOOTCODEDATA &boot, const char *format, ...) {
    // Text beyond 255 characters is cut by vsnprintf, prefix not counted.
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The finished line is passed as an argument and not as a format, so a percent sign in a
    // version or ID read from the adapter is printed as it stands.
    APP_TRACE(level, "%s", bootcodeKindPrefix(boot, line).c_str());
}

struct ModeShown {
    std::string name;
    // The menu number of the mode, 1 to 7, or 0 when the stored settings match no line of the
    // menu.
    int number;
    // The trace level for the display line, so that an inconsistent DHCP setting can stand out as
    // a warning.
    uint32_t level;
};

// Works back from the stored settings to the menu's mode. The mode byte alone is not enough: the
// root-path and vendor flags tell the DHCP modes apart, and the card type decides some cases.
ModeShown modeShown(const hbaEntry_t &entry) {
    const BOOTCODEDATA &boot = entry.BootcodeInfo.BootcodeData;
    // The mode sits above the low eight bits of Flags: 0x0200 gives 2, whatever the low byte
    // holds.
    const int modeByte = boot.Flags >> 8;
    const bool oem = isOKTCard(&entry) != 0;
    const bool rootPath = rootPathOn(&entry) != 0;
    const bool vendor = vendorOn(&entry) != 0;
    switch (modeByte) {
    case 0: return {"Disabled", 1, TRACE_RESULT};
    case 1: return {"Manual", 2, TRACE_RESULT};
    // Value 2 stands for three menu modes: both flags give 5, vendor alone 4 and root path alone
    // 3.
    case 2:
        // Both flags must be tested together first, since the single tests below would also match
        // and report the narrower mode.
        if (rootPath && vendor) return {"DHCP-Auto", 5, TRACE_RESULT};
        if (vendor) return {"DHCP-Vendor ID", 4, TRACE_RESULT};
        if (rootPath && !oem) return {"DHCP-Root Path", 3, TRACE_RESULT};
        // Reached with neither flag, or with root path alone on an OEM card. The bracket at the
        // end of the name tells the two card types apart.
        return {oem ? "DHCP (]" : "DHCP (?)", 0, TRACE_WARNING};
    case 3: return {"System Mode", 7, TRACE_RESULT};
    case 4:
        // Auto is recognised only with the OEM card and both flags; any other mix is shown with a
        // question mark and number 0.
        if (oem && rootPath && vendor) return {"Auto", 6, TRACE_RESULT};
        return {"Auto (?)", 0, TRACE_RESULT};
    // A value without a case is printed as a number, so an unfamiliar setting stays visible: 9
    // gives a name ending in "9".
    default: {
        char name[32];
        std::snprintf(name, sizeof name, "%s %d", "Unknown - ", modeByte);
        return {name, 0, TRACE_RESULT};
    }
    }
}

void showTarget(const BOOTCODEDATA &boot, const char *label, uint8_t targetByte,
                const uint8_t (&lun)[8]) {
    // The flag decides and not the ID, because slot 0 is a valid target: a byte with the flag and
    // ID 0 prints 0, a byte of 0 prints NA.
    if ((targetByte & HBATGT_BOOT_CONFIGURED) == 0) {
        bootLine(TRACE_RESULT, boot, "%s NA   \n", label);
        return;
    }
    // The flag is masked off so that only the slot number is printed.
    bootLine(TRACE_RESULT, boot, "%s %-3d   LUN: %-3d\n", label,
             static_cast<int>(targetByte & HBATGT_BOOT_ID_MASK), static_cast<int>(lunOf(lun)));
}

// ---- Menu ----------------------------------------------------------------------------------

HBABOOTCODE_MenuHooks menuHooks{};

// Without a hook the item explains itself and returns success, so choosing it does not count as an
// error.
uint32_t selectPortItem() {
    if (menuHooks.selectPort != nullptr) return menuHooks.selectPort();
    APP_TRACE(TRACE_RESULT, "%s feature not supported for this release.\n", "Select HBA Port");
    return NARL_STATUS_SUCCESS;
}

// A hook replaces the whole save; without one the current port's settings are saved directly.
uint32_t saveChangesItem() {
    if (menuHooks.saveChanges != nullptr) return menuHooks.saveChanges();
    return HBA_SaveHBASettings(HBA_getCurrentInstance());
}

void headerItem() {
    if (menuHooks.header != nullptr) menuHooks.header();
}

// The handlers take no arguments. The editors defined here find their port through
// HBA_getCurrentHBA each time they run, so they follow a change of port made from this same menu.
// The end row has to stay last.
cmdEntry_t bootMenuItems[] = {
    MENU_ITEM("NOTused", "none", "Display BIOS/UEFI Information",
                   hbaBootcode_DisplayBootcodeInfo),
    MENU_ITEM("NOTused", "none", "Set BIOS/UEFI Mode", hbaBootcode_setBootcodeMode),
    MENU_ITEM("NOTused", "none", "Set Primary Boot Target Information", hbaBootcode_SetPri),
    MENU_ITEM("NOTused", "none", "Set Secondary Boot Target Information", hbaBootcode_SetSec),
    MENU_ITEM("NOTused", "none", "Clear Primary Boot Target Information",
                   hbaBootcode_UnSetPri),
    MENU_ITEM("NOTused", "none", "Clear Secondary Boot Target Information",
                   hbaBootcode_UnSetSec),
    MENU_ITEM("NOTused", "none", "Set Vendor ID", hbaBootcode_SetVendorID),
    MENU_ITEM("NOTused", "none", "Set Alternative Client ID", hbaBootcode_SetAltClientID),
    MENU_ITEM("S", "NULL", "Save changes", saveChangesItem),
    MENU_ITEM("NOTused", "SWA", "Select HBA Port", selectPortItem),
    MENU_ITEM("R", "NULL", "Refresh", HBA_Refresh),
    MENU_ITEM("E", "NULL", "Exit", HBABOOTCODE_ExitMenu),
    CMD_END_ROW,
};

// Not const, because HBABOOTCODE_ExitMenu ends the menu by clearing the running member of this
// record.
menuRecord_t bootMenu = {
    "tavex PORT BIOS/UEFI Settings Menu",
    "PORT BIOS/UEFI Settings Menu",
    "enter selection",
    0,
    0,
    headerItem,
    bootMenuItems,
    nullptr,
    "End Of Table",
};

}  // namespace

// ---- Modes ---------------------------------------------------------------------------------

uint32_t validateBotcodeUserInput(int dhcpOn, int oemCard, int mode) {
    // Starts from refusal, so a number that no branch accepts stays invalid, including 0 and
    // negative ones.
    bool allowed = false;
    if (dhcpOn != 0) {
        // With DHCP on the card type sets only the upper end: 6 is valid on an OEM card and
        // refused on any other.
        allowed = mode >= 1 && mode <= (oemCard != 0 ? 7 : 5);
    } else if (oemCard != 0) {
        // Leaves an OEM card 1, 2, 3, 6 and 7 while DHCP is off.
        allowed = mode >= 1 && mode <= 7 && mode != 4 && mode != 5;
    } else {
        allowed = mode == 1 || mode == 2;
    }
    return allowed ? NARL_STATUS_SUCCESS : NARL_STATUS_CORE_ERR_INV;
}

// The result of the DHCP version check picks one of three paths: the short list of the
// first-generation chip, a refusal, or the full list with its validation. Each path that accepts a
// mode hands it to a setter that works on the current entry.
uint32_t hbaBootcode_setBootcodeMode() {
    APP_TRACE_ENTERING();
    hbaEntry_t *entry = HBA_getCurrentHBA();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (bootcodeUnsupported(*entry)) {
        APP_TRACE(TRACE_RESULT, "%s", kNotOnPlatform);
        menuPause(nullptr);
        return NARL_STATUS_CORE_ERR_NOT_SUPPORTED;
    }
    char answer[kAnswerSize];
    const uint32_t dhcpSupport = hbaVersionCheck_BootcodeDhcp(entry);
    // The check returns a chip model here and not just yes or no. This test must come before the
    // one for any non-zero result, which would otherwise turn the first-generation chip away.
    if (dhcpSupport == XRM_MODEL_7300) {
        // The first-generation chip knows only its two bits.
        menuPrint("Choose from one of the following modes:\n1) BIOS/UEFI Boot Disabled\n"
                  "2) BIOS/UEFI Boot Manual Mode\n");
        if (!readAnswer(answer)) return NARL_STATUS_CORE_ERR_INV;
        normalise(answer);
        // Any answer but 1 or 2 changes nothing, and the call still returns success.
        if (std::strcmp(answer, "1") == 0) hbaBootcode_setFirstGenerationMode(entry, 1);
        if (std::strcmp(answer, "2") == 0) hbaBootcode_setFirstGenerationMode(entry, 2);
        return NARL_STATUS_SUCCESS;
    }
    if (dhcpSupport != 0) {
        APP_TRACE(TRACE_RESULT, "This Board Model does not support setting the BIOS/UEFI mode.\n"
                                "Use Zapset to enable BIOS/UEFI.\n");
        menuPause(nullptr);
        return NARL_STATUS_SUCCESS;
    }

    // Both facts are read once and used for the list and for the check of the answer, so the two
    // judge the same state.
    const bool dhcpOn = portDhcpOn(*entry);
    const bool oem = isOKTCard(entry) != 0;
    menuPrint("Choose from one of the following modes:\n");
    for (const ModeLine &line : kModeLines) {
        // Skipping a line does not shift the others, because each text carries its own number.
        if (line.oem && !oem) continue;
        menuPrint("%s%s\n", line.text, line.dhcp && !dhcpOn ? " (Disabled)" : "");
    }
    if (!dhcpOn) menuPrint("(BIOS/UEFI Boot DHCP Mode is not available unless HBA DHCP is on)\n");
    menuPrint("Please Enter Selection: ");
    if (!readAnswer(answer)) return NARL_STATUS_CORE_ERR_INV;
    normalise(answer);
    uint32_t mode = 0;
    // The tests run in this order for a reason: mode is set only once readNumber succeeds, and the
    // limit of 7 is applied before the cast, so 4294967295 cannot reach the validator as a
    // negative number.
    if (!readNumber(answer, &mode) || mode > 7 ||
        validateBotcodeUserInput(dhcpOn ? 1 : 0, oem ? 1 : 0, static_cast<int>(mode)) != 0) {
        mevo_CorePrintError(NARL_STATUS_CORE_ERR_INV);
        menuPause(nullptr);
        return NARL_STATUS_CORE_ERR_INV;
    }
    return setBootcodeFlags(entry, static_cast<int>(mode));
}

// ---- Boot targets -------------------------------------------------------------------------

uint32_t hbaBootcode_setBootTargetNoLun(hbaEntry_t *hba, uint32_t slot, uint8_t *targetByte,
                                        uint8_t *lunField) {
    // The way out of hbaBootcode_SetXXTgtLun when a target has no LUN table or an empty one. It
    // relies on that caller having checked slot, because storeTarget would mask a high one into
    // another target.
    if (hba == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    APP_TRACE(TRACE_RESULT, "%s", kNoLunInfo);
    // Declining is a normal choice: the old boot target stays and the status is success.
    if (!proceedAnyway()) return NARL_STATUS_SUCCESS;
    menuPrint("Enter a LUN Number[%s]:", "(default 0)");
    char answer[kAnswerSize];
    if (!readAnswer(answer)) return NARL_STATUS_CORE_ERR_INV;
    normalise(answer);
    uint32_t lun = 0;
    // An empty answer and "ALL" both keep LUN 0, and "5" stores 5. Other text is an error here,
    // since there is no LUN table to check a substitute against.
    if (answer[0] != '\0' && std::strcmp(answer, "ALL") != 0 && !readNumber(answer, &lun))
        return NARL_STATUS_CORE_ERR_INV;
    storeTarget(*hba, slot, lun, targetByte, lunField);
    return NARL_STATUS_SUCCESS;
}

// Asks for a target, makes sure its LUNs are loaded, offers them, and stores the choice in the
// given fields. Nothing is written to those fields until the last step, so an early return leaves
// the old boot target whole.
uint32_t hbaBootcode_SetXXTgtLun(hbaEntry_t *hba, uint8_t *targetByte, uint8_t *lunField) {
    APP_TRACE_ENTERING();
    if (hba == nullptr || targetByte == nullptr || lunField == nullptr)
        return NARL_STATUS_CORE_ERR_NO_HBA;
    if (bootcodeUnsupported(*hba)) return NARL_STATUS_CORE_ERR_NOT_SUPPORTED;
    // A value that is no valid slot, so the range check below catches a call that succeeds without
    // choosing one.
    int32_t targetId = -1;
    const uint32_t chosen = HBATGT_readUserTGT(&targetId, HBATGT_LIST_BOOTABLE, hba, 1, 0);
    // Passed on unchanged, so that hbaBootcode_SetXXTgtLun_int can pick the message for the exact
    // reason.
    if (chosen != NARL_STATUS_SUCCESS) return chosen;
    // The bootable list offers only IDs a boot target byte can name.
    if (targetId < 0 || static_cast<uint32_t>(targetId) > HBATGT_BOOT_ID_MAX ||
        hba->TgtTbl == nullptr)
        return NARL_STATUS_CORE_ERR_TGT_INV;
    const auto slot = static_cast<uint32_t>(targetId);
    // A reference and not a copy: the load below fills in this same slot, and the tests after it
    // have to see the new table.
    HBATgtEntry &target = hba->TgtTbl[slot];
    // The LUNs are loaded only when no table is there yet; a table already present is used as it
    // is.
    if (target.LunTbl == nullptr &&
        HBATGT_LoadTgtLunInfo(instOf(*hba), slot, 1) != NARL_STATUS_SUCCESS)
        return hbaBootcode_setBootTargetNoLun(hba, slot, targetByte, lunField);
    // Tested again because a load can succeed and still leave no LUNs to offer.
    if (target.LunTbl == nullptr || target.NumberOfLuns == 0)
        return hbaBootcode_setBootTargetNoLun(hba, slot, targetByte, lunField);

    const auto count = static_cast<int32_t>(target.NumberOfLuns);
    int32_t length = 0;
    // A first pass measures the list, so the buffer can be sized before buildLunList_v2 fills it.
    // A length of 0 or less is refused before it is converted to an unsigned size.
    if (estimate_buff_len_before_buildLunList(count, target.LunTbl, &length) != 0 || length <= 0)
        return NARL_STATUS_CORE_ERR_INV;
    // One more byte leaves room for the terminating zero.
    const size_t size = static_cast<size_t>(length) + 1;
    // The nothrow form returns null when memory runs out, which the next line turns into a status;
    // plain new would throw instead.
    std::unique_ptr<char[]> list(new (std::nothrow) char[size]);
    if (!list) return NARL_STATUS_CORE_ERR_MEMFAIL;
    if (buildLunList_v2(list.get(), size, count, target.LunTbl) != 0) return NARL_STATUS_CORE_ERR_INV;
    menuPrint("Enter a LUN Number[%s,(default 0)]:", list.get());
    char answer[kAnswerSize];
    if (!readAnswer(answer)) return NARL_STATUS_CORE_ERR_INV;
    normalise(answer);
    uint32_t lun = 0;
    // Nothing, "ALL" or anything but a number is LUN 0, which the LUN table
    // then confirms like any other.
    if (!readNumber(answer, &lun)) lun = 0;
    // The question is asked only for a LUN missing from the table. Typing "abc" becomes LUN 0
    // above, so it passes without a question if the target has a LUN 0.
    if (!lunListed(target, lun) && !proceedAnyway()) return NARL_STATUS_SUCCESS;
    storeTarget(*hba, slot, lun, targetByte, lunField);
    return NARL_STATUS_SUCCESS;
}

// Runs the chooser on the current port's primary or secondary fields and turns a failure into a
// message for the menu.
uint32_t hbaBootcode_SetXXTgtLun_int(int primary) {
    hbaEntry_t *entry = HBA_getCurrentHBA();
    // Covers the case without a current port, which then gets its message from the same switch as
    // the other errors.
    uint32_t status = NARL_STATUS_CORE_ERR_NO_HBA;
    if (entry != nullptr) {
        BOOTCODEDATA &boot = entry->BootcodeInfo.BootcodeData;
        status = primary != 0 ? hbaBootcode_SetXXTgtLun(entry, &boot.PriID, boot.PriLUN)
                              : hbaBootcode_SetXXTgtLun(entry, &boot.SecID, boot.SecLUN);
    }
    // Success returns without a message or a pause.
    if (status == NARL_STATUS_SUCCESS) return status;
    // Stays in place for a status that has no case below.
    const char *text = "An error occurred, reason unknown.\n";
    switch (status) {
    case NARL_STATUS_CORE_ERR_INV: text = "Invalid input.\n"; break;
    case NARL_STATUS_CORE_ERR_NO_HBA: text = "The HBA specified is invalid.\n\n"; break;
    case NARL_STATUS_CORE_ERR_NOCOUNT: text = "No targets are available for assignment.\n"; break;
    case NARL_STATUS_CORE_ERR_NOT_SUPPORTED: text = kNotOnPlatform; break;
    case NARL_STATUS_CORE_ERR_INV_LUN: text = "Invalid Lun.\n"; break;
    case NARL_STATUS_CORE_ERR_NO_LUN_INFO: text = kNoLunInfo; break;
    case NARL_STATUS_CORE_ERR_BOOT_TARGET:
        text = "Selected target is a boot target and BIOS/UEFI boot is enabled.\n";
        break;
    default: break;
    }
    APP_TRACE(TRACE_RESULT, "%s", text);
    menuPause(nullptr);
    // The caller still gets the original status after the user has read the text.
    return status;
}

uint32_t hbaBootcode_SetPri() { return hbaBootcode_SetXXTgtLun_int(1); }

uint32_t hbaBootcode_SetSec() { return hbaBootcode_SetXXTgtLun_int(0); }

// The command-line form cannot ask questions, so it refuses an unusable target but only warns
// about an unknown LUN. It reports the change through *modified and does not touch the entry's own
// flag itself.
uint32_t hbaBootcode_SetXXTgtLun_cl(hbaEntry_t *hba, uint32_t target, uint32_t lun,
                                    int32_t *modified, uint8_t *targetByte, uint8_t *lunField) {
    APP_TRACE_ENTERING();
    if (hba == nullptr || modified == nullptr || targetByte == nullptr || lunField == nullptr)
        return NARL_STATUS_CORE_ERR_NO_HBA;
    if (bootcodeUnsupported(*hba)) return NARL_STATUS_CORE_ERR_NOT_SUPPORTED;
    // The boot target byte has seven bits for the slot: a higher slot would
    // be stored as another target.
    if (target > HBATGT_BOOT_ID_MAX) return NARL_STATUS_CORE_ERR_TGT_INV;
    const uint32_t inst = instOf(*hba);
    // Targets may not have been loaded yet. The result of the load is not examined; the table is
    // tested instead.
    if (hba->TgtTbl == nullptr) HBA_LoadDDBs(inst, 'r');
    // A slot without a device is empty and cannot be booted from. The range check above has to
    // come first, since target is used as an index here.
    if (hba->TgtTbl == nullptr || hba->TgtTbl[target].dev == nullptr)
        return NARL_STATUS_CORE_ERR_TGT_INV;
    HBATgtEntry &slot = hba->TgtTbl[target];
    // A failed load is not an error here: it leaves no table, lunListed then answers false and the
    // warning follows.
    if (slot.LunTbl == nullptr) HBATGT_LoadTgtLunInfo(inst, target, 1);
    if (!lunListed(slot, lun))
        APP_TRACE(TRACE_RESULT, "Lun information is not available for selection, proceeding anyway.\n");
    *targetByte = static_cast<uint8_t>(target | HBATGT_BOOT_CONFIGURED);
    // Stored even when the LUN was not found, so a target can be set up before its LUNs are
    // visible.
    storeLun(lunField, lun);
    *modified = 1;
    return NARL_STATUS_SUCCESS;
}

uint32_t hbaBootcode_UnSetPri() { return unsetInteractive(true); }

uint32_t hbaBootcode_UnSetSec() { return unsetInteractive(false); }

uint32_t hbaBootcode_UnSetPri_cl(uint32_t inst) { return unsetCommandLine(inst, true); }

uint32_t hbaBootcode_UnSetSec_cl(uint32_t inst) { return unsetCommandLine(inst, false); }

// ---- DHCP IDs ----------------------------------------------------------------------------

uint32_t hbaBootcode_SetVendorID() { return setDhcpIdInteractive(true); }

uint32_t hbaBootcode_SetAltClientID() { return setDhcpIdInteractive(false); }

uint32_t hbaBootcode_SetVendorID_cl(hbaEntry_t *hba, const char *text) {
    return setDhcpIdCommandLine(hba, text, true);
}

uint32_t hbaBootcode_SetAltClientID_cl(hbaEntry_t *hba, const char *text) {
    return setDhcpIdCommandLine(hba, text, false);
}

// ---- Display -----------------------------------------------------------------------------

std::string bootcodeKindPrefix(const BOOTCODEDATA &bootcode, const std::string &line) {
    // Puts the kind and one blank in front of the line: a BootcodeValid of 3 turns "Version: 2.05"
    // into "UEFI Version: 2.05".
    std::string text = bootcodeKind(bootcode.BootcodeValid);
    text += ' ';
    text += line;
    return text;
}

// First decides from BootcodeValid whether there is anything to show, then prints the mode, both
// targets, the DHCP IDs and the versions. Those that depend on the firmware or the chip are left
// out or replaced by other lines.
uint32_t hbaBootcode_DisplayBootcodeByInstance(uint32_t inst) {
    APP_TRACE_ENTERING();
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    const BOOTCODEDATA &boot = entry->BootcodeInfo.BootcodeData;
    // Values 1 to 3 go on to the full display. The others print one explanation and return
    // success, because the explanation is the answer to the request.
    switch (boot.BootcodeValid) {
    case 1:
    case 2:
    case 3: break;
    case HBA_BOOTCODE_VERSION_TOO_OLD:
        bootLine(TRACE_RESULT, boot,
                 "The BIOS/UEFI (%d.%d) version loaded is not supported by this application.\n",
                 boot.MajorVer, boot.MinorVer);
        return NARL_STATUS_SUCCESS;
    case HBA_BOOTCODE_FW_TOO_OLD:
        bootLine(TRACE_RESULT, boot,
                 "The FW version loaded (%s) does not permit the BIOS/UEFI to be reported.\n",
                 iutils_format_str_x_yy_xxx(core::fixedFieldText(entry->PortalInfo.FWVersion).text));
        return NARL_STATUS_SUCCESS;
    case HBA_BOOTCODE_NOT_ON_PLATFORM:
        bootLine(TRACE_RESULT, boot, "%s", kNotOnPlatform);
        return NARL_STATUS_SUCCESS;
    default:
        bootLine(TRACE_RESULT, boot, "BIOS/UEFI is not loaded on this Port.\n");
        return NARL_STATUS_SUCCESS;
    }

    // Decides two parts of the display: whether the mode is shown in full or just as enabled or
    // not, and whether the DHCP IDs appear at all.
    const bool dhcpSettings = hbaVersionCheck_BootcodeDhcp(entry) == 0;
    if (!dhcpSettings) {
        bootLine(TRACE_RESULT, boot, "Enabled: %s\n", hbaBootcode_IsEnabled(entry) != 0 ? "True" : "False");
    } else {
        const ModeShown mode = modeShown(*entry);
        // The number in brackets is the menu's mode number and not the stored mode byte: a stored
        // byte of 0 prints "Disabled (0x1)".
        bootLine(mode.level, boot, "Mode: %s (0x%x)\n", mode.name.c_str(),
                 static_cast<unsigned>(mode.number));
    }
    showTarget(boot, "Primary Target ID:  ", boot.PriID, boot.PriLUN);
    showTarget(boot, "Secondary Target ID:", boot.SecID, boot.SecLUN);
    if (dhcpSettings) {
        const BOOTCODEDHCPDATA &dhcp = entry->BootcodeInfo.BootcodeDhcpData;
        // Kept in named variables so that the text stays valid for the print calls below.
        const auto vendor = core::fixedFieldText(dhcp.VendorID);
        const auto client = core::fixedFieldText(dhcp.AltClientID);
        // The length byte decides: at 0 the ID is shown as empty even if characters are left in
        // the field.
        bootLine(TRACE_RESULT, boot, "Vendor ID = %s\n", dhcp.VendorIDLength != 0 ? vendor.text : "");
        bootLine(TRACE_RESULT, boot, "Alt Client ID = %s\n",
                 dhcp.AltClientIDLength != 0 ? client.text : "");
    }
    // The minor number is padded to two digits, so 2 and 5 print as 2.05 and not as 2.5.
    bootLine(TRACE_RESULT, boot, "Version: %d.%02d\n", boot.MajorVer, boot.MinorVer);
    // On these chips the BIOS, FCode and EFI versions are read from the device one by one; the
    // others have a single version string in the boot block.
    if (hba_isK7Q(inst) != 0) {
        XRMGT_BOOT_VERSIONS versions{};
        const XRMGT_STATUS rc = XRGetiSCSIBootVersions(entry->device, &versions);
        iutils_trace_call(inst, "XRGetiSCSIBootVersions", rc);
        // A failed read is traced and shown as NA on all three lines; the display as a whole still
        // succeeds.
        const bool read = rc == XRMGT_NONE;
        // The temporary made by fixedFieldText lives until the end of this whole statement, so its
        // text is still valid while bootLine runs. Storing just the pointer for later would leave
        // it dangling.
        bootLine(TRACE_RESULT, boot, "BIOS Version = %s\n",
                 read ? core::fixedFieldText(versions.BIOSVersion).text : "NA");
        bootLine(TRACE_RESULT, boot, "FCode Version = %s\n",
                 read ? core::fixedFieldText(versions.FCodeVersion).text : "NA");
        bootLine(TRACE_RESULT, boot, "EFI Version = %s\n",
                 read ? core::fixedFieldText(versions.EFIVersion).text : "NA");
    } else {
        const auto full = core::fixedFieldText(boot.VersionString);
        bootLine(TRACE_RESULT, boot, "Full Version: %s\n", full.text[0] != '\0' ? full.text : "NA");
    }
    return NARL_STATUS_SUCCESS;
}

uint32_t hbaBootcode_DisplayBootcodeInfo() {
    const uint32_t status = hbaBootcode_DisplayBootcodeByInstance(HBA_getCurrentInstance());
    // The pause comes after a failure as well as after a display, so the menu does not scroll the
    // text away.
    menuPause(nullptr);
    return status;
}

// ---- Menu --------------------------------------------------------------------------------

void HBABOOTCODE_setMenuHooks(const HBABOOTCODE_MenuHooks &hooks) { menuHooks = hooks; }

uint32_t HBABOOTCODE_Menu() {
    // Checked before the menu starts, so its items begin with a current port.
    if (HBA_getCurrentInstance() == HBA_NO_INSTANCE || HBA_getCurrentHBA() == nullptr) {
        APP_TRACE(TRACE_RESULT, "No HBAs Detected in system\n\n");
        menuPause(nullptr);
        return NARL_STATUS_CORE_ERR_NO_HBA;
    }
    return menuRun(&bootMenu);
}

uint32_t HBABOOTCODE_ExitMenu() {
    const hbaEntry_t *entry = HBA_getCurrentHBA();
    if (entry != nullptr) {
        const uint32_t inst = instOf(*entry);
        // Asked while the menu is still marked as running, and only if the port has changes.
        if (HBA_checkForChanges(inst) != 0) HBA_askToSaveChanges(inst);
    }
    // The menu ends whatever the user answered about saving.
    bootMenu.running = 0;
    return NARL_STATUS_SUCCESS;
}

// ---- Factory restore ---------------------------------------------------------------------

uint32_t bootcode_restore_factory_defaults(uint32_t inst) {
    APP_TRACE_ENTERING();
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    // Chips outside this family are left alone, and so are platforms without boot code below. Both
    // count as success, so a restore of the whole port can go on.
    if (hba_isK7Q(inst) == 0) return NARL_STATUS_SUCCESS;
    if (bootcodeUnsupported(*entry)) return NARL_STATUS_SUCCESS;

    // Stays raised until it is lowered near the end. There is no return in between, and an early
    // one added later would leave it set.
    hbaBootcode_setFacRestoreActive(1);
    // Written at once below, but a port that boots the host must not be
    // reset by the restore that follows.
    if (HBA_canReset(inst) == 0) hbaBootcode_setResetBlocked(inst, 1);

    // A failure is remembered and not returned, so the targets and IDs are still cleared and
    // written. Mode 1 is the disabled one.
    bool failed = setBootcodeFlags(entry, 1) != NARL_STATUS_SUCCESS;
    clearBootTarget(*entry, true);
    APP_TRACE(TRACE_ENTRY, "Successfully cleared the primary boot target.\n");
    clearBootTarget(*entry, false);
    APP_TRACE(TRACE_ENTRY, "Successfully cleared the secondary boot target.\n");
    BOOTCODEDHCPDATA &dhcp = entry->BootcodeInfo.BootcodeDhcpData;
    // Text and length are cleared together, since the display goes by the length while the field
    // holds the characters.
    std::memset(dhcp.VendorID, 0, sizeof dhcp.VendorID);
    dhcp.VendorIDLength = 0;
    std::memset(dhcp.AltClientID, 0, sizeof dhcp.AltClientID);
    dhcp.AltClientIDLength = 0;
    entry->BootcodeInfo.modified = 1;

    // Passed to the write as 1 only when the port supports the DHCP settings.
    const int withDhcp = hbaVersionCheck_BootcodeDhcp(entry) == 0 ? 1 : 0;
    // The restore writes to the adapter itself, unlike the menu's editors, which leave that to a
    // later save.
    if (hbaBootcode_SetBootcode(inst, &entry->BootcodeInfo, withDhcp) != NARL_STATUS_SUCCESS)
        failed = true;
    entry->BootcodeInfo.modified = 0;
    hbaBootcode_setFacRestoreActive(0);
    return failed ? NARL_STATUS_CORE_ERR_INV : NARL_STATUS_SUCCESS;
}

// ---- Boot-code image -----------------------------------------------------------------------

namespace {

// Used both when the download fails and when the erase after a bad checksum fails.
constexpr char kDownloadError[] = "An Error occurred downloading the BIOS/UEFI\n";

}  // namespace

// Downloads the file named by the command-line option to the current port, then refreshes what is
// known about the port. A checksum failure gets its own treatment, because the bad image is
// already on the adapter by then.
uint32_t hbaBootcode_WriteBootcodeCode() {
    APP_TRACE_ENTERING();
    const uint32_t inst = HBA_getCurrentInstance();
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;

    uint32_t status = NARL_STATUS_SUCCESS;
    // Firmware that forbids the update leads to a warning only; the status stays success, as it
    // was set above.
    if (OSSFwDeniesBootcodeUpdate(entry->PortalInfo.FWVersion, entry->hbaModel) != 0) {
        APP_TRACE(TRACE_WARNING,
                  "The FW version loaded (%s) does not permit the BIOS/UEFI updated.\n",
                  entry->PortalInfo.FWVersion);
    } else {
        APP_TRACE(TRACE_RESULT, "Downloading BIOS/UEFI\n");
        // These chip models get the flash region by name, the others an empty name.
        const bool namedRegion = entry->hbaModel == XRM_MODEL_7320 ||
                                 entry->hbaModel == XRM_MODEL_7330 ||
                                 xrm::families::isK7QChip(entry->hbaModel);
        status = HBA_FirmwareUpd(inst, menuGetOptionText(PT_BFILE), XRM_FLASH_OPTION_BOOT_CODE,
                                 namedRegion ? "Bootcode" : "", 0);
        if (status == NARL_STATUS_SUCCESS) {
            // The status of the refresh replaces that of the update, so a good download followed
            // by a failed refresh is returned as a failure.
            status = HBA_RefreshByInst(inst);
        } else if (status == NARL_STATUS_CORE_ERR_BOOTCODE_CHECKSUM_FAILURE) {
            // A boot code that failed its checksum must not stay where the
            // adapter would start it.
            const XRMGT_STATUS erased = XREraseBootCode(entry->device);
            iutils_trace_call(inst, "XREraseBootCode", erased);
            // The status stays at the checksum failure even when the erase works, so the caller
            // still learns that no new boot code is in place.
            if (erased == XRMGT_NONE) {
                APP_TRACE(TRACE_ERROR,
                          "The checksum test failed due to a corrupt BIOS/UEFI file\nor problems "
                          "during download.\nBIOS/UEFI has been erased to avoid major failure "
                          "of the HBA.\n");
                // The erase changed the adapter, so the port is read again. The result is dropped
                // to keep the checksum failure as the status returned.
                HBA_RefreshByInst(inst);
            } else {
                APP_TRACE(TRACE_ERROR, "%s", kDownloadError);
            }
        } else {
            APP_TRACE(TRACE_ERROR, "%s", kDownloadError);
        }
    }
    menuPause(nullptr);
    return status;
}
