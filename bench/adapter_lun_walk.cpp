// adapter_lun_walk: the LUN listing of every target a portal offers, through
// the software adapter's C interface, as a process of its own: what a host
// program does to list them, in the order it does it. The system side of
// iscsi_listing_bench, timed against the initiator library's own listing
// program on the same target server.
//
//   adapter_lun_walk <IPv4 address of the portal>
//
// On instance 0 of the host that XRM_HOST_FILE describes (XRM_STATE_DIR
// holds its state): a SendTargets discovery at port 3260 of the address
// (XRSetSendTarget), every target found logged in through an entry of its
// own (XRSetDDBEntry from the default entry, indices 2 and up, in state 3 as
// a host writes a new entry), then per
// target its discovered-node property, REPORT LUNS and, per LUN, INQUIRY and
// the capacity. One line per LUN on standard output:
//   <target name> lun <n> <vendor> <product> <revision> <megabytes> MB
// Exit status 0 when every call succeeded, 1 otherwise (the failing call on
// standard error).
#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "xrm/xrm.h"

namespace {

constexpr uint32_t kDiscoveryRecords = 300;
constexpr uint32_t kFirstEntry = 2;
constexpr uint32_t kReportLunsBytes = 16400;
constexpr uint32_t kInquiryBytes = 1280;
constexpr uint32_t kSenseBytes = 1280;

bool check(XRMGT_STATUS status, const char *call) {
    if (status == XRMGT_NONE) return true;
    std::fprintf(stderr, "adapter_lun_walk: %s: 0x%08X %s\n", call, status,
                 XRGetErrorStringiSCSI(status));
    return false;
}

std::string trimmed(const uint8_t *bytes, size_t length) {
    std::string text(reinterpret_cast<const char *>(bytes), length);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

// The LUNs of one logged-in entry, printed.
bool listLuns(XRMGT_HANDLE device, uint32_t index, const std::string &name) {
    DISCNODEISCSI node{};
    if (!check(XRGetDiscNodePropertyiSCSI(device, 0, index, 0, &node),
               "XRGetDiscNodePropertyiSCSI")) {
        DEVICEENTRYISCSI entry{};
        XRGetDDBEntry(device, &entry, index);
        std::fprintf(stderr, "adapter_lun_walk: entry %u of %s is in state %u\n", index,
                     name.c_str(), entry.DeviceState);
        return false;
    }
    TGTSCSIADDR address{};
    address.Bus = node.Bus;
    address.Target = node.Target;
    std::vector<uint8_t> report(kReportLunsBytes);
    std::vector<uint8_t> sense(kSenseBytes);
    if (!check(XRSendScsiReportLunsCmdiSCSI(device, &address, report.data(), kReportLunsBytes,
                                            sense.data(), kSenseBytes),
               "XRSendScsiReportLunsCmdiSCSI")) {
        return false;
    }
    const uint32_t listBytes = static_cast<uint32_t>(report[0]) << 24 |
                               static_cast<uint32_t>(report[1]) << 16 |
                               static_cast<uint32_t>(report[2]) << 8 | report[3];
    const uint32_t luns = std::min<uint32_t>(listBytes, kReportLunsBytes - 8) / 8;
    for (uint32_t i = 0; i < luns; ++i) {
        const uint8_t *lun = &report[8 + 8 * i];
        address.Lun = static_cast<uint16_t>(lun[0] * 256 + lun[1]);
        std::vector<uint8_t> inquiry(kInquiryBytes);
        if (!check(XRSendScsiInquiryCmdiSCSI(device, &address, inquiry.data(), kInquiryBytes,
                                             sense.data(), kSenseBytes),
                   "XRSendScsiInquiryCmdiSCSI")) {
            return false;
        }
        CAPACITYDATA capacity{};
        // A LUN without a medium (the target's controller) has no capacity.
        const bool sized = (inquiry[0] & 0x1F) == 0x00 &&
                           check(XRSendReadMBCapacity(device, &address, &capacity),
                                 "XRSendReadMBCapacity");
        if ((inquiry[0] & 0x1F) == 0x00 && !sized) return false;
        std::printf("%s lun %u %s %s %s %u MB\n", name.c_str(), address.Lun,
                    trimmed(&inquiry[8], 8).c_str(), trimmed(&inquiry[16], 16).c_str(),
                    trimmed(&inquiry[32], 4).c_str(), capacity.mbytes);
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    XRMGT_IP_ADDR portal{};
    if (argc != 2 || inet_pton(AF_INET, argv[1], portal.IPAddress) != 1) {
        std::fprintf(stderr, "usage: adapter_lun_walk <IPv4 address of the portal>\n");
        return 2;
    }
    portal.Type = XRMGT_IPV4_TYPE;
    XRMGT_INIT_PARAMS params{};
    XRMGT_HANDLE device = 0;
    if (!check(XRIXRMAPIInit(&params), "XRIXRMAPIInit") ||
        !check(XROpenDeviceiSCSI(0, &device), "XROpenDeviceiSCSI")) {
        return 1;
    }
    std::vector<DISCTARGETENTRY> found(kDiscoveryRecords);
    uint32_t count = kDiscoveryRecords;
    if (!check(XRSetSendTarget(device, &portal, 0, 0, found.data(), &count), "XRSetSendTarget")) {
        return 1;
    }
    bool ok = true;
    for (uint32_t i = 0; i < count && ok; ++i) {
        DEVICEENTRYISCSI entry{};
        ok = check(XRGetDefaultDDBEntry(device, &entry, 0), "XRGetDefaultDDBEntry");
        const std::string name(found[i].iSCSIName, strnlen(found[i].iSCSIName,
                                                           sizeof found[i].iSCSIName));
        entry.EntryInfo.IPAddr = found[i].IPAddr;
        std::memcpy(entry.EntryInfo.iSCSIName, found[i].iSCSIName, sizeof found[i].iSCSIName);
        entry.DeviceInfo.portNumber = found[i].PortNumber;
        entry.TargetPortalGroupID = found[i].TargetPortalGroupID;
        const uint32_t index = kFirstEntry + i;
        entry.TargetID = index;
        entry.DeviceState = XRM_DDB_STATE_NO_SESSION;  // a new entry, as a host writes it
        entry.DDBLink = XRM_DDB_LINK_NONE;
        ok = ok && check(XRSetDDBEntry(device, &entry, index), "XRSetDDBEntry") &&
             listLuns(device, index, name);
    }
    XRCloseDeviceiSCSI(device);
    return ok ? 0 : 1;
}
