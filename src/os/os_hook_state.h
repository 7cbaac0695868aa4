// The test-hook values as the pieces of the OS layer read them.
//
// os_test_hooks.cpp owns every value a test sets through os_test_hooks.h;
// the pieces (host facts, sleeper and clock, program files, process lock)
// ask here whether a test replaced what they would otherwise ask the system.
// Only src/os includes this header.
#ifndef NARL_OS_OS_HOOK_STATE_H
#define NARL_OS_OS_HOOK_STATE_H

#include <ctime>
#include <optional>
#include <string>

#include "os/os_test_hooks.h"

namespace oss_hooks {

// The host facts put in place of uname(), if a test set them.
std::optional<oss_test::HostFacts> hostFacts();

// The os-release files to read in place of the system's, if a test set them.
std::optional<std::string> osReleasePrimary();
std::optional<std::string> osReleaseFallback();

// A forced answer, 1 or 0; -1 when the real answer counts.
int forced64Bit();
int forcedAdmin();

// The password-database lookup as a test replaced it.
struct UserNameOverride {
    bool fails = false;               // the lookup fails
    std::optional<std::string> name;  // a fixed name
};
UserNameOverride userName();

// The test sleeper; empty when waits really sleep.
oss_test::Sleeper sleeper();

// The fixed time, if a test set one.
std::optional<std::time_t> fixedTime();

// The install-folder root set by a test; empty for the build's root.
std::string programFilesRoot();

// True when the process-wide lock is to fail.
bool lockCreationFails();

// The executable path set by a test, if any.
std::optional<std::string> executablePath();

// Forgets the base-folder decision of OSSGetProgramFilePath (the decision
// itself lives in program_files.cpp, which defines this).
void forgetProgramFilePathDecision();

}  // namespace oss_hooks

#endif  // NARL_OS_OS_HOOK_STATE_H
