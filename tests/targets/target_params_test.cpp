// The target parameter table: every settable row from text to the entry and
// back, the values each row refuses, the read-only rows, the applier's stop
// on a failed write, and values that must not outlive their operation.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "framework/param_table.h"
#include "hba/hba_param_table.h"
#include "hba/param_prompts.h"
#include "hba/port_content_hooks.h"
#include "hba/port_table.h"
#include "support/case_names.h"
#include "support/console_input.h"
#include "support/trace_capture.h"
#include "targets/target_params.h"
#include "xrm/xrm.h"
#include "xrm/xrm_families.h"

namespace {

// Sends text through cl_setTgtParam into the global TGTParam table, lets ParamsToDDB write the
// pending values into a slot's entry in row order, and reads them back with TGT_rowText. A pending
// value lives in the table, shared by all tests, until it is released; the fixture therefore
// releases before and after a test, and a TgtParamOperation does the same around one operation.
// Two case tables cover accepted and refused values. Entries hold a byte pattern and are compared
// byte by byte with a copy, so a write to a wrong field shows as well as a missing one.
constexpr size_t kSession = offsetof(DEVICEENTRYISCSI, DeviceInfo);
// Offset of a session field counted from the start of the whole entry, since the byte comparison
// runs over the entry and DeviceInfo lies inside it.
#define SES(field) (kSession + offsetof(DEVICEINFOISCSI, field))
#define DDB(field) offsetof(DEVICEENTRYISCSI, field)
constexpr size_t kName = DDB(EntryInfo) + offsetof(ENTRYINFOISCSI, iSCSIName);
constexpr size_t kAddress = DDB(EntryInfo) + offsetof(ENTRYINFOISCSI, IPAddr);

constexpr uint32_t kSlot = 5;
constexpr uint32_t kK7QModel = 0x8240;

enum class Family { IPv4, IPv6 };

// A byte range the row may write; for a 16-bit option word, the bits of mask.
struct Field {
    size_t offset;
    size_t size;
    // Zero stands for no mask: all bits of the range may change. A nonzero mask is spread over two
    // bytes, so it belongs with a size of 2.
    uint16_t mask = 0;
};

// Compares case-sensitively and skips rows without a keyword, as strcmp must not get null. An
// unknown keyword records a failure and returns row 0, so the caller goes on with a valid index
// but the test still fails.
uint32_t rowOf(const char *keyword) {
    for (uint32_t i = 0; TGTParam[i].id != PARAM_END_ID; ++i) {
        if (TGTParam[i].keyword != nullptr && std::strcmp(TGTParam[i].keyword, keyword) == 0)
            return i;
    }
    ADD_FAILURE() << "no row " << keyword;
    return 0;
}

// One port in slot 0 with a target table whose slots 5 and 6 hold entries
// filled with a byte pattern, so that a write to the wrong place shows.
class TargetParams : public ::testing::Test {
protected:
    // Builds port 0 by hand. The port points straight into slots_, so the vector must not be
    // resized while a test runs. The port is made current because rows such as the throttle look
    // at the current port's model when a value is set. Slots other than 5 and 6 keep a null entry.
    TargetParams() : slots_(HBA_MAX_TARGETS) {
        std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
        port_.IFW = &ifw_;
        port_.TgtTbl = slots_.data();
        port_.tableInst = 0;
        port_.hbaModel = XRM_MODEL_7330;
        INITFW &image = ifw_.IFW_image;
        const uint8_t interfaceId[8] = {0x02, 0x0e, 0x1e, 0xff, 0xfe, 0x00, 0x00, 0x01};
        std::memcpy(image.IPv6InterfaceID, interfaceId, sizeof interfaceId);
        // The two port addresses differ in their last byte, so a source address taken from the
        // wrong one is told apart when the row is shown again.
        const uint8_t address0[16] = {0xfd, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0a};
        const uint8_t address1[16] = {0xfd, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0b};
        std::memcpy(image.IPv6Address0.IPAddress, address0, 16);
        std::memcpy(image.IPv6Address1.IPAddress, address1, 16);
        image.IPv6Address0.Type = XRMGT_IPV6_TYPE;
        image.IPv6Address1.Type = XRMGT_IPV6_TYPE;
        HBA_hbaTable[0] = &port_;
        HBA_setCurrentInstance(0);
        fill(ddb_, Family::IPv4);
        fill(other_, Family::IPv4);
        slots_[kSlot].dev = &ddb_;
        slots_[kSlot + 1].dev = &other_;
        // Drops values that code running before this test may have left in the global table; the
        // first apply would otherwise write them.
        TGT_releaseParamValues();
    }
    // The global port table points at a member of this object, so it is cleared before the object
    // goes. Pending values are released as well, since they would outlive the test.
    ~TargetParams() override {
        TGT_releaseParamValues();
        HBA_setCurrentInstance(HBA_NO_INSTANCE);
        std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
    }

