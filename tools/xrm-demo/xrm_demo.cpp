// xrm-demo: the software adapter's flash against its running state, over
// separate processes.
//
//   xrm-demo             the whole demonstration in a fresh state folder
//                        (XRM_STATE_DIR when set): change, show, reset, show
//   xrm-demo change      write a new IPv4 address into every port's image
//   xrm-demo reset       reset every adapter
//   xrm-demo show        print each port's active and pending address
//
// The demonstration exits with 0 when every port shows what it should.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "xrm/xrm.h"

namespace {

std::string ipText(const XRMGT_IP_ADDR &a) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a.IPAddress[0], a.IPAddress[1],
                  a.IPAddress[2], a.IPAddress[3]);
    return text;
}

// Gives true on success. On failure it prints the call, the instance, the code and the library's
// text for it, and leaves the way out to the caller: openAll exits the process with 2, the other
// callers return 2.
bool check(XRMGT_STATUS status, const char *call, uint32_t instance) {
    if (status == XRMGT_NONE) return true;
    std::fprintf(stderr, "xrm-demo: %s (instance %u): 0x%08X %s\n", call, instance, status,
                 XRGetErrorStringiSCSI(status));
    return false;
}

// Opens every instance the host has (they are numbered densely from 0).
std::vector<XRMGT_HANDLE> openAll() {
    XRMGT_INIT_PARAMS params{};
    XRMGT_STATUS status = XRIXRMAPIInit(&params);
    if (!check(status, "XRIXRMAPIInit", 0)) std::exit(2);
    std::vector<XRMGT_HANDLE> handles;
    // The position of a handle in the vector equals its instance number, since the numbers have no
    // gaps and the loop leaves at the first failure. The callers rely on this when they use their
    // index as the instance.
    for (uint32_t instance = 0; instance < XRM_MAX_INSTANCES; ++instance) {
        XRMGT_HANDLE handle = 0;
        status = XROpenDeviceiSCSI(instance, &handle);
        // Not found is the normal end of the list, so it is tested before check, which would
        // report it as an error.
        if (status == XRMGT_DEV_NOT_FOUND) break;
        if (!check(status, "XROpenDeviceiSCSI", instance)) std::exit(2);
        handles.push_back(handle);
    }
    return handles;
}

// Edits the flash image by read, modify and write: the whole image is fetched, one byte of it is
// changed and the whole image goes back, so the other settings stay as they were.
int change() {
    const std::vector<XRMGT_HANDLE> handles = openAll();
    for (uint32_t i = 0; i < handles.size(); ++i) {
        INITFW image{};
        if (!check(XRGetInitFW(handles[i], &image), "XRGetInitFW", i)) return 2;
        // With DHCP on, the address comes from the lease and not from the image, so a new address
        // here would prove nothing. The show function leaves such ports out of its verdict for the
        // same reason.
        if (image.DeviceInfo.TCPOptions & XRM_TCP_OPT_DHCP) {
            std::printf("instance %u: takes its address from DHCP, left as it is\n", i);
            continue;
        }
        const std::string before = ipText(image.IPAddr);
        image.IPAddr.IPAddress[3] = static_cast<uint8_t>(100 + i);
        if (!check(XRSetInitFW(handles[i], &image), "XRSetInitFW", i)) return 2;
        std::printf("instance %u: image address %s -> %s\n", i, before.c_str(),
                    ipText(image.IPAddr).c_str());
    }
    return 0;
}

// Walks the ports but resets adapters: ports that report the same serial number share one adapter,
// and the first of them stands for all.
int reset() {
    const std::vector<XRMGT_HANDLE> handles = openAll();
    std::vector<std::string> done;  // one reset per adapter (serial number)
    for (uint32_t i = 0; i < handles.size(); ++i) {
        char serial[XRM_FLASH_SERIAL_SIZE] = {};
        if (!check(XRGetFlashSerialNum_V2(handles[i], sizeof serial, serial),
                   "XRGetFlashSerialNum_V2", i)) {
            return 2;
        }
        bool seen = false;
        // With two ports on serial A and one on serial B, instance 0 resets A, instance 1 is
        // skipped and instance 2 resets B.
        for (const std::string &s : done) seen = seen || s == serial;
        if (seen) continue;
        const XRMGT_RESET_OPTIONS options{XRMGT_DEF_PORT_FUNCTION_RESET};
        if (!check(XRResetHBA(handles[i], &options), "XRResetHBA", i)) return 2;
        XRMGT_FW_STATE state{};
        if (!check(XRGetHbaFWStateProps(handles[i], &state), "XRGetHbaFWStateProps", i)) return 2;
        std::printf("adapter %s reset, state %u\n", serial, state.State);
        // Remembered after the reset and the state query have both succeeded; a failure of either
        // has already ended the run with 2.
        done.push_back(serial);
    }
    return 0;
}

