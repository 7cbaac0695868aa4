// Address text parsing and formatting of the adapter layer.
#include "hba/ip_address_text.h"

#include <cstdio>
#include <cstring>

#include "core/ipv6_text.h"
#include "core/trace.h"
#include "narl/narl.h"

namespace {

// Longest text the dotted parser looks at.
constexpr size_t kDottedTextMax = 255;
// Dotted parts that make a whole address: 4 bytes, or all 16.
constexpr size_t kIPv4Parts = 4;
constexpr size_t kAllParts = IP_ADDR_BYTES;

// Reads one dotted part [begin, end): true with its value when it is
// non-empty and only digits. Values above 255 are reported as 256.
bool readPart(const char *begin, const char *end, unsigned *value) {
    // An empty part comes from two dots in a row, a leading or trailing dot, or an empty text.
    if (begin == end) return false;
    unsigned number = 0;
    for (const char *p = begin; p != end; ++p) {
        if (*p < '0' || *p > '9') return false;
        number = number * 10 + static_cast<unsigned>(*p - '0');
        // Holding the number at 256 also keeps a long run of digits from wrapping round to a small
        // value: after 999 becomes 256, a further digit gives at least 2560 and is set back to
        // 256.
        if (number > 255) number = 256;  // saturate: any longer number is too big too
    }
    *value = number;
    return true;
}

bool anyNonZero(const uint8_t *bytes, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        if (bytes[i] != 0) return true;
    }
    return false;
}

}  // namespace

void IPv4addToStr(const uint8_t *addr, char *buf) {
    if (addr == nullptr || buf == nullptr) return;
    // The limit is the constant, not the caller's real buffer size, so buf must hold
    // IPV4_ADDR_STR_SIZE bytes.
    std::snprintf(buf, IPV4_ADDR_STR_SIZE, "%d.%d.%d.%d", addr[0], addr[1], addr[2], addr[3]);
}

void HBA_IPAdd2Str(const uint8_t *addr, char *out) {
    if (addr == nullptr || out == nullptr) return;
    char text[IPV4_ADDR_STR_SIZE] = {};
    IPv4addToStr(addr, text);
    // The whole zero-filled array is copied, not just the text, so out needs the full
    // IPV4_ADDR_STR_SIZE and the bytes after the text become zero.
    std::memcpy(out, text, sizeof text);
}

void IPaddToStr(const uint8_t *addr, char *buf, uint32_t type) {
    if (addr == nullptr || buf == nullptr) return;
    bool asIPv6 = false;
    if (type == IP_PROTO_V4) {
        asIPv6 = false;
    } else if (type == IP_PROTO_V6) {
        asIPv6 = true;
    } else {
        asIPv6 = anyNonZero(addr, 4, IP_ADDR_BYTES);
    }
    if (asIPv6) {
        // The two branches clear different lengths; a buffer of IPV4_ADDR_STR_SIZE is enough only
        // when the IPv4 branch is sure to be taken.
        std::memset(buf, 0, IP_ADDR_STR_SIZE);
        ipv6_addr_to_str(addr, 0, buf);
    } else {
        std::memset(buf, 0, IPV4_ADDR_STR_SIZE);
        IPv4addToStr(addr, buf);
    }
}

uint32_t IPv4addStrToUint(const char *text, uint8_t *out) {
    if (text == nullptr || out == nullptr) return NARL_STATUS_CORE_ERR_INV;
    char copy[kDottedTextMax + 1] = {};
    // strncpy adds no terminator when the text fills the limit; the zeroed extra byte of copy
    // supplies it. Characters past 255 are ignored.
    std::strncpy(copy, text, kDottedTextMax);

    size_t parts = 0;
    const char *begin = copy;
    for (;;) {
        const char *dot = std::strchr(begin, '.');
        const bool last = dot == nullptr;
        const char *end = last ? begin + std::strlen(begin) : dot;
        // The output holds 16 bytes: a longer dotted text is no address.
        if (parts >= kAllParts) return NARL_STATUS_CORE_ERR_IP_ADD_INV;
        unsigned value = 0;
        // The status depends on where the bad part stands: "1.2.x" fails in its last part and
        // gives NARL_STATUS_CORE_ERR_INV, while "1.x.3" gives NARL_STATUS_CORE_ERR_IP_ADD_INV. An
        // empty text counts as a bad last part.
        if (!readPart(begin, end, &value))
            return last ? NARL_STATUS_CORE_ERR_INV : NARL_STATUS_CORE_ERR_IP_ADD_INV;
        if (value > 255) return NARL_STATUS_CORE_ERR_IP_ADD_INV;
        // Bytes are stored while parsing, so a refused text can leave some behind: "10.20.x" has
        // already written 10 and 20. Callers that must not keep them clear the output themselves.
        out[parts++] = static_cast<uint8_t>(value);
        if (last) break;
        begin = dot + 1;
    }
    // Any other number of parts is refused, as in "1.2.3". After four parts the remaining bytes of
    // out are untouched, which is why callers wanting 16 defined bytes zero them first.
    return (parts == kIPv4Parts || parts == kAllParts) ? NARL_STATUS_SUCCESS
                                                       : NARL_STATUS_CORE_ERR_IP_ADD_INV;
}

