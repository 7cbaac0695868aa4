// The statistics records and screens: the field tables of the four
// generations, the byte-order fix, the exact screens of hand-made records
// (labels, offsets, levels, the K7Q port order, the -FLD form), and the
// operations on the ports of a host with one adapter of every family:
// which ports have statistics, the empty slot, a failed library call, a
// baseline that cannot be written, and the menu entries' lines.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "core/status_codes.h"
#include "diag/statistics.h"
#include "narl/narl.h"
#include "stats_test_support.h"
#include "support/trace_capture.h"
#include "xrm/xrm_control.h"
#include "xrm/xrm_families.h"

namespace {

using statstest::shownLines;
using statstest::shownValues;

// Answers two questions about one level. With shown set it counts the lines of the screen, one for
// each labelled field. Otherwise it adds up field.count, so a field that stands for an array
// weighs as many values as it holds. The two masks shownAt and countedAt are independent: a field
// may be counted at a level without being shown there.
size_t countFields(const statsLayout_t &layout, bool shown, uint8_t level) {
    size_t total = 0;
    for (const statsField_t &field : layout.fields) {
        if (shown && field.label != nullptr && (field.shownAt & level) != 0) total += 1;
        if (!shown && (field.countedAt & level) != 0) total += field.count;
    }
    return total;
}

TEST(StatsLayoutTest, EachGenerationShowsAndCountsItsLevelsFields) {
    struct Case {
        StatsGeneration generation;
        size_t recordSize;
        size_t shownAdapter, shownPort, countedAdapter, countedPort;
    };
    // The arithmetic sets: the 7300's 35 fields; the 7320's 68 counters and
    // 4 + 2 + 88 plain fields; the 7330's 82 counters and the same 94; the
    // K7Q splits the 7330's set into ECC alone and the rest.
    const Case cases[] = {
        {StatsGeneration::First, 360, 34, 34, 35, 35},
        {StatsGeneration::G7320, 936, 31, 37, 162, 162},
        {StatsGeneration::G7330, 1048, 32, 50, 176, 176},
        {StatsGeneration::K7Q, 1040, 1, 81, 1, 175},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.generation));
        const statsLayout_t *layout = stats_layoutOf(c.generation);
        // The checks below dereference the layout, so a missing one has to end the test here.
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->recordSize, c.recordSize);
        EXPECT_EQ(countFields(*layout, true, STATS_LEVEL_ADAPTER), c.shownAdapter);
        EXPECT_EQ(countFields(*layout, true, STATS_LEVEL_PORT), c.shownPort);
        EXPECT_EQ(countFields(*layout, false, STATS_LEVEL_ADAPTER), c.countedAdapter);
        EXPECT_EQ(countFields(*layout, false, STATS_LEVEL_PORT), c.countedPort);
    }
    // A model without statistics has no layout at all, so a caller must test the pointer before
    // using it.
    EXPECT_EQ(stats_layoutOf(StatsGeneration::None), nullptr);
}

TEST(StatsLayoutTest, TheModelNumberChoosesTheGeneration) {
    // The three K7Q chip numbers share one generation, and the number just after the last of them
    // already has none. Zero and the unlisted 0x7310 check that an unknown model is not given the
    // layout of a near one.
    const std::pair<uint32_t, StatsGeneration> cases[] = {
        {XRM_MODEL_7300, StatsGeneration::First},   {XRM_MODEL_7320, StatsGeneration::G7320},
        {XRM_MODEL_7330, StatsGeneration::G7330},   {XRM_K7Q_CHIP_ID_0, StatsGeneration::K7Q},
        {XRM_K7Q_CHIP_ID_1, StatsGeneration::K7Q},  {XRM_K7Q_CHIP_ID_2, StatsGeneration::K7Q},
        {XRM_K7Q_CHIP_ID_2 + 1, StatsGeneration::None}, {0x7310, StatsGeneration::None},
        {0, StatsGeneration::None},
    };
    for (const auto &[model, generation] : cases) {
        EXPECT_EQ(stats_generationOfModel(model), generation) << std::hex << model;
    }
}

