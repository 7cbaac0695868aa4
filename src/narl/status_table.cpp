// The status table: name and message of every status code the exports
// return. The table is static and owned by the library.
#include <cstddef>

#include "cli/help_texts.h"
#include "core/trace.h"
#include "narl/narl.h"

namespace {

// The # operator turns the argument into text without expanding it, so the name column holds the
// constant exactly as spelled in the source. NARL_STATUS_ROW(NARL_STATUS_SUCCESS, "Success")
// becomes {NARL_STATUS_SUCCESS, 0, "NARL_STATUS_SUCCESS", "Success"}. Renaming a constant
// therefore also changes the name that callers read from the table, and the odd spellings among
// the constants are part of that text. The 0 fills the member between the code and the name. The
// macro serves this table alone and is undefined after it.
#define NARL_STATUS_ROW(code, message) {code, 0, #code, message}

// The rows in ascending code order, then the end row.
const NARL_STATUS_ENTRY statusTable[NARL_STATUS_TABLE_ROWS] = {
    NARL_STATUS_ROW(NARL_STATUS_SUCCESS,
                    "Success"),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_INV,
                    "A parameter was invalid. Please use tavex -h switch to display proper usage."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_MEMFAIL,
                    "Failed to allocate memory error."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_XRMFAIL,
                    "A call to the XRM Library failed."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_NO_HBA,
                    "HBA instance specified is invalid."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_HBAOPEN,
                    "Failed to open the HBA for an operation."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_SAVE_INITFW,
                    "Failed to save the INITFW settings to the HBA."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_HBARESET,
                    "Failure resetting the HBA."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_RO_PARAM,
                    "Cannot change a read-only parameter."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_MISSING_PARAM,
                    "A required parameter was missing."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_FWUPD,
                    "An error occurred updating the firmware."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_INVFILE,
                    "The file name entered is invalid or does not exist."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_NOSPACE,
                    "There is no space in the persistent or dynamic                                table for this entry."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_NOCOUNT,
                    "A count is required."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_HBAINV,
                    "The specified HBA was invalid."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_NO_TGT,
                    "No TGT to operate on was specified."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_NO_LUN,
                    "No LUN to operate on was specified."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_NO_PAIR,
                    "A key and value pair is required to perform this operation."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_TGT_INV,
                    "TGT specified not valid to perform this operation on."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_POSTTOIFW,
                    "Error posting information to the InitFW structure."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_UNKNOWN,
                    "An unknown system error occurred."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_NO_CHAP,
                    "No CHAP entry specified."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_CHAP_SAVE_FAIL,
                    "Failed to save the CHAP entry."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_DDB_SAVE_FAIL,
                    "Failed to save DDB."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_GET_TGTINFO_FAIL,
                    "Failed to get target information."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_STATS_READ_FAILED,
                    "Failed to get statistic information."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_WRITE_FAILED,
                    "Failed to write information."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_READ_DEF_IFW,
                    "Failed to read default firmware settings."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_GET_CRASH_REC,
                    "Failed to read crash records."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_GET_IFW,
                    "Failed to read the InitFW structure."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_INV_CHAP,
                    "CHAP specified was invalid."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_CHAP_TBL_FULL,
                    "CHAP Table is full."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_NOT_SUPPORTED,
                    "Function not supported."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_READ_VPD,
                    "Could not read VPD information."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_RUNNING_LB,
                    "Error while running Loop Back Test."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_CHAP_CONV,
                    "Cannot display, CHAP conversion needed."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_GET_STATS,
                    "Error getting statistiCORE from the HBA."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_IP_ADD_INV,
                    "Address Format is invalid."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_DHCP_INV,
                    "DHCP not enabled for TCPIP. Cannot enable for this service."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_INITFW_INVALID,
                    "A value in the InitFW is invalid (IP Address). Cannot save the changes until it is correct."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_SETBOOTCODE,
                    "An error occurred saving the BIOS, UEFI or FCode information."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_INV_LUN,
                    "LUN is invalid."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_NO_LUN_INFO,
                    "Cannot get LUN information for this target."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_NO_FW_SUPPORT,
                    "Current Firmware Version does not support this operation."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_BOOTCODE_ENABLED,
                    "This operation is not allowed because BIOS, UEFI or FCode is currently enabled."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_BOOTCODE_INVALID_VENDORID,
                    "Vendor ID can only be 8 chars long."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_CLIENTID_INV,
                    "Alt Client ID can only be 7 chars long."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_BOOTCODE_MODE_INVALID,
                    "Invalid BIOS, UEFI or FCode Mode. BIOS, UEFI or FCode Mode not llowed for DAR7300. For other HBAs: with HBA DHCP off, allowed modes are 1 and 2,with HBA DHCP on mode 3 is also allowed."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_NO_IMP_HBAS,
                    "There are no HBAs in the specified file to import."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_PARSING_ERROR,
                    "There was a parsing error in the specified file."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_INVALID_SOURCE_HBA,
                    "The source HBA provided for import was invalid."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_BOOTCODE_CHECKSUM_FAILURE,
                    "The checksum test failed due to a corrupt BIOS, UEFI or FCode file or problems during download. BIOS, UEFI or FCode has been erased to avoid major failure of the HBA."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_BOOT_TARGET,
                    "Selected target is a boot target and BIOS, UEFI or FCode boot is enabled."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_ZIP_FILE_NOT_FOUND,
                    "Driver zip/inf file not found."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_UNABLE_TO_UNZIP_DRIVER_FILE,
                    "Unable to unzip driver file."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_UNBLE_TO_GET_DRIVER_VERSION_FROM_DRIVER_FILE,
                    "Unable to retrieve driver version from the driver file."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_UNABLE_TO_GET_INFO_FROM_DIRVER_FILE,
                    "Unable to get info from driver file."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_SECURITY_DESCRIPTOR_INITIALIZATION_FAILED,
                    "Security descriptor initialization failed."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_UNABLE_SET_SECURITY_DESCRIPTOR_DECL,
                    "Unable to set security descriptor decs."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_DRIVER_UPDATE_FAILED,
                    "Driver update failed."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_DEVICE_NOT_FOUND,
                    "Device not found."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_UNABLE_TO_BUILD_ADAPTER_ID,
                    "Unable to build adapter id."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_OPERATION_NOT_SUPPORTED,
                    "Operation not supported."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_FAILURE_TO_INSTALL_DRIVERS,
                    "Failure to install driver."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_UNEXPECTED_FILE_TYPE,
                    "Unexpected input file type."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_INVALID_CFG_PARAMETER,
                    "Invalid configuration parameter."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_GET_V6_CACHE,
                    "Retrieval of the IPv6 data failed."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_GET_ARP_TABLE,
                    "Retrieval of the ARP table failed."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_WRONG_FW_IMAGE,
                    "The firmware image is not valid for this HBA type."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_NOT_SUPPORTED_FOR_HBA,
                    "Operation not supported by this HBA model."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_USER_NOT_PRIVILEGED_FOR_OPERATION,
                    "User not privileged for this operation."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_NO_APPROPRIATE_HBAS,
                    "There are no appropriate HBAs for this firmware image."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_RESERVED_BY_OKT_171_0xAB_DO_NOT_USE,
                    "Reserved - Not used."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_NO_HBAS,
                    "No HBAs detected."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_NO_DRIVER_FOUND,
                    "No Driver Found."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_ISNS_NOT_SUPOORTED,
                    "ISNS Not Supported."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_DRIVERPKG_PRE_INSTALL_FAIL,
                    "Driver Package Pre Install Failed."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_DRIVERPKG_INSTALL_FAIL,
                    "Driver Package Install Failed."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_DRIVERPKG_UN_INSTALL_FAIL,
                    "Driver Package Un-Install Failed."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_DRIVERPKG_GETPTH_FAIL,
                    "Driver Package Get Path Failed."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_UNKNOWN_ERR_MSG,
                    "The error that occurred does not have a message in the catalog."),
    NARL_STATUS_ROW(NARL_STATUS_CORE_ERR_RESERVED_BY_OKT_191_0xBF_DO_NOT_USE,
                    "Reserved - Not used"),
    NARL_STATUS_ROW(NARL_STATUS_NOT_VALID_PORT,
                    "Port not valid."),
    NARL_STATUS_ROW(NARL_STATUS_INVALID_CALL_PARAMETER,
                    "Invalid call parameter."),
    NARL_STATUS_ROW(NARL_STATUS_LIB_NOT_INITIALIZED,
                    "Library not initialized."),
    NARL_STATUS_ROW(NARL_STATUS_UNABLE_TO_ALLOCATE_MEMORY,
                    "Unable to allocate memory."),
    NARL_STATUS_ROW(NARL_STATUS_ADAPTER_COUNT_MISMATCH,
                    "Adapter count mismatch."),
    NARL_STATUS_ROW(NARL_STATUS_UNABLE_INIT_DLL_LIB,
                    "Unable to initialize library."),
    NARL_STATUS_ROW(NARL_STATUS_FN_NOT_IMPLEMENTED,
                    "Function not implemented."),
    NARL_STATUS_ROW(NARL_STATUS_FEATURE_NOT_IMPLEMENTED,
                    "Feature not implemented."),
    {0xFFFFFFFFu, 0, nullptr, nullptr},
};

