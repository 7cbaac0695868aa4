// The adapter's image dumps against the software adapter: the NVRAM dump
// holds the port's flash as the adapter stores it, the core dump exists only
// after a firmware fault and leaves nothing behind when there is none, and
// the console front ends ask for the file name.
#include "hba/adapter_dumps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dump_layout.h"
#include "hba/port_table.h"
#include "hba/save_reset_fixture.h"
#include "support/dump_file.h"
#include "xrm/xrm.h"

namespace {

namespace fs = std::filesystem;

// A 7330 and a 7300 adapter whose firmware recorded a fault, and a 7320
// without one.
constexpr char kFaultHost[] = R"({"adapters": [
  {"family": "7330", "serial": "DA73300901", "firmwareFault": "watchdog expired in task 7",
   "ports": [{"ipv4": "192.0.2.40", "subnetMask": "255.255.255.0", "gateway": "192.0.2.1"}]},
  {"family": "7300", "serial": "DA73000901", "firmwareFault": "parity error",
   "ports": [{"ipv4": "192.0.2.41", "subnetMask": "255.255.255.0", "gateway": "192.0.2.1"}]},
  {"family": "7320", "serial": "DA73200901",
   "ports": [{"ipv4": "192.0.2.42", "subnetMask": "255.255.255.0", "gateway": "192.0.2.1"}]}]})";
// Slot numbers follow the order of the adapters in kFaultHost, each having exactly one port.
// Reordering that list or adding a port means changing these constants too.
constexpr uint32_t kFault7330 = 0;
constexpr uint32_t kFault7300 = 1;
constexpr uint32_t kNoFault7320 = 2;

using testsupport::DumpRecord;
using testsupport::parseDump;

// Returns the first record of that kind, or null when there is none. The pointer refers into the
// caller's vector, so that vector must stay alive and unchanged while the result is used.
const DumpRecord *findRecord(const std::vector<DumpRecord> &records, const std::string &kind) {
    for (const DumpRecord &record : records) {
        if (record.kind() == kind) return &record;
    }
    return nullptr;
}

class AdapterDumps : public savetest::SaveResetTest {
protected:
    // Places a name inside the fixture's own folder, so the dumps do not land in the working
    // directory.
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    // Everything captured since the last clear, which is why tests that compare it exactly clear
    // it between cases.
    std::string text() const { return capture_.text(); }
};

TEST_F(AdapterDumps, NvramDumpHoldsThePortsFlashAsStored) {
    discover();
    // A setting only this port's flash holds, so that the dump must be its.
    XRMGT_HANDLE h = 0;
    ASSERT_EQ(XROpenDeviceiSCSI(1, &h), XRMGT_NONE);
    // The whole image is read, two fields are changed and all of it is written back, so the port's
    // other settings keep their values.
    INITFW image{};
    ASSERT_EQ(XRGetInitFW(h, &image), XRMGT_NONE);
    std::snprintf(image.Alias, sizeof image.Alias, "%s", "dumped-alias");
    image.DeviceInfo.keepAliveTimeout = 1234;
    ASSERT_EQ(XRSetInitFW(h, &image), XRMGT_NONE);
    XRCloseDeviceiSCSI(h);

    const std::string file = path("port1.nvram");
    ASSERT_EQ(HBA_DumpNVRAMFlash_Implemention(1, file.c_str()), 0u) << text();
    EXPECT_EQ(text(), "File " + file + " successfully created.\n");

    const auto records = parseDump(testsupport::dumpFileBytes(file), xrm::dump::kNvramMagic);
    const DumpRecord *initfw = findRecord(records, "initfw");
    ASSERT_NE(initfw, nullptr);
    // A scope of 0 marks a record that belongs to a port, and the owner is then the port number,
    // here 1. For the other scopes found in this dump the owner is the adapter's number, as the
    // loop at the end checks.
    EXPECT_EQ(initfw->header.scope, 0u);
    EXPECT_EQ(initfw->header.area, 0u);
    EXPECT_EQ(initfw->header.owner, 1u);
    // The size has to match before the copy below, which would otherwise read past the end of a
    // shorter record.
    ASSERT_EQ(initfw->data.size(), sizeof(INITFW));
    INITFW dumped{};
    // The record's bytes are held in a string, which promises no alignment for an INITFW, so they
    // are copied into a real one instead of being cast.
    std::memcpy(&dumped, initfw->data.data(), sizeof dumped);
    EXPECT_STREQ(dumped.Alias, "dumped-alias");
    EXPECT_EQ(dumped.DeviceInfo.keepAliveTimeout, 1234);

    // Every byte as the adapter holds it, but for the running state that a
    // read of the image reports in place of the stored bytes.
    INITFW held = savetest::readAdapter(1).flash;
    // The same fields are cleared on both sides, so that the comparison of the whole structure
    // still covers every other byte.
    for (INITFW *each : {&held, &dumped}) {
        each->Instance = 0;
        each->IPv4AddrState = 0;
        each->IPv6LinkLocalAddrState = 0;
        each->IPv6Address0State = 0;
        each->IPv6Address1State = 0;
        each->IPv6DefaultRouterState = 0;
    }
    EXPECT_EQ(std::memcmp(&held, &dumped, sizeof held), 0);
    // Only this port's records and its adapter's.
    for (const DumpRecord &record : records) {
        SCOPED_TRACE(record.kind());
        EXPECT_EQ(record.header.area, 0u);
        EXPECT_EQ(record.header.owner, record.header.scope == 0 ? 1u : port(1).hbaNumber);
    }
}

