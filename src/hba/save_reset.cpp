// Saving a port's pending changes, resetting the adapter and waiting for it.
#include "hba/save_reset.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/config_file.h"
#include "core/core_utils.h"
#include "core/error_catalog.h"
#include "core/fixed_field.h"
#include "core/session_modes.h"
#include "core/startup_state.h"
#include "core/status_codes.h"
#include "core/trace.h"
#include "framework/menu_engine.h"
#include "framework/menu_pause.h"
#include "hba/boot_code.h"
#include "hba/boot_state.h"
#include "hba/discovery.h"
#include "hba/hba_param_table.h"
#include "hba/merging_writes.h"
#include "hba/iutils.h"
#include "hba/port_content_hooks.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "hba/save_questions.h"
#include "hba/structure_dumps.h"
#include "hba/version_checks.h"
#include "narl/narl.h"
#include "os/firmware_gates.h"
#include "os/host_facts.h"
#include "os/sleep_clock.h"
#include "xrm/xrm_families.h"

namespace {

// ---- Process-wide state of the save ------------------------------------------------------

uint32_t saveWithoutAsking = 0;
// While non-zero, HBA_SaveHBASettings drops the reset that its writes asked for. HBA_Reset called
// directly does not consult it.
uint32_t suppressReset = 0;

// The compare snapshot: the image and room to spare.
#pragma pack(push, 1)
struct IfwSnapshot {
    INITFW image;
    uint8_t spare[11];
};
#pragma pack(pop)
// Together the two checks pin INITFW at 925 bytes: 925 plus the 11 spare ones make 936. The
// packing keeps padding from being added to that sum.
static_assert(sizeof(IfwSnapshot) == 936, "IfwSnapshot size");
static_assert(offsetof(IfwSnapshot, spare) == 925, "IfwSnapshot.spare");
IfwSnapshot snapshot{};
// Tells a kept image from the zero-filled buffer, which would otherwise pass for a real one.
bool snapshotKept = false;

// ---- Texts ---------------------------------------------------------------------------------

constexpr const char kNotPrivileged[] = "User not privileged for this operation.\n";

constexpr const char kResetNotice[] =
    "The action you have performed requires an HBA reset.\n"
    "However, the BIOS/UEFI is enabled on iSCSI or FCoE and resetting the\n"
    "HBA may crash the system, so HBA reboot is not automatic.\n"
    "Either reboot the system now or disable BIOS/UEFI boot for\n"
    "this HBA to update configuration.\n";

constexpr const char kResetQuestion[] =
    "Note: The action you have performed requires an HBA reset.\n"
    "However, the BIOS/UEFI is enabled and resetting the\n"
    "HBA may crash the system, so HBA reboot is not automatic.\n"
    "Either reboot the system now or disable BIOS/UEFI boot for\n"
    "this HBA to update configuration.\n"
    "Do you want to disable BIOS/UEFI on both ports and update IP Address?\n";

constexpr const char kBothPortsQuestion[] =
    "There are multiple ports on this HBA.\n"
    "Changes for all ports on this HBA can be saved by answering \"yes\".\n"
    "To save changes only for the selected HBA port answer \"no\".\n"
    "NOTE 1:If just the selected port is saved, then unsaved changes, if any, on other ports "
    "will be lost.\n"
    "NOTE 2:All ports to be saved each need to have an IP address configured.\n"
    "Do you want to save all ports on this HBA?[Yes]\n";

constexpr const char kZioRefusal[] =
    "If ZIO mode is enabled, the ZIO count must be valid (2 - 16).\n"
    "You must either disable ZIO mode or enter a valid ZIO count before proceeding.\n";

// ---- Small helpers -------------------------------------------------------------------------

// The reset question takes at most three characters.
constexpr size_t kSelectionSize = 4;


// Firmware state bits.
constexpr uint16_t kStateDhcpInProgress = 0x0008;
// This bit and the next are tested in dhcpState, whereas kStateDhcpInProgress is tested in State,
// so the three must not be joined into one mask.
constexpr uint16_t kStateDhcpEnabled = 0x0002;
constexpr uint16_t kStateDhcpDone = 0x0004;

// Attempts and interval together bound a wait. No sleep follows the last attempt, so an ACB wait
// sleeps at most 69 times 1 second, and a reset wait 31 times 4 seconds, 124 seconds in all,
// besides the time of the calls.
constexpr uint32_t kAcbWaitAttempts = 70;
constexpr uint32_t kAcbWaitIntervalMs = 1000;
constexpr uint32_t kResetWaitAttempts = 32;
constexpr uint32_t kResetWaitIntervalMs = 4000;
constexpr uint32_t kIsnsRecheckDelayMs = 1000;

// Either bit is enough for HBA_checkValidIPAddress, which then asks for no fixed IPv6 address.
constexpr uint16_t kIPv6AutoAddresses = hbafw::IPV6AO_LOC_LINK_AUTO | hbafw::IPV6AO_ROUTABLE_AUTO;

uint32_t instOf(const hbaEntry_t *entry) { return static_cast<uint32_t>(entry->tableInst); }

bool isDhcpOn(const INITFW &image) { return (image.DeviceInfo.TCPOptions & hbafw::TCPO_DHCP) != 0; }

bool allZero(const uint8_t *bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

// A true result is what lets the callers dereference parent and both of its ports without testing
// them again.
bool hasBothPorts(const hbaEntry_t *entry) {
    return entry->parent != nullptr && entry->parent->port0 != nullptr &&
           entry->parent->port1 != nullptr;
}

// ZIO mode on with a count outside 2 to 16, on a port whose family has a ZIO
// setting: the K7Q family has none, so its image bits are never a reason to
// refuse its save.
bool zioCountInvalid(const hbaEntry_t *entry) {
    if (entry == nullptr || entry->IFW == nullptr) return false;
    if (hba_isK7Q(static_cast<uint32_t>(entry->tableInst)) != 0) return false;
    const INITFW &image = entry->IFW->IFW_image;
    if ((image.FWOptions & hbafw::FWO_ZIO_ENABLE_MODE) == 0) return false;
    // The count matters only while the mode is on: then 2 and 16 pass, while 1 and 17 are refused.
    // With the mode off, a leftover 0 blocks nothing.
    return image.ZIO < 2 || image.ZIO > 16;
}

// ---- Waiting -----------------------------------------------------------------------------

enum class WaitKind { AfterAcb, AfterReset };

bool portReady(WaitKind kind, const XRMGT_FW_STATE &state, bool dhcpOff, bool ipv4Enabled) {
    uint16_t word = state.State;
    // A port without DHCP is not held up by this bit: 0x0008 becomes 0 and goes on to the tests
    // below.
    if (dhcpOff) word = static_cast<uint16_t>(word & ~kStateDhcpInProgress);
    // Only the exact value 0x0008 passes here. With a further bit set, such as 0x000A, the port is
    // not ready whatever linkStatus says.
    if (word == kStateDhcpInProgress && state.linkStatus == 0) return true;
    if (word != 0) return false;
    // After an ACB, the port's own model decides whether a DHCP address is to be expected: with
    // DHCP off or IPv4 disabled, a State of 0 is enough.
    if (kind == WaitKind::AfterAcb)
        return dhcpOff || !ipv4Enabled || (state.dhcpState & kStateDhcpDone) != 0;
    // After a reset, the adapter's own report decides instead of the model. A dhcpState of 0x0000
    // is ready, 0x0002 still waits for its address, and 0x0006 is ready.
    return (state.dhcpState & kStateDhcpEnabled) == 0 || (state.dhcpState & kStateDhcpDone) != 0;
}

// Polls the firmware state until portReady accepts it or the attempts run out. It blocks the
// calling thread throughout, and the two kinds of wait differ in patience as well as in the
// readiness test.
uint32_t waitUntilReady(uint32_t inst, WaitKind kind) {
    APP_TRACE(TRACE_RESULT, "inst %d Waiting for port to be ready\n", static_cast<int>(inst));
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    const uint32_t attempts = kind == WaitKind::AfterAcb ? kAcbWaitAttempts : kResetWaitAttempts;
    const uint32_t interval =
        kind == WaitKind::AfterAcb ? kAcbWaitIntervalMs : kResetWaitIntervalMs;
    // Taken once before the loop, since polling does not alter the model. A port without an image
    // counts as having DHCP off.
    const bool dhcpOff = entry->IFW == nullptr || !isDhcpOn(entry->IFW->IFW_image);
    const bool ipv4 = HBA_isIPv4Enabled(inst) != 0;
    for (uint32_t attempt = 1; attempt <= attempts; ++attempt) {
        XRMGT_FW_STATE state{};
        const XRMGT_STATUS rc = XRGetHbaFWStateProps(entry->device, &state);
        // A state query that fails is treated as "not ready yet" and does not end the wait,
        // because an adapter in the middle of a restart may be unable to answer.
        if (rc == XRMGT_NONE && portReady(kind, state, dhcpOff, ipv4)) return NARL_STATUS_SUCCESS;
        if (rc != XRMGT_NONE) iutils_trace_call(inst, "XRGetHbaFWStateProps", rc);
        if (attempt < attempts) OSSSleep(interval);
    }
    APP_TRACE(TRACE_ERROR, "Timedout waiting for card to return from reset\n");
    return NARL_STATUS_CORE_ERR_HBARESET;
}

// The readiness of the ports a save or reset waited for: the first wait that
// failed (106: a port never became ready) is what the save reports.
class Readiness {
public:
    // A later result never replaces an earlier failure: a timeout on the first port followed by
    // success on the second still reports the timeout.
    void note(uint32_t waitStatus) {
        if (status_ == NARL_STATUS_SUCCESS) status_ = waitStatus;
    }
    uint32_t status() const { return status_; }

private:
    uint32_t status_ = NARL_STATUS_SUCCESS;
};

// ---- The steps of a port save -------------------------------------------------------------

// The port whose saved image is kept for the trace compare
// (iscsi.cli.trace.output.dump.mem.fw.cmp.inst).
bool isCompareInstance(uint32_t inst) {
    const appConfig_t *config = cfg_get_record();
    return config != nullptr && config->dumpMemFwCmpInst.value == inst;
}

void keepSnapshotIfConfigured(uint32_t inst, const INITFW &image) {
    if (!isCompareInstance(inst)) return;
    // Clearing first zeroes the spare bytes too, so nothing of an earlier snapshot is left behind
    // the image.
    snapshot = IfwSnapshot{};
    snapshot.image = image;
    snapshotKept = true;
}

// An ACB write that took the port's running address down stopped because
// another program changed the same settings: the adapter's own settings
// are applied again, so that the port keeps its address. (The save is over:
// the model is read again after it, so this read needs no rebase.)
void restoreRunningAddress(const hbaEntry_t *entry) {
    const uint32_t inst = instOf(entry);
    // Another writer can get in between the read and the write, and the write is then refused
    // again. Each round reads anew, so that the handle knows the latest version, and the number of
    // rounds is bounded.
    for (int attempt = 0; attempt < HBA_MERGE_ATTEMPTS; ++attempt) {
        XRMGT_ACB current{};
        XRMGT_STATUS rc = XRGetACB(entry->device, &current);
        iutils_trace_call(inst, "XRGetACB", rc);
        if (rc == XRMGT_NONE) {
            rc = XRSetACB(entry->device, &current, XRM_ACB_APPLY_NOW);
            iutils_trace_call(inst, "XRSetACB", rc);
        }
        // Success and errors of other kinds both end the attempts; only a refusal over a changed
        // record is worth another read.
        if (!HBA_isStaleWriteRefusal(rc)) return;
    }
}

// The settings as an ACB, applied at once on an adapter that may be reset
// (after taking the running address down), else kept for the next reset.
// The ACB is made from the port's image at each attempt, so that a write
// after a merge carries the merged image; the wait for the port that follows
// is noted in readiness.
XRMGT_STATUS writeAcb(hbaEntry_t *entry, MergingWrites &writes, int *resetNeeded,
                      Readiness &readiness) {
    const uint32_t inst = instOf(entry);
    const XRMGT_HANDLE handle = entry->device;
    // Both ways of applying the settings share this lambda and differ only in option. It
    // dereferences entry->IFW, which HBA_SavePort has tested before coming here.
    auto setAcb = [&](uint32_t option) {
        return writes.write(PortWrite::Image, [&] {
            XRMGT_ACB acb{};
            mevo_CoreCopyIfwRecord(&entry->IFW->IFW_image, &acb);
            const XRMGT_STATUS rc = XRSetACB(handle, &acb, option);
            iutils_trace_call(inst, "XRSetACB", rc);
            return rc;
        });
    };

    // Without leave to reset, the running address stays up and the target sessions are not logged
    // out; the stored settings take effect at the next reset, which is why success asks for one.
    if (HBA_canReset_impl(entry) == 0) {
        const XRMGT_STATUS rc = setAcb(XRM_ACB_STORE_FOR_RESET);
        if (rc == XRMGT_NONE) {
            *resetNeeded = 1;
        } else if (!writes.stopped()) {
            APP_TRACE(TRACE_ERROR, "XRSetACB return code = 0x%x\n", rc);
        }
        // The wait also follows a failed write, but its result then stays in the background:
        // HBA_SavePort looks at readiness only when the writes themselves succeeded.
        readiness.note(HBA_waitAfterACB(inst));
        return rc;
    }

    // The sessions of the port's targets end before its address goes down;
    // the target save that follows the port's writes logs them in again.
    if (const auto logoutAll = HBA_targetSaveHooks().logoutAll; logoutAll != nullptr) {
        // A failed logout is traced and the address change goes on.
        const uint32_t loggedOut = logoutAll(entry, handle);
        if (loggedOut != NARL_STATUS_SUCCESS)
            APP_TRACE(TRACE_ENTRY, "inst %u target logout before the address change: %u\n", inst,
                      loggedOut);
    }
    XRMGT_STATUS rc = XRDisableACB(handle);
    iutils_trace_call(inst, "XRDisableACB", rc);
    // A failed disable does not end the save by itself. If the ACB can still be read and the image
    // read again, rc is back to XRMGT_NONE and the apply below is tried; otherwise the function
    // leaves here with the status of the failing read.
    if (rc != XRMGT_NONE) {
        XRMGT_ACB current{};
        rc = XRGetACB(handle, &current);
        iutils_trace_call(inst, "XRGetACB", rc);
        // The read tells the handle the image's newest version: the port's
        // image takes what changed in it first.
        if (rc == XRMGT_NONE) rc = writes.reread(PortRecord::Image);
        if (rc != XRMGT_NONE) {
            readiness.note(HBA_waitAfterACB(inst));
            return rc;
        }
    }
    rc = setAcb(XRM_ACB_APPLY_NOW);
    // Tested before the plain errors because the address may be down by now: a stopped write
    // applied nothing, so the adapter's own ACB has to bring the address back before the wait
    // below.
    if (writes.stopped()) {
        restoreRunningAddress(entry);
    } else if (rc == XRMGT_INV_INITFW_DATA) {
        // The user is told about the address here, and HBA_SavePort turns the same status into
        // NARL_STATUS_CORE_ERR_INITFW_INVALID.
        HBA_printInvalidIPMessage(1);
    } else if (rc != XRMGT_NONE) {
        APP_TRACE(TRACE_ERROR, "XRSetACB return code = 0x%x\n", rc);
    }
    readiness.note(HBA_waitAfterACB(inst));
    return rc;
}

// The whole image, with the adapter's iSNS settings kept across the write.
XRMGT_STATUS writeImage(hbaEntry_t *entry, MergingWrites &writes, int *resetNeeded) {
    const uint32_t inst = instOf(entry);
    const XRMGT_HANDLE handle = entry->device;

    XRM_ISNS_CONFIG isns{};
    // Becomes true only after a successful read. Without it, a failed read would lead to a
    // zero-filled record being put back over the adapter's iSNS settings. The image is written in
    // either case.
    bool isnsRead = false;
    if (HBA_isiSNSSupported(entry) != 0) {
        isns.RecordVersion = 3;
        const XRMGT_STATUS rc = XRGet_iSNSDiscoveryConfig(handle, &isns);
        if (rc != XRMGT_NONE) {
            APP_TRACE(TRACE_ERROR, "XRGet_iSNSDiscoveryConfig return code = 0x%x\n", rc);
        } else {
            // A rebase that fails returns before XRSetInitFW is reached, so the image is not
            // written on top of an undecided iSNS conflict.
            isnsRead = true;
            // The handle now knows the newest iSNS settings: the port's
            // settings, written later in the save, take what changed there.
            if (!writes.rebase(PortRecord::Isns, &isns)) return XRMGT_DEVICE_BUSY;
        }
    }
    const XRMGT_STATUS rc = writes.write(PortWrite::Image, [&] {
        // Taken inside the attempt, so that after a merge the snapshot holds the image as it was
        // last sent, not as it was before the merge.
        keepSnapshotIfConfigured(inst, entry->IFW->IFW_image);
        const XRMGT_STATUS set = XRSetInitFW(handle, &entry->IFW->IFW_image);
        iutils_trace_call(inst, "XRSetInitFW", set);
        return set;
    });
    // A stopped write leaves early: it neither asks for a reset nor puts the iSNS settings back.
    if (writes.stopped()) return rc;
    if (rc != XRMGT_NONE) APP_TRACE(TRACE_ERROR, "XRSetInitFW return code = 0x%x\n", rc);
    if (isnsRead) {
        // Goes straight to the library and not through writes, because isns holds the adapter's
        // own settings. The model's copy may contain edits that are still waiting for writeIsns. A
        // failure is traced and does not change the result of the image write.
        const XRMGT_STATUS back = XRSet_iSNSDiscoveryConfig(handle, &isns);
        iutils_trace_call(inst, "XRSet_iSNSDiscoveryConfig", back);
    }
    *resetNeeded = 1;
    return rc;
}

// The adapter answered "unknown" to an iSNS write: it counts as written when
// reading the settings back shows them.
bool isnsWriteLanded(hbaEntry_t *entry, MergingWrites &writes) {
    const XRM_ISNS_CONFIG &wanted = entry->IFW->iSNSConfig;
    XRM_ISNS_CONFIG back{};
    back.RecordVersion = 3;
    if (XRGet_iSNSDiscoveryConfig(entry->device, &back) != XRMGT_NONE) return false;
    // Compared before the rebase, because wanted refers to the model itself and the rebase may
    // change it.
    const bool landed = back.performiSNSDiscovery == wanted.performiSNSDiscovery &&
                        std::memcmp(&back.ipAddr, &wanted.ipAddr, sizeof back.ipAddr) == 0 &&
                        back.PortNumber == wanted.PortNumber;
    // The rebase stands first so that it runs even when the settings did not land: the read has
    // already moved the handle to the newest version, and the baseline must follow.
    return writes.rebase(PortRecord::Isns, &back) && landed;
}

// The iSNS settings and then the ACB of the current image. 0, 104 when an
// earlier write of this save failed, 105 or 125; the wait for the port after
// the ACB is noted in readiness. *unusable takes the status of a write that
// the library answered as unable to work (HBA_isLibraryUnusable).
uint32_t writeIsns(hbaEntry_t *entry, MergingWrites &writes, bool earlierWriteFailed,
                   int *resetNeeded, Readiness &readiness, XRMGT_STATUS *unusable) {
    const uint32_t inst = instOf(entry);
    hbaIFW_t &ifw = *entry->IFW;
    uint32_t status = NARL_STATUS_SUCCESS;
    // Nothing is sent after a failed write, and isnsModified stays set, so the settings are tried
    // again with the next save.
    if (earlierWriteFailed) {
        APP_TRACE(TRACE_ERROR, "Error saving ISNS settings: Could not open HBA\n");
        status = NARL_STATUS_CORE_ERR_HBAOPEN;
    } else {
        XRMGT_STATUS rc = writes.write(PortWrite::Isns, [&] {
            const XRMGT_STATUS set = XRSet_iSNSDiscoveryConfig(entry->device, &ifw.iSNSConfig);
            iutils_trace_call(inst, "XRSet_iSNSDiscoveryConfig", set);
            return set;
        });
        if (rc == XRMGT_UNKNOWN) {
            // Only the undecided answer gets this second look. The delay comes before the
            // read-back, and a match turns the answer into success; otherwise it stays
            // XRMGT_UNKNOWN and is handled as a failure below.
            OSSSleep(kIsnsRecheckDelayMs);
            if (isnsWriteLanded(entry, writes)) rc = XRMGT_NONE;
        }
        // Noted before the test for a stop, since that test may return and the caller would never
        // learn of it.
        if (HBA_isLibraryUnusable(rc)) *unusable = rc;
        if (writes.stopped()) return NARL_STATUS_CORE_ERR_WRITE_FAILED;
        if (rc != XRMGT_NONE) {
            // The settings are not on the adapter: the save must not claim them.
            APP_TRACE(TRACE_ERROR, "XRSet_iSNSDiscoveryConfig return code ret_isns=0x%x\n", rc);
            status = NARL_STATUS_CORE_ERR_WRITE_FAILED;
        } else {
            // The stored ACB follows the iSNS settings and is built inside the attempt, so it
            // carries the image as merged so far.
            rc = writes.write(PortWrite::Image, [&] {
                XRMGT_ACB acb{};
                mevo_CoreCopyIfwRecord(&ifw.IFW_image, &acb);
                const XRMGT_STATUS set = XRSetACB(entry->device, &acb, XRM_ACB_STORE_FOR_RESET);
                iutils_trace_call(inst, "XRSetACB", set);
                return set;
            });
            if (HBA_isLibraryUnusable(rc)) *unusable = rc;
            if (writes.stopped()) return NARL_STATUS_CORE_ERR_WRITE_FAILED;
            if (rc != XRMGT_NONE) {
                APP_TRACE(TRACE_ERROR, "XRSetACB return code = 0x%x\n", rc);
                status = NARL_STATUS_CORE_ERR_SAVE_INITFW;
            } else {
                readiness.note(HBA_waitAfterACB(inst));
                // Cleared only when both writes succeeded. If the ACB fails after the iSNS
                // settings went through, the mark stays and the next save sends both again.
                ifw.isnsModified = 0;
            }
        }
    }
    // Decided from the model's status flags after failed writes as well; only the returns for a
    // stopped save skip it.
    if ((ifw.iSNSConfig.StatusFlags & XRM_ISNS_NO_RESET_NEEDED) == 0) *resetNeeded = 1;
    return status;
}

// The adapter alias of the port's adapter-level parameters (its first 64
// characters).
XRMGT_STATUS writeAlias(hbaEntry_t *entry, MergingWrites &writes) {
    // The text is taken from the model inside the attempt, so a repeat after a merge sends the
    // current alias. The copy leaves the last byte 0, which keeps an alias that fills the whole
    // field terminated.
    return writes.write(PortWrite::Alias, [&] {
        char alias[sizeof entry->hbaParms->hbaParms.Alias] = {};
        std::memcpy(alias, entry->hbaParms->hbaParms.Alias, sizeof alias - 1);
        const XRMGT_STATUS rc = XRSetHBAAlias(entry->device, alias);
        iutils_trace_call(instOf(entry), "XRSetHBAAlias", rc);
        return rc;
    });
}

// Statuses such as NARL_STATUS_CORE_ERR_WRITE_FAILED or a readiness timeout print nothing here,
// because the step that produced them has traced its own message.
void printFinalMessage(uint32_t status) {
    switch (status) {
    case NARL_STATUS_CORE_ERR_CHAP_SAVE_FAIL:
        APP_TRACE(TRACE_ERROR, "Error saving CHAP settings.\n");
        break;
    case NARL_STATUS_CORE_ERR_DDB_SAVE_FAIL:
        APP_TRACE(TRACE_ERROR, "Error saving Target settings.\n");
        break;
    case NARL_STATUS_CORE_ERR_HBAOPEN:
        APP_TRACE(TRACE_ERROR, "Error saving FW settings: Could not open HBA\n");
        break;
    case NARL_STATUS_CORE_ERR_SETBOOTCODE:
        APP_TRACE(TRACE_ERROR, "Error writing Bootcode to FLASH\n");
        break;
    case NARL_STATUS_CORE_ERR_INITFW_INVALID:
        APP_TRACE(TRACE_ERROR, "InitFW values invalid. Save failed.\n");
        break;
    case NARL_STATUS_CORE_ERR_SAVE_INITFW:
        APP_TRACE(TRACE_ERROR, "Failed to save the InitFW values.\n");
        break;
    default: break;
    }
}

// ---- The reset question of the save ----------------------------------------------------------

// The answer "disable BIOS/UEFI on both ports": boot is switched off on each
// port of the adapter (on the first-generation chip through its two flag
// bits), to be written by the port saves that follow.
void disableBootOnAdapter(hbaEntry_t &entry) {
    // Without a parent the list holds just the given port. With one, the parent's two ports
    // replace it, and either of them may be null.
    hbaEntry_t *ports[] = {&entry, nullptr};
    if (entry.parent != nullptr) {
        ports[0] = entry.parent->port0;
        ports[1] = entry.parent->port1;
    }
    for (hbaEntry_t *port : ports) {
        if (port == nullptr) continue;
        if (port->hbaModel == XRM_MODEL_7300) {
            hbaBootcode_setFirstGenerationMode(port, 1);
        } else {
            setBootcodeFlags(port, 1);
        }
    }
}

enum class ResetAnswer { DisableBoot, NoReset, EndOfInput };

ResetAnswer askResetQuestion() {
    for (;;) {
        menuPrint("%s", kResetQuestion);
        menuPrint("\n");
        menuPrint(" 1. Yes\n");
        menuPrint(" 2. No\n");
        menuPrint("\n");
        menuPrint("Please Enter Selection: ");
        char answer[kSelectionSize];
        if (!HBA_readAnswer(answer, sizeof answer)) return ResetAnswer::EndOfInput;
        // Text that is no number gives 0 and falls to the default, as an empty line does, so the
        // question is asked again.
        switch (std::atoi(answer)) {
        case 1: return ResetAnswer::DisableBoot;
        case 2: return ResetAnswer::NoReset;
        default:
            APP_TRACE(TRACE_ERROR, "Invalid input.\n");
            // A pause that reports NARL_STATUS_CORE_ERR_INV ends the loop; otherwise a console
            // that can no longer be read could keep the question repeating.
            if (mevo_CorePause(nullptr) == NARL_STATUS_CORE_ERR_INV) return ResetAnswer::EndOfInput;
            break;
        }
    }
}

// Clears the request flags of one save whichever way it ends: the
// reset-if-necessary flag always, the save-without-asking flag when this
// save set it through its reset question.
class SaveRequestFlags {
public:
    SaveRequestFlags() = default;
    ~SaveRequestFlags() {
        if (askedReset_) HBA_SetSaveWithoutAsking(0);
        if (HBA_GetResetHBAIfNecessary() != 0) HBA_SetResetHBAIfNecessary(0);
    }
    // A copy would clear the flags at its own end as well, possibly while the save is still
    // running.
    SaveRequestFlags(const SaveRequestFlags &) = delete;
    SaveRequestFlags &operator=(const SaveRequestFlags &) = delete;
    void noteResetQuestion() { askedReset_ = true; }

private:
    bool askedReset_ = false;
};

// Which ports the save writes, after the address checks.
struct SavePlan {
    // A null first means that nothing may be written. second is set only together with first, when
    // both ports are to be saved.
    hbaEntry_t *first = nullptr;
    hbaEntry_t *second = nullptr;
};

SavePlan planSave(hbaEntry_t *entry, bool bothPortsWanted) {
    SavePlan plan;
    // The selected port must pass on its own account, even when both ports were asked for.
    if (HBA_checkValidIPAddress(entry) != NARL_STATUS_SUCCESS) return plan;
    if (bothPortsWanted) {
        hbaEntry_t *p0 = entry->parent->port0;
        hbaEntry_t *p1 = entry->parent->port1;
        // One port without a usable address does not refuse the save: the plan falls back to the
        // selected port, which has already passed.
        if (HBA_checkValidIPAddress(p0) == NARL_STATUS_SUCCESS &&
            HBA_checkValidIPAddress(p1) == NARL_STATUS_SUCCESS) {
            plan.first = p0;
            plan.second = p1;
            return plan;
        }
    }
    plan.first = entry;
    return plan;
}

void rereadAdapterPorts(hbaEntry_t *entry) {
    if (hasBothPorts(entry)) {
        // Both instance numbers are copied out before the first refresh, so the second refresh
        // does not depend on what the first one does to the entries.
        const uint32_t first = instOf(entry->parent->port0);
        const uint32_t second = instOf(entry->parent->port1);
        HBA_RefreshByInst(first);
        HBA_RefreshByInst(second);
    } else {
        HBA_RefreshByInst(instOf(entry));
    }
}

}  // namespace

// ---- Change detection ------------------------------------------------------------------------

int HBAFW_checkHBAIFWChanges(uint32_t inst) {
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr || entry->IFW == nullptr) return 0;
    return (entry->IFW->modified != 0 || entry->IFW->isnsModified != 0) ? 1 : 0;
}

