// The digit rule of the hexadecimal parsers.
#include "core/hex_digit.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdlib>

namespace {

// Every character: its value as strtol reads a lone hexadecimal digit, -1
// for all that are not one.
TEST(HexDigit, AgreesWithTheStandardLibraryOnEveryCharacter) {
    for (int code = CHAR_MIN; code <= CHAR_MAX; ++code) {
        const char c = static_cast<char>(code);
        const char text[2] = {c, '\0'};
        const bool digit = std::isxdigit(static_cast<unsigned char>(c)) != 0;
        const int expected = digit ? static_cast<int>(std::strtol(text, nullptr, 16)) : -1;
        EXPECT_EQ(core::hexDigitValue(c), expected) << code;
    }
}

}  // namespace
