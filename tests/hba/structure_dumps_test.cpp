// Structure dumps: the field printers, the level and switch gates and the
// image comparison.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "hba/structure_dumps.h"
#include "hba_test_support.h"

namespace {

using hbatest::config;

// Lines come back without their newline, which the tests that compare a line's exact size or text
// depend on.
std::vector<std::string> linesWith(const std::string &text, const std::string &part) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find(part) != std::string::npos) found.push_back(line);
    }
    return found;
}

// The capture member is built before the constructor body runs, so console tracing is switched on
// with the capture already in place. The tests call a dump function and then search the captured
// text, which keeps growing through a test because nothing here clears it.
class StructureDumpsTest : public ::testing::Test {
protected:
    StructureDumpsTest() { config().traceConsole.value = 1; }
    testsupport::TraceCapture capture_{400, 4 * 1024 * 1024};
};

// The second argument is a width in bytes, eight digits each: 0xA5 in one byte gives 1010 0101,
// and 1 in two bytes gives fifteen zeros and a one. A width of 9 bytes is beyond the limit and
// yields an empty text.
TEST_F(StructureDumpsTest, BinaryTextHasFourDigitsPerHexDigit) {
    EXPECT_STREQ(hbadump::binaryText(0xA5, 1), "10100101");
    EXPECT_STREQ(hbadump::binaryText(0x1, 2), "0000000000000001");
    EXPECT_EQ(std::strlen(hbadump::binaryText(~0ull, 8)), 64u);  // the widest value fits
    EXPECT_STREQ(hbadump::binaryText(1, 9), "");
}

TEST_F(StructureDumpsTest, NothingIsWrittenBelowTheDumpLevel) {
    INITFW image{};
    // The dumps below ask for level 400, which is above this limit of 100. The null port entry
    // must not produce a message either, so the level is what counts even when there is no record.
    config().traceLevel.value = 100;
    dump_FW(0, 400, &image, "title");
    dump_hbaEntry(0, 400, nullptr, nullptr);
    EXPECT_EQ(capture_.text(), "");
}

TEST_F(StructureDumpsTest, SwitchOffOrNoRecordWritesNothing) {
    CHIPINFO chip{};
    config().dumpMemChip.value = 0;
    dump_CHIPINFO(1, 400, &chip, "chip");
    dump_CHIPINFO(1, 400, nullptr, "chip");
    EXPECT_EQ(capture_.text(), "");
    // The same record is dumped again with only the switch changed, which shows that the switch
    // was what kept the first call silent.
    config().dumpMemChip.value = 1;
    dump_CHIPINFO(1, 400, &chip, "chip");
    EXPECT_NE(capture_.text().find("inst 1 Value Chip XR_UINT16 DeviceID =0x0(0)"),
              std::string::npos);
    EXPECT_NE(capture_.text().find("End of dump_CHIPINFO"), std::string::npos);
}

TEST_F(StructureDumpsTest, FieldPrinters) {
    CHIPINFO chip{};
    chip.ChipModel[0] = 0xA5;
    // The number printer writes one value three ways: 0x1F0D is 7949 in decimal and 0001 1111 0000
    // 1101 in binary.
    chip.VendorID = 0x1F0D;
    std::strcpy(chip.BoardType, "DAR7330");
    dump_CHIPINFO(2, 400, &chip, nullptr);
    const std::string text = capture_.text();
    EXPECT_NE(text.find("inst 2 Value Chip XR_UINT16 VendorID =0x1f0d(7949)(0001111100001101)"),
              std::string::npos);
    EXPECT_NE(text.find("inst 2 Value Chip XR_UINT8 ChipModel = 0xa5 0x00 0x00 0x00 0x00 0x00 \n"),
              std::string::npos);
    // A 34-byte array is shown whole; 64 bytes of text as a hexadecimal dump.
    EXPECT_EQ(linesWith(text, "Value Chip XR_UINT8 Reserved = ")[0].size(),
              std::string("Debug: inst 2 Value Chip XR_UINT8 Reserved = ").size() + 34 * 5);
    // The seven letters and digits are followed by zero bytes, which fill the row up to 16 and
    // show as dots in the character column.
    EXPECT_NE(text.find("inst 2 Value Chip BoardType:   0x0000 :  44 41 52 37 33 33 30 00 00 00 "
                        "00 00 00 00 00 00  :  DAR7330........"),
              std::string::npos);
}

