// The operations that change a port's CHAP table (chap_table.h): adding an
// entry, keeping the default BIDI entry in slot 0, editing and deleting
// entries, and assigning a local entry to a target, with the copies that keep
// the boot targets' credentials in the reserved slots 1 and 2.
//
// Each operation exists as a dialogue for the CHAP menu, which changes only
// the port's table in memory and leaves the save to the user, and as a
// command-line form, which takes the values the command handler stored in
// CHAPParam (chap_params.h) and saves the port at once (HBA_SaveHBASettings).
// A table in the old layout is offered for conversion first by a dialogue
// (a refused or failed conversion ends the dialogue, nothing changed) and is
// refused with 134 (NARL_STATUS_CORE_ERR_CHAP_CONV) by a command-line form.
//
// Selection by entry number counts the live entries only. The boot-use
// warning is advisory: a boot target's entry may be edited or deleted after
// it. No operation prints or traces a secret byte.
#ifndef NARL_TARGETS_CHAP_OPERATIONS_H
#define NARL_TARGETS_CHAP_OPERATIONS_H

#include <cstdint>

#include "framework/param_table.h"

struct hbaEntry_t;
struct HBACHAPTBL;

// Applies the rows of table that hold an accepted value to the record of
// slot idx of port slot inst's table (an empty slot gets a zero-filled
// record); each applied row marks the record and the table changed and
// clears the record's deleted mark. The last write's status (0 when no row
// applied); the first failed write's status at once; 103 for an unknown
// port, 100 for a slot outside the table, 101 without memory.
uint32_t ParamsToCHAP(paramEntry_t *table, uint32_t idx, uint32_t inst);

// Empties the entry of slot idx (name, secret, flags), marks it deleted and
// changed, and takes it away from every target that used it. 0; 103 for an
// unknown port; 120 when the slot holds no live entry.
uint32_t hbaChap_DeleteByInst(uint32_t inst, uint32_t idx);
// Every target slot whose entry uses CHAP entry idx loses its CHAP bit and
// is marked modified. 0; 100 without a port.
uint32_t hbaChap_DeleteChapFromDDB(hbaEntry_t *hba, uint32_t idx);

// The short-secret warning: true (warning printed) when the secret row holds
// a text shorter than 12 characters.
bool hbaChap_warnShortSecret();

// Dialogues of the CHAP menu, on the current port.
uint32_t hbaChap_Add();
uint32_t hbaChap_AddByInst(uint32_t inst);
uint32_t hbaChap_AddDefBidi();
uint32_t hbaChap_AddDefBidiByInstance(uint32_t inst);
uint32_t hbaChap_EditChap();
uint32_t hbaChap_Delete();
uint32_t hbaChap_LinkToDDB();
uint32_t hbaChap_LinkToDDBByInst(uint32_t inst);

// Asks whether target targetId of hba authenticates back: y/Y sets its BIDI
// CHAP bit, n/N clears it, anything else (the end of input included) leaves
// it. 0; 100 when the target slot is empty.
uint32_t promptUserToUpdate_BIDI_forTarget(hbaEntry_t *hba, uint32_t targetId);

// The entry that target targetId will refer to when given CHAP slot *c: a
// primary or secondary boot target gets its copy in slot 1 or 2, any other
// target a user slot (an equal live entry, or a copy in a free slot). *c is
// the slot the target is to refer to. 0, or goCopyChap's failure.
uint32_t bootTgtMirrorChap(hbaEntry_t *hba, uint32_t targetId, uint32_t *c);

// Command-line forms: the values are those the command handler stored in
// CHAPParam; they are released on return. See the source for each rule.
// Add: 0 or the save's status; 134, 103, 130 (full), 101, or the apply's
// status with nothing changed.
uint32_t hbaChap_AddByInst_CL(uint32_t inst);
// The default BIDI entry: with a secret, the save's status; without one the
// entry is removed in memory and the apply's status returned.
uint32_t hbaChap_AddDefBidi_CL(uint32_t inst);
// Edit entry number n: the apply's failure or the save's status; 100 when
// no entry has that number ("Invalid input.").
uint32_t hbaChap_EditChap_CL(uint32_t inst, uint32_t n);
// Delete entry number n: the save's status; 100 when no entry has it.
uint32_t hbaChap_Delete_CL(uint32_t inst, uint32_t n);
// Assign entry number n (0: no CHAP) to target targetId; bidi
// HBACHAP_LINK_BIDI_ON sets its BIDI CHAP bit, HBACHAP_LINK_BIDI_OFF clears
// it, 0 leaves it. The save's status; 113 unknown port, 117 target not
// valid, 129 no such entry or a BIDI entry.
constexpr uint32_t HBACHAP_LINK_BIDI_ON = 1;
constexpr uint32_t HBACHAP_LINK_BIDI_OFF = 2;
uint32_t hbaChap_LinkToDDB_CL(uint32_t inst, uint32_t n, int32_t targetId, uint32_t bidi);

#endif  // NARL_TARGETS_CHAP_OPERATIONS_H
