// The operations that change a port's targets (see the header).
#include "targets/target_operations.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core_utils.h"
#include "core/error_catalog.h"
#include "core/ipv6_text.h"
#include "core/session_modes.h"
#include "core/status_codes.h"
#include "core/trace.h"
#include "framework/menu_engine.h"
#include "framework/menu_pause.h"
#include "hba/discovery.h"
#include "hba/initfw_image.h"
#include "hba/param_prompts.h"
#include "hba/port_table.h"
#include "narl/narl.h"
#include "os/sleep_clock.h"
#include "targets/target_params.h"
#include "targets/target_prompts.h"
#include "targets/target_save.h"
#include "targets/target_table.h"
#include "xrm/xrm.h"

namespace {

// The level of the message that a bind cannot log in.
constexpr uint32_t kTraceAlways = 1;
// The empty answer of HBA_readParam.
constexpr uint32_t kEmptyAnswer = 44;
// The answer of a prompt with nothing to choose from.
constexpr uint32_t kNothingToChoose = NARL_STATUS_CORE_ERR_NOCOUNT;
// Longest name compared by the name check.
constexpr size_t kNameCompared = 255;
// The flash copy is read for IDs below this on non-K7Q adapters.
constexpr uint32_t kFlashCopyIds = 64;
// The driver types of the port's driver property.
constexpr uint32_t kDriverIoctl = 0;
// Selects the order of work in hbaTgt_logoutTgtByInstance: with this type the disabled option is
// written before the logout, with kDriverIoctl after it. Any other value is refused there.
constexpr uint32_t kDriverLowLevelApi = 1;

const char kInvalidInput[] = "Invalid input.\n";
const char kInvalidTarget[] = "Invalid Target.\n";

// Stores the library's own message for rc as the core error text and returns one fixed status in
// place of rc, which tells the caller that the text is already set.
uint32_t keepLibraryText(XRMGT_STATUS rc) {
    mevo_CoreSetErrorText(XRGetErrorStringiSCSI(rc));
    return NARL_STATUS_INTERNAL_XRM_TEXT;
}

bool isK7QFamily(const hbaEntry_t &entry) { return mevo_CoreIsK7QDeviceId(entry.hbaModel) != 0; }

// A name trimmed of leading and trailing blanks, tabs and line feeds.
std::string trimmedName(const char *name, size_t limit) {
    // The length is bounded by strnlen because the text may be a fixed-size name field that is
    // full and has no terminator.
    std::string text(name, strnlen(name, limit));
    const char *blanks = " \t\n\r";
    const size_t first = text.find_first_not_of(blanks);
    // A name made up of blanks alone becomes the empty string, which checkTargetWithSameName
    // treats as no name at all.
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Releases the target rows' values when the operation ends, whatever path.
struct RowValuesReleased {
    // Deleting the copy constructor suppresses the implicit default one, so it has to be asked for
    // here.
    RowValuesReleased() = default;
    ~RowValuesReleased() { TGT_releaseParamValues(); }
    RowValuesReleased(const RowValuesReleased &) = delete;
    RowValuesReleased &operator=(const RowValuesReleased &) = delete;
};

// A row that was never set counts as off. The value is held behind an untyped pointer, so its 32
// bits are copied out instead of being read through a cast.
bool rowIsOn(uint32_t row) {
    const void *value = TGTParam[row].value;
    if (value == nullptr) return false;
    uint32_t on = 0;
    std::memcpy(&on, value, sizeof on);
    return on == PARAM_VALUE_ON;
}

// An unset row gives an empty string, never NULL, so the result can go straight to the name check
// and to a %s.
const char *rowText(uint32_t row) {
    const void *value = TGTParam[row].value;
    return value != nullptr ? static_cast<const char *>(value) : "";
}

void pauseWhen(int interactive) {
    if (interactive != 0) menuPause(nullptr);
}

// The prompt and selection failures: reported except when nothing was there
// to choose, then the pause.
uint32_t invalidInput(uint32_t status) {
    if (status != kNothingToChoose) APP_TRACE(TRACE_ERROR, "%s", kInvalidInput);
    menuPause(nullptr);
    return status;
}

// The address family of a non-interactive add, decided by the "-IP" text.
uint32_t familyFromText(const hbaEntry_t &entry, const char *ipText, int *ipv6) {
    if (ipText == nullptr || *ipText == '\0') return NARL_STATUS_CORE_ERR_INV;
    const int portIPv6 = HBA_isIPv6Supported(static_cast<uint32_t>(entry.tableInst));
    uint8_t address[16];
    // An IPv6 text on a port without IPv6 support is refused at once; it does not fall through to
    // the IPv4 test. *ipv6 is written only on the paths that succeed.
    if (isIPv6Address(ipText) != 0) {
        if (portIPv6 == 0) return NARL_STATUS_CORE_ERR_INV;
        *ipv6 = 1;
    } else if (inet_pton(AF_INET, ipText, address) == 1) {
        *ipv6 = 0;
    } else {
        return NARL_STATUS_CORE_ERR_INV;
    }
    TGTParam[TGT_ROW_DDB_IPV6].set(*ipv6 != 0 ? "on" : "off");
    const uint32_t addressRow = *ipv6 != 0 ? TGT_ROW_IPV6_ADDRESS : TGT_ROW_TARGET_IP_ADDRESS;
    // An address row that already has a value keeps it; the "-IP" text fills the row only when it
    // is unset.
    if (TGTParam[addressRow].value == nullptr) TGTParam[addressRow].set(ipText);
    return NARL_STATUS_SUCCESS;
}

// The address family of an interactive add.
uint32_t familyAsked(const hbaEntry_t &entry, DEVICEENTRYISCSI *dev, int *ipv6) {
    *ipv6 = 0;
    if (HBA_isIPv6Supported(static_cast<uint32_t>(entry.tableInst)) == 0) return NARL_STATUS_SUCCESS;
    const uint32_t rc = HBA_readParam(dev, TGTParam, TGT_ROW_DDB_IPV6, "IPv6 Target? [%s]: ");
    // Just pressing Enter means IPv4: the row is set to "off" explicitly, so that rowIsOn below
    // and the later use of the rows see a definite value.
    if (rc == kEmptyAnswer) {
        TGTParam[TGT_ROW_DDB_IPV6].set("off");
    } else if (rc != NARL_STATUS_SUCCESS) {
        return NARL_STATUS_CORE_ERR_INV;
    }
    *ipv6 = rowIsOn(TGT_ROW_DDB_IPV6) ? 1 : 0;
    return NARL_STATUS_SUCCESS;
}

// The other occupied slot among the compared ones with the name and ISID of
// copy (its own slot dest left out).
bool nameAndIsidTaken(const hbaEntry_t &entry, const DEVICEENTRYISCSI &copy, uint32_t dest) {
    const uint32_t compared = isK7QFamily(entry) ? HBATGT_ID_COUNT : HBATGT_PERSISTENT_COUNT;
    for (uint32_t i = 0; i < compared; ++i) {
        const DEVICEENTRYISCSI *other = entry.TgtTbl[i].dev;
        if (i == dest || other == nullptr) continue;
        // Both parts must match for a clash: two entries with the same name but ISIDs that differ
        // in one byte may coexist. The name comparison stops at the terminator, while the ISID is
        // binary and compared over its full size.
        if (std::strncmp(other->EntryInfo.iSCSIName, copy.EntryInfo.iSCSIName,
                         sizeof copy.EntryInfo.iSCSIName) == 0 &&
            std::memcmp(other->InitiatorSessID, copy.InitiatorSessID, sizeof copy.InitiatorSessID) == 0)
            return true;
    }
    return false;
}

// A qualifier for copy, or the message that the target cannot log in.
bool isidMadeUnique(const hbaEntry_t &entry, DEVICEENTRYISCSI &copy, uint32_t dest) {
    // HBA_makeUniqueISID is called only on a clash, so an ISID that is already unique is kept. It
    // works on copy directly, which is why bind passes either its private copy or the entry it can
    // restore.
    if (!nameAndIsidTaken(entry, copy, dest)) return true;
    if (HBA_makeUniqueISID(&entry, &copy) == NARL_STATUS_SUCCESS) return true;
    APP_TRACE(kTraceAlways,
              "There are too many targets with iSCSName:\n%s\nCan not log in this target.\n",
              copy.EntryInfo.iSCSIName);
    return false;
}

// Makes the target of slot from persistent. Binding to its own slot only changes the link; binding
// elsewhere places a copy in the destination and leaves the source marked for logout. The caller
// must have checked that slot from is occupied.
uint32_t bind(hbaEntry_t &entry, uint32_t from, int32_t to) {
    HBATgtEntry *table = entry.TgtTbl;
    // The search answers a negative number when no persistent slot is free, and this is reported
    // as lack of space before anything has changed.
    if (to == HBATGT_FIRST_FREE) {
        to = HBATGT_findIdx(table, HBATGT_MODE_PERSISTENT, &entry);
        if (to < 0) return NARL_STATUS_CORE_ERR_NOSPACE;
    }
    if (to < 0 || static_cast<uint32_t>(to) >= HBATGT_ID_COUNT) return NARL_STATUS_CORE_ERR_INV;
    const auto dest = static_cast<uint32_t>(to);
    HBATgtEntry &source = table[from];

    if (dest == from) {
        // The old link is kept because the entry is edited in place here, and a failed ISID search
        // must put it back.
        const uint16_t link = source.dev->DDBLink;
        source.dev->DDBLink = XRM_DDB_LINK_NONE;
        if (!isidMadeUnique(entry, *source.dev, dest)) {
            // Nothing is bound: the entry is as it was and not written.
            source.dev->DDBLink = link;
            source.modified = 0;
            return NARL_STATUS_CORE_ERR_NOSPACE;
        }
        return NARL_STATUS_SUCCESS;
    }

    // The copy is complete, its ISID decided, before anything is changed:
    // a bind that cannot log in leaves both slots as they were.
    auto *copy = static_cast<DEVICEENTRYISCSI *>(std::calloc(1, sizeof(DEVICEENTRYISCSI)));
    if (copy == nullptr) return NARL_STATUS_CORE_ERR_MEMFAIL;
    std::memcpy(copy, source.dev, sizeof *copy);
    // The copied bytes still carry the source's ID and link, so both are replaced. TargetID has to
    // equal the slot number: binding slot 70 to slot 5 gives the copy ID 5.
    copy->TargetID = dest;
    copy->DDBLink = XRM_DDB_LINK_NONE;
    if (!isidMadeUnique(entry, *copy, dest)) {
        std::free(copy);
        return NARL_STATUS_CORE_ERR_NOSPACE;
    }
    // Until this call succeeds the copy belongs to this function, which frees it on failure.
    // Afterwards the destination slot holds it and it must not be freed here.
    if (HBATGT_placeEntry(table, dest, copy) != NARL_STATUS_SUCCESS) {
        std::free(copy);
        return NARL_STATUS_CORE_ERR_INV;
    }
    HBATgtEntry &moved = table[dest];
    // The flags have to be taken over before the source's flags are overwritten with
    // TGT_ACTION_MOVED_AWAY below.
    moved.ActionFlags = source.ActionFlags;
    moved.modified = 1;
    moved.NumberOfLuns = 0;

    // The source entry is not removed from the table. It stays as an unassigned entry with a
    // logout due, and newIndex records where the target went, for example 5 after a bind from slot
    // 70 to slot 5.
    source.dev->DeviceState = XRM_DDB_STATE_UNASSIGNED;
    source.logout = 1;
    source.modified = 1;
    source.ActionFlags = TGT_ACTION_MOVED_AWAY;
    source.newIndex = dest;
    // The LUN table belongs to the slot and is not handed to the copy. Clearing the pointer keeps
    // a later release from freeing it twice.
    std::free(source.LunTbl);
    source.LunTbl = nullptr;
    return NARL_STATUS_SUCCESS;
}

// The table of a port, loaded when absent.
uint32_t loadedTable(hbaEntry_t &entry, uint32_t inst, int interactive) {
    if (entry.TgtTbl != nullptr) return NARL_STATUS_SUCCESS;
    const uint32_t rc = HBA_LoadDDBs(inst, 'r');
    // The table is tested before the load's status: without a table the answer is always
    // NARL_STATUS_CORE_ERR_INV, while a load that failed but left a table passes its own code on
    // after the pause.
    if (entry.TgtTbl == nullptr) return NARL_STATUS_CORE_ERR_INV;
    if (rc != NARL_STATUS_SUCCESS) {
        pauseWhen(interactive);
        return rc;
    }
    return NARL_STATUS_SUCCESS;
}

// The target of a disable or an enable: given, or read at the console.
uint32_t chosenTarget(hbaEntry_t &entry, int32_t *targetId, bool enabling) {
    // Only -1 asks at the console; other values are taken as given and range-checked below. "ALL"
    // is a valid answer to the shared prompt but not for a single disable or enable, so it is
    // turned away here.
    if (*targetId == -1) {
        const uint32_t rc = HBATGT_readUnBindTgt(targetId, &entry, "Enter a Target ID:");
        if (rc == HBATGT_SELECTED_ALL) {
            APP_TRACE(TRACE_RESULT, "%s", kInvalidTarget);
            return rc;
        }
        if (rc != NARL_STATUS_SUCCESS) {
            if (enabling) APP_TRACE(TRACE_RESULT, "%s", kInvalidTarget);
            // An enable passes the prompt's own status on, a disable reduces it to
            // NARL_STATUS_CORE_ERR_INV.
            return enabling ? rc : NARL_STATUS_CORE_ERR_INV;
        }
    }
    if (*targetId < 0 || static_cast<uint32_t>(*targetId) >= HBATGT_ID_COUNT)
        return NARL_STATUS_CORE_ERR_INV;
    return NARL_STATUS_SUCCESS;
}

}  // namespace

int isIPv6Address(const char *text) {
    if (text == nullptr) return 0;
    uint32_t reason = 0;
    uint8_t address[16];
    // The text counts as IPv6 only when the parser both accepts it and leaves the reason at 0; one
    // of the two alone is not enough.
    return is_ipv6_addr_str_valid(text, &reason, address) == 1 && reason == 0 ? 1 : 0;
}

int HBA_CanAddTargetOnPort(const hbaEntry_t *entry, int ipv6) {
    // IPv6 targets pass without a look at the port's address. For IPv4 the port needs an address
    // of its own in the firmware image.
    if (ipv6 != 0) return 1;
    if (entry == nullptr || entry->IFW == nullptr) return 0;
    const uint8_t *address = entry->IFW->IFW_image.IPAddr.IPAddress;
    return (address[0] | address[1] | address[2] | address[3]) != 0 ? 1 : 0;
}

// The answer comes in two parts: *found says whether the name is in use, and the status is 1 when
// the name is blank or was not found. A caller that wants a yes or no must read *found, as
// HBATGT_addTarget does.
uint32_t checkTargetWithSameName(const char *name, int *found) {
    if (found == nullptr) return NARL_STATUS_SUCCESS;
    *found = 0;
    const hbaEntry_t *entry = HBA_getCurrentHBA();
    if (name == nullptr || entry == nullptr || entry->TgtTbl == nullptr) return NARL_STATUS_SUCCESS;
    const std::string wanted = trimmedName(name, kNameCompared);
    if (wanted.empty()) return 1;
    for (uint32_t i = 0; i < HBATGT_ID_COUNT; ++i) {
        const DEVICEENTRYISCSI *dev = entry->TgtTbl[i].dev;
        // Unassigned entries are targets already removed but still in the table, so their names
        // are free to be used again.
        if (dev == nullptr || dev->DeviceState == XRM_DDB_STATE_UNASSIGNED) continue;
        const size_t limit = std::min(kNameCompared, sizeof dev->EntryInfo.iSCSIName);
        if (trimmedName(dev->EntryInfo.iSCSIName, limit) == wanted) {
            *found = 1;
            return NARL_STATUS_SUCCESS;
        }
    }
    return 1;
}

// Builds a new entry from the library's defaults, places it in a free persistent slot and then
// fills it from the parameter rows. Once the entry is in the table, a failed prompt or a duplicate
// name is undone by unbinding the slot, not by freeing the entry.
uint32_t HBATGT_addTarget(int interactive, const char *ipText) {
    // The command line set the rows before the call; either way nothing set
    // for this add outlives it.
    if (interactive != 0) TGT_releaseParamValues();
    RowValuesReleased released;
    hbaEntry_t *entry = HBA_getCurrentHBA();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    const auto inst = static_cast<uint32_t>(entry->tableInst);
    if (entry->TgtTbl == nullptr) HBA_LoadDDBs(inst, 'r');
    if (entry->TgtTbl == nullptr) return NARL_STATUS_CORE_ERR_INV;

    HBATGT_EntryHolder owned = HBATGT_newTargetEntry();
    if (!owned) return NARL_STATUS_CORE_ERR_MEMFAIL;
    DEVICEENTRYISCSI *dev = owned.get();
    // The slot is looked up early, but a full table is reported only after the address family, the
    // port's IP settings and the defaults have been dealt with, so those failures take precedence.
    const int32_t slot = HBATGT_findIdx(entry->TgtTbl, HBATGT_MODE_PERSISTENT, entry);

    int ipv6 = 0;
    const uint32_t family = interactive != 0 ? familyAsked(*entry, dev, &ipv6)
                                             : familyFromText(*entry, ipText, &ipv6);
    if (family != NARL_STATUS_SUCCESS) return family;
    if (HBA_CanAddTargetOnPort(entry, ipv6) == 0) {
        APP_TRACE(TRACE_RESULT, "IP settings must be configured prior to adding a target.\n");
        pauseWhen(interactive);
        return NARL_STATUS_CORE_ERR_INV;
    }
    // The defaults are loaded into the whole entry, so the ID, state and link are set after this
    // call; set earlier, they could be overwritten.
    const XRMGT_STATUS rc = XRGetDefaultDDBEntry(entry->device, dev, ipv6 != 0 ? 1 : 0);
    if (rc != XRMGT_NONE) return keepLibraryText(rc);
    if (slot < 0) return NARL_STATUS_CORE_ERR_NOSPACE;

    dev->TargetID = static_cast<uint32_t>(slot);
    dev->DeviceState = XRM_DDB_STATE_NO_SESSION;
    dev->DDBLink = XRM_DDB_LINK_NONE;
    if (HBATGT_placeEntry(entry->TgtTbl, static_cast<uint32_t>(slot), dev) != NARL_STATUS_SUCCESS)
        return NARL_STATUS_CORE_ERR_INV;
    // Ownership passes to the table here. Without the release the holder would free the entry on
    // return and leave the slot pointing at freed memory.
    owned.release();  // the slot holds it now

    if (interactive != 0) {
        const uint32_t read = HBA_readGrp(ipv6 != 0 ? TGT_GRP_IPV6 : TGT_GRP_ADD_IPV4, TGTParam, dev);
        if (read != NARL_STATUS_SUCCESS) {
            HBATGT_ReIndexTgt(inst, static_cast<uint32_t>(slot), HBATGT_FIRST_FREE,
                              HBATGT_REINDEX_UNBIND);
            return read;
        }
    }
    const char *name = rowText(ipv6 != 0 ? TGT_ROW_IPV6_ISCSI_NAME : TGT_ROW_ISCSI_NAME);
    int found = 0;
    // The name is checked before ParamsToDDB applies the rows to the new slot, which is already in
    // the table and could otherwise be found as its own duplicate. The status is ignored because
    // found alone decides.
    checkTargetWithSameName(name, &found);
    if (found != 0) {
        APP_TRACE(TRACE_RESULT, "Target with iSCSI name: %s ALREADY exists.\n", name);
        pauseWhen(interactive);
        HBATGT_ReIndexTgt(inst, static_cast<uint32_t>(slot), HBATGT_FIRST_FREE,
                          HBATGT_REINDEX_UNBIND);
        return NARL_STATUS_CORE_ERR_INV;
    }
    const uint32_t applied = ParamsToDDB(TGTParam, entry, static_cast<uint32_t>(slot));
    // The slot is marked modified whatever ParamsToDDB answered, and that answer still goes back
    // to the caller.
    entry->TgtTbl[slot].modified = 1;
    return applied;
}

uint32_t HBATGT_addTgt() { return HBATGT_addTarget(1, nullptr); }

uint32_t HBATGT_ParamConfig() {
    TgtParamOperation operation;
    hbaEntry_t *entry = HBA_getCurrentHBA();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    int32_t targetId = -1;
    const uint32_t chosen = HBATGT_readUserTGT(&targetId, HBATGT_LIST_ALL, entry, 1, 0);
    // A boot target is not refused here, unlike in a delete: the user is told that the change
    // waits for a reset, and the slot is flagged flash-only. The flag is ORed in so that other
    // pending actions survive.
    if (chosen == NARL_STATUS_CORE_ERR_BOOT_TARGET) {
        APP_TRACE(TRACE_RESULT,
                  "The target being configured is a boot target and\nBIOS/UEFI boot is enabled. "
                  "The new parameters will\nnot take effect nor appear in the displayed\n"
                  "configuration until the HBA is reset. If BIOS/UEFI\nboot is currently active "
                  "HBA reset should only be\ndone with a system restart.\n");
        menuPause(nullptr);
        entry->TgtTbl[targetId].ActionFlags |= TGT_ACTION_FLASH_ONLY;
    } else if (chosen != NARL_STATUS_SUCCESS) {
        return invalidInput(chosen);
    }
    DEVICEENTRYISCSI *dev = entry->TgtTbl[targetId].dev;
    const uint32_t ipv6 = (dev->Options & XRM_DDB_OPT_IPV6) != 0 ? 1 : 0;
    DEVICEENTRYISCSI flash{};
    // The first prompt group gets the flash copy on non-K7Q adapters for IDs 0 to 63, and falls
    // back to the table's entry when that read fails. The new values are still applied to the slot
    // in the table, not to this local copy.
    DEVICEENTRYISCSI *source = dev;
    if (!isK7QFamily(*entry) && static_cast<uint32_t>(targetId) < kFlashCopyIds &&
        XRGetInitialDDBEntry(entry->device, &flash, dev->TargetID, ipv6) == XRMGT_NONE)
        source = &flash;
    // Cleared before the prompts so that a mark left by an earlier configuration is not taken for
    // a change made in this one.
    entry->portConfigParams.taskMgmtTimeOutModified = 0;
    uint32_t read = HBA_readGrp(TGT_GRP_CONFIGURE, TGTParam, source);
    if (read == NARL_STATUS_SUCCESS && ipv6 != 0) read = HBA_readGrp(TGT_GRP_IPV6, TGTParam, dev);
    if (read != NARL_STATUS_SUCCESS) return invalidInput(read);
    return ParamsToDDB(TGTParam, entry, static_cast<uint32_t>(targetId));
}

// Both modes need an occupied slot; an empty one answers NARL_STATUS_CORE_ERR_INV, which
// HBATGT_RemoveAllTgts relies on to pass over gaps. Any mode other than HBATGT_REINDEX_BIND
// unbinds, and to is then ignored.
uint32_t HBATGT_ReIndexTgt(uint32_t inst, uint32_t from, int32_t to, uint32_t mode) {
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr || entry->TgtTbl == nullptr || from >= HBATGT_ID_COUNT ||
        entry->TgtTbl[from].dev == nullptr)
        return NARL_STATUS_CORE_ERR_INV;
    if (mode == HBATGT_REINDEX_BIND) return bind(*entry, from, to);
    HBATgtEntry &slot = entry->TgtTbl[from];
    // Unbinding only marks the entry: it stays allocated in its slot, unassigned and due for
    // logout, with modified set so that the change is seen as pending.
    slot.dev->DeviceState = XRM_DDB_STATE_UNASSIGNED;
    slot.logout = 1;
    slot.modified = 1;
    std::free(slot.LunTbl);
    slot.LunTbl = nullptr;
    return NARL_STATUS_SUCCESS;
}

