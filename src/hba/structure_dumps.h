// Structure dumps: every record the system exchanges with the management
// library, written to the trace field by field with its name, width and
// value in hexadecimal, decimal and binary.
//
// Each dump takes the port instance (shown in every line), the trace level
// to write at, the record and an optional title. A dump does nothing when
// its level would not be printed, when its configuration switch
// (iscsi.cli.trace.output.dump.mem.*) is off or when the record is NULL, and
// it never changes the record.
#ifndef NARL_HBA_STRUCTURE_DUMPS_H
#define NARL_HBA_STRUCTURE_DUMPS_H

#include <cstddef>
#include <cstdint>

#include "xrm/xrm.h"

struct hbaEntry_t;
struct HBA_PARAMS;
struct HBACHAPTBL;
struct HBABOOTCODE;
struct HBATgtEntry;

void dump_FW(uint32_t inst, uint32_t level, const INITFW *image, const char *title);
// Dumps image and marks, at level 100, every field that differs from the
// same field of previous (the image itself when previous is NULL).
void dump_FW_cmp(uint32_t inst, uint32_t level, const INITFW *image, const INITFW *previous,
                 const char *title);
void dump_DEVICEENTRYISCSI(uint32_t inst, uint32_t level, const DEVICEENTRYISCSI *ddb,
                           uint32_t targetId, const char *title);
void dump_HBAISCSIPORTAL(uint32_t inst, uint32_t level, const HBAISCSIPORTAL *portal,
                         const char *title);
void dump_HBAISCSINODE(uint32_t inst, uint32_t level, const HBAISCSINODE *node,
                       const char *title);
void dump_CHIPINFO(uint32_t inst, uint32_t level, const CHIPINFO *chip, const char *title);
void dump_HBA_PARAMS(uint32_t inst, uint32_t level, const HBA_PARAMS *params, const char *title);
void dump_XRM_ISNS_CONFIG(uint32_t inst, uint32_t level, const XRM_ISNS_CONFIG *config,
                          const char *title);
void dump_HBACHAPTBL(uint32_t inst, uint32_t level, const HBACHAPTBL *table, const char *title);
void dump_HBABOOTCODE(uint32_t inst, uint32_t level, const HBABOOTCODE *bootcode,
                      const char *title);
// The port's 512 target slots.
void dump_HBATgtEntry(uint32_t inst, uint32_t level, const HBATgtEntry *targets,
                      const char *title);
void dump_hbaEntry(uint32_t inst, uint32_t level, const hbaEntry_t *entry, const char *title);

namespace hbadump {
// The value as binary digits: two hexadecimal digits per byte of width
// (1 to 8), each written as four binary digits; "" for any other width.
// Static buffer, overwritten by the next call.
const char *binaryText(uint64_t value, size_t width);
// Longest byte array that the short byte-array printer shows.
constexpr size_t SHORT_ARRAY_MAX = 38;
// Longest area that the hexadecimal dump shows.
constexpr size_t HEX_DUMP_MAX = 768;
// The hexadecimal dump of an area, 16 bytes a line with offsets and the
// printable characters, as every dump writes its text and reserved areas.
void hexDump(uint32_t inst, uint32_t level, const char *label, const char *name,
             const void *data, size_t size);
}  // namespace hbadump

#endif  // NARL_HBA_STRUCTURE_DUMPS_H
