// A port's CHAP table: load, listings, selection, change test and save (see
// the header).
#include "targets/chap_table.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/session_modes.h"
#include "core/status_codes.h"
#include "core/trace.h"
#include "framework/menu_pause.h"
#include "hba/boot_state.h"
#include "hba/discovery.h"
#include "hba/ip_address_text.h"
#include "hba/port_table.h"
#include "hba/predicates.h"
#include "hba/save_questions.h"
#include "narl/narl.h"
#include "targets/chap_records.h"
#include "xrm/xrm.h"
#include "xrm/xrm_families.h"

namespace {

// Loads a port's CHAP table from the adapter into records, lists them, lets the user pick one and
// writes changed records back. A load replaces the records held in memory; the save writes the
// slots marked modified, then clears their marks or frees the deleted ones. While need_conv is 1,
// the full listing and the selection prompts offer a conversion first. Entry numbers exist just
// for display: selection recounts the live slots in listing order to find the slot. The converter
// and the entry number reader are installed from outside and shared by the process.
HBACHAP_Converter converter = nullptr;
HBACHAP_EntryNumberReader entryNumberReader = nullptr;

// The display labels of the reserved slots.
constexpr const char *kReservedSlotLabels[HBACHAP_FIRST_USER_SLOT] = {
    "DEFAULT BIDI CHAP entry",
    "PRIMARY BIOS/UEFI BOOT CHAP",
    "SECONDARY BIOS/UEFI BOOT CHAP",
    "BIOS/UEFI BOOT BIDI CHAP Entry 1",
    "BIOS/UEFI BOOT BIDI CHAP Entry 2",
};
// The boot BIDI entries: editing them always warns while boot is enabled.
constexpr uint32_t kBootBidiSlots[] = {3, 4};

constexpr const char kNoInstance[] = "No HBA Instance specified.\n\n";
constexpr const char kTableHeading[] = "CHAP TABLE\n";
constexpr const char kTableEmpty[] = "CHAP table is empty.\n";
constexpr const char kOldFormat[] = "The CHAP is in an old format and needs conversion.\n";
constexpr const char kConvertQuestion[] = "Would you like to convert the CHAP Table now? [YES]\n";
constexpr const char kInvalidPlaceholderName[] = "Invalid";
constexpr const char kNothingToSelect[] = "No CHAP entries to select from.\n";
// The selection prompts' answers beside 0, 1 and 2.
constexpr uint32_t kSelectNothing = 3;  // no entry to choose from
constexpr uint32_t kSelectNoChap = 4;   // 0 entered: no CHAP
// A listing's result when the conversion question took its place; a real count cannot reach it, as
// there are at most 512 slots.
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
// A boot-target byte: bit 7 set, the low seven bits the target slot.
constexpr uint8_t kBootByteSet = 0x80;
// For a byte of 0x85, bit 7 is set and the mask leaves target slot 5.
constexpr uint8_t kBootByteSlotMask = 0x7F;

// The buffers come from hba::zeroAlloc and are released with free; the default deleter would use
// delete[] on them.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using EntryBuffer = std::unique_ptr<CHAPENTRY[], FreeDeleter>;

// Null when memory runs out, which both callers test. The zero fill matters: slots the adapter
// does not fill then read as empty entries.
EntryBuffer zeroEntries(uint32_t count) {
    return EntryBuffer(static_cast<CHAPENTRY *>(hba::zeroAlloc(count * sizeof(CHAPENTRY))));
}

void traceNoMemory(size_t size) {
    APP_TRACE(TRACE_ERROR, "Unable to allocate memory for size = 0x%x\n",
              static_cast<unsigned>(size));
}


void pauseWhenAsked() {
    if (checkPause() == NARL_STATUS_SUCCESS) menuPause(nullptr);
}

// The entry as it came from the adapter, made safe to print: the name ends
// within its field and the length stays within the secret's field.
void sanitize(CHAPENTRY &ce) {
    ce.ChapName[sizeof ce.ChapName - 1] = '\0';
    if (ce.ChapSecretLength > XRM_CHAP_SECRET_SIZE) ce.ChapSecretLength = XRM_CHAP_SECRET_SIZE;
}

// Whether the load keeps the adapter's entry at slot: a named entry, or the
// default BIDI entry, which has no name but a secret.
bool isHeld(const CHAPENTRY &ce, uint32_t slot) {
    if (ce.ChapName[0] != '\0') return true;
    // Elsewhere a nameless entry is dropped even if it has a secret.
    return slot == HBACHAP_DEFAULT_BIDI_SLOT && ce.ChapSecretLength != 0;
}


enum class LoadKind {
    Full,    // the load of discovery and refresh
    NoMod,   // the conversion's re-read: no suppression check, no placeholder, need_conv kept
};

// The first-generation chip keeps no reserved slots of its own; an old-layout
// table on it gets one empty deleted record, so that the conversion has a
// free slot to move an entry through.
void addPlaceholder(HBACHAPTBL &table, const CHAPENTRY *read, uint32_t size, uint32_t &status) {
    // Starts at the last slot, 127 for a size of 128, and takes the highest one that is free both
    // in the adapter's answer and in memory. The caller's test keeps size above 5, so size - 1
    // cannot wrap. With no such slot the table stays as it is.
    for (uint32_t slot = size - 1; slot >= HBACHAP_FIRST_USER_SLOT; --slot) {
        if (read[slot].ChapName[0] != '\0' || table.ct[slot] != nullptr) continue;
        CHAPENTRY placeholder{};
        std::snprintf(placeholder.ChapName, sizeof placeholder.ChapName, "%s",
                      kInvalidPlaceholderName);
        HBACHAPENTRY *record = hbaChap_newRecord(&placeholder);
        if (record == nullptr) {
            status = NARL_STATUS_CORE_ERR_MEMFAIL;
            return;
        }
        // The deleted mark makes the slot count as free for FindAvailableChap, and modified stays
        // 0, so a save does not write the placeholder.
        record->deleted = 1;
        table.ct[slot] = record;
        ++table.entries;
        return;
    }
}

// Replaces the port's records with those the adapter reports. A completed load returns the
// adapter's own status, so XRMGT_CHAP_NOT_UPDATED comes back with the table filled; callers must
// not take that status for a failed load.
uint32_t loadTable(XRMGT_HANDLE handle, hbaEntry_t *hba, uint32_t inst, LoadKind kind) {
    APP_TRACE_ENTERING();
    if (hba == nullptr) return NARL_STATUS_CORE_ERR_INV;
    const uint32_t size = hbaChap_getMAX_CHAP_ENTRIES(inst);
    HBACHAPTBL &table = hba->ChapTbl;
    // Clearing a table that held entries also ends a pending conversion.
    if (table.entries > 0) table.need_conv = 0;
    // Has to follow the test of entries, which needs the old count. Changes not yet saved are lost
    // here, also when a later step fails.
    HBA_releaseChapRecords(table);
    if (kind == LoadKind::Full) table.need_conv = 0;

    EntryBuffer read = zeroEntries(size);
    if (!read) {
        traceNoMemory(static_cast<size_t>(size) * sizeof(CHAPENTRY));
        return NARL_STATUS_CORE_ERR_MEMFAIL;
    }
    // Checked after the release, so a suppressed load leaves the port with an empty table.
    if (kind == LoadKind::Full && hba_suppress_InteractiveSendTargets_For_VNXAPI() != 0) {
        APP_TRACE(TRACE_ENTRY, "Feature not supported for this release.\n");
        return NARL_STATUS_CORE_ERR_OPERATION_NOT_SUPPORTED;
    }
    // Goes in as the buffer's capacity and comes back as the number of entries delivered.
    uint32_t count = size;
    const XRMGT_STATUS rc = XRGetCHAPTableMod(handle, read.get(), &count);
    APP_TRACE(TRACE_ENTRY, "inst %u XRGetCHAPTableMod return code = 0x%x, %u of %u entries\n",
              inst, rc, count, size);
    // XRMGT_CHAP_NOT_UPDATED means that the entries arrived but in the old layout, so it passes;
    // any other failure leaves the table empty.
    if (rc != XRMGT_NONE && rc != XRMGT_CHAP_NOT_UPDATED) return rc;
    if (rc == XRMGT_CHAP_NOT_UPDATED && kind == LoadKind::Full) table.need_conv = 1;
    if (count > size) count = size;

    for (uint32_t slot = 0; slot < count; ++slot) {
        CHAPENTRY &ce = read[slot];
        sanitize(ce);
        if (!isHeld(ce, slot)) continue;
        HBACHAPENTRY *record = hbaChap_newRecord(&ce);
        if (record == nullptr) return NARL_STATUS_CORE_ERR_MEMFAIL;
        table.ct[slot] = record;
        ++table.entries;
        APP_TRACE(TRACE_DETAIL, "inst %u CHAP slot %u held: flags 0x%x, secret length %u\n", inst,
                  slot, ce.Flags, ce.ChapSecretLength);
    }
    if (kind == LoadKind::Full) {
        uint32_t status = NARL_STATUS_SUCCESS;
        // Only an old-layout table of this model gets the placeholder, which must be added before
        // the fullness test below, as that test counts it.
        if (table.need_conv == 1 && hba->hbaModel == XRM_MODEL_7300 &&
            size > HBACHAP_FIRST_USER_SLOT) {
            addPlaceholder(table, read.get(), size, status);
            if (status != NARL_STATUS_SUCCESS) return status;
        }
        // With at most one slot left over, the conversion is called off: for a size of 128, 127
        // entries clear need_conv while 126 keep it.
        if (static_cast<uint32_t>(table.entries) + 1 >= size) table.need_conv = 0;
    }
    return rc;
}

const HBACHAPENTRY *heldEntry(const hbaEntry_t &hba, uint32_t slot) {
    // A slot number taken from a target entry may lie outside the array, so it is bounded here.
    return slot < HBA_MAX_CHAP_SLOTS ? hba.ChapTbl.ct[slot] : nullptr;
}

void printEntryLines(const CHAPENTRY &ce) {
    APP_TRACE(TRACE_RESULT, "    Name: %.*s\n", static_cast<int>(sizeof ce.ChapName), ce.ChapName);
    APP_TRACE(TRACE_RESULT, "    Secret: %s\n", HBACHAP_SECRET_MASK);
}

// The listing of the live entries that pass keep; their number.
template <typename Keep>
uint32_t listEntries(const hbaEntry_t &hba, Keep keep) {
    APP_TRACE(TRACE_RESULT, "%s", kTableHeading);
    int counter = 0;
    for (uint32_t slot = 0; slot < HBA_MAX_CHAP_SLOTS; ++slot) {
        const HBACHAPENTRY *record = hba.ChapTbl.ct[slot];
        // Entries that are skipped use up no number, so the numbers shown run from 1 without gaps.
        // Selection by number relies on the same filter and slot order.
        if (!hbaChap_isLive(record) || !keep(*record)) continue;
        hbaChap_printChap(slot, record, &counter);
    }
    return static_cast<uint32_t>(counter);
}

bool anyPending(const HBACHAPTBL &table) {
    if (table.modified != 0) return true;
    for (const HBACHAPENTRY *record : table.ct) {
        if (record != nullptr && record->modified != 0) return true;
    }
    return false;
}

// Writes the entries of slots (in order) from source; the number written
// before the first refused write (all of them when none was refused).
template <typename Source>
size_t writeSlots(XRMGT_HANDLE device, uint32_t inst, const std::vector<uint32_t> &slots,
                  Source source, const char *what) {
    for (size_t i = 0; i < slots.size(); ++i) {
        const CHAPENTRY &ce = source(slots[i]);
        APP_TRACE(TRACE_ENTRY,
                  "inst %u %s CHAP slot %u: flags 0x%x, secret length %u\n", inst, what, slots[i],
                  ce.Flags, ce.ChapSecretLength);
        const XRMGT_STATUS rc = XRSetCHAPTableEntry(device, &ce, slots[i]);
        if (rc != XRMGT_NONE) {
            APP_TRACE(TRACE_ERROR, "XRSetCHAPTableEntry return code = 0x%x\n", rc);
            // i is both the number written and the index in slots of the refused one, which the
            // caller's restore depends on.
            return i;
        }
    }
    return slots.size();
}

// Writes every pending entry of the port, all or none (see the header).
uint32_t writePendingEntries(hbaEntry_t &hba, uint32_t inst) {
    HBACHAPTBL &table = hba.ChapTbl;
    const uint32_t size = hbaChap_getMAX_CHAP_ENTRIES(inst);
    std::vector<uint32_t> pending;
    for (uint32_t slot = 0; slot < size; ++slot) {
        const HBACHAPENTRY *record = table.ct[slot];
        if (record != nullptr && record->modified != 0) pending.push_back(slot);
    }
    if (pending.empty()) {
        // The table was marked but no record within its size was, so there is nothing to write and
        // the adapter's entries are not read.
        table.modified = 0;
        return NARL_STATUS_SUCCESS;
    }

    // What the adapter holds now, to put back when a write is refused.
    EntryBuffer before = zeroEntries(size);
    if (!before) {
        traceNoMemory(static_cast<size_t>(size) * sizeof(CHAPENTRY));
        return NARL_STATUS_CORE_ERR_MEMFAIL;
    }
    uint32_t count = size;
    const XRMGT_STATUS readRc = XRGetCHAPTableMod(hba.device, before.get(), &count);
    // Both accepted answers deliver the entries; without them nothing could be put back, so the
    // save stops before its first write.
    if (readRc != XRMGT_NONE && readRc != XRMGT_CHAP_NOT_UPDATED) {
        APP_TRACE(TRACE_ERROR, "XRGetCHAPTableMod return code = 0x%x\n", readRc);
        return NARL_STATUS_CORE_ERR_CHAP_SAVE_FAIL;
    }

    // Must outlive the lambda below, which returns references to it for deleted records; a deleted
    // slot is thus written as an all-zero entry.
    const CHAPENTRY emptied{};
    auto changed = [&](uint32_t slot) -> const CHAPENTRY & {
        const HBACHAPENTRY *record = table.ct[slot];
        return record->deleted != 0 ? emptied : record->ce;
    };
    // Slots beyond the count the adapter returned are still zero in before, so they are put back
    // as empty.
    auto asBefore = [&](uint32_t slot) -> const CHAPENTRY & { return before[slot]; };

    const size_t written = writeSlots(hba.device, inst, pending, changed, "write");
    // With pending slots 0, 5 and 9 and a refusal at 5, written is 1 and touched becomes 0 and 5;
    // slot 9 was not tried and is left out.
    if (written < pending.size()) {
        // The refused slot may have been taken in part: it is put back too.
        const std::vector<uint32_t> touched(pending.begin(),
                                            pending.begin() + static_cast<long>(written) + 1);
        if (writeSlots(hba.device, inst, touched, asBefore, "restore") == touched.size()) {
            APP_TRACE(TRACE_ERROR, "inst %u CHAP table left as it was\n", inst);
            // The modified marks stay set, so the user's changes remain in memory and a later save
            // tries them again.
            return NARL_STATUS_CORE_ERR_CHAP_SAVE_FAIL;
        }
        // The adapter refused to take the old entries back: the change is
        // completed instead, so that the table is not left half written.
        if (writeSlots(hba.device, inst, pending, changed, "rewrite") < pending.size()) {
            APP_TRACE(TRACE_ERROR, "inst %u CHAP table could be neither restored nor written\n",
                      inst);
            // The marks stay here as well, since it is not known which entries the adapter now
            // holds.
            return NARL_STATUS_CORE_ERR_CHAP_SAVE_FAIL;
        }
    }

    // Reached after every pending slot was written, at the first attempt or in the rewrite.
    // Freeing a deleted record earlier would take away what the rewrite and a later save need.
    for (uint32_t slot : pending) {
        HBACHAPENTRY *&record = table.ct[slot];
        if (record->deleted != 0) {
            std::free(record);
            record = nullptr;
            --table.entries;
        } else {
            record->modified = 0;
        }
    }
    table.modified = 0;
    return NARL_STATUS_SUCCESS;
}

}  // namespace