uint32_t HBATGT_TgtPersist() {
    hbaEntry_t *entry = HBA_getCurrentHBA();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    const auto inst = static_cast<uint32_t>(entry->tableInst);
    int32_t targetId = -1;
    const uint32_t chosen = HBATGT_readUserTGT(&targetId, HBATGT_LIST_DYNAMIC, entry, 1, 0);
    if (chosen != NARL_STATUS_SUCCESS) return invalidInput(chosen);
    HBATgtEntry &slot = entry->TgtTbl[targetId];
    // An unsaved iSNS entry without a session is bound in the slot it already has; other targets
    // are moved to the first free persistent slot.
    if (slot.dev->DeviceState == XRM_DDB_STATE_NO_SESSION &&
        slot.dev->DDBLink == TGT_DDB_LINK_ISNS_UNSAVED) {
        // The in-place path of bind does not set this mark itself, it only clears it on failure,
        // so it must be set before the call.
        slot.modified = 1;
        return HBATGT_ReIndexTgt(inst, static_cast<uint32_t>(targetId), targetId, HBATGT_REINDEX_BIND);
    }
    return HBATGT_ReIndexTgt(inst, static_cast<uint32_t>(targetId), HBATGT_FIRST_FREE,
                             HBATGT_REINDEX_BIND);
}

