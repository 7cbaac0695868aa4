// The traffic counts of this process not yet written to the store, per
// port instance. Counting a SCSI command into the store would cost one
// write transaction per command, so commands are added here and written in
// one transaction with the port's next counting write (a login, a logout, a
// discovery, a connection event), when the port's handle closes, when the
// library stops or the process ends, and at the latest once
// kCommandBound commands are pending (port_traffic.h says when). The
// library owns the one table (Library::pendingTraffic) and touches it only
// under its own lock.
#ifndef XRM_PENDING_TRAFFIC_H
#define XRM_PENDING_TRAFFIC_H

#include <cstdint>
#include <map>
#include <vector>

namespace xrm {

// One exchange's growth of the counters (or the sum of several).
struct TrafficDelta {
    uint64_t txPdus = 0, txBytes = 0, rxPdus = 0, rxBytes = 0;
    uint64_t completedCommands = 0, scsiCommands = 0, dataBytes = 0;
    uint64_t logins = 0, loginFailures = 0, logouts = 0, discoveries = 0;

    TrafficDelta &operator+=(const TrafficDelta &other) {
        txPdus += other.txPdus;
        txBytes += other.txBytes;
        rxPdus += other.rxPdus;
        rxBytes += other.rxBytes;
        completedCommands += other.completedCommands;
        scsiCommands += other.scsiCommands;
        dataBytes += other.dataBytes;
        logins += other.logins;
        loginFailures += other.loginFailures;
        logouts += other.logouts;
        discoveries += other.discoveries;
        return *this;
    }
    bool operator==(const TrafficDelta &) const = default;
};

class PendingTraffic {
public:
    // The most commands a port keeps pending: what a crash of the process
    // may lose, and how late another process may see this one's commands.
    static constexpr uint64_t kCommandBound = 64;

    // Adds a command's counts; true when the port's pending commands have
    // reached the bound (the caller writes them).
    bool add(uint32_t instance, const TrafficDelta &delta) {
        TrafficDelta &pending = pending_[instance];
        pending += delta;
        return pending.scsiCommands >= kCommandBound;
    }
    // The port's pending counts (all zero when none).
    TrafficDelta of(uint32_t instance) const {
        const auto found = pending_.find(instance);
        return found == pending_.end() ? TrafficDelta{} : found->second;
    }
    // Forgets the port's pending counts: written, or zeroed by a reset.
    void drop(uint32_t instance) { pending_.erase(instance); }
    void clear() { pending_.clear(); }
    // The ports with pending counts.
    std::vector<uint32_t> instances() const {
        std::vector<uint32_t> out;
        for (const auto &[instance, delta] : pending_) out.push_back(instance);
        return out;
    }

private:
    std::map<uint32_t, TrafficDelta> pending_;
};

}  // namespace xrm

#endif  // XRM_PENDING_TRAFFIC_H
