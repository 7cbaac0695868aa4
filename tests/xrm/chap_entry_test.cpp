// Writes of the CHAP table: entries, bounds, the old layout, and secrets
// kept out of the library's trace and texts.
#include <memory>

#include "session_engine.h"
#include "xrm_test_support.h"

namespace {

using xrmtest::v;
using xrmtest::XrmTest;

// Does no checking: name and secret must fit their fields. As the secret is a std::string it may
// contain zero bytes, and the zeros of e{} terminate a name shorter than its field.
CHAPENTRY chapEntry(uint8_t flags, const std::string &name, const std::string &secret) {
    CHAPENTRY e{};
    e.Link = 0xBEEF;  // the adapter's word: never taken from the caller
    e.Flags = flags;
    e.ChapSecretLength = static_cast<uint8_t>(secret.size());
    std::memcpy(e.ChapSecret, secret.data(), secret.size());
    std::memcpy(e.ChapName, name.data(), name.size());
    return e;
}

// Reads a port's whole table. It offers room for 512 entries and cuts the vector to the count
// returned, so size() is the port's table size. The status is checked here, which makes a bare
// call to table() a test in itself; pass another status where the table is filled but not reported
// as current.
std::vector<CHAPENTRY> table(XRMGT_HANDLE h, XRMGT_STATUS expected = XRMGT_NONE) {
    std::vector<CHAPENTRY> entries(512);
    uint32_t count = static_cast<uint32_t>(entries.size());
    EXPECT_EQ(XRGetCHAPTableMod(h, entries.data(), &count), expected);
    entries.resize(count);
    return entries;
}

class ChapEntryTest : public XrmTest {};

TEST_F(ChapEntryTest, EntriesAreStoredInFlashAndAnEmptyEntryFreesTheSlot) {
    const XRMGT_HANDLE h = open(0);
    // The length 4 is needed, since the string would otherwise end at the zero byte and hold only
    // "ab".
    CHAPENTRY local = chapEntry(XRM_CHAP_FLAG_LOCAL | 0x01, "user5", std::string("ab\0c", 4));
    local.ChapSecret[50] = 0x5A;  // past the length: stored as zero
    ASSERT_EQ(XRSetCHAPTableEntry(h, &local, 5), XRMGT_NONE);
    const CHAPENTRY bidi = chapEntry(XRM_CHAP_FLAG_BIDI, "", "default-bidi");
    ASSERT_EQ(XRSetCHAPTableEntry(h, &bidi, 0), XRMGT_NONE);
    // Restarted so that the entries read below come from what was stored and not from the memory
    // of the running library.
    restartProcess();

    const XRMGT_HANDLE again = open(0);
    std::vector<CHAPENTRY> entries = table(again);
    ASSERT_EQ(entries.size(), 128u);
    EXPECT_EQ(v(entries[5].Link), 0u) << "a new entry's link word is the adapter's";
    EXPECT_EQ(v(entries[5].Flags), XRM_CHAP_FLAG_LOCAL | 0x01);
    EXPECT_EQ(v(entries[5].ChapSecretLength), 4u);
    EXPECT_EQ(std::memcmp(entries[5].ChapSecret, "ab\0c", 4), 0);
    EXPECT_EQ(v(entries[5].ChapSecret[50]), 0u);
    EXPECT_STREQ(entries[5].ChapName, "user5");
    EXPECT_EQ(v(entries[0].ChapSecretLength), 12u) << "a nameless BIDI entry is held";
    EXPECT_EQ(table(open(1))[5].ChapName[0], '\0') << "the other port's table is its own";

    // There is no separate call for removing an entry here: writing one that is all zeros frees
    // the slot.
    const CHAPENTRY empty{};
    ASSERT_EQ(XRSetCHAPTableEntry(again, &empty, 5), XRMGT_NONE);
    entries = table(again);
    EXPECT_EQ(std::memcmp(&entries[5], &empty, sizeof empty), 0);
}

TEST_F(ChapEntryTest, IndicesAndEntriesOutsideTheTableAreRefused) {
    // The bad entries are copies of this one with a single field changed, so each refusal has one
    // possible cause.
    const CHAPENTRY good = chapEntry(XRM_CHAP_FLAG_LOCAL, "u", "secret");
    CHAPENTRY tooLong = good;
    tooLong.ChapSecretLength = XRM_CHAP_SECRET_SIZE + 1;
    CHAPENTRY unterminated = good;
    // Fills the field to its last byte, which leaves no terminator.
    std::memset(unterminated.ChapName, 'n', sizeof unterminated.ChapName);
    struct Case {
        const char *what;
        uint32_t instance;
        const CHAPENTRY *entry;
        uint32_t index;
        XRMGT_STATUS status;
    };
    const Case cases[] = {
        {"last slot of the 7330", 0, &good, 127, XRMGT_NONE},
        {"past the 7330's table", 0, &good, 128, XRMGT_INVALID_PARAMETER},
        {"last slot of the K7Q family", 3, &good, 511, XRMGT_NONE},
        {"past the K7Q family's table", 3, &good, 512, XRMGT_INVALID_PARAMETER},
        {"secret too long", 0, &tooLong, 6, XRMGT_INVALID_PARAMETER},
        {"name without its end", 0, &unterminated, 6, XRMGT_INVALID_PARAMETER},
        {"no entry", 0, nullptr, 6, XRMGT_INVALID_PARAMETER},
    };
    // Each table is tried at its last index and at the one after it, 127 and 128 or 511 and 512.
    // The limit therefore has to come from the port that was opened and not from a shared
    // constant.
    for (const Case &c : cases) {
        EXPECT_EQ(XRSetCHAPTableEntry(open(c.instance), c.entry, c.index), c.status) << c.what;
    }
    // The refused entries with an index inside the table all aimed at slot 6, so one look there
    // covers them.
    EXPECT_EQ(table(open(0))[6].ChapName[0], '\0') << "no refused entry landed";
}

TEST_F(ChapEntryTest, ATableInTheOldLayoutIsReportedUntilItIsWritten) {
    xrm::control::useHostText(R"({"adapters": [{"family": "7330",
        "ports": [{"chapLayout": "old"}, {}]}]})");
    const CHAPENTRY entry = chapEntry(XRM_CHAP_FLAG_LOCAL, "user", "secret");
    {
        // Only the first port's table is in the old layout.
        const XRMGT_HANDLE h = open(0);
        EXPECT_EQ(table(h, XRMGT_CHAP_NOT_UPDATED).size(), 128u) << "filled all the same";
        EXPECT_EQ(table(open(1)).size(), 128u) << "the other port is current";
    }
    restartProcess();
    const XRMGT_HANDLE h = open(0);
    // Still reported after a restart, so reading the table does not convert it.
    table(h, XRMGT_CHAP_NOT_UPDATED);
    // Writing a single slot is enough to bring the whole table into the current layout.
    ASSERT_EQ(XRSetCHAPTableEntry(h, &entry, 9), XRMGT_NONE);
    EXPECT_STREQ(table(h)[9].ChapName, "user") << "converted by the write";
    restartProcess();
    // table() expects XRMGT_NONE by default, so this line checks that the conversion was stored
    // and outlasts the restart.
    table(open(0));
}

