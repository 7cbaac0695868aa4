// The baseline files: their names (level, slot, user, a name too long),
// the format a reset writes, the read checks on a table of damaged and
// foreign files, what the relative display does with an unusable or a
// backwards baseline (the K7Q adapter level looking at ECC alone), and the
// removal.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/startup_state.h"
#include "core/status_codes.h"
#include "diag/statistics.h"
#include "diag/stats_baseline.h"
#include "narl/narl.h"
#include "stats_test_support.h"
#include "support/trace_capture.h"

namespace {

using statstest::fileBytes;
using statstest::putFile;
using statstest::shownLines;

// These are instance numbers as HBA_getHBAByInst takes them, not positions in the host text: the
// K7Q is the second adapter listed yet answers at 2. SetUp asserts both generations, so a changed
// host or numbering ends a test before it compares against the wrong record layout.
constexpr uint32_t kSlot7330 = 0;
constexpr uint32_t kSlotK7Q = 2;

// Shifts put the low byte first whatever the host's byte order, so 0x1ABCDEF9 becomes F9 DE BC 1A.
std::string word(uint32_t value) {
    std::string bytes(4, '\0');
    for (size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

// Six words make the 24-byte header. The one reserved argument fills both trailing words, and its
// default of 0 is what a reset is expected to write.
std::string headerBytes(uint32_t magic, uint32_t model, uint32_t slot, uint32_t version,
                        uint32_t reserved = 0) {
    return word(magic) + word(model) + word(slot) + word(version) + word(reserved) + word(reserved);
}

// A record in host order with value at offset (8 bytes).
std::string recordWith(size_t size, size_t offset, uint64_t value) {
    // Everything but the eight bytes at offset stays zero. The caller must keep offset + 8 within
    // size, as 576 in 1048 does.
    std::string bytes(size, '\0');
    std::memcpy(bytes.data() + offset, &value, sizeof value);
    return bytes;
}

// The host has one adapter of each generation, because the two differ in record size (1048 and
// 1040 bytes) and in which counters each level compares with its baseline.
class StatsBaselineTest : public statstest::StatsTest {
protected:
    void SetUp() override {
        StatsTest::SetUp();
        discoverHost(R"({"adapters": [{"family": "7330"}, {"family": "K7Q"}]})");
        ASSERT_EQ(stats_generationOfModel(HBA_getHBAByInst(kSlot7330)->hbaModel), StatsGeneration::G7330);
        ASSERT_EQ(stats_generationOfModel(HBA_getHBAByInst(kSlotK7Q)->hbaModel), StatsGeneration::K7Q);
    }
    // Taken from the discovered table, so that a header built by a test carries the model the
    // reader will look for.
    uint32_t model(uint32_t slot) { return HBA_getHBAByInst(slot)->hbaModel; }
    // A baseline file of the slot's own header holding record.
    void plantBaseline(uint32_t slot, int portFlag, const std::string &record) {
        // Writing the file directly, without a reset, lets a baseline hold values the adapter has
        // not counted. The header is valid, so only the record decides what happens.
        putFile(baselinePath(slot, portFlag), headerBytes(STATS_BASELINE_MAGIC, model(slot), slot, 1) + record);
    }
};

TEST_F(StatsBaselineTest, TheNameCarriesTheLevelSlotAndUser) {
    struct Case {
        uint32_t slot;
        int portFlag;
        const char *user;  // nullptr: the name cannot be read
        std::string expected;
    };
    // The 7 shows that any nonzero flag means the port level. A user name with a path in it is
    // left out altogether, which gives the same form as a name that cannot be read.
    const Case cases[] = {
        {3, 0, "operator", "/dvrtavex-hba-stats.3.operator.bin"},
        {3, 1, "operator", "/dvrtavex-port-stats.3.operator.bin"},
        {31, 7, "alice", "/dvrtavex-port-stats.31.alice.bin"},
        {0, 1, nullptr, "/dvrtavex-port-stats.0.bin"},
        {0, 0, "../escape", "/dvrtavex-hba-stats.0.bin"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        if (c.user != nullptr) {
            oss_test::setUserName(c.user);
        } else {
            oss_test::failUserName();
        }
        const char *name = stats_get_reset_file_name(c.slot, c.portFlag);
        // This has to stop the test on null, since the next line compares the C string with a
        // std::string by content.
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name, dir_ + c.expected);
    }
}

TEST_F(StatsBaselineTest, ANameTooLongIsNeitherWrittenNorRead) {
    // The folder path comes to 241 characters however long dir_ is, provided dir_ is shorter than
    // 240; otherwise the unsigned subtraction wraps. The folder can still be created, but
    // "/dvrtavex-port-stats.0.operator.bin" adds 35 and brings the whole name to 276.
    const std::string deep = dir_ + "/" + std::string(240 - dir_.size(), 'd');
    ASSERT_TRUE(std::filesystem::create_directory(deep));
    oss_test::setExecutablePath(deep + "/tavex");
    set_tavex_path();
    // Proves the folder was taken over uncut, so the null below comes from the length of the file
    // name and not from a lost program folder.
    ASSERT_STREQ(get_tavex_path(), deep.c_str());
    EXPECT_EQ(stats_get_reset_file_name(kSlot7330, 1), nullptr);
    EXPECT_EQ(stats_resetStatsByInst(kSlot7330, 1), NARL_STATUS_CORE_ERR_WRITE_FAILED);
    // A name cut to fit would have left a file here under a wrong name.
    EXPECT_TRUE(std::filesystem::is_empty(deep));
    testsupport::TraceCapture capture;
    // Without a usable name the relative display still succeeds and shows its full 50 lines, and
    // the removal below counts as done.
    EXPECT_EQ(stats_displayStatsByInst(kSlot7330, 1, 1), NARL_STATUS_SUCCESS);
    EXPECT_EQ(shownLines(capture.text()).size(), 50u);
    EXPECT_EQ(stats_unResetStatsByInst(kSlot7330, 1), NARL_STATUS_SUCCESS);
}

TEST_F(StatsBaselineTest, AResetWritesTheLittleEndianHeaderAndTheRecordAsRead) {
    struct Case {
        uint32_t slot;
        int portFlag;
        size_t recordSize;
    };
    for (const Case &c : {Case{kSlot7330, 1, 1048}, Case{kSlot7330, 0, 1048}, Case{kSlotK7Q, 0, 1040}}) {
        SCOPED_TRACE(c.slot);
        ASSERT_EQ(stats_resetStatsByInst(c.slot, c.portFlag), NARL_STATUS_SUCCESS);
        const std::string bytes = fileBytes(baselinePath(c.slot, c.portFlag));
        // That is 1072 bytes for a 7330 and 1064 for a K7Q, with nothing between header and
        // record.
        ASSERT_EQ(bytes.size(), 24 + c.recordSize);
        // The magic is spelled out instead of using STATS_BASELINE_MAGIC, so changing the constant
        // fails here; files already on disk would no longer match it.
        EXPECT_EQ(bytes.substr(0, 24), headerBytes(0x1ABCDEF9, model(c.slot), c.slot, 1));
        statsRecordBuffer_t current{};
        // The record is read a second time after the reset, so the comparison holds only while the
        // counters stand still between the two reads.
        ASSERT_EQ(stats_readRecord(c.slot, *stats_layoutOf(stats_generationOfModel(model(c.slot))),
                                   current.bytes),
                  NARL_STATUS_SUCCESS);
        EXPECT_EQ(bytes.substr(24), std::string(reinterpret_cast<const char *>(current.bytes), c.recordSize));
    }
    // The first file written must outlast the later resets of the other level and the other slot.
    EXPECT_NE(fileBytes(baselinePath(kSlot7330, 1)).size(), 0u);
}

TEST_F(StatsBaselineTest, OnlyAWholeMatchingFileIsRead) {
    const uint32_t m = model(kSlot7330);
    // A nonzero counter makes the record differ from the zeroed read buffer, so the "whole" case
    // proves that the bytes were copied.
    const std::string record = recordWith(1048, 576, 77);
    const std::string good = headerBytes(STATS_BASELINE_MAGIC, m, kSlot7330, 1) + record;
    struct Case {
        const char *what;
        std::string bytes;
        size_t asked;  // record size asked for
        int result;
        const char *trace;  // the debug line, or ""
    };
    // The traces also pin the order of the checks: "other model" has a short record too, yet gets
    // the header's "No Good". Asking for 936 bytes fails even though the file holds exactly that
    // many, because the size must also suit the model in the header. Reserved words are not
    // compared.
    const Case cases[] = {
        {"whole", good, 1048, 0, ""},
        {"reserved words set", headerBytes(STATS_BASELINE_MAGIC, m, kSlot7330, 1, 9) + record, 1048, 0, ""},
        {"version 2", headerBytes(STATS_BASELINE_MAGIC, m, kSlot7330, 2) + record, 1048, 1, "No Good\n"},
        {"other magic", headerBytes(0x1ABCDEF8, m, kSlot7330, 1) + record, 1048, 1, "No Good\n"},
        {"other slot", headerBytes(STATS_BASELINE_MAGIC, m, 1, 1) + record, 1048, 1, "No Good\n"},
        {"other model", headerBytes(STATS_BASELINE_MAGIC, 0x7320, kSlot7330, 1) + record.substr(0, 936),
         1048, 1, "No Good\n"},
        {"a 936-byte record", headerBytes(STATS_BASELINE_MAGIC, m, kSlot7330, 1) + record.substr(0, 936),
         1048, 1, "No Good level 2\n"},
        {"asked for 936 on a 7330", headerBytes(STATS_BASELINE_MAGIC, m, kSlot7330, 1) + record.substr(0, 936),
         936, 1, "No Good-level2\n"},
        {"four bytes missing", good.substr(0, good.size() - 4), 1048, 1, "No Good level 2\n"},
        {"four bytes more", good + "XXXX", 1048, 1, "No Good level 2\n"},
        {"a short header", good.substr(0, 23), 1048, 1, "read size not 1\n"},
        {"empty", "", 1048, 1, "read size not 1\n"},
    };
    const std::string path = baselinePath(kSlot7330, 1);
    statsBaselineHeader_t expected{};
    stats_initResetHeader(&expected, m, kSlot7330);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        putFile(path, c.bytes);
        statsRecordBuffer_t read{};
        // Created anew for each case, so a trace from an earlier row cannot satisfy this one.
        testsupport::TraceCapture capture(1000);
        EXPECT_EQ(stats_readResetFile(path.c_str(), &expected, read.bytes, c.asked), c.result);
        if (c.result == 0) {
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(read.bytes), 1048), record);
        } else {
            EXPECT_NE(capture.text().find(c.trace), std::string::npos) << capture.text();
        }
        // The bytes themselves, as the fuzz target sees them, give the same answer.
        EXPECT_EQ(stats_parseResetImage(reinterpret_cast<const uint8_t *>(c.bytes.data()), c.bytes.size(),
                                        &expected, read.bytes, c.asked),
                  c.result);
    }
}

