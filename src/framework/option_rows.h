// The row positions of the option table (cli/option_table.h), which the
// command line owns and registers with the menu engine (menuSetParamTable).
// They are here, below the layers whose menus prompt or read a row of that
// table through the engine (the settings menus prompt -P, -FWFILE, -BFILE,
// -ROMFILE and -CRASHFILE and read -RESNORES), so that every layer names a
// row the same way.
#ifndef NARL_FRAMEWORK_OPTION_ROWS_H
#define NARL_FRAMEWORK_OPTION_ROWS_H

#include <cstdint>

// Row positions (each row's id equals its position).
enum : uint32_t {
    PT_P = 0,              // -P: the port parameter table itself
    PT_I = 1,              // -I: port index
    PT_C = 2,
    PT_U = 3,              // -U: the interactive switch
    PT_AL = 4,
    PT_FWFILE = 5,
    PT_TGT = 6,
    PT_LUN = 7,
    PT_IP = 8,
    PT_CNT = 9,
    PT_PA = 10,            // -PA: pause after each step
    PT_BFILE = 11,
    PT_CN = 12,
    PT_CS = 13,
    PT_CE = 14,
    PT_ROMFILE = 15,
    PT_CRASHFILE = 16,
    PT_EXTLB = 17,
    PT_STOP = 18,
    PT_RWPAT = 19,
    PT_BIDI = 20,
    PT_FLD = 21,           // -FLD: field output
    PT_IPNM = 22,
    PT_IPGW = 23,
    PT_IPDNS = 24,
    PT_OFF = 25,
    PT_DHCP = 26,
    PT_SLPAD = 27,
    PT_PORT = 28,
    PT_INAME = 29,
    PT_VENDORID = 30,
    PT_CLIENTID = 31,
    PT_BOOTCODEMODE = 32,
    PT_RESTOREDEFAULTS = 33,
    PT_IMPORTPARAMS = 34,
    PT_SAVEFILE = 35,
    PT_SOURCEHBA = 36,
    PT_HBA_ALIAS = 37,                          // value holders of the
    PT_HBA_TCP_MAX_WINDOW_SIZE = 38,            // adapter-wide parameters
    PT_SRCADD = 39,
    PT_PSIZE = 40,
    PT_V6ADDRFLAG = 41,
    PT_IPLL = 42,
    PT_IPR0 = 43,
    PT_IPR1 = 44,
    PT_IPRR = 45,
    PT_HBA_DEFAULT_FRAGMENT_REASS_TIMEOUT = 46,
    PT_DISN4 = 47,
    PT_DISN6 = 48,
    PT_HBA_RESERVED_TCP_CONFIG = 49,
    PT_ISNSPORT = 50,
    PT_IPLLA = 51,
    PT_IPR01A = 52,
    PT_IPRRA = 53,
    PT_IPV4DHCP = 54,
    PT_STINST = 55,
    PT_NVRAMFILE = 56,     // also the value of -COREDUMP
    PT_LISTOFDESTINATIONHBA = 57,
    PT_COREDUMP = 58,      // its value stays empty: see PT_NVRAMFILE
    PT_HBA_DELAYED_ACK = 59,
    PT_AUTONEG = 60,
    PT_LNKSPD = 61,
    PT_FLOW = 62,
    PT_CEFILE = 63,
    PT_CEINHEX = 64,
    PT_RESNORES = 65,
    PT_ROW_COUNT = 66,     // rows before the end row
};

#endif  // NARL_FRAMEWORK_OPTION_ROWS_H
