// Test support: waiting for a condition of a live server (ready, gone, a
// session listed) by checking it at a short interval, up to an overall
// bound, instead of sleeping for a guessed time.
#ifndef NARL_TESTS_SUPPORT_BOUNDED_POLL_H
#define NARL_TESTS_SUPPORT_BOUNDED_POLL_H

#include <chrono>
#include <thread>

namespace testsupport {

// True as soon as condition() holds; false when it still does not after
// bound (it is checked once more at the end).
template <typename Condition>
bool pollUntil(Condition &&condition, std::chrono::milliseconds bound,
               std::chrono::milliseconds interval = std::chrono::milliseconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(interval);
    }
    return condition();
}

}  // namespace testsupport

#endif  // NARL_TESTS_SUPPORT_BOUNDED_POLL_H
