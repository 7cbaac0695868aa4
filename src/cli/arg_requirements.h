// What most commands ask of their positional words, and the key-value
// commands that set port, adapter-wide and target parameters by name.
//
// A requirement function takes the words as the argument parser hands them
// to a command's params function, stores what it accepts in the option
// table (the port index in -I, which also makes that port current; a
// target ID in -TGT; a LUN in -LUN ...) and returns 0 or a status. Words
// beyond those it names are ignored. Nothing here writes to an adapter:
// a refused command leaves every adapter as it was.
//
// Status codes (NARL_STATUS_CORE_ERR_ ...): 100 (INV) a bad word or word
// count, 103 (NO_HBA) no port index, 113 (HBAINV) an invalid port, 114
// (NO_TGT) no target word, 116 (NO_PAIR) no whole name-value pair, 117
// (TGT_INV) an invalid target, 118 (POSTTOIFW) the values could not be put
// into the port's settings, 140 (INV_LUN) an invalid LUN, 144 / 145
// (BOOTCODE_INVALID_VENDORID / CLIENTID_INV) a vendor / client ID too long,
// 146 (BOOTCODE_MODE_INVALID) a boot mode the port does not take. A check
// that answers 1 (target, LUN: NARL_STATUS_INTERNAL_FAILED) is passed on as 1.
#ifndef NARL_CLI_ARG_REQUIREMENTS_H
#define NARL_CLI_ARG_REQUIREMENTS_H

#include <cstddef>
#include <cstdint>

// ---- Requirement functions ------------------------------------------------

// A port word is required.
// A positional word stored as the port (-I), the target (-TGT) or the CHAP
// entry number (-CE): the first failure of the option's set and check.
uint32_t cl_storePort(const char *word);
uint32_t cl_storeTarget(const char *word);
uint32_t cl_storeChapEntry(const char *word);

uint32_t cl_ReqHba(uint32_t count, char **words);
// The port word may be left out (the command then works on every port); a
// bad one is reported with the range of valid port indexes.
uint32_t cl_OptHba(uint32_t count, char **words);
// [port [target]].
uint32_t cl_OptHbaAndTgt(uint32_t count, char **words);
// port [target].
uint32_t cl_ReqHbaOptTgt(uint32_t count, char **words);
// [port [target]], the target read only with the port.
uint32_t cl_ReqHbaOptTgt_v2(uint32_t count, char **words);
// port target [lun].
uint32_t cl_ReqHbaTgtOptLun(uint32_t count, char **words);
// port target lun.
uint32_t cl_ReqHbaTgtLun(uint32_t count, char **words);
// port mode (boot-code mode).
uint32_t cl_ReqBootcodeMode(uint32_t count, char **words);
// port vendor-ID.
uint32_t cl_ReqVendorID(uint32_t count, char **words);
// port client-ID.
uint32_t cl_ReqAltClientID(uint32_t count, char **words);

// The lowest and highest slot number over the discovered ports; both -1
// when there is none.
void cl_getPortIndexRange(int32_t *lowest, int32_t *highest);

// ---- Params functions that only apply a requirement ----------------------

