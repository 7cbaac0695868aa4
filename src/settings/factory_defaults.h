// Restoring a port's factory defaults by lettered groups. The letters become
// a restore-flags word and two initialize-firmware masks; the management
// library restores the groups in the adapter, and a function-level reset
// makes them active. Nothing is staged in the in-memory model: the reset and
// the re-read that follows bring it up to date.
//
// The dialogue of the port menu that chooses the groups lives beside the
// restore it leads to. It asks through the port model's yes/no questions
// (hba/save_questions.h); end of input abandons it and nothing is restored.
//
// Letters (either case, anywhere in the text, other characters ignored):
// A all groups, F firmware parameters, N network settings, I iSCSI name,
// T targets, C CHAP table, V NVRAM, B boot settings.
#ifndef NARL_SETTINGS_FACTORY_DEFAULTS_H
#define NARL_SETTINGS_FACTORY_DEFAULTS_H

#include <cstddef>
#include <cstdint>

struct hbaEntry_t;

// 1 when letter occurs in text in upper or lower case.
int restoreDefaults_hasLetter(const char *text, char letter);

// The three values handed to the management library, for a port with
// (acb 1) or without (acb 0) ACB support.
uint32_t restoreDefaults_flags(const char *letters, int acb);
uint32_t restoreDefaults_mask(const char *letters, int acb);
uint32_t restoreDefaults_mask1(const char *letters, int acb);

// Restores the selected groups of the port and resets it: 0, 100 for NULL
// or empty letters, 102 when the library refuses, 113 for a NULL port, 131
// for a chip that does not offer the restore (the first-generation chip, and
// the 7320 with firmware older than 2.0.0.6).
uint32_t restoreDefaults_Implemention(hbaEntry_t *hba, const char *letters);

// ---- The dialogue ----------------------------------------------------------------------

// Group letters of the factory-defaults selection, in the order asked.
inline constexpr const char HBA_RESTORE_ALL[] = "A";
constexpr size_t HBA_RESTORE_SELECTION_SIZE = 8;  // seven letters and the NUL
// The factory-defaults dialogue: "A" for everything, or the letters of the
// groups chosen one by one (N network, F firmware, I iSCSI name, T targets,
// C CHAP, V NVRAM, B BIOS); an empty selection when none was chosen. 0 with
// the selection; 100 for an answer that is neither yes nor no, or at end of
// input (the selection is then empty).
uint32_t HBA_askRestoreDefaults(char *selection, size_t size);
// The "Port Restore Factory Defaults" menu item of the current port. 103
// without one, 131 on adapters that cannot restore defaults (or while the
// restore worker is not part of this build), 100 for a refused or ended
// dialogue, 0 when no group was chosen. After a restore every port is read
// again.
uint32_t HBA_RestoreDefaults();

#endif  // NARL_SETTINGS_FACTORY_DEFAULTS_H
