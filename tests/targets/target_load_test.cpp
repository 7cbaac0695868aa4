// The load of a port's target table from the software adapter, without a
// target server: the walk bounded by the entry count, the running and flash
// entries, configuration switch 14, the refresh, memory failures, and the
// merge of the targets that the host description's per-port "isnsTargets"
// list stands in for an iSNS server with.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hba/initfw_image.h"
#include "targets_test_support.h"

namespace {

using targetstest::PortTargetsTest;

// The address and name go into the JSON text as they are, without escaping, so neither may hold a
// quote or a backslash.
std::string isnsRecord(const std::string &address, const std::string &name) {
    std::string record = R"({"address": ")";
    record += address;
    record += R"(", "iscsiName": ")";
    record += name;
    record += R"("})";
    return record;
}

// One 7330 port whose iSNS server reports these records.
std::string hostWithIsns(const std::vector<std::string> &records) {
    std::string host = R"({"adapters": [{"family": "7330", "ports": [{"isnsTargets": [)";
    // The separator goes before every record but the first, so no comma trails in the JSON; an
    // empty vector gives an empty list.
    for (size_t i = 0; i < records.size(); ++i) {
        if (i != 0) host += ", ";
        host += records[i];
    }
    // This closes the list and its port, then adds an empty second port object, so the records
    // belong to port 0 alone.
    host += R"(]}, {}]}]})";
    return host;
}

std::string oneIsnsTarget() {
    return hostWithIsns({isnsRecord("192.0.2.50", "iqn.2001-05.com.example:isns")});
}

// Index 1 turns "dir" into "dir-1". A directory for each case keeps the entries written in one
// pass out of the next.
std::string caseDir(const std::string &dir, size_t index) {
    std::string path = dir;
    path += '-';
    path += std::to_string(index);
    return path;
}

// Number of allocations that still succeed. It lives outside the function because failingCalloc
// receives only calloc's own arguments.
int allocationsLeft = 0;
void *failingCalloc(size_t count, size_t size) {
    // The test comes before the decrement: starting from 2, two calls succeed and the third
    // returns null. The count then goes negative, so later calls fail as well until a test sets it
    // again.
    if (allocationsLeft-- <= 0) return nullptr;
    return std::calloc(count, size);
}

// The qualifier is the top three bits of this byte, so it ranges from 0 to 7: 0x60 gives 3. Eight
// values are what limits one target name to eight portals in the merge tests below.
uint8_t isidQualifier(const DEVICEENTRYISCSI &dev) {
    return static_cast<uint8_t>(dev.InitiatorSessID[3] >> 5);
}

class TargetLoadTest : public PortTargetsTest {};

TEST_F(TargetLoadTest, TheWalkStopsWhereTheEntriesFoundReachTheCount) {
    struct Case {
        const char *what;
        bool countFails;                 // the count read fails: it stays 0
        std::vector<uint32_t> expected;  // slots of the adapter's entries loaded
    };
    const Case cases[] = {
        // A count of 0 reads index 0 only (and the merge still runs).
        {"count 0", true, {0}},
        // Reads past index 3 would fail: the walk must stop there.
        {"count 2", false, {0, 3}},
    };
    // The loop variable must stay a reference: its distance from the start of the array is the
    // case index that picks the state directory.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        closeWriter();
        xrm::control::useStateDir(caseDir(dir_, static_cast<size_t>(&c - cases)));
        xrm::control::useHostText(oneIsnsTarget());
        writeDisabled(0, "iqn.2001-05.com.example:zero", "192.0.2.60");
        writeDisabled(3, "iqn.2001-05.com.example:three", "192.0.2.61");
        hbaEntry_t *port = discover();
        ASSERT_NE(port, nullptr);
        // The faults are set only after discovery, which loads the table itself and has to succeed
        // first. In the first case the failed count read does not become the load's result; the
        // load still returns 0.
        if (c.countFails) xrm::control::injectFault("XRGetDDBEntryNum", -1, XRMGT_FAILED, -1);
        // The last argument limits the fault to index 4. Entries 0 and 3 make up the count of 2,
        // so a walk that went one index further would hit the fault and no longer return 0.
        xrm::control::injectFault("XRGetDDBEntry", -1, XRMGT_FAILED, -1, 4);
        EXPECT_EQ(HBA_LoadDDBs(0, 'r'), 0u);
        xrm::control::clearFaults();

        std::vector<uint32_t> expected = c.expected;
        // Slot 1 is empty in both cases too, yet the merged target lands in slot 2: the merge
        // leaves the first two slots alone.
        expected.push_back(2);  // the iSNS target, in the first free slot
        // The merged slot was appended last, so {0, 3, 2} has to become {0, 2, 3} to match the
        // ascending list from filledSlots.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(filledSlots(*port), expected);
        EXPECT_EQ(nameIn(*port, 2), "iqn.2001-05.com.example:isns");
        EXPECT_EQ(nameIn(*port, 0), "iqn.2001-05.com.example:zero");
        // The port table is dropped so that the next pass discovers its port anew from its own
        // state directory.
        HBA_cleanHBATable();
    }
}

