// The port settings dialogues; this file holds the iSNS ones.
#include "settings/isns_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/trace.h"
#include "framework/menu_engine.h"
#include "framework/menu_pause.h"
#include "framework/param_table.h"
#include "hba/initfw_image.h"
#include "hba/ip_address_text.h"
#include "hba/isns_params.h"
#include "hba/param_prompts.h"
#include "hba/port_table.h"
#include "hba/save_reset.h"
#include "narl/narl.h"

namespace {

// ---- Shared by the port's settings dialogues --------------------------------------------------

constexpr char kInvalidInput[] = "Invalid input.\n";
constexpr char kPressAKey[] = "Press a key to continue.\n";
constexpr char kNotIPv4Enabled[] = "Warning: NOT IPv4 Enabled HBA\n";
constexpr char kNotIPv6Enabled[] = "Warning: NOT IPv6 Enabled HBA\n";

// "Press a key to continue." and one line of input.
void waitForKey() {
    // The input is read as a line and neither the text nor the read status is looked at, so the
    // end of input also lets the caller go on.
    menuPrint("%s", kPressAKey);
    char answer[MENU_LINE_SIZE];
    menuReadLine(answer, sizeof answer);
}

// A prompt the user did not answer with a value or an empty line.
void reportRefusedAnswer() {
    APP_TRACE(TRACE_ERROR, "%s", kInvalidInput);
    menuPause(nullptr);
}

// An empty answer counts as answered because it keeps the current setting. Every other status is
// treated as a refusal, and the dialogues return it as their own result.
bool answered(uint32_t status) {
    return status == HBA_PROMPT_ACCEPTED || status == HBA_PROMPT_KEPT;
}

// ---- iSNS --------------------------------------------------------------------------------------

// The iSNS rows' values belong to one dialogue or command: released on every
// way out of it.
class IsnsRowValues {
public:
    // Construction leaves the rows alone because the command-line functions start with their
    // values already held. The dialogues, which must start empty, call paramFreeValues themselves.
    IsnsRowValues() = default;
    ~IsnsRowValues() { paramFreeValues(ISNSParam); }
    // A copy would release the shared ISNSParam values when it went out of scope, while the
    // dialogue still needed them.
    IsnsRowValues(const IsnsRowValues &) = delete;
    IsnsRowValues &operator=(const IsnsRowValues &) = delete;
};

bool holds(uint32_t row) { return ISNSParam[row].value != nullptr; }

// A row without a value reads as 0, so callers that must tell a stored 0 from no value have to ask
// holds first. The bytes are copied because the value is held through an untyped pointer.
uint32_t numberIn(uint32_t row) {
    uint32_t number = 0;
    if (holds(row)) std::memcpy(&number, ISNSParam[row].value, sizeof number);
    return number;
}

// The first failure of a series of steps.
void keepFirstFailure(uint32_t &status, uint32_t step) {
    // Later results cannot replace an earlier failure: steps returning 0, 100 and 103 leave 100.
    if (status == NARL_STATUS_SUCCESS) status = step;
}

// Writes the row's value into the port's iSNS settings in memory; reaching the adapter takes a
// later save.
uint32_t applyRow(hbaEntry_t &entry, uint32_t row) {
    return ISNSParam[row].toIFW(&entry.IFW->iSNSConfig, nullptr);
}

// The row's value applied when it holds one.
void applyHeldRow(hbaEntry_t &entry, uint32_t row, uint32_t &status) {
    // The row is applied even when status already holds a failure, so one bad row does not keep
    // the others from being written. A row without a value leaves status untouched.
    if (holds(row)) keepFirstFailure(status, applyRow(entry, row));
}

// Whether iSNS is on after the "Use iSNS" prompt: the new value, or for an
// empty answer the port's settings.
bool iSNSOnAfterPrompt(const hbaEntry_t &entry, uint32_t promptStatus) {
    // The typed value is still only in the row at this point, so the port's settings would give
    // the old answer. After an empty answer it is the other way round.
    if (promptStatus == HBA_PROMPT_ACCEPTED) return numberIn(ISNS_ROW_SWITCH) == PARAM_VALUE_ON;
    return entry.IFW->iSNSConfig.performiSNSDiscovery != 0;
}

uint32_t readRow(hbaEntry_t &entry, uint32_t row, const char *prompt) {
    return HBA_readParam(&entry.IFW->iSNSConfig, ISNSParam, row, prompt);
}

// The driver version text of the port, at most its field's bytes.
int driverVersionLength(const hbaEntry_t &entry) {
    // The field may be filled to its last byte without a terminator, so the length is bounded here
    // and passed as the precision of "%.*s".
    return static_cast<int>(
        strnlen(entry.PortalInfo.DriverVersion, sizeof entry.PortalInfo.DriverVersion));
}

// Prints the combined dialogue's address choice and reads the answer: 1, 2,
// or ISNS_CHOICE_INVALID.
uint32_t askAddressFamily(const hbaEntry_t &entry) {
    const XRM_ISNS_CONFIG &config = entry.IFW->iSNSConfig;
    char ipv4[IP_ADDR_STR_SIZE] = "0.0.0.0";
    if (config.ipAddr.Type != XRMGT_IPV6_TYPE) IPaddToStr(config.ipAddr.IPAddress, ipv4, IP_PROTO_V4);
    char ipv6[IP_ADDR_STR_SIZE] = {};
    IPaddToStr(entry.IFW->IFW_image.IPv6iSNSServerIPAddr.IPAddress, ipv6, IP_PROTO_V6);
    menuPrint("Set IPv4 or IPv6 address: \n");
    menuPrint("1. IPv4 Address: %s\n", ipv4);
    menuPrint("2. IPv6 Address: %s\n", ipv6);
    menuPrint("Select 1 or 2 : ");

    char answer[MENU_LINE_SIZE] = {};
    if (menuReadLine(answer, sizeof answer) != NARL_STATUS_SUCCESS) return ISNS_CHOICE_INVALID;
    // The empty answer needs its own test, since zero digits out of zero characters would pass the
    // second one. That test refuses "1x", "-1" and " 1", which strtoul alone would convert.
    if (answer[0] == '\0' || std::strspn(answer, "0123456789") != std::strlen(answer))
        return ISNS_CHOICE_INVALID;
    const unsigned long choice = std::strtoul(answer, nullptr, 10);
    // The number counts, not its spelling: "01" selects 1, while "3" is refused. A number too
    // large for strtoul becomes its maximum and is refused as well.
    return choice == 1 || choice == 2 ? static_cast<uint32_t>(choice) : ISNS_CHOICE_INVALID;
}

// The refusal of the address choice: the warning (when one is given), the
// invalid-input text and a key.
uint32_t refuseChoice(const char *warning) {
    // The result is always ISNS_CHOICE_INVALID, which the IPv6 dialogue returns as its own status.
    if (warning != nullptr) APP_TRACE(TRACE_WARNING, "%s", warning);
    APP_TRACE(TRACE_ERROR, "%s", kInvalidInput);
    waitForKey();
    return ISNS_CHOICE_INVALID;
}

}  // namespace

