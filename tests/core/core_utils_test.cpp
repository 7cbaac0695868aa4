/*
 * Checks the core helpers by calling them with fixed inputs, mostly from tables, and comparing
 * result, output argument and message. Tests that look at messages, and the hex tests beside them,
 * use a fixture that sends trace output to a buffer, while the rest call the helpers directly. A
 * recurring point is what a failure leaves behind, so outputs are filled with a marker before the
 * call. The time zone, the fixed clock and the current folder belong to the whole process, so the
 * tests that change them put them back themselves.
 */
#include "core/core_utils.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config_file.h"
#include "core/trace.h"
#include "os/os_test_hooks.h"

namespace {

// Default configuration, console output captured.
class CoreUtilsTest : public ::testing::Test {
protected:
    // The buffer is zeroed before it is attached, because attaching does not clear it and
    // captured() reads up to the first NUL.
    void SetUp() override {
        cfg_set_defaults();
        appTraceInit();
        std::memset(buffer_, 0, sizeof(buffer_));
        appTraceSetOutputBuffer(buffer_, sizeof(buffer_));
    }
    // The buffer is part of the fixture and is destroyed with it, so tracing must let go of it
    // first.
    void TearDown() override { appTraceSetOutputBuffer(nullptr, 0); }
    std::string captured() const { return buffer_; }

