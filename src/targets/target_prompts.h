// Choosing a target of a port at the console: the prompts that list the
// candidates and read a target ID, and the check of a given ID, for the
// target operations and the boot and CHAP settings.
//
// This module owns the reading and the verdicts; the lists are those of
// targets/target_displays.h. An ID is typed as decimal digits only and must
// be below 512; anything else (blanks included) and the end of input give
// 100 (NARL_STATUS_CORE_ERR_INV), which the callers report as invalid input.
// A port that is not given answers 113 (NARL_STATUS_CORE_ERR_HBAINV).
#ifndef NARL_TARGETS_TARGET_PROMPTS_H
#define NARL_TARGETS_TARGET_PROMPTS_H

#include <cstdint>

struct hbaEntry_t;

// Candidate lists of HBATGT_readUserTGT (any other mode lists both the
// persistent and the dynamic targets). The ID check of HBATGT_verifyTgt
// takes the same mode (targets/target_ids.h).
enum : uint32_t {
    HBATGT_LIST_PERSISTENT = 1,
    HBATGT_LIST_DYNAMIC = 2,
    HBATGT_LIST_ALL = 3,
    HBATGT_LIST_BOOTABLE = 4,
};

// The answer of HBATGT_readUnBindTgt when "ALL" (in any case) was typed.
constexpr uint32_t HBATGT_SELECTED_ALL = 1024;

// Lists the candidates of mode (a list's non-zero result is returned at
// once; the combined list only when both parts gave 112), prints "Enter a
// Target ID:" and reads an ID, which HBATGT_verifyTgt (no message) decides;
// in the bootable mode the ID must also name a possible boot target. 0, or
// 151 (NARL_STATUS_CORE_ERR_BOOT_TARGET: a protected boot target, so the
// caller can warn) with the ID stored; else the failure.
uint32_t HBATGT_readUserTGT(int32_t *targetId, uint32_t mode, hbaEntry_t *entry, int editable,
                            int activeOnly);

// Lists every target of the port ("No targets are available for
// assignment.\n" and 112 when none), prints prompt and reads a line:
// HBATGT_SELECTED_ALL for "ALL" in any case, else an ID that
// HBATGT_verifyTgt accepts (all targets, editability test with its message):
// 0 with the ID stored, or the verdict.
uint32_t HBATGT_readUnBindTgt(int32_t *targetId, hbaEntry_t *entry, const char *prompt);

// 0 when targetId is valid for mode, its slot is occupied and, when
// activeOnly, in session; 100 otherwise. With editable, a protected boot
// target gives 151 (the reason printed when message is set); any other
// editability verdict counts as 0.
uint32_t HBATGT_verifyTgt(int32_t targetId, uint32_t mode, hbaEntry_t *entry, int editable,
                          int message, int activeOnly);

// Menu item and export "Display Target Information": reads a target ID of
// the current port and shows its rows, then pauses. Refused (0) when the
// driver layer lacks target details.
uint32_t HBATGT_displayTgtProp();

#endif  // NARL_TARGETS_TARGET_PROMPTS_H