    // Fills the whole entry with the pattern and then sets what makes it an IPv4 or IPv6 entry.
    // The option bit and the address type must agree, because the rows choose their field by the
    // entry's family. The result depends on the family alone, so a second call gives an identical
    // entry.
    static void fill(DEVICEENTRYISCSI &entry, Family family) {
        auto *bytes = reinterpret_cast<uint8_t *>(&entry);
        // The first bytes are 11, 48 and 85. As 37 is odd the sequence repeats after 256 bytes and
        // no sooner, so neighbouring bytes differ and a value written one byte off does not go
        // unnoticed.
        for (size_t i = 0; i < sizeof entry; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
        if (family == Family::IPv6) {
            entry.Options = static_cast<uint16_t>(entry.Options | XRM_DDB_OPT_IPV6);
            entry.EntryInfo.IPAddr.Type = XRMGT_IPV6_TYPE;
        } else {
            entry.Options = static_cast<uint16_t>(entry.Options & ~XRM_DDB_OPT_IPV6);
            entry.EntryInfo.IPAddr.Type = XRMGT_IPV4_TYPE;
        }
        // Set for both families, so that the rows on the local source address find an IPv6 address
        // there; a test that wants none changes the type itself.
        entry.IPv6AddrLocal.Type = XRMGT_IPV6_TYPE;
    }

    // For rows that must have a text: a nonzero status fails the test. No current-IP record is
    // passed, so the redirect address row, which needs one, is read with TGT_rowText directly.
    std::string text(uint32_t row, const DEVICEENTRYISCSI &entry) {
        char out[HBA_VALUE_TEXT_SIZE] = {};
        EXPECT_EQ(TGT_rowText(row, &entry, nullptr, out), 0u) << TGTParam[row].name;
        return out;
    }

    // Applies whatever is pending in the global table, not just the value set last.
    uint32_t apply(uint32_t slot = kSlot) { return ParamsToDDB(TGTParam, &port_, slot); }

    // Compares raw bytes, so reserved fields and option bits that no row shows are covered too.
    static bool sameBytes(const DEVICEENTRYISCSI &a, const DEVICEENTRYISCSI &b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }

    testsupport::ConsoleInput input_{"\n\n\n"};  // answers a pause, never blocks
    hbaEntry_t port_{};
    hbaIFW_t ifw_{};
    std::vector<HBATgtEntry> slots_;
    DEVICEENTRYISCSI ddb_{};
    DEVICEENTRYISCSI other_{};
};

// ---- Every settable row: text, check, write, the entry, the text again --------------------

struct RoundTrip {
    const char *keyword;
    const char *value;
    // The family the entry has before the write. For TGTIPv6 the write itself changes it, so "on"
    // starts from an IPv4 entry and "off" from an IPv6 one.
    Family family;
    const char *shown;  // the row's text afterwards
    // Everything the row is allowed to touch. A byte or bit outside these ranges that changes
    // fails the test.
    std::vector<Field> fields;
    // The port model during the set; the TGT7320DACK row is refused on the default model and needs
    // the 7320.
    uint32_t model = XRM_MODEL_7330;
};

// The text becomes part of the test's name, so a value longer than 40 characters is given by its
// length: the long target name appears as "223 characters".
void PrintTo(const RoundTrip &c, std::ostream *os) {
    *os << c.keyword << " ";
    if (std::strlen(c.value) > 40)
        *os << std::strlen(c.value) << " characters";
    else
        *os << c.value;
    *os << (c.family == Family::IPv6 ? " ipv6" : " ipv4");
}

class TargetParamRoundTrip : public TargetParams,
                             public ::testing::WithParamInterface<RoundTrip> {};

// The prefix has 28 characters and 195 follow, 223 in all: the longest name accepted, as 224 is
// among the refusals. It has to be defined before the case table, which keeps pointers to its
// text.
const std::string kLongName = "iqn.2026-01.example.storage:" + std::string(223 - 28, 'n');

// On/off rows appear with both words because the pattern may already hold the bit; one of the two
// then has to change it. Some values come back in another form: the ISID 0xABC is shown with
// twelve digits and the flow label 0x7 with five. TGTPORT appears for both families since it
// writes a different port field in each, and TGTTOS may change an option bit besides its value
// byte.
const RoundTrip kRoundTrips[] = {
    {"TGTINAME", "iqn.2026-01.example:disk1", Family::IPv4, "iqn.2026-01.example:disk1",
     {{kName, TGT_NAME_FIELD_BYTES}}},
    {"TGTINAME", kLongName.c_str(), Family::IPv4, kLongName.c_str(),
     {{kName, TGT_NAME_FIELD_BYTES}}},
    {"TGTINAME_IPv6", "iqn.2026-01.example:six", Family::IPv6, "iqn.2026-01.example:six",
     {{kName, TGT_NAME_FIELD_BYTES}}},
    {"TGTET", "32768", Family::IPv4, "32768", {{SES(exeThrottle), 2}}},
    {"TGTET", "0", Family::IPv4, "0", {{SES(exeThrottle), 2}}},
    {"TGTFB", "1", Family::IPv4, "1", {{SES(firstBurstSize), 2}}},
    {"TGTFB", "32768", Family::IPv4, "32768", {{SES(firstBurstSize), 2}}},
    {"TGTFNK", "on", Family::IPv4, "on", {{SES(iSCSIOptions), 2, 0x8000}}},
    {"TGTFNK", "off", Family::IPv4, "off", {{SES(iSCSIOptions), 2, 0x8000}}},
    {"TGTIHD", "on", Family::IPv4, "on", {{SES(iSCSIOptions), 2, 0x2000}}},
    {"TGTIHD", "off", Family::IPv4, "off", {{SES(iSCSIOptions), 2, 0x2000}}},
    {"TGTIDD", "on", Family::IPv4, "on", {{SES(iSCSIOptions), 2, 0x1000}}},
    {"TGTIDD", "off", Family::IPv4, "off", {{SES(iSCSIOptions), 2, 0x1000}}},
    {"TGTIID", "on", Family::IPv4, "on", {{SES(iSCSIOptions), 2, 0x0800}}},
    {"TGTIID", "off", Family::IPv4, "off", {{SES(iSCSIOptions), 2, 0x0800}}},
    {"TGTIIR2T", "on", Family::IPv4, "on", {{SES(iSCSIOptions), 2, 0x0400}}},
    {"TGTIIR2T", "off", Family::IPv4, "off", {{SES(iSCSIOptions), 2, 0x0400}}},
    {"TGTCA", "on", Family::IPv4, "on", {{SES(iSCSIOptions), 2, 0x0080}}},
    {"TGTCA", "off", Family::IPv4, "off", {{SES(iSCSIOptions), 2, 0x0080}}},
    {"TGTBCA", "on", Family::IPv4, "on", {{SES(iSCSIOptions), 2, 0x0010}}},
    {"TGTBCA", "off", Family::IPv4, "off", {{SES(iSCSIOptions), 2, 0x0010}}},
    {"TGTISNACK", "on", Family::IPv4, "on", {{SES(iSCSIOptions), 2, 0x0040}}},
    {"TGTISNACK", "off", Family::IPv4, "off", {{SES(iSCSIOptions), 2, 0x0040}}},
    {"TGTLDS", "on", Family::IPv4, "on", {{SES(iSCSIOptions), 2, 0x0020}}},
    {"TGTLDS", "off", Family::IPv4, "off", {{SES(iSCSIOptions), 2, 0x0020}}},
    {"TGTIS", "on", Family::IPv4, "on", {{SES(iSCSIOptions), 2, 0x0004}}},
    {"TGTIS", "off", Family::IPv4, "off", {{SES(iSCSIOptions), 2, 0x0004}}},
    {"TGTKATO", "32768", Family::IPv4, "32768", {{SES(keepAliveTimeout), 2}}},
    {"TGTKATO", "0", Family::IPv4, "0", {{SES(keepAliveTimeout), 2}}},
    {"TGTDTO", "2", Family::IPv4, "2", {{SES(DefaultTime2Wait), 2}}},
    {"TGTMB", "32768", Family::IPv4, "32768", {{SES(maxBurstSize), 2}}},
    {"TGTMOR2T", "1", Family::IPv4, "1", {{SES(maxOutstandingR2T), 2}}},
    {"TGTPORT", "3261", Family::IPv4, "3261", {{SES(portNumber), 2}}},
    {"TGTPORT", "65535", Family::IPv6, "65535", {{SES(IPv6PortNumber), 2}}},
    {"TGTTCPN", "on", Family::IPv4, "on", {{SES(TCPOptions), 2, 0x0020}}},
    {"TGTTCPN", "off", Family::IPv6, "off", {{SES(IPv6TCPOptions), 2, 0x0020}}},
    {"TGTTMS", "on", Family::IPv4, "on", {{SES(TCPOptions), 2, 0x0001}}},
    {"TGTTMS", "off", Family::IPv6, "off", {{SES(IPv6TCPOptions), 2, 0x0001}}},
    {"TGTTMT", "65535", Family::IPv4, "65535", {{SES(taskMngmntTimeout), 2}}},
    {"TGTISID", "0x400001370000", Family::IPv4, "0x400001370000",
     {{DDB(InitiatorSessID), 6}}},
    {"TGTISID", "0xABC", Family::IPv4, "0x000000000abc", {{DDB(InitiatorSessID), 6}}},
    {"TGTIPADD", "192.168.7.9", Family::IPv4, "192.168.7.9", {{kAddress, 16}}},
    {"TGTIPADD", "fd00::5", Family::IPv6, "fd00::5", {{kAddress, 16}}},
    {"TGTWINSCALEEN", "on", Family::IPv4, "on", {{SES(TCPOptions), 2, 0x0010}}},
    {"TGTWINSCALEEN", "off", Family::IPv6, "off", {{SES(IPv6TCPOptions), 2, 0x0010}}},
    {"TGTRXWINSCALE", "14", Family::IPv4, "14", {{SES(TCPRxWindowScaleFactor), 1}}},
    {"TGTRXWINSCALE", "0", Family::IPv6, "0", {{SES(IPv6TCPRxWindowScale), 1}}},
    {"TGTIPv6", "on", Family::IPv4, "on", {{DDB(Options), 2, 0x0100}}},
    {"TGTIPv6", "off", Family::IPv6, "off", {{DDB(Options), 2, 0x0100}}},
    {"TGTIPV6A", "fe80::1:2", Family::IPv6, "fe80::1:2", {{kAddress, 16}}},
    {"TGTPORT_IPv6", "32768", Family::IPv6, "32768", {{SES(IPv6PortNumber), 2}}},
    {"TGTDIFEN_IPv6", "on", Family::IPv4, "on", {{DDB(Options), 2, 0x0010}}},
    {"TGTDIFEN_IPv6", "off", Family::IPv6, "off", {{DDB(Options), 2, 0x0010}}},
    {"TGTMSS", "1460", Family::IPv4, "1460", {{DDB(MaxSegmentSize), 2}}},
    {"TGTTOS", "46", Family::IPv4, "46", {{SES(IPv4TOS), 1}, {SES(IPOptions), 2, 0x4000}}},
    {"TGTTOS", "0", Family::IPv4, "0", {{SES(IPv4TOS), 1}, {SES(IPOptions), 2, 0x4000}}},
    {"TGTFLWLBL", "0xabcde", Family::IPv6, "0xabcde", {{SES(IPv6FlowLabel), 3}}},
    {"TGTFLWLBL", "0x7", Family::IPv6, "0x00007", {{SES(IPv6FlowLabel), 3}}},
    {"TGT7320DACK", "on", Family::IPv4, "on", {{SES(TCPOptions), 2, 0x8000}}, XRM_MODEL_7320},
    {"TGT7320DACK", "off", Family::IPv6, "off", {{SES(TCPOptions), 2, 0x8000}}, XRM_MODEL_7320},
    {"TGTSRCADDR", "0", Family::IPv6, "0", {{DDB(IPv6AddrLocal), 16}}},
    {"TGTSRCADDR", "1", Family::IPv6, "1", {{DDB(IPv6AddrLocal), 16}}},
    {"TGTSRCADDR", "2", Family::IPv6, "2", {{DDB(IPv6AddrLocal), 16}}},
    {"TGTSRCADDR", "3", Family::IPv6, "3", {{DDB(IPv6AddrLocal), 16}}},
};

TEST_P(TargetParamRoundTrip, WritesOnlyItsOwnFieldAndShowsTheValueAgain) {
    const RoundTrip &c = GetParam();
    // The model has to be in place before the set, because a row checks it when it takes the value
    // and not when it is applied.
    port_.hbaModel = c.model;
    fill(ddb_, c.family);
    const DEVICEENTRYISCSI before = ddb_;
    const uint32_t row = rowOf(c.keyword);
    {
        // The operation ends with this block and releases the pending value, so the text read
        // below can come only from the entry.
        const TgtParamOperation operation;
        ASSERT_EQ(cl_setTgtParam(c.keyword, c.value), 0u);
        ASSERT_EQ(apply(), 0u);
    }
    EXPECT_EQ(slots_[kSlot].modified, 1u);
    EXPECT_EQ(text(row, ddb_), c.shown);

    const auto *now = reinterpret_cast<const uint8_t *>(&ddb_);
    const auto *was = reinterpret_cast<const uint8_t *>(&before);
    // Holds, for each byte of the entry, the bits the row may change; it starts at zero, so what
    // no field lists must stay as it was.
    std::vector<uint8_t> maySetBits(sizeof ddb_, 0);
    for (const Field &field : c.fields) {
        for (size_t i = 0; i < field.size; ++i) {
            // For mask 0x2000 the low byte is 0x00 and the high byte 0x20: nothing in the word's
            // first byte may change, and one bit in its second may.
            const uint16_t mask = field.mask;
            // Option words are little-endian: the mask's low byte first.
            maySetBits[field.offset + i] =
                mask == 0 ? 0xFF : static_cast<uint8_t>(i == 0 ? mask & 0xFF : mask >> 8);
        }
    }
    for (size_t i = 0; i < sizeof ddb_; ++i) {
        // The allowed bits are cleared on both sides before the comparison. That the value itself
        // arrived is not seen here but from the text above.
        EXPECT_EQ(now[i] & ~maySetBits[i], was[i] & ~maySetBits[i])
            << "byte " << i << " changed by " << c.keyword;
    }
    // The other slot's entry is no part of the apply.
    DEVICEENTRYISCSI untouched{};
    // Filling a fresh entry with the constructor's arguments gives what slot 6 held at the start,
    // so no copy has to be kept.
    fill(untouched, Family::IPv4);
    EXPECT_TRUE(sameBytes(other_, untouched));
}

INSTANTIATE_TEST_SUITE_P(EverySettableRow, TargetParamRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         testsupport::NameFromPrintTo());

TEST_F(TargetParams, EverySettableRowIsInTheRoundTripTable) {
    // A settable row left out of the table above would go untested.
    for (uint32_t i = 0; TGTParam[i].id != PARAM_END_ID; ++i) {
        // Read-only rows are left out here because they cannot be set; their own test counts and
        // refuses them.
        if ((TGTParam[i].type & PARAM_TYPE_READ_ONLY) != 0) continue;
        bool covered = false;
        // One case per keyword is enough to count as covered. Whether both families or both words
        // are tried is up to the table.
        for (const RoundTrip &c : kRoundTrips)
            covered = covered || std::strcmp(c.keyword, TGTParam[i].keyword) == 0;
        EXPECT_TRUE(covered) << TGTParam[i].keyword;
    }
}

TEST_F(TargetParams, TableHasItsRowsInOrderAndEndsWithTheEndRow) {
    // The TGT_ROW_ constants are used directly as indexes, so a row's id must equal its position;
    // a row inserted without renumbering would make them read the wrong row.
    for (uint32_t i = 0; i < TGT_PARAM_ROWS; ++i) EXPECT_EQ(TGTParam[i].id, i);
    EXPECT_EQ(TGTParam[TGT_PARAM_ROWS].id, PARAM_END_ID);
    EXPECT_STREQ(TGTParam[TGT_ROW_PORT].name, "TGT_Port");
    EXPECT_STREQ(TGTParam[TGT_ROW_IPV6_SOURCE_ADDR].keyword, "TGTSRCADDR_CONT");
    EXPECT_EQ(TGTParam[TGT_ROW_TARGET_IP_ADDRESS].flags, 0x43u);
    EXPECT_EQ(TGTParam[TGT_ROW_IPV6_ADDRESS].flags, 0x88u);
    EXPECT_EQ(TGTParam[TGT_ROW_DDB_IPV6].flags, 0x4u);
}

// ---- Values the rows refuse ------------------------------------------------------------

struct Refusal {
    const char *keyword;
    // A std::string rather than a pointer, since several cases build their value, such as 224
    // times the letter n, and the text has to live as long as the case.
    std::string value;
    // The status expected from setting the value. The apply that follows is expected to succeed,
    // as nothing is left to write.
    uint32_t status;
    Family family = Family::IPv4;
    uint32_t model = XRM_MODEL_7330;
    // Names the case in place of the value, which may be empty, very long or contain a line feed.
    const char *what = "";
};

void PrintTo(const Refusal &c, std::ostream *os) { *os << c.keyword << " " << c.what; }

class TargetParamRefusal : public TargetParams, public ::testing::WithParamInterface<Refusal> {};

// Many cases sit just past a limit: 65536 for a port, 32769 for a timeout or burst, 15 for the
// window scale, 224 characters for a name. Status 136 is for address text that does not parse,
// whereas an empty address gets the general 100. The throttle value 16 and the word "on" for
// TGT7320DACK are refused because of the model, not the text.
const Refusal kRefusals[] = {
    {"TGTPORT", "32a0", 100, Family::IPv4, XRM_MODEL_7330, "letters in a number"},
    {"TGTPORT", "65536", 100, Family::IPv4, XRM_MODEL_7330, "above the port range"},
    {"TGTPORT", "-1", 100, Family::IPv4, XRM_MODEL_7330, "negative"},
    {"TGTPORT", "", 100, Family::IPv4, XRM_MODEL_7330, "empty"},
    {"TGTPORT", "99999999999", 100, Family::IPv4, XRM_MODEL_7330, "beyond 32 bits"},
    {"TGTKATO", "32769", 100, Family::IPv4, XRM_MODEL_7330, "keep alive too long"},
    {"TGTKATO", "30s", 100, Family::IPv4, XRM_MODEL_7330, "keep alive with a unit"},
    {"TGTFB", "0", 100, Family::IPv4, XRM_MODEL_7330, "first burst zero"},
    {"TGTMB", "32769", 100, Family::IPv4, XRM_MODEL_7330, "max burst too large"},
    {"TGTMOR2T", "0", 100, Family::IPv4, XRM_MODEL_7330, "no outstanding R2T"},
    {"TGTDTO", "32769", 100, Family::IPv4, XRM_MODEL_7330, "time to wait too long"},
    {"TGTET", "32769", 100, Family::IPv4, XRM_MODEL_7330, "throttle too large"},
    {"TGTET", "16", 100, Family::IPv4, kK7QModel, "throttle on the K7Q family"},
    {"TGTRXWINSCALE", "15", 100, Family::IPv4, XRM_MODEL_7330, "window scale above 14"},
    {"TGTTOS", "256", 100, Family::IPv4, XRM_MODEL_7330, "type of service above a byte"},
    {"TGTPORT_IPv6", "32769", 100, Family::IPv6, XRM_MODEL_7330, "IPv6 port too large"},
    {"TGTSRCADDR", "4", 100, Family::IPv6, XRM_MODEL_7330, "no such source"},
    {"TGTMSS", "65536", 100, Family::IPv4, XRM_MODEL_7330, "segment above 16 bits"},
    {"TGTINAME", std::string(224, 'n'), 100, Family::IPv4, XRM_MODEL_7330, "name of 224"},
    {"TGTINAME", std::string(300, 'n'), 100, Family::IPv4, XRM_MODEL_7330, "name of 300"},
    {"TGTINAME_IPv6", std::string(224, 'n'), 100, Family::IPv6, XRM_MODEL_7330,
     "IPv6 name of 224"},
    {"TGTINAME", "iqn.x\nTGTPORT 1", 100, Family::IPv4, XRM_MODEL_7330, "line feed in a name"},
    {"TGTINAME", "", 100, Family::IPv4, XRM_MODEL_7330, "empty name"},
    {"TGTIHD", "yes", 100, Family::IPv4, XRM_MODEL_7330, "on off word"},
    {"TGTCA", "1", 100, Family::IPv4, XRM_MODEL_7330, "on off as a digit"},
    {"TGTIPADD", "10.0.0.300", 136, Family::IPv4, XRM_MODEL_7330, "address part above 255"},
    {"TGTIPADD", "fd00::zz", 136, Family::IPv4, XRM_MODEL_7330, "bad IPv6 text"},
    {"TGTIPADD", "", 100, Family::IPv4, XRM_MODEL_7330, "no address"},
    {"TGTIPV6A", "192.168.1.1", 136, Family::IPv6, XRM_MODEL_7330, "IPv4 text for IPv6"},
    {"TGTISID", "0x1234567890abc", 100, Family::IPv4, XRM_MODEL_7330, "ISID of 13 digits"},
    {"TGTISID", "123456", 100, Family::IPv4, XRM_MODEL_7330, "ISID without 0x"},
    {"TGTISID", "0xzz", 100, Family::IPv4, XRM_MODEL_7330, "ISID not hex"},
    {"TGTISID", "0x", 100, Family::IPv4, XRM_MODEL_7330, "ISID without digits"},
    {"TGTFLWLBL", "0x123456", 100, Family::IPv6, XRM_MODEL_7330, "label of 6 digits"},
    {"TGTFLWLBL", "x1234", 100, Family::IPv6, XRM_MODEL_7330, "label without 0"},
    {"TGTFLWLBL", "0x12g", 100, Family::IPv6, XRM_MODEL_7330, "label not hex"},
    {"TGT7320DACK", "on", 100, Family::IPv4, XRM_MODEL_7330, "delayed ACK off the 7320"},
    {"TGTNOSUCH", "1", 100, Family::IPv4, XRM_MODEL_7330, "unknown keyword"},
    {"tgtport", "3260", 100, Family::IPv4, XRM_MODEL_7330, "keyword in the wrong case"},
};

TEST_P(TargetParamRefusal, IsRefusedAndLeavesTheEntryAlone) {
    const Refusal &c = GetParam();
    port_.hbaModel = c.model;
    fill(ddb_, c.family);
    const DEVICEENTRYISCSI before = ddb_;
    const TgtParamOperation operation;
    EXPECT_EQ(cl_setTgtParam(c.keyword, c.value.c_str()), c.status);
    // Looks at all rows, since a keyword can share its field with another row and a value left in
    // either would be written by the next apply.
    for (uint32_t i = 0; TGTParam[i].id != PARAM_END_ID; ++i)
        EXPECT_EQ(TGTParam[i].value, nullptr) << "row " << TGTParam[i].name << " kept a value";
    // With nothing pending the apply succeeds without writing, and it must not mark the slot as
    // modified, or a save would write an unchanged entry.
    EXPECT_EQ(apply(), 0u);
    EXPECT_TRUE(sameBytes(ddb_, before));
    EXPECT_EQ(slots_[kSlot].modified, 0u);
}

INSTANTIATE_TEST_SUITE_P(Values, TargetParamRefusal, ::testing::ValuesIn(kRefusals),
                         testsupport::NameFromPrintTo());

// ---- Read-only rows ------------------------------------------------------------------

TEST_F(TargetParams, ReadOnlyRowsAreRefusedByKeywordAndNameAndNeverApplied) {
    const DEVICEENTRYISCSI before = ddb_;
    const TgtParamOperation operation;
    // Counting the rows keeps the loop from passing without having checked any.
    uint32_t readOnly = 0;
    for (uint32_t i = 0; TGTParam[i].id != PARAM_END_ID; ++i) {
        const paramEntry_t &row = TGTParam[i];
        if ((row.type & PARAM_TYPE_READ_ONLY) == 0) continue;
        ++readOnly;
        // A row can be addressed by keyword or by name, so both ways have to be closed. Status 107
        // tells a read-only row from a bad value, which gives 100.
        EXPECT_EQ(cl_setTgtParam(row.keyword, "1"), 107u) << row.keyword;
        EXPECT_EQ(cl_setTgtParam(row.name, "on"), 107u) << row.name;
        EXPECT_EQ(row.value, nullptr) << row.name;
        EXPECT_NE(row.check(), 0u) << row.name;
    }
    // Making a row settable fails here, and in the coverage test too until the round-trip table
    // has a case for it.
    EXPECT_EQ(readOnly, 30u);  // the rows the table marks read-only
    EXPECT_EQ(apply(), 0u);
    EXPECT_TRUE(sameBytes(ddb_, before));
    EXPECT_EQ(slots_[kSlot].modified, 0u);
}

TEST_F(TargetParams, ReadOnlyRowsShowTheEntry) {
    ddb_.TargetID = 77;
    // Bit 0x0400 is the permanent redirect. The other two bits turn on the active and target-entry
    // rows, while access granted stays off because its bit is not among them.
    ddb_.Options = static_cast<uint16_t>(0x0008 | 0x0002 | 0x0400);
    ddb_.DeviceInfo.iSCSIOptions = static_cast<uint16_t>(0x4000 | 0x0002);
    ddb_.DeviceInfo.IPOptions = 0x0010;
    // The word is 0x4A. The timer scale is the 5 shifted up by one, and the remaining bit 0x40 is
    // what the timestamp row shows as 1.
    ddb_.DeviceInfo.TCPOptions = static_cast<uint16_t>((5u << 1) | 0x0040);
    ddb_.DeviceInfo.retryCount = 9;
    ddb_.MaxTxDataSegmentLen = 4096;
    // A type other than IPv6 is what makes the local address count as absent for the two rows
    // checked further down.
    ddb_.IPv6AddrLocal.Type = XRMGT_IPV4_TYPE;
    EXPECT_EQ(text(TGT_ROW_TARGET_ID, ddb_), "77");
    EXPECT_EQ(text(TGT_ROW_ACTIVE, ddb_), "on");
    EXPECT_EQ(text(TGT_ROW_ACCESS_GRANTED, ddb_), "off");
    EXPECT_EQ(text(TGT_ROW_TARGET_ENTRY, ddb_), "on");
    EXPECT_EQ(text(TGT_ROW_FRAGMENTATION, ddb_), "off");  // on when the bit is clear
    EXPECT_EQ(text(TGT_ROW_SEND_MARKERS, ddb_), "on");
    EXPECT_EQ(text(TGT_ROW_ERROR_RECOVERY_LEVEL, ddb_), "2");
    EXPECT_EQ(text(TGT_ROW_TIMER_SCALE, ddb_), "5");
    EXPECT_EQ(text(TGT_ROW_TIMESTAMP_ENABLE, ddb_), "1");
    EXPECT_EQ(text(TGT_ROW_RETRY_COUNT, ddb_), "9");
    EXPECT_EQ(text(TGT_ROW_MAX_TX_DATA_SEGMENT_LEN, ddb_), "0");  // always 0
    EXPECT_EQ(text(TGT_ROW_REDIRECT_IPADDR_STATE, ddb_), "Permanent Redirect");
    // The redirect text depends on two bits: 0x0200 alone is temporary, 0x0400 alone permanent,
    // 0x0600 has both, and 0 neither.
    ddb_.Options = 0x0200;
    EXPECT_EQ(text(TGT_ROW_REDIRECT_IPADDR_STATE, ddb_), "Temporary Redirect");
    ddb_.Options = 0x0600;
    EXPECT_EQ(text(TGT_ROW_REDIRECT_IPADDR_STATE, ddb_), "Perm & Temp Redirect");
    ddb_.Options = 0;
    EXPECT_EQ(text(TGT_ROW_REDIRECT_IPADDR_STATE, ddb_), "Not Redirected");

    char out[HBA_VALUE_TEXT_SIZE] = {};
    // No local IPv6 address: the rows that show it have nothing to show.
    EXPECT_EQ(TGT_rowText(TGT_ROW_LOCAL_IPV6_ADDRESS, &ddb_, nullptr, out), 100u);
    EXPECT_EQ(text(TGT_ROW_IPV6_SOURCE_ADDR_FLG, ddb_), "-1");
    // The flow label of an IPv4 entry is no field it has.
    EXPECT_EQ(TGT_rowText(TGT_ROW_IPV6_FLOW_LABEL, &ddb_, nullptr, out), 131u);

    // Row 59 reads the slot's current-IP record, not the entry.
    CURRENTIPINFO current{};
    const uint8_t redirected[4] = {10, 1, 2, 3};
    std::memcpy(current.Addr.IPAddress, redirected, sizeof redirected);
    ASSERT_EQ(TGT_rowText(TGT_ROW_REDIRECT_IPADDR, &ddb_, &current, out), 0u);
    EXPECT_STREQ(out, "10.1.2.3");
    // Without the record the row has no address to show and reports that instead of falling back
    // on the entry.
    EXPECT_EQ(TGT_rowText(TGT_ROW_REDIRECT_IPADDR, &ddb_, nullptr, out), 100u);
}

// ---- The applier ------------------------------------------------------------------------

TEST_F(TargetParams, FailedWriteStopsTheApplyKeepingTheRowsBeforeIt) {
    fill(ddb_, Family::IPv6);
    // The expectation starts as a copy and gets the single change that should survive, so a write
    // by either later row shows in the byte comparison.
    DEVICEENTRYISCSI expected = ddb_;
    testsupport::TraceCapture trace;
    const TgtParamOperation operation;
    ASSERT_EQ(cl_setTgtParam("TGTKATO", "30"), 0u);    // row 26, before the failure
    ASSERT_EQ(cl_setTgtParam("TGTTOS", "10"), 0u);     // row 54: no field of an IPv6 entry
    ASSERT_EQ(cl_setTgtParam("TGTFLWLBL", "0x1"), 0u); // row 61, after it
    // The row's own status comes back from the apply. Rows are written in table order and there is
    // no rollback: the keep-alive of row 26 is already in the entry, the label of row 61 never
    // gets there.
    EXPECT_EQ(apply(), 131u);
    EXPECT_NE(trace.text().find("Error translating value. Entered.\n"), std::string::npos);
    expected.DeviceInfo.keepAliveTimeout = 30;
    EXPECT_TRUE(sameBytes(ddb_, expected));
    // Set although the apply failed, because the entry has changed by then and no longer matches
    // the adapter.
    EXPECT_EQ(slots_[kSlot].modified, 1u);
}

TEST_F(TargetParams, IPv6PortOnAnIPv4EntryWritesNothingAndDoesNotFail) {
    const DEVICEENTRYISCSI before = ddb_;
    const TgtParamOperation operation;
    ASSERT_EQ(cl_setTgtParam("TGTPORT_IPv6", "3260"), 0u);
    // Unlike the type-of-service row on an IPv6 entry, which stops the apply with 131, this row
    // passes over an entry of the other family with status 0, so the rows after it still run.
    EXPECT_EQ(apply(), 0u);
    EXPECT_TRUE(sameBytes(ddb_, before));
}

TEST_F(TargetParams, LaterRowsOverwriteEarlierOnesOnTheSameField) {
    fill(ddb_, Family::IPv6);
    const TgtParamOperation operation;
    // On an IPv6 entry TGTPORT and TGTPORT_IPv6 write the same field, as do the two address rows.
    // The row further down the table is applied last and wins, so 3262 replaces 3261.
    ASSERT_EQ(cl_setTgtParam("TGTPORT", "3261"), 0u);
    ASSERT_EQ(cl_setTgtParam("TGTPORT_IPv6", "3262"), 0u);
    ASSERT_EQ(cl_setTgtParam("TGTIPADD", "fd00::1"), 0u);
    ASSERT_EQ(cl_setTgtParam("TGTIPV6A", "fd00::2"), 0u);
    ASSERT_EQ(apply(), 0u);
    EXPECT_EQ(static_cast<int>(ddb_.DeviceInfo.IPv6PortNumber), 3262);
    EXPECT_EQ(text(TGT_ROW_IPV6_ADDRESS, ddb_), "fd00::2");
}

TEST_F(TargetParams, ApplyNeedsAPortATableAndASlotInRange) {
    const TgtParamOperation operation;
    ASSERT_EQ(cl_setTgtParam("TGTKATO", "30"), 0u);
    EXPECT_EQ(ParamsToDDB(nullptr, &port_, kSlot), 100u);
    EXPECT_EQ(ParamsToDDB(TGTParam, nullptr, kSlot), 100u);
    // HBA_MAX_TARGETS is the first index past the table, so this checks the exact edge of the
    // range.
    EXPECT_EQ(ParamsToDDB(TGTParam, &port_, HBA_MAX_TARGETS), 100u);
    // An empty slot has no entry to write: the write fails and says so.
    EXPECT_EQ(ParamsToDDB(TGTParam, &port_, 7), 100u);
    EXPECT_EQ(slots_[7].modified, 0u);
}

// The loader the targets layer installs, as a test stands it in.
HBATgtEntry *loadedTable = nullptr;
uint32_t loadStatus = 0;
char loadMode = 0;
// Attaches the table just on success; on failure the port stays without one, so the applier has
// nothing it could write to. The mode is recorded in both cases. Its inputs are globals because
// the loader is installed as a plain function pointer.
uint32_t loadTable(uint32_t inst, char mode) {
    loadMode = mode;
    if (loadStatus == 0) HBA_getHBAByInst(inst)->TgtTbl = loadedTable;
    return loadStatus;
}

// Installs a loader for the length of a scope and puts the earlier one back at its end, even when
// a failed ASSERT leaves the test early. Copying is ruled out because a copy would restore the
// loader a second time.
class LoaderInPlace {
public:
    // The present loader is saved in the initializer, before the body replaces it; the other order
    // would save the new one.
    explicit LoaderInPlace(HBA_TargetLoader loader) : saved_(HBA_targetLoader()) {
        HBA_setTargetLoader(loader);
    }
    ~LoaderInPlace() { HBA_setTargetLoader(saved_); }
    LoaderInPlace(const LoaderInPlace &) = delete;
    LoaderInPlace &operator=(const LoaderInPlace &) = delete;

private:
    HBA_TargetLoader saved_;
};

TEST_F(TargetParams, APortWithoutATargetTableHasItsRunningEntriesLoadedFirst) {
    const TgtParamOperation operation;
    ASSERT_EQ(cl_setTgtParam("TGTKATO", "45"), 0u);
    // The value was set while the port still had its table; the applier is the one that has to
    // notice that the table is missing.
    port_.TgtTbl = nullptr;
    {
        const LoaderInPlace none(nullptr);
        EXPECT_EQ(apply(), 100u);
    }
    const LoaderInPlace loader(&loadTable);
    loadedTable = slots_.data();
    // An arbitrary failure status: the applier must hand it on unchanged rather than turn it into
    // its own 100, and write nothing.
    loadStatus = 60;
    const DEVICEENTRYISCSI before = ddb_;
    EXPECT_EQ(apply(), 60u);
    EXPECT_TRUE(sameBytes(ddb_, before));
    loadStatus = 0;
    // The value set at the start is still pending after two failed applies, so the same call now
    // writes 45 without a new set.
    EXPECT_EQ(apply(), 0u);
    // The mode 'r' asks for the adapter's running entries.
    EXPECT_EQ(loadMode, 'r');
    EXPECT_EQ(static_cast<int>(ddb_.DeviceInfo.keepAliveTimeout), 45);
}

TEST_F(TargetParams, SourceAddressNeedsThePortsImage) {
    fill(ddb_, Family::IPv6);
    const DEVICEENTRYISCSI before = ddb_;
    const TgtParamOperation operation;
    ASSERT_EQ(cl_setTgtParam("TGTSRCADDR", "2"), 0u);
    // Source 2 is taken from the port's image. Setting the choice works without looking at it, so
    // the missing image comes to light at the apply, with status 103 and the entry untouched.
    port_.IFW = nullptr;
    EXPECT_EQ(apply(), 103u);
    EXPECT_TRUE(sameBytes(ddb_, before));
    // The row finds its number by comparing the entry's local address with the image; with no
    // image there is nothing to compare and it shows -1.
    EXPECT_EQ(text(TGT_ROW_IPV6_SOURCE_ADDR_FLG, ddb_), "-1");
}

TEST_F(TargetParams, AddressRowsWriteASendTargetRecordWhenAskedTo) {
    const TgtParamOperation operation;
    ASSERT_EQ(cl_setTgtParam("TGTIPADD", "10.9.8.7"), 0u);
    XRMGT_IP_ADDR record{};
    // A marker value: it must still be there afterwards, since the row may write the address bytes
    // and nothing else of the record.
    record.Type = 0x5A5A;
    // A flag of 1 tells the row that the pointer is a bare address record and not an entry. The
    // row's write function is called directly because ParamsToDDB writes to entries.
    int flag = 1;
    ASSERT_EQ(TGTParam[TGT_ROW_TARGET_IP_ADDRESS].toIFW(&record, &flag), 0u);
    const uint8_t expected[4] = {10, 9, 8, 7};
    EXPECT_EQ(std::memcmp(record.IPAddress, expected, 4), 0);
    EXPECT_EQ(static_cast<int>(record.Type), 0x5A5A);  // only the 16 address bytes
}

// ---- The K7Q family and the execution throttle -------------------------------------------

TEST_F(TargetParams, ExecutionThrottleIsNeitherAskedNorSetOnTheK7QFamily) {
    // A reference, so that the check on value below sees the row in the global table and not a
    // copy.
    paramEntry_t &row = TGTParam[TGT_ROW_EXE_THROTTLE];
    // The same row answers 0 on the default model and 100 once the model is changed, so the
    // decision is made at the call and not when the table is built.
    EXPECT_EQ(row.read(), 0u);
    port_.hbaModel = kK7QModel;
    EXPECT_EQ(row.read(), 100u);
    EXPECT_EQ(row.set("16"), 100u);
    EXPECT_EQ(row.value, nullptr);

    testsupport::TraceCapture trace;
    // Sixty-four empty lines, enough for the prompts of the whole group, so the read does not run
    // out of input half way.
    testsupport::ConsoleInput answers(std::string(64, '\n'));
    // The group read still returns 0: a row that does not apply to the model is passed over and
    // the rest are asked. The bracket in the searched text picks out the prompt itself.
    ASSERT_EQ(HBA_readGrp(TGT_GRP_CONFIGURE, TGTParam, &ddb_), 0u);
    EXPECT_EQ(trace.text().find("TGT_ExeThrottle ["), std::string::npos);
    EXPECT_NE(trace.text().find("TGT_FirstBurstLen ["), std::string::npos);
}

TEST_F(TargetParams, PromptsStoreAnswersThatTheApplierWrites) {
    testsupport::TraceCapture trace;
    const TgtParamOperation operation;
    // Group 2 (adding an IPv4 target): the name, the port and the address.
    testsupport::ConsoleInput answers("iqn.2026-01.example:new\n3270\n10.1.1.1\n");
    ASSERT_EQ(HBA_readGrp(TGT_GRP_ADD_IPV4, TGTParam, &ddb_), 0u);
    const std::string shown = trace.text();
    EXPECT_NE(shown.find("TGT_iSCSI_Name ["), std::string::npos);
    EXPECT_NE(shown.find("TGT_TargetIPAddress ["), std::string::npos);
    EXPECT_EQ(shown.find("TGT_FirstBurstLen ["), std::string::npos);
    ASSERT_EQ(apply(), 0u);
    EXPECT_EQ(text(TGT_ROW_ISCSI_NAME, ddb_), "iqn.2026-01.example:new");
    EXPECT_EQ(text(TGT_ROW_PORT, ddb_), "3270");
    EXPECT_EQ(text(TGT_ROW_TARGET_IP_ADDRESS, ddb_), "10.1.1.1");
}

// ---- Values do not outlive their operation --------------------------------------------------

TEST_F(TargetParams, ValuesOfOneOperationAreNotAppliedByTheNext) {
    // Copied before the first operation, so that anything the first one writes to slot 6 would
    // show as well.
    DEVICEENTRYISCSI expectedOther = other_;
    {
        const TgtParamOperation operation;
        ASSERT_EQ(cl_setTgtParam("TGTPORT", "3999"), 0u);
        ASSERT_EQ(cl_setTgtParam("TGTINAME", "iqn.2026-01.example:first"), 0u);
        ASSERT_EQ(cl_setTgtParam("TGTBCA", "on"), 0u);
        ASSERT_EQ(apply(kSlot), 0u);
    }
    for (uint32_t i = 0; TGTParam[i].id != PARAM_END_ID; ++i)
        EXPECT_EQ(TGTParam[i].value, nullptr) << TGTParam[i].name;
    {
        const TgtParamOperation operation;
        // The second operation sets a single row. If the port, the name or the option of the first
        // were still pending, they would be written to slot 6 here and break the comparison.
        ASSERT_EQ(cl_setTgtParam("TGTKATO", "20"), 0u);
        ASSERT_EQ(apply(kSlot + 1), 0u);
    }
    expectedOther.DeviceInfo.keepAliveTimeout = 20;
    EXPECT_TRUE(sameBytes(other_, expectedOther));
}

TEST_F(TargetParams, AnOperationStartsWithoutWhatAnEarlierCallerLeft) {
    // A caller that set rows and never applied them.
    ASSERT_EQ(cl_setTgtParam("TGTINAME", "iqn.2026-01.example:stale"), 0u);
    const DEVICEENTRYISCSI before = ddb_;
    // Created after the set on purpose: starting an operation releases what is pending, so the
    // stale name is gone before the apply. For the same reason a caller must create the operation
    // before it sets values.
    const TgtParamOperation operation;
    EXPECT_EQ(apply(), 0u);
    EXPECT_TRUE(sameBytes(ddb_, before));
}

TEST_F(TargetParams, ARefusedValueDoesNotBringBackTheOneBeforeIt) {
    const DEVICEENTRYISCSI before = ddb_;
    const TgtParamOperation operation;
    ASSERT_EQ(cl_setTgtParam("TGTPORT", "3999"), 0u);
    // The refused text also drops the 3999 set before it. Keeping that would write a port the user
    // had tried to replace.
    EXPECT_EQ(cl_setTgtParam("TGTPORT", "32a0"), 100u);
    ASSERT_EQ(cl_setTgtParam("TGTINAME", "iqn.2026-01.example:ok"), 0u);
    // The name was set through one row and is refused through another, yet the earlier name must
    // not be written either, as the unchanged entry shows.
    EXPECT_EQ(cl_setTgtParam("TGTINAME_IPv6", std::string(224, 'n').c_str()), 100u);
    EXPECT_EQ(apply(), 0u);
    EXPECT_TRUE(sameBytes(ddb_, before));
}

// ---- The option-bit helpers --------------------------------------------------------------

TEST(OptionBitHelpers, SetClearAndTheirAnswersForOtherValues) {
    DEVICEINFOISCSI session{};
    const uint32_t on = PARAM_VALUE_ON;
    const uint32_t off = PARAM_VALUE_OFF;
    const uint32_t other = 7;
    session.TCPOptions = 0x00F0;
    // The inverted helper clears the bit for on: 0x00F0 without 0x0020 is 0x00D0. Off sets it
    // again and gives 0x00F0, so the other bits of the word are kept in both directions.
    EXPECT_EQ(setTCPOptionsBitInv(&session, &on, 0x0020), 0u);
    EXPECT_EQ(static_cast<int>(session.TCPOptions), 0x00D0);
    EXPECT_EQ(setTCPOptionsBitInv(&session, &off, 0x0020), 0u);
    EXPECT_EQ(static_cast<int>(session.TCPOptions), 0x00F0);
    // A value that is neither on nor off changes nothing here and still returns 0; a null value
    // pointer does return 100.
    EXPECT_EQ(setTCPOptionsBit(&session, &other, 0x0001), 0u);  // ignored
    EXPECT_EQ(static_cast<int>(session.TCPOptions), 0x00F0);
    EXPECT_EQ(setTCPOptionsBit(&session, nullptr, 0x0001), 100u);

    EXPECT_EQ(setiSCSIOptionsBit(&session, &on, 0x0080), 0u);
    EXPECT_EQ(static_cast<int>(session.iSCSIOptions), 0x0080);
    // The iSCSI and IP option helpers report such a value with 100, while the TCP and IPv6 ones
    // ignore it with 0, so a status of 0 does not prove that a bit was written.
    EXPECT_EQ(setiSCSIOptionsBit(&session, &other, 0x0080), 100u);
    EXPECT_EQ(setIPOptionsBit(&session, &other, 0x4000), 100u);
    EXPECT_EQ(setIPv6OptionsBit(&session, &other, 0x8000), 0u);
    EXPECT_EQ(setIPv6OptionsBit(nullptr, &on, 0x8000), 100u);
    EXPECT_EQ(setIPv6TCPOptionsBit(&session, &on, 0x0001), 0u);
    EXPECT_EQ(static_cast<int>(session.IPv6TCPOptions), 0x0001);
    EXPECT_EQ(setIPv6TCPOptionsBitInv(&session, &on, 0x0001), 0u);
    EXPECT_EQ(static_cast<int>(session.IPv6TCPOptions), 0x0000);

    INITFW image{};
    EXPECT_EQ(setFWOptionsBit(&image, &on, 0x0200), 0u);
    EXPECT_EQ(static_cast<int>(image.FWOptions), 0x0200);
    EXPECT_EQ(setFWOptionsBitInv(&image, &on, 0x0200), 0u);
    EXPECT_EQ(static_cast<int>(image.FWOptions), 0x0000);
    // The same split holds for the port's image: the firmware option helper refuses the value, the
    // additional IPv6 one below accepts it and leaves its word at 0x0002.
    EXPECT_EQ(setFWOptionsBit(&image, &other, 0x0200), 100u);
    EXPECT_EQ(setIPv6AddOptionsBit(&image, &on, 0x0002), 0u);
    EXPECT_EQ(static_cast<int>(image.IPv6AddOptions), 0x0002);
    EXPECT_EQ(setIPv6AddOptionsBit(&image, &other, 0x0002), 0u);
    EXPECT_EQ(static_cast<int>(image.IPv6AddOptions), 0x0002);
}

}  // namespace
