// The error catalog: the user-facing text of every core status code 100 to
// 179, and the printer that shows a status to the user.
#ifndef NARL_CORE_ERROR_CATALOG_H
#define NARL_CORE_ERROR_CATALOG_H

#include <cstdint>

#include "narl/narl.h"

// First and last code with a catalog text.
enum : int32_t {
    CORE_ERR_CATALOG_FIRST = NARL_STATUS_CORE_ERR_INV,
    CORE_ERR_CATALOG_LAST = NARL_STATUS_CORE_ERR_UNKNOWN_ERR_MSG,
};

// One text per code 100 to 179, indexed by code - 100; each ends with "\n".
extern const char *const mevo_CoreErrCatalog[CORE_ERR_CATALOG_LAST - CORE_ERR_CATALOG_FIRST + 1];

// Prints the text of a status code and the line "rc=%d (0x%x)" at the error
// level. Code 99 (NARL_STATUS_INTERNAL_XRM_TEXT: a call into the management
// library failed) prints the text stored by mevo_CoreSetErrorText once, as a
// warning, with no number line, instead of a catalog text. Codes without a
// text print the "does not have a message" line and the number. Returns the
// result of the last print.
int mevo_CorePrintError(int32_t code);

// Remembers the management library's error text for the next print of code
// 99. The pointer is kept, not the text: it must stay valid until printed.
void mevo_CoreSetErrorText(const char *text);

#endif  // NARL_CORE_ERROR_CATALOG_H