// Prints each port's active and pending address; with expectations, checks
// that the active address is the new one exactly when resetDone.
int show(int expect) {
    const std::vector<XRMGT_HANDLE> handles = openAll();
    int wrong = 0;
    for (uint32_t i = 0; i < handles.size(); ++i) {
        HBAISCSIPORTAL portal{};
        INITFW image{};
        if (!check(XRGetHbaDevicePortalPropertyiSCSI(handles[i], 0, &portal),
                   "XRGetHbaDevicePortalPropertyiSCSI", i) ||
            !check(XRGetInitFW(handles[i], &image), "XRGetInitFW", i)) {
            return 2;
        }
        // The image read by XRGetInitFW gives the pending address and the portal gives the active
        // one. Both are tested for the last byte that the change command writes.
        const bool pendingNew = image.IPAddr.IPAddress[3] == 100 + i;
        const bool activeNew = portal.IPAddr.IPAddress[3] == 100 + i;
        std::printf("instance %u: active %-15s pending %-15s\n", i, ipText(portal.IPAddr).c_str(),
                    ipText(image.IPAddr).c_str());
        const bool dhcp = (image.DeviceInfo.TCPOptions & XRM_TCP_OPT_DHCP) != 0;
        // An expect of 0 wants pending new and active still old, 1 wants both new, and a negative
        // value checks nothing. On instance 1 with pending .101 and active .7, expect 0 passes and
        // expect 1 counts the port as wrong.
        if (expect >= 0 && !dhcp && (!pendingNew || activeNew != (expect == 1))) ++wrong;
    }
    return wrong == 0 ? 0 : 1;
}

// Gives the child's exit status, or 2 when it could not be started or waited for, or was ended by
// a signal.
int runChild(const char *self, const std::vector<std::string> &words) {
    // Buffered headings must go out first. When standard output is a pipe or a file, the child's
    // lines would otherwise appear ahead of the heading that announces them.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(self));
        for (const std::string &w : words) argv.push_back(const_cast<char *>(w.c_str()));
        argv.push_back(nullptr);
        // /proc/self/exe starts this same program again even when argv[0] is a bare name found
        // through the path. The words stay alive in the parent's vector copy until the new program
        // replaces this one.
        execv("/proc/self/exe", argv.data());
        // Reached when execv fails. _exit leaves at once, without running the exit handlers
        // inherited from the parent.
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 2;
    return WEXITSTATUS(status);
}

int demonstrate(const char *self) {
    std::string tempDir;
    // An unset and an empty variable are treated alike: both get a new temporary folder. A folder
    // the user named is used as it is and stays in place afterwards.
    if (const char *dir = std::getenv("XRM_STATE_DIR"); dir == nullptr || dir[0] == '\0') {
        char pattern[] = "/tmp/xrm-demo-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return 2;
        tempDir = pattern;
        // The child processes inherit the environment, and this is how all four steps work on the
        // same stored state.
        setenv("XRM_STATE_DIR", tempDir.c_str(), 1);
    }
    std::printf("State folder: %s\n\n1. Change every port's address (one process):\n",
                std::getenv("XRM_STATE_DIR"));
    // Each step runs when the one before gave 0, so the first failure becomes the result and the
    // later steps are skipped.
    int rc = runChild(self, {"change"});
    if (rc == 0) {
        std::printf("\n2. A new process, before any reset: old address active, new pending:\n");
        rc = runChild(self, {"show", "--expect-pending"});
    }
    if (rc == 0) {
        std::printf("\n3. Reset every adapter (another process):\n");
        rc = runChild(self, {"reset"});
    }
    if (rc == 0) {
        std::printf("\n4. A new process after the reset: the new address is active:\n");
        rc = runChild(self, {"show", "--expect-active"});
    }
    std::printf("\n%s\n", rc == 0 ? "As expected." : "NOT as expected.");
    // Only the folder made above is removed, on success and failure alike. An error while removing
    // it does not change the result.
    if (!tempDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(tempDir, ignored);
    }
    return rc;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string word = argc > 1 ? argv[1] : "";
    if (word.empty()) return demonstrate(argv[0]);
    if (word == "change") return change();
    if (word == "reset") return reset();
    if (word == "show") {
        const std::string option = argc > 2 ? argv[2] : "";
        // Any other second word, or none, gives -1, and show then prints the addresses without
        // judging them.
        return show(option == "--expect-active" ? 1 : option == "--expect-pending" ? 0 : -1);
    }
    std::fprintf(stderr, "usage: xrm-demo [change | reset | show]\n");
    return 2;
}
