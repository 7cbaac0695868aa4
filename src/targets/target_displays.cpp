// The target displays of a port (see the header).
#include "targets/target_displays.h"

#include <cstdint>
#include <cstdlib>

#include "core/session_modes.h"
#include "core/status_codes.h"
#include "core/trace.h"
#include "framework/menu_pause.h"
#include "hba/discovery.h"
#include "hba/ip_address_text.h"
#include "hba/param_prompts.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "narl/narl.h"
#include "targets/target_params.h"
#include "targets/target_table.h"
#include "xrm/xrm.h"
#include "xrm/xrm_families.h"

namespace {

// Stays null until a loader is set; the extended state line then prints the LUN count the slot
// already has.
HBATGT_LunTableLoader lunTableLoader = nullptr;

constexpr const char *kNoTargetsOnHba = "No targets to display on this hba.\n";
constexpr const char *kReadOnlyNote = "Values noted with (*) are read only.\n";

bool isK7QPort(uint32_t inst) { return hba_isK7Q(inst) != 0; }

// Slots of the persistent range of the port.
uint32_t persistentSlots(uint32_t inst) {
    // On the K7Q family the whole table counts as persistent. On other ports only the slots below
    // HBATGT_PERSISTENT_COUNT do, and the rest hold dynamic targets.
    return isK7QPort(inst) ? HBATGT_ID_COUNT : HBATGT_PERSISTENT_COUNT;
}

// The port's table, loaded ('r' or mode) when it has none; nullptr with
// *status set when there is no port or the load leaves none.
HBATgtEntry *tableOf(uint32_t inst, char mode, uint32_t *status) {
    // Callers rely on a non-null result to mean that the port exists as well, and some dereference
    // the port afterwards without another test.
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) {
        *status = NARL_STATUS_CORE_ERR_INV;
        return nullptr;
    }
    *status = NARL_STATUS_SUCCESS;
    // A table already present is used as it is, so unsaved changes in it stay visible and mode
    // matters only for the first load.
    if (entry->TgtTbl == nullptr) {
        *status = HBA_LoadDDBs(inst, mode);
        // A load can report success and still leave no table. The code is replaced so that a null
        // result never comes with a success status.
        if (entry->TgtTbl == nullptr && *status == NARL_STATUS_SUCCESS)
            *status = NARL_STATUS_CORE_ERR_INV;
    }
    // The table may come back together with a failure code when the load filled only part of it;
    // each caller decides whether to go on.
    return entry->TgtTbl;
}

// The slot when it holds an entry in a state other than 0.
const HBATgtEntry *occupiedSlot(uint32_t inst, uint32_t slot) {
    const hbaEntry_t *entry = HBA_getHBAByInst(inst);
    // This lookup does not load anything, so callers run tableOf first. The slot is checked before
    // it is used as an index.
    if (entry == nullptr || entry->TgtTbl == nullptr || slot >= HBATGT_ID_COUNT) return nullptr;
    const HBATgtEntry &target = entry->TgtTbl[slot];
    if (target.dev == nullptr || target.dev->DeviceState == XRM_DDB_STATE_UNASSIGNED)
        return nullptr;
    return &target;
}

bool isUnsavedDiscovered(const DEVICEENTRYISCSI &dev) {
    // Both conditions are needed: an entry in the unsaved state with another link value is still
    // listed among the persistent targets.
    return dev.DeviceState == HBA_DDB_STATE_NOT_SAVED && dev.DDBLink == HBA_DDB_LINK_DISCOVERED;
}

bool isInSession(const DEVICEENTRYISCSI &dev) {
    return dev.DeviceState == XRM_DDB_STATE_SESSION_ACTIVE;
}

bool isIPv6Entry(const DEVICEENTRYISCSI &dev) {
    // Every type other than IPv6 is treated as IPv4 by the callers.
    return dev.EntryInfo.IPAddr.Type == XRMGT_IPV6_TYPE;
}

