/*
 * Converts IPv6 addresses between text and 16 bytes in network order. Text normally enters through
 * is_ipv6_addr_str_valid, which checks characters, token counts and separator patterns, then lets
 * tokenize_ipv6_addr_str fill the bytes, and finally checks where the dots stand. The tokenizer
 * relies on those checks for much of the syntax and tests only group count and piece values
 * itself. ipv6_addr_to_str goes the other way. Failures leave their message in one shared buffer
 * that success does not clear, so read it straight after a failure.
 */
#include "core/ipv6_text.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/hex_digit.h"
#include "core/trace.h"

namespace {

char ipv6ErrText[IPV6_ERR_TEXT_SIZE] = {};

constexpr std::string_view kSeparators = ":./";
constexpr size_t kGroupCount = IPV6_ADDR_BYTES / 2;
// Offset of the dotted quad in a mixed-notation address (groups 6 and 7).
constexpr size_t kQuadOffset = 12;
constexpr size_t kQuadOctets = 4;
// Eight groups and a prefix length make nine, because the validator counts the number after '/' as
// a token too.
constexpr long kMaxTokens = 9;
constexpr int kMaxGroupDigits = 4;

void set_ipv6_err_text(const char *format, ...) NARL_PRINTF(1, 2);

void set_ipv6_err_text(const char *format, ...) {
    // The old message is wiped before the new one is formatted, so no argument may point into this
    // buffer. vsnprintf cuts a long message and still terminates it.
    std::memset(ipv6ErrText, 0, sizeof ipv6ErrText);
    va_list args;
    va_start(args, format);
    std::vsnprintf(ipv6ErrText, sizeof ipv6ErrText, format, args);
    va_end(args);
}

using core::hexDigitValue;

// Non-overlapping occurrences of piece in text, scanning left to right.
long count_substr(std::string_view text, std::string_view piece) {
    // An empty piece is found at every position and would never move the search forward, so the
    // loop below would not end.
    if (piece.empty()) {
        return 0;
    }
    long count = 0;
    // The search resumes behind the whole match, so ":::" counts as one "::". That is why the
    // validator looks for ":::" separately.
    for (size_t at = text.find(piece); at != std::string_view::npos;
         at = text.find(piece, at + piece.size())) {
        ++count;
    }
    return count;
}

bool contains(std::string_view text, std::string_view piece) {
    return text.find(piece) != std::string_view::npos;
}

// The part of text before the first separator (all of it when there is
// none), or with after set the part behind it (empty when there is none).
std::string_view split_at_substr(std::string_view text, std::string_view separator, bool after) {
    // The first match decides: "1::2::3" splits into "1" and "2::3". The result is a view into
    // text, which must outlive it.
    size_t at = text.find(separator);
    if (!after) {
        return at == std::string_view::npos ? text : text.substr(0, at);
    }
    return at == std::string_view::npos ? std::string_view{} : text.substr(at + separator.size());
}

// The text after the last separator; empty when there is none.
std::string_view get_text_after_last(std::string_view text, std::string_view separator) {
    size_t at = text.rfind(separator);
    return at == std::string_view::npos ? std::string_view{} : text.substr(at + separator.size());
}

// The non-empty pieces of text between any of the delimiter characters.
std::vector<std::string_view> splitTokens(std::string_view text, std::string_view delimiters) {
    // The tokens are views into text, not copies, so they are valid only while the text is, and
    // they carry no terminator.
    std::vector<std::string_view> tokens;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(delimiters, start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        // Leading, trailing and adjacent delimiters enclose nothing and yield no token, so
        // "fe80::1" gives two.
        if (end > start) {
            tokens.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return tokens;
}

long countTokens(std::string_view text, std::string_view delimiters) {
    long count = 0;
    bool inToken = false;
    for (char c : text) {
        bool isDelimiter = delimiters.find(c) != std::string_view::npos;
        // Counts the places where a token begins, which gives the number of pieces splitTokens
        // would return without building them. "fe80::1/64" with all three separators gives 3.
        if (!isDelimiter && !inToken) {
            ++count;
        }
        inToken = !isDelimiter;
    }
    return count;
}

// One group of 1 to 4 hexadecimal digits: 0, or 1 with a message.
uint32_t hex_str_to_group(std::string_view piece, uint16_t *group) {
    // Checked before any digit is read: four digits of 4 bits each are the most that 16 bits can
    // hold.
    if (piece.size() > kMaxGroupDigits) {
        set_ipv6_err_text("Token \"%.*s\" contains too many chars %ld > 4",
                          static_cast<int>(piece.size()), piece.data(),
                          static_cast<long>(piece.size()));
        return 1;
    }
    uint16_t value = 0;
    for (char c : piece) {
        int digit = hexDigitValue(c);
        if (digit < 0) {
            // Only reachable when the text did not go through the validator.
            set_ipv6_err_text("Unexpected char %c 0x%02x in hex string of IPv6 address",
                              static_cast<unsigned char>(c), static_cast<unsigned char>(c));
            return 1;
        }
        // Each digit moves the earlier ones up by 4 bits: "2a0" passes through 0x2 and 0x2a to
        // 0x2a0.
        value = static_cast<uint16_t>((value << 4) | digit);
    }
    *group = value;
    return 0;
}

// One decimal octet: 0; 1 for a character that is not a digit, 2 for a
// value above 255, each with a message.
uint32_t dec_str_to_octet(std::string_view piece, uint8_t *octet) {
    long long value = 0;
    for (char c : piece) {
        // The validator admits the letters a to f anywhere, so a quad such as the one in
        // "::1.2.3.a" is only turned down here.
        if (c < '0' || c > '9') {
            set_ipv6_err_text("Unexpected char %c 0x%02x in decima string of IPv6 address",
                              static_cast<unsigned char>(c), static_cast<unsigned char>(c));
            return 1;
        }
        // Saturates so that a long run of digits cannot overflow.
        value = value * 10 + (c - '0');
        if (value > INT_MAX) {
            value = INT_MAX;
        }
    }
    // The cap in the loop keeps the value within int, so the cast for the message is exact.
    // Leading zeros do no harm: "007" gives 7.
    if (value > 255) {
        set_ipv6_err_text("Unexpected valule %d of IPv4 address. Expecting 0-255",
                          static_cast<int>(value));
        return 2;
    }
    *octet = static_cast<uint8_t>(value);
    return 0;
}

// Reads pieces into the address: the first groupCount pieces are groups
// placed from firstGroup on, any remaining four are the octets of the dotted
// quad. 0, or the failing piece's code plus 100 with the message replaced.
uint32_t fillPieces(uint8_t *address, const std::vector<std::string_view> &pieces,
                    size_t groupCount, size_t firstGroup, bool inHead) {
    // The caller must ensure that firstGroup + groupCount is at most 8 and that no more than four
    // pieces follow the groups, as nothing here checks the write position. Pieces ahead of a
    // failing one are already stored, so the address is only partly filled after an error.
    for (size_t i = 0; i < pieces.size(); ++i) {
        uint32_t code = 0;
        if (i < groupCount) {
            uint16_t group = 0;
            code = hex_str_to_group(pieces[i], &group);
            if (code == 0) {
                size_t at = 2 * (firstGroup + i);
                address[at] = static_cast<uint8_t>(group >> 8);
                address[at + 1] = static_cast<uint8_t>(group & 0xFF);
            }
        } else {
            // The first octet goes to byte 12 and the fourth to byte 15.
            code = dec_str_to_octet(pieces[i], &address[kQuadOffset + (i - groupCount)]);
        }
        if (code != 0) {
            const int length = static_cast<int>(pieces[i].size());
            if (inHead) {
                set_ipv6_err_text("Suspected token \"%.*s\" for IPv6 address string; Maybe "
                                  "problem with mixed notation",
                                  length, pieces[i].data());
            } else {
                set_ipv6_err_text("Suspected token \"%.*s\" for IPv6 address string", length,
                                  pieces[i].data());
            }
            // Gives 101 for an overlong piece or a bad character, and 102 for an octet above 255.
            return code + 100;
        }
    }
    return 0;
}

}  // namespace

const char *get_ipv6_err_text() { return ipv6ErrText; }

void clear_ipv6_err_text() { std::memset(ipv6ErrText, 0, sizeof ipv6ErrText); }

// The error flag separates the two ways to get 0: it is 1 for a missing or empty text, and 0 when
// the text consists of delimiters only.
long get_tokens_cnt(const char *text, const char *delimiters, uint32_t *error) {
    uint32_t ignored = 0;
    if (error == nullptr) {
        error = &ignored;
    }
    *error = 0;
    if (text == nullptr || text[0] == '\0') {
        *error = 1;
        return 0;
    }
    return countTokens(text, delimiters != nullptr ? delimiters : "");
}

uint32_t tokenize_ipv6_addr_str(uint8_t *address, const char *text, uint32_t *error) {
    uint32_t ignored = 0;
    uint8_t scratch[IPV6_ADDR_BYTES];
    if (error == nullptr) {
        error = &ignored;
    }
    if (address == nullptr) {
        address = scratch;
    }
    *error = 0;
    // The bytes covered by "::" are never written later, so this clearing is what expands the gap
    // into zeros.
    std::memset(address, 0, IPV6_ADDR_BYTES);
    if (text == nullptr || text[0] == '\0') {
        return 0;
    }

    // The prefix length after '/' is not read.
    const std::string_view addressPart = split_at_substr(text, "/", false);
    // A last group of four dotted pieces is an IPv4 quad that fills groups 6 and 7.
    const bool mixed = countTokens(get_text_after_last(addressPart, ":"), ".") == 4;
    const bool hasGap = contains(addressPart, "::");
    const auto headPieces = splitTokens(split_at_substr(addressPart, "::", false), kSeparators);
    const auto tailPieces = splitTokens(split_at_substr(addressPart, "::", true), kSeparators);

    // The quad ends the address part: it closes the tail when there is a
    // "::", else the head.
    const size_t headQuad = mixed && !hasGap ? kQuadOctets : 0;
    const size_t tailQuad = mixed && hasGap ? kQuadOctets : 0;
    // Cannot wrap: a quad is four tokens behind the last colon, and those tokens are among the
    // pieces of the side it is subtracted from.
    const size_t headGroups = headPieces.size() - headQuad;
    const size_t tailGroups = tailPieces.size() - tailQuad;
    const size_t groups = headGroups + tailGroups + (mixed ? 2 : 0);
    // This limit keeps all writes inside the 16 bytes and the subtraction for tailFirst from
    // wrapping.
    if (groups > kGroupCount) {
        set_ipv6_err_text("Suspected number of groups %ld for IPv6 address string; Expecting at "
                          "most 8",
                          static_cast<long>(groups));
        *error = IPV6_REASON_GROUP_COUNT;
        return *error;
    }

    *error = fillPieces(address, headPieces, headGroups, 0, true);
    if (*error == 0) {
        const size_t tailFirst = kGroupCount - tailGroups - (tailQuad != 0 ? 2 : 0);
        *error = fillPieces(address, tailPieces, tailGroups, tailFirst, false);
    }
    return *error;
}

int is_dots_location_valid(const char *pattern) {
    if (pattern == nullptr) {
        return 0;
    }
    const std::string_view addressPart = split_at_substr(pattern, "/", false);
    // Also keeps the subtraction below from wrapping.
    if (addressPart.size() < 3) {
        return 0;
    }
    const size_t lastThree = addressPart.size() - 3;
    if (contains(addressPart.substr(0, lastThree), ".")) {
        return 0;
    }
    return addressPart.substr(lastThree) == "..." ? 1 : 0;
}

// Runs the cheap checks on the whole text first, since the later steps build on them. Use the
// address only when the result is 1, because a late rejection can leave parsed bytes in it.
int is_ipv6_addr_str_valid(const char *text, uint32_t *reason, uint8_t *address) {
    uint32_t ignored = 0;
    uint8_t scratch[IPV6_ADDR_BYTES];
    if (reason == nullptr) {
        reason = &ignored;
    }
    if (address == nullptr) {
        address = scratch;
    }
    *reason = IPV6_REASON_OK;
    std::memset(address, 0, IPV6_ADDR_BYTES);

    auto reject = [reason](uint32_t code) {
        *reason = code;
        return 0;
    };

    if (text == nullptr || text[0] == '\0') {
        set_ipv6_err_text("String NULL of IPv6 address string");
        return reject(IPV6_REASON_LENGTH);
    }
    const size_t length = std::strlen(text);
    // This limit also bounds the pattern buffer below, which takes at most one entry per character
    // and still has room for its terminator.
    if (length > IPV6_ADDR_TEXT_MAX) {
        set_ipv6_err_text("String of IPv6 address string is too long (%ld>%ld",
                          static_cast<long>(length), static_cast<long>(IPV6_ADDR_TEXT_MAX));
        return reject(IPV6_REASON_LENGTH);
    }
    const std::string_view view(text, length);

    char pattern[IPV6_ADDR_TEXT_MAX + 1] = {};
    size_t patternLength = 0;
    long dots = 0;
    // Drops the digits and keeps the separators in order, so "fe80::1/64" leaves "::/" in the
    // pattern.
    for (char c : view) {
        if (hexDigitValue(c) >= 0) {
            continue;
        }
        if (kSeparators.find(c) == std::string_view::npos) {
            const unsigned char byte = static_cast<unsigned char>(c);
            set_ipv6_err_text("Unexpected char %c (0x%02x) as part of IPv6 address string", byte,
                              byte);
            return reject(IPV6_REASON_CHAR);
        }
        pattern[patternLength++] = c;
        if (c == '.') {
            ++dots;
        }
    }

    uint32_t countError = 0;
    const long tokens = get_tokens_cnt(text, ":./", &countError);
    if (tokens > kMaxTokens) {
        set_ipv6_err_text("Suspected number %ld of tokens of IPv6 address string; expecting 0-9",
                          tokens);
        return reject(IPV6_REASON_TOO_MANY_TOKENS);
    }
    const bool hasGap = contains(view, "::");
    if (tokens == 0) {
        // Separators only: the unspecified address when a "::" is among them.
        if (hasGap) {
            // The address was cleared on entry, so there is nothing left to parse.
            return 1;
        }
        set_ipv6_err_text("Suspected number %ld of tokens of IPv6 address string; expecting 1-9",
                          tokens);
        return reject(IPV6_REASON_NO_TOKENS);
    }
    // Turns down a bare IPv4 address or a single number, which has tokens but no colon.
    if (!contains(view, ":")) {
        set_ipv6_err_text("Unable to find : in IPv6 address string");
        return reject(IPV6_REASON_GROUP_COUNT);
    }
    const long slashes = count_substr(view, "/");
    if (count_substr(view, "::") > 1 || slashes > 1 || contains(view, "..") ||
        contains(view, ":::") || contains(view, ":.") || contains(view, ".:")) {
        set_ipv6_err_text(
            "Suspected IPv6 address string; Unexpected pattern of tokenizing characters");
        return reject(IPV6_REASON_PATTERN);
    }
    // Without a "::" nothing can fill up missing groups, so the count must be exact; a prefix
    // length raises it from 8 to 9. With a "::" the tokenizer checks the upper limit instead.
    if (!hasGap && slashes == 0 && tokens != 8) {
        set_ipv6_err_text("Suspected number of tokens %ld for IPv6 address string; Expecting 8",
                          tokens);
        return reject(IPV6_REASON_GROUP_COUNT);
    }
    if (!hasGap && slashes == 1 && tokens != 9) {
        set_ipv6_err_text("Suspected number of tokens %ld for IPv6 address string; Expecting 9",
                          tokens);
        return reject(IPV6_REASON_GROUP_COUNT);
    }
    if (dots != 0 && dots != 3) {
        set_ipv6_err_text("Suspected number of dots %ld IPv6 address string; Expecting 0 or 3",
                          dots);
        return reject(IPV6_REASON_DOT_COUNT);
    }
    uint32_t tokenizeError = 0;
    // The tokenizer has already written its message, so only its code is passed on as the reason.
    if (tokenize_ipv6_addr_str(address, text, &tokenizeError) != 0) {
        return reject(tokenizeError);
    }
    if (dots == 3 && is_dots_location_valid(pattern) == 0) {
        set_ipv6_err_text("Suspected location of dots for IPv6 address string");
        return reject(IPV6_REASON_DOT_LOCATION);
    }
    return 1;
}

int ipv6_addr_to_str(const uint8_t *address, int fullGroups, char *out) {
    if (address == nullptr || out == nullptr) {
        return 0;
    }
    auto group = [address](size_t g) { return (address[2 * g] << 8) | address[2 * g + 1]; };

    // The longest run of zero groups; the first of equal runs wins.
    size_t runStart = kGroupCount;
    // Stays 0 when no group is zero; the tests on it below then suppress the "::".
    size_t runLength = 0;
    for (size_t g = 0; g < kGroupCount;) {
        if (group(g) != 0) {
            ++g;
            continue;
        }
        size_t end = g;
        while (end < kGroupCount && group(end) == 0) {
            ++end;
        }
        if (end - g > runLength) {
            runStart = g;
            runLength = end - g;
        }
        g = end;
    }

    char text[IPV6_ADDR_STR_SIZE] = {};
    // Eight four-digit groups and seven separators fit, so nothing is cut.
    size_t used = 0;
    for (size_t g = 0; g < kGroupCount; ++g) {
        // A single zero group is shortened as well, and so are runs when full groups are asked
        // for.
        if (runLength != 0 && g == runStart) {
            std::memcpy(text + used, "::", 2);
            used += 2;
            // Skips all but one group of the run; the loop's own increment skips that last one.
            g += runLength - 1;
            continue;
        }
        const unsigned high = address[2 * g];
        const unsigned low = address[2 * g + 1];
        int written = 0;
        if (fullGroups != 0) {
            written = std::snprintf(text + used, sizeof text - used, "%02x%02x", high, low);
        } else if (high != 0) {
            // The low byte needs its leading zero once a high byte is shown: bytes 0a 05 give
            // "a05", or "0a05" with full groups. With a zero high byte, 00 05 gives just "5".
            written = std::snprintf(text + used, sizeof text - used, "%x%02x", high, low);
        } else {
            written = std::snprintf(text + used, sizeof text - used, "%x", low);
        }
        used += static_cast<size_t>(written);
        // The "::" brings its own colons, so the group before it adds none: fe80, "::" and 1 join
        // to "fe80::1".
        const bool beforeRun = runLength != 0 && g + 1 == runStart;
        if (g + 1 < kGroupCount && !beforeRun) {
            text[used++] = ':';
        }
    }
    text[used] = '\0';
    // Copies only the text and its terminator, and only after the last read of the address, so the
    // rest of out stays as it was.
    std::memcpy(out, text, used + 1);
    return 0;
}
