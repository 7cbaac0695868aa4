// Test support: a loopback address of a test server's own.
//
// Slot N stands for the address 127.0.0.N, N in 2..254 (127.0.0.1 is left to
// everything else on the machine). A slot is held through an flock on
// <lock folder>/N.lock for as long as the LoopbackSlot lives; the server
// started on it inherits the lock, so the slot stays taken until both the
// test and its server are gone, and a slot whose holders died is free again
// by itself. The lock folder is shared by every test process, build and
// developer run on the machine, so that no two live servers get one address.
#ifndef NARL_TESTS_SUPPORT_LOOPBACK_SLOT_H
#define NARL_TESTS_SUPPORT_LOOPBACK_SLOT_H

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

class LoopbackSlot {
public:
    static constexpr int kFirst = 2;
    static constexpr int kLast = 254;

    // Takes the first slot that no one holds and for which usable(N) holds
    // (the caller checks there that nothing outside the harness uses what
    // its server needs on 127.0.0.N). Throws std::runtime_error when there
    // is none.
    static LoopbackSlot acquire(const std::function<bool(int slot)> &usable);

    LoopbackSlot(LoopbackSlot &&other) noexcept;
    LoopbackSlot &operator=(LoopbackSlot &&other) noexcept;
    LoopbackSlot(const LoopbackSlot &) = delete;
    LoopbackSlot &operator=(const LoopbackSlot &) = delete;
    ~LoopbackSlot();

    int number() const { return number_; }
    std::string address() const { return addressOf(number_); }
    // The locked descriptor (close-on-exec), for a server to inherit.
    int lockDescriptor() const { return fd_; }

    // A new private folder for this slot's server, "narl-slot-N-<kind>-XXXXXX"
    // in the temporary folder. Folders of this slot left by a holder that was
    // killed are removed first: while the slot is held, no one else owns them.
    std::filesystem::path makePrivateFolder(const std::string &kind) const;

    static std::string addressOf(int slot);
    // /run/narl-test-slots, or /tmp/narl-test-slots where /run is not writable.
    static std::filesystem::path lockFolder();
    // The processes that took the flocks held on slot N's lock file now (a
    // lock inherited by a server still names the process that took it), from
    // /proc/locks.
    static std::vector<pid_t> holders(int slot);

private:
    LoopbackSlot(int number, int fd) : number_(number), fd_(fd) {}

    int number_ = 0;
    int fd_ = -1;
};

}  // namespace testsupport

#endif  // NARL_TESTS_SUPPORT_LOOPBACK_SLOT_H
