// The process-wide lock: a mutex that lives as long as the process.
#include "os/process_lock.h"

#include <cerrno>
#include <mutex>

#include "os/os_hook_state.h"

namespace {

std::mutex &processLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

int OSSInitCriticalSection(int *errorNumber) {
    if (oss_hooks::lockCreationFails()) {
        if (errorNumber != nullptr) {
            *errorNumber = EAGAIN;
        }
        return -1;
    }
    (void)processLock();
    return 0;
}
