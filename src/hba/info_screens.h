// The information screens of the adapter model: the adapter list, the
// adapter screen, active and configured link settings and the link editor,
// network and iSNS settings, firmware parameters by group, the whole-port
// display and firmware properties (info_screens.cpp; the firmware
// parameter, whole-port and firmware property screens are in
// firmware_screens.cpp).
//
// Everything is printed through appTrace at level 0 unless said otherwise;
// "raw" prints carry no decoration. Screens that end with the step pause
// wait only while the -PA option is set (checkPause). With -FLD
// (checkFieldOutput) the network, iSNS and parameter screens write their
// values as fields separated by "|".
//
// Texts read from the adapter's fixed-size fields are shown bounded by the
// field's width, whether or not the adapter terminated them.
//
// Status codes: 0 (NARL_STATUS_SUCCESS); 99 (NARL_STATUS_INTERNAL_XRM_TEXT)
// a library call failed (its error text is stored for the error printer);
// 100 (NARL_STATUS_CORE_ERR_INV) a NULL argument or end of input; 103
// (NARL_STATUS_CORE_ERR_NO_HBA) no port (settings screens, no current port);
// 113 (NARL_STATUS_CORE_ERR_HBAINV) an empty slot (adapter and link screens);
// 172 (NARL_STATUS_CORE_ERR_NO_HBAS) no port at all.
#ifndef NARL_HBA_INFO_SCREENS_H
#define NARL_HBA_INFO_SCREENS_H

#include <cstddef>
#include <cstdint>

#include "framework/param_table.h"
#include "narl/narl.h"
#include "xrm/xrm.h"

struct hbaEntry_t;

// ---- Address prints (raw; format 1 adds a line feed) ------------------------------------

// Dotted IPv4 text of bytes 0-3.
void displayIPadd(const uint8_t *addr, int format);
// IPv6 text of the 16 bytes.
void displayIPv6add(const uint8_t *addr, int format);
// "%u" of the value.
void displayXR_UINT16(uint16_t value, int format);
// The port's link-local address (fe80:: and IPv6InterfaceID), with a line
// feed; stored as the record's link-local address when one is given.
void displayLLAddress(const INITFW *image, NARL_NETWORK_SETTINGS *record = nullptr);

// ---- Port type and firmware version -------------------------------------------------------

// Size of the media-type texts ("Copper", "Fiber", "Unknown").
constexpr size_t HBA_MEDIA_TYPE_SIZE = 8;

// Prints prefix (when given and not empty), then raw "FW Version: %s Type:
// %s" with the trimmed firmware version and the media type, and a line
// feed when newline is non-zero. 100 for NULL; else the status of the chip
// read that the media type needs (an XRMGT_ code).
uint32_t HBA_dispPortTypeFWVersion(hbaEntry_t *entry, const char *prefix, int newline);
// Copies the media type and the trimmed firmware version into the buffers
// (cleared first, at most length - 1 characters each). 100 for a NULL entry
// or buffer; else the status of the chip read.
uint32_t HBA_getPortTypeAndFWVersion(hbaEntry_t *entry, char *typeBuf, size_t typeLen, char *fwBuf,
                                     size_t fwLen);
// The chip revision text of slot inst ("NA" for an empty slot; "A0" ... on
// the K7Q family, else "0x%x"), in a static buffer the next call reuses.
const char *HBA_getChipRevisionString(uint32_t inst);

// ---- Adapter list -------------------------------------------------------------------------

// The list entry of one port. In interactive use a numbered entry shows
// the slot plus 1 and the word "Index"; otherwise the slot and "Instance".
// 113 for NULL, else 0.
uint32_t HBA_displayHBA(hbaEntry_t *entry, int numbered);
uint32_t HBA_displayHBAByInst(uint32_t inst, int numbered);
// Every filled slot: 0, or "No HBAs Detected in system" and 172.
uint32_t listHBAs();
// listHBAs and the step pause.
uint32_t HBA_listHBAInstances();

// ---- Adapter screen and link settings ----------------------------------------------------

