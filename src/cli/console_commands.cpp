/*
 * Runs two commands that answer 0 whatever happens: one calls into the semaphore layer, the other
 * repaints a single console line in a timed loop.
 */
#include "cli/console_commands.h"

#include "core/trace.h"
#include "hba/iutils.h"
#include "narl/narl.h"
#include "os/sleep_clock.h"

namespace {
constexpr int kRtestSteps = 20;
// 20 steps of 500 ms block the command for about 10 seconds.
constexpr uint32_t kRtestStepMilliseconds = 500;
}  // namespace

uint32_t cl_killsem() {
    APP_TRACE_ENTERING();
    iutils__kill_semafor();
    return NARL_STATUS_SUCCESS;
}

uint32_t cl_rtest() {
    APP_TRACE_ENTERING();
    APP_TRACE(TRACE_RESULT, "Starting test ...\n");
    for (int step = 0; step < kRtestSteps; ++step) {
        APP_TRACE(TRACE_RESULT, "Testing display: %d of %d\r", step, kRtestSteps);
        OSSSleep(kRtestStepMilliseconds);
    }
    // Blank out the test line before the closing text.
    APP_TRACE(TRACE_RESULT, "%63s\r", "");
    APP_TRACE(TRACE_RESULT, "Ended test.\n");
    return NARL_STATUS_SUCCESS;
}
