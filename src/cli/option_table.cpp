/*
 * Holds the command-line options as rows of one table and supplies the read, set and check
 * functions that the rows' slots point to. A value goes in as text through a set function, is
 * converted by the row's type and kept behind the row's value pointer; a check function then
 * judges what is stored, and optionText or optionNumber hands it out. A null value pointer means
 * the option was not given. Some checks depend on other state, such as the current port or another
 * row, so those must be in place first. Static initialisers at the end connect the table to the
 * menus, the session modes and port discovery.
 */
#include "cli/option_table.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <strings.h>

#include "core/error_catalog.h"
#include "core/session_modes.h"
#include "core/status_codes.h"
#include "core/trace.h"
#include "framework/menu_engine.h"
#include "hba/discovery.h"
#include "hba/hba_param_table.h"
#include "hba/initfw_image.h"
#include "hba/param_prompts.h"
#include "hba/port_table.h"
#include "hba/version_checks.h"
#include "narl/narl.h"
#include "os/program_files.h"
#include "targets/chap_table.h"

namespace {

// The next -I (or -STINST) value was typed at a menu prompt and counts from
// 1. Set by the two read accessors, cleared by every checkInstParam.
bool valueTypedInMenu = false;

// A failed check answers 100 (NARL_STATUS_CORE_ERR_INV); the checks of -TGT,
// -LUN, -CE and -PORT answer 1 (NARL_STATUS_INTERNAL_FAILED) instead, and a
// file named by an option that does not exist is 110
// (NARL_STATUS_CORE_ERR_INVFILE).

paramEntry_t &row(uint32_t index) { return paramTable[index]; }

// Frees the row's heap buffer and marks the option as not given. The pointer must become null,
// because presence is tested by it and a later call would otherwise free the same buffer twice.
// Not for rows of kind PARAM_KIND_OWNED: -U, for instance, points at static text that must never
// reach free.
void clearValue(uint32_t index) {
    std::free(row(index).value);
    row(index).value = nullptr;
}

// Stores text in the row by its type. A text longer than a text row can
// hold is refused rather than cut, so that a long file name never turns
// into another file's name; so is one with control characters.
uint32_t setOption(uint32_t index, const char *text) {
    // A reference, not a copy: paramSetValue below gets the address of the value pointer in the
    // table and so changes the table itself.
    paramEntry_t &r = row(index);
    const uint32_t kind = paramKind(r.type);
    // Only text rows are measured here; for other kinds the text goes straight to the conversion
    // in paramSetValue. The limit is PARAM_TEXT_SIZE - 1 characters, one less than the size, to
    // leave room for the terminating zero.
    if (kind == PARAM_KIND_TEXT &&
        paramCheckText(r.name, text, PARAM_TEXT_SIZE - 1) != NARL_STATUS_SUCCESS) {
        // The earlier value goes too. Otherwise a command given a refused file name would find the
        // previous name still in the row and work on that file.
        clearValue(index);
        return NARL_STATUS_CORE_ERR_INV;
    }
    return paramSetValue(text, r.type, &r.value);
}

// Tests presence alone. What the value says is not looked at, so for an address row such as -IP
// any stored text passes, and the code that uses the address has to parse it.
uint32_t presentOr(uint32_t index, uint32_t failure) {
    return row(index).value != nullptr ? NARL_STATUS_SUCCESS : failure;
}

// A number row holding a value from low to high.
uint32_t inRange(uint32_t index, uint32_t low, uint32_t high, uint32_t failure) {
    uint32_t value = 0;
    // Both limits are inclusive, and an empty row fails like a number out of range. With the
    // limits 1 and 4 of -RWPAT, 1 and 4 pass while 0, 5 and a missing value give the failure code.
    if (!optionNumber(index, &value) || value < low || value > high) return failure;
    return NARL_STATUS_SUCCESS;
}

// Tells two failures apart: no name in the row answers NARL_STATUS_CORE_ERR_INV, a name that
// OSSStatFile cannot find answers NARL_STATUS_CORE_ERR_INVFILE. The file is not opened, so its
// content is still unchecked after success.
uint32_t fileExists(uint32_t index) {
    const char *name = optionText(index);
    if (name == nullptr) return NARL_STATUS_CORE_ERR_INV;
    return OSSStatFile(name) == 0 ? NARL_STATUS_SUCCESS : NARL_STATUS_CORE_ERR_INVFILE;
}

// The length is inclusive and counts characters without the terminating zero. A missing text
// fails; a text of no characters passes.
uint32_t textAtMost(uint32_t index, size_t length) {
    const char *text = optionText(index);
    return text != nullptr && std::strlen(text) <= length ? NARL_STATUS_SUCCESS
                                                          : NARL_STATUS_CORE_ERR_INV;
}

// Every character of text is one of letters, each used at most once.
bool lettersOnceEach(const char *text, const char *letters) {
    // A working copy that shrinks as letters are used up, which is what catches duplicates. With
    // the letters FNITCV, the text "FNF" takes F and N, leaves "ITCV", and fails on the second F.
    // The order of the letters in the text does not matter, and the comparison is case-sensitive.
    std::string unused = letters;
    for (const char *p = text; *p != '\0'; ++p) {
        const size_t at = unused.find(*p);
        if (at == std::string::npos) return false;
        unused.erase(at, 1);
    }
    // Also reached for a text without characters, since the loop then has nothing to refuse.
    return true;
}

// The boot-code modes a port accepts: with DHCP on modes 1 to 5, with it
// off modes 1 and 2; the OKT card accepts 1 to 7, with DHCP off except 4
// and 5.
bool bootcodeModeAllowed(bool dhcpOn, bool oktCard, uint32_t mode) {
    // With DHCP off, mode 6 passes on the OKT card but mode 4 does not; on other cards mode 2 is
    // then the last one accepted. Mode 0 is refused in every case.
    if (oktCard) return mode >= 1 && mode <= 7 && (dhcpOn || (mode != 4 && mode != 5));
    return mode >= 1 && mode <= (dhcpOn ? 5u : 2u);
}

}  // namespace

// ---- Accessor families ----------------------------------------------------

#define OPTION_READ(fn, index) \
    uint32_t fn() { return paramReadValue(paramTable, (index)); }
// The generated function only stores. Whether the value is acceptable for the option is decided
// later by the row's check function, so a successful set does not mean a usable value.
#define OPTION_SET(fn, index) \
    uint32_t fn(const char *text) { return setOption((index), text); }
// The failure code is a parameter because the options do not agree on it: -LUN and -PORT answer
// NARL_STATUS_INTERNAL_FAILED where the others answer NARL_STATUS_CORE_ERR_INV.
#define OPTION_CHECK_PRESENT(fn, index, failure) \
    uint32_t fn() { return presentOr((index), (failure)); }
// For rows whose kind optionNumber can read. On a text row it would fail for every value, because
// optionNumber refuses that kind.
#define OPTION_CHECK_RANGE(fn, index, low, high, failure) \
    uint32_t fn() { return inRange((index), (low), (high), (failure)); }
