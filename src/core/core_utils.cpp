/*
 * Collects the helpers other code calls for memory, text, hexadecimal entry, time and adapter
 * records. The array functions share one descriptor that must pass through init before use;
 * running out of memory there ends the process, while the plain allocators return NULL.
 * Hexadecimal input takes one of two paths: a strict one that checks prefix, length and digits
 * before converting, and a lenient one that counts bad characters as 0. Several text and time
 * functions return a pointer to their own static storage, so the next call to the same function
 * overwrites the earlier result and threads must not share them.
 */
#include "core/core_utils.h"

#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/config_file.h"
#include "core/hex_digit.h"
#include "core/trace.h"
#include "narl/narl.h"
#include "os/sleep_clock.h"
#include "xrm/xrm.h"

namespace {

// ---- memory ----

[[noreturn]] void arrayOutOfMemory(uint64_t bytes) {
    std::fprintf(stderr, "Unable to allocate memory for size %" PRIu64 "\n", bytes);
    std::exit(1);
}

// elements * elementSize, or the process ends when that overflows.
uint64_t arrayBytes(uint64_t elements, uint64_t elementSize) {
    uint64_t bytes = 0;
    // A wrapped product would allocate a small block that later index arithmetic runs past. The
    // real size does not fit in 64 bits, so the largest value is reported in its place.
    if (__builtin_mul_overflow(elements, elementSize, &bytes)) {
        arrayOutOfMemory(UINT64_MAX);
    }
    return bytes;
}

// ---- hexadecimal ----

using core::hexDigitValue;

// Checks the restricted form "0?" followed by minDigits to maxDigits
// hexadecimal digits; on success *digits points at the first digit.
int checkRestrictedHex(const char *text, size_t minDigits, size_t maxDigits,
                       const char **digits) {
    if (text == nullptr) {
        return NARL_STATUS_CORE_ERR_INV;
    }
    if (text[0] != '0') {
        APP_TRACE(TRACE_RESULT, "Restricted hex string must start with 0x\n");
        return NARL_STATUS_CORE_ERR_INV;
    }
    // The two prefix characters count toward the length: with 1 to 8 digits allowed, the text may
    // be 3 to 10 characters long. *digits is written only after every digit has passed, so callers
    // must not use it after a failure.
    size_t length = std::strlen(text);
    if (length < 2 + minDigits || length > 2 + maxDigits) {
        return NARL_STATUS_CORE_ERR_INV;
    }
    for (size_t i = 2; i < length; ++i) {
        if (hexDigitValue(text[i]) < 0) {
            return NARL_STATUS_CORE_ERR_INV;
        }
    }
    *digits = text + 2;
    return NARL_STATUS_SUCCESS;
}

// Stores the digits right-aligned in width digits (width even) as width / 2
// bytes, most significant first.
void storeHexDigits(const char *digits, size_t width, uint8_t *out) {
    // The text must hold at most width digits, because padding is unsigned and would wrap.
    // Example: "1F2" with width 6 gives padding 3, so the places read 0 0 0 1 F 2 and the bytes
    // become 00 01 F2.
    size_t count = std::strlen(digits);
    size_t padding = width - count;
    for (size_t i = 0; i < width / 2; ++i) {
        uint8_t value = 0;
        for (size_t k = 0; k < 2; ++k) {
            size_t position = 2 * i + k;
            int digit = position < padding ? 0 : hexDigitValue(digits[position - padding]);
            value = static_cast<uint8_t>((value << 4) | digit);
        }
        out[i] = value;
    }
}

// At most maxDigits characters, each counting by its place as a hexadecimal
// digit (any other character as 0). A longer or NULL text sets *error to 1
// and gives 0; *error is left alone otherwise.
uint32_t lenientHexValue(const char *text, size_t maxDigits, uint32_t *error) {
    // With maxDigits at 8 or less no digit is shifted out of the 32-bit value. An empty text gives
    // 0 without an error, and "1g" gives 0x10 because the bad character still takes up a place.
    // Since *error is never cleared here, a caller can set it to 0 once and check it after several
    // conversions.
    if (text == nullptr || std::strlen(text) > maxDigits) {
        if (error != nullptr) *error = 1;
        return 0;
    }
    uint32_t value = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        const int digit = hexDigitValue(*p);
        value = (value << 4) | static_cast<uint32_t>(digit < 0 ? 0 : digit);
    }
    return value;
}

