// The CHAP commands of the command line: showing a port's CHAP table and
// which targets use which entry (-dspchap, -chapmap), adding, editing and
// deleting entries (-addchap, -edchap, -delchap), the default BIDI entry
// (-defbidi) and assigning an entry to a target (-linkchap).
//
// Each params function checks the positional words and stores them: the
// port in -I, the CHAP entry number in -CE, the target in -TGT, the entry's
// name, secret and BIDI state in the CHAP rows (targets/chap_params.h), the
// target's BIDI choice in the TGTBCA target row. The exec function hands
// them to the command-line form of the operation (targets/chap_operations.h),
// which saves the port. A refused request leaves no CHAP or target row value
// behind, and the exec releases what it was given, so that nothing reaches
// a later request.
//
// A secret is a command-line word here (the caller's interface requires it);
// nothing in this module prints or traces it.
#ifndef NARL_CLI_CHAP_COMMANDS_H
#define NARL_CLI_CHAP_COMMANDS_H

#include <cstdint>

// -dspchap [port]: the CHAP table of the port, or of every port, each under
// its heading. 0 without words; else the port's check.
uint32_t cl_displayCHAP_params(uint32_t count, char **words);
uint32_t cl_displayCHAP();
// -chapmap [port]: the targets that use CHAP, with their entries. Always 0
// but for 172 when there is no port at all.
uint32_t cl_displayCHAPmap_params(uint32_t count, char **words);
uint32_t cl_displayCHAPmap();
// -linkchap port chap target [TGTBCA on/off]: 3 or 5 words (else 100); the
// fourth word of five must begin with "TGT" (any case).
uint32_t cl_linkCHAP_params(uint32_t count, char **words);
uint32_t cl_linkCHAP();
// -addchap port name secret [HEX] [-BIDI]: 3 or 4 words (else 100); HEX in
// any letter case makes the secret hex digits.
uint32_t cl_addCHAP_params(uint32_t count, char **words);
uint32_t cl_addCHAP();
// -defbidi port secret: exactly 2 words (else 100).
uint32_t cl_defBIDI_params(uint32_t count, char **words);
uint32_t cl_defBIDI();
// -edchap port chap [name value]...: an even count of at least 2 (else 116);
// a refused pair is reported through the error printer and gives 100.
uint32_t cl_edCHAP_params(uint32_t count, char **words);
uint32_t cl_edCHAP();
// -delchap port chap: 103 without words, 100 for another count than 2.
uint32_t cl_delCHAP_params(uint32_t count, char **words);
uint32_t cl_delCHAP();

// Sets the CHAP row whose keyword or name is name (CNAME, CSECRET, ...) from
// value and checks it: 0 or the first failure.
uint32_t cl_setCHAPParam(const char *name, const char *value);

#endif  // NARL_CLI_CHAP_COMMANDS_H
