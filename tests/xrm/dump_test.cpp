// The files the adapter hands out: the flash dump holds the stored records,
// the core dump and the crash record exist only when the firmware recorded
// a fault, and no call follows a link or leaves a file it failed to fill.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dump_layout.h"
#include "support/dump_file.h"
#include "xrm_image_support.h"
#include "xrm_test_support.h"

namespace {

namespace dump = xrm::dump;
using xrmtest::v;
using xrmtest::XrmTest;

using DumpedRecord = testsupport::DumpRecord;
using testsupport::parseDump;

// Returns the first record that matches both kind and slot, or null when there is none; area and
// owner are not compared. The pointer points into the caller's vector, so it holds only while that
// vector lives and is not resized.
const DumpedRecord *find(const std::vector<DumpedRecord> &records, const std::string &kind,
                         uint32_t slot = 0) {
    for (const DumpedRecord &record : records) {
        if (record.header.kind == kind && record.header.slot == slot) return &record;
    }
    return nullptr;
}

// Gives the raw bytes of the whole object, including padding and whatever follows a string's
// terminator, so a comparison with a dumped record is exact and not just textual. T has to be a
// plain record without pointers for that to mean anything.
template <class T>
std::string bytesOf(const T &value) {
    return std::string(reinterpret_cast<const char *>(&value), sizeof value);
}

class DumpTest : public XrmTest {
protected:
    std::string path(const std::string &name) const { return (dir_ / name).string(); }
    // Follows links, so a dangling link would count as absent.
    bool exists(const std::string &name) const { return std::filesystem::exists(dir_ / name); }
};

TEST_F(DumpTest, TheFlashDumpHoldsThePortsAndItsAdaptersStoredRecords) {
    const XRMGT_HANDLE h = open(3);  // the K7Q adapter's second port
    BOOTCODEDATA boot{};
    ASSERT_EQ(XRGetBootcodeInfo(h, &boot), XRMGT_NONE);
    // 0x87 is written through port 3 only, which gives the comparison with port 2's boot record at
    // the end a difference to find.
    boot.PriID = 0x80 | 7;
    ASSERT_EQ(XRSetBootcodeInfo(h, &boot), XRMGT_NONE);
    ASSERT_EQ(XRSetHBAAlias(h, "dumped alias"), XRMGT_NONE);
    const std::string image = xrmtest::writeBytes(
        dir_ / "fw.img",
        xrmtest::imageBytes(xrmtest::imageContents(xrm::image::ImageKind::Firmware, "K7Q", "8.1.2.3")));
    ASSERT_EQ(XRUpdateiSCSIFWv2(h, image.c_str(), XRM_FLASH_OPTION_FIRMWARE, nullptr), XRMGT_NONE);
    // Read before the dump, to have the port's name for comparison with the dumped image.
    const INITFW flash = initFW(h);

    ASSERT_EQ(XRDumpNVRAMFlash(h, path("flash.dump").c_str()), XRMGT_NONE);
    struct stat st {};
    ASSERT_EQ(stat(path("flash.dump").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a dump holds the adapter's settings";
    const std::vector<DumpedRecord> records = parseDump(xrmtest::readAll(path("flash.dump")), dump::kNvramMagic);

    for (const DumpedRecord &record : records) {
        EXPECT_EQ(v(record.header.area), 0) << record.header.kind << ": flash records only";
        // A record of scope 0 belongs to the port, here 3, and a record of another scope to the
        // adapter, here 1. A record of port 2 or of adapter 0 in this dump would fail here.
        EXPECT_EQ(v(record.header.owner), record.header.scope == 0 ? 3u : 1u) << record.header.kind;
    }
    const DumpedRecord *bootRecord = find(records, "bootcode");
    ASSERT_NE(bootRecord, nullptr);
    BOOTCODEDATA stored{};
    ASSERT_EQ(XRGetBootcodeInfo(h, &stored), XRMGT_NONE);
    // Compares the whole record byte for byte with what the library returns for the port.
    EXPECT_EQ(bootRecord->data, bytesOf(stored));
    const DumpedRecord *initfw = find(records, "initfw");
    ASSERT_NE(initfw, nullptr);
    // The size is asserted first because substr below throws when its offset lies past the end.
    ASSERT_EQ(initfw->data.size(), sizeof(INITFW));
    EXPECT_EQ(initfw->data.substr(offsetof(INITFW, iSCSIName), sizeof flash.iSCSIName),
              bytesOf(flash.iSCSIName));
    const DumpedRecord *alias = find(records, "alias");
    ASSERT_NE(alias, nullptr);
    // c_str() ends the text at the first zero byte, so padding after the alias does not count.
    EXPECT_EQ(std::string(alias->data.c_str()), "dumped alias");
    const DumpedRecord *images = find(records, "adapter_images");
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(std::string(images->data.c_str()), "8.1.2.3") << "the flashed, not the running, firmware";
    EXPECT_NE(find(records, "firmware_fault"), nullptr);
    EXPECT_EQ(find(records, "port_state"), nullptr) << "running state is not flash";

    // A dump of the other port of the adapter shares the adapter's records.
    ASSERT_EQ(XRDumpNVRAMFlash(open(2), path("sibling.dump").c_str()), XRMGT_NONE);
    // Port 2 is the other port of adapter 1: adapter records must be equal in both dumps, port
    // records must differ.
    const std::vector<DumpedRecord> sibling =
        parseDump(xrmtest::readAll(path("sibling.dump")), dump::kNvramMagic);
    ASSERT_NE(find(sibling, "alias"), nullptr);
    EXPECT_EQ(find(sibling, "alias")->data, alias->data);
    EXPECT_NE(find(sibling, "bootcode")->data, bootRecord->data) << "its own port records";
}

TEST_F(DumpTest, DumpFilesAreNeverWrittenThroughALinkOrIntoSomethingElse) {
    const XRMGT_HANDLE h = open(0);
    // The link's target exists and has known contents, so a write through the link would show as a
    // change to it.
    const std::string victim = path("victim");
    { std::ofstream(victim) << "keep me"; }
    ASSERT_EQ(symlink(victim.c_str(), path("link").c_str()), 0);
    // Opening a FIFO for writing normally waits for a reader. There is none here, so a dump that
    // simply opened it would hang the test.
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    { std::ofstream(path("old.dump")) << std::string(100000, 'x'); }

    struct Case {
        const char *name;
        std::string file;
        XRMGT_STATUS status;
    };
    const Case cases[] = {
        {"a link", path("link"), XRMGT_BAD_FILENAME},
        {"a folder", dir_.string(), XRMGT_BAD_FILENAME},
        {"a FIFO without a reader", path("fifo"), XRMGT_BAD_FILENAME},
        {"a missing folder", path("none/flash.dump"), XRMGT_BAD_FILENAME},
        {"no name", "", XRMGT_BAD_FILENAME},
        {"an old dump", path("old.dump"), XRMGT_NONE},
    };
    for (const Case &c : cases) {
        const XRMGT_STATUS status = XRDumpNVRAMFlash(h, c.file.c_str());
        EXPECT_EQ(status, c.status) << c.name;
        // The error text has to name the refused path. The empty name is left out because find("")
        // succeeds at position 0 in every string and would prove nothing.
        if (status != XRMGT_NONE && !c.file.empty()) {
            EXPECT_NE(std::string(XRGetErrorStringiSCSI(status)).find(c.file), std::string::npos)
                << c.name << ": " << XRGetErrorStringiSCSI(status);
        }
    }
    EXPECT_EQ(xrmtest::readAll(victim), "keep me");
    EXPECT_FALSE(exists("none"));
    const std::string replaced = xrmtest::readAll(path("old.dump"));
    EXPECT_EQ(replaced.substr(0, 8), "XRMNVRAM") << "replaced whole";
    // The old file was 100000 times the letter x. A run of 51 of them would mean that the new dump
    // was written over the start and the old tail was left behind.
    EXPECT_EQ(replaced.find('x' + std::string(50, 'x')), std::string::npos);
}

TEST_F(DumpTest, WithoutAFirmwareFaultThereIsNoCoreDumpAndNoFile) {
    const XRMGT_HANDLE h = open(0);
    EXPECT_EQ(XRGetCoreDump(h, 0, path("core").c_str()), XRMGT_NO_VALID_CORE_DUMP);
    EXPECT_FALSE(exists("core"));
    // The same call with 0 gets as far as looking for a dump; 1 is already refused as a parameter.
    EXPECT_EQ(XRGetCoreDump(h, 1, path("core").c_str()), XRMGT_INVALID_PARAMETER);
    EXPECT_EQ(XRGetCrashRecord(h, path("crash").c_str()), XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL)
        << "the crash record is the first-generation chip's";
    EXPECT_FALSE(exists("crash"));
}

TEST_F(DumpTest, AFirmwareFaultGivesACoreDumpOnLaterChips) {
    // Replaces the host with a single adapter that has a recorded fault. Its second port is opened
    // below, so the fault is found through that port too.
    xrm::control::useHostText(
        R"({"adapters": [{"family": "7330", "firmwareFault": "watchdog expired in task 7"}]})");
    const XRMGT_HANDLE h = open(1);
    ASSERT_EQ(XRGetCoreDump(h, 0, path("core").c_str()), XRMGT_NONE);
    const std::vector<DumpedRecord> records = parseDump(xrmtest::readAll(path("core")), dump::kCoreMagic);
    // The order counts: first the fault's text, then the INITFW image, marked with area 1 where
    // flash records carry area 0.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].data, "watchdog expired in task 7");
    EXPECT_EQ(v(records[1].header.area), 1) << "the running image";
    EXPECT_EQ(records[1].data.size(), sizeof(INITFW));
    // An unwritable place is refused with its name, and leaves nothing.
    EXPECT_EQ(XRGetCoreDump(h, 0, path("none/core").c_str()), XRMGT_BAD_FILENAME);
    // The text is fetched by status code after the failed call, and must name the path of that
    // call, not the one that succeeded before.
    EXPECT_NE(std::string(XRGetErrorStringiSCSI(XRMGT_BAD_FILENAME)).find(path("none/core")),
              std::string::npos);
}

TEST_F(DumpTest, TheFirstGenerationChipKeepsItsCrashRecordInFlash) {
    // Two adapters of two ports each: port 0 belongs to the one without a fault, port 2 to the one
    // with it.
    xrm::control::useHostText(R"({"adapters": [{"family": "7300"},
        {"family": "7300", "firmwareFault": "assert in iscsi_rx.c:412"}]})");
    const XRMGT_HANDLE sound = open(0);
    EXPECT_EQ(XRGetCrashRecord(sound, path("crash0").c_str()), XRMGT_NO_CRASH_RECORD_AVAILABLE);
    EXPECT_FALSE(exists("crash0"));
    // The counterpart of the later chips, which have a core dump and refuse the crash record: this
    // family refuses the core dump.
    EXPECT_EQ(XRGetCoreDump(sound, 0, path("core").c_str()), XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL);

    const XRMGT_HANDLE failed = open(2);
    ASSERT_EQ(XRGetCrashRecord(failed, path("crash2").c_str()), XRMGT_NONE);
    std::vector<DumpedRecord> records = parseDump(xrmtest::readAll(path("crash2")), dump::kCrashMagic);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].data, "assert in iscsi_rx.c:412");
    // Owner 2 is the port that was opened; the adapter would be 1.
    EXPECT_EQ(v(records[0].header.owner), 2u);

    // Retrieving it leaves it in flash, for this and every later process.
    restartProcess();
    ASSERT_EQ(XRGetCrashRecord(open(2), path("again").c_str()), XRMGT_NONE);
    // Whole files are compared, so a crash record may hold nothing that changes from one call to
    // the next, such as the time of the dump.
    EXPECT_EQ(xrmtest::readAll(path("again")), xrmtest::readAll(path("crash2")));
    // An unwritable place gives XRMGT_UNKNOWN here, where the core dump call gives
    // XRMGT_BAD_FILENAME; the path is in the text either way.
    EXPECT_EQ(XRGetCrashRecord(open(2), path("none/crash").c_str()), XRMGT_UNKNOWN);
    EXPECT_NE(std::string(XRGetErrorStringiSCSI(XRMGT_UNKNOWN)).find(path("none/crash")),
              std::string::npos);
}

}  // namespace
