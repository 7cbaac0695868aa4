// The CHAP table reads, the table sizes and the vital product data.
#include <mutex>

#include "device_database.h"
#include "library.h"
#include "xrm_test_support.h"

namespace {

using xrmtest::v;
using xrmtest::XrmTest;

// Plants entries directly in the library's store, so that the table reads are tested without
// relying on XRSetCHAPTableEntry.
class ChapTableTest : public XrmTest {
protected:
    // Puts an entry into a port's CHAP table in flash, as a write of the
    // adapter would have left it.
    static void seed(uint32_t instance, uint32_t slot, const CHAPENTRY &entry) {
        xrm::Library &library = xrm::Library::get();
        // The store is reached here without going through an API call, so the library's mutex is
        // held until both records are written.
        std::lock_guard<std::mutex> lock(library.mutex());
        // The library has to be started before its store is used. A failing ASSERT returns from
        // seed() only; the calling test goes on.
        ASSERT_EQ(library.start(false), XRMGT_NONE);
        ASSERT_EQ(library.store().put(xrm::flashKey(xrm::kinds::Chap, instance, slot), entry),
                  XRMGT_NONE);
        // As the adapter's own write does: the table has entries to read.
        xrm::DdbTableState table{};
        // Read, changed in one field and written back, so that the other values of the port's
        // table record are kept.
        ASSERT_EQ(xrm::readDdbTable(library.store(), instance, xrm::Area::Flash, table), XRMGT_NONE);
        table.noChapEntries = 0;
        ASSERT_EQ(library.store().put(xrm::flashKey(xrm::kinds::DdbTable, instance), table),
                  XRMGT_NONE);
    }

    static CHAPENTRY entry(uint8_t flags, const char *name, const std::vector<uint8_t> &secret) {
        CHAPENTRY e{};
        // Any value other than zero will do: the whole entries are compared later, and this shows
        // that the link word is returned as stored.
        e.Link = 0x1234;
        e.Flags = flags;
        e.ChapSecretLength = static_cast<uint8_t>(secret.size());
        // The secret may contain zero bytes, so it is copied by length. It must not be longer than
        // the ChapSecret field; nothing here checks that.
        std::memcpy(e.ChapSecret, secret.data(), secret.size());
        // Stopping one byte short keeps the last zero of e{} as the terminator, however long the
        // name is.
        std::strncpy(e.ChapName, name, sizeof e.ChapName - 1);
        return e;
    }
};

TEST_F(ChapTableTest, SizesFollowTheChipFamily) {
    struct Case {
        uint32_t instance;  // of the built-in host
        uint32_t persistent;
        uint32_t chap;
    };
    const Case cases[] = {{0, 64, 128}, {3, 512, 512}};  // 7330, K7Q family
    for (const Case &c : cases) {
        SCOPED_TRACE("instance " + std::to_string(c.instance));
        uint32_t ddbs = 0, persistent = 0, chap = 0, reserved = 0;
        ASSERT_EQ(XRGetMaxDDBsCHAP(open(c.instance), &ddbs, &persistent, &chap, &reserved),
                  XRMGT_NONE);
        EXPECT_EQ(ddbs, 512u);
        EXPECT_EQ(persistent, c.persistent);
        EXPECT_EQ(chap, c.chap);
        EXPECT_EQ(reserved, 5u);
    }
    uint32_t a = 0;
    // A single null output is enough for a refusal, even though the other three are valid.
    EXPECT_EQ(XRGetMaxDDBsCHAP(open(0), &a, &a, nullptr, &a), XRMGT_INVALID_PARAMETER);
}

TEST_F(ChapTableTest, FactoryTableIsEmptyAndNothingPastTheTableIsWritten) {
    std::vector<CHAPENTRY> table(512);
    // The pattern marks every byte the call does not write. The buffer has room for 512 entries
    // and the port's table only 128, so entry 128 must still hold 0xEE in its first and last byte.
    std::memset(table.data(), 0xEE, table.size() * sizeof(CHAPENTRY));
    // The count goes in as the room in the buffer and comes back as the number of entries filled
    // in.
    uint32_t count = static_cast<uint32_t>(table.size());
    ASSERT_EQ(XRGetCHAPTableMod(open(1), table.data(), &count), XRMGT_NONE);
    ASSERT_EQ(count, 128u) << "the 7330's table size";
    const CHAPENTRY empty{};
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT_EQ(std::memcmp(&table[i], &empty, sizeof empty), 0) << "slot " << i;
    }
    const auto *past = reinterpret_cast<const uint8_t *>(&table[count]);
    EXPECT_EQ(past[0], 0xEE);
    EXPECT_EQ(past[sizeof(CHAPENTRY) - 1], 0xEE);
}

