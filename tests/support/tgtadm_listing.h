// Test support: reading tgtd's target listing (tgtadm --op show --mode
// target) into the sessions of each target.
//
// tgtd lists a session as an "I_T nexus" block: its number (the session
// id that tgtadm's connection commands take as --sid), the initiator's name
// and alias, and each connection with its id and the initiator's address.
// tgtd shows no ISID; the nexus number is what tells two sessions of one
// initiator apart.
#ifndef NARL_TESTS_SUPPORT_TGTADM_LISTING_H
#define NARL_TESTS_SUPPORT_TGTADM_LISTING_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct TargetConnection {
    int cid = 0;
    std::string initiatorAddress;  // where the initiator connected from
};

struct TargetSession {
    std::uint64_t nexus = 0;
    std::string initiatorName;
    std::string initiatorAlias;  // "none" when the initiator sent none
    std::vector<TargetConnection> connections;
};

struct ListedTarget {
    int tid = 0;
    std::string name;
    std::vector<TargetSession> sessions;
    std::vector<int> luns;                // LUN 0 is tgtd's own controller
    std::vector<std::string> accounts;    // "user" or "user (outgoing)"
    std::vector<std::string> acl;         // "ALL", initiator addresses or names
};

// Every target of the listing by target id.
std::map<int, ListedTarget> parseTargetListing(const std::string &listing);

}  // namespace testsupport

#endif  // NARL_TESTS_SUPPORT_TGTADM_LISTING_H
