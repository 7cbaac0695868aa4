// What the live tests of the software adapter write and read through its C
// interface: a device-database entry naming a target of a TargetServer,
// a CHAP table entry, a running entry. One place, so that every live test
// writes the entries a host writes in the same way.
#ifndef NARL_TESTS_XRM_LIVE_LIVE_ENTRIES_H
#define NARL_TESTS_XRM_LIVE_LIVE_ENTRIES_H

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "support/target_server.h"
#include "xrm/xrm.h"

namespace xrmlive {

// A new entry as a host writes it (state 3, no link): the target's name at
// the server's portal with that ISID; a nameless entry (a send target) when
// target is empty.
inline DEVICEENTRYISCSI targetEntry(const testsupport::TargetServer &server,
                                    const std::string &target,
                                    const std::array<uint8_t, 6> &isid) {
    DEVICEENTRYISCSI e{};
    e.Options = XRM_DDB_OPT_TARGET;
    std::memcpy(e.InitiatorSessID, isid.data(), isid.size());
    EXPECT_EQ(inet_pton(AF_INET, server.address().c_str(), e.EntryInfo.IPAddr.IPAddress), 1);
    e.EntryInfo.IPAddr.Type = XRMGT_IPV4_TYPE;
    e.DeviceInfo.portNumber = static_cast<uint16_t>(server.port());
    std::strncpy(e.EntryInfo.iSCSIName, target.c_str(), sizeof e.EntryInfo.iSCSIName - 1);
    e.DDBLink = XRM_DDB_LINK_NONE;
    e.DeviceState = XRM_DDB_STATE_NO_SESSION;
    return e;
}

// Writes a CHAP table entry (XRM_CHAP_FLAG_ bits, name, secret bytes).
inline void setChapEntry(XRMGT_HANDLE handle, uint32_t slot, uint8_t flags,
                         const std::string &name, const std::string &secret) {
    CHAPENTRY e{};
    e.Flags = flags;
    e.ChapSecretLength = static_cast<uint8_t>(secret.size());
    std::memcpy(e.ChapSecret, secret.data(), secret.size());
    std::strncpy(e.ChapName, name.c_str(), sizeof e.ChapName - 1);
    ASSERT_EQ(XRSetCHAPTableEntry(handle, &e, slot), XRMGT_NONE);
}

// The running entry of an index.
inline DEVICEENTRYISCSI runningEntry(XRMGT_HANDLE handle, uint32_t index) {
    DEVICEENTRYISCSI e{};
    EXPECT_EQ(XRGetDDBEntry(handle, &e, index), XRMGT_NONE) << "index " << index;
    return e;
}

}  // namespace xrmlive

#endif  // NARL_TESTS_XRM_LIVE_LIVE_ENTRIES_H
