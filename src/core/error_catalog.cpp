/*
 * Turns a numeric status code into the message the user sees, followed by a line with the number.
 * A failed library call is reported in two steps: mevo_CoreSetErrorText parks a pointer in a
 * file-level variable, and the next mevo_CorePrintError for code 99 takes it out and prints it.
 * Other codes are looked up by their offset in the table, or get a fixed fallback sentence. The
 * parked pointer is the only state that changes here, so the set must come before its print.
 */
#include "core/error_catalog.h"

#include "core/session_modes.h"
#include "core/status_codes.h"
#include "core/trace.h"
#include "narl/narl.h"

// The position decides which code a text belongs to; the numbers in front are only labels. Code
// 137 is read from index 137 - 100 = 37. Neighbouring string literals join into one entry, as
// under 138, 146 and 150, so a lost comma would merge two texts and shift every later one. The
// bound comes from the first and last code: a surplus text does not compile, but a missing one
// leaves a null pointer at the end.
const char *const mevo_CoreErrCatalog[CORE_ERR_CATALOG_LAST - CORE_ERR_CATALOG_FIRST + 1] = {
    /* 100 */ "A parameter was invalid. Please use tavex -h switch to display proper usage.\n",
    /* 101 */ "Failed to allocate memory error.\n",
    /* 102 */ "A call to the XRM Library failed.\n",
    /* 103 */ "HBA instance specified is invalid.\n",
    /* 104 */ "Failed to open the HBA for an operation.\n",
    /* 105 */ "Failed to save the INITFW settings to the HBA.\n",
    /* 106 */ "Failure resetting the HBA.\n",
    /* 107 */ "Cannot change a read-only parameter.\n",
    /* 108 */ "A required parameter was missing.\n",
    /* 109 */ "An error occurred updating the firmware.\n",
    /* 110 */ "The file name entered is invalid or does not exist.\n",
    /* 111 */ "There is no space in the persistent or dynamic table for this entry.\n",
    /* 112 */ "A count is required.\n",
    /* 113 */ "The specified HBA was invalid.\n",
    /* 114 */ "No TGT to operate on was specified.\n",
    /* 115 */ "No LUN to operate on was specified.\n",
    /* 116 */ "A key and value pair is required to perform this operation.\n",
    /* 117 */ "TGT specified not valid to perform this operation on.\n",
    /* 118 */ "Error posting information to the InitFW structure.\n",
    /* 119 */ "An unknown system error occurred.\n",
    /* 120 */ "No CHAP entry specified.\n",
    /* 121 */ "Failed to save the CHAP entry.\n",
    /* 122 */ "Failed to save DDB.\n",
    /* 123 */ "Failed to get target information.\n",
    /* 124 */ "Failed to get statistic information.\n",
    /* 125 */ "Failed to write information.\n",
    /* 126 */ "Failed to read default firmware settings.\n",
    /* 127 */ "Failed to read crash records.\n",
    /* 128 */ "Failed to read the InitFW structure.\n",
    /* 129 */ "CHAP specified was invalid.\n",
    /* 130 */ "CHAP Table is full.\n",
    /* 131 */ "Function not supported.\n",
    /* 132 */ "Could not read VPD information.\n",
    /* 133 */ "Error while running Loop Back Test.\n",
    /* 134 */ "Cannot display, CHAP conversion needed.\n",
    /* 135 */ "Error getting statistics from the HBA.\n",
    /* 136 */ "Address Format is invalid.\n",
    /* 137 */ "DHCP not enabled for TCPIP. Cannot enable for this service.\n",
    /* 138 */ "A value in the InitFW is invalid (IP Address).Cannot save the changes until it is "
              "correct.\n",
    /* 139 */ "An error occurred saving the BIOS/UEFI information.\n",
    /* 140 */ "LUN is invalid.\n",
    /* 141 */ "Cannot get LUN information for this target.\n",
    /* 142 */ "Current Firmware Version does not support this operation.\n",
    /* 143 */ "This operation is not allowed because BIOS/UEFI is currently enabled.\n",
    /* 144 */ "Vendor ID can only be 8 chars long.\n",
    /* 145 */ "Alt Client ID can only be 7 chars long.\n",
    /* 146 */ "Invalid BIOS/UEFI Mode. BIOS/UEFI Mode not allowed for DAR7300.\n"
              "For other HBAs: with HBA DHCP off, allowed modes are 1 and 2,\n"
              "with HBA DHCP on mode 3 is also allowed.\n",
    /* 147 */ "No HBAs detected.\n",
    /* 148 */ "There was a parsing error in the specified file.\n",
    /* 149 */ "The source HBA provided for import was invalid.\n",
    /* 150 */ "The checksum test failed due to a corrupt BIOS/UEFI file\n"
              "or problems during download.\n"
              "BIOS/UEFI has been erased to avoid major failure of the HBA.\n",
    /* 151 */ "Selected target is a boot target and BIOS/UEFI boot is enabled.\n",
    /* 152 */ "Driver zip file not found.\n",
    /* 153 */ "Unable to unzip driver file.\n",
    /* 154 */ "Unable to retrieve driver version from the driver file.\n",
    /* 155 */ "Unable to get info from driver file.\n",
    /* 156 */ "Security descriptor initialization failed.\n",
    /* 157 */ "Unable to set security descriptor decs.\n",
    /* 158 */ "Driver update failed\n",
    /* 159 */ "Device not found\n",
    /* 160 */ "Unable to build adapter id\n",
    /* 161 */ "Operation not supported\n",
    /* 162 */ "Failure to install driver\n",
    /* 163 */ "Unexpected input file type\n",
    /* 164 */ "Invalid cfg parameter\n",
    /* 165 */ "Error getting IPv6 data from the HBA.\n",
    /* 166 */ "Get ARP Table from HBA failed.\n",
    /* 167 */ "The firmware image is not valid for this HBA type.\n",
    /* 168 */ "Operation not supported by this HBA model.\n",
    /* 169 */ "User not privileged for this operation.\n",
    /* 170 */ "There are no appropriate HBAs for this firmware image.\n",
    /* 171 */ "Reserved.\n",
    /* 172 */ "No HBAs detected.\n",
    /* 173 */ "No Driver Found.\n",
    /* 174 */ "ISNS Not Supported.\n",
    /* 175 */ "Driver Package Pre Install Failed.\n",
    /* 176 */ "Driver Package Install Failed.\n",
    /* 177 */ "Driver Package Un-Install Failed.\n",
    /* 178 */ "Driver Package Get Path Failed.\n",
    /* 179 */ "The error that occurred does not have a message in the catalog.\n",
};

