// Test hooks of the OS layer. Only tests call these: each one replaces a
// host fact or a system chore with a value the test chooses, so that
// host-dependent behaviour and waits can be checked quickly and without
// touching the real machine. resetAll() puts every hook back to the real
// behaviour; a test fixture calls it in SetUp and TearDown.
//
// The values set here are kept by os_test_hooks.cpp; the pieces of the layer
// read them through os_hook_state.h.
#ifndef NARL_OS_OS_TEST_HOOKS_H
#define NARL_OS_OS_TEST_HOOKS_H

#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace oss_test {

// Host facts that normally come from uname(). With unameFails set, the
// layer behaves as when uname() fails.
struct HostFacts {
    bool unameFails = false;
    std::string nodeName;   // computer name
    std::string sysName;    // "Linux"
    std::string release;    // kernel release, e.g. "6.1.0-18-amd64"
    std::string version;    // kernel version, e.g. "#1 SMP PREEMPT_DYNAMIC ..."
    std::string machine;    // architecture, e.g. "x86_64"
};
void setHostFacts(const HostFacts &facts);
void clearHostFacts();

// The os-release files read for the OS display name (default
// "/etc/os-release", then "/usr/lib/os-release"). An empty text means "no
// such file".
void setOsReleasePaths(const std::string &primary, const std::string &fallback);
void resetOsReleasePaths();

// Forces the 64-bit answer of OSSIs64BitSystem: 1, 0, or -1 for the build's
// own answer.
void force64Bit(int answer);

// Forces the administrator answer of OSSIsUserAdmin and
// OSSCheckAdminMembership: 1, 0, or -1 for the real test (effective uid 0).
void forceAdmin(int answer);

// Replaces the password-database lookup of OSSGetUserName with a fixed name
// (still checked like a real one), or makes the lookup fail.
void setUserName(const std::string &name);
void failUserName();
void resetUserName();

// The sleeper behind OSSSleep and OSSSleepSeconds receives every wait in
// milliseconds. An empty function restores the real sleeper.
using Sleeper = std::function<void(uint64_t milliseconds)>;
void setSleeper(Sleeper sleeper);

// Installs a sleeper that records each request and returns at once, for the
// life of the object.
class SleepRecorder {
public:
    SleepRecorder();
    ~SleepRecorder();
    SleepRecorder(const SleepRecorder &) = delete;
    SleepRecorder &operator=(const SleepRecorder &) = delete;

    std::vector<uint64_t> requests() const;  // in milliseconds, in call order
    uint64_t totalMilliseconds() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<uint64_t> requests_;
};

// Fixes the time returned by OSSGetTime.
void setFixedTime(std::time_t now);
void clearFixedTime();

// Root of the install folder searched by OSSGetProgramFilePath (default:
// the build's NARL_PROGRAM_FILES_ROOT). An empty text restores the default.
void setProgramFilesRoot(const std::string &root);
// Forgets the once-per-process base-folder decision of OSSGetProgramFilePath.
void resetProgramFilePathDecision();

// Makes OSSInitCriticalSection fail (and so OSSStartup report the failure).
void failLockCreation(bool fail);

// Replaces the running program's executable path read by
// OSSGetExecutableDir (the program folder is its folder). An empty text
// restores the real path.
void setExecutablePath(const std::string &path);

// Every hook above back to the real behaviour, the program-file decision
// forgotten.
void resetAll();

}  // namespace oss_test

#endif  // NARL_OS_OS_TEST_HOOKS_H
