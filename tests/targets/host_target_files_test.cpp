// The host target files sendTargets.cfg and discoTargets.cfg: one section
// per port, rewritten in place without touching the other ports' lines,
// written in the files' exact line formats and read back field for field
// (long record lines whole), duplicates and logged-in records left out,
// damaged or hostile lines refused one by one with a message, a failed
// rewrite reported with the old file kept, and both files read for every
// port at discovery.
#include "targets/host_target_files.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/startup_state.h"
#include "hand_built_port.h"
#include "hba/port_table.h"
#include "narl/narl.h"
#include "os/os_test_hooks.h"
#include "os/replace_file.h"
#include "support/case_names.h"
#include "support/run_process.h"
#include "support/trace_capture.h"
#include "targets/host_target_file_text.h"
#include "targets/host_target_lists.h"
#include "targets_test_support.h"

namespace fs = std::filesystem;

namespace {

using targetstest::HandBuiltPort;

// These two keys start the expected file lines, so they must spell the MAC that setMac() writes:
// lower-case hex bytes joined by dashes, ending in 0a for port A and 0b for port B.
const std::string kKeyA = "MAC.00-0e-1e-00-00-0a";
const std::string kKeyB = "MAC.00-0e-1e-00-00-0b";

// Just the last byte varies, so 0x0a gives a port the section kKeyA and 0x0b the section kKeyB.
// Two entries with the same last byte share one section, which the tests use to read back what
// another entry saved.
void setMac(hbaEntry_t &entry, uint8_t last) {
    const uint8_t mac[6] = {0x00, 0x0e, 0x1e, 0x00, 0x00, last};
    std::memcpy(entry.PortalInfo.MacAddr, mac, sizeof mac);
}

// IPv4 is tried first and leaves Type at its zero value; IPv6 sets it. The address starts zeroed,
// so the bytes behind a four-byte IPv4 address are zero and whole addresses can be compared with
// memcmp. Text that is neither kind fails the test but still returns a value.
XRMGT_IP_ADDR addressOf(const char *text) {
    XRMGT_IP_ADDR address{};
    if (inet_pton(AF_INET, text, address.IPAddress) != 1) {
        EXPECT_EQ(inet_pton(AF_INET6, text, address.IPAddress), 1) << text;
        address.Type = XRMGT_IPV6_TYPE;
    }
    return address;
}

sendTarget_t *addSendTarget(hbaEntry_t &entry, const char *address, uint16_t chap = 0,
                            uint32_t bidi = 0) {
    sendTarget_t *record = HBATGT_newSendTarget();
    record->address = addressOf(address);
    record->chapIndex = chap;
    record->bidi = bidi;
    HBATGT_appendSendTarget(&entry, record);
    return record;
}

// Flags stays 0, so the record counts as neither logged in nor removed until a test sets it. The
// ISID is 0x40, four zero bytes, then isidLast: 1 is written as 400000000001. Copying one byte
// less than the name field holds keeps the zero terminator.
DISCTARGETENTRY recordOf(const std::string &name, const char *address, uint8_t isidLast = 0) {
    DISCTARGETENTRY record{};
    std::strncpy(record.iSCSIName, name.c_str(), sizeof record.iSCSIName - 1);
    record.IPAddr = addressOf(address);
    record.PortNumber = 3260;
    record.TargetPortalGroupID = 1;
    record.ISID[0] = 0x40;
    record.ISID[5] = isidLast;
    return record;
}

discoTarget_t *addNode(hbaEntry_t &entry, const std::vector<DISCTARGETENTRY> &records,
                       sendTarget_t *producer = nullptr) {
    discoTarget_t *node = HBATGT_newDiscoTarget(records.data(),
                                                static_cast<int32_t>(records.size()), producer);
    HBATGT_appendDiscoTarget(&entry, node);
    return node;
}

// Flattens the nodes in list order, so a comparison checks the order of the records too, but not
// which node holds them.
std::vector<std::string> discoNames(const hbaEntry_t &entry) {
    std::vector<std::string> names;
    for (const discoTarget_t *node = entry.discoTargets; node != nullptr; node = node->next) {
        for (int32_t i = 0; i < node->count; ++i) names.emplace_back(node->records[i].iSCSIName);
    }
    return names;
}

// The texts come from the library's own formatter, which writes IPv6 as eight full groups: fe80::1
// becomes fe80:0000:0000:0000:0000:0000:0000:0001, 39 characters, so expected values must be
// spelled that way.
std::vector<std::string> sendAddresses(const hbaEntry_t &entry) {
    std::vector<std::string> texts;
    for (const sendTarget_t *r = entry.sendTargets; r != nullptr; r = r->next) {
        char text[64];
        hbaTgtDisco_addrToStr(&r->address, text, sizeof text);
        texts.emplace_back(text);
    }
    return texts;
}

// A port entry of its own (no target table), its lists released at the end.
struct LoosePort {
    // The entry member is zeroed before this body runs, so both lists start out null and the MAC
    // is set on a clean entry.
    explicit LoosePort(uint8_t macLast) { setMac(entry, macLast); }
    // Discovered nodes go first because their producer may point at a record in the send target
    // list.
    ~LoosePort() {
        freeDiscoTargetList(&entry);
        HBATGT_freeSendTargetList(&entry);
    }
    // A copy would hold the same list pointers, and both destructors would free them.
    LoosePort(const LoosePort &) = delete;
    LoosePort &operator=(const LoosePort &) = delete;
    hbaEntry_t entry{};
};

// Releases the lists of a port entry that is not a LoosePort at the end.
struct ListsRelease {
    // HandBuiltPort frees its slots but not these lists. Declare this object after the port:
    // locals are destroyed in reverse order, so the lists are released while the entry still
    // exists.
    ~ListsRelease() {
        freeDiscoTargetList(entry);
        HBATGT_freeSendTargetList(entry);
    }
    hbaEntry_t *entry;
};

// The program folder is a private folder of the test's own.
class ProgramFolder {
public:
    // The hooks are reset before the test's path is set, and set_tavex_path() runs last because it
    // has to pick up that path. No file named tavex is ever created, so names() shows nothing but
    // the host files.
    ProgramFolder() {
        oss_test::resetAll();
        oss_test::setExecutablePath((dir_.path() / "tavex").string());
        set_tavex_path();
    }
    // A failed ASSERT can leave a test while a replace failure is still switched on, so it is
    // switched off here, before the next test. The folder itself is removed after this body, when
    // dir_ is destroyed.
    ~ProgramFolder() {
        oss_test::failReplaceAt(OSSReplaceStep::None);
        oss_test::resetAll();
        clear_tavex_path();
    }
    ProgramFolder(const ProgramFolder &) = delete;
    ProgramFolder &operator=(const ProgramFolder &) = delete;
    fs::path file(const char *name) const { return dir_.path() / name; }
    std::string read(const char *name) const { return testsupport::readFile(file(name)); }
    void write(const char *name, const std::string &text) const {
        testsupport::writeFile(file(name), text);
    }
    // Directory order is unspecified, so compare the result as a whole only when one name is
    // expected; otherwise compare its size.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto &item : fs::directory_iterator(dir_.path()))
            found.push_back(item.path().filename().string());
        return found;
    }

private:
    testsupport::TempDir dir_;
};