// True tells the caller to go on with the table, false to stop. The prompt's default is yes, so an
// empty line accepts.
bool hbaChap_offerConversion(hbaEntry_t *hba) {
    APP_TRACE(TRACE_RESULT, "%s", kOldFormat);
    APP_TRACE(TRACE_RESULT, "%s", kConvertQuestion);
    char answer[HBA_ANSWER_SIZE] = {};
    // The end of input counts as a refusal, unlike an empty line.
    if (!HBA_readAnswer(answer, sizeof answer)) return false;
    for (char *c = answer; *c != '\0'; ++c)
        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    // After the upper-casing "yes" and "Yes" match, but "y" alone does not and is a refusal.
    if (answer[0] != '\0' && std::strcmp(answer, "YES") != 0) return false;
    if (converter == nullptr) return true;
    const uint32_t status = converter(hba, 0);
    APP_TRACE(TRACE_ENTRY, "hbaChapConv_convert return code = 0x%x\n", status);
    return status == NARL_STATUS_SUCCESS;
}

void hbaChap_setConverter(HBACHAP_Converter installed) { converter = installed; }

void hbaChap_setEntryNumberReader(HBACHAP_EntryNumberReader reader) { entryNumberReader = reader; }

// ---- Loading and state ----------------------------------------------------------------------