TEST_F(StatsBaselineTest, NoFileAFolderOrAFifoIsNoBaseline) {
    const std::string path = baselinePath(kSlot7330, 1);
    statsBaselineHeader_t expected{};
    stats_initResetHeader(&expected, model(kSlot7330), kSlot7330);
    statsRecordBuffer_t read{};
    EXPECT_EQ(stats_readResetFile(path.c_str(), &expected, read.bytes, 1048), 1) << "missing";
    ASSERT_TRUE(std::filesystem::create_directory(path));
    EXPECT_EQ(stats_readResetFile(path.c_str(), &expected, read.bytes, 1048), 1) << "a folder";
    // mkfifo fails on a path that exists, so the folder has to go first.
    std::filesystem::remove(path);
    // Nothing opens the other end for writing, so a reader using a plain blocking open would hang
    // here instead of failing.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(stats_readResetFile(path.c_str(), &expected, read.bytes, 1048), 1) << "a FIFO, not waited on";
    EXPECT_EQ(stats_readResetFile(path.c_str(), &expected, read.bytes, STATS_RECORD_MAX + 1), 1);
}

TEST_F(StatsBaselineTest, AnUnusableBaselineShowsTheRawCountersAndStays) {
    const std::string path = baselinePath(kSlot7330, 1);
    // The length is right and only the version is wrong, so the refusal comes from the header
    // check.
    putFile(path, headerBytes(STATS_BASELINE_MAGIC, model(kSlot7330), kSlot7330, 2) + std::string(1048, '\0'));
    testsupport::TraceCapture capture;
    EXPECT_EQ(stats_displayStatsByInst(kSlot7330, 1, 1), NARL_STATUS_SUCCESS);
    EXPECT_EQ(shownLines(capture.text()).size(), 50u);
    // A refused file is left in place, unlike one that is dropped because a counter has fallen
    // below it.
    EXPECT_TRUE(exists(path));
}

