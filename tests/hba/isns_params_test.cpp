/*
 * Drives the rows of ISNSParam along the path a setting takes: text is stored in a row by keyword,
 * the row's toIFW writes it into an XRM_ISNS_CONFIG, and HBA_getCharVal turns the record back into
 * text. The record is usually filled with a byte pattern and compared whole, so a write outside
 * the expected field fails the test. Values live in the shared ISNSParam table and are freed
 * between tests and cases; a leftover one would hide a set that stored nothing.
 */
#include "hba/isns_params.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hba/param_prompts.h"
#include "param_test_support.h"
#include "support/trace_capture.h"

namespace {

class ISNSParamTest : public ::testing::Test {
protected:
    void SetUp() override {
        capture_ = std::make_unique<testsupport::TraceCapture>();
        paramFreeValues(ISNSParam);
        paramtest::fillPattern(record_);
    }
    void TearDown() override { paramFreeValues(ISNSParam); }

    uint32_t apply(uint32_t row) { return ISNSParam[row].toIFW(&record_, nullptr); }
    // Checks with EXPECT_EQ because the fatal ASSERT form returns without a value and does not
    // compile in a function that returns a string.
    std::string shown(uint32_t row) {
        char text[HBA_VALUE_TEXT_SIZE];
        EXPECT_EQ(HBA_getCharVal(&ISNSParam[row], &record_, text), 0u);
        return text;
    }

    std::unique_ptr<testsupport::TraceCapture> capture_;
    XRM_ISNS_CONFIG record_{};
};

// Pads to the 16 bytes the record holds. last goes in the final byte and 0 means leave it alone:
// {0xfe, 0x80} with last 1 gives fe 80, thirteen zero bytes and 01, which is fe80::1.
std::vector<uint8_t> address(std::initializer_list<uint8_t> head, uint8_t last = 0) {
    std::vector<uint8_t> bytes(head);
    bytes.resize(16, 0);
    if (last != 0) bytes[15] = last;
    return bytes;
}

struct AddressCase {
    uint32_t row;
    // The opposite family of type in each case, so a row that forgot to write the Type word would
    // be caught.
    uint16_t typeBefore;
    const char *text;
    uint16_t type;               // Type word written
    std::vector<uint8_t> bytes;  // all 16 address bytes
};

TEST_F(ISNSParamTest, ServerAddressesKeepEveryByteAndSayTheirFamily) {
    const AddressCase cases[] = {
        // An IPv4 server replacing an IPv6 one is saved as IPv4, zero bytes kept.
        {ISNS_ROW_ADDRESS, XRMGT_IPV6_TYPE, "10.0.0.5", XRMGT_IPV4_TYPE, address({10, 0, 0, 5})},
        {ISNS_ROW_ADDRESS, XRMGT_IPV4_TYPE, "2001:db8::5", XRMGT_IPV6_TYPE,
         address({0x20, 0x01, 0x0d, 0xb8}, 5)},
        {ISNS_ROW_ADDRESS_IPV4, XRMGT_IPV6_TYPE, "192.168.0.1", XRMGT_IPV4_TYPE,
         address({192, 168, 0, 1})},
        {ISNS_ROW_ADDRESS_IPV6, XRMGT_IPV4_TYPE, "fe80::1", XRMGT_IPV6_TYPE,
         address({0xfe, 0x80}, 1)},
    };
    for (const AddressCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << ISNSParam[c.row].keyword << " = " << c.text);
        paramtest::fillPattern(record_);
        record_.ipAddr.Type = c.typeBefore;
        XRM_ISNS_CONFIG expected = record_;
        std::memcpy(expected.ipAddr.IPAddress, c.bytes.data(), 16);
        expected.ipAddr.Type = c.type;

        ASSERT_EQ(paramSetByName(ISNSParam, ISNSParam[c.row].keyword, c.text), 0u);
        ASSERT_EQ(apply(c.row), 0u);
        EXPECT_EQ(std::memcmp(&expected, &record_, sizeof expected), 0);
        EXPECT_EQ(shown(c.row), c.text);
        paramFreeValues(ISNSParam);
    }
}

TEST_F(ISNSParamTest, TheIPv6AddressRowShowsIPv6TextWhateverTheType) {
    record_.ipAddr.Type = XRMGT_IPV4_TYPE;
    // As IPv6 these bytes pair into 0a00 and 0005 followed by six zero groups, hence a00:5::
    // below. The plain address row follows Type, which is IPv4 here.
    const uint8_t bytes[16] = {10, 0, 0, 5};
    std::memcpy(record_.ipAddr.IPAddress, bytes, 16);
    EXPECT_EQ(shown(ISNS_ROW_ADDRESS), "10.0.0.5");
    EXPECT_EQ(shown(ISNS_ROW_ADDRESS_IPV4), "10.0.0.5");
    EXPECT_EQ(shown(ISNS_ROW_ADDRESS_IPV6), "a00:5::");
}