// For text rows that name an input file. Rows naming a file that a command may still have to
// create use the presence check instead, as -CRASHFILE does.
#define OPTION_CHECK_FILE(fn, index) \
    uint32_t fn() { return fileExists(index); }

// Fillers for slots with nothing to do. They answer success, so a caller that runs the slot
// carries on as if the step had been done. The overloads differ only in their parameters, and the
// type of the function pointer they are assigned to selects one.
uint32_t param_noop() { return NARL_STATUS_SUCCESS; }
uint32_t param_noop(const char *) { return NARL_STATUS_SUCCESS; }
uint32_t param_noop(uint32_t, char **) { return NARL_STATUS_SUCCESS; }

// Firmware, boot-code and option ROM images: the file must exist.
OPTION_READ(readFWFile, PT_FWFILE)
OPTION_SET(setFWFile, PT_FWFILE)
OPTION_CHECK_FILE(checkFWFile, PT_FWFILE)
OPTION_READ(readBootcodeFile, PT_BFILE)
OPTION_SET(setBootcodeFile, PT_BFILE)
OPTION_CHECK_FILE(checkBootcodeFile, PT_BFILE)
OPTION_READ(readROMFile, PT_ROMFILE)
OPTION_SET(setROMFile, PT_ROMFILE)
OPTION_CHECK_FILE(checkROMFile, PT_ROMFILE)

// Target and LUN.
OPTION_READ(readTGT, PT_TGT)
OPTION_SET(setTGT, PT_TGT)
OPTION_CHECK_RANGE(checkTGT, PT_TGT, 0, OPT_MAX_TARGET_ID, NARL_STATUS_INTERNAL_FAILED)
OPTION_READ(readLun, PT_LUN)
OPTION_SET(setLun, PT_LUN)
OPTION_CHECK_PRESENT(checkLun, PT_LUN, NARL_STATUS_INTERNAL_FAILED)
OPTION_SET(setTGTINSTANCE, PT_STINST)
OPTION_CHECK_RANGE(checkTGTINSTANCE, PT_STINST, 0, OPT_MAX_TARGET_ID, NARL_STATUS_CORE_ERR_INV)

// Addresses and network switches.
OPTION_READ(readIPADDR, PT_IP)
OPTION_SET(setIPADDR, PT_IP)
OPTION_CHECK_PRESENT(checkIPADDR, PT_IP, NARL_STATUS_CORE_ERR_INV)
OPTION_READ(readIPNM, PT_IPNM)
OPTION_SET(setIPNM, PT_IPNM)
OPTION_CHECK_PRESENT(checkIPNM, PT_IPNM, NARL_STATUS_CORE_ERR_INV)
OPTION_READ(readAPP_IPGW, PT_IPGW)
OPTION_SET(setAPP_IPGW, PT_IPGW)
OPTION_CHECK_PRESENT(checkAPP_IPGW, PT_IPGW, NARL_STATUS_CORE_ERR_INV)
OPTION_SET(setOff, PT_OFF)
OPTION_CHECK_PRESENT(checkOff, PT_OFF, NARL_STATUS_CORE_ERR_INV)
OPTION_SET(setDHCP, PT_DHCP)
OPTION_CHECK_PRESENT(checkDHCP, PT_DHCP, NARL_STATUS_CORE_ERR_INV)
OPTION_SET(setSLP, PT_SLPAD)
OPTION_CHECK_PRESENT(checkSLP, PT_SLPAD, NARL_STATUS_CORE_ERR_INV)
OPTION_SET(app_setSRCADD, PT_SRCADD)
OPTION_CHECK_RANGE(app_checkSRCADD, PT_SRCADD, 0, 3, NARL_STATUS_CORE_ERR_INV)
OPTION_READ(readIPLL, PT_IPLL)
OPTION_SET(setIPLL, PT_IPLL)
OPTION_CHECK_PRESENT(checkIPLL, PT_IPLL, NARL_STATUS_CORE_ERR_INV)
OPTION_READ(readIPR0, PT_IPR0)
OPTION_SET(setIPR0, PT_IPR0)
OPTION_CHECK_PRESENT(checkIPR0, PT_IPR0, NARL_STATUS_CORE_ERR_INV)
OPTION_READ(readIPR1, PT_IPR1)
OPTION_SET(setIPR1, PT_IPR1)
OPTION_CHECK_PRESENT(checkIPR1, PT_IPR1, NARL_STATUS_CORE_ERR_INV)
OPTION_READ(readIPRR, PT_IPRR)
OPTION_SET(setIPRR, PT_IPRR)
OPTION_CHECK_PRESENT(checkIPRR, PT_IPRR, NARL_STATUS_CORE_ERR_INV)
OPTION_SET(setDISABLE_NETIPV4, PT_DISN4)
OPTION_CHECK_PRESENT(checkDISABLE_NETIPV4, PT_DISN4, NARL_STATUS_CORE_ERR_INV)
OPTION_SET(setDISABLE_NETIPV6, PT_DISN6)
OPTION_CHECK_PRESENT(checkDISABLE_NETIPV6, PT_DISN6, NARL_STATUS_CORE_ERR_INV)
OPTION_SET(setIPLLA, PT_IPLLA)
OPTION_CHECK_PRESENT(checkIPLLA, PT_IPLLA, NARL_STATUS_CORE_ERR_INV)
OPTION_SET(setIPR01A, PT_IPR01A)
OPTION_CHECK_PRESENT(checkIPR01A, PT_IPR01A, NARL_STATUS_CORE_ERR_INV)
OPTION_SET(setIPRRA, PT_IPRRA)
OPTION_CHECK_PRESENT(checkIPRRA, PT_IPRRA, NARL_STATUS_CORE_ERR_INV)
OPTION_SET(setIPV4DHCP, PT_IPV4DHCP)
OPTION_CHECK_PRESENT(checkIPV4DHCP, PT_IPV4DHCP, NARL_STATUS_CORE_ERR_INV)
OPTION_READ(app_readISNSPORT, PT_ISNSPORT)
OPTION_SET(app_setISNSPORT, PT_ISNSPORT)
OPTION_CHECK_RANGE(app_checkISNSPORT, PT_ISNSPORT, 0, 65535, NARL_STATUS_CORE_ERR_INV)

// Ping and diagnostics.
OPTION_READ(readCount, PT_CNT)
OPTION_SET(setCount, PT_CNT)
OPTION_CHECK_PRESENT(checkCount, PT_CNT, NARL_STATUS_CORE_ERR_INV)
OPTION_READ(readLBType, PT_EXTLB)
OPTION_SET(setLBType, PT_EXTLB)
OPTION_CHECK_PRESENT(checkLBType, PT_EXTLB, NARL_STATUS_CORE_ERR_INV)
OPTION_SET(setStop, PT_STOP)
OPTION_CHECK_PRESENT(checkStop, PT_STOP, NARL_STATUS_CORE_ERR_INV)
OPTION_SET(setrwPat, PT_RWPAT)
OPTION_CHECK_RANGE(checkrwPat, PT_RWPAT, 1, 4, NARL_STATUS_CORE_ERR_INV)
OPTION_READ(readPacketSize, PT_PSIZE)
OPTION_SET(setPacketSize, PT_PSIZE)
OPTION_CHECK_RANGE(checkPacketSize, PT_PSIZE, 1, 64000, NARL_STATUS_CORE_ERR_INV)
OPTION_READ(readv6AddressFlag, PT_V6ADDRFLAG)
OPTION_SET(setv6AddressFlag, PT_V6ADDRFLAG)
OPTION_CHECK_RANGE(checkv6AddressFlag, PT_V6ADDRFLAG, 0, 3, NARL_STATUS_CORE_ERR_INV)

