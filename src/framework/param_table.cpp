/*
 * Stores, checks and releases the values held by parameter rows. Text enters through
 * paramSetValue, which has paramAllocValue replace the slot's buffer and then converts the text by
 * the kind in the row's type word; paramReadValue feeds it a console line, and paramSetByName
 * finds a row by name and goes through that row's own set function. Both run the row's check
 * afterwards. A non-NULL slot means that the value was given, so a failed conversion has to leave
 * the slot NULL.
 */
#include "framework/param_table.h"

#include <cstdlib>
#include <cstring>

#include "core/status_codes.h"
#include "core/trace.h"
#include "framework/menu_engine.h"
#include "narl/narl.h"

namespace {

// Buffer size of a type word's kind; 0 for the kinds without a buffer and
// for every read-only type.
size_t valueSize(uint32_t type) {
    // The whole type word is compared, not just its kind, so the read-only bit alone excludes a
    // type: 0x11 is text with that bit set and gets no buffer.
    if (type > PARAM_KIND_UNSIGNED) return 0;
    switch (type) {
    case PARAM_KIND_NUMBER:
    case PARAM_KIND_ON_OFF:
    case PARAM_KIND_INSTANCE:
    case PARAM_KIND_ON_OFF_KEPT:
    case PARAM_KIND_SWITCH:
    case PARAM_KIND_SWITCH_KEPT:
    case PARAM_KIND_UNSIGNED:
        return PARAM_NUMBER_SIZE;
    case PARAM_KIND_TEXT:
    case PARAM_KIND_TEXT_KEPT:
        return PARAM_TEXT_SIZE;
    case PARAM_KIND_WIDE_TEXT:
    case PARAM_KIND_WIDE_TEXT_KEPT:
        return PARAM_WIDE_TEXT_SIZE;
    case PARAM_KIND_IP_ADDRESS:
    case PARAM_KIND_IPV6_ADDRESS:
        return PARAM_ADDRESS_SIZE;
    default:
        return 0;
    }
}

// Non-empty decimal digits whose value fits in 32 bits.
bool parseNumber(const char *text, uint32_t *out) {
    if (text == nullptr || text[0] == '\0') return false;
    // The range is tested after every digit, which keeps the 64-bit sum from wrapping however long
    // the text is. "4294967295" is accepted and "4294967296" is not.
    uint64_t number = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        number = number * 10 + static_cast<uint64_t>(*p - '0');
        if (number > 0xFFFFFFFFu) return false;
    }
    *out = static_cast<uint32_t>(number);
    return true;
}

