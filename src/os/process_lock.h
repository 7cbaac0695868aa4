// The process-wide lock created at start-up.
//
// Nothing takes the lock today; it exists for the life of the process so
// that start-up fails the same way on every platform when it cannot be made.
// Tests make its creation fail through os_test_hooks.h.
#ifndef NARL_OS_PROCESS_LOCK_H
#define NARL_OS_PROCESS_LOCK_H

// Creates the process-wide lock: 0, or -1 when it cannot be created (the
// system error number then goes to *errorNumber when one is given). Prints
// nothing: the caller reports the failure.
int OSSInitCriticalSection(int *errorNumber = nullptr);

#endif  // NARL_OS_PROCESS_LOCK_H
