/*
 * Turns a listing into one attribute map per "Object" heading, with each attribute line going into
 * the newest map.
 */
#include "support/isnsadm_listing.h"

#include <sstream>

namespace testsupport {

std::vector<IsnsObject> parseIsnsListing(const std::string &listing) {
    std::vector<IsnsObject> objects;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Object ")) {
            objects.emplace_back();
            continue;
        }
        // "  0020  string      : iSCSI name = "iqn.2026-12.test:t1""
        const std::size_t colon = line.find(" : ");
        const std::size_t equals = line.find(" = ", colon == std::string::npos ? 0 : colon);
        // Skips lines before the first heading or lacking a separator. The line above gives key
        // "iSCSI name" and value "iqn.2026-12.test:t1"; a repeated name keeps its last value.
        if (objects.empty() || colon == std::string::npos || equals == std::string::npos) continue;
        std::string value = line.substr(equals + 3);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        objects.back()[line.substr(colon + 3, equals - colon - 3)] = value;
    }
    return objects;
}

}  // namespace testsupport
