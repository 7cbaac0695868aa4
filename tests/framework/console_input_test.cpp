// The console input the tests type (tests/support/console_input.h), read
// through stdio as the code under test reads it: a feed must reach the
// reader whatever the stdin FILE buffered before, and must give back the
// input it replaced.
#include "support/console_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string nextLine() {
    char line[64] = {};
    return std::fgets(line, sizeof line, stdin) != nullptr ? line : "<end of input>";
}

TEST(ConsoleInput, ANewFeedReplacesTheBufferedRestAndTheEndOfInput) {
    testsupport::ConsoleInput console("first line\nsecond line\n");
    EXPECT_EQ(nextLine(), "first line\n");  // the FILE now holds the second line
    console.feed("other\n");
    EXPECT_EQ(nextLine(), "other\n");
    EXPECT_EQ(nextLine(), "<end of input>");
    console.feed("after the end");
    EXPECT_EQ(console.rest(), "after the end");
    console.feed("");
    EXPECT_EQ(std::getchar(), EOF);
}

TEST(ConsoleInput, TakesTextsLargerThanAPipeHolds) {
    std::string text;
    for (int i = 0; text.size() < 256 * 1024; ++i) text += "answer " + std::to_string(i) + "\n";
    testsupport::ConsoleInput console(text);
    EXPECT_EQ(console.rest(), text);
}

TEST(ConsoleInput, GivesBackTheInputItReplacedWhereItsReaderStood) {
    testsupport::ConsoleInput outer("outer one\nouter two\n");
    EXPECT_EQ(nextLine(), "outer one\n");
    {
        testsupport::ConsoleInput inner("inner\n");
        EXPECT_EQ(inner.rest(), "inner\n");
    }
    EXPECT_EQ(outer.rest(), "outer two\n");
}

}  // namespace