TEST_F(TargetLoadTest, RunningAndFlashEntriesAreLoadedWithTheirStatesAndCurrentIpRecords) {
    xrm::control::useHostText(R"({"adapters": [{"family": "7330"}]})");
    writeDisabled(2, "iqn.2001-05.com.example:two", "192.0.2.60");
    writeDisabled(7, "iqn.2001-05.com.example:seven", "192.0.2.61");
    hbaEntry_t *port = discover();
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(port->IFW->acbSupported, 1);
    // The flash mode runs last on purpose: the state check after the loop looks at the table which
    // that load leaves behind.
    for (const char mode : {'r', 'f'}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(HBA_LoadDDBs(0, mode), 0u);
        EXPECT_EQ(filledSlots(*port), (std::vector<uint32_t>{2, 7}));
        for (const uint32_t slot : {2u, 7u}) {
            DEVICEENTRYISCSI expected{};
            if (mode == 'r') {
                // The expected entry is read straight from the adapter through the call that
                // matches the mode, the running entry for 'r' and the initial one for 'f'. The
                // comparison covers the whole structure, so a field changed on the way into the
                // table shows up.
                ASSERT_EQ(XRGetDDBEntry(writer(), &expected, slot), XRMGT_NONE);
            } else {
                ASSERT_EQ(XRGetInitialDDBEntry(writer(), &expected, slot, 0), XRMGT_NONE);
            }
            const HBATgtEntry &entry = port->TgtTbl[slot];
            ASSERT_NE(entry.dev, nullptr);
            EXPECT_EQ(std::memcmp(entry.dev, &expected, sizeof expected), 0) << "slot " << slot;
            EXPECT_NE(entry.CurrentIPInfo, nullptr) << "every loaded slot has its record";
            EXPECT_EQ(entry.modified, 0u);
        }
    }
    // A flash entry holds no session.
    EXPECT_EQ(+port->TgtTbl[2].dev->DeviceState, XRM_DDB_STATE_NO_CONNECTION);

    // A failed current-IP query (other than "no current address") is the
    // entry's code; the slot is loaded all the same.
    xrm::control::injectFault("XRQueryDeviceCurrentIP", -1, XRMGT_FAILED, -1);
    EXPECT_EQ(HBA_LoadDDBs(0, 'r'), XRMGT_FAILED);
    EXPECT_EQ(filledSlots(*port), (std::vector<uint32_t>{2, 7}));
    // So is a failed read of the last entry; the slot stays empty.
    xrm::control::clearFaults();
    // Only index 7 fails here. Slot 2 is still filled, and slot 7, which the previous load had
    // filled, must come out empty rather than keep its old entry.
    xrm::control::injectFault("XRGetDDBEntry", -1, XRMGT_DEVICE_BUSY, -1, 7);
    EXPECT_EQ(HBA_LoadDDBs(0, 'r'), XRMGT_DEVICE_BUSY);
    EXPECT_EQ(filledSlots(*port), (std::vector<uint32_t>{2}));
    // No adapter has instance 3, so the load ends with a code of its own.
    EXPECT_EQ(HBA_LoadDDBs(3, 'r'), NARL_STATUS_CORE_ERR_NO_HBA);
}

TEST_F(TargetLoadTest, SwitchFourteenLeavesTheTableEmptyWith161) {
    xrm::control::useHostText(oneIsnsTarget());
    writeDisabled(2, "iqn.2001-05.com.example:two", "192.0.2.60");
    hbaEntry_t *port = discover();
    ASSERT_NE(port, nullptr);
    // The adapter's entry holds slot 2, so the iSNS target takes the next free one, 3.
    ASSERT_EQ(filledSlots(*port), (std::vector<uint32_t>{2, 3}));

    testsupport::TraceCapture capture(400);
    targetstest::setTextSwitch(14, "w");
    // The table was full before this call, so the checks below show that a suppressed load also
    // removes earlier entries, while the table's memory stays with the port.
    EXPECT_EQ(HBA_LoadDDBs(0, 'r'), NARL_STATUS_CORE_ERR_OPERATION_NOT_SUPPORTED);
    ASSERT_NE(port->TgtTbl, nullptr) << "the table is kept";
    EXPECT_TRUE(filledSlots(*port).empty());
    EXPECT_NE(capture.text().find("Feature not supported for this release.\n"), std::string::npos);
    // A text without this system's letter does not suppress.
    targetstest::setTextSwitch(14, "x");
    EXPECT_EQ(HBA_LoadDDBs(0, 'r'), 0u);
    // Both targets come back, so the suppression lasts only as long as the switch matches.
    EXPECT_EQ(filledSlots(*port), (std::vector<uint32_t>{2, 3}));
}

