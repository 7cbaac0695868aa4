// Small utilities of the adapter layer.
#include "hba/iutils.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core_utils.h"
#include "core/hex_digit.h"
#include "core/trace.h"
#include "hba/port_table.h"
#include "narl/narl.h"

// Turns short texts into values and display forms: hexadecimal digits into bytes, dotted versions
// into numbers and a padded form, and flags into words. Hex conversion checks the whole text
// before it decodes it pair by pair, and version formatting falls back to the raw text when
// parsing fails. Formatted versions and copied bytes are returned in static buffers shared by all
// callers, so a result has to be used or copied before the next call of the same helper.
int iutils__kill_semafor() {
    APP_TRACE(TRACE_ENTRY, "This function is not implemented for Windows\n");
    APP_TRACE(TRACE_ENTRY, "Function iutils__kill_semafor is not implemented for Windows\n");
    return NARL_STATUS_SUCCESS;
}

// ---- Text utilities ---------------------------------------------------------------

namespace {

constexpr size_t kVersionTextSize = 64;
constexpr size_t kCopyBufferSize = 128;
constexpr size_t kMaxHexBytes = 99;

char formattedVersion[kVersionTextSize];
char trimmedVersion[kVersionTextSize];
char trimmedVersionV2[kVersionTextSize];
unsigned char copyBuffer[kCopyBufferSize];

using core::hexDigitValue;

// The array reference carries the buffer size, so snprintf cuts at 63 characters and always ends
// the text. NULL becomes an empty text.
void copyText(char (&buffer)[kVersionTextSize], const char *text) {
    std::snprintf(buffer, sizeof buffer, "%s", text != nullptr ? text : "");
}

}  // namespace

int iutils_str_equal_nocase(const char *a, const char *b) {
    if (a == nullptr || b == nullptr) return (a == nullptr && b == nullptr) ? 1 : 0;
    return strcasecmp(a, b) == 0 ? 1 : 0;
}

uint8_t iutils_hexpair_to_byte(const char *text, uint32_t *error) {
    uint32_t ignored = NARL_STATUS_SUCCESS;
    // Lets the rest write through one reference even when the caller passed no error. Success does
    // not reset *error, so the caller must set it beforehand, as iutils_hexstr_to_bin does.
    uint32_t &err = error != nullptr ? *error : ignored;
    // The order matters: text[1] may be read only once text[0] is known not to be the end of the
    // text.
    if (text == nullptr || text[0] == '\0' || text[1] == '\0') {
        err = NARL_STATUS_CORE_ERR_INV;
        return 0;
    }
    const int high = hexDigitValue(text[0]);
    const int low = hexDigitValue(text[1]);
    if (high < 0 || low < 0) {
        err = NARL_STATUS_CORE_ERR_INV;
        return 0;
    }
    // For "1f" the digits are 1 and 15, and (1 << 4) | 15 gives 31.
    return static_cast<uint8_t>((high << 4) | low);
}

uint32_t iutils_is_hex_str(const char *text) {
    if (text == nullptr) return NARL_STATUS_CORE_ERR_INV;
    const size_t length = std::strlen(text);
    if (length % 2 != 0 || length / 2 > kMaxHexBytes) return NARL_STATUS_CORE_ERR_INV;
    for (size_t i = 0; i < length; ++i) {
        if (hexDigitValue(text[i]) < 0) return NARL_STATUS_CORE_ERR_INV;
    }
    return NARL_STATUS_SUCCESS;
}

uint32_t iutils_hexstr_to_bin(const char *text, uint8_t *out, size_t size) {
    if (out == nullptr || size == 0) return NARL_STATUS_CORE_ERR_INV;
    // Cleared before the text is checked, so a refused text leaves zeros rather than old content.
    std::memset(out, 0, size);
    if (iutils_is_hex_str(text) != NARL_STATUS_SUCCESS) return NARL_STATUS_CORE_ERR_INV;
    const size_t bytes = std::strlen(text) / 2;
    for (size_t i = 0; i < bytes; ++i) {
        // Keeps the last byte of out zero. With size 4 three bytes are stored and a fourth is
        // refused, as 3 + 1 > 3; the three stay written. Size 0 was refused above, so size - 1
        // cannot wrap.
        if (i + 1 > size - 1) return NARL_STATUS_CORE_ERR_INV;
        uint32_t error = NARL_STATUS_SUCCESS;
        const uint8_t value = iutils_hexpair_to_byte(text + 2 * i, &error);
        if (error != NARL_STATUS_SUCCESS) return NARL_STATUS_CORE_ERR_INV;
        out[i] = value;
    }
    return NARL_STATUS_SUCCESS;
}

