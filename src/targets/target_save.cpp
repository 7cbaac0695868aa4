// Writing a port's target table back to the adapter (see target_save.h).
#include "targets/target_save.h"

#include <cstdlib>
#include <cstring>

#include "core/error_catalog.h"
#include "core/fixed_field.h"
#include "core/ipv6_text.h"
#include "core/status_codes.h"
#include "core/trace.h"
#include "framework/menu_engine.h"
#include "framework/menu_pause.h"
#include "hba/boot_code.h"
#include "hba/discovery.h"
#include "hba/iutils.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "hba/save_questions.h"
#include "hba/save_reset.h"
#include "hba/structure_dumps.h"
#include "narl/narl.h"
#include "os/sleep_clock.h"
#include "targets/chap_table.h"
#include "targets/send_target_push.h"
#include "xrm/xrm_families.h"

namespace {

// The total the progress lines name, whatever the number of entries.
constexpr uint32_t kProgressTotal = HBA_MAX_TARGETS;
// Blanks that wipe a progress line.
constexpr char kProgressWipe[] = "                                  ";
static_assert(sizeof kProgressWipe - 1 == 34, "the wipe covers the progress line");

// The login wait after a write, and the wait after a logout.
constexpr uint32_t kLoginWaitReads = 60;
constexpr uint32_t kLoginWaitIntervalMs = 50;
constexpr uint32_t kLogoutWaitReads = 30;
constexpr uint32_t kLogoutWaitIntervalMs = 100;
// The new index of a logout that moves nothing.
constexpr uint16_t kNoNewIndex = 0xFFFF;
// Slots the change test looks at outside the K7Q family.
constexpr uint32_t kPersistentSlots = 64;

bool occupied(const HBATgtEntry &slot) { return slot.dev != nullptr; }
bool flashOnly(const HBATgtEntry &slot) { return (slot.ActionFlags & TGT_ACTION_FLASH_ONLY) != 0; }
bool named(const DEVICEENTRYISCSI &ddb) { return ddb.EntryInfo.iSCSIName[0] != '\0'; }
bool isRemoval(const DEVICEENTRYISCSI &ddb) {
    return ddb.DeviceState == XRM_DDB_STATE_UNASSIGNED;
}
bool isUnsavedIsnsEntry(const HBATgtEntry &slot) {
    return slot.dev->DeviceState == XRM_DDB_STATE_NO_SESSION &&
           slot.dev->DDBLink == TGT_DDB_LINK_ISNS_UNSAVED && slot.modified == 0;
}

// The library's text of the latest failure of this module (the library
// keeps its texts for the life of the process).
const char *latestLibraryText = nullptr;

// The library's text is kept for the error printer; the status is 99.
uint32_t libraryFailure(XRMGT_STATUS rc) {
    latestLibraryText = XRGetErrorStringiSCSI(rc);
    mevo_CoreSetErrorText(latestLibraryText);
    return NARL_STATUS_INTERNAL_XRM_TEXT;
}

// The first failure of a walk that goes on after one, with the library's
// text that belongs to it: later failures must not replace what the error
// printer shows.
class FirstFailure {
public:
    void note(uint32_t status) {
        if (first_ != NARL_STATUS_SUCCESS || status == NARL_STATUS_SUCCESS) return;
        first_ = status;
        if (status == NARL_STATUS_INTERNAL_XRM_TEXT) text_ = latestLibraryText;
    }
    // The walk's result; the first failure's text is the one kept.
    uint32_t finish() const {
        if (text_ != nullptr) mevo_CoreSetErrorText(text_);
        return first_;
    }

private:
    uint32_t first_ = NARL_STATUS_SUCCESS;
    const char *text_ = nullptr;
};

// The states that end the login wait are those the adapter settles in; a
// persistent send target (no name) has no login of its own to wait for.
bool loginStillPending(uint32_t state, bool isNamed) {
    return state == XRM_DDB_STATE_UNASSIGNED || state == XRM_DDB_STATE_NO_SESSION ||
           (isNamed && state == XRM_DDB_STATE_NO_CONNECTION);
}
bool loginFailed(uint32_t state, bool isNamed) {
    return loginStillPending(state, isNamed) || state == XRM_DDB_STATE_SESSION_FAILED;
}
bool logoutSettled(uint32_t state) {
    return state == XRM_DDB_STATE_UNASSIGNED || state == XRM_DDB_STATE_NO_CONNECTION ||
           state == XRM_DDB_STATE_NO_SESSION || state == XRM_DDB_STATE_SESSION_FAILED;
}

uint32_t runningState(XRMGT_HANDLE device, uint32_t targetId) {
    DEVICEENTRYISCSI now{};
    if (XRGetDDBEntry(device, &now, targetId) != XRMGT_NONE) return XRM_DDB_STATE_UNASSIGNED;
    return now.DeviceState;
}

// Releases what a slot holds and empties it: the adapter no longer has the
// entry, so the table does not either.
void emptySlot(HBATgtEntry &slot) {
    std::free(slot.dev);
    std::free(slot.CurrentIPInfo);
    std::free(slot.LunTbl);
    std::memset(&slot, 0, sizeof slot);
}

// A slot the adapter took: no longer pending; a removal leaves it empty. A
// live write gave the entry its new session, so a logout that failed before
// it is not owed any more (a flash-only slot keeps its running session and
// its mark).
void settleWritten(HBATgtEntry &slot) {
    if (isRemoval(*slot.dev)) {
        emptySlot(slot);
        return;
    }
    slot.modified = 0;
    if (!flashOnly(slot)) slot.logout = 0;
}

void traceAddressWithState(const char *title, const uint8_t *address, uint8_t state) {
    APP_TRACE(TRACE_ENTRY, "%s", title);
    displayIPv6add_v2(address, 0);
    APP_TRACE(TRACE_ENTRY, " state %u\n", state);
}

// ---- The three phases of the table save -------------------------------------------------

void logoutPhase(hbaEntry_t &entry, XRMGT_HANDLE device, FirstFailure &result) {
    uint32_t count = 0;
    hbaTgt_countLogoutTgts(&entry, &count);
    if (count > 0) {
        APP_TRACE(TRACE_RESULT,
                  "About to logout target entries: %d. This may take several minutes. Please "
                  "wait ...\n",
                  static_cast<int>(count));
    }
    for (uint32_t i = 0; i < HBA_MAX_TARGETS; ++i) {
        HBATgtEntry &slot = entry.TgtTbl[i];
        if (!occupied(slot) || flashOnly(slot)) continue;
        if (slot.logout != 0) {
            if (count > 0) {
                APP_TRACE(TRACE_RESULT, "Logging out target entry: %d of %d\r",
                          static_cast<int>(i), static_cast<int>(kProgressTotal));
            }
            const uint32_t rc = HBATGT_logout(&slot, device, i, 0, TGT_LOGOUT_OPT_SAVE);
            result.note(rc);
            // A session that did not end stays marked for the next save.
            if (rc == NARL_STATUS_SUCCESS) slot.logout = 0;
        } else if (slot.modified != 0) {
            if (count > 0) {
                APP_TRACE(TRACE_ENTRY, "\"Logging out\" modified target entry: %d of %d\r",
                          static_cast<int>(i), static_cast<int>(kProgressTotal));
            }
            result.note(HBATGT_logout(&slot, device, i, 0, TGT_LOGOUT_OPT_SAVE));
        }
    }
    if (count > 0) {
        APP_TRACE(TRACE_RESULT, "%s\r", kProgressWipe);
        APP_TRACE(TRACE_RESULT, "Done with logging out target entries.\n");
    }
}

void namedEntriesPhase(hbaEntry_t &entry, XRMGT_HANDLE device, uint32_t inst,
                       FirstFailure &result) {
    uint32_t count = 0;
    hbaTgt_countModifiedTgts(&entry, &count);
    if (count > 0) {
        APP_TRACE(TRACE_RESULT,
                  "About to save modified target entries: %d. This may take several minutes. "
                  "Please wait ...\n",
                  static_cast<int>(count));
    }
    for (uint32_t i = 0; i < HBA_MAX_TARGETS; ++i) {
        HBATgtEntry &slot = entry.TgtTbl[i];
        if (!occupied(slot) || slot.modified == 0 || !named(*slot.dev)) continue;
        if (count > 0) {
            APP_TRACE(TRACE_RESULT, "Saving target entry: %d of %d\r", static_cast<int>(i),
                      static_cast<int>(kProgressTotal));
        }
        const uint32_t rc = HBATGT_SetDDB(device, slot.dev, i, flashOnly(slot) ? 1 : 0, inst);
        result.note(rc);
        if (rc == NARL_STATUS_SUCCESS) settleWritten(slot);
    }
    if (count > 0) {
        APP_TRACE(TRACE_RESULT, "%s\r", kProgressWipe);
        APP_TRACE(TRACE_RESULT, "Done with saving modified target entries.\n");
    }
}

// Persistent send targets: every index is reserved before any is written, so
// that the targets the first one discovers never take another's index.
void sendTargetsPhase(hbaEntry_t &entry, XRMGT_HANDLE device, uint32_t inst,
                      FirstFailure &result) {
    auto pending = [&entry](uint32_t i) {
        const HBATgtEntry &slot = entry.TgtTbl[i];
        return occupied(slot) && slot.modified != 0 && !named(*slot.dev);
    };
    for (uint32_t i = 0; i < HBA_MAX_TARGETS; ++i) {
        if (!pending(i)) continue;
        const XRMGT_STATUS rc = XRSetRsvTIDDDBEntry(device, entry.TgtTbl[i].dev, i);
        iutils_trace_call(inst, "XRSetRsvTIDDDBEntry", rc);
        if (rc != XRMGT_NONE) {
            APP_TRACE(TRACE_ENTRY, "XRSetRsvTIDDDBEntry return code = 0x%x\n", rc);
            result.note(libraryFailure(rc));
        }
    }
    for (uint32_t i = 0; i < HBA_MAX_TARGETS; ++i) {
        if (!pending(i)) continue;
        HBATgtEntry &slot = entry.TgtTbl[i];
        const uint32_t rc = HBATGT_SetDDB(device, slot.dev, i, flashOnly(slot) ? 1 : 0, inst);
        result.note(rc);
        if (rc == NARL_STATUS_SUCCESS) settleWritten(slot);
    }
}

uint32_t countSlots(const hbaEntry_t *entry, uint32_t *count,
                    bool (*counted)(const HBATgtEntry &slot)) {
    if (entry == nullptr || count == nullptr) return NARL_STATUS_CORE_ERR_INV;
    *count = 0;
    if (entry->TgtTbl == nullptr) return NARL_STATUS_SUCCESS;
    for (uint32_t i = 0; i < HBA_MAX_TARGETS; ++i) {
        const HBATgtEntry &slot = entry->TgtTbl[i];
        if (occupied(slot) && counted(slot)) ++*count;
    }
    return NARL_STATUS_SUCCESS;
}

void printSaveComplete() { APP_TRACE(TRACE_RESULT, "Save Target/CHAP complete\n"); }

constexpr const char kResetRefusedNotice[] =
    "The action you have performed requires an HBA reset.\n"
    "However, the BIOS/UEFI is enabled on iSCSI or FCoE and resetting the\n"
    "HBA may crash the system, so HBA reboot is not automatic.\n"
    "Either reboot the system now or disable BIOS/UEFI boot for\n"
    "this HBA to update configuration.\n";

}  // namespace

