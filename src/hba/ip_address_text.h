// Address texts of the adapter layer: dotted IPv4 and colon IPv6 text to the
// 16-byte form the adapter records use, and back.
//
// A 16-byte address holds an IPv4 address in bytes 0-3 (most significant
// byte first) with the other bytes zero, or an IPv6 address in all 16.
#ifndef NARL_HBA_IP_ADDRESS_TEXT_H
#define NARL_HBA_IP_ADDRESS_TEXT_H

#include <cstddef>
#include <cstdint>

#include "narl/narl.h"
#include "xrm/xrm.h"

// Bytes of an address.
constexpr size_t IP_ADDR_BYTES = 16;
// Room for dotted IPv4 text ("255.255.255.255" and the NUL).
constexpr size_t IPV4_ADDR_STR_SIZE = 16;
// Room for any address text written here (IPv6 text is at most 39
// characters).
constexpr size_t IP_ADDR_STR_SIZE = 40;

// Protocol selectors of the text parsers and of IPaddToStr.
enum : uint32_t {
    IP_PROTO_ANY = 0,  // IPv4 text first, then IPv6
    IP_PROTO_V4 = 4,
    IP_PROTO_V6 = 6,
};

// The parsers answer 0 (NARL_STATUS_SUCCESS), 100 (NARL_STATUS_CORE_ERR_INV)
// for no text or a last dotted part that is empty or no number, and 136
// (NARL_STATUS_CORE_ERR_IP_ADD_INV) for a text that is not an address of the
// asked kind.

// Dotted IPv4 text of bytes 0-3 into buf (at least IPV4_ADDR_STR_SIZE bytes).
void IPv4addToStr(const uint8_t *addr, char *buf);
// The same text copied into out (at least IPV4_ADDR_STR_SIZE bytes).
void HBA_IPAdd2Str(const uint8_t *addr, char *out);

// Address text of the 16 bytes into buf (at least IP_ADDR_STR_SIZE bytes):
// IP_PROTO_V4 dotted IPv4, IP_PROTO_V6 IPv6 text, any other type IPv6 text
// when any of bytes 4-15 is non-zero, else dotted IPv4. Nothing happens
// when either pointer is NULL.
void IPaddToStr(const uint8_t *addr, char *buf, uint32_t type);

// Parses dotted decimal text into out (16 bytes): each part must be one to
// three digits of at most 255 and becomes the next byte. 0 for exactly 4
// parts, or 16 parts (a whole 16-byte address); 136 for any other count, a
// part above 255 or a bad part before the last "."; 100 when the last part is
// empty or not digits. Bytes parsed before a failure stay written; nothing
// is ever written past the 16 bytes (a 17th part is refused with 136 before
// it is stored). At most 255 characters of text are looked at.
uint32_t IPv4addStrToUint(const char *text, uint8_t *out);

// Parses address text into out16 (cleared first) by type: IP_PROTO_V4 dotted
// text only, IP_PROTO_V6 IPv6 text only, IP_PROTO_ANY dotted text first and
// IPv6 text second. *proto becomes 4 or 6 for the family the text parsed as,
// -1 when it did not (out16 is then zero). A refused IPv6 text prints the validator's reason at
// the error level and gives 136; a refused IPv4-only text gives the dotted
// parser's code.
uint32_t IPaddStrToUintWithProtType(const char *text, uint8_t *out16, uint32_t type,
                                    int32_t *proto);
// The above without the family; 100 for a NULL text.
uint32_t IPaddStrToUint(const char *text, uint8_t *out16, uint32_t type);

// The family of an address text: 0 IPv4, 1 IPv6, -1 neither. Prints nothing.
int get_ip_addr_family(const char *text);

// The port's link-local address: fe80:: with the 8 bytes of the image's
// IPv6InterfaceID as bytes 8-15. Writes its IPv6 text into outText (at least
// IP_ADDR_STR_SIZE bytes) and the 16 bytes into outAddr, each when given.
void buildLLAddress(const INITFW *image, char *outText, uint8_t *outAddr);

// The exports' address record from the firmware's and back: the target is
// cleared whole, the 16 address bytes copied and the type mapped (firmware
// type word 1 <-> NARL_IP_TYPE_IPV6; any other value becomes IPv4).
void copyIPFromFW(const XRMGT_IP_ADDR &firmware, NARL_IP_ADDR &address);
void copyIPToFW(const NARL_IP_ADDR &address, XRMGT_IP_ADDR &firmware);

#endif  // NARL_HBA_IP_ADDRESS_TEXT_H
