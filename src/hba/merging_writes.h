// The writes of one port's save, made safe against other programs that
// change the same port at the same time.
//
// A save writes back records it read at discovery (hba/read_baseline.h).
// When another program (or another handle) wrote such a record since, the
// management library refuses the write as based on a stale read, and says
// so in its text for XRMGT_DEVICE_BUSY. The save then reads the record
// again, merges the other writer's changes into the port's model field by
// field (hba/record_merge.h) and writes the merged record, as often as
// another writer gets in between, up to HBA_MERGE_ATTEMPTS writes. A field
// both programs changed to different values, or a record that keeps
// changing, stops the port's save: nothing more of it is written, and the
// text for the user (stopText) names the port and what collided. A write
// refused for any other reason is returned as it is.
#ifndef NARL_HBA_MERGING_WRITES_H
#define NARL_HBA_MERGING_WRITES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hba/read_baseline.h"
#include "xrm/xrm.h"

struct hbaEntry_t;

// Writes of one record in a save, the first one included.
constexpr int HBA_MERGE_ATTEMPTS = 32;

// True when the library refused a write because the handle's read of the
// record is older than the record: XRMGT_DEVICE_BUSY with the library's
// explanation (a plain busy answer carries only the status's own text).
bool HBA_isStaleWriteRefusal(XRMGT_STATUS rc);

class MergingWrites {
public:
    explicit MergingWrites(hbaEntry_t &entry) : entry_(entry) {}
    MergingWrites(const MergingWrites &) = delete;
    MergingWrites &operator=(const MergingWrites &) = delete;

    // Runs attempt, which writes from the port's model what the write puts
    // (hba/read_baseline.h). While it is refused as stale, reads the record
    // again, merges and runs attempt again; once written, what it put is the
    // baseline. The last write's status (XRMGT_NONE once written); when the
    // save stopped, the refusal.
    XRMGT_STATUS write(PortWrite what, const std::function<XRMGT_STATUS()> &attempt);
    // The save read the record through the port's handle (fresh, as the
    // model holds it): the model is rebased on it. false, and the save
    // stopped, on a conflict.
    bool rebase(PortRecord record, const void *fresh);
    // Reads the record through the port's handle and rebases on it: the
    // read's status; XRMGT_DEVICE_BUSY, and the save stopped, on a conflict.
    XRMGT_STATUS reread(PortRecord record);

    // Something stopped the save: no more of the port may be written.
    bool stopped() const { return !stopText_.empty(); }
    // The text for the user, one line with its newline; empty while the
    // save goes on.
    const std::string &stopText() const { return stopText_; }

private:
    // what follows "The settings of port N" in the text.
    void stop(const std::string &what);

    hbaEntry_t &entry_;
    std::vector<PortWrite> written_;  // in the order written, each once
    std::string stopText_;
};

#endif  // NARL_HBA_MERGING_WRITES_H