// The members are made anew for every test, so each starts with an empty folder and no captured
// text. An empty capture_.text() at the end therefore means that the test's calls printed nothing.
class HostTargetFilesTest : public ::testing::Test {
protected:
    ProgramFolder folder_;
    testsupport::TraceCapture capture_{100, 1 << 20};
};

// Follows one file through four saves. A port without a section gets one at the end of the file, a
// port that has one gets it rewritten where it stands, and the record number after the key starts
// at 0 for each port.
TEST_F(HostTargetFilesTest, PortsKeepTheirOwnSectionsAndOtherLinesStayInPlace) {
    LoosePort a(0x0a);
    LoosePort b(0x0b);
    addSendTarget(a.entry, "10.0.0.1", 2, 1);
    addSendTarget(a.entry, "10.0.0.2");
    addSendTarget(b.entry, "192.168.5.9", 7, 0);
    folder_.write(HBATGT_SEND_TARGETS_FILE, "# kept comment\n");
    ASSERT_EQ(saveSendTargetByHBA(&a.entry), NARL_STATUS_SUCCESS);
    ASSERT_EQ(saveSendTargetByHBA(&b.entry), NARL_STATUS_SUCCESS);
    const std::string aLines = kKeyA + ".0=10.0.0.1,2,1\n" + kKeyA + ".1=10.0.0.2,0,0\n";
    const std::string bLine = kKeyB + ".0=192.168.5.9,7,0\n";
    EXPECT_EQ(folder_.read(HBATGT_SEND_TARGETS_FILE), "# kept comment\n" + aLines + bLine);

    // A's new section takes the place of its old one; B's line stays after it.
    addSendTarget(a.entry, "10.0.0.3");
    ASSERT_EQ(saveSendTargetByHBA(&a.entry), NARL_STATUS_SUCCESS);
    EXPECT_EQ(folder_.read(HBATGT_SEND_TARGETS_FILE),
              "# kept comment\n" + aLines + kKeyA + ".2=10.0.0.3,0,0\n" + bLine);

    // Without send targets the section is empty: A's lines go, B's stay.
    HBATGT_freeSendTargetList(&a.entry);
    ASSERT_EQ(saveSendTargetByHBA(&a.entry), NARL_STATUS_SUCCESS);
    EXPECT_EQ(folder_.read(HBATGT_SEND_TARGETS_FILE), "# kept comment\n" + bLine);

    // Each port reads back only its own section.
    LoosePort b2(0x0b);
    // b2 has B's MAC but empty lists, so whatever it holds afterwards came from the file.
    set_send_target_info(&b2.entry);
    ASSERT_NE(b2.entry.sendTargets, nullptr);
    EXPECT_EQ(sendAddresses(b2.entry), std::vector<std::string>{"192.168.5.9"});
    EXPECT_EQ(b2.entry.sendTargets->chapIndex, 7);
    // A record just read matches the file, so it must not count as changed.
    EXPECT_EQ(b2.entry.sendTargets->modified, 0u);
    // Only the files themselves are left in the folder.
    EXPECT_EQ(folder_.names(), std::vector<std::string>{HBATGT_SEND_TARGETS_FILE});
}