int hbaParams_checkChanges(uint32_t inst) {
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr || entry->hbaParms == nullptr) return 0;
    return entry->hbaParms->modified != 0 ? 1 : 0;
}

int HBA_checkForChanges(uint32_t inst) {
    // The tests run in turn and the first that finds a change decides the answer. A hook that is
    // not set counts as no change.
    if (const int changed = HBAFW_checkHBAIFWChanges(inst); changed != 0) return changed;
    // The targets layer's test answers for the CHAP table and the targets.
    if (const auto check = HBA_targetSaveHooks().checkChanges; check != nullptr) {
        if (const int changed = check(inst); changed != 0) return changed;
    }
    if (const int changed = hbaBootcode_checkChanges(inst); changed != 0) return changed;
    return hbaParams_checkChanges(inst);
}

uint32_t HBA_askToSaveChanges(uint32_t inst) {
    APP_TRACE_ENTERING();
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    // Both texts start out empty, so the question can still be printed for a port that has no
    // entry or no image.
    core::FixedFieldText<sizeof(HBAISCSIPORTAL::SerialNum)> serial{};
    core::FixedFieldText<sizeof(INITFW::iSCSIName)> name{};
    if (entry != nullptr) serial = core::fixedFieldText(entry->PortalInfo.SerialNum);
    if (entry != nullptr && entry->IFW != nullptr)
        name = core::fixedFieldText(entry->IFW->IFW_image.iSCSIName);
    menuPrint("You have pending changes to this port with\nSerial number:%s\niSCSI Name: %s\n"
              "Would you like to save, not save, or refresh (YES, NO, R) [YES]:",
              serial.text, name.text);
    char answer[HBA_ANSWER_SIZE];
    if (!HBA_readAnswer(answer, sizeof answer)) return NARL_STATUS_CORE_ERR_INV;
    menuToUpper(answer);
    // The answer is upper-cased beforehand, so "yes" and "Yes" match too, and an empty line takes
    // the default offered in brackets.
    if (answer[0] == '\0' || std::strcmp(answer, "Y") == 0 || std::strcmp(answer, "YES") == 0) {
        const uint32_t status = HBA_SaveHBASettings(inst);
        if (status != NARL_STATUS_SUCCESS) {
            mevo_CorePrintError(static_cast<int32_t>(status));
            if (checkPause() == NARL_STATUS_SUCCESS) menuPause(nullptr);
        }
        return status;
    }
    if (std::strcmp(answer, "R") == 0) return HBA_Refresh();
    // Any other answer, "NO" as well as an unknown word, ends here: nothing is written and the
    // pending changes remain in the model.
    return NARL_STATUS_SUCCESS;
}