// ---- texts ----

void trimInPlace(char *text) {
    cfg_trim_left(text);
    cfg_trim_right(text);
}

bool equalsIgnoreCase(const char *text, const char *word) {
    return text != nullptr && strcasecmp(text, word) == 0;
}

// Writes two lowercase digits per byte with commas between, so out needs 3 * n bytes including the
// NUL. The bytes 0A FF give "0a,ff", or "ff,0a" when reversed. With no bytes to show, out becomes
// an empty text.
char *bytesToHex(const uint8_t *bytes, int n, char *out, bool reverse) {
    if (out == nullptr) {
        return out;
    }
    out[0] = '\0';
    if (bytes == nullptr || n < 1) {
        return out;
    }
    static const char kDigits[] = "0123456789abcdef";
    char *p = out;
    for (int i = 0; i < n; ++i) {
        uint8_t b = bytes[reverse ? n - 1 - i : i];
        if (i > 0) *p++ = ',';
        *p++ = kDigits[b >> 4];
        *p++ = kDigits[b & 0x0F];
    }
    *p = '\0';
    return out;
}

// Appends "<value> <unit>" or "<value> <unit>s" and a blank.
void appendPart(char *out, size_t &used, uint64_t value, const char *unit) {
    int written = std::snprintf(out + used, MEVO_CORE_SECONDS_TEXT_SIZE - used, "%" PRIu64 " %s%s ",
                                value, unit, value == 1 ? "" : "s");
    // snprintf returns the length it wanted to write, which can exceed the room left. Holding used
    // at the last byte keeps the remaining size at 1 or more for the next call; otherwise the
    // unsigned subtraction would wrap.
    if (written > 0) {
        used += static_cast<size_t>(written);
        if (used >= MEVO_CORE_SECONDS_TEXT_SIZE) used = MEVO_CORE_SECONDS_TEXT_SIZE - 1;
    }
}

}  // namespace

// ---- memory ----

void *mevo_CoreMalloc(uint64_t size) {
    // malloc may return a non-NULL pointer for size 0; here the answer is always NULL, so callers
    // must not read NULL as exhausted memory alone.
    if (size == 0) {
        APP_TRACE(TRACE_WARNING, "mevo_CoreMalloc: Attempted to allocate ZERO bytes - returning NULL...");
        return nullptr;
    }
    return std::malloc(size);
}

void *mevo_CoreZeroMalloc(uint64_t size) {
    void *memory = mevo_CoreMalloc(size);
    // A request for 0 bytes also ends here, after the warning from mevo_CoreMalloc, so it is
    // traced twice.
    if (memory == nullptr) {
        APP_TRACE(TRACE_ERROR, "\nUnable to allocate memory for size ret=0x%" PRIx64 "\n", size);
        return nullptr;
    }
    std::memset(memory, 0, size);
    return memory;
}

// ---- growable array ----

void mevo_CoreArrayInit(mevo_CoreArray_t *array, uint64_t capacity, uint64_t growStep,
                        uint64_t elementSize) {
    // The old contents of the descriptor are overwritten, not freed, so an array in use must go
    // through mevo_CoreArrayFree first. Capacity stays 0 until the block exists.
    array->count = 0;
    array->capacity = 0;
    array->growStep = growStep;
    array->elementSize = elementSize;
    array->data = nullptr;
    uint64_t bytes = arrayBytes(capacity, elementSize);
    // A capacity or element size of 0 needs no block; data stays NULL, which realloc and free both
    // accept later.
    if (bytes > 0) {
        array->data = std::calloc(1, bytes);
        if (array->data == nullptr) {
            arrayOutOfMemory(bytes);
        }
    }
    array->capacity = capacity;
}