// Returns 1 when it filled in the default and 0 when a port was already there. The same return
// value also carries CORE_ERR_NO_HBA, so non-zero alone does not mean that the default was set.
uint32_t setiSNSPortDefault(hbaEntry_t *hba) {
    APP_TRACE_ENTERING();
    if (hba == nullptr || hba->IFW == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    // A port in the row counts only if it passes its check; with a refused one, the port in the
    // settings decides.
    const bool portGiven = holds(ISNS_ROW_PORT) && checkISNS_PORT() == NARL_STATUS_SUCCESS;
    // A server port that the settings already hold is kept: the dialogues
    // call this before they ask for the port, and an empty answer there
    // must not turn a configured port into the default.
    if (portGiven || hba->IFW->iSNSConfig.PortNumber > 0) return 0;
    char text[8];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(ISNS_DEFAULT_SERVER_PORT));
    // The default goes into both the row and the settings, because the port prompt that follows is
    // given the settings to work from.
    setISNS_PORT(text);
    hba->IFW->iSNSConfig.PortNumber = ISNS_DEFAULT_SERVER_PORT;
    return 1;
}

// A port without IPv6 support goes straight to the IPv4 dialogue. On the others a single disabled
// protocol only brings a warning, since the dialogue that follows offers both address families and
// refuses the disabled one when it is chosen.
uint32_t HBAFW_iSNSSet() {
    APP_TRACE_ENTERING();
    const uint32_t inst = HBA_getCurrentInstance();
    if (HBA_isIPv6Supported(inst) == 0) return HBAFW_IPv4iSNSSetByInst(inst);
    const bool ipv6 = HBA_isIPv6Enabled(inst) != 0;
    const bool ipv4 = HBA_isIPv4Enabled(inst) != 0;
    if (!ipv6) APP_TRACE(TRACE_WARNING, "%s", kNotIPv6Enabled);
    if (!ipv4) APP_TRACE(TRACE_WARNING, "%s", kNotIPv4Enabled);
    if (!ipv4 && !ipv6) {
        waitForKey();
        return NARL_STATUS_CORE_ERR_INV;
    }
    return HBAFW_IPv6iSNSSetByInst(inst);
}