// ---- Saving ------------------------------------------------------------------------------------

uint32_t HBA_checkValidIPAddress(const hbaEntry_t *entry) {
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_INV;
    if (entry->IFW == nullptr) return NARL_STATUS_CORE_ERR_SAVE_INITFW;
    const uint32_t inst = instOf(entry);
    const INITFW &image = entry->IFW->IFW_image;
    // One usable protocol is enough, but it must be enabled: an IPv4 address stored while IPv4 is
    // off does not count, and IPv6 then has to supply one. With DHCP on, the fixed address may be
    // all zero.
    if (HBA_isIPv4Enabled(inst) != 0 &&
        (isDhcpOn(image) || !allZero(image.IPAddr.IPAddress, 4))) {
        return NARL_STATUS_SUCCESS;
    }
    // Any one of four sources will do: an automatic-address bit, an interface identifier, or
    // either of the two fixed addresses.
    if (HBA_isIPv6Enabled(inst) != 0 &&
        ((image.IPv6AddOptions & kIPv6AutoAddresses) != 0 ||
         !allZero(image.IPv6InterfaceID, sizeof image.IPv6InterfaceID) ||
         !allZero(image.IPv6Address0.IPAddress, sizeof image.IPv6Address0.IPAddress) ||
         !allZero(image.IPv6Address1.IPAddress, sizeof image.IPv6Address1.IPAddress))) {
        return NARL_STATUS_SUCCESS;
    }
    return NARL_STATUS_CORE_ERR_SAVE_INITFW;
}