void mevo_CoreArrayGrow(mevo_CoreArray_t *array, uint64_t newCapacity) {
    // The array never shrinks; a smaller or equal request leaves it untouched.
    if (newCapacity <= array->capacity) {
        return;
    }
    uint64_t oldBytes = arrayBytes(array->capacity, array->elementSize);
    uint64_t newBytes = arrayBytes(newCapacity, array->elementSize);
    if (newBytes > 0) {
        void *data = std::realloc(array->data, newBytes);
        if (data == nullptr) {
            arrayOutOfMemory(newBytes);
        }
        // realloc leaves the added bytes undefined. Clearing them keeps the rule set by calloc in
        // init, that unused elements are zero.
        std::memset(static_cast<char *>(data) + oldBytes, 0, newBytes - oldBytes);
        array->data = data;
    }
    array->capacity = newCapacity;
}

void mevo_CoreArrayAppend(mevo_CoreArray_t *array, const void *element) {
    // Grows one element early, so at least one zeroed element follows the last one after every
    // append. With capacity 4 and step 4, the fourth append finds 3 + 1 >= 4 and grows to 8 first.
    // Growing may move the block, so element must not point into this same array.
    if (array->count + 1 >= array->capacity) {
        uint64_t newCapacity = array->capacity + array->growStep;
        // A grow step of 0 would leave no room at all: grow by what is needed.
        if (newCapacity < array->count + 2) {
            newCapacity = array->count + 2;
        }
        mevo_CoreArrayGrow(array, newCapacity);
    }
    if (array->elementSize > 0) {
        std::memcpy(static_cast<char *>(array->data) + array->count * array->elementSize, element,
                    array->elementSize);
    }
    ++array->count;
}

int mevo_CoreArrayGet(const mevo_CoreArray_t *array, void *out, uint64_t index) {
    // out is cleared before the index check, so after a return of 0 it holds a zeroed element
    // instead of old data. It must have room for elementSize bytes.
    if (array->elementSize > 0) {
        std::memset(out, 0, array->elementSize);
    }
    if (index >= array->count) {
        return 0;
    }
    if (array->elementSize > 0) {
        std::memcpy(out, static_cast<const char *>(array->data) + index * array->elementSize,
                    array->elementSize);
    }
    return 1;
}

uint64_t mevo_CoreArrayCount(const mevo_CoreArray_t *array) { return array->count; }

void mevo_CoreArrayFree(mevo_CoreArray_t *array) {
    std::free(array->data);
    // Clearing the descriptor makes a second free harmless, but it also drops the element size and
    // grow step, so init must run again before the array is reused.
    std::memset(array, 0, sizeof(*array));
}

// ---- answers and text tests ----

int mevo_CoreIsYes(char *text) {
    // NULL counts as neither yes nor no, and so does any other word; a 0 from this test does not
    // mean the answer was no. The text is trimmed in place, so it must be writable and the caller
    // sees it changed.
    if (text == nullptr) return 0;
    trimInPlace(text);
    return equalsIgnoreCase(text, "y") || equalsIgnoreCase(text, "yes") ? 1 : 0;
}

int mevo_CoreIsNo(char *text) {
    if (text == nullptr) return 0;
    trimInPlace(text);
    return equalsIgnoreCase(text, "n") || equalsIgnoreCase(text, "no") ? 1 : 0;
}

int mevo_CoreIsEmpty(char *text) {
    if (text == nullptr) return 1;
    // Trimming first makes a text of blanks, tabs or line feeds count as empty.
    trimInPlace(text);
    return text[0] == '\0' ? 1 : 0;
}

// Unlike the yes and no tests, this one does not trim: " true" gives 0. NULL gives 0 too.
int mevo_CoreIsTrue(const char *text) { return equalsIgnoreCase(text, "true") ? 1 : 0; }

int mevo_CoreIsFalse(const char *text) { return equalsIgnoreCase(text, "false") ? 1 : 0; }