uint32_t hbaChap_LoadTbl(uint32_t inst) {
    hbaEntry_t *hba = HBA_getHBAByInst(inst);
    if (hba == nullptr) return NARL_STATUS_CORE_ERR_INV;
    return hbaChap_GetTbl(hba->device, hba, inst);
}

uint32_t hbaChap_GetTbl(XRMGT_HANDLE handle, hbaEntry_t *hba, uint32_t inst) {
    return loadTable(handle, hba, inst, LoadKind::Full);
}

uint32_t hbaChap_LoadTbl_NoMod(uint32_t inst) {
    hbaEntry_t *hba = HBA_getHBAByInst(inst);
    if (hba == nullptr) return NARL_STATUS_CORE_ERR_INV;
    return hbaChap_GetTbl_NoMod(hba->device, hba, inst);
}

uint32_t hbaChap_GetTbl_NoMod(XRMGT_HANDLE handle, hbaEntry_t *hba, uint32_t inst) {
    return loadTable(handle, hba, inst, LoadKind::NoMod);
}

// Ends a pending conversion too, so the emptied table is not taken for one in the old layout.
void hbaChap_clearTbl(HBACHAPTBL *table) {
    if (table == nullptr) return;
    HBA_releaseChapRecords(*table);
    table->need_conv = 0;
}

