// Injected faults.
#include "fault_injection.h"

#include <cstring>

namespace xrm {

namespace {

// Decides whether a named call on an instance must fail, from two lists of rules whose counters
// run down as matching calls arrive. Rules added singly come before the description's. The
// comparison here heeds order: the same rules rearranged count as new and restart their counters.
bool sameRules(const std::vector<FaultRule> &a, const std::vector<FaultRule> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].call != b[i].call || a[i].instance != b[i].instance ||
            a[i].status != b[i].status || a[i].count != b[i].count || a[i].skip != b[i].skip) {
            return false;
        }
    }
    return true;
}

}  // namespace

void FaultTable::setDescriptionRules(const std::vector<FaultRule> &rules) {
    if (sameRules(rules, descriptionRules_)) return;
    descriptionRules_ = rules;
    fromDescription_.clear();
    for (const FaultRule &rule : rules) fromDescription_.push_back(activate(rule));
}

void FaultTable::add(const FaultRule &rule) { fromControl_.push_back(activate(rule)); }

void FaultTable::clear() {
    // Forgetting the remembered rules as well lets setDescriptionRules activate an identical list
    // again instead of returning early.
    descriptionRules_.clear();
    fromDescription_.clear();
    fromControl_.clear();
}

XRMGT_STATUS FaultTable::checkList(std::vector<Active> &list, const char *call, int instance) {
    for (Active &active : list) {
        const FaultRule &rule = active.rule;
        if (rule.call != "*" && rule.call != call) continue;
        if (rule.instance != -1 && rule.instance != instance) continue;
        if (active.countLeft == 0) continue;
        // Skips run out before the count: with skip 2 and count 1, two matching calls pass this
        // rule, the third fails and later ones pass.
        if (active.skipLeft > 0) {
            --active.skipLeft;
            continue;
        }
        if (active.countLeft > 0) --active.countLeft;
        return rule.status;
    }
    return XRMGT_NONE;
}

XRMGT_STATUS FaultTable::check(const char *call, int instance) {
    const XRMGT_STATUS status = checkList(fromControl_, call, instance);
    return status != XRMGT_NONE ? status : checkList(fromDescription_, call, instance);
}

}  // namespace xrm