TEST(StatsEndianTest, ReversingBytesLeavesShortRunsAlone) {
    struct Case {
        std::vector<uint8_t> in, out;
    };
    // Runs of zero and one byte come back unchanged. With three bytes the middle one stays where
    // it is while its neighbours swap.
    const Case cases[] = {
        {{}, {}},
        {{7}, {7}},
        {{1, 2}, {2, 1}},
        {{1, 2, 3}, {3, 2, 1}},
        {{1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}},
    };
    for (const Case &c : cases) {
        // The reversal works in place, so it runs on a copy and the row stays as written.
        std::vector<uint8_t> bytes = c.in;
        hbaDiag_chg_endian(bytes.data(), bytes.size());
        EXPECT_EQ(bytes, c.out);
    }
    // The length is not zero here, so the null pointer itself has to be noticed before any byte is
    // touched.
    hbaDiag_chg_endian(nullptr, 8);  // nothing to do, no crash
}

// Every 8-byte field of [0, reorderedEnd) but the plain one at 104 of the
// first generation is reversed; every other byte stays.
TEST(StatsEndianTest, OnlyTheReorderedCountersAreReversed) {
    struct Case {
        StatsGeneration generation;
        size_t reorderedEnd;
        bool plainAt104;
    };
    // Each end is the number of counters times eight: 35 * 8 = 280, 68 * 8 = 544 and 82 * 8 = 656.
    // Whatever follows in the record is already in host order and would be spoiled by a reversal.
    const Case cases[] = {{StatsGeneration::First, 280, true},
                          {StatsGeneration::G7320, 544, false},
                          {StatsGeneration::G7330, 656, false},
                          {StatsGeneration::K7Q, 656, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.generation));
        const statsLayout_t &layout = *stats_layoutOf(c.generation);
        statsRecordBuffer_t record{};
        // The step of 7 gives 256 different values before the pattern repeats, so neighbouring
        // bytes always differ and a byte moved to the wrong place cannot go unseen.
        for (size_t i = 0; i < layout.recordSize; ++i) record.bytes[i] = static_cast<uint8_t>(i * 7 + 1);
        const statsRecordBuffer_t original = record;
        stats_fixEndian(layout, record.bytes);
        for (size_t i = 0; i < layout.recordSize; ++i) {
            // Integer division rounds down to the start of the 8-byte field that holds byte i.
            const size_t field = i / 8 * 8;
            const bool reversed = i < c.reorderedEnd && !(c.plainAt104 && field == 104);
            // Mirrors the byte within its field. Byte 10 lies in the field at 8, so it must now
            // hold what was at 8 + 7 - 2 = 13.
            const size_t from = reversed ? field + 7 - (i - field) : i;
            // Stops at the first wrong byte; one misplaced field would otherwise report a failure
            // for each of its bytes.
            ASSERT_EQ(record.bytes[i], original.bytes[from]) << "byte " << i;
        }
    }
}

// A record in host order whose every 8-byte field holds its offset + 1.
statsRecordBuffer_t offsetRecord(size_t size) {
    statsRecordBuffer_t record{};
    // The condition admits only whole fields, so nothing is written past the given size.
    for (size_t offset = 0; offset + 8 <= size; offset += 8) {
        // The value names its own place: a screen line showing 113 was read from offset 112. The
        // added 1 keeps the field at offset 0 from looking like an empty record.
        const uint64_t value = offset + 1;
        // Stored in host order because the display functions do not reorder anything; the byte
        // order has to be fixed before a record reaches them.
        std::memcpy(record.bytes + offset, &value, sizeof value);
    }
    return record;
}

