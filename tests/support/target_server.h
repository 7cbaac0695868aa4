// Test support: a real iSCSI target server (tgtd) of the test's own.
//
// A TargetServer owns one tgtd, run in the foreground on a loopback
// address of its own (127.0.0.N:3260, loopback_slot.h) with its own control
// port N, in a private temporary folder that holds its log and the sparse
// files behind its LUNs. It keeps what it was told (targets, LUNs,
// accounts), so that restart() brings the same targets back on the same
// portal after stop() took the server away mid-test.
//
// The destructor deletes the targets and the system (tgtd refuses to stop
// while targets exist and ignores SIGTERM), kills the process group with
// SIGKILL, removes tgtd's control socket files and the folder, and frees the
// slot. A test process that dies takes its tgtd with it, and so does the
// thread that constructed the object when it ends (server_process.h).
//
// Every call that fails throws std::runtime_error with what was asked and
// what tgtadm or tgtd said.
#ifndef NARL_TESTS_SUPPORT_TARGET_SERVER_H
#define NARL_TESTS_SUPPORT_TARGET_SERVER_H

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/loopback_slot.h"
#include "support/server_process.h"
#include "support/tgtadm_listing.h"
#include "support/tool_command.h"

namespace testsupport {

// What INQUIRY reports for a LUN; an empty text keeps tgtd's default
// (vendor "IET", product "VIRTUAL-DISK", serial and SCSI id made from the
// target id and LUN). tgtd takes at most 8, 16 and 4 characters for
// vendor, product and revision. No text may hold ',' or '='.
struct LunIdentity {
    std::string vendor;
    std::string product;
    std::string revision;
    std::string serial;  // the unit serial number, VPD page 0x80
    std::string scsiId;  // the vendor-specific identifier of VPD page 0x83
};

struct LunSetup {
    int lun = 1;                  // 1 and up: LUN 0 is tgtd's controller
    std::uint64_t sizeBytes = 0;  // a multiple of the 512-byte block
    LunIdentity identity{};
};

class TargetServer {
public:
    static constexpr int kPort = 3260;
    static constexpr std::chrono::milliseconds kStartBound{15000};
    static constexpr std::chrono::milliseconds kToolBound{10000};

    // Why tgtd cannot run here (not installed, not root), or nothing.
    static std::optional<std::string> whyUnavailable();

    // Starts tgtd and waits until it answers on its control port and
    // listens on its portal.
    TargetServer();
    ~TargetServer();
    TargetServer(const TargetServer &) = delete;
    TargetServer &operator=(const TargetServer &) = delete;

    const std::string &address() const { return address_; }  // "127.0.0.N"
    int port() const { return kPort; }
    std::string portal() const;  // "127.0.0.N:3260"
    int slot() const { return slot_.number(); }
    int controlPort() const { return slot_.number(); }
    const std::filesystem::path &folder() const { return folder_; }
    // tgtd's control socket for controlPort(), and the lock file beside it.
    std::filesystem::path controlSocket() const;
    std::filesystem::path controlLock() const;
    // The running tgtd's pid, or -1 after stop().
    pid_t pid() const;
    bool running();
    // What tgtd printed (all its runs).
    std::string output() const;

    // A target of the given IQN with those LUNs, open to the listed
    // initiator names (to every initiator when the list is empty). Returns
    // its target id.
    int addTarget(const std::string &name, const std::vector<LunSetup> &luns,
                  const std::vector<std::string> &allowedInitiators = {});
    // Removes the target, closing its sessions.
    void removeTarget(int tid);
    // CHAP: an account the initiator must log in with (incoming), or the one
    // the target answers with for mutual CHAP (outgoing, one per target).
    // An account is created on first use; its secret cannot change.
    void addIncomingAccount(int tid, const std::string &user, const std::string &secret);
    void addOutgoingAccount(int tid, const std::string &user, const std::string &secret);

    // The sessions logged in to the target now.
    std::vector<TargetSession> sessions(int tid);
    // The whole listing of every target.
    std::map<int, ListedTarget> listing();
    // Closes every connection of one session (or of all), and waits until
    // tgtd no longer lists it.
    void closeSession(int tid, std::uint64_t nexus);
    void closeAllSessions(int tid);

    // Takes the server away at once (SIGKILL): connections drop, the portal
    // stops listening. The slot stays this object's.
    void stop();
    // Starts tgtd again on the same portal with the same targets, LUN files
    // and accounts.
    void restart();

    // tgtadm with this server's control port and the given words; throws
    // when it fails.
    std::string tgtadm(const std::vector<std::string> &words);

private:
    struct TargetRecord {
        std::string name;
        std::vector<LunSetup> luns;
        std::vector<std::string> allowedInitiators;
        std::vector<std::string> incomingUsers;
        std::string outgoingUser;
    };

    void start();
    void configureTarget(int tid, const TargetRecord &record);
    void ensureAccount(const std::string &user, const std::string &secret);
    void bindAccount(int tid, const std::string &user, bool outgoing);
    std::filesystem::path lunFile(int tid, int lun) const;
    ToolResult runTgtadm(const std::vector<std::string> &words) const;
    [[noreturn]] void fail(const std::string &what) const;
    void shutDown() noexcept;
    void removeControlFiles() const noexcept;

    LoopbackSlot slot_;  // first member: released last
    std::string address_;
    std::filesystem::path folder_;
    std::filesystem::path tgtd_;
    std::filesystem::path tgtadm_;
    std::unique_ptr<ServerProcess> process_;
    std::map<int, TargetRecord> targets_;
    std::map<std::string, std::string> accounts_;  // user -> secret
    int nextTid_ = 1;
};

}  // namespace testsupport

#endif  // NARL_TESTS_SUPPORT_TARGET_SERVER_H