int mevo_CoreIsDecimal(const char *text) {
    // Only the characters are tested, not the size of the number: a sign or blank fails, yet a
    // digit string too long for any integer type passes, so the conversion needs its own range
    // check.
    if (text == nullptr || text[0] == '\0') return 0;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return 0;
    }
    return 1;
}

// ---- hexadecimal entry ----

int mevo_CoreRestrictedHexToUint32(const char *text, uint32_t *out) {
    // Cleared before any check, so a refused text leaves 0 behind and not an earlier value.
    if (out != nullptr) *out = 0;
    const char *digits = nullptr;
    if (out == nullptr || checkRestrictedHex(text, 1, 8, &digits) != NARL_STATUS_SUCCESS) {
        return NARL_STATUS_CORE_ERR_INV;
    }
    uint32_t value = 0;
    for (const char *p = digits; *p != '\0'; ++p) {
        value = (value << 4) | static_cast<uint32_t>(hexDigitValue(*p));
    }
    *out = value;
    return NARL_STATUS_SUCCESS;
}

int mevo_CoreHexToFlowLabel(const char *text, uint8_t out[3]) {
    if (out != nullptr) std::memset(out, 0, 3);
    const char *digits = nullptr;
    if (out == nullptr || checkRestrictedHex(text, 1, 5, &digits) != NARL_STATUS_SUCCESS) {
        return NARL_STATUS_CORE_ERR_INV;
    }
    // At most 5 digits go into 6 places, so the top half of the first byte is padding: "0xABCDE"
    // becomes 0A BC DE. The mask below states the same 20-bit limit.
    storeHexDigits(digits, 6, out);
    out[0] &= 0x0F;
    return NARL_STATUS_SUCCESS;
}

int mevo_CoreHexToBytes(const char *text, uint8_t *out, uint32_t /*unused*/,
                        const char *templateText) {
    if (out == nullptr || templateText == nullptr) {
        return NARL_STATUS_CORE_ERR_INV;
    }
    // Only the length of the template matters, not its characters. Less the two prefix characters
    // it must leave an even, non-zero digit count: "0x0000" means 4 digits, so "0x1F" is stored as
    // 00 1F. out must hold half that many bytes, as the third argument is not consulted.
    size_t templateLength = std::strlen(templateText);
    if (templateLength < 4 || (templateLength - 2) % 2 != 0) {
        return NARL_STATUS_CORE_ERR_INV;
    }
    size_t width = templateLength - 2;
    // From here on a refused text leaves zeros in out, while a refused template leaves it
    // untouched.
    std::memset(out, 0, width / 2);
    const char *digits = nullptr;
    if (checkRestrictedHex(text, 1, width, &digits) != NARL_STATUS_SUCCESS) {
        return NARL_STATUS_CORE_ERR_INV;
    }
    storeHexDigits(digits, width, out);
    return NARL_STATUS_SUCCESS;
}

uint32_t mevo_CoreHexToUint32(const char *text, uint32_t *error) {
    // The limit of 8 covers the whole text, prefix included: "0x1F" gives 0x1F because the x
    // counts as a 0 digit, but a prefix followed by 8 digits is too long and sets the error.
    return lenientHexValue(text, 8, error);
}

uint8_t mevo_CoreHexPairToByte(const char *text, uint32_t *error) {
    return static_cast<uint8_t>(lenientHexValue(text, 2, error));
}

// ---- other texts ----

