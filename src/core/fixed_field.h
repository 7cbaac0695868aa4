// Fixed-width text fields: the char arrays of the adapter records (and of
// the records handed to callers) that hold a text without necessarily
// holding its terminator. This is the one place that copies such a field
// into a NUL-terminated text, or a text into such a field, so that every
// reader and writer stops at the same bound.
#ifndef NARL_CORE_FIXED_FIELD_H
#define NARL_CORE_FIXED_FIELD_H

#include <cstddef>
#include <cstdint>

namespace core {

// Characters of the text in a field of fieldSize bytes: up to its first NUL,
// at most fieldSize; 0 for no field.
size_t fixedFieldLength(const char *field, size_t fieldSize);

// Field to text: copies the field's text, at most maxChars characters and
// never more than bufferSize - 1, into buffer and terminates it; the bytes
// after the terminator stay as they were. No field gives an empty text.
// Returns the characters copied; nothing is written when bufferSize is 0.
size_t fixedFieldToText(char *buffer, size_t bufferSize, const char *field, size_t fieldSize,
                        size_t maxChars = SIZE_MAX);

template <size_t W, size_t N>
size_t fixedFieldToText(char (&buffer)[W], const char (&field)[N], size_t maxChars = SIZE_MAX) {
    return fixedFieldToText(buffer, W, field, N, maxChars);
}

// Text to field: clears all fieldSize bytes of the field, then copies the
// text, read no further than maxChars characters, cut to fieldSize: a text
// that fills the field is left unterminated. No text leaves the field
// cleared. Returns the characters copied.
size_t textToFixedField(char *field, size_t fieldSize, const char *text, size_t maxChars);

// The text of a field as a value, for printing with "%s".
template <size_t N>
struct FixedFieldText {
    char text[N + 1];
};

template <size_t N>
FixedFieldText<N> fixedFieldText(const char (&field)[N]) {
    FixedFieldText<N> out{};
    fixedFieldToText(out.text, sizeof out.text, field, N);
    return out;
}

}  // namespace core

#endif  // NARL_CORE_FIXED_FIELD_H
