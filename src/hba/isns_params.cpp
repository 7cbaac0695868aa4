// The iSNS parameter table.
#include "hba/isns_params.h"

#include <cstring>

#include "core/trace.h"
#include "hba/ip_address_text.h"
#include "narl/narl.h"

namespace {

// Takes a port's iSNS settings as text, holds them in the rows of a parameter table and copies
// them into an XRM_ISNS_CONFIG record through the callbacks of each row. A set callback turns text
// into the value of its row, check tells whether that value can be used, and the to-record
// callback moves it into the record where the setting has a field there. The get callbacks read
// the record, not the rows. A null value means the row is unset, so set must succeed before check
// or a copying to-record callback can. The rows are global, so a value stays held between these
// calls.
paramEntry_t &row(uint32_t index) { return ISNSParam[index]; }
bool holds(uint32_t index) { return row(index).value != nullptr; }

// Gives 0 for an unset row, so a caller that must tell that from a stored 0 asks holds first. The
// memcpy reads the four bytes without relying on the type or alignment of the value pointer.
uint32_t numberOf(uint32_t index) {
    uint32_t number = 0;
    if (holds(index)) std::memcpy(&number, row(index).value, sizeof number);
    return number;
}

// Tests presence only. For the address rows that is enough, because setAddress stores nothing that
// it could not parse.
uint32_t heldOrInvalid(uint32_t index) {
    return holds(index) ? NARL_STATUS_SUCCESS : NARL_STATUS_CORE_ERR_INV;
}

// Frees the row's earlier value before handing the status back, so that a refused address does not
// leave the previous one behind to be written to the record.
uint32_t refuse(uint32_t index, uint32_t status) {
    paramFreeValue(ISNSParam, index);
    return status;
}

// An address value: the 16 address bytes and the family they were given in,
// as the record keeps them.
uint32_t storeAddress(uint32_t index, const uint8_t bytes[IP_ADDR_BYTES], uint16_t type) {
    // The buffer made for the row's type must have room for a whole XRMGT_IP_ADDR, as that many
    // bytes are copied into it below.
    const uint32_t status = paramAllocValue(&row(index).value, row(index).type);
    if (status != NARL_STATUS_SUCCESS) return status;
    XRMGT_IP_ADDR address{};
    std::memcpy(address.IPAddress, bytes, IP_ADDR_BYTES);
    address.Type = type;
    std::memcpy(row(index).value, &address, sizeof address);
    return NARL_STATUS_SUCCESS;
}

// An unset row gives sixteen zero bytes and Type 0, which looks like a value, so callers have to
// test holds separately.
XRMGT_IP_ADDR addressOf(uint32_t index) {
    XRMGT_IP_ADDR address{};
    if (holds(index)) std::memcpy(&address, row(index).value, sizeof address);
    return address;
}

// Parses text of the family proto asks for (IP_PROTO_ANY: either) and
// stores it: 100 for no text, 136 for text that is no address of that kind.
uint32_t setAddress(uint32_t index, const char *text, uint32_t proto) {
    if (text == nullptr || text[0] == '\0') return refuse(index, NARL_STATUS_CORE_ERR_INV);
    uint8_t bytes[IP_ADDR_BYTES] = {};
    int32_t family = -1;
    // Any failure of the parser becomes 136 here, even its own 100: "10.0.0." asked for as IPv4
    // ends in an empty part, which the parser answers with 100.
    if (IPaddStrToUintWithProtType(text, bytes, proto, &family) != NARL_STATUS_SUCCESS)
        return refuse(index, NARL_STATUS_CORE_ERR_IP_ADD_INV);
    return storeAddress(index, bytes, family == IP_PROTO_V6 ? XRMGT_IPV6_TYPE : XRMGT_IPV4_TYPE);
}

XRM_ISNS_CONFIG *configOf(void *config) { return static_cast<XRM_ISNS_CONFIG *>(config); }

// Writes the held address into the record with the given Type word.
uint32_t writeAddress(void *config, uint32_t index, uint16_t type) {
    XRM_ISNS_CONFIG *record = configOf(config);
    // Both conditions are tested before the first store, so a refusal leaves the record as it was.
    if (record == nullptr || !holds(index)) return NARL_STATUS_CORE_ERR_INV;
    const XRMGT_IP_ADDR address = addressOf(index);
    std::memcpy(record->ipAddr.IPAddress, address.IPAddress, IP_ADDR_BYTES);
    record->ipAddr.Type = type;
    return NARL_STATUS_SUCCESS;
}

// Needs IP_ADDR_STR_SIZE bytes in out. The text is emptied first, so a missing record gives an
// empty text and still counts as success.
uint32_t addressText(void *config, char *out, bool alwaysIPv6) {
    if (out == nullptr) return NARL_STATUS_CORE_ERR_INV;
    out[0] = '\0';
    const XRM_ISNS_CONFIG *record = configOf(config);
    if (record == nullptr) return NARL_STATUS_SUCCESS;
    // The Type word decides, not the bytes, so an IPv6 address whose bytes 4-15 are zero is not
    // shown as dotted text. Any Type other than XRMGT_IPV6_TYPE is written as IPv4.
    const bool ipv6 = alwaysIPv6 || record->ipAddr.Type == XRMGT_IPV6_TYPE;
    IPaddToStr(record->ipAddr.IPAddress, out, ipv6 ? IP_PROTO_V6 : IP_PROTO_V4);
    return NARL_STATUS_SUCCESS;
}

// Serves the get callbacks of both switch rows. A missing record reads as 0, the same as discovery
// being off.
uint32_t discoveryOf(void *config) {
    const XRM_ISNS_CONFIG *record = configOf(config);
    return record != nullptr ? record->performiSNSDiscovery : 0;
}

// Fills the read slot of the ISNSIPv6ON row, which has no read function of its own.
uint32_t noRead() { return NARL_STATUS_SUCCESS; }

}  // namespace

