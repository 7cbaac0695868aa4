// The firmware boot time: when the state was created, kept over process
// starts, restarted by a reset of the port's adapter only; the usual
// handle, argument and fault rules.
#include <sqlite3.h>

#include <ctime>
#include <vector>

#include "port_runtime.h"
#include "xrm_test_support.h"

namespace {

using xrmtest::v;
using xrmtest::XrmTest;

// Boot times are read through the library and compared with the wall clock or with a start time
// planted in the state database. Planting a time far in the past makes the two outcomes easy to
// tell apart: a kept start reads back exactly, while a restarted one is at or after the moment of
// the reset. The tests apply this to new state, to setting changes, to both kinds of reset and to
// injected faults. Simulated process restarts make sure that the values come from stored state.
class BootTimeTest : public XrmTest {
protected:
    XRMGT_BOOT_TIME bootTime(uint32_t instance) {
        XRMGT_BOOT_TIME record;
        // The pattern exposes bytes the library fails to write: they would stay 0xA5 and show up
        // in the byte check of the first test.
        std::memset(&record, 0xA5, sizeof record);
        EXPECT_EQ(XRGetFWBootTime(open(instance), &record), XRMGT_NONE) << "instance " << instance;
        return record;
    }

    // Moves the recorded start of a port back to a time long ago, as if the
    // adapter had been running since then (the library is restarted around
    // the change, as another process would see it).
    void startedLongAgo(uint32_t instance, uint64_t seconds) {
        // Opening the port makes sure its row is there for the SELECT; the restart then ends the
        // library's use of the file before SQLite opens it directly.
        open(instance);  // the state exists
        restartProcess();
        sqlite3 *db = nullptr;
        ASSERT_EQ(v(sqlite3_open(stateFile().c_str(), &db)), SQLITE_OK);
        const char *select =
            "SELECT data FROM record WHERE kind='port_state' AND owner=? AND area=1";
        sqlite3_stmt *stmt = nullptr;
        ASSERT_EQ(v(sqlite3_prepare_v2(db, select, -1, &stmt, nullptr)), SQLITE_OK);
        sqlite3_bind_int(stmt, 1, static_cast<int>(instance));
        ASSERT_EQ(v(sqlite3_step(stmt)), SQLITE_ROW);
        xrm::PortRuntime runtime{};
        // The blob is copied raw into the struct, so its size must match exactly; a different
        // layout stops here before the copy can read past the blob.
        ASSERT_EQ(static_cast<size_t>(sqlite3_column_bytes(stmt, 0)), sizeof runtime);
        std::memcpy(&runtime, sqlite3_column_blob(stmt, 0), sizeof runtime);
        // The blob pointer belongs to this statement, so finalizing has to come after the memcpy.
        // It also frees stmt for the UPDATE.
        sqlite3_finalize(stmt);
        // Only the two time fields change; the rest of the runtime record goes back as it was
        // read. 250 is a non-zero mark that shows whether the milliseconds are kept as well.
        runtime.bootSeconds = seconds;
        runtime.bootMillis = 250;
        const char *update =
            "UPDATE record SET data=? WHERE kind='port_state' AND owner=? AND area=1";
        ASSERT_EQ(v(sqlite3_prepare_v2(db, update, -1, &stmt, nullptr)), SQLITE_OK);
        sqlite3_bind_blob(stmt, 1, &runtime, sizeof runtime, SQLITE_TRANSIENT);
        sqlite3_bind_int(stmt, 2, static_cast<int>(instance));
        ASSERT_EQ(v(sqlite3_step(stmt)), SQLITE_DONE);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        restartProcess();
    }
};

constexpr uint64_t kLongAgo = 946684800;  // 2000-01-01 00:00:00 UTC

TEST_F(BootTimeTest, NewStateStartsNowAndFillsTheWholeRecord) {
    const auto before = static_cast<uint64_t>(std::time(nullptr));
    const XRMGT_BOOT_TIME first = bootTime(0);
    const auto after = static_cast<uint64_t>(std::time(nullptr));
    // Both bounds are inclusive because std::time counts whole seconds: a start at 100.9 is
    // reported as 100 and may equal either bound.
    EXPECT_GE(v(first.Seconds), before);
    EXPECT_LE(v(first.Seconds), after);
    EXPECT_LT(v(first.Milliseconds), 1000u);
    // A caller reading the milliseconds as 16 bits followed by unused bytes
    // sees the same value.
    const auto *bytes = reinterpret_cast<const uint8_t *>(&first);
    // Milliseconds stay below 1000, and 999 is 0x03E7, so two bytes hold them and everything from
    // byte 10 on must be zero.
    for (size_t i = 10; i < sizeof first; ++i) EXPECT_EQ(bytes[i], 0u) << "byte " << i;

    // The bounds are still those taken around port 0's call, so the other ports must report a
    // start inside that same window although they are asked later.
    for (uint32_t instance = 1; instance < 4; ++instance) {
        const XRMGT_BOOT_TIME other = bootTime(instance);
        EXPECT_GE(v(other.Seconds), before) << instance;
        EXPECT_LE(v(other.Seconds), after) << instance;
    }
}

TEST_F(BootTimeTest, KeptOverProcessStartsAndOtherCalls) {
    startedLongAgo(1, kLongAgo);
    // Calls that change settings or the running address do not restart the
    // firmware.
    INITFW image = initFW(open(1));
    // One octet of the record just read is changed, which makes this a real change of settings
    // with the other fields left as reported.
    image.IPAddr.IPAddress[3] = 44;
    ASSERT_EQ(XRSetInitFW(open(1), &image), XRMGT_NONE);
    ASSERT_EQ(XRDisableACB(open(1)), XRMGT_NONE);
    restartProcess();
    const XRMGT_BOOT_TIME kept = bootTime(1);
    EXPECT_EQ(v(kept.Seconds), kLongAgo);
    EXPECT_EQ(v(kept.Milliseconds), 250u);
}

TEST_F(BootTimeTest, ResetRestartsBothPortsOfTheAdapterOnly) {
    const uint32_t kinds[] = {XRMGT_DEF_PORT_FUNCTION_RESET, XRMGT_DEF_HBA_CHIP_RESET};
    for (uint32_t kind : kinds) {
        SCOPED_TRACE(kind);
        // All four ports are moved back for each kind, because the previous pass left ports 0 and
        // 1 with a recent start.
        for (uint32_t instance = 0; instance < 4; ++instance) startedLongAgo(instance, kLongAgo);
        const auto beforeReset = static_cast<uint64_t>(std::time(nullptr));
        // The reset goes through port 1 alone, so port 0 restarting shows that the effect covers
        // the adapter and not just the handle's port.
        reset(open(1), kind);
        // Ports 0 and 1 share the 7330 adapter; 2 and 3 are the K7Q's.
        for (uint32_t instance : {0u, 1u}) {
            const XRMGT_BOOT_TIME restarted = bootTime(instance);
            EXPECT_GE(v(restarted.Seconds), beforeReset) << instance;
            EXPECT_LT(v(restarted.Milliseconds), 1000u) << instance;
        }
        for (uint32_t instance : {2u, 3u}) {
            const XRMGT_BOOT_TIME untouched = bootTime(instance);
            EXPECT_EQ(v(untouched.Seconds), kLongAgo) << instance;
            EXPECT_EQ(v(untouched.Milliseconds), 250u) << instance;
        }
    }
}

TEST_F(BootTimeTest, LaterResetIsNeverEarlier) {
    XRMGT_BOOT_TIME previous = bootTime(2);
    for (int i = 0; i < 3; ++i) {
        // The reset is sent through port 3 and the time is read on port 2, which shares its
        // adapter.
        reset(open(3));
        const XRMGT_BOOT_TIME next = bootTime(2);
        // Seconds and milliseconds are joined before comparing: 100 s 900 ms gives 100900 and 101
        // s 50 ms gives 101050, although 50 alone is less than 900. Equality is allowed, as two
        // resets can fall in one millisecond.
        const uint64_t before = v(previous.Seconds) * 1000 + v(previous.Milliseconds);
        const uint64_t after = v(next.Seconds) * 1000 + v(next.Milliseconds);
        EXPECT_GE(after, before) << "reset " << i;
        previous = next;
    }
}

TEST_F(BootTimeTest, HandlesArgumentsAndFaultsAreChecked) {
    const XRMGT_HANDLE h = open(0);
    // The handle is valid here, so the null record is the only possible reason for the error.
    EXPECT_EQ(XRGetFWBootTime(h, nullptr), XRMGT_INVALID_PARAMETER);
    XRMGT_BOOT_TIME record{};
    EXPECT_EQ(XRGetFWBootTime(XRMGT_NO_DEVICE_HANDLE, &record), XRMGT_INVALID_HANDLE);
    ASSERT_EQ(XRCloseDeviceiSCSI(h), XRMGT_NONE);
    // A handle that worked before must be refused once closed, even with a good record pointer.
    EXPECT_EQ(XRGetFWBootTime(h, &record), XRMGT_INVALID_HANDLE);

    xrm::control::injectFault("XRGetFWBootTime", 1, XRMGT_DEVICE_BUSY, 1);
    const XRMGT_HANDLE one = open(1);
    std::memset(&record, 0, sizeof record);
    // Instance 0 is asked first while the fault for instance 1 is pending; a fault that ignored
    // the instance would be used up here and the next line would fail.
    EXPECT_EQ(XRGetFWBootTime(open(0), &record), XRMGT_NONE) << "another instance";
    EXPECT_EQ(XRGetFWBootTime(one, &record), XRMGT_DEVICE_BUSY);
    EXPECT_EQ(XRGetFWBootTime(one, &record), XRMGT_NONE) << "the fault's count is used up";
    EXPECT_NE(v(record.Seconds), 0u);
}

}  // namespace