// Converts text into the value buffer; false when it does not convert.
bool convertText(const char *text, uint32_t kind, void *buffer) {
    switch (kind) {
    case PARAM_KIND_NUMBER:
    case PARAM_KIND_INSTANCE:
    case PARAM_KIND_UNSIGNED: {
        uint32_t number = 0;
        if (!parseNumber(text, &number)) return false;
        std::memcpy(buffer, &number, sizeof number);
        return true;
    }
    case PARAM_KIND_TEXT:
    case PARAM_KIND_TEXT_KEPT: {
        // A maximum of 0 checks for control characters only. Length is not refused here: a text of
        // 200 characters is stored as its first 127.
        if (text == nullptr || paramCheckText(nullptr, text, 0) != NARL_STATUS_SUCCESS)
            return false;
        char *out = static_cast<char *>(buffer);
        std::strncpy(out, text, PARAM_TEXT_SIZE - 1);
        out[PARAM_TEXT_SIZE - 1] = '\0';
        return true;
    }
    case PARAM_KIND_WIDE_TEXT:
    case PARAM_KIND_WIDE_TEXT_KEPT: {
        if (text == nullptr || paramCheckText(nullptr, text, 0) != NARL_STATUS_SUCCESS)
            return false;
        // Each byte becomes one wide character, as the C locale converts.
        char16_t *out = static_cast<char16_t *>(buffer);
        size_t i = 0;
        // The bound is 256 / 2 - 1 = 127 characters, which leaves room for the terminator. The
        // cast through unsigned char keeps a byte such as 0xE9 at 0x00E9 instead of sign-extending
        // it.
        for (; i < PARAM_WIDE_TEXT_SIZE / sizeof(char16_t) - 1 && text[i] != '\0'; ++i)
            out[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
        out[i] = u'\0';
        return true;
    }
    case PARAM_KIND_ON_OFF:
    case PARAM_KIND_ON_OFF_KEPT: {
        uint32_t value = 0;
        if (text != nullptr && std::strcmp(text, "off") == 0)
            value = PARAM_VALUE_OFF;
        else if (text != nullptr && std::strcmp(text, "on") == 0)
            value = PARAM_VALUE_ON;
        else
            return false;
        std::memcpy(buffer, &value, sizeof value);
        return true;
    }
    case PARAM_KIND_SWITCH:
    case PARAM_KIND_SWITCH_KEPT: {
        // The text is not looked at, so a switch can be set with NULL as well.
        const uint32_t on = 1;
        std::memcpy(buffer, &on, sizeof on);
        return true;
    }
    case PARAM_KIND_IP_ADDRESS:
    case PARAM_KIND_IPV6_ADDRESS:
        if (text == nullptr) return false;
        // Here text is a pointer to 16 raw bytes, not a string; zero bytes are copied like the
        // others, and the caller must provide all 16.
        std::memcpy(buffer, text, PARAM_ADDRESS_SIZE);
        return true;
    default:
        return false;
    }
}

bool isEndRow(const paramEntry_t &row) { return row.id == PARAM_END_ID; }

}  // namespace

uint32_t paramCheckText(const char *label, const char *text, size_t maxLength) {
    if (text == nullptr) return NARL_STATUS_SUCCESS;
    const char *name = label != nullptr ? label : "Value";
    size_t length = 0;
    for (; text[length] != '\0'; ++length) {
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and
        // would be refused as control characters.
        const unsigned char c = static_cast<unsigned char>(text[length]);
        if (c < 0x20 || c == 0x7F) {
            APP_TRACE(TRACE_ERROR, "%s refused: it holds the control character 0x%02X\n", name,
                      static_cast<unsigned>(c));
            return NARL_STATUS_CORE_ERR_INV;
        }
    }
    // A limit of 10 accepts 10 characters and refuses 11.
    if (maxLength != 0 && length > maxLength) {
        APP_TRACE(TRACE_ERROR, "%s refused: longer than %zu characters\n", name, maxLength);
        return NARL_STATUS_CORE_ERR_INV;
    }
    return NARL_STATUS_SUCCESS;
}

uint32_t paramAllocValue(void **slot, uint32_t type) {
    if (slot == nullptr) return NARL_STATUS_INTERNAL_NO_BUFFER;
    // The size is settled before the old buffer is freed, so a type without a buffer leaves the
    // slot and its value untouched.
    size_t size = valueSize(type);
    if (size == 0) return NARL_STATUS_INTERNAL_NO_BUFFER;
    std::free(*slot);
    *slot = std::calloc(1, size);
    return *slot != nullptr ? NARL_STATUS_SUCCESS : NARL_STATUS_INTERNAL_NO_BUFFER;
}

uint32_t paramSetValue(const char *text, uint32_t type, void **slot) {
    // The old value is gone from here on, even if the new text is then refused. For the same
    // reason text must not point into the slot's current buffer.
    uint32_t status = paramAllocValue(slot, type);
    if (status != NARL_STATUS_SUCCESS) return status;
    if (!convertText(text, paramKind(type), *slot)) {
        // A row that holds a value counts as given, so a refused text
        // must not leave a zero behind.
        std::free(*slot);
        *slot = nullptr;
        return NARL_STATUS_CORE_ERR_INV;
    }
    return NARL_STATUS_SUCCESS;
}