uint32_t HBA_printInvalidIPMessage(int flag) {
    if (flag != 0) {
        APP_TRACE(TRACE_RESULT, "%s\n",
                  "There must always be a valid IP address configured before any save operation "
                  "to the card.");
        APP_TRACE(TRACE_RESULT, "%s\n", "Save operation abandoned.");
    }
    return NARL_STATUS_SUCCESS;
}

int AskSaveBothPorts() {
    // Answers yes without printing anything. HBA_SaveHBASettings relies on this after its reset
    // question, where either choice sets the flag and so leads to both ports being planned.
    if (HBA_SaveWithoutAsking() != 0) return HBA_ANSWER_YES;
    return HBA_askYesByDefault(kBothPortsQuestion);
}

int AskSaveWhenBootEnable() { return HBA_askYesByDefault("Save with boot enabled?[Yes]\n"); }

uint32_t HBA_SaveWithoutAsking() { return saveWithoutAsking; }
void HBA_SetSaveWithoutAsking(uint32_t value) { saveWithoutAsking = value; }

uint32_t HBAFW_getSuppressReset() { return suppressReset; }
void HBAFW_setSuppressReset(uint32_t value) { suppressReset = value; }

uint32_t HBAFW_CheckZIO() {
    const hbaEntry_t *entry = HBA_getCurrentHBA();
    // Looks at the currently selected port, not at a given instance. The three results are this
    // error status, 1 for a count that must be corrected, and 0 for settings that may be saved.
    if (entry == nullptr || checkIfZIOSupported() != NARL_STATUS_SUCCESS)
        return NARL_STATUS_CORE_ERR_HBAINV;
    return zioCountInvalid(entry) ? 1 : 0;
}