// CHAP.
OPTION_READ(readCHAPEntryParam, PT_CE)
OPTION_SET(setCHAPEntryParam, PT_CE)
OPTION_SET(setBIDI, PT_BIDI)
OPTION_CHECK_PRESENT(checkBIDI, PT_BIDI, NARL_STATUS_CORE_ERR_INV)
OPTION_READ(readCHAPEntryParam_INHEX, PT_CEINHEX)
OPTION_SET(setCHAPEntryParam_INHEX, PT_CEINHEX)
OPTION_CHECK_RANGE(checkCHAPEntryParam_INHEX, PT_CEINHEX, 0, 1, NARL_STATUS_CORE_ERR_INV)

// Files of dumps, crash records and logs.
OPTION_READ(readCrashFile, PT_CRASHFILE)
OPTION_SET(setCrashFile, PT_CRASHFILE)
OPTION_CHECK_PRESENT(checkCrashFile, PT_CRASHFILE, NARL_STATUS_CORE_ERR_INV)
OPTION_READ(readNVRAMFile, PT_NVRAMFILE)
OPTION_SET(setNVRAMFile, PT_NVRAMFILE)
OPTION_READ(readCoreFile, PT_NVRAMFILE)
OPTION_SET(setCoreFile, PT_NVRAMFILE)
OPTION_CHECK_PRESENT(checkCoreFile, PT_NVRAMFILE, NARL_STATUS_CORE_ERR_INV)
OPTION_READ(readConnErrFile, PT_CEFILE)
OPTION_SET(setConnErrFile, PT_CEFILE)
OPTION_CHECK_PRESENT(checkConnErrFile, PT_CEFILE, NARL_STATUS_CORE_ERR_INV)

// Targets added by hand.
OPTION_SET(app_setPORT, PT_PORT)
OPTION_CHECK_PRESENT(app_checkPORT, PT_PORT, NARL_STATUS_INTERNAL_FAILED)
OPTION_SET(app_setINAME, PT_INAME)
OPTION_CHECK_PRESENT(app_checkINAME, PT_INAME, NARL_STATUS_CORE_ERR_INV)

// Boot code.
OPTION_SET(app_setVendorID, PT_VENDORID)
OPTION_SET(app_setAltClientID, PT_CLIENTID)
OPTION_SET(app_setBootcodeMode, PT_BOOTCODEMODE)

// Configuration files and import.
OPTION_SET(app_setImportHba, PT_IMPORTPARAMS)
OPTION_SET(app_setSaveHost, PT_SAVEFILE)
OPTION_SET(app_setSourceHba, PT_SOURCEHBA)
OPTION_SET(app_setListOfDestinationHba, PT_LISTOFDESTINATIONHBA)

// Link settings.
OPTION_SET(setAutoNeg, PT_AUTONEG)
OPTION_CHECK_PRESENT(checkAutoNeg, PT_AUTONEG, NARL_STATUS_CORE_ERR_INV)
OPTION_SET(setLinkspeed, PT_LNKSPD)
OPTION_SET(setFlowCntl, PT_FLOW)
OPTION_CHECK_PRESENT(checkFlowCntl, PT_FLOW, NARL_STATUS_CORE_ERR_INV)

// Flash update.
OPTION_READ(readFW_RESET_NORESET, PT_RESNORES)
OPTION_SET(setFW_RESET_NORESET, PT_RESNORES)

// Field output; its check, like that of -PA, is the session mode's
// (core/session_modes.h), which reads this row.
OPTION_SET(setFieldOutput, PT_FLD)

#undef OPTION_READ
#undef OPTION_SET
#undef OPTION_CHECK_PRESENT
#undef OPTION_CHECK_RANGE
#undef OPTION_CHECK_FILE

// ---- Accessors with rules of their own ------------------------------------

uint32_t setPause(const char *text) {
    // No text leaves the row as it was and still counts as success; switching the pause off takes
    // a text that does not begin with "on", such as "off".
    if (text == nullptr) return NARL_STATUS_SUCCESS;
    // Compares the first two characters, in lower case only. The literal "on" is stored rather
    // than the caller's text, so the row's converter sees the same word each time.
    if (std::strncmp(text, "on", 2) == 0)
        paramSetValue("on", row(PT_PA).type, &row(PT_PA).value);
    else
        clearValue(PT_PA);
    return NARL_STATUS_SUCCESS;
}

// A dialogue that edits rows of HBAParam, not of this table: it asks for a name, then a value,
// stores it through that row's own set slot and applies the table to the current port, until an
// empty name ends it. Wrong names and refused values print an error and the dialogue goes on.
// Without a current port it returns success before asking anything.
uint32_t readHBAParam() {
    const uint32_t inst = HBA_getCurrentInstance();
    if (HBA_getHBAByInst(inst) == nullptr) return NARL_STATUS_SUCCESS;
    char name[HBA_ANSWER_MAX + 1];
    char value[HBA_ANSWER_MAX + 1];
    for (;;) {
        menuPrint("Enter the HBA parameter to modify: ");
        if (menuReadLine(name, sizeof name) != NARL_STATUS_SUCCESS) break;
        // The regular way out. Values accepted so far stay in HBAParam; only the end of standard
        // input discards them. An empty answer to the second prompt has no such meaning and is
        // handed to the set slot like any other value.
        if (name[0] == '\0') return NARL_STATUS_SUCCESS;
        int32_t index = -1;
        if (const uint32_t found = paramFindSettable(HBAParam, name, &index);
            found != NARL_STATUS_SUCCESS) {
            mevo_CorePrintError(static_cast<int32_t>(found));
            continue;
        }
        paramEntry_t &setting = HBAParam[index];
        menuPrint("Enter the HBA parameter value: ");
        if (menuReadLine(value, sizeof value) != NARL_STATUS_SUCCESS) break;
        // A row without a set slot cannot take a value, so it is reported as invalid rather than
        // called through a null pointer.
        uint32_t status = setting.set != nullptr ? setting.set(value) : NARL_STATUS_CORE_ERR_INV;
        if (status == NARL_STATUS_SUCCESS) {
            // Rows whose check refuses their value are not applied.
            const uint32_t applied = ParamsToIFW(HBAParam, inst);
            // A failure to apply is printed but does not enter status. The value therefore stays
            // in its row as long as the row's own check accepts it.
            if (applied != NARL_STATUS_SUCCESS) mevo_CorePrintError(static_cast<int32_t>(applied));
            // Asked for this row by itself, so that a value its check refuses is reported to the
            // user even if applying the table as a whole succeeded.
            status = setting.check != nullptr ? setting.check() : NARL_STATUS_SUCCESS;
        }
        if (status != NARL_STATUS_SUCCESS) {
            // The trace must not carry secrets: for a secret row the mask is written in place of
            // what was typed. The name may be null in a row, and passing null to %s is undefined,
            // hence the empty text.
            APP_TRACE(TRACE_ERROR, "HBA parameter value %s invalid for %s.\n",
                      HBA_isSecretRow(&setting) != 0 ? HBA_SECRET_MASK : value,
                      setting.name != nullptr ? setting.name : "");
            // ParamsToIFW is given the whole table on every round, so a refused value left here
            // would be met again when the next setting is applied.
            paramFreeValue(HBAParam, static_cast<uint32_t>(index));
            mevo_CorePrintError(static_cast<int32_t>(status));
        }
    }
    // Standard input ended: values held for the entry that will not run now
    // are not left for a later one to apply.
    paramFreeValues(HBAParam);
    return NARL_STATUS_CORE_ERR_INV;
}