TEST(StatsScreenTest, The7330AdapterLevelShowsTheMacCountersExactly) {
    // The adapter level takes the first 32 counters, offsets 0 to 248, hence the values 1 to 249
    // in steps of 8. Labels are padded to 27 columns before the colon, which leaves one blank
    // after the longest of them.
    const statsRecordBuffer_t record = offsetRecord(sizeof(STATISTICSISCSI7330));
    testsupport::TraceCapture capture;
    displayStatsForUsers7330(reinterpret_cast<const STATISTICSISCSI7330 *>(record.bytes), 0);
    EXPECT_EQ(capture.text(),
              "MACTxFramesCount           : 1\n"
              "MACTxBytesCount            : 9\n"
              "MACTxMulticast             : 17\n"
              "MACTxBroadcast             : 25\n"
              "MACTxPauseFrames           : 33\n"
              "MACTxControlFrames         : 41\n"
              "MACTxDeferrals             : 49\n"
              "MACTxExcessDeferrals       : 57\n"
              "MACTxLateCollisions        : 65\n"
              "MACTxAborts                : 73\n"
              "MACTxSingleCollisions      : 81\n"
              "MACTxMultipleCollisions    : 89\n"
              "MACTxCollisions            : 97\n"
              "MACTxFramesDropped         : 105\n"
              "MACTxJumboFrames           : 113\n"
              "MACRxFramesCount           : 121\n"
              "MACRxBytesCount            : 129\n"
              "MACRxUnknownControlFrames  : 137\n"
              "MACRxPauseFrames           : 145\n"
              "MACRxControlFrames         : 153\n"
              "MACRxDribble               : 161\n"
              "MACRxFrameLengthError      : 169\n"
              "MACRxJabber                : 177\n"
              "MACRxCarrierSenseError     : 185\n"
              "MACRxFramesDiscarded       : 193\n"
              "MACRxFramesDropped         : 201\n"
              "MACCRCErrorCount           : 209\n"
              "MACEncodingErrorCount      : 217\n"
              "MACRxLengthErrorCountLarge : 225\n"
              "MACRxLengthErrorCountSmall : 233\n"
              "MACRxMulticast             : 241\n"
              "MACRxBroadcast             : 249\n");
}

TEST(StatsScreenTest, EachLevelShowsItsCountersAtTheirOffsets) {
    // A line expected at a given position of the screen, so order is checked as well as content.
    struct Line {
        size_t index;
        const char *label;
        uint64_t value;  // the offset + 1
    };
    struct Case {
        StatsGeneration generation;
        int portFlag;
        size_t lines;
        std::vector<Line> checks;
    };
    // The first generation jumps from 97 to 113 because the field at offset 104 is not shown. On
    // the 7320 and 7330 the port level begins where the adapter level ends, at offsets 248 and
    // 256. The K7Q port screen departs from the record's order: multicast and broadcast (241, 249)
    // come before the CRC errors (209). It also goes from 561 to 577, since the ECC counter at
    // offset 568 belongs to the adapter level.
    const Case cases[] = {
        {StatsGeneration::First, 1, 34,
         {{0, "MACTxFramesCount", 1}, {12, "IPDatagramReassemblyCount", 97},
          {13, "IPRxPacketErrorCount", 113}, {33, "iSCSISeqErrorCount", 273}}},
        {StatsGeneration::First, 0, 34, {{0, "MACTxFramesCount", 1}, {33, "iSCSISeqErrorCount", 273}}},
        {StatsGeneration::G7320, 0, 31, {{0, "MACTxFramesCount", 1}, {30, "MACRxBroadcast", 241}}},
        {StatsGeneration::G7320, 1, 37,
         {{0, "IPTxPacketsCount", 249}, {26, "ECCErrorCorrectionCount", 457},
          {36, "iSCSISeqErrorCount", 537}}},
        {StatsGeneration::G7330, 1, 50,
         {{0, "IPTxPacketsCount", 257}, {7, "IPInvalidAddrErrorCount", 313},
          {39, "ECCErrorCorrectionCount", 569}, {49, "iSCSISeqErrorCount", 649}}},
        {StatsGeneration::K7Q, 0, 1, {{0, "ECCErrorCorrectionCount", 569}}},
        {StatsGeneration::K7Q, 1, 81,
         {{0, "MACTxFramesCount", 1}, {25, "MACRxFramesDropped", 201}, {26, "MACRxMulticast", 241},
          {27, "MACRxBroadcast", 249}, {28, "MACCRCErrorCount", 209},
          {31, "MACRxLengthErrorCountSmall", 233}, {32, "IPTxPacketsCount", 257},
          {70, "TCPTxWindProbePersistCount", 561}, {71, "iSCSITxPDUCount", 577},
          {80, "iSCSISeqErrorCount", 649}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.generation) << " port flag " << c.portFlag);
        const statsLayout_t &layout = *stats_layoutOf(c.generation);
        const statsRecordBuffer_t record = offsetRecord(layout.recordSize);
        testsupport::TraceCapture capture;
        stats_display(layout, record.bytes, c.portFlag);
        const std::vector<statstest::ShownLine> lines = shownLines(capture.text());
        // Has to hold before the loop below may index the lines; a short screen ends the test with
        // its text in the message.
        ASSERT_EQ(lines.size(), c.lines) << capture.text();
        for (const Line &check : c.checks) {
            EXPECT_EQ(lines[check.index].label, check.label) << check.index;
            EXPECT_EQ(lines[check.index].value, check.value) << check.label;
        }
        // On this generation the ECC counter is shown at the adapter level, so a port screen that
        // listed it too would repeat it.
        if (c.generation == StatsGeneration::K7Q && c.portFlag == 1) {
            for (const auto &line : lines) EXPECT_NE(line.label, "ECCErrorCorrectionCount");
        }
    }
}