// Saves both files, drops the lists and reads them back, comparing the exact text in between. That
// way an error made alike by writer and reader cannot cancel itself out.
TEST_F(HostTargetFilesTest, IPv6AndLongRecordLinesComeBackFieldForField) {
    HandBuiltPort port;  // a target table without entries: nothing is logged in
    hbaEntry_t &e = port.entry();
    const ListsRelease release{&e};
    setMac(e, 0x0a);
    sendTarget_t *portal = addSendTarget(e, "fd00::1:0:abcd", 3, 1);
    // The prefix has 24 characters, so the name has 24 + 199 = 223. With the 21-character key, the
    // 39-character address and the other fields, the record line comes to 314 characters with its
    // newline, more than a 256-byte line buffer could take in one piece.
    const std::string longName = "iqn.2001-05.com.example:" + std::string(199, 'n');
    ASSERT_EQ(longName.size(), 223u);
    DISCTARGETENTRY record = recordOf(longName, "fd00::1:2:3:4", 0x5c);
    record.CHAPTableIndex = 3;
    record.BidiChap = 1;
    // With 0x40 in byte 0 and 0x5c in byte 5 this makes the ISID 40 00 00 ab 00 5c, so a swapped
    // or dropped byte shows in the text 400000ab005c.
    record.ISID[3] = 0xab;
    addNode(e, {record}, portal);
    ASSERT_EQ(HBATGT_saveHostFiles(&e), NARL_STATUS_SUCCESS);

    EXPECT_EQ(folder_.read(HBATGT_SEND_TARGETS_FILE),
              kKeyA + ".0=fd00:0000:0000:0000:0000:0001:0000:abcd,3,1\n");
    // The two numbers after the key are the record's number and its node's number. The values
    // follow in the order address, TCP port, portal group, name, CHAP index, BIDI flag, ISID.
    const std::string recordLine = kKeyA + ",0,0=fd00:0000:0000:0000:0001:0002:0003:0004,3260,1," +
                                   longName + ",3,1,400000ab005c\n";
    EXPECT_GT(recordLine.size(), 256u);
    EXPECT_EQ(folder_.read(HBATGT_DISCO_TARGETS_FILE),
              kKeyA + ",fd00:0000:0000:0000:0000:0001:0000:abcd,0,TargetCount=1\n" + recordLine);

    freeDiscoTargetList(&e);
    HBATGT_freeSendTargetList(&e);
    // The send targets must be read before the discovered ones: the reader finds a node's producer
    // by looking up the header's address in the send target list, which would still be empty the
    // other way round.
    set_send_target_info(&e);
    set_disco_target_info(&e);
    ASSERT_NE(e.sendTargets, nullptr);
    const XRMGT_IP_ADDR expected = addressOf("fd00::1:0:abcd");
    EXPECT_EQ(std::memcmp(e.sendTargets->address.IPAddress, expected.IPAddress, 16), 0);
    // EXPECT_EQ takes its arguments by reference; the braces hand it a copy of the value rather
    // than the structure's field itself.
    EXPECT_EQ(uint16_t{e.sendTargets->address.Type}, XRMGT_IPV6_TYPE);
    EXPECT_EQ(e.sendTargets->chapIndex, 3);
    EXPECT_EQ(e.sendTargets->bidi, 1u);
    ASSERT_NE(e.discoTargets, nullptr);
    const discoTarget_t &node = *e.discoTargets;
    ASSERT_EQ(node.count, 1);
    // The port's target table is empty, so the one record has no session and stays pending.
    EXPECT_EQ(node.pending, 1u);
    EXPECT_EQ(node.producer, e.sendTargets) << "the header's address names its send target";
    const DISCTARGETENTRY &back = node.records[0];
    EXPECT_EQ(std::string(back.iSCSIName), longName);
    EXPECT_EQ(std::memcmp(&back.IPAddr, &record.IPAddr, sizeof back.IPAddr), 0);
    EXPECT_EQ(uint16_t{back.PortNumber}, 3260);
    EXPECT_EQ(uint16_t{back.TargetPortalGroupID}, 1);
    EXPECT_EQ(uint16_t{back.CHAPTableIndex}, 3);
    EXPECT_EQ(uint32_t{back.BidiChap}, 1u);
    EXPECT_EQ(std::memcmp(back.ISID, record.ISID, sizeof back.ISID), 0);
    EXPECT_EQ(capture_.text(), "");
}

