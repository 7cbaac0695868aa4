/*
 * Turns the listing text into one record per target, using the indentation as its grammar: depth 0
 * opens a target, depth 4 names a section, and other lines are entries of that section. The
 * current target and section carry over from line to line. Session details go to the session or
 * connection added last, so the result depends on the order of the lines.
 */
#include "support/tgtadm_listing.h"

#include <sstream>
#include <string_view>

namespace testsupport {

namespace {

// A line of spaces only yields its full length, so the caller's substr() gives an empty text and
// the line is skipped.
std::size_t indentOf(std::string_view line) {
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string_view::npos ? line.size() : first;
}

// substr() stops at the end of the text, so a text shorter than the prefix compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The section of a target block that the lines at block depth belong to.
enum class Section { None, Nexus, Luns, Accounts, Acl };

}  // namespace

std::map<int, ListedTarget> parseTargetListing(const std::string &listing) {
    std::map<int, ListedTarget> targets;
    // Points into the map, whose elements stay in place when further targets are inserted.
    ListedTarget *target = nullptr;
    Section section = Section::None;
    std::istringstream lines(listing);
    for (std::string raw; std::getline(lines, raw);) {
        const std::string_view line(raw);
        const std::size_t indent = indentOf(line);
        const std::string_view text = line.substr(indent);
        if (text.empty()) continue;
        if (indent == 0) {
            // "Target 1: iqn.2026-12.test:t1"
            target = nullptr;
            // Reset before the line is checked: entries below an unrecognised heading must not
            // land in the previous target.
            section = Section::None;
            if (!startsWith(text, "Target ")) continue;
            // The first colon ends the id; the name has colons of its own. In "Target 1:
            // iqn.2026-12.test:t1" it is at 8, so the id is the one character at 7 and the name
            // starts at 10.
            const std::size_t colon = text.find(':');
            if (colon == std::string_view::npos) continue;
            const int tid = std::stoi(std::string(text.substr(7, colon - 7)));
            target = &targets[tid];
            target->tid = tid;
            target->name = std::string(text.substr(text.find_first_not_of(' ', colon + 1)));
            continue;
        }
        if (target == nullptr) continue;
        if (indent == 4) {
            // An unknown heading selects None, so its entries are dropped instead of joining the
            // section before.
            section = text == "I_T nexus information:" ? Section::Nexus
                      : text == "LUN information:"     ? Section::Luns
                      : text == "Account information:" ? Section::Accounts
                      : text == "ACL information:"     ? Section::Acl
                                                       : Section::None;
            continue;
        }
        switch (section) {
        case Section::Nexus:
            if (startsWith(text, "I_T nexus: ")) {
                target->sessions.push_back({});
                target->sessions.back().nexus = std::stoull(std::string(text.substr(11)));
            } else if (!target->sessions.empty() && startsWith(text, "Initiator: ")) {
                // "Initiator: iqn.2026-12.test:a alias: none"
                TargetSession &session = target->sessions.back();
                const std::string_view rest = text.substr(11);
                // In the example the name is the first 18 characters and the alias starts at 26.
                // Without an alias part, substr() up to npos takes the whole rest as the name.
                const std::size_t alias = rest.find(" alias: ");
                session.initiatorName = std::string(rest.substr(0, alias));
                if (alias != std::string_view::npos) session.initiatorAlias = std::string(rest.substr(alias + 8));
            } else if (!target->sessions.empty() && startsWith(text, "Connection: ")) {
                // The address stays empty until an "IP Address: " line follows.
                target->sessions.back().connections.push_back(
                    {std::stoi(std::string(text.substr(12))), {}});
            } else if (!target->sessions.empty() && !target->sessions.back().connections.empty() &&
                       startsWith(text, "IP Address: ")) {
                target->sessions.back().connections.back().initiatorAddress = std::string(text.substr(12));
            }
            break;
        case Section::Luns:
            // Other lines about a LUN are passed over; only its number is kept.
            if (startsWith(text, "LUN: ")) target->luns.push_back(std::stoi(std::string(text.substr(5))));
            break;
        case Section::Accounts:
            // The whole line is kept, so a suffix such as " (outgoing)" stays part of the entry.
            target->accounts.emplace_back(text);
            break;
        case Section::Acl:
            target->acl.emplace_back(text);
            break;
        case Section::None:
            break;
        }
    }
    return targets;
}

}  // namespace testsupport
