// The distribution's name as the os-release files give it.
//
// Read for the OS display name of host_facts.cpp; tests point it at files
// of their own through os_test_hooks.h. Only src/os includes this header.
#ifndef NARL_OS_OS_RELEASE_H
#define NARL_OS_OS_RELEASE_H

#include <string>

namespace oss_internal {

// PRETTY_NAME, else NAME and VERSION_ID, from the first os-release file that
// exists ("/etc/os-release", then "/usr/lib/os-release"); empty when neither
// exists or the file names nothing.
std::string osReleaseName();

}  // namespace oss_internal

#endif  // NARL_OS_OS_RELEASE_H