    char buffer_[4096];
};

// ---- memory ----

TEST_F(CoreUtilsTest, ZeroByteRequestsAreRefused) {
    EXPECT_EQ(mevo_CoreMalloc(0), nullptr);
    EXPECT_EQ(captured(), "Warning: mevo_CoreMalloc: Attempted to allocate ZERO bytes - returning NULL...");

    // Attaching again restarts at the first byte, so the next text overwrites the old one instead
    // of following it.
    appTraceSetOutputBuffer(buffer_, sizeof(buffer_));
    // The zeroing variant allocates through mevo_CoreMalloc, so a refusal leaves two messages: the
    // inner warning, which has no line feed, and then its own error.
    EXPECT_EQ(mevo_CoreZeroMalloc(0), nullptr);
    EXPECT_EQ(captured(),
              "Warning: mevo_CoreMalloc: Attempted to allocate ZERO bytes - returning NULL..."
              "Error: \nUnable to allocate memory for size ret=0x0\n");
}

TEST_F(CoreUtilsTest, ZeroMallocFillsWithZeros) {
    auto *bytes = static_cast<unsigned char *>(mevo_CoreZeroMalloc(257));
    ASSERT_NE(bytes, nullptr);
    for (size_t i = 0; i < 257; ++i) ASSERT_EQ(bytes[i], 0) << i;
    // The caller owns the block and releases it with the ordinary free().
    std::free(bytes);
    EXPECT_EQ(captured(), "");
}

// ---- growable array ----

struct Pair {
    uint64_t key;
    uint32_t value;
};

TEST(CoreArray, GrowsBeforeTheLastFreeSlotIsUsed) {
    mevo_CoreArray_t array;
    // Starts with 2 slots and grows by 3. The first append leaves one slot free; the second would
    // use it, so the array first grows to 5.
    mevo_CoreArrayInit(&array, 2, 3, sizeof(Pair));
    EXPECT_EQ(array.capacity, 2u);
    Pair p{1, 10};
    mevo_CoreArrayAppend(&array, &p);
    EXPECT_EQ(array.capacity, 2u);
    p = {2, 20};
    mevo_CoreArrayAppend(&array, &p);
    EXPECT_EQ(array.capacity, 5u);
    EXPECT_EQ(mevo_CoreArrayCount(&array), 2u);

    // Elements are copies: changing the source afterwards changes nothing.
    p = {99, 99};
    Pair out{};
    // Get copies the element out and returns 1; the caller never holds a pointer into storage that
    // a later append may move.
    ASSERT_EQ(mevo_CoreArrayGet(&array, &out, 0), 1);
    EXPECT_EQ(out.key, 1u);
    EXPECT_EQ(out.value, 10u);
    ASSERT_EQ(mevo_CoreArrayGet(&array, &out, 1), 1);
    EXPECT_EQ(out.key, 2u);

    // Past the count: 0 and a zero-filled element.
    out = {7, 7};
    // Index 2 is within the capacity of 5 but not below the count of 2, and the count is the
    // limit. The marker 7 shows that the output is really overwritten.
    EXPECT_EQ(mevo_CoreArrayGet(&array, &out, 2), 0);
    EXPECT_EQ(out.key, 0u);
    EXPECT_EQ(out.value, 0u);
    mevo_CoreArrayFree(&array);
}

TEST(CoreArray, KeepsOneFreeSlotThroughManyAppends) {
    // A step of 0 has to grow as well, otherwise the array would be full after the first append.
    const uint64_t steps[] = {1, 2, 100, 0};
    for (uint64_t step : steps) {
        mevo_CoreArray_t array;
        mevo_CoreArrayInit(&array, 1, step, sizeof(uint32_t));
        for (uint32_t i = 0; i < 500; ++i) {
            mevo_CoreArrayAppend(&array, &i);
            // The rule behind the growth: after each append at least one slot is still free.
            // Starting from capacity 1, the very first append has to enlarge the array.
            ASSERT_LT(array.count, array.capacity) << "step " << step << " at " << i;
        }
        for (uint32_t i = 0; i < 500; ++i) {
            uint32_t out = 0;
            // Reads back after the last append, so elements must have survived all the
            // enlargements in between.
            ASSERT_EQ(mevo_CoreArrayGet(&array, &out, i), 1);
            ASSERT_EQ(out, i);
        }
        mevo_CoreArrayFree(&array);
    }
}

TEST(CoreArray, GrowOnlyEnlargesAndZeroFills) {
    mevo_CoreArray_t array;
    mevo_CoreArrayInit(&array, 4, 4, 1);
    // Fills the slots directly, so the count stays 0. The bytes still have to survive, which means
    // that growing keeps the whole old capacity and not just the counted elements.
    std::memset(array.data, 0xAB, 4);
    // A request below the present capacity is ignored; it never shrinks the array.
    mevo_CoreArrayGrow(&array, 2);
    EXPECT_EQ(array.capacity, 4u);
    // The argument is the new capacity itself, not an amount to add and not rounded to the step of
    // 4.
    mevo_CoreArrayGrow(&array, 64);
    ASSERT_EQ(array.capacity, 64u);
    const auto *bytes = static_cast<const unsigned char *>(array.data);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(bytes[i], 0xAB);
    for (size_t i = 4; i < 64; ++i) ASSERT_EQ(bytes[i], 0) << i;

    // Clears the element size too, so the array has to be initialised again before it can be used.
    mevo_CoreArrayFree(&array);
    EXPECT_EQ(array.data, nullptr);
    EXPECT_EQ(array.count, 0u);
    EXPECT_EQ(array.capacity, 0u);
    EXPECT_EQ(array.elementSize, 0u);
}

TEST(CoreArrayDeathTest, UnallocatableSizeEndsTheProcess) {
    mevo_CoreArray_t array;
    // The product does not fit in 64 bits. Wrapped, it would be 18446744073709551600; the message
    // shows the largest 64-bit value instead, so the size is limited and the request fails rather
    // than yielding a block that is too small.
    EXPECT_EXIT(mevo_CoreArrayInit(&array, UINT64_MAX / 2, 16, 16), ::testing::ExitedWithCode(1),
                "Unable to allocate memory for size 18446744073709551615\n");
}

// ---- answers and text tests ----

TEST(CoreAnswers, YesNoAndEmptyTrimInPlace) {
    struct Case {
        const char *text;
        int yes, no, empty;
        // The text after the call: blanks, tabs and line feeds go at both ends, while inner ones
        // stay, as in "y es".
        const char *trimmed;
    };
    const Case cases[] = {
        {"  Y ", 1, 0, 0, "Y"},   {"yes", 1, 0, 0, "yes"}, {"YeS\t\n", 1, 0, 0, "YeS"},
        {"ye", 0, 0, 0, "ye"},    {"yess", 0, 0, 0, "yess"}, {"n", 0, 1, 0, "n"},
        {" NO\n", 0, 1, 0, "NO"}, {"nope", 0, 0, 0, "nope"}, {"", 0, 0, 1, ""},
        {" \t\n ", 0, 0, 1, ""},  {"y es", 0, 0, 0, "y es"},
    };
    for (const auto &c : cases) {
        // Each function trims its argument in place, so each gets its own writable copy and none
        // sees a text already trimmed by another.
        char a[32], b[32], e[32];
        std::strcpy(a, c.text);
        std::strcpy(b, c.text);
        std::strcpy(e, c.text);
        EXPECT_EQ(mevo_CoreIsYes(a), c.yes) << '"' << c.text << '"';
        EXPECT_EQ(mevo_CoreIsNo(b), c.no) << '"' << c.text << '"';
        EXPECT_EQ(mevo_CoreIsEmpty(e), c.empty) << '"' << c.text << '"';
        EXPECT_STREQ(a, c.trimmed);
    }
    EXPECT_EQ(mevo_CoreIsYes(nullptr), 0);
    EXPECT_EQ(mevo_CoreIsNo(nullptr), 0);
    // A null answer counts as empty, though it is neither yes nor no.
    EXPECT_EQ(mevo_CoreIsEmpty(nullptr), 1);
}

TEST(CoreAnswers, TrueFalseAndDecimal) {
    EXPECT_EQ(mevo_CoreIsTrue("TRUE"), 1);
    EXPECT_EQ(mevo_CoreIsTrue("tRuE"), 1);
    EXPECT_EQ(mevo_CoreIsTrue(" true"), 0);  // no trimming
    // Stricter than cfg_is_true_text, which accepts "1" as well.
    EXPECT_EQ(mevo_CoreIsTrue("1"), 0);
    EXPECT_EQ(mevo_CoreIsTrue(nullptr), 0);
    EXPECT_EQ(mevo_CoreIsFalse("False"), 1);
    EXPECT_EQ(mevo_CoreIsFalse("false "), 0);
    EXPECT_EQ(mevo_CoreIsFalse(nullptr), 0);

    EXPECT_EQ(mevo_CoreIsDecimal("0123456789"), 1);
    // An empty text is not a number, even though it contains no wrong character.
    EXPECT_EQ(mevo_CoreIsDecimal(""), 0);
    EXPECT_EQ(mevo_CoreIsDecimal(nullptr), 0);
    EXPECT_EQ(mevo_CoreIsDecimal("-1"), 0);
    EXPECT_EQ(mevo_CoreIsDecimal("12a"), 0);
    EXPECT_EQ(mevo_CoreIsDecimal("1 "), 0);
}

// ---- hexadecimal entry ----

TEST_F(CoreUtilsTest, RestrictedHexToUint32) {
    struct Case {
        const char *text;
        int rc;
        uint32_t value;
        // The message is for a wrong start alone. Texts that start well but have no digits, a bad
        // digit or more than eight digits fail silently.
        bool message;
    };
    const Case cases[] = {
        {"0x1F", 0, 31, false},
        {"0X1f", 0, 31, false},
        {"0z10", 0, 16, false},  // the second character is not examined
        {"0xFFFFFFFF", 0, 0xFFFFFFFFu, false},
        {"0x0", 0, 0, false},
        {"0x1G", 100, 0, false},
        {"0x", 100, 0, false},
        {"0x123456789", 100, 0, false},
        {"0x 1", 100, 0, false},
        {"x1F", 100, 0, true},
        {"1F", 100, 0, true},
        {"", 100, 0, true},
    };
    for (const auto &c : cases) {
        appTraceSetOutputBuffer(buffer_, sizeof(buffer_));
        // Attaching does not clear the buffer, so without this a silent case would show the
        // message of the one before.
        buffer_[0] = '\0';
        // A marker: the failing cases expect 0, so the function has to write the output even when
        // it refuses the text.
        uint32_t value = 12345;
        EXPECT_EQ(mevo_CoreRestrictedHexToUint32(c.text, &value), c.rc) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(captured(), c.message ? "Restricted hex string must start with 0x\n" : "")
            << c.text;
    }
    uint32_t value = 5;
    EXPECT_EQ(mevo_CoreRestrictedHexToUint32(nullptr, &value), 100);
    EXPECT_EQ(value, 0u);
}

TEST_F(CoreUtilsTest, HexToFlowLabel) {
    struct Case {
        const char *text;
        int rc;
        // The 20-bit label sits at the right end of three bytes, so the upper half of the first is
        // 0: 0xABCDE becomes 0A BC DE. Six digits are too many.
        uint8_t bytes[3];
    };
    const Case cases[] = {
        {"0xABCDE", 0, {0x0A, 0xBC, 0xDE}}, {"0xFFFFF", 0, {0x0F, 0xFF, 0xFF}},
        {"0x1", 0, {0x00, 0x00, 0x01}},     {"0xabc", 0, {0x00, 0x0A, 0xBC}},
        {"0x123456", 100, {0, 0, 0}},       {"0x", 100, {0, 0, 0}},
        {"0x12G", 100, {0, 0, 0}},          {"x12", 100, {0, 0, 0}},
    };
    for (const auto &c : cases) {
        // Filled with 0x55 so that the zeros expected after a failure must have been written by
        // the call.
        uint8_t out[3] = {0x55, 0x55, 0x55};
        EXPECT_EQ(mevo_CoreHexToFlowLabel(c.text, out), c.rc) << c.text;
        EXPECT_EQ(0, std::memcmp(out, c.bytes, 3)) << c.text;
    }
}

TEST_F(CoreUtilsTest, HexToBytesUsesTheTemplateWidth) {
    // Only its length counts for the result: 12 digits after "0x" mean six bytes. Shorter input is
    // padded with zeros on the left, so 0x12345 ends in 01 23 45.
    const char *kTemplate = "0x000000000000";  // six bytes
    struct Case {
        const char *text;
        int rc;
        uint8_t bytes[6];
    };
    const Case cases[] = {
        {"0x1", 0, {0, 0, 0, 0, 0, 0x01}},
        {"0xAABBCCDDEEFF", 0, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}},
        {"0x12345", 0, {0, 0, 0, 0x01, 0x23, 0x45}},
        {"0x1AABBCCDDEEFF", 100, {}},  // longer than the template
        {"0x", 100, {}},
        {"0xZZ", 100, {}},
    };
    for (const auto &c : cases) {
        uint8_t out[6];
        std::memset(out, 0x55, sizeof(out));
        EXPECT_EQ(mevo_CoreHexToBytes(c.text, out, 0, kTemplate), c.rc) << c.text;
        EXPECT_EQ(0, std::memcmp(out, c.bytes, sizeof(out))) << c.text;
    }
    // A template with an odd number of digits cannot be split into bytes.
    uint8_t out[2] = {0x55, 0x55};
    EXPECT_EQ(mevo_CoreHexToBytes("0x1", out, 0, "0x000"), 100);
    // The failures above zero the output; this refusal leaves the second byte as it was.
    EXPECT_EQ(out[1], 0x55);
}

