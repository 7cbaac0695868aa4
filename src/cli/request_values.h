// What the command handlers share about one command-line request.
//
// A params function stores the request's words as values of parameter rows
// (CHAP, target, iSNS) for its exec function. Those values must live exactly
// as long as the request: a refused request leaves none behind, and the exec
// releases what is left whatever way it ends, so that nothing is carried into
// a later request or onto another port. The two guards below do that for the
// tables their Release function empties.
#ifndef NARL_CLI_REQUEST_VALUES_H
#define NARL_CLI_REQUEST_VALUES_H

#include <cstdint>

#include "core/trace.h"
#include "narl/narl.h"

// Around a params function: releases the tables first, and again at its end
// unless result() was given 0.
template <void (*Release)()>
class RequestValuesOnRefusal {
public:
    RequestValuesOnRefusal() { Release(); }
    ~RequestValuesOnRefusal() {
        if (status_ != NARL_STATUS_SUCCESS) Release();
    }
    RequestValuesOnRefusal(const RequestValuesOnRefusal &) = delete;
    RequestValuesOnRefusal &operator=(const RequestValuesOnRefusal &) = delete;
    // Notes the params function's result and passes it on.
    uint32_t result(uint32_t status) {
        status_ = status;
        return status;
    }

private:
    uint32_t status_ = NARL_STATUS_INTERNAL_FAILED;
};

// Around an exec function: releases the tables at its end.
template <void (*Release)()>
class RequestValuesReleased {
public:
    RequestValuesReleased() = default;
    ~RequestValuesReleased() { Release(); }
    RequestValuesReleased(const RequestValuesReleased &) = delete;
    RequestValuesReleased &operator=(const RequestValuesReleased &) = delete;
};

// A command for every port found no port: its text, and 172.
inline uint32_t cl_reportNoHbas() {
    APP_TRACE(TRACE_RESULT, "No HBAs Detected in system\n\n");
    return NARL_STATUS_CORE_ERR_NO_HBAS;
}

#endif  // NARL_CLI_REQUEST_VALUES_H