TEST_F(ISNSParamTest, SwitchAndPortRoundTrip) {
    const struct {
        const char *keyword;
        const char *text;
        // Only the field that belongs to the keyword is read; the other one is filler.
        uint8_t discovery;
        uint16_t port;
    } cases[] = {
        {"ISNSON", "on", 1, 0},
        {"ISNSON", "off", 0, 0},
        {"ISNSPORT", "65535", 0, 65535},
        {"ISNSPORT", "3205", 0, 3205},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.keyword << " = " << c.text);
        paramtest::fillPattern(record_);
        XRM_ISNS_CONFIG expected = record_;
        const bool isSwitch = std::strcmp(c.keyword, "ISNSON") == 0;
        if (isSwitch)
            expected.performiSNSDiscovery = c.discovery;
        else
            expected.PortNumber = c.port;
        const uint32_t row = isSwitch ? ISNS_ROW_SWITCH : ISNS_ROW_PORT;
        ASSERT_EQ(paramSetByName(ISNSParam, c.keyword, c.text), 0u);
        ASSERT_EQ(apply(row), 0u);
        EXPECT_EQ(std::memcmp(&expected, &record_, sizeof expected), 0);
        EXPECT_EQ(shown(row), c.text);
        paramFreeValues(ISNSParam);
    }
}

TEST_F(ISNSParamTest, TheIPv6SwitchChangesNothingInTheRecord) {
    record_.performiSNSDiscovery = 1;
    const XRM_ISNS_CONFIG before = record_;
    ASSERT_EQ(paramSetByName(ISNSParam, "ISNSIPv6ON", "on"), 0u);
    EXPECT_EQ(paramtest::numberIn(ISNSParam[ISNS_ROW_IPV6_SWITCH]), PARAM_VALUE_ON);
    EXPECT_EQ(ISNSParam[ISNS_ROW_SWITCH].value,
              nullptr);  // found by keyword, not by the shared name
    EXPECT_EQ(apply(ISNS_ROW_IPV6_SWITCH), 0u);
    EXPECT_EQ(std::memcmp(&before, &record_, sizeof before), 0);
    EXPECT_EQ(shown(ISNS_ROW_IPV6_SWITCH), "on");
}

TEST_F(ISNSParamTest, RefusedValuesLeaveNoValueAndNeverReachTheRecord) {
    const struct {
        const char *keyword;
        const char *text;
        // 136 is expected for a non-empty text that is no address of the row's kind, 100 for an
        // empty text and for a bad number or switch. 65536 is one past what the 16-bit port can
        // hold.
        uint32_t status;
    } cases[] = {
        {"ISNSA_IPv6", "10.0.0.5", 136}, {"ISNSA_IPv4", "fe80::1", 136},
        {"ISNSA", "10.0.0", 136},        {"ISNSA", "", 100},
        {"ISNSA_IPv4", "", 100},         {"ISNSPORT", "65536", 100},
        {"ISNSPORT", "12a", 100},        {"ISNSON", "yes", 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.keyword << " = " << c.text);
        paramFreeValues(ISNSParam);
        paramtest::fillPattern(record_);
        const XRM_ISNS_CONFIG before = record_;
        EXPECT_EQ(paramSetByName(ISNSParam, c.keyword, c.text), c.status);
        for (uint32_t row = 0; row < ISNS_PARAM_ROWS; ++row) {
            // Rows are applied only when their own check passes, so a refused value that stayed
            // behind in a usable state would show up in the record.
            if (ISNSParam[row].check() == 0) ISNSParam[row].toIFW(&record_, nullptr);
        }
        EXPECT_EQ(std::memcmp(&before, &record_, sizeof before), 0);
    }
    // A refused address also drops the address held before it.
    ASSERT_EQ(paramSetByName(ISNSParam, "ISNSA", "10.0.0.5"), 0u);
    EXPECT_EQ(paramSetByName(ISNSParam, "ISNSA", "10.0.0"), 136u);
    EXPECT_EQ(ISNSParam[ISNS_ROW_ADDRESS].value, nullptr);
}

TEST_F(ISNSParamTest, SlotsWithoutARecordOrValue) {
    char text[HBA_VALUE_TEXT_SIZE];
    EXPECT_EQ(ISNSAtoISNS(nullptr, nullptr), 100u);
    EXPECT_EQ(ISNSAtoISNS(&record_, nullptr), 100u);
    EXPECT_EQ(ISNS_PORTtoISNS(&record_, nullptr), 100u);
    EXPECT_EQ(getISNSA(nullptr, text), 0u);
    // text was never initialised, so the getter itself must have written the terminator despite
    // the null record.
    EXPECT_STREQ(text, "");
    EXPECT_EQ(getISNS_PORT(nullptr, nullptr), 0u);
}

TEST_F(ISNSParamTest, EverySlotTracesItsName) {
    testsupport::TraceCapture capture(400);
    setISNSA("10.0.0.5");
    checkISNS_PORT();
    EXPECT_NE(capture.text().find("setISNSA"), std::string::npos);
    EXPECT_NE(capture.text().find("checkISNS_PORT"), std::string::npos);
    // The trace names the slot but must not carry the value given to it.
    EXPECT_EQ(capture.text().find("10.0.0.5"), std::string::npos);
}

}  // namespace
