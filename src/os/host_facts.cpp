// Host facts, POSIX implementation.
//
// The names come from uname() and os-release, administrator rights mean an
// effective user id of 0, the user name comes from the password database.
// Two records live here: the start-up facts (computer name, host version)
// that OSSStartup gathers once, and the OS description that every
// OSSInitialize rebuilds.
#include "os/host_facts.h"

#include <sys/utsname.h>
#include <unistd.h>
#include <pwd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "os/os_hook_state.h"
#include "os/os_release.h"
#include "os/process_lock.h"

namespace {

constexpr const char *kUnknownComputer = "<unknown>";
constexpr const char *kUnknownVersion = "Unknown Version";
constexpr const char *kUnknownOs = "Unknown OS";

// Copies text into a buffer of size bytes, cut to fit and terminated.
void copyBounded(char *out, size_t size, const char *text) {
    // Without this return, size - 1 would wrap around below and the terminator would land outside
    // the buffer.
    if (size == 0) {
        return;
    }
    size_t length = std::strlen(text);
    if (length >= size) {
        length = size - 1;
    }
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// ---------------------------------------------------------------------------
// uname

bool readHostFacts(oss_test::HostFacts &facts) {
    // A replacement stands in for the whole record and uname() is not called. The facts are filled
    // in even when the replacement reports failure, so callers must go by the return value.
    if (std::optional<oss_test::HostFacts> replaced = oss_hooks::hostFacts()) {
        facts = *replaced;
        return !facts.unameFails;
    }
    struct utsname name {};
    if (uname(&name) != 0) {
        return false;
    }
    facts.unameFails = false;
    facts.nodeName = name.nodename;
    facts.sysName = name.sysname;
    facts.release = name.release;
    facts.version = name.version;
    facts.machine = name.machine;
    return true;
}

// "release (version)", cut to 127 characters.
void formatKernelVersion(const oss_test::HostFacts &facts, char *out, size_t size) {
    std::string text = facts.release + " (" + facts.version + ")";
    copyBounded(out, size, text.c_str());
}

void readComputerName(char *out, size_t size) {
    oss_test::HostFacts facts;
    if (readHostFacts(facts) && !facts.nodeName.empty()) {
        copyBounded(out, size, facts.nodeName.c_str());
    } else {
        copyBounded(out, size, kUnknownComputer);
    }
}

// ---------------------------------------------------------------------------
// Process-wide records

// The start-up facts.
struct OSSInfo_t {
    char computerName[OSS_COMPUTER_NAME_SIZE];
    char hostVersion[OSS_TEXT_SIZE];
};
// The initial texts let OSSGetHostInfo return readable placeholders even if OSSStartup has not
// run.
OSSInfo_t ossInfo = {"<unknown>", "Unknown Version"};

// This leaves the computer name empty rather than "<unknown>", so the caller has to fill it in
// afterwards.
void OSSInitRecord() {
    std::memset(&ossInfo, 0, sizeof(ossInfo));
    copyBounded(ossInfo.hostVersion, sizeof(ossInfo.hostVersion), kUnknownVersion);
}

// The OS description rebuilt by OSSInitialize.
struct OSDescription {
    char displayName[OSS_TEXT_SIZE];
    char versionText[OSS_TEXT_SIZE];
    char computerName[OSS_COMPUTER_NAME_SIZE];
};
OSDescription osDescription = {"Unknown OS", "Unknown Version", "<unknown>"};

}  // namespace

// ---------------------------------------------------------------------------
// Start-up and host description

int OSSStartup(uint32_t argc, char **argv, int *lockError) {
    (void)argc;
    (void)argv;
    // The reset must come first, since it would wipe the computer name read next. It also leaves
    // "Unknown Version" in place for the case where the host facts cannot be read.
    OSSInitRecord();
    readComputerName(ossInfo.computerName, sizeof(ossInfo.computerName));
    oss_test::HostFacts facts;
    if (readHostFacts(facts)) {
        formatKernelVersion(facts, ossInfo.hostVersion, sizeof(ossInfo.hostVersion));
    }
    // Only the lock's result decides the return value; unreadable host facts leave placeholders
    // and do not fail the start-up.
    return OSSInitCriticalSection(lockError) == -1 ? -1 : 0;
}

// A forced value counts only when it is 0 or 1. Otherwise the pointer size of this process
// decides, so a 32-bit build reports 0 even on a 64-bit kernel.
int OSSIs64BitSystem() {
    int forced = oss_hooks::forced64Bit();
    if (forced == 0 || forced == 1) {
        return forced;
    }
    return sizeof(void *) == 8 ? 1 : 0;
}

// Both text buffers must hold OSS_TEXT_SIZE bytes, as no size is passed. On failure it returns 0
// and leaves them untouched; in the description only systemRead is cleared, so the other fields
// mean nothing until systemRead is 1.
int OSSGetOSDisplayString(char *name, char *version, OSSHostDescription_t *description) {
    if (description != nullptr) {
        description->systemRead = 0;
    }
    oss_test::HostFacts facts;
    if (name == nullptr || version == nullptr || !readHostFacts(facts)) {
        return 0;
    }
    const uint32_t code = OSSArchitectureCode(facts.machine);

    std::string text = oss_internal::osReleaseName();
    if (text.empty()) {
        // Without an os-release name the text is built from uname, for example "Linux 5.10.0".
        text = facts.sysName + " " + facts.release;
    }

    const OSSSystemInfo_t system = OSSReadSystemInfo(code);
    const int is64Bit = OSSIs64BitSystem();
    bool unknownArchitecture = false;
    if (is64Bit) {
        // A machine code without a known suffix still gets " x64", and the flag tells the caller
        // that this was assumed. The 32-bit branch does not look at the code and leaves the flag
        // clear.
        const char *suffix = OSSArchitectureSuffix(code);
        if (suffix == nullptr) {
            unknownArchitecture = true;
            suffix = " x64";
        }
        text += suffix;
    } else {
        text += " x86";
    }

    copyBounded(name, OSS_TEXT_SIZE, text.c_str());
    formatKernelVersion(facts, version, OSS_TEXT_SIZE);
    if (description != nullptr) {
        description->systemRead = 1;
        description->system = system;
        description->is64Bit = is64Bit;
        description->unknownArchitecture = unknownArchitecture ? 1 : 0;
    }
    return 1;
}

int OSSInitialize(OSSHostDescription_t *description) {
    // The placeholders go in first because OSSGetOSDisplayString leaves its buffers alone on
    // failure; otherwise the texts of an earlier call would survive. The function returns 0 even
    // then, and the failure shows only as systemRead 0 in the description.
    copyBounded(osDescription.displayName, sizeof(osDescription.displayName), kUnknownOs);
    copyBounded(osDescription.versionText, sizeof(osDescription.versionText), kUnknownVersion);
    readComputerName(osDescription.computerName, sizeof(osDescription.computerName));
    OSSHostDescription_t learned{};
    OSSGetOSDisplayString(osDescription.displayName, osDescription.versionText, &learned);
    // OSSGetOSDisplayString does not set the description's own displayName, so it is copied here,
    // placeholder included.
    copyBounded(learned.displayName, sizeof(learned.displayName), osDescription.displayName);
    if (description != nullptr) {
        *description = learned;
    }
    return 0;
}

// The pointer leads into the static record, whose text the next OSSInitialize overwrites; copy it
// if it must last.
const char *OSSGetOSName() {
    return osDescription.displayName;
}

// Combines both records: the host name and version are those gathered by OSSStartup, while the
// host type is read afresh on each call. A null info returns 1 before anything is rebuilt.
int OSSGetHostInfo(OSSHostInfo_t *info, OSSHostDescription_t *description) {
    if (info == nullptr) {
        return 1;
    }
    // This has to precede OSSGetOSName below, which only returns what the last rebuild stored.
    OSSInitialize(description);
    copyBounded(info->hostName, sizeof(info->hostName), ossInfo.computerName);
    copyBounded(info->hostType, sizeof(info->hostType), OSSGetOSName());
    copyBounded(info->hostVersion, sizeof(info->hostVersion), ossInfo.hostVersion);
    return 0;
}

// ---------------------------------------------------------------------------
// User

int OSSCheckAdminMembership() {
    int forced = oss_hooks::forcedAdmin();
    if (forced == 0 || forced == 1) {
        return forced;
    }
    return geteuid() == 0 ? 1 : 0;
}

int OSSIsUserAdmin() {
    return OSSCheckAdminMembership() ? 1 : 0;
}

// On entry *size is the buffer's capacity; on success it becomes the length with the terminator. A
// buffer that is too small returns 1 with the needed size: "root" with capacity 4 sets *size to 5.
// Other failures leave *size unchanged.
int OSSGetUserName(char *buffer, uint32_t *size) {
    if (buffer == nullptr || size == nullptr || *size == 0) {
        return 1;
    }
    const uint32_t capacity = *size;
    buffer[0] = '\0';

    std::string name;
    const oss_hooks::UserNameOverride replaced = oss_hooks::userName();
    if (replaced.fails) {
        return 1;
    }
    if (replaced.name) {
        name = *replaced.name;
    } else {
        long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
        // sysconf may give no usable limit, so 1024 bytes serve as the starting size.
        std::vector<char> scratch(suggested > 0 ? static_cast<size_t>(suggested) : 1024);
        struct passwd entry {};
        struct passwd *result = nullptr;
        int rc;
        // ERANGE means the entry did not fit, so the buffer doubles and the lookup repeats. Growth
        // ends once the buffer reaches 1 MiB, and a lookup that still fails there is reported as
        // an error below.
        while ((rc = getpwuid_r(geteuid(), &entry, scratch.data(), scratch.size(), &result)) ==
                   ERANGE &&
               scratch.size() < (1u << 20)) {
            scratch.resize(scratch.size() * 2);
        }
        // A return code of 0 with a null result means that the user id has no entry, so both must
        // be checked.
        if (rc != 0 || result == nullptr || result->pw_name == nullptr) {
            return 1;
        }
        // pw_name points into scratch, which is freed at the end of this block, so the text is
        // copied out now.
        name = result->pw_name;
    }

    // The name becomes part of file names: refuse anything that could leave
    // the folder or hide the file.
    if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') {
        return 1;
    }
    // Equality is refused too, because the terminator needs one more byte.
    if (name.size() >= capacity) {
        *size = static_cast<uint32_t>(name.size() + 1);
        return 1;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<uint32_t>(name.size() + 1);
    return 0;
}