// An engine that only needs to see a login with CHAP.
class SecretSeeingEngine : public xrm::SessionEngine {
public:
    // Notes whether the request carried a secret and then fails the login, which is enough to take
    // the secret through the library without a real target. Each login overwrites the flag, so it
    // tells of the latest one.
    xrm::LoginResult login(const xrm::LoginRequest &request) override {
        sawSecret = request.chap.has_value() && !request.chap->secret.empty();
        return {XRM_DDB_STATE_SESSION_FAILED, 0, {}};
    }
    void logout(const xrm::SessionId &) override {}
    std::optional<xrm::Portal> currentPortal(const xrm::SessionId &) override { return {}; }
    xrm::ScsiResult runScsi(const xrm::SessionId &, const xrm::ScsiCommand &) override { return {}; }
    XRMGT_STATUS discover(const xrm::DiscoveryRequest &, std::vector<xrm::DiscoveredTarget> &) override {
        return XRMGT_FAILED;
    }
    bool sawSecret = false;
};

TEST_F(ChapEntryTest, NoSecretReachesTheLibraryTrace) {
    // The test keeps its own reference, so the flag can be read after the engine has been handed
    // to the library.
    auto engine = std::make_shared<SecretSeeingEngine>();
    xrm::setSessionEngine(engine);
    const std::string trace = (dir_ / "xrm.trace").string();
    ASSERT_EQ(XREnableDebugTraceiSCSI(trace.c_str(), (trace + ".arc").c_str(), 0, 0x1000),
              XRMGT_NONE);
    const std::string secret = "Tr4ceMustNotShowThis";
    const XRMGT_HANDLE h = open(0);
    CHAPENTRY entry = chapEntry(XRM_CHAP_FLAG_LOCAL, "chapuser", secret);
    ASSERT_EQ(XRSetCHAPTableEntry(h, &entry, 5), XRMGT_NONE);
    // Slot 128 is just past the table. The refused write is made on purpose, as the trace line of
    // a failed call must not show the secret either.
    EXPECT_EQ(XRSetCHAPTableEntry(h, &entry, 128), XRMGT_INVALID_PARAMETER);
    DEVICEENTRYISCSI target{};
    target.Options = XRM_DDB_OPT_TARGET;
    std::strcpy(target.EntryInfo.iSCSIName, "iqn.example:chap");
    target.DeviceInfo.iSCSIOptions = XRM_ISCSI_OPT_CHAP;
    // Points the target at the entry written to slot 5 above; together with the CHAP option this
    // is how the login finds its secret.
    target.CHAPTableIndex = 5;
    target.DeviceState = XRM_DDB_STATE_NO_SESSION;
    ASSERT_EQ(XRSetDDBEntry(h, &target, 2), XRMGT_NONE);
    // Without this check the test could pass for the wrong reason: a secret that was never used
    // would be missing from the trace too.
    EXPECT_TRUE(engine->sawSecret);
    DEVICEENTRYISCSI read{};
    ASSERT_EQ(XRGetDDBEntry(h, &read, 2), XRMGT_NONE);
    // The state the engine returned has reached the device entry, so the login was made through
    // this engine.
    EXPECT_EQ(v(read.DeviceState), XRM_DDB_STATE_SESSION_FAILED);
    XREnableDebugTraceiSCSI(nullptr, nullptr, 0, XRM_TRACE_FILE_OFF);
    // Takes the test's engine out again, so that it is not used beyond this test.
    xrm::setSessionEngine(nullptr);

    const std::string traced = xrmtest::readAll(trace);
    // Guards against an empty trace, in which the secret would of course not be found.
    EXPECT_NE(traced.find("XRSetCHAPTableEntry"), std::string::npos) << "the calls are traced";
    EXPECT_EQ(traced.find(secret), std::string::npos);
    // The first characters alone are searched as well, which catches a secret that was cut short.
    EXPECT_EQ(traced.find("Tr4ce"), std::string::npos);
    for (XRMGT_STATUS status : {XRMGT_STATUS{XRMGT_INVALID_PARAMETER}, XRMGT_STATUS{XRMGT_NONE}}) {
        EXPECT_EQ(std::string(XRGetErrorStringiSCSI(status)).find(secret), std::string::npos);
    }
}

}  // namespace
