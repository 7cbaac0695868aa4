/*
 * Prints the return-code catalogue, the tail of one long static text, through the trace output.
 * printExitCodes asks findReturnCodeStart for the index of the heading line, then walks from there
 * to the null entry, pausing after each full page in interactive mode. The text is the only data
 * the two functions share, and its order matters: whatever stands between the heading and the null
 * entry is printed, so a section added below the catalogue would appear in this listing too.
 * Nothing is allocated or changed.
 */
#include "cli/help_texts.h"

#include <cstring>

#include "core/session_modes.h"
#include "core/trace.h"
#include "framework/menu_pause.h"
#include "narl/narl.h"

// The per-switch lists of return codes come first in this text, each a line
// "    -switch:" followed by the status names indented by seven blanks and a
// blank line; they are inserted above the catalogue, which must stay last.
const char *const errorInfo[] = {
    // Return-code catalogue: the code right-aligned in five places, the name
    // from column 8, the description from column 32. A description that
    // would run past column 90 continues on the next line, indented to the
    // description column.
    "Return",
    "Code    Name                    Description",
    "------------------------------------------------------------------------------------------",
    "    0   CORE_STATUS_GOOD        Success ",
    "  100   CORE_ERR_INV            A parameter was invalid. Please use tavex -h switch to",
    "                                display proper usage.",
    "  101   CORE_ERR_MEMFAIL        Failed to allocate memory error.",
    "  102   CORE_ERR_XRMFAIL        A call to the XRM Library failed.",
    "  103   CORE_ERR_NO_HBA         HBA instance specified is invalid.",
    "  104   CORE_ERR_HBAOPEN        Failed to open the HBA for an operation.",
    "  105   CORE_ERR_SAVE_INITFW    Failed to save the INITFW settings to the HBA.",
    "  106   CORE_ERR_HBARESET       Failure resetting the HBA.",
    "  107   CORE_ERR_RO_PARAM       Cannot change a read-only parameter.",
    "  108   CORE_ERR_MISSING_PARAM  A required parameter was missing.",
    "  109   CORE_ERR_FWUPD          An error occurred updating the firmware.",
    "  110   CORE_ERR_INVFILE        The file name entered is invalid or does not exist.",
    "  111   CORE_ERR_NOSPACE        There is no space in the persistent or dynamic",
    "                                table for this entry.",
    "  112   CORE_ERR_NOCOUNT        A count is required.",
    "  113   CORE_ERR_HBAINV         The specified HBA was invalid.",
    "  114   CORE_ERR_NO_TGT         No TGT to operate on was specified.",
    "  115   CORE_ERR_NO_LUN         No LUN to operate on was specified.",
    "  116   CORE_ERR_NO_PAIR        A key and value pair is required to perform this",
    "                                operation.",
    "  117   CORE_ERR_TGT_INV        TGT specified not valid to perform this operation on.",
    "  118   CORE_ERR_POSTTOIFW      Error posting information to the InitFW structure.",
    "  119   CORE_ERR_UNKNOWN        An unknown system error occurred.",
    "  120   CORE_ERR_NO_CHAP        No CHAP entry specified.",
    "  121   CORE_ERR_CHAP_SAVE_FAIL Failed to save the CHAP entry.",
    "  122   CORE_ERR_DDB_SAVE_FAIL  Failed to save DDB.",
    "  123   CORE_ERR_GET_TGTINFO_FAIL Failed to get target information.",
    "  124   CORE_ERR_STATS_READ_FAILED Failed to get statistic information.",
    "  125   CORE_ERR_WRITE_FAILED   Failed to write information.",
    "  126   CORE_ERR_READ_DEF_IFW   Failed to read default firmware settings.",
    "  127   CORE_ERR_GET_CRASH_REC  Failed to read crash records.",
    "  128   CORE_ERR_GET_IFW        Failed to read the InitFW structure.",
    "  129   CORE_ERR_INV_CHAP       CHAP specified was invalid.",
    "  130   CORE_ERR_CHAP_TBL_FULL  CHAP Table is full.",
    "  131   CORE_ERR_NOT_SUPPORTED  Function not supported.",
    "  132   CORE_ERR_READ_VPD       Could not read VPD information.",
    "  133   CORE_ERR_RUNNING_LB     Error while running Loop Back Test.",
    "  134   CORE_ERR_CHAP_CONV      Cannot display, CHAP conversion needed.",
    "  135   CORE_ERR_GET_STATS      Error getting statistiCORE from the HBA.",
    "  136   CORE_ERR_IP_ADD_INV     Address Format is invalid.",
    "  137   CORE_ERR_DHCP_INV       DHCP not enabled for TCPIP. Cannot enable for this",
    "                                service.",
    "  138   CORE_ERR_INITFW_INVALID A value in the InitFW is invalid (IP Address). Cannot save",
    "                                the changes until it is correct.",
    "  139   CORE_ERR_SETBOOTCODE    An error occurred saving the BIOS, UEFI or FCode",
    "                                information.",
    "  140   CORE_ERR_INV_LUN        LUN is invalid.",
    "  141   CORE_ERR_NO_LUN_INFO    Cannot get LUN information for this target.",
    "  142   CORE_ERR_NO_FW_SUPPORT  Current Firmware Version does not support this operation.",
    "  143   CORE_ERR_BOOTCODE_ENABLED This operation is not allowed because BIOS, UEFI or",
    "                                FCode is currently enabled.",
    "  144   CORE_ERR_BOOTCODE_INVALID_VENDORID Vendor ID can only be 8 chars long.",
    "  145   CORE_ERR_CLIENTID_INV   Alt Client ID can only be 7 chars long.",
    "  146   CORE_ERR_BOOTCODE_MODE_INVALID Invalid BIOS, UEFI or FCode Mode. BIOS, UEFI or",
    "                                FCode Mode not llowed for DAR7300. For other HBAs: with"
    " HBA DHCP off, allowed modes are 1 and 2,with HBA DHCP on mode 3 is also allowed.",
    "  147   CORE_ERR_NO_IMP_HBAS    There are no HBAs in the specified file to import.",
    "  148   CORE_ERR_PARSING_ERROR  There was a parsing error in the specified file.",
    "  149   CORE_ERR_INVALID_SOURCE_HBA The source HBA provided for import was invalid.",
    "  150   CORE_ERR_BOOTCODE_CHECKSUM_FAILURE The checksum test failed due to a corrupt BIOS,",
    "                                UEFI or FCode file or problems during download. BIOS,"
    " UEFI or FCode has been erased to avoid major failure of the HBA.",
    "  151   CORE_ERR_BOOT_TARGET    Selected target is a boot target and BIOS, UEFI or FCode",
    "                                boot is enabled.",
    "  152   CORE_ERR_ZIP_FILE_NOT_FOUND Driver zip/inf file not found.",
    "  153   CORE_ERR_UNABLE_TO_UNZIP_DRIVER_FILE Unable to unzip driver file.",
    "  154   CORE_ERR_UNBLE_TO_GET_DRIVER_VERSION_FROM_DRIVER_FILE Unable to retrieve driver",
    "                                version from the driver file.",
    "  155   CORE_ERR_UNABLE_TO_GET_INFO_FROM_DIRVER_FILE Unable to get info from driver file.",
    "  156   CORE_ERR_SECURITY_DESCRIPTOR_INITIALIZATION_FAILED Security descriptor",
    "                                initialization failed.",
    "  157   CORE_ERR_UNABLE_SET_SECURITY_DESCRIPTOR_DECL Unable to set security descriptor",
    "                                decs.",
    "  158   CORE_ERR_DRIVER_UPDATE_FAILED Driver update failed.",
    "  159   CORE_ERR_DEVICE_NOT_FOUND Device not found.",
    "  160   CORE_ERR_UNABLE_TO_BUILD_ADAPTER_ID Unable to build adapter id.",
    "  161   CORE_ERR_OPERATION_NOT_SUPPORTED Operation not supported.",
    "  162   CORE_ERR_FAILURE_TO_INSTALL_DRIVERS Failure to install driver.",
    "  163   CORE_ERR_UNEXPECTED_FILE_TYPE Unexpected input file type.",
    "  164   CORE_ERR_INVALID_CFG_PARAMETER Invalid configuration parameter.",
    "  165   CORE_ERR_GET_V6_CACHE   Retrieval of the IPv6 data failed.",
    "  166   CORE_ERR_GET_ARP_TABLE  Retrieval of the ARP table failed.",
    "  167   CORE_ERR_WRONG_FW_IMAGE The firmware image is not valid for this HBA type.",
    "  168   CORE_ERR_NOT_SUPPORTED_FOR_HBA Operation not supported by this HBA model.",
    "  169   CORE_ERR_USER_NOT_PRIVILEGED_FOR_OPERATION User not privileged for this operation.",
    "  170   CORE_ERR_NO_APPROPRIATE_HBAS There are no appropriate HBAs for this firmware",
    "                                image.",
    "  171   CORE_ERR_RESERVED_BY_OKT_171_0xAB_DO_NOT_USE Reserved - Not used.",
    "  172   CORE_ERR_NO_HBAS        No HBAs detected.",
    "  173   CORE_ERR_NO_DRIVER_FOUND No Driver Found.",
    "  174   CORE_ERR_ISNS_NOT_SUPOORTED ISNS Not Supported.",
    "  175   CORE_ERR_DRIVERPKG_PRE_INSTALL_FAIL Driver Package Pre Install Failed.",
    "  176   CORE_ERR_DRIVERPKG_INSTALL_FAIL Driver Package Install Failed.",
    "  177   CORE_ERR_DRIVERPKG_UN_INSTALL_FAIL Driver Package Un-Install Failed.",
    "  178   CORE_ERR_DRIVERPKG_GETPTH_FAIL Driver Package Get Path Failed.",
    "  179   CORE_ERR_UNKNOWN_ERR_MSG The error that occurred does not have a message in the",
    "                                catalog.",
    "  191   CORE_ERR_RESERVED_BY_OKT_191_0xBF_DO_NOT_USE Reserved - Not used.",
    nullptr,
};