TEST_F(TargetLoadTest, TheRefreshAfterASaveReloadsTheTargets) {
    xrm::control::useHostText(R"({"adapters": [{"family": "7330"}]})");
    hbaEntry_t *port = discover();
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(filledSlots(*port).empty());
    writeDisabled(4, "iqn.2001-05.com.example:four", "192.0.2.60");
    // The entry was written after discovery, so the table can only learn of it through this
    // reload.
    ASSERT_EQ(HBA_RefreshByInst(0), 0u);
    EXPECT_EQ(filledSlots(*port), (std::vector<uint32_t>{4}));

    testsupport::TraceCapture capture(100);
    cfg_get_record()->traceConsole.value = 1;
    xrm::control::injectFault("XRGetDDBEntry", -1, XRMGT_DEVICE_BUSY, -1, 4);
    // The refresh does not pass on the load's busy code; it reports its own general status and
    // leaves the detail to the trace text.
    EXPECT_EQ(HBA_RefreshByInst(0), NARL_STATUS_INTERNAL_XRM_TEXT);
    EXPECT_NE(capture.text().find("Error Read Targets from HBA instance 0\n"), std::string::npos)
        << capture.text();
}

TEST_F(TargetLoadTest, MemoryFailuresEndTheLoadWith101AndTheProcessGoesOn) {
    xrm::control::useHostText(oneIsnsTarget());
    writeDisabled(2, "iqn.2001-05.com.example:two", "192.0.2.60");
    hbaEntry_t *port = discover();
    ASSERT_NE(port, nullptr);

    struct Case {
        const char *what;
        int allocationsBeforeFailure;
        uint32_t status;
        std::vector<uint32_t> filled;
    };
    // The counts follow the order of allocations in a load with exactly one adapter entry: table,
    // entry copy, current-IP record, then the iSNS buffer. With 2, the copy succeeds and its
    // record fails, and the slot must still end up empty. A second adapter entry would shift the
    // last count.
    const Case cases[] = {
        {"the table", 0, NARL_STATUS_CORE_ERR_MEMFAIL, {}},
        {"the entry copy", 1, NARL_STATUS_CORE_ERR_MEMFAIL, {}},
        {"the current-IP record", 2, NARL_STATUS_CORE_ERR_MEMFAIL, {}},
        // The iSNS list's buffer: the load itself succeeded.
        {"the iSNS buffer", 3, 0, {2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The slots are cleared while the table still exists, then the table is freed. The null
        // pointer makes the next load allocate a table again; a kept one would put each count off
        // by one. The check is needed because a failed table allocation can leave the pointer
        // null.
        if (port->TgtTbl != nullptr) {  // each load is a first one
            HBA_clearTgtTbl(port->TgtTbl);
            std::free(port->TgtTbl);
            port->TgtTbl = nullptr;
        }
        allocationsLeft = c.allocationsBeforeFailure;
        narl::test::hbaSetAllocator(failingCalloc);
        EXPECT_EQ(HBA_LoadDDBs(0, 'r'), c.status);
        // The normal allocator returns right after the load, so the failures hit nothing but the
        // call under test.
        narl::test::hbaSetAllocator(nullptr);
        EXPECT_EQ(filledSlots(*port), c.filled);
    }
    // The merge alone reports its buffer failure with 101.
    allocationsLeft = 0;
    testsupport::TraceCapture capture(100);
    cfg_get_record()->traceConsole.value = 1;
    narl::test::hbaSetAllocator(failingCalloc);
    // Called directly, the merge returns the failure that the load above hid behind its 0.
    EXPECT_EQ(HBA_loadisnsTgts(port, port->device, 0), NARL_STATUS_CORE_ERR_MEMFAIL);
    narl::test::hbaSetAllocator(nullptr);
    // The size is part of the expected text, so a change to the buffer's size has to be made here
    // as well.
    EXPECT_NE(capture.text().find("Unable to allocate memory for size 208896 in fn get_tokens_cnt\n"),
              std::string::npos) << capture.text();
}

class IsnsMergeTest : public PortTargetsTest {};

TEST_F(IsnsMergeTest, DuplicatesAreSkippedAndASecondPortalGetsAQualifierOfItsOwn) {
    const std::string known = "iqn.2001-05.com.example:known";
    const std::string fresh = "iqn.2001-05.com.example:fresh";
    xrm::control::useHostText(hostWithIsns({
        isnsRecord("192.0.2.60", known),     // the adapter's own entry: duplicate
        isnsRecord("192.0.2.61", known),     // second portal of it
        isnsRecord("192.0.2.70", fresh),     // new
        isnsRecord("192.0.2.70", fresh),     // the same again: duplicate
        isnsRecord("2001:db8::70", fresh),   // IPv6 portal of the new one
    }));
    writeDisabled(2, known, "192.0.2.60");
    hbaEntry_t *port = discover();
    ASSERT_NE(port, nullptr);

    struct Case {
        const char *what;
        bool ipv6Enabled;
        std::vector<uint32_t> filled;
    };
    // A record counts as a duplicate only when both name and address match. Of the five records,
    // the first and fourth drop out, leaving slots 3 and 4 for the IPv4 portals and slot 5 for the
    // IPv6 one, which is placed only while IPv6 is enabled.
    const Case cases[] = {
        {"IPv6 enabled", true, {2, 3, 4, 5}},
        {"IPv6 disabled", false, {2, 3, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The reference changes the port's firmware image in memory, so the next load sees the new
        // setting without another discovery. The second pass also shows that slot 5 of the first
        // pass does not survive the reload.
        uint16_t &options = port->IFW->IFW_image.DeviceInfo.IPv6Options;
        options = static_cast<uint16_t>(c.ipv6Enabled ? options | hbafw::IPV6O_ENABLE_IPV6
                                                      : options & ~hbafw::IPV6O_ENABLE_IPV6);
        ASSERT_EQ(HBA_LoadDDBs(0, 'r'), 0u);
        ASSERT_EQ(filledSlots(*port), c.filled);
        const HBATgtEntry *t = port->TgtTbl;
        EXPECT_EQ(+t[2].dev->DDBLink, XRM_DDB_LINK_NONE) << "the adapter's own entry";
        EXPECT_EQ(nameIn(*port, 3), known);
        EXPECT_EQ(t[3].dev->EntryInfo.IPAddr.IPAddress[3], 61);
        // Both slots carry the same target name, so the session identifiers must differ for the
        // initiator to hold a separate session to each portal.
        EXPECT_NE(isidQualifier(*t[3].dev), isidQualifier(*t[2].dev));
        EXPECT_EQ(nameIn(*port, 4), fresh);
        // The filled slots run without a gap from 2, so the last one is size + 1: four slots give
        // 3 to 5, three give 3 and 4. Slot 2 is left out because it is the adapter's own entry.
        for (uint32_t slot = 3; slot < c.filled.size() + 2; ++slot) {
            EXPECT_EQ(+t[slot].dev->DeviceState, HBA_DDB_STATE_NOT_SAVED);
            EXPECT_EQ(+t[slot].dev->DDBLink, HBA_DDB_LINK_DISCOVERED);
            EXPECT_STREQ(HBATGT_deviceStateText(t[slot].dev->DeviceState, t[slot].dev->DDBLink),
                         "Not Saved");
            EXPECT_EQ(t[slot].modified, 0u) << "nothing to write until bound";
        }
        if (c.ipv6Enabled) {
            // An IPv6 portal is marked twice, in the address type and in the entry's option bits,
            // and both must agree.
            EXPECT_EQ(+t[5].dev->EntryInfo.IPAddr.Type, XRMGT_IPV6_TYPE);
            EXPECT_NE(t[5].dev->Options & XRM_DDB_OPT_IPV6, 0);
            EXPECT_NE(isidQualifier(*t[5].dev), isidQualifier(*t[4].dev));
        }
    }
}

TEST_F(IsnsMergeTest, ANinthPortalOfOneNameIsRefusedWithTheLevelOneText) {
    const std::string name = "iqn.2001-05.com.example:many";
    std::vector<std::string> portals;
    // Nine portals of one name, one more than the eight qualifiers can tell apart.
    for (int i = 0; i < 9; ++i) {
        std::string address = "192.0.2.";
        address += std::to_string(50 + i);
        portals.push_back(isnsRecord(address, name));
    }
    std::vector<std::string> withOneAfter = portals;
    withOneAfter.push_back(isnsRecord("192.0.2.80", "iqn.2001-05.com.example:after"));
    struct Case {
        const char *what;
        std::vector<std::string> records;
        uint32_t status;
        std::vector<uint32_t> filled;
    };
    // The merge's status is that of the last record handled: a refusal at the end is returned, but
    // a target placed after it turns the result back into success. The refusal does not stop the
    // merge, so the later target still gets slot 10.
    const Case cases[] = {
        {"the refused portal last", portals, NARL_STATUS_CORE_ERR_NOSPACE,
         {2, 3, 4, 5, 6, 7, 8, 9}},
        {"a target placed after it", withOneAfter, NARL_STATUS_SUCCESS,
         {2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        xrm::control::useStateDir(caseDir(dir_, static_cast<size_t>(&c - cases)));
        xrm::control::useHostText(hostWithIsns(c.records));
        hbaEntry_t *port = discover();
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(filledSlots(*port), c.filled) << "discovery loads the table";

        // The capture starts after discovery, whose own load has already met the ninth portal. The
        // exact comparison below therefore expects the refusal once, from the direct call alone.
        testsupport::TraceCapture capture(1);
        cfg_get_record()->traceConsole.value = 1;
        // Without this, the portals placed by discovery would still be in the table and the
        // records would count as duplicates of them.
        HBA_clearTgtTbl(port->TgtTbl);
        EXPECT_EQ(HBA_loadisnsTgts(port, port->device, 0), c.status);
        EXPECT_EQ(filledSlots(*port), c.filled);
        // Level 1 has no level word of its own in the print.
        std::string refusal = "Unknown: There are too many iSNS discovered target portals for:\n";
        refusal += name;
        refusal += "\nNot all portals will be shown.\n";
        EXPECT_EQ(capture.text(), refusal);
        // One flag per qualifier; a three-bit value cannot index past the end. Eight slots without
        // a repeat mean that every value from 0 to 7 is in use.
        std::vector<bool> seen(8, false);
        // Slot 10 is left out since the target there has another name, and qualifiers need to
        // differ only within one name.
        for (uint32_t slot = 2; slot < 10; ++slot) {
            ASSERT_EQ(nameIn(*port, slot), name);
            const uint8_t qualifier = isidQualifier(*port->TgtTbl[slot].dev);
            EXPECT_FALSE(seen[qualifier]) << "qualifier " << +qualifier << " twice";
            seen[qualifier] = true;
        }
        HBA_cleanHBATable();
    }
}

TEST_F(IsnsMergeTest, APortWithoutIsnsMergesNothing) {
    xrm::control::useHostText(R"({"adapters": [{"family": "7300"}]})");
    hbaEntry_t *port = discover();
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(HBA_isiSNSSupported(port), 0);
    // The fault is a tripwire: if the merge tried to read the list on this port, its result would
    // no longer be 0.
    xrm::control::injectFault("XRGetAlliSNSDiscoveredTargets_V2", -1, XRMGT_FAILED, -1);
    EXPECT_EQ(HBA_loadisnsTgts(port, port->device, 0), 0u);
}

TEST_F(IsnsMergeTest, AFailedListReadIsReturnedAndTheTableKeepsTheAdaptersEntries) {
    xrm::control::useHostText(oneIsnsTarget());
    writeDisabled(2, "iqn.2001-05.com.example:two", "192.0.2.60");
    hbaEntry_t *port = discover();
    ASSERT_NE(port, nullptr);
    xrm::control::injectFault("XRGetAlliSNSDiscoveredTargets_V2", -1, XRMGT_DEVICE_NOT_READY, -1);
    // Discovery had already merged the iSNS target into slot 3. The reload empties that slot and
    // the failed list read cannot fill it again, so only the adapter's entry remains.
    EXPECT_EQ(HBA_LoadDDBs(0, 'r'), 0u) << "the merge's result is not the load's";
    EXPECT_EQ(filledSlots(*port), (std::vector<uint32_t>{2}));
    EXPECT_EQ(HBA_loadisnsTgts(port, port->device, 0), XRMGT_DEVICE_NOT_READY);
    // A default entry that cannot be read stops the merge with 99.
    xrm::control::clearFaults();
    // The earlier fault has to be cleared first, or the merge would end at the list read and never
    // reach the default entry it needs for a new target. Unlike the list read's code, this failure
    // is replaced by a general status.
    xrm::control::injectFault("XRGetDefaultDDBEntry", -1, XRMGT_FAILED, -1);
    EXPECT_EQ(HBA_loadisnsTgts(port, port->device, 0), NARL_STATUS_INTERNAL_XRM_TEXT);
    EXPECT_EQ(filledSlots(*port), (std::vector<uint32_t>{2}));
}

}  // namespace