// ---- One entry ------------------------------------------------------------------------------

void displayIPv6add_v2(const uint8_t *address, int lineEnd) {
    char text[IPV6_ADDR_STR_SIZE] = {};
    ipv6_addr_to_str(address, 0, text);
    APP_TRACE(TRACE_ENTRY, "%s%s", text, lineEnd != 0 ? "\n" : "");
}

uint32_t HBATGT_clear_IPv6Address(DEVICEENTRYISCSI *ddb, uint32_t inst) {
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (ddb == nullptr || entry == nullptr || entry->IFW == nullptr ||
        !xrm::families::isIPv6GenerationModel(entry->hbaModel)) {
        return NARL_STATUS_CORE_ERR_NO_HBA;
    }
    const uint8_t *local = ddb->IPv6AddrLocal.IPAddress;
    bool empty = true;
    for (size_t i = 0; i < sizeof ddb->IPv6AddrLocal.IPAddress; ++i) empty = empty && local[i] == 0;
    if (empty) return NARL_STATUS_SUCCESS;

    const INITFW &image = entry->IFW->IFW_image;
    uint8_t linkLocal[IPV6_ADDR_BYTES] = {0xfe, 0x80};
    std::memcpy(linkLocal + 8, image.IPv6InterfaceID, sizeof image.IPv6InterfaceID);
    APP_TRACE(TRACE_ENTRY, "Clearing the local IPv6 address ");
    displayIPv6add_v2(local, 1);
    traceAddressWithState("Port link-local address ", linkLocal, image.IPv6LinkLocalAddrState);
    traceAddressWithState("Port IPv6 address 0 ", image.IPv6Address0.IPAddress,
                          image.IPv6Address0State);
    traceAddressWithState("Port IPv6 address 1 ", image.IPv6Address1.IPAddress,
                          image.IPv6Address1State);
    std::memset(&ddb->IPv6AddrLocal, 0, sizeof ddb->IPv6AddrLocal);
    return NARL_STATUS_SUCCESS;
}

