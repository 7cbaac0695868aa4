// The "CHAP Entry Number" option (-CE): the numbers it accepts follow the
// CHAP table of the current port, and its reader, which the CHAP selection
// prompts use, offers "0 for no CHAP" for one read only.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "cli/option_table.h"
#include "hba/port_table.h"
#include "hba/screens_test_support.h"

namespace {

using namespace screentest;

class ChapEntryOptionTest : public ScreenTest {
protected:
    uint32_t check(const char *text) {
        EXPECT_EQ(paramTable[PT_CE].set(text), 0u);
        return paramTable[PT_CE].check();
    }
};

// Built-in host: instances 0 and 1 a 7330 adapter (128 CHAP entries), 2 and 3
// a K7Q adapter (512).
TEST_F(ChapEntryOptionTest, AcceptsNumbersWithinTheCurrentPortsTable) {
    discoverBuiltIn();
    struct Case {
        uint32_t port;
        const char *number;
        uint32_t expected;
    };
    for (const Case c : {Case{0, "0", 0}, Case{0, "128", 0}, Case{0, "129", 1}, Case{0, "511", 1},
                         Case{2, "511", 0}, Case{2, "512", 0}, Case{2, "513", 1}}) {
        SCOPED_TRACE(std::string("port ") + std::to_string(c.port) + " entry " + c.number);
        HBA_setCurrentInstance(c.port);
        EXPECT_EQ(check(c.number), c.expected);
    }
}

TEST_F(ChapEntryOptionTest, ReaderOffersNoChapForOneReadOnly) {
    discoverBuiltIn();
    input("0\n7\n");
    uint32_t number = 99;
    EXPECT_EQ(cl_readChapEntryNumber(1, &number), 0u);
    EXPECT_EQ(number, 0u);
    EXPECT_EQ(cl_readChapEntryNumber(0, &number), 0u);
    EXPECT_EQ(number, 7u);
    const std::string shown = take();
    EXPECT_EQ(count(shown, "CHAP Entry Number (0 for no CHAP) : "), 1u);
    EXPECT_EQ(count(shown, "CHAP Entry Number : "), 1u);
}

TEST_F(ChapEntryOptionTest, ReaderRefusesANumberBeyondTheTableAndEndOfInput) {
    discoverBuiltIn();
    HBA_setCurrentInstance(0);
    input("200\n");
    uint32_t number = 99;
    EXPECT_NE(cl_readChapEntryNumber(0, &number), 0u);
    EXPECT_NE(cl_readChapEntryNumber(0, &number), 0u);  // no more input
    EXPECT_EQ(number, 99u);
}

}  // namespace