namespace {

// The management library's text for the pending code 99, owned by the caller.
const char *mevo_CoreErrorText = nullptr;

// Serves codes outside the table, which have no index to look up. It carries its own line feed
// because it is printed with a bare "%s".
const char *const kNoMessageText = "The error that occurred does not have a message in the catalog.\n";
const char *const kShortInvalidText = "A parameter was invalid.\n";

// The cast is there because %x takes an unsigned value. Code 100 prints "rc=100 (0x64)" and -1
// prints "rc=-1 (0xffffffff)".
int printNumberLine(int32_t code) {
    return APP_TRACE(TRACE_ERROR, "rc=%d (0x%x)\n", code, static_cast<unsigned>(code));
}

}  // namespace

// A second call before the print replaces the first text, and NULL withdraws a pending one.
void mevo_CoreSetErrorText(const char *text) { mevo_CoreErrorText = text; }

int mevo_CorePrintError(int32_t code) {
    // With no text pending, code 99 falls through: it lies below the table, so it gets the
    // fallback sentence and the number line.
    if (code == NARL_STATUS_INTERNAL_XRM_TEXT && mevo_CoreErrorText != nullptr) {
        const char *text = mevo_CoreErrorText;
        // Cleared so that a later code 99 cannot repeat this text or follow a pointer whose text
        // is gone by then.
        mevo_CoreErrorText = nullptr;
        return APP_TRACE(TRACE_WARNING, "%s\n", text);
    }
    const char *text = kNoMessageText;
    // Must be tested before the range, since this code is also the first one in the table and
    // would get the long sentence there.
    if (code == NARL_STATUS_CORE_ERR_INV && paramIsInteractiveMode()) {
        // The long sentence points at the command-line help, which means
        // nothing inside a menu.
        text = kShortInvalidText;
    } else if (code >= CORE_ERR_CATALOG_FIRST && code <= CORE_ERR_CATALOG_LAST) {
        // The range test above keeps the index between 0 and 79.
        text = mevo_CoreErrCatalog[code - CORE_ERR_CATALOG_FIRST];
    }
    // The text goes in as an argument, not as the format, so a percent sign in a message would
    // print as it stands.
    APP_TRACE(TRACE_ERROR, "%s", text);
    return printNumberLine(code);
}
