// The 7300 chip's legacy default settings and crash record against the
// software adapter: the restore copies exactly the listed fields of the
// factory image into the pending image, the command-line form saves them,
// and the crash record reaches the "-CRASHFILE" file only where the
// firmware recorded a fault.
#include "settings/legacy_defaults_and_crash_record.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/option_table.h"
#include "dump_layout.h"
#include "hba/port_table.h"
#include "hba/save_reset_fixture.h"
#include "xrm/xrm.h"
#include "xrm/xrm_control.h"

namespace {

namespace fs = std::filesystem;


// Two 7300 ports, one whose firmware recorded a fault, and a 7330 port.
constexpr char kHost[] = R"({"adapters": [
  {"family": "7300", "serial": "DA73000801", "firmwareFault": "heartbeat lost on port 0",
   "ports": [{"ipv4": "192.0.2.50", "subnetMask": "255.255.255.0", "gateway": "192.0.2.1"}]},
  {"family": "7300", "serial": "DA73000802",
   "ports": [{"ipv4": "192.0.2.51", "subnetMask": "255.255.255.0", "gateway": "192.0.2.1"}]},
  {"family": "7330", "serial": "DA73300801", "firmwareFault": "7330 fault",
   "ports": [{"ipv4": "192.0.2.52", "subnetMask": "255.255.255.0", "gateway": "192.0.2.1"}]}]})";
// These numbers follow the order of the adapters in kHost. Each adapter there has one port, so the
// adapter's place in the list is also its port's instance number; adding a port or moving an entry
// shifts the numbers after it.
constexpr uint32_t kFaulted7300 = 0;
constexpr uint32_t kClean7300 = 1;
constexpr uint32_t kPort7330 = 2;

// The fields the legacy restore takes from the factory image, listed here
// on their own so that the module's table is checked, not restated.
struct Span {
    size_t offset;
    size_t size;
};
// The member may be a nested path such as DeviceInfo.portNumber: offsetof then gives the distance
// from the start of INITFW, not from DeviceInfo, so all spans share one origin.
#define SPAN(member) Span{offsetof(INITFW, member), sizeof(INITFW::member)}
// The sizes here add up to the 43 bytes the restore test counts. A field added to the restore
// needs an entry here and a new total there.
const Span kCopied[] = {
    SPAN(Reserved1), SPAN(Version), SPAN(ACBVersion), SPAN(FWOptions), SPAN(addFWOptions),
    SPAN(wakeupThreshold), SPAN(EthernetMTU), SPAN(ZIO),
    SPAN(DeviceInfo.deviceType), SPAN(DeviceInfo.exeThrottle),
    SPAN(DeviceInfo.TCPTxWindowScaleFactor), SPAN(DeviceInfo.TCPRxWindowScaleFactor),
    SPAN(DeviceInfo.iSCSIOptions), SPAN(DeviceInfo.TCPOptions), SPAN(DeviceInfo.IPOptions),
    SPAN(DeviceInfo.MaxRxDataSegmentLen), SPAN(DeviceInfo.firstBurstSize),
    SPAN(DeviceInfo.DefaultTime2Wait), SPAN(DeviceInfo.DefaultTime2Retain),
    SPAN(DeviceInfo.maxOutstandingR2T), SPAN(DeviceInfo.keepAliveTimeout),
    SPAN(DeviceInfo.portNumber), SPAN(DeviceInfo.maxBurstSize),
    SPAN(DeviceInfo.taskMngmntTimeout), SPAN(TCPWindowScaleFactor),
};
#undef SPAN

// What a pause prints while the console is not in library mode.
const std::string kPause = "Press the Enter key to continue.\n";

// A span is half open: one at offset 4 with size 2 covers bytes 4 and 5, and byte 6 already
// belongs to what follows.
bool copiedByte(size_t offset) {
    for (const Span &span : kCopied) {
        if (offset >= span.offset && offset < span.offset + span.size) return true;
    }
    return false;
}

// Asks the adapter for its defaults through a handle of its own, so the port table's pending image
// is not involved. The checks are EXPECT because the ASSERT forms need a function that returns
// void; if a call fails, the test is marked failed and still gets an image back.
INITFW factoryImage(uint32_t inst) {
    INITFW image{};
    XRMGT_HANDLE h = 0;
    EXPECT_EQ(XROpenDeviceiSCSI(inst, &h), XRMGT_NONE);
    EXPECT_EQ(XRSetFWDefaults(h, &image), XRMGT_NONE);
    XRCloseDeviceiSCSI(h);
    return image;
}