// Asks for the switch, the address and the port, then applies the rows. Answers accepted before a
// refused one are still applied here, whereas HBAFW_IPv6iSNSSetByInst returns at the first refusal
// without applying any row.
uint32_t HBAFW_IPv4iSNSSetByInst(uint32_t inst) {
    APP_TRACE_ENTERING();
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr || entry->IFW == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    if (HBA_isiSNSSupported(entry) == 0) {
        APP_TRACE(TRACE_RESULT, "ISNS not supported by driver version %.*s\n",
                  driverVersionLength(*entry), entry->PortalInfo.DriverVersion);
        menuPause(nullptr);
        return NARL_STATUS_SUCCESS;
    }
    const IsnsRowValues values;
    // Clears values left in the rows by an earlier request, which applyHeldRow would otherwise
    // write as if they had been typed now.
    paramFreeValues(ISNSParam);

    const uint32_t use = readRow(*entry, ISNS_ROW_SWITCH, "Use iSNS[%s]: ");
    if (!answered(use)) {
        reportRefusedAnswer();
        return use;
    }
    // Records whether any accepted answer is worth applying if a later prompt is refused; an empty
    // answer does not count.
    bool changed = use == HBA_PROMPT_ACCEPTED;
    uint32_t failure = NARL_STATUS_SUCCESS;
    bool portEntered = false;
    if (iSNSOnAfterPrompt(*entry, use)) {
        setiSNSPortDefault(entry);
        const uint32_t address = readRow(*entry, ISNS_ROW_ADDRESS, "iSNS IP Address[%s]: ");
        if (!answered(address)) {
            reportRefusedAnswer();
            failure = address;
        } else {
            changed = changed || address == HBA_PROMPT_ACCEPTED;
            const uint32_t port = readRow(*entry, ISNS_ROW_PORT, "iSNS Port Number [%s]: ");
            if (!answered(port)) {
                reportRefusedAnswer();
                failure = port;
            }
            // The row may hold the default from setiSNSPortDefault, so a held value does not prove
            // that the user typed one; this flag does.
            portEntered = port == HBA_PROMPT_ACCEPTED;
        }
    }
    // With the switch accepted, the address kept and the port refused, changed is true: the switch
    // is applied and the port's failure is returned at the end. Had the switch been kept too, the
    // function would return here.
    if (failure != NARL_STATUS_SUCCESS && !changed) return failure;

    uint32_t status = NARL_STATUS_SUCCESS;
    applyHeldRow(*entry, ISNS_ROW_SWITCH, status);
    applyHeldRow(*entry, ISNS_ROW_ADDRESS, status);
    if (portEntered && failure == NARL_STATUS_SUCCESS) applyHeldRow(*entry, ISNS_ROW_PORT, status);
    entry->IFW->isnsModified = 1;
    // The refused prompt takes precedence over a failure while applying the rows.
    return failure != NARL_STATUS_SUCCESS ? failure : status;
}

uint32_t HBAFW_IPv6iSNSSetByInst(uint32_t inst) {
    APP_TRACE_ENTERING();
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr || entry->IFW == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    if (HBA_isiSNSSupported(entry) == 0) {
        APP_TRACE(TRACE_RESULT, "ISNS not supported %s\n", "");
        return NARL_STATUS_CORE_ERR_ISNS_NOT_SUPOORTED;
    }
    const IsnsRowValues values;
    paramFreeValues(ISNSParam);
    XRM_ISNS_CONFIG &config = entry->IFW->iSNSConfig;

    const uint32_t use = readRow(*entry, ISNS_ROW_SWITCH, "Use iSNS[%s]: ");
    if (!answered(use)) {
        reportRefusedAnswer();
        return use;
    }
    // Stays 0 when iSNS is off, so that neither address row is applied below.
    uint32_t choice = 0;
    bool portEntered = false;
    if (iSNSOnAfterPrompt(*entry, use)) {
        setiSNSPortDefault(entry);
        choice = askAddressFamily(*entry);
        if (choice == ISNS_CHOICE_INVALID) return refuseChoice(nullptr);
        uint32_t address = HBA_PROMPT_KEPT;
        if (choice == 1) {
            // The family is checked before its address is asked for, so no address is typed for a
            // protocol the port has disabled.
            if (HBA_isIPv4Enabled(inst) == 0) return refuseChoice(kNotIPv4Enabled);
            // The IPv4 choice replaces an IPv6 server: its bytes are not
            // offered as an IPv4 address, nor saved as one.
            if (config.ipAddr.Type == XRMGT_IPV6_TYPE) {
                std::memset(config.ipAddr.IPAddress, 0, sizeof config.ipAddr.IPAddress);
                config.ipAddr.Type = XRMGT_IPV4_TYPE;
            }
            // Each family has its own row, and choice later selects the same one for applying, so
            // an address reaches the settings only through the row it was typed into.
            address = readRow(*entry, ISNS_ROW_ADDRESS_IPV4, "iSNS IPv4 Address [%s]: ");
        } else {
            if (HBA_isIPv6Enabled(inst) == 0) return refuseChoice(kNotIPv6Enabled);
            address = readRow(*entry, ISNS_ROW_ADDRESS_IPV6, "iSNS IPv6 Address [%s]: ");
        }
        if (!answered(address)) {
            reportRefusedAnswer();
            return address;
        }
        const uint32_t port = readRow(*entry, ISNS_ROW_PORT, "iSNS Port Number [%s]: ");
        if (!answered(port)) {
            reportRefusedAnswer();
            return port;
        }
        portEntered = port == HBA_PROMPT_ACCEPTED;
    }

    uint32_t status = NARL_STATUS_SUCCESS;
    applyHeldRow(*entry, ISNS_ROW_SWITCH, status);
    if (choice == 1) applyHeldRow(*entry, ISNS_ROW_ADDRESS_IPV4, status);
    if (choice == 2) applyHeldRow(*entry, ISNS_ROW_ADDRESS_IPV6, status);
    if (portEntered) applyHeldRow(*entry, ISNS_ROW_PORT, status);
    entry->IFW->isnsModified = 1;
    return status;
}