// Writes what is pending in a fixed order: image or ACB, link word, alias, adapter-level
// parameters, iSNS settings, then targets and boot code. An ordinary failure lets the following
// adapter writes go on, and the latest failure sets the status; a stop over conflicting changes
// returns at once. Targets and boot code wait until everything before them has succeeded. Each
// pending mark is cleared only after its own write succeeded, so a failed part is still pending.
uint32_t HBA_SavePort(hbaEntry_t *entry, int *resetNeeded) {
    APP_TRACE_ENTERING();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    int ignoredReset = 0;
    // Lets the steps below set the request without testing for null.
    int *reset = resetNeeded != nullptr ? resetNeeded : &ignoredReset;
    hbaIFW_t *ifw = entry->IFW;
    const bool isns = ifw != nullptr && HBA_isiSNSSupported(entry) != 0;
    // The iSNS settings are rewritten with every image change.
    if (isns && ifw->modified != 0) ifw->isnsModified = 1;

    if (OSSIsUserAdmin() == 0) {
        APP_TRACE(TRACE_ERROR, "%s", kNotPrivileged);
        return NARL_STATUS_CORE_ERR_USER_NOT_PRIVILEGED_FOR_OPERATION;
    }
    if (const uint32_t invalid = HBA_checkValidIPAddress(entry); invalid != NARL_STATUS_SUCCESS)
        return invalid;

    const uint32_t inst = instOf(entry);
    const XRMGT_HANDLE handle = entry->device;
    // One object serves the whole port, so a stop that happens inside writeAcb, writeImage or
    // writeIsns is visible to the check after each step.
    MergingWrites writes(*entry);
    // Another program changed what this save would write, in the same
    // setting: the save stops there, says so and fails.
    auto stopped = [&writes]() {
        if (!writes.stopped()) return false;
        APP_TRACE(TRACE_ERROR, "%s", writes.stopText().c_str());
        return true;
    };
    uint32_t status = NARL_STATUS_SUCCESS;
    bool anyWrite = false;
    XRMGT_STATUS lastWrite = XRMGT_NONE;  // the result of the most recent write
    // The first write the library answered as unable to work: the save then
    // reports the library's own text and 102.
    XRMGT_STATUS unusable = XRMGT_NONE;
    Readiness readiness;
    auto noteWrite = [&](XRMGT_STATUS rc) {
        anyWrite = true;
        lastWrite = rc;
        // Later failures do not replace the first such status, which is the one reported at the
        // end.
        if (unusable == XRMGT_NONE && HBA_isLibraryUnusable(rc)) unusable = rc;
    };

    if (ifw != nullptr && ifw->modified != HBAFW_UNCHANGED) {
        // The ACB path is taken only for a change marked exactly HBAFW_CHANGED on a port that
        // supports it. Other non-zero marks send the whole image, which asks for a reset.
        const bool acb = ifw->acbSupported != 0 && ifw->modified == HBAFW_CHANGED;
        const XRMGT_STATUS rc =
            acb ? writeAcb(entry, writes, reset, readiness) : writeImage(entry, writes, reset);
        if (stopped()) return NARL_STATUS_CORE_ERR_WRITE_FAILED;
        noteWrite(rc);
        if (rc == XRMGT_NONE) {
            ifw->modified = HBAFW_UNCHANGED;
            HBA_SyncBootcodeDHCP(entry);
        } else {
            status = rc == XRMGT_INV_INITFW_DATA ? NARL_STATUS_CORE_ERR_INITFW_INVALID
                                                 : NARL_STATUS_CORE_ERR_SAVE_INITFW;
        }
    }

    if (entry->portConfigParams.linkModified != 0) {
        const XRMGT_STATUS rc = writes.write(PortWrite::Link, [&] {
            const XRMGT_STATUS set =
                XRSetAutoNegFlowCntlLinkSpd(handle, entry->portConfigParams.autoNegFlowCntlLinkSpd);
            iutils_trace_call(inst, "XRSetAutoNegFlowCntlLinkSpd", set);
            return set;
        });
        if (stopped()) return NARL_STATUS_CORE_ERR_WRITE_FAILED;
        noteWrite(rc);
        if (rc != XRMGT_NONE) {
            APP_TRACE(TRACE_ERROR, "XRSetAutoNegFlowCntlLinkSpd return code = 0x%x\n", rc);
            status = NARL_STATUS_CORE_ERR_WRITE_FAILED;
        } else {
            entry->portConfigParams.linkModified = 0;
        }
    }

    // This mark takes no port as argument. When two ports are saved in turn, the first successful
    // alias write clears it and the second port sends no alias.
    if (entry->hbaParms != nullptr && getHbaAliasChanged() != 0) {
        const XRMGT_STATUS rc = writeAlias(entry, writes);
        if (stopped()) return NARL_STATUS_CORE_ERR_WRITE_FAILED;
        noteWrite(rc);
        if (rc != XRMGT_NONE) {
            // The alias has not reached the adapter: the mark stays.
            APP_TRACE(TRACE_ERROR, "XRSetHBAAlias return code = 0x%x\n", rc);
            status = NARL_STATUS_CORE_ERR_WRITE_FAILED;
        } else {
            setHbaAliasChanged(0);
        }
    }

    if (entry->hbaParms != nullptr && entry->hbaParms->modified != 0) {
        XRMGT_STATUS rc = writes.write(PortWrite::AdapterLevel, [&] {
            const XRMGT_STATUS set = XRSetHBALevelParams(handle, &entry->hbaParms->hbaParms);
            iutils_trace_call(inst, "XRSetHBALevelParams", set);
            return set;
        });
        if (stopped()) return NARL_STATUS_CORE_ERR_WRITE_FAILED;
        // An adapter without adapter-level parameters stored nothing, so
        // nothing waits for a reset either.
        const bool stored = rc != XRMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
        // From here on the missing support counts as success: the pending mark is cleared and the
        // iSNS step is not held back, while stored still remembers that no reset is needed.
        if (!stored) rc = XRMGT_NONE;
        noteWrite(rc);
        if (rc != XRMGT_NONE) {
            APP_TRACE(TRACE_ERROR, "XRSetHBALevelParams return code = 0x%x\n", rc);
            status = NARL_STATUS_CORE_ERR_WRITE_FAILED;
        } else {
            entry->hbaParms->modified = 0;
        }
        // status covers the earlier writes as well, so a failure among them keeps this step from
        // asking for a reset.
        if (status == NARL_STATUS_SUCCESS && stored) *reset = 1;
    }

    // A library that cannot work takes no iSNS write either; the settings
    // stay pending.
    if (isns && ifw->isnsModified != 0 && unusable == XRMGT_NONE) {
        // Only the most recent write counts as the earlier failure. If the image failed but the
        // link word after it succeeded, the iSNS settings are still sent, while status keeps the
        // image's error and the save fails.
        const uint32_t isnsStatus = writeIsns(entry, writes, anyWrite && lastWrite != XRMGT_NONE,
                                              reset, readiness, &unusable);
        if (stopped()) return NARL_STATUS_CORE_ERR_WRITE_FAILED;
        if (isnsStatus != NARL_STATUS_SUCCESS) status = isnsStatus;
    }

    // Takes precedence over the status collected so far, and leaves before the targets and the
    // boot code are touched.
    if (unusable != XRMGT_NONE) return HBA_reportLibraryUnusable(unusable);
    // A port that never became ready is reported only when the writes succeeded, so the timeout
    // cannot hide the write error behind it. It then keeps the targets and the boot code from
    // being written.
    if (status == NARL_STATUS_SUCCESS) status = readiness.status();

    // Once the writes above succeeded: the targets (with the CHAP table),
    // through the targets layer.
    if (const auto save = HBA_targetSaveHooks().saveToFlash;
        status == NARL_STATUS_SUCCESS && save != nullptr) {
        status = save(inst);
    }
    // The send targets are pushed by the target save above; the boot-code
    // block follows when everything before it succeeded.
    if (status == NARL_STATUS_SUCCESS) status = hbaBootcode_saveIfModified(inst);
    printFinalMessage(status);
    return status;
}

