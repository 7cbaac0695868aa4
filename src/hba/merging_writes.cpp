// A port's writes that merge what another program wrote at the same time.
#include "hba/merging_writes.h"

#include <algorithm>
#include <cstring>

#include "core/trace.h"
#include "hba/port_table.h"
#include "xrm/xrm_status_list.h"

namespace {

// Saves a port's settings while other programs may change them: a write refused as stale is tried
// again after its record has been reread and merged with the pending changes. write drives this
// loop, using HBA_isStaleWriteRefusal to pick the refusals worth retrying and written_ to remember
// what succeeded. A conflict or too many stale refusals ends in stop, which composes the message
// for the user, and write refuses further work once stopped.
struct StatusText {
    XRMGT_STATUS code;
    const char *text;
};

#define NARL_STATUS_TEXT_ROW(name, code, text) {code, text},
constexpr StatusText kStatusTexts[] = {XRMGT_STATUS_LIST(NARL_STATUS_TEXT_ROW)};
#undef NARL_STATUS_TEXT_ROW

// The text of a status in the library's own list.
constexpr const char *listedText(XRMGT_STATUS status) {
    for (const StatusText &row : kStatusTexts) {
        if (row.code == status) return row.text;
    }
    return nullptr;
}

constexpr const char *kPlainBusyText = listedText(XRMGT_DEVICE_BUSY);
// Guards the strcmp in HBA_isStaleWriteRefusal, which must not be given a null text.
static_assert(kPlainBusyText != nullptr, "the library lists XRMGT_DEVICE_BUSY");

}  // namespace

bool HBA_isStaleWriteRefusal(XRMGT_STATUS rc) {
    if (rc != XRMGT_DEVICE_BUSY) return false;
    const char *text = XRGetErrorStringiSCSI(rc);
    // The same code covers a port that is merely busy and a stale write. Only a text that differs
    // from the listed one marks the stale case.
    return text != nullptr && std::strcmp(text, kPlainBusyText) != 0;
}

XRMGT_STATUS MergingWrites::write(PortWrite what, const std::function<XRMGT_STATUS()> &attempt) {
    if (stopped()) return XRMGT_DEVICE_BUSY;
    const PortRecord record = HBA_recordWrittenBy(what);
    XRMGT_STATUS rc = attempt();
    for (int attempts = 1; HBA_isStaleWriteRefusal(rc); ++attempts) {
        APP_TRACE(TRACE_ENTRY, "inst %d %s changed by another program: %s\n", entry_.tableInst,
                  HBA_portRecordTitle(record), XRGetErrorStringiSCSI(rc));
        // attempts counts the tries already made, so a limit of 3 would mean three writes with two
        // rereads between them.
        if (attempts == HBA_MERGE_ATTEMPTS) {
            stop(" kept being changed by other programs while this save wrote them (" +
                 std::string(HBA_portRecordTitle(record)) + ")");
            return rc;
        }
        const XRMGT_STATUS read = reread(record);
        // After a conflict the write's own refusal is returned; if the reread itself failed, its
        // status is.
        if (read != XRMGT_NONE) return stopped() ? rc : read;
        rc = attempt();
    }
    if (rc != XRMGT_NONE) return rc;
    HBA_noteRecordWritten(&entry_, what);
    // A kind of write saved twice is listed once in the message that stop builds.
    if (std::find(written_.begin(), written_.end(), what) == written_.end())
        written_.push_back(what);
    return rc;
}

// For a caller that already holds the fresh record, where reread fetches it first. False means
// that stop has been called.
bool MergingWrites::rebase(PortRecord record, const void *fresh) {
    std::string conflicts;
    if (HBA_rebaseRecord(&entry_, record, fresh, conflicts)) return true;
    stop(" were changed by another program at the same time: " + conflicts + " (" +
         HBA_portRecordTitle(record) + ") changed by both");
    return false;
}

XRMGT_STATUS MergingWrites::reread(PortRecord record) {
    std::string conflicts;
    const XRMGT_STATUS rc = HBA_rereadRecord(&entry_, record, conflicts);
    // A failed read is passed on without stopping, so later writes can still be tried.
    if (rc != XRMGT_NONE) return rc;
    if (conflicts.empty()) return XRMGT_NONE;
    stop(" were changed by another program at the same time: " + conflicts + " (" +
         HBA_portRecordTitle(record) + ") changed by both");
    return XRMGT_DEVICE_BUSY;
}

// The text in what follows the port number directly, so it has to begin with a space.
void MergingWrites::stop(const std::string &what) {
    std::string saved;
    for (const PortWrite write : written_) {
        if (!saved.empty()) saved += ", ";
        saved += HBA_portWriteTitle(write);
    }
    stopText_ =
        "The settings of port " + std::to_string(entry_.tableInst) + what + ". " +
        (saved.empty() ? std::string("Nothing was saved") : "Only these were saved: " + saved) +
        "; read them again and retry.\n";
}