// The extended state line; loads the LUN table for it when the slot has
// none and releases what it loaded. The load's code.
uint32_t printExtendedState(uint32_t inst, uint32_t slot, HBATgtEntry &target) {
    uint32_t status = NARL_STATUS_SUCCESS;
    // A LUN table that was there before the call is neither reloaded nor released; loadHere
    // remembers which case applies for the cleanup below.
    const bool loadHere = target.LunTbl == nullptr && lunTableLoader != nullptr;
    // A failed load does not stop the line from being printed; its code is only handed back at the
    // end. The load has to come first because the line prints NumberOfLuns.
    if (loadHere) status = lunTableLoader(inst, slot, 0);
    const DEVICEENTRYISCSI &dev = *target.dev;
    const uint8_t *sid = dev.InitiatorSessID;
    APP_TRACE(TRACE_RESULT,
              "    State: %s (0x%x) DDBLink: 0x%x  SID: %02x%02x%02x%02x%02x%02x (bootable: %d "
              "luns: %d)\n",
              HBATGT_deviceStateText(dev.DeviceState, dev.DDBLink), dev.DeviceState, dev.DDBLink,
              sid[0], sid[1], sid[2], sid[3], sid[4], sid[5],
              HBATGT_IsTargetBootable(inst, slot, 0), static_cast<int>(target.NumberOfLuns));
    // Pointer and count are reset together, so no later reader finds a freed table or a count
    // without one, and the next display loads afresh. After a failed load the pointer may still be
    // null, which free accepts.
    if (loadHere) {
        std::free(target.LunTbl);
        target.LunTbl = nullptr;
        target.NumberOfLuns = 0;
    }
    return status;
}

// HBATGT_dispTgt, telling also whether the slot was shown (a failed LUN
// load still shows it).
uint32_t showTarget(uint32_t inst, uint32_t slot, uint32_t format, bool *shown) {
    *shown = false;
    uint32_t status = NARL_STATUS_SUCCESS;
    HBATgtEntry *table = tableOf(inst, 'r', &status);
    if (table == nullptr) return status;
    // A load that fails but leaves a table stops here the first time. A later call finds the table
    // in place, gets success from tableOf and shows the slot, which is why the list functions load
    // once before their loops.
    if (status != NARL_STATUS_SUCCESS) return status;
    if (slot >= HBATGT_ID_COUNT) return NARL_STATUS_CORE_ERR_INV;
    HBATgtEntry &target = table[slot];
    if (target.dev == nullptr || target.dev->DeviceState == XRM_DDB_STATE_UNASSIGNED)
        return NARL_STATUS_CORE_ERR_INV;
    const DEVICEENTRYISCSI &dev = *target.dev;
    // This setting adds the current address line for either format, while the longer state line
    // appears only in the print format.
    const bool extended = hba_display_TgtCurrentIPInfo() != 0;
    // With another format this block is skipped, yet the slot still counts as shown, so callers
    // can count targets without printing their details.
    if (format == HBATGT_FORMAT_PRINT) {
        char address[IP_ADDR_STR_SIZE] = {};
        IPaddToStr(dev.EntryInfo.IPAddr.IPAddress, address,
                   isIPv6Entry(dev) ? IP_PROTO_V6 : IP_PROTO_V4);
        APP_TRACE(TRACE_RESULT, "Target ID: %d  hba_no: %d   IP: %s    Port: %d TGT Instance #: %d\n",
                  static_cast<int>(dev.TargetID), static_cast<int>(inst), address,
                  static_cast<int>(dev.DeviceInfo.portNumber), static_cast<int>(slot));
        // The precision limits the read to the size of the field, so a name that fills it without
        // a terminating zero does not run on into the next field.
        APP_TRACE(TRACE_RESULT, "    ISCSI Name: %.*s\n",
                  static_cast<int>(sizeof dev.EntryInfo.iSCSIName), dev.EntryInfo.iSCSIName);
        APP_TRACE(TRACE_RESULT, "    Alias: %.*s\n", static_cast<int>(sizeof dev.EntryInfo.Alias),
                  dev.EntryInfo.Alias);
        APP_TRACE(TRACE_ENTRY, "  DDBLink: 0x%x\n", dev.DDBLink);
        if (extended) {
            status = printExtendedState(inst, slot, target);
        } else {
            APP_TRACE(TRACE_RESULT, "    State: %s\n",
                      HBATGT_deviceStateText(dev.DeviceState, dev.DDBLink));
        }
    }
    if (extended) {
        char current[IPV4_ADDR_STR_SIZE] = {};
        // Without current address information the buffer stays zeroed and the line is printed with
        // an empty address.
        if (target.CurrentIPInfo != nullptr) IPv4addToStr(target.CurrentIPInfo->Addr.IPAddress, current);
        APP_TRACE(TRACE_RESULT, "    CurrentIPInfo->Addr.IPAddress=%s \n", current);
    }
    *shown = true;
    return status;
}

