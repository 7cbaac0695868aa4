// The push of a port's host send targets (see the header).
#include "targets/send_target_push.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/session_modes.h"
#include "core/status_codes.h"
#include "core/trace.h"
#include "framework/menu_pause.h"
#include "hba/iutils.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "narl/narl.h"
#include "targets/host_target_files.h"
#include "targets/host_target_lists.h"
#include "targets/send_targets.h"
#include "xrm/xrm.h"

namespace {

struct FreeDeleter {
    void operator()(DISCTARGETENTRY *p) const { std::free(p); }
};
using RecordBuffer = std::unique_ptr<DISCTARGETENTRY, FreeDeleter>;

// A zero-filled buffer of records, or nothing for no records or when memory
// runs out (calloc also refuses a size that does not fit).
RecordBuffer zeroedRecords(uint32_t records) {
    if (records == 0) return nullptr;
    return RecordBuffer(static_cast<DISCTARGETENTRY *>(std::calloc(records, sizeof(DISCTARGETENTRY))));
}

void pauseWhen(int interactive) {
    if (interactive != 0) menuPause(nullptr);
}

uint32_t pushFailed(XRMGT_STATUS rc, int interactive) {
    APP_TRACE(TRACE_ERROR, "Saving the Send Target Failed.\n");
    if (rc == XRMGT_DEVICE_NOT_READY)
        APP_TRACE(TRACE_ERROR, "The device login failed or could otherwise not be connected to.\n");
    pauseWhen(interactive);
    return NARL_STATUS_CORE_ERR_DDB_SAVE_FAIL;
}

// The record's new node: a copy of the answer, its logged-in targets
// flagged and left out of the pending count. false when memory runs out.
bool appendAnswer(hbaEntry_t &entry, sendTarget_t &record, const DISCTARGETENTRY *answer,
                  uint32_t count) {
    discoTarget_t *node = HBATGT_newDiscoTarget(answer, static_cast<int32_t>(count), &record);
    if (node == nullptr) return false;
    for (uint32_t i = 0; i < count; ++i) {
        DISCTARGETENTRY &found = node->records[i];
        if (isLoggedIn(&entry, &found) == 0) continue;
        found.Flags |= DISCO_FLAG_LOGGED_IN;
        if (node->pending > 0) --node->pending;
    }
    HBATGT_appendDiscoTarget(&entry, node);
    return true;
}

}  // namespace

uint32_t hbaTgtDisco_saveSendTargets(hbaEntry_t *entry) {
    APP_TRACE_ENTERING();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (hba_suppress_InteractiveSendTargets_For_VNXAPI() != 0) {
        APP_TRACE(TRACE_ENTRY, "Send targets are suppressed by the configuration.\n");
        return NARL_STATUS_CORE_ERR_OPERATION_NOT_SUPPORTED;
    }
    const int interactive = paramIsInteractiveMode();
    uint32_t capacity = HBATGTDISCO_PUSH_RECORDS;
    RecordBuffer buffer = zeroedRecords(capacity);
    if (!buffer) return NARL_STATUS_CORE_ERR_MEMFAIL;
    if (entry->sendTargets == nullptr) return NARL_STATUS_SUCCESS;
    const auto inst = static_cast<uint32_t>(entry->tableInst);

    bool pushed = false;
    for (sendTarget_t *record = entry->sendTargets; record != nullptr; record = record->next) {
        if (record->modified == 0) continue;
        uint32_t count = capacity;
        XRMGT_STATUS rc = XRSetSendTarget(entry->device, &record->address, record->chapIndex,
                                          record->bidi, buffer.get(), &count);
        iutils_trace_call(inst, "XRSetSendTarget", rc);
        if (rc == XRMGT_BUFFER_TOO_SMALL) {
            // The adapter named the records it needs; the buffer grows to
            // that once (a size that does not fit is no memory).
            buffer = zeroedRecords(count);
            if (!buffer) return NARL_STATUS_CORE_ERR_MEMFAIL;
            capacity = count;
            rc = XRSetSendTarget(entry->device, &record->address, record->chapIndex, record->bidi,
                                 buffer.get(), &count);
            iutils_trace_call(inst, "XRSetSendTarget", rc);
            if (rc != XRMGT_NONE) {
                APP_TRACE(TRACE_ENTRY, "XRSetSendTarget return code = 0x%x\n", rc);
                pauseWhen(interactive);
                return NARL_STATUS_CORE_ERR_DDB_SAVE_FAIL;
            }
        } else if (rc != XRMGT_NONE) {
            return pushFailed(rc, interactive);
        }
        // Never more records than the buffer holds, whatever the count says.
        if (count > capacity) count = capacity;
        freeDiscoTarget(HBATGT_discoTargetOf(entry, record), entry);
        if (count > 0 && !appendAnswer(*entry, *record, buffer.get(), count))
            return NARL_STATUS_CORE_ERR_MEMFAIL;
        // An answer without targets is done too: a portal with nothing to
        // offer must not hold back the records after it at every save.
        record->modified = 0;
        pushed = true;
    }
    if (!pushed) return NARL_STATUS_SUCCESS;
    const uint32_t sendFile = saveSendTargetByHBA(entry);
    int leftOut = 0;
    const uint32_t discoFile = saveDiscoTargetByHBA(entry, &leftOut);
    if (discoFile == NARL_STATUS_SUCCESS && leftOut != 0) set_disco_target_info(entry);
    return sendFile != NARL_STATUS_SUCCESS ? sendFile : discoFile;
}