TEST(CoreHex, HexToUint32AndPairToByte) {
    struct Case {
        const char *text;
        uint32_t value;
        // Marks texts that are too long, more than eight characters here or more than two for a
        // pair. Wrong characters are no error.
        uint32_t error;
    };
    // A character that is not a hex digit counts as a zero digit and keeps its place: "1 F" is
    // read as 1, 0, F and gives 0x10F, and "xyz" gives 0.
    const Case words[] = {
        {"1F", 31, 0},          {"  1F", 31, 0},   {"1 F", 0x10F, 0},
        {"FFFFFFFF", 0xFFFFFFFFu, 0}, {"xyz", 0, 0}, {"", 0, 0},
        {"123456789", 0, 1},
    };
    for (const auto &c : words) {
        uint32_t error = 0;
        EXPECT_EQ(mevo_CoreHexToUint32(c.text, &error), c.value) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // A success leaves an earlier error mark in place.
    uint32_t error = 1;
    EXPECT_EQ(mevo_CoreHexToUint32("10", &error), 16u);
    // Callers can therefore convert several texts and check one mark at the end, but have to set
    // it to 0 beforehand.
    EXPECT_EQ(error, 1u);

    const Case bytes[] = {
        {"A", 10, 0}, {"ff", 255, 0}, {"g1", 1, 0}, {"1g", 0x10, 0}, {"abc", 0, 1},
    };
    // The same rule for two digits: "g1" gives 1 and "1g" gives 0x10, while a single "A" is the
    // low digit.
    for (const auto &c : bytes) {
        uint32_t err = 0;
        EXPECT_EQ(mevo_CoreHexPairToByte(c.text, &err), c.value) << c.text;
        EXPECT_EQ(err, c.error) << c.text;
    }
}

// ---- other texts ----

TEST(CoreTexts, MacAndByteLists) {
    const uint8_t mac[6] = {0x00, 0x0e, 0x1e, 0xab, 0xcd, 0xef};
    EXPECT_STREQ(mevo_CoreMacToStr(mac), "00-0E-1E-AB-CD-EF");

    const uint8_t bytes[3] = {0x01, 0xab, 0xff};
    char out[16];
    // Returns the caller's buffer, so the call can stand inside an expression. Three bytes take 8
    // characters and the terminator.
    EXPECT_EQ(mevo_CoreBytesToHex(bytes, 3, out), out);
    EXPECT_STREQ(out, "01,ab,ff");
    EXPECT_STREQ(mevo_CoreBytesToHexRev(bytes, 3, out), "ff,ab,01");
    EXPECT_STREQ(mevo_CoreBytesToHex(bytes, 1, out), "01");
    // Old content shows that a count of 0, or a negative one below, still writes an empty text.
    std::strcpy(out, "junk");
    EXPECT_STREQ(mevo_CoreBytesToHex(bytes, 0, out), "");
    std::strcpy(out, "junk");
    EXPECT_STREQ(mevo_CoreBytesToHexRev(bytes, -1, out), "");
}

TEST(CoreTexts, TimeAddAndSplit) {
    const mevo_CoreTime_t a{1, 600}, b{2, 700};
    // 600 + 700 is 1300 milliseconds: 300 remain and one second is carried, giving 1 + 2 + 1 = 4.
    const mevo_CoreTime_t *sum = mevo_CoreTimeAdd(&a, &b);
    EXPECT_EQ(sum->seconds, 4u);
    EXPECT_EQ(sum->milliseconds, 300u);

    // 1500 milliseconds carry one second, so 90062 seconds are split: 86400 for the day, 3600 for
    // the hour, 60 for the minute, and 2 remain.
    const mevo_CoreTime_t t{90061, 1500};
    const mevo_CoreSplitTime_t *split = mevo_CoreTimeSplit(&t);
    EXPECT_EQ(split->days, 1u);
    EXPECT_EQ(split->hours, 1u);
    EXPECT_EQ(split->minutes, 1u);
    EXPECT_EQ(split->seconds, 2u);
    EXPECT_EQ(split->milliseconds, 500u);
}

TEST(CoreTexts, SecondsToText) {
    struct Case {
        uint64_t seconds;
        const char *text;
    };
    // Units that are zero are left out, and "s" is added from 2 on. Seconds appear only beside a
    // larger unit, so 59 gives an empty text while 61 gives "1 minute 1 second".
    const Case cases[] = {
        {90061, "1 day 1 hour 1 minute 1 second"},
        {3600, "1 hour"},
        {59, ""},
        {0, ""},
        {60, "1 minute"},
        {61, "1 minute 1 second"},
        {86405, "1 day 5 seconds"},
        {2 * 86400 + 2 * 3600 + 2 * 60 + 2, "2 days 2 hours 2 minutes 2 seconds"},
        {UINT64_MAX, "213503982334601 days 7 hours 15 seconds"},
    };
    for (const auto &c : cases) {
        char out[MEVO_CORE_SECONDS_TEXT_SIZE];
        // Without a terminator written by the call, the comparison would run on into these
        // letters.
        std::memset(out, 'x', sizeof(out));
        mevo_CoreSecondsToText(c.seconds, out);
        EXPECT_STREQ(out, c.text) << c.seconds;
    }
}

TEST(CoreTexts, DateTextOfTheCurrentTime) {
    const char *savedTz = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer from getenv. savedTz is later only tested
    // for null, to tell an unset variable from an empty one.
    std::string saved = savedTz != nullptr ? savedTz : "";
    setenv("TZ", "UTC", 1);
    // Makes the C library take over the changed variable; the same is needed after restoring it.
    tzset();
    oss_test::setFixedTime(1700000000);  // 2023-11-14 22:13:20 UTC

    char out[64];
    mevo_CoreGetDateText(out, sizeof(out));
    EXPECT_STREQ(out, "Tue Nov 14, 2023 10:13:20 PM");
    // Four bytes hold three characters and the terminator, so a short buffer gives a cut text that
    // is still terminated.
    mevo_CoreGetDateText(out, 4);
    EXPECT_STREQ(out, "Tue");

    oss_test::clearFixedTime();
    if (savedTz != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST(CoreTexts, CurrentDirectoryAndItsFailure) {
    char expected[PATH_MAX];
    // Asserted because this path is also the way back from the deleted folder.
    ASSERT_NE(getcwd(expected, sizeof(expected)), nullptr);
    EXPECT_STREQ(mevo_CoreGetCurrentDir(), expected);

    // A deleted current folder cannot be named: the text is empty.
    char folder[] = "/tmp/core_utils_cwd_XXXXXX";
    // mkdtemp replaces the X characters in place, which is why the name is a writable array.
    ASSERT_NE(mkdtemp(folder), nullptr);
    ASSERT_EQ(chdir(folder), 0);
    ASSERT_EQ(rmdir(folder), 0);
    // Kept as a copy and checked only after the return, so a wrong text cannot leave the process
    // in a folder that no longer exists.
    std::string inDeleted = mevo_CoreGetCurrentDir();
    ASSERT_EQ(chdir(expected), 0);
    EXPECT_EQ(inDeleted, "");
}

TEST(CoreTexts, BaseName) {
    struct Case {
        const char *path;
        const char *base;
    };
    // Both kinds of slash separate, even mixed in one path, and the last one decides. A path
    // ending in a slash gives "", unlike the POSIX basename, which would give "dir".
    const Case cases[] = {
        {"..\\common\\core\\appTrace", "appTrace"},
        {"a/b\\c", "c"},
        {"/work/src/core/trace.cpp", "trace.cpp"},
        {"plain", "plain"},
        {"dir/", ""},
        {"", ""},
    };
    for (const auto &c : cases) EXPECT_STREQ(mevo_CoreBaseName(c.path), c.base) << c.path;
    EXPECT_STREQ(mevo_CoreBaseName(nullptr), "");
}

}  // namespace
