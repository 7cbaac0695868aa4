// Writes based on a stale read: two handles (of one process or of two) that
// each read a port's settings and write them back must not undo each
// other's change. Every record the port save writes is checked, as a
// counter kept in one of its fields.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "support/case_names.h"
#include "xrm_test_support.h"

namespace {

using xrmtest::v;
using xrmtest::XrmTest;

// The built-in host's K7Q adapter: ports 2 and 3, with ACB, iSNS and
// adapter-level parameters.
constexpr uint32_t kPort = 2;
constexpr uint32_t kOtherPortOfTheAdapter = 3;

// One writable record as a counter: read() reads the record through a
// handle (the handle remembers it read it) and returns the counter;
// write() writes the copy last read through `from` with the counter set,
// through `through`.
class CounterRecord {
public:
    virtual ~CounterRecord() = default;
    virtual int read(XRMGT_HANDLE h) = 0;
    virtual XRMGT_STATUS write(XRMGT_HANDLE through, XRMGT_HANDLE from, int counter) = 0;
    XRMGT_STATUS write(XRMGT_HANDLE h, int counter) { return write(h, h, counter); }
    // The counter modulo this (0: no wrap).
    virtual int modulus() const { return 0; }
};

// A record type T read by Get and written by Put, the counter in one field.
template <class T>
class CopiesRecord : public CounterRecord {
protected:
    std::map<XRMGT_HANDLE, T> copies_;
};

class ImageRecord : public CopiesRecord<INITFW> {
public:
    int read(XRMGT_HANDLE h) override {
        INITFW &image = copies_[h];
        return XRGetInitFW(h, &image) == XRMGT_NONE ? image.DeviceInfo.keepAliveTimeout : -1;
    }
    XRMGT_STATUS write(XRMGT_HANDLE through, XRMGT_HANDLE from, int counter) override {
        INITFW image = copies_[from];
        image.DeviceInfo.keepAliveTimeout = static_cast<uint16_t>(counter);
        return XRSetInitFW(through, &image);
    }
};

class AcbRecord : public CopiesRecord<XRMGT_ACB> {
public:
    int read(XRMGT_HANDLE h) override {
        XRMGT_ACB &acb = copies_[h];
        return XRGetACB(h, &acb) == XRMGT_NONE ? acb.taskMngmntTimeout : -1;
    }
    XRMGT_STATUS write(XRMGT_HANDLE through, XRMGT_HANDLE from, int counter) override {
        XRMGT_ACB acb = copies_[from];
        acb.taskMngmntTimeout = static_cast<uint16_t>(counter);
        return XRSetACB(through, &acb, XRM_ACB_STORE_FOR_RESET);
    }
};

class AdapterLevelRecord : public CopiesRecord<HBALEVELPARAMS> {
public:
    int read(XRMGT_HANDLE h) override {
        HBALEVELPARAMS &level = copies_[h];
        return XRGetHBALevelParams(h, &level) == XRMGT_NONE ? level.TCPMaxWindowSize : -1;
    }
    XRMGT_STATUS write(XRMGT_HANDLE through, XRMGT_HANDLE from, int counter) override {
        HBALEVELPARAMS level = copies_[from];
        level.TCPMaxWindowSize = static_cast<uint16_t>(counter);
        return XRSetHBALevelParams(through, &level);
    }
};

// The adapter alias: read through the adapter-level parameters, written
// alone; the counter is the alias text.
class AliasRecord : public CounterRecord {
public:
    int read(XRMGT_HANDLE h) override {
        HBALEVELPARAMS level{};
        if (XRGetHBALevelParams(h, &level) != XRMGT_NONE) return -1;
        return level.Alias[0] == '\0' ? 0 : std::atoi(level.Alias);
    }
    XRMGT_STATUS write(XRMGT_HANDLE through, XRMGT_HANDLE, int counter) override {
        return XRSetHBAAlias(through, std::to_string(counter).c_str());
    }
};

class IsnsRecord : public CopiesRecord<XRM_ISNS_CONFIG> {
public:
    int read(XRMGT_HANDLE h) override {
        XRM_ISNS_CONFIG &config = copies_[h];
        config.RecordVersion = 3;
        return XRGet_iSNSDiscoveryConfig(h, &config) == XRMGT_NONE ? config.PortNumber : -1;
    }
    XRMGT_STATUS write(XRMGT_HANDLE through, XRMGT_HANDLE from, int counter) override {
        XRM_ISNS_CONFIG config = copies_[from];
        config.PortNumber = static_cast<uint16_t>(counter);
        return XRSet_iSNSDiscoveryConfig(through, &config);
    }
};

// The link word: auto-negotiation on, the counter in the seven bits of
// flow control, duplex and speeds.
class LinkRecord : public CounterRecord {
public:
    int read(XRMGT_HANDLE h) override {
        uint16_t word = 0;
        return XRGetAutoNegFlowCntlLinkSpd(h, &word) == XRMGT_NONE ? (word >> 8) & 0x7F : -1;
    }
    XRMGT_STATUS write(XRMGT_HANDLE through, XRMGT_HANDLE, int counter) override {
        const auto word = static_cast<uint16_t>(XRM_LINK_AUTO_NEGOTIATE | (counter & 0x7F) << 8);
        return XRSetAutoNegFlowCntlLinkSpd(through, word);
    }
    int modulus() const override { return 128; }
};

// The boot settings: the counter in the primary boot LUN's low byte.
class BootcodeRecord : public CopiesRecord<BOOTCODEDATA> {
public:
    int read(XRMGT_HANDLE h) override {
        BOOTCODEDATA &boot = copies_[h];
        return XRGetBootcodeInfo(h, &boot) == XRMGT_NONE ? boot.PriLUN[0] : -1;
    }
    XRMGT_STATUS write(XRMGT_HANDLE through, XRMGT_HANDLE from, int counter) override {
        BOOTCODEDATA boot = copies_[from];
        boot.PriLUN[0] = static_cast<uint8_t>(counter);
        return XRSetBootcodeInfo(through, &boot);
    }
    int modulus() const override { return 256; }
};

// The boot DHCP settings: the counter in the vendor ID's length.
class BootcodeDhcpRecord : public CopiesRecord<BOOTCODEDHCPDATA> {
public:
    int read(XRMGT_HANDLE h) override {
        BOOTCODEDHCPDATA &dhcp = copies_[h];
        return XRGetBootcodeDhcp(h, &dhcp) == XRMGT_NONE ? dhcp.VendorIDLength : -1;
    }
    XRMGT_STATUS write(XRMGT_HANDLE through, XRMGT_HANDLE from, int counter) override {
        BOOTCODEDHCPDATA dhcp = copies_[from];
        dhcp.VendorIDLength = static_cast<uint8_t>(counter);
        return XRSetBootcodeDhcp(through, &dhcp);
    }
    int modulus() const override { return 256; }
};

struct RecordCase {
    const char *name;
    std::unique_ptr<CounterRecord> (*make)();
    uint32_t secondPort;  // where the other writer works
};

void PrintTo(const RecordCase &c, std::ostream *out) { *out << c.name; }

template <class T>
std::unique_ptr<CounterRecord> make() {
    return std::make_unique<T>();
}

const RecordCase kRecords[] = {
    {"Image", make<ImageRecord>, kPort},
    {"Acb", make<AcbRecord>, kPort},
    {"AdapterLevelParameters", make<AdapterLevelRecord>, kPort},
    {"AdapterAliasThroughTheOtherPort", make<AliasRecord>, kOtherPortOfTheAdapter},
    {"Isns", make<IsnsRecord>, kPort},
    {"LinkWord", make<LinkRecord>, kPort},
    {"BootSettings", make<BootcodeRecord>, kPort},
    {"BootDhcpSettings", make<BootcodeDhcpRecord>, kPort},
};

int plus(const CounterRecord &record, int counter, int step) {
    const int sum = counter + step;
    return record.modulus() != 0 ? sum % record.modulus() : sum;
}

class StaleWriteTest : public XrmTest, public ::testing::WithParamInterface<RecordCase> {
protected:
    void expectRefusedAsStale(XRMGT_STATUS status) {
        EXPECT_EQ(status, XRMGT_DEVICE_BUSY);
        const std::string text = XRGetErrorStringiSCSI(XRMGT_DEVICE_BUSY);
        EXPECT_NE(text.find("changed by another program since they were read"), std::string::npos)
            << text;
        EXPECT_NE(text.find("read them again"), std::string::npos) << text;
    }
};

TEST_P(StaleWriteTest, TwoHandlesOfOneProcessDoNotUndoEachOther) {
    const auto record = GetParam().make();
    const XRMGT_HANDLE first = open(kPort);
    const XRMGT_HANDLE second = open(GetParam().secondPort);
    const int start = record->read(first);
    ASSERT_GE(start, 0);
    ASSERT_EQ(record->read(second), start);

    // The second handle writes first; the first handle's copy is stale.
    ASSERT_EQ(record->write(second, plus(*record, start, 1)), XRMGT_NONE);
    expectRefusedAsStale(record->write(first, plus(*record, start, 2)));
    EXPECT_EQ(record->read(open(kPort)), plus(*record, start, 1)) << "nothing was written";

    // Read again, then the write goes through; the handle's own writes keep
    // it current.
    EXPECT_EQ(record->read(first), plus(*record, start, 1));
    EXPECT_EQ(record->write(first, plus(*record, start, 2)), XRMGT_NONE);
    EXPECT_EQ(record->write(first, plus(*record, start, 3)), XRMGT_NONE);
    EXPECT_EQ(record->read(open(kPort)), plus(*record, start, 3));

    // Now the second handle's copy is the stale one.
    expectRefusedAsStale(record->write(second, plus(*record, start, 4)));
    EXPECT_EQ(record->read(open(kPort)), plus(*record, start, 3));

    // A handle that never read the record writes it unchecked.
    const XRMGT_HANDLE fresh = open(kPort);
    EXPECT_EQ(record->write(fresh, first, plus(*record, start, 5)), XRMGT_NONE);
    EXPECT_EQ(record->write(fresh, first, plus(*record, start, 6)), XRMGT_NONE);
    EXPECT_EQ(record->read(open(kPort)), plus(*record, start, 6));
}

// Writers in processes of their own, each adding to the counter through a
// read-modify-write and reading again when refused: every increment lands.
TEST_P(StaleWriteTest, ForkedWritersLoseNoIncrement) {
    const auto record = GetParam().make();
    const int start = record->read(open(kPort));
    ASSERT_GE(start, 0);
    restartProcess();

    constexpr int kWriters = 3;
    constexpr int kIncrements = 15;
    pid_t children[kWriters];
    for (int c = 0; c < kWriters; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] != 0) continue;
        xrm::control::restart();
        const auto mine = GetParam().make();
        XRMGT_HANDLE h = 0;
        if (XROpenDeviceiSCSI(c % 2 == 0 ? kPort : GetParam().secondPort, &h) != XRMGT_NONE) {
            _exit(2);
        }
        for (int i = 0; i < kIncrements; ++i) {
            for (;;) {
                const int counter = mine->read(h);
                if (counter < 0) _exit(3);
                const XRMGT_STATUS status = mine->write(h, plus(*mine, counter, 1));
                if (status == XRMGT_NONE) break;
                if (status != XRMGT_DEVICE_BUSY) _exit(4);
            }
        }
        _exit(0);
    }
    xrmtest::expectEveryChildExitsCleanly(children);
    restartProcess();
    EXPECT_EQ(record->read(open(kPort)), plus(*record, start, kWriters * kIncrements));
}