TEST_F(AdapterDumps, NvramDumpRefusesWhatCannotBeWritten) {
    discover();
    const struct {
        const char *name;
        std::string file;
    } unwritable[] = {
        {"a missing folder", path("missing/port0.nvram")},
        {"a folder as file name", dir_},
    };
    for (const auto &c : unwritable) {
        SCOPED_TRACE(c.name);
        capture_.clear();
        // Both targets fail when the file is created, so the status is the same 102 and the
        // message names the path that was given.
        EXPECT_EQ(HBA_DumpNVRAMFlash_Implemention(0, c.file.c_str()), 102u);
        EXPECT_TRUE(printed("Error encountered while creating dump file " + c.file + " ("))
            << text();
        EXPECT_FALSE(printed("successfully created"));
    }
    // A failed dump must neither create the missing folder nor remove the directory whose name it
    // was given.
    EXPECT_FALSE(fs::exists(path("missing")));
    EXPECT_TRUE(fs::is_directory(dir_));

    // An empty and a null name are both turned down with 110, distinct from the 102 for a name
    // that could not be opened.
    EXPECT_EQ(HBA_DumpNVRAMFlash_Implemention(0, ""), 110u);
    EXPECT_EQ(HBA_DumpNVRAMFlash_Implemention(0, nullptr), 110u);
    EXPECT_TRUE(printed("inst 0 Invalid file name\n"));
    // The slot is unsigned, so -1 arrives as 4294967295; the message still prints it as -1.
    EXPECT_EQ(HBA_DumpNVRAMFlash_Implemention(static_cast<uint32_t>(-1), "x"), 100u);
    EXPECT_TRUE(printed("inst -1 Invalid instance\n"));
}

TEST_F(AdapterDumps, CoreDumpWithoutAFaultLeavesNoFile) {
    discover();
    for (uint32_t slot : {0u, 2u}) {  // the 7330 and the K7Q port of the built-in host
        SCOPED_TRACE(slot);
        capture_.clear();
        const std::string file = path("core-" + std::to_string(slot));
        EXPECT_EQ(HBA_DumpCore_Implemention(slot, file.c_str()), 102u);
        EXPECT_EQ(text(),
                  "There currently is no valid dump information available for this adapter.\n");
        // The file name was usable, so the absence of a file shows that a dump without data does
        // not leave an empty one behind.
        EXPECT_FALSE(fs::exists(file));
    }
    // A file of the user's that the failed dump did not write stays.
    const std::string kept = path("notes.txt");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the dump is tried. Its eight characters and the line feed make the 9 bytes checked below.
    std::ofstream(kept) << "my notes\n";
    EXPECT_EQ(HBA_DumpCore_Implemention(0, kept.c_str()), 102u);
    ASSERT_TRUE(fs::exists(kept));
    EXPECT_EQ(fs::file_size(kept), 9u);
}

TEST_F(AdapterDumps, CoreDumpAfterAFaultHoldsTheFaultAndTheRunningImage) {
    discover(kFaultHost);
    const std::string file = path("core.bin");
    ASSERT_EQ(HBA_DumpCore_Implemention(kFault7330, file.c_str()), 0u) << text();
    EXPECT_EQ(text(), "File successfully created.\n");
    const auto records = parseDump(testsupport::dumpFileBytes(file), xrm::dump::kCoreMagic);
    const DumpRecord *fault = findRecord(records, "firmware_fault");
    ASSERT_NE(fault, nullptr);
    const std::string &faultBytes = fault->data;
    // Looks for the fault text anywhere in the record, so the test does not depend on what else
    // the record holds around it.
    EXPECT_NE(faultBytes.find("watchdog expired in task 7"), std::string::npos);
    EXPECT_NE(findRecord(records, "initfw"), nullptr);

    // The 7320 of that host recorded no fault.
    EXPECT_EQ(HBA_DumpCore_Implemention(kNoFault7320, path("none").c_str()), 102u);
    EXPECT_FALSE(fs::exists(path("none")));
}