uint32_t HBATGT_RemoveAllTgts(uint32_t inst) {
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    for (uint32_t i = 0; i < HBATGT_ID_COUNT; ++i) {
        // Both refusals, 0 and NARL_STATUS_CORE_ERR_BOOT_TARGET, differ from 1. A protected target
        // is reported and skipped, and the loop goes on with the rest.
        if (hbaTgt_TgtEditable(i, entry) != 1) {
            APP_TRACE(TRACE_RESULT, "Could not Unbind target %d\n", static_cast<int>(i));
            hbaTgt_PrintDDBNotEditable();
            continue;
        }
        const uint32_t rc = HBATGT_ReIndexTgt(inst, i, HBATGT_FIRST_FREE, HBATGT_REINDEX_UNBIND);
        // NARL_STATUS_CORE_ERR_INV is the normal answer for an empty slot and must not stop the
        // loop; other errors end it and leave the remaining slots untouched.
        if (rc != NARL_STATUS_SUCCESS && rc != NARL_STATUS_CORE_ERR_INV) return rc;
    }
    return NARL_STATUS_SUCCESS;
}

uint32_t HBATGT_TgtDelete() {
    hbaEntry_t *entry = HBA_getCurrentHBA();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    const auto inst = static_cast<uint32_t>(entry->tableInst);
    if (entry->TgtTbl == nullptr) HBA_LoadDDBs(inst, 'r');
    int32_t targetId = -1;
    const uint32_t chosen = HBATGT_readUnBindTgt(&targetId, entry, "Enter a Target ID or \"ALL\":");
    if (chosen == HBATGT_SELECTED_ALL) {
        const uint32_t rc = HBATGT_RemoveAllTgts(inst);
        menuPause(nullptr);
        return rc;
    }
    if (chosen != NARL_STATUS_SUCCESS) return invalidInput(chosen);
    if (targetId < 0 || static_cast<uint32_t>(targetId) >= HBATGT_ID_COUNT)
        return NARL_STATUS_CORE_ERR_INV;
    const uint32_t rc = HBATGT_ReIndexTgt(inst, static_cast<uint32_t>(targetId), HBATGT_FIRST_FREE,
                                          HBATGT_REINDEX_UNBIND);
    // The boot bytes are touched only after a successful unbind, so a failed delete leaves the
    // boot configuration as it was.
    if (rc == NARL_STATUS_SUCCESS) hbaTgt_FixBootcodeInfoIfBootTgt(static_cast<uint32_t>(targetId), entry);
    return rc;
}

