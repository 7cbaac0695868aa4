// Test support: the -FLD switch (field output) turned on for the life of an
// object, whatever the option table holds, and the previous binding of the
// session's switches restored afterwards.
#ifndef NARL_TESTS_SUPPORT_FIELD_OUTPUT_H
#define NARL_TESTS_SUPPORT_FIELD_OUTPUT_H

#include "core/session_modes.h"

namespace testsupport {

class FieldOutput {
public:
    FieldOutput() : previous_(sessionModesBindSwitches({nullptr, nullptr, &value_})) {}
    ~FieldOutput() { sessionModesBindSwitches(previous_); }
    FieldOutput(const FieldOutput &) = delete;
    FieldOutput &operator=(const FieldOutput &) = delete;

private:
    void *value_ = const_cast<char *>("on");
    SessionSwitchSlots previous_;
};

}  // namespace testsupport

#endif  // NARL_TESTS_SUPPORT_FIELD_OUTPUT_H