// A file that cannot be opened gives an empty vector, so callers check the size before they read
// from it.
std::vector<uint8_t> fileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The crash file name sits in the global option table and would outlive the test that set it, so
// the fixture releases it after each test.
class LegacyAndCrash : public savetest::SaveResetTest {
protected:
    void TearDown() override {
        clearCrashFile();
        SaveResetTest::TearDown();
    }
    static void clearCrashFile() {
        // The option owns its text on the C heap. Setting the pointer to null after the free makes
        // a second call harmless, since free accepts null.
        std::free(paramTable[PT_CRASHFILE].value);
        paramTable[PT_CRASHFILE].value = nullptr;
    }
    static void setCrashFile(const std::string &name) {
        // A failed ASSERT leaves this helper, not the test that called it; the test is marked
        // failed but runs on.
        ASSERT_EQ(paramTable[PT_CRASHFILE].set(name.c_str()), 0u);
    }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    std::string text() const { return capture_.text(); }
};

// ---- Legacy defaults -------------------------------------------------------------------

TEST_F(LegacyAndCrash, RestoreCopiesExactlyTheListedFieldsIntoThePendingImage) {
    discover(kHost);
    const INITFW defaults = factoryImage(kClean7300);
    INITFW &image = port(kClean7300).IFW->IFW_image;
    // The filler makes untouched bytes recognisable. With a zeroed image, a field the restore
    // skipped could look the same as a factory value of zero.
    std::memset(&image, 0xA5, sizeof image);
    port(kClean7300).IFW->modified = HBAFW_UNCHANGED;

    ASSERT_EQ(HBAFW_SetDefIFWByInst(kClean7300), 0u);
    EXPECT_EQ(port(kClean7300).IFW->modified, HBAFW_CHANGED);
    const auto *got = reinterpret_cast<const uint8_t *>(&image);
    const auto *factory = reinterpret_cast<const uint8_t *>(&defaults);
    size_t copied = 0;
    // Walking bytes instead of fields also covers padding and the fields missing from kCopied, so
    // a restore that copied the whole structure, or one neighbour too many, fails here.
    for (size_t offset = 0; offset < sizeof image; ++offset) {
        if (copiedByte(offset)) {
            ++copied;
            EXPECT_EQ(got[offset], factory[offset]) << "copied byte " << offset;
        } else {
            EXPECT_EQ(got[offset], 0xA5) << "kept byte " << offset;
        }
    }
    // Guards the list itself: if a field changed its size, both branches above could still agree
    // with each other, but the total would move away from 43. An offset covered by two spans
    // counts once.
    EXPECT_EQ(copied, 43u);
    // Only the pending image changed: nothing reached the adapter's image.
    EXPECT_FALSE(log_.has("XRSetInitFW")) << savetest::joined(log_.calls());
    EXPECT_FALSE(log_.has("XRSetACB")) << savetest::joined(log_.calls());

    // A change that already needs a reset keeps needing it.
    port(kClean7300).IFW->modified = HBAFW_CHANGED_NEEDS_RESET;
    ASSERT_EQ(HBAFW_SetDefIFWByInst(kClean7300), 0u);
    EXPECT_EQ(port(kClean7300).IFW->modified, HBAFW_CHANGED_NEEDS_RESET);
}

TEST_F(LegacyAndCrash, CommandLineRestoreSavesTheDefaultsAndKeepsTheRest) {
    {
        // The adapter's flash away from the factory values, before discovery.
        xrm::control::useHostText(kHost);
        XRMGT_HANDLE h = 0;
        ASSERT_EQ(XROpenDeviceiSCSI(kClean7300, &h), XRMGT_NONE);
        INITFW image{};
        ASSERT_EQ(XRGetInitFW(h, &image), XRMGT_NONE);
        // The two numbers belong to fields in kCopied and must be replaced by the restore. The
        // alias below is not in that list and must survive it.
        image.DeviceInfo.keepAliveTimeout = 77;
        image.DeviceInfo.DefaultTime2Wait = 9;
        std::snprintf(image.Alias, sizeof image.Alias, "%s", "kept-alias");
        ASSERT_EQ(XRSetInitFW(h, &image), XRMGT_NONE);
        XRCloseDeviceiSCSI(h);
    }
    discover(kHost);
    const INITFW defaults = factoryImage(kClean7300);
    // Without this difference the comparisons after the save would pass even if the restore had
    // done nothing.
    ASSERT_NE(defaults.DeviceInfo.keepAliveTimeout, 77);
    ASSERT_NE(defaults.DeviceInfo.DefaultTime2Wait, 9);

    ASSERT_EQ(HBAFW_SetDefIFW_CL(kClean7300), 0u) << text();
    // Read from the adapter's flash, not from the port table, because the command-line form has to
    // save as well as restore.
    const INITFW saved = savetest::readAdapter(kClean7300).flash;
    EXPECT_EQ(saved.DeviceInfo.keepAliveTimeout, defaults.DeviceInfo.keepAliveTimeout);
    EXPECT_EQ(saved.DeviceInfo.DefaultTime2Wait, defaults.DeviceInfo.DefaultTime2Wait);
    EXPECT_STREQ(saved.Alias, "kept-alias");
    EXPECT_EQ(savetest::ipv4(saved.IPAddr), "192.0.2.51");

    // The host has three ports, instances 0 to 2, so 9 names none of them.
    EXPECT_EQ(HBAFW_SetDefIFW_CL(9), 113u);
}

