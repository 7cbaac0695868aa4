// The address-control block and the initialize-firmware image: which fields
// of the one are which of the other.
#ifndef XRM_ACB_RECORD_H
#define XRM_ACB_RECORD_H

#include "xrm/xrm.h"

namespace xrm {

// Fills the ACB's fields from the image (unnamed bytes are zero).
void acbFromImage(const INITFW &image, XRMGT_ACB &acb);
// Puts the ACB's fields into the image; the address-state bytes are the
// adapter's and are not taken.
void mergeAcbIntoImage(const XRMGT_ACB &acb, INITFW &image);

}  // namespace xrm

#endif  // XRM_ACB_RECORD_H