TEST(StatsScreenTest, FieldOutputIsOneBarSeparatedLineForTheFirstGenerationOnly) {
    const statsRecordBuffer_t first = offsetRecord(sizeof(STATISTICSISCSI));
    std::string values;
    // Builds the expected line from the 35 offsets 0 to 272, leaving out 104, which gives 34
    // values with bars between them and none at the end.
    for (uint64_t offset = 0; offset <= 272; offset += 8) {
        if (offset == 104) continue;
        if (!values.empty()) values += "|";
        values += std::to_string(offset + 1);
    }
    // A value above the signed range shows as the signed decimal.
    statsRecordBuffer_t huge = first;
    // This is 2^64 - 2, which reads as -2 when the same bits are taken as a signed number.
    const uint64_t top = 0xFFFFFFFFFFFFFFFEull;
    // Offset 272 is the last field shown, so the value ends the line, right after the 265 of
    // offset 264.
    std::memcpy(huge.bytes + 272, &top, sizeof top);
    const statsRecordBuffer_t record7330 = offsetRecord(sizeof(STATISTICSISCSI7330));
    // Taken before field output is switched on, to have the ordinary screen for the comparison at
    // the end.
    std::string labelled7330;
    {
        // The inner block ends this capture before the next one begins, so each holds the text of
        // one display call.
        testsupport::TraceCapture capture;
        displayStatsForUsers7330(reinterpret_cast<const STATISTICSISCSI7330 *>(record7330.bytes), 1);
        labelled7330 = capture.text();
    }
    // Field output holds from here to the end of the test, so every display call below runs under
    // it.
    statstest::FieldOutput fld;
    {
        testsupport::TraceCapture capture;
        displayStatsForUsers(reinterpret_cast<const STATISTICSISCSI *>(first.bytes));
        // The whole output is compared: a newline before the values, one after them, and no
        // labels.
        EXPECT_EQ(capture.text(), "\n" + values + "\n");
    }
    {
        testsupport::TraceCapture capture;
        displayStatsForUsers(reinterpret_cast<const STATISTICSISCSI *>(huge.bytes));
        EXPECT_NE(capture.text().find("|265|-2\n"), std::string::npos) << capture.text();
    }
    testsupport::TraceCapture capture;
    displayStatsForUsers7330(reinterpret_cast<const STATISTICSISCSI7330 *>(record7330.bytes), 1);
    EXPECT_EQ(capture.text(), labelled7330) << "the 7330 keeps its labelled lines";
    EXPECT_EQ(shownLines(labelled7330).size(), 50u);
}

// ---- Operations on the ports of a host with every family -------------------------

