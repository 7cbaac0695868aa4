// Parameter rows: every value a user can give, on the command line or at a
// console prompt, lives in a row of a parameter table. A row names the value,
// holds it in a heap buffer sized by the row's kind and carries the accessor
// functions that read it from the console, set it from text, check it, copy
// it into the adapter's image and get it back.
//
// A table is an array of rows ended by the row whose id is PARAM_END_ID.
// A row's value belongs to the table: it is allocated by paramAllocValue
// (through paramSetValue), replaced by the next set, and released by
// paramFreeValue / paramFreeValues. Code that fills a value slot itself
// must use paramAllocValue so that the buffer can be freed with free().
#ifndef NARL_FRAMEWORK_PARAM_TABLE_H
#define NARL_FRAMEWORK_PARAM_TABLE_H

#include <cstddef>
#include <cstdint>

#include "core/status_codes.h"
#include "narl/narl.h"

// id of the row that ends every table.
constexpr uint32_t PARAM_END_ID = 0xFFFFFFFFu;

// The low four bits of a row's type word: the value kind.
enum : uint32_t {
    PARAM_KIND_NUMBER = 0,         // u32, decimal digits
    PARAM_KIND_TEXT = 1,           // up to 127 characters
    PARAM_KIND_WIDE_TEXT = 2,      // up to 127 wide characters
    PARAM_KIND_ON_OFF = 3,         // 1 on, 2 off
    PARAM_KIND_NONE = 4,           // no value; the slot is only cleared
    PARAM_KIND_OWNED = 5,          // no value buffer; the slot belongs to its filler
    PARAM_KIND_INSTANCE = 6,       // port instance number, kept
    PARAM_KIND_ON_OFF_KEPT = 7,    // as 3, kept
    PARAM_KIND_TEXT_KEPT = 8,      // as 1, kept
    PARAM_KIND_WIDE_TEXT_KEPT = 9, // as 2, kept
    PARAM_KIND_SWITCH = 10,        // always 1
    PARAM_KIND_IP_ADDRESS = 11,    // 16 address bytes
    PARAM_KIND_SWITCH_KEPT = 12,   // as 10, kept
    PARAM_KIND_IPV6_ADDRESS = 13,  // 16 address bytes
    PARAM_KIND_UNSIGNED = 14,      // as 0
};

constexpr uint32_t PARAM_TYPE_KIND_MASK = 0x0Fu;
// Type bit of a read-only row: it never holds a value.
constexpr uint32_t PARAM_TYPE_READ_ONLY = 0x10u;
// Flags word of a row that cannot be set by name.
constexpr uint32_t PARAM_FLAGS_NOT_SETTABLE = 0x80000000u;

// On/off values.
enum : uint32_t {
    PARAM_VALUE_ON = 1,
    PARAM_VALUE_OFF = 2,
};

// Buffer sizes of the kinds that have one.
constexpr uint32_t PARAM_NUMBER_SIZE = 4;
constexpr uint32_t PARAM_TEXT_SIZE = 128;       // 127 characters and the NUL
constexpr uint32_t PARAM_WIDE_TEXT_SIZE = 256;  // 128 two-byte characters
constexpr uint32_t PARAM_ADDRESS_SIZE = 16;

// The statuses of this module: 0 (NARL_STATUS_SUCCESS); 100
// (NARL_STATUS_CORE_ERR_INV) for a bad text, an unknown or unsettable name
// or the end of input; 107 (NARL_STATUS_CORE_ERR_RO_PARAM) for a read-only
// row; 201 (NARL_STATUS_INTERNAL_NO_BUFFER) when memory runs out or a kind
// has no value buffer.