uint32_t paramReadValue(paramEntry_t *table, uint32_t index) {
    if (table == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // The index is not compared with the end row, so the caller must name a real row.
    paramEntry_t &row = table[index];
    menuPrint("%s : ", row.description != nullptr ? row.description : "");
    char line[MENU_LINE_SIZE];
    if (menuReadLine(line, sizeof line) != NARL_STATUS_SUCCESS) return NARL_STATUS_CORE_ERR_INV;
    uint32_t status = paramSetValue(line, row.type, &row.value);
    if (status != NARL_STATUS_SUCCESS) return status;
    // The check takes no argument and can only judge what is already stored. If it fails, the
    // value stays in the row until it is replaced or freed.
    return row.check != nullptr ? row.check() : NARL_STATUS_SUCCESS;
}

uint32_t paramFindSettable(paramEntry_t *table, const char *name, int32_t *index) {
    if (index != nullptr) *index = -1;
    int32_t found = -1;
    if (table != nullptr && name != nullptr) {
        for (int32_t i = 0; !isEndRow(table[i]); ++i) {
            const paramEntry_t &row = table[i];
            // Keyword and name are tested together row by row, so an earlier row that matches by
            // name wins over a later one that matches by keyword.
            if ((row.keyword != nullptr && std::strcmp(row.keyword, name) == 0) ||
                (row.name != nullptr && std::strcmp(row.name, name) == 0)) {
                found = i;
                break;
            }
        }
    }
    // The test for no match comes first because found is then -1 and must not be used as an index.
    // The flags word is compared as a whole, not as a single bit.
    if (found < 0 || table[found].flags == PARAM_FLAGS_NOT_SETTABLE) {
        APP_TRACE(900, "DBG:%s is not a settable parameter for this table\n.\n",
                  name != nullptr ? name : "");
        return NARL_STATUS_CORE_ERR_INV;
    }
    // The index is still -1 on this return, so a caller gets a usable position only with status 0.
    if ((table[found].type & PARAM_TYPE_READ_ONLY) != 0) return NARL_STATUS_CORE_ERR_RO_PARAM;
    if (index != nullptr) *index = found;
    return NARL_STATUS_SUCCESS;
}

uint32_t paramSetByName(paramEntry_t *table, const char *name, const char *text) {
    int32_t index = -1;
    uint32_t status = paramFindSettable(table, name, &index);
    if (status != NARL_STATUS_SUCCESS) return status;
    paramEntry_t &row = table[index];
    if (row.set == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // The row's set function comes before its check, and a refused text ends the call without
    // running the check.
    status = row.set(text);
    if (status != NARL_STATUS_SUCCESS) return status;
    return row.check != nullptr ? row.check() : NARL_STATUS_SUCCESS;
}

void paramFreeValue(paramEntry_t *table, uint32_t index) {
    if (table == nullptr) return;
    paramEntry_t &row = table[index];
    // The kind is masked out of the type word, so a read-only row takes the same branch as its
    // plain kind; freeing its NULL slot does nothing.
    switch (paramKind(row.type)) {
    case PARAM_KIND_NONE:
        // The pointer is dropped without free, because this kind has no buffer from
        // paramAllocValue.
        row.value = nullptr;
        break;
    case PARAM_KIND_NUMBER:
    case PARAM_KIND_TEXT:
    case PARAM_KIND_ON_OFF:
    case PARAM_KIND_SWITCH:
    case PARAM_KIND_IP_ADDRESS:
    case PARAM_KIND_IPV6_ADDRESS:
    case PARAM_KIND_UNSIGNED:
        std::free(row.value);
        row.value = nullptr;
        break;
    default:
        break;  // kept kinds and the slots owned by their filler
    }
}

void paramFreeValues(paramEntry_t *table) {
    // The menu loop calls this after every item, also when no option table is registered.
    if (table == nullptr) return;
    for (uint32_t i = 0; !isEndRow(table[i]); ++i) paramFreeValue(table, i);
}