// Drops the status on purpose: a target whose LUN load failed was still printed and must be
// counted.
bool shows(uint32_t inst, uint32_t slot, uint32_t format) {
    bool shown = false;
    showTarget(inst, slot, format, &shown);
    return shown;
}

// The persistent-list test of one slot.
bool isListedPersistent(uint32_t inst, uint32_t slot, int activeOnly) {
    const HBATgtEntry *target = occupiedSlot(inst, slot);
    // Unsaved discovered entries share the persistent slots but belong to the dynamic list, so
    // they are filtered out here and picked up by HBATGT_displayDynamicTgts.
    if (target == nullptr || isUnsavedDiscovered(*target->dev)) return false;
    return activeOnly == 0 || isInSession(*target->dev);
}

enum class PersistentList { All, Bootable };

uint32_t noPersistentShown(uint32_t format, uint32_t inst, PersistentList list) {
    // Other formats get no message, only the code that tells the caller the list was empty.
    if (format != HBATGT_FORMAT_PRINT) return NARL_STATUS_CORE_ERR_NOCOUNT;
    if (list == PersistentList::All) {
        APP_TRACE(TRACE_RESULT, "No persistent targets to display for hba instance %d.\n",
                  static_cast<int>(inst));
    } else {
        APP_TRACE(TRACE_RESULT,
                  "No persistent targets, that can be set as boot target, to display for hba "
                  "instance %d.\n",
                  static_cast<int>(inst));
    }
    return NARL_STATUS_CORE_ERR_NOCOUNT;
}

// One row: its name, its text and the read-only mark.
void printRow(uint32_t row, const HBATgtEntry &target) {
    char value[HBA_VALUE_TEXT_SIZE] = {};
    TGT_rowText(row, target.dev, target.CurrentIPInfo, value);
    const paramEntry_t &entry = TGTParam[row];
    // Names are padded to 35 columns so that the colons line up, and the mark is the one explained
    // by kReadOnlyNote.
    APP_TRACE(TRACE_RESULT, "%-35s :  %s%s\n", entry.name, value,
              (entry.type & PARAM_TYPE_READ_ONLY) != 0 ? "(*)" : "");
}

// Rows of the one-target display that do not apply to the entry.
bool isLeftOut(uint32_t row, const DEVICEENTRYISCSI &dev, const hbaEntry_t &port) {
    const uint32_t group = TGTParam[row].flags;
    // The group filters work in opposite directions: an IPv4 entry loses the TGT_GRP_IPV6 rows, an
    // IPv6 entry the rows of group 0x10. Rows in any other group pass both tests.
    if (!isIPv6Entry(dev) && group == TGT_GRP_IPV6) return true;
    if (isIPv6Entry(dev) && group == 0x10) return true;
    // Held back for every entry because HBATGT_DispOneTgtParamImp prints this row itself after the
    // others, and only on ports that support IPv6.
    if (row == TGT_ROW_REDIRECT_IPADDR) return true;
    return row == TGT_ROW_7320_DELAYED_ACK && port.hbaModel != XRM_MODEL_7320;
}

// Prints the full row set without the isLeftOut filter, unlike the display of a single target ID.
void printAllRows(const HBATgtEntry &target) {
    for (uint32_t row = 0; row < TGT_PARAM_ROWS; ++row) printRow(row, target);
    APP_TRACE(TRACE_RESULT, "%s", kReadOnlyNote);
}

// Swaps a table of the view's own into the port for the life of the object
// and puts the port's own table (with its unsaved changes) back afterwards.
class ViewTable {
public:
    // The port's pointer is saved before it is cleared. With the pointer null, the next load has
    // to build a new table instead of reusing the one with unsaved changes.
    explicit ViewTable(hbaEntry_t &entry) : entry_(entry), own_(entry.TgtTbl) {
        entry_.TgtTbl = nullptr;
    }
    ~ViewTable() {
        // Only a table loaded during the view is released here, and its entries are cleared before
        // the array that holds them is freed. If the load left nothing, just the old pointer goes
        // back.
        if (entry_.TgtTbl != nullptr) {
            HBA_clearTgtTbl(entry_.TgtTbl);
            std::free(entry_.TgtTbl);
        }
        entry_.TgtTbl = own_;
    }
    // A copy would release the view's table and restore the pointer a second time.
    ViewTable(const ViewTable &) = delete;
    ViewTable &operator=(const ViewTable &) = delete;

private:
    hbaEntry_t &entry_;
    HBATgtEntry *own_;
};

}  // namespace