// Raises the flag before prompting, so that checkInstParam takes the answer as counted from 1. A
// number that arrives through setInstParam alone, from the command line or from
// readCurrentInstanceAsIndex, leaves the flag down and counts from 0.
uint32_t readInstParam() {
    valueTypedInMenu = true;
    return paramReadValue(paramTable, PT_I);
}

uint32_t readTGTINSTANCE() {
    valueTypedInMenu = true;
    return paramReadValue(paramTable, PT_STINST);
}

// Does more than store: it also makes the number the current instance, so set functions and checks
// that run afterwards refer to that port.
uint32_t setInstParam(const char *text) {
    if (text == nullptr) return NARL_STATUS_CORE_ERR_INV;
    const uint32_t status = setOption(PT_I, text);
    if (status != NARL_STATUS_SUCCESS) return status;
    uint32_t instance = 0;
    // The result can be ignored because setOption has just filled the row and optionNumber reads
    // its kind; the initial 0 covers the remaining case.
    optionNumber(PT_I, &instance);
    // Happens before checkInstParam has judged the number. Checks that ask for the current port,
    // such as checkCHAPEntryParam and app_checkBootcodeMode, rely on -I having been set before
    // them.
    HBA_setCurrentInstance(instance);
    return NARL_STATUS_SUCCESS;
}

namespace {

// The read slot of the port-index row once ports have been discovered:
// instead of prompting, it takes the current port.
uint32_t readCurrentInstanceAsIndex() {
    // Sixteen characters are ample: the largest 32-bit number, 4294967295, has ten digits, plus
    // the terminating zero.
    char text[16];
    std::snprintf(text, sizeof text, "%u", HBA_getCurrentInstance());
    return setInstParam(text);
}

// Changes only the slot in the table. Discovery may call it repeatedly, since storing the same
// function again has no further effect.
void takeCurrentPortAsIndex() { row(PT_I).read = readCurrentInstanceAsIndex; }

}  // namespace

// A loose test that serves both ways of counting: the number passes if a discovered port has it,
// or has the number one below it. With a single port whose tableInst is 2, both 2 and 3 pass.
// Success therefore does not say which port is meant; the caller has to look up the exact one
// afterwards.
uint32_t cl_checkPortIndex(uint32_t value) {
    // Signed and wider than the parameter, so that for 0 the comparison with wanted - 1 uses -1.
    // In 32-bit unsigned arithmetic it would wrap round to 4294967295.
    const int64_t wanted = value;
    for (uint32_t slot = 0; slot < HBA_MAX_INSTANCES; ++slot) {
        const hbaEntry_t *entry = HBA_getHBAByInst(slot);
        // Slots may be empty between used ones, so the search goes on to the end instead of
        // stopping at the first gap.
        if (entry == nullptr) continue;
        if (entry->tableInst == wanted || entry->tableInst == wanted - 1)
            return NARL_STATUS_SUCCESS;
    }
    return NARL_STATUS_CORE_ERR_INV;
}

// Validates the port index and turns a menu answer into a slot number. Menu answer 1 passes the
// range 1 to HBA_MAX_INSTANCES, becomes 0, is written back to the row, and slot 0 is looked up.
// The same 1 from the command line stays 1 and names slot 1.
uint32_t checkInstParam() {
    const bool typedInMenu = valueTypedInMenu;
    // Lowered before any return, so a failed check cannot make a later command-line number count
    // from 1. It also makes a repeated check harmless: the row already holds the slot number and
    // is not reduced a second time.
    valueTypedInMenu = false;
    uint32_t value = 0;
    if (!optionNumber(PT_I, &value)) return NARL_STATUS_CORE_ERR_INV;
    // A menu answer counts from 1, so it reaches one further: 1 to 32 name
    // the slots 0 to 31, and 0 names none.
    const uint32_t lowest = typedInMenu ? 1 : 0;
    const uint32_t highest = typedInMenu ? HBA_MAX_INSTANCES : HBA_MAX_INSTANCES - 1;
    if (value < lowest || value > highest) return NARL_STATUS_CORE_ERR_INV;
    if (cl_checkPortIndex(value) != NARL_STATUS_SUCCESS) return NARL_STATUS_CORE_ERR_INV;
    if (typedInMenu) {
        --value;
        // Overwrites the number in the row's existing buffer, which is known to be there because
        // optionNumber has just read it. Code that reads -I after this check thus finds a slot
        // number counted from 0, whichever way it was entered.
        std::memcpy(row(PT_I).value, &value, sizeof value);
    }
    // Needed in addition to cl_checkPortIndex, which also accepts a number one off. With one port
    // in slot 0, the command-line value 1 can pass there but finds no entry here.
    const hbaEntry_t *entry = HBA_getHBAByInst(value);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_INV;
    hbaVersionCheck_SetHBAParams(entry);
    return NARL_STATUS_SUCCESS;
}

// The upper limit is the table size itself, not one less, because entries count from 1: a table of
// 64 entries allows 0 to 64. The size belongs to the current port, so the port has to be selected
// before this check means anything.
uint32_t checkCHAPEntryParam() {
    // Entry numbers count the current port's live entries from 1 (0 is "no
    // CHAP"), so no number beyond the size of that port's table names one.
    return inRange(PT_CE, 0, hbaChap_getMAX_CHAP_ENTRIES(HBA_getCurrentInstance()),
                   NARL_STATUS_INTERNAL_FAILED);
}

