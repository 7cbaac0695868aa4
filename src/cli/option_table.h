// The option table: where everything a command needs besides its switch is
// stored. Options given on the command line (a count after -CNT, the switch
// -STOP), positional words that a command's params function stores (the port
// index, a target ID, a file name) and answers typed at an interactive
// prompt all end up as the value of one row; command handlers read the
// values afterwards.
//
// Every row carries read, set and check accessors: read prompts on the
// console, set stores a text (refused texts leave the row without a value),
// check validates the stored value. The rows -U, -PA and -FLD hold the
// session's switches: this table binds them to core/session_modes.h, which
// is where every layer reads them (paramIsInteractiveMode, checkPause,
// checkFieldOutput). Row 3 (-U) holds the static text "on" or nothing.
#ifndef NARL_CLI_OPTION_TABLE_H
#define NARL_CLI_OPTION_TABLE_H

#include <cstdint>

#include "framework/arg_parser.h"
#include "framework/option_rows.h"
#include "framework/param_table.h"


// The table: PT_ROW_COUNT rows and the end row (id PARAM_END_ID, name "-y").
extern paramEntry_t paramTable[];

// Highest target ID and target instance the options accept.
constexpr uint32_t OPT_MAX_TARGET_ID = 511;
// Results of app_ALL_or_numberS.
constexpr uint32_t OPT_LIST_ALL = 0xAAAAAAAAu;
constexpr uint32_t OPT_LIST_INVALID = 0xEEEEEEEEu;
// Destination ports one import list may name.
constexpr uint32_t OPT_MAX_DESTINATIONS = 32;

// Does nothing and returns 0, in every slot shape it fills: option read and
// check, option set, command params and command exec.
uint32_t param_noop();
uint32_t param_noop(const char *text);
uint32_t param_noop(uint32_t count, char **words);

// ---- Reading the values ---------------------------------------------------

// 1 when the row holds a value.
int optionIsSet(uint32_t index);
// The text of a text row, or NULL when it holds none.
const char *optionText(uint32_t index);
// The number (or on/off value, or switch value) of a row with a 4-byte
// value: true with *out, false when the row holds none.
bool optionNumber(uint32_t index, uint32_t *out);

// Frees the value of every row that one command-line request may set, so
// that nothing given to one request is used by the next one. The switches
// -U, -PA and -FLD are kept, and so is row 0, which holds the port
// parameter table.
void paramTableFreeRequestValues();

// ---- The process-wide switches -------------------------------------------
// Their checks are checkPause and checkFieldOutput of core/session_modes.h.

// -PA: a NULL text changes nothing; a text starting with "on" sets the
// switch; any other text clears it. Returns 0.
uint32_t setPause(const char *text);
uint32_t setFieldOutput(const char *text);

// ---- One port setting by name (-P) -----------------------------------------

// The read slot of -P ("Edit A Specific Port Setting"): asks for a setting
// of the port parameter table by name or keyword and for its value, stores
// it in the row and applies the table to the current port's image, until
// an empty name ends the loop (0). A name that fits no settable row or a
// refused value is explained and asked again; a refused value leaves the
// row without one. 0 at once without a current port; 100 when standard
// input ends.
uint32_t readHBAParam();

// ---- Port index (-I) and target instance (-STINST) ------------------------

// Prompts for -I; the answer counts from 1 (see checkInstParam). This is
// the row's read slot until the first discovery; from then on the slot takes
// the current port instead of prompting (the table installs that as the
// port model's discovery listener), and only the port selection of the
// menus (cli/port_selection.h) still prompts.
uint32_t readInstParam();
// Stores the index and makes that port the current one; a NULL text or a
// text that is no decimal number: 100.
uint32_t setInstParam(const char *text);
// 0 when -I names a discovered port, which the port parameter table is then
// adapted to; 100 otherwise. An index typed at a menu prompt counts from 1
// and is stored as the slot number it names.
uint32_t checkInstParam();
// 0 when some discovered port's slot number equals value or value - 1,
// else 100.
uint32_t cl_checkPortIndex(uint32_t value);

uint32_t readTGTINSTANCE();
uint32_t setTGTINSTANCE(const char *text);
uint32_t checkTGTINSTANCE();

// ---- The other rows, by row ---------------------------------------------------

