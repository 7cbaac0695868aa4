// The system-information record: processors, architecture, page size and
// the application address range of the machine the library runs on.
//
// host_facts.cpp reads it while naming the system and hands it to the
// caller in its OSSHostDescription_t; this layer prints none of it (the
// trace of the host description is core/os_report_trace.h's).
#ifndef NARL_OS_SYSTEM_INFORMATION_H
#define NARL_OS_SYSTEM_INFORMATION_H

#include <cstdint>
#include <string>

// Architecture codes of the system-information record.
enum : uint32_t {
    OSS_ARCH_X86 = 0,
    OSS_ARCH_MIPS = 1,
    OSS_ARCH_ALPHA = 2,
    OSS_ARCH_PPC = 3,
    OSS_ARCH_ARM = 5,
    OSS_ARCH_IA64 = 6,
    OSS_ARCH_AMD64 = 9,
    OSS_ARCH_ARM64 = 12,
    OSS_ARCH_UNKNOWN = 0xFFFF,
};

struct OSSSystemInfo_t {
    uint32_t oemId;          // always 0 on this platform
    uint32_t processorCount;  // processors online (0 when unknown)
    uint32_t processorType;  // always 0 on this platform
    uint32_t architecture;   // an OSS_ARCH_ code
    uint32_t pageSize;       // bytes (0 when unknown)
    unsigned long minimumApplicationAddress;
    unsigned long maximumApplicationAddress;  // 0 for an architecture without a known range
    uint32_t activeProcessorMask;  // the first 32 processors this process may run on
};

// The architecture code of uname's machine text ("x86_64", "i686",
// "aarch64", ...); OSS_ARCH_UNKNOWN for any other.
uint32_t OSSArchitectureCode(const std::string &machine);

// The words a 64-bit OS display name ends in for an architecture code
// ("  x64", "  arm64", ...); nullptr for a code without them.
const char *OSSArchitectureSuffix(uint32_t code);

// Reads the record of the running machine for an architecture code.
OSSSystemInfo_t OSSReadSystemInfo(uint32_t architecture);

#endif  // NARL_OS_SYSTEM_INFORMATION_H