INSTANTIATE_TEST_SUITE_P(Records, StaleWriteTest, ::testing::ValuesIn(kRecords),
                         testsupport::NameFromPrintTo());

class StaleWriteDetailTest : public XrmTest {};

// A refused ACB applied at once changes neither the flash nor the running
// port.
TEST_F(StaleWriteDetailTest, RefusedAcbIsNotAppliedEither) {
    const XRMGT_HANDLE stale = open(kPort);
    XRMGT_ACB acb{};
    ASSERT_EQ(XRGetACB(stale, &acb), XRMGT_NONE);
    INITFW image = initFW(open(kPort));
    image.DeviceInfo.keepAliveTimeout = 44;
    ASSERT_EQ(XRSetInitFW(open(kPort), &image), XRMGT_NONE);

    acb.IPAddr.IPAddress[3] = 77;
    EXPECT_EQ(XRSetACB(stale, &acb, XRM_ACB_APPLY_NOW), XRMGT_DEVICE_BUSY);
    EXPECT_EQ(xrmtest::ipText(portal(open(kPort)).IPAddr), "198.51.100.10");
    const INITFW after = initFW(open(kPort));
    EXPECT_EQ(xrmtest::ipText(after.IPAddr), "198.51.100.10");
    EXPECT_EQ(v(after.DeviceInfo.keepAliveTimeout), 44) << "the other change stays";
}