class StatsOperationsTest : public statstest::StatsTest {
protected:
    // The order matters: the host file has to be chosen before HBA_initHBATable fills the table
    // from it, and the base fixture is set up before both.
    void SetUp() override {
        StatsTest::SetUp();
        xrm::control::useHostFile(NARL_TEST_FIXTURES "/hosts/all-families.json");
        ASSERT_EQ(HBA_initHBATable(), 0u);
    }
    // The first slot of a generation.
    uint32_t slotOf(StatsGeneration generation) {
        // Empty slots return null and are passed over. Asking for generation None therefore finds
        // a real port whose model has no statistics, not a gap in the table.
        for (uint32_t slot = 0; slot < HBA_MAX_INSTANCES; ++slot) {
            const hbaEntry_t *entry = HBA_getHBAByInst(slot);
            if (entry != nullptr && stats_generationOfModel(entry->hbaModel) == generation) return slot;
        }
        // The function returns a value, so an ASSERT cannot be used here; the failure is recorded
        // and slot 0 returned to let the test run on.
        ADD_FAILURE() << "no port of generation " << static_cast<int>(generation);
        return 0;
    }
};

TEST_F(StatsOperationsTest, EveryGenerationShowsItsLevelsAndAModelWithoutStatisticsNothing) {
    struct Case {
        StatsGeneration generation;
        size_t adapterLines, portLines;
    };
    // The same line counts as in the layout test, now reached through the library call and the
    // operations by slot.
    const Case cases[] = {{StatsGeneration::First, 34, 34},
                          {StatsGeneration::G7320, 31, 37},
                          {StatsGeneration::G7330, 32, 50},
                          {StatsGeneration::K7Q, 1, 81},
                          {StatsGeneration::None, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.generation));
        const uint32_t slot = slotOf(c.generation);
        // The slot has no baseline until the reset further down, so the relative display has to
        // show as many lines as the raw one.
        for (int relative : {0, 1}) {
            for (int portFlag : {0, 1}) {
                testsupport::TraceCapture capture;
                EXPECT_EQ(stats_displayStatsByInst(slot, relative, portFlag), NARL_STATUS_SUCCESS);
                const size_t lines = portFlag != 0 ? c.portLines : c.adapterLines;
                EXPECT_EQ(shownLines(capture.text()).size(), lines) << capture.text();
                // shownLines counts only lines it recognises as a label with a value; the raw text
                // is compared too, so that no other message slips through.
                if (lines == 0) {
                    EXPECT_EQ(capture.text(), "");
                }
            }
        }
        EXPECT_EQ(stats_resetStatsByInst(slot, 1), NARL_STATUS_SUCCESS);
        // For a model without statistics the reset reports success but leaves no file behind.
        EXPECT_EQ(exists(baselinePath(slot, 1)), c.generation != StatsGeneration::None);
        EXPECT_FALSE(exists(baselinePath(slot, 0))) << "the other level keeps no file";
    }
}

TEST_F(StatsOperationsTest, AnEmptySlotIsRefusedByEachOperation) {
    const uint32_t empty = 31;
    // Guards the choice of slot 31: if the host file ever filled it, the checks below would test
    // something else.
    ASSERT_EQ(HBA_getHBAByInst(empty), nullptr);
    // Both functions that display answer with one status, and the plain reset and its undoing with
    // another. Callers can depend on either, so they are pinned separately.
    EXPECT_EQ(stats_displayStatsByInst(empty, 1, 1), NARL_STATUS_CORE_ERR_NO_HBA);
    EXPECT_EQ(stats_displayResetStatsByInst(empty, 0), NARL_STATUS_CORE_ERR_NO_HBA);
    EXPECT_EQ(stats_resetStatsByInst(empty, 1), NARL_STATUS_CORE_ERR_HBAINV);
    EXPECT_EQ(stats_unResetStatsByInst(empty, 1), NARL_STATUS_CORE_ERR_HBAINV);
}

