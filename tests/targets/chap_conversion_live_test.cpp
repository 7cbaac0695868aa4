// The conversion through the software adapter's store: a table in the old
// layout whose entries sit in the slots that become reserved, with targets
// naming them, is converted and saved with every entry kept and every
// target naming its own entry at its new slot; the adapter reports the
// current layout afterwards, a second conversion writes nothing, and no
// secret reaches the trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chap_conversion_fixture.h"
#include "core/config_file.h"

namespace {

using namespace chapconv;

TEST_F(ChapConversionTest, AnOldLayoutTableIsConvertedWithEveryEntryKeptAndEveryTargetFollowing) {
    const std::vector<Held> held = {{1, kLocal, "one", 0},  {2, kBidi, "two", 1},
                                    {3, kLocal, "three", 2}, {4, kLocal, "four", 3},
                                    {5, kLocal, "five", 4},  {6, kBidi, "six", 5}};
    const std::vector<Ref> targets = {{10, 1}, {11, 3}, {12, 4}, {13, 5}};
    for (const Held &h : held) writeChap(h);
    for (const Ref &r : targets) writeTarget(r);
    markOldAndReread();
    hbaEntry_t &hba = port(kPort);
    ASSERT_EQ(tgtsave::v(slot(kPort, 11).dev->CHAPTableIndex), 3);

    cfg_get_record()->traceLevel.value = 1000;
    capture_.clear();
    hbaChap_setConverter(hbaChapConv_convert);
    input("yes\n");
    ASSERT_TRUE(hbaChap_offerConversion(&hba)) << capture_.text();
    EXPECT_TRUE(printed("Completed conversion of Chap Table for HBA instance 0\n"
                        "Saving HBA settings for HBA 0\n"));
    EXPECT_FALSE(printed("Save failed"));
    for (const std::string &secret : kSecrets) EXPECT_FALSE(holdsSecret(capture_.text(), secret));

    // Every entry is in the adapter's table, byte for byte.
    const std::vector<CHAPENTRY> table = adapterTable();
    for (const Held &h : held) {
        bool found = false;
        for (const CHAPENTRY &e : table) found = found || sameEntry(e, h.entry());
        EXPECT_TRUE(found) << h.name;
    }
    // The boot BIDI slots hold BIDI entries, the boot copies no BIDI entry.
    for (uint32_t s : {3u, 4u}) EXPECT_NE(table[s].Flags & kBidi, 0) << "slot " << s;
    for (uint32_t s : {1u, 2u}) EXPECT_EQ(table[s].Flags & kBidi, 0) << "slot " << s;
    // Every target names the entry it named before, in the adapter and in
    // the re-read port.
    for (const Ref &r : targets) {
        SCOPED_TRACE("target " + std::to_string(r.target));
        const Held *named = nullptr;
        for (const Held &h : held)
            if (h.slot == r.chap) named = &h;
        ASSERT_NE(named, nullptr);
        const uint16_t now = adapterTargetChap(r.target);
        ASSERT_LT(now, kTableSize);
        EXPECT_GE(now, HBACHAP_FIRST_USER_SLOT);  // no user target on a reserved copy
        EXPECT_TRUE(sameEntry(table[now], named->entry())) << "slot " << now;
        EXPECT_EQ(tgtsave::v(slot(kPort, r.target).dev->CHAPTableIndex), now);
    }

    // The adapter keeps the current layout now.
    EXPECT_EQ(chapTable().need_conv, 0);
    EXPECT_EQ(hbaChap_LoadTbl(kPort), 0u);
    EXPECT_EQ(chapTable().need_conv, 0);

    // Converting again changes nothing.
    startCallLog();
    EXPECT_EQ(hbaChapConv_convert(&hba, 0), 0u);
    log_.stop();
    EXPECT_TRUE(log_.writes().empty());
    EXPECT_FALSE(log_.has("XRSetCHAPTableEntry"));
    EXPECT_FALSE(log_.has("XRSetDDBEntry"));
    const std::vector<CHAPENTRY> again = adapterTable();
    for (uint32_t s = 0; s < kTableSize; ++s) EXPECT_TRUE(sameEntry(again[s], table[s])) << s;
}

}  // namespace
