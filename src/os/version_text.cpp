// Dotted decimal version texts: the reader.
#include "os/version_text.h"

#include <cstdlib>

// Walks the text field by field, storing each number before looking for the dot, so "7.10" gives
// count 2 and "7." gives count 1.
OSSVersionFields_t OSSReadVersionText(const char *text) {
    OSSVersionFields_t version{};
    if (text == nullptr) return version;
    const char *p = text;
    for (int i = 0; i < OSS_VERSION_FIELD_COUNT; ++i) {
        char *end = nullptr;
        const long value = std::strtol(p, &end, 10);
        if (end == p) break;
        version.field[i] = value;
        version.count = i + 1;
        if (*end != '.') break;
        p = end + 1;
    }
    return version;
}