void HBATGT_setLunTableLoader(HBATGT_LunTableLoader loader) { lunTableLoader = loader; }

uint32_t HBATGT_dispTgt(uint32_t inst, uint32_t slot, uint32_t format) {
    bool shown = false;
    return showTarget(inst, slot, format, &shown);
}

uint32_t HBATGT_ListTgts() {
    const uint32_t inst = HBA_getCurrentInstance();
    if (HBA_getHBAByInst(inst) == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    // Loaded once for the whole list: a load that reports a code for one
    // entry still lists every slot it filled.
    uint32_t status = NARL_STATUS_SUCCESS;
    // Only the presence of a table matters here; the load's code is overwritten below and does not
    // reach the caller.
    const bool loaded = tableOf(inst, 'r', &status) != nullptr;
    uint32_t count = 0;
    for (uint32_t slot = 0; loaded && slot < HBATGT_ID_COUNT; ++slot)
        if (shows(inst, slot, HBATGT_FORMAT_PRINT)) ++count;
    status = NARL_STATUS_SUCCESS;
    if (count == 0) {
        APP_TRACE(TRACE_RESULT, "No targets to display.\n");
        status = NARL_STATUS_CORE_ERR_NOCOUNT;
    }
    // The pause is for the menu only, so a command-line run is not held up waiting for a key.
    if (paramIsInteractiveMode() != 0) menuPause(nullptr);
    return status;
}

uint32_t HBATGT_genDispPersistTgts(uint32_t inst, uint32_t format, int activeOnly) {
    uint32_t status = NARL_STATUS_SUCCESS;
    if (tableOf(inst, 'r', &status) == nullptr) return status;
    uint32_t count = 0;
    // The list test runs before shows, which prints as it goes, so a filtered slot leaves no
    // output.
    for (uint32_t slot = 0; slot < persistentSlots(inst); ++slot)
        if (isListedPersistent(inst, slot, activeOnly) && shows(inst, slot, format)) ++count;
    if (count > 0) return NARL_STATUS_SUCCESS;
    return noPersistentShown(format, inst, PersistentList::All);
}

uint32_t HBATGT_genDispOnePersistTgt(uint32_t inst, uint32_t format, int32_t targetId) {
    uint32_t status = NARL_STATUS_SUCCESS;
    if (tableOf(inst, 'r', &status) == nullptr) return status;
    // The target ID is used directly as the slot index. The range is tested first because -1
    // converted to unsigned would become 4294967295; the && below keeps such a value from being
    // looked up.
    const bool inRange = targetId >= 0 && static_cast<uint32_t>(targetId) < HBATGT_ID_COUNT;
    const auto slot = static_cast<uint32_t>(targetId);
    if (inRange && isListedPersistent(inst, slot, 0) && shows(inst, slot, format))
        return NARL_STATUS_SUCCESS;
    return noPersistentShown(format, inst, PersistentList::All);
}

uint32_t HBATGT_genDispPersistBootableTgts(uint32_t inst, uint32_t format, int activeOnly,
                                           int32_t targetId) {
    uint32_t status = NARL_STATUS_SUCCESS;
    if (tableOf(inst, 'r', &status) == nullptr) return status;
    // Looser than isListedPersistent: unsaved discovered entries are not excluded, and only the
    // occupied and in-session conditions are checked.
    const auto passes = [&](uint32_t slot) {
        const HBATgtEntry *target = occupiedSlot(inst, slot);
        return target != nullptr && (activeOnly == 0 || isInSession(*target->dev));
    };
    uint32_t count = 0;
    // The value -1 asks for all bootable slots of the persistent range, while 0 and above names
    // one slot in the whole table. Any other value, such as -2, matches neither branch and ends in
    // the empty-list message.
    if (targetId == -1) {
        for (uint32_t slot = 0; slot < persistentSlots(inst); ++slot) {
            if (HBATGT_IsTargetBootable(inst, slot, 0) == 1 && passes(slot) &&
                shows(inst, slot, format))
                ++count;
        }
    } else if (targetId >= 0 && static_cast<uint32_t>(targetId) < HBATGT_ID_COUNT) {
        const auto slot = static_cast<uint32_t>(targetId);
        if (passes(slot) && shows(inst, slot, format)) ++count;
    }
    if (count > 0) return NARL_STATUS_SUCCESS;
    return noPersistentShown(format, inst, PersistentList::Bootable);
}

void HBATGT_dispAllInstPersistTgts() {
    // Instances without a port are skipped, and the code of each list is ignored so that one empty
    // port does not stop the rest.
    for (uint32_t inst = 0; inst < HBA_MAX_INSTANCES; ++inst)
        if (HBA_getHBAByInst(inst) != nullptr)
            HBATGT_genDispPersistTgts(inst, HBATGT_FORMAT_PRINT, 0);
}

uint32_t HBATGT_displayDynamicTgts(uint32_t inst, int activeOnly) {
    uint32_t status = NARL_STATUS_SUCCESS;
    if (tableOf(inst, 'r', &status) == nullptr) return status;
    // The discovered entries not yet saved wait in the persistent range (in
    // any slot on the K7Q family) and are never in session.
    const uint32_t discoveredRange = persistentSlots(inst);
    uint32_t count = 0;
    // Skipped for an active-only list, since the test for an unsaved entry and the test for a
    // session ask for different device states.
    if (activeOnly == 0) {
        for (uint32_t slot = 0; slot < discoveredRange; ++slot) {
            const HBATgtEntry *target = occupiedSlot(inst, slot);
            if (target != nullptr && isUnsavedDiscovered(*target->dev) &&
                shows(inst, slot, HBATGT_FORMAT_PRINT))
                ++count;
        }
    }
    // On the K7Q family the loop above already covers the whole table, so a second pass would list
    // slots twice.
    if (!isK7QPort(inst)) {
        for (uint32_t slot = HBATGT_PERSISTENT_COUNT; slot < HBATGT_ID_COUNT; ++slot)
            if (shows(inst, slot, HBATGT_FORMAT_PRINT)) ++count;
    }
    if (count > 0) return NARL_STATUS_SUCCESS;
    APP_TRACE(TRACE_RESULT, "No dynamic targets to display.\n");
    return NARL_STATUS_CORE_ERR_NOCOUNT;
}

uint32_t HBATGT_DispTgtParams(uint32_t inst, uint32_t slot, char mode) {
    uint32_t status = NARL_STATUS_SUCCESS;
    // Whatever code the load gave, callers of this function see only the invalid code.
    if (tableOf(inst, mode, &status) == nullptr) return NARL_STATUS_CORE_ERR_INV;
    const HBATgtEntry *target = occupiedSlot(inst, slot);
    if (target == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // Its result is ignored: the parameter rows are printed even when the summary reports a failed
    // LUN load.
    HBATGT_dispTgt(inst, slot, HBATGT_FORMAT_PRINT);
    printAllRows(*target);
    return NARL_STATUS_SUCCESS;
}

uint32_t HBATGT_DispAllTgtParams(uint32_t inst, char mode) {
    if (HBA_getHBAByInst(inst) == nullptr) return NARL_STATUS_CORE_ERR_INV;
    uint32_t status = NARL_STATUS_SUCCESS;
    // Loads with the caller's mode before the loop. The result is not needed here, because each
    // slot's call looks for the table itself.
    tableOf(inst, mode, &status);
    uint32_t count = 0;
    for (uint32_t slot = 0; slot < HBATGT_ID_COUNT; ++slot)
        if (HBATGT_DispTgtParams(inst, slot, mode) == NARL_STATUS_SUCCESS) ++count;
    // An empty port is told by the message alone; the function still returns success.
    if (count == 0) APP_TRACE(TRACE_RESULT, "%s", kNoTargetsOnHba);
    return NARL_STATUS_SUCCESS;
}

uint32_t HBATGT_DispOneTgtParamImp(uint32_t inst, uint32_t slot, int32_t targetId) {
    uint32_t status = NARL_STATUS_SUCCESS;
    if (tableOf(inst, 'r', &status) == nullptr) return NARL_STATUS_CORE_ERR_INV;
    const HBATgtEntry *target = occupiedSlot(inst, slot);
    // Here the ID is compared with the entry's own TargetID, not used as the slot number. Negative
    // values are refused before the cast, which would turn them into large unsigned IDs that could
    // match.
    if (target == nullptr || targetId < 0 ||
        target->dev->TargetID != static_cast<uint32_t>(targetId))
        return NARL_STATUS_CORE_ERR_INV;
    // The dereference relies on tableOf having returned a table, which it does only for an
    // existing port.
    const hbaEntry_t &port = *HBA_getHBAByInst(inst);
    HBATGT_dispTgt(inst, slot, HBATGT_FORMAT_PRINT);
    for (uint32_t row = 0; row < TGT_PARAM_ROWS; ++row)
        if (!isLeftOut(row, *target->dev, port)) printRow(row, *target);
    if (HBA_isIPv6Supported(inst) != 0) {
        if (target->CurrentIPInfo == nullptr) return NARL_STATUS_CORE_ERR_INV;
        printRow(TGT_ROW_REDIRECT_IPADDR, *target);
        printRow(TGT_ROW_REDIRECT_IPADDR_STATE, *target);
    }
    APP_TRACE(TRACE_RESULT, "%s", kReadOnlyNote);
    return NARL_STATUS_SUCCESS;
}

uint32_t HBATGT_DispOneTgtParams(uint32_t inst, int32_t targetId) {
    if (HBA_getHBAByInst(inst) == nullptr) return NARL_STATUS_CORE_ERR_INV;
    uint32_t status = NARL_STATUS_SUCCESS;
    tableOf(inst, 'r', &status);
    uint32_t count = 0;
    // The search goes on after a match, so if several slots carry the same TargetID, each of them
    // is displayed.
    for (uint32_t slot = 0; slot < HBATGT_ID_COUNT; ++slot)
        if (HBATGT_DispOneTgtParamImp(inst, slot, targetId) == NARL_STATUS_SUCCESS) ++count;
    if (count == 0) APP_TRACE(TRACE_RESULT, "%s", kNoTargetsOnHba);
    return NARL_STATUS_SUCCESS;
}

uint32_t HBATGT_displayTgtPropForTgtID(int32_t targetId) {
    const uint32_t inst = HBA_getCurrentInstance();
    if (HBA_getHBAByInst(inst) == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    const uint32_t status = HBATGT_DispOneTgtParams(inst, targetId);
    // Pauses without asking for interactive mode, unlike HBATGT_ListTgts.
    menuPause(nullptr);
    return status;
}

uint32_t HBATGT_DispTgtsFromSrc(uint32_t inst, uint32_t slot, char mode, int rows) {
    // A nonzero rows asks for the summary with all parameter rows, zero for the summary alone. In
    // both cases a slot that cannot be shown gives the invalid code, which callers use for
    // counting.
    if (rows != 0) return HBATGT_DispTgtParams(inst, slot, mode);
    uint32_t status = NARL_STATUS_SUCCESS;
    if (tableOf(inst, mode, &status) == nullptr) return NARL_STATUS_CORE_ERR_INV;
    return shows(inst, slot, HBATGT_FORMAT_PRINT) ? NARL_STATUS_SUCCESS : NARL_STATUS_CORE_ERR_INV;
}

uint32_t HBATGT_display_target_invo_v2(uint32_t inst, char mode) {
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // The port stays the current one after the call; the earlier choice is not restored.
    HBA_setCurrentInstance(inst);
    uint32_t count = 0;
    {
        // The inner braces end the view's life before the message below, so the port has its own
        // table back by then. Nothing inside may keep a pointer into the temporary table.
        const ViewTable view(*entry);
        // Stricter than the other lists: a load that fails shows nothing, even if it filled some
        // slots. After a good load, the calls in the loop find the view's table in place and do
        // not load again.
        if (HBA_LoadDDBs(inst, mode) == NARL_STATUS_SUCCESS && entry->TgtTbl != nullptr) {
            for (uint32_t slot = 0; slot < HBATGT_ID_COUNT; ++slot)
                if (HBATGT_DispTgtsFromSrc(inst, slot, mode, 0) == NARL_STATUS_SUCCESS) ++count;
        }
    }
    if (count == 0) APP_TRACE(TRACE_RESULT, "%s", kNoTargetsOnHba);
    return NARL_STATUS_SUCCESS;
}
