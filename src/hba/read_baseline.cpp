// The baselines of a port's records and the rebase of its model on a new read.
#include "hba/read_baseline.h"

#include <cstring>
#include <vector>

#include "core/trace.h"
#include "hba/discovery.h"
#include "hba/iutils.h"
#include "hba/port_table.h"
#include "hba/record_merge.h"

namespace {

// Where a record lives in the model and in the baselines.
struct RecordSlots {
    void *model = nullptr;  // nullptr: the port has no such part
    void *baseline = nullptr;
    const hba::RecordLayout *layout = nullptr;
};

// Pairs a record's two copies with the layout whose size governs every copy and compare made of
// them. The image and the iSNS settings are absent together when IFW is null, while the link word
// sits in the entry itself and so has a model whenever entry exists. entry is dereferenced at once
// and must not be null.
RecordSlots slotsOf(hbaEntry_t *entry, PortRecord record) {
    RecordSlots slots;
    hbaReadBaseline_t &baseline = entry->readBaseline;
    switch (record) {
    case PortRecord::Image:
        if (entry->IFW != nullptr) slots.model = &entry->IFW->IFW_image;
        slots.baseline = &baseline.image;
        slots.layout = &hba::initFwLayout();
        break;
    case PortRecord::Isns:
        if (entry->IFW != nullptr) slots.model = &entry->IFW->iSNSConfig;
        slots.baseline = &baseline.isns;
        slots.layout = &hba::isnsConfigLayout();
        break;
    case PortRecord::AdapterLevel:
        if (entry->hbaParms != nullptr) slots.model = &entry->hbaParms->hbaParms;
        slots.baseline = &baseline.adapterLevel;
        slots.layout = &hba::adapterLevelLayout();
        break;
    case PortRecord::Link:
        slots.model = &entry->portConfigParams.autoNegFlowCntlLinkSpd;
        slots.baseline = &baseline.linkWord;
        slots.layout = &hba::linkWordLayout();
        break;
    }
    return slots;
}

// Gives 0x1, 0x2, 0x4 and 0x8 in enum order, so a port whose image and link word were read holds
// known == 0x9.
uint32_t bitOf(PortRecord record) { return 1u << static_cast<uint32_t>(record); }

// The record read through the port's handle, as the model holds it.
XRMGT_STATUS readRecord(const hbaEntry_t *entry, PortRecord record, void *out) {
    const XRMGT_HANDLE handle = entry->device;
    XRMGT_STATUS rc = XRMGT_NONE;
    switch (record) {
    case PortRecord::Image:
        rc = XRGetInitFW(handle, static_cast<INITFW *>(out));
        iutils_trace_call(static_cast<uint32_t>(entry->tableInst), "XRGetInitFW", rc);
        break;
    case PortRecord::Isns: {
        auto *config = static_cast<XRM_ISNS_CONFIG *>(out);
        config->RecordVersion = 3;
        rc = XRGet_iSNSDiscoveryConfig(handle, config);
        iutils_trace_call(static_cast<uint32_t>(entry->tableInst), "XRGet_iSNSDiscoveryConfig", rc);
        break;
    }
    case PortRecord::AdapterLevel:
        rc = HBA_getHBALevelParams(handle, static_cast<HBALEVELPARAMS *>(out));
        iutils_trace_call(static_cast<uint32_t>(entry->tableInst), "XRGetHBALevelParams", rc);
        break;
    case PortRecord::Link: {
        // Reading into a local leaves out as the caller filled it when the call fails, and lets a
        // 0 be translated first. Untranslated, a fresh 0 beside a baseline of
        // HBA_LINK_WORD_UNKNOWN would look like another writer's change.
        uint16_t word = 0;
        rc = XRGetAutoNegFlowCntlLinkSpd(handle, &word);
        iutils_trace_call(static_cast<uint32_t>(entry->tableInst), "XRGetAutoNegFlowCntlLinkSpd", rc);
        // The model's own spelling of a word that reads as 0.
        if (rc == XRMGT_NONE)
            *static_cast<uint16_t *>(out) = word == 0 ? HBA_LINK_WORD_UNKNOWN : word;
        break;
    }
    }
    return rc;
}

}  // namespace

const char *HBA_portRecordTitle(PortRecord record) {
    switch (record) {
    case PortRecord::Image: return hba::initFwLayout().title;
    case PortRecord::Isns: return hba::isnsConfigLayout().title;
    case PortRecord::AdapterLevel: return hba::adapterLevelLayout().title;
    case PortRecord::Link: return hba::linkWordLayout().title;
    }
    return "settings";
}

// The alias needs a title of its own because it shares its record with the adapter-level
// parameters and would otherwise be reported under their name.
const char *HBA_portWriteTitle(PortWrite write) {
    return write == PortWrite::Alias ? "adapter alias"
                                     : HBA_portRecordTitle(HBA_recordWrittenBy(write));
}

