// IPv6 address text: the validator that checks a typed address and fills its
// 16 bytes, the formatter that writes 16 bytes as colon text, and the shared
// buffer that explains the last rejection.
//
// Accepted texts are hexadecimal groups separated by ':', at most one "::"
// for a run of zero groups, an optional dotted IPv4 quad as the last group,
// and an optional prefix length after one '/' (not read), within the token
// limits below.
#ifndef NARL_CORE_IPV6_TEXT_H
#define NARL_CORE_IPV6_TEXT_H

#include <cstddef>
#include <cstdint>

// Size of the message buffer (255 characters and the NUL).
constexpr size_t IPV6_ERR_TEXT_SIZE = 256;
// Longest text the validator looks at.
constexpr size_t IPV6_ADDR_TEXT_MAX = 127;
// Room that ipv6_addr_to_str needs: eight four-digit groups, seven ':' and the NUL.
constexpr size_t IPV6_ADDR_STR_SIZE = 40;
constexpr size_t IPV6_ADDR_BYTES = 16;

// Reason codes of is_ipv6_addr_str_valid.
enum : uint32_t {
    IPV6_REASON_OK = 0,
    IPV6_REASON_LENGTH = 1,           // NULL, empty or longer than 127
    IPV6_REASON_CHAR = 2,             // a character that no address text holds
    IPV6_REASON_TOO_MANY_TOKENS = 4,  // more than 9 tokens
    IPV6_REASON_NO_TOKENS = 5,        // only separators, and no "::"
    IPV6_REASON_PATTERN = 6,          // repeated "::" or '/', or "..", ":::", ":.", ".:"
    IPV6_REASON_DOT_COUNT = 7,        // neither 0 nor 3 dots
    IPV6_REASON_DOT_LOCATION = 8,     // the dots are not the last separators of the address
    IPV6_REASON_GROUP_COUNT = 15,     // no ':', a wrong token count, or more than 8 groups
    IPV6_REASON_BAD_TOKEN = 101,      // a group or octet that does not read
    IPV6_REASON_OCTET_RANGE = 102,    // an octet above 255
};

// Checks text and, when it is a valid address, fills address (16 bytes,
// eight groups high byte first): 1 with *reason 0. Otherwise 0 with *reason
// set and the explanation in the message buffer; address is then zero or
// partly filled. Never writes beyond the 16 bytes. The message buffer is not
// cleared first: a caller that prints it clears it before the call.
int is_ipv6_addr_str_valid(const char *text, uint32_t *reason, uint8_t *address);

// The message buffer: the explanation of the last rejection, or empty.
const char *get_ipv6_err_text();
void clear_ipv6_err_text();

// Writes address as colon text into out (at least IPV6_ADDR_STR_SIZE bytes).
// The longest run of zero groups (the first of equal runs, a single zero
// group included) is written as "::". fullGroups non-zero writes every other
// group with four digits, else without leading zeros; lower-case letters.
// Returns 0; NULL arguments write nothing.
int ipv6_addr_to_str(const uint8_t *address, int fullGroups, char *out);

// Number of non-empty pieces of text between any of the delimiter
// characters. *error is 0, or 1 for a NULL or empty text (which gives 0).
long get_tokens_cnt(const char *text, const char *delimiters, uint32_t *error);

// Fills address from a text that passed the validator's checks: clears the
// 16 bytes, then places the groups before "::" from group 0 and those after
// it so that the last is group 7 (a dotted quad supplies groups 6 and 7).
// Returns *error: 0; 15 when the groups add up to more than eight (nothing is
// written then); 101 or 102 for a group or octet that does not read, with
// the message in the message buffer. An empty text gives zero and no error.
uint32_t tokenize_ipv6_addr_str(uint8_t *address, const char *text, uint32_t *error);

// pattern: the separators (':', '.', '/') of an address text in their order.
// 1 when the part before '/' has at least three separators, its last three
// are the only dots in it; else 0.
int is_dots_location_valid(const char *pattern);

#endif  // NARL_CORE_IPV6_TEXT_H
