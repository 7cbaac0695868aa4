// Small shared services: allocation, growable arrays, answers, hex entry,
// MAC and time texts.
#ifndef NARL_CORE_CORE_UTILS_H
#define NARL_CORE_CORE_UTILS_H

#include <cstddef>
#include <cstdint>

// ---- Memory -----------------------------------------------------------------

// An ordinary allocation; a request of 0 bytes is refused with a warning and
// gives NULL. Free the result with free().
void *mevo_CoreMalloc(uint64_t size);
// mevo_CoreMalloc and zero-fill; NULL with an error trace on failure.
void *mevo_CoreZeroMalloc(uint64_t size);

// ---- Growable array of fixed-size elements, copied in and out by value -------

struct mevo_CoreArray_t {
    uint64_t count;        // elements stored
    uint64_t capacity;     // elements allocated
    uint64_t growStep;     // elements added per growth
    uint64_t elementSize;  // bytes per element
    void *data;            // capacity * elementSize bytes
};

// When memory for an array cannot be had, the process ends with exit code 1
// after a message on standard error.
void mevo_CoreArrayInit(mevo_CoreArray_t *array, uint64_t capacity, uint64_t growStep,
                        uint64_t elementSize);
// Copies the element in. When count + 1 reaches the capacity the array first
// grows by growStep, so one element of room always remains.
void mevo_CoreArrayAppend(mevo_CoreArray_t *array, const void *element);
// Enlarges the array to newCapacity elements (never shrinks); the added part
// is zero-filled.
void mevo_CoreArrayGrow(mevo_CoreArray_t *array, uint64_t newCapacity);
// Zero-fills out, then copies element index into it: 1, or 0 when index is
// not below the count.
int mevo_CoreArrayGet(const mevo_CoreArray_t *array, void *out, uint64_t index);
uint64_t mevo_CoreArrayCount(const mevo_CoreArray_t *array);
// Frees the elements and zeroes the header.
void mevo_CoreArrayFree(mevo_CoreArray_t *array);

// ---- Answers and text tests ---------------------------------------------------

// These three trim leading and trailing tabs, line feeds and blanks in place.
// 1 for "y" or "yes" in any case; NULL or empty gives 0.
int mevo_CoreIsYes(char *text);
// 1 for "n" or "no" in any case.
int mevo_CoreIsNo(char *text);
// 1 when the text is NULL or empty after trimming.
int mevo_CoreIsEmpty(char *text);

// 1 for exactly "true" / "false" in any case (no trimming).
int mevo_CoreIsTrue(const char *text);
int mevo_CoreIsFalse(const char *text);
// 1 when the text is non-empty and holds only the digits 0 to 9.
int mevo_CoreIsDecimal(const char *text);

// ---- Hexadecimal entry ----------------------------------------------------------
// The restricted form is "0x" and hexadecimal digits (either case); the
// character after the "0" is not examined. Parsers return 0
// (NARL_STATUS_SUCCESS), or 100 (NARL_STATUS_CORE_ERR_INV) with 0 in their
// output.

// 1 to 8 digits.
int mevo_CoreRestrictedHexToUint32(const char *text, uint32_t *out);
// 1 to 5 digits: a 20-bit IPv6 flow label stored as 3 bytes, most
// significant first.
int mevo_CoreHexToFlowLabel(const char *text, uint8_t out[3]);
// As many digits as the template text has after its first two characters:
// the value, right-aligned with leading zeros, is stored as
// (strlen(templateText) - 2) / 2 bytes, most significant first; out must hold
// that many. The template's digit count must be even and non-zero.
int mevo_CoreHexToBytes(const char *text, uint8_t *out, uint32_t unused,
                        const char *templateText);
// Up to 8 characters; each hexadecimal digit counts by its place, any other
// character as 0. A longer (or NULL) text sets *error to 1 and gives 0;
// *error is left alone otherwise.
uint32_t mevo_CoreHexToUint32(const char *text, uint32_t *error);
// One or two characters (a single one is the low digit); non-hexadecimal
// characters count as 0. A longer (or NULL) text sets *error to 1 and gives 0.
uint8_t mevo_CoreHexPairToByte(const char *text, uint32_t *error);

// ---- Other texts ------------------------------------------------------------------

// "XX-XX-XX-XX-XX-XX" in upper case, in a static buffer the next call reuses.
const char *mevo_CoreMacToStr(const uint8_t mac[6]);
// The n bytes as two-digit lower-case hexadecimal numbers separated by ","
// (in order, or from last to first); n below 1 gives an empty text. out must
// hold 3 * n bytes. Both return out.
char *mevo_CoreBytesToHex(const uint8_t *bytes, int n, char *out);
char *mevo_CoreBytesToHexRev(const uint8_t *bytes, int n, char *out);

struct mevo_CoreTime_t {
    uint64_t seconds;
    uint64_t milliseconds;
};

struct mevo_CoreSplitTime_t {
    uint64_t seconds;       // 0-59
    uint64_t milliseconds;  // 0-999
    uint64_t days;
    uint64_t hours;         // 0-23
    uint32_t minutes;       // 0-59
};

// The sum, milliseconds below 1000. The result lives in a static record that
// the next call overwrites.
const mevo_CoreTime_t *mevo_CoreTimeAdd(const mevo_CoreTime_t *a, const mevo_CoreTime_t *b);
// Days, hours, minutes, seconds and milliseconds; static record as above.
const mevo_CoreSplitTime_t *mevo_CoreTimeSplit(const mevo_CoreTime_t *t);

// Room needed by mevo_CoreSecondsToText for any duration.
constexpr size_t MEVO_CORE_SECONDS_TEXT_SIZE = 96;
// "1 day 2 hours 3 minutes 4 seconds": the non-zero parts among days, hours
// and minutes, then the seconds when non-zero and a larger part was written.
// A duration below one minute gives an empty text. out must hold
// MEVO_CORE_SECONDS_TEXT_SIZE bytes.
void mevo_CoreSecondsToText(uint64_t seconds, char *out);

// The current local time as "%a %b %d, %Y %I:%M:%S %p", cut to size - 1
// characters.
void mevo_CoreGetDateText(char *out, size_t size);

// The current directory in a static buffer of 261 bytes. When it cannot be
// read (deleted, or longer than 260 characters) the text is empty: callers
// must treat an empty text as a failure and never use it as a path.
const char *mevo_CoreGetCurrentDir();

// The text after the last '/' or '\'; the whole text when there is none;
// a static empty text for NULL or an empty path.
const char *mevo_CoreBaseName(const char *path);

// ---- Adapter records ------------------------------------------------------------

struct INITFW;
struct XRMGT_ACB;

// 1 for the three PCI device IDs (model numbers) of the K7Q chip family.
int mevo_CoreIsK7QDeviceId(uint32_t deviceId);
// Fills the ACB's network and session fields from the image (the three
// routable IPv6 addresses get the IPv6 type); the ACB's other bytes stay as
// the caller prepared them. Returns 0.
int mevo_CoreCopyIfwRecord(const INITFW *image, XRMGT_ACB *acb);

#endif  // NARL_CORE_CORE_UTILS_H
