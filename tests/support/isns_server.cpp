/*
 * Runs one isnsd per object and drives it through the isnsadm command line. The constructor takes
 * a loopback slot, makes a folder for it, finds both programs and calls start(), which writes the
 * two configuration files, launches the server and waits for an answer. Registrations and listings
 * then pass through isnsadm(), which throws unless the server is alive and the tool succeeds;
 * listings are parsed into attribute maps and cut down to a few fields. Failures end in fail(),
 * which quotes the log in the folder, so the folder has to outlast the server process.
 */
#include "support/isns_server.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <system_error>

#include "support/bounded_poll.h"
#include "support/listening_sockets.h"

namespace testsupport {

namespace {

// A free lock does not prove a free port: a program that takes no slot locks may already listen on
// 3205, so a bind is tried as well.
bool slotIsUsable(int slot) { return portIsFree(LoopbackSlot::addressOf(slot), IsnsServer::kPort); }

const char *packageOf(const std::string &program) {
    return program == "isnsd" ? "open-isns-server" : "open-isns-utils";
}

std::filesystem::path requireProgram(const std::string &name) {
    if (std::optional<std::filesystem::path> path = findProgram(name)) return *path;
    throw std::runtime_error(name + " is not installed (Debian package " + packageOf(name) +
                             "; scripts/setup.sh installs it)");
}

void writeText(const std::filesystem::path &file, const std::string &text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

std::optional<std::string> IsnsServer::whyUnavailable() {
    for (const std::string program : {"isnsd", "isnsadm"}) {
        if (!findProgram(program)) {
            return program + " is not installed (Debian package " + packageOf(program) +
                   "; scripts/setup.sh installs it)";
        }
    }
    // Asked after the search for the programs, so a missing package is reported even to a caller
    // who is not root.
    if (geteuid() != 0) {
        return "isnsd needs root (as in CI); this test runs as uid " + std::to_string(geteuid());
    }
    return std::nullopt;
}

IsnsServer::IsnsServer()
    : slot_(LoopbackSlot::acquire(slotIsUsable)),
      address_(slot_.address()),
      folder_(slot_.makePrivateFolder("isnsd")) {
    // The destructor does not run when a constructor throws, so the process and the folder are
    // cleaned up here. The members are still destroyed afterwards, which gives the slot back.
    try {
        isnsd_ = requireProgram("isnsd");
        isnsadm_ = requireProgram("isnsadm");
        start();
    } catch (...) {
        shutDown();
        throw;
    }
}

IsnsServer::~IsnsServer() { shutDown(); }

pid_t IsnsServer::pid() const { return process_ ? process_->pid() : -1; }

bool IsnsServer::running() { return process_ && process_->running(); }

// Reads the log from disk on each call, so it still works after stop(), which leaves the folder
// alone. A log that cannot be opened gives an empty string.
std::string IsnsServer::output() const {
    std::ifstream in(folder_ / "isnsd.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void IsnsServer::start() {
    std::filesystem::create_directories(folder_ / "db");
    // Every file isnsd would keep under /run or /var/lib is named here, so
    // that servers side by side share nothing.
    writeText(folder_ / "isnsd.conf", "Database = " + (folder_ / "db").string() +
                                          "\nBindAddress = " + address_ +
                                          "\nSecurity = 0\nDefaultDiscoveryDomain = 1\nSLPRegister = 0"
                                          "\nPIDFile = " + (folder_ / "isnsd.pid").string() +
                                          "\nControlSocket = " + (folder_ / "isnsctl").string() +
                                          "\nLocalRegistry = " + (folder_ / "isns.registry").string() + "\n");
    writeText(folder_ / "isnsadm.conf", "ServerAddress = " + address_ + "\nSecurity = 0\nSourceName = " +
                                            std::string(kAdminName) + "\n");
    process_ = std::make_unique<ServerProcess>(
        std::vector<std::string>{isnsd_.string(), "--config", (folder_ / "isnsd.conf").string(), "--foreground"},
        folder_ / "isnsd.log", slot_.lockDescriptor());

    const std::string where = address_ + ":" + std::to_string(kPort);
    // The first condition looks at the process id, so another program on the same address does not
    // count as ready. The second uses runIsnsadm() and not isnsadm(), because a refused attempt is
    // normal while polling and must not throw. An empty answer means ready.
    const std::string notReady = process_->waitUntilReady(
        "isnsd on " + where,
        {{"isnsd to listen on " + where, [this] { return processListensOn(process_->pid(), address_, kPort); }},
         {"isnsadm --list entities to answer", [this] { return runIsnsadm({"--list", "entities"}).ok(); }}},
        kStartBound);
    if (!notReady.empty()) fail(notReady);
}

// With process_ empty, pid() gives -1, running() gives false and isnsadm() throws. A second call
// does nothing.
void IsnsServer::stop() {
    if (process_) process_->kill();
    process_.reset();
}

void IsnsServer::registerTarget(const std::string &entity, const std::string &name,
                                const std::vector<std::string> &portals) {
    std::vector<std::string> words{"--register", "entity=" + entity, "target=" + name};
    for (const std::string &portal : portals) words.push_back("portal=" + portal);
    isnsadm(words);
}

void IsnsServer::registerTarget(const std::string &entity, const IsnsTargetRegistration &target) {
    // The alias belongs to the target's own word, joined by a comma: name T with alias A gives
    // "target=T,iscsi-alias=A".
    std::vector<std::string> words{
        "--register", "entity=" + entity,
        "target=" + target.name +
            (target.alias.empty() ? std::string() : ",iscsi-alias=" + target.alias)};
    for (const std::string &portal : target.portals) words.push_back("portal=" + portal);
    // Tests whether a tag is present, not its value, so a tag of 0 still adds one pg word per
    // portal.
    if (target.portalGroupTag) {
        for (const std::string &portal : target.portals) {
            // "address:port", the address of IPv6 in brackets.
            const size_t colon = portal.rfind(':');
            std::string address = portal.substr(0, colon);
            // The split is at the last colon because IPv6 addresses contain colons themselves:
            // "[::1]:3260" gives "[::1]" and "3260", and dropping the brackets leaves "::1". Each
            // portal must therefore end in a port.
            if (address.size() > 1 && address.front() == '[')
                address = address.substr(1, address.size() - 2);
            words.push_back("pg,pg-name=" + target.name + ",pg-addr=" + address +
                            ",pg-port=" + portal.substr(colon + 1) +
                            ",pg-tag=" + std::to_string(*target.portalGroupTag));
        }
    }
    isnsadm(words);
}

void IsnsServer::registerInitiator(const std::string &entity, const std::string &name) {
    isnsadm({"--register", "entity=" + entity, "initiator=" + name});
}

void IsnsServer::deregisterEntity(const std::string &entity) {
    isnsadm({"--deregister", "eid=" + entity});
}

// Goes through isnsadm(), so a listing that fails throws and cannot be mistaken for an empty one.
std::vector<IsnsObject> IsnsServer::list(const std::string &type) {
    return parseIsnsListing(isnsadm({"--list", type}));
}

std::vector<IsnsNode> IsnsServer::nodes() {
    std::vector<IsnsNode> found;
    for (IsnsObject &object : list("nodes")) {
        // The map's operator[] yields an empty string for an attribute that was not printed. It
        // may insert, which is why the loop variable is not const.
        found.push_back({object["iSCSI name"], object["iSCSI node type"]});
    }
    return found;
}

std::vector<IsnsPortal> IsnsServer::portals() {
    std::vector<IsnsPortal> found;
    for (IsnsObject &object : list("portals")) {
        // "Portal TCP/UDP port = 3260/tcp"
        const std::string &port = object["Portal TCP/UDP port"];
        // stoi stops at the slash, so "3260/tcp" becomes 3260; a portal without the attribute gets
        // port 0.
        found.push_back({object["Portal IP address"], port.empty() ? 0 : std::stoi(port)});
    }
    return found;
}

std::vector<std::string> IsnsServer::entities() {
    std::vector<std::string> found;
    for (IsnsObject &object : list("entities")) found.push_back(object["Entity identifier"]);
    return found;
}

// Neither checks the server nor throws: the caller judges the result, as the polling in start()
// needs.
ToolResult IsnsServer::runIsnsadm(const std::vector<std::string> &words) const {
    std::vector<std::string> argv{isnsadm_.string(), "--config", (folder_ / "isnsadm.conf").string()};
    argv.insert(argv.end(), words.begin(), words.end());
    return runTool(argv, kToolBound);
}

std::string IsnsServer::isnsadm(const std::vector<std::string> &words) {
    // This test comes first because the next one dereferences process_. The two messages tell a
    // deliberate stop() from a server that died by itself.
    if (!process_) fail("isnsadm " + joinWords(words) + " asked after stop()");
    if (!process_->running()) {
        fail("isnsadm " + joinWords(words) + " asked of an isnsd that " + process_->state() +
             " (a server dies with the thread that started it)");
    }
    const ToolResult result = runIsnsadm(words);
    if (!result.ok()) {
        std::vector<std::string> argv{"isnsadm"};
        argv.insert(argv.end(), words.begin(), words.end());
        fail(result.describe(argv));
    }
    return result.out;
}

// The log is read before the throw, since the constructor's handler removes the folder while the
// exception is on its way.
void IsnsServer::fail(const std::string &what) const {
    std::string text = "test iSNS server " + address_ + ":" + std::to_string(kPort) + ": " + what;
    const std::string log = output();
    text += log.empty() ? "\n(isnsd printed nothing)" : "\nisnsd's output:\n" + log;
    throw std::runtime_error(text);
}

// The process goes before the folder, so that isnsd is not left working on deleted files. The slot
// is still held throughout, and errors in the removal are dropped because this runs in the
// destructor.
void IsnsServer::shutDown() noexcept {
    process_.reset();
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

}  // namespace testsupport
