// The port settings dialogues; this file holds the IP ones.
#include "settings/ip_dialogues.h"

#include <cstring>

#include "core/trace.h"
#include "framework/menu_engine.h"
#include "hba/discovery.h"
#include "hba/hba_param_table.h"
#include "hba/initfw_image.h"
#include "hba/param_prompts.h"
#include "hba/port_table.h"
#include "narl/narl.h"
#include "xrm/xrm_families.h"

namespace {

// The HBAParam values belong to one dialogue: none is held when it starts
// (a value left by an earlier request or loaded for the current port would
// otherwise be applied with the answers), and all are released on every way
// out of it.
class DialogueRowValues {
public:
    DialogueRowValues() { paramFreeValues(HBAParam); }
    ~DialogueRowValues() { paramFreeValues(HBAParam); }
    DialogueRowValues(const DialogueRowValues &) = delete;
    DialogueRowValues &operator=(const DialogueRowValues &) = delete;
};

// The port of slot inst with its image loaded; nullptr when the slot is
// empty or the image cannot be read (status then says why).
hbaEntry_t *portWithImage(uint32_t inst, uint32_t &status) {
    status = NARL_STATUS_CORE_ERR_INV;
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return nullptr;
    if (entry->IFW == nullptr) {
        const uint32_t loaded = HBA_getHbaIFW(inst);
        if (loaded != NARL_STATUS_SUCCESS) {
            status = loaded;
            return nullptr;
        }
        if (entry->IFW == nullptr) return nullptr;
    }
    status = NARL_STATUS_SUCCESS;
    return entry;
}

void *heldValue(uint32_t row) { return HBAParam[hbaParam_valueRow(HBAParam, row)].value; }

// Whether an on/off row is on after its prompt: the value typed, or for an
// empty answer the image's setting.
bool onAfterPrompt(uint32_t row, INITFW &image) {
    if (const void *held = heldValue(row); held != nullptr) {
        uint32_t value = 0;
        std::memcpy(&value, held, sizeof value);
        return value == PARAM_VALUE_ON;
    }
    const uint32_t value = HBAParam[row].get(&image, nullptr);
    return value != 0 && value != HBA_ROW_NOT_APPLICABLE;
}

// Stores the normalised "on" or "off" in an on/off row.
uint32_t storeSwitch(uint32_t row, bool on) { return HBAParam[row].set(on ? "on" : "off"); }

// Prompts an on/off row and stores the switch it leaves: 0 with on set, or
// the prompt's (or the store's) failure.
uint32_t askSwitch(uint32_t row, INITFW &image, const char *label, const char *name, bool &on) {
    const uint32_t status = HBAFW_ReadIPParam(row, HBAParam, &image, label, name);
    if (status != NARL_STATUS_SUCCESS) return status;
    on = onAfterPrompt(row, image);
    return storeSwitch(row, on);
}

uint32_t askRow(uint32_t row, INITFW &image, const char *label) {
    return HBAFW_ReadIPParam(row, HBAParam, &image, label, HBAParam[row].name);
}

}  // namespace

uint32_t HBAFW_ReadIPParam(uint32_t row, paramEntry_t *table, void *image, const char *label,
                           const char *name) {
    if (table == nullptr) return NARL_STATUS_CORE_ERR_INV;
    paramEntry_t &entry = table[row];
    const uint32_t valueRow = hbaParam_valueRow(table, row);
    char value[HBA_VALUE_TEXT_SIZE] = {};
    const uint32_t shown = HBA_getCharVal(&entry, image, value);
    if (shown != NARL_STATUS_SUCCESS) return shown;
    menuPrint("%s [%s] :", label, value);

    // One character more than an answer may have: a longer answer is
    // refused whole rather than cut to something that might pass.
    char answer[HBA_ANSWER_MAX + 2] = {};
    const uint32_t read = menuReadLine(answer, sizeof answer);
    if (read != NARL_STATUS_SUCCESS) return read;
    if (answer[0] == '\0') {
        paramFreeValue(table, valueRow);  // kept: nothing is applied for the row
        return NARL_STATUS_SUCCESS;
    }
    if (std::strlen(answer) <= HBA_ANSWER_MAX && entry.set != nullptr &&
        entry.set(answer) == NARL_STATUS_SUCCESS &&
        (entry.check == nullptr || entry.check() == NARL_STATUS_SUCCESS))
        return NARL_STATUS_SUCCESS;

    APP_TRACE(TRACE_ERROR, "HBA parameter value %s invalid for %s.\n", answer,
              name != nullptr ? name : "");
    paramFreeValue(table, valueRow);
    return NARL_STATUS_CORE_ERR_INV;
}