// Prompts for a CHAP entry and passes the number back. The prompt text comes from the row's
// description, so the offer of 0 is made by replacing that description for the length of one call.
// The range is not tested here; checkCHAPEntryParam does that.
uint32_t cl_readChapEntryNumber(int offerNone, uint32_t *number) {
    paramEntry_t &entry = row(PT_CE);
    const char *const text = entry.description;
    std::string offering;
    if (offerNone != 0) {
        offering.append(text).append(" (0 for no CHAP)");
        // Points into the local string, so offering must live until the prompt is done, which is
        // why it is declared outside this block.
        entry.description = offering.c_str();
    }
    const uint32_t status = readCHAPEntryParam();
    // Put back before the status is examined, so that no return leaves the table pointing into a
    // string that has gone out of scope.
    entry.description = text;
    if (status != NARL_STATUS_SUCCESS) return status;
    return optionNumber(PT_CE, number) ? NARL_STATUS_SUCCESS : NARL_STATUS_INTERNAL_FAILED;
}

// The -IPDNS option is still accepted but has no effect: its three functions answer success and
// the text is dropped, so setting it leaves the row empty.
uint32_t readIPDNS_obsolete() { return NARL_STATUS_SUCCESS; }
uint32_t setIPDNS_obsolete(const char *) { return NARL_STATUS_SUCCESS; }
uint32_t checkIPDNS_obsolete() { return NARL_STATUS_SUCCESS; }

// Eight characters pass and nine are refused; the alternate client ID below stops at seven. Both
// options must have been given, since a missing text fails.
uint32_t app_checkVendorID() { return textAtMost(PT_VENDORID, 8); }
uint32_t app_checkAltClientID() { return textAtMost(PT_CLIENTID, 7); }

uint32_t app_checkBootcodeMode() {
    const hbaEntry_t *entry = HBA_getCurrentHBA();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_INV;
    uint32_t mode = 0;
    if (!optionNumber(PT_BOOTCODEMODE, &mode)) return NARL_STATUS_CORE_ERR_INV;
    // A port whose firmware image is not loaded counts as DHCP off, which leaves it the narrower
    // choice of modes.
    const bool dhcpOn = entry->IFW != nullptr &&
                        (entry->IFW->IFW_image.DeviceInfo.TCPOptions & hbafw::TCPO_DHCP) != 0;
    return bootcodeModeAllowed(dhcpOn, isOKTCard(entry) != 0, mode) ? NARL_STATUS_SUCCESS
                                                                    : NARL_STATUS_CORE_ERR_INV;
}

uint32_t app_setRestoreDefaults(const char *text) {
    // A std::string must not be built from a null pointer, so null is passed on unchanged and
    // setOption decides the outcome.
    if (text == nullptr) return setOption(PT_RESTOREDEFAULTS, text);
    std::string upper = text;
    // The cast to unsigned char is required: toupper is undefined for the negative values a plain
    // char may hold. Folding here lets app_checkRestoreDefaults compare capitals only, so "fn" is
    // stored as "FN" and accepted.
    for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return setOption(PT_RESTOREDEFAULTS, upper.c_str());
}