uint32_t HBATGT_SetDDB(XRMGT_HANDLE device, DEVICEENTRYISCSI *ddb, uint32_t targetId,
                       int flashOnlyWrite, uint32_t inst) {
    if (ddb == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // Not every model applies; the write goes on either way.
    HBATGT_clear_IPv6Address(ddb, inst);
    XRMGT_STATUS rc = XRMGT_NONE;
    if (flashOnlyWrite != 0) {
        rc = XRSetDDBEntryFlashOnly(device, ddb, targetId);
        iutils_trace_call(inst, "XRSetDDBEntryFlashOnly", rc);
    } else {
        rc = XRSetDDBEntry(device, ddb, targetId);
        iutils_trace_call(inst, "XRSetDDBEntry", rc);
        dump_DEVICEENTRYISCSI(inst, TRACE_ENTRY, ddb, targetId, nullptr);
    }
    // Nothing was written, so there is nothing to wait for.
    if (rc != XRMGT_NONE) return libraryFailure(rc);
    if (isRemoval(*ddb)) return NARL_STATUS_SUCCESS;

    const bool isNamed = named(*ddb);
    uint32_t state = XRM_DDB_STATE_UNASSIGNED;
    for (uint32_t read = 1;; ++read) {
        state = runningState(device, targetId);
        if (!loginStillPending(state, isNamed) || read == kLoginWaitReads) break;
        OSSSleep(kLoginWaitIntervalMs);
    }
    if (loginFailed(state, isNamed)) {
        APP_TRACE(TRACE_ENTRY,
                  "ERROR ***Failed to Log In TargetID[%d] deviceEntryISCSI.DeviceState = 0x%x\n",
                  static_cast<int>(targetId), state);
    }
    return NARL_STATUS_SUCCESS;
}

uint32_t HBATGT_logout(const HBATgtEntry *slot, XRMGT_HANDLE device, uint32_t targetId,
                       uint16_t reserved, uint16_t options) {
    TGTLOGOUTREQ request{};
    request.TargetID = static_cast<uint16_t>(targetId);
    request.Reserved = reserved;
    request.Options = options;
    request.NewIndex = kNoNewIndex;
    if (slot != nullptr && (slot->ActionFlags & TGT_ACTION_MOVED_AWAY) != 0) {
        request.NewIndex = static_cast<uint16_t>(slot->newIndex);
        request.Options = static_cast<uint16_t>(request.Options | XRM_LOGOUT_OPT_REINDEXED);
    }
    uint32_t result = NARL_STATUS_SUCCESS;
    const XRMGT_STATUS rc = XRSendiSCSILogout(device, &request);
    if (rc != XRMGT_NONE) {
        APP_TRACE(TRACE_ERROR, "XRSendiSCSILogout return code = 0x%x\n", rc);
        result = libraryFailure(rc);
    }
    for (uint32_t read = 0; read < kLogoutWaitReads; ++read) {
        OSSSleep(kLogoutWaitIntervalMs);
        if (logoutSettled(runningState(device, targetId))) break;
    }
    return result;
}

// ---- The table ------------------------------------------------------------------------------

uint32_t hbaTgt_countModifiedTgts(const hbaEntry_t *entry, uint32_t *count) {
    return countSlots(entry, count, [](const HBATgtEntry &slot) { return slot.modified != 0; });
}

uint32_t hbaTgt_countLogoutTgts(const hbaEntry_t *entry, uint32_t *count) {
    return countSlots(entry, count,
                      [](const HBATgtEntry &slot) { return slot.logout != 0 && !flashOnly(slot); });
}

uint32_t hbaTgt_saveTgtsByHBA(hbaEntry_t *entry, XRMGT_HANDLE device, uint32_t inst) {
    APP_TRACE_ENTERING();
    if (entry == nullptr || entry->TgtTbl == nullptr) return NARL_STATUS_SUCCESS;
    FirstFailure result;
    logoutPhase(*entry, device, result);
    namedEntriesPhase(*entry, device, inst, result);
    sendTargetsPhase(*entry, device, inst, result);
    return result.finish();
}

uint32_t hbaTgt_logoutTgtsByHBA(hbaEntry_t *entry, XRMGT_HANDLE device) {
    APP_TRACE_ENTERING();
    if (entry == nullptr || entry->TgtTbl == nullptr) return NARL_STATUS_SUCCESS;
    FirstFailure result;
    for (uint32_t i = 0; i < HBA_MAX_TARGETS; ++i) {
        HBATgtEntry &slot = entry->TgtTbl[i];
        if (!occupied(slot)) continue;
        // A boot target's session must not end while boot is enabled.
        if (flashOnly(slot)) return NARL_STATUS_CORE_ERR_BOOTCODE_ENABLED;
        if (isUnsavedIsnsEntry(slot)) continue;
        slot.modified = 1;
        result.note(HBATGT_logout(&slot, device, i, 0, TGT_LOGOUT_OPT_SAVE));
    }
    return result.finish();
}

int hbaTgt_ChapModified(hbaEntry_t *entry, uint32_t chapIndex) {
    if (entry == nullptr || entry->TgtTbl == nullptr) return 0;
    int marked = 0;
    for (uint32_t i = 0; i < HBA_MAX_TARGETS; ++i) {
        HBATgtEntry &slot = entry->TgtTbl[i];
        if (!occupied(slot) || slot.dev->CHAPTableIndex != chapIndex) continue;
        slot.modified = 1;
        marked = 1;
    }
    return marked;
}

int hbaTgt_checkChanges(uint32_t inst) {
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr || entry->TgtTbl == nullptr) return 0;
    const uint32_t slots = hba_isK7Q(inst) != 0 ? HBA_MAX_TARGETS : kPersistentSlots;
    for (uint32_t i = 0; i < slots; ++i) {
        const HBATgtEntry &slot = entry->TgtTbl[i];
        if (occupied(slot) && slot.modified != 0) return 1;
    }
    return hbaChap_checkChanges(inst);
}

