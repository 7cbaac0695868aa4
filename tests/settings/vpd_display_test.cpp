// The vital product data display in both layouts, against the software
// adapter's built-in host (slots 0 and 1: a 7330 adapter, first layout;
// slots 2 and 3: a K7Q adapter, second layout), and its Formatted export.
#include "settings/vpd_display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/arg_requirements.h"
#include "cli/option_table.h"
#include "cli/port_commands.h"
#include "core/session_modes.h"
#include "core/startup_state.h"
#include "hba/discovery.h"
#include "hba/port_table.h"
#include "narl/narl.h"
#include "os/os_test_hooks.h"
#include "support/console_input.h"
#include "support/library_init.h"
#include "support/library_environment.h"
#include "support/trace_capture.h"
#include "xrm/xrm_control.h"

namespace {

NARL_TEST_LIBRARY_ENVIRONMENT("narl-vpd-test");

constexpr uint32_t kSlot7330 = 0;
constexpr uint32_t kSlotK7Q = 2;

const char kFirstLayout7330[] =
    "Product Description : DAR7330 iSCSI HBA\n"
    "Part Number         : PX7330\n"
    "EC Level            : EC03\n"
    "Manufacture ID      : 1F0D\n"
    "FRU Number          : FR7330\n"
    "KXPN                : 7330\n"
    "Brand Field         : OM\n";

const char kSecondLayoutK7Q[] =
    "VPD\n"
    "Part Number                    : PX8242\n"
    "EC Level                       : EC84\n"
    "Serial Number                  : KQ82002001\n"
    "Manufacture ID                 : 1F0D\n"
    "FRU Number                     : FR8242\n"
    "Product Description            : K7Q-8242 Dual Port 10GbE iSCSI\n"
    "VPD Tag=V1                     : 8242\n";

// Clears the whole field before copying, so a text shorter than N ends up NUL-padded. A text of N
// characters or more fills the field to its last byte and leaves no NUL, which is the case the
// printers must cope with.
template <size_t N>
void fill(char (&field)[N], const char *text) {
    std::memset(field, 0, N);
    std::memcpy(field, text, std::min(N, std::strlen(text)));
}

// The record is zeroed as a whole first, so whatever the three fills do not touch is zero and not
// stack content.
XRMGT_VPD_ENTRY entry(const char *keyword, const char *value, const char *description) {
    XRMGT_VPD_ENTRY e;
    std::memset(&e, 0, sizeof e);
    fill(e.Keyword, keyword);
    fill(e.Value, value);
    fill(e.Description, description);
    return e;
}

// With the defaults the context carries no buffer and a size of 0; every member not set here is
// zero.
NARL_OUTPUT_CTX contextOf(uint32_t type, char *buffer = nullptr, uint64_t size = 0) {
    NARL_OUTPUT_CTX c;
    std::memset(&c, 0, sizeof c);
    c.outputType = type;
    c.buffer = buffer;
    c.size = size;
    return c;
}

// ---- The two printers on their own -----------------------------------------------------

class VpdPrinters : public ::testing::Test {
protected:
    std::string printed() const { return capture_.text(); }
    testsupport::TraceCapture capture_;
};

TEST_F(VpdPrinters, FirstLayoutPrintsFullFieldsInFullAndEmptyFieldsAsNA) {
    XRMGT_VPD_INFO record;
    // fill() later zeroes only the field it is given. Where a value takes up its whole field, the
    // next byte is therefore the following field or 0xFF, and a printer that looked for a NUL
    // instead of stopping at the field's size would print extra text.
    std::memset(&record, 0xFF, sizeof record);  // no NUL anywhere after a full field
    const std::string description(42, 'D');
    fill(record.ProductDescription, description.c_str());
    fill(record.PartNumber, "1234567");
    fill(record.ECLevel, "");
    fill(record.ManufactureID, "M");
    fill(record.FRUNumber, "");
    fill(record.KXPN, "KXPN");
    fill(record.BrandField, "B");
    printVPD(&record);
    EXPECT_EQ(printed(), "Product Description : " + description +
                             "\n"
                             "Part Number         : 1234567\n"
                             "EC Level            : NA\n"
                             "Manufacture ID      : M\n"
                             "FRU Number          : NA\n"
                             "KXPN                : KXPN\n"
                             "Brand Field         : B\n");
}

// Entries with a real description come first, in record order (PN, EC, SN). Those whose
// description contains UNKNOWN or unknown follow under their keyword (V2, V3, V4). RV and RVV
// appear in neither group, whatever their description says. SN shows that an empty value stays
// empty in this layout, where the first layout prints NA.
TEST_F(VpdPrinters, SecondLayoutListsDescribedEntriesFirstAndHidesReservedOnes) {
    auto record = std::make_unique<XRMGT_VPD_INFO_V2>();
    std::memset(record.get(), 0, sizeof *record);
    const XRMGT_VPD_ENTRY entries[] = {
        entry("V2", "two", "UNKNOWN"),
        entry("PN", "P-1", "Part Number"),
        entry("RV", "x", "Reserved"),
        entry("V3", "three", "vendor UNKNOWN field"),
        entry("EC", "E1", "Unknown"),  // only the exact lower-case word counts
        entry("RVV", "y", "UNKNOWN"),
        entry("V4", "four", "unknown"),
        entry("SN", "", "Serial Number"),
    };
    // Eight entries are stored but only six lines are expected, as the two reserved ones are
    // dropped.
    record->NumEntries = sizeof entries / sizeof entries[0];
    std::memcpy(record->Entries, entries, sizeof entries);
    printVPD2(record.get());
    EXPECT_EQ(printed(),
              "VPD\n"
              "Part Number                    : P-1\n"
              "Unknown                        : E1\n"
              "Serial Number                  : \n"
              "VPD Tag=V2                     : two\n"
              "VPD Tag=V3                     : three\n"
              "VPD Tag=V4                     : four\n");
}

TEST_F(VpdPrinters, SecondLayoutStaysInsideTheRecord) {
    auto record = std::make_unique<XRMGT_VPD_INFO_V2>();
    std::memset(record.get(), 0, sizeof *record);
    // A count of zero gives the message alone, without the VPD heading.
    printVPD2(record.get());
    EXPECT_EQ(printed(), "NO VPD info to display.\n");
    capture_.clear();

    // Every entry filled to the last byte of each field, and a count far
    // beyond the record's capacity.
    std::memset(record.get(), 'A', sizeof *record);
    for (XRMGT_VPD_ENTRY &e : record->Entries) {
        std::memset(e.Keyword, 'K', sizeof e.Keyword);
        std::memset(e.Description, 'd', sizeof e.Description);
        std::memset(e.Value, 'v', sizeof e.Value);
    }
    // Set after the memset, which would otherwise overwrite it. The count is 4294967295, yet the
    // expected text ends after XRM_VPD_MAX_ENTRIES lines, so the printer has to limit the count
    // itself.
    record->NumEntries = 0xFFFFFFFFu;
    printVPD2(record.get());
    // The description is longer than the label column, so no padding comes before the colon. Both
    // lengths are full field widths without a NUL; one more character in a line would mean the
    // printer had read into the next field.
    const std::string line = std::string(81, 'd') + " : " + std::string(128, 'v') + "\n";
    std::string expected = "VPD\n";
    for (uint32_t i = 0; i < XRM_VPD_MAX_ENTRIES; ++i) expected += line;
    // Compares from the heading on, so output ahead of it is tolerated. If the heading is missing,
    // substr throws and the test fails.
    EXPECT_EQ(printed().substr(printed().find("VPD\n")), expected);
}

// ---- Against the adapters of the built-in host -------------------------------------------

class VpdDisplay : public ::testing::Test {
protected:
    // The order matters: hooks are reset before the library starts, and the capture and the empty
    // console input are in place before the adapters are loaded. Discovery output is then cleared,
    // so that each test sees only what it causes itself.
    void SetUp() override {
        oss_test::resetAll();
        ASSERT_EQ(testsupport::initialiseNonInteractive(), NARL_STATUS_SUCCESS);
        capture_ = std::make_unique<testsupport::TraceCapture>(100, 1 << 18);
        // No text is given, so a read from standard input meets end of file at once and does not
        // wait for a user.
        consoleInput_.emplace();
        int any = 1;
        ASSERT_EQ(narl_ReLoadAdapters(&any), NARL_STATUS_SUCCESS);
        ASSERT_NE(HBA_getHBAByInst(kSlotK7Q), nullptr);
        capture_->clear();
    }
    // The adapter table, current instance, injected faults and pause setting belong to the process
    // and not to the fixture, so they are put back by hand for the next test.
    void TearDown() override {
        HBA_cleanHBATable();
        HBA_setCurrentInstance(HBA_NO_INSTANCE);
        xrm::control::clearFaults();
        setPause("off");
        clear_pause_flag();
        consoleInput_.reset();
        capture_.reset();
        oss_test::resetAll();
    }
    // Empties the capture as it reads it, so successive checks in one test do not see each other's
    // output.
    std::string take() {
        std::string t = capture_->text();
        capture_->clear();
        return t;
    }
    std::unique_ptr<testsupport::TraceCapture> capture_;
    std::optional<testsupport::ConsoleInput> consoleInput_;
};

TEST_F(VpdDisplay, ShowsTheLayoutOfEachFamily) {
    EXPECT_EQ(HBAFW_ShowVPDByInst(kSlot7330), 0u);
    EXPECT_EQ(take(), kFirstLayout7330);
    EXPECT_EQ(HBAFW_ShowVPDByInst(kSlotK7Q), 0u);
    EXPECT_EQ(take(), kSecondLayoutK7Q);
}

TEST_F(VpdDisplay, RefusesEmptySlotsAndUnreadableData) {
    // Slot 4 is the first one past the four populated slots.
    for (uint32_t slot : {4u, 31u, 99u, HBA_NO_INSTANCE}) {
        EXPECT_EQ(HBAFW_ShowVPDByInst(slot), 103u) << slot;
    }
    EXPECT_EQ(take(), "");

    const struct {
        uint32_t slot;
        const char *call;
        const char *trace;
    } cases[] = {
        {kSlot7330, "XRGetVPDInfo", "XRGetVPDInfo return code = 0x20000075\n"},
        {kSlotK7Q, "XRGetVPDInfoV2", "XRGetVPDInfoV2 return code = 0x20000075\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        // The fault applies to one call only: the first display fails with 132 and the second,
        // without any clearing in between, succeeds.
        xrm::control::injectFault(c.call, static_cast<int>(c.slot), 0x20000075u);
        EXPECT_EQ(HBAFW_ShowVPDByInst(c.slot), 132u);
        const std::string out = take();
        EXPECT_NE(out.find(c.trace), std::string::npos) << out;
        EXPECT_EQ(out.find("Part Number"), std::string::npos) << out;
        EXPECT_EQ(HBAFW_ShowVPDByInst(c.slot), 0u) << "the next read works again";
        // Throws away the successful display so that the next case starts with an empty capture.
        take();
    }
}

// The command does not pass on the display's own status: a failed read, 132 from
// HBAFW_ShowVPDByInst, comes out as 113. The port chosen by cl_ReqHba stays selected for both
// displays, until the request values are freed.
TEST_F(VpdDisplay, CommandReportsAFailedDisplayAsAnInvalidPort) {
    char word[] = "2";
    char *words[] = {word};
    ASSERT_EQ(cl_ReqHba(1, words), 0u);
    EXPECT_EQ(cl_displayVPD(), 0u);
    EXPECT_EQ(take(), kSecondLayoutK7Q);
    xrm::control::injectFault("XRGetVPDInfoV2", static_cast<int>(kSlotK7Q), 0x20000075u);
    EXPECT_EQ(cl_displayVPD(), 113u);
    paramTableFreeRequestValues();
}

TEST_F(VpdDisplay, FormattedExportFollowsTheOutputType) {
    const struct {
        uint32_t type;
        uint32_t status;
        bool console;
        bool buffer;
    } cases[] = {
        {NARL_OUTPUT_NONE, NARL_STATUS_SUCCESS, false, false},
        {NARL_OUTPUT_BUFFER, NARL_STATUS_SUCCESS, false, true},
        {NARL_OUTPUT_CONSOLE, NARL_STATUS_SUCCESS, true, false},
        {NARL_OUTPUT_XML, NARL_STATUS_FEATURE_NOT_IMPLEMENTED, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        // Zero-filled, so the buffer reads as an empty string when the call writes nothing to it.
        std::vector<char> buffer(4096, '\0');
        NARL_OUTPUT_CTX context = contextOf(c.type, buffer.data(), buffer.size());
        testing::internal::CaptureStdout();
        EXPECT_EQ(narl_GetAdapterVPDInformationFormatted(kSlot7330, &context), c.status);
        const std::string console = testing::internal::GetCapturedStdout();
        // Output and silent mode are reset in each pass, before the context and its buffer go out
        // of scope, so that no case starts with the previous one's choice.
        narl_SetOutput(nullptr);
        narl_SetSilent(0);
        EXPECT_EQ(console.find(kFirstLayout7330) != std::string::npos, c.console) << console;
        EXPECT_EQ(std::string(buffer.data()).find(kFirstLayout7330) != std::string::npos,
                  c.buffer)
            << buffer.data();
        EXPECT_EQ(take(), "");
    }

    std::vector<char> buffer(4096, '\0');
    NARL_OUTPUT_CTX capture = contextOf(NARL_OUTPUT_BUFFER, buffer.data(), buffer.size());
    EXPECT_EQ(narl_GetAdapterVPDInformationFormatted(kSlotK7Q, &capture), NARL_STATUS_SUCCESS);
    // Uses the same context again with an empty slot. The exact comparison below then also shows
    // that the refused call neither added to the text already in the buffer nor cleared it.
    EXPECT_EQ(narl_GetAdapterVPDInformationFormatted(7, &capture), 103u);
    narl_SetOutput(nullptr);
    EXPECT_STREQ(buffer.data(), kSecondLayoutK7Q);
    EXPECT_EQ(narl_GetAdapterVPDInformationFormatted(kSlot7330, nullptr),
              NARL_STATUS_INVALID_CALL_PARAMETER);
}

}  // namespace
