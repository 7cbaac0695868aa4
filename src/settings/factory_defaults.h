// Restoring a port's factory defaults by lettered groups. The letters become
// a restore-flags word and two initialize-firmware masks; the management
// library restores the groups in the adapter, and a function-level reset
// makes them active. Nothing is staged in the in-memory model: the reset and
// the re-read that follows bring it up to date.
//
// Letters (either case, anywhere in the text, other characters ignored):
// A all groups, F firmware parameters, N network settings, I iSCSI name,
// T targets, C CHAP table, V NVRAM, B boot settings.
#ifndef NARL_SETTINGS_FACTORY_DEFAULTS_H
#define NARL_SETTINGS_FACTORY_DEFAULTS_H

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

#endif  // NARL_SETTINGS_FACTORY_DEFAULTS_H