uint32_t hbaTgt_logoutTgtByInstance(uint32_t inst, int32_t targetId) {
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    const int interactive = paramIsInteractiveMode();
    uint32_t rc = loadedTable(*entry, inst, interactive);
    if (rc != NARL_STATUS_SUCCESS) return rc;
    rc = chosenTarget(*entry, &targetId, false);
    if (rc != NARL_STATUS_SUCCESS) return rc;
    HBATgtEntry &slot = entry->TgtTbl[targetId];
    if (slot.dev == nullptr) {
        APP_TRACE(TRACE_RESULT, "%s", kInvalidTarget);
        return NARL_STATUS_CORE_ERR_INV;
    }
    // Only a target with an active session can be disabled; the test comes before the option and
    // the session are touched.
    if (slot.dev->DeviceState != XRM_DDB_STATE_SESSION_ACTIVE) {
        APP_TRACE(TRACE_RESULT, "Target is not in enabled state.\n");
        return HBATGT_WRONG_STATE;
    }
    const auto id = static_cast<uint32_t>(targetId);
    const uint32_t driverType = entry->driverProperty.DriverType;
    // Both branches set the disabled option and log the session out, in opposite order. In each,
    // the second step runs only if the first succeeded, so a failed option write here means no
    // logout is sent.
    if (driverType == kDriverLowLevelApi) {
        slot.dev->Options = static_cast<uint16_t>(slot.dev->Options | XRM_DDB_OPT_DISABLED);
        rc = HBATGT_SetDDB(entry->device, slot.dev, id, 0, inst);
        if (rc == NARL_STATUS_SUCCESS) {
            rc = HBATGT_logout(&slot, entry->device, id, 0, XRM_LOGOUT_OPT_DISABLE);
            OSSSleepSeconds(1);
        }
    } else if (driverType == kDriverIoctl) {
        rc = HBATGT_logout(&slot, entry->device, id, 0, XRM_LOGOUT_OPT_DISABLE);
        // With this driver type the entry is written only after the logout has succeeded and a
        // second has passed; a failed logout leaves Options unchanged.
        if (rc == NARL_STATUS_SUCCESS) {
            OSSSleepSeconds(1);
            slot.dev->Options = static_cast<uint16_t>(slot.dev->Options | XRM_DDB_OPT_DISABLED);
            rc = HBATGT_SetDDB(entry->device, slot.dev, id, 0, inst);
        }
    } else {
        APP_TRACE(TRACE_ERROR, "Unknown driver type %u\n", driverType);
        return HBATGT_WRONG_STATE;
    }
    if (rc == NARL_STATUS_SUCCESS) {
        // The refresh is made in interactive mode only. Since it may rebuild the port's data, slot
        // is not used after this point.
        if (interactive != 0) HBA_RefreshByInst(inst);
        APP_TRACE(TRACE_RESULT, "Target disable complete.\n");
    }
    pauseWhen(interactive);
    return rc;
}