const char *mevo_CoreMacToStr(const uint8_t mac[6]) {
    // Six pairs and five dashes make 17 characters plus the NUL. Two calls within one print
    // statement would show the same address twice.
    static char text[18];
    std::snprintf(text, sizeof(text), "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

char *mevo_CoreBytesToHex(const uint8_t *bytes, int n, char *out) {
    return bytesToHex(bytes, n, out, false);
}

char *mevo_CoreBytesToHexRev(const uint8_t *bytes, int n, char *out) {
    return bytesToHex(bytes, n, out, true);
}

const mevo_CoreTime_t *mevo_CoreTimeAdd(const mevo_CoreTime_t *a, const mevo_CoreTime_t *b) {
    static mevo_CoreTime_t sum;
    // The carry is worked out before sum is written, so a or b may be the result of an earlier
    // call, which allows running totals. Example: 1 s 700 ms plus 2 s 600 ms gives 1300 ms, hence
    // 4 s 300 ms.
    uint64_t milliseconds = a->milliseconds + b->milliseconds;
    sum.seconds = a->seconds + b->seconds + milliseconds / 1000;
    sum.milliseconds = milliseconds % 1000;
    return &sum;
}

const mevo_CoreSplitTime_t *mevo_CoreTimeSplit(const mevo_CoreTime_t *t) {
    static mevo_CoreSplitTime_t split;
    // Whole seconds held in the milliseconds are carried over first. 90061 s and 1500 ms become
    // 90062 s, which splits into 1 day, 1 hour, 1 minute, 2 seconds and 500 ms.
    uint64_t seconds = t->seconds + t->milliseconds / 1000;
    split.milliseconds = t->milliseconds % 1000;
    split.days = seconds / 86400;
    split.hours = (seconds % 86400) / 3600;
    split.minutes = static_cast<uint32_t>((seconds % 3600) / 60);
    split.seconds = seconds % 60;
    return &split;
}

void mevo_CoreSecondsToText(uint64_t seconds, char *out) {
    // out must have MEVO_CORE_SECONDS_TEXT_SIZE bytes, the limit appendPart writes against. Parts
    // that are zero are left out: 3661 gives "1 hour 1 minute 1 second", and 86400 gives "1 day".
    out[0] = '\0';
    size_t used = 0;
    uint64_t days = seconds / 86400;
    uint64_t hours = (seconds % 86400) / 3600;
    uint64_t minutes = (seconds % 3600) / 60;
    uint64_t rest = seconds % 60;
    if (days != 0) appendPart(out, used, days, "day");
    if (hours != 0) appendPart(out, used, hours, "hour");
    if (minutes != 0) appendPart(out, used, minutes, "minute");
    // "1 hour", not "1 hour 0 seconds"; nothing at all below one minute.
    if (rest != 0 && used > 0) appendPart(out, used, rest, "second");
    // Each part ends in a blank, so the last one is cut off here.
    if (used > 0 && out[used - 1] == ' ') out[used - 1] = '\0';
}

void mevo_CoreGetDateText(char *out, size_t size) {
    if (out == nullptr || size == 0) return;
    out[0] = '\0';
    std::time_t now = OSSGetTime();
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return;
    char text[128];
    // strftime returns 0 and leaves the buffer undefined when the result does not fit; ending the
    // text at length then makes it empty. Day and month names follow the locale of the process.
    size_t length = std::strftime(text, sizeof(text), "%a %b %d, %Y %I:%M:%S %p", &local);
    text[length] = '\0';
    std::snprintf(out, size, "%s", text);
}

const char *mevo_CoreGetCurrentDir() {
    static char directory[261];
    // getcwd fails when the path and its NUL exceed the buffer or the directory cannot be
    // determined; callers then get an empty text, never NULL.
    if (getcwd(directory, sizeof(directory)) == nullptr) {
        directory[0] = '\0';
    }
    return directory;
}

const char *mevo_CoreBaseName(const char *path) {
    static const char kEmpty[] = "";
    if (path == nullptr || path[0] == '\0') return kEmpty;
    const char *base = path;
    for (const char *p = path; *p != '\0'; ++p) {
        // Both slash kinds separate, and the last one wins. A path ending in a separator gives an
        // empty text. The result points into path, so it is valid only as long as path is.
        if (*p == '/' || *p == '\\') base = p + 1;
    }
    return base;
}

// ---- Adapter records ------------------------------------------------------------

int mevo_CoreIsK7QDeviceId(uint32_t deviceId) {
    return xrm::families::isK7QChip(deviceId) ? 1 : 0;
}

int mevo_CoreCopyIfwRecord(const INITFW *image, XRMGT_ACB *acb) {
    // The result is 0 whether or not anything was copied, so it cannot serve as a success test.
    if (image == nullptr || acb == nullptr) return 0;
    const DEVICEINFOISCSI &info = image->DeviceInfo;
    acb->IPv6AddOptions = image->IPv6AddOptions;
    acb->IPAddr = image->IPAddr;
    acb->SubnetMask = image->SubnetMask;
    acb->Gateway = image->Gateway;
    // The array copies take their length from the destination field, so the matching source field
    // must be at least as large. Fields of acb not assigned here keep their earlier values.
    std::memcpy(acb->Alias, image->Alias, sizeof acb->Alias);
    std::memcpy(acb->iSCSIName, image->iSCSIName, sizeof acb->iSCSIName);
    acb->iSCSIOptions = info.iSCSIOptions;
    acb->TCPOptions = info.TCPOptions;
    acb->IPv6TCPOptions = info.IPv6TCPOptions;
    acb->IPOptions = info.IPOptions;
    acb->IPv6Options = info.IPv6Options;
    acb->MaxRxDataSegmentLen = info.MaxRxDataSegmentLen;
    acb->firstBurstSize = info.firstBurstSize;
    acb->maxOutstandingR2T = info.maxOutstandingR2T;
    acb->portNumber = info.portNumber;
    acb->IPv6PortNumber = info.IPv6PortNumber;
    acb->maxBurstSize = info.maxBurstSize;
    acb->taskMngmntTimeout = info.taskMngmntTimeout;
    acb->IPv4TOS = info.IPv4TOS;
    acb->IPv4TTL = info.IPv4TTL;
    acb->IPv6TrafficClass = info.IPv6TrafficClass;
    std::memcpy(acb->IPv6FlowLabel, info.IPv6FlowLabel, sizeof acb->IPv6FlowLabel);
    acb->TCI = image->TCI;
    acb->IPv6VLANTagControlInfo = image->IPv6VLANTagControlInfo;
    acb->TCPWindowScaleFactor = image->TCPWindowScaleFactor;
    acb->IPv6TCPWindowScale = image->IPv6TCPWindowScale;
    acb->IPv4AddrState = image->IPv4AddrState;
    acb->AbortTimer = image->AbortTimer;
    std::memcpy(acb->IPv6Address0.IPAddress, image->IPv6Address0.IPAddress, 16);
    // Only the 16 raw address bytes are copied from the image, so the type that goes with each
    // address is set here by hand, even when the address is all zeros.
    acb->IPv6Address0.Type = XRMGT_IPV6_TYPE;
    std::memcpy(acb->IPv6Address1.IPAddress, image->IPv6Address1.IPAddress, 16);
    acb->IPv6Address1.Type = XRMGT_IPV6_TYPE;
    std::memcpy(acb->IPv6DefaultRouterIPAddr.IPAddress, image->IPv6DefaultRouterIPAddr.IPAddress,
                16);
    acb->IPv6DefaultRouterIPAddr.Type = XRMGT_IPV6_TYPE;
    acb->IPv6LinkLocalAddrState = image->IPv6LinkLocalAddrState;
    acb->IPv6Address0State = image->IPv6Address0State;
    acb->IPv6Address1State = image->IPv6Address1State;
    acb->IPv6DefaultRouterState = image->IPv6DefaultRouterState;
    acb->IPv6HopLimit = image->IPv6HopLimit;
    std::memcpy(acb->IPv6InterfaceID, image->IPv6InterfaceID, sizeof acb->IPv6InterfaceID);
    acb->IPv6NDReachableTimeMSec = image->IPv6NDReachableTimeMSec;
    acb->IPv6NDRetransTimerMSec = image->IPv6NDRetransTimerMSec;
    acb->IPv6NDStaleTimeoutMSec = image->IPv6NDStaleTimeoutMSec;
    acb->IPv6DadCount = image->IPv6DadCount;
    acb->IPv6CacheID = image->IPv6CacheID;
    acb->IPv6RouterAdvLinkMTU = image->IPv6RouterAdvLinkMTU;
    return 0;
}