// ---- ISNS_SWITCH (ISNSON) ------------------------------------------------------------------

uint32_t readISNSON() {
    APP_TRACE_ENTERING();
    return NARL_STATUS_SUCCESS;
}

uint32_t setISNSON(const char *text) {
    APP_TRACE_ENTERING();
    // The value pointer is passed by its address so that the parsed value can be placed in the
    // row.
    return paramSetValue(text, row(ISNS_ROW_SWITCH).type, &row(ISNS_ROW_SWITCH).value);
}

uint32_t checkISNSON() {
    APP_TRACE_ENTERING();
    return heldOrInvalid(ISNS_ROW_SWITCH);
}

uint32_t ISNSONtoISNS(void *config, void * /*unused*/) {
    APP_TRACE_ENTERING();
    XRM_ISNS_CONFIG *record = configOf(config);
    if (record == nullptr || !holds(ISNS_ROW_SWITCH)) return NARL_STATUS_CORE_ERR_INV;
    // Only PARAM_VALUE_ON gives 1. Any other held number gives 0, so the field never receives a
    // raw input value.
    record->performiSNSDiscovery = numberOf(ISNS_ROW_SWITCH) == PARAM_VALUE_ON ? 1 : 0;
    return NARL_STATUS_SUCCESS;
}

// The setting itself is the return value, not a status, and out is left untouched.
uint32_t getISNSON(void *config, char * /*out*/) {
    APP_TRACE_ENTERING();
    return discoveryOf(config);
}

// ---- ISNS_Address (ISNSA) -------------------------------------------------------------------

uint32_t readISNSA() {
    APP_TRACE_ENTERING();
    return NARL_STATUS_SUCCESS;
}

uint32_t setISNSA(const char *text) {
    APP_TRACE_ENTERING();
    // IP_PROTO_ANY lets one prompt take either family; the row remembers which one was given for
    // ISNSAtoISNS.
    return setAddress(ISNS_ROW_ADDRESS, text, IP_PROTO_ANY);
}

uint32_t checkISNSA() {
    APP_TRACE_ENTERING();
    return heldOrInvalid(ISNS_ROW_ADDRESS);
}

