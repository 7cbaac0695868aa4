// Test support for the CHAP table conversion: the target-save fixture (the
// built-in host discovered in a state folder of the test's own, port 0 a
// 7330 port with a 128-slot CHAP table) with helpers that put CHAP records
// and targets into the port's memory, write them to the adapter, and
// report the adapter's table in the old layout again.
#ifndef NARL_TESTS_TARGETS_CHAP_CONVERSION_FIXTURE_H
#define NARL_TESTS_TARGETS_CHAP_CONVERSION_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chap_test_support.h"
#include "target_save_fixture.h"
#include "targets/chap_conversion.h"
#include "targets/chap_records.h"
#include "targets/chap_table.h"

namespace chapconv {

constexpr uint32_t kPort = 0;
constexpr uint32_t kTableSize = 128;

// Secrets of twelve characters or more, none a part of another.
const std::vector<std::string> kSecrets = {"Zq7!Xw9#Pk2$", "Mv4&Rt8*Hy1@", "Gd6^Lc3(Nb5)",
                                           "Fj0%Ks7+Wu2=", "Tb3?Qe5~Oa8]", "Ru1<Ix6>Sp9["};

constexpr uint8_t kLocal = XRM_CHAP_FLAG_LOCAL;
constexpr uint8_t kBidi = XRM_CHAP_FLAG_BIDI;

using chaptest::chapEntry;

// Same name, flags, secret length and secret bytes.
inline bool sameEntry(const CHAPENTRY &a, const CHAPENTRY &b) {
    return a.Flags == b.Flags && std::strcmp(a.ChapName, b.ChapName) == 0 &&
           a.ChapSecretLength == b.ChapSecretLength &&
           std::memcmp(a.ChapSecret, b.ChapSecret, a.ChapSecretLength) == 0;
}

// Whether text holds a secret (see chaptest::findSecret).
inline bool holdsSecret(const std::string &text, const std::string &secret) {
    return chaptest::findSecret(text, secret) != std::string::npos;
}

// One entry of a case: slot, flags, name and the index of its secret.
struct Held {
    uint32_t slot;
    uint8_t flags;
    const char *name;
    size_t secret;

    CHAPENTRY entry() const { return chapEntry(flags, name, kSecrets.at(secret)); }
};

// A target slot and the CHAP slot it refers to.
struct Ref {
    uint32_t target;
    uint16_t chap;
};

class ChapConversionTest : public tgtsave::TargetSaveTest {
protected:
    void TearDown() override {
        hbaChap_setConverter(nullptr);
        tgtsave::TargetSaveTest::TearDown();
    }

    static HBACHAPTBL &chapTable() { return port(kPort).ChapTbl; }

    // A record the way the load holds it.
    static void hold(const Held &h) {
        HBACHAPENTRY *&record = chapTable().ct[h.slot];
        ASSERT_EQ(record, nullptr) << "slot " << h.slot;
        record = static_cast<HBACHAPENTRY *>(std::calloc(1, sizeof(HBACHAPENTRY)));
        record->ce = h.entry();
        ++chapTable().entries;
    }

    // A disabled target that uses CHAP entry chap; disabled entries are
    // never logged in, so no network is involved.
    static DEVICEENTRYISCSI chapTarget(uint32_t slot, uint16_t chap) {
        DEVICEENTRYISCSI e{};
        EXPECT_EQ(XRGetDefaultDDBEntry(port(kPort).device, &e, 0), XRMGT_NONE);
        e.EntryInfo.IPAddr.Type = XRMGT_IPV4_TYPE;
        const uint8_t address[4] = {10, 0, 0, static_cast<uint8_t>(slot)};
        std::memcpy(e.EntryInfo.IPAddr.IPAddress, address, sizeof address);
        e.DeviceInfo.portNumber = 3260;
        std::snprintf(e.EntryInfo.iSCSIName, sizeof e.EntryInfo.iSCSIName,
                      "iqn.2026-12.test.chapconv:t%u", slot);
        e.Options = static_cast<uint16_t>(e.Options | XRM_DDB_OPT_DISABLED);
        e.DeviceInfo.iSCSIOptions =
            static_cast<uint16_t>(e.DeviceInfo.iSCSIOptions | XRM_ISCSI_OPT_CHAP);
        e.CHAPTableIndex = chap;
        e.DeviceState = XRM_DDB_STATE_NO_SESSION;
        return e;
    }
    static void targetInMemory(const Ref &r) { putInMemory(kPort, r.target, chapTarget(r.target, r.chap)); }

    static void writeChap(const Held &h) {
        const CHAPENTRY e = h.entry();
        ASSERT_EQ(XRSetCHAPTableEntry(port(kPort).device, &e, h.slot), XRMGT_NONE) << h.slot;
    }
    static void writeTarget(const Ref &r) {
        const DEVICEENTRYISCSI e = chapTarget(r.target, r.chap);
        ASSERT_EQ(XRSetDDBEntry(port(kPort).device, &e, r.target), XRMGT_NONE) << r.target;
    }
    static std::vector<CHAPENTRY> adapterTable() {
        std::vector<CHAPENTRY> table(kTableSize);
        uint32_t count = kTableSize;
        const XRMGT_STATUS rc = XRGetCHAPTableMod(port(kPort).device, table.data(), &count);
        EXPECT_TRUE(rc == XRMGT_NONE || rc == XRMGT_CHAP_NOT_UPDATED) << rc;
        return table;
    }
    static uint16_t adapterTargetChap(uint32_t target) {
        DEVICEENTRYISCSI e{};
        EXPECT_EQ(XRGetInitialDDBEntry(port(kPort).device, &e, target, 0), XRMGT_NONE);
        return e.CHAPTableIndex;
    }

    // The adapter reports its stored table in the old layout; the port is
    // read again, so that its table is marked for conversion.
    static void markOldAndReread() {
        ASSERT_EQ(xrm::control::markChapLayoutOld(kPort), XRMGT_NONE);
        ASSERT_EQ(HBA_RefreshByInst(kPort), 0u);
        ASSERT_EQ(chapTable().need_conv, 1);
    }
};

}  // namespace chapconv

#endif  // NARL_TESTS_TARGETS_CHAP_CONVERSION_FIXTURE_H
