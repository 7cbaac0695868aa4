/*
 * Shares out the addresses 127.0.0.N among test processes, with an flock on one file per number as
 * the claim. acquire() walks the numbers in order and returns the first one it can lock and the
 * caller accepts; the returned object keeps the descriptor, and with it the lock, until it is
 * destroyed. Nothing here deletes the lock files, since only the lock on them counts.
 * makePrivateFolder() relies on the claim when it clears away older folders of the same number.
 */
#include "support/loopback_slot.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace testsupport {

namespace {

std::filesystem::path lockFileOf(int slot) {
    return LoopbackSlot::lockFolder() / (std::to_string(slot) + ".lock");
}

// The slot's lock file opened, or -1. Every user may take slots, so the
// files are left readable and writable by all.
int openLockFile(int slot) {
    const std::filesystem::path file = lockFileOf(slot);
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // The umask cuts the mode given to open: 022 would leave 0644 and shut other users out. The
    // call fails on a file of another user, and that is ignored.
    if (fd >= 0) fchmod(fd, 0666);
    return fd;
}

}  // namespace

std::filesystem::path LoopbackSlot::lockFolder() {
    // The folder is chosen once per process. If the choice throws, the next call tries again.
    static const std::filesystem::path folder = [] {
        for (const char *candidate : {"/run/narl-test-slots", "/tmp/narl-test-slots"}) {
            std::error_code ec;
            std::filesystem::create_directories(candidate, ec);
            chmod(candidate, 01777);
            // This check alone decides, so failures of the two calls above do not matter when
            // another user has already made the folder.
            if (access(candidate, W_OK | X_OK) == 0) return std::filesystem::path(candidate);
        }
        throw std::runtime_error("no writable folder for the test-server slot locks "
                                 "(/run/narl-test-slots, /tmp/narl-test-slots)");
    }();
    return folder;
}

std::filesystem::path LoopbackSlot::makePrivateFolder(const std::string &kind) const {
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    const std::string prefix = "narl-slot-" + std::to_string(number_) + "-";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(temporary, ec), end; !ec && it != end; it.increment(ec)) {
        // The prefix ends in a dash, so slot 2 does not match folders of slot 21. A second call on
        // the same slot also removes the folder the first one made, whatever its kind.
        if (it->path().filename().string().starts_with(prefix)) {
            std::error_code ignored;
            std::filesystem::remove_all(it->path(), ignored);
        }
    }
    std::string pattern = (temporary / (prefix + kind + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a private folder for a test server: " + pattern);
    }
    return pattern;
}

std::string LoopbackSlot::addressOf(int slot) { return "127.0.0." + std::to_string(slot); }

LoopbackSlot LoopbackSlot::acquire(const std::function<bool(int slot)> &usable) {
    for (int slot = kFirst; slot <= kLast; ++slot) {
        const int fd = openLockFile(slot);
        if (fd < 0) continue;
        // LOCK_NB moves on to the next slot where a plain lock would wait. Each open has its own
        // lock, so a slot held elsewhere in this process is refused too.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            continue;
        }
        // Owning the lock before asking usable() means that a refusal or an exception releases it
        // through the destructor.
        LoopbackSlot held(slot, fd);
        if (usable(slot)) return held;
    }
    throw std::runtime_error("no free loopback slot for a test server: 127.0.0." +
                             std::to_string(kFirst) + "-" + std::to_string(kLast) +
                             " are all held (locks in " + lockFolder().string() +
                             ") or in use; a server listening on every address, such as a system-wide "
                             "tgtd or isnsd, takes its port on all of them");
}

std::vector<pid_t> LoopbackSlot::holders(int slot) {
    struct stat file {};
    if (stat(lockFileOf(slot).c_str(), &file) != 0) return {};
    // "1: FLOCK  ADVISORY  WRITE 3795 fe:00:10952710 0 EOF"; waiters are
    // listed as "1: -> FLOCK ..." and hold nothing.
    char device[64];
    std::snprintf(device, sizeof device, "%02x:%02x:%lu", major(file.st_dev), minor(file.st_dev),
                  static_cast<unsigned long>(file.st_ino));
    std::vector<pid_t> found;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, where;
        pid_t pid = 0;
        // In a waiter's line "->" lands in kind and the pid field meets a word, so the read fails
        // and the line is passed over.
        if (fields >> number >> kind >> mode >> access >> pid >> where && kind == "FLOCK" && where == device) {
            found.push_back(pid);
        }
    }
    return found;
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
LoopbackSlot::LoopbackSlot(LoopbackSlot &&other) noexcept
    : number_(std::exchange(other.number_, 0)), fd_(std::exchange(other.fd_, -1)) {}

LoopbackSlot &LoopbackSlot::operator=(LoopbackSlot &&other) noexcept {
    if (this != &other) {
        // Gives up the slot held so far, which would otherwise stay locked until the process ends.
        if (fd_ >= 0) close(fd_);
        number_ = std::exchange(other.number_, 0);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

LoopbackSlot::~LoopbackSlot() {
    if (fd_ >= 0) close(fd_);
}

}  // namespace testsupport
