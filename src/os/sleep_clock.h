// Waits and the clock of the whole system.
//
// Every wait goes through one sleeper and every reading of the time through
// OSSGetTime, so tests (os_test_hooks.h) can record the waits instead of
// sleeping and fix the time.
#ifndef NARL_OS_SLEEP_CLOCK_H
#define NARL_OS_SLEEP_CLOCK_H

#include <cstdint>
#include <ctime>

// Waits (through the process-wide sleeper, which tests replace). Return 0.
int OSSSleep(uint32_t milliseconds);
int OSSSleepSeconds(uint32_t seconds);

// The current time; tests can fix it.
std::time_t OSSGetTime();

#endif  // NARL_OS_SLEEP_CLOCK_H
