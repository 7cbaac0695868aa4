// Fixed-width text fields: the bounded copies in both directions.
#include "core/fixed_field.h"

#include <algorithm>
#include <cstring>

namespace core {

size_t fixedFieldLength(const char *field, size_t fieldSize) {
    return field != nullptr ? strnlen(field, fieldSize) : 0;
}

size_t fixedFieldToText(char *buffer, size_t bufferSize, const char *field, size_t fieldSize,
                        size_t maxChars) {
    if (buffer == nullptr || bufferSize == 0) return 0;
    // The inner minimum limits the scan itself, so no byte beyond the field is read. The early
    // return keeps bufferSize - 1 from wrapping. A 4-byte buffer receives "ABC" from a field
    // holding "ABCDEF".
    const size_t length =
        std::min(fixedFieldLength(field, std::min(fieldSize, maxChars)), bufferSize - 1);
    if (length > 0) std::memcpy(buffer, field, length);
    buffer[length] = '\0';
    return length;
}

size_t textToFixedField(char *field, size_t fieldSize, const char *text, size_t maxChars) {
    if (field == nullptr || fieldSize == 0) return 0;
    std::memset(field, 0, fieldSize);
    const size_t length = std::min(fixedFieldLength(text, maxChars), fieldSize);
    // A null text has length 0, and this test keeps the null pointer away from memcpy.
    if (length > 0) std::memcpy(field, text, length);
    return length;
}

}  // namespace core
