// Feature predicates: which operations a port offers.
//
// - Suppression switches: the numbered configuration switches
//   iscsi.cli.trace.config.N.code. Switches 0 to 4 are bit masks; switches 5
//   to 29 are texts that suppress a feature on the operating systems whose
//   letters they list ("w" or "W" names this one) while the key is active.
// - Chip-family tests on a port (instance HBA_NO_INSTANCE: the current one).
// - Driver-feature tests against the feature record that the driver layer
//   reports at discovery: they return a status (0 or 0x20000066).
// - Configuration readers: menu arrangement, library start-up masks and
//   the library's own trace.
//
// Every predicate answers 1 (suppress, skip, do) or 0.
#ifndef NARL_HBA_PREDICATES_H
#define NARL_HBA_PREDICATES_H

#include <cstdint>

#include "xrm/xrm.h"

struct hbaEntry_t;

// ---- Text-switch rule ----------------------------------------------------------

// 1 when active and text holds the letter of this operating system ("w" or
// "W") anywhere, else 0. Traces its decision at level 400.
int getiSCSIFuntionalitySuppressionCode(const char *text, uint32_t active);
// The same rule for a display switch (1 = show the extra information).
int getiSCSIFuntionalityDisplayCode(const char *text, uint32_t active);

// ---- Numeric switches -------------------------------------------------------------

int hba_suppressInternalLoopbackTest_for_K7Q();          // switch 0 bit 0x1
int hba_suppressExternalLoopbackTest_for_K7Q();          // switch 0 bit 0x2
int hba_suppressInternalExternalLoopbackTest_for_K7Q();  // switch 0 exactly 3
// Switch 1: one un-detect switch per bit (XRM_UNDETECT_ bits of
// xrm/xrm_families.h); 1 when the switch of that bit is on.
int hba_undetectModelClass(uint32_t classBit);
// 1 when model belongs to the class of classBit.
int hba_isModelInUndetectClass(uint32_t classBit, uint32_t model);
int hba_suppress_IPv6_for_K7Q();                      // switch 2 bit 0x1
int hba_suppress_RetrieveFWFlashAndNVSRAMRecord();    // switch 3 bit 0x1
int hba_suppress_LowLevelRefresh();                   // switch 4 bit 0x1

// ---- Text switches -------------------------------------------------------------------

int hba_suppress_RetrieveFWCoreDumpRecord();              // 5
int hba_suppress_iSCSIBeaconingTest();                    // 6
int hba_suppress_DisplayARPTable();                       // 7
int hba_suppress_ResetWhileFlashing();                    // 8
int hba_suppress_internal_loopback_test_for_Zelvra();     // 9
int hba_suppress_external_loopback_test_for_Zelvra();     // 10
int HBA_ignore_xrm_non_zero_ret_codes();                  // 11
int hba_suppress_SetAlternativeVendorID_For_K7Q();        // 12
int hba_suppress_SetAlternativeVendorID_For_Zelvra();     // 13
int hba_suppress_InteractiveSendTargets_For_VNXAPI();     // 14
int hba_suppress_iSCSIDCBxFunctionality();                // 15
int hba_suppress_internal_loopback_test_for_Dranik();     // 16
int hba_suppress_external_loopback_test_for_Dranik();     // 17
int hba_suppress_flashupdate_for_K7Q();                   // 18
int hba_suppress_flashupdate_for_Zelvra();                // 19
int hba_suppress_flashupdate_for_Dranik();                // 20
int hba_suppress_internal_loopback_for_K7Q_Nesk_Tembro(); // 21
int hba_suppress_external_loopback_for_K7Q_Nesk_Tembro(); // 22
int hba_display_TgtCurrentIPInfo();                       // 23 (display rule)
int hba_suppress_iSCSI_IEEE_DCBxFunctionality();          // 24
int hba_suppress_iSCSIBeaconingTestForK7Q();              // 25
int hba_suppress_iSCSIDCBxSetFunctionality_K7QOrZelvra(); // 26
// Switch 27: the decimal number of its text while active, else 0; non-zero
// selects the newer grouping of the firmware-settings menus and screens.
int hba_use_new_FW_arrangement();

// ---- Combined predicates (instance HBA_NO_INSTANCE: the current port) --------------

