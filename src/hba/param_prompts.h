// Console prompts over parameter rows, shared by the editors of every table
// (port and firmware settings, adapter-wide settings, iSNS, targets, send
// targets, CHAP): a row's current value as text, the single-row prompt and
// the group editor. Values entered here are only stored in the rows;
// applying them is the table's own step.
//
// Standard input rules of every prompt: an empty answer keeps the current
// setting (the row is left without a value, so applying the table leaves the
// field as it is); end of input abandons the dialogue and changes nothing.
// Secret rows (a name, keyword or description that says "secret") are read
// without echo on a terminal and are never printed or traced.
#ifndef NARL_HBA_PARAM_PROMPTS_H
#define NARL_HBA_PARAM_PROMPTS_H

#include <cstddef>
#include <cstdint>

#include "framework/param_table.h"

// Size of the text of a row's current value.
constexpr size_t HBA_VALUE_TEXT_SIZE = 256;
// Longest answer read at a prompt, in characters.
constexpr size_t HBA_ANSWER_MAX = 255;

// Results of the prompts; a refused answer, a bad row or the end of input is
// the status 100 (NARL_STATUS_CORE_ERR_INV).
enum : uint32_t {
    HBA_PROMPT_ACCEPTED = 0,
    HBA_PROMPT_KEPT = 44,  // empty answer: the value is kept
};

// Text shown in place of a secret.
inline constexpr const char HBA_SECRET_MASK[] = "********";

// Writes the row's current value, taken with its get slot from ctx (the
// record the table's get slots take), as text into out (HBA_VALUE_TEXT_SIZE
// bytes): number kinds "%d", the unsigned kind "%u", text and address kinds
// the get slot's text, on/off kinds "on" or "off". 0; 100 for a NULL row or
// out, a row without a get slot or a kind without text; the get slot's
// status when a text row's value cannot be read; 0xFFFFFFFF when an on/off
// row does not apply to the port.
uint32_t HBA_getCharVal(paramEntry_t *row, void *ctx, char *out);

// Single-row prompt: prints prompt (a format with one "%s" for the current
// value), reads an answer and stores it through the row's set and check
// slots. 0 accepted; 44 empty answer (the row is left as it was); 100 for a
// refused answer ("HBA parameter value %s invalid for %s." is printed and the
// row's value released) or end of input (nothing changes); the status of
// HBA_getCharVal when the current value cannot be shown.
uint32_t HBA_readParam(void *ctx, paramEntry_t *table, uint32_t index, const char *prompt);

// Group editor: prompts, in table order, every row whose flags hold every
// bit of groupMask and that is neither hidden nor read-only nor left out for
// the current port, showing its current value. A refused answer asks the
// same row again; an empty answer keeps the setting. 0 when the walk is
// complete; 100 when standard input ended, after releasing every value
// entered during this walk and taking back the port's task-management
// time-out mark it set.
uint32_t HBA_readGrp(uint32_t groupMask, paramEntry_t *table, void *ctx);

// The operating-system letter of this build.
char getOSChar();
// 1 when both texts exist, are non-empty, have the same length and are equal
// ignoring letter case; else 0.
int hba_strEqualNoCase(const char *a, const char *b);
// 1 for a row that holds a secret.
int HBA_isSecretRow(const paramEntry_t *row);

#endif  // NARL_HBA_PARAM_PROMPTS_H