TEST_F(StructureDumpsTest, ShortArraysStopAt38BytesAndDumpsAt768) {
    // Reserved0 of a target entry is 63 bytes: the short printer shows 38.
    std::vector<HBATgtEntry> targets(HBA_MAX_TARGETS);
    DEVICEENTRYISCSI dev{};
    targets[3].dev = &dev;
    dump_HBATgtEntry(0, 400, targets.data(), nullptr);
    const auto reserved = linesWith(capture_.text(), "tgt[3].dev->Reserved0 = ");
    ASSERT_EQ(reserved.size(), 1u);
    // 38 of the 63 bytes are shown at five characters each, so the line is exactly 190 characters
    // longer than its prefix.
    EXPECT_EQ(reserved[0].size(),
              std::string("Debug: inst 0 Value TGTENTRY XR_UINT8 tgt[3].dev->Reserved0 = ").size() +
                  38 * 5);
    // Entries without a device still get their heading and a NULL line, and a missing IP record is
    // reported for the entry that does have a device.
    EXPECT_EQ(linesWith(capture_.text(), "TARGET idx=").size(), HBA_MAX_TARGETS);
    EXPECT_EQ(linesWith(capture_.text(), "tgt[4].dev = NULL").size(), 1u);
    EXPECT_EQ(linesWith(capture_.text(), "tgt[3].CurrentIPInfo = NULL").size(), 1u);
}

TEST_F(StructureDumpsTest, HexDumpLinesAndTheLastPartialLine) {
    XRM_ISNS_CONFIG isns{};
    // Twenty characters fill the first row of 16 and the first four places of the second. That is
    // why the row at offset 0x0010 starts with four 71 bytes and goes on with zeros.
    std::memset(isns.initiatorName, 'q', 20);
    dump_XRM_ISNS_CONFIG(0, 400, &isns, nullptr);
    const auto lines = linesWith(capture_.text(), "Value ISNS initiatorName: ");
    // The whole 256-byte field is dumped, not just the text in it: 256 / 16 = 16 rows.
    ASSERT_EQ(lines.size(), 16u);  // 256 bytes
    EXPECT_NE(lines[1].find("  0x0010 :  71 71 71 71 00 00"), std::string::npos);
    EXPECT_NE(capture_.text().find("inst 0 Value ISNS Length Showing = 256"), std::string::npos);
}

TEST_F(StructureDumpsTest, LongAreasAreCutAt768Bytes) {
    std::vector<uint8_t> area(1000, 0x41);
    hbadump::hexDump(0, 400, "Value X", "area", area.data(), area.size());
    const std::string text = capture_.text();
    const size_t cut = text.find("inst 0 Value X Actual Buffer Length 1000. Will show only 768 ");
    const size_t showing = text.find("inst 0 Value X Length Showing = 768");
    ASSERT_NE(cut, std::string::npos);
    ASSERT_NE(showing, std::string::npos);
    // The note about the cut has to come before the line with the shown length, so a reader knows
    // that the 768 is not the full size.
    EXPECT_LT(cut, showing);
    // 768 / 16 = 48 rows; the remaining 232 of the 1000 bytes are left out.
    EXPECT_EQ(linesWith(text, "Value X area: ").size(), 48u);
}

TEST_F(StructureDumpsTest, LastLineOfAnAreaPadsBytesAndCharacters) {
    const char area[] = "abcdefghijklmnopqrst";  // 20 bytes shown
    // The length of 20 leaves out the terminator, so the second row holds just q, r, s and t.
    hbadump::hexDump(0, 400, "Value X", "area", area, 20);
    const auto lines = linesWith(capture_.text(), "Value X area: ");
    ASSERT_EQ(lines.size(), 2u);
    // Each of the 12 missing bytes is replaced by three spaces and each missing character by one,
    // which keeps the columns aligned with a full row.
    const std::string expected = std::string("  0x0010 :  71 72 73 74") + std::string(12 * 3, ' ') +
                                 "  :  qrst" + std::string(12, ' ');
    EXPECT_EQ(lines[1], "Debug: inst 0 Value X area: " + expected);
}