TEST_F(ChapTableTest, EntriesComeBackWholeAtTheirSlots) {
    // The secret begins and ends with a zero byte and the name is empty, so neither may be taken
    // as the end of the data or as a sign of a free slot.
    const CHAPENTRY bidi = entry(XRM_CHAP_FLAG_BIDI, "", {0x00, 0x7F, 0xFF, 0x00});
    std::vector<uint8_t> longest(XRM_CHAP_SECRET_SIZE);
    // The factor is odd, so the byte values do not repeat within 256 bytes and a shifted or cut
    // secret would show. For example, i = 7 gives 259, which is stored as 3.
    for (size_t i = 0; i < longest.size(); ++i) longest[i] = static_cast<uint8_t>(i * 37);
    const CHAPENTRY local = entry(XRM_CHAP_FLAG_LOCAL | 0x05, std::string(255, 'u').c_str(), longest);
    seed(2, 0, bidi);
    // Slot 300 would not exist in a table of 128 entries, so this needs a port of the larger
    // family.
    seed(2, 300, local);
    seed(3, 6, local);  // the other port's table is its own

    std::vector<CHAPENTRY> table(512);
    uint32_t count = static_cast<uint32_t>(table.size());
    ASSERT_EQ(XRGetCHAPTableMod(open(2), table.data(), &count), XRMGT_NONE);
    ASSERT_EQ(count, 512u);
    EXPECT_EQ(std::memcmp(&table[0], &bidi, sizeof bidi), 0);
    EXPECT_EQ(std::memcmp(&table[300], &local, sizeof local), 0);
    EXPECT_EQ(table[6].ChapName[0], '\0');
    EXPECT_EQ(v(table[6].ChapSecretLength), 0);

    // Less room than the table: the first entries only.
    std::vector<CHAPENTRY> small(3);
    // The count must be set again before each call, since the previous one left its result in it.
    count = 3;
    ASSERT_EQ(XRGetCHAPTableMod(open(2), small.data(), &count), XRMGT_NONE);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::memcmp(&small[0], &bidi, sizeof bidi), 0);

    // Restoring the CHAP defaults empties the table.
    ASSERT_EQ(XRRestoreDefaultsV2(open(2), XRM_RESTORE_CHAP, 0, 0), XRMGT_NONE);
    count = static_cast<uint32_t>(table.size());
    ASSERT_EQ(XRGetCHAPTableMod(open(2), table.data(), &count), XRMGT_NONE);
    EXPECT_EQ(v(table[0].ChapSecretLength), 0);
    EXPECT_EQ(table[300].ChapName[0], '\0');
}

TEST_F(ChapTableTest, RefusesBadArguments) {
    CHAPENTRY one{};
    // A count of zero is refused and not taken as a question about the table's size.
    uint32_t count = 0;
    EXPECT_EQ(XRGetCHAPTableMod(open(0), &one, &count), XRMGT_INVALID_PARAMETER);
    // Now valid, so that the null table is the only thing left to refuse.
    count = 1;
    EXPECT_EQ(XRGetCHAPTableMod(open(0), nullptr, &count), XRMGT_INVALID_PARAMETER);
    EXPECT_EQ(XRGetCHAPTableMod(open(0), &one, nullptr), XRMGT_INVALID_PARAMETER);
}