uint32_t readFWFile();
uint32_t setFWFile(const char *text);
uint32_t checkFWFile();
uint32_t readTGT();
uint32_t setTGT(const char *text);
uint32_t checkTGT();
uint32_t readLun();
uint32_t setLun(const char *text);
uint32_t checkLun();
uint32_t readIPADDR();
uint32_t setIPADDR(const char *text);
uint32_t checkIPADDR();
uint32_t readCount();
uint32_t setCount(const char *text);
uint32_t checkCount();
uint32_t readBootcodeFile();
uint32_t setBootcodeFile(const char *text);
uint32_t checkBootcodeFile();
uint32_t readCHAPEntryParam();
uint32_t setCHAPEntryParam(const char *text);
uint32_t checkCHAPEntryParam();
// Reads the "CHAP Entry Number" option (-CE) by its prompt into number (the
// reader the CHAP selection prompts use); with offerNone the prompt reads
// "CHAP Entry Number (0 for no CHAP)" for that one read. The read's status.
uint32_t cl_readChapEntryNumber(int offerNone, uint32_t *number);
uint32_t readROMFile();
uint32_t setROMFile(const char *text);
uint32_t checkROMFile();
uint32_t readCrashFile();
uint32_t setCrashFile(const char *text);
uint32_t checkCrashFile();
uint32_t readLBType();
uint32_t setLBType(const char *text);
uint32_t checkLBType();
uint32_t setStop(const char *text);
uint32_t checkStop();
uint32_t setrwPat(const char *text);
uint32_t checkrwPat();
uint32_t setBIDI(const char *text);
uint32_t checkBIDI();
uint32_t readIPNM();
uint32_t setIPNM(const char *text);
uint32_t checkIPNM();
uint32_t readAPP_IPGW();
uint32_t setAPP_IPGW(const char *text);
uint32_t checkAPP_IPGW();
uint32_t readIPDNS_obsolete();
uint32_t setIPDNS_obsolete(const char *text);
uint32_t checkIPDNS_obsolete();
uint32_t setOff(const char *text);
uint32_t checkOff();
uint32_t setDHCP(const char *text);
uint32_t checkDHCP();
uint32_t setSLP(const char *text);
uint32_t checkSLP();
uint32_t app_setPORT(const char *text);
uint32_t app_checkPORT();
uint32_t app_setINAME(const char *text);
uint32_t app_checkINAME();
uint32_t app_setVendorID(const char *text);
uint32_t app_checkVendorID();
uint32_t app_setAltClientID(const char *text);
uint32_t app_checkAltClientID();
uint32_t app_setBootcodeMode(const char *text);
uint32_t app_checkBootcodeMode();
// Stores the letters in upper case.
uint32_t app_setRestoreDefaults(const char *text);
uint32_t app_checkRestoreDefaults();
uint32_t app_setImportHba(const char *text);
uint32_t app_checkImportHba();
uint32_t app_setSaveHost(const char *text);
uint32_t app_setSourceHba(const char *text);
uint32_t app_checkSourceHba();
uint32_t app_setSRCADD(const char *text);
uint32_t app_checkSRCADD();
uint32_t readPacketSize();
uint32_t setPacketSize(const char *text);
uint32_t checkPacketSize();
uint32_t readv6AddressFlag();
uint32_t setv6AddressFlag(const char *text);
uint32_t checkv6AddressFlag();
uint32_t readIPLL();
uint32_t setIPLL(const char *text);
uint32_t checkIPLL();
uint32_t readIPR0();
uint32_t setIPR0(const char *text);
uint32_t checkIPR0();
uint32_t readIPR1();
uint32_t setIPR1(const char *text);
uint32_t checkIPR1();
uint32_t readIPRR();
uint32_t setIPRR(const char *text);
uint32_t checkIPRR();
uint32_t setDISABLE_NETIPV4(const char *text);
uint32_t checkDISABLE_NETIPV4();
uint32_t setDISABLE_NETIPV6(const char *text);
uint32_t checkDISABLE_NETIPV6();
uint32_t app_readISNSPORT();
uint32_t app_setISNSPORT(const char *text);
uint32_t app_checkISNSPORT();
uint32_t setIPLLA(const char *text);
uint32_t checkIPLLA();
uint32_t setIPR01A(const char *text);
uint32_t checkIPR01A();
uint32_t setIPRRA(const char *text);
uint32_t checkIPRRA();
uint32_t setIPV4DHCP(const char *text);
uint32_t checkIPV4DHCP();
uint32_t readNVRAMFile();
uint32_t setNVRAMFile(const char *text);
uint32_t checkNVRAMFile();
uint32_t app_setListOfDestinationHba(const char *text);
uint32_t app_checkListOfDestinationHba();
// -COREDUMP: these three act on the -NVRAMFILE row.
uint32_t readCoreFile();
uint32_t setCoreFile(const char *text);
uint32_t checkCoreFile();
uint32_t setAutoNeg(const char *text);
uint32_t checkAutoNeg();
uint32_t setLinkspeed(const char *text);
uint32_t checkLinkspeed();
uint32_t setFlowCntl(const char *text);
uint32_t checkFlowCntl();
uint32_t readConnErrFile();
uint32_t setConnErrFile(const char *text);
uint32_t checkConnErrFile();
uint32_t readCHAPEntryParam_INHEX();
uint32_t setCHAPEntryParam_INHEX(const char *text);
uint32_t checkCHAPEntryParam_INHEX();
uint32_t readFW_RESET_NORESET();
uint32_t setFW_RESET_NORESET(const char *text);
uint32_t checkFW_RESET_NORESET();

// Parses "ALL" (any letter case) or a list of decimal numbers separated by
// "," or ";" (the first 160 characters are read) into out, which has room
// for max values. Each piece is read as a decimal number from its start
// ("5x" reads as 5). OPT_LIST_ALL for "ALL"; 0 with at least one value
// stored; OPT_LIST_INVALID for a NULL or empty text, a negative number, a
// piece that reads as 0 without holding the digit 0, a number beyond
// 32 bits, more than max numbers or no number at all.
// count, when given, receives the number of values stored.
uint32_t app_ALL_or_numberS(const char *text, int32_t *out, uint32_t max,
                            uint32_t *count = nullptr);

#endif  // NARL_CLI_OPTION_TABLE_H