// The second node announces three records but two lines follow before the file ends. The message
// is printed, yet the two records that were read are kept along with the complete node before
// them.
TEST_F(HostTargetFilesTest, AShortNodeIsReportedCorruptAndTheNodesBeforeItStay) {
    LoosePort a(0x0a);
    const std::string text =
        kKeyA + ",0.0.0.0,0,TargetCount=1\n" +
        kKeyA + ",0,0=10.0.0.1,3260,1,iqn.first,0,0,000000000000\n" +
        kKeyA + ",0.0.0.0,1,TargetCount=3\n" +
        kKeyA + ",1,1=10.0.0.2,3260,1,iqn.second,0,0,000000000000\n" +
        kKeyA + ",2,1=10.0.0.3,3260,1,iqn.third,0,0,000000000000\n";
    folder_.write(HBATGT_DISCO_TARGETS_FILE, text);
    set_disco_target_info(&a.entry);
    EXPECT_NE(capture_.text().find("Target Discovery file discoTargets.cfg is corrupt.\nPlease "
                                   "remove this file and refresh\n"),
              std::string::npos)
        << capture_.text();
    EXPECT_EQ(discoNames(a.entry),
              (std::vector<std::string>{"iqn.first", "iqn.second", "iqn.third"}));
    // The same when another port's section cuts the node short.
    capture_.clear();
    // B's header now stands where A's third record was due. It ends A's node, and B's record must
    // not be taken to fill the gap.
    folder_.write(HBATGT_DISCO_TARGETS_FILE,
                  text + kKeyB + ",0.0.0.0,0,TargetCount=1\n" + kKeyB +
                      ",0,0=10.0.0.9,3260,1,iqn.other,0,0,000000000000\n");
    set_disco_target_info(&a.entry);
    EXPECT_NE(capture_.text().find("is corrupt."), std::string::npos);
    // Still three after a second read into the same entry: a read replaces the list instead of
    // adding to it, and iqn.other is not among the names.
    EXPECT_EQ(discoNames(a.entry).size(), 3u);
}