TEST_F(StatsBaselineTest, ACounterBelowItsBaselineDropsOnlyThatLevelsBaseline) {
    struct Case {
        const char *what;
        uint32_t slot;
        int portFlag;
        size_t recordSize;
        size_t offset;  // the field the baseline holds above the adapter's value
        bool dropped;
    };
    // Offset 568 drops the K7Q's adapter-level baseline but not its port-level one, and 576 drops
    // either level on a 7330 but not the K7Q's adapter level. A field the level does not look at
    // must leave the file alone, even when it is backwards.
    const Case cases[] = {
        {"7330 port level, iSCSITxPDUCount", kSlot7330, 1, 1048, 576, true},
        {"7330 adapter level, a port-level counter", kSlot7330, 0, 1048, 576, true},
        {"7330 port level, the plain logins", kSlot7330, 1, 1048, 672, true},
        {"K7Q adapter level, ECC", kSlotK7Q, 0, 1040, 568, true},
        {"K7Q adapter level, iSCSITxPDUCount", kSlotK7Q, 0, 1040, 576, false},
        {"K7Q port level, ECC", kSlotK7Q, 1, 1040, 568, false},
        {"K7Q port level, MACTxFramesCount", kSlotK7Q, 1, 1040, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The other level's baseline of the port, which nothing here may touch.
        ASSERT_EQ(stats_resetStatsByInst(c.slot, c.portFlag == 0 ? 1 : 0), NARL_STATUS_SUCCESS);
        // The adapter has counted nothing, so 1000 puts the baseline ahead of it. A plain unsigned
        // 0 - 1000 would show as 18446744073709550616, which the check for 0 on every shown line
        // would catch.
        plantBaseline(c.slot, c.portFlag, recordWith(c.recordSize, c.offset, 1000));
        testsupport::TraceCapture capture;
        EXPECT_EQ(stats_displayStatsByInst(c.slot, 1, c.portFlag), NARL_STATUS_SUCCESS);
        EXPECT_EQ(exists(baselinePath(c.slot, c.portFlag)), !c.dropped);
        EXPECT_TRUE(exists(baselinePath(c.slot, c.portFlag == 0 ? 1 : 0)));
        for (const auto &line : shownLines(capture.text())) {
            EXPECT_EQ(line.value, 0u) << line.label << ": nothing counted, and never below 0";
        }
        // Several rows share a slot, so both files are cleared for the next one. Removing a file
        // that was already dropped is not an error.
        std::filesystem::remove(baselinePath(c.slot, 0));
        std::filesystem::remove(baselinePath(c.slot, 1));
    }
}

TEST_F(StatsBaselineTest, UnResetRemovesOnlyItsLevelAndUsersFileAndAMissingOneIsNoError) {
    // alice resets first, so that bob is the current user when the removal runs and her file is
    // the one that must survive it.
    oss_test::setUserName("alice");
    ASSERT_EQ(stats_resetStatsByInst(kSlot7330, 1), NARL_STATUS_SUCCESS);
    oss_test::setUserName("bob");
    ASSERT_EQ(stats_resetStatsByInst(kSlot7330, 1), NARL_STATUS_SUCCESS);
    ASSERT_EQ(stats_resetStatsByInst(kSlot7330, 0), NARL_STATUS_SUCCESS);
    EXPECT_TRUE(exists(baselinePath(kSlot7330, 1, "alice")));
    EXPECT_TRUE(exists(baselinePath(kSlot7330, 1, "bob")));

    EXPECT_EQ(stats_unResetStatsByInst(kSlot7330, 1), NARL_STATUS_SUCCESS);
    EXPECT_FALSE(exists(baselinePath(kSlot7330, 1, "bob")));
    EXPECT_TRUE(exists(baselinePath(kSlot7330, 0, "bob")));
    EXPECT_TRUE(exists(baselinePath(kSlot7330, 1, "alice")));

    // The first removal took the file away, so this second call meets the missing one: it traces
    // errno 2 with the full path, yet still returns success.
    testsupport::TraceCapture capture(400);
    EXPECT_EQ(stats_unResetStatsByInst(kSlot7330, 1), NARL_STATUS_SUCCESS);
    const std::string name = baselinePath(kSlot7330, 1, "bob");
    EXPECT_NE(capture.text().find("Issue with unlink: No such file or directory for file: " + name + "\n"),
              std::string::npos)
        << capture.text();
    EXPECT_NE(capture.text().find("unlink returned errno = 2 (No such file or directory)\n"), std::string::npos);
}

}  // namespace
