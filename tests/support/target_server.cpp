/*
 * Runs a tgtd of the test's own on a loopback slot and sets it up through tgtadm. What tgtd has
 * accepted is kept in accounts_ and targets_, and start() replays both into each new process, so
 * restart() brings back the same targets under the same numbers. Requests that must succeed go
 * through tgtadm(), which throws with tgtd's log attached; the readiness poll and shutDown() use
 * runTgtadm() and deal with a failure themselves. The slot is held while the object lives, which
 * keeps other harness servers off the portal, the control port and the files.
 */
#include "support/target_server.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <system_error>

#include "support/bounded_poll.h"
#include "support/listening_sockets.h"

namespace testsupport {

namespace {

// tgtd's control socket and the lock file that keeps a second tgtd off
// the same control port; their folder is built into tgtd.
std::filesystem::path controlSocketOf(int controlPort) {
    // Control port 5 gives /var/run/tgtd/socket.5, and its lock file is socket.5.lock beside it.
    return "/var/run/tgtd/socket." + std::to_string(controlPort);
}
std::filesystem::path controlLockOf(int controlPort) {
    return controlSocketOf(controlPort).string() + ".lock";
}

// The process holding tgtd's control lock (a POSIX record lock on its
// first byte), or nothing.
std::optional<pid_t> controlLockHolder(int controlPort) {
    // Reading is enough for asking about a lock. A lock file that is not there means no holder.
    const int fd = open(controlLockOf(controlPort).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct flock query {};
    // A write lock conflicts with read and write locks alike, so a holder of either kind is
    // reported. F_GETLK only asks and takes nothing.
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    query.l_start = 0;
    query.l_len = 1;
    const bool asked = fcntl(fd, F_GETLK, &query) == 0;
    close(fd);
    // The kernel overwrites query: l_type becomes F_UNLCK when nothing stands in the way,
    // otherwise l_pid names the process that does.
    if (!asked || query.l_type == F_UNLCK) return std::nullopt;
    return query.l_pid;
}

// Nothing outside the harness uses the slot's portal or control port.
bool slotIsUsable(int slot) {
    return portIsFree(LoopbackSlot::addressOf(slot), TargetServer::kPort) && !controlLockHolder(slot);
}

// tgtadm's --params text takes comma-separated name=value pairs.
void checkParamText(const std::string &what, const std::string &text) {
    // A vendor "A,B" would otherwise give "vendor_id=A,B", where B reads as the start of another
    // pair.
    if (text.find_first_of(",=") != std::string::npos) {
        throw std::invalid_argument("a LUN's " + what + " may not hold ',' or '=': " + text);
    }
}

std::filesystem::path requireProgram(const std::string &name) {
    if (std::optional<std::filesystem::path> path = findProgram(name)) return *path;
    throw std::runtime_error(name + " is not installed (Debian package tgt; scripts/setup.sh installs it)");
}

}  // namespace

// Gives the reason as text where the constructor would throw, so a test can ask before it creates
// a server. Nothing means that both programs were found and the user is root.
std::optional<std::string> TargetServer::whyUnavailable() {
    for (const char *program : {"tgtd", "tgtadm"}) {
        if (!findProgram(program)) {
            return std::string(program) + " is not installed (Debian package tgt; scripts/setup.sh installs it)";
        }
    }
    if (geteuid() != 0) {
        return "tgtd needs root (as in CI); this test runs as uid " + std::to_string(geteuid());
    }
    return std::nullopt;
}

// The slot comes first, as the address and the folder are made from it. The destructor does not
// run for an object whose constructor threw, so the catch block has to stop a half-started tgtd
// and remove the folder and control files itself.
TargetServer::TargetServer()
    : slot_(LoopbackSlot::acquire(slotIsUsable)),
      address_(slot_.address()),
      folder_(slot_.makePrivateFolder("tgtd")) {
    try {
        tgtd_ = requireProgram("tgtd");
        tgtadm_ = requireProgram("tgtadm");
        start();
    } catch (...) {
        shutDown();
        throw;
    }
}

TargetServer::~TargetServer() { shutDown(); }

std::filesystem::path TargetServer::controlSocket() const { return controlSocketOf(controlPort()); }

std::filesystem::path TargetServer::controlLock() const { return controlLockOf(controlPort()); }

std::string TargetServer::portal() const { return address_ + ":" + std::to_string(kPort); }

pid_t TargetServer::pid() const { return process_ ? process_->pid() : -1; }

bool TargetServer::running() { return process_ && process_->running(); }

std::string TargetServer::output() const {
    std::ifstream in(folder_ / "tgtd.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Serves both the first start, when accounts_ and targets_ are empty and nothing is replayed, and
// restart(). It returns only when tgtd is ready and configured again; otherwise it throws.
void TargetServer::start() {
    // A portal that was just given up may still be closing.
    if (!pollUntil([this] { return portIsFree(address_, kPort); }, kStartBound)) {
        fail("the portal " + portal() + " stayed in use by another program");
    }
    // Files of a tgtd on this control port that was killed with its test.
    removeControlFiles();
    // tgtd inherits the slot's lock descriptor, so the slot stays taken for as long as tgtd runs,
    // even if the test process dies first.
    process_ = std::make_unique<ServerProcess>(
        std::vector<std::string>{tgtd_.string(), "-f", "-C", std::to_string(controlPort()), "--iscsi",
                                 "portal=" + portal()},
        folder_ / "tgtd.log", slot_.lockDescriptor());

    // Ready when this very process holds the control lock (a stranger on
    // the control port would answer tgtadm too), listens on the portal (tgtd
    // goes on running when it cannot bind it) and answers tgtadm.
    const std::string notReady = process_->waitUntilReady(
        "tgtd on " + portal(),
        {{"tgtd to hold its control lock " + controlLock().string(),
          [this] { return controlLockHolder(controlPort()) == process_->pid(); }},
         {"tgtd to listen on " + portal(), [this] { return processListensOn(process_->pid(), address_, kPort); }},
         {"tgtadm -C " + std::to_string(controlPort()) + " --op show --mode sys to answer",
          [this] { return runTgtadm({"--op", "show", "--mode", "sys"}).ok(); }}},
        kStartBound);
    if (!notReady.empty()) fail(notReady);

    // Accounts go before targets, because configureTarget() binds them by name. They are sent
    // directly: ensureAccount() would find them in accounts_ and send nothing to the new tgtd.
    for (const auto &[user, secret] : accounts_) {
        tgtadm({"--lld", "iscsi", "--op", "new", "--mode", "account", "--user", user, "--password", secret});
    }
    for (const auto &[tid, record] : targets_) configureTarget(tid, record);
}

// The backing files stay in folder_, so the LUNs keep their data across the restart; sessions do
// not survive it.
void TargetServer::restart() {
    stop();
    start();
}

// Kills tgtd without asking it to finish. The records stay for the next start(), which also
// removes the control files left behind; until then tgtadm() throws because process_ is empty.
void TargetServer::stop() {
    if (process_) process_->kill();
    process_.reset();
}

// LUN 2 of target 1 is t1-lun2.img. The name depends on the two numbers alone, so
// configureTarget() finds the same file again after a restart.
std::filesystem::path TargetServer::lunFile(int tid, int lun) const {
    // Built by appending: GCC 12 at -O3 misreads "literal" + std::string as an overlapping copy.
    std::string name = "t";
    name += std::to_string(tid);
    name += "-lun";
    name += std::to_string(lun);
    name += ".img";
    return folder_ / name;
}

// Checks the LUNs and creates their files first, then configures tgtd, and records the target
// last. If a step throws, targets_ has no entry that a later restart would replay, and nextTid_
// has not moved.
int TargetServer::addTarget(const std::string &name, const std::vector<LunSetup> &luns,
                            const std::vector<std::string> &allowedInitiators) {
    const int tid = nextTid_;
    TargetRecord record{name, luns, allowedInitiators, {}, {}};
    for (const LunSetup &wanted : luns) {
        if (wanted.lun < 1) throw std::invalid_argument("LUN 0 is tgtd's own controller: use LUN 1 and up");
        // For example, 1024 passes, while 1000 is refused because it leaves a remainder of 488.
        if (wanted.sizeBytes == 0 || wanted.sizeBytes % 512 != 0) {
            throw std::invalid_argument("a LUN's size must be a positive multiple of 512 bytes");
        }
        for (const auto &[what, text] : {std::pair{"vendor", &wanted.identity.vendor},
                                         {"product", &wanted.identity.product},
                                         {"revision", &wanted.identity.revision},
                                         {"serial", &wanted.identity.serial},
                                         {"SCSI id", &wanted.identity.scsiId}}) {
            checkParamText(what, *text);
        }
        // Sparse: the size is set, no block is written.
        const std::filesystem::path file = lunFile(tid, wanted.lun);
        // Truncating first drops whatever an earlier attempt with the same number left, so the
        // whole file reads as zeros after the resize.
        std::ofstream(file, std::ios::binary | std::ios::trunc).close();
        std::filesystem::resize_file(file, wanted.sizeBytes);
    }
    configureTarget(tid, record);
    targets_[tid] = std::move(record);
    ++nextTid_;
    return tid;
}

// Builds one target in tgtd from its record, for addTarget() and for the replay in start(). The
// order matters: the target must exist before LUNs are added to it, and each LUN before its
// identity is updated.
void TargetServer::configureTarget(int tid, const TargetRecord &record) {
    const std::string id = std::to_string(tid);
    tgtadm({"--lld", "iscsi", "--op", "new", "--mode", "target", "--tid", id, "-T", record.name});
    for (const LunSetup &wanted : record.luns) {
        const std::string lun = std::to_string(wanted.lun);
        tgtadm({"--lld", "iscsi", "--op", "new", "--mode", "logicalunit", "--tid", id, "--lun", lun,
                "--backing-store", lunFile(tid, wanted.lun).string()});
        // With vendor "V1", serial "S1" and the rest empty, this becomes
        // "vendor_id=V1,scsi_sn=S1".
        std::string params;
        for (const auto &[name, value] : {std::pair{"vendor_id", &wanted.identity.vendor},
                                          {"product_id", &wanted.identity.product},
                                          {"product_rev", &wanted.identity.revision},
                                          {"scsi_sn", &wanted.identity.serial},
                                          {"scsi_id", &wanted.identity.scsiId}}) {
            // An empty field is left out, so tgtd's own value stays in force. If all are empty, no
            // update is sent.
            if (value->empty()) continue;
            if (!params.empty()) params += ',';
            params += std::string(name) + "=" + *value;
        }
        if (!params.empty()) {
            tgtadm({"--lld", "iscsi", "--op", "update", "--mode", "logicalunit", "--tid", id, "--lun", lun,
                    "--params", params});
        }
    }
    // An empty list opens the target to every address; otherwise only the initiator names bound
    // below are let in.
    if (record.allowedInitiators.empty()) {
        tgtadm({"--lld", "iscsi", "--op", "bind", "--mode", "target", "--tid", id, "--initiator-address", "ALL"});
    }
    for (const std::string &initiator : record.allowedInitiators) {
        tgtadm({"--lld", "iscsi", "--op", "bind", "--mode", "target", "--tid", id, "--initiator-name", initiator});
    }
    // addTarget() passes a record without users, so these bindings matter in a replay after
    // accounts were added.
    for (const std::string &user : record.incomingUsers) bindAccount(tid, user, false);
    if (!record.outgoingUser.empty()) bindAccount(tid, record.outgoingUser, true);
}

// The record goes first, so the target does not come back at a restart even if tgtd refuses the
// deletion. Its number is not used again, as nextTid_ only grows.
void TargetServer::removeTarget(int tid) {
    if (targets_.erase(tid) == 0) throw std::invalid_argument("no target " + std::to_string(tid));
    tgtadm({"--lld", "iscsi", "--op", "delete", "--mode", "target", "--force", "--tid", std::to_string(tid)});
    std::error_code ignored;
    std::string prefix = "t";  // appended, for the same GCC 12 misreading as in lunFile
    prefix += std::to_string(tid);
    // The "-lun" part keeps target 1 from matching the files of target 11: "t11-lun1.img" does not
    // start with "t1-lun".
    prefix += "-lun";
    for (const auto &entry : std::filesystem::directory_iterator(folder_)) {
        if (entry.path().filename().string().starts_with(prefix)) {
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

// Accounts belong to the whole tgtd, not to one target, so several targets may share one. Asking
// again with the same secret does nothing; another secret is refused, since it would change what
// the other targets expect.
void TargetServer::ensureAccount(const std::string &user, const std::string &secret) {
    const auto known = accounts_.find(user);
    if (known != accounts_.end()) {
        if (known->second != secret) throw std::invalid_argument("account " + user + " exists with another secret");
        return;
    }
    tgtadm({"--lld", "iscsi", "--op", "new", "--mode", "account", "--user", user, "--password", secret});
    accounts_[user] = secret;
}

void TargetServer::bindAccount(int tid, const std::string &user, bool outgoing) {
    std::vector<std::string> words{"--lld", "iscsi", "--op", "bind", "--mode", "account",
                                   "--tid", std::to_string(tid), "--user", user};
    // An outgoing account is the one the target proves itself with to the initiator; without the
    // word, it is what the initiator must present.
    if (outgoing) words.push_back("--outgoing");
    tgtadm(words);
}

void TargetServer::addIncomingAccount(int tid, const std::string &user, const std::string &secret) {
    // For an unknown tid, at() throws std::out_of_range before tgtd is asked for anything. The
    // user is recorded only after the binding succeeded.
    TargetRecord &record = targets_.at(tid);
    ensureAccount(user, secret);
    bindAccount(tid, user, false);
    record.incomingUsers.push_back(user);
}

void TargetServer::addOutgoingAccount(int tid, const std::string &user, const std::string &secret) {
    TargetRecord &record = targets_.at(tid);
    ensureAccount(user, secret);
    bindAccount(tid, user, true);
    // One outgoing user is kept per target, so a later call replaces the one that a restart binds.
    record.outgoingUser = user;
}

std::map<int, ListedTarget> TargetServer::listing() {
    return parseTargetListing(tgtadm({"--lld", "iscsi", "--op", "show", "--mode", "target"}));
}

std::vector<TargetSession> TargetServer::sessions(int tid) {
    std::map<int, ListedTarget> targets = listing();
    const auto found = targets.find(tid);
    // fail() throws, so found is valid below.
    if (found == targets.end()) fail("tgtd does not list target " + std::to_string(tid));
    return found->second.sessions;
}

// Deletes the connections of the session one by one, then polls until tgtd no longer lists it. A
// nexus that is not listed deletes nothing and passes the poll at once.
void TargetServer::closeSession(int tid, std::uint64_t nexus) {
    for (const TargetSession &session : sessions(tid)) {
        if (session.nexus != nexus) continue;
        for (const TargetConnection &connection : session.connections) {
            tgtadm({"--lld", "iscsi", "--op", "delete", "--mode", "conn", "--tid", std::to_string(tid), "--sid",
                    std::to_string(nexus), "--cid", std::to_string(connection.cid)});
        }
    }
    const bool gone = pollUntil(
        [&] {
            for (const TargetSession &session : sessions(tid)) {
                if (session.nexus == nexus) return false;
            }
            return true;
        },
        kToolBound);
    if (!gone) fail("session " + std::to_string(nexus) + " of target " + std::to_string(tid) + " stayed listed");
}

void TargetServer::closeAllSessions(int tid) {
    // The list is taken once, so a session that logs in during the loop is not closed.
    for (const TargetSession &session : sessions(tid)) closeSession(tid, session.nexus);
}

// Hands back the result, failed or not, and does not look at process_; this lets the readiness
// poll ask while tgtd is still starting.
ToolResult TargetServer::runTgtadm(const std::vector<std::string> &words) const {
    std::vector<std::string> argv{tgtadm_.string(), "-C", std::to_string(controlPort())};
    argv.insert(argv.end(), words.begin(), words.end());
    return runTool(argv, kToolBound);
}

std::string TargetServer::tgtadm(const std::vector<std::string> &words) {
    // Checking the process first makes the message name the real cause instead of a tgtadm that
    // could not connect.
    if (!process_) fail("tgtadm " + joinWords(words) + " asked after stop()");
    if (!process_->running()) {
        fail("tgtadm " + joinWords(words) + " asked of a tgtd that " + process_->state() +
             " (a server dies with the thread that started it)");
    }
    const ToolResult result = runTgtadm(words);
    if (!result.ok()) {
        std::vector<std::string> argv{"tgtadm", "-C", std::to_string(controlPort())};
        argv.insert(argv.end(), words.begin(), words.end());
        fail(result.describe(argv));
    }
    return result.out;
}

// Throws in every case, with the log as it stands now, because the folder holding it is removed by
// shutDown().
void TargetServer::fail(const std::string &what) const {
    std::string text = "test target server " + portal() + ": " + what;
    const std::string log = output();
    text += log.empty() ? "\n(tgtd printed nothing)" : "\ntgtd's output:\n" + log;
    throw std::runtime_error(text);
}

// Called by the destructor and by a constructor that failed, so process_ may be empty and the
// targets may be partly set up. Results of the deletions are ignored, as tgtd is killed anyway.
void TargetServer::shutDown() noexcept {
    if (process_ && process_->running()) {
        // tgtd stops by itself once its targets are gone and the system is
        // deleted; SIGKILL follows in any case, bounded either way.
        for (const auto &[tid, record] : targets_) {
            runTgtadm({"--lld", "iscsi", "--op", "delete", "--mode", "target", "--force", "--tid",
                       std::to_string(tid)});
        }
        if (runTgtadm({"--op", "delete", "--mode", "system"}).ok()) {
            process_->waitForExit(std::chrono::milliseconds(2000));
        }
    }
    // Destroying the ServerProcess kills and reaps a tgtd that is still running. This must come
    // before removeControlFiles(), which leaves the files alone while a process holds the lock.
    process_.reset();
    removeControlFiles();
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

void TargetServer::removeControlFiles() const noexcept {
    // tgtd leaves its socket and lock file behind even when it ends by
    // itself. The slot is still this object's, so no other harness server
    // uses the control port; a stranger holding the lock keeps its files.
    if (controlLockHolder(controlPort())) return;
    std::error_code ignored;
    std::filesystem::remove(controlSocketOf(controlPort()), ignored);
    std::filesystem::remove(controlLockOf(controlPort()), ignored);
}

}  // namespace testsupport
