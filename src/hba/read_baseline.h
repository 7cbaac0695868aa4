// What a port last read from its adapter of each record its save may write
// back: the initialize-firmware image, the iSNS settings, the adapter-level
// parameters (with the adapter alias) and the link word.
//
// The management library remembers, in each device handle, which version
// of such a record the handle read, and refuses a write through the handle
// when someone else wrote the record since. The port model keeps, beside
// its own (possibly edited) copy of each record, the record as it was read
// through the port's handle: the baseline. With it a refused save can tell
// which fields it changed itself and merge the other writer's changes in
// (hba/record_merge.h) instead of undoing them.
//
// So that the baseline is always the version the handle knows, every read
// of one of these records through a port's handle passes here: discovery
// and refresh read into the model and note the read (HBA_noteRecordRead);
// a read in the middle of a save rebases the model on what it read
// (HBA_rebaseRecord, HBA_rereadRecord).
#ifndef NARL_HBA_READ_BASELINE_H
#define NARL_HBA_READ_BASELINE_H

#include <cstdint>
#include <string>

#include "xrm/xrm.h"

struct hbaEntry_t;

// The records of a port that its save writes back.
enum class PortRecord : uint32_t {
    Image = 0,         // IFW->IFW_image (XRGetInitFW; written by XRSetInitFW, XRSetACB)
    Isns = 1,          // IFW->iSNSConfig (XRGet_iSNSDiscoveryConfig)
    AdapterLevel = 2,  // hbaParms->hbaParms with the alias (XRGetHBALevelParams;
                       // written by XRSetHBALevelParams and XRSetHBAAlias)
    Link = 3,          // portConfigParams.autoNegFlowCntlLinkSpd (XRGetAutoNegFlowCntlLinkSpd)
};

// A port's baselines: each record as the model held it right after it was
// last read through the port's handle. Zero-filled: nothing read yet.
struct hbaReadBaseline_t {
    uint32_t known;  // bit (1 << PortRecord) for every record read
    INITFW image;
    XRM_ISNS_CONFIG isns;
    HBALEVELPARAMS adapterLevel;
    uint16_t linkWord;
};

// What one kind of write puts into the adapter: a whole record, the
// adapter-level parameters without the alias (XRSetHBALevelParams does not
// take it), or the alias alone (XRSetHBAAlias).
enum class PortWrite : uint32_t { Image, Isns, AdapterLevel, Alias, Link };

// The title of a record in a text: "initialize-firmware image", ...
const char *HBA_portRecordTitle(PortRecord record);
// The title of what a write puts: the record's, or "adapter alias".
const char *HBA_portWriteTitle(PortWrite write);
// The record a write belongs to: the one read again when the write is
// refused.
PortRecord HBA_recordWrittenBy(PortWrite write);

// The model's copy of the record was just read through the port's handle:
// it becomes the baseline. Nothing for a port without that part of the
// model.
void HBA_noteRecordRead(hbaEntry_t *entry, PortRecord record);

// The write succeeded: the adapter holds what the model holds of it, and
// the handle knows that version, so that part of the model becomes the
// baseline (the rest of the record keeps its baseline). Nothing for a port
// without that part of the model, or without a baseline of the record.
void HBA_noteRecordWritten(hbaEntry_t *entry, PortWrite write);

// fresh (the record's struct, as the model holds it) was just read through
// the port's handle. Merges it into the model against the baseline: the
// fields the model changed keep their value, those changed only in fresh
// take fresh's; fresh becomes the baseline. true when the merge decided
// every field. On a conflict (a field both changed to different values,
// or no baseline to tell who changed what) the model and the baseline stay
// as they were and conflicts names the fields.
bool HBA_rebaseRecord(hbaEntry_t *entry, PortRecord record, const void *fresh,
                      std::string &conflicts);

// Reads the record again through the port's handle and rebases the model
// on it (HBA_rebaseRecord). The read's status; conflicts is non-empty when
// the read succeeded and the rebase found a conflict.
XRMGT_STATUS HBA_rereadRecord(hbaEntry_t *entry, PortRecord record, std::string &conflicts);

#endif  // NARL_HBA_READ_BASELINE_H