// cl_OptHba.
uint32_t cl_HBACFG_params(uint32_t count, char **words);
uint32_t cl_HBAINFO_params(uint32_t count, char **words);
uint32_t cl_stat_params(uint32_t count, char **words);
uint32_t cl_GETHBACFG_params(uint32_t count, char **words);
uint32_t cl_modelip_params(uint32_t count, char **words);
uint32_t cl_zdisplay_params(uint32_t count, char **words);
uint32_t cl_discplay_boottime_params(uint32_t count, char **words);
uint32_t cl_is_port_ready_params(uint32_t count, char **words);
uint32_t cl_mytest_params(uint32_t count, char **words);
uint32_t cl_isnstable_params(uint32_t count, char **words);
uint32_t cl_reset_statistics_params(uint32_t count, char **words);
uint32_t cl_resethba_statistics_params(uint32_t count, char **words);
uint32_t cl_UNreset_statistics_params(uint32_t count, char **words);
uint32_t cl_UNresethba_statistics_params(uint32_t count, char **words);
uint32_t cl_display_statistics_params(uint32_t count, char **words);
uint32_t cl_dispdcbx_params(uint32_t count, char **words);
uint32_t cl_setdcbx_params(uint32_t count, char **words);
uint32_t cl_tlvdetails_params(uint32_t count, char **words);
uint32_t cl_tlvraw_params(uint32_t count, char **words);
uint32_t cl_setdcbx_params_ieee(uint32_t count, char **words);
uint32_t cl_dispdcbx_params_ieee(uint32_t count, char **words);
// cl_ReqHba.
uint32_t cl_BOOTHBA_params(uint32_t count, char **words);
uint32_t cl_UnBindAllTgts_params(uint32_t count, char **words);
uint32_t cl_displayNeigborCache_params(uint32_t count, char **words);
uint32_t cl_displayDestinationCache_params(uint32_t count, char **words);
uint32_t cl_displayDefaultRouterList_params(uint32_t count, char **words);
uint32_t cl_displayLocalPrefixList_params(uint32_t count, char **words);
uint32_t cl_displayArpTable_params(uint32_t count, char **words);
// cl_ReqHbaOptTgt.
uint32_t cl_DispFWProp_params(uint32_t count, char **words);
// cl_ReqHbaOptTgt_v2.
uint32_t cl_DispTgtProp_params(uint32_t count, char **words);
uint32_t cl_DispTgtPropFromFlash_params(uint32_t count, char **words);
uint32_t cl_displayTB_params(uint32_t count, char **words);
uint32_t cl_testDS1_params(uint32_t count, char **words);
// cl_OptHbaAndTgt.
uint32_t cl_DispBindTgt_params(uint32_t count, char **words);
uint32_t cl_DispAllTgt_params(uint32_t count, char **words);

// ---- Setting a parameter by name ------------------------------------------

// Find the settable row whose keyword or name equals name, store value
// through its set slot and run its check: 0, or the first failure.
// The port parameter table (HBAParam).
uint32_t cl_setParam(const char *name, const char *value);
// The option table: no option can be set by name, so this always fails.
uint32_t cl_setHbaParam(const char *name, const char *value);
// The adapter-wide parameter table (SHBAParam).
uint32_t cl_setSHbaParam(const char *name, const char *value);

// ---- Key-value commands ---------------------------------------------------

// -n port name value [name value]...: port parameters. The words are
// checked and stored; a refused request leaves no value behind.
uint32_t cl_SETCFG_params(uint32_t count, char **words);
// Puts the stored values into the port's settings and saves the port.
uint32_t cl_SETCFG();
// -nh port name value [name value]...: adapter-wide parameters (names
// begin with "HBA"). A refused pair is reported and the next one tried;
// the status is that of the last pair.
uint32_t cl_SETHBACFG_params(uint32_t count, char **words);
uint32_t cl_SETHBACFG();
// -tc port target name value [name value]...: target parameters (names
// begin with "TGT") of one persistent target of the port. A refused value
// does not stop the other pairs; the status is that of the last pair, and a
// refused request leaves no value behind.
uint32_t cl_SETTGT_params(uint32_t count, char **words);
// Applies the stored values to the target's device-database entry (nothing
// of it changes when a value cannot be applied), shows the target and saves
// the port's target changes: 0, or the first failure of the apply or the
// save. The values are released on every path.
uint32_t cl_SETTGT();

// ---- Utilities ------------------------------------------------------------

// 0 when text is not NULL, not empty and holds decimal digits only; else 100.
uint32_t cl_checkAllDigits(const char *text);
// Copies at most 127 characters of text (nothing for NULL) into one static
// 128-byte buffer, cleared first, and returns it. Every call overwrites the
// buffer of the previous one.
char *cl_StrToStaticBuf(const char *text);
// Traces, at level 900, the value of every row of the port parameter table
// that holds one.
void dump_HBAParam();

#endif  // NARL_CLI_ARG_REQUIREMENTS_H
