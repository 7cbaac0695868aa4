// OS services, POSIX implementation.
//
// Host facts come from uname() and os-release, administrator rights mean an
// effective user id of 0, the user name comes from the password database.
// Every wait goes through one sleeper and the clock through one function, so
// tests (os_test_hooks.h) can replace them.
#include "os/os_services.h"

#include <sched.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <pwd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/trace.h"
#include "os/chip_ids.h"
#include "os/os_test_hooks.h"
#include "os/version_text.h"

#ifndef NARL_PROGRAM_FILES_ROOT
// Used only when the build does not define its own root; the install folder is looked up below it,
// and a root set by a test takes precedence over both.
#define NARL_PROGRAM_FILES_ROOT "/opt"
#endif

namespace {

constexpr const char *kUnknownComputer = "<unknown>";
constexpr const char *kUnknownVersion = "Unknown Version";
constexpr const char *kUnknownOs = "Unknown OS";
constexpr const char *kInstallSubfolder = "omvent/lumacrestnarl";
// A file of this name must exist in the install folder before OSSGetProgramFilePath accepts that
// folder as its base.
constexpr const char *kInstallMarker = "tavex";

// Copies text into a buffer of size bytes, cut to fit and terminated.
void copyBounded(char *out, size_t size, const char *text) {
    // A size of 0 leaves no room even for the terminator, and size - 1 below would wrap around.
    if (size == 0) {
        return;
    }
    size_t length = std::strlen(text);
    // The cut counts bytes: a text of 130 bytes in a 128-byte buffer keeps its first 127 and ends
    // in NUL.
    if (length >= size) {
        length = size - 1;
    }
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// ---------------------------------------------------------------------------
// Hook state

struct HookState {
    // Guards the other members of this record. The hooks that are a single number or flag live in
    // the atomics below and need no lock.
    std::mutex mutex;
    // An empty optional means that the real system is asked; a set one replaces the whole uname
    // answer, including whether it fails.
    std::optional<oss_test::HostFacts> hostFacts;
    std::optional<std::string> osReleasePrimary;
    std::optional<std::string> osReleaseFallback;
    std::optional<std::string> userName;  // fixed name
    bool userNameFails = false;
    oss_test::Sleeper sleeper;
    std::string programFilesRoot;  // empty: the build's root
};

// The state is built on first use, so a hook set or read during static initialisation of another
// source file still finds a constructed mutex.
HookState &hooks() {
    static HookState state;
    return state;
}

// Only 0 and 1 force an answer; with -1, or another value, the real check counts.
std::atomic<int> forced64Bit{-1};
std::atomic<int> forcedAdmin{-1};
std::atomic<bool> fixedTimeSet{false};
std::atomic<std::time_t> fixedTime{0};
std::atomic<bool> lockCreationFails{false};

// ---------------------------------------------------------------------------
// Host facts

bool readHostFacts(oss_test::HostFacts &facts) {
    {
        // The lock is held only while the hook is copied, so the real uname call below runs
        // without it.
        std::lock_guard<std::mutex> guard(hooks().mutex);
        if (hooks().hostFacts) {
            facts = *hooks().hostFacts;
            // The facts are copied even when the test asks for a failure, so callers must go by
            // the return value and not by the contents of facts.
            return !facts.unameFails;
        }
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
    // Release "6.1.0" and version "#1 SMP" give "6.1.0 (#1 SMP)". When the text is too long for
    // the buffer, the closing bracket is the first thing lost.
    std::string text = facts.release + " (" + facts.version + ")";
    copyBounded(out, size, text.c_str());
}

// Always leaves a terminated, usable text: a failed read and an empty node name both end in the
// placeholder.
void readComputerName(char *out, size_t size) {
    oss_test::HostFacts facts;
    if (readHostFacts(facts) && !facts.nodeName.empty()) {
        copyBounded(out, size, facts.nodeName.c_str());
    } else {
        copyBounded(out, size, kUnknownComputer);
    }
}

// Architecture codes of the system-information record, with the words the
// display name ends in.
enum : uint32_t {
    ARCH_X86 = 0,
    ARCH_MIPS = 1,
    ARCH_ALPHA = 2,
    ARCH_PPC = 3,
    ARCH_ARM = 5,
    ARCH_IA64 = 6,
    ARCH_AMD64 = 9,
    ARCH_ARM64 = 12,
    // Stands for a machine text that architectureCode does not recognise; architectureSuffix has
    // no words for it and returns null.
    ARCH_UNKNOWN = 0xFFFF,
};

bool startsWith(const std::string &text, const char *prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Maps the machine text of uname to a code. The comparison is case-sensitive, and exact names are
// tested before prefixes where the two overlap.
uint32_t architectureCode(const std::string &machine) {
    if (machine == "x86_64" || machine == "amd64") {
        return ARCH_AMD64;
    }
    // Matches i386, i486, i586 and i686: four characters, a digit from 3 to 6 in second place,
    // then "86".
    if (machine.size() == 4 && machine[0] == 'i' && machine[1] >= '3' && machine[1] <= '6' &&
        machine.compare(2, 2, "86") == 0) {
        return ARCH_X86;
    }
    if (machine == "x86") {
        return ARCH_X86;
    }
    if (machine == "ia64") {
        return ARCH_IA64;
    }
    // Must come before the "arm" prefix test, which would otherwise take "arm64" for the 32-bit
    // code. A text such as "armv7l" passes here and is caught below.
    if (machine == "aarch64" || machine == "arm64") {
        return ARCH_ARM64;
    }
    if (startsWith(machine, "arm")) {
        return ARCH_ARM;
    }
    // The prefix also covers "ppc64le". A plain "ppc" does not match and ends as ARCH_UNKNOWN.
    if (startsWith(machine, "ppc64")) {
        return ARCH_PPC;
    }
    if (startsWith(machine, "mips")) {
        return ARCH_MIPS;
    }
    if (startsWith(machine, "alpha")) {
        return ARCH_ALPHA;
    }
    return ARCH_UNKNOWN;
}

// The words carry their own two leading spaces, so the caller appends them directly. Null tells
// the caller to choose a substitute.
const char *architectureSuffix(uint32_t code) {
    switch (code) {
    case ARCH_X86: return "  x86";
    case ARCH_MIPS: return "  mips";
    case ARCH_ALPHA: return "  alpha";
    case ARCH_PPC: return "  ppc64";
    case ARCH_ARM: return "  arm";
    case ARCH_IA64: return "  IA64";
    case ARCH_AMD64: return "  x64";
    case ARCH_ARM64: return "  arm64";
    default: return nullptr;
    }
}

// Fixed values per architecture, used for the trace only; 0 means that no limit is known for the
// code.
unsigned long highestUserAddress(uint32_t code) {
    switch (code) {
    case ARCH_AMD64: return 0x00007fffffffefffUL;
    case ARCH_ARM64: return 0x0000ffffffffffffUL;
    default: return 0;
    }
}

unsigned long lowestUserAddress() {
    // This default of 65536 stays when the kernel setting cannot be read or is 0.
    unsigned long value = 0x10000;
    std::ifstream in("/proc/sys/vm/mmap_min_addr");
    unsigned long read = 0;
    if (in >> read && read != 0) {
        value = read;
    }
    return value;
}

uint32_t activeProcessorMask() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Process id 0 means the caller itself, so the mask shows the processors this thread may run
    // on, not those that are installed.
    if (sched_getaffinity(0, sizeof(set), &set) != 0) {
        return 0;
    }
    uint32_t mask = 0;
    // The result has 32 bits, so processors from number 32 upwards are left out. With processors 0
    // and 2 allowed the mask is 1 + 4 = 5.
    for (int cpu = 0; cpu < 32; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            mask |= 1u << cpu;
        }
    }
    return mask;
}

void traceSystemInformation(uint32_t code) {
    // sysconf returns -1 when it cannot tell; the trace lines below then show 0 instead of a huge
    // unsigned number.
    long processors = sysconf(_SC_NPROCESSORS_ONLN);
    long pageSize = sysconf(_SC_PAGESIZE);
    APP_TRACE(900, "OEM ID: %u", 0u);
    APP_TRACE(900, "\n");
    APP_TRACE(900, "Number of processors: %u", processors > 0 ? static_cast<unsigned>(processors) : 0u);
    APP_TRACE(900, "\n");
    APP_TRACE(900, "Processor type: %u", 0u);
    APP_TRACE(900, "\n");
    APP_TRACE(900, "Processor Architecture: %u", static_cast<unsigned>(code));
    APP_TRACE(900, "\n");
    APP_TRACE(900, "Page size: %u", pageSize > 0 ? static_cast<unsigned>(pageSize) : 0u);
    APP_TRACE(900, "\n");
    APP_TRACE(900, "Minimum application address: %lx", lowestUserAddress());
    APP_TRACE(900, "\n");
    APP_TRACE(900, "Maximum application address: %lx", highestUserAddress(code));
    APP_TRACE(900, "\n");
    APP_TRACE(900, "Active processor mask: %u", static_cast<unsigned>(activeProcessorMask()));
    APP_TRACE(900, "\n");
}

// ---------------------------------------------------------------------------
// os-release

// The value part of an os-release assignment: quoted values lose their
// quotes (with backslash escapes inside double quotes), unquoted values are
// taken as they stand.
std::string osReleaseValue(const std::string &raw) {
    // An unquoted value is returned whole, including backslashes and inner quotes.
    if (raw.empty() || (raw[0] != '"' && raw[0] != '\'')) {
        return raw;
    }
    const char quote = raw[0];
    std::string value;
    for (size_t i = 1; i < raw.size(); ++i) {
        char c = raw[i];
        // The first unescaped closing quote ends the value and whatever follows it on the line is
        // dropped. Without a closing quote the value runs to the end of the line.
        if (c == quote) {
            break;
        }
        // A backslash is skipped and the character after it taken literally, so "A \"B\"" in
        // double quotes gives A "B". A backslash that ends the text has nothing to escape and is
        // kept.
        if (quote == '"' && c == '\\' && i + 1 < raw.size()) {
            c = raw[++i];
        }
        value.push_back(c);
    }
    return value;
}

// Reads PRETTY_NAME, else NAME and VERSION_ID, from one os-release file.
// False when the file cannot be opened.
bool readOsReleaseFile(const std::string &path, std::string &name) {
    if (path.empty()) {
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    std::string pretty, plainName, versionId, line;
    while (std::getline(in, line)) {
        // Trailing blanks and the carriage return of CRLF files go first, so they do not end up in
        // unquoted values.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.pop_back();
        }
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') {
            continue;
        }
        size_t equals = line.find('=', start);
        if (equals == std::string::npos) {
            continue;
        }
        // The key starts after leading blanks but is not trimmed before the equals sign, so "NAME
        // =x" matches none of the keys below.
        std::string key = line.substr(start, equals - start);
        std::string value = osReleaseValue(line.substr(equals + 1));
        // A key that occurs more than once keeps its last value.
        if (key == "PRETTY_NAME") {
            pretty = value;
        } else if (key == "NAME") {
            plainName = value;
        } else if (key == "VERSION_ID") {
            versionId = value;
        }
    }
    if (!pretty.empty()) {
        name = pretty;
    } else if (!plainName.empty()) {
        // NAME=Foo with VERSION_ID=12 gives "Foo 12"; without a version the result is just "Foo".
        name = versionId.empty() ? plainName : plainName + " " + versionId;
    } else {
        name.clear();
    }
    // True means that the file was opened, even if it named nothing and name is now empty.
    // osReleaseName then does not go on to the fallback file.
    return true;
}

// The distribution's name from the first os-release file that exists; empty
// when neither exists or the file names nothing.
std::string osReleaseName() {
    std::string primary = "/etc/os-release";
    std::string fallback = "/usr/lib/os-release";
    {
        // The paths are copied under the lock, and the files are read after it is released.
        std::lock_guard<std::mutex> guard(hooks().mutex);
        if (hooks().osReleasePrimary) {
            primary = *hooks().osReleasePrimary;
        }
        if (hooks().osReleaseFallback) {
            fallback = *hooks().osReleaseFallback;
        }
    }
    std::string name;
    if (readOsReleaseFile(primary, name) || readOsReleaseFile(fallback, name)) {
        return name;
    }
    return std::string();
}

// ---------------------------------------------------------------------------
// Process-wide state

// The start-up facts.
struct OSSInfo_t {
    char computerName[OSS_COMPUTER_NAME_SIZE];
    char hostVersion[OSS_TEXT_SIZE];
};
// The initial texts serve callers that ask for host information before OSSStartup has run.
OSSInfo_t ossInfo = {"<unknown>", "Unknown Version"};

// Clears the whole record, so it has to run before the start-up facts are filled in. The computer
// name is left empty here and is set by readComputerName right afterwards.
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
// Separate from ossInfo: this record is rewritten by each OSSInitialize, while ossInfo keeps what
// OSSStartup found.
OSDescription osDescription = {"Unknown OS", "Unknown Version", "<unknown>"};

// The process-wide lock. Nothing takes it; it exists for the life of the
// process.
std::mutex &processLock() {
    static std::mutex lock;
    return lock;
}

// Base-folder decision of OSSGetProgramFilePath.
enum ProgramFileMode : int { MODE_UNDECIDED = -1, MODE_FOLDER = 0, MODE_CURRENT = 1 };
// The mutex guards mode and baseFolder together, so a caller cannot see a decided mode with a
// folder that is not yet set. baseFolder ends in a slash once mode is decided.
struct ProgramFilePathCache {
    std::mutex mutex;
    int mode = MODE_UNDECIDED;
    std::string baseFolder;
};
ProgramFilePathCache &pathCache() {
    static ProgramFilePathCache cache;
    return cache;
}

std::string programFilesRoot() {
    // Takes the hook mutex while OSSGetProgramFilePath already holds the cache mutex. Code that
    // holds the hook mutex must therefore not take the cache mutex, or two threads could block
    // each other.
    std::lock_guard<std::mutex> guard(hooks().mutex);
    return hooks().programFilesRoot.empty() ? std::string(NARL_PROGRAM_FILES_ROOT)
                                            : hooks().programFilesRoot;
}

// Writes base + name into out, or fails with an empty out.
int joinInto(const std::string &base, const char *fileName, char *out, size_t outSize) {
    size_t nameLength = std::strlen(fileName);
    // Equality fails too, because the terminator needs a byte: "./" and "a.txt" make 7 characters
    // and need an outSize of at least 8.
    if (base.size() + nameLength >= outSize) {
        out[0] = '\0';
        return 1;
    }
    std::memcpy(out, base.data(), base.size());
    // The extra byte copies the terminator of fileName along with the name.
    std::memcpy(out + base.size(), fileName, nameLength + 1);
    return 0;
}

// Every wait of the system ends here: the test sleeper when one is set,
// else a real sleep.
void sleepMilliseconds(uint64_t milliseconds) {
    oss_test::Sleeper sleeper;
    {
        std::lock_guard<std::mutex> guard(hooks().mutex);
        // The sleeper is copied under the lock and called after it is released. A sleeper that
        // sets a hook itself would otherwise lock the same mutex twice, and a long wait would hold
        // up every other user of the hooks.
        sleeper = hooks().sleeper;
    }
    if (sleeper) {
        sleeper(milliseconds);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

// ---------------------------------------------------------------------------
// Version compare

// The four fields of a dotted version text (missing ones 0), each held to
// the range of int.
void parseVersion(const char *text, long fields[4]) {
    const OSSVersionFields_t version = OSSReadVersionText(text);
    // The callers' arrays hold four values, so OSS_VERSION_FIELD_COUNT must not exceed 4.
    for (int i = 0; i < OSS_VERSION_FIELD_COUNT; ++i) {
        const long value = version.field[i];
        // Where long is wider than int, a field of 3000000000 becomes 2147483647, which keeps it
        // comparable with the int reference numbers.
        fields[i] = value > INT_MAX ? INT_MAX : (value < INT_MIN ? INT_MIN : value);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up and host description

int OSSInitCriticalSection() {
    // The failure is simulated by a test hook and reported with the text of EAGAIN; otherwise the
    // call below makes sure the lock exists.
    if (lockCreationFails.load()) {
        OSSPrintLastError("OSSInitCriticalSection: Failed with (%s)", EAGAIN);
        return -1;
    }
    (void)processLock();
    return 0;
}

int OSSStartup(uint32_t argc, char **argv) {
    (void)argc;
    (void)argv;
    // Comes first because it wipes the record that the next steps fill.
    OSSInitRecord();
    readComputerName(ossInfo.computerName, sizeof(ossInfo.computerName));
    oss_test::HostFacts facts;
    // When the facts cannot be read, the version text set by OSSInitRecord stays in place.
    if (readHostFacts(facts)) {
        formatKernelVersion(facts, ossInfo.hostVersion, sizeof(ossInfo.hostVersion));
    }
    // A missing lock ends the process here with exit status 1, so a caller that gets control back
    // always sees 0.
    if (OSSInitCriticalSection() == -1) {
        std::fputs("*** UNABLE TO INITIALIZE...TERMINATING...\n\n", stderr);
        std::fflush(stderr);
        std::exit(1);
    }
    return 0;
}

int OSSIs64BitSystem() {
    int forced = forced64Bit.load();
    if (forced == 0 || forced == 1) {
        return forced;
    }
    // The real answer depends on the pointer size of this build, not on the kernel: a 32-bit
    // program on a 64-bit system gets 0.
    return sizeof(void *) == 8 ? 1 : 0;
}

int OSSGetOSDisplayString(char *name, char *version) {
    oss_test::HostFacts facts;
    // On this return neither buffer has been touched, which OSSInitialize relies on to keep its
    // placeholder texts.
    if (name == nullptr || version == nullptr || !readHostFacts(facts)) {
        return 0;
    }
    const uint32_t code = architectureCode(facts.machine);

    std::string text = osReleaseName();
    if (text.empty()) {
        // Without a distribution name the kernel speaks for the system, for example "Linux 6.1.0".
        text = facts.sysName + " " + facts.release;
    }

    traceSystemInformation(code);

    if (OSSIs64BitSystem()) {
        APP_TRACE(900, "Running on a 64bit OS.");
        const char *suffix = architectureSuffix(code);
        // An unrecognised machine in a 64-bit build is still named, with one space before x64
        // instead of the two used for a known architecture.
        if (suffix == nullptr) {
            APP_TRACE(900, "Unknown Processor Type (0x%x)...", static_cast<unsigned>(code));
            suffix = " x64";
        }
        text += suffix;
    } else {
        // The 32-bit branch ignores the architecture code, so an ARM machine is also given " x86"
        // here.
        text += " x86";
        APP_TRACE(900, "Running on a 32bit OS.");
    }

    // The architecture words stand at the end of the text, so a very long distribution name pushes
    // them out first.
    copyBounded(name, OSS_TEXT_SIZE, text.c_str());
    formatKernelVersion(facts, version, OSS_TEXT_SIZE);
    return 1;
}

int OSSInitialize() {
    // The placeholders are written first so that a failed read does not leave the result of an
    // earlier call behind.
    copyBounded(osDescription.displayName, sizeof(osDescription.displayName), kUnknownOs);
    copyBounded(osDescription.versionText, sizeof(osDescription.versionText), kUnknownVersion);
    readComputerName(osDescription.computerName, sizeof(osDescription.computerName));
    if (OSSGetOSDisplayString(osDescription.displayName, osDescription.versionText) != 1) {
        APP_TRACE(900, "OSSInitialize: The uname call failed.");
    }
    APP_TRACE(900, "The Host System Type:\"%s\"", osDescription.displayName);
    return 0;
}

const char *OSSGetOSName() {
    // The pointer leads into the shared record. The text changes with the next OSSInitialize, so a
    // caller that wants to keep it must copy it.
    return osDescription.displayName;
}

int OSSGetHostInfo(OSSHostInfo_t *info) {
    if (info == nullptr) {
        return 1;
    }
    // Refreshes only the OS description. The host name and version copied below still come from
    // ossInfo as OSSStartup left it.
    OSSInitialize();
    copyBounded(info->hostName, sizeof(info->hostName), ossInfo.computerName);
    copyBounded(info->hostType, sizeof(info->hostType), OSSGetOSName());
    copyBounded(info->hostVersion, sizeof(info->hostVersion), ossInfo.hostVersion);
    return 0;
}

// ---------------------------------------------------------------------------
// User

int OSSCheckAdminMembership() {
    int forced = forcedAdmin.load();
    if (forced == 0 || forced == 1) {
        return forced;
    }
    // The effective user id counts, so a program started with set-user-id root rights is treated
    // as administrator.
    return geteuid() == 0 ? 1 : 0;
}

int OSSIsUserAdmin() {
    return OSSCheckAdminMembership() ? 1 : 0;
}

int OSSGetUserName(char *buffer, uint32_t *size) {
    if (buffer == nullptr || size == nullptr || *size == 0) {
        return 1;
    }
    const uint32_t capacity = *size;
    // Emptied before the lookup, so each failure from here on leaves an empty text.
    buffer[0] = '\0';

    std::string name;
    bool found = false;
    {
        std::lock_guard<std::mutex> guard(hooks().mutex);
        // Tested before the fixed name, which is why setUserName also clears this flag.
        if (hooks().userNameFails) {
            return 1;
        }
        if (hooks().userName) {
            name = *hooks().userName;
            found = true;
        }
    }
    if (!found) {
        long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> scratch(suggested > 0 ? static_cast<size_t>(suggested) : 1024);
        struct passwd entry {};
        struct passwd *result = nullptr;
        int rc;
        // ERANGE means that the scratch buffer was too small, so it is doubled and the lookup
        // repeated. From 1024 bytes it grows to 1 MiB at most, after which the error stands.
        while ((rc = getpwuid_r(geteuid(), &entry, scratch.data(), scratch.size(), &result)) ==
                   ERANGE &&
               scratch.size() < (1u << 20)) {
            scratch.resize(scratch.size() * 2);
        }
        // A return code of 0 with a null result means that the user id has no entry, which counts
        // as a failure too.
        if (rc != 0 || result == nullptr || result->pw_name == nullptr) {
            return 1;
        }
        // pw_name points into scratch, so the name is copied before that buffer goes away.
        name = result->pw_name;
    }

    // The name becomes part of file names: refuse anything that could leave
    // the folder or hide the file.
    if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') {
        return 1;
    }
    // The terminator needs room as well: a name of 4 characters fails with a capacity of 4, and
    // *size then reports the 5 bytes needed.
    if (name.size() >= capacity) {
        *size = static_cast<uint32_t>(name.size() + 1);
        return 1;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<uint32_t>(name.size() + 1);
    return 0;
}

// ---------------------------------------------------------------------------
// Chores

int OSSSleep(uint32_t milliseconds) {
    sleepMilliseconds(milliseconds);
    return 0;
}

int OSSSleepSeconds(uint32_t seconds) {
    // Widened before multiplying; in 32 bits the product would overflow from 4294968 seconds
    // upwards.
    sleepMilliseconds(static_cast<uint64_t>(seconds) * 1000u);
    return 0;
}

// The format must hold exactly one %s, which receives the error text, since it is passed on to the
// trace as it is.
void OSSPrintLastError(const char *format, int errorNumber) {
    if (format == nullptr) {
        return;
    }
    char text[256];
    // GNU form: the result may point at a static text instead of text.
    const char *message = strerror_r(errorNumber, text, sizeof(text));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    APP_TRACE(50, format, message);
#pragma GCC diagnostic pop
}

void OSSPrintLastError(const char *format) {
    // Reads errno at the moment of the call, so it must be called before anything else can change
    // that value.
    OSSPrintLastError(format, errno);
}

int OSSClearScreen() {
    std::fflush(stdout);
    // The sequence, which moves the cursor home and erases the display, goes only to a terminal,
    // so redirected output does not receive control characters. Pending output is flushed first to
    // keep the order.
    if (isatty(fileno(stdout))) {
        std::fputs("\033[H\033[2J", stdout);
        std::fflush(stdout);
    }
    return 0;
}

int OSSStatFile(const char *path) {
    if (path == nullptr || path[0] == '\0') {
        return -1;
    }
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file passes, while a folder or a device
    // gives -1.
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
        return -1;
    }
    return 0;
}

int OSSGetProgramFilePath(const char *programFolder, const char *fileName, char *out,
                          size_t outSize) {
    if (out == nullptr || outSize == 0) {
        return 1;
    }
    out[0] = '\0';
    if (fileName == nullptr) {
        return 1;
    }

    ProgramFilePathCache &cache = pathCache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    // The first successful decision holds for the process: later calls use the stored base and
    // ignore their programFolder, until a test resets the decision.
    if (cache.mode == MODE_UNDECIDED) {
        const char *folder = programFolder != nullptr ? programFolder : "";
        // Null, an empty text and "." all mean that no folder was given, which leads to the
        // install folder or else the current one.
        if (folder[0] != '\0' && std::strcmp(folder, ".") != 0) {
            std::string base = std::string(folder) + "/";
            if (base.size() > OSS_BASE_FOLDER_MAX) {
                return 1;  // nothing decided: the folder cannot be kept
            }
            cache.baseFolder = base;
            cache.mode = MODE_FOLDER;
        } else {
            std::string install = programFilesRoot() + "/" + kInstallSubfolder + "/";
            // The install folder is taken only when its path fits the limit and the marker is a
            // regular file in it; otherwise the current folder becomes the base.
            if (install.size() <= OSS_BASE_FOLDER_MAX &&
                OSSStatFile((install + kInstallMarker).c_str()) == 0) {
                cache.baseFolder = install;
                cache.mode = MODE_FOLDER;
            } else {
                cache.baseFolder = "./";
                cache.mode = MODE_CURRENT;
            }
        }
    }
    return joinInto(cache.baseFolder, fileName, out, outSize);
}

std::time_t OSSGetTime() {
    // A fixed time stands still between calls until it is changed or cleared.
    if (fixedTimeSet.load()) {
        return fixedTime.load();
    }
    return std::time(nullptr);
}

// ---------------------------------------------------------------------------
// Firmware gates

int OSSIsFwVersionOlder(const char *version, int major, int minor, int sub, int build) {
    if (version == nullptr) {
        // A missing version counts as older than whatever it is compared with.
        return 1;
    }
    long fields[4];
    parseVersion(version, fields);
    const long reference[4] = {major, minor, sub, build};
    for (int i = 0; i < 4; ++i) {
        if (fields[i] != reference[i]) {
            return fields[i] < reference[i] ? 1 : 0;
        }
    }
    return 0;
}

int OSSIsFirstGenFwBelow1_1(const char *version, uint32_t chipId) {
    // Other chips are outside this rule and get 0 even when the version is null, so this test must
    // precede the null check.
    if (chipId != ossChipModel7300) {
        return 0;
    }
    if (version == nullptr) {
        return 1;
    }
    long fields[4];
    parseVersion(version, fields);
    // Only the first two fields count: 1.0.9 gives 1 and 1.1.0 gives 0.
    return (fields[0] < 1 || (fields[0] == 1 && fields[1] <= 0)) ? 1 : 0;
}

int OSSIsFwBelow2_1_2(const char *version) {
    return OSSIsFwVersionOlder(version, 2, 1, 2, 0);
}

int OSSBootcodeFwTooOld(int major, int minor, uint32_t chipId) {
    if (chipId == ossChipModel7300) {
        // For this chip 1.5 is too old and 1.6 is not; for the next one any major number from 1
        // upwards passes.
        return (major < 1 || (major == 1 && minor < 6)) ? 1 : 0;
    }
    if (chipId == ossChipModel7320) {
        return major < 1 ? 1 : 0;
    }
    return 0;
}

int OSSFwDeniesBootcodeUpdate(const char *version, uint32_t chipId) {
    if (chipId == ossChipModel7300) {
        return OSSIsFwVersionOlder(version, 1, 0, 0, 6);
    }
    if (chipId == ossChipModel7320) {
        return OSSIsFwVersionOlder(version, 1, 0, 0, 0);
    }
    // For the remaining chips the version plays no part: the family alone decides, and a chip
    // outside it is denied.
    return xrm::families::isIPv6GenerationModel(chipId) ? 0 : 1;
}

int OSSFwDeniesBootTgtEdit(const char *version, uint32_t chipId) {
    if (chipId == ossChipModel7300) {
        return OSSIsFwVersionOlder(version, 1, 0, 0, 9);
    }
    if (chipId == ossChipModel7320) {
        return OSSIsFwVersionOlder(version, 1, 0, 0, 0);
    }
    return xrm::families::isIPv6GenerationModel(chipId) ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Test hooks

namespace oss_test {

void setHostFacts(const HostFacts &facts) {
    std::lock_guard<std::mutex> guard(hooks().mutex);
    hooks().hostFacts = facts;
}

void clearHostFacts() {
    std::lock_guard<std::mutex> guard(hooks().mutex);
    hooks().hostFacts.reset();
}

void setOsReleasePaths(const std::string &primary, const std::string &fallback) {
    // Both paths change under one lock, so a reader cannot pair a new primary with an old
    // fallback.
    std::lock_guard<std::mutex> guard(hooks().mutex);
    hooks().osReleasePrimary = primary;
    hooks().osReleaseFallback = fallback;
}

void resetOsReleasePaths() {
    std::lock_guard<std::mutex> guard(hooks().mutex);
    hooks().osReleasePrimary.reset();
    hooks().osReleaseFallback.reset();
}

void force64Bit(int answer) {
    forced64Bit.store(answer);
}

void forceAdmin(int answer) {
    forcedAdmin.store(answer);
}

void setUserName(const std::string &name) {
    std::lock_guard<std::mutex> guard(hooks().mutex);
    hooks().userName = name;
    hooks().userNameFails = false;
}

void failUserName() {
    std::lock_guard<std::mutex> guard(hooks().mutex);
    // Dropping the fixed name and raising the flag keeps the two settings from being active
    // together.
    hooks().userName.reset();
    hooks().userNameFails = true;
}

void resetUserName() {
    std::lock_guard<std::mutex> guard(hooks().mutex);
    hooks().userName.reset();
    hooks().userNameFails = false;
}

void setSleeper(Sleeper sleeper) {
    std::lock_guard<std::mutex> guard(hooks().mutex);
    hooks().sleeper = std::move(sleeper);
}

SleepRecorder::SleepRecorder() {
    // The sleeper keeps a pointer to this recorder, so waits are noted and return at once. The
    // recorder's own mutex lets several threads wait at the same time.
    setSleeper([this](uint64_t milliseconds) {
        std::lock_guard<std::mutex> guard(mutex_);
        requests_.push_back(milliseconds);
    });
}

SleepRecorder::~SleepRecorder() {
    // Removes the pointer to this object from the hook so that later waits do not reach it. Real
    // sleeping returns, even if another sleeper has been set in the meantime.
    setSleeper(Sleeper());
}

std::vector<uint64_t> SleepRecorder::requests() const {
    // Returns a copy made under the lock, so the caller can go through it while other threads keep
    // adding waits.
    std::lock_guard<std::mutex> guard(mutex_);
    return requests_;
}

uint64_t SleepRecorder::totalMilliseconds() const {
    std::lock_guard<std::mutex> guard(mutex_);
    uint64_t total = 0;
    for (uint64_t request : requests_) {
        total += request;
    }
    return total;
}

void SleepRecorder::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    requests_.clear();
}

void setFixedTime(std::time_t now) {
    // The value is stored before the flag, so a thread that sees the flag set also finds the new
    // time.
    fixedTime.store(now);
    fixedTimeSet.store(true);
}

void clearFixedTime() {
    fixedTimeSet.store(false);
}

void setProgramFilesRoot(const std::string &root) {
    std::lock_guard<std::mutex> guard(hooks().mutex);
    // Has no effect on a base folder that is already decided; resetProgramFilePathDecision must
    // follow for the new root to be used.
    hooks().programFilesRoot = root;
}

void resetProgramFilePathDecision() {
    ProgramFilePathCache &cache = pathCache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    cache.mode = MODE_UNDECIDED;
    cache.baseFolder.clear();
}

void failLockCreation(bool fail) {
    lockCreationFails.store(fail);
}

void resetAll() {
    clearHostFacts();
    resetOsReleasePaths();
    force64Bit(-1);
    forceAdmin(-1);
    resetUserName();
    setSleeper(Sleeper());
    clearFixedTime();
    // The root is put back before the decision is forgotten, so a path asked for in between cannot
    // fix the test's root again.
    setProgramFilesRoot(std::string());
    resetProgramFilePathDecision();
    failLockCreation(false);
    setExecutablePath(std::string());
}

}  // namespace oss_test