TEST_F(StructureDumpsTest, ImageComparedWithItselfHasNoModifiedLine) {
    INITFW image{};
    image.ACBVersion = 2;
    // The fourth argument is the previous image. With null there, the current values are still
    // printed and no field is marked as modified.
    dump_FW_cmp(0, 400, &image, nullptr, nullptr);
    EXPECT_EQ(capture_.text().find("MODIFIED"), std::string::npos);
    EXPECT_NE(capture_.text().find("Value FWcmp XR_UINT8 ACBVersion =0x2(2)"), std::string::npos);
}

TEST_F(StructureDumpsTest, ImageComparisonReportsEachChangedFieldWithItsPreviousValue) {
    INITFW before{};
    before.ACBVersion = 2;
    // Starting from a copy means that only the two fields set below can differ.
    INITFW after = before;
    after.ACBVersion = 3;
    // One changed byte inside the nested address is enough to mark the gateway as modified.
    after.Gateway.IPAddress[3] = 1;
    dump_FW_cmp(0, 400, &after, &before, nullptr);
    const std::string text = capture_.text();
    const size_t current = text.find("Value FWcmp XR_UINT8 ACBVersion =0x3(3)");
    const size_t marked = text.find("*** MODIFIED Value ACBVersion; Previous value follows:");
    const size_t previous = text.find("Value FWcmp XR_UINT8 ACBVersion =0x2(2)");
    ASSERT_NE(current, std::string::npos);
    ASSERT_NE(marked, std::string::npos);
    ASSERT_NE(previous, std::string::npos);
    // The order is current value, marker, previous value. Both values carry the same label, so the
    // marker between them is what tells them apart.
    EXPECT_LT(current, marked);
    EXPECT_LT(marked, previous);
    EXPECT_NE(text.find("*** MODIFIED Value Gateway;Previous value follows:"), std::string::npos);
    // Exactly two markers also proves that the unchanged fields stay unmarked.
    EXPECT_EQ(linesWith(text, "*** MODIFIED").size(), 2u);
}

TEST_F(StructureDumpsTest, DeviceEntryDumpSaysWhyItIsSkipped) {
    DEVICEENTRYISCSI ddb{};
    // A missing record and a closed switch are each answered with a reason, unlike the chip dump,
    // which stays silent. The third argument is the target number and appears in hexadecimal and
    // decimal.
    dump_DEVICEENTRYISCSI(0, 400, nullptr, 7, nullptr);
    EXPECT_NE(capture_.text().find("ddb == NULL ."), std::string::npos);
    config().dumpMemDdb.value = 0;
    dump_DEVICEENTRYISCSI(0, 400, &ddb, 7, nullptr);
    EXPECT_NE(capture_.text().find("! cfg->iscsi_cli_trace_output_dump_mem_ddb."),
              std::string::npos);
    config().dumpMemDdb.value = 1;
    ddb.EntryInfo.PortalCount = 2;
    dump_DEVICEENTRYISCSI(0, 400, &ddb, 7, nullptr);
    EXPECT_NE(capture_.text().find("target Id: 0x7 (7)"), std::string::npos);
    EXPECT_NE(capture_.text().find("Value ddb XR_UINT16 ddb->EntryInfo.PortalCount =0x2(2)"),
              std::string::npos);
    EXPECT_NE(capture_.text().find("End of target Id: 0x7 (7)"), std::string::npos);
    // Checked against the output of all three calls, including the full dump.
    EXPECT_EQ(capture_.text().find("DeviceInfo.TCPOptions"), std::string::npos);
}

TEST_F(StructureDumpsTest, PortEntryDumpWalksItsRecords) {
    hbatest::TestPort port;
    HBA_PARAMS params{};
    port.entry.hbaParms = &params;
    port.entry.IPv6Supported = 1;
    port.entry.device = 0x55;
    // Only the node dump is closed. The port dump still has to go through the image, the
    // parameters and the portal, so a missing node section is due to the switch and not to the
    // walk ending early.
    config().dumpMemNode.value = 0;  // an inner dump still obeys its own switch
    dump_hbaEntry(4, 400, &port.entry, "port 4");
    const std::string text = capture_.text();
    EXPECT_NE(text.find("port 4\n"), std::string::npos);
    EXPECT_NE(text.find("inst 4 Value HBAEntry XR_UINT32 XRMGT_HANDLE device =0x55(85)"),
              std::string::npos);
    EXPECT_NE(text.find("LEVEL hba->IFW->IFW_image"), std::string::npos);
    EXPECT_NE(text.find("inst 4 Value FW "), std::string::npos);
    EXPECT_NE(text.find("inst 4 Value HBAParams "), std::string::npos);
    EXPECT_NE(text.find("inst 4 Value Portal "), std::string::npos);
    EXPECT_EQ(text.find("inst 4 Value Node "), std::string::npos);
    // The test sets no target list, and the dump reports that instead of following the pointer.
    EXPECT_NE(text.find("tgt  == NULL"), std::string::npos);
    EXPECT_NE(text.find("inst 4 Value HBAEntry int IPv6Supported =0x1(1)"), std::string::npos);
}