const char *iutils_bool_to_str(uint32_t value) { return value == 0 ? "false" : "true"; }

const char *iutils_yes_no_str(uint32_t value) { return value == 0 ? "No" : "Yes"; }

int iutils_getVersionFromVerString(iutilsVersion_t *version, const char *text) {
    if (version == nullptr || text == nullptr || text[0] == '\0') return 1;
    std::memset(version, 0, sizeof *version);
    // strtok_r overwrites the dots with NULs, so it works on a copy. It also skips empty pieces:
    // "1..2" reads as 1 and 2.
    std::string copy(text);
    int *fields[] = {&version->major, &version->minor, &version->third, &version->fourth};
    char *save = nullptr;
    int count = 0;
    for (char *piece = strtok_r(copy.data(), ".", &save); piece != nullptr;
         piece = strtok_r(nullptr, ".", &save)) {
        if (count == 4) return 1;
        // A piece that does not start with a number counts as 0, and "12a" counts as 12, so
        // letters alone do not make the parse fail.
        const int value = std::atoi(piece);
        if (value < 0) return 1;
        *fields[count++] = value;
        version->count = count;
    }
    return 0;
}

const char *iutils_format_str_x_yy_xxx(const char *text) {
    if (text == nullptr) {
        formattedVersion[0] = '\0';
        return formattedVersion;
    }
    iutilsVersion_t version{};
    if (iutils_getVersionFromVerString(&version, text) == 0) {
        std::snprintf(formattedVersion, sizeof formattedVersion, "%d.%02d.%02d", version.major,
                      version.minor, version.third);
    } else {
        copyText(formattedVersion, text);
    }
    return formattedVersion;
}

const char *iutils_get_trimmed_fw_version(const char *text) {
    if (text == nullptr) {
        trimmedVersion[0] = '\0';
        return trimmedVersion;
    }
    // The formatter's buffer is overwritten here too, so an earlier result of
    // iutils_format_str_x_yy_xxx changes with this call.
    copyText(trimmedVersion, iutils_format_str_x_yy_xxx(text));
    APP_TRACE(TRACE_ENTRY, "Trimmed fw version %s TO %s \n", text, trimmedVersion);
    return trimmedVersion;
}

const char *iutils_get_trimmed_fw_version_v2(const char *text, const hbaEntry_t *entry) {
    if (text == nullptr) {
        trimmedVersionV2[0] = '\0';
        return trimmedVersionV2;
    }
    // This path returns the caller's own pointer, which lasts only as long as that text does.
    if (entry != nullptr && mevo_CoreIsK7QDeviceId(entry->hbaModel) == 0) return text;
    copyText(trimmedVersionV2, iutils_format_str_x_yy_xxx(text));
    APP_TRACE(TRACE_ENTRY, "Trimmed fw version %s TO %s \n", text, trimmedVersionV2);
    return trimmedVersionV2;
}

const void *iutils_copy_to_static_buf(const void *bytes, size_t length) {
    // At most 127 bytes are copied, so the static buffer ends in at least one zero byte.
    if (length >= kCopyBufferSize) return bytes;
    std::memset(copyBuffer, 0, sizeof copyBuffer);
    if (bytes != nullptr && length > 0) std::memcpy(copyBuffer, bytes, length);
    return copyBuffer;
}

void iutils_trace_call(uint32_t inst, const char *call, uint32_t rc) {
    APP_TRACE(TRACE_ENTRY, "inst %u %s return code = 0x%x\n", inst, call, rc);
}
