// Dotted decimal version texts ("a.b.c.d") of firmware, drivers and boot
// code. This is the one reader of such texts: the firmware gates of this
// layer and the version checks of the port model above it compare what it
// reads, each converting the fields to its own integers.
#ifndef NARL_OS_VERSION_TEXT_H
#define NARL_OS_VERSION_TEXT_H

// Fields a version text has at most.
constexpr int OSS_VERSION_FIELD_COUNT = 4;

// The fields of a version text, most significant first.
struct OSSVersionFields_t {
    long field[OSS_VERSION_FIELD_COUNT];  // 0 where the text has no field
    int count;                            // fields read
};

// Reads up to four fields separated by '.'. Each field is read as strtol
// reads a decimal number (leading white space and a sign allowed, saturated
// at the range of long); reading stops at the first field without digits
// and after any field that is not followed by '.'. NULL reads as a text
// without fields.
OSSVersionFields_t OSSReadVersionText(const char *text);

#endif  // NARL_OS_VERSION_TEXT_H