// Puts its questions and checks first, then writes one or both ports, resets the adapter if a
// write asked for it, and finally reads the ports again. Because the first write comes after the
// last question, a return from any of the questions leaves the pending settings unwritten.
uint32_t HBA_SaveHBASettings(uint32_t inst) {
    APP_TRACE_ENTERING();
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (OSSIsUserAdmin() == 0) {
        APP_TRACE(TRACE_ERROR, "%s", kNotPrivileged);
        return NARL_STATUS_CORE_ERR_USER_NOT_PRIVILEGED_FOR_OPERATION;
    }
    if (entry->IFW == nullptr) return NARL_STATUS_SUCCESS;
    const bool interactive = paramIsInteractiveMode() != 0;

    // Returns above this point leave the request flags as they were; from here on, leaving the
    // function clears them.
    SaveRequestFlags requestFlags;

    const uint16_t bootFlags = entry->BootcodeInfo.BootcodeData.Flags;
    // The disabled bit outweighs the enabled one: with both set, boot counts as off and no
    // question is asked.
    const bool bootOn =
        (bootFlags & HBABOOT_FLAG_ENABLED) != 0 && (bootFlags & HBABOOT_FLAG_DISABLED) == 0;
    if (interactive && bootOn) {
        APP_TRACE(TRACE_WARNING, "Possible OS Crash if booted from iSCSI and HBA is reset\n");
        APP_TRACE(TRACE_WARNING, "or boot target is logged out, or chap is converted.\n");
        const int answer = AskSaveWhenBootEnable();
        // End of input is reported as an error, whereas a plain "no" is a choice of the user and
        // returns success with nothing saved.
        if (answer == HBA_ANSWER_END_OF_INPUT) return NARL_STATUS_CORE_ERR_INV;
        if (answer != HBA_ANSWER_YES) return NARL_STATUS_SUCCESS;
    }

    bool noResetWanted = false;
    // The question comes up only when both hold: the adapter may not be reset, and a
    // reset-if-necessary was requested for this save.
    if (HBA_canReset(inst) == 0 && HBA_GetResetHBAIfNecessary() != 0) {
        // Noted before the answer is known, so that the flag set by either answer is cleared again
        // when the save ends.
        requestFlags.noteResetQuestion();
        switch (askResetQuestion()) {
        case ResetAnswer::DisableBoot:
            if (interactive) disableBootOnAdapter(*entry);
            HBA_SetSaveWithoutAsking(1);
            break;
        case ResetAnswer::NoReset:
            // Kept in a local because the request flag is cleared right below. The save goes
            // ahead, and the reset at its end is skipped even if a write asks for it.
            noResetWanted = true;
            HBA_SetSaveWithoutAsking(1);
            HBA_SetResetHBAIfNecessary(0);
            break;
        case ResetAnswer::EndOfInput: return NARL_STATUS_CORE_ERR_INV;
        }
    }

    if (zioCountInvalid(entry)) {
        APP_TRACE(TRACE_RESULT, "%s", kZioRefusal);
        menuPause(nullptr);
        return NARL_STATUS_CORE_ERR_INV;
    }

    bool bothPortsWanted = false;
    // Outside interactive mode the other port is left alone and the plan covers just the selected
    // one.
    if (interactive && hasBothPorts(entry)) {
        const int answer = AskSaveBothPorts();
        if (answer == HBA_ANSWER_END_OF_INPUT) return NARL_STATUS_CORE_ERR_INV;
        bothPortsWanted = answer == HBA_ANSWER_YES;
    }
    const SavePlan plan = planSave(entry, bothPortsWanted);
    if (plan.first == nullptr) {
        // Nothing was written: the pending changes stay for the user to mend.
        HBA_printInvalidIPMessage(1);
        return NARL_STATUS_CORE_ERR_INITFW_INVALID;
    }

    int resetNeeded = 0;
    // Both port saves share one request. They only ever set it to 1, so a reset asked for by the
    // first port is not lost when the second needs none.
    uint32_t status = HBA_SavePort(plan.first, &resetNeeded);
    // A failure on the first port leaves the second unwritten.
    if (status == NARL_STATUS_SUCCESS && plan.second != nullptr)
        status = HBA_SavePort(plan.second, &resetNeeded);

    if (HBAFW_getSuppressReset() != 0) resetNeeded = 0;
    // Depends on the request and not on status: when a later step failed, the settings stored
    // before it still get their reset.
    if (!noResetWanted && resetNeeded == 1) {
        const uint32_t rc = HBA_Reset(inst);
        if (rc != NARL_STATUS_SUCCESS) {
            APP_TRACE(TRACE_ERROR, "Error Reseting the HBA\n");
            // A failed reset replaces the result of the save, even one that was already a failure.
            status = rc;
        } else {
            entry->IFW->modified = HBAFW_UNCHANGED;
        }
    }

    // Done after failures too, and only after the reset, so that the model shows what the adapter
    // holds by then.
    rereadAdapterPorts(entry);
    return status;
}