// Three nodes go in: one fully logged in, one holding a duplicate, a removed and a plain record,
// and one repeating the duplicate. Two headers and three record lines come out.
TEST_F(HostTargetFilesTest, WriterLeavesOutLoggedInAndDuplicateRecords) {
    HandBuiltPort port;
    hbaEntry_t &e = port.entry();
    const ListsRelease release{&e};
    setMac(e, 0x0a);
    // Slot 4 is logged in: 10.0.0.4 with the hand-built target's name.
    port.occupy(4, XRM_DDB_STATE_SESSION_ACTIVE);
    DISCTARGETENTRY loggedIn = recordOf(targetstest::kHandBuiltTarget, "10.0.0.4");
    loggedIn.Flags = DISCO_FLAG_LOGGED_IN;
    DISCTARGETENTRY removed = recordOf("iqn.removed", "10.0.0.5");
    removed.Flags = DISCO_FLAG_REMOVED;
    // The name and address are those of slot 4, and no other record is in this node, so not even
    // its header is written.
    discoTarget_t *allLoggedIn = addNode(e, {loggedIn});
    allLoggedIn->pending = 0;
    discoTarget_t *mixed = addNode(e, {recordOf("iqn.dup", "10.0.0.6", 1), removed,
                                       recordOf("iqn.kept", "10.0.0.7")});
    // Set by hand to match the flags: of the three records one is removed, which leaves two
    // pending.
    mixed->pending = 2;
    // The same target (name, address, ISID) in a later node: the earlier copy goes.
    addNode(e, {recordOf("iqn.dup", "10.0.0.6", 1), recordOf("iqn.dup", "10.0.0.6", 2)});
    // Starts at -1 so that a save that never sets it is noticed.
    int leftOut = -1;
    ASSERT_EQ(saveDiscoTargetByHBA(&e, &leftOut), NARL_STATUS_SUCCESS);
    // Just the duplicate is counted. The logged-in and the removed record are missing from the
    // file too, but do not add to this number.
    EXPECT_EQ(leftOut, 1);
    // Node numbers count the nodes in memory, so the skipped first node leaves the file starting
    // at node 1. Record numbers count the lines written and run on across nodes: 0 in node 1, then
    // 1 and 2 in node 2. The two iqn.dup lines differ in their ISID, so both stay.
    EXPECT_EQ(folder_.read(HBATGT_DISCO_TARGETS_FILE),
              kKeyA + ",0.0.0.0,1,TargetCount=1\n" +
              kKeyA + ",0,1=10.0.0.7,3260,1,iqn.kept,0,0,400000000000\n" +
              kKeyA + ",0.0.0.0,2,TargetCount=2\n" +
              kKeyA + ",1,2=10.0.0.6,3260,1,iqn.dup,0,0,400000000001\n" +
              kKeyA + ",2,2=10.0.0.6,3260,1,iqn.dup,0,0,400000000002\n");

    // Nothing left out: leftOut 0.
    freeDiscoTargetList(&e);
    addNode(e, {recordOf("iqn.only", "10.0.0.8")});
    // leftOut still holds 1 from the save before, so the 0 below shows that it is set afresh and
    // not added to.
    ASSERT_EQ(saveDiscoTargetByHBA(&e, &leftOut), NARL_STATUS_SUCCESS);
    EXPECT_EQ(leftOut, 0);

    // Read back, "#" ends the data, and a record whose target has an entry
    // is marked logged in and is not pending.
    folder_.write(HBATGT_DISCO_TARGETS_FILE,
                  kKeyA + ",0.0.0.0,0,TargetCount=2   # two follow\n" +
                  kKeyA + ",0,0=10.0.0.4,3260,1," + targetstest::kHandBuiltTarget +
                  ",0,0,000000000000#comment\n" +
                  kKeyA + ",1,0=10.0.0.9,3260,1,iqn.free,0,0,000000000000 # x\n");
    // The list still holds iqn.only and slot 4 is still occupied, so this read has to replace the
    // old node and match the first record against the target table.
    set_disco_target_info(&e);
    ASSERT_NE(e.discoTargets, nullptr);
    ASSERT_EQ(e.discoTargets->count, 2);
    EXPECT_EQ(e.discoTargets->pending, 1u);
    EXPECT_EQ(uint32_t{e.discoTargets->records[0].Flags}, DISCO_FLAG_LOGGED_IN);
    EXPECT_EQ(uint32_t{e.discoTargets->records[1].Flags}, 0u);
    EXPECT_EQ(std::string(e.discoTargets->records[1].iSCSIName), "iqn.free");
    EXPECT_EQ(capture_.text(), "");
}

// Neither file's old text is a valid section, so a list loaded from it would come out empty. That
// makes a reload after a failed save visible.
TEST_F(HostTargetFilesTest, AFailedRewriteKeepsTheOldFileAndReportsIt) {
    LoosePort a(0x0a);
    addSendTarget(a.entry, "10.0.0.1");
    addNode(a.entry, {recordOf("iqn.x", "10.0.0.2")});
    folder_.write(HBATGT_SEND_TARGETS_FILE, "old send\n");
    folder_.write(HBATGT_DISCO_TARGETS_FILE, "old disco\n");
    // The new text goes to a temporary that is then renamed over the old file; each round makes
    // one of these steps fail.
    for (const OSSReplaceStep step : {OSSReplaceStep::Create, OSSReplaceStep::Write,
                                      OSSReplaceStep::Rename}) {
        SCOPED_TRACE(OSSReplaceStepName(step));
        oss_test::failReplaceAt(step);
        int leftOut = -1;
        EXPECT_EQ(saveSendTargetByHBA(&a.entry), NARL_STATUS_CORE_ERR_WRITE_FAILED);
        EXPECT_EQ(saveDiscoTargetByHBA(&a.entry, &leftOut), NARL_STATUS_CORE_ERR_WRITE_FAILED);
        EXPECT_EQ(HBATGT_saveHostFiles(&a.entry), NARL_STATUS_CORE_ERR_WRITE_FAILED);
        // The reload must not happen once the save has failed: "old disco" holds no record, so
        // reading it back would lose iqn.x.
        EXPECT_EQ(HBATGT_saveAndReloadDiscoTargets(&a.entry), NARL_STATUS_CORE_ERR_WRITE_FAILED);
        EXPECT_EQ(discoNames(a.entry), std::vector<std::string>{"iqn.x"})
            << "the list stays in memory";
        oss_test::failReplaceAt(OSSReplaceStep::None);
        EXPECT_EQ(folder_.read(HBATGT_SEND_TARGETS_FILE), "old send\n");
        EXPECT_EQ(folder_.read(HBATGT_DISCO_TARGETS_FILE), "old disco\n");
        EXPECT_EQ(folder_.names().size(), 2u) << "no temporary is left";
    }
    // A host file that is there but is no regular file is never replaced.
    fs::remove(folder_.file(HBATGT_SEND_TARGETS_FILE));
    fs::create_directory(folder_.file(HBATGT_SEND_TARGETS_FILE));
    // No failure is switched on any more, so the error comes from the directory standing in the
    // file's place.
    EXPECT_EQ(saveSendTargetByHBA(&a.entry), NARL_STATUS_CORE_ERR_WRITE_FAILED);
    EXPECT_TRUE(fs::is_directory(folder_.file(HBATGT_SEND_TARGETS_FILE)));
    // A missing file reads as an empty list, traced only in detail.
    LoosePort fresh(0x0b);
    fs::remove(folder_.file(HBATGT_DISCO_TARGETS_FILE));
    // Drops what the failed saves printed, so that the check below sees this read alone.
    capture_.clear();
    set_disco_target_info(&fresh.entry);
    EXPECT_EQ(fresh.entry.discoTargets, nullptr);
    EXPECT_EQ(capture_.text(), "");
}

