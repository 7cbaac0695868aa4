// The error catalog: the user-facing text of every core status code 100 to
// 179, and the printer that shows a status to the user.
#ifndef NARL_CORE_ERROR_CATALOG_H
#define NARL_CORE_ERROR_CATALOG_H

#include <cstdint>

// First and last code with a catalog text.
enum : int32_t {
    CORE_ERR_CATALOG_FIRST = 100,
    CORE_ERR_CATALOG_LAST = 179,
    // A call into the management library failed; its own text is printed
    // instead of a catalog text (see mevo_CoreSetErrorText).
    CORE_ERR_XRM_TEXT = 99,
};

// One text per code 100 to 179, indexed by code - 100; each ends with "\n".
extern const char *const mevo_CoreErrCatalog[CORE_ERR_CATALOG_LAST - CORE_ERR_CATALOG_FIRST + 1];

// Prints the text of a status code and the line "rc=%d (0x%x)" at the error
// level. Code 99 prints the text stored by mevo_CoreSetErrorText once, as a
// warning, with no number line. Codes without a text print the "does not have
// a message" line and the number. Returns the result of the last print.
int mevo_CorePrintError(int32_t code);

// Remembers the management library's error text for the next print of code
// 99. The pointer is kept, not the text: it must stay valid until printed.
void mevo_CoreSetErrorText(const char *text);

#endif  // NARL_CORE_ERROR_CATALOG_H