// The CHAP table dump lists every held entry by its marks, flags, secret
// length and name; the secret itself appears nowhere, as text or as bytes.
TEST_F(StructureDumpsTest, ChapTableDumpShowsEntriesButNeverASecret) {
    constexpr char kSecret[] = "Zq7!wallaby#Secret";
    // Zeroed on creation, so every slot not filled below is null. The table only points at the
    // local entries, which must outlive the dump.
    auto *table = new HBACHAPTBL{};
    HBACHAPENTRY bidi{}, user{}, gone{};
    bidi.ce.Flags = 0x40;
    // sizeof counts the terminator, so one is taken off: the secret has 18 characters, which the
    // dump is expected to show as 0x12(18).
    bidi.ce.ChapSecretLength = sizeof kSecret - 1;
    std::memcpy(bidi.ce.ChapSecret, kSecret, sizeof kSecret - 1);
    user.ce.Link = 0x1234;
    user.ce.Flags = 0x80;
    user.ce.ChapSecretLength = sizeof kSecret - 1;
    std::memcpy(user.ce.ChapSecret, kSecret, sizeof kSecret - 1);
    std::strcpy(user.ce.ChapName, "chap-user");
    user.modified = 1;
    std::strcpy(gone.ce.ChapName, "old");
    gone.modified = 1;
    // An entry marked as deleted still occupies its slot, and the dump is expected to list it with
    // that mark.
    gone.deleted = 1;
    table->ct[0] = &bidi;
    table->ct[7] = &user;
    table->ct[511] = &gone;
    table->entries = 3;
    table->modified = 1;

    dump_HBACHAPTBL(3, 400, table, nullptr);
    const std::string text = capture_.text();
    delete table;

    EXPECT_NE(text.find("inst 3 Value ChapTbl int entries =0x3(3)"), std::string::npos);
    EXPECT_NE(text.find("inst 3 Value ChapTbl int need_conv =0x0(0)"), std::string::npos);
    // Three headings for three filled slots: empty slots are skipped, unlike in the target dump.
    EXPECT_EQ(linesWith(text, "CHAP idx=").size(), 3u);
    for (const char *line : {
             "CHAP idx=0\n", "CHAP idx=7\n", "CHAP idx=511\n",
             "inst 3 Value ChapTbl int ct[7]->modified =0x1(1)\n",
             "inst 3 Value ChapTbl int ct[7]->deleted =0x0(0)\n",
             "inst 3 Value ChapTbl XR_UINT16 ct[7]->ce.Link =0x1234(4660)(0001001000110100)\n",
             "inst 3 Value ChapTbl XR_UINT8 ct[7]->ce.Flags =0x80(128)(10000000)\n",
             "inst 3 Value ChapTbl XR_UINT8 ct[7]->ce.ChapSecretLength =0x12(18)(00010010)\n",
             "inst 3 Value ChapTbl ct[7]->ce.ChapName:   0x0000 :  63 68 61 70 2d 75 73 65 72 00",
             "inst 3 Value ChapTbl int ct[511]->deleted =0x1(1)\n",
             "inst 3 Value ChapTbl XR_UINT8 ct[0]->ce.Flags =0x40(64)(01000000)\n",
         }) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // Neither the text nor its bytes ("5a 71 37 21 ...") are written.
    EXPECT_EQ(text.find("wallaby"), std::string::npos);
    EXPECT_EQ(text.find("5a 71 37 21"), std::string::npos);
    // The trailing space matters: without it the search would also hit ChapSecretLength, which is
    // meant to be shown.
    EXPECT_EQ(text.find("ChapSecret "), std::string::npos);
    // The closing line shows that the dump ran to its end, so the secret is not missing merely
    // because the output stopped early.
    EXPECT_NE(text.find("End of dump_HBACHAPTBL"), std::string::npos);
}

}  // namespace