// ---- hostile files ----------------------------------------------------------------------------

struct HostileCase {
    // Also becomes part of the test's name through PrintTo(), so it must be unique and made of
    // letters, digits or underscores.
    const char *name;
    bool sendFile;                       // sendTargets.cfg, else discoTargets.cfg
    // A std::string because some cases contain zero bytes, which would end a plain C string.
    std::string text;
    std::vector<std::string> expected;   // send target addresses, or record names
    const char *message;                 // a text the refusal prints; "" for none
};

// The count is passed as text so that a case can write values no real count has, such as "0" or
// "-3".
std::string header(const std::string &key, int m, const std::string &count) {
    return key + ",0.0.0.0," + std::to_string(m) + ",TargetCount=" + count + "\n";
}
// The node number is fixed at 0 even under a header numbered 1: node("iqn.b", 1) gives a header
// with 1 and a record line "1,0=". Such a node must still be read, so a record belongs to the
// header it follows, not to the number it carries.
std::string recordLine(const std::string &key, int n, const std::string &fields) {
    return key + "," + std::to_string(n) + ",0=" + fields + "\n";
}
// All seven values are valid, so a case built on this is refused for the one thing it changes.
std::string good(const std::string &name) { return "10.0.0.1,3260,1," + name + ",0,0,000000000000"; }
std::string node(const std::string &name, int m = 0) {
    return header(kKeyA, m, "1") + recordLine(kKeyA, m, good(name));
}