// The adapter screen of slot inst (113 for an empty slot; 99 when the chip
// record cannot be read, after showing what is known). With the port-view
// flag set it shows only that port's MAC address (and, on the K7Q family,
// its PCI function lines); the flag is cleared afterwards.
uint32_t HBA_dispHBAInfoByInst(uint32_t inst);
// The same for the current port (port-view flag cleared first); 103 without one.
uint32_t HBA_dispHBAInfo();
// Active link settings of slot inst: 113 empty slot, 99 chip read failed.
uint32_t HBA_dispPortInfoByInst(uint32_t inst);
uint32_t HBA_dispPortInfo();
// Configured link settings (the port entry's link word): 100 for NULL.
uint32_t HBA_dispConfigPortInfoForHBA(hbaEntry_t *entry);
uint32_t HBA_dispConfigPortInfo();
// The link editor: asks for auto-negotiation, link speed and flow control
// and writes the answers into the port entry's link word (saved with the
// port). Returns the status of the flow-control prompt (0 accepted, 44 kept,
// 100 refused); 100 when standard input ends (the dialogue is abandoned:
// the link word is as it was before it).
uint32_t HBA_configPortInfoForHBA(hbaEntry_t *entry);
uint32_t HBA_configPortInfo();

// ---- Network and iSNS settings ------------------------------------------------------------

// These screens also serve the exports that hand the settings out as a
// NARL_NETWORK_SETTINGS record: given a record, each stores what it shows
// (an address with its state and a shown byte of 1, the switches and flags
// it reads); the record is never cleared here, so a caller clears it first.
// The printed lines are the same with or without a record.

// Network and iSNS settings of slot inst: 0 (also for an empty slot), or
// the error of loading the firmware settings.
uint32_t HBA_DisplayHBANetSet(uint32_t inst, int format, NARL_NETWORK_SETTINGS *record = nullptr);
// The network part of an image. The protocol tests use the port that owns
// the image (the current port for an image of no port).
void displayIFW(const INITFW *image, int format, NARL_NETWORK_SETTINGS *record = nullptr);
void displayIFW_IPv4(const INITFW *image, int format, NARL_NETWORK_SETTINGS *record = nullptr);
void displayIFW_IPv6(const INITFW *image, int format, NARL_NETWORK_SETTINGS *record = nullptr);
// The iSNS settings record.
void displayiSNS(const XRM_ISNS_CONFIG *rec, int format);
void displayiSNSIPadd(const XRM_ISNS_CONFIG *rec, int format);
void displayiSNSIPort(const XRM_ISNS_CONFIG *rec, int format);
void displayiSNSConnOpen(const XRM_ISNS_CONFIG *rec, int format);
// iSNS settings of the current port, then the step pause: 0, 103 without one.
uint32_t HBA_DisplayiSNSSettings();
// The same for slot inst (HBA_NO_INSTANCE: the current port), no pause.
uint32_t HBA_DisplayiSNSSettingsByInst(uint32_t inst);

// ---- Firmware parameters, whole port, firmware properties --------------------------------

// Prints the rows of table (the port parameter table) whose groups hold
// every bit of mask, with their values on entry's image. 100 for NULL, else 0.
uint32_t HBA_displayParamGroup(paramEntry_t *table, hbaEntry_t *entry, uint32_t mask);
// The firmware parameters of slot inst by group (the menu arrangement of
// configuration switch 27 decides the groups). 103 for an empty slot.
uint32_t HBA_DisplayFWSettings(uint32_t inst);
// Adapter-wide parameters, list entry, network settings and firmware
// parameters of slot inst. 103 for an empty slot.
uint32_t HBA_DisplayInstFWSet(uint32_t inst);
// HBA_DisplayInstFWSet for every port, each made current in turn. 172
// when there is none; else 0, or the first failure (no port is shown after it).
uint32_t HBA_DisplayAllFWSet();
// Firmware properties of slot inst: 0; 113 for an empty slot; 99 when the
// library cannot read them.
uint32_t HBA_DisplayFirmwareProperties(uint32_t inst);
// The same for every filled slot: the last non-zero result, else 0.
uint32_t HBA_DispAllFirmwareProperties();

namespace hbascreens {

// The media type of a port: "Copper", "Fiber" or "Unknown". Reads the chip
// record for its board ID; *chipStatus (when given) receives that read's status.
const char *mediaType(const hbaEntry_t *entry, XRMGT_STATUS *chipStatus);

// The step pause of the screens: menuPause while -PA is set.
void stepPause();

}  // namespace hbascreens

#endif  // NARL_HBA_INFO_SCREENS_H
