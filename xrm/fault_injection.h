// Injected faults: a call made to fail for an instance with a chosen status,
// for a count of calls. Rules come from the host description's "faults"
// section and from the control interface of the tests; counts are per
// process.
#ifndef XRM_FAULT_INJECTION_H
#define XRM_FAULT_INJECTION_H

#include <vector>

#include "host_description.h"

namespace xrm {

class FaultTable {
public:
    // Replaces the description's rules (their counts start again) unless
    // they are the rules already in force.
    void setDescriptionRules(const std::vector<FaultRule> &rules);
    void add(const FaultRule &rule);
    void clear();
    // The status the call must fail with now, or XRMGT_NONE.
    XRMGT_STATUS check(const char *call, int instance);

private:
    struct Active {
        FaultRule rule;
        int skipLeft;
        int countLeft;  // -1: every call
    };
    static Active activate(const FaultRule &rule) { return {rule, rule.skip, rule.count}; }
    XRMGT_STATUS checkList(std::vector<Active> &list, const char *call, int instance);

    std::vector<FaultRule> descriptionRules_;
    std::vector<Active> fromDescription_;
    std::vector<Active> fromControl_;
};

}  // namespace xrm

#endif  // XRM_FAULT_INJECTION_H