TEST_F(AdapterDumps, CoreDumpRefusesModelsSlotsAndNamesBeforeTheLibrary) {
    discover(kFaultHost);
    const std::string file = path("core.bin");
    // This adapter did record a fault, so the 131 can only come from its model.
    EXPECT_EQ(HBA_DumpCore_Implemention(kFault7300, file.c_str()), 131u);
    EXPECT_EQ(text(), "inst 1 Not supported for HBA Model: " +
                          std::string(port(kFault7300).modelName) + ".\n");
    // Slot 7 lies beyond the three ports of this host and gives 103, while -2, which arrives as
    // 4294967294, is refused as an invalid instance with 100.
    EXPECT_EQ(HBA_DumpCore_Implemention(7, file.c_str()), 103u);
    EXPECT_EQ(HBA_DumpCore_Implemention(static_cast<uint32_t>(-2), file.c_str()), 100u);
    EXPECT_EQ(HBA_DumpCore_Implemention(kFault7330, ""), 110u);
    EXPECT_EQ(HBA_DumpCore_Implemention(kFault7330, nullptr), 110u);
    // None of the five refused calls may have got as far as the library; the call log proves it
    // where the status codes alone could not.
    EXPECT_FALSE(log_.has("XRGetCoreDump")) << savetest::joined(log_.calls());
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(AdapterDumps, FrontEndsAskForTheFileName) {
    discover();
    // With no port selected both front ends stop with 103 before a file name matters, so no input
    // is prepared.
    HBA_setCurrentInstance(HBA_NO_INSTANCE);
    EXPECT_EQ(HBA_DumpNVRAMFlashToFile(), 103u);
    EXPECT_EQ(HBA_DumpCoreToFile(), 103u);
    EXPECT_TRUE(printed("No HBAs Detected in system\n\n"));

    // The same front end words its question by the current port: slot 0 is asked about NVRAM and
    // slot 2 about FW Flash.
    const struct {
        uint32_t slot;
        const char *question;
    } questions[] = {
        {0, "What is the filename you would like to save this Host NVRAM to? "},
        {2, "What is the filename you would like to save this Host FW Flash to? "},
    };
    for (const auto &q : questions) {
        SCOPED_TRACE(q.slot);
        HBA_setCurrentInstance(q.slot);
        capture_.clear();
        // Each slot gets its own file name, so the existence check cannot be satisfied by the file
        // of the round before.
        const std::string file = path("asked-" + std::to_string(q.slot));
        input(file + "\n");
        EXPECT_EQ(HBA_DumpNVRAMFlashToFile(), 0u);
        EXPECT_TRUE(printed(q.question)) << text();
        EXPECT_TRUE(printed("File " + file + " successfully created.\n"));
        EXPECT_TRUE(fs::exists(file));
    }

    HBA_setCurrentInstance(0);
    capture_.clear();
    // An empty line is an answer, but not a usable name, so it ends in 110 without a dump.
    input("\n");
    EXPECT_EQ(HBA_DumpNVRAMFlashToFile(), 110u);
    EXPECT_TRUE(printed("That filename is invalid.\n"));
    capture_.clear();
    input(path("core") + "\n");
    // The name is accepted here; the 102 comes from the dump itself, as the built-in host's
    // adapter has no fault recorded.
    EXPECT_EQ(HBA_DumpCoreToFile(), 102u);
    EXPECT_TRUE(printed("What is the filename you would like to save this Host CoreDump to? "));
    EXPECT_FALSE(fs::exists(path("core")));
    // The end of input is treated like an empty name and gives the same 110.
    input("");
    EXPECT_EQ(HBA_DumpCoreToFile(), 110u);

    // Switched off by the configuration: nothing asked, nothing written.
    hbatest::config().configCode[3].value = 1;
    capture_.clear();
    input(path("off") + "\n");
    // The disabled front end returns 0, the same status as after a successful dump, so only the
    // printed text and the absent file show that nothing was done.
    EXPECT_EQ(HBA_DumpNVRAMFlashToFile(), 0u);
    // Switched back right after the call, ahead of the checks, so the setting covers this one call
    // only.
    hbatest::config().configCode[3].value = 0;
    EXPECT_EQ(capture_.text(), "Retrieval of FW Flash and NVRAM Record is disabled in this release.\n");
    EXPECT_FALSE(fs::exists(path("off")));
}

}  // namespace