TEST_F(LegacyAndCrash, MenuRowRefusesOtherChipsAndReportsFailures) {
    discover(kHost);
    HBA_setCurrentInstance(kPort7330);
    const INITFW before = port(kPort7330).IFW->IFW_image;
    // The menu entry answers 0 even when it refuses, so the refusal has to be seen in the printed
    // text, the unchanged image and the unchanged flag.
    EXPECT_EQ(HBAFW_SetDefIFW(), 0u);
    EXPECT_EQ(text(), "This option is supported for 7300 HBAs only.\n" + kPause);
    EXPECT_EQ(std::memcmp(&before, &port(kPort7330).IFW->IFW_image, sizeof before), 0);
    EXPECT_EQ(port(kPort7330).IFW->modified, HBAFW_UNCHANGED);

    HBA_setCurrentInstance(kClean7300);
    capture_.clear();
    EXPECT_EQ(HBAFW_SetDefIFW(), 0u);
    EXPECT_EQ(text(),
              "Warning: This function is resetting the firmware to its\n"
              "Warning: default configuration.  These changes will not\n"
              "Warning: become permanent until the HBA settings are saved.\n" +
                  kPause);
    EXPECT_EQ(port(kClean7300).IFW->modified, HBAFW_CHANGED);

    HBA_setCurrentInstance(kFaulted7300);
    // The fault is tied to one call name and one instance. The menu entry reports it on the screen
    // and still returns 0, while the by-instance form below returns 126 for the same failure.
    xrm::control::injectFault("XRSetFWDefaults", static_cast<int>(kFaulted7300), XRMGT_FAILED);
    capture_.clear();
    EXPECT_EQ(HBAFW_SetDefIFW(), 0u);
    EXPECT_TRUE(printed("Error Reading Default Firmware Values.\n")) << text();
    // The defaults are read before the port is marked, so a failed read leaves no pending change
    // behind for a later save.
    EXPECT_EQ(port(kFaulted7300).IFW->modified, HBAFW_UNCHANGED);
    xrm::control::injectFault("XRSetFWDefaults", static_cast<int>(kFaulted7300), XRMGT_FAILED);
    EXPECT_EQ(HBAFW_SetDefIFWByInst(kFaulted7300), 126u);
}

// ---- Crash record ----------------------------------------------------------------------

TEST_F(LegacyAndCrash, CrashRecordOfAFaulted7300ReachesTheFile) {
    discover(kHost);
    EXPECT_EQ(HBAFW_GetCrashRecByInst(kFaulted7300), 100u);  // no -CRASHFILE yet
    const std::string file = path("crash.bin");
    setCrashFile(file);
    ASSERT_EQ(HBAFW_GetCrashRecByInst(kFaulted7300), 0u) << text();
    const auto bytes = fileBytes(file);
    xrm::dump::DumpFileHeader header{};
    // An ASSERT, because the copy below would read past the end of a shorter file.
    ASSERT_GE(bytes.size(), sizeof header);
    std::memcpy(&header, bytes.data(), sizeof header);
    EXPECT_EQ(std::memcmp(header.magic, xrm::dump::kCrashMagic, sizeof header.magic), 0);
    EXPECT_EQ(header.count, 1u);
    const std::string content(bytes.begin(), bytes.end());
    // The text comes from this adapter's firmwareFault entry in kHost, which shows that the record
    // belongs to the port that was asked for.
    EXPECT_NE(content.find("heartbeat lost on port 0"), std::string::npos);
}