#undef NARL_STATUS_ROW

// Callers step through the returned array with the row size from their own header, so row i must
// start at byte i * 24, row 2 at byte 48 for example. A row that grew would shift every row after
// the first for a caller built with the old layout.
static_assert(sizeof(NARL_STATUS_ENTRY) == 24, "NARL_STATUS_ENTRY is 24 bytes");
// The code and the member after it take the first 8 bytes, which puts the name pointer on an
// 8-byte boundary.
static_assert(offsetof(NARL_STATUS_ENTRY, name) == 8, "name at offset 8");
// The message pointer follows the 8-byte name pointer directly, and 16 + 8 gives the 24 bytes of
// the row. These numbers hold only where pointers are 8 bytes wide.
static_assert(offsetof(NARL_STATUS_ENTRY, message) == 16, "message at offset 16");

// Rows searched by narl_GetStatusDescription: all but the end row.
constexpr uint32_t kStatusRows = NARL_STATUS_TABLE_ROWS - 1;

// A real text instead of null, so a caller can print the result of narl_GetStatusDescription
// without testing it. Both the text and the pointer are constant, and the text lives as long as
// the library is loaded.
const char *const kUnknownStatusText = "Unknown Error";

}  // namespace

// Hands out the library's own table, not a copy: the caller must neither free nor change it, and
// the pointer stays good while the library is loaded. The table can be walked in two ways, by the
// count or until the row with code 0xFFFFFFFF and null texts.
extern "C" NARL_API const NARL_STATUS_ENTRY *narl_GetStatusTable(uint32_t *count) {
    // The count is optional, as a caller that stops at the end row does not need it. It includes
    // the end row: with a count of n the last row with texts is n - 2, and a loop that prints all
    // n rows would meet null pointers in row n - 1.
    if (count != nullptr) {
        *count = NARL_STATUS_TABLE_ROWS;
    }
    // The array converts to a pointer to its first row, the one for NARL_STATUS_SUCCESS.
    return statusTable;
}

