// The CHAP parameter table (see the header).
#include "targets/chap_params.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/status_codes.h"
#include "hba/iutils.h"
#include "hba/param_prompts.h"
#include "narl/narl.h"
#include "targets/chap_table.h"

namespace {

// Carries the values of one CHAP entry between text and a CHAPENTRY. The set functions validate
// text and keep it as a heap value in its CHAPParam row, the check functions tell whether the row
// is usable, and the ToCHAP functions write the value into a record, failing on a row without one.
// Row values and the installed hex mode source are shared by the whole process, so a value stays
// until it is replaced, refused or released by hbaChap_releaseParamValues.
HBACHAP_HexModeSource hexModeSource = nullptr;

void *&valueSlot(uint32_t row) { return CHAPParam[row].value; }
bool holdsValue(uint32_t row) { return valueSlot(row) != nullptr; }
const char *textValue(uint32_t row) { return static_cast<const char *>(valueSlot(row)); }

uint32_t onOffValue(uint32_t row) {
    uint32_t value = 0;
    if (holdsValue(row)) std::memcpy(&value, valueSlot(row), sizeof value);
    return value;
}

// A refused text leaves the row without a value, so it is never applied.
uint32_t refuse(uint32_t row) {
    // An earlier accepted value goes too: after a refused second name the row is empty, not back
    // at the first name.
    std::free(valueSlot(row));
    valueSlot(row) = nullptr;
    return NARL_STATUS_CORE_ERR_INV;
}

CHAPENTRY *entryOf(void *record) { return static_cast<CHAPENTRY *>(record); }

// The secret rule of the current mode: 0 when text may be stored whole.
uint32_t secretTextFits(const char *text) {
    if (text == nullptr) return NARL_STATUS_CORE_ERR_INV;
    if (hbaChap_hexMode() != 0) return iutils_is_hex_str(text);
    // In plain mode a text of 100 characters passes and one of 101 is refused.
    return std::strlen(text) <= CHAP_SECRET_MAX ? NARL_STATUS_SUCCESS : NARL_STATUS_CORE_ERR_INV;
}

}  // namespace

void hbaChap_setHexModeSource(HBACHAP_HexModeSource source) { hexModeSource = source; }
// The source is asked on every call, so the answer can differ between setting a value and applying
// it; an answer other than 1 means plain text.
int hbaChap_hexMode() { return hexModeSource != nullptr && hexModeSource() == 1 ? 1 : 0; }

// ---- Row 0: the name ----------------------------------------------------------------

uint32_t hbaChap_readName() { return NARL_STATUS_SUCCESS; }

uint32_t hbaChap_setName(const char *text) {
    if (text == nullptr || std::strlen(text) > CHAP_NAME_MAX) return refuse(CHAP_ROW_NAME);
    const uint32_t status = paramSetValue(text, CHAPParam[CHAP_ROW_NAME].type, &valueSlot(CHAP_ROW_NAME));
    return status != NARL_STATUS_SUCCESS ? refuse(CHAP_ROW_NAME) : status;
}

uint32_t hbaChap_checkName() {
    return holdsValue(CHAP_ROW_NAME) ? NARL_STATUS_SUCCESS : NARL_STATUS_CORE_ERR_INV;
}