PortRecord HBA_recordWrittenBy(PortWrite write) {
    switch (write) {
    case PortWrite::Image: return PortRecord::Image;
    case PortWrite::Isns: return PortRecord::Isns;
    case PortWrite::AdapterLevel:
    case PortWrite::Alias: return PortRecord::AdapterLevel;
    case PortWrite::Link: return PortRecord::Link;
    }
    return PortRecord::Image;
}

void HBA_noteRecordWritten(hbaEntry_t *entry, PortWrite write) {
    if (entry == nullptr) return;
    const PortRecord record = HBA_recordWrittenBy(write);
    // A write never creates a baseline: without an earlier read, the parts of the record that this
    // write did not send would have nothing to be compared with.
    if ((entry->readBaseline.known & bitOf(record)) == 0) return;
    const RecordSlots slots = slotsOf(entry, record);
    if (slots.model == nullptr) return;
    hbaReadBaseline_t &baseline = entry->readBaseline;
    // The fallback only gives the reference something to bind to. Both cases that use level belong
    // to AdapterLevel, whose null model has already returned above.
    const HBALEVELPARAMS &level =
        entry->hbaParms != nullptr ? entry->hbaParms->hbaParms : baseline.adapterLevel;
    switch (write) {
    case PortWrite::AdapterLevel: {
        // An alias edited but not yet written must go on counting as this program's change. With
        // "A" in the baseline and "B" in the model, the baseline keeps "A" here, so a later merge
        // still sees "B" as ours.
        char alias[sizeof baseline.adapterLevel.Alias];
        std::memcpy(alias, baseline.adapterLevel.Alias, sizeof alias);
        baseline.adapterLevel = level;
        std::memcpy(baseline.adapterLevel.Alias, alias, sizeof alias);
        break;
    }
    case PortWrite::Alias:
        std::memcpy(baseline.adapterLevel.Alias, level.Alias, sizeof level.Alias);
        break;
    default: std::memcpy(slots.baseline, slots.model, slots.layout->size); break;
    }
}

// Call it before the model is edited: an edit made between the read and this call would enter the
// baseline and no longer count as a change.
void HBA_noteRecordRead(hbaEntry_t *entry, PortRecord record) {
    if (entry == nullptr) return;
    const RecordSlots slots = slotsOf(entry, record);
    if (slots.model == nullptr) return;
    std::memcpy(slots.baseline, slots.model, slots.layout->size);
    entry->readBaseline.known |= bitOf(record);
}

bool HBA_rebaseRecord(hbaEntry_t *entry, PortRecord record, const void *fresh,
                      std::string &conflicts) {
    conflicts.clear();
    const RecordSlots slots = slotsOf(entry, record);
    if (slots.model == nullptr) return true;
    const size_t size = slots.layout->size;
    if ((entry->readBaseline.known & bitOf(record)) == 0) {
        // Nothing tells which of the differences are this program's.
        if (std::memcmp(slots.model, fresh, size) == 0) {
            // Equal bytes leave nothing to decide, so this read can serve as the record's first
            // baseline.
            HBA_noteRecordRead(entry, record);
            return true;
        }
        conflicts = "every member";
        return false;
    }
    // mergeRecord fills its output even for colliding fields, so it works on a scratch buffer and
    // the model is replaced only once no conflict was found.
    std::vector<uint8_t> merged(size);
    const std::vector<hba::FieldConflict> found =
        hba::mergeRecord(*slots.layout, slots.baseline, slots.model, fresh, merged.data());
    if (!found.empty()) {
        conflicts = hba::conflictText(found);
        return false;
    }
    // The baseline takes fresh, not the merged record, so that this program's unwritten changes
    // still differ from it. With 5 in the baseline, 7 in the model and 5 in fresh, the model stays
    // 7, the baseline stays 5, and the field still counts as ours at the next merge.
    std::memcpy(slots.model, merged.data(), size);
    std::memcpy(slots.baseline, fresh, size);
    return true;
}

XRMGT_STATUS HBA_rereadRecord(hbaEntry_t *entry, PortRecord record, std::string &conflicts) {
    conflicts.clear();
    union {
        INITFW image;
        XRM_ISNS_CONFIG isns;
        HBALEVELPARAMS adapterLevel;
        uint16_t linkWord;
    } fresh;
    std::memset(&fresh, 0, sizeof fresh);
    const XRMGT_STATUS rc = readRecord(entry, record, &fresh);
    if (rc != XRMGT_NONE) return rc;
    // The result can be dropped because each false return comes with a non-empty conflicts text.
    HBA_rebaseRecord(entry, record, &fresh, conflicts);
    return XRMGT_NONE;
}
