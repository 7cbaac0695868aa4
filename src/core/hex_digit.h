// Hexadecimal digits: the one digit-to-value rule that every hexadecimal
// parser of the system (entry of masks, bytes and flow labels, IPv6 groups,
// the dumps' binary texts) reads its digits by.
#ifndef NARL_CORE_HEX_DIGIT_H
#define NARL_CORE_HEX_DIGIT_H

namespace core {

// The value of a hexadecimal digit of either case: 0 to 15, or -1 for any
// other character.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

static_assert(hexDigitValue('7') == 7 && hexDigitValue('b') == 11 && hexDigitValue('F') == 15);
static_assert(hexDigitValue('g') == -1 && hexDigitValue('/') == -1 && hexDigitValue(':') == -1);

}  // namespace core

#endif  // NARL_CORE_HEX_DIGIT_H