uint32_t hbaTgt_enableTgtByInstance(uint32_t inst, int32_t targetId) {
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr || inst == HBA_NO_INSTANCE) {
        APP_TRACE(TRACE_RESULT, "Invalid HBA.\n");
        return NARL_STATUS_CORE_ERR_NO_HBA;
    }
    const int interactive = paramIsInteractiveMode();
    uint32_t rc = loadedTable(*entry, inst, interactive);
    if (rc != NARL_STATUS_SUCCESS) return rc;
    rc = chosenTarget(*entry, &targetId, true);
    if (rc != NARL_STATUS_SUCCESS) return rc;
    HBATgtEntry &slot = entry->TgtTbl[targetId];
    if (slot.dev == nullptr) {
        APP_TRACE(TRACE_RESULT, "%s", kInvalidTarget);
        return NARL_STATUS_CORE_ERR_INV;
    }
    // The counterpart of the disable check: only an entry in XRM_DDB_STATE_NO_CONNECTION is
    // accepted, and other states answer HBATGT_WRONG_STATE with nothing written.
    if (slot.dev->DeviceState != XRM_DDB_STATE_NO_CONNECTION) {
        APP_TRACE(TRACE_RESULT, "Target is not in disabled stated.\n");
        return HBATGT_WRONG_STATE;
    }
    OSSSleepSeconds(1);
    // Only the disabled bit is removed and the other options are kept. The cast is needed because
    // the bit operation is carried out in a wider integer type.
    slot.dev->Options = static_cast<uint16_t>(slot.dev->Options & ~XRM_DDB_OPT_DISABLED);
    rc = HBATGT_SetDDB(entry->device, slot.dev, static_cast<uint32_t>(targetId), 0, inst);
    if (rc == NARL_STATUS_SUCCESS) {
        if (interactive != 0) HBA_RefreshByInst(inst);
        APP_TRACE(TRACE_RESULT, "Target enable complete.\n");
    }
    pauseWhen(interactive);
    return rc;
}

// The ID -1 makes chosenTarget ask at the console, which lets these two serve as menu items that
// take no arguments.
uint32_t HBATGT_logoutTgt() { return hbaTgt_logoutTgtByInstance(HBA_getCurrentInstance(), -1); }
uint32_t HBATGT_enableTgt() { return hbaTgt_enableTgtByInstance(HBA_getCurrentInstance(), -1); }
