// The adapter's vital product data (VPD) display. Ports of the K7Q family
// report their VPD as a list of keyword entries (second layout); every other
// port reports a fixed record of named fields (first layout).
#ifndef NARL_SETTINGS_VPD_DISPLAY_H
#define NARL_SETTINGS_VPD_DISPLAY_H

#include <cstdint>

#include "xrm/xrm.h"

// Reads and prints the VPD of slot inst, then the step pause: 0, 103 for an
// empty slot, 132 when the adapter does not deliver the VPD.
uint32_t HBAFW_ShowVPDByInst(uint32_t inst);

// The first layout: one line per field, "NA" for an empty field; a field
// that fills its whole width is printed in full and no further.
void printVPD(const XRMGT_VPD_INFO *record);
// The second layout: the described entries in order, then those without a
// description labelled by their keyword; the reserved keywords "RV" and
// "RVV" are never shown. At most the record's capacity of entries is read,
// whatever count it claims, and every text is read within its field.
void printVPD2(const XRMGT_VPD_INFO_V2 *record);

#endif  // NARL_SETTINGS_VPD_DISPLAY_H