// A restore writes factory values, not a copy: it is never refused, keeps
// its own handle current and makes every other handle's copy stale.
TEST_F(StaleWriteDetailTest, RestoreKeepsItsHandleCurrentAndMakesOthersStale) {
    const XRMGT_HANDLE restorer = open(0);
    const XRMGT_HANDLE other = open(0);
    INITFW mine = initFW(restorer);
    INITFW theirs = initFW(other);
    mine.DeviceInfo.keepAliveTimeout = 50;
    ASSERT_EQ(XRSetInitFW(restorer, &mine), XRMGT_NONE);
    ASSERT_EQ(XRRestoreDefaults(restorer, XRM_RESTORE_MASKED | XRM_RESTORE_NVRAM, 0xFFFFFFFFu),
              XRMGT_NONE);
    EXPECT_EQ(v(initFW(open(0)).DeviceInfo.keepAliveTimeout), 30) << "factory value";

    mine.DeviceInfo.keepAliveTimeout = 51;
    EXPECT_EQ(XRSetInitFW(restorer, &mine), XRMGT_NONE);
    theirs.DeviceInfo.keepAliveTimeout = 52;
    EXPECT_EQ(XRSetInitFW(other, &theirs), XRMGT_DEVICE_BUSY);
    EXPECT_EQ(v(initFW(open(0)).DeviceInfo.keepAliveTimeout), 51);
}

