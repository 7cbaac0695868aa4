// The engine registration and the default engine, which makes no session.
#include "session_engine.h"

namespace xrm {
namespace {

// Keeps one process-wide shared pointer to the registered engine and falls back to a stateless
// object that reports failure or nothing. Its login returns a default LoginResult (no connection,
// LoginFailure::None), and its runScsi a default ScsiResult, whose status is XRMGT_FAILED.
// sessionEngine looks at the pointer on each call, so setSessionEngine takes effect from the next
// one.
class NoNetworkEngine final : public SessionEngine {
public:
    LoginResult login(const LoginRequest &) override { return {}; }
    void logout(const SessionId &) override {}
    std::optional<Portal> currentPortal(const SessionId &) override { return std::nullopt; }
    ScsiResult runScsi(const SessionId &, const ScsiCommand &) override { return {}; }
    XRMGT_STATUS discover(const DiscoveryRequest &, std::vector<DiscoveredTarget> &) override {
        return XRMGT_FAILED;
    }
};

std::shared_ptr<SessionEngine> &registered() {
    static std::shared_ptr<SessionEngine> engine;
    return engine;
}

}  // namespace

SessionEngine &sessionEngine() {
    static NoNetworkEngine fallback;
    const std::shared_ptr<SessionEngine> &engine = registered();
    // The reference carries no ownership: it holds only while the engine stays registered or
    // someone else keeps a shared pointer to it.
    return engine ? *engine : fallback;
}

void setSessionEngine(std::shared_ptr<SessionEngine> engine) { registered() = std::move(engine); }

std::shared_ptr<SessionEngine> registeredSessionEngine() { return registered(); }

}  // namespace xrm
