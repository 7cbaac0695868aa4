/*
 * Checks the table that maps status codes to names and messages, through the calls that hand it
 * out, look up a message or print the exit codes. The first test fixes the layout: rows in
 * strictly rising order, then an end row that is included in the count. The others rely on it and
 * stop one row before the count when they walk the table. Lookups of codes without a row must give
 * "Unknown Error". The last test repeats some calls through the shared library, loaded at run
 * time.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cli/help_texts.h"
#include "core/config_file.h"
#include "core/status_codes.h"
#include "core/trace.h"
#include "narl/narl.h"

namespace {

TEST(StatusTable, RowsAscendThenEndRow) {
    uint32_t count = 0;
    const NARL_STATUS_ENTRY *table = narl_GetStatusTable(&count);
    ASSERT_NE(table, nullptr);
    // 90 statuses and the end row: 1 + 80 + 1 + 5 + 3 + 1. Adding a status changes this number and
    // the positions checked further down.
    ASSERT_EQ(count, 91u);

    const NARL_STATUS_ENTRY &end = table[count - 1];
    EXPECT_EQ(end.code, 0xFFFFFFFFu);
    EXPECT_EQ(end.name, nullptr);
    EXPECT_EQ(end.message, nullptr);

    // Written as i + 1 < count to leave out the end row, whose null name must not reach strncmp.
    // Unlike count - 1, it does not wrap when an unsigned count is 0.
    for (uint32_t i = 0; i + 1 < count; ++i) {
        ASSERT_NE(table[i].name, nullptr) << i;
        ASSERT_NE(table[i].message, nullptr) << i;
        EXPECT_EQ(std::strncmp(table[i].name, "NARL_STATUS_", 12), 0) << table[i].name;
        EXPECT_EQ(table[i].reserved, 0u);
        if (i > 0) {
            // Strictly less, so a duplicate code fails as well as one out of order.
            EXPECT_LT(table[i - 1].code, table[i].code) << table[i].name;
        }
    }
    EXPECT_EQ(table[0].code, NARL_STATUS_SUCCESS);
    EXPECT_STREQ(table[0].name, "NARL_STATUS_SUCCESS");
    // Success, 100 to 179, 191, 501 to 505, 516 to 518.
    EXPECT_EQ(table[1].code, 100u);
    // In the first run the position is the code minus 99, so 179 is at 80. The gaps then shift it:
    // 191 is at 81, 501 at 82 and 516 at 87, which leaves 90 for the end row.
    EXPECT_EQ(table[80].code, 179u);
    EXPECT_EQ(table[81].code, 191u);
    EXPECT_EQ(table[82].code, 501u);
    EXPECT_EQ(table[86].code, 505u);
    EXPECT_EQ(table[87].code, 516u);
    EXPECT_EQ(table[89].code, 518u);

    // A NULL count still gives the table.
    EXPECT_EQ(narl_GetStatusTable(nullptr), table);
}

// Messages are compared character by character, including spelling and runs of spaces, so tidying
// a text in the table fails here. Codes 99, 180 and 506 lie just outside a run of rows.
TEST(StatusTable, DescriptionsByCode) {
    struct Case {
        uint32_t code;
        const char *message;
    };
    const Case cases[] = {
        {0, "Success"},
        {518, "Feature not implemented."},
        {501, "Port not valid."},
        {172, "No HBAs detected."},
        {191, "Reserved - Not used"},  // between 179 and 501, reached by the linear search
        {171, "Reserved - Not used."},
        {135, "Error getting statistiCORE from the HBA."},
        {111, "There is no space in the persistent or dynamic                                "
              "table for this entry."},
        {146, "Invalid BIOS, UEFI or FCode Mode. BIOS, UEFI or FCode Mode not llowed for "
              "DAR7300. For other HBAs: with HBA DHCP off, allowed modes are 1 and 2,with HBA "
              "DHCP on mode 3 is also allowed."},
        {152, "Driver zip/inf file not found."},
        {99, "Unknown Error"},
        {180, "Unknown Error"},
        {506, "Unknown Error"},
        {0xFFFFFFFFu, "Unknown Error"},  // the end row is not a status
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(narl_GetStatusDescription(c.code), c.message) << c.code;
    }
}

// The engine's own codes (core/status_codes.h) reach callers without a row
// of their own: no row may carry one of them.
TEST(StatusTable, EngineCodesHaveNoRow) {
    uint32_t count = 0;
    const NARL_STATUS_ENTRY *table = narl_GetStatusTable(&count);
    for (const uint32_t code : {NARL_STATUS_INTERNAL_FAILED, NARL_STATUS_INTERNAL_XRM_TEXT,
                                NARL_STATUS_INTERNAL_NO_BUFFER}) {
        for (uint32_t i = 0; i + 1 < count; ++i) EXPECT_NE(table[i].code, code) << table[i].name;
        EXPECT_STREQ(narl_GetStatusDescription(code), "Unknown Error") << code;
    }
}

TEST(StatusTable, NamesKeepTheirSpelling) {
    uint32_t count = 0;
    const NARL_STATUS_ENTRY *table = narl_GetStatusTable(&count);
    // A code without a row gives an empty string, so a missing row shows up as a failed
    // comparison.
    auto nameOf = [&](uint32_t code) -> std::string {
        for (uint32_t i = 0; i + 1 < count; ++i) {
            if (table[i].code == code) return table[i].name;
        }
        return "";
    };
    EXPECT_EQ(nameOf(154), "NARL_STATUS_CORE_ERR_UNBLE_TO_GET_DRIVER_VERSION_FROM_DRIVER_FILE");
    EXPECT_EQ(nameOf(155), "NARL_STATUS_CORE_ERR_UNABLE_TO_GET_INFO_FROM_DIRVER_FILE");
    EXPECT_EQ(nameOf(174), "NARL_STATUS_CORE_ERR_ISNS_NOT_SUPOORTED");
    EXPECT_EQ(nameOf(171), "NARL_STATUS_CORE_ERR_RESERVED_BY_OKT_171_0xAB_DO_NOT_USE");
    EXPECT_EQ(nameOf(516), "NARL_STATUS_UNABLE_INIT_DLL_LIB");
}

TEST(StatusTable, ListAllErrorReturnsPrintsTheExitCodes) {
    cfg_set_defaults();
    appTraceInit();
    // Static storage keeps the two 16 KB buffers off the stack and starts them zeroed.
    static char viaExport[16384];
    static char direct[16384];
    appTraceSetOutputBuffer(viaExport, sizeof(viaExport));
    EXPECT_EQ(narl_listAllErrorReturns(), 0u);
    // Switching the capture directly to the second buffer leaves the first with the export's
    // output alone.
    appTraceSetOutputBuffer(direct, sizeof(direct));
    printExitCodes();
    appTraceSetOutputBuffer(nullptr, 0);
    EXPECT_STREQ(viaExport, direct);
    // Without this check, two empty captures would compare equal and pass.
    EXPECT_EQ(std::strncmp(viaExport, "Return\n", 7), 0);
}

// The table calls are exported by the shared library and need no
// initialisation.
TEST(StatusTable, ExportedFromTheSharedLibrary) {
    // RTLD_NOW resolves the symbols at load time, so an unresolved one fails here and not at a
    // later call. RTLD_LOCAL keeps the library's symbols out of later lookups by other libraries.
    void *library = dlopen(NARL_NARL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Describe = const char *(*)(uint32_t);
    using Table = const NARL_STATUS_ENTRY *(*)(uint32_t *);
    // dlsym finds the plain name only if the function is exported with C linkage; a mangled C++
    // name would give null.
    auto describe = reinterpret_cast<Describe>(dlsym(library, "narl_GetStatusDescription"));
    auto table = reinterpret_cast<Table>(dlsym(library, "narl_GetStatusTable"));
    ASSERT_NE(describe, nullptr);
    ASSERT_NE(table, nullptr);
    EXPECT_NE(dlsym(library, "narl_listAllErrorReturns"), nullptr);
    EXPECT_STREQ(describe(517), "Function not implemented.");
    uint32_t count = 0;
    EXPECT_EQ(table(&count)[0].code, 0u);
    EXPECT_EQ(count, 91u);
    // The function pointers and the table belong to the library and must not be used after this
    // call.
    dlclose(library);
}

}  // namespace
