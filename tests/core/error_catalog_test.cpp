#include "core/error_catalog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/config_file.h"
#include "core/session_modes.h"
#include "core/trace.h"

namespace {

// Default configuration, console output captured.
class ErrorCatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        cfg_set_defaults();
        appTraceInit();
        std::memset(buffer_, 0, sizeof(buffer_));
        appTraceSetOutputBuffer(buffer_, sizeof(buffer_));
        paramSetInteractiveValue(nullptr);
        mevo_CoreSetErrorText(nullptr);
    }
    void TearDown() override {
        appTraceSetOutputBuffer(nullptr, 0);
        paramSetInteractiveValue(nullptr);
        mevo_CoreSetErrorText(nullptr);
    }
    std::string printed(int32_t code) {
        appTraceSetOutputBuffer(buffer_, sizeof(buffer_));
        std::memset(buffer_, 0, sizeof(buffer_));
        mevo_CorePrintError(code);
        return buffer_;
    }

    char buffer_[4096];
};

const std::string kFallback =
    "Error: The error that occurred does not have a message in the catalog.\n";

struct PrintCase {
    int32_t code;
    std::string expected;
};

TEST_F(ErrorCatalogTest, PrintsCatalogTextThenNumberLine) {
    const PrintCase cases[] = {
        {101, "Error: Failed to allocate memory error.\nError: rc=101 (0x65)\n"},
        // 172 shares its text with 147.
        {172, "Error: No HBAs detected.\nError: rc=172 (0xac)\n"},
        {147, "Error: No HBAs detected.\nError: rc=147 (0x93)\n"},
        {100,
         "Error: A parameter was invalid. Please use tavex -h switch to display proper usage.\n"
         "Error: rc=100 (0x64)\n"},
        // Multi-line text: one print, so one level word.
        {146,
         "Error: Invalid BIOS/UEFI Mode. BIOS/UEFI Mode not allowed for DAR7300.\n"
         "For other HBAs: with HBA DHCP off, allowed modes are 1 and 2,\n"
         "with HBA DHCP on mode 3 is also allowed.\n"
         "Error: rc=146 (0x92)\n"},
        {179, kFallback + "Error: rc=179 (0xb3)\n"},
        {99, kFallback + "Error: rc=99 (0x63)\n"},
        {501, kFallback + "Error: rc=501 (0x1f5)\n"},
        {180, kFallback + "Error: rc=180 (0xb4)\n"},
        {0, kFallback + "Error: rc=0 (0x0)\n"},
        {-1, kFallback + "Error: rc=-1 (0xffffffff)\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(printed(c.code), c.expected) << "code " << c.code;
    }
}

TEST_F(ErrorCatalogTest, StoredLibraryTextIsPrintedOnceAsWarning) {
    static const char kLibraryText[] = "XR call failed: device busy";
    mevo_CoreSetErrorText(kLibraryText);
    EXPECT_EQ(printed(99), "Warning: XR call failed: device busy\n");
    // Forgotten after the print: the next 99 has no text of its own.
    EXPECT_EQ(printed(99), kFallback + "Error: rc=99 (0x63)\n");
}

TEST_F(ErrorCatalogTest, StoredTextIsKeptForOtherCodes) {
    static const char kLibraryText[] = "XR text";
    mevo_CoreSetErrorText(kLibraryText);
    EXPECT_EQ(printed(101), "Error: Failed to allocate memory error.\nError: rc=101 (0x65)\n");
    EXPECT_EQ(printed(99), "Warning: XR text\n");
}

TEST_F(ErrorCatalogTest, InvalidParameterIsShortInInteractiveUse) {
    paramSetInteractiveValue("on");
    EXPECT_EQ(printed(100), "Error: A parameter was invalid.\nError: rc=100 (0x64)\n");
    // Other codes are unchanged by the interactive switch.
    EXPECT_EQ(printed(108), "Error: A required parameter was missing.\nError: rc=108 (0x6c)\n");
}

TEST_F(ErrorCatalogTest, NothingReachesConsoleWhenSilent) {
    appTraceSetSilent(1);
    EXPECT_EQ(printed(101), "");
    appTraceSetSilent(0);
}

TEST(ErrorCatalog, EveryCodeHasALineFeedEndedText) {
    for (int32_t code = CORE_ERR_CATALOG_FIRST; code <= CORE_ERR_CATALOG_LAST; ++code) {
        const char *text = mevo_CoreErrCatalog[code - CORE_ERR_CATALOG_FIRST];
        ASSERT_NE(text, nullptr) << code;
        size_t length = std::strlen(text);
        ASSERT_GT(length, 1u) << code;
        EXPECT_EQ(text[length - 1], '\n') << code;
        EXPECT_EQ(std::strchr(text, '%'), nullptr) << code;
    }
    // The catalog keeps its own wording where it differs from the status table.
    EXPECT_STREQ(mevo_CoreErrCatalog[138 - 100],
                 "A value in the InitFW is invalid (IP Address).Cannot save the changes until it "
                 "is correct.\n");
    EXPECT_STREQ(mevo_CoreErrCatalog[135 - 100], "Error getting statistics from the HBA.\n");
    EXPECT_STREQ(mevo_CoreErrCatalog[158 - 100], "Driver update failed\n");
    EXPECT_STREQ(mevo_CoreErrCatalog[171 - 100], "Reserved.\n");
}

}  // namespace