uint32_t hbaChap_NameToCHAP(void *record, void * /*unused*/) {
    CHAPENTRY *entry = entryOf(record);
    const char *name = textValue(CHAP_ROW_NAME);
    if (entry == nullptr || name == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // The row's limit comes from its text buffer, not from this field, so the length is tested
    // again, with one byte left for the NUL. Testing before the memset keeps the old name when the
    // new one is refused.
    if (std::strlen(name) >= sizeof entry->ChapName) return NARL_STATUS_CORE_ERR_INV;
    std::memset(entry->ChapName, 0, sizeof entry->ChapName);
    std::memcpy(entry->ChapName, name, std::strlen(name));
    return NARL_STATUS_SUCCESS;
}

uint32_t hbaChap_getName(void *record, char *out) {
    const CHAPENTRY *entry = entryOf(record);
    if (entry == nullptr || out == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // The precision stops the read inside the field even when the name has no NUL; out must have
    // room for HBA_VALUE_TEXT_SIZE bytes.
    std::snprintf(out, HBA_VALUE_TEXT_SIZE, "%.*s", static_cast<int>(sizeof entry->ChapName - 1),
                  entry->ChapName);
    return NARL_STATUS_SUCCESS;
}

// ---- Row 1: the secret --------------------------------------------------------------

uint32_t hbaChap_readSecret() { return NARL_STATUS_SUCCESS; }

uint32_t hbaChap_setSecret(const char *text) {
    // The buffer bound is separate from the secret rule because hex text is twice as long as its
    // bytes: 99 bytes take 198 digits.
    if (text == nullptr || std::strlen(text) > PARAM_TEXT_SIZE - 1 ||
        secretTextFits(text) != NARL_STATUS_SUCCESS)
        return refuse(CHAP_ROW_SECRET);
    const uint32_t status =
        paramSetValue(text, CHAPParam[CHAP_ROW_SECRET].type, &valueSlot(CHAP_ROW_SECRET));
    return status != NARL_STATUS_SUCCESS ? refuse(CHAP_ROW_SECRET) : status;
}

uint32_t hbaChap_checkSecret() {
    if (!holdsValue(CHAP_ROW_SECRET)) return NARL_STATUS_CORE_ERR_INV;
    return secretTextFits(textValue(CHAP_ROW_SECRET));
}

uint32_t hbaChap_SecretToCHAP(void *record, void * /*unused*/) {
    CHAPENTRY *entry = entryOf(record);
    const char *text = textValue(CHAP_ROW_SECRET);
    if (entry == nullptr || text == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // The mode may have changed since the value was set: the rule is asked
    // again, and a refused text leaves the entry as it was.
    if (secretTextFits(text) != NARL_STATUS_SUCCESS) return NARL_STATUS_CORE_ERR_INV;
    if (hbaChap_hexMode() != 0) {
        // Decoding into a local buffer leaves the entry's old secret whole when the conversion
        // fails. The zero fill and the full-size copy below also clear the tail of a longer old
        // secret.
        uint8_t bytes[sizeof entry->ChapSecret] = {};
        const uint32_t status = iutils_hexstr_to_bin(text, bytes, sizeof bytes);
        if (status != NARL_STATUS_SUCCESS) return status;
        std::memcpy(entry->ChapSecret, bytes, sizeof bytes);
        // Two digits make one byte: 24 digits give a length of 12.
        entry->ChapSecretLength = static_cast<uint8_t>(std::strlen(text) / 2);
        std::memset(bytes, 0, sizeof bytes);
        return NARL_STATUS_SUCCESS;
    }
    // secretTextFits has limited the text to 100 characters, so the length also fits the one-byte
    // length field. No NUL is copied; ChapSecretLength tells where the secret ends.
    const size_t length = std::strlen(text);
    std::memset(entry->ChapSecret, 0, sizeof entry->ChapSecret);
    std::memcpy(entry->ChapSecret, text, length);
    entry->ChapSecretLength = static_cast<uint8_t>(length);
    return NARL_STATUS_SUCCESS;
}

uint32_t hbaChap_getSecret(void * /*record*/, char *out) {
    if (out == nullptr) return NARL_STATUS_CORE_ERR_INV;
    std::snprintf(out, HBA_VALUE_TEXT_SIZE, "%s", HBACHAP_SECRET_MASK);
    return NARL_STATUS_SUCCESS;
}

const char *hbaChap_secretValue() { return textValue(CHAP_ROW_SECRET); }

// ---- Row 2: the BIDI state ------------------------------------------------------------

uint32_t hbaChap_readBidi() { return NARL_STATUS_SUCCESS; }

uint32_t hbaChap_setBidi(const char *text) {
    const uint32_t status =
        paramSetValue(text, CHAPParam[CHAP_ROW_BIDI].type, &valueSlot(CHAP_ROW_BIDI));
    return status != NARL_STATUS_SUCCESS ? refuse(CHAP_ROW_BIDI) : status;
}

uint32_t hbaChap_checkBidi() {
    return holdsValue(CHAP_ROW_BIDI) ? NARL_STATUS_SUCCESS : NARL_STATUS_CORE_ERR_INV;
}

uint32_t hbaChap_BidiToCHAP(void *record, void * /*unused*/) {
    CHAPENTRY *entry = entryOf(record);
    if (entry == nullptr || !holdsValue(CHAP_ROW_BIDI)) return NARL_STATUS_CORE_ERR_INV;
    // The low six bits survive and the upper two are cleared before one state flag is set: low
    // bits of 0x05 stay 0x05. An unexpected row value returns with Flags untouched.
    const uint8_t kept = static_cast<uint8_t>(entry->Flags & 0x3Fu);
    switch (onOffValue(CHAP_ROW_BIDI)) {
    case PARAM_VALUE_ON: entry->Flags = static_cast<uint8_t>(kept | XRM_CHAP_FLAG_BIDI); break;
    case PARAM_VALUE_OFF: entry->Flags = static_cast<uint8_t>(kept | XRM_CHAP_FLAG_LOCAL); break;
    default: return NARL_STATUS_CORE_ERR_INV;
    }
    return NARL_STATUS_SUCCESS;
}

// Returns the flag bit itself, not 1, so test it against zero. A null record also gives 0, and out
// is left alone.
uint32_t hbaChap_getBidi(void *record, char * /*out*/) {
    const CHAPENTRY *entry = entryOf(record);
    return entry != nullptr ? (entry->Flags & XRM_CHAP_FLAG_BIDI) : 0;
}

// ---- The table ------------------------------------------------------------------------

namespace {
constexpr uint32_t kSecretGroups = CHAP_GRP_ENTRY | CHAP_GRP_DEFAULT_BIDI | CHAP_GRP_SECRET_AGAIN;
}  // namespace

// The rows must stay in the order of the CHAP_ROW_ constants, since valueSlot uses them as
// indexes, and the PARAM_END_ID row must stay last.
paramEntry_t CHAPParam[CHAP_PARAM_ROWS + 1] = {
    {CHAP_ROW_NAME, "CHAPName", "CNAME", "CHAPName", nullptr, PARAM_KIND_TEXT, 0,
     &hbaChap_readName, &hbaChap_setName, &hbaChap_checkName, &hbaChap_NameToCHAP,
     &hbaChap_getName, nullptr, CHAP_GRP_ENTRY, 0, CHAP_NAME_MAX},
    {CHAP_ROW_SECRET, "CHAPSecret", "CSECRET", "CHAPSecret", nullptr, PARAM_KIND_TEXT, 0,
     &hbaChap_readSecret, &hbaChap_setSecret, &hbaChap_checkSecret, &hbaChap_SecretToCHAP,
     &hbaChap_getSecret, nullptr, kSecretGroups, 0, CHAP_SECRET_MAX},
    {CHAP_ROW_BIDI, "Set CHAP as Bidi entry", "CBIDI", "Set CHAP as Bidi entry", nullptr,
     PARAM_KIND_ON_OFF, 0, &hbaChap_readBidi, &hbaChap_setBidi, &hbaChap_checkBidi,
     &hbaChap_BidiToCHAP, &hbaChap_getBidi, nullptr, CHAP_GRP_ENTRY, 0, 1},
    {PARAM_END_ID, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, 0, 0, 0},
};

void hbaChap_releaseParamValues() {
    // No copy of a secret stays behind in released memory.
    if (void *secret = valueSlot(CHAP_ROW_SECRET); secret != nullptr)
        std::memset(secret, 0, PARAM_TEXT_SIZE);
    paramFreeValues(CHAPParam);
}