// ---- Saving a port --------------------------------------------------------------------------

uint32_t hbaChap_saveToFlashByInst(uint32_t inst) {
    APP_TRACE_ENTERING();
    hbaEntry_t *hba = HBA_getHBAByInst(inst);
    if (hba == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (hbaChap_checkChanges(inst) == 0) return NARL_STATUS_SUCCESS;
    const uint32_t entries = hbaChap_saveEntriesByInst(inst);
    if (entries != NARL_STATUS_SUCCESS) return entries;
    const uint32_t targets = hbaTgt_saveTgtsByHBA(hba, hba->device, inst);
    return targets != NARL_STATUS_SUCCESS ? NARL_STATUS_CORE_ERR_DDB_SAVE_FAIL
                                          : NARL_STATUS_SUCCESS;
}

uint32_t hbaTgt_saveToFlashByInst(uint32_t inst) {
    APP_TRACE_ENTERING();
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;

    // The CHAP table first (it writes the targets after its entries); its
    // failure ends the save.
    if (const uint32_t chap = hbaChap_saveToFlashByInst(inst); chap != NARL_STATUS_SUCCESS)
        return chap;

    const uint32_t status = hbaTgt_saveTgtsByHBA(entry, entry->device, inst);

    // The boot-code block when the target save succeeded and it is marked
    // modified (a boot target chosen among the targets just saved, say).
    const uint32_t boot =
        status == NARL_STATUS_SUCCESS ? hbaBootcode_saveIfModified(inst) : NARL_STATUS_SUCCESS;

    // Then the host send targets. A failed target save stays the result
    // whatever the send targets' push returns, and so does a failed
    // boot-code write (it is not reported as a good save); send targets
    // suppressed by the configuration are not pushed, which does not make a
    // good save a failed one.
    const uint32_t pushed = hbaTgtDisco_saveSendTargets(entry);
    if (status != NARL_STATUS_SUCCESS) return status;
    if (boot != NARL_STATUS_SUCCESS) return boot;
    return pushed == NARL_STATUS_CORE_ERR_OPERATION_NOT_SUPPORTED ? NARL_STATUS_SUCCESS : pushed;
}

int displayBIOSUEFIProtectionMessage() {
    const uint32_t inst = HBA_getCurrentInstance();
    if (HBA_getHBAByInst(inst) == nullptr || HBA_canReset(inst) != 0) return 0;
    APP_TRACE(TRACE_RESULT, "%s", kResetRefusedNotice);
    menuPause(nullptr);
    return 1;
}

uint32_t hbaTgt_saveToFlash() {
    APP_TRACE_ENTERING();
    const uint32_t inst = HBA_getCurrentInstance();
    const uint32_t status = hbaTgt_saveToFlashByInst(inst);
    if (status == NARL_STATUS_SUCCESS) {
        const hbaEntry_t *entry = HBA_getHBAByInst(inst);
        const bool timeoutChanged =
            entry != nullptr && entry->portConfigParams.taskMgmtTimeOutModified == 1;
        HBA_RefreshByInst(inst);
        printSaveComplete();
        if (timeoutChanged) {
            APP_TRACE(TRACE_RESULT, "\n");
            APP_TRACE(TRACE_RESULT,
                      "********** Reboot the system for changes to take effect ************\n");
            APP_TRACE(TRACE_RESULT, "\n");
        }
        menuPause(nullptr);
    }
    // The notice says why no reset follows; it does not turn a failed save
    // into a success.
    displayBIOSUEFIProtectionMessage();
    return status;
}

uint32_t hbaTgt_askToSaveChanges(hbaEntry_t *entry) {
    APP_TRACE_ENTERING();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    const auto serial = core::fixedFieldText(entry->PortalInfo.SerialNum);
    core::FixedFieldText<sizeof(INITFW::iSCSIName)> name{};
    if (entry->IFW != nullptr) name = core::fixedFieldText(entry->IFW->IFW_image.iSCSIName);
    menuPrint("You have pending target changes to this port with\nSerial number:%s\n"
              "iSCSI Name: %s\nWould you like to save the target changes, not save changes, "
              "or refresh  (YES, NO, R)[YES]:",
              serial.text, name.text);
    char answer[HBA_ANSWER_SIZE];
    if (!HBA_readAnswer(answer, sizeof answer)) return NARL_STATUS_CORE_ERR_INV;
    menuToUpper(answer);
    if (answer[0] == '\0' || std::strcmp(answer, "Y") == 0 || std::strcmp(answer, "YES") == 0) {
        const uint32_t status = hbaTgt_saveToFlashByInst(static_cast<uint32_t>(entry->tableInst));
        if (status != NARL_STATUS_SUCCESS) {
            mevo_CorePrintError(static_cast<int32_t>(status));
            return status;
        }
        HBA_RefreshByInst(HBA_getCurrentInstance());
        printSaveComplete();
        menuPause(nullptr);
        return NARL_STATUS_SUCCESS;
    }
    if (std::strcmp(answer, "R") == 0) return HBA_Refresh();
    return NARL_STATUS_SUCCESS;
}