TEST_F(LegacyAndCrash, CrashRecordFailuresAreTracedAndRefused) {
    discover(kHost);
    const std::string file = path("crash.bin");
    setCrashFile(file);
    EXPECT_EQ(HBAFW_GetCrashRecByInst(kClean7300), 127u);
    EXPECT_EQ(text(), "Warning: Nothing to retrieve; XRGetCrashRecord return code = 0x20000101\n");
    // A port without a record must not leave an empty file that could be taken for a crash dump.
    EXPECT_FALSE(fs::exists(file));

    capture_.clear();
    EXPECT_EQ(HBAFW_GetCrashRecByInst(kPort7330), 131u);
    // This form starts its message with a line break; the current-port form, tested further down,
    // prints the same sentence without one.
    EXPECT_EQ(text(), "\ninst 2 Operation not supported for HBA Model: " +
                          std::string(port(kPort7330).modelName) + ".\n");
    EXPECT_EQ(HBAFW_GetCrashRecByInst(7), 103u);
    // The cast turns -1 into 4294967295, the largest instance number, which must be refused like 7
    // and not wrap round to a valid slot.
    EXPECT_EQ(HBAFW_GetCrashRecByInst(static_cast<uint32_t>(-1)), 103u);

    // A folder in place of the file.
    setCrashFile(dir_);
    capture_.clear();
    // This port does have a record, so the failure comes from the target. It shares status 127
    // with the port that has nothing to retrieve.
    EXPECT_EQ(HBAFW_GetCrashRecByInst(kFaulted7300), 127u);
    EXPECT_TRUE(printed("XRGetCrashRecord return code = 0x")) << text();
}

TEST_F(LegacyAndCrash, CrashRecordOfTheCurrentPortTakesTheNameAsTheOption) {
    discover(kHost);
    HBA_setCurrentInstance(kFaulted7300);
    EXPECT_EQ(HBAFW_GetCrashRec_Implementation(nullptr), 100u);
    const std::string file = path("current.bin");
    ASSERT_EQ(HBAFW_GetCrashRec_Implementation(file.c_str()), 0u) << text();
    EXPECT_STREQ(optionText(PT_CRASHFILE), file.c_str());
    EXPECT_TRUE(fs::exists(file));

    // A name the option cannot hold whole is refused, never cut.
    const std::string tooLong = path(std::string(200, 'n'));
    capture_.clear();
    // The name is at least 201 characters long: 200 letters and the slash, plus the folder.
    EXPECT_EQ(HBAFW_GetCrashRec_Implementation(tooLong.c_str()), 100u);
    EXPECT_EQ(text(), "Invalid Filename.\n");
    EXPECT_EQ(HBAFW_GetCrashRec_Implementation(""), 100u);

    HBA_setCurrentInstance(kClean7300);
    capture_.clear();
    // The name is valid here, so 127 comes from the missing record and not from the name check,
    // which answers 100.
    EXPECT_EQ(HBAFW_GetCrashRec_Implementation(path("none.bin").c_str()), 127u);
    EXPECT_TRUE(printed("Error Getting Crash Records. There may be none.\n")) << text();

    HBA_setCurrentInstance(kPort7330);
    capture_.clear();
    EXPECT_EQ(HBAFW_GetCrashRec_Implementation(file.c_str()), 131u);
    EXPECT_EQ(text(), "inst 2 Operation not supported for HBA Model: " +
                          std::string(port(kPort7330).modelName) + ".\n");
    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    // A usable name is passed on purpose: 103 then stands for the missing port alone.
    EXPECT_EQ(HBAFW_GetCrashRec_Implementation(file.c_str()), 103u);
}

TEST_F(LegacyAndCrash, ConsoleEntryAsksForTheCrashFile) {
    discover(kHost);
    HBA_setCurrentInstance(kFaulted7300);
    const std::string file = path("asked.bin");
    input(file + "\n");
    ASSERT_EQ(HBAFW_GetCrashRec(), 0u) << text();
    EXPECT_TRUE(printed("Crash File Name")) << text();
    EXPECT_TRUE(fs::exists(file));

    capture_.clear();
    // Empty input is the end of input, not an empty answer, and the entry gives up with 100.
    input("");
    EXPECT_EQ(HBAFW_GetCrashRec(), 100u);

    HBA_setCurrentInstance(kPort7330);
    capture_.clear();
    EXPECT_EQ(HBAFW_GetCrashRec(), 131u);
    // The chip is checked before the question, so the user is not asked for a name that could not
    // be used.
    EXPECT_FALSE(printed("Crash File Name"));
    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    EXPECT_EQ(HBAFW_GetCrashRec(), 103u);
    EXPECT_TRUE(printed("No HBAs Detected in system\n\n"));
}

}  // namespace
