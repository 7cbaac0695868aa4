// Adapter-wide parameters: the adapter alias, the TCP maximum window size
// and, on the 7330 chip and the K7Q family, the fragment reassembly
// time-out, the reserved TCP configuration word and delayed ACK. They live
// in the port entry's HBA_PARAMS (the library's HBALEVELPARAMS record and a
// change mark) and are edited through the table SHBAParam.
//
// Row slots: get and toHba take the port entry. set and check work on the
// row's value; the chip tests of set and check refer to the port in use
// (the port a table is applied to, else the current port).
#ifndef NARL_HBA_ADAPTER_WIDE_PARAMS_H
#define NARL_HBA_ADAPTER_WIDE_PARAMS_H

#include <cstdint>

#include "framework/param_table.h"

// Rows of the table (the end row follows them).
constexpr uint32_t SHBA_PARAM_ROWS = 5;
extern paramEntry_t SHBAParam[SHBA_PARAM_ROWS + 1];

enum : uint32_t {
    SHBA_HBA_Alias = 0,
    SHBA_HBA_TCP_Max_Window_Size = 1,
    SHBA_HBA_Default_Fragment_Reass_Timeout = 2,
    SHBA_HBA_Reserved_TCP_Config = 3,
    SHBA_HBA_Delayed_ACK = 4,
};

// Groups of the rows.
enum : uint32_t {
    SHBA_GRP_ALIAS = 0x40000,
    SHBA_GRP_7330 = 0x80000,  // 7330 chip and K7Q family
    SHBA_GRP_WINDOW_SIZE = 0x100000,
};

// Slots, named after their rows. A slot of a row that the port's chip does
// not have answers 168 (NARL_STATUS_CORE_ERR_NOT_SUPPORTED_FOR_HBA).
uint32_t SHBA_getHbaAlias(void *entry, char *out);
uint32_t SHBA_setHbaAlias(const char *text);
uint32_t SHBA_checkHbaAlias();
uint32_t SHBA_HbaAliasToHba(void *entry, void *unused);
uint32_t SHBA_getTCPMaxWindowSize(void *entry, char *out);
uint32_t SHBA_setTCPMaxWindowSize(const char *text);
uint32_t SHBA_checkTCPMaxWindowSize();
uint32_t SHBA_MaxWinSizeToHba(void *entry, void *unused);
uint32_t SHBA_getFragReassTimeout(void *entry, char *out);
uint32_t SHBA_setFragReassTimeout(const char *text);
uint32_t SHBA_checkFragReassTimeout();
uint32_t SHBA_FragReassTimeoutToHba(void *entry, void *unused);
uint32_t SHBA_getReservedTCPConfig(void *entry, char *out);
uint32_t SHBA_setReservedTCPConfig(const char *text);
uint32_t SHBA_checkReservedTCPConfig();
uint32_t SHBA_ReservedTCPConfigToHba(void *entry, void *unused);
uint32_t SHBA_getHBA_Delayed_ACK(void *entry, char *out);
uint32_t SHBA_setHBA_Delayed_ACK(const char *text);
uint32_t SHBA_checkHBA_Delayed_ACK();
uint32_t SHBA_HBA_Delayed_ACKToHba(void *entry, void *unused);

// Applies the table to the adapter-wide parameters of slot inst: every row
// that is not hidden and whose check answers 0 is written by its toHba slot
// and marks the record modified. The first failure is traced and returned;
// 103 for an empty slot.
uint32_t SHBAParamsToHbaParams(paramEntry_t *table, uint32_t inst);
// The same for the key=value command; hidden rows are not skipped.
uint32_t ParamsToHbaParms(paramEntry_t *table, uint32_t inst);

// Shows the adapter-wide parameters of slot inst: the alias; the 7330 rows
// on a 7330 port (unless the current port is of the K7Q family); the window
// size unless the current port is of the K7Q family. 103 for an empty slot,
// else 0 or the first failure.
uint32_t SHBA_display_hbaparams(uint32_t inst);
// The display, then the step pause; 103 for an empty slot, else 0.
uint32_t SHBA_Display_hbaparms_hbaparams(uint32_t inst);
// "*** hba instance: %d" and the display for a filled slot; 0 for an empty one.
uint32_t SHBA_DisplayInstHBASet(uint32_t inst);
// Makes each slot current in turn and shows it; 172 when no slot was shown.
uint32_t SHBA_DisplayAllHBASet();
// The display of the current port; 103 without one.
uint32_t SHBA_DisplayParams();

// Prompts the rows of one group on the current port, applies the table and
// releases its values. The apply status; 0 without a current port; 100
// when standard input ended (nothing is applied, the save's alias mark
// stays as it was).
uint32_t HBALevelParam_readGrp(uint32_t groupMask);
// The adapter-wide editor of the current port (groups by chip as the
// display). 103 without a current port, else the first non-zero status.
// End of input in any group abandons the whole dialogue: the port's
// adapter-wide settings and the alias mark are as before it, also for the
// groups answered before (status 100).
uint32_t SHBA_ConfigureParams();

#endif  // NARL_HBA_ADAPTER_WIDE_PARAMS_H
