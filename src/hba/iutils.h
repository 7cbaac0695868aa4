// Small utilities of the adapter layer: the semaphore stub, version texts,
// hexadecimal texts, yes/no and true/false texts and case-insensitive
// comparison. (The program folder is the OS layer's: os/program_files.h.)
//
// The text results live in static buffers that the next call of the same
// helper overwrites.
#ifndef NARL_HBA_IUTILS_H
#define NARL_HBA_IUTILS_H

#include <cstddef>
#include <cstdint>

// The trace line of a management-library call of port slot inst:
// "inst N <call> return code = 0x<rc>" at the entry level.
void iutils_trace_call(uint32_t inst, const char *call, uint32_t rc);

// Semaphores are not used on this platform: traces that and returns 0.
int iutils__kill_semafor();

struct hbaEntry_t;

// A dotted version text read as up to four numbers.
struct iutilsVersion_t {
    int major;
    int minor;
    int third;
    int fourth;
    int count;  // numbers read
};

// 1 when both are NULL, or both hold the same characters ignoring case.
int iutils_str_equal_nocase(const char *a, const char *b);
// The byte of the first two characters; *error = 100 when there are fewer
// than two or one is not a hexadecimal digit (the byte is then 0).
uint8_t iutils_hexpair_to_byte(const char *text, uint32_t *error);
// 0 when text has an even number of hexadecimal digits only and encodes at
// most 99 bytes (an empty text passes), else 100.
uint32_t iutils_is_hex_str(const char *text);
// Converts the hexadecimal text into out (size bytes, cleared first): 0, or
// 100 for no out or size 0, a text that fails iutils_is_hex_str, or more
// than size - 1 bytes. Writes no trace that shows the text or the bytes.
uint32_t iutils_hexstr_to_bin(const char *text, uint8_t *out, size_t size);
// "false" for 0, "true" otherwise.
const char *iutils_bool_to_str(uint32_t value);
// "No" for 0, "Yes" otherwise.
const char *iutils_yes_no_str(uint32_t value);
// Reads "a.b.c.d" into version: 0, or 1 for no record, no or empty text, no
// memory, a fifth number, or a negative number.
int iutils_getVersionFromVerString(iutilsVersion_t *version, const char *text);
// "%d.%02d.%02d" of the first three numbers when the text reads as a
// version, else the text itself (at most 63 characters); "" for NULL.
const char *iutils_format_str_x_yy_xxx(const char *text);
// The formatted firmware version (traced); "" for NULL.
const char *iutils_get_trimmed_fw_version(const char *text);
// The text unchanged when entry is given and the port is not of the K7Q
// family; otherwise the formatted version; "" for NULL text.
const char *iutils_get_trimmed_fw_version_v2(const char *text, const hbaEntry_t *entry);
// For a length below 128: a cleared 128-byte static buffer holding the bytes
// (so address bytes can pass where a value text is expected); for 128 or
// more the input itself.
const void *iutils_copy_to_static_buf(const void *bytes, size_t length);

#endif  // NARL_HBA_IUTILS_H