class VpdTest : public XrmTest {};

TEST_F(VpdTest, FirstLayoutFillsItsFieldsAndNoMore) {
    // A board name longer than its field must not spill into the next.
    xrm::control::useHostText(R"({"adapters": [{"family": "7330",
        "boardName": "DAR7330 iSCSI HBA with a board name longer than its field"}]})");
    const XRMGT_HANDLE h = open(0);
    XRMGT_VPD_INFO vpd;
    // The pattern makes the header wrong for the first call and leaves marks in every field that
    // the second call fails to fill.
    std::memset(&vpd, 0x33, sizeof vpd);
    EXPECT_EQ(XRGetVPDInfo(h, &vpd), XRMGT_INVALID_PARAMETER) << "header not set";

    // The header is an input: the caller sets it before the call to say which layout the buffer
    // has.
    vpd.Header = XRM_VPD_HEADER;
    ASSERT_EQ(XRGetVPDInfo(h, &vpd), XRMGT_NONE);
    // The field is filled to its last byte and has no terminator, so it is read by its size. The
    // expected text is the first 42 characters of the board name, and the zero in the next field
    // shows that nothing ran over.
    EXPECT_EQ(std::string(vpd.ProductDescription, sizeof vpd.ProductDescription),
              std::string("DAR7330 iSCSI HBA with a board name longer than its field", 42));
    EXPECT_EQ(vpd.Reserved1[0], 0);
    EXPECT_EQ(std::string(vpd.KXPN, sizeof vpd.KXPN), "7330") << "fills its field";
    EXPECT_STREQ(vpd.PartNumber, "PX7330");
    EXPECT_GT(std::strlen(vpd.ECLevel), 0u);
    EXPECT_EQ(v(vpd.Header), XRM_VPD_HEADER);
    const uint8_t zero[sizeof vpd.Reserved7] = {};
    EXPECT_EQ(std::memcmp(vpd.Reserved7, zero, sizeof zero), 0);
}

TEST_F(VpdTest, SecondLayoutListsTerminatedEntries) {
    XRMGT_VPD_INFO_V2 vpd;
    // With every byte at 0xFF, a terminator or a zeroed entry can only come from the call.
    std::memset(&vpd, 0xFF, sizeof vpd);
    ASSERT_EQ(XRGetVPDInfoV2(open(2), &vpd), XRMGT_NONE);
    const uint32_t n = v(vpd.NumEntries);
    ASSERT_GT(n, 0u);
    ASSERT_LE(n, XRM_VPD_MAX_ENTRIES);
    bool serial = false, unknown = false;
    for (uint32_t i = 0; i < n; ++i) {
        const XRMGT_VPD_ENTRY &e = vpd.Entries[i];
        SCOPED_TRACE(std::string(e.Keyword, 4));
        // These three are ASSERTs because the string functions below would run past a field that
        // has no terminator.
        ASSERT_NE(std::memchr(e.Keyword, 0, sizeof e.Keyword), nullptr);
        ASSERT_NE(std::memchr(e.Value, 0, sizeof e.Value), nullptr);
        ASSERT_NE(std::memchr(e.Description, 0, sizeof e.Description), nullptr);
        EXPECT_GE(std::strlen(e.Keyword), 2u);
        if (std::string(e.Keyword) == "SN") serial = std::string(e.Value) == "KQ82002001";
        if (std::string(e.Description) == "UNKNOWN") unknown = true;
    }
    EXPECT_TRUE(serial) << "the adapter's serial number";
    EXPECT_TRUE(unknown);
    const XRMGT_VPD_ENTRY none{};
    EXPECT_EQ(std::memcmp(&vpd.Entries[n], &none, sizeof none), 0) << "unused entries zeroed";
}

}  // namespace
