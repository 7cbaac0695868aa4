// Field readers and writers of the initialize-firmware image.
#include "hba/initfw_image.h"

#include <cstdio>
#include <cstring>

#include "core/fixed_field.h"
#include "core/ipv6_text.h"

namespace hbafw {

namespace {

// The state byte is the index, so the order is part of the contract: entry 5 has to stay "Valid"
// to agree with ADDR_STATE_VALID.
const char *const kAddressStateTexts[] = {
    "Unconfigured", "Invalid", "Acquiring", "Tentative", "Deprecated", "Valid", "Disabling",
};
const char *const kRouterStateTexts[] = {
    "No router", "Router configured", "Reserved", "Router advertised", "Router stale",
};
constexpr const char kUnknownState[] = "Unknown";

constexpr uint16_t kVlanPriorityMask = 0xE000;
constexpr uint16_t kVlanCanonicalBit = 0x1000;
constexpr uint16_t kVlanIdMask = 0x0FFF;

// Bit position of the lowest set bit of a non-zero mask.
unsigned lowestBit(uint16_t mask) {
    // The bound of 16 ends the search when no bit is set. For 0xE000 the loop stops at 13.
    unsigned shift = 0;
    while (shift < 16 && (mask & (1u << shift)) == 0) ++shift;
    return shift;
}

}  // namespace

int bitIsOn(uint16_t word, uint16_t mask, Sense sense) {
    // With a mask of several bits one set bit is enough here, so a ClearIsOn option reads as on
    // only when all of them are clear.
    const bool anySet = (word & mask) != 0;
    return (sense == Sense::SetIsOn ? anySet : !anySet) ? 1 : 0;
}

void setBit(uint16_t &word, uint16_t mask, bool on, Sense sense) {
    // For a ClearIsOn option the request is inverted first: turning FWO_MARKER on clears 0x0400,
    // turning it off sets it.
    const bool set = sense == Sense::SetIsOn ? on : !on;
    word = static_cast<uint16_t>(set ? (word | mask) : (word & ~mask));
}

uint16_t fieldValue(uint16_t word, uint16_t mask) {
    // A zero mask has no lowest bit; lowestBit would return 16, so the field reads as 0.
    if (mask == 0) return 0;
    return static_cast<uint16_t>((word & mask) >> lowestBit(mask));
}

void setFieldValue(uint16_t &word, uint16_t mask, uint16_t value) {
    if (mask == 0) return;
    // A value too wide for the field is cut, not refused: priority 9 shifted by 13 is 0x12000, and
    // the mask leaves 0x2000, which reads back as 1.
    const uint16_t shifted = static_cast<uint16_t>((value << lowestBit(mask)) & mask);
    word = static_cast<uint16_t>((word & ~mask) | shifted);
}

uint16_t vlanPriority(uint16_t tci) { return fieldValue(tci, kVlanPriorityMask); }

// The identifier starts at bit 0, so no shift is needed: 0x6064 gives identifier 100, and
// vlanPriority gives 3.
uint16_t vlanId(uint16_t tci) { return static_cast<uint16_t>(tci & kVlanIdMask); }

void setVlanPriority(uint16_t &tci, uint16_t priority) {
    setFieldValue(tci, kVlanPriorityMask, priority);
    // setFieldValue keeps every bit outside its mask, so bit 12 has to be cleared in a step of its
    // own.
    tci = static_cast<uint16_t>(tci & ~kVlanCanonicalBit);
}

void setVlanId(uint16_t &tci, uint16_t id) {
    setFieldValue(tci, kVlanIdMask, id);
    tci = static_cast<uint16_t>(tci & ~kVlanCanonicalBit);
}

// Reading and writing back is not neutral for other sizes: an MTU of 4000 reads as on, and writing
// on turns it into 9000.
int largeFramesOn(const INITFW &image) { return image.EthernetMTU != MTU_NORMAL ? 1 : 0; }

void setLargeFrames(INITFW &image, bool on) {
    image.EthernetMTU = on ? MTU_LARGE_FRAMES : MTU_NORMAL;
}

uint16_t k7qWindowSize(const INITFW &image) {
    return static_cast<uint16_t>(image.TCPMaxWinSizeK7Q & 0xFFFFu);
}

void setK7qWindowSize(INITFW &image, uint16_t size) {
    // The upper half is carried over from the image; size has 16 bits and cannot spill into it.
    image.TCPMaxWinSizeK7Q = (image.TCPMaxWinSizeK7Q & 0xFFFF0000u) | size;
}

int isIPv6(const XRMGT_IP_ADDR &address) { return address.Type == XRMGT_IPV6_TYPE ? 1 : 0; }

void addressText(const XRMGT_IP_ADDR &address, char *out, size_t outSize) {
    if (out == nullptr || outSize == 0) return;
    if (isIPv6(address)) {
        // The converter is given no length, so it writes into a local buffer of its full text size
        // and snprintf then cuts the result to outSize.
        char text[IPV6_ADDR_STR_SIZE] = {};
        ipv6_addr_to_str(address.IPAddress, 0, text);
        std::snprintf(out, outSize, "%s", text);
        return;
    }
    std::snprintf(out, outSize, "%u.%u.%u.%u", address.IPAddress[0], address.IPAddress[1],
                  address.IPAddress[2], address.IPAddress[3]);
}

void setAddressBytes(XRMGT_IP_ADDR &address, const uint8_t bytes[16]) {
    // The length comes from the record's field, so even an IPv4 caller must supply 16 readable
    // bytes.
    std::memcpy(address.IPAddress, bytes, sizeof address.IPAddress);
}

void setIPv6Address(XRMGT_IP_ADDR &address, const uint8_t bytes[16]) {
    setAddressBytes(address, bytes);
    address.Type = XRMGT_IPV6_TYPE;
}

void linkLocalAddress(const INITFW &image, uint8_t out[16]) {
    // Bytes 2 to 7 are not written again and stay zero between the prefix and the interface ID.
    std::memset(out, 0, 16);
    out[0] = 0xfe;
    out[1] = 0x80;
    std::memcpy(out + 8, image.IPv6InterfaceID, sizeof image.IPv6InterfaceID);
}

const char *addressStateText(uint8_t state) {
    constexpr size_t count = sizeof kAddressStateTexts / sizeof kAddressStateTexts[0];
    // The state is unsigned, so this one comparison covers every value outside the table.
    return state < count ? kAddressStateTexts[state] : kUnknownState;
}

const char *routerStateText(uint8_t state) {
    constexpr size_t count = sizeof kRouterStateTexts / sizeof kRouterStateTexts[0];
    return state < count ? kRouterStateTexts[state] : kUnknownState;
}

void aliasText(const INITFW &image, char *out, size_t outSize) {
    core::fixedFieldToText(out, outSize, image.Alias, sizeof image.Alias);
}

}  // namespace hbafw