uint32_t HBA_saveHBAAlias(uint32_t inst) {
    APP_TRACE_ENTERING();
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    // Nothing to do counts as success. The other pending changes of the port are neither written
    // nor cleared by this function.
    if (entry->hbaParms == nullptr || getHbaAliasChanged() == 0) return NARL_STATUS_SUCCESS;
    MergingWrites writes(*entry);
    const XRMGT_STATUS rc = writeAlias(entry, writes);
    if (rc != XRMGT_NONE) {
        // Neither port takes the refused alias, and it stays pending.
        if (writes.stopped()) APP_TRACE(TRACE_ERROR, "%s", writes.stopText().c_str());
        APP_TRACE(TRACE_RESULT, "Failed to update alias.\n");
        menuPause(nullptr);
        return NARL_STATUS_CORE_ERR_WRITE_FAILED;
    }
    APP_TRACE(TRACE_RESULT, "Successfully updated alias.\n");
    // A local copy is needed because the loop below clears alias fields, and the written port can
    // itself be one of the two it visits.
    char alias[sizeof entry->hbaParms->hbaParms.Alias] = {};
    std::memcpy(alias, entry->hbaParms->hbaParms.Alias, sizeof alias - 1);
    if (entry->parent != nullptr) {
        for (hbaEntry_t *port : {entry->parent->port0, entry->parent->port1}) {
            if (port == nullptr || port->hbaParms == nullptr) continue;
            char *field = port->hbaParms->hbaParms.Alias;
            // Clearing the whole field first keeps the tail of a longer old alias from surviving:
            // "LAB-NORTH" replaced by "LAB" leaves only "LAB". A field that already matches is not
            // touched.
            if (std::strncmp(field, alias, sizeof alias - 1) != 0) {
                std::memset(field, 0, sizeof port->hbaParms->hbaParms.Alias);
                std::memcpy(field, alias, sizeof alias - 1);
            }
        }
    }
    menuPause(nullptr);
    setHbaAliasChanged(0);
    return NARL_STATUS_SUCCESS;
}