int hbaChap_checkChanges(uint32_t inst) {
    const hbaEntry_t *hba = HBA_getHBAByInst(inst);
    return hba != nullptr && anyPending(hba->ChapTbl) ? 1 : 0;
}

uint32_t hbaChap_saveEntriesByInst(uint32_t inst) {
    APP_TRACE_ENTERING();
    hbaEntry_t *hba = HBA_getHBAByInst(inst);
    if (hba == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    // Leaves an unchanged port without asking the adapter anything.
    if (!anyPending(hba->ChapTbl)) return NARL_STATUS_SUCCESS;
    return writePendingEntries(*hba, inst);
}

int hbaChap_countBIDIChaps(uint32_t inst) {
    const hbaEntry_t *hba = HBA_getHBAByInst(inst);
    if (hba == nullptr) {
        APP_TRACE(TRACE_ENTRY, "%s", kNoInstance);
        return 0;
    }
    // -1 sets an old layout apart from a count of 0. The question is traced as text here, without
    // reading an answer.
    if (hba->ChapTbl.need_conv == 1) {
        APP_TRACE(TRACE_ENTRY, "%s", kOldFormat);
        APP_TRACE(TRACE_ENTRY, "%s", kConvertQuestion);
        return -1;
    }
    int count = 0;
    for (const HBACHAPENTRY *record : hba->ChapTbl.ct) {
        if (record != nullptr && hbaChap_isBidi(record->ce)) ++count;
    }
    if (count == 0) APP_TRACE(TRACE_ENTRY, "CHAP table does not contain BIDI entries.\n");
    return count;
}

// ---- Listings -------------------------------------------------------------------------------

void hbaChap_printChap(uint32_t idx, const HBACHAPENTRY *ct, int *counter) {
    if (ct == nullptr || counter == nullptr) return;
    // Raised before printing, so the first entry is number 1 and the caller's counter ends as the
    // total.
    ++*counter;
    if (idx < HBACHAP_FIRST_USER_SLOT) {
        APP_TRACE(TRACE_RESULT, "Entry: %d (%s)\n", *counter, kReservedSlotLabels[idx]);
    } else {
        APP_TRACE(TRACE_RESULT, "Entry: %d\n", *counter);
    }
    printEntryLines(ct->ce);
    if (hbaChap_isBidi(ct->ce)) APP_TRACE(TRACE_RESULT, "    This is a BIDI Chap Entry\n");
}

namespace {

// The port an interactive listing shows, or none with the listing's result
// in result: no port (said, with the pause), or a table in the old layout
// (the conversion asked; the listing stops after it, and a refused one
// returns without a pause).
hbaEntry_t *portToList(uint32_t inst, uint32_t &result) {
    hbaEntry_t *hba = HBA_getHBAByInst(inst);
    if (hba == nullptr) {
        APP_TRACE(TRACE_RESULT, "%s", kNoInstance);
        pauseWhenAsked();
        result = 0;
        return nullptr;
    }
    if (hba->ChapTbl.need_conv == 1) {
        // The answer is not looked at: even after a successful conversion the caller gets kAllOnes
        // and has to list again, as hbaChap_promptUserForChap does.
        hbaChap_offerConversion(hba);
        result = kAllOnes;
        return nullptr;
    }
    return hba;
}

}  // namespace

// A result of 0 means either no port or no live entries; kAllOnes means that the conversion
// question took the listing's place.
uint32_t hbaChap_displayTblByInst(uint32_t inst, int /*flag*/) {
    APP_TRACE_ENTERING();
    uint32_t result = 0;
    hbaEntry_t *hba = portToList(inst, result);
    if (hba == nullptr) return result;
    const uint32_t shown = listEntries(*hba, [](const HBACHAPENTRY &) { return true; });
    if (shown == 0) APP_TRACE(TRACE_RESULT, "%s", kTableEmpty);
    pauseWhenAsked();
    return shown;
}

uint32_t hbaChap_displayTbl() {
    hbaChap_displayTblByInst(HBA_getCurrentInstance(), 0);
    return NARL_STATUS_SUCCESS;
}

uint32_t hbaChap_displayTbl_CL(uint32_t inst) {
    APP_TRACE_ENTERING();
    const hbaEntry_t *hba = HBA_getHBAByInst(inst);
    if (hba == nullptr) return NARL_STATUS_CORE_ERR_HBAINV;
    // The command-line form asks nothing: an old layout comes back as a status instead of the
    // conversion question.
    if (hba->ChapTbl.need_conv == 1) return NARL_STATUS_CORE_ERR_CHAP_CONV;
    const uint32_t shown = listEntries(*hba, [](const HBACHAPENTRY &) { return true; });
    if (shown == 0) APP_TRACE(TRACE_RESULT, "%s", kTableEmpty);
    pauseWhenAsked();
    return NARL_STATUS_SUCCESS;
}

uint32_t hbaChap_displayTblByInst_including_deleted(uint32_t inst, int /*flag*/) {
    APP_TRACE_ENTERING();
    uint32_t result = 0;
    hbaEntry_t *hba = portToList(inst, result);
    if (hba == nullptr) return result;
    APP_TRACE(TRACE_RESULT, "%s", kTableHeading);
    int counter = 0;
    for (uint32_t slot = 0; slot < HBA_MAX_CHAP_SLOTS; ++slot) {
        const HBACHAPENTRY *record = hba->ChapTbl.ct[slot];
        if (record == nullptr) continue;
        APP_TRACE(TRACE_RESULT, "%s",
                  record->deleted != 0 ? "Deleted entry:\n" : "Active entry:\n");
        // Deleted records take a number here: with slot 5 live, 6 deleted and 7 live, slot 7 is
        // shown as 3 but is selected as 2. These numbers do not suit hbaChap_TranslateEntryToIdx.
        hbaChap_printChap(slot, record, &counter);
    }
    if (counter == 0) APP_TRACE(TRACE_RESULT, "%s", kTableEmpty);
    pauseWhenAsked();
    return static_cast<uint32_t>(counter);
}

uint32_t hbaChap_displayTbl_including_deleted() {
    hbaChap_displayTblByInst_including_deleted(HBA_getCurrentInstance(), 0);
    return NARL_STATUS_SUCCESS;
}

uint32_t hbaChap_displayLocalChapsByInst(uint32_t inst, int pause) {
    APP_TRACE_ENTERING();
    const hbaEntry_t *hba = HBA_getHBAByInst(inst);
    if (hba == nullptr) {
        APP_TRACE(TRACE_RESULT, "%s", kNoInstance);
        return 0;
    }
    // The numbers count local entries alone, as hbaChap_promptUserForLocalChap does when it turns
    // one into a slot.
    const uint32_t shown = listEntries(*hba, [](const HBACHAPENTRY &r) { return hbaChap_isLocal(r.ce); });
    if (pause != 0) pauseWhenAsked();
    return shown;
}

void hbaChap_dispTgtForChap(const DEVICEENTRYISCSI *dev, uint32_t targetId) {
    if (dev == nullptr) return;
    char address[IP_ADDR_STR_SIZE] = {};
    IPaddToStr(dev->EntryInfo.IPAddr.IPAddress, address,
               dev->EntryInfo.IPAddr.Type == XRMGT_IPV6_TYPE ? IP_PROTO_V6 : IP_PROTO_V4);
    APP_TRACE(TRACE_RESULT, "Target ID: %d IP: %s Port: %d\n", static_cast<int>(targetId), address,
              static_cast<int>(dev->DeviceInfo.portNumber));
    APP_TRACE(TRACE_RESULT, "    ISCSI Name: %.*s\n",
              static_cast<int>(sizeof dev->EntryInfo.iSCSIName), dev->EntryInfo.iSCSIName);
    APP_TRACE(TRACE_RESULT, "    Alias: %.*s\n", static_cast<int>(sizeof dev->EntryInfo.Alias),
              dev->EntryInfo.Alias);
}

uint32_t hbaChap_dispChapForTgt(const hbaEntry_t *hba, const DEVICEENTRYISCSI *dev) {
    if (hba == nullptr || dev == nullptr) return NARL_STATUS_CORE_ERR_INV;
    const uint32_t slot = dev->CHAPTableIndex;
    const uint32_t size = hbaChap_getMAX_CHAP_ENTRIES(static_cast<uint32_t>(hba->tableInst));
    const HBACHAPENTRY *record = heldEntry(*hba, slot);
    // size can be below the 512 slots that heldEntry allows, so both bounds count; a deleted
    // record is as invalid a reference as an empty slot.
    if (slot >= size || !hbaChap_isLive(record)) {
        APP_TRACE(TRACE_RESULT, "Target references an Invalid CHAP entry.\n");
        return NARL_STATUS_CORE_ERR_INV;
    }
    printEntryLines(record->ce);
    return NARL_STATUS_SUCCESS;
}

uint32_t hbaChap_displayTgtToChapByInst(uint32_t inst) {
    APP_TRACE_ENTERING();
    hbaEntry_t *hba = HBA_getHBAByInst(inst);
    if (hba == nullptr) {
        APP_TRACE(TRACE_RESULT, "%s", kNoInstance);
        return NARL_STATUS_CORE_ERR_NO_HBA;
    }
    if (hba->ChapTbl.need_conv == 1 && !hbaChap_offerConversion(hba)) {
        menuPause(nullptr);
        return NARL_STATUS_SUCCESS;
    }
    APP_TRACE(TRACE_RESULT, "Targets configured for CHAP:\n");
    uint32_t shown = 0;
    // Without a target table the loop does not run and the listing ends with the message for no
    // targets.
    for (uint32_t slot = 0; hba->TgtTbl != nullptr && slot < HBA_MAX_TARGETS; ++slot) {
        const DEVICEENTRYISCSI *dev = hba->TgtTbl[slot].dev;
        if (dev == nullptr || (dev->DeviceInfo.iSCSIOptions & XRM_ISCSI_OPT_CHAP) == 0) continue;
        ++shown;
        hbaChap_dispTgtForChap(dev, slot);
        // A bad reference prints its own message and the listing goes on with the next target.
        hbaChap_dispChapForTgt(hba, dev);
        if ((dev->DeviceInfo.iSCSIOptions & XRM_ISCSI_OPT_BIDI_CHAP) != 0)
            APP_TRACE(TRACE_RESULT, "    This target uses a BIDI Chap Entry\n");
    }
    if (shown == 0) APP_TRACE(TRACE_RESULT, "No Targets mapped to CHAP entries.\n");
    pauseWhenAsked();
    return NARL_STATUS_SUCCESS;
}

uint32_t hbaChap_displayTgtToChap() {
    return hbaChap_displayTgtToChapByInst(HBA_getCurrentInstance());
}

// ---- Selection and the boot-use warning -----------------------------------------------------

uint32_t hbaChap_TranslateEntryToIdx(const hbaEntry_t *hba, uint32_t n, uint32_t *idx) {
    if (hba == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    // The result is 1 for an entry found without a warning, 2 after the boot-use warning and 0
    // when n matches nothing; idx is set in the first two cases.
    uint32_t seen = 0;
    for (uint32_t slot = 0; slot < HBA_MAX_CHAP_SLOTS; ++slot) {
        if (!hbaChap_isLive(hba->ChapTbl.ct[slot])) continue;
        // With live slots 0, 5 and 7, n = 2 gives slot 5. Counting starts at 1, so n = 0 finds
        // nothing.
        if (++seen != n) continue;
        if (idx != nullptr) *idx = slot;
        if (hbaChap_ChapWarning(slot) != 0) return 1;
        PrintCHAPWarning();
        return 2;
    }
    return 0;
}

uint32_t hbaChap_promptUserForChap(uint32_t inst, uint32_t *idx) {
    APP_TRACE_ENTERING();
    const hbaEntry_t *hba = HBA_getHBAByInst(inst);
    if (hba == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    uint32_t shown = hbaChap_displayTblByInst(inst, 0);
    if (shown == kAllOnes) {
        // The conversion question was asked instead of the listing.
        if (hba->ChapTbl.need_conv == 1) {
            menuPause(nullptr);
            return 0;
        }
        // The conversion may have moved entries to other slots, so the user needs a fresh listing
        // before a number is asked.
        shown = hbaChap_displayTblByInst(inst, 0);
    }
    if (shown == 0 || shown == kAllOnes) {
        APP_TRACE(TRACE_RESULT, "%s", kNothingToSelect);
        return kSelectNothing;
    }
    if (entryNumberReader == nullptr) return NARL_STATUS_CORE_ERR_INV;
    uint32_t number = 0;
    const uint32_t read = entryNumberReader(0, &number);
    if (read != NARL_STATUS_SUCCESS) return read;
    return hbaChap_TranslateEntryToIdx(hba, number, idx);
}

uint32_t hbaChap_promptUserForLocalChap(uint32_t inst, uint32_t *idx) {
    APP_TRACE_ENTERING();
    hbaEntry_t *hba = HBA_getHBAByInst(inst);
    if (hba == nullptr) return NARL_STATUS_CORE_ERR_NO_HBA;
    if (hba->ChapTbl.need_conv == 1 && !hbaChap_offerConversion(hba)) {
        menuPause(nullptr);
        return 0;
    }
    if (hbaChap_displayLocalChapsByInst(inst, 0) == 0) {
        APP_TRACE(TRACE_RESULT, "%s", kNothingToSelect);
        return kSelectNothing;
    }
    if (entryNumberReader == nullptr) return NARL_STATUS_CORE_ERR_INV;
    uint32_t number = 0;
    const uint32_t read = entryNumberReader(1, &number);
    if (read != NARL_STATUS_SUCCESS) return read;
    // Tested before the search, which could not tell 0 from a number that is too high.
    if (number == 0) return kSelectNoChap;
    uint32_t seen = 0;
    for (uint32_t slot = 0; slot < HBA_MAX_CHAP_SLOTS; ++slot) {
        const HBACHAPENTRY *record = hba->ChapTbl.ct[slot];
        // ++seen stands last so that it runs for live local entries alone; moved forward, it would
        // number entries the list did not show. No boot-use warning is given on this path.
        if (!hbaChap_isLive(record) || !hbaChap_isLocal(record->ce) || ++seen != number) continue;
        if (idx != nullptr) *idx = slot;
        return 1;
    }
    return 0;
}

uint32_t promptUserFor_BIDI(char *value, size_t size) {
    APP_TRACE(TRACE_RESULT, "Do you want to have bidi authentication? [y/n]: ");
    char answer[HBA_ANSWER_SIZE] = {};
    // A failed read gives no, like any answer that does not begin with y or Y.
    const bool yes =
        HBA_readAnswer(answer, sizeof answer) && (answer[0] == 'y' || answer[0] == 'Y');
    if (value != nullptr && size > 0) std::snprintf(value, size, "%s", yes ? "on" : "off");
    return NARL_STATUS_SUCCESS;
}

// Returns 0 when the boot byte names a target that uses CHAP slot idx, else 1. For 0x85 and idx 7,
// target 5 must have CHAP enabled and a CHAPTableIndex of 7 to give 0.
int TgtChapIndexEditable(uint8_t bootByte, const hbaEntry_t *hba, uint32_t idx) {
    if ((bootByte & kBootByteSet) == 0 || hba == nullptr || hba->TgtTbl == nullptr) return 1;
    const DEVICEENTRYISCSI *dev = hba->TgtTbl[bootByte & kBootByteSlotMask].dev;
    if (dev == nullptr || (dev->DeviceInfo.iSCSIOptions & XRM_ISCSI_OPT_CHAP) == 0) return 1;
    return dev->CHAPTableIndex != idx ? 1 : 0;
}

// Judges idx as a slot of the current port's table. The result runs against the name: 0 calls for
// the warning, 1 does not.
int hbaChap_ChapWarning(uint32_t idx) {
    const hbaEntry_t *hba = HBA_getHBAByInst(HBA_getCurrentInstance());
    if (hbaBootcode_IsEnabled(hba) == 0) return 1;
    for (uint32_t bootBidi : kBootBidiSlots) {
        if (idx == bootBidi) return 0;
    }
    const BOOTCODEDATA &boot = hba->BootcodeInfo.BootcodeData;
    // A single boot target using the slot is enough for 0.
    return TgtChapIndexEditable(boot.PriID, hba, idx) != 0 &&
                   TgtChapIndexEditable(boot.SecID, hba, idx) != 0
               ? 1
               : 0;
}

void PrintCHAPWarning() {
    APP_TRACE(TRACE_WARNING, "BIOS/UEFI BOOT is Enabled and either the Primary\n");
    APP_TRACE(TRACE_WARNING, "or Secondary BOOT target uses this CHAP entry.\n");
    APP_TRACE(TRACE_WARNING, "If this CHAP is edited or deleted and BIOS/UEFI BOOT is active\n");
    APP_TRACE(TRACE_WARNING, "any action causing the boot target to be logged out will crash\n");
    APP_TRACE(TRACE_WARNING, "the system.");
}