// Accessor slots. read prompts on the console, set stores a value given as
// text (for the address kinds: a pointer to the 16 address bytes), check
// validates the stored value. toIFW copies the value into a record of the
// table's own choosing (a port's firmware image, a port entry, an iSNS
// record) and get loads it back from that record, writing text values into
// out; display shows the value. Each returns a status; get returns the
// number or on/off value for the kinds that are no text.
using paramReadFn = uint32_t (*)();
using paramSetFn = uint32_t (*)(const char *text);
using paramCheckFn = uint32_t (*)();
using paramToIfwFn = uint32_t (*)(void *record, void *unused);
using paramGetFn = uint32_t (*)(void *record, char *out);
using paramDisplayFn = uint32_t (*)();

struct paramEntry_t {
    uint32_t id;              // row number; PARAM_END_ID ends the table
    const char *name;         // option or parameter name ("-I", "HBA_Alias")
    const char *keyword;      // short keyword for name lookups; may be NULL or "NULL"
    const char *description;  // prompt label
    void *value;              // heap buffer of the current value, or NULL
    uint32_t type;            // kind in the low 4 bits, PARAM_TYPE_READ_ONLY
    uint32_t reset;           // whether applying a change needs a port reset
    paramReadFn read;
    paramSetFn set;
    paramCheckFn check;
    paramToIfwFn toIFW;
    paramGetFn get;
    paramDisplayFn display;
    uint32_t flags;           // group bits; PARAM_FLAGS_NOT_SETTABLE
    uint32_t min;             // range read by the check functions
    uint32_t max;
};

// The kind of a type word.
inline uint32_t paramKind(uint32_t type) { return type & PARAM_TYPE_KIND_MASK; }

// Frees the old buffer of the slot and allocates a zero-filled buffer of the
// kind's size: 0, or 201 when memory runs out (the slot is then NULL) or the
// type has no buffer (kinds 4, 5, 15, any read-only type; the slot is then
// left as it is).
uint32_t paramAllocValue(void **slot, uint32_t type);

// The rule of every text a user gives a text value: no control characters
// (below 0x20, and 0x7F: a line feed in an alias would forge a line of the
// output that shows it) and, when maxLength is not 0, at most maxLength
// characters (a longer one is refused, never cut). 0 for a text that
// passes (or none), else 100 (NARL_STATUS_CORE_ERR_INV) with an error
// naming label ("Value" when label is NULL).
uint32_t paramCheckText(const char *label, const char *text, size_t maxLength);

// Stores a value given as text by the type's kind. Number kinds take
// non-empty decimal digits that fit in 32 bits; text kinds refuse a text
// that paramCheckText refuses and copy at most 127 characters; on/off
// kinds take exactly "on" or "off"; switch kinds store 1 whatever the
// text; address kinds copy the 16 bytes text points at.
// 0 on success; 100 for a text that does not convert (the slot is then
// NULL, so the row holds no value); 201 as paramAllocValue.
uint32_t paramSetValue(const char *text, uint32_t type, void **slot);

// The console prompt for one row: prints "<description> : ", reads a line,
// stores it by the row's type and runs the row's check. 100 at end of input
// (the check is not called), else the first failure or the check's result.
uint32_t paramReadValue(paramEntry_t *table, uint32_t index);

// Finds the first row whose keyword, or failing that whose name, equals name
// exactly. 0 with the row's index; 100 when there is none or the row cannot
// be set by name (index -1); 107 for a read-only row.
uint32_t paramFindSettable(paramEntry_t *table, const char *name, int32_t *index);

// paramFindSettable, then the row's set function with text, then its check.
// The first non-zero result is returned; a row without a set function is
// refused with 100.
uint32_t paramSetByName(paramEntry_t *table, const char *name, const char *text);

// Releases the value of one row by its kind: kind 4 only clears the slot;
// kinds 0, 1, 3, 10, 11, 13 and 14 free the buffer and clear the slot; the
// kept kinds keep their value.
void paramFreeValue(paramEntry_t *table, uint32_t index);
// paramFreeValue for every row up to the end row.
void paramFreeValues(paramEntry_t *table);

#endif  // NARL_FRAMEWORK_PARAM_TABLE_H
