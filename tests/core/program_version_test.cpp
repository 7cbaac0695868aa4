// The generated program version: its text is written from its numbers.
#include "core/program_version.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(ProgramVersion, TextIsTheNumbersWithTwoDigitPatchAndTweak) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%u.%u.%02u.%02u", kProgramVersionMajor,
                  kProgramVersionMinor, kProgramVersionPatch, kProgramVersionTweak);
    EXPECT_STREQ(kProgramVersionText, expected);
}

}  // namespace