uint32_t HBAFW_IPv4SetByInstance(uint32_t inst) {
    APP_TRACE_ENTERING();
    uint32_t status = NARL_STATUS_SUCCESS;
    hbaEntry_t *entry = portWithImage(inst, status);
    if (entry == nullptr) return status;
    const DialogueRowValues values;
    // The rows' checks and the group prompt's choice of rows refer to this port.
    const hbaparam::ApplyScope scope(inst);
    INITFW &image = entry->IFW->IFW_image;

    if (entry->hbaModel == XRM_MODEL_7320 && entry->IFW->acbSupported != 0) {
        status = storeSwitch(PAR_ENABLE_7320IPV4, true);
        if (status != NARL_STATUS_SUCCESS) return status;
    }
    const bool ipv6Capable = HBA_isIPv6Supported(inst) != 0;
    bool ipv4On = true;
    if (ipv6Capable) {
        status = askSwitch(PAR_ENABLE_IPV4, image, "Enable IPv4", HBAParam[PAR_ENABLE_IPV4].name,
                           ipv4On);
        if (status != NARL_STATUS_SUCCESS) return status;
    }
    if (ipv4On) {
        const char *label = ipv6Capable ? "DHCP to obtain IPv4 Network Information:"
                                        : "DHCP to obtain TCP Information:";
        bool dhcpOn = false;
        status = askSwitch(PAR_TCP_DHCP, image, label, "TCP using DHCP", dhcpOn);
        if (status != NARL_STATUS_SUCCESS) return status;
        if (!dhcpOn) {
            status = HBA_readGrp(HBA_GRP_IPV4_ADDRESS, HBAParam, &image);
            if (status != NARL_STATUS_SUCCESS) return status;
        }
    }
    return ParamsToIFW(HBAParam, inst);
}

uint32_t HBAFW_IPv4SetCurrent() { return HBAFW_IPv4SetByInstance(HBA_getCurrentInstance()); }

uint32_t HBAFW_IPv6NetworkSet() {
    APP_TRACE_ENTERING();
    const uint32_t inst = HBA_getCurrentInstance();
    uint32_t status = NARL_STATUS_SUCCESS;
    hbaEntry_t *entry = portWithImage(inst, status);
    if (entry == nullptr) return status;
    const DialogueRowValues values;
    const hbaparam::ApplyScope scope(inst);
    INITFW &image = entry->IFW->IFW_image;

    bool ipv6On = false;
    if (HBA_isIPv6Supported(inst) != 0)
        status = askSwitch(PAR_ENABLE_IPV6, image, "Enable IPv6", HBAParam[PAR_ENABLE_IPV6].name,
                           ipv6On);
    else
        status = storeSwitch(PAR_ENABLE_IPV6, false);
    if (status != NARL_STATUS_SUCCESS) return status;

    // Given routable addresses are marked valid in the image, but only once
    // every prompt has been answered: a dialogue abandoned later changes
    // nothing.
    bool routableGiven = false;
    if (ipv6On) {
        bool automatic = false;
        status = askSwitch(PAR_LOC_LINK_AUTO, image, "Obtain Link Local Auto",
                           HBAParam[PAR_LOC_LINK_AUTO].name, automatic);
        if (status == NARL_STATUS_SUCCESS && !automatic)
            status = askRow(PAR_IPv6_Addr_Local_link, image, "Link Local IP Address");
        if (status != NARL_STATUS_SUCCESS) return status;

        status = askSwitch(PAR_ROUTABLE_AUTO, image, "Obtain Routable Addr Auto",
                           HBAParam[PAR_ROUTABLE_AUTO].name, automatic);
        if (status == NARL_STATUS_SUCCESS && !automatic) {
            status = HBA_readGrp(HBA_GRP_IPV6_ROUTABLE, HBAParam, &image);
            routableGiven = true;
        }
        if (status != NARL_STATUS_SUCCESS) return status;

        status = askSwitch(PAR_LDROUTER_AUTO, image, "Obtain Router Addr Auto",
                           HBAParam[PAR_LDROUTER_AUTO].name, automatic);
        if (status == NARL_STATUS_SUCCESS)
            status = automatic ? HBAParam[PAR_Default_IPv6_Router].set("::")
                               : askRow(PAR_Default_IPv6_Router, image,
                                        "IPv6 Default Router IPAddress");
        if (status != NARL_STATUS_SUCCESS) return status;
    }
    if (routableGiven) {
        image.IPv6Address0State = hbafw::ADDR_STATE_VALID;
        image.IPv6Address1State = hbafw::ADDR_STATE_VALID;
    }
    return ParamsToIFW(HBAParam, inst);
}

uint32_t HBAFW_IPSet() {
    APP_TRACE_ENTERING();
    const uint32_t status = HBAFW_IPv4SetCurrent();
    if (status != NARL_STATUS_SUCCESS || HBA_isIPv6Supported(HBA_getCurrentInstance()) == 0)
        return status;
    return HBAFW_IPv6NetworkSet();
}