// The rows already hold the command's values on entry, so they must not be cleared first. The
// guard stands before the checks so that the values are released on the early returns too.
uint32_t HBAFW_iSNSSeti_CL(uint32_t inst) {
    APP_TRACE_ENTERING();
    const IsnsRowValues values;
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr || entry->IFW == nullptr) return NARL_STATUS_CORE_ERR_INV;
    if (HBA_isiSNSSupported(entry) == 0) {
        APP_TRACE(TRACE_RESULT, "ISNS not supported %s\n", "");
        return NARL_STATUS_CORE_ERR_ISNS_NOT_SUPOORTED;
    }
    const INITFW &image = entry->IFW->IFW_image;
    const bool dhcp = (image.DeviceInfo.TCPOptions & hbafw::TCPO_DHCP) != 0;
    static const uint8_t kNoAddress[4] = {};
    // With DHCP off, four zero bytes mean that the port has no IPv4 address; with DHCP on, the
    // stored address is not looked at.
    if (!dhcp && std::memcmp(image.IPAddr.IPAddress, kNoAddress, sizeof kNoAddress) == 0) {
        APP_TRACE(TRACE_RESULT, "DHCP must be on or IP address must be set\n");
        return NARL_STATUS_CORE_ERR_INV;
    }
    uint32_t status = NARL_STATUS_SUCCESS;
    applyHeldRow(*entry, ISNS_ROW_SWITCH, status);
    applyHeldRow(*entry, ISNS_ROW_ADDRESS, status);
    applyHeldRow(*entry, ISNS_ROW_PORT, status);
    entry->IFW->isnsModified = 1;
    // All held rows have been tried by now, but a single failure keeps the settings from being
    // saved.
    if (status != NARL_STATUS_SUCCESS) return status;
    return HBA_SaveHBASettings(inst);
}

// As in HBAFW_iSNSSeti_CL, the rows hold the command's values on entry and are released on every
// return. There is no test for DHCP or a port address here.
uint32_t HBAFW_iSNSSeti_CL_IPv6(uint32_t inst) {
    APP_TRACE_ENTERING();
    const IsnsRowValues values;
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr || entry->IFW == nullptr) return NARL_STATUS_CORE_ERR_INV;
    if (HBA_isiSNSSupported(entry) == 0) {
        APP_TRACE(TRACE_RESULT, "ISNS not supported %s\n", "");
        return NARL_STATUS_CORE_ERR_ISNS_NOT_SUPOORTED;
    }
    uint32_t status = NARL_STATUS_SUCCESS;
    applyHeldRow(*entry, ISNS_ROW_SWITCH, status);
    // Without a value in this row numberIn gives 0; any number other than PARAM_VALUE_ON selects
    // the IPv4 address row.
    const bool ipv6Server = numberIn(ISNS_ROW_IPV6_SWITCH) == PARAM_VALUE_ON;
    // The address has its own status so that a failed switch does not hold back the port. Only a
    // failed address does that, and having no address to apply counts as success.
    uint32_t addressStatus = NARL_STATUS_SUCCESS;
    applyHeldRow(*entry, ipv6Server ? ISNS_ROW_ADDRESS_IPV6 : ISNS_ROW_ADDRESS_IPV4, addressStatus);
    keepFirstFailure(status, addressStatus);
    if (addressStatus == NARL_STATUS_SUCCESS) applyHeldRow(*entry, ISNS_ROW_PORT, status);
    entry->IFW->isnsModified = 1;
    if (status != NARL_STATUS_SUCCESS) return status;
    return HBA_SaveHBASettings(inst);
}