namespace narl::help {

// Walks the entries in order and stops at the first match, so an earlier line reading just
// "Return" would hide the catalogue's own heading. The null entry is the only bound on the walk: a
// text without it would be read past its end. The array pointer itself must not be null, because
// entry 0 is read before anything is tested.
bool findReturnCodeStart(const char *const *text, size_t *index) {
    // Compared over eight characters so that the terminating null takes part:
    // the heading "Return Codes for ..." does not match.
    for (size_t i = 0; text[i] != nullptr; ++i) {
        // "Return" has six characters, so its null is the seventh one compared and strncmp stops
        // there; the eighth is never reached. A line such as "Return Codes for ..." has a blank in
        // seventh place, which differs from that null. With a limit of 6 such a line would be
        // accepted and the listing would start too early.
        if (std::strncmp(text[i], "Return", 8) == 0) {
            *index = i;
            // With the text as it stands the heading is entry 0, so the index handed back is 0.
            // Lists placed above the catalogue raise it, and the caller needs no change.
            return true;
        }
    }
    // Reached only at the null entry. Nothing has been written to the index by then, which lets a
    // caller put a fallback value in it before the call.
    return false;
}

}  // namespace narl::help

// Output goes through the trace at TRACE_RESULT, while the note about the heading uses TRACE_ENTRY
// and is not part of the listing. The pages are counted here and not in the text, so lines can be
// added to the catalogue without touching this function.
int printExitCodes() {
    APP_TRACE_ENTERING();
    // Zero is also the fallback: if the heading is not found, the search leaves it alone and the
    // whole text is printed from its first line. That is why the test below needs no else branch.
    size_t start = 0;
    if (narl::help::findReturnCodeStart(errorInfo, &start)) {
        APP_TRACE(TRACE_ENTRY, "Found the starting entry in errorInfo[findIdx] for Return Code.\n");
    }
    // Counts printed lines, not array indices, so the first page is full wherever the catalogue
    // begins. With a start of 45, for example, the first pause would come after entry 64, the
    // twentieth line.
    size_t printed = 0;
    for (size_t i = start; errorInfo[i] != nullptr; ++i) {
        // The entries carry no line feed, so it is added here. Each entry is passed as an argument
        // and not as the format, so a percent sign in a description would print as it is. Some
        // entries are two string literals joined by the compiler, as in code 146, and count as one
        // line although they are long.
        APP_TRACE(TRACE_RESULT, "%s\n", errorInfo[i]);
        ++printed;
        if (printed % narl::help::kExitCodeLinesPerPage == 0 && paramIsInteractiveMode()) {
            mevo_CorePause(nullptr);
        }
    }
    // The result does not depend on whether the heading was found.
    return NARL_STATUS_SUCCESS;
}
