// Discovery, refresh and clean-up of the adapter model.
//
// Discovery starts the management library, opens every library instance,
// fills one port entry per usable instance by a fixed chain of property
// reads and groups the ports into physical adapters. A port whose node,
// portal, serial-number, chip, driver or firmware-image read fails is left
// out (later ports close up) unless the configuration says to ignore
// library failures; a port whose model cannot be read is kept.
#ifndef NARL_HBA_DISCOVERY_H
#define NARL_HBA_DISCOVERY_H

#include <cstddef>
#include <cstdint>

#include "core/status_codes.h"
#include "xrm/xrm.h"

struct hbaEntry_t;
struct HBATgtEntry;
struct HBACHAPTBL;

// Status codes of this module: include/narl/narl.h names, and 99
// (NARL_STATUS_INTERNAL_XRM_TEXT, core/status_codes.h) when a library call
// failed and its text was stored. 103 (NARL_STATUS_CORE_ERR_NO_HBA): the slot
// is empty; 172 (NARL_STATUS_CORE_ERR_NO_HBAS): no port at all; 102
// (NARL_STATUS_CORE_ERR_XRMFAIL): the library cannot work (below).

// ---- A management library that cannot work --------------------------------------
//
// The library refuses to work when its state (folder or file) or its host
// description cannot be used: its start answers XRMGT_PERSISTENT_STORAGE_ERROR
// or XRMGT_INVALID_REGISTRY_SETTING, and so does every call after it, until
// the cause is mended. A write that the state cannot take (a full or
// read-only disk) answers the first as well. Only the library's own text
// (XRGetErrorStringiSCSI) names the file and the reason, so the engine prints
// it as an error and answers 102 wherever it meets one of these statuses,
// never "no adapters" or a failed open.

// true for the two statuses above.
bool HBA_isLibraryUnusable(XRMGT_STATUS rc);
// Prints the library's text for rc at level TRACE_ERROR; 102.
uint32_t HBA_reportLibraryUnusable(XRMGT_STATUS rc);

// Starts the library (and hands it the configured feature masks): 0, or 102
// when it cannot work (its text printed; the masks are not handed over). Any
// other failure of the start leaves the library to answer each call.
uint32_t HBA_initFeatures();
// Discovery: 0; 101 when memory runs out (the ports stored so far stay); 102
// when the library cannot work (its text printed; the ports read before stay).
uint32_t HBA_initHBATable();
// Told by every discovery once the current port is chosen, before the
// parameter table is reloaded for it. The layers above install here what
// follows the new ports (the command line's port-index option takes the
// current port from then on); the port model knows nothing of them.
// nullptr: nobody is told.
using HBA_DiscoveryListener = void (*)();
void HBA_setDiscoveryListener(HBA_DiscoveryListener listener);
// Frees and rediscovers everything; the current port stays current when it
// is found again. The discovery status, or 172 when a discovery that
// succeeded found no port.
uint32_t HBA_Refresh();
// Re-reads one port after a save: 0, 103 (empty slot), 101 or 99.
uint32_t HBA_RefreshByInst(uint32_t inst);
// Frees every entry and closes its device.
void HBA_cleanHBATable();
// Closes every open device and zeroes its handle; the entries stay.
void HBA_cleanup();
// Empties a 512-slot target table in place.
void HBA_clearTgtTbl(HBATgtEntry *tgtTbl);
// Releases every entry record of a CHAP table and zeroes its counts; the
// layout mark (need_conv) stays as it is.
void HBA_releaseChapRecords(HBACHAPTBL &table);
// Loads the firmware settings of a filled slot that has none: 0, 101, 102,
// or 103 for an empty slot.
uint32_t HBA_getHbaIFW(uint32_t inst);
// XRGetHBALevelParams; a model without adapter-level parameters counts as
// success.
XRMGT_STATUS HBA_getHBALevelParams(XRMGT_HANDLE handle, HBALEVELPARAMS *params);
// 0 when the adapter of slot inst has no adapter-level parameters (the
// library answers XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL: the 7300 family) or the
// slot is empty; 1 otherwise.
int HBA_hasAdapterLevelParams(uint32_t inst);
// 1 when the device's model is the 7330 chip or of the K7Q family.
int isBoardIPv6SupportedForDevice(XRMGT_HANDLE handle, uint32_t inst);
// Reads the driver layer's feature record through device (zeroed when the
// read fails: every feature then counts as present).
XRMGT_STATUS HBA_readVNXAPIFeatures(XRMGT_HANDLE device);

// ---- iSNS-discovered targets ---------------------------------------------------
//
// The merge of the targets that a port's iSNS server reports into its target
// table uses these: a record is compared with the table first, then turned
// into an unsaved device-database entry (state 3, DDBLink
// HBA_DDB_LINK_DISCOVERED) in a free slot.

// DDBLink of an iSNS-discovered entry that has not been saved.
constexpr uint16_t HBA_DDB_LINK_DISCOVERED = 0xFFFD;
// DeviceState of such an entry ("Not Saved").
constexpr uint32_t HBA_DDB_STATE_NOT_SAVED = 3;
// Longest iSCSI name written into such an entry (the field holds 256).
constexpr size_t HBA_DDB_NAME_MAX = 223;

// Results of HBA_isnsCheckDup.
enum : uint32_t {
    HBA_ISNS_NEW = 0,          // no target of the port has the record's name
    HBA_ISNS_OTHER_PORTAL = 1, // a target has its name, at another address
    HBA_ISNS_DUPLICATE = 2,    // a target has its name and address
};
// Compares an iSNS record with the port's target slots (all 512 on the K7Q
// family, else the 64 persistent ones): HBA_ISNS_NEW, _OTHER_PORTAL or
// _DUPLICATE; 100 without an entry or record. IPv4 addresses (both types 0)
// are compared by their 4 bytes, all others by all 16.
uint32_t HBA_isnsCheckDup(const hbaEntry_t *entry, const ISNSTARGETENTRY *record);

// The target table's free-slot search: the slot for a new entry of the
// given mode (1: persistent), or -1 when none is free.
using HBA_TargetSlotFinder = int32_t (*)(HBATgtEntry *table, uint32_t mode, hbaEntry_t *entry);
// Installs the search that HBA_isnsTgtToDDBEntry places entries with (the
// target table installs its own); nullptr: no slot is ever free.
void HBA_setTargetSlotFinder(HBA_TargetSlotFinder finder);

// Builds the device-database entry of an iSNS record in a free slot of the
// port's target table: the library's default entry for the record's
// address family (IPv6 option bit set for an IPv6 record) with the slot as
// TargetID, state HBA_DDB_STATE_NOT_SAVED, DDBLink HBA_DDB_LINK_DISCOVERED,
// the record's name (at most HBA_DDB_NAME_MAX characters), alias, address,
// port and, when the record has one, portal group. *slot receives the slot.
// 0; 99 when the library fails (its text is stored for the error print);
// 101 no memory; 111 no free slot; 100 without an entry, target table,
// record or slot. On every failure nothing is placed.
uint32_t HBA_isnsTgtToDDBEntry(hbaEntry_t *entry, XRMGT_HANDLE handle,
                               const ISNSTARGETENTRY *record, uint32_t inst, int32_t *slot);

// Gives the device entry an ISID that no other target of the port with the
// same name uses, by the top three bits of ISID byte 3: 0, or 111 when all
// eight values are taken (100 without an entry or target table).
uint32_t HBA_makeUniqueISID(const hbaEntry_t *entry, DEVICEENTRYISCSI *deviceEntry);

#endif  // NARL_HBA_DISCOVERY_H