// Turns a status from the other exports into its message by a plain search from the top. It needs
// no earlier set-up call and changes no state, because the table is constant data. A code that is
// not listed is no error here; it gets the fallback text.
extern "C" NARL_API const char *narl_GetStatusDescription(uint32_t code) {
    // The bound leaves out the end row, whose null message would otherwise be returned for
    // 0xFFFFFFFF; that code gets the fallback text instead. This relies on NARL_STATUS_TABLE_ROWS
    // matching the rows written above. Too small a number does not compile, but too large a number
    // adds zero-filled rows behind the end row and brings the end row into the search. Change the
    // constant together with the table.
    for (uint32_t i = 0; i < kStatusRows; ++i) {
        // The search does not depend on the ascending order of the rows, and the first match wins,
        // so a second row with the same code would never be found. For 502, the code of
        // NARL_STATUS_INVALID_CALL_PARAMETER, it passes the lower codes and stops at "Invalid call
        // parameter.".
        if (statusTable[i].code == code) {
            // The pointer leads to the text in the table itself, so it must not be freed, and it
            // stays valid across later calls, unlike the static buffers of the address text
            // exports.
            return statusTable[i].message;
        }
    }
    // Reached only when all rows before the end row have been compared without a match.
    return kUnknownStatusText;
}

// The listing is printed by printExitCodes of the command line's help texts; this function does
// not read statusTable itself. After adding a status row, check that listing as well.
extern "C" NARL_API uint32_t narl_listAllErrorReturns(void) {
    APP_TRACE(TRACE_ENTRY, "narl_listAllErrorReturns\n");
    // Kept as a signed int because the trace line prints it with %d; the conversion to the
    // export's unsigned type waits until the return.
    int rc = printExitCodes();
    APP_TRACE(TRACE_ENTRY, "rc = %d\n", rc);
    // The result is passed on unchanged when it is zero or positive. A negative one would wrap, -1
    // to 0xFFFFFFFF for example, which is the code of the table's end row and has no message of
    // its own.
    return static_cast<uint32_t>(rc);
}