std::vector<HostileCase> hostileCases() {
    // Several cases sit right beside a limit: a name of 255 characters is read and one of 256
    // refused, 513 records are one too many, and port 65536 is one above the largest. Texts with a
    // zero byte give their length explicitly (6 and 15), since the constructor would otherwise
    // stop at that byte.
    return {
        {"OverLongLine", false,
         node("iqn.a") + kKeyA + ",9,9=" + std::string(5000, 'x') + "\n" + node("iqn.b", 1),
         {"iqn.a", "iqn.b"}, "Line 3 of discoTargets.cfg is longer than 4096 characters"},
        {"OverLongLineInANodesPlace", false,
         header(kKeyA, 0, "2") + recordLine(kKeyA, 0, good("iqn.a")) + kKeyA + ",1,0=" +
             std::string(9000, 'y') + "\n" + node("iqn.b", 1),
         {"iqn.a", "iqn.b"}, "Line 3 of discoTargets.cfg is longer"},
        {"MissingFields", false,
         header(kKeyA, 0, "2") + recordLine(kKeyA, 0, good("iqn.a")) +
             recordLine(kKeyA, 1, "10.0.0.2,3260,1,iqn.short"),
         {"iqn.a"}, "Line 3 of discoTargets.cfg: a record needs"},
        {"ExtraFields", false,
         header(kKeyA, 0, "1") + recordLine(kKeyA, 0, good("iqn.x") + ",extra") + node("iqn.b", 1),
         {"iqn.b"}, "Line 2 of discoTargets.cfg: a record needs"},
        {"ControlBytes", false,
         header(kKeyA, 0, "1") + recordLine(kKeyA, 0, good(std::string("iqn.\x01\x7f\xff"))) +
             node("iqn.b", 1),
         {"iqn.b"}, "Line 2 of discoTargets.cfg holds a control character"},
        {"NulByte", false,
         header(kKeyA, 0, "1") + recordLine(kKeyA, 0, good(std::string("iqn.\0z", 6))) +
             node("iqn.b", 1),
         {"iqn.b"}, "Line 2 of discoTargets.cfg holds a control character"},
        {"TabInName", false,
         header(kKeyA, 0, "1") + recordLine(kKeyA, 0, good("iqn.a\tb")) + node("iqn.b", 1),
         {"iqn.b"}, "Line 2 of discoTargets.cfg: the iSCSI name holds a control character"},
        {"NameTooLong", false,
         header(kKeyA, 0, "1") + recordLine(kKeyA, 0, good(std::string(256, 'n'))) +
             node("iqn.b", 1),
         {"iqn.b"}, "Line 2 of discoTargets.cfg: the iSCSI name is too long"},
        {"LongestName", false, node(std::string(255, 'n')), {std::string(255, 'n')}, ""},
        {"BadIsid", false,
         header(kKeyA, 0, "1") + recordLine(kKeyA, 0, "10.0.0.1,3260,1,iqn.x,0,0,00000000000g") +
             node("iqn.b", 1),
         {"iqn.b"}, "Line 2 of discoTargets.cfg: the ISID is not 12 hex digits"},
        {"BadAddress", false,
         header(kKeyA, 0, "1") + recordLine(kKeyA, 0, "10.0.0.300,3260,1,iqn.x,0,0,000000000000") +
             node("iqn.b", 1),
         {"iqn.b"}, "Line 2 of discoTargets.cfg: the address is neither IPv4 nor IPv6"},
        {"BadPort", false,
         header(kKeyA, 0, "1") + recordLine(kKeyA, 0, "10.0.0.1,65536,1,iqn.x,0,0,000000000000") +
             node("iqn.b", 1),
         {"iqn.b"}, "Line 2 of discoTargets.cfg: the TCP port is no number"},
        {"CountZero", false, header(kKeyA, 0, "0") + recordLine(kKeyA, 0, good("iqn.x")) +
                                 node("iqn.b", 1),
         {"iqn.b"}, "Line 1 of discoTargets.cfg: the record count is outside 1..512"},
        {"CountAbove512", false, header(kKeyA, 0, "513") + node("iqn.b", 1), {"iqn.b"},
         "Line 1 of discoTargets.cfg: the record count is outside 1..512"},
        {"CountNoNumber", false, header(kKeyA, 0, "-3") + node("iqn.b", 1), {"iqn.b"},
         "the record count is outside 1..512"},
        {"RecordWithoutHeader", false, recordLine(kKeyA, 0, good("iqn.x")) + node("iqn.b", 1),
         {"iqn.b"}, "Line 1 of discoTargets.cfg: a record line that no header announced"},
        {"PortsThatAreNotThere", false,
         header("MAC.00-0e-1e-00-00-99", 0, "1") +
             recordLine("MAC.00-0e-1e-00-00-99", 0, good("iqn.absent")) + node("iqn.b"),
         {"iqn.b"}, ""},
        {"BinaryGarbage", false, std::string("\x00\x01\x02=\xff\xfe\n==\n=,,,\n", 15) + node("iqn.b"),
         {"iqn.b"}, "Line 1 of discoTargets.cfg holds a control character"},
        {"SendMissingField", true,
         kKeyA + ".0=10.0.0.1,0\n" + kKeyA + ".1=10.0.0.2,0,0\n", {"10.0.0.2"},
         "Line 1 of sendTargets.cfg: a send target needs"},
        {"SendExtraField", true,
         kKeyA + ".0=10.0.0.1,0,0,9\n" + kKeyA + ".1=10.0.0.2,0,0\n", {"10.0.0.2"},
         "Line 1 of sendTargets.cfg: a send target needs"},
        {"SendBadAddress", true,
         kKeyA + ".0=host.example,0,0\n" + kKeyA + ".1=fe80::1,0,0\n", {"fe80:0000:0000:0000:0000:0000:0000:0001"},
         "Line 1 of sendTargets.cfg: the address is neither IPv4 nor IPv6"},
        {"SendBadChap", true, kKeyA + ".0=10.0.0.1,70000,0\n" + kKeyA + ".1=10.0.0.2,0,0\n",
         {"10.0.0.2"}, "Line 1 of sendTargets.cfg: the CHAP index is no number"},
        {"SendBadBidi", true, kKeyA + ".0=10.0.0.1,0,2\n" + kKeyA + ".1=10.0.0.2,0,1\n",
         {"10.0.0.2"}, "Line 1 of sendTargets.cfg: the BIDI flag is neither 0 nor 1"},
        {"SendOverLong", true,
         kKeyA + ".0=" + std::string(6000, '1') + "\n" + kKeyA + ".1=10.0.0.2,0,0\n", {"10.0.0.2"},
         "Line 1 of sendTargets.cfg is longer than 4096 characters"},
        {"SendOtherPortFirst", true,
         kKeyB + ".0=10.9.9.9,0,0\n" + kKeyA + ".0=10.0.0.2,0,0\n" + kKeyB + ".1=10.9.9.8,0,0\n",
         {"10.0.0.2"}, ""},
    };
}

// Must stay in the namespace of HostileCase, where the test framework finds it by argument lookup;
// without it a case would be shown as raw bytes.
void PrintTo(const HostileCase &c, std::ostream *out) { *out << c.name; }

