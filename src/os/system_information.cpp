// The system-information record, Linux implementation: sysconf(), the
// kernel's lowest mapping address and the scheduler's affinity mask.
#include "os/system_information.h"

#include <sched.h>
#include <unistd.h>

#include <fstream>

namespace {

// Passing 0 as the search position lets rfind match only at index 0, so the rest of the text is
// not scanned.
bool startsWith(const std::string &text, const char *prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The top address is fixed for each architecture and not asked of the running kernel. A code
// without a case gives 0.
unsigned long highestUserAddress(uint32_t code) {
    switch (code) {
    case OSS_ARCH_AMD64: return 0x00007fffffffefffUL;
    case OSS_ARCH_ARM64: return 0x0000ffffffffffffUL;
    default: return 0;
    }
}

unsigned long lowestUserAddress() {
    // This default stands when the file cannot be opened, does not begin with a number or holds 0.
    unsigned long value = 0x10000;
    std::ifstream in("/proc/sys/vm/mmap_min_addr");
    unsigned long read = 0;
    if (in >> read && read != 0) {
        value = read;
    }
    return value;
}

// Only processors 0 to 31 fit: a process allowed on 0, 2 and 40 gets 0x5. A failed query gives 0.
uint32_t activeProcessorMask() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) {
        return 0;
    }
    uint32_t mask = 0;
    for (int cpu = 0; cpu < 32; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            mask |= 1u << cpu;
        }
    }
    return mask;
}

}  // namespace

uint32_t OSSArchitectureCode(const std::string &machine) {
    if (machine == "x86_64" || machine == "amd64") {
        return OSS_ARCH_AMD64;
    }
    // Accepts i386 to i686: four characters, a digit from 3 to 6 in second place, then "86".
    if (machine.size() == 4 && machine[0] == 'i' && machine[1] >= '3' && machine[1] <= '6' &&
        machine.compare(2, 2, "86") == 0) {
        return OSS_ARCH_X86;
    }
    if (machine == "x86") {
        return OSS_ARCH_X86;
    }
    if (machine == "ia64") {
        return OSS_ARCH_IA64;
    }
    if (machine == "aarch64" || machine == "arm64") {
        return OSS_ARCH_ARM64;
    }
    // This prefix test has to follow the exact match on "arm64", which it would otherwise claim as
    // 32-bit. "armv7l" ends here.
    if (startsWith(machine, "arm")) {
        return OSS_ARCH_ARM;
    }
    // The prefix also takes "ppc64le", while plain "ppc" falls through to unknown.
    if (startsWith(machine, "ppc64")) {
        return OSS_ARCH_PPC;
    }
    if (startsWith(machine, "mips")) {
        return OSS_ARCH_MIPS;
    }
    if (startsWith(machine, "alpha")) {
        return OSS_ARCH_ALPHA;
    }
    return OSS_ARCH_UNKNOWN;
}

const char *OSSArchitectureSuffix(uint32_t code) {
    switch (code) {
    case OSS_ARCH_X86: return "  x86";
    case OSS_ARCH_MIPS: return "  mips";
    case OSS_ARCH_ALPHA: return "  alpha";
    case OSS_ARCH_PPC: return "  ppc64";
    case OSS_ARCH_ARM: return "  arm";
    case OSS_ARCH_IA64: return "  IA64";
    case OSS_ARCH_AMD64: return "  x64";
    case OSS_ARCH_ARM64: return "  arm64";
    default: return nullptr;
    }
}

OSSSystemInfo_t OSSReadSystemInfo(uint32_t architecture) {
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    const long pageSize = sysconf(_SC_PAGESIZE);
    OSSSystemInfo_t info{};
    info.oemId = 0;
    // sysconf returns -1 on failure, which the cast would turn into a huge count, so anything not
    // positive becomes 0.
    info.processorCount = processors > 0 ? static_cast<uint32_t>(processors) : 0u;
    info.processorType = 0;
    info.architecture = architecture;
    info.pageSize = pageSize > 0 ? static_cast<uint32_t>(pageSize) : 0u;
    info.minimumApplicationAddress = lowestUserAddress();
    info.maximumApplicationAddress = highestUserAddress(architecture);
    info.activeProcessorMask = activeProcessorMask();
    return info;
}
