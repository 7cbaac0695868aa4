// The iSNS parameter table ISNSParam: the rows through which the iSNS menus
// and commands prompt for and store a port's iSNS discovery settings (the
// XRM_ISNS_CONFIG record kept in the port's firmware-settings holder).
//
// The to-record and get slots take the port's XRM_ISNS_CONFIG; the callers
// mark the holder's isnsModified after writing. Address rows hold the 16
// address bytes and the family the text was given in.
#ifndef NARL_HBA_ISNS_PARAMS_H
#define NARL_HBA_ISNS_PARAMS_H

#include <cstdint>

#include "framework/param_table.h"

// Rows of the table (the end row follows them).
constexpr uint32_t ISNS_PARAM_ROWS = 6;
extern paramEntry_t ISNSParam[ISNS_PARAM_ROWS + 1];

enum : uint32_t {
    ISNS_ROW_SWITCH = 0,        // ISNS_SWITCH / ISNSON
    ISNS_ROW_ADDRESS = 1,       // ISNS_Address / ISNSA: IPv4 or IPv6 text
    ISNS_ROW_ADDRESS_IPV4 = 2,  // ISNS_Address_IPv4 / ISNSA_IPv4
    ISNS_ROW_ADDRESS_IPV6 = 3,  // ISNS_Address_IPv6 / ISNSA_IPv6
    ISNS_ROW_IPV6_SWITCH = 4,   // ISNS_SWITCH / ISNSIPv6ON: ask for the server as IPv6
    ISNS_ROW_PORT = 5,          // ISNS_PORT / ISNSPORT
};

uint32_t readISNSON();
uint32_t setISNSON(const char *text);
uint32_t checkISNSON();
uint32_t ISNSONtoISNS(void *config, void *unused);
uint32_t getISNSON(void *config, char *out);

uint32_t readISNSA();
uint32_t setISNSA(const char *text);
uint32_t checkISNSA();
uint32_t ISNSAtoISNS(void *config, void *unused);
uint32_t getISNSA(void *config, char *out);

uint32_t readISNSA_IPv4();
uint32_t setISNSA_IPv4(const char *text);
uint32_t checkISNSA_IPv4();
uint32_t ISNSA_IPv4toISNS(void *config, void *unused);
uint32_t getISNSA_IPv4(void *config, char *out);

uint32_t readISNSA_IPv6();
uint32_t setISNSA_IPv6(const char *text);
uint32_t checkISNSA_IPv6();
uint32_t ISNSA_IPv6toISNS(void *config, void *unused);
uint32_t getISNSA_IPv6(void *config, char *out);

uint32_t setISNSIPv6ON(const char *text);
uint32_t checkISNSIPv6ON();
uint32_t ISNSIPv6ONtoISNS(void *config, void *unused);
uint32_t getISNSIPv6ON(void *config, char *out);

uint32_t readISNS_PORT();
uint32_t setISNS_PORT(const char *text);
uint32_t checkISNS_PORT();
uint32_t ISNS_PORTtoISNS(void *config, void *unused);
uint32_t getISNS_PORT(void *config, char *out);

#endif  // NARL_HBA_ISNS_PARAMS_H