int hba_suppress_DisplayARPTable_forInstance(uint32_t inst);
int hba_suppress_ResetWhileFlashingForZelvra(uint32_t inst);
int hba_suppress_iSCSIDCBxSetFunctionality_K7QOrZelvraforInstance(uint32_t inst);
int hba_suppress_iSCSIBeaconingTestForK7Q_forInstance(uint32_t inst);
// 1 for no entry, or for a K7Q-family port while switch 2 bit 0x1 is set.
int hba_suppress_IPv6(const hbaEntry_t *entry);

// ---- Chip-family tests (0 for an empty slot) ------------------------------------------

int hba_isK7Q(uint32_t inst);               // model of the K7Q chip family
int hba_isK7Qdapter(uint32_t inst);         // PCI device ID in the K7Q adapter range
int hba_isZelvraAdapter(uint32_t inst);     // PCI device ID in the Zelvra range
int hba_isDranikAdapter(uint32_t inst);     // PCI device ID in the Dranik range
int hba_isNeskTembroAdapter(uint32_t inst); // the OEM subsystem IDs

// ---- Driver-feature tests ---------------------------------------------------------------

// The driver layer's feature record of the last discovery, and whether its
// mask is active (DriverFeatureMaskActive non-zero).
const XRMGT_DRIVER_API_FEATURES *HBA_getVNXAPIFeatures();
void HBA_setVNXAPIFeatures(const XRMGT_DRIVER_API_FEATURES *features);

// 0x20000066 (NARL_STATUS_DRIVER_FEATURE_NOT_SUPPORTED, the library's
// XRMGT_COMMAND_NOT_SUPPORTED) while the mask is active and the feature's bit
// of DriverSupported1 is clear, else 0.
uint32_t hba_isFlashMgmtFeatureSupportedAtVNXAPILevel();
uint32_t hba_isGetNetworkFeatureSupportedAtVNXAPILevel();
uint32_t hba_isSetNetworkFeatureSupportedAtVNXAPILevel();
uint32_t hba_isGetTargetFeatureSupportedAtVNXAPILevel();
uint32_t hba_isSetTargetFeatureSupportedAtVNXAPILevel();
uint32_t hba_isConnectionErrorLogFeatureSupportedAtVNXAPILevel();
uint32_t hba_isPingFeatureSupportedAtVNXAPILevel();
uint32_t hba_isStatisticsFeatureSupportedAtVNXAPILevel();
uint32_t hba_isIPv6LogsFeatureSupportedAtVNXAPILevel();
uint32_t hba_isDiagnosticsFeatureSupportedAtVNXAPILevel();
uint32_t hba_isISNSFeatureSupportedAtVNXAPILevel();
uint32_t hba_isGetDCBXFeatureSupportedAtVNXAPILevel();

// ---- Reset protection ---------------------------------------------------------------------

// Sets the entry's bootResetProtected: 1 when the adapter may not be reset
// now because boot from it is enabled, else 0. 0, or 103 for no entry.
uint32_t HBA_noteResetProtection(hbaEntry_t *entry);
// 1 when the entry was protected at discovery and may be reset now.
int HBA_isBootResetProtectionRemoved(const hbaEntry_t *entry);

// ---- Configuration readers ----------------------------------------------------------------

// The decimal number of tavex.cli.ixrmapi.init while active, else 0.
int hba_get_xrm_init_flag();
// The masks of iscsi.cli.ixrmapi.bit.mask.1 / .2 while active, else 0.
uint32_t hba_get_ixrmapi_bit_mask_1();
uint32_t hba_get_ixrmapi_bit_mask_2();
// Parses a mask text: "0x" and one to eight hexadecimal digits, blanks
// around it allowed. 0 with the mask; 0 and mask 0 for an empty text; 10
// (NARL_STATUS_INTERNAL_NO_TEXT) for no text; 100 (mask 0, reason traced) for
// any other text.
uint32_t hba_parseFeatureMaskText(const char *text, uint32_t *mask);

// Starts the library's own trace when the configuration asks for it:
// number names the trace file (negative: one file for all ports). 0, or 100
// without configuration.
uint32_t HBA_enableLibraryTrace(int32_t number, int32_t instance);

// Prints the library's text for a flash-update message code.
void HBA_printFlashUpdateMessage(uint32_t code);

#endif  // NARL_HBA_PREDICATES_H