// The Type word follows the family the address was given in, so that an
// IPv4 server replacing an IPv6 one (or the reverse) is saved as what it is.
uint32_t ISNSAtoISNS(void *config, void * /*unused*/) {
    APP_TRACE_ENTERING();
    // With an unset row addressOf yields Type 0 here, but it never reaches the record because
    // writeAddress then refuses with 100.
    return writeAddress(config, ISNS_ROW_ADDRESS, addressOf(ISNS_ROW_ADDRESS).Type);
}

uint32_t getISNSA(void *config, char *out) {
    APP_TRACE_ENTERING();
    return addressText(config, out, false);
}

// ---- ISNS_Address_IPv4 (ISNSA_IPv4) -----------------------------------------------------------

uint32_t readISNSA_IPv4() {
    APP_TRACE_ENTERING();
    return NARL_STATUS_SUCCESS;
}

// IPv6 text is refused with 136 and empties this row only; the general address row and the IPv6
// row keep what they hold.
uint32_t setISNSA_IPv4(const char *text) {
    APP_TRACE_ENTERING();
    return setAddress(ISNS_ROW_ADDRESS_IPV4, text, IP_PROTO_V4);
}

uint32_t checkISNSA_IPv4() {
    APP_TRACE_ENTERING();
    return heldOrInvalid(ISNS_ROW_ADDRESS_IPV4);
}

uint32_t ISNSA_IPv4toISNS(void *config, void * /*unused*/) {
    APP_TRACE_ENTERING();
    // The Type can be fixed because the setter of this row accepts dotted text only.
    return writeAddress(config, ISNS_ROW_ADDRESS_IPV4, XRMGT_IPV4_TYPE);
}

uint32_t getISNSA_IPv4(void *config, char *out) {
    APP_TRACE_ENTERING();
    return addressText(config, out, false);
}

// ---- ISNS_Address_IPv6 (ISNSA_IPv6) -----------------------------------------------------------

uint32_t readISNSA_IPv6() {
    APP_TRACE_ENTERING();
    return NARL_STATUS_SUCCESS;
}

uint32_t setISNSA_IPv6(const char *text) {
    APP_TRACE_ENTERING();
    return setAddress(ISNS_ROW_ADDRESS_IPV6, text, IP_PROTO_V6);
}

uint32_t checkISNSA_IPv6() {
    APP_TRACE_ENTERING();
    return heldOrInvalid(ISNS_ROW_ADDRESS_IPV6);
}

uint32_t ISNSA_IPv6toISNS(void *config, void * /*unused*/) {
    APP_TRACE_ENTERING();
    return writeAddress(config, ISNS_ROW_ADDRESS_IPV6, XRMGT_IPV6_TYPE);
}

uint32_t getISNSA_IPv6(void *config, char *out) {
    APP_TRACE_ENTERING();
    // Writes all 16 bytes as IPv6 text whatever Type the record carries.
    return addressText(config, out, true);
}

// ---- ISNS_SWITCH (ISNSIPv6ON) -----------------------------------------------------------------

uint32_t setISNSIPv6ON(const char *text) {
    APP_TRACE_ENTERING();
    return paramSetValue(text, row(ISNS_ROW_IPV6_SWITCH).type, &row(ISNS_ROW_IPV6_SWITCH).value);
}

uint32_t checkISNSIPv6ON() {
    APP_TRACE_ENTERING();
    return heldOrInvalid(ISNS_ROW_IPV6_SWITCH);
}

// The value only tells the menus how to ask for the server; nothing of the
// record changes.
uint32_t ISNSIPv6ONtoISNS(void * /*config*/, void * /*unused*/) {
    APP_TRACE_ENTERING();
    return NARL_STATUS_SUCCESS;
}

// Reports the discovery field that getISNSON also reads, since the IPv6 choice is not kept in the
// record.
uint32_t getISNSIPv6ON(void *config, char * /*out*/) {
    APP_TRACE_ENTERING();
    return discoveryOf(config);
}

// ---- ISNS_PORT (ISNSPORT) -----------------------------------------------------------------------

uint32_t readISNS_PORT() {
    APP_TRACE_ENTERING();
    return NARL_STATUS_SUCCESS;
}