uint32_t app_checkRestoreDefaults() {
    const char *text = optionText(PT_RESTOREDEFAULTS);
    if (text == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // A means everything and must stand alone; "AF" is refused instead of being read as A. Other
    // letters may be combined in any order, so "NF" passes and "FF" does not.
    if (std::strchr(text, 'A') != nullptr)
        return std::strcmp(text, "A") == 0 ? NARL_STATUS_SUCCESS : NARL_STATUS_CORE_ERR_INV;
    return lettersOnceEach(text, "FNITCV") ? NARL_STATUS_SUCCESS : NARL_STATUS_CORE_ERR_INV;
}

// The letters are compared as entered, because app_setImportHba does not fold case: "T" passes and
// "t" fails. "TB" and "BT" pass, "B" alone is refused for lack of T, and "A" may not be joined
// with anything.
uint32_t app_checkImportHba() {
    const char *text = optionText(PT_IMPORTPARAMS);
    if (text == nullptr) return NARL_STATUS_CORE_ERR_INV;
    if (std::strchr(text, 'A') != nullptr)
        return std::strcmp(text, "A") == 0 ? NARL_STATUS_SUCCESS : NARL_STATUS_CORE_ERR_INV;
    if (!lettersOnceEach(text, "HFNITCB")) return NARL_STATUS_CORE_ERR_INV;
    // Boot settings are imported only together with the targets.
    if (std::strchr(text, 'B') != nullptr && std::strchr(text, 'T') == nullptr)
        return NARL_STATUS_CORE_ERR_INV;
    return NARL_STATUS_SUCCESS;
}

// This check and the next succeed even when their rows are empty. Code that uses -SOURCEHBA or
// -NVRAMFILE has to test for the value itself.
uint32_t app_checkSourceHba() { return NARL_STATUS_SUCCESS; }
uint32_t checkNVRAMFile() { return NARL_STATUS_SUCCESS; }

// Parses either the word "all", in any mixture of case, or numbers separated by commas or
// semicolons. The word answers OPT_LIST_ALL with a count of 0 and nothing written. Numbers go to
// out in the order given, duplicates included. After OPT_LIST_INVALID out may already hold the
// first few numbers, so it is to be used only on success.
uint32_t app_ALL_or_numberS(const char *text, int32_t *out, uint32_t max, uint32_t *count) {
    if (count != nullptr) *count = 0;
    if (text == nullptr || text[0] == '\0') return OPT_LIST_INVALID;
    if (std::strlen(text) == 3 && std::tolower(static_cast<unsigned char>(text[0])) == 'a' &&
        std::tolower(static_cast<unsigned char>(text[1])) == 'l' &&
        std::tolower(static_cast<unsigned char>(text[2])) == 'l')
        return OPT_LIST_ALL;

    constexpr size_t kListChars = 160;
    // No more than the first 160 characters are considered. strnlen gives the shorter of the two
    // lengths, so a short text is not read past its end.
    const std::string list(text, strnlen(text, kListChars));
    uint32_t stored = 0;
    size_t start = 0;
    // The last piece ends at list.size(), which moves start one beyond it and ends the loop.
    // "1,,3;" gives the pieces "1", "", "3" and "", stores 1 and 3, and leaves a count of 2. The
    // equality in the condition is harmless, as substr at the very end yields an empty piece.
    while (start <= list.size()) {
        size_t end = list.find_first_of(",;", start);
        if (end == std::string::npos) end = list.size();
        const std::string piece = list.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;  // separators next to each other
        // strtol sets errno on overflow but does not reset it on success, so an old ERANGE would
        // condemn a good number.
        errno = 0;
        const long number = std::strtol(piece.c_str(), nullptr, 10);
        // ERANGE is tested as well as the limit because where long has 32 bits an overflow returns
        // exactly INT32_MAX, which the comparison alone would let through.
        if (number < 0 || number > INT32_MAX || errno == ERANGE) return OPT_LIST_INVALID;
        // strtol answers 0 both for zero and for a piece without digits. "x" contains no 0 and is
        // refused, while "0" and "00" are taken as the number 0.
        if (number == 0 && piece.find('0') == std::string::npos) return OPT_LIST_INVALID;
        // One number too many fails the whole list rather than being dropped. A null out fails at
        // the first number, so only "all" can succeed without an array.
        if (stored >= max || out == nullptr) return OPT_LIST_INVALID;
        out[stored++] = static_cast<int32_t>(number);
        if (count != nullptr) *count = stored;
    }
    // A list of separators only, such as ",;", gets this far with nothing stored and is invalid.
    return stored > 0 ? NARL_STATUS_SUCCESS : OPT_LIST_INVALID;
}

uint32_t app_checkListOfDestinationHba() {
    const char *text = optionText(PT_LISTOFDESTINATIONHBA);
    if (text == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // Scratch space: the list is parsed for its form and its length, and the numbers are thrown
    // away. Whether they name discovered ports is not tested here.
    int32_t ports[OPT_MAX_DESTINATIONS];
    const uint32_t result = app_ALL_or_numberS(text, ports, OPT_MAX_DESTINATIONS);
    return result == NARL_STATUS_SUCCESS || result == OPT_LIST_ALL ? NARL_STATUS_SUCCESS
                                                                   : NARL_STATUS_CORE_ERR_INV;
}

// Depends on two other things: -AUTONEG must have been given and be off, and a port must be
// current. A speed without -AUTONEG is refused, not treated as if negotiation were off. The speed
// is compared as text, so only "10" and "100" pass, and "010" does not.
uint32_t checkLinkspeed() {
    uint32_t autoNegotiation = 0;
    if (!optionNumber(PT_AUTONEG, &autoNegotiation)) return NARL_STATUS_CORE_ERR_INV;
    const char *speed = optionText(PT_LNKSPD);
    const hbaEntry_t *entry = HBA_getCurrentHBA();
    // Only a copper port has a speed to choose.
    if (speed == nullptr || entry == nullptr || entry->PortalInfo.Type != 1)
        return NARL_STATUS_CORE_ERR_INV;
    if (std::strcmp(speed, "100") != 0 && std::strcmp(speed, "10") != 0)
        return NARL_STATUS_CORE_ERR_INV;
    // A fixed speed makes no sense while the port negotiates one.
    return autoNegotiation == PARAM_VALUE_ON ? NARL_STATUS_CORE_ERR_INV : NARL_STATUS_SUCCESS;
}

uint32_t checkFW_RESET_NORESET() {
    const char *text = optionText(PT_RESNORES);
    if (text == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // Either word passes in any case, and this check does not rewrite it. Code that acts on the
    // text must ignore case as well, or "RESET" would pass here and match nothing later.
    return strcasecmp(text, "reset") == 0 || strcasecmp(text, "noreset") == 0
               ? NARL_STATUS_SUCCESS
               : NARL_STATUS_CORE_ERR_INV;
}

// ---- Values ---------------------------------------------------------------

int optionIsSet(uint32_t index) {
    // The bound keeps out the end row, which exists in the array at PT_ROW_COUNT but is no option.
    // Unlike optionText and optionNumber, this works for a row of any kind.
    return index < PT_ROW_COUNT && row(index).value != nullptr ? 1 : 0;
}

const char *optionText(uint32_t index) {
    // Rows of other kinds hold binary values that must not be read as a string. -U is refused here
    // too, although it holds text, because its kind is PARAM_KIND_OWNED; paramGetInteractiveValue
    // reads that one.
    if (index >= PT_ROW_COUNT || paramKind(row(index).type) != PARAM_KIND_TEXT) return nullptr;
    // The row's own buffer, not a copy. It is valid until the row is set again or cleared, so a
    // caller that needs it beyond the current request must copy it.
    return static_cast<const char *>(row(index).value);
}

// On false, out is left untouched, which is why callers start from a value of their own. Switches
// are read as numbers too; checkLinkspeed compares such a result with PARAM_VALUE_ON.
bool optionNumber(uint32_t index, uint32_t *out) {
    if (index >= PT_ROW_COUNT || row(index).value == nullptr || out == nullptr) return false;
    switch (paramKind(row(index).type)) {
    case PARAM_KIND_NUMBER:
    case PARAM_KIND_ON_OFF:
    case PARAM_KIND_INSTANCE:
    case PARAM_KIND_SWITCH:
    case PARAM_KIND_SWITCH_KEPT:
        std::memcpy(out, row(index).value, sizeof *out);
        return true;
    default:
        return false;
    }
}

// Empties the table between requests so that an option given to one command does not act on the
// next. A pending menu answer is forgotten with it, so the next -I counts from 0 unless it is
// prompted for.
void paramTableFreeRequestValues() {
    valueTypedInMenu = false;
    for (uint32_t index = 0; index < PT_ROW_COUNT; ++index) {
        // The pause and field output switches outlast a request. They are named by index because
        // the type does not settle it: -FLD has the same kind as switches that are cleared, such
        // as -OFF.
        if (index == PT_PA || index == PT_FLD) continue;
        const uint32_t kind = paramKind(row(index).type);
        // Row 0 and -U hold values that are no heap buffers of their own.
        if (kind == PARAM_KIND_OWNED) continue;
        // The pointer is dropped without being freed, because a row of this kind has no buffer to
        // release. -C is such a row.
        if (kind == PARAM_KIND_NONE) {
            row(index).value = nullptr;
            continue;
        }
        clearValue(index);
    }
}

// ---- The table ------------------------------------------------------------

#define OPTION_ROW(id, name, keyword, description, type, read, set, check)                   \
    {                                                                                         \
        (id), (name), (keyword), (description), nullptr, (type), 0, (read), (set), (check),  \
            nullptr, nullptr, nullptr, PARAM_FLAGS_NOT_SETTABLE, 0, 0                        \
    }
// Rows without accessors.
#define VALUE_ROW(id, name, keyword, description, type) \
    OPTION_ROW(id, name, keyword, description, type, nullptr, nullptr, nullptr)

namespace {
// The slot shapes of param_noop.
constexpr paramReadFn kNoopRead = param_noop;
// The set slot takes a text and so gets the overload with one parameter, while the read and check
// slots both get the one with none.
constexpr paramSetFn kNoopSet = param_noop;
constexpr paramCheckFn kNoopCheck = param_noop;
}  // namespace

// Position is identity: row() indexes this array directly with the PT_ constants, so the rows must
// stand in the order of those constants, and a new option needs its constant and its row at the
// same place. Each value starts as null, meaning not given. Slots may be null, as the read slot of
// -OFF and the check slot of -SAVEFILE are, so code that calls a slot has to test it first. The
// last row marks the end and is not an option.
paramEntry_t paramTable[] = {
    // The read slot edits one setting of the port parameter table by name.
    OPTION_ROW(PT_P, "-P", nullptr, "Parameter on HBA FW", PARAM_KIND_OWNED, readHBAParam,
               kNoopSet, kNoopCheck),
    OPTION_ROW(PT_I, "-I", nullptr, "Select an HBA Port Index ", PARAM_KIND_INSTANCE,
               readInstParam, setInstParam, checkInstParam),
    VALUE_ROW(PT_C, "-C", nullptr, nullptr, PARAM_KIND_NONE),
    VALUE_ROW(PT_U, "-U", nullptr, nullptr, PARAM_KIND_OWNED),
    OPTION_ROW(PT_AL, "-AL", nullptr, nullptr, PARAM_KIND_TEXT, kNoopRead, kNoopSet,
               kNoopCheck),
    OPTION_ROW(PT_FWFILE, "-FWFILE", nullptr, "Firmware File Name", PARAM_KIND_TEXT,
               readFWFile, setFWFile, checkFWFile),
    OPTION_ROW(PT_TGT, "-TGT", nullptr, "Target ID to operate on", PARAM_KIND_NUMBER, readTGT,
               setTGT, checkTGT),
    OPTION_ROW(PT_LUN, "-LUN", nullptr, "LUN ID to operate on", PARAM_KIND_NUMBER, readLun,
               setLun, checkLun),
    OPTION_ROW(PT_IP, "-IP", nullptr, "IP Address", PARAM_KIND_TEXT, readIPADDR, setIPADDR,
               checkIPADDR),
    OPTION_ROW(PT_CNT, "-CNT", nullptr, "Count", PARAM_KIND_NUMBER, readCount, setCount,
               checkCount),
    OPTION_ROW(PT_PA, "-PA", nullptr, "Pause after each cmd", PARAM_KIND_SWITCH_KEPT, nullptr,
               setPause, checkPause),
    OPTION_ROW(PT_BFILE, "-BFILE", nullptr, "BIOS/UEFI File Name", PARAM_KIND_TEXT,
               readBootcodeFile, setBootcodeFile, checkBootcodeFile),
    VALUE_ROW(PT_CN, "-CN", nullptr, "CHAP Name", PARAM_KIND_TEXT),
    VALUE_ROW(PT_CS, "-CS", nullptr, "CHAP Secret", PARAM_KIND_TEXT),
    OPTION_ROW(PT_CE, "-CE", nullptr, "CHAP Entry Number", PARAM_KIND_NUMBER,
               readCHAPEntryParam, setCHAPEntryParam, checkCHAPEntryParam),
    OPTION_ROW(PT_ROMFILE, "-ROMFILE", nullptr, "ROM File Name", PARAM_KIND_TEXT, readROMFile,
               setROMFile, checkROMFile),
    OPTION_ROW(PT_CRASHFILE, "-CRASHFILE", nullptr, "Crash File Name", PARAM_KIND_TEXT,
               readCrashFile, setCrashFile, checkCrashFile),
    OPTION_ROW(PT_EXTLB, "-EXTLB", nullptr, "External Loopback test type", PARAM_KIND_SWITCH,
               readLBType, setLBType, checkLBType),
    OPTION_ROW(PT_STOP, "-STOP", nullptr, "Stop on Error", PARAM_KIND_SWITCH, nullptr, setStop,
               checkStop),
    OPTION_ROW(PT_RWPAT, "-RWPAT", nullptr, "Read/Write test pattern", PARAM_KIND_NUMBER,
               nullptr, setrwPat, checkrwPat),
    OPTION_ROW(PT_BIDI, "-BIDI", nullptr, "CHAP Bidi switch(on)", PARAM_KIND_SWITCH, nullptr,
               setBIDI, checkBIDI),
    OPTION_ROW(PT_FLD, "-FLD", nullptr, "Output using colon delimited fields",
               PARAM_KIND_SWITCH, nullptr, setFieldOutput, checkFieldOutput),
    OPTION_ROW(PT_IPNM, "-IPNM", nullptr, "IP Netmask", PARAM_KIND_TEXT, readIPNM, setIPNM,
               checkIPNM),
    OPTION_ROW(PT_IPGW, "-IPGW", nullptr, "IP Gateway", PARAM_KIND_TEXT, readAPP_IPGW,
               setAPP_IPGW, checkAPP_IPGW),
    OPTION_ROW(PT_IPDNS, "-IPDNS", nullptr, "DNS Server", PARAM_KIND_TEXT, readIPDNS_obsolete,
               setIPDNS_obsolete, checkIPDNS_obsolete),
    OPTION_ROW(PT_OFF, "-OFF", nullptr, "Turn feature OFF", PARAM_KIND_SWITCH, nullptr, setOff,
               checkOff),
    OPTION_ROW(PT_DHCP, "-DHCP", nullptr, "Set DHCP for feature", PARAM_KIND_SWITCH, nullptr,
               setDHCP, checkDHCP),
    OPTION_ROW(PT_SLPAD, "-SLPAD", nullptr, "SLP Address", PARAM_KIND_TEXT, nullptr, setSLP,
               checkSLP),
    OPTION_ROW(PT_PORT, "-PORT", nullptr, "iSCSI Port Number", PARAM_KIND_NUMBER, nullptr,
               app_setPORT, app_checkPORT),
    OPTION_ROW(PT_INAME, "-INAME", nullptr, "iSCSI Name", PARAM_KIND_TEXT, nullptr,
               app_setINAME, app_checkINAME),
    OPTION_ROW(PT_VENDORID, "-VENDORID", nullptr, "BIOS/UEFI Vendor ID", PARAM_KIND_TEXT,
               nullptr, app_setVendorID, app_checkVendorID),
    OPTION_ROW(PT_CLIENTID, "-CLIENTID", nullptr, "BIOS/UEFI Alternate Client ID",
               PARAM_KIND_TEXT, nullptr, app_setAltClientID, app_checkAltClientID),
    OPTION_ROW(PT_BOOTCODEMODE, "-BOOTCODEMODE", nullptr, "BIOS/UEFI Mode", PARAM_KIND_NUMBER,
               nullptr, app_setBootcodeMode, app_checkBootcodeMode),
    OPTION_ROW(PT_RESTOREDEFAULTS, "-RESTOREDEFAULTS", nullptr, "Restore Defaults",
               PARAM_KIND_TEXT, nullptr, app_setRestoreDefaults, app_checkRestoreDefaults),
    OPTION_ROW(PT_IMPORTPARAMS, "-IMPORTPARAMS", nullptr, "Import HBA Param Sets",
               PARAM_KIND_TEXT, nullptr, app_setImportHba, app_checkImportHba),
    OPTION_ROW(PT_SAVEFILE, "-SAVEFILE", nullptr,
               "File to Save HBA config to or to get config from", PARAM_KIND_TEXT, nullptr,
               app_setSaveHost, nullptr),
    OPTION_ROW(PT_SOURCEHBA, "-SOURCEHBA", nullptr, "Source HBA for Import", PARAM_KIND_NUMBER,
               nullptr, app_setSourceHba, app_checkSourceHba),
    VALUE_ROW(PT_HBA_ALIAS, "HBA_Alias", "HBAALIAS", "HBA Alias (HBA Level Parm)",
              PARAM_KIND_TEXT),
    VALUE_ROW(PT_HBA_TCP_MAX_WINDOW_SIZE, "HBA_TCP_Max_Window_Size", "HBATCPMWS",
              "TCPMaxWindowSize (HBA Level Parm)", PARAM_KIND_NUMBER),
    OPTION_ROW(PT_SRCADD, "-SRCADD", nullptr, "Source Addr Type", PARAM_KIND_NUMBER, nullptr,
               app_setSRCADD, app_checkSRCADD),
    OPTION_ROW(PT_PSIZE, "-PSIZE", nullptr, "Packet Size", PARAM_KIND_NUMBER, readPacketSize,
               setPacketSize, checkPacketSize),
    OPTION_ROW(PT_V6ADDRFLAG, "-V6ADDRFLAG", nullptr, "IPv6 Address Flag", PARAM_KIND_NUMBER,
               readv6AddressFlag, setv6AddressFlag, checkv6AddressFlag),
    OPTION_ROW(PT_IPLL, "-IPLL", nullptr, "IP Local Link Address", PARAM_KIND_TEXT, readIPLL,
               setIPLL, checkIPLL),
    OPTION_ROW(PT_IPR0, "-IPR0", nullptr, "IP Routable Address 0", PARAM_KIND_TEXT, readIPR0,
               setIPR0, checkIPR0),
    OPTION_ROW(PT_IPR1, "-IPR1", nullptr, "IP Routable Address 1", PARAM_KIND_TEXT, readIPR1,
               setIPR1, checkIPR1),
    OPTION_ROW(PT_IPRR, "-IPRR", nullptr, "IP Router Address", PARAM_KIND_TEXT, readIPRR,
               setIPRR, checkIPRR),
    VALUE_ROW(PT_HBA_DEFAULT_FRAGMENT_REASS_TIMEOUT, "HBA_Default_Fragment_Reass_Timeout",
              "HBADFRT", "Fragmentation Reassembly Timeout (HBA Level Parm)",
              PARAM_KIND_NUMBER),
    OPTION_ROW(PT_DISN4, "-DISN4", nullptr, "Disable Network IPv4", PARAM_KIND_SWITCH, nullptr,
               setDISABLE_NETIPV4, checkDISABLE_NETIPV4),
    OPTION_ROW(PT_DISN6, "-DISN6", nullptr, "Disable Network IPv6", PARAM_KIND_SWITCH, nullptr,
               setDISABLE_NETIPV6, checkDISABLE_NETIPV6),
    VALUE_ROW(PT_HBA_RESERVED_TCP_CONFIG, "HBA_Reserved_TCP_Config", "HBARTCPC",
              "Reserved TCP Config (HBA Level Parm)", PARAM_KIND_TEXT),
    OPTION_ROW(PT_ISNSPORT, "-ISNSPORT", "ISNSPORT", "iSNS Port Number", PARAM_KIND_NUMBER,
               app_readISNSPORT, app_setISNSPORT, app_checkISNSPORT),
    OPTION_ROW(PT_IPLLA, "-IPLLA", nullptr, "IPLL Atuo", PARAM_KIND_SWITCH, nullptr, setIPLLA,
               checkIPLLA),
    OPTION_ROW(PT_IPR01A, "-IPR01A", nullptr, "IPR01A Atuo", PARAM_KIND_SWITCH, nullptr,
               setIPR01A, checkIPR01A),
    OPTION_ROW(PT_IPRRA, "-IPRRA", nullptr, "IPRRA Atuo", PARAM_KIND_SWITCH, nullptr, setIPRRA,
               checkIPRRA),
    OPTION_ROW(PT_IPV4DHCP, "-IPV4DHCP", nullptr, "IPV4DHCP Atuo", PARAM_KIND_SWITCH, nullptr,
               setIPV4DHCP, checkIPV4DHCP),
    OPTION_ROW(PT_STINST, "-STINST", nullptr, "Select an Target Instance ", PARAM_KIND_NUMBER,
               readTGTINSTANCE, setTGTINSTANCE, checkTGTINSTANCE),
    OPTION_ROW(PT_NVRAMFILE, "-NVRAMFILE", nullptr, "NVRAM File Name", PARAM_KIND_TEXT,
               readNVRAMFile, setNVRAMFile, checkNVRAMFile),
    OPTION_ROW(PT_LISTOFDESTINATIONHBA, "-LISTOFDESTINATIONHBA", nullptr,
               "Source HBA for Import", PARAM_KIND_TEXT, nullptr, app_setListOfDestinationHba,
               app_checkListOfDestinationHba),
    OPTION_ROW(PT_COREDUMP, "-COREDUMP", nullptr, "Core Dump File Name", PARAM_KIND_TEXT,
               readCoreFile, setCoreFile, checkCoreFile),
    VALUE_ROW(PT_HBA_DELAYED_ACK, "HBA_Delayed_ACK", "HBADELACK", "Delayed ACK (HBA Level Parm)",
              PARAM_KIND_ON_OFF),
    OPTION_ROW(PT_AUTONEG, "-AUTONEG", "NULL", "Auto-negotiate", PARAM_KIND_ON_OFF, nullptr,
               setAutoNeg, checkAutoNeg),
    OPTION_ROW(PT_LNKSPD, "-LNKSPD", "NULL", "Link Speed", PARAM_KIND_TEXT, nullptr,
               setLinkspeed, checkLinkspeed),
    OPTION_ROW(PT_FLOW, "-FLOW", "NULL", "Flow Control", PARAM_KIND_ON_OFF, nullptr,
               setFlowCntl, checkFlowCntl),
    OPTION_ROW(PT_CEFILE, "-CEFILE", nullptr, "Connection Error File Name", PARAM_KIND_TEXT,
               readConnErrFile, setConnErrFile, checkConnErrFile),
    OPTION_ROW(PT_CEINHEX, "-CEINHEX", nullptr, "CHAP Entry In Hex", PARAM_KIND_NUMBER,
               readCHAPEntryParam_INHEX, setCHAPEntryParam_INHEX, checkCHAPEntryParam_INHEX),
    OPTION_ROW(PT_RESNORES, "-RESNORES", nullptr, "Firmware No Reset Option", PARAM_KIND_TEXT,
               readFW_RESET_NORESET, setFW_RESET_NORESET, checkFW_RESET_NORESET),
    VALUE_ROW(PARAM_END_ID, "-y", nullptr, nullptr, 0),
};

#undef OPTION_ROW
#undef VALUE_ROW

// Catches a row that was forgotten or added without its constant. Two rows that changed places
// keep the count and pass, so the order still has to be compared by hand.
static_assert(sizeof paramTable / sizeof paramTable[0] == PT_ROW_COUNT + 1,
              "one row per option and the end row");

namespace {
// The menu engine prompts for and frees the rows of this table.
[[maybe_unused]] const bool registeredWithMenus = (menuSetParamTable(paramTable), true);
// The session modes read and write the switches in their rows, in every
// program that links this table.
[[maybe_unused]] const bool boundToSessionModes =
    (sessionModesBindSwitches({&paramTable[PT_U].value, &paramTable[PT_PA].value,
                               &paramTable[PT_FLD].value}),
     true);

// Every discovery, from the first on, makes the port-index row take the
// current port instead of prompting (the port selection prompts through
// readInstParam itself). Installed at start-up, so that it holds wherever
// ports are discovered, with or without the library's initialisation.
[[maybe_unused]] const bool registeredWithDiscovery =
    (HBA_setDiscoveryListener(takeCurrentPortAsIndex), true);
}  // namespace