// ---- Reset and readiness ---------------------------------------------------------------------

int HBA_canReset_impl(const hbaEntry_t *entry) {
    // A port without an adapter gets the same answer as one that boots from it, so writeAcb stores
    // its settings for a later reset instead of taking its address down.
    if (entry == nullptr || entry->parent == nullptr) return 0;
    // Boot on either port holds the reset back for both.
    if (hasBothPorts(entry))
        return (hbaBootcode_IsEnabled(entry->parent->port0) == 0 &&
                hbaBootcode_IsEnabled(entry->parent->port1) == 0)
                   ? 1
                   : 0;
    return hbaBootcode_IsEnabled(entry) != 0 ? 0 : 1;
}

int HBA_canReset(uint32_t inst) { return HBA_canReset_impl(HBA_getHBAByInst(inst)); }

uint32_t HBA_Reset_impl(uint32_t inst, int chipReset) {
    APP_TRACE_ENTERING();
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    // A reset changes the adapter as a save does: only an administrator may.
    if (OSSIsUserAdmin() == 0) {
        APP_TRACE(TRACE_ERROR, "%s", kNotPrivileged);
        return NARL_STATUS_CORE_ERR_USER_NOT_PRIVILEGED_FOR_OPERATION;
    }
    if (entry->IFW != nullptr) entry->IFW->modified = HBAFW_UNCHANGED;
    // Boot from the adapter, or a boot factory restore that found the
    // adapter booting, holds the reset until the system is rebooted.
    if (HBA_canReset(inst) == 0 || hbaBootcode_isResetBlocked(inst) != 0) {
        APP_TRACE(TRACE_RESULT, "%s", kResetNotice);
        menuPause(nullptr);
        // Returns success although no reset took place. HBA_SaveHBASettings therefore does not
        // report a save as failed just because its reset has to wait for a reboot.
        return NARL_STATUS_SUCCESS;
    }
    XRMGT_RESET_OPTIONS options{};
    // A chip reset needs both the caller's request and a K7Q adapter. Saves come through
    // HBA_Reset, which passes 0 and so resets the port function; HBA_bootHBA passes 1.
    options.ResetOptions = (chipReset != 0 && hba_isK7Q(inst) != 0) ? XRMGT_DEF_HBA_CHIP_RESET
                                                                    : XRMGT_DEF_PORT_FUNCTION_RESET;
    APP_TRACE(TRACE_RESULT, "Resetting HBA.  This may take a few minutes.\n");
    const XRMGT_STATUS rc = XRResetHBA(entry->device, &options);
    iutils_trace_call(inst, "XRResetHBA", rc);
    Readiness readiness;
    // Both ports are waited for, whichever was named, and the second wait runs even when the first
    // timed out. The status is the first failure of the two, and the sleeping can add up to twice
    // 124 seconds.
    if (hasBothPorts(entry)) {
        readiness.note(HBA_waitAfterReset(instOf(entry->parent->port0)));
        readiness.note(HBA_waitAfterReset(instOf(entry->parent->port1)));
    } else {
        readiness.note(HBA_waitAfterReset(inst));
    }
    return readiness.status();
}

uint32_t HBA_Reset(uint32_t inst) { return HBA_Reset_impl(inst, 0); }

uint32_t HBA_bootHBA() {
    APP_TRACE_ENTERING();
    if (HBA_getCurrentHBA() == nullptr) {
        APP_TRACE(TRACE_WARNING, "No HBAs Detected in system\n\n");
        menuPause(nullptr);
        return NARL_STATUS_CORE_ERR_NO_HBA;
    }
    menuPrint("Do you want to reset the selected HBA now?\n");
    char answer[HBA_ANSWER_SIZE];
    if (!HBA_readAnswer(answer, sizeof answer)) return NARL_STATUS_CORE_ERR_INV;
    // Judged by mevo_CoreIsYes alone, without the rule of HBA_yesByDefault that takes an empty
    // line for yes. Any other answer returns success without a reset.
    if (mevo_CoreIsYes(answer) != 0) return HBA_Reset_impl(HBA_getCurrentInstance(), 1);
    return NARL_STATUS_SUCCESS;
}

// Polls each second, for changes that take effect without a full restart.
uint32_t HBA_waitAfterACB(uint32_t inst) { return waitUntilReady(inst, WaitKind::AfterAcb); }

uint32_t HBA_waitAfterReset(uint32_t inst) { return waitUntilReady(inst, WaitKind::AfterReset); }

// ---- The compare snapshot ----------------------------------------------------------------

void HBA_clearIFWSnapshot() {
    // Image and mark are cleared together, so HBA_getIFWSnapshot returns null until the next image
    // write of the configured port.
    snapshot = IfwSnapshot{};
    snapshotKept = false;
}

// The pointer refers to the one static snapshot: a later image write of the configured port or a
// clear changes what it points to.
const INITFW *HBA_getIFWSnapshot() { return snapshotKept ? &snapshot.image : nullptr; }

void HBA_dumpIFWAgainstSnapshot(const hbaEntry_t *entry, uint32_t level) {
    if (entry == nullptr || entry->IFW == nullptr || !snapshotKept) return;
    const uint32_t inst = instOf(entry);
    // The snapshot does not record which port it came from. The configured instance ties the two
    // together, when it is kept as well as here.
    if (!isCompareInstance(inst)) return;
    dump_FW_cmp(inst, level, &entry->IFW->IFW_image, &snapshot.image, nullptr);
}