// Only a read that hands a record out for writing counts as its read.
TEST_F(StaleWriteDetailTest, ReadingOneRecordDoesNotVouchForAnother) {
    const XRMGT_HANDLE h = open(kPort);
    INITFW image = initFW(h);
    // The iSNS read shows the image's initiator name but hands out no
    // image: it does not make a stale image current.
    INITFW newer = initFW(open(kPort));
    newer.DeviceInfo.keepAliveTimeout = 61;
    ASSERT_EQ(XRSetInitFW(open(kPort), &newer), XRMGT_NONE);
    XRM_ISNS_CONFIG isns{};
    ASSERT_EQ(XRGet_iSNSDiscoveryConfig(h, &isns), XRMGT_NONE);
    image.DeviceInfo.keepAliveTimeout = 62;
    EXPECT_EQ(XRSetInitFW(h, &image), XRMGT_DEVICE_BUSY);
    // The ACB is the image: reading it makes the handle current.
    XRMGT_ACB acb{};
    ASSERT_EQ(XRGetACB(h, &acb), XRMGT_NONE);
    image = initFW(open(kPort));
    image.DeviceInfo.keepAliveTimeout = 63;
    EXPECT_EQ(XRSetInitFW(h, &image), XRMGT_NONE);
}

}  // namespace