class HostileHostFiles : public HostTargetFilesTest,
                         public ::testing::WithParamInterface<HostileCase> {};

// The port has no target table, so no record can be matched as logged in, and the outcome depends
// on the file's text alone.
TEST_P(HostileHostFiles, BadLinesAreRefusedOneByOneAndTheGoodOnesRead) {
    const HostileCase &c = GetParam();
    LoosePort a(0x0a);
    std::vector<std::string> read;
    if (c.sendFile) {
        folder_.write(HBATGT_SEND_TARGETS_FILE, c.text);
        set_send_target_info(&a.entry);
        read = sendAddresses(a.entry);
    } else {
        folder_.write(HBATGT_DISCO_TARGETS_FILE, c.text);
        set_disco_target_info(&a.entry);
        read = discoNames(a.entry);
    }
    EXPECT_EQ(read, c.expected);
    const std::string printed = capture_.text();
    if (c.message[0] == '\0') {
        EXPECT_EQ(printed, "");
    } else {
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
        // A refused record still uses up its place in the node. In MissingFields the header
        // announces 2, one record is read and one refused, and the node must not be reported as
        // cut short.
        EXPECT_EQ(printed.find("is corrupt"), std::string::npos) << printed;
    }
    // Every record that was read holds a terminated name.
    for (const discoTarget_t *n = a.entry.discoTargets; n != nullptr; n = n->next) {
        // count covers the records accepted, not the number announced: MissingFields ends with 1
        // of 2. None is logged in, so each of them is pending.
        EXPECT_EQ(n->pending, static_cast<uint32_t>(n->count));
        for (int32_t i = 0; i < n->count; ++i)
            EXPECT_NE(std::memchr(n->records[i].iSCSIName, '\0', sizeof n->records[i].iSCSIName),
                      nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileHostFiles, ::testing::ValuesIn(hostileCases()),
                         testsupport::NameFromPrintTo());

// ---- discovery ---------------------------------------------------------------------------------

// The fixture's folder is the program folder.
class HostFilesAtDiscovery : public targetstest::PortTargetsTest {
protected:
    void write(const char *name, const std::string &text) const {
        testsupport::writeFile(fs::path(dir_) / name, text);
    }
};

// Discovery runs twice: the first run shows which ports exist and gives their section keys, the
// second has to fill the lists from the files written in between.
TEST_F(HostFilesAtDiscovery, DiscoveryReadsBothFilesForEveryPort) {
    ASSERT_EQ(HBA_initHBATable(), 0u);
    std::string sendText;
    std::string discoText;
    std::vector<std::string> keys;
    for (uint32_t slot = 0; slot < HBA_MAX_INSTANCES; ++slot) {
        const hbaEntry_t *port = HBA_getHBAByInst(slot);
        if (port == nullptr) continue;
        const std::string key = HBATGT_sectionKey(port);
        keys.push_back(key);
        sendText += key + ".0=10.1.0." + std::to_string(slot) + ",0,0\n";
        discoText += key + ",10.1.0." + std::to_string(slot) + ",0,TargetCount=1\n" + key +
                     ",0,0=10.2.0.1,3260,1,iqn.port" + std::to_string(slot) + ",0,0,000000000000\n";
    }
    // With no ports the second loop would check nothing and the test would still pass.
    ASSERT_FALSE(keys.empty());
    write(HBATGT_SEND_TARGETS_FILE, sendText);
    write(HBATGT_DISCO_TARGETS_FILE, discoText);
    // Removes the entries of the first run, so the lists checked below can only come from the
    // second discovery.
    HBA_cleanHBATable();

    ASSERT_EQ(HBA_initHBATable(), 0u);
    size_t seen = 0;
    for (uint32_t slot = 0; slot < HBA_MAX_INSTANCES; ++slot) {
        hbaEntry_t *port = HBA_getHBAByInst(slot);
        if (port == nullptr) continue;
        ++seen;
        SCOPED_TRACE("slot " + std::to_string(slot));
        EXPECT_EQ(sendAddresses(*port),
                  std::vector<std::string>{"10.1.0." + std::to_string(slot)});
        EXPECT_EQ(discoNames(*port), std::vector<std::string>{"iqn.port" + std::to_string(slot)});
        ASSERT_NE(port->discoTargets, nullptr);
        // Compares pointers: the node must refer to the record in this port's own list, not to one
        // with an equal address.
        EXPECT_EQ(port->discoTargets->producer, port->sendTargets);
    }
    // Empty slots are skipped above, so a port lost in the second run would go unnoticed without
    // this count.
    EXPECT_EQ(seen, keys.size());
    // The lists go with the entries (the sanitizer build reports a leak
    // otherwise).
    HBA_cleanHBATable();
}

}  // namespace