uint32_t IPaddStrToUintWithProtType(const char *text, uint8_t *out16, uint32_t type,
                                    int32_t *proto) {
    if (proto != nullptr) *proto = -1;
    if (out16 == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // Clearing comes before the text check, so a null text still leaves an all-zero address.
    std::memset(out16, 0, IP_ADDR_BYTES);
    if (text == nullptr) return NARL_STATUS_CORE_ERR_INV;

    // Any type other than the two known ones tries dotted text first and falls through to IPv6
    // when that fails.
    if (type != IP_PROTO_V6) {
        const uint32_t status = IPv4addStrToUint(text, out16);
        if (status == NARL_STATUS_SUCCESS) {
            if (proto != nullptr) *proto = IP_PROTO_V4;
            return NARL_STATUS_SUCCESS;
        }
        std::memset(out16, 0, IP_ADDR_BYTES);  // nothing of a refused text is kept
        if (type == IP_PROTO_V4) return status;
    }

    // The error text is shared state of the IPv6 parser; emptying it first ensures that a message
    // found below belongs to this text.
    clear_ipv6_err_text();
    uint32_t reason = 0;
    if (is_ipv6_addr_str_valid(text, &reason, out16) == 1 && reason == IPV6_REASON_OK) {
        if (proto != nullptr) *proto = IP_PROTO_V6;
        return NARL_STATUS_SUCCESS;
    }
    // The parser was given out16 directly, so whatever it may have written is wiped before the
    // failure is returned.
    std::memset(out16, 0, IP_ADDR_BYTES);
    const char *message = get_ipv6_err_text();
    if (message != nullptr && message[0] != '\0') APP_TRACE(TRACE_ERROR, "%s\n", message);
    clear_ipv6_err_text();
    return NARL_STATUS_CORE_ERR_IP_ADD_INV;
}

uint32_t IPaddStrToUint(const char *text, uint8_t *out16, uint32_t type) {
    // This return comes before the call that clears out16, so here a null text leaves the output
    // as it was.
    if (text == nullptr) return NARL_STATUS_CORE_ERR_INV;
    int32_t proto = -1;
    return IPaddStrToUintWithProtType(text, out16, type, &proto);
}

int get_ip_addr_family(const char *text) {
    uint8_t scratch[IP_ADDR_BYTES] = {};
    if (text == nullptr) return -1;
    // The parsers need somewhere to write, and the bytes are thrown away. Dotted text is tried
    // first, in the same order as the untyped conversion, so both agree on the family.
    if (IPv4addStrToUint(text, scratch) == NARL_STATUS_SUCCESS) return 0;
    std::memset(scratch, 0, sizeof scratch);
    uint32_t reason = 0;
    const int valid = is_ipv6_addr_str_valid(text, &reason, scratch);
    // The probe prints nothing, so it leaves no reason behind either.
    clear_ipv6_err_text();
    return (valid == 1 && reason == IPV6_REASON_OK) ? 1 : -1;
}

void buildLLAddress(const INITFW *image, char *outText, uint8_t *outAddr) {
    if (image == nullptr) return;
    // Zeroing first supplies bytes 2 to 7, which lie between the fe80 prefix and the 8 interface
    // bytes.
    uint8_t address[IP_ADDR_BYTES] = {};
    address[0] = 0xfe;
    address[1] = 0x80;
    std::memcpy(address + 8, image->IPv6InterfaceID, sizeof image->IPv6InterfaceID);
    if (outAddr != nullptr) std::memcpy(outAddr, address, sizeof address);
    // Either output may be null, so a caller can ask for the bytes, the text or both; outText must
    // hold IP_ADDR_STR_SIZE bytes.
    if (outText != nullptr) {
        std::memset(outText, 0, IP_ADDR_STR_SIZE);
        ipv6_addr_to_str(address, 0, outText);
    }
}

void copyIPFromFW(const XRMGT_IP_ADDR &firmware, NARL_IP_ADDR &address) {
    address = NARL_IP_ADDR{};
    std::memcpy(address.address, firmware.IPAddress, sizeof address.address);
    // Every firmware type other than IPv6 is reported as IPv4.
    address.type = firmware.Type == XRMGT_IPV6_TYPE ? NARL_IP_TYPE_IPV6 : NARL_IP_TYPE_IPV4;
}

void copyIPToFW(const NARL_IP_ADDR &address, XRMGT_IP_ADDR &firmware) {
    // The whole record is reset, Reserved included, unlike hbafw::setAddressBytes, which keeps
    // Type and Reserved as read.
    firmware = XRMGT_IP_ADDR{};
    std::memcpy(firmware.IPAddress, address.address, sizeof firmware.IPAddress);
    firmware.Type = address.type == NARL_IP_TYPE_IPV6 ? XRMGT_IPV6_TYPE : XRMGT_IPV4_TYPE;
}
