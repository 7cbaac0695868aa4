// Test support: a real iSNS server (isnsd) of the test's own.
//
// An IsnsServer owns one isnsd, run in the foreground on a loopback
// address of its own (127.0.0.N:3205, loopback_slot.h) without security and
// with the default discovery domain on (every registered node is visible to
// every client), its database, pid file, control socket and log in a
// private temporary folder. Registrations and listings go through isnsadm
// over TCP, as a client on the network would talk to the server.
//
// The destructor kills the process group with SIGKILL and removes the
// folder; a test process that dies takes its isnsd with it, and so does
// the thread that constructed the object when it ends (server_process.h). Every call that fails throws std::runtime_error with
// what was asked and what isnsadm or isnsd said.
#ifndef NARL_TESTS_SUPPORT_ISNS_SERVER_H
#define NARL_TESTS_SUPPORT_ISNS_SERVER_H

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/isnsadm_listing.h"
#include "support/loopback_slot.h"
#include "support/server_process.h"
#include "support/tool_command.h"

namespace testsupport {

struct IsnsNode {
    std::string name;  // the iSCSI name
    std::string type;  // "Target", "Initiator"
};

// A target node with what a registration may say of it beyond its name.
struct IsnsTargetRegistration {
    std::string name;
    std::string alias;                  // none when empty
    std::vector<std::string> portals;   // "127.0.0.N:3260", "[::1]:3260"
    std::optional<int> portalGroupTag;  // one portal group per portal with this tag;
                                        // none: the server's default groups
};

struct IsnsPortal {
    std::string address;
    int port = 0;
};

class IsnsServer {
public:
    static constexpr int kPort = 3205;
    static constexpr std::chrono::milliseconds kStartBound{15000};
    static constexpr std::chrono::milliseconds kToolBound{10000};
    // The source name isnsadm registers and asks with.
    static constexpr const char *kAdminName = "iqn.2026-12.test.harness:isns-admin";

    // Why isnsd cannot run here (not installed, not root), or nothing.
    static std::optional<std::string> whyUnavailable();

    // Starts isnsd and waits until it listens and answers isnsadm.
    IsnsServer();
    ~IsnsServer();
    IsnsServer(const IsnsServer &) = delete;
    IsnsServer &operator=(const IsnsServer &) = delete;

    const std::string &address() const { return address_; }  // "127.0.0.N"
    int port() const { return kPort; }
    int slot() const { return slot_.number(); }
    const std::filesystem::path &folder() const { return folder_; }
    pid_t pid() const;  // -1 after stop()
    bool running();
    std::string output() const;

    // Registers an iSCSI target node in the network entity, with its portals
    // ("127.0.0.N:3260").
    void registerTarget(const std::string &entity, const std::string &name,
                        const std::vector<std::string> &portals);
    void registerTarget(const std::string &entity, const IsnsTargetRegistration &target);
    void registerInitiator(const std::string &entity, const std::string &name);
    // Removes the entity and everything registered in it.
    void deregisterEntity(const std::string &entity);

    std::vector<IsnsNode> nodes();
    std::vector<IsnsPortal> portals();
    std::vector<std::string> entities();

    // Takes the server away at once (SIGKILL).
    void stop();

    // isnsadm with this server's client configuration and the given words;
    // throws when it fails.
    std::string isnsadm(const std::vector<std::string> &words);

private:
    void start();
    std::vector<IsnsObject> list(const std::string &type);
    ToolResult runIsnsadm(const std::vector<std::string> &words) const;
    [[noreturn]] void fail(const std::string &what) const;
    void shutDown() noexcept;

    LoopbackSlot slot_;  // first member: released last
    std::string address_;
    std::filesystem::path folder_;
    std::filesystem::path isnsd_;
    std::filesystem::path isnsadm_;
    std::unique_ptr<ServerProcess> process_;
};

}  // namespace testsupport

#endif  // NARL_TESTS_SUPPORT_ISNS_SERVER_H