TEST_F(StatsOperationsTest, AFailedLibraryCallIsTracedAndLeavesTheBaselineAsItWas) {
    struct Case {
        StatsGeneration generation;
        const char *call;
        bool namesSlot;     // the trace begins "inst <slot> "
        const char *trace;  // at the error level
    };
    const Case cases[] = {
        {StatsGeneration::First, "XRGetStatisticsiSCSI", true, "XRGetStatisticsiSCSI return code = 0x20000067\n"},
        {StatsGeneration::G7320, "XRGetStatisticsiSCSIExtend", true,
         "XRGetStatisticsiSCSIExtend return code = 0x20000067\n"},
        {StatsGeneration::G7330, "XRGetStatisticsiSCSI7330", false,
         "XRGetStatisticsiSCSI7330 return code = 0x20000067\n"},
        {StatsGeneration::K7Q, "XRGetStatisticsiSCSI9620", false,
         "XRGetStatisticsiSCSI9620 return code = 0x20000067\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        const uint32_t slot = slotOf(c.generation);
        // Gives the failing calls a baseline they could damage; without it the comparison of the
        // file's bytes would prove nothing.
        ASSERT_EQ(stats_resetStatsByInst(slot, 1), NARL_STATUS_SUCCESS);
        const std::string before = statstest::fileBytes(baselinePath(slot, 1));
        std::string expected = c.namesSlot ? "inst " + std::to_string(slot) + " " : "";
        expected += c.trace;

        // The count of 3 matches the three reads that follow: the relative display, the raw
        // display and the reset from the menu.
        xrm::control::injectFault(c.call, -1, XRMGT_DEVICE_BUSY, 3);
        {
            testsupport::TraceCapture capture;
            EXPECT_EQ(stats_displayStatsByInst(slot, 1, 1), NARL_STATUS_CORE_ERR_GET_STATS);
            EXPECT_EQ(stats_displayStatsByInst(slot, 0, 0), NARL_STATUS_CORE_ERR_GET_STATS);
            // Searched for and not compared whole, because the capture holds the output of both
            // displays.
            EXPECT_NE(capture.text().find(expected), std::string::npos) << capture.text();
            EXPECT_TRUE(shownLines(capture.text()).empty()) << capture.text();
        }
        {
            testsupport::TraceCapture capture;
            // The menu entries take no argument and work on the current instance, so it has to be
            // set before the call.
            HBA_setCurrentInstance(slot);
            EXPECT_EQ(hbaDiag_resetStatsPort(), NARL_STATUS_CORE_ERR_GET_STATS);
            EXPECT_NE(capture.text().find("Reset Port statistics counters failed.\n"), std::string::npos);
        }
        // The reset must read the counters successfully before it touches the file; the other
        // order would lose the old baseline on a busy device.
        EXPECT_EQ(statstest::fileBytes(baselinePath(slot, 1)), before);
        // Clears the fault before the next generation, which would otherwise start with leftovers
        // of this one.
        xrm::control::clearFaults();
    }
}

TEST_F(StatsOperationsTest, NotSupportedForTheModelCountsAsReadOnlyFromThe7330AndK7QCalls) {
    struct Case {
        StatsGeneration generation;
        const char *call;
        uint32_t status;
    };
    // The same library status gives an error for the first two generations and success for the
    // last two. Handling it in one shared place would change the result for one of the pairs.
    const Case cases[] = {
        {StatsGeneration::First, "XRGetStatisticsiSCSI", NARL_STATUS_CORE_ERR_GET_STATS},
        {StatsGeneration::G7320, "XRGetStatisticsiSCSIExtend", NARL_STATUS_CORE_ERR_GET_STATS},
        {StatsGeneration::G7330, "XRGetStatisticsiSCSI7330", NARL_STATUS_SUCCESS},
        {StatsGeneration::K7Q, "XRGetStatisticsiSCSI9620", NARL_STATUS_SUCCESS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        xrm::control::injectFault(c.call, -1, XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL, 1);
        testsupport::TraceCapture capture;
        EXPECT_EQ(stats_displayStatsByInst(slotOf(c.generation), 0, 1), c.status);
        xrm::control::clearFaults();
    }
}

TEST_F(StatsOperationsTest, ABaselineThatCannotBeWrittenFailsTheResetAndKeepsTheOldOne) {
    const uint32_t slot = slotOf(StatsGeneration::G7330);
    HBA_setCurrentInstance(slot);
    // Written while nothing fails yet, so that there is an old baseline for every failing step to
    // leave alone.
    ASSERT_EQ(stats_resetStatsByInst(slot, 1), NARL_STATUS_SUCCESS);
    const std::string before = statstest::fileBytes(baselinePath(slot, 1));
    // The new baseline is written to a temporary file that takes the old one's place by a rename.
    // A failure at any of the five steps, the rename included, must leave the old file byte for
    // byte as it was.
    for (OSSReplaceStep step : {OSSReplaceStep::Create, OSSReplaceStep::Write, OSSReplaceStep::Sync,
                                OSSReplaceStep::Close, OSSReplaceStep::Rename}) {
        SCOPED_TRACE(OSSReplaceStepName(step));
        // The setting is not used up by one failure: both resets in this round run into it.
        oss_test::failReplaceAt(step);
        testsupport::TraceCapture capture;
        EXPECT_EQ(hbaDiag_resetStats(), NARL_STATUS_CORE_ERR_WRITE_FAILED);
        // Exact comparison, so the line for success must not appear as well.
        EXPECT_EQ(capture.text(), "Reset statistics counters failed.\n");
        EXPECT_EQ(statstest::fileBytes(baselinePath(slot, 1)), before);
        EXPECT_EQ(stats_resetStatsByInst(slot, 0), NARL_STATUS_CORE_ERR_WRITE_FAILED);
        // This level had no baseline before, so after a failed reset there must still be none, not
        // even an empty or partial file.
        EXPECT_FALSE(exists(baselinePath(slot, 0)));
    }
    oss_test::failReplaceAt(OSSReplaceStep::None);
    // Looks over the directory after all ten failed resets, because a temporary file left by any
    // of them would stay there.
    for (const auto &entry : std::filesystem::directory_iterator(dir_)) {
        EXPECT_EQ(entry.path().filename().string().find("tmp"), std::string::npos)
            << "no temporary left: " << entry.path();
    }
}

TEST_F(StatsOperationsTest, TheMenuEntriesPrintTheirLinesAndWriteTheirLevelsFile) {
    // The K7Q is used because its levels differ the most, 1 line against 81, so a menu entry that
    // took the wrong level shows at once.
    const uint32_t slot = slotOf(StatsGeneration::K7Q);
    HBA_setCurrentInstance(slot);
    struct Case {
        uint32_t (*entry)();
        const char *printed;
        int portFlag;  // the level whose file it writes
    };
    // The first two entries print different lines but write the same port-level file. The third
    // writes the adapter level's file and prints nothing at all.
    const Case cases[] = {
        {hbaDiag_resetStats, "Reset statistics counters complete.\n", 1},
        {hbaDiag_resetStatsPort, "Reset Port statistics counters complete.\n", 1},
        {hbaDiag_resetStatsHBA, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.printed);
        // The first two rows share a file, so without this the second would pass on the file left
        // by the first.
        std::filesystem::remove(baselinePath(slot, c.portFlag));
        testsupport::TraceCapture capture;
        EXPECT_EQ(c.entry(), NARL_STATUS_SUCCESS);
        EXPECT_EQ(capture.text(), c.printed);
        EXPECT_TRUE(exists(baselinePath(slot, c.portFlag)));
    }
    testsupport::TraceCapture capture;
    EXPECT_EQ(hbaDiag_displayStatsHBA(), NARL_STATUS_SUCCESS);
    EXPECT_EQ(capture.text(), "ECCErrorCorrectionCount    : 0\n");
    // Drops the adapter screen, whose line would otherwise be counted with the port's 81.
    capture.clear();
    EXPECT_EQ(hbaDiag_displayStatsPort(), NARL_STATUS_SUCCESS);
    EXPECT_EQ(shownLines(capture.text()).size(), 81u);
}

}  // namespace
