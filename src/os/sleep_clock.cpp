// Waits and the clock: the test sleeper and fixed time when set, else a real
// sleep and the system time.
#include "os/sleep_clock.h"

#include <chrono>
#include <optional>
#include <thread>

#include "os/os_hook_state.h"

namespace {

// Every wait of the system ends here.
void sleepMilliseconds(uint64_t milliseconds) {
    oss_test::Sleeper sleeper = oss_hooks::sleeper();
    if (sleeper) {
        sleeper(milliseconds);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

}  // namespace

int OSSSleep(uint32_t milliseconds) {
    sleepMilliseconds(milliseconds);
    return 0;
}

int OSSSleepSeconds(uint32_t seconds) {
    sleepMilliseconds(static_cast<uint64_t>(seconds) * 1000u);
    return 0;
}

std::time_t OSSGetTime() {
    if (std::optional<std::time_t> fixed = oss_hooks::fixedTime()) {
        return *fixed;
    }
    return std::time(nullptr);
}
