// The discovered targets of a port (see the header).
#include "targets/discovered_targets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/error_catalog.h"
#include "core/fixed_field.h"
#include "core/session_modes.h"
#include "core/status_codes.h"
#include "core/trace.h"
#include "framework/menu_engine.h"
#include "framework/menu_pause.h"
#include "hba/discovery.h"
#include "hba/ip_address_text.h"
#include "hba/port_table.h"
#include "narl/narl.h"
#include "targets/host_target_files.h"
#include "targets/host_target_lists.h"
#include "targets/target_displays.h"
#include "targets/target_operations.h"
#include "targets/target_prompts.h"
#include "targets/target_save.h"
#include "targets/target_table.h"

namespace {

// An answer line: 127 characters at most.
constexpr size_t kAnswerSize = 128;
// ISID byte 3 carries the qualifier in its top three bits.
constexpr size_t kQualifierByte = 3;
// The low five bits of byte 3 stay as they are, and three free bits give eight qualifiers, 0 to 7.
// For a byte of 0x3D the kept part is 0x1D, and qualifier 2 makes it 0x1D | 0x40 = 0x5D.
constexpr uint8_t kQualifierKept = 0x1F;
constexpr uint8_t kQualifierCount = 8;
constexpr int kQualifierShift = 5;

const char kNoTargets[] = "No targets to display.\n";
const char kInvalidInstance[] = "Invalid target instance\n";
const char kNoIsidLeft[] =
    "This target can not be logged in.\nThere are no remaining ISIDs to allocate for duplicate "
    "targets\n";
const char kDiscoHeading[] = "Discovered Target List\n-------------------------------------\n";

// Entries come from calloc, so they must go back through free; the default deleter of unique_ptr
// would call delete on them.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <class T>
using HeapPtr = std::unique_ptr<T, FreeDeleter>;

bool interactive() { return paramIsInteractiveMode() != 0; }
// A command-line run has nobody to press a key, so it must not stop here.
void pauseWhenInteractive() {
    if (interactive()) menuPause(nullptr);
}

// A heading goes straight to standard output, ahead of the list's lines.
void writeHeading(const char *heading) {
    std::fflush(stdout);
    std::fputs(heading, stdout);
    std::fflush(stdout);
}

// An empty answer is not a number, which keeps a bare Enter from being read as 0. Signs and blanks
// are refused too, so no negative number can be typed.
bool isAllDigits(const char *text) {
    if (*text == '\0') return false;
    for (const char *p = text; *p != '\0'; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// Decimal digits as a number, or -1 when the value passes 2^31 - 1.
int32_t digitsValue(const char *digits) {
    // The text must have passed isAllDigits, as no character is checked here. The sum is 64 bits
    // wide and tested after each digit, so it cannot overflow itself: 2147483647 is returned as it
    // is, while 2147483648 gives -1.
    int64_t value = 0;
    for (const char *p = digits; *p != '\0'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT32_MAX) return -1;
    }
    return static_cast<int32_t>(value);
}

// What the user typed at "Enter the instance number or ALL: ".
struct InstanceAnswer {
    // At most one of all and valid is set. With neither set, the answer was unusable or the read
    // failed.
    bool all = false;
    bool valid = false;
    int32_t number = -1;
};

// Digits are tried first; other text is upper-cased, so "all" and "All" count as ALL. A valid
// number is only known to be zero or more: "0" comes back valid, and the upper and lower limits of
// the list are for the caller to check.
InstanceAnswer readInstanceAnswer() {
    menuPrint("Enter the instance number or ALL: ");
    InstanceAnswer answer;
    char text[kAnswerSize];
    if (menuReadLine(text, sizeof text) != NARL_STATUS_SUCCESS) return answer;
    if (isAllDigits(text)) {
        answer.number = digitsValue(text);
        // A value too large for 32 bits has become -1 here and so counts as not valid.
        answer.valid = answer.number >= 0;
        return answer;
    }
    menuToUpper(text);
    answer.all = std::strcmp(text, "ALL") == 0;
    return answer;
}

// The names are fixed fields that may fill their whole size without an ending zero, so the
// comparison is bounded by size.
bool sameName(const char *a, const char *b, size_t size) { return std::strncmp(a, b, size) == 0; }

// All six bytes count, the qualifier included: two sessions to one target name may differ in the
// top bits of byte 3 alone.
bool isidsEqual(const uint8_t *a, const uint8_t *b) { return std::memcmp(a, b, 6) == 0; }

// A slot counts only when it holds a named, assigned entry whose link value marks it as an unsaved
// iSNS find. Counting, listing and choosing by number all use this one test, which is what keeps
// their numbers in step.
bool isIsnsEntry(const DEVICEENTRYISCSI *dev) {
    return dev != nullptr && dev->EntryInfo.iSCSIName[0] != '\0' &&
           dev->DeviceState != XRM_DDB_STATE_UNASSIGNED &&
           dev->DDBLink == TGT_DDB_LINK_ISNS_UNSAVED;
}

// The same tests as isIsnsEntry with the link test reversed, so no slot can appear in both lists.
bool isPersistentListed(const DEVICEENTRYISCSI *dev) {
    return dev != nullptr && dev->EntryInfo.iSCSIName[0] != '\0' &&
           dev->DeviceState != XRM_DDB_STATE_UNASSIGNED &&
           dev->DDBLink != TGT_DDB_LINK_ISNS_UNSAVED;
}

// The table of entry, loaded from the running entries when absent.
HBATgtEntry *tableOf(hbaEntry_t *entry) {
    // The load may leave the table absent, so callers test the result for NULL before they touch
    // entry->TgtTbl.
    if (entry->TgtTbl == nullptr) HBA_LoadDDBs(static_cast<uint32_t>(entry->tableInst), 'r');
    return entry->TgtTbl;
}

// Needs a loaded table: callers go through tableOf first, since TgtTbl is indexed here without a
// test.
uint32_t countIsnsSlots(const hbaEntry_t &entry) {
    uint32_t count = 0;
    for (uint32_t slot = 0; slot < HBA_MAX_TARGETS; ++slot)
        if (isIsnsEntry(entry.TgtTbl[slot].dev)) ++count;
    return count;
}

// The number-th iSNS entry's slot (from 1), or -1.
int32_t isnsSlotAt(const hbaEntry_t &entry, uint32_t number) {
    uint32_t seen = 0;
    for (uint32_t slot = 0; slot < HBA_MAX_TARGETS; ++slot) {
        // The counter moves only for slots that pass isIsnsEntry, because the && stops before
        // ++seen otherwise. With iSNS entries in slots 4 and 9, number 2 gives slot 9.
        if (isIsnsEntry(entry.TgtTbl[slot].dev) && ++seen == number) return static_cast<int32_t>(slot);
    }
    return -1;
}

// The number-th visible record (from 1) with its node, or NULL.
DISCTARGETENTRY *visibleRecordAt(const hbaEntry_t *entry, uint32_t number, discoTarget_t **nodeOut) {
    // Walks nodes and records in the same order and with the same visibility test as
    // listVisibleRecords, so a number read off the screen finds the record shown beside it. The
    // number is good only until a record is hidden or removed, as later ones then move up.
    uint32_t seen = 0;
    for (discoTarget_t *node = entry->discoTargets; node != nullptr; node = node->next) {
        for (int32_t i = 0; i < node->count; ++i) {
            DISCTARGETENTRY *record = &node->records[i];
            // Hidden records end the test before ++seen and so take no number.
            if (hbaTgtDisco_isVisible(entry, record) == 0 || ++seen != number) continue;
            // The caller needs the node as well, because the count of records still pending is
            // kept there and not in the record.
            if (nodeOut != nullptr) *nodeOut = node;
            return record;
        }
    }
    return nullptr;
}

// Lists the visible records numbered from first; the count listed.
uint32_t listVisibleRecords(const hbaEntry_t *entry, int first, const char *heading) {
    const auto inst = static_cast<uint32_t>(entry->tableInst);
    uint32_t listed = 0;
    for (const discoTarget_t *node = entry->discoTargets; node != nullptr; node = node->next) {
        for (int32_t i = 0; i < node->count; ++i) {
            const DISCTARGETENTRY *record = &node->records[i];
            if (hbaTgtDisco_isVisible(entry, record) == 0) continue;
            // The heading waits for the first visible record, so an empty list prints nothing.
            // Callers that have already written one pass NULL.
            if (listed == 0 && heading != nullptr) writeHeading(heading);
            // Numbers run on from first: with first = 4, the third visible record is shown as 6.
            HBATGT_dispDiscoTgt(inst, record, first + static_cast<int>(listed));
            ++listed;
        }
    }
    return listed;
}

// Lists the iSNS entries numbered from first; the count listed.
uint32_t listIsnsSlots(const hbaEntry_t &entry, int first, const char *heading) {
    const auto inst = static_cast<uint32_t>(entry.tableInst);
    uint32_t listed = 0;
    for (uint32_t slot = 0; slot < HBA_MAX_TARGETS; ++slot) {
        if (!isIsnsEntry(entry.TgtTbl[slot].dev)) continue;
        if (listed == 0 && heading != nullptr) writeHeading(heading);
        // A number is used up only by an entry that was really shown, so the list has no gaps and
        // the count returned equals the lines' numbers.
        if (HBATGT_dispPersistDiscoTgt(inst, slot, first + static_cast<int>(listed)) ==
            NARL_STATUS_SUCCESS)
            ++listed;
    }
    return listed;
}

// Binds the unsaved iSNS entry of slot where it is, marked modified.
uint32_t bindIsnsInPlace(hbaEntry_t &entry, uint32_t slot) {
    // Source and destination are the same slot, so the entry keeps its place and its target ID;
    // only its binding changes.
    entry.TgtTbl[slot].modified = 1;
    return HBATGT_ReIndexTgt(static_cast<uint32_t>(entry.tableInst), slot,
                             static_cast<int32_t>(slot), HBATGT_REINDEX_BIND);
}

// The flag makes hbaTgtDisco_isVisible reject the record from now on, so it leaves the lists and
// the records after it take lower numbers. The node's pending count drops with it but stops at
// zero. Call this once per record, and only after its login succeeded.
void markLoggedIn(discoTarget_t *node, DISCTARGETENTRY *record) {
    record->Flags |= DISCO_FLAG_LOGGED_IN;
    if (node->pending > 0) --node->pending;
}

// The status returned stands for "the text is already set", so the library's own message has to be
// stored before it is passed up.
uint32_t keepLibraryText(XRMGT_STATUS rc) {
    mevo_CoreSetErrorText(XRGetErrorStringiSCSI(rc));
    return NARL_STATUS_INTERNAL_XRM_TEXT;
}

// The library's default entry for the family of record into dev: 0 or 99.
uint32_t readDefaultEntry(const hbaEntry_t &entry, const DISCTARGETENTRY &record,
                          DEVICEENTRYISCSI *dev) {
    // The last argument asks for the IPv6 default entry when it is 1; any address type other than
    // IPv6 gets the IPv4 one.
    const XRMGT_STATUS rc =
        XRGetDefaultDDBEntry(entry.device, dev, record.IPAddr.Type == XRMGT_IPV6_TYPE ? 1 : 0);
    if (rc == XRMGT_NONE) return NARL_STATUS_SUCCESS;
    APP_TRACE(TRACE_ERROR, "XRGetDefaultDDBEntry return code = 0x%x\n", static_cast<unsigned>(rc));
    return keepLibraryText(rc);
}

// A DDB of the port has record's name and ISID.
bool ddbHasNameAndIsid(const hbaEntry_t &entry, const DISCTARGETENTRY &record) {
    // Without a table there is nothing to clash with. Every held entry counts, whatever its device
    // state, so even an unassigned one keeps its name and ISID taken.
    if (entry.TgtTbl == nullptr) return false;
    for (uint32_t slot = 0; slot < HBA_MAX_TARGETS; ++slot) {
        const DEVICEENTRYISCSI *dev = entry.TgtTbl[slot].dev;
        if (dev == nullptr) continue;
        if (sameName(dev->EntryInfo.iSCSIName, record.iSCSIName, sizeof record.iSCSIName) &&
            isidsEqual(dev->InitiatorSessID, record.ISID))
            return true;
    }
    return false;
}

// Appends a node holding record alone and rewrites the host file.
uint32_t appendDuplicate(hbaEntry_t *entry, const DISCTARGETENTRY &record) {
    // The duplicate gets a node of its own instead of joining the original's, so each can be
    // removed without touching the other. The status is that of the file rewrite, which comes
    // after the node is in the list.
    discoTarget_t *node = HBATGT_newDiscoTarget(&record, 1, nullptr);
    if (node == nullptr) return NARL_STATUS_CORE_ERR_MEMFAIL;
    HBATGT_appendDiscoTarget(entry, node);
    return saveDiscoTargetByHBA(entry, nullptr);
}

// The record's ISID set to the default entry's with a unique qualifier.
bool takeDefaultIsid(const hbaEntry_t &entry, DISCTARGETENTRY &record, const DEVICEENTRYISCSI &def) {
    // The whole ISID is replaced first, then getNewISID varies the qualifier until neither the
    // target table nor the discovery list has the same name and ISID.
    std::memcpy(record.ISID, def.InitiatorSessID, sizeof record.ISID);
    if (getNewISID(&entry, &record, 1) == NARL_STATUS_SUCCESS) return true;
    APP_TRACE(TRACE_ERROR, "%s", kNoIsidLeft);
    return false;
}

}  // namespace

// ---- Displays ---------------------------------------------------------------------

uint32_t HBATGT_dispDiscoTgt(uint32_t inst, const DISCTARGETENTRY *record, int number) {
    // No record is not an error: nothing is printed and the status is success.
    if (record == nullptr) return NARL_STATUS_SUCCESS;
    char address[IP_ADDR_STR_SIZE] = {};
    IPaddToStr(record->IPAddr.IPAddress, address,
               record->IPAddr.Type == XRMGT_IPV6_TYPE ? IP_PROTO_V6 : IP_PROTO_V4);
    APP_TRACE(TRACE_RESULT, "%d. hba_no: %d   IP: %s\n    Port: %d  Target Portal Group ID: %d\n",
              number, static_cast<int>(inst), address, static_cast<int>(record->PortNumber),
              static_cast<int>(record->TargetPortalGroupID));
    // The name is the library's fixed field: never read past it.
    APP_TRACE(TRACE_RESULT, "    ISCSI Name: %.*s\n", static_cast<int>(sizeof record->iSCSIName),
              record->iSCSIName);
    return NARL_STATUS_SUCCESS;
}

// Shows one slot under the list number the caller gives it; that number is separate from the
// Target ID, which comes from the entry. An unknown port, a slot out of range and an empty or
// unassigned slot all give an error without output, and callers then leave their number where it
// was.
uint32_t HBATGT_dispPersistDiscoTgt(uint32_t inst, uint32_t slot, int number) {
    hbaEntry_t *entry = HBA_getHBAByInst(inst);
    if (entry == nullptr || slot >= HBA_MAX_TARGETS) return NARL_STATUS_CORE_ERR_INV;
    HBATgtEntry *table = tableOf(entry);
    if (table == nullptr) return NARL_STATUS_CORE_ERR_INV;
    const DEVICEENTRYISCSI *dev = table[slot].dev;
    if (dev == nullptr || dev->DeviceState == XRM_DDB_STATE_UNASSIGNED) return NARL_STATUS_CORE_ERR_INV;
    char address[IP_ADDR_STR_SIZE] = {};
    IPaddToStr(dev->EntryInfo.IPAddr.IPAddress, address,
               dev->EntryInfo.IPAddr.Type == XRMGT_IPV6_TYPE ? IP_PROTO_V6 : IP_PROTO_V4);
    const uint8_t *sid = dev->InitiatorSessID;
    APP_TRACE(TRACE_RESULT, "%d. Target ID: %d  hba_no: %d   IP: %s    Port: %d\n", number,
              static_cast<int>(dev->TargetID), static_cast<int>(inst), address,
              static_cast<int>(dev->DeviceInfo.portNumber));
    APP_TRACE(TRACE_RESULT, "    ISCSI Name: %.*s\n",
              static_cast<int>(sizeof dev->EntryInfo.iSCSIName), dev->EntryInfo.iSCSIName);
    APP_TRACE(TRACE_RESULT, "    Alias: %.*s     ISID: %02x%02x%02x%02x%02x%02x\n",
              static_cast<int>(sizeof dev->EntryInfo.Alias), dev->EntryInfo.Alias, sid[0], sid[1],
              sid[2], sid[3], sid[4], sid[5]);
    APP_TRACE(TRACE_RESULT, "    State: %s\n", HBATGT_deviceStateText(dev->DeviceState, dev->DDBLink));
    return NARL_STATUS_SUCCESS;
}

// Shows three lists under one running number: persistent entries, then unsaved iSNS entries, then
// visible send-target records. With 3 persistent and 2 iSNS entries the records start at 6. These
// are not the numbers hbaTgtDisco_LoginTgtByNumber takes, as that one starts at 1 with the iSNS
// entries.
uint32_t hbaTgtDisco_displayDiscoTblAll() {
    hbaEntry_t *entry = HBA_getCurrentHBA();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_INV;
    if (tableOf(entry) == nullptr) return NARL_STATUS_CORE_ERR_INV;
    const auto inst = static_cast<uint32_t>(entry->tableInst);

    int number = 1;
    bool headed = false;
    for (uint32_t slot = 0; slot < HBA_MAX_TARGETS; ++slot) {
        if (!isPersistentListed(entry->TgtTbl[slot].dev)) continue;
        if (!headed) writeHeading("\nPersistent Target List\n---------------------------------\n");
        headed = true;
        if (HBATGT_dispPersistDiscoTgt(inst, slot, number) == NARL_STATUS_SUCCESS) ++number;
    }
    APP_TRACE(TRACE_RESULT, "\n");
    number += static_cast<int>(listIsnsSlots(
        *entry, number, "\n\niSNS Discovered Target List\n---------------------------------\n"));
    number += static_cast<int>(listVisibleRecords(
        entry, number, "\nSend Target Discovered Target List\n-------------------------------------\n"));

    uint32_t status = NARL_STATUS_SUCCESS;
    // The number moves on with each entry shown, so 1 here means that all three lists were empty.
    if (number == 1) {
        APP_TRACE(TRACE_WARNING, "%s", kNoTargets);
        status = NARL_STATUS_CORE_ERR_NOCOUNT;
    }
    pauseWhenInteractive();
    return status;
}

uint32_t hbaTgtDisco_displayDiscoTbl() {
    hbaEntry_t *entry = HBA_getCurrentHBA();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    uint32_t status = NARL_STATUS_SUCCESS;
    if (listVisibleRecords(entry, 1, kDiscoHeading) == 0) {
        APP_TRACE(TRACE_WARNING, "%s", kNoTargets);
        // An empty list is an error status only for the menus; a command-line run prints the
        // warning and still ends with success.
        if (interactive()) status = NARL_STATUS_CORE_ERR_NOCOUNT;
    }
    pauseWhenInteractive();
    return status;
}

// ---- Visible records ---------------------------------------------------------------

int hbaTgtDisco_isVisible(const hbaEntry_t *entry, const DISCTARGETENTRY *record) {
    // Decides which records can be listed, counted and chosen. Logged-in and removed records stay
    // in memory but are hidden. An IPv6 record also needs the port to support IPv6 and have it
    // enabled, so switching IPv6 changes the numbers of the records that follow.
    if (entry == nullptr || record == nullptr) return 0;
    if ((record->Flags & (DISCO_FLAG_LOGGED_IN | DISCO_FLAG_REMOVED)) != 0) return 0;
    if (record->IPAddr.Type != XRMGT_IPV6_TYPE) return 1;
    const auto inst = static_cast<uint32_t>(entry->tableInst);
    return HBA_isIPv6Supported(inst) != 0 && HBA_isIPv6Enabled(inst) != 0 ? 1 : 0;
}

// Uses the same test and range as visibleRecordAt, so any number from 1 to this count finds a
// record.
uint32_t hbaTgtDisco_countVisible(const hbaEntry_t *entry) {
    if (entry == nullptr) return 0;
    uint32_t count = 0;
    for (const discoTarget_t *node = entry->discoTargets; node != nullptr; node = node->next)
        for (int32_t i = 0; i < node->count; ++i)
            if (hbaTgtDisco_isVisible(entry, &node->records[i]) != 0) ++count;
    return count;
}

// ---- Logging in --------------------------------------------------------------------

uint32_t hbaTgtDisco_loginPersist(hbaEntry_t *entry, DISCTARGETENTRY *record) {
    // Builds a target entry from the port's default entry and the record, puts it in the slot
    // HBATGT_findIdx gives and marks that slot modified. The record may get a new ISID on the way.
    // It is not marked as logged in here; the caller does that with markLoggedIn, since it knows
    // the node.
    if (entry == nullptr || record == nullptr) return NARL_STATUS_CORE_ERR_INV;
    const auto inst = static_cast<uint32_t>(entry->tableInst);
    HBATgtEntry *table = tableOf(entry);
    if (table == nullptr) return NARL_STATUS_CORE_ERR_INV;
    // The holder frees the entry on each early return below, until the slot takes it over.
    HeapPtr<DEVICEENTRYISCSI> dev(
        static_cast<DEVICEENTRYISCSI *>(std::calloc(1, sizeof(DEVICEENTRYISCSI))));
    if (!dev) {
        APP_TRACE(TRACE_ERROR, "Unable to allocate memory for size = 0x%x\n",
                  static_cast<unsigned>(sizeof(DEVICEENTRYISCSI)));
        return NARL_STATUS_CORE_ERR_MEMFAIL;
    }
    // Tested before the record or the table is touched, so a refused IPv6 target leaves both as
    // they were.
    if (record->IPAddr.Type == XRMGT_IPV6_TYPE && isBoardIPv6SupportedForDevice(entry->device, inst) == 0) {
        APP_TRACE(TRACE_RESULT, "This hba does not support IPv6 targets\n");
        mevo_CoreSetErrorText(
            mevo_CoreErrCatalog[NARL_STATUS_CORE_ERR_TGT_INV - CORE_ERR_CATALOG_FIRST]);
        return NARL_STATUS_INTERNAL_XRM_TEXT;
    }
    // The defaults must be read before any field is set, because they fill the whole entry; their
    // ISID also serves a record that has none.
    const uint32_t def = readDefaultEntry(*entry, *record, dev.get());
    if (def != NARL_STATUS_SUCCESS) return def;
    const int32_t slot = HBATGT_findIdx(table, HBATGT_MODE_PERSISTENT, entry);
    if (slot < 0) return NARL_STATUS_CORE_ERR_NOSPACE;

    // getNewISID puts back only the qualifier byte when it fails. If the record had no ISID and
    // took the default one just below, all six bytes must be restored, hence the full copy.
    uint8_t isidBefore[sizeof record->ISID];
    std::memcpy(isidBefore, record->ISID, sizeof isidBefore);
    if (existingISID(record) == 0)
        std::memcpy(record->ISID, dev->InitiatorSessID, sizeof record->ISID);
    // A new qualifier is sought only when an entry of the table already has this name and ISID;
    // otherwise the ISID stays as it is. The 0 leaves the discovery list out, as other records
    // there are not sessions yet.
    if (ddbHasNameAndIsid(*entry, *record) && getNewISID(entry, record, 0) != NARL_STATUS_SUCCESS) {
        std::memcpy(record->ISID, isidBefore, sizeof isidBefore);
        APP_TRACE(TRACE_ERROR, "%s", kNoIsidLeft);
        return NARL_STATUS_CORE_ERR_NOSPACE;
    }

    DEVICEENTRYISCSI &d = *dev;
    // The target ID is the slot number, so both must change together if the entry is ever moved.
    d.TargetID = static_cast<uint32_t>(slot);
    d.DeviceState = XRM_DDB_STATE_NO_SESSION;
    d.DDBLink = XRM_DDB_LINK_NONE;
    // The record's name is a fixed field of outside data: at most its
    // size - 1 characters are taken, and the copy always ends.
    core::fixedFieldToText(d.EntryInfo.iSCSIName, record->iSCSIName);
    std::memcpy(&d.EntryInfo.IPAddr, &record->IPAddr, sizeof d.EntryInfo.IPAddr);
    d.DeviceInfo.portNumber = record->PortNumber;
    if (record->IPAddr.Type == XRMGT_IPV6_TYPE) d.DeviceInfo.IPv6PortNumber = record->PortNumber;
    std::memcpy(d.InitiatorSessID, record->ISID, sizeof d.InitiatorSessID);
    // Index 0 means no CHAP. It cannot hide a user's choice, because slot 0 of the CHAP table is
    // reserved and user entries start at 5. The BIDI option is set only along with CHAP, so
    // BidiChap without an index has no effect.
    if (record->CHAPTableIndex != 0) {
        d.DeviceInfo.iSCSIOptions = static_cast<uint16_t>(d.DeviceInfo.iSCSIOptions | XRM_ISCSI_OPT_CHAP);
        d.CHAPTableIndex = record->CHAPTableIndex;
        if (record->BidiChap != 0)
            d.DeviceInfo.iSCSIOptions =
                static_cast<uint16_t>(d.DeviceInfo.iSCSIOptions | XRM_ISCSI_OPT_BIDI_CHAP);
    }
    if (HBATGT_placeEntry(table, static_cast<uint32_t>(slot), dev.get()) != NARL_STATUS_SUCCESS)
        return NARL_STATUS_CORE_ERR_INV;
    // Released only after the placing succeeded. Earlier, a failed placing would leak the entry;
    // without the release, the holder would free memory that the slot still points to.
    dev.release();  // the slot holds it now
    table[slot].modified = 1;
    return NARL_STATUS_SUCCESS;
}

// Logs in each visible record in list order and stops at the first failure. What succeeded before
// stays in the table and stays marked: if the third of five fails, two are logged in, the message
// names 3, and a second run starts with the failed one.
uint32_t hbaTgtDisco_loginAllTgts(hbaEntry_t *entry) {
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_INV;
    int number = 0;
    for (discoTarget_t *node = entry->discoTargets; node != nullptr; node = node->next) {
        for (int32_t i = 0; i < node->count; ++i) {
            DISCTARGETENTRY *record = &node->records[i];
            if (hbaTgtDisco_isVisible(entry, record) == 0) continue;
            // Counted before the login and over the whole pass, so the number in the message is
            // the record's place among those visible at the start, even though marked ones have
            // since become hidden.
            ++number;
            const uint32_t rc = hbaTgtDisco_loginPersist(entry, record);
            if (rc != NARL_STATUS_SUCCESS) {
                APP_TRACE(TRACE_RESULT, "Login for instance %d failed\n", number);
                return rc;
            }
            markLoggedIn(node, record);
        }
    }
    return NARL_STATUS_SUCCESS;
}

// The numbers cover the iSNS entries first and the visible records after them. The parameter
// counts only outside interactive mode; otherwise the lists are shown and the user's answer
// replaces it.
uint32_t hbaTgtDisco_LoginTgtByNumber(int32_t number) {
    hbaEntry_t *entry = HBA_getCurrentHBA();
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_INV;
    if (tableOf(entry) == nullptr) return NARL_STATUS_CORE_ERR_INV;

    uint32_t isnsCount = 0;
    uint32_t recordCount = 0;
    if (interactive()) {
        isnsCount = listIsnsSlots(
            *entry, 1, "\niSNS Discovered Target List\n-------------------------------------\n");
        recordCount = listVisibleRecords(
            entry, static_cast<int>(isnsCount) + 1,
            "\nSend Target Discovered Target List\n-------------------------------------\n");
    } else {
        // Counted without output but by the same tests as the lists above, so a number means the
        // same target in both modes.
        isnsCount = countIsnsSlots(*entry);
        recordCount = hbaTgtDisco_countVisible(entry);
    }
    if (isnsCount + recordCount == 0) {
        APP_TRACE(TRACE_RESULT, "%s", kNoTargets);
        pauseWhenInteractive();
        return NARL_STATUS_CORE_ERR_NOCOUNT;
    }

    if (interactive()) {
        const InstanceAnswer answer = readInstanceAnswer();
        if (answer.all) {
            // The iSNS entries already sit in the table and are bound in their own slots, while
            // each record needs a slot of its own.
            for (uint32_t slot = 0; slot < HBA_MAX_TARGETS; ++slot)
                if (isIsnsEntry(entry->TgtTbl[slot].dev)) bindIsnsInPlace(*entry, slot);
            const uint32_t rc = hbaTgtDisco_loginAllTgts(entry);
            pauseWhenInteractive();
            return rc;
        }
        if (!answer.valid) {
            APP_TRACE(TRACE_RESULT, "%s", kInvalidInstance);
            return NARL_STATUS_CORE_ERR_INV;
        }
        number = answer.number;
    }
    // The test against 1 comes first, so a negative number never reaches the unsigned cast, where
    // it would turn into a huge value.
    if (number < 1 || static_cast<uint32_t>(number) > isnsCount + recordCount) {
        APP_TRACE(TRACE_RESULT, "%s", kInvalidInstance);
        return NARL_STATUS_CORE_ERR_INV;
    }

    uint32_t rc = NARL_STATUS_SUCCESS;
    const auto chosen = static_cast<uint32_t>(number);
    // With 2 iSNS entries and 3 records, number 2 is the second iSNS entry and number 4 is the
    // second visible record (4 - 2). The range check above guarantees that the number falls in one
    // of the two lists.
    if (chosen <= isnsCount) {
        rc = bindIsnsInPlace(*entry, static_cast<uint32_t>(isnsSlotAt(*entry, chosen)));
    } else {
        discoTarget_t *node = nullptr;
        DISCTARGETENTRY *record = visibleRecordAt(entry, chosen - isnsCount, &node);
        rc = record != nullptr ? hbaTgtDisco_loginPersist(entry, record) : NARL_STATUS_CORE_ERR_INV;
        // Marked only on success, so a failed record stays in the list and can be tried again. The
        // node is set whenever a record was found.
        if (rc == NARL_STATUS_SUCCESS) markLoggedIn(node, record);
    }
    pauseWhenInteractive();
    return rc;
}

uint32_t hbaTgtDisco_LoginTgt() { return hbaTgtDisco_LoginTgtByNumber(HBATGT_NO_NUMBER); }

// ---- ISIDs -------------------------------------------------------------------------

int existingISID(const DISCTARGETENTRY *record) {
    // An ISID of six zero bytes counts as none; so does a missing record.
    if (record == nullptr) return 0;
    for (uint8_t byte : record->ISID)
        if (byte != 0) return 1;
    return 0;
}

// The result is 1 when the record's name and ISID are free and 0 when they are taken, or when an
// argument is NULL. The target table is always checked, the discovery list only when inDiscoList
// is non-zero.
int checkExistingISIDs(const hbaEntry_t *entry, const DISCTARGETENTRY *record, int inDiscoList) {
    if (entry == nullptr || record == nullptr) return 0;
    if (ddbHasNameAndIsid(*entry, *record)) return 0;
    if (inDiscoList == 0) return 1;
    for (const discoTarget_t *node = entry->discoTargets; node != nullptr; node = node->next) {
        for (int32_t i = 0; i < node->count; ++i) {
            const DISCTARGETENTRY &other = node->records[i];
            // The record must not clash with itself, which is told by address: a copy held outside
            // the list is compared with every record in it, its original included. Removed records
            // give up their ISID, but logged-in ones still hold theirs.
            if (&other == record || (other.Flags & DISCO_FLAG_REMOVED) != 0) continue;
            if (sameName(other.iSCSIName, record->iSCSIName, sizeof record->iSCSIName) &&
                isidsEqual(other.ISID, record->ISID))
                return 0;
        }
    }
    return 1;
}

// Tries qualifiers 0 to 7 in turn in the record itself and leaves the first free one there. For
// byte 3 = 0x3D the tries are 0x1D, 0x3D, 0x5D up to 0xFD; if the first two are taken, the result
// is 0x5D. The search ignores the current qualifier, so it can change even when it was free.
uint32_t getNewISID(const hbaEntry_t *entry, DISCTARGETENTRY *record, int inDiscoList) {
    if (entry == nullptr || record == nullptr) return NARL_STATUS_CORE_ERR_INV;
    const uint8_t before = record->ISID[kQualifierByte];
    const auto kept = static_cast<uint8_t>(before & kQualifierKept);
    for (uint8_t qualifier = 0; qualifier < kQualifierCount; ++qualifier) {
        record->ISID[kQualifierByte] = static_cast<uint8_t>(kept | (qualifier << kQualifierShift));
        if (checkExistingISIDs(entry, record, inDiscoList) == 1) return NARL_STATUS_SUCCESS;
    }
    // All eight are in use, so the byte goes back to its old value and the record leaves
    // unchanged.
    record->ISID[kQualifierByte] = before;
    return NARL_STATUS_CORE_ERR_NOSPACE;
}

// ---- Duplicates --------------------------------------------------------------------

uint32_t hbaTgtDisco_DupTgtByHBA(hbaEntry_t *entry, int32_t number) {
    // Copies an entry of the target table into the discovery list as a new record with an ISID of
    // its own. Nothing is logged in; the copy appears among the visible records and is logged in
    // from there. In interactive mode the number is ignored and a target ID is asked for.
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    HBATgtEntry *table = tableOf(entry);
    if (table == nullptr) return NARL_STATUS_CORE_ERR_INV;
    const auto inst = static_cast<uint32_t>(entry->tableInst);

    int32_t targetId = number;
    if (interactive()) {
        const uint32_t persistent = HBATGT_genDispPersistTgts(inst, HBATGT_FORMAT_PRINT, 1);
        const uint32_t dynamic = HBATGT_displayDynamicTgts(inst, 0);
        // Gives up only when both lists are empty; one with entries is enough to choose from.
        if (persistent == NARL_STATUS_CORE_ERR_NOCOUNT && dynamic == NARL_STATUS_CORE_ERR_NOCOUNT) {
            pauseWhenInteractive();
            return NARL_STATUS_CORE_ERR_NOCOUNT;
        }
        menuPrint("Enter a Target ID:");
        char text[kAnswerSize];
        if (menuReadLine(text, sizeof text) != NARL_STATUS_SUCCESS || !isAllDigits(text))
            return NARL_STATUS_CORE_ERR_INV;
        // A value too large becomes -1 and is refused by the range check that follows.
        targetId = digitsValue(text);
    }
    if (targetId < 0 || static_cast<uint32_t>(targetId) >= HBA_MAX_TARGETS)
        return NARL_STATUS_CORE_ERR_INV;
    // Must stay between the range check and the dereference below, which has no NULL test of its
    // own.
    const uint32_t verdict = HBATGT_verifyTgt(targetId, HBATGT_LIST_ALL, entry, 0, 0, 0);
    if (verdict != NARL_STATUS_SUCCESS) return verdict;

    const DEVICEENTRYISCSI &dev = *table[targetId].dev;
    // Starting from zeros leaves Flags clear, so the copy is neither logged in nor removed and
    // shows up in the lists.
    DISCTARGETENTRY record{};
    std::memcpy(&record.IPAddr, &dev.EntryInfo.IPAddr, sizeof record.IPAddr);
    core::fixedFieldToText(record.iSCSIName, dev.EntryInfo.iSCSIName);
    std::memcpy(record.ISID, dev.InitiatorSessID, sizeof record.ISID);
    record.PortNumber = dev.DeviceInfo.portNumber;
    record.CHAPTableIndex = dev.CHAPTableIndex;
    // The option bit becomes a plain 0 or 1 here; hbaTgtDisco_loginPersist turns it back into the
    // bit, provided the CHAP index is not 0.
    record.BidiChap = (dev.DeviceInfo.iSCSIOptions & XRM_ISCSI_OPT_BIDI_CHAP) != 0 ? 1 : 0;
    // The source is in the table with the same name and ISID, so the copy cannot keep its
    // qualifier. With the source at qualifier 0 and no other duplicate, the copy gets 1; once all
    // eight are taken, no more copies are possible.
    if (getNewISID(entry, &record, 1) != NARL_STATUS_SUCCESS) {
        APP_TRACE(TRACE_ERROR,
                  "Can not duplicate this target. There are too many existing duplicates.\n");
        return NARL_STATUS_CORE_ERR_NOSPACE;
    }
    return appendDuplicate(entry, record);
}

uint32_t hbaTgtDisco_DupTgt() { return hbaTgtDisco_DupTgtByHBA(HBA_getCurrentHBA(), HBATGT_NO_NUMBER); }

uint32_t hbaTgtDisco_DupDiscoTgtByHBA(hbaEntry_t *entry, int32_t number) {
    if (entry == nullptr) return NARL_STATUS_CORE_ERR_INV;
    std::fputs("\n", stdout);
    const uint32_t count = hbaTgtDisco_countVisible(entry);
    if (interactive()) {
        const char heading[] =
            "Non-persistent Discovered Target List\n-------------------------------------\n";
        if (listVisibleRecords(entry, 1, heading) == 0) APP_TRACE(TRACE_WARNING, "%s", kNoTargets);
        const InstanceAnswer answer = readInstanceAnswer();
        // ALL has no meaning for a duplicate: it is not a valid number, so it becomes -1 and is
        // refused like any other wrong answer.
        number = answer.valid ? answer.number : -1;
    }
    discoTarget_t *node = nullptr;
    DISCTARGETENTRY *chosen = number >= 1 && static_cast<uint32_t>(number) <= count
                                  ? visibleRecordAt(entry, static_cast<uint32_t>(number), &node)
                                  : nullptr;
    if (chosen == nullptr) {
        APP_TRACE(TRACE_RESULT, "%s", kInvalidInstance);
        return NARL_STATUS_CORE_ERR_INV;
    }

    DISCTARGETENTRY copy = *chosen;
    DEVICEENTRYISCSI def{};
    uint32_t rc = readDefaultEntry(*entry, copy, &def);
    // The chosen record must get its ISID before the copy does. It sits in the list, so the search
    // for the copy then sees that ISID as taken and moves on: with no other duplicates the
    // original gets qualifier 0 and the copy 1.
    if (rc == NARL_STATUS_SUCCESS && existingISID(chosen) == 0 && !takeDefaultIsid(*entry, *chosen, def))
        rc = NARL_STATUS_CORE_ERR_NOSPACE;
    if (rc == NARL_STATUS_SUCCESS && !takeDefaultIsid(*entry, copy, def))
        rc = NARL_STATUS_CORE_ERR_NOSPACE;
    if (rc == NARL_STATUS_SUCCESS) {
        // The copy starts with no flags of its own, whatever the original carried.
        copy.Flags = 0;
        rc = appendDuplicate(entry, copy);
    }
    pauseWhenInteractive();
    return rc;
}

uint32_t hbaTgtDisco_DupDiscoTgt() {
    return hbaTgtDisco_DupDiscoTgtByHBA(HBA_getCurrentHBA(), HBATGT_NO_NUMBER);
}

// ---- Removing ----------------------------------------------------------------------

uint32_t hbaTgtDisco_RemDiscoTgtByHBA(hbaEntry_t *entry, int32_t number) {
    // Takes one record, or all of them, out of the list and rewrites the stored list. A port must
    // also be selected as current, even when entry is given.
    if (entry == nullptr || HBA_getCurrentHBA() == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (interactive()) writeHeading(kDiscoHeading);
    const uint32_t count = hbaTgtDisco_countVisible(entry);
    if (count == 0) {
        APP_TRACE(TRACE_WARNING, "%s", kNoTargets);
        pauseWhenInteractive();
        return NARL_STATUS_CORE_ERR_NOCOUNT;
    }
    if (interactive()) {
        // The heading was written before the count, so that it also stands above the "No targets"
        // line; NULL keeps it from being printed twice.
        listVisibleRecords(entry, 1, nullptr);
        const InstanceAnswer answer = readInstanceAnswer();
        if (answer.all) {
            // ALL drops the whole list, hidden records included. Success is reported as
            // HBATGT_SELECTED_ALL instead of the usual success status, so a caller must not take
            // every other value for a failure.
            freeDiscoTargetList(entry);
            const uint32_t saved = HBATGT_saveAndReloadDiscoTargets(entry);
            pauseWhenInteractive();
            return saved != NARL_STATUS_SUCCESS ? saved : HBATGT_SELECTED_ALL;
        }
        if (!answer.valid) {
            APP_TRACE(TRACE_RESULT, "%s", kInvalidInstance);
            return NARL_STATUS_CORE_ERR_INV;
        }
        number = answer.number;
    }
    if (number < 1 || static_cast<uint32_t>(number) > count) {
        APP_TRACE(TRACE_RESULT, "%s", kInvalidInstance);
        return NARL_STATUS_CORE_ERR_INV;
    }
    discoTarget_t *node = nullptr;
    DISCTARGETENTRY *record = visibleRecordAt(entry, static_cast<uint32_t>(number), &node);
    if (record == nullptr) {
        APP_TRACE(TRACE_ERROR, "No Send Targets were found.\n");
        return NARL_STATUS_CORE_ERR_INV;
    }
    // While other records of the node are pending, the chosen one is only flagged and the count
    // goes down. When it is the last one, the whole node is freed, along with its hidden records.
    // In a node of three, the first two removals set flags (3 to 2 to 1) and the third frees the
    // node. The record lies inside the node, so neither may be used after that.
    if (node->pending != 1) {
        record->Flags |= DISCO_FLAG_REMOVED;
        if (node->pending > 0) --node->pending;
    } else {
        freeDiscoTarget(node, entry);
    }
    const uint32_t rc = HBATGT_saveAndReloadDiscoTargets(entry);
    pauseWhenInteractive();
    return rc;
}

uint32_t hbaTgtDisco_RemDiscoTgt() {
    return hbaTgtDisco_RemDiscoTgtByHBA(HBA_getCurrentHBA(), HBATGT_NO_NUMBER);
}