uint32_t setISNS_PORT(const char *text) {
    APP_TRACE_ENTERING();
    return paramSetValue(text, row(ISNS_ROW_PORT).type, &row(ISNS_ROW_PORT).value);
}

// The row holds a 32-bit number but the record's field has 16 bits: 65535 passes and 65536 gives
// 100. A held 0 passes too.
uint32_t checkISNS_PORT() {
    APP_TRACE_ENTERING();
    if (!holds(ISNS_ROW_PORT)) return NARL_STATUS_CORE_ERR_INV;
    return numberOf(ISNS_ROW_PORT) <= 0xFFFF ? NARL_STATUS_SUCCESS : NARL_STATUS_CORE_ERR_INV;
}

uint32_t ISNS_PORTtoISNS(void *config, void * /*unused*/) {
    APP_TRACE_ENTERING();
    XRM_ISNS_CONFIG *record = configOf(config);
    if (record == nullptr || !holds(ISNS_ROW_PORT)) return NARL_STATUS_CORE_ERR_INV;
    // Tested again because nothing here makes checkISNS_PORT run first. Without it 65537 would be
    // stored as port 1.
    if (numberOf(ISNS_ROW_PORT) > 0xFFFF)
        return NARL_STATUS_CORE_ERR_INV;  // never cut to the field
    record->PortNumber = static_cast<uint16_t>(numberOf(ISNS_ROW_PORT));
    return NARL_STATUS_SUCCESS;
}

// Returns the port number itself, with 0 standing for a missing record as well as for a stored 0.
uint32_t getISNS_PORT(void *config, char * /*out*/) {
    APP_TRACE_ENTERING();
    const XRM_ISNS_CONFIG *record = configOf(config);
    return record != nullptr ? record->PortNumber : 0;
}

// ---- The table --------------------------------------------------------------------------------

paramEntry_t ISNSParam[ISNS_PARAM_ROWS + 1] = {
    {0, "ISNS_SWITCH", "ISNSON", "ISNS_SWITCH", nullptr, PARAM_KIND_ON_OFF, 0, &readISNSON,
     &setISNSON, &checkISNSON, &ISNSONtoISNS, &getISNSON, nullptr, 0, 0, 0},
    {1, "ISNS_Address", "ISNSA", "ISNS_Address", nullptr, PARAM_KIND_TEXT, 0, &readISNSA, &setISNSA,
     &checkISNSA, &ISNSAtoISNS, &getISNSA, nullptr, 0, 0, 0},
    {2, "ISNS_Address_IPv4", "ISNSA_IPv4", "ISNS_Address_IPv4", nullptr, PARAM_KIND_TEXT, 0,
     &readISNSA_IPv4, &setISNSA_IPv4, &checkISNSA_IPv4, &ISNSA_IPv4toISNS, &getISNSA_IPv4, nullptr,
     0, 0, 0},
    {3, "ISNS_Address_IPv6", "ISNSA_IPv6", "ISNS_Address_IPv6", nullptr, PARAM_KIND_TEXT, 0,
     &readISNSA_IPv6, &setISNSA_IPv6, &checkISNSA_IPv6, &ISNSA_IPv6toISNS, &getISNSA_IPv6, nullptr,
     0, 0, 0},
    {4, "ISNS_SWITCH", "ISNSIPv6ON", "ISNS_SWITCH", nullptr, PARAM_KIND_ON_OFF, 0, &noRead,
     &setISNSIPv6ON, &checkISNSIPv6ON, &ISNSIPv6ONtoISNS, &getISNSIPv6ON, nullptr, 0, 0, 0},
    {5, "ISNS_PORT", "ISNSPORT", "ISNS_PORT", nullptr, PARAM_KIND_NUMBER, 0, &readISNS_PORT,
     &setISNS_PORT, &checkISNS_PORT, &ISNS_PORTtoISNS, &getISNS_PORT, nullptr, 0, 0, 0},
    {PARAM_END_ID, "NULL", "NULL", "NULL", nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, 0, 0, 0},
};
