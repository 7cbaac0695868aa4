// Test support: reading isnsadm's object listings (isnsadm --list nodes,
// portals, entities) into objects of named attributes.
//
// isnsadm prints each object as "Object N:" followed by one line per
// attribute: tag, type, then "name = value", with string values in quotes.
#ifndef NARL_TESTS_SUPPORT_ISNSADM_LISTING_H
#define NARL_TESTS_SUPPORT_ISNSADM_LISTING_H

#include <map>
#include <string>
#include <vector>

namespace testsupport {

// One object: attribute name ("iSCSI name", "Portal IP address") -> value,
// quotes removed.
using IsnsObject = std::map<std::string, std::string>;

std::vector<IsnsObject> parseIsnsListing(const std::string &listing);

}  // namespace testsupport

#endif  // NARL_TESTS_SUPPORT_ISNSADM_LISTING_H
